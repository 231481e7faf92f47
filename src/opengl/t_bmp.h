#pragma once
// BMP pictures: 1, 4 and 8 bits with a colour table, 24 bits, and the 8-bit
// run-length form. Rows are stored bottom-up, or top-down for a negative
// height.
#include <cstdint>
#include <string>
#include <vector>

#include "opengl/t_main.h"

namespace quarn {

class TBMPTextureManager : public TTextureManager {
 public:
  explicit TBMPTextureManager(const std::string& ext = ".BMP");

  // The headers, the colour table (palette pictures) and the target's depth
  // and size; a header the reader cannot use leaves the target empty.
  void ReadHeader(TDStream& stream) override;
  // The pixels; false for 16 and 32 bits, other compressions, and pixel data
  // that breaks off or runs past the last row.
  bool ReadImage(TDStream& stream) override;

 protected:
  std::vector<uint8_t> bytes_;  // the whole file, from ReadHeader to ReadImage
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool topdown_ = false;
  int32_t bits_ = 0;
  uint32_t compression_ = 0;
  uint32_t dataoffset_ = 0;
};

}  // namespace quarn
