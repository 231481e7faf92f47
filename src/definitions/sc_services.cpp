/*
 * Defines the four service tables, which start out with their defaults.
 */
#include "definitions/sc_services.h"

namespace quarn {

sc_scriptservices_t SC_Scripts;
sc_playservices_t SC_Play;
sc_frontendservices_t SC_FrontEnd;
sc_programservices_t SC_Program;

}  // namespace quarn
