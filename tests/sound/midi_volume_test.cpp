// The music volume changed again and again while a MUS score plays on the
// MIDI stream device: the score's own volume events are rewritten while
// the device's thread plays the buffers that hold them, and what is
// rendered from each change on follows the volume.
#include <gtest/gtest.h>

#include <iterator>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys_midi.h"
#include "sound/i_music.h"
#include "sound/s_sound.h"
#include "sound_fixture.h"

namespace quarn {
namespace {

using test::PutWord;

// A MUS score of the events (their bytes, each followed by its delay when
// not 0) and the end.
std::string Score(const std::vector<std::pair<std::string, uint32_t>>& events) {
  std::string body;
  for (const auto& [bytes, delay] : events) {
    std::string e = bytes;
    if (delay > 0) {
      e[0] = static_cast<char>(e[0] | 0x80);
      std::string d(1, static_cast<char>(delay & 0x7F));
      for (uint32_t v = delay >> 7; v != 0; v >>= 7) d.insert(d.begin(), static_cast<char>(0x80 | (v & 0x7F)));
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

// The volume set when a block was rendered, and the block's level.
struct block_t {
  int32_t volume;
  double rms;
};
std::mutex blockslock;
std::vector<block_t> blocks;
std::atomic<int32_t> currentvolume{-1};

void Measure(int64_t, const int16_t* block, int32_t frames) {
  double sum = 0;
  for (int32_t i = 0; i < 2 * frames; ++i) sum += static_cast<double>(block[i]) * block[i];
  std::lock_guard<std::mutex> guard(blockslock);
  blocks.push_back({currentvolume.load(), std::sqrt(sum / (2 * frames))});
}

class MidiVolumeTest : public test::TSoundTest {
 protected:
  void TearDown() override {
    Sys_MidiRenderHook = nullptr;
    S_ShutDown();
    I_ShutDownMusicPlayers();
    test::TSoundTest::TearDown();
  }
};

TEST_F(MidiVolumeTest, TheRenderedLevelFollowsEveryChange) {
  // An organ (program 19) at full score volume holding one note for two
  // seconds, then again: the volume event comes round on every pass.
  const std::string score = Score({{std::string("\x40\x00\x13", 3), 0},
                                   {std::string("\x40\x03\x7F", 3), 0},
                                   {std::string("\x10\xBC\x7F", 3), 280},
                                   {std::string("\x00\x3C", 2), 0}});
  Start({{"D_E1M1", score}});
  S_Init(15, 15);
  I_InitMusicPlayers();
  TakePrinted();
  blocks.clear();
  currentvolume = 15;
  Sys_MidiRenderHook = Measure;
  S_ChangeMusic(1, true);
  ASSERT_EQ(musicplayer, MUSIC_MUS);
  if (!I_MusicDeviceOpen()) GTEST_SKIP() << "no General MIDI soundfont";

  // Blocks rendered just after a change may still carry the old level. The
  // first setting is held longer: the note starts in it.
  constexpr size_t SETTLE = 40, WINDOW = 200;
  const int32_t volumes[] = {15, 15, 4, 15, 8, 2, 15, 4, 8};
  std::vector<double> levels;
  for (size_t k = 0; k < std::size(volumes); ++k) {
    const int32_t v = volumes[k];
    S_SetMusicVolume(v);
    currentvolume = v;
    size_t from;
    {
      std::lock_guard<std::mutex> guard(blockslock);
      from = blocks.size();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      {
        std::lock_guard<std::mutex> guard(blockslock);
        if (blocks.size() >= from + SETTLE + WINDOW) break;
      }
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the device stopped rendering";
      I_UpdateMusic();
      Render(2400);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::lock_guard<std::mutex> guard(blockslock);
    double sum = 0;
    size_t n = 0;
    for (size_t i = from + SETTLE; i < blocks.size(); ++i)
      if (blocks[i].volume == v) sum += blocks[i].rms, ++n;
    ASSERT_GT(n, WINDOW / 2) << "volume " << v;
    levels.push_back(sum / static_cast<double>(n));
  }
  // Louder settings render louder, and a setting renders about as it did
  // before (the organ's own level wavers a little).
  ASSERT_GT(levels[1], 100.0) << "the organ is not heard";
  for (size_t i = 1; i < levels.size(); ++i)
    for (size_t j = 1; j < levels.size(); ++j) {
      if (volumes[i] > volumes[j]) {
        EXPECT_GT(levels[i], levels[j] * 1.5) << volumes[i] << " against " << volumes[j];
      }
      if (volumes[i] == volumes[j]) {
        EXPECT_LT(levels[i], levels[j] * 1.5) << volumes[i];
      }
    }
}

}  // namespace
}  // namespace quarn
