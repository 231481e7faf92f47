#pragma once
// PNG pictures through libpng. Palette pictures of 8 bits without
// transparency stay 1 byte per pixel; everything else becomes 32 bits with
// 16-bit samples reduced to their high byte. Pure black becomes a
// near-black colour so that 0 can mean transparent, and a "grAb" chunk
// gives the offsets.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "opengl/t_main.h"

namespace quarn {

struct pngstate_t;  // the decoder between ReadHeader and ReadImage

// Plain 8-bit true-colour pictures without interlacing have their pixels
// decoded directly after libpng has read the header; anything else, and any
// picture the direct path does not take as it is, goes through libpng. Off,
// every picture goes through libpng (the two are compared in tests).
extern bool T_PNGDirectPath;

class TPNGSpriteTextureManager : public TTextureManager {
 public:
  explicit TPNGSpriteTextureManager(const std::string& ext = ".PNGSPRITE");
  ~TPNGSpriteTextureManager() override;

  // The header and the chunks before the pixels; the target's size and its
  // offsets (0, 0 until a grAb chunk gives others). A damaged stream gives
  // the warning "TPNGTextureManager(): <reason>" and no pixels.
  void ReadHeader(TDStream& stream) override;
  bool ReadImage(TDStream& stream) override;

  // The picture's transparent colour as 0x00RRGGBB (0 when none).
  uint32_t KeyColour() const { return key_; }

 private:
  void Report(const std::string& error);

  std::unique_ptr<pngstate_t> state_;
  uint32_t key_ = 0;
};

// Registered for ".PNG"; the ".PNGSPRITE" manager is found for that extension
// first, so this one decodes nothing of its own.
class TPNGTextureManager : public TPNGSpriteTextureManager {
 public:
  explicit TPNGTextureManager(const std::string& ext) : TPNGSpriteTextureManager(ext) {}
};

}  // namespace quarn
