// The game interface: a script loop of 1,000,000 actor reads on one key,
// the actor collection over 10,000 map objects, and a tag search over a
// map of 20,000 lines.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "play/p_mobj.h"
#include "play/p_mobjkeys.h"
#include "play/p_tick.h"
#include "play/r_defs.h"
#include "scripting/ps_import.h"
#include "scripting/ps_main.h"
#include "scripting/psi_game.h"

namespace quarn {
namespace {

// Times three ways in which scripts reach game data: actor reads by key, collecting all actors,
// and a search of map lines by tag. Scripts are compiled and loaded once, ahead of the timed loop,
// so a round measures only the run or the collection. Both actor-collection benchmarks work on the
// same number of objects, so their difference shows what the script adds. The script system has to
// be up before a script is compiled, and the global hook, lists and line table are put back at the
// end.
void Quiet(const std::string&) {}

// Map objects in the thinker ring and the key index, without a level.
class TObjects {
 public:
  // The vector gets its full size here and never grows, because the thinker ring and the key index
  // are given addresses of its elements.
  explicit TObjects(int32_t count) : mobjs_(static_cast<size_t>(count)) {
    OutputHook = Quiet;
    MObj_Init();
    P_ClearThinkerList();
    for (mobj_t& mo : mobjs_) {
      mo = mobj_t{};
      mo.thinker.function = P_RunMobj;
      mo.key = P_NewMobjKey();
      // The key becomes the whole part of a 16.16 coordinate, so key 3 gives x = 196608 and each
      // object has its own position.
      mo.x = static_cast<fixed_t>(mo.key) << 16;
      P_AddThinkerToList(&mo.thinker);
      mobjlist->Add(&mo);
    }
    PS_Init();
  }
  // This body runs before mobjs_ is destroyed, so the lists are emptied while the objects in them
  // still exist.
  ~TObjects() {
    PS_ShutDown();
    P_ClearThinkerList();
    MObj_ShutDown();
    OutputHook = nullptr;
  }
  // Needs at least one object, since front() on an empty vector is undefined.
  uint32_t FirstKey() const { return mobjs_.front().key; }

 private:
  std::vector<mobj_t> mobjs_;
};

// Returns null when the source does not compile or the result does not load, so callers must test
// it before use. It goes through ps_scriptmanager and therefore needs PS_Init first.
std::unique_ptr<TZethExec> Load(const std::string& source) {
  std::string container;
  if (!ps_scriptmanager->Compiler().CompileScript(source, container)) return nullptr;
  auto exec = std::make_unique<TZethExec>();
  if (!exec->LoadData(container)) return nullptr;
  return exec;
}

void BM_GetActorXMillionTimes(benchmark::State& state) {
  TObjects objects(16);
  // The key is written into the source as a literal, so the objects must exist before the script
  // is compiled.
  auto exec = Load("uses ps_game; var i, s: integer; begin s := 0; for i := 1 to 1000000 do s := s + GetActorX(" +
                   std::to_string(objects.FirstKey()) + "); end.");
  if (!exec) return state.SkipWithError("no script");
  for (auto _ : state) {
    // Reset before each run, so that a run does not start on what the one before left of the
    // budget.
    exec->ResetBudget();
    if (!exec->Run()) state.SkipWithError("run failed");
  }
}
BENCHMARK(BM_GetActorXMillionTimes)->Unit(benchmark::kMillisecond);

void BM_AllActorsOf10000(benchmark::State& state) {
  TObjects objects(10000);
  for (auto _ : state) {
    // A new list and vector every round, so their allocation is part of the measured time.
    TActorKeyList list;
    list.AddAllActors();
    std::vector<uint32_t> keys;
    list.ToVector(keys);
    benchmark::DoNotOptimize(keys.data());
    if (keys.size() != 10000) state.SkipWithError("wrong count");
  }
}
BENCHMARK(BM_AllActorsOf10000)->Unit(benchmark::kMicrosecond);

// The same through a script: Actors.AllActors into a script array.
void BM_ScriptAllActorsOf10000(benchmark::State& state) {
  TObjects objects(10000);
  auto exec = Load("uses ps_game; var a: TActorArray; begin a := Actors.AllActors; end.");
  if (!exec) return state.SkipWithError("no script");
  for (auto _ : state) {
    exec->ResetBudget();
    if (!exec->Run()) state.SkipWithError("run failed");
  }
}
BENCHMARK(BM_ScriptAllActorsOf10000)->Unit(benchmark::kMicrosecond);

void BM_FindLinesFromTagOf20000(benchmark::State& state) {
  OutputHook = Quiet;
  PS_Init();
  std::vector<line_t> map(20000);
  // Every hundredth line gets tag 7, so 200 of the 20,000 lines match: 0, 100 and so on up to
  // 19,900.
  for (size_t i = 0; i < map.size(); ++i) map[i] = line_t{}, map[i].tag = static_cast<int16_t>(i % 100 == 0 ? 7 : 0);
  line_t* savedLines = lines;
  const int32_t savedCount = numlines;
  lines = map.data();
  numlines = static_cast<int32_t>(map.size());
  auto exec = Load("uses ps_game; var a: TIntegerArray; begin a := FindLinesFromTag(7); end.");
  // There is no early return here, unlike in the other script benchmarks: the globals below must
  // be restored even when the script fails to load.
  if (!exec) state.SkipWithError("no script");
  for (auto _ : state) {
    if (!exec) break;
    exec->ResetBudget();
    if (!exec->Run()) state.SkipWithError("run failed");
  }
  // The script goes before PS_ShutDown ends the system it was loaded under.
  exec.reset();
  // The globals must stop pointing into map before it goes out of scope.
  lines = savedLines;
  numlines = savedCount;
  PS_ShutDown();
  OutputHook = nullptr;
}
BENCHMARK(BM_FindLinesFromTagOf20000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quarn
