// Car models in the I3D layout: "B3D" and a NUL, the block size, the block
// (header, materials, vertexes, the face stream with each face's corners),
// then the 8-bit texture pictures of the textured materials in material
// order. Colours are indexes of the I3D palette. Vertex units are 1/16 map
// unit (the header's scales are 1/16); x is across the car, y up from the
// ground, z along it with the front at +z; the first 64 faces are the four
// wheels, front left, front right, rear left, rear right.
#include <cmath>
#include <cstring>
#include <numbers>

#include "legacydata/ld_game.h"
#include "legacydata/ld_game_util.h"

namespace quarn {

namespace {

constexpr int32_t kUnit = 16;  // vertex units per map unit

struct i3dvertex_t {
  int32_t x, y, z;
};

struct i3dcorner_t {
  int32_t vertex;
  int32_t s, t;  // texture coordinates, 1.0 = 2^24
};

struct i3dface_t {
  int32_t material;
  std::vector<i3dcorner_t> corners;
};

struct i3dmaterial_t {
  std::string name;
  uint8_t colour;
  uint8_t flags;  // bit 1 half transparent, bit 3 texture 256 wide
  std::vector<uint8_t> texture;  // 64 x 64 when textured
};

class TLDModel {
 public:
  int32_t Vertex(double x, double y, double z) {
    vertexes_.push_back({static_cast<int32_t>(std::lround(x * kUnit)), static_cast<int32_t>(std::lround(y * kUnit)),
                         static_cast<int32_t>(std::lround(z * kUnit))});
    return static_cast<int32_t>(vertexes_.size()) - 1;
  }
  void Face(int32_t material, const std::vector<i3dcorner_t>& corners) { faces_.push_back({material, corners}); }
  int32_t Material(const i3dmaterial_t& m) {
    materials_.push_back(m);
    return static_cast<int32_t>(materials_.size()) - 1;
  }

  // A box from (x0, y0, z0) to (x1, y1, z1), six faces, the texture spread
  // over each face.
  void Box(int32_t material, double x0, double y0, double z0, double x1, double y1, double z1) {
    const int32_t v[8] = {Vertex(x0, y0, z0), Vertex(x1, y0, z0), Vertex(x1, y1, z0), Vertex(x0, y1, z0),
                          Vertex(x0, y0, z1), Vertex(x1, y0, z1), Vertex(x1, y1, z1), Vertex(x0, y1, z1)};
    static const int32_t kSides[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7},
                                         {1, 5, 6, 2}, {3, 2, 6, 7}, {4, 5, 1, 0}};
    static const int32_t kUV[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (const auto& side : kSides) {
      std::vector<i3dcorner_t> corners;
      for (int32_t k = 0; k < 4; ++k) corners.push_back({v[side[k]], kUV[k][0] << 24, kUV[k][1] << 24});
      Face(material, corners);
    }
  }

  // A wheel: a 14-sided drum around an axle along x, 14 tread faces and two
  // hub faces, 16 faces in all.
  void Wheel(int32_t tyre, int32_t hub, double x0, double x1, double cy, double cz, double radius) {
    constexpr int32_t kSides = 14;
    int32_t inner[kSides], outer[kSides];
    for (int32_t k = 0; k < kSides; ++k) {
      const double a = 2 * std::numbers::pi * k / kSides;
      inner[k] = Vertex(x0, cy + radius * std::sin(a), cz + radius * std::cos(a));
      outer[k] = Vertex(x1, cy + radius * std::sin(a), cz + radius * std::cos(a));
    }
    for (int32_t k = 0; k < kSides; ++k) {
      const int32_t n = (k + 1) % kSides;
      Face(tyre, {{inner[k], 0, 0}, {inner[n], 0, 0}, {outer[n], 0, 0}, {outer[k], 0, 0}});
    }
    std::vector<i3dcorner_t> a, b;
    for (int32_t k = 0; k < kSides; ++k) {
      a.push_back({inner[kSides - 1 - k], 0, 0});
      b.push_back({outer[k], 0, 0});
    }
    Face(hub, a);
    Face(hub, b);
  }

  std::vector<uint8_t> Write(bool wheels) const {
    constexpr int32_t kHeader = 60, kMaterial = 28, kVertex = 36, kFace = 48, kCorner = 20;
    const int32_t materials = kHeader;
    const int32_t vertexes = materials + kMaterial * static_cast<int32_t>(materials_.size());
    const int32_t faces = vertexes + kVertex * static_cast<int32_t>(vertexes_.size());
    int32_t size = faces;
    for (const i3dface_t& f : faces_) size += kFace + kCorner * static_cast<int32_t>(f.corners.size());
    std::vector<uint8_t> block(static_cast<size_t>(size), 0);
    const auto put16 = [&](int32_t at, int32_t v) {
      block[static_cast<size_t>(at)] = static_cast<uint8_t>(v);
      block[static_cast<size_t>(at) + 1] = static_cast<uint8_t>(v >> 8);
    };
    const auto put32 = [&](int32_t at, int32_t v) {
      for (int32_t i = 0; i < 4; ++i)
        block[static_cast<size_t>(at + i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    };
    put16(4, static_cast<int32_t>(faces_.size()));
    put16(8, static_cast<int32_t>(materials_.size()));
    block[10] = wheels ? 1 : 0;
    put32(12, vertexes);
    put32(16, materials);
    put32(20, faces);
    put32(24, materials);
    for (int32_t axis = 0; axis < 3; ++axis) put32(36 + 4 * axis, 0x80000 / kUnit);
    for (size_t m = 0; m < materials_.size(); ++m) {
      const int32_t at = materials + kMaterial * static_cast<int32_t>(m);
      const i3dmaterial_t& mat = materials_[m];
      block[static_cast<size_t>(at)] = mat.colour;
      block[static_cast<size_t>(at) + 1] = 0xFF;
      block[static_cast<size_t>(at) + 2] = mat.flags;
      std::memcpy(block.data() + at + 16, mat.name.data(), std::min<size_t>(mat.name.size(), 8));
      put32(at + 24, mat.texture.empty() ? 0 : 1);
    }
    for (size_t v = 0; v < vertexes_.size(); ++v) {
      const int32_t at = vertexes + kVertex * static_cast<int32_t>(v);
      put32(at, vertexes_[v].x);
      put32(at + 4, vertexes_[v].y);
      put32(at + 8, vertexes_[v].z);
    }
    int32_t at = faces;
    for (const i3dface_t& f : faces_) {
      put16(at + 2, static_cast<int32_t>(f.corners.size()));
      put32(at + 8, materials + kMaterial * f.material);
      at += kFace;
      for (const i3dcorner_t& c : f.corners) {
        put32(at, vertexes + kVertex * c.vertex);
        put32(at + 12, c.s);
        put32(at + 16, c.t);
        at += kCorner;
      }
    }
    size_t total = 8 + block.size();
    for (const i3dmaterial_t& mat : materials_) total += mat.texture.size();
    std::vector<uint8_t> file(total, 0);
    std::memcpy(file.data(), "B3D", 4);
    for (int32_t i = 0; i < 4; ++i) file[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(size) >> (8 * i));
    std::memcpy(file.data() + 8, block.data(), block.size());
    size_t at8 = 8 + block.size();
    for (const i3dmaterial_t& mat : materials_) {
      if (!mat.texture.empty()) std::memcpy(file.data() + at8, mat.texture.data(), mat.texture.size());
      at8 += mat.texture.size();
    }
    return file;
  }

 private:
  std::vector<i3dvertex_t> vertexes_;
  std::vector<i3dface_t> faces_;
  std::vector<i3dmaterial_t> materials_;
};

// A livery of 64 x 64 I3D palette indexes: a base colour ramp of eight
// shades, a stripe along the car and a pale number panel.
std::vector<uint8_t> Livery(int32_t base, int32_t stripe, uint32_t seed) {
  std::vector<uint8_t> t(64 * 64);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      uint8_t v = static_cast<uint8_t>(base + (y / 8) % 4 + static_cast<int32_t>(LD_Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), seed) % 2));
      if (x >= 28 && x < 36) v = static_cast<uint8_t>(stripe);
      if (y >= 40 && y < 56 && x >= 8 && x < 24) v = 160;
      t[static_cast<size_t>(y * 64 + x)] = v;
    }
  return t;
}

}  // namespace

std::vector<uint8_t> LD_MakeCarModel(int32_t carclass, int32_t model) {
  // Paint ramps of the I3D palette: reds, blues, yellows, greens, greys, browns.
  static const int32_t kBases[6] = {32, 112, 48, 80, 160, 128};
  static const int32_t kStripes[6] = {48, 160, 32, 160, 34, 208};
  const std::string n = std::to_string(model + 1);
  TLDModel m;
  const int32_t tyre = m.Material({"tyre", 187, 0, {}});
  const int32_t hub = m.Material({"hub", 168, 0, {}});
  const int32_t body =
      m.Material({carclass == 0 ? "f_" + n + "_4" : "d_" + n + "_5", static_cast<uint8_t>(kBases[model]), 0,
                  Livery(kBases[model], kStripes[model], static_cast<uint32_t>(carclass * 8 + model))});
  if (carclass == 0) {
    const int32_t wing = m.Material({"f_" + n + "_5", static_cast<uint8_t>(kStripes[model]), 0,
                                     Livery(kStripes[model] & ~7, kBases[model], static_cast<uint32_t>(20 + model))});
    const int32_t helmet = m.Material({"helmet", 52, 0, {}});
    // Wheels first: front left, front right, rear left, rear right.
    m.Wheel(tyre, hub, 7, 11, 5, 18, 5);
    m.Wheel(tyre, hub, -11, -7, 5, 18, 5);
    m.Wheel(tyre, hub, 7, 12, 5.5, -18, 5.5);
    m.Wheel(tyre, hub, -12, -7, 5.5, -18, 5.5);
    m.Box(body, -4, 2, -22, 4, 7, 24);      // the nose and the body
    m.Box(body, -6.5, 2, -16, 6.5, 8, 8);   // side pods
    m.Box(helmet, -2, 8, -6, 2, 11, -2);    // the driver
    m.Box(wing, -12, 1.5, 24, 12, 3, 28);   // front wing
    m.Box(wing, -10, 9, -28, 10, 11, -24);  // rear wing
    m.Box(wing, -1, 3, -26, 1, 9, -24);     // its stay
  } else {
    const int32_t glass = m.Material({"glass", 118, 2, {}});
    m.Wheel(tyre, hub, 8, 11.5, 5, 16, 5);
    m.Wheel(tyre, hub, -11.5, -8, 5, 16, 5);
    m.Wheel(tyre, hub, 8, 11.5, 5, -16, 5);
    m.Wheel(tyre, hub, -11.5, -8, 5, -16, 5);
    m.Box(body, -10.5, 3, -26, 10.5, 11, 26);  // the body
    m.Box(glass, -9, 11, -10, 9, 17, 10);      // the cabin
    m.Box(body, -8.5, 17, -8, 8.5, 18, 8);     // its roof
  }
  return m.Write(true);
}

std::vector<ldentry_t> LD_MakeCarModels() {
  std::vector<ldentry_t> out;
  for (int32_t carclass = 0; carclass < 2; ++carclass)
    for (int32_t model = 0; model < 6; ++model)
      out.push_back({"CAR" + std::to_string(carclass) + "N" + std::to_string(model) + "A.I3D",
                     LD_MakeCarModel(carclass, model)});
  return out;
}

}  // namespace quarn
