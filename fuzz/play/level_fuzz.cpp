// Any classic map lumps (THINGS, LINEDEFS, SIDEDEFS, VERTEXES, SEGS,
// SSECTORS, NODES, SECTORS, REJECT, BLOCKMAP, cut apart at the separator
// line) go through the whole level load: the level loads, or the map is
// refused with a fatal message naming what is wrong. A level that loads has
// every subsector in a sector and every line between existing vertexes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "level_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > quarn::fuzz::MAXLEVELINPUT) return 0;
  const quarn::fuzz::TInputScope scope;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lumps;
  for (std::string_view part : quarn::fuzz::SplitInput(input, quarn::fuzz::LUMPSEPARATOR, 10))
    lumps.emplace_back(part);
  quarn::fuzz::MountMap(quarn::fuzz::MapLumps(lumps));
  const std::string fatal = quarn::fuzz::LoadLevel();
  if (!fatal.empty()) return 0;
  for (int32_t i = 0; i < quarn::numsubsectors; i++)
    if (quarn::subsectors[i].sector == nullptr) __builtin_trap();
  for (int32_t i = 0; i < quarn::numlines; i++) {
    const quarn::line_t& l = quarn::lines[i];
    if (l.v1 < quarn::vertexes || l.v1 >= quarn::vertexes + quarn::numvertexes) __builtin_trap();
    if (l.v2 < quarn::vertexes || l.v2 >= quarn::vertexes + quarn::numvertexes) __builtin_trap();
  }
  return 0;
}
