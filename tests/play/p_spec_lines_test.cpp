// Line specials through the real dispatchers on a fixture map: the table of
// actions by trigger column, and the rules of who may trigger what.
#include <gtest/gtest.h>

#include "spec_fixture.h"

namespace quarn {

namespace {

using test::TMapWriter;
using test::U;

// The order matters twice: a value is the index into actionrow_t::numbers, and the table test
// counts from W1 to DR, so a new column must go into both places in step. The letter picks the
// dispatcher in Run: W crosses the line, G shoots it, S and D use it. A kind ending in 1 is used
// up by its first success, one ending in R stays on the line.
enum column_t { W1, WR, S1, SR, G1, GR, D1, DR };
// Which property of sector 1 the row compares with want: floor height, ceiling height or light
// level.
enum what_t { FLOOR, CEILING, LIGHT };

// One row stands for up to eight specials that must have the same effect. In the first row 4 is
// crossed once, 90 crossed repeatedly, 29 and 63 are switches and 1 is a repeatable manual door,
// and each must bring the ceiling from 16 to 124.
struct actionrow_t {
  const char* name;
  // The special of each column, 0 where the action has none.
  int32_t numbers[8];
  // Equal heights make a shut door; the rows that lower a floor start it at 64 so that it stands
  // above both neighbours.
  int32_t tfloor, tceiling;  // the target sector at the start
  // Distance divided by speed, chosen so that the plane has just arrived. A door going from 16 to
  // 124 at 2.0 a tic needs 54; raising 24 at 0.5 a tic needs 48. Light rows use 0 because the
  // level must change within the trigger call itself.
  int32_t tics;              // when the value is looked at
  what_t what;
  int32_t want;              // whole units, or the light level
};

// Hub A floor 0 / ceiling 128, neighbour N floor 32 / ceiling 160 around
// the tagged target sector.
const actionrow_t kActions[] = {
    {"door open wait close", {4, 90, 29, 63, 0, 0, 0, 1}, 16, 16, 54, CEILING, 124},
    {"door open stay", {2, 86, 103, 61, 0, 46, 31, 0}, 16, 16, 300, CEILING, 124},
    {"door close", {3, 75, 50, 42, 0, 0, 0, 0}, 16, 112, 48, CEILING, 16},
    {"door close 30 s then open", {16, 76, 175, 196, 0, 0, 0, 0}, 16, 112, 60, CEILING, 16},
    {"fast door", {108, 105, 111, 114, 0, 0, 0, 117}, 16, 16, 14, CEILING, 124},
    {"fast door stay", {109, 106, 112, 115, 0, 0, 118, 0}, 16, 16, 14, CEILING, 124},
    {"fast close", {110, 107, 113, 116, 0, 0, 0, 0}, 16, 112, 12, CEILING, 16},
    {"floor to highest neighbour", {19, 83, 102, 45, 0, 0, 0, 0}, 64, 128, 32, FLOOR, 32},
    {"floor to lowest neighbour", {38, 82, 23, 60, 0, 0, 0, 0}, 64, 128, 64, FLOOR, 0},
    {"fast floor to highest + 8", {36, 98, 71, 70, 0, 0, 0, 0}, 64, 128, 6, FLOOR, 40},
    {"floor to lowest ceiling", {5, 91, 101, 64, 24, 0, 0, 0}, 16, 112, 96, FLOOR, 112},
    {"floor to next higher", {119, 128, 18, 69, 0, 0, 0, 0}, 16, 112, 16, FLOOR, 32},
    {"floor to next lower", {219, 220, 221, 222, 0, 0, 0, 0}, 16, 112, 16, FLOOR, 0},
    {"floor up 24", {58, 92, 161, 180, 0, 0, 0, 0}, 16, 112, 24, FLOOR, 40},
    {"crushing floor", {56, 94, 55, 65, 0, 0, 0, 0}, 16, 112, 88, FLOOR, 104},
    {"fast floor to next higher", {130, 129, 131, 132, 0, 0, 0, 0}, 16, 112, 4, FLOOR, 32},
    {"floor up 512 (capped at the ceiling)", {142, 147, 140, 178, 0, 0, 0, 0}, 16, 112, 96, FLOOR, 112},
    {"ceiling to floor", {145, 152, 41, 43, 0, 0, 0, 0}, 16, 112, 96, CEILING, 16},
    {"ceiling to lowest neighbour ceiling", {199, 201, 203, 205, 0, 0, 0, 0}, 16, 192, 64, CEILING, 128},
    {"ceiling to highest neighbour floor", {200, 202, 204, 206, 0, 0, 0, 0}, 16, 112, 80, CEILING, 32},
    {"ceiling to 8 above floor", {44, 72, 167, 187, 0, 0, 0, 0}, 16, 112, 88, CEILING, 24},
    {"lift", {10, 88, 21, 62, 0, 0, 0, 0}, 64, 128, 16, FLOOR, 0},
    {"fast lift", {121, 120, 122, 123, 0, 0, 0, 0}, 64, 128, 8, FLOOR, 0},
    {"raise 24 and change", {143, 148, 15, 66, 0, 0, 0, 0}, 16, 112, 48, FLOOR, 40},
    {"raise 32 and change", {144, 149, 14, 67, 0, 0, 0, 0}, 16, 112, 64, FLOOR, 48},
    {"raise to next higher and change", {22, 95, 20, 68, 0, 0, 0, 0}, 16, 112, 32, FLOOR, 32},
    {"elevator up", {227, 228, 229, 230, 0, 0, 0, 0}, 16, 112, 4, FLOOR, 32},
    {"elevator down", {231, 232, 233, 234, 0, 0, 0, 0}, 16, 112, 4, FLOOR, 0},
    {"light 255", {13, 81, 171, 138, 0, 0, 0, 0}, 16, 112, 0, LIGHT, 255},
    {"light 35", {35, 79, 170, 139, 0, 0, 0, 0}, 16, 112, 0, LIGHT, 35},
    {"light to brightest neighbour", {12, 80, 169, 192, 0, 0, 0, 0}, 16, 112, 0, LIGHT, 160},
    {"light to lowest neighbour", {104, 157, 173, 194, 0, 0, 0, 0}, 16, 112, 0, LIGHT, 160},
    {"floor up by the shortest lower texture", {30, 96, 158, 0, 0, 0, 0, 0}, 16, 112, 64, FLOOR, 80},
    {"floor up by the shortest lower texture (176)", {0, 0, 176, 0, 0, 0, 0, 0}, 16, 112, 64, FLOOR, 80},
    {"floor down and change", {37, 84, 159, 177, 0, 0, 0, 0}, 64, 128, 64, FLOOR, 0},
    {"floor up 24 and change", {59, 93, 160, 179, 0, 0, 0, 0}, 16, 112, 24, FLOOR, 40},
    {"stairs of 8", {8, 256, 7, 258, 0, 0, 0, 0}, 16, 112, 32, FLOOR, 24},
    {"stairs of 16", {100, 257, 127, 259, 0, 0, 0, 0}, 16, 112, 4, FLOOR, 32},
    {"elevator to the line's front floor", {235, 236, 237, 238, 0, 0, 0, 0}, 16, 112, 4, FLOOR, 0},
    {"ceiling to highest neighbour ceiling", {40, 151, 166, 186, 0, 0, 0, 0}, 16, 112, 48, CEILING, 160},
    {"crusher", {25, 73, 49, 184, 0, 0, 0, 0}, 16, 112, 88, CEILING, 24},
    {"fast crusher", {6, 77, 164, 183, 0, 0, 0, 0}, 16, 112, 44, CEILING, 24},
    {"silent crusher", {141, 150, 165, 185, 0, 0, 0, 0}, 16, 112, 88, CEILING, 24},
};

// Run leaves its findings in the members below, and the table test reads them afterwards. Tests
// that need other heights, versions or things build their map themselves and leave these members
// alone.
class LineSpecials : public test::TSpecialTest {
 protected:
  // Triggers the special on its column's line and runs the tics.
  void Run(const actionrow_t& row, column_t col) {
    // A fresh map for each special keeps movers, buttons and spent lines of the previous run out
    // of this one.
    TMapWriter m = ThreeRooms(row.tfloor, row.tceiling);
    // 200 differs from each light level the table wants (255, 35 and 160), so a light row cannot
    // pass when its action did nothing.
    m.sectors[1].light = 200;
    m.sectors[2].light = 160;
    const bool manual = col == D1 || col == DR;
    if (manual) {
      m.lines[1].special = row.numbers[col];
    } else {
      m.lines[0].special = row.numbers[col];
    }
    LoadMap(m);
    mobj_t* mo = SpawnPlayer(128 * U, 128 * U);
    line_ = manual ? &lines[1] : &lines[0];
    // Must be read before the trigger, which may already swap the texture.
    before_ = sides[line_->sidenum[0]].midtexture;
    switch (col) {
      case W1:
      case WR:
        // The crossing dispatcher takes a line number where the other two take a pointer, hence
        // the subtraction.
        P_TriggerCrossedLine(static_cast<int32_t>(line_ - lines), 0, mo);
        break;
      case G1:
      case GR:
        P_TriggerShotLine(mo, line_);
        break;
      default:
        P_TriggerUsedLine(mo, line_, 0);
        break;
    }
    // Read before the tics run: a repeatable switch turns back after 28 tics, so after a row of 54
    // tics the pressed picture would be gone.
    switched_ = sides[line_->sidenum[0]].midtexture;
    Tic(row.tics);
  }
  line_t* line_ = nullptr;
  int32_t switched_ = 0;
  int32_t before_ = 0;
};

bool manual_column(column_t c) { return c == D1 || c == DR; }

TEST_F(LineSpecials, EachActionByEachTriggerColumn) {
  // Texture numbers fixed by the order of textures in the fixture's data; they have to change if
  // that order does.
  const int32_t off = 2, on = 3;  // SW1OFF, SW1ON
  for (const actionrow_t& row : kActions) {
    for (int32_t c = W1; c <= DR; c++) {
      const int32_t special = row.numbers[c];
      // Many actions have no gun or manual form; 0 marks these gaps, and running them would test a
      // line without a special.
      if (special == 0) continue;
      const column_t col = static_cast<column_t>(c);
      Run(row, col);
      SCOPED_TRACE(std::string(row.name) + " special " + std::to_string(special));
      // Heights are fixed point, so dividing by U gives whole units to match want.
      const int32_t got = row.what == FLOOR     ? Floor(1) / U
                          : row.what == CEILING ? Ceiling(1) / U
                                                : Sec(1).lightlevel;
      EXPECT_EQ(got, row.want);
      // A once kind must clear its line after it acted, and a repeatable one must keep its number.
      // A failed start would show here too, as a once line that is still set.
      const bool once = col == W1 || col == S1 || col == G1 || col == D1;
      EXPECT_EQ(line_->special, once ? 0 : special);
      // Crossed lines and manual doors must leave the wall picture as it was, so for them the
      // picture is compared with the one before the trigger.
      const bool isswitch = col == S1 || col == SR || col == G1 || col == GR;
      EXPECT_EQ(switched_, isswitch ? on : before_);
      if (!manual_column(col)) {
        EXPECT_EQ(before_, off);
      }
      if (col == SR || col == GR) {
        // The button turns back 28 tics after the press.
        Tic(28 - std::min(row.tics, 28));
        // Longer rows are already past the moment of return and are not checked.
        if (row.tics <= 28) {
          EXPECT_EQ(sides[line_->sidenum[0]].midtexture, off);
        }
      }
    }
  }
}

// Door kind 0: up to the lowest neighbour ceiling - 4 at 2.0 a tic, 150
// tics open, then down; platform kind 1: down at 4.0, 105 tics, up. A
// plane reports its arrival on the tic after the one that brought it to
// the destination, and the wait counts from there.
TEST_F(LineSpecials, DoorAndLiftTimings) {
  // The door starts shut at 16 and opens to 128 - 4 = 124, which is 108 units or 54 tics.
  TMapWriter m = ThreeRooms(16, 16);
  m.lines[0].special = 90;
  LoadMap(m);
  mobj_t* mo = SpawnPlayer(128 * U, 128 * U);
  P_TriggerCrossedLine(0, 0, mo);
  EXPECT_EQ(CountSound(SFX_DOROPN), 1);
  struct at_t { int32_t tic; int32_t ceiling; };
  // Tic 54 reaches 124, tic 55 reports it, and 150 tics of waiting end at 205. Tic 206 is the
  // first step down, 54 steps end at 259, and tic 260 reports the arrival and removes the mover.
  const at_t door[] = {{1, 18}, {10, 36}, {53, 122}, {54, 124}, {205, 124}, {206, 122}, {259, 16}, {260, 16}};
  int32_t t = 0;
  for (const at_t& a : door) {
    // The table holds absolute tics in rising order, so each step runs just the difference from
    // the previous entry.
    Tic(a.tic - t);
    t = a.tic;
    EXPECT_EQ(Ceiling(1), a.ceiling * U) << "tic " << a.tic;
  }
  EXPECT_EQ(CountSound(SFX_DORCLS), 1);
  // A cleared pointer is what lets the sector be moved again; a mover left here would keep it
  // busy.
  EXPECT_EQ(Sec(1).ceilingdata, nullptr);
  EXPECT_EQ(lines[0].special, 90);

  TMapWriter l = ThreeRooms(64, 128);
  l.lines[0].special = 10;
  LoadMap(l);
  mo = SpawnPlayer(128 * U, 128 * U);
  P_TriggerCrossedLine(0, 0, mo);
  EXPECT_EQ(lines[0].special, 0);
  EXPECT_EQ(CountSound(SFX_PSTART), 1);
  // The ceiling member holds floor heights here. 64 units at 4.0 take 16 tics, tic 17 reports the
  // arrival, 105 tics of waiting end at 122, and the rise runs from 123 to 138.
  const at_t lift[] = {{1, 60}, {16, 0}, {122, 0}, {123, 4}, {138, 64}, {300, 64}};
  t = 0;
  for (const at_t& a : lift) {
    Tic(a.tic - t);
    t = a.tic;
    EXPECT_EQ(Floor(1), a.ceiling * U) << "tic " << a.tic;
  }
  EXPECT_EQ(Sec(1).floordata, nullptr);
  // One stop at the bottom and one at the top.
  EXPECT_EQ(CountSound(SFX_PSTOP), 2);
}

// Who may trigger: things that are not players only some numbers, the
// listed missiles nothing; use from the back only for 124; secret lines.
TEST_F(LineSpecials, TriggerRules) {
  // Each rule is one trigger by one thing on a fresh map, with the outcome reduced to whether
  // anything happened.
  struct rule_t {
    const char* name;
    int32_t special;
    int32_t how;  // 0 cross, 1 use, 2 shoot
    bool player;
    int32_t missiletype;  // -1 not a missile
    // 0 is the front of the line and 1 the back.
    int32_t side;
    int16_t flags;
    // Game version in force during the trigger; the map itself is loaded at 205.
    int32_t version;
    bool acts;  // the special is used up (once kinds) or the floor moved
  };
  // The missile rows come in pairs with a thing that may pass: type 31 is refused by the lift
  // where type 30 is accepted. The teleport rows look at whether the line was spent, since no
  // floor moves. Special 219 is tried on both sides of version 116, where the extended numbers
  // begin to act.
  const rule_t rules[] = {
      {"monster crosses lift", 10, 0, false, -1, 0, 0, 205, true},
      {"monster crosses floor", 38, 0, false, -1, 0, 0, 205, false},
      {"monster crosses teleport", 39, 0, false, -1, 0, 0, 115, true},
      {"rocket crosses teleport", 39, 0, false, 33, 0, 0, 115, false},
      {"bruiser shot crosses teleport", 39, 0, false, 16, 0, 0, 115, false},
      {"imp shot crosses lift", 10, 0, false, 31, 0, 0, 205, false},
      {"other missile crosses lift", 10, 0, false, 30, 0, 0, 205, true},
      {"player uses from the back", 21, 1, true, -1, 1, 0, 205, false},
      {"player uses from the front", 21, 1, true, -1, 0, 0, 205, true},
      {"monster uses switch lift", 21, 1, false, -1, 0, 0, 205, false},
      {"monster shoots floor switch", 24, 2, false, -1, 0, 0, 205, false},
      {"player shoots floor switch", 24, 2, true, -1, 0, 0, 205, true},
      {"extended cross below 116", 219, 0, true, -1, 0, 0, 115, false},
      {"extended cross at 205", 219, 0, true, -1, 0, 0, 205, true},
  };
  for (const rule_t& r : rules) {
    SCOPED_TRACE(r.name);
    Version(205);
    TMapWriter m = ThreeRooms(64, 128);
    m.lines[0].special = r.special;
    m.lines[0].flags = static_cast<int16_t>(m.lines[0].flags | r.flags);
    LoadMap(m);
    // Set after loading, so that the version affects the trigger and not the way the map is set
    // up.
    Version(r.version);
    mobj_t* mo = r.player ? SpawnPlayer(128 * U, 128 * U) : Spawn(128 * U, 128 * U);
    // Changing the type of an already spawned thing is enough to have the dispatcher treat it as
    // that missile.
    if (r.missiletype >= 0) mo->type = r.missiletype;
    if (r.how == 0) P_TriggerCrossedLine(0, r.side, mo);
    else if (r.how == 1) P_TriggerUsedLine(mo, &lines[0], r.side);
    else P_TriggerShotLine(mo, &lines[0]);
    // No tic has run since the trigger, so a mover that was started is still attached to the
    // sector.
    const bool moved = Sec(1).floordata != nullptr;
    const bool used = lines[0].special == 0;
    // Either sign counts: a teleport spends its line without touching the floor.
    EXPECT_EQ(moved || used, r.acts);
    Version(205);
  }
}

// The dispatcher's return value is checked together with the door, so a refused use must both
// return false and start nothing.
TEST_F(LineSpecials, UseFromTheBackAndSecretLines) {
  TMapWriter m = ThreeRooms(16, 16);
  m.lines[1].special = 1;
  LoadMap(m);
  mobj_t* monster = Spawn(128 * U, 128 * U);
  EXPECT_FALSE(P_TriggerUsedLine(monster, &lines[1], 1));
  EXPECT_EQ(Sec(1).ceilingdata, nullptr);
  // Secret exit 124 is taken from either side.
  lines[1].special = 124;
  mobj_t* mo = SpawnPlayer(128 * U, 128 * U);
  EXPECT_TRUE(P_TriggerUsedLine(mo, &lines[1], 1));
  // The door number goes back on the line for the secret flag checks.
  lines[1].special = 1;
  lines[1].flags |= ML_SECRET;
  EXPECT_FALSE(P_TriggerUsedLine(monster, &lines[1], 0));
  EXPECT_EQ(Sec(1).ceilingdata, nullptr);
  // The same monster on the same side now succeeds, which shows that the flag alone caused the
  // refusal above.
  lines[1].flags &= ~ML_SECRET;
  EXPECT_TRUE(P_TriggerUsedLine(monster, &lines[1], 0));
  EXPECT_NE(Sec(1).ceilingdata, nullptr);
}

// Tag 0: from 116 only the listed numbers act; below, any does (on no
// sector). A W1 whose sectors are busy stays at 205 and is cleared at 115.
TEST_F(LineSpecials, TagZeroAndBusyOnceLines) {
  struct tagcase_t { int32_t version; int32_t special; bool cleared; };
  // 12 is on the list of numbers allowed without a tag and 38 is not, so only the pair of 205 and
  // 38 leaves the line set.
  const tagcase_t cases[] = {{205, 38, false}, {115, 38, true}, {205, 12, true}, {115, 12, true}};
  for (const tagcase_t& c : cases) {
    Version(205);
    TMapWriter m = ThreeRooms(64, 128);
    m.lines[0].special = c.special;
    m.lines[0].tag = 0;
    LoadMap(m);
    Version(c.version);
    mobj_t* mo = SpawnPlayer(128 * U, 128 * U);
    P_TriggerCrossedLine(0, 0, mo);
    EXPECT_EQ(lines[0].special == 0, c.cleared) << c.version << " " << c.special;
    // The target has a tag of its own, so it must stay still even in the cases where the line is
    // spent.
    EXPECT_EQ(Sec(1).floordata, nullptr);
  }
  for (int32_t version : {205, 115}) {
    Version(205);
    TMapWriter m = ThreeRooms(64, 128);
    m.lines[0].special = 38;
    LoadMap(m);
    Version(version);
    mobj_t* mo = SpawnPlayer(128 * U, 128 * U);
    // The tagged floor is busy rising 24.
    ASSERT_TRUE(P_StartFloorMover(&lines[0], FK_RAISEFLOOR24));
    P_TriggerCrossedLine(0, 0, mo);
    // Nothing could start on the busy sector. Version 205 keeps the special for another try, while
    // 115 spends it although the crossing had no effect.
    EXPECT_EQ(lines[0].special, version == 205 ? 38 : 0) << version;
    if (version == 205) {
      // Retried once the floor is free again.
      Tic(30);
      // Rising 24 at 1.0 a tic takes 24 tics and one more to report the arrival, so 30 are enough
      // to free the sector.
      ASSERT_EQ(Sec(1).floordata, nullptr);
      P_TriggerCrossedLine(0, 0, mo);
      EXPECT_EQ(lines[0].special, 0);
      EXPECT_NE(Sec(1).floordata, nullptr);
    }
  }
  Version(205);
}

// 40 starts the ceiling and, below 116, tries the floor too (which the
// busy rule of those versions then refuses, the ceiling mover being
// there); 151 starts both; 166 starts the floor only when no ceiling
// started.
TEST_F(LineSpecials, CeilingAndFloorRows) {
  // The two flags say which planes must have a mover directly after the trigger.
  struct cfcase_t { int32_t special; int32_t version; bool ceiling, floor; };
  const cfcase_t cases[] = {{40, 205, true, false}, {40, 115, true, false}, {151, 205, true, true},
                            {166, 205, true, false}};
  for (const cfcase_t& c : cases) {
    Version(205);
    TMapWriter m = ThreeRooms(16, 112);
    m.lines[0].special = c.special;
    LoadMap(m);
    Version(c.version);
    mobj_t* mo = SpawnPlayer(128 * U, 128 * U);
    // 166 is a switch, while 40 and 151 are crossed lines.
    if (c.special == 166) P_TriggerUsedLine(mo, &lines[0], 0);
    else P_TriggerCrossedLine(0, 0, mo);
    EXPECT_EQ(Sec(1).ceilingdata != nullptr, c.ceiling) << c.special << " " << c.version;
    // An own floor mover is wanted: one mover registered for both planes would not count as a
    // separate floor action.
    EXPECT_EQ(Sec(1).floordata != nullptr && Sec(1).floordata != Sec(1).ceilingdata, c.floor)
        << c.special << " " << c.version;
  }
  Version(205);
  // With the ceiling busy, 166 lowers the floor instead.
  TMapWriter m = ThreeRooms(16, 112);
  m.lines[0].special = 166;
  LoadMap(m);
  mobj_t* mo = SpawnPlayer(128 * U, 128 * U);
  // Occupies the ceiling first, so that the ceiling half of 166 cannot start and the floor half
  // gets its turn.
  ASSERT_TRUE(P_StartCeilingMover(&lines[0], CK_LOWERTOFLOOR));
  P_TriggerUsedLine(mo, &lines[0], 0);
  EXPECT_NE(Sec(1).floordata, nullptr);
  // The floor alone counts as success, so the once switch is spent.
  EXPECT_EQ(lines[0].special, 0);
}

// Keyed doors: the messages, "oof" and the door by key.
TEST_F(LineSpecials, KeyedDoors) {
  // Each case is one use of a locked line by a player with at most one key; message is empty when
  // the door opens.
  struct keycase_t {
    int32_t special;
    bool manual;
    int32_t card;  // -1 none
    bool opens;
    const char* message;
  };
  // From 0x3800 up the lock is part of the number: the value shifted left by 6 selects the key,
  // here 2 for the blue card, 7 for all six and 0 for any. The term GT_S1 * 0 adds nothing, so
  // that row is 0x3883 and refuses the blue skull. Adding 0x200 gives 0x3A83, where the skull does
  // as well as the card.
  const keycase_t cases[] = {
      {26, true, -1, false, "You need a blue key to open this door"},
      {26, true, it_blueskull, true, ""},
      {27, true, it_redcard, false, "You need a yellow key to open this door"},
      {28, true, it_redskull, true, ""},
      {32, true, it_bluecard, true, ""},
      {99, false, -1, false, "You need a blue key to activate this object"},
      {134, false, it_redcard, true, ""},
      {136, false, it_bluecard, false, "You need a yellow key to activate this object"},
      {0x3800 + (2 << 6) + GT_S1 * 0 + 3, false, it_blueskull, false, "You need a blue card to open this door"},
      {0x3800 + (2 << 6) + 0x200 + 3, false, it_blueskull, true, ""},
      {0x3800 + (7 << 6) + 3, false, it_redcard, false, "You need all six keys to open this door"},
      {0x3800 + (0 << 6) + 3, false, it_yellowskull, true, ""},
      {0x3800 + (0 << 6) + 3, false, -1, false, "Any key will open this door"},
  };
  for (const keycase_t& c : cases) {
    SCOPED_TRACE(c.special);
    TMapWriter m = ThreeRooms(16, 16);
    m.lines[c.manual ? 1 : 0].special = c.special;
    LoadMap(m);
    mobj_t* mo = SpawnPlayer(128 * U, 128 * U);
    // The loop never takes a key or message away, so the rows count on loading and spawning to
    // give a player with neither.
    if (c.card >= 0) players[0].cards[c.card] = 1;
    P_TriggerUsedLine(mo, &lines[c.manual ? 1 : 0], 0);
    EXPECT_EQ(Sec(1).ceilingdata != nullptr, c.opens);
    EXPECT_EQ(players[0].message, c.message);
    // Numbers from 0x3800 up refuse with a message but without the sound.
    const bool classic = c.special < 0x3800;
    EXPECT_EQ(CountSound(SFX_OOF), !c.opens && classic ? 1 : 0);
    // A monster opens no keyed door.
    if (c.opens) {
      // Loading again shuts the door and restores the special, so a door found still means that
      // the monster was refused.
      LoadMap(m);
      mobj_t* monster = Spawn(128 * U, 128 * U);
      P_TriggerUsedLine(monster, &lines[c.manual ? 1 : 0], 0);
      EXPECT_EQ(Sec(1).ceilingdata, nullptr);
    }
  }
}

// A manual door pressed while it opens is closed by a player; a monster
// leaves an opening door alone and reopens a closing one.
TEST_F(LineSpecials, ManualDoorTurnsAround) {
  TMapWriter m = ThreeRooms(16, 16);
  m.lines[1].special = 1;
  LoadMap(m);
  mobj_t* mo = SpawnPlayer(128 * U, 128 * U);
  mobj_t* monster = Spawn(160 * U, 128 * U);
  P_TriggerUsedLine(mo, &lines[1], 0);
  // The pointer is good only while this mover lives; it is not used after the 300 tics below, by
  // which time the door is gone.
  auto* door = static_cast<doormover_t*>(Sec(1).ceilingdata);
  ASSERT_NE(door, nullptr);
  // At 2.0 a tic the ceiling is at 26, well short of 124, so the door is still opening when it is
  // used again.
  Tic(5);
  P_TriggerUsedLine(monster, &lines[1], 0);
  EXPECT_EQ(door->direction, 1);
  P_TriggerUsedLine(mo, &lines[1], 0);
  EXPECT_EQ(door->direction, -1);
  P_TriggerUsedLine(monster, &lines[1], 0);
  EXPECT_EQ(door->direction, 1);
  // A ceiling mover that is not a door is left alone.
  Tic(300);
  // From 26 the door needs 49 tics up, 1 to report, 150 open, 54 down and 1 more to report, 255 in
  // all, so 300 leave the sector free.
  ASSERT_EQ(Sec(1).ceilingdata, nullptr);
  P_StartCeilingMover(&lines[0], CK_RAISETOHIGHEST);
  auto* c = static_cast<ceilingmover_t*>(Sec(1).ceilingdata);
  ASSERT_NE(c, nullptr);
  // A copy, because c points at the live mover that the use below might alter.
  const ceilingmover_t before = *c;
  P_TriggerUsedLine(mo, &lines[1], 0);
  EXPECT_EQ(c->direction, before.direction);
  EXPECT_EQ(c->speed, before.speed);
}

// The exits: switches change first, crossed exits stay on the line.
TEST_F(LineSpecials, Exits) {
  // how is 0 for crossing, 1 for using and 2 for shooting; a sound of -1 means that sounds are not
  // checked.
  struct exitcase_t { int32_t special; int32_t how; bool secret; int32_t sound; };
  const exitcase_t cases[] = {{11, 1, false, SFX_SWTCHX}, {51, 1, true, SFX_SWTCHN}, {52, 0, false, -1},
                              {124, 0, true, -1},         {197, 2, false, SFX_SWTCHN}, {198, 2, true, SFX_SWTCHN}};
  for (const exitcase_t& c : cases) {
    LoadMap(ThreeRooms());
    lines[0].special = static_cast<int16_t>(c.special);
    mobj_t* mo = SpawnPlayer(128 * U, 128 * U);
    gameaction = ga_nothing;
    // Starts as the opposite of the wanted value, so the exit has to write it for the normal and
    // the secret kind alike.
    secretexit = !c.secret;
    if (c.how == 0) P_TriggerCrossedLine(0, 0, mo);
    else if (c.how == 1) P_TriggerUsedLine(mo, &lines[0], 0);
    else P_TriggerShotLine(mo, &lines[0]);
    EXPECT_EQ(gameaction, ga_completed) << c.special;
    EXPECT_EQ(secretexit, c.secret) << c.special;
    // Used and shot exits are once switches and are spent, whereas 52 and 124 keep their number
    // when crossed.
    EXPECT_EQ(lines[0].special, c.how == 0 ? c.special : 0) << c.special;
    if (c.sound >= 0) {
      // Exactly one sound: the switch must be heard once and the exit adds none of its own.
      ASSERT_EQ(Sounds().size(), 1u) << c.special;
      EXPECT_EQ(Sounds()[0].sound, c.sound) << c.special;
    }
    // Clears the pending level end so that it does not reach the next map or test.
    gameaction = ga_nothing;
  }
}

}  // namespace

}  // namespace quarn
