#pragma once
// Binary angles and the trigonometric and slope-to-angle tables of the
// simulation. The tables are made by M_InitTables at start-up, before
// anything reads them; their entries are fixed by the rules below, the same
// on every node and in every build.
#include <cstdint>

#include "base/m_fixed.h"

namespace quarn {

// Unsigned binary angle: a full turn is 2^32; arithmetic wraps.
using angle_t = uint32_t;

constexpr angle_t ANG45 = 0x20000000;
constexpr angle_t ANG90 = 0x40000000;
constexpr angle_t ANG180 = 0x80000000;
constexpr angle_t ANG270 = 0xC0000000;

// An angle shifted right by 19 is one of 8192 fine angles.
constexpr int32_t FINEANGLES = 8192;
constexpr int32_t FINEMASK = FINEANGLES - 1;
constexpr int32_t ANGLETOFINESHIFT = 19;

constexpr int32_t FINESINECOUNT = FINEANGLES * 5 / 4;  // five quarter turns
constexpr int32_t FINETANGENTCOUNT = FINEANGLES / 2;
constexpr int32_t SLOPERANGE = 2048;        // SlopeToAngle has SLOPERANGE + 1 entries
constexpr int32_t SLOPERANGEFINE = 65536;   // SlopeToAngleFine has SLOPERANGEFINE + 1

// Entry i = sin((i + 0.5) x 2 pi / 8192) x 65536 rounded and kept within
// -65535..65535, so no entry is 0 and none reaches 1.0.
extern fixed_t FineSineTable[FINESINECOUNT];
// The cosine of fine angle a: FineSineTable[a + 2048].
extern fixed_t* const FineCosineTable;
// Entry i = tan((i - 2048 + 0.5) x 2 pi / 8192) x 65536 rounded.
extern fixed_t FineTangentTable[FINETANGENTCOUNT];
// Entry i = atan(i / 2048) as an angle, rounded; entry 2048 is ANG45.
extern angle_t SlopeToAngle[SLOPERANGE + 1];
// Entry i = atan(i / 65536) as an angle, rounded; entry 65536 is ANG45.
extern angle_t SlopeToAngleFine[SLOPERANGEFINE + 1];

// Fills the four tables; later calls do nothing.
void M_InitTables();

// Index into SlopeToAngle of the slope num / den (0 <= num <= den): 2048
// when den < 512; otherwise (num shl 3) div (den shr 8), and anything not
// below 2048 (every negative result too) gives 2048. The product is formed
// in 64 bits, so slopes of far-apart points (num above 4096.0) do not wrap.
constexpr int32_t SlopeIndex(int32_t num, int32_t den) {
  if (den < 512) return SLOPERANGE;
  const int64_t q = static_cast<int64_t>(num) * 8 / (den >> 8);
  return q >= 0 && q < SLOPERANGE ? static_cast<int32_t>(q) : SLOPERANGE;
}

// Index into SlopeToAngleFine: 65536 when den < 32; otherwise
// num / (den / 65536) in floating point, rounded, and anything not below
// 65536 compared unsigned gives 65536.
int32_t SlopeIndexFloat(int32_t num, int32_t den);

}  // namespace quarn
