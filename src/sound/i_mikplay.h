#pragma once
// Module music through libmikmod: S3M, XM and IT (and MOD) modules played by
// the library's software mixer at 44100 Hz 16-bit stereo, rendered on the
// main thread once per pass into one of the mixer's PCM streams. Each
// module goes to the library as a temporary file named by the SHA-1 of its
// bytes, so that the same music played again finds its file.
#include <cstdint>
#include <string>

namespace quarn {

constexpr int32_t MIK_RATE = 44100;

// Set by I_InitMik; cleared for the rest of the run when the library does
// not load or start, or refuses a module.
extern bool mikavailable;

// The library is opened and started when the first module plays, so that a
// run without module music never maps it; a library that does not start
// then is reported as I_InitMik's and the built-in players take its place.
void I_InitMik();
void I_ShutDownMik();
// Plays the module (kind 5 S3M, 6 IT, 7 XM, 4 MOD), looping; false when
// nothing plays.
bool I_PlayMikModule(const uint8_t* data, int32_t size, int32_t kind);
void I_PauseMikModule(int32_t kind);
void I_ResumeMikModule(int32_t kind);
void I_StopMikModule(int32_t kind);
// Music volume 0..15, clamped to 1..15: volume 0 still plays, softly.
void I_SetMikVolume(int32_t volume, int32_t kind);
// Keeps the stream a fifth of a second ahead of the mixer.
void I_UpdateMik(int32_t kind);

// The library volume (0..128) of a music volume.
int32_t I_MikLibraryVolume(int32_t volume);
// The temporary file of a module's bytes: DATA/TMP/mik_<hex SHA-1>.s3m.
std::string I_MikModuleFileName(const uint8_t* data, int32_t size);
// A module is playing (and not paused).
bool I_MikPlaying();
// The kind the built-in S3M (5) or MOD (4) player plays in the library's
// place; 0 when none.
int32_t I_MikFallbackKind();

}  // namespace quarn
