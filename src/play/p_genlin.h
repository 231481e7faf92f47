#pragma once
// Generalised line types: specials from 0x2F80 up whose bits describe a
// floor, ceiling, door, locked door, lift, stairs or crusher action.
#include <cstdint>

#include "play/r_defs.h"

namespace quarn {

constexpr uint32_t GenFloorBase = 0x6000;
constexpr uint32_t GenCeilingBase = 0x4000;
constexpr uint32_t GenDoorBase = 0x3C00;
constexpr uint32_t GenLockedBase = 0x3800;
constexpr uint32_t GenLiftBase = 0x3400;
constexpr uint32_t GenStairsBase = 0x3000;
constexpr uint32_t GenCrusherBase = 0x2F80;

// Trigger kinds in bits 0..2.
constexpr int32_t GT_W1 = 0;
constexpr int32_t GT_WR = 1;
constexpr int32_t GT_S1 = 2;
constexpr int32_t GT_SR = 3;
constexpr int32_t GT_G1 = 4;
constexpr int32_t GT_GR = 5;
constexpr int32_t GT_D1 = 6;
constexpr int32_t GT_DR = 7;

bool P_StartGenFloor(line_t* line);
bool P_StartGenCeiling(line_t* line);
bool P_StartGenDoor(line_t* line);
bool P_StartGenLockedDoor(line_t* line);
bool P_StartGenLift(line_t* line);
bool P_StartGenStairs(line_t* line);
bool P_StartGenCrusher(line_t* line);

}  // namespace quarn
