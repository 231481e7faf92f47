// The 20-car race on the generated third track (the player and 19 computer
// cars), run by the play tic alone once the race has started; and its parts:
// the computer driver, the physics step, the point ahead and the ranking.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/d_services.h"
#include "base/m_defs.h"
#include "base/i_system.h"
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
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_saveg.h"
#include "play/p_setup.h"
#include "play/p_tick.h"
#include "play/p_user.h"
#include "racing/quarn_actions.h"
#include "racing/quarn_carphysics.h"
#include "racing/quarn_cars.h"
#include "racing/quarn_driver.h"
#include "racing/quarn_path.h"
#include "racing/quarn_race.h"
#include "racing/quarn_records.h"
#include "racing/quarn_sounds.h"
#include "racing/quarn_xlat_wad.h"
#include "screens/d_strings.h"
#include "sound/sounds.h"
#include "play/p_services.h"
#include "support/level_lookups.h"
#include "support/race_services.h"

namespace {

using namespace quarn;

std::string ProgramFolder() {
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0) return ".";
  buffer[n] = '\0';
  return std::filesystem::path(buffer).parent_path().string();
}

// E1M3 loaded with the system pak, the race started: true when ready.
bool RaceOnTheThirdTrack() {
  static const bool ready = [] {
    OutputHook = [](const std::string&) {};
    const std::string pak = ProgramFolder() + "/Quarn.pk3";
    // A folder of this process's own, so that runs side by side do not
    // rewrite each other's container; removed at exit.
    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quarn_bench_race." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
      std::filesystem::remove_all(folder, ignored);
    });
    std::filesystem::current_path(folder);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!LD_MakeGameContainer(bytes, error)) return false;
    std::ofstream("QUARNB.VOZ", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    M_InitTables();
    Z_Init();
    WireLevelLookups();
    P_Renderer.R_FlatTranslatedLump = R_FlatTranslatedLump;
    S_InitSoundTables();
    P_RegisterDEHTables();
    D_InitTexts();
    I_InitInfo(true);
    Info_InitStateOwners();
    DEH_Init();
    SC_InitStateNames();
    SC_Init();
    MObj_Init();
    SC_Play = P_ActorServices();
    QB_BindRaceActions();
    WireRaceLoop();
    PAK_InitFileSystem();
    if (!PAK_AddFile(pak)) return false;
    static TDStringList files;
    // The container mounted as the program mounts it: converted into an
    // image whose generated lumps (the tracks' map flats) are made when read.
    D_Race.QB_ConvertVOZToWAD = QB_ConvertVOZToImage;
    files.Add("QUARNB.VOZ");
    W_InitMultipleFiles(files);
    R_InitData();
    SC_ParseActordefLumps();
    gamestate = GS_LEVEL;
    currentskill = 2;
    playeringame[0] = true;
    numlaps = 10;
    QB_InitRaceSetup(RM_SINGLERACE, TR_AUTOMATIC);
    M_ResetRandom();
    sysrndstep = 17;
    try {
      P_LoadLevel(1, 3, 1, 2);
    } catch (const TFatalError&) {
      return false;
    }
    for (int32_t tic = 0; tic < 400 && raceinfo.racing == 0; ++tic) P_PlayTic();
    // Into the race: the field spread out along the track.
    for (int32_t tic = 0; tic < 700; ++tic) P_PlayTic();
    return raceinfo.racing != 0;
  }();
  return ready;
}

std::vector<mobj_t*> Cars() {
  std::vector<mobj_t*> cars;
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
    if (t->function == P_RunMobj && reinterpret_cast<mobj_t*>(t)->carinfo >= 0)
      cars.push_back(reinterpret_cast<mobj_t*>(t));
  return cars;
}

void BM_RaceTic20Cars(benchmark::State& state) {
  if (!RaceOnTheThirdTrack()) {
    state.SkipWithError("the race did not start");
    return;
  }
  state.counters["cars"] = static_cast<double>(Cars().size());
  for (auto _ : state) P_PlayTic();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RaceTic20Cars)->Unit(benchmark::kMicrosecond);

void BM_DriverAllCars(benchmark::State& state) {
  if (!RaceOnTheThirdTrack()) {
    state.SkipWithError("the race did not start");
    return;
  }
  const std::vector<mobj_t*> cars = Cars();
  for (auto _ : state)
    for (mobj_t* car : cars) {
      carcontrol_t c;
      QB_ComputerCarControl(car, c);
      benchmark::DoNotOptimize(c);
    }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DriverAllCars)->Unit(benchmark::kMicrosecond);

void BM_PhysicsAllCars(benchmark::State& state) {
  if (!RaceOnTheThirdTrack()) {
    state.SkipWithError("the race did not start");
    return;
  }
  const std::vector<mobj_t*> cars = Cars();
  std::vector<mobj_t> saved;
  for (mobj_t* car : cars) saved.push_back(*car);
  for (auto _ : state)
    for (mobj_t* car : cars) {
      carcontrol_t c;
      c.throttle = 4096;
      QB_CarPhysics(car, c);
    }
  for (size_t i = 0; i < cars.size(); ++i) *cars[i] = saved[i];
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PhysicsAllCars)->Unit(benchmark::kMicrosecond);

void BM_PathAheadAllCars(benchmark::State& state) {
  if (!RaceOnTheThirdTrack()) {
    state.SkipWithError("the race did not start");
    return;
  }
  const std::vector<mobj_t*> cars = Cars();
  state.counters["points"] = numracepath;
  for (auto _ : state)
    for (mobj_t* car : cars) benchmark::DoNotOptimize(QB_FindPathNodeAhead(car));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PathAheadAllCars)->Unit(benchmark::kMicrosecond);

void BM_Ranking(benchmark::State& state) {
  if (!RaceOnTheThirdTrack()) {
    state.SkipWithError("the race did not start");
    return;
  }
  for (auto _ : state) QB_CalcRacePositions();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Ranking)->Unit(benchmark::kMicrosecond);

// The same tic heard from the player's car: every car within range runs its
// engine and skid steps (the sound front end is a counter here).
void BM_RaceTicHeardFromThePlayer(benchmark::State& state) {
  if (!RaceOnTheThirdTrack()) {
    state.SkipWithError("the race did not start");
    return;
  }
  static int64_t started = 0;
  started = 0;
  P_Sound.QB_StartMobjSoundByName = [](mobj_t*, const std::string&) { ++started; };
  P_Sound.QB_StartPointSoundByName = [](const mappoint_t*, const std::string&) { ++started; };
  int64_t heard = 0;
  for (auto _ : state) {
    const mobj_t* eye = players[0].mo;
    viewposx = eye != nullptr ? eye->x : 0;
    viewposy = eye != nullptr ? eye->y : 0;
    for (const mobj_t* car : Cars())
      heard += P_AproxDistance(car->x - viewposx, car->y - viewposy) < CARSOUNDRANGE;
    P_PlayTic();
  }
  P_Sound.QB_StartMobjSoundByName = p_soundservices_t{}.QB_StartMobjSoundByName;
  P_Sound.QB_StartPointSoundByName = p_soundservices_t{}.QB_StartPointSoundByName;
  viewposx = viewposy = 0;
  state.counters["cars_heard_per_tic"] = static_cast<double>(heard) / static_cast<double>(state.iterations());
  state.counters["sounds_started"] = static_cast<double>(started);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RaceTicHeardFromThePlayer)->Unit(benchmark::kMicrosecond);

// The records of a finished ten-lap race taken into the table, which then
// goes to Quarn.lap (through its temporary file, forced to disk, and rename).
void BM_UpdateRecordsAndSave(benchmark::State& state) {
  if (!RaceOnTheThirdTrack()) {
    state.SkipWithError("the race did not start");
    return;
  }
  player_t player = players[0];
  int32_t* result = player.raceresults;
  result[0] = 1;
  result[1] = 3;
  result[2] = 10;
  result[3] = 3;
  result[4] = 1;
  int32_t tic = 0;
  for (auto _ : state) {
    // A little faster every time, so that every update inserts.
    for (int32_t lap = 0; lap < 10; ++lap) result[5 + lap] = 2000 - (tic % 1000) - lap;
    result[15] = 0;
    for (int32_t lap = 0; lap < 10; ++lap) result[15] += result[5 + lap];
    ++tic;
    QB_UpdateRecords(&player, 1, 3, 2);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UpdateRecordsAndSave)->Unit(benchmark::kMicrosecond);

// A fixed stretch of 2 000 race tics, for instruction and cache counts that
// do not depend on the machine's load (profile RunFixedRaceTics alone; run
// this benchmark on its own so that it starts from the same state).
[[gnu::noinline]] void RunFixedRaceTics() {
  for (int32_t tic = 0; tic < 2000; ++tic) P_PlayTic();
}

void BM_RaceFixed2000Tics(benchmark::State& state) {
  if (!RaceOnTheThirdTrack()) {
    state.SkipWithError("the race did not start");
    return;
  }
  for (auto _ : state) RunFixedRaceTics();
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_RaceFixed2000Tics)->Unit(benchmark::kMillisecond)->Iterations(1);

// The savegame of the race built every 100 tics over 3 000 tics. With
// QUARN_SAVEDUMP set, the 30 savegames are written one after another to that
// file, so that two builds can be compared byte for byte (run it alone).
void BM_RaceSaveEvery100Tics(benchmark::State& state) {
  if (!RaceOnTheThirdTrack()) {
    state.SkipWithError("the race did not start");
    return;
  }
  P_SetSaveSection(SAVE_RACEINFO, {QB_SaveRaceInfoSection, nullptr, QB_LoadRaceInfoSection});
  P_SetSaveSection(SAVE_RACESETUP, {QB_SaveRaceSetupSection, nullptr, QB_LoadRaceSetupSection});
  P_SetSaveSection(SAVE_RACEPATH, {QB_SaveRacePathSection, nullptr, QB_LoadRacePathSection});
  const char* dump = std::getenv("QUARN_SAVEDUMP");
  std::vector<uint8_t> all;
  for (auto _ : state) {
    for (int32_t tic = 1; tic <= 3000; ++tic) {
      P_PlayTic();
      if (tic % 100 != 0) continue;
      const std::vector<uint8_t> bytes = P_BuildSaveGame("bench");
      if (dump != nullptr) all.insert(all.end(), bytes.begin(), bytes.end());
    }
  }
  if (dump != nullptr)
    std::ofstream(dump, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(all.data()), static_cast<std::streamsize>(all.size()));
  state.SetItemsProcessed(state.iterations() * 30);
}
BENCHMARK(BM_RaceSaveEvery100Tics)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
