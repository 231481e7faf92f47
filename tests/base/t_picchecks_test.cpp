/*
 * Feeds hand-built PCX headers and column pictures to the two checks that decide whether raw bytes
 * are such a picture. Two builders assemble the bytes, and tables of cases run them through the
 * checks, naming the case when an answer is wrong. Many rejected rows spoil just one thing in an
 * otherwise accepted picture, so a failure points at the rule that broke.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/t_picchecks.h"
#include "datafiles_fixture.h"

namespace quarn {

namespace {

using test::Le16;
using test::Le32;

std::string PcxHeader(int manufacturer, int version, int encoding, int bits, int planes, int xmin, int ymin, int xmax,
                      int ymax) {
  std::string h(128, '\0');
  h[0] = static_cast<char>(manufacturer);
  h[1] = static_cast<char>(version);
  h[2] = static_cast<char>(encoding);
  h[3] = static_cast<char>(bits);
  // The four window edges are 16-bit values side by side at bytes 4 to 11. Replacing eight bytes
  // with eight keeps the length at 128, so the plane count still lands at byte 65.
  h.replace(4, 8, Le16(xmin) + Le16(ymin) + Le16(xmax) + Le16(ymax));
  h[65] = static_cast<char>(planes);
  return h;
}

TEST(PictureChecks, PcxHeaders) {
  struct Case {
    std::string header;
    bool valid;
    const char* what;
  };
  // Window edges are inclusive: 10 to 10 + 4094 is 4095 pixels wide and passes, while 0 to 4095 is
  // 4096 and fails. Likewise 20 to 20 + 8191 is 8192 rows and passes, and 0 to 8192 is one row too
  // many.
  const Case cases[] = {
      {PcxHeader(10, 5, 1, 8, 1, 0, 0, 319, 199), true, "8-bit picture"},
      {PcxHeader(10, 0, 0, 1, 1, 0, 0, 0, 0), true, "1-pixel, version 0"},
      {PcxHeader(10, 3, 1, 8, 3, 10, 20, 10 + 4094, 20 + 8191), true, "widest and highest window"},
      {PcxHeader(10, 2, 1, 4, 1, 0, 0, 15, 15), true, "4 bits, one plane"},
      {PcxHeader(10, 5, 1, 8, 4, 0, 0, 15, 15), true, "32 bits in planes"},
      {PcxHeader(11, 5, 1, 8, 1, 0, 0, 15, 15), false, "manufacturer"},
      {PcxHeader(10, 1, 1, 8, 1, 0, 0, 15, 15), false, "version 1"},
      {PcxHeader(10, 6, 1, 8, 1, 0, 0, 15, 15), false, "version 6"},
      {PcxHeader(10, 5, 2, 8, 1, 0, 0, 15, 15), false, "encoding"},
      {PcxHeader(10, 5, 1, 8, 1, 0, 0, 4095, 15), false, "too wide"},
      {PcxHeader(10, 5, 1, 8, 1, 0, 0, 15, 8192), false, "too high"},
      {PcxHeader(10, 5, 1, 8, 1, 20, 0, 10, 15), false, "right edge left of the left edge"},
      {PcxHeader(10, 5, 1, 8, 2, 0, 0, 15, 15), true, "8 bits in two planes"},
      {PcxHeader(10, 5, 1, 8, 5, 0, 0, 15, 15), false, "8 bits in five planes"},
      {PcxHeader(10, 5, 1, 2, 3, 0, 0, 15, 15), false, "2 bits in three planes"},
      {PcxHeader(10, 5, 1, 2, 1, 0, 0, 15, 15), false, "2 bits"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(T_IsValidPCXHeader(reinterpret_cast<const uint8_t*>(c.header.data())), c.valid) << c.what;
}

// A column picture: width, height, offsets, then the columns given as their
// post bytes.
std::string Patch(int width, int height, const std::vector<std::string>& columns) {
  std::string head = Le16(width) + Le16(height) + Le16(0) + Le16(0);
  std::string offsets;
  std::string data;
  // Column offsets count from the start of the picture, past the 8-byte header and 4 bytes per
  // offset. Two columns of 7 bytes therefore start at 16 and 23.
  const int32_t start = 8 + 4 * static_cast<int32_t>(columns.size());
  for (const std::string& c : columns) {
    offsets += Le32(start + static_cast<int32_t>(data.size()));
    data += c;
  }
  return head + offsets + data;
}

TEST(PictureChecks, ColumnPictures) {
  const std::string post2 = std::string("\0\2\0\5\6\0", 6);  // top 0, two pixels
  struct Case {
    std::string bytes;
    int32_t count;  // bytes handed to the check; -1: all of them
    bool valid;
    const char* what;
  };
  const Case cases[] = {
      {Patch(2, 2, {post2 + "\xFF", post2 + "\xFF"}), -1, true, "two columns"},
      {Patch(1, 8, {post2 + std::string("\4\2\0\7\7\0\xFF", 7)}), -1, true, "two posts"},
      {Patch(1, 0, {"\xFF"}), -1, true, "empty column"},
      {Patch(0, 0, {}), -1, true, "no columns"},
      {Patch(1, 2, {post2 + "\xFF"}), 10, false, "offsets cut off"},
      {Patch(1, 2, {post2 + "\xFF"}), 16, false, "post cut off"},
      {Patch(1, 2, {post2}), -1, false, "no end of column"},
      {Patch(8193, 2, {}), -1, false, "too wide"},
      {Patch(1, 1025, {"\xFF"}), -1, false, "too high"},
      {Patch(-1, 2, {}), -1, false, "negative width"},
      {Le16(1) + Le16(1) + Le16(0) + Le16(0) + Le32(400) + "\xFF", -1, false, "offset past the end"},
      {Le16(1) + Le16(1) + Le16(0) + Le16(0) + Le32(2) + "\xFF", -1, false, "offset into the header"},
      {"abc", -1, false, "shorter than a header"},
  };
  for (const Case& c : cases) {
    TDMemoryStream s;
    // Three bytes in front make the picture start at 3, so offsets taken from the start of the
    // stream would miss the columns.
    s.Write("pad", 3);
    s.Write(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    // The smaller counts hide bytes the stream does hold: the picture has 19 bytes, 10 ends inside
    // its one offset and 16 inside the post that starts at 12.
    const int32_t count = c.count < 0 ? static_cast<int32_t>(c.bytes.size()) : c.count;
    EXPECT_EQ(T_IsValidPatchLump(s, 3, count), c.valid) << c.what;
  }
  // A range that cannot be read whole is no picture.
  const std::string good = Patch(1, 2, {post2 + "\xFF"});
  TDMemoryStream s;
  s.Write(good.data(), static_cast<int32_t>(good.size()));
  // Both ranges run one byte past the end of the stream, this one by its length and the next by
  // its start.
  EXPECT_FALSE(T_IsValidPatchLump(s, 0, static_cast<int32_t>(good.size()) + 1));
  EXPECT_FALSE(T_IsValidPatchLump(s, 1, static_cast<int32_t>(good.size())));
}

}  // namespace

}  // namespace quarn
