#include "opengl/gl_main.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/c_con.h"
#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/i_system.h"
#include "base/m_defs.h"
#include "base/mt_utils.h"
#include "definitions/deh_main.h"
#include "opengl/am_map_gl.h"
#include "opengl/gl_render.h"
#include "opengl/gl_tex.h"
#include "opengl/i_displaymodes.h"
#include "opengl/r_main.h"
#include "platform/sys_video.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "video/am_frame.h"
#include "video/v_display.h"
#include "video/v_video.h"
#include "definitions/sc_services.h"
#include "play/p_services.h"

namespace quarn {

int32_t wipegamestate = -1;
bool D_Refresh2D = true;
bool wipeinprogress = false;
uint32_t GL_Palette32[256];
uint32_t gl_layertexture = 0;


namespace {

bool glloaded = false;
bool layerdefined = false;
bool linearhudapplied = false;
int32_t fulluploads = 10;
// Top rows of the previous partial upload; -1 unset.
int32_t previoustop = -1;
// The marked middle rows of the previous partial upload; first > last none.
int32_t previousbandfirst = 0;
int32_t previousbandlast = -1;
GLuint wipetexture = 0;
// The size the wipe's texture was made at; 0 x 0 none.
int32_t wipetexturewidth = 0;
int32_t wipetextureheight = 0;
// The pixels of one band of the wipe's rows sent at a time.
constexpr int32_t WIPEBANDPIXELS = 65536;
bool wipepending = false;
int32_t lastfullscreen = -1;

void ApplyLayerFilter() {
  if (gl_linear_hud == linearhudapplied) return;
  const GLint filter = gl_linear_hud ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  linearhudapplied = gl_linear_hud;
}

// What the texture holds of the layer after a whole-layer upload that went
// through UploadChangedLayerRows; any other upload leaves it stale, and a
// stale copy is let go (a whole layer, 2.6 MB at 1024 x 640, that a level
// drawn with partial uploads would hold for nothing).
std::vector<uint32_t> uploadedlayer;
bool uploadedlayervalid = false;

// Layer rows first .. first + count - 1 into the texture.
void SendLayerRows(int32_t first, int32_t count) {
  const int32_t lw = V_GetScreenWidth(0);
  const int32_t lh = V_GetScreenHeight(0);
  if (first < 0) {
    count += first;
    first = 0;
  }
  if (first + count > lh) count = lh - first;
  if (count <= 0 || V_Layer32 == nullptr) return;
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, lw, count, GL_BGRA, GL_UNSIGNED_BYTE,
                  V_Layer32 + static_cast<size_t>(first) * lw);
}

void UploadLayerRows(int32_t first, int32_t count) {
  if (uploadedlayervalid || !uploadedlayer.empty()) {
    uploadedlayervalid = false;
    std::vector<uint32_t>().swap(uploadedlayer);
  }
  SendLayerRows(first, count);
}

// The whole layer into the texture, sending only the rows from the first to
// the last that differ from what it holds: a title or menu page is mostly
// the same from one frame to the next, and the driver's copy of the rows
// that did not change gives the same texels.
void UploadChangedLayerRows() {
  const int32_t lw = V_GetScreenWidth(0);
  const int32_t lh = V_GetScreenHeight(0);
  if (V_Layer32 == nullptr || lw <= 0 || lh <= 0) return;
  const size_t pixels = static_cast<size_t>(lw) * lh;
  if (!uploadedlayervalid || uploadedlayer.size() != pixels) {
    SendLayerRows(0, lh);
    uploadedlayer.assign(V_Layer32, V_Layer32 + pixels);
    uploadedlayervalid = true;
    return;
  }
  const size_t rowbytes = static_cast<size_t>(lw) * sizeof(uint32_t);
  auto rowdiffers = [&](int32_t y) {
    const size_t at = static_cast<size_t>(y) * lw;
    return std::memcmp(V_Layer32 + at, uploadedlayer.data() + at, rowbytes) != 0;
  };
  int32_t first = 0;
  while (first < lh && !rowdiffers(first)) ++first;
  if (first == lh) return;
  int32_t last = lh - 1;
  while (last > first && !rowdiffers(last)) --last;
  const size_t at = static_cast<size_t>(first) * lw;
  std::memcpy(uploadedlayer.data() + at, V_Layer32 + at, static_cast<size_t>(last - first + 1) * rowbytes);
  SendLayerRows(first, last - first + 1);
}

// The texture's whole square, the layer's rows in its top part.
void DefineLayerTexture() {
  const int32_t side = V_LayerTextureWidth;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, side, side, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  UploadLayerRows(0, V_GetScreenHeight(0));
}

void UploadLayer() {
  const int32_t lh = V_GetScreenHeight(0);
  if (!layerdefined) {
    DefineLayerTexture();
    layerdefined = true;
    return;
  }
  if (gamestate == GS_LEVEL && AM_Mode == 0 && !(P_FrontEnd.M_MenuActive())) {
    if (fulluploads > 0) {
      --fulluploads;
      UploadLayerRows(0, lh);
      return;
    }
    int32_t top = C_ConsoleHeight();
    top = std::max(top, P_Scripts.PS_OverlayScreenHeight());
    top = std::max(top, V_VirtualToScreenY(P_FrontEnd.HU_GetMessageHeight()));
    top = std::max(top, V_VirtualToScreenY(diskiconheight));
    top = std::clamp(top, 0, lh);
    if (previoustop < 0) previoustop = lh;
    const int32_t toprows = std::max(top, previoustop);
    previoustop = top;
    const int32_t bottom = lh - (demoplayback ? V_VirtualToScreenY(10) : 0);
    // The race HUD and its start overlay are copied onto the layer every
    // frame between the bands: their rows go up too, and the rows they took
    // in the previous frame once more, so that what they left is cleared.
    int32_t first = 0, last = -1;
    const bool marked = V_TakeMarkedLayerRows(first, last);
    // Each row once: the ranges that overlap or touch go up as one (the
    // layer is the same for all of them).
    struct rows_t {
      int32_t first, end;
    };
    rows_t ranges[4] = {{0, toprows}, {bottom, lh}, {previousbandfirst, previousbandlast + 1}, {0, 0}};
    int32_t count = 3;
    if (marked) ranges[count++] = {first, last + 1};
    std::sort(ranges, ranges + count, [](const rows_t& a, const rows_t& b) { return a.first < b.first; });
    int32_t runfirst = 0, runend = -1;
    for (int32_t i = 0; i < count; ++i) {
      if (ranges[i].end <= ranges[i].first) continue;
      if (runend >= runfirst && ranges[i].first <= runend) {
        runend = std::max(runend, ranges[i].end);
        continue;
      }
      if (runend > runfirst) UploadLayerRows(runfirst, runend - runfirst);
      runfirst = ranges[i].first;
      runend = ranges[i].end;
    }
    if (runend > runfirst) UploadLayerRows(runfirst, runend - runfirst);
    previousbandfirst = marked ? first : 0;
    previousbandlast = marked ? last : -1;
    return;
  }
  fulluploads = 35;
  UploadChangedLayerRows();
  int32_t first, last;
  V_TakeMarkedLayerRows(first, last);
  previousbandfirst = 0;
  previousbandlast = -1;
}

// The bound texture over the whole screen, its (0, 0)..(s, t) corner
// stretched to the screen's sw x sh, alpha-tested so clear texels show through.
void DrawScreenQuad(float sw, float sh, float s, float t) {
  glColor4f(1, 1, 1, 1);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0);
  glBegin(GL_QUADS);
  glTexCoord2f(0, t);
  glVertex2f(0, 0);
  glTexCoord2f(s, t);
  glVertex2f(sw, 0);
  glTexCoord2f(s, 0);
  glVertex2f(sw, sh);
  glTexCoord2f(0, 0);
  glVertex2f(0, sh);
  glEnd();
}

void DrawLayerQuad() {
  const float sw = static_cast<float>(gl_screenwidth);
  const float sh = static_cast<float>(gl_screenheight);
  const float s = static_cast<float>(V_GetScreenWidth(0)) / static_cast<float>(V_LayerTextureWidth);
  const float t = static_cast<float>(V_GetScreenHeight(0)) / static_cast<float>(V_LayerTextureHeight);
  DrawScreenQuad(sw, sh, s, t);
}

void GL_Draw2DLayer(bool present) {
  // Outside the attribute push: popping the texture bits would give the
  // bound texture its former filters back, and the setting would never
  // take hold.
  glBindTexture(GL_TEXTURE_2D, gl_layertexture);
  ApplyLayerFilter();
  glPushAttrib(0xFFFFF);
  // Nothing drew a scene into this frame: it starts from the cleared
  // colour, not from what the last swap left.
  if (!gly_SceneDrawnThisFrame()) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  gly_PushOrtho2D();
  glBindTexture(GL_TEXTURE_2D, gl_layertexture);
  if (D_Refresh2D) UploadLayer();
  DrawLayerQuad();
  gly_PopOrtho2D();
  glPopAttrib();
  gly_EndFrame();
  if (present) gly_PresentFrame();
}

}  // namespace

void GL_DrawWipeFrame() {
  glBindTexture(GL_TEXTURE_2D, gl_layertexture);
  ApplyLayerFilter();
  glPushAttrib(0xFFFFF);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  gly_PushOrtho2D();
  int32_t tw = 0, th = 0;
  P_FrontEnd.Wipe_ImageRows(0, 0, tw, th);
  const int32_t uw = std::min(tw, gl_screenwidth);
  const int32_t uh = std::min(th, gl_screenheight);
  if (uw > 0 && uh > 0) {
    if (wipetexture == 0) {
      glGenTextures(1, &wipetexture);
      wipetexturewidth = 0;
      wipetextureheight = 0;
    }
    glBindTexture(GL_TEXTURE_2D, wipetexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Only the part of the image the quad shows goes over (the screen's
    // size; the image's rows are tw pixels apart): the same texels at the
    // same places as the power-of-two square, in half the driver's memory.
    // The texture is made once a wipe and its rows sent in bands, as the
    // wipe blends them.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, tw);
    if (wipetexturewidth != uw || wipetextureheight != uh) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, uw, uh, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
      wipetexturewidth = uw;
      wipetextureheight = uh;
    }
    const int32_t bandrows = std::max(1, WIPEBANDPIXELS / tw);
    for (int32_t first = 0; first < uh; first += bandrows) {
      const int32_t rows = std::min(bandrows, uh - first);
      int32_t w = 0, h = 0;
      const uint32_t* band = P_FrontEnd.Wipe_ImageRows(first, rows, w, h);
      if (band == nullptr) break;
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, uw, rows, GL_BGRA, GL_UNSIGNED_BYTE, band);
    }
    glPopClientAttrib();
    const float sw = static_cast<float>(gl_screenwidth);
    const float sh = static_cast<float>(gl_screenheight);
    const float s = sw / static_cast<float>(uw);
    const float t = sh / static_cast<float>(uh);
    DrawScreenQuad(sw, sh, s, t);
  }
  glBindTexture(GL_TEXTURE_2D, gl_layertexture);
  DefineLayerTexture();
  DrawLayerQuad();
  gly_PopOrtho2D();
  glPopAttrib();
  gly_PresentFrame();
}

namespace {

void RunWipeLoop() {
  P_FrontEnd.Wipe_GrabEndFrame();
  wipeinprogress = true;
  D_Refresh2D = true;
  // Without the wipe's own steps it has finished at once.
  if (P_FrontEnd.Wipe_Run != nullptr) {
    int32_t last = I_GetTicCount() - 1;
    for (;;) {
      const int32_t now = I_GetTicCount();
      I_WaitMilliseconds(1);
      if (now == last) continue;
      const bool done = P_FrontEnd.Wipe_Run(now - last);
      last = now;
      if (V_Layer32 != nullptr)
        MT_ZeroMemory(V_Layer32, V_GetScreenWidth(0) * V_GetScreenHeight(0) * 4);
      P_FrontEnd.M_Draw();
      P_FrontEnd.C_DrawConsole();
      GL_DrawWipeFrame();
      P_FrontEnd.HU_CountFrame();
      if (done) break;
    }
  } else {
    // The end frame is what the player sees.
    gly_PresentFrame();
  }
  P_FrontEnd.Wipe_Free();
  // The wipe's picture is not drawn again: the driver's copy goes with it.
  if (wipetexture != 0) {
    glDeleteTextures(1, &wipetexture);
    wipetexture = 0;
  }
  wipeinprogress = false;
  wipepending = false;
}

void PlaceWindow() {
  Sys_PlaceGLWindow(gl_fullscreen, windowxpos, windowypos, gl_screenwidth, gl_screenheight);
}

std::string WindowTitle() {
  const std::string version = SC_Program.D_VersionText();
  const std::string build = SC_Program.D_BuildText();
  return version + " - " + build;
}

[[noreturn]] void InitFailure(const char* message, const std::string& reason) {
  glKillWnd();
  if (!reason.empty()) I_WarningFmt("GL_InitGraphics(): %s\r\n", reason);
  I_Error(message);
}

}  // namespace

// ---------------------------------------------------------------------------
// Start-up and shut-down
// ---------------------------------------------------------------------------

void GL_InitGraphics() {
  PrintText("GL_InitGraphics: Initializing OpenGL.\r\n");
  std::string reason;
  const bool video = Sys_VideoInit(reason);
  I_InitDisplayModes();
  glloaded = video;

  syspixelformat_t format;
  format.colourbits = 32;
  format.depthbits = 16;
  // The 16 stencil bits once asked for exist nowhere; the nearest is 8.
  format.stencilbits = 8;
  format.doublebuffer = true;
  if (!video || !Sys_CreateGLWindow(WindowTitle(), gl_screenwidth, gl_screenheight, format, reason))
    InitFailure("GL_InitGraphics(): Unable to create window!", reason);
  if (gl_fullscreen && !Sys_SetGLWindowFullScreen(true, gl_screenwidth, gl_screenheight))
    InitFailure("GL_InitGraphics(): Unable to switch to fullscreen!", "");

  Sys_ShowGLWindow();
  GL_SetDefaultProjection();
  GL_SetDefaultState();
  gly_InitRenderer();

  GLuint name = 0;
  glGenTextures(1, &name);
  gl_layertexture = name;
  glBindTexture(GL_TEXTURE_2D, gl_layertexture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  const GLint filter = gl_linear_hud ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  linearhudapplied = gl_linear_hud;
  DefineLayerTexture();
  layerdefined = false;
  fulluploads = 10;
  previoustop = -1;
  previousbandfirst = 0;
  previousbandlast = -1;
  lastfullscreen = -1;
  wipepending = false;

  GL_ApplyScreenMode();
  AM_GLInitList();
}

void glKillWnd() {
  if (Sys_GLWindowFullScreen()) Sys_SetGLWindowFullScreen(false, gl_screenwidth, gl_screenheight);
  if (glloaded && Sys_GLWindowExists() && !Sys_DestroyGLWindow())
    I_Warning("glKillWnd(): Release of DC and RC failed!\r\n");
}

void I_ShutDownGraphics() {
  if (Sys_GLWindowExists()) {
    if (gl_layertexture != 0) {
      const GLuint name = gl_layertexture;
      glDeleteTextures(1, &name);
    }
    if (wipetexture != 0) glDeleteTextures(1, &wipetexture);
    gly_FreeContextObjects();
  }
  // Texture names die with the context; the records go with them.
  gly_FreeTextureCache();
  AM_GLFreeList();
  gl_layertexture = 0;
  wipetexture = 0;
  glKillWnd();
  glloaded = false;
  layerdefined = false;
  uploadedlayer = std::vector<uint32_t>();
  uploadedlayervalid = false;
  I_FreeDisplayModes();
}

// ---------------------------------------------------------------------------
// Display mode and size
// ---------------------------------------------------------------------------

void GL_SetDefaultProjection() {
  glViewport(0, 0, gl_screenwidth, gl_screenheight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, static_cast<double>(gl_screenwidth) / std::max(gl_screenheight, 1), 1.0, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void GL_SetDefaultState() {
  glClearColor(0, 0, 0, 0);
  glShadeModel(GL_SMOOTH);
  glClearDepth(1.0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glEnable(GL_TEXTURE_2D);
}

void GL_ChangeFullScreen(bool fullscreen) {
  if (!Sys_GLWindowExists()) {
    gl_fullscreen = fullscreen;
    return;
  }
  PlaceWindow();
  gl_fullscreen = fullscreen;
  if (fullscreen) {
    if (!Sys_SetGLWindowFullScreen(true, gl_screenwidth, gl_screenheight))
      I_Warning("GL_ChangeFullScreen(): Can not change to fullscreen mode\r\n");
  } else {
    Sys_SetGLWindowFullScreen(false, gl_screenwidth, gl_screenheight);
  }
  PlaceWindow();
}

void GL_ApplyScreenMode() {
  GL_ChangeFullScreen(gl_fullscreen);
  GL_SetDefaultProjection();
  GL_SetDefaultState();
}

bool GL_SetScreenSize(int32_t width, int32_t height, bool force) {
  if (!force && width == gl_screenwidth && height == gl_screenheight) return false;
  int32_t w = std::clamp(width & ~1, 160, 4096);
  int32_t h = std::clamp(height & ~1, 100, 3072);
  if (h > w) h = w;
  if (!force && w == gl_screenwidth && h == gl_screenheight) return false;
  MT_WaitBackgroundJobs();
  gl_screenwidth = w;
  gl_screenheight = h;
  GL_ChangeFullScreen(gl_fullscreen);
  GL_SetDefaultProjection();
  GL_SetDefaultState();
  glViewport(0, 0, w, h);
  // An open automap opens again on the new size: new bounds, no marks.
  P_FrontEnd.AM_Reopen();
  V_SetDisplaySize(w, h);
  C_AdjustToScreenSize();
  R_ApplyViewSize();
  P_Scripts.PS_UpdateScreenLookup();
  return true;
}

// ---------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------

void GL_BeginStateWipe() {
  if (wipepending || gamestate == wipegamestate || gamestate == GS_ENDSCREEN) return;
  wipepending = true;
  P_FrontEnd.Wipe_GrabStartFrame();
  wipegamestate = gamestate;
}

void GL_FinishFrame() {
  if (!Sys_GLWindowExists() || V_Screens[0] == nullptr || V_Layer32 == nullptr) return;
  const int32_t fullscreen = gl_fullscreen ? 1 : 0;
  if (fullscreen != lastfullscreen) {
    I_SetDeferredFullScreen();
    lastfullscreen = fullscreen;
  }
  if (!gl_fullscreen) Sys_GetGLWindowPosition(windowxpos, windowypos);
  GL_Draw2DLayer(!wipepending);
  if (wipepending) RunWipeLoop();
}

void GL_SetPalette(const uint8_t* palette) {
  V_InitGammaTable();
  // Rows 0..4 only: a usegamma from the settings file may lie outside them.
  const uint8_t* gamma = V_GammaTable[ClampInt(usegamma, 0, 4)];
  for (int32_t i = 0; i < 256; ++i) {
    const uint8_t* c = palette + 3 * i;
    GL_Palette32[i] = (static_cast<uint32_t>(gamma[c[0]]) << 16) | (static_cast<uint32_t>(gamma[c[1]]) << 8) |
                      gamma[c[2]];
  }
}

// ---------------------------------------------------------------------------
// Read-back
// ---------------------------------------------------------------------------

bool GL_ReadScreenPixels(void* buffer) {
  const int32_t w = gl_screenwidth;
  const int32_t h = gl_screenheight;
  if (buffer == nullptr || w <= 0 || h <= 0) return false;
  if (!Sys_GLWindowExists()) {
    std::memset(buffer, 0, static_cast<size_t>(w) * h * 4);
    return true;
  }
  if (gly_ReadPresentedFrame(buffer, w, h)) return true;
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadBuffer(GL_FRONT);
  glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, buffer);
  glPopClientAttrib();
  return true;
}

void GL_ReadDrawnPixels(void* buffer) {
  const int32_t w = gl_screenwidth;
  const int32_t h = gl_screenheight;
  if (buffer == nullptr || w <= 0 || h <= 0) return;
  if (!Sys_GLWindowExists()) {
    std::memset(buffer, 0, static_cast<size_t>(w) * h * 4);
    return;
  }
  // A frame not yet presented is in the back buffer of a double-buffered
  // window; a single-buffered one draws straight into the front.
  glFinish();
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadBuffer(Sys_GLWindowDoubleBuffered() ? GL_BACK : GL_FRONT);
  glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, buffer);
  glPopClientAttrib();
}

void GL_FlipImageVertically(uint32_t* pixels, int32_t width, int32_t height) {
  if (pixels == nullptr || width <= 0 || height <= 1) return;
  std::vector<uint32_t> row(static_cast<size_t>(width));
  const size_t bytes = static_cast<size_t>(width) * 4;
  for (int32_t i = 0; i < height / 2; ++i) {
    uint32_t* a = pixels + static_cast<size_t>(i) * width;
    uint32_t* b = pixels + static_cast<size_t>(height - 1 - i) * width;
    std::memcpy(row.data(), a, bytes);
    std::memcpy(a, b, bytes);
    std::memcpy(b, row.data(), bytes);
  }
}

void GL_FlipScreenVertically(void* buffer) {
  GL_FlipImageVertically(static_cast<uint32_t*>(buffer), gl_screenwidth, gl_screenheight);
}

}  // namespace quarn
