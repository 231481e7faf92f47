#pragma once
// Actor actions: the routines bound by row to the action table, run by the
// state changes of map objects. The parameterised families read their
// parameters from the state's parameter list after P_CheckStateParams:
// go-to and jump actions, custom parameters, map and world variables,
// console commands, spawning, sounds, movement, flags, translucency and
// properties.
#include <cstdint>
#include <string>

#include "base/tables.h"
#include "definitions/sc_evaluate.h"
#include "definitions/sc_services.h"

namespace quarn {

struct mobj_t;
struct state_t;
class TDNumberList;

// Whole degrees to angle units (a full turn is 2^32).
constexpr int32_t ANGLEDEGREE = 11930464;

using actionf_t = void (*)(mobj_t* actor);

// The routine of a row of the action table; nullptr for row 0 and rows
// whose routine comes with a later part of the game.
actionf_t P_ActionRoutine(int32_t row);
// Binds a routine to the row of that name (A_ prefix optional); false when
// no row has it. The routines of this unit are bound at start-up.
bool P_BindAction(const std::string& name, actionf_t routine);
// Binds this unit's routines (once).
void P_InitActions();
// Runs the routine of the row for the actor.
void P_RunAction(int32_t row, mobj_t* actor);

// The duration a state starts with, by its random-duration flags.
int32_t P_StateTics(const state_t* state);

// Checks the parameter list of the actor's current state before an action
// reads it. expected -1: any count; mode 0 exactly, bit 0 at least, bit 1
// at most. False when the action must do nothing; each state warns once.
bool P_CheckStateParams(mobj_t* actor, int32_t expected, int32_t mode);
// The flag named as in the actor definitions, with or without its prefix
// and one leading "+".
bool P_CheckMobjFlag(const mobj_t* mobj, const std::string& name);
// The bit and word of a flag name; false when no word has it.
bool P_FindMobjFlag(const std::string& upper, bool prefixonlyfromM, int32_t& word, uint32_t& bit);

// The sound of a name (0 for none).
int32_t P_SoundNumForName(const std::string& name);
// One random member of the sound's variant list; sound 0 or one without a
// list does nothing; an empty list is fatal.
void P_RandomSound(mobj_t* origin, int32_t sound);


// What the actor expression functions read of a real map object: a field,
// and a custom parameter's value (false when the object has none of that name).
int32_t P_ActorField(const mobj_t* m, actorfield_t field);
bool P_FindMobjCustomParamValue(const mobj_t* m, const std::string& name, int32_t& value);
// The expression evaluator's services as the play simulation gives them, for
// the program (and a test) to put in SC_Play.
sc_playservices_t P_ActorServices();

}  // namespace quarn
