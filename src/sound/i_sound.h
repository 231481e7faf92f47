#pragma once
// The sound device layer: loads each sound once (from an external sound
// file when useexternalwav is on, else from its lump), describes its PCM
// format, and plays it on one of 32 slots of the sound device, each slot
// holding one buffer in its sound's own format. Volumes 0..15 and
// separations 0..255 become attenuation and pan in hundredths of a
// decibel; every start hands out a running handle by which the front end
// re-aims, stops and polls the sound. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "base/d_morvel.h"

namespace quarn {

class TSysSoundBuffer;

// Where a sound's data came from.
constexpr uint8_t SFX_SOURCE_NONE = 0;
constexpr uint8_t SFX_SOURCE_LUMP = 1;      // a lump holding a RIFF WAVE
constexpr uint8_t SFX_SOURCE_EXTERNAL = 2;  // an external file
constexpr uint8_t SFX_SOURCE_REJECTED = 3;  // an external file the device refused; never tried again

// The PCM format of one sound, by sound number.
struct sfxformat_t {
  int32_t samplebytes = 0;
  int32_t startoffset = 0;  // of the samples in the sound's data
  uint16_t formattag = 0;
  int32_t rate = 0;
  int32_t avgbytes = 0;
  uint8_t bits = 0;
  uint8_t channels = 0;
  uint8_t sourcekind = SFX_SOURCE_NONE;
};

constexpr int32_t NUMSOUNDSLOTS = 32;

struct soundslot_t {
  TSysSoundBuffer* buffer = nullptr;
  int32_t sfx = -1;     // the sound the buffer was filled with; -1 none
  int32_t handle = 0;   // of its last start
  bool playing = false;
};

// Grows to the highest sound number asked for; new records start cleared.
extern std::vector<sfxformat_t> sfxformats;
extern soundslot_t soundslots[NUMSOUNDSLOTS];
// The next handle; starts at 1 and grows with every start, also without a
// device.
extern int32_t soundhandle;
// The device is open.
extern bool sounddevice;

// Attenuation of a volume 0..15 (0 gives -9961, 15 gives 0) and pan of a
// separation 0..255 (0 gives -1250, 128 gives 0, 255 gives 3711).
int32_t I_SoundVolume(int32_t volume);
int32_t I_SoundPan(int32_t separation);

// Opens the device (none with -nosound, or when the system has none).
void I_InitSound();
// The same on the mixer's memory sink (tests and benchmarks).
void I_InitSoundOnMemorySink();
// Releases the buffers and the device, the formats and the sound tables'
// variant lists.
void I_ShutDownSound();

// Starts a sound on a slot and returns its handle; 0 when the device
// refused it. Pitch and priority are not used.
int32_t I_StartSound(int32_t sfx, int32_t volume, int32_t separation, int32_t pitch, int32_t priority);
void I_UpdateSoundParams(int32_t handle, int32_t volume, int32_t separation);
void I_StopSound(int32_t handle);
bool I_SoundIsPlaying(int32_t handle);
// The slot has a buffer that plays; else its playing flag is cleared.
bool I_ChannelPlaying(int32_t slot);
int32_t I_RestartChannel(int32_t slot, int32_t volume, int32_t separation);

// Loads a sound's data and format when its data is not loaded.
void CacheSFX(int32_t sfx);
// The format record of a sound, grown to it.
sfxformat_t& I_SfxFormat(int32_t sfx);
// On a change: frees every sound's data and lets no slot's buffer be
// reused.
void I_SetUseExternalWAV(bool flag);
// "useexternalwav" [boolean]: sets it, then prints the setting.
void I_CmdUseExternalWAV(const std::string& param1, const std::string& param2);

// The RIFF WAVE readers. The stream form reads the samples into a new zone
// block (sound tag) owned by *data; the memory form finds them inside the
// given bytes (startoffset). Both warn naming the sound and return false
// for anything they refuse.
bool I_ParseRIFFStream(TDStream& stream, const std::string& name, sfxformat_t& format, void** data);
bool I_ParseRIFFMemory(const uint8_t* bytes, int32_t size, const std::string& name, sfxformat_t& format);

}  // namespace quarn
