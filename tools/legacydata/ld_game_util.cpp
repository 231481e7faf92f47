/*
 * Draws pictures of palette indexes in memory and packs them as container entries. Shapes and text
 * all come down to Put, which drops what falls outside the picture, so drawing may run over the
 * edges; only Fill changes existing pixels directly. A canvas is drawn on first and then handed to
 * an entry function, which encodes its picture and leaves the canvas as it was. Text looks its
 * pixels up in glyph sheets that are built once, when the first printable glyph is needed.
 */
#include "legacydata/ld_game_util.h"

#include <algorithm>
#include <cmath>

#include "base/tables.h"
#include "racing/quarn_fonts.h"

namespace quarn {

uint32_t LD_Hash(uint32_t a, uint32_t b, uint32_t c) {
  // The products wrap modulo 2^32. The constants added to b and c keep a zero there from dropping
  // its term out.
  uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
  // The right shifts bring high bits down, because callers often keep a small remainder such as h
  // % 4, which is just the lowest bits.
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

TLDCanvas::TLDCanvas(int32_t width, int32_t height, uint8_t fill) {
  picture_.width = width;
  picture_.height = height;
  picture_.pixels.assign(static_cast<size_t>(width) * height, fill);
}

void TLDCanvas::Put(int32_t x, int32_t y, uint8_t v) {
  if (x < 0 || y < 0 || x >= picture_.width || y >= picture_.height) return;
  picture_.pixels[static_cast<size_t>(y) * picture_.width + x] = v;
}

uint8_t TLDCanvas::Get(int32_t x, int32_t y) const {
  // Outside the picture reads as transparent, so a caller may probe neighbours of edge pixels.
  if (x < 0 || y < 0 || x >= picture_.width || y >= picture_.height) return 255;
  return picture_.pixels[static_cast<size_t>(y) * picture_.width + x];
}

void TLDCanvas::Rect(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t v) {
  for (int32_t j = y; j < y + h; ++j)
    for (int32_t i = x; i < x + w; ++i) Put(i, j, v);
}

void TLDCanvas::Frame(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t v) {
  Rect(x, y, w, 1, v);
  Rect(x, y + h - 1, w, 1, v);
  Rect(x, y, 1, h, v);
  Rect(x + w - 1, y, 1, h, v);
}

// An inner radius of -1 lets the centre through: Ring wants d > inner, and d can be 0.
void TLDCanvas::Disc(double cx, double cy, double radius, uint8_t v) { Ring(cx, cy, -1, radius, v); }

void TLDCanvas::Ring(double cx, double cy, double inner, double outer, uint8_t v) {
  for (int32_t y = static_cast<int32_t>(cy - outer) - 1; y <= static_cast<int32_t>(cy + outer) + 1; ++y)
    for (int32_t x = static_cast<int32_t>(cx - outer) - 1; x <= static_cast<int32_t>(cx + outer) + 1; ++x) {
      // Measured to the middle of the pixel, so a disc around a whole number comes out symmetric.
      const double d = std::sqrt((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy));
      if (d <= outer && d > inner) Put(x, y, v);
    }
}

void TLDCanvas::Line(double x1, double y1, double x2, double y2, double width, uint8_t v) {
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  const double length2 = dx * dx + dy * dy;
  const int32_t minx = static_cast<int32_t>(std::min(x1, x2) - width) - 1;
  const int32_t maxx = static_cast<int32_t>(std::max(x1, x2) + width) + 1;
  const int32_t miny = static_cast<int32_t>(std::min(y1, y2) - width) - 1;
  const int32_t maxy = static_cast<int32_t>(std::max(y1, y2) + width) + 1;
  for (int32_t y = miny; y <= maxy; ++y)
    for (int32_t x = minx; x <= maxx; ++x) {
      const double px = x + 0.5 - x1;
      const double py = y + 0.5 - y1;
      // The nearest point of the segment, as a fraction of its length. The clamp gives round ends,
      // and a line of no length becomes a dot.
      const double t = length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.0, 1.0) : 0.0;
      const double ex = px - t * dx;
      const double ey = py - t * dy;
      // Width is the full thickness, so the limit is (width / 2) squared: width 4 reaches 2 to
      // each side.
      if (ex * ex + ey * ey <= width * width / 4) Put(x, y, v);
    }
}

void TLDCanvas::Gradient(int32_t x, int32_t y, int32_t w, int32_t h, int32_t a, int32_t b) {
  for (int32_t j = 0; j < h; ++j) {
    // The last row gets exactly b: from 10 to 20 over 5 rows gives 10, 12, 15, 17, 20. One row
    // alone would divide by zero, so it takes a.
    const int32_t v = h > 1 ? a + (b - a) * j / (h - 1) : a;
    Rect(x, y + j, w, 1, static_cast<uint8_t>(v));
  }
}

namespace {

struct glyphsheets_t {
  std::vector<uint8_t> small = std::vector<uint8_t>(SMALLGLYPHSHEETSIZE);
  std::vector<uint8_t> big = std::vector<uint8_t>(BIGGLYPHSHEETSIZE);
  glyphsheets_t() { QB_BuildGlyphSheets(small.data(), big.data()); }
};

const glyphsheets_t& Sheets() {
  static const glyphsheets_t sheets;
  return sheets;
}

// Intensity of glyph pixel (x, y) of a character.
uint8_t GlyphPixel(char ch, int32_t x, int32_t y, bool big) {
  // Through uint8_t, as a signed char would turn codes above 127 negative.
  const int32_t c = static_cast<uint8_t>(ch);
  if (c < 33 || c > 127) return 0;
  if (big) return Sheets().big[static_cast<size_t>((c - 33) * 256 + y * 16 + x)];
  // The small sheet is 128 wide with 16 glyphs a row, counted from the space: 'A' (65) gives d =
  // 33, row 2, column 1. The big sheet holds 256 bytes a glyph, counted from 33.
  const int32_t d = c - 32;
  return Sheets().small[static_cast<size_t>((8 * (d / 16) + y) * 128 + 8 * (d % 16) + x)];
}

}  // namespace

int32_t TLDCanvas::TextWidth(const std::string& text, int32_t scale, bool big) {
  // Counts advances, not cells: the last glyph's cell reaches 1 (big 2) scaled pixels further.
  return static_cast<int32_t>(text.size()) * (big ? 14 : 7) * scale;
}

void TLDCanvas::Text(int32_t x, int32_t y, const std::string& text, int32_t scale, uint8_t v, bool big) {
  const int32_t side = big ? 16 : 8;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    const int32_t gx = x + static_cast<int32_t>(i) * (big ? 14 : 7) * scale;
    for (int32_t py = 0; py < side; ++py)
      for (int32_t px = 0; px < side; ++px)
        if (GlyphPixel(ch, px, py, big) > 128) Rect(gx + px * scale, y + py * scale, scale, scale, v);
  }
}

void TLDCanvas::OutlinedText(int32_t x, int32_t y, const std::string& text, int32_t scale, uint8_t v, uint8_t outline,
                             bool big) {
  // The eight shifted copies go first, so that the text itself lies on top of them.
  for (int32_t dy = -1; dy <= 1; ++dy)
    for (int32_t dx = -1; dx <= 1; ++dx)
      if (dx != 0 || dy != 0) Text(x + dx, y + dy, text, scale, outline, big);
  Text(x, y, text, scale, v, big);
}

void TLDCanvas::CentredText(int32_t cx, int32_t y, const std::string& text, int32_t scale, uint8_t v, uint8_t outline,
                            bool big) {
  OutlinedText(cx - TextWidth(text, scale, big) / 2, y, text, scale, v, outline, big);
}

void TLDCanvas::Fill(uint8_t v) {
  for (uint8_t& p : picture_.pixels)
    if (p == 255) p = v;
}

ldentry_t LD_IS2Entry(const std::string& name, const TLDCanvas& canvas) {
  ldentry_t entry{name, {}};
  std::string error;
  // Column lines: a line never holds more than 255 opaque pixels while the
  // pictures stay at most 255 high.
  LD_EncodeIS2(canvas.Picture(), false, entry.data, error);
  return entry;
}

ldentry_t LD_PIXEntry(const std::string& name, const TLDCanvas& canvas) {
  ldpicture_t picture = canvas.Picture();
  for (uint8_t& b : picture.pixels)
    if (b == 255) b = 0;
  ldentry_t entry{name, {}};
  std::string error;
  LD_EncodePIX(picture, entry.data, error);
  return entry;
}

int32_t LD_Sine16(uint32_t angle16) {
  M_InitTables();
  // The mask wraps whole turns; eight neighbouring angles share one of 8192 entries, so a quarter
  // turn, 16384, reads entry 2048.
  return FineSineTable[(angle16 & 0xFFFF) >> 3];
}

}  // namespace quarn
