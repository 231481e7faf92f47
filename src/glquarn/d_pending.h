#pragma once
// Routines of the racing game's course data, alias and flat-size tables and
// map flats, being built elsewhere, declared as their units will declare
// them. Their stand-ins in d_pending.cpp do nothing; each goes when its unit
// lands, and this file goes with the last of them.
namespace quarn {

void QB_CheckMapFlats();
void QB_InitQuarnAlias();
void QB_ShutDownQuarnAlias();
void QB_InitFlatSize();
void QB_ShutDownFlatSize();
void QB_InitMapData();
void QB_ShutMapData();

}  // namespace quarn
