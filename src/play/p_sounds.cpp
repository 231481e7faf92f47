/*
 * Starts an actor's sounds by kind and works out gravity by engine version. The function for each
 * kind takes a sound number from the object's type and passes it to PlayKind with the flag that
 * asks for a random variant. The object chooses the sound and the origin places it, so the two may
 * differ.
 */
#include "play/p_sounds.h"

#include "base/m_defs.h"
#include "definitions/info.h"
#include "play/g_game.h"
#include "play/p_actions.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"
#include "play/p_services.h"

namespace quarn {

namespace {

void PlayKind(mobj_t* mobj, mobj_t* origin, int32_t sound, uint32_t randomflag) {
  if (mobj == nullptr || sound == 0) return;
  if ((mobj->flags_ex & randomflag) != 0) P_RandomSound(origin, sound);
  else P_Sound.S_StartSound(origin, sound);
}

}  // namespace

void P_PlaySeeSound(mobj_t* mobj, mobj_t* origin) {
  // Tests for sound 0 here as well as in PlayKind, so that the origin is not unlinked below when
  // no new sound was started.
  if (mobj == nullptr || mobj->info == nullptr || mobj->info->seesound == 0) return;
  PlayKind(mobj, origin, mobj->info->seesound, MF_EX_RANDOMSEESOUND);
  // MF4_EX_ALWAYSFINISHSOUND wins over MF4_EX_NEVERFINISHSOUND; full_sounds decides only when
  // neither is set.
  const bool finish = (mobj->flags4_ex & MF4_EX_ALWAYSFINISHSOUND) != 0 ||
                      ((mobj->flags4_ex & MF4_EX_NEVERFINISHSOUND) == 0 && full_sounds);
  // Has to follow the start, since it acts on the sound now playing from the origin.
  if (finish && origin != nullptr) P_Sound.S_UnlinkSound(origin);
}
void P_PlayPainSound(mobj_t* mobj, mobj_t* origin) {
  if (mobj != nullptr && mobj->info != nullptr) PlayKind(mobj, origin, mobj->info->painsound, MF_EX_RANDOMPAINSOUND);
}
void P_PlayAttackSound(mobj_t* mobj, mobj_t* origin) {
  if (mobj != nullptr && mobj->info != nullptr)
    PlayKind(mobj, origin, mobj->info->attacksound, MF_EX_RANDOMATTACKSOUND);
}
void P_PlayMeleeSound(mobj_t* mobj, mobj_t* origin) {
  if (mobj != nullptr && mobj->info != nullptr)
    PlayKind(mobj, origin, mobj->info->meleesound, MF_EX_RANDOMMELEESOUND);
}
void P_PlayDeathSound(mobj_t* mobj, mobj_t* origin) {
  if (mobj != nullptr && mobj->info != nullptr)
    PlayKind(mobj, origin, mobj->info->deathsound, MF_EX_RANDOMDEATHSOUND);
}
void P_PlayActiveSound(mobj_t* mobj, mobj_t* origin) {
  if (mobj != nullptr && mobj->info != nullptr)
    PlayKind(mobj, origin, mobj->info->activesound, MF_EX_RANDOMACTIVESOUND);
}
void P_PlayPainSoundAuto(mobj_t* mobj) {
  if (mobj == nullptr) return;
  const bool full = mobj->type == MT_SPIDER || mobj->type == MT_CYBORG || (mobj->flags_ex & MF_EX_BOSS) != 0 ||
                    (mobj->flags2_ex & MF2_EX_FULLVOLPAIN) != 0;
  P_PlayPainSound(mobj, full ? nullptr : mobj);
}

fixed_t P_MobjGravity(const mobj_t* mobj) {
  const int32_t version = G_GameVersion();
  if (version < 204) return FRACUNIT;
  const sector_t* s = mobj->subsector != nullptr ? mobj->subsector->sector : nullptr;
  // An object without a sector falls back to 1.0.
  const fixed_t sg = s != nullptr ? s->gravity : FRACUNIT;
  if (version == 204) return sg;
  // Both factors are fixed point: 0.5 in the sector and 0.5 on the object give 0.25.
  return FixedMulInt(sg, mobj->gravity);
}

fixed_t P_SectorGravity(const sector_t* sector) {
  if (G_GameVersion() < 204 || sector == nullptr) return FRACUNIT;
  return sector->gravity;
}

}  // namespace quarn
