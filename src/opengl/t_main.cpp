#include "opengl/t_main.h"

#include "screens/t_draw.h"

namespace quarn {

// The format managers come with the renderer's textures; the cache of
// external full-screen pictures starts and ends with them.
void T_Init() { T_InitScreenPictures(); }
void T_ShutDown() { T_ShutDownScreenPictures(); }

}  // namespace quarn
