#include "racing/quarn_race.h"

#include "base/d_morvel.h"

namespace quarn {

std::string racedrivername;

void QB_SetRaceDriverName(const std::string& name) { racedrivername = LeftText(name, 16); }

}  // namespace quarn
