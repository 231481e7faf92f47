// A racing node for the network tests: the program's own start-up (as the
// demo maker wraps it), with the console player's car driven by the demo
// maker's race-path driver, and test layers around the socket and the game.
//
//   netracer [test switches] [program switches: -net, -port, -warp, -config ...]
//
// Test switches (taken off the command line before the program sees it):
//   --hashes FILE   the state hash of every level tic, one "tic hash" line
//                   each, and the race's results, written at the end
//   --clock N       the tic clock runs N times as fast as real time
//   --dropsend N    every N-th packet sent is lost on the way
//   --failsend N    every N-th send fails as a firewall's EPERM does
//   --loss P        P % of the packets that come in are lost (a fixed sequence)
//   --replay N      every N-th receive hands over a packet taken 40 receives
//                   before from the same node again (an old tic)
//   --desync TIC    at that game tic this node's car moves one unit aside
//   --save TIC      this node types "savegame netsave" as it builds the
//                   command of game tic TIC, which carries the request
//   --vanish TIC    at that game tic the process ends at once, telling nobody
//   --pages         this node presses use every second on the result pages
//   --endresults N  ends N tics after the race results came up
//   --endlevel L    ends 35 tics into the L-th level it plays
//   --endtic T      ends at game tic T
//
// Prints "netracer: results ..." when the race results come up, and the
// driver's, the race's and the network's counts at the end.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/c_cmds.h"
#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/i_net.h"
#include "base/i_system.h"
#include "base/m_rnd.h"
#include "dm_driver.h"
#include "glquarn/d_main.h"
#include "platform/sys_files.h"
#include "platform/sys_net.h"
#include "platform/sys_process.h"
#include "platform/sys_system.h"
#include "platform/sys_time.h"
#include "play/d_player.h"
#include "play/g_game.h"
#include "play/p_mobj.h"
#include "racing/quarn_intermission.h"
#include "racing/quarn_race.h"
#include "support/state_hash.h"
#include "base/d_services.h"

namespace quarn {
namespace {

std::string hashname;
int32_t clockrate = 1;
int32_t dropsend = 0, failsend = 0, losspercent = 0, replayevery = 0;
int32_t desynctic = -1, savetic = -1, vanishtic = -1;
bool presspages = false;
int32_t endresults = -1, endlevel = -1, endtic = -1;

std::vector<std::string> lines;  // what goes to the hash file
void (*gamemaketiccmd)(ticcmd_t& cmd) = nullptr;
void (*gameticker)() = nullptr;
int32_t lastlevelgametic = -1;
// The real time and game tic of the first level tic, for the speed.
int64_t firstlevelns = -1;
int32_t firstlevelgametic = 0;
bool resultsshown = false;
int32_t levels = 0;
// Per player: the farthest the car got from where it started.
int64_t farthest[MAXPLAYERS];
fixed_t startx[MAXPLAYERS], starty[MAXPLAYERS];
bool started[MAXPLAYERS];

// --- The clock ---------------------------------------------------------------

int64_t clockbase = -1;

int32_t FastTicCount() {
  const int64_t now = Sys_MonotonicNanoseconds();
  if (clockbase < 0) clockbase = now;
  return static_cast<int32_t>((now - clockbase) * 35 * clockrate / 1000000000);
}

// --- The socket layers ---------------------------------------------------------

int32_t sends = 0, receives = 0;
uint32_t lossstate = 12345;
bool refused = false;

int32_t LossySend(int32_t socket, const void* data, int32_t length, const sysnetaddr_t& to) {
  ++sends;
  if (dropsend > 0 && sends % dropsend == 0) return length;
  if (failsend > 0 && sends % failsend == 0) {
    refused = true;
    return SYS_NET_ERROR;
  }
  refused = false;
  return Sys_UDPSend(socket, data, length, to);
}

int32_t LastError() { return refused ? EPERM : Sys_NetLastError(); }

struct heldpacket_t {
  sysnetaddr_t from;
  std::vector<uint8_t> bytes;
};
std::vector<heldpacket_t> history;

int32_t LossyReceive(int32_t socket, void* buffer, int32_t capacity, sysnetaddr_t& from) {
  for (;;) {
    ++receives;
    if (replayevery > 0 && receives % replayevery == 0 && history.size() >= 40) {
      const heldpacket_t& old = history[history.size() - 40];
      from = old.from;
      const int32_t n = static_cast<int32_t>(std::min<size_t>(old.bytes.size(), static_cast<size_t>(capacity)));
      std::memcpy(buffer, old.bytes.data(), static_cast<size_t>(n));
      return n;
    }
    const int32_t n = Sys_UDPReceive(socket, buffer, capacity, from);
    if (n < 0) return n;
    if (replayevery > 0) {
      const uint8_t* b = static_cast<const uint8_t*>(buffer);
      history.push_back({from, std::vector<uint8_t>(b, b + std::min(n, capacity))});
      if (history.size() > 200) history.erase(history.begin(), history.begin() + 100);
    }
    lossstate = lossstate * 1103515245u + 12345u;
    if (losspercent > 0 && static_cast<int32_t>((lossstate >> 16) % 100) < losspercent) continue;
    return n;
  }
}

// --- The driver and the checks -------------------------------------------------

// The driver decides each command from the game as it stood a fixed number
// of tics before the command's tic. A node builds a command at most four
// tics ahead of its game, so the game after tic (command tic - 5) has always
// run; what the car is told then depends on the command's tic alone, never
// on how far the clock ran ahead of the game on a busy machine.
constexpr int32_t DRIVERLAG = 5;
struct gameview_t {
  int32_t tic = -1;
  uint8_t state = 0;
  bool hascar = false;
  mobj_t car{};
};
gameview_t views[16];

void KeepView() {
  gameview_t& v = views[gametic % 16];
  v.tic = gametic;
  v.state = gamestate;
  const mobj_t* mo = consoleplayer >= 0 && consoleplayer < MAXPLAYERS ? players[consoleplayer].mo : nullptr;
  v.hascar = mo != nullptr;
  if (mo != nullptr) v.car = *mo;
}

void DriverTicCmd(ticcmd_t& cmd) {
  // Typed as this command is built, the save rides on tic TIC's command on
  // every node that asks for it, however far ahead each node builds.
  if (maketic == savetic) C_ExecuteCmd("savegame netsave");
  if (gamemaketiccmd != nullptr) gamemaketiccmd(cmd);
  const int32_t seen = maketic - DRIVERLAG;
  const gameview_t* view = seen >= 0 && views[seen % 16].tic == seen ? &views[seen % 16] : nullptr;
  if (view == nullptr) return;
  if (view->state == GS_LEVEL && view->hascar) {
    const ticcmd_t made = cmd;
    DM_DriveCar(&view->car, cmd);
    cmd.buttons = made.buttons;
    cmd.commands = made.commands;
  } else if (view->state == GS_INTERMISSION && presspages && maketic % 35 == 0) {
    cmd.buttons |= 2;
  }
}

std::string Hex(uint32_t h) {
  char text[9];
  std::snprintf(text, sizeof(text), "%08x", h);
  return text;
}

void Results() {
  std::string line = "results";
  for (int32_t i = 0; i < MAXPLAYERS; ++i) {
    if (!playeringame[i]) continue;
    const int32_t* r = players[i].raceresults;
    line += FormatText(" %d:%d:%d", i + 1, r[RR_POSITION], r[RR_TOTAL]);
  }
  std::printf("netracer: %s\n", line.c_str());
  lines.push_back(line);
}

int32_t dumptic = -1;

// The map objects' records in thinker order, in hex, for finding what
// differs when two nodes' hashes part.
void Dump() {
  std::FILE* f = std::fopen("dump.txt", "wb");
  if (f == nullptr) return;
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) {
    if (t->function != P_RunMobj) continue;
    const mobj_t* mo = reinterpret_cast<const mobj_t*>(t);
    std::fprintf(f, "type %d key %d:", mo->type, static_cast<int32_t>(mo->key));
    mobj_t copy;
    std::memcpy(static_cast<void*>(&copy), mo, sizeof(copy));
    copy.thinker = {};
    copy.sector_next = copy.sector_prev = nullptr;
    copy.subsector = nullptr;
    copy.info = nullptr;
    copy.state = copy.laststate = nullptr;
    copy.target = copy.seektarget = nullptr;
    copy.player = nullptr;
    copy.touched_sectors = nullptr;
    copy.customparams = nullptr;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&copy);
    for (size_t i = 0; i < sizeof(mobj_t); i += 4) std::fprintf(f, " %zu=%08x", i, *reinterpret_cast<const uint32_t*>(b + i));
    std::fprintf(f, "\n");
  }
  std::fprintf(f, "rnd %d %d %d %d\n", prndindex, extrndindex, rndindex, sysrndindex);
  for (int32_t i = 0; i < MAXPLAYERS; ++i)
    std::fprintf(f, "player %d message [%s] health %d eyez %d lookdir %d\n", i + 1, players[i].message.c_str(),
                 players[i].health, players[i].eyez, players[i].lookdir);
  std::fclose(f);
}

void Ticker() {
  // Test hooks that act at the start of a tic, as typed input or a fault would.
  if (gametic == vanishtic) {
    std::printf("netracer: vanishing at tic %d\n", gametic);
    std::fflush(stdout);
    std::_Exit(0);
  }
  if (gametic == desynctic && players[consoleplayer].mo != nullptr) {
    players[consoleplayer].mo->x += FRACUNIT;
    std::printf("netracer: moved the car at tic %d\n", gametic);
  }
  if (gametic == dumptic) Dump();
  const uint8_t before = gamestate;
  if (gameticker != nullptr) gameticker();
  KeepView();
  if (gamestate == GS_LEVEL) {
    if (before != GS_LEVEL || lastlevelgametic < 0) {
      ++levels;
      resultsshown = false;
      for (bool& s : started) s = false;
      if (levels == endlevel) quittic = gametic + 35;
    }
    lastlevelgametic = gametic;
    if (firstlevelns < 0) {
      firstlevelns = Sys_MonotonicNanoseconds();
      firstlevelgametic = gametic;
    }
    lines.push_back(FormatText("%d %s", gametic, Hex(test::StateHash(false)).c_str()));
    for (int32_t i = 0; i < MAXPLAYERS; ++i) {
      const mobj_t* mo = players[i].mo;
      if (!playeringame[i] || mo == nullptr) continue;
      if (!started[i]) {
        started[i] = true;
        startx[i] = mo->x;
        starty[i] = mo->y;
        farthest[i] = 0;
      }
      const int64_t dx = (static_cast<int64_t>(mo->x) - startx[i]) >> FRACBITS;
      const int64_t dy = (static_cast<int64_t>(mo->y) - starty[i]) >> FRACBITS;
      farthest[i] = std::max(farthest[i], std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy));
    }
  } else if (gamestate == GS_INTERMISSION && !resultsshown) {
    resultsshown = true;
    for (int32_t i = 0; i < MAXPLAYERS; ++i) {
      if (!playeringame[i] || players[i].mo == nullptr) continue;
      const std::string line = FormatText("player %d lap %d moved %d", i + 1, players[i].mo->lap,
                                          static_cast<int32_t>(farthest[i]));
      std::printf("netracer: %s\n", line.c_str());
      lines.push_back(line);
    }
    Results();
    if (endresults >= 0) quittic = gametic + endresults;
  }
  if (gametic % 350 == 0) std::printf("netracer: tic %d\n", gametic);
  std::fflush(stdout);
}

void Wire() {
  // The start-up draws the computer cars' field from the system random
  // generator: seeded alike, every run races the same field.
  M_SeedSystemRandom(52);
  gamemaketiccmd = D_Game.G_MakeTicCmd;
  D_Game.G_MakeTicCmd = DriverTicCmd;
  gameticker = D_Game.G_Ticker;
  D_Game.G_Ticker = Ticker;
  if (clockrate > 1) {
    // The program's time to a tic follows the real clock: the runner waits
    // a millisecond at a time on the fast one.
    D_System.I_GetTicCount = FastTicCount;
    D_System.I_MillisecondsToTic = [](int32_t) -> int32_t { return 0; };
  }
  I_NetSocket.Send = LossySend;
  I_NetSocket.Receive = LossyReceive;
  I_NetSocket.LastError = LastError;
  if (endtic >= 0) quittic = endtic;
}

void Finish() {
  static bool finished = false;
  if (finished) return;
  finished = true;
  std::printf(
      "netracer: net sendfailures %d receiveerrors %d oversize %d unknownsender %d badlength %d badchecksum %d "
      "badplayer %d stale %d droppednodes %d\n",
      netstats.sendfailures, netstats.receiveerrors, netstats.oversize, netstats.unknownsender, netstats.badlength,
      netstats.badchecksum, netstats.badplayer, netstats.stale, netstats.droppednodes);
  std::printf("netracer: levels %d, last level tic %d, gametic %d\n", levels, lastlevelgametic, gametic);
  if (firstlevelns >= 0) {
    const double seconds = static_cast<double>(Sys_MonotonicNanoseconds() - firstlevelns) / 1e9;
    const int32_t tics = gametic - firstlevelgametic;
    std::printf("netracer: speed %d tics in %.1f s from the first level tic: %.3f of the clock's pace\n", tics,
                seconds, seconds > 0 ? tics / (35.0 * clockrate) / seconds : 0.0);
  }
  std::fflush(stdout);
  if (hashname.empty()) return;
  std::FILE* f = std::fopen(hashname.c_str(), "wb");
  if (f == nullptr) return;
  for (const std::string& l : lines) std::fprintf(f, "%s\n", l.c_str());
  std::fclose(f);
}

}  // namespace
}  // namespace quarn

int main(int argc, char** argv) {
  using namespace quarn;
  const std::vector<std::string> args(argv, argv + argc);
  std::vector<std::string> commandline = {args[0]};
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool value = i + 1 < args.size();
    if (a == "--hashes" && value) hashname = args[++i];
    else if (a == "--clock" && value) clockrate = std::max(1, TextToIntDef(args[++i], 1));
    else if (a == "--dropsend" && value) dropsend = TextToIntDef(args[++i], 0);
    else if (a == "--failsend" && value) failsend = TextToIntDef(args[++i], 0);
    else if (a == "--loss" && value) losspercent = TextToIntDef(args[++i], 0);
    else if (a == "--replay" && value) replayevery = TextToIntDef(args[++i], 0);
    else if (a == "--desync" && value) desynctic = TextToIntDef(args[++i], -1);
    else if (a == "--save" && value) savetic = TextToIntDef(args[++i], -1);
    else if (a == "--vanish" && value) vanishtic = TextToIntDef(args[++i], -1);
    else if (a == "--pages") presspages = true;
    else if (a == "--dump" && value) dumptic = TextToIntDef(args[++i], -1);
    else if (a == "--endresults" && value) endresults = TextToIntDef(args[++i], -1);
    else if (a == "--endlevel" && value) endlevel = TextToIntDef(args[++i], -1);
    else if (a == "--endtic" && value) endtic = TextToIntDef(args[++i], -1);
    else commandline.push_back(a);
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  Sys_CatchTerminate();
  D_EngineWiredHook = Wire;
  std::atexit(Finish);
  Sys_SetBaseFolder(Sys_CurrentFolder());
  try {
    D_EngineMain(commandline);
  } catch (const TFatalError& e) {
    I_Destroy(e.ExitCode());
  }
  return 1;
}
