// The 3D light map on the offscreen context: cells and texels that lights
// and shadows write, the box that follows the camera, the reset of last
// tic's regions, the uploads, the export command, and lit pixels of walls,
// floors and sprites in a scene.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <string>
#include <vector>

#include "base/c_cmds.h"
#include "base/m_defs.h"
#include "opengl/gl_lightmaps.h"
#include "opengl/gl_render.h"
#include "opengl/gl_sprites.h"
#include "opengl/r_dynlights.h"
#include "platform/sys_video.h"
#include "play/p_tick.h"
#include "scene_fixture.h"

namespace quarn {
namespace {

using test::frame_t;

constexpr fixed_t U = FRACUNIT;

// A light record owned by the test.
gllightvalues_t Light(float r, float g, float b, float size, bool shadow = false) {
  gllightvalues_t l;
  l.r = r;
  l.g = g;
  l.b = b;
  l.size = size;
  l.shadow = shadow ? 1 : 0;
  return l;
}

struct texel_t {
  int32_t r, g, b;
  bool operator==(const texel_t& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& s, const texel_t& t) { return s << "(" << t.r << "," << t.g << "," << t.b << ")"; }

// One hall, map x -64..1024, y -512..512, floor 0, ceiling 256, light 255;
// the far wall is navy (0, 64, 128).
class LightMaps : public test::TSceneTest {
 protected:
  void SetUp() override {
    TSceneTest::SetUp();
    AddSolidTexture("WALL1", test::C_NAVY);
    AddFlat("FLOOR1", test::C_GREY);
    test::TMapWriter m;
    const int32_t s = m.Sector(0, 256);
    m.sectors.back().light = 255;
    m.Room({{-64, -512}, {-64, 512}, {1024, 512}, {1024, -512}}, s);
    ASSERT_TRUE(Load(m));
    gl_uselightmaps = true;
    ASSERT_TRUE(gllightmapspossible);
    activetexture_ = reinterpret_cast<void (*)(GLenum)>(Sys_GLGetProcAddress("glActiveTextureARB"));
    ASSERT_NE(activetexture_, nullptr);
    leveltime = 0;
    numlightdiscs = 0;
  }
  void TearDown() override {
    numlightdiscs = 0;
    gl_uselightmaps = false;
    leveltime = 0;
    TSceneTest::TearDown();
  }
  // The camera at a GL point looking along the yaw; the discs are the
  // list of this frame.
  static void Camera(float x, float height, float y, float yaw, float pitch = 0) {
    glcamera.x = x;
    glcamera.height = height;
    glcamera.y = y;
    glcamera.yaw = yaw;
    glcamera.pitch = pitch;
  }
  static void Discs(const std::vector<gllightdisc_t>& discs) {
    gllightdiscs.assign(discs.begin(), discs.end());
    numlightdiscs = static_cast<int32_t>(discs.size());
  }
  // One pass of the scene's light-map steps at the current level time.
  static void Pass() {
    gly_BeginLightMapPass();
    gly_EndLightMapPass();
  }
  // The light-map volume read back from unit 1.
  std::vector<uint8_t> Volume() {
    std::vector<uint8_t> v(static_cast<size_t>(LIGHTMAPBUFFERSIZE));
    activetexture_(GL_TEXTURE1_ARB);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RGBA, GL_UNSIGNED_BYTE, v.data());
    activetexture_(GL_TEXTURE0_ARB);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return v;
  }
  static texel_t TexelAt(const std::vector<uint8_t>& v, int32_t x, int32_t y, int32_t z) {
    const size_t at = (static_cast<size_t>(z) * 64 * 256 + static_cast<size_t>(y) * 256 + x) * 4;
    return {v[at], v[at + 1], v[at + 2]};
  }
  // The GL point of the lower corner of cell (x, y, z).
  static void CellCorner(int32_t x, int32_t y, int32_t z, float& gx, float& gy, float& gz) {
    gx = lightmaporigin[0] + x / 8.0f;
    gy = lightmaporigin[1] + y / 8.0f;
    gz = lightmaporigin[2] + z / 8.0f;
  }
  static gllightdisc_t DiscAtCell(const gllightvalues_t* l, int32_t x, int32_t y, int32_t z) {
    gllightdisc_t d;
    d.light = l;
    CellCorner(x, y, z, d.x, d.y, d.z);
    return d;
  }
  // A pass with nothing lit, the camera at GL (0, 0.25, 0) looking east
  // (yaw 270), puts the box at (-31, -3.75, -16): cell 232, 34, 128 is GL
  // (-2, 0.5, 0), map (256, 0, 64), inside the hall.
  void PlaceBox() {
    Camera(0, 0.25f, 0, 270);
    Discs({});
    ++leveltime;
    Pass();
    ASSERT_FLOAT_EQ(lightmaporigin[0], -31);
    ASSERT_FLOAT_EQ(lightmaporigin[1], -3.75f);
    ASSERT_FLOAT_EQ(lightmaporigin[2], -16);
  }

  void (*activetexture_)(GLenum) = nullptr;
};

TEST_F(LightMaps, AColouredLightFillsItsInnerRadiusAndHalfItsRing) {
  PlaceBox();
  const gllightvalues_t red = Light(1, 0, 0, 0.5f);  // size 64 map units
  Discs({DiscAtCell(&red, 232, 34, 128)});
  ++leveltime;
  Pass();
  struct Case {
    int32_t dx, dy, dz;
    float sum;
    int32_t lights;
    texel_t texel;
  };
  const Case cases[] = {
      {0, 0, 0, 1, 1, {255, 128, 128}},     {3, 0, 0, 1, 1, {255, 128, 128}},
      {-3, 2, 0, 1, 1, {255, 128, 128}},    {4, 0, 0, 0.5f, 1, {192, 128, 128}},
      {0, 0, -4, 0.5f, 1, {192, 128, 128}}, {5, 0, 0, 0, 0, {128, 128, 128}},
      {3, 3, 0, 0, 0, {128, 128, 128}},     {4, 1, 0, 0, 0, {128, 128, 128}},
  };
  const std::vector<uint8_t> v = Volume();
  for (const Case& c : cases) {
    const lightmapcell_t* cell = gly_LightMapCell(232 + c.dx, 34 + c.dy, 128 + c.dz);
    ASSERT_NE(cell, nullptr);
    EXPECT_FLOAT_EQ(cell->r, c.sum) << c.dx << "," << c.dy << "," << c.dz;
    EXPECT_FLOAT_EQ(cell->g, 0);
    EXPECT_EQ(cell->lights, c.lights) << c.dx << "," << c.dy << "," << c.dz;
    EXPECT_EQ(TexelAt(v, 232 + c.dx, 34 + c.dy, 128 + c.dz), c.texel) << c.dx << "," << c.dy << "," << c.dz;
  }
  // The volume has no alpha of its own.
  EXPECT_EQ(v[3], 255);
  ASSERT_EQ(gly_NumLightMapRegions(), 1);
  const lightmapregion_t& r = *gly_LightMapRegion(0);
  EXPECT_EQ(r.x1, 228);
  EXPECT_EQ(r.x2, 236);
  EXPECT_EQ(r.z1, 124);
  EXPECT_EQ(r.z2, 132);
  EXPECT_EQ(r.w, 9);
}

TEST_F(LightMaps, ALightOfSizeZeroLightsTheCellsItsCornerTouches) {
  PlaceBox();
  const gllightvalues_t white = Light(1, 1, 1, 0);
  Discs({DiscAtCell(&white, 232, 34, 128)});
  ++leveltime;
  Pass();
  int32_t lit = 0;
  for (int32_t x = 228; x <= 236; ++x)
    for (int32_t y = 30; y <= 38; ++y)
      for (int32_t z = 124; z <= 132; ++z) {
        const bool near = std::abs(x - 232) <= 1 && std::abs(y - 34) <= 1 && std::abs(z - 128) <= 1;
        const lightmapcell_t* cell = gly_LightMapCell(x, y, z);
        EXPECT_EQ(cell->lights, near ? 1 : 0) << x << "," << y << "," << z;
        lit += cell->lights;
      }
  EXPECT_EQ(lit, 27);
}

TEST_F(LightMaps, ShadowsDarkenFromBelowTheFloorToHalfTheirRadius) {
  PlaceBox();
  // A shadow of radius 1 GL unit standing on the floor at GL (-2, 0, 0).
  std::vector<gllightvalues_t> shadows;
  for (int32_t i = 0; i < 9; ++i) shadows.push_back(Light(0, 0, 0, 1.0f + i / 1024.0f, true));
  const int32_t bases[9] = {112, 96, 80, 64, 48, 32, 16, 16, 16};
  for (int32_t n = 1; n <= 9; ++n) {
    std::vector<gllightdisc_t> discs;
    for (int32_t i = 0; i < n; ++i) {
      gllightdisc_t d = DiscAtCell(&shadows[static_cast<size_t>(i)], 232, 32, 128);
      d.y = 0;
      discs.push_back(d);
    }
    Discs(discs);
    ++leveltime;
    Pass();
    // Cell 235, 34, 122 lies in the ring of each: one count per shadow.
    const lightmapcell_t* ring = gly_LightMapCell(235, 34, 122);
    EXPECT_EQ(ring->shadows, n);
    EXPECT_EQ(ring->lights, 0);
    const std::vector<uint8_t> v = Volume();
    EXPECT_EQ(TexelAt(v, 235, 34, 122), (texel_t{bases[n - 1], bases[n - 1], bases[n - 1]})) << n;
    // The inner cells count twice.
    EXPECT_EQ(gly_LightMapCell(232, 34, 128)->shadows, 2 * n);
    // Heights: the floor is 4 map units below GL 0, cell 29 (GL -0.125)
    // holds it; half the radius above the centre is cell 34.
    ASSERT_EQ(gly_NumLightMapRegions(), n);
    EXPECT_EQ(gly_LightMapRegion(0)->y1, 29);
    EXPECT_EQ(gly_LightMapRegion(0)->y2, 34);
    EXPECT_EQ(gly_LightMapCell(232, 28, 128)->shadows, 0);
    EXPECT_EQ(gly_LightMapCell(232, 35, 128)->shadows, 0);
  }
}

TEST_F(LightMaps, RepeatedEntriesCountOnceAndOutsideCentresNotAtAll) {
  PlaceBox();
  const gllightvalues_t red = Light(1, 0, 0, 0.5f);
  const gllightvalues_t blue = Light(0, 0, 1, 2.0f);
  gllightdisc_t a = DiscAtCell(&red, 232, 34, 128);
  gllightdisc_t b = DiscAtCell(&red, 233, 34, 128);
  // A centre 1/16 outside the box on x, its radius reaching far in.
  gllightdisc_t outside = DiscAtCell(&blue, 0, 34, 128);
  outside.x -= 1.0f / 16;
  struct Case {
    const char* what;
    std::vector<gllightdisc_t> discs;
    int32_t lights;
    int32_t regions;
  };
  const Case cases[] = {
      {"twice in a row", {a, a}, 1, 1},
      {"apart in the list", {a, b, a}, 3, 3},
      {"two places", {a, b}, 2, 2},
      {"outside the box", {outside}, 0, 0},
  };
  for (const Case& c : cases) {
    Discs(c.discs);
    ++leveltime;
    Pass();
    EXPECT_EQ(gly_LightMapCell(232, 34, 128)->lights, c.lights) << c.what;
    EXPECT_EQ(gly_NumLightMapRegions(), c.regions) << c.what;
    EXPECT_EQ(gly_LightMapCell(2, 34, 128)->lights, 0) << c.what;
  }
}

TEST_F(LightMaps, TheBoxMovesOnTheLatticeTowardsTheQuarterInView) {
  struct Case {
    float yaw, pitch;
    float ox, oy, oz;  // with the camera at GL (0.3, 0.3, 0.3)
  };
  // Centred: snap(0.3 - 16) from -31 is -15.75, snap(0.3 - 4) from -3.75
  // is -3.75 (-3.7 is not a step away), and so on.
  const Case cases[] = {
      {45, 0, -15.75f, -3.75f, -30.75f},  {45.5f, 0, -0.75f, -3.75f, -15.75f},
      {135, 0, -0.75f, -3.75f, -15.75f},  {135.5f, 0, -15.75f, -3.75f, -0.75f},
      {225, 0, -15.75f, -3.75f, -0.75f},  {225.5f, 0, -30.75f, -3.75f, -15.75f},
      {-45, 0, -15.75f, -3.75f, -30.75f}, {-45.5f, 0, -30.75f, -3.75f, -15.75f},
      {270, 25, -30.75f, -6.75f, -15.75f}, {270, -25, -30.75f, -0.75f, -15.75f},
      {270, 24.9f, -30.75f, -3.75f, -15.75f},
  };
  for (const Case& c : cases) {
    PlaceBox();
    Camera(0.3f, 0.3f, 0.3f, c.yaw, c.pitch);
    ++leveltime;
    Pass();
    EXPECT_FLOAT_EQ(lightmaporigin[0], c.ox) << c.yaw << " " << c.pitch;
    EXPECT_FLOAT_EQ(lightmaporigin[1], c.oy) << c.yaw << " " << c.pitch;
    EXPECT_FLOAT_EQ(lightmaporigin[2], c.oz) << c.yaw << " " << c.pitch;
    // Within the tic the box stays.
    Camera(5, 1, 5, 0, 0);
    Pass();
    EXPECT_FLOAT_EQ(lightmaporigin[0], c.ox) << c.yaw;
  }
}

TEST_F(LightMaps, TheNextTicPutsLastTicsRegionsBackAndOneTicUploadsOnce) {
  PlaceBox();
  const int32_t created = lightmapimageuploads;
  const gllightvalues_t red = Light(1, 0, 0, 0.5f);
  Discs({DiscAtCell(&red, 232, 34, 128), DiscAtCell(&red, 200, 34, 128)});
  ++leveltime;
  Pass();
  EXPECT_EQ(TexelAt(Volume(), 200, 34, 128), (texel_t{255, 128, 128}));
  // A second frame of the same tic rebuilds and uploads nothing.
  const int32_t patched = lightmapsubuploads;
  Discs({});
  Pass();
  EXPECT_EQ(lightmapsubuploads, patched);
  EXPECT_EQ(gly_LightMapCell(232, 34, 128)->lights, 1);
  // The next tic without lights: both regions grey again, their cells zero.
  ++leveltime;
  Pass();
  EXPECT_EQ(lightmapsubuploads, patched + 2);
  EXPECT_EQ(gly_NumLightMapRegions(), 0);
  const std::vector<uint8_t> v = Volume();
  for (int32_t x : {200, 232}) {
    EXPECT_EQ(gly_LightMapCell(x, 34, 128)->lights, 0) << x;
    EXPECT_FLOAT_EQ(gly_LightMapCell(x, 34, 128)->r, 0) << x;
    EXPECT_EQ(TexelAt(v, x, 34, 128), (texel_t{128, 128, 128})) << x;
  }
  // The volume was made once, by the first pass of the window.
  EXPECT_EQ(lightmapimageuploads, created);
}

TEST_F(LightMaps, ALightLargerThanTheBoxFillsItWithinItsSector) {
  PlaceBox();
  // SIZE 1000000000 in map units.
  const gllightvalues_t red = Light(1, 0, 0, 1e9f / 128);
  Discs({DiscAtCell(&red, 232, 34, 128)});
  ++leveltime;
  Pass();
  ASSERT_EQ(gly_NumLightMapRegions(), 1);
  const lightmapregion_t& r = *gly_LightMapRegion(0);
  // x and z over the whole box; the height from 4 units below the floor to
  // 4 above the ceiling (GL -0.03125 .. 2.03125 from -3.75).
  EXPECT_EQ(r.x1, 0);
  EXPECT_EQ(r.x2, 255);
  EXPECT_EQ(r.z1, 0);
  EXPECT_EQ(r.z2, 255);
  EXPECT_EQ(r.y1, 29);
  EXPECT_EQ(r.y2, 46);
  EXPECT_EQ(gly_LightMapCell(0, 29, 255)->lights, 1);
  EXPECT_EQ(gly_LightMapCell(0, 47, 255)->lights, 0);
  EXPECT_EQ(TexelAt(Volume(), 255, 46, 0), (texel_t{255, 128, 128}));
}

TEST_F(LightMaps, ALightInAClosedSectorAddsNoRegion) {
  test::TMapWriter m;
  const int32_t s = m.Sector(128, 0);
  m.sectors.back().light = 255;
  m.Room({{-64, -512}, {-64, 512}, {1024, 512}, {1024, -512}}, s);
  ASSERT_TRUE(Load(m));
  PlaceBox();
  const gllightvalues_t red = Light(1, 0, 0, 0.5f);
  Discs({DiscAtCell(&red, 232, 34, 128)});
  ++leveltime;
  Pass();
  EXPECT_EQ(gly_NumLightMapRegions(), 0);
  EXPECT_EQ(gly_LightMapCell(232, 34, 128)->lights, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(LightMaps, TheExportWritesTheGridAsTextInsideTheDataFolder) {
  auto exported = [](const std::string& name) {
    std::ifstream in("DATA/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  // Before any pass the grid is empty.
  ASSERT_TRUE(C_ExecuteCmd("vox_exportlightmap empty.txt"));
  std::string want = "256\r\n";
  for (int32_t i = 0; i < 65536; ++i) want += "skip 256\r\n";
  EXPECT_EQ(exported("empty.txt"), want);

  PlaceBox();
  const gllightvalues_t red = Light(1, 0, 0, 0.5f);
  const gllightvalues_t blue = Light(0, 0, 1, 0.5f);
  // Red and blue overlapping in cell 232, 34, 128; blue at 233, 40, 0.
  Discs({DiscAtCell(&red, 232, 34, 128), DiscAtCell(&blue, 232, 34, 131), DiscAtCell(&blue, 233, 40, 0)});
  ++leveltime;
  Pass();
  ASSERT_TRUE(C_ExecuteCmd("vox_exportlightmap lit.txt"));
  TDStringList lines;
  lines.SetTextStr(exported("lit.txt"));
  ASSERT_EQ(lines.Count(), 65537);
  // The line of x, height y is 1 + (255 - x) x 256 + (255 - y).
  auto line = [&](int32_t x, int32_t y) { return lines.Get(1 + (255 - x) * 256 + (255 - y)); };
  EXPECT_EQ(line(232, 100), "skip 256");
  EXPECT_EQ(line(0, 34), "skip 256");
  const std::string row = line(232, 34);
  // Leading zeros up to z 124, then every value: red 255, red and blue
  // 255 + 255 x 65536, blue 255 x 65536, the ring halves 128.
  ASSERT_EQ(row.rfind("skip 124  ", 0), 0u) << row.substr(0, 80);
  EXPECT_NE(row.find(" 16711935 "), std::string::npos);
  EXPECT_NE(row.find(" 255 "), std::string::npos);
  EXPECT_NE(row.find(" 16711680"), std::string::npos);
  // A line lit from z 0 on has no skip.
  EXPECT_EQ(line(233, 40).rfind(" 16711680 ", 0), 0u) << line(233, 40).substr(0, 40);

  struct Case {
    std::string argument;
    const char* message;
  };
  const Case refused[] = {
      {"", "Please specify the output filename"},
      {"..\\x", "..\\x must stay inside the DATA folder"},
      {"/tmp/x", "/tmp/x must stay inside the DATA folder"},
      {"C:\\x", "C:\\x must stay inside the DATA folder"},
      {"sub\\..\\..\\x", "sub\\..\\..\\x must stay inside the DATA folder"},
  };
  for (const Case& c : refused) {
    test::TPrintedText printed;
    ASSERT_TRUE(C_ExecuteCmd("vox_exportlightmap " + c.argument));
    EXPECT_NE(printed.Take().find(c.message), std::string::npos) << c.argument;
  }
  // A folder's name cannot be written over.
  std::filesystem::create_directories("DATA/folder");
  {
    test::TPrintedText printed;
    C_ExecuteCmd("vox_exportlightmap folder");
    EXPECT_NE(printed.Take().find("Can not write"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory("DATA/folder"));
  }
  // Lines from game data may not write files.
  {
    test::TPrintedText printed;
    TCmdOriginScope scope(CO_DATA);
    C_ExecuteCmd("vox_exportlightmap fromdata.txt");
    EXPECT_FALSE(std::filesystem::exists("DATA/fromdata.txt"));
  }
}

}  // namespace
}  // namespace quarn
