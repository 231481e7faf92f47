#pragma once
// The built-in S3M player, for S3M music when the module library is
// missing or has refused a module: the replayer of libs3m on the player
// thread, 48000 Hz 16-bit stereo, looping from order 0 whenever the song
// ends.
#include <cstdint>

namespace quarn {

void I_InitS3MPlayer();
void I_PlayS3M(const uint8_t* data, int32_t size);
void I_PauseS3M();
void I_ResumeS3M();
void I_StopS3M();
// Music volume 0..15: each sample times v x 4369 / 65535.
void I_SetS3MVolume(int32_t volume);
void I_ShutDownS3MPlayer();
// The thread is playing (loaded and not stopped).
bool I_S3MPlaying();
// Applies the output volume multiplier to rendered samples: unchanged at
// 65535, else truncated toward zero.
void I_ScaleS3MSamples(int16_t* samples, int32_t count, int32_t multiplier);

}  // namespace quarn
