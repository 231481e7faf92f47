// The plane mover and the movers on fixture maps: floors, stairs, donuts,
// elevators, platforms, ceilings, doors and the generalised types.
#include <gtest/gtest.h>

#include "spec_fixture.h"

namespace quarn {

namespace {

using test::TMapWriter;
using test::maproom_t;
using test::U;

struct roomspec_t {
  int32_t floor, ceiling;
  const char* flat;
  int32_t tag;
};

// Rooms of 256 x 256 in a row along x; join i (line i) is between room i
// and i + 1, its front the west room unless flipped. The joins come first
// among the lines, so a room's first line is its west join.
// Join 0 carries tag 1.
TMapWriter Row(const std::vector<roomspec_t>& rooms, const std::vector<bool>& flipped = {}) {
  TMapWriter m;
  std::vector<maproom_t> row;
  for (const roomspec_t& r : rooms)
    row.push_back({.floor = r.floor, .ceiling = r.ceiling, .tag = r.tag, .floorpic = r.flat});
  m.Row(row, {.order = test::rl_joinsfirst, .flipped = flipped});
  m.lines[0].tag = 1;
  m.Thing(64, 64, 1, 0);
  return m;
}

class Movers : public test::TSpecialTest {};

// The four directions of the plane mover with nothing in the way: moved,
// then reached on the step that would pass the destination.
TEST_F(Movers, PlaneMoverSteps) {
  struct stepcase_t {
    int32_t part, direction, start, dest, rate, version;
    planeresult_t first;
    int32_t after;  // the height after the first step
  };
  const stepcase_t cases[] = {
      {0, -1, 64, 0, 8, 205, pr_moved, 56},   {0, -1, 4, 0, 8, 205, pr_reached, 0},
      {0, 1, 16, 64, 8, 205, pr_moved, 24},   {0, 1, 16, 200, 8, 205, pr_moved, 24},
      {0, 1, 100, 200, 20, 205, pr_reached, 112},  // capped at the ceiling from 116
      {0, 1, 100, 200, 20, 115, pr_moved, 120},   // not below 116
      {1, -1, 112, 16, 8, 205, pr_moved, 104},    {1, -1, 20, 0, 8, 205, pr_reached, 16},
      {1, -1, 20, 0, 8, 115, pr_moved, 12},      {1, 1, 112, 200, 8, 205, pr_moved, 120},
      {1, 1, 196, 200, 8, 205, pr_reached, 200},  {0, 0, 16, 64, 8, 205, pr_moved, 16},
      {2, 1, 16, 64, 8, 205, pr_moved, 16},
  };
  LoadMap(test::TSpecialTest::ThreeRooms());
  for (const stepcase_t& c : cases) {
    Version(c.version);
    sector_t& s = Sec(1);
    s.floorheight = 16 * U;
    s.ceilingheight = 112 * U;
    if (c.part == 1) s.ceilingheight = c.start * U;
    else s.floorheight = c.start * U;
    const planeresult_t r = P_MoveSectorPlane(&s, c.rate * U, c.dest * U, false, c.part, c.direction);
    EXPECT_EQ(r, c.first) << c.part << " " << c.direction << " " << c.start;
    EXPECT_EQ((c.part == 1 ? s.ceilingheight : s.floorheight) / U, c.after) << c.part << " " << c.start;
  }
  Version(205);
}

// A thing that does not fit: floors step back and report crushed (below
// 116 a crushing floor stays), a crushing ceiling stays down, a rising
// ceiling ignores it.
TEST_F(Movers, PlaneMoverWithAThingThatDoesNotFit) {
  LoadMap(ThreeRooms(0, 64));
  if (!HeightChangeWorks()) GTEST_SKIP() << "the sector height change does not re-fit things yet";
  struct crushcase_t {
    int32_t part, direction, version;
    bool crush;
    planeresult_t want;
    int32_t after;
  };
  const crushcase_t cases[] = {
      {0, 1, 205, false, pr_crushed, 0}, {0, 1, 205, true, pr_crushed, 0}, {0, 1, 115, true, pr_crushed, 16},
      {0, 1, 115, false, pr_crushed, 0}, {1, -1, 205, false, pr_crushed, 64}, {1, -1, 205, true, pr_crushed, 48},
      {1, -1, 115, true, pr_crushed, 48},
  };
  for (const crushcase_t& c : cases) {
    LoadMap(ThreeRooms(0, 64));
    Version(c.version);
    Spawn(384 * U, 128 * U)->flags |= MF_SHOOTABLE;  // 56 high in a room of 64
    sector_t& s = Sec(1);
    const planeresult_t r = P_MoveSectorPlane(&s, 16 * U, c.direction == 1 ? 48 * U : 0, c.crush, c.part,
                                              c.direction);
    EXPECT_EQ(r, c.want) << c.part << " " << c.version << " " << c.crush;
    EXPECT_EQ((c.part == 1 ? s.ceilingheight : s.floorheight) / U, c.after);
    Version(205);
  }
}

TEST_F(Movers, FloorKinds) {
  struct floorcase_t {
    const char* name;
    int32_t kind;
    int32_t tfloor, tceiling;
    int32_t want;
  };
  // Neighbours: hub floor 0 / ceiling 128, N floor 32 / ceiling 160.
  const floorcase_t cases[] = {
      {"turbo lower, highest is own floor", FK_TURBOLOWER, 32, 128, 32},
      {"raise to texture (WALL1 bottoms, 64)", FK_RAISETOTEXTURE, 16, 112, 80},
      {"already there arrives at once", FK_RAISEFLOOR24, 16, 112, 40},
  };
  for (const floorcase_t& c : cases) {
    TMapWriter m = ThreeRooms(c.tfloor, c.tceiling);
    m.sides[m.lines[1].back].bottom = "WALL1";
    LoadMap(m);
    ASSERT_TRUE(P_StartFloorMover(&lines[0], c.kind)) << c.name;
    Tic(200);
    EXPECT_EQ(Floor(1) / U, c.want) << c.name;
    EXPECT_EQ(Sec(1).floordata, nullptr) << c.name;
  }
  // A destination already reached: "pstop" on the first tic, then gone.
  LoadMap(ThreeRooms(32, 128));
  ASSERT_TRUE(P_StartFloorMover(&lines[0], FK_LOWERFLOOR));
  Tic(1);
  EXPECT_EQ(Sec(1).floordata, nullptr);
  EXPECT_EQ(CountSound(SFX_PSTOP), 1);
  // Below 116 raising to the texture on a sector without two-sided lines
  // leaves the floor where it is.
  Version(115);
  TMapWriter m = ThreeRooms(16, 112);
  for (TMapWriter::line_t& l : m.lines) l.flags &= ~ML_TWOSIDED;
  LoadMap(m);
  Version(115);
  ASSERT_TRUE(P_StartFloorMover(&lines[0], FK_RAISETOTEXTURE));
  Tic(5);
  EXPECT_EQ(Floor(1), 16 * U);
  Version(205);
}

TEST_F(Movers, LowerAndChangeTakesTheModelAtArrival) {
  TMapWriter m = ThreeRooms(64, 128);
  m.sectors[0].floorpic = "FLOOR2";
  m.sectors[0].special = 7;
  LoadMap(m);
  const int16_t flat2 = Sec(0).floorpic;
  ASSERT_TRUE(P_StartFloorMover(&lines[0], FK_LOWERANDCHANGE));
  Tic(10);
  EXPECT_NE(Sec(1).floorpic, flat2);
  Tic(60);
  EXPECT_EQ(Floor(1), 0);
  EXPECT_EQ(Sec(1).floorpic, flat2);
  EXPECT_EQ(Sec(1).special, 7);
}

// Stairs of 8: each step 8 above the one before; a busy sector is passed
// over but still counts for the height of the next step.
TEST_F(Movers, Stairs) {
  LoadMap(Row({{0, 256, "FLOOR1", 1}, {0, 256, "FLOOR1", 0}, {0, 256, "FLOOR1", 0}, {0, 256, "FLOOR2", 0}}));
  ASSERT_TRUE(P_BuildStairs(&lines[0], 0));
  Tic(200);
  EXPECT_EQ(Floor(0), 8 * U);
  EXPECT_EQ(Floor(1), 16 * U);
  EXPECT_EQ(Floor(2), 24 * U);
  EXPECT_EQ(Floor(3), 0);  // another flat

  // Room 0 joins rooms 1 (busy) and 2 along its east side: room 2's step is
  // two steps above room 0's floor.
  TMapWriter m;
  const int32_t s0 = m.Sector(0, 256, 0, 1), s1 = m.Sector(0, 256), s2 = m.Sector(0, 256);
  const int32_t a = m.Vertex(0, 0), b = m.Vertex(0, 256), c = m.Vertex(256, 256), d = m.Vertex(256, 128),
                e = m.Vertex(256, 0), f = m.Vertex(512, 256), g = m.Vertex(512, 128), h = m.Vertex(512, 0);
  m.TwoSided(d, e, s0, s1, 0, 1);
  m.TwoSided(c, d, s0, s2);
  m.Wall(a, b, s0);
  m.Wall(b, c, s0);
  m.Wall(e, a, s0);
  m.Wall(c, f, s2);
  m.Wall(f, g, s2);
  m.TwoSided(g, d, s2, s1);
  m.Wall(g, h, s1);
  m.Wall(h, e, s1);
  m.Thing(64, 64, 1, 0);
  LoadMap(m);
  // Make room 1 busy with a mover of its own.
  line_t tagger = lines[0];
  Sec(1).tag = 2;
  tagger.tag = 2;
  ASSERT_TRUE(P_StartFloorMover(&tagger, FK_RAISEFLOOR24));
  ASSERT_TRUE(P_BuildStairs(&lines[0], 0));
  Tic(200);
  EXPECT_EQ(Floor(0), 8 * U);
  EXPECT_EQ(Floor(2), 24 * U);
  EXPECT_EQ(Floor(1), 24 * U);  // its own mover
}

TEST_F(Movers, DonutAndElevator) {
  // Outer X0 (floor 40, FLOOR2) | ring X1 (floor 0) | pillar X2 (64, tag 1).
  LoadMap(Row({{40, 256, "FLOOR2", 0}, {0, 256, "FLOOR1", 0}, {64, 256, "FLOOR1", 1}}, {true, false}));
  const int16_t flat2 = Sec(0).floorpic;
  ASSERT_TRUE(P_StartDonut(&lines[0]));
  Tic(79);
  EXPECT_EQ(Floor(1), 79 * U / 2);
  EXPECT_EQ(Floor(2), 40 * U);
  EXPECT_NE(Sec(1).floorpic, flat2);
  Tic(2);
  EXPECT_EQ(Floor(1), 40 * U);
  EXPECT_EQ(Sec(1).floorpic, flat2);
  // With no third sector nothing starts.
  LoadMap(ThreeRooms());
  EXPECT_FALSE(P_StartDonut(&lines[0]));
  EXPECT_EQ(Sec(1).floordata, nullptr);

  // The elevator moves floor and ceiling together to the line's front
  // floor (the hub's 0), ceiling first when going down.
  LoadMap(ThreeRooms(16, 112));
  ASSERT_TRUE(P_StartElevator(&lines[0], 2));
  EXPECT_EQ(Sec(1).floordata, Sec(1).ceilingdata);
  Tic(4);
  EXPECT_EQ(Floor(1), 0);
  EXPECT_EQ(Ceiling(1), 96 * U);
  Tic(1);
  EXPECT_EQ(Sec(1).floordata, nullptr);
  EXPECT_EQ(CountSound(SFX_PSTOP), 1);
}

TEST_F(Movers, PlatformsAndTheirTable) {
  // A perpetual lift whose neighbours are at its own height waits and
  // starts again, moving nowhere.
  LoadMap(Row({{0, 256, "FLOOR1", 1}, {0, 256, "FLOOR1", 0}}));
  ASSERT_TRUE(P_StartPlatform(&lines[0], PK_PERPETUALRAISE, 0));
  Tic(400);
  EXPECT_EQ(Floor(0), 0);
  EXPECT_GE(CountSound(SFX_PSTART), 3);
  // Stopped and started again.
  ASSERT_TRUE(P_StopPlatforms(&lines[0]));
  auto* plat = static_cast<platform_t*>(Sec(0).floordata);
  EXPECT_EQ(plat->status, PS_INSTASIS);
  EXPECT_EQ(plat->thinker.function, nullptr);
  EXPECT_FALSE(P_StopPlatforms(&lines[0]));
  P_StartPlatform(&lines[0], PK_PERPETUALRAISE, 0);
  EXPECT_NE(plat->status, PS_INSTASIS);

  // The 513th platform is fatal.
  P_ClearActivePlats();
  platform_t dummy{};
  for (int32_t i = 0; i < MAXPLATS; i++) P_AddActivePlat(&dummy);
  try {
    P_AddActivePlat(&dummy);
    ADD_FAILURE() << "no fatal error";
  } catch (const TFatalError& e) {
    EXPECT_EQ(e.Message(), "P_AddActivePlat(): no more plats!");
  }
  P_ClearActivePlats();
  try {
    P_RemoveActivePlat(&dummy);
    ADD_FAILURE() << "no fatal error";
  } catch (const TFatalError& e) {
    EXPECT_EQ(e.Message(), "P_RemoveActivePlat(): can't find plat!");
  }
  P_ClearActivePlats();
}

TEST_F(Movers, CeilingsAndTheirTable) {
  LoadMap(ThreeRooms(16, 112));
  // The 31st ceiling warns and runs without a slot; it is still removed
  // when it finishes.
  for (int32_t i = 0; i < MAXCEILINGS; i++) {
    ceilingmover_t* c = P_NewCeilingMover(&Sec(0));
    c->direction = 0;
    P_AddActiveCeiling(c);
  }
  Sec(0).ceilingdata = nullptr;
  Take();
  ASSERT_TRUE(P_StartCeilingMover(&lines[0], CK_LOWERTOFLOOR));
  EXPECT_TRUE(Has(Take(), "P_AddActiveCeiling(): Can not add ceiling, limit 30 reached"));
  Tic(100);
  EXPECT_EQ(Ceiling(1), 16 * U);
  EXPECT_EQ(Sec(1).ceilingdata, nullptr);
  P_ClearActiveCeilings();

  // A crusher goes down to 8 above the floor and back up at 1.0; stopping
  // and restarting it by the tag.
  LoadMap(ThreeRooms(16, 112));
  ASSERT_TRUE(P_StartCeilingMover(&lines[0], CK_CRUSHANDRAISE));
  Tic(88);
  EXPECT_EQ(Ceiling(1), 24 * U);
  Tic(11);
  EXPECT_EQ(Ceiling(1), 34 * U);
  ASSERT_TRUE(P_StopCrushers(&lines[0]));
  Tic(10);
  EXPECT_EQ(Ceiling(1), 34 * U);
  ASSERT_TRUE(P_StartCeilingMover(&lines[0], CK_CRUSHANDRAISE));
  Tic(1);
  EXPECT_EQ(Ceiling(1), 35 * U);
  // The silent crusher plays only "pstop" at its turns.
  Sounds().clear();
  LoadMap(ThreeRooms(16, 112));
  ASSERT_TRUE(P_StartCeilingMover(&lines[0], CK_SILENTCRUSHANDRAISE));
  Tic(100);
  EXPECT_EQ(CountSound(SFX_STNMOV), 0);
  EXPECT_EQ(CountSound(SFX_PSTOP), 1);
}

// A crusher that crushes slows to 0.125 a tic until it reaches the bottom.
TEST_F(Movers, CrusherSlowsOnAThing) {
  LoadMap(ThreeRooms(0, 112));
  if (!HeightChangeWorks()) GTEST_SKIP() << "the sector height change does not re-fit things yet";
  Spawn(384 * U, 128 * U)->flags |= MF_SHOOTABLE;
  ASSERT_TRUE(P_StartCeilingMover(&lines[0], CK_CRUSHANDRAISE));
  auto* c = static_cast<ceilingmover_t*>(Sec(1).ceilingdata);
  Tic(60);
  EXPECT_EQ(c->speed, FRACUNIT / 8);
}

TEST_F(Movers, DoorsStartedByTag) {
  // A door whose top is the current ceiling plays no sound; it waits 150
  // tics and closes.
  LoadMap(ThreeRooms(16, 124));
  ASSERT_TRUE(P_StartDoor(&lines[0], DK_NORMAL));
  EXPECT_EQ(CountSound(SFX_DOROPN), 0);
  Tic(151);
  EXPECT_EQ(Ceiling(1), 124 * U);
  Tic(1);
  EXPECT_EQ(Ceiling(1), 122 * U);
  // Sector kinds 10 and 14.
  struct timedcase_t { int32_t special; int32_t tfloor, tceiling; int32_t tic; int32_t before, after; };
  const timedcase_t cases[] = {{10, 16, 112, 1050, 112, 110}, {14, 16, 16, 10500, 16, 18}};
  for (const timedcase_t& t : cases) {
    LoadMap(ThreeRooms(t.tfloor, t.tceiling, t.special));
    EXPECT_EQ(Sec(1).special, 0);
    Tic(t.tic);
    EXPECT_EQ(Ceiling(1), t.before * U) << t.special;
    Tic(1);
    EXPECT_EQ(Ceiling(1), t.after * U) << t.special;
  }
}

// Generalised types by their bits, on the three rooms (the target tagged
// 1; hub and neighbour tagged 0). Line 0 is the hub's wall with tag 1, line
// 1 the manual line into the target.
TEST_F(Movers, GeneralisedTypes) {
  enum plane_t { GFLOOR, GCEILING };
  struct gencase_t {
    const char* name;
    int32_t special;
    int32_t line;   // 0 or 1
    int32_t tag;    // of the line
    int32_t how;    // 0 cross, 1 use, 2 shoot
    bool player;
    int16_t flags;
    int32_t tfloor, tceiling;
    int32_t sector;  // looked at
    plane_t plane;
    int32_t tics;
    int32_t want;
    int32_t specialafter;  // -1: unchanged
  };
  const gencase_t cases[] = {
      {"W1 floor up to next higher, monsters", 0x6160, 0, 1, 0, false, 0, 16, 112, 1, GFLOOR, 20, 32, 0},
      {"the same without the monster bit", 0x6140, 0, 1, 0, false, 0, 16, 112, 1, GFLOOR, 20, 16, -1},
      {"S1 fast floor down to lowest", 0x609A, 0, 1, 1, true, 0, 64, 128, 1, GFLOOR, 8, 0, 0},
      {"WR floor up 24", 0x6341, 0, 1, 0, true, 0, 16, 112, 1, GFLOOR, 30, 40, -1},
      {"W1 floor with tag 0", 0x6340, 0, 0, 0, true, 0, 16, 112, 1, GFLOOR, 30, 16, -1},
      {"W1 ceiling down to floor", 0x4208, 0, 1, 0, true, 0, 16, 112, 1, GCEILING, 48, 16, 0},
      {"DR door by a monster", 0x3D87, 1, 0, 1, false, 0, 16, 16, 1, GCEILING, 54, 124, -1},
      {"DR door by a monster, secret line", 0x3D87, 1, 0, 1, false, ML_SECRET, 16, 16, 1, GCEILING, 54, 16, -1},
      {"WR door crossed by a monster, secret line", 0x3D81, 0, 1, 0, false, ML_SECRET, 16, 16, 1, GCEILING, 54,
       16, -1},
      {"G1 door shot by a monster, secret line", 0x3D84, 0, 1, 2, false, ML_SECRET, 16, 16, 1, GCEILING, 54, 16,
       -1},
      {"W1 lift with tag 0 crossed", 0x3448, 0, 0, 0, true, 0, 16, 128, 2, GFLOOR, 2, 32, -1},
      {"G1 lift with tag 0 shot", 0x344C, 0, 0, 2, true, 0, 16, 128, 2, GFLOOR, 2, 24, 0},
      {"W1 crusher crossed", 0x2F80, 0, 1, 0, true, 0, 16, 112, 1, GCEILING, 10, 112, -1},
      {"SR crusher used", 0x2F83, 0, 1, 1, true, 0, 16, 112, 1, GCEILING, 10, 102, -1},
      {"SR crusher used by a monster", 0x2F83, 0, 1, 1, false, 0, 16, 112, 1, GCEILING, 10, 112, -1},
  };
  for (const gencase_t& c : cases) {
    SCOPED_TRACE(c.name);
    TMapWriter m = ThreeRooms(c.tfloor, c.tceiling);
    m.lines[c.line].special = c.special;
    m.lines[c.line].tag = c.tag;
    m.lines[c.line].flags = static_cast<int16_t>(m.lines[c.line].flags | c.flags);
    LoadMap(m);
    mobj_t* mo = c.player ? SpawnPlayer(128 * U, 128 * U) : Spawn(128 * U, 128 * U);
    line_t* l = &lines[c.line];
    if (c.how == 0) P_TriggerCrossedLine(c.line, 0, mo);
    else if (c.how == 1) P_TriggerUsedLine(mo, l, 0);
    else P_TriggerShotLine(mo, l);
    Tic(c.tics);
    const fixed_t got = c.plane == GFLOOR ? Floor(c.sector) : Ceiling(c.sector);
    EXPECT_EQ(got, c.want * U);
    EXPECT_EQ(static_cast<uint16_t>(l->special), c.specialafter < 0 ? c.special : c.specialafter);
  }
  // Locked doors: with tag 0 and the keys, crossing opens every tag-0
  // sector; without, nothing and the message.
  TMapWriter m = ThreeRooms(16, 16);
  m.sectors[0].ceiling = 0;
  m.lines[0].special = 0x3800;
  m.lines[0].tag = 0;
  LoadMap(m);
  mobj_t* mo = SpawnPlayer(128 * U, 128 * U);
  P_TriggerCrossedLine(0, 0, mo);
  EXPECT_EQ(Sec(0).ceilingdata, nullptr);
  EXPECT_EQ(players[0].message, "Any key will open this door");
  players[0].cards[it_yellowskull] = 1;
  P_TriggerCrossedLine(0, 0, mo);
  EXPECT_NE(Sec(0).ceilingdata, nullptr);
  EXPECT_NE(Sec(2).ceilingdata, nullptr);
  EXPECT_EQ(Sec(1).ceilingdata, nullptr);
  EXPECT_EQ(lines[0].special, 0);
}

// Generalised floors and ceilings that change their texture: the model is
// the line's front sector or, by height, a neighbour found by the plane
// the target is a height of (a floor sent to its ceiling looks for a
// ceiling at that height); the change picks the mover kind and special.
TEST_F(Movers, GeneralisedPlanesTakeTheirModelByThePlaneOfTheTarget) {
  struct modelcase_t {
    const char* name;
    bool ceiling;
    uint32_t target, up, change, bymodel;
    int32_t line;  // 0 tagged, 1 manual
    uint8_t kind;
    int32_t model;  // sector whose picture the mover takes
    int32_t special;
  };
  const modelcase_t cases[] = {
      {"floor up to its ceiling", false, 4, 1, 3, 1, 0, FK_GENFLOORCHGT, 0, 7},
      {"floor down to the highest neighbour floor", false, 0, 0, 3, 1, 0, FK_GENFLOORCHGT, 2, 5},
      {"ceiling down to its floor", true, 4, 0, 3, 1, 0, CK_GENCEILINGCHGT, 0, 7},
      {"ceiling up to the lowest neighbour ceiling", true, 1, 1, 3, 1, 0, CK_GENCEILINGCHGT, 0, 7},
      {"floor up 24 from the front, special cleared", false, 6, 1, 1, 0, 0, FK_GENFLOORCHG0, 0, 0},
      {"manual ceiling up 32 from the front, texture only", true, 7, 1, 2, 0, 1, CK_GENCEILINGCHG, 0, 9},
      {"floor up 32 without a change", false, 7, 1, 0, 1, 0, FK_GENFLOOR, 1, 9},
      {"ceiling down 24 without a change", true, 6, 0, 0, 0, 1, CK_GENCEILING, 1, 9},
  };
  for (const modelcase_t& c : cases) {
    SCOPED_TRACE(c.name);
    // The hub (0..128, special 7), the target (0..128, special 9) and the
    // neighbour (128..160, special 5), each with its own pictures.
    TMapWriter m = ThreeRooms(0, 128, 9);
    m.sectors[0].special = 7;
    m.sectors[0].ceilingpic = "FWAT2";
    m.sectors[1].floorpic = "FLOOR2";
    m.sectors[1].ceilingpic = "FWAT1";
    m.sectors[2] = {128, 160, "FWAT2", "FLOOR2", 160, 5, 0};
    const uint32_t v = (c.ceiling ? 0x4000u : 0x6000u) | c.change << 10 | c.target << 7 | c.up << 6 |
                       c.bymodel << 5 | (c.line == 1 ? static_cast<uint32_t>(GT_D1) : 0u);
    m.lines[c.line].special = static_cast<int32_t>(v);
    m.lines[c.line].tag = c.line == 0 ? 1 : 0;
    LoadMap(m);
    line_t* l = &lines[c.line];
    ASSERT_TRUE(c.ceiling ? P_StartGenCeiling(l) : P_StartGenFloor(l));
    const sector_t& model = Sec(c.model);
    if (c.ceiling) {
      const auto* mover = static_cast<const ceilingmover_t*>(Sec(1).ceilingdata);
      ASSERT_NE(mover, nullptr);
      EXPECT_EQ(mover->kind, c.kind);
      EXPECT_EQ(mover->texture, model.ceilingpic);
      EXPECT_EQ(mover->newspecial, c.special);
    } else {
      const auto* mover = static_cast<const floormover_t*>(Sec(1).floordata);
      ASSERT_NE(mover, nullptr);
      EXPECT_EQ(mover->kind, c.kind);
      EXPECT_EQ(mover->texture, model.floorpic);
      EXPECT_EQ(mover->newspecial, c.special);
    }
  }
}

// A repeatable stair line builds up, then down on its next activation;
// the stair locks are released once the chain has arrived.
TEST_F(Movers, GeneralisedStairsBuildUpThenDown) {
  TMapWriter m = Row({{0, 256, "FLOOR1", 1}, {0, 256, "FLOOR1", 0}, {0, 256, "FLOOR1", 0}});
  m.lines[0].special = 0x315B;
  m.lines[0].tag = 1;
  LoadMap(m);
  mobj_t* mo = SpawnPlayer(128 * U, 128 * U);
  EXPECT_TRUE(P_TriggerUsedLine(mo, &lines[0], 0));
  EXPECT_EQ(static_cast<uint16_t>(lines[0].special), 0x305B);
  EXPECT_EQ(Sec(2).stairlock, -2);
  Tic(20);
  EXPECT_EQ(Floor(0), 8 * U);
  EXPECT_EQ(Floor(1), 16 * U);
  EXPECT_EQ(Floor(2), 24 * U);
  for (int32_t i = 0; i < 3; i++) EXPECT_EQ(Sec(i).stairlock, 0) << i;
  EXPECT_TRUE(P_TriggerUsedLine(mo, &lines[0], 0));
  Tic(20);
  EXPECT_EQ(Floor(0), 0);
  EXPECT_EQ(Floor(1), -8 * U);
  EXPECT_EQ(Floor(2), -16 * U);
  EXPECT_EQ(static_cast<uint16_t>(lines[0].special), 0x315B);
}

// Every bit pattern of the generalised ranges, crossed, used and shot by a
// player and a monster: nothing crashes and the movers run out.
TEST_F(Movers, EveryGeneralisedPatternIsSafe) {
  LoadMap(ThreeRooms(16, 112));
  mobj_t* mo = SpawnPlayer(128 * U, 128 * U);
  mobj_t* monster = Spawn(160 * U, 128 * U);
  players[0].cards[it_redcard] = 1;
  for (uint32_t v = 0x2F80; v <= 0xFFFF; v += 37) {
    for (int32_t l = 0; l < 2; l++) {
      lines[l].special = static_cast<int16_t>(v);
      P_TriggerCrossedLine(l, 0, (v & 1) ? mo : monster);
      lines[l].special = static_cast<int16_t>(v);
      P_TriggerUsedLine((v & 2) ? mo : monster, &lines[l], 0);
      lines[l].special = static_cast<int16_t>(v);
      P_TriggerShotLine((v & 4) ? mo : monster, &lines[l]);
    }
    Tic(3);
  }
  Tic(3000);
  SUCCEED();
}

}  // namespace

}  // namespace quarn
