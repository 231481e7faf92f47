#pragma once
// The script manager: start-up, compiling every script, the overlay.
namespace quarn {

// Unit registry, variables, script manager and its console command.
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

}  // namespace quarn
