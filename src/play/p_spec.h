#pragma once
// Sector and line specials: what a line crossed, used or shot does, what a
// sector does to a player standing on it, and the special thinkers spawned
// at level start and run every tic. Also the sector and line search
// helpers every sector mover uses, the animated pictures, the friction and
// pusher thinkers, and the services of the renderer and the sound front
// end that specials call.
#include <cstdint>
#include <string>
#include <vector>

#include "base/m_fixed.h"
#include "play/p_tick.h"
#include "play/r_defs.h"

namespace quarn {

struct mobj_t;
struct player_t;

// A map object crossed line `linenum` that has a special; `side` 0 is the
// front, 1 the back.
void P_TriggerCrossedLine(int32_t linenum, int32_t side, mobj_t* thing);
// A map object used a line that has a special; false when the use is
// refused.
bool P_TriggerUsedLine(mobj_t* thing, line_t* line, int32_t side);
// A hitscan attack of the thing hit a line that has a special.
void P_TriggerShotLine(mobj_t* thing, line_t* line);
// The sector under the player (special not 0), with the floor height at the
// player's position; nothing unless the player's object stands at it.
void P_PlayerSectorEffects(player_t* player, sector_t* sector, fixed_t floorheight);

// Level start: the sector kinds and line specials that make thinkers.
void P_SpawnSpecials();
// Every play tic that is not frozen: timers, buttons, animated pictures.
void P_TickSpecials();

// ---------------------------------------------------------------------------
// Services of the renderer and the sound front end (null: absent)
// ---------------------------------------------------------------------------


// Sound numbers of the movers and switches.
constexpr int32_t SFX_PSTART = 18;
constexpr int32_t SFX_PSTOP = 19;
constexpr int32_t SFX_DOROPN = 20;
constexpr int32_t SFX_DORCLS = 21;
constexpr int32_t SFX_STNMOV = 22;
constexpr int32_t SFX_SWTCHN = 23;
constexpr int32_t SFX_SWTCHX = 24;
constexpr int32_t SFX_OOF = 34;
constexpr int32_t SFX_BDOPN = 88;
constexpr int32_t SFX_BDCLS = 89;

// Plays the sound from the sector's sound origin (nullptr: no origin).
void P_SectorSound(sector_t* sector, int32_t sound);

// ---------------------------------------------------------------------------
// Search helpers
// ---------------------------------------------------------------------------

// 0 floor, 1 ceiling, 2 lighting. Below version 116 any mover link makes
// every part busy.
bool P_SectorPartBusy(int32_t part, const sector_t* sector);
// The next sector after `start` (-1 to begin) whose tag is the line's; -1
// when none.
int32_t P_NextTaggedSector(const line_t* line, int32_t start);
// The next line after `start` (-1 to begin) whose tag is the line's.
int32_t P_NextTaggedLine(const line_t* line, int32_t start);
sector_t* P_OtherSector(const line_t* line, const sector_t* sector);
bool P_SectorLineTwoSided(int32_t sector, int32_t i);
side_t* P_SectorLineSide(int32_t sector, int32_t i, int32_t side);
sector_t* P_SectorLineSideSector(int32_t sector, int32_t i, int32_t side);

fixed_t P_LowestNeighbourFloor(sector_t* sector);
fixed_t P_HighestNeighbourFloor(sector_t* sector);
fixed_t P_FindNextHighestFloor(sector_t* sector, fixed_t height);
fixed_t P_NextLowerNeighbourFloor(sector_t* sector, fixed_t height);
fixed_t P_LowestNeighbourCeiling(sector_t* sector);
fixed_t P_HighestNeighbourCeiling(sector_t* sector);
fixed_t P_NextLowerNeighbourCeiling(sector_t* sector, fixed_t height);
fixed_t P_NextHigherNeighbourCeiling(sector_t* sector, fixed_t height);
fixed_t P_ShortestLowerTexture(int32_t sector);
fixed_t P_ShortestUpperTexture(int32_t sector);
sector_t* P_FindFloorModelSector(fixed_t height, int32_t sector);
sector_t* P_FindCeilingModelSector(fixed_t height, int32_t sector);
int32_t P_LowestNeighbourLight(sector_t* sector, int32_t max);
// The height of a texture from the renderer's table; 0 without it.
fixed_t P_TextureHeight(int32_t texture);

// With tag 0 only some specials act from version 116 on.
bool P_LineTagAllowsAction(const line_t* line);
// The keys a generalised locked door asks for; sets the message when
// missing.
bool P_PlayerHasDoorKeys(const line_t* line, player_t* player);

// ---------------------------------------------------------------------------
// Animated textures and flats
// ---------------------------------------------------------------------------

struct picanim_t {
  uint8_t istexture;
  int32_t picnum;    // the base
  int32_t basepic;   // the last picture
  int32_t numpics;
  int32_t speed;     // tics per frame
};

// One row of an ANIMATED lump (23 bytes) or of the built-in list.
struct animrow_t {
  uint8_t istexture;
  std::string endname;
  std::string startname;
  int32_t speed;
};
constexpr int32_t ANIMATEDROWSIZE = 23;

// The rows of an ANIMATED lump up to the first with 0 tics per frame.
// Names are cut at their first NUL or at 8 characters; rows with negative
// tics are skipped with a warning.
std::vector<animrow_t> P_ReadAnimatedRows(const uint8_t* data, size_t size);
// The built-in list used without a lump.
std::vector<animrow_t> P_BuiltInAnimatedRows();

extern std::vector<picanim_t> anims;

// Builds the animation table from the ANIMATED lump or the built-in list.
void P_InitPicAnims();
// The level timer: on, and the tics left.
extern bool levelTimer;
extern int32_t levelTimeCount;

// The lines whose front side scrolls by itself every tic.
constexpr int32_t MAXLINEANIMS = 1024;
extern line_t* linespeciallist[MAXLINEANIMS];
extern int16_t numlinespecials;

// ---------------------------------------------------------------------------
// Friction and pushers
// ---------------------------------------------------------------------------

// Savegame class 8; 24 bytes in the 32-bit layout (thinker header 12).
struct sectorfriction_t {
  thinker_t thinker;
  int32_t friction;
  int32_t movefactor;
  int32_t affectee;
};
static_assert(sizeof(void*) != 4 || sizeof(sectorfriction_t) == 24);

constexpr uint8_t PUSH_POINT = 0;
constexpr uint8_t PUSH_WIND = 2;
constexpr uint8_t PUSH_CURRENT = 3;

// Savegame class 9; 48 bytes in the 32-bit layout.
struct sectorpusher_t {
  thinker_t thinker;
  uint8_t type;
  uint8_t pad[3];
  mobj_t* source;
  int32_t x_mag;
  int32_t y_mag;
  int32_t magnitude;
  fixed_t radius;
  fixed_t x;
  fixed_t y;
  int32_t affectee;
};
static_assert(sizeof(void*) != 4 || sizeof(sectorpusher_t) == 48);

void P_FrictionThinker(thinker_t* thinker);
void P_PusherThinker(thinker_t* thinker);
// The first push or pull thing in the sector, or nullptr.
mobj_t* P_FindPushSource(int32_t sector);

// Type numbers of things the specials name.
constexpr int32_t MTN_BRUISERSHOT = 16;
constexpr int32_t MTN_TROOPSHOT = 31;
constexpr int32_t MTN_BFG = 35;
constexpr int32_t MTN_PUSH = 147;
constexpr int32_t MTN_PULL = 148;

// Allocates a zeroed special thinker record (level zone, tag 51) and links
// it with its function.
void* P_NewSpecialThinker(int32_t size, think_t function);

}  // namespace quarn
