// The view size from the screen and its aspect, the detail level within
// what the settings allow, the forced and detected aspects, the angle
// offset of a watching node, and the commands that show and change them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/c_cmds.h"
#include "gl_fixture.h"
#include "base/m_defs.h"
#include "opengl/i_displaymodes.h"
#include "opengl/r_main.h"
#include "play/d_player.h"
#include "play/p_map.h"
#include "play/p_mobj.h"
#include "support/saved_value.h"

namespace quarn {
namespace {

// Drives the renderer's view settings through global variables: a test sets the inputs, calls a
// renderer function or runs a console line, then reads the resulting globals or the printed text.
// The fixture puts those globals into one known state before and after each test and replaces the
// system's display modes with a list the test fills. A derived fixture adds the console commands
// and captures what they print. The disk icon test at the end stands apart and checks pixels on a
// drawing layer of its own.
struct mode_t {
  int32_t width, height, bpp;
};
// Shared between the tests, which fill it, and Modes, which reads it at the time of each call, so
// a new list takes effect at once.
std::vector<mode_t> modes;

// Stands in for the system's mode query. A negative index or one past the end gives false and
// leaves the outputs untouched, which is how a caller counting upwards finds the end; an empty
// list ends at index 0.
bool Modes(int32_t index, int32_t& width, int32_t& height, int32_t& bpp) {
  if (index < 0 || index >= static_cast<int32_t>(modes.size())) return false;
  width = modes[index].width;
  height = modes[index].height;
  bpp = modes[index].bpp;
  return true;
}

class View : public ::testing::Test {
 protected:
  void SetUp() override {
    I_DisplayModeSource = Modes;
    Reset();
  }
  // The mode list lives outside the fixture, so it has to be emptied here or the next test would
  // see it.
  void TearDown() override {
    modes.clear();
    Reset();
  }
  // Both detail levels are set to 3, so no change of level is pending when a test starts. A forced
  // aspect of zero means none is forced, and the detected aspect of 1.0 then applies.
  static void Reset() {
    detaillevel = 3;
    detaillevelinforce = 3;
    allowlowdetails = false;
    allowhidetails = false;
    widescreensupport = true;
    forcedaspect = "0.00";
    detectedrelativeaspect = 1.0;
    zaxisshift = true;
    viewangleoffset = 0;
    viewplayerlook = 0;
    viewrecalc = true;
    gl_screenwidth = 640;
    gl_screenheight = 400;
  }
  // Initialized while the fixture is constructed, which comes before SetUp, so it receives the
  // mode source that was in place before Modes took over.
  TSavedValue<displaymodesource_t> saved_{I_DisplayModeSource};
};

TEST_F(View, TheDetailLevelStaysWithinWhatTheSettingsAllow) {
  struct Case {
    bool allowlow, allowhigh;
    int32_t level, want;
  };
  // Without the low setting, levels 0 and 1 rise to 2. Without the high setting, levels 4 and 5
  // fall to 2, or to 0 when low levels are allowed, as the row {true, false, 4, 0} shows. Level 3
  // is kept even when both settings are off.
  const Case cases[] = {
      {false, false, 0, 2}, {false, false, 1, 2}, {false, false, 2, 2}, {false, false, 3, 3},
      {false, false, 4, 2}, {false, false, 5, 2}, {true, false, 0, 0},  {true, false, 1, 1},
      {true, false, 4, 0},  {true, false, 5, 0},  {false, true, 0, 2},  {false, true, 5, 5},
      {true, true, 0, 0},   {true, true, 5, 5},
      // Read from the settings file outside the named levels: not kept.
      {true, true, 7, 3},   {true, true, -1, 3},
  };
  for (const Case& c : cases) {
    allowlowdetails = c.allowlow;
    allowhidetails = c.allowhigh;
    detaillevel = c.level;
    detaillevelinforce = 3;
    // Cleared first, so that a true value afterwards can only come from the call.
    viewrecalc = false;
    R_SetViewSize();
    EXPECT_EQ(detaillevel, c.want) << c.allowlow << c.allowhigh << " level " << c.level;
    EXPECT_EQ(detaillevelinforce, c.want) << c.level;
    // Only a level that differs from the one in force asks for a new view.
    EXPECT_EQ(viewrecalc, c.want != 3) << c.level;
  }
}

TEST_F(View, TheViewSizeFollowsTheScreenAndItsAspect) {
  struct Case {
    int32_t width, height;
    const char* forced;
    double aspect;
    fixed_t projection, projectiony;
  };
  // The horizontal projection is half the width divided by the relative aspect: 960 / (4/3) = 720.
  // The vertical one is 0.8 of the height, 1080 * 0.8 = 864, and does not change with the aspect.
  // Both are 16.16 fixed point, hence the factor 65536.
  const Case cases[] = {
      {640, 400, "0", 1.0, 320 * 65536, 320 * 65536},
      {1920, 1080, "0", 1.0, 960 * 65536, 864 * 65536},
      {640, 400, "16:9", 4.0 / 3.0, 240 * 65536, 320 * 65536},
      {1920, 1080, "16:9", 4.0 / 3.0, 720 * 65536, 864 * 65536},
  };
  for (const Case& c : cases) {
    gl_screenwidth = c.width;
    gl_screenheight = c.height;
    forcedaspect = c.forced;
    viewrecalc = true;
    R_ApplyViewSize();
    EXPECT_FALSE(viewrecalc);
    EXPECT_EQ(viewwidth, c.width);
    EXPECT_EQ(viewheight, c.height);
    EXPECT_EQ(viewwindowx, 0);
    EXPECT_EQ(viewwindowy, 0);
    EXPECT_EQ(centerx, c.width / 2);
    EXPECT_EQ(centerxfrac, (c.width / 2) << 16);
    EXPECT_NEAR(relativeaspect, c.aspect, 1e-6) << c.width << " " << c.forced;
    // The quotient of 16 / 9 in single precision puts the projection within
    // a few units of the exact value.
    EXPECT_NEAR(viewprojection, c.projection, 8) << c.width << " " << c.forced;
    EXPECT_EQ(viewprojectiony, c.projectiony) << c.width;
    // The table is indexed right below, so a null pointer has to end the test here.
    ASSERT_NE(columnofs, nullptr);
    EXPECT_EQ(columnofs[0], 0);
    // With the view window at x 0, a column's offset is the column itself, up to the last one on
    // the screen.
    EXPECT_EQ(columnofs[c.width - 1], c.width - 1);
  }
}

TEST_F(View, AForcedAspectIsReadStoredAsItsNumberAndLimited) {
  struct Case {
    const char* text;
    bool widescreen;
    double forced;  // R_GetForcedAspect
    double relative;
  };
  // The relative aspect is the forced one divided by 4/3 and held between 1.0 and 2.0: 2.5 gives
  // 1.875, while 3 would give 2.25 and is cut to 2.0. Text that is no number, a zero divisor and
  // the too small 0.5 all count as 0, which falls back to the detected 1.0. With widescreen
  // support off the forced value is still read, but the relative aspect is 1.0.
  const Case cases[] = {
      {"16:9", true, 16.0 / 9.0, 4.0 / 3.0}, {"4/3", true, 4.0 / 3.0, 1.0}, {"0.5", true, 0, 1.0},
      {"3:0", true, 0, 1.0},                 {"2.5", true, 2.5, 1.875},     {"3", true, 3.0, 2.0},
      {"abc", true, 0, 1.0},                 {" 16 : 10 ", true, 1.6, 1.2}, {"16:9", false, 16.0 / 9.0, 1.0},
  };
  for (const Case& c : cases) {
    widescreensupport = c.widescreen;
    forcedaspect = c.text;
    EXPECT_NEAR(R_GetRelativeAspect(), c.relative, 1e-6) << c.text;
    // Set again because reading the aspect can replace the text with its number, and this call is
    // meant to parse the original spelling.
    forcedaspect = c.text;
    EXPECT_NEAR(R_GetForcedAspect(), c.forced, 1e-6) << c.text;
    // The text becomes the number, so the next read gives the same.
    EXPECT_NEAR(TextToFloat(forcedaspect), c.forced, 1e-6) << c.text << " stored as " << forcedaspect;
    EXPECT_NEAR(R_GetForcedAspect(), c.forced, 1e-6) << c.text;
  }
  // The comma operator runs left to right: the text is assigned, the read rewrites it, and the
  // last operand yields the rewritten text for the comparison.
  EXPECT_EQ((forcedaspect = "0.5", R_GetForcedAspect(), forcedaspect), "0");
}

TEST_F(View, TheDetectedAspectComesFromTheWidestThirtyTwoBitMode) {
  struct Case {
    const char* what;
    std::vector<mode_t> system;
    double want;
  };
  // The expected value is width over height divided by 4/3, held between 1.0 and 2.0. 1280 by 1024
  // gives 0.9375 and is raised to 1.0; 3840 by 1080 gives about 2.67 and is cut to 2.0. A mode of
  // 0 by 0 must yield 1.0 as well, although its ratio is undefined.
  const std::vector<Case> cases = {
      {"1920x1080", {{640, 480, 32}, {1280, 720, 32}, {1920, 1080, 32}}, 4.0 / 3.0},
      {"1280x1024, raised to 1.0", {{800, 600, 32}, {1280, 1024, 32}}, 1.0},
      {"the offscreen display", {{0, 0, 32}}, 1.0},
      {"only 24-bit wide modes count for nothing", {{1920, 1080, 24}, {1024, 768, 32}}, 1.0},
      {"a wider mode that is not taller does not replace a larger one",
       {{1600, 1200, 32}, {2560, 1080, 32}}, (1600.0 / 1200.0) / (4.0 / 3.0)},
      {"limited to 2.0", {{3840, 1080, 32}}, 2.0},
  };
  for (const Case& c : cases) {
    modes = c.system;
    EXPECT_NEAR(R_DetectRelativeAspect(), c.want, 1e-9) << c.what;
  }
  modes = {{1920, 1080, 32}};
  R_InitAspect();
  // With no forced aspect the answer comes from what R_InitAspect detected. Turning widescreen
  // support off below overrides that too.
  forcedaspect = "0";
  EXPECT_NEAR(R_GetRelativeAspect(), 4.0 / 3.0, 1e-9);
  widescreensupport = false;
  EXPECT_EQ(R_GetRelativeAspect(), 1.0);
}

TEST_F(View, AWatchingNodeTurnsTheViewAndLosesTheLookShift) {
  // An angle_t covers a full turn in 32 bits, so 0x40000000 is a quarter turn. The look shift
  // survives only in the row whose offset is 0.
  struct Case {
    angle_t offset;
    int32_t look, wantlook;
    fixed_t wantsin, wantcos;
  };
  // -left, -right and -back; the view's sine and cosine are exact at the quarter turns.
  const Case cases[] = {
      {0, -40, -40, 0, FRACUNIT},
      {0x40000000u, -40, 0, FRACUNIT, 0},
      {0xC0000000u, 25, 0, -FRACUNIT, 0},
      {0x80000000u, 25, 0, 0, -FRACUNIT},
  };
  for (const Case& c : cases) {
    R_SetViewAngleOffset(c.offset);
    viewplayerlook = c.look;
    const int32_t stamp = visitstamp;
    // With no player given, the view angle is the offset alone and the look comes from
    // viewplayerlook.
    R_SetupView(nullptr);
    EXPECT_EQ(viewangle, c.offset);
    EXPECT_EQ(viewlook, c.wantlook);
    EXPECT_EQ(viewlookabs, c.wantlook < 0 ? -c.wantlook : c.wantlook);
    // Each setup of the view advances the stamp by exactly one.
    EXPECT_EQ(visitstamp, stamp + 1);
    EXPECT_EQ(viewsin, c.wantsin);
    EXPECT_EQ(viewcos, c.wantcos);
  }
  // With the shift setting off, the look is dropped even though the view is not turned.
  zaxisshift = false;
  R_SetViewAngleOffset(0);
  viewplayerlook = 30;
  R_SetupView(nullptr);
  EXPECT_EQ(viewlook, 0);
}

TEST_F(View, TheViewIsTakenFromThePlayerAndItsMapObject) {
  mobj_t mo{};
  mo.x = 100 << 16;
  // The shift is done on the positive number and negated afterwards, since shifting a negative
  // value left is undefined before C++20.
  mo.y = -(40 << 16);
  mo.angle = 0x20000000u;
  player_t player;
  player.mo = &mo;
  player.eyez = 41 << 16;
  player.weaponlight = 2;
  player.viewcolormap = 1;
  player.lookdir = -12;
  struct Case {
    int8_t lookangle;
    angle_t offset;
    angle_t angle;
    int32_t look;
  };
  // The look angle counts 256ths of a turn and lands in the top byte of the angle. The sum wraps
  // at a full turn: -1 becomes 0xFF000000, and adding 0x20000000 gives 0x1F000000. The offset is
  // added in the same way, and a nonzero one also clears the look, while the player's own look
  // angle leaves it at -12.
  const Case cases[] = {
      {0, 0, 0x20000000u, -12},
      // A quarter turn to the left, and one byte short of a whole turn.
      {64, 0, 0x60000000u, -12},
      {-1, 0, 0x1F000000u, -12},
      {0, 0x80000000u, 0xA0000000u, 0},
  };
  for (const Case& c : cases) {
    player.lookangle = c.lookangle;
    R_SetViewAngleOffset(c.offset);
    R_SetupView(&player);
    EXPECT_EQ(viewplayer, &player);
    EXPECT_EQ(viewx, 100 << 16);
    EXPECT_EQ(viewy, -(40 << 16));
    EXPECT_EQ(viewposx, 100 << 16);
    EXPECT_EQ(viewposy, -(40 << 16));
    EXPECT_EQ(viewz, 41 << 16);
    // Widened to int so that a failure prints a number; an int8_t would be streamed as a
    // character.
    EXPECT_EQ(viewangle, c.angle) << int{c.lookangle};
    EXPECT_EQ(viewextralight, 2);
    EXPECT_EQ(viewfixedcolormapnum, 1);
    EXPECT_EQ(viewlook, c.look);
    EXPECT_EQ(activecustomcolormap, nullptr);
  }
  R_SetViewAngleOffset(0);
  // Reset does not cover the view position or the fixed colormap, so they are cleared here.
  viewx = viewy = viewz = 0;
  viewposx = viewposy = 0;
  viewfixedcolormapnum = 0;
  viewfixedcolormap = nullptr;
  viewplayerlook = 0;
}

class DetailCommands : public View {
 protected:
  void SetUp() override {
    // The override hides the base version, so the shared reset happens only through this explicit
    // call.
    View::SetUp();
    test::RegisterRendererCommands();
    // Discards anything printed while the commands were being registered.
    capture_.Take();
  }
  // Runs one console line and returns just the text it printed, because older output is taken
  // first. The check is an EXPECT, as a fatal ASSERT cannot be used in a function that returns a
  // value.
  std::string Run(const std::string& line) {
    capture_.Take();
    EXPECT_TRUE(C_ExecuteCmd(line)) << line;
    return capture_.Take();
  }
  test::TPrintedText capture_;
};

TEST_F(DetailCommands, TheLevelCommandsSetTheirLevelAndApplyTheAllowedRange) {
  struct Case {
    bool allowlow, allowhigh;
    int32_t before;
    const char* line;
    int32_t after;
    const char* printed;
  };
  // Switching a level off moves to a neighbour: 2 and 4 go to 3, and 5 goes to 4. The printed
  // state is the one after the range was applied, so "lowestres on" reports FALSE when low levels
  // are not allowed. A missing or unknown word changes nothing and shows the current state.
  const Case cases[] = {
      // On stores 0, and the range lifts it to 2.
      {false, false, 3, "lowestres on", 2, "Current setting: lowestres = FALSE.\r\n"},
      {true, false, 3, "lowestres on", 0, "Current setting: lowestres = TRUE.\r\n"},
      {false, false, 2, "mediumres off", 3, "Current setting: mediumres = FALSE.\r\n"},
      {false, false, 2, "mediumres", 2, "Current setting: mediumres = TRUE.\r\n"},
      {false, false, 3, "normalres maybe", 3, "Current setting: normalres = TRUE.\r\n"},
      {true, true, 3, "lowres yes", 1, "Current setting: lowres = TRUE.\r\n"},
      {true, true, 4, "hiresolution 0", 3, "Current setting: hires = FALSE.\r\n"},
      {true, true, 3, "ultrares 1", 5, "Current setting: ultrares = TRUE.\r\ntrue.\r\n"},
      {true, true, 5, "ultrares false", 4, "Current setting: ultrares = FALSE.\r\nfalse.\r\n"},
      {true, true, 3, "detaillevel high", 4, "Current setting: detailLevel = HIGH.\r\n"},
      {true, true, 3, "displayresolution 0", 0, "Current setting: detailLevel = LOWEST.\r\n"},
      {false, false, 3, "detaillevel ultra", 2, "Current setting: detailLevel = MEDIUM.\r\n"},
      // Past the named levels: refused, the level stays.
      {true, true, 3, "detaillevel 7", 3, "Current setting: detailLevel = NORMAL.\r\n"},
      {true, true, 1, "detaillevel -1", 1, "Current setting: detailLevel = LOW.\r\n"},
      {true, true, 2, "detaillevel", 2, "Current setting: detailLevel = MEDIUM.\r\n"},
  };
  for (const Case& c : cases) {
    allowlowdetails = c.allowlow;
    allowhidetails = c.allowhigh;
    detaillevel = c.before;
    // Both levels start equal, so the row begins with its level already in force.
    detaillevelinforce = c.before;
    EXPECT_EQ(Run(c.line), c.printed) << c.line;
    EXPECT_EQ(detaillevel, c.after) << c.line;
  }
}

TEST_F(DetailCommands, TheViewSettingsCommandsShowAndChange) {
  struct Case {
    const char* line;
    const char* printed;
    bool recalc;
  };
  // The rows build on one another: after "zaxisshift off" the next two still print FALSE. In these
  // rows a new view is requested when a setting that shapes the view is changed, but not when it
  // is merely shown, when the word is not understood, or when a texture or drawing option is set.
  const Case cases[] = {
      {"zaxisshift off", "Current setting: zaxisshift = FALSE.\r\n", true},
      {"zaxisshift", "Current setting: zaxisshift = FALSE.\r\n", false},
      {"zaxisshift nonsense", "Current setting: zaxisshift = FALSE.\r\n", false},
      {"widescreen off", "Current setting: widescreensupport = FALSE.\r\n", true},
      {"widescreensupport on", "Current setting: widescreensupport = TRUE.\r\n", true},
      {"excludewidescreenplayersprites on", "Current setting: excludewidescreenplayersprites = TRUE.\r\n", true},
      {"forcedaspect 16:9", "Current setting: forcedaspect = 16:9.\r\n", true},
      {"extremeflatfiltering extreme", "Current setting: extremeflatfiltering = EXTREME.\r\n", false},
      {"extremeflatfiltering off", "Current setting: extremeflatfiltering = NORMAL.\r\n", false},
      {"use32bittexturepaletteeffects off", "Current setting: 32bittexturepaletteeffects = FALSE.\r\n", false},
      {"use32bitfuzzeffect on", "Current setting: use32bitfuzzeffect = TRUE.\r\n", false},
      {"diher8bittransparency on", "Current setting: diher8bittransparency = TRUE.\r\n", false},
      {"useexternaltextures off", "Current setting: useexternaltextures = FALSE.\r\n", false},
      {"screenwidth", "ScreenWidth = 640.\r\n", false},
      {"screenheight", "ScreenHeight = 400.\r\n", false},
      {"clearcache", "Texture cache clear\r\n", false},
      {"resettexturecache", "Texture cache reset\r\n", false},
  };
  for (const Case& c : cases) {
    viewrecalc = false;
    EXPECT_EQ(Run(c.line), c.printed) << c.line;
    EXPECT_EQ(viewrecalc, c.recalc) << c.line;
  }
  // These settings are outside what Reset restores, so the changes made by the commands are undone
  // by hand.
  extremeflatfiltering = false;
  texture32bitpaletteeffects = true;
  use32bitfuzzeffect = false;
  diher8bittransparency = false;
  useexternaltextures = true;
  excludewidescreenplayersprites = false;
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

TEST(DiskIcon, IsDrawnAtTheTopRightAndTakesItsHeightPlusThree) {
  test::TLayerFixture layer(640, 400);
  // A 6x5 picture of colour 9.
  layer.lumps.Add("STDISK", test::MakePatch(std::vector<uint8_t>(30, 9), 6, 5, 0, 0));
  struct Case {
    bool on;
    int32_t height;
  };
  // The icon is switched on, off and on again, so the height has to drop to 0 and then return. The
  // 8 is the picture's height of 5 plus 3.
  const Case cases[] = {{true, 8}, {false, 0}, {true, 8}};
  for (const Case& c : cases) {
    R_ForgetDiskIcon();
    displaydiskbusyicon = c.on;
    // Cleared for each case; otherwise pixels of the icon drawn before would still be there when
    // it is switched off.
    layer.FillLayer(0);
    R_DrawDiskIcon();
    EXPECT_EQ(diskiconheight, c.height) << c.on;
    // x = 318 - 6 and y = 2 in the virtual space.
    const uint32_t at = layer.Layer(V_VirtualToScreenX(313), V_VirtualToScreenY(3));
    EXPECT_EQ(at, c.on ? V_Palette32[9] : 0u) << c.on;
    // Column 310 lies left of the picture, which starts at 312, and must stay empty even when the
    // icon is drawn.
    EXPECT_EQ(layer.Layer(V_VirtualToScreenX(310), V_VirtualToScreenY(3)), 0u);
  }
  // The last case leaves the height at 8, so the 0 checked below is the work of this call.
  R_ResetDiskIcon();
  EXPECT_EQ(diskiconheight, 0);
  R_ForgetDiskIcon();
  displaydiskbusyicon = true;
}

}  // namespace
}  // namespace quarn
