// Any bytes as the node builder's cache file DATA/BSP/E1M1_<checksum>.gwa of
// a map without nodes of its own: the level loads from the cached GL nodes,
// or the file is found unusable, removed and built again (here by a node
// builder that is not there, so the map is then refused with a message).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "level_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > quarn::fuzz::MAXLEVELINPUT) return 0;
  const quarn::fuzz::TInputScope scope;
  static const quarn::fuzz::lumplist_t map = quarn::fuzz::TwoRooms().Lumps("E1M1");
  quarn::fuzz::MountMap(map);
  const std::string sum = quarn::gly_ChecksumText(quarn::gly_MapChecksum(quarn::W_GetNumForName("E1M1")));
  std::filesystem::create_directories("DATA/BSP");
  const std::string gwa = "DATA/BSP/E1M1_" + sum + ".gwa";
  quarn::fuzz::WriteInput(gwa, data, size);
  const std::string fatal = quarn::fuzz::LoadLevel();
  if (!fatal.empty()) {
    // A file the level could not use is not kept.
    if (std::filesystem::exists(gwa)) __builtin_trap();
    return 0;
  }
  for (int32_t i = 0; i < quarn::numsubsectors; i++)
    if (quarn::subsectors[i].sector == nullptr) __builtin_trap();
  return 0;
}
