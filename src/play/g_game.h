#pragma once
// The game's top-level state: the screen the game is in, the pending game
// action, the current episode, map, skill, race mode and gearbox, and the
// game ticker that performs the actions at the start of a tic. Requests
// from the menus, the console and the racing game only set the pending
// action.
#include <cstdint>
#include <string>

#include "base/d_event.h"
#include "base/d_net.h"
#include "base/d_ticcmd.h"

namespace quarn {

// gamestate_t; GS_LEVEL (1) is the level (base/d_net.h).
constexpr uint8_t GS_INTERMISSION = 2;  // race results
constexpr uint8_t GS_FINALE = 3;
constexpr uint8_t GS_DEMOSCREEN = 4;    // title pages and demos
constexpr uint8_t GS_ENDSCREEN = 5;

// gameaction_t.
constexpr uint8_t ga_nothing = 0;
constexpr uint8_t ga_loadlevel = 1;
constexpr uint8_t ga_newgame = 2;
constexpr uint8_t ga_loadgame = 3;
constexpr uint8_t ga_savegame = 4;
constexpr uint8_t ga_playdemo = 5;
constexpr uint8_t ga_completed = 6;
constexpr uint8_t ga_victory = 7;
constexpr uint8_t ga_worlddone = 8;
constexpr uint8_t ga_screenshot = 9;

// skill_t.
constexpr uint8_t sk_baby = 0, sk_easy = 1, sk_medium = 2, sk_hard = 3, sk_nightmare = 4;

extern uint8_t gamestate;
extern uint8_t gameaction;
extern int32_t gameepisode;
extern int32_t gamemap;
extern uint8_t currentskill;
extern uint8_t racemode;
extern int32_t gearbox;
extern bool paused;
extern bool usergame;
extern bool viewactive;
extern int32_t deathmatch;
extern bool netdemo;
extern bool respawnmonsters;
// -forcecompatibilitymode.
extern bool forcecompatibilitymode;
// The pending load name or console save name.
extern std::string savegamename;
// The number -statcopy registered as the receiver of the level-completion
// record; -1 when none. It is a plain number: nothing is ever read or
// written at it.
extern int32_t statcopy;

// Steps of the tic command builder; -turbo scales the first two.
extern int8_t forwardmove[2];
extern int8_t sidemove[2];
extern int16_t angleturn[3];
// Key codes of the weapon keys 1..8.
extern int32_t weaponkeys[8];

// One game tic.
void G_Ticker();
// Starts a game now: the game-flow state, then the level.
void G_StartNewGame(uint8_t skill, uint8_t newracemode, int32_t episode, int32_t map, int32_t newgearbox);
// Starts gamemap of gameepisode.
void G_EnterLevel();
bool G_HandleEvent(const event_t& event);
void G_MakeTicCmd(ticcmd_t& cmd);
// Preset 0 (arrows) and 1 set the driving keys; other values change nothing.
void G_SetKeyboardPreset(int32_t preset);
void G_RequestLoadGame(const std::string& name);
void G_RequestScreenShot();
// True while compatibility mode is in force.
bool G_NeedsCompatibility();

// Console command handlers.
void G_CmdNewGame(const std::string& param1, const std::string& param2);
void G_CmdTestMap(const std::string& param1, const std::string& param2);
void G_CmdSaveGame(const std::string& param1, const std::string& param2);
void G_CmdPlayDemo(const std::string& param1, const std::string& param2);

// The game state the tic runner looks at.
void G_GetNetGameFlags(netgameflags_t& flags);

}  // namespace quarn
