// Voxel models without a window: face counts and merging as tables, the
// grouped pass against the plain pairwise loop, canonical corners, the
// placement of each format's corners, the colour texture's texels, the
// readers' rules, and damaged files refused inside their bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/m_defs.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "opengl/vx_models.h"
#include "support/test_support.h"
#include "vx_fixture.h"

namespace quarn {
namespace {

using namespace test;

using cells_t = std::map<std::tuple<int32_t, int32_t, int32_t>, int32_t>;

// The work cube and the pass setting put back after each case.
class TVoxelMeshCase {
 public:
  // Built first in a test, so it saves the global pass limit before the test assigns it.
  TVoxelMeshCase() : passes_(vx_maxoptimizerpasscount) {}
  // Runs on each way out of a test, a failed ASSERT included, so neither the changed pass limit
  // nor the work cube leaks into the next test.
  ~TVoxelMeshCase() {
    vx_maxoptimizerpasscount = passes_;
    VX_FreeWorkCube();
  }
  // A copy would free the work cube a second time, and its end would put the setting back in the
  // middle of a test.
  TVoxelMeshCase(const TVoxelMeshCase&) = delete;
  TVoxelMeshCase& operator=(const TVoxelMeshCase&) = delete;

 private:
  int32_t passes_;
};

// Counts by the alive flag instead of trusting Count. The two agree only if no dead quad is left
// in the vector and none is missing from the tally.
int32_t AliveCount(const TVoxelMeshOptimizer& opt) {
  return static_cast<int32_t>(
      std::count_if(opt.Quads.begin(), opt.Quads.end(), [](const voxelquad_t& q) { return q.alive != 0; }));
}

TEST(VoxelMesh, FacesAndMergesOfTheCubeFormats) {
  TVoxelMeshCase restore;
  // faces is the quad count after building, after the count once Optimize has run. A null printed
  // leaves the message unchecked.
  struct Case {
    const char* what;
    int32_t n;
    cells_t cells;
    int32_t passes;
    int32_t faces, after;
    const char* printed;
  };
  // Two touching cells hide the face each turns to the other: 2 * 6 - 2 = 10 quads. Their four
  // long sides then merge in pairs, which leaves 4 sides and 2 ends, 6 in all. With three passes
  // allowed the message says 2, so the loop stops before the limit once nothing more merges. A
  // limit of 0 selects FastOptimize, which merges nothing in so short a list. A colour that
  // differs by one in a single channel already prevents a merge.
  const Case cases[] = {
      {"one interior cell", 5, {{{2, 2, 2}, 0x102030}}, 1, 6, 6,
       "    TVoxelMeshOptimizer.Optimize(): Can not reduce mesh complexity, size is 6 quads.\r\n"},
      // The outer cell makes all six faces although its neighbour is
      // filled; the neighbour, inside, makes five.
      {"outer cell with a neighbour", 5, {{{0, 2, 2}, 0x102030}, {{1, 2, 2}, 0x405060}}, 1, 11, 11, nullptr},
      {"two interior cells, one pass", 6, {{{2, 2, 2}, 0x102030}, {{2, 2, 3}, 0x102030}}, 1, 10, 6,
       "    TVoxelMeshOptimizer.Optimize(): Mesh reduced from 10 to 6 quads, pass count = 1.\r\n"},
      {"two interior cells, three passes", 6, {{{2, 2, 2}, 0x102030}, {{2, 2, 3}, 0x102030}}, 3, 10, 6,
       "    TVoxelMeshOptimizer.Optimize(): Mesh reduced from 10 to 6 quads, pass count = 2.\r\n"},
      {"two interior cells, fast pass", 6, {{{2, 2, 2}, 0x102030}, {{2, 2, 3}, 0x102030}}, 0, 10, 10,
       "    TVoxelMeshOptimizer.FastOptimize(): Can not reduce mesh complexity, size is 10 quads.\r\n"},
      {"two colours", 6, {{{2, 2, 2}, 0x102030}, {{2, 2, 3}, 0x102031}}, 3, 10, 10,
       "    TVoxelMeshOptimizer.Optimize(): Can not reduce mesh complexity, size is 10 quads.\r\n"},
      {"a skipped and a zero cell are empty", 4, {{{1, 1, 1}, 0}, {{2, 2, 2}, 0x10}}, 1, 6, 6, nullptr},
  };
  for (const Case& c : cases) {
    TPrintedText printed;
    auto opt = VX_BuildVZVOXMesh("T.VZVOX", VZVOXText(c.n, c.cells), 0, 1);
    ASSERT_NE(opt, nullptr) << c.what;
    EXPECT_EQ(opt->Count, c.faces) << c.what;
    vx_maxoptimizerpasscount = c.passes;
    // Drops whatever building the mesh printed, so that the text compared below comes from
    // Optimize alone.
    printed.Take();
    opt->Optimize();
    EXPECT_EQ(opt->Count, c.after) << c.what;
    EXPECT_EQ(AliveCount(*opt), c.after) << c.what;
    if (c.printed != nullptr) {
      EXPECT_EQ(printed.Take(), c.printed) << c.what;
    }
  }
}

// FastOptimize takes a quad as the first of a pair only while at least 128 more follow it, so a
// short list passes through unchanged even if all of it could merge.
TEST(VoxelMesh, TheFastPassLooksOnly128QuadsAhead) {
  TVoxelMeshCase restore;
  // A strip of unit squares of one colour in the plane z = 0.
  auto strip = [](int32_t count) {
    auto opt = std::make_unique<TVoxelMeshOptimizerVZVOX>(8, 0, 1);
    for (int32_t i = 0; i < count; ++i) {
      // Square i covers x from i to i + 1 and y from 0 to 1, so each shares a full edge with the
      // next and nothing but the look-ahead rule can keep them apart. The x values run far beyond
      // the edge of 8 given to the optimizer, which AddQuad has to accept.
      const float q[4][3] = {{float(i), 0, 0}, {float(i), 1, 0}, {float(i + 1), 1, 0}, {float(i + 1), 0, 0}};
      opt->AddQuad(7, q);
    }
    return opt;
  };
  TPrintedText printed;
  auto hundred = strip(100);
  hundred->FastOptimize();
  EXPECT_EQ(hundred->Count, 100);
  EXPECT_EQ(printed.Take(), "    TVoxelMeshOptimizer.FastOptimize(): Can not reduce mesh complexity, size is 100 quads.\r\n");
  // Past 128 quads the leading ones swallow their neighbours; the last 128
  // are never a first quad.
  auto longer = strip(300);
  longer->FastOptimize();
  EXPECT_LT(longer->Count, 300);
  // rfind with position 0 matches only at the start of the text, so this checks the beginning of
  // the message and leaves the final count open.
  EXPECT_EQ(printed.Take().rfind("    TVoxelMeshOptimizer.FastOptimize(): Mesh reduced from 300 to ", 0), 0u);

  struct Setting {
    int32_t given, stored;
  };
  // Optimize writes the limited value back into the global setting: 7 becomes 3, -1 becomes 0, and
  // 2, inside the range 0 to 3, stays.
  for (const Setting s : {Setting{7, 3}, Setting{-1, 0}, Setting{2, 2}}) {
    vx_maxoptimizerpasscount = s.given;
    strip(4)->Optimize();
    EXPECT_EQ(vx_maxoptimizerpasscount, s.stored) << s.given;
  }
}

// Three colours in a ball: many planes, many merges.
std::unique_ptr<TVoxelMeshOptimizer> Ball(int32_t n) {
  voxfile_t vox;
  vox.xs = vox.ys = vox.zs = n;
  // The middle of the indices 0 .. n - 1 and also the radius. For n = 14 it is 6.5, and a voxel
  // with x = 0 is at least 42.25 + 0.25 + 0.25 from the middle, squared, against a limit of 42.25.
  // The outermost layer therefore stays empty and the ball fills only 1 .. 12.
  const float r = n / 2.0f - 0.5f;
  for (int32_t x = 0; x < n; ++x)
    for (int32_t y = 0; y < n; ++y)
      for (int32_t z = 0; z < n; ++z) {
        const float dx = x - r, dy = y - r, dz = z - r;
        if (dx * dx + dy * dy + dz * dz <= r * r) vox.voxels[{x, y, z}] = static_cast<uint8_t>(1 + (x + 2 * y) % 3);
      }
  const std::vector<uint8_t> bytes = vox.Bytes();
  return VX_BuildVOXMesh("BALL.VOX", bytes.data(), static_cast<int32_t>(bytes.size()), 0, 1);
}

// OptimizePass may look for partners in any way it likes as long as the result equals the simple
// loop over all pairs. The loop here is the reference: a change to the grouping that alters which
// pairs merge, or in what order, fails this test.
TEST(VoxelMesh, AGroupedPassMergesAsThePairwiseLoop) {
  TVoxelMeshCase restore;
  auto grouped = Ball(14);
  ASSERT_NE(grouped, nullptr);
  TVoxelMeshOptimizerVZVOX plain(14, 0, 1);
  // Both optimizers start from the same quads in the same order. The order matters because an
  // earlier quad takes in later ones, so another order could end in different rectangles.
  plain.Quads = grouped->Quads;
  plain.Count = grouped->Count;
  plain.Capacity = grouped->Capacity;
  for (int32_t pass = 0; pass < 3; ++pass) {
    grouped->OptimizePass();
    for (int32_t i = 0; i < plain.Count; ++i) {
      if (plain.Quads[static_cast<size_t>(i)].alive == 0) continue;
      for (int32_t j = i + 1; j < plain.Count; ++j) {
        const voxelquad_t& p = plain.Quads[static_cast<size_t>(i)];
        const voxelquad_t& q = plain.Quads[static_cast<size_t>(j)];
        // The alive flag of j is read anew for each pair, since a merge under an earlier i may
        // already have used that quad up. Quads of another axis or colour are left out before
        // MergeQuads is called.
        if (q.alive != 0 && q.axis == p.axis && q.colour == p.colour) plain.MergeQuads(i, j);
      }
    }
    // OptimizePass leaves its list compacted, so the reference has to be compacted as well before
    // counts and positions can be compared.
    plain.Compact();
    ASSERT_EQ(grouped->Count, plain.Count) << pass;
    for (int32_t i = 0; i < plain.Count; ++i)
      ASSERT_EQ(std::memcmp(&grouped->Quads[static_cast<size_t>(i)], &plain.Quads[static_cast<size_t>(i)],
                            sizeof(voxelquad_t)),
                0)
          << "quad " << i << " after pass " << pass;
  }
  // Capacity grows in steps of 256 quads and must still cover Count after the passes.
  EXPECT_EQ(grouped->Capacity % 256, 0);
  EXPECT_GE(grouped->Capacity, grouped->Count);
}

// AddQuad finds the axis as the coordinate that all four corners share: x = 1 in the first quad, z
// = 9 in the third. Compact removes the dead quad between them, so the "z" quad moves from index 2
// to 1.
TEST(VoxelMesh, CompactionPutsCornersInCanonicalOrder) {
  TVoxelMeshCase restore;
  TVoxelMeshOptimizerVZVOX opt(4, 0, 1);
  // An "x" quad (in-plane y, z) and a "z" quad (x, y), corners scrambled,
  // and one without a shared coordinate, stored dead.
  const float xq[4][3] = {{1, 3, 5}, {1, 2, 4}, {1, 3, 4}, {1, 2, 5}};
  const float zq[4][3] = {{2, 0, 9}, {0, 1, 9}, {0, 0, 9}, {2, 1, 9}};
  const float bad[4][3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 3}, {3, 4, 2}};
  opt.AddQuad(1, xq);
  opt.AddQuad(1, bad);
  opt.AddQuad(1, zq);
  EXPECT_EQ(opt.Quads[0].axis, 'x');
  EXPECT_EQ(opt.Quads[1].alive, 0);
  EXPECT_EQ(opt.Quads[2].axis, 'z');
  opt.Compact();
  ASSERT_EQ(opt.Count, 2);
  // With the two in-plane coordinates as (first, second), the order is low low, low high, high
  // high, high low. For the "x" quad these are (2, 4), (2, 5), (3, 5), (3, 4), a walk around the
  // rectangle instead of across it.
  const float wantx[4][3] = {{1, 2, 4}, {1, 2, 5}, {1, 3, 5}, {1, 3, 4}};
  const float wantz[4][3] = {{0, 0, 9}, {0, 1, 9}, {2, 1, 9}, {2, 0, 9}};
  EXPECT_EQ(std::memcmp(opt.Quads[0].corners, wantx, sizeof(wantx)), 0);
  EXPECT_EQ(std::memcmp(opt.Quads[1].corners, wantz, sizeof(wantz)), 0);
}

// The bounding box of the placed corners of every quad.
struct box_t {
  float lo[3], hi[3];
};
box_t PlacedBox(const TVoxelMeshOptimizer& opt) {
  // Starts inside out, so that the first corner replaces both bounds on each axis.
  box_t b = {{1e9f, 1e9f, 1e9f}, {-1e9f, -1e9f, -1e9f}};
  for (const voxelquad_t& q : opt.Quads)
    for (const auto& c : q.corners) {
      float p[3];
      // The corners are stored in cube coordinates. PlaceVertex applies the offset, scale or pivot
      // of the format, which is why the box is taken after it.
      opt.PlaceVertex(c, p);
      for (int32_t k = 0; k < 3; ++k) {
        b.lo[k] = std::min(b.lo[k], p[k]);
        b.hi[k] = std::max(b.hi[k], p[k]);
      }
    }
  return b;
}

TEST(VoxelMesh, CornersArePlacedInGLUnits) {
  TVoxelMeshCase restore;
  struct Case {
    const char* what;
    std::unique_ptr<TVoxelMeshOptimizer> opt;
    box_t want;  // in map units; divided by 128 below
    // A single voxel shows six faces; only the VZMESH case, which gives its one quad directly,
    // overrides this.
    int32_t quads = 6;
  };
  // Filled with push_back because Case owns a unique_ptr, and an initializer list would have to
  // copy its elements.
  std::vector<Case> cases;
  {
    // VZVOX N = 4, cell (1, 2, 3), scale 2, offset 3: x 2(1 - 2) .. 2(2 - 2),
    // y 2(4 - 3) - 3 .. 2(4 - 2) - 3, z 2(2 - 4) .. 2(2 - 3).
    cases.push_back({"VZVOX", VX_BuildVZVOXMesh("A.VZVOX", VZVOXText(4, {{{1, 2, 3}, 0x10}}), 3, 2),
                     {{-2, -1, -4}, {0, 1, -2}}});
  }
  {
    // VOX 1 x 2 x 1: voxel (0, 1, 0) goes to cell (0, 0, 2 - 1 - 1) = (0, 0, 0)
    // of edge 2; scale 1, offset 0.
    voxfile_t vox;
    vox.xs = 1;
    vox.ys = 2;
    vox.zs = 1;
    vox.voxels[{0, 1, 0}] = 5;
    const auto bytes = vox.Bytes();
    // The cell (0, 0, 0) is placed as in the VZVOX case with N = 2: x 0 - 1 .. 1 - 1, y 2 - 1 .. 2
    // - 0, z 1 - 1 .. 1 - 0. File z becomes height counted down from the top, so z 0 ends up
    // highest.
    cases.push_back({"VOX", VX_BuildVOXMesh("A.VOX", bytes.data(), int32_t(bytes.size()), 0, 1),
                     {{-1, 1, 0}, {0, 2, 1}}});
  }
  {
    // VZMESH: one quad with corners (0, 0, 0) .. (2, 2, 0) in edge 4, scale 1.
    const auto bytes = VZMESHBytes(4, {{0x20, {{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}}}}, {});
    // With N = 4 the x values 0 .. 2 become 0 - 2 .. 2 - 2, the y values turn over to 4 - 2 .. 4 -
    // 0, and z 0 becomes 2 - 0. The box is flat in z.
    cases.push_back({"VZMESH", VX_BuildVZMESHMesh("A.VZMESH", bytes.data(), int32_t(bytes.size()), 0, 1),
                     {{-2, 2, 2}, {0, 4, 2}}, 1});
  }
  {
    // KVX 3 x 3 x 3, voxel (2, 1, 0), pivots (1.5, 0.5, 3) voxels, scale 2:
    // x 2(2 - 1.5) .. 2(3 - 1.5), y 2(3 - 1) .. 2(3 - 0), z 2(1 - 0.5) .. 2(2 - 0.5).
    kvxfile_t kvx;
    kvx.xsiz = kvx.ysiz = kvx.zsiz = 3;
    // Pivots are stored in 1/256 voxel: 384 / 256 = 1.5, 128 / 256 = 0.5 and 768 / 256 = 3.
    kvx.xpivot = 384;
    kvx.ypivot = 128;
    kvx.zpivot = 768;
    kvx.voxels[{2, 1, 0}] = 9;
    const auto bytes = kvx.Bytes();
    cases.push_back({"KVX", VX_BuildKVXMesh("A.KVX", bytes.data(), int32_t(bytes.size()), 2),
                     {{1, 4, 1}, {3, 6, 3}}});
  }
  for (const Case& c : cases) {
    ASSERT_NE(c.opt, nullptr) << c.what;
    EXPECT_EQ(c.opt->Count, c.quads) << c.what;
    const box_t got = PlacedBox(*c.opt);
    for (int32_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(got.lo[k], c.want.lo[k] / 128, 1e-6) << c.what << " axis " << k;
      EXPECT_NEAR(got.hi[k], c.want.hi[k] / 128, 1e-6) << c.what << " axis " << k;
    }
  }
}

TEST(VoxelColours, TexelsAndCoordinatesShowSixBitsPerChannel) {
  struct Case {
    int32_t colour;  // red in bits 16..23
    uint8_t shown[3];
  };
  // Each channel loses its two low bits and shows the middle of its step of four: 200 / 4 = 50
  // gives 50 * 4 + 2 = 202, 50 / 4 = 12 gives 50, 255 gives 254, and 3 falls together with 0 as 2.
  const Case cases[] = {
      {0xC86432, {202, 102, 50}},  // a VZVOX value (200, 100, 50)
      {0x000004, {2, 2, 6}},       // black of a 6-bit palette
      {0xFFFFFF, {254, 254, 254}},
      {0x030000, {2, 2, 2}},
  };
  for (const Case& c : cases) {
    float s, t;
    VX_ColorTexCoord(c.colour, s, t);
    // Cutting off the fraction gives the texel itself, because the coordinate points half a texel
    // past its lower edge. An edge coordinate could round into the neighbouring colour.
    const int32_t col = static_cast<int32_t>(s * VOXELTEXSIZE), row = static_cast<int32_t>(t * VOXELTEXSIZE);
    // The coordinate is the centre of its texel.
    EXPECT_FLOAT_EQ(s * VOXELTEXSIZE - col, 0.5f) << c.colour;
    EXPECT_FLOAT_EQ(t * VOXELTEXSIZE - row, 0.5f) << c.colour;
    uint8_t rgba[4];
    // Texels are numbered row by row, so this asks for the texel the coordinates pointed at and
    // ties the two functions together.
    VX_ColorTexel(row * VOXELTEXSIZE + col, rgba);
    EXPECT_EQ(rgba[0], c.shown[0]) << c.colour;
    EXPECT_EQ(rgba[1], c.shown[1]) << c.colour;
    EXPECT_EQ(rgba[2], c.shown[2]) << c.colour;
    EXPECT_EQ(rgba[3], 255);
  }
}

// The colours of the quads, each once, in order of first use.
std::vector<int32_t> QuadColours(const TVoxelMeshOptimizer& opt) {
  std::vector<int32_t> out;
  for (const voxelquad_t& q : opt.Quads)
    if (std::find(out.begin(), out.end(), q.colour) == out.end()) out.push_back(q.colour);
  return out;
}

// Each end voxel has a cap and four sides, 5 faces; the voxel at z 1 has 4, and z 2 and 3 together
// have 4. Without the joining it would be 22 faces instead of 18.
TEST(VoxelReaders, KVXSlabsRunsAndPalette) {
  TVoxelMeshCase restore;
  // A column of five voxels: the run rule joins z 2 and 3 (the same
  // neighbours as the voxel before), so 5 + 4 + 4 + 5 faces.
  kvxfile_t kvx;
  kvx.xsiz = kvx.ysiz = 3;
  kvx.zsiz = 5;
  for (int32_t z = 0; z < 5; ++z) kvx.voxels[{1, 1, z}] = 0;
  auto bytes = kvx.Bytes();
  // A scale of 128 cancels the division by 128, so one voxel is one GL unit and the corner heights
  // are whole numbers that can be compared exactly below.
  auto opt = VX_BuildKVXMesh("COL.KVX", bytes.data(), int32_t(bytes.size()), 128);
  ASSERT_NE(opt, nullptr);
  EXPECT_EQ(opt->Count, 18);
  // The joined side face runs from z 2 to z0 + length = 4 (GL y = -z here).
  int32_t tall = 0;
  for (const voxelquad_t& q : opt->Quads) {
    float lo = 1e9f, hi = -1e9f;
    for (const auto& c : q.corners) {
      float p[3];
      opt->PlaceVertex(c, p);
      lo = std::min(lo, p[1]);
      hi = std::max(hi, p[1]);
    }
    // The joined faces cover z 2 .. 4, which is y -4 .. -2. Caps have equal bounds and single side
    // faces are one unit tall, so only the joined sides count, one for each of the four
    // directions.
    if (lo == -4 && hi == -2) ++tall;
  }
  EXPECT_EQ(tall, 4);
  // Palette entry 0 is black: blue 1 scaled by 4.
  EXPECT_EQ(QuadColours(*opt), std::vector<int32_t>{0x000004});

  // Two slabs in one column and a 6-bit colour scaled: (63, 31, 0) * 4.
  kvxfile_t two;
  two.xsiz = two.ysiz = 1;
  two.zsiz = 4;
  // Entry 252 of the fixture palette is (252 / 4, 252 / 8, 63 - 252 / 4) = (63, 31, 0). The gap at
  // z 1 and 2 splits the column into two slabs, and each voxel keeps its six faces.
  two.voxels[{0, 0, 0}] = 252;
  two.voxels[{0, 0, 3}] = 252;
  bytes = two.Bytes();
  opt = VX_BuildKVXMesh("TWO.KVX", bytes.data(), int32_t(bytes.size()), 1);
  ASSERT_NE(opt, nullptr);
  EXPECT_EQ(opt->Count, 12);
  EXPECT_EQ(QuadColours(*opt), std::vector<int32_t>{(252 << 16) | (124 << 8)});
}

TEST(VoxelReaders, PalettesScaleOnlySixBitRanges) {
  struct Case {
    uint8_t largest;
    uint8_t entry[3];
    int32_t want;
  };
  // The factor depends on the largest value in the whole palette, not on the entry itself, so (63,
  // 32, 1) is scaled by 4 in the first row and left alone in the second. The all-black palette
  // also gets 4, so the factor does not keep growing as the largest value shrinks.
  const Case cases[] = {
      {63, {63, 32, 1}, (252 << 16) | (128 << 8) | 4},
      {255, {63, 32, 1}, (63 << 16) | (32 << 8) | 1},
      {85, {50, 0, 0}, (150 << 16)},  // 255 / 85 = 3
      {0, {0, 0, 0}, 4},              // black is blue 1 before the scaling
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> p(768, 0);
    // Byte 3 is the red of entry 1, which only sets the largest value; the entry under test is
    // number 2, at bytes 6 .. 8.
    p[3] = c.largest;
    std::memcpy(&p[6], c.entry, 3);
    int32_t colours[256];
    VX_ReadVoxelPalette(p.data(), colours);
    EXPECT_EQ(colours[2], c.want) << int(c.largest);
  }
}

TEST(VoxelReaders, VOXVZVOXAndVZMESHRules) {
  TVoxelMeshCase restore;
  // VOX: index 255 is empty.
  voxfile_t vox;
  vox.xs = vox.ys = vox.zs = 3;
  // Were 255 taken as a colour, this voxel would add six faces of its own, since it touches the
  // other one only at a corner.
  vox.voxels[{1, 1, 1}] = 255;
  vox.voxels[{0, 0, 0}] = 4;
  auto bytes = vox.Bytes();
  auto opt = VX_BuildVOXMesh("A.VOX", bytes.data(), int32_t(bytes.size()), 0, 1);
  ASSERT_NE(opt, nullptr);
  EXPECT_EQ(opt->Count, 6);

  // VZVOX: hexadecimal values, "skip" in any case, red in the low byte.
  opt = VX_BuildVZVOXMesh("A.VZVOX", "3 SKIP 13 0x3264C8 Skip 13", 0, 1);
  ASSERT_NE(opt, nullptr);
  EXPECT_EQ(opt->Count, 6);
  EXPECT_EQ(QuadColours(*opt), std::vector<int32_t>{0xC86432});

  // VZMESH: colours swapped too; magic and version refused with warnings.
  TPrintedText printed;
  bytes = VZMESHBytes(4, {{0x0000FF, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}}}, {});
  opt = VX_BuildVZMESHMesh("M.VZMESH", bytes.data(), int32_t(bytes.size()), 0, 1);
  ASSERT_NE(opt, nullptr);
  EXPECT_EQ(QuadColours(*opt), std::vector<int32_t>{0xFF0000});
  bytes = VZMESHBytes(4, {}, {}, 2);
  EXPECT_EQ(VX_BuildVZMESHMesh("V2.VZMESH", bytes.data(), int32_t(bytes.size()), 0, 1), nullptr);
  // The version is still 2 here, yet only the magic is reported below, so the magic has to be
  // tested first.
  bytes[0] = 'X';
  EXPECT_EQ(VX_BuildVZMESHMesh("NO.VZMESH", bytes.data(), int32_t(bytes.size()), 0, 1), nullptr);
  EXPECT_EQ(printed.Take(),
            "I_Warning: gly_LoadVZMESH(): File V2.VZMESH is from unsupported version = 2!\r\n"
            "I_Warning: gly_LoadVZMESH(): File NO.VZMESH does not have VZMESH magic header!\r\n");
}

TEST(VoxelReaders, KVXComesFromTheVoxelNamespaceWhenNoFileOpens) {
  TTempFolder folder;
  kvxfile_t kvx;
  kvx.voxels[{0, 0, 0}] = 3;
  const auto bytes = kvx.Bytes();
  TWadWriter writer;
  writer.AddData("VXLUMP", bytes.data(), int32_t(bytes.size()));  // outside the namespace
  writer.AddSeparator("VX_START");
  writer.AddData("VXINNS", bytes.data(), int32_t(bytes.size()));
  writer.AddSeparator("VX_END");
  ASSERT_TRUE(writer.SaveToFile("voxels.wad"));
  TDStringList files;
  files.Add("voxels.wad");
  W_InitMultipleFiles(files);
  std::vector<uint8_t> got;
  // The folder and the extension are dropped and the rest is looked up as a lump name between
  // VX_START and VX_END. The same bytes stored as VXLUMP, ahead of the marker, must not be found.
  EXPECT_TRUE(VX_ReadVoxelFile("MODELS\\VXINNS.KVX", true, got));
  EXPECT_EQ(got, bytes);
  EXPECT_FALSE(VX_ReadVoxelFile("VXINNS.VOX", false, got));
  EXPECT_FALSE(VX_ReadVoxelFile("VXLUMP.KVX", true, got));
  W_FreeFileStreams(files);
  W_ShutDown();
}

TEST(VoxelReaders, DamagedFilesAreRefusedInsideTheirBytes) {
  TVoxelMeshCase restore;
  kvxfile_t good;
  good.xsiz = good.ysiz = good.zsiz = 2;
  good.voxels[{0, 0, 0}] = 1;
  good.voxels[{1, 1, 1}] = 2;
  const std::vector<uint8_t> kvx = good.Bytes();
  // Overwrites one little-endian 32-bit field of the good KVX. The header has its byte count at 0,
  // the sizes at 4, 8 and 12, the pivots at 16, 20 and 24, and the xoffset table from 28.
  auto patched = [&](size_t at, int32_t v) {
    std::vector<uint8_t> b = kvx;
    for (int32_t k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>((static_cast<uint32_t>(v) >> (8 * k)) & 255);
    return b;
  };
  // The xoffset table has xsiz + 1 = 3 entries of 4 bytes, so xyoffset begins at 40. It has 2 * 3
  // entries of 2 bytes, so the slabs begin at 52.
  const size_t xyoffset = 28 + 4 * 3;
  const size_t slabs = xyoffset + 2 * 2 * 3;
  std::vector<uint8_t> slabpast = kvx;
  slabpast[slabs] = 1;  // top 1, length 1 in column (0, 0): fits
  slabpast[slabs + 1] = 2;  // top 1, length 2 passes zsiz 2
  std::vector<uint8_t> xoffpast = patched(28 + 4, 100000);
  std::vector<uint8_t> short795(kvx);
  // One byte less than the 28 bytes of header and the 768 of palette, the smallest size that could
  // hold both.
  short795.resize(795);

  voxfile_t v;
  v.xs = v.ys = v.zs = 2;
  std::vector<uint8_t> vox = v.Bytes();
  auto voxsizes = [&](int32_t xs, int32_t ys, int32_t zs, size_t size) {
    std::vector<uint8_t> b(size, 0);
    std::memcpy(b.data(), vox.data(), 12);
    for (int32_t i = 0; i < 3; ++i) {
      const int32_t s = i == 0 ? xs : i == 1 ? ys : zs;
      for (int32_t k = 0; k < 4; ++k) b[4 * i + k] = static_cast<uint8_t>((static_cast<uint32_t>(s) >> (8 * k)) & 255);
    }
    return b;
  };
  std::vector<uint8_t> mesh = VZMESHBytes(4, {}, {});
  std::vector<uint8_t> meshhuge = mesh;
  // Byte 15 is the high byte of the quad count. A quad takes 4 + 4 * 12 = 52 bytes, and 52 * 2^30
  // is a multiple of 2^32, so a size worked out in 32 bits would wrap to 0 and seem to fit.
  meshhuge[12 + 3] = 0x40;  // 2^30 quads

  struct Case {
    const char* what;
    char kind;  // K, V, M: the byte readers
    std::vector<uint8_t> bytes;
    // True expects a message that names the file; false expects a refusal without any output.
    bool warned;
  };
  const std::vector<Case> cases = {
      {"KVX of 795 bytes", 'K', short795, false},
      {"KVX size 0", 'K', patched(4, 0), true},
      {"KVX size 300", 'K', patched(8, 300), true},
      {"KVX numbytes past the file", 'K', patched(0, 5000), true},
      {"KVX xoffset past the slabs", 'K', xoffpast, true},
      {"KVX slab past zsiz", 'K', slabpast, true},
      {"VOX size 0", 'V', voxsizes(0, 2, 2, 800), false},
      {"VOX size 257", 'V', voxsizes(257, 2, 2, 800), false},
      {"VOX 256^3 in 1 KB", 'V', voxsizes(256, 256, 256, 1024), true},
      {"VZMESH 2^30 quads", 'M', meshhuge, true},
  };
  for (const Case& c : cases) {
    TPrintedText printed;
    const int32_t size = static_cast<int32_t>(c.bytes.size());
    std::unique_ptr<TVoxelMeshOptimizer> opt;
    if (c.kind == 'K') opt = VX_BuildKVXMesh("BAD.KVX", c.bytes.data(), size, 1);
    if (c.kind == 'V') opt = VX_BuildVOXMesh("BAD.VOX", c.bytes.data(), size, 0, 1);
    if (c.kind == 'M') opt = VX_BuildVZMESHMesh("BAD.VZMESH", c.bytes.data(), size, 0, 1);
    EXPECT_EQ(opt, nullptr) << c.what;
    const std::string text = printed.Take();
    if (c.warned) {
      EXPECT_NE(text.find("BAD."), std::string::npos) << c.what << ": " << text;
    } else {
      EXPECT_EQ(text, "") << c.what;
    }
  }
  // A pivot of 10^6 voxels only moves the model.
  auto far = patched(16, 256000000);
  EXPECT_NE(VX_BuildKVXMesh("FAR.KVX", far.data(), int32_t(far.size()), 1), nullptr);

  struct TextCase {
    const char* what;
    std::string text;
    int32_t faces;  // -1: refused
  };
  // A refused text gives a null mesh, while 0 faces means an accepted but empty one. The largest
  // 32-bit skip has to stop at the end of the 8 cells without overflowing the position. In the
  // last row 7 fills the only cell and the later values are ignored.
  const TextCase texts[] = {
      {"VZVOX N 0", "0 1 2 3", -1},
      {"VZVOX N 1000", "1000 1 2 3", -1},
      {"VZVOX skip 2^31 - 1 ends the cube", "2 skip 2147483647 5 5 5", 0},
      {"VZVOX skip 2^31 ends the text", "2 skip 2147483648 5 5 5", 0},
      {"VZVOX a negative skip skips nothing", "1 skip -5 9", 6},
      {"VZVOX values past the last cell", "1 7 8 9 10 11", 6},
  };
  for (const TextCase& t : texts) {
    TPrintedText printed;
    auto opt = VX_BuildVZVOXMesh("BAD.VZVOX", t.text, 0, 1);
    if (t.faces < 0) {
      EXPECT_EQ(opt, nullptr) << t.what;
    } else {
      ASSERT_NE(opt, nullptr) << t.what;
      EXPECT_EQ(opt->Count, t.faces) << t.what;
    }
  }
}

}  // namespace
}  // namespace quarn
