#pragma once
// MP3 music: the row's open stream decoded by libmpg123 into 16-bit PCM on
// a thread of its own and queued on one of the mixer's streams (one
// channel for a mono file), looping from the first frame. The stream stays
// the music front end's.
#include <cstdint>

namespace quarn {

class TDStream;

void I_CreateMP3Player();
// Stops what plays and starts the stream; false, with a warning, when it
// holds no MP3 frame.
bool I_PlayMP3(TDStream* stream);
// Clears the playing flag and joins the thread.
void I_StopMP3();
void I_PauseMP3();
void I_ResumeMP3();
void I_ShutDownMP3();
// Tops the queue up from the main loop too, between the thread's rounds.
void I_UpdateMP3();

// Of the current player: its channel count (0 when none) and the frames it
// decoded since it started, counting every pass of the loop.
int32_t I_MP3Channels();
int64_t I_MP3FramesDecoded();

// Sees every block of decoded PCM as it is queued (interleaved by the
// player's channels), on the thread that decoded it; null sees nothing.
extern void (*I_MP3QueuedHook)(const int16_t* samples, int32_t frames);

}  // namespace quarn
