/*
 * Drives the mixer without a sound device and checks its output sample by sample. The fixture
 * opens it on memory, tests start buffers or fill streams with known samples, and Render pulls a
 * chosen number of frames on the calling thread as interleaved 16-bit stereo. Rendering advances
 * the sounds, so successive calls hear successive stretches, and a test that wants the next sound
 * alone must first render the previous one to its end. Buffers started through Play are remembered
 * and released before the mixer closes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/sys_audio.h"

namespace quarn {
namespace {

// The mixer on its memory sink.
class AudioMixerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Sys_AudioOpenMemory(), SYS_SND_OK); }
  void TearDown() override {
    // Taken by reference because the release also sets the caller's pointer to null.
    for (TSysSoundBuffer*& b : buffers_) Sys_ReleaseSoundBuffer(b);
    Sys_AudioClose();
  }
  static syswaveformat_t Format(int32_t rate, int32_t channels, int32_t bits) {
    syswaveformat_t f;
    f.formattag = 1;
    f.channels = static_cast<uint16_t>(channels);
    f.samplespersec = rate;
    f.bitspersample = static_cast<uint16_t>(bits);
    // Bytes in one frame, needed by the average below: 16-bit stereo gives 2 * 16 / 8 = 4, and at
    // 48000 Hz 192000 bytes a second.
    f.blockalign = static_cast<uint16_t>(channels * bits / 8);
    f.avgbytespersec = rate * f.blockalign;
    return f;
  }
  // A playing buffer of the bytes.
  TSysSoundBuffer* Play(const syswaveformat_t& f, const std::vector<uint8_t>& bytes, int32_t volume = 0,
                        int32_t pan = 0) {
    TSysSoundBuffer* b = nullptr;
    EXPECT_EQ(Sys_CreateSoundBuffer(f, static_cast<int32_t>(bytes.size()), b), SYS_SND_OK);
    if (b == nullptr) return nullptr;
    void* data = nullptr;
    int32_t size = 0;
    EXPECT_EQ(Sys_LockSoundBuffer(b, data, size), SYS_SND_OK);
    EXPECT_EQ(size, static_cast<int32_t>(bytes.size()));
    std::memcpy(data, bytes.data(), bytes.size());
    EXPECT_EQ(Sys_UnlockSoundBuffer(b), SYS_SND_OK);
    // Set before the start, so that the first frame rendered already has this gain.
    Sys_SetSoundBufferVolume(b, volume);
    Sys_SetSoundBufferPan(b, pan);
    EXPECT_EQ(Sys_PlaySoundBuffer(b), SYS_SND_OK);
    buffers_.push_back(b);
    return b;
  }
  // Stores the low byte first: -200 is 0xFF38 and becomes 0x38, 0xFF.
  static std::vector<uint8_t> Pcm16(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes;
    for (int16_t s : samples) {
      bytes.push_back(static_cast<uint8_t>(s & 0xFF));
      bytes.push_back(static_cast<uint8_t>((static_cast<uint16_t>(s) >> 8) & 0xFF));
    }
    return bytes;
  }
  static std::vector<int16_t> Render(int32_t frames) {
    // Two values a frame: frame i has its left sample at 2 * i and its right one at 2 * i + 1.
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    Sys_AudioRender(out.data(), frames);
    return out;
  }
  // Root mean square of one channel (0 left, 1 right) over count frames from first; count must not
  // be zero. For a constant signal it equals the level, which lets the volume test read the gain
  // straight from it.
  static double Rms(const std::vector<int16_t>& out, int32_t channel, int32_t first, int32_t count) {
    double sum = 0;
    for (int32_t i = first; i < first + count; ++i) {
      const double x = out[static_cast<size_t>(i) * 2 + static_cast<size_t>(channel)];
      sum += x * x;
    }
    return std::sqrt(sum / count);
  }
  std::vector<TSysSoundBuffer*> buffers_;
};

TEST_F(AudioMixerTest, UnityGainCopiesSamplesToBothChannels) {
  // 16-bit mono at the device rate, and 8-bit unsigned as (s - 128) x 256.
  const std::vector<int16_t> s16 = {0, 1, -1, 32767, -32768, 1234, -4321, 77};
  // At the device rate no resampling comes between, so the samples can be compared exactly.
  // Rendering just the buffer's length uses the sound up before the next one starts.
  Play(Format(SYS_AUDIORATE, 1, 16), Pcm16(s16));
  std::vector<int16_t> out = Render(8);
  for (size_t i = 0; i < s16.size(); ++i) {
    EXPECT_EQ(out[2 * i], s16[i]) << i;
    EXPECT_EQ(out[2 * i + 1], s16[i]) << i;
  }
  const std::vector<uint8_t> s8 = {128, 0, 255, 129, 127, 200};
  Play(Format(SYS_AUDIORATE, 1, 8), s8);
  out = Render(6);
  // The extremes are not symmetric: 0 gives -32768, but 255 gives 127 * 256 = 32512.
  for (size_t i = 0; i < s8.size(); ++i) {
    EXPECT_EQ(out[2 * i], (s8[i] - 128) * 256) << i;
    EXPECT_EQ(out[2 * i + 1], (s8[i] - 128) * 256) << i;
  }
  // Stereo keeps its sides apart.
  Play(Format(SYS_AUDIORATE, 2, 16), Pcm16({100, -200, 300, -400}));
  out = Render(2);
  EXPECT_EQ(out[0], 100);
  EXPECT_EQ(out[1], -200);
  EXPECT_EQ(out[2], 300);
  EXPECT_EQ(out[3], -400);
  // Played once: afterwards silence, and the voice is free again.
  out = Render(16);
  for (int16_t x : out) EXPECT_EQ(x, 0);
  EXPECT_EQ(Sys_AudioVoicesPlaying(), 0);
  EXPECT_FALSE(Sys_SoundBufferPlaying(buffers_.back()));
}

TEST_F(AudioMixerTest, VolumeAndPanAttenuateInHundredthsOfADecibel) {
  std::vector<int16_t> level(4800, 20000);
  struct Case {
    int32_t volume, pan;
    double left, right;  // gain
  };
  // Gain is 10 to the power of value / 2000, so -977 gives 0.3247. A positive pan lowers the left
  // side and a negative one the right, while the other side keeps its level; volume and pan
  // multiply. At -10000 silence is expected.
  const Case cases[] = {
      {-977, 0, 0.3247, 0.3247},
      {0, 3711, std::pow(10.0, -3711 / 2000.0), 1.0},
      {0, -1250, 1.0, std::pow(10.0, -1250 / 2000.0)},
      {-977, -1166, 0.3247, 0.3247 * std::pow(10.0, -1166 / 2000.0)},
      {-10000, 0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    Play(Format(SYS_AUDIORATE, 1, 16), Pcm16(level), c.volume, c.pan);
    const std::vector<int16_t> out = Render(4800);
    const double left = Rms(out, 0, 0, 4800) / 20000.0;
    const double right = Rms(out, 1, 0, 4800) / 20000.0;
    // The fixed 1e-4, two units at level 20000, keeps some tolerance where the expected gain is 0
    // and the relative part vanishes.
    EXPECT_NEAR(left, c.left, c.left * 0.005 + 1e-4) << c.volume << " " << c.pan;
    EXPECT_NEAR(right, c.right, c.right * 0.005 + 1e-4) << c.volume << " " << c.pan;
    if (c.pan == 3711) {
      EXPECT_NEAR(20 * std::log10(left), -37.11, 0.05);
    }
  }
}

// Their sum is turned down to just below full scale, never wrapped.
TEST_F(AudioMixerTest, ThirtyTwoFullScaleVoicesStayAtTheTopWithoutWrapping) {
  // 2205 frames at 22050 Hz last 4800 device frames, so no voice ends within the 4000 rendered
  // below.
  for (int32_t i = 0; i < SYS_NUMVOICES; ++i) Play(Format(22050, 1, 16), Pcm16(std::vector<int16_t>(2205, 32767)));
  EXPECT_EQ(Sys_AudioVoicesPlaying(), SYS_NUMVOICES);
  // A 33rd finds no voice.
  TSysSoundBuffer* extra = nullptr;
  ASSERT_EQ(Sys_CreateSoundBuffer(Format(22050, 1, 16), 64, extra), SYS_SND_OK);
  buffers_.push_back(extra);
  // The voice is claimed by playing, not by creating: the buffer above could still be made with
  // all of them busy.
  EXPECT_EQ(Sys_PlaySoundBuffer(extra), SYS_SND_OUTOFMEMORY);
  std::vector<int16_t> out = Render(4000);
  // The first frame is checked too, so the turning down may not let even the onset through.
  for (int16_t x : out) ASSERT_TRUE(x >= 31990 && x <= 32000) << x;
  for (TSysSoundBuffer*& b : buffers_) Sys_ReleaseSoundBuffer(b);
  // Emptied so that the list holds only the second batch. Releasing the playing buffers has to
  // give back their voices, or the next round could not start.
  buffers_.clear();
  // Byte 0 is the lowest 8-bit level, -32768 after conversion, so this tests the negative limit.
  // 1102 frames at 11025 Hz last about 4798 device frames, again more than are rendered.
  for (int32_t i = 0; i < SYS_NUMVOICES; ++i) Play(Format(11025, 1, 8), std::vector<uint8_t>(1102, 0));
  out = Render(4000);
  for (int16_t x : out) ASSERT_TRUE(x >= -32000 && x <= -31990) << x;
}

TEST_F(AudioMixerTest, ResamplingKeepsThePitch) {
  // One second of 440 Hz at 11025 Hz, 8-bit: 880 zero crossings a second at 48000 Hz.
  std::vector<uint8_t> tone(11025);
  for (int32_t i = 0; i < 11025; ++i)
    tone[static_cast<size_t>(i)] = static_cast<uint8_t>(128 + std::lrint(100 * std::sin(2 * M_PI * 440 * i / 11025.0)));
  Play(Format(11025, 1, 8), tone);
  // The 100 extra frames are there to check the silence after the tone.
  const std::vector<int16_t> out = Render(SYS_AUDIORATE + 100);
  int32_t crossings = 0;
  int32_t last = 0;
  int32_t lastnonzero = -1;
  for (int32_t i = 0; i < SYS_AUDIORATE; ++i) {
    const int32_t x = out[static_cast<size_t>(i) * 2];
    const int32_t sign = x > 0 ? 1 : (x < 0 ? -1 : 0);
    // Zero samples are skipped and the last real sign is kept, so a passage such as 5, 0, -5
    // counts as one crossing, not two or none.
    if (sign != 0 && last != 0 && sign != last) ++crossings;
    if (sign != 0) last = sign, lastnonzero = i;
  }
  EXPECT_NEAR(crossings, 880, 2);
  // The second of sound lasts a second at the device rate.
  EXPECT_NEAR(lastnonzero, SYS_AUDIORATE, 10);
  for (int32_t i = SYS_AUDIORATE + 10; i < SYS_AUDIORATE + 100; ++i) EXPECT_EQ(out[static_cast<size_t>(i) * 2], 0);
}

TEST_F(AudioMixerTest, FormatsOutsidePcmAreRefused) {
  struct Case {
    uint16_t tag, channels;
    int32_t rate;
    uint16_t bits;
    // The two deltas are added to fields that Format has computed correctly, to make a header
    // contradict itself: a block align of 4 becomes 5 while the average still matches 4.
    int32_t avgdelta;
    uint16_t aligndelta;
    int32_t bytes;
    int32_t want;
  };
  // Rates 100 and 200000 are the accepted limits, with 99 and 200001 just outside. The refused
  // six-channel and 24-bit rows have sizes of whole blocks (120 / 12 and 99 / 3), so the size
  // cannot be the reason. Three bytes are less than the 4-byte block of 16-bit stereo, which is a
  // parameter error, not a format error.
  const Case cases[] = {
      {1, 1, 11025, 8, 0, 0, 100, SYS_SND_OK},
      {1, 2, 200000, 16, 0, 0, 100, SYS_SND_OK},
      {1, 1, 100, 8, 0, 0, 1, SYS_SND_OK},
      {3, 1, 11025, 16, 0, 0, 100, SYS_SND_BADFORMAT},   // float
      {1, 0, 11025, 8, 0, 0, 100, SYS_SND_BADFORMAT},    // no channels
      {1, 6, 11025, 16, 0, 0, 120, SYS_SND_BADFORMAT},   // six
      {1, 1, 11025, 24, 0, 0, 99, SYS_SND_BADFORMAT},    // 24 bits
      {1, 1, 99, 8, 0, 0, 100, SYS_SND_BADFORMAT},       // too slow
      {1, 1, 200001, 8, 0, 0, 100, SYS_SND_BADFORMAT},   // too fast
      {1, 1, 0, 8, 0, 0, 100, SYS_SND_BADFORMAT},        // rate 0
      {1, 1, 11025, 8, 1, 0, 100, SYS_SND_BADFORMAT},    // average bytes that do not fit
      {1, 2, 11025, 16, 0, 1, 100, SYS_SND_BADFORMAT},   // block align that does not fit
      {1, 2, 11025, 16, 0, 0, 3, SYS_SND_INVALIDPARAM},  // less than a block
      {1, 1, 11025, 8, 0, 0, 0, SYS_SND_INVALIDPARAM},
  };
  for (const Case& c : cases) {
    syswaveformat_t f = Format(c.rate, c.channels, c.bits);
    f.formattag = c.tag;
    f.avgbytespersec += c.avgdelta;
    f.blockalign = static_cast<uint16_t>(f.blockalign + c.aligndelta);
    TSysSoundBuffer* b = nullptr;
    EXPECT_EQ(Sys_CreateSoundBuffer(f, c.bytes, b), c.want) << c.tag << " " << c.channels << " " << c.rate << " "
                                                             << c.bits << " " << c.bytes;
    EXPECT_EQ(b != nullptr, c.want == SYS_SND_OK);
    // Reached with a null pointer after a refusal, so releasing null has to be accepted.
    Sys_ReleaseSoundBuffer(b);
  }
}

// Music on a stream and a loud effect together go past full scale: the
// output is turned down instead of cut off, so no full-scale sample
// appears, and once the sum fits again the music comes back to its own
// level, unchanged.
TEST_F(AudioMixerTest, ASumPastFullScaleIsTurnedDownNotCutOff) {
  // The last argument is the room in seconds: 2 are enough for the second and a half of music
  // written at once.
  const int32_t music = Sys_AudioStreamOpen(SYS_AUDIORATE, 1, 2);
  ASSERT_GE(music, 0);
  std::vector<int16_t> tune(SYS_AUDIORATE * 3 / 2);
  for (size_t i = 0; i < tune.size(); ++i)
    tune[i] = static_cast<int16_t>(std::lrint(12000.0 * std::sin(static_cast<double>(i) * 0.05)));
  ASSERT_EQ(Sys_AudioStreamWrite(music, tune.data(), static_cast<int32_t>(tune.size())),
            static_cast<int32_t>(tune.size()));
  // A square click, a tenth of a second, at 100 of 128.
  std::vector<uint8_t> click(1102);
  // Nine samples high, nine low: 228 and 28 are 100 above and below the middle, or 25600 either
  // way. With the music's 12000 the sum can reach 37600, beyond the 32767 that fits.
  for (size_t i = 0; i < click.size(); ++i) click[i] = static_cast<uint8_t>((i / 9) % 2 == 0 ? 228 : 28);
  Play(Format(11025, 1, 8), click);
  const std::vector<int16_t> out = Render(static_cast<int32_t>(tune.size()));
  int32_t peak = 0;
  for (int16_t x : out) peak = std::max(peak, std::abs(static_cast<int32_t>(x)));
  EXPECT_GT(peak, 30000);
  EXPECT_LE(peak, 32000);
  // Half a second after the click the music is as it was written.
  for (size_t i = SYS_AUDIORATE; i < tune.size() - 8; ++i) ASSERT_EQ(out[2 * i], tune[i]) << i;
  Sys_AudioStreamClose(music);
}

TEST_F(AudioMixerTest, StreamsAreSummedAtTheirOwnRate) {
  Play(Format(SYS_AUDIORATE, 1, 16), Pcm16(std::vector<int16_t>(4800, 1000)));
  const int32_t mono = Sys_AudioStreamOpen(24000, 1, 1);
  const int32_t stereo = Sys_AudioStreamOpen(96000, 2, 1);
  ASSERT_GE(mono, 0);
  ASSERT_GE(stereo, 0);
  // A rate of 50 and three channels are refused with -1, so a caller has to test for a negative
  // handle.
  EXPECT_EQ(Sys_AudioStreamOpen(50, 1, 1), -1);
  EXPECT_EQ(Sys_AudioStreamOpen(44100, 3, 1), -1);
  const std::vector<int16_t> a(2400, 500);
  std::vector<int16_t> b;
  for (int32_t i = 0; i < 9600; ++i) {
    b.push_back(300);
    b.push_back(-300);
  }
  EXPECT_EQ(Sys_AudioStreamWrite(mono, a.data(), 2400), 2400);
  // Lengths count frames, not samples: 9600 frames here are 19200 values.
  EXPECT_EQ(Sys_AudioStreamWrite(stereo, b.data(), 9600), 9600);
  // A full stream takes what fits.
  std::vector<int16_t> more(48000, 1);
  // One second at 24000 Hz holds 24000 frames and 2400 are queued already, so 21600 of the 48000
  // are taken.
  EXPECT_EQ(Sys_AudioStreamWrite(mono, more.data(), 48000), 24000 - 2400);
  // Drops the filler, so that the mono stream starts the render with its 500s alone.
  Sys_AudioStreamClear(mono);
  EXPECT_EQ(Sys_AudioStreamQueued(mono), 0);
  EXPECT_EQ(Sys_AudioStreamWrite(mono, a.data(), 2400), 2400);
  Sys_AudioStreamSetGain(stereo, 0.5f);
  const std::vector<int16_t> out = Render(4800);
  // 2400 frames at 24000 Hz last 4800 device frames; 9600 at 96000 last 4800.
  for (int32_t i = 0; i < 4790; ++i) {
    // The mono sources reach both sides, and half gain makes the stereo stream's 300 into 150:
    // 1650 on the left, 1350 on the right.
    ASSERT_EQ(out[static_cast<size_t>(i) * 2], 1000 + 500 + 150) << i;
    ASSERT_EQ(out[static_cast<size_t>(i) * 2 + 1], 1000 + 500 - 150) << i;
  }
  EXPECT_LE(Sys_AudioStreamQueued(mono), 2);
  EXPECT_LE(Sys_AudioStreamQueued(stereo), 2);
  Sys_AudioStreamClose(mono);
  Sys_AudioStreamClose(stereo);
  // A closed handle takes no frames and reports 0.
  EXPECT_EQ(Sys_AudioStreamWrite(mono, a.data(), 10), 0);
}

// Runs without the fixture, because the mixer must not be open here.
TEST(AudioDevice, ClosedMixerRendersSilenceAndRefusesPlay) {
  // Filled with 7 so that zeros prove the render wrote the silence itself.
  std::vector<int16_t> out(64, 7);
  Sys_AudioRender(out.data(), 32);
  for (int16_t x : out) EXPECT_EQ(x, 0);
  syswaveformat_t f;
  f.formattag = 1;
  f.channels = 1;
  f.samplespersec = 11025;
  f.bitspersample = 8;
  f.blockalign = 1;
  f.avgbytespersec = 11025;
  TSysSoundBuffer* b = nullptr;
  // Creating a buffer needs no open mixer; playing it does.
  ASSERT_EQ(Sys_CreateSoundBuffer(f, 10, b), SYS_SND_OK);
  EXPECT_EQ(Sys_PlaySoundBuffer(b), SYS_SND_INVALIDCALL);
  EXPECT_EQ(Sys_AudioStreamOpen(11025, 1, 1), -1);
  Sys_ReleaseSoundBuffer(b);
  EXPECT_EQ(b, nullptr);
}

}  // namespace
}  // namespace quarn
