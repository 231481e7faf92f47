#pragma once
// The game's top-level state: the screen the game is in, the pending game
// action, the current episode, map, skill, race mode and gearbox, and the
// game ticker that performs the actions at the start of a tic. Requests
// from the menus, the console and the racing game only set the pending
// action.
#include <cstdint>
#include <string>
#include <vector>

#include "base/d_event.h"
#include "base/d_net.h"
#include "base/d_ticcmd.h"
#include "base/i_net.h"
#include "base/m_fixed.h"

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
// The name of the last console save typed.
extern std::string savegamename;
// The pending load: the name the load request gave, read at the load.
extern std::string loadgamename;
// A console save: the name and the description typed, kept to the moment
// the file is written.
struct consolesave_t {
  std::string name;
  std::string description;
};
// Console saves typed and not yet carried by a tic command, and those
// carried by commands that have not run yet (this node's own: the command
// carries no name, so only the node that typed them writes them).
extern std::vector<consolesave_t> typedconsolesaves;
extern std::vector<consolesave_t> sentconsolesaves;
// Set when the running tic's commands asked for saves: this node's console
// saves, and the slot save of savegameslot with savedescription.
extern bool consolesavedue;
extern bool slotsavedue;
// The number -statcopy registered as the receiver of the level-completion
// record; -1 when none. It is a plain number: nothing is ever read or
// written at it.
extern int32_t statcopy;

// The record of the level just completed, read by the race results. Its
// 436 bytes are laid out as the results pages and -statcopy receivers know
// them: no pointers, no padding beyond the explicit fill bytes.
struct wbplayerstruct_t {
  uint8_t in = 0;  // in game
  uint8_t fill[3] = {};
  int32_t skills = 0;
  int32_t sitems = 0;
  int32_t ssecret = 0;
  int32_t stime = 0;  // level time in tics
  int32_t frags[MAXPLAYERS] = {};
  uint8_t reserved[64] = {};  // not written by the game flow
};
static_assert(sizeof(wbplayerstruct_t) == 100);

struct levelcompletion_t {
  int32_t epsd = 0;  // episode - 1
  uint8_t didsecret = 0;
  uint8_t fill[3] = {};
  int32_t last = 0;  // map - 1
  int32_t next = 0;  // next map - 1
  int32_t maxkills = 0;
  int32_t maxitems = 0;
  int32_t maxsecret = 0;
  int32_t maxfrags = 0;
  int32_t pnum = 0;
  wbplayerstruct_t plyr[MAXPLAYERS];
};
static_assert(sizeof(levelcompletion_t) == 436);

extern levelcompletion_t levelcompletion;
// The level was left by the secret exit.
extern bool secretexit;
// The level start tick (I_GetTicCount).
extern int32_t levelstarttic;
extern int32_t savegameslot;
extern std::string savedescription;
// Consistency value per player and tic buffer.
extern int16_t consistency[MAXPLAYERS][BACKUPTICS];
// The stored new-game request.
struct newgamerequest_t {
  uint8_t skill = sk_medium;
  uint8_t racemode = 1;
  int32_t episode = 1;
  int32_t map = 1;
  int32_t gearbox = 0;
};
extern newgamerequest_t newgamerequest;

// The engine version that play follows: 205, or the version of the demo
// being played.
constexpr int32_t GAMEVERSION = 205;
extern int32_t demoversion;  // 0 while no demo plays

// Input state of the tic command builder.
constexpr int32_t NUMKEYS = 256;
constexpr int32_t KEY_SPY = 216;    // shows the next player's view
constexpr int32_t KEY_PAUSE = 255;
extern uint8_t gamekeydown[NUMKEYS];
extern uint8_t mousebuttons[3];
extern int32_t mousex;
extern int32_t mousey;
extern uint8_t joybuttons[12];
extern int32_t joyxmove;
extern int32_t joyymove;
extern bool sendpause;
extern bool sendsave;
extern bool sendconsolesave;

// Kinds of a special command (buttons with BT_SPECIAL).
constexpr uint8_t BTS_PAUSE = 1;
constexpr uint8_t BTS_SAVEGAME = 2;
constexpr uint8_t BTS_SAVEMASK = 0x1C;
constexpr int32_t BTS_SAVESHIFT = 2;

// Steps of the tic command builder; -turbo scales the first two.
extern int8_t forwardmove[2];
extern int8_t sidemove[2];
extern int16_t angleturn[3];
// Key codes of the weapon keys 1..8.
extern int32_t weaponkeys[8];

// ---------------------------------------------------------------------------
// Services of the subsystems above play, wired by the program. A null hook
// is a service that is absent: nothing runs, false, 0.
// ---------------------------------------------------------------------------

// The position check of movement: the object fits at the spot (a reborn
// player's start); null: every spot fits.
struct mobj_t;

// ---------------------------------------------------------------------------
// Routines
// ---------------------------------------------------------------------------

// One game tic: reborn players, pending actions, tic commands, specials and
// the ticker of the game state.
void G_Ticker();
// Stores the request, takes the race settings snapshot at once and sets the
// pending action new game.
void G_RequestNewGame(uint8_t skill, uint8_t newracemode, int32_t episode, int32_t map, int32_t newgearbox);
// Starts a game now: the game-flow state, then the level.
void G_StartNewGame(uint8_t skill, uint8_t newracemode, int32_t episode, int32_t map, int32_t newgearbox);
// Pending action new game.
void G_DoNewGame();
// Starts gamemap of gameepisode.
void G_EnterLevel();
// Level end by the normal and by the secret exit (pending action completed).
void G_ExitLevel();
void G_ExitLevelSecret();
// Pending action completed: the completion record and the race results.
void G_LevelCompleted();
// The race results are over: the next map (pending action world done).
void G_RequestWorldDone();
void G_WorldDone();
void G_RequestSaveGame(int32_t slot, const std::string& description);
void G_RequestLoadGame(const std::string& name);
void G_RequestScreenShot();
void G_DoReborn(int32_t slot);
void G_PlayerFinishLevel(int32_t slot);
// A player spawning in the reborn state: the record cleared but for its
// counters and driver name, with the first weapons and health.
void G_PlayerReborn(int32_t slot);
// The rules' version: the demo's while one plays. Inline: the move checks
// ask for it once a thing and a line.
extern bool demoplayback;
inline int32_t G_GameVersion() { return demoplayback && demoversion != 0 ? demoversion : GAMEVERSION; }
// True while compatibility mode is in force.
bool G_NeedsCompatibility();

bool G_HandleEvent(const event_t& event);
void G_MakeTicCmd(ticcmd_t& cmd);
// forwardmove[1]: the clamp of forward and side moves.
int32_t G_MaxMove();
// Held keys, buttons, motion and the three requests cleared (level start).
void G_ClearInputState();
// The input state and the builder's counters back to their start.
void G_ResetTicCmdBuilder();
// Preset 0 (arrows) and 1 set the driving keys; other values change nothing.
void G_SetKeyboardPreset(int32_t preset);
// A whole key layout: the keys every layout shares (turning, fire, use,
// strafe, run, looking, weapons 1 to 8) and the five that vary.
void G_SetKeyLayout(int32_t up, int32_t down, int32_t strafeleft, int32_t straferight, int32_t jump);

// Console command handlers.
void G_CmdNewGame(const std::string& param1, const std::string& param2);
void G_CmdTestMap(const std::string& param1, const std::string& param2);
void G_CmdSaveGame(const std::string& param1, const std::string& param2);
void G_CmdPlayDemo(const std::string& param1, const std::string& param2);

// The game state the tic runner looks at.
void G_GetNetGameFlags(netgameflags_t& flags);

}  // namespace quarn
