// The actor expression functions' services filled from real map objects, as
// the program fills them, for fixtures that run actor definitions.
#pragma once

#include "definitions/sc_services.h"
#include "play/p_actions.h"

namespace quarn {

inline void WireActorEvaluator() {
  SC_Play.SC_ActorField = P_ActorField;
  SC_Play.P_CheckMobjFlag = P_CheckMobjFlag;
  SC_Play.P_FindMobjCustomParam = P_FindMobjCustomParamValue;
  SC_Play.P_MobjTarget = [](const mobj_t* m) -> const mobj_t* { return m->target; };
}

}  // namespace quarn
