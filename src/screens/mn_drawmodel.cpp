#include "screens/mn_drawmodel.h"

#include "video/v_video.h"
#include "screens/m_services.h"

namespace quarn {


namespace {

constexpr int32_t MENUSCREEN = 3;
constexpr int32_t FIRSTCOLOUR = 16, LASTCOLOUR = 239;

// Nearest palette indices of the colours met in one picture: a car shows a
// few hundred colours, so each is searched for once.
class TNearestColours {
 public:
  uint8_t Find(uint32_t colour) {
    uint32_t h = (colour * 2654435761u) >> (32 - BITS);
    while (used_[h]) {
      if (keys_[h] == colour) return values_[h];
      h = (h + 1) & (SIZE - 1);
    }
    const uint8_t index = static_cast<uint8_t>(V_FindNearestColor(V_Palette32, colour, FIRSTCOLOUR, LASTCOLOUR));
    // A full table keeps working, only without remembering.
    if (count_ < SIZE / 2) {
      used_[h] = true;
      keys_[h] = colour;
      values_[h] = index;
      ++count_;
    }
    return index;
  }

 private:
  static constexpr int32_t BITS = 12, SIZE = 1 << BITS;
  bool used_[SIZE] = {};
  uint32_t keys_[SIZE];
  uint8_t values_[SIZE];
  int32_t count_ = 0;
};

}  // namespace

void M_DrawCarModel(int32_t x, int32_t y, int32_t width, int32_t height, int32_t car, float distance, float spin,
                    float tilt) {
  if (width <= 0 || height <= 0) return;
  std::vector<uint32_t> pixels;
  if (!M_Renderer.M_RenderCarModel(car, width, height, distance, spin, tilt, pixels)) return;
  if (pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) return;
  uint8_t* screen = V_Screens[MENUSCREEN];
  const int32_t screenwidth = V_GetScreenWidth(MENUSCREEN), screenheight = V_GetScreenHeight(MENUSCREEN);
  if (screen == nullptr || screenwidth <= 0 || screenheight <= 0) return;
  TNearestColours nearest;
  for (int32_t row = 0; row < height; ++row) {
    const int32_t sy = y + row;
    if (sy < 0 || sy >= screenheight) continue;
    const uint32_t* source = pixels.data() + static_cast<size_t>(row) * width;
    uint8_t* dest = screen + static_cast<size_t>(sy) * screenwidth;
    for (int32_t col = 0; col < width; ++col) {
      const int32_t sx = x + col;
      // Columns past the screen's edge are left out rather than run into
      // the next row.
      if (sx < 0 || sx >= screenwidth) continue;
      const uint32_t c = source[col] & 0x00FFFFFFu;
      if (c != 0) dest[sx] = nearest.Find(c);
    }
  }
}

}  // namespace quarn
