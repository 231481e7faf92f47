#pragma once
// Routines of the game definitions and of the racing game's data that are
// being built elsewhere, declared as their units will declare them. Their
// stand-ins in d_pending.cpp do nothing; each pair goes when its unit lands,
// and this file goes with the last of them.
#include <cstdint>
#include <string>

namespace quarn {

// ---- Definition tables, DeHackEd and state names ----
void I_InitInfo(bool bindactions);
void Info_InitStateOwners();
void Info_CheckStates();
void Info_ShutDown();
void DEH_Init();
void DEH_ShutDown();
bool DEH_ParseLumpName(const std::string& name);
void DEH_ParseFile(const std::string& name);
void SC_InitStateNames();
// The texts a patch may replace: the default development-mode line and the
// five start-up texts.
std::string D_DevModeText();
std::string D_StartupText(int32_t n);
// The title page's background picture.
std::string D_TitlePageName();

// ---- Random monster replacement ----
void Info_InitRandom();
void Info_ShutDownRandom();

// ---- Actor definitions and sound aliases ----
void SC_Init();
void SC_ShutDown();
void SC_ParseSndInfoLumps();
void SC_ParseActordefLumps();

// ---- Course data, alias and flat-size tables, map flats ----
void QB_CheckMapFlats();
void QB_InitQuarnAlias();
void QB_ShutDownQuarnAlias();
void QB_InitFlatSize();
void QB_ShutDownFlatSize();
void QB_InitMapData();
void QB_ShutMapData();

}  // namespace quarn
