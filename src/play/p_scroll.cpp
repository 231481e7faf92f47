/*
 * Turns line specials into per-tic scrollers that shift texture offsets or push things along.
 * P_SpawnScrollers reads the lines and adds one scroller per affected side or sector, so lines,
 * sides and sectors must be in place first. Each scroller then runs through P_ScrollerThink, which
 * works out this tic's step from its own stored state and adds it to the target's offsets or to
 * the momentum of things.
 */
#include "play/p_scroll.h"

#include <climits>
#include <cstdlib>

#include "base/tables.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"
#include "play/p_spec.h"

namespace quarn {

void P_ScrollerThink(thinker_t* thinker) {
  auto* s = reinterpret_cast<scroller_t*>(thinker);
  fixed_t dx = s->dx;
  fixed_t dy = s->dy;
  // With a control sector, dx and dy are rates per unit of height change: if floor plus ceiling
  // rises by 2 units this tic, the step is twice dx, and a sector at rest gives none.
  if (s->control >= 0 && s->control < numsectors) {
    const fixed_t h = sectors[s->control].floorheight + sectors[s->control].ceilingheight;
    const fixed_t delta = h - s->last_height;
    s->last_height = h;
    dx = FixedMulInt(dx, delta);
    dy = FixedMulInt(dy, delta);
  }
  // The step adds to a kept velocity, so with a control sector the speed follows its total height
  // change and persists after it stops.
  if (s->accel != 0) {
    s->vdx += dx;
    s->vdy += dy;
    dx = s->vdx;
    dy = s->vdy;
  }
  // Leaving early is only correct down here, after last_height and the velocity have been updated.
  if (dx == 0 && dy == 0) return;
  switch (s->type) {
    case SC_SIDE: {
      // P_AddWallScroller passes sidenum[0] on unchecked, so this test catches a line without that
      // side.
      if (s->affectee < 0 || s->affectee >= numsides) return;
      side_t* side = &sides[s->affectee];
      side->textureoffset += dx;
      side->rowoffset += dy;
      break;
    }
    case SC_FLOOR:
    case SC_CEILING: {
      if (s->affectee < 0 || s->affectee >= numsectors) return;
      sector_t* sec = &sectors[s->affectee];
      if (s->type == SC_FLOOR) {
        sec->floor_xoffs += dx;
        sec->floor_yoffs += dy;
      } else {
        sec->ceiling_xoffs += dx;
        sec->ceiling_yoffs += dy;
      }
      break;
    }
    case SC_CARRY: {
      if (s->affectee < 0 || s->affectee >= numsectors) return;
      sector_t* sec = &sectors[s->affectee];
      const fixed_t height = sec->floorheight;
      // The lowest value makes the water test below fail for every thing when no higher water
      // surface exists.
      fixed_t waterheight = INT32_MIN;
      if (sec->heightsec >= 0 && sec->heightsec < numsectors && sectors[sec->heightsec].floorheight > height)
        waterheight = sectors[sec->heightsec].floorheight;
      for (sectornode_t* node = sec->touching_thinglist; node != nullptr; node = node->snext) {
        mobj_t* thing = node->thing;
        if (thing == nullptr || (thing->flags & MF_NOCLIP) != 0) continue;
        // Things under the water surface are carried even with MF_NOGRAVITY; elsewhere only those
        // resting on the floor are.
        if (((thing->flags & MF_NOGRAVITY) == 0 && thing->z <= height) || thing->z < waterheight) {
          thing->momx += dx;
          thing->momy += dy;
        }
      }
      break;
    }
    default:
      break;
  }
}

void P_AddScroller(uint8_t type, fixed_t dx, fixed_t dy, int32_t control, int32_t affectee, int32_t accel) {
  auto* s = static_cast<scroller_t*>(P_NewSpecialThinker(sizeof(scroller_t), P_ScrollerThink));
  s->type = type;
  s->dx = dx;
  s->dy = dy;
  s->accel = accel;
  s->vdx = s->vdy = 0;
  s->control = control;
  // Taking the starting height here makes the first tic measure only movement since the spawn.
  if (control >= 0 && control < numsectors)
    s->last_height = sectors[control].floorheight + sectors[control].ceilingheight;
  s->affectee = affectee;
}

void P_AddWallScroller(fixed_t dx, fixed_t dy, const line_t* line, int32_t control, int32_t accel) {
  fixed_t x = std::abs(line->dx);
  fixed_t y = std::abs(line->dy);
  // With the longer side in x, y/x stays within 0 to 1, as the slope table needs.
  if (y > x) std::swap(x, y);
  if (x == 0) return;
  const int32_t index = FixedDivInt(y, x) >> 5;
  // Adding ANG90 makes the sine look-up yield the cosine of the slope angle, so x divided by it is
  // the line's length.
  const angle_t a = SlopeToAngle[index < 0 ? 0 : (index > SLOPERANGE ? SLOPERANGE : index)] + ANG90;
  const fixed_t d = FixedDivInt(x, FineSineTable[a >> ANGLETOFINESHIFT]);
  if (d == 0) return;
  // Projects the vector along and across the wall: for a line running (64, 0), d is about 64 and
  // (1, 0) becomes a texture step of about -1, 0.
  const fixed_t sx = -FixedDivInt(FixedMulInt(dy, line->dy) + FixedMulInt(dx, line->dx), d);
  const fixed_t sy = -FixedDivInt(FixedMulInt(dx, line->dy) - FixedMulInt(dy, line->dx), d);
  P_AddScroller(SC_SIDE, sx, sy, control, line->sidenum[0], accel);
}

void P_SpawnScrollers() {
  for (int32_t i = 0; i < numlines; i++) {
    line_t* l = &lines[i];
    const fixed_t dx = l->dx / 32;
    const fixed_t dy = l->dy / 32;
    int32_t control = -1;
    int32_t accel = 0;
    int32_t special = l->special;
    // Both special ranges map onto 250 to 254, so 246 and 215 each become 251; they differ in
    // accel.
    if (special >= 245 && special <= 249) {
      special += 250 - 245;
      if (l->sidenum[0] >= 0 && l->sidenum[0] < numsides && sides[l->sidenum[0]].sector != nullptr)
        control = sides[l->sidenum[0]].sector->index;
    } else if (special >= 214 && special <= 218) {
      accel = 1;
      special += 250 - 214;
      if (l->sidenum[0] >= 0 && l->sidenum[0] < numsides && sides[l->sidenum[0]].sector != nullptr)
        control = sides[l->sidenum[0]].sector->index;
    }
    switch (special) {
      case 250:
        for (int32_t s = P_NextTaggedSector(l, -1); s >= 0; s = P_NextTaggedSector(l, s))
          P_AddScroller(SC_CEILING, -dx, dy, control, s, accel);
        break;
      case 251:
      case 253:
        for (int32_t s = P_NextTaggedSector(l, -1); s >= 0; s = P_NextTaggedSector(l, s)) {
          P_AddScroller(SC_FLOOR, -dx, dy, control, s, accel);
          // 6144 is 3/32 in fixed point, so a 32-unit line adds 0.09375 to momentum each tic.
          if (special == 253)
            P_AddScroller(SC_CARRY, FixedMulInt(dx, 6144), FixedMulInt(dy, 6144), control, s, accel);
        }
        break;
      case 252:
        for (int32_t s = P_NextTaggedSector(l, -1); s >= 0; s = P_NextTaggedSector(l, s))
          P_AddScroller(SC_CARRY, FixedMulInt(dx, 6144), FixedMulInt(dy, 6144), control, s, accel);
        break;
      case 254:
        for (int32_t j = P_NextTaggedLine(l, -1); j >= 0; j = P_NextTaggedLine(l, j))
          if (j != i) P_AddWallScroller(dx, dy, &lines[j], control, accel);
        break;
      case 255:
        // The side's own starting offsets serve as the speed, read once here before scrolling
        // changes them.
        if (l->sidenum[0] >= 0 && l->sidenum[0] < numsides) {
          const side_t& side = sides[l->sidenum[0]];
          P_AddScroller(SC_SIDE, -side.textureoffset, side.rowoffset, -1, l->sidenum[0], 0);
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace quarn
