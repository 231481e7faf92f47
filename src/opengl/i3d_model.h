#pragma once
// I3D models: the file read and checked into private copies of its faces,
// corners, vertices and materials, the material pictures made GL textures
// and 32-bit bitmaps, the wheel geometry of car models, the companion ".txt"
// patch, and the drawing as a plain model or as a racing car with spinning
// and steering wheels and the car's own skins.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/d_morvel.h"
#include "opengl/i3d_structs.h"
#include "opengl/t_main.h"

namespace quarn {

struct mobj_t;
struct softdevice_t;

// One face: the index of its record in the face copies (also the index of
// its material copy) and the index of its first corner in the corner copies
// (corner k owns vertex copy k).
struct i3dfaceref_t {
  int32_t face = 0;
  int32_t firstcorner = 0;
};

// One patch record of a ".txt" patch.
struct i3dpatch_t {
  int32_t face = 0;
  int32_t corner = 0;
  bool visible = true;
  int32_t x = 0, y = 0, z = 0;
  int32_t s = 0, t = 0;
  uint8_t colour = 0;
};

// A run of consecutive drawable faces that share texture slot (-1 for
// untextured faces) and wheel: vertices first .. first + count - 1 of the
// drawing's arrays.
struct i3drun_t {
  int32_t first = 0;
  int32_t count = 0;
  int8_t slot = -1;
  int8_t wheel = -1;  // 0..3, or -1 for the body
};

// The drawing of one placement, made once: the faces fanned into triangles
// of transformed vertices (s, t, x, y, z per vertex), two colour arrays
// (r, g, b, a per vertex: white on textured faces, and every face in its
// palette colour, for a slot whose texture is missing) and the runs.
// Textures and wheel matrices are issued when drawn, runs that need no
// change between them in one call.
struct i3ddrawing_t {
  bool valid = false;
  float p[6] = {};
  std::vector<float> vertices;
  std::vector<float> textured;
  std::vector<float> plain;
  std::vector<i3drun_t> runs;
  int32_t triangles = 0;
  float lastcolour[4] = {1, 1, 1, 1};  // of the last face: left current
  // The three arrays copied into one GL buffer (vertices, then textured,
  // then plain), so that a frame hands the driver no vertices; 0 where GL
  // has no buffers, and the arrays are handed over at each drawing.
  uint32_t buffer = 0;
};

// A file taken apart and checked, before any texture is made.
struct i3dmodeldata_t {
  std::vector<uint8_t> block;
  std::vector<i3dfaceref_t> facerefs;
  std::vector<uint8_t> faces;          // face count x 48
  std::vector<uint8_t> facematerials;  // face count x 28, face i's own copy
  std::vector<uint8_t> corners;        // corner total x 20, face after face
  std::vector<uint8_t> vertices;       // corner total x 36, corner k's own copy
  // Per material of the header's array: its picture (width x 64 indexes),
  // empty when it has none.
  std::vector<std::vector<uint8_t>> pictures;
};

enum : int32_t { I3D_LOADED = 0, I3D_NOTMODEL = 1, I3D_REFUSED = 2 };

// Reads a whole I3D file. Every offset, count and size is checked against
// the block and the file before it is followed; a file that fails is
// I3D_REFUSED with the reason, one without the magic I3D_NOTMODEL.
int32_t I3D_ParseModel(const uint8_t* data, int32_t size, i3dmodeldata_t& out, std::string& reason);

class TI3DModelLoader {
 public:
  TI3DModelLoader();
  virtual ~TI3DModelLoader();
  TI3DModelLoader(const TI3DModelLoader&) = delete;
  TI3DModelLoader& operator=(const TI3DModelLoader&) = delete;

  // 0 while nothing is loaded.
  virtual int32_t FaceCount() const;
  // nullptr when nothing is loaded or i is outside the faces.
  virtual const i3dfaceref_t* GetFace(int32_t i) const;
  // Changes one face and one of its corners; records outside them do nothing.
  virtual void ApplyPatch(const i3dpatch_t& patch);
  virtual bool HasWheels() const;
  // The centre and height of each of the four wheels (faces 16w .. 16w + 15).
  virtual void ComputeWheels();

  // Clears, then loads the stream from its position to its end. False for a
  // file without the magic and for a refused one (RefusedReason says why;
  // empty for the missing magic); the loader is then empty. Makes GL
  // textures, so a GL context must be current.
  bool LoadFromStream(TDStream& stream);
  const std::string& RefusedReason() const { return refused_; }
  // Clears, then takes a parsed file; with textures, makes each material's
  // GL texture and bitmap (a GL context must be current then).
  void LoadParsed(i3dmodeldata_t data, bool textures);
  // Makes the GL texture and the bitmap of material m of the header's array
  // from its picture and sets its texture slot.
  void BuildTexture(int32_t material, const std::vector<uint8_t>& picture);
  void Clear();

  // Reads a ".txt" patch whole and applies each complete record.
  void LoadPatch(TDStream& stream);
  const std::vector<i3dpatch_t>& Patches() const { return patches_; }

  // p1..p3 scale and p4..p6 offset the transformed vertices. The triangles
  // drawn are returned.
  int32_t RenderGL(float p1, float p2, float p3, float p4, float p5, float p6);
  // Sets the wheel angles from the car's travel and steering, swaps in the
  // skins of its car-table row for this drawing only, and draws.
  int32_t RenderCar(const mobj_t& car, float p1, float p2, float p3, float p4, float p5, float p6);
  // Draws into the software rasterizer's device with its current matrices
  // and flags: positions (X, Z, Y), so that the device's third axis is up,
  // each face a fan of triangles from its first corner, in the texture kept
  // under its material's name or else a 2 x 2 texture of its palette colour
  // (which is never 0). The wheels are not turned. The triangles drawn are
  // returned.
  int32_t RenderSoft(softdevice_t& device, float p1, float p2, float p3, float p4, float p5, float p6);
  // RenderSoft with skin1 (a picture name) in place of the texture kept
  // under material1 and skin2 in place of material2's, for this drawing
  // only; an empty skin name swaps nothing, and a skin picture that is
  // missing or empty draws its faces in their palette colour.
  int32_t RenderSoftCar(softdevice_t& device, const std::string& material1, const std::string& material2,
                        const std::string& skin1, const std::string& skin2, float p1, float p2, float p3, float p4,
                        float p5, float p6);
  // The wheel angles of RenderCar from the travel of one wheel and from the
  // steering: degrees.
  float SpinAngle(int32_t wheel, double wheelturn, float p1) const;
  static float SteerAngle(int32_t steer);

  // What is loaded, for drawing, tests and the menu car.
  bool Loaded() const { return !data_.block.empty(); }
  int32_t CornerCount(int32_t face) const;
  bool FaceVisible(int32_t face) const;
  // The vertex copy of the face's corner: x, y, z in vertex units.
  void CornerVertex(int32_t face, int32_t corner, int32_t& x, int32_t& y, int32_t& z) const;
  void CornerTexCoord(int32_t face, int32_t corner, int32_t& s, int32_t& t) const;
  // Face i's own material copy.
  uint8_t FaceColour(int32_t face) const;
  int8_t FaceTextureSlot(int32_t face) const;
  // The name in face i's own material copy.
  std::string FaceMaterialName(int32_t face) const;
  uint8_t FaceMaterialFlags(int32_t face) const;
  int32_t MaterialCount() const;
  std::string MaterialName(int32_t material) const;
  int8_t MaterialTextureSlot(int32_t material) const;
  int32_t NumTextures() const { return numtextures_; }
  uint32_t TextureName(int32_t slot) const;
  // Header scale (0 read as 524288) and centre, axis 0..2.
  int32_t HeaderScale(int32_t axis) const;
  int32_t HeaderCentre(int32_t axis) const;
  // The textures as 32-bit bitmaps (0xAARRGGBB, alpha 255) by material name.
  const std::vector<std::pair<std::string, tbitmap32_t>>& Bitmaps() const { return bitmaps_; }

  int32_t wheelheight[4] = {};
  int32_t wheelcentre[4][3] = {};
  float wheelspin[4] = {};
  float steerangle = 0;

 private:
  int32_t CornerIndex(int32_t face, int32_t corner) const;
  void Transform(int32_t vx, int32_t vy, int32_t vz, const float p[6], float out[3]) const;
  // Makes drawing_ for the placement p unless it holds it already.
  void PrepareDrawing(const float p[6]);
  // Deletes the GL buffer and forgets the drawing.
  void FreeDrawing();

  // Made on the first drawing; dropped whenever faces, corners or
  // materials change.
  i3ddrawing_t drawing_;

  i3dmodeldata_t data_;
  std::string refused_;
  uint32_t texturenames_[I3D_MAXTEXTURES] = {};
  int32_t numtextures_ = 0;
  std::vector<std::pair<std::string, tbitmap32_t>> bitmaps_;
  std::vector<i3dpatch_t> patches_;
};

}  // namespace quarn
