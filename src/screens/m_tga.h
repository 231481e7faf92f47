#pragma once
// Uncompressed TGA pictures in a bitmap of our own (8 bits with a palette,
// 24 or 32 bits), and the JPEG copy of a TGA screenshot.
#include <cstdint>
#include <string>
#include <vector>

#include "base/d_morvel.h"

namespace quarn {

class TTGABitmap {
 public:
  // A bitmap of 8 (palette indices), 24 (blue, green, red) or 32 (blue,
  // green, red, alpha) bits a pixel; any other depth becomes 24. Pixels are
  // zero.
  void SetSize(int32_t width, int32_t height, int32_t bits);
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t Bits() const { return bits_; }
  // Row 0 is the top row; no padding between rows.
  uint8_t* ScanLine(int32_t row);
  const uint8_t* ScanLine(int32_t row) const;
  // The colours 0x00RRGGBB of an 8-bit bitmap.
  uint32_t palette[256] = {};

  // Reads a TGA of type 2 (24 or 32 bits) from the stream's position; the
  // ID field is skipped, descriptor bit 5 gives rows top to bottom. Refusals
  // warn naming the file and leave the bitmap as it was.
  bool LoadTGA(TDStream& stream, const std::string& name);
  // Writes a TGA of type 2, rows bottom to top (descriptor 0); an 8-bit
  // bitmap is written as 24 bits. False when the stream takes fewer bytes.
  bool SaveTGA(TDStream& stream) const;

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t bits_ = 24;
  std::vector<uint8_t> pixels_;
};

// Converts a TGA file into a JPEG file of that quality (0..100, full colour
// resolution); false when the TGA cannot be read (with a warning naming it)
// or the JPEG cannot be written.
bool M_SaveTGAAsJPEG(const std::string& tganame, const std::string& jpegname, int32_t quality);

}  // namespace quarn
