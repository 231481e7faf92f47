/*
 * Turns the bytes of a 3D model into checked records and draws it through OpenGL or a software
 * triangle drawer. Parsing copies the model block, checks the offsets it follows and unrolls the
 * faces into per-corner arrays, which patches then edit in place. Loading makes GL textures and
 * kept bitmaps from the material pictures. GL drawing uses a cached triangle list, rebuilt when
 * the placement values change or a patch or texture marks it stale, while software drawing walks
 * the faces afresh. Car drawing lends skins to the model for one drawing and then restores its own
 * pictures.
 */
#include "opengl/i3d_model.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "base/sc_engine.h"
#include "platform/sys_video.h"
#include "opengl/gl_render.h"
#include "opengl/gl_tex.h"
#include "opengl/i3d_palette.h"
#include "opengl/i3d_textures.h"
#include "opengl/r_soft3d.h"
#include "play/p_mobj.h"
#include "racing/quarn_cars.h"

namespace quarn {

namespace {

// A record of len bytes at off lies wholly inside a block of n bytes.
bool Inside(int64_t off, int64_t len, int64_t n) { return off >= 0 && len >= 0 && off <= n - len; }

// Bytes in one picture row, one palette index to a pixel. The parser steps through the file by
// this width and BuildTexture sizes its bitmap by it, so both must use the same rule.
int32_t PictureWidth(uint8_t flags) { return (flags & I3DMF_WIDE) != 0 ? 256 : 64; }

// The GL buffer calls, looked up once; null where GL lacks them.
struct glbuffers_t {
  void (*gen)(GLsizei, GLuint*) = nullptr;
  void (*del)(GLsizei, const GLuint*) = nullptr;
  void (*bind)(GLenum, GLuint) = nullptr;
  void (*data)(GLenum, ptrdiff_t, const void*, GLenum) = nullptr;
  bool ok = false;
};

// The lambda runs at the first call and its result stays for the rest of the run. ok needs all
// four calls, so a buffer that was made can also be deleted.
const glbuffers_t& GLBuffers() {
  static const glbuffers_t calls = [] {
    glbuffers_t c;
    c.gen = reinterpret_cast<void (*)(GLsizei, GLuint*)>(Sys_GLGetProcAddress("glGenBuffers"));
    c.del = reinterpret_cast<void (*)(GLsizei, const GLuint*)>(Sys_GLGetProcAddress("glDeleteBuffers"));
    c.bind = reinterpret_cast<void (*)(GLenum, GLuint)>(Sys_GLGetProcAddress("glBindBuffer"));
    c.data = reinterpret_cast<void (*)(GLenum, ptrdiff_t, const void*, GLenum)>(Sys_GLGetProcAddress("glBufferData"));
    c.ok = c.gen != nullptr && c.del != nullptr && c.bind != nullptr && c.data != nullptr;
    return c;
  }();
  return calls;
}

constexpr GLenum kArrayBuffer = 0x8892;  // GL_ARRAY_BUFFER
constexpr GLenum kStaticDraw = 0x88E4;   // GL_STATIC_DRAW

}  // namespace

// Fills out with a checked copy of the model, or leaves it empty. I3D_NOTMODEL means the signature
// did not match and reason stays empty; I3D_REFUSED means it did, but the contents failed a check
// that reason describes. The accessors read the records without checking offsets again, so they
// depend on the checks made here.
int32_t I3D_ParseModel(const uint8_t* data, int32_t size, i3dmodeldata_t& out, std::string& reason) {
  out = i3dmodeldata_t();
  reason.clear();
  // Four bytes are compared, so the zero that ends "B3D" must be in the file too.
  if (data == nullptr || size < 4 || std::memcmp(data, "B3D", 4) != 0) return I3D_NOTMODEL;
  // Empties out before it returns, so a refusal halfway through leaves no partly filled model. The
  // block pointer b is dead after this call.
  auto refuse = [&](const std::string& why) {
    out = i3dmodeldata_t();
    reason = why;
    return I3D_REFUSED;
  };
  if (size < I3D_FILEHEADERSIZE) return refuse("no block size");
  const int32_t n = I3D_Get32(data + 4);
  if (n < I3DHEADER_SIZE) return refuse(FormatText("block size %d is below the header's 60 bytes", n));
  // The header size is taken from size and not added to n, since a huge n from the file could
  // overflow the sum.
  if (n > size - I3D_FILEHEADERSIZE)
    return refuse(FormatText("block size %d runs past the end of the file (%d bytes)", n, size));
  // Offsets inside the model count from the start of this copy, not of the file. The copy is also
  // writable: scales and texture slots are changed in it below.
  out.block.assign(data + I3D_FILEHEADERSIZE, data + I3D_FILEHEADERSIZE + n);
  uint8_t* b = out.block.data();

  // A length of 0 lets an offset equal n, the very end of the block, pass; only an offset below 0
  // or beyond n is refused.
  for (int32_t at : {I3DHEADER_OFFSET1, I3DHEADER_OFFSET2}) {
    const int32_t off = I3D_Get32(b + at);
    if (!Inside(off, 0, n)) return refuse(FormatText("header offset at %d (%d) lies outside the block", at, off));
  }
  // Zero stands for an absent record here, so it passes unchecked; any other offset must leave
  // room for 12 bytes.
  const int32_t r12 = I3D_Get32(b + I3DHEADER_RECORD12);
  if (r12 != 0 && !Inside(r12, 12, n)) return refuse(FormatText("header offset at 28 (%d) lies outside the block", r12));
  const int32_t r6 = I3D_Get32(b + I3DHEADER_RECORD6);
  if (r6 != 0 && !Inside(r6, 6, n)) return refuse(FormatText("header offset at 32 (%d) lies outside the block", r6));
  // A zero scale becomes the unit scale, a factor of 1 in Transform, where it would otherwise
  // flatten the model along that axis.
  for (int32_t axis = 0; axis < 3; ++axis)
    if (I3D_Get32(b + I3DHEADER_SCALE + 4 * axis) == 0) I3D_Put32(b + I3DHEADER_SCALE + 4 * axis, I3D_UNITSCALE);

  const int32_t facecount = I3D_Get16(b + I3DHEADER_FACECOUNT);
  const int32_t materialcount = I3D_Get16(b + I3DHEADER_MATERIALCOUNT);
  const int32_t materials = I3D_Get32(b + I3DHEADER_MATERIALS);
  if (!Inside(materials, static_cast<int64_t>(materialcount) * I3DMATERIAL_SIZE, n))
    return refuse(FormatText("%d materials at %d run past the block", materialcount, materials));
  const int32_t stream = I3D_Get32(b + I3DHEADER_FACES);
  if (!Inside(stream, 0, n)) return refuse(FormatText("face stream offset %d lies outside the block", stream));
  // Every face takes at least its record: a count the block cannot hold is
  // refused before anything is made for it.
  if (!Inside(stream, static_cast<int64_t>(facecount) * I3DFACE_SIZE, n))
    return refuse(FormatText("%d faces at %d run past the block", facecount, stream));

  // The pictures follow the block in material order; the texture slots are
  // given in that order too, before the faces copy their materials.
  int64_t picture = I3D_FILEHEADERSIZE + static_cast<int64_t>(n);
  int32_t textured = 0;
  out.pictures.resize(static_cast<size_t>(materialcount));
  for (int32_t m = 0; m < materialcount; ++m) {
    uint8_t* rec = b + materials + m * I3DMATERIAL_SIZE;
    // A material without a texture has no picture in the file, so picture stays where it is. Its
    // slot 0xFF reads back as -1 through the int8_t casts of the slot accessors.
    if (I3D_Get32(rec + I3DMATERIAL_TEXTURE) == 0) {
      rec[I3DMATERIAL_SLOT] = 0xFF;
      continue;
    }
    // Keeps every slot below I3D_MAXTEXTURES, the bound of the texturenames_ array that the slots
    // index.
    if (textured >= I3D_MAXTEXTURES) return refuse(FormatText("more than %d textured materials", I3D_MAXTEXTURES));
    const int64_t bytes = static_cast<int64_t>(PictureWidth(rec[I3DMATERIAL_FLAGS])) * I3D_TEXTUREHEIGHT;
    if (!Inside(picture, bytes, size)) return refuse(FormatText("the picture of material %d is missing", m));
    out.pictures[static_cast<size_t>(m)].assign(data + picture, data + picture + bytes);
    picture += bytes;
    rec[I3DMATERIAL_SLOT] = static_cast<uint8_t>(textured++);
  }

  out.facerefs.resize(static_cast<size_t>(facecount));
  out.faces.resize(static_cast<size_t>(facecount) * I3DFACE_SIZE);
  out.facematerials.resize(static_cast<size_t>(facecount) * I3DMATERIAL_SIZE);
  // Faces vary in length, each record being followed by its own corners, so the stream can only be
  // walked from the start. total counts the corners of the faces already passed.
  int64_t cursor = stream;
  int32_t total = 0;
  for (int32_t i = 0; i < facecount; ++i) {
    // The earlier check covered the bare face records only. The corners in between push later
    // faces further on, so each one is checked again where it really lies.
    if (!Inside(cursor, I3DFACE_SIZE, n)) return refuse(FormatText("face %d runs past the block", i));
    const uint8_t* face = b + cursor;
    const int32_t corners = I3D_Get16(face + I3DFACE_CORNERS);
    const int32_t material = I3D_Get32(face + I3DFACE_MATERIAL);
    if (material == 0) return refuse(FormatText("face %d has no material", i));
    if (!Inside(material, I3DMATERIAL_SIZE, n))
      return refuse(FormatText("the material of face %d (%d) lies outside the block", i, material));
    uint8_t* copy = out.faces.data() + static_cast<size_t>(i) * I3DFACE_SIZE;
    std::memcpy(copy, face, I3DFACE_SIZE);
    // Every face starts visible, whatever the file holds in this field; only a patch can hide it
    // later.
    I3D_Put16(copy + I3DFACE_VISIBLE, 0xFFFF);
    // Each face gets its own copy of the material, so a patch can recolour one face without
    // touching others of the same material. The slot has to be in the record by now, as it is
    // copied along.
    std::memcpy(out.facematerials.data() + static_cast<size_t>(i) * I3DMATERIAL_SIZE, b + material, I3DMATERIAL_SIZE);
    cursor += I3DFACE_SIZE;
    if (!Inside(cursor, static_cast<int64_t>(corners) * I3DCORNER_SIZE, n))
      return refuse(FormatText("the %d corners of face %d run past the block", corners, i));
    // With 4 corners in face 0 and 3 in face 1, the first corners are 0, 4 and 7 for faces 0, 1
    // and 2.
    out.facerefs[static_cast<size_t>(i)] = {i, total};
    for (int32_t k = 0; k < corners; ++k) {
      const uint8_t* corner = b + cursor + k * I3DCORNER_SIZE;
      const int32_t vertex = I3D_Get32(corner + I3DCORNER_VERTEX);
      if (!Inside(vertex, I3DVERTEX_SIZE, n))
        return refuse(FormatText("the vertex of corner %d of face %d (%d) lies outside the block", k, i, vertex));
      // Corner and vertex records are appended together, so one index serves both arrays. A vertex
      // shared by several corners is repeated for each, which lets a patch move one corner alone.
      out.corners.insert(out.corners.end(), corner, corner + I3DCORNER_SIZE);
      out.vertices.insert(out.vertices.end(), b + vertex, b + vertex + I3DVERTEX_SIZE);
    }
    cursor += static_cast<int64_t>(corners) * I3DCORNER_SIZE;
    total += corners;
  }
  return I3D_LOADED;
}

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------

TI3DModelLoader::TI3DModelLoader() = default;

TI3DModelLoader::~TI3DModelLoader() { Clear(); }

int32_t TI3DModelLoader::FaceCount() const { return static_cast<int32_t>(data_.facerefs.size()); }

// The pointer goes into data_ and holds only until the model is cleared or loaded again.
const i3dfaceref_t* TI3DModelLoader::GetFace(int32_t i) const {
  if (i < 0 || i >= FaceCount()) return nullptr;
  return &data_.facerefs[static_cast<size_t>(i)];
}

bool TI3DModelLoader::HasWheels() const {
  return Loaded() && (data_.block[I3DHEADER_FLAGS] & I3DF_WHEELS) != 0;
}

// Returns the loader to its empty state and releases its GL objects. Names of 0 are skipped, so
// clearing a loader that never made a texture or buffer makes no GL call; otherwise the GL context
// that owns them must be current. The refusal text is kept.
void TI3DModelLoader::Clear() {
  data_ = i3dmodeldata_t();
  FreeDrawing();
  for (int32_t i = 0; i < numtextures_; ++i) {
    if (texturenames_[i] != 0) glDeleteTextures(1, &texturenames_[i]);
    texturenames_[i] = 0;
  }
  numtextures_ = 0;
  bitmaps_.clear();
  patches_.clear();
  std::memset(wheelheight, 0, sizeof(wheelheight));
  std::memset(wheelcentre, 0, sizeof(wheelcentre));
  std::memset(wheelspin, 0, sizeof(wheelspin));
  steerangle = 0;
}

// The old model goes before the new bytes are parsed, so a failed load leaves the loader empty and
// not with the previous model. The reason stays in refused_.
bool TI3DModelLoader::LoadFromStream(TDStream& stream) {
  Clear();
  refused_.clear();
  const std::vector<uint8_t> bytes = T_ReadRest(stream);
  i3dmodeldata_t data;
  if (I3D_ParseModel(bytes.data(), static_cast<int32_t>(bytes.size()), data, refused_) != I3D_LOADED) return false;
  LoadParsed(std::move(data), true);
  return true;
}

// Takes over data that is already parsed. With textures false no bitmap or GL texture is made, and
// the faces draw in their palette colours.
void TI3DModelLoader::LoadParsed(i3dmodeldata_t data, bool textures) {
  Clear();
  data_ = std::move(data);
  // Data may come without its pictures; the list is stretched with empty ones so that the loop
  // below can index it by material.
  if (data_.pictures.size() != static_cast<size_t>(MaterialCount())) data_.pictures.resize(static_cast<size_t>(MaterialCount()));
  if (textures)
    for (int32_t m = 0; m < MaterialCount(); ++m)
      if (!data_.pictures[static_cast<size_t>(m)].empty()) BuildTexture(m, data_.pictures[static_cast<size_t>(m)]);
  if (HasWheels()) ComputeWheels();
}

// Makes both forms of one picture: a bitmap kept under the material's name for software drawing
// and a GL texture for RenderGL. A picture shorter than its width times height is ignored, and the
// material then keeps the slot it had.
void TI3DModelLoader::BuildTexture(int32_t material, const std::vector<uint8_t>& picture) {
  if (material < 0 || material >= MaterialCount() || numtextures_ >= I3D_MAXTEXTURES) return;
  uint8_t* rec = data_.block.data() + I3D_Get32(data_.block.data() + I3DHEADER_MATERIALS) + material * I3DMATERIAL_SIZE;
  const int32_t width = PictureWidth(rec[I3DMATERIAL_FLAGS]);
  const size_t pixels = static_cast<size_t>(width) * I3D_TEXTUREHEIGHT;
  if (picture.size() < pixels) return;
  tbitmap32_t bitmap;
  bitmap.width = width;
  bitmap.height = I3D_TEXTUREHEIGHT;
  bitmap.pixels.resize(pixels);
  std::vector<uint32_t> rgba(pixels);
  for (size_t i = 0; i < pixels; ++i) {
    const uint32_t c = I3D_PaletteRGB(picture[i]);
    // The bitmap keeps 0xAARRGGBB, the upload R, G, B, A bytes.
    bitmap.pixels[i] = 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    rgba[i] = c | 0xFF000000u;
  }
  bitmaps_.emplace_back(MaterialName(material), std::move(bitmap));

  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(gltextureformat), width, I3D_TEXTUREHEIGHT, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, rgba.data());
  // Drawing negates s, so texture coordinates fall below 0 as a matter of course and the picture
  // has to repeat.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // Only level 0 is uploaded. GL's default minifying filter wants mipmaps, and without this line
  // the texture would count as incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // The texture was bound by a direct GL call, so a remembered binding would no longer be true.
  gly_ForgetBoundTexture();
  drawing_.valid = false;
  texturenames_[numtextures_] = name;
  // Slots are handed out in material order from 0, as in I3D_ParseModel, so this number agrees
  // with the one already copied into the faces. RenderCar needs that: it finds a slot by material
  // and swaps the texture the faces look up.
  rec[I3DMATERIAL_SLOT] = static_cast<uint8_t>(numtextures_);
  ++numtextures_;
}

// Faces 0 to 63 are the wheels, 16 faces to each, so wheel 2 has faces 32 to 47. The bounding box
// of their corners gives the centre and, along y, the height: y from -100 to 300 gives centre 100
// and height 400. With fewer than 64 faces the values stay as they are. Hidden faces count too.
void TI3DModelLoader::ComputeWheels() {
  if (FaceCount() < 64) return;
  for (int32_t w = 0; w < 4; ++w) {
    int32_t lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool any = false;
    for (int32_t f = 16 * w; f < 16 * w + 16; ++f)
      for (int32_t k = 0; k < CornerCount(f); ++k) {
        int32_t v[3];
        CornerVertex(f, k, v[0], v[1], v[2]);
        for (int32_t a = 0; a < 3; ++a) {
          // The first corner sets both ends of the box; starting from the zeros would pull the
          // origin into it.
          if (!any || v[a] < lo[a]) lo[a] = v[a];
          if (!any || v[a] > hi[a]) hi[a] = v[a];
        }
        any = true;
      }
    for (int32_t a = 0; a < 3; ++a)
      wheelcentre[w][a] = static_cast<int32_t>((static_cast<int64_t>(lo[a]) + hi[a]) / 2);
    // Subtracted in 64 bits, as the ends of the box can be any 32-bit values and their difference
    // may not fit.
    wheelheight[w] = static_cast<int32_t>(static_cast<int64_t>(hi[1]) - lo[1]);
  }
}

// ---------------------------------------------------------------------------
// Record access
// ---------------------------------------------------------------------------

int32_t TI3DModelLoader::CornerCount(int32_t face) const {
  if (face < 0 || face >= FaceCount()) return 0;
  return I3D_Get16(data_.faces.data() + static_cast<size_t>(face) * I3DFACE_SIZE + I3DFACE_CORNERS);
}

// Any nonzero value counts as visible; loading writes 0xFFFF and a patch writes 0xFFFF or 0.
bool TI3DModelLoader::FaceVisible(int32_t face) const {
  if (face < 0 || face >= FaceCount()) return false;
  return I3D_Get16(data_.faces.data() + static_cast<size_t>(face) * I3DFACE_SIZE + I3DFACE_VISIBLE) != 0;
}

// The shared index of a corner in data_.corners and data_.vertices, or -1 when the face or the
// corner does not exist. If face 1 starts at corner 4, its corner 2 is index 6.
int32_t TI3DModelLoader::CornerIndex(int32_t face, int32_t corner) const {
  if (corner < 0 || corner >= CornerCount(face)) return -1;
  return data_.facerefs[static_cast<size_t>(face)].firstcorner + corner;
}

// A missing corner gives 0, 0, 0, the same as a vertex at the origin, so callers stay below
// CornerCount.
void TI3DModelLoader::CornerVertex(int32_t face, int32_t corner, int32_t& x, int32_t& y, int32_t& z) const {
  x = y = z = 0;
  const int32_t k = CornerIndex(face, corner);
  if (k < 0) return;
  const uint8_t* v = data_.vertices.data() + static_cast<size_t>(k) * I3DVERTEX_SIZE;
  x = I3D_Get32(v);
  y = I3D_Get32(v + 4);
  z = I3D_Get32(v + 8);
}

void TI3DModelLoader::CornerTexCoord(int32_t face, int32_t corner, int32_t& s, int32_t& t) const {
  s = t = 0;
  const int32_t k = CornerIndex(face, corner);
  if (k < 0) return;
  const uint8_t* c = data_.corners.data() + static_cast<size_t>(k) * I3DCORNER_SIZE;
  s = I3D_Get32(c + I3DCORNER_S);
  t = I3D_Get32(c + I3DCORNER_T);
}

uint8_t TI3DModelLoader::FaceColour(int32_t face) const {
  if (face < 0 || face >= FaceCount()) return 0;
  return data_.facematerials[static_cast<size_t>(face) * I3DMATERIAL_SIZE + I3DMATERIAL_COLOUR];
}

// Reads the face's own material copy, made at parsing. A slot of -1 means the face has no texture.
int8_t TI3DModelLoader::FaceTextureSlot(int32_t face) const {
  if (face < 0 || face >= FaceCount()) return -1;
  return static_cast<int8_t>(data_.facematerials[static_cast<size_t>(face) * I3DMATERIAL_SIZE + I3DMATERIAL_SLOT]);
}

std::string TI3DModelLoader::FaceMaterialName(int32_t face) const {
  if (face < 0 || face >= FaceCount()) return std::string();
  const uint8_t* rec = data_.facematerials.data() + static_cast<size_t>(face) * I3DMATERIAL_SIZE + I3DMATERIAL_NAME;
  // A name that fills its whole field has no closing zero, so the field size bounds the search as
  // well.
  size_t len = 0;
  while (len < I3DMATERIAL_NAMESIZE && rec[len] != 0) ++len;
  return std::string(reinterpret_cast<const char*>(rec), len);
}

uint8_t TI3DModelLoader::FaceMaterialFlags(int32_t face) const {
  if (face < 0 || face >= FaceCount()) return 0;
  return data_.facematerials[static_cast<size_t>(face) * I3DMATERIAL_SIZE + I3DMATERIAL_FLAGS];
}

int32_t TI3DModelLoader::MaterialCount() const {
  return Loaded() ? I3D_Get16(data_.block.data() + I3DHEADER_MATERIALCOUNT) : 0;
}

std::string TI3DModelLoader::MaterialName(int32_t material) const {
  if (material < 0 || material >= MaterialCount()) return std::string();
  const uint8_t* rec = data_.block.data() + I3D_Get32(data_.block.data() + I3DHEADER_MATERIALS) +
                       material * I3DMATERIAL_SIZE + I3DMATERIAL_NAME;
  size_t len = 0;
  while (len < I3DMATERIAL_NAMESIZE && rec[len] != 0) ++len;
  return std::string(reinterpret_cast<const char*>(rec), len);
}

// Reads the record in the block, which BuildTexture updates, and not the copies held by the faces.
int8_t TI3DModelLoader::MaterialTextureSlot(int32_t material) const {
  if (material < 0 || material >= MaterialCount()) return -1;
  return static_cast<int8_t>(data_.block[static_cast<size_t>(I3D_Get32(data_.block.data() + I3DHEADER_MATERIALS)) +
                                         static_cast<size_t>(material) * I3DMATERIAL_SIZE + I3DMATERIAL_SLOT]);
}

uint32_t TI3DModelLoader::TextureName(int32_t slot) const {
  return slot >= 0 && slot < I3D_MAXTEXTURES ? texturenames_[slot] : 0;
}

// Without a model, or for an axis outside 0 to 2, this is the unit scale, so callers dividing by
// I3D_UNITSCALE get 1.
int32_t TI3DModelLoader::HeaderScale(int32_t axis) const {
  if (!Loaded() || axis < 0 || axis > 2) return I3D_UNITSCALE;
  return I3D_Get32(data_.block.data() + I3DHEADER_SCALE + 4 * axis);
}

int32_t TI3DModelLoader::HeaderCentre(int32_t axis) const {
  if (!Loaded() || axis < 0 || axis > 2) return 0;
  return I3D_Get32(data_.block.data() + I3DHEADER_CENTRE + 4 * axis);
}

// ---------------------------------------------------------------------------
// Patches
// ---------------------------------------------------------------------------

void TI3DModelLoader::ApplyPatch(const i3dpatch_t& patch) {
  // One test covers face and corner; a patch that names either out of range changes nothing at
  // all.
  const int32_t k = Loaded() && patch.face >= 0 && patch.face < FaceCount() ? CornerIndex(patch.face, patch.corner) : -1;
  if (k < 0) return;
  // The cached triangles hold the old positions, colours and visibility, so the next RenderGL must
  // build them again.
  drawing_.valid = false;
  // Visibility, like the colour below, belongs to the whole face, while position and texture
  // coordinates belong to the one corner. Of several patches for a face, the last decides whether
  // it shows.
  I3D_Put16(data_.faces.data() + static_cast<size_t>(patch.face) * I3DFACE_SIZE + I3DFACE_VISIBLE,
            patch.visible ? 0xFFFF : 0);
  uint8_t* v = data_.vertices.data() + static_cast<size_t>(k) * I3DVERTEX_SIZE;
  I3D_Put32(v, patch.x);
  I3D_Put32(v + 4, patch.y);
  I3D_Put32(v + 8, patch.z);
  uint8_t* c = data_.corners.data() + static_cast<size_t>(k) * I3DCORNER_SIZE;
  I3D_Put32(c + I3DCORNER_S, patch.s);
  I3D_Put32(c + I3DCORNER_T, patch.t);
  data_.facematerials[static_cast<size_t>(patch.face) * I3DMATERIAL_SIZE + I3DMATERIAL_COLOUR] = patch.colour;
}

// Reads text records of the form "face 3 vertex 1 visible 1 x 0 y 0 z 0 tx 0 ty 0 color 5" and
// applies each as soon as it is complete. Words outside a record are passed over. Clearing
// patches_ empties the list only: changes made to the model by an earlier patch text remain.
void TI3DModelLoader::LoadPatch(TDStream& stream) {
  patches_.clear();
  const std::vector<uint8_t> bytes = T_ReadRest(stream);
  TScriptEngine sc(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  while (sc.GetString()) {
    if (!sc.MatchString("face")) continue;
    i3dpatch_t p;
    // The null entries, at 2 and 8, are the values whose fields are not int32_t; they go through
    // visible and colour and are converted after the loop.
    int32_t* const values[] = {&p.face, &p.corner, nullptr, &p.x, &p.y, &p.z, &p.s, &p.t, nullptr};
    static const char* const kWords[] = {"vertex", "visible", "x", "y", "z", "tx", "ty", "color"};
    int32_t visible = 0, colour = 0;
    for (int32_t i = 0; i < 9; ++i) {
      // The word "face" has been read already, so value i is preceded by word i - 1 and the first
      // value by none.
      if (i > 0) sc.MustGetStringName(kWords[i - 1]);
      sc.MustGetInteger();
      *(values[i] != nullptr ? values[i] : (i == 2 ? &visible : &colour)) = sc.Number;
    }
    // A record cut short by the end of the text is dropped.
    if (sc.AtEnd) break;
    p.visible = visible != 0;
    p.colour = static_cast<uint8_t>(colour);
    patches_.push_back(p);
    ApplyPatch(p);
  }
  // Patches may have moved corners of the wheel faces, which shifts the centres and heights found
  // at loading.
  if (HasWheels()) ComputeWheels();
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

void TI3DModelLoader::Transform(int32_t vx, int32_t vy, int32_t vz, const float p[6], float out[3]) const {
  // Each axis is centred, scaled by the header, scaled by p[0] to p[2] and moved by p[3] to p[5];
  // z is also mirrored. With centre 100, unit scale, factor 0.5 and offset 10, a coordinate of 300
  // becomes 110 on x and y but -90 on z.
  const double c[3] = {static_cast<double>(HeaderCentre(0)), static_cast<double>(HeaderCentre(1)),
                       static_cast<double>(HeaderCentre(2))};
  const double s[3] = {HeaderScale(0) / static_cast<double>(I3D_UNITSCALE),
                       HeaderScale(1) / static_cast<double>(I3D_UNITSCALE),
                       HeaderScale(2) / static_cast<double>(I3D_UNITSCALE)};
  out[0] = static_cast<float>((vx - c[0]) * s[0] * p[0] + p[3]);
  out[1] = static_cast<float>((vy - c[1]) * s[1] * p[1] + p[4]);
  out[2] = static_cast<float>(-(vz - c[2]) * s[2] * p[2] + p[5]);
}

// buffer is nonzero only if GLBuffers().ok held when it was made, so del can be called without a
// test.
void TI3DModelLoader::FreeDrawing() {
  if (drawing_.buffer != 0) GLBuffers().del(1, &drawing_.buffer);
  drawing_ = i3ddrawing_t();
}

// Builds the triangle arrays, the runs and, where GL has buffers, one static buffer for placement
// p. Nothing is done if the cache is valid and p is the same byte for byte. Wheel angles and
// texture names are left out, so turning wheels or changed skins do not force a rebuild.
void TI3DModelLoader::PrepareDrawing(const float p[6]) {
  if (drawing_.valid && std::memcmp(drawing_.p, p, sizeof(drawing_.p)) == 0) return;
  FreeDrawing();
  std::memcpy(drawing_.p, p, sizeof(drawing_.p));
  const bool wheels = HasWheels();
  int32_t total = 0;
  // A face of n corners makes n - 2 triangles. The filter must match the one in the loop below, or
  // the reserved sizes and the test for an empty model would be off.
  for (int32_t i = 0; i < FaceCount(); ++i)
    if (FaceVisible(i) && CornerCount(i) >= 3) total += 3 * (CornerCount(i) - 2);
  drawing_.vertices.reserve(static_cast<size_t>(total) * 5);
  drawing_.textured.reserve(static_cast<size_t>(total) * 4);
  drawing_.plain.reserve(static_cast<size_t>(total) * 4);
  int32_t at = 0;
  for (int32_t i = 0; i < FaceCount(); ++i) {
    const int32_t corners = CornerCount(i);
    if (!FaceVisible(i) || corners < 3) continue;
    // A run is a stretch of neighbouring faces with the same slot and wheel. Faces keep their
    // order, so a slot that comes back later opens a new run.
    i3drun_t key;
    key.slot = FaceTextureSlot(i) >= 0 ? FaceTextureSlot(i) : -1;
    key.wheel = static_cast<int8_t>(wheels && i < 64 ? i / 16 : -1);
    i3drun_t* run = drawing_.runs.empty() ? nullptr : &drawing_.runs.back();
    if (run == nullptr || run->slot != key.slot || run->wheel != key.wheel) {
      key.first = at;
      drawing_.runs.push_back(key);
      // Fetched again after push_back, which may have moved the runs.
      run = &drawing_.runs.back();
    }
    const i3dcolor_t c = I3D_PaletteColor(FaceColour(i));
    const float colour[4] = {c.r, c.g, c.b, (FaceMaterialFlags(i) & I3DMF_HALFTRANSPARENT) != 0 ? 0.5f : 1.0f};
    static const float kWhite[4] = {1, 1, 1, 1};
    // Textured faces get white, so that the texture shows unchanged. The plain array keeps the
    // face's colour beside it for when the slot has no texture at drawing.
    const float* own = key.slot >= 0 ? kWhite : colour;
    // Overwritten by each drawn face, so it ends as the colour of the last one, which RenderGL
    // sets when it is done.
    std::memcpy(drawing_.lastcolour, colour, sizeof(colour));
    // Each polygon as a fan of triangles around its first corner, each
    // triangle given from its own first corner and ending on the fan's
    // centre: the order the driver splits a GL polygon in, so that every
    // pixel and interpolated texture coordinate comes out the same.
    auto corner = [&](int32_t k) {
      int32_t x, y, z, s, t;
      CornerVertex(i, k, x, y, z);
      CornerTexCoord(i, k, s, t);
      float out[3];
      Transform(x, y, z, p, out);
      // Texture coordinates are fixed point with 24 fraction bits: s of 8388608 becomes -0.5 and t
      // of 4194304 becomes 0.25.
      drawing_.vertices.push_back(-static_cast<float>(s) / 16777216.0f);
      drawing_.vertices.push_back(static_cast<float>(t) / 16777216.0f);
      drawing_.vertices.insert(drawing_.vertices.end(), out, out + 3);
      drawing_.textured.insert(drawing_.textured.end(), own, own + 4);
      drawing_.plain.insert(drawing_.plain.end(), colour, colour + 4);
    };
    // A face with corners 0 to 3 gives the triangles 1, 2, 0 and 2, 3, 0.
    for (int32_t k = 1; k + 1 < corners; ++k) {
      corner(k);
      corner(k + 1);
      corner(0);
    }
    at += 3 * (corners - 2);
    // first and count are in vertices. A four-cornered face and then a triangle in one run bring
    // at to 6 and then 9, so a run starting at 0 ends with a count of 9.
    run->count = at - run->first;
    drawing_.triangles += corners - 2;
  }
  if (total > 0 && GLBuffers().ok) {
    // One buffer holds the three arrays end to end: positions, textured colours, plain colours.
    // For 9 vertices they start at floats 0, 45 and 81, the offsets RenderGL works out from the
    // array sizes.
    std::vector<float> all(drawing_.vertices);
    all.insert(all.end(), drawing_.textured.begin(), drawing_.textured.end());
    all.insert(all.end(), drawing_.plain.begin(), drawing_.plain.end());
    GLBuffers().gen(1, &drawing_.buffer);
    // If GL gives no buffer name, RenderGL draws from the arrays in memory, which are kept in
    // either case.
    if (drawing_.buffer != 0) {
      GLBuffers().bind(kArrayBuffer, drawing_.buffer);
      GLBuffers().data(kArrayBuffer, static_cast<ptrdiff_t>(all.size() * sizeof(float)), all.data(), kStaticDraw);
      // Left bound, the buffer would make GL take later array addresses as offsets into it.
      GLBuffers().bind(kArrayBuffer, 0);
    }
  }
  drawing_.valid = true;
}

// Draws the model from the cached runs and returns the number of its triangles, 0 when there is
// none to draw.
int32_t TI3DModelLoader::RenderGL(float p1, float p2, float p3, float p4, float p5, float p6) {
  if (!Loaded()) return 0;
  const float p[6] = {p1, p2, p3, p4, p5, p6};
  PrepareDrawing(p);
  if (drawing_.runs.empty()) return 0;
  float centres[4][3] = {};
  // The cached vertices are already placed by p, so the wheel centres have to go through the same
  // Transform to be their turning points.
  if (HasWheels())
    for (int32_t w = 0; w < 4; ++w) Transform(wheelcentre[w][0], wheelcentre[w][1], wheelcentre[w][2], p, centres[w]);
  // Saves the caller's array switches and pointers, which the pop at the end brings back.
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  // A normal array left on by the caller would be read for this model's vertices, whose number it
  // need not match.
  glDisableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  // In the buffer the arrays lie at their offsets, else at their addresses.
  const float* base = drawing_.vertices.data();
  const float* textured = drawing_.textured.data();
  const float* plain = drawing_.plain.data();
  if (drawing_.buffer != 0) {
    const size_t nv = drawing_.vertices.size();
    base = nullptr;
    textured = base + nv;
    plain = textured + drawing_.textured.size();
    GLBuffers().bind(kArrayBuffer, drawing_.buffer);
  }
  // Each vertex is five floats, s and t and then x, y and z, so the positions start two floats in.
  glTexCoordPointer(2, GL_FLOAT, 5 * sizeof(float), base);
  glVertexPointer(3, GL_FLOAT, 5 * sizeof(float), base + 2);
  // The texture names are read at each drawing, so a car's skins swapped
  // into the slots show; a slot without a texture draws its faces in their
  // colours. Consecutive runs of one texture (or none) and one wheel are
  // one call.
  uint32_t bound = 0;
  // -1 means not yet known, so the first run sets texturing on or off whatever the caller left.
  int32_t texturing = -1;
  int32_t wheelopen = -1;
  const float* colours = nullptr;
  const size_t n = drawing_.runs.size();
  for (size_t r = 0; r < n;) {
    const i3drun_t& run = drawing_.runs[r];
    const uint32_t name = run.slot >= 0 ? texturenames_[run.slot] : 0;
    int32_t count = run.count;
    // Runs join by texture name and not by slot, so two slots holding the same skin, or two
    // holding none, draw together. Their vertices lie one after another, so adding the counts is
    // enough.
    size_t next = r + 1;
    while (next < n && drawing_.runs[next].wheel == run.wheel &&
           (drawing_.runs[next].slot >= 0 ? texturenames_[drawing_.runs[next].slot] : 0) == name)
      count += drawing_.runs[next++].count;
    if (name != 0) {
      if (texturing != 1) glEnable(GL_TEXTURE_2D);
      texturing = 1;
      if (name != bound) {
        glBindTexture(GL_TEXTURE_2D, name);
        bound = name;
      }
    } else {
      if (texturing != 0) glDisable(GL_TEXTURE_2D);
      texturing = 0;
    }
    const float* want = name != 0 ? textured : plain;
    if (want != colours) {
      glColorPointer(4, GL_FLOAT, 0, want);
      colours = want;
    }
    // A matrix is pushed only on entering a wheel and popped on leaving it, so wheelopen also
    // tells whether one is still open, here and after the loop.
    if (run.wheel != wheelopen) {
      if (wheelopen >= 0) glPopMatrix();
      const int32_t w = run.wheel;
      if (w >= 0) {
        glPushMatrix();
        // GL applies the last of these calls first: the vertex moves so that the wheel's centre is
        // the origin, spins about x, steers about y and moves back. With the rotations swapped,
        // the axle would not turn with the steering.
        glTranslatef(centres[w][0], centres[w][1], centres[w][2]);
        // Only wheels 0 and 1 steer.
        if (w < 2) glRotatef(steerangle, 0, 1, 0);
        glRotatef(wheelspin[w], 1, 0, 0);
        glTranslatef(-centres[w][0], -centres[w][1], -centres[w][2]);
      }
      wheelopen = w;
    }
    glDrawArrays(GL_TRIANGLES, run.first, count);
    r = next;
  }
  if (wheelopen >= 0) glPopMatrix();
  if (drawing_.buffer != 0) GLBuffers().bind(kArrayBuffer, 0);
  glPopClientAttrib();
  // The current colour as the last face would have left it.
  const float* last = texturing == 1 ? nullptr : drawing_.lastcolour;
  if (last != nullptr)
    glColor4fv(last);
  else
    glColor4f(1, 1, 1, 1);
  // Texturing ends on whatever the last run needed, and the bindings were made directly.
  glEnable(GL_TEXTURE_2D);
  gly_ForgetBoundTexture();
  return drawing_.triangles;
}

// Degrees a wheel has turned after the distance wheelturn, from a circumference based on the
// wheel's height and the drawing scale. The absolute value lets a mirrored scale work. The test is
// written as a negated comparison so that a NaN also ends in 0.
float TI3DModelLoader::SpinAngle(int32_t wheel, double wheelturn, float p1) const {
  if (wheel < 0 || wheel > 3) return 0;
  const double circumference =
      std::fabs(wheelheight[wheel] / static_cast<double>(I3D_UNITSCALE) * p1 * 128.0 * HeaderScale(1) * 8.0);
  // A flat wheel or a zero scale has no circumference: it does not spin.
  if (!(circumference > 0) || !std::isfinite(circumference) || !std::isfinite(wheelturn)) return 0;
  double spin = wheelturn / circumference * 360.0;
  // Takes whole turns off a positive spin. With a circumference of 100 and a wheelturn of 250,
  // spin is 900 degrees; two turns come off and 180 is left.
  if (spin > 0) spin -= 360.0 * std::floor(std::trunc(spin) / 360.0);
  return static_cast<float>(spin);
}

// Spreads the full 32-bit range over one turn: a steer of 1073741824 is about 90 degrees, and a
// negative one turns the other way.
float TI3DModelLoader::SteerAngle(int32_t steer) { return static_cast<float>(steer / 11930464.0); }

// Sets the wheel angles from the car, lends its skins to the texture slots, draws with RenderGL
// and restores the slots. The angles are not restored, so a later plain RenderGL shows the wheels
// as this car left them.
int32_t TI3DModelLoader::RenderCar(const mobj_t& car, float p1, float p2, float p3, float p4, float p5, float p6) {
  if (!Loaded()) return 0;
  if (HasWheels()) {
    for (int32_t w = 0; w < 4; ++w) wheelspin[w] = SpinAngle(w, car.wheelturn[w], p1);
    steerangle = SteerAngle(car.steer);
  } else {
    // Resets any angles set earlier, since this loader is used for whichever car is drawn next.
    for (float& s : wheelspin) s = 0;
    steerangle = 0;
  }
  struct swap_t {
    int32_t slot;
    uint32_t saved;
  };
  swap_t swaps[2];
  int32_t numswaps = 0;
  if (car.carinfo >= 0 && car.carinfo < NUMCARINFO) {
    const carinfo_t& row = carinfo[car.carinfo];
    const std::pair<const char*, const char*> pairs[2] = {{row.material1, row.skin1}, {row.material2, row.skin2}};
    for (const auto& [material, skin] : pairs) {
      // A row without a skin or a material name leaves the model's own texture in place.
      if (skin == nullptr || skin[0] == '\0' || material == nullptr) continue;
      for (int32_t m = 0; m < MaterialCount(); ++m) {
        if (MaterialName(m) != material) continue;
        const int8_t slot = MaterialTextureSlot(m);
        if (slot >= 0) {
          // The old name must be kept: Clear deletes whatever texturenames_ holds, so a skin left
          // there would be deleted with the model and the model's own texture would leak.
          swaps[numswaps++] = {slot, texturenames_[slot]};
          texturenames_[slot] = I3D_GetSkinTexture(skin);
        }
        // The first material of that name settles the pair, even if it has no texture, so each
        // pair makes at most one swap and two entries suffice.
        break;
      }
    }
  }
  const int32_t triangles = RenderGL(p1, p2, p3, p4, p5, p6);
  // Put back in reverse, so that two pairs on one material restore the
  // model's own texture.
  while (numswaps > 0) {
    --numswaps;
    texturenames_[swaps[numswaps].slot] = swaps[numswaps].saved;
  }
  return triangles;
}

// ---------------------------------------------------------------------------
// Software drawing
// ---------------------------------------------------------------------------

int32_t TI3DModelLoader::RenderSoft(softdevice_t& device, float p1, float p2, float p3, float p4, float p5, float p6) {
  // Draws face by face from the kept bitmaps, with nothing cached between calls. Wheel faces are
  // drawn as their vertices stand, without spin or steering.
  if (!Loaded()) return 0;
  const float p[6] = {p1, p2, p3, p4, p5, p6};
  // Faces without a texture of their own draw from a 2 x 2 texture of their
  // palette colour, made once per drawing for each colour. Every channel of
  // the palette is at least 2, so these never give the transparent 0.
  std::vector<std::pair<uint32_t, tbitmap32_t>> colours;
  // The picture last given to the device, so that neighbouring faces of one material set it once.
  const tbitmap32_t* handed = nullptr;
  int32_t triangles = 0;
  // Looked up by material name ignoring case.
  std::vector<std::string> names;
  names.reserve(bitmaps_.size());
  for (const auto& kept : bitmaps_) names.push_back(UpperCaseAscii(kept.first));
  for (int32_t i = 0; i < FaceCount(); ++i) {
    if (!FaceVisible(i)) continue;
    const int32_t corners = CornerCount(i);
    const tbitmap32_t* texture = nullptr;
    const std::string material = UpperCaseAscii(FaceMaterialName(i));
    for (size_t b = 0; b < names.size(); ++b)
      if (names[b] == material) {
        texture = &bitmaps_[b].second;
        break;
      }
    // An empty picture (a skin that was not found) is never sampled.
    if (texture != nullptr && (texture->width <= 0 || texture->height <= 0)) texture = nullptr;
    if (texture != nullptr) {
      if (texture != handed) SR_SetTexture(device, *texture);
      handed = texture;
    } else {
      const uint32_t c = I3D_PaletteRGB(FaceColour(i));
      // Swaps the first and third colour bytes to the 0xRRGGBB order of the bitmaps: 0x112233
      // becomes 0x332211.
      const uint32_t rgb = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
      const tbitmap32_t* found = nullptr;
      for (const auto& [key, bitmap] : colours)
        if (key == rgb) found = &bitmap;
      if (found == nullptr) {
        tbitmap32_t bitmap;
        bitmap.width = bitmap.height = 2;
        bitmap.pixels.assign(4, rgb);
        colours.emplace_back(rgb, std::move(bitmap));
        found = &colours.back().second;
      }
      SR_SetTexture(device, *found);
      // The device now holds a colour texture, so the next face with a picture must set it again,
      // even if it is the one used before.
      handed = nullptr;
    }
    // The fan below starts from corners 0 and 1 and needs a third to make a triangle.
    if (corners < 3) continue;
    auto vertex = [&](int32_t k) {
      int32_t x, y, z, s, t;
      CornerVertex(i, k, x, y, z);
      CornerTexCoord(i, k, s, t);
      float out[3];
      Transform(x, y, z, p, out);
      softvertex_t v;
      v.x = out[0];
      // The software vertex has its second and third axes the other way round: the GL z goes into
      // y and the GL height into z.
      v.y = out[2];
      v.z = out[1];
      v.w = 1;
      v.s = -static_cast<float>(s) / 16777216.0f;
      v.t = static_cast<float>(t) / 16777216.0f;
      return v;
    };
    const softvertex_t first = vertex(0);
    softvertex_t previous = vertex(1);
    // Each step reuses the corner before it: four corners give the triangles 0, 1, 2 and 0, 2, 3.
    for (int32_t k = 1; k + 1 < corners; ++k) {
      const softvertex_t next = vertex(k + 1);
      SR_DrawTriangle(device, first, previous, next);
      previous = next;
      ++triangles;
    }
  }
  return triangles;
}

int32_t TI3DModelLoader::RenderSoftCar(softdevice_t& device, const std::string& material1, const std::string& material2,
                                       const std::string& skin1, const std::string& skin2, float p1, float p2, float p3,
                                       float p4, float p5, float p6) {
  // The software counterpart of RenderCar, with the names given by the caller. The material must
  // match exactly here, though RenderSoft then looks it up ignoring case.
  if (!Loaded()) return 0;
  // The skin pictures are swapped into the kept bitmaps for this drawing and
  // the model's own put back after it.
  size_t swapped[2];
  tbitmap32_t saved[2];
  int32_t numswapped = 0;
  const std::pair<const std::string*, const std::string*> pairs[2] = {{&material1, &skin1}, {&material2, &skin2}};
  for (const auto& [material, skin] : pairs) {
    if (skin->empty()) continue;
    for (size_t b = 0; b < bitmaps_.size(); ++b) {
      if (bitmaps_[b].first != *material) continue;
      saved[numswapped] = T_TextureToBitmap(*skin);
      // Only the picture changes places; the kept name stays, so RenderSoft finds the skin under
      // the model's material. The model's own picture waits in saved without being copied.
      std::swap(saved[numswapped], bitmaps_[b].second);
      swapped[numswapped++] = b;
      break;
    }
  }
  const int32_t triangles = RenderSoft(device, p1, p2, p3, p4, p5, p6);
  // In reverse, so that two skins for one material restore the model's own.
  while (numswapped > 0) {
    --numswapped;
    std::swap(saved[numswapped], bitmaps_[swapped[numswapped]].second);
  }
  return triangles;
}

}  // namespace quarn
