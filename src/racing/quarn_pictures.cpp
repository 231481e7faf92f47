/*
 * Turns IS2 run-line data, 320-pixel PIX rows and paletted pictures into column-picture lumps.
 * Row-stored input is transposed into column storage on the way, and every encoder ends in
 * QB_EncodePatch, which cuts each column into runs and passes them to a TColumnWriter that appends
 * the posts. IS2 data goes through a TQuarnBitmap, whose pixels are already stored by columns,
 * while PIX data is first wrapped in the small header the row encoders expect. Index 255 means a
 * transparent pixel unless the caller asks for an opaque picture. A size that does not fit its
 * data gives a warning and a lump that is only a header.
 */
#include "racing/quarn_pictures.h"

#include <cstring>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "video/v_video.h"

namespace quarn {

namespace {

int32_t ReadUInt16(const uint8_t* p) { return p[0] | (p[1] << 8); }
// The cast to int16 keeps the sign, so bytes FF FF read as -1; the encoders test for negative
// sizes because of this.
int32_t ReadInt16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
int32_t ReadInt32(const uint8_t* p) {
  // Each byte is widened to unsigned before the shift, since a top byte of 128 or more would not
  // fit a signed int shifted by 24.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Little-endian, low 16 bits only: 320 is stored as 64, 1. The bytes must exist already, because
// nothing here grows the vector.
void PutInt16(std::vector<uint8_t>& out, size_t at, int32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutInt32(std::vector<uint8_t>& out, size_t at, int32_t v) {
  for (int32_t i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// Largest size a column-picture header holds.
constexpr int32_t kMaxPatchSide = 32767;

// The largest IS2 picture decoded: as many pixels as a track's map flat.
constexpr int32_t kMaxIS2Pixels = 4096 * 4096;

// The posts of one column: absolute while every post starts at row 254 or
// above the last and fits one length byte, which is all the legacy pictures
// need; past that, relative posts of at most 254 rows, with empty posts to
// step further than one delta byte reaches.
class TColumnWriter {
 public:
  // One writer serves one column: the row state below starts afresh with each, while the output
  // vector is shared.
  explicit TColumnWriter(std::vector<uint8_t>& out) : out_(out) {}

  // Runs must arrive from top to bottom without overlap, since both kinds of post can only step
  // downwards.
  void Post(int32_t start, const uint8_t* pixels, int32_t length) {
    if (!relative_ && start <= 254 && start > lastdelta_ && length <= 255) {
      Write(start, pixels, length);
      lastdelta_ = start;
      row_ = start;
      return;
    }
    // Entered once per column, at the first run that cannot be absolute. A column without posts
    // first gets an empty one at row 0, so that the zero delta after it has a post it is not
    // above.
    if (!relative_) {
      // A delta not above the last one turns the column relative from here.
      if (lastdelta_ < 0) Write(0, nullptr, 0);
      Write(0, nullptr, 0);
      relative_ = true;
      if (lastdelta_ > 0) row_ = lastdelta_;
    }
    // A run longer than 254 rows is cut up. With 300 rows from row 0, the posts are delta 0 with
    // 254 pixels, then delta 254 with 46.
    while (length > 0) {
      const int32_t n = IntMin(length, 254);
      // Empty posts carry the row forward. From row 0 to a run at row 600, two of them reach row
      // 508 and the real post then has delta 92.
      while (start - row_ > 254) {
        Write(254, nullptr, 0);
        row_ += 254;
      }
      Write(start - row_, pixels, n);
      // Deltas are measured from the top of the previous post, not from its end.
      row_ = start;
      start += n;
      pixels += n;
      length -= n;
    }
  }

 private:
  // A post is delta, length, a zero byte, the pixels and another zero byte, so an empty post takes
  // four bytes. Delta and length must fit a byte, which Post ensures.
  void Write(int32_t delta, const uint8_t* pixels, int32_t length) {
    out_.push_back(static_cast<uint8_t>(delta));
    out_.push_back(static_cast<uint8_t>(length));
    out_.push_back(0);
    if (length > 0) out_.insert(out_.end(), pixels, pixels + length);
    out_.push_back(0);
  }

  std::vector<uint8_t>& out_;
  bool relative_ = false;
  // Starts at -1 so that a first run at row 0 still counts as below the last post.
  int32_t lastdelta_ = -1;
  int32_t row_ = 0;
};

}  // namespace

// A name may fill all 24 bytes without a NUL, so its length is counted rather than left to a
// terminator.
std::string QB_GetVOZEntryName(const char* field) {
  size_t n = 0;
  while (n < 24 && field[n] != '\0') ++n;
  return TrimText(std::string_view(field, n));
}

// ---------------------------------------------------------------------------
// TQuarnBitmap
// ---------------------------------------------------------------------------

void TQuarnBitmap::SetSize(int32_t width, int32_t height) {
  width = IntMax(width, 0);
  height = IntMax(height, 0);
  if (width == width_ && height == height_) return;
  // The sizes are stored only after the resize, so an allocation that throws leaves them matching
  // the old block.
  pixels_.resize(static_cast<size_t>(width) * height);
  width_ = width;
  height_ = height;
}

void TQuarnBitmap::SetWidth(int32_t width) { SetSize(width, height_); }

// The kept bytes are read with the new column length. Going from 2x3 to 2x2, byte 2 changes from
// pixel (0, 2) to pixel (1, 0).
void TQuarnBitmap::SetHeight(int32_t height) { SetSize(width_, height); }

uint8_t TQuarnBitmap::GetPixel(int32_t x, int32_t y) const {
  if (x < 0 || x >= width_ || y < 0 || y >= height_) return 0;
  return pixels_[static_cast<size_t>(x) * height_ + y];
}

void TQuarnBitmap::SetPixel(int32_t x, int32_t y, uint8_t value) {
  if (x < 0 || x >= width_ || y < 0 || y >= height_) return;
  pixels_[static_cast<size_t>(x) * height_ + y] = value;
}

// The header gives width at 4, height at 6, the line direction in bit 0 of byte 16 and the data
// length at 20; run data starts at 24. All header checks come before SetSize, so pixels are only
// touched once the sizes are known to be plausible.
bool TQuarnBitmap::LoadIS2(const uint8_t* buffer, int32_t size) {
  if (buffer == nullptr || size < 4 || std::memcmp(buffer, ".IS2", 4) != 0) return false;
  // Emptying the bitmap here means a failure halfway through the lines leaves no partly decoded
  // picture behind.
  const auto damaged = [this](const std::string& why) {
    I_Warning("TQuarnBitmap.LoadIS2(): " + why + "\r\n");
    SetSize(0, 0);
    return false;
  };
  if (size < 24) return damaged(FormatText("header cut short at %d bytes", size));
  const int32_t width = ReadUInt16(buffer + 4);
  const int32_t height = ReadUInt16(buffer + 6);
  if (width == 0 || height == 0 || width == 0xFFFF || height == 0xFFFF)
    return damaged(FormatText("bad picture size %dx%d", width, height));
  const bool rows = (buffer[16] & 1) != 0;
  const int32_t length = ReadInt32(buffer + 20);
  if (length < 0 || length > size - 24)
    return damaged(FormatText("data length %d past the end of %d bytes", length, size - 24));
  // Checked before anything is allocated: every line takes at least its
  // start byte, and no picture is larger than the largest flat.
  if (static_cast<int64_t>(width) * height > kMaxIS2Pixels)
    return damaged(FormatText("picture of %dx%d is larger than %d pixels", width, height, kMaxIS2Pixels));
  if ((rows ? height : width) > length)
    return damaged(FormatText("%d lines cannot be held in %d bytes of run data", rows ? height : width, length));

  SetSize(width, height);
  // Pixels that no run covers keep 255, the transparent index. The fill is needed even at an
  // unchanged size, where SetSize keeps the old bytes.
  std::memset(pixels_.data(), 255, pixels_.size());
  const uint8_t* data = buffer + 24;
  const int32_t lines = rows ? height : width;
  const int64_t linelength = rows ? width : height;
  // Bytes past the data length read as 0, which ends a line.
  const auto at = [&](int32_t pos) -> int32_t { return pos < length ? data[pos] : 0; };
  // Runs on across all lines: each line starts directly after the zero that ended the one before.
  int32_t pos = 0;
  for (int32_t line = 0; line < lines; ++line) {
    if (pos >= length) return damaged(FormatText("run lines end at line %d of %d", line, lines));
    int64_t p = data[pos++];
    // After the start position come run length, pixels and gap in turn, until a zero length or
    // gap. The bytes 3, 2, A, B, 4, 1, C, 0 put A and B at positions 3 and 4, skip four, put C at
    // 9 and end the line.
    for (;;) {
      const int32_t n = at(pos++);
      if (n == 0) break;
      if (n > length - pos) return damaged(FormatText("a run of line %d passes the end of the data", line));
      // Positions outside the line are not written.
      const int64_t first = p < 0 ? -p : 0;
      // Clips the run at the line's end but still consumes all its bytes. With a line of 10, a run
      // of 5 at position 8 writes two pixels and pos moves on by 5.
      const int64_t last = p + n > linelength ? linelength - p : n;
      if (last > first) {
        if (rows) {
          // In column storage the next pixel of a row lies height bytes further on, so a row run
          // is written with that stride; a column run can be copied in one piece.
          uint8_t* d = pixels_.data() + line;
          for (int64_t i = first; i < last; ++i) d[(p + i) * height] = data[pos + i];
        } else {
          std::memcpy(pixels_.data() + static_cast<size_t>(line) * height + p + first, data + pos + first,
                      static_cast<size_t>(last - first));
        }
      }
      p += n;
      pos += n;
      const int32_t gap = at(pos++);
      if (gap == 0) break;
      p += gap;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Column-picture encoders
// ---------------------------------------------------------------------------

std::vector<uint8_t> QB_EncodePatch(const uint8_t* pixels, int32_t width, int32_t height, bool opaque,
                                    int32_t leftoffset, int32_t topoffset) {
  // Eight zero bytes are a complete header of a 0 x 0 picture, which is what a refused size
  // returns.
  std::vector<uint8_t> out(8, 0);
  if (width < 0 || height < 0 || width > kMaxPatchSide || height > kMaxPatchSide) {
    I_WarningFmt("QB_EncodePatch(): a picture of %dx%d does not fit a column picture\r\n", width, height);
    return out;
  }
  if (leftoffset == QB_DEFAULTOFFSET) leftoffset = width / 2;
  if (topoffset == QB_DEFAULTOFFSET) topoffset = height;
  PutInt16(out, 0, width);
  PutInt16(out, 2, height);
  PutInt16(out, 4, leftoffset);
  PutInt16(out, 6, topoffset);
  // The offset table is reserved before any post is written, and each entry is filled with the
  // current output size when its column begins. For 320 columns the first one starts at byte 1288.
  out.resize(8 + 4 * static_cast<size_t>(width));
  for (int32_t x = 0; x < width; ++x) {
    PutInt32(out, 8 + 4 * static_cast<size_t>(x), static_cast<int32_t>(out.size()));
    const uint8_t* column = pixels + static_cast<size_t>(x) * height;
    TColumnWriter writer(out);
    int32_t start = -1;
    // Runs one step past the last row so that a run touching the bottom is closed as well; the
    // height test comes first, so that row is not read.
    for (int32_t y = 0; y <= height; ++y) {
      const bool inrun = y < height && (opaque || column[y] != 255);
      if (inrun && start < 0) start = y;
      if (!inrun && start >= 0) {
        writer.Post(start, column + start, y - start);
        start = -1;
      }
    }
    // 0xFF marks the column's end and cannot be mistaken for a post, as the writer keeps deltas to
    // 254 or less. A fully transparent column is just these two bytes.
    out.push_back(0xFF);
    out.push_back(0x00);
  }
  return out;
}

std::vector<uint8_t> QB_EncodeRowPatch(const uint8_t* picture, int32_t size, bool opaque) {
  const int32_t width = size >= 4 ? ReadInt16(picture) : 0;
  const int32_t height = size >= 4 ? ReadInt16(picture + 2) : 0;
  // A buffer under 4 bytes is refused here too: its size counts as 0 x 0, and 0 is more than the
  // negative size - 4.
  if (width < 0 || height < 0 || static_cast<int64_t>(width) * height > size - 4) {
    I_WarningFmt("QB_EncodeRowPatch(): picture of %dx%d in %d bytes\r\n", width, height, size);
    return QB_EncodePatch(nullptr, 0, 0, opaque, 0, 0);
  }
  std::vector<uint8_t> columns(picture + 4, picture + 4 + static_cast<size_t>(width) * height);
  QB_TransposeBytes(columns.data(), width, height);
  return QB_EncodePatch(columns.data(), width, height, opaque, 0, 0);
}

std::vector<uint8_t> QB_EncodePalettedPix(const uint8_t* picture, int32_t size, bool opaque,
                                          const uint32_t* colourtable) {
  const int32_t width = size >= 800 ? ReadInt16(picture + 2) : 0;
  const int32_t height = size >= 800 ? ReadInt16(picture + 4) : 0;
  if (size < 800 || width < 0 || height < 0 || static_cast<int64_t>(width) * height > size - 800) {
    I_WarningFmt("QB_EncodePalettedPix(): picture of %dx%d in %d bytes\r\n", width, height, size);
    return QB_EncodePatch(nullptr, 0, 0, opaque, 0, 0);
  }
  // Every pixel of one palette index gets the same answer.
  uint8_t nearest[256];
  const uint8_t* palette = picture + 32;
  for (int32_t i = 0; i < 256; ++i) {
    // Scales 6-bit values to 8 bits, so 63 becomes 252; the cap keeps a byte of 64 or more from
    // spilling into the next colour channel.
    const uint32_t r = static_cast<uint32_t>(IntMin(palette[3 * i] * 4, 255));
    const uint32_t g = static_cast<uint32_t>(IntMin(palette[3 * i + 1] * 4, 255));
    const uint32_t b = static_cast<uint32_t>(IntMin(palette[3 * i + 2] * 4, 255));
    nearest[i] = static_cast<uint8_t>(V_FindNearestColor(colourtable, (r << 16) | (g << 8) | b, 16, 239));
  }
  const size_t count = static_cast<size_t>(width) * height;
  std::vector<uint8_t> rows(4 + count);
  rows[0] = picture[2];
  rows[1] = picture[3];
  rows[2] = picture[4];
  rows[3] = picture[5];
  // With the search held to 16..239, no pixel turns into 255, so the picture has no transparent
  // parts even when opaque is false.
  for (size_t i = 0; i < count; ++i) rows[4 + i] = nearest[picture[800 + i]];
  return QB_EncodeRowPatch(rows.data(), static_cast<int32_t>(rows.size()), opaque);
}

void QB_TransposeBytes(uint8_t* buffer, int32_t a, int32_t b) {
  if (a <= 0 || b <= 0) return;
  // The copy is needed because reads and writes overlap. With a = 3 and b = 2, the rows 1 2 3 and
  // 4 5 6 become 1 4 2 5 3 6.
  const std::vector<uint8_t> rows(buffer, buffer + static_cast<size_t>(a) * b);
  for (int32_t y = 0; y < b; ++y)
    for (int32_t x = 0; x < a; ++x) buffer[static_cast<size_t>(x) * b + y] = rows[static_cast<size_t>(y) * a + x];
}

// ---------------------------------------------------------------------------
// Container picture conversions
// ---------------------------------------------------------------------------

std::vector<uint8_t> QB_ConvertIS2Picture(const uint8_t* entry, int32_t size, bool removelastcolumn, bool opaque,
                                          int32_t& width, int32_t& height) {
  TQuarnBitmap bitmap;
  // The result can be ignored: on failure the new bitmap is still, or again, 0 x 0, and the
  // encoder returns a bare header.
  bitmap.LoadIS2(entry, size);
  if (removelastcolumn && bitmap.Width() > 0) bitmap.SetWidth(bitmap.Width() - 1);
  width = bitmap.Width();
  height = bitmap.Height();
  return QB_EncodePatch(bitmap.Pixels(), width, height, opaque);
}

std::vector<uint8_t> QB_ConvertPIXPicture(const uint8_t* pix, int32_t size, const uint8_t* pal, int32_t palsize,
                                          bool opaque, const uint32_t* colourtable) {
  // Only whole rows count: 64100 bytes give 200 rows and the last 100 bytes are dropped.
  int32_t height = IntMax(size, 0) / 320;
  if (height > kMaxPatchSide) {
    I_WarningFmt("QB_ConvertPIXPicture(): %d rows do not fit a column picture\r\n", height);
    height = 0;
  }
  const size_t count = static_cast<size_t>(320) * height;
  if (pal != nullptr) {
    if (palsize < 768) I_WarningFmt("QB_ConvertPIXPicture(): palette of %d bytes, 768 expected\r\n", palsize);
    // Lays the data out as QB_EncodePalettedPix reads it. A palette shorter than 768 bytes leaves
    // its remaining colours at zero, and longer ones are cut.
    std::vector<uint8_t> picture(800 + count, 0);
    picture[2] = 320 & 0xFF;
    picture[3] = 320 >> 8;
    picture[4] = static_cast<uint8_t>(height);
    picture[5] = static_cast<uint8_t>(height >> 8);
    std::memcpy(picture.data() + 32, pal, static_cast<size_t>(ClampInt(palsize, 0, 768)));
    if (count > 0) std::memcpy(picture.data() + 800, pix, count);
    return QB_EncodePalettedPix(picture.data(), static_cast<int32_t>(picture.size()), opaque, colourtable);
  }
  std::vector<uint8_t> picture(4 + count);
  picture[0] = 320 & 0xFF;
  picture[1] = 320 >> 8;
  picture[2] = static_cast<uint8_t>(height);
  picture[3] = static_cast<uint8_t>(height >> 8);
  if (count > 0) std::memcpy(picture.data() + 4, pix, count);
  // Each replacement copies the left neighbour after that one was handled, so 100, 3, 250 becomes
  // 100, 100, 100. Index 0 is kept, and the first pixel stays as it is, having no predecessor.
  uint8_t* p = picture.data() + 4;
  // Keeps the reserved palette ranges out of the picture. A partial last row
  // is not part of the picture, and nothing before it depends on it.
  for (size_t i = 1; i < count; ++i)
    if (p[i] != 0 && (p[i] < 16 || p[i] > 239)) p[i] = p[i - 1];
  // Must follow the replacement above, which would take a 255 written earlier for a reserved
  // colour and overwrite it with its neighbour.
  if (!opaque) {
    for (size_t i = 0; i < count; ++i) {
      if (p[i] == 0)
        p[i] = 255;
      else if (p[i] == 191)
        p[i] = 190;
    }
  }
  return QB_EncodeRowPatch(picture.data(), static_cast<int32_t>(picture.size()), opaque);
}

}  // namespace quarn
