// The finale on a small lump directory of its own: the episode flats, a
// font of solid glyphs, the end pages, the two panorama halves and END0..6;
// checked on screen 3, the music and sounds recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/d_datafiles.h"
#include "opengl/gl_main.h"
#include "play/g_game.h"
#include "screens/am_map.h"
#include "screens/d_strings.h"
#include "screens/f_finale.h"
#include "screens/screens_fixture.h"
#include "video/m_fonts.h"
#include "play/p_services.h"
#include "screens/m_services.h"
#include "support/service_scope.h"

namespace quarn {

namespace {

// What the finale asked of music and sound, in order.
std::vector<std::string> calls;

// A picture of one index everywhere.
std::vector<uint8_t> Solid(int32_t w, int32_t h, uint8_t index) {
  return test::MakePatch(std::vector<uint8_t>(static_cast<size_t>(w) * h, index), w, h, 0, 0);
}

// A panorama half: column c holds index base + c % 50, row r of it + r / 40.
std::vector<uint8_t> Panorama(int32_t w, int32_t h, uint8_t base) {
  std::vector<uint8_t> columns(static_cast<size_t>(w) * h);
  for (int32_t c = 0; c < w; ++c)
    for (int32_t r = 0; r < h; ++r) columns[static_cast<size_t>(c) * h + r] = static_cast<uint8_t>(base + c % 50 + r / 40);
  return test::MakePatch(columns, w, h, 0, 0);
}

uint8_t PanoramaIndex(uint8_t base, int32_t c, int32_t r) { return static_cast<uint8_t>(base + c % 50 + r / 40); }

// Glyph widths: 5 for letters, 8 for "W", 3 for digits and the rest.
int32_t GlyphWidth(int32_t c) { return c == 'W' ? 8 : (c >= 'A' && c <= 'Z' ? 5 : 3); }
uint8_t GlyphIndex(int32_t c) { return static_cast<uint8_t>(c + 100); }

class Finale : public ::testing::Test {
 protected:
  void SetUp() override {
    useexternaltextures = false;
    for (int32_t i = 0; i < 4; ++i) {
      std::vector<uint8_t> flat(4096);
      for (int32_t p = 0; p < 4096; ++p) flat[p] = static_cast<uint8_t>(1 + i * 50 + (p % 64 + p / 64) % 40);
      layer_.lumps.Add(i == 0 ? "FLOOR4_8" : i == 1 ? "SFLR6_1" : i == 2 ? "MFLR8_4" : "MFLR8_3", flat);
    }
    layer_.lumps.Add("F_SKY1", std::vector<uint8_t>(4096, 77));
    layer_.lumps.Add("SHORT", std::vector<uint8_t>(100, 66));
    layer_.lumps.Add("F_START", {});
    const char* pages[] = {"CREDIT", "HELP2", "VICTORY2", "ENDPIC"};
    for (int32_t i = 0; i < 4; ++i) layer_.lumps.Add(pages[i], Solid(320, 200, static_cast<uint8_t>(200 + i)));
    layer_.lumps.Add("PFUB1", Panorama(320, 200, 10));
    layer_.lumps.Add("PFUB2", Panorama(320, 200, 130));
    for (int32_t n = 0; n <= 6; ++n) layer_.lumps.Add("END" + std::to_string(n), Solid(4, 4, static_cast<uint8_t>(240 + n)));
    for (int32_t c = 33; c <= 127; ++c) {
      glyphs_.push_back(Solid(GlyphWidth(c), 7, GlyphIndex(c)));
      HU_Fonts[0][c - 33] = {glyphs_.back().data(), static_cast<int32_t>(glyphs_.back().size())};
    }
    // Space and "~" (126) have no glyph here.
    HU_Fonts[0]['~' - 33] = patchref_t();
    D_InitTexts();
    M_Renderer.F_FlatLumpForName = test::FakeNumForName;
    P_Sound.S_ChangeMusic = [](int32_t music, bool looping) {
      calls.push_back("music " + std::to_string(music) + (looping ? " loop" : ""));
    };
    P_Sound.S_StartMusicNoLoop = [](int32_t music) { calls.push_back("music " + std::to_string(music) + " once"); };
    P_Sound.S_StartLocalSound = [](int32_t sound) { calls.push_back("sound " + std::to_string(sound)); };
    M_Game.F_StartWipe = [] { wipegamestate = -1; };
    calls.clear();
    gamemode = 1;
    gameepisode = 1;
    gamestate = GS_LEVEL;
    wipegamestate = GS_FINALE;
    finaleflat.clear();
    finaletext.clear();
  }
  TServiceScope<m_rendererservices_t> m_renderer_{M_Renderer};
  TServiceScope<p_soundservices_t> p_sound_{P_Sound};
  TServiceScope<m_gameservices_t> m_game_{M_Game};
  void TearDown() override {
    for (auto& glyph : HU_Fonts[0]) glyph = patchref_t();
    gamemode = 0;
    gameepisode = 0;
    gamestate = 0;
    wipegamestate = -1;
  }
  uint8_t At(int32_t x, int32_t y) const { return layer_.Screen(3, x, y); }
  // The background's index at (x, y) for the flat of episode e (1..4).
  static uint8_t FlatIndex(int32_t e, int32_t x, int32_t y) {
    const int32_t p = (y % 64) * 64 + x % 64;
    return static_cast<uint8_t>(1 + (e - 1) * 50 + (p % 64 + p / 64) % 40);
  }
  // Counts the screen 3 pixels of one glyph's index.
  int32_t Pixels(uint8_t index) const {
    int32_t n = 0;
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 320; ++x) n += At(x, y) == index;
    return n;
  }
  void StartWithText(const std::string& text) {
    F_StartFinale();
    finaletext = text;
  }
  void TickTo(int32_t counter) {
    while (finalecount < counter) F_Tick();
  }

  test::TLayerFixture layer_{640, 400};
  std::vector<std::vector<uint8_t>> glyphs_;
};

}  // namespace

TEST_F(Finale, StartsByGameModeAndEpisode) {
  struct Case {
    uint8_t mode;
    int32_t episode;
    const char* music;
    const char* flat;
    int32_t text;  // the text entry, -1: kept from before
  };
  const Case cases[] = {
      {1, 1, "music 40 loop", "FLOOR4_8", DT_E1TEXT}, {2, 2, "music 40 loop", "SFLR6_1", DT_E2TEXT},
      {1, 3, "music 40 loop", "MFLR8_4", DT_E3TEXT},  {1, 4, "music 40 loop", "MFLR8_3", DT_E4TEXT},
      {3, 1, "music 74 loop", "F_SKY1", DT_C1TEXT},   {1, 9, "music 40 loop", "KEPT", -1},
  };
  for (const Case& c : cases) {
    gamemode = c.mode;
    gameepisode = c.episode;
    gameaction = ga_victory;
    viewactive = true;
    AM_Mode = 1;
    finaleflat = "KEPT";
    finaletext = "kept text";
    finalestage = 1;
    finalecount = 77;
    calls.clear();
    F_StartFinale();
    EXPECT_EQ(gamestate, GS_FINALE);
    EXPECT_EQ(gameaction, ga_nothing);
    EXPECT_FALSE(viewactive);
    EXPECT_EQ(AM_Mode, 0);
    EXPECT_EQ(finalestage, 0);
    EXPECT_EQ(finalecount, 0);
    EXPECT_EQ(calls, std::vector<std::string>{c.music}) << c.episode;
    EXPECT_EQ(finaleflat, c.flat) << int{c.mode} << " " << c.episode;
    EXPECT_EQ(finaletext, c.text < 0 ? std::string("kept text") : dtexts[c.text]) << c.episode;
  }
  event_t event{};
  event.type = ev_keydown;
  EXPECT_FALSE(F_HandleEvent(event));
}

TEST_F(Finale, TypesTheTextACharacterEveryThirdTicOverTheTiledFlat) {
  StartWithText("Hi~ W\r\nA1");
  struct Case {
    int32_t counter;
    std::vector<std::pair<char, int32_t>> shown;  // glyph and its x; y by line
  };
  // H at 10, I at 15, "~" and space glyphless (+4 each), W at 28; then the
  // next line: A at 10, "1" at 15.
  const Case cases[] = {
      {0, {}},
      {12, {}},
      {13, {{'H', 10}}},
      {15, {{'H', 10}}},
      {16, {{'H', 10}, {'I', 15}}},
      {19, {{'H', 10}, {'I', 15}, {'W', 28}}},
      {25, {{'H', 10}, {'I', 15}, {'W', 28}, {'A', 10}, {'1', 15}}},
      {2000, {{'H', 10}, {'I', 15}, {'W', 28}, {'A', 10}, {'1', 15}}},
  };
  for (const Case& c : cases) {
    finalecount = c.counter;
    F_Draw();
    int32_t glyphpixels = 0;
    for (const auto& [ch, x] : c.shown) {
      const int32_t y = ch == 'A' || ch == '1' ? 21 : 10;
      const uint8_t index = GlyphIndex(ch);
      EXPECT_EQ(At(x, y), index) << c.counter << " " << ch;
      EXPECT_EQ(At(x + GlyphWidth(ch) - 1, y + 6), index) << c.counter << " " << ch;
      EXPECT_NE(At(x + GlyphWidth(ch), y), index) << c.counter << " " << ch;
      glyphpixels += Pixels(index);
      EXPECT_EQ(Pixels(index), GlyphWidth(ch) * 7) << c.counter << " " << ch;
    }
    EXPECT_EQ(Pixels(GlyphIndex('H')) + Pixels(GlyphIndex('I')) + Pixels(GlyphIndex('W')) +
                  Pixels(GlyphIndex('A')) + Pixels(GlyphIndex('1')),
              glyphpixels)
        << c.counter;
    // Elsewhere the flat, five copies of a row across.
    bool tiled = true;
    for (int32_t y = 40; y < 200; ++y)
      for (int32_t x = 0; x < 320; ++x) tiled = tiled && At(x, y) == FlatIndex(1, x, y);
    EXPECT_TRUE(tiled) << c.counter;
  }
  // Screen 3 reaches the layer, scaled over it (unsqueezed here).
  intermissionstretch = false;
  F_Draw();
  EXPECT_EQ(V_Layer32[0], V_Palette32[FlatIndex(1, 0, 0)]);
  EXPECT_EQ(V_Layer32[V_LayerWidth * V_LayerHeight - 1], V_Palette32[FlatIndex(1, 319, 199)]);
}

TEST_F(Finale, ALineLeavingTheScreenEndsTheWholeText) {
  // 39 Ws reach x = 322 with the 39th: the text stops after 38.
  StartWithText(std::string(39, 'W') + "\r\nA");
  finalecount = 3000;
  F_Draw();
  EXPECT_EQ(Pixels(GlyphIndex('W')), 38 * 8 * 7);
  EXPECT_EQ(Pixels(GlyphIndex('A')), 0);
  // Odd texts: only line breaks, bytes above 127 (glyphless, 4 pixels
  // each), 10,000 characters of which 62 fit on the line.
  struct Case {
    std::string text;
    int32_t apixels;
    int32_t ax;  // where the first A is, -1: none
  };
  const Case cases[] = {
      {std::string(500, '\r') + std::string(500, '\n') + "A", 0, -1},
      {std::string(300, '\xE9') + "A", 0, -1},
      {std::string(10, '\xE9') + "A", 35, 50},
      {std::string(10000, 'a'), 62 * 35, 10},
  };
  for (const Case& c : cases) {
    StartWithText(c.text);
    finalecount = 40000;
    F_Draw();
    EXPECT_EQ(Pixels(GlyphIndex('A')), c.apixels) << c.text.size();
    if (c.ax >= 0) {
      EXPECT_EQ(At(c.ax, 10), GlyphIndex('A')) << c.text.size();
    }
  }
}

TEST_F(Finale, AHundredCharacterTextSwitchesToThePictureAt551WithAWipe) {
  // Digits are 3 wide: the 100th character lands at x = 307.
  StartWithText(std::string(99, '1') + "2");
  TickTo(309);
  F_Draw();
  EXPECT_EQ(Pixels(GlyphIndex('2')), 0);
  TickTo(310);
  F_Draw();
  EXPECT_EQ(Pixels(GlyphIndex('2')), 3 * 7);
  EXPECT_EQ(At(10 + 99 * 3, 10), GlyphIndex('2'));
  TickTo(550);
  EXPECT_EQ(finalestage, 0);
  EXPECT_EQ(wipegamestate, GS_FINALE);
  F_Tick();
  EXPECT_EQ(finalestage, 1);
  EXPECT_EQ(finalecount, 0);
  EXPECT_EQ(wipegamestate, -1);
  // Only the start's music: episode 1 plays no more at the switch.
  EXPECT_EQ(calls, std::vector<std::string>{"music 40 loop"});
}

TEST_F(Finale, ThePictureStageShowsThePageOfTheEpisode) {
  struct Case {
    uint8_t mode;
    int32_t episode;
    int32_t page;  // index on screen 3; 0: nothing drawn
  };
  const Case cases[] = {{1, 1, 201}, {2, 1, 200}, {3, 1, 201}, {1, 2, 202}, {1, 4, 203}, {2, 9, 0}, {1, 0, 0}};
  for (const Case& c : cases) {
    gamemode = c.mode;
    gameepisode = c.episode;
    StartWithText("A");
    TickTo(254);
    ASSERT_EQ(finalestage, 1);
    layer_.FillScreen(3, 9);
    layer_.FillLayer(0x00123456);
    F_Draw();
    EXPECT_EQ(At(160, 100), c.page == 0 ? 9 : c.page) << int{c.mode} << " " << c.episode;
    EXPECT_EQ(V_Layer32[V_LayerWidth * V_LayerHeight / 2 + V_LayerWidth / 2],
              c.page == 0 ? 0x00123456u : V_Palette32[c.page])
        << int{c.mode} << " " << c.episode;
  }
}

TEST_F(Finale, EpisodeThreeScrollsThePanoramaAndAnimatesTheEnd) {
  gameepisode = 3;
  StartWithText("A");
  TickTo(254);
  EXPECT_EQ(calls, (std::vector<std::string>{"music 40 loop", "music 39 once"}));
  calls.clear();
  struct Case {
    int32_t counter;
    int32_t first;  // the first panorama column shown
  };
  const Case cases[] = {{0, 320}, {229, 320}, {231, 320}, {232, 319}, {430, 220}, {869, 1}, {870, 0}, {2000, 0}};
  for (const Case& c : cases) {
    finalecount = c.counter;
    F_Draw();
    bool ok = true;
    for (int32_t x = 0; x < 320 && ok; ++x)
      for (int32_t y = 0; y < 200 && ok; y += 13) {
        const int32_t col = c.first + x;
        if (x >= 108 && x < 112 && y >= 68 && y < 72) continue;
        ok = At(x, y) == (col >= 320 ? PanoramaIndex(10, col - 320, y) : PanoramaIndex(130, col, y));
        if (!ok) ADD_FAILURE() << c.counter << ": column " << x << " row " << y << " is " << int{At(x, y)};
      }
  }
  calls.clear();
  // The END pictures: none before 1130, END0 until 1184, then a step every
  // fifth tic to END6 at 1210, each with one sound; END6 stays.
  finalecount = 1129;
  F_Draw();
  EXPECT_LT(At(108, 68), 240);
  std::vector<int32_t> steps;
  for (int32_t counter = 1130; counter <= 1260; ++counter) {
    finalecount = counter;
    const size_t before = calls.size();
    F_Draw();
    const int32_t n = At(108, 68) - 240;
    if (calls.size() != before) steps.push_back(counter);
    const int32_t want = counter < 1185 ? 0 : std::min((counter - 1180) / 5, 6);
    ASSERT_EQ(n, want) << counter;
  }
  EXPECT_EQ(steps, (std::vector<int32_t>{1185, 1190, 1195, 1200, 1205, 1210}));
  EXPECT_EQ(calls, std::vector<std::string>(6, "sound 1"));
}

TEST_F(Finale, DamagedPicturesAndFlatsAreClippedOrSkipped) {
  // PFUB1 100 wide and 400 high; PFUB2 with its column offsets past its end.
  layer_.lumps.Add("PFUB1", Panorama(100, 400, 10));
  std::vector<uint8_t> broken = Panorama(320, 200, 130);
  for (int32_t c = 0; c < 320; c += 2) {
    for (int32_t i = 0; i < 4; ++i) broken[8 + 4 * c + i] = 0x7F;
  }
  broken.resize(broken.size() - 1000);
  layer_.lumps.Add("PFUB2", broken);
  gameepisode = 3;
  StartWithText("A");
  TickTo(254);
  layer_.FillScreen(3, 9);
  finalecount = 0;  // PFUB1 columns 0..319
  F_Draw();
  EXPECT_EQ(At(99, 0), PanoramaIndex(10, 99, 0));
  EXPECT_EQ(At(99, 199), PanoramaIndex(10, 99, 199));
  EXPECT_EQ(At(100, 50), 9);
  EXPECT_EQ(At(319, 50), 9);
  layer_.FillScreen(3, 9);
  finalecount = 870;  // PFUB2 columns 0..319
  F_Draw();
  EXPECT_EQ(At(0, 50), 9);
  EXPECT_EQ(At(1, 50), PanoramaIndex(130, 1, 50));
  EXPECT_EQ(At(318, 50), 9);

  // Flats of 100 bytes and of none, and no flat name at all.
  struct Case {
    const char* flat;
    uint8_t first, last;  // the indices at (0, 0) and (63, 63)
  };
  const Case cases[] = {{"SHORT", 66, 0}, {"F_START", 0, 0}, {"", 0, 0}};
  for (const Case& c : cases) {
    gameepisode = 1;
    StartWithText("");
    finaleflat = c.flat;
    layer_.FillScreen(3, 9);
    F_Draw();
    EXPECT_EQ(At(0, 0), c.first) << c.flat;
    EXPECT_EQ(At(36, 1), 0) << c.flat;
    EXPECT_EQ(At(63 + 64, 63), c.last) << c.flat;
  }
  // An episode outside 1..4 before any finale: no name, a cleared screen.
  finaleflat.clear();
  gameepisode = 7;
  F_StartFinale();
  layer_.FillScreen(3, 9);
  F_Draw();
  EXPECT_EQ(At(200, 150), 0);
}

}  // namespace quarn
