/*
 * Sets up the OpenGL state and runs each frame of the 3D view. gly_BeginFrameScene sets camera,
 * matrices and a new frame number; walls, flats and sprites are then queued through
 * gly_AddDrawItem, gly_RenderSceneLists draws the queue, gly_EndFrameScene lays the colour effects
 * over it and gly_PresentFrame swaps. The queue is one growing array whose entries carry the frame
 * number, so old entries need no clearing. Level hooks rebuild or free what depends on the map,
 * and the shut-down functions release what belongs to the GL context while that still exists.
 */
#include "opengl/gl_render.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/d_datafiles.h"
#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/m_defs.h"
#include <algorithm>
#include "base/sc_engine.h"
#include "base/w_wad.h"
#include "opengl/gl_clipper.h"
#include "opengl/gl_flats.h"
#include "opengl/gl_lightmaps.h"
#include "opengl/gl_models.h"
#include "opengl/vx_base.h"
#include "opengl/gl_preprocess.h"
#include "opengl/gl_scrollingsky.h"
#include "opengl/gl_shadows.h"
#include "opengl/gl_sprites.h"
#include "opengl/gl_tex.h"
#include "opengl/gl_walls.h"
#include "opengl/i3d_textures.h"
#include "opengl/r_dynlights.h"
#include "opengl/r_lightboost.h"
#include "opengl/r_sky.h"
#include "play/g_game.h"
#include "play/p_setup.h"
#include "play/r_defs.h"
#include "opengl/r_main.h"
#include "platform/sys_video.h"

namespace quarn {

// Position in GL units, 128 map units each, with x mirrored; x and y are the horizontal axes and
// height is GL's y.
glcamera_t glcamera = {0, 0, 0, 0, 0, 0};
gltint_t gltint = {0, 0, 0, 0};
int32_t gllastpaletteeffect = 0;
uint8_t glframe = 0;

// Managed with realloc and free, so the items must stay plain data without constructors.
glitem_t* glitems = nullptr;
int32_t glitemcapacity = 0;
// The slot of the last item queued, not the number of items; LiveItems turns it into a count.
int32_t glitemindex = 0;

int32_t numglwalls = 0;
int32_t numglflats = 0;
int32_t numglsprites = 0;
int32_t numlightdiscs = 0;

bool gllightmapspossible = false;
uint32_t gltextureformat = GL_RGBA;
// Rows are the gamma settings and columns the light levels, so a change of usegamma takes effect
// without a rebuild.
float glgammatable[5][256];

namespace {

// The last vertical-sync setting applied and whether that worked.
bool lastscreensync = false;
// Stays false until gly_BeginFrameScene has applied the setting with success, which makes the
// first scene apply it even though start-up already did.
bool vsyncok = false;
bool vsyncwarned = false;
bool gammaloaded = false;
bool scenedrawn = false;

// The presented frame of a double-buffered window, copied before each swap.
GLuint presentedtexture = 0;
// The size the texture was made with; a different screen size makes gly_PresentFrame allocate it
// anew.
int32_t presentedwidth = 0;
int32_t presentedheight = 0;

// Built-in gamma points at columns 0, 64, 128, 192 and 255, before the
// square root.
constexpr double kGammaPoints[5][5] = {
    {0.5 / 255, 0.135, 0.314, 0.590, 1.0}, {1.0 / 255, 0.169, 0.404, 0.722, 1.0},
    {2.0 / 255, 0.210, 0.502, 0.821, 1.0}, {4.0 / 255, 0.257, 0.592, 0.882, 1.0},
    {8.0 / 255, 0.310, 0.673, 0.917, 1.0},
};
constexpr double kGammaColumns[5] = {0, 64, 128, 192, 255};

// A monotone cubic through the five points of a row, so that every row
// rises smoothly and never overshoots.
void BuiltInGammaRow(int32_t row, float* out) {
  const double* y = kGammaPoints[row];
  const double* x = kGammaColumns;
  double d[5], m[5];
  // The slopes between neighbouring points; m holds the slope of the curve at each point.
  for (int i = 0; i < 4; ++i) d[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
  m[0] = d[0];
  m[4] = d[3];
  // The harmonic mean leans to the flatter side, which prevents overshooting: slopes of 1 and 3
  // give 1.5. Where the direction changes or one side is level, the curve is made flat.
  for (int i = 1; i < 4; ++i) m[i] = d[i - 1] * d[i] <= 0 ? 0 : 2 / (1 / d[i - 1] + 1 / d[i]);
  int seg = 0;
  for (int32_t c = 0; c < 256; ++c) {
    while (seg < 3 && c > x[seg + 1]) ++seg;
    // The slopes are per column while t runs from 0 to 1 across the segment, hence the factor h on
    // them. At c = 128 the segment is still the second one with t = 1, which yields exactly the
    // third point.
    const double h = x[seg + 1] - x[seg];
    const double t = (c - x[seg]) / h;
    const double t2 = t * t, t3 = t2 * t;
    const double v = (2 * t3 - 3 * t2 + 1) * y[seg] + (t3 - 2 * t2 + t) * h * m[seg] + (-2 * t3 + 3 * t2) * y[seg + 1] +
                     (t3 - t2) * h * m[seg + 1];
    out[c] = static_cast<float>(v);
  }
  // Set outright so that rounding cannot leave full light below 1.
  out[255] = 1.0f;
}

// The setting is used as a row index, so it is held to the five rows.
int32_t GammaRow() { return ClampInt(usegamma, 0, 4); }

void FullScreenStrip(float w, float h) {
  glBegin(GL_TRIANGLE_STRIP);
  glVertex2f(0, 0);
  glVertex2f(0, h);
  glVertex2f(w, 0);
  glVertex2f(w, h);
  glEnd();
}

void gly_InitTextureCache() {}
void gly_PostRendererInit() {}

}  // namespace

// ---------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------

void gly_InitExtensions(const std::string& extensions) {
  // The list must have a line end around each name, and the name asked for must be in upper case
  // like the list.
  auto has = [&](const char* name) {
    return UpperCaseAscii(extensions).find(std::string("\n") + name + "\n") != std::string::npos;
  };
  gl_texture_filter_anisotropic = has("GL_EXT_TEXTURE_FILTER_ANISOTROPIC");
  if (gl_texture_filter_anisotropic) PrintText("enabled anisotropic texture filtering\r\n");
  // Assumed possible until an extension proves absent; gly_InitRenderer then also checks the size
  // of 3D textures. The user's setting is switched off along with it.
  gllightmapspossible = true;
  if (!has("GL_ARB_MULTITEXTURE")) {
    gllightmapspossible = false;
    I_Warning("gly_InitExtensions(): GL_ARB_MULTITEXTURE extension not supported, lightmap will be disabled\r\n");
    gl_uselightmaps = false;
  } else if (!has("GL_EXT_TEXTURE3D")) {
    gllightmapspossible = false;
    I_Warning("gly_InitExtensions(): GL_EXT_TEXTURE3D extension not supported, lightmap will be disabled\r\n");
    gl_uselightmaps = false;
  }
}

void gly_InitRenderer() {
  // glGetString returns null when it fails, for instance without a current context, and a
  // std::string must not be built from null.
  auto glstring = [](GLenum name) {
    const GLubyte* s = glGetString(name);
    return std::string(s != nullptr ? reinterpret_cast<const char*>(s) : "");
  };
  PrintFormatted("GL_VENDOR: %s\r\n", glstring(GL_VENDOR));
  PrintFormatted("GL_RENDERER: %s\r\n", glstring(GL_RENDERER));
  PrintFormatted("GL_VERSION: %s\r\n", glstring(GL_VERSION));
  if (devparm) PrintText("GL_EXTENSIONS:\r\n");

  // One upper-cased name a line, with a line end before the first and after
  // the last so that every name is found whole.
  std::string list = UpperCaseAscii(glstring(GL_EXTENSIONS));
  for (char& c : list)
    if (c == ' ') c = '\n';
  if (devparm) {
    size_t start = 0;
    while (start < list.size()) {
      size_t end = list.find('\n', start);
      if (end == std::string::npos) end = list.size();
      if (end > start) PrintFormatted("  %s\r\n", list.substr(start, end - start));
      start = end + 1;
    }
  }
  gly_InitExtensions("\n" + list + "\n");

  gly_InitTextureCache();
  glViewport(0, 0, gl_screenwidth, gl_screenheight);
  glClearColor(0, 0, 0, 0);
  glClearDepth(1.0);
  GLint maxtexture = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxtexture);
  PrintFormatted("GL_MAX_TEXTURE_SIZE=%d\r\n", maxtexture);
  // The variable stays 0 when the query fails, and then the earlier limit is kept.
  if (maxtexture > 0) glmaxtexturesize = maxtexture;
  GLint max3d = 0;
  glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max3d);
  PrintFormatted("GL_MAX_3D_TEXTURE_SIZE=%d\r\n", max3d);
  // Can only take the permission away, never give it back after an extension was found lacking.
  if (gllightmapspossible) gllightmapspossible = max3d >= 256;

  glEnable(GL_BLEND);
  // The standing blend mode; code that changes it for an effect has to put it back.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glEnable(GL_TEXTURE_2D);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_ALPHA_TEST);
  // Fragments with alpha below 0.5 are dropped, so anything fainter must switch the alpha test
  // off, as gly_EndFrameScene does for its overlays.
  glAlphaFunc(GL_GEQUAL, 0.5f);
  glDisable(GL_CULL_FACE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // GL transforms an eye plane by the inverse of the modelview matrix current at this call, so the
  // result depends on the matrix in force here.
  const GLfloat qplane[4] = {0, 0, 1, 0};
  glTexGenfv(GL_Q, GL_EYE_PLANE, qplane);
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
  glTexGeni(GL_Q, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
  glFogi(GL_FOG_MODE, GL_EXP);
  const GLfloat black[4] = {0, 0, 0, 0};
  glFogfv(GL_FOG_COLOR, black);
  // The setting counts in thousandths: 500 gives a density of 0.5.
  glFogf(GL_FOG_DENSITY, static_cast<float>(fog_density) / 1000.0f);
  glHint(GL_FOG_HINT, GL_NICEST);
  glFogf(GL_FOG_START, 0);
  glFogf(GL_FOG_END, 1);
  glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);

  // No setting names a texture format, so the default one is used.
  static const struct {
    const char* name;
    GLenum format;
  } kFormats[] = {{"GL_RGBA8", GL_RGBA8}, {"GL_RGB5_A1", GL_RGB5_A1}, {"GL_RGBA4", GL_RGBA4},
                  {"GL_RGBA2", GL_RGBA2}, {"GL_RGBA", GL_RGBA}};
  const std::string formatname;
  gltextureformat = GL_RGBA;
  bool matched = false;
  for (const auto& f : kFormats)
    if (!formatname.empty() && UpperCaseAscii(formatname) == f.name) {
      gltextureformat = f.format;
      PrintFormatted("Using texture format %s.\r\n", f.name);
      matched = true;
    }
  if (!matched) PrintText("Using default texture format.\r\n");
  gly_SetTextureFilter(gly_ParseTextureFilter());

  gly_VSync(gl_screensync ? 0 : 1);
  lastscreensync = gl_screensync;

  gly_LoadGammaTable();
  SC_ParceDynamicLights();
  gly_InitShadows();
  SC_ParseModelDefinitions();
  gly_InitVoxels();
  gly_InitLightMaps();
  I3D_InitSkinTextures();
  gly_PostRendererInit();
}

// The mode reads backwards: 0 asks for a swap interval of 1, so sync on, and 1 asks for an
// interval of 0. The result is true when the interval already fits or could be set. A negative
// current interval counts as no control at all, and the warning appears once however often this is
// called.
bool gly_VSync(int32_t mode) {
  if (mode != 0 && mode != 1) I_Error("Assertion failed: gly_VSync(): mode %d (gl_render, line 538)", mode);
  const int32_t want = mode == 0 ? 1 : 0;
  const int32_t now = Sys_GetSwapInterval();
  if (now == want) return true;
  if (now >= 0 && Sys_SetSwapInterval(want)) return true;
  if (!vsyncwarned) {
    vsyncwarned = true;
    I_Warning("gly_VSync(): wglSwapIntervalEXT() not assigned\r\n");
  }
  return false;
}

// ---------------------------------------------------------------------------
// Gamma and light
// ---------------------------------------------------------------------------

void gly_BuildGammaTable(const std::string& glgamma) {
  for (int32_t row = 0; row < 5; ++row) BuiltInGammaRow(row, glgammatable[row]);
  if (!glgamma.empty()) {
    TScriptEngine sc(glgamma);
    // The values run row after row: number 300 belongs to row 1, column 44. If the text ends
    // early, the remaining entries keep their built-in values.
    for (int32_t i = 0; i < 5 * 256;) {
      if (!sc.GetFloat()) {
        // The tokenizer has warned of a word; the built-in value stays.
        if (sc.AtEnd) break;
        // An unreadable word still uses up its place, so the values after it keep their columns.
        ++i;
        continue;
      }
      glgammatable[i / 256][i % 256] = sc.Float;
      ++i;
    }
  }
  // Values outside 0..1 (also from GLGAMMA) are brought into range first: a
  // negative one has no square root.
  for (auto& row : glgammatable)
    for (float& v : row) v = std::sqrt(v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f);
}

// The table is built once per run of the program; a renderer started again finds the flag set and
// uses the same table. Without the lump an empty text is passed, which leaves the built-in rows.
void gly_LoadGammaTable() {
  if (gammaloaded) return;
  gammaloaded = true;
  const int32_t lump = W_CheckNumForName("GLGAMMA");
  gly_BuildGammaTable(lump > 0 ? W_TextLumpNum(lump) : std::string());
}

// A light outside 0 to 255 is taken as the nearest end, so callers may add boosts without checking
// the range.
float gly_LightToIntensity(int32_t light) { return glgammatable[GammaRow()][ClampInt(light, 0, 255)]; }

// Under a fixed colormap the light level is ignored and everything is drawn at full brightness;
// alpha still counts.
void gly_SetLightColor(float alpha, float light) {
  if (viewfixedcolormapnum != 0)
    glColor4f(1, 1, 1, alpha);
  else
    glColor4f(light, light, light, alpha);
}

void gly_SetOpaqueLightColor(float light) { gly_SetLightColor(1.0f, light); }

// ---------------------------------------------------------------------------
// The scene
// ---------------------------------------------------------------------------

void gly_SetPaletteEffect(int32_t index) {
  // Rebuilt from nothing on each call. A negative index repeats the last effect, which
  // gly_BeginFrameScene uses to remove what gly_EndFrameScene added to the tint in the previous
  // frame. Index 4 gives red 2.0, capped to 1, and alpha 0.4; an index of 0 or above 13 gives no
  // tint.
  gltint = {0, 0, 0, 0};
  if (index < 0) index = gllastpaletteeffect;
  gllastpaletteeffect = index;
  if (index >= 1 && index <= 8) {
    gltint = {index / 2.0f, 0, 0, index / 10.0f};
  } else if (index >= 9 && index <= 12) {
    const float n = static_cast<float>(index - 8);
    gltint = {n, 0.8f * n, 0.1f * n, n / 11.0f};
  } else if (index == 13) {
    gltint = {0.4f, 1.0f, 0, 0.2f};
  }
  gltint.red = std::min(gltint.red, 1.0f);
  gltint.green = std::min(gltint.green, 1.0f);
  gltint.blue = std::min(gltint.blue, 1.0f);
  gltint.alpha = std::min(gltint.alpha, 1.0f);
}

// A positive pitch looks down, and only that direction is limited here: a look of -1600 gives 50
// degrees and is cut to 45.
float gly_ScenePitch(int32_t look) {
  float pitch = zaxisshift ? -static_cast<float>(look) / 32.0f : 0.0f;
  if (pitch > 45.0f) pitch = 45.0f;
  return pitch;
}

// The usual perspective matrix, column by column, with the far plane moved to infinity, so distant
// geometry is never cut off. A point at the near distance n gets depth (n - 2n) / n = -1, and with
// growing distance the depth approaches 1. Dividing fovy by 360 instead of 180 takes half the
// angle.
void gly_InfinitePerspectiveMatrix(double fovy, double aspect, double znear, double m[16]) {
  const double ymax = znear * std::tan(fovy * M_PI / 360.0);
  const double ymin = -ymax;
  const double xmin = ymin * aspect;
  const double xmax = ymax * aspect;
  for (int i = 0; i < 16; ++i) m[i] = 0;
  m[0] = 2 * znear / (xmax - xmin);
  m[5] = 2 * znear / (ymax - ymin);
  m[8] = (xmax + xmin) / (xmax - xmin);
  m[9] = (ymax + ymin) / (ymax - ymin);
  m[10] = -1;
  m[11] = -1;
  m[14] = -2 * znear;
}

// Replaces the current matrix, so the projection matrix must be selected before the call.
void gly_InfinitePerspective(double fovy, double aspect, double znear) {
  double m[16];
  gly_InfinitePerspectiveMatrix(fovy, aspect, znear, m);
  glLoadMatrixd(m);
}

void gly_BeginFrameScene() {
  scenedrawn = true;
  gly_SetPaletteEffect(-1);
  // Runs when the setting changed, and on each frame until an attempt succeeds.
  if (gl_screensync != lastscreensync || !vsyncok) {
    bool r;
    if (gl_screensync) {
      r = gly_VSync(0);
      // vsyncok still holds the outcome of the previous attempt here. If that was not a success,
      // the opposite setting is applied and then the wanted one again; r keeps the result of the
      // first call.
      if (!vsyncok) {
        gly_VSync(1);
        gly_VSync(0);
      }
    } else {
      r = gly_VSync(1);
      if (!vsyncok) {
        gly_VSync(0);
        gly_VSync(1);
      }
    }
    lastscreensync = gl_screensync;
    vsyncok = r;
  }
  // The viewport keeps the full screen height and is only shifted, so a smaller view does not
  // squash the picture. With 480 lines and a view height of 400 it starts at 40, and its centre at
  // 280 is the middle of the upper 400 lines.
  glViewport(viewwindowx, (gl_screenheight - viewheight) / 2, viewwidth, gl_screenheight);
  // glClear obeys the scissor box, so it has to be off before the clear below.
  glDisable(GL_SCISSOR_TEST);

  glcamera.x = -static_cast<float>(viewx) / 8388608.0f;
  glcamera.y = static_cast<float>(viewy) / 8388608.0f;
  glcamera.height = static_cast<float>(viewz) / 8388608.0f;
  // The top 13 bits of the angle give 8192 steps. A quarter turn is step 2048, so a is 90 and the
  // yaw 180, which faces GL's +z, the map's +y.
  const float a = static_cast<float>(viewangle >> 19) * 360.0f / 8192.0f;
  glcamera.yaw = 270.0f - a;
  glcamera.roll = 0;

  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_DEPTH_TEST);

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // gl_nearclip counts in hundredths of a GL unit: 5 means 0.05, or 6.4 map units.
  gly_InfinitePerspective(64.0, 1.6 * relativeaspect, gl_nearclip / 100.0);

  glcamera.pitch = gly_ScenePitch(viewplayerlook);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // GL applies the last call first: the world is moved to the camera, then turned by yaw, pitch
  // and roll. Another order would turn it around the wrong point.
  glRotatef(glcamera.roll, 0, 0, 1);
  glRotatef(glcamera.pitch, 1, 0, 0);
  glRotatef(glcamera.yaw, 0, 1, 0);
  glTranslatef(-glcamera.x, -glcamera.height, -glcamera.y);

  // The new number makes the frame marks of sectors, segs and queue items stale at once, so none
  // of them is cleared. The byte wraps from 255 to 0.
  ++glframe;
  numglwalls = numglflats = numglsprites = 0;
  glitemindex = 0;
  numlightdiscs = 0;

  if (gl_renderwireframe) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearDepth(1.0);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  } else {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  }
}

// Neighbouring items of one kind are joined into a run that stores only its first index, so
// indexes of a kind must be handed in ascending without gaps. Walls 10, 11 and 12, then flat 4,
// then wall 13 become three items: walls from 10 with count 3, flats from 4 with count 1, walls
// from 13 with count 1.
void gly_AddDrawItem(uint8_t kind, int32_t index) {
  auto grow = [] {
    const int32_t capacity = glitemcapacity + 64;
    void* grown = std::realloc(glitems, sizeof(glitem_t) * static_cast<size_t>(capacity));
    if (grown == nullptr) I_Error("gly_AddDrawItem(): out of memory");
    glitems = static_cast<glitem_t*>(grown);
    // realloc leaves the added memory unset, and the frame and kind of a slot are read before it
    // is first written.
    for (int32_t i = glitemcapacity; i < capacity; ++i) glitems[i] = {GLI_EMPTY, 0, 0, 0};
    glitemcapacity = capacity;
  };
  if (glitemindex >= glitemcapacity) grow();
  glitem_t& last = glitems[glitemindex];
  // A slot left from an earlier frame counts as empty, so the first item of a frame overwrites it
  // instead of joining its run.
  if (last.frame != glframe) {
    last.kind = GLI_EMPTY;
    last.frame = glframe;
  }
  if (last.kind == kind) {
    ++last.count;
    return;
  }
  if (last.kind != GLI_EMPTY) {
    ++glitemindex;
    if (glitemindex >= glitemcapacity) grow();
  }
  // Written through glitems, since growing may have moved the array and left the reference last
  // dangling.
  glitems[glitemindex] = {kind, 1, index, glframe};
}

// Afterwards LiveItems returns 0, and the next gly_AddDrawItem allocates afresh.
void gly_DropSceneLists() {
  std::free(glitems);
  glitems = nullptr;
  glitemcapacity = 0;
  glitemindex = 0;
  numglwalls = numglflats = numglsprites = 0;
}

// The items of this frame, from the last one queued to the first.
static int32_t LiveItems() {
  if (glitems == nullptr || glitemindex >= glitemcapacity) return 0;
  // If nothing was queued this frame, slot 0 still carries an old frame number and the count is 0.
  const glitem_t& last = glitems[glitemindex];
  if (last.frame != glframe || last.kind == GLI_EMPTY) return glitemindex;
  return glitemindex + 1;
}

void gly_SetupFog() {
  // Fog stays off under a fixed colormap. The density is set again for each scene, so a changed
  // setting shows at once.
  if (use_fog && viewfixedcolormapnum == 0) {
    const GLfloat black[4] = {0, 0, 0, 0};
    glFogf(GL_FOG_DENSITY, static_cast<float>(fog_density) / 1000.0f);
    glFogfv(GL_FOG_COLOR, black);
    glEnable(GL_FOG);
  } else {
    glDisable(GL_FOG);
  }
}

void gly_DrawWallPasses(int32_t passes, bool translucent) {
  if (!translucent) {
    // Opaque walls: collected in pass order, then drawn with the walls of
    // one texture together where the order cannot change a pixel.
    static std::vector<const glwall_t*> order;
    // The list is static to keep its memory between frames; its pointers are good only for this
    // call, because the walls are queued anew for each frame.
    order.clear();
    for (int32_t i = LiveItems() - 1; i >= 0; --i) {
      const glitem_t& item = glitems[i];
      if (item.kind != GLI_WALLS) continue;
      int32_t counted = 0;
      // The passes of an item end early once all its walls are accounted for.
      for (int32_t p = 1; p <= passes && counted < item.count; ++p)
        counted += gly_CollectWallsOfItem(item, p, false, order);
    }
    gly_DrawOpaqueWalls(order);
    return;
  }
  // Blending depends on the order, so these walls are drawn item by item, the last queued first,
  // and are not regrouped by texture.
  for (int32_t i = LiveItems() - 1; i >= 0; --i) {
    const glitem_t& item = glitems[i];
    if (item.kind != GLI_WALLS) continue;
    int32_t drawn = 0;
    for (int32_t p = 1; p <= passes && drawn < item.count; ++p) drawn += gly_DrawWallsOfItem(item, p, translucent);
  }
}

// The level's shared flat arrays as the client arrays.
static void gly_SetLevelArrays() {
  // GL stores the bare addresses, so this has to be repeated whenever the vectors were resized or
  // other code set its own arrays.
  if (glvertexarray.empty()) return;
  glTexCoordPointer(2, GL_FLOAT, 0, gltexcoordarray.data());
  glVertexPointer(3, GL_FLOAT, 0, glvertexarray.data());
}

// Solid things come before blended ones: flats, opaque walls and sprites fill the colour and depth
// buffers, and the translucent walls then blend with what lies behind them. The light discs come
// last, with fog already off.
void gly_RenderSceneLists() {
  gly_DrawSkyLayers(gamemap);
  gly_SortLightDiscs();
  gl_uselightmaps = gl_uselightmaps && gllightmapspossible;
  if (gl_uselightmaps) gly_BeginLightMapPass();
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  gly_SetupFog();
  gly_SetLevelArrays();

  glDisable(GL_BLEND);
  for (int32_t i = LiveItems() - 1; i >= 0; --i)
    if (glitems[i].kind == GLI_FLATS) gly_DrawFlatsOfItem(glitems[i]);
  glEnable(GL_BLEND);

  gly_DrawWallPasses(7, false);
  if (numglsprites > 10) {
    gly_DrawSpritesInQueueOrder();
  } else {
    for (int32_t i = LiveItems() - 1; i >= 0; --i)
      if (glitems[i].kind == GLI_SPRITES) gly_DrawSpritesOfItem(glitems[i]);
  }
  gly_DrawWallPasses(7, true);
  if (gl_uselightmaps) gly_EndLightMapPass();

  glDisable(GL_FOG);
  gly_DrawLightDiscs();
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// One unit is one pixel, with the origin at the top left. The matrices are overwritten, not saved,
// so this ends 3D drawing until gly_BeginFrameScene loads them again.
void gly_Set2DMode() {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, gl_screenwidth, gl_screenheight, 0, -1, 1);
  glDisable(GL_DEPTH_TEST);
}

// Here the origin is at the bottom left and the size that of the current viewport. Each call needs
// its gly_PopOrtho2D and must not be nested, as GL guarantees only two levels on the projection
// stack.
void gly_PushOrtho2D() {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, viewport[2], 0, viewport[3], -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

void gly_PopOrtho2D() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void gly_EndFrameScene() {
  glDisable(GL_POLYGON_SMOOTH);
  glViewport(0, 0, gl_screenwidth, gl_screenheight);
  gly_Set2DMode();
  const float w = static_cast<float>(gl_screenwidth);
  const float h = static_cast<float>(gl_screenheight);
  // With white as the source the first strip leaves 1 - colour, so 0.2 becomes 0.8. The second
  // mixes in 30 percent of grey 0.3, giving 0.09 + 0.56 = 0.65; its alpha of 0.3 would fail the
  // alpha test, which is therefore off.
  if (viewfixedcolormapnum == 32) {
    // Invulnerability: the picture inverted, then greyed.
    glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
    glColor4f(1, 1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    FullScreenStrip(w, h);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_ALPHA_TEST);
    glColor4f(0.3f, 0.3f, 0.3f, 0.3f);
    FullScreenStrip(w, h);
    glEnable(GL_ALPHA_TEST);
    glEnable(GL_TEXTURE_2D);
  }
  // In line mode the tint strip below would show only as outlines.
  if (gl_renderwireframe) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  if (activecustomcolormap != nullptr) {
    gltint.red = std::min(gltint.red + activecustomcolormap->red, 1.0f);
    gltint.green = std::min(gltint.green + activecustomcolormap->green, 1.0f);
    gltint.blue = std::min(gltint.blue + activecustomcolormap->blue, 1.0f);
    gltint.alpha = std::min(gltint.alpha + 0.8f, 1.0f);
  }
  if (gltint.alpha > 0) {
    glDepthMask(GL_FALSE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_ALPHA_TEST);
    // The tint is added to the picture at a quarter of its strength: red 1.0 turns 0.5 into 0.75.
    // Its alpha decides only whether the strip is drawn, not how strongly it colours.
    glBlendFunc(GL_ONE, GL_ONE);
    glColor4f(0.25f * gltint.red, 0.25f * gltint.green, 0.25f * gltint.blue, gltint.alpha);
    glBindTexture(GL_TEXTURE_2D, 0);
    FullScreenStrip(w, h);
    // The depth mask has to be back on before the next frame, since glClear leaves the depth
    // buffer alone while it is off.
    glDepthMask(GL_TRUE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_ALPHA_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  // Textures are multiplied by the current colour, so white keeps the tint out of the 2D drawing
  // that follows.
  glColor3f(1, 1, 1);
  glDisable(GL_SCISSOR_TEST);
}

void gly_PresentFrame() {
  gly_Set2DMode();
  if (!gl_no_glfinish_hack) glFinish();
  glFlush();
  // The back buffer is undefined after the swap: the frame is kept for
  // screenshots and the wipe.
  if (Sys_GLWindowDoubleBuffered()) {
    // Saves the texture binding, which the copy below changes.
    glPushAttrib(GL_TEXTURE_BIT);
    if (presentedtexture == 0 || presentedwidth != gl_screenwidth || presentedheight != gl_screenheight) {
      if (presentedtexture == 0) glGenTextures(1, &presentedtexture);
      glBindTexture(GL_TEXTURE_2D, presentedtexture);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, gl_screenwidth, gl_screenheight, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                   nullptr);
      presentedwidth = gl_screenwidth;
      presentedheight = gl_screenheight;
    }
    glBindTexture(GL_TEXTURE_2D, presentedtexture);
    glReadBuffer(GL_BACK);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, presentedwidth, presentedheight);
    glPopAttrib();
  }
  Sys_SwapGLWindow();
}

// The buffer must hold width * height * 4 bytes and receives the rows from the bottom up, as GL
// stores them. On false it is left untouched, which happens for a single-buffered window, before
// the first present, or when the size differs.
bool gly_ReadPresentedFrame(void* buffer, int32_t width, int32_t height) {
  if (!Sys_GLWindowDoubleBuffered() || presentedtexture == 0 || width != presentedwidth ||
      height != presentedheight)
    return false;
  glPushAttrib(GL_TEXTURE_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, presentedtexture);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, buffer);
  glPopClientAttrib();
  glPopAttrib();
  return true;
}

// ---------------------------------------------------------------------------
// Level hooks and shut-down
// ---------------------------------------------------------------------------

// The first sector whose sky word names a valid line with a front side
// sets the level's sky texture to that side's upper texture.
static void gly_FindTransferSky() {
  for (int32_t i = 0; i < numsectors; ++i) {
    const uint32_t sky = static_cast<uint32_t>(sectors[i].sky);
    if (!(sky & 0x80000000u)) continue;
    const int32_t line = static_cast<int32_t>(sky & 0x7FFFFFFFu);
    if (line >= numlines) continue;
    const int32_t side = lines[line].sidenum[0];
    if (side < 0 || side >= numsides) continue;
    skytexture = sides[side].toptexture;
    return;
  }
}

void gly_PreprocessLevel() {
  gly_FindTransferSky();
  if ((precachelevel || pakfilesadded) && Sys_GLWindowExists()) gly_PrecacheLevelTextures();
  gly_PreprocessSectors();
  gly_BuildSegEnds();
  gly_FreeFlatData();
  gly_DropSceneLists();
  // Comes after gly_PreprocessSectors, whose growing arrays may have moved on the way.
  gly_SetLevelArrays();
}

void gly_FreeLevelData() {
  // The list numbers live in the sector loops, so the lists are deleted before gly_FreeSectorData
  // drops them.
  gly_DeleteSectorLists(Sys_GLWindowExists());
  gly_FreeSectorData();
  gly_FreeWallData();
  gly_FreeFlatData();
  gly_FreeSkyTextures();
  gly_ClearModelTextures();
}

bool gly_SceneDrawnThisFrame() { return scenedrawn; }

// For frames drawn without gly_BeginFrameScene; the flag then holds until gly_EndFrame.
void gly_NoteFrameDrawn() { scenedrawn = true; }

void gly_EndFrame() { scenedrawn = false; }

void gly_FreeContextObjects() {
  // The level's display lists and sky pictures are made again in the next
  // context.
  gly_DeleteSectorLists(Sys_GLWindowExists());
  gly_FreeSkyTextures();
  gly_ShutDownLightMaps();
  gly_ForgetLightBoostTexture();
  if (presentedtexture != 0 && Sys_GLWindowExists()) glDeleteTextures(1, &presentedtexture);
  // Reset even when the window is already gone: the name belonged to the old context, and 0 makes
  // gly_PresentFrame create a texture in the new one.
  presentedtexture = 0;
  presentedwidth = presentedheight = 0;
}

void R_ShutDownOpenGL() {
  // The queue is ordinary memory and is freed in either case; the rest is released only while the
  // window with its context exists.
  gly_DropSceneLists();
  if (!Sys_GLWindowExists()) return;
  gly_FreeLevelData();
  R_ShutDownDynamicLights();
  gly_FreeModelDefinitions();
  gly_ShutDownVoxels();
  gly_ClipperFree();
  I3D_FreeSkinTextures();
  gly_FreeContextObjects();
}

}  // namespace quarn
