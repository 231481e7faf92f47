// The player and colour-range translations and the custom colour maps with
// their tint and fog, built from small WADs.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/d_morvel.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "gl_fixture.h"
#include "opengl/r_colormaps.h"
#include "opengl/r_data.h"
#include "support/test_support.h"
#include "video/v_video.h"

namespace quarn {
namespace {

using Lumps = std::vector<std::pair<std::string, std::string>>;

// Index i is grey (i, i, i), except 5 (black, so the nearest black among
// 1..255) and 200 (pure red).
std::string TestPalette() {
  // Entry 0 is black too, being grey 0, so index 5 is a second black: a search over 1..255 has to
  // land on 5, and the tests below count on that.
  std::string pal(768, '\0');
  for (int32_t i = 0; i < 256; i++)
    for (int32_t c = 0; c < 3; c++) pal[static_cast<size_t>(i * 3 + c)] = static_cast<char>(i);
  for (int32_t c = 0; c < 3; c++) pal[5 * 3 + c] = 0;
  pal[200 * 3] = static_cast<char>(255);
  pal[200 * 3 + 1] = pal[200 * 3 + 2] = 0;
  return pal;
}

// A test that mounts more than once calls Unmount in between, and TearDown then runs it again with
// nothing mounted, so its steps have to bear being repeated.
class Colormaps : public ::testing::Test {
 protected:
  // Mounts PLAYPAL followed by the lumps; a name "|X" is a 0-byte marker X.
  void Mount(const Lumps& lumps) {
    TWadWriter writer;
    writer.AddString("PLAYPAL", TestPalette());
    for (const auto& [name, bytes] : lumps) {
      if (name[0] == '|') {
        writer.AddSeparator(name.substr(1));
      } else {
        writer.AddString(name, bytes);
      }
    }
    // The file name is the same for each mount, so an earlier WAD must be closed by Unmount before
    // this one overwrites it.
    const std::string path = folder_.Path() + "/maps.wad";
    ASSERT_TRUE(writer.SaveToFile(path));
    files_.Add(path);
    W_InitMultipleFiles(files_);
  }
  void Unmount() {
    // The custom maps go while their WAD is still mounted. files_ is cleared last: the streams are
    // freed through it, and a path left in it would be mounted again by the next Mount.
    R_ShutDownCustomColormaps();
    W_FreeFileStreams(files_);
    W_ShutDown();
    files_.Clear();
  }
  void TearDown() override { Unmount(); }
  const customcolormap_t& Map(const std::string& name) {
    const int32_t n = R_CustomColormapForName(name);
    EXPECT_GE(n, 0) << name;
    // An unknown name gives -1, for which the look-up returns null. The failure is already
    // recorded by then, and this empty map lets the test go on without dereferencing null.
    static customcolormap_t none;
    customcolormap_t* map = R_CustomColormapByNumber(n);
    return map != nullptr ? *map : none;
  }

  test::TTempFolder folder_;
  TDStringList files_;
};

TEST_F(Colormaps, PlayerTranslationsRemapOnlyTheColourRamp) {
  Mount({});
  test::TPrintedText printed;
  R_InitTranslationsTables();
  for (int32_t t = 0; t < NUMPLAYERTRANSLATIONS; t++)
    for (int32_t i = 0; i < 256; i++) {
      // The 16 ramp entries keep their low four bits and move to a new base, 0x20 lower per table.
      // Table 1, index 119 (0x77): 0x60 - 0x20 + 7 = 0x47.
      const int32_t want = i >= 112 && i <= 127 ? 0x60 - 0x20 * t + (i & 15) : i;
      ASSERT_EQ(translationtables[t][i], want) << "table " << t << " index " << i;
    }
  struct Case {
    int32_t table, index, want;
  };
  // Literal values, so that a mistake in the formula above can't hide itself. 111 and 128 are the
  // neighbours of the ramp and must stay as they are.
  for (const Case& c : std::vector<Case>{{0, 112, 0x60}, {0, 127, 0x6F}, {1, 112, 0x40}, {1, 119, 0x47},
                                         {2, 127, 0x2F}, {2, 111, 111}, {2, 128, 128}})
    EXPECT_EQ(translationtables[c.table][c.index], c.want) << c.table << "/" << c.index;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&translationtables[0][0]) % 256, 0u);
}

TEST_F(Colormaps, ColourRangesComeFromTheLumpsAfterTheMarker) {
  struct Case {
    const char* what;
    int32_t lumps;       // range lumps after CR_START (-1: no marker)
    int32_t shortlength; // length of range 3 (256 = full)
    bool warning;
  };
  // The warning hangs on the marker alone: with CR_START as the last lump there is no range to
  // read, yet nothing is printed.
  for (const Case& c : std::vector<Case>{{"all eleven", 11, 256, false},
                                         {"no marker", -1, 256, true},
                                         {"marker last", 0, 256, false},
                                         {"four lumps", 4, 256, false},
                                         {"range 3 of 100 bytes", 11, 100, false}}) {
    SCOPED_TRACE(c.what);
    Lumps lumps;
    if (c.lumps >= 0) {
      lumps.push_back({"|CR_START", ""});
      // Range k is filled with the byte k + 1, so a wrong value in a table tells which lump it
      // came from.
      for (int32_t k = 0; k < c.lumps; k++)
        lumps.push_back({"CRANGE" + IntToText(k), std::string(k == 3 ? c.shortlength : 256, static_cast<char>(k + 1))});
    }
    Mount(lumps);
    test::TPrintedText printed;
    R_InitTranslationsTables();
    const std::string text = printed.Take();
    const std::string warning = "Colormap extensions not found, using default translations";
    if (c.warning) {
      // Equal first and last positions mean the warning is printed at most once. Both are npos
      // when it is absent, hence the second check.
      EXPECT_EQ(text.find(warning), text.rfind(warning));
      EXPECT_NE(text.find(warning), std::string::npos) << text;
    } else {
      EXPECT_EQ(text.find(warning), std::string::npos) << text;
    }
    for (int32_t k = 0; k < NUMCOLORRANGES; k++) {
      // Entries past the lump's end stay the identity. With range 3 of 100 bytes, index 99 gives 4
      // and index 100 gives 100. Without a marker c.lumps is -1, so k >= c.lumps holds for each
      // range and all of them are the identity.
      const int32_t length = k >= c.lumps ? 0 : k == 3 ? c.shortlength : 256;
      for (int32_t i = 0; i < 256; i++)
        ASSERT_EQ(colorrangetranslations[k][i], i < length ? k + 1 : i) << "range " << k << " index " << i;
    }
    Unmount();
  }
}

// With one palette index throughout, row 0 holds a single colour, and its tint and fog can be
// worked out by hand.
std::string Rows(int32_t rows, int32_t value) { return std::string(static_cast<size_t>(rows) * 256, static_cast<char>(value)); }

TEST_F(Colormaps, TintAndFogFollowRowZero) {
  struct Case {
    const char* name;
    std::string bytes;
    float red, green, blue, fog;
  };
  // The fog is 5 plus twice what each channel's share lacks of 1. Grey has three shares of 1/3: 5
  // + 3 * 4/3 = 9. Red has shares 1, 0, 0: 5 + 0 + 2 + 2 = 9. Black has no sum to take shares of;
  // zero tint and a fog of 6 are its own case.
  const std::vector<Case> cases = {
      {"GREY", Rows(32, 128), 1.0f / 3, 1.0f / 3, 1.0f / 3, 9.0f},
      {"BLACK", Rows(32, 0), 0, 0, 0, 6.0f},
      {"RED", Rows(32, 200), 1, 0, 0, 9.0f},
  };
  Lumps lumps = {{"|C_START", ""}};
  for (const Case& c : cases) lumps.push_back({c.name, c.bytes});
  lumps.push_back({"|C_END", ""});
  Mount(lumps);
  R_InitCustomColormaps();
  ASSERT_EQ(numcustomcolormaps, 3);
  EXPECT_EQ(blackindex, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const customcolormap_t& map = Map(c.name);
    EXPECT_NEAR(map.red, c.red, 1e-5);
    EXPECT_NEAR(map.green, c.green, 1e-5);
    EXPECT_NEAR(map.blue, c.blue, 1e-5);
    EXPECT_NEAR(map.fogdensity, c.fog, 1e-5);
    EXPECT_EQ(map.rows, 32);
    EXPECT_EQ(map.name, c.name);
  }
  // Index 0 stands for black in the data, and row 0's colours go through
  // the palette.
  const customcolormap_t& black = Map("black");
  // The lump held nothing but 0, so each entry must have been rewritten to blackindex.
  for (int32_t i = 0; i < 32 * 256; i++) ASSERT_EQ(black.table[i], 5) << i;
  // Entry 17 of row 0 is 200, and palette entry 200 is pure red.
  EXPECT_EQ(Map("RED").colors[17], 0xFF0000u);
  EXPECT_EQ(Map("GREY").colors[0], 0x808080u);
}

// The tint and fog of colour tables with ties, repeats and spread colours are
// the ones a plain nearest-colour search over all 256 entries gives.
TEST(ColormapTint, EqualsThePlainNearestColourSearch) {
  // The reference result: 32 steps of 8 per channel give 32768 query colours, each matched against
  // all 256 entries.
  const auto plain = [](const uint32_t* colors, float out[4]) {
    double sum[3] = {0, 0, 0};
    for (int32_t r = 0; r < 32; r++)
      for (int32_t g = 0; g < 32; g++)
        for (int32_t b = 0; b < 32; b++) {
          const int32_t source[3] = {r * 8, g * 8, b * 8};
          const uint32_t mapped = colors[V_FindNearestColor(colors, static_cast<uint32_t>((r * 8) << 16 | (g * 8) << 8 | b * 8), 0, 255)];
          const int32_t m[3] = {static_cast<int32_t>((mapped >> 16) & 0xFF), static_cast<int32_t>((mapped >> 8) & 0xFF),
                                static_cast<int32_t>(mapped & 0xFF)};
          // Each channel adds the ratio of the matched value to the queried one. A queried 0
          // divides by 1 instead, and a matched 0 adds nothing.
          for (int32_t c = 0; c < 3; c++)
            if (m[c] != 0) sum[c] += static_cast<double>(m[c]) / (source[c] == 0 ? 1 : source[c]);
        }
    for (double& s : sum) s /= 32768.0;
    const double total = sum[0] + sum[1] + sum[2];
    double f = 5.0;
    // The sums become shares of their total, which must not be 0; none of the tables below is all
    // black. A share of 1 or more is set to 1 and adds no fog.
    for (double& s : sum) {
      s /= total;
      if (s < 1) f += (1 - s) * 2; else s = 1;
    }
    out[0] = static_cast<float>(sum[0]);
    out[1] = static_cast<float>(sum[1]);
    out[2] = static_cast<float>(sum[2]);
    out[3] = static_cast<float>(f);
  };
  // The fixed seed makes the tables the same on each run, so a failure can be repeated.
  std::mt19937 random(56);
  struct Case {
    const char* name;
    std::vector<uint32_t> colors;
  };
  std::vector<Case> cases;
  cases.push_back({"spread", std::vector<uint32_t>(256)});
  for (uint32_t& c : cases.back().colors) c = random() & 0xFFFFFF;
  // Four colours repeated, two of them the same distance from many queries.
  cases.push_back({"repeats and ties", std::vector<uint32_t>(256)});
  // i * 7 % 4 runs 0, 3, 2, 1, so each of the four colours fills 64 entries and a nearest match is
  // found at many indexes.
  for (int32_t i = 0; i < 256; i++) {
    static const uint32_t four[4] = {0x404040, 0x404048, 0x404038, 0xC00000};
    cases.back().colors[static_cast<size_t>(i)] = four[(i * 7) % 4];
  }
  // Same red everywhere, with a colour whose top byte differs from an equal one.
  cases.push_back({"one red", std::vector<uint32_t>(256)});
  for (int32_t i = 0; i < 256; i++) cases.back().colors[static_cast<size_t>(i)] = 0x800000u | (random() & 0xFFFF);
  // Entries 3 and 9 differ as 32-bit words but are the same colour, since the tint looks at the
  // low 24 bits.
  cases.back().colors[9] = 0x01000000u | cases.back().colors[3];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float expected[4];
    plain(c.colors.data(), expected);
    float red = 0, green = 0, blue = 0, fog = 0;
    R_ColormapTintAndFog(c.colors.data(), red, green, blue, fog);
    // Compared exactly, not nearly: a faster search may not change the resulting floats at all.
    EXPECT_EQ(red, expected[0]);
    EXPECT_EQ(green, expected[1]);
    EXPECT_EQ(blue, expected[2]);
    EXPECT_EQ(fog, expected[3]);
  }
}

TEST_F(Colormaps, RowsAreKeptOrPaddedToThirtyTwo) {
  std::string rows16, rows34;
  // Row r is filled with r + 10, so one entry is enough to tell which source row it was copied
  // from.
  for (int32_t r = 0; r < 16; r++) rows16 += std::string(256, static_cast<char>(r + 10));
  for (int32_t r = 0; r < 34; r++) rows34 += std::string(256, static_cast<char>(r + 10));
  std::string partial = Rows(2, 40) + std::string(100, '\x50');  // 612 bytes: 2 whole rows
  std::string tiny(100, '\0');
  for (int32_t i = 0; i < 100; i++) tiny[static_cast<size_t>(i)] = static_cast<char>(i + 1);
  Mount({{"|C_START", ""}, {"ROWS16", rows16}, {"ROWS34", rows34}, {"PARTIAL", partial}, {"TINY", tiny}, {"|C_END", ""}});
  test::TPrintedText printed;
  R_InitCustomColormaps();
  const std::string text = printed.Take();

  const customcolormap_t& m16 = Map("ROWS16");
  ASSERT_EQ(m16.rows, 32);
  // The last row is repeated: row 20 is a copy of row 15 and holds 25.
  for (int32_t r = 0; r < 32; r++) EXPECT_EQ(m16.table[r * 256 + 7], std::min(r, 15) + 10) << "row " << r;
  const customcolormap_t& m34 = Map("ROWS34");
  ASSERT_EQ(m34.rows, 34);
  ASSERT_EQ(m34.data.size(), 34u * 256);
  EXPECT_EQ(m34.table[33 * 256 + 255], 43);
  const customcolormap_t& part = Map("PARTIAL");
  ASSERT_EQ(part.rows, 32);
  // The padding copies the last whole row (40); the 100 stray bytes of 0x50 are dropped.
  EXPECT_EQ(part.table[31 * 256], 40);
  // Shorter than one row: identity rows, with index 0 as black, and a
  // warning naming the lump.
  const customcolormap_t& t = Map("TINY");
  ASSERT_EQ(t.rows, 32);
  ASSERT_EQ(t.data.size(), 32u * 256);
  // The lump's own bytes, i + 1 at index i, must not show up in the rows.
  for (int32_t r = 0; r < 32; r++)
    for (int32_t i = 0; i < 256; i++) ASSERT_EQ(t.table[r * 256 + i], i == 0 ? 5 : i) << r << "/" << i;
  EXPECT_NE(text.find("TINY"), std::string::npos) << text;
  EXPECT_EQ(text.find("ROWS16"), std::string::npos) << text;
}

TEST_F(Colormaps, TheLastMapOfANameWinsAndMovesToTheEnd) {
  Mount({{"|C_START", ""},
         {"FOGA", Rows(32, 128)},
         {"FOGB", Rows(32, 200)},
         {"|C_END", ""},
         {"OUTSIDE", Rows(32, 60)},
         {"|C_START", ""},
         {"FOGA", Rows(32, 0)},
         {"|C_END", ""}});
  // Both marker pairs are read. FOGA is first met as map 0, but the second one replaces it at the
  // end, so FOGB moves down to 0.
  R_InitCustomColormaps();
  ASSERT_EQ(numcustomcolormaps, 2);
  EXPECT_EQ(R_CustomColormapForName("FOGB"), 0);
  EXPECT_EQ(R_CustomColormapForName("foga"), 1);
  EXPECT_EQ(R_CustomColormapForName("OUTSIDE"), -1);
  EXPECT_EQ(R_CustomColormapForName("C_START"), -1);
  // The next to last lump is the second FOGA, before the closing C_END; its black rows give the
  // fog of 6.
  EXPECT_EQ(R_CustomColormapByNumber(1)->lump, W_NumLumps() - 2);
  EXPECT_FLOAT_EQ(R_CustomColormapByNumber(1)->fogdensity, 6.0f);
  EXPECT_EQ(R_CustomColormapByNumber(2), nullptr);
  EXPECT_EQ(R_CustomColormapByNumber(-1), nullptr);
  // Texture numbers name the maps too.
  EXPECT_EQ(char8tostring(R_TextureNameForNum(-2)), "FOGA");
  R_ShutDownCustomColormaps();
  EXPECT_EQ(numcustomcolormaps, 0);
  EXPECT_EQ(R_CustomColormapForName("FOGB"), -1);
}

TEST_F(Colormaps, WithoutMapsNoPaletteIsNeeded) {
  // Mount would add a PLAYPAL, so the WAD is built by hand here; TearDown still unmounts it
  // through files_.
  TWadWriter writer;
  writer.AddString("OTHER", "x");
  const std::string path = folder_.Path() + "/none.wad";
  ASSERT_TRUE(writer.SaveToFile(path));
  files_.Add(path);
  W_InitMultipleFiles(files_);
  R_InitCustomColormaps();
  EXPECT_EQ(numcustomcolormaps, 0);
}

TEST(Precalc, BytesAreReplicated) {
  R_InitPrecalc();
  for (int32_t i : {0, 1, 0x7F, 0x80, 0xFF}) {
    // Compared as unsigned, because from 0x80 on the replicated value has its top bit set: 0x80
    // gives 0x80808080.
    EXPECT_EQ(static_cast<uint32_t>(precalc4bytes[i]), static_cast<uint32_t>(i) * 0x01010101u) << i;
    EXPECT_EQ(precalc2bytes[i], i * 0x0101) << i;
  }
  EXPECT_EQ(static_cast<uint32_t>(precalc4bytes[0xFF]), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace quarn
