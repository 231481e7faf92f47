// Model loading: an MD2 sample model read whole (the sydney.md2 of the
// assimp test models, skipped when it is not installed), into the same
// record and into a new one, a model script of 10 000 vertices
// compiled and run, and a recorded model file of 100 000 commands read.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "opengl/mdl_md2.h"
#include "opengl/mdl_script.h"
#include "opengl/mdl_script_model.h"

namespace {

using namespace quarn;

std::vector<uint8_t> ReadSydney() {
  std::ifstream in("/usr/share/assimp/models/MD2/sydney.md2", std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The same record read again, as a model reloaded into its data.
void BM_MD2LoadSydney(benchmark::State& state) {
  const std::vector<uint8_t> bytes = ReadSydney();
  if (bytes.empty()) {
    state.SkipWithError("sydney.md2 is not installed");
    return;
  }
  md2modeldata_t out;
  int32_t magic;
  std::string reason;
  for (auto _ : state) {
    MD2_ParseModel(bytes.data(), static_cast<int32_t>(bytes.size()), md2placement_t(), out, magic, reason);
    benchmark::DoNotOptimize(out.frames.data());
  }
  state.counters["frames"] = out.numframes;
  state.counters["corners"] = out.numcorners;
}
BENCHMARK(BM_MD2LoadSydney)->Unit(benchmark::kMillisecond);

// A new record each time, as a model loaded for the first time: most of the
// time is the first touch of the 4.8 MB of frames expanded per corner.
void BM_MD2LoadSydneyNewRecord(benchmark::State& state) {
  const std::vector<uint8_t> bytes = ReadSydney();
  if (bytes.empty()) {
    state.SkipWithError("sydney.md2 is not installed");
    return;
  }
  int32_t magic;
  std::string reason;
  for (auto _ : state) {
    md2modeldata_t out;
    MD2_ParseModel(bytes.data(), static_cast<int32_t>(bytes.size()), md2placement_t(), out, magic, reason);
    benchmark::DoNotOptimize(out.frames.data());
  }
}
BENCHMARK(BM_MD2LoadSydneyNewRecord)->Unit(benchmark::kMillisecond);

void BM_ModelScript10000Vertices(benchmark::State& state) {
  OutputHook = [](const std::string&) {};
  const std::string text =
      "model m;\r\nvar i: integer;\r\nbegin\r\n  glBegin(GL_TRIANGLES);\r\n"
      "  for i := 0 to 9999 do begin glTexCoord2f(i / 10000, 0.5); glVertex3f(Sin360(i), Cos360(i), i); end;\r\n"
      "  glEnd;\r\nend.\r\n";
  size_t commands = 0;
  for (auto _ : state) {
    TVZModelLoader loader;
    loader.LoadFromScript(text, "bench.vzmodel");
    commands = loader.Commands().size();
  }
  state.counters["commands"] = static_cast<double>(commands);
}
BENCHMARK(BM_ModelScript10000Vertices)->Unit(benchmark::kMillisecond);

void BM_DMXRead100000Commands(benchmark::State& state) {
  TVZModelLoader source;
  for (int32_t i = 0; i < 100000; ++i) {
    if (i % 1000 == 0) {
      source.SetCurrentFrame(i / 1000);
      source.AddCommand(MDLC_SETFRAME, static_cast<float>(i / 1000));
    } else {
      source.AddCommand(MDLC_GLVERTEX3F, static_cast<float>(i), 1, 2);
    }
  }
  const std::vector<uint8_t> bytes = source.SaveToBytes();
  for (auto _ : state) {
    TVZModelLoader loader;
    loader.LoadFromBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    benchmark::DoNotOptimize(loader.Frames().data());
  }
}
BENCHMARK(BM_DMXRead100000Commands)->Unit(benchmark::kMillisecond);

}  // namespace
