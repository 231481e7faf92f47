#include "opengl/gl_main.h"

namespace quarn {

int32_t wipegamestate = 0;

// The window and the OpenGL context come with the renderer.
void GL_InitGraphics() {}
void I_ShutDownGraphics() {}
void GL_ChangeFullScreen(bool) {}
void GL_ReadScreenPixels(void*) {}
void GL_BeginStateWipe() {}
void GL_FinishFrame() {}
void GL_SetPalette(const uint8_t*) {}

}  // namespace quarn
