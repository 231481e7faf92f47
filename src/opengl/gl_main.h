#pragma once
// The OpenGL window, its context and the end of every frame.
#include <cstdint>

namespace quarn {

// The game state of the last screen wipe.
extern int32_t wipegamestate;

// Loads OpenGL, creates the main window (full screen with gl_fullscreen)
// and the rendering context; failures are fatal.
void GL_InitGraphics();
// Frees the textures and contexts and gives the desktop its mode back.
void I_ShutDownGraphics();
// Switches between full screen and a window.
void GL_ChangeFullScreen(bool fullscreen);
// The whole frame, gl_screenwidth x gl_screenheight pixels of blue, green,
// red and alpha, rows from the bottom up.
void GL_ReadScreenPixels(void* buffer);
// At the start of a frame: marks a wipe when the game state changed.
void GL_BeginStateWipe();
// The 2D layer over the scene, the wipe, the buffer swap.
void GL_FinishFrame();
// The 32-bit colours of 2D drawing from a 768-byte palette through the gamma.
void GL_SetPalette(const uint8_t* palette);

}  // namespace quarn
