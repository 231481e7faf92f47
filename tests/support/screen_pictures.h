#pragma once
// The program's saved frames read back: the PNG screenshots of a game
// folder, in the order they were taken, as RGB pictures.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quarn::test {

using rgb_t = std::array<int32_t, 3>;

struct picture_t {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  rgb_t At(int32_t x, int32_t y) const {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// The picture, or an empty one (width 0) when the file is not a PNG picture.
picture_t ReadPNG(const std::string& path);

// The PNG screenshots of the game folder, sorted by name.
std::vector<std::string> ScreenshotFiles(const std::string& folder);

}  // namespace quarn::test
