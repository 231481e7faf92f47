// The 2D drawing operations of v_video: rectangle copies, column pictures,
// full-screen pictures, backgrounds and darkening.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/mt_utils.h"
#include "video/t_draw.h"
#include "video/v_video.h"

namespace quarn {

namespace {

// Largest picture the full-screen operations give a temporary screen to.
constexpr int64_t kMaxTemporaryScreen = int64_t{8192} * 8192;

int32_t ReadInt16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
int32_t ReadInt32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

const uint8_t* BaseMap() {
  if (V_BaseColormapTable == nullptr) V_SetBaseColormap(nullptr);
  return V_BaseColormapTable;
}

bool ValidScreen(int32_t n) { return n >= 0 && n < NUMSCREENS; }

// Where an operation writes: the layer for screen 0, else an 8-bit screen.
struct vsurface_t {
  uint8_t* p8 = nullptr;
  uint32_t* p32 = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

bool DestinationSurface(int32_t screen, vsurface_t& s) {
  if (!ValidScreen(screen)) return false;
  if (screen == 0) {
    s.p32 = V_Layer32;
    s.width = V_LayerWidth;
    s.height = V_LayerHeight;
    return s.p32 != nullptr;
  }
  s.p8 = V_Screens[screen];
  s.width = V_ScreenTable[screen].width;
  s.height = V_ScreenTable[screen].height;
  return s.p8 != nullptr;
}

// ---------------------------------------------------------------------------
// Rectangle copies
// ---------------------------------------------------------------------------

enum class vcopymode_t { kPlain, kMasked, kBlend };

struct vrectjob_t {
  const uint8_t* src = nullptr;
  int32_t srcw = 0;
  int32_t srch = 0;
  vsurface_t dst;
  int32_t ox = 0;  // destination origin of the whole rectangle
  int32_t oy = 0;
  int32_t k0 = 0;  // destination rows k0..k1-1 (relative to oy) lie inside
  int32_t k1 = 0;
  int64_t srcy16 = 0;  // destination row k reads source row (srcy16 + k * ystep) >> 16
  int64_t ystep = 0;
  int32_t x0 = 0;  // first destination column written
  std::vector<int32_t> srccol;  // source column of destination columns x0, x0 + 1, ...
  vcopymode_t mode = vcopymode_t::kPlain;
  int32_t weight = 0;
  // A masked copy between different buffers goes by runs of source bytes
  // that are not 0: firstindex[sx - srccol[0]] is the first destination
  // column (counted from x0) whose source column is sx or further right.
  bool byruns = false;
  std::vector<int32_t> firstindex;
};

// A destination column range [first, last) of a row, all of whose source
// bytes are not 0.
struct vrun_t {
  int32_t first, last;
};

// The runs of source row s, left to right.
void MaskedRuns(const vrectjob_t& job, const uint8_t* s, std::vector<vrun_t>& runs) {
  runs.clear();
  const int32_t lo = job.srccol.front();
  const int32_t end = job.srccol.back() + 1;
  const int32_t* first = job.firstindex.data() - lo;
  int32_t sx = lo;
  while (sx < end) {
    // Transparent bytes eight at a time.
    while (sx + 8 <= end) {
      uint64_t word;
      std::memcpy(&word, s + sx, 8);
      if (word != 0) break;
      sx += 8;
    }
    while (sx < end && s[sx] == 0) ++sx;
    if (sx >= end) break;
    const int32_t a = sx;
    while (sx < end && s[sx] != 0) ++sx;
    if (first[a] < first[sx]) runs.push_back({first[a], first[sx]});
  }
}

// A masked row by its runs; a row whose source row is the one of the row
// copied before takes the runs' pixels from that row.
void CopyRuns(const vrectjob_t& job, const uint8_t* s, int32_t y, const std::vector<vrun_t>& runs, int32_t fromy) {
  const int32_t* col = job.srccol.data();
  if (job.dst.p32 != nullptr) {
    uint32_t* d = job.dst.p32 + static_cast<size_t>(y) * job.dst.width + job.x0;
    if (fromy >= 0) {
      const uint32_t* from = job.dst.p32 + static_cast<size_t>(fromy) * job.dst.width + job.x0;
      for (const vrun_t& r : runs) std::memcpy(d + r.first, from + r.first, static_cast<size_t>(r.last - r.first) * 4);
      return;
    }
    for (const vrun_t& r : runs)
      for (int32_t i = r.first; i < r.last; ++i) d[i] = V_Palette32[s[col[i]]];
    return;
  }
  uint8_t* d = job.dst.p8 + static_cast<size_t>(y) * job.dst.width + job.x0;
  if (fromy >= 0) {
    const uint8_t* from = job.dst.p8 + static_cast<size_t>(fromy) * job.dst.width + job.x0;
    for (const vrun_t& r : runs) std::memcpy(d + r.first, from + r.first, static_cast<size_t>(r.last - r.first));
    return;
  }
  for (const vrun_t& r : runs)
    for (int32_t i = r.first; i < r.last; ++i) d[i] = s[col[i]];
}

void CopyRow(const vrectjob_t& job, const uint8_t* s, int32_t y) {
  const int32_t n = static_cast<int32_t>(job.srccol.size());
  const int32_t* col = job.srccol.data();
  if (job.dst.p32 != nullptr) {
    uint32_t* d = job.dst.p32 + static_cast<size_t>(y) * job.dst.width + job.x0;
    switch (job.mode) {
      case vcopymode_t::kPlain:
        for (int32_t i = 0; i < n; ++i) d[i] = V_Palette32[s[col[i]]];
        break;
      case vcopymode_t::kMasked:
        for (int32_t i = 0; i < n; ++i) {
          const uint8_t b = s[col[i]];
          if (b != 0) d[i] = V_Palette32[b];
        }
        break;
      case vcopymode_t::kBlend: {
        const uint32_t w = static_cast<uint32_t>(job.weight);
        // At exactly 1.0 the source weighs nothing rather than a negative amount.
        const uint32_t f = job.weight < 0xFFFF ? 0xFFFFu - w : 0u;
        const uint32_t alpha = (0xFFu - (w >> 16)) << 24;
        for (int32_t i = 0; i < n; ++i) {
          const uint32_t e = d[i];
          const uint32_t p = V_Palette32[s[col[i]]];
          const uint32_t r = (w * ((e >> 16) & 0xFF) + f * ((p >> 16) & 0xFF)) >> 16;
          const uint32_t g = (w * ((e >> 8) & 0xFF) + f * ((p >> 8) & 0xFF)) >> 16;
          const uint32_t b = (w * (e & 0xFF) + f * (p & 0xFF)) >> 16;
          d[i] = alpha | (r << 16) | (g << 8) | b;
        }
        break;
      }
    }
    return;
  }
  uint8_t* d = job.dst.p8 + static_cast<size_t>(y) * job.dst.width + job.x0;
  if (job.mode == vcopymode_t::kMasked) {
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t b = s[col[i]];
      if (b != 0) d[i] = b;
    }
  } else {
    for (int32_t i = 0; i < n; ++i) d[i] = s[col[i]];
  }
}

// The rows of one slice: those whose row counter modulo count is index.
void RunRectRows(int32_t index, int32_t count, const vrectjob_t& job) {
  if (count < 1) count = 1;
  const size_t pixelbytes = job.dst.p32 != nullptr ? 4 : 1;
  const size_t rowbytes = job.srccol.size() * pixelbytes;
  int32_t lastsy = -1;
  int32_t lasty = -1;
  int32_t k = job.k0 + ((index - job.k0) % count + count) % count;
  std::vector<vrun_t> runs;
  for (; k < job.k1; k += count) {
    const int32_t y = job.oy + k;
    const int32_t sy = static_cast<int32_t>((job.srcy16 + k * job.ystep) >> 16);
    if (sy < 0 || sy >= job.srch) continue;
    if (job.byruns) {
      const uint8_t* s = job.src + static_cast<size_t>(sy) * job.srcw;
      const bool again = sy == lastsy;
      if (!again) MaskedRuns(job, s, runs);
      CopyRuns(job, s, y, runs, again ? lasty : -1);
      lastsy = sy;
      lasty = y;
      continue;
    }
    if (job.mode == vcopymode_t::kPlain && sy == lastsy) {
      // A plain copy of the same source row gives the same destination row.
      const size_t stride = static_cast<size_t>(job.dst.width) * pixelbytes;
      uint8_t* base = job.dst.p32 != nullptr ? reinterpret_cast<uint8_t*>(job.dst.p32) : job.dst.p8;
      base += static_cast<size_t>(job.x0) * pixelbytes;
      std::memcpy(base + stride * static_cast<size_t>(y), base + stride * static_cast<size_t>(lasty), rowbytes);
      continue;
    }
    CopyRow(job, job.src + static_cast<size_t>(sy) * job.srcw, y);
    lastsy = sy;
    lasty = y;
  }
}

// One slice of the worker pool.
int32_t RunRectSlice(void* parameter) {
  const mtiterate_t& slice = *static_cast<const mtiterate_t*>(parameter);
  RunRectRows(slice.index, slice.count, *static_cast<const vrectjob_t*>(slice.data));
  return 0;
}

void CopyRect(int32_t srcx, int32_t srcy, int32_t src, int32_t width, int32_t height, int32_t dstx, int32_t dsty,
              int32_t dst, bool scale, vcopymode_t mode, int32_t weight, bool threaded) {
  if (!ValidScreen(src) || V_Screens[src] == nullptr || width <= 0 || height <= 0) return;
  vrectjob_t job;
  if (!DestinationSurface(dst, job.dst)) return;
  job.src = V_Screens[src];
  job.srcw = V_ScreenTable[src].width;
  job.srch = V_ScreenTable[src].height;
  job.mode = mode;
  job.weight = weight;

  int64_t cols, rows, xstep;
  if (V_ShouldScale(dst, src, scale)) {
    cols = V_ScaledWidth(dstx, width);
    rows = V_ScaledHeight(dsty, height);
    if (cols <= 0 || rows <= 0) return;
    job.ox = V_VirtualToScreenX(dstx);
    job.oy = V_VirtualToScreenY(dsty);
    xstep = (static_cast<int64_t>(width) << 16) / cols;
    job.ystep = (static_cast<int64_t>(height) << 16) / rows;
  } else {
    cols = width;
    rows = height;
    job.ox = dstx;
    job.oy = dsty;
    xstep = 0x10000;
    job.ystep = 0x10000;
  }
  job.srcy16 = static_cast<int64_t>(srcy) << 16;

  // Clip to the destination, then to the source columns.
  const int64_t j0 = IntMax(0, -job.ox);
  const int64_t j1 = std::min<int64_t>(cols, static_cast<int64_t>(job.dst.width) - job.ox);
  job.srccol.reserve(static_cast<size_t>(j1 > j0 ? j1 - j0 : 0));
  job.x0 = -1;
  for (int64_t j = j0; j < j1; ++j) {
    const int64_t sx = srcx + ((j * xstep) >> 16);
    if (sx < 0 || sx >= job.srcw) {
      if (job.x0 >= 0) break;
      continue;
    }
    if (job.x0 < 0) job.x0 = static_cast<int32_t>(job.ox + j);
    job.srccol.push_back(static_cast<int32_t>(sx));
  }
  if (job.srccol.empty()) return;
  job.k0 = static_cast<int32_t>(IntMax(0, -job.oy));
  job.k1 = static_cast<int32_t>(std::min<int64_t>(rows, static_cast<int64_t>(job.dst.height) - job.oy));
  if (job.k1 <= job.k0) return;
  job.byruns = mode == vcopymode_t::kMasked && job.dst.p8 != job.src;
  if (job.byruns) {
    const int32_t lo = job.srccol.front();
    job.firstindex.assign(static_cast<size_t>(job.srccol.back() - lo + 2), 0);
    int32_t i = 0;
    const int32_t n = static_cast<int32_t>(job.srccol.size());
    for (int32_t sx = lo; sx <= job.srccol.back() + 1; ++sx) {
      while (i < n && job.srccol[static_cast<size_t>(i)] < sx) ++i;
      job.firstindex[static_cast<size_t>(sx - lo)] = i;
    }
  }

  if (threaded && usemultithread && MT_Ready()) {
    // The bytes written: a small rectangle stays on this thread.
    const int64_t pixels = int64_t{job.k1 - job.k0} * static_cast<int64_t>(job.srccol.size());
    const int64_t bytes = pixels * (job.dst.p32 != nullptr ? 4 : 1);
    MT_Iterate(RunRectSlice, &job, 0, bytes);
  } else {
    RunRectRows(0, 1, job);
  }
}

// ---------------------------------------------------------------------------
// Column pictures
// ---------------------------------------------------------------------------

struct vpatch_t {
  const uint8_t* data = nullptr;
  int32_t size = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t left = 0;
  int32_t top = 0;
};

bool OpenPatch(const patchref_t& picture, vpatch_t& p) {
  if (picture.data == nullptr || picture.size < 8) return false;
  p.data = picture.data;
  p.size = picture.size;
  p.width = ReadInt16(p.data);
  p.height = ReadInt16(p.data + 2);
  p.left = ReadInt16(p.data + 4);
  p.top = ReadInt16(p.data + 6);
  return p.width > 0 && p.height > 0;
}

// Calls post(start row, pixels, length) for each post of column c. Start rows
// follow the tall-picture rule: absolute while the top deltas grow, relative to
// the previous post from the first post whose successor's delta is not greater.
// Posts are read only as far as the picture's bytes go.
template <class F>
void ForEachPost(const vpatch_t& p, int32_t c, F&& post) {
  if (c < 0 || c >= p.width || 8 + 4 * static_cast<int64_t>(c) + 4 > p.size) return;
  int32_t pos = ReadInt32(p.data + 8 + 4 * c);
  if (pos < 0) return;
  int32_t row = 0;
  bool relative = false;
  while (pos < p.size) {
    const int32_t delta = p.data[pos];
    if (delta == 255 || pos + 3 > p.size) break;
    int32_t length = pos + 1 < p.size ? p.data[pos + 1] : 0;
    const bool cut = pos + 3 + length > p.size;
    if (cut) length = p.size - (pos + 3);
    row += delta;
    post(row, p.data + pos + 3, length);
    if (cut) break;
    const int32_t next = pos + length + 4;
    if (!relative) {
      if (next < p.size && delta < p.data[next])
        row = 0;
      else
        relative = true;
    }
    pos = next;
  }
}

enum class vpatchmode_t { kOpaque, kTranslucent };

// Work area of scaled picture drawing, kept between calls (main thread only).
std::vector<uint16_t> patchrows;

inline uint32_t Average(uint32_t a, uint32_t b) {
  return 0x80000000u | ((((a >> 16) & 0xFF) + ((b >> 16) & 0xFF)) >> 1) << 16 |
         ((((a >> 8) & 0xFF) + ((b >> 8) & 0xFF)) >> 1) << 8 | (((a & 0xFF) + (b & 0xFF)) >> 1);
}

// Writes one picture pixel into count neighbouring destination pixels.
inline void PutPixels(const vsurface_t& s, size_t offset, int32_t count, uint8_t index, vpatchmode_t mode,
                      const uint8_t* basemap) {
  if (s.p32 != nullptr) {
    uint32_t* d = s.p32 + offset;
    const uint32_t colour = V_Palette32[index];
    if (mode == vpatchmode_t::kTranslucent) {
      for (int32_t i = 0; i < count; ++i) d[i] = Average(colour, d[i]);
    } else {
      for (int32_t i = 0; i < count; ++i) d[i] = colour;
    }
  } else {
    std::memset(s.p8 + offset, basemap[index], static_cast<size_t>(count));
  }
}

void DrawPatch(int32_t x, int32_t y, int32_t screen, const patchref_t& picture, bool scale, vpatchmode_t mode) {
  vpatch_t p;
  vsurface_t s;
  if (!OpenPatch(picture, p) || !DestinationSurface(screen, s)) return;
  if (s.p32 == nullptr) mode = vpatchmode_t::kOpaque;
  const uint8_t* basemap = BaseMap();
  const int32_t left = x - p.left;
  const int32_t top = y - p.top;

  if (!V_ShouldScale(screen, -1, scale)) {
    const int32_t c0 = IntMax(0, -left);
    const int32_t c1 = static_cast<int32_t>(std::min<int64_t>(p.width, static_cast<int64_t>(s.width) - left));
    for (int32_t c = c0; c < c1; ++c) {
      const int32_t dx = left + c;
      ForEachPost(p, c, [&](int32_t row, const uint8_t* pixels, int32_t length) {
        const int64_t dy0 = static_cast<int64_t>(top) + row;
        const int32_t i0 = static_cast<int32_t>(std::max<int64_t>(0, -dy0));
        const int32_t i1 = static_cast<int32_t>(std::min<int64_t>(length, s.height - dy0));
        for (int32_t i = i0; i < i1; ++i)
          PutPixels(s, static_cast<size_t>(dy0 + i) * s.width + dx, 1, pixels[i], mode, basemap);
      });
    }
    return;
  }

  const int32_t cols = V_ScaledWidth(left, p.width);
  const int32_t rows = V_ScaledHeight(top, p.height);
  if (cols <= 0 || rows <= 0) return;
  const int64_t xstep = (static_cast<int64_t>(p.width) << 16) / cols;
  const int64_t ystep = (static_cast<int64_t>(p.height) << 16) / rows;
  const int32_t ox = V_VirtualToScreenX(left);
  const int32_t oy = V_VirtualToScreenY(top);
  const int32_t screenheight = V_GetScreenHeight(screen);
  const int32_t j0 = IntMax(0, -ox);
  const int32_t j1 = IntMin(cols, s.width - ox);
  const int32_t ylo = IntMax(0, oy);
  const int32_t yhi = s.height;
  if (j0 >= j1 || ylo >= yhi) return;
  // Neighbouring destination columns that show the same picture column form
  // one group, written together.
  struct group_t {
    int32_t column, x, count;
  };
  std::vector<group_t> groups;
  for (int32_t j = j0; j < j1; ++j) {
    const int32_t c = static_cast<int32_t>((j * xstep) >> 16);
    if (!groups.empty() && groups.back().column == c)
      ++groups.back().count;
    else
      groups.push_back({c, ox + j, 1});
  }
  // First every picture column is stretched into the destination rows of a
  // work area (index + 1, 0 where nothing is drawn; a row per destination row,
  // a place per picture column); then the rows go out one by one, so that the
  // destination is written in memory order.
  const int32_t first = groups.front().column;
  const size_t span = static_cast<size_t>(yhi - ylo);
  const size_t columns = static_cast<size_t>(groups.back().column - first + 1);
  patchrows.assign(columns * span, 0);
  for (const group_t& g : groups) {
    uint16_t* rowsof = patchrows.data() + static_cast<size_t>(g.column - first);
    ForEachPost(p, g.column, [&](int32_t row, const uint8_t* pixels, int32_t length) {
      int64_t dy = oy + static_cast<int64_t>(screenheight) * row / 200;
      int64_t accumulator = 0;
      int32_t current = 0;
      while (current < length && dy < yhi) {
        if (dy >= ylo) rowsof[static_cast<size_t>(dy - ylo) * columns] = static_cast<uint16_t>(pixels[current] + 1);
        ++dy;
        accumulator += ystep;
        current = static_cast<int32_t>(accumulator >> 16);
      }
    });
  }
  const bool plainlayer = s.p32 != nullptr && mode == vpatchmode_t::kOpaque;
  const size_t pixelbytes = s.p32 != nullptr ? 4 : 1;
  uint8_t* const pixels = s.p32 != nullptr ? reinterpret_cast<uint8_t*>(s.p32) : s.p8;
  // The covered stretches of the last row drawn: a row of the work area equal
  // to it is that destination row again.
  struct span_t {
    int32_t x, count;
  };
  std::vector<span_t> spans;
  int32_t lasty = -1;
  for (int32_t y = ylo; y < yhi; ++y) {
    const uint16_t* row = patchrows.data() + static_cast<size_t>(y - ylo) * columns - first;
    const size_t base = static_cast<size_t>(y) * s.width;
    if (lasty >= 0 && mode == vpatchmode_t::kOpaque &&
        std::memcmp(row + first, row + first - columns, columns * sizeof(uint16_t)) == 0) {
      const size_t from = static_cast<size_t>(lasty) * s.width;
      for (const span_t& sp : spans)
        std::memcpy(pixels + (base + sp.x) * pixelbytes, pixels + (from + sp.x) * pixelbytes, sp.count * pixelbytes);
      continue;
    }
    spans.clear();
    lasty = y;
    for (const group_t& g : groups) {
      const uint16_t v = row[g.column];
      if (v == 0) continue;
      if (!spans.empty() && spans.back().x + spans.back().count == g.x)
        spans.back().count += g.count;
      else
        spans.push_back({g.x, g.count});
      if (plainlayer) {
        uint32_t* d = s.p32 + base + g.x;
        const uint32_t colour = V_Palette32[v - 1];
        for (int32_t i = 0; i < g.count; ++i) d[i] = colour;
      } else {
        PutPixels(s, base + g.x, g.count, static_cast<uint8_t>(v - 1), mode, basemap);
      }
    }
  }
}

// Gives screen 3 another buffer and size for the length of a full-screen
// operation, and restores its own afterwards.
class TScreenOverride {
 public:
  TScreenOverride(int32_t n, uint8_t* buffer, int32_t width, int32_t height)
      : n_(n), saved_(V_Screens[n]), savedinfo_(V_ScreenTable[n]) {
    V_Screens[n] = buffer;
    V_ScreenTable[n].width = width;
    V_ScreenTable[n].height = height;
  }
  ~TScreenOverride() {
    V_Screens[n_] = saved_;
    V_ScreenTable[n_] = savedinfo_;
  }
  TScreenOverride(const TScreenOverride&) = delete;
  TScreenOverride& operator=(const TScreenOverride&) = delete;

 private:
  int32_t n_;
  uint8_t* saved_;
  screeninfo_t savedinfo_;
};

bool TemporarySizeAllowed(int32_t width, int32_t height, const char* routine) {
  if (width <= 0 || height <= 0) return false;
  if (static_cast<int64_t>(width) * height > kMaxTemporaryScreen) {
    I_WarningFmt("%s(): picture of %dx%d is too large\r\n", routine, width, height);
    return false;
  }
  return true;
}

}  // namespace

void V_CopyScreenRect(int32_t srcx, int32_t srcy, int32_t src, int32_t width, int32_t height, int32_t dstx,
                      int32_t dsty, int32_t dst, bool scale) {
  CopyRect(srcx, srcy, src, width, height, dstx, dsty, dst, scale, vcopymode_t::kPlain, 0, true);
}

void V_CopyScreenRectMasked(int32_t srcx, int32_t srcy, int32_t src, int32_t width, int32_t height, int32_t dstx,
                            int32_t dsty, int32_t dst, bool scale) {
  CopyRect(srcx, srcy, src, width, height, dstx, dsty, dst, scale, vcopymode_t::kMasked, 0, true);
}

void V_BlendScreenRect(int32_t srcx, int32_t srcy, int32_t src, int32_t width, int32_t height, int32_t dstx,
                       int32_t dsty, int32_t dst, bool scale, int32_t weight) {
  if (weight <= 0) {
    V_CopyScreenRect(srcx, srcy, src, width, height, dstx, dsty, dst, scale);
    return;
  }
  if (weight > 0x10000) return;
  CopyRect(srcx, srcy, src, width, height, dstx, dsty, dst, scale,
           dst == 0 ? vcopymode_t::kBlend : vcopymode_t::kPlain, weight, false);
}

void V_CopyScreenMasked(int32_t src, int32_t dst, int32_t srcoffset, int32_t dstoffset, int32_t count) {
  vsurface_t d;
  if (!ValidScreen(src) || V_Screens[src] == nullptr || !DestinationSurface(dst, d)) return;
  const int64_t srcsize = static_cast<int64_t>(V_ScreenTable[src].width) * V_ScreenTable[src].height;
  const int64_t dstsize = static_cast<int64_t>(d.width) * d.height;
  int64_t n = count == -1 ? srcsize : count;
  // Only the part of the run that lies inside both screens.
  int64_t skip = std::max<int64_t>({0, -static_cast<int64_t>(srcoffset), -static_cast<int64_t>(dstoffset)});
  n = std::min({n, srcsize - srcoffset, dstsize - dstoffset});
  const uint8_t* s = V_Screens[src];
  for (int64_t i = skip; i < n; ++i) {
    const uint8_t b = s[srcoffset + i];
    if (b == 0) continue;
    if (d.p32 != nullptr)
      d.p32[dstoffset + i] = V_Palette32[b];
    else
      d.p8[dstoffset + i] = b;
  }
}

void V_DrawPatchAt(int32_t x, int32_t y, int32_t screen, const patchref_t& picture, bool scale) {
  DrawPatch(x, y, screen, picture, scale, vpatchmode_t::kOpaque);
}

void V_DrawPatchByName(int32_t x, int32_t y, int32_t screen, const std::string& name, bool scale) {
  V_DrawPatchAt(x, y, screen, V_CacheLumpName(name), scale);
}

void V_DrawPatchTranslucent(int32_t x, int32_t y, int32_t screen, const patchref_t& picture, bool scale) {
  DrawPatch(x, y, screen, picture, scale, vpatchmode_t::kTranslucent);
}

void V_DrawPatchMirrored(int32_t x, int32_t y, int32_t screen, const patchref_t& picture) {
  vpatch_t p;
  vsurface_t s;
  // 8-bit screens only.
  if (screen == 0 || !OpenPatch(picture, p) || !DestinationSurface(screen, s)) return;
  const uint8_t* basemap = BaseMap();
  const int32_t left = x - p.left;
  const int32_t top = y - p.top;
  for (int32_t i = 0; i < p.width; ++i) {
    const int64_t dx = static_cast<int64_t>(left) + i;
    if (dx < 0 || dx >= s.width) continue;
    ForEachPost(p, p.width - 1 - i, [&](int32_t row, const uint8_t* pixels, int32_t length) {
      for (int32_t k = 0; k < length; ++k) {
        const int64_t dy = static_cast<int64_t>(top) + row + k;
        if (dy >= 0 && dy < s.height) s.p8[dy * s.width + dx] = basemap[pixels[k]];
      }
    });
  }
}

void V_DarkenScreen32(int32_t first, int32_t count) {
  if (V_Layer32 == nullptr) return;
  const int64_t total = static_cast<int64_t>(V_LayerWidth) * V_LayerHeight;
  const int64_t start = std::max<int64_t>(0, first);
  const int64_t end = count == -1 ? total : std::min<int64_t>(total, static_cast<int64_t>(first) + count);
  // Through a local pointer: a store through the global's target could be
  // the global itself, which keeps the loop from being vectorised.
  uint32_t* const layer = V_Layer32;
  for (int64_t i = start; i < end; ++i) layer[i] = ((layer[i] >> 1) & 0x007F7F7Fu) | 0x80000000u;
}

std::vector<uint8_t> V_ResampleBuffer(const uint8_t* buffer, int32_t srcw, int32_t srch, int32_t dstw,
                                      int32_t dsth) {
  std::vector<uint8_t> out;
  if (dstw <= 0 || dsth <= 0) return out;
  out.resize(static_cast<size_t>(dstw) * dsth);
  if (srcw == dstw && srch == dsth) {
    std::memcpy(out.data(), buffer, out.size());
    return out;
  }
  if (srcw <= 0 || srch <= 0) return out;
  const int64_t xstep = (static_cast<int64_t>(srcw) << 16) / dstw;
  const int64_t ystep = (static_cast<int64_t>(srch) << 16) / dsth;
  std::vector<int32_t> col(static_cast<size_t>(dstw));
  for (int32_t x = 0; x < dstw; ++x) col[x] = static_cast<int32_t>(std::min<int64_t>((x * xstep) >> 16, srcw - 1));
  for (int32_t y = 0; y < dsth; ++y) {
    const int64_t sy = std::min<int64_t>((y * ystep) >> 16, srch - 1);
    const uint8_t* s = buffer + sy * srcw;
    uint8_t* d = out.data() + static_cast<size_t>(y) * dstw;
    for (int32_t x = 0; x < dstw; ++x) d[x] = s[col[x]];
  }
  return out;
}

void V_DrawFullScreenPatch(const patchref_t& picture) {
  const int32_t w = V_PatchWidth(picture);
  const int32_t h = V_PatchHeight(picture);
  if (w == 320 && h == 200) {
    V_DrawPatchAt(0, 0, 3, picture, false);
    return;
  }
  if (V_Screens[3] == nullptr || !TemporarySizeAllowed(w, h, "V_DrawFullScreenPatch")) return;
  std::vector<uint8_t> buffer(static_cast<size_t>(w) * h, 0);
  {
    TScreenOverride screen3(3, buffer.data(), w, h);
    V_DrawPatchAt(0, 0, 3, picture, false);
  }
  const std::vector<uint8_t> resampled = V_ResampleBuffer(buffer.data(), w, h, 320, 200);
  std::memcpy(V_Screens[3], resampled.data(),
              static_cast<size_t>(IntMin(V_ScreenTable[3].width * V_ScreenTable[3].height, 64000)));
}

void V_DrawFullScreenPatchByName(const std::string& name) { V_DrawFullScreenPatch(V_CacheLumpName(name)); }

void V_DrawFullScreenLump(int32_t lump) { V_DrawFullScreenPatch(V_CacheLumpNum(lump)); }

namespace {

// The last background drawn from a lump, with everything its pixels came
// from: a title or menu page draws the same one every frame, and a copy of
// what it left on the layer and screen 3 gives the same pixels for far less.
struct vbackground_t {
  bool valid = false;
  std::vector<uint8_t> picture;
  std::vector<uint8_t> screen3before;
  uint32_t palette[256] = {};
  uint8_t colormap[256] = {};
  int32_t virtualx[320] = {};
  int32_t virtualy[200] = {};
  uint32_t* layer = nullptr;
  int32_t layerwidth = 0;
  int32_t layerheight = 0;
  uint8_t* screen3 = nullptr;
  int32_t screen3width = 0;
  int32_t screen3height = 0;
  int32_t displaywidth = 0;
  int32_t displayheight = 0;
  bool stretch = false;
  std::vector<uint32_t> layerafter;
  std::vector<uint8_t> screen3after;
};

vbackground_t lastbackground;

size_t Screen3Bytes() { return static_cast<size_t>(V_ScreenTable[3].width) * V_ScreenTable[3].height; }

bool SameBackgroundSources(const vbackground_t& b, const patchref_t& picture) {
  if (!b.valid || b.layer != V_Layer32 || b.layerwidth != V_LayerWidth || b.layerheight != V_LayerHeight ||
      b.screen3 != V_Screens[3] || b.screen3width != V_ScreenTable[3].width ||
      b.screen3height != V_ScreenTable[3].height || b.displaywidth != V_DisplayWidth ||
      b.displayheight != V_DisplayHeight || b.stretch != intermissionstretch)
    return false;
  if (picture.data == nullptr || b.picture.size() != static_cast<size_t>(picture.size) ||
      std::memcmp(b.picture.data(), picture.data, b.picture.size()) != 0)
    return false;
  return std::memcmp(b.palette, V_Palette32, sizeof b.palette) == 0 &&
         std::memcmp(b.colormap, BaseMap(), sizeof b.colormap) == 0 &&
         std::memcmp(b.virtualx, V_VirtualX, sizeof b.virtualx) == 0 &&
         std::memcmp(b.virtualy, V_VirtualY, sizeof b.virtualy) == 0 &&
         std::memcmp(b.screen3before.data(), V_Screens[3], b.screen3before.size()) == 0;
}

void NoteBackgroundSources(vbackground_t& b, const patchref_t& picture) {
  b.valid = false;
  if (V_Layer32 == nullptr || V_Screens[3] == nullptr || picture.data == nullptr || picture.size <= 0) return;
  b.picture.assign(picture.data, picture.data + picture.size);
  b.screen3before.assign(V_Screens[3], V_Screens[3] + Screen3Bytes());
  std::memcpy(b.palette, V_Palette32, sizeof b.palette);
  std::memcpy(b.colormap, BaseMap(), sizeof b.colormap);
  std::memcpy(b.virtualx, V_VirtualX, sizeof b.virtualx);
  std::memcpy(b.virtualy, V_VirtualY, sizeof b.virtualy);
  b.layer = V_Layer32;
  b.layerwidth = V_LayerWidth;
  b.layerheight = V_LayerHeight;
  b.screen3 = V_Screens[3];
  b.screen3width = V_ScreenTable[3].width;
  b.screen3height = V_ScreenTable[3].height;
  b.displaywidth = V_DisplayWidth;
  b.displayheight = V_DisplayHeight;
  b.stretch = intermissionstretch;
  b.valid = true;
}

void KeepBackgroundResult(vbackground_t& b) {
  if (!b.valid) return;
  b.layerafter.assign(V_Layer32, V_Layer32 + static_cast<size_t>(V_LayerWidth) * V_LayerHeight);
  b.screen3after.assign(V_Screens[3], V_Screens[3] + Screen3Bytes());
}

// Whether a copy of screen src's top-left width x height onto the layer
// (scaled where the sizes differ) writes every layer pixel, so that the
// layer after it does not depend on what it held before.
bool CopyFillsLayer(int32_t src, int32_t width, int32_t height) {
  if (V_Layer32 == nullptr || V_Screens[src] == nullptr) return false;
  if (width > V_ScreenTable[src].width || height > V_ScreenTable[src].height) return false;
  if (V_ShouldScale(0, src, true))
    return V_ScaledWidth(0, width) >= V_LayerWidth && V_ScaledHeight(0, height) >= V_LayerHeight;
  return width >= V_LayerWidth && height >= V_LayerHeight;
}

// The lump picture onto the layer through screen 3; true when it covered
// the whole layer and may be kept (a picture too large for its temporary
// screen is not: its warning comes with every drawing).
bool DrawBackgroundPicture(const patchref_t& picture) {
  const int32_t w = V_PatchWidth(picture);
  const int32_t h = V_PatchHeight(picture);
  const bool large = w > 320 || h > 200;
  if (large && TemporarySizeAllowed(w, h, "V_DrawBackground")) {
    std::vector<uint8_t> buffer(static_cast<size_t>(w) * h, 0);
    int32_t bw = w;
    int32_t bh = h;
    {
      TScreenOverride screen3(3, buffer.data(), w, h);
      V_DrawPatchAt(0, 0, 3, picture, false);
    }
    if (w > V_DisplayWidth || h > V_DisplayHeight) {
      buffer = V_ResampleBuffer(buffer.data(), w, h, V_DisplayWidth, V_DisplayHeight);
      bw = V_DisplayWidth;
      bh = V_DisplayHeight;
    }
    TScreenOverride screen3(3, buffer.data(), bw, bh);
    const bool filled = CopyFillsLayer(3, bw, bh);
    V_CopyScreenRect(0, 0, 3, bw, bh, 0, 0, 0, true);
    return filled;
  }
  V_DrawPatchAt(0, 0, 3, picture, false);
  const bool filled = !large && CopyFillsLayer(3, 320, 200);
  V_CopyScreenRect(0, 0, 3, 320, 200, 0, 0, 0, true);
  return filled;
}

}  // namespace

void V_DrawBackground(const std::string& name) {
  if (!useexternaltextures || !T_DrawScreenPicture(name, V_Layer32)) {
    const patchref_t picture = V_CacheLumpName(name);
    vbackground_t& b = lastbackground;
    if (SameBackgroundSources(b, picture)) {
      std::memcpy(V_Layer32, b.layerafter.data(), b.layerafter.size() * sizeof(uint32_t));
      std::memcpy(V_Screens[3], b.screen3after.data(), b.screen3after.size());
      return;
    }
    NoteBackgroundSources(b, picture);
    if (!DrawBackgroundPicture(picture)) b.valid = false;
    V_CorrectAspect();
    KeepBackgroundResult(b);
    return;
  }
  V_CorrectAspect();
}

void V_ForgetBackground() { lastbackground = vbackground_t(); }

}  // namespace quarn
