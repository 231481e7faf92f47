/*
 * Keeps a window onto the level in map coordinates divided by 16 and turns the walls, things and
 * marks inside it into frame primitives for the renderer. Key events change the mode and the
 * switches and set zoom and pan rates; AM_Tick applies those rates to the scale and window, and
 * AM_Draw reads the result. AM_Open has to come before both, since it measures the level, picks
 * the player and places the window. The window is held by its left and bottom edges and its size,
 * and the two scales are reciprocals, so changing one of these means bringing the others along.
 */
#include "screens/am_map.h"

#include <algorithm>
#include <cmath>

#include "base/c_cmds.h"
#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/m_defs.h"
#include "base/tables.h"
#include "base/w_wad.h"
#include "base/z_zone.h"
#include "definitions/info.h"
#include "play/d_player.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"
#include "play/r_defs.h"
#include "screens/d_strings.h"
#include "video/v_video.h"
#include "screens/m_services.h"

namespace quarn {

cheatseq_t cheat_amap;

fixed_t am_minscale = 0, am_maxscale = 0;
int32_t am_minx = 0, am_miny = 0, am_maxx = 0, am_maxy = 0;
bool am_follow = true;
mpoint_t am_markpoints[AM_NUMMARKPOINTS];
int32_t am_markpointnum = 0;


namespace {

constexpr int32_t KEY_TAB = 9;
constexpr int32_t KEY_LEFTARROW = 172;
constexpr int32_t KEY_UPARROW = 173;
constexpr int32_t KEY_RIGHTARROW = 174;
constexpr int32_t KEY_DOWNARROW = 175;

constexpr fixed_t ZOOMIN = 67502;   // 1.03
constexpr fixed_t ZOOMOUT = 63627;  // 1 / 1.03
// Stands for "no position followed yet": stored in followx or followy, it makes the next
// FollowPlayer recentre even when the player has not moved.
constexpr int32_t NOFOLLOWPOS = 2147483647;
constexpr int32_t GRIDSTEP = 0x80000;  // 128 map units

// Editor numbers of the race: the computer cars and the path nodes.
constexpr int32_t ED_CAR = 241;
constexpr int32_t ED_PATHNODE = 242;
constexpr int32_t ED_PATHNODE2 = 512;

// The typed map-reveal sequence, stored through the key permutation.
constexpr uint8_t kStoredReveal[] = {0x9E, 0x9F, 0x5A, 0xDA, CHEAT_END};

// One stroke of an outline laid out around the origin for angle 0, facing positive x. DrawShape
// scales, turns and places it.
struct mline_t {
  int32_t x1, y1, x2, y2;
};
std::vector<mline_t> playerarrow;
std::vector<mline_t> cheatarrow;
std::vector<mline_t> squareshape, rectshape, triangleshape, thintriangleshape;

// True while no map is open. AM_Close returns early on it, so one opening gives one exit notice.
bool stopped = true;
bool fullzoom = false;
// The window kept by SaveView for the way back from full zoom. The scale is not kept, because
// RestoreView derives it from the width.
int32_t savedx = 0, savedy = 0, savedw = 0, savedh = 0;
// zoommtof multiplies the scale on every tick; FRACUNIT means no zoom is running.
fixed_t zoommtof = FRACUNIT, zoomftom = FRACUNIT;
// Window movement per tick in automap units, set when an arrow key goes down and cleared when it
// is released.
int32_t panx = 0, pany = 0;
int32_t followx = NOFOLLOWPOS, followy = NOFOLLOWPOS;
int32_t amclock = 0;
// What the last AM_SetUpLevel was run for. AM_Open compares these with the current level and
// screen, so reopening the same map keeps its marks and scale.
int32_t setupepisode = -1, setupmap = -1, setupwidth = -1, setupheight = -1;
const vertex_t* setupvertexes = nullptr;
int32_t setupnumvertexes = -1;
int32_t marklumps[AM_NUMMARKPOINTS];
bool markscached = false;

// Map-to-screen and back (see AM_MTOF64).
int32_t MTOF(int32_t x) { return static_cast<int32_t>(AM_MTOF64(x)); }
// A pixel count times the 16.16 scale is already in automap units, so no shift follows. The
// product is formed in 64 bits before it is narrowed.
int32_t FTOM(int32_t n) { return static_cast<int32_t>(static_cast<int64_t>(n) * am_scaleftom); }

void SetMessage(const std::string& text) {
  if (am_player != nullptr) am_player->message = text;
}

void Notice(int32_t code) {
  event_t ev;
  ev.type = ev_keyup;
  ev.data1 = code;
  ST_HandleEvent(ev);
}

void BuildShapes() {
  const int32_t R = 8 * 16 * 4096 / 7;  // 74898
  // Seven strokes: the shaft, two for the head and two pairs for the tail. The parameter is their
  // sideways spread, 18724 for the player arrow and 12483 for the cheat arrow.
  auto arrow = [&](int32_t side) {
    return std::vector<mline_t>{{-R + R / 8, 0, R, 0},
                                {R, 0, R - R / 2, side},
                                {R, 0, R - R / 2, -side},
                                {-R + R / 8, 0, -R - R / 8, side},
                                {-R + R / 8, 0, -R - R / 8, -side},
                                {-R + 3 * R / 8, 0, -R + R / 8, side},
                                {-R + 3 * R / 8, 0, -R + R / 8, -side}};
  };
  playerarrow = arrow(R / 4);
  cheatarrow = arrow(R / 6);
  // These numbers are fractions of R written out: 37449 is R / 2, 24966 is R / 3, 18724 is R / 4
  // and 12483 is R / 6. They do not follow if R changes.
  const mline_t tail[] = {{-37449, 0, -37449, -12483},      {-37449, -12483, -24966, -12483},
                          {-24966, -12483, -24966, 18724},  {-12483, 0, -12483, -12483},
                          {-12483, -12483, 0, -12483},      {0, -12483, 0, 18724},
                          {12483, 18724, 12483, -10699},    {12483, -10699, 14823, -13039},
                          {14823, -13039, 19972, -10699}};
  cheatarrow.insert(cheatarrow.end(), std::begin(tail), std::end(tail));
  // In units of the thing's radius, 1/4096 each.
  squareshape = {{-2048, -2048, 2048, -2048}, {2048, -2048, 2048, 2048},
                 {2048, 2048, -2048, 2048},   {-2048, 2048, -2048, -2048}};
  rectshape = {{-2867, -2048, 2867, -2048}, {2867, -2048, 2867, 2048},
               {2867, 2048, -2867, 2048},   {-2867, 2048, -2867, -2048}};
  triangleshape = {{-3551, -2048, 3551, -2048}, {3551, -2048, 0, 4096}, {0, 4096, -3551, -2048}};
  thintriangleshape = {{-2048, -2867, 4096, 0}, {4096, 0, -2048, 2867}, {-2048, 2867, -2048, -2867}};
}

void ScreenSize(int32_t& w, int32_t& h) {
  w = gl_screenwidth;
  h = gl_screenheight;
}

// An x of -1 marks a free slot, and DrawMarks tests only x, so y can stay as it was.
void ClearMarks() {
  for (mpoint_t& m : am_markpoints) m.x = -1;
  am_markpointnum = 0;
}

// The right and top edges follow from left, bottom and size wherever they
// are read.
void SetEdges() {}

// Size from the scale, around the unchanged centre.
void ApplyScale() {
  // The centre has to be read before the size is replaced, as only the left and bottom edges are
  // stored. With left 1000 and width 400 the centre is 1200; a new width of 200 then gives left
  // 1100.
  const int32_t cx = am_windowx + am_windoww / 2;
  const int32_t cy = am_windowy + am_windowh / 2;
  am_windoww = FTOM(am_framewidth);
  am_windowh = FTOM(am_frameheight);
  am_windowx = cx - am_windoww / 2;
  am_windowy = cy - am_windowh / 2;
  SetEdges();
}

void SaveView() {
  savedx = am_windowx;
  savedy = am_windowy;
  savedw = am_windoww;
  savedh = am_windowh;
}

// Only the centre is held inside the level, so up to half the window may lie outside it. With
// am_maxx 1000 and a width of 400, the left edge stops at 800.
void KeepCentreInBounds() {
  if (am_windowx + am_windoww / 2 > am_maxx) am_windowx = am_maxx - am_windoww / 2;
  else if (am_windowx + am_windoww / 2 < am_minx) am_windowx = am_minx - am_windoww / 2;
  if (am_windowy + am_windowh / 2 > am_maxy) am_windowy = am_maxy - am_windowh / 2;
  else if (am_windowy + am_windowh / 2 < am_miny) am_windowy = am_miny - am_windowh / 2;
  SetEdges();
}

void RestoreView() {
  am_windoww = savedw;
  am_windowh = savedh;
  // While following, the player may have moved since the view was saved, so only the saved size is
  // used and the position is taken afresh.
  if (!am_follow || am_player == nullptr || am_player->mo == nullptr) {
    am_windowx = savedx;
    am_windowy = savedy;
  } else {
    am_windowx = am_player->mo->x / 16 - am_windoww / 2;
    am_windowy = am_player->mo->y / 16 - am_windowh / 2;
  }
  SetEdges();
  // The saved width must again fill the frame, which fixes the scale; its reciprocal follows from
  // it.
  am_scalemtof = FixedDivInt(am_framewidth << FRACBITS, am_windoww);
  am_scaleftom = FixedDivInt(FRACUNIT, am_scalemtof);
}

void FollowPlayer() {
  if (am_player == nullptr || am_player->mo == nullptr) return;
  const mobj_t* mo = am_player->mo;
  if (followx == mo->x && followy == mo->y) return;
  // Going to pixels and back rounds the player's position to a whole frame pixel, so the window
  // moves in pixel steps.
  am_windowx = FTOM(MTOF(mo->x / 16)) - am_windoww / 2;
  am_windowy = FTOM(MTOF(mo->y / 16)) - am_windowh / 2;
  SetEdges();
  followx = mo->x;
  followy = mo->y;
}

// Compounds the factor tick by tick: 24 steps of 1.03 roughly double the scale. The result is held
// between am_minscale and am_maxscale, and the reciprocal is renewed each time the scale is
// replaced, because ApplyScale sizes the window from it.
void ApplyZoomStep() {
  am_scalemtof = FixedMulInt(am_scalemtof, zoommtof);
  am_scaleftom = FixedDivInt(FRACUNIT, am_scalemtof);
  if (am_scalemtof < am_minscale) {
    am_scalemtof = am_minscale;
    am_scaleftom = FixedDivInt(FRACUNIT, am_scalemtof);
  } else if (am_scalemtof > am_maxscale) {
    am_scalemtof = am_maxscale;
    am_scaleftom = FixedDivInt(FRACUNIT, am_scalemtof);
  }
  ApplyScale();
}

void MoveWindow() {
  // A pan that is still running ends following. Resetting followx alone is enough, since
  // FollowPlayer skips its work only when both coordinates match.
  if (panx != 0 || pany != 0) {
    am_follow = false;
    followx = NOFOLLOWPOS;
  }
  am_windowx += panx;
  am_windowy += pany;
  KeepCentreInBounds();
}

void Begin() {
  followx = followy = NOFOLLOWPOS;
  amclock = 0;
  panx = pany = 0;
  zoommtof = zoomftom = FRACUNIT;
  // The size comes first, because centring on the player below subtracts half of it.
  am_windoww = FTOM(am_framewidth);
  am_windowh = FTOM(am_frameheight);
  if (gamestate == GS_LEVEL) {
    // Cleared so that the loop below can use null as its "not found yet" test. The console player
    // is preferred, then the first player in the game; outside a level the earlier choice stays.
    am_player = nullptr;
    if (consoleplayer >= 0 && consoleplayer < MAXPLAYERS && playeringame[consoleplayer])
      am_player = &players[consoleplayer];
    for (int32_t i = 0; i < MAXPLAYERS && am_player == nullptr; ++i)
      if (playeringame[i]) am_player = &players[i];
  }
  if (am_player != nullptr && am_player->mo != nullptr) {
    am_windowx = am_player->mo->x / 16 - am_windoww / 2;
    am_windowy = am_player->mo->y / 16 - am_windowh / 2;
  }
  KeepCentreInBounds();
  // Gives RestoreView a valid view from the moment the map opens.
  SaveView();
  Notice(AM_MSGENTERED);
}

// Holds the ten number pictures as ZT_STATIC while the map is open; ReleaseMarks hands them back
// as ZT_CACHE, which lets the zone reclaim them.
void CacheMarks() {
  for (int32_t i = 0; i < AM_NUMMARKPOINTS; ++i) {
    marklumps[i] = W_GetNumForName(FormatText("MFLW%d", i));
    W_CacheLumpNum(marklumps[i], ZT_STATIC);
  }
  markscached = true;
}

void ReleaseMarks() {
  // Without this test, lump numbers that were not looked up yet would be passed on.
  if (!markscached) return;
  for (int32_t lump : marklumps) W_CacheLumpNum(lump, ZT_CACHE);
  markscached = false;
}

// Closes only an overlay. A full-screen map stays open, and the TAB key consults the setting when
// it leaves that mode.
void CmdAllowOverlay(const std::string& param1, const std::string&) {
  allowautomapoverlay = C_BoolEval(param1, allowautomapoverlay);
  // The overlay switched off at once, notices and mark pictures included.
  if (!allowautomapoverlay && AM_Mode == 2) {
    AM_Mode = 0;
    AM_Close();
  }
}

// The mask keeps the index within the 256 palette entries, and the top byte of the entry is
// dropped to leave a 24-bit colour.
uint32_t Colour(int32_t index) { return V_Palette32[index & 255] & 0xFFFFFFu; }

void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour) {
  int32_t fx1, fy1, fx2, fy2;
  if (!AM_ClipLine(x1, y1, x2, y2, fx1, fy1, fx2, fy2)) return;
  M_Renderer.AM_GLAddLine(fx1, fy1, fx2, fy2, Colour(colour));
}

void DrawMapLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour) {
  // Turning comes before clipping, since AM_ClipLine compares against the window as it appears on
  // the frame.
  AM_RotatePoint(x1, y1);
  AM_RotatePoint(x2, y2);
  DrawLine(x1, y1, x2, y2, colour);
}

void TurnShapePoint(int32_t& x, int32_t& y, double radians) {
  const double c = std::cos(radians), s = std::sin(radians);
  // Both results are computed before either is stored, because x and y each feed both. Rounding to
  // nearest avoids the pull towards zero of a plain cast.
  const double nx = x * c - y * s;
  const double ny = x * s + y * c;
  x = static_cast<int32_t>(std::nearbyint(nx));
  y = static_cast<int32_t>(std::nearbyint(ny));
}

// A shape at an automap position, scaled (0: as it is), turned by the
// angle and, with the map turned, by the map's turn as well.
void DrawShape(const std::vector<mline_t>& shape, fixed_t scale, angle_t angle, int32_t x, int32_t y,
               int32_t colour) {
  // The sum wraps around a full turn by unsigned arithmetic. For the player's own arrow it comes
  // to exactly ANG90, so that arrow always points up on a turned map.
  if (allowautomaprotate && am_player != nullptr && am_player->mo != nullptr)
    angle += ANG90 - am_player->mo->angle;
  AM_RotatePoint(x, y);
  // An angle of 2147483648 is half a turn, so ANG90 becomes pi / 2.
  const double radians = static_cast<double>(angle) * M_PI / 2147483648.0;
  for (const mline_t& l : shape) {
    int32_t x1 = l.x1, y1 = l.y1, x2 = l.x2, y2 = l.y2;
    // The scale is a 16.16 radius. For 20 map units (1310720) the square's 2048 becomes 40960
    // automap units, or 10 map units to each side.
    if (scale != 0) {
      x1 = FixedMulInt(x1, scale);
      y1 = FixedMulInt(y1, scale);
      x2 = FixedMulInt(x2, scale);
      y2 = FixedMulInt(y2, scale);
    }
    TurnShapePoint(x1, y1, radians);
    TurnShapePoint(x2, y2, radians);
    DrawLine(x + x1, y + y1, x + x2, y + y2, colour);
  }
}

// Draws the grid over a square larger than the window's diagonal, so it still reaches the corners
// when the map is turned. A window of 400 by 300 has a diagonal of 500 and gets a side of 707. The
// sums are in 64 bits, as the square may reach beyond the int32 range.
void DrawGrid() {
  const int64_t w = am_windoww, h = am_windowh;
  const int64_t side = static_cast<int64_t>(std::nearbyint(std::sqrt(static_cast<double>(2 * w * w + 2 * h * h))));
  const int64_t cx = static_cast<int64_t>(am_windowx) + w / 2;
  const int64_t cy = static_cast<int64_t>(am_windowy) + h / 2;
  const int64_t left = cx - side / 2, bottom = cy - side / 2;
  const int64_t right = left + side, top = bottom + side;
  auto clamp32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  // Finds the lowest grid line at or above the start. Division truncates towards zero, so only
  // positive distances need the step up: from origin 0, a start of 600000 gives 1048576, and
  // -600000 gives -524288.
  auto firstline = [](int64_t from, int64_t origin) {
    int64_t n = from - origin;
    int64_t q = n / GRIDSTEP;
    if (q * GRIDSTEP < n) ++q;
    return origin + q * GRIDSTEP;
  };
  // Lines are counted from the blockmap origin, so the grid keeps its place on the level while the
  // window moves.
  for (int64_t x = firstline(left, bmaporgx / 16); x <= right; x += GRIDSTEP)
    DrawMapLine(clamp32(x), clamp32(bottom), clamp32(x), clamp32(top), 184);
  for (int64_t y = firstline(bottom, bmaporgy / 16); y <= top; y += GRIDSTEP)
    DrawMapLine(clamp32(left), clamp32(y), clamp32(right), clamp32(y), 184);
}

void DrawWalls() {
  const bool allmap = am_player != nullptr && am_player->powers[pw_allmap] != 0;
  for (int32_t i = 0; i < numlines; ++i) {
    const line_t& l = lines[i];
    const int32_t flags = static_cast<uint16_t>(l.flags);
    int32_t colour;
    // Without cheating, a line lacking 0x0100 is shown only under pw_allmap, and then always in
    // colour 179; 0x0080 hides it even so. Cheating skips this branch and ignores 0x0080, but
    // 0x0800 in the next one still hides the line.
    if (am_cheating == 0 && (flags & 0x0100) == 0) {
      if (!allmap || (flags & 0x0080) != 0) continue;
      colour = 179;
    } else if (((flags & 0x0080) != 0 && am_cheating == 0) || (flags & 0x0800) != 0) {
      continue;
    } else if (l.backsector == nullptr) {
      // One-sided lines must be settled here, because the height tests further down read the back
      // sector.
      colour = 200;
    } else if (l.special == 39) {
      colour = 204;
    } else if ((flags & 0x0020) != 0) {
      // The same colour as a one-sided wall, so the line does not show that there is space behind
      // it.
      colour = 200;
    } else if (l.backsector->floorheight != l.frontsector->floorheight) {
      // A floor step wins over a ceiling step: with floors at 0 and 24 the line gets 128 whatever
      // the ceilings are.
      colour = 128;
    } else if (l.backsector->ceilingheight != l.frontsector->ceilingheight) {
      colour = 48;
    } else {
      colour = am_cheating != 0 ? 176 : 200;
    }
    DrawMapLine(l.v1->x / 16, l.v1->y / 16, l.v2->x / 16, l.v2->y / 16, colour);
  }
}

void DrawMarks() {
  for (int32_t i = 0; i < AM_NUMMARKPOINTS; ++i) {
    if (am_markpoints[i].x == -1) continue;
    // Copies are turned, so the stored mark keeps its place on the unturned map.
    int32_t x = am_markpoints[i].x, y = am_markpoints[i].y;
    AM_RotatePoint(x, y);
    const int64_t fx = AM_FrameX64(x), fy = AM_FrameY64(y);
    // A mark is drawn whole or not at all, with room for 5 by 6 pixels. On a frame 320 wide, fx
    // may run from 0 to 315.
    if (fx >= 0 && fx <= am_framewidth - 5 && fy >= 0 && fy <= am_frameheight - 6 &&
        markscached)
      M_Renderer.AM_GLAddPicture(static_cast<int32_t>(fx), static_cast<int32_t>(fy), marklumps[i]);
  }
}

void DrawPlayers() {
  if (!netgame) {
    if (am_player == nullptr || am_player->mo == nullptr) return;
    const mobj_t* mo = am_player->mo;
    DrawShape(am_cheating != 0 ? cheatarrow : playerarrow, 0, mo->angle, mo->x / 16, mo->y / 16, 160);
    return;
  }
  static const int32_t kColours[MAXPLAYERS] = {88, 176, 128, 200};
  for (int32_t i = 0; i < MAXPLAYERS; ++i) {
    const player_t& p = players[i];
    if (!playeringame[i] || p.mo == nullptr) continue;
    // In deathmatch only the map's own player is shown, unless a single demo is playing.
    if (deathmatch != 0 && !singledemo && &p != am_player) continue;
    const int32_t colour = p.powers[pw_invisibility] != 0 ? 246 : kColours[i];
    DrawShape(playerarrow, 0, p.mo->angle, p.mo->x / 16, p.mo->y / 16, colour);
  }
}

// Walks the thing list of each sector and picks an outline and colour for each thing, with the
// thing's radius as the scale.
void DrawThings() {
  for (int32_t s = 0; s < numsectors; ++s) {
    for (const mobj_t* t = sectors[s].thinglist; t != nullptr; t = t->sector_next) {
      const int32_t ednum = t->info != nullptr ? t->info->zethednum : -1;
      const bool path = ednum == ED_PATHNODE || ednum == ED_PATHNODE2;
      // Path nodes appear only at cheat level 2; other things are drawn at any level.
      if (path && am_cheating != 2) continue;
      const std::vector<mline_t>* shape = &squareshape;
      int32_t colour = 160;
      // The first match decides, so a thing with this flag gets the thin triangle even if it is a
      // car or a path node.
      if ((t->flags2_ex & MF2_EX_DONTDRAW) != 0) {
        shape = &thintriangleshape;
        colour = 176;
      } else if (ednum == ED_CAR) {
        shape = &rectshape;
        colour = 48;
      } else if (path) {
        shape = &triangleshape;
        colour = 184;
      } else if (t->player != nullptr) {
        shape = &rectshape;
        colour = 48;
      }
      DrawShape(*shape, t->radius, t->angle, t->x / 16, t->y / 16, colour);
    }
  }
}

// One bit for each side of the frame the point lies beyond: 8 above, 4 below, 1 left, 2 right.
// Frame rows count downwards, so above means a negative y; 0 means the point is inside.
int32_t OutCode(int64_t x, int64_t y) {
  int32_t code = 0;
  if (y < 0) code |= 8;
  else if (y >= am_frameheight) code |= 4;
  if (x < 0) code |= 1;
  else if (x >= am_framewidth) code |= 2;
  return code;
}

}  // namespace

bool AM_ClipLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t& fx1, int32_t& fy1, int32_t& fx2,
                 int32_t& fy2) {
  const int64_t windowx2 = static_cast<int64_t>(am_windowx) + am_windoww;
  const int64_t windowy2 = static_cast<int64_t>(am_windowy) + am_windowh;
  // Uses the same bits as OutCode, but map y grows upwards, so the top is the larger value.
  auto mapcode = [&](int32_t x, int32_t y) {
    int32_t code = 0;
    if (y > windowy2) code |= 8;
    else if (y < am_windowy) code |= 4;
    if (x < am_windowx) code |= 1;
    else if (x > windowx2) code |= 2;
    return code;
  };
  int32_t c1 = mapcode(x1, y1), c2 = mapcode(x2, y2);
  // A shared bit puts both ends beyond the same edge, so nothing can be visible. This drops most
  // distant lines before they are converted to pixels.
  if ((c1 & c2) != 0) return false;

  int64_t ax = AM_FrameX64(x1), ay = AM_FrameY64(y1);
  int64_t bx = AM_FrameX64(x2), by = AM_FrameY64(y2);
  c1 = OutCode(ax, ay);
  c2 = OutCode(bx, by);
  if ((c1 & c2) != 0) return false;
  const int64_t fw = am_framewidth, fh = am_frameheight;
  // Each pass moves one outside end onto a frame edge and classifies it again, until both are
  // inside or share an outside bit.
  while ((c1 | c2) != 0) {
    const int32_t code = c1 != 0 ? c1 : c2;
    const int64_t dx = bx - ax;
    int64_t x = 0, y = 0;
    if ((code & 8) != 0) {
      // Where the line meets row 0. The divisor cannot be 0, because the other end is not above
      // the frame as well. From (10, -20) to (50, 20), x is 10 + 40 * -20 / -40 = 30.
      x = ax + dx * ay / (ay - by);
      y = 0;
    } else if ((code & 4) != 0) {
      x = ax + dx * (ay - fh) / (ay - by);
      y = fh - 1;
    } else if ((code & 2) != 0) {
      y = ay + (by - ay) * (fw - 1 - ax) / dx;
      x = fw - 1;
    } else {
      y = ay + (by - ay) * (-ax) / dx;
      x = 0;
    }
    // If c1 is 0, code holds the non-zero c2, so this comparison tells which end was moved.
    if (code == c1) {
      ax = x;
      ay = y;
      c1 = OutCode(ax, ay);
    } else {
      bx = x;
      by = y;
      c2 = OutCode(bx, by);
    }
    // A line passing outside a corner is recognised only after an end has moved.
    if ((c1 & c2) != 0) return false;
  }
  // The outputs are written only on success; after false the caller's values are untouched.
  fx1 = static_cast<int32_t>(ax);
  fy1 = static_cast<int32_t>(ay);
  fx2 = static_cast<int32_t>(bx);
  fy2 = static_cast<int32_t>(by);
  return true;
}

void AM_SetUpLevel() {
  ScreenSize(am_framewidth, am_frameheight);
  ClearMarks();
  if (numvertexes > 0 && vertexes != nullptr) {
    // Opposite extremes, so the first vertex replaces all four.
    am_minx = am_miny = INT32_MAX;
    am_maxx = am_maxy = INT32_MIN;
    for (int32_t i = 0; i < numvertexes; ++i) {
      am_minx = std::min(am_minx, vertexes[i].x / 16);
      am_maxx = std::max(am_maxx, vertexes[i].x / 16);
      am_miny = std::min(am_miny, vertexes[i].y / 16);
      am_maxy = std::max(am_maxy, vertexes[i].y / 16);
    }
  } else {
    am_minx = am_miny = am_maxx = am_maxy = 0;
  }
  // The bounds were divided by 16, so the differences cannot overflow.
  const int32_t w = am_maxx - am_minx, h = am_maxy - am_miny;
  // The smaller ratio is the one at which both width and height fit the frame.
  am_minscale = std::min(FixedDivInt(am_framewidth << FRACBITS, w), FixedDivInt(am_frameheight << FRACBITS, h));
  // At the closest scale the frame's height covers 0x20000 automap units, which is 32 map units.
  am_maxscale = FixedDivInt(am_frameheight << FRACBITS, 0x20000);
  // A level of one point or one line has no extent to fit: it opens at the
  // closest scale.
  if (am_minscale > am_maxscale) am_minscale = am_maxscale;
  // 45875 is about 0.7 in 16.16, so the map opens some 1.43 times closer than the full view.
  am_scalemtof = FixedDivInt(am_minscale, 45875);
  if (am_scalemtof > am_maxscale) am_scalemtof = am_minscale;
  am_scaleftom = FixedDivInt(FRACUNIT, am_scalemtof);
}

void AM_Init() {
  BuildShapes();
  cheat_amap = M_MakeCheat(kStoredReveal, sizeof(kStoredReveal));
  M_ResetCheatIndex();
  stopped = true;
  markscached = false;
  am_follow = true;
  fullzoom = false;
  // These cannot match a real level, so the first AM_Open sets the level up.
  setupepisode = setupmap = setupwidth = setupheight = -1;
  setupvertexes = nullptr;
  ClearMarks();
  // A second start-up does not register the command again.
  if (!C_OwnCmdExists("allowautomapoverlay")) C_AddCmd("allowautomapoverlay", CmdAllowOverlay);
}

void AM_ShutDown() {}

// Leaves AM_Mode alone; callers change it themselves.
void AM_Close() {
  if (stopped) return;
  ReleaseMarks();
  Notice(AM_MSGEXITED);
  stopped = true;
}

void AM_Open() {
  // An open map is closed first, which keeps entry and exit notices in pairs.
  AM_Close();
  stopped = false;
  int32_t w, h;
  ScreenSize(w, h);
  if (setupepisode != gameepisode || setupmap != gamemap || setupwidth != w || setupheight != h ||
      setupvertexes != vertexes || setupnumvertexes != numvertexes) {
    AM_SetUpLevel();
    setupepisode = gameepisode;
    setupmap = gamemap;
    setupwidth = w;
    setupheight = h;
    setupvertexes = vertexes;
    setupnumvertexes = numvertexes;
  }
  // Needs the scales from AM_SetUpLevel, as the window size is derived from them.
  Begin();
  CacheMarks();
}

void AM_Stop() {
  // Only the full-screen map switched the view off, so only that mode switches it back on.
  if (AM_Mode == 1) viewactive = true;
  AM_Mode = 0;
  fullzoom = false;
  AM_Close();
}

void AM_Reopen() {
  // The changed size fails AM_Open's comparison, so the scales are worked out again and the marks
  // are lost.
  if (AM_Mode != 0) AM_Open();
}

bool AM_HandleEvent(const event_t& event) {
  if (AM_Mode == 0) {
    if (event.type == ev_keydown && event.data1 == KEY_TAB) {
      AM_Mode = 1;
      AM_Open();
      viewactive = false;
      return true;
    }
    return false;
  }
  if (event.type == ev_keyup) {
    switch (event.data1) {
      case '+':
      case '=':
      case '-':
        zoommtof = zoomftom = FRACUNIT;
        break;
      case KEY_LEFTARROW:
      case KEY_RIGHTARROW:
        if (!am_follow) panx = 0;
        break;
      case KEY_UPARROW:
      case KEY_DOWNARROW:
        if (!am_follow) pany = 0;
        break;
    }
    // Releases are acted on but not consumed, so later handlers see them too.
    return false;
  }
  if (event.type != ev_keydown) return false;
  switch (event.data1) {
    case KEY_TAB:
      if (AM_Mode == 1) {
        fullzoom = false;
        viewactive = true;
        // TAB goes from full screen to the overlay, if allowed, and then to off. The step to the
        // overlay does not close the map, so the view and marks carry over.
        AM_Mode = allowautomapoverlay ? 2 : 0;
      } else {
        AM_Mode = 0;
      }
      if (AM_Mode == 0) AM_Close();
      return true;
    case '+':
    case '=':
      zoommtof = ZOOMIN;
      zoomftom = ZOOMOUT;
      return true;
    case '-':
      zoommtof = ZOOMOUT;
      zoomftom = ZOOMIN;
      return true;
    case '0':
      fullzoom = !fullzoom;
      if (fullzoom) {
        // Has to come before ApplyScale, which overwrites the window.
        SaveView();
        am_scalemtof = am_minscale;
        am_scaleftom = FixedDivInt(FRACUNIT, am_scalemtof);
        ApplyScale();
      } else {
        RestoreView();
      }
      return true;
    case 'c':
      ClearMarks();
      SetMessage(dtexts[DT_AMSTR_MARKSCLEARED]);
      return true;
    case 'f':
      am_follow = !am_follow;
      followx = followy = NOFOLLOWPOS;
      SetMessage(dtexts[am_follow ? DT_AMSTR_FOLLOWON : DT_AMSTR_FOLLOWOFF]);
      return true;
    case 'g':
      automapgrid = !automapgrid;
      SetMessage(dtexts[automapgrid ? DT_AMSTR_GRIDON : DT_AMSTR_GRIDOFF]);
      return true;
    case 'm':
      // The message names the slot before the number advances.
      SetMessage(FormatText("%s %d", dtexts[DT_AMSTR_MARKEDSPOT], am_markpointnum));
      am_markpoints[am_markpointnum] = {am_windowx + am_windoww / 2, am_windowy + am_windowh / 2};
      // After mark 9 the count returns to 0, so an eleventh mark replaces the first.
      am_markpointnum = (am_markpointnum + 1) % AM_NUMMARKPOINTS;
      return true;
    case 'r':
      allowautomaprotate = !allowautomaprotate;
      SetMessage(dtexts[allowautomaprotate ? DT_AMSTR_ROTATEON : DT_AMSTR_ROTATEOFF]);
      return true;
    case 't':
      texturedautomap = !texturedautomap;
      SetMessage(texturedautomap ? "TEXTURED AUTOMAP ON" : "TEXTURED AUTOMAP OFF");
      return true;
    case KEY_LEFTARROW:
    case KEY_RIGHTARROW:
    case KEY_UPARROW:
    case KEY_DOWNARROW: {
      // While following, the arrow keys are left to other handlers.
      if (am_follow) return false;
      // Four frame pixels at the scale in force when the key goes down.
      const int32_t step = FTOM(4);
      if (event.data1 == KEY_LEFTARROW) panx = -step;
      else if (event.data1 == KEY_RIGHTARROW) panx = step;
      else if (event.data1 == KEY_UPARROW) pany = step;
      else pany = -step;
      return true;
    }
  }
  return false;
}

void AM_Tick() {
  if (AM_Mode == 0) return;
  ++amclock;
  // Following comes first, so a zoom step in the same tick works around the new centre.
  if (am_follow) FollowPlayer();
  if (zoommtof != FRACUNIT) ApplyZoomStep();
  if (panx != 0 || pany != 0) MoveWindow();
}

void AM_Draw() {
  if (AM_Mode == 0) return;
  if (am_follow && am_player != nullptr && am_player->mo != nullptr) {
    // Replaces the pixel-rounded position from FollowPlayer with the exact one, just before
    // drawing.
    am_windoww = FTOM(am_framewidth);
    am_windowh = FTOM(am_frameheight);
    am_windowx = am_player->mo->x / 16 - am_windoww / 2;
    am_windowy = am_player->mo->y / 16 - am_windowh / 2;
    SetEdges();
  }
  // The overlay gets no background, so the view stays visible beneath it. In full screen the
  // backdrop and floors go in before the lines that lie on them.
  if (AM_Mode == 1) {
    M_Renderer.AM_GLAddRect(am_framewidth, am_frameheight, 0x080808);
    if (texturedautomap) M_Renderer.AM_DrawTexturedFloors();
  }
  if (automapgrid) DrawGrid();
  DrawWalls();
  DrawMarks();
  DrawPlayers();
  DrawThings();
  M_Renderer.AM_GLFlush();
}

}  // namespace quarn
