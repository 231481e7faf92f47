// Sprite and patch lumps stored as PNG or BMP pictures read as column
// pictures: the conversion's holes and tall-column posts, the copy kept in
// the zone cache until it is purged, the entries of lumps added later, and
// the sprite directory over such lumps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/i_system.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "opengl/r_data.h"
#include "opengl/w_sprite.h"
#include "picture_builders.h"
#include "pictures_fixture.h"
#include "video/v_video.h"

namespace quarn {
namespace {

using namespace test;

// Copies by range, so zero bytes inside a picture are kept.
std::string Bytes(const bytes_t& b) { return std::string(b.begin(), b.end()); }

// A palette whose colours all differ: index i is (i, 255 - i, i / 2).
std::string DistinctPalette() {
  // Red and green add up to 255 in every entry. The test colours do not, so none has an exact
  // match and the expected index has to come from a nearest-colour search.
  std::string pal;
  for (int32_t i = 0; i < 256; i++) {
    pal += static_cast<char>(i);
    pal += static_cast<char>(255 - i);
    pal += static_cast<char>(i / 2);
  }
  return pal;
}

// An RGB PNG of w x h pixels of one colour, with black at the listed pixels.
bytes_t PlainPNG(int32_t w, int32_t h, uint32_t colour, const std::vector<std::pair<int32_t, int32_t>>& black = {}) {
  // Pixels are stored row by row: {1, 2} in a picture 4 wide is index 2 * 4 + 1 = 9. Pass a colour
  // other than 0, or the whole picture counts as black.
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, colour);
  for (const auto& [x, y] : black) pixels[static_cast<size_t>(y) * w + x] = 0;
  pngspec_t s;
  s.width = w;
  s.height = h;
  s.rows = PNGRows(w, h, 3, pixels);
  return MakePNG(s);
}

// Both values are the raw bytes of the post, so topdelta may be relative to the post before it and
// is not always a row.
struct post_read_t {
  int32_t topdelta, length;
};

// The posts of one column as stored, and the column's pixels by the
// tall-picture rule (-1 for a hole), read independently of the renderer.
std::vector<post_read_t> ColumnPosts(const uint8_t* p, int32_t column) {
  // The column offsets follow the 8-byte header, 4 bytes each. They are copied out with memcpy
  // because p is a byte pointer with no promise of alignment.
  uint32_t at;
  std::memcpy(&at, p + 8 + column * 4, 4);
  std::vector<post_read_t> posts;
  while (p[at] != 0xFF) {
    posts.push_back({p[at], p[at + 1]});
    // A post is its top, its length, a pad byte, the pixels and another pad byte, so length + 4
    // bytes in all.
    at += p[at + 1] + 4;
  }
  EXPECT_EQ(p[at + 1], 0) << "a column ends with 255, 0";
  return posts;
}

// The usual reading of tall columns: a top delta not above the previous
// post's row counts from that row.
std::vector<int32_t> ColumnPixels(const uint8_t* p, int32_t column, int32_t height) {
  std::vector<int32_t> out(static_cast<size_t>(height), -1);
  uint32_t at;
  std::memcpy(&at, p + 8 + column * 4, 4);
  // Starting at -1 makes a first delta of 0 count as row 0 rather than as relative.
  int32_t top = -1;
  while (p[at] != 0xFF) {
    // With the tops 0, 128, 254 and 2, the last is not above 254 and so means row 254 + 2 = 256.
    top = p[at] <= top ? top + p[at] : p[at];
    for (int32_t i = 0; i < p[at + 1]; i++)
      if (top + i < height) out[static_cast<size_t>(top + i)] = p[at + 3 + i];
    at += p[at + 1] + 4;
  }
  return out;
}

// The four header fields are width, height, left offset and top offset, little-endian. The result
// is signed because offsets can be negative.
int16_t Header(const uint8_t* p, int32_t field) { return static_cast<int16_t>(p[field * 2] | (p[field * 2 + 1] << 8)); }

// Each test mounts one WAD through Mount and then reads its lumps as column pictures through the
// sprite cache. Decoded copies live in the zone, so the zone is started before anything else and
// shut down last, after the cache, the texture directories and the lump directory that were built
// on it.
class SpriteLumps : public ::testing::Test {
 protected:
  void SetUp() override { Z_Init(); }
  void TearDown() override {
    R_FreeSpriteLumpCache();
    R_FreeTextureDirectories();
    W_FreeFileStreams(files_);
    W_ShutDown();
    Z_ShutDown();
  }
  // PLAYPAL is written first, so in this single WAD the lumps passed in are numbered from 1. A
  // failed save leaves only this function, as ASSERT_TRUE returns from where it stands.
  void Mount(const std::vector<std::pair<std::string, std::string>>& lumps) {
    TWadWriter writer;
    writer.AddString("PLAYPAL", DistinctPalette());
    for (const auto& [name, bytes] : lumps) {
      // Empty bytes stand for a marker such as S_START.
      if (bytes.empty())
        writer.AddSeparator(name);
      else
        writer.AddString(name, bytes);
    }
    const std::string path = pictures_.Path() + "/sprites.wad";
    ASSERT_TRUE(writer.SaveToFile(path));
    files_.Add(path);
    W_InitMultipleFiles(files_);
  }
  // The nearest index of the palette's 256 colours.
  uint8_t Nearest(uint32_t colour) {
    uint32_t palette[256];
    const std::string pal = DistinctPalette();
    for (int32_t i = 0; i < 256; i++)
      palette[i] = static_cast<uint32_t>(static_cast<uint8_t>(pal[i * 3])) << 16 |
                   static_cast<uint32_t>(static_cast<uint8_t>(pal[i * 3 + 1])) << 8 |
                   static_cast<uint8_t>(pal[i * 3 + 2]);
    // Searches the full range of 0 to 255, so any palette entry may be the answer.
    return static_cast<uint8_t>(V_FindNearestColor(palette, colour, 0, 255));
  }

  TPictureFolder pictures_;
  TDStringList files_;
};

TEST_F(SpriteLumps, BlackPixelsOfAPNGSpriteBecomeHoles) {
  // The hole at (1, 2) splits column 1 into rows 0 to 1 and rows 3 to 4; the one at (3, 0) makes
  // column 3 start at row 1.
  Mount({{"SPRTA0", Bytes(PlainPNG(4, 5, 0x3C8020, {{1, 2}, {3, 0}}))}});
  const int32_t lump = W_GetNumForName("SPRTA0");
  // ZT_STATIC keeps the copy from being purged while the test still reads through p.
  const auto* p = static_cast<const uint8_t*>(W_CacheSpriteNum(lump, ZT_STATIC));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Header(p, 0), 4);
  EXPECT_EQ(Header(p, 1), 5);
  // A PNG without grAb has offsets 0, 0.
  EXPECT_EQ(Header(p, 2), 0);
  EXPECT_EQ(Header(p, 3), 0);
  const int32_t index = Nearest(0x3C8020);
  for (int32_t x = 0; x < 4; x++) {
    const std::vector<int32_t> column = ColumnPixels(p, x, 5);
    for (int32_t y = 0; y < 5; y++) {
      const bool hole = (x == 1 && y == 2) || (x == 3 && y == 0);
      EXPECT_EQ(column[static_cast<size_t>(y)], hole ? -1 : index) << x << "," << y;
    }
  }
  // The length reported is that of the converted copy in the zone, not that of the PNG in the WAD.
  EXPECT_EQ(W_SpriteLumpLength(lump), Z_BlockHeader(const_cast<uint8_t*>(p))->size);
}

TEST_F(SpriteLumps, ATallColumnIsCutInto128PixelPostsWithAFillerPastRow254) {
  // A row of one 24-bit pixel is 3 bytes padded to 4, hence 300 * 4 bytes.
  Mount({{"TALLA0", Bytes(MakeBMP(24, 1, 300, 0, {}, bytes_t(300 * 4, 0x40)))}});
  const auto* p = static_cast<const uint8_t*>(W_CacheSpriteNum(W_GetNumForName("TALLA0"), ZT_STATIC));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Header(p, 1), 300);
  const std::vector<post_read_t> posts = ColumnPosts(p, 0);
  ASSERT_EQ(posts.size(), 4u);
  // Rows 0 to 127, then 128 to 255. Row 256 does not fit a byte, so an empty post at 254 moves the
  // base and the delta 2 counts from there: 254 + 2 = 256, and 44 more rows reach 300.
  const post_read_t want[4] = {{0, 128}, {128, 128}, {254, 0}, {2, 44}};
  for (size_t i = 0; i < 4; i++) {
    EXPECT_EQ(posts[i].topdelta, want[i].topdelta) << i;
    EXPECT_EQ(posts[i].length, want[i].length) << i;
  }
  const std::vector<int32_t> column = ColumnPixels(p, 0, 300);
  // A count of 300 means no row was left as a hole between posts.
  EXPECT_EQ(std::count(column.begin(), column.end(), Nearest(0x404040)), 300);
}

TEST_F(SpriteLumps, APurgedCopyIsDecodedAgainAndEqual) {
  Mount({{"SPRTA0", Bytes(PlainPNG(6, 3, 0x102030, {{0, 0}}))}, {"PLAINA0", Bytes(MakePatch(1, 1, 0, 0, {{{0, {7}}}}))}});
  const int32_t lump = W_GetNumForName("SPRTA0");
  auto* first = static_cast<uint8_t*>(W_CacheSpriteNum(lump, ZT_CACHE));
  ASSERT_NE(first, nullptr);
  const int32_t length = W_SpriteLumpLength(lump);
  // The bytes are copied now because the purge below frees the block and leaves first dangling.
  const std::vector<uint8_t> copy(first, first + length);
  ASSERT_EQ(*spritelumpcache->Entry(lump), first);
  // Asked again: the same copy, no second decoding.
  EXPECT_EQ(W_CacheSpriteNum(lump, ZT_CACHE), first);

  Z_FreeTags(ZT_CACHE, ZT_CACHE);
  EXPECT_EQ(*spritelumpcache->Entry(lump), nullptr) << "purging the copy resets its entry";
  const auto* again = static_cast<const uint8_t*>(W_CacheSpriteNum(lump, ZT_CACHE));
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(W_SpriteLumpLength(lump), length);
  // Compares contents and not addresses, since the new copy may lie anywhere in the zone.
  EXPECT_EQ(std::vector<uint8_t>(again, again + length), copy);

  // A column picture of its own is handed back as its lump's bytes.
  const int32_t plain = W_GetNumForName("PLAINA0");
  // For such a lump the pointer is the one in lumpcache and the entry only holds a mark, so no
  // second copy is made.
  const auto* bytes = static_cast<const uint8_t*>(W_CacheSpriteNum(plain, ZT_CACHE));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(W_SpriteLumpLength(plain), W_LumpLength(plain));
  EXPECT_EQ(bytes, lumpcache[plain]);
  EXPECT_EQ(*spritelumpcache->Entry(plain), SPRITELUMP_PLAIN);
}

TEST_F(SpriteLumps, LumpsAddedAfterSizingGrowTheCacheWithoutMovingEntries) {
  Mount({{"A", Bytes(MakePatch(1, 1, 0, 0, {{{0, {7}}}}))},
         {"SPRTA0", Bytes(PlainPNG(2, 2, 0x102030))},
         {"SPRTB0", Bytes(PlainPNG(2, 2, 0x302010))}});
  // A cache sized before the last lumps were mounted.
  R_FreeSpriteLumpCache();
  // The global takes over this object, and R_FreeSpriteLumpCache in TearDown frees it.
  spritelumpcache = new TSpriteLumpCache;
  // Covers lumps 0 and 1, PLAYPAL and A, so asking for SPRTB0 has to grow the cache.
  spritelumpcache->NotifySize(2);
  // Purging a copy resets its entry, so an entry must keep its address for as long as the cache
  // lives, growth included.
  void** early = spritelumpcache->Entry(1);
  const int32_t last = W_GetNumForName("SPRTB0");
  ASSERT_GE(last, 2);
  const auto* p = static_cast<const uint8_t*>(W_CacheSpriteNum(last, ZT_CACHE));
  ASSERT_NE(p, nullptr);
  EXPECT_GT(spritelumpcache->Count(), last);
  EXPECT_EQ(spritelumpcache->Entry(1), early);
  EXPECT_EQ(*spritelumpcache->Entry(last), p);
  // Numbers just outside either end of the directory give null and are not fatal.
  EXPECT_EQ(W_CacheSpriteNum(-1, ZT_CACHE), nullptr);
  EXPECT_EQ(W_CacheSpriteNum(W_NumLumps(), ZT_CACHE), nullptr);

  // The cache was sized once above, so this call must throw even though 4 entries would be a
  // plausible size.
  try {
    spritelumpcache->NotifySize(4);
    ADD_FAILURE() << "sizing twice is fatal";
  } catch (const TFatalError& e) {
    EXPECT_EQ(e.Message(), "TSpriteLumpCache.NotifySize(): Internal Error - Can not notify sprite cache size twice!");
  }
}

TEST_F(SpriteLumps, TheDirectoryGivesUndecodablePicturesNoWidthAndNamesThem) {
  const bytes_t png = PlainPNG(8, 6, 0x102030);
  pngspec_t grabbed;
  grabbed.width = 3;
  grabbed.height = 2;
  grabbed.rows = PNGRows(3, 2, 3, std::vector<uint32_t>(6, 0x405060));
  grabbed.grab = true;
  grabbed.grabx = 1;
  grabbed.graby = 9;
  Mount({{"S_START", ""},
         {"GOODA0", Bytes(png)},
         {"HALFA0", Bytes(bytes_t(png.begin(), png.begin() + static_cast<ptrdiff_t>(png.size() / 2)))},
         {"GRABA0", Bytes(MakePNG(grabbed))},
         {"PLAINA0", Bytes(MakePatch(5, 1, -3, 0, {{}, {}, {}, {}, {}}))},
         {"S_END", ""}});
  // Drops what mounting printed, so the search below sees only the output of R_InitSpriteLumps and
  // what follows.
  pictures_.ClearPrinted();
  R_InitSpriteLumps();
  ASSERT_EQ(numspritelumps, 4);
  // The sprite arrays are indexed from the first lump after S_START, so firstspritelump is
  // subtracted from the lump number.
  const int32_t good = W_GetNumForName("GOODA0") - firstspritelump;
  EXPECT_EQ(spritewidth[static_cast<size_t>(good)], 8 * FRACUNIT);
  EXPECT_EQ(spriteoffset[static_cast<size_t>(good)], 0);
  const int32_t half = W_GetNumForName("HALFA0") - firstspritelump;
  // A picture that fails to decode still keeps its place in the arrays, so the indices of the
  // lumps after it do not shift.
  EXPECT_EQ(spritewidth[static_cast<size_t>(half)], 0);
  EXPECT_EQ(spriteoffset[static_cast<size_t>(half)], 0);
  EXPECT_NE(pictures_.Printed().find("I_Warning: R_InitSpriteLumps(): Can not decode sprite lump HALFA0\r\n"),
            std::string::npos)
      << pictures_.Printed();
  EXPECT_EQ(W_CacheSpriteNum(W_GetNumForName("HALFA0"), ZT_CACHE), nullptr) << "and stays undecodable";
  const int32_t grab = W_GetNumForName("GRABA0") - firstspritelump;
  EXPECT_EQ(spritewidth[static_cast<size_t>(grab)], 3 * FRACUNIT);
  EXPECT_EQ(spriteoffset[static_cast<size_t>(grab)], 1 * FRACUNIT);
  const int32_t plain = W_GetNumForName("PLAINA0") - firstspritelump;
  EXPECT_EQ(spritewidth[static_cast<size_t>(plain)], 5 * FRACUNIT);
  // The offset -3 has to survive as a signed 16-bit value; read as unsigned it would be 65533.
  EXPECT_EQ(spriteoffset[static_cast<size_t>(plain)], -3 * FRACUNIT);
  for (uint8_t inside : spriteissprite) EXPECT_EQ(inside, 1);
}

}  // namespace
}  // namespace quarn
