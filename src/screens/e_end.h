#pragma once
// The end screen (game state 5).
namespace quarn {

void E_Draw();
void E_Tick();
// Does nothing.
void E_ShutDown();

}  // namespace quarn
