// The demo maker: records a single race on one of the project's tracks as a
// demo of the title sequence, and plays a demo back for a check.
//
//   demomaker <track 1..9> <tics> <output file> [<hash file>]
//   demomaker -play <demo> <hash file>
//
// It runs the program's own start-up in the current folder (the game data
// there) with -record, -warp 1 <track>, -nodraw and -singletics, so the
// header and the tic records are written by the game's recorder, and the
// level starts the way playback starts it. The console player's commands
// come from the driver, which reads only the game's state; the demo ends
// after the tics of the race (the end marker is the recorder's). Nothing
// reads the clock: the same data always give the same bytes. The player's
// path lines (print_player_path) are printed as the race runs, and with a
// hash file the state hash of every tic of the demo is written to it, one
// line each; -play writes the same lines for a playback (-playdemo), so a
// playback can be compared with its recording tic by tic.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/i_system.h"
#include "base/m_rnd.h"
#include "dm_driver.h"
#include "glquarn/d_main.h"
#include "platform/sys_files.h"
#include "platform/sys_process.h"
#include "platform/sys_system.h"
#include "play/d_player.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "racing/quarn_path.h"
#include "support/state_hash.h"
#include "base/d_services.h"

namespace quarn {
namespace {

// The recorder's name; the program's command line is upper-cased, and the
// recorder adds ".lmp".
constexpr const char* RECORDNAME = "DMRECORD";

bool playing = false;
int32_t racetics = 0;
// The game tic at which the race's tics are done; -1 before the level.
int32_t endtic = -1;
std::string outputname;
std::string hashname;
std::vector<uint32_t> hashes;
void (*gamemaketiccmd)(ticcmd_t& cmd) = nullptr;
void (*gameticker)() = nullptr;

void DriverTicCmd(ticcmd_t& cmd) {
  if (gamemaketiccmd != nullptr) gamemaketiccmd(cmd);
  if (gamestate != GS_LEVEL || consoleplayer < 0 || consoleplayer >= MAXPLAYERS) return;
  // The recording ends after the race's tics from the first level tic.
  if (endtic < 0) {
    endtic = gametic + racetics;
    quittic = endtic;
  }
  const ticcmd_t made = cmd;
  DM_DriveCar(players[consoleplayer].mo, cmd);
  cmd.buttons = made.buttons;
}

// The state after every tic that recorded or played a record.
void HashingTicker() {
  if (gameticker != nullptr) gameticker();
  if (gamestate == GS_LEVEL && (demorecording || demoplayback)) hashes.push_back(test::StateHash());
}

void Wire() {
  if (!playing) {
    gamemaketiccmd = D_Game.G_MakeTicCmd;
    D_Game.G_MakeTicCmd = DriverTicCmd;
  }
  if (!hashname.empty()) {
    gameticker = D_Game.G_Ticker;
    D_Game.G_Ticker = HashingTicker;
  }
  printplayerpath = true;
}

// The recorded file, found case-insensitively in the folder.
std::string RecordedFile() {
  const std::string want = LowerCaseAscii(std::string(RECORDNAME) + ".lmp");
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(".", ec))
    if (LowerCaseAscii(entry.path().filename().string()) == want) return entry.path().string();
  return std::string();
}

[[noreturn]] void Fail(const std::string& message) {
  Sys_WriteStderr("demomaker: " + message + "\n");
  std::_Exit(1);
}

void WriteHashes() {
  if (hashname.empty()) return;
  std::ofstream f(hashname, std::ios::binary | std::ios::trunc);
  for (uint32_t h : hashes) {
    char line[11];
    for (int32_t i = 0; i < 8; ++i) line[i] = "0123456789abcdef"[(h >> (28 - 4 * i)) & 15];
    line[8] = '\r';
    line[9] = '\n';
    line[10] = 0;
    f << line;
  }
  if (!f) Fail("can not write " + hashname);
}

// The program ends through its own shut-down, which leaves with
// std::exit: the recording is moved to its name from there.
void Finish() {
  WriteHashes();
  if (playing) return;
  const std::string recorded = RecordedFile();
  std::error_code ec;
  // A recording cut short by an error is no demo.
  if (endtic < 0 || gametic < endtic) {
    if (!recorded.empty()) std::filesystem::remove(recorded, ec);
    Fail("the race did not run its tics; no demo written");
  }
  if (!recorded.empty()) std::filesystem::rename(recorded, outputname, ec);
  if (recorded.empty() || ec) Fail("no demo written to " + outputname);
}

}  // namespace
}  // namespace quarn

int main(int argc, char** argv) {
  using namespace quarn;
  const std::vector<std::string> args(argv, argv + argc);
  std::vector<std::string> commandline = {args[0]};
  if (args.size() == 4 && args[1] == "-play") {
    playing = true;
    hashname = args[3];
    commandline.insert(commandline.end(), {"-playdemo", args[2]});
  } else {
    const int32_t track = args.size() == 4 || args.size() == 5 ? TextToIntDef(args[1], 0) : 0;
    racetics = args.size() == 4 || args.size() == 5 ? TextToIntDef(args[2], 0) : 0;
    if (track < 1 || track > 9 || racetics < 1) {
      Sys_WriteStderr(
          "usage: demomaker <track 1..9> <tics> <output file> [<hash file>]\n"
          "       demomaker -play <demo> <hash file>\n");
      return 2;
    }
    outputname = args[3];
    if (args.size() == 5) hashname = args[4];
    std::error_code ec;
    // A recording left by an earlier run must not pass for this one.
    if (!RecordedFile().empty()) std::filesystem::remove(RecordedFile(), ec);
    // The new game's random step is the system generator's byte, which the
    // clock seeds; a fixed seed per track keeps the header's byte the same.
    M_SeedSystemRandom(static_cast<uint64_t>(track));
    commandline.insert(commandline.end(), {"-record", RECORDNAME, "-warp", "1", std::to_string(track)});
  }
  commandline.insert(commandline.end(), {"-nodraw", "-singletics", "-nosound", "-nomusic"});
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
