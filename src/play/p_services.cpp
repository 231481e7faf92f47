/*
 * Holds the one shared instance of each service table declared extern.
 */
#include "play/p_services.h"

namespace quarn {

p_soundservices_t P_Sound;
p_rendererservices_t P_Renderer;
p_raceservices_t P_Race;
p_frontendservices_t P_FrontEnd;
p_scriptservices_t P_Scripts;
p_programservices_t P_Program;

}  // namespace quarn
