/*
 * Spawns short-lived effects behind a car, chosen by the terrain class at the spot where they
 * appear. QB_WheelParticles picks a pair of type names, Throw places and pushes the thing, and
 * QB_SpawnRandomOf draws which of the two it is. The car's particletic holds back the next burst.
 */
#include "racing/quarn_particles.h"

#include <map>
#include <string>

#include "base/m_rnd.h"
#include "base/tables.h"
#include "definitions/info.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "racing/quarn_carphysics.h"

namespace quarn {

namespace {

std::map<std::string, int32_t>& Types() {
  static std::map<std::string, int32_t> types;
  return types;
}

int32_t TypeOf(const char* name) {
  auto& types = Types();
  auto it = types.find(name);
  // The number found is kept even when negative, so a missing name is not searched again until
  // QB_ForgetParticleTypes empties the map.
  if (it == types.end()) it = types.emplace(name, Info_GetMobjNumForName(name)).first;
  return it->second;
}

fixed_t CosOf(angle_t a) { return FineCosineTable[(a >> ANGLETOFINESHIFT) & FINEMASK]; }
fixed_t SinOf(angle_t a) { return FineSineTable[(a >> ANGLETOFINESHIFT) & FINEMASK]; }

// A particle 32 units behind the car along the angle, thrown backward at
// speed map units per tic.
void Throw(const char* a, const char* b, const mobj_t* car, angle_t angle, int32_t speed) {
  const fixed_t c = CosOf(angle), s = SinOf(angle);
  // The table values are 16.16 fractions, so a plain product with 32 is already a 16.16 distance.
  mobj_t* mo = QB_SpawnRandomOf(a, b, car->x - 32 * c, car->y - 32 * s, car->z);
  if (mo == nullptr) return;
  mo->momx = -c * speed;
  mo->momy = -s * speed;
}

// Just under a 36th of the full 32-bit turn.
constexpr angle_t TENDEGREES = 0x71C71C0;

}  // namespace

void QB_ForgetParticleTypes() { Types().clear(); }

mobj_t* QB_SpawnRandomOf(const char* typea, const char* typeb, fixed_t x, fixed_t y, fixed_t z) {
  const int32_t a = TypeOf(typea);
  const int32_t b = TypeOf(typeb);
  // The draw comes before the check for a missing type, so each call uses one random number
  // whether or not a thing appears.
  const int32_t type = P_Random() < 128 ? a : b;
  if (type < 0) return nullptr;
  return P_CreateMobj(x, y, z, type, nullptr);
}

void QB_WheelParticles(mobj_t* car, fixed_t moved, fixed_t velocity) {
  if (car == nullptr || leveltime < car->particletic) return;
  const fixed_t c = CosOf(car->angle), s = SinOf(car->angle);
  switch (QB_TerrainClass(car->x - 32 * c, car->y - 32 * s)) {
    case 1:
      Throw("MT_DIRT3A", "MT_DIRT3B", car, car->angle, 1);
      car->particletic = leveltime + 17;
      break;
    case 2:
      Throw("MT_DIRT1A", "MT_DIRT1B", car, car->angle, 1);
      car->particletic = leveltime + 17;
      break;
    case 3:
      Throw("MT_DIRT2A", "MT_DIRT2B", car, car->angle, 1);
      car->particletic = leveltime + 17;
      break;
    case 0:
      // Wheels spinning on the track.
      if (static_cast<int64_t>(moved) + 4 * FRACUNIT < velocity) {
        Throw("MT_SPARK1A", "MT_SPARK1B", car, car->angle, 2);
        // With a velocity of 10 units, a move of 5 gives sparks alone (9 < 10, 13 is not), and a
        // move of 1 adds the smoke.
        if (static_cast<int64_t>(moved) + 8 * FRACUNIT < velocity) {
          Throw("MT_SMOKE1A", "MT_SMOKE1B", car, car->angle + TENDEGREES, 1);
          Throw("MT_SMOKE1A", "MT_SMOKE1B", car, car->angle - TENDEGREES, 1);
        }
        car->particletic = leveltime + 35;
      }
      break;
    default:
      break;
  }
}

}  // namespace quarn
