#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/sys_audio.h"
#include "platform/sys_time.h"

namespace quarn {
namespace {

// The system's device (SDL_AUDIODRIVER=dummy in the tests) mixes on its own
// thread while the main thread starts, re-aims, stops and frees buffers and
// feeds a stream; run under ThreadSanitizer as well.
TEST(AudioDeviceThread, TheAudioThreadMixesWhileTheMainThreadChangesVoices) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  ASSERT_EQ(Sys_AudioOpen(), SYS_SND_OK) << Sys_AudioErrorText();
  syswaveformat_t f;
  f.formattag = 1;
  f.channels = 1;
  f.samplespersec = 48000;
  f.bitspersample = 8;
  f.blockalign = 1;
  f.avgbytespersec = 48000;
  // A tenth of a second is used up by the device within a few seconds.
  TSysSoundBuffer* first = nullptr;
  ASSERT_EQ(Sys_CreateSoundBuffer(f, 4800, first), SYS_SND_OK);
  void* data = nullptr;
  int32_t size = 0;
  ASSERT_EQ(Sys_LockSoundBuffer(first, data, size), SYS_SND_OK);
  std::memset(data, 0xC0, static_cast<size_t>(size));
  ASSERT_EQ(Sys_UnlockSoundBuffer(first), SYS_SND_OK);
  ASSERT_EQ(Sys_PlaySoundBuffer(first), SYS_SND_OK);
  const int32_t stream = Sys_AudioStreamOpen(22050, 2, 1);
  ASSERT_GE(stream, 0);
  std::vector<int16_t> pcm(2 * 441, 1000);
  for (int32_t round = 0; round < 200; ++round) {
    TSysSoundBuffer* b = nullptr;
    ASSERT_EQ(Sys_CreateSoundBuffer(f, 480, b), SYS_SND_OK);
    Sys_LockSoundBuffer(b, data, size);
    std::memset(data, round & 0xFF, static_cast<size_t>(size));
    Sys_UnlockSoundBuffer(b);
    Sys_SetSoundBufferVolume(b, -round * 10);
    Sys_SetSoundBufferPan(b, round * 50 - 5000);
    Sys_PlaySoundBuffer(b);
    Sys_AudioStreamWrite(stream, pcm.data(), 441);
    Sys_SetSoundBufferPan(first, -round);
    if (round % 3 == 0) Sys_StopSoundBuffer(b);
    Sys_ReleaseSoundBuffer(b);
    std::this_thread::yield();
  }
  const int64_t deadline = Sys_MonotonicNanoseconds() + int64_t{5} * 1000000000;
  while (Sys_SoundBufferPlaying(first) && Sys_MonotonicNanoseconds() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(Sys_SoundBufferPlaying(first));
  Sys_AudioStreamClose(stream);
  Sys_AudioClose();
  Sys_ReleaseSoundBuffer(first);
}

}  // namespace
}  // namespace quarn
