// The console drawn into the real 2D layer: background picture, glyphs of the
// first small font on screen 2, and the visible part on top of the layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/c_con.h"
#include "base/d_event.h"
#include "base/m_misc.h"
#include "screens_fixture.h"
#include "video/m_fonts.h"
#include "base/d_services.h"
#include "support/service_scope.h"

namespace quarn {

using test::MakePatch;
using test::TLayerFixture;

TEST(ConsoleOnTheLayer, TextLandsOnScreenTwoAndTheLayerTop) {
  TLayerFixture f(640, 480);
  // Background of index 7; glyph c a block 2 + c mod 4 wide, 6 high, in index c.
  f.lumps.Add("MBG_PRIN", MakePatch(std::vector<uint8_t>(320 * 200, 7), 320, 200, 0, 0));
  std::vector<std::vector<uint8_t>> glyphs;
  for (int32_t c = 33; c <= 127; ++c) glyphs.push_back(MakePatch(std::vector<uint8_t>((2 + c % 4) * 6, c), 2 + c % 4, 6, 0, 0));
  for (int32_t c = 33; c <= 127; ++c) HU_Fonts[0][c - 33] = test::Ref(glyphs[c - 33]);
  TServiceScope<d_videoservices_t> video(D_Video);
  D_Video.HU_ConsoleGlyphWidth = HU_ConsoleGlyphWidth;
  D_Video.HU_DrawConsoleGlyph = HU_DrawConsoleGlyph;
  D_Video.V_GetScreenWidth = V_GetScreenWidth;
  D_Video.V_GetScreenHeight = V_GetScreenHeight;
  D_Video.V_DrawFullScreenPatchByName = V_DrawFullScreenPatchByName;
  D_Video.V_CopyScreenRect = V_CopyScreenRect;
  D_Video.V_BlendScreenRect = V_BlendScreenRect;

  M_LoadDefaults();
  C_Init();
  autoexecpending = false;
  const int32_t h = V_GetScreenHeight(2);
  EXPECT_EQ(consoleslidestep, h / 20);
  PrintText("A\r\n");
  event_t open;
  open.data1 = 126;
  C_HandleEvent(open);
  while (consolestate != CON_OPEN) C_Ticker();
  C_DrawConsole();

  // 'A' (65) is 3 wide, on the row above the input line.
  const int32_t y = h - 18;
  EXPECT_EQ(f.Screen(2, 9, y), 65);
  EXPECT_EQ(f.Screen(2, 11, y + 5), 65);
  EXPECT_EQ(f.Screen(2, 12, y), 7);
  EXPECT_EQ(f.Screen(2, 9, y - 1), 7);
  // The prompt on the bottom row.
  EXPECT_EQ(f.Screen(2, 9, h - 9), ']');
  // Fully open, the bottom rows of screen 2 lie opaque on the top of the layer.
  const int32_t top = h - consoleheight;
  EXPECT_EQ(f.Layer(9, y - top), V_Palette32[65]);
  EXPECT_EQ(f.Layer(20, y - top), V_Palette32[7]);
  EXPECT_EQ(f.Layer(9, consoleheight), 0u);  // below the console the layer is untouched

  C_ShutDown();
  for (patchref_t& g : HU_Fonts[0]) g = patchref_t();
}

}  // namespace quarn
