#include "screens/e_end.h"

#include "base/i_system.h"

namespace quarn {

// The end screen comes with the front end screens.
// Until the end screen is drawn, quitting goes on at once.
void E_Init() { I_RequestQuit(); }
void E_Draw() {}
void E_Tick() {}
void E_ShutDown() {}

}  // namespace quarn
