#pragma once
// Pickups and damage. So far the game values that DeHackEd text changes:
// the health and armour values of the pickups, the player's first bullets
// and the cells one shot of the large energy gun takes.
#include <cstdint>

namespace quarn {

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
