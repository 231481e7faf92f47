#pragma once
// Display changes remembered until the main loop applies them.
namespace quarn {

// Once per main-loop pass: a remembered screen-size or full-screen change.
void I_ApplyDeferredDisplayChanges();

}  // namespace quarn
