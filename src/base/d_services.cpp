/*
 * Defines the one shared instance of each service table, holding the default functions until
 * replaced.
 */
#include "base/d_services.h"

namespace quarn {

d_gameservices_t D_Game;
d_rendererservices_t D_Renderer;
d_frontendservices_t D_FrontEnd;
d_videoservices_t D_Video;
d_raceservices_t D_Race;
d_definitionsservices_t D_Definitions;
d_programservices_t D_Program;
d_systemservices_t D_System;

}  // namespace quarn
