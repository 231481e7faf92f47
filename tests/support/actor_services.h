// The actor expression functions' services filled from real map objects, as
// the program fills them, for fixtures that run actor definitions.
#pragma once

#include "definitions/sc_services.h"
#include "play/p_actions.h"

namespace quarn {

inline void WireActorEvaluator() { SC_Play = P_ActorServices(); }

}  // namespace quarn
