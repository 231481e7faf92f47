#pragma once
// Pickups and damage: the gift routines, items touched by a player's
// object, damage with its thrust, armour and retaliation, the kill routine
// with its drops and script events, and the console command suicide. Also
// the game values that DeHackEd text changes: the health and armour values
// of the pickups, the player's first bullets and the cells one shot of the
// large energy gun takes.
#include <cstdint>
#include <string>

#include "base/m_fixed.h"

namespace quarn {

// The pick-up message of a number from the play simulation's own table.
std::string P_DefaultPickupText(int32_t msg);

struct mobj_t;
struct player_t;

// The pick-up messages, in the order of the text table's pick-up texts.
enum pickupmsg_t : int32_t {
  PM_GOTARMOR,
  PM_GOTMEGA,
  PM_GOTHTHBONUS,
  PM_GOTARMBONUS,
  PM_GOTSTIM,
  PM_GOTMEDINEED,
  PM_GOTMEDIKIT,
  PM_GOTSUPER,
  PM_GOTBLUECARD,
  PM_GOTYELWCARD,
  PM_GOTREDCARD,
  PM_GOTBLUESKUL,
  PM_GOTYELWSKUL,
  PM_GOTREDSKULL,
  PM_GOTINVUL,
  PM_GOTBERSERK,
  PM_GOTINVIS,
  PM_GOTSUIT,
  PM_GOTMAP,
  PM_GOTVISOR,
  PM_GOTMSPHERE,
  PM_GOTCLIP,
  PM_GOTCLIPBOX,
  PM_GOTROCKET,
  PM_GOTROCKBOX,
  PM_GOTCELL,
  PM_GOTCELLBOX,
  PM_GOTSHELLS,
  PM_GOTONESHELL,
  PM_GOTMANYSHELLS,
  PM_GOTSHELLBOX,
  PM_GOTBACKPACK,
  PM_GOTBFG9000,
  PM_GOTCHAINGUN,
  PM_GOTCHAINSAW,
  PM_GOTLAUNCHER,
  PM_GOTPLASMA,
  PM_GOTSHOTGUN,
  PM_GOTSHOTGUN2,
  NUMPICKUPMSGS
};

// The built-in pick-up texts, in pickupmsg_t order: the front end's text
// table starts from them.
extern const char* const pickuptexts[NUMPICKUPMSGS];


// Ammunition of the type, clips of it (0: half a clip); false when nothing
// was given. A type outside the four is fatal.
bool P_GiveAmmo(player_t* player, int32_t ammo, int32_t clips);
// True when the weapon item is used up.
bool P_GrantWeapon(player_t* player, int32_t weapon, bool dropped);
// Health up to the player type's health; false when already there.
bool P_GrantHealth(player_t* player, int32_t amount);
// Armour of the class (100 points per class); false when not better.
bool P_GrantArmor(player_t* player, int32_t armorclass);
void P_GrantCard(player_t* player, int32_t card);
// False only for a computer map already owned.
bool P_GrantPower(player_t* player, int32_t power);

// A player's object touched an item (from the thing check of movement).
void P_TouchSpecialThing(mobj_t* special, mobj_t* toucher);
// Damage by an inflictor (the missile or puff, may be null) on behalf of a
// source (the attacker, may be null).
void P_DamageMobj(mobj_t* target, mobj_t* inflictor, mobj_t* source, int32_t damage);
// The kill routine: the target dies by the source.
void P_MobjDeath(mobj_t* source, mobj_t* target);
// An item dropped at the point (tossed up and aside outside compatibility
// mode).
mobj_t* P_DropItem(fixed_t x, fixed_t y, fixed_t z, int32_t type);

// The console command suicide, and its registration at play start-up.
void P_CmdSuicide(const std::string& param1, const std::string& param2);
void P_InitInter();

extern int32_t maxhealth;          // "MAX HEALTH"
extern int32_t soulspherehealth;   // "SOULSPHERE HEALTH"
extern int32_t megaspherehealth;   // "MEGASPHERE HEALTH"
extern int32_t medikithealth;      // "MEDIKIT HEALTH"
extern int32_t stimpackhealth;     // "STIMPACK HEALTH"
extern int32_t healthbonushealth;  // "HEALTHBONUS HEALTH"
extern int32_t maxarmor;           // "MAX ARMOR"
extern int32_t greenarmorclass;    // "GREEN ARMOR CLASS"
extern int32_t bluearmorclass;     // "BLUE ARMOR CLASS"
extern int32_t initialbullets;     // "INITIAL BULLETS"
extern int32_t bfgcells;           // "BFG CELLS/SHOT"

// Puts back the built-in values.
void P_InitGameValues();

// The weapon and ammunition tables and the game values as DeHackEd text
// reads and writes them: fills them with their built-in content and hands
// their routines to the definitions. Runs before the first patch.
void P_RegisterDEHTables();

}  // namespace quarn
