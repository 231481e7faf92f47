#include "racing/quarn_intermission.h"

namespace quarn {

// The result pages come with the championship.
void QB_IntermissionStart() {}
void QB_IntermissionTicker() {}
void QB_IntermissionDrawer() {}

}  // namespace quarn
