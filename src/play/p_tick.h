#pragma once
// The thinker list and the play tic. Everything that acts over time in a
// level begins with a thinker_t and sits in one doubly linked list whose
// head, thinkercap, is never run.
#include <cstdint>

namespace quarn {

struct thinker_t;
struct mobj_t;

// What a record does each tic; nullptr: passive.
using think_t = void (*)(thinker_t* thinker);

struct thinker_t {
  thinker_t* prev;
  thinker_t* next;
  think_t function;
};

// The list head; an empty list points it at itself.
extern thinker_t thinkercap;

// Tics since the level started, and tics of race time; both 0 at load.
extern int32_t leveltime;
extern int32_t racetime;

// Play is frozen: thinkers stand still, positions are still ranked.
extern bool freeze;
// Set at the start of every play tic, cleared once the tic really runs.
extern bool ticskipped;

// "freeze": -1 while a demo plays or records (nothing changes), else the
// freeze flag after toggling it (1 frozen, 0 not).
int32_t P_ToggleFreeze();

// The marker of a record to be freed on the next pass.
void P_RemovedThinker(thinker_t* thinker);

// Empties the key list and points the cap at itself.
void P_ClearThinkerList();
// Links the record at the end of the list (map objects also enter the key
// list).
void P_AddThinkerToList(thinker_t* thinker);
// Marks the record removed; it stays linked until the next pass frees it.
void P_MarkThinkerRemoved(thinker_t* thinker);
// One pass over the list: frees removed records, runs the others.
void P_RunThinkerList();
// The level's tic.
void P_PlayTic();

// Services of the upper layers the play tic calls, each skipped while not
// wired: the menu's state, the race ranking and its running flag, and the
// script events.
extern bool (*P_MenuActiveHook)();
extern void (*QB_CalcRacePositionsHook)();
extern bool (*QB_RaceRunningHook)();
extern void (*PS_EventMapStartHook)();
extern void (*PS_EventPlayerEnterHook)(int32_t slot);
extern void (*PS_EventTickHook)(int32_t time);
extern void (*PS_EventTimerEverySecondHook)(int32_t seconds);
extern void (*PS_EventTimerEveryMinuteHook)(int32_t minutes);
// Raised by movement, attacks, the use action and the kill routine: a line
// with flag 0x400 crossed, shot or used (the actor, the line's number, the
// side), a player killed (its slot, the killer or null) and any object
// killed (the victim, the killer or null).
extern void (*PS_EventCrossLineHook)(mobj_t* actor, int32_t line, int32_t side);
extern void (*PS_EventShootLineHook)(mobj_t* actor, int32_t line, int32_t side);
extern void (*PS_EventUseLineHook)(mobj_t* actor, int32_t line, int32_t side);
extern void (*PS_EventPlayerDiedHook)(int32_t player, mobj_t* killer);
extern void (*PS_EventActorDiedHook)(mobj_t* victim, mobj_t* killer);

}  // namespace quarn
