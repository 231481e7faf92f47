#include "sound/i_sound.h"

namespace quarn {

// The sound device comes with the effect output.
void I_InitSound() {}
void I_ShutDownSound() {}

}  // namespace quarn
