#pragma once
// The race actions that thing states call by name: the start procedure
// (StartYourEngines, StartRace), the lap-record and end-of-race checks of
// the lap marker, the end of the level, the console player's message and
// ambient sounds.
#include <cstdint>
#include <string>

#include "base/m_fixed.h"

namespace quarn {

struct mobj_t;

// Plays the start sound at the listener, shows the class's loading picture
// on the script overlay for 50 tics and greets the console player.
void A_StartYourEngines(mobj_t* actor);
// Starts the race: cars, lap timing and the race clock.
void A_StartRace(mobj_t* actor);
// The lap marker's checks for the car that spawned it (its target): a lap
// record of the lap just completed; the race's end (a win or game-over
// thing and message; nothing in practice).
void A_CheckLapRecord(mobj_t* actor);
void A_CheckRaceOver(mobj_t* actor);
// Ends the level normally.
void A_ExitLevel(mobj_t* actor);
// (text): the console player's message, at most 255 characters.
void A_ConsolePlayerMessage(mobj_t* actor);
// (x offset, y offset, sound name): an ambient sound thing at the actor's
// position plus the offsets, on the floor, playing the sound; FV at full
// volume.
void A_AmbientSound(mobj_t* actor);
void A_AmbientSoundFV(mobj_t* actor);
// Binds the actions above to their rows of the action table.
void QB_BindRaceActions();
// Forgets the thing type numbers looked up by name (for a new set of
// definitions; the program's stay for the run).
void QB_ForgetRaceActionTypes();

// A thing of the type AMBIENTSOUND at (x, y) on the floor, playing the named
// sound (at full volume for FV); nullptr when the type does not exist.
mobj_t* QB_SpawnAmbientSound(fixed_t x, fixed_t y, const std::string& sound);
mobj_t* QB_SpawnAmbientSoundFV(fixed_t x, fixed_t y, const std::string& sound);


}  // namespace quarn
