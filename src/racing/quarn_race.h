#pragma once
// The race settings snapshot and the race on the current track.
#include <string>

namespace quarn {

// The driver name shown for the local player, at most 16 characters.
extern std::string racedrivername;

// The settings loader hands over the setting pilotname.
void QB_SetRaceDriverName(const std::string& name);

}  // namespace quarn
