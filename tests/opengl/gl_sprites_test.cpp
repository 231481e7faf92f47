// Things drawn as camera-facing sprites on a background of known colour:
// where the quad lands, the lift of pictures reaching below their origin,
// the render styles by their pixel values, the race-position markers, the
// draw order of the sprite list and the shadow discs.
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
#include "opengl/gl_render.h"
#include "opengl/gl_shadows.h"
#include "opengl/gl_sprites.h"
#include "opengl/r_data.h"
#include "opengl/r_things.h"
#include "opengl/t_main.h"
#include "opengl/w_sprite.h"
#include "play/d_player.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"
#include "play/r_defs.h"
#include "scene_fixture.h"

namespace quarn {
namespace {

using test::ProjectedColumn;
using test::ProjectedRow;
using test::frame_t;

constexpr fixed_t U = FRACUNIT;

// Sprite frames of BLOB: A red left half and green right half (32 x 64,
// bottom at the origin); B red, reaching 32 below the origin; C green; D
// blue; E white; F a red PNG of the same size and offsets; G the PNG
// signature followed by garbage; H the red PNG cut off inside its data.
enum : int32_t {
  F_HALVES = 0,
  F_LOW = 1,
  F_GREEN = 2,
  F_BLUE = 3,
  F_WHITE = 4,
  F_PNG = 5,
  F_PNGGARBAGE = 6,
  F_PNGCUT = 7
};

// A 32 x 64 PNG of one colour whose grAb puts its origin at the bottom
// centre, as the column pictures above have it.
std::string RedPNG() {
  test::pngspec_t s;
  s.width = 32;
  s.height = 64;
  s.rows = test::PNGRows(32, 64, 3, std::vector<uint32_t>(32 * 64, test::FixtureColour(test::C_RED)));
  s.grab = true;
  s.grabx = 16;
  s.graby = 64;
  const test::bytes_t b = test::MakePNG(s);
  return std::string(b.begin(), b.end());
}

class SceneSprites : public test::TSceneTest {
 protected:
  void SetUp() override {
    TSceneTest::SetUp();
    // The picture formats of the start-up, for the PNG sprite frames.
    T_Init();
    AddSolidTexture("WALL1", test::C_GREY);
    AddFlat("FLOOR1", test::C_NAVY);
    auto patch = [](int32_t top, const std::function<uint8_t(int32_t)>& colour) {
      std::vector<std::vector<test::post_t>> columns;
      for (int32_t x = 0; x < 32; ++x) columns.push_back({{0, test::bytes_t(64, colour(x))}});
      const test::bytes_t b = test::MakePatch(32, 64, 16, top, columns);
      return std::string(b.begin(), b.end());
    };
    spritelumps_ = {
        {"BLOBA0", patch(64, [](int32_t x) { return x < 16 ? test::C_RED : test::C_GREEN; })},
        {"BLOBB0", patch(32, [](int32_t) { return test::C_RED; })},
        {"BLOBC0", patch(64, [](int32_t) { return test::C_GREEN; })},
        {"BLOBD0", patch(64, [](int32_t) { return test::C_BLUE; })},
        {"BLOBE0", patch(64, [](int32_t) { return test::C_WHITE; })},
        {"BLOBF0", RedPNG()},
        {"BLOBG0", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200, '\x5A')},
        {"BLOBH0", RedPNG().substr(0, RedPNG().size() / 2)},
    };
    // One hall, x from -64 to 1024, y from -512 to 512, floor 0, ceiling
    // 256, light 255; the eye looks east at the grey far wall.
    test::TMapWriter m;
    const int32_t s = m.Sector(0, 256);
    m.sectors.back().light = 255;
    m.Room({{-64, -512}, {-64, 512}, {1024, 512}, {1024, -512}}, s);
    ASSERT_TRUE(Load(m));
    R_InitSpriteLumps();
    const int32_t names[] = {Info_PackSpriteName("BLOB"), 0};
    R_InitSprites(names);
    std::strncpy(info_.name, "Blob", sizeof info_.name);
    info_.radius = 40 * U;
    gl_drawposindicators = true;
    gl_drawshadows = false;
    uselightboost = true;
    gly_ForgetRaceMarkers();
  }
  void TearDown() override {
    if (sectors != nullptr) sectors[0].thinglist = nullptr;
    things_.clear();
    R_ShutDownSprites();
    sprites.clear();
    players[0].mo = nullptr;
    gl_drawshadows = false;
    // The decoded PNG frames live in the zone the scene's tear-down frees.
    R_FreeSpriteLumpCache();
    TSceneTest::TearDown();
    T_ShutDown();
  }
  // A thing of BLOB at (x, y) on the floor, linked into the hall after
  // the ones made before (the walk projects them in that order).
  mobj_t* Thing(double x, double y, int32_t frame) {
    things_.push_back(std::make_unique<mobj_t>());
    mobj_t* mo = things_.back().get();
    std::memset(static_cast<void*>(mo), 0, sizeof(mobj_t));
    mo->x = static_cast<fixed_t>(x * U);
    mo->y = static_cast<fixed_t>(y * U);
    mo->frame = frame | 0x8000;  // full bright: the colours as they are
    mo->scale = U;
    mo->alpha = U;
    mo->info = &info_;
    mo->subsector = R_PointInSubSector(mo->x, mo->y);
    mo->position = 0;
    mobj_t** link = &sectors[0].thinglist;
    while (*link != nullptr) link = &(*link)->sector_next;
    *link = mo;
    return mo;
  }
  // A new frame (things are projected once a frame) from the eye at (0, 0,
  // 32) looking east.
  frame_t View() {
    ++renderframe;
    return Render(0, 0, 32, 0);
  }
  static uint32_t Colour(uint8_t i) { return test::FixtureColour(i); }
  // The channels of a pixel within 3 of the colour.
  static void ExpectNear(uint32_t got, uint32_t want, const std::string& what) {
    for (int32_t s = 0; s < 24; s += 8) {
      const int32_t g = static_cast<int32_t>((got >> s) & 0xFF), w = static_cast<int32_t>((want >> s) & 0xFF);
      EXPECT_NEAR(g, w, 3) << what << ": got " << std::hex << got << " want " << want;
    }
  }

  mobjinfo_t info_;
  std::vector<std::unique_ptr<mobj_t>> things_;
};

TEST_F(SceneSprites, QuadCornersComeFromTheOffsetsAndTheScale) {
  struct Case {
    const char* what;
    fixed_t scale;
    double halfwidth, height;
  };
  const Case cases[] = {{"scale 1", U, 16, 64}, {"scale 2", 2 * U, 32, 128}, {"scale 1/2", U / 2, 8, 32}};
  for (const Case& c : cases) {
    if (sectors != nullptr) sectors[0].thinglist = nullptr;
    things_.clear();
    mobj_t* mo = Thing(256, 0, F_GREEN);
    mo->scale = c.scale;
    const frame_t f = View();
    const int32_t centre = 200;
    // Columns: the green run across the middle row of the picture.
    const int32_t row = static_cast<int32_t>(std::lround(ProjectedRow(c.height / 2 - 32, 256)));
    int32_t first = -1, last = -1;
    for (int32_t x = 0; x < 640; ++x)
      if (At(f, x, row) == Colour(test::C_GREEN)) {
        if (first < 0) first = x;
        last = x;
      }
    EXPECT_NEAR(first, ProjectedColumn(-c.halfwidth, 256), 1.5) << c.what;
    EXPECT_NEAR(last + 1, ProjectedColumn(c.halfwidth, 256), 1.5) << c.what;
    // Rows: the green run down the centre column.
    EXPECT_NEAR(FirstRow(f, 320, Colour(test::C_GREEN)), ProjectedRow(c.height - 32, 256), 1.5) << c.what;
    EXPECT_NEAR(LastRow(f, 320, Colour(test::C_GREEN)) + 1, ProjectedRow(-32, 256), 1.5) << c.what;
    (void)centre;
  }
}

TEST_F(SceneSprites, PictureLeftStaysLeftAndAMirroredViewSwaps) {
  mobj_t* mo = Thing(256, 0, F_HALVES);
  frame_t f = View();
  EXPECT_EQ(At(f, 310, 200), Colour(test::C_RED));
  EXPECT_EQ(At(f, 330, 200), Colour(test::C_GREEN));
  mo->flags3_ex |= MF3_EX_FLIPSPRITE;
  f = View();
  EXPECT_EQ(At(f, 310, 200), Colour(test::C_GREEN));
  EXPECT_EQ(At(f, 330, 200), Colour(test::C_RED));
}

TEST_F(SceneSprites, PicturesBelowTheirOriginAreLiftedUnlessTheyHang) {
  struct Case {
    const char* what;
    uint32_t flags;
    double top;  // map units above the floor
  };
  const Case cases[] = {
      {"a thing on the floor", 0, 64},
      {"MF_SPAWNCEILING", MF_SPAWNCEILING, 32},
      {"MF_NOGRAVITY", MF_NOGRAVITY, 32},
      {"MF_FLOAT", MF_FLOAT, 32},
      {"MF_MISSILE", MF_MISSILE, 32},
  };
  for (const Case& c : cases) {
    if (sectors != nullptr) sectors[0].thinglist = nullptr;
    things_.clear();
    Thing(256, 0, F_LOW)->flags = c.flags;
    const frame_t f = View();
    EXPECT_NEAR(FirstRow(f, 320, Colour(test::C_RED)), ProjectedRow(c.top - 32, 256), 1.5) << c.what;
  }
}

TEST_F(SceneSprites, RenderStylesByTheirPixelValues) {
  // Red at alpha one half over the grey wall (0x80 each channel).
  struct Case {
    const char* what;
    int32_t renderstyle;
    uint32_t flags;
    uint32_t want;
  };
  const Case cases[] = {
      {"plain", 0, 0, 0xFF0000},
      {"translucent", 1, 0, 0xC04040},
      {"additive", 2, 0, 0xFF8080},
      {"subtractive", 3, 0, 0x008080},
      {"shadow", 0, MF_SHADOW, 0x6F5555},
  };
  for (const Case& c : cases) {
    if (sectors != nullptr) sectors[0].thinglist = nullptr;
    things_.clear();
    mobj_t* mo = Thing(256, 0, F_LOW);
    mo->flags = c.flags;
    mo->renderstyle = c.renderstyle;
    mo->alpha = U / 2;
    const frame_t f = View();
    ExpectNear(At(f, 320, 200), c.want, c.what);
    // Whatever the style, the state after the frame is the default one.
    GLint equation = 0, src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation);
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_EQ(equation, GL_FUNC_ADD) << c.what;
    EXPECT_EQ(src, GL_SRC_ALPHA) << c.what;
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA) << c.what;
  }
  // A subtractive thing queued before a plain one: the plain one is drawn
  // with the equation back to ADD.
  if (sectors != nullptr) sectors[0].thinglist = nullptr;
  things_.clear();
  mobj_t* sub = Thing(256, 0, F_LOW);
  sub->renderstyle = 3;
  sub->alpha = U / 2;
  Thing(256, 100, F_GREEN);
  const frame_t f = View();
  EXPECT_EQ(At(f, static_cast<int32_t>(ProjectedColumn(-100, 256)), 200), Colour(test::C_GREEN));
}

TEST_F(SceneSprites, RaceMarkersOverPositionsOneToFive) {
  const uint8_t markers[5] = {test::C_YELLOW, test::C_CYAN, test::C_MAGENTA, test::C_ORANGE, test::C_PINK};
  for (int32_t i = 0; i < 5; ++i)
    AddPicture("RACEPOS" + std::to_string(i), test::TSceneTest::ColumnPicture(64, 64, [&](int32_t, int32_t) {
                 return markers[i];
               }));
  test::TMapWriter m;
  const int32_t s = m.Sector(0, 256);
  m.sectors.back().light = 255;
  m.Room({{-64, -512}, {-64, 512}, {1024, 512}, {1024, -512}}, s);
  ASSERT_TRUE(Load(m));
  R_InitSpriteLumps();
  const int32_t names[] = {Info_PackSpriteName("BLOB"), 0};
  R_InitSprites(names);
  gly_ForgetRaceMarkers();

  // The marker spans 20..84 units above the thing, 64 units to its left
  // on the screen... or its right: sample its middle both ways.
  const int32_t row = static_cast<int32_t>(std::lround(ProjectedRow(52 - 32, 256)));
  auto marker = [&](const frame_t& f) -> uint32_t {
    for (int32_t x : {static_cast<int32_t>(ProjectedColumn(-32, 256)), static_cast<int32_t>(ProjectedColumn(32, 256))})
      for (int32_t i = 0; i < 5; ++i)
        if (At(f, x, row) == Colour(markers[i])) return Colour(markers[i]);
    return 0;
  };
  struct Case {
    int32_t position;
    bool own;
    uint32_t want;
  };
  const Case cases[] = {{1, false, Colour(markers[0])}, {3, false, Colour(markers[2])},
                        {5, false, Colour(markers[4])}, {0, false, 0},
                        {6, false, 0},                  {2, true, 0}};
  for (const Case& c : cases) {
    if (sectors != nullptr) sectors[0].thinglist = nullptr;
    things_.clear();
    mobj_t* mo = Thing(256, 0, F_BLUE);
    mo->position = c.position;
    players[displayplayer & 3].mo = c.own ? mo : nullptr;
    EXPECT_EQ(marker(View()), c.want) << c.position << (c.own ? " own car" : "");
  }
  // Nearer than 256 units the marker would cover much of the screen: the
  // car shows without it.
  if (sectors != nullptr) sectors[0].thinglist = nullptr;
  things_.clear();
  Thing(128, 0, F_BLUE)->position = 1;
  const frame_t near = View();
  const int32_t nearrow = static_cast<int32_t>(std::lround(ProjectedRow(52 - 32, 128)));
  for (int32_t x : {static_cast<int32_t>(ProjectedColumn(-32, 128)), static_cast<int32_t>(ProjectedColumn(32, 128))})
    EXPECT_NE(At(near, x, nearrow), Colour(markers[0])) << x;
  gl_drawposindicators = false;
  if (sectors != nullptr) sectors[0].thinglist = nullptr;
  things_.clear();
  Thing(256, 0, F_BLUE)->position = 1;
  EXPECT_EQ(marker(View()), 0u);
}

TEST_F(SceneSprites, MissingMarkerLumpsDrawNoMarker) {
  Thing(256, 0, F_BLUE)->position = 1;
  const frame_t f = View();
  EXPECT_FALSE(gly_BindRaceMarker(1));
  EXPECT_EQ(At(f, 320, 200), Colour(test::C_BLUE));
}

TEST_F(SceneSprites, ADamagedPNGSpriteIsNotDrawnAndTheThingsBehindItAre) {
  struct Case {
    const char* what;
    int32_t frame;
    uint8_t want;  // at the centre of the view
  };
  // A green thing stands behind the one of the frame under test.
  const Case cases[] = {{"whole PNG", F_PNG, test::C_RED},
                        {"signature then garbage", F_PNGGARBAGE, test::C_GREEN},
                        {"cut short", F_PNGCUT, test::C_GREEN}};
  for (const Case& c : cases) {
    if (sectors != nullptr) sectors[0].thinglist = nullptr;
    things_.clear();
    Thing(256, 0, c.frame);
    Thing(512, 0, F_GREEN);
    // Twice: the second frame asks the lump cache again after it failed.
    for (int32_t pass = 0; pass < 2; ++pass) {
      const frame_t f = View();
      EXPECT_EQ(At(f, 320, 200), Colour(c.want)) << c.what << " pass " << pass;
    }
  }
}

TEST_F(SceneSprites, TenSpritesAreDrawnFarthestFirstElevenInQueueOrder) {
  // A translucent red thing in front of a translucent green one, queued
  // first: drawn farthest first the red blends over the green; in queue
  // order the green fails the depth test behind the red.
  const uint32_t overgreen = 0xA06020;  // red half over (green half over grey)
  const uint32_t overgrey = 0xC04040;
  for (int32_t total : {10, 11}) {
    if (sectors != nullptr) sectors[0].thinglist = nullptr;
    things_.clear();
    mobj_t* nearthing = Thing(256, 0, F_LOW);
    mobj_t* farthing = Thing(384, 0, F_GREEN);
    for (mobj_t* mo : {nearthing, farthing}) {
      mo->renderstyle = 1;
      mo->alpha = U / 2;
    }
    for (int32_t i = 2; i < total; ++i) Thing(256, -120 - 8 * i, F_WHITE);
    const frame_t f = View();
    EXPECT_EQ(numglsprites, total);
    ExpectNear(At(f, 320, 200), total <= 10 ? overgreen : overgrey, std::to_string(total) + " sprites");
  }
}

TEST_F(SceneSprites, ShadowDiscsWithinRangeAddNothing) {
  const frame_t plain = [&] {
    Thing(256, 0, F_BLUE);
    Thing(900, 300, F_GREEN);
    return View();
  }();
  gl_drawshadows = true;
  // A thing 2100 units off is past the range: only the two near ones.
  Thing(2100, 0, F_WHITE)->subsector = sectors[0].thinglist->subsector;
  const frame_t shadowed = View();
  ASSERT_EQ(numlightdiscs, 2);
  for (int32_t i = 0; i < numlightdiscs; ++i) {
    EXPECT_EQ(gllightdiscs[static_cast<size_t>(i)].light, gly_ShadowForRadius(40));
    EXPECT_EQ(gllightdiscs[static_cast<size_t>(i)].light->shadow, 1);
  }
  EXPECT_EQ(gly_ShadowForRadius(40), &glshadows[2]);
  EXPECT_EQ(gly_ShadowForRadius(-5), &glshadows[0]);
  EXPECT_EQ(gly_ShadowForRadius(1000), &glshadows[15]);
  EXPECT_FLOAT_EQ(glshadows[15].size, 2.0f);
  // Nearest first after the sort.
  EXPECT_LE(gllightdiscs[0].squaredist, gllightdiscs[1].squaredist);
  // Black discs added to the picture change nothing.
  EXPECT_EQ(test::DifferingShare(plain, shadowed), 0.0);
  // MF2_EX_DONOTRENDERSHADOW keeps a thing's shadow away.
  sectors[0].thinglist->flags2_ex |= MF2_EX_DONOTRENDERSHADOW;
  View();
  EXPECT_EQ(numlightdiscs, 1);
}

}  // namespace
}  // namespace quarn
