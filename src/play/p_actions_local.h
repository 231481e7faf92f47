#pragma once
// What the action files share.
#include <cstdint>

#include "play/p_actions.h"

namespace quarn {

class TCustomParamList;

// The flag word 0..4 (flags, flags_ex .. flags4_ex) of an object.
uint32_t* P_MobjFlagWord(mobj_t* mobj, int32_t word);
// False, with the state's one warning, for a number outside the table.
bool P_CheckStateNum(mobj_t* actor, int32_t state);
void P_StartSound(mobj_t* origin, int32_t sound);
// A player's aim, any other object's target.
mobj_t* P_AimTarget(mobj_t* actor);
// The parameter list of the actor's current state; nullptr when none.
TCustomParamList* P_Params(const mobj_t* actor);
void P_BindJumpActions();
void P_BindThingActions();
void P_BindMissileActions();
void P_BindExtraActions();

}  // namespace quarn
