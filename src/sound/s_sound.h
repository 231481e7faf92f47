#pragma once
// The sound front end: channels, origins and volumes, and the music.
#include <cstdint>

namespace quarn {

struct mobj_t;

// Start-up with the effects and music volumes (0..15 each).
void S_Init(int32_t sfxvolume, int32_t musicvolume);
// Once per main-loop pass with the console player's map object.
void S_UpdateChannels(mobj_t* listener);
// Starts a music once, without looping.
void S_StartMusicNoLoop(int32_t music);
void S_PauseMusic();
void S_ResumeMusic();

}  // namespace quarn
