// Colour-ID views of small maps: the rows and columns where walls, steps,
// fences, fills, doors, skies, deep water and slopes meet, computed from
// the projection, ±1 pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "opengl/gl_flats.h"
#include "opengl/gl_preprocess.h"
#include "opengl/gl_render.h"
#include "opengl/gl_tex.h"
#include "opengl/gl_walls.h"
#include "opengl/r_plane.h"
#include "play/p_mobj.h"
#include "play/p_setup.h"
#include "play/r_defs.h"
#include "scene_fixture.h"

namespace quarn {
namespace {

using test::ProjectedColumn;
using test::ProjectedRow;

class SceneViews : public test::TSceneTest {
 protected:
  void SetUp() override {
    TSceneTest::SetUp();
    AddSolidTexture("RED", test::C_RED);
    AddSolidTexture("WHITE", test::C_WHITE);
    AddFlat("GREENF", test::C_GREEN);
    AddFlat("BLUEF", test::C_BLUE);
    AddFlat("YELLOWF", test::C_YELLOW);
    AddFlat("CYANF", test::C_CYAN);
  }
  static uint32_t Colour(uint8_t i) { return test::FixtureColour(i); }

  // One sector of a strip along x from the previous one's end to x.
  struct piece_t {
    int32_t x, floor, ceiling;
    std::string floorpic = "GREENF", ceilingpic = "BLUEF";
  };
  // The textures of the line at the start of a piece (front: the piece
  // before) and its flags.
  struct divider_t {
    std::string top = "-", bottom = "-", middle = "-";
    int32_t flags = 4;
  };
  // A strip 512 wide (y from -256 to 256) of pieces from x = 0, white
  // side walls, a red wall at its end; the first line number of each
  // divider.
  std::vector<int32_t> Strip(test::TMapWriter& m, const std::vector<piece_t>& pieces,
                             const std::vector<divider_t>& dividers, int32_t halfwidth = 256) {
    std::vector<int32_t> sectors, result;
    for (const piece_t& p : pieces) {
      sectors.push_back(m.Sector(p.floor, p.ceiling, 0, 0, p.floorpic, p.ceilingpic));
      m.sectors.back().light = 255;
    }
    int32_t x0 = 0;
    int32_t south = m.Vertex(0, -halfwidth), north = m.Vertex(0, halfwidth);
    Line(m, south, north, 1, SideOf(m, sectors[0], "WHITE"), -1);
    for (size_t i = 0; i < pieces.size(); ++i) {
      const int32_t x1 = pieces[i].x;
      const int32_t s1 = m.Vertex(x1, -halfwidth), n1 = m.Vertex(x1, halfwidth);
      Line(m, north, n1, 1, SideOf(m, sectors[i], "WHITE"), -1);
      Line(m, s1, south, 1, SideOf(m, sectors[i], "WHITE"), -1);
      if (i + 1 < pieces.size()) {
        const divider_t& d = dividers[i];
        result.push_back(static_cast<int32_t>(m.lines.size()));
        Line(m, n1, s1, d.flags, SideOf(m, sectors[i], d.middle, d.top, d.bottom), SideOf(m, sectors[i + 1], "-"));
      } else {
        Line(m, n1, s1, 1, SideOf(m, sectors[i], "RED"), -1);
      }
      x0 = x1;
      south = s1;
      north = n1;
    }
    (void)x0;
    return result;
  }
  // The rows where the column shows the colour: first and one past the last.
  static std::pair<int32_t, int32_t> Span(const test::frame_t& f, int32_t column, uint32_t colour) {
    const int32_t first = FirstRow(f, column, colour);
    int32_t end = first;
    while (end >= 0 && end < 400 && At(f, column, end) == colour) ++end;
    return {first, end};
  }
  // Walls queued in the frame of the line.
  static int32_t QueuedWallsOf(int32_t line) {
    int32_t n = 0;
    for (int32_t i = 0; i < numglwalls; ++i)
      if (glwalls[static_cast<size_t>(i)].seg->linedef == &lines[line]) ++n;
    return n;
  }

  // A room from (0, -512) to (1024, 512) of floor 0 and ceiling 128: the
  // east wall red, the others white; the player start at (64, 0).
  static int32_t Room(test::TMapWriter& m, int32_t floor = 0, int32_t ceiling = 128) {
    const int32_t s = m.Sector(floor, ceiling, 0, 0, "GREENF", "BLUEF");
    m.sectors[static_cast<size_t>(s)].light = 255;
    return s;
  }
  static void Line(test::TMapWriter& m, int32_t v1, int32_t v2, int32_t flags, int32_t front, int32_t back) {
    m.lines.push_back({v1, v2, flags, 0, 0, front, back});
  }
  static int32_t SideOf(test::TMapWriter& m, int32_t sector, const std::string& mid, const std::string& top = "-",
                        const std::string& bottom = "-", int32_t yoffset = 0) {
    m.sides.push_back({0, yoffset, top, bottom, mid, sector});
    return static_cast<int32_t>(m.sides.size()) - 1;
  }
};

TEST_F(SceneViews, AWallStraightAheadWithFloorAndCeilingAroundIt) {
  test::TMapWriter m;
  const int32_t s = Room(m);
  const int32_t a = m.Vertex(0, -512), b = m.Vertex(0, 512), c = m.Vertex(1024, 512), d = m.Vertex(1024, -512);
  Line(m, a, b, 1, SideOf(m, s, "WHITE"), -1);
  Line(m, b, c, 1, SideOf(m, s, "WHITE"), -1);
  Line(m, c, d, 1, SideOf(m, s, "RED"), -1);
  Line(m, d, a, 1, SideOf(m, s, "WHITE"), -1);
  ASSERT_TRUE(Load(m));
  const test::frame_t f = Render(64, 0, 41, 0);
  const double top = ProjectedRow(128 - 41, 960), bottom = ProjectedRow(-41, 960);
  const int32_t firstred = FirstRow(f, 320, Colour(test::C_RED));
  const int32_t lastred = LastRow(f, 320, Colour(test::C_RED));
  EXPECT_NEAR(firstred, top, 1.0) << Describe(ColumnRuns(f, 320));
  EXPECT_NEAR(lastred + 1, bottom, 1.0) << Describe(ColumnRuns(f, 320));
  EXPECT_EQ(At(f, 320, firstred - 2), Colour(test::C_BLUE));
  EXPECT_EQ(At(f, 320, lastred + 2), Colour(test::C_GREEN));
  EXPECT_EQ(At(f, 320, 0), Colour(test::C_BLUE));
  EXPECT_EQ(At(f, 320, 399), Colour(test::C_GREEN));
  // The red wall's corners: 512 to each side at 960.
  const double right = ProjectedColumn(512, 960), left = ProjectedColumn(-512, 960);
  int32_t first = -1, last = -1;
  for (int32_t col = 0; col < 640; ++col)
    if (At(f, col, 192) == Colour(test::C_RED)) {
      if (first < 0) first = col;
      last = col;
    }
  EXPECT_NEAR(first, left, 1.0);
  EXPECT_NEAR(last + 1, right, 1.0);
}

TEST_F(SceneViews, StepsAndLowerCeilingsShowTheirPiecesPeggedAndUnpegged) {
  // Rows 0..31 orange, 32..63 purple: the half shown tells v.
  std::vector<uint8_t> rows(64, test::C_ORANGE);
  for (size_t r = 32; r < 64; ++r) rows[r] = test::C_PURPLE;
  AddTexture("STRIPE", 64, 64, rows);
  struct Case {
    int32_t flags;
    uint8_t lower, upper;  // the colour each piece shows
  };
  const Case cases[] = {
      {4, test::C_ORANGE, test::C_PURPLE},                     // lower from its top, upper from its bottom
      {4 | ML_DONTPEGBOTTOM, test::C_PURPLE, test::C_PURPLE},  // lower-unpegged: lower anchored to the ceiling
      {4 | ML_DONTPEGTOP, test::C_ORANGE, test::C_ORANGE},     // upper-unpegged: upper from its top
  };
  for (const Case& c : cases) {
    test::TMapWriter m;
    divider_t d;
    d.top = d.bottom = "STRIPE";
    d.flags = c.flags;
    Strip(m, {{512, 0, 128}, {1024, 32, 96}}, {d});
    ASSERT_TRUE(Load(m));
    const test::frame_t f = Render(64, 0, 41, 0);
    const auto lower = Span(f, 320, Colour(c.lower));
    const auto upper = Span(f, 320, Colour(c.upper));
    const std::string runs = Describe(ColumnRuns(f, 320));
    // Lower piece 0..32, upper piece 96..128, both 448 ahead.
    const int32_t lowermid = static_cast<int32_t>((ProjectedRow(-9, 448) + ProjectedRow(-41, 448)) / 2);
    const int32_t uppermid = static_cast<int32_t>((ProjectedRow(87, 448) + ProjectedRow(55, 448)) / 2);
    EXPECT_EQ(At(f, 320, lowermid), Colour(c.lower)) << c.flags << " " << runs;
    EXPECT_EQ(At(f, 320, uppermid), Colour(c.upper)) << c.flags << " " << runs;
    int32_t first = lowermid, last = lowermid;
    while (first > 0 && At(f, 320, first - 1) == Colour(c.lower)) --first;
    while (last < 399 && At(f, 320, last + 1) == Colour(c.lower)) ++last;
    EXPECT_NEAR(first, ProjectedRow(-9, 448), 1.0) << runs;
    EXPECT_NEAR(last + 1, ProjectedRow(-41, 448), 1.0) << runs;
    first = last = uppermid;
    while (first > 0 && At(f, 320, first - 1) == Colour(c.upper)) --first;
    while (last < 399 && At(f, 320, last + 1) == Colour(c.upper)) ++last;
    EXPECT_NEAR(first, ProjectedRow(87, 448), 1.0) << runs;
    EXPECT_NEAR(last + 1, ProjectedRow(55, 448), 1.0) << runs;
    (void)lower;
    (void)upper;
  }
}

TEST_F(SceneViews, AFenceStandsOnTheFloorWithItsTexturesHeight) {
  AddSolidTexture("FENCE", test::C_CYAN, 64, 48);
  test::TMapWriter m;
  Strip(m, {{1024, 0, 128}}, {});
  // A lower-unpegged fence inside the sector, the sector on both sides.
  const int32_t a = m.Vertex(512, 64), b = m.Vertex(512, -64);
  const int32_t fence = static_cast<int32_t>(m.lines.size());
  Line(m, a, b, 4 | ML_DONTPEGBOTTOM, SideOf(m, 0, "FENCE"), SideOf(m, 0, "FENCE"));
  ASSERT_TRUE(Load(m));
  EXPECT_TRUE(lines[fence].renderflags & LRF_ISOLATED);
  EXPECT_FALSE(lines[0].renderflags & LRF_ISOLATED);
  const test::frame_t f = Render(64, 0, 41, 0);
  const auto [top, bottom] = Span(f, 320, Colour(test::C_CYAN));
  EXPECT_NEAR(top, ProjectedRow(48 - 41, 448), 1.0) << Describe(ColumnRuns(f, 320));
  EXPECT_NEAR(bottom, ProjectedRow(-41, 448), 1.0) << Describe(ColumnRuns(f, 320));
  int32_t left = -1, right = -1;
  for (int32_t col = 0; col < 640; ++col)
    if (At(f, col, 205) == Colour(test::C_CYAN)) {
      if (left < 0) left = col;
      right = col;
    }
  EXPECT_NEAR(left, ProjectedColumn(-64, 448), 1.0);
  EXPECT_NEAR(right + 1, ProjectedColumn(64, 448), 1.0);
  // The wall behind shows above and beside it: the fence clips nothing.
  EXPECT_EQ(At(f, 320, 190), Colour(test::C_RED));
}

TEST_F(SceneViews, AMissingLowerTextureIsFilledWithTheBackFloorUnlessItIsAboveTheEye) {
  struct Case {
    int32_t backfloor;
    bool filled;
  };
  for (const Case& c : {Case{32, true}, Case{64, false}}) {
    test::TMapWriter m;
    Strip(m, {{512, 0, 128}, {1024, c.backfloor, 128, "YELLOWF", "BLUEF"}}, {divider_t{}});
    ASSERT_TRUE(Load(m));
    const test::frame_t f = Render(64, 0, 41, 0);
    const std::string runs = Describe(ColumnRuns(f, 320));
    const double top = ProjectedRow(c.backfloor - 41, 448), bottom = ProjectedRow(-41, 448);
    if (c.filled) {
      const auto [first, end] = Span(f, 320, Colour(test::C_YELLOW));
      // The back floor seen beyond the step and its fill over the step's
      // face make one area down to the front floor's edge.
      EXPECT_LT(first, top) << runs;
      EXPECT_NEAR(end, bottom, 1.0) << runs;
    }
    int32_t fills = 0;
    for (int32_t i = 0; i < numglwalls; ++i) fills += glwalls[static_cast<size_t>(i)].kind == GLW_LOWERFILL;
    EXPECT_EQ(fills, c.filled ? 1 : 0) << c.backfloor;
  }
}

TEST_F(SceneViews, AClosedDoorWithAnUpperTextureHidesWhatLiesBehindIt) {
  AddSolidTexture("DOOR", test::C_TEAL);
  struct Case {
    bool sky;
    bool hides;
  };
  for (const Case& c : {Case{false, true}, Case{true, false}}) {
    test::TMapWriter m;
    const std::string ceiling = c.sky ? "F_SKY1" : "BLUEF";
    divider_t door;
    if (!c.sky) door.top = "DOOR";
    Strip(m, {{512, 0, 128, "GREENF", ceiling}, {528, 0, 0, "GREENF", ceiling}, {1024, 0, 128, "GREENF", ceiling}},
          {door, divider_t{}});
    ASSERT_TRUE(Load(m));
    const int32_t farwall = static_cast<int32_t>(m.lines.size()) - 1;
    const test::frame_t f = Render(64, 0, 41, 0);
    const std::string runs = Describe(ColumnRuns(f, 320));
    if (c.hides) {
      EXPECT_EQ(QueuedWallsOf(farwall), 0);
      const auto [first, end] = Span(f, 320, Colour(test::C_TEAL));
      EXPECT_NEAR(first, ProjectedRow(128 - 41, 448), 1.0) << runs;
      EXPECT_NEAR(end, ProjectedRow(-41, 448), 1.0) << runs;
    } else {
      EXPECT_EQ(QueuedWallsOf(farwall), 1);
      const auto [first, end] = Span(f, 320, Colour(test::C_RED));
      EXPECT_NEAR(first, ProjectedRow(128 - 41, 960), 1.0) << runs;
      EXPECT_NEAR(end, ProjectedRow(-41, 960), 1.0) << runs;
    }
  }
}

// Sky pictures 64 x 32: clouds of one colour, mountains with a black
// (transparent) upper half.
std::string Clouds(uint8_t colour) {
  return test::TSceneTest::ColumnPicture(64, 32, [=](int32_t, int32_t) { return colour; });
}
std::string Mountains(uint8_t colour) {
  // Black is palette index 0, which the picture builder leaves as a hole;
  // the holes stay transparent too.
  return test::TSceneTest::ColumnPicture(64, 32, [=](int32_t, int32_t y) { return y < 16 ? 0 : colour; });
}

TEST_F(SceneViews, ASkyCeilingShowsCloudsAndMountainsAboveTheWalls) {
  AddPicture("NUBES0", Clouds(test::C_CYAN));
  AddPicture("MOUNT0", Mountains(test::C_BROWN));
  test::TMapWriter m;
  Strip(m, {{4096, 0, 128, "GREENF", "F_SKY1"}}, {});
  ASSERT_TRUE(Load(m));
  gl_drawsky = false;  // the layers do not ask for it
  const test::frame_t f = Render(64, 0, 41, 0);
  gl_drawsky = true;
  const std::string runs = Describe(ColumnRuns(f, 320));
  // The mountains' band runs from 45 degrees up (its top, transparent
  // there) to a tenth below the horizon: its lower half from row 56.
  EXPECT_EQ(At(f, 320, 20), Colour(test::C_CYAN)) << runs;
  EXPECT_EQ(At(f, 320, 120), Colour(test::C_BROWN)) << runs;
  const auto [first, end] = Span(f, 320, Colour(test::C_BROWN));
  EXPECT_NEAR(first, 56, 1.0) << runs;
  // The far wall hides the rest of the band.
  EXPECT_NEAR(end, ProjectedRow(128 - 41, 4032), 1.0) << runs;
  EXPECT_EQ(At(f, 320, static_cast<int32_t>(ProjectedRow(0, 4032))), Colour(test::C_RED)) << runs;
}

TEST_F(SceneViews, SkyLayersScrollWithTheYawAndSkipOnlyAMissingPicture) {
  // Clouds: the left half of the picture cyan, the right navy.
  AddPicture("NUBES0", test::TSceneTest::ColumnPicture(
                           64, 32, [](int32_t x, int32_t) { return x < 32 ? test::C_CYAN : test::C_NAVY; }));
  AddPicture("MOUNT1", test::TSceneTest::ColumnPicture(
                           64, 32, [](int32_t x, int32_t y) { return y < 16 ? 0 : x < 32 ? test::C_LIME : test::C_PINK; }));
  test::TMapWriter m;
  Strip(m, {{4096, 0, 128, "GREENF", "F_SKY1"}}, {});
  ASSERT_TRUE(Load(m));
  // The column of the left-most change between the two colours on a row.
  auto edge = [&](const test::frame_t& f, int32_t row, uint32_t a, uint32_t b) {
    for (int32_t col = 1; col < 640; ++col)
      if ((At(f, col - 1, row) == a && At(f, col, row) == b) || (At(f, col - 1, row) == b && At(f, col, row) == a))
        return col;
    return -1;
  };
  // Map 9 takes the pictures of map 1 (the clouds), map 10 those of map 2
  // (the mountains only).
  EXPECT_EQ(gly_SkyCloudName(9), "NUBES0");
  EXPECT_EQ(gly_SkyMountainName(10), "MOUNT1");
  gamemap = 9;
  constexpr angle_t step = 228u << 19;  // an exact step of the yaw
  const double degrees = static_cast<double>(step >> 19) * 360.0 / 8192.0;
  const test::frame_t a = Render(64, 0, 41, 0);
  const test::frame_t b = Render(64, 0, 41, degrees);
  const int32_t ea = edge(a, 20, Colour(test::C_CYAN), Colour(test::C_NAVY));
  const int32_t eb = edge(b, 20, Colour(test::C_CYAN), Colour(test::C_NAVY));
  ASSERT_GE(ea, 0);
  ASSERT_GE(eb, 0);
  // Two cloud widths span 1280 columns; three widths pass per turn.
  EXPECT_NEAR(std::abs(eb - ea), 3 * degrees / 360 * 640, 1.5) << ea << " " << eb;
  for (const test::frame_t* f : {&a, &b}) {
    EXPECT_NE(At(*f, 320, 120), Colour(test::C_LIME));
    EXPECT_NE(At(*f, 320, 120), Colour(test::C_PINK));
  }

  gamemap = 10;
  const test::frame_t c = Render(64, 0, 41, 0);
  const test::frame_t d = Render(64, 0, 41, degrees);
  const int32_t ec = edge(c, 120, Colour(test::C_LIME), Colour(test::C_PINK));
  const int32_t ed = edge(d, 120, Colour(test::C_LIME), Colour(test::C_PINK));
  ASSERT_GE(ec, 0);
  ASSERT_GE(ed, 0);
  // One mountain width spans 1280 columns; two pass per turn.
  EXPECT_NEAR(std::abs(ed - ec), 2 * degrees / 360 * 1280, 1.5) << ec << " " << ed;
  // No clouds on map 10: black above the mountains.
  EXPECT_EQ(At(c, 320, 20), 0u);
  gamemap = 1;
}

TEST_F(SceneViews, BadSkyPicturesAreSkipped) {
  // A picture of width 0 and a course sky that names no lump.
  std::string zero = Clouds(test::C_CYAN);
  zero[0] = zero[1] = 0;
  AddPicture("NUBES0", zero);
  AddPicture("MOUNT0", Mountains(test::C_BROWN));
  test::TMapWriter m;
  Strip(m, {{4096, 0, 128, "GREENF", "F_SKY1"}}, {});
  ASSERT_TRUE(Load(m));
  test::frame_t f = Render(64, 0, 41, 0);
  EXPECT_EQ(At(f, 320, 20), 0u);
  EXPECT_EQ(At(f, 320, 120), Colour(test::C_BROWN));
  glskycloudname = "NOSUCH";
  glskymountainname = "NOSUCH2";
  f = Render(64, 0, 41, 0);
  EXPECT_EQ(At(f, 320, 120), 0u);
  glskycloudname.clear();
  glskymountainname.clear();
}

TEST_F(SceneViews, DeepWaterSeenFromBelowAndAboveShowsTheControlSectorsFlats) {
  test::TMapWriter m;
  Strip(m, {{1024, 0, 256}}, {});
  // The control sector: a closed room away from the view.
  const int32_t control = m.Sector(64, 192, 0, 0, "CYANF", "YELLOWF");
  m.sectors.back().light = 255;
  m.Room({{4096, 4096}, {4096, 4224}, {4224, 4224}, {4224, 4096}}, control);
  for (auto& s : m.sides)
    if (s.middle == "WALL1") s.middle = "WHITE";
  ASSERT_TRUE(Load(m));
  sectors[0].heightsec = control;
  mobj_t mo{};
  mo.subsector = R_PointInSubSector(64 * FRACUNIT, 0);
  player_t player{};
  player.mo = &mo;
  struct Case {
    int32_t eye, floor, ceiling;
  };
  // Below the surface: from the sector floor up to the surface. Above
  // the control ceiling: from it up to the sector ceiling.
  for (const Case& c : {Case{32, 0, 64}, Case{224, 192, 256}}) {
    const test::frame_t f = Render(64, 0, c.eye, 0, &player);
    const std::string runs = Describe(ColumnRuns(f, 320));
    EXPECT_EQ(At(f, 320, 395), Colour(test::C_CYAN)) << c.eye << " " << runs;
    EXPECT_EQ(At(f, 320, 5), Colour(test::C_YELLOW)) << c.eye << " " << runs;
    const auto [first, end] = Span(f, 320, Colour(test::C_RED));
    EXPECT_NEAR(first, ProjectedRow(c.ceiling - c.eye, 960), 1.0) << c.eye << " " << runs;
    EXPECT_NEAR(end, ProjectedRow(c.floor - c.eye, 960), 1.0) << c.eye << " " << runs;
  }
}

TEST_F(SceneViews, ASlopedFloorRisesRowByRow) {
  // Flat columns 0..31 orange, 32..63 purple: a change every 32 units of x.
  flats_.clear();
  AddFlat("GREENF", test::C_GREEN);
  AddFlat("BLUEF", test::C_BLUE);
  test::TMapWriter m;
  Strip(m, {{1024, 0, 256, "STRIPEF", "BLUEF"}}, {});
  extraflats_.emplace_back("STRIPEF", [](int32_t x, int32_t) { return x < 32 ? test::C_ORANGE : test::C_PURPLE; });
  ASSERT_TRUE(Load(m));
  // The floor z = X / 16: -X / 16 + z = 0.
  sectors[0].renderflags |= SRF_SLOPEFLOOR;
  sectors[0].floorplane = {-1.0f / 16, 0, 0, 1};
  const test::frame_t f = Render(64, 0, 41 + 4, 0);
  const std::string runs = Describe(ColumnRuns(f, 320));
  for (int32_t x : {192, 256, 320, 384, 448, 512}) {
    const double row = ProjectedRow(x / 16.0 - 45, x - 64);
    // Nearer (below the row) x is just under a multiple of 64: purple;
    // farther, just over it: orange.
    EXPECT_EQ(At(f, 320, static_cast<int32_t>(row) + 2), Colour(test::C_PURPLE)) << x << " " << runs;
    EXPECT_EQ(At(f, 320, static_cast<int32_t>(row) - 2), Colour(test::C_ORANGE)) << x << " " << runs;
  }
  // The far wall stands on the slope's height there.
  const auto [first, end] = Span(f, 320, Colour(test::C_RED));
  EXPECT_NEAR(end, ProjectedRow(64 - 45, 960), 1.0) << runs;
  EXPECT_NEAR(first, ProjectedRow(256 - 45, 960), 1.0) << runs;
}

TEST_F(SceneViews, ASectorWithoutLowerTexturesIsDrawnAtItsHighestNeighbouringFloor) {
  for (bool lowertextures : {false, true}) {
    test::TMapWriter m;
    Strip(m, {{2048, 0, 256}}, {}, 1024);
    // An island sunk to -64 in the middle of the room, all its lines
    // two-sided.
    const int32_t island = m.Sector(-64, 256, 0, 0, "YELLOWF", "BLUEF");
    const int32_t v[4] = {m.Vertex(512, -256), m.Vertex(512, 256), m.Vertex(1024, 256), m.Vertex(1024, -256)};
    for (int32_t i = 0; i < 4; ++i)
      Line(m, v[(i + 1) % 4], v[i], 4, SideOf(m, 0, "-", "-", lowertextures ? "WHITE" : "-"), SideOf(m, island, "-"));
    ASSERT_TRUE(Load(m));
    EXPECT_EQ(sectors[island].nolowertextures, lowertextures ? 0 : 1);
    Render(64, 0, 41, 0);
    int32_t floors = 0;
    for (int32_t i = 0; i < numglflats; ++i) {
      const glflat_t& fl = glflats[static_cast<size_t>(i)];
      if (fl.sector != island || fl.ceiling) continue;
      ++floors;
      EXPECT_FLOAT_EQ(fl.height, (lowertextures ? -64.0f : 0.0f) / 128.0f);
    }
    EXPECT_EQ(floors, 1);
  }
}

TEST_F(SceneViews, SubsectorsOfOneSectorShareItsPlanesAndQueueItOnce) {
  test::TMapWriter m;
  Strip(m, {{1024, 0, 128}}, {});
  // A pillar splits the room into several subsectors.
  m.Room({{400, -32}, {464, -32}, {464, 32}, {400, 32}}, 0);
  for (auto& s : m.sides)
    if (s.middle == "WALL1") s.middle = "WHITE";
  ASSERT_TRUE(Load(m));
  ASSERT_GT(numsubsectors, 1);
  const test::frame_t f = Render(64, 0, 41, 30);
  EXPECT_EQ(numvisplanes, 2);
  int32_t floors = 0, ceilings = 0;
  for (int32_t i = 0; i < numglflats; ++i) (glflats[static_cast<size_t>(i)].ceiling ? ceilings : floors)++;
  EXPECT_EQ(floors, 1);
  EXPECT_EQ(ceilings, 1);
  EXPECT_EQ(At(f, 320, 399), Colour(test::C_GREEN));
}

TEST_F(SceneViews, AMapWithoutNodesShowsItsOneSubsector) {
  test::TMapWriter m;
  Strip(m, {{1024, 0, 128}}, {});
  ASSERT_TRUE(Load(m));
  ASSERT_EQ(numnodes, 0);
  ASSERT_EQ(numsubsectors, 1);
  // Carved from the start square by the segs alone.
  glnodesversion = 0;
  gly_PreprocessLevel();
  ASSERT_EQ(sectorloops[0].loops.size(), 1u);
  EXPECT_EQ(sectorloops[0].loops[0].count, subsectors[0].numsegs);
  const test::frame_t f = Render(64, 0, 41, 0);
  EXPECT_EQ(At(f, 320, 399), Colour(test::C_GREEN));
  EXPECT_EQ(At(f, 320, 0), Colour(test::C_BLUE));
  EXPECT_EQ(At(f, 320, 192), Colour(test::C_RED));
}

TEST_F(SceneViews, BrokenSubsectorsSegsAndLonelySectorsDrawWithoutFault) {
  test::TMapWriter m;
  Strip(m, {{512, 0, 128}, {1024, 16, 112}}, {divider_t{}});
  m.Room({{400, -32}, {464, -32}, {464, 32}, {400, 32}}, 0);
  for (auto& s : m.sides)
    if (s.middle == "WALL1") s.middle = "WHITE";
  // A sector that no line bounds.
  m.Sector(0, 64, 0, 0, "GREENF", "BLUEF");
  ASSERT_TRUE(Load(m));
  ASSERT_GE(numsubsectors, 4);
  EXPECT_EQ(sectors[numsectors - 1].linecount, 0);
  // Subsectors of 0, 1 and 2 segs and a seg of no length.
  subsectors[0].numsegs = 0;
  subsectors[1].numsegs = 1;
  subsectors[2].numsegs = 2;
  segs[subsectors[3].firstseg].v2 = segs[subsectors[3].firstseg].v1;
  for (int32_t version : {glnodesversion, 0}) {
    glnodesversion = version;
    gly_PreprocessLevel();
    for (int32_t sector = 0; sector < numsectors; ++sector)
      for (const glloop_t& loop : sectorloops[static_cast<size_t>(sector)].loops) EXPECT_GT(loop.count, 2);
    for (double angle : {0.0, 90.0, 180.0, 270.0}) Render(64, 0, 41, angle);
  }
}

TEST_F(SceneViews, AMissingUpperTextureIsFilledWithTheBackCeiling) {
  test::TMapWriter m;
  Strip(m, {{512, 0, 128}, {1024, 0, 96, "GREENF", "YELLOWF"}}, {divider_t{}});
  ASSERT_TRUE(Load(m));
  const test::frame_t f = Render(64, 0, 41, 0);
  int32_t fills = 0;
  for (int32_t i = 0; i < numglwalls; ++i) fills += glwalls[static_cast<size_t>(i)].kind == GLW_UPPERFILL;
  EXPECT_EQ(fills, 1);
  // The back ceiling beyond the face and its fill over the face make one
  // area, from the front ceiling's edge.
  const auto [first, end] = Span(f, 320, Colour(test::C_YELLOW));
  EXPECT_NEAR(first, ProjectedRow(128 - 41, 448), 1.0) << Describe(ColumnRuns(f, 320));
  EXPECT_GT(end, ProjectedRow(96 - 41, 448)) << Describe(ColumnRuns(f, 320));
}

TEST(WallFills, TheFillPlaneRunsTowardTheEyeAndIsDroppedWhenItsFarEdgeIsAtTheEye) {
  segends_t ends{-2, -2, 1, 3, nullptr, nullptr};
  glwall_t w{};
  w.ends = &ends;
  glcamera_t camera{0, 0.25f, -1, 0, 0, 0};
  struct Case {
    uint8_t kind;
    float top, bottom;
    bool drawn;
    float height, r;  // the plane's height and the share of the way to the eye
  };
  const Case cases[] = {
      {GLW_LOWERFILL, 0.125f, -0.25f, true, 0.125f, 0.25f},  // (0.125 - 0.25) / (-0.25 - 0.25)
      {GLW_UPPERFILL, 1.25f, 0.75f, true, 0.75f, 0.5f},      // (0.75 - 0.25) / (1.25 - 0.25)
      {GLW_LOWERFILL, 0.125f, 0.25f, false, 0, 0},           // the front floor at the eye
      {GLW_UPPERFILL, 0.25f, -1.0f, false, 0, 0},            // the front ceiling at the eye
  };
  for (const Case& c : cases) {
    w.kind = c.kind;
    w.ytop = c.top;
    w.ybottom = c.bottom;
    float px[4], pz[4], height = -99;
    ASSERT_EQ(gly_FillPolygon(w, camera, px, pz, height), c.drawn) << int(c.kind) << " " << c.top;
    if (!c.drawn) continue;
    EXPECT_FLOAT_EQ(height, c.height);
    EXPECT_FLOAT_EQ(px[0], -2);
    EXPECT_FLOAT_EQ(pz[2], 3);
    EXPECT_FLOAT_EQ(px[1], -2 * c.r);
    EXPECT_FLOAT_EQ(pz[1], -1 + (1 + 1) * c.r);
    EXPECT_FLOAT_EQ(px[3], -2 * c.r);
    EXPECT_FLOAT_EQ(pz[3], -1 + (3 + 1) * c.r);
  }
}

TEST(WallOrder, AWallsReachIsItsCornersOnScreenAndUnknownWhereItCannotBeTold) {
  double mvp[16];
  gly_InfinitePerspectiveMatrix(64.0, 1.6, 0.05, mvp);
  const int32_t viewport[4] = {0, 0, 640, 400};
  sector_t flat{};
  sector_t sloped{};
  sloped.renderflags = SRF_SLOPEFLOOR;
  seg_t seg{};
  seg.frontsector = &flat;
  struct Case {
    float x1, z1, x2, z2;
    uint8_t kind;
    sector_t* back;
    bool known;
  };
  const Case cases[] = {
      {-0.5f, -2, 0.5f, -2, GLW_MIDDLE, nullptr, true},    // straight ahead
      {-0.5f, -2, 0.5f, 1, GLW_MIDDLE, nullptr, false},    // through the near plane
      {-0.5f, 2, 0.5f, 2, GLW_MIDDLE, nullptr, false},     // behind the eye
      {-0.5f, -2, 0.5f, -2, GLW_LOWERFILL, nullptr, false},  // a fill draws a plane too
      {-0.5f, -2, 0.5f, -2, GLW_LOWER, &sloped, false},    // heights from a slope
  };
  for (const Case& c : cases) {
    segends_t ends{c.x1, c.x2, c.z1, c.z2, nullptr, nullptr};
    seg.backsector = c.back;
    glwall_t w{};
    w.ends = &ends;
    w.seg = &seg;
    w.kind = c.kind;
    w.ytop = 0.25f;
    w.ybottom = -0.25f;
    glwallreach_t reach;
    EXPECT_EQ(gly_WallReach(w, mvp, viewport, reach), c.known) << c.z2 << " " << int(c.kind);
    EXPECT_EQ(reach.known, c.known);
    if (!c.known) continue;
    // The wall straight ahead: centred, as wide as its projection, its
    // depth that of z = -2.
    const double f = 1 / std::tan(32.0 * M_PI / 180.0);
    EXPECT_NEAR(reach.left, 320 - 0.25 * f / 1.6 * 640 / 2, 1e-6);
    EXPECT_NEAR(reach.right, 320 + 0.25 * f / 1.6 * 640 / 2, 1e-6);
    EXPECT_NEAR(reach.bottom, 200 - 0.125 * f * 400 / 2, 1e-6);
    EXPECT_NEAR(reach.top, 200 + 0.125 * f * 400 / 2, 1e-6);
    EXPECT_NEAR(reach.nearest, 1 - 0.05 / 2, 1e-9);
    EXPECT_NEAR(reach.farthest, reach.nearest, 1e-12);
  }
}

TEST(WallOrder, WallsCommuteOnlyApartOnScreenOrInDepth) {
  const glwallreach_t a{true, 100, 200, 100, 200, 0.5, 0.6};
  struct Case {
    glwallreach_t b;
    bool commute;
  };
  const Case cases[] = {
      {{true, 203, 300, 100, 200, 0.5, 0.6}, true},     // to the right, past the margin
      {{true, 201, 300, 100, 200, 0.5, 0.6}, false},    // within two pixels
      {{true, 100, 200, 203, 300, 0.5, 0.6}, true},     // above
      {{true, 150, 250, 150, 250, 0.7, 0.8}, true},     // overlapping, all of it farther
      {{true, 150, 250, 150, 250, 0.6, 0.8}, false},    // meeting at an equal depth
      {{true, 150, 250, 150, 250, 0.1, 0.49}, true},    // all of it nearer
      {{true, 150, 250, 150, 250, 0.1, 0.499995}, false},  // nearer by less than the margin
      {{false, 500, 600, 500, 600, 0.9, 0.9}, false},   // unknown reach
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gly_WallsCommute(a, c.b), c.commute) << c.b.left << " " << c.b.bottom << " " << c.b.nearest;
    EXPECT_EQ(gly_WallsCommute(c.b, a), c.commute) << c.b.left << " " << c.b.bottom << " " << c.b.nearest;
  }
}

TEST(WallOrder, AWallOfTheBoundTextureComesForwardOnlyPastWallsItCommutesWith) {
  gltexinfo_t one, two, three;
  const glwallreach_t left{true, 0, 100, 0, 100, 0.5, 0.5}, middle{true, 200, 300, 0, 100, 0.5, 0.5},
      right{true, 400, 500, 0, 100, 0.5, 0.5}, overleft{true, 50, 150, 0, 100, 0.5, 0.5},
      overmiddle{true, 250, 350, 0, 100, 0.5, 0.5},
      unknown{false, 0, 0, 0, 0, 0, 0};
  struct Case {
    std::vector<gltexinfo_t*> textures;
    std::vector<glwallreach_t> reaches;
    std::vector<int32_t> order;
  };
  const Case cases[] = {
      // Apart: the second wall of the first texture comes forward.
      {{&one, &two, &one}, {left, middle, right}, {0, 2, 1}},
      // It would be drawn before a wall it overlaps at the same depth.
      {{&one, &two, &one}, {left, middle, overmiddle}, {0, 1, 2}},
      {{&one, &two, &one}, {left, overmiddle, middle}, {0, 1, 2}},
      // Overlapping a wall already drawn is no hindrance.
      {{&one, &two, &one}, {left, middle, overleft}, {0, 2, 1}},
      // An unknown reach keeps everything behind it in place.
      {{&one, &two, &one}, {left, unknown, right}, {0, 1, 2}},
      // Past two walls; the rest after them in their order.
      {{&one, &two, &three, &one, &two}, {left, middle, right, {true, 600, 700, 0, 100, 0.5, 0.5}, overleft},
       {0, 3, 1, 4, 2}},
      {{}, {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<glwall_t> walls(c.textures.size());
    std::vector<const glwall_t*> list;
    for (size_t i = 0; i < walls.size(); ++i) {
      walls[i].texture = c.textures[i];
      list.push_back(&walls[i]);
    }
    std::vector<int32_t> order;
    gly_OrderOpaqueWalls(list, c.reaches, order);
    EXPECT_EQ(order, c.order);
  }
}

TEST(FlatLoops, ALoopIsOutOfViewOnlyWhollyBeyondOneSideOrBeforeTheNearPlane) {
  // The eye at the origin looking down -z, 64 degrees high, 1.6 wide.
  double mvp[16];
  gly_InfinitePerspectiveMatrix(64.0, 1.6, 0.05, mvp);
  struct Case {
    glloopbox_t box;
    float height;
    bool outside;
  };
  const Case cases[] = {
      {{-1, 1, -3, -2}, -0.3f, false},      // ahead, below the eye
      {{-1, 1, 2, 3}, -0.3f, true},         // behind the eye
      {{-1, 1, -0.04f, -0.01f}, -0.3f, true},  // between the eye and the near plane
      {{-1, 1, -2, 2}, -0.3f, false},       // round the eye: its far part shows
      {{-9, -8, -3, -2}, -0.3f, true},      // far to the left
      {{8, 9, -3, -2}, -0.3f, true},        // far to the right
      {{-9, 9, -3, -2}, -0.3f, false},      // across the whole width
      {{-1, 1, -3, -2}, -5.0f, true},       // far below the view
      {{-1, 1, -30, -20}, -5.0f, false},    // as low, but far enough to be seen
  };
  for (const Case& c : cases)
    EXPECT_EQ(gly_FlatLoopOutsideView(c.box, c.height, mvp), c.outside)
        << c.box.minx << ".." << c.box.maxx << " " << c.box.minz << ".." << c.box.maxz << " at " << c.height;
}

TEST_F(SceneViews, ANewWindowMakesTheSectorsDisplayListsAgain) {
  test::TMapWriter m;
  Strip(m, {{1024, 0, 128}}, {});
  ASSERT_TRUE(Load(m));
  EXPECT_EQ(At(Render(64, 0, 41, 0), 320, 399), Colour(test::C_GREEN));
  ASSERT_GT(sectorloops[0].list, 0);
  // A display change closes the window and opens another.
  I_ShutDownGraphics();
  EXPECT_EQ(sectorloops[0].list, 0);
  GL_InitGraphics();
  I_ApplyDeferredDisplayChanges();
  R_ApplyViewSize();
  EXPECT_EQ(At(Render(64, 0, 41, 0), 320, 399), Colour(test::C_GREEN));
  EXPECT_GT(sectorloops[0].list, 0);
}

TEST_F(SceneViews, ATranslucentLineKeepsItsSolidPiecesOpaqueAndASegIsQueuedOnce) {
  AddSolidTexture("FENCE", test::C_CYAN, 64, 48);
  test::TMapWriter m;
  divider_t d;
  d.top = d.bottom = "WHITE";
  d.middle = "FENCE";
  const int32_t line = Strip(m, {{512, 0, 128}, {1024, 32, 96}}, {d})[0];
  ASSERT_TRUE(Load(m));
  lines[line].renderflags |= LRF_TRANSLUCENT;
  Render(64, 0, 41, 0);
  int32_t pieces = 0;
  const seg_t* seg = nullptr;
  for (int32_t i = 0; i < numglwalls; ++i) {
    const glwall_t& w = glwalls[static_cast<size_t>(i)];
    if (w.seg->linedef != &lines[line]) continue;
    seg = w.seg;
    ++pieces;
    EXPECT_FLOAT_EQ(w.alpha, 0.5f);
    EXPECT_EQ(w.translucent != 0, w.kind == GLW_MASKED) << int(w.kind);
  }
  EXPECT_EQ(pieces, 3);
  ASSERT_NE(seg, nullptr);
  const int32_t queued = numglwalls;
  gly_QueueWall(const_cast<seg_t*>(seg));
  EXPECT_EQ(numglwalls, queued);
  EXPECT_TRUE(lines[line].flags & ML_MAPPED);
}

}  // namespace
}  // namespace quarn
