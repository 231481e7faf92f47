#pragma once
// The one program window with its OpenGL context, the display's modes and
// the OpenGL entry-point loader.
//
// With no display to reach and no video driver asked for, the video service
// does not start and every window routine fails with a reason; with the
// offscreen driver the window exists without a display and its context
// draws into memory (single-buffered).
#include <cstdint>
#include <string>

namespace quarn {

// Starts the video service; false with the reason when it cannot.
bool Sys_VideoInit(std::string& reason);
// Closes the window and its context and stops the video service.
void Sys_VideoShutDown();
// The name of the video driver in use; empty while the service is down.
std::string Sys_VideoDriverName();

// One mode of the primary display as the system lists it, in its order.
struct sysdisplaymode_t {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsperpixel = 0;  // 4-byte pixels count as 32
  int32_t refreshrate = 0;
};
// Mode number index of the primary display; false past the last one or while
// the service is down.
bool Sys_GetDisplayMode(int32_t index, sysdisplaymode_t& mode);

// The requested pixel format of the window's frame buffer.
struct syspixelformat_t {
  int32_t colourbits = 32;
  int32_t depthbits = 16;
  int32_t stencilbits = 8;
  bool doublebuffer = true;
};

// Creates the hidden window (client area width x height, OpenGL, no high-DPI
// scaling, not resizable) and a compatibility context for it, made current.
// A format the system cannot give is relaxed to the nearest it has (fewer
// stencil bits, then fewer colour bits). False with the reason on failure;
// nothing is left behind.
bool Sys_CreateGLWindow(const std::string& title, int32_t width, int32_t height, const syspixelformat_t& format,
                        std::string& reason);
// The window and its context exist.
bool Sys_GLWindowExists();
// Releases the context and closes the window; false when the context could
// not be released (the window is closed anyway).
bool Sys_DestroyGLWindow();
// The frame buffer is double-buffered (the back buffer is undefined after a
// swap).
bool Sys_GLWindowDoubleBuffered();

// Shows the window, raises it and gives it the keyboard focus.
void Sys_ShowGLWindow();
void Sys_HideGLWindow();
// Places the window: full screen at (0, 0) with no border, or windowed with
// the client area's top-left at (x, y); in both the client area is
// width x height.
void Sys_PlaceGLWindow(bool fullscreen, int32_t x, int32_t y, int32_t width, int32_t height);
// Switches the display to a full-screen mode of width x height at 32 bits
// per pixel for the window, or back to the desktop; false when refused.
bool Sys_SetGLWindowFullScreen(bool fullscreen, int32_t width, int32_t height);
// The window is shown full screen.
bool Sys_GLWindowFullScreen();
// Top-left of the client area in desktop coordinates (the same that
// Sys_PlaceGLWindow takes).
void Sys_GetGLWindowPosition(int32_t& x, int32_t& y);
// Size of the client area.
void Sys_GetGLWindowSize(int32_t& width, int32_t& height);

// Presents the back buffer.
void Sys_SwapGLWindow();
// The swap interval in force (0 or 1); -1 when it cannot be read.
int32_t Sys_GetSwapInterval();
// false when the system refuses the interval.
bool Sys_SetSwapInterval(int32_t interval);

// An OpenGL entry point by name; nullptr when the implementation lacks it.
void* Sys_GLGetProcAddress(const char* name);

}  // namespace quarn
