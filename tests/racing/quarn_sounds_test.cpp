#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/d_datafiles.h"
#include "base/i_io.h"
#include "base/m_defs.h"
#include "container_fixture.h"
#include "definitions/sc_sndinfo.h"
#include "play/p_tick.h"
#include "racing/quarn_sounds.h"

namespace quarn {

namespace {

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutCode(std::vector<uint8_t>& b, const char* code) { b.insert(b.end(), code, code + 4); }

// A wave image of chunks given as (code, size, filler bytes).
struct chunk_t {
  const char* code;
  int32_t size;     // the size field written
  int32_t present;  // the bytes that follow
  uint32_t bytespersecond;
};

std::vector<uint8_t> Wave(const std::vector<chunk_t>& chunks) {
  std::vector<uint8_t> b;
  PutCode(b, "RIFF");
  Put32(b, 0);
  PutCode(b, "WAVE");
  for (const chunk_t& c : chunks) {
    PutCode(b, c.code);
    Put32(b, static_cast<uint32_t>(c.size));
    const size_t start = b.size();
    b.resize(start + static_cast<size_t>(c.present), 0);
    if (std::strncmp(c.code, "fmt", 3) == 0 && c.present >= 12)
      for (int32_t i = 0; i < 4; ++i) b[start + 8 + static_cast<size_t>(i)] = static_cast<uint8_t>(c.bytespersecond >> (8 * i));
  }
  return b;
}

}  // namespace

TEST(RawToWave, HeaderAndSamplesAtFullAndHalfVolume) {
  const std::vector<uint8_t> three = {1, 2, 3};
  const std::vector<uint8_t> image = QB_RawToWave(three.data(), 3, 13000, 0x10000);
  ASSERT_EQ(image.size(), 47u);
  EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "RIFF");
  EXPECT_EQ(image[4], 39);
  EXPECT_EQ(std::string(image.begin() + 8, image.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(QB_WaveImageTics(image.data(), static_cast<int32_t>(image.size())), 0);  // 3 bytes are no tic
  const uint8_t expected_head[44] = {'R', 'I', 'F', 'F', 39, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                     16,  0,   0,   0,   1,  0, 1, 0, 0xC8, 0x32, 0, 0, 0xC8, 0x32, 0, 0,
                                     1,   0,   8,   0,   'd', 'a', 't', 'a', 3, 0, 0, 0};
  EXPECT_EQ(std::memcmp(image.data(), expected_head, 44), 0);

  struct Case {
    int32_t volume;
    uint8_t out[4];
  };
  const Case cases[] = {{0x10000, {255, 128, 0, 127}}, {0x8000, {191, 128, 64, 128}}, {0, {128, 128, 128, 128}}};
  const std::vector<uint8_t> raw = {0x7F, 0x00, 0x80, 0xFF};
  for (const Case& c : cases) {
    const std::vector<uint8_t> w = QB_RawToWave(raw.data(), 4, 11025, c.volume);
    EXPECT_EQ(std::vector<uint8_t>(w.begin() + 44, w.end()), std::vector<uint8_t>(c.out, c.out + 4)) << c.volume;
  }
}

TEST(WaveLength, MeasuredFromTheFormatAndDataChunks) {
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    int32_t tics;
  };
  const std::vector<Case> cases = {
      {"two seconds", Wave({{"fmt ", 16, 16, 11025}, {"data", 22050, 22050, 0}}), 70},
      {"a LIST chunk first", Wave({{"LIST", 10, 10, 0}, {"fmt ", 16, 16, 11025}, {"data", 22050, 22050, 0}}), 70},
      {"an odd-sized chunk and its pad byte",
       Wave({{"LIST", 5, 6, 0}, {"fmt ", 16, 16, 11025}, {"data", 22050, 22050, 0}}), 70},
      {"rounded to the nearest tic", Wave({{"fmt ", 16, 16, 13000}, {"data", 1300, 1300, 0}}), 4},
      {"no format chunk", Wave({{"data", 22050, 22050, 0}}), -1},
      {"empty data", Wave({{"fmt ", 16, 16, 11025}, {"data", 0, 0, 0}}), -1},
      {"no bytes per second", Wave({{"fmt ", 16, 16, 0}, {"data", 100, 100, 0}}), -1},
      {"a chunk size past the end", Wave({{"LIST", 0x7FFFFFF0, 4, 0}, {"fmt ", 16, 16, 11025}}), -1},
      {"a negative chunk size", Wave({{"LIST", -8, 0, 0}, {"fmt ", 16, 16, 11025}}), -1},
      {"a cut format chunk", Wave({{"fmt ", 16, 4, 11025}}), -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QB_WaveImageTics(c.image.data(), static_cast<int32_t>(c.image.size())), c.tics) << c.what;
  std::vector<uint8_t> notwave = cases[0].image;
  std::memcpy(notwave.data() + 8, "AVI ", 4);
  EXPECT_EQ(QB_WaveImageTics(notwave.data(), static_cast<int32_t>(notwave.size())), -1);
  EXPECT_EQ(QB_WaveImageTics(cases[0].image.data(), 11), -1);
}

using SoundLengthLookup = test::TLumpDirectoryTest;

TEST_F(SoundLengthLookup, TheSoundDefinitionsBindingIsMeasuredFirst) {
  const std::vector<uint8_t> two = Wave({{"fmt ", 16, 16, 11025}, {"data", 22050, 22050, 0}});
  const std::vector<uint8_t> one = Wave({{"fmt ", 16, 16, 11025}, {"data", 11025, 11025, 0}});
  test::WriteWad("sounds.wad", {{"MYMOTOR", std::string(two.begin(), two.end())},
                                {"MOTOR0_3", std::string(one.begin(), one.end())}});
  Mount({"sounds.wad"});
  SC_InitSoundAliases();
  // Without a binding the name without its folder is measured.
  EXPECT_EQ(QB_WaveLengthTics("quarnbrell/MOTOR0_3"), 35);
  soundaliases->Add("QUARNBRELL/MOTOR0_3=MYMOTOR");
  EXPECT_EQ(QB_WaveLengthTics("quarnbrell/MOTOR0_3"), 70);
  QB_ResetRaceSoundTics();
  EXPECT_EQ(QB_GetRaceSoundTics(16 + 3), 70);
  // A binding to a lump that is not there falls back as well.
  soundaliases->Add("QUARNBRELL/MOTOR0_4=NOSUCH");
  EXPECT_EQ(QB_WaveLengthTics("quarnbrell/MOTOR0_4"), -1);
  EXPECT_EQ(capture_.Contains("SC_SoundAlias"), false);
  QB_ResetRaceSoundTics();
  SC_ShutDownSoundAliases();
}

// A row with no lump is not looked for again at every tic, but it is found
// once the aliases bind it, or at the next level's start when other files
// give it under a directory of the same size.
TEST_F(SoundLengthLookup, ARowWithNoLumpIsFoundOnceTheAliasesOrTheLevelGiveIt) {
  const std::vector<uint8_t> two = Wave({{"fmt ", 16, 16, 11025}, {"data", 22050, 22050, 0}});
  const std::vector<uint8_t> one = Wave({{"fmt ", 16, 16, 11025}, {"data", 11025, 11025, 0}});
  test::WriteWad("first.wad", {{"MYMOTOR", std::string(two.begin(), two.end())}});
  test::WriteWad("second.wad", {{"MOTOR0_3", std::string(one.begin(), one.end())}});
  const int32_t savedtime = leveltime;
  Mount({"first.wad"});
  SC_InitSoundAliases();
  QB_ResetRaceSoundTics();
  for (leveltime = 10; leveltime < 14; ++leveltime) EXPECT_EQ(QB_GetRaceSoundTics(16 + 3), -1) << leveltime;
  soundaliases->Add("QUARNBRELL/MOTOR0_3=MYMOTOR");
  EXPECT_EQ(QB_GetRaceSoundTics(16 + 3), 70);

  // The next level's files: a directory of one lump again.
  SC_ShutDownSoundAliases();
  SC_InitSoundAliases();
  QB_ResetRaceSoundTics();
  EXPECT_EQ(QB_GetRaceSoundTics(16 + 3), -1);
  Mount({"second.wad"});
  ++leveltime;
  QB_ForgetUnknownRaceSounds();
  EXPECT_EQ(QB_GetRaceSoundTics(16 + 3), 35);
  leveltime = savedtime;
  QB_ResetRaceSoundTics();
  SC_ShutDownSoundAliases();
}

// A sound given as a loose file of a pak: the start-up puts a silent
// placeholder lump in its place, and the sound front end plays the file.
TEST_F(SoundLengthLookup, ALooseWaveFileOfAPakIsMeasuredBehindItsPlaceholder) {
  const auto text = [](const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); };
  const std::string two = text(Wave({{"fmt ", 16, 16, 11025}, {"data", 22050, 22050, 0}}));
  const std::string one = text(Wave({{"fmt ", 16, 16, 11025}, {"data", 11025, 11025, 0}}));
  test::WriteWad("base.wad", {{"MOTOR0_5", one}});
  test::WritePack("sounds.pak", {{"SNDINFO.txt",
                                  "quarnbrell/MOTOR0_3 MYMOTOR\r\nquarnbrell/MOTOR0_4 DSGROWL\r\n"
                                  "quarnbrell/MOTOR0_6 NOTWAVE\r\n"},
                                 {"sounds/mymotor.wav", two},
                                 {"sounds/dsgrowl.wav", one},
                                 {"sounds/motor0_5.wav", two},
                                 {"sounds/notwave.ogg", "OggS not a wave"}});
  PAK_InitFileSystem();
  ASSERT_TRUE(PAK_AddFile("sounds.pak"));
  Mount({"base.wad"});
  I_InitTempFiles();
  W_InitPK3Sounds();
  SC_ParseSndInfoLumps();
  ASSERT_GE(W_CheckNumForName("MYMOTOR"), 0) << "no placeholder lump";

  struct Case {
    const char* name;
    bool external;
    int32_t tics;
  };
  const Case cases[] = {
      {"quarnbrell/MOTOR0_3", true, 70},   // bound to a placeholder: the pak file's two seconds
      {"quarnbrell/MOTOR0_4", true, 35},   // a short name's placeholder keeps its DS prefix
      {"quarnbrell/MOTOR0_5", true, 70},   // the pak file plays before a lump of its name
      {"quarnbrell/MOTOR0_5", false, 35},  // without external waves the lump plays
      {"quarnbrell/MOTOR0_6", true, -1},   // the placeholder of a sound that is no wave
  };
  const bool saved = useexternalwav;
  for (const Case& c : cases) {
    useexternalwav = c.external;
    EXPECT_EQ(QB_WaveLengthTics(c.name), c.tics) << c.name << " external " << c.external;
  }
  useexternalwav = true;
  QB_ResetRaceSoundTics();
  EXPECT_EQ(QB_GetRaceSoundTics(16 + 3), 70);
  useexternalwav = saved;
  QB_ResetRaceSoundTics();
  SC_ShutDownSoundAliases();
  W_ShutDown();
  I_ShutDownTempFiles();
}

}  // namespace quarn
