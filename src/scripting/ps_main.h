#pragma once
// The script manager: start-up, the scripts that actor definitions declare,
// compiling every script, the overlay.
//
// Until the compiler is wired in, the manager keeps the sources and compiled
// images it is handed, in the order they come, for PS_CompileAllScripts.
#include <cstdint>
#include <string>
#include <vector>

namespace quarn {

// One script handed to the manager.
struct scriptsource_t {
  std::string name;
  std::string source;    // source text; empty for a compiled script
  std::string code;      // the compiled image of a compiled script
  int32_t kind = 0;      // 0 a plain script, 1 a global (unit-style) one
  bool compiled = false;
};

// From PS_Init to PS_ShutDown.
extern std::vector<scriptsource_t>* ps_scriptsources;

// Unit registry, variables, script manager and its console command; hands
// the actor definitions their way to the manager.
void PS_Init();
void PS_ShutDown();
// Creates the overlay drawer and compiles and loads every script.
void PS_CompileAllScripts();
// The script overlay over the frame while a level is played.
void PS_DrawOverlay();
// Clear the world and map variables (new game) or the map variables (new
// level), with the overlay and the script events.
void PS_NewWorld();
void PS_NewMap();

// A script source of an actor definition text, kept to be compiled later;
// an empty source is kept as it is.
void PS_AddSourceScript(const std::string& name, const std::string& source, int32_t kind);
// A compiled script read whole from the file in the folder SCRIPTS (or any
// pak entry of that name); an empty image when it cannot be opened. Names
// outside the game data are refused.
void PS_AddCompiledScript(const std::string& name, const std::string& file);

}  // namespace quarn
