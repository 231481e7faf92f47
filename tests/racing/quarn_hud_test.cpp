// The race HUD on screen 4 and the layer: every picture of a test WAD in its
// own palette index, found where the HUD's layout rules put it; the needles
// reduced from the supersampled buffer; the switch and the frames between
// tics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/c_cmds.h"
#include "base/d_net.h"
#include "base/m_defs.h"
#include "play/d_player.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "racing/quarn_hud.h"
#include "racing/quarn_path.h"
#include "racing/quarn_race.h"
#include "racing/quarn_records.h"
#include "../screens/screens_fixture.h"
#include "play/p_services.h"
#include "support/service_scope.h"

namespace quarn {

using test::MakePatch;
using test::TLayerFixture;

namespace {

// Output is appended, so a test clears this before it starts to capture.
std::string text;
void Capture(const std::string& t) { text += t; }

// The 86 picture names.
std::vector<std::string> HudPictureNames() {
  std::vector<std::string> names;
  // Six digit sets of ten make 60 names; the 19 single pictures and the gears 0 to 6 bring them to
  // 86.
  for (const char* set : {"MFBG", "MFMG", "MFBW", "MFMW", "MFLG", "MFLW"})
    for (char d = '0'; d <= '9'; ++d) names.push_back(std::string(set) + d);
  for (const char* n : {"MFBGB", "MFMGB", "MGDQUOTE", "MGQUOTE", "MWDQUOTE", "MWQUOTE", "MGEAR", "MGR", "MREVO0",
                        "MREVO1", "MLAPS", "MPOS", "MPOSBAR", "MBEST", "MLAP", "RFINLAP", "ENDRACE", "SALP0", "SALP1"})
    names.push_back(n);
  for (char d = '0'; d <= '6'; ++d) names.push_back(std::string("MG") + d);
  return names;
}

// Size and offsets of the test pictures; the two dashboards differ in height alone. The left and
// top offsets differ, so mixing them up moves a picture visibly.
constexpr int32_t PW = 3, PH = 4, PLEFT = 1, PTOP = 2;

// Gives each HUD picture a solid patch in a palette index of its own, so a pixel of screen 4 tells
// which picture put it there. The tests set the car and race globals, build or draw the HUD, and
// compare screen 4 with want_, which the Expect helpers fill from the layout rules.
class THudTest : public ::testing::Test {
 protected:
  THudTest() : layer_(640, 400) {
    const std::vector<std::string> names = HudPictureNames();
    EXPECT_EQ(names.size(), 86u);
    // Indexes clear of the needles' palette ranges.
    int32_t index = 100;
    for (const std::string& name : names) {
      // The first 65 names take 100 to 164 and the other 21 take 208 to 228. A picture inside a
      // needle range could be mistaken for a needle pixel.
      if (index == 165) index = 208;
      const int32_t h = name == "SALP0" ? 60 : name == "SALP1" ? 54 : PH;
      layer_.lumps.Add(name, MakePatch(std::vector<uint8_t>(PW * h, static_cast<uint8_t>(index)), PW, h, PLEFT, PTOP));
      index_[name] = index++;
    }
    // Needle shades: the higher the index, the brighter.
    for (int32_t i = 51; i <= 60; ++i) V_RawPalette32[i] = Shade(0xFFE000, i - 50, 10);
    // The last index of a range gets the full colour: 207 is 9/9 of 0xE06060, as 190 is 26/26 of
    // its grey.
    for (int32_t i = 199; i <= 207; ++i) V_RawPalette32[i] = Shade(0xE06060, i - 198, 9);
    for (int32_t i = 165; i <= 190; ++i) V_RawPalette32[i] = Shade(0xC4C4C4, i - 164, 26);
    // Comes after the lumps are added, so that the pictures are there to be found. The test that
    // replaces SALP0 calls it again.
    QB_InitQuarnHud();
    drawquarnhud = true;
    // Tests put their own functions here, so each one begins from the default.
    P_Program.QB_Refresh2D = DefaultServices<p_programservices_t>().QB_Refresh2D;
    path_ = racepath_t{};
    racepath = &path_;
    numracepath = 1;
    consoleplayer = 0;
    car_ = mobj_t{};
    players[0].mo = &car_;
  }
  ~THudTest() override {
    // The globals set below point into this object or carry race state, so they are reset before
    // path_ and car_ are destroyed and before another test runs.
    QB_ShutDownQuarnHud();
    racepath = nullptr;
    numracepath = 0;
    numracepositions = 0;
    racetime = 0;
    raceinfo = raceinfo_t();
    players[0].mo = nullptr;
    chasecamera = true;
    drawquarnhud = true;
  }

  // Scales each channel by num/den with the fraction dropped: Shade(0xFFE000, 1, 10) gives 25, 22
  // and 0, which is 0x191600.
  static uint32_t Shade(uint32_t c, int32_t num, int32_t den) {
    const uint32_t r = ((c >> 16) & 255) * num / den, g = ((c >> 8) & 255) * num / den, b = (c & 255) * num / den;
    return (r << 16) | (g << 8) | b;
  }

  // The path keeps the race time at the end of each lap, not the lap's own length: {700, 650} is
  // stored as 700 and 1350, from lap index 1. The row is chosen by car_.carinfo, so set that
  // first. Entries past the given laps stay as they were.
  void SetLapTimes(const std::vector<int32_t>& times) {
    int32_t sum = 0;
    for (size_t i = 0; i < times.size(); ++i) {
      sum += times[i];
      path_.laptimes[car_.carinfo][i + 1][1] = sum;
    }
  }

  // Where the layout puts a picture: the argument less its offsets.
  void Expect(const std::string& name, int32_t x, int32_t y) {
    const int32_t h = name == "SALP0" ? 60 : name == "SALP1" ? 54 : PH;
    for (int32_t j = 0; j < h; ++j)
      for (int32_t i = 0; i < PW; ++i) {
        // Parts outside the screen are clipped. A later call overwrites an earlier one, so
        // overlapping pictures must be expected in the order they are drawn.
        const int32_t px = x - PLEFT + i, py = y - PTOP + j;
        if (px >= 0 && px < 320 && py >= 0 && py < 200) want_[py * 320 + px] = static_cast<uint8_t>(index_.at(name));
      }
  }
  // Here x is the real left edge of the first digit, because adding PLEFT cancels the picture's
  // offset. Digits advance by 4, their width and a one-pixel gap. The top offset still applies to
  // y.
  void ExpectDigitsFrom(const std::string& set, int32_t x, int32_t y, const std::string& digits) {
    for (char d : digits) {
      Expect(set + d, x + PLEFT, y);
      x += PW + 1;
    }
  }
  // Right-aligned, so it walks from the last character back. With x 66 the last glyph covers
  // columns 64 to 66 and the one before it 61 to 63, with no gap; the top row is y - 8. The quote
  // marks come from a set matching the digits' colour.
  void ExpectTime(const std::string& set, int32_t x, int32_t y, int32_t tics) {
    const std::string t = QB_FormatRaceTime(tics);
    const std::string quotes = set == "MFLG" ? "MG" : "MW";
    for (size_t i = t.size(); i-- > 0;) {
      const std::string name = t[i] == '"' ? quotes + "DQUOTE" : t[i] == '\'' ? quotes + "QUOTE" : set + t[i];
      Expect(name, x - PLEFT, y + PTOP - 8);
      x -= PW;
    }
  }
  // The layer pixel in the middle of where the 320 x 200 pixel lands.
  uint32_t LayerAt(int32_t x, int32_t y) const {
    return layer_.Layer((V_VirtualToScreenX(x) + V_VirtualToScreenX(x + 1)) / 2,
                        (V_VirtualToScreenY(y) + V_VirtualToScreenY(y + 1)) / 2);
  }
  // The three ranges are those shaded in the constructor, and no test picture uses them.
  static bool NeedleIndex(int32_t v) { return (v >= 51 && v <= 60) || (v >= 165 && v <= 190) || (v >= 199 && v <= 207); }

  TLayerFixture layer_;
  std::map<std::string, int32_t> index_;
  racepath_t path_;
  mobj_t car_;
  // One byte for each pixel of 320 x 200. No picture has index 0, so 0 can stand for "nothing
  // expected".
  std::vector<uint8_t> want_ = std::vector<uint8_t>(64000, 0);
};

TEST_F(THudTest, PicturesLandWhereTheLayoutPutsThem) {
  struct Case {
    bool chase;
    int32_t carrow;  // 0 class 0, 20 class 1
    int32_t gear;
    int32_t laps;
    std::vector<int32_t> done;  // completed lap times
    int32_t intolap;            // tics into the current lap
    int32_t velocity;           // pace units
    const char* sign;           // expected sign or ""
  };
  // The signs are expected at 40, 70 and 36 tics into the lap, which leave 5, 0 and 1 after
  // division by 35. The rows at 95, 190 and 174 tics leave 25, 15 and 34 and expect none.
  const Case cases[] = {
      {true, 0, 0, 2, {}, 100, 123, ""},
      {false, 20, 6, 10, {700, 650, 640, 660, 630, 620, 610, 690, 600}, 40, 123, "RFINLAP"},
      {true, 20, -1, 10, {700, 650, 640, 660, 630, 620, 610, 690, 600, 580}, 70, -50, "ENDRACE"},
      {true, 0, 3, 10, {700, 650, 640, 660, 630, 620, 610, 690, 600, 580}, 95, 10, ""},
      {false, 0, 1, 2, {500}, 190, 0, ""},
      {true, 0, 2, 2, {500}, 174, 5, ""},  // 174 mod 35 = 34: the blink is off
      {true, 0, 4, 2, {500}, 36, 5, "RFINLAP"},
      {true, 0, 5, 1, {500}, 0, 5, ""},    // signs only from two laps on
      {false, 20, 0, 4, {400, 380}, 10, 200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "laps " << c.laps << " done " << c.done.size() << " gear " << c.gear);
    chasecamera = c.chase;
    raceinfo.laps = c.laps;
    // SetLapTimes writes just the completed laps, so times left from the case before have to be
    // wiped here.
    path_ = racepath_t{};
    car_.carinfo = c.carrow;
    car_.gear = c.gear;
    car_.lap = static_cast<int32_t>(c.done.size());
    car_.position = 3;
    // One pace unit is 4370 velocity units. The case with -50 is expected to show "50", as the
    // sign is not drawn.
    car_.velocity = c.velocity * 4370;
    car_.rpm = 6000;
    numracepositions = 8;
    SetLapTimes(c.done);
    int32_t sum = 0;
    for (int32_t t : c.done) sum += t;
    // The running lap's time is the race time less the end of the last completed lap, so this
    // makes it equal intolap.
    racetime = sum + c.intolap;
    QB_BuildQuarnHud(&car_);

    // Only the expectation is cleared. Screen 4 still holds the last case when the build begins,
    // so leftovers from it would be reported as wrong pixels.
    std::fill(want_.begin(), want_.end(), 0);
    const int32_t cls = c.carrow < 20 ? 0 : 1;
    if (c.chase) {
      Expect(cls == 0 ? "MREVO0" : "MREVO1", 260, 195);
      int32_t x = cls == 0 ? 265 : 262;
      for (char d : std::to_string(std::abs(c.velocity))) {
        Expect(std::string("MFMW") + d, x, 192);
        x += PW + 1;
      }
    } else {
      // The dashboard stands on the bottom edge, at y 140 for class 0 and 146 for class 1. With
      // the left offset its first column falls at x -1 and is clipped.
      Expect(cls == 0 ? "SALP0" : "SALP1", 0, 200 - (cls == 0 ? 60 : 54));
    }
    Expect("MGEAR", 307, 195);
    // Reverse shares the row of gear 0, at 143. Each gear above lies 8 rows lower, so gear 6 is at
    // 191.
    if (c.gear < 0) Expect("MGR", 307, 143);
    else Expect("MG" + std::to_string(c.gear), 307, 143 + 8 * c.gear);
    Expect("MLAPS", 160, 14);
    Expect("MFBGB", 160, 48);
    // After the last lap the counter stays at the total: 10 laps done of 10 shows 10, not 11.
    const std::string lap = std::to_string(std::min<int32_t>(static_cast<int32_t>(c.done.size()) + 1, c.laps));
    const std::string laps = std::to_string(c.laps);
    // The lap number ends left of the bar and the total starts right of it. A one-digit lap starts
    // at 159 - 4 - 1 = 154 and a two-digit one at 150, so both end at column 156, while the total
    // starts at 162.
    ExpectDigitsFrom("MFBG", 159 - static_cast<int32_t>(lap.size()) * (PW + 1) - PW / 2, 48, lap);
    ExpectDigitsFrom("MFMG", 161 + PW / 2, 48, laps);
    Expect("MPOS", 54, 164);
    Expect("MPOSBAR", 54, 196);
    ExpectDigitsFrom("MFBW", 53 - (PW + 1) - PW / 2, 196, "3");
    ExpectDigitsFrom("MFMW", 55 + PW / 2, 196, "8");
    const int32_t n = std::min<int32_t>(static_cast<int32_t>(c.done.size()), c.laps);
    // Long races start the list higher to make room: 4 laps give min(82, 72) = 72, but 10 laps
    // give 22, which puts the last of ten finished times at 22 + 30 + 90 = 142.
    const int32_t y0 = c.laps == 2 ? 72 : c.laps == 10 ? 22 : std::min(122 - 10 * c.laps, 72);
    if (n > 0) {
      Expect("MBEST", 35, y0);
      ExpectTime("MFLW", 66, y0 + 10, *std::min_element(c.done.begin(), c.done.begin() + n));
    }
    Expect("MLAP", 36, y0 + 20);
    // During the race the current lap heads the list and the completed ones follow, newest first.
    // Once all laps are done that row goes away and the completed times move up by 10.
    if (n < c.laps) {
      ExpectTime("MFLG", 66, y0 + 30, c.intolap);
      for (int32_t i = n - 1, row = y0 + 40; i >= 0; --i, row += 10) ExpectTime("MFLG", 66, row, c.done[i]);
    } else {
      for (int32_t i = n - 1, row = y0 + 30; i >= 0; --i, row += 10) ExpectTime("MFLG", 66, row, c.done[i]);
    }
    if (*c.sign != 0) Expect(c.sign, 160, 68);

    int32_t wrong = 0;
    for (int32_t i = 0; i < 64000 && wrong < 5; ++i) {
      const int32_t got = V_Screens[4][i];
      // Needle pixels are accepted where no picture is expected; a needle index on top of an
      // expected picture still counts as wrong. The loop stops after five reports to keep the
      // output short.
      if (got == want_[i] || (want_[i] == 0 && NeedleIndex(got))) continue;
      ADD_FAILURE() << "pixel (" << i % 320 << ", " << i / 320 << ") is " << got << ", want " << int32_t{want_[i]};
      ++wrong;
    }
  }
}

TEST_F(THudTest, TheBestLapIsTheLeastOfTenAndScreenFourReachesTheLayerScaled) {
  raceinfo.laps = 10;
  car_.carinfo = 0;
  car_.lap = 10;
  // The last lap is the best, so a search that stops one lap early finds 600 instead. The list
  // starts at 22 for ten laps, so the best time's top row is 32 - 8 = 24 and its last digit starts
  // at column 64.
  const std::vector<int32_t> done = {700, 650, 640, 660, 630, 620, 610, 690, 600, 581};
  SetLapTimes(done);
  racetime = 8000;
  QB_BuildQuarnHud(&car_);
  // The white time digits show 581 tics ("00'16\"60") right-aligned at 66.
  EXPECT_EQ(V_Screens[4][(32 + PTOP - 8 - PTOP) * 320 + 66 - 2 * PLEFT], index_["MFLW0"]);
  layer_.FillLayer(0x12345678);
  // With no refresh due, the draw call copies the panel built above and does not build another.
  P_Program.QB_Refresh2D = [] { return false; };
  QB_DrawQuarnHud();
  // Screen 4 pixel (x, y) covers the layer from the mapped corner; index 0 keeps the layer.
  for (int32_t y = 0; y < 200; y += 7)
    for (int32_t x = 0; x < 320; x += 5) {
      const uint8_t v = V_Screens[4][y * 320 + x];
      const uint32_t got = LayerAt(x, y);
      if (v == 0) {
        EXPECT_EQ(got, 0x12345678u) << x << "," << y;
      } else {
        // The top byte is masked off, so just the red, green and blue parts are compared.
        EXPECT_EQ(got & 0xFFFFFF, test::TestColour(v) & 0xFFFFFF) << x << "," << y;
      }
    }
  // The HUD copies only the parts of screen 4 that hold pixels; each layer
  // pixel matches a masked copy of the whole screen within one pixel.
  const std::vector<uint32_t> hud(V_Layer32, V_Layer32 + V_LayerWidth * V_LayerHeight);
  // The HUD's result was saved first, because the reference copy is drawn onto the same layer.
  layer_.FillLayer(0x12345678);
  V_CopyScreenRectMasked(0, 0, 4, 320, 200, 0, 0, 0, true);
  int32_t far = 0;
  for (int32_t y = 0; y < V_LayerHeight; ++y)
    for (int32_t x = 0; x < V_LayerWidth; ++x) {
      bool near = false;
      for (int32_t dy = -1; dy <= 1 && !near; ++dy)
        for (int32_t dx = -1; dx <= 1 && !near; ++dx) {
          const int32_t nx = x + dx, ny = y + dy;
          // Scaling a part and scaling the whole screen may round an edge differently, so a match
          // in the 3 x 3 neighbourhood is enough.
          near = nx >= 0 && ny >= 0 && nx < V_LayerWidth && ny < V_LayerHeight &&
                 layer_.Layer(nx, ny) == hud[static_cast<size_t>(y) * V_LayerWidth + x];
        }
      far += near ? 0 : 1;
    }
  EXPECT_EQ(far, 0);
}

TEST_F(THudTest, FramesBetweenTicsCopyTheLastHudAndTheSwitchStopsEverything) {
  raceinfo.laps = 2;
  car_.carinfo = 0;
  car_.gear = 1;
  // Static, so that the lambda can read it without a capture.
  static bool refresh = true;
  P_Program.QB_Refresh2D = [] { return refresh; };
  refresh = true;
  QB_DrawQuarnHud();
  const std::vector<uint8_t> first(V_Screens[4], V_Screens[4] + 64000);
  car_.gear = 5;
  // The gear is now 5 but no refresh is due, so screen 4 must keep gear 1, and the layer shows it
  // at 143 + 8 = 151.
  refresh = false;
  layer_.FillLayer(0);
  QB_DrawQuarnHud();
  EXPECT_TRUE(std::equal(first.begin(), first.end(), V_Screens[4]));
  EXPECT_EQ(LayerAt(307 - PLEFT, 151 - PTOP) & 0xFFFFFF,
            test::TestColour(index_["MG1"]) & 0xFFFFFF);
  refresh = true;
  QB_DrawQuarnHud();
  EXPECT_EQ(V_Screens[4][(183 - PTOP) * 320 + 307 - PLEFT], index_["MG5"]);

  // Off: nothing drawn, nothing copied.
  text.clear();
  TOutputHook old = OutputHook;
  OutputHook = Capture;
  EXPECT_TRUE(C_ExecuteCmd("draw_quarn_hud 0"));
  // Without an argument this command reports the switch and leaves it alone, under the name
  // draw_quarn_hud, hence the same line twice.
  EXPECT_TRUE(C_ExecuteCmd("draw_player_hud"));
  OutputHook = old;
  EXPECT_EQ(text, "draw_quarn_hud=FALSE\r\ndraw_quarn_hud=FALSE\r\n");
  EXPECT_FALSE(drawquarnhud);
  layer_.FillLayer(0x00ABCDEF);
  // A refresh is still due here, so the switch alone keeps screen 4 and the layer as they were
  // filled.
  layer_.FillScreen(4, 0);
  QB_DrawQuarnHud();
  for (int32_t i = 0; i < 64000; ++i) ASSERT_EQ(V_Screens[4][i], 0) << i;
  for (int32_t i = 0; i < V_LayerWidth * V_LayerHeight; ++i) ASSERT_EQ(V_Layer32[i], 0x00ABCDEFu) << i;
  OutputHook = Capture;
  text.clear();
  C_ExecuteCmd("draw_quarn_hud on");
  OutputHook = old;
  EXPECT_EQ(text, "draw_quarn_hud=TRUE\r\n");
}

// Frames come faster than tics: a panel built once is copied again while
// nothing it is built from changed. After each change the panel (screen 4,
// and the layer it is copied onto) is the one a fresh build gives.
TEST_F(THudTest, AKeptPanelIsTheFreshBuildAfterEveryChange) {
  raceinfo.laps = 3;
  car_.carinfo = 0;
  car_.gear = 1;
  car_.rpm = 4000;
  car_.velocity = 20 * 4370;
  car_.position = 2;
  numracepositions = 4;
  racetime = 500;
  chasecamera = true;
  P_Program.QB_Refresh2D = [] { return true; };
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  // The changes add up: each case starts from the state the one before it left, so their order
  // matters. The two "nothing" rows check the path where the panel can be reused, and "screen 4
  // drawn over" changes the panel itself and none of its inputs.
  const Case cases[] = {
      {"nothing", [] {}},
      {"the gear", [&] { car_.gear = 4; }},
      {"the revolutions", [&] { car_.rpm = 9000; }},
      {"the speed", [&] { car_.velocity = 87 * 4370; }},
      {"the lap", [&] { car_.lap = 1; }},
      {"the position", [&] { car_.position = 3; }},
      {"the race positions", [] { numracepositions = 6; }},
      {"the race time", [] { racetime = 900; }},
      {"a lap time", [&] { SetLapTimes({400}); }},
      {"the laps", [] { raceinfo.laps = 5; }},
      {"the camera", [] { chasecamera = false; }},
      {"a needle shade", [] { V_RawPalette32[60] = 0x102030; }},
      {"screen 4 drawn over", [&] { layer_.FillScreen(4, 9); }},
      {"nothing again", [] {}},
  };
  for (const Case& c : cases) {
    c.change();
    layer_.FillLayer(0x00102030u);
    QB_DrawQuarnHud();
    const std::vector<uint8_t> kept(V_Screens[4], V_Screens[4] + 64000);
    const std::vector<uint32_t> keptlayer(V_Layer32, V_Layer32 + V_LayerWidth * V_LayerHeight);
    // Building directly gives the reference, whether or not the draw call above reused its panel.
    // It takes the same car that players[0].mo points to.
    QB_BuildQuarnHud(&car_);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), V_Screens[4])) << c.what;
    layer_.FillLayer(0x00102030u);
    // Refresh is off for this one call, so the layer receives exactly the reference panel. It goes
    // back on for the next case.
    P_Program.QB_Refresh2D = [] { return false; };
    QB_DrawQuarnHud();
    P_Program.QB_Refresh2D = [] { return true; };
    EXPECT_TRUE(std::equal(keptlayer.begin(), keptlayer.end(), V_Layer32)) << c.what;
  }
}

// Distance of the point from the segment a-b.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  // The clamp keeps the nearest point on the segment: from (0, 0) to (20, 0), the point (5, 3) has
  // t 0.25 and distance 3, while (25, 0) has t 1 and distance 5. The two ends must differ, or the
  // division is by zero.
  const double dx = bx - ax, dy = by - ay;
  const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

// The buffer has three entries per cell. The tests demand that it is all zero after each needle,
// so that nothing carries over into the next one.
bool BufferIsZero() {
  for (int32_t i = 0; i < NEEDLEWIDTH * NEEDLEHEIGHT * 3; ++i)
    if (needlebuffer[i] != 0) return false;
  return true;
}

TEST_F(THudTest, NeedlesFollowTheirRayInTheirPaletteRange) {
  struct Range {
    uint32_t colour;
    int32_t first, last;
  };
  // Colours and ranges must agree with the shades the constructor puts into the palette.
  const Range ranges[] = {{0xFFE000, 51, 60}, {0xE06060, 199, 207}, {0xC4C4C4, 165, 190}};
  struct Dir {
    int32_t degrees;
    double dx, dy;
  };
  // The direction is (-sin, cos) with y growing downwards, so 0 degrees points down and the angle
  // turns clockwise: 90 is left, 180 up and 270 right.
  const Dir dirs[] = {{3, std::sin(-3 * M_PI / 180), std::cos(3 * M_PI / 180)}, {90, -1, 0}, {180, 0, -1}, {270, 1, 0}};
  for (const Range& r : ranges)
    for (const Dir& d : dirs) {
      SCOPED_TRACE(testing::Message() << r.first << " at " << d.degrees);
      layer_.FillScreen(4, 0);
      const int32_t px = 160, py = 100;
      QB_DrawNeedle(px, py, r.colour, d.degrees, r.first, r.last);
      EXPECT_TRUE(BufferIsZero());
      int32_t lit = 0, brightest = 0, darkest = 255;
      for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 320; ++x) {
          const int32_t v = V_Screens[4][y * 320 + x];
          if (v == 0) continue;
          ++lit;
          EXPECT_TRUE(v >= r.first && v <= r.last) << x << "," << y << " = " << v;
          // The needle's width tapers from 3 pixels at the pivot to 0 at its tip.
          const double along = (x - px) * d.dx + (y - py) * d.dy;
          const double dist = SegmentDistance(x, y, px, py, px + 20 * d.dx, py + 20 * d.dy);
          // The allowed distance shrinks along the needle: 4 pixels at the pivot, 2.5 halfway at
          // 10 and 1 at the tip.
          EXPECT_LE(dist, 1.0 + 3.0 * std::clamp(1.0 - along / 20.0, 0.0, 1.0)) << x << "," << y;
          brightest = std::max(brightest, v);
          darkest = std::min(darkest, v);
        }
      EXPECT_GT(lit, 20);
      // Pixels on the axis are fully covered; the edges take darker shades.
      EXPECT_EQ(V_Screens[4][static_cast<int32_t>(py + 10 * d.dy + 0.5) * 320 + static_cast<int32_t>(px + 10 * d.dx + 0.5)],
                r.last);
      EXPECT_EQ(brightest, r.last);
      // At least one partly covered pixel has to take a darker shade, which shows that the edges
      // are smoothed.
      EXPECT_LT(darkest, r.last);
      // The tip reaches 19 pixels out.
      EXPECT_NE(V_Screens[4][static_cast<int32_t>(std::lround(py + 19 * d.dy)) * 320 +
                             static_cast<int32_t>(std::lround(px + 19 * d.dx))],
                0);
    }
}

TEST_F(THudTest, NeedlesAtTheScreenEdgesStayInsideScreenAndBuffer) {
  const int32_t spots[][3] = {{160, 199, 0}, {160, 215, 0}, {0, 100, 90}, {319, 100, 270},
                              {160, 0, 180},  {-40, -40, 45}, {400, 300, 10}, {319, 199, 315}};
  // The pivots lie on the edges, just below the screen or well outside it, so needles are cut off
  // partly or wholly. The buffer must be cleared even then.
  for (const auto& s : spots) {
    layer_.FillScreen(4, 0);
    QB_DrawNeedle(s[0], s[1], 0xFFE000, s[2], 51, 60);
    EXPECT_TRUE(BufferIsZero()) << s[0] << "," << s[1];
  }
  // A dashboard of 20 rows puts the cockpit pivots below the screen.
  layer_.lumps.Add("SALP0", MakePatch(std::vector<uint8_t>(PW * 20, 120), PW, 20, 0, 0));
  // Makes the HUD take up the replaced dashboard. It is 20 rows high with no offsets, so it fills
  // rows 180 to 199, and the last check reads its bottom row.
  QB_InitQuarnHud();
  chasecamera = false;
  raceinfo.laps = 2;
  car_.carinfo = 0;
  car_.rpm = 13000;
  car_.velocity = 300 * 4370;
  QB_BuildQuarnHud(&car_);
  EXPECT_TRUE(BufferIsZero());
  EXPECT_EQ(V_Screens[4][199 * 320 + 1], 120);
}

// The stops are 3 and 270 degrees, 267 apart. Half the range gives 3 + 133.5 = 136.5, and the
// fraction is dropped to 136. Values beyond either end stay at that stop.
TEST(HudAngles, ClampToTheStops) {
  struct Case {
    int32_t rpm, want;
  };
  for (const Case& c : std::vector<Case>{{0, 3}, {13000, 270}, {6500, 136}, {20000, 270}, {-500, 3}})
    EXPECT_EQ(QB_RevolutionAngle(c.rpm), c.want) << c.rpm;
  EXPECT_EQ(QB_VelocityAngle(-50 * 4370, 300 * 4370), 3);
  EXPECT_EQ(QB_VelocityAngle(300 * 4370, 300 * 4370), 270);
  EXPECT_EQ(QB_VelocityAngle(150 * 4370, 300 * 4370), 136);
  // A top speed of zero must give the lower stop instead of a division by zero.
  EXPECT_EQ(QB_VelocityAngle(100, 0), 3);
}

}  // namespace
}  // namespace quarn
