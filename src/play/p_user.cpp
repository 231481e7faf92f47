/*
 * Turns a player's command into view, look and weapon changes once per tic, and moves objects
 * between places for the teleport lines. P_PlayerThink sends a dead player to P_DeathThink; a live
 * one goes through the forced turn, movement, view height, sector effects, buttons and then the
 * timers. The view code reads momentum, floor and ceiling heights and the shared onground flag, so
 * it has to run after movement. The teleporters place the object first and correct its height,
 * angle and view only when the placement succeeded.
 */
#include "play/p_user.h"

#include <cstdlib>

#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/tables.h"
#include "definitions/info.h"
#include "play/d_player.h"
#include "play/g_game.h"
#include "play/p_map.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"
#include "play/p_pspr.h"
#include "play/p_setup.h"
#include "play/p_slopes.h"
#include "play/p_spec.h"
#include "play/p_services.h"

namespace quarn {

player_t players[MAXPLAYERS];
bool onground = false;


namespace {

// Eye height above the object's z while standing.
constexpr fixed_t VIEWHEIGHT = 10 * FRACUNIT;
constexpr uint8_t BT_CHANGE = 4;
constexpr uint8_t BT_USE = 2;
// The mask leaves three bits, so a command can name weapons 0 to 7. Buttons 0x14 hold BT_CHANGE
// and 0x10, and 0x10 >> 3 is 2, wp_shotgun.
constexpr uint8_t BT_WEAPONMASK = 0x38;
constexpr int32_t BT_WEAPONSHIFT = 3;
// About 5 degrees: the death view's turn per tic.
constexpr angle_t ANG5 = 0x38E38E3;
constexpr int32_t SFX_TELEPT = 35;

angle_t PointToAngle(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2) {
  return P_Renderer.R_PointToAngle2(x1, y1, x2, y2);
}

fixed_t Cosine(angle_t a) { return FineCosineTable[a >> ANGLETOFINESHIFT]; }
fixed_t Sine(angle_t a) { return FineSineTable[a >> ANGLETOFINESHIFT]; }

void UpdateViewHeight(player_t* player) {
  if (G_GameVersion() >= 122) P_CalcHeight(player);
  else P_CalcHeightOld(player);
}

// A quarter of the squared horizontal speed, capped at 16 units: a speed of 4 units gives 16 / 4 =
// 4, and 8 units or more reaches the cap.
fixed_t BobOf(const mobj_t* mo) {
  fixed_t bob = (FixedMulInt(mo->momx, mo->momx) + FixedMulInt(mo->momy, mo->momy)) / 4;
  if (bob > 16 * FRACUNIT) bob = 16 * FRACUNIT;
  return bob;
}

fixed_t BobOffset(fixed_t bob) {
  // The phase comes from leveltime alone, so the players bob in step. The swing is half the bob
  // either way, at most 8 units.
  const int32_t angle = (409 * leveltime) & FINEMASK;
  return FixedMulInt(bob / 2, FineSineTable[angle]);
}

// A live player's eye height after a step: moved by eyedelta and kept
// between half and the whole view height; a delta still under way grows by
// recovery each tic.
void RecoverEyeHeight(player_t* player, fixed_t recovery) {
  if (player->playerstate != PST_LIVE) return;
  player->eyeheight += player->eyedelta;
  if (player->eyeheight > VIEWHEIGHT) {
    player->eyeheight = VIEWHEIGHT;
    player->eyedelta = 0;
  }
  if (player->eyeheight < VIEWHEIGHT / 2) {
    player->eyeheight = VIEWHEIGHT / 2;
    // At the lower limit a zero or falling delta becomes the smallest positive one, so the eye
    // starts to rise again instead of staying down.
    if (player->eyedelta <= 0) player->eyedelta = 1;
  }
  if (player->eyedelta != 0) {
    player->eyedelta += recovery;
    // Zero means that no recovery is under way. A delta of -FRACUNIT/4 plus a recovery of
    // FRACUNIT/4 would land on it and leave the eye low, so 1 keeps the recovery going.
    if (player->eyedelta == 0) player->eyedelta = 1;
  }
}

// The teleport view reset: the old height form with no eye recovery.
void ResetViewAfterTeleport(mobj_t* mobj) {
  player_t* player = mobj->player;
  if (player == nullptr || player->mo != mobj) return;
  // P_CalcHeightOld would otherwise move the eye by eyedelta a further time in this tic. The value
  // is put back afterwards so that a recovery in progress continues.
  const fixed_t delta = player->eyedelta;
  player->eyedelta = 0;
  P_CalcHeightOld(player);
  player->eyedelta = delta;
}

void RotateMomentum(mobj_t* mobj, angle_t turn) {
  const fixed_t c = Cosine(turn);
  const fixed_t s = Sine(turn);
  // Both old components are copied first, because the second product still needs the momx that the
  // first assignment replaces. A quarter turn takes (m, 0) to (0, m).
  const fixed_t mx = mobj->momx;
  const fixed_t my = mobj->momy;
  mobj->momx = FixedMulInt(mx, c) - FixedMulInt(my, s);
  mobj->momy = FixedMulInt(my, c) + FixedMulInt(mx, s);
}

// A silent teleport's arrival: the thing faces and moves turned by the angle
// of the crossing, and its player's view starts afresh.
void TurnAfterTeleport(mobj_t* mobj, angle_t turn) {
  mobj->angle += turn;
  RotateMomentum(mobj, turn);
  ResetViewAfterTeleport(mobj);
}

// The first teleport destination in the sector, walking the thinker list.
mobj_t* FindDestination(const sector_t* sector) {
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) {
    // The ring also holds thinkers that are not map objects, so the function is checked before the
    // cast. The walk ends when it comes back to thinkercap.
    if (t->function != P_RunMobj) continue;
    mobj_t* m = reinterpret_cast<mobj_t*>(t);
    if (P_MobjRemoved(m) || m->type != MT_TELEPORTMAN) continue;
    if (m->subsector != nullptr && m->subsector->sector == sector) return m;
  }
  return nullptr;
}

}  // namespace

void P_CalcHeight(player_t* player) {
  mobj_t* mo = player->mo;
  // Kept before anything changes eyez, because lasteyez must hold the previous tic's height for
  // the reversal test below.
  const fixed_t start = player->eyez;
  player->bob = BobOf(mo);
  // Off the floor or without momentum, the eye sits at the full view height with no bob, recovery
  // or slope smoothing.
  if ((player->cheats & CF_NOMOMENTUM) != 0 || !onground) {
    player->eyez = mo->z + VIEWHEIGHT;
    if (player->eyez > mo->ceilingz - 4 * FRACUNIT) player->eyez = mo->ceilingz - 4 * FRACUNIT;
    player->lasteyez = start;
    return;
  }
  // The bob shrinks while slopetics runs: at 3 it is a quarter of its normal size.
  player->bobofs = BobOffset(player->bob) / (player->slopetics + 1);

  RecoverEyeHeight(player, player->slopetics > 0 ? player->slopetics * (FRACUNIT / 4) : FRACUNIT / 4);

  const fixed_t wanted = mo->z + player->eyeheight + player->bobofs;
  if (player->slopetics <= 0) {
    player->eyez = wanted;
  } else {
    // Smooth the view onto a slope, but never turn back within a tic.
    const int64_t n = player->slopetics;
    // A weighted mean that leans on the old height. With n = 3, an eye at 40 and a wanted height
    // of 44, it gives (120 + 44) / 4 = 41. The 64-bit n keeps the product from overflowing
    // fixed_t.
    const fixed_t smooth = static_cast<fixed_t>((n * player->eyez + wanted) / (n + 1));
    const fixed_t lastmove = player->eyez - player->lasteyez;
    const fixed_t move = smooth - player->eyez;
    const bool reverses = (lastmove > 0 && move < 0) || (lastmove < 0 && move > 0);
    if (!reverses) player->eyez = smooth;
    if (player->eyez < mo->floorz + 4 * FRACUNIT) player->eyez = mo->floorz + 4 * FRACUNIT;
  }
  if (player->eyez > mo->ceilingz - 4 * FRACUNIT) player->eyez = mo->ceilingz - 4 * FRACUNIT;
  // The floor limit comes last and therefore wins where the gap is under 8 units and the two
  // limits cross.
  if (player->eyez < mo->floorz + 4 * FRACUNIT) player->eyez = mo->floorz + 4 * FRACUNIT;
  player->lasteyez = start;
}

// Unlike P_CalcHeight, this ignores slopetics and has no lower limit against the floor.
void P_CalcHeightOld(player_t* player) {
  mobj_t* mo = player->mo;
  player->lasteyez = player->eyez;
  player->bob = BobOf(mo);
  if ((player->cheats & CF_NOMOMENTUM) != 0 || !onground) {
    player->eyez = mo->z + VIEWHEIGHT;
    if (player->eyez > mo->ceilingz - 4 * FRACUNIT) player->eyez = mo->ceilingz - 4 * FRACUNIT;
    return;
  }
  player->bobofs = BobOffset(player->bob);
  RecoverEyeHeight(player, FRACUNIT / 4);
  player->eyez = mo->z + player->eyeheight + player->bobofs;
  if (player->eyez > mo->ceilingz - 4 * FRACUNIT) player->eyez = mo->ceilingz - 4 * FRACUNIT;
}

void P_MovePlayer(player_t* player) {
  mobj_t* mo = player->mo;
  const ticcmd_t& cmd = player->ticcmd;
  // The car is driven from the command in place of any walking thrust.
  P_Race.QB_PlayerCarThink(mo);

  if (G_NeedsCompatibility()) {
    player->lookangle = 0;
    return;
  }

  // The low four bits are a signed number: 15 means -1 and 8 means -8. The value -8 asks for
  // centering, as does letting go of the look control or being turned toward a point.
  int32_t t = cmd.lookleftright & 15;
  if (t >= 8) t -= 16;
  if (player->facetics > 0 || t == -8 || (t == 0 && player->lastlookturn != 0)) {
    player->lookcentering = 1;
  } else if (t != 0) {
    int32_t look = player->lookangle + 2 * t;
    if (look > 63) look = 63;
    if (look < -64) look = -64;
    player->lookangle = static_cast<int8_t>(look);
  }
  if (player->lookcentering != 0) {
    // Centering moves 6 steps a tic and snaps to 0 once within -8 to 7. From 20 it goes to 14,
    // then 8, then 2, which becomes 0 in the same tic.
    if (player->lookangle >= 3) player->lookangle = static_cast<int8_t>(player->lookangle - 6);
    else if (player->lookangle <= -5) player->lookangle = static_cast<int8_t>(player->lookangle + 6);
    if (player->lookangle >= -8 && player->lookangle <= 7) {
      player->lookangle = 0;
      player->lookcentering = 0;
    }
  }
  // The shift makes one step 1/256 of a full turn, so the limits of -64 and 63 are about a quarter
  // turn to either side.
  mo->lookoffset = static_cast<angle_t>(static_cast<int32_t>(player->lookangle)) << 24;
  player->lastlookturn = t;

  if ((onground || (player->cheats & CF_LOWGRAVITY) != 0) && cmd.jump > 1) mo->momz = 8 * FRACUNIT;
}

void P_DeathThink(player_t* player) {
  mobj_t* mo = player->mo;
  P_TickWeaponSprites(player);
  if (player->eyeheight > 6 * FRACUNIT) player->eyeheight -= FRACUNIT;
  if (player->eyeheight < 6 * FRACUNIT) player->eyeheight = 6 * FRACUNIT;
  // The view tilts only while the eye is still sinking. A fall from 10 units passes 9, 8 and 7,
  // which adds 15 to lookdir, and stops at 6.
  if (player->eyeheight > 6 * FRACUNIT && player->lookdir < 45) {
    player->lookdir += 5;
    player->lookdirfine = player->lookdir * 16;
  }
  player->eyedelta = 0;
  // Must be set before UpdateViewHeight, which chooses between the standing and the airborne view
  // by it.
  onground = mo->z <= mo->floorz;
  UpdateViewHeight(player);

  if (player->hurtby != nullptr && player->hurtby != mo) {
    const angle_t angle = PointToAngle(mo->x, mo->y, player->deathviewx, player->deathviewy);
    const angle_t delta = angle - mo->angle;
    // The difference is unsigned, so a small error the other way shows up as a value near the top
    // of the range. The two tests together form a window of about 5 degrees on both sides.
    if (delta < ANG5 || delta > 0xFC71C713u) {
      // Looking at the killer: fade the red.
      mo->angle = angle;
      if (player->hurtcount != 0) player->hurtcount--;
    } else if (delta < ANG180) {
      mo->angle += ANG5;
    } else {
      mo->angle -= ANG5;
    }
  } else if (player->hurtcount != 0) {
    player->hurtcount--;
  }

  // There is no useheld check here, so a use button still held from before the death counts at
  // once.
  if ((player->ticcmd.buttons & BT_USE) != 0) player->playerstate = PST_REBORN;
}

void P_FaceTick(player_t* player) {
  if (player->facetics <= 0) return;
  mobj_t* mo = player->mo;
  player->ticcmd.angleturn = 0;
  const angle_t angle = PointToAngle(mo->x, mo->y, player->facex, player->facey);
  const angle_t delta = angle - mo->angle;
  const uint32_t tics = static_cast<uint32_t>(player->facetics);
  // Dividing what is left by the tics left gives an even turn that ends exactly on the target: 90
  // degrees over 3 tics is 90/3, 60/2 and 30/1. The branch picks the shorter way round.
  if (delta < ANG180) mo->angle += delta / tics;
  else mo->angle -= (0u - delta) / tics;
  player->facetics--;
}

void P_SetPlayerFacePoint(player_t* player, mobj_t* mobj, int32_t tics) {
  if (player == nullptr || mobj == nullptr) return;
  player->facex = mobj->x;
  player->facey = mobj->y;
  // Only the coordinates are kept, so the turn does not follow the object if it moves. A count of
  // zero or less cancels a turn under way.
  player->facetics = tics;
}

void P_PlayerThink(player_t* player) {
  P_Race.QB_UpdatePlayerSounds(player);
  mobj_t* mo = player->mo;
  if (mo == nullptr) return;

  // The flag is rewritten from the cheat every tic, so setting MF_NOCLIP directly on a player's
  // object does not last.
  if ((player->cheats & CF_NOCLIP) != 0) mo->flags |= MF_NOCLIP;
  else mo->flags &= ~MF_NOCLIP;

  ticcmd_t& cmd = player->ticcmd;
  if ((mo->flags & MF_JUSTATTACKED) != 0) {
    cmd.angleturn = 0;
    cmd.forwardmove = 100;
    cmd.sidemove = 0;
    mo->flags &= ~MF_JUSTATTACKED;
  }

  // Falls by one unit a tic, and anything up to one unit goes straight to 0. The 15 units
  // EV_Teleport sets in viewfx1 take 15 thinks to run out.
  player->viewfx2 = player->viewfx2 > FRACUNIT ? player->viewfx2 - FRACUNIT : 0;
  player->viewfx1 = player->viewfx1 > FRACUNIT ? player->viewfx1 - FRACUNIT : 0;

  if (player->playerstate == PST_DEAD) {
    P_DeathThink(player);
    return;
  }

  // Comes before movement because it clears angleturn, which would otherwise add the player's own
  // steering to the forced turn.
  P_FaceTick(player);
  if (mo->reactiontime != 0) mo->reactiontime--;
  else P_MovePlayer(player);

  UpdateViewHeight(player);

  if (mo->subsector != nullptr && mo->subsector->sector != nullptr) {
    sector_t* sector = mo->subsector->sector;
    if (sector->special != 0) P_PlayerSectorEffects(player, sector, P_FloorHeightAt(sector, mo->x, mo->y));
    if (sector->midsec >= 0 && sector->midsec < numsectors) {
      sector_t* slab = &sectors[sector->midsec];
      // The slab's effects are tested at the ceiling of its control sector, the surface a player
      // stands on, whereas the sector's own use its floor.
      if (slab->special != 0) P_PlayerSectorEffects(player, slab, P_CeilingHeightAt(slab, mo->x, mo->y));
    }
  }

  // A special command is a request, not buttons.
  if ((cmd.buttons & BT_SPECIAL) != 0) cmd.buttons = 0;
  if ((cmd.buttons & BT_CHANGE) != 0) {
    int32_t weapon = (cmd.buttons & BT_WEAPONMASK) >> BT_WEAPONSHIFT;
    // Slot 0 serves both fist and chainsaw. An owned chainsaw is preferred, except when it is
    // already in hand: then the fist is chosen if strength is active or compatibility is off.
    if (weapon == wp_fist && player->weapons[wp_chainsaw] != 0 &&
        !(player->weapon == wp_chainsaw && player->powers[pw_strength] != 0)) {
      if (G_NeedsCompatibility() || player->weapon != wp_chainsaw) weapon = wp_chainsaw;
    }
    if (weapon < NUMWEAPONS && player->weapons[weapon] != 0 && weapon != player->weapon)
      player->nextweapon = static_cast<uint8_t>(weapon);
  }

  if ((cmd.buttons & BT_USE) != 0) {
    // useheld limits a press to a single use; the button has to be released before P_PlayerUse
    // runs again.
    if (player->useheld == 0) {
      P_PlayerUse(player);
      player->useheld = 1;
    }
  } else {
    player->useheld = 0;
  }

  P_TickWeaponSprites(player);

  // Strength counts upward and so does not run out here, while the timed powers below count down
  // to 0.
  if (player->powers[pw_strength] != 0) player->powers[pw_strength]++;
  if (player->powers[pw_invulnerability] != 0) player->powers[pw_invulnerability]--;
  if (player->powers[pw_invisibility] != 0 && --player->powers[pw_invisibility] == 0) mo->flags &= ~MF_SHADOW;
  if (player->powers[pw_infrared] != 0) player->powers[pw_infrared]--;
  if (player->powers[pw_ironfeet] != 0) player->powers[pw_ironfeet]--;
  if (player->hurtcount != 0) player->hurtcount--;
  if (player->pickupcount != 0) player->pickupcount--;
  if (player->hurtshake > 0) player->hurtshake--;

  const int32_t invul = player->powers[pw_invulnerability];
  const int32_t infra = player->powers[pw_infrared];
  // The colour map is steady above 128 tics, then bit 3 makes it blink in spells of 8: at 12 it
  // shows, at 20 it does not. Infrared has no effect while invulnerability is running, even in the
  // dark spells.
  if (invul != 0) player->viewcolormap = invul > 128 || (invul & 8) != 0 ? 32 : 0;
  else if (infra != 0 && (infra > 128 || (infra & 8) != 0)) player->viewcolormap = 1;
  else player->viewcolormap = 0;
}

bool P_LadderClimb(mobj_t* mobj) {
  if (mobj == nullptr || mobj->player == nullptr || mobj->subsector == nullptr) return false;
  const sector_t* sector = mobj->subsector->sector;
  if (sector == nullptr || (sector->renderflags2 & 1) == 0) return false;
  // The climb ends at the highest floor among the neighbouring sectors. With no neighbour higher
  // than the sector's own floor, an object on that floor cannot climb.
  fixed_t top = sector->floorheight;
  for (int32_t i = 0; i < sector->linecount; i++) {
    const line_t* line = sector->lines[i];
    const sector_t* other = line->frontsector == sector ? line->backsector : line->frontsector;
    if (other != nullptr && other->floorheight > top) top = other->floorheight;
  }
  if (mobj->z >= top || mobj->player->ticcmd.forwardmove <= 0) return false;
  // Horizontal speed becomes climbing speed, held between 1.5 and 4 units, so a player pushing
  // against the wall without moving still rises.
  fixed_t climb = P_AproxDistance(mobj->momx, mobj->momy);
  if (climb < FRACUNIT * 3 / 2) climb = FRACUNIT * 3 / 2;
  if (climb > 4 * FRACUNIT) climb = 4 * FRACUNIT;
  mobj->momz = climb;
  mobj->player->jumptics = 5;
  return true;
}

int32_t EV_Teleport(line_t* line, int32_t side, mobj_t* mobj) {
  if (line == nullptr || mobj == nullptr) return 0;
  if ((mobj->flags & MF_MISSILE) != 0 || (mobj->flags2_ex & MF2_EX_NOTELEPORT) != 0 || side == 1) return 0;
  for (int32_t i = 0; i < numsectors; i++) {
    if (sectors[i].tag != line->tag) continue;
    mobj_t* dest = FindDestination(&sectors[i]);
    // A tagged sector without a destination is passed over, but a destination where the object
    // cannot be placed ends the search with 0.
    if (dest == nullptr) continue;

    // Taken before P_PlaceAt changes the position: the first fog needs the old place, and the 3D
    // floor case needs the old height above the floor.
    const fixed_t oldx = mobj->x, oldy = mobj->y, oldz = mobj->z, oldfloorz = mobj->floorz;
    if (!P_PlaceAt(mobj, dest->x, dest->y)) return 0;
    mobj->z = mobj->floorz;
    if (G_GameVersion() >= 122) {
      const sector_t* ds = dest->subsector != nullptr ? dest->subsector->sector : nullptr;
      // A destination above the control sector's floor belongs to the upper level, so its own
      // floor and ceiling replace those found by P_PlaceAt, and the object keeps its height above
      // the floor.
      if (ds != nullptr && ds->midsec >= 0 && ds->midsec < numsectors && dest->z > sectors[ds->midsec].floorheight) {
        mobj->floorz = dest->floorz;
        mobj->ceilingz = dest->ceilingz;
        mobj->z = oldz - oldfloorz + mobj->floorz;
      }
    }
    if (player_t* player = mobj->player) {
      player->eyez = mobj->z + player->eyeheight;
      player->lookdir = 0;
      player->lookdirfine = 0;
    }

    mobj_t* fog = P_CreateMobj(oldx, oldy, oldz, MT_TFOG, nullptr);
    if (fog != nullptr) P_Sound.S_StartSound(fog, SFX_TELEPT);
    // The second fog stands 20 units in front of the destination, along its angle.
    fog = P_CreateMobj(dest->x + 20 * Cosine(dest->angle), dest->y + 20 * Sine(dest->angle), mobj->z, MT_TFOG,
                       nullptr);
    if (fog != nullptr) P_Sound.S_StartSound(fog, SFX_TELEPT);

    if (mobj->player != nullptr) {
      mobj->reactiontime = 18;
      mobj->player->viewfx1 = 15 * FRACUNIT;
    }
    mobj->angle = dest->angle;
    mobj->momx = mobj->momy = mobj->momz = 0;
    return 1;
  }
  return 0;
}

int32_t EV_SilentTeleport(line_t* line, int32_t side, mobj_t* mobj) {
  if (line == nullptr || mobj == nullptr) return 0;
  if (side == 1 || (mobj->flags & MF_MISSILE) != 0) return 0;
  for (int32_t i = 0; i < numsectors; i++) {
    if (sectors[i].tag != line->tag) continue;
    mobj_t* dest = FindDestination(&sectors[i]);
    if (dest == nullptr) continue;
    const angle_t turn = PointToAngle(0, 0, line->dx, line->dy) - dest->angle + ANG90;
    // Height above the floor is measured before the move and added to the new floorz, so a jump or
    // fall carries on unbroken.
    const fixed_t height = mobj->z - mobj->floorz;
    if (!P_PlaceAt(mobj, dest->x, dest->y)) return 0;
    mobj->z = height + mobj->floorz;
    TurnAfterTeleport(mobj, turn);
    return 1;
  }
  return 0;
}

int32_t EV_SilentLineTeleport(line_t* line, int32_t side, mobj_t* mobj, bool reverse) {
  if (line == nullptr || mobj == nullptr) return 0;
  if (side == 1 || (mobj->flags & MF_MISSILE) != 0) return 0;
  for (int32_t i = 0; i < numlines; i++) {
    line_t* exit = &lines[i];
    if (exit == line || exit->tag != line->tag || exit->backsector == nullptr || exit->frontsector == nullptr)
      continue;
    // The fraction of the line at which the object crossed, measured on the longer axis so that
    // the divisor is not zero on a straight horizontal or vertical line.
    fixed_t pos = std::abs(line->dy) < std::abs(line->dx) ? FixedDivInt(mobj->x - line->v1->x, line->dx)
                                                           : FixedDivInt(mobj->y - line->v1->y, line->dy);
    angle_t turn = PointToAngle(0, 0, exit->dx, exit->dy) - PointToAngle(0, 0, line->dx, line->dy);
    if (reverse) pos = FRACUNIT - pos;
    else turn += ANG180;
    // Counted back from v2: a crossing at 1/4 comes out 3/4 of the way from v1, or 1/4 of the way
    // when reverse has turned pos into 3/4.
    fixed_t x = exit->v2->x - FixedMulInt(pos, exit->dx);
    fixed_t y = exit->v2->y - FixedMulInt(pos, exit->dy);

    const bool stepdown = exit->frontsector->floorheight < exit->backsector->floorheight;
    // Side 1 is the back. A player also goes there when the back floor is the higher one, so as to
    // arrive on top of the step.
    const int32_t wanted = reverse || (mobj->player != nullptr && stepdown) ? 1 : 0;
    // Nudge the exit point onto the wanted side of the exit line.
    for (int32_t fudge = 0; fudge < 11 && P_SideOfLine(x, y, exit) != wanted; fudge++) {
      // Moves by the smallest fixed-point amount across the line's longer axis. Rounding in pos
      // can leave the point on the wrong side, and the loop gives up after 11 tries.
      if (std::abs(exit->dx) > std::abs(exit->dy)) y -= ((exit->dx < 0) != (wanted != 0)) ? -1 : 1;
      else x += ((exit->dy < 0) != (wanted != 0)) ? -1 : 1;
    }

    const fixed_t height = mobj->z - mobj->floorz;
    if (!P_PlaceAt(mobj, x, y)) return 0;
    // The height is added to the higher of the two floors at the exit: with the front at 0 and the
    // back at 24, an object that stood on its floor arrives at 24.
    mobj->z = height + (stepdown ? exit->backsector->floorheight : exit->frontsector->floorheight);
    TurnAfterTeleport(mobj, turn);
    return 1;
  }
  return 0;
}

void P_SetConsolePlayerMessage(const std::string& message) {
  if (consoleplayer < 0 || consoleplayer >= MAXPLAYERS) return;
  players[consoleplayer].message = LeftText(message, 255);
}

}  // namespace quarn
