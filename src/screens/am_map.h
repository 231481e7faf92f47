#pragma once
// The automap.
#include <cstdint>

namespace quarn {

// 0 off, 1 full screen, 2 drawn over the view.
extern int32_t AM_Mode;

void AM_Init();
void AM_ShutDown();
void AM_Draw();
void AM_Tick();

}  // namespace quarn
