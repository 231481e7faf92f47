/*
 * Plays a song's stream events through a software synthesizer into a PCM stream. I_StartMusStream
 * rewinds the position, and I_UpdateMusStream then alternates between Advance, which sends the due
 * events to the synthesizer, and rendering one block, until enough sound is queued. The position,
 * the tempo and the time left to the next event are shared by these functions without a lock, so
 * they belong on one thread. Events take effect at block borders, 64 frames apart.
 */
#include "sound/i_musstream.h"

#include <fluidsynth.h>

#include <filesystem>
#include <vector>

#include "base/i_system.h"
#include "platform/sys_audio.h"
#include "sound/i_music.h"

namespace quarn {

namespace {

constexpr int32_t BLOCK = 64;
// Time is counted in microseconds times the sample rate, so a block is the whole number 64000000
// and no rounding error builds up from block to block.
constexpr int64_t BLOCK_TIME = static_cast<int64_t>(BLOCK) * 1000000;  // microseconds x rate
// 8820 frames, a fifth of a second.
constexpr int32_t AHEAD = MUSSTREAM_RATE / 5;

const char* const soundfonts[] = {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
                                  "/usr/share/sounds/sf2/TimGM6mb.sf2"};

fluid_settings_t* settings = nullptr;
fluid_synth_t* synth = nullptr;
int32_t stream = -1;
// Borrowed from the caller: the song must stay alive until another start or the close replaces
// this pointer.
const song_t* playing = nullptr;
bool paused = false;
size_t index = 0;
int64_t pending = 0;  // microseconds x rate until the next event
int64_t tempo = 0x2A000;

void AllNotesOff() {
  if (synth == nullptr) return;
  for (int channel = 0; channel < 16; ++channel) fluid_synth_all_notes_off(synth, channel);
}

void Dispatch(uint32_t word) {
  const uint8_t kind = static_cast<uint8_t>(word >> 24);
  if (kind == MEVT_TEMPO) {
    const int64_t value = word & 0xFFFFFF;
    // A tempo of zero is ignored, as it would turn every delay into nothing.
    if (value > 0) tempo = value;
    return;
  }
  if (kind != MEVT_SHORTMSG) return;
  const int status = word & 0xF0;
  const int channel = word & 0x0F;
  const int data1 = (word >> 8) & 0x7F;
  const int data2 = (word >> 16) & 0x7F;
  switch (status) {
    case 0x80:
      fluid_synth_noteoff(synth, channel, data1);
      break;
    case 0x90:
      // By the MIDI convention a note-on with velocity 0 is a note-off.
      if (data2 == 0)
        fluid_synth_noteoff(synth, channel, data1);
      else
        fluid_synth_noteon(synth, channel, data1, data2);
      break;
    case 0xB0:
      fluid_synth_cc(synth, channel, data1, data2);
      break;
    case 0xC0:
      fluid_synth_program_change(synth, channel, data1);
      break;
    case 0xE0:
      // Joins two 7-bit halves into 14 bits, low half first: 0 and 64 give 8192, the centre.
      fluid_synth_pitch_bend(synth, channel, data1 | (data2 << 7));
      break;
    default:
      break;
  }
}

// The events due before the next block.
void Advance() {
  const std::vector<midistreamevent_t>& events = playing->events;
  int32_t guard = 0;
  while (pending <= 0 && !events.empty()) {
    Dispatch(events[index].event);
    index = index + 1 < events.size() ? index + 1 : 0;
    // The delay belongs to the event now at index, also after the wrap to 0. One tick at the
    // default tempo adds 172032 x 44100 / 24 = 316108800, almost five blocks.
    pending += static_cast<int64_t>(events[index].deltatime) * tempo * MUSSTREAM_RATE / MUSSTREAM_DIVISION;
    // A score of events without delays plays once a block.
    if (++guard > static_cast<int32_t>(events.size())) break;
  }
  pending -= BLOCK_TIME;
}

}  // namespace

bool I_OpenMusStream() {
  // The synthesizer is kept between calls, so a repeated open does not load the soundfont again.
  if (synth == nullptr) {
    const char* font = nullptr;
    for (const char* name : soundfonts) {
      std::error_code error;
      if (std::filesystem::exists(name, error)) {
        font = name;
        break;
      }
    }
    if (font == nullptr) {
      I_WarningFmt("I_OpenMusStream(): No General MIDI soundfont\r\n");
      return false;
    }
    settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", MUSSTREAM_RATE);
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    synth = new_fluid_synth(settings);
    if (synth == nullptr || fluid_synth_sfload(synth, font, 1) == FLUID_FAILED) {
      I_WarningFmt("I_OpenMusStream(): Could not load %s\r\n", font);
      // Frees whatever was created so far and leaves synth null, so a later open starts afresh.
      I_CloseMusStream();
      return false;
    }
  }
  if (stream < 0) stream = Sys_AudioStreamOpen(MUSSTREAM_RATE, 2, 1);
  return true;
}

void I_CloseMusStream() {
  playing = nullptr;
  if (stream >= 0) Sys_AudioStreamClose(stream);
  stream = -1;
  // The synthesizer uses the settings, so it has to go before them.
  if (synth != nullptr) delete_fluid_synth(synth);
  if (settings != nullptr) delete_fluid_settings(settings);
  synth = nullptr;
  settings = nullptr;
}

bool I_MusStreamOpen() { return synth != nullptr; }

void I_StartMusStream(const song_t* song) {
  // Notes, controllers and queued sound of the previous song are dropped before the new one
  // starts.
  AllNotesOff();
  if (synth != nullptr) fluid_synth_system_reset(synth);
  if (stream >= 0) Sys_AudioStreamClear(stream);
  playing = song != nullptr && !song->events.empty() ? song : nullptr;
  paused = false;
  index = 0;
  pending = 0;
  tempo = 0x2A000;
}

void I_PauseMusStream() {
  if (playing == nullptr || paused) return;
  paused = true;
  AllNotesOff();
  // Drops the sound rendered ahead, so the pause is heard at once and not a fifth of a second
  // later.
  if (stream >= 0) Sys_AudioStreamClear(stream);
}

void I_ResumeMusStream() { paused = false; }

void I_SetMusStreamVolume(int32_t volume) {
  if (stream >= 0) Sys_AudioStreamSetGain(stream, static_cast<float>(volume < 0 ? 0 : volume > 15 ? 15 : volume) / 15.0f);
}

void I_UpdateMusStream() {
  if (playing == nullptr || paused || synth == nullptr || stream < 0) return;
  int16_t block[BLOCK * 2];
  while (Sys_AudioStreamQueued(stream) < AHEAD) {
    Advance();
    // Both channels write to the same array, left from 0 and right from 1 in steps of 2, which
    // interleaves them.
    fluid_synth_write_s16(synth, BLOCK, block, 0, 2, block, 1, 2);
    // A short write means the stream takes no more now, so the loop ends until the next pass.
    if (Sys_AudioStreamWrite(stream, block, BLOCK) < BLOCK) break;
  }
}

}  // namespace quarn
