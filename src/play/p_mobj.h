#pragma once
// Map objects: the record of every thing in a running level. Its fields
// keep the order of the 528-byte record that savegames store; the savegame
// codec writes them field by field at their offsets (noted on the right).
#include <cstdint>
#include <string>

#include "base/m_fixed.h"
#include "base/i_net.h"
#include "base/tables.h"
#include "play/p_tick.h"
#include "play/r_defs.h"

namespace quarn {

struct state_t;
struct mobjinfo_t;
struct player_t;
struct subsector_t;
struct sectornode_t;
struct mobjcustomparam_t;

// Spawn heights given to creation instead of a real z.
constexpr fixed_t ONFLOORZ = INT32_MIN;
constexpr fixed_t ONCEILINGZ = INT32_MAX;
constexpr fixed_t ONFLOATZ = 0x7FFFFFFE;

// Flag bits of `flags` that play code outside the map objects reads.
constexpr uint32_t MF_NOSECTOR = 0x8;
constexpr uint32_t MF_NOBLOCKMAP = 0x10;
constexpr uint32_t MF_NOGRAVITY = 0x200;
// Set at creation and every teleport move, cleared by the thinker.
constexpr uint32_t MF_SPAWNTIC = 0x10000000;

// The fields are ordered for the walks of every tic: the first 128 bytes
// hold what the thinker pass reads of a thing that does not move (the
// thinker, the position and its start, the momentum, the flags, the floor,
// the tics, the info row) and what the ranking and the moves look at. The
// numbers are the fields' offsets in the saved 528-byte record
// (p_saveg_records.cpp), which keeps its own layout.
struct mobj_t {
  thinker_t thinker;            //   0 function = P_RunMobj
  fixed_t x, y, z;              //  12 z is the bottom
  angle_t angle;                //  44
  mobjinfo_t* info;             // 112
  fixed_t startx, starty, startz;  // 24 position at the start of the tic
  angle_t startangle;           //  48
  fixed_t momx, momy, momz;     //  92
  uint32_t flags;               // 128 MF_
  uint32_t flags_ex;            // 132 MF_EX_
  fixed_t floorz;               //  76
  int32_t tics;                 // 116 -1 stays forever
  int32_t carinfo;              // 328 car index, -1 not a car
  fixed_t ceilingz;             //  80
  fixed_t radius, height;       //  84
  uint32_t flags2_ex;           // 136 MF2_EX_
  state_t* state;               // 120
  int32_t type;                 // 108 row of mobjinfo
  int32_t bob;                  // 148 0..63 into the float-bob table
  subsector_t* subsector;       //  72
  player_t* player;             // 176
  mobj_t* sector_next;          //  36 the sector's thing list
  mobj_t* sector_prev;          //  40
  state_t* laststate;           // 124
  mobj_t* target;               // 164 chased, attacked, or a missile's shooter
  mobj_t* seektarget;           // 196
  sectornode_t* touched_sectors;  // 212
  mobjcustomparam_t* customparams;  // 216
  angle_t lookoffset;           //  52 a player's look-around offset
  int32_t sprite;               //  56
  int32_t frame;                //  60 bit 0x8000 full bright
  int32_t blockcell;            //  64 -1 when not in the blockmap
  int32_t blockslot;            //  68
  int32_t statestamp;           // 104 checkcount when laststate was taken
  uint32_t flags3_ex;           // 284
  uint32_t flags4_ex;           // 288
  int32_t renderstyle;          // 140
  int32_t alpha;                // 144
  int32_t health;               // 152
  int32_t movedir;              // 156 0..7, 8 none
  int32_t walkcount;            // 160
  int32_t reactiontime;         // 168
  int32_t targetlock;           // 172
  int32_t lookslot;             // 180
  int32_t dodgetics;            // 200
  int32_t friction;             // 204 only the friction thinker uses them
  int32_t movefactor;           // 208
  uint32_t key;                 // 220 1..0x7FFFFFFE
  fixed_t floorclip;            // 224
  // 228: the frame interpolation's previous and latest position and angle.
  fixed_t prevx, prevy, prevz;
  angle_t prevangle;
  fixed_t nextx, nexty, nextz;
  angle_t nextangle;
  int32_t interpolationcount;   // 260
  int32_t dropitem;             // 264
  int32_t unused268;            // 268
  fixed_t scale;                // 272
  fixed_t pushfactor;           // 276
  fixed_t gravity;              // 280
  int32_t unused292;            // 292
  // The car fields of the racing game (296..527).
  int32_t carid;                // 296 grid number; -1 at creation
  fixed_t velocity;             // 300
  int32_t carreserved[2];       // 304
  int32_t pathnode;             // 312 -1 at creation
  int32_t prevnode;             // 316 -1 at creation
  int32_t lap;                  // 320 -1 at creation
  int32_t position;             // 324
  int32_t particletic;          // 332
  double wheelprev[4];          // 336 interpolated with the position
  double wheelnext[4];          // 368
  double wheelturn[4];          // 400
  int32_t steerprev;            // 432
  int32_t steernext;            // 436
  int32_t steer;                // 440
  int32_t enginesoundtics;      // 444
  int32_t lastcontrol[4];       // 448 carcontrol_t
  int32_t skidsoundtics;        // 464
  int32_t skidorigin[6];        // 468 words 3..5: x, y, z
  int32_t lastcrashtic;         // 492
  int32_t rpm;                  // 496
  int32_t gear;                 // 500
  int32_t nextgear;             // 504
  int32_t shiftdelay;           // 508
  int32_t shiftlock;            // 512
  int32_t drift;                // 516
  int32_t driftprev;            // 520
  int32_t driftnext;            // 524
  mapthing_t spawnthing;        // 184 (10 bytes, 2 of padding)
};

// The options of map things are masked with it at spawn (all 16 bits kept
// by default); -spawnmask sets it.
extern int32_t spawnmask;

// The thinker function of every map object.
void P_RunMobj(thinker_t* thinker);
// Spawns the object of one map thing record at level set-up; nullptr when
// none is spawned.
mobj_t* P_SpawnMapThing(const mapthing_t& mthing);

// ---------------------------------------------------------------------------
// Map objects: creation, states, the thinker, spawning and removal
// ---------------------------------------------------------------------------

// The 64 heights of the float bob, one period of a sine of amplitude 8.0.
extern const fixed_t floatbobtable[64];

// One slot of the item-respawn queue.
struct itemrespawn_t {
  mapthing_t spot;
  int32_t time = 0;  // level time of the removal
};
constexpr int32_t ITEMQUESIZE = 128;
extern itemrespawn_t itemrespawnque[ITEMQUESIZE];
extern int32_t iquehead;
extern int32_t iquetail;

// Player and deathmatch starts of the level.
constexpr int32_t MAXDEATHMATCHSTARTS = 10;
extern mapthing_t playerstarts[MAXPLAYERS];
extern mapthing_t deathmatchstarts[MAXDEATHMATCHSTARTS];
extern int32_t numdeathmatchstarts;
// Friendly dogs asked for in single play (demo headers carry it).
extern int32_t dogs;


// Creates the object of the type at the position; z may be ONFLOORZ,
// ONCEILINGZ or ONFLOATZ. The spawn state's action is not run.
mobj_t* P_CreateMobj(fixed_t x, fixed_t y, fixed_t z, int32_t type, const mapthing_t* mthing);
// Enters the state and every zero-tic state after it, running their
// actions; false when the object was removed.
bool P_SetMobjState(mobj_t* mobj, int32_t state);
// The state number of the object's current state.
int32_t P_MobjStateNum(const mobj_t* mobj);
// Removes the object (also the action of that name).
void RemoveSelf(mobj_t* mobj);
// True once the object was removed in this pass of the thinker list.
bool P_MobjRemoved(const mobj_t* mobj);
// The parts of the thinker that move the object and respawn monsters.
void P_MobjMoveHorizontal(mobj_t* mobj);
void P_MobjMoveVertical(mobj_t* mobj);
void P_RespawnMonster(mobj_t* mobj);
// The on-object rule: the rider rests on the other object this tic.
void P_RideOnMobj(mobj_t* rider, mobj_t* other);
// A missile bursts: no momentum, its death state and sound.
void P_MissileBurst(mobj_t* mobj);
// Half a tic of the new missile's momentum, through the move rules; false
// (after the burst) when the missile cannot go there.
bool P_MissileFirstStep(mobj_t* missile);
// Missiles of monsters aimed at a target, of players along the aim, and of
// the parameterised actions. z of the last two is an absolute height (or a
// spawn marker); they give nullptr when the first step fails.
mobj_t* P_FireMissileAt(mobj_t* source, mobj_t* dest, int32_t type);
mobj_t* P_FirePlayerMissile(mobj_t* source, int32_t type);
mobj_t* P_FireMissileXYZ(fixed_t x, fixed_t y, fixed_t z, mobj_t* source, mobj_t* dest, int32_t type);
mobj_t* P_FireMissileAngleZVel(mobj_t* source, fixed_t z, int32_t type, angle_t angle, fixed_t momz,
                               fixed_t velocity, mobj_t* owner);
mobj_t* P_FireMissileAngleZ(mobj_t* source, fixed_t z, int32_t type, angle_t angle, fixed_t momz);
// A seeker turns toward its seektarget: the turn halved past halfturn and
// capped at maxturn.
void P_SteerSeeker(mobj_t* missile, angle_t halfturn, angle_t maxturn);
// True when the shorter turn toward the target is counter-clockwise; delta
// is its size (one less when it passes through angle 0).
bool P_TurnTowardMobj(const mobj_t* source, const mobj_t* target, angle_t& delta);
// Puffs and blood of hits.
mobj_t* P_CreatePuff(fixed_t x, fixed_t y, fixed_t z);
mobj_t* P_CreateBlood(fixed_t x, fixed_t y, fixed_t z, int32_t damage);
mobj_t* P_CreateGreenBlood(fixed_t x, fixed_t y, fixed_t z, int32_t damage);
mobj_t* P_CreateBlueBlood(fixed_t x, fixed_t y, fixed_t z, int32_t damage);
// The terrain type of the flat under the object, and the splash of a
// landing (its terrain type, 0 when no splash applies).
int32_t P_MobjTerrainType(const mobj_t* mobj);
int32_t P_FloorSplash(mobj_t* mobj);
// The angle of a map thing: whole degrees with MF2_EX_PRECISESPAWNANGLE,
// else rounded down to 45 degrees.
angle_t P_MapThingAngle(const mobj_t* mobj, const mapthing_t& mthing);
// The height marker of a type: ONCEILINGZ, ONFLOATZ or ONFLOORZ.
fixed_t P_SpawnHeightMarker(int32_t type);
// A player's object at a player start; nullptr when that slot is not in
// the game.
mobj_t* P_CreatePlayerMobj(const mapthing_t& mthing);
// Once per tic from the play tic: the oldest queued item comes back after
// 30 seconds in deathmatch 2.
void P_RespawnQueuedItem();
// Empties the item-respawn queue and the starts (level load).
void P_ClearMapObjectStarts();
// The map object of that key, walking the thinker list.
mobj_t* P_FindMobjByKeyInThinkers(uint32_t key);
// The console commands spawnmobj and summon.
void P_CmdSpawnMobj(const std::string& param1, const std::string& param2);
void P_CmdSummon(const std::string& param1, const std::string& param2);

// The map-object console commands, and their release.
void MObj_Init();
void MObj_ShutDown();

}  // namespace quarn
