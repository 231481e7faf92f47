// I3D models drawn on the offscreen context and read back: the silhouettes
// of the generator's cars against a rasterisation of their faces made here,
// the colours of untextured faces, wheels that spin and steer, and the car
// skins swapped in only while their car draws.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "i3d_fixture.h"
#include "opengl/i3d_model.h"
#include "opengl/i3d_palette.h"
#include "opengl/i3d_textures.h"
#include "picture_builders.h"
#include "play/p_mobj.h"
#include "racing/quarn_cars.h"

namespace quarn {
namespace {

using namespace test;

// Draws models through the loader under test into a 640x400 frame, reads the pixels back and
// compares them with references made here. A picture is made by clearing, setting the view,
// drawing and then reading, and drawing two cars before the read puts both in one frame. Rasterize
// fills faces on the CPU from the matrices GL reports and gives a silhouette that may differ at
// edge pixels. DrawFaceByFace draws plain polygons through GL and must match exactly. The wheel
// angles stay in the loader between draws, so DrawFaceByFace depends on what the last car drawing
// or the test left there.
constexpr int32_t kWidth = 640, kHeight = 400;
constexpr float kScale = 1.0f / 128.0f;  // MODELDEF scale 1.0

struct view_t {
  const char* name;
  float angle, x, y, z;  // one rotation of the model-view matrix
};
// The tests pick views by position, 0 for side, 1 for top and 2 for front, so reordering the
// entries changes what they check.
const view_t kViews[] = {{"side", 90, 0, 1, 0}, {"top", 90, 1, 0, 0}, {"front", 0, 0, 1, 0}};

struct matrices_t {
  float projection[16];
  float modelview[16];
};

// Sets the projection and the view and returns both as GL holds them.
matrices_t SetView(const view_t& v, float shiftx = 0) {
  matrices_t m;
  glViewport(0, 0, kWidth, kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The box is 0.8 by 0.5 units on 640x400 pixels, so one unit is 800 pixels along both axes and
  // shapes keep their proportions.
  glOrtho(-0.4, 0.4, -0.25, 0.25, -10, 10);
  glGetFloatv(GL_PROJECTION_MATRIX, m.projection);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Issued before the rotation, so it acts after it and moves the picture sideways on the screen
  // whatever the view. A shift of -0.2 is 160 pixels to the left.
  glTranslatef(shiftx, 0, 0);
  glRotatef(v.angle, v.x, v.y, v.z);
  glGetFloatv(GL_MODELVIEW_MATRIX, m.modelview);
  return m;
}

void ClearFrame() {
  // Without depth test and culling, faces of either winding reach the frame and later ones cover
  // earlier ones. The silhouette is then the union of the faces, and the drawing order decides the
  // colours.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_FOG);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Mask takes any non-zero colour as covered, so the background has to be exactly black.
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// The frame, rows from the bottom, 0x00RRGGBB.
std::vector<uint32_t> ReadFrame() {
  std::vector<uint8_t> bytes(static_cast<size_t>(kWidth) * kHeight * 4);
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  std::vector<uint32_t> out(static_cast<size_t>(kWidth) * kHeight);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = (static_cast<uint32_t>(bytes[4 * i]) << 16) | (static_cast<uint32_t>(bytes[4 * i + 1]) << 8) | bytes[4 * i + 2];
  return out;
}

// A pixel painted pure black counts as uncovered, because alpha was already dropped by ReadFrame.
std::vector<uint8_t> Mask(const std::vector<uint32_t>& frame) {
  std::vector<uint8_t> m(frame.size());
  for (size_t i = 0; i < frame.size(); ++i) m[i] = frame[i] != 0;
  return m;
}

// Wheel angles applied by the reference as glRotatef would.
struct pose_t {
  // Degrees, one entry for each wheel in the order of the model's first 64 faces.
  float spin[4] = {0, 0, 0, 0};
  float steer = 0;
};

using vec3 = std::array<double, 3>;

// Same sense as glRotatef about the x axis: 90 degrees takes (0, 1, 0) to (0, 0, 1).
vec3 RotateX(const vec3& v, double deg) {
  const double a = deg * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
  return {v[0], v[1] * c - v[2] * s, v[1] * s + v[2] * c};
}
// Same sense as glRotatef about the y axis: 90 degrees takes (0, 0, 1) to (1, 0, 0).
vec3 RotateY(const vec3& v, double deg) {
  const double a = deg * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
  return {v[0] * c + v[2] * s, v[1], -v[0] * s + v[2] * c};
}

// The covered pixel centres of the reference model's faces drawn through
// the matrices.
std::vector<uint8_t> Rasterize(const refmodel_t& m, const matrices_t& mx, const pose_t& pose) {
  // Turns file coordinates into model space. With a header scale of 1, a vertex 524288 away from
  // the centre lands 1/128 unit away, which is 6.25 pixels in these views.
  auto place = [&](const std::array<int32_t, 3>& v) {
    vec3 out;
    for (size_t a = 0; a < 3; ++a)
      out[a] = (static_cast<double>(v[a]) - m.centre[a]) * (m.scale[a] / 524288.0) * kScale;
    // The file's z axis runs opposite to the one drawn, and DrawFaceByFace mirrors it in the same
    // way.
    out[2] = -out[2];
    return out;
  };
  // Wheel centres as the middle of each wheel's bounding box.
  vec3 centres[4];
  for (int32_t w = 0; w < 4; ++w) {
    std::array<int32_t, 3> lo{}, hi{};
    // The first corner sets both bounds. Starting from the zeros in lo and hi would stretch the
    // box to the file's origin and shift the wheel's centre.
    bool any = false;
    for (int32_t f = 16 * w; f < 16 * w + 16; ++f)
      for (const refcorner_t& c : m.faces[static_cast<size_t>(f)].corners)
      {
        for (size_t a = 0; a < 3; ++a) {
          if (!any || c.v[a] < lo[a]) lo[a] = c.v[a];
          if (!any || c.v[a] > hi[a]) hi[a] = c.v[a];
        }
        any = true;
      }
    std::array<int32_t, 3> mid;
    for (size_t a = 0; a < 3; ++a) mid[a] = (lo[a] + hi[a]) / 2;
    centres[w] = place(mid);
  }
  // GL stores matrices by column, so row i of column j is element j * 4 + i. The result is in
  // window pixels counted from the bottom left, as ReadFrame's rows are, and a clip x of 0 gives
  // column 320.
  auto project = [&](const vec3& v, double& wx, double& wy) {
    double eye[4], clip[4];
    const double in[4] = {v[0], v[1], v[2], 1};
    for (int32_t i = 0; i < 4; ++i) {
      eye[i] = 0;
      for (int32_t j = 0; j < 4; ++j) eye[i] += mx.modelview[j * 4 + i] * in[j];
    }
    for (int32_t i = 0; i < 4; ++i) {
      clip[i] = 0;
      for (int32_t j = 0; j < 4; ++j) clip[i] += mx.projection[j * 4 + i] * eye[j];
    }
    wx = (clip[0] / clip[3] + 1) * kWidth / 2;
    wy = (clip[1] / clip[3] + 1) * kHeight / 2;
  };
  std::vector<uint8_t> mask(static_cast<size_t>(kWidth) * kHeight, 0);
  for (size_t f = 0; f < m.faces.size(); ++f) {
    const refface_t& face = m.faces[f];
    if (face.corners.size() < 3) continue;
    std::vector<double> xs, ys;
    for (const refcorner_t& c : face.corners) {
      vec3 v = place(c.v);
      // Bit 1 of the flags marks a model with wheels. Its first 64 faces are the wheels, 16 to
      // each, so face 37 belongs to wheel 2.
      if ((m.flags & 1) != 0 && f < 64) {
        const vec3& ctr = centres[f / 16];
        vec3 d = {v[0] - ctr[0], v[1] - ctr[1], v[2] - ctr[2]};
        // Spin comes first and steering second, both about the wheel's own centre. Swapping them
        // would tilt the axle of a steered wheel as it spins.
        d = RotateX(d, pose.spin[f / 16]);
        // Wheels 0 and 1 are the front ones, and the rear pair ignores steering.
        if (f / 16 < 2) d = RotateY(d, pose.steer);
        v = {ctr[0] + d[0], ctr[1] + d[1], ctr[2] + d[2]};
      }
      double x, y;
      project(v, x, y);
      xs.push_back(x);
      ys.push_back(y);
    }
    double area = 0;
    const size_t n = xs.size();
    // The shoelace sum gives twice the signed area. Faces seen edge-on come out near zero and
    // cover no pixels, so they are skipped below.
    for (size_t i = 0; i < n; ++i) area += xs[i] * ys[(i + 1) % n] - xs[(i + 1) % n] * ys[i];
    if (std::fabs(area) < 1e-9) continue;
    // The sign makes the edge test accept both windings, in keeping with culling being off.
    const double sign = area > 0 ? 1 : -1;
    // The face's bounding box is cut to the frame, so faces reaching outside cannot write past the
    // mask.
    const int32_t x0 = std::max(0, static_cast<int32_t>(std::floor(*std::min_element(xs.begin(), xs.end()))));
    const int32_t x1 = std::min(kWidth - 1, static_cast<int32_t>(std::ceil(*std::max_element(xs.begin(), xs.end()))));
    const int32_t y0 = std::max(0, static_cast<int32_t>(std::floor(*std::min_element(ys.begin(), ys.end()))));
    const int32_t y1 = std::min(kHeight - 1, static_cast<int32_t>(std::ceil(*std::max_element(ys.begin(), ys.end()))));
    for (int32_t py = y0; py <= y1; ++py)
      for (int32_t px = x0; px <= x1; ++px) {
        // GL samples a pixel at its centre, hence the half.
        const double cx = px + 0.5, cy = py + 0.5;
        bool inside = true;
        for (size_t i = 0; i < n && inside; ++i) {
          const size_t j = (i + 1) % n;
          // Tells on which side of edge i the centre lies. For an edge from (0, 0) to (10, 0) and
          // a centre at (5.5, 0.5) it is 10 * 0.5 = 5, which is inside when the area is positive.
          // A centre exactly on an edge counts as inside.
          const double cross = (xs[j] - xs[i]) * (cy - ys[i]) - (ys[j] - ys[i]) * (cx - xs[i]);
          inside = cross * sign >= 0;
        }
        if (inside) mask[static_cast<size_t>(py) * kWidth + px] = 1;
      }
  }
  return mask;
}

// Shared pixels over pixels set in either mask. Two masks of 1000 pixels sharing 990 give 990 /
// 1010, just above the 0.98 the tests ask for. Two empty masks give 0, so a drawing that never
// appeared cannot pass.
double IoU(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int64_t both = 0, either = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    both += a[i] && b[i];
    either += a[i] || b[i];
  }
  return either == 0 ? 0 : static_cast<double>(both) / static_cast<double>(either);
}

int64_t Mismatch(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int64_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// Columns run from x0 up to but not including x1, and the colour must match exactly.
int64_t Count(const std::vector<uint32_t>& frame, uint32_t colour, int32_t x0 = 0, int32_t x1 = kWidth) {
  int64_t n = 0;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = x0; x < x1; ++x) n += frame[static_cast<size_t>(y) * kWidth + x] == colour;
  return n;
}

// Expected result of blending a colour over the black background. A full channel at alpha 0.5 is
// 127.5 and rounds to 128, where GL may store 127, so callers compare with Near.
uint32_t Rounded(const i3dcolor_t& c, float alpha) {
  auto ch = [&](float v) { return static_cast<uint32_t>(std::lround(v * alpha * 255.0f)); };
  return (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
}

// Allows a difference of one step in each channel separately.
bool Near(uint32_t a, uint32_t b) {
  for (int32_t s = 0; s < 24; s += 8)
    if (std::abs(static_cast<int32_t>((a >> s) & 255) - static_cast<int32_t>((b >> s) & 255)) > 1) return false;
  return true;
}

class I3DDrawing : public ::testing::Test {
 protected:
  // A failed assertion here leaves only this helper, and the calling test runs on. Nearest
  // filtering keeps texels unblended, which the exact colour counts rely on.
  void Load(TI3DModelLoader& loader, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(LoadBytes(loader, bytes));
    for (int32_t s = 0; s < loader.NumTextures(); ++s) {
      glBindTexture(GL_TEXTURE_2D, loader.TextureName(s));
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
  }
  std::vector<uint32_t> DrawCar(TI3DModelLoader& loader, const mobj_t& car, const view_t& view) {
    ClearFrame();
    SetView(view);
    loader.RenderCar(car, kScale, kScale, kScale, 0, 0, 0);
    return ReadFrame();
  }
  // The row selects the entry of carinfo whose skins the car wears.
  static mobj_t Car(int32_t row) {
    mobj_t car{};
    car.carinfo = row;
    car.carid = 0;
    return car;
  }

  // Belongs to the fixture, so it outlives the loaders that the test bodies create and GL is still
  // there when they are destroyed.
  TModelContext context_;
};

TEST_F(I3DDrawing, SilhouettesMatchTheFacesOfEveryCar) {
  for (const auto& [name, bytes] : GeneratedCars()) {
    const refmodel_t ref = ReadReference(bytes);
    TI3DModelLoader loader;
    Load(loader, bytes);
    for (const view_t& view : kViews) {
      SCOPED_TRACE(name + " " + view.name);
      ClearFrame();
      const matrices_t mx = SetView(view);
      EXPECT_EQ(loader.RenderGL(kScale, kScale, kScale, 0, 0, 0) > 0, true);
      const std::vector<uint8_t> drawn = Mask(ReadFrame());
      const std::vector<uint8_t> want = Rasterize(ref, mx, pose_t());
      int64_t covered = 0;
      for (uint8_t v : want) covered += v;
      // Guards the comparison below: with a tiny reference, a few edge pixels would decide the
      // ratio.
      ASSERT_GT(covered, 2000);
      EXPECT_GE(IoU(drawn, want), 0.98);
    }
  }
}

TEST_F(I3DDrawing, UntexturedFacesShowTheirPaletteColour) {
  struct Case {
    uint8_t colour;
    uint8_t flags;
    float alpha;
  };
  const Case cases[] = {{100, 0, 1.0f}, {32, 0, 1.0f}, {255, 0, 1.0f}, {118, 2, 0.5f}, {0, 2, 0.5f}};
  for (const Case& c : cases) {
    std::vector<uint8_t> f = SmallModel({6}, c.colour);
    // Set in the raw bytes before loading, so the flag goes through the loader's own parsing. Flag
    // 2 means half transparency.
    f[8 + 60 + 2] = c.flags;
    TI3DModelLoader loader;
    Load(loader, f);
    ClearFrame();
    SetView(kViews[2]);
    loader.RenderGL(0.002f, 0.002f, 0.002f, 0, 0, 0);
    const std::vector<uint32_t> frame = ReadFrame();
    // The pixel at column 320, row 200, in the middle of the frame.
    const uint32_t got = frame[static_cast<size_t>(kHeight / 2) * kWidth + kWidth / 2];
    EXPECT_TRUE(Near(got, Rounded(I3D_PaletteColor(c.colour), c.alpha)))
        << int(c.colour) << ": " << std::hex << got << " want " << Rounded(I3D_PaletteColor(c.colour), c.alpha);
  }
}

TEST_F(I3DDrawing, WheelsSpinWithTheirTravelAndTheFrontOnesSteer) {
  const std::vector<uint8_t> bytes = GeneratedCars()[0].second;
  const refmodel_t ref = ReadReference(bytes);
  TI3DModelLoader loader;
  Load(loader, bytes);
  // One turn of each wheel (the rear ones are larger).
  double round[4];
  for (int32_t w = 0; w < 4; ++w)
    round[w] = std::fabs(loader.wheelheight[w] / 524288.0 * kScale * 128.0 * loader.HeaderScale(1) * 8.0);

  mobj_t car = Car(0);
  const std::vector<uint32_t> still = DrawCar(loader, car, kViews[0]);
  for (int32_t w = 0; w < 4; ++w) car.wheelturn[w] = round[w];
  EXPECT_EQ(DrawCar(loader, car, kViews[0]), still) << "one turn shows the wheels as they were";
  // Exactly zero is wanted, so a whole turn has to wrap to 0 and not stay at 360.
  for (int32_t w = 0; w < 4; ++w) EXPECT_EQ(loader.wheelspin[w], 0.0f);

  // Half a step of the 14-sided drums, backwards.
  const float half = -360.0f / 28.0f;
  for (int32_t w = 0; w < 4; ++w) car.wheelturn[w] = round[w] * half / 360.0;
  const std::vector<uint8_t> spun = Mask(DrawCar(loader, car, kViews[0]));
  for (int32_t w = 0; w < 4; ++w) EXPECT_NEAR(loader.wheelspin[w], half, 1e-3);
  const matrices_t side = SetView(kViews[0]);
  pose_t pose;
  for (float& s : pose.spin) s = half;
  const std::vector<uint8_t> wantspun = Rasterize(ref, side, pose);
  const std::vector<uint8_t> wantstill = Rasterize(ref, side, pose_t());
  EXPECT_GE(IoU(spun, wantspun), 0.98);
  // The wheels' outlines change little against the whole car, so the ratio above could pass with
  // wheels that never moved. If 30 pixels differ from the turned reference, more than 80 must
  // differ from the one at rest.
  EXPECT_GT(Mismatch(spun, wantstill), 2 * Mismatch(spun, wantspun) + 20) << "the drums turned";

  // A quarter turn of steering turns the front wheels across.
  for (double& t : car.wheelturn) t = 0;
  // A full circle is 2^32, so 2^30 is 90 degrees.
  car.steer = 1 << 30;
  const std::vector<uint8_t> steered = Mask(DrawCar(loader, car, kViews[1]));
  EXPECT_NEAR(loader.steerangle, 90.0f, 1e-5);
  const matrices_t top = SetView(kViews[1]);
  pose_t turned;
  turned.steer = 90;
  const std::vector<uint8_t> wantsteered = Rasterize(ref, top, turned);
  EXPECT_GE(IoU(steered, wantsteered), 0.98);
  EXPECT_GT(Mismatch(steered, Rasterize(ref, top, pose_t())), 3 * Mismatch(steered, wantsteered) + 200);

  // A plain drawing afterwards keeps the angles the car drawing left.
  ClearFrame();
  SetView(kViews[1]);
  loader.RenderGL(kScale, kScale, kScale, 0, 0, 0);
  EXPECT_EQ(Mask(ReadFrame()), steered);
}

TEST_F(I3DDrawing, EachCarWearsItsOwnSkinWhileItDraws) {
  // Row 1 dresses the body material f_1_4 of CAR0N0A.I3D in f_1_4_01_03.png.
  ASSERT_STREQ(carinfo[1].model, "CAR0N0A.I3D");
  ASSERT_STREQ(carinfo[1].material1, "f_1_4");
  // A single flat colour lets the skin be recognised by counting pixels. The check on the model's
  // own drawing below makes sure that this colour does not occur there already.
  constexpr uint32_t kSkin = 0x12EF56;
  context_.Write(carinfo[1].skin1, MakeRGBPNG(64, 64, std::vector<uint32_t>(64 * 64, kSkin)));
  TI3DModelLoader loader;
  Load(loader, GeneratedCars()[0].second);
  ClearFrame();
  SetView(kViews[1]);
  loader.RenderGL(kScale, kScale, kScale, 0, 0, 0);
  const std::vector<uint32_t> own = ReadFrame();
  ASSERT_EQ(Count(own, kSkin), 0);

  const std::vector<uint32_t> skinned = DrawCar(loader, Car(1), kViews[1]);
  EXPECT_GT(Count(skinned, kSkin), 2000);
  // Drawn right after the skinned car, so this also shows that the model's texture was put back.
  EXPECT_EQ(DrawCar(loader, Car(0), kViews[1]), own) << "an empty skin keeps the model's texture";

  // Two cars of one model in one frame, each in its own skin.
  ClearFrame();
  // The shifts of 0.2 put the cars' centres at columns 160 and 480, one in each half of the frame.
  // SetView does not clear, so the first car stays.
  SetView(kViews[1], -0.2f);
  loader.RenderCar(Car(1), kScale, kScale, kScale, 0, 0, 0);
  SetView(kViews[1], 0.2f);
  loader.RenderCar(Car(0), kScale, kScale, kScale, 0, 0, 0);
  const std::vector<uint32_t> two = ReadFrame();
  EXPECT_GT(Count(two, kSkin, 0, kWidth / 2), 2000);
  EXPECT_EQ(Count(two, kSkin, kWidth / 2, kWidth), 0);

  // Row 2's skin picture does not exist: looked for once, and the body is
  // drawn in its material colour.
  const int32_t known = I3D_NumSkinTextures();
  const std::vector<uint32_t> missing = DrawCar(loader, Car(2), kViews[1]);
  // The failed lookup adds an entry too, and the second drawing must find it and not add another.
  EXPECT_EQ(I3D_NumSkinTextures(), known + 1);
  EXPECT_EQ(DrawCar(loader, Car(2), kViews[1]), missing);
  EXPECT_EQ(I3D_NumSkinTextures(), known + 1);
  const uint8_t body = ReadReference(GeneratedCars()[0].second).materials[2].colour;
  int64_t painted = 0;
  for (uint32_t p : missing) painted += Near(p, Rounded(I3D_PaletteColor(body), 1.0f));
  EXPECT_GT(painted, 2000);
}


// Every face on its own as one GL polygon, corner by corner through the
// loader's accessors and the wheel matrices of its drawing: the plain
// immediate-mode drawing the loader's batched one must match pixel for pixel.
// names gives the texture of each slot (the car's skins in place).
void DrawFaceByFace(const TI3DModelLoader& m, const std::vector<uint32_t>& names, const float p[6]) {
  auto place = [&](int32_t x, int32_t y, int32_t z, float out[3]) {
    const int32_t v[3] = {x, y, z};
    // Kept in double until the final cast, so a coordinate is rounded to float once.
    double r[3];
    for (int32_t a = 0; a < 3; ++a)
      r[a] = (v[a] - static_cast<double>(m.HeaderCentre(a))) * (m.HeaderScale(a) / static_cast<double>(524288)) * p[a];
    out[0] = static_cast<float>(r[0] + p[3]);
    out[1] = static_cast<float>(r[1] + p[4]);
    // The mirroring comes before the offset, so p[5] moves the model along the drawn z axis.
    out[2] = static_cast<float>(-r[2] + p[5]);
  };
  for (int32_t i = 0; i < m.FaceCount(); ++i) {
    if (!m.FaceVisible(i) || m.CornerCount(i) < 3) continue;
    const int8_t slot = m.FaceTextureSlot(i);
    // A face without a slot, a slot beyond the list and a texture name of 0 all end in the palette
    // colour.
    const uint32_t name = slot >= 0 && static_cast<size_t>(slot) < names.size() ? names[static_cast<size_t>(slot)] : 0;
    if (name != 0) {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, name);
      glColor4f(1, 1, 1, 1);
    } else {
      glDisable(GL_TEXTURE_2D);
      const i3dcolor_t c = I3D_PaletteColor(m.FaceColour(i));
      glColor4f(c.r, c.g, c.b, (m.FaceMaterialFlags(i) & 2) != 0 ? 0.5f : 1.0f);
    }
    const int32_t w = m.HasWheels() && i < 64 ? i / 16 : -1;
    glPushMatrix();
    if (w >= 0) {
      float c[3];
      // The pivot goes through the same placement as the vertices, so it stays right under uneven
      // scales and offsets.
      place(m.wheelcentre[w][0], m.wheelcentre[w][1], m.wheelcentre[w][2], c);
      glTranslatef(c[0], c[1], c[2]);
      // GL applies the last call to the vertices first: the wheel moves to the origin, spins,
      // steers and moves back, as in Rasterize.
      if (w < 2) glRotatef(m.steerangle, 0, 1, 0);
      glRotatef(m.wheelspin[w], 1, 0, 0);
      glTranslatef(-c[0], -c[1], -c[2]);
    }
    glBegin(GL_POLYGON);
    for (int32_t k = 0; k < m.CornerCount(i); ++k) {
      int32_t x, y, z, s, t;
      m.CornerVertex(i, k, x, y, z);
      m.CornerTexCoord(i, k, s, t);
      float v[3];
      place(x, y, z, v);
      // 2^24 units span the texture once, and s runs backwards: an s of 8388608 becomes -0.5.
      glTexCoord2f(-static_cast<float>(s) / 16777216.0f, static_cast<float>(t) / 16777216.0f);
      glVertex3f(v[0], v[1], v[2]);
    }
    glEnd();
    glPopMatrix();
  }
  glEnable(GL_TEXTURE_2D);
}

TEST_F(I3DDrawing, BatchedDrawingEqualsFaceByFaceDrawing) {
  // Cars with and without a skin, turned wheels, a second placement of one
  // model, and a patch applied after the model was drawn once.
  struct Case {
    const char* what;
    size_t car;
    int32_t row;
    double turn;
    int32_t steer;
    float p[6];
    bool patch;
  };
  const Case cases[] = {
      {"plain", 0, 0, 0, 0, {kScale, kScale, kScale, 0, 0, 0}, false},
      {"skinned and turned", 0, 1, 3.3, 1 << 28, {kScale, kScale, kScale, 0, 0, 0}, false},
      {"missing skin", 0, 2, -1.7, -(1 << 29), {kScale, kScale, kScale, 0, 0, 0}, false},
      {"other placement", 3, 3, 0.4, 1 << 27, {kScale * 1.5f, kScale, kScale * 0.8f, 0.05f, -0.02f, 0.1f}, false},
      {"patched after drawing", 5, 5, 0, 0, {kScale, kScale, kScale, 0, 0, 0}, true},
  };
  constexpr uint32_t kSkin = 0x3377AA;
  context_.Write(carinfo[1].skin1, MakeRGBPNG(64, 64, std::vector<uint32_t>(64 * 64, kSkin)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_LT(c.car, GeneratedCars().size());
    // A new loader for each case keeps the patches of one from reaching the next.
    TI3DModelLoader loader;
    Load(loader, GeneratedCars()[c.car].second);
    // The patches below name faces 70 and 75, which also lie past the 64 wheel faces.
    ASSERT_GT(loader.FaceCount(), 75);
    mobj_t car = Car(c.row);
    for (double& t : car.wheelturn) t = c.turn;
    car.steer = c.steer;
    for (const view_t& view : kViews) {
      SCOPED_TRACE(view.name);
      if (c.patch) {
        // Drawing before patching makes the loader prepare its batches from the old faces, so a
        // patch that failed to refresh them would show. Later views start from the already patched
        // model.
        ClearFrame();
        SetView(view);
        loader.RenderGL(kScale, kScale, kScale, 0, 0, 0);
        i3dpatch_t patch;
        patch.face = 70;
        patch.corner = 1;
        patch.visible = true;
        loader.ApplyPatch(patch);
        i3dpatch_t hide;
        hide.face = 75;
        hide.visible = false;
        loader.ApplyPatch(hide);
      }
      ClearFrame();
      SetView(view);
      // Has to come before DrawFaceByFace, which reads the wheel angles this call leaves in the
      // loader.
      loader.RenderCar(car, c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5]);
      const std::vector<uint32_t> batched = ReadFrame();
      ClearFrame();
      SetView(view);
      // The skins of the car's row in their materials' slots.
      std::vector<uint32_t> names;
      for (int32_t slot = 0; slot < loader.NumTextures(); ++slot) names.push_back(loader.TextureName(slot));
      const carinfo_t& row = carinfo[c.row];
      // A null or empty skin leaves the model's texture in its slot. If both materials shared a
      // slot, the second skin would win.
      for (const auto& [material, skin] : {std::pair{row.material1, row.skin1}, std::pair{row.material2, row.skin2}})
        for (int32_t mat = 0; mat < loader.MaterialCount(); ++mat)
          if (skin != nullptr && skin[0] != '\0' && material != nullptr && loader.MaterialName(mat) == material &&
              loader.MaterialTextureSlot(mat) >= 0)
            names[static_cast<size_t>(loader.MaterialTextureSlot(mat))] = I3D_GetSkinTexture(skin);
      DrawFaceByFace(loader, names, c.p);
      const std::vector<uint32_t> faces = ReadFrame();
      // Some background and at least 2000 painted pixels are required, since two blank frames
      // would also be equal.
      EXPECT_GT(Count(batched, 0), 0);
      EXPECT_LT(Count(batched, 0), static_cast<int64_t>(batched.size()) - 2000);
      int64_t differ = 0;
      for (size_t i = 0; i < faces.size(); ++i) differ += faces[i] != batched[i];
      EXPECT_EQ(differ, 0);
    }
  }
}

TEST_F(I3DDrawing, TwoCarsOfOneModelInOneFrameEqualFaceByFaceDrawing) {
  // One model drawn twice into one frame from its one prepared drawing: the
  // first car in its skin with its wheels turned one way, the second in the
  // model's own texture with its wheels turned the other.
  constexpr uint32_t kSkin = 0x5522CC;
  context_.Write(carinfo[1].skin1, MakeRGBPNG(64, 64, std::vector<uint32_t>(64 * 64, kSkin)));
  TI3DModelLoader loader;
  Load(loader, GeneratedCars()[0].second);
  ASSERT_TRUE(loader.HasWheels());
  struct placed_t {
    int32_t row;
    double turn;
    int32_t steer;
    float shift;
  };
  // The steering values are 22.5 and -45 degrees.
  const placed_t placed[] = {{1, 2.6, 1 << 28, -0.2f}, {0, -0.9, -(1 << 29), 0.2f}};
  const float p[6] = {kScale, kScale, kScale, 0, 0, 0};
  for (const view_t& view : kViews) {
    SCOPED_TRACE(view.name);
    ClearFrame();
    for (const placed_t& c : placed) {
      mobj_t car = Car(c.row);
      for (double& t : car.wheelturn) t = c.turn;
      car.steer = c.steer;
      SetView(view, c.shift);
      loader.RenderCar(car, p[0], p[1], p[2], p[3], p[4], p[5]);
    }
    const std::vector<uint32_t> batched = ReadFrame();
    ClearFrame();
    for (const placed_t& c : placed) {
      // After the batched pass the loader holds the second car's angles, so they are set again for
      // each car here.
      for (int32_t w = 0; w < 4; ++w) loader.wheelspin[w] = loader.SpinAngle(w, c.turn, p[0]);
      loader.steerangle = TI3DModelLoader::SteerAngle(c.steer);
      std::vector<uint32_t> names;
      for (int32_t slot = 0; slot < loader.NumTextures(); ++slot) names.push_back(loader.TextureName(slot));
      const carinfo_t& row = carinfo[c.row];
      for (int32_t mat = 0; mat < loader.MaterialCount(); ++mat)
        if (row.skin1 != nullptr && row.skin1[0] != '\0' && loader.MaterialName(mat) == row.material1 &&
            loader.MaterialTextureSlot(mat) >= 0)
          names[static_cast<size_t>(loader.MaterialTextureSlot(mat))] = I3D_GetSkinTexture(row.skin1);
      SetView(view, c.shift);
      DrawFaceByFace(loader, names, p);
    }
    const std::vector<uint32_t> faces = ReadFrame();
    // Equality alone would miss a skin wrongly kept by both drawings, so the top view also checks
    // that the skin's colour stays in the left half.
    if (&view == &kViews[1]) {
      EXPECT_GT(Count(batched, kSkin, 0, kWidth / 2), 2000);
      EXPECT_EQ(Count(batched, kSkin, kWidth / 2, kWidth), 0);
    }
    int64_t differ = 0;
    for (size_t i = 0; i < faces.size(); ++i) differ += faces[i] != batched[i];
    EXPECT_EQ(differ, 0);
  }
}

}  // namespace
}  // namespace quarn
