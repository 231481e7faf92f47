#pragma once
// The picture core: TTexture, the in-memory picture every external picture
// is decoded into, and the format managers, one per file extension, that
// decode a stream into it. T_FindExternalTexture finds a picture by name
// through the pak file system, trying the extensions in the order they were
// registered. Main thread only.
//
// Colours are 0xAARRGGBB (bytes B, G, R, A in memory); palette entries and
// key colours are 0x00RRGGBB. A new picture keeps red in bits 16..23 until
// FixRGBOrder swaps red and blue once for the renderer.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "opengl/t_colors.h"
#include "video/t_draw.h"

namespace quarn {

// The largest side a picture may have, and the largest pixel block (the
// pixels and the 4-byte size header together fit an int32).
constexpr int32_t TEXTUREMAXSIDE = 65535;

// The most pixels a picture may have; larger ones are refused before any
// memory is taken for them. By default every picture whose block fits;
// tools that feed the readers arbitrary bytes lower it.
extern int64_t T_MaxPicturePixels;

// Whether a picture of w x h pixels at bpp bytes each is accepted: sides of
// 0..TEXTUREMAXSIDE, a block that fits an int32, at most T_MaxPicturePixels.
bool T_PictureSizeFits(int64_t w, int64_t h, int32_t bpp);

class TTexture {
 public:
  TTexture() = default;
  virtual ~TTexture();
  TTexture(const TTexture&) = delete;
  TTexture& operator=(const TTexture&) = delete;

  // Offsets: a value given marks it set; unset offsets read as the middle of
  // the bottom edge (width div 2, height).
  virtual void SetLeftOffset(int32_t value);
  virtual void SetTopOffset(int32_t value);
  virtual int32_t GetLeftOffset() const;
  virtual int32_t GetTopOffset() const;
  virtual bool HasOffsets() const;

  // Frees the pixels, the palette and its tinted copy; the picture is 0 x 0.
  void Clear();

  // The block: width and height as uint16, then the pixels row by row from
  // the top; nullptr while the picture is empty.
  uint8_t* GetBlock() { return block_.get(); }
  const uint8_t* GetBlock() const { return block_.get(); }
  uint8_t* GetPixels() { return block_ ? block_.get() + 4 : nullptr; }
  const uint8_t* GetPixels() const { return block_ ? block_.get() + 4 : nullptr; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  // Width x height x bytes per pixel + 4.
  int32_t GetDataSize() const { return datasize_; }
  bool HasPalette() const { return palette_ != nullptr; }
  const uint32_t* GetPalette() const { return palette_.get(); }
  int32_t GetBytesPerPixel() const { return bytesperpixel_; }
  int32_t GetBitsPerPixel() const { return bitsperpixel_; }
  bool HasAlpha() const { return hasalpha_; }
  void SetHasAlpha(bool value) { hasalpha_ = value; }
  // Key colours 1..3 (0 = none).
  uint32_t GetTransparentColor(int32_t n) const;
  void SetTransparentColor(int32_t n, uint32_t colour);
  // Set in a new picture: the pixels are still 0x00RRGGBB.
  bool NeedsRGBSwap() const { return rgborder_; }

  // 1, 2 or 4; anything else, or the current value, is ignored. The pixels
  // are discarded and a block of the new depth (contents undefined) is made.
  void SetBytesPerPixel(int32_t bpp);
  // A side of 0 frees the block; a side above TEXTUREMAXSIDE, or a size whose
  // block would not fit an int32, empties the picture. SetWidth keeps the
  // left part of every row, SetHeight the top rows.
  void SetWidth(int32_t w);
  void SetHeight(int32_t h);
  // Without a block as SetWidth and SetHeight; with one, rescales by nearest
  // neighbour.
  void SetSize(int32_t w, int32_t h);

  // Layout <= 0 copies count 0x00RRGGBB entries; otherwise bits 0..7 give the
  // component size in bits and bits 8..15, 16..23, 24..31 the bit position of
  // red, green and blue in each entry, read as a uint32 every stride bytes.
  // At most 256 entries are taken.
  void SetPalette(const void* colours, int32_t count, int32_t stride, int32_t layout);
  void SetTint(uint32_t colour);
  uint32_t GetTint() const { return tint_; }

  // count colours of row (y mod height) from x = 0, wrapping after the last
  // column; palette pictures read through the palette, 2-byte pixels give
  // each 5-bit component in the top five bits.
  void GetRow32(int32_t y, int32_t count, uint32_t* out) const;
  // Palette pictures only: the palette colours with tint added per channel.
  bool GetRow32Tinted(int32_t y, int32_t count, uint32_t tint, uint32_t* out);
  // count colours of column (x mod width) from the top, wrapping.
  void GetColumn32(int32_t x, int32_t count, uint32_t* out) const;
  // count source pixels into row y from column x, cut at the row's end.
  // Source bits equal to the picture's are copied; 1, 4 and 8 read palette
  // colours, 15 x1R5G5B5, 24 three bytes B G R, 32 a uint32; each colour then
  // becomes a pixel by the picture's converter. Other source bits write
  // nothing.
  void WriteRow(int32_t x, int32_t y, int32_t sourcebits, const void* data, int32_t count);

  void ConvertTo32();
  // Also mirrors: column x becomes column width - 1 - x.
  void ConvertTo32Mirrored();
  // 1 byte per pixel, grey palette, each pixel (R + G + B) div 3.
  void ConvertToGrey();
  // Swaps red and blue once (the palette of a palette picture, else every
  // pixel after a conversion to 32 bits).
  void FixRGBOrder();
  void SetAlphaAll(uint8_t alpha);
  // other is rescaled to this size and made grey; its levels become alpha.
  void SetAlphaFrom(TTexture& other);
  // Pixels equal to a key colour become 0, every other pixel gets alpha 255.
  void ApplyTransparentColours();
  // Pixels equal to a key colour become 0.
  void ClearTransparentColours();
  // Every pixel opaque; pure black becomes 0xFF010101.
  void MakeOpaque();
  // The same depth, size, pixels, palette and alpha flag; nullptr when the
  // block size disagrees with the sides.
  std::unique_ptr<TTexture> Clone() const;

 private:
  // A new block of the current sides and depth, or none; false when the
  // sides do not fit.
  bool Allocate();
  void WriteSize();
  uint8_t* RowAddress(int32_t y) { return GetPixels() + static_cast<size_t>(y) * width_ * bytesperpixel_; }
  const uint8_t* RowAddress(int32_t y) const {
    return GetPixels() + static_cast<size_t>(y) * width_ * bytesperpixel_;
  }
  uint32_t PixelColour(const uint8_t* p) const;
  void PutPixel(uint8_t* p, uint32_t value) const;
  void ConvertTo32Through(bool mirrored);

  std::unique_ptr<uint8_t[]> block_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t datasize_ = 4;
  int32_t bytesperpixel_ = 0;
  int32_t bitsperpixel_ = 0;
  TColorConverter converter_ = nullptr;
  std::unique_ptr<uint32_t[]> palette_;
  std::unique_ptr<uint32_t[]> tinted_;
  uint32_t tint_ = 0;
  uint32_t keys_[3] = {0, 0, 0};
  bool rgborder_ = true;
  bool hasalpha_ = false;
  int32_t leftoffset_ = 0;
  bool leftoffsetset_ = false;
  int32_t topoffset_ = 0;
  bool topoffsetset_ = false;
};

// The base of every format manager. A manager decodes a stream into its
// target; ReadImage runs only when ReadHeader gave the target pixels.
class TTextureManager {
 public:
  TTextureManager() = default;
  virtual ~TTextureManager() = default;
  TTextureManager(const TTextureManager&) = delete;
  TTextureManager& operator=(const TTextureManager&) = delete;

  virtual void ReadHeader(TDStream& stream) = 0;
  virtual bool ReadImage(TDStream& stream) = 0;
  // False without a target; else ReadHeader, then ReadImage when the target
  // got a pixel block.
  bool Load(TDStream& stream);

  int32_t extension = -1;  // index in T_Extensions
  TTexture* target = nullptr;
  std::string filename;  // the file being decoded, for messages
  TTextureManager* next = nullptr;  // the manager registered before this one
};

// The registered extensions, upper case, in registration order.
extern TDStringList* T_Extensions;
// The newest manager; each links to the one registered before it.
extern TTextureManager* T_Managers;

// Appends the extension to the list and puts the manager at the list's head
// (the list then owns it until T_ShutDown).
void T_RegisterExtension(TTextureManager* manager, const std::string& ext);

// Start-up: the nine managers in their fixed order (.PNG, .PNGSPRITE, .JPG,
// .JPEG, .PCX, .TGA, .BMP, .MATERIAL, .PATCH) and an empty cache of external
// full-screen pictures.
void T_Init();
void T_ShutDown();

// The newest manager whose extension contains the upper-cased text, so that
// ".PNG" finds the ".PNGSPRITE" manager; nullptr when none.
TTextureManager* T_FindTextureManager(const std::string& text);

// The picture of that name in the first extension that opens and decodes,
// from the game folders (preferetexturesnamesingamedirectory) or the TEXTURES
// folder; nullptr when none. Prints "  Found external texture %s".
std::unique_ptr<TTexture> T_FindExternalTexture(const std::string& name);

// A 32-bit picture: width x height colours 0xAARRGGBB, rows from the top.
struct tbitmap32_t {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
};

// The external picture of that name at 32 bits; empty when none is found.
tbitmap32_t T_TextureToBitmap(const std::string& name);

// The external picture of a full-screen lump for the 2D layer (the loader
// the full-screen drawing is wired to); nullptr when there is none.
std::unique_ptr<TScreenPicture> T_LoadScreenPicture(const std::string& name);

// The bytes from the stream's position to its end; what a short read gives.
std::vector<uint8_t> T_ReadRest(TDStream& stream);

}  // namespace quarn
