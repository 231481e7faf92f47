#include "opengl/r_main.h"

#include "base/d_morvel.h"
#include "opengl/r_data.h"

#include "base/w_wad.h"

namespace quarn {

bool setsizeneeded = false;
int32_t viewwindowy = 0;
int32_t viewwidth = 0;

void* R_CachePlayPal(int32_t tag) {
  const int32_t lump = W_CheckNumForName("PLAYPAL");
  if (lump < 0 || W_LumpLength(lump) < 768) return nullptr;
  return W_CacheLumpNum(lump, tag);
}

// The view, its border, the disk icon and the colour maps come with the
// renderer.
void R_Init() {
  PrintText("R_InitData\r\n");
  R_InitData();
}
void R_ShutDown() {}
void R_DrawPlayerView(player_t*) {}
void R_FillViewWindow(uint8_t) {}
void R_RefreshViewBorder() {}
void R_DrawDiskIcon() {}
void R_ResetDiskIcon() {}
void R_ApplyViewSize() {}
void R_SetViewAngleOffset(uint32_t) {}
void R_RemapScreenArea(int32_t, int32_t, int32_t, int32_t) {}

}  // namespace quarn
