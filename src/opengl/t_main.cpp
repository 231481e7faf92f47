/*
 * Keeps pictures in memory as pixels of 1, 2 or 4 bytes behind a four-byte size header, and loads
 * them from external files through a linked list of format managers. A search builds one file name
 * per known extension, lends a fresh texture to the matching manager as its target and hands that
 * texture to the caller once the load succeeds. Readers choose the depth before the size and then
 * fill the rows, because a later change of depth throws the pixels away. The conversions to 32
 * bits, grey and alpha work on the finished block. The extension list and the manager list are
 * shared by the lookups and last from T_Init to T_ShutDown.
 */
#include "opengl/t_main.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "base/d_datafiles.h"
#include "base/m_defs.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "opengl/r_colormaps.h"
#include "opengl/t_bmp.h"
#include "opengl/t_jpeg.h"
#include "opengl/t_material.h"
#include "opengl/t_patch.h"
#include "opengl/t_pcx.h"
#include "opengl/t_png.h"
#include "opengl/t_tga.h"
#include "video/t_draw.h"
#include "base/d_services.h"

namespace quarn {

// Null stands for a system that is not set up: the lookups below then return null without touching
// the manager list.
TDStringList* T_Extensions = nullptr;
// A cap on width times height that T_PictureSizeFits checks besides its fixed limits; the starting
// value never refuses anything.
int64_t T_MaxPicturePixels = INT64_MAX;
// Head of a singly linked list that owns its managers; T_ShutDown deletes them.
TTextureManager* T_Managers = nullptr;

namespace {

// The file names already announced as found since the start-up.
std::set<std::string> T_Announced;

// Built byte by byte, so p needs no alignment and the lowest byte comes first on any processor.
uint32_t ReadLong(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// x1R5G5B5 with each component in the top five bits of its byte.
uint32_t Colour15(uint32_t p) {
  // Full red, 0x7C00, gives 31 << 19 = 0xF80000: the low three bits of each component stay zero,
  // so white comes out as 0xF8F8F8.
  return (((p >> 10) & 31) << 19) | (((p >> 5) & 31) << 11) | ((p & 31) << 3);
}

// Green and the top byte stay in place: 0x00112233 becomes 0x00332211.
uint32_t SwapRB(uint32_t c) { return (c & 0xFF00FF00u) | ((c >> 16) & 0xFF) | ((c & 0xFF) << 16); }

}  // namespace

// Every resize passes this test before memory is requested. A depth of zero counts as one byte, so
// a size set ahead of the depth is still bounded.
bool T_PictureSizeFits(int64_t w, int64_t h, int32_t bpp) {
  // The sides are checked first, which keeps the 64-bit product from overflowing. The 4 is the
  // size header: at 4 bytes per pixel the area may reach 536870910 pixels before the total passes
  // INT32_MAX.
  return w >= 0 && h >= 0 && w <= TEXTUREMAXSIDE && h <= TEXTUREMAXSIDE && w * h * IntMax(bpp, 1) + 4 <= INT32_MAX &&
         w * h <= T_MaxPicturePixels;
}

// ---------------------------------------------------------------------------
// TTexture
// ---------------------------------------------------------------------------

TTexture::~TTexture() { Clear(); }

// The flag is kept apart from the value so that an offset of 0 set on purpose differs from one
// never set.
void TTexture::SetLeftOffset(int32_t value) {
  leftoffset_ = value;
  leftoffsetset_ = true;
}

void TTexture::SetTopOffset(int32_t value) {
  topoffset_ = value;
  topoffsetset_ = true;
}

// Without an explicit value the origin is the middle of the bottom edge: a 64 x 128 picture
// answers 32 here and 128 from GetTopOffset.
int32_t TTexture::GetLeftOffset() const { return leftoffsetset_ ? leftoffset_ : width_ / 2; }

int32_t TTexture::GetTopOffset() const { return topoffsetset_ ? topoffset_ : height_; }

bool TTexture::HasOffsets() const { return leftoffsetset_ && topoffsetset_; }

// Drops pixels, palette and size but keeps the depth, the offsets and the key colours. A null
// block afterwards is how callers learn that a resize or a load failed.
void TTexture::Clear() {
  block_.reset();
  palette_.reset();
  tinted_.reset();
  tint_ = 0;
  width_ = 0;
  height_ = 0;
  // An empty picture still counts its four header bytes; Clone compares this value with the size
  // it works out.
  datasize_ = 4;
}

// Keys are numbered from 1 to 3; other numbers read as 0, which the key comparisons treat as an
// unused slot.
uint32_t TTexture::GetTransparentColor(int32_t n) const { return n >= 1 && n <= 3 ? keys_[n - 1] : 0; }

void TTexture::SetTransparentColor(int32_t n, uint32_t colour) {
  if (n >= 1 && n <= 3) keys_[n - 1] = colour;
}

// Width and height go in front of the pixels as two 16-bit values, low byte first: a width of 300
// is stored as 44, 1.
void TTexture::WriteSize() {
  if (!block_) return;
  block_[0] = static_cast<uint8_t>(width_);
  block_[1] = static_cast<uint8_t>(width_ >> 8);
  block_[2] = static_cast<uint8_t>(height_);
  block_[3] = static_cast<uint8_t>(height_ >> 8);
}

// Frees the current block first, so a caller that wants to keep pixels must move block_ out
// beforehand. A size that does not fit resets the picture to 0 x 0 and returns false. True does
// not promise a block: with a zero side there is none.
bool TTexture::Allocate() {
  block_.reset();
  const int64_t size = static_cast<int64_t>(width_) * height_ * bytesperpixel_ + 4;
  if (!T_PictureSizeFits(width_, height_, bytesperpixel_)) {
    width_ = 0;
    height_ = 0;
    datasize_ = 4;
    return false;
  }
  datasize_ = static_cast<int32_t>(size);
  // A block exists only while both sides and the depth are above zero. The row and column readers
  // rely on this when they take a remainder by width_ or height_.
  if (width_ > 0 && height_ > 0 && bytesperpixel_ > 0) {
    // Left uninitialised: a reader fills what it decodes, and a huge picture
    // whose data breaks off early never touches the rest.
    block_.reset(new uint8_t[static_cast<size_t>(size)]);
    WriteSize();
  }
  return true;
}

// Nothing is converted here: a new depth replaces the block with uninitialised memory, so callers
// that need the old pixels copy them first. Depths other than 1, 2 and 4 are ignored, and the
// current depth again leaves the pixels alone.
void TTexture::SetBytesPerPixel(int32_t bpp) {
  if (bpp == bytesperpixel_ || (bpp != 1 && bpp != 2 && bpp != 4)) return;
  bytesperpixel_ = bpp;
  bitsperpixel_ = bpp * 8;
  // The converter has to change together with the depth, since WriteRow passes its result straight
  // to PutPixel.
  converter_ = bpp == 1 ? T_ConvertColor8 : (bpp == 2 ? T_ConvertColor15 : T_ConvertColor32);
  Allocate();
}

// Crops or extends on the right without scaling. Columns added by a wider size hold no defined
// value until something writes them.
void TTexture::SetWidth(int32_t w) {
  if (w == width_) return;
  if (w < 0 || w > TEXTUREMAXSIDE) {
    Clear();
    return;
  }
  std::unique_ptr<uint8_t[]> old = std::move(block_);
  const int32_t oldwidth = width_;
  width_ = w;
  // With the other side still zero there is nothing to allocate; the width is only remembered, and
  // the later SetHeight call makes the block.
  if (height_ == 0 || w == 0 || bytesperpixel_ == 0) {
    datasize_ = static_cast<int32_t>(static_cast<int64_t>(width_) * height_ * bytesperpixel_ + 4);
    return;
  }
  if (!Allocate()) return;
  if (old) {
    // Rows are packed without padding, so a new width moves the start of every row after the first
    // and each must be copied by itself.
    const size_t keep = static_cast<size_t>(IntMin(oldwidth, w)) * bytesperpixel_;
    for (int32_t y = 0; y < height_; ++y)
      std::memcpy(RowAddress(y), old.get() + 4 + static_cast<size_t>(y) * oldwidth * bytesperpixel_, keep);
  }
}

// Crops or extends at the bottom, again without scaling; added rows are uninitialised.
void TTexture::SetHeight(int32_t h) {
  if (h == height_) return;
  if (h < 0 || h > TEXTUREMAXSIDE) {
    Clear();
    return;
  }
  std::unique_ptr<uint8_t[]> old = std::move(block_);
  const int32_t oldheight = height_;
  height_ = h;
  if (width_ == 0 || h == 0 || bytesperpixel_ == 0) {
    datasize_ = static_cast<int32_t>(static_cast<int64_t>(width_) * height_ * bytesperpixel_ + 4);
    return;
  }
  if (!Allocate()) return;
  if (old) {
    // The width is unchanged, so old and new rows lie at the same offsets and one copy moves all
    // that are kept.
    const size_t rowbytes = static_cast<size_t>(width_) * bytesperpixel_;
    std::memcpy(GetPixels(), old.get() + 4, rowbytes * IntMin(oldheight, h));
  }
}

// Unlike SetWidth and SetHeight, this scales existing pixels to the new size. Without pixels it
// just sets both sides, and a size that does not fit clears the texture.
void TTexture::SetSize(int32_t w, int32_t h) {
  if (!T_PictureSizeFits(w, h, bytesperpixel_)) {
    Clear();
    return;
  }
  if (!block_ || w == 0 || h == 0) {
    // Rescaling to nothing frees the block.
    if (block_ && (w == 0 || h == 0)) block_.reset();
    SetWidth(w);
    SetHeight(h);
    return;
  }
  if (w == width_ && h == height_) return;
  std::unique_ptr<uint8_t[]> old = std::move(block_);
  const int32_t oldwidth = width_;
  const int32_t oldheight = height_;
  width_ = w;
  height_ = h;
  if (!Allocate()) return;
  // Steps through the source in 16.16 fixed point, taking the nearest pixel at or before each
  // position. The division rounds down, so the index never reaches the old size: from 4 to 8
  // pixels the step is 32768, and x = 7 reads 7 * 32768 >> 16 = 3.
  const uint64_t xstep = (static_cast<uint64_t>(oldwidth) << 16) / static_cast<uint64_t>(w);
  const uint64_t ystep = (static_cast<uint64_t>(oldheight) << 16) / static_cast<uint64_t>(h);
  const int32_t bpp = bytesperpixel_;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* src = old.get() + 4 + static_cast<size_t>((y * ystep) >> 16) * oldwidth * bpp;
    uint8_t* dst = RowAddress(y);
    for (int32_t x = 0; x < w; ++x)
      std::memcpy(dst + static_cast<size_t>(x) * bpp, src + static_cast<size_t>((x * xstep) >> 16) * bpp,
                  static_cast<size_t>(bpp));
  }
}

// Takes up to 256 entries, and those past count keep their former colours, black on a first call.
// A layout of zero or less means ready 32-bit colours; any other value describes where the
// components lie.
void TTexture::SetPalette(const void* colours, int32_t count, int32_t stride, int32_t layout) {
  if (!palette_) {
    palette_.reset(new uint32_t[256]());
    tinted_.reset(new uint32_t[256]());
  }
  tint_ = 0;
  if (colours == nullptr || count <= 0) return;
  count = IntMin(count, 256);
  const uint8_t* src = static_cast<const uint8_t*>(colours);
  if (layout <= 0) {
    for (int32_t i = 0; i < count; ++i) palette_[i] = ReadLong(src + static_cast<size_t>(i) * 4);
  } else {
    // The low byte of layout is the number of bits per component; the next three bytes are the
    // lowest bit positions of red, green and blue. 0x00081008 thus means 8 bits each, at 16, 8 and
    // 0.
    const int32_t bits = layout & 0xFF;
    const int32_t positions[3] = {(layout >> 8) & 0xFF, (layout >> 16) & 0xFF, (layout >> 24) & 0xFF};
    const uint32_t mask = (0xFFu << (8 - bits)) & 0xFF;
    for (int32_t i = 0; i < count; ++i) {
      // A stride below 4 reads the entry's bytes that exist.
      const uint8_t* p = src + static_cast<size_t>(i) * stride;
      uint32_t entry = 0;
      for (int32_t b = 0; b < IntMin(IntMax(stride, 1), 4); ++b) entry |= static_cast<uint32_t>(p[b]) << (8 * b);
      uint32_t out = 0;
      for (int32_t c = 0; c < 3; ++c) {
        // Moves the component to the top of its byte. With 5 bits at position 10 the shift is 7 to
        // the right, and at position 0 it is 3 to the left, hence the two directions; the mask
        // then drops neighbouring bits.
        const int32_t shift = positions[c] - (8 - bits);
        const uint32_t v = shift >= 0 ? entry >> shift : entry << -shift;
        out = (out << 8) | (v & mask);
      }
      palette_[i] = out;
    }
  }
  // The tinted copy must follow every palette change, because GetRow32Tinted reads colours from it
  // even for a tint of 0.
  std::memcpy(tinted_.get(), palette_.get(), 256 * sizeof(uint32_t));
}

// The tinted palette is a cache for one tint at a time, so asking row after row for the same tint
// costs nothing. It is always derived from palette_, so tints do not add up.
void TTexture::SetTint(uint32_t colour) {
  if (!palette_ || colour == tint_) return;
  tint_ = colour;
  for (int32_t i = 0; i < 256; ++i) tinted_[i] = colour == 0 ? palette_[i] : R_ColorAdd(colour, palette_[i]);
}

// Yields 0x00RRGGBB for palette and 15-bit pixels, provided the palette is in that order; 32-bit
// pixels are returned whole, alpha included. A palette picture without a palette reads as black.
uint32_t TTexture::PixelColour(const uint8_t* p) const {
  switch (bytesperpixel_) {
    case 1:
      return palette_ ? palette_[*p] : 0;
    case 2:
      return Colour15(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8));
    case 4:
      return ReadLong(p);
    default:
      return 0;
  }
}

// Writes as many low bytes of value as the depth has, lowest first.
void TTexture::PutPixel(uint8_t* p, uint32_t value) const {
  for (int32_t b = 0; b < bytesperpixel_; ++b) p[b] = static_cast<uint8_t>(value >> (8 * b));
}

// Reads the picture as an endless tile: y may be any row number, and a count above the width
// repeats the row. Without a block, out is left untouched.
void TTexture::GetRow32(int32_t y, int32_t count, uint32_t* out) const {
  if (!block_ || count <= 0) return;
  // The second remainder handles negative rows: at height 64, y = -1 gives -1, then 63.
  y = ((y % height_) + height_) % height_;
  const uint8_t* row = RowAddress(y);
  if (bytesperpixel_ == 4) {
    for (int32_t done = 0; done < count;) {
      // Copies whole widths until the rest is shorter: 150 pixels from a width of 64 go as 64, 64
      // and 22.
      const int32_t n = IntMin(width_, count - done);
      std::memcpy(out + done, row, static_cast<size_t>(n) * 4);
      done += n;
    }
    return;
  }
  for (int32_t i = 0, x = 0; i < count; ++i) {
    out[i] = PixelColour(row + static_cast<size_t>(x) * bytesperpixel_);
    if (++x == width_) x = 0;
  }
}

// Works only for 8-bit pictures with a palette; false tells the caller that out was not written
// and that GetRow32 must serve instead. Not const, since a new tint rebuilds the cached table.
bool TTexture::GetRow32Tinted(int32_t y, int32_t count, uint32_t tint, uint32_t* out) {
  if (bytesperpixel_ != 1 || !block_ || !palette_) return false;
  SetTint(tint);
  y = ((y % height_) + height_) % height_;
  const uint8_t* row = RowAddress(y);
  for (int32_t i = 0, x = 0; i < count; ++i) {
    out[i] = tinted_[row[x]];
    if (++x == width_) x = 0;
  }
  return true;
}

// The column counterpart of GetRow32, with the same wrapping: x may be negative, and a count above
// the height starts again at the top.
void TTexture::GetColumn32(int32_t x, int32_t count, uint32_t* out) const {
  if (!block_ || count <= 0) return;
  x = ((x % width_) + width_) % width_;
  for (int32_t i = 0, y = 0; i < count; ++i) {
    out[i] = PixelColour(RowAddress(y) + static_cast<size_t>(x) * bytesperpixel_);
    if (++y == height_) y = 0;
  }
}

// Stores a run of source pixels of the given depth, converting where the depths differ. The start
// must lie inside the picture, otherwise nothing is written; a run that is too long is cut at the
// right edge.
void TTexture::WriteRow(int32_t x, int32_t y, int32_t sourcebits, const void* data, int32_t count) {
  if (!block_ || data == nullptr || y < 0 || y >= height_ || x < 0 || x >= width_ || count <= 0) return;
  count = IntMin(count, width_ - x);
  uint8_t* dst = RowAddress(y) + static_cast<size_t>(x) * bytesperpixel_;
  const uint8_t* src = static_cast<const uint8_t*>(data);
  // Equal depths are copied raw. For 8 bits this keeps the palette indexes as they are instead of
  // matching each colour to the cube.
  if (sourcebits == bitsperpixel_) {
    std::memcpy(dst, src, static_cast<size_t>(count) * bytesperpixel_);
    return;
  }
  if (bytesperpixel_ == 4 && (sourcebits == 24 || sourcebits == 32)) {
    // The common true-colour rows, without a converter call per pixel.
    const size_t step = sourcebits / 8;
    for (int32_t i = 0; i < count; ++i, src += step, dst += 4) {
      dst[0] = src[0];
      dst[1] = src[1];
      dst[2] = src[2];
      dst[3] = 0;
    }
    return;
  }
  auto palettecolour = [this](uint32_t index) { return palette_ ? palette_[index & 0xFF] : 0u; };
  for (int32_t i = 0; i < count; ++i) {
    uint32_t colour;
    switch (sourcebits) {
      case 1:
        // The leftmost pixel is the highest bit: pixel 9 comes from bit 6 of the second byte.
        colour = palettecolour((src[i >> 3] >> (7 - (i & 7))) & 1);
        break;
      case 4:
        // Even pixels sit in the high half of the byte, odd ones in the low half.
        colour = palettecolour((i & 1) == 0 ? src[i >> 1] >> 4 : src[i >> 1] & 15);
        break;
      case 8:
        colour = palettecolour(src[i]);
        break;
      case 15:
        colour = Colour15(static_cast<uint32_t>(src[i * 2]) | (static_cast<uint32_t>(src[i * 2 + 1]) << 8));
        break;
      case 24:
        colour = static_cast<uint32_t>(src[i * 3]) | (static_cast<uint32_t>(src[i * 3 + 1]) << 8) |
                 (static_cast<uint32_t>(src[i * 3 + 2]) << 16);
        break;
      case 32:
        colour = ReadLong(src + static_cast<size_t>(i) * 4);
        break;
      default:
        // A depth with no conversion leaves on the first pixel, so the row stays as it was.
        return;
    }
    PutPixel(dst + static_cast<size_t>(i) * bytesperpixel_, converter_(colour));
  }
}

void TTexture::ConvertTo32Through(bool mirrored) {
  if (bytesperpixel_ == 4) {
    if (!mirrored || !block_) return;
    // Mirroring alone keeps the depth: each row is reversed in place.
    for (int32_t y = 0; y < height_; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(RowAddress(y));
      std::reverse(row, row + width_);
    }
    return;
  }
  // The change of depth below discards the pixels, so a full copy, palette included, serves as the
  // source. If no copy can be made the texture stays as it is.
  std::unique_ptr<TTexture> clone = Clone();
  if (!clone) return;
  SetBytesPerPixel(4);
  if (!block_) return;
  for (int32_t y = 0; y < height_; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(RowAddress(y));
    clone->GetRow32(y, width_, row);
    if (mirrored) std::reverse(row, row + width_);
  }
}

void TTexture::ConvertTo32() { ConvertTo32Through(false); }

void TTexture::ConvertTo32Mirrored() { ConvertTo32Through(true); }

// Turns the picture into 8-bit levels with a matching grey palette, so the stored index is itself
// the brightness. SetAlphaFrom depends on that.
void TTexture::ConvertToGrey() {
  if (!block_) {
    SetBytesPerPixel(1);
  } else {
    // The levels are gathered here before the depth changes, while the old pixels and palette can
    // still be read.
    std::vector<uint8_t> grey(static_cast<size_t>(width_) * height_);
    std::vector<uint32_t> row(static_cast<size_t>(width_));
    for (int32_t y = 0; y < height_; ++y) {
      GetRow32(y, width_, row.data());
      for (int32_t x = 0; x < width_; ++x) {
        const uint32_t c = row[x];
        // A plain average of the three components: 255, 128 and 0 add up to 383 and give 127.
        grey[static_cast<size_t>(y) * width_ + x] =
            static_cast<uint8_t>((((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 3);
      }
    }
    if (bytesperpixel_ != 1) SetBytesPerPixel(1);
    if (block_) std::memcpy(GetPixels(), grey.data(), grey.size());
  }
  uint32_t ramp[256];
  // Repeats the level in all three components: 128 becomes 0x808080.
  for (uint32_t i = 0; i < 256; ++i) ramp[i] = i * 0x010101u;
  SetPalette(ramp, 256, 4, 0);
}

// Swaps red and blue once; the flag is cleared first, so further calls do nothing. A palette
// picture needs only its table changed, while other depths are brought to 32 bits and swapped
// pixel by pixel.
void TTexture::FixRGBOrder() {
  if (!rgborder_) return;
  rgborder_ = false;
  if (bytesperpixel_ == 1) {
    if (palette_) {
      for (int32_t i = 0; i < 256; ++i) palette_[i] = SwapRB(palette_[i]);
      const uint32_t t = tint_;
      tint_ = ~t;  // forces the tinted copy to be rebuilt from the swapped palette
      SetTint(t);
    }
    return;
  }
  ConvertTo32();
  if (!block_) return;
  uint8_t* p = GetPixels();
  for (size_t i = 0, n = static_cast<size_t>(width_) * height_; i < n; ++i, p += 4) std::swap(p[0], p[2]);
}

void TTexture::SetAlphaAll(uint8_t alpha) {
  ConvertTo32();
  if (!block_) return;
  uint8_t* p = GetPixels();
  for (size_t i = 0, n = static_cast<size_t>(width_) * height_; i < n; ++i) p[i * 4 + 3] = alpha;
}

// Uses the brightness of another picture as alpha. The other picture is changed for good: it is
// scaled to this size and turned grey.
void TTexture::SetAlphaFrom(TTexture& other) {
  ConvertTo32();
  if (!block_) return;
  other.SetSize(width_, height_);
  other.ConvertToGrey();
  // If the mask could not be scaled or converted, the alpha bytes and hasalpha_ stay as they were.
  if (other.GetPixels() == nullptr || other.GetWidth() != width_ || other.GetHeight() != height_) return;
  uint8_t* p = GetPixels();
  const uint8_t* g = other.GetPixels();
  for (size_t i = 0, n = static_cast<size_t>(width_) * height_; i < n; ++i) p[i * 4 + 3] = g[i];
  hasalpha_ = true;
}

// Pixels equal to a key become fully zero, and the others get alpha 255. A second run would turn
// those zeros into opaque black, as 0 never counts as a key.
void TTexture::ApplyTransparentColours() {
  ConvertTo32();
  if (!block_) return;
  uint8_t* p = GetPixels();
  for (size_t i = 0, n = static_cast<size_t>(width_) * height_; i < n; ++i, p += 4) {
    // The comparison covers all 32 bits, so a key without a top byte matches only pixels whose top
    // byte is still zero.
    const uint32_t c = ReadLong(p);
    const bool key = (keys_[0] != 0 && c == keys_[0]) || (keys_[1] != 0 && c == keys_[1]) ||
                     (keys_[2] != 0 && c == keys_[2]);
    PutPixel(p, key ? 0 : c | 0xFF000000u);
  }
}

// Zeroes the key pixels but leaves the alpha of the rest alone. With no key set it returns before
// the conversion, so the picture keeps its depth.
void TTexture::ClearTransparentColours() {
  if (keys_[0] == 0 && keys_[1] == 0 && keys_[2] == 0) return;
  ConvertTo32();
  if (!block_) return;
  uint8_t* p = GetPixels();
  for (size_t i = 0, n = static_cast<size_t>(width_) * height_; i < n; ++i, p += 4) {
    const uint32_t c = ReadLong(p);
    if ((keys_[0] != 0 && c == keys_[0]) || (keys_[1] != 0 && c == keys_[1]) || (keys_[2] != 0 && c == keys_[2]))
      PutPixel(p, 0);
  }
}

void TTexture::MakeOpaque() {
  ConvertTo32();
  if (!block_) return;
  uint8_t* p = GetPixels();
  for (size_t i = 0, n = static_cast<size_t>(width_) * height_; i < n; ++i, p += 4) {
    const uint32_t c = ReadLong(p) & 0xFFFFFFu;
    // Black is lifted to 0x010101, so no pixel is left with a colour of zero.
    PutPixel(p, c == 0 ? 0xFF010101u : c | 0xFF000000u);
  }
}

// Copies pixels, palette, alpha flag and colour order, but not the tint, the offsets or the key
// colours. Null means that the recorded data size disagrees with the dimensions.
std::unique_ptr<TTexture> TTexture::Clone() const {
  if (static_cast<int64_t>(width_) * height_ * bytesperpixel_ + 4 != datasize_) return nullptr;
  auto clone = std::make_unique<TTexture>();
  clone->SetBytesPerPixel(bytesperpixel_);
  // The width alone allocates nothing while the height is zero, so the block is made once, by
  // SetHeight.
  clone->SetWidth(width_);
  clone->SetHeight(height_);
  if (block_ && clone->block_) std::memcpy(clone->block_.get(), block_.get(), static_cast<size_t>(datasize_));
  if (palette_) clone->SetPalette(palette_.get(), 256, 4, 0);
  clone->hasalpha_ = hasalpha_;
  clone->rgborder_ = rgborder_;
  return clone;
}

// ---------------------------------------------------------------------------
// Managers
// ---------------------------------------------------------------------------

bool TTextureManager::Load(TDStream& stream) {
  // The caller lends the target for the length of one load and keeps ownership of it.
  if (target == nullptr) return false;
  ReadHeader(stream);
  // ReadHeader returns nothing, so a missing block is its sign of failure; ReadImage runs only
  // when there is room for pixels.
  if (target->GetBlock() == nullptr) return false;
  return ReadImage(stream);
}

// The manager must come from new, since the list takes it over and T_ShutDown deletes it. It
// remembers its extension as an index into T_Extensions and goes to the front of the list.
void T_RegisterExtension(TTextureManager* manager, const std::string& ext) {
  if (T_Extensions == nullptr) T_Extensions = new TDStringList();
  manager->extension = T_Extensions->Add(UpperCaseAscii(ext));
  manager->next = T_Managers;
  T_Managers = manager;
}

void T_Init() {
  // Frees the lists of an earlier start, so calling T_Init again does not leak them; clearing
  // T_Announced lets every file be announced anew.
  T_ShutDown();
  T_Announced.clear();
  T_Extensions = new TDStringList();
  T_Managers = nullptr;
  new TPNGTextureManager(".PNG");
  new TPNGSpriteTextureManager(".PNGSPRITE");
  new TJPGTextureManager(".JPG");
  new TJPGTextureManager(".JPEG");
  new TPCXTextureManager();
  new TTGATextureManager();
  new TBMPTextureManager();
  new TMaterialTextureManager();
  new TPatchTextureManager();
  T_InitScreenPictures();
}

void T_ShutDown() {
  delete T_Extensions;
  T_Extensions = nullptr;
  while (T_Managers != nullptr) {
    TTextureManager* m = T_Managers;
    // The link is read before the delete, because it lives inside the manager being freed.
    T_Managers = m->next;
    delete m;
  }
  T_ShutDownScreenPictures();
}

// The text only has to occur somewhere in an extension, in either case, and the most recently
// registered match wins.
TTextureManager* T_FindTextureManager(const std::string& text) {
  if (T_Extensions == nullptr) return nullptr;
  const std::string upper = UpperCaseAscii(text);
  for (TTextureManager* m = T_Managers; m != nullptr; m = m->next)
    if (T_Extensions->Get(m->extension).find(upper) != std::string::npos) return m;
  return nullptr;
}

// The first extension whose file opens and loads decides the result; a broken file does not end
// the search. The caller owns the texture, and null means that no candidate worked.
std::unique_ptr<TTexture> T_FindExternalTexture(const std::string& name) {
  if (T_Extensions == nullptr || name.empty()) return nullptr;
  auto texture = std::make_unique<TTexture>();
  const std::string upper = UpperCaseAscii(name);
  // Every extension's file name, and one look at the folder for all of
  // them: a name that no extension finds costs one listing.
  std::vector<std::string> filenames;
  std::vector<TTextureManager*> managers;
  for (int32_t i = 0; i < T_Extensions->Count(); ++i) {
    const std::string& ext = T_Extensions->Get(i);
    TTextureManager* manager = T_FindTextureManager(ext);
    if (manager == nullptr) continue;
    // A name that already ends in the extension is used as it stands: WALL.PNG stays itself for
    // .PNG but is tried as WALL.PNG.JPG for .JPG.
    const bool hasext = upper.size() >= ext.size() && upper.compare(upper.size() - ext.size(), ext.size(), ext) == 0;
    filenames.push_back(hasext ? upper : upper + ext);
    // Kept in step with filenames, so that index i names both the file and its reader.
    managers.push_back(manager);
  }
  const std::vector<bool> may = preferetexturesnamesingamedirectory ? PAK_MayOpen(filenames, pmDirList, std::string())
                                                                    : PAK_MayOpen(filenames, pmFileName, "TEXTURES");
  for (size_t i = 0; i < filenames.size(); ++i) {
    if (!may[i]) continue;
    TTextureManager* manager = managers[i];
    const std::string& filename = filenames[i];
    std::unique_ptr<TPakStream> stream;
    if (preferetexturesnamesingamedirectory)
      stream = std::make_unique<TPakStream>(filename, pmDirList, gamedirectories, std::string());
    else
      stream = std::make_unique<TPakStream>(filename, pmFileName, nullptr, "TEXTURES");
    if (!stream->Opened() || stream->IOResult() != 0) continue;
    stream->BeforeIO = D_System.I_DiskBusyCallback;
    D_System.I_DiskBusyCallback();
    // A material names other pictures: the manager may be reached again from
    // inside its own load, so the target is set for every attempt.
    TTexture* outertarget = manager->target;
    std::string outername = std::move(manager->filename);
    manager->target = texture.get();
    manager->filename = filename;
    const bool loaded = manager->Load(*stream);
    // Put back before the result is looked at, so an outer load of the same manager finds its own
    // target and file name after success and failure alike.
    manager->target = outertarget;
    manager->filename = std::move(outername);
    if (loaded) {
      // A texture loads again for every slot it is bound in (colour maps,
      // the 32 ripple phases): it is announced the first time only.
      if (T_Announced.insert(filename).second) PrintFormatted("  Found external texture %s\r\n", filename);
      return texture;
    }
    // A failed reader may have left a depth, palette or offsets behind, so the next candidate
    // starts with a new texture.
    texture = std::make_unique<TTexture>();
  }
  return nullptr;
}

// Returns the bitmap as it was constructed, with no pixels added, when the picture is not found or
// cannot be brought to 32 bits.
tbitmap32_t T_TextureToBitmap(const std::string& name) {
  tbitmap32_t bitmap;
  std::unique_ptr<TTexture> t = T_FindExternalTexture(name);
  if (!t) return bitmap;
  t->ConvertTo32();
  if (t->GetPixels() == nullptr) return bitmap;
  bitmap.width = t->GetWidth();
  bitmap.height = t->GetHeight();
  bitmap.pixels.resize(static_cast<size_t>(bitmap.width) * bitmap.height);
  for (int32_t y = 0; y < bitmap.height; ++y)
    std::memcpy(bitmap.pixels.data() + static_cast<size_t>(y) * bitmap.width,
                t->GetPixels() + static_cast<size_t>(y) * bitmap.width * 4, static_cast<size_t>(bitmap.width) * 4);
  return bitmap;
}

namespace {

// A loaded picture as the full-screen drawing reads it, in 0x00RRGGBB order.
class TTextureScreenPicture : public TScreenPicture {
 public:
  // Takes the texture over, so the picture stays valid as long as this object does.
  explicit TTextureScreenPicture(std::unique_ptr<TTexture> texture) : texture_(std::move(texture)) {}
  int32_t Width() const override { return texture_->GetWidth(); }
  int32_t Height() const override { return texture_->GetHeight(); }
  int32_t BytesPerPixel() const override { return texture_->GetBytesPerPixel(); }
  void ReadRow(int32_t y, uint32_t* row, uint32_t tint) const override {
    // Pictures without a palette cannot be tinted this way; they fall back to the plain row and
    // the tint has no effect on them.
    if (!texture_->GetRow32Tinted(y, Width(), tint, row)) texture_->GetRow32(y, Width(), row);
    // The swap touches only the caller's row, so the texture itself keeps its order and can be
    // read repeatedly.
    if (!texture_->NeedsRGBSwap())
      for (int32_t x = 0; x < Width(); ++x) row[x] = SwapRB(row[x]);
  }

 private:
  std::unique_ptr<TTexture> texture_;
};

}  // namespace

std::unique_ptr<TScreenPicture> T_LoadScreenPicture(const std::string& name) {
  std::unique_ptr<TTexture> texture = T_FindExternalTexture(name);
  // The drawing class uses its texture without checking it, so a picture without pixels is turned
  // away here.
  if (!texture || texture->GetPixels() == nullptr) return nullptr;
  return std::make_unique<TTextureScreenPicture>(std::move(texture));
}

// Reads from the current position to the end, not from the start. At or past the end the result is
// empty.
std::vector<uint8_t> T_ReadRest(TDStream& stream) {
  std::vector<uint8_t> bytes;
  const int32_t size = stream.Size() - stream.Position();
  if (size <= 0) return bytes;
  bytes.resize(static_cast<size_t>(size));
  const int32_t got = stream.Read(bytes.data(), size);
  // A short read trims the buffer to the bytes that arrived, and a negative result counts as none.
  bytes.resize(static_cast<size_t>(IntMax(got, 0)));
  return bytes;
}

}  // namespace quarn
