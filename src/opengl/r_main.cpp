/*
 * Turns a player's position and the display settings into the global view state the scene drawing
 * reads, then runs the stages of one frame. R_DrawPlayerView goes through R_RenderView to
 * R_SetupView, which loads the eye, angles and colour maps into globals, and to R_RenderScene,
 * which collects and draws from them. Console commands registered at start-up change the settings.
 * Those that touch the view size just raise viewrecalc, and the sizes and projections change when
 * R_ApplyViewSize runs. The remaining functions work out the screen's aspect and paint spans, the
 * disk icon and colour remaps on the 2D screens.
 */
#include "opengl/r_main.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/c_cmds.h"
#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/m_argv.h"
#include "base/m_defs.h"
#include "opengl/r_colormaps.h"
#include "opengl/r_data.h"
#include "base/w_wad.h"
#include "base/z_zone.h"
#include "opengl/gl_main.h"
#include "opengl/gl_render.h"
#include "opengl/gl_clipper.h"
#include "opengl/gl_tex.h"
#include "opengl/gl_walls.h"
#include "opengl/r_bsp.h"
#include "opengl/r_chasecam.h"
#include "opengl/r_plane.h"
#include "opengl/r_sky.h"
#include "opengl/r_things.h"
#include "opengl/i_displaymodes.h"
#include "opengl/r_intrpl.h"
#include "opengl/r_lightboost.h"
#include "opengl/r_ripple.h"
#include "play/d_player.h"
#include "play/p_map.h"
#include "play/p_mobj.h"
#include "play/r_defs.h"
#include "play/g_game.h"
#include "video/am_frame.h"
#include "video/v_video.h"

namespace quarn {

player_t* viewplayer = nullptr;
bool viewresetflag = false;
fixed_t viewz = 0;
angle_t viewangle = 0;
angle_t viewangleoffset = 0;
fixed_t viewsin = 0;
// Matches the zero viewangle above: the cosine of 0 is FRACUNIT and the sine is 0, so the pair is
// valid before the first set-up.
fixed_t viewcos = FRACUNIT;
int32_t viewextralight = 0;
int32_t viewfixedcolormapnum = 0;
const uint8_t* viewfixedcolormap = nullptr;
int32_t viewplayerlook = 0;
int32_t viewlook = 0;
int32_t viewlookabs = 0;
customcolormap_t* activecustomcolormap = nullptr;
// Raised once per R_SetupView, while renderframe goes up in R_DrawPlayerView: a direct call of
// R_RenderView gets a new stamp but keeps the frame number.
int32_t visitstamp = 1;
int32_t renderframe = 0;

int32_t viewwidth = 0;
int32_t viewheight = 0;
int32_t viewwindowx = 0;
int32_t viewwindowy = 0;
double relativeaspect = 1.0;
fixed_t viewprojection = 0;
fixed_t viewprojectiony = 0;
int32_t centerx = 0;
fixed_t centerxfrac = 0;
// Starts true because the sizes above are still zero and the first R_ApplyViewSize is due without
// any setting having changed.
bool viewrecalc = true;
int32_t* columnofs = nullptr;

// R_SetViewSize compares the wanted level with this one and asks for a recalculation just when
// they differ.
int32_t detaillevelinforce = 3;
int32_t diskiconheight = 0;
double detectedrelativeaspect = 1.0;

const char* const detaillevelnames[6] = {"LOWEST", "LOW", "MEDIUM", "NORMAL", "HIGH", "ULTRA"};

namespace {

// Owns the memory columnofs points into. Resizing can move it, so R_InitViewWindow takes the
// pointer again after each fill.
std::vector<int32_t> columnoffsets;

// The disk icon's picture: looked up once; a failed look-up is not repeated.
bool diskiconlooked = false;
int32_t diskiconlump = -1;

const char* BoolText(bool b) { return b ? "TRUE" : "FALSE"; }

// Steps of the renderer's start-up and shut-down that other parts of the
// renderer fill in.
void R_InitPointToAngle() {}
void R_InitLightTables() {}
// The BSP walk from the root and the things near the view.
void R_ResetClipperToView() { gly_ClipperSetViewRange(); }
// Nothing to walk before a level is loaded.
void R_WalkBSPRoot() {
  // The root is the last node, so the walk starts at numnodes - 1. A level with subsectors but no
  // nodes passes -1.
  if (numsubsectors > 0 && subsectors != nullptr && !glsegends.empty()) R_WalkBSPNode(numnodes - 1);
}

// The teleport pull-back, the chase camera and the earthquake move the eye.
void R_ApplyViewMovers(player_t* player) {
  // These run after the eye point is read from the player, because they shift those values rather
  // than set them from nothing.
  R_TeleportPullBack(player);
  R_ChaseCamera();
  R_EarthQuake(player);
}

// The colour-map number the sector under the eye asks for: its
// height-transfer sector's map below, above or between its planes; -1 none.
int32_t ViewSectorColormap(const mobj_t* mo) {
  // The sector comes from the map object's place, but the heights are compared with viewz, which
  // the view movers may have changed. With a transfer floor at 64 and a ceiling at 128, an eye at
  // 40 gets bottommap, at 150 topmap, and exactly at 64 or 128 midmap.
  if (mo->subsector == nullptr || mo->subsector->sector == nullptr) return -1;
  const int32_t h = mo->subsector->sector->heightsec;
  if (h < 0 || h >= numsectors || sectors == nullptr) return -1;
  const sector_t& s = sectors[h];
  if (s.floorheight > viewz) return s.bottommap;
  if (s.ceilingheight < viewz) return s.topmap;
  return s.midmap;
}

// Row n of the default colour map (the COLORMAP lump); nullptr when short.
const uint8_t* DefaultColormapRow(int32_t n) {
  // The length test covers the whole row: row 31 needs 32 x 256 = 8192 bytes and row 32 needs
  // 8448. The row sits in a ZT_CACHE block, which the cache commands free, so the pointer is
  // fetched anew for each view and must not be kept longer.
  const int32_t lump = W_CheckNumForName("COLORMAP");
  if (lump < 0 || n < 0 || W_LumpLength(lump) < (n + 1) * 256) return nullptr;
  return static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZT_CACHE)) + n * 256;
}

// The eye point, the angle, extra light, look and fixed colour map from the
// player record and its map object; the view movers; the colour maps.
void R_ReadPlayerView(player_t* player) {
  // Without a player or map object the eye point, look and colour maps of the previous view stay
  // in force. The angle is then the bare offset R_SetupView has just stored.
  if (player == nullptr || player->mo == nullptr) return;
  const mobj_t* mo = player->mo;
  viewx = mo->x;
  viewy = mo->y;
  // The sideways look is a byte of a turn.
  viewangle = mo->angle + (static_cast<angle_t>(static_cast<uint8_t>(player->lookangle)) << 24) + viewangleoffset;
  viewextralight = player->weaponlight;
  viewz = player->eyez;
  viewplayerlook = player->lookdir;
  viewfixedcolormapnum = player->viewcolormap;
  // Must come after viewz is set and before ViewSectorColormap, which picks the map by the final
  // eye height.
  R_ApplyViewMovers(player);
  const int32_t map = ViewSectorColormap(mo);
  activecustomcolormap = map >= 0 ? R_CustomColormapByNumber(map) : nullptr;
  viewfixedcolormap = nullptr;
  if (viewfixedcolormapnum != 0) {
    // A custom table is sure of 32 rows only, so number 32 is limited to row 31 there. The default
    // map takes the number as it is, and 32 reads the row starting at byte 8192.
    if (activecustomcolormap != nullptr && activecustomcolormap->table != nullptr)
      viewfixedcolormap = activecustomcolormap->table + ClampInt(viewfixedcolormapnum, 0, 31) * 256;
    else
      viewfixedcolormap = DefaultColormapRow(viewfixedcolormapnum);
  }
}

// ---- Console commands ----

// A boolean setting: the word (with the current value as default) and the
// setting's line; a change sets viewrecalc when asked.
void BoolCommand(const char* name, bool& setting, const std::string& word, bool recalc) {
  // An empty word just prints the setting. Giving the value already in force changes nothing, so
  // it does not ask for a new view size either.
  if (!word.empty()) {
    const bool value = C_BoolEval(word, setting);
    if (value != setting) {
      setting = value;
      if (recalc) viewrecalc = true;
    }
  }
  PrintFormatted("Current setting: %s = %s.\r\n", name, BoolText(setting));
}

void CmdZAxisShift(const std::string& p1, const std::string&) { BoolCommand("zaxisshift", zaxisshift, p1, true); }
void CmdWidescreen(const std::string& p1, const std::string&) {
  BoolCommand("widescreensupport", widescreensupport, p1, true);
}
void CmdExcludeWidescreenPlayerSprites(const std::string& p1, const std::string&) {
  BoolCommand("excludewidescreenplayersprites", excludewidescreenplayersprites, p1, true);
}
// Passes false, as do the next two commands: nothing R_ApplyViewSize computes depends on these
// flags.
void CmdUse32BitFuzzEffect(const std::string& p1, const std::string&) {
  BoolCommand("use32bitfuzzeffect", use32bitfuzzeffect, p1, false);
}
void CmdDiher8BitTransparency(const std::string& p1, const std::string&) {
  BoolCommand("diher8bittransparency", diher8bittransparency, p1, false);
}
void Cmd32BitTexturePaletteEffects(const std::string& p1, const std::string&) {
  BoolCommand("32bittexturepaletteeffects", texture32bitpaletteeffects, p1, false);
}

void CmdUseExternalTextures(const std::string& p1, const std::string&) {
  if (!p1.empty()) {
    const bool value = C_BoolEval(p1, useexternaltextures);
    if (value != useexternaltextures) {
      useexternaltextures = value;
      // Textures already cached were made under the old setting. Dropping them lets the change
      // show on the next use, and doing it only on a real change spares a needless reload.
      gly_ClearTextureCache();
    }
  }
  PrintFormatted("Current setting: useexternaltextures = %s.\r\n", BoolText(useexternaltextures));
}

void CmdExtremeFlatFiltering(const std::string& p1, const std::string&) {
  if (!p1.empty()) {
    const std::string word = UpperCaseAscii(p1);
    // EXTREME and NORMAL are the words the command prints, so its own output can be typed back in
    // any letter case. Other words are tried as a boolean.
    if (word == "EXTREME")
      extremeflatfiltering = true;
    else if (word == "NORMAL")
      extremeflatfiltering = false;
    else
      extremeflatfiltering = C_BoolEval(p1, extremeflatfiltering);
  }
  PrintFormatted("Current setting: extremeflatfiltering = %s.\r\n", extremeflatfiltering ? "EXTREME" : "NORMAL");
}

void CmdForcedAspect(const std::string& p1, const std::string& p2) {
  if (!p1.empty()) {
    // A ratio typed with a space arrives as two words: "16:" and "9" are joined to "16: 9", and
    // R_GetForcedAspect trims both halves. The text is printed as typed, since it becomes a number
    // only when that function next runs.
    forcedaspect = p2.empty() ? p1 : p1 + " " + p2;
    viewrecalc = true;
  }
  PrintFormatted("Current setting: forcedaspect = %s.\r\n", forcedaspect);
}

// The six level commands: the boolean is whether the level is the command's
// own; a changed word sets the listed level and applies the allowed range.
struct levelcommand_t {
  const char* name;
  int32_t level;     // set by true
  int32_t otherwise;  // set by false
};
// The index of an entry equals its level, and LevelCommand is called with that index. Turning off
// "hires" at level 4 gives 3, and turning off "ultrares" at level 5 gives 4.
constexpr levelcommand_t kLevelCommands[6] = {
    {"lowestres", 0, 2}, {"lowres", 1, 2}, {"mediumres", 2, 3},
    {"normalres", 3, 2}, {"hires", 4, 3},  {"ultrares", 5, 4},
};

void LevelCommand(int32_t which, const std::string& word) {
  const levelcommand_t& c = kLevelCommands[which];
  const bool current = detaillevel == c.level;
  if (!word.empty()) {
    // The word is compared with whether this level is current, so "lowres false" at level 3 is no
    // change and leaves level 3 alone.
    const bool value = C_BoolEval(word, current);
    if (value != current) {
      detaillevel = value ? c.level : c.otherwise;
      R_SetViewSize();
    }
  }
  // Worked out again because R_SetViewSize may have moved the level. With high details not
  // allowed, "hires true" ends at 0 or 2 and reports FALSE.
  const bool now = detaillevel == c.level;
  PrintFormatted("Current setting: %s = %s.\r\n", c.name, BoolText(now));
  if (which == 5) PrintText(now ? "true.\r\n" : "false.\r\n");
}

void CmdLowestRes(const std::string& p1, const std::string&) { LevelCommand(0, p1); }
void CmdLowRes(const std::string& p1, const std::string&) { LevelCommand(1, p1); }
void CmdMediumRes(const std::string& p1, const std::string&) { LevelCommand(2, p1); }
void CmdNormalRes(const std::string& p1, const std::string&) { LevelCommand(3, p1); }
void CmdHiRes(const std::string& p1, const std::string&) { LevelCommand(4, p1); }
void CmdUltraRes(const std::string& p1, const std::string&) { LevelCommand(5, p1); }

bool ValidDetailLevel(int32_t level) { return level >= 0 && level <= 5; }

void CmdDetailLevel(const std::string& p1, const std::string&) {
  if (!p1.empty()) {
    const std::string word = UpperCaseAscii(p1);
    int32_t level = -1;
    for (int32_t i = 0; i < 6; ++i)
      if (word == detaillevelnames[i]) level = i;
    // Text that is neither a name nor a number falls back to the current level, which the next
    // test treats as no change. "4" selects HIGH, while "7" is refused.
    if (level < 0) level = TextToIntDef(p1, detaillevel);
    // A number past the named levels is refused: the names are printed by it.
    if (ValidDetailLevel(level) && level != detaillevel) {
      detaillevel = level;
      R_SetViewSize();
    }
  }
  PrintFormatted("Current setting: detailLevel = %s.\r\n",
                 detaillevelnames[ValidDetailLevel(detaillevel) ? detaillevel : 3]);
}

void CmdFullScreen(const std::string& p1, const std::string&) {
  if (!p1.empty()) {
    const bool value = C_BoolEval(p1, gl_fullscreen);
    if (value != gl_fullscreen) GL_ChangeFullScreen(value);
  }
  // Reads gl_fullscreen after the switch, so the line tells the mode in force rather than the one
  // asked for.
  PrintText(gl_fullscreen ? "Current setting: fullscreen = true.\r\n" : "Current setting: fullscreen = false.\r\n");
}

void CmdScreenWidth(const std::string&, const std::string&) {
  PrintFormatted("ScreenWidth = %d.\r\n", gl_screenwidth);
}
void CmdScreenHeight(const std::string&, const std::string&) {
  PrintFormatted("ScreenHeight = %d.\r\n", gl_screenheight);
}

void CmdClearCache(const std::string&, const std::string&) {
  gly_ClearTextureCache();
  // Equal bounds free the blocks of that one tag and leave other zone memory alone.
  Z_FreeTags(ZT_CACHE, ZT_CACHE);
  PrintText("Texture cache clear\r\n");
}

// Lighter than clearcache: it frees the ZT_CACHE zone blocks and does not call
// gly_ClearTextureCache.
void CmdResetCache(const std::string&, const std::string&) {
  Z_FreeTags(ZT_CACHE, ZT_CACHE);
  PrintText("Texture cache reset\r\n");
}

// The name is printed before the step runs, so if start-up stops, the last name on the console is
// the step that was under way.
template <class F>
void InitStep(const char* name, F step) {
  PrintFormatted("%s\r\n", name);
  step();
}

// The line break comes before the name here, which is why R_ShutDown prints a closing one after
// its last step.
template <class F>
void ShutDownStep(const char* name, F step) {
  PrintFormatted("\r\n%s", name);
  step();
}

}  // namespace

// ---------------------------------------------------------------------------
// Start-up and shut-down
// ---------------------------------------------------------------------------

void R_Init() {
  // Stores the detected aspect that R_GetRelativeAspect falls back on, and registers the
  // widescreen and forced-aspect commands, which is why they are missing from the list below.
  InitStep("R_InitAspect", R_InitAspect);
  InitStep("R_InitData", R_InitData);
  InitStep("R_InitCustomColormaps", R_InitCustomColormaps);
  InitStep("R_InitRippleEffects", R_InitRippleEffects);
  InitStep("R_InitInterpolations", R_InitInterpolations);
  InitStep("R_InitPointToAngle", R_InitPointToAngle);
  InitStep("R_InitTables", R_InitTables);
  // Brings the level from the settings into the allowed range. It computes no sizes: viewwidth and
  // columnofs stay empty until R_ApplyViewSize.
  InitStep("R_SetViewSize", R_SetViewSize);
  InitStep("R_InitLightTables", R_InitLightTables);
  InitStep("R_InitSkyMap", R_InitSkyMap);
  InitStep("R_InitTranslationsTables", R_InitTranslationsTables);
  InitStep("R_InitPrecalc", R_InitPrecalc);

  // Names separated by commas in one string share a handler.
  C_AddCmd("zaxisshift", CmdZAxisShift);
  C_AddCmd("lowestres, lowestresolution", CmdLowestRes);
  C_AddCmd("lowres, lowresolution", CmdLowRes);
  C_AddCmd("mediumres, mediumresolution", CmdMediumRes);
  C_AddCmd("normalres, normalresolution", CmdNormalRes);
  C_AddCmd("hires, hiresolution", CmdHiRes);
  C_AddCmd("ultrares, ultraresolution", CmdUltraRes);
  C_AddCmd("detaillevel, displayresolution", CmdDetailLevel);
  C_AddCmd("fullscreen", CmdFullScreen);
  C_AddCmd("extremeflatfiltering", CmdExtremeFlatFiltering);
  C_AddCmd("32bittexturepaletteeffects, use32bittexturepaletteeffects", Cmd32BitTexturePaletteEffects);
  C_AddCmd("useexternaltextures", CmdUseExternalTextures);
  C_AddCmd("use32bitfuzzeffect", CmdUse32BitFuzzEffect);
  C_AddCmd("diher8bittransparency", CmdDiher8BitTransparency);
  C_AddCmd("screenwidth", CmdScreenWidth);
  C_AddCmd("screenheight", CmdScreenHeight);
  C_AddCmd("clearcache, cleartexturecache", CmdClearCache);
  C_AddCmd("resetcache, resettexturecache", CmdResetCache);
  C_AddCmd("lightboostfactor", C_CmdLightBoostFactor);
}

void R_ShutDown() {
  ShutDownStep("R_ShutDownLightBoost", R_ShutDownLightBoost);
  ShutDownStep("R_ShutDownInterpolation", R_ShutDownInterpolation);
  ShutDownStep("R_ShutDownPrecalc", R_ShutDownPrecalc);
  ShutDownStep("R_ShutDownCustomColormaps", R_ShutDownCustomColormaps);
  ShutDownStep("R_ShutDownSprites", R_ShutDownSprites);
  ShutDownStep("R_FreeMemory", R_FreeMemory);
  ShutDownStep("R_ShutDownOpenGL", R_ShutDownOpenGL);
  PrintText("\r\n");
  // columnofs points into this vector, so it is cleared together with it and cannot be left
  // pointing at released memory.
  columnoffsets.clear();
  columnoffsets.shrink_to_fit();
  columnofs = nullptr;
}

// ---------------------------------------------------------------------------
// The view
// ---------------------------------------------------------------------------

void R_DrawPlayerView(player_t* player) {
  ++renderframe;
  R_RenderView(player);
}

void R_RenderView(player_t* player) {
  R_SetupView(player);
  R_RenderScene();
}

// The plane and sprite lists are emptied before the walk fills them for this view, and the clipper
// range is set before the walk relies on it. The walk and the nearby things must both be finished
// before gly_RenderSceneLists draws what they collected.
void R_RenderScene() {
  R_ResetPlaneHash();
  R_ClearVisSprites();
  gly_BeginFrameScene();
  // Repeated between the long stages so that network traffic is served during a slow frame instead
  // of waiting for its end.
  NetUpdate();
  R_ResetClipperToView();
  R_WalkBSPRoot();
  R_AddNearbyThings();
  NetUpdate();
  gly_RenderSceneLists();
  NetUpdate();
  gly_EndFrameScene();
  NetUpdate();
}

void R_SetViewResetFlag() { viewresetflag = true; }

void R_SetupView(player_t* player) {
  viewplayer = player;
  viewresetflag = false;
  // The angle to use when there is no player to read. R_ReadPlayerView otherwise replaces it with
  // the full sum, offset included.
  viewangle = viewangleoffset;
  R_ReadPlayerView(player);
  // The play code measures the crash sound's distance from this point.
  viewposx = viewx;
  viewposy = viewy;
  // Looking up or down applies to the straight-ahead view. A view turned by viewangleoffset, such
  // as a side screen, is drawn level, while viewplayerlook still keeps the player's value.
  if (zaxisshift && viewangleoffset == 0) {
    viewlook = viewplayerlook;
    viewlookabs = viewplayerlook < 0 ? -viewplayerlook : viewplayerlook;
  } else {
    viewlook = 0;
    viewlookabs = 0;
  }
  // Makes sure the sine table exists even when a view is set up before R_Init. Later calls cost
  // next to nothing.
  R_InitTables();
  // The top 16 bits of the angle are the index. A quarter turn, 0x40000000, gives 16384: sine
  // 65536 and cosine 0. The largest index, 65535, still fits the cosine because the table is a
  // quarter turn longer.
  viewsin = sinetable65536[viewangle >> 16];
  viewcos = cosinetable65536[viewangle >> 16];
  ++visitstamp;
}

void R_SetViewAngleOffset(angle_t angle) { viewangleoffset = angle; }

void R_SetViewSize() {
  // A level outside the named ones (from the settings file) is not kept.
  if (!ValidDetailLevel(detaillevel)) detaillevel = 3;
  int32_t level = detaillevel;
  // The low limit is applied first, and the high limit then picks a level that respects it. Level
  // 0 becomes 2 when low details are off. Level 5 without high details becomes 0 if low details
  // are allowed, else 2.
  if (!allowlowdetails && level < 2) level = 2;
  if (!allowhidetails && level > 3) level = allowlowdetails ? 0 : 2;
  // The corrected level goes back into the setting, so the commands report what is really used.
  detaillevel = level;
  if (level != detaillevelinforce) {
    detaillevelinforce = level;
    viewrecalc = true;
  }
}

// Example for 1920 x 1080 with a relative aspect of 4/3: centerx is 960, viewprojection is 960 /
// (4/3) = 720 in 16.16, and viewprojectiony is 1080 x 960 x 320 / 200 / 1920 = 864 in 16.16. The
// request is cleared first, so a change made later asks for another run.
void R_ApplyViewSize() {
  viewrecalc = false;
  viewwidth = gl_screenwidth;
  viewheight = gl_screenheight;
  centerx = viewwidth / 2;
  centerxfrac = static_cast<fixed_t>(static_cast<uint32_t>(centerx) << 16);
  relativeaspect = R_GetRelativeAspect();
  viewprojection = static_cast<fixed_t>(std::nearbyint(centerx / relativeaspect * 65536.0));
  // 64 bits are needed because the product outgrows 32 at large sizes: 4320 x 3840 x 320 is over
  // five thousand million. A zero width gives 0 instead of a division by zero.
  const int64_t py = viewwidth > 0 ? (int64_t{gl_screenheight} * centerx * 320 / 200) / viewwidth : 0;
  viewprojectiony = static_cast<fixed_t>(static_cast<uint32_t>(py) << 16);
  R_InitViewWindow(viewwidth);
}

// ---------------------------------------------------------------------------
// Aspect
// ---------------------------------------------------------------------------

double R_DetectRelativeAspect() {
  // With no larger mode found, 640 x 480 stands and the result is 1.0.
  int32_t bestw = 640, besth = 480;
  if (I_DisplayModeSource != nullptr) {
    int32_t w, h, bpp;
    // The source ends the list by returning false. The bound stops the loop if it never does.
    for (int32_t i = 0; i < 100000 && I_DisplayModeSource(i, w, h, bpp); ++i) {
      if (w <= 640 || h <= 480 || bpp != 32) continue;
      // A mode wins only if it is no smaller in both directions than the best so far, so the order
      // of the list matters. After 1920 x 1080, a 1600 x 1200 mode is passed over for its width.
      // 1920 x 1080 gives 1.778 / 1.333 = 1.333, and 1280 x 1024 gives 0.9375, raised to 1.0.
      if (w >= bestw && h >= besth) {
        bestw = w;
        besth = h;
      }
    }
  }
  const double aspect = (static_cast<double>(bestw) / besth) / (4.0 / 3.0);
  return aspect < 1.0 ? 1.0 : aspect > 2.0 ? 2.0 : aspect;
}

void R_InitAspect() {
  detectedrelativeaspect = R_DetectRelativeAspect();
  C_AddCmd("widescreen, widescreensupport", CmdWidescreen);
  C_AddCmd("excludewidescreenplayersprites", CmdExcludeWidescreenPlayerSprites);
  C_AddCmd("forcedaspect", CmdForcedAspect);
}

double R_GetForcedAspect() {
  // "16:9" and "16/9" both give 1.7777778, and text without a separator is read as one number. A
  // zero or negative second half gives 0, which means no forced aspect.
  const size_t cut = forcedaspect.find_first_of(":/");
  double aspect;
  if (cut != std::string::npos) {
    const float a = static_cast<float>(TextToFloat(TrimText(forcedaspect.substr(0, cut))));
    const float b = static_cast<float>(TextToFloat(TrimText(forcedaspect.substr(cut + 1))));
    aspect = b > 0 ? static_cast<double>(a / b) : 0.0;
  } else {
    aspect = static_cast<float>(TextToFloat(TrimText(forcedaspect)));
  }
  // Written as a negation so that a value that is not a number is turned into 0 too. Ratios below
  // 1, such as "9:16", also count as none.
  if (!(aspect >= 1.0)) aspect = 0;
  // After this the text holds a single number, so later calls take the branch without a separator
  // and arrive at the same value.
  forcedaspect = FloatToDotText(static_cast<float>(aspect));
  return aspect;
}

double R_GetRelativeAspect() {
  // Returns before the forced text is parsed, so that text stays as typed while widescreen is off.
  if (!widescreensupport) return 1.0;
  const double forced = R_GetForcedAspect();
  // A forced value is a plain width over height and is divided by 4:3 here, while the detected one
  // already is relative. A forced 1.7777778 gives 1.333, and a forced 1.25 gives 0.9375, which is
  // raised to 1.0.
  const double aspect = forced >= 1.0 ? forced / (4.0 / 3.0) : detectedrelativeaspect;
  return aspect < 1.0 ? 1.0 : aspect > 2.0 ? 2.0 : aspect;
}

// ---------------------------------------------------------------------------
// View window and 2D helpers
// ---------------------------------------------------------------------------

void R_InitViewWindow(int32_t width) {
  // Centres the window: 640 columns on an 800-pixel screen start at 80, and columnofs then runs
  // from 80 to 719. R_ApplyViewSize passes the full screen width, which gives 0.
  viewwindowx = (gl_screenwidth - width) / 2;
  viewwindowy = 0;
  columnoffsets.assign(static_cast<size_t>(width > 0 ? width : 0), 0);
  for (int32_t i = 0; i < width; ++i) columnoffsets[static_cast<size_t>(i)] = viewwindowx + i;
  columnofs = columnoffsets.empty() ? nullptr : columnoffsets.data();
}

void R_FillScreenSpan(int32_t screen, int32_t offset, int32_t count, uint8_t colour) {
  if (screen < 0 || screen >= NUMSCREENS || offset < 0 || count <= 0) return;
  const int64_t size = int64_t{V_GetScreenWidth(screen)} * V_GetScreenHeight(screen);
  if (offset >= size) return;
  // A span running past the end is cut, not refused: on a 320 x 200 screen, offset 63990 with
  // count 20 fills the last 10 pixels.
  if (offset + count > size) count = static_cast<int32_t>(size - offset);
  // Screen 0 is the 32-bit layer, so the colour goes through the palette first. The other screens
  // hold palette indices and take the byte as it is.
  if (screen == 0) {
    if (V_Layer32 == nullptr) return;
    std::fill_n(V_Layer32 + offset, count, V_Palette32[colour]);
  } else if (V_Screens[screen] != nullptr) {
    std::memset(V_Screens[screen] + offset, colour, static_cast<size_t>(count));
  }
}

void R_FillViewWindow(uint8_t colour) {
  // The view window in layer pixels: it spans the whole layer, one span.
  R_FillScreenSpan(0, 0, V_GetScreenWidth(0) * V_GetScreenHeight(0), colour);
}

// Puts back what screen 1 holds by converting its indices to layer colours. One index serves both
// screens, so they need the same width for a span to land in the same place, and the end is
// limited to the smaller of the two.
void R_EraseScreenSpan(int32_t offset, int32_t count) {
  if (V_Layer32 == nullptr || V_Screens[1] == nullptr || offset < 0 || count <= 0) return;
  const int64_t size = int64_t{V_GetScreenWidth(1)} * V_GetScreenHeight(1);
  const int64_t layer = int64_t{V_GetScreenWidth(0)} * V_GetScreenHeight(0);
  const int64_t end = std::min<int64_t>(std::min(size, layer), int64_t{offset} + count);
  for (int64_t i = offset; i < end; ++i) V_Layer32[i] = V_Palette32[V_Screens[1][i]];
}

void R_RefreshViewBorder() {
  // After R_ApplyViewSize the view is as wide as the screen and there is no border to draw. The
  // copy is for a narrower view, in a level with the automap off.
  if (viewwidth >= gl_screenwidth || gamestate != GS_LEVEL || AM_Mode != 0) return;
  V_CopyScreenMasked(1, 0, 0, 0, -1);
}

void R_DrawDiskIcon() {
  // Cleared first so that each early return reports no rows taken.
  diskiconheight = 0;
  if (!displaydiskbusyicon) return;
  if (!diskiconlooked) {
    diskiconlooked = true;
    auto find = [](const char* name) { return V_LumpSource.numforname != nullptr ? V_LumpSource.numforname(name) : -1; };
    if (M_CDROMMode()) diskiconlump = find("STCDROM");
    // Also the fallback when the CD-ROM picture was wanted but not found.
    if (diskiconlump < 0) diskiconlump = find("STDISK");
  }
  if (diskiconlump < 0) return;
  const patchref_t picture = V_CacheLumpNum(diskiconlump);
  // Ends two pixels short of the right edge of the 320-wide virtual screen: a picture 16 wide
  // covers columns 302 to 317. If it is 15 high, diskiconheight becomes 18, which covers its top
  // margin of 2 and one row below.
  V_DrawPatchAt(318 - V_PatchWidth(picture), 2, 0, picture, true);
  diskiconheight = V_PatchHeight(picture) + 3;
}

void R_ResetDiskIcon() { diskiconheight = 0; }

void R_ForgetDiskIcon() {
  diskiconlooked = false;
  diskiconlump = -1;
  diskiconheight = 0;
}

void* R_CachePlayPal(int32_t tag) {
  const int32_t lump = W_CheckNumForName("PLAYPAL");
  // 768 bytes are one palette of 256 colours at 3 bytes each, so a shorter lump is treated as
  // missing.
  if (lump < 0 || W_LumpLength(lump) < 768) return nullptr;
  return W_CacheLumpNum(lump, tag);
}

void R_RemapScreenArea(int32_t offset, int32_t count, int32_t screen, int32_t level) {
  // Screen 0 is refused because the remap needs palette indices, and the layer holds 32-bit
  // colours.
  if (screen < 1 || screen >= NUMSCREENS || V_Screens[screen] == nullptr || offset < 0 || count <= 0) return;
  const int32_t lump = W_CheckNumForName("COLORMAP");
  if (lump < 0) return;
  level = ClampInt(level, 0, 31);
  if (W_LumpLength(lump) < (level + 1) * 256) return;
  const uint8_t* row = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZT_CACHE)) + level * 256;
  const int64_t size = int64_t{V_GetScreenWidth(screen)} * V_GetScreenHeight(screen);
  const int64_t end = std::min<int64_t>(size, int64_t{offset} + count);
  uint8_t* s = V_Screens[screen];
  // Each byte is replaced in place by its entry in the row, so a second call over the same area
  // maps the already mapped values again.
  for (int64_t i = offset; i < end; ++i) s[i] = row[s[i]];
}

}  // namespace quarn
