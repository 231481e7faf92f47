#pragma once
// The sound effects front end: which effects are heard, where they seem to
// come from and how loud they are. Play code starts a sound from an origin
// (a map object, a sector's sound origin, or nothing for a sound heard
// everywhere); the front end turns the distance and direction between the
// origin and the listener (the console player's map object) into a volume
// 0..15 and a separation 0..255 (128 the centre, smaller to the left),
// keeps a fixed set of channels with one sound per origin, chooses which
// sound gives way when all are busy, and once per main-loop pass re-aims
// every playing sound and stops those that went out of reach. Main thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/m_fixed.h"

namespace quarn {

struct mobj_t;
struct mappoint_t;
struct sfxinfo_t;

// Where a sound plays from. Origins are compared by address; their
// position is read through S_OriginPosition whatever their kind.
struct soundorigin_t {
  enum kind_t : uint8_t { NONE, MOBJ, POINT, COPY };

  soundorigin_t() = default;
  soundorigin_t(std::nullptr_t) {}
  soundorigin_t(const mobj_t* mo) : mobj(mo), kind(mo != nullptr ? MOBJ : NONE) {}
  // A sector's sound origin: x and y, on the floor of the map (z 0).
  soundorigin_t(const mappoint_t* point) : point(point), kind(point != nullptr ? POINT : NONE) {}

  const void* Key() const;
  bool IsNone() const { return kind == NONE; }
  friend bool operator==(const soundorigin_t& a, const soundorigin_t& b) { return a.Key() == b.Key(); }

  const mobj_t* mobj = nullptr;
  const mappoint_t* point = nullptr;
  const struct channelorigin_t* copy = nullptr;
  kind_t kind = NONE;
};

// A channel's copy of the position of an origin that was freed while its
// sound played; it never moves.
struct channelorigin_t {
  fixed_t x = 0;
  fixed_t y = 0;
  fixed_t z = 0;
};

void S_OriginPosition(const soundorigin_t& origin, fixed_t& x, fixed_t& y, fixed_t& z);

// One front-end channel; free while sfxinfo is nullptr.
struct soundchannel_t {
  sfxinfo_t* sfxinfo = nullptr;
  soundorigin_t origin;
  int32_t handle = 0;  // of the device
  bool fullvolume = false;
};

// snd_channels clamped to 8..64 by S_Init, and the channels with their
// origin copies.
extern int32_t numChannels;
extern std::vector<soundchannel_t> channels;
extern std::vector<channelorigin_t> channelorigins;
// The effects volume 0..15 (sfx_volume).
extern int32_t snd_SfxVolume;
extern bool mus_paused;

// Start-up with the effects and music volumes (0..15 each): the channels,
// the sound rows' look-up state and the useexternalwav command.
void S_Init(int32_t sfxvolume, int32_t musicvolume);
// Frees the channels.
void S_ShutDown();

// Starts a sound at snd_SfxVolume.
void S_PlaySound(soundorigin_t origin, int32_t sfx, bool fullvolume);
// The same by name (S_GetSoundNumForName).
void S_PlaySoundByName(soundorigin_t origin, const std::string& name, bool fullvolume);
// The one start routine. The volume counts only for sounds not placed in
// space (no origin, the listener itself, full volume); placed sounds take
// theirs from the distance.
void S_StartSoundAtVolume(soundorigin_t origin, int32_t sfx, int32_t volume, bool fullvolume);
// Frees the first busy channel of the origin (no origin included).
void S_StopOriginSounds(soundorigin_t origin);
// For a map object about to be freed: the first channel that plays from it
// takes a copy of its position and plays on from there. The copy, or the
// object when no channel played from it; none for none.
soundorigin_t S_DetachSoundOrigin(const mobj_t* mo);
// Once per main-loop pass with the console player's map object.
void S_UpdateChannels(mobj_t* listener);
// Stops the device sound, lowers the sound's use count and frees the channel.
void S_FreeChannel(int32_t cnum);
void S_SetSfxVolume(int32_t volume);
// At level load: the lumps of the sounds of the level's map objects.
void S_PrecacheSounds();
// At level load: every channel freed, the music unpaused.
void S_StartLevelSounds();

// Volume and separation of a sound from the origin heard by the listener;
// false when it is out of reach. Without a listener: audible, unchanged.
bool S_ComputeSoundParams(const mobj_t* listener, const soundorigin_t& origin, int32_t& volume,
                          int32_t& separation);
// A channel for the sound, freeing the one it takes; -1 when none may be.
int32_t S_PickChannel(const soundorigin_t& origin, int32_t sfx);

// ---- Music ----
// One piece of music is current at a time: its row's MP3 file (when usemp3
// is on), else a tracker file named like its lump, else the lump.

struct musicinfo_t;
struct song_t;

// The current row (nullptr when none), its looping flag and its song.
extern musicinfo_t* mus_playing;
extern bool mus_looping;
extern song_t* mus_song;
// The music volume 0..15 (music_volume).
extern int32_t snd_MusicVolume;

// Makes row n current; the row already current, or one of the same name,
// is not restarted. Fatal for a number outside the table.
void S_ChangeMusic(int32_t music, bool looping);
void S_StartMusicNoLoop(int32_t music);
// Stops the current music and starts the row.
void S_LoadMusic(musicinfo_t& row, bool looping);
void S_StopCurrentMusic();
// With the game; a second pause is no pause more.
void S_PauseMusic();
void S_ResumeMusic();
void S_SetMusicVolume(int32_t volume);
// Every blank and comma a line break, a..z upper-cased, empty lines dropped.
std::vector<std::string> S_SplitMusicAliases(const std::string& text);
// The MP3 file names tried for a row, in order.
std::vector<std::string> S_MP3Candidates(const musicinfo_t& row);
// The console commands usemp3 [boolean] and miditempo [1..255].
void S_CmdUseMP3(const std::string& param1, const std::string& param2);
void S_CmdMidiTempo(const std::string& param1, const std::string& param2);

}  // namespace quarn
