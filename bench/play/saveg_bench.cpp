// Savegames on the generated track E1M1 with 100 map objects: saving to a
// file (built whole, written to a temporary file, synced and renamed) and
// loading into the started level (the level start left out); and a
// 21,000-tic demo played back headless in a fixture room.
#include <benchmark/benchmark.h>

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
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "definitions/deh_main.h"
#include "definitions/info.h"
#include "definitions/sc_actordef.h"
#include "definitions/sc_states.h"
#include "legacydata/ld_game.h"
#include "opengl/r_data.h"
#include "opengl/r_main.h"
#include "play/d_player.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "play/p_actions.h"
#include "play/p_inter.h"
#include "play/p_map.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_mobjkeys.h"
#include "play/p_saveg.h"
#include "play/p_setup.h"
#include "play/p_tick.h"
#include "racing/quarn_xlat_wad.h"
#include "screens/d_strings.h"
#include "sound/sounds.h"
#include "bench_engine.h"
#include "support/map_writer.h"
#include "support/state_hash.h"
#include "support/minimal_wad.h"
#include "play/p_services.h"

namespace quarn {
namespace {

// Two fixtures put the global engine into a known level for three benchmarks. TTrack mounts the
// converted container and adds Runners for the save and load timings; TRoom writes a small WAD by
// hand for the demo. Each makes a temporary folder current and restores the old one when
// destroyed, so only one fixture may live at a time. The savegame benchmarks call WireSaveNames
// and run some tics before they build a save. The demo benchmark records its own input, checks
// that it plays, and only then times it.
const char* const kRunner =
    "ACTOR Runner\n{\n  Radius 16\n  Height 56\n  +SOLID\n  +SLIDE\n  States\n  {\n  Spawn:\n"
    "    TNT1 A 8 ThrustXY(6, FRANDOM(0, 360))\n"
    "    Loop\n  }\n}\n";

class TTrack {
 public:
  explicit TTrack(int32_t things) {
    folder_ = std::filesystem::temp_directory_path() / ("quarn-bench-saveg-" + std::to_string(things));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);

    OutputHook = [](const std::string&) {};
    std::vector<uint8_t> bytes;
    std::string error;
    LD_MakeGameContainer(bytes, error);
    {
      // Closed at the end of the block, so that the converter reads a complete file.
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
    // The object still counts as constructed, so its destructor runs; the benchmarks test for the
    // null player themselves.
    if (players[0].mo == nullptr) return;
    // The things stand in a grid around the player's start.
    const int32_t runner = Info_GetMobjNumForName("Runner");
    const mobj_t* pmo = players[0].mo;
    for (int32_t i = 0; i < things; ++i) {
      // With 99 things the columns run from -80 to 80 units and the rows from 40 to 800: the last,
      // i = 98, has column 98 % 5 - 2 = 1 and row 98 / 5 + 1 = 20.
      const fixed_t dx = ((i % 5) - 2) * 40 * FRACUNIT;
      const fixed_t dy = ((i / 5) + 1) * 40 * FRACUNIT;
      P_CreateMobj(pmo->x + dx, pmo->y + dy, ONFLOORZ, runner, nullptr);
    }
  }
  ~TTrack() {
    // The engine is stopped while the folder and its WAD still exist; the current folder is then
    // put back before the removal.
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

// The 3200 after the name is the map thing number that TRoom places. A pass through all the states
// takes 2 + 1 + 1 + 0 + 1 + 1 = 6 tics, so 21,000 tics add about 3,500 to steps at the most, and
// the jump at 1,000,000 is tested each time without being taken.
const char* const kBusy =
    "ACTOR Busy 3200\n{\n  Radius 8\n  Height 16\n  Speed 4\n  +FLOATBOB\n  States\n  {\n  Spawn:\n"
    "    TNT1 A 2 TraceNearestPlayer(200, 20)\n"
    "    TNT1 B 1 Jump(96, 2)\n"
    "    TNT1 C 1 AddCustomParam(steps, 1)\n"
    "    TNT1 D 0 JumpIfCustomParamGreater(steps, 1000000, 2)\n"
    "    TNT1 E 1 ThrustZ(FRANDOM(0, 1))\n"
    "    TNT1 F 1 ChangeVelocity(0, 0, 0, CVF_REPLACE)\n"
    "    Loop\n  }\n}\n";

// A square room of 1024 units with one player start and twenty Busy things in the map itself. The
// things argument adds more of them after the level start; those belong to that start alone and
// are not in the map when it is loaded again.
class TRoom {
 public:
  explicit TRoom(int32_t things) {
    folder_ = std::filesystem::temp_directory_path() / ("quarn-bench-demo-" + std::to_string(things));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);

    OutputHook = [](const std::string&) {};
    bench::StartEngine();
    SC_ParseActordefLump(kBusy);
    WireLevelLookups();

    TWadWriter w;
    // 768 bytes are 256 colours of three bytes each.
    w.AddString("PLAYPAL", std::string(768, '\0'));
    w.AddString("WALL1", test::OnePixelPicture(100));
    w.AddString("PNAMES", test::MinimalPNames());
    w.AddString("TEXTURE1", test::MinimalTexture1());
    // Flats are found between these two markers, so FLOOR1 has to be added inside them; its 4096
    // bytes are 64 by 64 pixels.
    w.AddSeparator("F_START");
    w.AddString("FLOOR1", std::string(4096, '\x40'));
    w.AddSeparator("F_END");
    test::AddMinimalSpriteAndColormapLumps(w);
    test::TMapWriter m;
    const int32_t a = m.Sector(0, 128);
    // The corners go clockwise, which turns the front side of each wall into the room.
    m.Room({{0, 0}, {0, 1024}, {1024, 1024}, {1024, 0}}, a);
    m.Thing(512, 512, 1, 90);
    // Twenty map things, so that every start of the level (the demo's too)
    // has them.
    for (int32_t i = 0; i < 20; ++i) m.Thing(100 + 40 * i, 200 + 20 * (i % 7), 3200);
    for (const auto& [lump, bytes] : m.Lumps("E1M1")) {
      // Only the empty lump that carries the map's name becomes a marker; any other empty lump is
      // still written under its own name.
      if (bytes.empty() && lump == "E1M1")
        w.AddSeparator(lump);
      else
        w.AddString(lump, bytes);
    }
    w.SaveToFile("level.wad");
    files_.Add("level.wad");
    W_InitMultipleFiles(files_);
    R_InitData();

    for (bool& p : playeringame) p = false;
    playeringame[0] = true;
    consoleplayer = 0;
    netgame = false;
    gamemode = 0;
    G_StartNewGame(sk_medium, 1, 1, 1, 0);
    const int32_t busy = Info_GetMobjNumForName("Busy");
    for (int32_t i = 0; i < things; ++i)
      P_CreateMobj((100 + 40 * i) * FRACUNIT, (200 + 20 * (i % 7)) * FRACUNIT, ONFLOORZ, busy, nullptr);
  }
  ~TRoom() {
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

// Installs the lookups between flat or texture numbers and their names. A flat number outside the
// list gives "-" instead of reading past its end.
void WireSaveNames() {
  P_Renderer.R_FindFlatNumForName = R_FindFlatNumForName;
  P_Renderer.R_FlatNameForNum = [](int32_t flat) {
    return flat >= 0 && flat < static_cast<int32_t>(flats.size()) ? char8tostring(flats[flat].name)
                                                                   : std::string("-");
  };
  P_Renderer.R_TextureNameForNum = [](int32_t texture) { return char8tostring(R_TextureNameForNum(texture)); };
}

// The thinkers form a ring that starts and ends at thinkercap, so an empty ring counts 0. Thinkers
// that run another function are passed over.
int32_t CountMobjs() {
  int32_t n = 0;
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) n += t->function == P_RunMobj ? 1 : 0;
  return n;
}

void SaveGameToFile(benchmark::State& state) {
  // 99 Runners and the player make the 100 objects.
  TTrack track(100 - 1);
  WireSaveNames();
  if (gamestate != GS_LEVEL || players[0].mo == nullptr) {
    state.SkipWithError("the track did not start");
    return;
  }
  // 35 tics cover four full 8-tic Runner states, so the objects are saved in motion and not as
  // they were spawned.
  for (int32_t t = 0; t < 35; ++t) {
    G_Ticker();
    ++gametic;
  }
  for (auto _ : state) {
    savedescription = "bench";
    if (!G_DoSaveGame("bench")) state.SkipWithError("the savegame was not written");
  }
  state.counters["objects"] = CountMobjs();
  // The save lands in the current folder, which is the track's own, so its size must be read
  // before the track is destroyed.
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size("bench.sav"));
}

void LoadGameIntoLevel(benchmark::State& state) {
  TTrack track(100 - 1);
  WireSaveNames();
  if (gamestate != GS_LEVEL || players[0].mo == nullptr) {
    state.SkipWithError("the track did not start");
    return;
  }
  for (int32_t t = 0; t < 35; ++t) {
    G_Ticker();
    ++gametic;
  }
  // Built once outside the timed loop; every iteration loads these same bytes over the level that
  // the last one left.
  const std::vector<uint8_t> bytes = P_BuildSaveGame("bench");
  for (auto _ : state) {
    if (!G_LoadGameIntoLevel(bytes, "bench.sav")) state.SkipWithError("the savegame was refused");
  }
  state.counters["objects"] = CountMobjs();
}

// The scripted commands: turns, moves, buttons, looks and jumps.
ticcmd_t Scripted(int32_t t) {
  ticcmd_t c;
  // Each field depends on t alone, so every recording gets the same input. At t = 150 the command
  // is forward -25, side 150 % 7 - 3 = 0, turn -1280, no button, look 7 and no jump.
  c.forwardmove = static_cast<int8_t>((t / 50) % 2 == 0 ? 50 : -25);
  c.sidemove = static_cast<int8_t>((t % 7) - 3);
  c.angleturn = static_cast<int16_t>((t / 100) % 2 == 0 ? 640 : -1280);
  c.buttons = static_cast<uint8_t>(t % 13 == 0 ? 1 : 0);
  c.lookupdown = static_cast<uint8_t>(t % 11);
  c.jump = static_cast<uint8_t>(t % 40 == 0 ? 1 : 0);
  return c;
}

void PlayDemo21000(benchmark::State& state) {
  constexpr int32_t TICS = 21000;
  TRoom room(0);
  if (gamestate != GS_LEVEL || players[0].mo == nullptr) {
    state.SkipWithError("the room did not start");
    return;
  }
  // Recorded once in a room with 20 map things running state chains (the
  // track's player is a car, which needs the racing game), then played from
  // the start again whenever it ends.
  ticdup = 1;
  // gametic picks the slot in playerticcmds, so it restarts at 0 for the recording and again
  // before each playback.
  gametic = 0;
  G_StartDemoRecording("bench");
  G_StartNewGame(sk_medium, 1, 1, 1, 0);
  G_WriteDemoHeader();
  for (int32_t t = 0; t < TICS; ++t) {
    // The command has to be in this tic's slot before G_Ticker runs; the slots are reused every
    // BACKUPTICS tics.
    playerticcmds[0][gametic % BACKUPTICS] = Scripted(t);
    G_Ticker();
    ++gametic;
  }
  std::vector<uint8_t> demo = G_DemoBuffer();
  // The marker ends the playback; without it the commands would have no end to stop at.
  demo.push_back(DEMOMARKER);
  demorecording = false;
  // One untimed playback shows that the demo drives the player.
  gametic = 0;
  const bool started = G_PlayDemoBytes(demo, "bench.lmp") && gamestate == GS_LEVEL && players[0].mo != nullptr;
  // Taken before the first tic, so that a hash which is still the same after 200 tics shows that
  // nothing moved.
  const uint32_t starthash = started ? test::StateHash() : 0;
  int32_t played = 0;
  for (; started && demoplayback && played < 200; ++played) {
    G_Ticker();
    ++gametic;
  }
  if (!started || played != 200 || test::StateHash() == starthash) {
    state.SkipWithError("the demo does not play");
    return;
  }
  // Counted while the level of the check playback is still up.
  const int32_t things = CountMobjs();
  // The check stopped after 200 tics, long before the marker, so its playback is ended here before
  // the timed ones begin.
  G_CheckDemoStatus();
  int64_t tics = 0;
  for (auto _ : state) {
    // Restarting the demo loads the level again, which is kept out of the time.
    state.PauseTiming();
    gametic = 0;
    if (!G_PlayDemoBytes(demo, "bench.lmp")) {
      state.SkipWithError("the demo was refused");
      break;
    }
    state.ResumeTiming();
    while (demoplayback) {
      // Clears what the recording or an earlier pass left in the slot, so that the moves can come
      // only from the demo.
      playerticcmds[0][gametic % BACKUPTICS] = ticcmd_t();
      G_Ticker();
      ++gametic;
      ++tics;
    }
  }
  state.counters["tics/s"] = benchmark::Counter(static_cast<double>(tics), benchmark::Counter::kIsRate);
  state.counters["objects"] = things;
  // Should come out near 21,000; a much lower value means that playback ended early.
  state.counters["tics"] = static_cast<double>(tics) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}

BENCHMARK(SaveGameToFile)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadGameIntoLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(PlayDemo21000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace quarn
