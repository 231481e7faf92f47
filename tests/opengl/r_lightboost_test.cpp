// The light-boost table and its texture: the fall-off values, the texels
// read back from OpenGL under each filter setting, and the console command
// that sets the factor.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "base/m_defs.h"
#include "gl_fixture.h"
#include "opengl/gl_tex.h"
#include "opengl/r_lightboost.h"

namespace quarn {
namespace {

// Checks the light-boost table and the texture made from it against one shared list of sample
// points, so the same entries are compared as table factors and as texels read back from OpenGL.
// The table is a global of 256 by 256 values that the init and shutdown calls create and release,
// and the tests shut it down first where a fresh build matters. A texel is the high byte of what a
// factor adds to 1.0: 0x1BF40 less 0x10000 is 0xBF40, whose high byte is 0xBF, or 191. The factor
// set by the console command is a separate global and leaves the table's values alone.
struct Element {
  int32_t row, column;
  int32_t value;
  int32_t texel;
};
// The samples drop by 0x180 for each unit of distance from the centre: 0x1BF40 at 0, 0x1BDC0 at 1,
// and 0x1BF40 - 64 * 0x180 = 0x15F40 at 64. At distance 128 the factor is already down to 0x10000.
const Element kElements[] = {
    {128, 128, 0x1BF40, 191}, {128, 129, 0x1BDC0, 189}, {128, 64, 0x15F40, 95},
    {128, 0, 0x10000, 0},     {0, 128, 0x10000, 0},     {0, 0, 0x10000, 0},
    {255, 255, 0x10000, 0},
};

TEST(LightBoost, TheTableFallsOffFromTheCentreToTheRim) {
  R_ShutDownLightBoost();
  R_InitLightBoost();
  ASSERT_NE(lightboosttable, nullptr);
  for (const Element& e : kElements)
    EXPECT_EQ(lightboosttable[e.row * 256 + e.column], e.value) << e.row << "," << e.column;
  // Outside the circle of radius 128 every factor is 1.0; inside none is
  // below it and the step stays within the texture's byte.
  for (int32_t i = 0; i < 256; ++i)
    for (int32_t j = 0; j < 256; ++j) {
      const int32_t v = lightboosttable[i * 256 + j];
      const int32_t d2 = (i - 128) * (i - 128) + (j - 128) * (j - 128);
      // The comparison is strict, so a point exactly on the rim such as (128, 0), where d2 is
      // 16384, is left to the sample list and the range checks below.
      if (d2 > 128 * 128) {
        ASSERT_EQ(v, 0x10000) << i << "," << j;
      }
      ASSERT_GE(v, 0x10000);
      // A step under 0x10000 has a high byte of at most 255, which is what lets it fit one texture
      // channel.
      ASSERT_LT(v - 0x10000, 0x10000);
    }
  R_ShutDownLightBoost();
  EXPECT_EQ(lightboosttable, nullptr);
}

TEST(LightBoost, TheFactorCommandChecksItsRange) {
  test::TPrintedText printed;
  R_InitLightBoost();
  lightboostfactor = 192;
  struct Case {
    const char* argument;
    int32_t after;
    const char* printed;
  };
  // The rows run in order, and each starts from the factor the row before left. That is why the
  // refused values still show 192, and why "abc" reports the 1024 set just above it.
  const Case cases[] = {
      {"", 192, "Current setting: lightboostfactor = 192\r\n"},
      {"15", 192, "Please specify a value in range [16..1024]\r\n"},
      {"-5", 192, "Please specify a value in range [16..1024]\r\n"},
      {"1025", 192, "Please specify a value in range [16..1024]\r\n"},
      {"1024", 1024, "Current setting: lightboostfactor = 1024\r\n"},
      {"1024", 1024, "Current setting: lightboostfactor = 1024\r\n"},
      {"abc", 1024, "Current setting: lightboostfactor = 1024\r\n"},
      {"16", 16, "Current setting: lightboostfactor = 16\r\n"},
  };
  for (const Case& c : cases) {
    // Drops whatever was printed earlier, so the comparison below sees the text of this one
    // command.
    printed.Take();
    C_CmdLightBoostFactor(c.argument, "");
    EXPECT_EQ(lightboostfactor, c.after) << c.argument;
    EXPECT_EQ(printed.Take(), c.printed) << c.argument;
    // A rebuild keeps the values: the step is not the factor.
    EXPECT_EQ(lightboosttable[128 * 256 + 128], 0x1BF40) << c.argument;
  }
  // The factor is a global that outlives the test, so it goes back to the value the test began
  // with.
  lightboostfactor = 192;
  R_ShutDownLightBoost();
}

TEST(LightBoost, TheTextureHoldsTheTableAndTheFilterOfItsMaking) {
  // The last argument 0 keeps a driver already named in the environment. The variable has to be
  // set before the window fixture is constructed.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  test::TPrintedText printed;
  test::TWindowFixture window(320, 200);
  R_ShutDownLightBoost();
  struct Case {
    int32_t mode;
    GLint mag, min;
  };
  // Modes from 2 up use mipmaps, which shows in the minifying filter; the magnifying filter has no
  // mipmap form.
  const Case cases[] = {{0, GL_NEAREST, GL_NEAREST},
                        {1, GL_LINEAR, GL_LINEAR},
                        {5, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
                        {3, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST}};
  for (const Case& c : cases) {
    // The old texture is dropped and the mode set before the texture is requested, because the
    // filter is fixed when the texture is made.
    gly_ForgetLightBoostTexture();
    gly_SetTextureFilter(c.mode);
    // The table is made on first use when start-up has not made it.
    gly_GetLightBoostTexture();
    ASSERT_NE(gly_LightBoostTextureRecord(), nullptr);
    EXPECT_EQ(gly_LightBoostTextureRecord()->kind, GLTEX_LIGHT);
    EXPECT_EQ(gly_LightBoostTextureRecord()->mipmapped, c.mode >= 2 ? 1 : 0) << c.mode;
    GLint name = 0, mag = 0, min = 0, wrap = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    EXPECT_EQ(static_cast<uint32_t>(name), gly_LightBoostTextureRecord()->names[GLTEX_PLAIN]);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(mag, c.mag) << c.mode;
    EXPECT_EQ(min, c.min) << c.mode;
    EXPECT_EQ(wrap, GL_REPEAT) << c.mode;
    std::vector<uint8_t> texels(256 * 256 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    for (const Element& e : kElements) {
      // Four bytes per texel, row by row: row 128, column 64 starts at (128 * 256 + 64) * 4 =
      // 131328. All four channels carry the same value.
      const size_t at = (static_cast<size_t>(e.row) * 256 + e.column) * 4;
      for (int32_t ch = 0; ch < 4; ++ch)
        EXPECT_EQ(texels[at + ch], e.texel) << c.mode << ": " << e.row << "," << e.column << " channel " << ch;
    }
    // Binding again binds the same texture and makes no other.
    gly_BindLightBoostTexture(1, 0, 0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    EXPECT_EQ(static_cast<uint32_t>(name), gly_LightBoostTextureRecord()->names[GLTEX_PLAIN]);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 1);
    EXPECT_FLOAT_EQ(colour[1], 0);
    EXPECT_FLOAT_EQ(colour[3], 0.5f);
    // OpenGL keeps an error until it is asked for, so one query here covers the calls of the whole
    // pass.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glAlphaFunc(GL_GEQUAL, 0.5f);
  gly_SetTextureFilter(0);
  R_ShutDownLightBoost();
}

}  // namespace
}  // namespace quarn
