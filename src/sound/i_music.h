#pragma once
// The music players, and the MUS score converted into the events of the
// MIDI stream device: 12-byte stream events, two tempo events first, then
// one event per score event, the score's end as a no-operation that keeps
// its delay.
#include <cstdint>
#include <vector>

#include "platform/sys_midi.h"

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

// Which player plays a song.
enum musickind_t : int32_t {
  MUSIC_NONE = 0,
  MUSIC_MUS = 1,
  MUSIC_MIDIFILE = 2,
  MUSIC_MP3 = 3,
  MUSIC_MOD = 4,
  MUSIC_S3M = 5,
  MUSIC_IT = 6,
  MUSIC_XM = 7,
  MUSIC_KEEP = -1,  // plays nothing and leaves the kind as it was
};

// The first word of the music front end's record of an MP3 file: "MP3"
// and 0x1A; and of an MP3 file with an ID3 tag: "ID3" and 4.
constexpr uint32_t MP3_RECORD_ID = 0x1A33504D;
constexpr uint32_t ID3_ID = 0x04334449;

class TDStream;

// The record that stands in for MP3 music: its first word tells the player
// layer, the second holds the row's open stream. It is registered with its
// own size, so that no signature test reads past it.
struct mp3record_t {
  uint32_t id;
  uint32_t pad;
  TDStream* stream;
};
static_assert(sizeof(mp3record_t) == 16);

// The format tests, each on the whole data: "SCRM" at 44 (more than 95
// bytes), a MOD channel id at 1080 (more than 1083 bytes), "Extended
// Module:" at 0 (more than 16), "IMPM" at 0 (more than 4).
bool I_IsS3M(const uint8_t* data, int32_t size);
bool I_IsMOD(const uint8_t* data, int32_t size);
bool I_IsXM(const uint8_t* data, int32_t size);
bool I_IsIT(const uint8_t* data, int32_t size);
// The channels of a MOD by the last two bytes of its id: 4 for M.K., M!K!,
// FLT4 and N.T.; the digit of xCHN; the two digits of xxCH; 0 for anything
// else, for 0 and for more than 32.
int32_t MOD_ChannelCount(const uint8_t* data, int32_t size);
// The player a song's data goes to, tested in the order of registration:
// S3M, MOD, XM, IT, the MP3 record, an ID3 tag (kept kind), MUS, "MThd".
musickind_t I_MusicKindOf(const uint8_t* data, int32_t size);

// A registered song: the MUS score's stream events (and their pristine copy)
// or, for other data, just the two tempo slots; and the two stream headers
// that take turns feeding the MIDI stream device.
struct song_t {
  int32_t count = 0;
  int32_t next = 0;
  std::vector<midistreamevent_t> events;
  std::vector<midistreamevent_t> pristine;
  sysmidihdr_t headers[2];
};

// Events a stream header carries at most.
constexpr int32_t MUS_BLOCKEVENTS = 512;

// The active player; changed only by I_RegisterSong.
extern musickind_t musicplayer;
// Volume through controller 7 (true) or the device's volume.
extern bool midivolumebycontrollers;

// The MIDI stream device of MUS scores: opened at start-up and before each
// MUS song (not with -nomusic), closed when a MIDI file plays.
void I_InitMusic();
void I_ShutDownMusic();
bool I_MusicDeviceOpen();
// The device number after -mididevice; -1 (the mapper) without one.
int32_t I_GetMidiDeviceParam();
// Refills the stream headers the device has handed back, once per pass.
void I_ProcessMusic();
// The MUS stream's volume 0..15: 0 stops the song; controller 7 on every
// channel and in the events, or the device volume.
void I_SetMusicVolume(int32_t volume);
void I_StopMusic(song_t* song);
void I_PauseSong();
void I_ResumeSong();
// The controller-7 level (0..100) of a music volume.
int32_t I_MusicVolumeLevel(int32_t volume);

// Recognises the data by signature and starts its player; the song, or
// nullptr when a MUS score finds no stream device. The data stays the
// caller's while the song plays.
song_t* I_RegisterSong(const void* data, int32_t size);
// Makes the song current (every player loops).
void I_PlaySong(song_t* song);
song_t* I_CurrentSong();
// Stops the active player and forgets the song when it is current.
void I_StopSongHandle(song_t* song);
// The same, then frees the song; the variable becomes nullptr.
void I_UnRegisterSong(song_t*& song);
// Reach the active player.
void I_StopSong();
void I_PauseMusic();
void I_ResumeMusic();
void I_ChangeMusicVolume(int32_t volume);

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
