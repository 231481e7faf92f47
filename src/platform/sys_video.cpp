#include "platform/sys_video.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>

namespace quarn {

namespace {

bool videostarted = false;
SDL_Window* window = nullptr;
SDL_GLContext context = nullptr;
bool doublebuffered = false;

// Without a display and with no driver asked for, the service would only
// probe and pick a driver the user did not want.
bool DisplayReachable() {
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr ||
         std::getenv("SDL_VIDEODRIVER") != nullptr;
}

void SetFormat(const syspixelformat_t& f, int32_t colourbits, int32_t stencilbits) {
  SDL_GL_ResetAttributes();
  const int channel = colourbits >= 24 ? 8 : colourbits >= 15 ? 5 : 0;
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, f.depthbits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencilbits);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, f.doublebuffer ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

// Libraries of the OpenGL driver.
constexpr const char* kDriverLibraries[] = {"_dri.so", "libEGL", "libGLX", "libGL.so", "libGLdispatch", "libglapi",
                                            "libgallium", "libLLVM", "libGLU"};

int PinDriverLibrary(struct dl_phdr_info* info, size_t, void*) {
  const char* path = info->dlpi_name;
  if (path == nullptr || *path == 0) return 0;
  for (const char* part : kDriverLibraries) {
    if (std::strstr(path, part) == nullptr) continue;
    // Already loaded: this only marks it as never to be unloaded.
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    if (handle != nullptr) dlclose(handle);
    break;
  }
  return 0;
}

// The driver stays loaded once it has been: closing the window would unload
// it, and what it keeps until the exit could no longer be told apart from
// the program's own memory.
void PinDriverLibraries() { dl_iterate_phdr(PinDriverLibrary, nullptr); }

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The OpenGL driver's own allocations left at the exit are not the program's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:_dri.so\nleak:libEGL_mesa\nleak:libGLX_mesa\nleak:libglapi\nleak:libgallium\nleak:libLLVM\n"
         "leak:libGLdispatch\nleak:libGL.so\nleak:libEGL.so\nleak:libGLX.so\n"
         // The desktop bus that the X11 video driver keeps for the screen saver.
         "leak:libdbus-1.so\n";
}

// The leak check's copy of the dynamic thread-local blocks of loaded
// libraries goes wrong with this C library (its tracer crashes on a stale
// entry at the exit); such blocks belong to the driver libraries, whose
// leaks are not the program's anyway.
extern "C" const char* __lsan_default_options() { return "intercept_tls_get_addr=0"; }
#endif

bool Sys_VideoInit(std::string& reason) {
  if (videostarted) return true;
  if (!DisplayReachable()) {
    reason = "no display (DISPLAY is not set) and no SDL_VIDEODRIVER";
    return false;
  }
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  // The display keeps its desktop mode when the window loses the focus in
  // full screen; the window is only minimised by the user.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    reason = SDL_GetError();
    return false;
  }
  videostarted = true;
  SDL_DisableScreenSaver();
  return true;
}

void Sys_VideoShutDown() {
  Sys_DestroyGLWindow();
  if (!videostarted) return;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  videostarted = false;
}

std::string Sys_VideoDriverName() {
  if (!videostarted) return std::string();
  const char* name = SDL_GetCurrentVideoDriver();
  return name != nullptr ? name : "";
}

bool Sys_GetDisplayMode(int32_t index, sysdisplaymode_t& mode) {
  if (!videostarted || index < 0 || index >= SDL_GetNumDisplayModes(0)) return false;
  SDL_DisplayMode m;
  if (SDL_GetDisplayMode(0, index, &m) != 0) return false;
  mode.width = m.w;
  mode.height = m.h;
  // Four-byte formats carry 24 colour bits and a padding byte.
  mode.bitsperpixel = SDL_BYTESPERPIXEL(m.format) == 4 ? 32 : static_cast<int32_t>(SDL_BITSPERPIXEL(m.format));
  mode.refreshrate = m.refresh_rate;
  return true;
}

bool Sys_CreateGLWindow(const std::string& title, int32_t width, int32_t height, const syspixelformat_t& format,
                        std::string& reason) {
  if (!videostarted && !Sys_VideoInit(reason)) return false;
  Sys_DestroyGLWindow();
  // The nearest format the system has: first as asked, then fewer stencil
  // bits, then fewer colour bits.
  const int32_t stencils[] = {format.stencilbits, 8, 0};
  const int32_t colours[] = {format.colourbits, 24, 16};
  const uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  for (const int32_t colourbits : colours) {
    for (const int32_t stencilbits : stencils) {
      if (stencilbits > format.stencilbits || colourbits > format.colourbits) continue;
      SetFormat(format, colourbits, stencilbits);
      window = SDL_CreateWindow(title.c_str(), 0, 0, width, height, flags);
      if (window == nullptr) {
        reason = SDL_GetError();
        continue;
      }
      context = SDL_GL_CreateContext(window);
      if (context != nullptr) break;
      reason = SDL_GetError();
      SDL_DestroyWindow(window);
      window = nullptr;
    }
    if (context != nullptr) break;
  }
  if (context == nullptr) return false;
  if (SDL_GL_MakeCurrent(window, context) != 0) {
    reason = SDL_GetError();
    Sys_DestroyGLWindow();
    return false;
  }
  PinDriverLibraries();
  int value = 0;
  doublebuffered = SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &value) == 0 && value != 0;
  return true;
}

bool Sys_GLWindowExists() { return window != nullptr && context != nullptr; }

bool Sys_DestroyGLWindow() {
  bool ok = true;
  if (context != nullptr) {
    ok = SDL_GL_MakeCurrent(window, nullptr) == 0;
    SDL_GL_DeleteContext(context);
    context = nullptr;
  }
  if (window != nullptr) {
    SDL_DestroyWindow(window);
    window = nullptr;
  }
  doublebuffered = false;
  return ok;
}

bool Sys_GLWindowDoubleBuffered() { return doublebuffered; }

void Sys_ShowGLWindow() {
  if (window == nullptr) return;
  SDL_ShowWindow(window);
  SDL_RaiseWindow(window);
  // No pointer over the window.
  SDL_ShowCursor(SDL_DISABLE);
}

void Sys_HideGLWindow() {
  if (window != nullptr) SDL_HideWindow(window);
}

void Sys_PlaceGLWindow(bool fullscreen, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (window == nullptr) return;
  SDL_SetWindowBordered(window, fullscreen ? SDL_FALSE : SDL_TRUE);
  SDL_SetWindowSize(window, width, height);
  // SDL places the client area; its position is the one reported back.
  if (fullscreen)
    SDL_SetWindowPosition(window, 0, 0);
  else
    SDL_SetWindowPosition(window, x, y);
  SDL_ShowWindow(window);
}

bool Sys_SetGLWindowFullScreen(bool fullscreen, int32_t width, int32_t height) {
  if (window == nullptr) return false;
  if (!fullscreen) return SDL_SetWindowFullscreen(window, 0) == 0;
  SDL_DisplayMode want;
  want.format = SDL_PIXELFORMAT_RGB888;
  want.w = width;
  want.h = height;
  want.refresh_rate = 0;
  want.driverdata = nullptr;
  SDL_DisplayMode got;
  // A display that lists no such mode (the offscreen one lists none) keeps
  // its mode, and the window covers it.
  if (SDL_GetClosestDisplayMode(0, &want, &got) != nullptr && got.w == width && got.h == height)
    SDL_SetWindowDisplayMode(window, &got);
  return SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0;
}

bool Sys_GLWindowFullScreen() {
  return window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void Sys_GetGLWindowPosition(int32_t& x, int32_t& y) {
  int ix = 0, iy = 0;
  if (window != nullptr) SDL_GetWindowPosition(window, &ix, &iy);
  x = ix;
  y = iy;
}

void Sys_GetGLWindowSize(int32_t& width, int32_t& height) {
  int w = 0, h = 0;
  if (window != nullptr) SDL_GetWindowSize(window, &w, &h);
  width = w;
  height = h;
}

void Sys_SwapGLWindow() {
  if (window != nullptr) SDL_GL_SwapWindow(window);
}

int32_t Sys_GetSwapInterval() {
  if (context == nullptr) return -1;
  const int interval = SDL_GL_GetSwapInterval();
  return interval < 0 ? 1 : interval;
}

bool Sys_SetSwapInterval(int32_t interval) { return context != nullptr && SDL_GL_SetSwapInterval(interval) == 0; }

void* Sys_GLGetProcAddress(const char* name) {
  if (!videostarted) return nullptr;
  return SDL_GL_GetProcAddress(name);
}

}  // namespace quarn
