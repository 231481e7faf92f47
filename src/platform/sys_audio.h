#pragma once
// The sound device: one output of 16-bit signed stereo at 48000 Hz, fed by
// our own mixer on the system's audio thread. The mixer plays sound buffers
// (each one sound in its own PCM format, on at most 32 voices at once, with
// a volume and a pan in hundredths of a decibel) and sums the PCM streams
// other units feed it (the music players), each at its own rate and channel
// count.
//
// Every routine below runs on the main thread; what the audio thread shares
// with them is guarded by one short lock. Without a system device the mixer
// can be opened on a memory sink, which Sys_AudioRender drains on the
// caller's thread (tests and benchmarks).
#include <cstdint>
#include <string>

namespace quarn {

constexpr int32_t SYS_AUDIORATE = 48000;
constexpr int32_t SYS_AUDIOCHANNELS = 2;
constexpr int32_t SYS_NUMVOICES = 32;
constexpr int32_t SYS_NUMSTREAMS = 8;

// Result codes of the device and buffer calls, printed by the callers.
constexpr int32_t SYS_SND_OK = 0;
constexpr int32_t SYS_SND_NODRIVER = static_cast<int32_t>(0x88780078u);
constexpr int32_t SYS_SND_BADFORMAT = static_cast<int32_t>(0x88780064u);
constexpr int32_t SYS_SND_INVALIDPARAM = static_cast<int32_t>(0x80070057u);
constexpr int32_t SYS_SND_INVALIDCALL = static_cast<int32_t>(0x88780032u);
constexpr int32_t SYS_SND_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);

// Volume and pan bounds, hundredths of a decibel.
constexpr int32_t SYS_VOLUME_MIN = -10000;
constexpr int32_t SYS_PAN_LEFT = -10000;
constexpr int32_t SYS_PAN_RIGHT = 10000;

// The format of one sound buffer.
struct syswaveformat_t {
  uint16_t formattag = 0;  // 1: PCM
  uint16_t channels = 0;
  int32_t samplespersec = 0;
  int32_t avgbytespersec = 0;
  uint16_t blockalign = 0;
  uint16_t bitspersample = 0;
};

// ---- The device ----

// Opens the system's default audio device (16-bit stereo at 48000 Hz) and
// starts the mixer on it; SYS_SND_OK or SYS_SND_NODRIVER (the system's
// reason in Sys_AudioErrorText).
int32_t Sys_AudioOpen();
// Opens the mixer on the memory sink instead.
int32_t Sys_AudioOpenMemory();
// Stops the device, every voice and every stream; the buffers stay their
// owners' to release.
void Sys_AudioClose();
bool Sys_AudioIsOpen();
// What the system said when the device did not open.
std::string Sys_AudioErrorText();
// Mixes the next frames into out (frames x 2 samples, left first); only
// on the memory sink, else silence.
void Sys_AudioRender(int16_t* out, int32_t frames);

// ---- Sound buffers ----

class TSysSoundBuffer;

// A new stopped buffer of bytes sample bytes in the format, cleared. The
// format must be PCM, 1 or 2 channels, 8 or 16 bits, 100..200000 Hz, with
// block align and average bytes per second that fit them; bytes at least
// one block and at most 256 MB. Else SYS_SND_BADFORMAT or
// SYS_SND_INVALIDPARAM and no buffer.
int32_t Sys_CreateSoundBuffer(const syswaveformat_t& format, int32_t bytes, TSysSoundBuffer*& buffer);
// Stops the buffer and frees it; the variable becomes nullptr.
void Sys_ReleaseSoundBuffer(TSysSoundBuffer*& buffer);
// The whole sample memory for writing; the buffer does not play while it
// is locked.
int32_t Sys_LockSoundBuffer(TSysSoundBuffer* buffer, void*& data, int32_t& bytes);
int32_t Sys_UnlockSoundBuffer(TSysSoundBuffer* buffer);
// Plays once from the current position to the end; a buffer that plays
// already goes on. SYS_SND_OUTOFMEMORY when all voices are taken.
int32_t Sys_PlaySoundBuffer(TSysSoundBuffer* buffer);
void Sys_StopSoundBuffer(TSysSoundBuffer* buffer);
// The play position in bytes (rounded down to a block).
void Sys_SetSoundBufferPosition(TSysSoundBuffer* buffer, int32_t position);
int32_t Sys_GetSoundBufferPosition(TSysSoundBuffer* buffer);
// Attenuation of both sides, SYS_VOLUME_MIN..0.
void Sys_SetSoundBufferVolume(TSysSoundBuffer* buffer, int32_t volume);
// Below 0 the right side is attenuated by -pan, above 0 the left by pan.
void Sys_SetSoundBufferPan(TSysSoundBuffer* buffer, int32_t pan);
bool Sys_SoundBufferPlaying(TSysSoundBuffer* buffer);
// Voices playing now.
int32_t Sys_AudioVoicesPlaying();

// ---- PCM streams ----

// A stream of 16-bit frames at its own rate (100..200000 Hz) and channel
// count (1 or 2), with room for seconds of them; -1 when the mixer is
// closed, the format is refused or all streams are taken.
int32_t Sys_AudioStreamOpen(int32_t rate, int32_t channels, int32_t seconds);
// Queues frames; the number taken (less when the stream is nearly full).
int32_t Sys_AudioStreamWrite(int32_t stream, const int16_t* samples, int32_t frames);
// Frames still waiting to be mixed.
int32_t Sys_AudioStreamQueued(int32_t stream);
// Linear gain of the stream, 0..1 (1 at the start).
void Sys_AudioStreamSetGain(int32_t stream, float gain);
// Drops what is queued.
void Sys_AudioStreamClear(int32_t stream);
void Sys_AudioStreamClose(int32_t stream);

}  // namespace quarn
