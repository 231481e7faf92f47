/*
 * Checks SHA-1 digests against known results, at message lengths where the padding changes shape,
 * and in raw byte form. DigestHex runs M_Sha1DigestString and turns its 20 bytes into lower-case
 * hex for comparison.
 */
#include "base/m_sha1.h"

#include <string>

#include <gtest/gtest.h>

namespace quarn {

namespace {

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (const char c : bytes) {
    // The cast comes before the shift because char may be signed, and a byte such as A9 would then
    // give a negative index.
    s.push_back(digits[static_cast<uint8_t>(c) >> 4]);
    s.push_back(digits[static_cast<uint8_t>(c) & 15]);
  }
  return s;
}

std::string DigestHex(const std::string& message) {
  const std::string d = M_Sha1DigestString(message.data(), static_cast<int32_t>(message.size()));
  EXPECT_EQ(d.size(), 20u);
  return Hex(d);
}

}  // namespace

TEST(Sha1, StandardTestVectors) {
  EXPECT_EQ(DigestHex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(DigestHex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  // 1000000 bytes are exactly 15625 blocks of 64, so the padding fills a block of its own.
  EXPECT_EQ(DigestHex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  EXPECT_EQ(DigestHex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Sha1, PaddingAtTheBlockBoundaries) {
  // Lengths where the bit length just fits, just misses, or starts a block.
  struct Case { size_t length; const char* want; };
  // Padding needs 9 bytes, one marker and an 8-byte length. 55 + 9 = 64 fits one block and 56
  // needs a second; likewise 119 + 9 = 128 fits two and 120 needs a third.
  const Case cases[] = {
      {55, "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
      {56, "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
      {63, "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
      {64, "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
      {119, "ee971065aaa017e0632a8ca6c77bb3bf8b1dfc56"},
      {120, "f34c1488385346a55709ba056ddd08280dd4c6d6"},
  };
  for (const Case& c : cases) EXPECT_EQ(DigestHex(std::string(c.length, 'a')), c.want) << c.length;
}

TEST(Sha1, DigestTextHoldsTheRawBytes) {
  const std::string d = M_Sha1DigestString("abc", 3);
  ASSERT_EQ(d.size(), 20u);
  EXPECT_EQ(static_cast<uint8_t>(d[0]), 0xA9);
  EXPECT_EQ(static_cast<uint8_t>(d[19]), 0x9D);
  // A size of 0 or below digests nothing.
  EXPECT_EQ(M_Sha1DigestString("abc", -5), M_Sha1DigestString(nullptr, 0));
  uint8_t raw[SHA1DIGESTSIZE];
  M_Sha1Digest("abc", 3, raw);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw), SHA1DIGESTSIZE), d);
}

}  // namespace quarn
