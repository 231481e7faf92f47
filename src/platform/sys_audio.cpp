#include "platform/sys_audio.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

// The voice loop is built twice, the wider vector form chosen at run time
// where the processor has it; not in the sanitizer builds, whose run-time
// libraries do not start before such a choice is made.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUARN_NO_CLONES 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUARN_NO_CLONES 1
#endif
#if defined(QUARN_NO_CLONES)
#define QUARN_VECTOR_CLONES
#else
#define QUARN_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif

namespace quarn {

// One sound in its own format. The bytes are what the owner wrote; the
// mixer reads a 16-bit copy resampled to the device rate when the buffer is
// unlocked (a buffer's rate never changes), so that mixing is a straight
// run over memory.
class TSysSoundBuffer {
 public:
  syswaveformat_t format;
  std::vector<uint8_t> bytes;
  std::vector<int16_t> mix;
  int32_t frames = 0;     // in the sound's own rate
  int32_t mixframes = 0;  // at the device rate
  bool locked = false;
  // Read without the lock by the main thread; changed under it.
  std::atomic<bool> playing{false};
  int32_t voice = -1;
  int32_t position = 0;  // device frames
  uint64_t step = 0;     // own frames per device frame, 32.32
  int32_t volume = 0;
  int32_t pan = 0;
  int32_t gainleft = 65536;  // 16.16
  int32_t gainright = 65536;
};

namespace {

struct audiostream_t {
  bool used = false;
  int32_t rate = 0;
  int32_t channels = 0;
  std::vector<int16_t> ring;
  int32_t capacity = 0;  // frames
  int32_t head = 0;      // first queued frame
  int32_t count = 0;     // frames queued
  uint64_t fraction = 0;  // between the head frame and the next, 0.32
  uint64_t step = 0;
  int32_t gain = 65536;
};

// The one lock: the audio thread holds it while it mixes a block, the main
// thread while it changes a voice or a stream.
std::mutex mixlock;
bool mixeropen = false;
bool memorysink = false;
SDL_AudioDeviceID device = 0;
std::string errortext;
TSysSoundBuffer* voices[SYS_NUMVOICES] = {};
audiostream_t streams[SYS_NUMSTREAMS];
std::vector<int32_t> accum;

int32_t IntMinA(int32_t a, int32_t b) { return a < b ? a : b; }

constexpr int32_t MIXBLOCK = 1024;

uint64_t StepFor(int32_t rate) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(rate)) << 32) / static_cast<uint64_t>(SYS_AUDIORATE);
}

// 16.16 gains of 0 .. -10000 hundredths of a decibel, made when the mixer
// opens; 0 dB is exactly 65536.
std::vector<int32_t> gaintable;

void MakeGainTable() {
  if (!gaintable.empty()) return;
  gaintable.resize(static_cast<size_t>(-SYS_VOLUME_MIN) + 1);
  for (int32_t h = 0; h < -SYS_VOLUME_MIN; ++h)
    gaintable[static_cast<size_t>(h)] = static_cast<int32_t>(std::lrint(65536.0 * std::pow(10.0, -h / 2000.0)));
  gaintable[static_cast<size_t>(-SYS_VOLUME_MIN)] = 0;
}

int32_t GainOf(int32_t hundredths) {
  if (hundredths >= 0) return 65536;
  if (hundredths <= SYS_VOLUME_MIN) return 0;
  if (gaintable.empty()) return static_cast<int32_t>(std::lrint(65536.0 * std::pow(10.0, hundredths / 2000.0)));
  return gaintable[static_cast<size_t>(-hundredths)];
}

void UpdateGains(TSysSoundBuffer& b) {
  const int32_t both = b.volume;
  b.gainleft = GainOf(both + (b.pan > 0 ? -b.pan : 0));
  b.gainright = GainOf(both + (b.pan < 0 ? b.pan : 0));
}

void DropVoice(TSysSoundBuffer& b) {
  if (b.voice >= 0 && voices[b.voice] == &b) voices[b.voice] = nullptr;
  b.voice = -1;
  b.playing = false;
}

// Adds one voice's next frames to the two sums; frees its voice at the end.
QUARN_VECTOR_CLONES void MixVoice(TSysSoundBuffer& b, int32_t* __restrict accl, int32_t* __restrict accr, int32_t frames) {
  const int32_t n = IntMinA(b.mixframes - b.position, frames);
  if (n <= 0) {
    DropVoice(b);
    return;
  }
  const int32_t gl = b.gainleft;
  const int32_t gr = b.gainright;
  if (b.format.channels == 1) {
    const int16_t* __restrict d = b.mix.data() + b.position;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t x = d[i];
      accl[i] += (x * gl) >> 16;
      accr[i] += (x * gr) >> 16;
    }
  } else {
    const int16_t* __restrict d = b.mix.data() + static_cast<size_t>(b.position) * 2;
    for (int32_t i = 0; i < n; ++i) {
      accl[i] += (d[2 * i] * gl) >> 16;
      accr[i] += (d[2 * i + 1] * gr) >> 16;
    }
  }
  b.position += n;
  if (b.position >= b.mixframes) DropVoice(b);
}

void MixStream(audiostream_t& s, int32_t* accl, int32_t* accr, int32_t frames) {
  const int32_t ch = s.channels;
  for (int32_t i = 0; i < frames && s.count > 0; ++i) {
    const int32_t next = s.count > 1 ? (s.head + 1) % s.capacity : s.head;
    const int32_t frac = static_cast<int32_t>((s.fraction >> 17) & 0x7FFF);
    const int16_t* a = &s.ring[static_cast<size_t>(s.head * ch)];
    const int16_t* b = &s.ring[static_cast<size_t>(next * ch)];
    const int32_t l = a[0] + (((b[0] - a[0]) * frac) >> 15);
    const int32_t r = ch == 2 ? a[1] + (((b[1] - a[1]) * frac) >> 15) : l;
    accl[i] += (l * s.gain) >> 16;
    accr[i] += (r * s.gain) >> 16;
    s.fraction += s.step;
    while (s.fraction >= (static_cast<uint64_t>(1) << 32) && s.count > 0) {
      s.fraction -= static_cast<uint64_t>(1) << 32;
      s.head = (s.head + 1) % s.capacity;
      --s.count;
    }
  }
}

// The output stage's gain, 16.16: 1.0 until the sum of the voices and
// streams goes past full scale, then low enough to bring the block's peak
// to LIMITPEAK, and back towards 1.0 by a quarter of the way each block
// after (about a third of a second from half gain).
constexpr int64_t UNITYGAIN = 65536;
constexpr int64_t LIMITPEAK = 32000;
int64_t outputgain = UNITYGAIN;

int16_t Saturate(int64_t x) { return static_cast<int16_t>(x > 32767 ? 32767 : (x < -32768 ? -32768 : x)); }

// Music and effects each fill the range on their own, so their sum often
// goes past it; cutting the sum off there would square the waves into runs
// of full-scale samples. Instead the whole block is turned down until its
// peak fits: what fits is passed on unchanged.
void LimitBlock(const int32_t* accl, const int32_t* accr, int32_t n, int16_t* out) {
  int32_t high = 0, low = 0;
  for (int32_t i = 0; i < n; ++i) {
    high = std::max({high, accl[i], accr[i]});
    low = std::min({low, accl[i], accr[i]});
  }
  int64_t fits = UNITYGAIN;
  if (high > 32767 || low < -32768)
    fits = (LIMITPEAK << 16) / std::max<int64_t>(high, -static_cast<int64_t>(low));
  int64_t released = outputgain + (UNITYGAIN - outputgain) / 4;
  if (UNITYGAIN - released < 64) released = UNITYGAIN;
  outputgain = std::min(fits, released);
  if (outputgain == UNITYGAIN) {
    for (int32_t i = 0; i < n; ++i) {
      out[2 * i] = Saturate(accl[i]);
      out[2 * i + 1] = Saturate(accr[i]);
    }
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    out[2 * i] = Saturate((accl[i] * outputgain) >> 16);
    out[2 * i + 1] = Saturate((accr[i] * outputgain) >> 16);
  }
}

// Under the lock.
void MixLocked(int16_t* out, int32_t frames) {
  while (frames > 0) {
    const int32_t n = frames < MIXBLOCK ? frames : MIXBLOCK;
    std::fill(accum.begin(), accum.begin() + n * 2, 0);
    int32_t* accl = accum.data();
    int32_t* accr = accum.data() + n;
    for (TSysSoundBuffer* v : voices)
      if (v != nullptr && v->playing && !v->locked) MixVoice(*v, accl, accr, n);
    for (audiostream_t& s : streams)
      if (s.used && s.count > 0) MixStream(s, accl, accr, n);
    LimitBlock(accl, accr, n, out);
    out += n * 2;
    frames -= n;
  }
}

void SDLCALL AudioCallback(void*, Uint8* stream, int len) {
  std::lock_guard<std::mutex> guard(mixlock);
  MixLocked(reinterpret_cast<int16_t*>(stream), len / 4);
}

void ResetMixer() {
  outputgain = UNITYGAIN;
  for (TSysSoundBuffer*& v : voices) {
    if (v != nullptr) {
      v->playing = false;
      v->voice = -1;
    }
    v = nullptr;
  }
  for (audiostream_t& s : streams) s = audiostream_t();
}

bool FormatFits(const syswaveformat_t& f) {
  if (f.formattag != 1) return false;
  if (f.channels != 1 && f.channels != 2) return false;
  if (f.bitspersample != 8 && f.bitspersample != 16) return false;
  if (f.samplespersec < 100 || f.samplespersec > 200000) return false;
  if (f.blockalign != f.channels * f.bitspersample / 8) return false;
  return f.avgbytespersec == f.samplespersec * f.blockalign;
}

}  // namespace

// ---- The device ----

int32_t Sys_AudioOpen() {
  if (mixeropen) return SYS_SND_OK;
  errortext.clear();
  MakeGainTable();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    errortext = SDL_GetError();
    return SYS_SND_NODRIVER;
  }
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = SYS_AUDIORATE;
  want.format = AUDIO_S16SYS;
  want.channels = SYS_AUDIOCHANNELS;
  want.samples = 1024;
  want.callback = AudioCallback;
  SDL_AudioSpec have;
  // No changes allowed: SDL converts to what the hardware takes.
  device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    errortext = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return SYS_SND_NODRIVER;
  }
  {
    std::lock_guard<std::mutex> guard(mixlock);
    ResetMixer();
    accum.assign(MIXBLOCK * 2, 0);
    mixeropen = true;
    memorysink = false;
  }
  SDL_PauseAudioDevice(device, 0);
  return SYS_SND_OK;
}

int32_t Sys_AudioOpenMemory() {
  if (mixeropen) return SYS_SND_OK;
  MakeGainTable();
  std::lock_guard<std::mutex> guard(mixlock);
  ResetMixer();
  accum.assign(MIXBLOCK * 2, 0);
  mixeropen = true;
  memorysink = true;
  return SYS_SND_OK;
}

void Sys_AudioClose() {
  if (!mixeropen) return;
  if (device != 0) {
    // Closing waits for the callback to return.
    SDL_CloseAudioDevice(device);
    device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  std::lock_guard<std::mutex> guard(mixlock);
  ResetMixer();
  mixeropen = false;
  memorysink = false;
}

bool Sys_AudioIsOpen() { return mixeropen; }

std::string Sys_AudioErrorText() { return errortext; }

void Sys_AudioRender(int16_t* out, int32_t frames) {
  if (frames <= 0) return;
  if (!mixeropen || !memorysink) {
    std::fill(out, out + static_cast<size_t>(frames) * 2, static_cast<int16_t>(0));
    return;
  }
  std::lock_guard<std::mutex> guard(mixlock);
  MixLocked(out, frames);
}

// ---- Sound buffers ----

int32_t Sys_CreateSoundBuffer(const syswaveformat_t& format, int32_t bytes, TSysSoundBuffer*& buffer) {
  buffer = nullptr;
  if (!FormatFits(format)) return SYS_SND_BADFORMAT;
  if (bytes < format.blockalign || bytes > (256 << 20)) return SYS_SND_INVALIDPARAM;
  auto* b = new TSysSoundBuffer();
  b->format = format;
  b->frames = bytes / format.blockalign;
  b->bytes.assign(static_cast<size_t>(bytes), format.bitspersample == 8 ? 0x80 : 0);
  b->step = StepFor(format.samplespersec);
  // Device frames whose position falls inside the sound.
  b->mixframes = static_cast<int32_t>(((static_cast<uint64_t>(b->frames) << 32) + b->step - 1) / b->step);
  b->mix.assign(static_cast<size_t>(b->mixframes) * format.channels, 0);
  buffer = b;
  return SYS_SND_OK;
}

void Sys_ReleaseSoundBuffer(TSysSoundBuffer*& buffer) {
  if (buffer == nullptr) return;
  {
    std::lock_guard<std::mutex> guard(mixlock);
    DropVoice(*buffer);
  }
  delete buffer;
  buffer = nullptr;
}

int32_t Sys_LockSoundBuffer(TSysSoundBuffer* buffer, void*& data, int32_t& bytes) {
  data = nullptr;
  bytes = 0;
  if (buffer == nullptr || buffer->locked) return SYS_SND_INVALIDCALL;
  std::lock_guard<std::mutex> guard(mixlock);
  buffer->locked = true;
  data = buffer->bytes.data();
  bytes = static_cast<int32_t>(buffer->bytes.size());
  return SYS_SND_OK;
}

int32_t Sys_UnlockSoundBuffer(TSysSoundBuffer* buffer) {
  if (buffer == nullptr || !buffer->locked) return SYS_SND_INVALIDCALL;
  // The copy is made outside the lock: the buffer does not play while it
  // is locked. First 16 bits at the own rate, with the last frame repeated
  // so that interpolation never reads past the end; then resampled.
  const int32_t ch = buffer->format.channels;
  const size_t count = static_cast<size_t>(buffer->frames) * static_cast<size_t>(ch);
  std::vector<int16_t> own(count + static_cast<size_t>(ch));
  const uint8_t* src = buffer->bytes.data();
  if (buffer->format.bitspersample == 8) {
    for (size_t i = 0; i < count; ++i) own[i] = static_cast<int16_t>((src[i] - 128) * 256);
  } else {
    for (size_t i = 0; i < count; ++i)
      own[i] = static_cast<int16_t>(static_cast<uint16_t>(src[2 * i] | (src[2 * i + 1] << 8)));
  }
  for (int32_t c = 0; c < ch; ++c) own[count + static_cast<size_t>(c)] = own[count - static_cast<size_t>(ch - c)];
  int16_t* m = buffer->mix.data();
  const uint64_t step = buffer->step;
  if (step == static_cast<uint64_t>(1) << 32) {
    std::copy(own.begin(), own.begin() + static_cast<std::ptrdiff_t>(count), m);
  } else {
    uint64_t pos = 0;
    for (int32_t j = 0; j < buffer->mixframes; ++j, pos += step) {
      const size_t idx = static_cast<size_t>(pos >> 32) * static_cast<size_t>(ch);
      const int32_t frac = static_cast<int32_t>((pos >> 17) & 0x7FFF);
      for (int32_t c = 0; c < ch; ++c) {
        const int32_t a = own[idx + static_cast<size_t>(c)];
        const int32_t b = own[idx + static_cast<size_t>(ch + c)];
        m[static_cast<size_t>(j * ch + c)] = static_cast<int16_t>(a + (((b - a) * frac) >> 15));
      }
    }
  }
  std::lock_guard<std::mutex> guard(mixlock);
  buffer->locked = false;
  return SYS_SND_OK;
}

int32_t Sys_PlaySoundBuffer(TSysSoundBuffer* buffer) {
  if (buffer == nullptr || buffer->locked) return SYS_SND_INVALIDCALL;
  std::lock_guard<std::mutex> guard(mixlock);
  if (!mixeropen) return SYS_SND_INVALIDCALL;
  if (buffer->voice < 0) {
    int32_t free = -1;
    for (int32_t i = 0; i < SYS_NUMVOICES && free < 0; ++i)
      if (voices[i] == nullptr) free = i;
    if (free < 0) return SYS_SND_OUTOFMEMORY;
    voices[free] = buffer;
    buffer->voice = free;
  }
  if (buffer->position >= buffer->mixframes) buffer->position = 0;
  buffer->playing = true;
  return SYS_SND_OK;
}

void Sys_StopSoundBuffer(TSysSoundBuffer* buffer) {
  if (buffer == nullptr) return;
  std::lock_guard<std::mutex> guard(mixlock);
  DropVoice(*buffer);
}

void Sys_SetSoundBufferPosition(TSysSoundBuffer* buffer, int32_t position) {
  if (buffer == nullptr) return;
  std::lock_guard<std::mutex> guard(mixlock);
  const int32_t frame = std::clamp(position, 0, static_cast<int32_t>(buffer->bytes.size())) / buffer->format.blockalign;
  buffer->position = static_cast<int32_t>(((static_cast<uint64_t>(frame) << 32) + buffer->step - 1) / buffer->step);
}

int32_t Sys_GetSoundBufferPosition(TSysSoundBuffer* buffer) {
  if (buffer == nullptr) return 0;
  std::lock_guard<std::mutex> guard(mixlock);
  const uint64_t frame = std::min<uint64_t>((static_cast<uint64_t>(buffer->position) * buffer->step) >> 32,
                                            static_cast<uint64_t>(buffer->frames));
  return static_cast<int32_t>(frame) * buffer->format.blockalign;
}

void Sys_SetSoundBufferVolume(TSysSoundBuffer* buffer, int32_t volume) {
  if (buffer == nullptr) return;
  std::lock_guard<std::mutex> guard(mixlock);
  buffer->volume = std::clamp(volume, SYS_VOLUME_MIN, 0);
  UpdateGains(*buffer);
}

void Sys_SetSoundBufferPan(TSysSoundBuffer* buffer, int32_t pan) {
  if (buffer == nullptr) return;
  std::lock_guard<std::mutex> guard(mixlock);
  buffer->pan = std::clamp(pan, SYS_PAN_LEFT, SYS_PAN_RIGHT);
  UpdateGains(*buffer);
}

bool Sys_SoundBufferPlaying(TSysSoundBuffer* buffer) {
  return buffer != nullptr && buffer->playing.load(std::memory_order_acquire);
}

int32_t Sys_AudioVoicesPlaying() {
  std::lock_guard<std::mutex> guard(mixlock);
  int32_t n = 0;
  for (TSysSoundBuffer* v : voices)
    if (v != nullptr && v->playing) ++n;
  return n;
}

// ---- PCM streams ----

int32_t Sys_AudioStreamOpen(int32_t rate, int32_t channels, int32_t seconds) {
  if (rate < 100 || rate > 200000 || (channels != 1 && channels != 2)) return -1;
  seconds = std::clamp(seconds, 1, 16);
  std::lock_guard<std::mutex> guard(mixlock);
  if (!mixeropen) return -1;
  for (int32_t i = 0; i < SYS_NUMSTREAMS; ++i) {
    audiostream_t& s = streams[i];
    if (s.used) continue;
    s = audiostream_t();
    s.used = true;
    s.rate = rate;
    s.channels = channels;
    s.capacity = rate * seconds;
    s.ring.assign(static_cast<size_t>(s.capacity) * static_cast<size_t>(channels), 0);
    s.step = StepFor(rate);
    return i;
  }
  return -1;
}

int32_t Sys_AudioStreamWrite(int32_t stream, const int16_t* samples, int32_t frames) {
  if (stream < 0 || stream >= SYS_NUMSTREAMS || samples == nullptr || frames <= 0) return 0;
  std::lock_guard<std::mutex> guard(mixlock);
  audiostream_t& s = streams[stream];
  if (!s.used) return 0;
  const int32_t n = std::min(frames, s.capacity - s.count);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t at = (s.head + s.count) % s.capacity;
    for (int32_t c = 0; c < s.channels; ++c)
      s.ring[static_cast<size_t>(at * s.channels + c)] = samples[static_cast<size_t>(i * s.channels + c)];
    ++s.count;
  }
  return n;
}

int32_t Sys_AudioStreamQueued(int32_t stream) {
  if (stream < 0 || stream >= SYS_NUMSTREAMS) return 0;
  std::lock_guard<std::mutex> guard(mixlock);
  return streams[stream].used ? streams[stream].count : 0;
}

void Sys_AudioStreamSetGain(int32_t stream, float gain) {
  if (stream < 0 || stream >= SYS_NUMSTREAMS) return;
  std::lock_guard<std::mutex> guard(mixlock);
  const float g = std::clamp(gain, 0.0f, 1.0f);
  streams[stream].gain = static_cast<int32_t>(std::lrint(g * 65536.0f));
}

void Sys_AudioStreamClear(int32_t stream) {
  if (stream < 0 || stream >= SYS_NUMSTREAMS) return;
  std::lock_guard<std::mutex> guard(mixlock);
  streams[stream].head = 0;
  streams[stream].count = 0;
  streams[stream].fraction = 0;
}

void Sys_AudioStreamClose(int32_t stream) {
  if (stream < 0 || stream >= SYS_NUMSTREAMS) return;
  std::lock_guard<std::mutex> guard(mixlock);
  streams[stream] = audiostream_t();
}

}  // namespace quarn
