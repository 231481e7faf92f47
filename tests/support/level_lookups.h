// The renderer's answers to a level load, for tests and benchmarks that load
// levels without the program.
#pragma once

#include "opengl/r_data.h"
#include "opengl/r_main.h"
#include "play/p_services.h"

namespace quarn {

// Fills the look-ups of flats, textures, colour maps and subsectors that the
// level loader asks the renderer for, as the program wires them.
inline void WireLevelLookups() {
  P_Renderer.R_FlatNumForName = R_FlatNumForName;
  P_Renderer.R_SafeTextureNumForName = R_SafeTextureNumForName;
  P_Renderer.R_CustomColormapForName = R_CustomColormapForName;
  P_Renderer.R_PointToAngle2 = R_PointToAngle2;
  P_Renderer.R_PointInSubSector = R_PointInSubSector;
  P_Renderer.R_PrecalcPointInSubSector = R_PrecalcPointInSubSector;
  P_Renderer.R_ClearPointInSubSectorGrid = R_ClearPointInSubSectorGrid;
}

}  // namespace quarn
