#pragma once
// The MIDI stream device for MUS scores: the converted stream events played
// through libfluidsynth with the system's General MIDI soundfont, rendered
// on the main thread in blocks of 64 frames at 44100 Hz into one of the
// mixer's PCM streams, looping at the end of the events. The time division
// is 24 ticks a quarter note: a tick of 7168 microseconds at the default
// tempo.
#include <cstdint>

namespace quarn {

struct song_t;

constexpr int32_t MUSSTREAM_RATE = 44100;
constexpr int32_t MUSSTREAM_DIVISION = 24;

// Loads the soundfont once and opens the output; false, with a warning,
// when neither exists.
bool I_OpenMusStream();
void I_CloseMusStream();
bool I_MusStreamOpen();
// Plays the song's events from the first (nullptr stops).
void I_StartMusStream(const song_t* song);
void I_PauseMusStream();
void I_ResumeMusStream();
// Linear 0..15.
void I_SetMusStreamVolume(int32_t volume);
// Keeps the output a fifth of a second ahead.
void I_UpdateMusStream();

}  // namespace quarn
