// Traversals of weapons and monsters: aiming, hitscan shots, the player's
// use action, and radius attacks.
#include <algorithm>
#include <cstdlib>

#include "base/m_rnd.h"
#include "base/tables.h"
#include "definitions/info.h"
#include "play/d_player.h"
#include "play/g_game.h"
#include "play/p_actions.h"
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

// Casts traces through the blockmap from an object and lets a callback decide at each crossing
// whether the trace goes on (true) or ends (false). The entry points at the bottom fill the shared
// shot or use variables first, because a callback receives just the crossing and reads the rest
// from there. Aiming narrows a window of slopes until a thing fits in it; shooting tests one fixed
// slope against openings and things, then makes the puff, blood and damage. Both write the same
// shot variables, so either call overwrites what the other left. Radius attacks walk blockmap
// cells instead of tracing.
mobj_t* aim_target = nullptr;
mobj_t* shot_source = nullptr;
fixed_t shot_z = 0;
fixed_t shot_range = 0;
fixed_t shot_slope = 0;
fixed_t aim_topslope = 0;
fixed_t aim_bottomslope = 0;
int32_t shot_damage = 0;

namespace {

// 100/160 of a unit per unit, up and down.
constexpr fixed_t AIMWINDOW = 100 * FRACUNIT / 160;
constexpr fixed_t USERANGE = 64 * FRACUNIT;
constexpr fixed_t INTERACTRANGE = 96 * FRACUNIT;

fixed_t Cos(angle_t a) { return FineCosineTable[a >> ANGLETOFINESHIFT]; }
fixed_t Sin(angle_t a) { return FineSineTable[a >> ANGLETOFINESHIFT]; }

int32_t LineNumber(const line_t* li) { return static_cast<int32_t>(li - lines); }

// While skyflatnum is -1 no sector counts as sky, whatever its ceiling picture.
bool IsSky(const sector_t* s) { return s != nullptr && skyflatnum >= 0 && s->ceilingpic == skyflatnum; }

// The opening of a line for the traversals: no object of a position check.
void TraceGap(const line_t* li, bool with3dfloors, mobj_t* user) {
  // This overwrites the trial-move state, so results of an earlier position check must be read
  // before a trace starts. A null user clears trial_thing but leaves trial_x and trial_y at their
  // old values.
  trial_thing = user;
  if (user != nullptr) {
    trial_x = user->x;
    trial_y = user->y;
  }
  P_GapAtLine(li, with3dfloors);
}

void TraceEnd(mobj_t* source, angle_t angle, fixed_t distance, fixed_t& x2, fixed_t& y2) {
  // Whole units times a fixed-point sine or cosine is already fixed point, so no FixedMul is
  // needed. A fraction of a unit in the distance is dropped here, while shot_range keeps it.
  const int32_t units = distance >> FRACBITS;
  x2 = source->x + units * Cos(angle);
  y2 = source->y + units * Sin(angle);
}

// --- Aiming ------------------------------------------------------------------

bool AimTraverse(crossing_t* in) {
  if (in->isline != 0) {
    line_t* li = in->line;
    if ((li->flags & ML_TWOSIDED) == 0 || li->backsector == nullptr) return false;
    TraceGap(li, false, nullptr);
    if (opening_bottom >= opening_top) return false;
    const fixed_t dist = FixedMulInt(shot_range, in->frac);
    if (li->frontsector->floorheight != li->backsector->floorheight) {
      // A step raises the lower edge of the window. With shot_z 36, opening_bottom 24 and dist 128
      // the slope is -12/128 = -0.09375, which replaces the starting -0.625. Equal floors have no
      // step face and leave the window alone.
      const fixed_t slope = FixedDivInt(opening_bottom - shot_z, dist);
      if (slope > aim_bottomslope) aim_bottomslope = slope;
    }
    if (li->frontsector->ceilingheight != li->backsector->ceilingheight) {
      const fixed_t slope = FixedDivInt(opening_top - shot_z, dist);
      if (slope < aim_topslope) aim_topslope = slope;
    }
    // Once the edges meet, nothing farther along can be aimed at and the trace ends.
    return aim_topslope > aim_bottomslope;
  }
  mobj_t* th = in->thing;
  if (th == shot_source || (th->flags & MF_SHOOTABLE) == 0) return true;
  const fixed_t dist = FixedMulInt(shot_range, in->frac);
  fixed_t top = FixedDivInt(th->z + th->height - shot_z, dist);
  if (top < aim_bottomslope) return true;
  fixed_t bottom = FixedDivInt(th->z - shot_z, dist);
  if (bottom > aim_topslope) return true;
  // Just the part of the thing inside the window counts, and the aim goes to its middle. A thing
  // from z 0 to 56, seen from shot_z 36 at 128 units, spans -0.28125 to 0.15625 and gives -0.0625.
  top = std::min(top, aim_topslope);
  bottom = std::max(bottom, aim_bottomslope);
  shot_slope = static_cast<fixed_t>((static_cast<int64_t>(top) + bottom) / 2);
  aim_target = th;
  return false;
}

// --- Shots -------------------------------------------------------------------

// The hit point `back` units before the crossing, along the trace.
void HitPoint(const crossing_t* in, fixed_t back, fixed_t& x, fixed_t& y, fixed_t& z) {
  // Stepping back toward the shooter keeps the puff or blood off the surface that was hit. With a
  // range of 1024, 4 units back takes 1/256 off frac; z follows from the slope over the shortened
  // distance.
  const fixed_t frac = in->frac - FixedDivInt(back, shot_range);
  x = trace.x + FixedMulInt(trace.dx, frac);
  y = trace.y + FixedMulInt(trace.dy, frac);
  z = shot_z + FixedMulInt(shot_slope, FixedMulInt(frac, shot_range));
}

// The 3D floor slab of a side at the line: false when the sector has none.
bool Slab(const sector_t* s, fixed_t& bottom, fixed_t& top) {
  // midsec is an index into sectors. When it is out of range the outputs stay unset, so callers
  // must test the result before reading them.
  if (s == nullptr || s->midsec < 0 || s->midsec >= numsectors) return false;
  bottom = sectors[s->midsec].floorheight;
  top = sectors[s->midsec].ceilingheight;
  return true;
}

bool ShootTraverse(crossing_t* in) {
  if (in->isline != 0) {
    line_t* li = in->line;
    // The script event and the special run before the opening is tested, so a line the shot flies
    // through is triggered as well as one it hits.
    if ((li->flags & ML_TRIGGERSCRIPTS) != 0 && (shot_source->flags2_ex & MF2_EX_DONTRUNSCRIPTS) == 0)
      P_Scripts.PS_EventShootLine(shot_source, LineNumber(li), P_SideOfLine(shot_source->x, shot_source->y, li));
    if (li->special != 0) P_TriggerShotLine(shot_source, li);
    bool passes = false;
    const fixed_t dist = FixedMulInt(shot_range, in->frac);
    if ((li->flags & ML_TWOSIDED) != 0 && li->backsector != nullptr) {
      TraceGap(li, false, nullptr);
      passes = true;
      if (li->frontsector->floorheight != li->backsector->floorheight &&
          FixedDivInt(opening_bottom - shot_z, dist) > shot_slope)
        passes = false;
      if (li->frontsector->ceilingheight != li->backsector->ceilingheight &&
          FixedDivInt(opening_top - shot_z, dist) < shot_slope)
        passes = false;
      fixed_t bottom, top;
      // The back sector's slab is taken first; the front one is looked at only when the back
      // sector has none.
      if (passes && (Slab(li->backsector, bottom, top) || Slab(li->frontsector, bottom, top))) {
        // Over or under the slab the shot goes on; into it, it hits.
        const bool over = FixedDivInt(top - shot_z, dist) < shot_slope;
        // For a slab from 64 to 80, shot_z 36 and dist 128, the slab spans slopes 0.21875 to
        // 0.34375: a slope of 0.3 hits it, 0.2 passes under and 0.4 passes over.
        const bool under = FixedDivInt(bottom - shot_z, dist) > shot_slope;
        passes = over || under;
      }
    }
    if (passes) return true;
    fixed_t x, y, z;
    HitPoint(in, 4 * FRACUNIT, x, y, z);
    if (IsSky(li->frontsector)) {
      // A hit above a sky ceiling ends the shot without a puff.
      if (z > li->frontsector->ceilingheight) return false;
      if (li->backsector != nullptr && IsSky(li->backsector)) {
        const fixed_t backceiling = li->backsector->ceilingheight;
        if (z > backceiling) return false;
        if (G_NeedsCompatibility()) {
          P_SaveRandom();
          // The puff rises by a random share of the gap to the back ceiling, at most half the
          // shot's distance: a gap of 32 and a draw of 128 give 16 units. Saving and restoring
          // around the draw keeps it from advancing the random sequence.
          const int64_t raise = static_cast<int64_t>(P_Random()) * (static_cast<int64_t>(backceiling) - z) / 256;
          P_RestoreRandom();
          z += static_cast<fixed_t>(std::min<int64_t>(dist / 2, raise));
        }
      }
    }
    P_CreatePuff(x, y, z);
    return false;
  }

  mobj_t* th = in->thing;
  if (th == shot_source || (th->flags & MF_SHOOTABLE) == 0) return true;
  const fixed_t dist = FixedMulInt(shot_range, in->frac);
  if (FixedDivInt(th->z + th->height - shot_z, dist) < shot_slope) return true;
  if (FixedDivInt(th->z - shot_z, dist) > shot_slope) return true;
  fixed_t bottom, top;
  // Within one subsector there may be no line crossing at which the slab could be tested, so it is
  // tested here. With a slab from 64 to 80, a shooter at z 80 cannot hit a thing whose top is at
  // 56.
  if (th->subsector == shot_source->subsector && th->subsector != nullptr &&
      Slab(th->subsector->sector, bottom, top)) {
    const bool shooterover = shot_source->z >= top, thingover = th->z >= top;
    const bool shooterunder = shot_source->z + shot_source->height <= bottom;
    const bool thingunder = th->z + th->height <= bottom;
    if ((shooterover && thingunder) || (shooterunder && thingover)) return false;
  }
  fixed_t x, y, z;
  HitPoint(in, 10 * FRACUNIT, x, y, z);
  if ((th->flags & MF_NOBLOOD) != 0) P_CreatePuff(x, y, z);
  else if ((th->flags2_ex & MF2_EX_BLUEBLOOD) != 0) P_CreateBlueBlood(x, y, z, shot_damage);
  else if ((th->flags2_ex & MF2_EX_GREENBLOOD) != 0) P_CreateGreenBlood(x, y, z, shot_damage);
  else P_CreateBlood(x, y, z, shot_damage);
  // Zero damage still leaves blood or a puff but does not call P_DamageMobj.
  if (shot_damage != 0) P_DamageMobj(th, shot_source, shot_source, shot_damage);
  return false;
}

// --- Use -------------------------------------------------------------------

mobj_t* use_mobj = nullptr;

bool InteractTraverse(crossing_t* in) {
  if (in->isline != 0) {
    line_t* li = in->line;
    if ((li->flags & ML_TWOSIDED) == 0 || li->backsector == nullptr) return true;
    TraceGap(li, true, use_mobj);
    return opening_range > 0;
  }
  mobj_t* th = in->thing;
  if (th == use_mobj || th->health <= 0 || (th->flags2_ex & MF2_EX_INTERACTIVE) == 0) return true;
  if (th->info == nullptr || th->info->interactstate <= 0) return true;
  // The bodies must overlap in height; one standing exactly on top of the other does not count.
  if (th->z >= use_mobj->z + use_mobj->height || th->z + th->height <= use_mobj->z) return true;
  // The target is set before the state change, so whatever the new state runs can already find the
  // user.
  th->target = use_mobj;
  P_SetMobjState(th, th->info->interactstate);
  return false;
}

bool UseTraverse(crossing_t* in) {
  if (in->isline == 0) return true;
  line_t* li = in->line;
  const int32_t side = P_SideOfLine(use_mobj->x, use_mobj->y, li);
  if ((li->flags & ML_TRIGGERSCRIPTS) != 0 && (use_mobj->flags2_ex & MF2_EX_DONTRUNSCRIPTS) == 0)
    P_Scripts.PS_EventUseLine(use_mobj, LineNumber(li), side);
  if (li->special != 0) {
    P_TriggerUsedLine(use_mobj, li, side);
    // A special line ends the trace whatever its trigger did, unless it passes use on and
    // compatibility is off.
    return (li->flags & ML_PASSUSE) != 0 && !G_NeedsCompatibility();
  }
  TraceGap(li, false, use_mobj);
  // A plain line with an opening lets the use go on to lines behind it; a closed one gives the
  // refusal sound and stops.
  if (opening_range > 0) return true;
  P_Sound.S_StartSound(use_mobj, P_SoundNumForName("noway"));
  return false;
}

// --- Radius attacks ----------------------------------------------------------

mobj_t* blast_spot = nullptr;
mobj_t* blast_source = nullptr;
int32_t blast_damage = 0;

// Returns true on every path, so one thing never cuts short the walk through its cell.
bool BlastThing(mobj_t* th) {
  if ((th->flags & MF_SHOOTABLE) == 0) return true;
  if (th->type == MT_CYBORG || th->type == MT_SPIDER) return true;
  if ((th->flags_ex & (MF_EX_BOSS | MF_EX_NORADIUSDMG)) != 0) return true;
  mobj_t* src = blast_source;
  // A source with this flag spares things that share its inheritance root; players are not spared.
  if (src != nullptr && th->player == nullptr && (src->flags_ex & MF_EX_DONTHURTSPECIES) != 0 &&
      th->info != nullptr && src->info != nullptr && th->info->zethednum > 0 &&
      Info_GetInheritanceRoot(*th->info) == Info_GetInheritanceRoot(*src->info))
    return true;
  const fixed_t dx = std::abs(th->x - blast_spot->x);
  const fixed_t dy = std::abs(th->y - blast_spot->y);
  // Distance is the larger axis offset less the thing's radius, and height plays no part. Offsets
  // of 60 and 20 with radius 20 give 40, so a blast of 128 deals 88.
  fixed_t dist = std::max(dx, dy) - th->radius;
  dist >>= FRACBITS;
  if (dist < 0) dist = 0;
  if (dist >= blast_damage) return true;
  // Sight is checked last, just for things close enough to take at least 1 damage.
  if (P_SightCheck(th, blast_spot)) P_DamageMobj(th, blast_spot, blast_source, blast_damage - dist);
  return true;
}

}  // namespace

fixed_t P_AimAlong(mobj_t* source, angle_t angle, fixed_t distance) {
  shot_source = source;
  shot_z = source->z + (source->height >> 1) + 8 * FRACUNIT;
  // The window of 0.625 up and down reaches 80 units above or below shot_z at a distance of 128.
  aim_topslope = AIMWINDOW;
  aim_bottomslope = -AIMWINDOW;
  shot_range = distance;
  aim_target = nullptr;
  fixed_t x2, y2;
  TraceEnd(source, angle, distance, x2, y2);
  P_TraceBlockmap(source->x, source->y, x2, y2, PT_ADDLINES | PT_ADDTHINGS, AimTraverse);
  // A level aim can also return 0, so aim_target is what tells a hit from a miss.
  return aim_target != nullptr ? shot_slope : 0;
}

mobj_t* P_PlayerAimTarget(mobj_t* source) {
  if (source == nullptr) return nullptr;
  // The first hit wins, so a thing straight ahead is preferred to one at the sides. Angles wrap at
  // 32 bits, and 1 << 26 is 5.625 degrees.
  for (const angle_t turn : {angle_t{0}, angle_t{1u << 26}, static_cast<angle_t>(0u - (1u << 26))}) {
    P_AimAlong(source, source->angle + turn, 1024 * FRACUNIT);
    if (aim_target != nullptr) return aim_target;
  }
  return nullptr;
}

void P_ShootAlong(mobj_t* source, angle_t angle, fixed_t distance, fixed_t slope, int32_t damage) {
  shot_source = source;
  shot_damage = damage;
  shot_z = source->z + (source->height >> 1) + 8 * FRACUNIT;
  shot_range = distance;
  shot_slope = slope;
  fixed_t x2, y2;
  TraceEnd(source, angle, distance, x2, y2);
  P_TraceBlockmap(source->x, source->y, x2, y2, PT_ADDLINES | PT_ADDTHINGS, ShootTraverse);
}

void P_PlayerUse(player_t* player) {
  if (player == nullptr || player->mo == nullptr) return;
  use_mobj = player->mo;
  const angle_t angle = use_mobj->angle;
  fixed_t x2, y2;
  TraceEnd(use_mobj, angle, INTERACTRANGE, x2, y2);
  P_TraceBlockmap(use_mobj->x, use_mobj->y, x2, y2, PT_ADDLINES | PT_ADDTHINGS, InteractTraverse);
  TraceEnd(use_mobj, angle, USERANGE, x2, y2);
  // The line trace runs even when the first trace found a thing to interact with, so one use can
  // do both.
  P_TraceBlockmap(use_mobj->x, use_mobj->y, x2, y2, PT_ADDLINES, UseTraverse);
  use_mobj = nullptr;
}

void P_BlastDamageEx(mobj_t* spot, mobj_t* source, int32_t damage, int32_t distance) {
  if (blockmap == nullptr || spot == nullptr) return;
  // The shift is done in 64 bits and then clamped, so a distance of 40000 cannot overflow and a
  // negative one becomes 0. The distance only picks the cells: damage still falls by 1 per unit,
  // so a blast of 128 with distance 256 hurts nothing from 128 units on.
  const fixed_t reach = static_cast<fixed_t>(std::clamp<int64_t>(static_cast<int64_t>(distance) << FRACBITS, 0,
                                                                  INT32_MAX / 2));
  const int32_t yh = P_MapToBlock(spot->y + reach, bmaporgy);
  const int32_t yl = P_MapToBlock(spot->y - reach, bmaporgy);
  const int32_t xh = P_MapToBlock(spot->x + reach, bmaporgx);
  const int32_t xl = P_MapToBlock(spot->x - reach, bmaporgx);
  blast_spot = spot;
  blast_source = source;
  blast_damage = damage;
  // Only the cells of the map; a huge range outside it costs nothing.
  for (int32_t y = std::max(yl, 0); y <= std::min(yh, bmapheight - 1); y++)
    for (int32_t x = std::max(xl, 0); x <= std::min(xh, bmapwidth - 1); x++) P_IterateBlockThings(x, y, BlastThing);
}

void P_BlastDamage(mobj_t* spot, mobj_t* source, int32_t damage) { P_BlastDamageEx(spot, source, damage, damage); }

}  // namespace quarn
