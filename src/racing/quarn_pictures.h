#pragma once
// The legacy game's pictures: IS2 run-line pictures decoded into 8-bit
// bitmaps, PIX pictures with and without their PAL palette, and the encoders
// that turn byte pictures into column-picture lumps.
#include <cstdint>
#include <string>
#include <vector>

namespace quarn {

// Where the conversions put their lumps: the WAD writer behind it keeps them
// in the order added.
class TQuarnLumpSink {
 public:
  virtual ~TQuarnLumpSink() = default;
  virtual void AddData(const std::string& name, const uint8_t* data, int32_t size) = 0;
  virtual void AddSeparator(const std::string& name) = 0;
};

// A container directory name: the characters up to the first NUL (at most 24),
// trimmed of characters below 33.
std::string QB_GetVOZEntryName(const char* field);

// An 8-bit picture stored by columns: pixel (x, y) at x * height + y.
class TQuarnBitmap {
 public:
  TQuarnBitmap() = default;
  virtual ~TQuarnBitmap() = default;

  // Resizes the block from the old to the new byte count, keeping its bytes
  // (not re-laid out); nothing when both sizes are unchanged.
  virtual void SetSize(int32_t width, int32_t height);
  // With column storage this drops or adds whole columns at the right.
  virtual void SetWidth(int32_t width);
  virtual void SetHeight(int32_t height);
  // 0 outside the picture.
  virtual uint8_t GetPixel(int32_t x, int32_t y) const;
  // Ignored outside the picture.
  virtual void SetPixel(int32_t x, int32_t y, uint8_t value);

  // Decodes an IS2 picture held in memory. False when the magic does not
  // match (the bitmap is left as it was), and false with a warning and an
  // empty bitmap when the picture is damaged, has more lines than its run
  // data has bytes, or is larger than 4096 x 4096 pixels; such a picture is
  // refused before anything is allocated for it.
  bool LoadIS2(const uint8_t* buffer, int32_t size);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  const uint8_t* Pixels() const { return pixels_.data(); }
  uint8_t* Pixels() { return pixels_.data(); }

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<uint8_t> pixels_;
};

// Default offset: left = width div 2, top = height.
constexpr int32_t QB_DEFAULTOFFSET = -255;

// A column-picture lump from pixels stored by columns. Not opaque: index 255
// is transparent. Columns taller than the post bytes reach are written with
// relative (tall-picture) posts.
std::vector<uint8_t> QB_EncodePatch(const uint8_t* pixels, int32_t width, int32_t height, bool opaque,
                                    int32_t leftoffset = QB_DEFAULTOFFSET, int32_t topoffset = QB_DEFAULTOFFSET);
// The same from a buffer of width int16, height int16 and the pixels by rows;
// offsets 0 and 0.
std::vector<uint8_t> QB_EncodeRowPatch(const uint8_t* picture, int32_t size, bool opaque);
// A buffer of width int16 at 2, height int16 at 4, its own 6-bit palette at 32
// and the pixels by rows from 800: each colour is replaced by the nearest entry
// 16..239 of the colour table, then encoded as QB_EncodeRowPatch does.
std::vector<uint8_t> QB_EncodePalettedPix(const uint8_t* picture, int32_t size, bool opaque,
                                          const uint32_t* colourtable);
// Rewrites in place a byte picture a wide and b high stored by rows into
// storage by columns.
void QB_TransposeBytes(uint8_t* buffer, int32_t a, int32_t b);

// The picture half of the container's IS2 conversion: decodes the entry's
// bytes (never more), drops the last column when asked, and encodes it with
// the default offsets. width and height are the final size (0 x 0 for an
// entry that is no IS2 picture, which gives a header-only lump).
std::vector<uint8_t> QB_ConvertIS2Picture(const uint8_t* entry, int32_t size, bool removelastcolumn, bool opaque,
                                          int32_t& width, int32_t& height);
// The picture half of the container's PIX conversion: 320-pixel rows, with its
// PAL (768 bytes of 6-bit colours) when pal is given, else with the reserved
// colours replaced and, when not opaque, 0 made transparent and 191 made 190.
std::vector<uint8_t> QB_ConvertPIXPicture(const uint8_t* pix, int32_t size, const uint8_t* pal, int32_t palsize,
                                          bool opaque, const uint32_t* colourtable);

}  // namespace quarn
