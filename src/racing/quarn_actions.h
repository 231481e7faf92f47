#pragma once
// The race actions that thing states call by name: the start procedure
// (StartYourEngines, StartRace).
#include <cstdint>
#include <string>

namespace quarn {

struct mobj_t;

// Plays the start sound at the listener, shows the class's loading picture
// on the script overlay for 50 tics and greets the console player.
void A_StartYourEngines(mobj_t* actor);
// Starts the race: cars, lap timing and the race clock.
void A_StartRace(mobj_t* actor);
// Binds the actions above to their rows of the action table.
void QB_BindRaceActions();

// Services of the subsystems above racing, wired by the program; a null hook
// does nothing. A sound by name with no origin; a picture on the script
// overlay at (x, y) for a number of tics.
extern void (*QB_PlaySoundByNameHook)(const std::string& name, bool fullvolume);
extern void (*QB_OverlayAddPatchHook)(const std::string& picture, int32_t x, int32_t y, int32_t tics);

}  // namespace quarn
