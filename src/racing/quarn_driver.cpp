#include "racing/quarn_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/tables.h"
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

const fixed_t QB_SkillTurnTable[5] = {0xF800, 0xFC00, 0x10000, 0x10400, 0x10800};
const fixed_t QB_SkillAccelTable[5] = {0xE000, 0xE800, 0xF000, 0xF800, 0x10000};

namespace {

int32_t Skill() { return std::clamp<int32_t>(currentskill, 0, 4); }

int32_t RowIndex(const mobj_t* car) { return car->carinfo >= 0 && car->carinfo < NUMCARINFO ? car->carinfo : 0; }

int32_t TurnRate(int32_t row, int32_t skill) {
  const int64_t quotient = (static_cast<int64_t>(carinfo[row].turn) << 16) / QB_SkillTurnTable[skill];
  return static_cast<int32_t>((quotient >> 16) << 16);
}

// The turn rate and the full throttle of every car row at every skill, as
// worked out from the fixed tables (made at the first use: no division a
// car and tic).
struct driverrates_t {
  int32_t turn[NUMCARINFO][5];
  fixed_t throttle[NUMCARINFO][5];
  // The turn rate's cosine and sine (for the sure side of a target).
  double turncos[NUMCARINFO][5], turnsin[NUMCARINFO][5];
};
const driverrates_t& Rates() {
  static const driverrates_t rates = [] {
    driverrates_t r{};
    for (int32_t row = 0; row < NUMCARINFO; ++row)
      for (int32_t skill = 0; skill < 5; ++skill) {
        r.turn[row][skill] = TurnRate(row, skill);
        r.throttle[row][skill] = FixedMul(carinfo[row].acceleration, QB_SkillAccelTable[skill]);
        const double radians = static_cast<uint32_t>(r.turn[row][skill]) * (6.283185307179586 / 4294967296.0);
        r.turncos[row][skill] = std::cos(radians);
        r.turnsin[row][skill] = std::sin(radians);
      }
    return r;
  }();
  return rates;
}

// The turn toward the target by the renderer's angle e from the car's
// heading to it (turning by r each way): -r while e lies in [-pi, -r), r in
// (r, pi), else none. Where e lies plainly inside one of those (its sines
// against the heading and the rate's bounds have sure signs) the angle is
// not needed.
int32_t TurnToward(const mobj_t* car, fixed_t tx, fixed_t ty, uint32_t r, double rcos, double rsin) {
  const int64_t wx = static_cast<int64_t>(tx) - car->x, wy = static_cast<int64_t>(ty) - car->y;
  if (r < 0x40000000u && std::abs(wx) < (int64_t{1} << 30) && std::abs(wy) < (int64_t{1} << 30)) {
    // In 16.16 units: the bounds scale alike.
    const double x = static_cast<double>(wx), y = static_cast<double>(wy);
    const double squared = x * x + y * y;
    if (squared >= QB_SUREDISTANCE2 * 65536.0 * 65536.0) {
      const uint32_t fine = car->angle >> ANGLETOFINESHIFT;
      const double c = FineCosineTable[fine], s = FineSineTable[fine];
      const double bound = squared * (QB_SURESINE2 * QB_FINENORM2);
      // |u| |w| times the sine of e, of e - r and of e + r.
      const double cross = c * y - s * x, dot = c * x + s * y;
      const int32_t e = QB_SureSign(cross, bound);
      if (e > 0) {
        const int32_t below = QB_SureSign(cross * rcos - dot * rsin, bound);
        if (below > 0) return static_cast<int32_t>(r);
        if (below < 0 && QB_SureSign(cross * rcos + dot * rsin, bound) > 0) return 0;
      } else if (e < 0) {
        const int32_t above = QB_SureSign(cross * rcos + dot * rsin, bound);
        if (above < 0) return -static_cast<int32_t>(r);
        if (above > 0 && QB_SureSign(cross * rcos - dot * rsin, bound) < 0) return 0;
      } else if (dot > 0 && QB_SureSign(cross * rcos - dot * rsin, bound) < 0 &&
                 QB_SureSign(cross * rcos + dot * rsin, bound) > 0) {
        return 0;
      }
    }
  }
  const angle_t d = P_Renderer.R_PointToAngle2(tx, ty, car->x, car->y) - car->angle;
  if (d < 0x80000000u - r) return -static_cast<int32_t>(r);
  if (d > 0x80000000u + r) return static_cast<int32_t>(r);
  return 0;
}

}  // namespace

int32_t QB_SteerToward(const mobj_t* car, fixed_t tx, fixed_t ty) {
  const driverrates_t& rates = Rates();
  const int32_t row = RowIndex(car), skill = Skill();
  return TurnToward(car, tx, ty, static_cast<uint32_t>(rates.turn[row][skill]), rates.turncos[row][skill],
                    rates.turnsin[row][skill]);
}

int32_t QB_ComputerTurnRate(const mobj_t* car) { return TurnRate(RowIndex(car), Skill()); }

void QB_ComputerCarControl(mobj_t* car, carcontrol_t& control) {
  if (raceinfo.racing == 0) return;
  QB_AutoGearbox(car);
  const fixed_t dx = static_cast<fixed_t>(static_cast<uint32_t>(car->x) - static_cast<uint32_t>(car->startx));
  const fixed_t dy = static_cast<fixed_t>(static_cast<uint32_t>(car->y) - static_cast<uint32_t>(car->starty));
  const int64_t moved = P_ExactDistance(dx, dy);

  const int32_t ahead = QB_FindPathNodeAhead(car);
  // An empty path: the car stands.
  control = carcontrol_t();
  if (ahead < 0) return;
  if (ahead != car->pathnode) {
    car->prevnode = car->pathnode;
    car->pathnode = ahead;
  }
  const racepath_t& point = racepath[car->pathnode];
  fixed_t tx = point.node->x, ty = point.node->y;
  const int64_t pace = static_cast<int64_t>(point.pace) * PACEUNIT;
  if (tx == car->x && ty == car->y) {
    tx = racepath[point.next].node->x;
    ty = racepath[point.next].node->y;
  }

  const driverrates_t& rates = Rates();
  const int32_t rowindex = RowIndex(car), skill = Skill();
  control.turn = TurnToward(car, tx, ty, static_cast<uint32_t>(rates.turn[rowindex][skill]),
                            rates.turncos[rowindex][skill], rates.turnsin[rowindex][skill]);

  const carinfo_t& row = carinfo[rowindex];
  if (moved > pace) {
    control.brake = static_cast<fixed_t>(std::min<int64_t>((moved - pace) / 17, row.braking));
  } else if (moved < pace) {
    const fixed_t full = rates.throttle[rowindex][skill];
    control.throttle = static_cast<fixed_t>(std::min<int64_t>(pace - moved, full));
  }
}

void QB_CarThinker(mobj_t* car) {
  carcontrol_t control;
  QB_ComputerCarControl(car, control);
  QB_CarPhysics(car, control);
}

}  // namespace quarn
