// Stand-ins for routines being built on other branches: each does nothing
// and goes when its unit lands (see d_pending.h). The legacy container's
// converter has no stand-in: until it lands its hook stays null and a
// container is not mounted.
#include "glquarn/d_pending.h"

namespace quarn {

void I_InitInfo(bool) {}
void Info_InitStateOwners() {}
void Info_CheckStates() {}
void Info_ShutDown() {}
void DEH_Init() {}
void DEH_ShutDown() {}
bool DEH_ParseLumpName(const std::string&) { return false; }
void DEH_ParseFile(const std::string&) {}
void SC_InitStateNames() {}
std::string D_DevModeText() { return "Development mode ON.\r\n"; }
std::string D_StartupText(int32_t) { return std::string(); }
std::string D_TitlePageName() { return "MBG_PRIN"; }

void Info_InitRandom() {}
void Info_ShutDownRandom() {}

void SC_Init() {}
void SC_ShutDown() {}
void SC_ParseSndInfoLumps() {}
void SC_ParseActordefLumps() {}

void QB_CheckMapFlats() {}
void QB_InitQuarnAlias() {}
void QB_ShutDownQuarnAlias() {}
void QB_InitFlatSize() {}
void QB_ShutDownFlatSize() {}
void QB_InitMapData() {}
void QB_ShutMapData() {}

}  // namespace quarn
