#pragma once
// The surfaces 2D art is drawn on: six 8-bit screens and the 32-bit 2D layer
// laid over the 3D view, the virtual 320x200 space mapped onto the layer, the
// gamma-corrected palette, and the drawing operations onto all of them.
//
// Screen numbers are 0..5. As a destination, screen 0 is always the 32-bit
// layer V_Layer32 (8-bit pixels become colours through V_Palette32); as a
// source it is the 8-bit screen 0. Every operation clips to its source and its
// destination: pictures come from data, so nothing is trusted to fit.
#include <cstdint>
#include <string>
#include <vector>

#include "base/m_defs.h"

namespace quarn {

// ---------------------------------------------------------------------------
// Picture lumps
// ---------------------------------------------------------------------------

// A column picture held in memory: its bytes and their count. Readers check
// every offset against the count.
struct patchref_t {
  const uint8_t* data = nullptr;
  int32_t size = 0;
};

// Column picture header fields; 0 for a picture too short to hold them.
int32_t V_PatchWidth(const patchref_t& picture);
int32_t V_PatchHeight(const patchref_t& picture);
int32_t V_PatchLeftOffset(const patchref_t& picture);
int32_t V_PatchTopOffset(const patchref_t& picture);

// How the 2D layer reaches lumps until the lump directory is wired in at
// start-up: the number of a name (-1 when missing), the cached bytes of a
// number, and the 8-character name of a number. Unset routines find nothing.
struct vlumpsource_t {
  int32_t (*numforname)(const std::string& name) = nullptr;
  patchref_t (*cachelumpnum)(int32_t lump) = nullptr;
  std::string (*nameofnum)(int32_t lump) = nullptr;
};
extern vlumpsource_t V_LumpSource;

// The lump look-ups as the 2D code uses them; a missing name is fatal
// ("W_GetNumForName(): %s not found!").
int32_t V_GetNumForName(const std::string& name);
patchref_t V_CacheLumpNum(int32_t lump);
patchref_t V_CacheLumpName(const std::string& name);

// ---------------------------------------------------------------------------
// Settings read here, held in the settings table (base/m_defs.h): usegamma
// (gamma row 0..4 of V_Palette32), intermissionstretch (squeeze full-screen
// pictures to 4:3), usemultithread (rectangle copies over the worker pool when
// it runs), useexternaltextures (external full-screen pictures).
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Screens and the layer
// ---------------------------------------------------------------------------

struct screeninfo_t {
  int32_t width;
  int32_t height;
  uint8_t bpp;
};

constexpr int32_t NUMSCREENS = 6;

extern int32_t V_LayerWidth;
extern int32_t V_LayerHeight;
// Side of the square texture that carries the layer.
extern int32_t V_LayerTextureWidth;
extern int32_t V_LayerTextureHeight;
// V_LayerWidth x V_LayerHeight pixels 0xAARRGGBB, rows from the top; alpha 0
// lets the 3D scene show through.
extern uint32_t* V_Layer32;

// The run-time screen table; screens 0..2 have the layer's size.
extern screeninfo_t V_ScreenTable[NUMSCREENS];
extern uint8_t* V_Screens[NUMSCREENS];

// Display size in pixels (the screen-size settings), used to map mouse
// positions and to size large backgrounds.
extern int32_t V_DisplayWidth;
extern int32_t V_DisplayHeight;

extern int32_t V_VirtualX[320];
extern int32_t V_VirtualY[200];

// Start-up: palette from PLAYPAL, layer size from the display size, the
// screens in one tracked block, the layer, the virtual tables.
void V_Init(int32_t displaywidth, int32_t displayheight);
void V_ShutDown();
// Later changes of the display size move only the mouse mapping and the
// background sizing; the layer keeps its size.
void V_SetDisplaySize(int32_t displaywidth, int32_t displayheight);

// Bytes of screens first..5, or of all six when first is -1.
int32_t V_ScreenBytes(int32_t first);
int32_t V_GetScreenWidth(int32_t n);
int32_t V_GetScreenHeight(int32_t n);

int32_t V_VirtualToScreenX(int32_t x);
int32_t V_VirtualToScreenY(int32_t y);
int32_t V_ScaledWidth(int32_t x, int32_t w);
int32_t V_ScaledHeight(int32_t y, int32_t h);
bool V_ScreenSizesDiffer(int32_t a, int32_t b);
// b = -1 stands for the virtual 320x200 space.
bool V_ShouldScale(int32_t a, int32_t b, bool scale);
int32_t V_DisplayToLayerX(int32_t x);
int32_t V_DisplayToLayerY(int32_t y);

// ---------------------------------------------------------------------------
// Palettes
// ---------------------------------------------------------------------------

extern uint8_t V_GammaTable[5][256];
extern uint32_t V_Palette32[256];
extern uint32_t V_RawPalette32[256];
extern bool V_PaletteChanged;

// Fills V_GammaTable (done by V_Init; safe to repeat).
void V_InitGammaTable();
void V_SetPalette32(const uint8_t* palette);
// From PLAYPAL, the first time only.
void V_InitRawPalette32();
// The index in first..last nearest to colour 0x00RRGGBB; first when last < first.
int32_t V_FindNearestColor(const uint32_t* table, uint32_t colour, int32_t first, int32_t last);

// The renderer's base colour map (256 entries), through which pictures reach
// the 8-bit screens; nullptr restores the identity map.
extern const uint8_t* V_BaseColormapTable;
void V_SetBaseColormap(const uint8_t* colormap);

// Squeezes the whole layer to 4:3 between black borders (intermissionstretch).
void V_CorrectAspect();

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

void V_CopyScreenRect(int32_t srcx, int32_t srcy, int32_t src, int32_t width, int32_t height,
                      int32_t dstx, int32_t dsty, int32_t dst, bool scale);
// Source index 0 leaves the destination as it is.
void V_CopyScreenRectMasked(int32_t srcx, int32_t srcy, int32_t src, int32_t width, int32_t height,
                            int32_t dstx, int32_t dsty, int32_t dst, bool scale);
// weight is 16.16: <= 0 a plain copy, above 1.0 nothing.
void V_BlendScreenRect(int32_t srcx, int32_t srcy, int32_t src, int32_t width, int32_t height,
                       int32_t dstx, int32_t dsty, int32_t dst, bool scale, int32_t weight);
// count pixels of a run (-1: the whole source screen), index 0 skipped.
void V_CopyScreenMasked(int32_t src, int32_t dst, int32_t srcoffset, int32_t dstoffset, int32_t count);

void V_DrawPatchAt(int32_t x, int32_t y, int32_t screen, const patchref_t& picture, bool scale);
void V_DrawPatchByName(int32_t x, int32_t y, int32_t screen, const std::string& name, bool scale);
void V_DrawPatchTranslucent(int32_t x, int32_t y, int32_t screen, const patchref_t& picture, bool scale);
void V_DrawPatchMirrored(int32_t x, int32_t y, int32_t screen, const patchref_t& picture);
// Halves the colour of count layer pixels from index first (-1: all), alpha 128.
void V_DarkenScreen32(int32_t first, int32_t count);

// Nearest-neighbour resize of an 8-bit picture.
std::vector<uint8_t> V_ResampleBuffer(const uint8_t* buffer, int32_t srcw, int32_t srch, int32_t dstw,
                                      int32_t dsth);
// A picture onto screen 3 (320x200), resampled when it has another size.
void V_DrawFullScreenPatch(const patchref_t& picture);
void V_DrawFullScreenPatchByName(const std::string& name);
void V_DrawFullScreenLump(int32_t lump);
// A full-screen picture straight onto the layer, aspect corrected. The last
// one drawn from a lump is kept with all it was drawn from (picture bytes,
// palette, colour map, sizes, screen 3, stretch) and copied back while none
// of that changed.
void V_DrawBackground(const std::string& name);
// Drops the kept background (shut-down, tests).
void V_ForgetBackground();

}  // namespace quarn
