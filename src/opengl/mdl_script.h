#pragma once
// Compiling and running model scripts: the model dialect of the script
// language with one unit, SYSTEM, under an instruction budget.
#include <cstdint>
#include <string>

namespace quarn {

class TPSPascalCompiler;

// Instructions one model script may execute; past it the script stops
// with a warning and keeps what it recorded.
constexpr int64_t MDL_SCRIPTBUDGET = 50000000;
extern int64_t mdlscriptbudget;

// The compiler's uses handler: SYSTEM declares the types, constants and
// routines of model scripts; any other unit is refused.
bool MDL_OnUses(TPSPascalCompiler* compiler, const std::string& name);

// Compiles and runs one model script; name is the file the warnings name.
// False when it did not compile or load; true after any run.
bool MDL_ExecuteScript(const std::string& text, const std::string& name = std::string());

}  // namespace quarn
