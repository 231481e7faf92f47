/*
 * Plays queued 16-bit PCM buffers in order on a thread of the device's own. Write appends a header
 * to the queue and wakes that thread, which moves the bytes into a mixer stream or, with no
 * stream, counts them off against the clock. A finished header leaves the queue, is flagged done
 * and is then reported through the callback. The queue, the feed position and the header flags are
 * shared between the callers and the thread under one lock. A header must be prepared before it is
 * written, and the queue must be empty before the device closes.
 */
#include "platform/sys_waveout.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace quarn {

class TSysWaveOut {
 public:
  int32_t rate = 0;
  int32_t channels = 0;
  // Negative means no mixer stream, so Run paces by the clock; settled at open and not tried
  // again.
  int32_t stream = -1;
  syswavecallback_t callback = nullptr;
  void* instance = nullptr;

  // Guards queue, fed, quit and the header flags. The fields above are set before the thread
  // starts and stay fixed.
  std::mutex lock;
  std::condition_variable wake;
  std::deque<syswavehdr_t*> queue;  // in play order; the front is being fed
  uint32_t fed = 0;                 // bytes of the front buffer taken so far
  bool quit = false;
  std::thread thread;

  void Run();
  // Call without holding the lock: it is not recursive, and a callback that queues the next buffer
  // takes it.
  void Notify(uint32_t message, syswavehdr_t* header) {
    if (callback != nullptr) callback(this, message, instance, header);
  }
};

namespace {

constexpr int32_t SLICE_MS = 5;

}  // namespace

// Feeds the front buffer into the mixer stream as room allows, or, without
// a stream, lets it go at the pace it would play; done buffers get their
// callback outside the lock.
void TSysWaveOut::Run() {
  const int32_t framebytes = channels * 2;
  auto lastslice = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> guard(lock);
  while (!quit) {
    if (queue.empty()) {
      wake.wait(guard, [this] { return quit || !queue.empty(); });
      // Idle time must not count as playing time, or the next buffer would drain at once.
      lastslice = std::chrono::steady_clock::now();
      continue;
    }
    syswavehdr_t* header = queue.front();
    // A trailing partial frame is ignored: 1027 bytes of stereo count as 1024. A buffer shorter
    // than one frame is done immediately.
    const uint32_t length = header->bufferlength - header->bufferlength % static_cast<uint32_t>(framebytes);
    if (fed < length) {
      int32_t frames = static_cast<int32_t>((length - fed) / static_cast<uint32_t>(framebytes));
      int32_t taken;
      if (stream >= 0) {
        taken = Sys_AudioStreamWrite(stream, reinterpret_cast<const int16_t*>(header->data + fed), frames);
      } else {
        const auto now = std::chrono::steady_clock::now();
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - lastslice).count();
        const int64_t due = us * rate / 1000000;
        taken = static_cast<int32_t>(std::min<int64_t>(due, frames));
        // Advances only by the time of the frames taken, so the remainder carries over. At 22050
        // Hz, 5000 us give 110 frames, worth 4988 us; 12 us stay for the next slice.
        if (taken > 0) lastslice += std::chrono::microseconds(static_cast<int64_t>(taken) * 1000000 / rate);
      }
      fed += static_cast<uint32_t>(taken) * static_cast<uint32_t>(framebytes);
      if (fed < length) {
        // The wait releases the lock, so Reset may empty the queue meanwhile; the loop therefore
        // starts over from the front.
        wake.wait_for(guard, std::chrono::milliseconds(SLICE_MS));
        continue;
      }
    }
    queue.pop_front();
    fed = 0;
    // Cleared before the callback, so that the header can be written again or unprepared from then
    // on.
    header->flags = (header->flags & ~WHDR_INQUEUE) | WHDR_DONE;
    guard.unlock();
    Notify(WOM_DONE, header);
    guard.lock();
  }
}

int32_t Sys_WaveOutOpen(TSysWaveOut*& device, int32_t deviceid, const syswaveformat_t& format,
                        syswavecallback_t callback, void* instance) {
  device = nullptr;
  if (deviceid < WAVE_MAPPER) return MMSYSERR_INVALPARAM;
  if (format.formattag != 1 || format.bitspersample != 16 || format.channels < 1 || format.channels > 2 ||
      format.samplespersec < 8000 || format.samplespersec > 192000 ||
      format.blockalign != format.channels * 2)
    return WAVERR_BADFORMAT;
  auto* out = new TSysWaveOut;
  out->rate = format.samplespersec;
  out->channels = format.channels;
  out->callback = callback;
  out->instance = instance;
  out->stream = Sys_AudioIsOpen() ? Sys_AudioStreamOpen(out->rate, out->channels, 1) : -1;
  // Started last, since Run reads the fields set above.
  out->thread = std::thread([out] { out->Run(); });
  device = out;
  out->Notify(WOM_OPEN, nullptr);
  return MMSYSERR_NOERROR;
}

int32_t Sys_WaveOutPrepareHeader(TSysWaveOut* device, syswavehdr_t* header) {
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || header->data == nullptr) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> guard(device->lock);
  header->flags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

int32_t Sys_WaveOutUnprepareHeader(TSysWaveOut* device, syswavehdr_t* header) {
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  if (header == nullptr) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> guard(device->lock);
  if ((header->flags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
  header->flags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

int32_t Sys_WaveOutWrite(TSysWaveOut* device, syswavehdr_t* header) {
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  if (header == nullptr) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> guard(device->lock);
  if ((header->flags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
  if ((header->flags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
  header->flags = (header->flags & ~WHDR_DONE) | WHDR_INQUEUE;
  device->queue.push_back(header);
  device->wake.notify_all();
  return MMSYSERR_NOERROR;
}

int32_t Sys_WaveOutReset(TSysWaveOut* device) {
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  std::deque<syswavehdr_t*> returned;
  {
    std::lock_guard<std::mutex> guard(device->lock);
    // Taking the whole queue under the lock ensures that each header is reported once, either here
    // or by Run. These callbacks run on the caller's thread.
    returned.swap(device->queue);
    device->fed = 0;
    for (syswavehdr_t* header : returned) header->flags = (header->flags & ~WHDR_INQUEUE) | WHDR_DONE;
    if (device->stream >= 0) Sys_AudioStreamClear(device->stream);
  }
  for (syswavehdr_t* header : returned) device->Notify(WOM_DONE, header);
  return MMSYSERR_NOERROR;
}

int32_t Sys_WaveOutClose(TSysWaveOut*& device) {
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard<std::mutex> guard(device->lock);
    if (!device->queue.empty()) return WAVERR_STILLPLAYING;
    device->quit = true;
    device->wake.notify_all();
  }
  // Waits out a callback still running, so closing from WOM_DONE on the device's thread is not
  // allowed. The stream is closed only afterwards because Run writes to it.
  device->thread.join();
  if (device->stream >= 0) Sys_AudioStreamClose(device->stream);
  device->Notify(WOM_CLOSE, nullptr);
  delete device;
  device = nullptr;
  return MMSYSERR_NOERROR;
}

int32_t Sys_WaveOutQueued(TSysWaveOut* device) {
  if (device == nullptr) return 0;
  std::lock_guard<std::mutex> guard(device->lock);
  return static_cast<int32_t>(device->queue.size());
}

std::string Sys_WaveOutErrorText(int32_t code) {
  switch (code) {
    case MMSYSERR_NOERROR:
      return "The command completed successfully.";
    case MMSYSERR_INVALHANDLE:
      return "The specified device handle is invalid.";
    case MMSYSERR_NOMEM:
      return "Unable to allocate or lock memory.";
    case MMSYSERR_INVALPARAM:
      return "An invalid parameter was passed to a system function.";
    case WAVERR_BADFORMAT:
      return "Attempted to open with an unsupported waveform-audio format.";
    case WAVERR_STILLPLAYING:
      return "This operation cannot be performed while media data is still playing.";
    case WAVERR_UNPREPARED:
      return "The wave header was not prepared.";
    default:
      return "Undefined external error.";
  }
}

}  // namespace quarn
