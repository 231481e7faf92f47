#pragma once
// The sound table S_sfx and the music table S_music: every sound effect and
// every piece of music the game can play, by number. Both start with the
// built-in rows (data/sound, turned into C++ when the program is built) and
// grow by name at run time; numbers stay stable and rows are never removed.
#include <cstdint>
#include <string>
#include <vector>

#include "base/d_morvel.h"

namespace quarn {

// One sound. Row 0 is the empty sound "none".
struct sfxinfo_t {
  std::string name;            // the lump's name without the "DS" prefix
  int32_t singular = 0;        // carried in the built-in rows; not read
  int32_t priority = 0;        // a larger value is less important
  sfxinfo_t* link = nullptr;   // plays the lump of this row, with own adjustments
  int32_t pitch = -1;
  int32_t volume = -1;
  void* data = nullptr;        // decoded data, owned by the sound device layer
  int32_t usecount = -1;
  int32_t lumpnum = -1;
  TDNumberList* variants = nullptr;  // shared by every member of a variant group
};

// One piece of music; its lump is "D_" + name. Row 0 is empty.
struct musicinfo_t {
  std::string name;
  std::string mp3name;  // base name of an MP3 file tried first
  std::string aliases;  // further names separated by blanks or commas
  int32_t lumpnum = 0;
  void* data = nullptr;
  int32_t handle = 0;
  TDStream* mp3stream = nullptr;
};

constexpr int32_t MAXSFX = 1141;
constexpr int32_t MAXMUSIC = 1101;
// The table adds no sound beyond this count and no music beyond that one.
constexpr int32_t SFXLIMIT = 1140;
constexpr int32_t MUSICLIMIT = 1100;

// Room for MAXSFX and MAXMUSIC rows is reserved at start-up, so that links
// between rows stay valid while the tables grow.
extern std::vector<sfxinfo_t> S_sfx;
extern int32_t numsfx;
extern std::vector<musicinfo_t> S_music;
extern int32_t nummusic;

// Built-in rows (generated).
struct builtinsfx_t {
  const char* name;
  int32_t singular;
  int32_t priority;
  int32_t link;  // row number, -1 for none
  int32_t pitch;
  int32_t volume;
};
struct builtinmusic_t {
  const char* name;
  const char* mp3name;
  const char* aliases;
};
constexpr int32_t NUMBUILTINSFX = 117;
constexpr int32_t NUMBUILTINMUSIC = 77;
extern const builtinsfx_t builtinsfx[NUMBUILTINSFX];
extern const builtinmusic_t builtinmusic[NUMBUILTINMUSIC];

// Fills both tables with their built-in rows when they are empty and hands
// their DeHackEd routines to the definitions. Runs before the first patch.
void S_InitSoundTables();
// Empties both tables (the variant lists are freed once each).
void S_ShutDownSoundTables();

// A number 0..count-1 written as its own decimal text gives itself; else the
// name goes through the SNDINFO aliases (SC_SoundAlias) and the row whose
// name, or "DS" + name, equals it upper-cased is taken; else a new row (72
// priority, no link). 0 (no sound) for a name the aliases cannot resolve; 1,
// with a warning, for an empty name or a full table.
int32_t S_GetSoundNumForName(const std::string& name);
// The upper-case name of row n; empty outside the table.
std::string S_GetSoundName(int32_t n);
// The sounds that stand for row n when a random variant is wanted: for a
// name ending in a digit, the rows of the lumps that differ from it in that
// digit (DS-prefixed names first, then plain ones), each sharing the one
// list; n alone otherwise. nullptr outside the table or for a nameless row.
TDNumberList* S_GetRandomSoundList(int32_t n);
// The lump a sound plays (its link's for a linked row): "ds" + name when
// that fits 8 characters and exists, else the name; -1 when neither does.
int32_t S_GetSfxLumpNum(int32_t sfx);
// Frees the variant lists, once each (rows that share one are cleared first).
void S_FreeSoundData();

// As S_GetSoundNumForName for the music rows, matching the name or "D_" +
// name; a new row looks up its lump "D_" + name, else the name. 0, with a
// warning, for an empty name or a full table.
int32_t S_GetMusicNumForName(const std::string& name);
// The music of a course: (episode - 1) x 9 + map for episodes 1..4; a table
// by map for later episodes.
int32_t S_MusicNumForLevel(int32_t episode, int32_t map);

}  // namespace quarn
