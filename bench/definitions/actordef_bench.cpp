// Actor definitions at the size a large mod carries: 5 000 lines of actors
// with parents, properties, flags, sounds, state sequences with actions,
// parameters and gotos, preprocessed, parsed and submitted into the tables.
#include <benchmark/benchmark.h>

#include <string>

#include "base/d_morvel.h"
#include "definitions/deh_main.h"
#include "definitions/info.h"
#include "definitions/sc_actordef.h"
#include "definitions/sc_states.h"
#include "play/p_inter.h"
#include "screens/d_strings.h"
#include "sound/sounds.h"

namespace quarn {
namespace {

// The tables as the start-up leaves them before the actor definitions.
void StartTables() {
  // An empty hook drops the tables' messages; StopTables leaves it in place.
  OutputHook = [](const std::string&) {};
  S_InitSoundTables();
  P_RegisterDEHTables();
  D_InitTexts();
  I_InitInfo(true);
  Info_InitStateOwners();
  DEH_Init();
  SC_InitStateNames();
  SC_Init();
  // The generated monsters' Seesound and Deathsound refer to these two aliases, in lower case.
  soundaliases->Add("BENCH/SIGHT=DSBGSIT1");
  soundaliases->Add("BENCH/DEATH=DSBGDTH1");
}

// Takes down what StartTables built, the last set up going first.
void StopTables() {
  SC_ShutDown();
  DEH_ShutDown();
  Info_ShutDown();
  S_ShutDownSoundTables();
}

// Adds whole actors until the text has at least the wanted lines, so it may overshoot. Eight
// actors, a ball of 18 lines and seven monsters of 36, make 270 lines; asked for 5000, it stops
// after 149 actors with 5022.
std::string MakeActors(int32_t lines) {
  std::string text;
  int32_t n = 0;
  for (int32_t i = 0; n < lines; ++i) {
    std::string block;
    if (i % 8 == 0) {
      block = FormatText(
          "ACTOR BenchBall%d\r\n{\r\n  Radius 6\r\n  Height 8\r\n  Speed 20\r\n  Damage 5\r\n  Projectile\r\n"
          "  DefaultAdditive\r\n  States\r\n  {\r\n  Spawn:\r\n    BBAL AB 4 BRIGHT\r\n    Loop\r\n  Death:\r\n"
          "    BBAL CDE 6 BRIGHT\r\n    Stop\r\n  }\r\n}\r\n",
          i);
    } else {
      // The first monster after a ball has no parent, as i - 1 is the ball; the next six each
      // inherit from the one before. So 9 stands alone, 10 names 9, and 15 ends the chain.
      const std::string header = i % 8 == 1 ? FormatText("ACTOR BenchMonster%d %d", i, 4000 + i)
                                            : FormatText("ACTOR BenchMonster%d : BenchMonster%d %d", i, i - 1, 4000 + i);
      block = header +
              FormatText(
                  "\r\n{\r\n  Health %d\r\n  Radius 20\r\n  Height 56\r\n  Speed 8\r\n  Painchance 100\r\n"
                  "  Monster\r\n  +FLOATBOB -SOLID CANPASS MF2_EX_FRIEND\r\n  Seesound bench/sight\r\n"
                  "  Deathsound bench/death\r\n  Attacksound dsclaw\r\n  Scale 1.25\r\n  Missiletype BenchBall%d\r\n"
                  "  States\r\n  {\r\n  Spawn:\r\n    BNCH AB 10 A_Look\r\n    Loop\r\n  See:\r\n"
                  "    BNCH AABBCCDD 3 A_Chase\r\n    Loop\r\n  Missile:\r\n    BNCH E 8 BRIGHT A_FaceTarget\r\n"
                  "    BNCH F 6 A_CustomMissile(BenchBall%d, 32, RANDOM(1, 3), HEALTH / 2)\r\n  Aim:\r\n"
                  "    BNCH G RANDOMRANGE(3, 7) A_FaceTarget\r\n    Goto See+2\r\n  Pain:\r\n    BNCH H 4 A_Pain\r\n"
                  "    Goto Aim\r\n  Death:\r\n    BNCH IJK 6 A_Scream\r\n    BNCH L -1\r\n  }\r\n}\r\n",
                  100 + i, i - i % 8, i - i % 8);
    }
    // Lines end in CR LF, so counting the LF alone counts each once.
    for (char c : block) n += c == '\n' ? 1 : 0;
    text += block;
  }
  return text;
}

// Parsing adds to the global tables, so every iteration gets fresh ones, built and taken down with
// the timer paused.
void BM_ParseAndSubmit5000LinesOfActors(benchmark::State& state) {
  const std::string text = MakeActors(5000);
  int32_t lines = 0;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  int32_t added = 0;
  for (auto _ : state) {
    state.PauseTiming();
    StartTables();
    // Taken after the built-in types are in, so that the difference holds only the parsed actors.
    const int32_t before = nummobjtypes;
    state.ResumeTiming();
    SC_ParseActordefLump(text);
    state.PauseTiming();
    added = nummobjtypes - before;
    StopTables();
    // The timer has to be running when the loop ends, since the library stops it there.
    state.ResumeTiming();
  }
  state.counters["lines"] = lines;
  state.counters["actors"] = added;
}
BENCHMARK(BM_ParseAndSubmit5000LinesOfActors)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarn
