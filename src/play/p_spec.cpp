#include "play/p_spec.h"

namespace quarn {

void P_TriggerCrossedLine(int32_t, int32_t, mobj_t*) {}
bool P_TriggerUsedLine(mobj_t*, line_t*, int32_t) { return false; }
void P_TriggerShotLine(mobj_t*, line_t*) {}
void P_PlayerSectorEffects(player_t*, sector_t*, fixed_t) {}
void P_SpawnSpecials() {}
void P_TickSpecials() {}

}  // namespace quarn
