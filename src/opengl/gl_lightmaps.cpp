/*
 * Lights the scene through a 3D texture that moves with the camera: light discs are summed into a
 * grid of cells, which become texels blended over the drawing on texture unit 1.
 * gly_BeginLightMapPass sets up that unit and calls gly_UpdateLightMap, which moves the box, greys
 * the regions of the last update, adds the current discs and uploads the boxes they touched. These
 * steps share the grid, one upload buffer and the region list, so their order matters. Texture
 * coordinates come from vertex positions, and the texture matrix carries the box origin.
 * gly_InitLightMaps must run first, with a GL context current.
 */
#include "opengl/gl_lightmaps.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/c_cmds.h"
#include "base/d_morvel.h"
#include "base/i_system.h"
#include "opengl/gl_render.h"
#include "opengl/gl_sprites.h"
#include "opengl/r_dynlights.h"
#include "opengl/r_main.h"
#include "platform/sys_video.h"
#include "play/p_slopes.h"
#include "play/p_tick.h"
#include "play/r_defs.h"

namespace quarn {

float lightmaporigin[3] = {-16, -4, -16};
int32_t lightmapimageuploads = 0;
int32_t lightmapsubuploads = 0;

namespace {

constexpr float CELLSPERUNIT = 8.0f;
constexpr double MAPUNITSPERGL = 8388608.0;  // 2^23: fixed_t map units per GL unit
constexpr int32_t REGIONGROWTH = 16;

using PFNTEXIMAGE3D = void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
using PFNTEXSUBIMAGE3D = void (*)(GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLenum, GLenum,
                                  const void*);
using PFNACTIVETEXTURE = void (*)(GLenum);

PFNTEXIMAGE3D teximage3d = nullptr;
PFNTEXSUBIMAGE3D texsubimage3d = nullptr;
PFNACTIVETEXTURE activetexture = nullptr;

// Texel value of an unlit cell by shadow weight, 0 to 7; filled by gly_InitLightMaps.
float shadowbase[8];
GLuint lightmaptexture = 0;
// False until the whole volume has been defined once; region uploads need that storage to exist.
bool texturecreated = false;
bool passactive = false;
// The leveltime of the last rebuild; a second call in the same tic finds it equal and returns.
int32_t lastupdate = -1;
bool commandadded = false;

// The grid holds one spare cell past the last.
std::unique_ptr<lightmapcell_t[]> grid;
// One scratch area for all uploads: a region is packed from its start, so the next region
// overwrites it.
std::unique_ptr<uint8_t[]> buffer;
// Bytes at the start of the buffer that the next reset must make grey again: the size of the
// largest region since the last reset, or the whole buffer when it is new.
int32_t resetsize = LIGHTMAPBUFFERSIZE;
std::vector<lightmapregion_t> regions;
// Regions in use; the vector may be longer, and its entries from this index on are stale.
int32_t numregions = 0;

// The strides follow from the volume's size: one step in y is 256 cells, one in x is 64 * 256 =
// 16384. Cells along z are therefore neighbours in memory, which the row-wise clearing and walking
// rely on.
inline int32_t CellIndex(int32_t x, int32_t y, int32_t z) { return x * 16384 + y * 256 + z; }

bool LoadEntryPoints() {
  if (teximage3d == nullptr) teximage3d = reinterpret_cast<PFNTEXIMAGE3D>(Sys_GLGetProcAddress("glTexImage3D"));
  if (texsubimage3d == nullptr)
    texsubimage3d = reinterpret_cast<PFNTEXSUBIMAGE3D>(Sys_GLGetProcAddress("glTexSubImage3D"));
  if (activetexture == nullptr)
    activetexture = reinterpret_cast<PFNACTIVETEXTURE>(Sys_GLGetProcAddress("glActiveTextureARB"));
  return teximage3d != nullptr && texsubimage3d != nullptr && activetexture != nullptr;
}

void MakeStorage() {
  // The trailing parentheses zero the cells. The first reset depends on it, because it creates the
  // texture without clearing any cell.
  if (grid == nullptr) grid.reset(new lightmapcell_t[static_cast<size_t>(LIGHTMAPCELLS) + 1]());
  if (buffer == nullptr) {
    buffer.reset(new uint8_t[LIGHTMAPBUFFERSIZE]);
    // A new buffer has undefined contents, so the next reset has to grey all of it.
    resetsize = LIGHTMAPBUFFERSIZE;
  }
}

// The origin component moved towards v on the lattice of 1/8 GL unit.
float Snap(float v, float o) { return o + static_cast<float>(R_TruncClamped((v - o) * CELLSPERUNIT, -2147483647, 2147483647)) / CELLSPERUNIT; }

// Centres the 32 x 8 x 32 box on the camera, then shifts it towards the view. The shifts are whole
// GL units, so the origin stays on the 1/8 lattice and cells keep their places in the world as the
// box moves. For example, from an origin of -16 a target of 0.3 is 130.4 steps away, cut to 130,
// which gives 0.25.
void MoveBox() {
  float* o = lightmaporigin;
  o[0] = Snap(glcamera.x - 16, o[0]);
  o[1] = Snap(glcamera.height - 4, o[1]);
  o[2] = Snap(glcamera.y - 16, o[2]);
  if (glcamera.pitch >= 25)
    o[1] -= 3;
  else if (glcamera.pitch <= -25)
    o[1] += 3;
  // Pushed 15 GL units towards the quarter the camera faces.
  const float yaw = glcamera.yaw;
  // A yaw outside -45 .. 225 falls through to the last branch.
  if (yaw >= -45 && yaw <= 45)
    o[2] -= 15;
  else if (yaw > 45 && yaw <= 135)
    o[0] += 15;
  else if (yaw > 135 && yaw <= 225)
    o[2] += 15;
  else
    o[0] -= 15;
}

// Sends the start of the buffer to the region's place in the volume. The light map must be bound
// on the active texture unit, and the texels must be packed without gaps, w * h * d of them.
void Upload(const lightmapregion_t& r) {
  texsubimage3d(GL_TEXTURE_3D, 0, r.x1, r.y1, r.z1, r.w, r.h, r.d, GL_RGBA, GL_UNSIGNED_BYTE, buffer.get());
  ++lightmapsubuploads;
}

// Last tic's regions back to grey, their cells to zero; or the whole volume
// made grey once.
void ResetLastRegions() {
  // Grey must be in place before the uploads below, which all read from the buffer's start;
  // resetsize covers the largest of them.
  std::memset(buffer.get(), 128, static_cast<size_t>(resetsize));
  if (texturecreated) {
    for (int32_t i = numregions - 1; i >= 0; --i) {
      const lightmapregion_t& r = regions[static_cast<size_t>(i)];
      for (int32_t x = r.x1; x <= r.x2; ++x)
        for (int32_t y = r.y1; y <= r.y2; ++y)
          std::memset(&grid[static_cast<size_t>(CellIndex(x, y, r.z1))], 0,
                      sizeof(lightmapcell_t) * static_cast<size_t>(r.d));
      Upload(r);
    }
  } else {
    // The internal format 3 stores red, green and blue only, so the alpha bytes of the buffer have
    // no effect.
    teximage3d(GL_TEXTURE_3D, 0, 3, LIGHTMAPWIDTH, LIGHTMAPHEIGHT, LIGHTMAPDEPTH, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               buffer.get());
    ++lightmapimageuploads;
    texturecreated = true;
  }
  // Both start again from zero here, and AddEntry raises them as it records the new regions.
  resetsize = 0;
  numregions = 0;
}

// The floor and ceiling under a GL point, in GL units, 4 map units wider
// on each side.
void FloorAndCeiling(float x, float y, float z, float& floor, float& ceiling) {
  // GL x is the negated map x, GL z is map y and GL y is the height.
  const fixed_t mx = -R_RoundToInt32(x * MAPUNITSPERGL);
  const fixed_t my = R_RoundToInt32(z * MAPUNITSPERGL);
  const fixed_t mz = R_RoundToInt32(y * MAPUNITSPERGL);
  const subsector_t* sub = R_PointInSubSector(mx, my);
  if (sub == nullptr || sub->sector == nullptr) {
    // Without a sector there are no bounds, so the limits are set far beyond any light's reach.
    floor = -1e30f;
    ceiling = 1e30f;
    return;
  }
  // The 4 map units of slack are 4 / 128 = 0.03125 GL units, a quarter of a cell.
  floor = static_cast<float>((static_cast<double>(P_3DFloorFloorHeight(sub->sector, mx, my, mz)) - 4.0 * FRACUNIT) /
                             MAPUNITSPERGL);
  ceiling = static_cast<float>(
      (static_cast<double>(P_3DFloorCeilingHeight(sub->sector, mx, my, mz)) + 4.0 * FRACUNIT) / MAPUNITSPERGL);
}

void AddRegion(const lightmapregion_t& r) {
  if (numregions >= static_cast<int32_t>(regions.size())) regions.resize(static_cast<size_t>(numregions) + REGIONGROWTH);
  regions[static_cast<size_t>(numregions++)] = r;
}

// Adds one light or shadow to the cells within its radius and records the box of cells it covers.
// The box is cut to the volume and, in height, to the room between floor and ceiling, so light
// does not pass into the storey above or below. A light of radius 1 in the middle of the box spans
// cells 120 to 136 in x, 17 in all.
void AddEntry(const gllightdisc_t& d) {
  const gllightvalues_t& l = *d.light;
  const float* o = lightmaporigin;
  const float r = std::max(l.size, LIGHTMAPMINRADIUS);
  const float r2 = r * r;
  // Squared radius of the full-strength core; cells between it and r2 get half. With r = 2, r2 is
  // 4 and inner about 3.504, so the core reaches about 1.87 units.
  const float inner = r2 / 1.141421356f;
  lightmapregion_t g;
  g.x1 = R_TruncClamped((d.x - r - o[0]) * CELLSPERUNIT, 0, LIGHTMAPWIDTH - 1);
  g.x2 = R_TruncClamped((d.x + r - o[0]) * CELLSPERUNIT, 0, LIGHTMAPWIDTH - 1);
  float floor, ceiling;
  FloorAndCeiling(d.x, d.y, d.z, floor, ceiling);
  // A closed sector (floor above ceiling) leaves nothing to light.
  if (floor > ceiling) return;
  float low, high;
  // A shadow's box runs down to the floor but only half a radius upwards; the distance test below
  // still drops cells farther away than r.
  if (l.shadow) {
    low = floor;
    high = d.y + r / 2;
  } else {
    low = std::min(std::max(d.y - r, floor), ceiling);
    high = d.y + r;
  }
  high = std::min(std::max(high, floor), ceiling);
  g.y1 = R_TruncClamped((low - o[1]) * CELLSPERUNIT, 0, LIGHTMAPHEIGHT - 1);
  g.y2 = R_TruncClamped((high - o[1]) * CELLSPERUNIT, 0, LIGHTMAPHEIGHT - 1);
  g.z1 = R_TruncClamped((d.z - r - o[2]) * CELLSPERUNIT, 0, LIGHTMAPDEPTH - 1);
  g.z2 = R_TruncClamped((d.z + r - o[2]) * CELLSPERUNIT, 0, LIGHTMAPDEPTH - 1);
  if (g.y2 < g.y1) return;
  g.w = g.x2 - g.x1 + 1;
  g.h = g.y2 - g.y1 + 1;
  g.d = g.z2 - g.z1 + 1;
  // A box of 17 x 17 x 17 cells takes 19652 bytes. This must cover the largest region, or stale
  // texels would be left for the next reset to upload as grey.
  resetsize = std::max(resetsize, g.w * g.h * g.d * 4);

  const float half[3] = {l.r / 2, l.g / 2, l.b / 2};
  // The squared distances per axis from the light to each cell corner. A
  // cell is lit when dx2 + (dy2 + dz2) is within r2, summed in that order;
  // the walk goes in the grid's memory order (z innermost) and skips an x
  // slice or a row as soon as its partial sum is beyond r2.
  float dx2[LIGHTMAPWIDTH], dy2[LIGHTMAPHEIGHT], dz2[LIGHTMAPDEPTH];
  for (int32_t xc = g.x1; xc <= g.x2; ++xc) {
    const float f = d.x - (o[0] + static_cast<float>(xc) / CELLSPERUNIT);
    dx2[xc] = f * f;
  }
  for (int32_t yc = g.y1; yc <= g.y2; ++yc) {
    const float f = d.y - (o[1] + static_cast<float>(yc) / CELLSPERUNIT);
    dy2[yc] = f * f;
  }
  for (int32_t zc = g.z1; zc <= g.z2; ++zc) {
    const float f = d.z - (o[2] + static_cast<float>(zc) / CELLSPERUNIT);
    dz2[zc] = f * f;
  }
  for (int32_t xc = g.x1; xc <= g.x2; ++xc) {
    if (dx2[xc] > r2) continue;
    for (int32_t yc = g.y1; yc <= g.y2; ++yc) {
      if (dx2[xc] + dy2[yc] > r2) continue;
      lightmapcell_t* row = &grid[static_cast<size_t>(CellIndex(xc, yc, 0))];
      for (int32_t zc = g.z1; zc <= g.z2; ++zc) {
        const float q = dx2[xc] + (dy2[yc] + dz2[zc]);
        if (q > r2) continue;
        lightmapcell_t& c = row[zc];
        if (l.shadow) {
          // Shadows add weight instead of subtracting colour; WriteRegion turns the sum into a
          // darker base.
          c.shadows += q <= inner ? 2 : 1;
        } else if (q <= inner) {
          c.r += l.r;
          c.g += l.g;
          c.b += l.b;
          ++c.lights;
        } else {
          c.r += half[0];
          c.g += half[1];
          c.b += half[2];
          ++c.lights;
        }
      }
    }
  }
  AddRegion(g);
}

// v rounded to the nearest byte, halves to even. Within 0.5 .. 254.5 the
// integer part and the fraction are exact, so the rounding is done by hand:
// a library call per channel would dominate the update.
uint8_t TexelByte(float v) {
  // These two tests also saturate: the sum of many bright lights ends at 255 and a negative one at
  // 0, so the cast below stays in range.
  if (v <= 0.5f) return 0;
  if (v >= 254.5f) return 255;
  int32_t i = static_cast<int32_t>(v);
  const float d = v - static_cast<float>(i);
  if (d > 0.5f || (d == 0.5f && (i & 1) != 0)) ++i;
  return static_cast<uint8_t>(i);
}

// The region's texels into the buffer from its start, x fastest, then y,
// then z, as the upload reads them; the grid is read in its own order.
void WriteRegion(const lightmapregion_t& g) {
  uint8_t* out = buffer.get();
  for (int32_t xc = g.x1; xc <= g.x2; ++xc)
    for (int32_t yc = g.y1; yc <= g.y2; ++yc) {
      const lightmapcell_t* row = &grid[static_cast<size_t>(CellIndex(xc, yc, 0))];
      for (int32_t zc = g.z1; zc <= g.z2; ++zc) {
        const lightmapcell_t& c = row[zc];
        // Texel offset in upload order. In a region 17 wide and 17 high, one step in z skips 289
        // texels, or 1156 bytes.
        uint8_t* p = out + (static_cast<size_t>((zc - g.z1) * g.h + (yc - g.y1)) * g.w + (xc - g.x1)) * 4;
        if (c.lights == 0 && c.shadows == 0) {
          p[0] = p[1] = p[2] = 128;
        } else {
          // Weights above 7 share the darkest base. Light is added on top: a red sum of 0.5
          // without shadow gives 63.5 + 128 = 191.5, stored as 192.
          const float base = c.shadows > 0 ? shadowbase[std::min(c.shadows, 7)] : 128.0f;
          p[0] = TexelByte(c.r * 127 + base);
          p[1] = TexelByte(c.g * 127 + base);
          p[2] = TexelByte(c.b * 127 + base);
        }
        p[3] = 128;
      }
    }
  Upload(g);
}

// Colour sum to a byte for the export: 0.5 gives 128, while 1.0 gives 256 and is cut to 255.
uint8_t PackChannel(float sum) {
  return static_cast<uint8_t>(ClampInt(R_RoundToInt32(static_cast<double>(sum) * 256.0), 0, 255));
}

}  // namespace

void gly_InitLightMaps() {
  // Runs from 128 for no shadow through 112 for weight 1 down to 16 for weight 7, so shadow alone
  // does not make a texel black.
  for (int32_t s = 0; s < 8; ++s) shadowbase[s] = 128.0f * static_cast<float>(8 - s) / 8.0f;
  lightmaptexture = 0;
  glGenTextures(1, &lightmaptexture);
  regions.assign(32, lightmapregion_t{});
  numregions = 0;
  resetsize = LIGHTMAPBUFFERSIZE;
  texturecreated = false;
  lastupdate = -1;
  passactive = false;
  lightmaporigin[0] = -16;
  lightmaporigin[1] = -4;
  lightmaporigin[2] = -16;
  // The flag outlives a shutdown, so starting the renderer again does not add the command twice.
  if (!commandadded) {
    C_AddCmd("vox_exportlightmap", C_CmdExportLightMap, CMD_WRITESFILES);
    commandadded = true;
  }
}

void gly_ShutDownLightMaps() {
  grid.reset();
  buffer.reset();
  regions.clear();
  regions.shrink_to_fit();
  numregions = 0;
  // The texture can only be deleted while the window, and with it the GL context, exists.
  if (lightmaptexture != 0 && Sys_GLWindowExists()) glDeleteTextures(1, &lightmaptexture);
  lightmaptexture = 0;
  texturecreated = false;
  passactive = false;
}

void gly_BeginLightMapPass() {
  // Without the entry points passactive stays false, and the end of the pass and the matrix push
  // then do nothing.
  if (!LoadEntryPoints()) return;
  MakeStorage();
  activetexture(GL_TEXTURE1_ARB);
  glEnable(GL_TEXTURE_3D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  // Doubles the product of texture and incoming colour, which is why texel 128, about one half, is
  // neutral.
  glTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, 2);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Bound first, so that the filters and wraps reach the light map from the
  // first pass on.
  if (!texturecreated) {
    glBindTexture(GL_TEXTURE_3D, lightmaptexture);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
  }
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  // One over the box's size in GL units, 32 x 8 x 32. The planes are object-linear and so ignore
  // the model view; that is why drawing under a translated model view needs
  // gly_PushLightMapMatrix.
  const GLfloat splane[4] = {1.0f / 32, 0, 0, 0};
  const GLfloat tplane[4] = {0, 1.0f / 8, 0, 0};
  const GLfloat rplane[4] = {0, 0, 1.0f / 32, 0};
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glTexGenfv(GL_S, GL_OBJECT_PLANE, splane);
  glTexGenfv(GL_T, GL_OBJECT_PLANE, tplane);
  glTexGenfv(GL_R, GL_OBJECT_PLANE, rplane);
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
  glEnable(GL_TEXTURE_GEN_R);
  // Has to run while unit 1 is active, since it uploads to the texture bound there, and before the
  // translation below, since it may move the origin.
  gly_UpdateLightMap();
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  // Equals minus the origin over the box's size. With an x origin of -16 this adds 0.5, so a
  // vertex at x = 0 samples the middle of the volume.
  glTranslatef(-lightmaporigin[0] * 128 / 4096, -lightmaporigin[1] * 128 / 1024, -lightmaporigin[2] * 128 / 4096);
  glMatrixMode(GL_MODELVIEW);
  activetexture(GL_TEXTURE0_ARB);
  glEnable(GL_TEXTURE_2D);
  passactive = true;
}

void gly_EndLightMapPass() {
  // Guards the matrix pop: without a begun pass nothing was pushed.
  if (!passactive) return;
  passactive = false;
  activetexture(GL_TEXTURE1_ARB);
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_TEXTURE_3D);
  activetexture(GL_TEXTURE0_ARB);
  glEnable(GL_TEXTURE_2D);
}

void gly_UpdateLightMap() {
  if (!LoadEntryPoints()) return;
  MakeStorage();
  // Between tics the box also stays where it is, even if the camera moves; the pass translates by
  // the same origin, so the light keeps its place in the world.
  if (texturecreated && leveltime == lastupdate) return;
  lastupdate = leveltime;
  MoveBox();
  // Uses the region list of the last update, so it must come before any AddEntry. Its regions are
  // cell indices, so the moved origin does not affect them.
  ResetLastRegions();
  const float* o = lightmaporigin;
  const float hi[3] = {o[0] + 255.0f / CELLSPERUNIT, o[1] + 63.0f / CELLSPERUNIT, o[2] + 255.0f / CELLSPERUNIT};
  const gllightdisc_t zero{};
  const gllightdisc_t* previous = &zero;
  for (int32_t i = numlightdiscs - 1; i >= 0; --i) {
    const gllightdisc_t& d = gllightdiscs[static_cast<size_t>(i)];
    // Compares direct neighbours in the list only: a light repeated at the same place right after
    // itself counts once instead of doubling its colour.
    const bool same = d.light == previous->light && d.x == previous->x && d.y == previous->y && d.z == previous->z;
    previous = &d;
    if (same || d.light == nullptr) continue;
    // The centre decides: a light outside the box is left out even if its radius reaches in.
    if (d.x < o[0] || d.x > hi[0] || d.y < o[1] || d.y > hi[1] || d.z < o[2] || d.z > hi[2]) continue;
    AddEntry(d);
  }
  // Texels are written only after all entries are summed. Where regions overlap, both then upload
  // the same finished values, whatever their order.
  for (int32_t i = numregions - 1; i >= 0; --i) WriteRegion(regions[static_cast<size_t>(i)]);
}

// Shifts the generated coordinates by the offset that the model view applies, in the same units as
// the pass's own translation. A caller pops only after a true result, and before the pass ends, to
// keep the matrix stack balanced.
bool gly_PushLightMapMatrix(float x, float y, float z) {
  if (!passactive) return false;
  activetexture(GL_TEXTURE1_ARB);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glTranslatef(x * 128 / 4096, y * 128 / 1024, z * 128 / 4096);
  glMatrixMode(GL_MODELVIEW);
  activetexture(GL_TEXTURE0_ARB);
  return true;
}

void gly_PopLightMapMatrix() {
  activetexture(GL_TEXTURE1_ARB);
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  activetexture(GL_TEXTURE0_ARB);
}

const lightmapcell_t* gly_LightMapCell(int32_t x, int32_t y, int32_t z) {
  if (grid == nullptr || x < 0 || x >= LIGHTMAPWIDTH || y < 0 || y >= LIGHTMAPHEIGHT || z < 0 || z >= LIGHTMAPDEPTH)
    return nullptr;
  // Points into the live grid: the next update changes the contents, and gly_ShutDownLightMaps
  // frees them.
  return &grid[static_cast<size_t>(CellIndex(x, y, z))];
}

int32_t gly_NumLightMapRegions() { return numregions; }

// The pointer holds only until the next update, which may overwrite the entry or move the list as
// it grows.
const lightmapregion_t* gly_LightMapRegion(int32_t i) {
  return i >= 0 && i < numregions ? &regions[static_cast<size_t>(i)] : nullptr;
}

// Writes the colour sums as a 256 x 256 x 256 volume, one line per x and y pair after the size
// line. Shadow weights are not written, and before the grid exists every row comes out empty.
void C_CmdExportLightMap(const std::string& param1, const std::string& param2) {
  if (TrimText(param1).empty()) {
    PrintText("Please specify the output filename\r\n");
    return;
  }
  // A file name with one space arrives as two parameters and is joined again.
  const std::string name = param2.empty() ? param1 : param1 + " " + param2;
  // Only a name inside the data folder: no drive, no "..", not absolute.
  if (!C_IsProgramFileName(name)) {
    I_WarningFmt("vox_exportlightmap: the file name %s must stay inside the DATA folder, nothing written\r\n", name);
    return;
  }
  TDStringList lines;
  lines.Add("256");
  std::string text;
  uint32_t values[256];
  for (int32_t a = 0; a < 256; ++a)
    for (int32_t b = 0; b < 256; ++b) {
      // Both axes are written from their last index down. Rows with y from 64 to 255 lie above the
      // grid and count as zeros.
      const int32_t x = 255 - a, y = 255 - b;
      for (int32_t z = 0; z < 256; ++z) {
        const lightmapcell_t* c = y < LIGHTMAPHEIGHT ? gly_LightMapCell(x, y, z) : nullptr;
        // Red is in the low byte: red 0.5, green 0.25 and blue 0 give 128 + 64 * 256 = 16512.
        values[z] = c == nullptr ? 0
                                 : PackChannel(c->r) + PackChannel(c->g) * 256u + PackChannel(c->b) * 65536u;
      }
      // Only leading zeros are folded; later ones are written out. A row whose last two values are
      // 7 and 9 after 254 zeros becomes "skip 254", two spaces, then "7 9".
      int32_t zeros = 0;
      while (zeros < 256 && values[zeros] == 0) ++zeros;
      text.clear();
      for (int32_t z = zeros; z < 256; ++z) {
        text += ' ';
        text += IntToText(static_cast<int32_t>(values[z]));
      }
      if (zeros == 256)
        lines.Add("skip 256");
      else if (zeros > 0)
        lines.Add("skip " + IntToText(zeros) + " " + text);
      else
        lines.Add(text);
    }
  MakeFolderPath("DATA");
  const std::string path = "DATA\\" + name;
  if (!lines.SaveToFile(path)) I_WarningFmt("vox_exportlightmap: Can not write %s\r\n", path);
}

}  // namespace quarn
