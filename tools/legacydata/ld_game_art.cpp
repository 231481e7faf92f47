// Pictures, wall pictures and sprites of the game data, drawn by code in the
// game palette (see LD_MakeGamePalette for its ramps).
#include <algorithm>
#include <cmath>
#include <numbers>

#include "legacydata/ld_game.h"
#include "legacydata/ld_game_util.h"

namespace quarn {

namespace {

// Palette indexes the drawings use.
constexpr uint8_t kWhite = 190;
constexpr uint8_t kLightGrey = 184;
constexpr uint8_t kGrey = 178;
constexpr uint8_t kDark = 161;
constexpr uint8_t kBlack = 160;
constexpr uint8_t kGreen = 92;
constexpr uint8_t kDarkGreen = 82;
constexpr uint8_t kYellow = 60;
constexpr uint8_t kGold = 55;
constexpr uint8_t kRed = 27;
constexpr uint8_t kDarkRed = 20;
constexpr uint8_t kOrange = 42;
constexpr uint8_t kBlue = 214;
constexpr uint8_t kSky = 122;

// ---- The race HUD ----

void DigitSet(std::vector<ldentry_t>& out, const std::string& prefix, int32_t scale, uint8_t colour, uint8_t outline) {
  // The canvas is 6 by 7 cells of scale pixels plus one pixel on every side, 20 by 23 at scale 3.
  // That border holds the outline, which is why the text starts at 1, 1.
  for (int32_t d = 0; d <= 9; ++d) {
    TLDCanvas c(6 * scale + 2, 7 * scale + 2);
    c.OutlinedText(1, 1, std::to_string(d), scale, colour, outline);
    out.push_back(LD_IS2Entry(prefix + std::to_string(d) + ".IS2", c));
  }
}

void Sign(std::vector<ldentry_t>& out, const std::string& name, const std::string& text, int32_t scale, uint8_t colour,
          uint8_t outline) {
  TLDCanvas c(TLDCanvas::TextWidth(text, scale) + 2, 7 * scale + 2);
  c.OutlinedText(1, 1, text, scale, colour, outline);
  out.push_back(LD_IS2Entry(name, c));
}

// Paints from the back forwards: the rim disc is two pixels larger than the face laid over it, so
// a ring of it stays visible, then come the marks and last the hub. The marks start at radius - 5,
// so the radius has to be above 5.
void Dial(TLDCanvas& c, double cx, double cy, double radius, uint8_t face, uint8_t rim, uint8_t marks) {
  c.Disc(cx, cy, radius + 2, rim);
  c.Disc(cx, cy, radius, face);
  // Marks from 3 to 270 degrees, clockwise from straight down through left.
  for (int32_t k = 0; k <= 9; ++k) {
    // Ten marks, 267 / 9 = 29.67 degrees apart. With y growing downwards, -sin and cos turn 0
    // degrees into straight down, 90 into left, 180 into up and 270 into right. The last two, at
    // about 240 and 270 degrees, are red whatever colour marks holds.
    const double a = (3 + 267.0 * k / 9) * std::numbers::pi / 180;
    const double sx = -std::sin(a);
    const double sy = std::cos(a);
    c.Line(cx + sx * (radius - 5), cy + sy * (radius - 5), cx + sx * (radius - 1), cy + sy * (radius - 1), 1.5,
           k >= 8 ? kRed : marks);
  }
  c.Disc(cx, cy, 2, rim);
}

void HudPictures(std::vector<ldentry_t>& out) {
  DigitSet(out, "MFBG", 3, kGreen, kDarkGreen);
  DigitSet(out, "MFMG", 2, kGreen, kDarkGreen);
  DigitSet(out, "MFBW", 3, kWhite, kDark);
  DigitSet(out, "MFMW", 2, kWhite, kDark);
  DigitSet(out, "MFLG", 1, kGreen, kDarkGreen);
  DigitSet(out, "MFLW", 1, kWhite, kDark);
  Sign(out, "MFBGB.IS2", "/", 3, kGreen, kDarkGreen);
  Sign(out, "MFMGB.IS2", "/", 2, kGreen, kDarkGreen);
  Sign(out, "MGDQUOTE.IS2", "\"", 1, kGreen, kDarkGreen);
  Sign(out, "MGQUOTE.IS2", "'", 1, kGreen, kDarkGreen);
  Sign(out, "MWDQUOTE.IS2", "\"", 1, kWhite, kDark);
  Sign(out, "MWQUOTE.IS2", "'", 1, kWhite, kDark);
  {
    // The HUD puts the label's foot at row 14 of its screen: 14 rows, so
    // the letters' outline rows above and below them are left out.
    TLDCanvas laps(TLDCanvas::TextWidth("LAPS", 2) + 2, 14);
    laps.OutlinedText(1, 0, "LAPS", 2, kYellow, kDark);
    out.push_back(LD_IS2Entry("MLAPS.IS2", laps));
  }
  Sign(out, "MPOS.IS2", "POS", 2, kYellow, kDark);
  Sign(out, "MPOSBAR.IS2", "/", 3, kWhite, kDark);
  Sign(out, "MBEST.IS2", "BEST", 1, kYellow, kDark);
  Sign(out, "MLAP.IS2", "LAP", 1, kYellow, kDark);
  Sign(out, "RFINLAP.IS2", "FINAL LAP", 3, kYellow, kDarkRed);
  Sign(out, "ENDRACE.IS2", "FINISH", 4, kWhite, kDarkRed);
  // The gear panel: slots for N and 1..6 eight rows apart above its foot.
  TLDCanvas gear(12, 58);
  gear.Rect(0, 0, 12, 58, kDark);
  gear.Frame(0, 0, 12, 58, kGrey);
  for (int32_t k = 0; k < 7; ++k) gear.Frame(2, 3 + 8 * k, 8, 7, kBlack);
  out.push_back(LD_IS2Entry("MGEAR.IS2", gear));
  const char* const figures[] = {"N", "1", "2", "3", "4", "5", "6"};
  for (int32_t g = 0; g <= 6; ++g) {
    TLDCanvas f(8, 8);
    f.Rect(0, 0, 8, 8, g == 0 ? kDarkGreen : kDarkRed);
    f.Text(1, 0, figures[g], 1, kYellow);
    out.push_back(LD_IS2Entry("MG" + std::to_string(g) + ".IS2", f));
  }
  TLDCanvas reverse(8, 8);
  reverse.Rect(0, 0, 8, 8, kRed);
  reverse.Text(1, 0, "R", 1, kWhite);
  out.push_back(LD_IS2Entry("MGR.IS2", reverse));
  // The chase view's revolution dials, centred on the needle's pivot.
  for (int32_t carclass = 0; carclass < 2; ++carclass) {
    TLDCanvas dial(60, 56);
    Dial(dial, carclass == 0 ? 29.5 : 27.5, carclass == 0 ? 27.5 : 24.5, 22, kDark, carclass == 0 ? kGold : kRed,
         kLightGrey);
    out.push_back(LD_IS2Entry("MREVO" + std::to_string(carclass) + ".IS2", dial));
  }
  // The cockpit dashboards: two dials each, at the pivots of the needles.
  for (int32_t carclass = 0; carclass < 2; ++carclass) {
    const int32_t h = 64;
    TLDCanvas dash(320, h);
    for (int32_t y = 8; y < h; ++y) {
      // The loop leaves rows 0 to 7 unpainted. The inset shrinks by two pixels a side with each
      // row, from 24 at row 8 to 0 at row 20, which slopes the upper corners. The colour index
      // goes up by one every 16 rows.
      const int32_t inset = std::max(0, 40 - y * 2);
      dash.Rect(inset, y, 320 - 2 * inset, 1, static_cast<uint8_t>(carclass == 0 ? 162 + y / 16 : 145 + y / 16));
    }
    dash.Rect(0, 8, 320, 2, kGrey);
    const double revx = carclass == 0 ? 181 : 120;
    const double revy = carclass == 0 ? 34 : 32;
    const double velx = carclass == 0 ? 133 : 70;
    const double vely = carclass == 0 ? 32 : 30;
    Dial(dash, revx, revy, 20, kBlack, kGrey, kWhite);
    Dial(dash, velx, vely, 20, kBlack, kGrey, kWhite);
    dash.Text(static_cast<int32_t>(revx) - 10, static_cast<int32_t>(revy) + 8, "RPM", 1, kGold);
    dash.Text(static_cast<int32_t>(velx) - 10, static_cast<int32_t>(vely) + 8, "KMH", 1, kGold);
    out.push_back(LD_PIXEntry("SALP" + std::to_string(carclass) + ".PIX", dash));
  }
}

// ---- Full-screen pages and menu pictures ----

TLDCanvas Background(int32_t top, int32_t bottom, uint32_t seed) {
  // top and bottom are palette indexes. seed is not a random seed: it only slides the stripes
  // sideways. A stripe covers three pixels in every 64 of a row and moves one pixel left per row,
  // so with seed 17 one starts at x = 47 in row 0.
  TLDCanvas c(320, 200);
  c.Gradient(0, 0, 320, 200, top, bottom);
  // Diagonal speed stripes.
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 320; ++x)
      if ((x + y + static_cast<int32_t>(seed)) % 64 < 3) c.Put(x, y, static_cast<uint8_t>(std::max(top, bottom)));
  return c;
}

// The pattern is counted from x, y and not from the canvas, so the corner cell is white wherever
// the board is put. Sizes that cell does not divide cut the last cells short: 200 pixels in cells
// of 3 end in one only 2 wide. cell is a divisor and must not be 0.
void Checker(TLDCanvas& c, int32_t x, int32_t y, int32_t w, int32_t h, int32_t cell) {
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i) c.Put(x + i, y + j, ((i / cell) + (j / cell)) % 2 == 0 ? kWhite : kBlack);
}

void PagePictures(std::vector<ldentry_t>& out, const std::vector<ldtrack_t>& tracks) {
  {
    TLDCanvas c = Background(113, 126, 0);
    Checker(c, 0, 184, 320, 16, 8);
    out.push_back(LD_PIXEntry("MBG_RESU.PIX", c));
  }
  {
    TLDCanvas c = Background(161, 174, 17);
    Checker(c, 0, 0, 320, 8, 8);
    out.push_back(LD_PIXEntry("MBG_RECO.PIX", c));
  }
  {
    TLDCanvas c = Background(209, 218, 33);
    out.push_back(LD_PIXEntry("MBG_CAR.PIX", c));
  }
  {
    TLDCanvas c = Background(66, 76, 49);
    out.push_back(LD_PIXEntry("MBG_CIRC.PIX", c));
  }
  {
    // The title page carries a palette of its own: a sunset.
    TLDCanvas c(320, 200);
    // The 200 rows use indexes 16 to 155. They refer to the page's own palette built below, not to
    // the game palette, so this drawing and the palette loops have to change together.
    for (int32_t y = 0; y < 200; ++y) c.Rect(0, y, 320, 1, static_cast<uint8_t>(16 + y * 140 / 200));
    for (int32_t y = 120; y < 200; ++y) {
      const int32_t half = (y - 120) * 2;
      c.Rect(160 - half, y, 2 * half, 1, static_cast<uint8_t>(170 + (y - 120) / 8));
    }
    c.Disc(160, 118, 30, 40);
    out.push_back(LD_PIXEntry("MBG_PRIN.PIX", c));
    uint8_t pal[768];
    for (int32_t i = 0; i < 256; ++i) {
      // Entries up to 16 have t = 0 and those from 156 up have t = 1. Halfway, entry 86 has t =
      // 0.5 and becomes 147, 57, 50. The loops after this one overwrite some of these entries, so
      // they must come later.
      const double t = i < 16 ? 0 : std::min(1.0, (i - 16) / 140.0);
      pal[3 * i] = static_cast<uint8_t>(40 + 215 * t);
      pal[3 * i + 1] = static_cast<uint8_t>(20 + 150 * t * t);
      pal[3 * i + 2] = static_cast<uint8_t>(90 - 80 * t);
    }
    for (int32_t i = 170; i < 182; ++i) pal[3 * i] = pal[3 * i + 1] = pal[3 * i + 2] = static_cast<uint8_t>(50 + (i - 170) * 8);
    for (int32_t i = 40; i < 41; ++i) {
      pal[3 * i] = 255;
      pal[3 * i + 1] = 230;
      pal[3 * i + 2] = 120;
    }
    out.push_back({"MBG_PRIN.PAL", LD_EncodePAL(pal)});
  }
  {
    TLDCanvas logo(320, 200, kBlack);
    Checker(logo, 0, 0, 320, 16, 16);
    Checker(logo, 0, 184, 320, 16, 16);
    logo.CentredText(160, 60, "QUARN", 3, kYellow, kDarkRed, true);
    logo.CentredText(160, 112, "BRELL", 3, kYellow, kDarkRed, true);
    logo.CentredText(160, 168, "THANKS FOR RACING", 1, kWhite, kDark);
    out.push_back(LD_PIXEntry("QBRLOGO.PIX", logo));
  }
  // Title band of the car and course pages, laid over their backgrounds.
  for (const char* name : {"MSFBAR.PIX", "MSCBAR.PIX"}) {
    TLDCanvas bar(320, 28);
    bar.Rect(0, 4, 320, 20, kDark);
    bar.Rect(0, 4, 320, 2, kGold);
    bar.Rect(0, 22, 320, 2, kGold);
    // The third letter of the name picks the title: F in MSFBAR.PIX gives the car text, C in
    // MSCBAR.PIX the course text.
    bar.CentredText(160, 8, name[2] == 'F' ? "SELECT YOUR CAR" : "SELECT THE COURSE", 1, kWhite, kBlack);
    out.push_back(LD_PIXEntry(name, bar));
  }
  {
    // A help page of the driving keys, shown after the built-in help pages.
    TLDCanvas help = Background(161, 172, 5);
    help.CentredText(160, 12, "ON THE TRACK", 1, kYellow, kDarkRed, true);
    static const char* const kLines[] = {"ARROW UP      ACCELERATE", "ARROW DOWN    BRAKE",
                                         "ARROW LEFT    TURN LEFT",  "ARROW RIGHT   TURN RIGHT",
                                         "A             GEAR UP",    "Z             GEAR DOWN",
                                         "F1            HELP",       "ESC           MENU"};
    for (int32_t k = 0; k < 8; ++k) help.OutlinedText(40, 48 + 16 * k, kLines[k], 1, kWhite, kBlack);
    Checker(help, 0, 192, 320, 8, 4);
    out.push_back(LD_PIXEntry("HELP01.PIX", help));
  }
  Sign(out, "REC_TXT.IS2", "RECORDS", 3, kYellow, kDarkRed);
  Sign(out, "MSFAMA.IS2", "AMATEUR", 2, kGreen, kDark);
  Sign(out, "MSFBEG.IS2", "BEGINNER", 2, kYellow, kDark);
  Sign(out, "MSFPRO.IS2", "PRO", 2, kRed, kDark);
  {
    TLDCanvas logo(240, 40);
    logo.CentredText(120, 4, "QUARN BRELL", 1, kYellow, kDarkRed, true);
    Checker(logo, 20, 32, 200, 6, 3);
    out.push_back(LD_IS2Entry("DEMOLOGO.IS2", logo));
  }
  // The title page: a helmet, the ten letters of the name, a mark and the
  // credits line.
  {
    TLDCanvas helmet(40, 20);
    // The centre sits on row 20, just below the last row of the canvas, so only the upper half of
    // the disc shows, as a dome.
    helmet.Disc(20, 20, 19, kRed);
    helmet.Rect(22, 8, 18, 7, kSky);
    helmet.Rect(0, 17, 40, 3, kBlack);
    out.push_back(LD_IS2Entry("MMHELMET.IS2", helmet));
    const std::string name = "QUARNBRELL";
    for (int32_t k = 0; k < 10; ++k) {
      TLDCanvas letter(36, 20);
      letter.OutlinedText(3, 1, name.substr(static_cast<size_t>(k), 1), 2, k < 5 ? kYellow : kWhite, kDarkRed);
      // A slant: each row shifts right a little more towards the top.
      TLDCanvas slanted(36, 20);
      // Row 0 moves 5 pixels right, row 16 one and rows 17 to 19 none. The result goes to a second
      // canvas because shifting in place from left to right would overwrite pixels still to be
      // read. Put also gets columns past the right edge, up to x = 40, so this leans on it
      // ignoring positions off the canvas.
      for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 36; ++x) slanted.Put(x + (20 - y) / 4, y, letter.Get(x, y));
      out.push_back(LD_IS2Entry("QBRL" + std::to_string(k) + ".IS2", slanted));
    }
    Sign(out, "MMTM.IS2", "TM", 1, kWhite, kDark);
    Sign(out, "MMCRED.IS2", "A RACE OF YOUR OWN", 1, kWhite, kDark);
  }
  // Course pictures: the shape of each track.
  for (size_t t = 0; t < tracks.size(); ++t) {
    TLDCanvas map(100, 100);
    map.Frame(0, 0, 100, 100, kGrey);
    // A coordinate range of 4096 maps onto 96 pixels, and the 2 moves the result in from the edge:
    // 2048 lands on 50. second runs across the picture and first runs down it.
    for (const ldpoint_t& p : tracks[t].centre) map.Disc(p.second * 96 / 4096 + 2, p.first * 96 / 4096 + 2, 2, kWhite);
    // front() needs at least one centre point, so a track with an empty centre line must not get
    // here. The start is drawn after the line so that no white covers it.
    const ldpoint_t& s = tracks[t].centre.front();
    map.Disc(s.second * 96 / 4096 + 2, s.first * 96 / 4096 + 2, 3, kRed);
    const std::string nn = t < 10 ? "0" + std::to_string(t) : std::to_string(t);
    out.push_back(LD_IS2Entry("MAPSPR" + nn + ".IS2", map));
  }
  // The race's own pictures.
  for (int32_t p = 0; p < 5; ++p) {
    TLDCanvas marker(32, 32);
    marker.Disc(16, 16, 16, p == 0 ? kGold : kBlue);
    marker.Disc(16, 16, 12, kBlack);
    marker.Text(10, 9, std::to_string(p + 1), 2, kWhite);
    out.push_back(LD_IS2Entry("RACEPOS" + std::to_string(p) + ".IS2", marker));
  }
  // The start lights of the countdown, one picture a step: a lamp more
  // lit red at each of 3, 2, 1, all three green at GO, the step's text
  // below them. The race control puts them in the middle of the screen.
  for (int32_t step = 0; step < 4; ++step) {
    TLDCanvas lights(112, 64);
    lights.Rect(0, 0, 112, 64, kBlack);
    lights.Frame(0, 0, 112, 64, kGrey);
    lights.Frame(1, 1, 110, 62, kDark);
    for (int32_t lamp = 0; lamp < 3; ++lamp) {
      // In steps 0 to 2 the lamps up to and including number step are red, so step 1 has two red
      // and one dark, and reads 2. The file name carries the same figure as the text: RCOUNT3,
      // RCOUNT2, RCOUNT1 and RCOUNTGO.
      const uint8_t lit = step == 3 ? kGreen : lamp <= step ? kRed : kDark;
      lights.Disc(24 + 32 * lamp, 17, 11, kGrey);
      lights.Disc(24 + 32 * lamp, 17, 9, lit);
    }
    const std::string text = step == 3 ? "GO" : std::to_string(3 - step);
    lights.CentredText(56, 33, text, 3, step == 3 ? kGreen : kYellow, kDark, false);
    out.push_back(LD_IS2Entry(std::string("RCOUNT") + (step == 3 ? "GO" : std::to_string(3 - step)) + ".IS2", lights));
  }
  for (int32_t carclass = 0; carclass < 2; ++carclass) {
    TLDCanvas banner(320, 48);
    banner.Rect(0, 8, 320, 32, carclass == 0 ? kDarkRed : 210);
    Checker(banner, 0, 4, 320, 4, 4);
    Checker(banner, 0, 40, 320, 4, 4);
    banner.CentredText(160, 13, "START YOUR ENGINES", 1, kYellow, kBlack, true);
    out.push_back(LD_IS2Entry("RLOAD" + std::to_string(carclass) + "0.IS2", banner));
  }
  {
    TLDCanvas disk(16, 16);
    disk.Rect(1, 1, 14, 14, kBlue);
    disk.Rect(4, 1, 8, 5, kLightGrey);
    disk.Rect(3, 9, 10, 6, kWhite);
    out.push_back(LD_IS2Entry("STDISK.IS2", disk));
    TLDCanvas demo(8, 4);
    demo.Rect(0, 0, 8, 4, kRed);
    demo.Rect(0, 0, 8, 1, kYellow);
    out.push_back(LD_IS2Entry("DEMOTIME.IS2", demo));
  }
  // The two sky layers of each course: clouds, and mountains whose black
  // is see-through.
  for (size_t t = 0; t < tracks.size(); ++t) {
    TLDCanvas clouds(256, 64);
    clouds.Gradient(0, 0, 256, 64, 114, 126);
    for (int32_t k = 0; k < 12; ++k) {
      // The hash places the clouds of a course the same way on every run. A cloud is four discs,
      // each drawn three times 256 pixels apart, so a part cut off at one edge comes in at the
      // other: a disc at x = 271 also appears at 15. No such copies are needed vertically, as the
      // discs stay between rows 0 and 59.
      const double cx = LD_Hash(static_cast<uint32_t>(t), static_cast<uint32_t>(k), 11) % 256;
      const double cy = 8 + LD_Hash(static_cast<uint32_t>(t), static_cast<uint32_t>(k), 12) % 40;
      for (int32_t part = 0; part < 4; ++part)
        for (const double wrap : {-256.0, 0.0, 256.0}) clouds.Disc(cx + wrap + part * 7, cy + (part % 2) * 3, 6 + part, kWhite);
    }
    out.push_back(LD_IS2Entry("NUBES" + std::to_string(t) + ".IS2", clouds));
    TLDCanvas mountains(320, 64, 0);
    for (int32_t x = 0; x < 320; ++x) {
      const double a = 2 * std::numbers::pi * x / 320;
      // Each sine makes a whole number of turns over the 320 columns, 2 + t, 5 and 11, so the
      // skyline at the right edge meets the left. The height lies between 28 - 23 = 5 and 28 + 23
      // = 51 and so fits in the 64 rows.
      const double h = 28 + 10 * std::sin(a * (2 + static_cast<double>(t))) + 8 * std::sin(a * 5 + static_cast<double>(t)) +
                       5 * std::sin(a * 11);
      for (int32_t y = 63; y >= 64 - static_cast<int32_t>(h); --y) {
        const int32_t depth = 63 - y;
        // Where the skyline is higher than 36, about its top five rows are white: with h = 40,
        // depths 36 to 39. Elsewhere the index climbs by one every six rows from 81. Pixels above
        // the skyline keep the 0 the canvas was filled with.
        mountains.Put(x, y, static_cast<uint8_t>(depth > h - 5 && h > 36 ? kWhite : 81 + std::min(10, depth / 6)));
      }
    }
    out.push_back(LD_PIXEntry("MOUNT" + std::to_string(t) + ".PIX", mountains));
  }
}

// ---- Walls ----

TLDCanvas WallCanvas(int32_t height) { return TLDCanvas(65, height); }

}  // namespace

// HUD entries come first, then the pages. tracks is read for the course maps and the sky layers
// only, and each track needs at least one centre point.
std::vector<ldentry_t> LD_MakePictures(const std::vector<ldtrack_t>& tracks) {
  std::vector<ldentry_t> out;
  HudPictures(out);
  PagePictures(out, tracks);
  return out;
}

std::vector<ldentry_t> LD_MakeWallPictures() {
  std::vector<ldentry_t> out;
  {
    // 1: a barrier of stacked tyres.
    TLDCanvas c = WallCanvas(32);
    for (int32_t row = 0; row < 2; ++row)
      for (int32_t k = -1; k < 5; ++k) {
        // Centres are 16 apart and the second row is shifted by 8, so its tyres sit across the
        // gaps of the first. k starts at -1 for the tyre centred on x = 0 in that row, whose right
        // half fills the left edge.
        const double cx = k * 16 + 8 + row * 8;
        const double cy = row * 16 + 8;
        c.Disc(cx, cy, 8, kBlack);
        c.Ring(cx, cy, 3, 5, kDark);
        if ((k + row) % 3 == 0) c.Ring(cx, cy, 6.5, 8, kWhite);
      }
    c.Fill(kBlack);
    out.push_back(LD_IS2Entry("1.IS2", c));
  }
  {
    // 2: a wire fence on posts; the mesh lets the track show through.
    TLDCanvas c = WallCanvas(32);
    // Two sets of diagonals, each six pixels apart, cross into the mesh. Adding 64 keeps the
    // second operand positive, 33 at the least. The posts and the rail come afterwards so that
    // they cover the wire.
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 65; ++x)
        if ((x + y) % 6 == 0 || (x - y + 64) % 6 == 0) c.Put(x, y, kLightGrey);
    c.Rect(0, 0, 3, 32, kGrey);
    c.Rect(32, 0, 3, 32, kGrey);
    c.Rect(0, 0, 65, 2, kGrey);
    out.push_back(LD_IS2Entry("2.IS2", c));
  }
  {
    // 3: a concrete wall with red and white kerb paint.
    TLDCanvas c = WallCanvas(32);
    c.Rect(0, 0, 65, 32, kLightGrey);
    for (int32_t x = 0; x < 65; ++x)
      for (int32_t y = 22; y < 32; ++y) c.Put(x, y, (x / 16) % 2 == 0 ? kRed : kWhite);
    out.push_back(LD_IS2Entry("3.IS2", c));
  }
  {
    // 4: an advertising board.
    TLDCanvas c = WallCanvas(32);
    c.Rect(0, 0, 65, 32, kBlue);
    c.Frame(0, 0, 65, 32, kWhite);
    c.CentredText(32, 12, "QUARN", 1, kYellow, kBlack);
    out.push_back(LD_IS2Entry("4.IS2", c));
  }
  {
    // 5: a brick wall.
    TLDCanvas c = WallCanvas(64);
    c.Rect(0, 0, 65, 64, 196);
    for (int32_t y = 0; y < 64; y += 8) {
      c.Rect(0, y, 65, 1, kLightGrey);
      for (int32_t x = (y / 8) % 2 == 0 ? 0 : 8; x < 65; x += 16) c.Rect(x, y, 1, 8, kLightGrey);
    }
    out.push_back(LD_IS2Entry("5.IS2", c));
  }
  {
    // 6: a hedge.
    TLDCanvas c = WallCanvas(48);
    for (int32_t y = 0; y < 48; ++y)
      for (int32_t x = 0; x < 65; ++x) {
        const uint32_t h = LD_Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 6);
        // Rows 0 to 4 keep about one pixel in three, which gives the hedge a ragged top; from row
        // 5 down it is solid. Gaps and leaf shades come from a hash of the position, so the
        // picture is the same on every run.
        if (y > 4 || h % 3 == 0) c.Put(x, y, static_cast<uint8_t>(81 + h % 7));
      }
    out.push_back(LD_IS2Entry("6.IS2", c));
  }
  return out;
}

std::vector<ldentry_t> LD_MakeSprites() {
  std::vector<ldentry_t> out;
  static const char kHex[] = "0123456789ABCDEF";
  // k gives the last hex digit of the name, XPR020 to XPR02F, and k % 6 the kind: kinds 0 to 3
  // occur three times, 4 and 5 twice. Reordering the kinds changes which picture a name shows.
  for (int32_t k = 0; k < 16; ++k) {
    // Things beside the track: trees, bushes, cones, flags, tyre stacks and
    // boards, each kind in a few colours.
    const int32_t kind = k % 6;
    TLDCanvas c(kind == 0 || kind == 1 ? 48 : 24, kind == 0 ? 96 : (kind == 1 ? 64 : 32));
    const double w = c.Width();
    const double h = c.Height();
    switch (kind) {
      case 0:
        c.Rect(static_cast<int32_t>(w / 2) - 3, static_cast<int32_t>(h) - 24, 6, 24, 146);
        // The discs are centred at rows 68, 52, 36 and 20 with radii 20, 17, 14 and 11. Each
        // overlaps the one below, and the lowest hides the upper part of the trunk.
        for (int32_t layer = 0; layer < 4; ++layer)
          c.Disc(w / 2, h - 28 - layer * 16, 20 - layer * 3, static_cast<uint8_t>(82 + layer * 2 + k % 3));
        break;
      case 1:
        c.Disc(w / 2, h - 20, 20, static_cast<uint8_t>(70 + k % 4));
        c.Disc(w / 2 - 8, h - 30, 12, static_cast<uint8_t>(74 + k % 4));
        break;
      case 2:
        for (int32_t y = 4; y < 32; ++y) c.Rect(12 - y / 3, y, 2 * (y / 3), 1, (y / 6) % 2 == 0 ? kOrange : kWhite);
        break;
      case 3:
        c.Rect(2, 0, 2, 32, kGrey);
        Checker(c, 4, 0, 18, 12, 3);
        break;
      case 4:
        for (int32_t t = 0; t < 4; ++t) c.Rect(2, 32 - 8 * (t + 1), 20, 7, t % 2 == 0 ? kBlack : kRed);
        break;
      default:
        c.Rect(0, 4, 24, 16, static_cast<uint8_t>(k % 2 == 0 ? kBlue : kRed));
        c.Rect(2, 20, 2, 12, kGrey);
        c.Rect(20, 20, 2, 12, kGrey);
        c.Text(2, 8, k % 2 == 0 ? "QB" : "GO", 1, kWhite);
        break;
    }
    out.push_back(LD_IS2Entry(std::string("XPR02") + kHex[k] + ".IS2", c));
  }
  // Particles, six frames each: dirt of three grounds, smoke and sparks.
  const uint8_t grounds[3] = {140, 74, 56};
  for (int32_t g = 0; g < 3; ++g)
    for (int32_t f = 0; f < 6; ++f) {
      TLDCanvas c(12, 12);
      // Later frames have fewer specks: 5, 5, 4, 4, 3, 3. x and y hash the same three numbers in a
      // different order to get separate values. Both lie in 2 to 9, which keeps a speck of radius
      // 1.5 inside the 12 pixel canvas.
      for (int32_t k = 0; k < 5 - f / 2; ++k) {
        const double x = 2 + LD_Hash(static_cast<uint32_t>(g), static_cast<uint32_t>(f), static_cast<uint32_t>(k)) % 8;
        const double y = 2 + LD_Hash(static_cast<uint32_t>(f), static_cast<uint32_t>(k), static_cast<uint32_t>(g)) % 8;
        c.Disc(x, y, 1.5, static_cast<uint8_t>(grounds[g] - k));
      }
      out.push_back(LD_IS2Entry("GND" + std::to_string(g) + "0" + std::to_string(f + 1) + "AA.IS2", c));
    }
  for (int32_t f = 0; f < 6; ++f) {
    TLDCanvas c(32, 32);
    // The puff grows from radius 4 to 14, still inside 32 pixels, while its colour index falls by
    // two a frame. A smaller disc, three indexes higher, sits up and to the left as a highlight.
    c.Disc(16, 16, 4 + 2 * f, static_cast<uint8_t>(186 - f * 2));
    c.Disc(13, 13, 2 + f, static_cast<uint8_t>(189 - f * 2));
    out.push_back(LD_IS2Entry("SMOK0" + std::to_string(f + 1) + "AA.IS2", c));
  }
  for (int32_t f = 0; f < 6; ++f) {
    TLDCanvas c(16, 16);
    for (int32_t k = 0; k < 4; ++k) {
      // Four rays a quarter turn apart, turned 15 degrees and shortened by one pixel each frame.
      // Frame 5 stands at 75 degrees, short of the 90 that would repeat the first pose.
      const double a = (k * 90 + f * 15) * std::numbers::pi / 180;
      c.Line(8, 8, 8 + std::cos(a) * (7 - f), 8 + std::sin(a) * (7 - f), 1.2, k % 2 == 0 ? kYellow : kOrange);
    }
    out.push_back(LD_IS2Entry("SPRK0" + std::to_string(f + 1) + "AA.IS2", c));
  }
  return out;
}

}  // namespace quarn
