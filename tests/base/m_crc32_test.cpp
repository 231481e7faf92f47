/*
 * Checks the CRC-32 routines against zlib and against known texts. Repeatable noise is run through
 * the block form, the continued form and the single-byte step, which must all agree with zlib's
 * result. The block form takes and returns finished values and starts at 0, while the byte step
 * works on the uncomplemented running value. The hex helpers turn the results into text.
 */
#include "base/m_crc32.h"

#include <zlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quarn {

namespace {

// A linear congruential generator modulo 2^32, so a seed gives the same bytes on each run. The top
// byte is taken because the low bits of such a generator repeat after short periods.
std::vector<uint8_t> NoiseBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = seed;
  for (uint8_t& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return bytes;
}

uint32_t ZlibCRC(const uint8_t* p, size_t size) {
  return static_cast<uint32_t>(crc32(0, p, static_cast<uInt>(size)));
}

}  // namespace

TEST(CRC32, TextsOfKnownBlocks) {
  EXPECT_EQ(M_BufferCRC32("abc", 3), "352441c2");
  EXPECT_EQ(M_BufferCRC32("123456789", 9), "cbf43926");
  // A size of zero or less gives this marker, not the CRC of no bytes. Real results are in lower
  // case, so the marker cannot be mistaken for one.
  EXPECT_EQ(M_BufferCRC32("", 0), "DEADDEAD");
  EXPECT_EQ(M_BufferCRC32("abc", -1), "DEADDEAD");
  const uint8_t zero = 0;
  EXPECT_EQ(M_BufferCRC32(&zero, 1), "d202ef8d");
}

TEST(CRC32, HexTextsAreLowerCaseHighHalfFirst) {
  struct Case { uint32_t value; const char* hex16; const char* hex32; };
  const Case cases[] = {
      {0x1234ABCDu, "abcd", "1234abcd"},
      {0x0000BEEFu, "beef", "0000beef"},
      {0x00010000u, "0000", "00010000"},
      {0xFFFFFFFFu, "ffff", "ffffffff"},
      {0, "0000", "00000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(M_Hex16Text(c.value), c.hex16);
    EXPECT_EQ(M_Hex32Text(c.value), c.hex32);
  }
}

TEST(CRC32, EqualsZlibForEverySizeAndAlignment) {
  const std::vector<uint8_t> data = NoiseBytes(70000, 0xC0FFEE);
  const size_t sizes[] = {0, 1, 3, 15, 16, 17, 31, 48, 63, 64, 65, 79, 80, 127, 128, 129,
                          191, 255, 256, 1000, 4099, 65536, 69990};
  for (const size_t size : sizes)
    for (size_t offset = 0; offset < 8; ++offset) {
      // The largest read ends at 7 + 69990 = 69997, inside the 70000 bytes.
      const uint8_t* p = data.data() + offset;
      ASSERT_EQ(M_CRC32(0, p, size), ZlibCRC(p, size)) << "size " << size << " offset " << offset;
    }
  // Blocks of a single repeated byte.
  for (const uint8_t fill : {0x00, 0xFF, 0x80}) {
    const std::vector<uint8_t> same(1000, fill);
    EXPECT_EQ(M_CRC32(0, same.data(), same.size()), ZlibCRC(same.data(), same.size())) << int(fill);
  }
}

TEST(CRC32, ContinuesAcrossPiecesAndSingleSteps) {
  const std::vector<uint8_t> data = NoiseBytes(5000, 42);
  const uint32_t whole = ZlibCRC(data.data(), data.size());
  // Each row holds three cut positions, giving four pieces. {100, 100, 4999} gives pieces of 100,
  // 0, 4899 and 1 bytes, so an empty piece must hand the running CRC on unchanged.
  const size_t cuts[][3] = {{0, 1, 2}, {1, 64, 65}, {63, 127, 4000}, {100, 100, 4999}, {5000, 5000, 5000}};
  for (const auto& cut : cuts) {
    uint32_t crc = M_CRC32(0, data.data(), cut[0]);
    crc = M_CRC32(crc, data.data() + cut[0], cut[1] - cut[0]);
    crc = M_CRC32(crc, data.data() + cut[1], cut[2] - cut[1]);
    crc = M_CRC32(crc, data.data() + cut[2], data.size() - cut[2]);
    EXPECT_EQ(crc, whole) << cut[0] << " " << cut[1] << " " << cut[2];
  }
  // The single step, started at 0xFFFFFFFF and complemented at the end.
  uint32_t running = 0xFFFFFFFFu;
  for (const uint8_t b : data) running = M_CRC32Update(b, running);
  EXPECT_EQ(~running, whole);
  EXPECT_EQ(M_BufferCRC32(data.data(), static_cast<int32_t>(data.size())), M_Hex32Text(whole));
}

}  // namespace quarn
