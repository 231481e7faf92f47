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
