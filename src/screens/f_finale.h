#pragma once
// The finale (game state 3).
namespace quarn {

void F_Tick();
void F_Draw();

}  // namespace quarn
