// The first play of a MIDI song on the synthesizer: its font loaded, whole
// or reduced to what the song can sound (the reduction counted), then the
// song's bank and program changes and one note of each key it plays, which
// read the samples of the instruments they select. The song is E2M1's of
// the freedoom package on the system's General MIDI font; skipped without
// either.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/sys_midi.h"
#include "sound/i_midi.h"
#include "sound/i_soundfont.h"

namespace {

using namespace quarn;

const char* const kFreeIwad = "/usr/share/games/doom/freedoom1.wad";

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// The song's channel messages; empty without the IWAD.
std::vector<uint32_t> SongMessages() {
  std::ifstream in(kFreeIwad, std::ios::binary);
  const std::vector<uint8_t> wad((std::istreambuf_iterator<char>(in)), {});
  if (wad.size() < 12) return {};
  const uint32_t count = Le32(wad, 4), directory = Le32(wad, 8);
  for (uint32_t i = 0; i < count && directory + 16 * (i + 1) <= wad.size(); ++i) {
    const size_t e = directory + 16 * i;
    if (std::strncmp(reinterpret_cast<const char*>(wad.data() + e + 8), "D_E2M1", 8) != 0) continue;
    const uint32_t at = Le32(wad, e), size = Le32(wad, e + 4);
    if (at > wad.size() || size > wad.size() - at) return {};
    std::vector<uint32_t> messages;
    for (const midistreamitem_t& item : I_ConvertMidiFile(wad.data() + at, static_cast<int32_t>(size), 1))
      if (((item.event >> 24) & 0x3F) == 0 && (item.event & MEVT_F_LONG) == 0) messages.push_back(item.event);
    return messages;
  }
  return {};
}

// Bank selects, program changes and one note of each key, as the song has them.
void PlayFirstNotes(TSysMidiStream* stream, const std::vector<uint32_t>& messages) {
  std::set<uint32_t> played;
  for (uint32_t m : messages) {
    const uint32_t status = m & 0xF0;
    if (status == 0xC0 || (status == 0xB0 && ((m >> 8) & 0x7F) == 0)) Sys_MidiOutShortMsg(stream, m);
    if (status == 0x90 && ((m >> 16) & 0x7F) != 0 && played.insert(m & 0x7F0F).second) {
      Sys_MidiOutShortMsg(stream, m);
      Sys_MidiOutShortMsg(stream, (m & 0x7F0F) | 0x80);
    }
  }
}

void FirstPlay(benchmark::State& state, bool reduced) {
  const std::vector<uint32_t> messages = SongMessages();
  const std::string font = Sys_MidiFontFile();
  if (messages.empty() || font.empty()) {
    state.SkipWithError("needs the freedoom package and a General MIDI soundfont");
    return;
  }
  TSysMidiStream* stream = nullptr;
  if (Sys_MidiStreamOpen(stream, 0, nullptr, nullptr) != MIDI_NOERROR) {
    state.SkipWithError("no MIDI stream");
    return;
  }
  sysmidichannel_t start[16];
  Sys_MidiStreamChannels(stream, start);
  const sfneeds_t needs = I_SongFontNeeds(messages, start);
  // The synthesizer itself starts before the rounds.
  Sys_MidiStreamSetFont(stream, nullptr);
  Sys_MidiOutShortMsg(stream, 0xB0 | (121 << 8));
  std::string error;
  for (auto _ : state) {
    // From the other font, so that this one loads afresh.
    state.PauseTiming();
    Sys_MidiOutReset(stream);
    Sys_MidiStreamSetFont(stream, reduced ? nullptr : I_ReduceSoundFont(I_FileFontSource(font), needs, error));
    state.ResumeTiming();
    if (reduced)
      Sys_MidiStreamSetFont(stream, I_ReduceSoundFont(I_FileFontSource(font), needs, error));
    else
      Sys_MidiStreamSetFont(stream, nullptr);
    PlayFirstNotes(stream, messages);
  }
  Sys_MidiStreamClose(stream);
}

void BM_FirstMidiPlayWholeFont(benchmark::State& state) { FirstPlay(state, false); }
BENCHMARK(BM_FirstMidiPlayWholeFont)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_FirstMidiPlayReducedFont(benchmark::State& state) { FirstPlay(state, true); }
BENCHMARK(BM_FirstMidiPlayReducedFont)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace
