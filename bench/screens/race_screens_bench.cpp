// The race screens on a 1024 x 576 layer: the HUD rebuilt with both cockpit
// needles and copied, the copy alone of a frame between tics, a result page,
// and the heads-up text with a message.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "base/d_net.h"
#include "base/m_defs.h"
#include "play/d_player.h"
#include "play/g_game.h"
#include "play/p_mobj.h"
#include "racing/quarn_hud.h"
#include "racing/quarn_intermission.h"
#include "racing/quarn_path.h"
#include "racing/quarn_pictures.h"
#include "racing/quarn_race.h"
#include "screens/hu_stuff.h"
#include "video/m_fonts.h"
#include "video/v_video.h"
#include "play/p_services.h"
#include "screens/m_services.h"

namespace {

using namespace quarn;

std::vector<uint8_t> playpal(768 * 14);
// Maps a name to its index in lumps. SetUp fills both once; the references handed out later point
// into the stored bytes.
std::map<std::string, int32_t> numbers;
std::vector<std::vector<uint8_t>> lumps;
racepath_t path;
mobj_t car;
std::string message;

int32_t NumForName(const std::string& name) {
  const auto it = numbers.find(name);
  return it == numbers.end() ? -1 : it->second;
}
patchref_t CacheLumpNum(int32_t lump) {
  // The checked at() makes a failed look-up throw: -1 becomes a huge index and raises
  // std::out_of_range instead of reading outside the vector.
  const std::vector<uint8_t>& b = lumps.at(static_cast<size_t>(lump));
  return {b.data(), static_cast<int32_t>(b.size())};
}

// Encodes a one-colour picture in which every seventh byte is 255, a hole. A 12 x 16 digit has 192
// bytes and 28 holes, which keeps the columns from being single solid runs.
void Add(const std::string& name, int32_t w, int32_t h, uint8_t index) {
  std::vector<uint8_t> columns(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < columns.size(); ++i) columns[i] = i % 7 == 0 ? 255 : index;
  // The size before the push is the index the new lump is about to get, so this line must stay
  // ahead of push_back.
  numbers[name] = static_cast<int32_t>(lumps.size());
  lumps.push_back(QB_EncodePatch(columns.data(), w, h, false, 0, 0));
}

void SetUp() {
  static bool done = false;
  if (done) return;
  done = true;
  for (int32_t i = 0; i < 768; ++i) playpal[i] = static_cast<uint8_t>(i * 7);
  // Number 0 is right because the palette is the first lump pushed; nothing may be added before
  // it.
  numbers["PLAYPAL"] = 0;
  lumps.push_back(playpal);
  uint8_t index = 20;
  // Adds count pictures named by the prefix and one digit, so count may not exceed 10. Each gets
  // its own colour index: MFBG0 to MFBG9 take 20 to 29, MFMG0 starts at 30 and MG0 at 80.
  auto set = [&](const std::string& prefix, int32_t count, int32_t w, int32_t h) {
    for (int32_t i = 0; i < count; ++i) Add(prefix + static_cast<char>('0' + i), w, h, index++);
  };
  set("MFBG", 10, 12, 16);
  set("MFMG", 10, 8, 10);
  set("MFBW", 10, 12, 16);
  set("MFMW", 10, 8, 10);
  set("MFLG", 10, 6, 8);
  set("MFLW", 10, 6, 8);
  set("MG", 7, 8, 8);
  set("MREVO", 2, 60, 60);
  for (const char* n : {"MFBGB", "MFMGB", "MGDQUOTE", "MGQUOTE", "MWDQUOTE", "MWQUOTE", "MGR", "MLAPS", "MPOS",
                        "MPOSBAR", "MBEST", "MLAP", "RFINLAP", "ENDRACE"})
    Add(n, 30, 12, index++);
  Add("MGEAR", 12, 60, index++);
  Add("SALP0", 320, 60, index++);
  Add("SALP1", 320, 60, index++);
  Add("MBG_RESU", 320, 200, 90);
  Add("MBG_RECO", 320, 200, 91);
  Add("REC_TXT", 100, 20, 92);
  for (int32_t font = 0; font < NUMFONTS; ++font)
    for (int32_t c = 33; c <= 127; ++c) Add(HU_FontGlyphName(font, c), 6, 8, static_cast<uint8_t>(100 + font));
  V_LumpSource = {NumForName, CacheLumpNum, nullptr};
  V_Init(1024, 576);
  HU_Init();
  QB_InitQuarnHud();
  raceinfo.laps = 5;
  numracepath = 1;
  // The race state points at the file's own path and car, which live as long as the process.
  racepath = &path;
  car = mobj_t{};
  car.carinfo = 0;
  car.lap = 2;
  car.position = 3;
  car.gear = 4;
  car.rpm = 9000;
  car.velocity = 150 * 4370;
  path.laptimes[0][1][1] = 700;
  // Running time after two laps: 700 + 690, in step with the lap times in the result row below.
  path.laptimes[0][2][1] = 1390;
  consoleplayer = 0;
  players[0].mo = &car;
  players[0].drivername = "ANNA";
  // The five lap times 700, 690, 680, 670 and 660 add up to the closing 3400, so the row is
  // consistent with a race of five laps.
  const int32_t r[RACERESULTSIZE] = {1, 1, 5, 0, 2, 700, 690, 680, 670, 660, 0, 0, 0, 0, 0, 3400};
  for (int32_t i = 0; i < RACERESULTSIZE; ++i) players[0].raceresults[i] = r[i];
  chasecamera = false;
}

// Answer of the QB_Refresh2D hook. At namespace scope the lambdas can read it without a capture,
// and a benchmark can change the answer without replacing the hook.
bool refresh = true;

void BM_HudRebuildAndCopy(benchmark::State& state) {
  SetUp();
  // Set anew because the copy benchmark leaves it false, and SetUp does not touch it.
  refresh = true;
  P_Program.QB_Refresh2D = [] { return refresh; };
  for (auto _ : state) {
    QB_DrawQuarnHud();
    benchmark::DoNotOptimize(V_Layer32[0]);
  }
}
BENCHMARK(BM_HudRebuildAndCopy)->Unit(benchmark::kMicrosecond);

void BM_HudCopyBetweenTics(benchmark::State& state) {
  SetUp();
  refresh = true;
  P_Program.QB_Refresh2D = [] { return refresh; };
  // One draw with refresh still true builds the HUD, so the timed calls have a finished one to
  // copy. Turning refresh off first would leave that to chance.
  QB_DrawQuarnHud();
  refresh = false;
  for (auto _ : state) {
    QB_DrawQuarnHud();
    benchmark::DoNotOptimize(V_Layer32[0]);
  }
}
BENCHMARK(BM_HudCopyBetweenTics)->Unit(benchmark::kMicrosecond);

void BM_ResultPage(benchmark::State& state) {
  SetUp();
  racemode = 0;
  // The argument picks the page; it stays fixed for the whole run, as the loop calls the drawer
  // alone.
  interpage = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    QB_IntermissionDrawer();
    benchmark::DoNotOptimize(V_Layer32[0]);
  }
}
BENCHMARK(BM_ResultPage)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_HeadsUpTextWithAMessage(benchmark::State& state) {
  SetUp();
  // Every player number gets the same string. It is hooked up before HU_StartLevel and the ticks
  // that follow.
  M_Game.HU_PlayerMessage = [](int32_t) { return &message; };
  HU_StartLevel();
  message = "Lap Record";
  // A tick follows each text because there is just one string: without it the second message would
  // overwrite the first unseen. The loop has no ticks, so it draws from the state left here.
  HU_Tick();
  message = "Start your engines";
  HU_Tick();
  for (auto _ : state) {
    HU_Draw();
    benchmark::DoNotOptimize(V_Layer32[0]);
  }
}
BENCHMARK(BM_HeadsUpTextWithAMessage)->Unit(benchmark::kMicrosecond);

}  // namespace
