#include "play/g_game.h"

#include "base/d_datafiles.h"
#include "base/d_switches.h"
#include "base/m_defs.h"
#include "base/m_rnd.h"
#include "play/d_player.h"
#include "play/g_demo.h"
#include "play/p_setup.h"

namespace quarn {

uint8_t gamestate = 0;
uint8_t gameaction = ga_nothing;
int32_t gameepisode = 1;
int32_t gamemap = 1;
uint8_t currentskill = sk_medium;
uint8_t racemode = 1;
int32_t gearbox = 0;
bool paused = false;
bool usergame = false;
bool viewactive = false;
int32_t deathmatch = 0;
bool netdemo = false;
bool respawnmonsters = false;
bool forcecompatibilitymode = false;
std::string savegamename;
int32_t statcopy = -1;

int8_t forwardmove[2] = {25, 50};
int8_t sidemove[2] = {24, 40};
int16_t angleturn[3] = {640, 1280, 320};
int32_t weaponkeys[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};

// The game ticker, the level start and the tic command builder come with the
// play simulation.
void G_Ticker() {}
// The map variables and the level information join with their subsystems.
void G_EnterLevel() {
  int32_t playermask = 0;
  for (int32_t i = 0; i < MAXPLAYERS; i++)
    if (playeringame[i]) playermask |= 1 << i;
  P_LoadLevel(gameepisode, gamemap, playermask, currentskill);
  gamestate = GS_LEVEL;
}
bool G_HandleEvent(const event_t&) { return false; }
void G_MakeTicCmd(ticcmd_t&) {}
void G_CmdNewGame(const std::string&, const std::string&) {}
void G_CmdTestMap(const std::string&, const std::string&) {}
void G_CmdSaveGame(const std::string&, const std::string&) {}
void G_CmdPlayDemo(const std::string&, const std::string&) {}

void G_StartNewGame(uint8_t skill, uint8_t newracemode, int32_t episode, int32_t map, int32_t newgearbox) {
  // The music, the level information, the interpolation, the world
  // variables, the fast monsters and the automap join with their
  // subsystems; the game-flow state is set here.
  paused = false;
  if (skill > sk_nightmare) skill = sk_nightmare;
  if (!((episode == 9 && map == 9) || (map == 99 && episode == 0))) {
    if (episode < 1) episode = 1;
    if (gamemode == 2 && episode > 4) episode = 4;
    if (gamemode == 1 && episode > 3) episode = 3;
    if (map < 1) map = 1;
    if (map > 9) map = 9;
  }
  M_ResetRandom();
  respawnmonsters = skill == sk_nightmare || respawnparm;
  for (player_t& p : players) p.playerstate = PST_REBORN;
  usergame = true;
  paused = false;
  G_RestoreDemoSettings();
  viewactive = true;
  gameepisode = episode;
  gamemap = map;
  currentskill = skill;
  gameskill = skill;
  racemode = newracemode;
  gearbox = newgearbox;
  transmissiontype = newgearbox;
  G_EnterLevel();
}

void G_SetKeyboardPreset(int32_t preset) {
  if (preset != 0 && preset != 1) return;
  key_right = 174;
  key_left = 172;
  key_up = preset == 0 ? 173 : 'w';
  key_down = preset == 0 ? 175 : 's';
  key_strafeleft = preset == 0 ? 44 : 'a';
  key_straferight = preset == 0 ? 46 : 'd';
  key_jump = preset == 0 ? 'a' : 'j';
  key_fire = 157;
  key_use = 32;
  key_strafe = 184;
  key_speed = 182;
  key_lookup = 197;
  key_lookdown = 202;
  key_lookcenter = 199;
  key_lookright = 198;
  key_lookleft = 200;
  key_lookforward = 13;
  for (int32_t i = 0; i < 8; ++i) weaponkeys[i] = '1' + i;
}

void G_RequestLoadGame(const std::string& name) {
  savegamename = name;
  gameaction = ga_loadgame;
}

void G_RequestScreenShot() { gameaction = ga_screenshot; }

bool G_NeedsCompatibility() { return compatibilitymode || forcecompatibilitymode; }

void G_GetNetGameFlags(netgameflags_t& flags) {
  flags.demoplayback = demoplayback;
  flags.demorecording = demorecording;
  flags.usergame = usergame;
  flags.gamestate = gamestate;
  flags.interpolate = interpolate;
  flags.interpolateoncapped = interpolateoncapped;
  flags.singletics = singletics;
}

}  // namespace quarn
