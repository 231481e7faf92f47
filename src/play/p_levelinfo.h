#pragma once
// Level information, music changers and animated textures: the music a
// music changer switched a map to (so that a loaded savegame plays it
// again), the MUSINFO table of numbered music per map with the
// MusicChanger action, and the ANIMDEFS flat and texture animations
// stepped every play tic.
#include <cstdint>
#include <string>

namespace quarn {

struct mobj_t;

// The level information of one map.
struct levelinfo_t {
  char mapname[8];    // upper case, NUL-padded
  char musicname[8];  // the music a changer switched to
  char secondname[8]; // kept with the level, never set here
};

// Found by map name (upper-cased), or created empty.
levelinfo_t* P_GetLevelInfo(const std::string& mapname);
// Forgets every map's information.
void P_ClearLevelInfo();
// After a savegame was loaded: the music the current map's information
// names starts again, when the music table has it.
void P_RestoreLevelMusic();

// MUSINFO: up to 1024 entries of a map name, an id 0..64, a music number
// and a music name.
constexpr int32_t MAXMUSINFO = 1024;
constexpr int32_t MAXMUSINFOID = 64;
struct musinfo_t {
  char mapname[8];
  int32_t id;
  int32_t music;  // row of the music table
  char musicname[8];
};
extern musinfo_t musinfo[MAXMUSINFO];
extern int32_t nummusinfo;

void P_InitMusInfo();
// Reads MUSINFO text (the lump's text at start-up).
void P_ParseMusInfo(const std::string& text);
void P_AddMusInfo(const std::string& mapname, int32_t id, const std::string& musicname);
// The music number of the id for the map, -1 when none.
int32_t P_MusInfoFind(int32_t id, const std::string& mapname);
// The action: switches the music once the console player has stood in the
// actor's sector for 31 runs of the action.
void A_MusicChanger(mobj_t* actor);

// ANIMDEFS: up to 128 animations of up to 512 frames in all.
constexpr int32_t MAXANIMDEFS = 128;
constexpr int32_t MAXFRAMEDEFS = 512;
struct animdef_t {
  int32_t kind;       // 0 flat, 1 texture
  int32_t pic;        // the animated flat or texture
  int32_t countdown;  // tics to the next frame
  int32_t current;    // frame indexes
  int32_t first;
  int32_t last;
};
struct framedef_t {
  int32_t pic;
  // Tics, or from 256 on (minimum << 16) + (range << 8): a random duration.
  int32_t duration;
};
extern animdef_t animdefs[MAXANIMDEFS];
extern int32_t numanimdefs;
extern framedef_t framedefs[MAXFRAMEDEFS];
extern int32_t numframedefs;

// Reads ANIMDEFS at play start-up (nothing without the lump).
void P_InitFTAnims();
// Reads ANIMDEFS text; `lumpname` names it in the warnings.
void P_ParseAnimDefs(const std::string& text, const std::string& lumpname);
// Forgets the animations (play shut-down).
void P_ShutDownFTAnims();
// Every play tic that is not frozen: the ANIMDEFS animations step.
void P_AnimateTextures();


}  // namespace quarn
