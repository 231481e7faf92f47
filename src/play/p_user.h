#pragma once
// Player think.
#include <string>

namespace quarn {

// The console player's message becomes the text (at most 255 characters).
void P_SetConsolePlayerMessage(const std::string& message);

}  // namespace quarn
