// Module music rendered through libmikmod into the mixer's memory sink: a
// second of music a round; the rate reads as times real time.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/z_zone.h"
#include "platform/sys_audio.h"
#include "sound/i_mikplay.h"

namespace {

using namespace quarn;

// Builds a small S3M module in memory and times playing it through the library and the mixer.
// Module assembles the header, one instrument, one pattern and the sample at fixed offsets, with
// Put16 writing the low byte first. The benchmark works in a scratch folder, starts memory, audio
// and player in that order and shuts them down in reverse.
void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}

// Four channels, each playing a looping square wave at its own note on
// every row of one pattern.
std::string Module() {
  std::string s = "bench";
  s.resize(28, '\0');
  s += "\x1A\x10";
  Put16(s, 0);
  Put16(s, 2);
  Put16(s, 1);
  Put16(s, 1);
  Put16(s, 0);
  Put16(s, 0x1320);
  Put16(s, 2);
  s += "SCRM";
  s += std::string("\x40\x06\x7D\xB0\0\0", 6);
  s.resize(64, '\0');
  s += std::string("\x00\x08\x01\x09", 4) + std::string(28, '\xFF');
  s += std::string("\x00\xFF", 2);
  // Block addresses are stored in units of 16 bytes, here 7 and 12, so each block must start at a
  // multiple of 16.
  Put16(s, 112 / 16);
  Put16(s, 192 / 16);
  s.resize(112, '\0');
  s += '\x01';
  s.resize(112 + 14, '\0');
  Put16(s, 1088 / 16);
  Put16(s, 64);
  Put16(s, 0);
  Put16(s, 0);
  Put16(s, 0);
  Put16(s, 64);
  Put16(s, 0);
  s += std::string("\x40\0\0\x01", 4);
  Put16(s, 8363);
  Put16(s, 0);
  s.resize(112 + 76, '\0');
  s += "SCRS";
  s.resize(192, '\0');
  std::string rows;
  for (int32_t r = 0; r < 64; ++r) {
    for (int32_t c = 0; c < 4; ++c) {
      rows += static_cast<char>(0x20 | c);
      // Notes stay within one octave; on row 0 the four channels take steps 0, 3, 6 and 9.
      rows += static_cast<char>(0x40 + ((r + c * 3) % 12));
      rows += '\x01';
    }
    rows += '\0';
  }
  // The length counts its own two bytes: 64 rows of 13 bytes give 834. The pattern ends at 1026,
  // so the resize to 1088 only pads.
  Put16(s, static_cast<uint32_t>(rows.size() + 2));
  s += rows;
  s.resize(1088, '\0');
  // The high and low halves of one square wave, 64 bytes as the instrument declares.
  return s + std::string(32, '\xC0') + std::string(32, '\x40');
}

void BM_ModuleSecondThroughTheMixer(benchmark::State& state) {
  const auto saved = std::filesystem::current_path();
  const auto folder = std::filesystem::temp_directory_path() / "quarn_music_bench";
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  Z_Init();
  Sys_AudioOpenMemory();
  I_InitMik();
  const std::string module = Module();
  if (!I_PlayMikModule(reinterpret_cast<const uint8_t*>(module.data()), static_cast<int32_t>(module.size()), 5)) {
    state.SkipWithError("the library refused the module");
  }
  std::vector<int16_t> out(4800 * 2);
  for (auto _ : state) {
    // Ten blocks of 4800 frames make one second at 48000 Hz, with the player updated before each
    // block.
    for (int32_t i = 0; i < 10; ++i) {
      I_UpdateMik(5);
      Sys_AudioRender(out.data(), 4800);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());  // seconds of music
  I_ShutDownMik();
  Sys_AudioClose();
  Z_ShutDown();
  // The process leaves the folder before it is deleted.
  std::filesystem::current_path(saved);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ModuleSecondThroughTheMixer)->Unit(benchmark::kMillisecond);

}  // namespace
