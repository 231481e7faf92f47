/*
 * Turns line segments into wall pieces and draws them with OpenGL. gly_BuildSegEnds first converts
 * the segment ends to GL space; gly_QueueWall then splits a segment into upper, middle, lower and
 * slab-side pieces, and gly_AddWall stores them in glwalls and registers a draw item. The draw
 * functions later read those pieces back by item. Pieces hold pointers into glsegends, so that
 * table must stay unchanged between queueing and drawing. Opaque pieces may be drawn out of order
 * to save texture changes, but only where their reach on screen or in depth shows that the order
 * cannot matter.
 */
#include "opengl/gl_walls.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "base/m_defs.h"
#include "opengl/gl_flats.h"
#include "opengl/gl_preprocess.h"
#include "opengl/gl_render.h"
#include "opengl/gl_slopes.h"
#include "opengl/gl_tex.h"
#include "opengl/r_bsp.h"
#include "opengl/r_data.h"
#include "opengl/r_main.h"
#include "play/p_map.h"

namespace quarn {

std::vector<segends_t> glsegends;
std::vector<glwall_t> glwalls;

namespace {

// Fixed point has 65536 steps to a map unit, so 128 map units make 1.0 in GL space.
constexpr float kGL = 8388608.0f;  // 2^23: map fixed point to GL units

// Scratch sectors for R_ApplyHeightTransfer. Front and back need one each because gly_QueueWall
// uses both results together; filltemp is separate because gly_QueueFlatFill is called from inside
// gly_QueueWall.
sector_t walltempfront;
sector_t walltempback;
sector_t filltemp;

// The drawn texture of a side texture number, nullptr for none.
gltexinfo_t* WallTexture(int32_t texture) {
  if (texture <= 0) return nullptr;
  // Numbers past the end of the translation table are used as they are. The translation may itself
  // yield 0, hence the second test below.
  if (texture < static_cast<int32_t>(texturetranslation.size())) texture = texturetranslation[static_cast<size_t>(texture)];
  if (texture <= 0) return nullptr;
  gltexinfo_t* r = gly_GetWallTexture(texture, true);
  // A record of another kind counts as no texture, so callers need to test for nullptr only.
  return r != nullptr && r->kind == GLTEX_WALL ? r : nullptr;
}

gltexinfo_t* FlatTexture(int32_t flat) {
  const int32_t lump = R_FlatTranslatedLump(flat);
  if (lump < 0) return nullptr;
  gltexinfo_t* r = gly_GetFlatTexture(lump, true);
  return r != nullptr && r->kind == GLTEX_FLAT ? r : nullptr;
}

// The edges go 0.001 GL units (0.128 map units) beyond the true heights, so that adjoining pieces
// overlap instead of leaving a crack. lineheight is in map units and comes from the exact heights,
// so the overlap does not stretch the texture coordinates.
void SetHeightsAbs(glwall_t& w, fixed_t low, fixed_t high) {
  w.ytop = static_cast<float>(high) / kGL + 0.001f;
  w.ybottom = static_cast<float>(low) / kGL - 0.001f;
  w.lineheight = std::fabs(static_cast<float>(high) - static_cast<float>(low)) / 65536.0f;
}

// Keeps the sign of the height: on sloped lines the pieces are queued even when high lies below
// low, and lineheight is then negative.
void SetHeights(glwall_t& w, fixed_t low, fixed_t high) {
  SetHeightsAbs(w, low, high);
  w.lineheight = (static_cast<float>(high) - static_cast<float>(low)) / 65536.0f;
}

// u at both ends and v at top and bottom of one piece.
void SetTextureValues(glwall_t& w, const seg_t* seg, const line_t* line, fixed_t loweroffset) {
  // Needs texture, kind and lineheight already set in w, since all three enter the result.
  const gltexinfo_t* t = w.texture;
  const side_t* side = seg->sidedef;
  const float bw = static_cast<float>(t->bufferwidth), bh = static_cast<float>(t->bufferheight);
  // Both offsets are fixed point, while seg->length below is already in map units. A texture
  // offset of 32 and a segment offset of 64 on a buffer 128 wide give ul = 0.75.
  w.ul = (static_cast<float>(side->textureoffset) + static_cast<float>(seg->offset)) / 65536.0f / bw;
  w.ur = w.ul + seg->length / (w.kind == GLW_LOWER ? static_cast<float>(t->realwidth) : bw);
  const float basev = static_cast<float>(side->rowoffset) / 65536.0f / bh;
  const float span = w.lineheight / bh;
  // A piece either hangs its texture from the top or stands it on the
  // bottom (the texture's foot vextent below the top).
  bool onbottom = false;
  float bottom = basev + t->vextent;
  switch (w.kind) {
    case GLW_UPPER:
      onbottom = !(line->flags & ML_DONTPEGTOP);
      break;
    case GLW_MIDDLE:
      onbottom = (line->flags & ML_DONTPEGBOTTOM) != 0;
      break;
    case GLW_LOWER:
      onbottom = (line->flags & ML_DONTPEGBOTTOM) != 0;
      // The caller passes floor minus ceiling of the front sector, so subtracting it adds the
      // sector's height. With height 128, a buffer 128 high, vextent 1 and no row offset, bottom
      // is 2; a step 32 high then runs from v 1.75 to 2, as if the pattern had started at the
      // ceiling.
      bottom = (static_cast<float>(side->rowoffset) - static_cast<float>(loweroffset)) / 65536.0f / bh + t->vextent;
      break;
    default:
      break;
  }
  if (onbottom) {
    w.vb = bottom;
    w.vt = w.vb - span;
  } else {
    w.vt = basev;
    w.vb = w.vt + span;
  }
}

// Queues the side of a slab described by the control sector m. The picture comes from the middle
// texture of the sector's midline, while the offsets come from the segment's own side. Without a
// valid midline or texture nothing is queued.
void Queue3DFloorSide(const seg_t* seg, sector_t* sector, const sector_t* m, const glwall_t& common) {
  glwall_t w = common;
  // common may already carry the front sector's second light when the back sector's slab is
  // queued, so it is reset here.
  w.haslight2 = 0;
  w.light2 = w.light;
  // If the back sector has a slab too, the front's slab side is lit in two parts, divided at half
  // height of the back's control sector.
  if (sector == seg->frontsector && seg->backsector != nullptr && seg->backsector->midsec >= 0 &&
      seg->backsector->midsec < numsectors) {
    const sector_t& bm = sectors[seg->backsector->midsec];
    w.light2 = gly_LightToIntensity(bm.lightlevel + 32 * viewextralight);
    w.haslight2 = 1;
    w.middle = (static_cast<float>(bm.floorheight) + static_cast<float>(bm.ceilingheight)) / 2.0f / kGL;
  }
  w.ytop = static_cast<float>(m->floorheight) / kGL;
  w.ybottom = static_cast<float>(m->ceilingheight) / kGL;
  if (sector->midline < 0 || sector->midline >= numlines) return;
  const line_t& l = lines[sector->midline];
  int32_t texture = 0;
  // The line's first side decides; the second is asked only when the first gives no texture. A
  // side number may be negative, so each is range checked.
  if (l.sidenum[0] >= 0 && l.sidenum[0] < numsides) texture = sides[l.sidenum[0]].midtexture;
  if (texture == 0 && l.sidenum[1] >= 0 && l.sidenum[1] < numsides) texture = sides[l.sidenum[1]].midtexture;
  w.texture = WallTexture(texture);
  if (w.texture == nullptr) return;
  w.kind = GLW_3DSIDE;
  w.lineheight = (static_cast<float>(m->ceilingheight) - static_cast<float>(m->floorheight)) / 65536.0f;
  SetTextureValues(w, seg, seg->linedef, 0);
  gly_AddWall(w);
}

bool Sloped(const sector_t* s) { return (s->renderflags & (SRF_SLOPEFLOOR | SRF_SLOPECEILING)) != 0; }

// Declared early because gly_DrawWall calls it ahead of its definition in the second unnamed
// namespace block.
void DrawWallPieces(const glwall_t& w);

// The state a textured wall is drawn in: no blending for opaque walls, no
// depth writes for translucent ones; off again gives the default back.
void PassState(bool translucent, bool on) {
  if (translucent)
    glDepthMask(on ? GL_FALSE : GL_TRUE);
  else if (on)
    glDisable(GL_BLEND);
  else
    glEnable(GL_BLEND);
}

void Vertex(float u, float v, float x, float y, float z) {
  glTexCoord2f(u, v);
  glVertex3f(x, y, z);
}

// A strip of a wall piece in its light. The colour goes in with the strip's
// vertexes: set between strips it is no vertex's, and the driver must draw
// everything gathered so far before it changes, one draw a wall. Each
// vertex gets the same colour either way.
void BeginLitStrip(float alpha, float light) {
  glBegin(GL_TRIANGLE_STRIP);
  gly_SetLightColor(alpha, light);
}

}  // namespace

// Has to run again whenever segs changes. It rebuilds the table, so pointers that queued walls
// hold into the old one become invalid.
void gly_BuildSegEnds() {
  glsegends.assign(static_cast<size_t>(std::max(numsegs, 0)), {});
  for (int32_t i = 0; i < numsegs; ++i) {
    const seg_t& s = segs[i];
    segends_t& e = glsegends[static_cast<size_t>(i)];
    // Map x is negated and map y becomes GL z: the map point (128, 256) turns into x = -1, z = 2.
    e.x1 = -static_cast<float>(s.v1->x) / kGL;
    e.z1 = static_cast<float>(s.v1->y) / kGL;
    e.x2 = -static_cast<float>(s.v2->x) / kGL;
    e.z2 = static_cast<float>(s.v2->y) / kGL;
    e.frontsector = s.frontsector;
    e.backsector = s.backsector;
  }
}

// clear alone would keep the memory, so shrink_to_fit asks for its release. Walls queued before
// this must not be drawn afterwards, as their ends are gone.
void gly_FreeWallData() {
  glsegends.clear();
  glsegends.shrink_to_fit();
  glwalls.clear();
  glwalls.shrink_to_fit();
}

void gly_AddWall(const glwall_t& wall) {
  // numglwalls, not the vector's size, tells how many entries are in use. Growing may move the
  // array, so wall must not refer to an element of glwalls, and pointers into it hold only until
  // the next growth.
  if (numglwalls >= static_cast<int32_t>(glwalls.size())) glwalls.resize(glwalls.size() + 128);
  glwall_t& w = glwalls[static_cast<size_t>(numglwalls)];
  w = wall;
  // Upper, middle and lower pieces stay in the opaque pass even on a translucent line with alpha
  // 0.5; the kinds named here move to the translucent pass.
  w.translucent = (w.kind == GLW_3DSIDE || w.kind == GLW_MASKED || w.kind == GLW_UPPERFILL ||
                   w.kind == GLW_LOWERFILL) &&
                  w.alpha <= 0.999f;
  // The item takes the index of the wall just stored, so the count may go up only after this call.
  gly_AddDrawItem(GLI_WALLS, numglwalls);
  ++numglwalls;
}

void gly_QueueWall(seg_t* seg) {
  line_t* line = seg->linedef;
  // Done before the once-per-frame test, so the line is marked as seen for the automap even if the
  // segment is then skipped.
  if (line != nullptr) line->flags |= ML_MAPPED;
  const int32_t index = static_cast<int32_t>(seg - segs);
  if (index < 0 || index >= static_cast<int32_t>(segrendered.size()) ||
      index >= static_cast<int32_t>(glsegends.size()))
    return;
  // The frame stamp lets a segment be queued once a frame; a second visit would add its pieces
  // twice. The stamp is set even if the segment turns out to have nothing to show.
  if (segrendered[static_cast<size_t>(index)] == glframe) return;
  segrendered[static_cast<size_t>(index)] = glframe;
  if (seg->frontsector == nullptr || seg->sidedef == nullptr || line == nullptr) return;

  sector_t* front = R_ApplyHeightTransfer(seg->frontsector, &walltempfront, nullptr, false, nullptr);
  int32_t relative = 0;
  // Lines along the map's axes get a different light level to set off corners: at level 160, a
  // line with dx 0 uses 176 and one with dy 0 uses 144.
  if (r_fakecontrast) {
    if (line->dx == 0) relative = 16;
    else if (line->dy == 0) relative = -16;
  }
  // The template for the pieces of this segment: ends, light and alpha set here carry over, while
  // texture, heights and kind are replaced piece by piece.
  glwall_t w{};
  w.ends = &glsegends[static_cast<size_t>(index)];
  w.seg = seg;
  w.light = gly_LightToIntensity(relative + front->lightlevel + 32 * viewextralight);
  w.light2 = w.light;
  w.alpha = (line->renderflags & LRF_TRANSLUCENT) ? 0.5f : 1.0f;
  if (seg->frontsector->midsec >= 0 && seg->frontsector->midsec < numsectors) {
    const sector_t& m = sectors[seg->frontsector->midsec];
    Queue3DFloorSide(seg, seg->frontsector, &m, w);
    // The front's pieces are lit by light above middle and by light2 below it. A control sector
    // with floor 64 and ceiling 72 puts the division at 68 map units, which is 0.53125 in GL
    // units.
    w.light2 = gly_LightToIntensity(relative + m.lightlevel + 32 * viewextralight);
    w.haslight2 = 1;
    w.middle = (static_cast<float>(m.floorheight) + static_cast<float>(m.ceilingheight)) / 2.0f / kGL;
  }
  if (seg->backsector != nullptr && seg->backsector->midsec >= 0 && seg->backsector->midsec < numsectors)
    Queue3DFloorSide(seg, seg->backsector, &sectors[seg->backsector->midsec], w);

  const side_t* side = seg->sidedef;
  // A one-sided line shows its middle texture, a line into a sector of one
  // line its upper texture: either as one piece over the front's height.
  if (seg->backsector == nullptr || seg->backsector->linecount == 1) {
    const bool onesided = seg->backsector == nullptr;
    w.texture = WallTexture(onesided ? side->midtexture : side->toptexture);
    // A one-sided line in a closed sector is dropped. The other case has no such test, and
    // SetHeightsAbs keeps its lineheight from going negative.
    if (w.texture != nullptr && (!onesided || front->ceilingheight > front->floorheight)) {
      SetHeightsAbs(w, front->floorheight, front->ceilingheight);
      w.kind = GLW_MIDDLE;
      SetTextureValues(w, seg, line, 0);
      gly_AddWall(w);
    }
    return;
  }

  sector_t* back = R_ApplyHeightTransfer(seg->backsector, &walltempback, nullptr, true, nullptr);
  const fixed_t F = front->floorheight, C = front->ceilingheight;
  const fixed_t f = back->floorheight, c = back->ceilingheight;
  // With a slope the stored heights do not tell whether there is a gap at either end, so upper and
  // lower pieces are tried regardless and DrawWallPieces takes the heights from the planes.
  const bool sloped = Sloped(front) || Sloped(back);
  const bool isolated = (line->renderflags & LRF_ISOLATED) != 0;

  // Upper piece.
  const bool bothskyceilings = front->ceilingpic == skyflatnum && back->ceilingpic == skyflatnum;
  // Between two sky ceilings no upper piece is made, as it would stand in front of the sky.
  if ((c < C || sloped) && !bothskyceilings) {
    w.texture = WallTexture(side->toptexture);
    if (w.texture != nullptr) {
      SetHeights(w, c, C);
      w.kind = GLW_UPPER;
      SetTextureValues(w, seg, line, 0);
      gly_AddWall(w);
    } else if (!isolated && front->ceilingpic != skyflatnum && back->ceilingpic != skyflatnum) {
      // With no upper texture the gap is closed with the back sector's ceiling flat, which
      // gly_DrawWall draws as a plane at the gap's lower edge. A copy is used so that w stays fit
      // for the next pieces.
      glwall_t fill = w;
      fill.texture = FlatTexture(seg->backsector->ceilingpic);
      if (fill.texture != nullptr) {
        fill.ytop = static_cast<float>(C) / kGL + 0.001f;
        fill.ybottom = static_cast<float>(c) / kGL - 0.001f;
        fill.kind = GLW_UPPERFILL;
        gly_AddWall(fill);
      }
    }
  }

  // Masked middle, placed by the unsubstituted heights.
  w.texture = WallTexture(side->midtexture);
  if (w.texture != nullptr) {
    const sector_t* fs = seg->frontsector;
    const sector_t* bs = seg->backsector;
    // Doubles, because a height plus an offset plus the texture's height in fixed point could
    // overflow 32 bits.
    const double Fu = fs->floorheight, Cu = fs->ceilingheight, fu = bs->floorheight, cu = bs->ceilingheight;
    double low = 0, high = 0;
    bool place = false;
    // The picture is shown once, not repeated. Pegged to the bottom it stands on the higher floor:
    // with floors 0 and 24, no row offset and a picture 72 high, it runs from 24 to 96. Otherwise
    // it hangs from the lower ceiling. Without an opening it is not placed.
    if (line->flags & ML_DONTPEGBOTTOM) {
      if (Fu < cu) {
        low = std::max(Fu, fu) + side->rowoffset;
        high = low + static_cast<double>(w.texture->realheight) * 65536.0;
        place = true;
      }
    } else if (cu > Fu) {
      high = std::min(cu, Cu) + side->rowoffset;
      low = high - static_cast<double>(w.texture->realheight) * 65536.0;
      place = true;
    }
    if (place) {
      // The part of the buffer's height that the picture fills, for example 96 / 128 = 0.75.
      const double h = static_cast<double>(w.texture->realheight) / w.texture->bufferheight;
      // The picture is cut at the floor or ceiling edge only where that edge has a lower or upper
      // texture; otherwise it may extend past it.
      const double d = side->bottomtexture != 0 ? std::max(Fu, fu) : low;
      const double e = side->toptexture != 0 ? std::min(cu, Cu) : high;
      const double span = std::fabs(high - low);
      glwall_t m = w;
      m.kind = GLW_MASKED;
      m.ytop = static_cast<float>(std::min(e, high) / kGL);
      m.ybottom = static_cast<float>(std::max(d, low) / kGL);
      m.ul = (static_cast<float>(side->textureoffset) + static_cast<float>(seg->offset)) / 65536.0f /
             static_cast<float>(w.texture->bufferwidth);
      m.ur = m.ul + seg->length / static_cast<float>(w.texture->bufferwidth);
      // v follows the cut. A picture 96 high in a buffer 128 high, from 0 to 96 and cut at 24,
      // ends at 72 * 0.75 / 96 = 0.5625. The span test prevents a division by zero.
      m.vb = static_cast<float>(d > low && span > 0 ? (high - d) * h / span : h);
      m.vt = static_cast<float>(e < high && span > 0 ? (high - e) * h / span : 0);
      gly_AddWall(m);
    }
  }

  // Lower piece.
  if (F < f || sloped) {
    w.texture = WallTexture(side->bottomtexture);
    if (front->floorpic != skyflatnum && f > F && w.texture == nullptr) {
      glwall_t fill = w;
      fill.ytop = static_cast<float>(f) / kGL + 0.001f;
      fill.ybottom = static_cast<float>(F) / kGL - 0.001f;
      fill.texture = FlatTexture(seg->backsector->floorpic);
      // The fill is a plane at the step's upper edge, so it is queued only when the eye is at that
      // height or above.
      if (fill.ytop <= glcamera.height && fill.texture != nullptr) {
        fill.kind = GLW_LOWERFILL;
        gly_AddWall(fill);
      }
    } else if (w.texture != nullptr) {
      SetHeights(w, F, f);
      w.kind = GLW_LOWER;
      // F - C is the negated height of the front sector, which SetTextureValues needs for lower
      // textures pegged to the bottom.
      SetTextureValues(w, seg, line, F - C);
      gly_AddWall(w);
    } else if (!isolated && front->ceilingpic != skyflatnum && back->ceilingpic != skyflatnum) {
      // Reached without a lower texture when the front floor is sky or, on a slope, when the back
      // floor is not higher.
      gly_QueueFlatFill(seg->frontsector, seg->backsector->floorpic, F,
                        (seg->frontsector->renderflags & SRF_RIPPLECEILING) != 0, true);
    }
  }
}

// Adds one extra flat per sector, frame and marker table. Several segments of a sector may ask for
// it; the first call's flat and height win and later ones are ignored.
void gly_QueueFlatFill(sector_t* sector, int32_t flat, fixed_t height, bool ripple, bool ceilingmarker) {
  std::vector<uint8_t>& markers = ceilingmarker ? csectorrenderedflatex : fsectorrenderedflatex;
  // A negative index turns into a huge unsigned value and fails the range test below.
  const size_t s = static_cast<size_t>(sector->index);
  if (s >= markers.size() || markers[s] == glframe) return;
  markers[s] = glframe;
  const sector_t* drawn = R_ApplyHeightTransfer(sector, &filltemp, nullptr, false, nullptr);
  gly_AddExtraFlat(sector->index, flat, height, drawn->lightlevel, drawn->ceiling_xoffs, drawn->ceiling_yoffs, ripple);
}

// Like gly_QueueFlatFill, but with a marker table of its own, so both can add a flat for the same
// sector in one frame, and with the light level given by the caller.
void gly_QueueFlatFill2(sector_t* sector, int32_t flat, fixed_t height, int32_t lightlevel, bool ripple) {
  const size_t s = static_cast<size_t>(sector->index);
  if (s >= sectorrenderedflatex2.size() || sectorrenderedflatex2[s] == glframe) return;
  sectorrenderedflatex2[s] = glframe;
  const sector_t* drawn = R_ApplyHeightTransfer(sector, &filltemp, nullptr, false, nullptr);
  gly_AddExtraFlat(sector->index, flat, height, lightlevel, drawn->ceiling_xoffs, drawn->ceiling_yoffs, ripple);
}

// Finds the plane that covers the wall piece exactly as seen from the eye: it starts at the near
// edge and ends where the sight lines to the far edge cross its height. On false the outputs are
// left unset.
bool gly_FillPolygon(const glwall_t& w, const glcamera_t& camera, float px[4], float pz[4], float& height) {
  const segends_t& e = *w.ends;
  const float a = w.kind == GLW_UPPERFILL ? w.ybottom : w.ytop;
  const float b = w.kind == GLW_UPPERFILL ? w.ytop : w.ybottom;
  // A far edge at the eye height would put the plane at infinity.
  if (b - camera.height == 0.0f) return false;
  // With the eye at 2, the near edge at 1 and the far edge at 0, r is 0.5: the plane reaches
  // halfway from the wall to the eye.
  const float r = (a - camera.height) / (b - camera.height);
  const float cx = camera.x, cz = camera.y;
  // Wall end and projected end alternate, which is the order a triangle strip needs.
  px[0] = e.x1;
  px[1] = cx + (e.x1 - cx) * r;
  px[2] = e.x2;
  px[3] = cx + (e.x2 - cx) * r;
  pz[0] = e.z1;
  pz[1] = cz + (e.z1 - cz) * r;
  pz[2] = e.z2;
  pz[3] = cz + (e.z2 - cz) * r;
  height = a;
  return true;
}

// Draws one wall if it belongs to the given pass. Fills take two steps, first the wall's depth
// without colour, then the flat's colour without depth.
void gly_DrawWall(const glwall_t& w, bool translucent) {
  if (w.texture == nullptr || (w.translucent != 0) != translucent) return;
  const segends_t& e = *w.ends;
  if (w.kind == GLW_UPPERFILL || w.kind == GLW_LOWERFILL) {
    gly_BindFlatTexture(w.texture, -1);
    // The wall itself only into the depth buffer.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDisable(GL_TEXTURE_2D);
    glDepthMask(GL_TRUE);
    glBegin(GL_TRIANGLE_STRIP);
    glVertex3f(e.x1, w.ytop, e.z1);
    glVertex3f(e.x1, w.ybottom, e.z1);
    glVertex3f(e.x2, w.ytop, e.z2);
    glVertex3f(e.x2, w.ybottom, e.z2);
    glEnd();
    float px[4], pz[4], a;
    if (gly_FillPolygon(w, glcamera, px, pz, a)) {
      float light = w.light;
      if (w.seg != nullptr && w.seg->backsector != nullptr)
        light = gly_LightToIntensity(w.seg->backsector->lightlevel + 32 * viewextralight);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glEnable(GL_TEXTURE_2D);
      // The plane reaches from the wall towards the eye; writing its depth would hide things that
      // stand in front of the wall.
      glDepthMask(GL_FALSE);
      gly_SetLightColor(w.alpha, light);
      glBegin(GL_TRIANGLE_STRIP);
      // Flats repeat every 64 map units, which is half a GL unit, hence the factor 2. The map
      // point (64, 64) is x = -0.5, z = 0.5 and gets u = 1, v = -1, so the pattern follows the map
      // and not the wall.
      for (int i = 0; i < 4; ++i) Vertex(-2 * px[i], -2 * pz[i], px[i], a, pz[i]);
      glEnd();
    }
    // Also needed when no polygon was found, since the colour mask and texturing are still off
    // then.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    return;
  }

  PassState(translucent, true);
  DrawWallPieces(w);
  PassState(translucent, false);
}

namespace {

// A textured wall piece with the blending or depth writes already set for
// its pass.
void DrawWallPieces(const glwall_t& w) {
  const segends_t& e = *w.ends;
  gly_BindWallTexture(w.texture);

  // The GL height of one repeat of the texture. For a buffer 64 high it is 0.5, so a point 0.25
  // lower has a v larger by 0.5.
  const float m = static_cast<float>(w.texture->bufferheight) / 128.0f;
  const sector_t* fs = w.seg->frontsector;
  const sector_t* bs = w.seg->backsector;
  // A middle piece depends on the front sector's slopes alone, an upper or lower piece on both
  // sides. Masked pieces and slab sides keep their queued heights.
  const bool slopedpiece = (w.kind == GLW_MIDDLE && Sloped(fs)) ||
                           ((w.kind == GLW_LOWER || w.kind == GLW_UPPER) && (Sloped(fs) || (bs && Sloped(bs))));
  if (slopedpiece && !(w.kind != GLW_MIDDLE && bs == nullptr)) {
    // v for a given height, anchored at the piece's top. The slope thus cuts the texture off
    // instead of slanting it.
    auto vat = [&](float y) { return w.vt + (w.ytop - y) / m; };
    if (w.kind == GLW_UPPER) {
      const float b1 = gly_CeilingHeightAt(bs, e.x1, e.z1), t1 = gly_CeilingHeightAt(fs, e.x1, e.z1);
      const float b2 = gly_CeilingHeightAt(bs, e.x2, e.z2), t2 = gly_CeilingHeightAt(fs, e.x2, e.z2);
      BeginLitStrip(w.alpha, w.light);
      Vertex(w.ul, vat(b1), e.x1, b1, e.z1);
      Vertex(w.ul, vat(t1), e.x1, t1, e.z1);
      Vertex(w.ur, vat(b2), e.x2, b2, e.z2);
      Vertex(w.ur, vat(t2), e.x2, t2, e.z2);
      glEnd();
    } else {
      float lo[2], hi[2];
      const float xs[2] = {e.x1, e.x2}, zs[2] = {e.z1, e.z2};
      for (int i = 0; i < 2; ++i) {
        if (w.kind == GLW_MIDDLE) {
          lo[i] = gly_FloorHeightAt(fs, xs[i], zs[i]);
          hi[i] = gly_CeilingHeightAt(fs, xs[i], zs[i]);
        } else {
          lo[i] = gly_FloorHeightAt(fs, xs[i], zs[i]);
          hi[i] = gly_FloorHeightAt(bs, xs[i], zs[i]);
        }
      }
      struct point_t {
        float u, y, x, z;
      };
      point_t pts[4];
      int32_t n = 0;
      const float us[2] = {w.ul, w.ur};
      for (int i = 0; i < 2; ++i) {
        // An end without height gives one vertex instead of two, so a wedge becomes a triangle. If
        // both ends are closed, n is 2 and nothing is drawn.
        if (hi[i] - lo[i] > 0.000001f) pts[n++] = {us[i], hi[i], xs[i], zs[i]};
        pts[n++] = {us[i], lo[i], xs[i], zs[i]};
      }
      // Two lights are used only if the dividing height lies within the piece at both ends;
      // otherwise the whole piece gets the upper light.
      const bool split = n == 4 && w.haslight2 && w.middle >= lo[0] && w.middle <= hi[0] && w.middle >= lo[1] &&
                         w.middle <= hi[1];
      if (split) {
        BeginLitStrip(w.alpha, w.light);
        for (int i = 0; i < 2; ++i) {
          Vertex(us[i], vat(hi[i]), xs[i], hi[i], zs[i]);
          Vertex(us[i], vat(w.middle), xs[i], w.middle, zs[i]);
        }
        glEnd();
        BeginLitStrip(w.alpha, w.light2);
        for (int i = 0; i < 2; ++i) {
          Vertex(us[i], vat(w.middle), xs[i], w.middle, zs[i]);
          Vertex(us[i], vat(lo[i]), xs[i], lo[i], zs[i]);
        }
        glEnd();
      } else if (n >= 3) {
        BeginLitStrip(w.alpha, w.light);
        for (int i = 0; i < n; ++i) Vertex(pts[i].u, vat(pts[i].y), pts[i].x, pts[i].y, pts[i].z);
        glEnd();
      } else {
        // Nothing to draw: the wall's colour is the current one all the same.
        gly_SetLightColor(w.alpha, w.light);
      }
    }
  } else if (w.haslight2 && w.ybottom <= w.middle && w.middle <= w.ytop) {
    const float vm = w.vt + (w.ytop - w.middle) / m;
    BeginLitStrip(w.alpha, w.light);
    Vertex(w.ul, w.vt, e.x1, w.ytop, e.z1);
    Vertex(w.ul, vm, e.x1, w.middle, e.z1);
    Vertex(w.ur, w.vt, e.x2, w.ytop, e.z2);
    Vertex(w.ur, vm, e.x2, w.middle, e.z2);
    glEnd();
    BeginLitStrip(w.alpha, w.light2);
    // The lower strip repeats the upper one's middle vertexes exactly, so no gap opens between the
    // two lights.
    Vertex(w.ul, vm, e.x1, w.middle, e.z1);
    Vertex(w.ul, w.vb, e.x1, w.ybottom, e.z1);
    Vertex(w.ur, vm, e.x2, w.middle, e.z2);
    Vertex(w.ur, w.vb, e.x2, w.ybottom, e.z2);
    glEnd();
  } else {
    BeginLitStrip(w.alpha, w.light);
    Vertex(w.ul, w.vt, e.x1, w.ytop, e.z1);
    Vertex(w.ul, w.vb, e.x1, w.ybottom, e.z1);
    Vertex(w.ur, w.vt, e.x2, w.ytop, e.z2);
    Vertex(w.ur, w.vb, e.x2, w.ybottom, e.z2);
    glEnd();
  }
}

// The walls of an item of the kind, last first, each counted; f is called
// for those with a texture that belong to the pass (translucent or not).
// Returns the count.
template <class F>
int32_t EachWallOfItem(const glitem_t& item, int32_t kind, bool translucent, F&& f) {
  // Walls of the kind are counted even if they have no texture or belong to the other pass, so the
  // result is not the number drawn.
  int32_t counted = 0;
  for (int32_t i = item.first + item.count - 1; i >= item.first; --i) {
    if (i < 0 || i >= numglwalls) continue;
    const glwall_t& w = glwalls[static_cast<size_t>(i)];
    if (w.kind != kind) continue;
    ++counted;
    if (w.texture == nullptr || (w.translucent != 0) != translucent) continue;
    f(w);
  }
  return counted;
}

}  // namespace

// Appends to order without clearing it. The pointers lead into glwalls and may not be kept across
// a later gly_AddWall.
int32_t gly_CollectWallsOfItem(const glitem_t& item, int32_t kind, bool translucent,
                               std::vector<const glwall_t*>& order) {
  return EachWallOfItem(item, kind, translucent, [&order](const glwall_t& w) { order.push_back(&w); });
}

bool gly_WallReach(const glwall_t& w, const double mvp[16], const int32_t viewport[4], glwallreach_t& reach) {
  // Clears known first, so that a reused entry which fails below counts as unknown and
  // gly_WallsCommute refuses to move it.
  reach = {};
  if (w.kind == GLW_UPPERFILL || w.kind == GLW_LOWERFILL || w.seg == nullptr || w.ends == nullptr) return false;
  const sector_t* fs = w.seg->frontsector;
  const sector_t* bs = w.seg->backsector;
  // A sloped piece takes its heights from the planes, not from its top
  // and bottom.
  if ((fs != nullptr && Sloped(fs)) || (bs != nullptr && Sloped(bs))) return false;
  const segends_t& e = *w.ends;
  const double corners[4][3] = {
      {e.x1, w.ytop, e.z1}, {e.x1, w.ybottom, e.z1}, {e.x2, w.ytop, e.z2}, {e.x2, w.ybottom, e.z2}};
  // The near plane of the projection: z_clip >= -w_clip.
  for (int32_t i = 0; i < 4; ++i) {
    const double* v = corners[i];
    double c[4];
    // OpenGL matrices are stored by columns, so row r of column c is at c * 4 + r.
    for (int32_t r = 0; r < 4; ++r) c[r] = mvp[r] * v[0] + mvp[4 + r] * v[1] + mvp[8 + r] * v[2] + mvp[12 + r];
    // Clipped at the near plane (or too close to tell): it may reach
    // anywhere.
    if (!(c[3] > 1e-6) || !(c[2] > -c[3] * 0.999)) return false;
    // Clip coordinates from -1 to 1 become window pixels: in a viewport 640 wide starting at 0,
    // the middle is x = 320. Depth is mapped to 0..1 the same way.
    const double x = viewport[0] + (c[0] / c[3] + 1) * 0.5 * viewport[2];
    const double y = viewport[1] + (c[1] / c[3] + 1) * 0.5 * viewport[3];
    const double z = (c[2] / c[3] + 1) * 0.5;
    if (i == 0) {
      reach.left = reach.right = x;
      reach.bottom = reach.top = y;
      reach.nearest = reach.farthest = z;
    } else {
      reach.left = std::min(reach.left, x);
      reach.right = std::max(reach.right, x);
      reach.bottom = std::min(reach.bottom, y);
      reach.top = std::max(reach.top, y);
      reach.nearest = std::min(reach.nearest, z);
      reach.farthest = std::max(reach.farthest, z);
    }
  }
  reach.known = true;
  return true;
}

bool gly_WallsCommute(const glwallreach_t& a, const glwallreach_t& b) {
  if (!a.known || !b.known) return false;
  // Two pixels of margin on screen; in depth far more than the depth
  // buffer's step and the driver's rounding, so that no fragment of one can
  // meet a fragment of the other at an equal depth.
  constexpr double PIXELS = 2.0;
  constexpr double DEPTH = 1e-5;
  if (a.right + PIXELS < b.left || b.right + PIXELS < a.left) return true;
  if (a.top + PIXELS < b.bottom || b.top + PIXELS < a.bottom) return true;
  // If one wall lies wholly nearer than the other, the depth test leaves the same picture in
  // either order.
  return a.farthest + DEPTH < b.nearest || b.farthest + DEPTH < a.nearest;
}

// Fills order with indexes into walls; reaches must run parallel to walls. For textures A, B, A
// that all commute the result is 0, 2, 1, which binds two textures instead of three. If the last
// two do not commute, it stays 0, 1, 2.
void gly_OrderOpaqueWalls(const std::vector<const glwall_t*>& walls, const std::vector<glwallreach_t>& reaches,
                          std::vector<int32_t>& order) {
  const int32_t n = static_cast<int32_t>(walls.size());
  order.clear();
  std::vector<uint8_t> done(static_cast<size_t>(n), 0);
  int32_t first = 0;
  const gltexinfo_t* bound = nullptr;
  while (static_cast<int32_t>(order.size()) < n) {
    while (done[static_cast<size_t>(first)]) ++first;
    int32_t pick = -1;
    if (bound != nullptr && walls[static_cast<size_t>(first)]->texture != bound) {
      // The next wall in the bound texture that commutes with every wall it
      // would be drawn before.
      for (int32_t j = first + 1; j < n && pick < 0; ++j) {
        if (done[static_cast<size_t>(j)] || walls[static_cast<size_t>(j)]->texture != bound) continue;
        bool free = true;
        // Walls already drawn are skipped, because j no longer moves ahead of them.
        for (int32_t k = first; k < j && free; ++k)
          if (!done[static_cast<size_t>(k)])
            free = gly_WallsCommute(reaches[static_cast<size_t>(k)], reaches[static_cast<size_t>(j)]);
        if (free) pick = j;
      }
    }
    // The earliest wall left can be drawn without passing another, so each round makes progress.
    if (pick < 0) pick = first;
    done[static_cast<size_t>(pick)] = 1;
    order.push_back(pick);
    bound = walls[static_cast<size_t>(pick)]->texture;
  }
}

// Projection times modelview, so a vertex goes through the modelview matrix first. It reads the
// current matrices and must be called while those of the scene are set.
void gly_SceneMatrix(double mvp[16]) {
  double modelview[16], projection[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  for (int32_t c = 0; c < 4; ++c)
    for (int32_t r = 0; r < 4; ++r) {
      double sum = 0;
      for (int32_t k = 0; k < 4; ++k) sum += projection[k * 4 + r] * modelview[c * 4 + k];
      mvp[c * 4 + r] = sum;
    }
}

// Expects textured walls of the opaque pass, as gly_CollectWallsOfItem gives them with translucent
// false; the walls between fills are drawn without a further check.
void gly_DrawOpaqueWalls(const std::vector<const glwall_t*>& walls) {
  if (walls.empty()) return;
  double mvp[16];
  int32_t viewport[4];
  gly_SceneMatrix(mvp);
  glGetIntegerv(GL_VIEWPORT, viewport);
  // Static to keep their memory from call to call. run is empty again after each flush, so no wall
  // pointer outlives the call.
  static std::vector<const glwall_t*> run;
  static std::vector<glwallreach_t> reaches;
  static std::vector<int32_t> order;
  // Walls in a row keep the pass's blending off between them; a fill draws
  // with it on, in its place, and nothing moves across it.
  bool passstate = false;
  auto flush = [&] {
    if (run.empty()) return;
    reaches.resize(run.size());
    for (size_t i = 0; i < run.size(); ++i) gly_WallReach(*run[i], mvp, viewport, reaches[i]);
    gly_OrderOpaqueWalls(run, reaches, order);
    if (!passstate) PassState(false, true);
    passstate = true;
    for (int32_t i : order) DrawWallPieces(*run[static_cast<size_t>(i)]);
    run.clear();
  };
  for (const glwall_t* w : walls) {
    if (w->kind == GLW_UPPERFILL || w->kind == GLW_LOWERFILL) {
      // The walls gathered so far must be drawn before the fill, and blending is then switched
      // back on for it.
      flush();
      if (passstate) PassState(false, false);
      passstate = false;
      gly_DrawWall(*w, false);
      continue;
    }
    run.push_back(w);
  }
  flush();
  if (passstate) PassState(false, false);
}

int32_t gly_DrawWallsOfItem(const glitem_t& item, int32_t kind, bool translucent) {
  // Walls in a row keep the pass's blending or depth writes set between
  // them, instead of setting and restoring them around each: a state change
  // makes the driver draw what it has gathered so far, one draw a wall. The
  // walls are drawn in the same order with the same state.
  bool passstate = false;
  const int32_t drawn = EachWallOfItem(item, kind, translucent, [&](const glwall_t& w) {
    if (w.kind == GLW_UPPERFILL || w.kind == GLW_LOWERFILL) {
      // gly_DrawWall leaves depth writes on after a fill, so the pass state is ended here and set
      // again by the next ordinary wall.
      if (passstate) PassState(translucent, false);
      passstate = false;
      gly_DrawWall(w, translucent);
      return;
    }
    if (!passstate) PassState(translucent, true);
    passstate = true;
    DrawWallPieces(w);
  });
  if (passstate) PassState(translucent, false);
  return drawn;
}

}  // namespace quarn
