#pragma once
// Movement and collision: whether a map object fits at a position, the
// move there with its line crossings, sliding along walls, re-fitting
// after a plane moved and placing without a move. The checks leave their
// results in the trial-move state below; callers read it before the next
// check.
#include <cstdint>

#include "base/m_fixed.h"
#include "base/tables.h"
#include "play/r_defs.h"

namespace quarn {

struct mobj_t;
struct player_t;

// Margin added to the blockmap range when looking for things.
constexpr fixed_t MAXTHINGRADIUS = 32 * FRACUNIT;
constexpr fixed_t MAXSTEPUP = 24 * FRACUNIT;
constexpr fixed_t MAXSTEPUPJUMPER = 56 * FRACUNIT;
constexpr fixed_t MAXDROP = 24 * FRACUNIT;
constexpr fixed_t MAXDROPJUMPER = 144 * FRACUNIT;
constexpr fixed_t SKYALLOWANCE = 128 * FRACUNIT;

// The trial-move state, valid after the last check (the object, position
// and floor picture are trial_thing, trial_x, trial_y and trial_floorpic of
// the map utilities).
extern uint32_t trial_flags;
extern fixed_t trial_box[4];
extern fixed_t trial_floorz;
extern fixed_t trial_ceilingz;
extern fixed_t trial_dropoffz;
extern bool trial_heightonly;
extern line_t* trial_ceilingline;
// Lines the trial box crossed that carry a special or the script-event flag.
extern line_t** crossed_lines;
extern int32_t crossed_count;

// True when the object fits at (x, y).
bool P_FitsAt(mobj_t* mobj, fixed_t x, fixed_t y);
// Moves the object when allowed and runs the line crossings.
bool P_MoveTo(mobj_t* mobj, fixed_t x, fixed_t y);
// Re-fits floor and ceiling after a plane moved; true when it fits.
bool P_RefitHeight(mobj_t* mobj);
// Slides the object along the walls it runs into.
void P_SlideAlongWalls(mobj_t* mobj);
// 128.0 for a sky ceiling where the engine version gives the allowance.
fixed_t P_SkyCeilingAllowance(const sector_t* sector);

// The sky flat: the ceiling picture of sectors open to the sky (-1 none;
// the texture data sets it).
extern int32_t skyflatnum;

// Position checks run since the program started (the benchmark reports
// them per tic).
extern int64_t positionchecks;

// After a floor or ceiling move of the sector: the things in it are fitted
// again, or crushed when `crunch`; true when something did not fit.
bool P_SectorHeightChanged(sector_t* sector, bool crunch);

// Places the object at (x, y), killing what stands there when allowed
// (teleporters); false when it cannot stand there.
bool P_PlaceAt(mobj_t* mobj, fixed_t x, fixed_t y);
// The player's use action: interactive things within 96.0, then lines
// within 64.0.
void P_PlayerUse(player_t* player);

// The object the given one would stand on or hit vertically after this
// tic's vertical movement; nullptr when none.
mobj_t* P_FindMobjUnderOver(mobj_t* mobj);

// Aiming and hitscan shots. The aim returns the slope toward the first
// shootable thing along the angle (0 when none) and leaves it in
// aim_target; the shot state is kept for the puffs and blood it makes.
extern mobj_t* aim_target;
extern mobj_t* shot_source;
extern fixed_t shot_z;
extern fixed_t shot_range;
extern fixed_t shot_slope;
extern fixed_t aim_topslope;
extern fixed_t aim_bottomslope;
extern int32_t shot_damage;
// The range of a melee attack: puffs of it look different.
constexpr fixed_t MELEERANGE = 64 * FRACUNIT;
fixed_t P_AimAlong(mobj_t* source, angle_t angle, fixed_t distance);
// What a player's aim finds along its facing at 1024 units, then 1 << 26
// to the left and to the right; nullptr when nothing.
mobj_t* P_PlayerAimTarget(mobj_t* source);
void P_ShootAlong(mobj_t* source, angle_t angle, fixed_t distance, fixed_t slope, int32_t damage);

// Radius attacks: damage falling off by the distance from the spot to
// things that see it; the cell range is the damage, or the given distance
// in whole units.
void P_BlastDamage(mobj_t* spot, mobj_t* source, int32_t damage);
void P_BlastDamageEx(mobj_t* spot, mobj_t* source, int32_t damage, int32_t distance);

// The crash sound of an object that ran into a wall or pushed a thing: at
// most once per 106 tics, started only when the object is near this
// node's view point (viewposx, viewposy, set by the renderer; 0 until it
// does). Nothing of it changes the simulation but lastcrashtic.
void P_WallCrashSound(mobj_t* mobj);
extern fixed_t viewposx;
extern fixed_t viewposy;

}  // namespace quarn
