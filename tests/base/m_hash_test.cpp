#include "base/m_hash.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace quarn {

TEST(SDBMHash, HashOfTheBytesAsPassed) {
  // h x 65599 + byte is the same hash written as a product.
  auto product = [](std::string_view s) {
    uint32_t h = 0;
    for (const char c : s) h = h * 65599u + static_cast<uint8_t>(c);
    return h;
  };
  const std::string names[] = {"", "a", "abc", "FLOOR4_8", "floor4_8", std::string("\xFF\x80", 2),
                               std::string("A\0B", 3)};
  for (const std::string& n : names) EXPECT_EQ(TSDBMHash::Hash(n), product(n)) << n;
  EXPECT_EQ(TSDBMHash::Hash("abc"), 807794786u);
  EXPECT_EQ(TSDBMHash::Hash("\xFF"), 255u);  // bytes are unsigned
  EXPECT_NE(TSDBMHash::Hash("FLAT"), TSDBMHash::Hash("flat"));
}

TEST(SDBMHash, SlotsStartEmptyAndCollisionsOverwrite) {
  auto table = std::make_unique<TSDBMHash>();
  EXPECT_EQ(table->Get("FLAT1"), 0);
  table->Put("FLAT1", 17);
  table->Put("FLAT2", -4);
  EXPECT_EQ(table->Get("FLAT1"), 17);
  EXPECT_EQ(table->Get("FLAT2"), -4);
  EXPECT_EQ(table->Get("flat1"), 0);  // no case change
  // These two names share slot 44969: the second value replaces the first.
  ASSERT_EQ(TSDBMHash::Hash("FLATA01") & 0xFFFF, 44969u);
  ASSERT_EQ(TSDBMHash::Hash("FLATQPA") & 0xFFFF, 44969u);
  table->Put("FLATA01", 5);
  table->Put("FLATQPA", 6);
  EXPECT_EQ(table->Get("FLATA01"), 6);
  EXPECT_EQ(table->Get("FLATQPA"), 6);
}

TEST(SDBMHash, TheGlobalTable) {
  M_SDBMHashPut("SDBMTEST", 1234);
  EXPECT_EQ(M_SDBMHashGet("SDBMTEST"), 1234);
  EXPECT_EQ(SDBMHash.Get("SDBMTEST"), 1234);
  M_SDBMHashPut("SDBMTEST", 0);
  EXPECT_EQ(M_SDBMHashGet("SDBMTEST"), 0);
}

}  // namespace quarn
