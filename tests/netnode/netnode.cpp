// A network node for the tests and the benchmark: the tic exchange and the
// tic runner with a game of its own, which builds a known command for every
// player and tic and checks, at every game tic, that each player's command
// is the one that player built. Prints "tic N" every 35 tics.
//
//   netnode [engine switches: -net, -port, -dup, -extratic, -devparm]
//           [-singletics] [-tics N] [-timelog FILE] [-loss P]
//
// Runs until gametic reaches N (0: until the terminate signal), then tells
// the other nodes that it leaves. Exit code 0, 1 after a fatal error, 2
// when a command arrived wrong. With -loss, P % of the packets that come in
// are lost (a fixed sequence per player), as on a lossy line.
#include <cstdio>
#include <string>
#include <vector>

#include "base/d_event.h"
#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/i_io.h"
#include "base/i_net.h"
#include "base/i_system.h"
#include "platform/sys_process.h"
#include "platform/sys_time.h"
#include "base/d_services.h"

using namespace quarn;

namespace {

bool singletics = false;
int32_t losspercent = 0;
uint32_t lossstate = 1;

int32_t LossyReceive(int32_t socket, void* buffer, int32_t capacity, sysnetaddr_t& from) {
  for (;;) {
    const int32_t n = Sys_UDPReceive(socket, buffer, capacity, from);
    if (n < 0) return n;
    lossstate = lossstate * 1103515245u + 12345u;
    if (static_cast<int32_t>((lossstate >> 16) % 100) >= losspercent) return n;
  }
}
int32_t mismatches = 0;
std::FILE* timelog = nullptr;

ticcmd_t ExpectedCmd(int32_t player, int32_t tic) {
  ticcmd_t c;
  c.forwardmove = static_cast<int8_t>((tic * 7 + player) & 0x7F);
  c.sidemove = static_cast<int8_t>(player + 1);
  c.angleturn = static_cast<int16_t>((tic * 31) ^ (player << 12));
  c.consistency = static_cast<int16_t>(tic & 0x7FFF);
  c.lookupdown16 = static_cast<uint16_t>(tic);
  return c;
}

void MakeTicCmd(ticcmd_t& cmd) { cmd = ExpectedCmd(consoleplayer, maketic); }

void Ticker() {
  const int32_t tic = gametic / ticdup;
  for (int32_t p = 0; p < MAXPLAYERS; p++) {
    if (!playeringame[p]) continue;
    if (!(playerticcmds[p][tic % BACKUPTICS] == ExpectedCmd(p, tic))) {
      if (mismatches++ < 10) std::printf("netnode: player %d tic %d command mismatch\n", p + 1, tic);
    }
  }
  if (timelog != nullptr)
    std::fprintf(timelog, "%d %lld\n", gametic, static_cast<long long>(Sys_MonotonicNanoseconds()));
  if (gametic % 35 == 0) {
    std::printf("tic %d\n", gametic);
    std::fflush(stdout);
  }
}

void Flags(netgameflags_t& f) {
  f.usergame = true;
  f.singletics = singletics;
}

void Message(const std::string& text) {
  std::printf("message: %s\n", text.c_str());
  std::fflush(stdout);
}

// The terminate signal during the network start aborts it as Escape does.
void PumpMessages() {
  if (!Sys_TerminateRequested()) return;
  event_t ev;
  ev.type = ev_keydown;
  ev.data1 = 27;
  D_QueueEvent(ev);
}

void NoInput() {}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  int32_t tics = 0;
  std::string timelogname;
  for (size_t i = 1; i < args.size(); i++) {
    if (args[i] == "-singletics") singletics = true;
    if (args[i] == "-devparm") devparm = true;
    if (args[i] == "-tics" && i + 1 < args.size()) tics = TextToIntDef(args[i + 1], 0);
    if (args[i] == "-timelog" && i + 1 < args.size()) timelogname = args[i + 1];
    if (args[i] == "-loss" && i + 1 < args.size()) losspercent = TextToIntDef(args[i + 1], 0);
  }
  Sys_CatchTerminate();
  setvbuf(stdout, nullptr, _IOLBF, 0);

  D_Game.G_MakeTicCmd = MakeTicCmd;
  D_Game.G_Ticker = Ticker;
  D_Game.G_GetNetGameFlags = Flags;
  D_Game.P_SetConsolePlayerMessage = Message;
  D_System.I_PumpMessages = PumpMessages;
  D_System.I_PollInput = NoInput;
  if (losspercent > 0) I_NetSocket.Receive = LossyReceive;

  int32_t exitcode = 0;
  I_InitializeIO();
  D_InitNetTexts();
  try {
    if (!timelogname.empty()) timelog = std::fopen(timelogname.c_str(), "w");
    D_CheckNetGame(args);
    lossstate = 77u + static_cast<uint32_t>(consoleplayer);
    while (!Sys_TerminateRequested() && (tics == 0 || gametic < tics)) {
      if (singletics) {
        D_RunSingleTic();
      } else {
        D_RunMultipleTicks();
      }
    }
    std::printf("netnode: %s at tic %d\n", Sys_TerminateRequested() ? "terminated" : "done", gametic);
    D_QuitNetGame();
  } catch (const TFatalError& e) {
    std::printf("netnode: fatal: %s\n", e.Message().c_str());
    exitcode = 1;
  }
  if (exitcode == 0 && mismatches > 0) exitcode = 2;
  if (timelog != nullptr) std::fclose(timelog);
  I_ShutDownNetwork();
  I_ShutDownIO();
  return exitcode;
}
