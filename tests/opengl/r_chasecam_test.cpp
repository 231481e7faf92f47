// The eye movers of the view set-up on a fixture map: the chase camera
// behind and above the car, pulled in against walls and held under low
// ceilings; the earthquake's shake; the teleport pull-back's glide.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/m_defs.h"
#include "base/m_rnd.h"
#include "definitions/deh_main.h"
#include "definitions/info.h"
#include "definitions/sc_actordef.h"
#include "definitions/sc_states.h"
#include "opengl/r_chasecam.h"
#include "opengl/r_main.h"
#include "play/d_player.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "play/level_fixture.h"
#include "play/p_actions.h"
#include "play/p_inter.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_sight.h"
#include "play/p_tick.h"
#include "screens/d_strings.h"

namespace quarn {
namespace {

using test::TMapWriter;

constexpr fixed_t U = FRACUNIT;

constexpr const char* kActors =
    "ACTOR Racer 3200\n"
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

// A hall of 1024 x 256 (floor 0, ceiling 128) open at its east end into a
// room of 256 x 256 whose ceiling is 40.
TMapWriter HallAndLowRoom() {
  TMapWriter m;
  const int32_t hall = m.Sector(0, 128), low = m.Sector(0, 40);
  const int32_t a = m.Vertex(0, 0), b = m.Vertex(0, 256), c = m.Vertex(1024, 256), d = m.Vertex(1024, 0);
  const int32_t e = m.Vertex(1280, 256), f = m.Vertex(1280, 0);
  m.Wall(a, b, hall);
  m.Wall(b, c, hall);
  m.Wall(d, a, hall);
  m.TwoSided(c, d, hall, low);
  m.Wall(c, e, low);
  m.Wall(e, f, low);
  m.Wall(f, d, low);
  return m;
}

class ChaseCamera : public test::TLevelTest {
 protected:
  void SetUp() override {
    test::TLevelTest::SetUp();
    P_RegisterDEHTables();
    D_InitTexts();
    I_InitInfo(true);
    Info_InitStateOwners();
    DEH_Init();
    SC_InitStateNames();
    SC_Init();
    MObj_Init();
    SC_Play = P_ActorServices();
    SC_ParseActordefLump(kActors);
    racer_ = Info_GetMobjNumForName("Racer");
    ASSERT_GE(racer_, 0);
    R_InitTables();
    chasecamera = true;
    chasecamera_viewxy = 72;
    chasecamera_viewz = 16;
    MountMap(HallAndLowRoom().Lumps("E1M1"));
    ASSERT_EQ(Load(), "");
    Take();
  }
  void TearDown() override {
    players[0].mo = nullptr;
    players[0].viewfx1 = players[0].viewfx2 = 0;
    viewplayer = nullptr;
    chasecamera = true;
    chasecamera_viewxy = 72;
    chasecamera_viewz = 16;
    P_ClearThinkerList();
    MObj_ShutDown();
    SC_ShutDown();
    DEH_ShutDown();
    SC_ShutDownStateNames();
    Info_ShutDown();
    test::TLevelTest::TearDown();
  }
  // The car at (x, y) in map units facing the angle, its eye `eye` above
  // the floor; the view set up from it.
  void ViewFrom(double x, double y, angle_t angle, int32_t eye = 41) {
    if (car_ == nullptr) {
      car_ = P_CreateMobj(static_cast<fixed_t>(x * U), static_cast<fixed_t>(y * U), ONFLOORZ, racer_, nullptr);
      car_->player = &players[0];
      players[0].mo = car_;
    }
    P_UnlinkMobj(car_);
    car_->x = static_cast<fixed_t>(x * U);
    car_->y = static_cast<fixed_t>(y * U);
    P_LinkMobj(car_);
    car_->angle = angle;
    players[0].lookangle = 0;
    players[0].eyez = eye * U;
    R_SetupView(&players[0]);
  }
  int32_t racer_ = -1;
  mobj_t* car_ = nullptr;
};

TEST_F(ChaseCamera, SitsBehindAndAboveTheCarWhenFree) {
  struct Case {
    const char* what;
    angle_t angle;
    fixed_t wantdx, wantdy;
  };
  const Case cases[] = {
      {"facing east", 0, -72 * U, 0},
      {"facing west", ANG180, 72 * U, 0},
      {"facing north", ANG90, 0, -72 * U},
  };
  for (const Case& c : cases) {
    ViewFrom(512, 128, c.angle);
    EXPECT_EQ(viewx - car_->x, c.wantdx) << c.what;
    EXPECT_EQ(viewy - car_->y, c.wantdy) << c.what;
    EXPECT_EQ(viewz, 57 * U) << c.what;
  }
  chasecamera_viewxy = 0;
  ViewFrom(512, 128, ANG45);
  EXPECT_EQ(viewx, car_->x);
  EXPECT_EQ(viewy, car_->y);
  EXPECT_EQ(viewz, 57 * U);
  chasecamera = false;
  ViewFrom(512, 128, 0);
  EXPECT_EQ(viewx, car_->x);
  EXPECT_EQ(viewz, 41 * U);
}

TEST_F(ChaseCamera, ComesInAgainstAWallUntilItSeesTheCar) {
  // The car's back 20 units from the west wall: each try comes in by
  // 31/32 until the eye is inside the hall.
  ViewFrom(20, 128, 0);
  const double behind = (car_->x - viewx) / 65536.0;
  EXPECT_LT(behind, 20.0);
  EXPECT_GE(behind * 32.0 / 31.0, 19.0);
  EXPECT_GT(viewx, 0);
  EXPECT_TRUE(P_SightCheckFromPoint(viewx, viewy, viewz, car_));
  EXPECT_EQ(viewy, car_->y);

  // 4 units from it no try is inside: the 65th place, about 0.13 of the
  // full distance.
  ViewFrom(4, 128, 0);
  const double last = (car_->x - viewx) / 65536.0;
  EXPECT_NEAR(last, 72.0 * std::pow(31.0 / 32.0, 64), 0.1);
  EXPECT_LT(viewx, 0);
}

TEST_F(ChaseCamera, IsHeldUnderALowCeilingAndAboveTheFloor) {
  // Ceiling 40: the eye 8 units and one step below it.
  ViewFrom(1200, 128, 0, 30);
  EXPECT_EQ(viewx, car_->x - 72 * U);
  EXPECT_EQ(viewz, 32 * U - 1);
  // Asked to sit below the floor: 8 units above it.
  chasecamera_viewz = -100;
  ViewFrom(512, 128, 0, 41);
  EXPECT_EQ(viewz, 8 * U);
}

TEST_F(ChaseCamera, OutlandishSettingsKeepTheEyeInTheMap) {
  struct Case {
    int32_t xy, z;
  };
  for (const Case& c : {Case{-500, 16}, Case{100000, 16}, Case{72, 100000}, Case{-100000, -100000}}) {
    chasecamera_viewxy = c.xy;
    chasecamera_viewz = c.z;
    ViewFrom(512, 128, ANG45 / 3);
    EXPECT_GE(viewz, 8 * U) << c.xy << " " << c.z;
    EXPECT_LE(viewz, 128 * U) << c.xy << " " << c.z;
  }
}

TEST_F(ChaseCamera, EarthquakeShakesByTheRandomTableBlendedByItsFraction) {
  chasecamera = false;
  auto offset = [](int32_t whole) {
    // The offsets of one whole counter value: the two bytes after it.
    return std::pair<fixed_t, fixed_t>((4 - rndtable[(whole + 1) & 255] % 8) * U,
                                       (4 - rndtable[(whole + 2) & 255] % 8) * U);
  };
  players[0].viewfx2 = 3 * U;
  ViewFrom(512, 128, 0);
  EXPECT_EQ(viewx - car_->x, offset(3).first);
  EXPECT_EQ(viewy - car_->y, offset(3).second);

  players[0].viewfx2 = 3 * U + U / 2;
  ViewFrom(512, 128, 0);
  EXPECT_EQ(viewx - car_->x, (offset(3).first + offset(4).first) / 2);
  EXPECT_EQ(viewy - car_->y, (offset(3).second + offset(4).second) / 2);

  // Just below a whole value it is nearly at that value's offset: no jump.
  players[0].viewfx2 = 4 * U - 1;
  ViewFrom(512, 128, 0);
  const fixed_t before = viewx;
  players[0].viewfx2 = 4 * U;
  ViewFrom(512, 128, 0);
  EXPECT_LE(std::abs(viewx - before), 8);

  players[0].viewfx2 = 0;
  ViewFrom(512, 128, 0);
  EXPECT_EQ(viewx, car_->x);
}

TEST_F(ChaseCamera, PullBackStartsFifteenBehindAndGlidesInFifteenTics) {
  chasecamera = false;
  players[0].viewfx1 = 15 * U;
  ViewFrom(512, 128, 0);
  EXPECT_EQ(car_->x - viewx, 15 * U);
  fixed_t last = car_->x - viewx;
  fixed_t laststep = INT32_MAX;
  for (int32_t tic = 14; tic >= 0; --tic) {
    players[0].viewfx1 = tic * U;
    ViewFrom(512, 128, 0);
    const fixed_t behind = car_->x - viewx;
    // It slows as it arrives: each step shorter than the one before.
    EXPECT_LT(last - behind, laststep) << tic;
    EXPECT_LT(behind, last) << tic;
    laststep = last - behind;
    last = behind;
  }
  EXPECT_EQ(last, 0);
  players[0].viewfx1 = 15 * U;
  ViewFrom(512, 128, ANG90);
  EXPECT_EQ(car_->y - viewy, 15 * U);
  EXPECT_EQ(viewx, car_->x);
}

}  // namespace
}  // namespace quarn
