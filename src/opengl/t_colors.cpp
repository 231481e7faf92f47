#include "opengl/t_colors.h"

#include <array>
#include <cstddef>

namespace quarn {

namespace {

// Entry i x 256 + j x 16 + k: i the blue level, j the green level, k the red
// level, each of 16 reduced to the cube's 6.
constexpr std::array<uint8_t, 4096> MakeCubeTable() {
  std::array<uint8_t, 4096> table{};
  for (int32_t i = 0; i < 16; ++i)
    for (int32_t j = 0; j < 16; ++j)
      for (int32_t k = 0; k < 16; ++k)
        table[static_cast<std::size_t>(i * 256 + j * 16 + k)] = static_cast<uint8_t>(
            40 + 36 * static_cast<int32_t>(k / 2.66666666) + 6 * static_cast<int32_t>(j / 2.66666666) +
            static_cast<int32_t>(i / 2.66666666));
  return table;
}

constexpr std::array<uint8_t, 4096> cubetable = MakeCubeTable();

}  // namespace

uint32_t T_ConvertColor32(uint32_t colour) { return colour & 0xFFFFFFu; }

uint32_t T_ConvertColor15(uint32_t colour) {
  const uint32_t r = (colour >> 16) & 0xFF;
  const uint32_t g = (colour >> 8) & 0xFF;
  const uint32_t b = colour & 0xFF;
  return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
}

uint32_t T_ConvertColor8(uint32_t colour) {
  const uint32_t r = (colour >> 20) & 0xF;
  const uint32_t g = (colour >> 12) & 0xF;
  const uint32_t b = (colour >> 4) & 0xF;
  return cubetable[b * 256 + g * 16 + r];
}

}  // namespace quarn
