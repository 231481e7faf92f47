#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "base/mt_utils.h"
#include "level_fixture.h"
#include "play/p_map.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/r_defs.h"

namespace quarn {

namespace {

using test::TMapWriter;

constexpr fixed_t U = FRACUNIT;

class MapUtilities : public test::TLevelTest {
 protected:
  void LoadTwoRooms() {
    MountMap(TwoRooms().Lumps("E1M1"));
    ASSERT_EQ(Load(), "");
    Take();
  }
  // Zeroed objects of radius r linked at the points.
  std::vector<mobj_t>& Things(const std::vector<std::pair<fixed_t, fixed_t>>& at, fixed_t radius) {
    things_.assign(at.size(), mobj_t{});
    for (size_t i = 0; i < at.size(); i++) {
      things_[i].x = at[i].first;
      things_[i].y = at[i].second;
      things_[i].radius = radius;
      things_[i].blockcell = things_[i].blockslot = -1;
      P_LinkMobj(&things_[i]);
    }
    return things_;
  }
  void TearDown() override {
    for (mobj_t& m : things_) P_FreeTouchedSectors(&m);
    things_.clear();
    test::TLevelTest::TearDown();
  }
  std::vector<mobj_t> things_;
};

int32_t crossingsseen = 0;
bool CountCrossing(crossing_t*) {
  crossingsseen++;
  return true;
}

}  // namespace

// The rounding without a library call gives what nearbyint gives, at the
// ends of the range and over a spread of lengths (the race ranks and the
// point search compare these to the unit).
TEST(ExactDistance, RoundsAsNearbyintOverTheWholeRange) {
  const auto reference = [](fixed_t dx, fixed_t dy) {
    const double fx = dx / 65536.0, fy = dy / 65536.0;
    return static_cast<int64_t>(std::nearbyint(std::sqrt(fx * fx + fy * fy) * 65536.0));
  };
  const fixed_t edges[] = {0, 1, -1, 2, 3, U / 2, U, -U, 46341, 32767 * U, INT32_MAX, INT32_MIN, INT32_MIN + 1};
  for (fixed_t dx : edges)
    for (fixed_t dy : edges) EXPECT_EQ(P_ExactDistance(dx, dy), reference(dx, dy)) << dx << " " << dy;
  uint64_t x = 12345;
  for (int32_t i = 0; i < 200000; ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    // Short and long lengths alike: the shift spreads them over 2^0 .. 2^31.
    const int32_t shift = static_cast<int32_t>((x >> 59) & 31);
    const fixed_t dx = static_cast<fixed_t>(static_cast<uint32_t>(x >> 32)) >> shift;
    const fixed_t dy = static_cast<fixed_t>(static_cast<uint32_t>(x)) >> shift;
    ASSERT_EQ(P_ExactDistance(dx, dy), reference(dx, dy)) << dx << " " << dy;
  }
}

TEST_F(MapUtilities, DistancesSidesAndOpenings) {
  EXPECT_EQ(P_AproxDistance(3 * U, 4 * U), 5 * U + U / 2);
  EXPECT_EQ(P_AproxDistance(-3 * U, 4 * U), 5 * U + U / 2);
  EXPECT_EQ(P_ExactDistance(3 * U, 4 * U), 5 * U);
  LoadTwoRooms();
  // Line 3 runs down x = 256 with room 0 (floor 0) in front and room 1
  // (floor 16) behind; line 1 runs east along y = 256.
  const line_t* shared = &lines[3];
  const line_t* north = &lines[1];
  struct Box {
    fixed_t top, bottom, left, right;
    const line_t* line;
    int32_t want;
  };
  const Box boxes[] = {
      {100 * U, 50 * U, 10 * U, 20 * U, shared, 0},   {100 * U, 50 * U, 300 * U, 320 * U, shared, 1},
      {100 * U, 50 * U, 250 * U, 260 * U, shared, -1}, {250 * U, 200 * U, 10 * U, 20 * U, north, 0},
      {300 * U, 270 * U, 10 * U, 20 * U, north, 1},    {260 * U, 250 * U, 10 * U, 20 * U, north, -1},
  };
  for (const Box& b : boxes) {
    const fixed_t box[4] = {b.top, b.bottom, b.left, b.right};
    EXPECT_EQ(P_BoxOnLineSide(box, b.line), b.want) << b.left / U << "," << b.bottom / U;
  }
  EXPECT_EQ(P_SideOfLine(100 * U, 100 * U, shared), 0);
  EXPECT_EQ(P_SideOfLine(300 * U, 100 * U, shared), 1);
  P_GapAtLine(shared, false);
  EXPECT_EQ(opening_top, 128 * U);
  EXPECT_EQ(opening_bottom, 16 * U);
  EXPECT_EQ(opening_lowfloor, 0);
  EXPECT_EQ(opening_range, 112 * U);
  P_GapAtLine(north, false);
  EXPECT_EQ(opening_range, 0);
  line_t weird = *shared;
  weird.slopetype = 7;
  const fixed_t box[4] = {U, 0, 0, U};
  EXPECT_THROW(P_BoxOnLineSide(box, &weird), TFatalError);
}

TEST_F(MapUtilities, LinksCellsAndTouchedSectors) {
  LoadTwoRooms();
  std::vector<mobj_t>& t = Things({{40 * U, 40 * U}, {50 * U, 40 * U}, {60 * U, 40 * U}, {256 * U, 100 * U},
                                   {-300 * U, 40 * U}},
                                  8 * U);
  // Three in one cell; removing the first moves the last into its slot.
  EXPECT_EQ(t[0].blockcell, t[2].blockcell);
  EXPECT_EQ(blockthings[t[0].blockcell].count, 3);
  P_UnlinkMobj(&t[0]);
  EXPECT_EQ(t[0].blockcell, -1);
  EXPECT_EQ(t[2].blockslot, 0);
  EXPECT_EQ(blockthings[t[1].blockcell].things[0], &t[2]);
  // The object on the two-sided line touches both rooms.
  int32_t touched = 0;
  for (sectornode_t* n = t[3].touched_sectors; n != nullptr; n = n->tnext) touched++;
  EXPECT_EQ(touched, 2);
  EXPECT_NE(sectors[1].touching_thinglist, nullptr);
  P_UnlinkMobj(&t[3]);
  t[3].x = 100 * U;
  P_LinkMobj(&t[3]);
  touched = 0;
  for (sectornode_t* n = t[3].touched_sectors; n != nullptr; n = n->tnext) touched++;
  EXPECT_EQ(touched, 1);
  EXPECT_EQ(sectors[1].touching_thinglist, nullptr);
  // Outside the blockmap: in its sector's list, in no cell.
  EXPECT_EQ(t[4].blockcell, -1);
  bool listed = false;
  for (mobj_t* m = t[4].subsector->sector->thinglist; m != nullptr; m = m->sector_next) listed = listed || m == &t[4];
  EXPECT_TRUE(listed);
}

// A move links the object into the sectors its box reaches, on either side
// of the shared line and across it: the lines its position check met serve
// the link, and give what a fresh walk of the blockmap at that place gives.
TEST_F(MapUtilities, AMoveTouchesTheSectorsItsBoxReaches) {
  LoadTwoRooms();
  std::vector<mobj_t>& t = Things({{100 * U, 100 * U}}, 8 * U);
  auto touched = [](const mobj_t& m) {
    std::set<const sector_t*> s;
    for (const sectornode_t* n = m.touched_sectors; n != nullptr; n = n->tnext) s.insert(n->sector);
    return s;
  };
  struct Case {
    int32_t x;
    size_t sectors;
  };
  const Case cases[] = {{200, 1}, {252, 2}, {263, 2}, {300, 1}, {250, 2}, {100, 1}, {256, 2}};
  for (const Case& c : cases) {
    ASSERT_TRUE(P_MoveTo(&t[0], c.x * U, 100 * U)) << c.x;
    const std::set<const sector_t*> moved = touched(t[0]);
    EXPECT_EQ(moved.size(), c.sectors) << c.x;
    for (const sector_t* sector : moved) {
      bool listed = false;
      for (const sectornode_t* n = sector->touching_thinglist; n != nullptr; n = n->snext)
        listed = listed || n->thing == &t[0];
      EXPECT_TRUE(listed) << c.x;
    }
    P_BuildTouchedSectors(&t[0], t[0].x, t[0].y);
    EXPECT_EQ(touched(t[0]), moved) << c.x;
  }
}

// An object unlinked last in a level leaves its touched-sector nodes handed
// on for the next link; the level's memory goes with the level, so a level
// loaded after it hands on nothing and the next link builds its own nodes.
TEST_F(MapUtilities, ALevelLoadedAgainHandsOnNoNodeOfTheLevelBefore) {
  LoadTwoRooms();
  std::vector<mobj_t> old(1, mobj_t{});
  old[0].x = old[0].y = 100 * U;
  old[0].radius = 8 * U;
  old[0].blockcell = old[0].blockslot = -1;
  P_LinkMobj(&old[0]);
  ASSERT_NE(old[0].touched_sectors, nullptr);
  P_UnlinkMobj(&old[0]);
  EXPECT_EQ(old[0].touched_sectors, nullptr);
  ASSERT_EQ(Load(), "");
  std::vector<mobj_t>& t = Things({{300 * U, 100 * U}}, 8 * U);
  int32_t touched = 0;
  for (sectornode_t* n = t[0].touched_sectors; n != nullptr; n = n->tnext) {
    EXPECT_EQ(n->thing, &t[0]);
    EXPECT_EQ(n->sector, &sectors[1]);
    touched++;
  }
  EXPECT_EQ(touched, 1);
  EXPECT_EQ(sectors[0].touching_thinglist, nullptr);
  EXPECT_EQ(sectors[1].touching_thinglist, t[0].touched_sectors);
}

TEST_F(MapUtilities, TracesCollectInOrderOfDistance) {
  LoadTwoRooms();
  // Starting on a cell boundary, the start moves by one unit.
  P_TraceBlockmap(bmaporgx + 128 * U, 100 * U, 200 * U, 100 * U, PT_ADDLINES, CountCrossing);
  EXPECT_EQ(trace.x, bmaporgx + 129 * U);
  // With early out a one-sided wall before the end fails the trace at once.
  EXPECT_FALSE(P_TraceBlockmap(100 * U, 100 * U, -50 * U, 100 * U, PT_ADDLINES | PT_EARLYOUT, CountCrossing));
  EXPECT_TRUE(P_TraceBlockmap(100 * U, 100 * U, -50 * U, 100 * U, PT_ADDLINES, CountCrossing));
  // 129 things on the way: the crossing array grows once, by 64.
  std::vector<std::pair<fixed_t, fixed_t>> at;
  for (int32_t i = 0; i < 129; i++) at.push_back({2 * U + i * (3 * U / 2), 100 * U});
  Things(at, U / 4);
  EXPECT_EQ(P_CrossingCapacity(), 128);
  crossingsseen = 0;
  EXPECT_TRUE(P_TraceBlockmap(U, 100 * U, 250 * U, 100 * U, PT_ADDTHINGS, CountCrossing));
  EXPECT_EQ(crossingsseen, 129);
  EXPECT_EQ(P_CrossingCapacity(), 192);
}

TEST_F(MapUtilities, ATraceCrossesAtMostSixtyFourCells) {
  TMapWriter m;
  const int32_t a = m.Sector(0, 128), b = m.Sector(0, 128), c = m.Sector(0, 128);
  const int32_t v0 = m.Vertex(0, 0), v1 = m.Vertex(0, 64), v2 = m.Vertex(4000, 64), v3 = m.Vertex(4000, 0);
  const int32_t v4 = m.Vertex(8800, 64), v5 = m.Vertex(8800, 0), v6 = m.Vertex(9000, 64), v7 = m.Vertex(9000, 0);
  m.Wall(v0, v1, a);
  m.Wall(v1, v2, a);
  m.Wall(v3, v0, a);
  m.TwoSided(v2, v3, a, b);
  m.Wall(v2, v4, b);
  m.Wall(v5, v3, b);
  m.TwoSided(v4, v5, b, c);
  m.Wall(v4, v6, c);
  m.Wall(v6, v7, c);
  m.Wall(v7, v5, c);
  MountMap(m.Lumps("E1M1"));
  ASSERT_EQ(Load(), "");
  std::vector<const line_t*> seen;
  static std::vector<const line_t*>* sink = nullptr;
  sink = &seen;
  P_TraceBlockmap(10 * U, 32 * U, 8990 * U, 32 * U, PT_ADDLINES, [](crossing_t* c) {
    sink->push_back(c->line);
    return true;
  });
  // The line at 4000 is in the first 64 cells, the one at 8800 is not.
  EXPECT_EQ(seen, std::vector<const line_t*>{&lines[3]});
  P_TraceBlockmap(8990 * U, 32 * U, 3000 * U, 32 * U, PT_ADDLINES, [](crossing_t* c) {
    sink->push_back(c->line);
    return true;
  });
  EXPECT_EQ(seen, (std::vector<const line_t*>{&lines[3], &lines[6], &lines[3]}));
}

TEST_F(MapUtilities, GeometryHelpers) {
  viewx = 1000 * U;
  viewy = -500 * U;
  EXPECT_EQ(R_PointToAngle(viewx, viewy), 0u);
  EXPECT_EQ(R_PointToAngle(viewx + U, viewy), 0u);
  EXPECT_EQ(R_PointToAngle(viewx, viewy + U), 0x3FFFFFFFu - SlopeToAngle[0]);
  EXPECT_EQ(R_PointToAngle(viewx - U, viewy), 0x7FFFFFFFu - SlopeToAngle[0]);
  EXPECT_NEAR(R_PointToDist(viewx + 3 * U, viewy + 4 * U) / 65536.0, 5.0, 0.01);
  struct Case {
    fixed_t x1, y1, x2, y2;
  };
  const Case cases[] = {{0, 0, 10 * U, 10 * U}, {5 * U, 5 * U, -7 * U, 3 * U}, {U, -U, U, -9 * U}};
  for (const Case& c : cases) {
    viewx = 0;
    viewy = 0;
    const angle_t a = R_PointToAngle2(c.x1, c.y1, c.x2, c.y2);
    viewx = 12345 * U;
    viewy = -777 * U;
    EXPECT_EQ(R_PointToAngle2(c.x1, c.y1, c.x2, c.y2), a);
  }
  // The diagonal takes the steeper octant's form: one short of 45 degrees.
  EXPECT_EQ(R_PointToAngle2(0, 0, 10 * U, 10 * U), ANG45 - 1);
  node_t node = {0, 0, 0, 10 * U, {}, {}};
  EXPECT_EQ(R_PointOnNodeSide(0, 5 * U, &node), 1);  // on the line: back
  EXPECT_EQ(R_PointOnNodeSide(U, 5 * U, &node), 0);
  node = {0, 0, 10 * U, 10 * U, {}, {}};
  EXPECT_EQ(R_PointOnNodeSide(3 * U, 3 * U, &node), 1);
  EXPECT_EQ(R_PointOnNodeSide(3 * U, 2 * U, &node), 0);
  EXPECT_EQ(R_PointOnNodeSide(2 * U, 3 * U, &node), 1);
  viewx = viewy = 0;
}

// The angle between two points by the octant and the slope table's index
// with its 64-bit divide, as the angle look-up is defined.
angle_t PlainPointToAngle2(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2) {
  fixed_t dx = static_cast<fixed_t>(static_cast<uint32_t>(x2) - static_cast<uint32_t>(x1));
  fixed_t dy = static_cast<fixed_t>(static_cast<uint32_t>(y2) - static_cast<uint32_t>(y1));
  if (dx == 0 && dy == 0) return 0;
  auto t = [](fixed_t num, fixed_t den) { return SlopeToAngle[SlopeIndex(num, den)]; };
  auto neg = [](fixed_t v) { return static_cast<fixed_t>(0u - static_cast<uint32_t>(v)); };
  if (dx >= 0) {
    if (dy >= 0) return dy < dx ? t(dy, dx) : 0x3FFFFFFFu - t(dx, dy);
    dy = neg(dy);
    return dy < dx ? 0u - t(dy, dx) : 0xC0000000u + t(dx, dy);
  }
  dx = neg(dx);
  if (dy >= 0) return dy < dx ? 0x7FFFFFFFu - t(dy, dx) : 0x40000000u + t(dx, dy);
  dy = neg(dy);
  return dy < dx ? 0x80000000u + t(dy, dx) : 0xBFFFFFFFu - t(dx, dy);
}

TEST_F(MapUtilities, TheAngleBetweenPointsEqualsThePlainSlopeDivide) {
  M_InitTables();
  // Around the edges of the 32-bit divide (num * 8 at 2^32), the short
  // denominators, the 45-degree diagonal, the table's end and the extreme
  // differences whose negation wraps.
  const fixed_t values[] = {0,          1,          255,        256,        511,        512,
                            513,        U,          100 * U,    4095 * U,   4096 * U,   (1 << 29) - 1,
                            1 << 29,    (1 << 29) + 1, 0x3FFFFFFF, 0x40000000, INT32_MAX - 1, INT32_MAX,
                            -1,         -512,       -U,         -(1 << 29), -(1 << 29) - 1, INT32_MIN + 1,
                            INT32_MIN};
  for (const fixed_t a : values)
    for (const fixed_t b : values) {
      ASSERT_EQ(R_PointToAngle2(0, 0, a, b), PlainPointToAngle2(0, 0, a, b)) << a << " " << b;
      ASSERT_EQ(R_PointToAngle2(a, b, 0, 0), PlainPointToAngle2(a, b, 0, 0)) << a << " " << b;
      // Slopes just below and at the table's last entry.
      const fixed_t c = a & 0x7FFFFF00;
      ASSERT_EQ(R_PointToAngle2(0, 0, c, c - 1), PlainPointToAngle2(0, 0, c, c - 1)) << c;
      ASSERT_EQ(R_PointToAngle2(0, 0, c + 255, c - 1), PlainPointToAngle2(0, 0, c + 255, c - 1)) << c;
    }
  // Scattered differences of every size.
  uint32_t seed = 12345;
  auto next = [&seed]() { return seed = seed * 1664525u + 1013904223u; };
  for (int32_t i = 0; i < 20000; i++) {
    const int32_t shift = static_cast<int32_t>(next() >> 27);
    const fixed_t x1 = static_cast<fixed_t>(next()) >> shift, y1 = static_cast<fixed_t>(next()) >> shift;
    const fixed_t x2 = static_cast<fixed_t>(next()) >> shift, y2 = static_cast<fixed_t>(next()) >> shift;
    ASSERT_EQ(R_PointToAngle2(x1, y1, x2, y2), PlainPointToAngle2(x1, y1, x2, y2)) << x1 << " " << y1;
  }
}

TEST_F(MapUtilities, TheGridHoldsOnlyWhatLiesInsideAndFallsBackToTheNodes) {
  TMapWriter m = TwoRooms();
  const int32_t p0 = m.Vertex(96, 96), p1 = m.Vertex(160, 96), p2 = m.Vertex(170, 170), p3 = m.Vertex(96, 160);
  m.Wall(p0, p1, 0);
  m.Wall(p1, p2, 0);
  m.Wall(p2, p3, 0);
  m.Wall(p3, p0, 0);
  MountMap(m.Lumps("E1M1"));
  ASSERT_EQ(Load(), "");
  ASSERT_GT(R_GridHits(), 0);
  // Every point of a filled cell lies in the cell's subsector.
  for (int32_t c = 0; c < R_GridWidth(); c++) {
    for (int32_t r = 0; r < R_GridHeight(); r++) {
      const fixed_t x0 = c * 32 * U, y0 = r * 32 * U;
      subsector_t* cell = R_GridPointInSubSector(x0, y0);
      if (cell == nullptr) continue;
      for (fixed_t dx = 0; dx < 32 * U; dx += 4 * U)
        for (fixed_t dy = 0; dy < 32 * U; dy += 4 * U)
          ASSERT_EQ(R_PointInSubSectorByNodes(x0 + dx + U / 3, y0 + dy + U / 5), cell) << c << "," << r;
    }
  }
  // Cells whose corner lies on the line at x = 256 stay empty.
  EXPECT_EQ(R_GridPointInSubSector(256 * U + U / 2, 100 * U), nullptr);
  EXPECT_EQ(R_PointInSubSector(256 * U + U / 2, 100 * U)->sector, &sectors[1]);
  // Past the right edge nothing; left of the edge by less than a cell,
  // column 0.
  EXPECT_EQ(R_GridPointInSubSector(513 * U, 10 * U), nullptr);
  EXPECT_EQ(R_GridPointInSubSector(-33 * U, 10 * U), nullptr);
  EXPECT_EQ(R_GridPointInSubSector(-10 * U, 10 * U), R_GridPointInSubSector(10 * U, 10 * U));
}

TEST_F(MapUtilities, AOneColumnGridOfOneSubsectorIsFull) {
  LoadTwoRooms();
  for (int32_t i = 0; i < numvertexes; i++) vertexes[i].x = 64 * U;
  numnodes = 0;
  subsectors[0].numsegs = 0;
  Take();
  R_PrecalcPointInSubSector();
  EXPECT_EQ(R_GridWidth(), 1);
  EXPECT_EQ(R_GridHeight(), 9);
  EXPECT_TRUE(Has(Take(), "  Hit rate is 100.00% (9/9)\r\n"));
  // No nodes: the first subsector.
  EXPECT_EQ(R_PointInSubSectorByNodes(5000 * U, -5000 * U), &subsectors[0]);
}

}  // namespace quarn

namespace quarn {

// Maps whose BSP holds slanted, nearly level and split lines with
// fractional vertexes, and one wider than the fixed range's half, where
// x - line x wraps: built on the calling thread and on the worker pool, the
// grid equals its corner-by-corner definition.
TEST_F(MapUtilities, TheGridEqualsItsCornerTestOnFixtureMaps) {
  auto pillars = [] {
    TMapWriter m = TwoRooms();
    m.Room({{96, 96}, {96, 160}, {170, 170}, {160, 96}}, 0);
    // A sliver a unit or two high, nearly level.
    m.Room({{300, 100}, {301, 102}, {451, 103}, {450, 101}}, 1);
    return m;
  };
  auto wide = [] {
    TMapWriter m;
    const int32_t a = m.Sector(0, 128), b = m.Sector(16, 128);
    const int32_t l0 = m.Vertex(-20000, 0), l1 = m.Vertex(-20000, 256), m1 = m.Vertex(1200, 256),
                  m0 = m.Vertex(1000, 0), r1 = m.Vertex(20000, 256), r0 = m.Vertex(20000, 3);
    m.Wall(l0, l1, a);
    m.Wall(l1, m1, a);
    m.Wall(m0, l0, a);
    m.TwoSided(m1, m0, a, b);
    m.Wall(m1, r1, b);
    m.Wall(r1, r0, b);
    m.Wall(r0, m0, b);
    m.Thing(-19900, 64, 1, 90);
    return m;
  };
  struct Case {
    const char* name;
    TMapWriter map;
  };
  const Case cases[] = {{"two rooms", TwoRooms()}, {"pillars", pillars()}, {"wide", wide()}};
  for (const Case& c : cases) {
    MountMap(c.map.Lumps("E1M1"));
    ASSERT_EQ(Load(), "") << c.name;
    EXPECT_GT(R_GridHits(), 0) << c.name;
    EXPECT_EQ(GridMismatch(), "") << c.name;
    MT_Init(4);
    R_PrecalcPointInSubSector();
    MT_ShutDown();
    EXPECT_EQ(GridMismatch(), "") << c.name << " on the worker pool";
  }
}

}  // namespace quarn
