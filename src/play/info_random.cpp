#include "play/info_random.h"

namespace quarn {

// The replacement tables come with the monsters of the play simulation.
void Info_InitRandom() {}
void Info_ShutDownRandom() {}

}  // namespace quarn
