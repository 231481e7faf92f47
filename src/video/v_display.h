#pragma once
// Display changes remembered until the main loop applies them, and the
// rows of the 2D layer that copies outside its top and bottom bands drew
// in this frame.
#include <cstdint>

namespace quarn {


// The menu's request of a new screen size; a later one replaces it.
void I_SetDeferredScreenSize(int32_t width, int32_t height);
// The window code's request to apply the full-screen setting again.
void I_SetDeferredFullScreen();
// Whether the requests are pending (the size request with its size).
bool I_DeferredScreenSizePending(int32_t& width, int32_t& height);
bool I_DeferredFullScreenPending();
// Once per main-loop pass: the size request, then the full-screen request.
void I_ApplyDeferredDisplayChanges();

// Rows first..last (layer rows, inclusive) of the 2D layer were drawn in
// this frame by a copy that is neither the console, the overlay, the
// messages, the disk icon nor the demo bar (the race HUD and its start
// overlay): the partial upload of the layer takes them too.
void V_MarkLayerRows(int32_t first, int32_t last);
// The rows marked since the last call, and forgets them; false when none.
bool V_TakeMarkedLayerRows(int32_t& first, int32_t& last);

}  // namespace quarn
