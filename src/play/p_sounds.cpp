#include "play/p_sounds.h"

#include "play/g_game.h"
#include "play/p_mobj.h"

namespace quarn {

fixed_t P_MobjGravity(const mobj_t* mobj) {
  const int32_t version = G_GameVersion();
  if (version < 204) return FRACUNIT;
  const sector_t* s = mobj->subsector != nullptr ? mobj->subsector->sector : nullptr;
  const fixed_t sg = s != nullptr ? s->gravity : FRACUNIT;
  if (version == 204) return sg;
  return FixedMulInt(sg, mobj->gravity);
}

fixed_t P_SectorGravity(const sector_t* sector) {
  if (G_GameVersion() < 204 || sector == nullptr) return FRACUNIT;
  return sector->gravity;
}

}  // namespace quarn
