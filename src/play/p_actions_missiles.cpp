// The missile actions: custom, random and plain missile attacks, seekers
// and the sideways slither of the staff missile.
#include <cmath>
#include <string>

#include "base/i_system.h"
#include "base/m_fixed.h"
#include "base/m_rnd.h"
#include "base/tables.h"
#include "definitions/info.h"
#include "definitions/sc_params.h"
#include "play/p_actions_local.h"
#include "play/p_map.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"

namespace quarn {

namespace {

// A_RandomMissile lowers the shooter by this much while it fires. A_CustomMissile takes the same
// 32 units off its spawn height in aim mode 0.
constexpr fixed_t MISSILEZOFFSET = 32 * FRACUNIT;

fixed_t Cos(angle_t a) { return FineCosineTable[a >> ANGLETOFINESHIFT]; }
fixed_t Sin(angle_t a) { return FineSineTable[a >> ANGLETOFINESHIFT]; }
// The product is taken in unsigned arithmetic, so negative degrees wrap: -90 becomes the angle of
// 270.
angle_t Degrees(int32_t degrees) { return static_cast<angle_t>(degrees) * static_cast<angle_t>(ANGLEDEGREE); }

int32_t Count(const TCustomParamList* p) { return p != nullptr ? p->count : 0; }
// A missing list or a short one reads as 0, which makes the trailing items of an action optional.
int32_t IntAt(const TCustomParamList* p, int32_t index) { return index < Count(p) ? p->IntVal(index) : 0; }

// A missile type named by an item, resolved once and kept in the item.
int32_t MissileType(mobj_t* actor, int32_t index, const char* routine) {
  TCustomParamList* p = P_Params(actor);
  if (p == nullptr || index >= p->count) return -1;
  // Once the name has been resolved the item holds the type number, and the name lookup is
  // skipped.
  if (p->IsComputed(index)) return p->IntVal(index);
  const std::string name = p->EvaluatedStrVal(index);
  const int32_t type = Info_GetMobjNumForName(name);
  // An unknown name is not stored, so the item stays a name and is looked up again on the next
  // call. Callers have to stop on a negative result before they index mobjinfo.
  if (type < 0) {
    I_WarningFmt("%s(): Unknown missile %s\r\n", routine, name.c_str());
    return -1;
  }
  p->SetIntVal(index, type);
  return type;
}

// Velocities written in whole units become fixed point, in the type table
// itself, for the rest of the run.
void FixVelocityUnits(int32_t type, int32_t below) {
  // The limit tells the two notations apart: a speed of 20 is below it and becomes 1310720, which
  // is above it, so a second call leaves the value alone.
  if (mobjinfo[type].speed < below) mobjinfo[type].speed *= FRACUNIT;
}

// The horizontal velocity laid along the missile's angle turned by `turn`.
void Respread(mobj_t* missile, angle_t turn) {
  // The length is worked out in double because the squares of fixed point values do not fit in 32
  // bits. The fmin below keeps the cast back to fixed_t in range. momz is left as it is.
  const double h = std::nearbyint(std::hypot(static_cast<double>(missile->momx), static_cast<double>(missile->momy)));
  // The turn has to come before the two products, which read the new angle.
  missile->angle += turn;
  const fixed_t speed = static_cast<fixed_t>(std::fmin(h, 2147483647.0));
  missile->momx = FixedMulInt(speed, Cos(missile->angle));
  missile->momy = FixedMulInt(speed, Sin(missile->angle));
}

// The shooter at the start of a chain of missiles.
mobj_t* ChainShooter(mobj_t* actor) {
  mobj_t* m = actor;
  // A chain of targets can loop; its length is bounded by the objects.
  for (int32_t guard = 0; guard < 1 << 20; ++guard) {
    // For a missile, target is the object that fired it, so the walk goes from missile to shooter.
    // It ends at the first object that is no missile, or at a missile without a target.
    if ((m->flags & MF_MISSILE) == 0 || m->target == nullptr) return m;
    m = m->target;
  }
  return m;
}

// A missile fired by another missile belongs to the shooter at the start of the chain, and a
// seeker fired by a seeker goes on after the same prey. Fired by anything else, a seeker gets the
// target of the actor and keeps the owner it was created with.
void TakeOwner(mobj_t* missile, mobj_t* actor) {
  if ((actor->flags & MF_MISSILE) != 0) {
    missile->target = ChainShooter(actor);
    if ((missile->flags_ex & MF_EX_SEEKERMISSILE) != 0 && (actor->flags_ex & MF_EX_SEEKERMISSILE) != 0)
      missile->seektarget = actor->seektarget;
  } else if ((missile->flags_ex & MF_EX_SEEKERMISSILE) != 0) {
    missile->seektarget = actor->target;
  }
}

// Items: 0 missile type, 1 spawn height, 2 sideways offset, 3 turn in degrees, 4 aim mode, 5 pitch
// in degrees.
void A_CustomMissile(mobj_t* actor) {
  if (!P_CheckStateParams(actor, -1, 0)) return;
  const int32_t type = MissileType(actor, 0, "A_CustomMissile");
  if (type < 0) return;
  FixVelocityUnits(type, 2048);
  const TCustomParamList* p = P_Params(actor);
  const int32_t spawnheight = IntAt(p, 1);
  const int32_t spawnoffset = IntAt(p, 2);
  const angle_t angle = Degrees(IntAt(p, 3));
  // The mask leaves 0 to 3. Mode 3 fires through the last branch like mode 0, but with the full
  // spawn height.
  const int32_t aimmode = IntAt(p, 4) & 3;
  const angle_t pitch = Degrees(IntAt(p, 5));
  mobj_t* target = actor->target;
  if (target == nullptr && aimmode != 2) return;
  // Right of the facing direction. Facing angle 0, a positive offset gives a negative dy.
  const angle_t side = actor->angle - ANG90;
  const fixed_t dx = spawnoffset * Cos(side);
  const fixed_t dy = spawnoffset * Sin(side);
  // A spawn height of 40 raises the shot by 8 units in mode 0 and by 40 in the others.
  const fixed_t dz = (aimmode != 0 ? spawnheight : spawnheight - 32) * FRACUNIT;
  mobj_t* missile = nullptr;
  if (aimmode == 1) {
    missile = P_FireMissileXYZ(actor->x + dx, actor->y + dy, actor->z + dz, actor, target, type);
  } else if (aimmode == 2) {
    missile = P_FireMissileAngleZ(actor, actor->z + dz, type, actor->angle, 0);
    if (missile != nullptr) {
      const fixed_t velocity = mobjinfo[type].speed;
      // The whole horizontal speed is parked in momx for the moment. Respread below takes its
      // length and lays it along the missile's angle, so it has to run after this.
      missile->momx = FixedMulInt(Cos(pitch), velocity);
      missile->momy = 0;
      missile->momz = FixedMulInt(Sin(pitch), velocity);
    }
  } else {
    // The shooter itself stands at the shifted place during the call and is moved back by the same
    // amounts, so no return may come in between.
    actor->x += dx;
    actor->y += dy;
    actor->z += dz;
    P_NoteUnlinkedMove(actor);
    missile = P_FireMissileAt(actor, target, type);
    actor->x -= dx;
    actor->y -= dy;
    actor->z -= dz;
  }
  if (missile == nullptr) return;
  Respread(missile, angle);
  TakeOwner(missile, actor);
}

void A_RandomMissile(mobj_t* actor) {
  if (!P_CheckStateParams(actor, -1, 0)) return;
  const TCustomParamList* p = P_Params(actor);
  // Nothing to choose from: nothing is fired.
  if (Count(p) == 0) return;
  // Count gives 0 for a missing list too, so here p is valid and the divisor is not zero. The draw
  // comes before the target check and uses up a random number even when nothing is fired.
  const int32_t type = MissileType(actor, P_ExtRandom() % p->count, "A_RandomMissile");
  if (type < 0) return;
  FixVelocityUnits(type, 2048);
  if (actor->target == nullptr) return;
  actor->z -= MISSILEZOFFSET;
  mobj_t* missile = P_FireMissileAt(actor, actor->target, type);
  actor->z += MISSILEZOFFSET;
  if (missile == nullptr) return;
  Respread(missile, 0);
  // An actor that is no missile is returned at once, so it becomes the owner itself.
  missile->target = ChainShooter(actor);
  if ((missile->flags_ex & MF_EX_SEEKERMISSILE) != 0 && (actor->flags_ex & MF_EX_SEEKERMISSILE) != 0)
    missile->seektarget = actor->seektarget;
}

void A_MissileAttack(mobj_t* actor) {
  const TCustomParamList* p = P_Params(actor);
  int32_t type = -1;
  // No list at all means the missile of the actor's own type.
  if (p != nullptr) {
    // A list without items names no missile: nothing is fired.
    if (p->count == 0) return;
    type = MissileType(actor, 0, "A_MissileAttack");
    if (type < 0) return;
  } else {
    type = actor->info->missiletype;
    if (type <= 0 || type >= nummobjtypes) {
      I_Warning("A_MissileAttack(): Unknown missile\r\n");
      return;
    }
  }
  // The limit is 256 here, so a speed of 300 counts as fixed point already, while the other two
  // attacks would convert it.
  FixVelocityUnits(type, 256);
  mobj_t* missile = P_FireMissileAt(actor, actor->target, type);
  if (missile != nullptr && (missile->flags_ex & MF_EX_SEEKERMISSILE) != 0) missile->seektarget = actor->target;
}

void A_SeekerMissile(mobj_t* actor) {
  if (!P_CheckStateParams(actor, -1, 0)) return;
  const TCustomParamList* p = P_Params(actor);
  P_SteerSeeker(actor, Degrees(IntAt(p, 0)), Degrees(IntAt(p, 1)));
}

void CStaffMissileSlither(mobj_t* actor) {
  // The mask keeps the index within 64 table entries: 62 is followed by 1.
  const int32_t b = actor->bob & 63;
  const int32_t n = (b + 3) & 63;
  const angle_t side = actor->angle + ANG90;
  const fixed_t c = Cos(side), s = Sin(side);
  // The old sideways offset is taken off and the new one added, so the path swings around a
  // straight line and does not drift. Each product is rounded by itself, so at an unchanged angle
  // the next call subtracts just what this one added.
  const fixed_t x = actor->x + FixedMulInt(c, floatbobtable[n]) - FixedMulInt(c, floatbobtable[b]);
  const fixed_t y = actor->y + FixedMulInt(s, floatbobtable[n]) - FixedMulInt(s, floatbobtable[b]);
  P_MoveTo(actor, x, y);
  actor->bob = n;
}

struct binding_t {
  const char* name;
  actionf_t routine;
};

// The names carry no A_ prefix. An action of this file can be bound only through a row here.
const binding_t bindings[] = {
    {"CustomMissile", A_CustomMissile},
    {"RandomMissile", A_RandomMissile},
    {"MissileAttack", A_MissileAttack},
    {"SeekerMissile", A_SeekerMissile},
    {"CStaffMissileSlither", CStaffMissileSlither},
};

}  // namespace

void P_BindMissileActions() {
  for (const binding_t& b : bindings) P_BindAction(b.name, b.routine);
}

}  // namespace quarn
