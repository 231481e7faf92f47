/*
 * Advances the game tic by tic and moves it between level, intermission, finale and title pages.
 * Functions that ask for a change store its details and set gameaction; G_Ticker carries the
 * action out at the start of a tic, then copies the tic commands to the players and runs the
 * current gamestate. New games, reloads and the step to the next map all enter a level through
 * G_EnterLevel. gameaction holds a single request, so a later one replaces an earlier one. Demos
 * join in where the commands are copied, and G_ResetToLocalGame ends their playback.
 */
#include "play/g_game.h"

#include <cstring>

#include "base/c_cmds.h"
#include "base/d_datafiles.h"
#include "base/d_switches.h"
#include "base/i_system.h"
#include "base/m_defs.h"
#include "base/m_misc.h"
#include "base/m_rnd.h"
#include "base/w_wad.h"
#include "base/z_zone.h"
#include "play/d_player.h"
#include "play/g_demo.h"
#include "play/g_game_local.h"
#include "play/p_setup.h"
#include "play/p_services.h"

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
std::string loadgamename;
std::vector<consolesave_t> typedconsolesaves;
std::vector<consolesave_t> sentconsolesaves;
bool consolesavedue = false;
bool slotsavedue = false;
int32_t statcopy = -1;

levelcompletion_t levelcompletion;
// Set by the two exit functions and read again in G_LevelCompleted and G_RequestWorldDone, so it
// has to last through the intermission.
bool secretexit = false;
// The clock at entry into the level, from which G_CheckDemoStatus times a demo.
int32_t levelstarttic = 0;
std::string savedescription;
// A ring of check values by slot and tic. Each entry is compared with the value a command brings
// before it is overwritten.
int16_t consistency[MAXPLAYERS][BACKUPTICS];
// Holds the choices between G_RequestNewGame and the tic that starts the game.
newgamerequest_t newgamerequest;
// 0 until a demo is recorded or played, and 0 again once playback ends.
int32_t demoversion = 0;


namespace {

// A hook may be left unset, in which case nothing happens.
void Call(void (*hook)()) {
  if (hook != nullptr) hook();
}

std::string PlayerName(int32_t slot) {
  static const char* const names[MAXPLAYERS] = {"Green", "Indigo", "Brown", "Red"};
  return names[slot & 3];
}

std::string ChangingLevelText() {
  return P_FrontEnd.G_ChangingLevelText();
}

std::string MapLumpName(int32_t episode, int32_t map) { return FormatText("E%dM%d", episode, map); }

void PauseMusic(bool pause) { Call(pause ? P_Sound.S_PauseMusic : P_Sound.S_ResumeMusic); }

// The tic commands of every player in the game into the player records, with
// the demo, turbo and consistency checks.
void CopyTicCommands() {
  const int32_t dup = ticdup > 0 ? ticdup : 1;
  // Adding BACKUPTICS before the second remainder keeps the index in range even for a negative
  // gametic.
  const int32_t buf = ((gametic / dup) % BACKUPTICS + BACKUPTICS) % BACKUPTICS;
  for (int32_t i = 0; i < MAXPLAYERS; ++i) {
    if (!playeringame[i]) continue;
    ticcmd_t& cmd = G_PlayerCmd(i);
    // The live command is copied first; a playing demo then overwrites it, and a recording stores
    // it.
    cmd = playerticcmds[i][buf];
    // Both flags are tested for each slot, so a demo that ends partway through a tic is not used
    // for the slots after it.
    if (demoplayback) G_ReadDemoTicCmdLocal(cmd);
    if (demorecording) G_WriteDemoTicCmdLocal(cmd);

    // Each slot gets its turn once in 128 tics, which keeps the message from flooding: slot 1 is
    // tested at gametic 32, 160 and so on.
    if (cmd.forwardmove > 50 && (gametic & 31) == 0 && ((gametic >> 5) & 3) == i)
      SetPlayerMessage(players[consoleplayer & 3], FormatText("%s is turbo!", PlayerName(i).c_str()));

    // Checked once for each group of duplicated tics, and not for a demo, which has no other nodes
    // to agree with.
    if (netgame && !netdemo && gametic % dup == 0) {
      if (gametic > BACKUPTICS && consistency[i][buf] != cmd.consistency)
        I_Error("G_Ticker(): consistency failure (%d should be %d)", static_cast<int32_t>(cmd.consistency),
                static_cast<int32_t>(consistency[i][buf]));
      consistency[i][buf] = G_ConsistencyValue(i);
    }
  }
}

// Pause and save requests carried by the commands.
void RunSpecials() {
  for (int32_t i = 0; i < MAXPLAYERS; ++i) {
    if (!playeringame[i]) continue;
    const ticcmd_t& cmd = G_PlayerCmd(i);
    // A console save names its file only on the node that typed it: the
    // command carries no name, so other nodes write nothing.
    if ((cmd.commands & 1) != 0 && i == consoleplayer) {
      // The flag outlives gameaction: should another request replace the save before the next tic,
      // G_Ticker still sees that one is due.
      consolesavedue = true;
      gameaction = ga_savegame;
    }
    if ((cmd.buttons & BT_SPECIAL) == 0) continue;
    switch (cmd.buttons & 3) {
      case BTS_PAUSE:
        paused = !paused;
        PauseMusic(paused);
        break;
      case BTS_SAVEGAME:
        if (savedescription.empty()) savedescription = "NET GAME";
        savegameslot = (cmd.buttons & BTS_SAVEMASK) >> BTS_SAVESHIFT;
        slotsavedue = true;
        gameaction = ga_savegame;
        break;
      default:
        break;
    }
  }
}

// Each case has to leave gameaction at ga_nothing or at a new request, or the loop in G_Ticker
// would not end. Where it is cleared before the call, the called function may ask for a follow-up
// action; G_EnterLevel, G_DoNewGame, G_LevelCompleted and G_WorldDone clear it themselves.
void RunAction() {
  switch (gameaction) {
    case ga_loadlevel:
      G_EnterLevel();
      break;
    case ga_newgame:
      G_DoNewGame();
      break;
    case ga_loadgame:
      gameaction = ga_nothing;
      P_Program.G_DoLoadGame();
      break;
    case ga_savegame:
      gameaction = ga_nothing;
      P_Program.G_DoSaveGameSlot();
      break;
    case ga_playdemo:
      gameaction = ga_nothing;
      G_DoPlayDemo();
      break;
    case ga_completed:
      G_LevelCompleted();
      break;
    case ga_victory:
      gameaction = ga_nothing;
      P_FrontEnd.F_StartFinale();
      break;
    case ga_worlddone:
      G_WorldDone();
      break;
    case ga_screenshot:
      P_FrontEnd.M_CaptureScreenShot();
      gameaction = ga_nothing;
      break;
    default:
      gameaction = ga_nothing;
      break;
  }
}

}  // namespace

// The order is fixed: rebirths may request a level reload, the actions then settle which state the
// game is in, and only after that do commands and the state's own tic run.
void G_Ticker() {
  for (int32_t i = 0; i < MAXPLAYERS; ++i)
    if (playeringame[i] && players[i].playerstate == PST_REBORN) G_DoReborn(i);

  // A save the last tic asked for is written before another action that
  // replaced it (a load asked for since) runs.
  if ((consolesavedue || slotsavedue) && gameaction != ga_savegame) {
    // Put back after the save, so the action that replaced it runs next whatever the save does to
    // gameaction.
    const uint8_t next = gameaction;
    P_Program.G_DoSaveGameSlot();
    gameaction = next;
  }
  // An action may request the next one; it runs in the same tic.
  while (gameaction != ga_nothing) RunAction();

  CopyTicCommands();
  RunSpecials();

  switch (gamestate) {
    case GS_LEVEL:
      G_RunLevelTic();
      P_FrontEnd.AM_Tick();
      P_FrontEnd.HU_Tick();
      break;
    case GS_INTERMISSION:
      P_Race.QB_IntermissionTicker();
      break;
    case GS_FINALE:
      P_FrontEnd.F_Tick();
      break;
    case GS_DEMOSCREEN:
      P_Program.D_TitlePageTicker();
      break;
    default:
      break;
  }
}

// The level starts in a later tic, but the race is set up at once.
void G_RequestNewGame(uint8_t skill, uint8_t newracemode, int32_t episode, int32_t map, int32_t newgearbox) {
  newgamerequest.skill = skill;
  newgamerequest.racemode = newracemode;
  newgamerequest.episode = episode;
  newgamerequest.map = map;
  newgamerequest.gearbox = newgearbox;
  gameaction = ga_newgame;
  P_Race.QB_InitRaceSetup(newracemode, newgearbox);
}

// Drops what a demo or network game left behind: player slots above 0, deathmatch and the monster
// switches. The demo's settings go back first, while demoplayback still tells that there are some.
void G_ResetToLocalGame() {
  G_RestoreDemoSettings();
  netdemo = false;
  netgame = false;
  deathmatch = 0;
  for (int32_t i = 1; i < MAXPLAYERS; ++i) playeringame[i] = false;
  respawnparm = false;
  fastparm = false;
  nomonsters = false;
  consoleplayer = 0;
}

// Resets to a local game first, which G_PlayDemoBytes must avoid and therefore calls
// G_StartNewGame itself.
void G_DoNewGame() {
  G_ResetToLocalGame();
  G_StartNewGame(newgamerequest.skill, newgamerequest.racemode, newgamerequest.episode, newgamerequest.map,
                 newgamerequest.gearbox);
  gameaction = ga_nothing;
}

// Starts a game at once with the given settings. Out-of-range values are pulled in and not
// refused.
void G_StartNewGame(uint8_t skill, uint8_t newracemode, int32_t episode, int32_t map, int32_t newgearbox) {
  if (paused) {
    paused = false;
    PauseMusic(false);
  }
  if (skill > sk_nightmare) skill = sk_nightmare;
  // The pairs episode 9, map 9 and episode 0, map 99 pass unchanged. Otherwise episode 5, map 12
  // becomes episode 3, map 9 with gamemode 1, and episode 4, map 9 with gamemode 2.
  if (!((episode == 9 && map == 9) || (map == 99 && episode == 0))) {
    if (episode < 1) episode = 1;
    if (gamemode == 2 && episode > 4) episode = 4;
    if (gamemode == 1 && episode > 3) episode = 3;
    if (map < 1) map = 1;
    if (map > 9) map = 9;
  }
  G_ClearLevelMusic(episode, map);
  P_Renderer.R_ShutDownInterpolation();
  M_ResetRandom();
  P_Scripts.PS_NewWorld();
  respawnmonsters = skill == sk_nightmare || respawnparm;
  // Compares the new skill with the previous one, so this must come before currentskill is
  // assigned: the first argument covers entering nightmare, the second leaving it.
  G_SetFastMonsters(fastparm || (skill == sk_nightmare && currentskill != sk_nightmare),
                    skill != sk_nightmare && currentskill == sk_nightmare);
  for (player_t& p : players) p.playerstate = PST_REBORN;
  usergame = true;
  paused = false;
  // Must come before racemode and gearbox are set below, or the values saved at a demo's start
  // would overwrite the new ones.
  G_RestoreDemoSettings();
  P_FrontEnd.AM_Close();
  viewactive = true;
  gameepisode = episode;
  gamemap = map;
  currentskill = skill;
  gameskill = skill;
  racemode = newracemode;
  gearbox = newgearbox;
  transmissiontype = newgearbox;
  // Runs after the restore, so a new game begun during a demo draws its own random step.
  G_ChooseLevelRandomStep(true);
  G_EnterLevel();
}

// Loads gameepisode and gamemap at currentskill, so callers set these beforehand. Dead players are
// marked for rebirth before the load.
void G_EnterLevel() {
  G_SetLevelSky();
  P_Program.G_WipeState();
  gamestate = GS_LEVEL;
  for (int32_t i = 0; i < MAXPLAYERS; ++i) {
    if (playeringame[i] && players[i].playerstate == PST_DEAD) players[i].playerstate = PST_REBORN;
    G_ClearFrags(players[i]);
  }
  G_ClearLevelObjects();
  P_Scripts.PS_NewMap();
  G_LoadLevelLocal(gameepisode, gamemap, currentskill);
  // In a network game every node must stay in the level: a player the map
  // has no start for is reborn at another start in the first tic instead.
  for (int32_t i = 0; i < MAXPLAYERS && !netgame; ++i) {
    if (playeringame[i] && !G_PlayerHasMobj(i)) {
      // The action is done too: left pending, the ticker would perform it
      // again and again within the tic.
      gameaction = ga_nothing;
      gamestate = GS_DEMOSCREEN;
      P_Program.D_StartTitleSequence();
      return;
    }
  }
  displayplayer = consoleplayer;
  // Read after loading, so the time spent on it does not count against a timed demo.
  levelstarttic = I_GetTicCount();
  gameaction = ga_nothing;
  Z_CheckHeap();
  if (debugmode) Z_CheckMemory();
  G_ClearInputState();
  paused = false;
}

void G_ExitLevel() {
  secretexit = false;
  gameaction = ga_completed;
}

void G_ExitLevelSecret() {
  secretexit = true;
  gameaction = ga_completed;
}

// Fills the completion record and switches to the intermission. Its map numbers count from 0,
// while gamemap counts from 1.
void G_LevelCompleted() {
  gameaction = ga_nothing;
  for (int32_t i = 0; i < MAXPLAYERS; ++i)
    if (playeringame[i]) G_PlayerFinishLevel(i);
  P_FrontEnd.AM_Close();

  levelcompletion_t& wm = levelcompletion;
  wm.epsd = gameepisode - 1;
  wm.didsecret = G_PlayerDidSecret(consoleplayer & 3) ? 1 : 0;
  wm.last = gamemap - 1;
  if (secretexit) {
    // Counted from 0, so G_WorldDone turns 8 into map 9.
    wm.next = 8;
  } else if (gamemap == 9) {
    // The way back from map 9 depends on the episode: in episode 1 next is 3, so play goes on at
    // map 4.
    switch (gameepisode) {
      case 1: wm.next = 3; break;
      case 2: wm.next = 5; break;
      case 3: wm.next = 6; break;
      case 4: wm.next = 2; break;
      default: break;  // the record keeps what it had
    }
  } else {
    // The current number counted from 1 is the next map counted from 0: after map 3 next is 3,
    // which G_WorldDone turns into map 4.
    wm.next = gamemap;
  }
  wm.maxkills = totalkills;
  wm.maxitems = totalitems;
  wm.maxsecret = totalsecrets;
  wm.maxfrags = 0;
  wm.pnum = consoleplayer;
  for (int32_t i = 0; i < MAXPLAYERS; ++i) {
    wbplayerstruct_t& p = wm.plyr[i];
    p.in = playeringame[i] ? 1 : 0;
    G_FillCompletionEntry(i, p);
    p.stime = G_LevelTime();
  }
  gamestate = GS_INTERMISSION;
  viewactive = false;
  // The -statcopy number is kept as given and never used as an address.
  P_Race.QB_IntermissionStart();
}

void G_RequestWorldDone() {
  gameaction = ga_worlddone;
  if (secretexit) G_SetPlayerDidSecret(consoleplayer & 3);
}

void G_WorldDone() {
  gamestate = GS_LEVEL;
  // Set before the random step is chosen, because the step for demos and network games is mixed
  // from the new map number.
  gamemap = levelcompletion.next + 1;
  G_ChooseLevelRandomStep(false);
  G_EnterLevel();
  gameaction = ga_nothing;
  viewactive = true;
}

// Sets no gameaction: the save begins when RunSpecials meets a save command, which carries the
// slot in its buttons.
void G_RequestSaveGame(int32_t slot, const std::string& description) {
  savegameslot = slot;
  savedescription = description;
  sendsave = true;
}

void G_RequestLoadGame(const std::string& name) {
  loadgamename = name;
  gameaction = ga_loadgame;
}

void G_RequestScreenShot() { gameaction = ga_screenshot; }

// Alone, the whole level is loaded again, replacing any action still pending. In a network game
// only this player comes back and the level goes on.
void G_DoReborn(int32_t slot) {
  if (!netgame) {
    gameaction = ga_loadlevel;
    return;
  }
  G_NetReborn(slot);
}

bool G_NeedsCompatibility() { return compatibilitymode || forcecompatibilitymode; }

void G_CmdNewGame(const std::string& param1, const std::string& param2) {
  int32_t episode = 0;
  int32_t map = 0;
  if (param1.empty()) {
    PrintText("Please specify the level to play\r\n");
    return;
  }
  if (param2.empty()) {
    // E1M3 gives episode 1 and map 3. The digits are not checked here; ExM1 gives episode 72, and
    // the search for the lump E72M1 turns it away.
    if (param1.size() == 4 && (param1[0] == 'E' || param1[0] == 'e') && (param1[2] == 'M' || param1[2] == 'm')) {
      episode = param1[1] - '0';
      map = param1[3] - '0';
    } else {
      episode = TextToIntDef(param1, 0);
    }
  } else {
    episode = TextToIntDef(param1, 0);
    map = TextToIntDef(param2, 0);
  }
  if (W_CheckNumForName(MapLumpName(episode, map)) < 0) {
    I_Warning("G_CmdNewGame(): Can not load map.\r\n");
    return;
  }
  SetPlayerMessage(players[consoleplayer & 3], ChangingLevelText());
  G_RequestNewGame(currentskill, 1, episode, map, transmissiontype);
  C_ExecuteCmd("closeconsole 1");
}

void G_CmdTestMap(const std::string&, const std::string&) {
  if (W_CheckNumForName(MapLumpName(9, 9)) < 0) {
    I_Warning("G_CmdNewGame(): Can not load map.\r\n");
    return;
  }
  SetPlayerMessage(players[consoleplayer & 3], ChangingLevelText());
  // Race mode 2 on E9M9, one of the two pairs G_StartNewGame does not clamp.
  G_RequestNewGame(currentskill, 2, 9, 9, transmissiontype);
  C_ExecuteCmd("closeconsole 1");
}

// Queues the name and description and raises a flag; the file is written later, once the command
// has come back through RunSpecials.
void G_CmdSaveGame(const std::string& param1, const std::string& param2) {
  if (!usergame || gamestate != GS_LEVEL) {
    PrintText("You can't save if you aren't playing!\r\n");
    return;
  }
  if (param1.empty()) {
    PrintText("Usage: savegame [slot(integer)] [description(string)]");
    return;
  }
  savegamename = param1;
  typedconsolesaves.push_back({param1, param2.empty() ? param1 : param2});
  sendconsolesave = true;
}

void G_CmdPlayDemo(const std::string& param1, const std::string&) {
  G_DeferedPlayDemo(param1);
  // The console stays open when no demo was found, so the warning can be read.
  if (gameaction == ga_playdemo) C_ExecuteCmd("closeconsole 1");
}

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
