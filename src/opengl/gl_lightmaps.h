#pragma once
// The 3D light map: a volume of 256 x 64 x 256 cells (1/8 GL unit, 16 map
// units, on each side) that follows the camera. Once per level tic every
// light of the scene's light-disc list brightens, and every shadow entry
// darkens, the cells within its radius; while the scene is drawn the volume
// texture modulates walls, flats, sprites, models and voxels on texture
// unit 1 (texel 128 leaves a colour as it is).
#include <cstdint>
#include <string>

namespace quarn {

constexpr int32_t LIGHTMAPWIDTH = 256;   // x
constexpr int32_t LIGHTMAPHEIGHT = 64;   // height
constexpr int32_t LIGHTMAPDEPTH = 256;   // z
constexpr int32_t LIGHTMAPCELLS = LIGHTMAPWIDTH * LIGHTMAPHEIGHT * LIGHTMAPDEPTH;
constexpr int32_t LIGHTMAPBUFFERSIZE = LIGHTMAPCELLS * 4;
// The smallest radius a light lights with (a light of size 0 still lights
// the cells whose corner it touches).
constexpr float LIGHTMAPMINRADIUS = 0.2165125f;

// One cell: colour sums, the number of lights and the shadow weight.
struct lightmapcell_t {
  float r, g, b;
  int32_t lights;
  int32_t shadows;
};
static_assert(sizeof(lightmapcell_t) == 20);

// One rectangle of cells written by an update, first and last cell per axis.
struct lightmapregion_t {
  int32_t x1, x2, y1, y2, z1, z2;
  int32_t w, h, d;
};

// The box origin in GL units (the lower corner of cell 0, 0, 0).
extern float lightmaporigin[3];
// The uploads made so far: whole-volume creations and region patches.
extern int32_t lightmapimageuploads;
extern int32_t lightmapsubuploads;

// Renderer start-up: shadow bases, the texture name, the region list and
// the "vox_exportlightmap" command. The cell grid and the upload buffer are
// made at the first pass.
void gly_InitLightMaps();
// Frees the grid, the regions and the buffer, and the texture.
void gly_ShutDownLightMaps();

// Around the walls, flats and sprites of a frame with light maps on.
void gly_BeginLightMapPass();
void gly_EndLightMapPass();
// Rebuilds the cells from the light-disc list, at most once per level tic.
void gly_UpdateLightMap();

// Things and flats drawn at a translated model view move the light map's
// texture matrix by the same GL offset; false (nothing pushed) outside a
// pass.
bool gly_PushLightMapMatrix(float x, float y, float z);
void gly_PopLightMapMatrix();

// The cell (x, y, z), nullptr outside the grid or before it exists.
const lightmapcell_t* gly_LightMapCell(int32_t x, int32_t y, int32_t z);
// The regions of the last update.
int32_t gly_NumLightMapRegions();
const lightmapregion_t* gly_LightMapRegion(int32_t i);

// "vox_exportlightmap" name: the cell grid as text in DATA\<name>.
void C_CmdExportLightMap(const std::string& param1, const std::string& param2);

}  // namespace quarn
