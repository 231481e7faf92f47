// MIDI files converted into stream events: tempo metas as tempo events,
// SysEx and other metas dropped without losing their time, equal ticks in
// track order, the buffer tick length, looping, and damaged files refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "platform/sys_process.h"
#include "sound/i_midi.h"
#include "sound/i_music.h"
#include "support/saved_value.h"

namespace quarn {
namespace {

// The bytes of a literal, NULs included.
#define BYTES(s) std::string(s, sizeof(s) - 1)

// Writes the number in groups of seven bits, highest first, with the top bit set on all but the
// last byte. 200 is 1 x 128 + 72 and becomes 0x81 0x48; 0 still gives one byte.
std::string Vlq(uint32_t v) {
  std::string s(1, static_cast<char>(v & 0x7F));
  while ((v >>= 7) != 0) s.insert(s.begin(), static_cast<char>(0x80 | (v & 0x7F)));
  return s;
}

std::string Big32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 8) & 0xFF),
          static_cast<char>(v & 0xFF)};
}

// The length counts the body alone, without the 8 bytes of name and length.
std::string Track(const std::string& body) { return "MTrk" + Big32(static_cast<uint32_t>(body.size())) + body; }

// The header takes 14 bytes, with two-byte fields high byte first: format at 8, track count at 10,
// division at 12. The tests with damaged files patch these offsets, and the first track's name
// begins at 14.
std::string File(int32_t format, int32_t division, const std::vector<std::string>& tracks) {
  std::string s("MThd\0\0\0\6", 8);
  s += static_cast<char>(0);
  s += static_cast<char>(format);
  s += static_cast<char>(tracks.size() >> 8);
  s += static_cast<char>(tracks.size() & 0xFF);
  s += static_cast<char>(division >> 8);
  s += static_cast<char>(division & 0xFF);
  for (const std::string& t : tracks) s += Track(t);
  return s;
}

// Neither constant includes a delta time, so a Vlq() goes before each use.
const std::string END = BYTES("\xFF\x2F\x00");
const std::string TEMPO = BYTES("\xFF\x51\x03\x07\xA1\x20");  // 500000

// With passes above 1 the song is converted that many times in a row. lengths, where given,
// receives the tick lengths of the buffers.
std::vector<midistreamitem_t> Convert(const std::string& file, int32_t passes = 1,
                                      std::vector<int64_t>* lengths = nullptr) {
  return I_ConvertMidiFile(reinterpret_cast<const uint8_t*>(file.data()), static_cast<int32_t>(file.size()), passes,
                           lengths);
}

// Packs a message with the status in the lowest byte: 0x90, 0x3C, 0x64 gives 0x00643C90. Messages
// with one data byte pass 0 as d2.
uint32_t Short(uint8_t status, uint8_t d1, uint8_t d2) { return status | (d1 << 8) | (d2 << 16); }

// Swallows the converter's output unless MIDIDBG is set in the environment, so that refused files
// do not clutter the run.
void Quiet(const std::string& t) { if (getenv("MIDIDBG")) fprintf(stderr, "%s", t.c_str()); }

// output_ is built together with the test object, so it takes hold of OutputHook before SetUp()
// puts Quiet there.
class MidiFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OutputHook = Quiet;
    devparm = getenv("MIDIDBG") != nullptr;
  }
  TSavedValue<TOutputHook> output_{OutputHook};
};

// What midicsv lists for a file, as the stream events a player gets: every
// track's channel messages and tempo changes at their absolute ticks, merged
// by tick with equal ticks in track order. Empty when midicsv is missing.
bool MidicsvEvents(const std::string& path, std::vector<midistreamitem_t>& out) {
  std::string text;
  int32_t code = -1;
  // The output arrives in pieces, which the callback appends to text through the context pointer.
  // A program that cannot be run and one that reports an error both count as failure.
  const bool ran = Sys_RunPiped(
      {"midicsv", path},
      [](const char* data, int32_t size, void* context) { static_cast<std::string*>(context)->append(data, size); },
      &text, code);
  if (!ran || code != 0) return false;
  struct Row {
    int32_t track;
    int64_t tick;
    uint32_t event;
  };
  std::vector<Row> rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> f;
    std::istringstream cells(line);
    std::string cell;
    // Cells lose their leading blanks. A comma inside a text meta splits it into extra cells,
    // which does no harm: the type stands in the third cell, and text types are skipped.
    while (std::getline(cells, cell, ',')) {
      const size_t a = cell.find_first_not_of(' ');
      f.push_back(a == std::string::npos ? std::string() : cell.substr(a));
    }
    if (f.size() < 3) continue;
    const int32_t track = std::atoi(f[0].c_str());
    const int64_t tick = std::atoll(f[1].c_str());
    // at() throws if a row has fewer cells than its type needs, instead of reading past the
    // vector.
    auto num = [&](size_t i) { return static_cast<uint32_t>(std::atoi(f.at(i).c_str())); };
    const std::string& type = f[2];
    uint32_t event = 0;
    // A pitch bend is listed as one 14-bit number and has to be split again: 8469 gives 0x15 in
    // the low seven bits and 0x42 in the high ones.
    if (type == "Note_on_c") event = Short(0x90 | num(3), num(4), num(5));
    else if (type == "Note_off_c") event = Short(0x80 | num(3), num(4), num(5));
    else if (type == "Poly_aftertouch_c") event = Short(0xA0 | num(3), num(4), num(5));
    else if (type == "Control_c") event = Short(0xB0 | num(3), num(4), num(5));
    else if (type == "Program_c") event = Short(0xC0 | num(3), num(4), 0);
    else if (type == "Channel_aftertouch_c") event = Short(0xD0 | num(3), num(4), 0);
    else if (type == "Pitch_bend_c") event = Short(0xE0 | num(3), num(4) & 0x7F, num(4) >> 7);
    else if (type == "Tempo") event = 0x01000000u | num(3);
    else continue;
    rows.push_back({track, tick, event});
  }
  // The sort has to be stable: events of one track on the same tick compare equal and must keep
  // the order in which they were listed.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.track < b.track;
  });
  out.clear();
  for (const Row& r : rows) out.push_back({r.tick, r.event});
  return true;
}

// The converted events without the player's own marks: the callback flag on
// volume changes and the no-operation events that carry dropped time.
std::vector<midistreamitem_t> Played(const std::vector<midistreamitem_t>& items) {
  // The mask 0x3F leaves the two top bits out of the event type, so a flag there does not hide a
  // no-operation event. Ticks are absolute, so dropping such an event does not shift those after
  // it.
  std::vector<midistreamitem_t> out;
  for (const midistreamitem_t& i : items) {
    if (((i.event >> 24) & 0x3F) == MEVT_NOP) continue;
    out.push_back({i.tick, i.event & ~MEVT_F_CALLBACK});
  }
  return out;
}

// Each file goes two ways, through midicsv and through the converter, and both lists must agree
// event by event. The packaged songs bring real data, the two generated files the rarer messages.
TEST_F(MidiFileTest, ConvertedEventsEqualTheListOfAnIndependentReader) {
  std::vector<std::string> files;
  const std::filesystem::path packaged = "/usr/share/games/openttd/baseset/openmsx";
  std::error_code error;
  // With the error argument a missing folder gives an empty loop instead of an exception; the
  // count of files is checked further down.
  for (const auto& entry : std::filesystem::directory_iterator(packaged, error))
    if (entry.path().extension() == ".mid") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  // Every fourth of the packaged songs is enough to meet their formats.
  for (size_t i = 0, kept = 0; i < files.size(); i += 4) files[kept++] = files[i];
  // Rounds up, as the loop above also keeps a last incomplete group: of 10 files it keeps numbers
  // 0, 4 and 8, and (10 + 3) / 4 = 3.
  files.resize((files.size() + 3) / 4);
  // Our own files of formats 0 and 1: SysEx and text metas between notes,
  // running status, pitch bends and aftertouch, and tracks with equal ticks.
  const std::string dir = ::testing::TempDir();
  // In the first file the note 0x3E has no status byte and follows a SysEx, so it counts on status
  // 0x93 still being in force. In the second the tempo changes to 1000000 at tick 200, the very
  // tick of a volume change in the next track.
  const std::string made[2] = {
      File(0, 96, {Vlq(0) + TEMPO + Vlq(0) + BYTES("\xC3\x11") + Vlq(0) + BYTES("\x93\x3C\x64") +
                   Vlq(10) + std::string("\xF0\x03\x7E\x7F\xF7", 5) + Vlq(5) + BYTES("\x3E\x50") +
                   Vlq(7) + std::string("\xFF\x01\x04text", 7) + Vlq(3) + BYTES("\xE3\x15\x42") +
                   Vlq(2) + BYTES("\xA3\x3C\x20") + Vlq(1) + BYTES("\xD3\x30") + Vlq(96) + BYTES("\x83\x3C\x00") +
                   Vlq(0) + END}),
      File(1, 120, {Vlq(0) + TEMPO + Vlq(200) + std::string("\xFF\x51\x03\x0F\x42\x40", 6) + Vlq(10) + END,
                    Vlq(0) + BYTES("\x91\x40\x60") + Vlq(24) + BYTES("\x81\x40\x00") + Vlq(176) + BYTES("\xB1\x07\x50") +
                        Vlq(0) + END,
                    Vlq(0) + BYTES("\x92\x43\x60") + Vlq(24) + BYTES("\x92\x43\x00") + Vlq(200) + END})};
  for (int32_t i = 0; i < 2; ++i) {
    const std::string path = dir + "/generated_" + std::to_string(i) + ".mid";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before midicsv opens it.
    std::ofstream(path, std::ios::binary) << made[i];
    files.push_back(path);
  }
  std::vector<midistreamitem_t> want;
  // A trial run on a generated file, which is known to exist, so a failure here is put down to
  // midicsv and skips the test.
  if (!MidicsvEvents(files.back(), want)) GTEST_SKIP() << "midicsv is not installed";
  EXPECT_GE(files.size(), 3u) << "the packaged MIDI files are missing";
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(MidicsvEvents(path, want));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<midistreamitem_t> got = Played(Convert(bytes));
    // Two empty lists would compare as equal, and the size check keeps the indexing below in
    // range.
    ASSERT_FALSE(want.empty());
    ASSERT_EQ(got.size(), want.size());
    for (size_t e = 0; e < want.size(); ++e) {
      ASSERT_EQ(got[e].tick, want[e].tick) << e;
      ASSERT_EQ(got[e].event, want[e].event) << e;
    }
  }
}

// Deltas of dropped events add to the next one kept: the SysEx at 10 and 5 more ticks put the
// second note at 15, the text meta and 7 + 3 ticks put the volume change at 25. Volume changes
// also carry the callback flag.
TEST_F(MidiFileTest, FormatZeroEventsKeepTheirTicks) {
  const std::string body = Vlq(0) + TEMPO + Vlq(0) + BYTES("\xC0\x05") + Vlq(0) + BYTES("\x90\x3C\x64") +
                           Vlq(10) + std::string("\xF0\x03\x7E\x7F\xF7", 5) +   // SysEx, dropped
                           Vlq(5) + BYTES("\x3E\x50") +                               // running status
                           Vlq(7) + std::string("\xFF\x01\x04text", 7) +       // text meta, dropped
                           Vlq(3) + BYTES("\xB0\x07\x40") + Vlq(96) + BYTES("\x80\x3C\x00") + Vlq(0) + END;
  const std::vector<midistreamitem_t> got = Convert(File(0, 96, {body}));
  const std::vector<midistreamitem_t> want = {
      {0, 0x01000000u | 500000},        {0, Short(0xC0, 5, 0)},
      {0, Short(0x90, 0x3C, 0x64)},     {15, Short(0x90, 0x3E, 0x50)},
      {25, Short(0xB0, 7, 0x40) | MEVT_F_CALLBACK}, {121, Short(0x80, 0x3C, 0)},
  };
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].tick, want[i].tick) << i;
    EXPECT_EQ(got[i].event, want[i].event) << i;
  }
}

// Tracks 1 and 2 meet at ticks 0 and 24, and track 1 comes first both times. Track 0 runs on to
// tick 48, but its end yields no event.
TEST_F(MidiFileTest, FormatOneMergesTracksWithEqualTicksInTrackOrder) {
  const std::string t0 = Vlq(0) + TEMPO + Vlq(48) + END;
  const std::string t1 = Vlq(0) + BYTES("\x91\x40\x60") + Vlq(24) + BYTES("\x81\x40\x00") + Vlq(0) + END;
  const std::string t2 = Vlq(0) + BYTES("\x92\x43\x60") + Vlq(24) + BYTES("\x82\x43\x00") + Vlq(0) + END;
  const std::vector<midistreamitem_t> got = Convert(File(1, 96, {t0, t1, t2}));
  const std::vector<std::pair<int64_t, uint32_t>> want = {
      {0, 0x01000000u | 500000}, {0, Short(0x91, 0x40, 0x60)}, {0, Short(0x92, 0x43, 0x60)},
      {24, Short(0x81, 0x40, 0)}, {24, Short(0x82, 0x43, 0)}};
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].tick, want[i].first) << i;
    EXPECT_EQ(got[i].event, want[i].second) << i;
  }
}

// One tick lies between events, so event i stands at tick i, with the tempo at 0. At 11 ticks a
// buffer the 400 ticks need more than 36 buffers, well over the 20 asked for.
TEST_F(MidiFileTest, ManyEventsFillBuffersOfTheTempoTickLength) {
  // 96 ticks a quarter note at 500000 microseconds: 11 ticks a buffer.
  std::string body = Vlq(0) + TEMPO;
  for (int32_t i = 0; i < 400; ++i) body += Vlq(1) + (i % 2 == 0 ? BYTES("\x90\x3C\x64") : BYTES("\x80\x3C\x00"));
  body += Vlq(0) + END;
  std::vector<int64_t> lengths;
  const std::vector<midistreamitem_t> got = Convert(File(0, 96, {body}), 1, &lengths);
  ASSERT_EQ(got.size(), 401u);
  for (size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i].tick, static_cast<int64_t>(i)) << i;
  ASSERT_GT(lengths.size(), 20u);
  // Integer division: 5760000 / 500000 is 11.52 and is cut to 11.
  EXPECT_EQ(lengths.back(), 96 * 60000 / 500000);
}

// A pass has three events at 0, 10 and 30. The 30 ticks before the end event belong to the song
// too, so the second pass starts at 60 and its note plays at 70, not at 40.
TEST_F(MidiFileTest, ALoopingSongRepeatsFromItsEnd) {
  const std::string body = Vlq(0) + TEMPO + Vlq(10) + BYTES("\x90\x3C\x64") + Vlq(20) + BYTES("\x80\x3C\x00") + Vlq(30) + END;
  const std::vector<midistreamitem_t> got = Convert(File(0, 96, {body}), 3);
  ASSERT_EQ(got.size(), 9u);
  // The song lasts 60 ticks, up to its end event.
  for (size_t i = 3; i < got.size(); ++i) {
    EXPECT_EQ(got[i].tick, got[i - 3].tick + 60) << i;
    EXPECT_EQ(got[i].event, got[i - 3].event) << i;
  }
}

// The undamaged track has two events, so two passes would give 4. Damage that spoils a buffer
// loses also the events before it, as with the SysEx past the end, whose note is not returned. A
// tempo of the wrong length is merely passed over and leaves one note per pass.
TEST_F(MidiFileTest, DamagedFilesAreRefusedOrEndSafely) {
  const std::string good = Vlq(0) + BYTES("\x90\x3C\x64") + Vlq(10) + BYTES("\x80\x3C\x00") + Vlq(0) + END;
  std::string length7 = File(0, 96, {good});
  // Low byte of the header length, which is 6 in a valid file.
  length7[7] = 7;
  std::string tracks = File(1, 96, {good});
  // Both bytes of the track count, so 65535 tracks are claimed where one exists.
  tracks[10] = '\xFF';
  tracks[11] = '\xFF';
  std::string past = File(0, 96, {good});
  // Low byte of the first track's length, raised from 12 to 22 while the data stays the same.
  past[14 + 7] = static_cast<char>(past[14 + 7] + 10);
  std::string cut = File(0, 96, {good});
  // Takes off the end event and its delta time, but the track's length still counts them.
  cut.resize(cut.size() - 4);
  struct Case {
    const char* what;
    std::string file;
    size_t events;  // converted in two passes, none from a buffer the damage spoils
  } const cases[] = {
      {"header length 7", length7, 0},
      {"65535 tracks", tracks, 0},
      {"track size past the end", past, 0},
      {"cut inside the track", cut, 0},
      {"missing running status", File(0, 96, {Vlq(0) + BYTES("\x3C\x64") + Vlq(0) + END}), 0},
      {"SysEx past the end", File(0, 96, {Vlq(0) + BYTES("\x90\x3C\x64") + Vlq(0) + BYTES("\xF0\x7F\x01\x02")}), 0},
      {"two-byte tempo", File(0, 96, {Vlq(0) + std::string("\xFF\x51\x02\x07\xA1", 5) + Vlq(0) + BYTES("\x90\x3C\x64") + Vlq(0) + END}), 2},
      {"no end event", File(0, 96, {Vlq(0) + BYTES("\x90\x3C\x64") + Vlq(4) + BYTES("\x80\x3C\x00")}), 4},
      {"SMPTE division", File(0, 0xE728, {good}), 0},
      {"empty track", File(1, 96, {"", good}), 4},
  };
  for (const Case& c : cases) {
    // The vector holds exactly the file's bytes, without the NUL that ends a string, so a read
    // past the end does not quietly meet a zero.
    std::vector<uint8_t> copy(c.file.begin(), c.file.end());
    const std::vector<midistreamitem_t> got =
        I_ConvertMidiFile(copy.data(), static_cast<int32_t>(copy.size()), 2);
    EXPECT_EQ(got.size(), c.events) << c.what;
  }
}

}  // namespace
}  // namespace quarn
