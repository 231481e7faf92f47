// The demo maker: records a single race on one of the project's tracks as a
// demo of the title sequence.
//
//   demomaker <track 1..9> <tics> <output file>
//
// It runs the program's own start-up in the current folder (the game data
// there) with -record, -warp 1 <track>, -nodraw and -singletics, so the
// header and the tic records are written by the game's recorder, and the
// level starts the way playback starts it. The console player's commands
// come from the driver, which reads only the game's state; the demo ends
// after the tics of the race (the end marker is the recorder's). Nothing
// reads the clock: the same data always give the same bytes. The player's
// path lines (print_player_path) are printed as the race runs, so a
// playback can be compared with the recording.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/d_net.h"
#include "base/i_system.h"
#include "base/m_rnd.h"
#include "base/d_morvel.h"
#include "dm_driver.h"
#include "glquarn/d_main.h"
#include "platform/sys_files.h"
#include "platform/sys_process.h"
#include "platform/sys_system.h"
#include "play/d_player.h"
#include "play/g_game.h"
#include "racing/quarn_path.h"

namespace quarn {
namespace {

// The recorder's name; the program's command line is upper-cased, and the
// recorder adds ".lmp".
constexpr const char* RECORDNAME = "DMRECORD";

int32_t racetics = 0;
// The game tic at which the race's tics are done; -1 before the level.
int32_t endtic = -1;
void (*gamemaketiccmd)(ticcmd_t& cmd) = nullptr;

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

// The recorded file, found case-insensitively in the folder.
std::string RecordedFile() {
  const std::string want = LowerCaseAscii(std::string(RECORDNAME) + ".lmp");
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(".", ec))
    if (LowerCaseAscii(entry.path().filename().string()) == want) return entry.path().string();
  return std::string();
}

std::string outputname;

// The program ends through its own shut-down, which leaves with
// std::exit: the recording is moved to its name from there.
void MoveRecording() {
  const std::string recorded = RecordedFile();
  std::error_code ec;
  // A recording cut short by an error is no demo.
  if (endtic < 0 || gametic < endtic) {
    if (!recorded.empty()) std::filesystem::remove(recorded, ec);
    Sys_WriteStderr("demomaker: the race did not run its tics; no demo written\n");
    std::_Exit(1);
  }
  if (!recorded.empty()) std::filesystem::rename(recorded, outputname, ec);
  if (recorded.empty() || ec) {
    Sys_WriteStderr("demomaker: no demo written to " + outputname + "\n");
    std::_Exit(1);
  }
}

void Wire() {
  gamemaketiccmd = G_MakeTicCmdHook;
  G_MakeTicCmdHook = DriverTicCmd;
  printplayerpath = true;
}

}  // namespace
}  // namespace quarn

int main(int argc, char** argv) {
  using namespace quarn;
  const std::vector<std::string> args(argv, argv + argc);
  const int32_t track = args.size() == 4 ? TextToIntDef(args[1], 0) : 0;
  const int32_t tics = args.size() == 4 ? TextToIntDef(args[2], 0) : 0;
  if (track < 1 || track > 9 || tics < 1) {
    Sys_WriteStderr("usage: demomaker <track 1..9> <tics> <output file>\n");
    return 2;
  }
  outputname = args[3];
  std::error_code ec;
  // A recording left by an earlier run must not pass for this one.
  if (!RecordedFile().empty()) std::filesystem::remove(RecordedFile(), ec);
  racetics = tics;
  D_EngineWiredHook = Wire;
  std::atexit(MoveRecording);
  // The new game's random step is the system generator's byte, which the
  // clock seeds; a fixed seed per track keeps the header's byte the same.
  M_SeedSystemRandom(static_cast<uint64_t>(track));
  Sys_SetBaseFolder(Sys_CurrentFolder());
  const std::vector<std::string> commandline = {
      args[0], "-record", RECORDNAME, "-warp", "1", std::to_string(track), "-nodraw", "-singletics", "-nosound",
      "-nomusic"};
  try {
    D_EngineMain(commandline);
  } catch (const TFatalError& e) {
    I_Destroy(e.ExitCode());
  }
  return 1;
}
