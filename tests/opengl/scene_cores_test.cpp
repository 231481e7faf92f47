// The cores of the scene front end without a window: the angle clipper,
// the box test of the BSP walk, the seg test, the height transfer, the
// plane registry, the polygon carver, the sector texture flags and the
// sloped plane heights.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "base/i_system.h"
#include "base/m_bbox.h"
#include "base/tables.h"
#include "opengl/gl_clipper.h"
#include "opengl/gl_preprocess.h"
#include "opengl/gl_slopes.h"
#include "opengl/r_bsp.h"
#include "opengl/r_main.h"
#include "opengl/r_plane.h"
#include "play/d_player.h"
#include "play/p_map.h"
#include "play/p_mobj.h"
#include "play/r_defs.h"
#include "support/saved_value.h"

namespace quarn {
namespace {

using ranges_t = std::vector<std::pair<angle_t, angle_t>>;

TEST(AngleClipper, MergesCoversAndWraps) {
  gly_ClipperClear();
  gly_ClipperAddRange(10, 20);
  gly_ClipperAddRange(30, 40);
  EXPECT_EQ(gly_ClipperRanges(), (ranges_t{{10, 20}, {30, 40}}));
  gly_ClipperAddRange(15, 35);
  EXPECT_EQ(gly_ClipperRanges(), (ranges_t{{10, 40}}));

  struct Case {
    angle_t start, end;
    bool visible;
  };
  const Case cases[] = {
      {10, 40, false}, {12, 38, false}, {9, 40, true}, {10, 41, true}, {41, 50, true}, {0, 9, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gly_ClipperSafeCheckRange(c.start, c.end), c.visible) << c.start << ".." << c.end;

  // A range that swallows others replaces them; one inside another changes
  // nothing; a new range between two goes between them.
  gly_ClipperAddRange(100, 110);
  gly_ClipperAddRange(60, 70);
  EXPECT_EQ(gly_ClipperRanges(), (ranges_t{{10, 40}, {60, 70}, {100, 110}}));
  gly_ClipperAddRange(62, 68);
  gly_ClipperAddRange(55, 120);
  EXPECT_EQ(gly_ClipperRanges(), (ranges_t{{10, 40}, {55, 120}}));

  // A wrapping span is two halves; it is visible while either half is.
  gly_ClipperClear();
  gly_ClipperSafeAddRange(0xFFFFFF00u, 0x100u);
  EXPECT_EQ(gly_ClipperRanges(), (ranges_t{{0, 0x100u}, {0xFFFFFF00u, 0xFFFFFFFFu}}));
  EXPECT_FALSE(gly_ClipperSafeCheckRange(0xFFFFFF10u, 0x10u));
  EXPECT_TRUE(gly_ClipperSafeCheckRange(0xFFFFFE00u, 0x10u));
  EXPECT_TRUE(gly_ClipperSafeCheckRange(0xFFFFFF10u, 0x200u));
  EXPECT_FALSE(gly_ClipperCheckRange(5, 0));
  gly_ClipperClear();
  EXPECT_TRUE(gly_ClipperRanges().empty());
}

TEST(AngleClipper, TheViewRangeCoversWhatLiesBehindTheViewCone) {
  struct Case {
    int32_t look;
    double aspect;
    angle_t half;
  };
  const Case cases[] = {
      {0, 1.0, static_cast<angle_t>(std::nearbyint(47.0 * 11930464.0))},
      {32 * 19, 1.0, static_cast<angle_t>(std::nearbyint((45.0 + 19 / 1.9 + 2) * 11930464.0))},
      {-32 * 19, 1.0, static_cast<angle_t>(std::nearbyint((45.0 + 19 / 1.9 + 2) * 11930464.0))},
      {0, 2.0, static_cast<angle_t>(std::nearbyint(92.0 * 11930464.0))},
      {32 * 46, 1.0, static_cast<angle_t>(std::nearbyint((45.0 + 46 / 1.9 + 2) * 11930464.0))},
      // Past 46 degrees of tilt nothing but the view angle is covered.
      {32 * 47, 1.0, 0xFFFFFFFFu},
      {-32 * 60, 1.0, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) EXPECT_EQ(gly_ClipperHalfAngle(c.look, c.aspect), c.half) << c.look;

  viewangle = 0x40000000u;
  viewplayerlook = 0;
  relativeaspect = 1.0;
  gly_ClipperSetViewRange();
  const angle_t a = gly_ClipperHalfAngle(0, 1.0);
  EXPECT_TRUE(gly_ClipperSafeCheckRange(viewangle - a + 1, viewangle + a - 1));
  EXPECT_FALSE(gly_ClipperSafeCheckRange(viewangle + a, viewangle + a + 1000));
  EXPECT_FALSE(gly_ClipperSafeCheckRange(viewangle + 0x80000000u - 5, viewangle + 0x80000000u + 5));
  viewplayerlook = 32 * 50;
  gly_ClipperSetViewRange();
  EXPECT_EQ(gly_ClipperRanges(), (ranges_t{{viewangle - 1, viewangle + 1}}));
  EXPECT_TRUE(gly_ClipperSafeCheckRange(viewangle + 0x80000000u - 5, viewangle + 0x80000000u + 5));
  viewplayerlook = 0;
  gly_ClipperClear();
}

// The box [0, 100] x [0, 100] from each of the nine places around and in
// it: the span the clipper is asked about runs exactly over the corners'
// angles as seen from there.
TEST(BSPWalk, TheBoxTestAsksForTheSpanOfTheBoxFromEveryViewPosition) {
  M_InitTables();
  const fixed_t box[4] = {100 * FRACUNIT, 0, 0, 100 * FRACUNIT};  // top, bottom, left, right
  const fixed_t xs[3] = {-50 * FRACUNIT, 50 * FRACUNIT, 150 * FRACUNIT};
  const fixed_t ys[3] = {150 * FRACUNIT, 50 * FRACUNIT, -50 * FRACUNIT};
  for (int32_t row = 0; row < 3; ++row)
    for (int32_t column = 0; column < 3; ++column) {
      viewx = xs[column];
      viewy = ys[row];
      gly_ClipperClear();
      EXPECT_TRUE(R_BoxInView(box));
      // The corners' angles, measured from the direction to the box's
      // centre so that none wraps.
      const angle_t centre = R_PointToAnglePrecise(50 * FRACUNIT, 50 * FRACUNIT);
      int64_t low = INT64_MAX, high = INT64_MIN;
      for (fixed_t x : {box[BOXLEFT], box[BOXRIGHT]})
        for (fixed_t y : {box[BOXTOP], box[BOXBOTTOM]}) {
          const int64_t d = static_cast<int32_t>(R_PointToAnglePrecise(x, y) - centre);
          low = std::min(low, d);
          high = std::max(high, d);
        }
      const angle_t first = centre + static_cast<angle_t>(low), last = centre + static_cast<angle_t>(high);
      const bool inside = row == 1 && column == 1;
      gly_ClipperSafeAddRange(first, last);
      EXPECT_EQ(R_BoxInView(box), inside) << row << "," << column;
      gly_ClipperClear();
      gly_ClipperSafeAddRange(first + 1, last);
      EXPECT_TRUE(R_BoxInView(box)) << row << "," << column;
      gly_ClipperClear();
      gly_ClipperSafeAddRange(first, last - 1);
      EXPECT_TRUE(R_BoxInView(box)) << row << "," << column;
      if (inside) {
        gly_ClipperSafeAddRange(0, 0xFFFFFFFFu);
        EXPECT_TRUE(R_BoxInView(box));
      }
    }
  gly_ClipperClear();
  viewx = viewy = 0;
}

sector_t MakeSector(fixed_t floor, fixed_t ceiling, int16_t floorpic = 1, int16_t ceilingpic = 2, int16_t light = 160) {
  sector_t s{};
  s.floorheight = floor;
  s.ceilingheight = ceiling;
  s.floorpic = floorpic;
  s.ceilingpic = ceilingpic;
  s.lightlevel = light;
  s.heightsec = s.floorlightsec = s.ceilinglightsec = s.midsec = s.midline = -1;
  return s;
}

TEST(BSPWalk, SegsCloseTheViewByTheirHeightsTexturesAndSkies) {
  constexpr int16_t SKY = 9;
  skyflatnum = SKY;
  struct Case {
    int32_t bfloor, bceiling;
    bool top, bottom, skyceilings, skyfloors, closes;
  };
  const Case cases[] = {
      {0, 128, false, false, false, false, false},    // open
      {64, 64, true, true, false, false, true},       // a closed door with its textures
      {0, 0, true, false, false, false, true},        // back ceiling on the front floor, an upper texture
      {0, 0, false, false, false, false, false},      // ... no upper texture
      {0, 0, true, false, true, false, false},        // ... both ceilings sky
      {128, 200, false, true, false, false, true},    // back floor at the front ceiling, a lower texture
      {128, 200, false, false, false, false, false},  // ... none
      {64, 64, false, true, false, false, false},     // closed, lower back ceiling, no upper texture
      {64, 64, true, false, false, false, false},     // closed, higher back floor, no lower texture
      {64, 64, true, true, true, false, false},       // closed, both ceilings sky
      {64, 64, true, true, false, true, false},       // closed, both floors sky
      {0, 128, true, true, false, false, false},      // open with textures
  };
  for (const Case& c : cases) {
    sector_t front = MakeSector(0, 128 * FRACUNIT, c.skyfloors ? SKY : 1, c.skyceilings ? SKY : 2);
    sector_t back = MakeSector(c.bfloor * FRACUNIT, c.bceiling * FRACUNIT, c.skyfloors ? SKY : 1,
                               c.skyceilings ? SKY : 2);
    side_t side{};
    side.toptexture = c.top ? 3 : 0;
    side.bottomtexture = c.bottom ? 4 : 0;
    seg_t seg{};
    seg.sidedef = &side;
    EXPECT_EQ(R_SegClosesView(&seg, &front, &back), c.closes) << c.bfloor << " " << c.bceiling << " " << c.top
                                                              << c.bottom << c.skyceilings << c.skyfloors;
  }
  skyflatnum = -1;
}

class HeightTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    // 0: the drawn sector (floor 0, ceiling 256) with its control 1
    // (floor 64, ceiling 192); 2: a light sector.
    table_ = {MakeSector(0, 256 * FRACUNIT, 1, 2, 100), MakeSector(64 * FRACUNIT, 192 * FRACUNIT, 3, 4, 200),
              MakeSector(0, 0, 1, 2, 50)};
    table_[0].heightsec = 1;
    table_[0].index = 0;
    table_[1].index = 1;
    table_[2].index = 2;
    sectors = table_.data();
    numsectors = 3;
    skyflatnum = 9;
    subsector_.sector = &table_[0];
    mo_.subsector = &subsector_;
    player_.mo = &mo_;
  }
  void TearDown() override {
    viewplayer = nullptr;
    viewz = 0;
    skyflatnum = -1;
  }
  // The play arrays as they were, back at the test's end.
  TSavedValue<sector_t*> sectors_{sectors};
  TSavedValue<int32_t> numsectors_{numsectors};
  std::vector<sector_t> table_;
  subsector_t subsector_{};
  mobj_t mo_{};
  player_t player_{};
};

TEST_F(HeightTransfer, TheEyeBelowInsideAndAboveTheControlSectorSeesItsPlanes) {
  struct Case {
    int32_t eye;
    bool inwater;  // the eye's own sector is controlled
    int32_t floor, ceiling;
    int16_t floorpic, ceilingpic, light;
  };
  const Case cases[] = {
      // Between the control planes: the heights move, the flats stay.
      {128, false, 64, 192, 1, 2, 100},
      // Below the control floor from outside: the control floor's flat and light.
      {32, false, 64, 192, 3, 2, 200},
      // Under water: down to the sector floor, up to just under the surface.
      {32, true, 0, 64 - 1, 3, 4, 200},
      // Above the control ceiling: the surface seen from above.
      {224, true, 192 + 1, 256, 3, 4, 200},
  };
  for (const Case& c : cases) {
    viewz = c.eye * FRACUNIT;
    viewplayer = c.inwater ? &player_ : nullptr;
    sector_t temp{};
    int16_t floorlight = -1, ceilinglight = -1;
    const sector_t* drawn = R_ApplyHeightTransfer(&table_[0], &temp, &floorlight, false, &ceilinglight);
    ASSERT_EQ(drawn, &temp) << c.eye;
    const int32_t ceilingwant = c.ceiling == 64 - 1 ? 64 * FRACUNIT - 1 : c.ceiling * FRACUNIT;
    const int32_t floorwant = c.floor == 192 + 1 ? 192 * FRACUNIT + 1 : c.floor * FRACUNIT;
    EXPECT_EQ(drawn->floorheight, floorwant) << c.eye;
    EXPECT_EQ(drawn->ceilingheight, ceilingwant) << c.eye;
    EXPECT_EQ(drawn->floorpic, c.floorpic) << c.eye;
    EXPECT_EQ(drawn->ceilingpic, c.ceilingpic) << c.eye;
    EXPECT_EQ(floorlight, c.light) << c.eye;
    EXPECT_EQ(ceilinglight, c.light) << c.eye;
  }
  // Without a control sector the sector is drawn as it is, its light from
  // its light sectors.
  table_[0].heightsec = -1;
  table_[0].floorlightsec = 2;
  sector_t temp{};
  int16_t floorlight = -1, ceilinglight = -1;
  EXPECT_EQ(R_ApplyHeightTransfer(&table_[0], &temp, &floorlight, false, &ceilinglight), &table_[0]);
  EXPECT_EQ(floorlight, 50);
  EXPECT_EQ(ceilinglight, 100);
}

TEST(PlaneRegistry, EqualPlanesShareARecordAndSkiesAreOne) {
  skyflatnum = 9;
  R_ResetPlaneHash();
  visplane_t* a = R_FindPlane(0, 1, 160, 0, 0, 0, true, -1);
  EXPECT_EQ(R_FindPlane(0, 1, 160, 0, 0, 0, true, -1), a);
  EXPECT_NE(R_FindPlane(0, 1, 160, 0, 0, 0, true, 3), a);
  EXPECT_NE(R_FindPlane(FRACUNIT, 1, 160, 0, 0, 0, true, -1), a);
  EXPECT_EQ(numvisplanes, 3);
  // Every sky floor (and every sky ceiling) is one plane, whatever its
  // height, light, offsets and slope; a negative flat is a sky too.
  visplane_t* sky = R_FindPlane(64 * FRACUNIT, 9, 200, 5, 6, 0x60, false, 7);
  EXPECT_EQ(sky->height, 0);
  EXPECT_EQ(sky->lightlevel, 0);
  EXPECT_EQ(sky->flags, 0);
  EXPECT_EQ(sky->key, -1);
  EXPECT_EQ(R_FindPlane(-8 * FRACUNIT, 9, 10, 0, 0, 0, false, -1), sky);
  visplane_t* skyfloor = R_FindPlane(0, 9, 10, 0, 0, 0, true, -1);
  EXPECT_NE(skyfloor, sky);
  EXPECT_EQ(skyfloor->height, 1);
  EXPECT_EQ(R_FindPlane(5, static_cast<int32_t>(0x80000003u), 1, 0, 0, 0, true, -1)->height, 1);
  R_ResetPlaneHash();
  EXPECT_EQ(numvisplanes, 0);
  skyflatnum = -1;
}

TEST(PlaneRegistry, The65537thPlaneOfAFrameIsFatal) {
  skyflatnum = -1;
  R_ResetPlaneHash();
  // Flats 1 .. 65536 fall into distinct hash slots.
  for (int32_t i = 0; i < MAXVISPLANES; ++i) R_FindPlane(0, i + 1, 160, 0, 0, 0, true, -1);
  EXPECT_EQ(numvisplanes, MAXVISPLANES);
  // Every one of them is still found.
  EXPECT_EQ(R_FindPlane(0, 1000, 160, 0, 0, 0, true, -1)->picnum, 1000);
  EXPECT_EQ(numvisplanes, MAXVISPLANES);
  std::string message;
  try {
    R_FindPlane(0, MAXVISPLANES + 1, 160, 0, 0, 0, true, -1);
  } catch (const TFatalError& e) {
    message = e.Message();
  }
  EXPECT_NE(message.find("R_FindPlane(): no more visplanes"), std::string::npos) << message;
  R_ResetPlaneHash();
}

std::vector<std::pair<int32_t, int32_t>> Points(const std::vector<vertex_t>& p) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (const vertex_t& v : p) out.emplace_back(v.x, v.y);
  return out;
}

TEST(FlatCarver, CutsByHalfPlanesAndMergesRepeatedPoints) {
  using pts_t = std::vector<std::pair<int32_t, int32_t>>;
  // A square cut by a line through its middle keeps the right side.
  std::vector<vertex_t> square = {{0, 100, 0}, {100, 100, 0}, {100, 0, 0}, {0, 0, 0}};
  gly_FlatEdgeClipper(square, {{50, 0, 0, 100}});  // upward at x = 50: x >= 50 kept
  EXPECT_EQ(Points(square), (pts_t{{50, 100}, {100, 100}, {100, 0}, {50, 0}}));
  // A cut through two corners adds no point: points on the line stay.
  std::vector<vertex_t> corner = {{0, 100, 0}, {100, 100, 0}, {100, 0, 0}, {0, 0, 0}};
  gly_FlatEdgeClipper(corner, {{0, 100, 100, -100}});
  EXPECT_EQ(Points(corner), (pts_t{{0, 100}, {100, 0}, {0, 0}}));
  // Repeated points go, the first one when it equals the last.
  std::vector<vertex_t> repeated = {{0, 0, 0}, {0, 10, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}, {0, 0, 0}};
  gly_FlatEdgeClipper(repeated, {});
  EXPECT_EQ(Points(repeated), (pts_t{{0, 10}, {10, 10}, {10, 0}, {0, 0}}));
  // Everything cut away.
  std::vector<vertex_t> gone = {{0, 100, 0}, {100, 100, 0}, {100, 0, 0}, {0, 0, 0}};
  gly_FlatEdgeClipper(gone, {{200, 0, 0, 100}});
  EXPECT_TRUE(gone.empty());
}

TEST(FlatCarver, AHugeSquareCutBySeventySidesBecomesASeventyPointPolygon) {
  // The clockwise sides of a regular 70-gon of radius 1000 map units.
  constexpr int32_t n = 70;
  std::vector<glclipline_t> clippers;
  std::vector<std::pair<int32_t, int32_t>> corners;
  for (int32_t i = 0; i < n; ++i) {
    const double a = -2 * M_PI * i / n;
    corners.emplace_back(static_cast<int32_t>(std::lround(std::cos(a) * 1000 * 65536)),
                         static_cast<int32_t>(std::lround(std::sin(a) * 1000 * 65536)));
  }
  for (int32_t i = 0; i < n; ++i) {
    const auto [x1, y1] = corners[static_cast<size_t>(i)];
    const auto [x2, y2] = corners[static_cast<size_t>((i + 1) % n)];
    clippers.push_back({x1, y1, x2 - x1, y2 - y1});
  }
  std::vector<vertex_t> polygon = {
      {INT32_MIN, INT32_MAX, 0}, {INT32_MAX, INT32_MAX, 0}, {INT32_MAX, INT32_MIN, 0}, {INT32_MIN, INT32_MIN, 0}};
  gly_FlatEdgeClipper(polygon, clippers);
  ASSERT_EQ(polygon.size(), static_cast<size_t>(n));
  for (const vertex_t& v : polygon) {
    const double r = std::hypot(v.x / 65536.0, v.y / 65536.0);
    EXPECT_NEAR(r, 1000.0, 0.01);
  }
}

TEST(SectorTextures, FlagsFollowTheSidesOfEveryLine) {
  std::vector<side_t> table(4);
  const TSavedValue<side_t*> keepsides(sides, table.data());
  const TSavedValue<int32_t> keepnumsides(numsides, 4);
  struct Case {
    int16_t top0, bottom0, top1, bottom1;
    bool onesided;
    uint8_t noupper, nolower;
  };
  const Case cases[] = {
      {0, 0, 0, 0, false, 1, 1}, {5, 0, 0, 0, false, 0, 1}, {0, 0, 0, 5, false, 1, 0},
      {5, 5, 0, 0, false, 0, 0}, {0, 0, 0, 0, true, 0, 0},
  };
  for (const Case& c : cases) {
    table[0] = {0, 0, 0, 0, 0, nullptr};
    table[1] = {0, 0, 0, 0, 0, nullptr};
    table[2] = {0, 0, c.top0, c.bottom0, 0, nullptr};
    table[3] = {0, 0, c.top1, c.bottom1, 0, nullptr};
    line_t plain{}, tested{};
    plain.sidenum[0] = 0;
    plain.sidenum[1] = 1;
    tested.sidenum[0] = 2;
    tested.sidenum[1] = c.onesided ? -1 : 3;
    line_t* list[2] = {&plain, &tested};
    sector_t s{};
    s.linecount = 2;
    s.lines = list;
    gly_MarkSectorTextures(&s);
    EXPECT_EQ(s.nouppertextures, c.noupper);
    EXPECT_EQ(s.nolowertextures, c.nolower);
  }
}

TEST(SlopedPlanes, AFloorSlopeAloneLeavesTheCeilingFlat) {
  sector_t s = MakeSector(16 * FRACUNIT, 128 * FRACUNIT);
  // The floor z = X / 4 + 8: -X / 4 + z - 8 = 0 (a = -0.25, b = 0, c = 1).
  s.floorplane = {-0.25f, 0.0f, -8.0f, 1.0f};
  s.renderflags = SRF_SLOPEFLOOR;
  struct Case {
    double mapx, mapy;
  };
  for (const Case& c : {Case{0, 0}, Case{128, 0}, Case{-256, 64}, Case{512, -512}}) {
    const float x = static_cast<float>(-c.mapx / 128), z = static_cast<float>(c.mapy / 128);
    EXPECT_NEAR(gly_FloorHeightAt(&s, x, z), (c.mapx / 4 + 8) / 128, 1e-5) << c.mapx;
    EXPECT_FLOAT_EQ(gly_CeilingHeightAt(&s, x, z), 1.0f) << c.mapx;
  }
  s.renderflags = 0;
  EXPECT_FLOAT_EQ(gly_FloorHeightAt(&s, 3, 4), 16.0f / 128);
}

}  // namespace
}  // namespace quarn
