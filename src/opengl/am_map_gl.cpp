/*
 * Collects the automap's shapes as records and draws them with OpenGL in one go. The AM_GLAdd
 * functions append to amprimitives through NewPrimitive, and AM_GLFlush draws the records in the
 * order they were added, then sets the count back to zero. AM_DrawTexturedFloors feeds the same
 * list: it cuts each subsector it picks into triangles, turns them into frame pixels and drops
 * those outside the frame. What is added first lies underneath, so floors have to be added before
 * the lines that should show on top of them.
 */
#include "opengl/am_map_gl.h"

#include <GL/gl.h>

#include <algorithm>
#include <utility>

#include "base/m_defs.h"
#include "opengl/gl_render.h"
#include "opengl/gl_tex.h"
#include "opengl/r_data.h"
#include "play/r_defs.h"
#include "video/am_frame.h"

namespace quarn {

std::vector<amprimitive_t> amprimitives;
int32_t amprimitivecount = 0;
int32_t amframecount = 0;

namespace {

constexpr size_t LISTGROWTH = 64;

// Hands out the next record, growing the list when all are in use. The reference holds only until
// the next call, because growing may move the records.
amprimitive_t& NewPrimitive(int32_t kind) {
  if (static_cast<size_t>(amprimitivecount) >= amprimitives.size())
    amprimitives.resize(amprimitives.size() + LISTGROWTH);
  amprimitive_t& p = amprimitives[static_cast<size_t>(amprimitivecount++)];
  // The slot may still hold a shape of an earlier frame. AM_GLAddRect relies on this reset for its
  // first corner at 0, 0.
  p = amprimitive_t{};
  p.kind = kind;
  return p;
}

// Splits a colour packed as 0xRRGGBB: 0x804000 gives red 128/255, green 64/255 and blue 0.
void SetColour(amprimitive_t& p, uint32_t colour) {
  p.red = static_cast<float>((colour >> 16) & 255) / 255.0f;
  p.green = static_cast<float>((colour >> 8) & 255) / 255.0f;
  p.blue = static_cast<float>(colour & 255) / 255.0f;
}

// A column picture at frame pixels, scaled from the 320 x 200 space.
void DrawPicture(int32_t x, int32_t y, int32_t lump) {
  gltexinfo_t* r = gly_GetSpriteTexture(lump, false);
  if (r == nullptr || r->realwidth <= 0 || r->realheight <= 0) return;
  gly_BindSpriteTexture(r, GLTEX_PLAIN, true, false);
  // On a frame 1280 pixels wide xs is 4, so a picture at x 100 with a left offset of 10 starts at
  // pixel 60. The position is already in frame pixels; only the offsets and the size are scaled.
  const float xs = static_cast<float>(gl_screenwidth) / 320.0f;
  const float ys = static_cast<float>(gl_screenheight) / 200.0f;
  const float left = static_cast<float>(x) - static_cast<float>(r->leftoffset) * xs;
  const float top = static_cast<float>(y) - static_cast<float>(r->topoffset) * ys;
  const float right = left + static_cast<float>(r->realwidth) * xs;
  const float bottom = top + static_cast<float>(r->realheight) * ys;
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(left, top);
  glTexCoord2f(1, 0);
  glVertex2f(right, top);
  glTexCoord2f(1, r->vextent);
  glVertex2f(right, bottom);
  glTexCoord2f(0, r->vextent);
  glVertex2f(left, bottom);
  glEnd();
}

// Converts one map triangle to frame pixels and texture coordinates and adds it unless it lies
// outside the frame.
void AddFloorTriangle(const vertex_t* a, const vertex_t* b, const vertex_t* c, int32_t light, int32_t flat) {
  struct point_t {
    int32_t x, y;
    float t, s;
  };
  point_t p[3];
  const vertex_t* v[3] = {a, b, c};
  for (int32_t i = 0; i < 3; ++i) {
    int32_t x = v[i]->x / 16, y = v[i]->y / 16;
    AM_RotatePoint(x, y);
    p[i].x = AM_FrameX(x);
    p[i].y = AM_FrameY(y);
    p[i].t = -static_cast<float>(v[i]->y) / 65536.0f / 64.0f;
    // Vertexes are 16.16 fixed point and the flat repeats every 64 map units: x = 128 units gives
    // s = 2. The coordinates come from the unrotated map point, so the flat turns with the map.
    p[i].s = static_cast<float>(v[i]->x) / 65536.0f / 64.0f;
  }
  // Three compare-and-swap steps sort the points by x, each taking its texture coordinates along.
  // Afterwards p[0] is the leftmost and p[2] the rightmost, so the test for left and right needs
  // only these two. The points are not sorted by y, which is why all three are tested there.
  if (p[0].x > p[1].x) std::swap(p[0], p[1]);
  if (p[1].x > p[2].x) std::swap(p[1], p[2]);
  if (p[0].x > p[1].x) std::swap(p[0], p[1]);
  if (p[2].x < 1 || p[0].x >= am_framewidth - 1) return;
  if (p[0].y < 0 && p[1].y < 0 && p[2].y < 0) return;
  if (p[0].y >= am_frameheight && p[1].y >= am_frameheight && p[2].y >= am_frameheight) return;
  const int32_t frame[6] = {p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y};
  const float map[6] = {p[0].t, p[0].s, p[1].t, p[1].s, p[2].t, p[2].s};
  // The clamp keeps each channel within its own byte when the grey is packed: light 160 becomes
  // 0xA0A0A0.
  const uint32_t grey = static_cast<uint32_t>(std::clamp(light, 0, 255));
  AM_GLAddTriangle(frame, map, (grey << 16) | (grey << 8) | grey, flat);
}

// Adds the floor as a fan around the first seg's start vertex. The caller must have checked the
// subsector with Valid.
void AddSubsectorFloor(const subsector_t& sub, bool mark) {
  const seg_t* first = &segs[sub.firstseg];
  // The marks are set before the flat is looked up, so a floor that is not drawn for want of a
  // flat still counts as a neighbour in the second pass.
  if (mark)
    for (int32_t i = 0; i < sub.numsegs; ++i) {
      first[i].v1->mark = amframecount;
      first[i].v2->mark = amframecount;
    }
  const int32_t flat = R_FlatTranslatedLump(sub.sector->floorpic);
  // A floor without a flat picture (the sky's) stays the background.
  if (flat < 0) return;
  const int32_t light = sub.sector->lightlevel;
  // n segs give n - 2 triangles: with five segs the fan is 0 1 2, 0 2 3 and 0 3 4.
  for (int32_t i = 1; i + 1 < sub.numsegs; ++i) AddFloorTriangle(first[0].v1, first[i].v1, first[i + 1].v1, light, flat);
}

bool OnlyMinisegs(const subsector_t& sub) {
  for (int32_t i = 0; i < sub.numsegs; ++i)
    if (segs[sub.firstseg + i].miniseg == 0) return false;
  return true;
}

// Fewer than three segs enclose no area. The sum is made in 64 bits so that a large firstseg
// cannot overflow past the test.
bool Valid(const subsector_t& sub) {
  return sub.sector != nullptr && sub.numsegs > 2 && sub.firstseg >= 0 &&
         static_cast<int64_t>(sub.firstseg) + sub.numsegs <= numsegs;
}

}  // namespace

void AM_GLInitList() {
  amprimitives.clear();
  amprimitivecount = 0;
}

// Also asks for the storage back, where AM_GLInitList only empties the list. The next shape added
// grows it again from nothing.
void AM_GLFreeList() {
  amprimitives.clear();
  amprimitives.shrink_to_fit();
  amprimitivecount = 0;
}

void AM_GLAddRect(int32_t width, int32_t height, uint32_t colour) {
  amprimitive_t& p = NewPrimitive(AMP_RECT);
  p.x2 = width;
  p.y2 = height;
  SetColour(p, colour);
}

void AM_GLAddLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
  amprimitive_t& p = NewPrimitive(AMP_LINE);
  p.x1 = x1;
  p.y1 = y1;
  p.x2 = x2;
  p.y2 = y2;
  SetColour(p, colour);
}

// Only the lump number is kept; its texture is looked up when the list is flushed.
void AM_GLAddPicture(int32_t x, int32_t y, int32_t lump) {
  amprimitive_t& p = NewPrimitive(AMP_PICTURE);
  p.x1 = x;
  p.y1 = y;
  p.lump = lump;
  p.red = p.green = p.blue = 1.0f;
}

// Each point's pair in map is t first and then s, the order in which AddFloorTriangle packs them.
void AM_GLAddTriangle(const int32_t frame[6], const float map[6], uint32_t colour, int32_t flat) {
  amprimitive_t& p = NewPrimitive(AMP_TRIANGLE);
  p.x1 = frame[0];
  p.y1 = frame[1];
  p.x2 = frame[2];
  p.y2 = frame[3];
  p.x3 = frame[4];
  p.y3 = frame[5];
  p.t1 = map[0];
  p.s1 = map[1];
  p.t2 = map[2];
  p.s2 = map[3];
  p.t3 = map[4];
  p.s3 = map[5];
  p.lump = flat;
  SetColour(p, colour);
}

// Draws and empties the list. Texturing is left enabled at the end, whether or not there was
// anything to draw.
void AM_GLFlush() {
  glDisable(GL_TEXTURE_2D);
  if (amprimitivecount > 0) {
    // Frame pixels, y down, over whatever the scene left in the buffers.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glEnable(GL_ALPHA_TEST);
    // Blending is off, so the alpha test is what keeps the fully transparent texels of pictures
    // from being drawn.
    glAlphaFunc(GL_GREATER, 0);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Top and bottom are swapped, which puts pixel 0, 0 in the upper left corner with y growing
    // downwards.
    glOrtho(0, gl_screenwidth, gl_screenheight, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Runs of one kind (and, for floors, one flat) share one glBegin: the
    // records are drawn in list order all the same.
    int32_t i = 0;
    while (i < amprimitivecount) {
      const amprimitive_t& first = amprimitives[static_cast<size_t>(i)];
      int32_t end = i + 1;
      // Two lines, a rectangle, two triangles of flat 5 and one of flat 7 make four runs. A
      // picture is always a run of its own, because DrawPicture binds its texture and opens its
      // own glBegin.
      while (end < amprimitivecount && amprimitives[static_cast<size_t>(end)].kind == first.kind &&
             (first.kind != AMP_TRIANGLE || amprimitives[static_cast<size_t>(end)].lump == first.lump) &&
             first.kind != AMP_PICTURE)
        ++end;
      switch (first.kind) {
        case AMP_RECT:
          glBegin(GL_QUADS);
          for (int32_t k = i; k < end; ++k) {
            const amprimitive_t& p = amprimitives[static_cast<size_t>(k)];
            glColor4f(p.red, p.green, p.blue, 1);
            glVertex2i(p.x1, p.y1);
            glVertex2i(p.x2, p.y1);
            glVertex2i(p.x2, p.y2);
            glVertex2i(p.x1, p.y2);
          }
          glEnd();
          break;
        case AMP_LINE:
          glBegin(GL_LINES);
          for (int32_t k = i; k < end; ++k) {
            const amprimitive_t& p = amprimitives[static_cast<size_t>(k)];
            glColor4f(p.red, p.green, p.blue, 1);
            glVertex2i(p.x1, p.y1);
            glVertex2i(p.x2, p.y2);
          }
          glEnd();
          break;
        case AMP_TRIANGLE: {
          // The texture is fetched and bound before glBegin, as OpenGL allows no binding between
          // glBegin and glEnd.
          gltexinfo_t* r = gly_GetFlatTexture(first.lump, true);
          // Without a record the texture bound last (the 2D layer's) would
          // be drawn in its place.
          if (r == nullptr) break;
          glEnable(GL_TEXTURE_2D);
          const float scale = r->texturescale;
          gly_BindFlatTexture(r, -1);
          glBegin(GL_TRIANGLES);
          for (int32_t k = i; k < end; ++k) {
            const amprimitive_t& p = amprimitives[static_cast<size_t>(k)];
            glColor4f(p.red, p.green, p.blue, 1);
            glTexCoord2f(p.s1 * scale, p.t1 * scale);
            glVertex2i(p.x1, p.y1);
            glTexCoord2f(p.s2 * scale, p.t2 * scale);
            glVertex2i(p.x2, p.y2);
            glTexCoord2f(p.s3 * scale, p.t3 * scale);
            glVertex2i(p.x3, p.y3);
          }
          glEnd();
          glDisable(GL_TEXTURE_2D);
          break;
        }
        case AMP_PICTURE:
          glEnable(GL_TEXTURE_2D);
          glColor4f(1, 1, 1, 1);
          DrawPicture(first.x1, first.y1, first.lump);
          glDisable(GL_TEXTURE_2D);
          break;
      }
      i = end;
    }
    // glPopAttrib does not bring the matrix mode back, as its group was not pushed. Popping the
    // model view last leaves that mode current.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    // Without a scene (the full-screen map) the frame is the map: the 2D
    // layer must not clear it away.
    gly_NoteFrameDrawn();
  }
  glEnable(GL_TEXTURE_2D);
  // Only the count goes back; the records stay as capacity for the next frame.
  amprimitivecount = 0;
}

// Works in two passes when am_cheating is 0: first the subsectors with at least one real seg, then
// those made of minisegs alone that touch them. Otherwise the first pass already takes every valid
// subsector.
void AM_DrawTexturedFloors() {
  if (subsectors == nullptr || segs == nullptr) return;
  // A new number makes all marks of earlier passes stale without a walk over the vertexes.
  ++amframecount;
  for (int32_t i = 0; i < numsubsectors; ++i) {
    const subsector_t& sub = subsectors[i];
    if (!Valid(sub)) continue;
    if (am_cheating == 0 && OnlyMinisegs(sub)) continue;
    AddSubsectorFloor(sub, true);
  }
  if (am_cheating != 0) return;
  // Miniseg-only subsectors fill the gaps between drawn ones.
  for (int32_t i = 0; i < numsubsectors; ++i) {
    const subsector_t& sub = subsectors[i];
    if (!Valid(sub) || !OnlyMinisegs(sub)) continue;
    bool touches = false;
    for (int32_t s = 0; s < sub.numsegs && !touches; ++s) {
      const seg_t& seg = segs[sub.firstseg + s];
      // Both ends of one seg must be marked; a single shared corner is not enough.
      touches = seg.v1->mark == amframecount && seg.v2->mark == amframecount;
    }
    // Adds without marking, so a filled gap does not draw in the next one and the result does not
    // depend on subsector order.
    if (touches) AddSubsectorFloor(sub, false);
  }
}

}  // namespace quarn
