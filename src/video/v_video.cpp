/*
 * Sets up the memory that 2D drawing goes to, a block of 8-bit screens and a separate 32-bit
 * layer, and the tables that drawing needs: palettes, gamma and the virtual 320x200 coordinates.
 * V_Init derives the layer size from the display size, and the screens, their offsets and the
 * virtual tables all follow from it, so the order of its steps matters. Lumps are reached through
 * the hooks in V_LumpSource, which have to be set before V_Init reads PLAYPAL. The gamma table and
 * the raw palette are built once and survive a new V_Init.
 */
#include "video/v_video.h"

#include <cmath>
#include <cstring>

#include "base/c_con.h"
#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/d_services.h"

namespace quarn {

vlumpsource_t V_LumpSource;

int32_t V_LayerWidth = 1024;
int32_t V_LayerHeight = 768;
int32_t V_LayerTextureWidth = 1024;
int32_t V_LayerTextureHeight = 1024;
uint32_t* V_Layer32 = nullptr;

screeninfo_t V_ScreenTable[NUMSCREENS];
uint8_t* V_Screens[NUMSCREENS];

int32_t V_DisplayWidth = 0;
int32_t V_DisplayHeight = 0;

int32_t V_VirtualX[320];
int32_t V_VirtualY[200];

uint8_t V_GammaTable[5][256];
uint32_t V_Palette32[256];
uint32_t V_RawPalette32[256];
bool V_PaletteChanged = false;

namespace {

// -1 marks the layer's size.
constexpr screeninfo_t kBuiltInScreens[NUMSCREENS] = {
    {-1, -1, 1}, {-1, -1, 1}, {-1, -1, 1}, {320, 200, 1}, {320, 200, 1}, {320, 32, 1},
};

// The sizes are kept beside the blocks because freeing needs the size used at allocation, and the
// layer size may have changed by then.
uint8_t* screenblock = nullptr;
size_t screenblocksize = 0;
size_t layersize = 0;
bool gammabuilt = false;
bool rawpalettebuilt = false;

uint8_t identitymap[256];
bool identitybuilt = false;

// Little-endian and signed, so that offsets can be negative: the bytes FE FF give -2.
int32_t ReadInt16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

// Width and height of a built-in row, with -1 read as the layer size.
void BuiltInSize(int32_t n, int32_t& w, int32_t& h) {
  w = kBuiltInScreens[n].width < 0 ? V_LayerWidth : kBuiltInScreens[n].width;
  h = kBuiltInScreens[n].height < 0 ? V_LayerHeight : kBuiltInScreens[n].height;
}

// PLAYPAL's first palette, or a black one when the lump is short.
void ReadPlayPalette(uint8_t* palette) {
  // Cleared first, so that the colours beyond the end of a short lump stay black.
  std::memset(palette, 0, 768);
  const patchref_t lump = V_CacheLumpName("PLAYPAL");
  if (lump.data != nullptr) std::memcpy(palette, lump.data, static_cast<size_t>(IntMin(lump.size, 768)));
}

}  // namespace

// The colour map the 8-bit screens see; identity until the renderer sets its own.
const uint8_t* V_BaseColormapTable = nullptr;

// A null colormap selects the identity map, built on the first call. Only the pointer is kept, so
// the caller's table has to outlive its use here.
void V_SetBaseColormap(const uint8_t* colormap) {
  if (!identitybuilt) {
    for (int32_t i = 0; i < 256; ++i) identitymap[i] = static_cast<uint8_t>(i);
    identitybuilt = true;
  }
  V_BaseColormapTable = colormap != nullptr ? colormap : identitymap;
}

// A patch begins with four 16-bit values: width, height, left offset and top offset. A patch
// without data or with fewer than these 8 bytes measures 0 in all four functions.
int32_t V_PatchWidth(const patchref_t& p) { return p.data != nullptr && p.size >= 8 ? ReadInt16(p.data) : 0; }
int32_t V_PatchHeight(const patchref_t& p) { return p.data != nullptr && p.size >= 8 ? ReadInt16(p.data + 2) : 0; }
int32_t V_PatchLeftOffset(const patchref_t& p) {
  return p.data != nullptr && p.size >= 8 ? ReadInt16(p.data + 4) : 0;
}
int32_t V_PatchTopOffset(const patchref_t& p) {
  return p.data != nullptr && p.size >= 8 ? ReadInt16(p.data + 6) : 0;
}

int32_t V_GetNumForName(const std::string& name) {
  // A hook that is not set counts as a lump not found and ends in the same error.
  const int32_t lump = V_LumpSource.numforname != nullptr ? V_LumpSource.numforname(name) : -1;
  if (lump < 0) I_Error("W_GetNumForName(): %s not found!", name);
  return lump;
}

patchref_t V_CacheLumpNum(int32_t lump) {
  if (V_LumpSource.cachelumpnum == nullptr) I_Error("W_CacheLumpNum(): %d >= numlumps", lump);
  return V_LumpSource.cachelumpnum(lump);
}

patchref_t V_CacheLumpName(const std::string& name) { return V_CacheLumpNum(V_GetNumForName(name)); }

// ---------------------------------------------------------------------------
// Start-up and shut-down
// ---------------------------------------------------------------------------

void V_Init(int32_t displaywidth, int32_t displayheight) {
  V_InitGammaTable();
  // Only set when there is none yet, so that a colormap chosen by the renderer survives a second
  // V_Init.
  if (V_BaseColormapTable == nullptr) V_SetBaseColormap(nullptr);
  uint8_t palette[768];
  ReadPlayPalette(palette);
  V_SetPalette32(palette);
  V_InitRawPalette32();

  V_SetDisplaySize(displaywidth, displayheight);
  const int32_t dw = V_DisplayWidth;
  const int32_t dh = V_DisplayHeight;
  // The layer is 1024 or 512 wide and keeps the display's shape: 1920x1080 gives 1024x576, and
  // 800x600 gives 512x384. A square or upright display gets a square layer.
  V_LayerWidth = dw >= 1024 ? 1024 : 512;
  if (dw > dh && dw > 0)
    V_LayerHeight = static_cast<int32_t>(std::nearbyint(static_cast<double>(dh) * V_LayerWidth / dw));
  else
    V_LayerHeight = V_LayerWidth;
  if (V_LayerHeight < 1) V_LayerHeight = 1;
  V_LayerTextureWidth = V_LayerWidth;
  // The texture is square with the layer's width as its side; the layer is never higher than it is
  // wide, so it fits.
  V_LayerTextureHeight = V_LayerWidth;

  // Frees the blocks of an earlier V_Init. It also zeroes the screen table, so it has to come
  // before the table is filled.
  V_ShutDown();
  for (int32_t i = 0; i < NUMSCREENS; ++i) {
    BuiltInSize(i, V_ScreenTable[i].width, V_ScreenTable[i].height);
    V_ScreenTable[i].bpp = kBuiltInScreens[i].bpp;
  }
  // All screens share one block. With a 1024x576 layer that is 3 x 589824 + 2 x 64000 + 10240 =
  // 1907712 bytes.
  screenblocksize = static_cast<size_t>(V_ScreenBytes(-1));
  screenblock = static_cast<uint8_t*>(AllocZeroed(screenblocksize));
  size_t offset = 0;
  for (int32_t i = 0; i < NUMSCREENS; ++i) {
    // The offsets add up the same sizes that V_ScreenBytes summed, so the last screen ends exactly
    // at the end of the block.
    V_Screens[i] = screenblock + offset;
    offset += static_cast<size_t>(V_ScreenTable[i].width) * V_ScreenTable[i].height * V_ScreenTable[i].bpp;
  }
  layersize = static_cast<size_t>(V_LayerWidth) * V_LayerHeight * sizeof(uint32_t);
  V_Layer32 = static_cast<uint32_t*>(AllocZeroed(layersize));

  // Rounded down: on a layer 1024 wide, virtual column 4 starts at 12 and column 5 at 16.
  for (int32_t i = 0; i < 320; ++i) V_VirtualX[i] = i * V_LayerWidth / 320;
  for (int32_t i = 0; i < 200; ++i) V_VirtualY[i] = i * V_LayerHeight / 200;
}

void V_ShutDown() {
  V_ForgetBackground();
  if (screenblock != nullptr) FreeTracked(screenblock, screenblocksize);
  if (V_Layer32 != nullptr) FreeTracked(V_Layer32, layersize);
  screenblocksize = 0;
  layersize = 0;
  for (uint8_t*& s : V_Screens) s = nullptr;
  // No screen is left to draw on: the console sees sizes of 0.
  for (screeninfo_t& info : V_ScreenTable) info.width = info.height = 0;
}

void V_SetDisplaySize(int32_t displaywidth, int32_t displayheight) {
  // At least 1, because the conversions from display to layer divide by these.
  V_DisplayWidth = displaywidth > 0 ? displaywidth : 1;
  V_DisplayHeight = displayheight > 0 ? displayheight : 1;
}

// ---------------------------------------------------------------------------
// Sizes and the virtual space
// ---------------------------------------------------------------------------

int32_t V_ScreenBytes(int32_t first) {
  // Sums the screens from first on, a negative first meaning all of them. It works from the
  // built-in sizes, so it is right before V_ScreenTable is filled.
  int64_t total = 0;
  for (int32_t i = first < 0 ? 0 : first; i < NUMSCREENS; ++i) {
    int32_t w, h;
    BuiltInSize(i, w, h);
    total += static_cast<int64_t>(w) * h * kBuiltInScreens[i].bpp;
  }
  return static_cast<int32_t>(total);
}

int32_t V_GetScreenWidth(int32_t n) {
  // Screen 0 is answered from the layer size and not from the table; numbers outside the table
  // give 0.
  if (n == 0) return V_LayerWidth;
  return n > 0 && n < NUMSCREENS ? V_ScreenTable[n].width : 0;
}

int32_t V_GetScreenHeight(int32_t n) {
  if (n == 0) return V_LayerHeight;
  return n > 0 && n < NUMSCREENS ? V_ScreenTable[n].height : 0;
}

int32_t V_VirtualToScreenX(int32_t x) {
  if (x < 1) return 0;
  // 320 and beyond give the full width, so that an area ending at the virtual right edge reaches
  // the layer's last column.
  return x < 320 ? V_VirtualX[x] : V_GetScreenWidth(0);
}

int32_t V_VirtualToScreenY(int32_t y) {
  if (y < 1) return 0;
  return y < 200 ? V_VirtualY[y] : V_GetScreenHeight(0);
}

// The difference of two converted edges, not a scaled width, so that neighbouring areas meet
// without gaps or overlaps. On a layer 1024 wide, one virtual column is 3 pixels at x = 0 but 4 at
// x = 4.
int32_t V_ScaledWidth(int32_t x, int32_t w) { return V_VirtualToScreenX(x + w) - V_VirtualToScreenX(x); }
int32_t V_ScaledHeight(int32_t y, int32_t h) { return V_VirtualToScreenY(y + h) - V_VirtualToScreenY(y); }

// A negative number stands for the virtual 320x200 space instead of a screen.
bool V_ScreenSizesDiffer(int32_t a, int32_t b) {
  const int32_t wa = a < 0 ? 320 : V_GetScreenWidth(a);
  const int32_t ha = a < 0 ? 200 : V_GetScreenHeight(a);
  const int32_t wb = b < 0 ? 320 : V_GetScreenWidth(b);
  const int32_t hb = b < 0 ? 200 : V_GetScreenHeight(b);
  return wa != wb || ha != hb;
}

bool V_ShouldScale(int32_t a, int32_t b, bool scale) { return scale && V_ScreenSizesDiffer(a, b); }

int32_t V_DisplayToLayerX(int32_t x) {
  // Rounded to the nearest pixel: on a 1920 wide display with a 1024 wide layer, 960 becomes 512.
  return static_cast<int32_t>(std::nearbyint(static_cast<double>(x) * V_LayerWidth / V_DisplayWidth));
}

int32_t V_DisplayToLayerY(int32_t y) {
  return static_cast<int32_t>(std::nearbyint(static_cast<double>(y) * V_LayerHeight / V_DisplayHeight));
}

// ---------------------------------------------------------------------------
// Palettes
// ---------------------------------------------------------------------------

void V_InitGammaTable() {
  if (gammabuilt) return;
  for (int32_t level = 0; level < 5; ++level) {
    // Level 0 has exponent 1 and is nearly linear; level 4 has exponent 0.5 and brightens most.
    // There, c = 63 gives 255 x sqrt(64 / 256) = 127.5, stored as 128.
    const double exponent = 1.0 - level / 8.0;
    for (int32_t c = 0; c < 256; ++c) {
      // Rounded half up.
      const double v = 255.0 * std::pow((c + 1) / 256.0, exponent);
      V_GammaTable[level][c] = static_cast<uint8_t>(ClampInt(static_cast<int32_t>(std::floor(v + 0.5)), 0, 255));
    }
  }
  gammabuilt = true;
}

// Takes 256 RGB triples and stores them gamma-corrected as 0xAARRGGBB. The gamma setting is read
// here, so a change of usegamma shows only after the palette is set again.
void V_SetPalette32(const uint8_t* palette) {
  V_InitGammaTable();
  const uint8_t* gamma = V_GammaTable[ClampInt(usegamma, 0, 4)];
  for (int32_t i = 0; i < 256; ++i) {
    const uint8_t* c = palette + 3 * i;
    V_Palette32[i] = 0xFF000000u | (static_cast<uint32_t>(gamma[c[0]]) << 16) |
                     (static_cast<uint32_t>(gamma[c[1]]) << 8) | gamma[c[2]];
  }
  // Index 0 drawn through the palette stays transparent.
  V_Palette32[0] &= 0x00FFFFFFu;
  V_PaletteChanged = true;
}

// The palette without gamma and with a top byte of 0. It is read once, so later calls return at
// once.
void V_InitRawPalette32() {
  if (rawpalettebuilt) return;
  uint8_t palette[768];
  ReadPlayPalette(palette);
  for (int32_t i = 0; i < 256; ++i) {
    const uint8_t* c = palette + 3 * i;
    V_RawPalette32[i] = (static_cast<uint32_t>(c[0]) << 16) | (static_cast<uint32_t>(c[1]) << 8) | c[2];
  }
  rawpalettebuilt = true;
}

// Compares squared RGB distances and ignores the top byte of the entries. The lowest index wins a
// tie, and an exact match ends the search early. The largest distance, 3 x 255 x 255 = 195075,
// fits easily in 32 bits.
int32_t V_FindNearestColor(const uint32_t* table, uint32_t colour, int32_t first, int32_t last) {
  // An empty range gives first back as it came, without the clamp to 0..255.
  if (last < first) return first;
  const int32_t lo = ClampInt(first, 0, 255);
  const int32_t hi = ClampInt(last, 0, 255);
  const int32_t r = (colour >> 16) & 0xFF;
  const int32_t g = (colour >> 8) & 0xFF;
  const int32_t b = colour & 0xFF;
  int32_t best = lo;
  int32_t bestdistance = INT32_MAX;
  for (int32_t i = lo; i <= hi; ++i) {
    const int32_t dr = static_cast<int32_t>((table[i] >> 16) & 0xFF) - r;
    const int32_t dg = static_cast<int32_t>((table[i] >> 8) & 0xFF) - g;
    const int32_t db = static_cast<int32_t>(table[i] & 0xFF) - b;
    const int32_t distance = dr * dr + dg * dg + db * db;
    if (distance == 0) return i;
    if (distance < bestdistance) {
      bestdistance = distance;
      best = i;
    }
  }
  return best;
}

// Squeezes the finished layer sideways to 4:3 in place and blackens the bars at both sides. Each
// call squeezes what is there, so it must run only once on a freshly drawn picture.
void V_CorrectAspect() {
  if (!intermissionstretch || V_Layer32 == nullptr) return;
  const int32_t w = V_LayerWidth;
  const int32_t h = V_LayerHeight;
  // The share of the width beyond 4:3, in percent: 1024x576 gives 25. A 4:3 layer gives 0 and a
  // narrower one a negative value, and both are left alone.
  const int32_t b = static_cast<int32_t>(std::nearbyint((1.0 - (4.0 / 3.0) / (static_cast<double>(w) / h)) * 100.0));
  if (b < 1 || b > 99) return;
  // The width of one bar. For 1024x576 it is 1024 x 12 / 100 = 122, which leaves d = 781 columns,
  // 122 to 902, for the picture.
  const int32_t c = w * (b / 2) / 100;
  const int32_t d = w - 2 * c + 1;
  std::vector<uint32_t> row(static_cast<size_t>(w));
  // Which old column each new one shows; the same for every row.
  std::vector<int32_t> from(static_cast<size_t>(w), -1);
  // The test j < w matters when b is 1: then c is 0 and w - c would lie one past the end.
  for (int32_t j = c; j <= w - c && j < w; ++j) from[j] = ClampInt(w * (j - c) / d, 0, w - 1);
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* line = V_Layer32 + static_cast<size_t>(y) * w;
    // Built in a separate row, because writing straight into the line would overwrite columns that
    // are still to be read.
    for (int32_t j = 0; j < w; ++j) row[j] = from[j] < 0 ? 0xFF000000u : line[from[j]];
    std::memcpy(line, row.data(), static_cast<size_t>(w) * sizeof(uint32_t));
  }
}

}  // namespace quarn
