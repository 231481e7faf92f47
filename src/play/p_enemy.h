#pragma once
// Monster behaviour: one step along one of eight directions, choosing a new
// chase direction, finding targets (players, and other monsters for
// friends), noises carried through the sectors, the melee and missile
// range tests, and the monster action routines bound to the action table.
#include <cstdint>

namespace quarn {

struct mobj_t;

// Directions of `movedir`: east, north-east .. south-east, then none.
enum dirtype_t : int32_t {
  DI_EAST,
  DI_NORTHEAST,
  DI_NORTH,
  DI_NORTHWEST,
  DI_WEST,
  DI_SOUTHWEST,
  DI_SOUTH,
  DI_SOUTHEAST,
  DI_NODIR,
  NUMDIRS
};

// Counters for the measurements: the sight checks of monster decisions and
// the steps tried.
extern int64_t monstersightchecks;
extern int64_t monstersteps;

// One step along `movedir` at the type's velocity value; true when the
// actor moved or used a line on its way.
bool P_Move(mobj_t* actor);
// A step that, when taken, sets `walkcount` to P_Random and 15.
bool P_StepAndCount(mobj_t* actor);
// Chooses and takes a new chase direction toward the target.
void P_NewChaseDir(mobj_t* actor);

bool P_FindTarget(mobj_t* actor, bool allaround);
bool P_FindPlayerTarget(mobj_t* actor, bool allaround);
bool P_FindMonsterTarget(mobj_t* actor);
// Both exist, both are players or friends, and not both players in
// deathmatch.
bool P_SameSide(const mobj_t* a, const mobj_t* b);

bool P_InMeleeReach(mobj_t* actor);
bool P_WantsMissile(mobj_t* actor);

// The noise of target heard from the emitter's sector, carried through the
// open two-sided lines; a second sound-blocking line stops it.
void P_AlertSectors(mobj_t* target, mobj_t* emitter);

// The cheat: every living lost soul and counted monster dies.
void P_KillAllMonsters();

// The routines of this unit, bound by name to the action table.
void P_BindMonsterActions();

// Monster actions run by states.
void A_Look(mobj_t* actor);
void A_Chase(mobj_t* actor);
// The chase routine; with dodging (the fast chase) the actor also steps
// sideways near its target.
void P_Chase(mobj_t* actor, bool dodging);
void A_FastChase(mobj_t* actor);

void A_FaceTarget(mobj_t* actor);
void A_BossDeath(mobj_t* actor);

}  // namespace quarn
