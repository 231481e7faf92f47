/*
 * Decodes TGA pictures in two steps that share the stream's bytes, a copy of the 18-byte header
 * and the offset of the first pixel. ReadHeader loads the whole stream, checks that the ID field
 * and the colour map fit in it, and gives the target its size, pixel width and palette. ReadImage
 * has to follow it: it uses up the bytes and writes the rows from the bottom up, raw or unpacked
 * from run-length packets.
 */
#include "opengl/t_tga.h"

#include <cstring>

namespace quarn {

namespace {

// Low byte first: 0x40 0x01 gives 320.
int32_t Word(const uint8_t* p) { return static_cast<int32_t>(p[0] | (p[1] << 8)); }

}  // namespace

TTGATextureManager::TTGATextureManager() { T_RegisterExtension(this, ".TGA"); }

void TTGATextureManager::ReadHeader(TDStream& stream) {
  id_.clear();
  stream.Seek(0, sFromBeginning);
  bytes_ = T_ReadRest(stream);
  // Zeroed before the length check, so a stream under 18 bytes leaves a width of 0 and ReadImage
  // returns false.
  std::memset(header_, 0, sizeof(header_));
  if (bytes_.size() < 18) return;
  std::memcpy(header_, bytes_.data(), 18);
  const int32_t idlength = header_[0];
  const int32_t maplength = Word(header_ + 5);
  const int32_t entrybits = header_[7];
  const int32_t width = Word(header_ + 12);
  const int32_t height = Word(header_ + 14);
  const int32_t depth = header_[16];
  if (18 + static_cast<size_t>(idlength) > bytes_.size()) return;
  id_.assign(reinterpret_cast<const char*>(bytes_.data() + 18), static_cast<size_t>(idlength));
  // Rounded up to whole bytes: a 15-bit entry takes (15 + 7) / 8 = 2.
  const int32_t entrybytes = (entrybits + 7) / 8;
  const size_t mapstart = 18 + static_cast<size_t>(idlength);
  const size_t mapbytes = static_cast<size_t>(maplength) * entrybytes;
  if (mapstart + mapbytes > bytes_.size()) return;
  pixelstart_ = mapstart + mapbytes;

  const int32_t type = header_[2];
  // Only the raw types can be measured here, since run-length packets may be far shorter than the
  // picture. The subtraction cannot wrap: the check above keeps pixelstart_ within the bytes.
  if ((type == 1 || type == 2) && depth % 8 == 0 &&
      static_cast<size_t>(width) * height * (depth / 8) > bytes_.size() - pixelstart_)
    return;  // the pixels cannot be in the file
  if (target->GetBytesPerPixel() == 0) {
    if (depth == 8) target->SetBytesPerPixel(1);
    else if (depth == 16) target->SetBytesPerPixel(2);
    else if (depth == 24 || depth == 32) target->SetBytesPerPixel(4);
  }
  target->SetSize(width, height);
  if (maplength != 0) {
    // The palette holds 256 colours; a longer map gives its first 256.
    const int32_t count = IntMin(maplength, 256);
    const uint8_t* map = bytes_.data() + mapstart;
    if (entrybits == 15 || entrybits == 16) target->SetPalette(map, count, 2, 0x00050A05);
    else if (entrybits == 24) target->SetPalette(map, count, 3, 0x00081008);
    else if (entrybits == 32) target->SetPalette(map, count, 4, 0x00081008);
  }
}

bool TTGATextureManager::ReadImage(TDStream&) {
  // Moved into a local so that every return frees the bytes; a second call without ReadHeader
  // finds no data and fails.
  std::vector<uint8_t> bytes = std::move(bytes_);
  bytes_.clear();
  const int32_t type = header_[2];
  const int32_t entrybits = header_[7];
  const int32_t width = Word(header_ + 12);
  const int32_t height = Word(header_ + 14);
  const int32_t depth = header_[16];
  // A width of 0 must not reach the packet loop, where ++x would never equal it.
  if (width != target->GetWidth() || height != target->GetHeight() || width == 0 || height == 0) return false;
  int32_t sourcebits = 0;
  bool rle = false;
  if (depth == 8 && (type == 1 || type == 9) &&
      (entrybits == 15 || entrybits == 16 || entrybits == 24 || entrybits == 32)) {
    sourcebits = 8;
    rle = type == 9;
  } else if ((depth == 16 || depth == 24 || depth == 32) && (type == 2 || type == 10)) {
    sourcebits = depth;
    rle = type == 10;
  } else {
    return false;
  }
  const size_t pixelbytes = static_cast<size_t>(depth / 8);
  const size_t rowbytes = pixelbytes * width;
  if (pixelstart_ > bytes.size()) return false;
  const uint8_t* data = bytes.data() + pixelstart_;
  const size_t available = bytes.size() - pixelstart_;

  if (!rle) {
    if (rowbytes * height > available) return false;
    // With a height of 3 the file's rows land in target rows 2, 1 and 0.
    for (int32_t i = 0; i < height; ++i) target->WriteRow(0, height - 1 - i, sourcebits, data + rowbytes * i, width);
    return true;
  }
  // Packets fill one row buffer across their boundaries; a packet that runs
  // past the last pixel is cut.
  std::vector<uint8_t> row(rowbytes);
  int32_t x = 0;
  int32_t y = height - 1;
  size_t p = 0;
  while (y >= 0) {
    // Rows finished before the data breaks off stay in the target.
    if (p >= available) return false;
    const uint8_t h = data[p++];
    // A packet byte of 130 repeats one pixel 130 - 127 = 3 times; a byte of 5 is followed by 6
    // separate pixels.
    const int32_t count = h >= 128 ? h - 127 : h + 1;
    const bool repeat = h >= 128;
    if (repeat && p + pixelbytes > available) return false;
    if (!repeat && p + pixelbytes * count > available) return false;
    for (int32_t i = 0; i < count && y >= 0; ++i) {
      std::memcpy(row.data() + pixelbytes * x, data + p + (repeat ? 0 : pixelbytes * i), pixelbytes);
      if (++x == width) {
        target->WriteRow(0, y, sourcebits, row.data(), width);
        x = 0;
        --y;
      }
    }
    p += repeat ? pixelbytes : pixelbytes * count;
  }
  return true;
}

}  // namespace quarn
