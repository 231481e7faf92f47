#pragma once
// The view front end: renderer start-up, the player's view, the view
// window and its border, the disk icon, palettes and colour maps.
#include <cstdint>

namespace quarn {

struct player_t;

// The view size changed; R_ApplyViewSize is due.
extern bool setsizeneeded;
// The view window's top and width in display pixels.
extern int32_t viewwindowy;
extern int32_t viewwidth;

void R_Init();
void R_ShutDown();
void R_DrawPlayerView(player_t* player);
// Fills the view window with one palette colour.
void R_FillViewWindow(uint8_t colour);
void R_RefreshViewBorder();
void R_DrawDiskIcon();
// Forgets the disk icon's own state (no icon is due).
void R_ResetDiskIcon();
void R_ApplyViewSize();
// The constant angle added to the view of a watching node.
void R_SetViewAngleOffset(uint32_t angle);
// The PLAYPAL lump in zone memory with the tag; its first 768 bytes are
// palette 0. nullptr when there is no such lump.
void* R_CachePlayPal(int32_t tag);
// Replaces count bytes of an 8-bit screen from offset by their entries in
// colour-map level 0..31.
void R_RemapScreenArea(int32_t offset, int32_t count, int32_t screen, int32_t level);

}  // namespace quarn
