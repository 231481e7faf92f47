#pragma once
// Random monster replacement.
namespace quarn {

void Info_InitRandom();
void Info_ShutDownRandom();

}  // namespace quarn
