// The automap: its keys through the game responder, the per-tic zoom, pan
// and follow, the level bounds, the clip and what is drawn in which colour.
// The palette here maps index i to colour i, so recorded colours are indexes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/c_cmds.h"
#include "play_screens_fixture.h"
#include "video/v_video.h"
#include "screens/m_services.h"
#include "support/service_scope.h"

namespace quarn {
namespace {

// Drives the automap with key events and tics over a small hand-made level and checks its state
// and what it draws. The fixture puts recording hooks into the renderer's services, so a drawn
// frame becomes a list of primitives that tests search by kind and colour. Keys go in through the
// game's event handler, tics through the automap's own ticker, and Frame clears the list before
// drawing. The level globals point into the fixture's vectors, so a test that replaces their
// contents has to publish them again before the map opens.
struct prim_t {
  char kind;  // 'r' rectangle, 'l' line, 'p' picture, 'f' textured floors
  int32_t x1, y1, x2, y2;
  uint32_t colour;
};
// At namespace scope because the hooks are lambdas without captures and can reach only such
// variables. They outlive each test, so SetUp empties the list and zeroes the flush count.
std::vector<prim_t> drawn;
int32_t flushes = 0;

class TAutomap : public test::TPlayScreensTest {
 protected:
  void SetUp() override {
    test::TPlayScreensTest::SetUp();
    // The top byte set here does not appear in the recorded colours: tests compare them with the
    // bare index, such as 200 for a wall.
    for (int32_t i = 0; i < 256; ++i) V_Palette32[i] = 0xFF000000u | static_cast<uint32_t>(i);
    drawn.clear();
    flushes = 0;
    M_Renderer.AM_GLAddRect = [](int32_t w, int32_t h, uint32_t c) { drawn.push_back({'r', 0, 0, w, h, c}); };
    M_Renderer.AM_GLAddLine = [](int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t c) {
      drawn.push_back({'l', x1, y1, x2, y2, c});
    };
    // A picture has no colour, so its lump number is stored in that field and Drawn can look up a
    // picture by lump.
    M_Renderer.AM_GLAddPicture = [](int32_t x, int32_t y, int32_t lump) {
      drawn.push_back({'p', x, y, 0, 0, static_cast<uint32_t>(lump)});
    };
    M_Renderer.AM_DrawTexturedFloors = [] { drawn.push_back({'f', 0, 0, 0, 0, 0}); };
    M_Renderer.AM_GLFlush = [] { ++flushes; };
    // A square room of 1024 map units with the player in its middle facing east.
    Room(0, 0, 1024);
    mo_.x = 512 * FRACUNIT;
    mo_.y = 512 * FRACUNIT;
    mo_.angle = 0;
  }
  // As a member it is built before SetUp installs the hooks and destroyed after TearDown has run,
  // so the hooks lie wholly inside its scope.
  TServiceScope<m_rendererservices_t> m_renderer_{M_Renderer};
  void TearDown() override {
    test::TPlayScreensTest::TearDown();
  }

  // One sector, four one-sided lines, corners (x, y) .. (x + side, y + side).
  void Room(int32_t x, int32_t y, int32_t side) {
    verts_ = {{x * FRACUNIT, y * FRACUNIT, 0},
              {(x + side) * FRACUNIT, y * FRACUNIT, 0},
              {(x + side) * FRACUNIT, (y + side) * FRACUNIT, 0},
              {x * FRACUNIT, (y + side) * FRACUNIT, 0},
              // Two points on no line widen the bounds, so that the whole
              // level shows no wall on the frame's edge.
              {(x - side / 8) * FRACUNIT, (y - side / 8) * FRACUNIT, 0},
              {(x + side + side / 8) * FRACUNIT, (y + side + side / 8) * FRACUNIT, 0}};
    // The walls face the first sector. The second stays unused until a test makes it the back of a
    // line.
    secs_.assign(2, sector_t{});
    secs_[0].ceilingheight = secs_[1].ceilingheight = 128 * FRACUNIT;
    lines_.assign(4, line_t{});
    for (int32_t i = 0; i < 4; ++i) {
      lines_[i].v1 = &verts_[i];
      lines_[i].v2 = &verts_[(i + 1) % 4];
      lines_[i].frontsector = &secs_[0];
      // This flag marks a line as seen. Without it a line is drawn only with the all-map power or
      // cheating, as the cases of LineColoursByKind show.
      lines_[i].flags = 0x0100;
    }
    Publish();
  }
  // Lends the vectors' storage to the level globals, which do not own it. Call it again after a
  // change of size or a new assignment, and first reset the vertex pointers in lines_ if verts_
  // may have moved.
  void Publish() {
    vertexes = verts_.data();
    numvertexes = static_cast<int32_t>(verts_.size());
    lines = lines_.data();
    numlines = static_cast<int32_t>(lines_.size());
    sectors = secs_.data();
    numsectors = static_cast<int32_t>(secs_.size());
  }

  // Returns whether the event was claimed. A key the automap declines can still reach the game's
  // key table, which FollowAndPanning uses to tell the two apart.
  static bool Key(int32_t key, uint8_t type = ev_keydown) {
    event_t ev;
    ev.type = type;
    ev.data1 = key;
    return G_HandleEvent(ev);
  }
  // Runs the automap's ticker alone, so the car stays where the test put it.
  static void Tics(int32_t n) {
    for (int32_t i = 0; i < n; ++i) AM_Tick();
  }
  // Keeps the drawing order, so element 0 of the arrow's lines is the first segment drawn.
  static std::vector<prim_t> Drawn(char kind, uint32_t colour) {
    std::vector<prim_t> out;
    for (const prim_t& p : drawn)
      if (p.kind == kind && p.colour == colour) out.push_back(p);
    return out;
  }
  // Only the primitives are cleared; the flush count goes on adding up over a test's frames.
  void Frame() {
    drawn.clear();
    AM_Draw();
  }

  std::vector<vertex_t> verts_;
  std::vector<sector_t> secs_;
  std::vector<line_t> lines_;
};

TEST_F(TAutomap, TabCyclesTheModesAndSendsTheNotices) {
  EXPECT_TRUE(Key(9));
  EXPECT_EQ(AM_Mode, 1);
  EXPECT_FALSE(viewactive);
  EXPECT_FALSE(st_firstpersonview);
  EXPECT_TRUE(Key(9));
  EXPECT_EQ(AM_Mode, 2);
  EXPECT_TRUE(viewactive);
  EXPECT_FALSE(st_firstpersonview);
  EXPECT_TRUE(Key(9));
  EXPECT_EQ(AM_Mode, 0);
  EXPECT_TRUE(st_firstpersonview);

  // Without overlays full screen goes straight to off.
  allowautomapoverlay = false;
  Key(9);
  EXPECT_EQ(AM_Mode, 1);
  Key(9);
  EXPECT_EQ(AM_Mode, 0);
  EXPECT_TRUE(viewactive);
  EXPECT_TRUE(st_firstpersonview);

  // Switching overlays off over a shown overlay closes the map at once.
  allowautomapoverlay = true;
  Key(9);
  Key(9);
  ASSERT_EQ(AM_Mode, 2);
  // Giving the command at the console tests that the change itself closes the overlay, with no
  // further Tab or tic.
  C_ExecuteCmd("allowautomapoverlay off");
  EXPECT_EQ(AM_Mode, 0);
  EXPECT_FALSE(allowautomapoverlay);
  EXPECT_TRUE(st_firstpersonview);
  C_ExecuteCmd("allowautomapoverlay yes");
  EXPECT_TRUE(allowautomapoverlay);
}

TEST_F(TAutomap, LevelBoundsAndScales) {
  Key(9);
  // Map coordinates here have 4096 steps to a unit, a sixteenth of fixed_t. The two loose points
  // lie 1024 / 8 = 128 units outside the room, so the level spans -128 to 1152, or 1280 units.
  EXPECT_EQ(am_minx, -128 * 4096);
  EXPECT_EQ(am_maxx, 1152 * 4096);
  EXPECT_EQ(am_maxy, 1152 * 4096);
  EXPECT_EQ(am_framewidth, 640);
  EXPECT_EQ(am_frameheight, 400);
  // The height is the tighter fit: 400 pixels for 1280 units, against 640 for the same width. The
  // result is 5.0 in fixed point (327680), or 0.3125 pixels per map unit.
  EXPECT_EQ(am_minscale, FixedDivInt(400 << 16, 1280 * 4096));
  EXPECT_EQ(am_maxscale, FixedDivInt(400 << 16, 0x20000));
  // 45875 is 0.7 in fixed point, so the map opens at 1/0.7 of the smallest scale, about 0.446
  // pixels per unit.
  EXPECT_EQ(am_scalemtof, FixedDivInt(am_minscale, 45875));
  // Centred on the player.
  EXPECT_EQ(am_windowx + am_windoww / 2, 512 * 4096);
  EXPECT_EQ(am_windoww, FixedMulInt(640 << 16, am_scaleftom));
}

TEST_F(TAutomap, FirstVertexWithTheLargestXStillBoundsTheLevel) {
  // Drops the two loose points, leaving bounds of 0 to 1024. Shrinking a vector does not move its
  // elements, so the lines' vertex pointers stay valid through the swap as well.
  verts_.resize(4);
  std::swap(verts_[0], verts_[2]);
  Publish();
  Key(9);
  EXPECT_EQ(am_maxx, 1024 * 4096);
  EXPECT_EQ(am_minx, 0);
}

TEST_F(TAutomap, ZoomStepsPerTicUntilTheLimits) {
  Key(9);
  fixed_t want = am_scalemtof;
  EXPECT_TRUE(Key('+'));
  Tics(10);
  // 67502 / 65536 is about 1.03 per tic, so ten tics enlarge the map about 1.34 times. The product
  // is rounded at each step, so the expected value is built step by step too.
  for (int32_t i = 0; i < 10; ++i) want = std::min(FixedMulInt(want, 67502), am_maxscale);
  EXPECT_EQ(am_scalemtof, want);
  // The release stops the zoom although it is not claimed.
  EXPECT_FALSE(Key('+', ev_keyup));
  Tics(5);
  EXPECT_EQ(am_scalemtof, want);
  // Held long enough it stops at the largest scale.
  Key('=');
  // The largest scale is 40 times the smallest. From 1.34 times the opening scale it takes about
  // 103 steps of 1.03, so 400 tics run well into the limit.
  Tics(400);
  EXPECT_EQ(am_scalemtof, am_maxscale);
  Key('=', ev_keyup);
  Key('-');
  Tics(600);
  EXPECT_EQ(am_scalemtof, am_minscale);
  Key('-', ev_keyup);
  EXPECT_EQ(am_windoww, FixedMulInt(640 << 16, am_scaleftom));
}

TEST_F(TAutomap, FullZoomAndBack) {
  Key(9);
  Key('+');
  Tics(3);
  Key('+', ev_keyup);
  const fixed_t scale = am_scalemtof;
  const int32_t x = am_windowx, w = am_windoww;
  EXPECT_TRUE(Key('0'));
  EXPECT_EQ(am_scalemtof, am_minscale);
  EXPECT_TRUE(Key('0'));
  EXPECT_EQ(am_windoww, w);
  // Following, the view comes back centred on the car; else where it was.
  EXPECT_EQ(am_windowx, mo_.x / 16 - w / 2);
  // The scale is worked out again from the saved window width, not restored itself. Rounding can
  // make it differ a little from the earlier one, hence the tolerance of a thousandth below.
  EXPECT_EQ(am_scalemtof, FixedDivInt(640 << 16, w));
  EXPECT_NEAR(am_scalemtof, scale, scale / 1000);
  Key('f');
  // Moves the window off the car by hand, so that a return to the saved place differs from a
  // return centred on the car.
  am_windowx -= 12345;
  const int32_t unfollowed = am_windowx;
  Key('0');
  Key('0');
  EXPECT_EQ(am_windowx, unfollowed);
  EXPECT_NE(am_windowx, x);
}

TEST_F(TAutomap, FollowAndPanning) {
  Key(9);
  // Following: the arrows are the game's.
  for (uint8_t& k : gamekeydown) k = 0;
  EXPECT_FALSE(AM_HandleEvent({ev_keydown, 174, 0, 0}));
  Key(174);
  EXPECT_EQ(gamekeydown[174], 1);
  Key(174, ev_keyup);

  EXPECT_TRUE(Key('f'));
  EXPECT_FALSE(am_follow);
  EXPECT_EQ(players[0].message, "Follow Mode OFF");
  // Panning moves four frame pixels per tic, turned into map distance by the current scale.
  const int32_t step = 4 * am_scaleftom;
  const int32_t x0 = am_windowx, y0 = am_windowy;
  EXPECT_TRUE(Key(174));
  Tics(3);
  EXPECT_EQ(am_windowx, x0 + 3 * step);
  Key(174, ev_keyup);
  Tics(3);
  EXPECT_EQ(am_windowx, x0 + 3 * step);
  Key(173);
  Tics(2);
  Key(173, ev_keyup);
  EXPECT_EQ(am_windowy, y0 + 2 * step);
  // Far to the left: the window's centre stops at the level's left edge.
  Key(172);
  // At four pixels a tic this asks for 8000 pixels, while the level is only about 571 wide at the
  // opening scale.
  Tics(2000);
  Key(172, ev_keyup);
  EXPECT_EQ(am_windowx + am_windoww / 2, am_minx);

  // Following again: the window goes back to the car as it moves.
  Key('f');
  EXPECT_EQ(players[0].message, "Follow Mode ON");
  mo_.x = 300 * FRACUNIT;
  Tics(1);
  // Snapped to a whole pixel.
  EXPECT_NEAR(am_windowx + am_windoww / 2, 300 * 4096, am_scaleftom + 1);
}

TEST_F(TAutomap, MarksMessagesAndToggles) {
  Key(9);
  // There are ten slots, so the eleventh mark takes slot 0 again and leaves 1 as the next. An x of
  // -1 means a free slot.
  for (int32_t i = 0; i < 11; ++i) Key('m');
  EXPECT_EQ(players[0].message, "Marked Spot 0");
  EXPECT_EQ(am_markpointnum, 1);
  for (const mpoint_t& m : am_markpoints) EXPECT_NE(m.x, -1);
  Frame();
  EXPECT_EQ(Drawn('p', static_cast<uint32_t>(W_GetNumForName("MFLW0"))).size(), 1u);
  EXPECT_TRUE(Key('c'));
  EXPECT_EQ(players[0].message, "All Marks Cleared");
  for (const mpoint_t& m : am_markpoints) EXPECT_EQ(m.x, -1);

  struct Toggle {
    int32_t key;
    bool* setting;
    const char* on;
    const char* off;
  };
  const Toggle toggles[] = {{'g', &automapgrid, "Grid ON", "Grid OFF"},
                            {'r', &allowautomaprotate, "Rotate ON", "Rotate OFF"},
                            {'t', &texturedautomap, "TEXTURED AUTOMAP ON", "TEXTURED AUTOMAP OFF"}};
  // The expected message follows from the value before the key, so the check holds for either
  // default. The second press puts the setting back.
  for (const Toggle& t : toggles) {
    const bool before = *t.setting;
    EXPECT_TRUE(Key(t.key));
    EXPECT_EQ(*t.setting, !before);
    EXPECT_EQ(players[0].message, before ? t.off : t.on);
    Key(t.key);
    EXPECT_EQ(*t.setting, before);
  }
  EXPECT_FALSE(AM_HandleEvent({ev_keydown, 'q', 0, 0}));
}

TEST_F(TAutomap, ScreenSizeChangeReopensWithNewBoundsAndNoMarks) {
  Key(9);
  Key('m');
  gl_screenwidth = 800;
  gl_screenheight = 600;
  AM_Reopen();
  EXPECT_EQ(AM_Mode, 1);
  EXPECT_EQ(am_framewidth, 800);
  // The height still limits the fit: 600 pixels against 800 for the same 1280 units.
  EXPECT_EQ(am_minscale, FixedDivInt(600 << 16, 1280 * 4096));
  for (const mpoint_t& m : am_markpoints) EXPECT_EQ(m.x, -1);
  // Closed maps stay closed.
  Key(9);
  Key(9);
  ASSERT_EQ(AM_Mode, 0);
  AM_Reopen();
  EXPECT_EQ(AM_Mode, 0);
}

TEST_F(TAutomap, LineColoursByKind) {
  // Line 0 one-sided, line 1 two-sided: its kind from the case.
  secs_[1] = secs_[0];
  lines_[1].backsector = &secs_[1];
  struct Case {
    int16_t flags;
    int16_t special;
    fixed_t floor, ceiling;  // of the back sector
    int32_t cheating;
    bool allmap;
    int32_t want;  // -1 not drawn
  };
  // The front sector runs from 0 to 128, so a floor of 8 or a ceiling of 120 makes a step, with
  // colours 128 and 48. Flag 0x0080 hides a seen line until cheating is on, while 0x0800 hides it
  // even then.
  const Case cases[] = {
      {0x0100, 0, 0, 128, 0, false, 200},       {0x0100, 39, 0, 128, 0, false, 204},
      {0x0120, 0, 0, 128, 0, false, 200},       {0x0100, 0, 8, 128, 0, false, 128},
      {0x0100, 0, 0, 120, 0, false, 48},        {0x0100, 0, 0, 128, 1, false, 176},
      {0x0000, 0, 0, 128, 0, false, -1},        {0x0000, 0, 0, 128, 0, true, 179},
      {0x0080, 0, 0, 128, 0, true, -1},         {0x0180, 0, 0, 128, 0, false, -1},
      {0x0180, 0, 0, 128, 1, false, 176},       {0x0900, 0, 0, 128, 1, false, -1},
      {0x0000, 0, 0, 128, 2, false, 176},
  };
  // Rotation off and the whole level in the window.
  Key(9);
  Key('0');
  for (const Case& c : cases) {
    lines_[1].flags = c.flags;
    lines_[1].special = c.special;
    secs_[1].floorheight = c.floor * FRACUNIT;
    secs_[1].ceilingheight = c.ceiling * FRACUNIT;
    am_cheating = c.cheating;
    players[0].powers[pw_allmap] = c.allmap ? 1 : 0;
    Frame();
    // Line 1 runs up the level's right side.
    int32_t colour = -1;
    const int32_t fx = AM_FrameX(1024 * 4096);
    // At full zoom the side is 1024 * 0.3125 = 320 pixels tall, so the length test passes it and
    // rejects short strokes. With no match the colour stays -1, the value for a line not drawn.
    for (const prim_t& p : drawn)
      if (p.kind == 'l' && p.x1 == p.x2 && std::abs(p.x1 - fx) <= 1 && std::abs(p.y1 - p.y2) > 100)
        colour = static_cast<int32_t>(p.colour);
    EXPECT_EQ(colour, c.want) << c.flags << " " << c.special << " " << c.floor << " " << c.ceiling << " "
                              << c.cheating << " " << c.allmap;
  }
}

TEST_F(TAutomap, FullScreenFrameOrderAndShapes) {
  mobjinfo_t car, node;
  car.zethednum = 241;
  node.zethednum = 242;
  mobj_t things[2];
  std::memset(static_cast<void*>(things), 0, sizeof(things));
  things[0].info = &car;
  things[0].x = 200 * FRACUNIT;
  things[0].y = 200 * FRACUNIT;
  things[0].radius = 20 * FRACUNIT;
  things[1].info = &node;
  things[1].x = 300 * FRACUNIT;
  things[1].y = 300 * FRACUNIT;
  things[1].radius = 8 * FRACUNIT;
  // The car, the node and the player share one list in the first sector, since the automap finds
  // things through the sectors' lists.
  things[0].sector_next = &things[1];
  things[1].sector_next = &mo_;
  mo_.sector_next = nullptr;
  secs_[0].thinglist = &things[0];
  Key(9);
  Key('0');
  Frame();
  EXPECT_EQ(flushes, 1);
  ASSERT_GE(drawn.size(), 3u);
  EXPECT_EQ(drawn[0].kind, 'r');
  EXPECT_EQ(drawn[0].colour, 0x080808u);
  EXPECT_EQ(drawn[0].x2, 640);
  EXPECT_EQ(drawn[0].y2, 400);
  EXPECT_EQ(drawn[1].kind, 'f');
  EXPECT_EQ(Drawn('l', 200).size(), 4u);   // the walls
  EXPECT_EQ(Drawn('l', 160).size(), 7u);   // the arrow
  // Two rectangles of four sides each.
  EXPECT_EQ(Drawn('l', 48).size(), 8u);    // the car and the player's own rectangle
  EXPECT_EQ(Drawn('l', 184).size(), 0u);   // path nodes hidden
  am_cheating = 1;
  Frame();
  EXPECT_EQ(Drawn('l', 160).size(), 16u);
  EXPECT_EQ(Drawn('l', 184).size(), 0u);
  am_cheating = 2;
  Frame();
  EXPECT_EQ(Drawn('l', 184).size(), 3u);

  // The car's rectangle: 0.7 x radius either side of its centre.
  am_cheating = 0;
  Frame();
  const int32_t cx = AM_FrameX(200 * 4096);
  // 2867 / 4096 is 0.7, so a radius of 20 gives 14 map units, a little over 4 pixels at full zoom.
  const int32_t half = AM_FrameX(200 * 4096 + FixedMulInt(2867, 20 * FRACUNIT)) - cx;
  int32_t left = 1 << 30, right = -(1 << 30);
  // The player's rectangle has the same colour but lies 312 units, about 97 pixels, to the right,
  // so the 40-pixel limit leaves it out.
  for (const prim_t& p : Drawn('l', 48))
    if (std::abs(p.x1 - cx) < 40) {
      left = std::min({left, p.x1, p.x2});
      right = std::max({right, p.x1, p.x2});
    }
  EXPECT_NEAR(left, cx - half, 1);
  EXPECT_NEAR(right, cx + half, 1);

  // Overlay mode: no background and no floors.
  Key(9);
  ASSERT_EQ(AM_Mode, 2);
  Frame();
  for (const prim_t& p : drawn) EXPECT_TRUE(p.kind == 'l' || p.kind == 'p');
  // The things are locals of this test, so the sector must not keep pointing at them.
  secs_[0].thinglist = nullptr;
}

TEST_F(TAutomap, ArrowPointsAlongTheCarOrUpTheScreen) {
  mo_.angle = ANG90 / 2;  // north-east
  Key(9);
  Frame();
  // The arrow's first segment runs from its tail to its tip.
  std::vector<prim_t> arrow = Drawn('l', 160);
  ASSERT_EQ(arrow.size(), 7u);
  // Frame y grows downwards, so north-east means x rising and y falling by equal amounts.
  EXPECT_GT(arrow[0].x2, arrow[0].x1 + 5);
  EXPECT_LT(arrow[0].y2, arrow[0].y1 - 5);
  EXPECT_NEAR(arrow[0].x2 - arrow[0].x1, arrow[0].y1 - arrow[0].y2, 1);
  Key('r');
  ASSERT_TRUE(allowautomaprotate);
  Frame();
  arrow = Drawn('l', 160);
  ASSERT_EQ(arrow.size(), 7u);
  EXPECT_NEAR(arrow[0].x1, arrow[0].x2, 1);
  EXPECT_LT(arrow[0].y2, arrow[0].y1 - 5);
}

TEST_F(TAutomap, GridEvery128MapUnitsFromTheBlockmapOrigin) {
  bmaporgx = 40 * FRACUNIT;
  bmaporgy = -8 * FRACUNIT;
  Key(9);
  Key('g');
  Frame();
  const std::vector<prim_t> grid = Drawn('l', 184);
  ASSERT_FALSE(grid.empty());
  int32_t vertical = 0;
  for (const prim_t& p : grid) {
    if (p.x1 != p.x2) continue;
    ++vertical;
    // Back to map units: a multiple of 128 from the origin.
    const int64_t left = (static_cast<int64_t>(am_windowx) * am_scalemtof) >> 32;
    const double mapx = (static_cast<double>(p.x1) + static_cast<double>(left)) * 4294967296.0 / am_scalemtof / 4096.0;
    const double n = (mapx - 40) / 128;
    // The tolerance is two map units, slightly under one pixel (about 2.24 units) at this scale.
    EXPECT_NEAR(n, std::round(n), 2.0 / 128) << p.x1;
  }
  EXPECT_GE(vertical, 3);
  automapgrid = false;
}

TEST_F(TAutomap, ClipKeepsEndsOnTheFrame) {
  Key(9);
  Key('0');
  struct Case {
    int32_t x1, y1, x2, y2;  // map units
    bool kept;
  };
  // The window shows x from -512 to 1536 and y from -128 to 1152. The long lines have both ends
  // outside but cross it; the one at x 2000 passes entirely to its right.
  const Case cases[] = {
      {100, 100, 900, 900, true},      {-5000, 512, 5000, 512, true},  {512, -5000, 512, 5000, true},
      {-32767, -32767, 32767, 32767, true}, {-9000, -9000, -8000, -8000, false}, {2000, 0, 2000, 1024, false},
  };
  for (const Case& c : cases) {
    int32_t fx1, fy1, fx2, fy2;
    const bool kept = AM_ClipLine(c.x1 * 4096, c.y1 * 4096, c.x2 * 4096, c.y2 * 4096, fx1, fy1, fx2, fy2);
    EXPECT_EQ(kept, c.kept) << c.x1 << " " << c.y1;
    if (!kept) continue;
    for (int32_t x : {fx1, fx2}) EXPECT_TRUE(x >= 0 && x < am_framewidth) << x;
    for (int32_t y : {fy1, fy2}) EXPECT_TRUE(y >= 0 && y < am_frameheight) << y;
    // The clipped ends stay on the segment (64-bit exact cross product).
    const int64_t ax = AM_FrameX(c.x1 * 4096), ay = AM_FrameY(c.y1 * 4096);
    const int64_t bx = AM_FrameX(c.x2 * 4096), by = AM_FrameY(c.y2 * 4096);
    const double len = std::hypot(static_cast<double>(bx - ax), static_cast<double>(by - ay));
    for (auto [x, y] : {std::pair<int64_t, int64_t>{fx1, fy1}, {fx2, fy2}}) {
      // Divided by the segment's length, the cross product is the clipped end's distance from the
      // line, which may be one pixel at most.
      const double cross = static_cast<double>((bx - ax) * (y - ay) - (by - ay) * (x - ax));
      EXPECT_LE(std::abs(cross) / len, 1.0) << c.x1 << " " << c.y1;
    }
  }
  // Inside the frame the ends are the points' own.
  int32_t fx1, fy1, fx2, fy2;
  ASSERT_TRUE(AM_ClipLine(100 * 4096, 100 * 4096, 900 * 4096, 900 * 4096, fx1, fy1, fx2, fy2));
  EXPECT_EQ(fx1, AM_FrameX(100 * 4096));
  EXPECT_EQ(fy2, AM_FrameY(900 * 4096));
}

TEST_F(TAutomap, DegenerateLevelsOpen) {
  struct Shape {
    std::vector<vertex_t> points;
  };
  // The first level has no width or height and the second no height, though the smallest scale
  // comes from dividing by the extent. The third spans 65534 units, too much for a 32-bit fixed_t
  // difference but only 268427264 in 4096ths.
  const Shape shapes[] = {
      {{{5 * FRACUNIT, 5 * FRACUNIT, 0}}},
      {{{0, 0, 0}, {512 * FRACUNIT, 0, 0}, {1024 * FRACUNIT, 0, 0}}},
      {{{-32767 * FRACUNIT, -32767 * FRACUNIT, 0}, {32767 * FRACUNIT, 32767 * FRACUNIT, 0}}},
  };
  mobjinfo_t car;
  car.zethednum = 241;
  mobj_t big[2];
  std::memset(static_cast<void*>(big), 0, sizeof(big));
  for (int32_t i = 0; i < 2; ++i) {
    big[i].info = &car;
    // Placed at the far corners, these rectangles reach 32767 + 2800 map units, past the range of
    // fixed_t but not of the automap's own coordinates.
    big[i].radius = 4000 * FRACUNIT;
    big[i].x = (i == 0 ? 32767 : -32767) * FRACUNIT;
    big[i].y = (i == 0 ? -32767 : 32767) * FRACUNIT;
  }
  big[0].sector_next = &big[1];
  for (const Shape& s : shapes) {
    verts_ = s.points;
    for (line_t& l : lines_) l.v1 = l.v2 = &verts_[0];
    lines_[0].v2 = &verts_.back();
    Publish();
    secs_[0].thinglist = &big[0];
    // The shapes get map numbers 2, 3 and 4. The index is a pointer difference, so the loop must
    // take the shapes by reference.
    gamemap = static_cast<int32_t>(&s - shapes) + 2;
    Key(9);
    Key('0');
    Frame();
    EXPECT_EQ(AM_Mode, 1);
    for (const prim_t& p : drawn) {
      if (p.kind != 'l') continue;
      EXPECT_TRUE(p.x1 >= 0 && p.x1 < 640 && p.x2 >= 0 && p.x2 < 640) << p.x1 << " " << p.x2;
      EXPECT_TRUE(p.y1 >= 0 && p.y1 < 400 && p.y2 >= 0 && p.y2 < 400) << p.y1 << " " << p.y2;
    }
    Key('+');
    Tics(20);
    Key('+', ev_keyup);
    Frame();
    // Two Tabs go through the overlay to off, so the next shape's first Tab opens the map anew in
    // mode 1.
    Key(9);
    Key(9);
    secs_[0].thinglist = nullptr;
  }
}

}  // namespace
}  // namespace quarn
