// The display-mode list over a fake system: which modes are listed, in
// which order, and which one is nearest to the screen.
#include <gtest/gtest.h>

#include <vector>

#include "base/m_defs.h"
#include "opengl/i_displaymodes.h"
#include "support/saved_value.h"

namespace quarn {
namespace {

// Feeds the display-mode list from a vector in place of the real system and checks what it keeps,
// how it sorts and which mode it calls nearest. A test fills fakemodes, calls I_InitDisplayModes,
// which reads them through FakeSource, and then looks at the global list. Changing the vector has
// no effect on the list until it is built again. The list, the mode source and the screen size are
// globals, so the fixture resets them around each test.
struct fakemode_t {
  int32_t width, height, bpp;
};
std::vector<fakemode_t> fakemodes;

// Returning false marks the end of the modes and leaves the outputs untouched.
bool FakeSource(int32_t index, int32_t& width, int32_t& height, int32_t& bpp) {
  if (index < 0 || index >= static_cast<int32_t>(fakemodes.size())) return false;
  width = fakemodes[index].width;
  height = fakemodes[index].height;
  bpp = fakemodes[index].bpp;
  return true;
}

class DisplayModes : public ::testing::Test {
 protected:
  void SetUp() override {
    I_DisplayModeSource = FakeSource;
  }
  void TearDown() override {
    I_FreeDisplayModes();
    fakemodes.clear();
    // The nearest-mode search depends on the screen size, so a value left here would affect later
    // tests.
    gl_screenwidth = -1;
    gl_screenheight = -1;
  }
  static std::vector<fakemode_t> Listed() {
    std::vector<fakemode_t> out;
    for (int32_t i = 0; i < numdisplaymodes; ++i)
      out.push_back({displaymodes[i].width, displaymodes[i].height, displaymodes[i].bpp});
    return out;
  }
  // Initialised before SetUp runs, so it takes the source that was there before the fake.
  TSavedValue<displaymodesource_t> saved_{I_DisplayModeSource};
};

// Needed by the vector comparisons in the tests.
bool operator==(const fakemode_t& a, const fakemode_t& b) {
  return a.width == b.width && a.height == b.height && a.bpp == b.bpp;
}
// Found by googletest when a comparison fails, so sizes print as 640x480x32.
void PrintTo(const fakemode_t& m, std::ostream* os) { *os << m.width << "x" << m.height << "x" << m.bpp; }

TEST_F(DisplayModes, ListsSizesByTheRulesInAscendingOrder) {
  struct Case {
    const char* what;
    std::vector<fakemode_t> system;
    std::vector<fakemode_t> want;
  };
  // One 32-bit mode is enough to drop the 16-bit ones, as with 800x600 in the first case. Both
  // size limits are inclusive, and equal widths are ordered by height, so 1280x720 precedes
  // 1280x1024.
  const std::vector<Case> cases = {
      {"32-bit modes within the limits, sorted by width then height",
       {{1920, 1080, 32}, {640, 480, 32}, {1280, 1024, 32}, {1280, 720, 32}, {800, 600, 16}},
       {{640, 480, 32}, {1280, 720, 32}, {1280, 1024, 32}, {1920, 1080, 32}}},
      {"only 16-bit modes: those of at least 640x400, with their 16 bits",
       {{1024, 768, 16}, {320, 240, 16}, {640, 400, 16}, {800, 600, 8}},
       {{640, 400, 16}, {1024, 768, 16}}},
      {"nothing offered: the built-in pair", {}, {{320, 200, 32}, {640, 400, 32}}},
      {"the offscreen display's one 0x0 mode: the built-in pair", {{0, 0, 32}}, {{320, 200, 32}, {640, 400, 32}}},
      {"sizes outside 320x200 .. 4096x3072 never appear",
       {{5000, 4000, 32}, {4097, 3072, 32}, {4096, 3073, 32}, {319, 200, 32}, {320, 199, 32}, {4096, 3072, 32},
        {320, 200, 32}},
       {{320, 200, 32}, {4096, 3072, 32}}},
      {"two refresh rates of one size give one record",
       {{1920, 1080, 32}, {1920, 1080, 32}, {1024, 768, 32}},
       {{1024, 768, 32}, {1920, 1080, 32}}},
  };
  for (const Case& c : cases) {
    fakemodes = c.system;
    I_InitDisplayModes();
    EXPECT_EQ(Listed(), c.want) << c.what;
  }
}

TEST_F(DisplayModes, RebuildingFreesTheFormerList) {
  fakemodes = {{800, 600, 32}, {1024, 768, 32}};
  I_InitDisplayModes();
  fakemodes = {{640, 480, 32}};
  I_InitDisplayModes();
  // The old sizes must be gone, so a rebuild replaces the list and does not append to it.
  EXPECT_EQ(Listed(), (std::vector<fakemode_t>{{640, 480, 32}}));
  I_FreeDisplayModes();
  EXPECT_EQ(numdisplaymodes, 0);
  EXPECT_EQ(I_FindDisplayMode(640, 480), -1);
  EXPECT_EQ(I_FindNearestDisplayMode(640, 480), -1);
}

TEST_F(DisplayModes, TheNearestModeWeighsSizesLargerThanTheScreen) {
  fakemodes = {{1600, 900, 32}, {1280, 1024, 32}, {1280, 720, 32}};
  I_InitDisplayModes();
  // With this screen 1280x1024 is too tall and 1600x900 too wide, and each pays 50 on top of its
  // distance. The distance is the straight line between sizes: 20 and 24 off gives 31.24, so 81.24
  // still beats 280.71.
  gl_screenwidth = 1300;
  gl_screenheight = 1000;
  struct Case {
    int32_t width, height, wantwidth, wantheight;
  };
  const Case cases[] = {
      // 31.24 + 50 (taller) against 280.71 and 316.23 + 50 (wider).
      {1300, 1000, 1280, 1024},
      // An exact record wins whatever the screen.
      {1600, 900, 1600, 900},
      {1280, 720, 1280, 720},
  };
  for (const Case& c : cases) {
    const int32_t i = I_FindNearestDisplayMode(c.width, c.height);
    ASSERT_GE(i, 0) << c.width << "x" << c.height;
    EXPECT_EQ(displaymodes[i].width, c.wantwidth) << c.width << "x" << c.height;
    EXPECT_EQ(displaymodes[i].height, c.wantheight) << c.width << "x" << c.height;
  }
  EXPECT_TRUE(I_IsDisplayModeListed(1280, 1024));
  EXPECT_FALSE(I_IsDisplayModeListed(1024, 1280));
  // On a tie the first in the list stays.
  fakemodes = {{1000, 500, 32}, {900, 600, 32}};
  I_InitDisplayModes();
  // Both sizes are 100 away and fit the screen, so neither pays extra. Sorting by width puts
  // 900x600 first although the system offered it second.
  gl_screenwidth = 1000;
  gl_screenheight = 600;
  const int32_t tie = I_FindNearestDisplayMode(1000, 600);
  ASSERT_EQ(tie, 0);
  EXPECT_EQ(displaymodes[tie].width, 900);
}

}  // namespace
}  // namespace quarn
