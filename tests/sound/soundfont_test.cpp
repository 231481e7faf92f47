// The soundfont cut down to what a song plays: which instruments and keys a
// song's messages can sound, the reduced font's tables and samples, the
// refusal of malformed files, and the same sound from the system's General
// MIDI font whole or reduced.
#include <gtest/gtest.h>

#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "sf2_fixture.h"
#include "sound/i_soundfont.h"
#include "support/midi_capture.h"

namespace quarn {
namespace {

using test::KeyRange;
using test::SF2_INSTRUMENT;
using test::SF2_KEYRANGE;
using test::SF2_PAN;
using test::SF2_SAMPLEID;

// The bytes are copied into a shared string that the read callback holds, so the source stays
// usable after the argument is gone and copies of it read the same data.
sfsource_t MemorySource(const std::string& bytes, const std::string& name = "test.sf2") {
  auto data = std::make_shared<std::string>(bytes);
  sfsource_t source;
  source.name = name;
  source.size = static_cast<int64_t>(data->size());
  source.read = [data](int64_t offset, int64_t length, uint8_t* out) {
    // The offset is checked against the size before the subtraction, so neither side can overflow
    // or go negative. With 578 bytes, 100 from offset 500 are refused, since only 78 remain, while
    // 0 bytes from offset 578 succeed.
    if (offset < 0 || length < 0 || offset > static_cast<int64_t>(data->size()) ||
        length > static_cast<int64_t>(data->size()) - offset)
      return false;
    if (length > 0) std::memcpy(out, data->data() + offset, static_cast<size_t>(length));
    return true;
  };
  return source;
}

// A sawtooth rising 37 a point, shifted by the seed: seed 1 starts at -8999, then -8962. The
// modulo keeps the values within -10000 to 9999, and a different seed for each sample makes a
// mix-up of two samples show when points are compared.
std::vector<int16_t> Wave(int32_t points, int32_t seed) {
  std::vector<int16_t> v(static_cast<size_t>(points));
  for (int32_t i = 0; i < points; ++i) v[static_cast<size_t>(i)] = static_cast<int16_t>((i * 37 + seed * 1001) % 20000 - 10000);
  return v;
}

// Two melodic instruments, a drum kit of three keys, a stereo pair and a
// bank variation, each zone with its own sample.
test::sf2font_t SmallFont() {
  test::sf2font_t f;
  // The fields after the points are loop start, loop end, link and type. The two strings samples
  // are numbers 6 and 7 and name each other by those numbers, type 4 being the left half and 2 the
  // right, so moving a sample in this list means changing the links and the sample numbers in the
  // zones below.
  f.samples = {{"piano low", Wave(100, 1), 10, 90}, {"piano high", Wave(90, 2), 5, 80}, {"kick", Wave(60, 3)},
               {"snare", Wave(70, 4)},              {"hat", Wave(50, 5)},                {"bass", Wave(80, 6), 0, 70},
               {"strings L", Wave(64, 7), 0, 0, 7, 4}, {"strings R", Wave(64, 8), 0, 0, 6, 2}};
  // The piano's first zone has no sample, which makes it the global zone whose pan applies to the
  // two after it. Its modulator counts are 1, 2 and 0. The kit covers only keys 36, 38 and 42,
  // leaving gaps for a note that hits no zone, and the strings have two zones without a key range,
  // so any key sounds both halves.
  f.instruments = {
      {"piano", {{{{SF2_PAN, 100}}, 1}, {{{SF2_KEYRANGE, KeyRange(0, 59)}, {SF2_SAMPLEID, 0}}, 2}, {{{SF2_KEYRANGE, KeyRange(60, 127)}, {SF2_SAMPLEID, 1}}}}},
      {"kit", {{{{SF2_KEYRANGE, KeyRange(36, 36)}, {SF2_SAMPLEID, 2}}}, {{{SF2_KEYRANGE, KeyRange(38, 38)}, {SF2_SAMPLEID, 3}}}, {{{SF2_KEYRANGE, KeyRange(42, 42)}, {SF2_SAMPLEID, 4}}}}},
      {"bass", {{{{SF2_SAMPLEID, 5}}}}},
      {"strings", {{{{SF2_PAN, 0}, {SF2_SAMPLEID, 6}}}, {{{SF2_SAMPLEID, 7}}}}},
  };
  // Program, then bank. The presets are deliberately not sorted by bank, and two of them share
  // instrument 3, so tests can tell file order from request order and see a shared instrument kept
  // once. The piano's first zone is global and carries only a modulator.
  f.presets = {
      {"Piano", 0, 0, {{{}, 1}, {{{SF2_INSTRUMENT, 0}}}}},
      {"Bass", 33, 0, {{{{SF2_KEYRANGE, KeyRange(0, 127)}, {SF2_INSTRUMENT, 2}}}}},
      {"Strings 8", 48, 8, {{{{SF2_INSTRUMENT, 3}}}}},
      {"Kit", 0, 128, {{{{SF2_INSTRUMENT, 1}}}}},
      {"Strings", 48, 0, {{{{SF2_INSTRUMENT, 3}}, 3}}},
  };
  return f;
}

// No bounds check: the caller must know that the bytes are there. The result is unsigned and 32
// bits wide, so Le32 can shift the upper half without overflow.
uint32_t Le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) { return Le16(b, at) | (Le16(b, at + 2) << 16); }

// A table of the font's preset data: where its records start, how many (with the terminal one).
std::pair<size_t, uint32_t> Table(const std::vector<uint8_t>& font, const char* id, uint32_t record) {
  // The scan goes byte by byte and takes the first match wherever it lies, so names and sample
  // data in a test font must not spell a table's id. A size of 92 with records of 46 gives 2, one
  // sample and the terminal record. An id not found gives a count of 0, which the callers' loops
  // treat as empty.
  for (size_t p = 0; p + 8 <= font.size(); ++p)
    if (std::memcmp(font.data() + p, id, 4) == 0) return {p + 8, Le32(font, p + 4) / record};
  return {0, 0};
}

// The names in a table of named records, the terminal one left out.
std::vector<std::string> Names(const std::vector<uint8_t>& font, const char* id, uint32_t record) {
  const auto [at, count] = Table(font, id, record);
  std::vector<std::string> names;
  for (uint32_t i = 0; i + 1 < count; ++i) names.emplace_back(reinterpret_cast<const char*>(font.data() + at + i * record));
  return names;
}

// The points of a named sample in the font's sample data.
std::vector<int16_t> SamplePoints(const std::vector<uint8_t>& font, const std::string& name) {
  const auto [at, count] = Table(font, "shdr", 46);
  const auto [smpl, bytes] = Table(font, "smpl", 1);
  for (uint32_t i = 0; i + 1 < count; ++i) {
    const size_t h = at + i * 46;
    if (name != reinterpret_cast<const char*>(font.data() + h)) continue;
    std::vector<int16_t> points;
    // The header holds start and end as point numbers, hence the factor of 2 into the bytes. The
    // size test stops the loop at the end of the file if a header points beyond it.
    for (uint32_t s = Le32(font, h + 20); s < Le32(font, h + 24) && smpl + 2 * s + 1 < font.size(); ++s)
      points.push_back(static_cast<int16_t>(Le16(font, smpl + 2 * s)));
    return points;
  }
  return {};
}

sfrequest_t Request(int32_t bank, int32_t program, bool drum, std::initializer_list<int32_t> keys) {
  sfrequest_t r{bank, program, drum, {}};
  for (int32_t k : keys) r.keys.set(static_cast<size_t>(k));
  return r;
}

// Every expected list is in the order of the font file, not of the requests: the last case asks
// for bank 0 before bank 8 and still gets "Strings 8" first, with their common instrument listed
// once. The kit asked for key 50 keeps its preset and instrument but has no samples left.
TEST(SoundFontReduce, KeepsThePresetsZonesAndSamplesThatCanSound) {
  struct Case {
    const char* what;
    sfneeds_t needs;
    std::vector<std::string> presets, instruments, samples;
  };
  const Case cases[] = {
      {"two keys of the kit", {Request(128, 0, true, {36, 42})}, {"Kit"}, {"kit"}, {"kick", "hat"}},
      {"a low piano key keeps the global zone", {Request(0, 0, false, {40})}, {"Piano"}, {"piano"}, {"piano low"}},
      {"both piano ranges", {Request(0, 0, false, {40, 72})}, {"Piano"}, {"piano"}, {"piano low", "piano high"}},
      {"a bank variation with its stereo pair", {Request(8, 48, false, {60})}, {"Strings 8"}, {"strings"}, {"strings L", "strings R"}},
      {"a missing bank falls back to bank 0", {Request(5, 33, false, {30})}, {"Bass"}, {"bass"}, {"bass"}},
      {"a missing kit falls back to the standard one", {Request(128, 7, true, {38})}, {"Kit"}, {"kit"}, {"snare"}},
      {"a key no kit zone covers", {Request(128, 0, true, {50})}, {"Kit"}, {"kit"}, {}},
      {"one instrument for two presets", {Request(0, 48, false, {61}), Request(8, 48, false, {62})},
       {"Strings 8", "Strings"}, {"strings"}, {"strings L", "strings R"}},
  };
  const std::string file = test::SoundFont2(SmallFont());
  // Points are compared with the unreduced file by sample name, because a kept sample may start at
  // another place once those before it are dropped.
  const std::vector<uint8_t> original(file.begin(), file.end());
  const sfsource_t source = MemorySource(file);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    const auto font = I_ReduceSoundFont(source, c.needs, error);
    ASSERT_NE(font, nullptr) << error;
    const std::vector<uint8_t> bytes = I_FontImageBytes(*font, source);
    ASSERT_FALSE(bytes.empty());
    // The RIFF size leaves out the 8 bytes of id and size that precede it.
    EXPECT_EQ(Le32(bytes, 4) + 8, bytes.size());
    EXPECT_EQ(Names(bytes, "phdr", 38), c.presets);
    EXPECT_EQ(Names(bytes, "inst", 22), c.instruments);
    EXPECT_EQ(Names(bytes, "shdr", 46), c.samples);
    // Each kept sample's points are the file's.
    for (const std::string& s : c.samples) EXPECT_EQ(SamplePoints(bytes, s), SamplePoints(original, s)) << s;
    // The reduced font reduces to itself.
    std::string again;
    // Running the output through the same request must change no byte. This catches tables that
    // were written in a form the reader would take differently, and anything unneeded that the
    // first pass left in.
    const auto twice = I_ReduceSoundFont(MemorySource(std::string(bytes.begin(), bytes.end())), c.needs, again);
    ASSERT_NE(twice, nullptr) << again;
    EXPECT_EQ(I_FontImageBytes(*twice, MemorySource(std::string(bytes.begin(), bytes.end()))), bytes);
  }
}

TEST(SoundFontReduce, KeepsGeneratorsModulatorsAndLoopsOfAKeptZone) {
  const std::string file = test::SoundFont2(SmallFont());
  const sfsource_t source = MemorySource(file);
  std::string error;
  const auto font = I_ReduceSoundFont(source, {Request(0, 0, false, {30})}, error);
  ASSERT_NE(font, nullptr) << error;
  const std::vector<uint8_t> b = I_FontImageBytes(*font, source);
  // The piano: its global zone's modulator and the low zone's two in the
  // preset and instrument tables, the pan and key range as written.
  EXPECT_EQ(Table(b, "pmod", 10).second, 2u);
  // One modulator from the global zone, two from the low zone and the terminal record make 4; the
  // high zone has none and is dropped for key 30. The generators add up the same way: pan, key
  // range, sample and terminal.
  EXPECT_EQ(Table(b, "imod", 10).second, 4u);
  const auto [igen, gens] = Table(b, "igen", 4);
  ASSERT_EQ(gens, 4u);
  EXPECT_EQ(Le16(b, igen), SF2_PAN);
  EXPECT_EQ(Le16(b, igen + 2), 100u);
  EXPECT_EQ(Le16(b, igen + 4), SF2_KEYRANGE);
  EXPECT_EQ(Le16(b, igen + 6), KeyRange(0, 59));
  EXPECT_EQ(Le16(b, igen + 8), SF2_SAMPLEID);
  EXPECT_EQ(Le16(b, igen + 10), 0u);
  // The loop keeps its place in the sample.
  const auto [shdr, samples] = Table(b, "shdr", 46);
  ASSERT_EQ(samples, 2u);
  // Header offsets 20, 24, 28 and 32 hold start, end, loop start and loop end, all counted from
  // the beginning of the sample data. Only their distances from the start are compared, since the
  // start itself may move.
  EXPECT_EQ(Le32(b, shdr + 24) - Le32(b, shdr + 20), 100u);
  EXPECT_EQ(Le32(b, shdr + 28) - Le32(b, shdr + 20), 10u);
  EXPECT_EQ(Le32(b, shdr + 32) - Le32(b, shdr + 20), 90u);
}

TEST(SoundFontReduce, RefusesMalformedFilesWithTheReason) {
  const std::string good = test::SoundFont2(SmallFont());
  // Changes the description and builds the font anew, so sizes and indices elsewhere still agree
  // and the change is the only thing wrong with the file.
  auto withfont = [](void (*change)(test::sf2font_t&)) {
    test::sf2font_t f = SmallFont();
    change(f);
    return test::SoundFont2(f);
  };
  // Overwrites two bytes in the finished file, for damage the builder cannot express. The 8 skips
  // the chunk's id and size, so the offset counts from the first record.
  auto patched = [&](const char* id, size_t offset, uint16_t value) {
    std::string s = good;
    const size_t at = s.find(id) + 8 + offset;
    s[at] = static_cast<char>(value & 0xFF);
    s[at + 1] = static_cast<char>(value >> 8);
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  // The request for kit key 36 leads through preset 3, instrument 1 and sample 2, the records most
  // of these cases damage. The sample patch sets the low half of the third header's end to 65535,
  // while the data holds 946 points. The index patch makes the second preset start at zone 60
  // although the third starts at 3. The size patch makes pgen 5 bytes long, no multiple of its
  // 4-byte records.
  const Case cases[] = {
      {"empty", "", "not a soundfont"},
      {"another RIFF form", std::string(good).replace(8, 4, "WAVE"), "not a soundfont"},
      {"cut in its preset data", good.substr(0, good.size() - 100), "cut short"},
      {"lists out of order", std::string(good).replace(good.find("sdta"), 4, "INFO"), "no sdta list"},
      {"version 3", withfont([](test::sf2font_t& f) { f.version = 3; }), "not a version 2"},
      {"24-bit samples", withfont([](test::sf2font_t& f) { f.sm24 = true; }), "24-bit"},
      {"a compressed sample", withfont([](test::sf2font_t& f) { f.samples[2].type = 0x11; }), "compressed"},
      {"a zone names a missing instrument", withfont([](test::sf2font_t& f) { f.presets[3].zones[0].gens[0].amount = 9; }), "missing instrument"},
      {"a zone names a missing sample", withfont([](test::sf2font_t& f) { f.instruments[1].zones[0].gens[1].amount = 99; }), "missing sample"},
      {"a sample ends past the data", patched("shdr", 2 * 46 + 24, 0xFFFF), "outside the sample data"},
      {"zone indices backwards", patched("phdr", 38 + 24, 60), "zone ind"},
      {"a table of a broken size", std::string(good).replace(good.find("pgen") + 4, 1, "\x05"), "pgen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    const auto font = I_ReduceSoundFont(MemorySource(c.bytes, "broken.sf2"), {Request(128, 0, true, {36})}, error);
    EXPECT_EQ(font, nullptr);
    EXPECT_NE(error.find("I_ReduceSoundFont(): broken.sf2: "), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// Channel messages: status and channel, two data bytes.
uint32_t Msg(uint32_t status, uint32_t d1, uint32_t d2 = 0) { return status | (d1 << 8) | (d2 << 16); }

// A song may loop, so what is selected at its end is still in force when its start plays again.
// The needs must therefore cover the second pass as well as the first, starting from the channel
// state passed in.
TEST(SongFontNeeds, FollowsBanksProgramsDrumsAndTheLoop) {
  sysmidichannel_t fresh[16];
  for (int32_t c = 0; c < 16; ++c) fresh[c] = {c == 9 ? 128 : 0, true, c == 9 ? 128 : 0, 0};
  sysmidichannel_t carried[16];
  for (int32_t c = 0; c < 16; ++c) carried[c] = fresh[c];
  carried[2] = {8, true, 8, 40};  // a song before left channel 2 there
  struct Case {
    const char* what;
    const sysmidichannel_t* start;
    std::vector<uint32_t> messages;
    sfneeds_t want;
  };
  // Each instrument is expected with all the keys of its channel: in the last case 71 is struck
  // only after the change to program 3, yet program 40 gets it too. A bank select waits for the
  // next program change, so bank 9 chosen at the end joins program 1 only on the second pass. A
  // note-on with velocity 0 is a release and adds no key, and controller 32 does not alter the
  // bank.
  const Case cases[] = {
      {"a channel without a change plays its reset instrument", fresh, {Msg(0x90, 60, 100)}, {Request(0, 0, false, {60})}},
      {"bank select then change", fresh, {Msg(0xB1, 0, 8), Msg(0xB1, 32, 3), Msg(0xC1, 48), Msg(0x91, 62, 90), Msg(0x91, 64, 0)},
       {Request(8, 48, false, {62})}},
      {"the drum channel ignores the bank and keeps its kit bank", fresh,
       {Msg(0x99, 36, 100), Msg(0xB9, 0, 5), Msg(0xC9, 16), Msg(0x99, 42, 100)},
       {Request(128, 0, true, {36, 42}), Request(128, 16, true, {36, 42})}},
      {"a bank selected at the end counts for the change at the start", fresh,
       {Msg(0xC3, 1), Msg(0x93, 50, 70), Msg(0xB3, 0, 9)}, {Request(0, 1, false, {50}), Request(9, 1, false, {50})}},
      {"a change without notes sounds nothing", fresh, {Msg(0xC4, 20), Msg(0x94, 50, 0)}, {}},
      {"the instrument and bank a song before left", carried, {Msg(0x92, 70, 100), Msg(0xC2, 3), Msg(0x92, 71, 100)},
       {Request(8, 3, false, {70, 71}), Request(8, 40, false, {70, 71})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fresh state serves several cases, so each case works on a copy of its own.
    sysmidichannel_t start[16];
    std::copy(c.start, c.start + 16, start);
    const sfneeds_t got = I_SongFontNeeds(c.messages, start);
    ASSERT_EQ(got.size(), c.want.size());
    // Compared by position, so the expected lists must be sorted by bank and then program: 8/3
    // stands before 8/40 though program 40 sounds first.
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].bank, c.want[i].bank) << i;
      EXPECT_EQ(got[i].program, c.want[i].program) << i;
      EXPECT_EQ(got[i].drum, c.want[i].drum) << i;
      EXPECT_EQ(got[i].keys, c.want[i].keys) << i;
    }
    EXPECT_TRUE(I_FontNeedsCovered(got, c.want));
  }
  // Coverage fails on a missing key of a known instrument and on a missing instrument, even when
  // the keys agree.
  EXPECT_FALSE(I_FontNeedsCovered({Request(0, 0, false, {60})}, {Request(0, 0, false, {61})}));
  EXPECT_FALSE(I_FontNeedsCovered({Request(0, 0, false, {60})}, {Request(0, 1, false, {60})}));
}

// ---- The same sound from the system's font whole or reduced ----

const char* const kDebianFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

using test::midifirstevent;
using test::midirendered;
using test::midirenderlock;
using test::OnMidiEvent;
using test::OnMidiRender;
using test::PutMidiEvent;

// A made-up song: the piano without a change, a guitar, a bank variation,
// a bank the font lacks, and drums.
std::vector<uint32_t> SongMessages() {
  // The first five messages only select banks and programs. Perform sends exactly that many
  // without delay, so a setup message added here has to be matched by the count there. Channel 0
  // gets no program change and channel 9 plays the drums.
  return {Msg(0xC1, 24),        Msg(0xB2, 0, 8),       Msg(0xC2, 4),         Msg(0xB3, 0, 3),       Msg(0xC3, 40),
          Msg(0x90, 60, 100),   Msg(0x91, 52, 90),     Msg(0x92, 67, 80),    Msg(0x93, 72, 100),    Msg(0x99, 36, 120),
          Msg(0x99, 42, 100),   Msg(0x80, 60),         Msg(0x90, 64, 110),   Msg(0x99, 38, 110),    Msg(0x81, 52),
          Msg(0x91, 55, 90),    Msg(0x82, 67),         Msg(0x99, 42, 90),    Msg(0x80, 64),         Msg(0x81, 55),
          Msg(0x83, 72)};
}

// The song from a fresh open, the font given first; what the synthesizer
// rendered from the first event.
std::vector<int16_t> Perform(std::shared_ptr<const sysmidifont_t> font, bool* loaded,
                             const std::vector<uint32_t>& messages = SongMessages(), int32_t delta = 4) {
  {
    // The capture is emptied before the stream opens, so nothing from an earlier take can be
    // counted towards this one. The lock is released again before any stream call.
    std::lock_guard<std::mutex> guard(midirenderlock);
    midirendered.clear();
    midifirstevent = -1;
  }
  TSysMidiStream* stream = nullptr;
  // A failed open gives an empty take and leaves *loaded as the caller set it.
  if (Sys_MidiStreamOpen(stream, 0, nullptr, nullptr) != MIDI_NOERROR) return {};
  *loaded = Sys_MidiStreamSetFont(stream, font) == MIDI_NOERROR;
  std::vector<char> events;
  for (size_t i = 0; i < messages.size(); ++i) PutMidiEvent(events, i < 5 ? 0 : delta, messages[i]);
  sysmidihdr_t header;
  // The header takes the address of the finished event bytes. Adding events after this point could
  // move the vector's storage and leave the pointer stale.
  header.data = events.data();
  header.bufferlength = header.bytesrecorded = static_cast<uint32_t>(events.size());
  Sys_MidiOutPrepareHeader(stream, &header);
  Sys_MidiStreamOut(stream, &header);
  Sys_MidiStreamRestart(stream);
  // Two seconds of stereo, thus 4 * SYSMIDI_RATE values in the capture. The wait below polls every
  // 5 ms and gives up after 2000 rounds, about ten seconds, so a silent device yields a short take
  // instead of a hang.
  const size_t frames = SYSMIDI_RATE * 2;
  for (int32_t i = 0; i < 2000; ++i) {
    {
      std::lock_guard<std::mutex> guard(midirenderlock);
      if (midirendered.size() >= 2 * frames) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The stream is closed before the lock is taken for the result. Rendering may have run past the
  // wanted length by any amount, so the capture is cut to make takes comparable value by value.
  // The returned copy is made while the lock is still held.
  Sys_MidiStreamClose(stream);
  std::lock_guard<std::mutex> guard(midirenderlock);
  midirendered.resize(std::min(midirendered.size(), 2 * frames));
  return midirendered;
}

TEST(SoundFontReduce, TheDebianFontReducedSoundsTheSameAsWhole) {
  if (!std::filesystem::exists(kDebianFont)) GTEST_SKIP() << kDebianFont << " is absent";
  // The comparison makes sense only if the synthesizer's whole font is the file that gets reduced.
  // The path may be a symbolic link, so it is resolved when the plain names differ.
  if (Sys_MidiFontFile() != kDebianFont && std::filesystem::canonical(Sys_MidiFontFile()) != kDebianFont)
    GTEST_SKIP() << "the synthesizer reads another font";
  sysmidichannel_t start[16];
  for (int32_t c = 0; c < 16; ++c) start[c] = {c == 9 ? 128 : 0, true, c == 9 ? 128 : 0, 0};
  const sfneeds_t needs = I_SongFontNeeds(SongMessages(), start);
  std::string error;
  const auto font = I_ReduceSoundFont(I_FileFontSource(kDebianFont), needs, error);
  ASSERT_NE(font, nullptr) << error;
  int64_t samplebytes = 0;
  for (const sysmidifontpart_t& p : font->parts)
    if (p.fromfile) samplebytes += p.length;
  EXPECT_GT(samplebytes, 0);
  // The parts copied from the file must stay below 8 MiB. Parts not taken from the file are left
  // out of the sum.
  EXPECT_LT(samplebytes, 8 << 20);
  // The first take after the synthesizer starts is its own: the takes
  // compared come after it.
  Sys_MidiFreeRun = true;
  Sys_MidiEventHook = OnMidiEvent;
  Sys_MidiRenderHook = OnMidiRender;
  bool loaded[4] = {};
  std::vector<std::vector<int16_t>> takes;
  int32_t n = 0;
  // A null font stands for the whole file. Take 0 is thrown away, take 1 is the reference, take 2
  // uses the reduced font, and take 3 shows that going back to the whole file leaves nothing of
  // the reduced one behind.
  const std::shared_ptr<const sysmidifont_t> fonts[4] = {nullptr, nullptr, font, nullptr};
  for (const auto& f : fonts) takes.push_back(Perform(f, &loaded[n++]));
  // The hooks and the free run are global, so they are put back before the first ASSERT below,
  // which would leave the function on failure.
  Sys_MidiFreeRun = false;
  Sys_MidiEventHook = nullptr;
  Sys_MidiRenderHook = nullptr;
  const std::vector<int16_t>& whole = takes[1];
  const std::vector<int16_t>& reduced = takes[2];
  ASSERT_EQ(whole.size(), size_t{SYSMIDI_RATE * 4});
  EXPECT_TRUE(loaded[2]) << "the synthesizer refused the reduced font";
  // Two silent takes would be equal as well, so the reference must be shown to sound. Widening to
  // 32 bits first keeps the absolute value of -32768 in range.
  int32_t peak = 0;
  for (int16_t v : whole) peak = std::max<int32_t>(peak, std::abs(static_cast<int32_t>(v)));
  EXPECT_GT(peak, 500);
  ASSERT_EQ(reduced.size(), whole.size());
  size_t differ = 0;
  for (size_t i = 0; i < whole.size(); ++i) differ += whole[i] != reduced[i];
  EXPECT_EQ(differ, 0u) << "samples of " << whole.size();
  // The whole file again after the reduced font: the same too.
  EXPECT_TRUE(takes[3] == whole);
}

// Notes that found no voice free and took a sounding one, as the
// synthesizer reports them.
std::atomic<int32_t> voicestaken{0};
// Recognises the event by the text of the log message, so it depends on the library's wording. The
// counter is atomic because the message may come from a thread other than the test's.
void CountTakenVoices(int, const char* message, void*) {
  if (std::strstr(message, "Polyphony exceeded") != nullptr) ++voicestaken;
}

// Sixty keys struck at once and held by the pedal on each of the
// channels: far more voices sound at once than the synthesizer starts with
// room for. It takes more before a note could find none free, so no
// note takes another's voice while the full count would hold them all; a
// song that needs more than the full count takes voices as it always did.
TEST(SoundFontReduce, ChordsOfMoreVoicesThanTheSynthesizerStartsWithTakeNoneUnderTheFullCount) {
  if (!std::filesystem::exists(kDebianFont)) GTEST_SKIP() << kDebianFont << " is absent";
  if (Sys_MidiFontFile() != kDebianFont && std::filesystem::canonical(Sys_MidiFontFile()) != kDebianFont)
    GTEST_SKIP() << "the synthesizer reads another font";
  // Keys 30 to 89 make 60 notes a channel, 120 for two channels and 180 for three. Velocities run
  // from 60 to 109, key 30 getting 90, so none is 0 and turns into a release. Controller 64 at 127
  // holds the pedal, and the song contains no note-offs. Channel 2 is set up in both songs but
  // plays only when three channels are asked for.
  auto chords = [](int32_t channels) {
    std::vector<uint32_t> m = {Msg(0xC0, 0), Msg(0xC1, 48), Msg(0xC2, 0), Msg(0xB0, 64, 127), Msg(0xB1, 64, 127)};
    m.push_back(Msg(0xB2, 64, 127));
    for (uint32_t key = 30; key < 90; ++key)
      for (int32_t c = 0; c < channels; ++c) m.push_back(Msg(0x90 | static_cast<uint32_t>(c), key, 60 + key % 50));
    return m;
  };
  sysmidichannel_t start[16];
  for (int32_t c = 0; c < 16; ++c) start[c] = {c == 9 ? 128 : 0, true, c == 9 ? 128 : 0, 0};
  Sys_MidiFreeRun = true;
  Sys_MidiEventHook = OnMidiEvent;
  Sys_MidiRenderHook = OnMidiRender;
  bool loaded = false;
  Perform(nullptr, &loaded);  // the synthesizer's first take is its own
  fluid_set_log_function(FLUID_DBG, CountTakenVoices, nullptr);
  int32_t taken[2] = {};
  int32_t peak[2] = {};
  // The channel count less 2 indexes the results. At two voices a note the songs would need 240
  // and 360 voices, and the checks at the end require the full count to hold the first song and
  // not the second.
  for (int32_t channels : {2, 3}) {
    const std::vector<uint32_t> song = chords(channels);
    std::string error;
    const auto font = I_ReduceSoundFont(I_FileFontSource(kDebianFont), I_SongFontNeeds(song, start), error);
    ASSERT_NE(font, nullptr) << error;
    EXPECT_GE(font->notevoices, 2) << "a stereo piano note starts two voices";
    // Reset just before the take, so each song is charged only with its own taken voices. The
    // delta of 0 passed to Perform makes all the notes start together.
    voicestaken = 0;
    const std::vector<int16_t> take = Perform(font, &loaded, song, 0);
    EXPECT_TRUE(loaded) << "the synthesizer refused the reduced font";
    taken[channels - 2] = voicestaken;
    for (int16_t v : take) peak[channels - 2] = std::max<int32_t>(peak[channels - 2], std::abs(static_cast<int32_t>(v)));
  }
  fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
  Sys_MidiFreeRun = false;
  Sys_MidiEventHook = nullptr;
  Sys_MidiRenderHook = nullptr;
  EXPECT_EQ(taken[0], 0) << "two channels of held notes fit in the full count";
  EXPECT_GT(taken[1], 0) << "three channels of held notes need more than the full count";
  EXPECT_GT(peak[0], 500);
  EXPECT_GT(peak[1], 500);
}

// Two songs on one stream, the second playing a channel whose instrument
// and bank the first chose: each song gets its own reduced font before it
// starts (the second replacing the first), or the whole file plays both.
// The first song rings out before the second starts: the device renders
// ahead by as much as the thread gets to, so where a tail would be cut
// is not the same from take to take.
std::vector<int16_t> PerformTwoSongs(bool reduce) {
  // Called before each song, so what is returned at the end comes from the second song alone.
  auto capture = [] {
    std::lock_guard<std::mutex> guard(midirenderlock);
    midirendered.clear();
    midifirstevent = -1;
  };
  auto render = [](size_t frames) {
    for (int32_t i = 0; i < 2000; ++i) {
      {
        std::lock_guard<std::mutex> guard(midirenderlock);
        if (midirendered.size() >= 2 * frames) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  // The first song leaves channel 1 on bank 8, program 4, and channel 2 on program 40. The second
  // strikes both channels before any program change and later changes channel 1 without a bank
  // select, so a font reduced from its messages alone would lack what it plays.
  const std::vector<uint32_t> songs[2] = {
      {Msg(0xB1, 0, 8), Msg(0xC1, 4), Msg(0x91, 60, 100), Msg(0x81, 60), Msg(0xC2, 40), Msg(0x92, 70, 90), Msg(0x82, 70)},
      {Msg(0x91, 64, 110), Msg(0x92, 72, 100), Msg(0x99, 40, 100), Msg(0x81, 64), Msg(0xC1, 30), Msg(0x91, 50, 100),
       Msg(0x82, 72), Msg(0x81, 50)}};
  TSysMidiStream* stream = nullptr;
  if (Sys_MidiStreamOpen(stream, 0, nullptr, nullptr) != MIDI_NOERROR) return {};
  // Forgets the state of earlier songs, so each call starts from the same point and the takes do
  // not depend on the order in which they are made.
  I_ResetSongFont();
  if (!reduce) Sys_MidiStreamSetFont(stream, nullptr);
  // Declared outside the loop because the headers point into these bytes and both songs go to one
  // stream: the storage outlives the close.
  std::vector<char> events[2];
  sysmidihdr_t headers[2];
  for (int32_t song = 0; song < 2; ++song) {
    for (size_t i = 0; i < songs[song].size(); ++i) PutMidiEvent(events[song], i == 0 ? 0 : 6, songs[song][i]);
    // The font has to be in place before the song's events are queued. The preparation sees the
    // whole message list, since later changes and notes count too.
    if (reduce) I_PrepareSongFont(stream, songs[song]);
    capture();
    headers[song].data = events[song].data();
    headers[song].bufferlength = headers[song].bytesrecorded = static_cast<uint32_t>(events[song].size());
    Sys_MidiOutPrepareHeader(stream, &headers[song]);
    Sys_MidiStreamOut(stream, &headers[song]);
    Sys_MidiStreamRestart(stream);
    // Four seconds for the first song to ring out, one second for the second, which is the length
    // the result is cut to.
    render(song == 0 ? 4 * SYSMIDI_RATE : SYSMIDI_RATE);
    Sys_MidiOutReset(stream);
  }
  Sys_MidiStreamClose(stream);
  std::lock_guard<std::mutex> guard(midirenderlock);
  midirendered.resize(std::min(midirendered.size(), size_t{2 * SYSMIDI_RATE}));
  return midirendered;
}

TEST(SoundFontReduce, TheNextSongsFontKeepsTheInstrumentsTheSongBeforeChose) {
  if (!std::filesystem::exists(kDebianFont)) GTEST_SKIP() << kDebianFont << " is absent";
  if (Sys_MidiFontFile() != kDebianFont && std::filesystem::canonical(Sys_MidiFontFile()) != kDebianFont)
    GTEST_SKIP() << "the synthesizer reads another font";
  Sys_MidiFreeRun = true;
  Sys_MidiEventHook = OnMidiEvent;
  Sys_MidiRenderHook = OnMidiRender;
  PerformTwoSongs(false);  // the synthesizer's first take is its own
  const std::vector<int16_t> whole = PerformTwoSongs(false);
  const std::vector<int16_t> reduced = PerformTwoSongs(true);
  Sys_MidiFreeRun = false;
  Sys_MidiEventHook = nullptr;
  Sys_MidiRenderHook = nullptr;
  // The songs' font state lasts beyond the stream, so it is cleared for whatever test runs next.
  I_ResetSongFont();
  ASSERT_EQ(whole.size(), size_t{2 * SYSMIDI_RATE});
  int32_t peak = 0;
  // Looks only at the first quarter of the second's take, so the opening notes themselves must be
  // heard; a later note cannot make up for a silent start.
  for (size_t i = 0; i < 2 * SYSMIDI_RATE / 4; ++i) peak = std::max<int32_t>(peak, std::abs(static_cast<int32_t>(whole[i])));
  EXPECT_GT(peak, 500);
  ASSERT_EQ(reduced.size(), whole.size());
  size_t differ = 0;
  for (size_t i = 0; i < whole.size(); ++i) differ += whole[i] != reduced[i];
  // Found only for the failure message; it equals the size when the takes agree. Values alternate
  // left and right, so half of it is the frame.
  size_t first = 0;
  while (first < whole.size() && whole[first] == reduced[first]) ++first;
  EXPECT_EQ(differ, 0u) << "samples of " << whole.size() << ", the first at " << first;
}

}  // namespace
}  // namespace quarn
