#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sound_fixture.h"

namespace quarn {
namespace {

// The system's device, headless: SDL's disk driver writes what the mixer
// gives it (16-bit stereo at 48000 Hz) into a file, in real time.
class DiskDeviceTest : public test::TSoundTest {};

TEST_F(DiskDeviceTest, AGeneratedToneReachesTheDiskFileCentredAtItsLevel) {
  const std::string file = folder_.Path() + "/device.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  // A tenth of a second of 440 Hz at 22050 Hz, 16-bit, amplitude 12000.
  std::string samples;
  for (int32_t i = 0; i < 2205; ++i) test::PutWord(samples, static_cast<uint16_t>(std::lrint(12000 * std::sin(2 * M_PI * 440 * i / 22050.0))));
  test::wavspec_t tone;
  tone.rate = 22050;
  tone.bits = 16;
  tone.samples = samples;
  Start({{"DSTONE", Wav(tone)}}, false);
  I_InitSound();
  ASSERT_TRUE(sounddevice) << Sys_AudioErrorText();
  const int32_t sfx = S_GetSoundNumForName("tone");
  const int32_t handle = I_StartSound(sfx, 15, 128, 128, 64);
  ASSERT_GT(handle, 0);
  // The disk driver plays in real time: the tone ends after a tenth of a second.
  for (int32_t waited = 0; I_SoundIsPlaying(handle) && waited < 5000; waited += 5) I_Sleep(5);
  EXPECT_FALSE(I_SoundIsPlaying(handle));
  I_Sleep(60);
  I_ShutDownSound();
  setenv("SDL_AUDIODRIVER", "dummy", 1);

  const std::string bytes = folder_.ReadFile("device.raw");
  std::vector<int16_t> out(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  const int32_t frames = static_cast<int32_t>(out.size() / 2);
  int32_t first = -1;
  int32_t last = -1;
  for (int32_t i = 0; i < frames; ++i)
    if (out[static_cast<size_t>(i) * 2] != 0 || out[static_cast<size_t>(i) * 2 + 1] != 0) {
      if (first < 0) first = i;
      last = i;
    }
  ASSERT_GE(first, 0) << "silence only, " << frames << " frames";
  // A tenth of a second at 48000 Hz, with silence after it.
  EXPECT_NEAR(last - first + 1, 4800, 8);
  EXPECT_GT(frames, last + 480);
  int32_t peak = 0;
  int32_t crossings = 0;
  for (int32_t i = first; i <= last; ++i) {
    const int16_t l = out[static_cast<size_t>(i) * 2];
    ASSERT_EQ(l, out[static_cast<size_t>(i) * 2 + 1]) << "not centred at frame " << i;
    peak = std::max(peak, std::abs(static_cast<int32_t>(l)));
    if (i > first && (l < 0) != (out[static_cast<size_t>(i - 1) * 2] < 0)) ++crossings;
  }
  EXPECT_NEAR(peak, 12000, 60);
  EXPECT_NEAR(crossings, 88, 2);
}

TEST_F(DiskDeviceTest, WithoutADeviceTheSoundsOnlyCountHandles) {
  setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
  Start({{"DSBEEP", test::RawLump(8000, std::string(50, '\x90'))}}, false);
  I_InitSound();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_FALSE(sounddevice);
  // The system's reason follows on a line of its own.
  ASSERT_FALSE(Sys_AudioErrorText().empty());
  EXPECT_EQ(TakePrinted(), FormatText("I_InitSound(): DirectSoundCreate Failed, result = %d\r\n %s\r\n",
                                      SYS_SND_NODRIVER, Sys_AudioErrorText()));
  const int32_t beep = S_GetSoundNumForName("beep");
  const int32_t h = I_StartSound(beep, 15, 128, 128, 64);
  EXPECT_EQ(I_StartSound(beep, 15, 128, 128, 64), h + 1);
  EXPECT_FALSE(I_SoundIsPlaying(h));
  I_ShutDownSound();
}

}  // namespace
}  // namespace quarn
