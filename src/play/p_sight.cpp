#include "play/p_sight.h"

namespace quarn {

// The sight trace comes with the monsters' senses; until then nothing is
// seen.
bool P_SightCheck(mobj_t*, mobj_t*) { return false; }
bool P_SightCheckFromPoint(fixed_t, fixed_t, fixed_t, mobj_t*) { return false; }

}  // namespace quarn
