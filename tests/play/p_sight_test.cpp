#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/m_rnd.h"
#include "definitions/deh_main.h"
#include "definitions/info.h"
#include "definitions/sc_actordef.h"
#include "definitions/sc_states.h"
#include "level_fixture.h"
#include "play/d_player.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "play/p_actions.h"
#include "play/p_inter.h"
#include "play/p_map.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_sight.h"
#include "play/p_tick.h"
#include "screens/d_strings.h"
#include "sound/sounds.h"
#include "support/actor_services.h"

namespace quarn {

namespace {

using test::TMapWriter;
using test::maproom_t;

constexpr fixed_t U = FRACUNIT;

constexpr const char* kActors =
    "ACTOR Watcher 3200\n"
    "{\n"
    "  Radius 16\n"
    "  Height 56\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    TNT1 A -1\n"
    "    Stop\n"
    "  }\n"
    "}\n";

// Rooms of 256 x 256 in a row along x, each given as floor and ceiling,
// joined by two-sided lines (or closed by two walls back to back when
// `walled` names the join). A last room far away is the control sector a
// test may hang under a room as its 3D floor (floor 64, ceiling 96).
TMapWriter Row(const std::vector<std::pair<int32_t, int32_t>>& rooms, int32_t walled = -1) {
  TMapWriter m;
  std::vector<maproom_t> row;
  for (const auto& [f, c] : rooms) row.push_back({.floor = f, .ceiling = c});
  m.Row(row, {.walled = walled});
  const int32_t ctl = m.Sector(64, 96);
  m.Room({{4096, 4096}, {4096, 4160}, {4160, 4160}, {4160, 4096}}, ctl);
  return m;
}

class Sight : public test::TLevelTest {
 protected:
  void SetUp() override {
    test::TLevelTest::SetUp();
    S_InitSoundTables();
    P_RegisterDEHTables();
    D_InitTexts();
    I_InitInfo(true);
    Info_InitStateOwners();
    DEH_Init();
    SC_InitStateNames();
    SC_Init();
    MObj_Init();
    WireActorEvaluator();
    SC_ParseActordefLump(kActors);
    watcher_ = Info_GetMobjNumForName("Watcher");
    ASSERT_GE(watcher_, 0);
    demoplayback = demorecording = false;
    demoversion = 0;
  }
  void TearDown() override {
    P_ClearThinkerList();
    demoplayback = false;
    demoversion = 0;
    MObj_ShutDown();
    SC_ShutDown();
    DEH_ShutDown();
    SC_ShutDownStateNames();
    Info_ShutDown();
    S_ShutDownSoundTables();
    test::TLevelTest::TearDown();
  }
  void LoadMap(const TMapWriter& m) {
    MountMap(m.Lumps("E1M1"));
    ASSERT_EQ(Load(), "");
    Take();
  }
  mobj_t* Spawn(int32_t x, int32_t y, fixed_t z = ONFLOORZ) { return P_CreateMobj(x * U, y * U, z, watcher_, nullptr); }
  // The version a demo header gives.
  static void Version(int32_t v) {
    demoplayback = true;
    demoversion = v;
  }
  int32_t watcher_ = -1;
};

TEST(SightSide, VerticalHorizontalAndSlopedTraces) {
  struct Case {
    const char* name;
    traceline_t trace;
    fixed_t x, y;
    int32_t want;
  };
  const Case cases[] = {
      {"on a vertical trace", {0, 0, 0, 10 * U}, 0, 5 * U, 2},
      {"right of an upward trace", {0, 0, 0, 10 * U}, 3 * U, 0, 0},
      {"left of an upward trace", {0, 0, 0, 10 * U}, -3 * U, 0, 1},
      {"right of a downward trace", {0, 0, 0, -10 * U}, 3 * U, 0, 1},
      {"on a horizontal trace", {0, 0, 10 * U, 0}, 7 * U, 0, 2},
      {"above an eastward trace", {0, 0, 10 * U, 0}, 0, 2 * U, 1},
      {"below an eastward trace", {0, 0, 10 * U, 0}, 0, -2 * U, 0},
      {"above a westward trace", {0, 0, -10 * U, 0}, 0, 2 * U, 0},
      {"a vertex exactly on a diagonal", {0, 0, 64 * U, 64 * U}, 32 * U, 32 * U, 2},
      {"right of a diagonal", {0, 0, 64 * U, 64 * U}, 32 * U, 0, 0},
      {"left of a diagonal", {0, 0, 64 * U, 64 * U}, 0, 32 * U, 1},
      // Whole units only: a fraction off the line still counts as on it.
      {"a fraction off a diagonal", {0, 0, 64 * U, 64 * U}, 32 * U + 100, 32 * U, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(P_SightSide(c.x, c.y, &c.trace), c.want) << c.name;
}

struct sightcase_t {
  const char* name;
  std::vector<std::pair<int32_t, int32_t>> rooms;
  int32_t walled;
  bool sees;
};

TEST_F(Sight, WallsOpeningsAndDoorsAlongTheTrace) {
  const sightcase_t cases[] = {
      {"one open room to the next", {{0, 256}, {0, 256}}, -1, true},
      {"across a step of 16 and a lower ceiling", {{0, 256}, {16, 128}, {0, 256}}, -1, true},
      {"a one-sided wall between", {{0, 256}, {0, 256}}, 0, false},
      {"a closed door", {{0, 256}, {0, 0}, {0, 256}}, -1, false},
      {"a ledge above the eyes", {{0, 256}, {200, 256}, {0, 256}}, -1, false},
      {"a ceiling below the feet", {{0, 256}, {0, 30}, {64, 256}}, -1, false},
  };
  for (const sightcase_t& c : cases) {
    SCOPED_TRACE(c.name);
    LoadMap(Row(c.rooms, c.walled));
    mobj_t* looker = Spawn(64, 128);
    mobj_t* target = Spawn(static_cast<int32_t>(c.rooms.size()) * 256 - 64, 128);
    EXPECT_EQ(P_SightCheck(looker, target), c.sees);
    EXPECT_EQ(P_SightCheck(target, looker), c.sees);
    EXPECT_EQ(P_SightCheckFromPoint(looker->x, looker->y, looker->z, target), c.sees);
    P_ClearThinkerList();
  }
}

TEST_F(Sight, ASkyCeilingOpensTheViewUpToVersion204) {
  LoadMap(Row({{0, 256}, {0, 20}, {0, 256}}));
  mobj_t* looker = Spawn(64, 128);
  mobj_t* target = Spawn(704, 128);
  EXPECT_FALSE(P_SightCheck(looker, target));
  const int32_t sky = skyflatnum;
  skyflatnum = sectors[1].ceilingpic;
  EXPECT_FALSE(P_SightCheck(looker, target)) << "no allowance at 205";
  Version(204);
  EXPECT_TRUE(P_SightCheck(looker, target));
  skyflatnum = sky == sectors[1].ceilingpic ? -1 : sky;
  EXPECT_FALSE(P_SightCheck(looker, target));
  skyflatnum = sky;
}

TEST_F(Sight, TheRejectTableRefusesBeforeAnyGeometry) {
  LoadMap(Row({{0, 256}, {0, 256}}));
  mobj_t* looker = Spawn(64, 128);
  mobj_t* target = Spawn(448, 128);
  ASSERT_TRUE(P_SightCheck(looker, target));
  // Three sectors: nine bits. Sector 0 looking at sector 1 is bit 1,
  // sector 1 at sector 0 bit 3.
  uint8_t reject[2] = {1 << 1, 0};
  rejectmatrix = reject;
  rejectlength = 2;
  EXPECT_FALSE(P_SightCheck(looker, target));
  EXPECT_TRUE(P_SightCheck(target, looker));
  // The point test knows no reject table.
  EXPECT_TRUE(P_SightCheckFromPoint(looker->x, looker->y, looker->z, target));
  EXPECT_FALSE(P_SightCheckFromPoint(0, 0, 0, nullptr));
  // A bit beyond a short table is not read.
  reject[0] = 0;
  rejectlength = 0;
  EXPECT_TRUE(P_SightCheck(looker, target));
  rejectmatrix = nullptr;
}

TEST_F(Sight, OneSectorBySightOrByFloorsAfterTheVersion) {
  // One room with a pillar of walls between the two: the BSP walk sees the
  // pillar, the old same-sector rule only compares floors.
  TMapWriter m;
  const int32_t s = m.Sector(0, 256);
  m.Room({{0, 0}, {0, 256}, {512, 256}, {512, 0}}, s);
  m.Room({{224, 96}, {288, 96}, {288, 160}, {224, 160}}, s);
  LoadMap(m);
  mobj_t* looker = Spawn(64, 128);
  mobj_t* target = Spawn(448, 128);
  struct Case {
    int32_t version;  // 205: no demo
    fixed_t targetfloor;
    bool sees;
  };
  const Case cases[] = {
      {205, 0, false}, {204, 0, true}, {203, 0, true}, {150, 0, true}, {150, 8 * U, false}, {121, 0, false},
  };
  for (const Case& c : cases) {
    if (c.version == 205) {
      demoplayback = false;
      demoversion = 0;
    } else {
      Version(c.version);
    }
    target->floorz = c.targetfloor;
    EXPECT_EQ(P_SightCheck(looker, target), c.sees) << c.version << " floor " << (c.targetfloor >> FRACBITS);
  }
  // A 3D floor in the sector brings the floor rule back at 205.
  demoplayback = false;
  demoversion = 0;
  target->floorz = 0;
  looker->subsector->sector->midsec = numsectors - 1;
  looker->z = target->z = 100 * U;  // both above the slab
  EXPECT_TRUE(P_SightCheck(looker, target));
  looker->subsector->sector->midsec = -1;
}

TEST_F(Sight, ThreeDFloorsAndHeightTransfersSplitTheView) {
  LoadMap(Row({{0, 256}, {0, 256}}));
  const int32_t ctl = numsectors - 1;
  mobj_t* looker = Spawn(64, 128);
  mobj_t* below = Spawn(448, 128);
  mobj_t* above = Spawn(448, 128, 96 * U);
  ASSERT_TRUE(P_SightCheck(looker, above));
  sector_t* far = below->subsector->sector;

  // A slab from 64 to 96 in the target's sector: standing under it, the
  // looker cannot see what stands on top.
  far->midsec = ctl;
  EXPECT_FALSE(P_SightCheck(looker, above));
  EXPECT_TRUE(P_SightCheck(looker, below));
  far->midsec = -1;

  // The looker's sector takes its heights from the control sector: below
  // its floor nothing above it is seen.
  looker->subsector->sector->heightsec = ctl;
  EXPECT_FALSE(P_SightCheck(looker, above));
  EXPECT_TRUE(P_SightCheck(looker, below));
  looker->subsector->sector->heightsec = -1;

  // The same rule from the target's side.
  far->heightsec = ctl;
  EXPECT_FALSE(P_SightCheck(above, looker));
  far->heightsec = -1;

  // A slab in the back sector of a crossed line blocks an eye inside it.
  far->midsec = ctl;
  mobj_t* inside = Spawn(64, 128, 30 * U);  // eye at 30 + 42 = 72
  EXPECT_FALSE(P_SightCheck(inside, below));
  EXPECT_TRUE(P_SightCheck(looker, below));  // eye at 42
}

}  // namespace

}  // namespace quarn
