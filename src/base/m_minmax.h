#pragma once
// The smaller and the larger of two int32.
#include <cstdint>

namespace quarn {

constexpr int32_t MinI(int32_t a, int32_t b) { return a < b ? a : b; }
constexpr int32_t MaxI(int32_t a, int32_t b) { return a > b ? a : b; }

}  // namespace quarn
