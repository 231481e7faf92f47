// The car page through the program's wiring: the walk from the main menu to
// a car ring draws the page's car model, turned by the tics since the page
// opened, into menu screen 3.
#include <stdlib.h>

#include "base/w_pak.h"
#include "legacydata/ld_game.h"
#include "opengl/gl_main.h"
#include "opengl/gl_models.h"
#include "opengl/mdl_i3d.h"
#include "opengl/t_main.h"
#include "play/g_game.h"
#include "racing/quarn_cars.h"
#include "base/m_defs.h"

#include "menu_fixture.h"

namespace quarn::test {
namespace {

class CarPageModel : public TMenuFixture {
 protected:
  void SetUp() override {
    TMenuFixture::SetUp();
    // A GL context for the models' textures, over the fixture's layer.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    gl_screenwidth = 640;
    gl_screenheight = 480;
    GL_InitGraphics();
    PAK_InitFileSystem();
    T_Init();
    std::string text;
    for (const ldentry_t& e : LD_MakeCarModels()) {
      folder->WriteFile("MODELS/" + e.name, std::string(e.data.begin(), e.data.end()));
      text += "MODELDEF " + e.name + "\r\n  SCALE 1.0\r\n";
    }
    SC_ParseModelDefinition(text);
  }
  void TearDown() override {
    gly_FreeModelDefinitions();
    T_ShutDown();
    PAK_ShutDown();
    I_ShutDownGraphics();
    TMenuFixture::TearDown();
  }
};

TEST_F(CarPageModel, TheWalkToACarRingShowsItsCarTurningInScreen3) {
  struct Case {
    int32_t row;
    int32_t tics;  // after the page opened
  };
  const Case cases[] = {{5, 0}, {5, 150}, {27, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row * 1000 + c.tics);
    racecartype = carinfo[c.row].carclass;
    (racecartype == 0 ? f1car : ncar) = c.row;
    menuactive = false;
    SetupDef.lastitem = 0;
    gametic = 1000;
    Keys({K_ESC, 'n', K_ENTER, K_ENTER, K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_ENTER});
    ASSERT_NE(M_CurrentPage, &SetupDef);
    ASSERT_EQ(M_CurrentPage->items[0].payload, c.row);
    gametic += c.tics;
    FillBytes(V_Screens[3], 0, 320 * 200);
    M_Draw();
    std::vector<uint32_t> car;
    ASSERT_TRUE(I3D_DrawMenuCar(c.row, 144, 144, 80.0f, -c.tics / 100.0f, 0.5235988f, car));
    int64_t shown = 0, matching = 0;
    for (int32_t r = 0; r < 144; ++r)
      for (int32_t col = 0; col < 144 && 180 + col < 320; ++col) {
        const uint32_t p = car[static_cast<size_t>(r) * 144 + col];
        if (p == 0) continue;
        ++shown;
        matching += S3(180 + col, 50 + r) == V_FindNearestColor(V_Palette32, p, 16, 239);
      }
    EXPECT_GT(shown, 400);
    EXPECT_GE(matching, shown * 95 / 100) << "the page draws its select lines over a few";
    Key(K_ESC);
  }
}

}  // namespace
}  // namespace quarn::test
