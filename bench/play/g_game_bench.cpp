// The game ticker on a loaded fixture level: the player alone, and the
// player with 20 things running state chains with parameterised actions.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/d_datafiles.h"
#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/m_rnd.h"
#include "base/tables.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "definitions/deh_main.h"
#include "definitions/info.h"
#include "definitions/sc_actordef.h"
#include "definitions/sc_states.h"
#include "opengl/r_data.h"
#include "opengl/r_main.h"
#include "play/d_player.h"
#include "play/g_game.h"
#include "play/p_actions.h"
#include "play/p_inter.h"
#include "play/p_mobj.h"
#include "play/p_setup.h"
#include "play/p_tick.h"
#include "screens/d_strings.h"
#include "sound/sounds.h"
#include "bench_engine.h"
#include "support/map_writer.h"
#include "support/minimal_wad.h"

namespace quarn {
namespace {

// The test actor's state chain. The numbers after the frame letters are tics, so a pass without a
// jump lasts 2 + 1 + 1 + 0 + 1 + 1 = 6 tics, and the check at D, with 0 tics, shares its tic with
// E. C adds 1 to steps, which D compares with a million.
const char* const kActors =
    "ACTOR Busy\n{\n  Radius 8\n  Height 16\n  Speed 4\n  +FLOATBOB\n  States\n  {\n  Spawn:\n"
    "    TNT1 A 2 TraceNearestPlayer(200, 20)\n"
    "    TNT1 B 1 Jump(96, 2)\n"
    "    TNT1 C 1 AddCustomParam(steps, 1)\n"
    "    TNT1 D 0 JumpIfCustomParamGreater(steps, 1000000, 2)\n"
    "    TNT1 E 1 ThrustZ(FRANDOM(0, 1))\n"
    "    TNT1 F 1 ChangeVelocity(0, 0, 0, CVF_REPLACE)\n"
    "    Loop\n  }\n}\n";

// Starts the engine and a new game in a one-room level with the given number of Busy things. It
// works on the engine's globals, so one must be gone before the next is made.
class TLevel {
 public:
  explicit TLevel(int32_t things) {
    // The number of things is part of the name, so the two runs below use separate folders.
    folder_ = std::filesystem::temp_directory_path() / ("quarn-bench-play-" + std::to_string(things));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);

    OutputHook = [](const std::string&) {};
    bench::StartEngine();
    // The actor can be read only after StartEngine has set up the definition tables, and it must
    // be read before its number is looked up by name below.
    SC_ParseActordefLump(kActors);
    WireLevelLookups();

    TWadWriter w;
    w.AddString("PLAYPAL", std::string(768, '\0'));
    w.AddString("WALL1", test::OnePixelPicture(100));
    w.AddString("PNAMES", test::MinimalPNames());
    w.AddString("TEXTURE1", test::MinimalTexture1());
    w.AddSeparator("F_START");
    w.AddString("FLOOR1", std::string(4096, '\x40'));
    w.AddSeparator("F_END");
    test::AddMinimalSpriteAndColormapLumps(w);
    test::TMapWriter m;
    const int32_t a = m.Sector(0, 128);
    // The corners go clockwise, which puts the room on the right, front side of its walls.
    m.Room({{0, 0}, {0, 1024}, {1024, 1024}, {1024, 0}}, a);
    m.Thing(512, 512, 1, 90);
    for (const auto& [lump, bytes] : m.Lumps("E1M1")) {
      if (bytes.empty() && lump == "E1M1")
        w.AddSeparator(lump);
      else
        w.AddString(lump, bytes);
    }
    w.SaveToFile("level.wad");
    files_.Add("level.wad");
    W_InitMultipleFiles(files_);
    R_InitData();

    // Only slot 0 plays. The slots are globals, so all are cleared first, and this has to be done
    // before the new game starts.
    for (bool& p : playeringame) p = false;
    playeringame[0] = true;
    consoleplayer = 0;
    netgame = false;
    gamemode = 0;
    // This loads the level, so the things are added after it.
    G_StartNewGame(sk_medium, 1, 1, 1, 0);
    const int32_t busy = Info_GetMobjNumForName("Busy");
    // Things stand 40 units apart in x, wide enough for their radius of 8. The last of 20 is at x
    // = 100 + 760 = 860, y = 200 + 20 * 5 = 300. From 24 things on, one would reach through the
    // wall at x = 1024.
    for (int32_t i = 0; i < things; ++i)
      P_CreateMobj((100 + 40 * i) * FRACUNIT, (200 + 20 * (i % 7)) * FRACUNIT, ONFLOORZ, busy, nullptr);
  }
  ~TLevel() {
    // Closes the WAD while its folder still exists; the folder is removed last.
    bench::StopEngine(files_);
    OutputHook = nullptr;
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }

 private:
  std::filesystem::path folder_;
  std::filesystem::path previous_;
  TDStringList files_;
};

void RunTicker(benchmark::State& state) {
  TLevel level(static_cast<int32_t>(state.range(0)));
  // Without a running level or a player body the ticker would be measured on the wrong work, so
  // the run ends with an error. The level is still torn down on this return.
  if (gamestate != GS_LEVEL || players[0].mo == nullptr) {
    state.SkipWithError("the fixture level did not start");
    return;
  }
  for (auto _ : state) {
    G_Ticker();
    // No main loop runs here, so the benchmark advances the tic number itself.
    ++gametic;
  }
  state.counters["tics/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The run with 0 things is the base line; what the second one takes beyond it is the cost of the
// 20 things.
BENCHMARK(RunTicker)->Arg(0)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quarn
