// An arena of one open room where 100 awake imps hunt the player (who
// cannot be hurt): every tic each one chases, steps, looks and attacks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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
#include "play/p_enemy.h"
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

// Side of the square room in map units. The farthest imp stands 780 units from the centre, inside
// the 1024 to the nearest wall.
constexpr int32_t ARENA = 2048;

// Loads an empty room and places the player and the imps by hand. The state lies in the engine's
// globals, so one arena has to be gone before another is built.
class TArena {
 public:
  explicit TArena(int32_t monsters) {
    folder_ = std::filesystem::temp_directory_path() / ("quarn-bench-arena-" + std::to_string(monsters));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    OutputHook = [](const std::string&) {};

    TWadWriter base;
    base.AddString("PLAYPAL", std::string(768, '\0'));
    base.AddString("WALL1", test::OnePixelPicture(100));
    base.AddString("PNAMES", test::MinimalPNames());
    base.AddString("TEXTURE1", test::MinimalTexture1());
    base.AddSeparator("F_START");
    base.AddString("FLOOR1", std::string(4096, '\x40'));
    base.AddSeparator("F_END");
    test::AddMinimalSpriteAndColormapLumps(base);
    base.SaveToFile("base.wad");
    test::TMapWriter m;
    const int32_t s = m.Sector(0, 256);
    // The corners run clockwise, so each wall has the room on its right, front side.
    const int32_t v0 = m.Vertex(0, 0), v1 = m.Vertex(0, ARENA), v2 = m.Vertex(ARENA, ARENA), v3 = m.Vertex(ARENA, 0);
    m.Wall(v0, v1, s);
    m.Wall(v1, v2, s);
    m.Wall(v2, v3, s);
    m.Wall(v3, v0, s);
    TWadWriter map;
    for (const auto& [lump, bytes] : m.Lumps("E1M1")) {
      // Any empty lump becomes a separator here, not just the map's marker.
      if (bytes.empty()) map.AddSeparator(lump);
      else map.AddString(lump, bytes);
    }
    map.SaveToFile("map.wad");

    bench::StartEngine();
    WireLevelLookups();
    files_.Add("base.wad");
    files_.Add("map.wad");
    W_InitMultipleFiles(files_);
    R_InitData();
    // Nobody is in the game while the level loads, and the map holds no things; the player is set
    // up afterwards.
    for (bool& p : playeringame) p = false;
    netgame = false;
    deathmatch = 0;
    currentskill = sk_medium;
    P_LoadLevel(1, 1, 1, 2);
    // Resetting the random index lets each run begin with the same sequence.
    M_ResetRandom();

    // The player in the middle, the imps on a ring around it, all awake.
    playeringame[0] = true;
    player_t& p = players[0];
    // The slot is wiped before the fields are set; doing it later would lose the health and the
    // cheat flag.
    p = player_t();
    p.health = 100;
    // The god mode flag keeps the player alive, so the imps keep a target for the whole run.
    p.cheats = CF_GODMODE;
    mobj_t* pmo = P_CreateMobj(ARENA / 2 * FRACUNIT, ARENA / 2 * FRACUNIT, ONFLOORZ, MT_PLAYER, nullptr);
    // Player and body point at each other, and both links are needed: this one and p.mo below.
    pmo->player = &p;
    pmo->health = 100;
    p.mo = pmo;
    for (int32_t i = 0; i < monsters; ++i) {
      // Splits the full circle evenly. For 100 imps a step is 42949672, so number 25 stands just
      // short of a quarter turn. With 0 monsters the loop is not entered and nothing is divided by
      // zero.
      const angle_t a = static_cast<angle_t>(i) * (0xFFFFFFFFu / static_cast<uint32_t>(monsters));
      // Five distances in turn, 300, 420, 540, 660 and 780, so neighbours on the ring do not stand
      // side by side.
      const fixed_t r = (300 + (i % 5) * 120) * FRACUNIT;
      // The upper bits of the angle pick the table entry, and FixedMul scales the cosine, a
      // fixed-point fraction, by the distance.
      const fixed_t x = pmo->x + FixedMul(r, FineCosineTable[a >> ANGLETOFINESHIFT]);
      const fixed_t y = pmo->y + FixedMul(r, FineSineTable[a >> ANGLETOFINESHIFT]);
      mobj_t* mo = P_CreateMobj(x, y, ONFLOORZ, MT_TROOP, nullptr);
      // The target is set before the state change, so the imp already has someone to hunt when its
      // see state begins.
      mo->target = pmo;
      P_SetMobjState(mo, mo->info->seestate);
    }
    started_ = true;
  }
  ~TArena() {
    // The slots drop their pointers to the bodies before StopEngine frees the level those bodies
    // live in.
    for (player_t& p : players) p = player_t();
    for (bool& p : playeringame) p = false;
    bench::StopEngine(files_);
    OutputHook = nullptr;
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }
  bool started_ = false;

 private:
  std::filesystem::path folder_;
  std::filesystem::path previous_;
  TDStringList files_;
};

void MonsterArena(benchmark::State& state) {
  TArena arena(static_cast<int32_t>(state.range(0)));
  if (!arena.started_ || players[0].mo == nullptr) {
    state.SkipWithError("the arena did not start");
    return;
  }
  // The two counters are globals that keep running, so their values before the loop are taken off
  // afterwards.
  const int64_t sights = monstersightchecks;
  const int64_t steps = monstersteps;
  for (auto _ : state) {
    // Only the thinker list is run, not the whole game ticker, so the time is that of the monsters
    // and the player's body. The two clocks are therefore advanced by hand.
    P_RunThinkerList();
    ++leveltime;
    ++gametic;
  }
  // At least 1, so the divisions below hold even if no iteration ran.
  const double tics = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["tics/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // An average over the run: 5000 new checks in 50 tics would show as 100.
  state.counters["sights/tic"] = static_cast<double>(monstersightchecks - sights) / tics;
  state.counters["steps/tic"] = static_cast<double>(monstersteps - steps) / tics;
}

BENCHMARK(MonsterArena)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quarn
