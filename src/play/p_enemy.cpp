// Monster behaviour: stepping, chase directions, target finding, noises
// through the sectors, range tests and the monster actions.
#include "play/p_enemy.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "base/d_net.h"
#include "base/d_switches.h"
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
#include "play/p_doors.h"
#include "play/p_floor.h"
#include "play/p_inter.h"
#include "play/p_map.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"
#include "play/p_setup.h"
#include "play/p_sight.h"
#include "play/p_spec.h"
#include "play/p_tick.h"
#include "play/p_services.h"

namespace quarn {

// Running totals that nothing here resets: the first counts sight checks, the second counts calls
// of P_Move that have a direction.
int64_t monstersightchecks = 0;
int64_t monstersteps = 0;

namespace {

// The sight tests of this code go through here, which keeps the counter complete.
bool Sees(mobj_t* looker, mobj_t* target) {
  ++monstersightchecks;
  return P_SightCheck(looker, target);
}

constexpr fixed_t FLOATSPEED = 4 * FRACUNIT;
constexpr fixed_t MISSILERANGE = 2048 * FRACUNIT;
// Measured to the edge of the target: P_InMeleeReach adds the target's radius, so one with a
// radius of 16 units is in reach below 60.
constexpr fixed_t MELEEREACH = 44 * FRACUNIT;

// Indexed by direction. DI_NODIR is its own opposite, so a lookup needs no special case for an
// actor that stands still.
constexpr int32_t opposite[NUMDIRS] = {DI_WEST,  DI_SOUTHWEST, DI_SOUTH,     DI_SOUTHEAST, DI_EAST,
                                       DI_NORTHEAST, DI_NORTH, DI_NORTHWEST, DI_NODIR};
// Indexed by (dy < 0) * 2 + (dx > 0), with the offsets taken from the actor to its target.
constexpr int32_t diags[4] = {DI_NORTHWEST, DI_NORTHEAST, DI_SOUTHWEST, DI_SOUTHEAST};
// Steps per unit of speed for each direction. 47000 is about 0.72 of FRACUNIT, which makes a
// diagonal step nearly as long as a straight one.
constexpr fixed_t xspeed[8] = {FRACUNIT, 47000, 0, -47000, -FRACUNIT, -47000, 0, 47000};
constexpr fixed_t yspeed[8] = {0, 47000, FRACUNIT, 47000, 0, -47000, -FRACUNIT, -47000};

angle_t AngleTo(const mobj_t* from, const mobj_t* to) {
  return P_Renderer.R_PointToAngle2(from->x, from->y, to->x, to->y);
}

fixed_t DistanceTo(const mobj_t* a, const mobj_t* b) { return P_AproxDistance(b->x - a->x, b->y - a->y); }

// The first type of the inheritance chain.
int32_t SpeciesRoot(int32_t type) {
  // The guard ends the walk even when the inheritance links form a circle. A parent that is out of
  // range or the type itself also ends the chain.
  for (int32_t guard = 0; guard < 4096 && type >= 0 && type < nummobjtypes; ++guard) {
    const int32_t parent = mobjinfo[type].inheritsfrom;
    if (parent < 0 || parent >= nummobjtypes || parent == type) return type;
    type = parent;
  }
  return type;
}

// Callers play the sounds of these actors with a null origin in place of the actor.
bool FullVolumeBoss(const mobj_t* actor) {
  return actor->type == MT_SPIDER || actor->type == MT_CYBORG || (actor->flags_ex & MF_EX_BOSS) != 0;
}

int32_t Sound(const char* name) { return P_SoundNumForName(name); }

// Variant lists of the old see and death sounds: "posit1".."posit3" become
// any of the three, "bgsit1".."bgsit2" any of the two.
int32_t VariantSound(int32_t sound, const char* a1, const char* a3, const char* b1, const char* b2) {
  // Relies on the variants having consecutive sound numbers. For "posit2" the range test holds,
  // and the result is the number of "posit1" plus 0, 1 or 2. A random number is drawn just when a
  // range matches, so other sounds do not disturb the random sequence.
  if (sound == 0) return 0;
  const int32_t first = Sound(a1);
  if (first != 0 && sound >= first && sound <= Sound(a3)) return first + P_Random() % 3;
  const int32_t bfirst = Sound(b1);
  if (bfirst != 0 && sound >= bfirst && sound <= Sound(b2)) return bfirst + P_Random() % 2;
  return sound;
}

void SeeSound(mobj_t* actor) {
  const int32_t sound =
      VariantSound(actor->info->seesound, "posit1", "posit3", "bgsit1", "bgsit2");
  if (sound == 0) return;
  mobj_t* origin = FullVolumeBoss(actor) ? nullptr : actor;
  if ((actor->flags_ex & MF_EX_RANDOMSEESOUND) != 0)
    P_RandomSound(origin, sound);
  else
    P_StartSound(origin, sound);
}

bool Alive(const mobj_t* m) { return m != nullptr && m->health > 0; }

// The sound target of the current noise.
mobj_t* noisetarget = nullptr;

// Floods a noise from sector to sector. depth is the number of sound-blocking lines passed so far,
// 0 or 1, and is stored plus one. A sector first reached behind a block holds 2; if an open way
// reaches it later in the same flood, 2 <= 1 fails and it is flooded again, so that the noise can
// still pass one block beyond it. Otherwise the first test ends the recursion.
void NoiseThrough(sector_t* sec, int32_t depth) {
  if (sec->validcount == checkcount && sec->soundtraversed <= depth + 1) return;
  sec->validcount = checkcount;
  sec->soundtraversed = depth + 1;
  sec->soundtarget = noisetarget;
  for (int32_t i = 0; i < sec->linecount; ++i) {
    const line_t* line = sec->lines[i];
    if ((line->flags & ML_TWOSIDED) == 0 || line->frontsector == nullptr || line->backsector == nullptr)
      continue;
    const sector_t* f = line->frontsector;
    const sector_t* b = line->backsector;
    const fixed_t top = std::min(f->ceilingheight, b->ceilingheight);
    const fixed_t bottom = std::max(f->floorheight, b->floorheight);
    // A closed door or a lift flush with the ceiling leaves no gap, and the noise stops there.
    if (top - bottom <= 0) continue;
    sector_t* other = line->frontsector == sec ? line->backsector : line->frontsector;
    if ((line->flags & ML_SOUNDBLOCK) != 0) {
      // The first blocking line is passed with depth 1; a second one ends the path.
      if (depth == 0) NoiseThrough(other, 1);
    } else {
      NoiseThrough(other, depth);
    }
  }
}

bool ShootableTarget(const mobj_t* actor) {
  return actor->target != nullptr && (actor->target->flags & MF_SHOOTABLE) != 0;
}

// Needs a target; callers reach it after their own null check.
void Melee(mobj_t* actor, int32_t damage) { P_DamageMobj(actor->target, actor, actor, damage); }

// The hitscan shot of the zombies: one bullet turned by up to 22 degrees.
void ZombieShot(mobj_t* actor, fixed_t slope) {
  const angle_t angle = actor->angle + (static_cast<angle_t>(P_Random() - P_Random()) << 20);
  // One to five times 3, so 3 to 15 points.
  const int32_t damage = (P_Random() % 5 + 1) * 3;
  P_ShootAlong(actor, angle, MISSILERANGE, slope, damage);
}

void A_PosAttack(mobj_t* actor) {
  if (actor->target == nullptr) return;
  // Facing comes first because the aim and the bullet both start from actor->angle.
  A_FaceTarget(actor);
  const fixed_t slope = P_AimAlong(actor, actor->angle, MISSILERANGE);
  P_StartSound(actor, Sound("pistol"));
  ZombieShot(actor, slope);
}

void A_SPosAttack(mobj_t* actor) {
  if (actor->target == nullptr) return;
  P_StartSound(actor, Sound("shotgn"));
  A_FaceTarget(actor);
  const fixed_t slope = P_AimAlong(actor, actor->angle, MISSILERANGE);
  // The three bullets share one aiming slope, while each draws its own angle and damage.
  for (int32_t i = 0; i < 3; ++i) ZombieShot(actor, slope);
}

void A_CPosAttack(mobj_t* actor) {
  if (actor->target == nullptr) return;
  P_StartSound(actor, Sound("shotgn"));
  A_FaceTarget(actor);
  const fixed_t slope = P_AimAlong(actor, actor->angle, MISSILERANGE);
  ZombieShot(actor, slope);
}

// Keeps an attack going. A draw below chance continues without looking at the target: for 40 that
// is 40 of 256 calls. Otherwise a dead, lost or hidden target sends the actor back to its chase
// state.
void Refire(mobj_t* actor, int32_t chance) {
  A_FaceTarget(actor);
  if (P_Random() < chance) return;
  if (!Alive(actor->target) || !Sees(actor, actor->target))
    P_SetMobjState(actor, actor->info->seestate);
}

void A_CPosRefire(mobj_t* actor) { Refire(actor, 40); }
void A_SpidRefire(mobj_t* actor) { Refire(actor, 10); }

void FaceAndFire(mobj_t* actor, int32_t type) {
  if (actor->target == nullptr) return;
  A_FaceTarget(actor);
  P_FireMissileAt(actor, actor->target, type);
}

void A_BspiAttack(mobj_t* actor) { FaceAndFire(actor, MT_ARACHPLAZ); }
void A_CyberAttack(mobj_t* actor) { FaceAndFire(actor, MT_ROCKET); }

// In reach it claws for 3 to 24 points, one to eight times 3; otherwise it throws a missile.
void A_TroopAttack(mobj_t* actor) {
  if (actor->target == nullptr) return;
  A_FaceTarget(actor);
  if (P_InMeleeReach(actor)) {
    P_StartSound(actor, Sound("claw"));
    Melee(actor, (P_Random() % 8 + 1) * 3);
    return;
  }
  P_FireMissileAt(actor, actor->target, MT_TROOPSHOT);
}

void A_SargAttack(mobj_t* actor) {
  if (actor->target == nullptr) return;
  A_FaceTarget(actor);
  // Out of reach the bite simply misses, as this attack has no missile to fall back on. A hit does
  // 4 to 40 points.
  if (P_InMeleeReach(actor)) Melee(actor, (P_Random() % 10 + 1) * 4);
}

void A_HeadAttack(mobj_t* actor) {
  if (actor->target == nullptr) return;
  A_FaceTarget(actor);
  if (P_InMeleeReach(actor)) {
    Melee(actor, (P_Random() % 6 + 1) * 10);
    return;
  }
  P_FireMissileAt(actor, actor->target, MT_HEADSHOT);
}

void A_BruisAttack(mobj_t* actor) {
  if (actor->target == nullptr) return;
  if (P_InMeleeReach(actor)) {
    P_StartSound(actor, Sound("claw"));
    Melee(actor, (P_Random() % 8 + 1) * 10);
    return;
  }
  P_FireMissileAt(actor, actor->target, MT_BRUISERSHOT);
}

void A_SkelWhoosh(mobj_t* actor) {
  if (actor->target == nullptr) return;
  A_FaceTarget(actor);
  P_StartSound(actor, Sound("skeswg"));
}

void A_SkelFist(mobj_t* actor) {
  if (actor->target == nullptr) return;
  A_FaceTarget(actor);
  if (P_InMeleeReach(actor)) {
    // One to ten times 6, so 6 to 60 points.
    const int32_t damage = (P_Random() % 10 + 1) * 6;
    P_StartSound(actor, Sound("skepch"));
    Melee(actor, damage);
  }
}

void A_Scream(mobj_t* actor) {
  const int32_t sound = VariantSound(actor->info->deathsound, "podth1", "podth3", "bgdth1", "bgdth2");
  if (sound == 0) return;
  const bool full = FullVolumeBoss(actor) || (actor->flags2_ex & MF2_EX_FULLVOLDEATH) != 0;
  P_StartSound(full ? nullptr : actor, sound);
}

void A_XScream(mobj_t* actor) { P_StartSound(actor, Sound("slop")); }
void A_PlayerScream(mobj_t* actor) { P_StartSound(actor, Sound("pldeth")); }

void A_Pain(mobj_t* actor) {
  const bool full = FullVolumeBoss(actor) || (actor->flags2_ex & MF2_EX_FULLVOLPAIN) != 0;
  P_StartSound(full ? nullptr : actor, actor->info->painsound);
}

// Without MF_SOLID the dying body no longer blocks others.
void A_Fall(mobj_t* actor) { actor->flags &= ~MF_SOLID; }

void SoundThenChase(mobj_t* actor, const char* name) {
  P_StartSound(actor, Sound(name));
  A_Chase(actor);
}
void A_Hoof(mobj_t* actor) { SoundThenChase(actor, "hoof"); }
void A_Metal(mobj_t* actor) { SoundThenChase(actor, "metal"); }
void A_BabyMetal(mobj_t* actor) { SoundThenChase(actor, "bspwlk"); }

// True when some other object of the actor's type still lives.
bool OtherOfTypeAlive(const mobj_t* actor) {
  // Walks the ring of thinkers back to its head. The function test must come before the cast,
  // because movers such as doors are in the same list and are no mobj_t.
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) {
    if (t->function != P_RunMobj) continue;
    const mobj_t* mo = reinterpret_cast<const mobj_t*>(t);
    if (mo != actor && mo->type == actor->type && mo->health > 0) return true;
  }
  return false;
}

// The movers of the boss deaths act on the sectors tagged 666.
line_t TaggedLine() {
  // The line exists only to carry the tag and lives on the caller's stack, so a mover must not
  // keep a pointer to it. P_StartDoor stores a null line for this reason to hold.
  line_t line{};
  line.tag = 666;
  return line;
}

void A_KeenDie(mobj_t* actor) {
  A_Fall(actor);
  // The door opens for the last of its kind; earlier deaths end here.
  if (OtherOfTypeAlive(actor)) return;
  line_t line = TaggedLine();
  // Kind 3 is DK_OPEN: the door opens and stays open.
  P_StartDoor(&line, 3);
}

fixed_t Cos(angle_t a) { return FineCosineTable[a >> ANGLETOFINESHIFT]; }
fixed_t Sin(angle_t a) { return FineSineTable[a >> ANGLETOFINESHIFT]; }

// An eighth of a right angle, 11.25 degrees.
constexpr angle_t FATSPREAD = ANG90 / 8;
constexpr fixed_t SKULLSPEED = 20 * FRACUNIT;

// The missile's horizontal momentum along its angle turned by `turn`.
void TurnMissile(mobj_t* missile, angle_t turn) {
  // Callers pass the result of P_FireMissileAt directly, so a null missile is accepted here. The
  // vertical momentum is left as it was fired.
  if (missile == nullptr) return;
  missile->angle += turn;
  missile->momx = FixedMulInt(missile->info->speed, Cos(missile->angle));
  missile->momy = FixedMulInt(missile->info->speed, Sin(missile->angle));
}

void A_FatRaise(mobj_t* actor) {
  A_FaceTarget(actor);
  P_StartSound(actor, Sound("manatk"));
}

void A_FatAttack1(mobj_t* actor) {
  if (actor->target == nullptr) return;
  A_FaceTarget(actor);
  // Turns the actor 11.25 degrees off its target. The first missile flies as P_FireMissileAt aims
  // it, and the second is turned by the same 11.25 degrees.
  actor->angle += FATSPREAD;
  P_FireMissileAt(actor, actor->target, MT_FATSHOT);
  TurnMissile(P_FireMissileAt(actor, actor->target, MT_FATSHOT), FATSPREAD);
}

void A_FatAttack2(mobj_t* actor) {
  if (actor->target == nullptr) return;
  A_FaceTarget(actor);
  actor->angle -= FATSPREAD;
  P_FireMissileAt(actor, actor->target, MT_FATSHOT);
  // The mirror of the first attack, with the second missile turned 22.5 degrees. Subtracting from
  // 0 gives a turn the other way, because angle_t is unsigned and wraps at a full circle.
  TurnMissile(P_FireMissileAt(actor, actor->target, MT_FATSHOT), 0 - FATSPREAD * 2);
}

void A_FatAttack3(mobj_t* actor) {
  if (actor->target == nullptr) return;
  A_FaceTarget(actor);
  mobj_t* first = P_FireMissileAt(actor, actor->target, MT_FATSHOT);
  if (first == nullptr) return;
  // The pair straddles the aimed direction, 5.625 degrees to each side.
  TurnMissile(first, 0 - FATSPREAD / 2);
  TurnMissile(P_FireMissileAt(actor, actor->target, MT_FATSHOT), FATSPREAD / 2);
}

void A_SkullAttack(mobj_t* actor) {
  mobj_t* dest = actor->target;
  if (dest == nullptr) return;
  actor->flags |= MF_SKULLFLY;
  P_StartSound(actor, actor->info->attacksound);
  A_FaceTarget(actor);
  actor->momx = FixedMulInt(SKULLSPEED, Cos(actor->angle));
  actor->momy = FixedMulInt(SKULLSPEED, Sin(actor->angle));
  // The flight time in tics: 400 units at 20 units a tic give 20. The lower limit of 1 keeps the
  // division below from failing when the target is very near.
  const int32_t dist = std::max(1, DistanceTo(actor, dest) / SKULLSPEED);
  // Climbs or dives so as to meet the middle of the target's height after that time.
  actor->momz = (dest->z + (dest->height >> 1) - actor->z) / dist;
}

// A lost soul shot from the actor along the angle; more than 20 in the
// level stop it.
void ShootSkull(mobj_t* actor, angle_t angle) {
  // The count takes in dead ones too, as health is not looked at. With 20 present one more may
  // still appear, with 21 none.
  int32_t count = 0;
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
    if (t->function == P_RunMobj && reinterpret_cast<mobj_t*>(t)->type == MT_SKULL) ++count;
  if (count > 20) return;
  // Far enough out to clear both bodies: radii of 31 and 16 units give 4 + 1.5 * 47 = 74.5 units.
  const fixed_t prestep = 4 * FRACUNIT + 3 * (actor->info->radius + mobjinfo[MT_SKULL].radius) / 2;
  const fixed_t x = actor->x + FixedMulInt(prestep, Cos(angle));
  const fixed_t y = actor->y + FixedMulInt(prestep, Sin(angle));
  mobj_t* skull = P_CreateMobj(x, y, actor->z + 8 * FRACUNIT, MT_SKULL, nullptr);
  // A move onto its own position serves as the test for room. A skull that does not fit is killed
  // at once, with damage far above any ordinary hit.
  if (!P_MoveTo(skull, skull->x, skull->y)) {
    P_DamageMobj(skull, actor, actor, 10000);
    return;
  }
  // The new skull takes the side of its maker, so a friendly actor makes friendly skulls.
  skull->flags2_ex = (skull->flags2_ex & ~MF2_EX_FRIEND) | (actor->flags2_ex & MF2_EX_FRIEND);
  skull->target = actor->target;
  // Needs the target set just above. When the actor had none, the skull stays where it appeared
  // without charging.
  A_SkullAttack(skull);
}

void A_PainAttack(mobj_t* actor) {
  if (actor->target == nullptr) return;
  A_FaceTarget(actor);
  ShootSkull(actor, actor->angle);
}

void A_PainDie(mobj_t* actor) {
  A_Fall(actor);
  // To the left, behind and to the right; none goes straight ahead.
  ShootSkull(actor, actor->angle + ANG90);
  ShootSkull(actor, actor->angle + ANG180);
  ShootSkull(actor, actor->angle + ANG270);
}

void A_SkelMissile(mobj_t* actor) {
  if (actor->target == nullptr) return;
  A_FaceTarget(actor);
  // The actor is lifted for the shot alone, so that the missile starts 16 units higher, and is put
  // back right after it, before any return.
  actor->z += 16 * FRACUNIT;
  mobj_t* missile = P_FireMissileAt(actor, actor->target, MT_TRACER);
  actor->z -= 16 * FRACUNIT;
  if (missile == nullptr) return;
  // Moves the missile on by one tic of its momentum. The position is written directly, so
  // P_NoteUnlinkedMove has to follow.
  missile->x += missile->momx;
  missile->y += missile->momy;
  P_NoteUnlinkedMove(missile);
  // A_Tracer steers by seektarget, not by target.
  missile->seektarget = actor->target;
}

void A_VileStart(mobj_t* actor) { P_StartSound(actor, Sound("vilatk")); }

// The boss spots the brain shoots at, by their keys: a spot of a level
// left since is not found again.
constexpr int32_t MAXBRAINTARGETS = 32;
uint32_t braintargets[MAXBRAINTARGETS];
int32_t numbraintargets = 0;
int32_t braintargeton = 0;

void A_BrainAwake(mobj_t* /*actor*/) {
  // Starts the list afresh, so calling this again is harmless to the order: the next shot goes to
  // the first spot found. More than 32 spots end the program with an error.
  numbraintargets = 0;
  braintargeton = 0;
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) {
    if (t->function != P_RunMobj) continue;
    mobj_t* mo = reinterpret_cast<mobj_t*>(t);
    if (mo->type != MT_BOSSTARGET) continue;
    if (numbraintargets >= MAXBRAINTARGETS)
      I_Error("A_BrainAwake(): numbraintargets = %d >= MAXBRAINTARGETS", numbraintargets);
    braintargets[numbraintargets++] = mo->key;
  }
  P_StartSound(nullptr, Sound("bossit"));
}

// A success of the wandering choice: the count from the draw.
bool WanderTry(mobj_t* actor, int32_t dir, bool extdraw) {
  // Leaves movedir changed even on failure, so the caller has to try another direction or reset
  // it. On success the count becomes 0 to 15, and the flag picks which of the two random sources
  // is drawn from.
  actor->movedir = dir;
  if (!P_Move(actor)) return false;
  actor->walkcount = (extdraw ? P_ExtRandom() : P_Random()) & 15;
  return true;
}

void WanderNewDir(mobj_t* actor) {
  // A direction outside the table becomes DI_NODIR before it is used as an index.
  const int32_t olddir = actor->movedir >= 0 && actor->movedir < NUMDIRS ? actor->movedir : DI_NODIR;
  const int32_t turnaround = opposite[olddir];
  // In 150 of 256 cases the old direction is tried first, which keeps the walk fairly straight.
  if (P_ExtRandom() < 150 && WanderTry(actor, olddir, false)) return;
  const int32_t r = P_ExtRandom();
  int32_t start = olddir;
  if (start == DI_NODIR) start = P_ExtRandom() & 7;
  const int32_t step = (r & 1) != 0 ? -1 : 1;
  // Goes round the circle from the neighbour of the start and stops before the start itself. From
  // direction 0 with step 1 it tries 1, 2, 3, 5, 6 and 7, leaving out the way back, 4.
  for (int32_t dir = (start + step) & 7; dir != start; dir = (dir + step) & 7) {
    if (dir != turnaround && WanderTry(actor, dir, false)) return;
  }
  // Turning back is the last resort, as in P_NewChaseDir.
  if (turnaround != DI_NODIR && WanderTry(actor, turnaround, true)) return;
  actor->movedir = DI_NODIR;
}

// Walking about without a target.
void A_Wander(mobj_t* actor) {
  if (actor->targetlock != 0) actor->targetlock--;
  if (actor->movedir >= 0 && actor->movedir < DI_NODIR) {
    // Keeps the top three bits, which snaps the angle to a multiple of 45 degrees. Each call then
    // turns the actor one such step toward its walking direction, and reading the difference as
    // signed picks the shorter way round.
    actor->angle &= 0xE0000000u;
    const int32_t delta = static_cast<int32_t>(actor->angle - static_cast<angle_t>(actor->movedir) * 0x20000000u);
    if (delta > 0)
      actor->angle -= ANG45;
    else if (delta < 0)
      actor->angle += ANG45;
  }
  if (--actor->walkcount >= 0 && !P_Move(actor)) return;
  WanderNewDir(actor);
  actor->walkcount += 5;
}

void A_BrainPain(mobj_t* /*actor*/) { P_StartSound(nullptr, Sound("bospn")); }
void A_BrainDie(mobj_t* /*actor*/) { G_ExitLevel(); }

// The speed of a missile type: values below 256 are whole units.
fixed_t MissileSpeed(const mobjinfo_t* info) {
  return info->speed < 256 && info->speed > -256 ? info->speed * FRACUNIT : info->speed;
}

// A rocket of the dying brain's show.
void BrainRocket(fixed_t x, fixed_t y) {
  const fixed_t z = 128 + P_Random() * 2 * FRACUNIT;
  mobj_t* th = P_CreateMobj(x, y, z, MT_ROCKET, nullptr);
  th->momz = P_Random() * 512;
  // When the state change fails the rocket is not touched again.
  if (!P_SetMobjState(th, S_BRAINEXPLODE1)) return;
  // Takes 0 to 7 tics off so that the explosions do not run in step, but leaves at least one tic.
  th->tics -= P_Random() & 7;
  if (th->tics < 1) th->tics = 1;
}

void A_BrainScream(mobj_t* actor) {
  // From 196 units left of the actor to less than 320 right of it in steps of 8, which makes 65
  // rockets.
  for (fixed_t x = actor->x - 196 * FRACUNIT; x < actor->x + 320 * FRACUNIT; x += 8 * FRACUNIT)
    BrainRocket(x, actor->y - 320 * FRACUNIT);
  P_StartSound(nullptr, Sound("bosdth"));
}

void A_BrainExplode(mobj_t* actor) {
  // Two statements fix the order of the draws. Their difference, at most 255 either way, times
  // 2048 puts the rocket within about 8 units of the actor.
  const int32_t a = P_Random();
  const int32_t b = P_Random();
  BrainRocket(actor->x + (a - b) * 2048, actor->y);
}

// Every other call acts at the two easiest skills.
bool brainspiteasy = false;

void A_BrainSpit(mobj_t* actor) {
  // Flips at every skill, though just the easy ones look at it.
  brainspiteasy = !brainspiteasy;
  if (currentskill <= sk_easy && !brainspiteasy) return;
  // An empty list is filled now and this call shoots nothing. It also protects the division by
  // numbraintargets below.
  if (numbraintargets == 0) {
    A_BrainAwake(actor);
    return;
  }
  // The list holds keys and not pointers, so a spot that no longer exists shows up as null or as
  // another type. The list is then rebuilt and the shot left out.
  mobj_t* spot = P_FindMobjByKeyInThinkers(braintargets[braintargeton]);
  braintargeton = (braintargeton + 1) % numbraintargets;
  if (spot == nullptr || spot->type != MT_BOSSTARGET) {
    A_BrainAwake(actor);
    return;
  }
  mobj_t* cube = P_FireMissileAt(actor, spot, MT_SPAWNSHOT);
  if (cube != nullptr) {
    cube->flags2_ex = (cube->flags2_ex & ~MF2_EX_FRIEND) | (actor->flags2_ex & MF2_EX_FRIEND);
    // A_SpawnFly reads target as the landing place, so the cube's target is the spot and not its
    // shooter.
    cube->target = spot;
    // The flight time in state steps; a cube that does not move along y
    // (or whose state lasts no tic) lands at its next step.
    const int32_t tics = cube->state != nullptr ? cube->state->tics : 0;
    // A spot 640 units away along y, a momentum of 10 units and a state of 4 tics give 640 / 10 /
    // 4 = 16 steps.
    if (cube->momy != 0 && tics > 0)
      cube->reactiontime = (spot->y - actor->y) / cube->momy / tics;
    else
      cube->reactiontime = 1;
  }
  P_StartSound(nullptr, Sound("bospit"));
}

void A_SpawnFly(mobj_t* actor) {
  // Acts on the step that brings the count to exactly 0, and the steps before it end here.
  if (--actor->reactiontime != 0) return;
  mobj_t* spot = actor->target;
  if (spot == nullptr) return;
  mobj_t* fog = P_CreateMobj(spot->x, spot->y, spot->z, MT_SPAWNFIRE, nullptr);
  P_StartSound(fog, Sound("telept"));
  // One draw picks the monster, with the width of each band as its weight: 50 of 256 for MT_TROOP,
  // 2 of 256 for MT_VILE. The bands must stay in rising order, since each test relies on the ones
  // before it having failed.
  const int32_t r = P_Random();
  int32_t type;
  if (r < 50) type = MT_TROOP;
  else if (r < 90) type = MT_SERGEANT;
  else if (r < 120) type = MT_SHADOWS;
  else if (r < 130) type = MT_PAIN;
  else if (r < 160) type = MT_HEAD;
  else if (r < 162) type = MT_VILE;
  else if (r < 172) type = MT_UNDEAD;
  else if (r < 192) type = MT_BABY;
  else if (r < 222) type = MT_FATSO;
  else if (r < 246) type = MT_KNIGHT;
  else type = MT_BRUISER;
  mobj_t* mo = P_CreateMobj(spot->x, spot->y, spot->z, type, nullptr);
  mo->flags2_ex = (mo->flags2_ex & ~MF2_EX_FRIEND) | (actor->flags2_ex & MF2_EX_FRIEND);
  // A monster that finds a target at once starts in its chase state instead of standing idle. The
  // state change can end with the monster removed, hence the test before it is placed.
  if (P_FindTarget(mo, true)) P_SetMobjState(mo, mo->info->seestate);
  if (!P_MobjRemoved(mo)) P_PlaceAt(mo, mo->x, mo->y);
  // Comes last, because the actor's fields are needed up to here.
  RemoveSelf(actor);
}

void A_SpawnSound(mobj_t* actor) {
  P_StartSound(actor, Sound("boscub"));
  A_SpawnFly(actor);
}

// A missile that follows its `seektarget`, adjusted every fourth tic of the
// game: a puff and a trail of smoke, a turn toward the followed object and
// a climb or dive toward its chest.
void A_Tracer(mobj_t* actor) {
  if ((gametic & 3) != 0) return;
  P_CreatePuff(actor->x, actor->y, actor->z);
  // One step of momentum behind the missile, where it was a tic ago.
  mobj_t* smoke = P_CreateMobj(actor->x - actor->momx, actor->y - actor->momy, actor->z, MT_SMOKE, nullptr);
  smoke->momz = FRACUNIT;
  smoke->tics -= P_Random() & 3;
  if (smoke->tics < 1) smoke->tics = 1;

  mobj_t* dest = actor->seektarget;
  if (dest == nullptr || dest->health <= 0) return;
  const angle_t exact = AngleTo(actor, dest);
  if (exact != actor->angle) {
    // The unsigned difference tells the side: above half a circle the target lies clockwise. A
    // turn is at most 0xC000000, about 16.9 degrees. With the target 10 degrees to the left the
    // turn overshoots by 6.9, the difference wraps past half a circle, and the angle is set to the
    // exact one.
    if (exact - actor->angle > 0x80000000u) {
      actor->angle -= 0xC000000u;
      if (exact - actor->angle < 0x80000000u) actor->angle = exact;
    } else {
      actor->angle += 0xC000000u;
      if (exact - actor->angle > 0x80000000u) actor->angle = exact;
    }
  }
  const fixed_t speed = MissileSpeed(actor->info);
  actor->momx = FixedMulInt(speed, FineCosineTable[actor->angle >> ANGLETOFINESHIFT]);
  actor->momy = FixedMulInt(speed, FineSineTable[actor->angle >> ANGLETOFINESHIFT]);
  // Tics until the target is reached, at least 1; a missile without speed skips the division.
  int32_t dist = speed != 0 ? DistanceTo(actor, dest) / speed : 1;
  if (dist < 1) dist = 1;
  // The climb per tic that would bring it to 40 units above the target's feet. The momentum is not
  // set to this but moves toward it by an eighth of a unit per adjustment, so the missile curves.
  const fixed_t slope = (dest->z + 40 * FRACUNIT - actor->z) / dist;
  if (slope < actor->momz)
    actor->momz -= FRACUNIT / 8;
  else
    actor->momz += FRACUNIT / 8;
}

// --- The raiser and its fire -------------------------------------------------

mobj_t* corpsehit = nullptr;
// The point A_VileChase is stepping to. VileCheck receives just the object to test, so the point
// and the corpse found travel through these variables.
fixed_t viletryx = 0;
fixed_t viletryy = 0;

// A corpse that can be raised near the step point: it stays for ever, has a
// raise state, and fits where it lies at four times its height.
bool VileCheck(mobj_t* thing) {
  // True tells the block walk to go on to the next object; false stops it at a corpse that can be
  // raised.
  if ((thing->flags & MF_CORPSE) == 0 || thing->tics != -1 || thing->info->raisestate == 0) return true;
  const fixed_t maxdist = thing->info->radius + mobjinfo[MT_VILE].radius;
  if (std::abs(thing->x - viletryx) > maxdist || std::abs(thing->y - viletryy) > maxdist) return true;
  corpsehit = thing;
  corpsehit->momx = corpsehit->momy = 0;
  const fixed_t height = corpsehit->height;
  // Tries the room with the raised height and then puts the old height back, whatever the outcome.
  // The shift is done unsigned so that a large height does not overflow a signed number.
  corpsehit->height = static_cast<fixed_t>(static_cast<uint32_t>(height) << 2);
  const bool fits = P_FitsAt(corpsehit, corpsehit->x, corpsehit->y);
  corpsehit->height = height;
  // corpsehit is set even for a corpse that lacks room, so the caller must look at the walk's
  // result as well.
  return !fits;
}

void RaiseCorpse(mobj_t* actor, mobj_t* corpse) {
  // A_FaceTarget knows only target, so the corpse stands in for it briefly and the real target is
  // put back.
  mobj_t* keep = actor->target;
  actor->target = corpse;
  A_FaceTarget(actor);
  actor->target = keep;
  // A type without a healing state of its own uses the standard one.
  const int32_t heal = actor->info->healstate != 0 ? actor->info->healstate : static_cast<int32_t>(S_VILE_HEAL1);
  P_SetMobjState(actor, heal);
  P_StartSound(corpse, Sound("slop"));
  const mobjinfo_t* info = corpse->info;
  // On failure the corpse is left untouched from here on.
  if (!P_SetMobjState(corpse, info->raisestate)) return;
  corpse->height = G_GameVersion() < 205 ? static_cast<fixed_t>(static_cast<uint32_t>(info->height) << 2)
                                          : info->height;
  // The body gets its type's size, flags and health back, so changes made at death are undone. Its
  // cell radius is noted after the radius is set.
  corpse->radius = info->radius;
  P_NoteCellRadius(corpse);
  corpse->flags = static_cast<uint32_t>(info->flags);
  corpse->flags_ex = static_cast<uint32_t>(info->flags_ex);
  // The raised monster takes the raiser's side, whatever side it was on before.
  corpse->flags2_ex = (static_cast<uint32_t>(info->flags2_ex) & ~MF2_EX_FRIEND) | (actor->flags2_ex & MF2_EX_FRIEND);
  corpse->flags3_ex = static_cast<uint32_t>(info->flags3_ex);
  corpse->flags4_ex = static_cast<uint32_t>(info->flags4_ex);
  corpse->health = info->spawnhealth;
  corpse->target = nullptr;
}

void A_VileChase(mobj_t* actor) {
  if (actor->movedir >= 0 && actor->movedir < DI_NODIR && blockmap != nullptr) {
    const int32_t speed = actor->info->speed;
    // The point one step ahead, worked out as P_Move does it, so corpses are sought where the
    // actor is about to go.
    viletryx = actor->x + speed * xspeed[actor->movedir];
    viletryy = actor->y + speed * yspeed[actor->movedir];
    constexpr fixed_t SEARCH = 64 * FRACUNIT;
    const int32_t xl = P_MapToBlock(viletryx - SEARCH, bmaporgx);
    const int32_t xh = P_MapToBlock(viletryx + SEARCH, bmaporgx);
    const int32_t yl = P_MapToBlock(viletryy - SEARCH, bmaporgy);
    const int32_t yh = P_MapToBlock(viletryy + SEARCH, bmaporgy);
    for (int32_t bx = xl; bx <= xh; ++bx) {
      for (int32_t by = yl; by <= yh; ++by) {
        // Reset for each block, or a corpse that did not fit in an earlier block would still be
        // standing here.
        corpsehit = nullptr;
        if (!P_IterateBlockThings(bx, by, VileCheck) && corpsehit != nullptr) {
          // Raising takes the place of this call's chase step, and the first corpse that fits ends
          // the search.
          RaiseCorpse(actor, corpsehit);
          return;
        }
      }
    }
  }
  A_Chase(actor);
}

// The fire stands 24 units in front of the object it follows, while the
// raiser that made it sees that object.
void A_Fire(mobj_t* actor) {
  // For the fire, target is the raiser and seektarget the object it burns at; A_VileTarget sets
  // both.
  mobj_t* dest = actor->seektarget;
  if (dest == nullptr || actor->target == nullptr) return;
  if (!Sees(actor->target, dest)) return;
  const angle_t an = dest->angle;
  // An object is linked by its position, so it has to be unlinked before x and y change and linked
  // again after.
  P_UnlinkMobj(actor);
  actor->x = dest->x + FixedMulInt(24 * FRACUNIT, FineCosineTable[an >> ANGLETOFINESHIFT]);
  actor->y = dest->y + FixedMulInt(24 * FRACUNIT, FineSineTable[an >> ANGLETOFINESHIFT]);
  actor->z = dest->z;
  P_LinkMobj(actor);
}

void A_StartFire(mobj_t* actor) {
  P_StartSound(actor, Sound("flamst"));
  A_Fire(actor);
}

void A_FireCrackle(mobj_t* actor) {
  P_StartSound(actor, Sound("flame"));
  A_Fire(actor);
}

void A_VileTarget(mobj_t* actor) {
  mobj_t* target = actor->target;
  if (target == nullptr) return;
  A_FaceTarget(actor);
  // Older versions put the fire at (x, x) of the target.
  const fixed_t y = G_GameVersion() < 204 ? target->x : target->y;
  mobj_t* fog = P_CreateMobj(target->x, y, target->z, MT_FIRE, nullptr);
  // Links the three: the raiser finds its fire through seektarget for the later blast, and the
  // fire knows its raiser and its victim.
  actor->seektarget = fog;
  fog->target = actor;
  fog->seektarget = target;
  // Puts the fire in front of the target right away when the raiser sees it.
  A_Fire(fog);
}

void A_VileAttack(mobj_t* actor) {
  mobj_t* target = actor->target;
  if (target == nullptr) return;
  A_FaceTarget(actor);
  // The target escapes the whole attack by being out of sight at this moment.
  if (!Sees(actor, target)) return;
  P_StartSound(actor, Sound("barexp"));
  P_DamageMobj(target, actor, actor, 20);
  // Throws the target upward by its weight: a mass of 100 gives 10 units a tic. A mass of 0 gets
  // no throw, which also avoids the division.
  if (target->info->mass != 0) target->momz = 1000 * FRACUNIT / target->info->mass;
  mobj_t* fire = actor->seektarget;
  // The direct hit is already done; without a fire just the second blast is left out.
  if (fire == nullptr || P_MobjRemoved(fire)) return;
  const angle_t an = actor->angle;
  // Behind the target, so that the blast throws it toward the raiser's aim.
  P_UnlinkMobj(fire);
  fire->x = target->x - FixedMulInt(24 * FRACUNIT, FineCosineTable[an >> ANGLETOFINESHIFT]);
  fire->y = target->y - FixedMulInt(24 * FRACUNIT, FineSineTable[an >> ANGLETOFINESHIFT]);
  P_LinkMobj(fire);
  // The blast comes from the fire's place but names the raiser as its source.
  P_BlastDamage(fire, actor, 70);
}

// A blast from the object: its type's explosion, the state's two
// parameters, or 128 in every direction; then the floor splash.
void A_Explode(mobj_t* actor) {
  // The type's own explosion wins over the state's parameters, and the blast of 128 is used when
  // neither is there. The damage is credited to the actor's target.
  const bool custom = (actor->flags_ex & MF_EX_CUSTOMEXPLODE) != 0;
  const TCustomParamList* params = actor->state != nullptr ? actor->state->params.get() : nullptr;
  bool plain = false;
  if (custom) {
    P_BlastDamageEx(actor, actor->target, actor->info->explosiondamage, actor->info->explosionradius);
  } else if (params != nullptr) {
    P_BlastDamageEx(actor, actor->target, params->IntVal(0), params->IntVal(1));
  } else {
    plain = true;
    P_BlastDamage(actor, actor->target, 128);
  }
  // The blast can remove the actor itself, and the splash must not touch it then.
  if (P_MobjRemoved(actor)) return;
  // From 205 on any of the three blasts splashes, provided the object is at or below its floor.
  // Earlier versions splash just after the plain blast, at whatever height.
  if (G_GameVersion() >= 205) {
    if (actor->z <= actor->floorz) P_FloorSplash(actor);
  } else if (plain) {
    P_FloorSplash(actor);
  }
}

}  // namespace

// Takes one step in movedir. True means that the actor moved, that a floater changed height, or
// that a line in the way was used with success; callers then do not look for another direction.
bool P_Move(mobj_t* actor) {
  if (actor->movedir == DI_NODIR) return false;
  ++monstersteps;
  // The cast turns a negative direction into a huge number, so one comparison catches both ends
  // before the step tables are read.
  if (static_cast<uint32_t>(actor->movedir) > DI_NODIR)
    I_Error("P_Move(): Weird actor->movedir = %d", actor->movedir);
  const int32_t speed = actor->info->speed;
  const fixed_t tryx = actor->x + speed * xspeed[actor->movedir];
  const fixed_t tryy = actor->y + speed * yspeed[actor->movedir];
  if (!P_MoveTo(actor, tryx, tryy)) {
    // A floater stopped by height alone rises or sinks 4 units toward the opening and counts as
    // moved, so it keeps its direction until it fits through. trial_heightonly and trial_floorz
    // must be read right after P_MoveTo.
    if ((actor->flags & MF_FLOAT) != 0 && trial_heightonly) {
      if (actor->z < trial_floorz)
        actor->z += FLOATSPEED;
      else
        actor->z -= FLOATSPEED;
      actor->flags |= MF_INFLOAT;
      return true;
    }
    if (crossed_count <= 0) return false;
    // Cleared before the lines are tried. When one of them works, such as a door, the actor stands
    // until the next choice of direction instead of pushing on.
    actor->movedir = DI_NODIR;
    bool good = false;
    // The lines are tried from the last crossed to the first, and one success is enough for the
    // result.
    for (int32_t i = crossed_count - 1; i >= 0; --i) {
      line_t* line = crossed_lines[i];
      if ((line->flags & ML_TRIGGERSCRIPTS) != 0 && (actor->flags2_ex & MF2_EX_DONTRUNSCRIPTS) == 0)
        P_Scripts.PS_EventUseLine(actor, static_cast<int32_t>(line - lines), 0);
      if (P_TriggerUsedLine(actor, line, 0)) good = true;
    }
    return good;
  }
  actor->flags &= ~MF_INFLOAT;
  // Walkers drop to the floor at once after a step instead of falling. The splash call comes
  // before z changes.
  if ((actor->flags & MF_FLOAT) == 0 && actor->z > actor->floorz) {
    P_FloorSplash(actor);
    actor->z = actor->floorz;
  }
  return true;
}

bool P_StepAndCount(mobj_t* actor) {
  if (!P_Move(actor)) return false;
  // Up to 15 more steps in this direction before P_Chase asks for a new one. The draw happens on
  // success alone, so failed tries leave the random sequence as it was.
  actor->walkcount = P_Random() & 15;
  return true;
}

// Tries directions from best to worst and keeps the first that P_StepAndCount can walk: the
// diagonal to the target, its two axes, the old direction, the rest, and the way back last. A
// successful try has already made the step.
void P_NewChaseDir(mobj_t* actor) {
  if (actor->target == nullptr) I_Error("P_NewChaseDir(): called with no target");
  const int32_t olddir = actor->movedir;
  const int32_t turnaround = olddir >= 0 && olddir < NUMDIRS ? opposite[olddir] : DI_NODIR;
  fixed_t dx = actor->target->x - actor->x;
  fixed_t dy = actor->target->y - actor->y;
  // A frightened actor runs the same search with the target mirrored, and so heads away from it.
  if ((actor->flags2_ex & MF2_EX_FRIGHTENED) != 0) {
    dx = -dx;
    dy = -dy;
  }
  int32_t d[3];
  // Offsets of 10 units or less count as none, which keeps the actor from jittering across the
  // target's line.
  d[1] = dx > 10 * FRACUNIT ? DI_EAST : dx < -10 * FRACUNIT ? DI_WEST : DI_NODIR;
  d[2] = dy < -10 * FRACUNIT ? DI_SOUTH : dy > 10 * FRACUNIT ? DI_NORTH : DI_NODIR;
  if (d[1] != DI_NODIR && d[2] != DI_NODIR) {
    // A target up and to the right has dx > 0 and dy >= 0: index 1, north-east.
    actor->movedir = diags[((dy < 0) << 1) + (dx > 0)];
    if (actor->movedir != turnaround && P_StepAndCount(actor)) return;
  }
  // The longer axis goes first. In 55 of 256 cases the two are swapped even when x is longer, so
  // the path is not fully predictable.
  if (P_Random() > 200 || std::abs(dy) > std::abs(dx)) std::swap(d[1], d[2]);
  if (d[1] == turnaround) d[1] = DI_NODIR;
  if (d[2] == turnaround) d[2] = DI_NODIR;
  for (int32_t i = 1; i <= 2; ++i) {
    if (d[i] == DI_NODIR) continue;
    actor->movedir = d[i];
    if (P_StepAndCount(actor)) return;
  }
  if (olddir != DI_NODIR) {
    actor->movedir = olddir;
    if (P_StepAndCount(actor)) return;
  }
  // A coin toss picks which way round the remaining directions are tried, so blocked actors do not
  // favour one side.
  if ((P_Random() & 1) != 0) {
    for (int32_t dir = DI_EAST; dir <= DI_SOUTHEAST; ++dir) {
      if (dir == turnaround) continue;
      actor->movedir = dir;
      if (P_StepAndCount(actor)) return;
    }
  } else {
    for (int32_t dir = DI_SOUTHEAST; dir >= DI_EAST; --dir) {
      if (dir == turnaround) continue;
      actor->movedir = dir;
      if (P_StepAndCount(actor)) return;
    }
  }
  if (turnaround != DI_NODIR) {
    actor->movedir = turnaround;
    if (P_StepAndCount(actor)) return;
  }
  // Nothing worked. P_Move refuses this direction, so the next chase step comes here again.
  actor->movedir = DI_NODIR;
}

bool P_SameSide(const mobj_t* a, const mobj_t* b) {
  if (a == nullptr || b == nullptr) return false;
  // Players and friendly monsters form one side. Two ordinary monsters are not on the same side
  // for this test, and neither are two players in a deathmatch.
  const auto side = [](const mobj_t* m) { return m->player != nullptr || (m->flags2_ex & MF2_EX_FRIEND) != 0; };
  if (!side(a) || !side(b)) return false;
  return !(a->player != nullptr && b->player != nullptr && deathmatch != 0);
}

// Looks at no more than two players of the game per call and keeps its place in lookslot, so the
// work and the attention are spread over several calls. The slot just before the starting one ends
// the round.
bool P_FindPlayerTarget(mobj_t* actor, bool allaround) {
  int32_t checked = 0;
  const int32_t stop = (actor->lookslot - 1) & 3;
  // With no player in the game the walk would never end.
  int32_t skipped = 0;
  for (;; actor->lookslot = (actor->lookslot + 1) & 3) {
    const int32_t slot = actor->lookslot & 3;
    if (!playeringame[slot]) {
      if (++skipped > MAXPLAYERS) return false;
      continue;
    }
    skipped = 0;
    // The third player found ends the call before it is examined. lookslot then points at that
    // player, who comes first next time.
    if (checked++ == 2 || slot == stop) return false;
    player_t* player = &players[slot];
    if (player->health <= 0 || player->mo == nullptr) continue;
    if (!Sees(actor, player->mo)) continue;
    if (!allaround) {
      const angle_t an = AngleTo(actor, player->mo) - actor->angle;
      // A player in the half circle behind the actor goes unnoticed unless within MELEERANGE.
      if (an > ANG90 && an < ANG270 && DistanceTo(actor, player->mo) > MELEERANGE) continue;
    }
    actor->target = player->mo;
    return true;
  }
}

bool P_FindMonsterTarget(mobj_t* actor) {
  // A monster that is not friendly takes part just while the first player has it in sight.
  if ((actor->flags2_ex & MF2_EX_FRIEND) == 0 &&
      (players[0].mo == nullptr || !Sees(players[0].mo, actor)))
    return false;
  const int32_t species = SpeciesRoot(actor->type);
  // Monsters of one species spare each other, including types derived from it; the three zombie
  // species do not.
  const bool zombies = species == MT_POSSESSED || species == MT_SHOTGUY || species == MT_CHAINGUY;
  int32_t candidates = 0;
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) {
    if (t->function != P_RunMobj) continue;
    mobj_t* mo = reinterpret_cast<mobj_t*>(t);
    if ((mo->flags & MF_COUNTKILL) == 0 || mo->health <= 0 || mo == actor || P_SameSide(actor, mo)) continue;
    if (!zombies && SpeciesRoot(mo->type) == species) continue;
    // Besides the range of 1280 units, 16 of 256 draws skip a candidate, so the choice is not
    // always the first in the list. Objects out of range cost no draw.
    if (DistanceTo(actor, mo) > 1280 * FRACUNIT || P_Random() < 16) continue;
    // Limits the sight checks of one call to 64.
    if (++candidates > 64) return false;
    if (!Sees(actor, mo)) continue;
    actor->target = mo;
    return true;
  }
  return false;
}

bool P_FindTarget(mobj_t* actor, bool allaround) {
  if ((actor->flags2_ex & MF2_EX_FRIEND) != 0) {
    // A friend looks for an enemy first. Without one it turns to a player in 200 of 256 cases,
    // which gives it someone to walk to; P_SameSide keeps it from attacking that player.
    if (P_FindMonsterTarget(actor)) return true;
    return P_Random() < 200 && P_FindPlayerTarget(actor, true);
  }
  return P_FindPlayerTarget(actor, allaround);
}

bool P_InMeleeReach(mobj_t* actor) {
  mobj_t* target = actor->target;
  if (target == nullptr || P_SameSide(actor, target)) return false;
  // The distance is tested before the sight check, so far targets do not cost one.
  if (DistanceTo(actor, target) >= MELEEREACH + target->info->radius) return false;
  return Sees(actor, target);
}

bool P_WantsMissile(mobj_t* actor) {
  if (actor->target == nullptr || !Sees(actor, actor->target)) return false;
  // An actor that was just hit strikes back without weighing the distance, and the flag is used up
  // by it.
  if ((actor->flags & MF_JUSTHIT) != 0) {
    actor->flags &= ~MF_JUSTHIT;
    return true;
  }
  if (actor->reactiontime != 0 || P_SameSide(actor, actor->target)) return false;
  // Turns the distance into odds: the nearer, the likelier. At 164 units an actor with a melee
  // state has dist 100 and fires for draws of 100 to 255, 156 of 256. Without a melee state
  // another 128 units come off. Very near, dist is negative and the answer is yes every time.
  fixed_t dist = DistanceTo(actor, actor->target) - 64 * FRACUNIT;
  if (actor->info->meleestate == 0) dist -= 128 * FRACUNIT;
  dist >>= FRACBITS;
  // Beyond 896 adjusted units it never fires.
  if (actor->type == MT_VILE && dist > 14 * 64) return false;
  if (actor->type == MT_UNDEAD) {
    // Too near for a missile: this type closes in instead.
    if (dist < 196) return false;
    dist >>= 1;
  }
  if (actor->type == MT_SKULL || actor->type == MT_SPIDER || actor->type == MT_CYBORG) dist >>= 1;
  // Even at long range 56 of 256 draws fire, and for MT_CYBORG, held at 160, 96 of 256.
  if (dist > 200) dist = 200;
  if (actor->type == MT_CYBORG && dist > 160) dist = 160;
  return P_Random() >= dist;
}

void P_AlertSectors(mobj_t* target, mobj_t* emitter) {
  if (emitter == nullptr || emitter->subsector == nullptr) return;
  // A new count makes the marks of earlier floods stale, so the sectors can be entered again.
  // Sectors the noise does not reach keep the target of an older noise.
  ++checkcount;
  noisetarget = target;
  NoiseThrough(emitter->subsector->sector, 0);
}

void P_KillAllMonsters() {
  for (thinker_t* t = thinkercap.next; t != &thinkercap;) {
    // Fetched before the damage, which may take the thinker out of the list.
    thinker_t* next = t->next;
    if (t->function == P_RunMobj) {
      mobj_t* mo = reinterpret_cast<mobj_t*>(t);
      // MT_SKULL is named because it need not carry MF_COUNTKILL.
      if (mo->health > 0 && (mo->type == MT_SKULL || (mo->flags & MF_COUNTKILL) != 0)) {
        // Both flags could make the damage have no effect, so they are changed first.
        mo->flags_ex &= ~MF_EX_INVULNERABLE;
        mo->flags |= MF_SHOOTABLE;
        P_DamageMobj(mo, nullptr, nullptr, 10000);
      }
    }
    t = next;
  }
}

void A_FaceTarget(mobj_t* actor) {
  if (actor->target == nullptr) return;
  // Once it has faced a target the actor no longer lies in wait.
  actor->flags &= ~MF_AMBUSH;
  actor->angle = AngleTo(actor, actor->target);
  // A shadowy target blurs the aim by up to about 45 degrees either way, unless the actor sees the
  // invisible.
  if ((actor->target->flags & MF_SHADOW) != 0 && (actor->flags2_ex & MF2_EX_SEEINVISIBLE) == 0)
    actor->angle += static_cast<angle_t>(P_Random() - P_Random()) << 21;
}

void A_Look(mobj_t* actor) {
  actor->targetlock = 0;
  mobj_t* heard = actor->subsector != nullptr ? actor->subsector->sector->soundtarget : nullptr;
  bool found = false;
  if (heard != nullptr && (heard->flags & MF_SHOOTABLE) != 0) {
    // The heard target is kept even when an ambusher cannot see it; found then stays false and
    // P_FindTarget has to succeed for the actor to wake.
    actor->target = heard;
    found = (actor->flags & MF_AMBUSH) == 0 || Sees(actor, heard);
  }
  if (!found && !P_FindTarget(actor, (actor->flags_ex & MF_EX_LOOKALLAROUND) != 0)) return;
  SeeSound(actor);
  P_SetMobjState(actor, actor->info->seestate);
}

namespace {

// Sideways dodging of the fast chase: a quarter turn off the direction to
// the target, at twice the walking speed, for three tics.
void Dodge(mobj_t* actor) {
  // Lets a running dodge go on. At 0 the sideways momentum is removed before another may start.
  if (actor->dodgetics > 0) {
    actor->dodgetics--;
    return;
  }
  actor->dodgetics = 0;
  actor->momx = actor->momy = 0;
  // The draw comes last, so it is made just when a target is within 640 units; 100 of 256 then
  // start a dodge.
  if (actor->target == nullptr || DistanceTo(actor, actor->target) >= 640 * FRACUNIT || P_Random() >= 100) return;
  angle_t angle = AngleTo(actor, actor->target);
  if (P_Random() < 128)
    angle += ANG90;
  else
    angle -= ANG90;
  const int32_t speed = actor->info->speed * 2;
  actor->momx = speed * FineCosineTable[angle >> ANGLETOFINESHIFT];
  actor->momy = speed * FineSineTable[angle >> ANGLETOFINESHIFT];
  actor->dodgetics = 3;
}

}  // namespace

// One chase step: timers, turning, then the first that applies of finding a target, pausing after
// a shot, melee and missile, and walking if none did. The order matters, since each branch that
// acts returns and the later ones rely on a target being there.
void P_Chase(mobj_t* actor, bool dodging) {
  if (actor->reactiontime != 0) actor->reactiontime--;
  if (actor->targetlock != 0) {
    if (!Alive(actor->target))
      actor->targetlock = 0;
    else
      actor->targetlock--;
  }
  if (actor->movedir < DI_NODIR) {
    // Snaps the angle to 45 degrees and turns one step toward the walking direction, as A_Wander
    // does.
    actor->angle &= 7u << 29;
    const int32_t delta = static_cast<int32_t>(actor->angle - (static_cast<angle_t>(actor->movedir) << 29));
    if (delta > 0)
      actor->angle -= ANG45;
    else if (delta < 0)
      actor->angle += ANG45;
  }
  if (!ShootableTarget(actor)) {
    // A new target is taken up at the next call. Without one the actor returns to its idle state,
    // unless it is in it already, as setting it again would restart it.
    if (P_FindTarget(actor, true)) return;
    if (P_MobjStateNum(actor) != actor->info->spawnstate) P_SetMobjState(actor, actor->info->spawnstate);
    return;
  }
  const bool fast = currentskill == sk_nightmare || fastparm;
  // The call after a missile goes to a new direction, so that shots do not follow each other
  // directly. In the fast modes the direction stays, but the call still ends here.
  if ((actor->flags & MF_JUSTATTACKED) != 0) {
    actor->flags &= ~MF_JUSTATTACKED;
    if (!fast) P_NewChaseDir(actor);
    return;
  }
  if (actor->info->meleestate != 0 && P_InMeleeReach(actor)) {
    P_StartSound(actor, actor->info->attacksound);
    P_SetMobjState(actor, actor->info->meleestate);
    return;
  }
  // Normally a missile waits until the present walk is used up; the fast modes drop that wait.
  if (actor->info->missilestate != 0 && (fast || actor->walkcount == 0) && P_WantsMissile(actor)) {
    P_SetMobjState(actor, actor->info->missilestate);
    actor->flags |= MF_JUSTATTACKED;
    return;
  }
  // In a net game a target out of sight can be given up for another one, except while targetlock
  // holds it.
  if (netgame && actor->targetlock == 0 && !Sees(actor, actor->target)) {
    if (P_FindTarget(actor, true)) return;
  }
  // A new direction is chosen when the count runs out or the way is blocked. The short circuit
  // matters: once the count is below 0, P_Move must not run, because P_NewChaseDir makes the step
  // itself.
  if (--actor->walkcount < 0 || !P_Move(actor)) P_NewChaseDir(actor);
  if (dodging) Dodge(actor);
  if (actor->info->activesound != 0 && P_Random() < 3) P_StartSound(actor, actor->info->activesound);
}

void A_Chase(mobj_t* actor) { P_Chase(actor, false); }
void A_FastChase(mobj_t* actor) { P_Chase(actor, true); }

void A_BossDeath(mobj_t* actor) {
  const int32_t t = actor->type;
  switch (gameepisode) {
    case 1:
      if (gamemap != 8 || t != MT_BRUISER) return;
      break;
    case 2:
      if (gamemap != 8 || t != MT_CYBORG) return;
      break;
    case 3:
      if (gamemap != 8 || t != MT_SPIDER) return;
      break;
    case 4:
      if ((gamemap == 6 && t != MT_CYBORG) || (gamemap == 8 && t != MT_SPIDER)) return;
      break;
    default:
      if (gamemap != 8) return;
      break;
  }
  bool someonealive = false;
  for (int32_t i = 0; i < MAXPLAYERS; ++i)
    if (playeringame[i] && players[i].health > 0) someonealive = true;
  // The death counts when some player still lives and no other of this type does.
  if (!someonealive || OtherOfTypeAlive(actor)) return;
  line_t line = TaggedLine();
  if (gameepisode == 1) {
    // In the first episode the floor of the tagged sectors moves and the level goes on; the exit
    // further down is for the cases that did not return.
    P_StartFloorMover(&line, 1);
    return;
  }
  if (gameepisode == 4) {
    if (gamemap == 6) {
      // Kind 6 is DK_BLAZEOPEN, a fast door that stays open.
      P_StartDoor(&line, 6);
      return;
    }
    if (gamemap == 8) {
      P_StartFloorMover(&line, 1);
      return;
    }
  }
  G_ExitLevel();
}

void P_BindMonsterActions() {
  struct binding_t {
    const char* name;
    actionf_t routine;
  };
  // Ties action names to routines. An action added to this code can be reached by name just when
  // it has an entry here, and most of the routines are not visible outside.
  static const binding_t bindings[] = {
      {"Look", A_Look},           {"Chase", A_Chase},           {"FaceTarget", A_FaceTarget},
      {"PosAttack", A_PosAttack}, {"SPosAttack", A_SPosAttack}, {"CPosAttack", A_CPosAttack},
      {"CPosRefire", A_CPosRefire}, {"SpidRefire", A_SpidRefire}, {"BspiAttack", A_BspiAttack},
      {"TroopAttack", A_TroopAttack}, {"SargAttack", A_SargAttack}, {"HeadAttack", A_HeadAttack},
      {"CyberAttack", A_CyberAttack}, {"BruisAttack", A_BruisAttack}, {"SkelWhoosh", A_SkelWhoosh},
      {"SkelFist", A_SkelFist},   {"Scream", A_Scream},         {"XScream", A_XScream},
      {"PlayerScream", A_PlayerScream}, {"Pain", A_Pain},       {"Fall", A_Fall},
      {"BossDeath", A_BossDeath}, {"KeenDie", A_KeenDie},       {"Hoof", A_Hoof},
      {"Metal", A_Metal},         {"BabyMetal", A_BabyMetal},
      {"FatRaise", A_FatRaise},   {"FatAttack1", A_FatAttack1}, {"FatAttack2", A_FatAttack2},
      {"FatAttack3", A_FatAttack3}, {"SkullAttack", A_SkullAttack}, {"PainAttack", A_PainAttack},
      {"PainDie", A_PainDie},     {"SkelMissile", A_SkelMissile}, {"VileStart", A_VileStart},
      {"Wander", A_Wander},       {"BrainAwake", A_BrainAwake}, {"BrainPain", A_BrainPain}, {"BrainDie", A_BrainDie},
      {"FastChase", A_FastChase}, {"Tracer", A_Tracer},         {"VileChase", A_VileChase},
      {"VileTarget", A_VileTarget}, {"VileAttack", A_VileAttack}, {"StartFire", A_StartFire},
      {"FireCrackle", A_FireCrackle}, {"Fire", A_Fire},         {"Explode", A_Explode},
      {"BrainScream", A_BrainScream}, {"BrainExplode", A_BrainExplode}, {"BrainSpit", A_BrainSpit},
      {"SpawnSound", A_SpawnSound}, {"SpawnFly", A_SpawnFly},
  };
  for (const binding_t& b : bindings) P_BindAction(b.name, b.routine);
}

}  // namespace quarn
