#pragma once
// Unsigned 16-bit fields of the map lumps (LINEDEFS, SEGS) widened to int32.
#include <cstdint>

namespace quarn {

// The field as an index: 0xFFFF means none and gives -1.
constexpr int32_t MapWordIndex(uint16_t field) { return field == 0xFFFF ? -1 : field; }

// The field as a plain value 0..65535.
constexpr int32_t MapWordValue(uint16_t field) { return field; }

}  // namespace quarn
