/*
 * Holds the one shared instance of each service table.
 */
#include "screens/m_services.h"

namespace quarn {

m_gameservices_t M_Game;
m_rendererservices_t M_Renderer;
m_raceservices_t M_Race;

}  // namespace quarn
