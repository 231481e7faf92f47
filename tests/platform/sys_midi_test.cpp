// The MIDI stream device over the synthesizer: queued events sound, and the
// same events played from a fresh open render the same samples every time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sys_midi.h"
#include "support/midi_capture.h"

namespace quarn {
namespace {

using test::midifirstevent;
using test::midirendered;
using test::midirenderlock;
using test::OnMidiEvent;
using test::OnMidiRender;
using test::PutMidiEvent;

// An organ on channel 0: a chord and a bend.
std::vector<char> OrganPhrase() {
  std::vector<char> events;
  PutMidiEvent(events, 0, 0xC0 | (19 << 8));
  PutMidiEvent(events, 0, 0x90 | (60 << 8) | (100 << 16));
  PutMidiEvent(events, 6, 0x90 | (64 << 8) | (90 << 16));
  PutMidiEvent(events, 6, 0xE0 | (0x10 << 8) | (0x50 << 16));  // a bend up
  PutMidiEvent(events, 6, 0x80 | (60 << 8));
  PutMidiEvent(events, 6, 0x80 | (64 << 8));
  return events;
}

// What is done to a stream between its open and its first play.
using beforeplay_t = void (*)(TSysMidiStream*);

// Plays the events from a fresh open and returns what the synthesizer
// rendered from the first event, at least the frames; empty without a device.
std::vector<int16_t> Perform(size_t frames, std::vector<char> events = OrganPhrase(), beforeplay_t before = nullptr) {
  {
    std::lock_guard<std::mutex> guard(midirenderlock);
    midirendered.clear();
    midifirstevent = -1;
  }
  TSysMidiStream* stream = nullptr;
  if (Sys_MidiStreamOpen(stream, 0, nullptr, nullptr) != MIDI_NOERROR) return {};
  if (before != nullptr) before(stream);
  sysmidihdr_t header;
  header.data = events.data();
  header.bufferlength = header.bytesrecorded = static_cast<uint32_t>(events.size());
  EXPECT_EQ(Sys_MidiOutPrepareHeader(stream, &header), MIDI_NOERROR);
  EXPECT_EQ(Sys_MidiStreamOut(stream, &header), MIDI_NOERROR);
  EXPECT_EQ(Sys_MidiStreamRestart(stream), MIDI_NOERROR);
  // Rendered at the pace of real time without a sound device.
  for (int32_t i = 0; i < 1000; ++i) {
    {
      std::lock_guard<std::mutex> guard(midirenderlock);
      if (midirendered.size() >= 2 * frames) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Sys_MidiStreamClose(stream);
  std::lock_guard<std::mutex> guard(midirenderlock);
  return midirendered;
}

TEST(SysMidi, AFreshStreamStartsFromSilenceAndPlaysThePhraseAlike) {
  Sys_MidiEventHook = OnMidiEvent;
  Sys_MidiRenderHook = OnMidiRender;
  const size_t frames = SYSMIDI_RATE / 2;  // the phrase lasts 0.37 s at the default tempo
  std::vector<std::vector<int16_t>> takes;
  for (int32_t i = 0; i < 3; ++i) takes.push_back(Perform(frames));
  Sys_MidiEventHook = nullptr;
  Sys_MidiRenderHook = nullptr;
  if (takes[0].empty()) GTEST_SKIP() << "no soundfont for the synthesizer";
  for (size_t t = 0; t < takes.size(); ++t) {
    SCOPED_TRACE(t);
    const std::vector<int16_t>& take = takes[t];
    ASSERT_GE(take.size(), 2 * frames);
    // The notes start at nothing: no tail of the take before is heard.
    for (size_t i = 0; i < 16; ++i) EXPECT_LE(std::abs(static_cast<int32_t>(take[i])), 2) << "sample " << i;
    int32_t peak = 0;
    for (size_t i = 0; i < 2 * frames; ++i) peak = std::max(peak, std::abs(static_cast<int32_t>(take[i])));
    EXPECT_GT(peak, 500);
    // The synthesizer's own rounding may differ by a few steps, no more.
    if (t == 0) continue;
    int32_t worst = 0;
    for (size_t i = 0; i < 2 * frames; ++i)
      worst = std::max(worst, std::abs(static_cast<int32_t>(take[i]) - takes[0][i]));
    EXPECT_LE(worst, 8);
  }
}

// The largest difference between two takes over the frames.
int32_t Worst(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t frames) {
  int32_t worst = 0;
  for (size_t i = 0; i < 2 * frames && i < a.size() && i < b.size(); ++i)
    worst = std::max(worst, std::abs(static_cast<int32_t>(a[i]) - b[i]));
  return worst;
}

// A channel that plays before any program change sounds the instrument a
// reset gives it (the piano, the drum kit on channel 9), also after a bank
// selection, just as when that instrument is chosen outright; one that had
// a change sounds what the change chose.
TEST(SysMidi, AChannelWithoutAProgramChangePlaysItsDefaultInstrument) {
  Sys_MidiEventHook = OnMidiEvent;
  Sys_MidiRenderHook = OnMidiRender;
  const size_t frames = SYSMIDI_RATE / 4;
  auto phrase = [](int channel, std::vector<uint32_t> before) {
    std::vector<char> events;
    for (uint32_t word : before) PutMidiEvent(events, 0, word | static_cast<uint32_t>(channel));
    PutMidiEvent(events, 0, 0x90 | channel | (48 << 8) | (110 << 16));
    PutMidiEvent(events, 12, 0x80 | channel | (48 << 8));
    return events;
  };
  struct Case {
    const char* what;
    int channel;
    std::vector<uint32_t> played, chosen;
  };
  const Case cases[] = {
      {"piano", 0, {}, {0xC0}},
      {"piano on another channel", 5, {}, {0xC0}},
      {"drum kit", 9, {}, {0xC0}},
      {"piano after a bank selection", 0, {0xB0 | (8 << 16)}, {0xC0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int16_t> played = Perform(frames, phrase(c.channel, c.played));
    if (played.empty()) GTEST_SKIP() << "no soundfont for the synthesizer";
    const std::vector<int16_t> chosen = Perform(frames, phrase(c.channel, c.chosen));
    ASSERT_GE(played.size(), 2 * frames);
    ASSERT_GE(chosen.size(), 2 * frames);
    EXPECT_LE(Worst(played, chosen, frames), 8);
  }
  // A program change is held until the channel's next note, the bank
  // selected at the change kept: what sounds is what the change chose then.
  const Case held[] = {
      {"a bank selected after the change", 0, {0xC0 | (4 << 8), 0xB0 | (8 << 16)}, {0xC0 | (4 << 8)}},
      {"a bank selected before the change", 0, {0xB0 | (8 << 16), 0xC0 | (4 << 8), 0xB0}, {0xB0 | (8 << 16), 0xC0 | (4 << 8)}},
      {"the last of two changes", 0, {0xC0 | (40 << 8), 0xC0 | (4 << 8)}, {0xC0 | (4 << 8)}},
      {"a change on the drum channel", 9, {0xC0 | (16 << 8)}, {0xC0 | (16 << 8)}},
  };
  for (const Case& c : held) {
    SCOPED_TRACE(c.what);
    const std::vector<int16_t> played = Perform(frames, phrase(c.channel, c.played));
    const std::vector<int16_t> chosen = Perform(frames, phrase(c.channel, c.chosen));
    ASSERT_GE(played.size(), 2 * frames);
    ASSERT_GE(chosen.size(), 2 * frames);
    EXPECT_LE(Worst(played, chosen, frames), 8);
  }
  // The bank the change was made in tells: Detuned EP 1 (8:4) is not 0:4.
  EXPECT_GT(Worst(Perform(frames, phrase(0, {0xC0 | (4 << 8)})),
                  Perform(frames, phrase(0, {0xB0 | (8 << 16), 0xC0 | (4 << 8)})), frames),
            200);
  // The comparison tells instruments apart: an organ is not the piano.
  EXPECT_GT(Worst(Perform(frames, phrase(0, {})), Perform(frames, phrase(0, {0xC0 | (19 << 8)})), frames), 200);
  Sys_MidiEventHook = nullptr;
  Sys_MidiRenderHook = nullptr;
}

// The synthesizer and its font load when a stream first plays or takes a
// message, not at the open: what was set on the stream before still holds
// when it sounds, as it did when everything loaded at the open.
TEST(SysMidi, WhatIsSetBeforeTheFirstPlayHoldsWhenTheStreamSounds) {
  Sys_MidiEventHook = OnMidiEvent;
  Sys_MidiRenderHook = OnMidiRender;
  const size_t frames = SYSMIDI_RATE / 4;
  // The phrase without its program change: the channel's instrument comes
  // from before the play.
  std::vector<char> noprogram = OrganPhrase();
  noprogram.erase(noprogram.begin(), noprogram.begin() + 12);
  const std::vector<int16_t> organ = Perform(frames);
  if (organ.empty()) GTEST_SKIP() << "no soundfont for the synthesizer";
  const std::vector<int16_t> quiet = Perform(frames, OrganPhrase(), [](TSysMidiStream* s) {
    EXPECT_EQ(Sys_MidiOutSetVolume(s, 0x4000), MIDI_NOERROR);
  });
  const std::vector<int16_t> silent = Perform(frames, OrganPhrase(), [](TSysMidiStream* s) {
    EXPECT_EQ(Sys_MidiOutSetVolume(s, 0), MIDI_NOERROR);
  });
  const std::vector<int16_t> chosen = Perform(frames, noprogram, [](TSysMidiStream* s) {
    EXPECT_EQ(Sys_MidiOutShortMsg(s, 0xC0 | (19 << 8)), MIDI_NOERROR);
  });
  // A reset before the first play leaves the open's state.
  const std::vector<int16_t> reset = Perform(frames, OrganPhrase(), [](TSysMidiStream* s) {
    EXPECT_EQ(Sys_MidiOutReset(s), MIDI_NOERROR);
  });
  Sys_MidiEventHook = nullptr;
  Sys_MidiRenderHook = nullptr;
  auto peak = [&](const std::vector<int16_t>& take) {
    int32_t p = 0;
    for (size_t i = 0; i < 2 * frames && i < take.size(); ++i) p = std::max(p, std::abs(static_cast<int32_t>(take[i])));
    return p;
  };
  ASSERT_GE(quiet.size(), 2 * frames);
  ASSERT_GE(chosen.size(), 2 * frames);
  ASSERT_GE(reset.size(), 2 * frames);
  EXPECT_GT(peak(organ), 500);
  EXPECT_LT(peak(quiet), peak(organ) * 2 / 5);
  EXPECT_GT(peak(quiet), peak(organ) / 8);
  EXPECT_LE(peak(silent), 2);
  EXPECT_LE(Worst(chosen, organ, frames), 8);
  EXPECT_LE(Worst(reset, organ, frames), 8);
}

}  // namespace
}  // namespace quarn
