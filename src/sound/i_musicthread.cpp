/*
 * Runs a music player on a thread of its own. Play starts the thread, Run lets the derived class
 * load the data, and PlayLoop then renders and queues buffers until a stop is posted or the device
 * reports an error. The main thread steers through the atomic command word, while the running flag
 * tells it whether the thread is still at work. A derived player has to call Stop in its own
 * destructor, because the thread calls its Load and Fill.
 */
#include "sound/i_musicthread.h"

#include <chrono>
#include <vector>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "platform/sys_threads.h"
#include "platform/sys_waveout.h"

namespace quarn {

namespace {

// The instance is the semaphore PlayLoop gave at open; one post stands for one buffer handed back.
void ReleaseOnDone(TSysWaveOut*, uint32_t message, void* instance, syswavehdr_t*) {
  if (message == WOM_DONE) static_cast<TSysSemaphore*>(instance)->Post();
}

void Sleep(int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

// Clamped first, so the result stays in 0..65535: volume 8 gives 34952, 15 gives 65535.
int32_t I_PlayerVolumeMultiplier(int32_t volume) { return ClampInt(volume, 0, 15) * 4369; }

TWaveMusicPlayer::~TWaveMusicPlayer() {
  // The derived player is gone by now: its owner stops it first.
  if (thread.joinable()) {
    command = PLAYER_STOP;
    thread.join();
  }
}

void TWaveMusicPlayer::Play(const uint8_t* data, int32_t size) {
  Stop();
  data_ = data;
  size_ = size;
  command = PLAYER_PLAY;
  // Set before the thread exists, so a Pause during loading is already accepted.
  running = 1;
  thread = std::thread([this] { Run(); });
}

void TWaveMusicPlayer::Pause() {
  if (Running()) command = PLAYER_PAUSE;
}

void TWaveMusicPlayer::Resume() {
  // Replaces a pause and no other command, so a posted stop is not overwritten.
  if (Running() && command.load() == PLAYER_PAUSE) command = PLAYER_RESUME;
}

void TWaveMusicPlayer::Stop() {
  // A thread that ended by itself is still joinable, and Play could not assign a new one over it
  // without ending the program.
  if (thread.joinable()) {
    command = PLAYER_STOP;
    thread.join();
  }
  command = PLAYER_IDLE;
  running = 0;
  data_ = nullptr;
  size_ = 0;
}

void TWaveMusicPlayer::SetVolume(int32_t volume) { multiplier = I_PlayerVolumeMultiplier(volume); }

void TWaveMusicPlayer::Run() {
  rendered = 0;
  if (Load(data_.load(), size_.load())) PlayLoop();
  running = 0;
}

void TWaveMusicPlayer::PlayLoop() {
  // Starts with a count of eight, as no buffer is queued yet. The callback uses it, so the device
  // must be closed before this function returns.
  TSysSemaphore free(WAVEPLAYER_BUFFERS);
  syswaveformat_t format;
  format.formattag = 1;
  format.channels = 2;
  format.samplespersec = WAVEPLAYER_RATE;
  format.avgbytespersec = WAVEPLAYER_RATE * 4;
  format.blockalign = 4;
  format.bitspersample = 16;
  TSysWaveOut* device = nullptr;
  int32_t result = Sys_WaveOutOpen(device, WAVE_MAPPER, format, ReleaseOnDone, &free);
  if (result != MMSYSERR_NOERROR) {
    // A thread cannot stop the program: the music stays silent instead.
    I_WarningFmt("CheckMMError(): %s\r\n", Sys_WaveOutErrorText(result));
    return;
  }
  // Allocated once and not resized, since the device holds pointers into the queued buffers.
  std::vector<std::vector<int16_t>> buffers(WAVEPLAYER_BUFFERS,
                                            std::vector<int16_t>(static_cast<size_t>(WAVEPLAYER_FRAMES) * 2));
  std::vector<syswavehdr_t> headers(WAVEPLAYER_BUFFERS);
  int32_t next = 0;
  for (;;) {
    // Wait for a free buffer, answering stop while the device holds them all.
    while (!free.WaitFor(20))
      if (command.load() == PLAYER_STOP) break;
    while (command.load() == PLAYER_PAUSE) Sleep(10);
    // Stop also ends the pause loop by replacing its command, so it is tested before rendering.
    if (command.load() == PLAYER_STOP) break;
    syswavehdr_t& header = headers[static_cast<size_t>(next)];
    Fill(buffers[static_cast<size_t>(next)].data(), WAVEPLAYER_FRAMES);
    ++rendered;
    result = Sys_WaveOutUnprepareHeader(device, &header);
    header.data = reinterpret_cast<char*>(buffers[static_cast<size_t>(next)].data());
    header.bufferlength = WAVEPLAYER_FRAMES * 4;
    if (result == MMSYSERR_NOERROR) result = Sys_WaveOutPrepareHeader(device, &header);
    if (result == MMSYSERR_NOERROR) result = Sys_WaveOutWrite(device, &header);
    if (result != MMSYSERR_NOERROR) {
      I_WarningFmt("CheckMMError(): %s\r\n", Sys_WaveOutErrorText(result));
      break;
    }
    // Buffers are reused in the order they were written, which matches the count only if the
    // device returns them in that order.
    next = (next + 1) % WAVEPLAYER_BUFFERS;
  }
  // Hand the queued buffers back at once rather than playing them out.
  Sys_WaveOutReset(device);
  while (Sys_WaveOutClose(device) == WAVERR_STILLPLAYING) Sleep(100);
}

}  // namespace quarn
