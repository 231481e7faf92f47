// The game ticker on the generated track E1M1: the player and 20 things
// that thrust themselves in a random direction every 8 tics and slide along
// the fences; with the position checks each tic runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/d_datafiles.h"
#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/m_rnd.h"
#include "base/tables.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/z_zone.h"
#include "definitions/deh_main.h"
#include "definitions/info.h"
#include "definitions/sc_actordef.h"
#include "definitions/sc_states.h"
#include "legacydata/ld_game.h"
#include "opengl/r_data.h"
#include "opengl/r_main.h"
#include "play/d_player.h"
#include "play/g_game.h"
#include "play/p_actions.h"
#include "play/p_inter.h"
#include "play/p_map.h"
#include "play/p_mobj.h"
#include "play/p_setup.h"
#include "play/p_tick.h"
#include "racing/quarn_xlat_wad.h"
#include "screens/d_strings.h"
#include "sound/sounds.h"

#include "bench_engine.h"

namespace quarn {
namespace {

// A generated game container is written to disk, converted to a WAD and mounted, its first level
// is started, and G_Ticker is then timed at one tic per iteration. TTrack's constructor builds the
// folder, the engine and the level and its destructor takes them down, so they last as long as the
// track object in TrackTicker. The engine's state is global, so only one TTrack may live at a
// time. The level runs on between iterations and is not reset.
const char* const kRunner =
    "ACTOR Runner\n{\n  Radius 16\n  Height 56\n  +SOLID\n  +SLIDE\n  States\n  {\n  Spawn:\n"
    "    TNT1 A 8 ThrustXY(6, FRANDOM(0, 360))\n"
    "    Loop\n  }\n}\n";

class TTrack {
 public:
  explicit TTrack(int32_t things) {
    folder_ = std::filesystem::temp_directory_path() / ("quarn-bench-track-" + std::to_string(things));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    previous_ = std::filesystem::current_path();
    // The file names below are relative, so the process has to stay in this folder until the
    // destructor.
    std::filesystem::current_path(folder_);

    OutputHook = [](const std::string&) {};
    std::vector<uint8_t> bytes;
    std::string error;
    LD_MakeGameContainer(bytes, error);
    {
      // The inner block closes the file, and so flushes it, before the converter opens it by name.
      std::ofstream f("QUARNB.VOZ", std::ios::binary);
      f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    TDMemoryStream stream;
    QB_ConvertVOZToWAD("QUARNB.VOZ", stream);
    {
      std::ofstream f("tracks.wad", std::ios::binary);
      f.write(reinterpret_cast<const char*>(stream.Memory()), stream.Size());
    }
    bench::StartEngine();
    SC_ParseActordefLump(kRunner);
    WireLevelLookups();
    files_.Add("tracks.wad");
    W_InitMultipleFiles(files_);
    R_InitData();

    for (bool& p : playeringame) p = false;
    playeringame[0] = true;
    consoleplayer = 0;
    netgame = false;
    gamemode = 0;
    G_StartNewGame(sk_medium, 1, 1, 1, 0);
    // Returning here still leaves a finished object, so the destructor cleans up; TrackTicker
    // finds the null player and skips.
    if (players[0].mo == nullptr) return;
    // The things stand in a grid around the player's start.
    const int32_t runner = Info_GetMobjNumForName("Runner");
    const mobj_t* pmo = players[0].mo;
    for (int32_t i = 0; i < things; ++i) {
      // Rows of five, 40 units apart: thing 7 gets column 7 % 5 - 2 = 0 and row 7 / 5 + 1 = 2, so
      // it stands 80 units in y from the player. Rows begin at 1, which keeps the player's own
      // spot free.
      const fixed_t dx = ((i % 5) - 2) * 40 * FRACUNIT;
      const fixed_t dy = ((i / 5) + 1) * 40 * FRACUNIT;
      P_CreateMobj(pmo->x + dx, pmo->y + dy, ONFLOORZ, runner, nullptr);
    }
  }
  ~TTrack() {
    bench::StopEngine(files_);
    OutputHook = nullptr;
    // Leave the folder before removing it, or the process would be left in a deleted current
    // folder.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }

 private:
  std::filesystem::path folder_;
  std::filesystem::path previous_;
  TDStringList files_;
};

void TrackTicker(benchmark::State& state) {
  TTrack track(static_cast<int32_t>(state.range(0)));
  if (gamestate != GS_LEVEL || players[0].mo == nullptr) {
    state.SkipWithError("the track did not start");
    return;
  }
  // The counter may already have risen during the set-up, so only its growth over the loop is
  // reported.
  const int64_t checks = positionchecks;
  for (auto _ : state) {
    G_Ticker();
    ++gametic;
  }
  state.counters["tics/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["checks/tic"] =
      static_cast<double>(positionchecks - checks) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}

BENCHMARK(TrackTicker)->Arg(0)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quarn
