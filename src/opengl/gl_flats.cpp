/*
 * Queues the floors and ceilings of visible sectors during the scene walk and draws them later.
 * gly_QueuePlane picks the faces the eye can see, once a frame for each sector; gly_AddFlat and
 * gly_AddExtraFlat work out texture, light, offsets and height and store a record through Append,
 * which also enters it in the draw items. gly_DrawFlatsOfItem then passes the records to
 * gly_DrawFlat. That one draws the sector's prepared loops, moved to the height of the flat, so
 * one display list serves the floor and the ceiling alike.
 */
#include "opengl/gl_flats.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "base/m_defs.h"
#include "opengl/gl_lightmaps.h"
#include "opengl/gl_preprocess.h"
#include "opengl/gl_render.h"
#include "opengl/gl_slopes.h"
#include "opengl/gl_tex.h"
#include "opengl/gl_walls.h"
#include "opengl/r_bsp.h"
#include "opengl/r_data.h"
#include "opengl/r_main.h"
#include "opengl/r_plane.h"
#include "opengl/r_ripple.h"
#include "play/p_map.h"
#include "play/p_tick.h"
#include "play/r_defs.h"

namespace quarn {

std::vector<glflat_t> glflats;

namespace {

// Fixed-point heights divided by this become GL units, 128 map units to one: a height of 64 map
// units is 4194304 and gives 0.5.
constexpr float kGL = 8388608.0f;

sector_t flattemp;
float ripplematrix[16];
// No phase equals -1, so the first rippling flat always builds the matrix.
int32_t ripplephase = -1;

// Null when the flat has no lump, no texture or a texture of another kind; the callers then queue
// nothing.
gltexinfo_t* FlatTexture(int32_t flat) {
  const int32_t lump = R_FlatTranslatedLump(flat);
  if (lump < 0) return nullptr;
  gltexinfo_t* r = gly_GetFlatTexture(lump, true);
  return r != nullptr && r->kind == GLTEX_FLAT ? r : nullptr;
}

void Append(const glflat_t& flat) {
  if (numglflats >= static_cast<int32_t>(glflats.size())) glflats.resize(glflats.size() + 128);
  glflats[static_cast<size_t>(numglflats)] = flat;
  // The draw item takes the record's index, so it is entered before the count goes up.
  gly_AddDrawItem(GLI_FLATS, numglflats);
  ++numglflats;
}

void SetOffsets(glflat_t& flat, fixed_t x, fixed_t y) {
  if (x != 0 || y != 0) {
    // An offset of 64 map units is one whole repeat of the flat: 32 units, or 2097152, give 0.5.
    flat.xoffs = static_cast<float>(x) / 4194304.0f;
    flat.yoffs = static_cast<float>(y) / 4194304.0f;
    flat.hasoffset = 1;
  } else {
    flat.xoffs = flat.yoffs = 0;
    flat.hasoffset = 0;
  }
}

// Sends one loop vertex by vertex, with three floats of position and two of texture each, the
// latter scaled by k. With a sloped sector y is worked out at each vertex.
void LoopVertexes(const glloop_t& loop, float k, const sector_t* sloped, bool ceiling, float height) {
  glBegin(static_cast<GLenum>(loop.mode));
  for (int32_t v = loop.first; v < loop.first + loop.count; ++v) {
    const float* p = &glvertexarray[static_cast<size_t>(v) * 3];
    const float* t = &gltexcoordarray[static_cast<size_t>(v) * 2];
    glTexCoord2f(t[0] * k, t[1] * k);
    float y = p[1];
    if (sloped != nullptr)
      y = (ceiling ? gly_CeilingHeightAt(sloped, p[0], p[2]) : gly_FloorHeightAt(sloped, p[0], p[2])) - height;
    glVertex3f(p[0], y, p[2]);
  }
  glEnd();
}

// Only x and z are kept, as the height differs from flat to flat. The first vertex starts the box;
// zeros as a start would stretch it to the origin.
glloopbox_t LoopBox(const glloop_t& loop) {
  glloopbox_t b{0, 0, 0, 0};
  for (int32_t v = loop.first; v < loop.first + loop.count; ++v) {
    const float* p = &glvertexarray[static_cast<size_t>(v) * 3];
    if (v == loop.first) {
      b = {p[0], p[0], p[2], p[2]};
      continue;
    }
    b.minx = std::min(b.minx, p[0]);
    b.maxx = std::max(b.maxx, p[0]);
    b.minz = std::min(b.minz, p[2]);
    b.maxz = std::max(b.maxz, p[2]);
  }
  return b;
}

// Projection times model view of the scene, read once a frame.
double flatmvp[16];
uint8_t flatmvpframe = 0;
bool flatmvpvalid = false;

void ReadSceneMatrix() {
  // The flag is needed besides the frame number, which could match before any matrix has been
  // read.
  if (flatmvpvalid && flatmvpframe == glframe) return;
  gly_SceneMatrix(flatmvp);
  flatmvpframe = glframe;
  flatmvpvalid = true;
}

// The loop's box at the height lies wholly beyond one side of the view
// (with a margin), so that none of its triangles gives a fragment.
bool LoopOutside(const glloopbox_t& b, float height) {
  const double xs[2] = {b.minx, b.maxx}, zs[2] = {b.minz, b.maxz};
  // Each corner sets a bit for every side it lies beyond, and only bits common to all four corners
  // survive. Codes 1, 1, 9, 1 leave 1 and the loop is out; 1, 1, 2, 2 leave 0 and it is drawn, as
  // it may cross the view. The far plane is not tested, so distance alone drops nothing.
  uint32_t all = 0x3F;
  for (double x : xs)
    for (double z : zs) {
      double c[4];
      for (int32_t r = 0; r < 4; ++r)
        c[r] = flatmvp[r] * x + flatmvp[4 + r] * height + flatmvp[8 + r] * z + flatmvp[12 + r];
      const double w = c[3] * 1.001 + 1e-6;
      uint32_t out = 0;
      if (c[0] < -w) out |= 1;
      if (c[0] > w) out |= 2;
      if (c[1] < -w) out |= 4;
      if (c[1] > w) out |= 8;
      // Nearer than the near plane (or behind the eye).
      if (c[2] < -c[3] * 1.001 - 1e-6) out |= 16;
      all &= out;
    }
  return all != 0;
}

}  // namespace

bool gly_FlatLoopOutsideView(const glloopbox_t& box, float height, const double mvp[16]) {
  std::copy(mvp, mvp + 16, flatmvp);
  // The caller's matrix has replaced the scene's, so the next flat drawn must read that one again.
  flatmvpvalid = false;
  return LoopOutside(box, height);
}

void gly_FreeFlatData() {
  glflats.clear();
  glflats.shrink_to_fit();
}

// Queues the planes of the subsector's sector unless this frame already has them. A flat floor
// counts only below the eye and a flat ceiling only above it; a sloped one is always queued,
// because its single height does not tell which side the eye is on.
void gly_QueuePlane(int32_t subsector, const visplane_t* floor, const visplane_t* ceiling) {
  if (subsector < 0 || subsector >= numsubsectors || subsectors[subsector].sector == nullptr) return;
  sector_t* sector = subsectors[subsector].sector;
  const size_t s = static_cast<size_t>(sector->index);
  if (s >= sectorrendered.size() || sectorrendered[s] == glframe) return;
  if (floor != nullptr && (floor->height < viewz || (sector->renderflags & SRF_SLOPEFLOOR)))
    gly_AddFlat(sector->index, false, floor);
  if (ceiling != nullptr && (ceiling->height > viewz || (sector->renderflags & SRF_SLOPECEILING)))
    gly_AddFlat(sector->index, true, ceiling);
  if (sector->midsec >= 0 && sector->midsec < numsectors) {
    // The tests are turned round for the middle sector: its floor is seen from below and its
    // ceiling from above.
    const sector_t& m = sectors[sector->midsec];
    if (m.floorheight > viewz)
      gly_QueueFlatFill2(sector, m.floorpic, m.floorheight, m.lightlevel, (m.renderflags & SRF_RIPPLEFLOOR) != 0);
    if (m.ceilingheight < viewz)
      gly_QueueFlatFill2(sector, m.ceilingpic, m.ceilingheight, sector->lightlevel,
                         (m.renderflags & SRF_RIPPLECEILING) != 0);
  }
  sectorrendered[s] = glframe;
}

// Adds nothing for a sky plane or one without a usable texture. The height comes from the
// visplane, while picture and offsets come from the sector that R_ApplyHeightTransfer returns.
void gly_AddFlat(int32_t s, bool ceiling, const visplane_t* plane) {
  if (s < 0 || s >= numsectors) return;
  int16_t floorlight = 0, ceilinglight = 0;
  const sector_t* sector = R_ApplyHeightTransfer(&sectors[s], &flattemp, &floorlight, false, &ceilinglight);
  glflat_t flat{};
  flat.sector = s;
  flat.ceiling = ceiling ? 1 : 0;
  if (ceiling) {
    if (sector->ceilingpic == skyflatnum) return;
    flat.texture = FlatTexture(sector->ceilingpic);
    if (flat.texture == nullptr) return;
    flat.light = gly_LightToIntensity(ceilinglight + 32 * viewextralight);
    SetOffsets(flat, sector->ceiling_xoffs, sector->ceiling_yoffs);
    flat.ripple = (plane->flags & SRF_RIPPLECEILING) ? 1 : 0;
  } else {
    if (sector->floorpic == skyflatnum) return;
    flat.texture = FlatTexture(sector->floorpic);
    if (flat.texture == nullptr) return;
    int32_t light = floorlight;
    if (sector->midsec >= 0 && sector->midsec < numsectors) light = sectors[sector->midsec].floorlightlevel;
    // Each step of extra light adds 32 before the conversion: level 128 with one step is looked up
    // as 160.
    flat.light = gly_LightToIntensity(light + 32 * viewextralight);
    SetOffsets(flat, sector->floor_xoffs, sector->floor_yoffs);
    flat.ripple = (plane->flags & SRF_RIPPLEFLOOR) ? 1 : 0;
  }
  flat.height = static_cast<float>(plane->height) / kGL;
  Append(flat);
}

void gly_AddExtraFlat(int32_t sector, int32_t flatnum, fixed_t height, int32_t lightlevel, fixed_t xoffs,
                      fixed_t yoffs, bool ripple) {
  glflat_t flat{};
  flat.sector = sector;
  flat.texture = FlatTexture(flatnum);
  if (flat.texture == nullptr) return;
  flat.light = gly_LightToIntensity(lightlevel + 32 * viewextralight);
  SetOffsets(flat, xoffs, yoffs);
  flat.height = static_cast<float>(height) / kGL;
  // Marked as a ceiling, so gly_DrawFlat asks for the sector's ceiling slope and not its floor
  // slope.
  flat.ceiling = 1;
  flat.ripple = ripple ? 1 : 0;
  Append(flat);
}

void gly_DrawFlat(const glflat_t& flat) {
  if (flat.sector < 0 || flat.sector >= static_cast<int32_t>(sectorloops.size())) return;
  sectorloops_t& L = sectorloops[static_cast<size_t>(flat.sector)];
  const float k = flat.texture->texturescale;
  // 0 means not tried yet, -1 that there is no list to use, and above 0 is the list's name. An
  // empty sector or a failed glGenLists is thus not tried again on every draw.
  if (L.list == 0) {
    if (L.loops.empty()) {
      L.list = -1;
    } else {
      const GLuint list = glGenLists(1);
      if (list == 0) {
        L.list = -1;
      } else {
        glNewList(list, GL_COMPILE);
        for (const glloop_t& loop : L.loops) LoopVertexes(loop, k, nullptr, false, 0);
        glEndList();
        L.list = static_cast<int32_t>(list);
        // The scaled texture coordinates are fixed inside the list, so it fits only textures of
        // this scale; others are drawn loop by loop below.
        L.listscale = k;
        L.boxes.clear();
        for (const glloop_t& loop : L.loops) L.boxes.push_back(LoopBox(loop));
      }
    }
  }

  // The camera's matrix, before this flat's own move.
  ReadSceneMatrix();
  // The light map follows the flat's height.
  const bool lightmap = gly_PushLightMapMatrix(0, flat.height, 0);
  // The newer ripple is chosen through the row given to the texture binding, the old one through
  // the texture matrix further down.
  const bool newripple = flat.ripple && !gl_old_ripple_effect;
  gly_BindFlatTexture(flat.texture, newripple ? ripplerowindex : -1);
  gly_SetOpaqueLightColor(flat.light);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslatef(0, flat.height, 0);
  int32_t texturepushes = 0;
  if (flat.hasoffset) {
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    // The vertexes carry coordinates already multiplied by k, so the offset needs the same factor.
    glTranslatef(flat.xoffs * k, flat.yoffs * k, 0);
    ++texturepushes;
  }
  if (flat.ripple && gl_old_ripple_effect) {
    // The ripple repeats every 64 tics, and the matrix is rebuilt only when the phase changes. At
    // phase 16 the angle is a quarter turn: the sine terms are 0.01 and the cosine terms
    // practically 0.
    const int32_t p = leveltime & 63;
    if (p != ripplephase) {
      ripplephase = p;
      const double a = p / 64.0 * 2 * M_PI;
      for (float& v : ripplematrix) v = 0;
      ripplematrix[0] = ripplematrix[5] = ripplematrix[10] = ripplematrix[15] = 1;
      ripplematrix[4] = ripplematrix[8] = static_cast<float>(0.01 * std::sin(a));
      ripplematrix[1] = ripplematrix[9] = static_cast<float>(0.01 * std::cos(a));
    }
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glMultMatrixf(ripplematrix);
    ++texturepushes;
  }

  const sector_t* sector = &sectors[flat.sector];
  const bool sloped = flat.ceiling ? (sector->renderflags & SRF_SLOPECEILING) != 0
                                   : (sector->renderflags & SRF_SLOPEFLOOR) != 0;
  if (sloped) {
    // The list holds the vertexes without slope heights, so a sloped plane is always sent afresh.
    for (const glloop_t& loop : L.loops) LoopVertexes(loop, k, sector, flat.ceiling != 0, flat.height);
  } else if (L.list > 0 && L.listscale == k) {
    // The loops out of sight give no fragment: the rest go as the list
    // holds them, in its order and with its values, and only when some are
    // out, so that the driver does not transform and clip a whole track's
    // ground every frame.
    size_t outside = 0;
    // Static, so that its storage is reused from one flat to the next.
    static std::vector<uint8_t> out;
    out.assign(L.loops.size(), 0);
    for (size_t i = 0; i < L.loops.size() && i < L.boxes.size(); ++i)
      if (LoopOutside(L.boxes[i], flat.height)) {
        out[i] = 1;
        ++outside;
      }
    if (outside == 0 || L.boxes.size() != L.loops.size()) {
      glCallList(static_cast<GLuint>(L.list));
    } else {
      for (size_t i = 0; i < L.loops.size(); ++i)
        if (!out[i]) LoopVertexes(L.loops[i], k, nullptr, false, 0);
    }
  } else if (k != 1.0f) {
    for (const glloop_t& loop : L.loops) LoopVertexes(loop, k, nullptr, false, 0);
  } else {
    // Reads the arrays directly, which is right only at scale 1, as nothing multiplies the texture
    // coordinates here.
    for (const glloop_t& loop : L.loops) glDrawArrays(static_cast<GLenum>(loop.mode), loop.first, loop.count);
  }

  // Pops exactly as many texture matrices as the offset and the old ripple pushed: none, one or
  // two.
  if (texturepushes > 0) {
    glMatrixMode(GL_TEXTURE);
    for (int32_t i = 0; i < texturepushes; ++i) glPopMatrix();
  }
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  if (lightmap) gly_PopLightMapMatrix();
}

// Draws the item's records from last to first and skips indexes outside those in use.
void gly_DrawFlatsOfItem(const glitem_t& item) {
  for (int32_t i = item.first + item.count - 1; i >= item.first; --i)
    if (i >= 0 && i < numglflats) gly_DrawFlat(glflats[static_cast<size_t>(i)]);
}

}  // namespace quarn
