/*
 * Assembles complete picture files in memory, so that a test can hand a decoder exact bytes. The
 * BMP, TGA, PCX and column builders write little-endian fields through AppendLE and PutLE. PNG
 * data goes from pixels through PNGRows into a pngspec_t, which MakePNG deflates and wraps with
 * AppendChunk, using big-endian numbers. Arguments are cut to the width of their field and not
 * checked against each other, so a header can be made to disagree with the data behind it.
 */
#pragma once
// Small picture files built byte by byte: BMP, TGA, PCX, column pictures and
// PNG (deflated with zlib, chunks with their CRC).
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pictures_fixture.h"

namespace quarn::test {

using bytes_t = std::vector<uint8_t>;

// A BMP: headers, table (4-byte entries), then the pixel bytes as given.
inline bytes_t MakeBMP(int32_t bits, int32_t w, int32_t h, uint32_t compression, const std::vector<uint32_t>& table,
                       const bytes_t& pixels, int64_t offset = -1) {
  bytes_t b;
  b.push_back('B');
  b.push_back('M');
  // The file header takes 14 bytes and the info header 40. A table of 256 entries puts the pixels
  // at 54 + 1024 = 1078.
  const uint32_t start = 54 + static_cast<uint32_t>(table.size()) * 4;
  AppendLE(b, start + static_cast<uint32_t>(pixels.size()), 4);
  AppendLE(b, 0, 4);
  // A non-negative offset changes this field alone; the pixels still follow the table directly.
  AppendLE(b, offset >= 0 ? static_cast<uint32_t>(offset) : start, 4);
  AppendLE(b, 40, 4);
  AppendLE(b, static_cast<uint32_t>(w), 4);
  // A negative height survives the cast as two's complement, which is how BMP marks rows stored
  // from the top down.
  AppendLE(b, static_cast<uint32_t>(h), 4);
  AppendLE(b, 1, 2);
  AppendLE(b, static_cast<uint32_t>(bits), 2);
  AppendLE(b, compression, 4);
  for (int32_t i = 0; i < 5; ++i) AppendLE(b, 0, 4);
  for (uint32_t c : table) AppendLE(b, c, 4);
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// A TGA header, colour map bytes and pixel bytes.
inline bytes_t MakeTGA(int32_t type, int32_t w, int32_t h, int32_t depth, int32_t maplength, int32_t entrybits,
                       const bytes_t& map, const bytes_t& pixels, const std::string& id = std::string()) {
  bytes_t b;
  b.push_back(static_cast<uint8_t>(id.size()));
  b.push_back(maplength > 0 ? 1 : 0);
  b.push_back(static_cast<uint8_t>(type));
  AppendLE(b, 0, 2);
  AppendLE(b, static_cast<uint32_t>(maplength), 2);
  b.push_back(static_cast<uint8_t>(entrybits));
  AppendLE(b, 0, 2);
  AppendLE(b, 0, 2);
  AppendLE(b, static_cast<uint32_t>(w), 2);
  AppendLE(b, static_cast<uint32_t>(h), 2);
  b.push_back(static_cast<uint8_t>(depth));
  // A descriptor of 0 puts the origin at the bottom left, so the first row in pixels is the lowest
  // one of the picture.
  b.push_back(0);
  b.insert(b.end(), id.begin(), id.end());
  b.insert(b.end(), map.begin(), map.end());
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// A PCX header (128 bytes) followed by the run-length data and, when given,
// the trailer byte 12 and a 768-byte palette.
inline bytes_t MakePCX(int32_t version, int32_t bitsperplane, int32_t planes, int32_t w, int32_t h,
                       int32_t linebytes, const bytes_t& data, const bytes_t& palette768 = bytes_t(),
                       const bytes_t& header16 = bytes_t()) {
  bytes_t b(128, 0);
  b[0] = 10;
  b[1] = static_cast<uint8_t>(version);
  b[2] = 1;
  b[3] = static_cast<uint8_t>(bitsperplane);
  PutLE(b, 4, 0, 2);
  PutLE(b, 6, 0, 2);
  // PCX stores inclusive limits: with a minimum of 0, a width of 320 is written as 319.
  PutLE(b, 8, static_cast<uint32_t>(w - 1), 2);
  PutLE(b, 10, static_cast<uint32_t>(h - 1), 2);
  // The limit of 48 keeps a longer table inside bytes 16 to 63, clear of the plane count at 65; a
  // shorter one leaves zeros.
  for (size_t i = 0; i < header16.size() && i < 48; ++i) b[16 + i] = header16[i];
  b[65] = static_cast<uint8_t>(planes);
  PutLE(b, 66, static_cast<uint32_t>(linebytes), 2);
  b.insert(b.end(), data.begin(), data.end());
  if (!palette768.empty()) {
    // Readers look for this marker 769 bytes before the end of the file, so the palette must be
    // 768 bytes long and come last.
    b.push_back(12);
    b.insert(b.end(), palette768.begin(), palette768.end());
  }
  return b;
}

// One post of a column: top delta and its palette indexes.
struct post_t {
  // Must stay below 0xFF, which in this position ends the column.
  uint8_t topdelta;
  bytes_t pixels;
};

inline bytes_t MakePatch(int32_t w, int32_t h, int32_t left, int32_t top,
                         const std::vector<std::vector<post_t>>& columns) {
  bytes_t b;
  AppendLE(b, static_cast<uint32_t>(w), 2);
  AppendLE(b, static_cast<uint32_t>(h), 2);
  AppendLE(b, static_cast<uint32_t>(left), 2);
  AppendLE(b, static_cast<uint32_t>(top), 2);
  const size_t table = b.size();
  // The table is reserved before the first post, so b.size() in the loop is already the file
  // offset of the next column. With two columns the table fills bytes 8 to 15 and the first column
  // starts at 16.
  b.resize(table + columns.size() * 4);
  for (size_t c = 0; c < columns.size(); ++c) {
    PutLE(b, table + c * 4, static_cast<uint32_t>(b.size()), 4);
    for (const post_t& p : columns[c]) {
      b.push_back(p.topdelta);
      b.push_back(static_cast<uint8_t>(p.pixels.size()));
      // One filler byte stands on each side of the pixels, so a post of 3 pixels takes 7 bytes.
      b.push_back(0);
      b.insert(b.end(), p.pixels.begin(), p.pixels.end());
      b.push_back(0);
    }
    b.push_back(0xFF);
  }
  return b;
}

inline void AppendBE(bytes_t& b, uint32_t v) {
  for (int32_t s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

inline void AppendChunk(bytes_t& b, const char* type, const bytes_t& data, bool badcrc = false) {
  AppendBE(b, static_cast<uint32_t>(data.size()));
  // Taken after the length field, because a PNG CRC covers the type and the data but not the
  // length.
  const size_t start = b.size();
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), data.begin(), data.end());
  uint32_t crc = static_cast<uint32_t>(crc32(0, b.data() + start, static_cast<uInt>(b.size() - start)));
  // Flipping one bit guarantees a mismatch while the rest of the chunk stays well formed.
  if (badcrc) crc ^= 1;
  AppendBE(b, crc);
}

struct pngspec_t {
  int32_t width = 1;
  int32_t height = 1;
  int32_t bitdepth = 8;
  int32_t colortype = 2;
  bytes_t rows;  // filtered rows: a filter byte (0) and the row's bytes each
  bytes_t palette;  // PLTE
  bytes_t trns;     // tRNS
  bool grab = false;
  int32_t grabx = 0;
  int32_t graby = 0;
};

inline bytes_t MakePNG(const pngspec_t& s) {
  bytes_t b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  bytes_t ihdr;
  AppendBE(ihdr, static_cast<uint32_t>(s.width));
  AppendBE(ihdr, static_cast<uint32_t>(s.height));
  ihdr.push_back(static_cast<uint8_t>(s.bitdepth));
  ihdr.push_back(static_cast<uint8_t>(s.colortype));
  ihdr.push_back(0);
  ihdr.push_back(0);
  ihdr.push_back(0);
  AppendChunk(b, "IHDR", ihdr);
  if (s.grab) {
    bytes_t g;
    AppendBE(g, static_cast<uint32_t>(s.grabx));
    AppendBE(g, static_cast<uint32_t>(s.graby));
    AppendChunk(b, "grAb", g);
  }
  // PNG wants PLTE before tRNS, and both before IDAT.
  if (!s.palette.empty()) AppendChunk(b, "PLTE", s.palette);
  if (!s.trns.empty()) AppendChunk(b, "tRNS", s.trns);
  uLongf size = compressBound(static_cast<uLong>(s.rows.size()));
  bytes_t z(size);
  // On entry size is the worst-case room; compress2 replaces it with the real length, and the
  // resize drops the unused tail.
  compress2(z.data(), &size, s.rows.data(), static_cast<uLong>(s.rows.size()), 9);
  z.resize(size);
  AppendChunk(b, "IDAT", z);
  AppendChunk(b, "IEND", {});
  return b;
}

// RGB rows of 8-bit samples, each row after a filter byte of 0.
inline bytes_t PNGRows(int32_t w, int32_t h, int32_t channels, const std::vector<uint32_t>& pixels) {
  bytes_t rows;
  for (int32_t y = 0; y < h; ++y) {
    rows.push_back(0);
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t p = pixels[static_cast<size_t>(y) * w + x];
      if (channels == 1) {
        rows.push_back(static_cast<uint8_t>(p));
        continue;
      }
      rows.push_back(static_cast<uint8_t>(p >> 16));
      rows.push_back(static_cast<uint8_t>(p >> 8));
      rows.push_back(static_cast<uint8_t>(p));
      // Alpha sits in the top byte but is written last: 0x80FF0000 becomes FF 00 00 80.
      if (channels == 4) rows.push_back(static_cast<uint8_t>(p >> 24));
    }
  }
  return rows;
}

// A plain 8-bit RGB PNG of the pixels (0xRRGGBB).
inline bytes_t MakeRGBPNG(int32_t w, int32_t h, const std::vector<uint32_t>& pixels) {
  // The defaults of 8 bits and colour type 2 already match the three channels asked of PNGRows.
  pngspec_t s;
  s.width = w;
  s.height = h;
  s.rows = PNGRows(w, h, 3, pixels);
  return MakePNG(s);
}

}  // namespace quarn::test
