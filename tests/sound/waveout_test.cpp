// The wave-out device: buffers come back in order once the mixer has taken
// them (or at real-time pace without a device), close waits for them, and
// reset hands them back at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/sys_audio.h"
#include "platform/sys_waveout.h"

namespace quarn {
namespace {

// Collects what the device reports through Note. The order list has no lock, so read it only after
// done shows that the awaited buffers have arrived.
struct returned_t {
  std::atomic<int32_t> opened{0}, done{0}, closed{0};
  std::vector<syswavehdr_t*> order;
};

// The header is stored before done is raised, so a thread that sees the new count also sees the
// entry.
void Note(TSysWaveOut*, uint32_t message, void* instance, syswavehdr_t* header) {
  auto* r = static_cast<returned_t*>(instance);
  if (message == WOM_OPEN) ++r->opened;
  if (message == WOM_CLOSE) ++r->closed;
  if (message == WOM_DONE) {
    r->order.push_back(header);
    ++r->done;
  }
}

// Builds 16-bit PCM with the derived fields in agreement: stereo at 48000 gives 4 bytes a frame
// and 192000 bytes a second.
syswaveformat_t Format(int32_t channels, int32_t rate = 48000) {
  syswaveformat_t f;
  f.formattag = 1;
  f.channels = static_cast<uint16_t>(channels);
  f.samplespersec = rate;
  f.avgbytespersec = rate * channels * 2;
  f.blockalign = static_cast<uint16_t>(channels * 2);
  f.bitspersample = 16;
  return f;
}

// Polls for about 2.5 seconds (500 times 5 ms) and then gives up, so a lost buffer fails the test
// instead of hanging it.
bool WaitFor(const std::atomic<int32_t>& value, int32_t want) {
  for (int32_t i = 0; i < 500 && value.load() < want; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return value.load() >= want;
}

TEST(WaveOut, RefusesFormatsItCannotPlay) {
  struct Case {
    syswaveformat_t format;
    int32_t result;
  } cases[] = {{Format(2), MMSYSERR_NOERROR}, {Format(1), MMSYSERR_NOERROR}, {Format(3), WAVERR_BADFORMAT},
               {Format(2, 4000), WAVERR_BADFORMAT}, {Format(2), WAVERR_BADFORMAT}};
  // Only the bit depth changes; the rest of the format stays acceptable, so the refusal comes from
  // this field.
  cases[4].format.bitspersample = 8;
  for (const Case& c : cases) {
    TSysWaveOut* device = nullptr;
    EXPECT_EQ(Sys_WaveOutOpen(device, WAVE_MAPPER, c.format, nullptr, nullptr), c.result);
    if (device != nullptr) {
      EXPECT_EQ(Sys_WaveOutClose(device), MMSYSERR_NOERROR);
    }
    // Holds on both paths: a refused open leaves the pointer null, and a successful close clears
    // it.
    EXPECT_EQ(device, nullptr);
  }
}

TEST(WaveOut, WithoutADeviceBuffersDrainAtRealTimePace) {
  // The pacing is tested without a mixer, so no earlier test may leave the audio open.
  ASSERT_FALSE(Sys_AudioIsOpen());
  returned_t r;
  TSysWaveOut* device = nullptr;
  ASSERT_EQ(Sys_WaveOutOpen(device, WAVE_MAPPER, Format(2), Note, &r), MMSYSERR_NOERROR);
  EXPECT_EQ(r.opened.load(), 1);
  std::vector<int16_t> pcm(4800 * 2);  // a tenth of a second each
  // The length is in bytes: 4800 frames of 4 bytes.
  syswavehdr_t a{reinterpret_cast<char*>(pcm.data()), 4800 * 4};
  // Copied before preparing, so b starts unprepared and has to be prepared itself.
  syswavehdr_t b = a;
  EXPECT_EQ(Sys_WaveOutWrite(device, &a), WAVERR_UNPREPARED);
  ASSERT_EQ(Sys_WaveOutPrepareHeader(device, &a), MMSYSERR_NOERROR);
  ASSERT_EQ(Sys_WaveOutPrepareHeader(device, &b), MMSYSERR_NOERROR);
  // Taken before the first write, so the measured time covers both buffers.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Sys_WaveOutWrite(device, &a), MMSYSERR_NOERROR);
  ASSERT_EQ(Sys_WaveOutWrite(device, &b), MMSYSERR_NOERROR);
  EXPECT_EQ(Sys_WaveOutUnprepareHeader(device, &a), WAVERR_STILLPLAYING);
  // A refused close leaves the device open, and the calls below go on using it. It sends no
  // WOM_CLOSE either, as the final count of 1 shows.
  EXPECT_EQ(Sys_WaveOutClose(device), WAVERR_STILLPLAYING);
  ASSERT_TRUE(WaitFor(r.done, 2));
  // Two tenths of a second of sound do not come back in much less.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  ASSERT_EQ(r.order.size(), 2u);
  EXPECT_EQ(r.order[0], &a);
  EXPECT_EQ(r.order[1], &b);
  EXPECT_NE(a.flags & WHDR_DONE, 0u);
  EXPECT_EQ(Sys_WaveOutUnprepareHeader(device, &a), MMSYSERR_NOERROR);
  EXPECT_EQ(Sys_WaveOutClose(device), MMSYSERR_NOERROR);
  EXPECT_EQ(r.closed.load(), 1);
}

TEST(WaveOut, BuffersReachTheMixerAndResetReturnsTheRest) {
  ASSERT_EQ(Sys_AudioOpenMemory(), SYS_SND_OK);
  returned_t r;
  TSysWaveOut* device = nullptr;
  ASSERT_EQ(Sys_WaveOutOpen(device, WAVE_MAPPER, Format(2), Note, &r), MMSYSERR_NOERROR);
  std::vector<int16_t> pcm(1000 * 2, 8000);
  syswavehdr_t first{reinterpret_cast<char*>(pcm.data()), 1000 * 4};
  Sys_WaveOutPrepareHeader(device, &first);
  Sys_WaveOutWrite(device, &first);
  // Nothing has been rendered yet: a buffer counts as done once the mixer has taken its data, not
  // when it is heard.
  ASSERT_TRUE(WaitFor(r.done, 1));
  std::vector<int16_t> out(1000 * 2);
  Sys_AudioRender(out.data(), 1000);
  int32_t peak = 0;
  for (int16_t v : out) peak = std::max(peak, static_cast<int32_t>(v));
  // Half the written level of 8000 is enough, which leaves room for scaling in the mixer.
  EXPECT_GT(peak, 4000);
  // Far more than the mixer stream holds: reset hands every buffer back.
  std::vector<int16_t> big(48000 * 2 * 3);
  // Four headers of three seconds share the same samples, twelve seconds in all.
  std::vector<syswavehdr_t> headers(4, syswavehdr_t{reinterpret_cast<char*>(big.data()), 48000 * 4 * 3});
  for (syswavehdr_t& h : headers) {
    Sys_WaveOutPrepareHeader(device, &h);
    Sys_WaveOutWrite(device, &h);
  }
  EXPECT_EQ(Sys_WaveOutReset(device), MMSYSERR_NOERROR);
  // The first buffer plus these four. No wait is needed, because reset has reported them by the
  // time it returns.
  EXPECT_EQ(r.done.load(), 5);
  EXPECT_EQ(Sys_WaveOutQueued(device), 0);
  EXPECT_EQ(Sys_WaveOutClose(device), MMSYSERR_NOERROR);
  // Restores the closed state that the pacing test asserts at its start.
  Sys_AudioClose();
}

}  // namespace
}  // namespace quarn
