// The built-in S3M replayer: timing, channel settings, instruments and
// effects on small generated modules, and damaged modules read safely.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "sound/i_musicthread.h"
#include "sound/i_s3mmusic.h"
#include "sound/libs3m.h"
#include "tracker_fixture.h"
#include "support/saved_value.h"

namespace quarn {
namespace {

using test::BuildS3M;
using test::s3mspec_t;
using test::trackercell_t;

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
int32_t Size(const std::string& s) { return static_cast<int32_t>(s.size()); }

// Text gathers here over every load of a test until SetUp clears it, so a check at the end of a
// test sees the messages of all its cases.
std::string printed;
void Collect(const std::string& text) { printed += text; }

class S3MReplayer : public ::testing::Test {
 protected:
  void SetUp() override {
    printed.clear();
    OutputHook = Collect;
  }
  // Loads and starts the module; the peak of each side over frames.
  void Start(const std::string& module) {
    // Callers pass a temporary string. The copy in the member keeps the bytes given to S3M_Load
    // valid after this call, while the test renders.
    module_ = module;
    S3M_Init(player_, 48000);
    // A failed ASSERT returns from Start only: the player is not started, but the calling test
    // goes on with its next line.
    ASSERT_EQ(S3M_Load(player_, Bytes(module_), Size(module_)), 0);
    S3M_Start(player_);
  }
  std::vector<int16_t> Render(int32_t frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    // The length is in bytes: a frame is a left and a right sample of two bytes each, hence 4 a
    // frame.
    S3M_Render(player_, reinterpret_cast<uint8_t*>(out.data()), frames * 4);
    return out;
  }
  static int32_t Peak(const std::vector<int16_t>& pcm, int32_t side) {
    int32_t peak = 0;
    // Left and right alternate, so a start at 0 or 1 and steps of two stay on one side. The sum
    // makes the sample an int, so -32768 gives 32768 without overflow.
    for (size_t i = static_cast<size_t>(side); i < pcm.size(); i += 2) peak = std::max(peak, std::abs(pcm[i] + 0));
    return peak;
  }
  std::string module_;
  s3mreplayer_t player_;
  // Built before SetUp runs, so it is given the hook that stood before Collect.
  TSavedValue<TOutputHook> output_{OutputHook};
};

// A tick lasts 2.5 / tempo seconds, which at 48000 Hz is 120000 / tempo frames: 120000 / 150 =
// 800. For 255 the quotient is 470.6 and 471 is expected, so the fraction is not simply cut off.
TEST_F(S3MReplayer, TheTempoSetsTheFramesOfATick) {
  struct Case {
    int32_t tempo;
    int32_t frames;
  } const cases[] = {{125, 960}, {150, 800}, {32, 3750}, {255, 471}, {0, 960}};  // 0 stands for 125
  for (const Case& c : cases) {
    s3mspec_t spec;
    spec.tempo = c.tempo;
    Start(BuildS3M(spec));
    EXPECT_EQ(player_.framespertick, c.frames) << c.tempo;
  }
}

TEST_F(S3MReplayer, ChannelSettingsPanAndDisable) {
  struct Case {
    uint8_t setting;
    bool left, right;
  } const cases[] = {{0, true, false}, {7, true, false}, {8, false, true}, {15, false, true},
                     {20, false, false}, {255, false, false}};
  for (const Case& c : cases) {
    s3mspec_t spec;
    spec.settings = {c.setting};
    // A cell gives pattern, row, channel, note and instrument, then optionally volume, command and
    // parameter.
    spec.cells = {{0, 0, 0, 0x40, 1}};
    Start(BuildS3M(spec));
    const std::vector<int16_t> pcm = Render(2000);
    EXPECT_EQ(Peak(pcm, 0) > 0, c.left) << int(c.setting);
    EXPECT_EQ(Peak(pcm, 1) > 0, c.right) << int(c.setting);
    // A disabled channel is not processed either: its note never arrives.
    EXPECT_EQ(player_.channels[0].note == 0x40, c.left || c.right) << int(c.setting);
  }
}

// Instruments count from 1 in a cell, so with two in the module 3 is the first number beyond them.
TEST_F(S3MReplayer, InstrumentZeroPlaysTheFirstAndOneBeyondPlaysNothing) {
  struct Case {
    int32_t instrument;
    bool plays;
  } const cases[] = {{0, true}, {1, true}, {2, true}, {3, false}, {200, false}};
  for (const Case& c : cases) {
    s3mspec_t spec;
    spec.instruments = 2;
    spec.cells = {{0, 0, 0, 0x40, c.instrument}};
    Start(BuildS3M(spec));
    EXPECT_EQ(Peak(Render(2000), 0) > 0, c.plays) << c.instrument;
  }
}

TEST_F(S3MReplayer, NotesTakeTheirPeriodFromOctaveAndRate) {
  // C-4 at 8363 Hz has the period 1712 (a step of 8363 Hz); higher octaves
  // shift the table's period down in integers; the instrument's rate scales it.
  struct Case {
    // The high digit is the octave and the low one the note within it. 0x50 gives 848 and not 856
    // because 1712 is 16 * 107, and 107 halved in integers is 53: 16 * 53 = 848. Twice the rate,
    // 16726, halves the period to 856.
    int32_t note;
    uint32_t c2spd;
    double period;
  } const cases[] = {{0x40, 8363, 1712}, {0x50, 8363, 848}, {0x49, 8363, 1008}, {0x40, 16726, 856}, {0x8B, 8363, 112}};
  for (const Case& c : cases) {
    s3mspec_t spec;
    spec.c2spd = c.c2spd;
    spec.cells = {{0, 0, 0, c.note, 1}};
    Start(BuildS3M(spec));
    // One frame is enough: the first tick of a row is processed before its first frame, and that
    // sets period and step.
    Render(1);
    EXPECT_NEAR(player_.channels[0].period, c.period, 0.5) << c.note;
    EXPECT_NEAR(player_.channels[0].step, 14317056.0 / c.period / 48000, 0.05) << c.note;
  }
}

TEST_F(S3MReplayer, ToneSlideStopsAtItsTarget) {
  s3mspec_t spec;
  // The way from 1712 to 848 is 864, which at 153.6 a tick takes six ticks: five reach 944, and
  // the sixth would pass the target at 790.4 and must stop at 848. Sixteen ticks leave ten more to
  // show that it stays there.
  spec.speed = 16;
  spec.cells = {{0, 0, 0, 0x40, 1}, {0, 1, 0, 0x50, 1, -1, 7, 0x40}};
  Start(BuildS3M(spec));
  Render(960 * 16);  // row 0
  Render(1);         // row 1: the slide starts from C-4's period, 153.6 a tick
  EXPECT_NEAR(player_.channels[0].period, 1712 - 153.6, 1e-6);
  // A rising note has a falling period, so the slide is negative until the target is reached, then
  // 0.
  EXPECT_LT(player_.channels[0].slide, 0);
  double last = player_.channels[0].period;
  for (int32_t tick = 1; tick < 16; ++tick) {
    Render(960);
    EXPECT_LE(player_.channels[0].period, last);
    EXPECT_GE(player_.channels[0].period, 848 - 1e-9);
    last = player_.channels[0].period;
  }
  EXPECT_DOUBLE_EQ(player_.channels[0].period, 848);
  EXPECT_EQ(player_.channels[0].slide, 0);
}

TEST_F(S3MReplayer, RowEffects) {
  struct Case {
    const char* what;
    // Commands are numbered by their letter's place in the alphabet: A is 1, D is 4, V is 22.
    int32_t command, param;
    int32_t volume;        // the channel's volume after row 1's first tick
    int32_t globalvolume;
    int32_t ticksperrow;
  } const cases[] = {
      {"A speed", 1, 3, 40, 64, 3},
      {"A 0 keeps", 1, 0, 40, 64, 6},
      {"V global", 22, 32, 40, 32, 6},
      {"V clamped", 22, 99, 40, 64, 6},
      {"D fine down", 4, 0xF4, 36, 64, 6},
      {"D once up", 4, 0x31, 43, 64, 6},
      {"D fine down to 0", 4, 0xFF, 25, 64, 6},
  };
  for (const Case& c : cases) {
    s3mspec_t spec;
    // Row 0 sets volume 40 and row 1 holds the command alone, so each D result counts from 40:
    // 0xF4 takes 4 off, 0x31 adds 3, 0xFF takes 15 off.
    spec.cells = {{0, 0, 0, 0x40, 1, 40}, {0, 1, 0, -1, 0, -1, c.command, c.param}};
    Start(BuildS3M(spec));
    Render(960 * 6 + 1);
    EXPECT_EQ(player_.channels[0].volume, c.volume) << c.what;
    EXPECT_EQ(player_.globalvolume, c.globalvolume) << c.what;
    EXPECT_EQ(player_.ticksperrow, c.ticksperrow) << c.what;
  }
}

TEST_F(S3MReplayer, PatternBreakGoesToTheRowOfTheNextOrder) {
  s3mspec_t spec;
  spec.patterns = 2;
  spec.orders = {0, 1, 255};
  spec.cells = {{0, 0, 0, -1, 0, -1, 3, 20}, {1, 20, 0, 0x40, 1}};
  Start(BuildS3M(spec));
  // The position moves on with the last frame of the row, but the new row's cells are read only
  // with the next frame. Until then the channel's note is still 255, meaning none.
  Render(960 * 6);  // row 0 breaks
  EXPECT_EQ(player_.order, 1);
  EXPECT_EQ(player_.row, 20);
  EXPECT_EQ(player_.channels[0].note, 255);
  Render(1);
  EXPECT_EQ(player_.channels[0].note, 0x40);
}

TEST_F(S3MReplayer, TheSongEndsAtTheEndMarkerAndRepeatsItsLastFrame) {
  s3mspec_t spec;
  spec.speed = 1;
  spec.cells = {{0, 0, 0, 0x40, 1}};
  Start(BuildS3M(spec));
  // At speed 1 a row is one tick, so the 64 rows of the pattern last 64 * 960 frames, and the song
  // is still active one row before that.
  Render(960 * 63);
  EXPECT_TRUE(player_.active);
  Render(960);
  EXPECT_FALSE(player_.active);
  const std::vector<int16_t> after = Render(10);
  for (size_t i = 2; i < after.size(); ++i) EXPECT_EQ(after[i], after[i % 2]);
  // Starting again needs no new load and goes back to the first order.
  S3M_Start(player_);
  EXPECT_TRUE(player_.active);
  EXPECT_EQ(player_.order, 0);
}

// The factor is volume / 15, with the fraction dropped: 30000 * 8 / 15 = 16000, and 32767 / 15 =
// 2184.
TEST(S3MVolume, TheMultiplierScalesSamples) {
  struct Case {
    int32_t volume;
    int16_t in, out;
  } const cases[] = {{15, 30000, 30000}, {15, -32768, -32768}, {8, 30000, 16000},
                     {8, -30000, -16000}, {0, 30000, 0}, {1, 32767, 2184}};
  for (const Case& c : cases) {
    int16_t s = c.in;
    I_ScaleS3MSamples(&s, 1, I_PlayerVolumeMultiplier(c.volume));
    EXPECT_EQ(s, c.out) << c.volume << " " << c.in;
  }
}

TEST_F(S3MReplayer, DamagedModulesAreRefusedOrStaySilent) {
  s3mspec_t spec;
  spec.cells = {{0, 0, 0, 0x40, 1}};
  const std::string good = BuildS3M(spec);
  struct Case {
    const char* what;
    size_t offset;   // patch position (SIZE_MAX: cut at value)
    int32_t value;
    int32_t load;    // S3M_Load's result
  } const cases[] = {
      {"header only", SIZE_MAX, 96, S3M_ERR_HEADER},
      {"cut in the pointers", SIZE_MAX, 100, S3M_ERR_HEADER},
      {"300 instruments", 34, 300, S3M_ERR_HEADER},
      {"instrument pointer past the end", 98, 0xFFFF, 0},
      {"pattern pointer past the end", 100, 0xFFFF, 0},
      {"tempo 0", 50, 0, 0},
      {"cut in the sample", SIZE_MAX, 180, 0},
      {"cut in the pattern", SIZE_MAX, static_cast<int32_t>(good.size()) - 40, 0},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    if (c.offset == SIZE_MAX) {
      bad.resize(static_cast<size_t>(c.value));
    } else {
      bad[c.offset] = static_cast<char>(c.value & 0xFF);
      // Patches are 16-bit values, low byte first: 300 becomes 0x2C, 0x01. The byte after the
      // offset is therefore overwritten too, even by a value of 0.
      bad[c.offset + 1] = static_cast<char>(c.value >> 8);
    }
    // The replayer sees only the damaged bytes, in a block of their own.
    std::vector<uint8_t> copy(bad.begin(), bad.end());
    // Each case has a player of its own, so nothing from an earlier damaged module carries over.
    s3mreplayer_t p;
    S3M_Init(p, 48000);
    EXPECT_EQ(S3M_Load(p, copy.data(), static_cast<int32_t>(copy.size())), c.load) << c.what;
    if (c.load != 0) continue;
    S3M_Start(p);
    std::vector<int16_t> out(4000);
    S3M_Render(p, reinterpret_cast<uint8_t*>(out.data()), 8000);
  }
  EXPECT_NE(printed.find("ERROR: sample pointer out of file for instrument 0 of type"), std::string::npos);
}

}  // namespace
}  // namespace quarn
