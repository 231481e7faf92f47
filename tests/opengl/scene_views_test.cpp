// Colour-ID views of small maps: the rows and columns where walls, steps,
// fences, fills, doors, skies, deep water and slopes meet, computed from
// the projection, ±1 pixel.
#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
}  // namespace quarn
