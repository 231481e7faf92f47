#include "play/p_setup.h"

namespace quarn {

// The play simulation's start-up and shut-down come with level loading.
void P_Init() {}
void P_ShutDown() {}

}  // namespace quarn
