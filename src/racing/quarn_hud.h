#pragma once
// The race HUD over the 3D view.
namespace quarn {

// Loads the HUD pictures and registers the HUD's console commands.
void QB_InitQuarnHud();
void QB_ShutDownQuarnHud();
// The console player's HUD over the view, every frame in a level.
void QB_DrawQuarnHud();

}  // namespace quarn
