#pragma once
// The full-screen display modes the video-mode menu offers: sizes only, in
// ascending order, one record per size.
#include <cstdint>

namespace quarn {

struct displaymode_t {
  int32_t width;
  int32_t height;
  int32_t bpp;
};

extern displaymode_t* displaymodes;
extern int32_t numdisplaymodes;

// Where the modes come from: mode number index of the primary display in
// the system's order; false past the last. The system's list by default;
// tests put their own in.
using displaymodesource_t = bool (*)(int32_t index, int32_t& width, int32_t& height, int32_t& bpp);
extern displaymodesource_t I_DisplayModeSource;

// (Re)builds the list; a previous one is freed first.
void I_InitDisplayModes();
// Index of the record of that size; -1 when none.
int32_t I_FindDisplayMode(int32_t width, int32_t height);
bool I_IsDisplayModeListed(int32_t width, int32_t height);
// The exact record, else the one nearest to the current screen size
// (gl_screenwidth x gl_screenheight); -1 for an empty list.
int32_t I_FindNearestDisplayMode(int32_t width, int32_t height);
void I_FreeDisplayModes();

}  // namespace quarn
