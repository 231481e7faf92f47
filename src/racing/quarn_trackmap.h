#pragma once
// Track conversion: one legacy track (tile map and objects in MAPnn.DAT,
// walls in MAPnn.SEC, race path in MAPnn.PTH) becomes a classic map. The
// track square is one sector floored with the track's map flat under a sky
// ceiling; the walls are two-sided lines inside it, a border ring closes it
// off, the objects and path points are things, and the path's records go
// into the PATH lump. The map loader completes the nodes and the blockmap.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "racing/quarn_pictures.h"

namespace quarn {

// Legacy path file: "PATH" at 0, point count int16 at 196, 16-byte points
// from 256 (first and second with 20 fraction bits, angle as 1/65536 turns,
// the target pace x 10240).
constexpr int32_t PTHCOUNTOFFSET = 196;
constexpr int32_t PTHPOINTSOFFSET = 256;
// Legacy object record after the tile map of MAPnn.DAT: first, second,
// angle (1/65536 turns) and code, uint16 each.
constexpr int32_t DATOBJECTSIZE = 8;

// Line flags the conversion uses.
constexpr int32_t TML_BLOCKING = 1;
constexpr int32_t TML_TWOSIDED = 4;
constexpr int32_t TML_DONTPEGBOTTOM = 16;
constexpr int32_t TML_MAPPED = 256;
constexpr int32_t TML_LOADEROWNED = 0x800;

struct trackthing_t {
  int16_t x, y, angle, type, options;
};
struct trackvertex_t {
  int16_t x, y;
};
struct trackline_t {
  int16_t v1, v2, flags, special, tag, sidenum[2];
};
struct trackside_t {
  int16_t textureoffset, rowoffset;
  std::string upper, lower, middle;  // at most 8 characters, "-" for none
  int16_t sector;
};
struct tracksector_t {
  int16_t floorheight, ceilingheight;
  std::string floorflat, ceilingflat;
  int16_t light, special, tag;
};

// The map records of one track, built in legacy units (0..4096 across the
// track square) and stored scaled.
class TTrackMapBuilder {
 public:
  explicit TTrackMapBuilder(int32_t scale) : scale_(scale) {}

  int32_t FindOrAddVertex(int32_t x, int32_t y);
  // An existing line between the two vertices, in either direction, is reused
  // unchanged; a new one gets flags 256 and no sides.
  int32_t FindOrAddLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  int32_t AddSide(const std::string& upper, const std::string& lower, const std::string& middle, int32_t sector);
  int32_t AddSector(int32_t floorheight, int32_t ceilingheight, const std::string& floorflat,
                    const std::string& ceilingflat);
  // At (x * scale, y * scale).
  void AddThing(int32_t x, int32_t y, int32_t angle, int32_t type, int32_t options);
  // At final map coordinates.
  void AddThingAt(int32_t x, int32_t y, int32_t angle, int32_t type, int32_t options);
  void MoveThings(int32_t oldx, int32_t oldy, int32_t newx, int32_t newy);
  void MoveVertexes(int32_t oldx, int32_t oldy, int32_t newx, int32_t newy);

  // The map marker and THINGS, LINEDEFS, SIDEDEFS, VERTEXES, SEGS, SSECTORS,
  // NODES, SECTORS, REJECT, BLOCKMAP and PATH.
  void WriteLumps(const std::string& mapname, const uint8_t* path, int32_t pathsize, TQuarnLumpSink& sink) const;

  std::vector<trackthing_t> things;
  std::vector<trackvertex_t> vertexes;
  std::vector<trackline_t> lines;
  std::vector<trackside_t> sides;
  std::vector<tracksector_t> sectors;

 private:
  static uint32_t VertexKey(int32_t x, int32_t y) {
    return (static_cast<uint32_t>(static_cast<uint16_t>(x)) << 16) | static_cast<uint16_t>(y);
  }
  static uint64_t LineKey(int32_t a, int32_t b) {
    return a < b ? (static_cast<uint64_t>(a) << 32) | static_cast<uint32_t>(b)
                 : (static_cast<uint64_t>(b) << 32) | static_cast<uint32_t>(a);
  }

  int32_t scale_;
  // Look-up indexes of the vertexes by stored position and of the lines by
  // their two vertexes; moving vertexes drops the vertex index.
  std::unordered_map<uint32_t, int32_t> vertexindex_;
  std::unordered_map<uint64_t, int32_t> lineindex_;
  bool vertexindexvalid_ = true;
};

// Degrees of a legacy angle (1/65536 turns), rounded with halves to even.
int32_t QB_LegacyAngleDegrees(int64_t angle);
// The editor number of a legacy object code.
int32_t QB_LegacyThingType(int32_t code);

// The expected CRC-32 texts (upper case) of the DAT files of E1M1..E1M8, by
// which the built-in position fixes recognise the legacy tracks; an empty
// entry never matches. The real values are not known here.
extern char QB_TrackCRCTable[8][9];
// The entry of a map name (E1M1..E1M8, any case); empty for other names.
std::string QB_TrackCRC(const std::string& mapname);

// Converts one track into the map's lumps. Damaged input is mended with a
// warning: walls whose vertex numbers lie outside the vertex list, or whose
// texture name makes a name longer than 8 characters, are skipped; the path
// count is kept within the points the path file holds, and a path file
// without its "PATH" mark gives an empty path.
bool QB_BuildTrackMap(const std::string& tracknumber, const std::string& mapname, const uint8_t* dat,
                      int32_t datsize, const uint8_t* sec, int32_t secsize, const uint8_t* pth, int32_t pthsize,
                      TQuarnLumpSink& sink, const std::string& groundflat, int32_t scale);
// The same into a builder, without writing lumps; the PATH bytes to write
// (the mended count of records from offset 256, none without the mark)
// come back in path.
void QB_BuildTrackRecords(const std::string& tracknumber, const std::string& mapname, const uint8_t* dat,
                          int32_t datsize, const uint8_t* sec, int32_t secsize, const uint8_t* pth, int32_t pthsize,
                          const std::string& groundflat, TTrackMapBuilder& builder, std::vector<uint8_t>& path);

}  // namespace quarn
