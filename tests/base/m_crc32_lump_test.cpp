// The CRC-32 text of a lump, through the lump directory: the cached copy is
// left to the cache.
#include <gtest/gtest.h>

#include <string>

#include "base/m_crc32.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "support/test_support.h"

namespace quarn {

TEST(LumpCRC32, GivesTheTextOfTheLumpsBytesAndLeavesItToTheCache) {
  test::TTempFolder folder;
  Z_Init();
  {
    TWadWriter wad;
    wad.AddString("ABC", "abc");
    wad.AddSeparator("EMPTY");
    wad.AddString("TEXT", "The quick brown fox jumps over the lazy dog");
    ASSERT_TRUE(wad.SaveToFile("crc.wad"));
  }
  TDStringList list;
  list.Add("crc.wad");
  W_InitMultipleFiles(list);
  struct Case {
    const char* lump;
    const char* crc;
  };
  const Case cases[] = {{"ABC", "352441c2"}, {"EMPTY", "00000000"}, {"TEXT", "414fa339"}};
  for (const Case& c : cases) {
    const int32_t lump = W_CheckNumForName(c.lump);
    ASSERT_GE(lump, 0) << c.lump;
    EXPECT_EQ(M_LumpCRC32(lump), c.crc) << c.lump;
  }
  EXPECT_EQ(M_LumpCRC32(-1), "DEADDEAD");
  // The copy the CRC was taken from goes when the cache is cleared.
  const int32_t abc = W_CheckNumForName("ABC");
  ASSERT_NE(lumpcache[abc], nullptr);
  Z_FreeTags(ZT_CACHE, ZT_CACHE);
  EXPECT_EQ(lumpcache[abc], nullptr);
  W_FreeFileStreams(list);
  W_ShutDown();
  PAK_ShutDown();
  Z_ShutDown();
}

}  // namespace quarn
