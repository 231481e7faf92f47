// The turning car of the menus: the generator's cars drawn in software at
// the car page's camera against the scene's own drawing of the same model
// through matrices built here for that camera, the skins swapped in only
// for the drawing, the copy into menu screen 3, the models it refuses, and
// small hand-made models drawn face by face.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/i_system.h"
#include "i3d_fixture.h"
#include "mdl_fixture.h"
#include "opengl/gl_models.h"
#include "opengl/i3d_palette.h"
#include "opengl/mdl_i3d.h"
#include "opengl/r_soft3d.h"
#include "picture_builders.h"
#include "racing/quarn_cars.h"
#include "screens/mn_drawmodel.h"
#include "video/v_video.h"
#include "screens/m_services.h"
#include "support/service_scope.h"

namespace quarn {
namespace {

using namespace test;

constexpr int32_t kSide = 144;
constexpr float kDistance = 80, kTilt = 0.5236f;

// The first car-table row that uses the model.
int32_t RowOf(const std::string& model) {
  for (int32_t r = 0; r < NUMCARINFO; ++r)
    if (model == carinfo[r].model) return r;
  return -1;
}

// Column-vector 4 x 4 matrices in doubles, m[row][col].
struct mat4 {
  double m[4][4] = {};
};
mat4 Mul(const mat4& a, const mat4& b) {
  mat4 r;
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j < 4; ++j)
      for (int32_t k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}

// The page's camera as GL matrices: the car turned by spin about the up
// axis, then tilted about y; seen from (distance, 0.5, 0) looking at the
// origin, up +z, left-handed (x right, y up, z ahead); a 90-degree
// perspective from 1 to 500 with depth 0..w made GL's -w..w. The model's
// GL coordinates (x, y up, z) at 1/128 become (128 x, 128 z, 128 y).
void LoadPageMatrices(float spin) {
  mat4 rz, ry, swap, view, proj;
  const double cz = std::cos(spin), sz = std::sin(spin), cy = std::cos(kTilt), sy = std::sin(kTilt);
  rz.m[0][0] = cz, rz.m[0][1] = -sz, rz.m[1][0] = sz, rz.m[1][1] = cz, rz.m[2][2] = rz.m[3][3] = 1;
  ry.m[0][0] = cy, ry.m[0][2] = sy, ry.m[2][0] = -sy, ry.m[2][2] = cy, ry.m[1][1] = ry.m[3][3] = 1;
  swap.m[0][0] = 128, swap.m[1][2] = 128, swap.m[2][1] = 128, swap.m[3][3] = 1;
  const double eye[3] = {kDistance, 0.5, 0};
  const double len = std::sqrt(eye[0] * eye[0] + eye[1] * eye[1]);
  const double ahead[3] = {-eye[0] / len, -eye[1] / len, 0};
  // right = up x ahead, up' = ahead x right
  const double right[3] = {-ahead[1], ahead[0], 0};
  const double up[3] = {0, 0, 1};
  const double* axes[3] = {right, up, ahead};
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t c = 0; c < 3; ++c) view.m[r][c] = axes[r][c];
    view.m[r][3] = -(axes[r][0] * eye[0] + axes[r][1] * eye[1] + axes[r][2] * eye[2]);
  }
  view.m[3][3] = 1;
  const double n = 1, f = 500;
  proj.m[0][0] = proj.m[1][1] = 1;  // 1 / tan(45 degrees), aspect 1
  proj.m[2][2] = 2 * f / (f - n) - 1;
  proj.m[2][3] = -2 * n * f / (f - n);
  proj.m[3][2] = 1;
  const mat4 all = Mul(proj, Mul(view, Mul(ry, Mul(rz, swap))));
  double columns[16];
  for (int32_t c = 0; c < 4; ++c)
    for (int32_t r = 0; r < 4; ++r) columns[c * 4 + r] = all.m[r][c];
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixd(columns);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// The scene drawing of the loader in a 144 x 144 view, rows from the top.
std::vector<uint8_t> DrawnByGL(TI3DModelLoader& loader, float spin) {
  glViewport(0, 0, kSide, kSide);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  LoadPageMatrices(spin);
  loader.RenderGL(1 / 128.0f, 1 / 128.0f, 1 / 128.0f, 0, 0, 0);
  std::vector<uint8_t> bytes(static_cast<size_t>(kSide) * kSide * 4);
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  std::vector<uint8_t> mask(static_cast<size_t>(kSide) * kSide);
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) {
      const uint8_t* p = &bytes[(static_cast<size_t>(kSide - 1 - y) * kSide + x) * 4];
      mask[static_cast<size_t>(y) * kSide + x] = (p[0] | p[1] | p[2]) != 0;
    }
  return mask;
}

std::vector<uint8_t> Mask(const std::vector<uint32_t>& pixels) {
  std::vector<uint8_t> m(pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) m[i] = pixels[i] != 0;
  return m;
}

double IoU(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int64_t both = 0, either = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    both += a[i] && b[i];
    either += a[i] || b[i];
  }
  return either == 0 ? 0 : static_cast<double>(both) / static_cast<double>(either);
}

int64_t Count(const std::vector<uint32_t>& pixels, uint32_t colour) {
  int64_t n = 0;
  for (uint32_t p : pixels) n += p == colour;
  return n;
}

std::vector<uint32_t> SoftCar(int32_t row, float spin) {
  std::vector<uint32_t> pixels;
  EXPECT_TRUE(I3D_DrawMenuCar(row, kSide, kSide, kDistance, spin, kTilt, pixels));
  return pixels;
}

class MenuCar : public ::testing::Test {
 protected:
  void SetUp() override {
    gly_FreeModelDefinitions();
    for (const auto& [name, bytes] : GeneratedCars()) context_.Write("MODELS/" + name, bytes);
    // Entries as MODELDEF leaves them before a model is drawn: named, with
    // MODELDEF's scale 1.0, and no model object yet.
    for (const auto& [name, bytes] : GeneratedCars()) {
      modelinfo_t entry;
      entry.name = name;
      modelinfo.push_back(std::move(entry));
    }
    nummodelinfo = static_cast<int32_t>(modelinfo.size());
  }
  TServiceScope<m_rendererservices_t> m_renderer_{M_Renderer};
  void TearDown() override {
    gly_FreeModelDefinitions();
  }
  TI3DModel& Model(const std::string& name) {
    for (modelinfo_t& m : modelinfo)
      if (m.name == name && m.model != nullptr) return static_cast<TI3DModel&>(*m.model->model);
    ADD_FAILURE() << name << " has no model";
    return static_cast<TI3DModel&>(*modelinfo[0].model->model);
  }
  void WriteSkin(int32_t row, uint32_t colour, bool blacktop = false) {
    std::vector<uint32_t> pixels(64 * 64, colour);
    if (blacktop) std::fill(pixels.begin(), pixels.begin() + 32 * 64, 0u);
    context_.Write(carinfo[row].skin1, MakeRGBPNG(64, 64, pixels));
  }

  TModelContext context_;
};

TEST_F(MenuCar, EachCarsSilhouetteMatchesTheSceneDrawingAtThePagesCamera) {
  for (const auto& [name, bytes] : GeneratedCars()) {
    const int32_t row = RowOf(name);
    ASSERT_GE(row, 0) << name;
    for (float spin : {0.0f, 1.0f, 2.0f}) {
      SCOPED_TRACE(name + " spin " + std::to_string(spin));
      const std::vector<uint8_t> soft = Mask(SoftCar(row, spin));
      const std::vector<uint8_t> gl = DrawnByGL(Model(name).Loader(), spin);
      int64_t covered = 0;
      for (uint8_t v : gl) covered += v;
      ASSERT_GT(covered, 500) << "the car is in the view";
      EXPECT_GE(IoU(soft, gl), 0.95);
    }
  }
  EXPECT_EQ(context_.Printed().find("I_Warning"), std::string::npos) << context_.Printed();
}

TEST_F(MenuCar, SkinsAreSwappedInForTheDrawingAndBackAfterIt) {
  // Rows 0 and 1 share CAR0N0A.I3D; row 1 dresses its body material in a
  // skin picture, row 0 keeps the model's own texture.
  ASSERT_STREQ(carinfo[0].model, carinfo[1].model);
  ASSERT_EQ(carinfo[0].skin1[0], '\0');
  constexpr uint32_t kSkin = 0x12EF56;
  WriteSkin(1, kSkin);
  const std::vector<uint32_t> own = SoftCar(0, 0.4f);
  const std::vector<std::pair<std::string, tbitmap32_t>> kept = Model(carinfo[0].model).Loader().Bitmaps();
  ASSERT_EQ(Count(own, kSkin), 0);

  const std::vector<uint32_t> skinned = SoftCar(1, 0.4f);
  EXPECT_GT(Count(skinned, kSkin), 150);
  EXPECT_EQ(Mask(skinned), Mask(own)) << "a skin changes colours, not the shape";
  EXPECT_EQ(SoftCar(0, 0.4f), own);
  const auto& after = Model(carinfo[0].model).Loader().Bitmaps();
  ASSERT_EQ(after.size(), kept.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(after[i].first, kept[i].first);
    EXPECT_EQ(after[i].second.pixels, kept[i].second.pixels) << after[i].first;
  }

  // A skin picture that is missing draws the body in its palette colour,
  // as the scene does, rather than sampling an empty picture.
  ASSERT_NE(carinfo[2].skin1[0], '\0');
  ASSERT_STREQ(carinfo[2].model, carinfo[0].model);
  const std::vector<uint32_t> missing = SoftCar(2, 0.4f);
  EXPECT_EQ(Mask(missing), Mask(own));
  const uint8_t body = ReadReference(GeneratedCars()[0].second).materials[2].colour;
  const uint32_t c = I3D_PaletteRGB(body);
  EXPECT_GT(Count(missing, ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF)), 150);
}

TEST_F(MenuCar, TheCopyIntoScreen3UsesIndices16To239AndLeavesBlackTexelsOut) {
  WriteSkin(1, 0xC04020, true);
  M_Renderer.M_RenderCarModel = I3D_DrawMenuCar;
  FillBytes(V_Screens[3], 7, 320 * 200);
  M_DrawCarModel(100, 30, kSide, kSide, 1, kDistance, 0.4f, kTilt);
  const std::vector<uint32_t> soft = SoftCar(1, 0.4f);
  int64_t drawn = 0, holes = 0;
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 320; ++x) {
      const uint8_t got = V_Screens[3][y * 320 + x];
      const int32_t sx = x - 100, sy = y - 30;
      const bool inside = sx >= 0 && sy >= 0 && sx < kSide && sy < kSide;
      const uint32_t c = inside ? soft[static_cast<size_t>(sy) * kSide + sx] : 0;
      if (c == 0) {
        EXPECT_EQ(got, 7) << x << "," << y;
        continue;
      }
      ++drawn;
      EXPECT_GE(got, 16);
      EXPECT_LE(got, 239);
      EXPECT_EQ(got, V_FindNearestColor(V_Palette32, c, 16, 239)) << x << "," << y;
    }
  EXPECT_GT(drawn, 400);
  // The black half of the skin left holes in the body.
  const std::vector<uint32_t> full = [&] {
    WriteSkin(1, 0xC04020);
    return SoftCar(1, 0.4f);
  }();
  for (size_t i = 0; i < soft.size(); ++i) holes += soft[i] == 0 && full[i] != 0;
  EXPECT_GT(holes, 100);
}

TEST_F(MenuCar, ModelsItCannotDrawWarnAndLeaveTheScreen) {
  M_Renderer.M_RenderCarModel = I3D_DrawMenuCar;
  // A real MD2 model under the car's name: a kind the menu cannot draw.
  context_.Write("MODELS/BOX.MD2", test::MakeMD2(test::NamedFrames({"a1"})));
  struct Case {
    const char* what;
    std::function<void()> set;
    int32_t row;
    std::string warning;
  };
  const Case cases[] = {
      {"an MD2 model under the car's name",
       [] {
         modelinfo[0].model = std::make_unique<TModel>("BOX.MD2", "", 0, 0, 0, 1, 1, 1, nullptr);
       },
       0, "I_Warning: M_DrawCarModel(): Can not render CAR0N0A.I3D, only I3D models are supported\r\n"},
      {"no entry for the model", [] { gly_FreeModelDefinitions(); }, 0,
       "I_Warning: M_DrawCarModel(): Can not find model CAR0N0A.I3D\r\n"},
      {"a row outside the table", [] {}, NUMCARINFO, ""},
      {"a negative row", [] {}, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    FillBytes(V_Screens[3], 7, 320 * 200);
    context_.ClearPrinted();
    M_DrawCarModel(180, 50, kSide, kSide, c.row, kDistance, 0, kTilt);
    int64_t changed = 0;
    for (int32_t i = 0; i < 320 * 200; ++i) changed += V_Screens[3][i] != 7;
    EXPECT_EQ(changed, 0);
    if (c.warning.empty()) {
      EXPECT_EQ(context_.Printed().find("I_Warning"), std::string::npos) << context_.Printed();
    } else {
      EXPECT_NE(context_.Printed().find(c.warning), std::string::npos) << context_.Printed();
    }
  }
}

// A hand-made model seen face on: a device 64 x 64 looking along -y.
TEST(SoftModel, FacesDrawAsFansInTheirPaletteColourAndHiddenOnesAreLeftOut) {
  TModelContext context;
  struct Case {
    const char* what;
    std::vector<int32_t> corners;
    uint8_t colour;
    int32_t hide;  // face hidden by a patch, -1 none
    int32_t triangles;
  };
  const Case cases[] = {
      {"a triangle, a quad and a face of two corners", {3, 4, 2}, 0, -1, 3},
      {"a hexagon", {6}, 100, -1, 4},
      {"a hidden quad", {3, 4}, 32, 1, 1},
      {"no faces", {}, 7, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TI3DModelLoader loader;
    ASSERT_TRUE(LoadBytes(loader, SmallModel(c.corners, c.colour)));
    if (c.hide >= 0) {
      i3dpatch_t patch;
      patch.face = c.hide;
      patch.visible = false;
      loader.ApplyPatch(patch);
    }
    softdevice_t device;
    SR_InitDevice(device, 64, 64);
    SR_Clear(device);
    SR_SetCamera(device, 0, 5, 0);
    // Radius 100 at 0.01: the faces are circles of radius 1 about the
    // view's centre, farther from the eye the later the face.
    EXPECT_EQ(loader.RenderSoft(device, 0.01f, 0.01f, 0.01f, 0, 0, 0), c.triangles);
    const uint32_t rgb = I3D_PaletteRGB(c.colour);
    const uint32_t want = c.triangles > 0 ? ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF) : 0;
    EXPECT_EQ(device.colour[32 * 64 + 32], want);
    if (c.colour == 0) {
      EXPECT_EQ(want, 0x020202u) << "index 0 is never the transparent 0";
    }
    // Every drawn pixel lies inside the circle's 1 / 5 of the view.
    int64_t drawn = 0;
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x)
        if (device.colour[static_cast<size_t>(y) * 64 + x] != 0) {
          ++drawn;
          EXPECT_LE(std::hypot(x + 0.5 - 32, y + 0.5 - 32), 32 / 5.0 * 1.1) << x << "," << y;
        }
    EXPECT_EQ(drawn > 0, c.triangles > 0);
    SR_FreeDevice(device);
  }
}

}  // namespace
}  // namespace quarn
