#pragma once
// Frame interpolation between game tics. Once per tic the moving values of
// the level (view values, plane heights and offsets, light levels, the
// sideways look, weapon sprite positions, line texture offsets) are
// recorded as items, and the things drawn in the latest frame keep their
// previous and latest place in their own fields. A frame drawn between two
// tics writes blended values into the live variables and the real ones are
// written back before the next tic runs: the simulation never sees a
// blended value.
#include <cstdint>
#include <vector>

namespace quarn {

struct mobj_t;

// 16.16 tics: the start of the tic being run, and the fraction drawn (0 ..
// 65536; the model drawing reads it).
extern int32_t interpolationticstart;
extern int32_t interpolationfraction;

// Kinds of interpolated variable.
constexpr uint8_t II_INT = 0;      // int32 moved smoothly
constexpr uint8_t II_FIXED = 1;    // fixed_t that jumps past 8.0 a tic
constexpr uint8_t II_SMALLINT = 2; // int16
constexpr uint8_t II_BYTEANGLE = 3;// byte angle, 1/256 turns
constexpr uint8_t II_ANGLE = 4;    // angle_t

// One recorded variable. The old and new value hold the variable's bits in
// the width of its kind (sign-extended for int16, zero-extended for bytes).
struct interpolationitem_t {
  void* prevaddress = nullptr;  // what the slot held in the previous tic
  void* address = nullptr;
  uint8_t kind = II_INT;
  int32_t oldvalue = 0;
  int32_t newvalue = 0;
};

// The recorded items (only the first numinterpolationitems are in use) and
// the things recorded in the latest tic.
extern std::vector<interpolationitem_t> interpolationitems;
extern int32_t numinterpolationitems;
extern std::vector<mobj_t*> interpolationthings;
extern int32_t numinterpolationthings;
// The game tic last recorded (0 at start), the skip counter (interpolation
// is suppressed while it is >= 0) and the duration of the last pass.
extern int32_t interpolationlasttic;
extern int32_t interpolationskip;
extern int32_t interpolationduration;

// The limit of the thing list; past it the last slot is reused.
constexpr int32_t MAXINTERPOLATIONTHINGS = 65535;

// Empties the lists and registers the console commands.
void R_InitInterpolations();
void R_ShutDownInterpolation();
// Once per game tic: records the values (the arguments are not used).
void R_RecordInterpolationState(int32_t entertime, int32_t tics);
// Writes blended values; false when nothing may be interpolated now.
bool R_ApplyInterpolation();
// Writes the real values back.
void R_UndoInterpolation();
// Once per tic before the game ticker: counts the skip counter down.
void R_InterpolationTicker();
// Suppresses interpolation for the next tics + 1 tics.
void R_SkipInterpolation(int32_t tics);

// ---- The parts the recording is built from (also for tests) ----

// Starts a new recording: item and thing counts 0.
void R_BeginInterpolationRecord();
// Adds the variable to the next item slot: the slot's new value becomes
// its old one and the variable is read as the new one.
void R_AddInterpolationItem(void* address, uint8_t kind);
// Adds the thing to the thing list: latest to previous, its live values as
// the latest. Blended only when it was recorded in the previous tic too.
void R_AddInterpolationThing(mobj_t* thing);
// The interpolated value of one item kind at the fraction (16.16).
int32_t R_InterpolateValue(uint8_t kind, int32_t oldvalue, int32_t newvalue, int32_t fraction);
// Applies or undoes the items [first, last] and, when asked, the things.
void R_ApplyInterpolationRange(int32_t first, int32_t last, bool things, int32_t fraction);
void R_UndoInterpolationRange(int32_t first, int32_t last, bool things);
// Whether the apply and the undo are split into four jobs now.
bool R_InterpolationSplits();

}  // namespace quarn
