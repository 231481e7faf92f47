// The recording of frame interpolation: what moves in the level, walked
// once per game tic in a fixed order so that each item slot keeps its
// variable from one tic to the next.
#include "base/d_net.h"
#include "opengl/r_intrpl.h"
#include "opengl/r_main.h"
#include "opengl/r_things.h"
#include "play/d_player.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"
#include "play/p_tick.h"
#include "play/r_defs.h"

namespace quarn {

void R_RecordInterpolationState(int32_t, int32_t) {
  // A second recording in the same tic would move the latest values to the previous ones and leave
  // nothing to blend. Tic 0 is exempt, because 0 is also the starting value of
  // interpolationlasttic.
  if (interpolationlasttic > 0 && interpolationlasttic == gametic) return;
  interpolationlasttic = gametic;
  R_BeginInterpolationRecord();

  player_t& p = players[consoleplayer & (MAXPLAYERS - 1)];
  R_AddInterpolationItem(&p.lookdir, II_INT);
  R_AddInterpolationItem(&p.lookdirfine, II_INT);
  R_AddInterpolationItem(&p.lookangle, II_BYTEANGLE);
  bool viewzmoves = true;
  if (numsubsectors > 0 && subsectors != nullptr) {
    const subsector_t* ss = R_PointInSubSector(viewx, viewy);
    if (ss != nullptr && ss->sector != nullptr && (ss->sector->renderflags & SRF_NOINTERPOLATE) != 0)
      viewzmoves = false;
  }
  // Leaving this item out moves all later items one slot down. In the tic where that changes,
  // their slots see a new address and the apply skips them; blending resumes a tic later.
  if (viewzmoves) R_AddInterpolationItem(&p.eyez, II_INT);
  R_AddInterpolationItem(&p.viewfx1, II_INT);
  R_AddInterpolationItem(&p.viewfx2, II_INT);

  for (int32_t i = 0; i < numsectors && sectors != nullptr; ++i) {
    sector_t& s = sectors[i];
    if (s.renderflags & SRF_NOINTERPOLATE) continue;
    R_AddInterpolationItem(&s.floorheight, II_FIXED);
    R_AddInterpolationItem(&s.ceilingheight, II_FIXED);
    R_AddInterpolationItem(&s.lightlevel, II_SMALLINT);
    R_AddInterpolationItem(&s.floor_xoffs, II_FIXED);
    R_AddInterpolationItem(&s.floor_yoffs, II_FIXED);
    R_AddInterpolationItem(&s.ceiling_xoffs, II_FIXED);
    R_AddInterpolationItem(&s.ceiling_yoffs, II_FIXED);
  }

  for (int32_t w = 0; w < 2; ++w) {
    R_AddInterpolationItem(&p.weaponsprites[w].sx, II_INT);
    R_AddInterpolationItem(&p.weaponsprites[w].sy, II_INT);
  }

  for (int32_t i = 0; i < numlines && lines != nullptr; ++i) {
    const line_t& l = lines[i];
    // A line that gains or loses its special shifts the slots behind it in the same way.
    if (l.special == 0) continue;
    for (int32_t s = 0; s < 2; ++s) {
      const int32_t side = l.sidenum[s];
      if (side < 0 || side >= numsides || sides == nullptr) continue;
      R_AddInterpolationItem(&sides[side].textureoffset, II_FIXED);
      R_AddInterpolationItem(&sides[side].rowoffset, II_FIXED);
    }
  }

  for (thinker_t* t = thinkercap.next; t != nullptr && t != &thinkercap; t = t->next) {
    // The cast below holds only for thinkers run by P_RunMobj, so others are passed over first.
    if (t->function != P_RunMobj) continue;
    mobj_t* mo = reinterpret_cast<mobj_t*>(t);
    if ((mo->flags & MF_SPAWNTIC) != 0 || (mo->flags3_ex & MF3_EX_NORENDERINTERPOLATE) != 0) continue;
    // Things of players are recorded even when not drawn. Others are taken only if projected, so
    // one that comes back into view starts without a previous place.
    if (mo->player != nullptr || R_ThingProjectedThisFrame(mo)) R_AddInterpolationThing(mo);
  }
}

}  // namespace quarn
