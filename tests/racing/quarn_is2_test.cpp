/*
 * Checks IS2 picture decoding from both ends: pictures encoded by the data tool must come back
 * pixel for pixel, and hand-written byte runs pin down the run format itself. MakeIS2 supplies
 * tool-written files together with the picture they came from, while RawIS2 wraps chosen run bytes
 * in a header. Both kinds go through TQuarnBitmap or the lump conversion. Warnings are observed by
 * swapping the global output hook, whose text gathers in one shared string. The last tests cover
 * the bitmap's accessors and resizing, and the trimming of container entry names.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "legacydata/ld_legacy.h"
#include "racing/quarn_pictures.h"

namespace quarn {

namespace {

// Shared by the capturing tests. It is emptied when a TCapturePrints is built and not when one
// ends, so a check on it belongs inside the life of the object that captured the text.
std::string printed;
void Capture(const std::string& text) { printed += text; }

// Captures the printed text for the life of the object.
class TCapturePrints {
 public:
  TCapturePrints() : old_(OutputHook) {
    printed.clear();
    OutputHook = Capture;
  }
  // Putting the earlier hook back here also covers a test that leaves early through a failed
  // ASSERT.
  ~TCapturePrints() { OutputHook = old_; }

 private:
  TOutputHook old_;
};

// The EXPECT forms are needed because ASSERT cannot be used in a function that returns a value.
// After a failure the test therefore goes on with whatever bytes were produced.
std::vector<uint8_t> MakeIS2(const std::string& name, int32_t w, int32_t h, bool rows, ldpicture_t& picture) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(LD_DrawPicture(name, w, h, picture)) << name;
  EXPECT_TRUE(LD_EncodeIS2(picture, rows, bytes, error)) << error;
  return bytes;
}

// An IS2 file around hand-written run data.
std::vector<uint8_t> RawIS2(int32_t w, int32_t h, bool rows, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> b = {'.', 'I', 'S', '2', static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
                            static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8)};
  // Bytes 8 to 15 stay zero, the row flag is byte 16, bytes 17 to 19 are zero, and the data length
  // fills bytes 20 to 23, lowest byte first. The run data thus starts at byte 24.
  b.resize(16, 0);
  b.push_back(rows ? 1 : 0);
  b.resize(20, 0);
  const uint32_t n = static_cast<uint32_t>(data.size());
  for (int32_t i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(n >> (8 * i)));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

void ExpectSamePixels(const TQuarnBitmap& bitmap, const ldpicture_t& picture, const std::string& what) {
  // A wrong size returns from this helper before the pixel loops, but the calling test goes on.
  ASSERT_EQ(bitmap.Width(), picture.width) << what;
  ASSERT_EQ(bitmap.Height(), picture.height) << what;
  // Every differing pixel is counted, but just the first five are described, so a badly decoded
  // large picture does not flood the log.
  int32_t wrong = 0;
  for (int32_t y = 0; y < picture.height; ++y)
    for (int32_t x = 0; x < picture.width; ++x)
      if (bitmap.GetPixel(x, y) != picture.At(x, y) && ++wrong <= 5)
        ADD_FAILURE() << what << " pixel (" << x << ", " << y << ") is " << int(bitmap.GetPixel(x, y))
                      << ", wanted " << int(picture.At(x, y));
  EXPECT_EQ(wrong, 0) << what;
}

}  // namespace

TEST(LegacyIS2, PicturesWrittenByTheToolDecodeToTheSamePixels) {
  struct Case {
    const char* picture;
    int32_t w, h;
    bool rows;
  };
  // The sizes sit around the limits of the format: 255 is the most one start, count or gap byte
  // can hold, longer lines need several runs, and 65534 is one below the size that the damage test
  // expects to be refused.
  const Case cases[] = {
      {"gradient", 1, 1, false},    {"gradient", 1, 1, true},    {"gradient", 320, 200, false},
      {"noise", 320, 200, true},    {"noise", 321, 201, false},  {"noise", 700, 500, true},
      {"rings", 64, 64, true},      {"sprite", 255, 255, false}, {"stripes", 255, 255, true},
      {"stripes", 600, 520, false}, {"stripes", 520, 600, true}, {"sparse", 65534, 1, false},
      {"sparse", 1, 65534, false},  {"sparse", 65534, 3, true},  {"sparse", 3, 65534, true},
      {"checker", 2, 255, false}, {"sparse", 2000, 1500, true}, {"sparse", 1500, 2000, false},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.picture) + " " + std::to_string(c.w) + "x" + std::to_string(c.h) +
                             (c.rows ? " rows" : " columns");
    ldpicture_t picture;
    const std::vector<uint8_t> bytes = MakeIS2(c.picture, c.w, c.h, c.rows, picture);
    TQuarnBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadIS2(bytes.data(), static_cast<int32_t>(bytes.size()))) << what;
    ExpectSamePixels(bitmap, picture, what);
  }
}

TEST(LegacyIS2, RunLinesFollowStartCountAndGapBytes) {
  // Width 3, column lines: (2, 3, [1 2 3], 0), (0, 0), (5, 1, [9], 2, 1, [8], 0).
  const std::vector<uint8_t> bytes = RawIS2(3, 10, false, {2, 3, 1, 2, 3, 0, 0, 0, 5, 1, 9, 2, 1, 8, 0});
  TQuarnBitmap bitmap;
  ASSERT_TRUE(bitmap.LoadIS2(bytes.data(), static_cast<int32_t>(bytes.size())));
  // Indexed by column, then row. A gap counts from the end of the run before it: in the last
  // column the 9 fills row 5, the position moves to 6, and the gap of 2 puts the 8 at row 8.
  // Pixels that no run reaches read 255.
  const uint8_t want[3][10] = {
      {255, 255, 1, 2, 3, 255, 255, 255, 255, 255},
      {255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
      {255, 255, 255, 255, 255, 9, 255, 255, 8, 255},
  };
  for (int32_t x = 0; x < 3; ++x)
    for (int32_t y = 0; y < 10; ++y) EXPECT_EQ(bitmap.GetPixel(x, y), want[x][y]) << x << "," << y;

  // Row lines write along the rows.
  const std::vector<uint8_t> rowbytes = RawIS2(4, 2, true, {1, 2, 7, 6, 0, 0, 0});
  // The same bitmap is loaded again, so the 3 by 10 picture must give way fully to the 4 by 2 one.
  // Row 0 starts at 1 with two pixels, 7 and 6; row 1 is the empty line (0, 0).
  ASSERT_TRUE(bitmap.LoadIS2(rowbytes.data(), static_cast<int32_t>(rowbytes.size())));
  EXPECT_EQ(bitmap.GetPixel(0, 0), 255);
  EXPECT_EQ(bitmap.GetPixel(1, 0), 7);
  EXPECT_EQ(bitmap.GetPixel(2, 0), 6);
  EXPECT_EQ(bitmap.GetPixel(3, 0), 255);
  for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(bitmap.GetPixel(x, 1), 255);
}

TEST(LegacyIS2, PositionsOutsideThePictureAreClipped) {
  // Height 4: a run of 5 from row 2 and a gap that leads far below the picture.
  const std::vector<uint8_t> bytes = RawIS2(2, 4, false, {2, 5, 1, 2, 3, 4, 5, 200, 3, 6, 6, 6, 0, 255, 1, 9, 0});
  TQuarnBitmap bitmap;
  TCapturePrints capture;
  ASSERT_TRUE(bitmap.LoadIS2(bytes.data(), static_cast<int32_t>(bytes.size())));
  // Clipping is not damage, so it prints no warning.
  EXPECT_EQ(printed, "");
  // Of the run of 5, rows 2 and 3 take 1 and 2, and the rest is dropped. Dropped pixels must still
  // be read past, or the second column would start at the wrong byte. That column starts at 255,
  // so its 9 lands nowhere.
  const uint8_t want[2][4] = {{255, 255, 1, 2}, {255, 255, 255, 255}};
  for (int32_t x = 0; x < 2; ++x)
    for (int32_t y = 0; y < 4; ++y) EXPECT_EQ(bitmap.GetPixel(x, y), want[x][y]) << x << "," << y;
}

TEST(LegacyIS2, DamagedPicturesWarnAndGiveAnEmptyPicture) {
  ldpicture_t picture;
  const std::vector<uint8_t> good = MakeIS2("noise", 40, 30, false, picture);
  // Both patch helpers take the vector by value, so each case damages its own copy and the good
  // file stays whole for the next.
  const auto patch16 = [](std::vector<uint8_t> b, size_t at, int32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
    return b;
  };
  const auto patch32 = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
    for (int32_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  };
  // The header takes 24 bytes, so this is the true data length, and one more already points past
  // the end.
  const uint32_t length = static_cast<uint32_t>(good.size() - 24);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"width 0", patch16(good, 4, 0)},
      {"height 0", patch16(good, 6, 0)},
      {"width 65535", patch16(good, 4, 65535)},
      {"height 65535", patch16(good, 6, 65535)},
      {"length past the end", patch32(good, 20, length + 1)},
      {"negative length", patch32(good, 20, 0x80000000u)},
      {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
      // More lines than the data holds: the height grows, the lines do not.
      {"lines missing", patch16(patch32(good, 20, length), 4, 41)},
      // The data ends inside a run.
      {"run overruns", RawIS2(1, 10, false, {0, 5, 1, 2})},
  };
  // Cutting the data short while the length field still says the whole makes it point past the end.
  cases.push_back({"file cut short", std::vector<uint8_t>(good.begin(), good.end() - 10)});
  for (const Case& c : cases) {
    TQuarnBitmap bitmap;
    // A size other than zero beforehand shows that the failed load itself empties the bitmap.
    bitmap.SetSize(5, 5);
    TCapturePrints capture;
    EXPECT_FALSE(bitmap.LoadIS2(c.bytes.data(), static_cast<int32_t>(c.bytes.size()))) << c.what;
    EXPECT_EQ(bitmap.Width(), 0) << c.what;
    EXPECT_EQ(bitmap.Height(), 0) << c.what;
    // rfind with position 0 can match just at the start, so this tests the prefix and leaves the
    // rest of the message free.
    EXPECT_EQ(printed.rfind("I_Warning: TQuarnBitmap.LoadIS2(): ", 0), 0u) << c.what << ": " << printed;
  }

  // Without the magic the bitmap is left as it was and nothing is said.
  std::vector<uint8_t> other = good;
  other[1] = 'X';
  TQuarnBitmap bitmap;
  bitmap.SetSize(5, 5);
  TCapturePrints capture;
  EXPECT_FALSE(bitmap.LoadIS2(other.data(), static_cast<int32_t>(other.size())));
  EXPECT_EQ(bitmap.Width(), 5);
  EXPECT_EQ(printed, "");
}

TEST(LegacyIS2, ConversionReadsOnlyTheEntryAndDropsTheLastWallColumn) {
  ldpicture_t picture;
  const std::vector<uint8_t> bytes = MakeIS2("noise", 65, 64, false, picture);
  int32_t w = 0, h = 0;
  const std::vector<uint8_t> lump =
      QB_ConvertIS2Picture(bytes.data(), static_cast<int32_t>(bytes.size()), true, false, w, h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 64);
  // Stops the test before the header bytes below are read from a lump that is too short.
  ASSERT_GE(lump.size(), 8u);
  EXPECT_EQ(lump[0] | (lump[1] << 8), 64);
  EXPECT_EQ(lump[4] | (lump[5] << 8), 32);  // default left offset
  EXPECT_EQ(lump[6] | (lump[7] << 8), 64);  // default top offset

  // An entry whose length field claims more than the entry holds is refused
  // whole; an entry that is no IS2 gives an empty picture.
  std::vector<uint8_t> shortened(bytes.begin(), bytes.end() - 1);
  TCapturePrints capture;
  const std::vector<uint8_t> refused =
      QB_ConvertIS2Picture(shortened.data(), static_cast<int32_t>(shortened.size()), false, false, w, h);
  // Both still held 64 from the first conversion, so the zeros show that a refused entry resets
  // them.
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(refused, std::vector<uint8_t>(8, 0));
  const uint8_t text[] = "not a picture";
  // The text is 14 bytes with its final NUL, shorter than an IS2 header.
  EXPECT_EQ(QB_ConvertIS2Picture(text, sizeof text, false, true, w, h), std::vector<uint8_t>(8, 0));
}

TEST(LegacyBitmap, AccessorsStayInsideAndResizingKeepsBytes) {
  TQuarnBitmap bitmap;
  bitmap.SetSize(3, 2);
  // Stored column by column, the bytes are 1, 2, 11, 12, 21, 22.
  for (int32_t x = 0; x < 3; ++x)
    for (int32_t y = 0; y < 2; ++y) bitmap.SetPixel(x, y, static_cast<uint8_t>(10 * x + y + 1));
  bitmap.SetPixel(-1, 0, 99);
  bitmap.SetPixel(3, 0, 99);
  bitmap.SetPixel(0, 2, 99);
  EXPECT_EQ(bitmap.GetPixel(-1, 0), 0);
  // With a height of 2, an unchecked row 2 of column 0 would reach the first byte of column 1 and
  // read 11.
  EXPECT_EQ(bitmap.GetPixel(0, 2), 0);
  EXPECT_EQ(bitmap.GetPixel(2, 1), 22);
  // Column storage: narrowing drops the right column and keeps the others.
  bitmap.SetWidth(2);
  EXPECT_EQ(bitmap.GetPixel(1, 1), 12);
  EXPECT_EQ(bitmap.GetPixel(2, 1), 0);
  // A new height keeps the bytes, not the layout: (1, 0) now reads byte 3.
  bitmap.SetHeight(3);
  // The bytes left after narrowing are 1, 2, 11, 12. With three rows to a column, column 1 begins
  // at byte 3, which holds the 12 that was at (1, 1) before.
  EXPECT_EQ(bitmap.GetPixel(1, 0), 12);
}

TEST(LegacyEntryNames, StopAtTheFirstNulAndAreTrimmed) {
  struct Case {
    const char* field;  // 24 bytes
    const char* want;
  };
  const Case cases[] = {
      {"GRAFS.PAL\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", "GRAFS.PAL"},
      {"  12.IS2 \t\0junk after nul\0", "12.IS2"},
      {"ABCDEFGHIJKLMNOPQRSTUVWX", "ABCDEFGHIJKLMNOPQRSTUVWX"},
      {"\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", ""},
  };
  // The name of 24 letters leaves no NUL inside its field, so all of them must come back. In the
  // second case the blanks and the tab before the NUL are trimmed and the text after it is
  // ignored.
  for (const Case& c : cases) EXPECT_EQ(QB_GetVOZEntryName(c.field), c.want) << c.want;
}

}  // namespace quarn
