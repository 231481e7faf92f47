// Map and world variables: a look-up in a scope of 10,000 variables, and
// saving and loading both scopes of that size with a map script whose state
// holds a 100,000-element array.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "scripting/ps_main.h"
#include "scripting/ps_serializer.h"
#include "scripting/psi_globals.h"

namespace quarn {
namespace {

// Measures the map and world variable scopes: single look-ups by name, then writing and reading
// back both scopes together with a script's state. Fill gives a scope its variables, and
// TSaveFixture prepares both scopes and a script that has already run. The saved form is the map
// scope, the world scope and the script state laid end to end with no sizes between them. Loading
// therefore has to know both scope sizes to find where each part begins.
void Quiet(const std::string&) {}

// n variables, a third of each kind.
void Fill(TGlobalVariablesList& scope, int32_t n) {
  // The remainder of i picks the kind: 0 integer, 1 float, 2 string. With n = 10000 that makes
  // 3334 integers, 3333 floats and 3333 strings.
  for (int32_t i = 0; i < n; ++i) {
    const std::string name = "VAR" + std::to_string(i);
    if (i % 3 == 0)
      scope.SetInteger(name, i);
    else if (i % 3 == 1)
      scope.SetFloat(name, static_cast<float>(i));
    else
      scope.SetString(name, "value " + std::to_string(i));
  }
}

void BM_GetMapIntegerOf10000(benchmark::State& state) {
  OutputHook = Quiet;
  PS_Init();
  Fill(*ps_mapvariables, 10000);
  // Names the recent-hit cache cannot hold all of.
  std::vector<std::string> names;
  // The factor 3 keeps every index on an integer variable, and the largest, 63 * 153 = 9639, stays
  // below 10000. The names are lower case while Fill stored upper case ones, so a hit relies on
  // the look-up ignoring case.
  for (int32_t i = 0; i < 64; ++i) names.push_back("var" + std::to_string(i * 3 * 51));
  size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(GetMapInteger(names[k]));
    // The mask wraps 63 back to 0, which works because the count of names is a power of two.
    k = (k + 1) & 63;
  }
  PS_ShutDown();
  OutputHook = nullptr;
}
BENCHMARK(BM_GetMapIntegerOf10000);

struct TSaveFixture {
  TSaveFixture() {
    OutputHook = Quiet;
    PS_Init();
    Fill(*ps_mapvariables, 10000);
    Fill(*ps_worldvariables, 10000);
    std::string container;
    ps_scriptmanager->Compiler().CompileScript(
        "var a: array of integer; i: integer; begin SetLength(a, 100000); for i := 0 to 99999 do a[i] := i; end.",
        container);
    exec.LoadData(container);
    exec.Run();
  }
  ~TSaveFixture() {
    PS_ShutDown();
    OutputHook = nullptr;
  }
  void Save(TDMemoryStream& m) {
    // The order, map before world before script state, is the one the load benchmark takes the
    // bytes apart by.
    for (TGlobalVariablesList* scope : {ps_mapvariables, ps_worldvariables}) {
      std::vector<uint8_t> b(static_cast<size_t>(scope->DataSize()));
      scope->SaveToBuffer(b.data());
      m.Write(b.data(), static_cast<int32_t>(b.size()));
    }
    TScriptSerializer(&exec).SaveToStream(m);
  }
  TZethExec exec;
};

void BM_SaveBothScopesAndScriptState(benchmark::State& state) {
  TSaveFixture f;
  for (auto _ : state) {
    TDMemoryStream m;
    f.Save(m);
    benchmark::DoNotOptimize(m.Size());
  }
}
BENCHMARK(BM_SaveBothScopesAndScriptState)->Unit(benchmark::kMillisecond);

void BM_LoadBothScopesAndScriptState(benchmark::State& state) {
  TSaveFixture f;
  TDMemoryStream m;
  f.Save(m);
  std::vector<uint8_t> bytes(static_cast<size_t>(m.Size()));
  // Writing left the position at the end, so the stream is rewound before it is read.
  m.Seek(0, 0);
  m.Read(bytes.data(), m.Size());
  // The sizes come from the live scopes, which have not changed since Save and so match the saved
  // bytes.
  const int32_t mapSize = ps_mapvariables->DataSize();
  const int32_t worldSize = ps_worldvariables->DataSize();
  for (auto _ : state) {
    ps_mapvariables->LoadFromBuffer(bytes.data(), mapSize);
    ps_worldvariables->LoadFromBuffer(bytes.data() + mapSize, worldSize);
    TDMemoryStream in;
    // What remains after both scopes is the script state. Copying it into a new stream is part of
    // each round's time.
    in.Write(bytes.data() + mapSize + worldSize, static_cast<int32_t>(bytes.size()) - mapSize - worldSize);
    in.Seek(0, 0);
    benchmark::DoNotOptimize(TScriptSerializer(&f.exec).LoadFromStream(in));
  }
}
BENCHMARK(BM_LoadBothScopesAndScriptState)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarn
