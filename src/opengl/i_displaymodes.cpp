/*
 * Builds a global array of screen sizes by asking I_DisplayModeSource for one index after another,
 * filtering the answers and sorting what remains. The searches walk that array from the start, so
 * they find nothing until I_InitDisplayModes has run, and an index they return goes stale once the
 * list is rebuilt.
 */
#include "opengl/i_displaymodes.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "base/m_defs.h"
#include "platform/sys_video.h"

namespace quarn {

displaymode_t* displaymodes = nullptr;
int32_t numdisplaymodes = 0;

namespace {

bool SystemModes(int32_t index, int32_t& width, int32_t& height, int32_t& bpp) {
  // The aspect is found before the window exists: the video service starts
  // here when a display can be reached.
  std::string reason;
  if (index == 0 && !Sys_VideoInit(reason)) return false;
  sysdisplaymode_t mode;
  if (!Sys_GetDisplayMode(index, mode)) return false;
  width = mode.width;
  height = mode.height;
  bpp = mode.bitsperpixel;
  return true;
}

// A guard against a source that never ends.
constexpr int32_t MAXMODEQUERIES = 100000;

void Append(int32_t width, int32_t height, int32_t bpp) {
  // The result goes into a separate pointer first: when realloc fails, the old array stays valid
  // and only the new mode is dropped.
  void* grown = std::realloc(displaymodes, sizeof(displaymode_t) * static_cast<size_t>(numdisplaymodes + 1));
  if (grown == nullptr) return;
  displaymodes = static_cast<displaymode_t*>(grown);
  displaymodes[numdisplaymodes++] = {width, height, bpp};
}

// One pass over the system's modes with the lower limits and the wanted
// bits per pixel (exactly 32, or at least 16).
void Enumerate(int32_t minwidth, int32_t minheight, bool exact32) {
  if (I_DisplayModeSource == nullptr) return;
  int32_t w, h, bpp;
  for (int32_t i = 0; i < MAXMODEQUERIES && I_DisplayModeSource(i, w, h, bpp); ++i) {
    if (w < minwidth || h < minheight || w > 4096 || h > 3072) continue;
    if (exact32 ? bpp != 32 : bpp < 16) continue;
    // The first mode of a size wins, so a later one that differs only in depth is skipped.
    if (I_FindDisplayMode(w, h) >= 0) continue;
    Append(w, h, bpp);
  }
}

// Width decides and height breaks ties: 640 x 480 gives 640.00048. Heights are at most 3072 and
// add at most 0.003072, less than one step of width.
double SortKey(const displaymode_t& m) { return m.width + m.height / 1000000.0; }

void QuickSort(int32_t lo, int32_t hi) {
  // Recurses into the left part and loops on the right. An empty list arrives as lo 0, hi -1 and
  // ends at once.
  while (lo < hi) {
    const double pivot = SortKey(displaymodes[(lo + hi) / 2]);
    int32_t i = lo, j = hi;
    while (i <= j) {
      while (SortKey(displaymodes[i]) < pivot) ++i;
      while (SortKey(displaymodes[j]) > pivot) --j;
      if (i <= j) {
        const displaymode_t t = displaymodes[i];
        displaymodes[i] = displaymodes[j];
        displaymodes[j] = t;
        ++i;
        --j;
      }
    }
    if (lo < j) QuickSort(lo, j);
    lo = i;
  }
}

}  // namespace

displaymodesource_t I_DisplayModeSource = SystemModes;

void I_InitDisplayModes() {
  I_FreeDisplayModes();
  Enumerate(320, 200, true);
  // Lower depths are accepted only when the first pass found no 32-bit mode at all.
  if (numdisplaymodes == 0) Enumerate(640, 400, false);
  if (numdisplaymodes == 0) {
    Append(320, 200, 32);
    Append(640, 400, 32);
  }
  QuickSort(0, numdisplaymodes - 1);
}

int32_t I_FindDisplayMode(int32_t width, int32_t height) {
  for (int32_t i = 0; i < numdisplaymodes; ++i)
    if (displaymodes[i].width == width && displaymodes[i].height == height) return i;
  return -1;
}

bool I_IsDisplayModeListed(int32_t width, int32_t height) { return I_FindDisplayMode(width, height) >= 0; }

int32_t I_FindNearestDisplayMode(int32_t width, int32_t height) {
  const int32_t exact = I_FindDisplayMode(width, height);
  if (exact >= 0) return exact;
  int32_t best = -1;
  double bestdistance = 1e12;
  for (int32_t i = 0; i < numdisplaymodes; ++i) {
    const double dx = static_cast<double>(displaymodes[i].width) - gl_screenwidth;
    const double dy = static_cast<double>(displaymodes[i].height) - gl_screenheight;
    double distance = std::sqrt(dx * dx + dy * dy);
    // Sizes larger than the screen pay 50 per exceeded axis. On a 1152 x 864 screen, 1024 x 768
    // and 1280 x 960 both lie 160 away, but the larger counts as 260 and loses.
    if (displaymodes[i].width > gl_screenwidth) distance += 50;
    if (displaymodes[i].height > gl_screenheight) distance += 50;
    if (distance < bestdistance) {
      bestdistance = distance;
      best = i;
    }
  }
  return best;
}

void I_FreeDisplayModes() {
  std::free(displaymodes);
  displaymodes = nullptr;
  numdisplaymodes = 0;
}

}  // namespace quarn
