#include "base/m_crc32.h"

#include <array>

#include "base/w_wad.h"
#include "base/z_zone.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define QUARN_CRC32_FOLDING 1
#endif

namespace quarn {

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;

// crctables[0] is the byte table of M_CRC32Update; table k advances a byte
// that lies k bytes before the end of a 16-byte group, so a whole group is
// folded at once (the result is the same as sixteen single steps).
using TCRCTables = std::array<std::array<uint32_t, 256>, 16>;

constexpr TCRCTables MakeCRCTables() {
  TCRCTables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) != 0 ? (c >> 1) ^ kPolynomial : c >> 1;
    t[0][i] = c;
  }
  for (size_t k = 1; k < t.size(); ++k)
    for (size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}

constexpr TCRCTables crctables = MakeCRCTables();

inline uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

const char kHexDigits[] = "0123456789abcdef";

uint32_t CRC32Tables(uint32_t c, const uint8_t* p, size_t size) {
  const auto& t = crctables;
  while (size >= 16) {
    const uint32_t w0 = Load32(p) ^ c;
    const uint32_t w1 = Load32(p + 4);
    const uint32_t w2 = Load32(p + 8);
    const uint32_t w3 = Load32(p + 12);
    c = t[15][w0 & 0xFF] ^ t[14][(w0 >> 8) & 0xFF] ^ t[13][(w0 >> 16) & 0xFF] ^ t[12][w0 >> 24] ^
        t[11][w1 & 0xFF] ^ t[10][(w1 >> 8) & 0xFF] ^ t[9][(w1 >> 16) & 0xFF] ^ t[8][w1 >> 24] ^
        t[7][w2 & 0xFF] ^ t[6][(w2 >> 8) & 0xFF] ^ t[5][(w2 >> 16) & 0xFF] ^ t[4][w2 >> 24] ^
        t[3][w3 & 0xFF] ^ t[2][(w3 >> 8) & 0xFF] ^ t[1][(w3 >> 16) & 0xFF] ^ t[0][w3 >> 24];
    p += 16;
    size -= 16;
  }
  while (size-- > 0) c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
  return c;
}

#if QUARN_CRC32_FOLDING

// Folding with carry-less multiplication. A 128-bit block holds 128
// message bits, the first byte's low bit as the highest power; moving it n
// bits further along the message multiplies it by x^n, which modulo the
// polynomial is a product with the constant x^(n +- 32) mod P. The constants
// are bit-reflected and shifted left by one so the products line up with
// the block they are folded into.
constexpr uint64_t XPowModP(int n) {
  uint64_t v = 1;
  for (int i = 0; i < n; ++i) {
    v <<= 1;
    if ((v & 0x100000000ull) != 0) v ^= 0x104C11DB7ull;
  }
  return v;
}

constexpr uint64_t Reflected(uint64_t v) {
  uint64_t r = 0;
  for (int i = 0; i < 32; ++i)
    if ((v >> i) & 1) r |= 1ull << (31 - i);
  return r << 1;
}

// Low half of a block times the first constant, high half times the second.
constexpr uint64_t kFold512Low = Reflected(XPowModP(512 + 32));
constexpr uint64_t kFold512High = Reflected(XPowModP(512 - 32));
constexpr uint64_t kFold128Low = Reflected(XPowModP(128 + 32));
constexpr uint64_t kFold128High = Reflected(XPowModP(128 - 32));

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

// At least 64 bytes. Returns the running CRC after all whole 16-byte
// blocks; the caller finishes the remaining bytes.
__attribute__((target("pclmul,sse2"))) uint32_t CRC32Folding(uint32_t c, const uint8_t*& p,
                                                             size_t& size) {
  const __m128i* q = reinterpret_cast<const __m128i*>(p);
  __m128i x0 = _mm_xor_si128(_mm_loadu_si128(q), _mm_cvtsi32_si128(static_cast<int>(c)));
  __m128i x1 = _mm_loadu_si128(q + 1);
  __m128i x2 = _mm_loadu_si128(q + 2);
  __m128i x3 = _mm_loadu_si128(q + 3);
  q += 4;
  size -= 64;
  const __m128i k512 = _mm_set_epi64x(static_cast<int64_t>(kFold512High),
                                      static_cast<int64_t>(kFold512Low));
  while (size >= 64) {
    x0 = Fold(x0, k512, _mm_loadu_si128(q));
    x1 = Fold(x1, k512, _mm_loadu_si128(q + 1));
    x2 = Fold(x2, k512, _mm_loadu_si128(q + 2));
    x3 = Fold(x3, k512, _mm_loadu_si128(q + 3));
    q += 4;
    size -= 64;
  }
  const __m128i k128 = _mm_set_epi64x(static_cast<int64_t>(kFold128High),
                                      static_cast<int64_t>(kFold128Low));
  x1 = Fold(x0, k128, x1);
  x2 = Fold(x1, k128, x2);
  x3 = Fold(x2, k128, x3);
  while (size >= 16) {
    x3 = Fold(x3, k128, _mm_loadu_si128(q));
    ++q;
    size -= 16;
  }
  p = reinterpret_cast<const uint8_t*>(q);
  // What is left is a 16-byte message of its own, with the start value
  // already folded in.
  alignas(16) uint8_t rest[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(rest), x3);
  return CRC32Tables(0, rest, sizeof rest);
}

bool HasCarrylessMultiply() {
  static const bool has = __builtin_cpu_supports("pclmul");
  return has;
}

#endif

}  // namespace

uint32_t M_CRC32Update(uint8_t b, uint32_t crc) {
  return crctables[0][(crc ^ b) & 0xFF] ^ (crc >> 8);
}

uint32_t M_CRC32(uint32_t crc, const void* buffer, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  uint32_t c = ~crc;
#if QUARN_CRC32_FOLDING
  if (size >= 64 && HasCarrylessMultiply()) c = CRC32Folding(c, p, size);
#endif
  return ~CRC32Tables(c, p, size);
}

std::string M_Hex16Text(uint32_t value) {
  std::string s(4, '0');
  for (int i = 3; i >= 0; --i) {
    s[i] = kHexDigits[value & 0xF];
    value >>= 4;
  }
  return s;
}

std::string M_Hex32Text(uint32_t value) { return M_Hex16Text(value >> 16) + M_Hex16Text(value); }

std::string M_BufferCRC32(const void* buffer, int32_t size) {
  if (size <= 0) return "DEADDEAD";
  return M_Hex32Text(M_CRC32(0, buffer, static_cast<size_t>(size)));
}

std::string M_LumpCRC32(int32_t lump) {
  if (lump < 0) return "DEADDEAD";
  void* data = W_CacheLumpNum(lump, ZT_STATIC);
  const int32_t size = W_LumpLength(lump);
  const uint32_t crc = M_CRC32(0, data, static_cast<size_t>(size > 0 ? size : 0));
  // The copy stays cached until the cache is cleared.
  Z_ChangeTag(data, ZT_CACHE);
  return M_Hex32Text(crc);
}

}  // namespace quarn
