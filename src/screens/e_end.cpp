#include "screens/e_end.h"

namespace quarn {

// The end screen comes with the front end screens.
void E_Draw() {}
void E_Tick() {}
void E_ShutDown() {}

}  // namespace quarn
