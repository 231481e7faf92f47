#pragma once
// The picture format managers.
namespace quarn {

void T_Init();
void T_ShutDown();

}  // namespace quarn
