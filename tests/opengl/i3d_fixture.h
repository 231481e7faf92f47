#pragma once
// I3D models for tests: the generator's cars, a reader of its files written
// here from the file layout alone (so that the loader is checked against
// something it does not share), small hand-made files, and an offscreen
// context with the pak file system over a fresh folder.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/w_pak.h"
#include "gl_fixture.h"
#include "legacydata/ld_game.h"
#include "opengl/gl_render.h"
#include "opengl/i3d_model.h"
#include "opengl/i3d_textures.h"
#include "pictures_fixture.h"

namespace quarn::test {

inline int32_t Le32(const std::vector<uint8_t>& f, size_t at) {
  return static_cast<int32_t>(f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (static_cast<uint32_t>(f[at + 3]) << 24));
}
inline int32_t Le16(const std::vector<uint8_t>& f, size_t at) { return f[at] | (f[at + 1] << 8); }
inline void SetLe32(std::vector<uint8_t>& f, size_t at, int32_t v) {
  for (int32_t i = 0; i < 4; ++i) f[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}
inline void SetLe16(std::vector<uint8_t>& f, size_t at, int32_t v) {
  f[at] = static_cast<uint8_t>(v);
  f[at + 1] = static_cast<uint8_t>(v >> 8);
}

struct refcorner_t {
  std::array<int32_t, 3> v;
  int32_t s, t;
};
struct refface_t {
  int32_t material;  // index in the material array
  std::vector<refcorner_t> corners;
};
struct refmaterial_t {
  std::string name;
  uint8_t colour, flags;
  std::vector<uint8_t> picture;
};
struct refmodel_t {
  int32_t flags = 0;
  std::array<int32_t, 3> scale{}, centre{};
  std::vector<refface_t> faces;
  std::vector<refmaterial_t> materials;
};

// The generated file read straight from its layout (block at 8, records by
// their block offsets, pictures after the block).
inline refmodel_t ReadReference(const std::vector<uint8_t>& f) {
  refmodel_t m;
  const size_t b = 8;
  const int32_t n = Le32(f, 4);
  const int32_t faces = Le16(f, b + 4), materials = Le16(f, b + 8);
  m.flags = f[b + 10];
  for (int32_t a = 0; a < 3; ++a) {
    m.scale[static_cast<size_t>(a)] = Le32(f, b + 36 + 4 * static_cast<size_t>(a));
    if (m.scale[static_cast<size_t>(a)] == 0) m.scale[static_cast<size_t>(a)] = 524288;
    m.centre[static_cast<size_t>(a)] = Le32(f, b + 48 + 4 * static_cast<size_t>(a));
  }
  const int32_t marray = Le32(f, b + 24);
  size_t picture = b + static_cast<size_t>(n);
  for (int32_t i = 0; i < materials; ++i) {
    const size_t at = b + static_cast<size_t>(marray + 28 * i);
    refmaterial_t mat;
    mat.colour = f[at];
    mat.flags = f[at + 2];
    for (size_t k = 0; k < 8 && f[at + 16 + k] != 0; ++k) mat.name += static_cast<char>(f[at + 16 + k]);
    if (Le32(f, at + 24) != 0) {
      const size_t bytes = ((mat.flags & 8) != 0 ? 256u : 64u) * 64u;
      mat.picture.assign(f.begin() + static_cast<std::ptrdiff_t>(picture), f.begin() + static_cast<std::ptrdiff_t>(picture + bytes));
      picture += bytes;
    }
    m.materials.push_back(mat);
  }
  size_t cursor = b + static_cast<size_t>(Le32(f, b + 20));
  for (int32_t i = 0; i < faces; ++i) {
    refface_t face;
    const int32_t corners = Le16(f, cursor + 2);
    face.material = (Le32(f, cursor + 8) - marray) / 28;
    cursor += 48;
    for (int32_t k = 0; k < corners; ++k) {
      const size_t v = b + static_cast<size_t>(Le32(f, cursor));
      face.corners.push_back({{Le32(f, v), Le32(f, v + 4), Le32(f, v + 8)}, Le32(f, cursor + 12), Le32(f, cursor + 16)});
      cursor += 20;
    }
    m.faces.push_back(face);
  }
  return m;
}

// The generator's car files by name, CAR<class>N<model>A.I3D.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> GeneratedCars() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  for (const ldentry_t& e : LD_MakeCarModels()) out.emplace_back(e.name, e.data);
  return out;
}

// A hand-made model: one material (colour c, untextured unless a picture is
// given) and faces of the given corner counts, each corner on its own
// vertex record, the corners of face i on a circle of radius 100 at depth
// 10 i. Corner `share` of face 0 uses corner 0's record when share > 0.
inline std::vector<uint8_t> SmallModel(const std::vector<int32_t>& corners, uint8_t colour = 100,
                                       const std::vector<uint8_t>& picture = {}, int32_t share = 0) {
  int32_t vertices = 0;
  for (int32_t c : corners) vertices += c;
  const int32_t materials = 60, vertexes = 60 + 28;
  const int32_t stream = vertexes + 36 * vertices;
  int32_t size = stream;
  for (int32_t c : corners) size += 48 + 20 * c;
  std::vector<uint8_t> f(static_cast<size_t>(8 + size), 0);
  std::memcpy(f.data(), "B3D", 4);
  SetLe32(f, 4, size);
  const size_t b = 8;
  SetLe16(f, b + 4, static_cast<int32_t>(corners.size()));
  SetLe16(f, b + 8, 1);
  SetLe32(f, b + 12, vertexes);
  SetLe32(f, b + 16, materials);
  SetLe32(f, b + 20, stream);
  SetLe32(f, b + 24, materials);
  for (int32_t a = 0; a < 3; ++a) SetLe32(f, b + 36 + 4 * static_cast<size_t>(a), 524288);
  f[b + materials] = colour;
  std::memcpy(f.data() + b + materials + 16, "paint", 5);
  if (!picture.empty()) SetLe32(f, b + materials + 24, 1);
  int32_t v = 0;
  size_t at = b + static_cast<size_t>(stream);
  for (size_t i = 0; i < corners.size(); ++i) {
    SetLe16(f, at + 2, corners[i]);
    SetLe32(f, at + 8, materials);
    at += 48;
    for (int32_t k = 0; k < corners[i]; ++k) {
      const size_t vat = b + static_cast<size_t>(vertexes + 36 * v);
      const double a = 2 * 3.14159265358979323846 * k / corners[i];
      SetLe32(f, vat, static_cast<int32_t>(std::lround(100 * std::cos(a))));
      SetLe32(f, vat + 4, static_cast<int32_t>(std::lround(100 * std::sin(a))));
      SetLe32(f, vat + 8, 10 * static_cast<int32_t>(i));
      const int32_t use = (i == 0 && share > 0 && k == share) ? v - share : v;
      SetLe32(f, at, vertexes + 36 * use);
      at += 20;
      ++v;
    }
  }
  f.insert(f.end(), picture.begin(), picture.end());
  return f;
}

// An offscreen 640 x 400 context and the pak file system over a fresh
// current folder with the picture formats.
class TModelContext {
 public:
  TModelContext() {
    glViewport(0, 0, 640, 400);
    gltextureformat = GL_RGBA;
    I3D_InitSkinTextures();
  }
  ~TModelContext() { I3D_FreeSkinTextures(); }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const { pictures_.Write(name, bytes); }
  std::string Printed() const { return pictures_.Printed(); }
  void ClearPrinted() const { pictures_.ClearPrinted(); }

 private:
  TWindowFixture window_{640, 400};
  TPictureFolder pictures_;
};

// A loader over bytes.
inline bool LoadBytes(TI3DModelLoader& loader, std::vector<uint8_t> bytes) {
  TAttachableMemoryStream stream;
  stream.Attach(bytes.empty() ? nullptr : bytes.data(), static_cast<int32_t>(bytes.size()));
  return loader.LoadFromStream(stream);
}

inline void PatchBytes(TI3DModelLoader& loader, const std::string& text) {
  TAttachableMemoryStream stream;
  std::string copy = text;
  stream.Attach(copy.data(), static_cast<int32_t>(copy.size()));
  loader.LoadPatch(stream);
}

}  // namespace quarn::test
