#pragma once
// Material files (".MATERIAL"): name=value lines that combine two external
// pictures into one 32-bit picture, "texture" giving the colours and the
// optional "alpha" giving the alpha channel from its grey levels.
#include <cstdint>
#include <memory>

#include "opengl/t_main.h"

namespace quarn {

// Materials naming materials are followed this deep; a deeper one fails.
constexpr int32_t MATERIALMAXNESTING = 8;

class TMaterialTextureManager : public TTextureManager {
 public:
  TMaterialTextureManager();

  void ReadHeader(TDStream& stream) override;
  bool ReadImage(TDStream& stream) override;

 private:
  std::unique_ptr<TTexture> colour_;  // from ReadHeader to ReadImage
};

}  // namespace quarn
