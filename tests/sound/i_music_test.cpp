/*
 * Feeds hand-built MUS scores and music lumps to the converter and the signature check and
 * compares the results with fixed values. Scores get their header from Mus() and pass through
 * Convert(), which counts the events first and then converts into a buffer of that size, so the
 * two passes have to agree. The tempo events depend on the global miditempo, which the fixture
 * resets around its tests. The signature test uses none of this: it places a signature in a zeroed
 * buffer and asks for the kind and the channel count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/m_defs.h"
#include "sound/i_music.h"
#include "support/printed_text.h"

namespace quarn {
namespace {

// A MUS score: the header with the score at offset 16, then its bytes.
std::string Mus(const std::string& score) {
  // Bytes 4 and 5 hold the score's length, low byte first, and bytes 6 and 7 the offset 16. The
  // explicit string lengths are needed because a plain literal would end at its first zero byte.
  std::string s = "MUS\x1A";
  const size_t n = score.size();
  s += static_cast<char>(n & 0xFF);
  s += static_cast<char>((n >> 8) & 0xFF);
  s += std::string("\x10\x00", 2);
  s += std::string(8, '\0');
  return s + score;
}

// A count of 0 or less skips the conversion but still returns one element, so a caller may index
// the first. The slots start as 7, 7, 7, which exposes a field the converter leaves unwritten,
// such as streamid.
std::vector<midistreamevent_t> Convert(const std::string& mus, int32_t& count) {
  const auto* d = reinterpret_cast<const uint8_t*>(mus.data());
  count = I_CountMusEvents(d, static_cast<int32_t>(mus.size()));
  std::vector<midistreamevent_t> events(static_cast<size_t>(count > 0 ? count : 1), midistreamevent_t{7, 7, 7});
  if (count > 0) {
    EXPECT_TRUE(I_MusToMidi(d, static_cast<int32_t>(mus.size()), events.data(), count));
  }
  return events;
}

// miditempo is a global that a test below sets to 100. It goes back to 160 before and after each
// test, or the expected tempo events would depend on the order of the tests.
class MusScoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    miditempo = 160;
  }
  test::TPrintedText printed_;
  void TearDown() override {
    miditempo = 160;
  }
  static std::string& Printed() { return test::TPrintedText::Text(); }
};

// A delay belongs to the event after it: the 128 ticks read behind the first note become the delta
// of its release. The pitch wheel is scaled by 64 to MIDI's 14 bits: 129 x 64 = 8256, whose low
// and high seven bits are both 0x40, hence 0x4040E9.
TEST_F(MusScoreTest, EveryEventKindBecomesItsStreamEvent) {
  static const char raw[] =
      "\x90\xBC\x64\x81\x00"  // play note 60 on 0 at velocity 100, then 128 ticks
      "\x00\x3C"              // release it (the channel's last velocity)
      "\x2F\x81"              // pitch wheel 129 on MUS channel 15, which is MIDI channel 9
      "\x39\x0A"              // system event 10 on MUS channel 9, which is 15
      "\x41\x03\x5A"          // controller 3 (volume) 90 on 1
      "\x41\x00\x05"          // controller 0: program 5
      "\x31\x14"              // system event 20: unknown, a no-op that keeps its slot
      "\x92\x46\x05"          // play note 70 on 2 (its velocity still 0), then 5 ticks
      "\x60";                 // end of the score
  // The score contains zero bytes, so its length comes from the array, less the closing NUL.
  const std::string score(raw, sizeof(raw) - 1);
  int32_t count = 0;
  const std::vector<midistreamevent_t> events = Convert(Mus(score), count);
  ASSERT_EQ(count, 11);
  struct Want {
    uint32_t delta, event;
  };
  const Want want[] = {
      {0, 0x0102A000},  // tempo 0x2A000 at miditempo 160
      {0, 0x0102A000}, {0, 0x00643C90}, {128, 0x00643C80}, {0, 0x004040E9}, {0, 0x000078BF},
      {0, 0x005A07B1}, {0, 0x004005C1}, {0, 0x02000000}, {0, 0x00004692}, {5, 0x02000000},
  };
  for (int32_t i = 0; i < count; ++i) {
    EXPECT_EQ(events[static_cast<size_t>(i)].deltatime, want[i].delta) << i;
    EXPECT_EQ(events[static_cast<size_t>(i)].streamid, 0u) << i;
    EXPECT_EQ(events[static_cast<size_t>(i)].event, want[i].event) << i;
  }
  // The score was both counted and converted, yet the warning is expected once.
  EXPECT_EQ(Printed(), "I_Warning: XLateMUSControl(): Unknown control 20\r\n");
  // Both tempos fit 0x20000 + miditempo x 256: 160 gives 0x2A000 and 100 gives 0x26400.
  miditempo = 100;
  EXPECT_EQ(Convert(Mus(score), count)[0].event, 0x01026400u);
}

// Slots 0 and 1 hold the tempo, so the releases fill 2 to 1001. The delay behind the last release
// has no note to go to, and the end event carries it.
TEST_F(MusScoreTest, AThousandEventsNeedAThousandAndThreeSlots) {
  std::string score;
  for (int32_t i = 0; i < 1000; ++i) score += std::string("\x80\x3C\x01", 3);
  score += "\x60";
  // The two tempo events, the thousand and the end with the last delay.
  int32_t count = 0;
  const std::vector<midistreamevent_t> events = Convert(Mus(score), count);
  EXPECT_EQ(count, 1003);
  EXPECT_EQ(events[1001].event, 0x00003C80u);
  EXPECT_EQ(events[1002].deltatime, 1u);
  EXPECT_EQ(events[1002].event, 0x02000000u);
}

// Reading stops where the data does, and events complete before that still count on top of the two
// tempo events: "a note cut off" holds one whole release, so 2 + 1 = 3. Convert() also expects the
// conversion to succeed wherever the count is above 0.
TEST_F(MusScoreTest, DamagedScoresStayInsideTheirData) {
  struct Case {
    const char* label;
    std::string data;
    int32_t count;  // 0: no MUS score
  };
  std::string offsetpast = Mus("\x60");
  // Low byte of the score offset, now 64 in data of 17 bytes.
  offsetpast[6] = '\x40';
  const Case cases[] = {
      {"header only", Mus(""), 2},
      {"score offset past the end", offsetpast, 2},
      {"no end event", Mus(std::string("\x10\x3C\x00\x3C", 4)), 4},
      {"endless delay", Mus("\x90\x3C" + std::string(40, '\xFF')), 3},
      {"a note cut off", Mus(std::string("\x00\x3C\x10", 3)), 3},
      {"a velocity cut off", Mus(std::string("\x00\x3C\x10\x80", 4)), 3},
      {"a controller cut off", Mus("\x40\x03"), 2},
      {"controller 12", Mus("\x40\x0C\x10\x60"), 4},
      {"seven bytes", std::string("MUS\x1A\0\0\x10", 7), 0},
      {"not MUS", std::string("MThd\0\0\0\x06\0\0", 10), 0},
  };
  for (const Case& c : cases) {
    int32_t count = -1;
    Convert(c.data, count);
    EXPECT_EQ(count, c.count) << c.label;
  }
  // Text left by the loop has to go, since the next check compares everything printed.
  Printed().clear();
  midistreamevent_t one[4];
  EXPECT_FALSE(I_MusToMidi(reinterpret_cast<const uint8_t*>("MThd\0\0\0\x06\0\0"), 10, one, 4));
  EXPECT_EQ(Printed(), "I_Warning: I_MusToMidi(): Not a MUS file\r\n");
  EXPECT_EQ(XLateMUSControl(14), 121);
  EXPECT_EQ(XLateMUSControl(9), -1);
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

// Several sizes sit right at a limit: a MOD signature at 1080 needs 1084 bytes and an S3M lump 96,
// and one byte less gives MUSIC_NONE. Channel counts come from the digits of the signature; 0, 33
// and a letter in place of the digit are refused.
TEST(MusicSignatures, TheDataChoosesItsPlayer) {
  // The text replaces as many zero bytes as it is long, so the string keeps the given size as long
  // as offset plus text fits in it.
  auto with = [](int32_t size, int32_t offset, const std::string& text) {
    std::string s(static_cast<size_t>(size), '\0');
    s.replace(static_cast<size_t>(offset), text.size(), text);
    return s;
  };
  struct Case {
    const char* label;
    std::string data;
    musickind_t kind;
    int32_t modchannels;
  };
  const Case cases[] = {
      {"S3M", with(96, 44, "SCRM"), MUSIC_S3M, 0},
      {"S3M too short", with(95, 44, "SCRM"), MUSIC_NONE, 0},
      {"M.K.", with(1084, 1080, "M.K."), MUSIC_MOD, 4},
      {"M!K!", with(1084, 1080, "M!K!"), MUSIC_MOD, 4},
      {"FLT4", with(1084, 1080, "FLT4"), MUSIC_MOD, 4},
      {"N.T.", with(1084, 1080, "N.T."), MUSIC_MOD, 4},
      {"6CHN", with(1084, 1080, "6CHN"), MUSIC_MOD, 6},
      {"8CHN", with(2000, 1080, "8CHN"), MUSIC_MOD, 8},
      {"16CH", with(1084, 1080, "16CH"), MUSIC_MOD, 16},
      {"32CH", with(1084, 1080, "32CH"), MUSIC_MOD, 32},
      {"33CH", with(1084, 1080, "33CH"), MUSIC_NONE, 0},
      {"00CH", with(1084, 1080, "00CH"), MUSIC_NONE, 0},
      {"xCHN", with(1084, 1080, "xCHN"), MUSIC_NONE, 0},
      {"M.K. cut", with(1083, 1079, "M.K."), MUSIC_NONE, 0},
      {"XM", with(17, 0, "Extended Module:"), MUSIC_XM, 0},
      {"XM too short", with(16, 0, "Extended Module:"), MUSIC_NONE, 0},
      {"IT", with(5, 0, "IMPM"), MUSIC_IT, 0},
      {"MP3 record", with(16, 0, "MP3\x1A"), MUSIC_MP3, 0},
      {"ID3 tag", with(10, 0, "ID3\x04"), MUSIC_KEEP, 0},
      {"ID3 version 3", with(10, 0, "ID3\x03"), MUSIC_NONE, 0},
      {"MUS", with(16, 0, "MUS\x1A"), MUSIC_MUS, 0},
      {"MIDI file", with(14, 0, "MThd"), MUSIC_MIDIFILE, 0},
      {"MThd alone", "MThd", MUSIC_NONE, 0},
      {"other", with(2000, 0, "RIFF"), MUSIC_NONE, 0},
      {"empty", "", MUSIC_NONE, 0},
  };
  for (const Case& c : cases) {
    const auto* d = reinterpret_cast<const uint8_t*>(c.data.data());
    const int32_t size = static_cast<int32_t>(c.data.size());
    EXPECT_EQ(I_MusicKindOf(d, size), c.kind) << c.label;
    EXPECT_EQ(MOD_ChannelCount(d, size), c.modchannels) << c.label;
  }
}

}  // namespace
}  // namespace quarn
