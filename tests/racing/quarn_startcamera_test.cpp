// The chase camera on the project's first generated track, the player's
// car on its start place: the eye sits behind and above the car where
// nothing is in the way, and always ends where it sees the car.
#include <gtest/gtest.h>

#include <cmath>

#include "base/m_defs.h"
#include "opengl/r_chasecam.h"
#include "opengl/r_main.h"
#include "play/p_sight.h"
#include "race_fixture.h"

namespace quarn {
namespace {

constexpr fixed_t U = FRACUNIT;

class StartCamera : public test::TRaceTest {
 protected:
  void SetUp() override {
    TRaceTest::SetUp();
    MountTracks();
    R_InitTables();
    ASSERT_EQ(Load(1, 1), "");
    car_ = players[0].mo;
    ASSERT_NE(car_, nullptr);
  }
  void TearDown() override {
    chasecamera = true;
    chasecamera_viewxy = 72;
    chasecamera_viewz = 16;
    viewplayer = nullptr;
    TRaceTest::TearDown();
  }
  // The view set up with the chase camera on or off.
  static void View(bool chase, int32_t xy = 72, int32_t z = 16) {
    chasecamera = chase;
    chasecamera_viewxy = xy;
    chasecamera_viewz = z;
    R_SetupView(&players[0]);
  }
  mobj_t* car_ = nullptr;
};

TEST_F(StartCamera, SitsSeventyTwoBehindAndSixteenAboveTheEye) {
  View(false);
  const fixed_t eyex = viewx, eyey = viewy, eyez = viewz;
  const angle_t angle = viewangle;
  EXPECT_EQ(eyex, car_->x);
  EXPECT_EQ(eyey, car_->y);
  EXPECT_GT(eyez, car_->z);

  View(true);
  EXPECT_EQ(viewangle, angle);
  const uint32_t behind = (angle + ANG180) >> 16;
  EXPECT_EQ(viewx, eyex + cosinetable65536[behind] * 72);
  EXPECT_EQ(viewy, eyey + sinetable65536[behind] * 72);
  EXPECT_EQ(viewz, eyez + 16 * U);
  EXPECT_NEAR(std::hypot((viewx - car_->x) / 65536.0, (viewy - car_->y) / 65536.0), 72.0, 0.01);
  // Behind: against the car's heading.
  const double ahead = std::cos(car_->angle * (M_PI / 2147483648.0)) * (viewx - car_->x) +
                       std::sin(car_->angle * (M_PI / 2147483648.0)) * (viewy - car_->y);
  EXPECT_LT(ahead, 0);
  EXPECT_TRUE(P_SightCheckFromPoint(viewx, viewy, viewz, car_));
  subsector_t* ss = R_PointInSubSector(viewx, viewy);
  ASSERT_NE(ss, nullptr);
  EXPECT_LT(viewz, ss->sector->ceilingheight);
  EXPECT_GT(viewz, ss->sector->floorheight);
}

TEST_F(StartCamera, AFarSettingIsPulledInUntilTheCarIsInSight) {
  // Far enough behind the start to reach past the track's walls.
  View(true, 6000, 16);
  const double behind = std::hypot((viewx - car_->x) / 65536.0, (viewy - car_->y) / 65536.0);
  EXPECT_LT(behind, 6000.0);
  // Each try comes in by 31/32: some whole number of tries short of the last.
  const double tries = std::log(behind / 6000.0) / std::log(31.0 / 32.0);
  EXPECT_NEAR(tries, std::round(tries), 0.05);
  EXPECT_LT(tries, CHASECAMERATRIES - 1.5);
  EXPECT_TRUE(P_SightCheckFromPoint(viewx, viewy, viewz, car_));
  subsector_t* ss = R_PointInSubSector(viewx, viewy);
  ASSERT_NE(ss, nullptr);
  EXPECT_LE(viewz, ss->sector->ceilingheight);
  EXPECT_GE(viewz, ss->sector->floorheight);
}

}  // namespace
}  // namespace quarn
