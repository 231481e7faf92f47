/*
 * Stores timed drawing items (text, patches, pixels, rectangles, lines) and shows them over the
 * 32-bit layer. Adding only stores an item; once a game tic has run, Redraw clears an 8-bit
 * canvas, draws the live items in list order and drops the expired ones. DrawOnFrame then copies
 * the marked part of the canvas through the palette, scaled to the layer by a lookup table, on
 * worker threads if that part is large. The marked index range is shared state: drawing widens it,
 * while clearing, copying and ScreenRows rely on it. The table must be reset after the layer
 * changes size.
 */
#include "scripting/psi_overlay.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/i_system.h"
#include "base/m_defs.h"
#include "base/mt_utils.h"
#include "base/w_wad.h"
#include "base/z_zone.h"
#include "play/g_game.h"
#include "play/p_saveg.h"
#include "play/p_tick.h"
#include "video/m_fonts.h"
#include "video/v_video.h"

namespace quarn {

// Null before PS_InitOverlay and after PS_ShutDownOverlay, so the functions that use the drawer
// test it first.
TOverlayDrawer* overlaydrawer = nullptr;

namespace {

// Also the step by which Grow raises the capacity.
constexpr int32_t INITIALCAPACITY = 8;
// Starting value for the minimum search in EnsureScreenLookup. It stays in firstscreen_ for a
// canvas pixel that no layer pixel shows, as happens when the layer is smaller than the canvas.
constexpr int32_t NOSCREEN = 2147483647;
// Lumps of patches and sprites.
constexpr int32_t PATCHMASK = 12;

// Takes 64 bits so that callers can pass sums and indices that would overflow 32 bits.
int32_t Clamp(int64_t v, int32_t lo, int32_t hi) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, lo, hi));
}

// Computed in 64 bits, so far-off coordinates do not overflow. A column outside the canvas lands
// in a neighbouring row: x = OVERLAY_WIDTH, y = 0 gives the same index as x = 0, y = 1.
int64_t CanvasIndex(int64_t x, int64_t y) { return x + OVERLAY_WIDTH * y; }

// Uses only the low 8 bits of each channel, so 256 counts as 0 and -1 as 255. Red 255, green 128,
// blue 0 packs to 0xFF8000 before the palette search.
uint8_t ColourIndex(int32_t red, int32_t green, int32_t blue) {
  const uint32_t colour = (static_cast<uint32_t>(blue) & 0xFFu) + 256u * (static_cast<uint32_t>(green) & 0xFFu) +
                          65536u * (static_cast<uint32_t>(red) & 0xFFu);
  return static_cast<uint8_t>(V_FindNearestColor(V_Palette32, colour, 0, 255));
}

// Little-endian and sign-extended: the bytes FE FF give -2, which picture offsets need.
int32_t Read16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
int32_t Read32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Stores a length byte and then at most 255 characters, without a terminator. Bytes after the text
// are left as they were, so the item must be zeroed beforehand, as NewItem does.
void SetShortString(uint8_t (&text)[256], const std::string& s) {
  const size_t n = std::min<size_t>(s.size(), 255);
  text[0] = static_cast<uint8_t>(n);
  std::memcpy(text + 1, s.data(), n);
}

std::string GetShortString(const uint8_t (&text)[256]) {
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// One worker's share of the copy: layer indices s to e, both included.
struct copyjob_t {
  const TOverlayDrawer* drawer;
  int32_t s;
  int32_t e;
};

int32_t CopyJob(void* parameter) {
  const auto* job = static_cast<const copyjob_t*>(parameter);
  job->drawer->CopyRange(job->s, job->e);
  return 0;
}

}  // namespace

// The four spare canvas bytes let CopyRange read a 4-byte word that starts at the last pixel.
TOverlayDrawer::TOverlayDrawer()
    : canvas_(OVERLAY_SIZE + 4, 0),
      scratch_(OVERLAY_SIZE, 0) {
  ReallocScreenLookup();
  items_.reserve(INITIALCAPACITY);
  capacity_ = INITIALCAPACITY;
  // Marks the whole canvas so that the ClearCanvas call below covers all of it and then leaves the
  // range empty.
  dirtymin_ = 0;
  dirtymax_ = OVERLAY_SIZE - 1;
  ClearCanvas();
}

TOverlayDrawer::~TOverlayDrawer() = default;

// Zeroes just the marked range, so a canvas write that was not marked would survive into later
// frames.
void TOverlayDrawer::ClearCanvas() {
  if (dirtymax_ >= dirtymin_) MT_ZeroMemory(canvas_.data() + dirtymin_, dirtymax_ - dirtymin_ + 1, 2);
  // An empty range has its minimum above its maximum; with these extremes the first MarkDirty call
  // sets both ends.
  dirtymin_ = OVERLAY_SIZE;
  dirtymax_ = -1;
}

// Must run before an item is appended. After a load the capacity equals the item count, so the
// next added item raises it by INITIALCAPACITY.
void TOverlayDrawer::Grow() {
  if (Count() == capacity_) {
    capacity_ += INITIALCAPACITY;
    items_.reserve(static_cast<size_t>(capacity_));
  }
}

// The box is clamped to the canvas first: the index of an end outside the
// canvas wraps into another row and need not cover the pixels drawn.
void TOverlayDrawer::MarkBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // The corners may come in any order. The marked range runs from the top left index to the bottom
  // right one, so it also takes in pixels beside the box; that costs copying time but changes no
  // pixel.
  MarkDirty(CanvasIndex(Clamp(std::min(x1, x2), 0, OVERLAY_WIDTH - 1), Clamp(std::min(y1, y2), 0, OVERLAY_HEIGHT - 1)),
            CanvasIndex(Clamp(std::max(x1, x2), 0, OVERLAY_WIDTH - 1), Clamp(std::max(y1, y2), 0, OVERLAY_HEIGHT - 1)));
}

// Expects a to be the lower index. An end outside the canvas is clamped, so a post that begins
// above the canvas marks from index 0.
void TOverlayDrawer::MarkDirty(int64_t a, int64_t b) {
  if (a < dirtymin_) dirtymin_ = Clamp(a, 0, OVERLAY_SIZE - 1);
  if (b > dirtymax_) dirtymax_ = Clamp(b, 0, OVERLAY_SIZE - 1);
}

namespace {
// The canvas row a layer row shows, and the canvas column of a layer column.
int32_t CanvasRow(int32_t y, int32_t h) {
  // Needs h above zero. Layer row 100 of 400 gives 0.25 * OVERLAY_HEIGHT, cut to a whole row.
  return Clamp(static_cast<int64_t>(static_cast<double>(y) / h * OVERLAY_HEIGHT), 0, OVERLAY_HEIGHT - 1);
}
int32_t CanvasColumn(int32_t x, int32_t w) {
  return Clamp(static_cast<int64_t>(static_cast<double>(x) / w * OVERLAY_WIDTH), 0, OVERLAY_WIDTH - 1);
}
}  // namespace

// Builds the tables on first use after a size change. The flag and tables are written without a
// lock, so this has to happen before workers start; their own calls through CopyRange then return
// at once.
void TOverlayDrawer::EnsureScreenLookup() const {
  if (lookupready_) return;
  lookupready_ = true;
  const int32_t w = layerwidth_;
  const int32_t h = layerheight_;
  lookup_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  firstscreen_.assign(OVERLAY_SIZE, NOSCREEN);
  lastscreen_.assign(OVERLAY_SIZE, 0);
  for (int32_t y = 0; y < h; ++y) {
    const int32_t cy = CanvasRow(y, h);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t cx = CanvasColumn(x, w);
      const int32_t i = y * w + x;
      const int32_t c = cx + OVERLAY_WIDTH * cy;
      lookup_[static_cast<size_t>(i)] = c;
      // When the layer is larger than the canvas, several layer pixels show one canvas pixel. The
      // first and last of them let a canvas range be turned into a layer range that covers it.
      firstscreen_[static_cast<size_t>(c)] = std::min(firstscreen_[static_cast<size_t>(c)], i);
      lastscreen_[static_cast<size_t>(c)] = std::max(lastscreen_[static_cast<size_t>(c)], i);
    }
  }
}

// Has to be called after the layer changes size, since CopyRange and ScreenRows use the stored
// width and height. The tables are released here and rebuilt when next needed.
void TOverlayDrawer::ReallocScreenLookup() {
  layerwidth_ = std::max(0, V_GetScreenWidth(0));
  layerheight_ = std::max(0, V_GetScreenHeight(0));
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  std::vector<int32_t>().swap(lookup_);
  std::vector<int32_t>().swap(firstscreen_);
  std::vector<int32_t>().swap(lastscreen_);
  lookupready_ = false;
  // The first layer row showing the canvas's bottom row starts at column 0,
  // which shows canvas column 0.
  bottomrows_ = layerheight_;
  if (layerwidth_ > 0)
    for (int32_t y = 0; y < layerheight_; ++y)
      if (CanvasRow(y, layerheight_) == OVERLAY_HEIGHT - 1) {
        // If no row shows the bottom canvas row, possible when the layer is lower than the canvas,
        // bottomrows_ keeps the full layer height.
        bottomrows_ = y + 1;
        break;
      }
}

// Number of layer rows, counted from the top, that the overlay may reach. It is 0 for a layer
// without area and never more than the layer height.
int32_t TOverlayDrawer::ScreenRows() const {
  const int32_t w = layerwidth_;
  const int32_t h = layerheight_;
  if (w <= 0 || h <= 0) return 0;
  int64_t rows;
  if (dirtymax_ < dirtymin_) {
    // Nothing marked: down to and including the first row that shows the
    // canvas's bottom row.
    rows = bottomrows_;
  } else {
    EnsureScreenLookup();
    // Turns an index into a row count: with w = 640, index 1279 is the end of row 1 and gives
    // (1279 + 640) / 640 = 2 rows.
    rows = (static_cast<int64_t>(lastscreen_[static_cast<size_t>(dirtymax_)]) + w) / w;
  }
  return static_cast<int32_t>(std::min<int64_t>(rows, h));
}

// The returned reference is valid only until the list changes again, so callers fill the item at
// once.
overlayitem_t& TOverlayDrawer::NewItem(int32_t kind, int32_t ticks) {
  Grow();
  overlayitem_t item;
  // Zeroes unused fields, the tail of the text and any padding, because SaveToBuffer writes the
  // record's raw bytes.
  std::memset(&item, 0, sizeof(item));
  item.kind = kind;
  // The item is still drawn on its expiry tic: added at leveltime 100 with 35 ticks, it shows up
  // to 135 and is dropped at 136. A sum past the 32-bit maximum is held there, and such an item
  // never expires.
  item.expiretic = Clamp(static_cast<int64_t>(leveltime) + ticks, std::numeric_limits<int32_t>::min(),
                         std::numeric_limits<int32_t>::max());
  items_.push_back(item);
  return items_.back();
}

// Returns the lump number, or a negative value after a warning. An empty name is refused without a
// lookup, and cut receives the name that was searched for.
int32_t TOverlayDrawer::CheckPatch(const std::string& patchname, std::string& cut) const {
  cut = patchname;
  if (cut.size() > 8) {
    cut.resize(8);
    I_Warning(FormatText("TOverlayDrawer.AddPatch(): Patch name \"%s\" has more than 8 characters, truncated to \"%s\"\r\n",
                         patchname, cut));
  }
  const int32_t lump = cut.empty() ? -1 : W_CheckNumForName(cut, PATCHMASK);
  if (lump < 0) I_Warning(FormatText("TOverlayDrawer.AddPatch(): Invalid patch \"%s\"\r\n", cut));
  return lump;
}

void TOverlayDrawer::AddPatch(int32_t ticks, const std::string& patchname, int32_t x, int32_t y) {
  // A negative duration adds nothing and gives no warning; the other Add methods do the same. Zero
  // ticks is accepted and lasts for the current leveltime.
  if (ticks < 0) return;
  std::string cut;
  const int32_t lump = CheckPatch(patchname, cut);
  if (lump < 0) return;
  overlayitem_t& item = NewItem(OVK_PATCH, ticks);
  // The name is kept beside the lump number because LoadFromBuffer finds the lump again by name.
  SetShortString(item.text, patchname);
  item.x = x;
  item.y = y;
  item.param = lump;
}

void TOverlayDrawer::AddPatchStretched(int32_t ticks, const std::string& patchname, int32_t x1, int32_t y1,
                                       int32_t x2, int32_t y2) {
  if (ticks < 0) return;
  std::string cut;
  const int32_t lump = CheckPatch(patchname, cut);
  if (lump < 0) return;
  overlayitem_t& item = NewItem(OVK_STRETCHED, ticks);
  SetShortString(item.text, patchname);
  item.x = x1;
  item.y = y1;
  // For both patch kinds param holds the lump number; x2 and y2 exist for the stretched one.
  item.param = lump;
  item.x2 = x2;
  item.y2 = y2;
}

// Shared by pixels, rectangles and lines. Red travels in param, which DrawDrawer hands back as the
// red channel.
void TOverlayDrawer::AddColoured(int32_t kind, int32_t ticks, int32_t red, int32_t green, int32_t blue, int32_t x1,
                                 int32_t y1, int32_t x2, int32_t y2) {
  if (ticks < 0) return;
  overlayitem_t& item = NewItem(kind, ticks);
  item.x = x1;
  item.y = y1;
  item.param = red;
  item.green = green;
  item.blue = blue;
  item.x2 = x2;
  item.y2 = y2;
}

void TOverlayDrawer::AddPixel(int32_t ticks, int32_t red, int32_t green, int32_t blue, int32_t x, int32_t y) {
  AddColoured(OVK_PIXEL, ticks, red, green, blue, x, y, 0, 0);
}

void TOverlayDrawer::AddRect(int32_t ticks, int32_t red, int32_t green, int32_t blue, int32_t x1, int32_t y1,
                             int32_t x2, int32_t y2) {
  AddColoured(OVK_RECT, ticks, red, green, blue, x1, y1, x2, y2);
}

void TOverlayDrawer::AddLine(int32_t ticks, int32_t red, int32_t green, int32_t blue, int32_t x1, int32_t y1,
                             int32_t x2, int32_t y2) {
  AddColoured(OVK_LINE, ticks, red, green, blue, x1, y1, x2, y2);
}

// The align codes are 0 for left, 1 for right and 2 for centred, as PutText reads them.
void TOverlayDrawer::AddText(int32_t ticks, const std::string& txt, int32_t align, int32_t x, int32_t y) {
  if (ticks < 0) return;
  overlayitem_t& item = NewItem(OVK_TEXT, ticks);
  // Cut to what SetShortString can hold before the upper-casing, which touches ASCII letters
  // alone.
  std::string upper = txt.substr(0, 255);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  SetShortString(item.text, upper);
  item.param = align;
  item.x = x;
  item.y = y;
}

void TOverlayDrawer::AddLeftText(int32_t ticks, const std::string& txt, int32_t x, int32_t y) {
  AddText(ticks, txt, 0, x, y);
}
void TOverlayDrawer::AddRightText(int32_t ticks, const std::string& txt, int32_t x, int32_t y) {
  AddText(ticks, txt, 1, x, y);
}
void TOverlayDrawer::AddCenterText(int32_t ticks, const std::string& txt, int32_t x, int32_t y) {
  AddText(ticks, txt, 2, x, y);
}

// Warns once per data address, since a damaged picture would otherwise repeat the message on each
// redraw and for each bad column.
void TOverlayDrawer::WarnBadColumn(const uint8_t* data) {
  if (warnedpatches_.insert(data).second)
    I_Warning("TOverlayDrawer.PutPatch(): Picture with a column past its data, column skipped\r\n");
}

// Draws the picture's posts with column 0 at canvas column ox and row 0 at
// canvas row oy into target. On the canvas a post is drawn when its column
// is on the canvas and one of its ends is; pixels are written where their
// own index is on the canvas. On the scratch canvas a post is written only
// when both ends are on it. lo and hi get the lowest and highest index of
// the posts drawn.
void TOverlayDrawer::DrawPatchInto(uint8_t* target, int32_t ox, int32_t oy, const uint8_t* data, int32_t size,
                                   bool scratch, int32_t& lo, int32_t& hi) {
  if (data == nullptr || size < 8) return;
  const int32_t width = Read16(data);
  if (width <= 0) return;
  // The column offset table starts at byte 8 with 4 bytes per column. Checking its full length
  // here keeps the Read32 calls below inside the data.
  if (8 + static_cast<int64_t>(width) * 4 > size) {
    WarnBadColumn(data);
    return;
  }
  for (int32_t col = 0; col < width; ++col) {
    const int64_t cx = static_cast<int64_t>(ox) + col;
    if (cx < 0 || cx >= OVERLAY_WIDTH) continue;
    const int32_t offset = Read32(data + 8 + 4 * col);
    if (offset < 0 || offset >= size) {
      WarnBadColumn(data);
      continue;
    }
    // A post is a top byte, a length byte, one unused byte, the pixels and one more unused byte. A
    // top of 255 ends the column.
    int32_t pos = offset;
    int32_t previous = -1;
    int64_t row = 0;
    bool tall = false;
    while (true) {
      // The trailing unused byte may be absent at the end of the data, because the checks below
      // cover just the pixels. This test then stops the walk.
      if (pos >= size) {
        WarnBadColumn(data);
        break;
      }
      const int32_t top = data[pos];
      if (top == 255) break;
      if (pos + 3 > size) {
        WarnBadColumn(data);
        break;
      }
      const int32_t length = data[pos + 1];
      if (pos + 3 + length > size) {
        WarnBadColumn(data);
        break;
      }
      // Tops normally rise down a column. One that does not rise marks a tall picture, and from
      // there on tops are added to the previous row: tops 254 and then 100 put the second post at
      // row 354.
      if (!tall && previous >= 0 && top <= previous) tall = true;
      row = tall ? row + top : top;
      previous = top;
      const uint8_t* source = data + pos + 3;
      if (length > 0) {
        const int64_t e = CanvasIndex(cx, oy + row);
        const int64_t f = e + static_cast<int64_t>(OVERLAY_WIDTH) * (length - 1);
        if (scratch) {
          // Both ends must fit because the loop below writes without testing each pixel.
          if (e >= 0 && e < OVERLAY_SIZE && f >= 0 && f < OVERLAY_SIZE) {
            for (int32_t k = 0; k < length; ++k) target[e + OVERLAY_WIDTH * k] = source[k];
            lo = std::min<int32_t>(lo, static_cast<int32_t>(e));
            hi = std::max<int32_t>(hi, static_cast<int32_t>(f));
          }
        } else if ((e >= 0 && e < OVERLAY_SIZE) || (f >= 0 && f < OVERLAY_SIZE)) {
          for (int32_t k = 0; k < length; ++k) {
            const int64_t i = e + static_cast<int64_t>(OVERLAY_WIDTH) * k;
            if (i >= 0 && i < OVERLAY_SIZE) target[i] = source[k];
          }
          MarkDirty(e, f);
        }
      }
      pos += 4 + length;
    }
  }
}

// The picture's own offsets are subtracted from the position: x = 100 with a left offset of 10
// puts column 0 at canvas column 90.
void TOverlayDrawer::PutPatch(int32_t x, int32_t y, const uint8_t* data, int32_t size) {
  if (data == nullptr || size < 8) return;
  int32_t lo = OVERLAY_SIZE, hi = -1;
  const int64_t ox = static_cast<int64_t>(x) - Read16(data + 4);
  const int64_t oy = static_cast<int64_t>(y) - Read16(data + 6);
  // Columns and rows this far off cannot reach the canvas.
  if (ox > OVERLAY_WIDTH || ox < -65536 || oy > 65536 || oy < -2 * 65536 * 256) return;
  DrawPatchInto(canvas_.data(), static_cast<int32_t>(ox), static_cast<int32_t>(oy), data, size, false, lo, hi);
}

void TOverlayDrawer::PutPatchLump(int32_t x, int32_t y, int32_t lump) {
  // Tests the number before the fetch. Items hold lump numbers rather than data pointers, so the
  // picture is requested again on each draw.
  if (lump < 0 || lump >= W_NumLumps()) return;
  const auto* data = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZT_CACHE));
  PutPatch(x, y, data, W_LumpLength(lump));
}

void TOverlayDrawer::PutPatchStretchedLump(int32_t x1, int32_t y1, int32_t lump, int32_t x2, int32_t y2) {
  if (lump < 0 || lump >= W_NumLumps()) return;
  const auto* data = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZT_CACHE));
  PutPatchStretched(x1, y1, x2, y2, data, W_LumpLength(lump));
}

// Draws the picture unscaled on the scratch canvas, ignoring its offsets, and then samples that
// into the box. x2 and y2 are not painted themselves, and a reversed pair mirrors the picture
// along that axis. Equal ends leave no box and would divide by zero below.
void TOverlayDrawer::PutPatchStretched(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const uint8_t* data,
                                       int32_t size) {
  if (x1 == x2 || y1 == y2 || data == nullptr || size < 8) return;
  const int32_t width = Read16(data);
  const int32_t height = Read16(data + 2);
  if (width <= 0) return;
  int32_t lo = OVERLAY_SIZE, hi = -1;
  DrawPatchInto(scratch_.data(), 0, 0, data, size, true, lo, hi);
  // Nothing was written to the scratch canvas, so there is nothing to copy or to erase.
  if (hi < lo) return;
  const int64_t spanx = static_cast<int64_t>(x2) - x1;
  const int64_t spany = static_cast<int64_t>(y2) - y1;
  const int64_t dx = spanx > 0 ? 1 : -1;
  const int64_t dy = spany > 0 ? 1 : -1;
  // Source pixels per step in 16.16 fixed point, made positive for either direction. A width of 8
  // over 16 canvas pixels gives 32768, so step 5 reads source column 5 * 32768 / 65536 = 2.
  const int64_t xstep = (static_cast<int64_t>(width) * 65536 / spanx) * dx;
  const int64_t ystep = (static_cast<int64_t>(height) * 65536 / spany) * dy;
  const int64_t nx = spanx * dx;  // steps along x
  const int64_t ny = spany * dy;
  // Only the steps whose row or column is on the canvas.
  auto visible = [](int64_t start, int64_t d, int64_t n, int64_t limit, int64_t& k0, int64_t& k1) {
    if (d > 0) {
      k0 = std::max<int64_t>(0, -start);
      k1 = std::min<int64_t>(n - 1, limit - 1 - start);
    } else {
      k0 = std::max<int64_t>(0, start - (limit - 1));
      k1 = std::min<int64_t>(n - 1, start);
    }
  };
  int64_t ky0, ky1, kx0, kx1;
  visible(y1, dy, ny, OVERLAY_HEIGHT, ky0, ky1);
  visible(x1, dx, nx, OVERLAY_WIDTH, kx0, kx1);
  for (int64_t ky = ky0; ky <= ky1; ++ky) {
    const int64_t y = y1 + dy * ky;
    const int64_t sy = ky * ystep / 65536;
    if (sy < 0 || sy >= OVERLAY_HEIGHT) continue;  // outside the scratch canvas: transparent
    for (int64_t kx = kx0; kx <= kx1; ++kx) {
      const int64_t sx = kx * xstep / 65536;
      if (sx < 0 || sx >= OVERLAY_WIDTH) continue;
      const uint8_t pixel = scratch_[static_cast<size_t>(sx + OVERLAY_WIDTH * sy)];
      if (pixel != 0) canvas_[static_cast<size_t>(CanvasIndex(x1 + dx * kx, y))] = pixel;
    }
  }
  MarkBox(x1, y1, x2, y2);
  // The scratch canvas must be all zero between calls, or the next stretched picture would show
  // remains of this one. Zeroing lo to hi is enough, as the posts written lie between them.
  std::memset(scratch_.data() + lo, 0, static_cast<size_t>(hi - lo + 1));
}

void TOverlayDrawer::PutPixel(int32_t x, int32_t y, int32_t red, int32_t green, int32_t blue) {
  const int64_t i = CanvasIndex(x, y);
  if (i < 0 || i >= OVERLAY_SIZE) return;
  canvas_[static_cast<size_t>(i)] = ColourIndex(red, green, blue);
  MarkDirty(i, i);
}

// Both corners are painted: x1 = 2 and x2 = 5 fill 4 bytes per row. Corners are not swapped, so a
// reversed pair that stays reversed after clamping paints nothing.
void TOverlayDrawer::PutRect(int32_t x1, int32_t y1, int32_t red, int32_t green, int32_t blue, int32_t x2,
                             int32_t y2) {
  x1 = Clamp(x1, 0, OVERLAY_WIDTH - 1);
  x2 = Clamp(x2, 0, OVERLAY_WIDTH - 1);
  y1 = Clamp(y1, 0, OVERLAY_HEIGHT - 1);
  y2 = Clamp(y2, 0, OVERLAY_HEIGHT - 1);
  const uint8_t colour = ColourIndex(red, green, blue);
  if (x2 >= x1)
    for (int32_t y = y1; y <= y2; ++y)
      std::memset(canvas_.data() + CanvasIndex(x1, y), colour, static_cast<size_t>(x2 - x1 + 1));
  MarkDirty(CanvasIndex(x1, y1), CanvasIndex(x2, y2));
}

// Paints both end points. Horizontal and vertical lines are handled first, which includes a single
// point, so major is never zero in the general walk.
void TOverlayDrawer::PutLine(int32_t x1, int32_t y1, int32_t red, int32_t green, int32_t blue, int32_t x2,
                             int32_t y2) {
  MarkBox(x1, y1, x2, y2);
  const uint8_t colour = ColourIndex(red, green, blue);
  if (y1 == y2) {
    if (y1 < 0 || y1 >= OVERLAY_HEIGHT) return;
    const int32_t l = Clamp(std::min(x1, x2), 0, OVERLAY_WIDTH - 1);
    const int32_t r = Clamp(std::max(x1, x2), 0, OVERLAY_WIDTH - 1);
    // Without this test a line wholly to one side would be clamped to the edge column and leave a
    // pixel there.
    if (std::max(x1, x2) < 0 || std::min(x1, x2) >= OVERLAY_WIDTH) return;
    std::memset(canvas_.data() + CanvasIndex(l, y1), colour, static_cast<size_t>(r - l + 1));
    return;
  }
  if (x1 == x2) {
    if (x1 < 0 || x1 >= OVERLAY_WIDTH) return;
    if (std::max(y1, y2) < 0 || std::min(y1, y2) >= OVERLAY_HEIGHT) return;
    const int32_t t = Clamp(std::min(y1, y2), 0, OVERLAY_HEIGHT - 1);
    const int32_t u = Clamp(std::max(y1, y2), 0, OVERLAY_HEIGHT - 1);
    for (int32_t y = t; y <= u; ++y) canvas_[static_cast<size_t>(CanvasIndex(x1, y))] = colour;
    return;
  }
  // The integer line walk: after k steps along the major axis the walk has
  // made floor((2 minor k + major) / (2 major)) minor steps, so only the steps
  // whose major coordinate lies on the canvas are visited.
  const int64_t ddx = static_cast<int64_t>(x2) - x1;
  const int64_t ddy = static_cast<int64_t>(y2) - y1;
  const bool xmajor = std::llabs(ddx) >= std::llabs(ddy);
  const int64_t major = xmajor ? std::llabs(ddx) : std::llabs(ddy);
  const int64_t minor = xmajor ? std::llabs(ddy) : std::llabs(ddx);
  const int64_t smaj = (xmajor ? ddx : ddy) > 0 ? 1 : -1;
  const int64_t smin = (xmajor ? ddy : ddx) > 0 ? 1 : -1;
  const int64_t m1 = xmajor ? x1 : y1;
  const int64_t n1 = xmajor ? y1 : x1;
  const int64_t limit = xmajor ? OVERLAY_WIDTH : OVERLAY_HEIGHT;
  const int64_t nlimit = xmajor ? OVERLAY_HEIGHT : OVERLAY_WIDTH;
  int64_t k0, k1;
  if (smaj > 0) {
    k0 = std::max<int64_t>(0, -m1);
    k1 = std::min<int64_t>(major, limit - 1 - m1);
  } else {
    k0 = std::max<int64_t>(0, m1 - (limit - 1));
    k1 = std::min<int64_t>(major, m1);
  }
  for (int64_t k = k0; k <= k1; ++k) {
    // From (0,0) to (4,2) major is 4 and minor 2, so t for k = 1 to 4 is 1, 1, 2, 2. With full
    // 32-bit coordinates 2 * minor * k can pass 64 bits, hence the wider type.
    const __int128 t = (static_cast<__int128>(2) * minor * k + major) / (static_cast<__int128>(2) * major);
    const int64_t m = m1 + smaj * k;
    const int64_t n = n1 + smin * static_cast<int64_t>(t);
    if (n < 0 || n >= nlimit) continue;
    const int64_t x = xmajor ? m : n;
    const int64_t y = xmajor ? n : m;
    canvas_[static_cast<size_t>(CanvasIndex(x, y))] = colour;
  }
}

// Must advance exactly as PutText does, or right and centred text would shift. Two glyphs 7 wide
// and a space give 8 + 8 + 4 = 20.
int32_t TOverlayDrawer::TextWidth(const std::string& text) const {
  int32_t width = 0;
  for (const char ch : text) {
    const int32_t c = static_cast<uint8_t>(ch);
    if (c >= 33 && c <= 127)
      width += V_PatchWidth(HU_Fonts[0][c - 33]) + 1;
    else
      width += 4;
  }
  return width;
}

void TOverlayDrawer::PutText(const std::string& text, int32_t align, int32_t x, int32_t y) {
  // Kept in 64 bits because alignment and long text can move the position past the 32-bit range.
  // Glyphs out there are not drawn but still advance it.
  int64_t px = x;
  if (align == 1) px -= TextWidth(text);
  // For a text 20 wide at x = 100, centring starts at 90 and right alignment at 80.
  if (align == 2) px -= TextWidth(text) / 2;
  for (const char ch : text) {
    const int32_t c = static_cast<uint8_t>(ch);
    if (c >= 33 && c <= 127) {
      const patchref_t& glyph = HU_Fonts[0][c - 33];
      if (px >= std::numeric_limits<int32_t>::min() && px <= std::numeric_limits<int32_t>::max())
        PutPatch(static_cast<int32_t>(px), y, glyph.data, glyph.size);
      px += V_PatchWidth(glyph) + 1;
    } else {
      px += 4;
    }
  }
}

// The meaning of param depends on the kind: alignment for text, lump number for patches, red for
// the coloured shapes.
void TOverlayDrawer::DrawDrawer(int32_t index) {
  const overlayitem_t& it = items_[static_cast<size_t>(index)];
  switch (it.kind) {
    case OVK_TEXT:
      PutText(GetShortString(it.text), it.param, it.x, it.y);
      break;
    case OVK_PATCH:
      PutPatchLump(it.x, it.y, it.param);
      break;
    case OVK_PIXEL:
      PutPixel(it.x, it.y, it.param, it.green, it.blue);
      break;
    case OVK_RECT:
      PutRect(it.x, it.y, it.param, it.green, it.blue, it.x2, it.y2);
      break;
    case OVK_LINE:
      PutLine(it.x, it.y, it.param, it.green, it.blue, it.x2, it.y2);
      break;
    case OVK_STRETCHED:
      PutPatchStretchedLump(it.x, it.y, it.param, it.x2, it.y2);
      break;
    default:
      I_Warning(FormatText("TOverlayDrawer.DrawDrawer(): Unknown drawer type \"%d\"\r\n", it.kind));
  }
}

void TOverlayDrawer::Redraw() {
  ClearCanvas();
  bool expired = false;
  for (int32_t i = 0; i < Count(); ++i) {
    overlayitem_t& it = items_[static_cast<size_t>(i)];
    if (it.expiretic < leveltime) {
      // Marked here and erased after the loop, so that indices stay valid during it. The removal
      // keeps the order of the rest, and with it which item covers which.
      it.kind = OVK_EXPIRED;
      expired = true;
    } else {
      DrawDrawer(i);
    }
  }
  if (expired)
    items_.erase(std::remove_if(items_.begin(), items_.end(),
                                [](const overlayitem_t& it) { return it.kind == OVK_EXPIRED; }),
                 items_.end());
}

// Copies layer indices s to e, both included. Canvas value 0 is transparent and leaves the layer
// pixel alone. Workers may run this side by side as long as their ranges do not overlap.
void TOverlayDrawer::CopyRange(int32_t s, int32_t e) const {
  const int32_t w = layerwidth_;
  if (V_Layer32 == nullptr || w <= 0) return;
  EnsureScreenLookup();
  e = std::min<int64_t>(e, static_cast<int64_t>(lookup_.size()) - 1);
  const uint8_t* canvas = canvas_.data();
  int32_t i = std::max(s, 0);
  while (i <= e) {
    // The 4-pixel skip stays inside one layer row: the next row starts again
    // at the left of the canvas.
    const int32_t rowend = std::min(e, (i / w + 1) * w - 1);
    // On a layer at least as wide as the canvas, one step right moves at most one canvas column,
    // so four zero canvas bytes cover four layer pixels. On a narrower layer the steps can be
    // larger and the skip could jump over a set pixel.
    const bool skipok = w >= OVERLAY_WIDTH;
    while (i <= rowend) {
      const int32_t p = lookup_[static_cast<size_t>(i)];
      uint32_t word;
      std::memcpy(&word, canvas + p, 4);
      if (word == 0 && skipok) {
        i += 4;
        continue;
      }
      if (canvas[p] != 0) V_Layer32[i] = V_Palette32[canvas[p]];
      ++i;
    }
    // A skip may have run past the end of the row, so the position is set again.
    i = rowend + 1;
  }
}

// Cuts the marked canvas range into n parts and turns their starts into layer indices. Each part
// ends just before the next one starts, so workers never write the same layer pixel.
std::vector<std::pair<int32_t, int32_t>> TOverlayDrawer::SplitRanges(int32_t n) const {
  std::vector<std::pair<int32_t, int32_t>> ranges;
  if (dirtymax_ < dirtymin_) return ranges;
  EnsureScreenLookup();
  const int32_t step = (dirtymax_ - dirtymin_) / n;
  std::vector<int32_t> starts;
  for (int32_t k = 0; k < n; ++k) {
    // With marks from 1000 to 5000 and n = 4, step is 1000 and the parts start at 1000, 2001, 3001
    // and 4001.
    const int32_t first = dirtymin_ + k * step + (k > 0 ? 1 : 0);
    int32_t s = firstscreen_[static_cast<size_t>(std::min(first, dirtymax_))];
    // Keeps the starts from going backwards. Two equal starts make an empty part whose end lies
    // below its start, which CopyRange passes over.
    if (!starts.empty()) s = std::max(s, starts.back());
    starts.push_back(s);
  }
  const int32_t end = lastscreen_[static_cast<size_t>(dirtymax_)];
  for (int32_t k = 0; k < n; ++k) {
    const int32_t s = starts[static_cast<size_t>(k)];
    const int32_t e = k + 1 < n ? starts[static_cast<size_t>(k + 1)] - 1 : end;
    ranges.emplace_back(s, std::min(e, end));
  }
  return ranges;
}

// Between tics the canvas is copied again as it stands, so an item added meanwhile appears after
// the next tic.
void TOverlayDrawer::DrawOnFrame(bool tickran) {
  if (Count() == 0) return;
  if (tickran) Redraw();
  if (dirtymax_ < dirtymin_) return;
  // Made here, before any worker copies a part.
  EnsureScreenLookup();
  const int32_t first = firstscreen_[static_cast<size_t>(dirtymin_)];
  const int32_t last = lastscreen_[static_cast<size_t>(dirtymax_)];
  // The layer bytes the copy spans: below the pool's own threshold the
  // workers' wake-up and the wait cost more than the part they would take.
  const int64_t bytes = (int64_t{last} - first + 1) * 4;
  // With more than 2560 between the marks and at most 17 parts, step in SplitRanges is at least
  // 150.
  if (usemultithread && dirtymax_ - dirtymin_ > 2560 && bytes >= MT_INLINESIZE) {
    const int32_t n = std::clamp(I_GetNumCPUs(), 2, 17);
    const auto ranges = SplitRanges(n);
    // These arrays live on this stack and the workers read them through pointers, so the jobs have
    // to be finished before this method returns.
    copyjob_t parts[17];
    mtjob_t jobs[17] = {};
    for (int32_t k = 0; k < n; ++k) {
      parts[k] = {this, ranges[static_cast<size_t>(k)].first, ranges[static_cast<size_t>(k)].second};
      jobs[k] = {CopyJob, &parts[k]};
    }
    MT_Execute17(jobs);
    return;
  }
  CopyRange(first, last);
}

int32_t TOverlayDrawer::SaveSize() const { return 4 + OVERLAY_ITEMSIZE * Count(); }

// Appends the item count and then the raw records. The layout of overlayitem_t is therefore the
// save format, and its size must equal OVERLAY_ITEMSIZE.
void TOverlayDrawer::SaveToBuffer(std::vector<uint8_t>& buffer) const {
  const int32_t count = Count();
  const size_t at = buffer.size();
  buffer.resize(at + static_cast<size_t>(SaveSize()));
  uint8_t* p = buffer.data() + at;
  std::memcpy(p, &count, 4);
  if (count > 0) std::memcpy(p + 4, items_.data(), static_cast<size_t>(count) * OVERLAY_ITEMSIZE);
}

// Replaces the list. On success p moves past the whole block, even if single items were dropped.
// On refusal p stays put, and the list and canvas are left empty.
bool TOverlayDrawer::LoadFromBuffer(const uint8_t*& p, int32_t size) {
  items_.clear();
  if (size < 4) {
    I_Warning("TOverlayDrawer.LoadFromBuffer(): Overlay block too short\r\n");
    capacity_ = 0;
    ClearCanvas();
    return false;
  }
  const int32_t count = Read32(p);
  // Compared in 64 bits, so a huge count cannot wrap around and pass. After this test the records
  // lie inside the given size.
  if (count < 0 || static_cast<int64_t>(count) * OVERLAY_ITEMSIZE > static_cast<int64_t>(size) - 4) {
    I_Warning(FormatText("TOverlayDrawer.LoadFromBuffer(): %d overlay items do not fit in %d bytes\r\n", count, size));
    capacity_ = 0;
    ClearCanvas();
    return false;
  }
  const uint8_t* records = p + 4;
  p += 4 + static_cast<int64_t>(count) * OVERLAY_ITEMSIZE;
  items_.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    overlayitem_t item;
    std::memcpy(&item, records + static_cast<size_t>(i) * OVERLAY_ITEMSIZE, OVERLAY_ITEMSIZE);
    if (item.kind < OVK_EXPIRED || item.kind > OVK_STRETCHED) {
      I_Warning(FormatText("TOverlayDrawer.LoadFromBuffer(): Unknown overlay item kind %d, item dropped\r\n", item.kind));
      continue;
    }
    if (item.kind == OVK_PATCH || item.kind == OVK_STRETCHED) {
      std::string name = GetShortString(item.text);
      if (name.size() > 8) name.resize(8);
      // The lump is looked up again by name and the saved number is overwritten. The name was
      // stored uncut, hence the cut to 8 characters as in CheckPatch.
      const int32_t lump = name.empty() ? -1 : W_CheckNumForName(name, PATCHMASK);
      if (lump < 0) {
        I_Warning(FormatText("TOverlayDrawer.LoadFromBuffer(): Patch \"%s\" not found, item dropped\r\n", name));
        continue;
      }
      item.param = lump;
    }
    items_.push_back(item);
  }
  capacity_ = Count();
  // The old picture goes at once; the loaded items appear when the next Redraw runs.
  ClearCanvas();
  return true;
}

// Returns to the state after construction, apart from the lookup tables and the record of warned
// pictures.
void TOverlayDrawer::Clear() {
  items_.clear();
  items_.shrink_to_fit();
  items_.reserve(INITIALCAPACITY);
  capacity_ = INITIALCAPACITY;
  ClearCanvas();
}

// ---------------------------------------------------------------------------

namespace {
// The gametic seen by the previous PS_DrawOverlayFrame call, used to tell whether a tic has run
// since.
int32_t lastframetic = -1;
}

// May be called again: the old drawer and its items are deleted first. The constructor reads the
// layer size, so a later size change needs PS_OverlayReallocScreenLookup.
void PS_InitOverlay() {
  delete overlaydrawer;
  overlaydrawer = new TOverlayDrawer();
  lastframetic = gametic;
  PS_AddOverlayCommands();
}

void PS_ShutDownOverlay() {
  delete overlaydrawer;
  overlaydrawer = nullptr;
}

// Several tics between two frames cause a single redraw. The tic is recorded even when nothing is
// drawn, so tics that passed meanwhile do not count later.
void PS_DrawOverlayFrame() {
  const bool tickran = gametic != lastframetic;
  lastframetic = gametic;
  if (overlaydrawer != nullptr && gamestate == 1) overlaydrawer->DrawOnFrame(tickran);
}

int32_t PS_OverlayScreenHeight() {
  if (overlaydrawer == nullptr || gamestate != 1) return 0;
  return overlaydrawer->ScreenRows();
}

void PS_OverlayClear() {
  if (overlaydrawer != nullptr) overlaydrawer->Clear();
}

void PS_OverlayReallocScreenLookup() {
  if (overlaydrawer != nullptr) overlaydrawer->ReallocScreenLookup();
}

// ---- Savegame section ----

void PS_SaveOverlaySection(TSaveWriter& out) {
  if (overlaydrawer == nullptr) {
    // A zero count reads back as an empty overlay, the same as a drawer without items.
    out.I32(0);
    return;
  }
  overlaydrawer->SaveToBuffer(out.Buffer());
}

bool PS_LoadOverlaySection(TSaveReader& in) {
  // Without a drawer the section is left unread and counts as loaded.
  if (overlaydrawer == nullptr) return true;
  const uint8_t* p = in.Data();
  if (!overlaydrawer->LoadFromBuffer(p, static_cast<int32_t>(in.Remaining()))) return in.Fail("the overlay was refused");
  return true;
}

}  // namespace quarn
