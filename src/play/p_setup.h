#pragma once
// Level loading.
namespace quarn {

// Play start-up and shut-down.
void P_Init();
void P_ShutDown();

}  // namespace quarn
