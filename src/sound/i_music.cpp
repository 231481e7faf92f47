#include "sound/i_music.h"

namespace quarn {

// The music players come with the music output.
void I_InitMusicPlayers() {}
void I_ShutDownMusicPlayers() {}
void I_UpdateMusic() {}

}  // namespace quarn
