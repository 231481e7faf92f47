// The scene frame on a real headless context: the palette tint, the custom
// colour map's tint, invulnerability, the pitch, the draw items, the gamma
// rows and the light colour.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <string>
#include <vector>

#include "gl_fixture.h"
#include "platform/sys_video.h"

namespace quarn {
namespace {

// The colour at the middle of the frame being drawn (before it is presented).
void MiddlePixel(uint8_t rgb[3]) {
  uint8_t p[4] = {0, 0, 0, 0};
  // A double-buffered window still holds the unpresented frame in its back buffer; a
  // single-buffered one has no back buffer to read.
  glReadBuffer(Sys_GLWindowDoubleBuffered() ? GL_BACK : GL_FRONT);
  glReadPixels(gl_screenwidth / 2, gl_screenheight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  rgb[0] = p[0];
  rgb[1] = p[1];
  rgb[2] = p[2];
}

// A scene started, its frame cleared to the colour, and ended.
void SceneOver(float r, float g, float b) {
  gly_BeginFrameScene();
  // The clear has to come after gly_BeginFrameScene and before gly_EndFrameScene: it stands in for
  // the drawn scene, and the tints the tests measure are laid over it when the scene ends.
  glClearColor(r, g, b, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0, 0, 0, 0);
  gly_EndFrameScene();
}

// Googletest builds a new fixture for each test, so every test here starts with its own 320 x 200
// window.
class SceneFrame : public ::testing::Test {
 protected:
  test::TWindowFixture window_{320, 200};
};

TEST_F(SceneFrame, PaletteEffectsAddAQuarterOfTheirTint) {
  struct Tint {
    float r, g, b;
  };
  // The expected tint by index: 1 gives red 0.5 and 2 to 8 full red; 9 gives green 0.8 and blue
  // 0.1, while 10 would give green 1.6 and is cut to 1; 0 and 14 give no tint.
  auto tint = [](int32_t i) -> Tint {
    if (i >= 1 && i <= 8) return {std::fmin(i / 2.0f, 1.0f), 0, 0};
    if (i >= 9 && i <= 12) return {1, std::fmin(0.8f * (i - 8), 1.0f), std::fmin(0.1f * (i - 8), 1.0f)};
    if (i == 13) return {0.4f, 1, 0};
    return {0, 0, 0};
  };
  // Dark enough that a full tint channel reaches just 0.45, so clamping at white cannot hide a
  // wrong sum.
  const float base = 0.2f;
  for (int32_t index = 0; index <= 14; ++index) {
    gly_SetPaletteEffect(index);
    SceneOver(base, base, base);
    uint8_t got[3];
    MiddlePixel(got);
    const Tint t = tint(index);
    // Index 1, for example, wants red 0.2 + 0.25 * 0.5 = 0.325, which is 82.9 of 255.
    const float want[3] = {base + 0.25f * t.r, base + 0.25f * t.g, base + 0.25f * t.b};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c] * 255, 1.01) << "effect " << index << " channel " << c;
    EXPECT_EQ(gllastpaletteeffect, index);
  }
  // The scene start keeps the last index.
  gly_SetPaletteEffect(3);
  // -1 selects no new index: 3 stays the last one, and gltint holds its red, 3 / 2 cut to 1.
  gly_SetPaletteEffect(-1);
  EXPECT_EQ(gllastpaletteeffect, 3);
  EXPECT_FLOAT_EQ(gltint.red, 1.0f);
  EXPECT_FLOAT_EQ(gltint.alpha, 0.3f);
  gly_SetPaletteEffect(0);
}

TEST_F(SceneFrame, ACustomColourMapTintsEvenWithoutAPaletteEffect) {
  customcolormap_t map;
  map.red = 0.8f;
  map.green = 0.4f;
  map.blue = 0.0f;
  // The global points at a local of this test, so it must be null again before the test returns.
  activecustomcolormap = &map;
  gly_SetPaletteEffect(0);
  SceneOver(0.1f, 0.1f, 0.1f);
  EXPECT_GE(gltint.alpha, 0.8f);
  uint8_t got[3];
  MiddlePixel(got);
  EXPECT_NEAR(got[0], (0.1f + 0.25f * 0.8f) * 255, 1.01);
  EXPECT_NEAR(got[1], (0.1f + 0.25f * 0.4f) * 255, 1.01);
  EXPECT_NEAR(got[2], 0.1f * 255, 1.01);
  // With a damage tint the colours add up and are cut to 1.
  gly_SetPaletteEffect(8);
  SceneOver(0.1f, 0.1f, 0.1f);
  // Red 1 from effect 8 plus 0.8 from the map is cut to 1, so the pixel gains 0.25 and ends at
  // 0.35; uncut it would gain 0.45.
  EXPECT_FLOAT_EQ(gltint.red, 1.0f);
  EXPECT_FLOAT_EQ(gltint.alpha, 1.0f);
  MiddlePixel(got);
  EXPECT_NEAR(got[0], (0.1f + 0.25f) * 255, 1.01);
  activecustomcolormap = nullptr;
  gly_SetPaletteEffect(0);
}

TEST_F(SceneFrame, InvulnerabilityInvertsThenGreys) {
  viewfixedcolormapnum = 32;
  gly_SetPaletteEffect(0);
  struct Case {
    float r, g, b;
  };
  const Case cases[] = {{0.2f, 0.6f, 1.0f}, {0, 0, 0}, {1, 1, 1}};
  for (const Case& c : cases) {
    SceneOver(c.r, c.g, c.b);
    uint8_t got[3];
    MiddlePixel(got);
    const float in[3] = {c.r, c.g, c.b};
    for (int i = 0; i < 3; ++i) {
      // The inverted colour keeps 70 percent and a grey of 0.3 is blended in at 30 percent. Black
      // ends at 0.09 + 0.7 = 0.79 and white at 0.09, so the result is never fully black or white.
      const float want = 0.3f * 0.3f + (1 - in[i]) * 0.7f;
      EXPECT_NEAR(got[i], want * 255, 1.51) << c.r << " " << c.g << " " << c.b << " channel " << i;
    }
  }
  // No fixed colour map: nothing changes the frame.
  viewfixedcolormapnum = 0;
  SceneOver(0.2f, 0.6f, 1.0f);
  uint8_t got[3];
  MiddlePixel(got);
  EXPECT_NEAR(got[0], 0.2f * 255, 1.01);
  EXPECT_NEAR(got[1], 0.6f * 255, 1.01);
}

TEST_F(SceneFrame, ThePitchIsCutAt45DegreesUpOnly) {
  struct Case {
    bool zaxis;
    int32_t look;
    float pitch;
  };
  // The pitch is -look / 32 degrees: -1280 gives 40 and -1440 exactly 45, -1920 would give 60 and
  // is cut to 45, while 1920 keeps its full -60. Without zaxisshift the look is ignored.
  const Case cases[] = {
      {true, -1920, 45.0f}, {true, 1920, -60.0f}, {true, -1440, 45.0f}, {true, -1280, 40.0f},
      {true, 0, 0.0f},      {false, -1920, 0.0f},
  };
  for (const Case& c : cases) {
    zaxisshift = c.zaxis;
    // The scene start takes the look from this global, whereas gly_ScenePitch gets it as an
    // argument; both must arrive at the same pitch.
    viewplayerlook = c.look;
    EXPECT_FLOAT_EQ(gly_ScenePitch(c.look), c.pitch) << c.look;
    gly_BeginFrameScene();
    EXPECT_FLOAT_EQ(glcamera.pitch, c.pitch) << c.look;
    gly_EndFrameScene();
  }
}

TEST_F(SceneFrame, TheCameraAndProjectionFollowTheView) {
  // Positions are 16.16 fixed point, and 128 map units make one GL unit. The camera's x has its
  // sign flipped: 128 becomes -1, while y -256 becomes -2 and z 64 becomes 0.5.
  viewx = 128 << 16;
  viewy = -(256 << 16);
  viewz = 64 << 16;
  viewangle = 0x40000000u;  // a quarter turn
  relativeaspect = 1.0;
  gly_BeginFrameScene();
  EXPECT_FLOAT_EQ(glcamera.x, -1.0f);
  EXPECT_FLOAT_EQ(glcamera.y, -2.0f);
  EXPECT_FLOAT_EQ(glcamera.height, 0.5f);
  EXPECT_FLOAT_EQ(glcamera.yaw, 180.0f);
  double want[16];
  // The aspect 1.6 is the fixture's 320 / 200, with relativeaspect at 1.
  gly_InfinitePerspectiveMatrix(64.0, 1.6, gl_nearclip / 100.0, want);
  GLdouble got[16];
  glGetDoublev(GL_PROJECTION_MATRIX, got);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << i;
  // The 64 degrees are the vertical angle, so its half, 32, goes into the tangent. The matrix is
  // column-major: entry 11 puts -z into w, and entry 10 is the limit of the depth term as the far
  // plane goes to infinity.
  EXPECT_NEAR(want[0], 1.0 / (1.6 * std::tan(32.0 * M_PI / 180.0)), 1e-9);
  EXPECT_EQ(want[10], -1);
  EXPECT_EQ(want[11], -1);
  EXPECT_EQ(want[15], 0);
  gly_EndFrameScene();
  viewx = viewy = viewz = 0;
  viewangle = 0;
}

TEST_F(SceneFrame, DrawItemsGroupRunsOfOneKindAndTheFrameByteResetsThem) {
  gly_BeginFrameScene();
  const uint8_t kinds[] = {GLI_WALLS, GLI_WALLS, GLI_FLATS, GLI_WALLS, GLI_SPRITES, GLI_SPRITES, GLI_SPRITES};
  for (int32_t i = 0; i < 7; ++i) gly_AddDrawItem(kinds[i], 10 + i);
  // glitemindex is the index of the last entry, not a count: the seven adds make four runs. The
  // wall at 13 does not join the earlier walls, because the flat at 12 lies between them.
  ASSERT_EQ(glitemindex, 3);
  struct Want {
    uint8_t kind;
    int32_t count, first;
  };
  const Want want[] = {{GLI_WALLS, 2, 10}, {GLI_FLATS, 1, 12}, {GLI_WALLS, 1, 13}, {GLI_SPRITES, 3, 14}};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(glitems[i].kind, want[i].kind) << i;
    EXPECT_EQ(glitems[i].count, want[i].count) << i;
    EXPECT_EQ(glitems[i].first, want[i].first) << i;
    EXPECT_EQ(glitems[i].frame, glframe) << i;
  }
  gly_EndFrameScene();
  // The next frame starts over at entry 0 whatever it held.
  const uint8_t before = glframe;
  gly_BeginFrameScene();
  // The frame counter is one byte, so the cast lets the comparison hold when 255 wraps to 0.
  EXPECT_EQ(static_cast<uint8_t>(before + 1), glframe);
  // The last frame also ended with a run of sprites, so a count of 1 shows that the new item did
  // not join that stale run.
  gly_AddDrawItem(GLI_SPRITES, 5);
  EXPECT_EQ(glitemindex, 0);
  EXPECT_EQ(glitems[0].kind, GLI_SPRITES);
  EXPECT_EQ(glitems[0].count, 1);
  EXPECT_EQ(glitems[0].first, 5);
  // The list grows past its capacity.
  for (int32_t i = 0; i < 200; ++i) gly_AddDrawItem(i % 2 ? GLI_WALLS : GLI_FLATS, i);
  EXPECT_EQ(glitemindex, 200);
  EXPECT_GE(glitemcapacity, 201);
  EXPECT_EQ(glitems[200].first, 199);
  gly_RenderSceneLists();
  gly_EndFrameScene();
  gly_DropSceneLists();
  EXPECT_EQ(glitems, nullptr);
}

TEST(GammaTable, BuiltInRowsRiseToOneAndGLGammaReplacesThemBeforeTheSquareRoot) {
  gly_BuildGammaTable("");
  const int32_t columns[] = {0, 64, 128, 192, 255};
  // These are the values before the square root: row 2 at column 128 must hold sqrt(0.502), about
  // 0.709.
  const double points[5][5] = {{0.0020, 0.135, 0.314, 0.590, 1.0}, {0.0039, 0.169, 0.404, 0.722, 1.0},
                               {0.0078, 0.210, 0.502, 0.821, 1.0}, {0.0157, 0.257, 0.592, 0.882, 1.0},
                               {0.0314, 0.310, 0.673, 0.917, 1.0}};
  for (int32_t row = 0; row < 5; ++row) {
    for (int32_t i = 0; i < 5; ++i)
      EXPECT_NEAR(glgammatable[row][columns[i]], std::sqrt(points[row][i]), 0.002) << row << " " << columns[i];
    for (int32_t c = 1; c < 256; ++c) EXPECT_GT(glgammatable[row][c], glgammatable[row][c - 1]) << row << " " << c;
    EXPECT_EQ(glgammatable[row][255], 1.0f);
    // A higher row is brighter at every column but 255, where all rows meet at 1.
    if (row > 0) {
      for (int32_t c = 0; c < 255; ++c) EXPECT_GT(glgammatable[row][c], glgammatable[row - 1][c]) << row << " " << c;
    }
  }

  // GLGAMMA: values in row order over the built-in ones, then the roots;
  // a word keeps the built-in value, values outside 0..1 are brought in.
  std::string text = "0.25 0.16 word 4 -1\n";
  // The built-in value is read before the text is applied, since each build overwrites the same
  // table.
  const float builtin2 = [] {
    gly_BuildGammaTable("");
    return glgammatable[0][2];
  }();
  // The capture must be in place before the build that prints the complaint about the word.
  test::TPrintedText capture;
  gly_BuildGammaTable(text);
  EXPECT_FLOAT_EQ(glgammatable[0][0], 0.5f);
  EXPECT_FLOAT_EQ(glgammatable[0][1], 0.4f);
  EXPECT_FLOAT_EQ(glgammatable[0][2], builtin2);
  EXPECT_FLOAT_EQ(glgammatable[0][3], 1.0f);
  EXPECT_FLOAT_EQ(glgammatable[0][4], 0.0f);
  EXPECT_NE(capture.Take().find("Bad numeric constant \"word\""), std::string::npos);
  // Fewer than 1280 numbers: the rest stay built in.
  EXPECT_NEAR(glgammatable[4][128], std::sqrt(0.673), 0.002);
  // A whole table of 1280 numbers, and one more that is not read.
  text.clear();
  // 1280 is 5 rows of 256 columns; each value 0.0625 has the root 0.25.
  for (int32_t i = 0; i < 1281; ++i) text += "0.0625 ";
  gly_BuildGammaTable(text);
  for (int32_t row = 0; row < 5; ++row) EXPECT_FLOAT_EQ(glgammatable[row][200], 0.25f);
  gly_BuildGammaTable("");
}

TEST(GammaTable, LightIsClampedAndTheGammaRowBounded) {
  gly_BuildGammaTable("");
  struct Case {
    int32_t usegamma, light, row, column;
  };
  // Light is clamped to 0..255 and the gamma row to 0..4, so gamma 9 reads row 4 and gamma -3
  // reads row 0.
  const Case cases[] = {
      {0, -5, 0, 0}, {0, 300, 0, 255}, {2, 128, 2, 128}, {4, 64, 4, 64}, {9, 64, 4, 64}, {-3, 64, 0, 64},
  };
  for (const Case& c : cases) {
    usegamma = c.usegamma;
    EXPECT_EQ(gly_LightToIntensity(c.light), glgammatable[c.row][c.column]) << c.usegamma << " " << c.light;
  }
  // The 2D palette takes the same bounded row.
  uint8_t palette[768];
  for (int32_t i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i);
  usegamma = 4;
  GL_SetPalette(palette);
  // Copied out, because the next GL_SetPalette writes over GL_Palette32.
  const std::vector<uint32_t> row4(GL_Palette32, GL_Palette32 + 256);
  usegamma = 9;
  GL_SetPalette(palette);
  EXPECT_EQ(std::vector<uint32_t>(GL_Palette32, GL_Palette32 + 256), row4);
  EXPECT_EQ(GL_Palette32[1] >> 24, 0u);
  usegamma = 0;
  GL_SetPalette(palette);
  // Entry 1 comes from palette bytes 3, 4 and 5, packed with red in bits 16 to 23, green below it
  // and blue lowest; the top byte stays 0.
  EXPECT_EQ(GL_Palette32[1], (uint32_t{V_GammaTable[0][3]} << 16) | (uint32_t{V_GammaTable[0][4]} << 8) |
                                 V_GammaTable[0][5]);
}

}  // namespace
}  // namespace quarn
