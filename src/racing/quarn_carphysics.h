#pragma once
// Car physics: once per tic a car's controls act on its velocity and
// heading through a six-speed gearbox, engine revolutions and the grip of
// the ground, and set the momentum that the map-object movement carries
// out. A player's car takes its controls from the player's tic command.
#include <cstdint>

#include "base/m_fixed.h"

namespace quarn {

struct mobj_t;
struct player_t;

// One tic of car input.
struct carcontrol_t {
  int32_t turn = 0;      // change of heading, angle units
  fixed_t throttle = 0;  // drive demand; negative drives in reverse
  fixed_t drag = 0;      // rolling drag
  fixed_t brake = 0;
};

// Drive factors by gear (-1 reverse, 0 neutral, 1..6; row gear + 1) and
// velocity sixteenth; factor e / 64.
extern const int32_t QB_GearTable[8][16];

// Terrain classes 0..4 and their grip ranges.
inline constexpr uint8_t QB_GripTable[5][2] = {{224, 255}, {150, 220}, {100, 180}, {80, 150}, {100, 200}};
// Size of the terrain map that drives grip (4096 x 4096 bytes).
constexpr int32_t TERRAINMAPSIZE = 16777216;

// Cars closer than this to the view point of the last frame make their
// engine and skid sounds.
constexpr fixed_t CARSOUNDRANGE = 192 * FRACUNIT;

// The velocity sixteenth of the car's velocity, 0..15.
int32_t QB_VelocityColumn(const mobj_t* car);
void QB_RequestGear(mobj_t* car, int32_t gear);
void QB_ShiftUp(mobj_t* car, int32_t delay, int32_t lock);
void QB_ShiftDown(mobj_t* car, int32_t delay, int32_t lock);
void QB_AutoGearbox(mobj_t* car);
void QB_ManualGearbox(player_t* player);
fixed_t QB_GearFactor(const mobj_t* car);
void QB_UpdateRpm(mobj_t* car);
int32_t QB_TerrainClass(fixed_t x, fixed_t y);
// The race info's terrain map was fetched (by the race's set-up): its
// classes are read in blocks from now on, while it stays the race info's.
void QB_NoteHeldTerrain();
int32_t QB_TerrainGrip(fixed_t x, fixed_t y);
fixed_t QB_ScaleByGrip(fixed_t value, int32_t grip);
// The root the physics step takes of a car's squared travel: FixedSqrt's
// value, in fewer steps.
fixed_t QB_StepSqrt(fixed_t a);

// The physics step (nothing while the race has not started).
void QB_CarPhysics(mobj_t* car, const carcontrol_t& control);
// A player's controls from its tic command.
void QB_PlayerCarControl(mobj_t* car, carcontrol_t& control);
// The controls, the physics step and the path print of a player's car.
void QB_PlayerCarThink(mobj_t* car);
// The player's race result from its car.
void QB_FillRaceResult(player_t* player);

}  // namespace quarn
