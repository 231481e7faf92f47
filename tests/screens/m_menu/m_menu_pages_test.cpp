// The option pages' own steps and the settings out of range that index the
// menus' tables: read from a settings file, drawn and stepped.
#include <functional>

#include "menu_fixture.h"
#include "video/v_display.h"
#include "screens/m_services.h"
#include "support/service_scope.h"

namespace quarn::test {
namespace {

class Pages : public TMenuFixture {
 protected:
  void DrawPage(menupage_t* page, int16_t item = 0) {
    M_OpenMenu(page);
    M_CurrentItem = item;
    M_Draw();
  }
  // Glyph pixels of a font on a row of screen 3 (blocks are 6 wide).
  int32_t Glyphs(int32_t y, int32_t font, int32_t fromx = 0) const {
    int32_t n = 0;
    for (int32_t x = fromx; x < 320; ++x) n += S3(x, y) == FontColour(font) ? 1 : 0;
    return n / GLYPHW;
  }
};

TEST_F(Pages, SettingsOutOfRangeFromTheSettingsFileAreBroughtIntoRange) {
  folder->WriteFile("Quarn.ini",
                    "[Quarn ver 2.05]\r\n[Game]\r\nnumlaps=99\r\nracecartype=-3\r\nf1car=55\r\nselect_cource=1000\r\n"
                    "gameskill=7\r\n[Voxels]\r\nvx_maxoptimizerpasscount=9\r\n[Display]\r\nchasecamera_viewxy=1000\r\n"
                    "shademenubackground=-1\r\n[Keyboard]\r\nkey_up=99999\r\nkey_down=-5\r\n");
  const std::string old = basedefaultname;
  basedefaultname = "Quarn.ini";
  M_LoadDefaults();
  basedefaultname = old;
  ASSERT_EQ(numlaps, 99);
  ASSERT_EQ(key_up, 99999);
  ASSERT_EQ(select_cource, 1000);
  M_InitMenus();
  // The menus start at the game's skill; a far one comes from the console.
  gameskill = 7;

  // Every page draws; the key names of the odd keys are empty.
  for (menupage_t* page : {&SetupDef, &VoxelsDef, &CameraDef, &AppearanceDef, &KeyBindingsDef, &Help2Def,
                           &RecordsDef, &VideoModeDef, &MainDef})
    DrawPage(page);
  EXPECT_EQ(shademenubackground, 2);
  EXPECT_EQ(vx_maxoptimizerpasscount, 3);
  EXPECT_EQ(chasecamera_viewxy, 128);

  struct step_t {
    const char* name;
    menupage_t* page;
    int16_t item;
    int32_t key;
    std::function<bool()> after;
  };
  const step_t steps[] = {
      {"laps past the range", &SetupDef, 3, K_RIGHT, [] { return numlaps == 2; }},
      {"car class below the range", &SetupDef, 6, K_RIGHT, [] { return racecartype == 1; }},
      {"skill past the names", &SetupDef, 4, K_RIGHT, [] { return gameskill == 3; }},
      {"voxel passes", &VoxelsDef, 1, K_ENTER, [] { return vx_maxoptimizerpasscount == 0; }},
      {"menu background", &AppearanceDef, 1, K_ENTER, [] { return shademenubackground == 0; }},
  };
  for (const step_t& s : steps) {
    SCOPED_TRACE(s.name);
    M_OpenMenu(s.page);
    M_CurrentItem = s.item;
    Key(s.key);
    EXPECT_TRUE(s.after());
    M_Draw();
  }
  key_up = 99999;
  key_down = 'w';
  EXPECT_TRUE(M_BindKey(0, 'w'));
  EXPECT_EQ(key_down, 99999);
  // The far course index opens the last course page.
  menuactive = false;
  Keys({K_ESC, 'n', K_ENTER, K_ENTER, 's'});
  Key(K_ENTER);
  EXPECT_EQ(M_CurrentPage, M_CoursePage(2));
}

TEST_F(Pages, TheVideoModePageWithoutDisplayModesShowsThePresentSizeAndChangesNothing) {
  DrawPage(&OpenGLDef);
  Key(K_ENTER);
  ASSERT_EQ(M_CurrentPage, &VideoModeDef);
  M_Draw();
  // Line 4 in the label font: "No change".
  EXPECT_EQ(Glyphs(98, F_SFNTA), 8);
  Keys({K_DOWN, K_RIGHT, K_DOWN, K_ENTER});
  int32_t w = 0;
  int32_t h = 0;
  EXPECT_FALSE(I_DeferredScreenSizePending(w, h));
}

struct fakemode_t {
  int32_t w, h;
};
const fakemode_t fakemodes[] = {{640, 480}, {800, 600}, {1024, 768}};

TEST_F(Pages, TheVideoModePageStartsAtTheCurrentSizeAndRequestsTheChosenOne) {
  TServiceScope<m_rendererservices_t> m_renderer_scope(M_Renderer);
  M_Renderer.I_NumDisplayModes = [] { return 3; };
  M_Renderer.I_GetDisplayMode = [](int32_t i, int32_t& w, int32_t& h) {
    if (i < 0 || i >= 3) return false;
    w = fakemodes[i].w;
    h = fakemodes[i].h;
    return true;
  };
  M_Renderer.I_FindNearestDisplayMode = [](int32_t w, int32_t) { return w >= 1024 ? 2 : (w >= 800 ? 1 : 0); };
  DrawPage(&OpenGLDef);
  Key(K_ENTER);
  M_Draw();
  EXPECT_EQ(Glyphs(98, F_SFNTA), 8);
  Keys({K_DOWN, K_RIGHT, K_RIGHT, K_RIGHT});
  M_Draw();
  // "Set video mode to 1024x768...": no glyphs for blanks.
  EXPECT_EQ(Glyphs(98, F_SFNTA), 25);
  Keys({K_DOWN, K_ENTER});
  int32_t w = 0;
  int32_t h = 0;
  EXPECT_TRUE(I_DeferredScreenSizePending(w, h));
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
  EXPECT_EQ(M_CurrentItem, 0);
}

TEST_F(Pages, StepsOfTheAspectScreenshotFormatAndRecordsPages) {
  M_Renderer.R_GetForcedAspect = [] { return 16.0 / 9.0; };
  forcedaspect = "16:9";
  DrawPage(&AspectDef, 2);
  Key(K_ENTER);
  EXPECT_EQ(forcedaspect, "1.85:1");
  EXPECT_TRUE(widescreensupport);
  M_Renderer.R_GetForcedAspect = [] { return 1.85; };
  M_Draw();
  Key(K_ENTER);
  EXPECT_EQ(forcedaspect, "0");
  M_Renderer.R_GetForcedAspect = DefaultServices<m_rendererservices_t>().R_GetForcedAspect;
  // Without the renderer the text itself gives the ratio.
  forcedaspect = "16:10";
  DrawPage(&AspectDef, 2);
  Key(K_ENTER);
  EXPECT_EQ(forcedaspect, "16:9");

  struct format_t {
    const char* from;
    const char* to;
  };
  for (const format_t& f : {format_t{"PNG", "JPG"}, format_t{"jpg", "TGA"}, format_t{"TGA", "PNG"}, format_t{"BMP", "JPG"}}) {
    screenshotformat = f.from;
    DrawPage(&SystemDef, 4);
    Key(K_ENTER);
    EXPECT_EQ(screenshotformat, f.to) << f.from;
  }

  // The records page's view selector wraps from stock 10 laps to the
  // Formula 1 lap records.
  DrawPage(&RecordsDef, 1);
  const int32_t laprecords = Glyphs(66, F_SFNTB);
  Key(K_LEFT);
  M_Draw();
  EXPECT_NE(Glyphs(66, F_SFNTB), laprecords);
  Key(K_RIGHT);
  M_Draw();
  EXPECT_EQ(Glyphs(66, F_SFNTB), laprecords);
}

TEST_F(Pages, TheHelpPagesLeadToTheMainPageWithoutHelpLumpsAndThroughThemWithSome) {
  M_OpenMenu(&Help1Def);
  Keys({K_ENTER, K_ENTER});
  EXPECT_EQ(M_CurrentPage, &MainDef);
  layer->lumps.Add("HELP02", MakePatch(std::vector<uint8_t>(4, 5), 2, 2, 0, 0));
  layer->lumps.Add("HELP07", MakePatch(std::vector<uint8_t>(4, 5), 2, 2, 0, 0));
  M_Init();
  M_OpenMenu(&Help2Def);
  Key(K_ENTER);
  EXPECT_EQ(M_CurrentPage, &Help3Def);
  M_Draw();
  Keys({K_ENTER, K_BACK});
  EXPECT_EQ(M_CurrentPage, &Help3Def);
  Key(K_BACK);
  EXPECT_EQ(M_CurrentPage, &Help2Def);
  Keys({K_ENTER, K_ENTER, K_ENTER});
  EXPECT_EQ(M_CurrentPage, &MainDef);
}

}  // namespace
}  // namespace quarn::test
