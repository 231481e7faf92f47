// The music front end and the module player: which file or lump plays for
// a row, that the player chosen by the data's signature renders music into
// the mixer, and that pausing and stopping silence it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/c_cmds.h"
#include "base/m_defs.h"
#include "base/m_misc.h"
#include "platform/sys_dll.h"
#include "platform/sys_process.h"
#include "sound/i_mikplay.h"
#include "sound/i_modmusic.h"
#include "sound/i_mp3.h"
#include "sound/i_music.h"
#include "sound/i_s3mmusic.h"
#include "sound/s_externalmusic.h"
#include "sound/s_sound.h"
#include "sound_fixture.h"
#include "support/test_support.h"
#include "tracker_fixture.h"
#include "support/saved_value.h"

namespace quarn {
namespace {

using test::PutLong;
using test::PutWord;

void Pad(std::string& s, size_t to) { s.resize(to, '\0'); }

// A one-channel S3M: one looping square-wave sample and one pattern whose
// first row plays it (C-4) on channel 0; the rest of the pattern is empty.
std::string S3M(uint8_t tempo = 125, uint8_t channel0 = 0) {
  std::string s = "quarn test";
  Pad(s, 28);
  s += '\x1A';
  s += '\x10';
  PutWord(s, 0);
  PutWord(s, 2);       // orders
  PutWord(s, 1);       // instruments
  PutWord(s, 1);       // patterns
  PutWord(s, 0);       // flags
  PutWord(s, 0x1320);  // made by
  PutWord(s, 2);       // unsigned samples
  s += "SCRM";
  s += '\x40';                      // global volume
  s += '\x06';                      // speed
  s += static_cast<char>(tempo);
  s += '\xB0';                      // stereo, master volume 48
  s += '\0';
  s += '\0';
  Pad(s, 64);
  s += static_cast<char>(channel0);
  s += std::string(31, '\xFF');
  s += '\0';     // order 0: pattern 0
  s += '\xFF';   // end
  PutWord(s, 112 / 16);
  PutWord(s, 192 / 16);
  Pad(s, 112);
  // The instrument.
  s += '\x01';
  s += "square.raw";
  Pad(s, 112 + 13);
  s += '\0';
  PutWord(s, 272 / 16);
  PutLong(s, 64);  // length
  PutLong(s, 0);   // loop start
  PutLong(s, 64);  // loop end
  s += '\x40';     // volume
  s += '\0';
  s += '\0';       // not packed
  s += '\x01';     // looping
  PutLong(s, 8363);
  Pad(s, 112 + 48);
  s += "square";
  Pad(s, 112 + 76);
  s += "SCRS";
  Pad(s, 192);
  // The pattern: row 0 note and instrument on channel 0, then 63 empty rows.
  std::string rows;
  rows += '\x20';
  rows += '\x40';
  rows += '\x01';
  rows += '\0';
  rows += std::string(63, '\0');
  PutWord(s, static_cast<uint32_t>(rows.size() + 2));
  s += rows;
  Pad(s, 272);
  s += std::string(32, '\xC0') + std::string(32, '\x40');
  return s;
}

std::string MidiFile() {
  std::string s("MThd", 4);
  s += std::string("\0\0\0\6\0\0\0\1\0\x60", 10);
  std::string track("\x00\x90\x3C\x64\x60\x80\x3C\x00\x00\xFF\x2F\x00", 12);
  s += "MTrk";
  s += std::string("\0\0\0", 3) + static_cast<char>(track.size());
  return s + track;
}

std::string MusScore() {
  std::string s("MUS\x1A", 4);
  PutWord(s, 3);   // score length
  PutWord(s, 16);  // score start
  Pad(s, 16);
  s += std::string("\x90\xBC\x64\x10\x00\x3C\x60", 7);
  return s;
}

int32_t Peak(const std::vector<int16_t>& pcm) {
  int32_t peak = 0;
  for (int16_t v : pcm) peak = std::max(peak, std::abs(static_cast<int32_t>(v)));
  return peak;
}

class MusicTest : public test::TSoundTest {
 protected:
  void SetUp() override {
    test::TSoundTest::SetUp();
    usemp3 = true;
    preferemp3namesingamedirectory = false;
  }
  void TearDown() override {
    S_ShutDown();
    I_ShutDownMusicPlayers();
    test::TSoundTest::TearDown();
  }
  void StartMusic(const std::vector<std::pair<std::string, std::string>>& lumps) {
    Start(lumps);
    S_Init(15, 15);
    I_InitMusicPlayers();
    TakePrinted();
  }
  // What the player renders over a tenth of a second.
  static std::vector<int16_t> Play() {
    std::vector<int16_t> all;
    for (int32_t i = 0; i < 4; ++i) {
      I_UpdateMusic();
      const std::vector<int16_t> part = Render(1200);
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  }
  // The players render on their own threads: waits (a few seconds at most)
  // until their music reaches the mixer, past the first quiet samples of a
  // note's attack that a loaded machine may hand over alone.
  static int32_t PeakOnceQueued() {
    int32_t peak = 0;
    for (int32_t i = 0; i < 300 && peak <= 300; ++i) {
      peak = std::max(peak, Peak(Play()));
      if (peak <= 300) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return peak;
  }
  static void WriteFile(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(name).parent_path().empty()
                                            ? std::filesystem::path(".")
                                            : std::filesystem::path(name).parent_path());
    ASSERT_TRUE(M_WriteFileData(name, bytes.data(), static_cast<int32_t>(bytes.size())));
  }
  TSavedValue<bool> savedusemp3_{usemp3};
  TSavedValue<bool> savedprefer_{preferemp3namesingamedirectory};
  TSavedValue<int32_t> savedtempo_{miditempo};
};

TEST(MusicNames, AliasesAndMP3CandidatesInOrder) {
  EXPECT_EQ(S_SplitMusicAliases(" e2m5,intro  Fin,,"), (std::vector<std::string>{"E2M5", "INTRO", "FIN"}));
  EXPECT_TRUE(S_SplitMusicAliases(" , ").empty());
  musicinfo_t row;
  row.name = "e1m1";
  row.mp3name = "e2m1";
  row.aliases = "x1,y2";
  EXPECT_EQ(S_MP3Candidates(row),
            (std::vector<std::string>{"e2m1.mp3", "d_e2m1.mp3", "e1m1.mp3", "d_e1m1.mp3", "X1.mp3", "d_X1.mp3",
                                      "Y2.mp3", "d_Y2.mp3"}));
  row.mp3name.clear();
  row.aliases.clear();
  EXPECT_EQ(S_MP3Candidates(row), (std::vector<std::string>{"e1m1.mp3", "d_e1m1.mp3"}));
}

TEST_F(MusicTest, TheSignatureChoosesThePlayer) {
  StartMusic({{"D_E1M1", S3M()}, {"D_E1M2", MidiFile()}, {"D_E1M3", "ID3\x04 tag only"},
              {"D_E1M4", MusScore()}, {"D_E1M5", "plain text"}, {"D_E1M6", "IMPM damaged module"}});
  struct {
    int32_t row;
    musickind_t kind;
    bool sound;
  } const cases[] = {
      {1, MUSIC_S3M, true},        {2, MUSIC_MIDIFILE, true}, {1, MUSIC_S3M, true},
      {3, MUSIC_S3M, false},       // an ID3 tag plays nothing and keeps the kind
      {4, MUSIC_MUS, true},
      {5, MUSIC_MUS, false},  // other data plays nothing; the kind stays
      {6, MUSIC_IT, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    S_ChangeMusic(c.row, true);
    EXPECT_EQ(musicplayer, c.kind);
    // The MIDI players render on the device's thread: their sound may come
    // a little later.
    if (c.sound) {
      EXPECT_GT(PeakOnceQueued(), 300);
    } else {
      EXPECT_EQ(Peak(Play()), 0);
    }
  }
  const std::string printed = TakePrinted();
  EXPECT_NE(printed.find("I_PlayMikModule(): "), std::string::npos);
  // A module the library refused leaves the library out for the rest of the run.
  EXPECT_FALSE(mikavailable);
  // S3M music goes on through the built-in player.
  S_ChangeMusic(1, true);
  EXPECT_EQ(musicplayer, MUSIC_S3M);
  EXPECT_EQ(I_MikFallbackKind(), MUSIC_S3M);
  EXPECT_GT(PeakOnceQueued(), 1000);
  S_StopCurrentMusic();
  EXPECT_FALSE(I_S3MPlaying());
}

TEST_F(MusicTest, TheModuleLibraryIsMappedByTheFirstModuleOnly) {
  StartMusic({{"D_E1M1", MidiFile()}, {"D_E1M2", MusScore()}, {"D_E1M3", S3M()}});
  // In a process of its own, so that no module another test played has mapped it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int32_t code = Sys_LibraryIsLoaded("libmikmod.so.3") ? 2 : 0;
        for (int32_t row : {1, 2}) {
          S_ChangeMusic(row, true);
          if (PeakOnceQueued() <= 300) code = 3;
          if (Sys_LibraryIsLoaded("libmikmod.so.3")) code = 4;  // MIDI music needs no module library
        }
        S_ChangeMusic(3, true);
        if (!Sys_LibraryIsLoaded("libmikmod.so.3")) code = 5;
        // The library plays the module, not a built-in player.
        if (musicplayer != MUSIC_S3M || !I_MikPlaying() || I_MikFallbackKind() != 0) code = 6;
        if (PeakOnceQueued() <= 300) code = 7;
        if (TakePrinted().find("I_InitMik()") != std::string::npos) code = 8;
        std::_Exit(code);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(MusicTest, MODMusicPlaysOnTheBuiltInPlayer) {
  test::modspec_t spec;
  spec.cells = {{0, 0, 0, 428, 1}};
  StartMusic({{"D_E1M1", test::BuildMOD(spec)}, {"D_E1M2", "nothing"}, {"D_E1M3", std::string(1084, 'M')}});
  S_ChangeMusic(1, true);
  EXPECT_EQ(musicplayer, MUSIC_MOD);
  EXPECT_TRUE(I_ModPlaying());
  EXPECT_GT(PeakOnceQueued(), 1000);
  S_PauseMusic();
  S_ResumeMusic();
  EXPECT_TRUE(I_ModPlaying());
  // Another song stops the thread before it starts.
  S_ChangeMusic(2, true);
  EXPECT_FALSE(I_ModPlaying());
  // Data of a MOD's size without a channel id plays nothing; the kind stays.
  S_ChangeMusic(3, true);
  EXPECT_EQ(musicplayer, MUSIC_MOD);
  EXPECT_FALSE(I_ModPlaying());
  EXPECT_EQ(Peak(Play()), 0);
}

TEST_F(MusicTest, PausedAndStoppedMusicIsSilent) {
  StartMusic({{"D_E1M1", S3M()}, {"D_E1M2", "nothing"}});
  S_ChangeMusic(1, true);
  EXPECT_GT(Peak(Play()), 1000);
  S_PauseMusic();
  S_PauseMusic();
  EXPECT_TRUE(mus_paused);
  EXPECT_EQ(Peak(Play()), 0);
  S_ResumeMusic();
  EXPECT_FALSE(mus_paused);
  EXPECT_GT(Peak(Play()), 1000);
  S_StopCurrentMusic();
  EXPECT_EQ(mus_playing, nullptr);
  EXPECT_EQ(Peak(Play()), 0);
  // Stopping while paused leaves the game's flag set.
  S_ChangeMusic(1, true);
  S_PauseMusic();
  S_ChangeMusic(2, true);
  EXPECT_TRUE(mus_paused);
  EXPECT_EQ(Peak(Play()), 0);
}

TEST_F(MusicTest, MusScoresPlayThroughTheSynthesizer) {
  StartMusic({{"D_E1M1", MusScore()}, {"D_E1M2", "nothing"}});
  S_ChangeMusic(1, true);
  EXPECT_EQ(musicplayer, MUSIC_MUS);
  // The device renders on its own thread, a fifth of a second ahead.
  EXPECT_GT(PeakOnceQueued(), 300);
  for (int32_t i = 0; i < 4; ++i) EXPECT_GT(PeakOnceQueued(), 300) << i;  // the loop plays on
  S_PauseMusic();
  EXPECT_EQ(Peak(Play()), 0);
  S_ResumeMusic();
  EXPECT_GT(PeakOnceQueued(), 300);
  S_ChangeMusic(2, true);
  EXPECT_EQ(Peak(Play()), 0);
  EXPECT_EQ(TakePrinted(), "");
}

TEST_F(MusicTest, TheCurrentRowOrNameIsNotRestarted) {
  StartMusic({{"D_E1M1", S3M()}, {"D_E1M9", S3M(150)}});
  S_ChangeMusic(1, true);
  song_t* song = mus_song;
  Play();
  S_ChangeMusic(1, true);
  EXPECT_EQ(mus_song, song);
  // Row 10 is named e1m1 as well.
  S_ChangeMusic(10, true);
  EXPECT_EQ(mus_playing, &S_music[1]);
  S_ChangeMusic(9, false);
  EXPECT_EQ(mus_playing, &S_music[9]);
  EXPECT_FALSE(mus_looping);
  S_ChangeMusic(36, true);  // also e1m9
  EXPECT_EQ(mus_playing, &S_music[9]);
}

TEST_F(MusicTest, MP3FilesComeBeforeTheLumpWhileUseMP3IsOn) {
  StartMusic({{"D_E1M1", S3M()}});
  WriteFile("MUSIC/e2m1.mp3", "ID3\x04 not yet music");
  // Row 1 has no MP3 file: its lump plays; row 10 (mp3name e2m1) plays the file.
  S_ChangeMusic(1, true);
  EXPECT_EQ(musicplayer, MUSIC_S3M);
  EXPECT_EQ(S_music[1].mp3stream, nullptr);
  S_StopCurrentMusic();
  S_ChangeMusic(10, true);
  TakePrinted();
  EXPECT_EQ(musicplayer, MUSIC_MP3);
  ASSERT_NE(S_music[10].mp3stream, nullptr);
  EXPECT_EQ(*static_cast<uint32_t*>(S_music[10].data), MP3_RECORD_ID);
  // Turning usemp3 off switches to the lump at once; the same value only prints.
  C_ExecuteCmdParams("usemp3", "off", "");
  EXPECT_EQ(musicplayer, MUSIC_S3M);
  EXPECT_EQ(S_music[10].mp3stream, nullptr);
  EXPECT_GT(Peak(Play()), 1000);
  EXPECT_EQ(TakePrinted(), "Current setting: usemp3 = FALSE.\r\n");
  song_t* song = mus_song;
  C_ExecuteCmdParams("usemp3", "no", "");
  EXPECT_EQ(mus_song, song);
  EXPECT_EQ(TakePrinted(), "Current setting: usemp3 = FALSE.\r\n");
  WriteFile("MUSIC/d_e1m1.mp3", "ID3\x04 not yet music");
  C_ExecuteCmdParams("usemp3", "yes", "");
  EXPECT_EQ(musicplayer, MUSIC_MP3);
  EXPECT_NE(S_music[10].mp3stream, nullptr);
  // The file holds no MP3 frame: the player warns, the setting is printed.
  const std::string printed = TakePrinted();
  EXPECT_EQ(printed.rfind("I_Warning: I_PlayMP3(): No MP3 music in the stream", 0), 0u) << printed;
  EXPECT_TRUE(printed.ends_with("\r\nCurrent setting: usemp3 = TRUE.\r\n")) << printed;
}

TEST_F(MusicTest, ARowWithoutALumpWarnsAndStaysSilent) {
  StartMusic({{"D_E1M2", S3M()}});
  S_music[3].lumpnum = -1;  // as a row added while running
  for (int32_t row : {1, 3}) {
    SCOPED_TRACE(row);
    S_ChangeMusic(row, true);
    EXPECT_EQ(mus_playing, &S_music[static_cast<size_t>(row)]);
    EXPECT_EQ(Peak(Play()), 0);
    EXPECT_EQ(TakePrinted(), "I_Warning: S_LoadMusic(): No music lump for " + S_music[static_cast<size_t>(row)].name + "\r\n");
  }
  S_ChangeMusic(2, true);
  EXPECT_GT(Peak(Play()), 1000);
}

TEST_F(MusicTest, MidiTempoTakesOnly1To255) {
  StartMusic({});
  struct {
    const char* argument;
    int32_t tempo;
    const char* printed;
  } const cases[] = {
      {"0", 160, "Specify an integer number in [1..255]\r\n"},
      {"256", 160, "Specify an integer number in [1..255]\r\n"},
      {"fast", 160, "Specify an integer number in [1..255]\r\n"},
      {"", 160, "Current setting: miditempo = 160\r\n"},
      {"255", 255, "Current setting: miditempo = 255\r\n"},
      {"1", 1, "Current setting: miditempo = 1\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    C_ExecuteCmdParams("miditempo", c.argument, "");
    EXPECT_EQ(miditempo, c.tempo);
    EXPECT_EQ(TakePrinted(), c.printed);
  }
}

TEST_F(MusicTest, ATrackerFileReplacesTheLumpAndIsReadOnce) {
  StartMusic({{"D_E1M1", "not music"}, {"D_E1M2", S3M()}});
  WriteFile("D_E1M1.S3M", S3M());
  const int32_t reads = S_ExternalMusicReads();
  S_ChangeMusic(1, true);
  EXPECT_EQ(musicplayer, MUSIC_S3M);
  EXPECT_GT(Peak(Play()), 1000);
  S_ChangeMusic(2, true);
  std::filesystem::remove("D_E1M1.S3M");
  S_ChangeMusic(1, true);
  EXPECT_EQ(musicplayer, MUSIC_S3M);
  EXPECT_GT(Peak(Play()), 1000);
  EXPECT_EQ(S_ExternalMusicReads(), reads + 1);
}

TEST_F(MusicTest, ALumpPlayedTwiceWritesItsModuleFileOnce) {
  const std::string module = S3M();
  StartMusic({{"D_E1M1", module}, {"D_E1M2", "nothing"}});
  S_ChangeMusic(1, true);
  const std::string name =
      I_MikModuleFileName(reinterpret_cast<const uint8_t*>(module.data()), static_cast<int32_t>(module.size()));
  EXPECT_EQ(name.rfind("DATA/TMP/mik_", 0), 0u);
  ASSERT_TRUE(std::filesystem::exists(name));
  EXPECT_EQ(std::filesystem::file_size(name), module.size());
  const auto old = std::filesystem::last_write_time(name) - std::chrono::hours(1);
  std::filesystem::last_write_time(name, old);
  S_ChangeMusic(2, true);
  S_ChangeMusic(1, true);
  EXPECT_EQ(std::filesystem::last_write_time(name), old);
  EXPECT_GT(Peak(Play()), 1000);
}

TEST_F(MusicTest, TheMusicVolumeScalesTheModule) {
  EXPECT_EQ(I_MikLibraryVolume(0), 9);
  EXPECT_EQ(I_MikLibraryVolume(1), 9);
  EXPECT_EQ(I_MikLibraryVolume(8), 68);
  EXPECT_EQ(I_MikLibraryVolume(15), 127);
  StartMusic({{"D_E1M1", S3M()}});
  S_ChangeMusic(1, true);
  Play();
  const int32_t loud = Peak(Play());
  S_SetMusicVolume(1);
  EXPECT_EQ(snd_MusicVolume, 1);
  Play();  // what was queued at the old volume
  Play();
  const int32_t soft = Peak(Play());
  EXPECT_GT(soft, 0);
  EXPECT_LT(soft * 4, loud);
}

// A sine tone of the seconds as an MP3 file made by lame; false without it.
bool MakeMP3(const std::string& name, int32_t channels, double seconds) {
  test::wavspec_t w;
  w.channels = static_cast<uint16_t>(channels);
  w.rate = 44100;
  w.bits = 16;
  w.samples.clear();
  const int32_t frames = static_cast<int32_t>(seconds * 44100);
  for (int32_t i = 0; i < frames; ++i)
    for (int32_t c = 0; c < channels; ++c) {
      const int32_t v = static_cast<int32_t>(std::lrint(12000 * std::sin(2 * M_PI * 440.0 * i / 44100)));
      PutWord(w.samples, static_cast<uint32_t>(v) & 0xFFFF);
    }
  const std::string wav = test::Wav(w);
  if (!M_WriteFileData("tone.wav", wav.data(), static_cast<int32_t>(wav.size()))) return false;
  std::filesystem::create_directories(std::filesystem::path(name).parent_path());
  const std::string command = "lame --quiet -b 128 tone.wav '" + name + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 && std::filesystem::exists(name);
}

TEST_F(MusicTest, MP3MusicPlaysLoopsPausesAndStops) {
  StartMusic({{"D_E1M1", "nothing"}, {"D_E1M2", S3M()}, {"D_E1M3", "nothing"}});
  if (!MakeMP3("MUSIC/d_e1m1.mp3", 2, 0.1) || !MakeMP3("MUSIC/d_e1m3.mp3", 1, 0.3)) GTEST_SKIP() << "no lame";
  S_ChangeMusic(1, true);
  EXPECT_EQ(TakePrinted(), "");
  EXPECT_EQ(musicplayer, MUSIC_MP3);
  EXPECT_EQ(I_MP3Channels(), 2);
  // A tenth of a second of music heard five times over: the loop starts again.
  for (int32_t i = 0; i < 5; ++i) EXPECT_GT(Peak(Play()), 3000) << i;
  EXPECT_GT(I_MP3FramesDecoded(), 4 * 4410);
  S_PauseMusic();
  const int64_t at = I_MP3FramesDecoded();
  EXPECT_EQ(Peak(Play()), 0);
  EXPECT_EQ(Peak(Play()), 0);
  EXPECT_EQ(I_MP3FramesDecoded(), at);
  S_ResumeMusic();
  EXPECT_GE(I_MP3FramesDecoded(), at);
  EXPECT_GT(Peak(Play()), 3000);
  // A change of music stops the player and its thread.
  S_ChangeMusic(2, true);
  EXPECT_EQ(musicplayer, MUSIC_S3M);
  EXPECT_EQ(I_MP3Channels(), 0);
  S_ChangeMusic(3, true);
  EXPECT_EQ(I_MP3Channels(), 1);
  const std::vector<int16_t> mono = Play();
  EXPECT_GT(Peak(mono), 3000);
  S_StopCurrentMusic();
  EXPECT_EQ(I_MP3Channels(), 0);
  EXPECT_EQ(Peak(Play()), 0);
}

// Everything the MP3 player queues, collected from its thread.
std::mutex mp3lock;
std::vector<int16_t> mp3queued;
void CollectMP3(const int16_t* samples, int32_t frames) {
  std::lock_guard<std::mutex> guard(mp3lock);
  mp3queued.insert(mp3queued.end(), samples, samples + static_cast<size_t>(frames) * I_MP3Channels());
}

// What an independent decoder makes of the file: 16-bit PCM in its own channels.
bool DecodedByMpg123(const std::string& file, std::vector<int16_t>& pcm) {
  std::string bytes;
  int32_t code = -1;
  if (!Sys_RunPiped({"mpg123", "-q", "-s", file},
                    [](const char* data, int32_t size, void* context) {
                      static_cast<std::string*>(context)->append(data, size);
                    },
                    &bytes, code) ||
      code != 0 || bytes.size() % 2 != 0)
    return false;
  pcm.resize(bytes.size() / 2);
  std::memcpy(pcm.data(), bytes.data(), bytes.size());
  return true;
}

TEST_F(MusicTest, MP3MusicIsTheDecodedFileOverAndOver) {
  StartMusic({{"D_E1M1", "nothing"}, {"D_E1M2", "nothing"}});
  if (!MakeMP3("MUSIC/d_e1m1.mp3", 2, 0.1) || !MakeMP3("MUSIC/d_e1m2.mp3", 1, 0.15)) GTEST_SKIP() << "no lame";
  for (int32_t row : {1, 2}) {
    SCOPED_TRACE(row);
    std::vector<int16_t> want;
    if (!DecodedByMpg123(row == 1 ? "MUSIC/d_e1m1.mp3" : "MUSIC/d_e1m2.mp3", want)) GTEST_SKIP() << "no mpg123";
    ASSERT_GT(want.size(), 1000u);
    {
      std::lock_guard<std::mutex> guard(mp3lock);
      mp3queued.clear();
    }
    I_MP3QueuedHook = CollectMP3;
    S_ChangeMusic(row, true);
    EXPECT_EQ(I_MP3Channels(), 3 - row);
    // Two passes and a little of the third, pulled through the mixer.
    for (int32_t i = 0; i < 400; ++i) {
      {
        std::lock_guard<std::mutex> guard(mp3lock);
        if (mp3queued.size() > 2 * want.size() + 100) break;
      }
      Play();
    }
    S_StopCurrentMusic();
    I_MP3QueuedHook = nullptr;
    std::lock_guard<std::mutex> guard(mp3lock);
    ASSERT_GT(mp3queued.size(), 2 * want.size());
    for (size_t pass = 0; pass < 2; ++pass)
      for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(mp3queued[pass * want.size() + i], want[i]) << "pass " << pass << " sample " << i;
  }
}

TEST_F(MusicTest, AFileWithoutMP3FramesPlaysNothing) {
  StartMusic({{"D_E1M1", "nothing"}, {"D_E1M2", "nothing"}});
  struct {
    const char* name;
    std::string bytes;
  } const cases[] = {
      {"MUSIC/d_e1m1.mp3", std::string("ID3\x04\0\0\0\0\0\0", 10)},
      {"MUSIC/d_e1m2.mp3", std::string(3000, 'x')},
  };
  for (const auto& c : cases) WriteFile(c.name, c.bytes);
  for (int32_t row : {1, 2}) {
    SCOPED_TRACE(row);
    S_ChangeMusic(row, true);
    EXPECT_EQ(I_MP3Channels(), 0);
    EXPECT_EQ(Peak(Play()), 0);
  }
}

}  // namespace
}  // namespace quarn
