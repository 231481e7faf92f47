// Any bytes through the PNG reader. Then the direct path for plain
// true-colour pictures must load exactly what libpng loads, pixel for pixel,
// for the bytes as given, for the bytes with every chunk's CRC made right,
// and for a picture made of the bytes as filtered rows.
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "opengl/t_png.h"
#include "picture_fuzz.h"

namespace {

struct decoded_t {
  bool loaded = false;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesperpixel = 0;
  int32_t left = 0;
  int32_t top = 0;
  std::vector<uint8_t> pixels;
};

decoded_t Decode(const uint8_t* data, size_t size, bool direct) {
  quarn::T_PNGDirectPath = direct;
  std::vector<uint8_t> bytes(data, data + size);
  quarn::TTextureManager* manager = quarn::T_FindTextureManager(".PNG");
  quarn::TTexture texture;
  quarn::TAttachableMemoryStream stream;
  stream.Attach(bytes.empty() ? nullptr : bytes.data(), static_cast<int32_t>(bytes.size()));
  manager->target = &texture;
  manager->filename = "FUZZ.PNG";
  decoded_t out;
  out.loaded = manager->Load(stream);
  manager->target = nullptr;
  quarn::T_PNGDirectPath = true;
  if (!out.loaded) return out;
  out.width = texture.GetWidth();
  out.height = texture.GetHeight();
  out.bytesperpixel = texture.GetBytesPerPixel();
  out.left = texture.GetLeftOffset();
  out.top = texture.GetTopOffset();
  if (texture.GetPixels() != nullptr)
    out.pixels.assign(texture.GetPixels(),
                      texture.GetPixels() + static_cast<size_t>(out.width) * out.height * out.bytesperpixel);
  return out;
}

void Compare(const std::vector<uint8_t>& bytes) {
  const decoded_t direct = Decode(bytes.data(), bytes.size(), true);
  const decoded_t through = Decode(bytes.data(), bytes.size(), false);
  if (direct.loaded != through.loaded || direct.width != through.width || direct.height != through.height ||
      direct.bytesperpixel != through.bytesperpixel || direct.left != through.left || direct.top != through.top ||
      direct.pixels != through.pixels)
    __builtin_trap();
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int32_t shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void Chunk(std::vector<uint8_t>& out, const char* name, const uint8_t* data, size_t size) {
  Put32(out, static_cast<uint32_t>(size));
  const size_t at = out.size();
  out.insert(out.end(), name, name + 4);
  out.insert(out.end(), data, data + size);
  Put32(out, static_cast<uint32_t>(crc32(0, out.data() + at, static_cast<uInt>(size + 4))));
}

// Every whole chunk's CRC recomputed.
std::vector<uint8_t> FixedCRCs(std::vector<uint8_t> bytes) {
  size_t at = 8;
  while (bytes.size() >= 12 && at <= bytes.size() - 12) {
    const uint32_t length = (static_cast<uint32_t>(bytes[at]) << 24) | (static_cast<uint32_t>(bytes[at + 1]) << 16) |
                            (static_cast<uint32_t>(bytes[at + 2]) << 8) | bytes[at + 3];
    if (length > bytes.size() - 12 - at) break;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, bytes.data() + at + 4, length + 4));
    for (int32_t i = 0; i < 4; ++i) bytes[at + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    at += 12 + length;
  }
  return bytes;
}

// A picture of up to 40 x 40 whose filtered rows are the bytes: its colour
// type, compression level, IDAT size, a key colour and a grAb chunk after
// the pixels chosen by the first bytes.
std::vector<uint8_t> MadePicture(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  if (size < 5) return out;
  const uint32_t w = 1 + data[0] % 40;
  const uint32_t h = 1 + data[1] % 40;
  const bool alpha = (data[2] & 1) != 0;
  const int level = (data[2] >> 3) % 10;
  const size_t split = 1 + static_cast<size_t>(data[3]) * 7;
  const uint8_t flags = data[4];
  const size_t bpp = alpha ? 4 : 3;
  std::vector<uint8_t> raw(h * (1 + w * bpp));
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = size > 5 ? data[5 + i % (size - 5)] : 0;
  // Mostly the five filter types; now and then one past them.
  for (uint32_t y = 0; y < h; ++y) raw[y * (1 + w * bpp)] %= (flags & 0x80) != 0 ? 6 : 5;
  uLongf packedsize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedsize);
  if (compress2(packed.data(), &packedsize, raw.data(), static_cast<uLong>(raw.size()), level) != Z_OK) return out;
  packed.resize(packedsize);
  const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.assign(signature, signature + 8);
  std::vector<uint8_t> header;
  Put32(header, w);
  Put32(header, h);
  header.insert(header.end(), {8, static_cast<uint8_t>(alpha ? 6 : 2), 0, 0, 0});
  Chunk(out, "IHDR", header.data(), header.size());
  if (!alpha && (flags & 1) != 0) {
    const uint8_t key[6] = {0, data[5 % size], 0, data[6 % size], 0, data[7 % size]};
    Chunk(out, "tRNS", key, 6);
  }
  for (size_t at = 0; at < packed.size(); at += split)
    Chunk(out, "IDAT", packed.data() + at, std::min(split, packed.size() - at));
  if ((flags & 2) != 0) {
    const uint8_t grab[8] = {0, 0, 0, data[0], 0xFF, 0xFF, 0xFF, data[1]};
    Chunk(out, "grAb", grab, 8);
  }
  Chunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quarn::fuzz::FuzzPicture(".PNG", data, size);
  if (size > 1 << 20) return 0;
  const std::vector<uint8_t> bytes(data, data + size);
  Compare(bytes);
  Compare(FixedCRCs(bytes));
  const std::vector<uint8_t> made = MadePicture(data, size);
  if (!made.empty()) Compare(made);
  return 0;
}
