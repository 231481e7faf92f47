#include "definitions/sc_sndinfo.h"

namespace quarn {

// Sound aliases come with the actor definition language.
void SC_ParseSndInfoLumps() {}

}  // namespace quarn
