/*
 * Plays module music through libmikmod's software mixer, and hands S3M and MOD data to the
 * built-in players once the library cannot serve. I_PlayMikModule starts the library on first
 * need, writes the bytes to a temporary file and loads that; I_UpdateMik must then be called
 * regularly, since it alone renders frames and queues them on the PCM stream. A non-null module
 * means the library holds the music, a nonzero fallback that a built-in player was given it;
 * playing or stopping clears both first. I_InitMik has to come first, or only the built-in players
 * are tried.
 */
#include "sound/i_mikplay.h"

#include <mikmod.h>

#include <filesystem>
#include <vector>

#include "base/d_morvel.h"
#include "base/i_io.h"
#include "base/i_system.h"
#include "base/m_argv.h"
#include "base/m_misc.h"
#include "base/m_sha1.h"
#include "platform/sys_audio.h"
#include "platform/sys_ffi.h"
#include "sound/i_modmusic.h"
#include "sound/i_s3mmusic.h"

namespace quarn {

bool mikavailable = false;

namespace {

// Entry i is i * 127 / 15 rounded up: 8 gives 67.7, so 68.
const int32_t mikvolumes[16] = {0, 9, 17, 26, 34, 43, 51, 60, 68, 77, 85, 94, 102, 111, 119, 127};

// 44100 / 5 = 8820 frames. I_UpdateMik adds whole chunks while below that, so at most 8819 + 1024
// = 9843 frames wait.
constexpr int32_t MIK_AHEAD = MIK_RATE / 5;  // frames kept queued
constexpr int32_t MIK_CHUNK = 1024;          // frames rendered at a time

// The library, with the sound servers' client libraries it pulls in, is
// mapped when the first module plays: a game whose music is all MIDI never
// holds it. Its routines and settings are reached through this table.
struct miklibrary_t {
  void* handle = nullptr;
  decltype(&MikMod_RegisterDriver) RegisterDriver = nullptr;
  decltype(&MikMod_RegisterAllLoaders) RegisterAllLoaders = nullptr;
  decltype(&MikMod_Init) Init = nullptr;
  decltype(&MikMod_Exit) Exit = nullptr;
  decltype(&MikMod_strerror) StrError = nullptr;
  decltype(&MikMod_errno) Errno = nullptr;
  decltype(&Player_Load) Load = nullptr;
  decltype(&Player_Free) Free = nullptr;
  decltype(&Player_Start) Start = nullptr;
  decltype(&Player_Stop) Stop = nullptr;
  decltype(&Player_SetVolume) SetVolume = nullptr;
  decltype(&Player_Paused) Paused = nullptr;
  decltype(&Player_TogglePause) TogglePause = nullptr;
  decltype(&VC_WriteBytes) WriteBytes = nullptr;
  // From here on the slots point at variables inside the library, not at functions, so settings
  // are written through them.
  decltype(&drv_nos) NoSound = nullptr;
  decltype(&md_mixfreq) MixFreq = nullptr;
  decltype(&md_mode) Mode = nullptr;
  decltype(&md_device) Device = nullptr;
};
miklibrary_t mik;
const char* const MIK_LIBRARY = "libmikmod.so.3";

template <class T>
bool Resolve(T& slot, const char* name) {
  slot = reinterpret_cast<T>(Sys_LibrarySymbol(mik.handle, name));
  return slot != nullptr;
}

// Maps the library once; false (for the rest of the run) when it or one of
// its symbols is missing.
bool LoadMikLibrary() {
  static bool tried = false;
  if (tried) return mik.handle != nullptr;
  tried = true;
  mik.handle = Sys_LoadLibrary(MIK_LIBRARY);
  if (mik.handle == nullptr) return false;
  const bool all = Resolve(mik.RegisterDriver, "MikMod_RegisterDriver") &&
                   Resolve(mik.RegisterAllLoaders, "MikMod_RegisterAllLoaders") && Resolve(mik.Init, "MikMod_Init") &&
                   Resolve(mik.Exit, "MikMod_Exit") && Resolve(mik.StrError, "MikMod_strerror") &&
                   Resolve(mik.Errno, "MikMod_errno") && Resolve(mik.Load, "Player_Load") &&
                   Resolve(mik.Free, "Player_Free") && Resolve(mik.Start, "Player_Start") &&
                   Resolve(mik.Stop, "Player_Stop") && Resolve(mik.SetVolume, "Player_SetVolume") &&
                   Resolve(mik.Paused, "Player_Paused") && Resolve(mik.TogglePause, "Player_TogglePause") &&
                   Resolve(mik.WriteBytes, "VC_WriteBytes") && Resolve(mik.NoSound, "drv_nos") &&
                   Resolve(mik.MixFreq, "md_mixfreq") && Resolve(mik.Mode, "md_mode") &&
                   Resolve(mik.Device, "md_device");
  // A partly filled table would leave null routines behind; clearing it also nulls the handle,
  // which is what later calls test.
  if (!all) {
    Sys_FreeLibrary(mik.handle);
    mik = miklibrary_t();
  }
  return mik.handle != nullptr;
}

bool wanted = false;   // I_InitMik came, the library starts with the first module
bool started = false;  // the library started
MODULE* module = nullptr;
int32_t stream = -1;
bool paused = false;
int32_t volume = 127;
int32_t musicvolume = 8;
// The kind the built-in players play when the library does not (0 none).
int32_t fallback = 0;

void StopFallback() {
  if (fallback == 5) I_StopS3M();
  if (fallback == 4) I_StopModModule();
  fallback = 0;
}

// Only kinds 5 and 4 have a built-in player, so IT and XM get none here. True means the data was
// handed over, not that it was accepted.
bool PlayFallback(const uint8_t* data, int32_t size, int32_t kind) {
  if (kind == 5) {
    I_SetS3MVolume(musicvolume);
    I_PlayS3M(data, size);
  } else if (kind == 4) {
    I_SetModVolume(musicvolume);
    I_PlayModModule(data, size);
  } else {
    return false;
  }
  fallback = kind;
  return true;
}

// Works in any state: a non-null module implies the library is loaded, so its routines can be
// called. Playback stops before the module is freed.
void FreeModule() {
  if (module != nullptr) {
    mik.Stop();
    mik.Free(module);
    module = nullptr;
  }
  if (stream >= 0) Sys_AudioStreamClose(stream);
  stream = -1;
  paused = false;
}

}  // namespace

int32_t I_MikLibraryVolume(int32_t v) { return mikvolumes[ClampInt(v, 1, 15)]; }

std::string I_MikModuleFileName(const uint8_t* data, int32_t size) {
  return M_CDROMPath("DATA/TMP/") + "mik_" + HexEscapeName(M_Sha1DigestString(data, size)) + ".s3m";
}

namespace {

// Maps and starts the library for the first module; false, with the
// library's reason, when it does not start (the built-in players then play
// for the rest of the run).
bool StartMik() {
  if (started) return true;
  if (!LoadMikLibrary()) {
    I_WarningFmt("I_InitMik(): %s could not be loaded\r\n", MIK_LIBRARY);
    mikavailable = false;
    return false;
  }
  // Stays set across I_ShutDownMik, which leaves the library mapped, so a later start does not
  // register the driver and loaders twice.
  static bool registered = false;
  if (!registered) {
    // With the silent driver as the only one registered, the library opens no sound device;
    // I_UpdateMik pulls the mixed samples out instead.
    mik.RegisterDriver(mik.NoSound);
    mik.RegisterAllLoaders();
    registered = true;
  }
  *mik.MixFreq = MIK_RATE;
  *mik.Mode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC | DMODE_SOFT_SNDFX;
  *mik.Device = 0;
  if (mik.Init("") != 0) {
    I_WarningFmt("I_InitMik(): %s\r\n", mik.StrError(*mik.Errno));
    mikavailable = false;
    return false;
  }
  started = true;
  return true;
}

}  // namespace

void I_InitMik() {
  // While wanted is set a repeated call changes nothing, so it cannot bring back a library that
  // was given up.
  if (wanted) return;
  wanted = true;
  mikavailable = true;
}

void I_ShutDownMik() {
  FreeModule();
  if (started) mik.Exit();
  started = false;
  wanted = false;
  mikavailable = false;
}

bool I_PlayMikModule(const uint8_t* data, int32_t size, int32_t kind) {
  // The old music ends before the data is checked, so a call with empty data still silences it.
  FreeModule();
  StopFallback();
  if (data == nullptr || size <= 0) return false;
  if (!mikavailable || !StartMik()) return PlayFallback(data, size, kind);
  MakeFolderPath(M_CDROMPath("DATA"));
  MakeFolderPath(M_CDROMPath("DATA/TMP"));
  const std::string name = I_MikModuleFileName(data, size);
  std::error_code error;
  const auto existing = std::filesystem::file_size(name, error);
  // The digest in the name stands for the content, so a matching size is enough to reuse the file;
  // a missing or cut-short one is written again.
  if (error || existing != static_cast<uintmax_t>(size)) {
    if (!M_WriteFileData(name, data, size)) {
      I_WarningFmt("I_PlayMikModule(): Could not write %s\r\n", name.c_str());
      return false;
    }
  }
  I_RegisterTempFile(name);
  module = mik.Load(name.c_str(), 64, 0);
  if (module == nullptr) {
    I_WarningFmt("I_PlayMikModule(): %s\r\n", mik.StrError(*mik.Errno));
    // A module the library refuses: the built-in players for the rest of the run.
    mikavailable = false;
    return PlayFallback(data, size, kind);
  }
  // wrap restarts the song at its end; loop lets jumps back inside the module take effect.
  module->wrap = 1;
  module->loop = 1;
  mik.Start(module);
  mik.SetVolume(static_cast<SWORD>(volume));
  stream = Sys_AudioStreamOpen(MIK_RATE, 2, 1);
  return true;
}

void I_PauseMikModule(int32_t kind) {
  if (module == nullptr) {
    if (kind == 5) I_PauseS3M();
    if (kind == 4) I_PauseModModule();
    return;
  }
  if (paused) return;
  paused = true;
  // The library's routine only flips the state, so the state is read first; a second flip would
  // undo the pause.
  if (!mik.Paused()) mik.TogglePause();
  // Without this the queued fifth of a second would still sound after the pause.
  if (stream >= 0) Sys_AudioStreamClear(stream);
}

void I_ResumeMikModule(int32_t kind) {
  if (module == nullptr) {
    if (kind == 5) I_ResumeS3M();
    if (kind == 4) I_ResumeModModule();
    return;
  }
  if (!paused) return;
  paused = false;
  if (mik.Paused()) mik.TogglePause();
}

void I_StopMikModule(int32_t) {
  FreeModule();
  StopFallback();
}

void I_SetMikVolume(int32_t v, int32_t kind) {
  // Kept on the 0..15 scale for PlayFallback, which may need it long after this call.
  musicvolume = ClampInt(v, 0, 15);
  if (kind == 5) I_SetS3MVolume(v);
  if (kind == 4) I_SetModVolume(v);
  volume = I_MikLibraryVolume(v);
  if (module != nullptr) mik.SetVolume(static_cast<SWORD>(volume));
}

void I_UpdateMik(int32_t) {
  if (module == nullptr || paused || stream < 0) return;
  static std::vector<int16_t> buffer(static_cast<size_t>(MIK_CHUNK) * 2);
  while (Sys_AudioStreamQueued(stream) < MIK_AHEAD) {
    const ULONG bytes = mik.WriteBytes(reinterpret_cast<SBYTE*>(buffer.data()), MIK_CHUNK * 4);
    const int32_t frames = static_cast<int32_t>(bytes / 4);
    if (frames <= 0) break;
    if (Sys_AudioStreamWrite(stream, buffer.data(), frames) < frames) break;
  }
}

bool I_MikPlaying() { return module != nullptr && !paused; }

int32_t I_MikFallbackKind() { return fallback; }

}  // namespace quarn
