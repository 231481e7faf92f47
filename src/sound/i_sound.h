#pragma once
// The sound device.
namespace quarn {

// Device start-up (skipped with -nosound) and release.
void I_InitSound();
void I_ShutDownSound();

}  // namespace quarn
