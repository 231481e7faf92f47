// The built-in replayers and the MIDI file converter: a second of music a
// round for the MOD and S3M replayers (the rate reads as times real time),
// a whole file a round for the converter.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "sound/i_midi.h"
#include "sound/i_modmusic.h"
#include "sound/libs3m.h"
#include "../../tests/sound/tracker_fixture.h"

namespace {

using namespace quarn;

// Every channel plays a looping square wave at its own note on row 0, with
// vibrato on every other row.
std::string ModModule(int32_t channels) {
  test::modspec_t spec;
  spec.channels = channels;
  // Four channels use the classic tag and other counts put the number before CH, so 32 gives 32CH.
  // A one-digit count would make only three characters, and the function then returns an empty
  // string.
  spec.id = channels == 4 ? "M.K." : std::to_string(channels) + "CH";
  spec.samples[0].amplitude = 30;
  for (int32_t c = 0; c < channels; ++c) {
    // Row 0 gives each channel its own period, 13 apart: 214, 227, 240 and 253 for four channels.
    spec.cells.push_back({0, 0, c, 214 + 13 * c, 1});
    for (int32_t r = 2; r < 64; r += 2) spec.cells.push_back({0, r, c, -1, 0, -1, 4, 0x34});
  }
  return spec.id.size() == 4 ? test::BuildMOD(spec) : std::string();
}

void BM_ModSecond(benchmark::State& state) {
  const std::string module = ModModule(static_cast<int32_t>(state.range(0)));
  modreplayer_t m;
  if (MOD_InitReplay(m, reinterpret_cast<const uint8_t*>(module.data()), static_cast<int32_t>(module.size()), 48000) != 0) {
    state.SkipWithError("no module");
    return;
  }
  std::vector<int16_t> out(48000 * 2);
  // The replayer keeps its position between rounds, so each round continues the song where the
  // last one stopped.
  for (auto _ : state) {
    MOD_FillBuffer(m, out.data(), 48000, 65535);
    benchmark::DoNotOptimize(out.data());
  }
  // A round renders one second, so rounds per second read directly as times real time.
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ModSecond)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_S3MSecond(benchmark::State& state) {
  test::s3mspec_t spec;
  spec.settings.clear();
  for (int32_t c = 0; c < 8; ++c) {
    // Channels 0 to 3 take settings 0 to 3 and the rest 12 to 15, which puts half on the left and
    // half on the right.
    spec.settings.push_back(static_cast<uint8_t>(c < 4 ? c : 8 + c));
    spec.cells.push_back({0, 0, c, 0x40 + c, 1, -1, 8, 0x34});
    for (int32_t r = 4; r < 64; r += 4) spec.cells.push_back({0, r, c, -1, 0, -1, 4, 0x01});
  }
  const std::string module = test::BuildS3M(spec);
  s3mreplayer_t s;
  S3M_Init(s, 48000);
  if (S3M_Load(s, reinterpret_cast<const uint8_t*>(module.data()), static_cast<int32_t>(module.size())) != 0) {
    state.SkipWithError("no module");
    return;
  }
  S3M_Start(s);
  // Four bytes a frame, for 16-bit stereo. S3M_Render is given the size in bytes, whereas
  // MOD_FillBuffer takes frames.
  std::vector<uint8_t> out(48000 * 4);
  for (auto _ : state) {
    // A song that has ended is started again, so later rounds do not measure an idle replayer.
    if (!s.active) S3M_Start(s);
    S3M_Render(s, out.data(), static_cast<int32_t>(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_S3MSecond)->Unit(benchmark::kMillisecond);

// A format-1 file of 16 tracks and 8000 events, about the size of a game's
// MIDI song.
std::string MidiSong() {
  // Writes a MIDI variable-length number: seven bits a byte, with the high bit set on all but the
  // last. 200 becomes 0x81 0x48, and 0 still gives one byte.
  auto vlq = [](uint32_t v) {
    std::string s(1, static_cast<char>(v & 0x7F));
    while ((v >>= 7) != 0) s.insert(s.begin(), static_cast<char>(0x80 | (v & 0x7F)));
    return s;
  };
  // Chunk lengths in a MIDI file have the high byte first.
  auto big32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>(v & 0xFF)};
  };
  // The length 14 is passed explicitly because the text contains zero bytes, which would otherwise
  // end it early. It declares format 1, 16 tracks and 192 ticks to the quarter note.
  std::string s("MThd\0\0\0\6\0\1\0\x10\0\xC0", 14);
  for (int32_t t = 0; t < 16; ++t) {
    std::string body;
    // Only the first track sets the tempo: 0x07A120 is 500000 microseconds a quarter note, or 120
    // beats a minute.
    if (t == 0) body += vlq(0) + std::string("\xFF\x51\x03\x07\xA1\x20", 6);
    // Each pass adds a note-on and a note-off, so 16 tracks make 8000 events. A pass lasts 18
    // ticks on track 0 and 33 on track 15, so the tracks drift apart and their events interleave
    // in time.
    for (int32_t i = 0; i < 250; ++i) {
      body += vlq(static_cast<uint32_t>(12 + t)) + static_cast<char>(0x90 | t) + static_cast<char>(40 + i % 40) + '\x64';
      body += vlq(6) + static_cast<char>(0x80 | t) + static_cast<char>(40 + i % 40) + '\0';
    }
    body += vlq(0) + std::string("\xFF\x2F\x00", 3);
    // The length covers the events alone, without the eight bytes of tag and length, so the body
    // has to be complete first.
    s += "MTrk" + big32(static_cast<uint32_t>(body.size())) + body;
  }
  return s;
}

void Quiet(const std::string&) {}

void BM_MidiFileConvert(benchmark::State& state) {
  OutputHook = Quiet;
  const std::string song = MidiSong();
  for (auto _ : state) {
    const auto items = I_ConvertMidiFile(reinterpret_cast<const uint8_t*>(song.data()), static_cast<int32_t>(song.size()), 1);
    // One item more than the 8000 note events; any other count means that the song was not
    // converted in full.
    if (items.size() != 8001) state.SkipWithError("not converted");
    benchmark::DoNotOptimize(items.data());
  }
}
BENCHMARK(BM_MidiFileConvert)->Unit(benchmark::kMicrosecond);

}  // namespace
