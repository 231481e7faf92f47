// A race drawn with interpolated frames between its tics plays exactly as
// one drawn without: every blended value is written back before the next
// tic, so the per-tic state hashes are the same.
#include <gtest/gtest.h>

#include <vector>

#include "opengl/r_intrpl.h"
#include "opengl/r_main.h"
#include "opengl/r_things.h"
#include "race_fixture.h"
#include "support/car_steering.h"
#include "support/state_hash.h"
#include "base/i_system.h"
#include "play/p_maputl.h"
#include "play/p_mobjkeys.h"
#include "play/p_setup.h"
#include "play/p_services.h"
#include "support/service_scope.h"

namespace quarn {
namespace {

int32_t raceclock = 0;
int32_t RaceClock() { return raceclock; }

struct racehashes_t {
  std::vector<uint32_t> hashes;
  int32_t blendedcars = 0;  // frames in which some car stood between its places
};

// The state hash with the interpolation's own bookkeeping in the things
// (previous and latest places, record count, previous and latest car
// values) set aside: the simulation never reads them, and only the run
// that draws interpolated frames writes them.
std::vector<mobj_t*> AllThingsOfLevel() {
  std::vector<mobj_t*> all;
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
    if (t->function == P_RunMobj) all.push_back(reinterpret_cast<mobj_t*>(t));
  return all;
}

uint32_t SimulationHash() {
  struct kept_t {
    mobj_t* mo;
    fixed_t p[8];
    int32_t count;
    double wheels[8];
    int32_t car[4];
  };
  std::vector<kept_t> kept;
  for (mobj_t* mo : AllThingsOfLevel()) {
    kept_t k{mo, {mo->prevx, mo->prevy, mo->prevz, static_cast<fixed_t>(mo->prevangle), mo->nextx, mo->nexty,
                  mo->nextz, static_cast<fixed_t>(mo->nextangle)},
             mo->interpolationcount, {}, {mo->steerprev, mo->steernext, mo->driftprev, mo->driftnext}};
    for (int32_t w = 0; w < 4; ++w) {
      k.wheels[w] = mo->wheelprev[w];
      k.wheels[4 + w] = mo->wheelnext[w];
      mo->wheelprev[w] = mo->wheelnext[w] = 0;
    }
    mo->prevx = mo->prevy = mo->prevz = mo->nextx = mo->nexty = mo->nextz = 0;
    mo->prevangle = mo->nextangle = 0;
    mo->interpolationcount = 0;
    mo->steerprev = mo->steernext = mo->driftprev = mo->driftnext = 0;
    kept.push_back(k);
  }
  const uint32_t hash = test::StateHash();
  for (const kept_t& k : kept) {
    mobj_t* mo = k.mo;
    mo->prevx = k.p[0];
    mo->prevy = k.p[1];
    mo->prevz = k.p[2];
    mo->prevangle = static_cast<angle_t>(k.p[3]);
    mo->nextx = k.p[4];
    mo->nexty = k.p[5];
    mo->nextz = k.p[6];
    mo->nextangle = static_cast<angle_t>(k.p[7]);
    mo->interpolationcount = k.count;
    for (int32_t w = 0; w < 4; ++w) {
      mo->wheelprev[w] = k.wheels[w];
      mo->wheelnext[w] = k.wheels[4 + w];
    }
    mo->steerprev = k.car[0];
    mo->steernext = k.car[1];
    mo->driftprev = k.car[2];
    mo->driftnext = k.car[3];
  }
  return hash;
}

class InterpolatedRace : public test::TRaceTest {

 protected:
  racehashes_t Run(bool interpolated, int32_t tics);
};

racehashes_t InterpolatedRace::Run(bool interpolated, int32_t tics) {
  racehashes_t out;
  Take();
  M_ResetRandom();
  mobjkeycounter = 1;
  checkcount = 0;
  for (player_t& p : players) p = player_t();
  R_ShutDownInterpolation();
  interpolationlasttic = 0;
  EXPECT_EQ(Load(1, 1), "");
  for (int32_t tic = 0; tic < tics; ++tic) {
    R_InterpolationTicker();
    interpolationticstart = tic << 16;
    gametic = tic + 1;
    player_t& player = players[0];
    if (player.mo != nullptr) player.ticcmd = test::SteerAlongPath(player.mo);
    P_PlayTic();
    out.hashes.push_back(SimulationHash());
    if (!interpolated) continue;
    // The frames of the wait: record, then draw at three fractions; the
    // cars are projected so that the next tic records them.
    R_RecordInterpolationState(0, 1);
    for (int32_t fraction : {0x2000, 0x8000, 0xE000}) {
      raceclock = (tic << 16) + fraction;
      if (!R_ApplyInterpolation()) continue;
      ++renderframe;
      R_SetupView(&players[0]);
      bool between = false;
      for (mobj_t* car : InterpolatedRace::Cars()) {
        R_ProjectSprite(car);
        between = between || car->x != car->nextx;
      }
      if (between) ++out.blendedcars;
      R_UndoInterpolation();
    }
    // Undone before the next tic, as the tic runner does.
    EXPECT_EQ(SimulationHash(), out.hashes.back()) << "tic " << tic;
  }
  return out;
}

TEST_F(InterpolatedRace, PlaysAsTheRaceWithoutInterpolation) {
  TServiceScope<p_rendererservices_t> p_renderer_scope(P_Renderer);
  MountTracks();
  I_FracTicCountSource = RaceClock;
  P_Renderer.R_SkipInterpolation = R_SkipInterpolation;
  R_InitTables();
  // The frames are drawn from the chase camera, whose sight checks must
  // leave the play state alone as well.
  chasecamera = true;
  const int32_t tics = 35 * 12;
  const racehashes_t plain = Run(false, tics);
  const racehashes_t blended = Run(true, tics);
  I_FracTicCountSource = nullptr;
  R_ShutDownInterpolation();
  chasecamera = true;
  ASSERT_EQ(plain.hashes.size(), blended.hashes.size());
  for (size_t i = 0; i < plain.hashes.size(); ++i) ASSERT_EQ(blended.hashes[i], plain.hashes[i]) << "tic " << i;
  // The frames really showed cars between two tics.
  EXPECT_GT(blended.blendedcars, 100);
}

}  // namespace
}  // namespace quarn
