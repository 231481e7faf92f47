#pragma once
// The legacy data container: named files stored back to back, then a
// directory of 32-byte entries (24-byte NUL-padded name, the distance of the
// data below the directory start, the size), then a 16-byte trailer (magic
// 0xDF73B489, a reserved word, the entry count, the distance of the
// directory start from the end of the file).
#include <cstdint>
#include <string>
#include <vector>

namespace quarn {

struct ldentry_t {
  std::string name;  // at most 24 characters
  std::vector<uint8_t> data;
};

constexpr uint32_t LD_CONTAINERMAGIC = 0xDF73B489;

// The container of the entries, data and directory in the order given. False
// with the reason in error for a name longer than 24 characters or a
// container past 2 GB.
bool LD_WriteContainer(const std::vector<ldentry_t>& entries, std::vector<uint8_t>& out, std::string& error);

// Where an entry's bytes and directory record sit in a written container.
struct ldentrylayout_t {
  uint32_t position;     // absolute position of the data
  uint32_t record;       // absolute position of the 32-byte directory record
  uint32_t directory;    // absolute position of the directory start
  uint32_t trailer;      // absolute position of the trailer
};
ldentrylayout_t LD_EntryLayout(const std::vector<ldentry_t>& entries, size_t index);

}  // namespace quarn
