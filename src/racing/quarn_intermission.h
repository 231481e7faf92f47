#pragma once
// The race result pages (game state 2).
namespace quarn {

void QB_IntermissionStart();
void QB_IntermissionTicker();
void QB_IntermissionDrawer();

}  // namespace quarn
