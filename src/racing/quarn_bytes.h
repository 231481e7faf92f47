#pragma once
// Little-endian fields and short strings (a length byte and up to N
// characters) of the racing game's stored records.
#include <cstdint>
#include <cstring>
#include <string>

namespace quarn::bytes {

inline int32_t Get32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
inline void Put32(uint8_t* p, int32_t v) {
  for (int32_t i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}
inline int64_t Get64(const uint8_t* p) {
  return static_cast<int64_t>(static_cast<uint32_t>(Get32(p)) | (static_cast<uint64_t>(static_cast<uint32_t>(Get32(p + 4))) << 32));
}
inline void Put64(uint8_t* p, int64_t v) {
  Put32(p, static_cast<int32_t>(static_cast<uint64_t>(v) & 0xFFFFFFFFu));
  Put32(p + 4, static_cast<int32_t>(static_cast<uint64_t>(v) >> 32));
}
inline double GetDouble(const uint8_t* p) {
  const uint64_t u = static_cast<uint64_t>(Get64(p));
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}
inline void PutDouble(uint8_t* p, double d) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  Put64(p, static_cast<int64_t>(u));
}
// A string of at most n characters in n + 1 bytes; the unused bytes zero.
inline void PutShort(uint8_t* p, const std::string& s, size_t n) {
  std::memset(p, 0, n + 1);
  const size_t len = s.size() < n ? s.size() : n;
  p[0] = static_cast<uint8_t>(len);
  std::memcpy(p + 1, s.data(), len);
}
// A stored length past n reads as n.
inline std::string GetShort(const uint8_t* p, size_t n) {
  const size_t len = p[0] < n ? p[0] : n;
  return std::string(reinterpret_cast<const char*>(p + 1), len);
}

}  // namespace quarn::bytes
