#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <utility>
#include <vector>
#include <fstream>
#include <string>

#include "base/c_cmds.h"
#include "p_map_fixture.h"
#include "platform/sys_process.h"
#include "play/p_setup.h"
#include "racing/quarn_xlat_wad.h"
#include "support/test_support.h"

namespace quarn {

namespace {

using test::U;

// The missile of the end-to-end run (tests/e2e/things_test.cpp): it takes
// the summoner's facing on its first tic and writes a line each tic it
// flies and one when it bursts.
constexpr const char* kDart =
    "ACTOR Dart\n"
    "{\n"
    "  Radius 4\n"
    "  Height 8\n"
    "  +MISSILE\n"
    "  +NOGRAVITY\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    TNT1 A 1\n"
    "    TNT1 A 0 ThrustXY(8, 0)\n"
    "    Goto See\n"
    "  See:\n"
    "    TNT1 A 1 ConsoleCommand(writeln, \"fly\")\n"
    "    Loop\n"
    "  Death:\n"
    "    TNT1 A 8 ConsoleCommand(writeln, \"burst\")\n"
    "    Stop\n"
    "  }\n"
    "}\n";

// Along the ray from (x, y) in the direction of the angle: the distance to
// the first line the dart cannot pass (no back side, or no opening), and
// how many blocking two-sided lines it passes before.
struct path_t {
  double wall = -1;
  int32_t fences = 0;
};
path_t PathToWall(fixed_t x, fixed_t y, angle_t angle) {
  const double px = static_cast<double>(x) / FRACUNIT, py = static_cast<double>(y) / FRACUNIT;
  const double a = static_cast<double>(angle) / 4294967296.0 * 2 * 3.14159265358979323846;
  const double dx = std::cos(a), dy = std::sin(a);
  std::vector<std::pair<double, const line_t*>> hits;
  for (int32_t i = 0; i < numlines; i++) {
    const line_t& l = lines[i];
    const double x1 = static_cast<double>(l.v1->x) / FRACUNIT, y1 = static_cast<double>(l.v1->y) / FRACUNIT;
    const double ex = static_cast<double>(l.v2->x) / FRACUNIT - x1, ey = static_cast<double>(l.v2->y) / FRACUNIT - y1;
    const double den = dx * ey - dy * ex;
    if (std::fabs(den) < 1e-9) continue;
    const double t = ((x1 - px) * ey - (y1 - py) * ex) / den;
    const double u = ((x1 - px) * dy - (y1 - py) * dx) / den;
    if (t > 0 && u >= 0 && u <= 1) hits.push_back({t, &l});
  }
  std::sort(hits.begin(), hits.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
  path_t path;
  for (const auto& [t, l] : hits) {
    const bool closed = l->backsector == nullptr ||
                        std::min(l->frontsector->ceilingheight, l->backsector->ceilingheight) -
                                std::max(l->frontsector->floorheight, l->backsector->floorheight) <
                            8 * FRACUNIT;
    if (closed) {
      path.wall = t;
      return path;
    }
    if ((l->flags & ML_BLOCKING) != 0) path.fences++;
  }
  return path;
}

class TrackMissile : public test::MapMovement {
 protected:
  void SetUp() override {
    test::MapMovement::SetUp();
    int32_t code = -1;
    const int32_t pid = Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"},
                                         folder_.Path(), folder_.Path() + "/legacydata.out");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(Sys_WaitProcess(pid, 60000, code));
    ASSERT_EQ(code, 0);
    TDMemoryStream stream;
    QB_ConvertVOZToWAD("QUARNB.VOZ", stream);
    std::ofstream f("tracks.wad", std::ios::binary);
    f.write(reinterpret_cast<const char*>(stream.Memory()), stream.Size());
  }
};

TEST_F(TrackMissile, ASummonedMissileFliesThroughTheFencesToTheOuterWall) {
  Unmount();
  files_.Add("tracks.wad");
  W_InitMultipleFiles(files_);
  R_InitData();
  SC_ParseActordefLump(kDart);
  playeringame[0] = true;
  consoleplayer = 0;
  ASSERT_EQ(Load(1, 1), "");
  ASSERT_NE(players[0].mo, nullptr);
  gamestate = GS_LEVEL;
  Take();
  P_CmdSummon("dart", "");
  const std::string said = Take();
  ASSERT_NE(said.find("summon: mobj DART spawned"), std::string::npos) << said;
  const int32_t dart = Info_GetMobjNumForName("Dart");
  mobj_t* mo = nullptr;
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
    if (t->function == P_RunMobj && reinterpret_cast<mobj_t*>(t)->type == dart) mo = reinterpret_cast<mobj_t*>(t);
  ASSERT_NE(mo, nullptr);
  const fixed_t startx = mo->x, starty = mo->y;

  int32_t tics = 0;
  const int32_t death = SC_GetStateFromLabel(dart, "Death");
  while (tics < 2000) {
    Tic();
    tics++;
    ASSERT_FALSE(P_MobjRemoved(mo)) << "tic " << tics << " at " << mo->x / U << "," << mo->y / U;
    if (P_MobjStateNum(mo) == death) break;
  }
  ASSERT_EQ(P_MobjStateNum(mo), death);
  // The path: 8 units a tic from the second tic on, until the box would
  // cross the first line it cannot pass.
  const double moved = std::hypot(static_cast<double>(mo->x - startx), static_cast<double>(mo->y - starty)) / U;
  const path_t path = PathToWall(startx, starty, mo->angle);
  ASSERT_GT(path.wall, 0);
  EXPECT_GT(path.fences, 0);
  const double distance = path.wall;
  // It stopped within one step and the box's reach of the wall.
  EXPECT_LE(moved, distance);
  EXPECT_GT(moved, distance - 8 - 4 * 1.5 - 1);
  // The first tic stands, then one step each tic, and the burst on the tic
  // whose step is refused.
  EXPECT_EQ(tics, static_cast<int32_t>(std::lround(moved / 8)) + 2);
  // The end-to-end run (tests/e2e/missile_test.cpp) counts tics - 1 "fly"
  // lines for this path.
  EXPECT_EQ(tics, 527);
  playeringame[0] = false;
}

}  // namespace

}  // namespace quarn

namespace quarn {

namespace {

using test::U;

// The lines of the cells a box at (x, y) reaches whose box overlaps it,
// each once, in the order the blockmap lists them.
std::vector<line_t*> LinesMeetingBox(fixed_t x, fixed_t y, fixed_t radius) {
  const fixed_t left = x - radius, right = x + radius, bottom = y - radius, top = y + radius;
  std::vector<line_t*> met;
  const int32_t xl = std::max(P_MapToBlock(left, bmaporgx), 0);
  const int32_t xh = std::min(P_MapToBlock(right, bmaporgx), bmapwidth - 1);
  const int32_t yl = std::max(P_MapToBlock(bottom, bmaporgy), 0);
  const int32_t yh = std::min(P_MapToBlock(top, bmaporgy), bmapheight - 1);
  for (int32_t bx = xl; bx <= xh; bx++)
    for (int32_t by = yl; by <= yh; by++)
      for (const int32_t* list = blockmaplump + blockmap[by * bmapwidth + bx]; *list != -1; list++) {
        if (*list < 0 || *list >= numlines) continue;
        line_t* ld = &lines[*list];
        if (right <= ld->bbox[BOXLEFT] || left >= ld->bbox[BOXRIGHT] || top <= ld->bbox[BOXBOTTOM] ||
            bottom >= ld->bbox[BOXTOP])
          continue;
        if (std::find(met.begin(), met.end(), ld) == met.end()) met.push_back(ld);
      }
  return met;
}

}  // namespace

// Objects of several sizes wander over the generated tracks in small steps,
// as cars do, so that the check passes over the boxes it noted as meeting
// no line: at every place it records the lines across the box that the
// plain walk of the blockmap's lists finds, in its order, and when the
// plain walk meets none it meets none either.
TEST_F(TrackMissile, ThePositionCheckMeetsTheLinesThePlainBlockmapWalkMeets) {
  Unmount();
  files_.Add("tracks.wad");
  W_InitMultipleFiles(files_);
  R_InitData();
  const fixed_t radii[] = {4 * U, 16 * U, 32 * U, 60 * U};
  for (int32_t map = 1; map <= 3; map++) {
    ASSERT_EQ(Load(1, map), "") << map;
    // Only the lines are looked at.
    TSavedValue<blockthings_t*> nothings(blockthings, nullptr);
    mobj_t* mo = Spawn(0, 0);
    mo->flags &= ~(MF_NOCLIP | MF_SOLID);
    uint32_t seed = 2024u + map;
    auto next = [&seed](uint32_t range) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % range;
    };
    const int64_t width = int64_t{bmapwidth} * 128, height = int64_t{bmapheight} * 128;
    int32_t empty = 0, met = 0;
    for (int32_t walk = 0; walk < 48; walk++) {
      mo->radius = radii[walk % 4];
      // Every other walk starts beside a line.
      fixed_t x = bmaporgx + static_cast<fixed_t>(next(static_cast<uint32_t>(width))) * U;
      fixed_t y = bmaporgy + static_cast<fixed_t>(next(static_cast<uint32_t>(height))) * U;
      if (walk % 2 == 1) {
        const line_t& l = lines[next(static_cast<uint32_t>(numlines))];
        x = l.v1->x + static_cast<fixed_t>(next(128 * U)) - 64 * U;
        y = l.v1->y + static_cast<fixed_t>(next(128 * U)) - 64 * U;
      }
      for (int32_t step = 0; step < 60; step++) {
        x += (static_cast<fixed_t>(next(48 * U)) - 24 * U);
        y += (static_cast<fixed_t>(next(48 * U)) - 24 * U);
        const std::vector<line_t*> want = LinesMeetingBox(x, y, mo->radius);
        const bool fits = P_FitsAt(mo, x, y);
        const std::string at = "E1M" + std::to_string(map) + " at " + std::to_string(x) + "," + std::to_string(y) +
                               " radius " + std::to_string(mo->radius / U);
        if (want.empty()) {
          empty++;
          EXPECT_TRUE(fits) << at;
          EXPECT_EQ(linerecord.count, 0) << at;
          continue;
        }
        met++;
        // The first line met is looked at whatever follows.
        EXPECT_EQ(want[0]->validcount, checkcount) << at;
        if (!fits) continue;
        std::vector<line_t*> across;
        for (line_t* ld : want)
          if (P_BoxOnLineSide(trial_box, ld) == -1) across.push_back(ld);
        ASSERT_EQ(linerecord.count, static_cast<int32_t>(across.size())) << at;
        for (size_t i = 0; i < across.size() && i < LINERECORDSIZE; i++) EXPECT_EQ(linerecord.lines[i], across[i]) << at;
      }
    }
    // Both kinds of place were met many times.
    EXPECT_GT(empty, 500) << map;
    EXPECT_GT(met, 200) << map;
  }
}

}  // namespace quarn
