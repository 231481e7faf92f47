#include "screens/am_map.h"

namespace quarn {

int32_t AM_Mode = 0;

// The automap comes with the front end screens.
void AM_Init() {}
void AM_ShutDown() {}
void AM_Draw() {}
void AM_Tick() {}

}  // namespace quarn
