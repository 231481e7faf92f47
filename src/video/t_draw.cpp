/*
 * Stretches an external picture over the whole layer, taking one source pixel for each layer pixel
 * without blending. The first request for a lump asks T_ScreenPictureLoader and keeps the outcome
 * in screenpictures, so a miss is remembered until the cache is cleared. Rows are read one at a
 * time, brightened by a tint when gamma is on, and then spread over the layer's columns.
 */
#include "video/t_draw.h"

#include <algorithm>
#include <vector>

#include "base/d_morvel.h"
#include "video/r_mmx.h"
#include "video/v_video.h"

namespace quarn {

TScreenPictureLoader T_ScreenPictureLoader = nullptr;

namespace {

// One lump's entry: not tried yet, tried without a picture, or its picture.
struct screenpicture_t {
  enum State : uint8_t { kUntried, kMissing, kLoaded };
  State state = kUntried;
  int32_t lump = -1;
  std::unique_ptr<TScreenPicture> picture;
};

std::vector<screenpicture_t> screenpictures;

uint32_t AddChannels(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int32_t shift = 0; shift < 24; shift += 8) {
    const uint32_t v = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF);
    out |= (v > 255 ? 255u : v) << shift;
  }
  return out | (a & 0xFF000000u);
}

}  // namespace

void T_InitScreenPictures() { screenpictures.clear(); }

void T_ShutDownScreenPictures() { screenpictures.clear(); }

bool T_DrawScreenPicture(const std::string& name, uint32_t* layer) {
  const int32_t lump = V_GetNumForName(name);
  screenpicture_t* entry = nullptr;
  for (screenpicture_t& e : screenpictures)
    if (e.lump == lump) entry = &e;
  if (entry == nullptr) {
    screenpictures.emplace_back();
    // This points into the vector, so no further entry may be added while it is in use.
    entry = &screenpictures.back();
    entry->lump = lump;
  }
  if (entry->state == screenpicture_t::kUntried) {
    const std::string lumpname =
        V_LumpSource.nameofnum != nullptr ? V_LumpSource.nameofnum(lump) : std::string();
    if (T_ScreenPictureLoader != nullptr && !lumpname.empty()) entry->picture = T_ScreenPictureLoader(lumpname);
    entry->state = entry->picture != nullptr ? screenpicture_t::kLoaded : screenpicture_t::kMissing;
  }
  // With a null layer the lump has still been tried and cached, but nothing is drawn.
  if (entry->state != screenpicture_t::kLoaded || layer == nullptr) return false;

  const TScreenPicture& picture = *entry->picture;
  const int32_t w = picture.Width();
  const int32_t h = picture.Height();
  if (w <= 0 || h <= 0) return false;
  std::vector<uint32_t> row(static_cast<size_t>(w));
  // Steps through the source in 16.16: 640 columns on a layer 1024 wide give a step of 40960, so
  // column 1023 reads (1023 x 40960) >> 16 = 639.
  const int64_t ystep = (static_cast<int64_t>(h) << 16) / V_LayerHeight;
  const int64_t xstep = (static_cast<int64_t>(w) << 16) / V_LayerWidth;
  uint32_t tint = 0;
  if (usegamma != 0) {
    V_InitGammaTable();
    // Entry 0 is what black becomes at this gamma level, for example 16 at level 4, which makes
    // the tint 0x101010.
    const uint32_t t = V_GammaTable[ClampInt(usegamma, 0, 4)][0];
    tint = (t << 16) | (t << 8) | t;
  }
  std::vector<int32_t> col(static_cast<size_t>(V_LayerWidth));
  for (int32_t c = 0; c < V_LayerWidth; ++c) col[c] = static_cast<int32_t>(std::min<int64_t>((c * xstep) >> 16, w - 1));
  for (int32_t r = 0; r < V_LayerHeight; ++r) {
    const int32_t sy = static_cast<int32_t>(std::min<int64_t>((r * ystep) >> 16, h - 1));
    if (picture.BytesPerPixel() == 1) {
      picture.ReadRow(sy, row.data(), tint);
    } else {
      picture.ReadRow(sy, row.data(), 0);
      // R_AddColorMMX leaves the row untouched when it returns false (UseMMX off or an odd width),
      // so the loop below does not add the tint twice.
      if (tint != 0 && !R_AddColorMMX(row.data(), tint, w))
        for (uint32_t& c : row) c = AddChannels(c, tint);
    }
    uint32_t* d = layer + static_cast<size_t>(r) * V_LayerWidth;
    for (int32_t c = 0; c < V_LayerWidth; ++c) d[c] = row[col[c]] | 0xFF000000u;
  }
  return true;
}

}  // namespace quarn
