#pragma once
// The MIDI stream device: queued buffers of 12-byte stream events (delta
// ticks, stream id, event word) played through libfluidsynth with the
// system's General MIDI soundfont. The synthesizer renders blocks of 64
// frames at 44100 Hz on the device's own thread into one of the mixer's
// PCM streams, kept a fifth of a second ahead of the mixer (or at
// real-time pace without an audio device); events are dispatched at the
// start of the block in which their time falls. The done and position
// callbacks come from that thread. Device -1 (the mapper) and 0 exist.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quarn {

constexpr int32_t MIDI_MAPPER = -1;
constexpr int32_t SYSMIDI_RATE = 44100;
constexpr int32_t SYSMIDI_BLOCK = 64;
constexpr int32_t SYSMIDI_DIVISION = 24;  // ticks a quarter note until told otherwise
constexpr int32_t SYSMIDI_TEMPO = 500000;

// Callback messages.
constexpr uint32_t MOM_OPEN = 967;
constexpr uint32_t MOM_CLOSE = 968;
constexpr uint32_t MOM_DONE = 969;
constexpr uint32_t MOM_POSITIONCB = 970;

// Results.
constexpr int32_t MIDI_NOERROR = 0;
constexpr int32_t MIDI_BADDEVICEID = 2;
constexpr int32_t MIDI_ALLOCATED = 4;
constexpr int32_t MIDI_INVALHANDLE = 5;
constexpr int32_t MIDI_NODRIVER = 6;
constexpr int32_t MIDI_INVALPARAM = 11;
constexpr int32_t MIDIERR_UNPREPARED = 64;
constexpr int32_t MIDIERR_STILLPLAYING = 65;

// Header flags.
constexpr uint32_t MHDR_DONE = 1;
constexpr uint32_t MHDR_PREPARED = 2;
constexpr uint32_t MHDR_INQUEUE = 4;
constexpr uint32_t MHDR_ISSTRM = 8;

// Event word: type in the top byte, with the callback and long flags.
constexpr uint32_t MEVT_F_CALLBACK = 0x40000000;
constexpr uint32_t MEVT_F_LONG = 0x80000000;

// Device capabilities: support bits.
constexpr uint32_t MIDICAPS_VOLUME = 1;
constexpr uint32_t MIDICAPS_STREAM = 8;

struct sysmidicaps_t {
  std::string name;
  uint32_t support = 0;
};

struct sysmidihdr_t {
  char* data = nullptr;
  uint32_t bufferlength = 0;
  uint32_t bytesrecorded = 0;
  uintptr_t user = 0;
  uint32_t flags = 0;
  sysmidihdr_t* next = nullptr;
  uintptr_t reserved = 0;
  uint32_t offset = 0;  // of the event a position callback reports
};

class TSysMidiStream;

// p1 is the header for MOM_DONE and MOM_POSITIONCB.
using sysmidicallback_t = void (*)(TSysMidiStream* stream, uint32_t message, void* instance, sysmidihdr_t* header);

int32_t Sys_MidiOutNumDevs();
int32_t Sys_MidiOutGetDevCaps(int32_t device, sysmidicaps_t& caps);
// Opens a stopped stream; MIDI_NODRIVER without a soundfont.
int32_t Sys_MidiStreamOpen(TSysMidiStream*& stream, int32_t device, sysmidicallback_t callback, void* instance);
// Stops, hands queued buffers back and closes; the variable becomes nullptr.
int32_t Sys_MidiStreamClose(TSysMidiStream*& stream);
int32_t Sys_MidiStreamSetTimeDivision(TSysMidiStream* stream, int32_t division);
int32_t Sys_MidiStreamTimeDivision(TSysMidiStream* stream);
int32_t Sys_MidiOutPrepareHeader(TSysMidiStream* stream, sysmidihdr_t* header);
int32_t Sys_MidiOutUnprepareHeader(TSysMidiStream* stream, sysmidihdr_t* header);
int32_t Sys_MidiStreamOut(TSysMidiStream* stream, sysmidihdr_t* header);
int32_t Sys_MidiStreamRestart(TSysMidiStream* stream);
int32_t Sys_MidiStreamPause(TSysMidiStream* stream);
// Stops, silences every note and marks the queued buffers done.
int32_t Sys_MidiStreamStop(TSysMidiStream* stream);
int32_t Sys_MidiOutReset(TSysMidiStream* stream);
// A channel message: status in byte 0, data bytes in bytes 1 and 2.
int32_t Sys_MidiOutShortMsg(TSysMidiStream* stream, uint32_t message);
// Low word left, high word right, 0..65535 (the left one is used).
int32_t Sys_MidiOutSetVolume(TSysMidiStream* stream, uint32_t volume);
std::string Sys_MidiErrorText(int32_t code);
// Runs edit(context) while the device's thread reads no event of a queued
// buffer: the way to change events in buffers that are queued. The change
// applies to every event not yet dispatched. edit must not call back into
// the stream. MIDI_INVALHANDLE without a stream (nothing reads then).
using sysmidiedit_t = void (*)(void* context);
int32_t Sys_MidiStreamEdit(TSysMidiStream* stream, sysmidiedit_t edit, void* context);
// A header's flags as the device's thread last left them. The thread sets
// the done flag of a buffer it has finished (clearing the queued one) with
// release order and this reads it with acquire order: a header seen done
// here may be rewritten and queued again without the device's lock. The
// way for a player to poll its headers while the stream plays.
uint32_t Sys_MidiHeaderFlags(const sysmidihdr_t* header);

// A soundfont put together in memory: the concatenation of its parts, each
// bytes of data or a stretch of the source file. The stretches of the file
// (the sample data) are read only while the synthesizer loads the font.
struct sysmidifontpart_t {
  int64_t length = 0;
  int64_t offset = 0;  // in data, or in the source file
  bool fromfile = false;
};
struct sysmidifont_t {
  std::string source;
  std::vector<uint8_t> data;
  std::vector<sysmidifontpart_t> parts;
  // The most voices one note can start from the font (0: not known, as
  // many as the synthesizer has).
  int32_t notevoices = 0;
};
// The soundfont file the synthesizer reads; empty without one.
std::string Sys_MidiFontFile();
// Makes the synthesizer sound from the font instead of the whole file, or
// (nullptr) from the whole file again; the font replaces the one loaded
// now, every channel keeping the instrument it had where the new font has
// it. The font loads when the stream first sounds if it has not yet. A font
// the synthesizer refuses is replaced by the whole file.
int32_t Sys_MidiStreamSetFont(TSysMidiStream* stream, std::shared_ptr<const sysmidifont_t> font);
// What a channel sounds when a song starts: the bank a program change would
// choose from now, and the instrument (bank and program) a note would play
// now, if any. Channel 9 is the drum channel.
struct sysmidichannel_t {
  int32_t bank = 0;
  bool sounding = false;
  int32_t soundbank = 0;
  int32_t soundprogram = 0;
};
int32_t Sys_MidiStreamChannels(TSysMidiStream* stream, sysmidichannel_t (&channels)[16]);
constexpr int32_t SYSMIDI_DRUMCHANNEL = 9;
constexpr int32_t SYSMIDI_DRUMBANK = 128;

// For tests: without an audio device the thread renders as fast as it can
// instead of at the pace of real time.
extern bool Sys_MidiFreeRun;
// For tests: each event as the synthesizer receives it, with the frame of
// the block it starts (frames since the stream opened). Null does nothing.
using sysmidieventhook_t = void (*)(int64_t frame, uint32_t event);
extern sysmidieventhook_t Sys_MidiEventHook;
// For tests: each block the synthesizer renders (stereo, interleaved), with
// the frame it starts. Called on the device's thread. Null does nothing.
using sysmidirenderhook_t = void (*)(int64_t frame, const int16_t* block, int32_t frames);
extern sysmidirenderhook_t Sys_MidiRenderHook;
// Frames the open stream has rendered.
int64_t Sys_MidiFramesRendered(TSysMidiStream* stream);

}  // namespace quarn
