/*
 * Draws the race panel of the player's car on screen 4 and copies it from there onto the layer.
 * QB_DrawQuarnHud compares what the panel depends on with the last build, has QB_BuildQuarnHud
 * redraw it on a difference, and copies the tile rectangles that hold pixels. QB_InitQuarnHud must
 * run first, as it loads the pictures and allocates the needle buffer. Needles are filled there at
 * four times the screen's resolution, averaged down onto screen 4 and wiped again, so the buffer
 * is zero between two needles.
 */
#include "racing/quarn_hud.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/c_cmds.h"
#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/m_defs.h"
#include "base/tables.h"
#include "play/d_player.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "racing/quarn_cars.h"
#include "racing/quarn_path.h"
#include "racing/quarn_race.h"
#include "racing/quarn_records.h"
#include "video/v_display.h"
#include "play/p_services.h"

namespace quarn {

bool drawquarnhud = true;
// Three int32 values, red, green and blue, for each cell, with four cells to a screen pixel in
// each direction. Null until the set-up and after the shutdown; needles are then skipped.
int32_t* needlebuffer = nullptr;

namespace {

constexpr int32_t HUDSCREEN = 4;
constexpr int32_t HUDW = 320;
constexpr int32_t HUDH = 200;

// The twelve pictures of a time: digits, double quote, apostrophe.
constexpr const char* TIMECHARS = "0123456789\"'";

// The whole struct is copied into hudinputs_t and compared as bytes, so a picture added here takes
// part in the rebuild check without further code.
struct hudpictures_t {
  patchref_t biggreen[10], biggreensep;
  patchref_t medgreen[10], medgreensep;
  patchref_t bigwhite[10];
  patchref_t medwhite[10];
  patchref_t greentime[12];
  patchref_t whitetime[12];
  patchref_t gearpanel;
  patchref_t gears[8];  // neutral, 1..6, reverse
  patchref_t revo[2];
  patchref_t laps, pos, posbar, best, lap;
  patchref_t finlap, endrace;
  patchref_t dashboard[2];
};
hudpictures_t pics;

// Sine and cosine by the angle's top 16 bits, a quarter turn on for the
// cosine: entry i = sin((i + 0.5) x 2 pi / 65536) x 65536, rounded. Worked
// out for each needle, two entries a needle, rather than held as a table of
// 80 000 entries (320 KB) all run.
int32_t SineEntry(int32_t i) {
  const double a = (i + 0.5) * 2.0 * 3.14159265358979323846 / 65536.0;
  // Entry 0 is sin(0.5 x 2 pi / 65536) x 65536 = 3.14, rounded to 3. At the peak the rounding
  // reaches 65536, which the clamp brings down to 65535. An index past 65535, as the cosine may
  // ask for, simply goes round again.
  return std::clamp(static_cast<int32_t>(std::lrint(std::sin(a) * 65536.0)), -65535, 65535);
}

// Dirty box of the needle buffer in cells; empty when minx > maxx.
int32_t dirtyminx = NEEDLEWIDTH, dirtyminy = NEEDLEHEIGHT, dirtymaxx = -1, dirtymaxy = -1;

// Rows of screen 4 that hold HUD pixels since the last rebuild (-1: none).
int32_t hudfirstrow = -1, hudlastrow = -1;

void LoadSet(patchref_t* set, const std::string& prefix, int32_t count) {
  // The lump name ends in a single digit, so count may be at most 10.
  for (int32_t i = 0; i < count; ++i) set[i] = V_CacheLumpName(prefix + static_cast<char>('0' + i));
}

void LoadTimeSet(patchref_t* set, const char* prefix, const char* dquote, const char* quote) {
  LoadSet(set, prefix, 10);
  // Places 10 and 11 must follow the order of TIMECHARS, since DrawHudTime uses a character's
  // place there as its index into the set.
  set[10] = V_CacheLumpName(dquote);
  set[11] = V_CacheLumpName(quote);
}

void Draw(int32_t x, int32_t y, const patchref_t& picture) { V_DrawPatchAt(x, y, HUDSCREEN, picture, false); }

std::string NumberText(int32_t n) { return IntToText(n); }

// Digits placed left to right from x, each at x + its left offset, x
// advancing by width + 1.
void DrawDigitsFrom(int32_t x, int32_t y, const std::string& text, const patchref_t* set) {
  for (char c : text) {
    // Characters other than digits are skipped without moving x, so a minus sign leaves no trace.
    if (c < '0' || c > '9') continue;
    const patchref_t& p = set[c - '0'];
    Draw(x + V_PatchLeftOffset(p), y, p);
    x += V_PatchWidth(p) + 1;
  }
}

// Counts the gap after the last digit as well, just as DrawDigitsFrom advances; the two must
// agree, as callers subtract this width to align text on the right.
int32_t DigitsWidth(const std::string& text, const patchref_t* set) {
  int32_t w = 0;
  for (char c : text)
    if (c >= '0' && c <= '9') w += V_PatchWidth(set[c - '0']) + 1;
  return w;
}

// A time right to left from x.
void DrawHudTime(int32_t x, int32_t y, int32_t tics, const patchref_t* set) {
  const std::string text = QB_FormatRaceTime(tics);
  for (size_t i = text.size(); i-- > 0;) {
    const char* at = std::strchr(TIMECHARS, text[i]);
    // strchr also finds the closing zero of TIMECHARS, so a zero character needs its own test or
    // it would index past the twelve pictures.
    if (at == nullptr || text[i] == 0) continue;
    const patchref_t& p = set[at - TIMECHARS];
    Draw(x - V_PatchLeftOffset(p), y + V_PatchTopOffset(p) - 8, p);
    x -= V_PatchWidth(p);
  }
}

// The result indexes the two-picture sets revo and dashboard, so anything but class 1, an invalid
// row included, becomes 0.
int32_t CarClass(const mobj_t* car) {
  if (car->carinfo < 0 || car->carinfo >= NUMCARINFO) return 0;
  return carinfo[car->carinfo].carclass == 1 ? 1 : 0;
}

void DrawHudVelocity(const mobj_t* car, int32_t carclass) {
  Draw(260, 195, pics.revo[carclass]);
  int32_t x = carclass == 0 ? 265 : 262;
  // The division by 4370 turns the velocity into pace units. In reverse the digits show without a
  // sign: -218500 is drawn as 50.
  for (char c : NumberText(car->velocity / 4370)) {
    if (c < '0' || c > '9') continue;
    const patchref_t& p = pics.medwhite[c - '0'];
    Draw(x, 192, p);
    x += V_PatchWidth(p) + 1;
  }
  const int32_t angle = QB_RevolutionAngle(car->rpm);
  // The needle comes after the dial picture, because it writes its pixels over what is already on
  // screen 4. Pivot, colour and palette range belong to the dial of the class.
  if (carclass == 0)
    QB_DrawNeedle(259, 166, 0xFFE000, angle, 51, 60);
  else
    QB_DrawNeedle(257, 163, 0xE06060, angle, 199, 207);
}

void DrawDashboard(const mobj_t* car, int32_t carclass) {
  const patchref_t& dash = pics.dashboard[carclass];
  // The dashboard stands on the bottom edge whatever its height, and the needle pivots are
  // measured from its top.
  const int32_t top = HUDH - V_PatchHeight(dash);
  Draw(0, top, dash);
  const int32_t rev = QB_RevolutionAngle(car->rpm);
  // A row outside the table gives 0, for which QB_VelocityAngle returns the rest position instead
  // of dividing by it.
  const fixed_t maxv =
      car->carinfo >= 0 && car->carinfo < NUMCARINFO ? carinfo[car->carinfo].maxvelocity : 0;
  const int32_t vel = QB_VelocityAngle(car->velocity, maxv);
  if (carclass == 0) {
    QB_DrawNeedle(181, top + 34, 0xFFE000, rev, 51, 60);
    QB_DrawNeedle(133, top + 32, 0xC4C4C4, vel, 165, 190);
  } else {
    QB_DrawNeedle(120, top + 32, 0xE06060, rev, 199, 207);
    QB_DrawNeedle(70, top + 30, 0xC4C4C4, vel, 165, 190);
  }
}

void DrawHudGear(const mobj_t* car) {
  Draw(307, 195, pics.gearpanel);
  if (car->gear < 0)
    Draw(307, 143, pics.gears[7]);
  else if (car->gear == 0)
    Draw(307, 143, pics.gears[0]);
  else if (car->gear <= 6)
    Draw(307, 143 + 8 * car->gear, pics.gears[car->gear]);
}

void DrawHudLaps(const mobj_t* car, int32_t laps) {
  Draw(160, 14, pics.laps);
  Draw(160, 48, pics.biggreensep);
  const int32_t w = V_PatchWidth(pics.biggreensep);
  // lap counts finished laps from 0, so 1 is added for show; after the last lap the clamp holds
  // the number at the lap total. std::max keeps the upper bound from falling below the lower one,
  // which std::clamp does not allow.
  const std::string current = NumberText(std::clamp(car->lap + 1, 1, std::max(laps, 1)));
  // The current lap ends just left of the separator and the total starts just right of it, so
  // neither moves when the other gains a digit.
  DrawDigitsFrom(159 - DigitsWidth(current, pics.biggreen) - w / 2, 48, current, pics.biggreen);
  DrawDigitsFrom(161 + w / 2, 48, NumberText(laps), pics.medgreen);
}

void DrawHudPosition(const mobj_t* car) {
  Draw(54, 164, pics.pos);
  Draw(54, 196, pics.posbar);
  const int32_t w = V_PatchWidth(pics.posbar);
  const std::string position = NumberText(car->position);
  DrawDigitsFrom(53 - DigitsWidth(position, pics.bigwhite) - w / 2, 196, position, pics.bigwhite);
  DrawDigitsFrom(55 + w / 2, 196, NumberText(numracepositions), pics.medwhite);
}

void DrawHudTimes(const int32_t* times, int32_t n, int32_t laps, int32_t running) {
  const int32_t y0 = std::min(122 - 10 * laps, 72);
  if (n > 0) {
    Draw(35, y0, pics.best);
    int32_t best = times[0];
    for (int32_t i = 1; i < n; ++i) best = std::min(best, times[i]);
    DrawHudTime(66, y0 + 10, best, pics.whitetime);
  }
  Draw(36, y0 + 20, pics.lap);
  const int32_t y = y0 + 20;
  // While laps remain, the running time takes the first row and the finished laps follow, newest
  // first. That makes n + 1 rows, at most laps, so the block does not outgrow its place.
  if (n < laps) {
    DrawHudTime(66, y + 10, running, pics.greentime);
    for (int32_t i = n - 1, row = y + 20; i >= 0; --i, row += 10) DrawHudTime(66, row, times[i], pics.greentime);
  } else {
    // The caller limits n to both laps and 10, so here laps is at most 10 and times is not read
    // past its end.
    for (int32_t i = laps - 1, row = y + 10; i >= 0; --i, row += 10) DrawHudTime(66, row, times[i], pics.greentime);
  }
}

// The parts of screen 4 that hold pixels, as rectangles of whole tiles:
// the copy onto the layer visits only them.
constexpr int32_t TILEW = 16;
constexpr int32_t TILEH = 8;
struct hudrect_t {
  int32_t x, y, w, h;
};
std::vector<hudrect_t> hudrects;

// Scans screen 4 in bands of 8 lines and joins neighbouring filled tiles of 16 columns into runs.
// A run with the same columns as one ending just above takes it over; otherwise the upper one is
// finished and stored. The rectangles cover each non-zero pixel and do not overlap, and may
// include empty pixels.
void FindHudRects() {
  hudfirstrow = hudlastrow = -1;
  hudrects.clear();
  const uint8_t* s = V_Screens[HUDSCREEN];
  std::vector<hudrect_t> previous, current;
  for (int32_t ty = 0; ty < HUDH; ty += TILEH) {
    current.clear();
    const int32_t th = std::min(TILEH, HUDH - ty);
    int32_t runstart = -1;
    // The loop goes one step past the right edge, where any stays false, to close a run that
    // reaches the edge.
    for (int32_t tx = 0; tx <= HUDW; tx += TILEW) {
      bool any = false;
      if (tx < HUDW)
        for (int32_t y = ty; y < ty + th && !any; ++y) {
          const uint8_t* row = s + y * HUDW + tx;
          for (int32_t x = 0; x < TILEW && !any; ++x) any = row[x] != 0;
        }
      if (any && runstart < 0) runstart = tx;
      if (!any && runstart >= 0) {
        current.push_back({runstart, ty, tx - runstart, th});
        runstart = -1;
      }
    }
    // A run below one of the same columns lengthens it.
    for (hudrect_t& r : current)
      for (hudrect_t& p : previous)
        if (p.x == r.x && p.w == r.w && p.y + p.h == r.y) {
          r.y = p.y;
          r.h += p.h;
          // Width 0 marks the upper rectangle as taken over: it matches no other run and is not
          // stored below.
          p.w = 0;
        }
    for (const hudrect_t& p : previous)
      if (p.w > 0) hudrects.push_back(p);
    // The runs of this band become the ones the next band may lengthen. Those of the last band are
    // stored after the loop.
    previous.swap(current);
  }
  for (const hudrect_t& p : previous)
    if (p.w > 0) hudrects.push_back(p);
  for (const hudrect_t& r : hudrects) {
    hudfirstrow = hudfirstrow < 0 ? r.y : std::min(hudfirstrow, r.y);
    hudlastrow = std::max(hudlastrow, r.y + r.h - 1);
  }
}

// Whether the cell centre (2cx + 1, 2cy + 1) in half cells lies inside or on
// the triangle given in half cells.
inline int64_t Edge(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t px, int64_t py) {
  // The cross product of the edge a to b with the way from a to p: 0 on the line, with the sign
  // telling the side. For (0,0), (4,0) and (0,4) it is 16.
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

void FillTriangle(const int32_t* xs, const int32_t* ys, uint32_t colour) {
  const int32_t r = static_cast<int32_t>((colour >> 16) & 255);
  const int32_t g = static_cast<int32_t>((colour >> 8) & 255);
  const int32_t b = static_cast<int32_t>(colour & 255);
  // Clipped to the buffer in both directions.
  const int32_t minx = std::max(std::min({xs[0], xs[1], xs[2]}), 0);
  const int32_t maxx = std::min(std::max({xs[0], xs[1], xs[2]}), NEEDLEWIDTH - 1);
  const int32_t miny = std::max(std::min({ys[0], ys[1], ys[2]}), 0);
  const int32_t maxy = std::min(std::max({ys[0], ys[1], ys[2]}), NEEDLEHEIGHT - 1);
  // A triangle wholly outside the buffer leaves before the dirty box is touched, so it adds
  // nothing to average or wipe.
  if (minx > maxx || miny > maxy) return;
  // Coordinates are doubled so that a cell's centre is a whole number: cell 3 has its centre at 7.
  int64_t ax = 2 * int64_t{xs[0]}, ay = 2 * int64_t{ys[0]};
  int64_t bx = 2 * int64_t{xs[1]}, by = 2 * int64_t{ys[1]};
  int64_t cx = 2 * int64_t{xs[2]}, cy = 2 * int64_t{ys[2]};
  // Swapping two corners gives each triangle the same winding, so a point inside has no negative
  // edge value. The second half of the needle mirrors the first and needs this.
  if (Edge(ax, ay, bx, by, cx, cy) < 0) {
    std::swap(bx, cx);
    std::swap(by, cy);
  }
  for (int32_t y = miny; y <= maxy; ++y) {
    int32_t* row = needlebuffer + (static_cast<size_t>(y) * NEEDLEWIDTH) * 3;
    const int64_t py = 2 * int64_t{y} + 1;
    for (int32_t x = minx; x <= maxx; ++x) {
      const int64_t px = 2 * int64_t{x} + 1;
      // Centres exactly on an edge count as inside, so the two halves of a needle leave no gap
      // along their common edge.
      if (Edge(ax, ay, bx, by, px, py) < 0 || Edge(bx, by, cx, cy, px, py) < 0 || Edge(cx, cy, ax, ay, px, py) < 0)
        continue;
      int32_t* cell = row + 3 * x;
      // The colour is set, not added, so cells covered by both halves do not come out brighter.
      cell[0] = r;
      cell[1] = g;
      cell[2] = b;
    }
  }
  dirtyminx = std::min(dirtyminx, minx);
  dirtymaxx = std::max(dirtymaxx, maxx);
  dirtyminy = std::min(dirtyminy, miny);
  dirtymaxy = std::max(dirtymaxy, maxy);
}

// The limits start crossed over, so the first triangle's bounds replace them and dirtymaxx <
// dirtyminx means that nothing was drawn.
void ResetDirtyBox() {
  dirtyminx = NEEDLEWIDTH;
  dirtyminy = NEEDLEHEIGHT;
  dirtymaxx = dirtymaxy = -1;
}

// Everything a build of the panel reads. Frames come faster than tics, and
// between two tics none of it changes: the panel on screen 4 is built once
// and copied onto the layer from there. Compared as bytes: it is only ever
// cleared and copied as bytes, so its padding stays the same.
struct hudinputs_t {
  const mobj_t* car = nullptr;
  uint8_t* screen = nullptr;
  int32_t screenwidth = 0, screenheight = 0;
  int32_t carinfo = 0, velocity = 0, rpm = 0, gear = 0, lap = 0, position = 0;
  int32_t carclass = 0, maxvelocity = 0;
  int32_t times[10] = {};
  int32_t laps = 0, racetime = 0, positions = 0;
  int32_t chase = 0;
  hudpictures_t pictures;
  uint32_t palette[256] = {};
  uint8_t colormap[256] = {};
};

hudinputs_t builtinputs;
bool builtvalid = false;
// Screen 4 as the last build left it.
std::vector<uint8_t> builtscreen;

void GatherHudInputs(const mobj_t* car, hudinputs_t& in) {
  // Clears the padding as well as the members, without which equal inputs could compare as
  // different. It also leaves the car's values at 0 when there is no car.
  std::memset(static_cast<void*>(&in), 0, sizeof in);
  in.car = car;
  in.screen = V_Screens[HUDSCREEN];
  in.screenwidth = V_ScreenTable[HUDSCREEN].width;
  in.screenheight = V_ScreenTable[HUDSCREEN].height;
  if (car != nullptr) {
    in.carinfo = car->carinfo;
    in.velocity = car->velocity;
    in.rpm = car->rpm;
    in.gear = car->gear;
    in.lap = car->lap;
    in.position = car->position;
    if (car->carinfo >= 0 && car->carinfo < NUMCARINFO) {
      in.carclass = carinfo[car->carinfo].carclass;
      in.maxvelocity = carinfo[car->carinfo].maxvelocity;
    }
    QB_GetLapTimes(car, in.times);
  }
  in.laps = raceinfo.laps;
  in.racetime = racetime;
  in.positions = numracepositions;
  in.chase = chasecamera ? 1 : 0;
  std::memcpy(static_cast<void*>(&in.pictures), &pics, sizeof pics);
  // The palette belongs to the inputs because the needle colours are searched in it.
  std::memcpy(in.palette, V_RawPalette32, sizeof in.palette);
  if (V_BaseColormapTable != nullptr) std::memcpy(in.colormap, V_BaseColormapTable, sizeof in.colormap);
}

// Builds the panel unless the last build had the same inputs and screen 4
// still holds what it left.
void RefreshQuarnHud(const mobj_t* car) {
  hudinputs_t now;
  GatherHudInputs(car, now);
  const uint8_t* screen = V_Screens[HUDSCREEN];
  // The cheap tests come first and guard the later ones: the screen must exist and the saved copy
  // must have the full size before the bytes are compared. The last comparison notices when
  // something else has drawn on screen 4.
  if (builtvalid && screen != nullptr && std::memcmp(&now, &builtinputs, sizeof now) == 0 &&
      builtscreen.size() == static_cast<size_t>(HUDW * HUDH) &&
      std::memcmp(builtscreen.data(), screen, builtscreen.size()) == 0)
    return;
  QB_BuildQuarnHud(car);
  // Copied as bytes and not assigned, since an assignment need not carry the padding over and the
  // next comparison includes it.
  std::memcpy(static_cast<void*>(&builtinputs), &now, sizeof now);
  builtvalid = screen != nullptr;
  if (builtvalid) builtscreen.assign(screen, screen + HUDW * HUDH);
}

}  // namespace

int32_t QB_RevolutionAngle(int32_t rpm) {
  // Maps 0 to 13000 revolutions onto 3 to 270 degrees: 6500 gives 133 + 3 = 136. Values beyond
  // either end stop at the end of the dial.
  return std::clamp(static_cast<int32_t>(int64_t{rpm} * 267 / 13000 + 3), 3, 270);
}

int32_t QB_VelocityAngle(int32_t velocity, int32_t maxvelocity) {
  if (maxvelocity == 0) return 3;
  // Top velocity gives 267 + 3 = 270 degrees; reverse gives a lower value, which the clamp holds
  // at 3. The product is taken in 64 bits, as two velocity-sized factors would overflow 32.
  const int64_t a = int64_t{velocity} * 267 / maxvelocity + 3;
  return static_cast<int32_t>(std::clamp<int64_t>(a, 3, 270));
}

// Fills the needle into the buffer, averages it down to screen pixels and matches each to the
// palette entries first to last. The dirty box limits both the averaging and the wiping to the
// area touched.
void QB_DrawNeedle(int32_t pivotx, int32_t pivoty, uint32_t colour, int32_t degrees, int32_t first, int32_t last) {
  if (needlebuffer == nullptr || V_Screens[HUDSCREEN] == nullptr) return;
  // Scales degrees so that a full turn is 2^32: 90 becomes 0x40000000, whose top 16 bits are
  // 16384, the quarter turn added below for the cosine.
  const angle_t angle = static_cast<angle_t>(static_cast<int64_t>(degrees) * 0x100000000LL / 360);
  const int64_t s = SineEntry(static_cast<int32_t>(angle >> 16));
  const int64_t c = SineEntry(static_cast<int32_t>(angle >> 16) + 16384);
  // Two mirrored triangles in screen pixels, with the tip 20 from the pivot, the tail 2 behind it
  // and 3 to either side. As y grows downward, 0 degrees points down, 90 left, 180 up and 270
  // right.
  static const int32_t shape[2][3][2] = {{{0, -2}, {3, 0}, {0, 20}}, {{0, -2}, {-3, 0}, {0, 20}}};
  for (const auto& tri : shape) {
    int32_t xs[3], ys[3];
    for (int32_t i = 0; i < 3; ++i) {
      const int64_t x = 4 * tri[i][0], y = 4 * tri[i][1];
      // The factor 4 turns pixels into cells, and the division by 65536 takes out the scale of the
      // sine entries.
      xs[i] = static_cast<int32_t>((x * c - y * s) / 65536 + 4 * int64_t{pivotx});
      ys[i] = static_cast<int32_t>((x * s + y * c) / 65536 + 4 * int64_t{pivoty});
    }
    FillTriangle(xs, ys, colour);
  }
  if (dirtymaxx < dirtyminx) return;

  // Each screen pixel sums the 4 x 4 cells around its supersampled spot.
  const int32_t px0 = std::max(dirtyminx / 4 - 1, 0);
  const int32_t py0 = std::max(dirtyminy / 4 - 1, 0);
  const int32_t px1 = std::min((dirtymaxx + 1) / 4 + 1, HUDW - 1);
  const int32_t py1 = std::min((dirtymaxy + 1) / 4 + 1, HUDH - 1);
  uint8_t* screen = V_Screens[HUDSCREEN];
  for (int32_t y = py0; y <= py1; ++y) {
    const int32_t cy0 = std::max(4 * y - 2, 0), cy1 = std::min(4 * y + 1, NEEDLEHEIGHT - 1);
    for (int32_t x = px0; x <= px1; ++x) {
      const int32_t cx0 = std::max(4 * x - 2, 0), cx1 = std::min(4 * x + 1, NEEDLEWIDTH - 1);
      int32_t sr = 0, sg = 0, sb = 0;
      for (int32_t cy = cy0; cy <= cy1; ++cy) {
        const int32_t* cell = needlebuffer + (static_cast<size_t>(cy) * NEEDLEWIDTH + cx0) * 3;
        for (int32_t cx = cx0; cx <= cx1; ++cx, cell += 3) {
          sr += cell[0];
          sg += cell[1];
          sb += cell[2];
        }
      }
      // Averages over 16 cells, empty ones counted as black, so the needle darkens toward its
      // edge: 8 cells of 0xFFE000 give 127, 112, 0.
      sr /= 16;
      sg /= 16;
      sb /= 16;
      // Pixels the needle does not touch keep the panel picture beneath.
      if ((sr | sg | sb) == 0) continue;
      const uint32_t want = (static_cast<uint32_t>(sr) << 16) | (static_cast<uint32_t>(sg) << 8) | static_cast<uint32_t>(sb);
      screen[y * HUDW + x] = static_cast<uint8_t>(V_FindNearestColor(V_RawPalette32, want, first, last));
    }
  }
  // Every cell of the box goes back to zero, also those beyond the last
  // screen pixel's reach at the right and bottom edges.
  for (int32_t cy = dirtyminy; cy <= dirtymaxy; ++cy)
    std::memset(needlebuffer + (static_cast<size_t>(cy) * NEEDLEWIDTH + dirtyminx) * 3, 0,
                static_cast<size_t>(dirtymaxx - dirtyminx + 1) * 3 * sizeof(int32_t));
  // Needed together with the wipe: the next needle counts on an empty box and a zeroed buffer.
  ResetDirtyBox();
}

void QB_HudCmd(const std::string& param1, const std::string&) {
  if (!param1.empty()) drawquarnhud = C_BoolEval(param1, drawquarnhud);
  PrintText(std::string("draw_quarn_hud=") + (drawquarnhud ? "TRUE" : "FALSE") + "\r\n");
}

void QB_InitQuarnHud() {
  C_AddCmd("draw_quarn_hud, draw_player_hud", QB_HudCmd);
  LoadSet(pics.biggreen, "MFBG", 10);
  pics.biggreensep = V_CacheLumpName("MFBGB");
  LoadSet(pics.medgreen, "MFMG", 10);
  pics.medgreensep = V_CacheLumpName("MFMGB");
  LoadSet(pics.bigwhite, "MFBW", 10);
  LoadSet(pics.medwhite, "MFMW", 10);
  LoadTimeSet(pics.greentime, "MFLG", "MGDQUOTE", "MGQUOTE");
  LoadTimeSet(pics.whitetime, "MFLW", "MWDQUOTE", "MWQUOTE");
  pics.gearpanel = V_CacheLumpName("MGEAR");
  LoadSet(pics.gears, "MG", 7);
  pics.gears[7] = V_CacheLumpName("MGR");
  LoadSet(pics.revo, "MREVO", 2);
  pics.laps = V_CacheLumpName("MLAPS");
  pics.pos = V_CacheLumpName("MPOS");
  pics.posbar = V_CacheLumpName("MPOSBAR");
  pics.best = V_CacheLumpName("MBEST");
  pics.lap = V_CacheLumpName("MLAP");
  pics.finlap = V_CacheLumpName("RFINLAP");
  pics.endrace = V_CacheLumpName("ENDRACE");
  LoadSet(pics.dashboard, "SALP", 2);
  // The buffer is allocated only once, so a second set-up reloads the pictures and keeps it. It
  // must start zeroed, because the averaging reads cells that no triangle has written.
  if (needlebuffer == nullptr) needlebuffer = static_cast<int32_t*>(AllocZeroed(NEEDLEBUFFERSIZE));
  ResetDirtyBox();
}

void QB_ShutDownQuarnHud() {
  if (needlebuffer != nullptr) {
    void* p = needlebuffer;
    FreeTracked(p, NEEDLEBUFFERSIZE);
    needlebuffer = nullptr;
  }
  pics = hudpictures_t();
  // Forces a full build after the next set-up, even if the inputs should match the old ones byte
  // for byte.
  builtvalid = false;
  // Assigning a new vector gives the memory back, which clear() would not promise.
  builtscreen = std::vector<uint8_t>();
}

// Redraws the whole panel on screen 4 from a cleared screen. Later pictures cover earlier ones, so
// the drawing order matters, and the rectangles are found last, when the pixels are final.
void QB_BuildQuarnHud(const mobj_t* car) {
  uint8_t* screen = V_Screens[HUDSCREEN];
  if (screen == nullptr) return;
  std::memset(screen, 0, HUDW * HUDH);
  if (car == nullptr) {
    // Without a car the screen is blank, and the empty rectangle list keeps the copy from using
    // those of an earlier build.
    hudfirstrow = hudlastrow = -1;
    hudrects.clear();
    return;
  }
  int32_t times[10] = {};
  QB_GetLapTimes(car, times);
  int32_t n = 0;
  while (n < 10 && times[n] != 0) ++n;
  const int32_t laps = raceinfo.laps;
  // Laps beyond the race's length are left out, so DrawHudTimes gets at most laps entries; a
  // negative lap count is taken as 0.
  n = std::min(n, std::max(laps, 0));
  int32_t done = 0;
  for (int32_t i = 0; i < n; ++i) done += times[i];
  // Time since the last finished lap: laps of 1000 and 900 tics at race time 2100 leave 200.
  const int32_t running = racetime - done;

  const int32_t carclass = CarClass(car);
  if (chasecamera)
    DrawHudVelocity(car, carclass);
  else
    DrawDashboard(car, carclass);
  DrawHudGear(car);
  DrawHudLaps(car, laps);
  DrawHudTimes(times, n, laps, running);
  DrawHudPosition(car);
  if (laps >= 2 && laps <= 10) {
    // The final-lap picture blinks, 20 tics on and 15 off, for the first 175 tics of the last lap,
    // which is five times. The end picture blinks in the same rhythm without that limit.
    if (n == laps - 1 && running < 175 && running % 35 < 20) Draw(160, 68, pics.finlap);
    if (n >= laps && running % 35 < 20) Draw(160, 68, pics.endrace);
  }
  FindHudRects();
}

void QB_DrawQuarnHud() {
  if (!drawquarnhud) return;
  if (consoleplayer < 0 || consoleplayer >= MAXPLAYERS) return;
  // When no refresh is due, the rectangles of the last build are copied again from screen 4.
  if (P_Program.QB_Refresh2D()) RefreshQuarnHud(players[consoleplayer].mo);
  // Index 0 is transparent: only the parts that hold pixels are copied.
  for (const hudrect_t& r : hudrects) V_CopyScreenRectMasked(r.x, r.y, HUDSCREEN, r.w, r.h, r.x, r.y, 0, true);
  // The row after the last one is converted and 1 taken off, so all layer rows of a scaled line
  // are marked. On a layer three times as high, rows 10 to 20 become 30 to 62.
  if (hudfirstrow >= 0)
    V_MarkLayerRows(V_VirtualToScreenY(hudfirstrow),
                    std::min(V_VirtualToScreenY(hudlastrow + 1), V_LayerHeight) - 1);
}

}  // namespace quarn
