#pragma once
// The view front end: renderer start-up and shut-down, the player's view
// and the view state the scene reads, the view size with the screen's
// aspect and the detail level, the view window and its border, the disk
// icon, palettes and colour maps.
#include <cstdint>
#include <string>

#include "base/m_fixed.h"
#include "base/tables.h"

namespace quarn {

struct player_t;

// A custom colour map in force for the view: its tint and fog colour
// (0..1 each), its fog density factor and its 32 rows of 256 bytes.
struct customcolormap_t {
  float red = 0;
  float green = 0;
  float blue = 0;
  float fogdensity = 1;
  const uint8_t* table = nullptr;
};

// ---- View state, written by R_SetupView once per drawn view ----
extern player_t* viewplayer;
extern fixed_t viewx;
extern fixed_t viewy;
extern fixed_t viewz;
extern angle_t viewangle;
extern angle_t viewangleoffset;
extern fixed_t viewsin;
extern fixed_t viewcos;
extern int32_t viewextralight;
// The player's fixed colour map number (0 none, 32 invulnerability) and
// its row of 256 bytes (nullptr for none).
extern int32_t viewfixedcolormapnum;
extern const uint8_t* viewfixedcolormap;
// The displayed player's look up/down value, and the look the sprites use
// (0 without the z-axis shift).
extern int32_t viewplayerlook;
extern int32_t viewlook;
extern int32_t viewlookabs;
extern customcolormap_t* activecustomcolormap;
extern int32_t visitstamp;
extern int32_t renderframe;

// ---- View size, written by R_ApplyViewSize ----
extern int32_t viewwidth;
extern int32_t viewheight;
extern int32_t viewwindowx;
// The view window's top row (always 0: the view covers the screen).
extern int32_t viewwindowy;
extern double relativeaspect;
extern fixed_t viewprojection;
extern fixed_t viewprojectiony;
extern int32_t centerx;
extern fixed_t centerxfrac;
// A setting that alters the view changed; R_ApplyViewSize is due.
extern bool viewrecalc;
inline bool& setsizeneeded = viewrecalc;
// viewwindowx + column for every view column.
extern int32_t* columnofs;

// The detail level in force (0 lowest .. 5 ultra).
extern int32_t detaillevelinforce;
// Display rows the disk icon took in the last frame (virtual rows).
extern int32_t diskiconheight;

void R_Init();
void R_ShutDown();
void R_DrawPlayerView(player_t* player);
void R_RenderView(player_t* player);
void R_SetupView(player_t* player);
void R_SetViewSize();
void R_ApplyViewSize();
void R_SetViewAngleOffset(angle_t angle);

// ---- Aspect and detail ----

// The widest display modes give the screen's shape: width / height over
// 4:3, limited to 1..2. The list holds (width, height, bits per pixel).
double R_DetectRelativeAspect();
extern double detectedrelativeaspect;
void R_InitAspect();
// The forcedaspect text as a number (0 for none); the text is rewritten
// as that number.
double R_GetForcedAspect();
// 1.0 .. 2.0.
double R_GetRelativeAspect();
// "LOWEST" .. "ULTRA".
extern const char* const detaillevelnames[6];

// ---- View window and 2D helpers ----

void R_InitViewWindow(int32_t width);
// Fills the view window with one palette colour.
void R_FillViewWindow(uint8_t colour);
void R_FillScreenSpan(int32_t screen, int32_t offset, int32_t count, uint8_t colour);
void R_EraseScreenSpan(int32_t offset, int32_t count);
void R_RefreshViewBorder();
void R_DrawDiskIcon();
// Forgets the disk icon's own state (no icon is due).
void R_ResetDiskIcon();
// The PLAYPAL lump in zone memory with the tag; its first 768 bytes are
// palette 0. nullptr when there is no such lump.
void* R_CachePlayPal(int32_t tag);
// Replaces count bytes of an 8-bit screen from offset by their entries in
// colour-map level 0..31.
void R_RemapScreenArea(int32_t offset, int32_t count, int32_t screen, int32_t level);

}  // namespace quarn
