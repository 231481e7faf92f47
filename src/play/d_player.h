#pragma once
// The player records of the four player slots. The fields keep the order
// of the 3008-byte record that savegames store whole; the savegame codec
// writes them field by field at their offsets (noted on the right).
#include <cstdint>
#include <string>

#include "base/d_ticcmd.h"
#include "base/i_net.h"
#include "base/m_fixed.h"
#include "play/zethdef.h"

namespace quarn {

struct mobj_t;
struct state_t;

enum playerstate_t : int32_t {
  PST_LIVE = 0,
  PST_DEAD = 1,
  PST_REBORN = 2,
};

// One weapon sprite: the weapon (index 0) or its flash (1).
struct pspdef_t {
  state_t* state;  // nullptr: not shown
  int32_t tics;    // -1 forever
  fixed_t sx;      // screen offsets in 320 x 200 units
  fixed_t sy;
};

// Player cheat bits.
constexpr int32_t CF_NOCLIP = 1;
constexpr int32_t CF_GODMODE = 2;
constexpr int32_t CF_NOMOMENTUM = 4;
constexpr int32_t CF_LOWGRAVITY = 8;

constexpr int32_t NUMPSPRITES = 2;
// Length of the racing game's championship block (offsets 620..2923).
constexpr int32_t PLAYERCHAMPIONSHIPSIZE = 2304;

struct player_t {
  mobj_t* mo = nullptr;                  //    0
  int32_t playerstate = PST_LIVE;        //    4 stored as a byte
  fixed_t eyez = 0;                      //    8 eye height in the map
  fixed_t eyeheight = 0;                 //   12 above the object's z
  fixed_t eyedelta = 0;                  //   16
  fixed_t bob = 0;                       //   20
  int32_t lookdir = 0;                   //   24
  int8_t lookangle = 0;                  //   29 -64..63
  int32_t lastlookturn = 0;              //   32
  uint8_t lookcentering = 0;             //   36
  int32_t health = 0;                    //   44
  int32_t armor = 0;                     //   48
  int32_t armorclass = 0;                //   52
  int32_t powers[NUMPOWERS] = {};        //   56
  uint8_t cards[NUMCARDS] = {};          //   80
  uint8_t backpack = 0;                  //   86
  int32_t frags[MAXPLAYERS] = {};        //   88
  uint8_t weapon = wp_fist;              //  104 weapontype_t
  uint8_t nextweapon = wp_nochange;      //  105
  int32_t weapons[NUMWEAPONS] = {};      //  108 owned
  int32_t ammo[NUMAMMO] = {};            //  144
  int32_t ammolimit[NUMAMMO] = {};       //  160
  uint8_t attackheld = 0;                //  176
  uint8_t useheld = 0;                   //  177
  int32_t cheats = 0;                    //  180 CF_
  int32_t refirecount = 0;               //  184
  int32_t kills = 0;                     //  188
  int32_t items = 0;                     //  192
  int32_t secrets = 0;                   //  196
  // The message line, at most 255 characters (stored as a short string at
  // 200); the heads-up text shows it.
  std::string message;
  int32_t hurtcount = 0;                 //  456 0..100
  int32_t pickupcount = 0;               //  460
  mobj_t* hurtby = nullptr;              //  464
  int32_t weaponlight = 0;               //  468 0..2
  int32_t viewcolormap = 0;              //  472 0, 1 or 32
  pspdef_t weaponsprites[NUMPSPRITES] = {};  // 480
  fixed_t deathviewx = 0;                //  516
  fixed_t deathviewy = 0;                //  520
  // 524..535: three words cleared at every level load.
  int32_t levelcounters[3] = {};
  int32_t hurtshake = 0;                 //  536
  fixed_t facex = 0;                     //  540
  fixed_t facey = 0;                     //  544
  int32_t facetics = 0;                  //  548
  int32_t jumptics = 0;                  //  552
  fixed_t bobofs = 0;                    //  556
  int32_t slopetics = 0;                 //  560
  fixed_t lasteyez = 0;                  //  564
  fixed_t viewfx1 = 0;                   //  568
  fixed_t viewfx2 = 0;                   //  572
  int32_t lookdirfine = 0;               //  576 lookdir x 16
  mobj_t* enginesound = nullptr;         //  580 racing game
  mobj_t* messagesound = nullptr;        //  584 racing game
  ticcmd_t ticcmd;                       //  588
  // The driver name, at most 16 characters (a short string at 603).
  std::string drivername;
  // The racing game's championship data (620..2923), race results (2924)
  // and race tables (2988, 2998).
  uint8_t championship[PLAYERCHAMPIONSHIPSIZE] = {};
  int32_t raceresults[16] = {};
  uint8_t racetables[2][10] = {};
};

extern player_t players[MAXPLAYERS];

}  // namespace quarn
