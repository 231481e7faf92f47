#pragma once
// The engine core the play benchmarks start and stop around their levels:
// tables, zone, sound tables, texts, thing and state tables, actor
// definitions, and the renderer's look-ups that level loading calls.
#include "base/d_morvel.h"
#include "base/m_misc.h"
#include "base/tables.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/z_zone.h"
#include "definitions/deh_main.h"
#include "definitions/info.h"
#include "definitions/sc_actordef.h"
#include "definitions/sc_states.h"
#include "opengl/r_data.h"
#include "opengl/r_main.h"
#include "play/p_actions.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "screens/d_strings.h"
#include "sound/sounds.h"
#include "play/p_services.h"
#include "support/level_lookups.h"

namespace quarn::bench {

inline void StartEngine() {
  M_InitTables();
  Z_Init();
  S_InitSoundTables();
  P_RegisterDEHTables();
  D_InitTexts();
  I_InitInfo(true);
  Info_InitStateOwners();
  DEH_Init();
  SC_InitStateNames();
  SC_Init();
  MObj_Init();
  SC_Play = P_ActorServices();
}

// Frees the level and its files, then the engine core.
inline void StopEngine(TDStringList& files) {
  P_ClearThinkerList();
  Z_FreeTags(ZT_LEVEL, 99);
  W_FreeFileStreams(files);
  W_ShutDown();
  R_FreeTextureDirectories();
  R_ClearPointInSubSectorGrid();
  PAK_ShutDown();
  MObj_ShutDown();
  SC_ShutDown();
  DEH_ShutDown();
  SC_ShutDownStateNames();
  Info_ShutDown();
  S_ShutDownSoundTables();
  Z_ShutDown();
}

}  // namespace quarn::bench
