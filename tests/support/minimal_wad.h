#pragma once
// The smallest data the program starts on: a play palette, one map marker,
// the glyphs of the ten fonts and the pictures of the title page, each a
// one-pixel column picture. Header-only, so that benchmarks can build it.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/d_morvel.h"
#include "base/w_wadwriter.h"

namespace quarn::test {

// A column picture of one opaque pixel of the colour.
inline std::string OnePixelPicture(uint8_t colour) {
  const uint8_t bytes[18] = {1, 0, 1, 0, 0, 0, 0, 0, 12, 0, 0, 0, 0, 1, 0, colour, 0, 0xFF};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

// The lump name of a font glyph: SFNTA..SFNTE, BFNTA..BFNTE, then the code.
inline std::string FontGlyphLumpName(int32_t font, int32_t c) {
  std::string name = font < 5 ? "SFNT" : "BFNT";
  name += static_cast<char>('A' + font % 5);
  name += static_cast<char>('0' + c / 100);
  name += static_cast<char>('0' + c / 10 % 10);
  name += static_cast<char>('0' + c % 10);
  return name;
}

// The WAD's bytes; map is the map marker (e1m1, e3m1, e4m1, or empty for
// none); further lumps follow the others.
inline std::string MinimalWadBytes(const std::string& map = "E1M1",
                                   const std::vector<std::pair<std::string, std::string>>& extra = {}) {
  TWadWriter writer;
  std::string playpal(14 * 768, '\0');
  for (int32_t i = 0; i < 14 * 768; ++i) playpal[static_cast<size_t>(i)] = static_cast<char>(i / 3 % 256);
  writer.AddString("PLAYPAL", playpal);
  if (!map.empty()) writer.AddSeparator(map);
  const std::string pixel = OnePixelPicture(100);
  for (const char* name : {"MBG_PRIN", "MMHELMET", "MMTM", "MMCRED", "PAUSE"}) writer.AddString(name, pixel);
  for (int32_t i = 0; i < 10; ++i) writer.AddString("QBRL" + IntToText(i), pixel);
  for (int32_t font = 0; font < 10; ++font)
    for (int32_t c = 33; c <= 127; ++c) writer.AddString(FontGlyphLumpName(font, c), pixel);
  for (const auto& [name, bytes] : extra) writer.AddString(name, bytes);
  TDMemoryStream stream;
  writer.SaveToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

}  // namespace quarn::test
