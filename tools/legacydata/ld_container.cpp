/*
 * Serialises named byte blocks into one buffer and computes where each block lands. Both functions
 * add up the data sizes in the order given, so a layout matches a written container only for the
 * same entries in the same order.
 */
#include "legacydata/ld_container.h"

#include <cstring>

namespace quarn {

namespace {

void PutU32(uint8_t* p, uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// An index at or past the entry count leaves position at 0.
ldentrylayout_t LD_EntryLayout(const std::vector<ldentry_t>& entries, size_t index) {
  uint64_t position = 0;
  ldentrylayout_t layout{};
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i == index) layout.position = static_cast<uint32_t>(position);
    position += entries[i].data.size();
  }
  layout.directory = static_cast<uint32_t>(position);
  layout.record = static_cast<uint32_t>(position + 32 * index);
  layout.trailer = static_cast<uint32_t>(position + 32 * entries.size());
  return layout;
}

bool LD_WriteContainer(const std::vector<ldentry_t>& entries, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  uint64_t datasize = 0;
  for (const ldentry_t& e : entries) {
    if (e.name.size() > 24) {
      error = "entry name " + e.name + " is longer than 24 characters";
      return false;
    }
    datasize += e.data.size();
  }
  // Summed in 64 bits, so the limit is tested before the sizes and offsets are narrowed to 32
  // bits.
  const uint64_t total = datasize + 32 * static_cast<uint64_t>(entries.size()) + 16;
  if (total > 0x7FFFFFFF) {
    error = "the container would pass 2 GB";
    return false;
  }
  out.reserve(static_cast<size_t>(total));
  for (const ldentry_t& e : entries) out.insert(out.end(), e.data.begin(), e.data.end());
  const uint32_t directory = static_cast<uint32_t>(datasize);
  uint32_t position = 0;
  for (const ldentry_t& e : entries) {
    uint8_t record[32] = {};
    // The zeroed record supplies the padding; a name of 24 characters fills its field with no NUL
    // after it.
    std::memcpy(record, e.name.data(), e.name.size());
    // With data of 5 and 3 bytes the directory starts at 8, so the distances are 8 and 3, and the
    // trailer stores 88 - 8 = 80.
    PutU32(record + 24, directory - position);
    PutU32(record + 28, static_cast<uint32_t>(e.data.size()));
    out.insert(out.end(), record, record + 32);
    position += static_cast<uint32_t>(e.data.size());
  }
  uint8_t trailer[16];
  PutU32(trailer, LD_CONTAINERMAGIC);
  PutU32(trailer + 4, 0);
  PutU32(trailer + 8, static_cast<uint32_t>(entries.size()));
  PutU32(trailer + 12, static_cast<uint32_t>(total - directory));
  out.insert(out.end(), trailer, trailer + 16);
  return true;
}

}  // namespace quarn
