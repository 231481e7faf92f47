#include "screens/v_display.h"

namespace quarn {

// Nothing is remembered until the display modes exist.
void I_ApplyDeferredDisplayChanges() {}

}  // namespace quarn
