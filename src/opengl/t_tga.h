#pragma once
// TGA pictures: colour-mapped (types 1 and 9) at 8 bits, true colour (types
// 2 and 10) at 16, 24 and 32 bits; rows are always taken bottom-up.
#include <cstdint>
#include <string>
#include <vector>

#include "opengl/t_main.h"

namespace quarn {

class TTGATextureManager : public TTextureManager {
 public:
  TTGATextureManager();

  void ReadHeader(TDStream& stream) override;
  // False for grey pictures, other depths and types, and pixel data that
  // breaks off.
  bool ReadImage(TDStream& stream) override;

  // The ID field of the last header read.
  const std::string& IdField() const { return id_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t pixelstart_ = 0;
  uint8_t header_[18] = {};
  std::string id_;
};

}  // namespace quarn
