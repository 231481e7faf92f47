/*
 * Plays one MP3 stream at a time by decoding it ahead into a mixer stream. I_PlayMP3 sets up the
 * decoder and the player, fills the queue once and then starts a thread that repeats Fill;
 * I_UpdateMP3 and I_ResumeMP3 call the same Fill from their own thread. The player's lock keeps
 * the decoder to one thread at a time, while the atomic flags make a running Fill leave its loop
 * early. I_StopMP3 joins the thread before it frees anything, and the source stream is only
 * borrowed.
 */
#include "sound/i_mp3.h"

#include <mpg123.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "platform/sys_audio.h"

namespace quarn {

void (*I_MP3QueuedHook)(const int16_t* samples, int32_t frames) = nullptr;

namespace {

constexpr int32_t MP3_AHEAD_DIVISOR = 5;  // a fifth of a second queued

// A negative count from the stream becomes -1, the error value of a read callback; 0 passes
// through as the end of the data.
ssize_t ReadStream(void* handle, void* buffer, size_t count) {
  auto* stream = static_cast<TDStream*>(handle);
  const int32_t want = count > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(count);
  const int32_t got = stream->Read(buffer, want);
  return got < 0 ? -1 : got;
}

// Works like lseek: the offset is turned into an absolute position, which may equal the size but
// not pass it. The position is read back, so a seek that lands elsewhere is reported as -1.
off_t SeekStream(void* handle, off_t offset, int whence) {
  auto* stream = static_cast<TDStream*>(handle);
  int64_t target = offset;
  if (whence == SEEK_CUR) target += stream->Position();
  if (whence == SEEK_END) target += stream->Size();
  if (target < 0 || target > stream->Size()) return -1;
  stream->Seek(static_cast<int32_t>(target), 0);
  return stream->Position() == target ? static_cast<off_t>(target) : -1;
}

// The one player.
struct mp3player_t {
  mpg123_handle* decoder = nullptr;
  TDStream* source = nullptr;
  // Negative when the mixer gave no stream; then nothing is decoded and no thread runs.
  int32_t stream = -1;
  int32_t rate = 0;
  int32_t channels = 0;
  std::atomic<bool> playing{false};
  std::atomic<bool> paused{false};
  std::atomic<int64_t> frames{0};
  std::mutex lock;  // the decoder, between the thread and the main thread
  std::thread thread;
};

mp3player_t* player = nullptr;
bool initialised = false;

// Opens the source again from its first byte: a fresh decoder state, so that
// every pass of the loop gives the same samples.
bool Reopen(mp3player_t& p) {
  mpg123_close(p.decoder);
  p.source->Seek(0, 0);
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  // The mixer stream was opened for one rate and channel count, so a reopened source with another
  // format counts as a failure.
  return mpg123_open_handle(p.decoder, p.source) == MPG123_OK &&
         mpg123_getformat(p.decoder, &rate, &channels, &encoding) == MPG123_OK && rate == p.rate &&
         channels == p.channels;
}

// Decodes until the stream holds a fifth of a second; false at a fault.
bool Fill(mp3player_t& p) {
  std::lock_guard<std::mutex> guard(p.lock);
  std::vector<int16_t> pcm(8192);
  int32_t restarts = 0;
  // At 44100 Hz the loop tops the queue up to 8820 frames. Both flags are tested again before each
  // block, so a stop or a pause waits for one block at most.
  while (p.playing && !p.paused && Sys_AudioStreamQueued(p.stream) < p.rate / MP3_AHEAD_DIVISOR) {
    size_t bytes = 0;
    const int result = mpg123_read(p.decoder, reinterpret_cast<unsigned char*>(pcm.data()), pcm.size() * 2, &bytes);
    // 16384 bytes are 8192 samples: 4096 stereo frames or 8192 mono ones. A read can deliver data
    // together with an end or error result, so the frames are queued before the result is
    // examined.
    const int32_t frames = static_cast<int32_t>(bytes / 2 / static_cast<size_t>(p.channels));
    if (frames > 0) {
      Sys_AudioStreamWrite(p.stream, pcm.data(), frames);
      if (I_MP3QueuedHook != nullptr) I_MP3QueuedHook(pcm.data(), frames);
      p.frames += frames;
      restarts = 0;
    }
    // Any decoded frame sets the count back to 0; the third end or fault in a row without one
    // makes Fill return false.
    if (result == MPG123_DONE || (result != MPG123_OK && result != MPG123_NEW_FORMAT && frames == 0)) {
      // The loop: from the first frame again; a stream that gives nothing
      // twice running is given up.
      if (++restarts > 2 || !Reopen(p)) return false;
    }
  }
  return true;
}

void Run(mp3player_t* p) {
  while (p->playing) {
    if (!p->paused && !Fill(*p)) break;
    // The sleep is outside Fill and so outside the lock, which leaves the other threads room to
    // take the decoder.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

void I_CreateMP3Player() {
  if (!initialised) initialised = mpg123_init() == MPG123_OK;
}

bool I_PlayMP3(TDStream* stream) {
  I_StopMP3();
  I_CreateMP3Player();
  if (stream == nullptr) return false;
  int error = 0;
  mpg123_handle* decoder = mpg123_new(nullptr, &error);
  if (decoder == nullptr) {
    I_WarningFmt("I_PlayMP3(): %s\r\n", mpg123_plain_strerror(error));
    return false;
  }
  mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  // All output formats are cleared, then signed 16-bit is allowed at each rate the library lists,
  // so what is decoded fits Fill's int16_t buffer.
  mpg123_format_none(decoder);
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i) mpg123_format(decoder, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  stream->Seek(0, 0);
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  if (mpg123_replace_reader_handle(decoder, ReadStream, SeekStream, nullptr) != MPG123_OK ||
      mpg123_open_handle(decoder, stream) != MPG123_OK ||
      mpg123_getformat(decoder, &rate, &channels, &encoding) != MPG123_OK || (channels != 1 && channels != 2)) {
    I_WarningFmt("I_PlayMP3(): No MP3 music in the stream (%s)\r\n", mpg123_strerror(decoder));
    mpg123_delete(decoder);
    return false;
  }
  player = new mp3player_t;
  player->decoder = decoder;
  player->source = stream;
  player->rate = static_cast<int32_t>(rate);
  player->channels = channels;
  player->stream = Sys_AudioStreamOpen(player->rate, channels, 1);
  // Must be set before Fill and the thread, since both loops end at once while it is false.
  player->playing = true;
  // The first fifth of a second here, so that music sounds from the next pass.
  if (player->stream >= 0) {
    Fill(*player);
    player->thread = std::thread(Run, player);
  }
  return true;
}

void I_StopMP3() {
  if (player == nullptr) return;
  player->playing = false;
  // The thread uses the decoder, the mixer stream and the player itself, so it has to end before
  // they are released.
  if (player->thread.joinable()) player->thread.join();
  if (player->stream >= 0) Sys_AudioStreamClose(player->stream);
  mpg123_close(player->decoder);
  mpg123_delete(player->decoder);
  delete player;
  player = nullptr;
}

void I_PauseMP3() {
  if (player == nullptr || player->paused) return;
  // Set before the lock is taken: a Fill in progress sees it, leaves its loop and gives the lock
  // up.
  player->paused = true;
  std::lock_guard<std::mutex> guard(player->lock);
  if (player->stream < 0) return;
  // What is queued but not yet heard is decoded again at the resume.
  const int32_t queued = Sys_AudioStreamQueued(player->stream);
  Sys_AudioStreamClear(player->stream);
  const off_t at = mpg123_tell(player->decoder);
  // With the decoder at frame 100000 and 5000 frames queued, it goes back to 95000 and the count
  // drops by 5000. Shortly after a loop restart the position can be smaller than the queue; then
  // nothing is rewound.
  if (at >= queued && mpg123_seek(player->decoder, at - queued, SEEK_SET) >= 0) player->frames -= queued;
}

void I_ResumeMP3() {
  if (player == nullptr || !player->paused) return;
  player->paused = false;
  if (player->stream >= 0) Fill(*player);
}

void I_UpdateMP3() {
  if (player != nullptr && player->stream >= 0 && player->playing && !player->paused) Fill(*player);
}

void I_ShutDownMP3() { I_StopMP3(); }

int32_t I_MP3Channels() { return player != nullptr ? player->channels : 0; }
int64_t I_MP3FramesDecoded() { return player != nullptr ? player->frames.load() : 0; }

}  // namespace quarn
