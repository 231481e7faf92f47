// The MIDI stream device's thread plays a queued buffer while the main
// thread rewrites controller events in it again and again through the
// device's edit routine: each event reaches the synthesizer as the last
// edit before it left it; position callbacks raised together each report
// their own event; two buffers that the main thread polls without the lock
// and queues again as soon as they come back play every event once, in
// order. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <utility>
#include <thread>
#include <vector>

#include "platform/sys_midi.h"

namespace quarn {
namespace {

constexpr int32_t EVENTS = 400;

void PutLong(std::vector<char>& out, size_t at, uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Written by the edits and read by the event hook: both run under the
// device's lock.
int32_t editedlevel = 0;
int32_t heardvolumes = 0;
int32_t wrongvolumes = 0;
std::atomic<bool> done{false};

void Hear(int64_t, uint32_t word) {
  if ((word & 0xF0) != 0xB0 || ((word >> 8) & 0xFF) != 7) return;
  ++heardvolumes;
  if (static_cast<int32_t>((word >> 16) & 0x7F) != editedlevel) ++wrongvolumes;
}

void OnDone(TSysMidiStream*, uint32_t message, void*, sysmidihdr_t*) {
  if (message == MOM_DONE) done = true;
}

struct edit_t {
  std::vector<char>* events;
  int32_t level;
};

void Rewrite(void* context) {
  const edit_t& e = *static_cast<edit_t*>(context);
  for (int32_t i = 1; i < EVENTS; ++i) (*e.events)[static_cast<size_t>(12 * i + 10)] = static_cast<char>(e.level);
  editedlevel = e.level;
}

TEST(SysMidiThread, EditedControllerEventsPlayAsTheLastEditLeftThem) {
  TSysMidiStream* stream = nullptr;
  if (Sys_MidiStreamOpen(stream, 0, OnDone, nullptr) != MIDI_NOERROR) GTEST_SKIP() << "no soundfont for the synthesizer";
  // A tempo of one millisecond a tick, then volume changes on channel 0
  // one tick apart.
  std::vector<char> events(12 * EVENTS, 0);
  PutLong(events, 8, (1u << 24) | 24000);
  for (int32_t i = 1; i < EVENTS; ++i) {
    PutLong(events, static_cast<size_t>(12 * i), 1);
    PutLong(events, static_cast<size_t>(12 * i + 8), 0xB0 | (7u << 8));
  }
  sysmidihdr_t header;
  header.data = events.data();
  header.bufferlength = header.bytesrecorded = static_cast<uint32_t>(events.size());
  heardvolumes = wrongvolumes = 0;
  editedlevel = 0;
  done = false;
  Sys_MidiEventHook = Hear;
  ASSERT_EQ(Sys_MidiOutPrepareHeader(stream, &header), MIDI_NOERROR);
  ASSERT_EQ(Sys_MidiStreamOut(stream, &header), MIDI_NOERROR);
  ASSERT_EQ(Sys_MidiStreamRestart(stream), MIDI_NOERROR);
  int32_t edits = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done && std::chrono::steady_clock::now() < deadline) {
    edit_t edit{&events, 1 + edits % 127};
    ASSERT_EQ(Sys_MidiStreamEdit(stream, Rewrite, &edit), MIDI_NOERROR);
    ++edits;
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  EXPECT_TRUE(done) << "the buffer did not come back";
  Sys_MidiStreamClose(stream);
  Sys_MidiEventHook = nullptr;
  EXPECT_EQ(heardvolumes, EVENTS - 1);
  EXPECT_EQ(wrongvolumes, 0);
  EXPECT_GT(edits, 10);
  edit_t edit{&events, 5};
  EXPECT_EQ(Sys_MidiStreamEdit(nullptr, Rewrite, &edit), MIDI_INVALHANDLE);
}

// The events the position callbacks report: status and value.
std::vector<std::pair<int32_t, int32_t>> reported;

void OnPosition(TSysMidiStream*, uint32_t message, void*, sysmidihdr_t* header) {
  if (message == MOM_DONE) done = true;
  if (message != MOM_POSITIONCB) return;
  const auto* e = reinterpret_cast<const uint8_t*>(header->data + header->offset);
  reported.emplace_back(e[8], e[10]);
}

TEST(SysMidiThread, EachPositionCallbackReportsItsOwnEvent) {
  TSysMidiStream* stream = nullptr;
  if (Sys_MidiStreamOpen(stream, 0, OnPosition, nullptr) != MIDI_NOERROR)
    GTEST_SKIP() << "no soundfont for the synthesizer";
  // Three volume changes due in the same block, and a note between them
  // that asks for no callback.
  const uint32_t words[] = {0xB0 | (7u << 8) | (10u << 16) | MEVT_F_CALLBACK, 0x90 | (60u << 8) | (100u << 16),
                            0xB1 | (7u << 8) | (20u << 16) | MEVT_F_CALLBACK,
                            0xB2 | (7u << 8) | (30u << 16) | MEVT_F_CALLBACK};
  std::vector<char> events(12 * std::size(words), 0);
  for (size_t i = 0; i < std::size(words); ++i) PutLong(events, 12 * i + 8, words[i]);
  sysmidihdr_t header;
  header.data = events.data();
  header.bufferlength = header.bytesrecorded = static_cast<uint32_t>(events.size());
  reported.clear();
  done = false;
  ASSERT_EQ(Sys_MidiOutPrepareHeader(stream, &header), MIDI_NOERROR);
  ASSERT_EQ(Sys_MidiStreamOut(stream, &header), MIDI_NOERROR);
  ASSERT_EQ(Sys_MidiStreamRestart(stream), MIDI_NOERROR);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Closing joins the thread: what it reported is complete and visible.
  Sys_MidiStreamClose(stream);
  ASSERT_TRUE(done) << "the buffer did not come back";
  const std::vector<std::pair<int32_t, int32_t>> want = {{0xB0, 10}, {0xB1, 20}, {0xB2, 30}};
  EXPECT_EQ(reported, want);
}

// The notes the synthesizer receives, in order (the hook runs under the
// device's lock; read after closing, which joins the thread).
std::vector<int32_t> notes;

void HearNote(int64_t, uint32_t word) {
  if ((word & 0xF0) == 0x90) notes.push_back(static_cast<int32_t>((word >> 8) & 0x7F));
}

TEST(SysMidiThread, BuffersPolledDoneAndQueuedAgainPlayEveryEventOnceInOrder) {
  TSysMidiStream* stream = nullptr;
  if (Sys_MidiStreamOpen(stream, 0, nullptr, nullptr) != MIDI_NOERROR) GTEST_SKIP() << "no soundfont for the synthesizer";
  // Blocks of a tempo of one millisecond a tick and notes one tick apart,
  // each block its own notes; two headers take turns over them the way
  // the music player feeds a score: a header seen done is unprepared,
  // pointed at the next block, prepared and queued again at once.
  constexpr int32_t BLOCKS = 24;
  constexpr int32_t NOTES = 6;
  constexpr int32_t PERBLOCK = NOTES + 1;
  std::vector<char> events(static_cast<size_t>(12 * PERBLOCK * BLOCKS), 0);
  std::vector<int32_t> want;
  for (int32_t b = 0; b < BLOCKS; ++b) {
    const size_t at = static_cast<size_t>(12 * PERBLOCK * b);
    PutLong(events, at + 8, (1u << 24) | 24000);
    for (int32_t i = 1; i <= NOTES; ++i) {
      const int32_t note = 30 + (b * NOTES + i) % 90;
      PutLong(events, at + static_cast<size_t>(12 * i), 1);
      PutLong(events, at + static_cast<size_t>(12 * i + 8), 0x90 | (static_cast<uint32_t>(note) << 8) | (100u << 16));
      want.push_back(note);
    }
  }
  notes.clear();
  Sys_MidiEventHook = HearNote;
  sysmidihdr_t headers[2];
  for (sysmidihdr_t& h : headers) h.flags = MHDR_DONE | MHDR_ISSTRM;
  int32_t next = 0;
  bool running = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto returned = [&] {
    return (Sys_MidiHeaderFlags(&headers[0]) & Sys_MidiHeaderFlags(&headers[1]) & MHDR_DONE) != 0;
  };
  while ((next < BLOCKS || !returned()) && std::chrono::steady_clock::now() < deadline) {
    for (sysmidihdr_t& h : headers) {
      if (next >= BLOCKS) break;
      if ((Sys_MidiHeaderFlags(&h) & MHDR_DONE) == 0) continue;
      if (h.data != nullptr) {
        ASSERT_EQ(Sys_MidiOutUnprepareHeader(stream, &h), MIDI_NOERROR);
      }
      h.data = events.data() + 12 * PERBLOCK * next;
      h.bufferlength = h.bytesrecorded = 12 * PERBLOCK;
      h.flags = MHDR_ISSTRM;
      ++next;
      ASSERT_EQ(Sys_MidiOutPrepareHeader(stream, &h), MIDI_NOERROR);
      if (!running) {
        ASSERT_EQ(Sys_MidiStreamRestart(stream), MIDI_NOERROR);
        running = true;
      }
      ASSERT_EQ(Sys_MidiStreamOut(stream, &h), MIDI_NOERROR);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const bool allback = next == BLOCKS && returned();
  Sys_MidiStreamClose(stream);
  Sys_MidiEventHook = nullptr;
  ASSERT_TRUE(allback) << "the buffers did not all come back: " << next << " of " << BLOCKS << " queued";
  EXPECT_EQ(notes, want);
}

}  // namespace
}  // namespace quarn
