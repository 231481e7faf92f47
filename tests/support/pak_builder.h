#pragma once
// PACK containers built in a test: a header, the entries' bytes and one
// 64-byte directory record per entry (56-byte name, position, size).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quarn::test {

inline std::string PackLe32(int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 255);
  return s;
}

// Entries as (name, bytes), in order.
inline std::string PackOfEntries(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string data, directory;
  for (const auto& [name, bytes] : entries) {
    std::string record = name;
    record.resize(56, '\0');
    record += PackLe32(12 + static_cast<int32_t>(data.size())) + PackLe32(static_cast<int32_t>(bytes.size()));
    directory += record;
    data += bytes;
  }
  return "PACK" + PackLe32(12 + static_cast<int32_t>(data.size())) + PackLe32(static_cast<int32_t>(directory.size())) +
         data + directory;
}

}  // namespace quarn::test
