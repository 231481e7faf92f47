/*
 * Steers the computer cars. In each tic of a started race the driver shifts gears, finds the path
 * node ahead, picks a full turn left, right or none, and sets brake or throttle from the gap
 * between the distance the car has moved and the node's pace. QB_CarThinker hands these controls
 * straight to the physics step. Turn rates and throttle limits come from a table built once from
 * the car rows and the skill tables.
 */
#include "racing/quarn_driver.h"

#include <algorithm>

#include "play/g_game.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_setup.h"
#include "racing/quarn_carphysics.h"
#include "racing/quarn_cars.h"
#include "racing/quarn_path.h"
#include "racing/quarn_race.h"
#include "play/p_services.h"

namespace quarn {

// A smaller divisor means a faster turn, so the rate falls as the skill rises: 448 / 0.96875 gives
// 462 at skill 0, and 448 / 1.03125 gives 434 at skill 4.
const fixed_t QB_SkillTurnTable[5] = {0xF800, 0xFC00, 0x10000, 0x10400, 0x10800};
// The factor rises with the skill: an acceleration of 8192 becomes 7168 at skill 0 and stays 8192
// at skill 4.
const fixed_t QB_SkillAccelTable[5] = {0xE000, 0xE800, 0xF000, 0xF800, 0x10000};

namespace {

int32_t Skill() { return std::clamp<int32_t>(currentskill, 0, 4); }

int32_t RowIndex(const mobj_t* car) { return car->carinfo >= 0 && car->carinfo < NUMCARINFO ? car->carinfo : 0; }

int32_t TurnRate(int32_t row, int32_t skill) {
  // The shifted turn needs 64 bits. The next line drops the fraction, so 462.45 becomes 462, which
  // as an angle is 462/65536 of a full turn, about 2.5 degrees.
  const int64_t quotient = (static_cast<int64_t>(carinfo[row].turn) << 16) / QB_SkillTurnTable[skill];
  return static_cast<int32_t>((quotient >> 16) << 16);
}

// The turn rate and the full throttle of every car row at every skill, as
// worked out from the fixed tables (made at the first use: no division a
// car and tic).
struct driverrates_t {
  int32_t turn[NUMCARINFO][5];
  fixed_t throttle[NUMCARINFO][5];
};
const driverrates_t& Rates() {
  static const driverrates_t rates = [] {
    driverrates_t r{};
    for (int32_t row = 0; row < NUMCARINFO; ++row)
      for (int32_t skill = 0; skill < 5; ++skill) {
        r.turn[row][skill] = TurnRate(row, skill);
        r.throttle[row][skill] = FixedMul(carinfo[row].acceleration, QB_SkillAccelTable[skill]);
      }
    return r;
  }();
  return rates;
}

}  // namespace

int32_t QB_ComputerTurnRate(const mobj_t* car) { return TurnRate(RowIndex(car), Skill()); }

void QB_ComputerCarControl(mobj_t* car, carcontrol_t& control) {
  if (raceinfo.racing == 0) return;
  QB_AutoGearbox(car);
  // The unsigned subtraction lets the difference wrap at the edge of the coordinate range without
  // signed overflow.
  const fixed_t dx = static_cast<fixed_t>(static_cast<uint32_t>(car->x) - static_cast<uint32_t>(car->startx));
  const fixed_t dy = static_cast<fixed_t>(static_cast<uint32_t>(car->y) - static_cast<uint32_t>(car->starty));
  const int64_t moved = P_ExactDistance(dx, dy);

  const int32_t ahead = QB_FindPathNodeAhead(car);
  // An empty path: the car stands.
  control = carcontrol_t();
  if (ahead < 0) return;
  // prevnode moves on only when the node changes, so it keeps the node the car headed for before
  // this one.
  if (ahead != car->pathnode) {
    car->prevnode = car->pathnode;
    car->pathnode = ahead;
  }
  const racepath_t& point = racepath[car->pathnode];
  fixed_t tx = point.node->x, ty = point.node->y;
  const int64_t pace = static_cast<int64_t>(point.pace) * PACEUNIT;
  // A car exactly on the point has no direction to it, so it aims at the next point; the pace
  // stays that of the point reached.
  if (tx == car->x && ty == car->y) {
    tx = racepath[point.next].node->x;
    ty = racepath[point.next].node->y;
  }

  const driverrates_t& rates = Rates();
  const int32_t rowindex = RowIndex(car), skill = Skill();
  const uint32_t r = static_cast<uint32_t>(rates.turn[rowindex][skill]);
  // The angle runs from the target to the car, so d is half a turn when the car faces the target.
  // Within r of that the car goes straight, as a full step would reach or overshoot the line. With
  // the target 10 degrees to the left d is 190 degrees and the turn is +r.
  const angle_t d = (P_Renderer.R_PointToAngle2(tx, ty, car->x, car->y)) - car->angle;
  if (d < 0x80000000u - r)
    control.turn = -static_cast<int32_t>(r);
  else if (d > 0x80000000u + r)
    control.turn = static_cast<int32_t>(r);
  else
    control.turn = 0;

  const carinfo_t& row = carinfo[rowindex];
  if (moved > pace) {
    // Braking grows with the excess speed and is capped by the row: with a braking of 65536 the
    // cap is reached at 17 map units per tic too fast.
    control.brake = static_cast<fixed_t>(std::min<int64_t>((moved - pace) / 17, row.braking));
  } else if (moved < pace) {
    const fixed_t full = rates.throttle[rowindex][skill];
    // The demand is never more than the missing speed, so it fades out as the car nears the pace.
    // At the exact pace throttle and brake both stay 0.
    control.throttle = static_cast<fixed_t>(std::min<int64_t>(pace - moved, full));
  }
}

void QB_CarThinker(mobj_t* car) {
  carcontrol_t control;
  QB_ComputerCarControl(car, control);
  QB_CarPhysics(car, control);
}

}  // namespace quarn
