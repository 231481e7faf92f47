// Any classic map lumps followed by the four GL lumps (GL_VERT, GL_SEGS,
// GL_SSECT, GL_NODES, all cut apart at the separator line) go through the
// whole level load with the GL nodes in use: the marker GL_E1M1 carries the
// map's checksum, so the level takes the GL data whenever its lumps are
// named right. The level loads (from the GL nodes or, when they are
// unusable, from the classic ones), or the map is refused with a message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/m_crc32.h"
#include "level_harness.h"

namespace {

// Adler-32 over VERTEXES then LINEDEFS, as the GL marker carries it.
uint32_t MapChecksum(const std::string& vertexes, const std::string& linedefs) {
  uint32_t a = 1, b = 0;
  for (const std::string* bytes : {&vertexes, &linedefs})
    for (unsigned char c : *bytes) {
      a = (a + c) % 65521;
      b = (b + a) % 65521;
    }
  return (b << 16) | a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > quarn::fuzz::MAXLEVELINPUT) return 0;
  const quarn::fuzz::TInputScope scope;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  for (std::string_view part : quarn::fuzz::SplitInput(input, quarn::fuzz::LUMPSEPARATOR, 14)) parts.emplace_back(part);
  parts.resize(14);
  const std::vector<std::string> classic(parts.begin(), parts.begin() + 10);
  quarn::fuzz::lumplist_t lumps = quarn::fuzz::MapLumps(classic);
  const std::string marker =
      "LEVEL=E1M1\nBUILDER=fuzz\nCHECKSUM=0x" + quarn::M_Hex32Text(MapChecksum(classic[3], classic[1])) + "\n";
  lumps.push_back({"GL_E1M1", marker});
  const char* const names[4] = {"GL_VERT", "GL_SEGS", "GL_SSECT", "GL_NODES"};
  for (int32_t i = 0; i < 4; i++) lumps.push_back({names[i], parts[10 + static_cast<size_t>(i)]});
  quarn::fuzz::MountMap(lumps);
  const std::string fatal = quarn::fuzz::LoadLevel();
  if (!fatal.empty()) return 0;
  for (int32_t i = 0; i < quarn::numsubsectors; i++)
    if (quarn::subsectors[i].sector == nullptr) __builtin_trap();
  for (int32_t i = 0; i < quarn::numsegs; i++) {
    const quarn::seg_t& s = quarn::segs[i];
    if (s.v1 < quarn::vertexes || s.v1 >= quarn::vertexes + quarn::numvertexes) __builtin_trap();
    if (s.v2 < quarn::vertexes || s.v2 >= quarn::vertexes + quarn::numvertexes) __builtin_trap();
  }
  return 0;
}
