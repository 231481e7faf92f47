#pragma once
// The general and mathematical routines of model scripts' SYSTEM unit.
namespace quarn {

class TMDLProcedureList;

// Adds them to the list in the order scripts see them.
void MDL_AddScriptFunctions(TMDLProcedureList& list);

}  // namespace quarn
