#pragma once
// Text maps: a TEXTMAP lump after the map marker is converted into the
// classic lumps, written as a PWAD into the cache folder and mounted.
#include <cstdint>
#include <string>
#include <vector>

namespace quarn {

class TUDMFManager {
 public:
  TUDMFManager() = default;
  ~TUDMFManager() { Clear(); }
  void Clear();
  // Parses the whole text; warnings for unknown namespaces and tokens.
  void LoadFromString(const std::string& text);
  // Writes the PWAD of 11 lumps; false when the file could not be written.
  bool SaveToWAD(const std::string& mapname, const std::string& filename);
  // Comments dropped, "=", braces and ";" turned into token breaks.
  static std::string PrepareText(const std::string& text);

  // The records in their lump layouts.
  std::vector<uint8_t> things, linedefs, sidedefs, vertexes, sectors;
  int32_t thingcount = 0, linedefcount = 0, sidedefcount = 0, vertexcount = 0, sectorcount = 0;
};

class TWadWriter;

// Adds the marker and the eleven lumps of a map without nodes: THINGS,
// LINEDEFS, SIDEDEFS, VERTEXES, empty SEGS, SSECTORS, NODES, SECTORS, empty
// REJECT and BLOCKMAP, for the node builder to complete.
void P_AddMapWithoutNodes(TWadWriter& writer, const std::string& mapname, const std::vector<uint8_t>& things,
                          const std::vector<uint8_t>& linedefs, const std::vector<uint8_t>& sidedefs,
                          const std::vector<uint8_t>& vertexes, const std::vector<uint8_t>& sectors);

// Converts the map when a TEXTMAP follows its marker.
void P_ConvertTextMap(const std::string& mapname);

}  // namespace quarn
