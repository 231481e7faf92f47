#pragma once
// The music players, and the MUS score converted into the events of the
// MIDI stream device: 12-byte stream events, two tempo events first, then
// one event per score event, the score's end as a no-operation that keeps
// its delay.
#include <cstdint>

namespace quarn {

void I_InitMusicPlayers();
void I_ShutDownMusicPlayers();
// Services the current music player, once per main-loop pass.
void I_UpdateMusic();

// One event of the MIDI stream device. The event word holds the status in
// byte 0, the two data bytes in bytes 1 and 2 and the kind in byte 3; a
// tempo event's value is its low three bytes (microseconds a quarter note).
struct midistreamevent_t {
  uint32_t deltatime;  // ticks since the previous event
  uint32_t streamid;   // always 0
  uint32_t event;
};
static_assert(sizeof(midistreamevent_t) == 12);

constexpr uint8_t MEVT_SHORTMSG = 0;
constexpr uint8_t MEVT_TEMPO = 1;
constexpr uint8_t MEVT_NOP = 2;

// The first word of a MUS score: "MUS" and 0x1A.
constexpr uint32_t MUS_ID = 0x1A53554D;

// The stream slots a MUS score needs: its events with the end event, plus
// the two tempo events; 0 for data that is no MUS score. The walk ends at
// the end event or at the end of the data, whichever comes first.
int32_t I_CountMusEvents(const uint8_t* data, int32_t size);
// Converts the score into count slots (I_CountMusEvents); false, with a
// warning, for data that is no MUS score.
bool I_MusToMidi(const uint8_t* data, int32_t size, midistreamevent_t* events, int32_t count);
// The MIDI controller of a MUS system event 10..14; -1 for any other.
int32_t XLateMUSControl(int32_t control);

}  // namespace quarn
