#include "screens/f_finale.h"

namespace quarn {

// The finale comes with the front end screens.
void F_Tick() {}
void F_Draw() {}

}  // namespace quarn
