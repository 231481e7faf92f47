// DeHackEd text at the sizes start-up meets: a patch of 20 000 lines read
// into the tables, and the whole tables written back as text.
#include <benchmark/benchmark.h>

#include <string>

#include "base/d_morvel.h"
#include "definitions/deh_main.h"
#include "definitions/info.h"
#include "definitions/sc_states.h"
#include "play/p_inter.h"
#include "screens/d_strings.h"
#include "sound/sounds.h"

namespace quarn {
namespace {

void InitTables() {
  static bool done = false;
  if (done) return;
  done = true;
  OutputHook = [](const std::string&) {};
  S_InitSoundTables();
  P_RegisterDEHTables();
  D_InitTexts();
  I_InitInfo(true);
  Info_InitStateOwners();
  DEH_Init();
  SC_InitStateNames();
}

// A patch of every kind of line a large mod carries: thing blocks with flag
// names, sounds and state references, frame blocks with actions by name and
// number, next frames by number and by name, code pointers and texts.
std::string MakePatch(int32_t lines) {
  std::string text = "Patch File for DeHackEd\nZeth version = 21\nPatch format = 6\n\n";
  int32_t block = 0;
  int32_t n = 4;
  while (n < lines) {
    const size_t before = text.size();
    switch (block % 4) {
      case 0: {
        const int32_t t = 1 + block % 149;
        text += FormatText(
            "Thing %d\nHit points = %d\nSpeed = 8\nWidth = 1310720\nHeight = 3670016\n"
            "Bits = SOLID+SHOOTABLE|COUNTKILL\nFlags_ex = MF_EX_FLOATBOB, LOWGRAVITY\nAlert sound = pistol\n"
            "Initial frame = %d\nScale = 1.0\nRenderstyle = Translucent\nDropitem = Rocket\n\n",
            t, 10 + block, 1 + block % 1000);
        break;
      }
      case 1: {
        const int32_t s = 1 + block % 4000;
        text += FormatText(
            "# S_%d\nFrame %d\nSprite number = %d\nSprite subnumber = 2\nDuration = 4\nNext frame = %d\n"
            "Codep frame = A_Chase\nUnknown 1 = 0\nUnknown 2 = 0\nFlags_ex = 0\n\n",
            s, s, block % 100, 1 + (block * 7) % 1000);
        break;
      }
      case 2: {
        const int32_t s = 1 + block % 1000;
        text += FormatText("Frame %d\nNext frame = S_PLAY_RUN%d\nCodep frame = %d\n\nPointer 0 (Frame %d)\n"
                           "Codep frame = %d\n\n",
                           s, 1 + block % 4, block % 280, s, (s * 3) % 1000);
        break;
      }
      default:
        text += FormatText("[CODEPTR]\nFrame %d = Look\nFrame %d = SpawnItemEx(Rocket, 0, 0)\n\n[STRINGS]\n"
                           "GOTARMOR = Armor number %d\\nTaken\n\n",
                           1 + block % 1000, 2 + block % 1000, block);
        break;
    }
    for (size_t i = before; i < text.size(); ++i) n += text[i] == '\n' ? 1 : 0;
    ++block;
  }
  return text;
}

void BM_ParsePatch20000Lines(benchmark::State& state) {
  InitTables();
  TDStringList lines;
  lines.SetTextStr(MakePatch(20000));
  DEH_Parse(lines);  // grows the state table once
  for (auto _ : state) DEH_Parse(lines);
  state.counters["lines"] = lines.Count();
}
BENCHMARK(BM_ParsePatch20000Lines)->Unit(benchmark::kMillisecond);

void BM_WriteTablesAsDehackedText(benchmark::State& state) {
  InitTables();
  int32_t count = 0;
  for (auto _ : state) {
    std::unique_ptr<TDStringList> text = DEH_CurrentSettings();
    count = text->Count();
    benchmark::DoNotOptimize(text);
  }
  state.counters["lines"] = count;
}
BENCHMARK(BM_WriteTablesAsDehackedText)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarn
