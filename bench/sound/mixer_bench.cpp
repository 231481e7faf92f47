// The mixer's load at its worst: 32 voices (half 11025 Hz 8-bit, half
// 22050 Hz 16-bit) mixed into 48000 Hz stereo on the memory sink. The
// counter "realtime" is seconds of sound mixed per second of work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/sys_audio.h"

namespace {

using namespace quarn;

// Loads the mixer with a full set of voices and times how fast it renders. MakeVoice creates a
// mono buffer and fills it with a byte pattern between lock and unlock, so no sound files are
// needed. The benchmark opens the memory output, gives the voices differing volumes and pans, then
// renders a tenth of a second each round. Buffers are released before the output closes.
TSysSoundBuffer* MakeVoice(int32_t rate, int32_t bits, int32_t seconds) {
  syswaveformat_t f;
  f.formattag = 1;
  f.channels = 1;
  f.samplespersec = rate;
  f.bitspersample = static_cast<uint16_t>(bits);
  f.blockalign = static_cast<uint16_t>(bits / 8);
  f.avgbytespersec = rate * f.blockalign;
  TSysSoundBuffer* b = nullptr;
  Sys_CreateSoundBuffer(f, rate * f.blockalign * seconds, b);
  void* data = nullptr;
  int32_t size = 0;
  Sys_LockSoundBuffer(b, data, size);
  auto* bytes = static_cast<uint8_t*>(data);
  for (int32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + (i >> 7));
  Sys_UnlockSoundBuffer(b);
  return b;
}

void BM_Mix32Voices(benchmark::State& state) {
  Sys_AudioOpenMemory();
  std::vector<TSysSoundBuffer*> voices;
  for (int32_t i = 0; i < SYS_NUMVOICES; ++i) {
    TSysSoundBuffer* b = i % 2 == 0 ? MakeVoice(11025, 8, 30) : MakeVoice(22050, 16, 30);
    // The minus applies before the remainder, so volumes lie between -2999 and 0: voice 30 gets
    // -2910 and voice 31 wraps to -7.
    Sys_SetSoundBufferVolume(b, -(i * 97) % 3000);
    Sys_SetSoundBufferPan(b, (i * 613) % 4000 - 2000);
    voices.push_back(b);
  }
  std::vector<int16_t> out(SYS_AUDIORATE / 10 * 2);
  int64_t frames = 0;
  for (auto _ : state) {
    // A voice that has reached its end is rewound and started again, so each block is rendered
    // with all of them playing. The first round starts them too.
    for (TSysSoundBuffer* b : voices)
      if (!Sys_SoundBufferPlaying(b)) {
        Sys_SetSoundBufferPosition(b, 0);
        Sys_PlaySoundBuffer(b);
      }
    Sys_AudioRender(out.data(), SYS_AUDIORATE / 10);
    frames += SYS_AUDIORATE / 10;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["realtime"] =
      benchmark::Counter(static_cast<double>(frames) / SYS_AUDIORATE, benchmark::Counter::kIsRate);
  for (TSysSoundBuffer*& b : voices) Sys_ReleaseSoundBuffer(b);
  Sys_AudioClose();
}
BENCHMARK(BM_Mix32Voices)->Unit(benchmark::kMicrosecond);

}  // namespace
