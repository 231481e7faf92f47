#pragma once
// Pickups and damage. So far the game values that DeHackEd text changes:
// the health and armour values of the pickups, the player's first bullets
// and the cells one shot of the large energy gun takes.
#include <cstdint>

namespace quarn {

struct mobj_t;

// A player's object touched an item (from the thing check of movement).
void P_TouchSpecialThing(mobj_t* special, mobj_t* toucher);
// Damage by an inflictor (the missile or puff, may be null) on behalf of a
// source (the attacker, may be null).
void P_DamageMobj(mobj_t* target, mobj_t* inflictor, mobj_t* source, int32_t damage);
// The kill routine: the target dies by the source.
void P_MobjDeath(mobj_t* source, mobj_t* target);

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
