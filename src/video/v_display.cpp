/*
 * Keeps display requests and drawn row ranges in file-wide variables between the code that reports
 * them and the code that uses them later. A request stays pending until
 * I_ApplyDeferredDisplayChanges hands it to P_Renderer; marked rows grow into a single range until
 * V_TakeMarkedLayerRows collects it.
 */
#include "video/v_display.h"
#include "play/p_services.h"

namespace quarn {


namespace {

bool sizepending = false;
int32_t pendingwidth = 0;
int32_t pendingheight = 0;
bool fullscreenpending = false;

bool rowsmarked = false;
int32_t markedfirst = 0;
int32_t markedlast = 0;

}  // namespace

void I_SetDeferredScreenSize(int32_t width, int32_t height) {
  pendingwidth = width;
  pendingheight = height;
  sizepending = true;
}

void I_SetDeferredFullScreen() { fullscreenpending = true; }

bool I_DeferredScreenSizePending(int32_t& width, int32_t& height) {
  // Both sizes are written even when nothing is pending, so the result decides whether they count.
  width = pendingwidth;
  height = pendingheight;
  return sizepending;
}

bool I_DeferredFullScreenPending() { return fullscreenpending; }

void I_ApplyDeferredDisplayChanges() {
  if (sizepending) {
    P_Renderer.GL_SetScreenSize(pendingwidth, pendingheight, false);
    sizepending = false;
  }
  if (fullscreenpending) {
    P_Renderer.GL_ApplyScreenMode();
    fullscreenpending = false;
  }
}

void V_MarkLayerRows(int32_t first, int32_t last) {
  if (last < first) return;
  if (!rowsmarked) {
    markedfirst = first;
    markedlast = last;
    rowsmarked = true;
    return;
  }
  // One range covers every mark: 10..20 and 50..60 become 10..60, with the rows between them
  // included.
  if (first < markedfirst) markedfirst = first;
  if (last > markedlast) markedlast = last;
}

bool V_TakeMarkedLayerRows(int32_t& first, int32_t& last) {
  first = markedfirst;
  last = markedlast;
  const bool marked = rowsmarked;
  rowsmarked = false;
  return marked;
}

}  // namespace quarn
