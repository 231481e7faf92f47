#pragma once
// Helpers of the game-data generator: a hash for noise, a canvas to draw
// pictures on, text from the engine's own glyph sheets, and the entry
// encoders.
#include <cstdint>
#include <string>
#include <vector>

#include "legacydata/ld_container.h"
#include "legacydata/ld_legacy.h"

namespace quarn {

// A well-mixed 32-bit hash of three numbers.
uint32_t LD_Hash(uint32_t a, uint32_t b, uint32_t c);

// A picture to draw on: 255 is transparent.
class TLDCanvas {
 public:
  TLDCanvas(int32_t width, int32_t height, uint8_t fill = 255);

  int32_t Width() const { return picture_.width; }
  int32_t Height() const { return picture_.height; }
  void Put(int32_t x, int32_t y, uint8_t v);
  uint8_t Get(int32_t x, int32_t y) const;
  void Rect(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t v);
  void Frame(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t v);
  void Disc(double cx, double cy, double radius, uint8_t v);
  void Ring(double cx, double cy, double inner, double outer, uint8_t v);
  void Line(double x1, double y1, double x2, double y2, double width, uint8_t v);
  // A vertical gradient from index a (top) to index b (bottom).
  void Gradient(int32_t x, int32_t y, int32_t w, int32_t h, int32_t a, int32_t b);
  // Text in the 8x8 glyphs (big: the 16x16 ones), each glyph pixel scale x
  // scale; a glyph advances by 7 (big 14) pixels times the scale.
  void Text(int32_t x, int32_t y, const std::string& text, int32_t scale, uint8_t v, bool big = false);
  // The same with a one-pixel outline of another index around every glyph.
  void OutlinedText(int32_t x, int32_t y, const std::string& text, int32_t scale, uint8_t v, uint8_t outline,
                    bool big = false);
  static int32_t TextWidth(const std::string& text, int32_t scale, bool big = false);
  void CentredText(int32_t cx, int32_t y, const std::string& text, int32_t scale, uint8_t v, uint8_t outline,
                   bool big = false);
  // Replaces 255 by v (pictures without holes).
  void Fill(uint8_t v);

  const ldpicture_t& Picture() const { return picture_; }

 private:
  ldpicture_t picture_;
};

// Entries of the container from a canvas: IS2 with column lines, or PIX
// (320 wide, 255 written as 0, which transparent PIX pictures drop).
ldentry_t LD_IS2Entry(const std::string& name, const TLDCanvas& canvas);
ldentry_t LD_PIXEntry(const std::string& name, const TLDCanvas& canvas);

// A sine of a whole turn in 65536 steps, 16.16 (from the engine's table).
int32_t LD_Sine16(uint32_t angle16);

}  // namespace quarn
