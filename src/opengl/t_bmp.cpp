/*
 * Decodes BMP pictures into the target texture in two steps. ReadHeader loads the whole stream
 * into bytes_, checks the format and sets the target's size and palette. ReadImage then works from
 * bytes_ alone and writes the rows. A width_ and height_ of 0 carry a header failure over to
 * ReadImage, so the header must be read first.
 */
#include "opengl/t_bmp.h"

#include <cstring>

namespace quarn {

namespace {

// Built byte by byte, lowest first, so neither alignment nor the host's byte order matters: 36 00
// 00 00 in hex gives 54.
uint32_t Long(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t Word(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8); }

}  // namespace

TBMPTextureManager::TBMPTextureManager(const std::string& ext) { T_RegisterExtension(this, ext); }

void TBMPTextureManager::ReadHeader(TDStream& stream) {
  stream.Seek(0, sFromBeginning);
  bytes_ = T_ReadRest(stream);
  // Zeroed before the first early return, so a rejected header makes ReadImage return false
  // instead of using the sizes of an earlier picture.
  width_ = height_ = bits_ = 0;
  if (bytes_.size() < 54) return;
  const uint8_t* b = bytes_.data();
  dataoffset_ = Long(b + 10);
  const uint32_t infosize = Long(b + 14);
  const int32_t width = static_cast<int32_t>(Long(b + 18));
  const int32_t height = static_cast<int32_t>(Long(b + 22));
  bits_ = static_cast<int32_t>(Word(b + 28));
  compression_ = Long(b + 30);
  if (width <= 0 || width > TEXTUREMAXSIDE || height == 0 || height < -TEXTUREMAXSIDE || height > TEXTUREMAXSIDE)
    return;
  const bool palettepicture = bits_ == 1 || bits_ == 4 || bits_ == 8;
  if (!palettepicture && bits_ != 24) return;
  width_ = width;
  // A negative height means that the rows are stored from the top down.
  topdown_ = height < 0;
  height_ = topdown_ ? -height : height;

  // Rows stored whole must be in the file: a picture that cannot be there
  // fails before its pixels are made.
  const size_t rowbytes = ((static_cast<size_t>(width_) * bits_ + 31) / 32) * 4;
  const size_t start = dataoffset_ >= 54 ? dataoffset_ : 54;
  // Run-length data has no size known in advance; ReadImage checks its bounds as it decodes.
  if (compression_ != 1 || bits_ != 8) {
    if (start > bytes_.size() || rowbytes * height_ > bytes_.size() - start) {
      width_ = height_ = 0;
      return;
    }
  }
  // A pixel size already chosen for the target is kept.
  if (target->GetBytesPerPixel() == 0) target->SetBytesPerPixel(palettepicture ? 1 : 4);
  target->SetSize(width_, height_);
  if (palettepicture) {
    // The colour table follows the information header, whatever its size,
    // and ends where the pixels begin; entries it does not hold stay black.
    const uint32_t tablestart = 14 + (infosize < 40 ? 40 : infosize);
    uint8_t table[1024] = {};
    // With a data offset of 62 and a 40-byte information header the table starts at 54 and holds 8
    // bytes, two colours. The length is cut to the table and to the end of the file.
    if (dataoffset_ > tablestart && tablestart < bytes_.size()) {
      size_t n = dataoffset_ - tablestart;
      n = n > 1024 ? 1024 : n;
      n = n > bytes_.size() - tablestart ? bytes_.size() - tablestart : n;
      std::memcpy(table, b + tablestart, n);
    }
    target->SetPalette(table, 256, 4, 0x00081008);
  }
}

bool TBMPTextureManager::ReadImage(TDStream&) {
  // Taking the bytes over frees the file copy on return; a second call without ReadHeader finds no
  // data and fails.
  std::vector<uint8_t> bytes = std::move(bytes_);
  bytes_.clear();
  if (width_ <= 0 || height_ <= 0) return false;
  // Pixels start at the data offset; an offset inside the headers is no
  // offset at all, and the pixels follow the headers and the table.
  size_t at = dataoffset_ >= 54 ? dataoffset_ : 54;
  if (at > bytes.size()) return false;
  const uint8_t* data = bytes.data() + at;
  const size_t available = bytes.size() - at;
  // Turns a stored row into a picture row: bottom-up with height 3, stored row 0 is row 2.
  auto rowof = [this](int32_t stored) { return topdown_ ? stored : height_ - 1 - stored; };

  if (bits_ == 8 && compression_ == 1) {
    // Pixels the runs skip over show index 0.
    std::memset(target->GetPixels(), 0, static_cast<size_t>(target->GetDataSize() - 4));
    std::vector<uint8_t> run(static_cast<size_t>(width_));
    int32_t x = 0;
    int32_t stored = 0;  // rows from the first stored one
    size_t p = 0;
    while (true) {
      if (p + 2 > available) return false;
      const uint8_t count = data[p];
      const uint8_t value = data[p + 1];
      p += 2;
      if (count > 0) {
        // An end-of-line after the last row is harmless; only pixels beyond it are an error.
        if (stored >= height_) return false;
        // Runs are clipped at the right edge while x still advances: with width 10, x 8 and count
        // 5, two pixels are written and x becomes 13. Later runs on that row then write nothing.
        const int32_t n = IntMin(count, width_ - x);
        if (n > 0) {
          std::memset(run.data(), value, static_cast<size_t>(n));
          target->WriteRow(x, rowof(stored), 8, run.data(), n);
        }
        x += count;
      } else if (value == 0) {
        ++stored;
        x = 0;
      } else if (value == 1) {
        return true;
      } else if (value == 2) {
        // Skips right and on to later stored rows without writing.
        if (p + 2 > available) return false;
        x += data[p];
        stored += data[p + 1];
        p += 2;
      } else {
        // Literal pixels are padded to an even length: 3 pixels take 4 bytes.
        const size_t padded = (static_cast<size_t>(value) + 1) & ~size_t{1};
        if (p + padded > available) return false;
        if (stored >= height_) return false;
        const int32_t n = IntMin(value, width_ - x);
        if (n > 0) target->WriteRow(x, rowof(stored), 8, data + p, n);
        x += value;
        p += padded;
      }
    }
  }

  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 15 bytes, stored as 16.
  const size_t rowbytes = ((static_cast<size_t>(width_) * bits_ + 31) / 32) * 4;
  if (rowbytes * height_ > available) return false;
  if (bits_ == 24) {
    for (int32_t i = 0; i < height_; ++i) target->WriteRow(0, rowof(i), 24, data + rowbytes * i, width_);
    return true;
  }
  if (bits_ == 8 && compression_ == 0) {
    for (int32_t i = 0; i < height_; ++i) target->WriteRow(0, rowof(i), 8, data + rowbytes * i, width_);
    return true;
  }
  if (bits_ == 1 || (bits_ == 4 && compression_ == 0)) {
    // The indices are kept: each row is unpacked into bytes first.
    std::vector<uint8_t> row(static_cast<size_t>(width_));
    for (int32_t i = 0; i < height_; ++i) {
      const uint8_t* src = data + rowbytes * i;
      // The leftmost pixel sits in the highest bits. At 1 bit, x 10 is byte 1 shifted right by 5;
      // at 4 bits, x 3 is the low half of byte 1.
      for (int32_t x = 0; x < width_; ++x)
        row[x] = bits_ == 1 ? (src[x >> 3] >> (7 - (x & 7))) & 1 : ((x & 1) == 0 ? src[x >> 1] >> 4 : src[x >> 1] & 15);
      target->WriteRow(0, rowof(i), 8, row.data(), width_);
    }
    return true;
  }
  // Reached by 4-bit pictures with any compression and 8-bit ones with a compression other than 0
  // or 1.
  return false;
}

}  // namespace quarn
