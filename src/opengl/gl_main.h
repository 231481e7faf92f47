#pragma once
// The one program window, its OpenGL context and the end of every frame:
// the 2D layer uploaded (whole or by rows) and laid over the 3D scene, the
// screen wipe, the buffer swap; windowed and full-screen display, the
// screen size, the 32-bit palette of 2D drawing and the frame read back.
#include <cstdint>

namespace quarn {

// The game state of the last screen wipe; -1 at first, which forces one.
extern int32_t wipegamestate;
// The 2D layer was drawn anew in this frame (the display routine sets it).
extern bool D_Refresh2D;
// A wipe is being run (the menu's background shading skips its work).
extern bool wipeinprogress;
// 256 colours 0x00RRGGBB of the current palette after gamma.
extern uint32_t GL_Palette32[256];
// The OpenGL name of the texture that carries the 2D layer (0 before start-up).
extern uint32_t gl_layertexture;


// Loads OpenGL, creates the main window (full screen with gl_fullscreen)
// and the rendering context; failures are fatal.
void GL_InitGraphics();
// Frees the textures and contexts and gives the desktop its mode back.
void I_ShutDownGraphics();
// Releases the context; the window stays.
void glKillWnd();
// Switches between full screen and a window.
void GL_ChangeFullScreen(bool fullscreen);
// The screen size, kept even and within 160x100 .. 4096x3072, height not
// above width; true when it changed (or force re-applied it).
bool GL_SetScreenSize(int32_t width, int32_t height, bool force);
// gl_fullscreen applied again, with the default projection and state.
void GL_ApplyScreenMode();
void GL_SetDefaultProjection();
void GL_SetDefaultState();
// The frame last presented, gl_screenwidth x gl_screenheight pixels of
// blue, green, red and alpha, rows from the bottom up; false when there is
// no frame to read.
bool GL_ReadScreenPixels(void* buffer);
// The frame drawn but not yet presented, in the same layout.
void GL_ReadDrawnPixels(void* buffer);
// Turns such a screen-sized image upside down in place.
void GL_FlipScreenVertically(void* buffer);
void GL_FlipImageVertically(uint32_t* pixels, int32_t width, int32_t height);
// At the start of a frame: marks a wipe when the game state changed.
void GL_BeginStateWipe();
// The 2D layer over the scene, the wipe, the buffer swap.
void GL_FinishFrame();
// One frame of the wipe loop: the wipe's image with the layer over it,
// presented.
void GL_DrawWipeFrame();
// The 32-bit colours of 2D drawing from a 768-byte palette through the gamma.
void GL_SetPalette(const uint8_t* palette);

}  // namespace quarn
