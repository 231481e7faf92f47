#pragma once
// The end screen (game state 5).
namespace quarn {

// Shows the end screen at quit, or quits at once when it is switched off.
void E_Init();
void E_Draw();
void E_Tick();
// Does nothing.
void E_ShutDown();

}  // namespace quarn
