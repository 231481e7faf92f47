#pragma once
// The frame skeleton of the OpenGL scene: the renderer's start-up state,
// the start of each 3D scene (palette tint, vertical sync, viewport,
// projection, camera), the fixed draw order of the scene lists, the end of
// the scene (2D projection, invulnerability, tint) and the presentation.
//
// One GL unit is 128 map units: the map point (x, y, z) is drawn at
// (-x / 2^23, z / 2^23, y / 2^23), GL y pointing up.
#include <cstdint>
#include <string>

namespace quarn {

// The camera of the scene being drawn.
struct glcamera_t {
  float x;
  float height;
  float y;
  float pitch;
  float yaw;
  float roll;
};
extern glcamera_t glcamera;

// Palette-effect tint (0..1 each) and the last effect index.
struct gltint_t {
  float red;
  float green;
  float blue;
  float alpha;
};
extern gltint_t gltint;
extern int32_t gllastpaletteeffect;

// Increased at every scene start; queued records carry it.
extern uint8_t glframe;

// Draw item kinds.
constexpr uint8_t GLI_EMPTY = 0;
constexpr uint8_t GLI_WALLS = 1;
constexpr uint8_t GLI_FLATS = 2;
constexpr uint8_t GLI_SPRITES = 3;

// A run of consecutive queue entries of one kind, in BSP order.
struct glitem_t {
  uint8_t kind;
  int32_t count;
  int32_t first;
  uint8_t frame;
};
// The draw-item list: entries, capacity, and the index of the last item.
extern glitem_t* glitems;
extern int32_t glitemcapacity;
extern int32_t glitemindex;

// Entries of the wall, flat and sprite lists queued in this frame.
extern int32_t numglwalls;
extern int32_t numglflats;
extern int32_t numglsprites;
extern int32_t numlightdiscs;

// Light maps are possible (multitexture, 3D textures of 256 and more).
extern bool gllightmapspossible;
// The texture format of picture uploads (GL_RGBA unless a name matched).
extern uint32_t gltextureformat;
// The gamma rows after their square roots: [usegamma][light].
extern float glgammatable[5][256];

// Once, after the context exists.
void gly_InitRenderer();
// The probe of the upper-cased extension names, one a line.
void gly_InitExtensions(const std::string& extensions);
// 0 turns vertical synchronisation on, 1 off; any other mode is fatal.
// False when the swap interval cannot be set.
bool gly_VSync(int32_t mode);

// The built-in table, GLGAMMA over it, then the square roots (once a run).
void gly_LoadGammaTable();
// Builds the table from a GLGAMMA text (empty: built-in only); for tests.
void gly_BuildGammaTable(const std::string& glgamma);
float gly_LightToIntensity(int32_t light);
void gly_SetLightColor(float alpha, float light);
void gly_SetOpaqueLightColor(float light);

// A negative index keeps the last one.
void gly_SetPaletteEffect(int32_t index);

// The pitch drawn for a look value: -look / 32 degrees with zaxisshift,
// cut to 45 upward.
float gly_ScenePitch(int32_t look);

void gly_BeginFrameScene();
void gly_RenderSceneLists();
void gly_EndFrameScene();
void gly_PresentFrame();

void gly_Set2DMode();
void gly_PushOrtho2D();
void gly_PopOrtho2D();
void gly_InfinitePerspective(double fovy, double aspect, double znear);
// The column-major matrix gly_InfinitePerspective loads.
void gly_InfinitePerspectiveMatrix(double fovy, double aspect, double znear, double m[16]);

// Queues index of the list of that kind into the draw items.
void gly_AddDrawItem(uint8_t kind, int32_t index);
// Drops the scene lists (level set-up).
void gly_DropSceneLists();

void gly_SetupFog();
void gly_DrawWallPasses(int32_t passes, bool translucent);

void gly_PreprocessLevel();
void gly_FreeLevelData();
void R_ShutDownOpenGL();

// A scene was begun since the last gly_EndFrame.
bool gly_SceneDrawnThisFrame();
// The frame's picture was drawn without a scene (the full-screen automap):
// the 2D layer goes over it instead of over a cleared frame.
void gly_NoteFrameDrawn();
// The frame is complete (after the 2D layer).
void gly_EndFrame();
// Forgets the objects of the context before it goes.
void gly_FreeContextObjects();

// The presented frame kept for reading back where the back buffer is lost
// at the swap; false when the frame is read from the window itself.
bool gly_ReadPresentedFrame(void* buffer, int32_t width, int32_t height);

}  // namespace quarn
