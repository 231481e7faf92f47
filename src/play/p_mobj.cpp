/*
 * Creates, moves, animates and removes the objects of a level, and adds two console commands that
 * place them by hand. Map records enter through P_SpawnMapThing, which filters them and passes the
 * rest to P_CreateMobj or P_CreatePlayerMobj; the new object joins the thinker list with P_RunMobj
 * as its function. In its tic an object moves horizontally, then vertically, and last counts down
 * its state through P_SetMobjState. A move or a state change can end in RemoveSelf, so
 * P_MobjRemoved is tested before work on the object goes on. Removed pickups that were not dropped
 * enter a ring of respawn records, which P_RespawnQueuedItem empties.
 */
#include "play/p_mobj.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "base/c_cmds.h"
#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/d_switches.h"
#include "base/i_system.h"
#include "base/m_defs.h"
#include "play/info_random.h"
#include "base/m_rnd.h"
#include "base/z_zone.h"
#include "definitions/info.h"
#include "definitions/sc_params.h"
#include "play/d_player.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "play/p_actions.h"
#include "play/p_map.h"
#include "play/p_maputl.h"
#include "play/p_mobjflags.h"
#include "play/p_pspr.h"
#include "play/p_mobjkeys.h"
#include "play/p_mobjtic.h"
#include "play/p_setup.h"
#include "play/p_slopes.h"
#include "play/p_sounds.h"
#include "play/p_user.h"
#include "play/p_services.h"

namespace quarn {

int32_t spawnmask = 0xFFFF;

// One bobbing cycle of height offsets in fixed point, peaking just under 8 map units.
// P_MobjTicBody takes one entry a tic and wraps with & 63, so the length has to stay 64.
const fixed_t floatbobtable[64] = {
    0,       51389,   102283,  152192,  200636,  247147,  291278,  332604,  370727,  405280,  435929,
    462380,  484378,  501712,  514213,  521763,  524287,  521763,  514213,  501712,  484378,  462380,
    435929,  405280,  370727,  332604,  291278,  247147,  200636,  152192,  102283,  51389,   -1,
    -51390,  -102284, -152193, -200637, -247148, -291279, -332605, -370728, -405281, -435930, -462381,
    -484380, -501713, -514215, -521764, -524288, -521764, -514214, -501713, -484379, -462381, -435930,
    -405280, -370728, -332605, -291279, -247148, -200637, -152193, -102284, -51389,
};

// Ring of removed pickups: iquehead is the next slot written, iquetail the oldest record. Equal
// indexes mean empty, so at most ITEMQUESIZE - 1 records fit. Wrapping by mask needs ITEMQUESIZE
// to be a power of two.
itemrespawn_t itemrespawnque[ITEMQUESIZE];
int32_t iquehead = 0;
int32_t iquetail = 0;
mapthing_t playerstarts[MAXPLAYERS];
mapthing_t deathmatchstarts[MAXDEATHMATCHSTARTS];
int32_t numdeathmatchstarts = 0;
int32_t dogs = 0;


namespace {

constexpr int32_t MAXSTATESTEPS = 1000000;
constexpr int32_t TICRATE = 35;
// Actions that enter states from inside a state change nest; legitimate
// chains nest a few levels, a jump loop without tics would never end.
constexpr int32_t MAXSTATENESTING = 256;
constexpr int32_t MUSINFO_FIRST = 14100;
constexpr int32_t MUSINFO_LAST = 14164;
constexpr int32_t MUSINFO_EDNUM = 14165;

// Depth of the P_SetMobjState calls now open, shared by all objects.
int32_t statenesting = 0;

void StartSound(mobj_t* origin, const char* name) {
  P_Sound.S_StartSound(origin, P_SoundNumForName(name));
}

sector_t* SectorAt(fixed_t x, fixed_t y) {
  subsector_t* ss = P_Renderer.R_PointInSubSector(x, y);
  return ss != nullptr ? ss->sector : nullptr;
}

// The middle sector acts as a slab between floor and ceiling: its floorheight is the underside,
// its ceilingheight the top. Null when midsec does not index the sectors table.
sector_t* MiddleSector(const sector_t* sector) {
  if (sector == nullptr || sector->midsec < 0 || sector->midsec >= numsectors) return nullptr;
  return &sectors[sector->midsec];
}

bool SectorSloped(const sector_t* sector) {
  return (sector->renderflags & (SRF_SLOPEFLOOR | SRF_SLOPECEILING)) != 0;
}

std::string Trimmed(const std::string& text) { return TrimText(text); }

// The refusal of both map-object commands.
bool CanSpawnFromConsole() {
  // Objects placed by hand are not part of demo or network input, so a recording or another node
  // could not reproduce them.
  if (gamestate == GS_LEVEL && !demoplayback && !demorecording && !netgame) return true;
  PrintText("You can't specify the command at this time.\r\n");
  return false;
}

// A type by editor number (a number text) or by name; -1 when none.
int32_t TypeFromText(const std::string& text) {
  const std::string t = UpperCaseAscii(Trimmed(text));
  if (t.empty()) return -1;
  bool digits = true;
  for (char c : t) digits = digits && c >= '0' && c <= '9';
  if (digits) return Info_GetMobjNumForEdNum(TextToIntDef(t, -1));
  return Info_GetMobjNumForName(t);
}

}  // namespace

bool P_MobjRemoved(const mobj_t* mobj) { return mobj->thinker.function == P_RemovedThinker; }

// Gives 0 for a null object, a null state or a pointer outside the table, so callers cannot tell
// these from the real state 0.
int32_t P_MobjStateNum(const mobj_t* mobj) {
  if (mobj == nullptr || mobj->state == nullptr) return 0;
  const int32_t s = states.IndexOf(mobj->state);
  return s < 0 ? 0 : s;
}

fixed_t P_SpawnHeightMarker(int32_t type) {
  const mobjinfo_t& info = mobjinfo[type];
  if ((static_cast<uint32_t>(info.flags) & MF_SPAWNCEILING) != 0) return ONCEILINGZ;
  if ((static_cast<uint32_t>(info.flags_ex) & MF_EX_SPAWNFLOAT) != 0) return ONFLOATZ;
  return ONFLOORZ;
}

// Reads a flag from the object, so the object must exist first. Without that flag the angle is cut
// to a multiple of 45 degrees, each worth 1 << 29: 100 / 45 gives 2, which is 0x40000000 or 90
// degrees.
angle_t P_MapThingAngle(const mobj_t* mobj, const mapthing_t& mthing) {
  if ((mobj->flags2_ex & MF2_EX_PRECISESPAWNANGLE) != 0)
    return static_cast<angle_t>(static_cast<int32_t>(mthing.angle) * ANGLEDEGREE);
  return static_cast<angle_t>(mthing.angle / 45) << 29;
}

// Builds an object, links it into the map, settles its height and starts its thinker. The type
// must be a valid index into mobjinfo; z is a height or one of the markers ONFLOORZ, ONCEILINGZ
// and ONFLOATZ; mthing may be null. The angle stays 0, so callers that want a facing set it
// afterwards.
mobj_t* P_CreateMobj(fixed_t x, fixed_t y, fixed_t z, int32_t type, const mapthing_t* mthing) {
  auto* mobj = static_cast<mobj_t*>(Z_Malloc(sizeof(mobj_t), ZT_LEVEL, nullptr));
  std::memset(static_cast<void*>(mobj), 0, sizeof(mobj_t));
  mobj->key = P_NewMobjKey();

  mobjinfo_t& info = mobjinfo[type];
  mobj->type = type;
  mobj->info = &info;
  mobj->x = x;
  mobj->y = y;
  mobj->radius = info.radius;
  mobj->height = info.height;
  mobj->flags = static_cast<uint32_t>(info.flags) | MF_SPAWNTIC;
  mobj->flags_ex = static_cast<uint32_t>(info.flags_ex);
  mobj->flags2_ex = static_cast<uint32_t>(info.flags2_ex);
  mobj->flags3_ex = static_cast<uint32_t>(info.flags3_ex);
  mobj->flags4_ex = static_cast<uint32_t>(info.flags4_ex);
  mobj->scale = info.scale;
  mobj->gravity = info.gravity;
  mobj->pushfactor = info.pushfactor;
  mobj->renderstyle = info.renderstyle & 0xFF;
  mobj->alpha = info.alpha;
  if ((mobj->flags_ex & MF_EX_FLOATBOB) != 0) mobj->bob = P_ExtRandom() & 63;
  mobj->health = info.spawnhealth;
  // Car number 0 is a real car, so "none yet" has to be written as -1 over the zeroed memory.
  mobj->carid = -1;
  mobj->carinfo = -1;
  mobj->pathnode = -1;
  mobj->prevnode = -1;
  mobj->lap = -1;
  mobj->blockcell = -1;
  mobj->blockslot = -1;
  if (currentskill != sk_nightmare) mobj->reactiontime = info.reactiontime;
  mobj->lookslot = P_Random() % 4;
  if (mthing != nullptr) mobj->spawnthing = *mthing;

  // The state is written directly and not through P_SetMobjState, so the action of the spawn state
  // does not run here. A number outside the table falls back to state 0.
  const int32_t spawnstate = info.spawnstate >= 0 && info.spawnstate < numstates ? info.spawnstate : 0;
  state_t* st = &states[spawnstate];
  mobj->state = st;
  mobj->laststate = st;
  mobj->statestamp = checkcount;
  mobj->tics = P_StateTics(st);
  mobj->sprite = st->sprite;
  mobj->frame = st->frame;

  // The memset left subsector null and the height lookups below read it, so linking comes first.
  P_LinkMobj(mobj);

  sector_t* sector = mobj->subsector != nullptr ? mobj->subsector->sector : SectorAt(x, y);
  bool clamp = false;
  if (sector != nullptr) {
    mobj->floorz = P_FloorHeightAt(sector, x, y);
    mobj->ceilingz = P_CeilingHeightAt(sector, x, y);
    clamp = SectorSloped(sector);
    // The slab splits the space in two and the object gets one of the gaps: raising floorz to the
    // slab's top picks the upper gap, lowering ceilingz to its underside picks the lower.
    if (sector_t* m = MiddleSector(sector); m != nullptr) {
      clamp = true;
      const bool onmiddle = mthing != nullptr && (mthing->options & MTF_ONMIDDLEFLOOR) != 0;
      if (onmiddle) {
        mobj->floorz = m->ceilingheight;
      } else if (z == ONCEILINGZ) {
        mobj->ceilingz = m->floorheight;
      } else if (z == ONFLOATZ) {
        const fixed_t f = m->floorheight - mobj->floorz;
        const fixed_t c = mobj->ceilingz - m->ceilingheight;
        // f is the gap under the slab and c the gap above it. One too low for the object sends it
        // to the other, with the lower gap tested first.
        if (f < info.height) {
          mobj->floorz = m->ceilingheight;
        } else if (c < info.height) {
          mobj->ceilingz = m->floorheight;
        } else if (mthing == nullptr) {
          // Both gaps fit, so the choice is weighted by size. With f at 96 units and c at 32 the
          // share is 0.75, times 255 rounds to 191, and a draw below 191 picks the lower gap.
          const double share = static_cast<double>(f) / (static_cast<double>(f) + static_cast<double>(c));
          if (P_ExtRandom() < static_cast<int32_t>(std::nearbyint(share * 255)))
            mobj->ceilingz = m->floorheight;
          else
            mobj->floorz = m->ceilingheight;
        }
      } else if (m->floorheight < z && z != ONFLOORZ) {
        mobj->floorz = m->ceilingheight;
      } else {
        mobj->ceilingz = m->floorheight;
      }
    }
  }

  if (z == ONFLOORZ) {
    mobj->z = mobj->floorz;
  } else if (z == ONCEILINGZ) {
    mobj->z = mobj->ceilingz - mobj->height;
  } else if (z == ONFLOATZ) {
    mobj->z = mobj->floorz;
    const fixed_t space = mobj->ceilingz - mobj->height - mobj->floorz;
    // With more than 48 units to spare the object hangs at least 40 units up. For 104 units of
    // space and a draw of 128 the factor is 128 * 256 = 0x8000, a half, so it starts 40 + 32 = 72
    // units above the floor.
    if (space > 48 * FRACUNIT)
      mobj->z = mobj->floorz + 40 * FRACUNIT + FixedMulInt(space - 40 * FRACUNIT, P_ExtRandom() * 256);
  } else {
    mobj->z = z;
  }
  if (clamp) {
    // The floor is applied last, so an object too tall for its gap stands on the floor and sticks
    // through the ceiling, not the reverse.
    if (mobj->z > mobj->ceilingz - mobj->height) mobj->z = mobj->ceilingz - mobj->height;
    if (mobj->z < mobj->floorz) mobj->z = mobj->floorz;
  }
  // The sprite sinks into a liquid floor.
  mobj->floorclip = 0;
  if ((mobj->flags2_ex & MF2_EX_FLOORCLIP) != 0 && P_MobjTerrainType(mobj) != 0) {
    // In a sloped or split sector the plain floorheight need not be the surface under the object,
    // so floorz is used there.
    const fixed_t floor = clamp ? mobj->floorz : mobj->subsector->sector->floorheight;
    if (mobj->z == floor) mobj->floorclip = 10 * FRACUNIT;
  }

  mobj->momz = info.vspeed;
  mobj->thinker.function = P_RunMobj;
  P_AddThinkerToList(&mobj->thinker);
  if (mobjlist != nullptr) mobjlist->Add(mobj);
  mobj->startx = mobj->prevx = mobj->nextx = mobj->x;
  mobj->starty = mobj->prevy = mobj->nexty = mobj->y;
  mobj->startz = mobj->prevz = mobj->nextz = mobj->z;
  mobj->startangle = mobj->prevangle = mobj->nextangle = mobj->angle;
  mobj->interpolationcount = 0;
  return mobj;
}

// Enters a state and runs on through states of zero tics until one lasts. False means the null
// state was reached or an action removed the object, so callers must not assume it still exists.
// With MF_EX_DONOTREMOVE the null state also gives false, but the object stays and keeps its old
// state.
bool P_SetMobjState(mobj_t* mobj, int32_t state) {
  if (statenesting >= MAXSTATENESTING)
    I_Error("P_SetMobjState(): Infinite state cycle detected in object \"%s\"!",
            Info_GetMobjName(*mobj->info).c_str());
  ++statenesting;
  // Lowers the nesting count on each way out, early returns included.
  struct Leave {
    ~Leave() { --statenesting; }
  } leave;

  int32_t steps = 0;
  do {
    if (state <= 0 || state >= numstates) {
      // The null state; a number outside the table counts as it.
      if ((mobj->flags_ex & MF_EX_DONOTREMOVE) == 0) {
        mobj->state = &states[0];
        RemoveSelf(mobj);
      }
      return false;
    }
    // laststate holds the state from before the first change under the current checkcount; later
    // changes under the same value leave it alone.
    if (mobj->statestamp != checkcount) {
      mobj->statestamp = checkcount;
      mobj->laststate = mobj->state;
    }
    state_t* st = &states[state];
    mobj->state = st;
    mobj->tics = P_StateTics(st);
    mobj->sprite = st->sprite;
    mobj->frame = st->frame;
    if (st->action != 0) {
      if (st->params) st->params->actor = mobj;
      P_RunAction(st->action, mobj);
      // An action that removed the object ends the chain.
      if (P_MobjRemoved(mobj)) return false;
    }
    // The successor is read from st, because an action may have changed mobj->state through a
    // nested call. If that call left tics other than 0, the loop ends and the nested state stands.
    state = st->nextstate;
    if (++steps > MAXSTATESTEPS)
      I_Error("P_SetMobjState(): Infinite state cycle detected in object \"%s\"!",
              Info_GetMobjName(*mobj->info).c_str());
  } while (mobj->tics == 0);
  return true;
}

namespace {

constexpr fixed_t MAXMOVE = 30 * FRACUNIT;
constexpr fixed_t MAXMOVESTEP = 15 * FRACUNIT;
// 0xE800 is 232/256, so friction turns a momentum of 8 units into 7.25. STOPSPEED is a sixteenth
// of a unit.
constexpr fixed_t FRICTION = 0xE800;
constexpr fixed_t STOPSPEED = 0x1000;
constexpr fixed_t CORPSESLIDE = FRACUNIT / 4;
constexpr fixed_t VIEWHEIGHT = 10 * FRACUNIT;
constexpr fixed_t FLOATSPEED = 4 * FRACUNIT;
constexpr uint32_t BOUNCEFLAGS = MF3_EX_FLOORBOUNCE | MF3_EX_CEILINGBOUNCE | MF3_EX_WALLBOUNCE;

bool IsSlopedSector(const sector_t* s) {
  return s != nullptr && (s->renderflags & (SRF_SLOPEFLOOR | SRF_SLOPECEILING)) != 0;
}

sector_t* OwnSector(const mobj_t* mo) { return mo->subsector != nullptr ? mo->subsector->sector : nullptr; }

// Friction and the stop at the end of a horizontal move.
void ApplyFriction(mobj_t* mo, bool wasonfloor, const sector_t* oldsector, bool wassloped) {
  player_t* player = mo->player;
  if (player != nullptr && (player->cheats & CF_NOMOMENTUM) != 0) {
    mo->momx = mo->momy = 0;
    return;
  }
  if ((mo->flags & (MF_MISSILE | MF_SKULLFLY)) != 0 || (mo->flags3_ex & BOUNCEFLAGS) != 0) return;
  if (mo->z > mo->floorz) {
    bool friction = player != nullptr && player->jumptics > 0;
    const sector_t* now = OwnSector(mo);
    // Moving down a slope lowers floorz and would leave the object airborne, without friction. If
    // it began on the floor of the same sloped sector, it is put back down. wassloped is false for
    // a null sector, so now cannot be null where renderflags2 is read.
    if (!friction && G_GameVersion() >= 204 && wasonfloor && wassloped && now == oldsector &&
        (now->renderflags2 & 2) == 0) {
      mo->z = mo->floorz;
      friction = true;
    }
    if (!friction) return;
  }
  // A corpse moving faster than a quarter unit keeps its speed while its floorz differs from the
  // sector's floor at its centre, as when it hangs over a ledge, so that it slides off.
  if ((mo->flags & MF_CORPSE) != 0 &&
      (mo->momx > CORPSESLIDE || mo->momx < -CORPSESLIDE || mo->momy > CORPSESLIDE || mo->momy < -CORPSESLIDE)) {
    const sector_t* s = OwnSector(mo);
    if (s != nullptr && mo->floorz != P_3DFloorFloorHeight(s, mo->x, mo->y, mo->z)) return;
  }
  const bool still = player == nullptr || (player->ticcmd.forwardmove == 0 && player->ticcmd.sidemove == 0);
  if (mo->momx > -STOPSPEED && mo->momx < STOPSPEED && mo->momy > -STOPSPEED && mo->momy < STOPSPEED && still) {
    if (player != nullptr) {
      const int32_t st = P_MobjStateNum(mo);
      if (st >= S_PLAY_RUN1 && st <= S_PLAY_RUN4) P_SetMobjState(mo, S_PLAY);
    }
    mo->momx = mo->momy = 0;
    return;
  }
  mo->momx = FixedMulInt(mo->momx, FRICTION);
  mo->momy = FixedMulInt(mo->momy, FRICTION);
}

}  // namespace

// Stops a missile and starts its death state. When that state change returns false the object may
// be gone, so nothing more is touched.
void P_MissileBurst(mobj_t* mo) {
  mo->momx = mo->momy = mo->momz = 0;
  if (!P_SetMobjState(mo, mo->info->deathstate)) return;
  mo->tics -= P_Random() & 3;
  // P_MobjTicBody decrements before it compares with 0, so a count of 0 would drop to -1, which
  // means forever. A 2-tic state cut by 3 therefore ends up at 1.
  if (mo->tics < 1) mo->tics = 1;
  mo->flags &= ~MF_MISSILE;
  P_PlayDeathSound(mo, mo);
}

// Moves the object by momx and momy in steps, so that a fast one does not skip what lies between,
// and settles what a blocked step does to it. A missile or a state change may leave it removed on
// return.
void P_MobjMoveHorizontal(mobj_t* mo) {
  if (mo->momx == 0 && mo->momy == 0) {
    if ((mo->flags & MF_SKULLFLY) != 0) {
      mo->flags &= ~MF_SKULLFLY;
      mo->momx = mo->momy = mo->momz = 0;
      P_SetMobjState(mo, mo->info->spawnstate);
    }
    return;
  }
  const bool wasonfloor = mo->z <= mo->floorz;
  const sector_t* oldsector = OwnSector(mo);
  const bool wassloped = IsSlopedSector(oldsector);
  if ((mo->flags3_ex & MF3_EX_NOMAXMOVE) == 0) {
    mo->momx = std::clamp(mo->momx, -MAXMOVE, MAXMOVE);
    mo->momy = std::clamp(mo->momy, -MAXMOVE, MAXMOVE);
  }
  // Below version 205 only positive steps are split; a long negative one is tried in one go, which
  // gives different collisions.
  const bool splitnegative = G_GameVersion() >= 205;
  fixed_t xmove = mo->momx;
  fixed_t ymove = mo->momy;
  do {
    fixed_t ptryx, ptryy;
    // Each round goes half the remaining way while more than 15 units are left. 30 units become 15
    // and 15; an object exempt from the cap and moving 100 goes 50, 25, 12.5 and 12.5.
    if (xmove > MAXMOVESTEP || ymove > MAXMOVESTEP ||
        (splitnegative && (xmove < -MAXMOVESTEP || ymove < -MAXMOVESTEP))) {
      ptryx = mo->x + xmove / 2;
      ptryy = mo->y + ymove / 2;
      xmove >>= 1;
      ymove >>= 1;
    } else {
      ptryx = mo->x + xmove;
      ptryy = mo->y + ymove;
      xmove = ymove = 0;
    }
    if (P_MoveTo(mo, ptryx, ptryy)) continue;
    if (mo->player != nullptr) {
      if (!P_LadderClimb(mo)) P_SlideAlongWalls(mo);
    } else if ((mo->flags & MF_SLIDE) != 0) {
      P_SlideAlongWalls(mo);
    } else if ((mo->flags3_ex & MF3_EX_WALLBOUNCE) != 0) {
      // The bounce keeps an eighth of the speed, reverses one component and drops the rest of this
      // tic's move.
      mo->momx /= 8;
      mo->momy /= 8;
      if (P_MoveTo(mo, mo->x - xmove, mo->y + ymove)) mo->momy = -mo->momy;
      else mo->momx = -mo->momx;
      xmove = ymove = 0;
    } else if ((mo->flags & MF_MISSILE) != 0) {
      // A missile stopped at a line with sky as the ceiling behind it vanishes without a burst.
      // Both missile exits return before friction, since the object may be gone.
      const line_t* cl = trial_ceilingline;
      if (cl != nullptr && cl->backsector != nullptr && skyflatnum >= 0 && cl->backsector->ceilingpic == skyflatnum) {
        RemoveSelf(mo);
        return;
      }
      P_MissileBurst(mo);
      return;
    } else {
      mo->momx = mo->momy = 0;
    }
  } while (xmove != 0 || ymove != 0);
  ApplyFriction(mo, wasonfloor, oldsector, wassloped);
}

// Runs in place of the vertical move, so gravity does not act on the rider in that tic. Only a
// player rider is affected: when falling it stops on the other object, and on another player it
// also takes over that player's horizontal momentum.
void P_RideOnMobj(mobj_t* rider, mobj_t* other) {
  if (rider->player != nullptr && rider->momz < 0) {
    rider->flags2_ex |= MF2_EX_ONMOBJ;
    rider->momz = 0;
  }
  if (rider->player == nullptr || other->player == nullptr) return;
  rider->momx = other->momx;
  rider->momy = other->momy;
  if (other->floorz > other->z) {
    // The carrier is below its floor, so both rise by the same lift while the carrier's view
    // follows smoothly: with eyeheight at 10, a lift of 8 units leaves 2, and eyedelta becomes (10
    // - 2) / 8 = 1 unit.
    const fixed_t lift = other->floorz - other->z;
    rider->z += lift;
    other->player->eyeheight -= lift;
    other->player->eyedelta = (VIEWHEIGHT - other->player->eyeheight) >> 3;
    other->z = other->floorz;
  }
}

// Applies vertical momentum, then settles contact with floor and ceiling. A burst or a crash state
// may remove the object, which the caller has to check.
void P_MobjMoveVertical(mobj_t* mo) {
  player_t* player = mo->player;
  if (player != nullptr) {
    if (player->jumptics > 0) --player->jumptics;
    if (player->slopetics > 0) --player->slopetics;
    if (mo->z < mo->floorz && player->jumptics == 0) {
      player->eyeheight -= mo->floorz - mo->z;
      player->eyedelta = (VIEWHEIGHT - player->eyeheight) >> 3;
    }
  }
  // Taken before the move, so the splash comes on landing and not on each tic spent on the floor.
  const bool wasabove = mo->z > mo->floorz;
  mo->z += mo->momz;
  if (player != nullptr && player->jumptics > 0) {
    mo->momz = mo->momz * 7 / 8;
    if (mo->momz < STOPSPEED && mo->momz > -STOPSPEED) mo->momz = 0;
  }
  if ((mo->flags & MF_FLOAT) != 0 && mo->target != nullptr && (mo->flags & (MF_SKULLFLY | MF_INFLOAT)) == 0) {
    // A floater closes in on its target's height by 4 units a tic, but only when the height
    // difference is large for the distance: with delta at 64 units it climbs when closer than 192.
    const fixed_t dist = P_AproxDistance(mo->x - mo->target->x, mo->y - mo->target->y);
    const fixed_t delta = mo->target->z + (mo->height >> 1) - mo->z;
    if (delta < 0 && dist < -(delta * 3)) mo->z -= FLOATSPEED;
    else if (delta > 0 && dist < delta * 3) mo->z += FLOATSPEED;
  }

  if (mo->z <= mo->floorz) {
    if ((mo->flags3_ex & MF3_EX_FLOORBOUNCE) != 0) {
      mo->momz = -mo->momz / 2;
      mo->reactiontime /= 2;
      // A liquid floor swallows the bounce.
      if (P_MobjTerrainType(mo) > 0) mo->flags3_ex &= ~MF3_EX_FLOORBOUNCE;
    }
    if ((mo->flags & MF_SKULLFLY) != 0) mo->momz = -mo->momz;
    if (mo->momz < 0) {
      if (player != nullptr && mo->momz < -8 * P_MobjGravity(mo)) {
        player->eyedelta = mo->momz >> 3;
        StartSound(mo, "oof");
      }
      mo->momz = 0;
    }
    if (wasabove) P_FloorSplash(mo);
    mo->z = mo->floorz;
    if ((mo->flags & MF_MISSILE) != 0 && (mo->flags & MF_NOCLIP) == 0) {
      P_MissileBurst(mo);
      return;
    }
    if ((mo->flags & MF_CORPSE) != 0 && mo->info->crashstate > 0) {
      P_SetMobjState(mo, mo->info->crashstate);
      return;
    }
  } else if ((mo->flags & MF_NOGRAVITY) == 0) {
    fixed_t g = P_MobjGravity(mo);
    if (player != nullptr && (player->cheats & CF_LOWGRAVITY) != 0) g /= 2;
    // The first tic of a fall counts double. The flags below scale the whole speed and not just
    // the pull, so it levels off: with g at 1 unit, low gravity gives -2 / 2 = -1, then (-1 - 1) /
    // 2 = -1 again, while medium gravity creeps towards -3.
    if (mo->momz == 0) mo->momz = -g * 2;
    else mo->momz -= g;
    if ((mo->flags_ex & MF_EX_LOWGRAVITY) != 0) mo->momz /= 2;
    else if ((mo->flags2_ex & MF2_EX_MEDIUMGRAVITY) != 0) mo->momz = mo->momz * 3 / 4;
  }

  const fixed_t allowance = P_SkyCeilingAllowance(OwnSector(mo));
  if (mo->z + mo->height > mo->ceilingz + allowance) {
    if (mo->momz > 0) mo->momz = (mo->flags3_ex & MF3_EX_CEILINGBOUNCE) != 0 ? -mo->momz / 2 : 0;
    mo->z = mo->ceilingz + allowance - mo->height;
    if ((mo->flags & MF_SKULLFLY) != 0) mo->momz = -mo->momz;
    if ((mo->flags & MF_MISSILE) != 0 && (mo->flags & MF_NOCLIP) == 0) P_MissileBurst(mo);
  }
}

void P_RunMobj(thinker_t* thinker) {
  // The cast relies on thinker being the first member of mobj_t.
  mobj_t* mobj = reinterpret_cast<mobj_t*>(thinker);
  if (mobj->info->zethednum == CAR_EDNUM) {
    P_Race.QB_CarThinker(mobj);
    if (P_MobjRemoved(mobj)) return;
  }
  P_MobjNoteStart(mobj);
  P_MobjTicBody(mobj);
}

void P_MobjTicBody(mobj_t* mobj) {
  if (mobj->momx != 0 || mobj->momy != 0 || (mobj->flags & MF_SKULLFLY) != 0) {
    P_MobjMoveHorizontal(mobj);
    if (P_MobjRemoved(mobj)) return;
  }
  // A bobbing object takes its height from the table alone; momz and gravity do not act on it.
  if ((mobj->flags_ex & MF_EX_FLOATBOB) != 0) {
    mobj->z = mobj->floorz + floatbobtable[mobj->bob & 63];
    mobj->bob = (mobj->bob + 1) & 63;
  } else if (mobj->z != mobj->floorz || mobj->momz != 0) {
    mobj_t* other = (mobj->flags2_ex & MF2_EX_PASSMOBJ) != 0 ? P_FindMobjUnderOver(mobj) : nullptr;
    if (other != nullptr) {
      P_RideOnMobj(mobj, other);
    } else {
      P_MobjMoveVertical(mobj);
      if (P_MobjRemoved(mobj)) return;
    }
  }

  if (mobj->tics != -1) {
    // Nothing may follow this state change, because it can remove the object.
    if (--mobj->tics == 0) P_SetMobjState(mobj, mobj->state->nextstate);
    return;
  }
  // Only a state that lasts forever gets here, such as a corpse's final one. walkcount measures
  // the wait of 12 * 35 = 420 tics; after that one tic in 32 makes a draw, and 5 of its 256 values
  // bring the monster back.
  if ((mobj->flags & MF_COUNTKILL) == 0 || !respawnmonsters) return;
  ++mobj->walkcount;
  if (mobj->walkcount < 12 * TICRATE) return;
  if ((leveltime & 31) != 0) return;
  if (P_Random() > 4) return;
  P_RespawnMonster(mobj);
}

// Takes the object out of the map, the sound code and the lists. Null or an object already removed
// is ignored, so nested actions may call it twice.
void RemoveSelf(mobj_t* mobj) {
  if (mobj == nullptr || P_MobjRemoved(mobj)) return;
  if ((mobj->flags & MF_SPECIAL) != 0 && (mobj->flags & MF_DROPPED) == 0 && mobj->type != MT_INV &&
      mobj->type != MT_INS) {
    // Recorded in any game mode, though the records are used only with deathmatch at 2. A full
    // ring gives up its oldest record.
    itemrespawnque[iquehead].spot = mobj->spawnthing;
    itemrespawnque[iquehead].time = leveltime;
    iquehead = (iquehead + 1) & (ITEMQUESIZE - 1);
    if (iquehead == iquetail) iquetail = (iquetail + 1) & (ITEMQUESIZE - 1);
  }
  P_UnlinkMobj(mobj);
  P_FreeTouchedSectors(mobj);
  // The always flag outranks the never flag, and full_sounds decides when neither is set.
  const bool finish = (mobj->flags4_ex & MF4_EX_ALWAYSFINISHSOUND) != 0 ||
                      ((mobj->flags4_ex & MF4_EX_NEVERFINISHSOUND) == 0 && full_sounds);
  if (finish) {
    P_Sound.S_UnlinkSound(mobj);
  } else {
    P_Sound.S_StopSound(mobj);
  }
  P_FreeMobjCustomParams(mobj->customparams);
  mobj->customparams = nullptr;
  if (mobjlist != nullptr) mobjlist->Remove(mobj);
  // Marking comes last and makes P_MobjRemoved true. Callers up the stack still ask that of the
  // object, so its memory has to outlive this call.
  P_MarkThinkerRemoved(&mobj->thinker);
}

// Has to run before a map's things are spawned, because P_SpawnMapThing appends to the deathmatch
// starts.
void P_ClearMapObjectStarts() {
  iquehead = iquetail = 0;
  numdeathmatchstarts = 0;
  std::memset(playerstarts, 0, sizeof(playerstarts));
}

// Puts back at most one item a call. Records lie in order of removal, so when the oldest has
// waited less than 30 * 35 = 1050 tics, none is due.
void P_RespawnQueuedItem() {
  if (deathmatch != 2) return;
  if (iquehead == iquetail) return;
  if (leveltime - itemrespawnque[iquetail].time < 30 * TICRATE) return;
  const mapthing_t spot = itemrespawnque[iquetail].spot;
  iquetail = (iquetail + 1) & (ITEMQUESIZE - 1);
  const fixed_t x = spot.x * FRACUNIT;
  const fixed_t y = spot.y * FRACUNIT;
  // An editor number that names no type (the unknown-type fallback put it
  // here) is dropped.
  const int32_t type = Info_GetMobjNumForEdNum(spot.type);
  if (type < 0) return;
  sector_t* sector = SectorAt(x, y);
  mobj_t* fog = P_CreateMobj(x, y, sector != nullptr ? sector->floorheight : ONFLOORZ, MT_IFOG, nullptr);
  StartSound(fog, "itmbk");
  // Calling P_CreateMobj directly passes by the skill filters and the totalitems count of
  // P_SpawnMapThing, which the item went through when the map was loaded.
  mobj_t* mobj = P_CreateMobj(x, y, P_SpawnHeightMarker(type), type, &spot);
  mobj->spawnthing = spot;
  mobj->angle = P_MapThingAngle(mobj, spot);
}

// Spawns the object of player mthing.type, counted from 1. Null when the number is out of range or
// that player is not in the game.
mobj_t* P_CreatePlayerMobj(const mapthing_t& mthing) {
  const int32_t p = mthing.type - 1;
  if (p < 0 || p >= MAXPLAYERS || !playeringame[p]) return nullptr;
  player_t& player = players[p];
  if (p == consoleplayer)
    player.drivername = P_Race.QB_RaceDriverName().substr(0, 16);
  if (player.playerstate == PST_REBORN) {
    G_PlayerReborn(p);
  } else {
    player.enginesound = nullptr;
    player.messagesound = nullptr;
  }
  std::memset(player.raceresults, 0, sizeof(player.raceresults));
  std::memset(player.racetables, 0, sizeof(player.racetables));

  const fixed_t x = mthing.x * FRACUNIT;
  const fixed_t y = mthing.y * FRACUNIT;
  fixed_t z = ONFLOORZ;
  if ((mthing.options & MTF_ONMIDDLEFLOOR) != 0)
    if (sector_t* m = MiddleSector(SectorAt(x, y)); m != nullptr) z = m->ceilingheight;
  mobj_t* mobj = P_CreateMobj(x, y, z, MT_PLAYER, &mthing);

  // The race's class, not this node's setting: in a network game every node
  // spawns the arbiter's cars.
  const int32_t setting = P_Race.QB_RaceCarClass();
  // Class 0 allows cars 0 to 19, class 1 cars 20 to 39, class 2 both. A choice outside moves to
  // the nearest end: car 25 in class 0 becomes 19, car 7 in class 1 becomes 20.
  const int32_t carclass = setting == 0 ? 0 : setting == 1 ? 1 : 2;
  int32_t car = P_Race.QB_RaceChosenCar(carclass);
  const int32_t low = carclass == 1 ? 20 : 0;
  const int32_t high = carclass == 0 ? 19 : 39;
  if (car < low) car = low;
  if (car > high) car = high;
  mobj->carinfo = car;
  mobj->carid = car;

  if (p > 0) mobj->flags |= static_cast<uint32_t>(p) << MF_TRANSSHIFT;
  mobj->angle = P_MapThingAngle(mobj, mthing);
  mobj->player = &player;
  mobj->health = player.health;
  player.mo = mobj;
  player.playerstate = PST_LIVE;
  player.refirecount = 0;
  player.message.clear();
  player.hurtcount = 0;
  player.pickupcount = 0;
  player.weaponlight = 0;
  player.viewcolormap = 0;
  player.eyeheight = 10 * FRACUNIT;
  P_InitWeaponSprites(&player);
  if (deathmatch != 0)
    for (uint8_t& card : player.cards) card = 1;
  if (p == consoleplayer) {
    P_FrontEnd.ST_Start();
    P_FrontEnd.HU_Start();
    P_Renderer.R_ResetView();
  }
  return mobj;
}

// Turns one map record into an object, a stored start or nothing; null covers the last two. It
// works on a copy, so the changes to options and type do not reach the source.
mobj_t* P_SpawnMapThing(const mapthing_t& source) {
  mapthing_t mthing = source;
  mthing.options = static_cast<int16_t>(mthing.options & spawnmask);

  if (mthing.type == 11) {
    if (numdeathmatchstarts < MAXDEATHMATCHSTARTS) deathmatchstarts[numdeathmatchstarts++] = mthing;
    return nullptr;
  }
  if (mthing.type >= 4001 && mthing.type <= 4004) return nullptr;
  if (mthing.type == 0) return nullptr;

  if (mthing.type <= 4) {
    // With dogs at 2, starts 2 and 3 become friendly dogs and start 4 stays a player start. The
    // copy passes through this function again under the dog's editor number and so meets the
    // filters below.
    if (!netgame && mthing.type >= 2 && mthing.type <= dogs + 1) {
      players[mthing.type - 1].secrets = 1;
      const int32_t dog = MT_DOGS < nummobjtypes ? mobjinfo[MT_DOGS].zethednum : 0;
      if (dog <= 0) return nullptr;
      mapthing_t d = mthing;
      d.type = static_cast<uint16_t>(dog);
      d.options = static_cast<int16_t>(d.options | MTF_FRIEND);
      return P_SpawnMapThing(d);
    }
    playerstarts[mthing.type - 1] = mthing;
    if (deathmatch == 0) return P_CreatePlayerMobj(mthing);
    return nullptr;
  }

  if (!netgame && (mthing.options & MTF_NOTSINGLE) != 0) return nullptr;
  if (netgame && deathmatch != 0 && (mthing.options & MTF_NOTDM) != 0) return nullptr;
  if (netgame && deathmatch == 0 && (mthing.options & MTF_NOTCOOP) != 0) return nullptr;
  // Option bit 1 stands for easy and below, 2 for medium, 4 for anything harder; a record with
  // none of them is not spawned. Starts have returned above and are exempt.
  const int32_t skillbit = currentskill <= sk_easy ? 1 : currentskill == sk_medium ? 2 : 4;
  if ((mthing.options & skillbit) == 0) return nullptr;

  int32_t musinfo = -1;
  if (mthing.type >= MUSINFO_FIRST && mthing.type <= MUSINFO_LAST) {
    // The whole range shares one type and the offset survives as a parameter: 14107 gives musinfo
    // 7 and type 14165.
    musinfo = mthing.type - MUSINFO_FIRST;
    mthing.type = MUSINFO_EDNUM;
  }

  int32_t type = Info_GetMobjNumForEdNum(mthing.type);
  if (type < 0) {
    I_WarningFmt("P_SpawnMapThing(): Unknown type %d at (%d, %d)\r\n", static_cast<int32_t>(mthing.type),
                 static_cast<int32_t>(mthing.x), static_cast<int32_t>(mthing.y));
    type = Info_GetMobjNumForName("UNKNOWN");
    if (type < 0) return nullptr;
  }
  const mobjinfo_t& info = mobjinfo[type];
  if (deathmatch != 0 && (static_cast<uint32_t>(info.flags) & MF_NOTDMATCH) != 0) return nullptr;
  if (nomonsters && (type == MT_SKULL || (static_cast<uint32_t>(info.flags) & MF_COUNTKILL) != 0)) return nullptr;
  // The swap follows the deathmatch and nomonsters tests, which therefore judge the type named by
  // the map.
  if (spawnrandommonsters && Info_IsRandomMonster(type)) type = Info_RandomMonsterForType(type);

  const fixed_t x = mthing.x * FRACUNIT;
  const fixed_t y = mthing.y * FRACUNIT;
  fixed_t z = P_SpawnHeightMarker(type);
  sector_t* sector = SectorAt(x, y);
  if (sector_t* m = MiddleSector(sector); m != nullptr) {
    if ((mthing.options & MTF_ONMIDDLEFLOOR) != 0) {
      // Midway between the slab's top and the ceiling. The heights are halved before adding, since
      // a sum such as 20000 + 20000 units would not fit 16.16 fixed point.
      if (z == ONFLOATZ)
        z = P_CeilingHeightAt(sector, x, y) / 2 + m->ceilingheight / 2;
      else if (z == ONFLOORZ)
        z = m->ceilingheight;
    } else {
      // Without the option the gap under the slab is used. A ceiling thing gets the underside as
      // its height, and the clamp in P_CreateMobj then lowers it by its own height.
      if (z == ONFLOATZ)
        z = P_FloorHeightAt(sector, x, y) / 2 + m->floorheight / 2;
      else if (z == ONCEILINGZ)
        z = m->floorheight;
    }
  }

  mobj_t* mobj = P_CreateMobj(x, y, z, type, &mthing);
  mobj->spawnthing = mthing;
  if ((mthing.options & MTF_FRIEND) != 0) mobj->flags2_ex |= MF2_EX_FRIEND;
  if (musinfo >= 0) P_SetMobjCustomParam(mobj, "MUSINFOPARAM", musinfo);
  // Varies the first countdown between 1 and tics, so objects of one type do not animate in step:
  // 10 tics and a draw of 25 give 25 % 10 + 1 = 6.
  if (mobj->tics > 0) mobj->tics = P_Random() % mobj->tics + 1;
  if ((mobj->flags & MF_COUNTKILL) != 0) ++totalkills;
  if ((mobj->flags & MF_COUNTITEM) != 0) ++totalitems;
  mobj->angle = P_MapThingAngle(mobj, mthing);
  if ((mthing.options & MTF_AMBUSH) != 0) mobj->flags |= MF_AMBUSH;
  return mobj;
}

// Walks the circular thinker list until it is back at thinkercap. The function test precedes the
// cast because other thinkers are not mobj_t, and removed objects no longer carry P_RunMobj.
mobj_t* P_FindMobjByKeyInThinkers(uint32_t key) {
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) {
    if (t->function != P_RunMobj) continue;
    mobj_t* mobj = reinterpret_cast<mobj_t*>(t);
    if (mobj->key == key) return mobj;
  }
  return nullptr;
}

void P_CmdSpawnMobj(const std::string& param1, const std::string& param2) {
  if (!CanSpawnFromConsole()) return;
  if (param1.empty()) {
    PrintText("Usage:\r\n spawnmobj [x y z angle zethednum/zethname]\r\n");
    return;
  }
  // x, y, z and angle are the first four words, the type is the rest.
  std::string rest = Trimmed(param1 + " " + param2);
  std::string words[4];
  for (std::string& w : words) {
    const size_t blank = rest.find(' ');
    w = rest.substr(0, blank);
    // Trimming the remainder allows several blanks between words. Missing numbers come out empty
    // and fall back to 0, while a missing type is refused below.
    rest = blank == std::string::npos ? std::string() : Trimmed(rest.substr(blank + 1));
  }
  const std::string typetext = UpperCaseAscii(rest);
  const fixed_t x = TextToIntDef(words[0], 0) * FRACUNIT;
  const fixed_t y = TextToIntDef(words[1], 0) * FRACUNIT;
  const std::string ztext = UpperCaseAscii(words[2]);
  fixed_t z;
  if (ztext == "ONFLOORZ" || ztext == "FLOORZ")
    z = ONFLOORZ;
  else if (ztext == "ONFLOATZ" || ztext == "FLOATZ")
    z = ONFLOATZ;
  else if (ztext == "ONCEILINGZ" || ztext == "CEILINGZ")
    z = ONCEILINGZ;
  else
    z = TextToIntDef(words[2], 0) * FRACUNIT;
  const angle_t angle = static_cast<angle_t>(TextToIntDef(words[3], 0) * ANGLEDEGREE);
  const int32_t type = TypeFromText(typetext);
  if (type < 1 || type >= nummobjtypes) {
    PrintFormatted("Unknown mobj %s\r\n", typetext.c_str());
    return;
  }
  mobj_t* mobj = P_CreateMobj(x, y, z, type, nullptr);
  if (mobj == nullptr) {
    PrintFormatted("spawnmobj: mobj %s can not be spawned\r\n", typetext.c_str());
    return;
  }
  mobj->angle = angle;
  PrintFormatted("spawnmobj: mobj %s spawned, key=%d\r\n", typetext.c_str(), static_cast<int32_t>(mobj->key));
}

void P_CmdSummon(const std::string& param1, const std::string& param2) {
  if (!CanSpawnFromConsole()) return;
  if (param1.empty()) {
    PrintText("Usage:\r\n summon zethednum/zethname\r\n");
    return;
  }
  const std::string typetext = UpperCaseAscii(Trimmed(param1 + " " + param2));
  const int32_t type = TypeFromText(typetext);
  if (type < 1 || type >= nummobjtypes) {
    PrintFormatted("Unknown mobj %s\r\n", typetext.c_str());
    return;
  }
  mobj_t* source = players[consoleplayer & 3].mo;
  if (source == nullptr) {
    PrintFormatted("summon: mobj %s can not be spawned\r\n", typetext.c_str());
    return;
  }
  // Both radii plus 32 units leave a gap straight ahead of the player: radii of 20 and 16 give 68
  // units.
  const fixed_t dist = mobjinfo[type].radius + mobjinfo[MT_PLAYER].radius + 32 * FRACUNIT;
  const int32_t fine = static_cast<int32_t>(source->angle >> ANGLETOFINESHIFT);
  const fixed_t x = source->x + FixedMulInt(dist, FineCosineTable[fine]);
  const fixed_t y = source->y + FixedMulInt(dist, FineSineTable[fine]);
  mobj_t* mobj = P_CreateMobj(x, y, P_SpawnHeightMarker(type), type, nullptr);
  if (mobj == nullptr) {
    PrintFormatted("summon: mobj %s can not be spawned\r\n", typetext.c_str());
    return;
  }
  mobj->angle = source->angle;
  PrintFormatted("summon: mobj %s spawned, key=%d\r\n", typetext.c_str(), static_cast<int32_t>(mobj->key));
}

void MObj_Init() {
  if (mobjlist == nullptr) mobjlist = new TMobjList();
  P_InitActions();
  // Registered once per run, however often play starts.
  static bool registered = false;
  if (registered) return;
  registered = true;
  C_AddCmd("spawnmobj, p_spawnmobj", P_CmdSpawnMobj);
  C_AddCmd("summon", P_CmdSummon);
}

void MObj_ShutDown() {
  delete mobjlist;
  // P_CreateMobj and RemoveSelf test for null before they use the list, and MObj_Init makes a new
  // one only when it finds null.
  mobjlist = nullptr;
}

}  // namespace quarn
