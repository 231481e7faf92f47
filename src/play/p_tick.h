#pragma once
// The thinker list and the play tic.
#include <cstdint>

namespace quarn {

// Play is frozen: thinkers stand still, positions are still ranked.
extern bool freeze;

// "freeze": -1 while a demo plays or records (nothing changes), else the
// freeze flag after toggling it (1 frozen, 0 not).
int32_t P_ToggleFreeze();

}  // namespace quarn
