#pragma once
// The definition tables as start-up builds them before the definition
// readers run: built-in tables with their actions bound, the sound, music,
// weapon and text tables handed to the DeHackEd reader, the state names and
// the script engine. Each input starts from the built-in content.
#include "definitions/deh_main.h"
#include "definitions/info.h"
#include "definitions/sc_actordef.h"
#include "definitions/sc_states.h"
#include "play/p_inter.h"
#include "screens/d_strings.h"
#include "sound/sounds.h"

namespace quarn::fuzz {

class TDefinitionTables {
 public:
  TDefinitionTables() {
    S_InitSoundTables();
    P_RegisterDEHTables();
    D_InitTexts();
    I_InitInfo(true);
    Info_InitStateOwners();
    DEH_Init();
    SC_InitStateNames();
    SC_Init();
  }
  ~TDefinitionTables() {
    SC_ShutDown();
    DEH_ShutDown();
    SC_ShutDownStateNames();
    Info_ShutDown();
    S_ShutDownSoundTables();
  }
  TDefinitionTables(const TDefinitionTables&) = delete;
  TDefinitionTables& operator=(const TDefinitionTables&) = delete;
};

}  // namespace quarn::fuzz
