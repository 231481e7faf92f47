// Menu frames read back from screen 3 and the 2D layer: option lines,
// cursor, title bands, sliders, boxes, page arrows, the message box, the
// darkened background and the background picture, with one and two threads.
#include <cstring>

#include "menu_fixture.h"

namespace quarn::test {
namespace {

class MenuDrawing : public TMenuFixture {
 protected:
  void OpenAndDraw(menupage_t* page, int16_t item = 0) {
    M_OpenMenu(page);
    M_CurrentItem = item;
    M_Draw();
  }
  uint32_t LayerAt(int32_t vx, int32_t vy) const { return layer->Layer(V_VirtualX[vx], V_VirtualY[vy]); }
};

uint32_t Darkened(uint32_t c) { return ((c >> 1) & 0x007F7F7Fu) | 0x80000000u; }

TEST_F(MenuDrawing, OptionLinesShowYesOrNoFromTheSettingByteAndTheCursorMarksTheItem) {
  struct line_t {
    bool value;
    int32_t width;
  };
  for (const line_t& c : {line_t{true, 3 * GLYPHW}, line_t{false, 2 * GLYPHW}}) {
    p_crashsoundonwall = c.value;
    OpenAndDraw(&CompatibilityDef, 2);
    // Line 0 at (32, 65): the label and ": " in SFNTA, the value in SFNTB.
    EXPECT_EQ(CountOnRow(66, FontColour(F_SFNTB)), c.width);
    // Blanks have no glyph and advance 4 pixels.
    const int32_t label = M_FontTextWidth("Crash sound when hit a wall: ", FONT_UPPERCASE, 0);
    EXPECT_EQ(S3(32 + label, 66), FontColour(F_SFNTB));
    EXPECT_EQ(S3(32 + label - 5, 66), FontColour(F_SFNTA));
  }
  // The cursor "-" at (x - 8, y + 2 x 8).
  EXPECT_EQ(RunFrom(24, 81, FontColour(F_SFNTB)), GLYPHW);
  // Title bands across the width right of the text.
  const uint8_t bands[13] = {63, 61, 58, 55, 53, 50, 48, 50, 53, 55, 58, 61, 63};
  for (int32_t i = 0; i < 13; ++i) {
    EXPECT_EQ(S3(319, 17 + i), bands[i]) << i;
    EXPECT_EQ(S3(319, 42 + i), bands[i]) << i;
  }
  EXPECT_EQ(S3(319, 16), 0);
  EXPECT_EQ(S3(20, 15), FontColour(F_BFNTB));
}

TEST_F(MenuDrawing, SlidersFillLeftOfTheThumbAndStayInsideTheirBox) {
  struct slider_t {
    int32_t value;
    int32_t filled;
  };
  // Cells 16, count 16: position round(value / 15 x 128 + 1).
  for (const slider_t& c : {slider_t{0, 0}, slider_t{8, 67}, slider_t{15, 127}}) {
    sfx_volume = c.value;
    OpenAndDraw(&VolumeDef);
    int32_t filled = 0;
    for (int32_t x = 34; x <= 160; ++x) filled += S3(x, 78) == 53 ? 1 : 0;
    EXPECT_EQ(filled, c.filled) << c.value;
    EXPECT_EQ(S3(150, 73), 121);
    EXPECT_EQ(S3(162, 78), 121);
    EXPECT_EQ(S3(100, 83), 123);
    EXPECT_EQ(S3(32, 78), 123);
    EXPECT_EQ(S3(163, 78), 0);
  }
  // A value past the count and a slider past the screen's edge: clipped.
  std::memset(V_Screens[3], 0, 64000);
  M_DrawSlider(200, 195, 20, 5, 400);
  EXPECT_EQ(S3(319, 197), 53);
  EXPECT_EQ(S3(199, 197), 0);
  M_DrawBox(-20, -20, 400, 400, 1, 2, 3);
  EXPECT_EQ(S3(0, 0), 3);
  M_DrawHLine(-100, 1000, 250, 4);
  M_DrawVLine(500, -5, 300, 4);
}

TEST_F(MenuDrawing, SlotBoxesPageArrowsAndTheLoadPageCursor) {
  OpenAndDraw(&LoadDef, 1);
  for (int32_t i = 0; i < 8; ++i) {
    const int32_t y = 40 + 16 * i;
    EXPECT_EQ(S3(100, y - 3), 121) << i;
    EXPECT_EQ(S3(280, y + 4), 121) << i;
    EXPECT_EQ(S3(100, y + 11), 123) << i;
    EXPECT_EQ(S3(40, y + 4), 123) << i;
    EXPECT_EQ(S3(100, y + 4), 118) << i;
  }
  EXPECT_EQ(S3(32, 56), FontColour(F_SFNTB));
  EXPECT_EQ(S3(32, 40), 0);

  OpenAndDraw(&GeneralDef);
  EXPECT_EQ(S3(5, 44), FontColour(F_SFNTE));
  EXPECT_EQ(S3(5 + 2 * GLYPHW, 45), FontColour(F_SFNTC));
  EXPECT_EQ(S3(315 - 2 * GLYPHW, 44), FontColour(F_SFNTE));
  EXPECT_NE(S3(314 - 2 * GLYPHW, 44), FontColour(F_SFNTE));
  OpenAndDraw(&MainDef);
  EXPECT_EQ(S3(5, 44), 0);
  EXPECT_EQ(S3(315 - 2 * GLYPHW, 44), 0);
}

TEST_F(MenuDrawing, TheMessageBoxIsCentredAndItsRowsStayOnScreen3) {
  std::memset(V_Screens[3], 7, 64000);
  M_StartMessage("AB\r\n", nullptr, false);
  M_Draw();
  // Height 16: y = 92; the carriage return moves to 100 where the line is
  // written centred at 160.
  EXPECT_EQ(RunFrom(154, 100, FontColour(F_SFNTA)), 2 * GLYPHW);
  EXPECT_EQ(S3(153, 100), 0);
  EXPECT_EQ(S3(0, 127), 0);
  EXPECT_EQ(S3(0, 128), 7);

  // Taller than the screen: every row is cleared, none past it.
  std::string tall;
  for (int32_t i = 0; i < 40; ++i) tall += "LINE\r\n";
  M_StartMessage(tall, nullptr, false);
  std::memset(V_Screens[3], 7, 64000);
  M_Draw();
  EXPECT_EQ(S3(0, 199), 0);
  messageactive = false;
}

TEST_F(MenuDrawing, TheLayerIsDarkenedWhereScreen3IsEmptyAndShowsItsPixelsElsewhere) {
  layer->FillLayer(0xFF8040C0u);
  OpenAndDraw(&OptionsDef);
  EXPECT_EQ(layer->Layer(V_LayerWidth - 1, V_LayerHeight - 1), Darkened(0xFF8040C0u));
  // Inside the first glyph of the title, a block of one colour.
  EXPECT_EQ(LayerAt(22, 18), V_Palette32[FontColour(F_BFNTB)]);

  struct shade_t {
    int32_t setting;
    int32_t after;
    bool darkened;
  };
  for (const shade_t& c : {shade_t{0, 0, false}, shade_t{5, 2, true}, shade_t{-1, 2, true}, shade_t{3, 0, false}}) {
    layer->FillLayer(0xFF8040C0u);
    shademenubackground = c.setting;
    OpenAndDraw(&MainDef);
    EXPECT_EQ(shademenubackground, c.after) << c.setting;
    EXPECT_EQ(layer->Layer(V_LayerWidth - 1, V_LayerHeight - 1),
              c.darkened ? Darkened(0xFF8040C0u) : 0xFF8040C0u)
        << c.setting;
  }
}

TEST_F(MenuDrawing, TheBackgroundPictureIsDrawnOnlyBehindPagesWithTheFlag) {
  layer->lumps.Add("MBG_RECO", MakePatch(std::vector<uint8_t>(320 * 200, 9), 320, 200, 0, 0));
  struct background_t {
    int32_t setting;
    menupage_t* page;
    uint8_t want;
  };
  const background_t cases[] = {{2, &OptionsDef, 9}, {2, &MainDef, 0}, {1, &OptionsDef, 0}, {2, &SetupDef, 9}};
  for (const background_t& c : cases) {
    shademenubackground = c.setting;
    OpenAndDraw(c.page);
    EXPECT_EQ(S3(0, 199), c.want);
  }
}

TEST_F(MenuDrawing, TwoShadingThreadsGiveTheSameLayerAsOne) {
  const auto pattern = [this] {
    for (int64_t i = 0; i < int64_t{V_LayerWidth} * V_LayerHeight; ++i)
      V_Layer32[i] = static_cast<uint32_t>(i * 2654435761u);
  };
  const size_t bytes = static_cast<size_t>(V_LayerWidth) * V_LayerHeight * 4;
  std::vector<uint8_t> one(bytes);
  pattern();
  usemultithread = false;
  OpenAndDraw(&OptionsDef);
  std::memcpy(one.data(), V_Layer32, bytes);
  pattern();
  usemultithread = true;
  OpenAndDraw(&OptionsDef);
  usemultithread = false;
  EXPECT_EQ(std::memcmp(one.data(), V_Layer32, bytes), 0);
}

}  // namespace
}  // namespace quarn::test
