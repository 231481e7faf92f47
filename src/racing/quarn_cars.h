#pragma once
// The car table and the cars of a race: the 40 built-in cars (rows 0..19
// class 0, formula cars; rows 20..39 class 1, saloon cars) and the placement
// of the level's computer cars (editor number 241) on the grid.
#include <cstdint>
#include <string>

#include "base/m_fixed.h"

namespace quarn {

struct mobj_t;

constexpr int32_t NUMCARINFO = 40;
constexpr int32_t COMPUTERCARTHINGTYPE = 241;
// More car things than this is fatal.
constexpr int32_t MAXCOMPUTERCARS = 19;

// One built-in car. Velocities in map units per tic (16.16); one pace unit
// is 4370.
struct carinfo_t {
  const char* material1;  // model material that takes skin1
  const char* skin1;      // empty: the model keeps its own texture
  const char* material2;
  const char* skin2;
  int32_t racenumber;
  fixed_t maxvelocity;
  fixed_t minvelocity;  // negative: the reverse limit
  fixed_t acceleration;
  fixed_t braking;
  fixed_t turn;  // integer part in 1/65536 of a full turn
  const char* model;
  uint8_t carclass;
  int32_t driftangle;  // degrees of body drift at maxvelocity
  const char* carname;
};

extern const carinfo_t carinfo[NUMCARINFO];

// Registers the console command print_player_path.
void QB_InitCars();
// Turns the level's car things into the race's computer cars on distinct
// rows of the race's class and points every car at the path.
void QB_InitLevelCars();

}  // namespace quarn
