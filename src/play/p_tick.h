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


}  // namespace quarn
