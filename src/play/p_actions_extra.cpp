// The extra actor actions: gravity and flag switches, melee, bullet and
// combined attacks, the countdown that bursts a missile, noises, messages
// and the face-me order, and the smoke and debris spawners.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "base/i_system.h"
#include "base/m_fixed.h"
#include "base/m_rnd.h"
#include "base/tables.h"
#include "definitions/info.h"
#include "definitions/sc_params.h"
#include "play/d_player.h"
#include "play/g_game.h"
#include "play/p_actions.h"
#include "play/p_actions_local.h"
#include "play/p_enemy.h"
#include "play/p_inter.h"
#include "play/p_map.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"
#include "play/p_sounds.h"
#include "play/p_user.h"
#include "play/r_defs.h"

namespace quarn {

namespace {

constexpr fixed_t BULLETRANGE = 2048 * FRACUNIT;
constexpr int32_t MAXMESSAGE = 255;

// The shift drops the low bits of the angle and leaves the table index; as angle_t is unsigned, an
// angle that wrapped below zero still gives an index within one turn.
fixed_t Cos(angle_t a) { return FineCosineTable[a >> ANGLETOFINESHIFT]; }
fixed_t Sin(angle_t a) { return FineSineTable[a >> ANGLETOFINESHIFT]; }

// Two draws in their order, as one spread value.
int32_t Spread() {
  // Two statements fix which draw is subtracted. In a single expression C++ leaves the order of
  // the two calls open, and the sign of the result could differ between compilers.
  const int32_t a = P_Random();
  const int32_t b = P_Random();
  return a - b;
}
// The same difference taken from the extra generator, so it does not move the P_Random sequence.
int32_t ExtSpread() {
  const int32_t a = P_ExtRandom();
  const int32_t b = P_ExtRandom();
  return a - b;
}

// --- flags and gravity -------------------------------------------------------

template <int32_t Word, uint32_t Bit, bool On>
void SwitchFlag(mobj_t* actor) {
  // Word, bit and direction are template arguments, so each table row gets a function with the
  // plain actionf_t signature. The word number is that of P_MobjFlagWord: 0 for flags, 1 for
  // flags_ex, 2 for flags2_ex.
  uint32_t* word = P_MobjFlagWord(actor, Word);
  if (On)
    *word |= Bit;
  else
    *word &= ~Bit;
}

// The four gravity actions each write all three bits, which keeps at most one of none, low and
// medium set whatever ran before. A new gravity kind has to be cleared in each of them.
void A_LowGravity(mobj_t* actor) {
  actor->flags &= ~MF_NOGRAVITY;
  actor->flags2_ex &= ~MF2_EX_MEDIUMGRAVITY;
  actor->flags_ex |= MF_EX_LOWGRAVITY;
}

void A_MediumGravity(mobj_t* actor) {
  actor->flags &= ~MF_NOGRAVITY;
  actor->flags_ex &= ~MF_EX_LOWGRAVITY;
  actor->flags2_ex |= MF2_EX_MEDIUMGRAVITY;
}

void A_NoGravity(mobj_t* actor) {
  actor->flags |= MF_NOGRAVITY;
  actor->flags_ex &= ~MF_EX_LOWGRAVITY;
  actor->flags2_ex &= ~MF2_EX_MEDIUMGRAVITY;
}

// Normal gravity has no bit of its own: it is the absence of the other three.
void A_Gravity(mobj_t* actor) {
  actor->flags &= ~MF_NOGRAVITY;
  actor->flags_ex &= ~MF_EX_LOWGRAVITY;
  actor->flags2_ex &= ~MF2_EX_MEDIUMGRAVITY;
}

// The clip shows an object sunk into a liquid floor it stands on.
void A_SetFloorClip(mobj_t* actor) {
  actor->flags2_ex |= MF2_EX_FLOORCLIP;
  const sector_t* sector = actor->subsector != nullptr ? actor->subsector->sector : nullptr;
  // Only an object standing exactly at floor height counts. The clip is worked out when the action
  // runs, 10 units on a terrain type above 0 and otherwise 0, and an object outside any subsector
  // gets 0.
  const bool onfloor = sector != nullptr && actor->z == sector->floorheight;
  actor->floorclip = onfloor && P_MobjTerrainType(actor) > 0 ? 10 * FRACUNIT : 0;
}

void A_UnSetFloorClip(mobj_t* actor) { actor->flags2_ex &= ~MF2_EX_FLOORCLIP; }

// --- attacks -------------------------------------------------------------------

void A_MeleeAttack(mobj_t* actor) {
  mobj_t* target = actor->target;
  if (target == nullptr) return;
  // The actor turns before the reach test, so it faces its target even when the blow does not
  // land.
  A_FaceTarget(actor);
  if (!P_InMeleeReach(actor)) return;
  P_PlayMeleeSound(actor, actor);
  int32_t damage = actor->info->meleedamage;
  // The parameters are optional here, so the list is tested by hand: P_CheckStateParams would warn
  // about a state without one. One nonzero item replaces the type's damage, two give a range, and
  // zeros keep the default.
  const TCustomParamList* p = P_Params(actor);
  if (p != nullptr && p->count == 1) {
    if (const int32_t v = p->IntVal(0); v != 0) damage = v;
  } else if (p != nullptr && p->count >= 2) {
    const int32_t a = p->IntVal(0);
    const int32_t b = p->IntVal(1);
    if (a != 0 || b != 0) {
      // The items may come in either order: 10 and 3 give lower 3 and span 8, so damage from 3 to
      // 10. The 64-bit sums keep the span from overflowing when the two are far apart.
      const int64_t lower = std::min(a, b);
      const int64_t span = static_cast<int64_t>(std::max(a, b)) - lower + 1;
      damage = static_cast<int32_t>(lower + P_ExtRandom() % span);
    }
  }
  P_DamageMobj(target, actor, actor, damage);
}

// Velocities written in whole units become fixed point in the type table.
void FixVelocity(int32_t type) {
  // A speed of 20 becomes 1310720, which is past the limit, so a second call leaves it alone. The
  // change is made in the type table and holds for later missiles of that type too.
  if (mobjinfo[type].speed < 256) mobjinfo[type].speed *= FRACUNIT;
}

void A_ComboAttack(mobj_t* actor) {
  mobj_t* target = actor->target;
  if (target == nullptr) return;
  A_FaceTarget(actor);
  if (P_InMeleeReach(actor)) {
    P_PlayMeleeSound(actor, actor);
    P_DamageMobj(target, actor, actor, actor->info->meleedamage);
    // The blow takes the place of the missile; only a target out of reach is fired at.
    return;
  }
  const int32_t type = actor->info->missiletype;
  if (type <= 0 || type >= nummobjtypes) return;
  // This comes before the shot so that P_FireMissileAt finds the converted speed in the table.
  FixVelocity(type);
  mobj_t* missile = P_FireMissileAt(actor, target, type);
  if (missile != nullptr && (missile->flags_ex & MF_EX_SEEKERMISSILE) != 0) missile->seektarget = target;
}

void A_BulletAttack(mobj_t* actor) {
  if (actor->target == nullptr) return;
  A_FaceTarget(actor);
  // The slope is found once and shared by all bullets, so they scatter sideways only. It is taken
  // after the turn, since it depends on the new angle.
  const fixed_t slope = P_AimAlong(actor, actor->angle, BULLETRANGE);
  P_PlayAttackSound(actor, actor);
  const TCustomParamList* p = P_Params(actor);
  // Exactly one item sets the number of bullets; otherwise the type's damage field serves as the
  // count. Zero or less fires nothing, though the sound has already played.
  const int32_t bullets = p != nullptr && p->count == 1 ? p->IntVal(0) : actor->info->damage;
  for (int32_t i = 0; i < bullets; ++i) {
    // The cast to unsigned comes before the shift, so a negative spread wraps to a turn the other
    // way. The largest spread, 255, is about 22.4 degrees.
    const angle_t angle = actor->angle + (static_cast<angle_t>(Spread()) << 20);
    // This gives 3, 6, 9, 12 or 15. Each bullet takes two draws for its angle and then one for its
    // damage, an order that decides the results of a given sequence.
    const int32_t damage = (P_Random() % 5 + 1) * 3;
    P_ShootAlong(actor, angle, BULLETRANGE, slope, damage);
  }
}

// Whole and fractional degrees to angle units, wrapping as the angle does.
uint32_t SpreadStep(float degrees) {
  const double units = std::nearbyint(static_cast<double>(degrees) * ANGLEDEGREE);
  // An infinite or undefined number cannot be converted to an integer, so it counts as no spread.
  if (!std::isfinite(units)) return 0;
  // The remainder stays within one turn either way, which fits the 64-bit cast; a negative one
  // then wraps as an angle does. Dividing by 256 gives the step for one unit of the draw: 10
  // degrees are 119304640 units and a step of 466033.
  const double wrapped = std::fmod(units, 4294967296.0);
  return static_cast<uint32_t>(static_cast<int64_t>(wrapped)) >> 8;
}

void A_CustomBulletAttack(mobj_t* actor) {
  if (actor->target == nullptr) return;
  if (!P_CheckStateParams(actor, -1, 0)) return;
  const TCustomParamList* p = P_Params(actor);
  const uint32_t step = SpreadStep(p->FloatVal(0));
  const int32_t bullets = p->IntVal(1);
  const int32_t damage = p->IntVal(2);
  fixed_t range = p->FixedVal(3);
  if (range <= 0) range = BULLETRANGE;
  A_FaceTarget(actor);
  const fixed_t slope = P_AimAlong(actor, actor->angle, range);
  P_PlayAttackSound(actor, actor);
  for (int32_t i = 0; i < bullets; ++i) {
    // The draw becomes -128 to 127, so the full width of the spread is the given angle, half to
    // each side: 10 degrees reach about 5 left or right. The unsigned product wraps, which makes a
    // negative draw turn the other way.
    const int32_t r = (P_ExtRandom() & 255) - 128;
    const angle_t angle = actor->angle - step * static_cast<uint32_t>(r);
    P_ShootAlong(actor, angle, range, slope, damage);
  }
}

// One rocket of the pair, turned by whole degrees and sped up or slowed
// by a whole unit or more; false when none was fired.
bool AnnihilatorRocket(mobj_t* actor, int32_t side) {
  mobj_t* missile = P_FireMissileAt(actor, actor->target, MT_ROCKET);
  if (missile == nullptr) return false;
  // From 2 to 6 degrees; side, -1 or 1, decides the direction, so the two rockets part.
  const int32_t degrees = P_ExtRandom() % 5 + 2;
  missile->angle += static_cast<angle_t>(side * degrees * ANGLEDEGREE);
  const int32_t speed = mobjinfo[MT_ROCKET].speed;
  // The table may hold the speed in whole units or already converted, told apart by the same limit
  // as in FixVelocity, but the entry is left unchanged here.
  const fixed_t base = speed < 256 ? speed * FRACUNIT : speed;
  // The result lies between 2 units below and 2 units above the base: a speed of 20 gives 18 to
  // 22.
  const fixed_t velocity = base + 2 * FRACUNIT - (P_ExtRandom() % 5) * FRACUNIT;
  // The horizontal momentum is rebuilt from the turned angle, as changing the angle alone would
  // not alter the flight. The vertical part stays as it was fired.
  missile->momx = FixedMulInt(velocity, Cos(missile->angle));
  missile->momy = FixedMulInt(velocity, Sin(missile->angle));
  missile->z += 5 * FRACUNIT;
  return true;
}

void A_AnnihilatorAttack(mobj_t* actor) {
  if (actor->target == nullptr) return;
  A_FaceTarget(actor);
  // When the first rocket could not be fired, the second is not tried and takes no draws.
  if (!AnnihilatorRocket(actor, -1)) return;
  AnnihilatorRocket(actor, 1);
}

// --- other actions -----------------------------------------------------------

void A_Die(mobj_t* actor) {
  // Both protections are lifted first, so that they cannot hold back the damage below.
  actor->flags_ex &= ~MF_EX_INVULNERABLE;
  actor->flags2_ex &= ~MF2_EX_NODAMAGE;
  // The amount follows the game version: a fixed 10000 from 122 on, before that exactly the health
  // left.
  const int32_t damage = G_GameVersion() >= 122 ? 10000 : actor->health;
  P_DamageMobj(actor, nullptr, nullptr, damage);
}

void A_Countdown(mobj_t* actor) {
  // The count drops before the test: a reactiontime of 3 bursts on the third call, and 0 or 1 on
  // the first.
  if (--actor->reactiontime > 0) return;
  P_MissileBurst(actor);
  actor->flags &= ~MF_SKULLFLY;
}

void A_NoiseAlert(mobj_t* actor) {
  // A target that is no player raises no alarm.
  if (actor->target != nullptr && actor->target->player != nullptr) P_AlertSectors(actor->target, actor);
}

player_t* MessagePlayer(const mobj_t* actor) {
  // The actor's own player comes first, then the player of its target; a monster as target gives
  // nullptr, and the message is dropped before the parameters are checked.
  if (actor->player != nullptr) return actor->player;
  if (actor->target != nullptr) return actor->target->player;
  return nullptr;
}

void A_PlayerMessage(mobj_t* actor) {
  player_t* player = MessagePlayer(actor);
  if (player == nullptr) return;
  if (!P_CheckStateParams(actor, -1, 0)) return;
  const TCustomParamList* p = P_Params(actor);
  std::string text;
  for (int32_t i = 0; i < p->count; ++i) {
    if (i > 0) text += ' ';
    text += p->EvaluatedStrVal(i);
  }
  // The limit applies to the joined text, spaces included, so a long early item can push out the
  // later ones.
  if (text.size() > MAXMESSAGE) text.resize(MAXMESSAGE);
  player->message = text;
}

void A_PlayerFaceMe(mobj_t* actor) {
  if (actor->target == nullptr || actor->target->player == nullptr) return;
  // The player test comes first, so an actor without a player as target returns before a wrong
  // parameter count could warn.
  if (!P_CheckStateParams(actor, 1, 0)) return;
  P_SetPlayerFacePoint(actor->target->player, actor, P_Params(actor)->IntVal(0));
}

void A_SpawnSmokeUp(mobj_t* actor) {
  mobj_t* smoke = P_CreateMobj(actor->x, actor->y, ONFLOORZ, MT_LAVASMOKE, nullptr);
  // The smoke rises by 1 unit a tic up to just under 1.5, as the draw adds at most 255 * 128.
  smoke->momz = P_Random() * 128 + FRACUNIT;
}

void A_SpawnSmokeDown(mobj_t* actor) {
  mobj_t* smoke = P_CreateMobj(actor->x, actor->y, ONCEILINGZ, MT_LAVASMOKE, nullptr);
  // It sinks at between 2 and about 1.5 units a tic; the draw only slows it.
  smoke->momz = P_Random() * 128 - 2 * FRACUNIT;
}

void A_SpawnSmokeHorz(mobj_t* actor) {
  if (!P_CheckStateParams(actor, -1, 0)) return;
  const int32_t height = P_Params(actor)->IntVal(0);
  // The shift is done unsigned so that a negative height, below the actor's base, converts as
  // well.
  const fixed_t z = actor->z + static_cast<fixed_t>(static_cast<uint32_t>(height) << FRACBITS);
  mobj_t* smoke = P_CreateMobj(actor->x, actor->y, z, MT_LAVASMOKE, nullptr);
  // The speed is 3, 4 or 5 units, in the direction the actor faces.
  const fixed_t velocity = (5 - P_ExtRandom() % 3) * FRACUNIT;
  smoke->momx = FixedMulInt(velocity, Cos(actor->angle));
  smoke->momy = FixedMulInt(velocity, Sin(actor->angle));
}

// The thing type of item 0, looked up once and kept in the item; -1 with a
// warning for an unknown name.
int32_t DebrisType(mobj_t* actor) {
  TCustomParamList* p = P_Params(actor);
  if (p->IsComputed(0)) return p->IntVal(0);
  const std::string name = p->EvaluatedStrVal(0);
  const int32_t type = Info_GetMobjNumForName(name);
  if (type < 0) I_WarningFmt("A_SpawnDebris(): Unknown debris %s\r\n", name.c_str());
  // An unknown name is stored as -1 too, and A_SpawnDebris stops at that number.
  p->SetIntVal(0, type);
  return type;
}

void A_SpawnDebris(mobj_t* actor) {
  if (!P_CheckStateParams(actor, -1, 0)) return;
  const int32_t type = DebrisType(actor);
  if (type < 0 || type >= nummobjtypes) return;
  const TCustomParamList* p = P_Params(actor);
  int32_t count = p->IntVal(1);
  // Zero or negative items fall back to one chunk and to factors of 1.0.
  if (count <= 0) count = 1;
  fixed_t hfactor = p->FixedVal(2);
  if (hfactor <= 0) hfactor = FRACUNIT;
  fixed_t vfactor = p->FixedVal(3);
  if (vfactor <= 0) vfactor = FRACUNIT;
  for (int32_t i = 0; i < count; ++i) {
    // A random share of the actor's height: a draw of 128 starts the chunk halfway up. The product
    // needs 64 bits, since 255 times a height of 129 units is already too large for 32.
    const fixed_t z = actor->z + static_cast<fixed_t>(static_cast<int64_t>(P_ExtRandom()) * actor->height / 256);
    // A scatter of up to 4 units on each side of the actor.
    const fixed_t dy = (P_ExtRandom() - 128) * 2048;
    // Taken after dy; swapping the two draws would place the chunks differently for the same
    // sequence.
    const fixed_t dx = (P_ExtRandom() - 128) * 2048;
    mobj_t* chunk = P_CreateMobj(actor->x + dx, actor->y + dy, z, type, nullptr);
    // With a factor of 1.0 the chunk flies up at 5 to 12 units a tic.
    chunk->momz = vfactor * ((P_ExtRandom() & 7) + 5);
    // The spread of -255 to 255 becomes just under 4 units either way before the factor scales it.
    chunk->momx = FixedMul(hfactor, static_cast<fixed_t>(static_cast<uint32_t>(ExtSpread()) << 10));
    chunk->momy = FixedMul(hfactor, static_cast<fixed_t>(static_cast<uint32_t>(ExtSpread()) << 10));
  }
}

struct binding_t {
  const char* name;
  actionf_t routine;
};

// The names carry no A_ prefix and must match rows of the action table; the order of the entries
// has no effect.
const binding_t bindings[] = {
    {"LowGravity", A_LowGravity},
    {"MediumGravity", A_MediumGravity},
    {"NoGravity", A_NoGravity},
    {"Gravity", A_Gravity},
    {"NoBlocking", SwitchFlag<0, MF_SOLID, false>},
    {"SetInvulnerable", SwitchFlag<1, MF_EX_INVULNERABLE, true>},
    {"UnSetInvulnerable", SwitchFlag<1, MF_EX_INVULNERABLE, false>},
    {"FloatBob", SwitchFlag<1, MF_EX_FLOATBOB, true>},
    {"NoFloatBob", SwitchFlag<1, MF_EX_FLOATBOB, false>},
    {"HideThing", SwitchFlag<2, MF2_EX_DONTDRAW, true>},
    {"UnHideThing", SwitchFlag<2, MF2_EX_DONTDRAW, false>},
    {"SetInteractive", SwitchFlag<2, MF2_EX_INTERACTIVE, true>},
    {"UnSetInteractive", SwitchFlag<2, MF2_EX_INTERACTIVE, false>},
    {"SetMonsterInfight", SwitchFlag<2, MF2_EX_DONTINFIGHTMONSTERS, true>},
    {"UnSetMonsterInfight", SwitchFlag<2, MF2_EX_DONTINFIGHTMONSTERS, false>},
    {"SetShootable", SwitchFlag<0, MF_SHOOTABLE, true>},
    {"UnSetShootable", SwitchFlag<0, MF_SHOOTABLE, false>},
    {"SetFloorClip", A_SetFloorClip},
    {"UnSetFloorClip", A_UnSetFloorClip},
    {"MeleeAttack", A_MeleeAttack},
    {"ComboAttack", A_ComboAttack},
    {"BulletAttack", A_BulletAttack},
    {"CustomBulletAttack", A_CustomBulletAttack},
    {"AnnihilatorAttack", A_AnnihilatorAttack},
    {"Die", A_Die},
    {"Countdown", A_Countdown},
    {"NoiseAlert", A_NoiseAlert},
    {"PlayerMessage", A_PlayerMessage},
    {"PlayerFaceMe", A_PlayerFaceMe},
    {"SpawnSmokeUp", A_SpawnSmokeUp},
    {"SpawnSmokeDown", A_SpawnSmokeDown},
    {"SpawnSmokeHorz", A_SpawnSmokeHorz},
    {"SpawnDebris", A_SpawnDebris},
};

}  // namespace

// The result of P_BindAction is not looked at, so a name without a row is passed over silently.
void P_BindExtraActions() {
  for (const binding_t& b : bindings) P_BindAction(b.name, b.routine);
}

}  // namespace quarn
