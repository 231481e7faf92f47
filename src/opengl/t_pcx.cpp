/*
 * Decodes run-length scan lines into a bitmap of colours and hands that to the target. The manager
 * does everything in ReadHeader: it tries the strict reader here, then the older one, applies the
 * key colours and writes the rows. error_ carries the outcome to ReadImage, which only reports it.
 * Both readers share the line unpacker, which moves one read position through the data from row to
 * row.
 */
#include "opengl/t_pcx.h"

#include <cstring>

#include "base/i_system.h"
#include "opengl/t_pcx4.h"

namespace quarn {

namespace {

int32_t Word(const uint8_t* p) { return static_cast<int32_t>(p[0] | (p[1] << 8)); }

}  // namespace

// A byte with both top bits set holds a count in its low six bits, and the byte after it is
// repeated: C5 20 gives five bytes of 20. Any other byte stands for itself. A count of 0 uses up
// two bytes and fills nothing.
int32_t T_UnpackPCXLine(const uint8_t* data, int32_t& p, int32_t end, uint8_t* line, int32_t total) {
  int32_t filled = 0;
  while (filled < total && p < end) {
    uint8_t b = data[p++];
    int32_t count = 1;
    if ((b & 0xC0) == 0xC0) {
      count = b & 0x3F;
      // A count with no value byte after it ends the line short.
      if (p >= end) break;
      b = data[p++];
    }
    // Without this cut a run could write up to 62 bytes beyond the line buffer.
    count = IntMin(count, total - filled);
    std::memset(line + filled, b, static_cast<size_t>(count));
    filled += count;
  }
  return filled;
}

bool T_ReadPCXImage(const uint8_t* data, int32_t size, tbitmap32_t& bitmap, std::string& error) {
  bitmap = tbitmap32_t();
  if (size < 128) {
    error = "Unexpected end of PCX file";
    return false;
  }
  const uint8_t* h = data;
  if (h[0] != 10) {
    error = "Illegal identification byte in PCX file header";
    return false;
  }
  if (h[1] != 5) {
    error = "Only PC Paintbrush (plus) V3.0 and higher are supported";
    return false;
  }
  // Both edges are inclusive: 0 to 319 is 320 wide. A right edge one below the left gives width 0,
  // which passes here and later leaves the target without pixels.
  const int32_t width = Word(h + 8) - Word(h + 4) + 1;
  const int32_t height = Word(h + 10) - Word(h + 6) + 1;
  if (width < 0) {
    error = "Illegal width entry in PCX file header";
    return false;
  }
  if (height < 0 || height > PCXMAXHEIGHT) {
    error = "Illegal height entry in PCX file header";
    return false;
  }
  if (width > 4095) {
    error = "Width of PCX image is too large to handle";
    return false;
  }
  const int32_t bitsperplane = h[3];
  const int32_t planes = h[65];
  const int32_t bits = planes * bitsperplane;
  const int32_t linebytes = Word(h + 66);
  if (!((bits == 1 && planes == 1) || (bits == 8 && planes == 1) || (bits == 24 && planes == 3))) {
    error = "Unsupported PCX format";
    return false;
  }
  // Each plane's line must hold the picture's width and fit the scan-line
  // buffer.
  const int32_t needed = bits == 1 ? (width + 7) / 8 : width;
  // At one bit per pixel, a width of 10 needs (10 + 7) / 8 = 2 bytes.
  if (linebytes < needed || linebytes > PCXMAXLINEBYTES || !T_PictureSizeFits(width, height, 4)) {
    error = "Illegal bytes per line entry in PCX file header";
    return false;
  }
  int32_t end = size;
  const uint8_t* palette = nullptr;
  if (bits != 24) {
    // The trailer is a marker byte of 12 and 256 colours of three bytes, so the smallest file is
    // 897 bytes. One-bit files need it too, though they use just the first two colours.
    if (size < 128 + 769 || data[size - 769] != 12) {
      error = "Invalid palette signature found";
      return false;
    }
    palette = data + size - 768;
    // Stops the unpacker before the marker, so palette bytes are not read as pixels.
    end = size - 769;
  }

  T_ClearPCXBitmap(bitmap, width, height);
  const int32_t total = planes * linebytes;
  // Reused for each row without clearing; the tests against filled below keep the previous row's
  // bytes out of a short one.
  std::vector<uint8_t> line(static_cast<size_t>(total));
  int32_t p = 128;
  for (int32_t y = 0; y < height; ++y) {
    // The run-length data is one stream; data that ends early leaves the
    // rest black.
    const int32_t filled = T_UnpackPCXLine(data, p, end, line.data(), total);
    uint32_t* out = bitmap.pixels.data() + static_cast<size_t>(y) * width;
    for (int32_t x = 0; x < width; ++x) {
      if (bits == 8) {
        if (x >= filled) break;
        const uint8_t* c = palette + line[x] * 3;
        out[x] = (static_cast<uint32_t>(c[0]) << 16) | (static_cast<uint32_t>(c[1]) << 8) | c[2];
      } else if (bits == 1) {
        if (x / 8 >= filled) break;
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
        const int32_t bit = (line[x / 8] >> (7 - (x & 7))) & 1;
        const uint8_t* c = palette + bit * 3;
        out[x] = (static_cast<uint32_t>(c[0]) << 16) | (static_cast<uint32_t>(c[1]) << 8) | c[2];
      } else {
        // Blue lies last in the line, so once its byte has arrived, red and green have too.
        if (2 * linebytes + x >= filled) break;
        out[x] = T_PCXPlanesColour(line.data(), linebytes, x);
      }
    }
    if (p >= end && filled < total) break;
  }
  return true;
}

TPCXTextureManager::TPCXTextureManager() { T_RegisterExtension(this, ".PCX"); }

void TPCXTextureManager::ReadHeader(TDStream& stream) {
  stream.Seek(0, sFromBeginning);
  const std::vector<uint8_t> bytes = T_ReadRest(stream);
  const int32_t size = static_cast<int32_t>(bytes.size());
  error_.clear();
  tbitmap32_t bitmap;
  if (!T_ReadPCXImage(bytes.data(), size, bitmap, error_)) {
    // The older reader gives no reason when it refuses, only an empty bitmap, so its size decides.
    // If it succeeds, the first reader's error is dropped.
    tbitmap32_t fallback;
    T_ReadPCXToBitmap(bytes.data(), size, fallback);
    if (fallback.width > 0 && fallback.height > 0) {
      error_.clear();
      bitmap = std::move(fallback);
    }
  }
  if (!error_.empty()) {
    I_Warning("TPCXTextureManager(): " + error_ + "\r\n");
    return;
  }
  target->SetBytesPerPixel(4);
  target->SetSize(bitmap.width, bitmap.height);
  if (target->GetPixels() == nullptr) return;
  // Keys are compared while the colours are still plain 0x00RRGGBB. As 0 means no key, black
  // cannot be one.
  const uint32_t keys[3] = {target->GetTransparentColor(1), target->GetTransparentColor(2),
                            target->GetTransparentColor(3)};
  for (uint32_t& c : bitmap.pixels)
    if ((keys[0] != 0 && c == keys[0]) || (keys[1] != 0 && c == keys[1]) || (keys[2] != 0 && c == keys[2])) c = 0;
  for (int32_t y = 0; y < bitmap.height; ++y)
    target->WriteRow(0, y, 32, bitmap.pixels.data() + static_cast<size_t>(y) * bitmap.width, bitmap.width);
  // The keys have been used up; clearing them keeps later key handling from matching them again.
  for (int32_t n = 1; n <= 3; ++n) target->SetTransparentColor(n, 0);
}

bool TPCXTextureManager::ReadImage(TDStream&) { return error_.empty(); }

}  // namespace quarn
