#pragma once
// A 2D layer for tests: a small lump directory in memory, the screens and the
// layer made by V_Init for a given display, and a palette of unique colours.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "video/t_draw.h"
#include "video/v_video.h"

namespace quarn::test {

// Lumps by name, numbered in the order added.
struct TFakeLumps {
  std::vector<std::string> names;
  std::vector<std::vector<uint8_t>> data;

  int32_t Add(const std::string& name, std::vector<uint8_t> bytes) {
    names.push_back(name);
    data.push_back(std::move(bytes));
    return static_cast<int32_t>(names.size()) - 1;
  }
};

inline TFakeLumps* fakelumps = nullptr;

inline int32_t FakeNumForName(const std::string& name) {
  for (int32_t i = static_cast<int32_t>(fakelumps->names.size()) - 1; i >= 0; --i)
    if (fakelumps->names[i] == name) return i;
  return -1;
}
inline patchref_t FakeCacheLumpNum(int32_t lump) {
  const std::vector<uint8_t>& d = fakelumps->data.at(static_cast<size_t>(lump));
  return {d.data(), static_cast<int32_t>(d.size())};
}
inline std::string FakeNameOfNum(int32_t lump) { return fakelumps->names.at(static_cast<size_t>(lump)); }

// The colour a test palette gives index i: unique for every index.
inline uint32_t TestColour(int32_t i) {
  return 0xFF000000u | (static_cast<uint32_t>(i) << 16) | (static_cast<uint32_t>(255 - i) << 8) |
         static_cast<uint32_t>((i * 37) & 255);
}

// The settings and hooks the 2D code reads, back at their defaults.
inline void ResetLayerSettings() {
  usegamma = 0;
  intermissionstretch = true;
  usemultithread = false;
  useexternaltextures = true;
  UseMMX = false;
  T_ScreenPictureLoader = nullptr;
  T_ShutDownScreenPictures();
  V_SetBaseColormap(nullptr);
}

class TLayerFixture {
 public:
  TLayerFixture(int32_t displaywidth, int32_t displayheight) {
    ResetLayerSettings();
    fakelumps = &lumps;
    std::vector<uint8_t> playpal(768 * 14);
    for (int32_t i = 0; i < 768; ++i) playpal[i] = static_cast<uint8_t>(i * 7);
    lumps.Add("PLAYPAL", playpal);
    V_LumpSource = {FakeNumForName, FakeCacheLumpNum, FakeNameOfNum};
    V_Init(displaywidth, displayheight);
    for (int32_t i = 0; i < 256; ++i) V_Palette32[i] = TestColour(i);
    V_Palette32[0] &= 0x00FFFFFFu;
  }
  ~TLayerFixture() {
    ResetLayerSettings();
    V_ShutDown();
    V_LumpSource = vlumpsource_t();
    fakelumps = nullptr;
  }
  TLayerFixture(const TLayerFixture&) = delete;
  TLayerFixture& operator=(const TLayerFixture&) = delete;

  uint32_t Layer(int32_t x, int32_t y) const { return V_Layer32[static_cast<size_t>(y) * V_LayerWidth + x]; }
  uint8_t& Screen(int32_t n, int32_t x, int32_t y) const {
    return V_Screens[n][static_cast<size_t>(y) * V_ScreenTable[n].width + x];
  }
  void FillLayer(uint32_t v) const {
    for (int64_t i = 0; i < int64_t{V_LayerWidth} * V_LayerHeight; ++i) V_Layer32[i] = v;
  }
  void FillScreen(int32_t n, uint8_t v) const {
    FillBytes(V_Screens[n], v, V_ScreenTable[n].width * V_ScreenTable[n].height);
  }

  TFakeLumps lumps;
};

// A column picture from pixels stored by columns, 255 left uncovered. Posts
// are absolute while they start at row 254 or above and fit one length byte;
// taller columns continue with relative posts (and empty ones to step further
// than one delta byte).
inline std::vector<uint8_t> MakePatch(const std::vector<uint8_t>& columns, int32_t w, int32_t h, int32_t left,
                                      int32_t top) {
  std::vector<uint8_t> out = {static_cast<uint8_t>(w),    static_cast<uint8_t>(w >> 8),
                              static_cast<uint8_t>(h),    static_cast<uint8_t>(h >> 8),
                              static_cast<uint8_t>(left), static_cast<uint8_t>(left >> 8),
                              static_cast<uint8_t>(top),  static_cast<uint8_t>(top >> 8)};
  out.resize(8 + 4 * static_cast<size_t>(w));
  const auto post = [&out](int32_t delta, const uint8_t* pixels, int32_t length) {
    out.push_back(static_cast<uint8_t>(delta));
    out.push_back(static_cast<uint8_t>(length));
    out.push_back(0);
    out.insert(out.end(), pixels, pixels + length);
    out.push_back(0);
  };
  for (int32_t x = 0; x < w; ++x) {
    const uint32_t at = static_cast<uint32_t>(out.size());
    for (int32_t i = 0; i < 4; ++i) out[8 + 4 * x + i] = static_cast<uint8_t>(at >> (8 * i));
    const uint8_t* column = columns.data() + static_cast<size_t>(x) * h;
    bool relative = false;
    bool any = false;
    int32_t row = 0;
    int32_t y = 0;
    while (y < h) {
      if (column[y] == 255) {
        ++y;
        continue;
      }
      int32_t start = y;
      while (y < h && column[y] != 255) ++y;
      if (!relative && start <= 254 && y - start <= 255 && (row < start || (row == 0 && start == 0))) {
        post(start, column + start, y - start);
        row = start;
        any = true;
        continue;
      }
      if (!relative) {
        // A delta not above the last one turns the column relative.
        if (!any) post(0, column, 0);
        post(0, column, 0);
        relative = true;
      }
      while (start < y) {
        const int32_t n = std::min(y - start, 254);
        while (start - row > 254) {
          post(254, column, 0);
          row += 254;
        }
        post(start - row, column + start, n);
        row = start;
        start += n;
      }
    }
    out.push_back(0xFF);
    out.push_back(0);
  }
  return out;
}

inline patchref_t Ref(const std::vector<uint8_t>& bytes) { return {bytes.data(), static_cast<int32_t>(bytes.size())}; }

}  // namespace quarn::test
