/*
 * Computes the SHA-1 digest of a buffer in one call. The whole 64-byte blocks go to Sha1Blocks
 * straight from the caller's memory; the remaining bytes are copied into a local buffer, padded
 * and sent through the same routine. The five state words carry the result from the first call to
 * the second, and nothing is kept once the digest is stored.
 */
#include "base/m_sha1.h"

#include <bit>
#include <cstring>

namespace quarn {

namespace {

// Built from single bytes, so neither the host's byte order nor the alignment of p matters: 01 02
// 03 04 gives 0x01020304.
inline uint32_t LoadBE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

inline void StoreBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// The message schedule is kept as a ring of 16 words, each new word made
// just before the round that uses it.
#define SHA1_W(t) (w[(t) & 15] = std::rotl(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ \
                                           w[((t) + 2) & 15] ^ w[(t) & 15], 1))
// Only e and b change in a round. The words are not moved along; SHA1_FIVE names them in shifted
// roles instead.
#define SHA1_ROUND(a, b, c, d, e, f, k, wt)          \
  do {                                               \
    e += std::rotl(a, 5) + (f) + (k) + (wt);         \
    b = std::rotl(b, 30);                            \
  } while (0)
#define SHA1_F0(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define SHA1_F1(b, c, d) ((b) ^ (c) ^ (d))
// Majority; the two terms never share a bit, so they may be added.
#define SHA1_F2(b, c, d) (((b) & (c)) + ((d) & ((b) ^ (c))))

void Sha1Blocks(uint32_t h[5], const uint8_t* p, size_t blocks) {
  for (; blocks > 0; --blocks, p += 64) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = LoadBE32(p + 4 * i);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    // Five rounds rotate the roles of the five words back to the start.
#define SHA1_FIVE(F, k, w0, w1, w2, w3, w4)              \
  SHA1_ROUND(a, b, c, d, e, F(b, c, d), k, w0);          \
  SHA1_ROUND(e, a, b, c, d, F(a, b, c), k, w1);          \
  SHA1_ROUND(d, e, a, b, c, F(e, a, b), k, w2);          \
  SHA1_ROUND(c, d, e, a, b, F(d, e, a), k, w3);          \
  SHA1_ROUND(b, c, d, e, a, F(c, d, e), k, w4)
#define SHA1_FIVE_W(F, k, t) \
  SHA1_FIVE(F, k, SHA1_W(t), SHA1_W(t + 1), SHA1_W(t + 2), SHA1_W(t + 3), SHA1_W(t + 4))
    SHA1_FIVE(SHA1_F0, 0x5A827999u, w[0], w[1], w[2], w[3], w[4]);
    SHA1_FIVE(SHA1_F0, 0x5A827999u, w[5], w[6], w[7], w[8], w[9]);
    SHA1_FIVE(SHA1_F0, 0x5A827999u, w[10], w[11], w[12], w[13], w[14]);
    // Word 15 is the last one used as loaded. SHA1_W(16) mixes slots 13, 8, 2 and 0 and stores
    // into slot 0, so each word must be made exactly once and in rising order.
    SHA1_FIVE(SHA1_F0, 0x5A827999u, w[15], SHA1_W(16), SHA1_W(17), SHA1_W(18), SHA1_W(19));
    SHA1_FIVE_W(SHA1_F1, 0x6ED9EBA1u, 20);
    SHA1_FIVE_W(SHA1_F1, 0x6ED9EBA1u, 25);
    SHA1_FIVE_W(SHA1_F1, 0x6ED9EBA1u, 30);
    SHA1_FIVE_W(SHA1_F1, 0x6ED9EBA1u, 35);
    SHA1_FIVE_W(SHA1_F2, 0x8F1BBCDCu, 40);
    SHA1_FIVE_W(SHA1_F2, 0x8F1BBCDCu, 45);
    SHA1_FIVE_W(SHA1_F2, 0x8F1BBCDCu, 50);
    SHA1_FIVE_W(SHA1_F2, 0x8F1BBCDCu, 55);
    SHA1_FIVE_W(SHA1_F1, 0xCA62C1D6u, 60);
    SHA1_FIVE_W(SHA1_F1, 0xCA62C1D6u, 65);
    SHA1_FIVE_W(SHA1_F1, 0xCA62C1D6u, 70);
    SHA1_FIVE_W(SHA1_F1, 0xCA62C1D6u, 75);
#undef SHA1_FIVE_W
#undef SHA1_FIVE
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
  }
}

#undef SHA1_W
#undef SHA1_ROUND
#undef SHA1_F0
#undef SHA1_F1
#undef SHA1_F2

}  // namespace

void M_Sha1Digest(const void* buffer, size_t size, uint8_t digest[SHA1DIGESTSIZE]) {
  uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  Sha1Blocks(h, p, size / 64);
  // The rest, the 0x80 marker, zeros and the bit length big-endian fill one
  // or two final blocks.
  const size_t rest = size % 64;
  uint8_t tail[128] = {};
  // An empty message may come with a null buffer, which must not reach memcpy.
  if (rest > 0) std::memcpy(tail, p + (size - rest), rest);
  tail[rest] = 0x80;
  // Marker and length need 9 bytes: a rest of 55 just fills one block, a rest of 56 needs the
  // second.
  const size_t tailsize = rest < 56 ? 64 : 128;
  // Widened before the multiplication, so a 32-bit size_t cannot overflow here.
  const uint64_t bits = static_cast<uint64_t>(size) * 8;
  StoreBE32(tail + tailsize - 8, static_cast<uint32_t>(bits >> 32));
  StoreBE32(tail + tailsize - 4, static_cast<uint32_t>(bits));
  Sha1Blocks(h, tail, tailsize / 64);
  for (int i = 0; i < 5; ++i) StoreBE32(digest + 4 * i, h[i]);
}

std::string M_Sha1DigestString(const void* buffer, int32_t size) {
  uint8_t digest[SHA1DIGESTSIZE];
  // A negative size cast to size_t would become a huge length.
  M_Sha1Digest(buffer, size > 0 ? static_cast<size_t>(size) : 0, digest);
  // The length is passed because a digest may contain zero bytes.
  return std::string(reinterpret_cast<const char*>(digest), SHA1DIGESTSIZE);
}

}  // namespace quarn
