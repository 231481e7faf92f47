#pragma once
// GL-friendly BSP data: GL node lumps after a map in its WAD, cached GWA
// files built by the node builder, and maps without nodes completed by it.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quarn {

// GL data in one widened form, whatever version it was stored in.
struct glvertex_t {
  int32_t x, y;  // fixed
};
struct glsubsector_t {
  int32_t count, first;
};
struct glnode_t {
  int16_t x, y, dx, dy;
  int16_t bbox[2][4];
  int32_t children[2];  // bit 31 marks a subsector
};
struct glseg_t {
  int32_t v1, v2;  // level vertex indices (GL vertexes after the map's)
  uint16_t line;   // 0xFFFF: miniseg
  uint16_t side;
  int32_t partner;
};

struct gldata_t {
  int32_t version = 0;
  std::vector<glvertex_t> vertexes;
  std::vector<glsubsector_t> subsectors;
  std::vector<glnode_t> nodes;
  std::vector<glseg_t> segs;
};

// Reads the four GL lumps (GL_VERT, GL_SEGS, GL_SSECT, GL_NODES) of the
// version into data, seg vertex numbers turned into level indices after
// mapvertexes map vertexes. False with the reason when a lump is cut short.
bool GL_ParseLumps(int32_t version, const std::vector<uint8_t>& vert, const std::vector<uint8_t>& segs,
                   const std::vector<uint8_t>& ssect, const std::vector<uint8_t>& nodes, int32_t mapvertexes,
                   gldata_t& data, std::string& error);
// Checks every index of the data against the level's counts: seg vertexes,
// lines and sides, subsector ranges, node children. False with the reason.
bool GL_Validate(const gldata_t& data, int32_t mapvertexes, int32_t numlines, std::string& error);
// Checks that the nodes form a tree over the subsectors: children in range
// (bit 31 marks a subsector), and a walk from the root (the last node)
// reaches no node twice and every subsector once at least; without nodes
// the only subsector is the whole level. Linear in the counts. False with
// the reason.
bool GL_CheckNodeTree(const std::vector<std::array<int32_t, 2>>& children, int32_t numsubsectors,
                      std::string& error);
// The version named by the first bytes of GL_VERT and GL_SEGS: 2..5, or 0.
int32_t GL_VersionOfLumps(const std::vector<uint8_t>& vert, const std::vector<uint8_t>& segs);

// A GWA file read whole.
class TGWAFile {
 public:
  // Reads and checks the file against the map's vertex and line counts;
  // Valid() tells whether it may be used.
  TGWAFile(const std::string& name, int32_t mapvertexes, int32_t numlines);
  bool Valid() const { return valid_; }
  const std::string& Error() const { return error_; }
  const gldata_t& Data() const { return data_; }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  bool valid_ = false;
  std::string error_;
  gldata_t data_;
};

// Adler-32 over the map's VERTEXES then LINEDEFS lumps; 8 lower-case hex
// digits in gly_ChecksumText.
uint32_t gly_MapChecksum(int32_t maplump);
std::string gly_ChecksumText(uint32_t checksum);
// The GL marker of the map whose text carries its checksum, or -1.
int32_t gly_FindGLMarker(int32_t maplump);
// 0, 2, 3, 4 or 5.
int32_t gly_GetGLNodesVersion(int32_t marker);
// The cached GWA file of the map, built first when missing or unusable;
// empty when there is none.
std::string gly_GetGWAFileName(const std::string& mapname);
// The same, read and checked once: the usable GWA file, or nullptr.
std::unique_ptr<TGWAFile> gly_OpenGWAFile(const std::string& mapname);
// Runs the node builder on the WAD, writing the GWA. True when it ended
// well and the output reads back.
bool gly_BuildNodes(const std::string& wad, const std::string& gwa);
// Completes a map without nodes through the node builder's cache WAD.
void ND_NodesCheck(const std::string& mapname);

// The node builder's program name (found on PATH) and extra options before
// the input, for tests that pick a GL node version.
extern std::string glbspprogram;
extern std::vector<std::string> glbspextraoptions;

}  // namespace quarn
