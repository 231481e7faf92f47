// Lights in drawn scenes: a thing's LIGHTDEF light brightens the wall, the
// floor and the sprites around it through the light map, each at its own
// place; glowing things get the light-boost halo unless light definitions
// were read; state lights are collected only near the view.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/m_defs.h"
#include "definitions/info.h"
#include "opengl/gl_lightmaps.h"
#include "opengl/gl_render.h"
#include "opengl/gl_sprites.h"
#include "opengl/r_data.h"
#include "opengl/r_dynlights.h"
#include "opengl/r_things.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"
#include "play/p_tick.h"
#include "play/r_defs.h"
#include "scene_fixture.h"

namespace quarn {
namespace {

using test::frame_t;

constexpr fixed_t U = FRACUNIT;
constexpr int32_t LAMPTYPE = 7;

// The hall of the light-map tests with a navy far wall at x 1024 and a grey
// floor at `floor`; sprite BLOB frame A is a navy 32 x 64 picture standing
// on its origin, frame B a 2 x 2 speck.
class LitScene : public test::TSceneTest {
 protected:
  void SetUp() override {
    TSceneTest::SetUp();
    AddSolidTexture("WALL1", test::C_NAVY);
    AddFlat("FLOOR1", test::C_NAVY);
    auto patch = [](int32_t w, int32_t h, uint8_t colour) {
      std::vector<std::vector<test::post_t>> columns;
      for (int32_t x = 0; x < w; ++x) columns.push_back({{0, test::bytes_t(static_cast<size_t>(h), colour)}});
      const test::bytes_t b = test::MakePatch(w, h, w / 2, h, columns);
      return std::string(b.begin(), b.end());
    };
    spritelumps_ = {{"BLOBA0", patch(32, 64, test::C_NAVY)}, {"BLOBB0", patch(2, 2, test::C_NAVY)}};
    LoadHall(0);
    std::memset(static_cast<void*>(&info_), 0, sizeof info_);
    std::strncpy(info_.name, "Lamp", sizeof info_.name);
    info_.radius = 16 * U;
    uselightboost = true;
    gl_drawshadows = false;
    gl_drawposindicators = false;
    R_ShutDownDynamicLights();
  }
  void TearDown() override {
    if (sectors != nullptr) sectors[0].thinglist = nullptr;
    things_.clear();
    R_ShutDownDynamicLights();
    R_ShutDownSprites();
    sprites.clear();
    gl_uselightmaps = false;
    viewfixedcolormapnum = 0;
    leveltime = 0;
    R_FreeSpriteLumpCache();
    TSceneTest::TearDown();
  }
  void LoadHall(int32_t floor) {
    test::TMapWriter m;
    const int32_t s = m.Sector(floor, floor + 256);
    m.sectors.back().light = 255;
    m.Room({{-64, -512}, {-64, 512}, {1024, 512}, {1024, -512}}, s);
    ASSERT_TRUE(Load(m));
    R_InitSpriteLumps();
    const int32_t names[] = {Info_PackSpriteName("BLOB"), 0};
    R_InitSprites(names);
  }
  // The states' light: a white point light of the size, `height` map units
  // above the thing.
  void DefineLamp(int32_t size, int32_t height) {
    SC_ParceDynamicLight("pointlight LAMP { color 1 1 1 size " + std::to_string(size) + " offset 0 " +
                         std::to_string(height) + " 0 }");
    lampstate_.dynamiclights = std::make_unique<TStateBindingList>();
    lampstate_.dynamiclights->push_back(std::make_unique<TLightStateBinding>(LAMPTYPE, R_FindLightDef("LAMP")));
  }
  mobj_t* Thing(double x, double y, int32_t frame, bool lamp) {
    things_.push_back(std::make_unique<mobj_t>());
    mobj_t* mo = things_.back().get();
    std::memset(static_cast<void*>(mo), 0, sizeof(mobj_t));
    mo->x = static_cast<fixed_t>(x * U);
    mo->y = static_cast<fixed_t>(y * U);
    mo->subsector = R_PointInSubSector(mo->x, mo->y);
    mo->z = mo->floorz = mo->subsector->sector->floorheight;
    mo->frame = frame | 0x8000;
    mo->scale = U;
    mo->alpha = U;
    mo->info = &info_;
    mo->type = LAMPTYPE;
    if (lamp) mo->state = &lampstate_;
    mobj_t** link = &sectors[0].thinglist;
    while (*link != nullptr) link = &(*link)->sector_next;
    *link = mo;
    return mo;
  }
  // One frame of a new tic from the eye at map (x, 0, z) looking east.
  frame_t View(double x, double z) {
    ++renderframe;
    ++leveltime;
    return Render(x, 0, z, 0);
  }
  static int32_t Channel(uint32_t c, int32_t shift) { return static_cast<int32_t>((c >> shift) & 0xFF); }

  // How the light map treats a GL point: 0 unlit, 1 ring, 2 inner, or -1
  // when the eight cells it is filtered from differ.
  static int32_t LightClass(double gx, double gy, double gz) {
    const double p[3] = {gx, gy, gz};
    int32_t base[3];
    for (int32_t a = 0; a < 3; ++a) base[a] = static_cast<int32_t>(std::floor((p[a] - lightmaporigin[a]) * 8 - 0.5));
    int32_t cls = -2;
    for (int32_t i = 0; i < 8; ++i) {
      const lightmapcell_t* c = gly_LightMapCell(base[0] + (i & 1), base[1] + ((i >> 1) & 1), base[2] + (i >> 2));
      if (c == nullptr) return -1;
      const int32_t k = c->lights == 0 ? 0 : (c->r > 0.75f ? 2 : 1);
      if (cls == -2) cls = k;
      if (k != cls) return -1;
    }
    return cls;
  }

  mobjinfo_t info_;
  state_t lampstate_;
  std::vector<std::unique_ptr<mobj_t>> things_;
};

void ExpectNear(uint32_t got, const int32_t want[3], const std::string& what) {
  for (int32_t ch = 0; ch < 3; ++ch)
    EXPECT_NEAR(static_cast<int32_t>((got >> (16 - 8 * ch)) & 0xFF), want[ch], 2)
        << what << ": got " << std::hex << got;
}

TEST_F(LitScene, ALampBeforeTheWallBrightensItByItsRadius) {
  // A lamp 16 units before the wall, 64 up; the eye 256 before the wall.
  DefineLamp(64, 64);
  Thing(1008, 0, 1, true);
  gl_uselightmaps = true;
  // No additive light discs over the picture.
  uselightboost = false;
  const frame_t f = View(768, 64);
  ASSERT_EQ(numlightdiscs, 1);
  // Navy (0, 64, 128) times 2 texel / 255: inner 255 -> (0, 128, 255),
  // ring 192 -> (0, 96, 193), unlit 128 -> (0, 64, 128).
  const int32_t want[3][3] = {{0, 64, 128}, {0, 96, 193}, {0, 128, 255}};
  int32_t seen[3] = {0, 0, 0};
  const double k = 256 * std::tan(32.0 * M_PI / 180.0);
  for (int32_t row = 100; row < 300; row += 3)
    for (int32_t col = 200; col < 440; col += 3) {
      const double y = -(col + 0.5 - 320) / 320 * k * 1.6;
      const double z = 64 + (200 - (row + 0.5)) / 200 * k;
      if (z < 8) continue;  // the floor and the speck
      const int32_t cls = LightClass(-8.0, z / 128, y / 128);
      if (cls < 0) continue;
      ++seen[cls];
      ExpectNear(At(f, col, row), want[cls], "class " + std::to_string(cls) + " at " + std::to_string(col) + "," +
                                                 std::to_string(row));
    }
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[2], 0);

  // The same tic without light maps: the wall keeps its colour.
  gl_uselightmaps = false;
  --leveltime;
  const frame_t plain = Render(768, 0, 64, 0);
  EXPECT_EQ(At(plain, 320, 200), 0x004080u);
  EXPECT_EQ(At(f, 320, 200) & 0xFF, 0xFFu);
}

TEST_F(LitScene, FloorsAndSpritesAreLitAtTheirOwnPlaces) {
  // The floor 64 up: a lamp 16 above it lights the floor around it.
  LoadHall(64);
  DefineLamp(64, 16);
  Thing(512, 0, 1, true);
  gl_uselightmaps = true;
  frame_t f = View(256, 128);
  // The floor point under the lamp: map (512, 0, 64), 256 ahead, 64 below
  // the eye.
  const int32_t row = static_cast<int32_t>(std::lround(test::ProjectedRow(-64, 256)));
  ASSERT_EQ(LightClass(-4.0, 0.5, 0.02), 2);
  EXPECT_EQ(At(f, 320, row + 4), 0x0080FFu) << std::hex << At(f, 320, row + 4);
  // Far from it the floor is as it was.
  const int32_t unlit[3] = {0, 64, 128};
  ExpectNear(At(f, 320, 399), unlit, "the floor before the eye");

  // A navy sprite 64 tall inside a lamp of radius 128 centred on it
  // doubles wherever it is.
  for (const double x : {384.0, 640.0}) {
    if (sectors != nullptr) sectors[0].thinglist = nullptr;
    things_.clear();
    R_ShutDownDynamicLights();
    DefineLamp(128, 32);
    Thing(x, 0, 0, true);
    f = View(128, 96);
    const int32_t centre = static_cast<int32_t>(std::lround(test::ProjectedRow(32 - 96 + 64, x - 128)));
    EXPECT_EQ(At(f, 320, centre), 0x0080FFu) << x << ": " << std::hex << At(f, 320, centre);
  }
}

TEST_F(LitScene, StateLightsComeOnlyFromThingsNearTheView) {
  DefineLamp(64, 32);
  struct Case {
    double x;
    int32_t discs;
  };
  for (const Case c : {Case{512 + 2047, 1}, Case{512 + 2049, 0}, Case{600, 1}}) {
    if (sectors != nullptr) sectors[0].thinglist = nullptr;
    things_.clear();
    // A long hall for the far things.
    Thing(c.x > 1000 ? 1000 : c.x, 0, 1, true)->x = static_cast<fixed_t>(c.x * U);
    View(512, 64);
    EXPECT_EQ(numlightdiscs, c.discs) << c.x;
  }
  // A pair of another type on the state adds nothing.
  if (sectors != nullptr) sectors[0].thinglist = nullptr;
  things_.clear();
  Thing(600, 0, 1, true)->type = LAMPTYPE + 1;
  View(512, 64);
  EXPECT_EQ(numlightdiscs, 0);
}

TEST_F(LitScene, GlowingThingsGetAHaloUnlessLightsAreDefined) {
  // Above the picture's top, inside the halo of twice its corners.
  const int32_t row = static_cast<int32_t>(std::lround(test::ProjectedRow(64 + 24 - 32, 256)));
  auto shown = [&](bool red, bool lightspresent, int32_t colormap) {
    if (sectors != nullptr) sectors[0].thinglist = nullptr;
    things_.clear();
    mobj_t* mo = Thing(256, 0, 0, false);
    if (red) mo->flags_ex |= MF_EX_REDLIGHT;
    dynamiclightspresent = lightspresent;
    viewfixedcolormapnum = colormap;
    const frame_t f = View(0, 32);
    viewfixedcolormapnum = 0;
    dynamiclightspresent = false;
    return At(f, 320, row);
  };
  const uint32_t wall = shown(false, false, 0);
  EXPECT_EQ(wall, 0x004080u);
  const uint32_t halo = shown(true, false, 0);
  EXPECT_GT(Channel(halo, 16), 10) << std::hex << halo;
  EXPECT_LT(Channel(halo, 8), 64);
  EXPECT_LT(Channel(halo, 0), 128);
  EXPECT_EQ(shown(true, true, 0), wall);
  EXPECT_EQ(shown(true, false, 32), shown(false, false, 32));
  uselightboost = false;
  EXPECT_EQ(shown(true, false, 0), wall);
  uselightboost = true;
}

}  // namespace
}  // namespace quarn
