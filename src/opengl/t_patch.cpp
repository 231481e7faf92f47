/*
 * Draws a column-wise picture into a 32-bit target. ReadHeader keeps the whole stream in bytes_,
 * checks the sides and makes a cleared target; ReadImage moves the bytes out, has them validated,
 * then walks each column's chain of posts. Pixels that no post covers keep the zero, and so the
 * transparency, that ReadHeader gave them.
 */
#include "opengl/t_patch.h"

#include <cstring>

#include "base/t_picchecks.h"
#include "video/v_video.h"

namespace quarn {

namespace {

// The step through int16_t keeps the sign: bytes FF FF give -1, not 65535.
int32_t SignedWord(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))); }

uint32_t Long(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

TPatchTextureManager::TPatchTextureManager() { T_RegisterExtension(this, ".PATCH"); }

void TPatchTextureManager::ReadHeader(TDStream& stream) {
  stream.Seek(0, sFromBeginning);
  bytes_ = T_ReadRest(stream);
  if (bytes_.size() < 8) {
    bytes_.clear();
    return;
  }
  const int32_t width = SignedWord(bytes_.data());
  const int32_t height = SignedWord(bytes_.data() + 2);
  if (width < 0 || width > 8192 || height < 0 || height > 1024) {
    bytes_.clear();
    return;
  }
  target->SetBytesPerPixel(4);
  target->SetSize(width, height);
  // A new block has undefined contents, so it must be zeroed before posts cover only parts of it.
  if (target->GetPixels() != nullptr)
    std::memset(target->GetPixels(), 0, static_cast<size_t>(target->GetDataSize() - 4));
}

bool TPatchTextureManager::ReadImage(TDStream&) {
  std::vector<uint8_t> bytes = std::move(bytes_);
  bytes_.clear();
  const int32_t size = static_cast<int32_t>(bytes.size());
  TAttachableMemoryStream check;
  check.Attach(bytes.data(), size);
  // Must come before the drawing, since the loops below follow offsets and lengths without bounds
  // tests of their own.
  if (!T_IsValidPatchLump(check, 0, size)) return false;

  const uint8_t* data = bytes.data();
  const int32_t width = target->GetWidth();
  const int32_t height = target->GetHeight();
  target->SetLeftOffset(SignedWord(data + 4));
  target->SetTopOffset(SignedWord(data + 6));
  uint8_t* pixels = target->GetPixels();
  for (int32_t x = 0; x < width; ++x) {
    // One 4-byte offset per column, counted from the start of the file, follows the 8-byte header.
    size_t p = Long(data + 8 + static_cast<size_t>(x) * 4);
    int32_t row = 0;
    bool relative = false;
    // The validator has walked these posts: every one lies inside the bytes.
    while (data[p] != 0xFF) {
      const int32_t topdelta = data[p];
      const int32_t length = data[p + 1];
      row += topdelta;
      // A post is delta, length, one skipped byte, the pixels, one more skipped byte: pixels start
      // at p + 3 and the next post at p + length + 4.
      for (int32_t i = 0; i < length; ++i) {
        const int32_t y = row + i;
        if (y < 0 || y >= height) continue;
        const uint32_t colour = V_RawPalette32[data[p + 3 + i]] | 0xFF000000u;
        std::memcpy(pixels + (static_cast<size_t>(y) * width + x) * 4, &colour, 4);
      }
      const size_t next = p + static_cast<size_t>(length) + 4;
      // Rising top deltas are absolute; from the first post whose successor
      // does not rise, each delta adds to the previous start row.
      if (!relative) {
        // Deltas 0, 200, 254, 10 start at rows 0, 200, 254 and 264: 10 does not rise above 254, so
        // row is kept and added to from there on.
        if (topdelta < data[next])
          row = 0;
        else
          relative = true;
      }
      p = next;
    }
  }
  // Comes after the last pixel is drawn, because the swap happens once and would miss later ones.
  target->FixRGBOrder();
  return true;
}

}  // namespace quarn
