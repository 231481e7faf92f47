#include "screens/st_stuff.h"

namespace quarn {

// Cheats and palette flashes come with the front end screens.
void ST_Init() {}
void ST_Draw() {}

}  // namespace quarn
