// The built-in MOD replayer on small generated modules: sizes, rates,
// panning, pattern breaks, sample loops, song length, volume and clipping,
// and damaged modules read safely.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sys_process.h"
#include "sound/i_modmusic.h"
#include "sound/i_musicthread.h"
#include "tracker_fixture.h"

namespace quarn {
namespace {

using test::BuildMOD;
using test::modsample_t;
using test::modspec_t;
using test::trackercell_t;

// The pointer leads into the string's own storage, so each test keeps its module in a named
// variable while the pointer is in use.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
int32_t Size(const std::string& s) { return static_cast<int32_t>(s.size()); }

// The one cell is pattern 0, row 0, channel 0, period 428, sample 1. Tests change the returned
// spec before building the module from it.
modspec_t OneNote(const char* id, int32_t channels) {
  modspec_t spec;
  spec.id = id;
  spec.channels = channels;
  spec.cells = {{0, 0, 0, 428, 1}};
  return spec;
}

TEST(MODReplayer, TheModuleSizeFollowsTheHeader) {
  struct Case {
    const char* id;
    // Sets how many channels BuildMOD writes, apart from what the id claims: "33CH" is built with
    // 32 so that only the id is at fault.
    int32_t channels;
    std::vector<uint8_t> orders;
    bool valid;
  } const cases[] = {
      {"M.K.", 4, {0}, true},     {"M!K!", 4, {0, 1}, true},  {"FLT4", 4, {2, 0}, true},
      {"N.T.", 4, {0}, true},     {"6CHN", 6, {0}, true},     {"8CHN", 8, {1, 0x81}, true},
      {"16CH", 16, {0}, true},    {"32CH", 32, {0}, true},    {"33CH", 32, {0}, false},
      {"0CHN", 4, {0}, false},    {"XXXX", 4, {0}, false},    {"M.K.", 4, {127}, true},
  };
  for (const auto& c : cases) {
    modspec_t spec;
    spec.id = c.id;
    spec.channels = c.channels;
    spec.orders = c.orders;
    const std::string module = BuildMOD(spec);
    // An accepted module must measure exactly the bytes that BuildMOD wrote; a refused id gives
    // -1.
    EXPECT_EQ(MOD_ModuleSize(Bytes(module)), c.valid ? static_cast<int64_t>(module.size()) : -1) << c.id;
  }
}

TEST(MODReplayer, FourChannelsPlayAt8287WithDoubledVolume) {
  struct Case {
    const char* id;
    int32_t channels;
    int32_t middlec;
    int32_t scale;
  } const cases[] = {{"M.K.", 4, 8287, 2}, {"FLT4", 4, 8287, 2}, {"6CHN", 6, 8363, 1}, {"8CHN", 8, 8363, 1}};
  for (const auto& c : cases) {
    const std::string module = BuildMOD(OneNote(c.id, c.channels));
    modreplayer_t m;
    // Initialising already takes in the first row, so the channel can be checked without a call to
    // MOD_Tick.
    ASSERT_EQ(MOD_InitReplay(m, Bytes(module), Size(module), 48000), 0);
    EXPECT_EQ(m.middlec, c.middlec) << c.id;
    const modchannel_t& ch = m.channels[0];
    EXPECT_EQ(ch.current, 428);
    // Both divisions drop their fractions, and their order shows in the result. For 8287: 8287 *
    // 107 / 428 is 2071, and 2071 * 32768 / 24000 is 2827; one division at the end would give
    // 2828. For 8363 the values are 2090 and 2853.
    EXPECT_EQ(ch.step, (c.middlec * 107 / 428) * 32768 / 24000) << c.id;
    EXPECT_EQ(ch.mixvolume, 64 * c.scale) << c.id;
  }
}

TEST(MODReplayer, PanningWorksAboveFourChannels) {
  struct Case {
    const char* id;
    int32_t channels;
    int32_t param;
    // The expected pan is twice the parameter, held to 255: 0x40 gives 128, and 0x80 gives 255
    // instead of 256. The four-channel module ignores the command, so its channel 0 keeps the
    // default of 51.
    int32_t pan;
  } const cases[] = {{"8CHN", 8, 0x80, 255}, {"8CHN", 8, 0x40, 128}, {"8CHN", 8, 0, 0}, {"M.K.", 4, 0x80, 51}};
  for (const auto& c : cases) {
    modspec_t spec = OneNote(c.id, c.channels);
    spec.cells[0].command = 8;
    spec.cells[0].param = c.param;
    const std::string module = BuildMOD(spec);
    modreplayer_t m;
    ASSERT_EQ(MOD_InitReplay(m, Bytes(module), Size(module), 48000), 0);
    EXPECT_EQ(m.channels[0].pan, c.pan) << c.id << " " << c.param;
    // Channel 0 sits left of centre by default: the right side follows the pan.
    std::vector<int16_t> out(static_cast<size_t>(48000) * 2 / 5);
    // The call is not told the buffer's size, so the buffer must hold the longest tick. It has
    // room for 9600 stereo frames; at tempo 32 a tick takes 2.5 / 32 seconds, which is 3750
    // frames.
    const int32_t frames = MOD_RenderTick(m, out.data());
    int32_t left = 0, right = 0;
    for (int32_t i = 0; i < frames; ++i) {
      left = std::max(left, std::abs(out[2 * i] + 0));
      right = std::max(right, std::abs(out[2 * i + 1] + 0));
    }
    // A pan of 128 is just past the middle of 0..255, so even there the right peak must be
    // strictly the higher one.
    EXPECT_EQ(right > left, c.pan >= 128) << c.id << " " << c.param;
  }
}

TEST(MODReplayer, PatternBreakAndJump) {
  struct Case {
    int32_t effect, param;
    // The break parameter is read as two decimal digits: 0x32 is row 32, not 50. 0x64 would be row
    // 64, past the last row 63, and becomes row 0. A jump to order 9 in a list of three goes to
    // order 0.
    int32_t order, row;
  } const cases[] = {{13, 0x32, 1, 32}, {13, 0x00, 1, 0}, {13, 0x64, 1, 0}, {11, 2, 2, 0}, {11, 9, 0, 0}};
  for (const auto& c : cases) {
    modspec_t spec;
    spec.orders = {0, 1, 2};
    spec.cells = {{0, 0, 0, 428, 1, -1, c.effect, c.param}};
    const std::string module = BuildMOD(spec);
    modreplayer_t m;
    ASSERT_EQ(MOD_InitReplay(m, Bytes(module), Size(module), 48000), 0);
    // Six ticks are one row at the default speed, so the break or jump on row 0 has just taken
    // effect.
    for (int32_t t = 0; t < 6; ++t) MOD_Tick(m);
    EXPECT_EQ(m.order, c.order) << c.effect << " " << c.param;
    EXPECT_EQ(m.row, c.row) << c.effect << " " << c.param;
  }
}

TEST(MODReplayer, LoopsPastTheSampleEndAreCutOrHalved) {
  // A sample of 64 bytes; loop start and length in words.
  struct Case {
    int32_t start, length;
    // Words are doubled to bytes, and a loop that then passes byte 64 is tried again with its
    // start halved. {16, 24} is 32 + 48 = 80, but 16 + 48 = 64 fits. {20, 24} fails both ways (88
    // and 68), so the start stays at 40 and 24 bytes are left. {60, 8} starts at 120 and fails
    // even from 60, so it has no loop, which is stored as start 64 and length 0.
    int32_t wantstart, wantlength;  // bytes
  } const cases[] = {
      {0, 32, 0, 64},    // fits
      {16, 24, 16, 48},  // the start is halved
      {20, 24, 40, 24},  // the length is cut to the end
      {40, 8, 40, 16},   // the start is halved
      {60, 8, 64, 0},    // starting past the end: no loop
      {0, 1, 64, 0},     // shorter than 4 bytes: no loop
  };
  for (const auto& c : cases) {
    modspec_t spec = OneNote("M.K.", 4);
    spec.samples[0].loopstart = c.start;
    spec.samples[0].looplength = c.length;
    const std::string module = BuildMOD(spec);
    modreplayer_t m;
    ASSERT_EQ(MOD_InitReplay(m, Bytes(module), Size(module), 48000), 0);
    // Instruments count from 1, as the sample numbers in cells do: spec.samples[0] becomes
    // instruments[1].
    const modinstrument_t& ins = m.instruments[1];
    EXPECT_EQ(ins.loopstart, c.wantstart) << c.start << " " << c.length;
    EXPECT_EQ(ins.looplength, c.wantlength) << c.start << " " << c.length;
    // The entry just past the loop must repeat the loop's first sample, so that reading one sample
    // ahead crosses the seam smoothly. Without a loop both indexes are 64, which still requires a
    // 65th entry.
    EXPECT_EQ(ins.samples[static_cast<size_t>(ins.loopstart + ins.looplength)],
              ins.samples[static_cast<size_t>(ins.loopstart)]);
  }
}

TEST(MODReplayer, ASampleWithoutALoopEnds) {
  modspec_t spec = OneNote("M.K.", 4);
  spec.samples[0].looplength = 0;
  const std::string module = BuildMOD(spec);
  modreplayer_t m;
  ASSERT_EQ(MOD_InitReplay(m, Bytes(module), Size(module), 48000), 0);
  std::vector<int16_t> out(static_cast<size_t>(48000) * 2 / 5);
  int32_t first = 0, later = 0;
  for (int32_t t = 0; t < 20; ++t) {
    const int32_t n = MOD_RenderTick(m, out.data());
    // The conditional picks the variable to update: tick 0 raises first, the other 19 ticks raise
    // later. At 8287 samples a second the 64 samples last about 371 of the tick's 960 frames, so
    // all later ticks must be silent.
    for (int32_t i = 0; i < 2 * n; ++i) (t == 0 ? first : later) = std::max(t == 0 ? first : later, std::abs(out[i] + 0));
  }
  EXPECT_GT(first, 1000);
  EXPECT_EQ(later, 0);
}

TEST(MODReplayer, OnePassOfTheSong) {
  struct Case {
    const char* what;
    std::vector<trackercell_t> cells;
    std::vector<uint8_t> orders;
    // Rows * ticks per row * frames per tick. A tick is 2.5 / tempo seconds: 960 frames at tempo
    // 125, 480 at 250. Command 15 sets the speed with 3 but the tempo with 250. The jump at row 15
    // returns to an order already played, which ends the pass after 16 rows. A delay of 1 plays
    // its row twice, hence 65 rows, and the repeat also uses a speed set later in that row. Two
    // more rounds of rows 0 and 1 make 68.
    int64_t frames;
  } const cases[] = {
      {"plain", {}, {0}, 64 * 6 * 960},
      {"two orders", {}, {0, 0}, 2 * 64 * 6 * 960},
      {"speed 3", {{0, 0, 0, -1, 0, -1, 15, 3}}, {0}, 64 * 3 * 960},
      {"tempo 250", {{0, 0, 0, -1, 0, -1, 15, 250}}, {0}, 64 * 6 * 480},
      {"jump back at row 15", {{0, 15, 0, -1, 0, -1, 11, 0}}, {0, 0}, 16 * 6 * 960},
      {"pattern delay", {{0, 0, 0, -1, 0, -1, 14, 0xE1}}, {0}, 65 * 6 * 960},
      {"pattern delay, then speed 3 on a later channel of the row",
       {{0, 0, 0, -1, 0, -1, 14, 0xE1}, {0, 0, 1, -1, 0, -1, 15, 3}}, {0}, 65 * 3 * 960},
      {"loop rows 0..1 twice more", {{0, 1, 0, -1, 0, -1, 14, 0x62}}, {0}, 68 * 6 * 960},
  };
  for (const auto& c : cases) {
    modspec_t spec;
    spec.cells = c.cells;
    spec.orders = c.orders;
    const std::string module = BuildMOD(spec);
    modreplayer_t m;
    ASSERT_EQ(MOD_InitReplay(m, Bytes(module), Size(module), 48000), 0);
    EXPECT_EQ(MOD_SongFrames(m), c.frames) << c.what;
    // Measuring the song must leave the replayer at its start, ready to play.
    EXPECT_EQ(m.order, 0) << c.what;
    EXPECT_EQ(m.row, 0) << c.what;
  }
}

// The length an independent module player gives a file, in seconds; -1 when
// it cannot tell (or is not installed).
double OpenmptSeconds(const std::string& path) {
  std::string text;
  int32_t code = -1;
  if (!Sys_RunPiped({"openmpt123", "--info", "--subsong", "0", path},
                    [](const char* data, int32_t size, void* context) {
                      // The output may arrive in several pieces, so each is appended by its size.
                      // The lambda captures nothing and reaches the string through context.
                      static_cast<std::string*>(context)->append(data, size);
                    },
                    &text, code) ||
      code != 0)
    return -1;
  const size_t at = text.find("Duration...: ");
  if (at == std::string::npos) return -1;
  int32_t minutes = 0;
  double seconds = 0;
  // 13 is the length of the label searched for. "02:05.500" gives 2 * 60 + 5.5 = 125.5 seconds; a
  // duration without minutes counts as unknown.
  if (std::sscanf(text.c_str() + at + 13, "%d:%lf", &minutes, &seconds) != 2) return -1;
  return minutes * 60 + seconds;
}

TEST(MODReplayer, PackagedModulesHaveTheirFileSizeAndTheirLength) {
  std::vector<std::string> files;
  std::error_code error;
  // With the error argument a missing directory gives an empty range instead of an exception, and
  // the test is then skipped.
  for (const auto& entry : std::filesystem::directory_iterator("/usr/share/games/tecnoballz/musics", error))
    files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  if (files.empty()) GTEST_SKIP() << "the packaged modules are not installed";
  // The first file decides for the whole run whether lengths can be compared; sorting makes that
  // the same file each time.
  const bool oracle = OpenmptSeconds(files.front()) >= 0;
  int32_t checked = 0;
  for (const std::string& path : files) {
    std::ifstream in(path, std::ios::binary);
    const std::string module((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The id takes bytes 1080 to 1083. The size is tested first because compare throws when its
    // position lies past the end of the string.
    if (module.size() < 1084 || module.compare(1080, 4, "M.K.") != 0) continue;  // one is an XM in disguise
    SCOPED_TRACE(path);
    ++checked;
    EXPECT_EQ(MOD_ModuleSize(Bytes(module)), static_cast<int64_t>(module.size()));
    if (!oracle) continue;
    modreplayer_t m;
    ASSERT_EQ(MOD_InitReplay(m, Bytes(module), Size(module), 48000), 0);
    const double ours = static_cast<double>(MOD_SongFrames(m)) / 48000;
    // Within one tick: 2.5 / tempo seconds, the slowest tempo being 32.
    EXPECT_NEAR(ours, OpenmptSeconds(path), 2.5 / 32);
  }
  // Keeps the test from passing when the filter above has skipped nearly every file.
  EXPECT_GE(checked, 10);
  if (!oracle) GTEST_SKIP() << "openmpt123 is not installed: sizes checked, lengths not";
}

TEST(MODReplayer, TheOutputVolume) {
  const std::string module = BuildMOD(OneNote("M.K.", 4));
  struct Case {
    int32_t volume;
  } const cases[] = {{0}, {1}, {8}, {15}};
  modreplayer_t reference;
  ASSERT_EQ(MOD_InitReplay(reference, Bytes(module), Size(module), 48000), 0);
  std::vector<int16_t> plain(4000);
  // 2000 frames span more than two ticks of 960, so filling also has to carry on across tick
  // boundaries.
  MOD_FillBuffer(reference, plain.data(), 2000, 65535);
  for (const auto& c : cases) {
    // Filling moves a replayer forward, so each volume starts from a fresh one to line up with the
    // reference.
    modreplayer_t m;
    ASSERT_EQ(MOD_InitReplay(m, Bytes(module), Size(module), 48000), 0);
    std::vector<int16_t> out(4000);
    const int32_t multiplier = I_PlayerVolumeMultiplier(c.volume);
    MOD_FillBuffer(m, out.data(), 2000, multiplier);
    // Full volume must leave samples untouched: scaling 1000 by 65535 would give 999. The shift
    // rounds down, so at half level 3 becomes 1 but -3 becomes -2; a division by 65536 would give
    // -1.
    for (size_t i = 0; i < out.size(); ++i)
      ASSERT_EQ(out[i], c.volume == 15 ? plain[i] : static_cast<int16_t>((plain[i] * multiplier) >> 16))
          << c.volume << " " << i;
  }
}

TEST(MODReplayer, ThirtyTwoLoudChannelsClipInsteadOfWrapping) {
  modspec_t spec;
  spec.id = "32CH";
  spec.channels = 32;
  spec.samples[0].amplitude = 127;
  spec.cells.clear();
  for (int32_t c = 0; c < 32; ++c) spec.cells.push_back({0, 0, c, 428, 1});
  const std::string module = BuildMOD(spec);
  modreplayer_t m;
  ASSERT_EQ(MOD_InitReplay(m, Bytes(module), Size(module), 48000), 0);
  std::vector<int16_t> out(4000);
  MOD_FillBuffer(m, out.data(), 2000, 65535);
  int32_t clipped = 0;
  // A sum that wrapped would land somewhere inside the range, so only values exactly at a limit
  // count as clipped.
  for (int16_t v : out) clipped += (v == 32767 || v == -32768) ? 1 : 0;
  // Every sample of the square wave sums past the range, both sides.
  EXPECT_GT(clipped, static_cast<int32_t>(out.size()) * 9 / 10);
}

TEST(MODReplayer, ShortAndDamagedModulesReadSafely) {
  const std::string good = BuildMOD(OneNote("M.K.", 4));
  struct Case {
    const char* what;
    std::string module;
    // Missing pattern or sample data is accepted with 0. Without the full 1084-byte header, or
    // without a known id, the result is a format error.
    int32_t result;
  } cases[] = {
      {"header only", good.substr(0, 1084), 0},
      {"1083 bytes", good.substr(0, 1083), MOD_ERR_FORMAT},
      {"cut in the sample", good.substr(0, good.size() - 10), 0},
      {"no id", std::string(2000, '\0'), MOD_ERR_FORMAT},
  };
  std::string longsample = good;
  // The first sample's length follows the 20-byte title and the 22-byte sample name, high byte
  // first and in words: 0x7F20 is 32544 words, or 65088 bytes.
  longsample[20 + 22] = '\x7F';  // a sample of 65 KB in a file that holds 64 bytes
  cases[0].module = good.substr(0, 1084);
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back({"sample past the file", longsample, 0});
  std::string orders = good;
  // The order list fills bytes 952 to 1079, right up to the id, which must stay intact for the
  // module to be accepted.
  for (int32_t i = 0; i < 128; ++i) orders[952 + i] = '\x7E';
  orders[950] = '\xFF';  // song length past the order list
  all.push_back({"orders of 127 and length 255", orders, 0});
  for (const Case& c : all) {
    // The copy is a heap block of the module's exact size, so a memory checker can notice a read
    // past its end.
    std::vector<uint8_t> copy(c.module.begin(), c.module.end());
    modreplayer_t m;
    EXPECT_EQ(MOD_InitReplay(m, copy.data(), static_cast<int32_t>(copy.size()), 48000), c.result) << c.what;
    if (c.result != 0) continue;
    std::vector<int16_t> out(static_cast<size_t>(48000) * 2 / 5);
    // Seventy ticks pass through eleven whole rows at speed 6. Nothing is compared: the rendering
    // only has to get through.
    for (int32_t t = 0; t < 70; ++t) MOD_RenderTick(m, out.data());
  }
  modreplayer_t m;
  // A sound module at an output rate of 4000 is refused with an error code of its own.
  EXPECT_EQ(MOD_InitReplay(m, Bytes(good), Size(good), 4000), MOD_ERR_RATE);
}

}  // namespace
}  // namespace quarn
