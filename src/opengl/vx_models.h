#pragma once
// Voxel models: the four voxel file formats (KVX, VOX, VZVOX, VZMESH) read
// into axis-aligned quads, the quad-mesh optimiser that merges neighbouring
// faces, one display list per model, and the colour texture every voxel
// quad is drawn with (a 64 x 64 x 64 colour cube in one 512 x 512 texture).
//
// The readers work on bytes and give the placed quads without touching GL,
// so that the same code serves the display lists, the tests and the fuzzers.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// ---------------------------------------------------------------------------
// Colours and the colour texture
// ---------------------------------------------------------------------------

constexpr int32_t VOXELTEXSIZE = 512;

// Texel n of the colour texture as red, green, blue, alpha bytes.
void VX_ColorTexel(int32_t n, uint8_t* rgba);
// The texture coordinate of the texel centre that shows the colour (red in
// bits 16..23, green 8..15, blue 0..7).
void VX_ColorTexCoord(int32_t colour, float& s, float& t);
// The GL name of the colour texture; 0 while there is none.
extern uint32_t voxelcolortexture;
void gly_MakeVoxelColorTexture();
void gly_DeleteVoxelColorTexture();

// ---------------------------------------------------------------------------
// Work cube
// ---------------------------------------------------------------------------

// A cell of the 256 x 256 x 256 work cube: its colour (0 = empty) and the
// neighbour bits (bit 0 a-1, 1 a+1, 2 b-1, 3 b+1, 4 c-1, 5 c+1 filled).
struct voxelcell_t {
  int32_t colour;
  int32_t neighbours;
};
static_assert(sizeof(voxelcell_t) == 8, "the work cube holds 8-byte cells");

constexpr int32_t VOXELCUBESIZE = 256;
inline size_t VX_CellIndex(int32_t a, int32_t b, int32_t c) {
  return (static_cast<size_t>(a) * VOXELCUBESIZE + static_cast<size_t>(b)) * VOXELCUBESIZE + static_cast<size_t>(c);
}

// The work cube, made on first use (its pages are mapped as they are
// written, so a small model costs little); VX_FreeWorkCube gives it back.
voxelcell_t* VX_WorkCube();
void VX_FreeWorkCube();
bool VX_WorkCubeAllocated();

// ---------------------------------------------------------------------------
// Quad-mesh optimiser
// ---------------------------------------------------------------------------

struct voxelquad_t {
  int32_t colour;
  float corners[4][3];
  uint8_t alive;
  char axis;  // 'x', 'y' or 'z': the coordinate the four corners share
};

class TVoxelMeshOptimizer {
 public:
  TVoxelMeshOptimizer() = default;
  virtual ~TVoxelMeshOptimizer() = default;
  TVoxelMeshOptimizer(const TVoxelMeshOptimizer&) = delete;
  TVoxelMeshOptimizer& operator=(const TVoxelMeshOptimizer&) = delete;

  // The corner in GL units.
  virtual void PlaceVertex(const float* corner, float* out) const = 0;
  // Sends the placed corner to GL.
  virtual void EmitVertex(const float* corner);

  // Stores the quad alive with its axis; a quad whose corners share no
  // coordinate is stored dead.
  void AddQuad(int32_t colour, const float corners[4][3]);
  // Runs the passes the setting vx_maxoptimizerpasscount asks for (clamped
  // to 0..3 and stored back; 0 is the fast pass) and prints the outcome.
  void Optimize();
  // One full pass: every alive quad against every later alive quad of the
  // same axis and colour, then compaction.
  void OptimizePass();
  // The same against the 128 quads that follow only; meshes of 128 quads
  // or fewer stay as they are.
  void FastOptimize();
  // Merges q into p when they share a whole edge in one plane.
  void MergeQuads(int32_t p, int32_t q);
  // Drops dead quads and puts the corners of the others into canonical
  // order.
  void Compact();

  std::vector<voxelquad_t> Quads;
  int32_t Count = 0;
  int32_t Capacity = 0;  // a multiple of 256
};

// KVX files: corners stored in GL units with y and z swapped by EmitVertex.
class TVoxelMeshOptimizerKVX : public TVoxelMeshOptimizer {
 public:
  void PlaceVertex(const float* corner, float* out) const override;
};

// Cube formats: corners stored as cube positions, placed by origin and step.
class TVoxelMeshOptimizerVZVOX : public TVoxelMeshOptimizer {
 public:
  TVoxelMeshOptimizerVZVOX(int32_t size, float offset, float scale);
  void PlaceVertex(const float* corner, float* out) const override;
  float OriginX = 0, OriginY = 0, OriginZ = 0, Step = 0;
};

// glBegin(GL_QUADS), the alive quads with their texture coordinates, glEnd.
void gly_DrawVoxelQuads(TVoxelMeshOptimizer& optimizer);

// ---------------------------------------------------------------------------
// Readers
// ---------------------------------------------------------------------------

// The palette of a KVX or VOX file (768 bytes of red, green, blue) as
// colours: black entries become blue 1, 6-bit palettes are scaled up.
void VX_ReadVoxelPalette(const uint8_t* bytes, int32_t colours[256]);

// While false the readers refuse damaged files without a warning (the voxel
// sprites give such files a placeholder and say nothing).
extern bool voxelreaderwarnings;

// The cube formats cell by cell: the routine gets each filled cell with its
// colour (red in bits 16..23), after begin has been told the cube edge.
// The result is the cube edge, or -1 when the
// bytes are refused. Damaged files are reported with a warning naming them;
// files too short to be one of the format say nothing.
using voxelcellproc_t = std::function<void(int32_t a, int32_t b, int32_t c, int32_t colour)>;
using voxelbeginproc_t = std::function<void(int32_t n)>;
int32_t VX_ReadVOXCells(const std::string& name, const uint8_t* data, int32_t size, const voxelbeginproc_t& begin,
                        const voxelcellproc_t& cell);
int32_t VX_ReadVZVOXCells(const std::string& name, std::string_view text, const voxelbeginproc_t& begin,
                          const voxelcellproc_t& cell);

// A KVX file's first level of detail, checked against its bytes: the sizes
// and pivots, the palette, and each voxel (x, y, z) with its palette index.
struct kvxheader_t {
  int32_t xsiz = 0, ysiz = 0, zsiz = 0;
  int32_t xpivot = 0, ypivot = 0, zpivot = 0;  // 1/256 voxel
  int32_t colours[256] = {};
};
bool VX_ReadKVXVoxels(const std::string& name, const uint8_t* data, int32_t size, kvxheader_t& header,
                      const std::function<void(int32_t x, int32_t y, int32_t z, int32_t index)>& voxel);

// The quads of a voxel file, placed, before optimising; nullptr when the
// bytes are refused.
std::unique_ptr<TVoxelMeshOptimizer> VX_BuildKVXMesh(const std::string& name, const uint8_t* data, int32_t size,
                                                     float scale);
std::unique_ptr<TVoxelMeshOptimizer> VX_BuildVOXMesh(const std::string& name, const uint8_t* data, int32_t size,
                                                     float offset, float scale);
std::unique_ptr<TVoxelMeshOptimizer> VX_BuildVZVOXMesh(const std::string& name, std::string_view text, float offset,
                                                       float scale);
std::unique_ptr<TVoxelMeshOptimizer> VX_BuildVZMESHMesh(const std::string& name, const uint8_t* data, int32_t size,
                                                        float offset, float scale);

// The faces of the filled cells of the work cube's first n x n x n cells,
// with the neighbour bits set for the interior cells.
void VX_AddCubeFaces(TVoxelMeshOptimizer& optimizer, int32_t n);

// The bytes of a voxel file: the disk or pak file by its name, with folder
// VOXELS; for KVX also a lump of the voxel namespace. false when none opens.
bool VX_ReadVoxelFile(const std::string& name, bool kvxlump, std::vector<uint8_t>& bytes);

// Each gives a display-list name, or -1.
int32_t gly_LoadKVX(const std::string& name, float scale);
int32_t gly_LoadVOX(const std::string& name, float offset, float scale);
int32_t gly_LoadVZVOX(const std::string& name, float offset, float scale);
int32_t gly_LoadVZMESH(const std::string& name, float offset, float scale);

// ---------------------------------------------------------------------------
// Model
// ---------------------------------------------------------------------------

class TVoxelModel {
 public:
  // Loads the file by its extension; an extension none of the four is
  // fatal.
  TVoxelModel(const std::string& name, float offset, float scale);
  ~TVoxelModel();
  TVoxelModel(const TVoxelModel&) = delete;
  TVoxelModel& operator=(const TVoxelModel&) = delete;

  // Frames the model does not hold and failed loads draw nothing.
  void Draw(int32_t frame, uint32_t yaw) const;

  int32_t FrameCount = 1;
  std::vector<int32_t> Frames;  // display-list names, -1 where loading failed
};

}  // namespace quarn
