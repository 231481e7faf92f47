#include "sound/s_sound.h"

namespace quarn {

// The channels and the music come with the sound front end.
void S_Init(int32_t, int32_t) {}
void S_UpdateChannels(mobj_t*) {}
void S_StartMusicNoLoop(int32_t) {}
void S_PauseMusic() {}
void S_ResumeMusic() {}

}  // namespace quarn
