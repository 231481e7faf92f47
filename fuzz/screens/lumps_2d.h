#pragma once
// The 2D layer over a small lump directory in memory: the names and bytes
// of the current input, looked up as the 2D code looks up lumps, the screens
// made by V_Init for a 640 x 400 display once per run.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "video/v_video.h"

namespace quarn::fuzz {

inline std::vector<std::pair<std::string, std::string>>& Lumps2D() {
  static std::vector<std::pair<std::string, std::string>> lumps;
  return lumps;
}

inline void StartLayerOnce() {
  static bool started = false;
  if (started) return;
  started = true;
  V_LumpSource.numforname = [](const std::string& name) {
    const auto& lumps = Lumps2D();
    for (int32_t i = static_cast<int32_t>(lumps.size()) - 1; i >= 0; --i)
      if (lumps[static_cast<size_t>(i)].first == name) return i;
    return -1;
  };
  V_LumpSource.cachelumpnum = [](int32_t lump) {
    const std::string& bytes = Lumps2D().at(static_cast<size_t>(lump)).second;
    return patchref_t{reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size())};
  };
  V_LumpSource.nameofnum = [](int32_t lump) { return Lumps2D().at(static_cast<size_t>(lump)).first; };
  Lumps2D() = {{"PLAYPAL", std::string(768 * 14, '\x20')}};
  V_Init(640, 400);
}

}  // namespace quarn::fuzz
