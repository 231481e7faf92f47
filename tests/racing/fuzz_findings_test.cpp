// Inputs found by fuzzing the legacy container and its pictures: each goes
// through the public routine, gives its warning, and the rest still converts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container_fixture.h"
#include "legacydata/ld_game.h"
#include "legacydata/ld_legacy.h"
#include "racing/quarn_mapflats.h"
#include "racing/quarn_pictures.h"
#include "racing/quarn_xlat_wad.h"
#include "support/test_support.h"

namespace quarn {

using test::FindLump;
using test::wadlump_t;

namespace {

// An IS2 header (width, height, columns) with its run data.
std::vector<uint8_t> IS2Bytes(int32_t w, int32_t h, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> b = {'.', 'I', 'S', '2', static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
                            static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8)};
  // Bytes 8 to 19 stay zero, byte 16 among them, which one case below sets. The data length goes
  // into bytes 20 to 23, low byte first, and the data starts at 24.
  b.resize(24, 0);
  const uint32_t n = static_cast<uint32_t>(data.size());
  for (int32_t i = 0; i < 4; ++i) b[20 + i] = static_cast<uint8_t>(n >> (8 * i));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// Every column an empty line (start byte, zero count).
std::vector<uint8_t> EmptyColumns(int32_t w, int32_t h) {
  std::vector<uint8_t> data;
  // Two bytes a column whatever the height: 4096 columns take 8192 bytes, which is how a very
  // large picture can come from little data.
  for (int32_t x = 0; x < w; ++x) data.insert(data.end(), {0, 0});
  return IS2Bytes(w, h, data);
}

std::vector<uint8_t> SmallPicture() {
  ldpicture_t p;
  p.width = 6;
  p.height = 4;
  p.pixels.assign(24, 40);
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(LD_EncodeIS2(p, false, out, error)) << error;
  return out;
}

// A palette, two tiles, a wall, a picture and one whole track.
std::vector<ldentry_t> TrackEntries() {
  uint8_t palette[768];
  LD_MakeGamePalette(palette);
  std::vector<uint8_t> tiles = LD_MakeTileSet();
  tiles.resize(2 * MAPTILESIZE);
  const ldtrack_t track = LD_MakeTrack(0);
  // The names are the ones SetEntry looks for. A test replaces one entry and leaves the others
  // whole, so a lump that goes missing is the work of that entry.
  return {{"GRAFS.PAL", LD_EncodePalette(palette, true)},
          {"GRAFS.DAT", tiles},
          {"1.IS2", SmallPicture()},
          {"TITLE.IS2", SmallPicture()},
          {"MAP00.DAT", track.dat},
          {"MAP00.SEC", track.sec},
          {"MAP00.PTH", track.pth}};
}

// A name should be in the list once, as the bytes are moved away at the first match. An unknown
// name changes nothing.
void SetEntry(std::vector<ldentry_t>& entries, const std::string& name, std::vector<uint8_t> bytes) {
  for (ldentry_t& e : entries)
    if (e.name == name) e.data = std::move(bytes);
}

}  // namespace

TEST(FuzzFindings, AnIS2HeaderLargerThanItsDataIsRefusedBeforeAllocating) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool loads;
    const char* warning;
  };
  // The size cases show a limit on the whole picture, not on one side: 4096 x 4096 loads and one
  // more column is refused, yet a single line of 65534 pixels loads.
  const Case cases[] = {
      // 25 bytes whose header says 65528 x 62241: four gigabytes from one byte.
      {"huge header over one byte", IS2Bytes(65528, 62241, {0}), false, "picture of 65528x62241 is larger than"},
      {"more columns than data bytes", IS2Bytes(300, 2, std::vector<uint8_t>(100, 0)), false,
       "300 lines cannot be held in 100 bytes"},
      {"more rows than data bytes",
       [] {
         // With byte 16 set, the lines counted are the 300 rows. Left at zero they would be the 2
         // columns, and the warning would not speak of 300.
         std::vector<uint8_t> b = IS2Bytes(2, 300, std::vector<uint8_t>(100, 0));
         b[16] = 1;
         return b;
       }(),
       false, "300 lines cannot be held in 100 bytes"},
      {"the largest picture", EmptyColumns(4096, 4096), true, nullptr},
      {"one column past the largest", EmptyColumns(4097, 4096), false, "picture of 4097x4096 is larger than"},
      {"a long single line", EmptyColumns(1, 65534), true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case before the load, because its constructor empties the shared text.
    test::TPrintCapture capture;
    TQuarnBitmap bitmap;
    EXPECT_EQ(bitmap.LoadIS2(c.bytes.data(), static_cast<int32_t>(c.bytes.size())), c.loads);
    if (c.loads) {
      EXPECT_EQ(test::TPrintCapture::Text(), "");
      // No run covers this far corner, so it must hold 255.
      EXPECT_EQ(bitmap.GetPixel(bitmap.Width() - 1, bitmap.Height() - 1), 255);
      continue;
    }
    EXPECT_TRUE(capture.Contains(std::string("TQuarnBitmap.LoadIS2(): ") + c.warning)) << test::TPrintCapture::Text();
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Height(), 0);
    // The conversion gives the header-only picture of an empty bitmap.
    int32_t w = -1, h = -1;
    // w and h start at -1, so the zeros checked below must come from the call. The eight zero
    // bytes are the picture header alone, with no columns after it.
    EXPECT_EQ(QB_ConvertIS2Picture(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), false, false, w, h),
              std::vector<uint8_t>(8, 0));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
  }
}

TEST(FuzzFindings, EmptyOrShortEntriesConvertAsMissingOnesWithAWarning) {
  struct Case {
    const char* what;
    const char* entry;
    std::vector<uint8_t> bytes;
    const char* warning;
    // Lumps that must be gone and lumps that must survive, which together show how far one bad
    // entry reaches: a short palette costs PLAYPAL but not WALL1.
    std::vector<const char*> missing;
    std::vector<const char*> present;
  };
  // The short cases are one byte under the expected size, 767 for 768 and 12291 for 12292, so they
  // test the exact limit.
  const Case cases[] = {
      {"empty palette", "GRAFS.PAL", {}, "GRAFS.PAL holds 0 bytes, 768 expected; no palette",
       {"PLAYPAL", "COLORMAP", "GRAFSPAL", "GRAFSDAT"}, {"WALL1", "FMAP00", "E1M1", "TITLE", "F_SKY1"}},
      {"short palette", "GRAFS.PAL", std::vector<uint8_t>(767, 9), "GRAFS.PAL holds 767 bytes, 768 expected",
       {"PLAYPAL", "GRAFSPAL"}, {"WALL1", "E1M1"}},
      {"empty tile map", "MAP00.DAT", {}, "MAP00.DAT holds 0 bytes, 12292 expected; track 00 left out",
       {"FMAP00", "E1M1", "MAPDATA"}, {"PLAYPAL", "WALL1", "FLAT0001", "TITLE", "GRAFSDAT"}},
      {"short tile map", "MAP00.DAT", std::vector<uint8_t>(TILEMAPSIZE - 1, 0), "MAP00.DAT holds 12291 bytes",
       {"FMAP00", "E1M1"}, {"PLAYPAL", "WALL1"}},
      // Through the container's picture conversion: an empty picture lump.
      {"huge picture header", "TITLE.IS2", IS2Bytes(65528, 62241, {0}), "TQuarnBitmap.LoadIS2(): picture of 65528x62241",
       {}, {"PLAYPAL", "TITLE", "WALL1", "E1M1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The container is written under a relative file name, so each case has its own folder before
    // it converts.
    test::TTempFolder folder;
    std::vector<ldentry_t> entries = TrackEntries();
    SetEntry(entries, c.entry, c.bytes);
    test::TPrintCapture capture;
    const std::vector<wadlump_t> lumps = test::ConvertEntries(entries);
    EXPECT_TRUE(capture.Contains(c.warning)) << test::TPrintCapture::Text();
    // Said once, however many steps read the entry.
    const std::string text = test::TPrintCapture::Text();
    // The first and last places are equal when the text occurs once. Both would also be equal if
    // it were absent, which the check above rules out.
    EXPECT_EQ(text.find(c.warning), text.rfind(c.warning));
    for (const char* name : c.missing) EXPECT_EQ(FindLump(lumps, name), -1) << name;
    for (const char* name : c.present) EXPECT_NE(FindLump(lumps, name), -1) << name;
  }
  // The picture that was refused is the header-only lump.
  test::TTempFolder folder;
  std::vector<ldentry_t> entries = TrackEntries();
  SetEntry(entries, "TITLE.IS2", IS2Bytes(65528, 62241, {0}));
  const std::vector<wadlump_t> lumps = test::ConvertEntries(entries);
  const int32_t title = FindLump(lumps, "TITLE");
  // Stops the test here, since -1 would otherwise become a huge index below.
  ASSERT_NE(title, -1);
  EXPECT_EQ(lumps[static_cast<size_t>(title)].data, std::vector<uint8_t>(8, 0));
}

}  // namespace quarn
