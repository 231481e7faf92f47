// I3D model files: the palette, the generator's cars loaded record by
// record with their textures and wheels, damaged files refused without a
// read outside them, faces too small to draw, the ".txt" patches and the
// wheel angles of car drawing.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "i3d_fixture.h"
#include "opengl/i3d_model.h"
#include "opengl/i3d_palette.h"
#include "opengl/mdl_i3d.h"

namespace quarn {
namespace {

using namespace test;

// Checks both views of the palette: chosen entries against fixed values, then all 256 against each
// other.
TEST(I3DPalette, ConvertsSixBitEntries) {
  struct Case {
    int32_t index;
    uint32_t rgb;
  };
  const Case cases[] = {
      {0, 0x020202},   {1, 0x02FE02},   {15, 0x02FE02},  {16, 0xCAE2FE},  {127, 0x7A0606},
      {191, 0x020202}, {240, 0x02FE02}, {254, 0x02FE02}, {255, 0xFE42FE},
  };
  for (const Case& c : cases) EXPECT_EQ(I3D_PaletteRGB(static_cast<uint8_t>(c.index)), c.rgb) << c.index;
  for (int32_t i = 0; i < 256; ++i) {
    // Red is in the low byte and blue in the third, so 0xCAE2FE means red 0xFE, green 0xE2 and
    // blue 0xCA. Undoing 4v + 2 gives the 6-bit value back: 0xFE is 254, v is 63, and the float
    // must be 63.5 / 64.
    const uint32_t rgb = I3D_PaletteRGB(static_cast<uint8_t>(i));
    const i3dcolor_t c = I3D_PaletteColor(static_cast<uint8_t>(i));
    // Both come from the same 6-bit entry: 4v + 2 and (v + 0.5) / 64.
    EXPECT_FLOAT_EQ(c.r, ((rgb & 0xFF) - 2) / 4 / 64.0f + 0.5f / 64.0f) << i;
    EXPECT_FLOAT_EQ(c.b, (((rgb >> 16) & 0xFF) - 2) / 4 / 64.0f + 0.5f / 64.0f) << i;
  }
}

// Level 0 of a texture as R, G, B, A bytes.
std::vector<uint8_t> TextureBytes(uint32_t name, int32_t& width, int32_t& height) {
  // Leaves the texture bound and the pack alignment at 1. The bytes stay in R, G, B, A order,
  // unlike the words of the palette functions.
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  return bytes;
}

// Loading a model creates textures, so these tests need a context. Loaders are locals of the test
// bodies and are destroyed before context_, while their textures can still be deleted. Tests that
// only parse do without this fixture.
class I3DLoading : public ::testing::Test {
 protected:
  TModelContext context_;
};

TEST_F(I3DLoading, TheGeneratedCarsLoadAsWritten) {
  const auto cars = GeneratedCars();
  ASSERT_EQ(cars.size(), 12u);
  for (const auto& [name, bytes] : cars) {
    SCOPED_TRACE(name);
    // The expected values come from a separate reader of the same bytes, so an error in the loader
    // is not repeated in what it is checked against.
    const refmodel_t ref = ReadReference(bytes);
    TI3DModelLoader loader;
    ASSERT_TRUE(LoadBytes(loader, bytes));
    ASSERT_EQ(loader.FaceCount(), static_cast<int32_t>(ref.faces.size()));
    ASSERT_EQ(loader.MaterialCount(), static_cast<int32_t>(ref.materials.size()));
    EXPECT_TRUE(loader.HasWheels());
    // Counts the textured materials met so far. Slots are handed out in material order and
    // materials without a picture get none, so this count is the slot the next textured one must
    // have.
    int32_t textured = 0;
    for (int32_t m = 0; m < loader.MaterialCount(); ++m) {
      const refmaterial_t& mat = ref.materials[static_cast<size_t>(m)];
      EXPECT_EQ(loader.MaterialName(m), mat.name);
      if (mat.picture.empty()) {
        EXPECT_EQ(loader.MaterialTextureSlot(m), -1);
        continue;
      }
      ASSERT_EQ(loader.MaterialTextureSlot(m), textured);
      int32_t w = 0, h = 0;
      const std::vector<uint8_t> texture = TextureBytes(loader.TextureName(textured), w, h);
      ASSERT_EQ(w, 64);
      ASSERT_EQ(h, 64);
      for (size_t i = 0; i < mat.picture.size(); ++i) {
        // Picture bytes are palette indices. Each 6-bit channel v is expected as 4v + 2, so 63
        // becomes 254, and every pixel is opaque.
        const i3dpalentry_t e = i3dpalette[mat.picture[i]];
        const uint8_t want[4] = {static_cast<uint8_t>(4 * e.r + 2), static_cast<uint8_t>(4 * e.g + 2),
                                 static_cast<uint8_t>(4 * e.b + 2), 255};
        ASSERT_EQ(std::memcmp(texture.data() + 4 * i, want, 4), 0) << "pixel " << i;
      }
      ++textured;
    }
    EXPECT_EQ(loader.NumTextures(), textured);
    EXPECT_EQ(static_cast<int32_t>(loader.Bitmaps().size()), textured);

    // Bounding boxes of the four wheels, rebuilt from the reference. The first 64 faces are the
    // wheels, 16 faces each, so a car must have at least that many for the checks below to mean
    // anything.
    int32_t lo[4][3], hi[4][3];
    for (int32_t f = 0; f < loader.FaceCount(); ++f) {
      const refface_t& face = ref.faces[static_cast<size_t>(f)];
      ASSERT_EQ(loader.CornerCount(f), static_cast<int32_t>(face.corners.size())) << f;
      EXPECT_TRUE(loader.FaceVisible(f));
      EXPECT_EQ(loader.FaceColour(f), ref.materials[static_cast<size_t>(face.material)].colour) << f;
      for (int32_t k = 0; k < loader.CornerCount(f); ++k) {
        const refcorner_t& c = face.corners[static_cast<size_t>(k)];
        int32_t x, y, z, s, t;
        loader.CornerVertex(f, k, x, y, z);
        loader.CornerTexCoord(f, k, s, t);
        // The position and the texture coordinates are compared as one value, so a failure prints
        // all five.
        EXPECT_EQ((std::array<int32_t, 5>{x, y, z, s, t}), (std::array<int32_t, 5>{c.v[0], c.v[1], c.v[2], c.s, c.t}));
        if (f >= 64) continue;
        // Face 37, for example, belongs to wheel 2, which owns faces 32 to 47. Later faces are
        // body and do not enter a box.
        const int32_t w = f / 16;
        for (int32_t a = 0; a < 3; ++a) {
          const int32_t v = c.v[static_cast<size_t>(a)];
          // The arrays start out unset. The first corner of a wheel's first face fills both
          // bounds, and since that test stands before the || the unset value is not read.
          if ((f % 16 == 0 && k == 0) || v < lo[w][a]) lo[w][a] = v;
          if ((f % 16 == 0 && k == 0) || v > hi[w][a]) hi[w][a] = v;
        }
      }
    }
    for (int32_t w = 0; w < 4; ++w) {
      // The height is the extent along y alone. The centre is the middle of the box by integer
      // division, which drops a half towards zero: -3 and 4 give 0.
      EXPECT_EQ(loader.wheelheight[w], hi[w][1] - lo[w][1]) << w;
      for (int32_t a = 0; a < 3; ++a) EXPECT_EQ(loader.wheelcentre[w][a], (lo[w][a] + hi[w][a]) / 2) << w << a;
    }
  }
}

TEST_F(I3DLoading, ZeroScalesReadAsOneAndTinyFacesDrawNothing) {
  std::vector<uint8_t> f = SmallModel({0, 1, 2, 3, 5});
  // The three scales lie at 36, 40 and 44 in the block, and the block starts 8 bytes into the
  // file.
  for (size_t a = 0; a < 3; ++a) SetLe32(f, 8 + 36 + 4 * a, 0);
  SetLe32(f, 8 + 40, 0);
  TI3DModelLoader loader;
  ASSERT_TRUE(LoadBytes(loader, f));
  for (int32_t a = 0; a < 3; ++a) EXPECT_EQ(loader.HeaderScale(a), 524288) << a;
  // The faces without an area still count as faces; they are only left out of the drawing.
  EXPECT_EQ(loader.FaceCount(), 5);
  // Faces of 0, 1 and 2 corners add no triangle: 1 + 3.
  EXPECT_EQ(loader.RenderGL(1, 1, 1, 0, 0, 0), 4);
  // No wheel flag: no wheel data, even with a patch.
  EXPECT_FALSE(loader.HasWheels());
  EXPECT_EQ(loader.wheelheight[0], 0);
}

// A material with a texture reference consumes its picture after the block;
// one without takes slot 0xFF and consumes nothing.
TEST_F(I3DLoading, PicturesFollowTheBlockInMaterialOrder) {
  std::vector<uint8_t> picture(64 * 64);
  // Indices run from 16 to 215 and change from pixel to pixel, so a shifted picture would show.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(16 + i % 200);
  TI3DModelLoader loader;
  ASSERT_TRUE(LoadBytes(loader, SmallModel({3}, 7, picture)));
  ASSERT_EQ(loader.NumTextures(), 1);
  EXPECT_EQ(loader.FaceTextureSlot(0), 0);
  ASSERT_EQ(loader.Bitmaps().size(), 1u);
  EXPECT_EQ(loader.Bitmaps()[0].first, "paint");
  // The bitmap holds alpha, red, green and blue from the top byte down, while the palette value
  // has red at the bottom. Red and blue therefore change places: 0xCAE2FE is expected as
  // 0xFFFEE2CA.
  const uint32_t rgb = I3D_PaletteRGB(picture[5]);
  EXPECT_EQ(loader.Bitmaps()[0].second.pixels[5],
            0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
  // Loads into the same loader on purpose, this time without a picture, to show that the earlier
  // texture does not stay behind.
  ASSERT_TRUE(LoadBytes(loader, SmallModel({3}, 7)));
  EXPECT_EQ(loader.NumTextures(), 0) << "loading starts from a cleared loader";
  EXPECT_EQ(loader.FaceTextureSlot(0), -1);
}

// A file with textured materials whose records are all in one array.
std::vector<uint8_t> ManyMaterials(int32_t count) {
  // Starts from a one-triangle model whose block is 304 bytes long. Its face keeps pointing at the
  // old material record, which stays inside the block.
  std::vector<uint8_t> f = SmallModel({3});
  // Move the material array to the end of the block and make it long.
  const int32_t n = Le32(f, 4);
  f.resize(static_cast<size_t>(8 + n));
  // Offsets count from the start of the block, so the old block size is exactly where the appended
  // array begins.
  const int32_t array = n;
  f.resize(static_cast<size_t>(8 + n + 28 * count), 0);
  // A word other than 0 at 24 marks the material as textured, which makes the parser expect a
  // picture for it after the block.
  for (int32_t m = 0; m < count; ++m) SetLe32(f, static_cast<size_t>(8 + array + 28 * m + 24), 1);
  // The block must grow with the array, or the new records would lie outside it. For 128 materials
  // it becomes 304 + 3584 = 3888 bytes.
  SetLe32(f, 4, n + 28 * count);
  SetLe16(f, 8 + 8, count);
  SetLe32(f, 8 + 24, array);
  // One 64 x 64 picture for each material. They follow the block and are not part of its size.
  f.resize(f.size() + static_cast<size_t>(count) * 4096, 3);
  return f;
}

// Damages a good car one way at a time and expects a refusal with a reason and no half-filled
// model. It needs no context because only the parser runs.
TEST(I3DParse, DamagedFilesAreRefused) {
  const std::vector<uint8_t> car = GeneratedCars()[0].second;
  const int32_t n = Le32(car, 4);
  const size_t b = 8;
  // Where the first face record starts in the block. Its corner count is at 2 and its material
  // offset at 8, and its first corner follows after 48 bytes, which is where the cases below
  // write.
  const int32_t stream = Le32(car, b + 20);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // Many cases sit just over a limit. A block size of the file's size less 7 ends one byte past
  // the file, as 8 bytes come before the block. A record can also start inside the block and end
  // outside it: a 36-byte vertex at n - 20 runs 16 bytes over, so checking the start alone is not
  // enough.
  const Case cases[] = {
      {"negative block size", [](auto& f) { SetLe32(f, 4, -100); }},
      {"block size past the file", [&](auto& f) { SetLe32(f, 4, static_cast<int32_t>(f.size()) - 7); }},
      {"block shorter than its header", [](auto& f) { SetLe32(f, 4, 40); }},
      {"file cut inside the header", [](auto& f) { f.resize(6); }},
      {"65535 faces", [&](auto& f) { SetLe16(f, b + 4, 65535); }},
      {"face stream past the block", [&](auto& f) { SetLe32(f, b + 20, n + 4); }},
      {"face stream within 48 bytes of the end", [&](auto& f) { SetLe32(f, b + 20, n - 30); }},
      {"vertex past the block", [&](auto& f) { SetLe32(f, b + static_cast<size_t>(stream) + 48, n + 100); }},
      {"vertex within 36 bytes of the end", [&](auto& f) { SetLe32(f, b + static_cast<size_t>(stream) + 48, n - 20); }},
      {"negative vertex offset", [&](auto& f) { SetLe32(f, b + static_cast<size_t>(stream) + 48, -8); }},
      {"material offset 0", [&](auto& f) { SetLe32(f, b + static_cast<size_t>(stream) + 8, 0); }},
      {"material within 28 bytes of the end", [&](auto& f) { SetLe32(f, b + static_cast<size_t>(stream) + 8, n - 10); }},
      {"corner count past the block", [&](auto& f) { SetLe16(f, b + static_cast<size_t>(stream) + 2, 60000); }},
      {"material count past the block", [&](auto& f) { SetLe16(f, b + 8, 60000); }},
      {"material array past the block", [&](auto& f) { SetLe32(f, b + 24, n - 20); }},
      {"header offset at 12 past the block", [&](auto& f) { SetLe32(f, b + 12, n + 1); }},
      {"header offset at 16 negative", [&](auto& f) { SetLe32(f, b + 16, -1); }},
      {"12-byte record past the block", [&](auto& f) { SetLe32(f, b + 28, n - 4); }},
      {"6-byte record past the block", [&](auto& f) { SetLe32(f, b + 32, n - 2); }},
      {"last picture cut short", [](auto& f) { f.pop_back(); }},
      {"129 textured materials", [](auto& f) { f = ManyMaterials(129); }},
  };
  for (const Case& c : cases) {
    // Each case starts from the undamaged car, so damage does not add up.
    std::vector<uint8_t> f = car;
    c.damage(f);
    // An exact-sized copy, so that a read past it is caught.
    std::vector<uint8_t> exact(f.begin(), f.end());
    // Fresh for each case, so that a reason left by the one before cannot satisfy the check.
    i3dmodeldata_t data;
    std::string reason;
    EXPECT_EQ(I3D_ParseModel(exact.data(), static_cast<int32_t>(exact.size()), data, reason), I3D_REFUSED) << c.what;
    EXPECT_FALSE(reason.empty()) << c.what;
    EXPECT_TRUE(data.block.empty() && data.faces.empty()) << c.what;
  }
  // What is no model at all is not refused, only not loaded.
  std::vector<uint8_t> other = car;
  // Spoils the first byte of the file's mark. The result differs from a refusal in both the code
  // and the empty reason.
  other[0] = 'X';
  i3dmodeldata_t data;
  std::string reason;
  EXPECT_EQ(I3D_ParseModel(other.data(), static_cast<int32_t>(other.size()), data, reason), I3D_NOTMODEL);
  EXPECT_EQ(reason, "");
  // 128 textured materials still fit.
  std::vector<uint8_t> many = ManyMaterials(128);
  EXPECT_EQ(I3D_ParseModel(many.data(), static_cast<int32_t>(many.size()), data, reason), I3D_LOADED) << reason;
  // The car itself must load, which shows that the refusals above come from the damage.
  EXPECT_EQ(I3D_ParseModel(car.data(), static_cast<int32_t>(car.size()), data, reason), I3D_LOADED) << reason;
}

TEST_F(I3DLoading, PatchesChangeOneFaceAndOneCorner) {
  // Face 0: four corners, the third on the first one's vertex record.
  TI3DModelLoader loader;
  ASSERT_TRUE(LoadBytes(loader, SmallModel({4, 3}, 100, {}, 2)));
  int32_t x, y, z;
  loader.CornerVertex(0, 2, x, y, z);
  int32_t first[3];
  loader.CornerVertex(0, 0, first[0], first[1], first[2]);
  ASSERT_EQ((std::array<int32_t, 3>{x, y, z}), (std::array<int32_t, 3>{first[0], first[1], first[2]}));

  context_.ClearPrinted();
  // The first record moves a corner of face 0 and the second hides face 1. The other three name a
  // face or corner that does not exist: the model has faces 0 and 1, and face 0 has corners 0 to
  // 3. They are kept in the list, hence 5, but change nothing. Keywords may be in either case.
  PatchBytes(loader,
             "// moves a corner, hides a face\r\n"
             "FACE 0 vertex 0 visible 1 x 5 y 6 z 7 tx 8 ty 9 color 300\r\n"
             "face 1 vertex 2 visible 0 x 0 y 0 z 0 tx 0 ty 0 color 0\r\n"
             "face 2 vertex 0 visible 0 x 1 y 1 z 1 tx 1 ty 1 color 1\r\n"
             "face 0 vertex 4 visible 0 x 1 y 1 z 1 tx 1 ty 1 color 1\r\n"
             "face -1 vertex 0 visible 0 x 1 y 1 z 1 tx 1 ty 1 color 1\r\n");
  EXPECT_EQ(context_.Printed(), "") << "well-formed records warn about nothing";
  ASSERT_EQ(loader.Patches().size(), 5u);
  loader.CornerVertex(0, 0, x, y, z);
  EXPECT_EQ((std::array<int32_t, 3>{x, y, z}), (std::array<int32_t, 3>{5, 6, 7}));
  int32_t s, t;
  loader.CornerTexCoord(0, 0, s, t);
  EXPECT_EQ(s, 8);
  EXPECT_EQ(t, 9);
  // The colour is cut to one byte: 300 becomes 44.
  EXPECT_EQ(loader.FaceColour(0), 300 & 255);
  // Corner 2 was read from the same vertex record as corner 0, so this fails if a patch moves the
  // shared vertex instead of the one corner.
  loader.CornerVertex(0, 2, x, y, z);
  EXPECT_EQ((std::array<int32_t, 3>{x, y, z}), (std::array<int32_t, 3>{first[0], first[1], first[2]}))
      << "the corner that shared the vertex in the file keeps it";
  EXPECT_TRUE(loader.FaceVisible(0));
  EXPECT_FALSE(loader.FaceVisible(1));
  // A face of four corners makes two triangles. The hidden triangle of face 1 would have made it
  // three.
  EXPECT_EQ(loader.RenderGL(1, 1, 1, 0, 0, 0), 2) << "only face 0 draws";

  // A record cut short by the end of the text changes nothing.
  PatchBytes(loader, "face 0 vertex 1 visible 0 x 1 y 1");
  // The list holds the records of the latest patch only, so the five from before are gone. The
  // unfinished record would have hidden face 0.
  EXPECT_EQ(loader.Patches().size(), 0u);
  EXPECT_TRUE(loader.FaceVisible(0));

  // Words where numbers belong: the tokenizer's warnings, and reading goes on.
  context_.ClearPrinted();
  // The first record has a word in place of the face number, the second the wrong keyword. Both
  // draw a warning and are still read to their end, so two records are listed.
  PatchBytes(loader, "face one vertex 0 visible 1 x 1 y 2 z 3 tx 0 ty 0 color 0\r\n"
                     "face 0 corner 0 visible 1 x 1 y 2 z 3 tx 0 ty 0 color 0\r\n");
  const std::string printed = context_.Printed();
  EXPECT_NE(printed.find("TScriptEngine.GetInteger(): Bad numeric constant \"one\""), std::string::npos) << printed;
  EXPECT_NE(printed.find("TScriptEngine.MustGetStringName(): \"vertex\" expected"), std::string::npos) << printed;
  EXPECT_EQ(loader.Patches().size(), 2u);
}

TEST(I3DPatchName, ReplacesTheLastThreeCharacters) {
  struct Case {
    const char* model;
    const char* patch;
  };
  // The name before the dot keeps its case and its folder, and only the ending changes. AI3D,
  // which has no dot, and the empty name give an empty result.
  const Case cases[] = {
      {"CAR0N0A.I3D", "CAR0N0A.txt"}, {"MODELS\\X.I3D", "MODELS\\X.txt"}, {"AB.I3D", "AB.txt"},
      {"A.I3D", "A.txt"},             {"AI3D", ""},                       {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(I3D_PatchName(c.model), c.patch) << c.model;
}

TEST_F(I3DLoading, WheelAnglesFollowTravelAndSteering) {
  TI3DModelLoader loader;
  ASSERT_TRUE(LoadBytes(loader, GeneratedCars()[0].second));
  const float p1 = 1.0f / 128.0f;
  ASSERT_GT(loader.wheelheight[0], 0);
  // The travel that turns the wheel once. p1 * 128 is 1 here, so with a header scale of 524288
  // this comes to 8 times the wheel's height.
  const double round = std::fabs(loader.wheelheight[0] / 524288.0 * p1 * 128.0 * loader.HeaderScale(1) * 8.0);
  struct Case {
    double turn;
    float want;
  };
  // The angle is 360 * turn / round. Forward travel wraps, so 1.25 rounds give 90 and 3 rounds
  // give 0, but backward travel does not: two rounds back give -720.
  const Case cases[] = {
      {0, 0},           {round, 0},        {round / 4, 90},  {round * 1.25, 90},
      {round * 3, 0},   {-round / 4, -90}, {-round * 2, -720},
  };
  for (const Case& c : cases) EXPECT_NEAR(loader.SpinAngle(0, c.turn, p1), c.want, 1e-3) << c.turn;
  // The full 32-bit range is one circle, so 1 << 30 is a quarter of it, and the sign gives the
  // direction.
  EXPECT_NEAR(TI3DModelLoader::SteerAngle(1 << 30), 90.0f, 1e-5);
  EXPECT_NEAR(TI3DModelLoader::SteerAngle(-(1 << 30)), -90.0f, 1e-5);
  // A flat wheel or a zero x scale has no circumference: no spin.
  EXPECT_EQ(loader.SpinAngle(0, round / 4, 0.0f), 0.0f);
  // Overwrites the height the loader worked out, which makes wheel 1 flat without needing a
  // special model.
  loader.wheelheight[1] = 0;
  EXPECT_EQ(loader.SpinAngle(1, round / 4, p1), 0.0f);
}

}  // namespace
}  // namespace quarn
