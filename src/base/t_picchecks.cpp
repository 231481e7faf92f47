/*
 * Judges from raw bytes whether a picture may be PCX or a column picture, putting little-endian
 * values together byte by byte; the PCX test needs its header already loaded, while the patch test
 * loads its range and walks every post.
 */
#include "base/t_picchecks.h"

#include <vector>

namespace quarn {

namespace {

int32_t Word(const uint8_t* p) { return static_cast<int32_t>(p[0] | (p[1] << 8)); }

int32_t SignedWord(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))); }

int32_t Long(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

}  // namespace

bool T_IsValidPCXHeader(const uint8_t* header) {
  if (header[0] != 10) return false;
  const uint8_t version = header[1];
  if (version != 0 && (version < 2 || version > 5)) return false;
  if (header[2] > 1) return false;
  // The window's corners are inclusive, so each difference is one less than the size: 4094 stands
  // for 4095 pixels across, and 0 is a single pixel.
  const int32_t width = Word(header + 8) - Word(header + 4);
  const int32_t height = Word(header + 10) - Word(header + 6);
  if (width < 0 || width > 4094 || height < 0 || height > 8191) return false;
  switch (header[65] * header[3]) {
    case 1: case 4: case 8: case 16: case 24: case 32:
      return true;
    default:
      return false;
  }
}

bool T_IsValidPatchLump(TDStream& file, int32_t position, int32_t count) {
  // Header: width, height, left and top offsets; then one column offset each.
  if (count < 8 || position < 0) return false;
  std::vector<uint8_t> data(static_cast<size_t>(count));
  if (file.Seek(position, sFromBeginning) != position) return false;
  if (file.Read(data.data(), count) != count) return false;
  const int32_t width = SignedWord(data.data());
  const int32_t height = SignedWord(data.data() + 2);
  if (width < 0 || width > 8192 || height < 0 || height > 1024) return false;
  // Column data can begin only behind the offset table: width 64 gives 8 + 64 * 4 = 264, the
  // lowest offset a column may have.
  const int64_t columnsend = 8 + static_cast<int64_t>(width) * 4;
  if (columnsend > count) return false;
  for (int32_t x = 0; x < width; ++x) {
    int64_t at = Long(data.data() + 8 + x * 4);
    if (at < columnsend || at >= count) return false;
    // Posts: top delta, length, a pad byte, the pixels, a pad byte; 255 ends.
    while (true) {
      if (at >= count) return false;
      if (data[static_cast<size_t>(at)] == 0xFF) break;
      if (at + 1 >= count) return false;
      // A post of 16 pixels moves on by 20 bytes. Each step is at least 4, so the walk ends at a
      // 255 or at the range check.
      at += 4 + data[static_cast<size_t>(at + 1)];
    }
  }
  return true;
}

}  // namespace quarn
