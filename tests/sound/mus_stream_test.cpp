// MUS scores on the MIDI stream device: blocks of 512 events that wrap, the
// volume through controller 7 and stopping at volume 0, the device closed
// for MIDI files, and notes reaching the synthesizer at their time.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/m_defs.h"
#include "platform/sys_midi.h"
#include "sound/i_midi.h"
#include "sound/i_music.h"
#include "sound/s_sound.h"
#include "sound_fixture.h"

namespace quarn {
namespace {

using test::PutWord;

// A MUS score of the events (their bytes), each followed by the delay when
// it is not 0, and the end.
std::string Score(const std::vector<std::pair<std::string, uint32_t>>& events) {
  std::string body;
  for (const auto& [bytes, delay] : events) {
    std::string e = bytes;
    if (delay > 0) {
      e[0] = static_cast<char>(e[0] | 0x80);
      std::string d;
      uint32_t v = delay;
      d += static_cast<char>(v & 0x7F);
      while ((v >>= 7) != 0) d.insert(d.begin(), static_cast<char>(0x80 | (v & 0x7F)));
      e += d;
    }
    body += e;
  }
  body += '\x60';
  std::string s("MUS\x1A", 4);
  PutWord(s, static_cast<uint32_t>(body.size()));
  PutWord(s, 16);
  s.resize(16, '\0');
  return s + body;
}

std::string Events(int32_t n) {
  std::vector<std::pair<std::string, uint32_t>> events;
  for (int32_t i = 0; i < n; ++i) events.push_back({std::string("\x10\x3C", 2), 0});
  return Score(events);
}

std::string MidiFile() {
  std::string s("MThd\0\0\0\6\0\0\0\1\0\x60", 14);
  const std::string track("\x00\x90\x3C\x64\x60\x80\x3C\x00\x00\xFF\x2F\x00", 12);
  s += "MTrk";
  s += std::string("\0\0\0", 3) + static_cast<char>(track.size());
  return s + track;
}

class MusStreamTest : public test::TSoundTest {
 protected:
  void TearDown() override {
    Sys_MidiEventHook = nullptr;
    S_ShutDown();
    I_ShutDownMusicPlayers();
    miditempo = 160;
    test::TSoundTest::TearDown();
  }
  void StartMusic(const std::vector<std::pair<std::string, std::string>>& lumps) {
    Start(lumps);
    S_Init(15, 15);
    I_InitMusicPlayers();
    TakePrinted();
  }
};

TEST_F(MusStreamTest, AThousandEventsStreamAs512And491ThenWrap) {
  StartMusic({{"D_E1M1", Events(1000)}});
  S_ChangeMusic(1, true);
  ASSERT_EQ(musicplayer, MUSIC_MUS);
  song_t* song = I_CurrentSong();
  ASSERT_NE(song, nullptr);
  ASSERT_EQ(song->count, 1003);
  I_UpdateMusic();
  EXPECT_EQ(song->headers[0].bytesrecorded, 512u * 12);
  EXPECT_EQ(song->headers[1].bytesrecorded, 491u * 12);
  EXPECT_EQ(song->headers[0].data, reinterpret_cast<char*>(song->events.data()));
  EXPECT_EQ(song->headers[1].data, reinterpret_cast<char*>(song->events.data() + 512));
  EXPECT_EQ(song->next, 0);
  // Events without delays play at once: both headers come back and take
  // the score from its start again.
  // The device renders only so far ahead of the mixer: pull it while
  // waiting (for seconds at most, however loaded the machine).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The device's thread sets the done flags while this polls them.
  auto done = [&](int32_t i) { return (Sys_MidiHeaderFlags(&song->headers[i]) & MHDR_DONE) != 0; };
  while (!(done(0) && done(1)) && std::chrono::steady_clock::now() < deadline) {
    Render(2400);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(done(0));
  ASSERT_TRUE(done(1));
  I_UpdateMusic();
  EXPECT_EQ(song->headers[0].data, reinterpret_cast<char*>(song->events.data()));
  EXPECT_EQ(song->headers[1].data, reinterpret_cast<char*>(song->events.data() + 512));
  EXPECT_EQ(song->headers[1].bytesrecorded, 491u * 12);
  EXPECT_EQ(song->next, 0);
}

TEST_F(MusStreamTest, VolumeZeroStopsAndARaisedVolumeStartsAgain) {
  // Controller 3 (volume) at 100 on channel 0 between two notes.
  StartMusic({{"D_E1M1", Score({{std::string("\x10\x3C", 2), 0}, {std::string("\x40\x03\x64", 3), 10},
                                {std::string("\x00\x3C", 2), 0}})}});
  S_ChangeMusic(1, true);
  song_t* song = I_CurrentSong();
  ASSERT_NE(song, nullptr);
  auto controller7 = [&]() {
    for (const midistreamevent_t& e : song->events)
      if ((e.event & 0xFF) == 0xB0 && ((e.event >> 8) & 0xFF) == 7) return static_cast<int32_t>((e.event >> 16) & 0xFF);
    return -1;
  };
  I_UpdateMusic();
  EXPECT_EQ(controller7(), 100);  // music volume 15
  S_SetMusicVolume(8);
  EXPECT_EQ(controller7(), 53);
  S_SetMusicVolume(15);
  EXPECT_EQ(controller7(), 100);  // from the pristine event, not from 53
  S_SetMusicVolume(0);
  EXPECT_EQ(song->next, 0);
  EXPECT_EQ(song->headers[0].data, nullptr);
  I_UpdateMusic();
  EXPECT_EQ(song->headers[0].data, nullptr);  // nothing plays at volume 0
  S_SetMusicVolume(4);
  I_UpdateMusic();
  EXPECT_EQ(song->headers[0].data, reinterpret_cast<char*>(song->events.data()));
  EXPECT_EQ(controller7(), 27);
}

TEST_F(MusStreamTest, AMidiFileClosesTheDeviceAndTheNextScoreReopensIt) {
  StartMusic({{"D_E1M1", Events(10)}, {"D_E1M2", MidiFile()}, {"D_E1M3", Events(20)}});
  S_ChangeMusic(1, true);
  EXPECT_TRUE(I_MusicDeviceOpen());
  S_ChangeMusic(2, true);
  EXPECT_EQ(musicplayer, MUSIC_MIDIFILE);
  EXPECT_FALSE(I_MusicDeviceOpen());
  EXPECT_TRUE(I_MidiFilePlaying()) << TakePrinted();
  S_PauseMusic();
  S_ResumeMusic();
  S_ChangeMusic(3, true);
  EXPECT_EQ(musicplayer, MUSIC_MUS);
  EXPECT_TRUE(I_MusicDeviceOpen());
  EXPECT_FALSE(I_MidiFilePlaying());
}

std::mutex heardlock;
std::vector<std::pair<int64_t, uint32_t>> heard;
void Hear(int64_t frame, uint32_t event) {
  std::lock_guard<std::mutex> guard(heardlock);
  heard.emplace_back(frame, event);
}

TEST_F(MusStreamTest, NotesReachTheSynthesizerAtTheirTick) {
  // At miditempo 160 a tick lasts 7168 microseconds.
  const uint32_t delays[] = {0, 1, 35, 140, 3, 70};
  std::vector<std::pair<std::string, uint32_t>> events;
  for (uint32_t d : delays) events.push_back({std::string("\x10\x3C", 2), d});
  StartMusic({{"D_E1M1", Score(events)}});
  heard.clear();
  Sys_MidiEventHook = Hear;
  S_ChangeMusic(1, true);
  for (int32_t i = 0; i < 300; ++i) {
    I_UpdateMusic();
    Render(2400);
    {
      std::lock_guard<std::mutex> guard(heardlock);
      if (heard.size() >= 8) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::lock_guard<std::mutex> guard(heardlock);
  ASSERT_GE(heard.size(), 7u);
  // Each note comes after the delay of the event before it, within a block.
  int64_t tick = 0;
  for (size_t i = 0; i < 7; ++i) {
    const double want = tick * 7168e-6 * SYSMIDI_RATE;
    const int64_t got = heard[i].first - heard[0].first;
    EXPECT_GE(got, want - SYSMIDI_BLOCK) << i;
    EXPECT_LT(got, want + SYSMIDI_BLOCK) << i;
    EXPECT_EQ(heard[i].second & 0xFFFF, 0x3C90u) << i;
    tick += delays[i % 6];
  }
}

}  // namespace
}  // namespace quarn
