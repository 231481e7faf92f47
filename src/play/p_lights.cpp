/*
 * Changes sector light, either over time or at once for all sectors with a line's tag. Each spawn
 * function clears the sector's light kind, creates a thinker and takes the present light as the
 * maximum and the darkest neighbour as the base of the minimum. The think functions then write the
 * sector's light level directly. Blink and strobe also read their phase back from that level, so
 * another change to it affects their next step.
 */
#include "play/p_lights.h"

#include <algorithm>

#include "base/m_rnd.h"
#include "play/p_spec.h"

namespace quarn {

void P_FireFlickerThink(thinker_t* thinker) {
  // The cast relies on the thinker being the first member of the effect's record, as in the other
  // think functions here.
  auto* f = reinterpret_cast<lightflicker_t*>(thinker);
  if (--f->count != 0) return;
  const int32_t amount = (P_Random() & 3) * 16;
  // The test uses the present level, not the maximum. With maximum 160 and minimum 112, a sector
  // at 112 stays there for amounts 16, 32 and 48, and goes back to 160 only on 0.
  if (f->sector->lightlevel - amount < f->minlight) f->sector->lightlevel = static_cast<int16_t>(f->minlight);
  else f->sector->lightlevel = static_cast<int16_t>(f->maxlight - amount);
  f->count = 4;
}

void P_LightBlinkThink(thinker_t* thinker) {
  auto* b = reinterpret_cast<lightblink_t*>(thinker);
  if (--b->count != 0) return;
  if (b->sector->lightlevel == b->maxlight) {
    b->sector->lightlevel = static_cast<int16_t>(b->minlight);
    // The times are bit masks, not limits: 7 gives 1 to 8 calls of dark, while 64 is a single bit
    // and gives 1 or 65 calls of bright. The added 1 keeps the count from starting at zero, which
    // the decrement would step past.
    b->count = (P_Random() & b->mintime) + 1;
  } else {
    b->sector->lightlevel = static_cast<int16_t>(b->maxlight);
    b->count = (P_Random() & b->maxtime) + 1;
  }
}

void P_StrobeThink(thinker_t* thinker) {
  auto* s = reinterpret_cast<lightstrobe_t*>(thinker);
  if (--s->count != 0) return;
  // Any level other than the minimum counts as bright, so the first change after spawning is
  // normally to dark.
  if (s->sector->lightlevel == s->minlight) {
    s->sector->lightlevel = static_cast<int16_t>(s->maxlight);
    s->count = s->brighttime;
  } else {
    s->sector->lightlevel = static_cast<int16_t>(s->minlight);
    s->count = s->darktime;
  }
}

void P_GlowThink(thinker_t* thinker) {
  auto* g = reinterpret_cast<lightglow_t*>(thinker);
  sector_t* sec = g->sector;
  if (g->direction == -1) {
    sec->lightlevel = static_cast<int16_t>(sec->lightlevel - GLOWSPEED);
    if (sec->lightlevel <= g->minlight) {
      // The step that reaches a limit is taken back before turning. Between 96 and 160 the light
      // thus moves from 104 to 152 once under way, and with equal limits it stays put.
      sec->lightlevel = static_cast<int16_t>(sec->lightlevel + GLOWSPEED);
      g->direction = 1;
    }
  } else if (g->direction == 1) {
    sec->lightlevel = static_cast<int16_t>(sec->lightlevel + GLOWSPEED);
    if (sec->lightlevel >= g->maxlight) {
      sec->lightlevel = static_cast<int16_t>(sec->lightlevel - GLOWSPEED);
      g->direction = -1;
    }
  }
}

namespace {

// Clears the low five bits and keeps the rest: 0x2A becomes 0x20.
void ClearKind(sector_t* sector) { sector->special = static_cast<int16_t>(sector->special & ~0x1F); }

}  // namespace

void P_SpawnFireFlicker(sector_t* sector) {
  ClearKind(sector);
  auto* f = static_cast<lightflicker_t*>(P_NewSpecialThinker(sizeof(lightflicker_t), P_FireFlickerThink));
  f->sector = sector;
  f->maxlight = sector->lightlevel;
  f->minlight = P_LowestNeighbourLight(sector, sector->lightlevel) + 16;
  f->count = 4;
}

void P_SpawnLightBlink(sector_t* sector) {
  ClearKind(sector);
  auto* b = static_cast<lightblink_t*>(P_NewSpecialThinker(sizeof(lightblink_t), P_LightBlinkThink));
  b->sector = sector;
  b->maxlight = sector->lightlevel;
  b->minlight = P_LowestNeighbourLight(sector, sector->lightlevel);
  b->maxtime = 64;
  b->mintime = 7;
  b->count = (P_Random() & b->maxtime) + 1;
}

void P_SpawnStrobe(sector_t* sector, int32_t darktime, bool insync) {
  ClearKind(sector);
  auto* s = static_cast<lightstrobe_t*>(P_NewSpecialThinker(sizeof(lightstrobe_t), P_StrobeThink));
  s->sector = sector;
  s->darktime = darktime;
  s->brighttime = STROBEBRIGHT;
  s->maxlight = sector->lightlevel;
  s->minlight = P_LowestNeighbourLight(sector, sector->lightlevel);
  // Without a darker neighbour there would be nothing to see, so the strobe goes down to black.
  if (s->minlight == s->maxlight) s->minlight = 0;
  // Strobes in sync all change on their first call; the others start spread over 1 to 8 calls.
  s->count = insync ? 1 : (P_Random() & 7) + 1;
}

void P_SpawnGlow(sector_t* sector) {
  ClearKind(sector);
  auto* g = static_cast<lightglow_t*>(P_NewSpecialThinker(sizeof(lightglow_t), P_GlowThink));
  g->sector = sector;
  g->minlight = P_LowestNeighbourLight(sector, sector->lightlevel);
  g->maxlight = sector->lightlevel;
  g->direction = -1;
}

bool P_StartTaggedStrobes(line_t* line) {
  bool any = false;
  for (int32_t s = P_NextTaggedSector(line, -1); s >= 0; s = P_NextTaggedSector(line, s)) {
    // Set before the busy test, so the result tells that a tagged sector exists, not that a strobe
    // was started.
    any = true;
    sector_t* sec = &sectors[s];
    if (P_SectorPartBusy(2, sec)) continue;
    P_SpawnStrobe(sec, SLOWDARK, false);
  }
  return any;
}

bool P_DimTaggedLights(line_t* line) {
  bool any = false;
  for (int32_t s = 0; s < numsectors; s++) {
    sector_t* sec = &sectors[s];
    if (sec->tag != line->tag) continue;
    any = true;
    int32_t min = sec->lightlevel;
    for (int32_t i = 0; i < sec->linecount; i++) {
      const sector_t* other = P_OtherSector(sec->lines[i], sec);
      if (other != nullptr && other->lightlevel < min) min = other->lightlevel;
    }
    // Written at once, so a later sector in the loop sees the dimmed value: a tagged neighbour at
    // 200 beside one just lowered to 128 goes to 128 too.
    sec->lightlevel = static_cast<int16_t>(min);
  }
  return any;
}

bool P_SetTaggedLights(line_t* line, int32_t level) {
  bool any = false;
  for (int32_t s = 0; s < numsectors; s++) {
    sector_t* sec = &sectors[s];
    if (sec->tag != line->tag) continue;
    any = true;
    int32_t l = level;
    // Level 0 asks for the brightest neighbour. The search starts at 0 and leaves out the sector's
    // own light, so it can darken the sector, and without neighbours the result is 0.
    if (l == 0) {
      for (int32_t i = 0; i < sec->linecount; i++) {
        const sector_t* other = P_OtherSector(sec->lines[i], sec);
        if (other != nullptr && other->lightlevel > l) l = other->lightlevel;
      }
    }
    sec->lightlevel = static_cast<int16_t>(l);
  }
  return any;
}

}  // namespace quarn
