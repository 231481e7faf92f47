#pragma once
// The wave output device of the module and MP3 players: buffers of 16-bit
// PCM queued in order and played through one of the mixer's PCM streams.
// A buffer is done (WHDR_DONE, and the callback with WOM_DONE) once the
// mixer has taken all of it; the callback runs on the device's own thread
// and must only signal. Without an audio device the buffers drain at
// real-time pace, so that a player paced by its callbacks keeps time.
#include <cstdint>
#include <string>

#include "platform/sys_audio.h"

namespace quarn {

constexpr uint32_t WOM_OPEN = 955;
constexpr uint32_t WOM_CLOSE = 956;
constexpr uint32_t WOM_DONE = 957;

constexpr int32_t WAVE_MAPPER = -1;

// Result codes, with the system's texts in Sys_WaveOutErrorText.
constexpr int32_t MMSYSERR_NOERROR = 0;
constexpr int32_t MMSYSERR_INVALHANDLE = 5;
constexpr int32_t MMSYSERR_NOMEM = 7;
constexpr int32_t MMSYSERR_INVALPARAM = 11;
constexpr int32_t WAVERR_BADFORMAT = 32;
constexpr int32_t WAVERR_STILLPLAYING = 33;
constexpr int32_t WAVERR_UNPREPARED = 34;

constexpr uint32_t WHDR_DONE = 1;
constexpr uint32_t WHDR_PREPARED = 2;
constexpr uint32_t WHDR_INQUEUE = 16;

struct syswavehdr_t {
  char* data = nullptr;
  uint32_t bufferlength = 0;
  uint32_t bytesrecorded = 0;
  uintptr_t user = 0;
  uint32_t flags = 0;
};

class TSysWaveOut;

using syswavecallback_t = void (*)(TSysWaveOut* device, uint32_t message, void* instance, syswavehdr_t* header);

// Opens the device for 16-bit PCM of 1 or 2 channels at 8000..192000 Hz;
// the callback (may be null) gets WOM_OPEN now, WOM_DONE per buffer and
// WOM_CLOSE at close.
int32_t Sys_WaveOutOpen(TSysWaveOut*& device, int32_t deviceid, const syswaveformat_t& format,
                        syswavecallback_t callback, void* instance);
int32_t Sys_WaveOutPrepareHeader(TSysWaveOut* device, syswavehdr_t* header);
// WAVERR_STILLPLAYING while the buffer is queued.
int32_t Sys_WaveOutUnprepareHeader(TSysWaveOut* device, syswavehdr_t* header);
// Queues a prepared buffer; its bytes must stay until it is done.
int32_t Sys_WaveOutWrite(TSysWaveOut* device, syswavehdr_t* header);
// Marks every queued buffer done (with its callback) and drops what the
// mixer has not played yet.
int32_t Sys_WaveOutReset(TSysWaveOut* device);
// WAVERR_STILLPLAYING while buffers are queued; else closes the device,
// and the variable becomes nullptr.
int32_t Sys_WaveOutClose(TSysWaveOut*& device);
// Buffers queued and not yet done.
int32_t Sys_WaveOutQueued(TSysWaveOut* device);
std::string Sys_WaveOutErrorText(int32_t code);

}  // namespace quarn
