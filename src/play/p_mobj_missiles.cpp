// Missiles, puffs, blood, floor splashes and the nightmare respawn of the
// map objects.
#include <cmath>
#include <cstdint>

#include "base/d_net.h"
#include "base/m_defs.h"
#include "base/m_rnd.h"
#include "base/tables.h"
#include "definitions/info.h"
#include "play/d_player.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "play/p_actions.h"
#include "play/p_map.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"
#include "play/p_setup.h"
#include "play/p_sounds.h"
#include "play/p_terrain.h"
#include "play/p_tick.h"
#include "play/p_services.h"

namespace quarn {

namespace {

// Stands in for a type whose missileheight is zero.
constexpr fixed_t DEFAULTMISSILEHEIGHT = 32 * FRACUNIT;
// Used only as a divisor when a flight time is worked out for a type with speed 0. It does not
// make such a missile move.
constexpr fixed_t DEFAULTVELOCITY = 12 * FRACUNIT;
constexpr fixed_t PLAYERMISSILERANGE = 1024 * FRACUNIT;
// 2^26 of the 2^32 steps of a full turn, which is 5.625 degrees to either side.
constexpr angle_t AIMSPREAD = 1u << 26;

fixed_t Cos(angle_t a) { return FineCosineTable[a >> ANGLETOFINESHIFT]; }
fixed_t Sin(angle_t a) { return FineSineTable[a >> ANGLETOFINESHIFT]; }

angle_t AngleTo(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2) {
  return P_Renderer.R_PointToAngle2(x1, y1, x2, y2);
}

// (P_Random - P_Random), the first draw first.
int32_t RandomSpread() {
  // Two statements fix the order of the draws. In a single subtraction C++ may evaluate either
  // operand first, which could flip the sign of the result.
  const int32_t a = P_Random();
  const int32_t b = P_Random();
  return a - b;
}
int32_t ExtRandomSpread() {
  const int32_t a = P_ExtRandom();
  const int32_t b = P_ExtRandom();
  return a - b;
}

bool ShadowHidesFrom(const mobj_t* dest, const mobj_t* source) {
  return (dest->flags & MF_SHADOW) != 0 && (source->flags2_ex & MF2_EX_SEEINVISIBLE) == 0;
}

fixed_t MissileVelocity(int32_t type) { return mobjinfo[type].speed; }

// The creation height of the parameterised missiles: huggers take the
// source's floor or ceiling, a marker stays a marker, and any other height
// is the absolute height the caller computed.
fixed_t ActionMissileHeight(const mobj_t* source, fixed_t z, int32_t type) {
  // Versions before 122 pass the markers on to creation. Later ones give the height of the
  // source's own floor or ceiling, which can differ from that at the missile's position.
  const bool old = G_GameVersion() < 122;
  if ((mobjinfo[type].flags_ex & MF_EX_FLOORHUGGER) != 0) return old ? ONFLOORZ : source->floorz;
  if ((mobjinfo[type].flags_ex & MF_EX_CEILINGHUGGER) != 0) return old ? ONCEILINGZ : source->ceilingz;
  return z;
}

// Takes 0 to 3 tics off, so that things spawned together do not animate in step. With 4 tics and a
// draw of 7, 7 & 3 is 3 and 1 tic is left. The floor of 1 also turns a count of -1, which would
// stay forever, into a single tic.
void ShortenTics(mobj_t* mo, int32_t draw) {
  mo->tics -= draw & 3;
  if (mo->tics < 1) mo->tics = 1;
}

void StartSoundByName(mobj_t* origin, const char* name) {
  P_Sound.S_StartSound(origin, P_SoundNumForName(name));
}

mobj_t* BloodOfType(fixed_t x, fixed_t y, fixed_t z, int32_t damage, int32_t type, int32_t state2, int32_t state3,
                    bool ext) {
  // One step of the spread is 1/64 of a map unit, so a spread of 64 moves the blood by one unit.
  // These two draws come before the one for the tics, and that order has to stay for the random
  // sequence to repeat.
  z += (ext ? ExtRandomSpread() : RandomSpread()) << 10;
  mobj_t* th = P_CreateMobj(x, y, z, type, nullptr);
  th->momz = 2 * FRACUNIT;
  ShortenTics(th, ext ? P_ExtRandom() : P_Random());
  if ((th->flags3_ex & MF3_EX_BLOODIGNOREDAMAGE) == 0) {
    // Damage of 13 or more keeps the spawn state, 9 to 12 enters state2 and anything lower state3.
    if (damage <= 12 && damage >= 9) P_SetMobjState(th, state2);
    else if (damage < 9) P_SetMobjState(th, state3);
  }
  return th;
}

}  // namespace

// The position is advanced first and P_MoveTo is then asked about the place the missile already
// occupies, so a wall right in front of the shooter bursts it at once. The draw for the tics comes
// before the move and is spent even when the move fails.
bool P_MissileFirstStep(mobj_t* th) {
  ShortenTics(th, P_Random());
  th->x += th->momx / 2;
  th->y += th->momy / 2;
  th->z += th->momz / 2;
  P_NoteUnlinkedMove(th);
  if (!P_MoveTo(th, th->x, th->y)) {
    P_MissileBurst(th);
    return false;
  }
  return true;
}

mobj_t* P_FireMissileAt(mobj_t* source, mobj_t* dest, int32_t type) {
  if (source == nullptr || dest == nullptr || type < 0 || type >= nummobjtypes) return nullptr;
  // Three encodings share this field: 0 means the default, values below 0x8000 are whole map
  // units, and larger ones are already fixed point. So 40 becomes 40 * 65536, while 0x280000, the
  // same height, is left alone. The unsigned cast keeps the shift defined for a negative height.
  fixed_t height = mobjinfo[type].missileheight;
  if (height == 0) height = DEFAULTMISSILEHEIGHT;
  else if (height < 0x8000) height = static_cast<fixed_t>(static_cast<uint32_t>(height) << FRACBITS);
  mobj_t* th = P_CreateMobj(source->x, source->y, source->z + height, type, nullptr);
  P_PlaySeeSound(th, th);
  th->target = source;
  angle_t an = AngleTo(source->x, source->y, dest->x, dest->y);
  // The draws happen only for a shadowed target. A spread of 128 gives 2^27, a turn of 11.25
  // degrees.
  if (ShadowHidesFrom(dest, source)) an += static_cast<angle_t>(RandomSpread() << 20);
  th->angle = an;
  const fixed_t velocity = MissileVelocity(type);
  th->momx = FixedMulInt(velocity, Cos(an));
  th->momy = FixedMulInt(velocity, Sin(an));
  // Estimated tics until the missile arrives, which spreads the height difference over the flight.
  // At 400 units and a speed of 10 that is 40 steps, so a target 80 units higher gives a climb of
  // 2 units per tic. The minimum of 1 prevents a division by zero at close range.
  int32_t steps = P_AproxDistance(dest->x - source->x, dest->y - source->y) / (velocity != 0 ? velocity : DEFAULTVELOCITY);
  if (steps < 1) steps = 1;
  th->momz = (dest->z - source->z) / steps;
  // The result is not looked at, so the caller also receives a missile that has already burst.
  P_MissileFirstStep(th);
  return th;
}

mobj_t* P_FirePlayerMissile(mobj_t* source, int32_t type) {
  if (source == nullptr || type < 0 || type >= nummobjtypes) return nullptr;
  const int32_t version = G_GameVersion();
  // The look direction as a fixed-point slope: a lookdir of 173 gives FRACUNIT, a rise of one unit
  // per unit of distance.
  const fixed_t lookslope = source->player != nullptr ? source->player->lookdir * FRACUNIT / 173 : 0;
  angle_t an = source->angle;
  // Each P_AimAlong call renews aim_target, so it must be tested before the next try. The order is
  // straight ahead, then counter-clockwise, then clockwise, and the first hit wins.
  fixed_t slope = P_AimAlong(source, an, PLAYERMISSILERANGE);
  if (aim_target == nullptr) {
    an += AIMSPREAD;
    slope = P_AimAlong(source, an, PLAYERMISSILERANGE);
    if (aim_target == nullptr) {
      // The angle already carries one spread from the second try, so two are taken off to reach
      // the other side.
      an -= 2 * AIMSPREAD;
      slope = P_AimAlong(source, an, PLAYERMISSILERANGE);
    }
    if (aim_target == nullptr) {
      if (version < 111) {
        an = source->angle;
        slope = 0;
      } else if (version >= 204 || zaxisshift) {
        an = source->angle;
        slope = lookslope;
      }
    }
  }
  const fixed_t z = source->z + 32 * FRACUNIT + (zaxisshift ? lookslope : 0);
  mobj_t* th = P_CreateMobj(source->x, source->y, z, type, nullptr);
  P_PlaySeeSound(th, th);
  th->target = source;
  th->angle = an;
  const fixed_t velocity = MissileVelocity(type);
  th->momx = FixedMulInt(velocity, Cos(an));
  th->momy = FixedMulInt(velocity, Sin(an));
  th->momz = FixedMulInt(velocity, slope);
  P_MissileFirstStep(th);
  return th;
}

mobj_t* P_FireMissileXYZ(fixed_t x, fixed_t y, fixed_t z, mobj_t* source, mobj_t* dest, int32_t type) {
  if (source == nullptr || dest == nullptr || type < 0 || type >= nummobjtypes) return nullptr;
  // The generator state is put back after the shot, so the draws in between do not shift the
  // sequence for later play code. The argument checks return before the save, and every path after
  // it must reach P_RestoreRandom.
  P_SaveRandom();
  const fixed_t h = ActionMissileHeight(source, z, type);
  mobj_t* th = P_CreateMobj(x, y, h, type, nullptr);
  P_PlaySeeSound(th, th);
  th->target = source;
  const bool hugger = (th->flags_ex & (MF_EX_FLOORHUGGER | MF_EX_CEILINGHUGGER)) != 0;
  double dx = static_cast<double>(dest->x) - source->x;
  double dy = static_cast<double>(dest->y) - source->y;
  double dz = static_cast<double>(dest->z) - source->z;
  // Huggers get no vertical part. A missile that starts at least the target's height above the
  // source's feet aims at the target's top: starting at 64 over a source at 0, with a target 56
  // high on the same floor, dz is 56 - 64 = -8.
  if (hugger) dz = 0;
  else if (static_cast<int64_t>(th->z) - source->z >= dest->height)
    dz = static_cast<double>(dest->z) + dest->height - th->z;
  // The length includes dz, so speed is shared among all three axes. For dx 300, dz 400 and a
  // speed of 20 the length is 500 and the momenta are 12 and 16. Zero length would divide by zero,
  // so the momenta are then left as created.
  const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
  const double velocity = MissileVelocity(type);
  if (length > 0) {
    // Momenta past the fixed range saturate instead of wrapping.
    const auto part = [&](double d) {
      const double v = std::nearbyint(d / length * velocity);
      return static_cast<fixed_t>(std::fmax(std::fmin(v, 2147483647.0), -2147483648.0));
    };
    th->momx = part(dx);
    th->momy = part(dy);
    th->momz = part(dz);
  }
  if (ShadowHidesFrom(dest, source)) {
    const angle_t an = static_cast<angle_t>(RandomSpread() << 20);
    th->momx += FixedMulInt(MissileVelocity(type), Cos(an));
    th->momy += FixedMulInt(MissileVelocity(type), Sin(an));
  }
  // The facing is taken from the final momentum, so it includes the deviation added for a shadowed
  // target.
  th->angle = AngleTo(0, 0, th->momx, th->momy);
  const bool started = P_MissileFirstStep(th);
  P_RestoreRandom();
  return started ? th : nullptr;
}

mobj_t* P_FireMissileAngleZVel(mobj_t* source, fixed_t z, int32_t type, angle_t angle, fixed_t momz,
                               fixed_t velocity, mobj_t* owner) {
  if (source == nullptr || type < 0 || type >= nummobjtypes) return nullptr;
  P_SaveRandom();
  mobj_t* th = P_CreateMobj(source->x, source->y, ActionMissileHeight(source, z, type), type, nullptr);
  P_PlaySeeSound(th, th);
  // An explicit owner is recorded as the shooter in place of the source, though position and
  // hugger height still come from the source.
  th->target = owner != nullptr ? owner : source;
  th->angle = angle;
  th->momx = FixedMulInt(velocity, Cos(angle));
  th->momy = FixedMulInt(velocity, Sin(angle));
  th->momz = momz;
  const bool started = P_MissileFirstStep(th);
  P_RestoreRandom();
  return started ? th : nullptr;
}

mobj_t* P_FireMissileAngleZ(mobj_t* source, fixed_t z, int32_t type, angle_t angle, fixed_t momz) {
  // This check cannot be left to the called function, because MissileVelocity indexes mobjinfo
  // while the arguments are being evaluated.
  if (type < 0 || type >= nummobjtypes) return nullptr;
  return P_FireMissileAngleZVel(source, z, type, angle, momz, MissileVelocity(type), nullptr);
}

// Angles are unsigned and wrap at a full turn, so a difference above 180 degrees means the short
// way passes through 0. Facing 350 degrees with the target at 10, the difference is 340; the
// result is true with a delta of about 20.
bool P_TurnTowardMobj(const mobj_t* source, const mobj_t* target, angle_t& delta) {
  const angle_t angle1 = source->angle;
  const angle_t angle2 = AngleTo(source->x, source->y, target->x, target->y);
  if (angle2 > angle1) {
    const angle_t diff = angle2 - angle1;
    if (diff > ANG180) {
      delta = 0xFFFFFFFFu - diff;
      return false;
    }
    delta = diff;
    return true;
  }
  const angle_t diff = angle1 - angle2;
  if (diff > ANG180) {
    delta = 0xFFFFFFFFu - diff;
    return true;
  }
  delta = diff;
  return false;
}

void P_SteerSeeker(mobj_t* actor, angle_t halfturn, angle_t maxturn) {
  mobj_t* target = actor->seektarget;
  if (target == nullptr || (actor->momx == 0 && actor->momy == 0)) return;
  // Forgetting the target ends the homing for good, unless other code sets seektarget again; the
  // missile flies on with its present momentum.
  if ((target->flags & MF_SHOOTABLE) == 0) {
    actor->seektarget = nullptr;
    return;
  }
  angle_t delta = 0;
  const bool left = P_TurnTowardMobj(actor, target, delta);
  // With halfturn 5 and maxturn 10 degrees, a delta of 40 is halved to 20 and capped to 10, while
  // one of 4 is turned in full. The cap applies only past halfturn.
  if (delta > halfturn) {
    delta >>= 1;
    if (delta > maxturn) delta = maxturn;
  }
  if (left) actor->angle += delta;
  else actor->angle -= delta;
  const fixed_t velocity = actor->info->speed;
  actor->momx = FixedMulInt(velocity, Cos(actor->angle));
  actor->momy = FixedMulInt(velocity, Sin(actor->angle));
  // The climb is recomputed only while the two height ranges do not overlap; otherwise momz stays
  // as it was. It steers middle to middle over the estimated flight time.
  if (actor->z + actor->height < target->z || target->z + target->height < actor->z) {
    int32_t steps = P_AproxDistance(target->x - actor->x, target->y - actor->y) / (velocity != 0 ? velocity : DEFAULTVELOCITY);
    if (steps < 1) steps = 1;
    const int64_t middle = static_cast<int64_t>(target->z) + target->height / 2 - (actor->z + actor->height / 2);
    actor->momz = static_cast<fixed_t>(middle / steps);
  }
}

mobj_t* P_CreatePuff(fixed_t x, fixed_t y, fixed_t z) {
  z += RandomSpread() << 10;
  mobj_t* th = P_CreateMobj(x, y, z, MT_PUFF, nullptr);
  th->momz = FRACUNIT;
  ShortenTics(th, P_Random());
  // A melee-range hit enters S_PUFF3 directly instead of running on from the spawn state.
  if (shot_range == MELEERANGE) P_SetMobjState(th, S_PUFF3);
  return th;
}

mobj_t* P_CreateBlood(fixed_t x, fixed_t y, fixed_t z, int32_t damage) {
  return BloodOfType(x, y, z, damage, MT_BLOOD, S_BLOOD2, S_BLOOD3, false);
}
mobj_t* P_CreateGreenBlood(fixed_t x, fixed_t y, fixed_t z, int32_t damage) {
  return BloodOfType(x, y, z, damage, MT_GREENBLOOD, S_GREENBLOOD2, S_GREENBLOOD3, true);
}
mobj_t* P_CreateBlueBlood(fixed_t x, fixed_t y, fixed_t z, int32_t damage) {
  return BloodOfType(x, y, z, damage, MT_BLUEBLOOD, S_BLUEBLOOD2, S_BLUEBLOOD3, true);
}

int32_t P_MobjTerrainType(const mobj_t* mobj) {
  const sector_t* s = mobj->subsector != nullptr ? mobj->subsector->sector : nullptr;
  if (s == nullptr) return 0;
  return P_Renderer.R_FlatTerrainType(s->floorpic);
}

int32_t P_FloorSplash(mobj_t* mobj) {
  if ((mobj->flags2_ex & MF2_EX_NOHITFLOOR) != 0 || G_NeedsCompatibility()) return 0;
  const int32_t version = G_GameVersion();
  if (version < 115 || mobj->subsector == nullptr) return 0;
  if (version >= 204 && (mobj->subsector->flags & SSF_BRIDGE) != 0) return 0;
  const sector_t* s = mobj->subsector->sector;
  // The object must rest on its own sector's floor, not on a higher one that floorz took from
  // elsewhere, and the sector must have no heightsec.
  if (mobj->floorz != s->floorheight || s->heightsec != -1) return 0;
  const int32_t terrain = P_MobjTerrainType(mobj);
  // With splashes switched off the terrain is still reported, but nothing is spawned. Demos ignore
  // the setting, because the chunks draw from P_Random and skipping them would change the
  // sequence.
  if (!demorecording && !demoplayback && !netstartinfo.floorsplash) return terrain;
  const fixed_t z = version < 122 ? ONFLOORZ : mobj->floorz;
  const auto chunk = [&](int32_t type, fixed_t base) {
    mobj_t* mo = P_CreateMobj(mobj->x, mobj->y, z, type, nullptr);
    mo->target = mobj;
    // The draws run momx, momy, momz, five in all. A spread of 128 gives half a unit per tic
    // sideways, and base sets the least upward speed.
    mo->momx = RandomSpread() << 8;
    mo->momy = RandomSpread() << 8;
    mo->momz = (P_Random() << 8) + base;
    return mo;
  };
  switch (terrain) {
    case 1:
      P_CreateMobj(mobj->x, mobj->y, z, MT_SPLASHBASE, nullptr);
      StartSoundByName(chunk(MT_SPLASH, 2 * FRACUNIT), "gloop");
      break;
    case 2: {
      P_CreateMobj(mobj->x, mobj->y, z, MT_LAVASPLASH, nullptr);
      mobj_t* smoke = P_CreateMobj(mobj->x, mobj->y, z, MT_LAVASMOKE, nullptr);
      smoke->momz = (P_Random() << 7) + FRACUNIT;
      StartSoundByName(smoke, "burn");
      break;
    }
    case 3:
      P_CreateMobj(mobj->x, mobj->y, z, MT_SLUDGESPLASH, nullptr);
      StartSoundByName(chunk(MT_SLUDGECHUNK, FRACUNIT), "sgloop");
      break;
    case 4:
      P_CreateMobj(mobj->x, mobj->y, z, MT_NUKAGESPLASH, nullptr);
      StartSoundByName(chunk(MT_NUKAGECHUNK, FRACUNIT), "sgloop");
      break;
    default:
      break;
  }
  return terrain;
}

void P_RespawnMonster(mobj_t* mobj) {
  const mapthing_t& spot = mobj->spawnthing;
  const fixed_t x = static_cast<fixed_t>(static_cast<uint32_t>(static_cast<int32_t>(spot.x)) << FRACBITS);
  const fixed_t y = static_cast<fixed_t>(static_cast<uint32_t>(static_cast<int32_t>(spot.y)) << FRACBITS);
  // When the spot is blocked nothing has changed yet, so the old body stays and a later call can
  // try again.
  if (!P_FitsAt(mobj, x, y)) return;
  // Before version 122 the fog at the old place appears on the sector's floor, afterwards at the
  // body's own height.
  const fixed_t oldz = G_GameVersion() < 122 && mobj->subsector != nullptr ? mobj->subsector->sector->floorheight
                                                                           : mobj->z;
  StartSoundByName(P_CreateMobj(mobj->x, mobj->y, oldz, MT_TFOG, nullptr), "telept");
  subsector_t* ss = P_Renderer.R_PointInSubSector(x, y);
  fixed_t spotz = ss != nullptr ? ss->sector->floorheight : 0;
  // Option 0x80 puts the fog on top of the sector named by midsec, once that index is known to lie
  // within sectors. This height serves the fog alone; the monster is created from its type's
  // height marker.
  if (ss != nullptr && (spot.options & 0x80) != 0 && ss->sector->midsec >= 0 && ss->sector->midsec < numsectors)
    spotz = sectors[ss->sector->midsec].ceilingheight;
  StartSoundByName(P_CreateMobj(x, y, spotz, MT_TFOG, nullptr), "telept");
  mobj_t* mo = P_CreateMobj(x, y, P_SpawnHeightMarker(mobj->type), mobj->type, &spot);
  mo->spawnthing = spot;
  mo->angle = P_MapThingAngle(mo, spot);
  if ((spot.options & 8) != 0) mo->flags |= MF_AMBUSH;
  // Friendship is copied from the old body, so a monster that became friendly during play comes
  // back friendly.
  if ((mobj->flags2_ex & MF2_EX_FRIEND) != 0) mo->flags2_ex |= MF2_EX_FRIEND;
  mo->reactiontime = 18;
  // Removal comes last because spot refers to the record inside this object, and its flags are
  // read above as well.
  RemoveSelf(mobj);
}

}  // namespace quarn
