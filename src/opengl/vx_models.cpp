/*
 * Turns voxel models in four formats into coloured quads, compiles them into OpenGL display lists
 * and draws them turned by a yaw. A loader fetches the bytes, a build function fills an optimiser
 * object with quads, Optimize merges neighbours of equal colour (VZMESH skips this step), and
 * MakeVoxelList records the result. The readers share one work cube, so each build must reset the
 * cells it will look at, and only one build can use it at a time. Colour reaches OpenGL as a
 * coordinate into one shared texture, which Draw binds before calling a list. A model that fails
 * to load keeps list -1 and draws nothing.
 */
#include "opengl/vx_models.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/d_datafiles.h"
#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/m_defs.h"
#include "base/sc_engine.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "opengl/gl_render.h"
#include "opengl/gl_tex.h"
#include "platform/sys_video.h"

#ifndef GL_CLAMP
#define GL_CLAMP 0x2900
#endif

namespace quarn {

// The OpenGL name of the shared colour texture, 0 while there is none. Draw binds it for each
// list, so it must exist before models are drawn, though lists can be compiled without it.
uint32_t voxelcolortexture = 0;
// Silences the messages sent through Damaged. The wrong-magic and unsupported-version warnings of
// VZMESH files do not pass through it and appear regardless.
bool voxelreaderwarnings = true;

namespace {

// Scratch memory that stays allocated between loads and keeps what the last reader left in it. The
// KVX builder uses the same memory as a grid of 16-bit palette indices.
voxelcell_t* workcube = nullptr;

constexpr size_t WORKCUBECELLS = static_cast<size_t>(VOXELCUBESIZE) * VOXELCUBESIZE * VOXELCUBESIZE;

// Little-endian, put together byte by byte, so the data needs no alignment and the host's byte
// order does not matter. The caller makes sure four bytes are there.
int32_t ReadInt32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

uint16_t ReadUInt16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Colours of the text and mesh formats hold red in the low byte.
int32_t SwapRedBlue(int32_t v) {
  // The top byte and green stay in place while the lowest and third bytes change places:
  // 0x00112233 becomes 0x00332211.
  const uint32_t u = static_cast<uint32_t>(v);
  return static_cast<int32_t>((u & 0xFF00FF00u) | ((u & 0xFFu) << 16) | ((u >> 16) & 0xFFu));
}

// The six faces of a cell in the order they are added: the missing
// neighbour's bit and the corners as steps from (a, b, c); a step of 1 in c
// goes to the run's end.
struct voxelface_t {
  int32_t bit;
  int8_t steps[4][3];
};
// The bit numbers must agree with the masks built in VX_AddCubeFaces and in the pattern lambda of
// VX_BuildKVXMesh: bits 0 and 1 are a - 1 and a + 1, bits 2 and 3 the same for b, bits 4 and 5 for
// c.
constexpr voxelface_t kFaces[6] = {
    {4, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}},  // c - 1
    {2, {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}},  // b - 1
    {0, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}},  // a - 1
    {5, {{0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}}},  // c + 1
    {3, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}},  // b + 1
    {1, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}},  // a + 1
};

// Anything but x and y counts as z, the blank axis of a tilted quad included, so callers rule that
// one out first.
int32_t AxisIndex(char axis) { return axis == 'x' ? 0 : axis == 'y' ? 1 : 2; }

// The two in-plane coordinates of a quad of that axis.
void PlaneAxes(char axis, int32_t& u, int32_t& v) {
  if (axis == 'x') {
    u = 1;
    v = 2;
  } else if (axis == 'y') {
    u = 0;
    v = 2;
  } else {
    u = 0;
    v = 1;
  }
}

// Puts the corners in a fixed order around their centre: low u low v, low u high v, high u high v,
// high u low v. A merge of quads listed in different orders can leave the corners crossed although
// the four points are right; this restores a proper outline and gives quads of one axis the same
// order for the next pass.
void SortCorners(voxelquad_t& q) {
  int32_t u, v;
  PlaneAxes(q.axis, u, v);
  float cu = 0, cv = 0;
  for (const auto& c : q.corners) {
    cu += c[u];
    cv += c[v];
  }
  cu /= 4;
  cv /= 4;
  float sorted[4][3];
  bool taken[4] = {};
  for (const auto& c : q.corners) {
    int32_t k;
    if (c[u] < cu) k = c[v] < cv ? 0 : 1;
    else k = c[v] >= cv ? 2 : 3;
    // A quad that is no rectangle keeps its order.
    if (taken[k]) return;
    taken[k] = true;
    std::memcpy(sorted[k], c, sizeof(sorted[k]));
  }
  std::memcpy(q.corners, sorted, sizeof(sorted));
}

// Corner placement of KVX quads: cube position minus the pivot, in GL units
// with the file's y and z turned into depth and height.
struct kvxplace_t {
  // px, py and pz are the pivot in whole and part voxels; k is the number of GL units per voxel.
  float px, py, pz, k;
};

void AddKVXFace(TVoxelMeshOptimizer& opt, int32_t colour, const voxelface_t& face, int32_t x, int32_t y, int32_t z,
                int32_t zend, const kvxplace_t& pl) {
  float corners[4][3];
  for (int32_t i = 0; i < 4; ++i) {
    // A step of 1 in z lands on zend, so the side faces of a run span its full height in one quad,
    // while the two end faces sit at z and at zend.
    const float cx = static_cast<float>(x + face.steps[i][0]);
    const float cy = static_cast<float>(y + face.steps[i][1]);
    const float cz = static_cast<float>(face.steps[i][2] != 0 ? zend : z);
    corners[i][0] = (cx - pl.px) * pl.k;
    corners[i][1] = -(cy - pl.py) * pl.k;
    corners[i][2] = -(cz - pl.pz) * pl.k;
  }
  opt.AddQuad(colour, corners);
}

void Damaged(const char* routine, const std::string& name, const char* what) {
  if (!voxelreaderwarnings) return;
  I_WarningFmt("%s(): Voxel file %s is damaged (%s)\r\n", routine, name, what);
}

// One display list of the quads; -1 without a GL window.
int32_t MakeVoxelList(TVoxelMeshOptimizer& opt) {
  // Without a window there is no context to compile into, so the mesh is built but gets no list.
  // glGenLists reports failure as 0, which is turned into the -1 that the model treats as nothing
  // to draw.
  if (!Sys_GLWindowExists()) return -1;
  const GLuint list = glGenLists(1);
  if (list == 0) return -1;
  glNewList(list, GL_COMPILE);
  gly_DrawVoxelQuads(opt);
  glEndList();
  return static_cast<int32_t>(list);
}

}  // namespace

// ---------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------

void VX_ColorTexel(int32_t n, uint8_t* rgba) {
  // The inverse of the numbering in VX_ColorTexCoord: six bits per channel, red lowest, then
  // green, then blue. The + 2 puts the stored value in the middle of the four levels that share a
  // texel.
  rgba[0] = static_cast<uint8_t>(4 * (n % 64) + 2);
  rgba[1] = static_cast<uint8_t>(4 * ((n / 64) % 64) + 2);
  rgba[2] = static_cast<uint8_t>(4 * ((n / 4096) % 64) + 2);
  rgba[3] = 255;
}

void VX_ColorTexCoord(int32_t colour, float& s, float& t) {
  const int32_t red = (colour >> 16) & 0xFF, green = (colour >> 8) & 0xFF, blue = colour & 0xFF;
  // Colour 0x102030 gives 4 + 64 * 8 + 4096 * 12 = 49668, and texel 49668 holds 18, 34, 50. The 64
  // * 64 * 64 combinations are as many as the texels of a 512 by 512 texture.
  const int32_t n = red / 4 + 64 * (green / 4) + 4096 * (blue / 4);
  // The added 1/1024 is half a texel at an edge of 512, which aims at the texel's centre; on the
  // border, rounding could pick the neighbouring colour.
  s = static_cast<float>(n % VOXELTEXSIZE) / VOXELTEXSIZE + 1.0f / 1024.0f;
  t = static_cast<float>(n / VOXELTEXSIZE) / VOXELTEXSIZE + 1.0f / 1024.0f;
}

void gly_MakeVoxelColorTexture() {
  // Deleting first lets this be called again without leaking the earlier texture.
  gly_DeleteVoxelColorTexture();
  std::vector<uint8_t> texels(static_cast<size_t>(VOXELTEXSIZE) * VOXELTEXSIZE * 4);
  for (int32_t n = 0; n < VOXELTEXSIZE * VOXELTEXSIZE; ++n) VX_ColorTexel(n, &texels[static_cast<size_t>(n) * 4]);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(gltextureformat), VOXELTEXSIZE, VOXELTEXSIZE, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, texels.data());
  // Neighbouring texels are separate colours rather than a picture, so linear filtering would
  // blend a voxel's colour with unrelated ones.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  gly_ForgetBoundTexture();
  voxelcolortexture = name;
}

void gly_DeleteVoxelColorTexture() {
  // The name can only be handed back while a window exists. It is reset to 0 in either case, so a
  // stale name is not bound later.
  if (voxelcolortexture != 0 && Sys_GLWindowExists()) {
    const GLuint name = voxelcolortexture;
    glDeleteTextures(1, &name);
  }
  voxelcolortexture = 0;
}

// ---------------------------------------------------------------------------
// Work cube
// ---------------------------------------------------------------------------

voxelcell_t* VX_WorkCube() {
  // calloc leaves the pages unmapped until a reader writes them.
  if (workcube == nullptr) workcube = static_cast<voxelcell_t*>(std::calloc(WORKCUBECELLS, sizeof(voxelcell_t)));
  if (workcube == nullptr) I_Error("VX_WorkCube(): Can not allocate the voxel work cube");
  return workcube;
}

// Pointers obtained from VX_WorkCube are dead after this. The next call to VX_WorkCube allocates a
// fresh, zeroed cube.
void VX_FreeWorkCube() {
  std::free(workcube);
  workcube = nullptr;
}

bool VX_WorkCubeAllocated() { return workcube != nullptr; }

// ---------------------------------------------------------------------------
// Optimiser
// ---------------------------------------------------------------------------

void TVoxelMeshOptimizer::EmitVertex(const float* corner) {
  // PlaceVertex belongs to the derived class, so quads stay in the coordinates in which they merge
  // exactly and are moved to GL space only while being drawn.
  float p[3];
  PlaceVertex(corner, p);
  glVertex3f(p[0], p[1], p[2]);
}

// Stores a quad and finds the axis it is perpendicular to: the first coordinate that all four
// corners share exactly. Corners (3,0,0), (3,0,1), (3,1,1), (3,1,0) give 'x'. A quad with no such
// coordinate gets a blank axis and is marked dead, so the next Compact drops it unless the caller
// revives it.
void TVoxelMeshOptimizer::AddQuad(int32_t colour, const float corners[4][3]) {
  if (Count >= Capacity) Capacity += 256;
  voxelquad_t q;
  q.colour = colour;
  std::memcpy(q.corners, corners, sizeof(q.corners));
  q.alive = 1;
  q.axis = ' ';
  for (int32_t a = 0; a < 3 && q.axis == ' '; ++a)
    if (corners[0][a] == corners[1][a] && corners[0][a] == corners[2][a] && corners[0][a] == corners[3][a])
      q.axis = static_cast<char>('x' + a);
  if (q.axis == ' ') q.alive = 0;
  Quads.push_back(q);
  Count = static_cast<int32_t>(Quads.size());
}

// Joins q into p when both lie in one plane and share exactly one edge. Colour and liveness are
// not compared here, so callers check them first. On success p covers both areas and q is dead;
// otherwise neither changes. The entries stay in place until Compact, so indices and references
// held by the callers' loops remain valid.
void TVoxelMeshOptimizer::MergeQuads(int32_t pi, int32_t qi) {
  voxelquad_t& p = Quads[static_cast<size_t>(pi)];
  voxelquad_t& q = Quads[static_cast<size_t>(qi)];
  if (p.axis != q.axis || p.axis == ' ') return;
  const int32_t w = AxisIndex(p.axis);
  if (p.corners[0][w] != q.corners[0][w]) return;
  int32_t u, v;
  PlaneAxes(p.axis, u, v);
  // match[k] is the corner of q that coincides with corner k of p. Exact float comparison works
  // because equal cube positions go through the same arithmetic and give equal values.
  int32_t match[4] = {-1, -1, -1, -1};
  bool qmatched[4] = {};
  int32_t matched = 0;
  for (int32_t k = 0; k < 4; ++k)
    for (int32_t m = 0; m < 4; ++m)
      if (p.corners[k][u] == q.corners[m][u] && p.corners[k][v] == q.corners[m][v]) {
        match[k] = m;
        ++matched;
        break;
      }
  // Two common corners mean a common edge. Four mean the same rectangle twice, and fewer than two
  // mean that the quads at most touch at a point.
  if (matched != 2) return;
  for (int32_t k = 0; k < 4; ++k)
    if (match[k] >= 0) {
      if (qmatched[match[k]]) return;  // two corners of p on one corner of q
      qmatched[match[k]] = true;
    }
  int32_t pl = -1, ph = -1, ql = -1, qh = -1;
  for (int32_t k = 0; k < 4; ++k) {
    if (match[k] >= 0) {
      if (pl < 0) pl = k;
      ph = k;
    }
    if (!qmatched[k]) {
      if (ql < 0) ql = k;
      qh = k;
    }
  }
  // The shared corners of p move to the far corners of q, lower index to lower index. With p
  // spanning u 0 to 1 and q spanning 1 to 2, corners 2 and 3 of p match 1 and 0 of q and take the
  // places of q's corners 2 and 3, so p then spans 0 to 2.
  p.corners[pl][u] = q.corners[ql][u];
  p.corners[pl][v] = q.corners[ql][v];
  p.corners[ph][u] = q.corners[qh][u];
  p.corners[ph][v] = q.corners[qh][v];
  q.alive = 0;
}

// Closes the gaps left by dead quads and keeps the survivors in order, which matters because
// merging goes by index. Indices taken before this call are no longer valid.
void TVoxelMeshOptimizer::Compact() {
  size_t kept = 0;
  for (size_t i = 0; i < Quads.size(); ++i) {
    if (Quads[i].alive == 0) continue;
    if (kept != i) Quads[kept] = Quads[i];
    SortCorners(Quads[kept]);
    ++kept;
  }
  Quads.resize(kept);
  // Memory is given back only when more than 4096 quads of room are unused, which spares small
  // meshes a reallocation.
  if (Quads.capacity() > kept + 4096) Quads.shrink_to_fit();
  Count = static_cast<int32_t>(kept);
  // The next multiple of 256 above Count: 255 gives 256, and 256 gives 512.
  Capacity = (Count + 256) / 256 * 256;
}

void TVoxelMeshOptimizer::OptimizePass() {
  // Quads of other axes, colours or planes never merge, so each group of
  // equal axis, colour and plane is merged on its own, in index order:
  // the same merges as comparing every pair, without the quadratic count.
  struct key_t {
    char axis;
    int32_t colour;
    float plane;
    int32_t index;
  };
  std::vector<key_t> keys;
  keys.reserve(Quads.size());
  for (int32_t i = 0; i < Count; ++i) {
    const voxelquad_t& q = Quads[static_cast<size_t>(i)];
    if (q.alive == 0) continue;
    // + 0.0f folds -0 into 0, which compare equal as planes.
    keys.push_back({q.axis, q.colour, q.corners[0][AxisIndex(q.axis)] + 0.0f, i});
  }
  // std::sort does not keep the order of equal elements, so the index is the last key; without it
  // the merges could depend on the library.
  std::sort(keys.begin(), keys.end(), [](const key_t& l, const key_t& r) {
    if (l.axis != r.axis) return l.axis < r.axis;
    if (l.colour != r.colour) return l.colour < r.colour;
    if (l.plane != r.plane) return l.plane < r.plane;
    return l.index < r.index;
  });
  size_t start = 0;
  while (start < keys.size()) {
    size_t end = start + 1;
    while (end < keys.size() && keys[end].axis == keys[start].axis && keys[end].colour == keys[start].colour &&
           keys[end].plane == keys[start].plane)
      ++end;
    for (size_t i = start; i < end; ++i) {
      const int32_t p = keys[i].index;
      if (Quads[static_cast<size_t>(p)].alive == 0) continue;
      // p grows as it takes in quads, but a q already passed over is not tried again. For strips
      // at 0-1, 2-3 and 1-2 in that order, the first misses the second, takes the third and spans
      // 0-2; joining 2-3 is left to another pass.
      for (size_t j = i + 1; j < end; ++j) {
        const int32_t q = keys[j].index;
        if (Quads[static_cast<size_t>(q)].alive != 0) MergeQuads(p, q);
      }
    }
    start = end;
  }
  Compact();
}

void TVoxelMeshOptimizer::FastOptimize() {
  const int32_t before = Count;
  // Compares each quad only with the 128 after it, so the cost grows linearly with the mesh. The
  // bound keeps i + 128 inside the list; a mesh of fewer than 129 quads therefore goes straight to
  // Compact with no merging.
  for (int32_t i = 0; i <= Count - 129; ++i) {
    const voxelquad_t& p = Quads[static_cast<size_t>(i)];
    if (p.alive == 0) continue;
    for (int32_t j = i + 1; j <= i + 128; ++j) {
      const voxelquad_t& q = Quads[static_cast<size_t>(j)];
      if (q.alive != 0 && q.axis == p.axis && q.colour == p.colour) MergeQuads(i, j);
      if (p.alive == 0) break;
    }
  }
  Compact();
  if (Count < before)
    PrintFormatted("    TVoxelMeshOptimizer.FastOptimize(): Mesh reduced from %d to %d quads.\r\n", before, Count);
  else
    PrintFormatted("    TVoxelMeshOptimizer.FastOptimize(): Can not reduce mesh complexity, size is %d quads.\r\n",
                   Count);
}

void TVoxelMeshOptimizer::Optimize() {
  // The clamped value is written back to the setting itself. 0 selects the windowed search, 1 to 3
  // the largest number of full passes.
  vx_maxoptimizerpasscount = std::clamp(vx_maxoptimizerpasscount, 0, 3);
  if (vx_maxoptimizerpasscount == 0) {
    FastOptimize();
    return;
  }
  const int32_t before = Count;
  int32_t passes = 0;
  while (passes < vx_maxoptimizerpasscount) {
    const int32_t last = Count;
    OptimizePass();
    ++passes;
    // A pass that removed nothing would be repeated with the same result, so the loop stops early.
    if (Count == last) break;
  }
  if (Count < before)
    PrintFormatted("    TVoxelMeshOptimizer.Optimize(): Mesh reduced from %d to %d quads, pass count = %d.\r\n", before,
                   Count, passes);
  else
    PrintFormatted("    TVoxelMeshOptimizer.Optimize(): Can not reduce mesh complexity, size is %d quads.\r\n", Count);
}

void TVoxelMeshOptimizerKVX::PlaceVertex(const float* c, float* out) const {
  // AddKVXFace stored y and z negated. Height is taken from the stored z, so the file's z points
  // down, and the second negation of y makes depth grow with the file's y.
  out[0] = c[0];
  out[1] = c[2];
  out[2] = -c[1];
}

TVoxelMeshOptimizerVZVOX::TVoxelMeshOptimizerVZVOX(int32_t size, float offset, float scale) {
  // Step is negative, and the origins carry the same sign so that the differences in PlaceVertex
  // come out centred in x and z. For size 64, scale 1 and offset 0, corner (0,0,0) lands at
  // (-0.25, 0.5, 0.25) and (64,64,64) at (0.25, 0, -0.25): the second index runs from the top down
  // to the floor, and a positive offset lowers the model.
  Step = -scale / 128.0f;
  OriginX = static_cast<float>(size) * Step / 2.0f;
  OriginY = static_cast<float>(size) * Step + offset / 128.0f;
  OriginZ = static_cast<float>(size) * Step / 2.0f;
}

void TVoxelMeshOptimizerVZVOX::PlaceVertex(const float* c, float* out) const {
  out[0] = OriginX - c[0] * Step;
  out[1] = c[1] * Step - OriginY;
  out[2] = c[2] * Step - OriginZ;
}

void gly_DrawVoxelQuads(TVoxelMeshOptimizer& opt) {
  glBegin(GL_QUADS);
  for (const voxelquad_t& q : opt.Quads) {
    if (q.alive == 0) continue;
    float s, t;
    VX_ColorTexCoord(q.colour, s, t);
    glTexCoord2f(s, t);
    for (const auto& c : q.corners) opt.EmitVertex(c);
  }
  glEnd();
}

// ---------------------------------------------------------------------------
// Readers
// ---------------------------------------------------------------------------

void VX_ReadVoxelPalette(const uint8_t* bytes, int32_t colours[256]) {
  int32_t rgb[256][3];
  int32_t largest = 0;
  for (int32_t i = 0; i < 256; ++i) {
    for (int32_t k = 0; k < 3; ++k) rgb[i][k] = bytes[i * 3 + k];
    // Colour 0 marks an empty cell in the work cube, so pure black is stored as the darkest blue
    // instead.
    if (rgb[i][0] == 0 && rgb[i][1] == 0 && rgb[i][2] == 0) rgb[i][2] = 1;
    for (int32_t k = 0; k < 3; ++k) largest = std::max(largest, rgb[i][k]);
  }
  if (largest > 0 && largest < 255) {
    // Brightens dim palettes, by at most 4. A largest value of 63 would give 4.05, is held to 4
    // and ends at 252. The factor is above 1, so a non-zero colour cannot round down to the empty
    // mark.
    const double factor = std::min(255.0 / largest, 4.0);
    for (auto& c : rgb)
      for (int32_t& x : c) x = std::clamp(static_cast<int32_t>(std::nearbyint(x * factor)), 0, 255);
  }
  for (int32_t i = 0; i < 256; ++i) colours[i] = (rgb[i][0] << 16) | (rgb[i][1] << 8) | rgb[i][2];
}

void VX_AddCubeFaces(TVoxelMeshOptimizer& opt, int32_t n) {
  voxelcell_t* cube = VX_WorkCube();
  for (int32_t a = 0; a < n; ++a)
    for (int32_t b = 0; b < n; ++b)
      for (int32_t c = 0; c < n; ++c) {
        voxelcell_t& cell = cube[VX_CellIndex(a, b, c)];
        // Bits are written for empty cells too, so nothing from an earlier model stays in the part
        // of the cube in use.
        cell.neighbours = 0;
        // The outer layer keeps no bits: all six of its faces are made.
        if (a < 1 || b < 1 || c < 1 || a > n - 2 || b > n - 2 || c > n - 2) continue;
        int32_t bits = 0;
        if (cube[VX_CellIndex(a - 1, b, c)].colour != 0) bits |= 1;
        if (cube[VX_CellIndex(a + 1, b, c)].colour != 0) bits |= 2;
        if (cube[VX_CellIndex(a, b - 1, c)].colour != 0) bits |= 4;
        if (cube[VX_CellIndex(a, b + 1, c)].colour != 0) bits |= 8;
        if (cube[VX_CellIndex(a, b, c - 1)].colour != 0) bits |= 16;
        if (cube[VX_CellIndex(a, b, c + 1)].colour != 0) bits |= 32;
        cell.neighbours = bits;
      }
  for (int32_t a = 0; a < n; ++a)
    for (int32_t b = 0; b < n; ++b)
      for (int32_t c = 0; c < n; ++c) {
        const voxelcell_t& cell = cube[VX_CellIndex(a, b, c)];
        if (cell.colour == 0) continue;
        for (const voxelface_t& face : kFaces) {
          // A set bit means the neighbour hides this face. Leaving such faces out keeps the inside
          // of a solid model from producing quads.
          if ((cell.neighbours & (1 << face.bit)) != 0) continue;
          float corners[4][3];
          for (int32_t i = 0; i < 4; ++i) {
            corners[i][0] = static_cast<float>(a + face.steps[i][0]);
            corners[i][1] = static_cast<float>(b + face.steps[i][1]);
            corners[i][2] = static_cast<float>(c + face.steps[i][2]);
          }
          opt.AddQuad(cell.colour, corners);
        }
      }
}

namespace {

// Clears only the corner of the cube that a model of edge n uses. The inner memset relies on cells
// with consecutive third indices lying next to each other.
void ClearCube(int32_t n) {
  voxelcell_t* cube = VX_WorkCube();
  for (int32_t a = 0; a < n; ++a)
    for (int32_t b = 0; b < n; ++b) std::memset(&cube[VX_CellIndex(a, b, 0)], 0, sizeof(voxelcell_t) * n);
}

}  // namespace

bool VX_ReadKVXVoxels(const std::string& name, const uint8_t* data, int32_t size, kvxheader_t& h,
                      const std::function<void(int32_t x, int32_t y, int32_t z, int32_t index)>& voxel) {
  // 796 is the 28-byte header plus the 768-byte palette at the end of the file. A shorter file is
  // refused without a message.
  if (data == nullptr || size < 796) return false;
  const int64_t body = static_cast<int64_t>(size) - 768;
  const int64_t numbytes = ReadInt32(data);
  h.xsiz = ReadInt32(data + 4);
  h.ysiz = ReadInt32(data + 8);
  h.zsiz = ReadInt32(data + 12);
  h.xpivot = ReadInt32(data + 16);
  h.ypivot = ReadInt32(data + 20);
  h.zpivot = ReadInt32(data + 24);
  const int32_t xsiz = h.xsiz, ysiz = h.ysiz, zsiz = h.zsiz;
  if (xsiz < 1 || xsiz > 256 || ysiz < 1 || ysiz > 256 || zsiz < 1 || zsiz > 256) {
    Damaged("gly_LoadKVX", name, "sizes");
    return false;
  }
  // The slabs follow the header, xsiz + 1 offsets of four bytes and xsiz * (ysiz + 1) offsets of
  // two bytes. A 1 by 1 model has them at 28 + 8 + 4 = 40. The count in numbytes leaves out its
  // own four bytes, hence the corrections by 4 below.
  const int64_t slabstart = 28 + 4 * static_cast<int64_t>(xsiz + 1) + 2 * static_cast<int64_t>(xsiz) * (ysiz + 1);
  if (numbytes < slabstart - 4 || 4 + numbytes > body) {
    Damaged("gly_LoadKVX", name, "numbytes");
    return false;
  }
  const int64_t slabbytes = 4 + numbytes - slabstart;
  const uint8_t* xoffset = data + 28;
  const uint8_t* xyoffset = xoffset + 4 * (xsiz + 1);
  const uint8_t* slabs = data + slabstart;
  VX_ReadVoxelPalette(data + size - 768, h.colours);
  // Every column is checked before the first voxel is handed on.
  const int64_t x0 = ReadInt32(xoffset);
  // The first pass only checks, the second calls voxel. A damaged file thus returns false before
  // the callback has seen anything.
  for (int32_t pass = 0; pass < 2; ++pass)
    for (int32_t x = 0; x < xsiz; ++x) {
      // Offsets are taken relative to the first one, so the slab area begins at 0 whatever base
      // the file counts from. A column ends where the next entry begins, which is why each row
      // holds ysiz + 1 entries.
      const int64_t base = static_cast<int64_t>(ReadInt32(xoffset + 4 * x)) - x0;
      for (int32_t y = 0; y < ysiz; ++y) {
        const uint8_t* xy = xyoffset + 2 * (static_cast<size_t>(x) * (ysiz + 1) + y);
        const int64_t from = base + ReadUInt16(xy), to = base + ReadUInt16(xy + 2);
        if (from < 0 || to < from || to > slabbytes) {
          Damaged("gly_LoadKVX", name, "column offsets");
          return false;
        }
        int64_t pos = from;
        while (pos < to) {
          const int32_t top = slabs[pos], length = to - pos >= 2 ? slabs[pos + 1] : 0;
          // A slab is a top, a length, one byte that is not used here, and then length palette
          // indices. It must stay inside both the column and the model's height. Even a slab of
          // length 0 advances by three bytes, so the loop ends.
          if (to - pos < 3 || top + length > zsiz || pos + 3 + length > to) {
            Damaged("gly_LoadKVX", name, "slab");
            return false;
          }
          if (pass == 1)
            for (int32_t i = 0; i < length; ++i) voxel(x, y, top + i, slabs[pos + 3 + i]);
          pos += 3 + length;
        }
      }
    }
  return true;
}

std::unique_ptr<TVoxelMeshOptimizer> VX_BuildKVXMesh(const std::string& name, const uint8_t* data, int32_t size,
                                                     float scale) {
  if (data == nullptr || size < 796) return nullptr;
  kvxheader_t h;
  const int32_t xsiz = ReadInt32(data + 4), ysiz = ReadInt32(data + 8), zsiz = ReadInt32(data + 12);
  // Stays null when the sizes are out of range. VX_ReadKVXVoxels refuses the same sizes before it
  // calls back, so the lambda does not write through it.
  int16_t* grid = nullptr;
  if (xsiz >= 1 && xsiz <= 256 && ysiz >= 1 && ysiz <= 256 && zsiz >= 1 && zsiz <= 256) {
    grid = reinterpret_cast<int16_t*>(VX_WorkCube());
    // All 256 palette indices are valid voxels, so empty needs a value outside them. Only the
    // cells inside the model are reset, which is why present checks the bounds before it reads the
    // grid.
    for (int32_t x = 0; x < xsiz; ++x)
      for (int32_t y = 0; y < ysiz; ++y)
        for (int32_t z = 0; z < zsiz; ++z) grid[VX_CellIndex(x, y, z)] = -1;
  }
  if (!VX_ReadKVXVoxels(name, data, size, h, [&](int32_t x, int32_t y, int32_t z, int32_t index) {
        grid[VX_CellIndex(x, y, z)] = static_cast<int16_t>(index);
      }))
    return nullptr;

  auto present = [&](int32_t x, int32_t y, int32_t z) {
    return x >= 0 && y >= 0 && z >= 0 && x < xsiz && y < ysiz && z < zsiz && grid[VX_CellIndex(x, y, z)] != -1;
  };
  auto pattern = [&](int32_t x, int32_t y, int32_t z) {
    return (present(x - 1, y, z) ? 1 : 0) | (present(x + 1, y, z) ? 2 : 0) | (present(x, y - 1, z) ? 4 : 0) |
           (present(x, y + 1, z) ? 8 : 0) | (present(x, y, z - 1) ? 16 : 0) | (present(x, y, z + 1) ? 32 : 0);
  };
  auto opt = std::make_unique<TVoxelMeshOptimizerKVX>();
  // The file keeps the pivot in 1/256 of a voxel: 2048 is 8 voxels.
  const kvxplace_t pl = {static_cast<float>(h.xpivot) / 256.0f, static_cast<float>(h.ypivot) / 256.0f,
                         static_cast<float>(h.zpivot) / 256.0f, scale / 128.0f};
  for (int32_t x = 0; x < xsiz; ++x)
    for (int32_t y = 0; y < ysiz; ++y) {
      // The lowest-z voxel of a column has nothing at z - 1, so its pattern cannot be 63 and it
      // forms a run of its own. A free-standing column of six voxels of one colour has patterns
      // 32, 48, 48, 48, 48, 16 and is cut into runs of 1, 1, 3 and 1.
      int32_t remembered = 63;
      int32_t z = 0;
      while (z < zsiz) {
        const int16_t index = grid[VX_CellIndex(x, y, z)];
        if (index < 0) {
          ++z;
          continue;
        }
        // A run: the voxels of z0's index whose neighbours match the pattern
        // remembered from the run before.
        int32_t count = 0;
        while (z + count < zsiz && grid[VX_CellIndex(x, y, z + count)] == index &&
               pattern(x, y, z + count) == remembered)
          ++count;
        const int32_t length = count > 0 ? count : 1;
        const int32_t own = pattern(x, y, z);
        remembered = own;
        // Voxels of a longer run share one pattern and also neighbour each other in z, so both z
        // bits are set and only side faces are added; end faces arise just for runs of one.
        for (const voxelface_t& face : kFaces)
          if ((own & (1 << face.bit)) == 0) AddKVXFace(*opt, h.colours[index], face, x, y, z, z + length, pl);
        z += length;
      }
    }
  return opt;
}

int32_t VX_ReadVOXCells(const std::string& name, const uint8_t* data, int32_t size, const voxelbeginproc_t& begin,
                        const voxelcellproc_t& cell) {
  // Returns the cube's edge, or -1 when the file is refused. begin is called once, after the
  // checks and before the first cell, so a refused file leaves the caller's cube untouched.
  if (data == nullptr || size < 780) return -1;
  const int32_t xs = ReadInt32(data), ys = ReadInt32(data + 4), zs = ReadInt32(data + 8);
  if (xs < 1 || xs > 256 || ys < 1 || ys > 256 || zs < 1 || zs > 256) return -1;
  if (12 + static_cast<int64_t>(xs) * ys * zs + 768 > size) {
    Damaged("gly_LoadVOX", name, "voxel count");
    return -1;
  }
  int32_t colours[256];
  VX_ReadVoxelPalette(data + size - 768, colours);
  const int32_t n = std::max({xs, ys, zs});
  begin(n);
  // The file's y runs along the cube's third index: walking it innermost
  // keeps the cube's writes next to each other.
  const uint8_t* p = data + 12;
  for (int32_t x = 0; x < xs; ++x)
    for (int32_t z = 0; z < zs; ++z)
      for (int32_t y = ys - 1; y >= 0; --y) {
        const uint8_t index = p[(static_cast<size_t>(x) * ys + y) * zs + z];
        // Index 255 is empty. The model is centred in the cube along all three axes, and y is
        // mirrored: with n = 10 and ys = 4, y = 0 goes to 6 and y = 3 to 3.
        if (index != 255) cell(x + (n - xs) / 2, z + (n - zs) / 2, n - 1 - (y + (n - ys) / 2), colours[index]);
      }
  return n;
}

int32_t VX_ReadVZVOXCells(const std::string& name, std::string_view text, const voxelbeginproc_t& begin,
                          const voxelcellproc_t& proc) {
  TScriptEngine sc(text);
  if (!sc.GetInteger() || sc.Number < 1 || sc.Number > 256) {
    Damaged("gly_LoadVZVOX", name, "size");
    return -1;
  }
  const int32_t n = sc.Number;
  begin(n);
  const int64_t total = static_cast<int64_t>(n) * n * n;
  int64_t cell = 0;
  // The text lists colours with the third index running fastest, and "skip" followed by a count
  // jumps over empty cells. If it ends early, the remaining cells are simply not reported.
  while (cell < total && sc.GetString()) {
    if (sc.MatchString("skip")) {
      if (!sc.GetInteger()) break;
      // A count past the last cell ends the cube.
      if (sc.Number > 0) cell += sc.Number;
      continue;
    }
    // The token was read as a string to test for "skip"; putting it back lets it be read again as
    // a number.
    sc.UnGet();
    sc.GetInteger();
    const int32_t value = sc.Number;
    // Zero is an empty cell and is not reported. For n = 4, cell 27 splits into 1, 2, 3, since 1 *
    // 16 + 2 * 4 + 3 = 27.
    if (value != 0)
      proc(static_cast<int32_t>(cell / (static_cast<int64_t>(n) * n)), static_cast<int32_t>((cell / n) % n),
           static_cast<int32_t>(cell % n), SwapRedBlue(value));
    ++cell;
  }
  return n;
}

namespace {

// The model readers of the cube formats: the cells go into the work cube,
// whose first n x n x n cells are cleared once the edge is known.
std::unique_ptr<TVoxelMeshOptimizer> BuildCubeMesh(int32_t n, float offset, float scale) {
  // A reader that refused its file returns -1, which ends here as a null mesh.
  if (n < 1) return nullptr;
  auto opt = std::make_unique<TVoxelMeshOptimizerVZVOX>(n, offset, scale);
  VX_AddCubeFaces(*opt, n);
  return opt;
}

}  // namespace

std::unique_ptr<TVoxelMeshOptimizer> VX_BuildVOXMesh(const std::string& name, const uint8_t* data, int32_t size,
                                                     float offset, float scale) {
  voxelcell_t* cube = nullptr;
  const int32_t n = VX_ReadVOXCells(
      name, data, size,
      [&](int32_t edge) {
        // The cube still holds the previous model, and the reader reports only filled cells, so
        // the old ones must go before the first cell arrives.
        ClearCube(edge);
        cube = VX_WorkCube();
      },
      [&](int32_t a, int32_t b, int32_t c, int32_t colour) { cube[VX_CellIndex(a, b, c)].colour = colour; });
  return BuildCubeMesh(n, offset, scale);
}

std::unique_ptr<TVoxelMeshOptimizer> VX_BuildVZVOXMesh(const std::string& name, std::string_view text, float offset,
                                                       float scale) {
  voxelcell_t* cube = nullptr;
  const int32_t n = VX_ReadVZVOXCells(
      name, text,
      [&](int32_t edge) {
        ClearCube(edge);
        cube = VX_WorkCube();
      },
      [&](int32_t a, int32_t b, int32_t c, int32_t colour) { cube[VX_CellIndex(a, b, c)].colour = colour; });
  return BuildCubeMesh(n, offset, scale);
}

std::unique_ptr<TVoxelMeshOptimizer> VX_BuildVZMESHMesh(const std::string& name, const uint8_t* data, int32_t size,
                                                        float offset, float scale) {
  if (data == nullptr || size < 4 || std::memcmp(data, "VZMS", 4) != 0) {
    I_WarningFmt("gly_LoadVZMESH(): File %s does not have VZMESH magic header!\r\n", name);
    return nullptr;
  }
  if (size < 16) {
    Damaged("gly_LoadVZMESH", name, "header");
    return nullptr;
  }
  const int32_t version = ReadInt32(data + 4);
  if (version != 1) {
    I_WarningFmt("gly_LoadVZMESH(): File %s is from unsupported version = %d!\r\n", name, version);
    return nullptr;
  }
  // The edge of the cube the quads were made in. It only places the vertices here; the work cube
  // is not used for this format.
  const int32_t n = ReadInt32(data + 8);
  const int32_t quads = ReadInt32(data + 12);
  // Each quad takes 52 bytes, a colour and twelve integers for the four corners, so two quads need
  // 16 + 104 = 120 bytes. The sum is made in 64 bits so that a large count cannot wrap round;
  // extra bytes at the end are accepted.
  if (quads < 0 || 16 + static_cast<int64_t>(quads) * 52 > size) {
    Damaged("gly_LoadVZMESH", name, "quad count");
    return nullptr;
  }
  auto opt = std::make_unique<TVoxelMeshOptimizerVZVOX>(n, offset, scale);
  const uint8_t* p = data + 16;
  for (int32_t i = 0; i < quads; ++i, p += 52) {
    float corners[4][3];
    for (int32_t k = 0; k < 4; ++k)
      for (int32_t a = 0; a < 3; ++a) corners[k][a] = static_cast<float>(ReadInt32(p + 4 + 12 * k + 4 * a));
    opt->AddQuad(SwapRedBlue(ReadInt32(p)), corners);
    // Meshes are drawn as the file gives them.
    opt->Quads.back().alive = 1;
  }
  return opt;
}

// Looks for a file first and, for KVX only, then for a lump in the voxel namespace. An empty file
// still counts as found and returns true with no bytes; the builders refuse it by its size.
bool VX_ReadVoxelFile(const std::string& name, bool kvxlump, std::vector<uint8_t>& bytes) {
  bytes.clear();
  TPakStream stream(name, pmDirList, gamedirectories, "VOXELS");
  if (stream.Opened()) {
    const int32_t size = stream.Size();
    if (size < 0) return false;
    bytes.resize(static_cast<size_t>(size));
    const int32_t got = size > 0 ? stream.Read(bytes.data(), size) : 0;
    // Cut to what was really read, so a short read leaves no zero bytes that would pass for file
    // content.
    bytes.resize(static_cast<size_t>(std::max(got, 0)));
    return true;
  }
  if (!kvxlump || numlumps <= 0) return false;
  // Lump names have no path or extension and at most eight characters: MODELS/TREE.KVX is looked
  // up as TREE. A longer name is not shortened but counts as not found.
  std::string lumpname = FileNameOf(ForwardToBackslashes(name));
  const size_t dot = lumpname.find('.');
  if (dot != std::string::npos) lumpname.resize(dot);
  if (lumpname.empty() || lumpname.size() > 8) return false;
  const int32_t lump = W_CheckNumForName(lumpname, NS_VOXELS);
  if (lump < 0) return false;
  bytes.resize(static_cast<size_t>(W_LumpLength(lump)));
  if (!bytes.empty()) W_ReadLump(lump, bytes.data());
  return true;
}

// Takes no offset, unlike the other loaders, because a KVX file carries its own pivot. The mesh is
// released on return; the display list holds its own copy of the vertices.
int32_t gly_LoadKVX(const std::string& name, float scale) {
  std::vector<uint8_t> bytes;
  if (!VX_ReadVoxelFile(name, true, bytes)) return -1;
  auto opt = VX_BuildKVXMesh(name, bytes.data(), static_cast<int32_t>(bytes.size()), scale);
  if (opt == nullptr) return -1;
  opt->Optimize();
  return MakeVoxelList(*opt);
}

int32_t gly_LoadVOX(const std::string& name, float offset, float scale) {
  std::vector<uint8_t> bytes;
  if (!VX_ReadVoxelFile(name, false, bytes)) return -1;
  auto opt = VX_BuildVOXMesh(name, bytes.data(), static_cast<int32_t>(bytes.size()), offset, scale);
  if (opt == nullptr) return -1;
  opt->Optimize();
  return MakeVoxelList(*opt);
}

int32_t gly_LoadVZVOX(const std::string& name, float offset, float scale) {
  std::vector<uint8_t> bytes;
  if (!VX_ReadVoxelFile(name, false, bytes)) return -1;
  auto opt = VX_BuildVZVOXMesh(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                               offset, scale);
  if (opt == nullptr) return -1;
  opt->Optimize();
  return MakeVoxelList(*opt);
}

int32_t gly_LoadVZMESH(const std::string& name, float offset, float scale) {
  std::vector<uint8_t> bytes;
  if (!VX_ReadVoxelFile(name, false, bytes)) return -1;
  auto opt = VX_BuildVZMESHMesh(name, bytes.data(), static_cast<int32_t>(bytes.size()), offset, scale);
  if (opt == nullptr) return -1;
  // The quads go to the list without Optimize, whose Compact would also reorder their corners.
  return MakeVoxelList(*opt);
}

// ---------------------------------------------------------------------------
// Model
// ---------------------------------------------------------------------------

TVoxelModel::TVoxelModel(const std::string& name, float offset, float scale) {
  PrintFormatted("  Found external voxel %s\r\n", name);
  const std::string ext = UpperCaseAscii(FileExtOf(name));
  // Stays -1 when the loader fails. The entry is stored all the same, so frame 0 exists and Draw
  // just skips it.
  int32_t list = -1;
  if (ext == ".VZMESH") list = gly_LoadVZMESH(name, offset, scale);
  else if (ext == ".VZVOX") list = gly_LoadVZVOX(name, offset, scale);
  else if (ext == ".KVX" || ext.empty()) list = gly_LoadKVX(name, scale);
  else if (ext == ".VOX") list = gly_LoadVOX(name, offset, scale);
  else I_Error("TVoxelModel.Create(): Can not identify voxel type \"%s\"", ext);
  Frames.assign(1, list);
}

TVoxelModel::~TVoxelModel() {
  // Display lists belong to the GL context and cannot be deleted once the window is gone.
  if (!Sys_GLWindowExists()) return;
  for (int32_t list : Frames)
    if (list != -1) glDeleteLists(static_cast<GLuint>(list), 1);
}

// Needs the caller's matrix to be in place already, since the list is drawn relative to it. With a
// yaw, the model-view matrix is restored afterwards but stays the selected matrix mode.
void TVoxelModel::Draw(int32_t frame, uint32_t yaw) const {
  if (frame < 0 || frame >= static_cast<int32_t>(Frames.size())) return;
  const int32_t list = Frames[static_cast<size_t>(frame)];
  if (list < 0) return;
  glBindTexture(GL_TEXTURE_2D, voxelcolortexture);
  gly_ForgetBoundTexture();
  if (yaw == 0) {
    glCallList(static_cast<GLuint>(list));
    return;
  }
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // The full 32-bit range is one turn, so 0x40000000 is about 90 degrees around the vertical axis.
  // The division is done in double because a float cannot hold every 32-bit yaw exactly.
  glRotatef(static_cast<float>(static_cast<double>(yaw) * 360.0 / 4294967295.0), 0, 1, 0);
  glCallList(static_cast<GLuint>(list));
  glPopMatrix();
}

}  // namespace quarn
