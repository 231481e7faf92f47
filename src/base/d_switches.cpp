/*
 * Holds the storage of the shared start-up switches, each of them off at first.
 */
#include "base/d_switches.h"

namespace quarn {

bool nomonsters = false;
bool respawnparm = false;
bool fastparm = false;
bool debugmode = false;
bool singletics = false;
bool nodraw = false;
bool noblit = false;
bool norender = false;
bool autoscreenshot = false;

}  // namespace quarn
