#pragma once
// Column pictures (".PATCH"): the patch format of WAD lumps as a file,
// drawn through the play palette into a 32-bit picture, with tall pictures
// whose post offsets restart.
#include <cstdint>
#include <vector>

#include "opengl/t_main.h"

namespace quarn {

class TPatchTextureManager : public TTextureManager {
 public:
  TPatchTextureManager();

  // Width 0..8192 and height 0..1024 give a transparent picture of that size.
  void ReadHeader(TDStream& stream) override;
  // Column offsets and posts are checked against the file first; a damaged
  // file draws nothing and fails.
  bool ReadImage(TDStream& stream) override;

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace quarn
