#pragma once
// JPEG pictures through libjpeg, decoded straight into the texture as 32-bit
// pixels. The intermediate BMP image of the same picture (24 bits for
// colour, 8 bits with a palette for grey, rows bottom-up and each row stored
// right to left) is still made on request.
#include <cstdint>
#include <string>
#include <vector>

#include "opengl/t_bmp.h"

namespace quarn {

// The decoder's largest working memory (progressive pictures keep every
// coefficient); a picture that needs more fails to load.
constexpr int32_t JPEGMAXMEMORY = 1 << 30;

// Decodes a whole JPEG stream into the intermediate BMP image; false (after
// the warning "TJPGTextureManager(): JPEG ERROR -- #<code>" with the
// library's message code) when the library reports an error, including an
// empty or cut file. Pictures of four components (CMYK, YCCK) are refused.
bool T_JPEGToBMP(TDStream& input, TDMemoryStream& bmp);

class TJPGTextureManager : public TBMPTextureManager {
 public:
  explicit TJPGTextureManager(const std::string& ext);

  void ReadHeader(TDStream& stream) override;
  bool ReadImage(TDStream& stream) override;

 private:
  TDMemoryStream bmp_;
  bool decoded_ = false;  // ReadHeader decoded the pixels whole
};

}  // namespace quarn
