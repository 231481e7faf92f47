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

// A PNAMES lump naming the patch WALL1.
inline std::string MinimalPNames() {
  std::string bytes("\x01\0\0\0", 4);
  bytes += std::string("WALL1\0\0\0", 8);
  return bytes;
}

// A TEXTURE1 lump of two 64 x 64 textures made of the patch WALL1: NOWALL,
// texture 0, which stands for "no texture", and WALL1.
inline std::string MinimalTexture1() {
  std::string bytes("\x02\0\0\0\x0C\0\0\0\x2C\0\0\0", 12);
  for (const char* name : {"NOWALL\0\0", "WALL1\0\0\0"}) {
    bytes += std::string(name, 8);
    bytes += std::string("\0\0\0\0\x40\0\x40\0\0\0\0\0\x01\0", 14);
    bytes += std::string("\0\0\0\0\0\0\x01\0\0\0", 10);
  }
  return bytes;
}

// A COLORMAP of one row, the identity.
inline std::string MinimalColormap() {
  std::string bytes(256, '\0');
  for (int32_t i = 0; i < 256; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(i);
  return bytes;
}

// The sprite markers around one sprite and the colour map: the renderer's
// start-up needs both (an empty bytes string is a marker).
inline std::vector<std::pair<std::string, std::string>> MinimalSpriteAndColormapLumps() {
  return {{"S_START", ""}, {"TNT1A0", OnePixelPicture(100)}, {"S_END", ""}, {"COLORMAP", MinimalColormap()}};
}
inline void AddMinimalSpriteAndColormapLumps(TWadWriter& writer) {
  for (const auto& [name, bytes] : MinimalSpriteAndColormapLumps()) {
    if (bytes.empty())
      writer.AddSeparator(name);
    else
      writer.AddString(name, bytes);
  }
}

// Little-endian fields of map records.
inline void PutMapWord(std::string& bytes, int32_t value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>((value >> 8) & 0xFF);
}
inline void PutMapName(std::string& bytes, const std::string& name) {
  std::string field = name.substr(0, 8);
  field.resize(8, '\0');
  bytes += field;
}

// The ten lumps of a playable map: one square sector of 128 units with its
// walls, one player start, classic nodes of one subsector and no blockmap.
inline std::vector<std::pair<std::string, std::string>> SquareMapLumps() {
  std::string things, linedefs, sidedefs, vertexes, segs, ssectors, sectors;
  for (int32_t v : {64, 64, 90, 1, 7}) PutMapWord(things, v);
  const int32_t corners[4][2] = {{0, 0}, {0, 128}, {128, 128}, {128, 0}};
  const int32_t angles[4] = {0x4000, 0, 0xC000, 0x8000};
  for (int32_t i = 0; i < 4; ++i) {
    PutMapWord(vertexes, corners[i][0]);
    PutMapWord(vertexes, corners[i][1]);
    for (int32_t v : {i, (i + 1) % 4, 1, 0, 0, i, 0xFFFF}) PutMapWord(linedefs, v);
    PutMapWord(sidedefs, 0);
    PutMapWord(sidedefs, 0);
    PutMapName(sidedefs, "-");
    PutMapName(sidedefs, "-");
    PutMapName(sidedefs, "WALL1");
    PutMapWord(sidedefs, 0);
    for (int32_t v : {i, (i + 1) % 4, angles[i], i, 0, 0}) PutMapWord(segs, v);
  }
  PutMapWord(ssectors, 4);
  PutMapWord(ssectors, 0);
  PutMapWord(sectors, 0);
  PutMapWord(sectors, 128);
  PutMapName(sectors, "FLOOR1");
  PutMapName(sectors, "FLOOR1");
  for (int32_t v : {160, 0, 0}) PutMapWord(sectors, v);
  return {{"THINGS", things}, {"LINEDEFS", linedefs}, {"SIDEDEFS", sidedefs}, {"VERTEXES", vertexes},
          {"SEGS", segs},     {"SSECTORS", ssectors}, {"NODES", ""},          {"SECTORS", sectors},
          {"REJECT", std::string(1, '\0')}, {"BLOCKMAP", ""}};
}

// The marker and lumps of the square map, for the extra lumps of a WAD.
inline std::vector<std::pair<std::string, std::string>> SquareMap(const std::string& marker) {
  std::vector<std::pair<std::string, std::string>> lumps = {{marker, ""}};
  for (const auto& lump : SquareMapLumps()) lumps.push_back(lump);
  return lumps;
}

// The WAD's bytes; map is the map marker (e1m1, e3m1, e4m1, or empty for
// none); further lumps follow the others.
inline std::string MinimalWadBytes(const std::string& map = "E1M1",
                                   const std::vector<std::pair<std::string, std::string>>& extra = {}) {
  TWadWriter writer;
  std::string playpal(14 * 768, '\0');
  for (int32_t i = 0; i < 14 * 768; ++i) playpal[static_cast<size_t>(i)] = static_cast<char>(i / 3 % 256);
  writer.AddString("PLAYPAL", playpal);
  if (!map.empty()) {
    writer.AddSeparator(map);
    for (const auto& [name, bytes] : SquareMapLumps()) writer.AddString(name, bytes);
  }
  const std::string pixel = OnePixelPicture(100);
  for (const char* name : {"MBG_PRIN", "MMHELMET", "MMTM", "MMCRED", "PAUSE"}) writer.AddString(name, pixel);
  for (int32_t i = 0; i < 10; ++i) writer.AddString("QBRL" + IntToText(i), pixel);
  // The race HUD's pictures, all loaded at start-up.
  for (const char* set : {"MFBG", "MFMG", "MFBW", "MFMW", "MFLG", "MFLW"})
    for (int32_t i = 0; i < 10; ++i) writer.AddString(set + IntToText(i), pixel);
  for (int32_t i = 0; i < 7; ++i) writer.AddString("MG" + IntToText(i), pixel);
  for (const char* name : {"MFBGB", "MFMGB", "MGDQUOTE", "MGQUOTE", "MWDQUOTE", "MWQUOTE", "MGEAR", "MGR", "MREVO0",
                           "MREVO1", "MLAPS", "MPOS", "MPOSBAR", "MBEST", "MLAP", "RFINLAP", "ENDRACE", "SALP0",
                           "SALP1"})
    writer.AddString(name, pixel);
  for (int32_t font = 0; font < 10; ++font)
    for (int32_t c = 33; c <= 127; ++c) writer.AddString(FontGlyphLumpName(font, c), pixel);
  // One wall texture of one patch and one flat: the texture and flat
  // directories need them.
  writer.AddString("WALL1", pixel);
  writer.AddString("PNAMES", MinimalPNames());
  writer.AddString("TEXTURE1", MinimalTexture1());
  writer.AddSeparator("F_START");
  writer.AddString("FLOOR1", std::string(4096, '\x40'));
  writer.AddSeparator("F_END");
  AddMinimalSpriteAndColormapLumps(writer);
  for (const auto& [name, bytes] : extra) writer.AddString(name, bytes);
  TDMemoryStream stream;
  writer.SaveToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

}  // namespace quarn::test
