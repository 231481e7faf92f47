// The start-up sequence and the wiring of the engine core's services.
#include "glquarn/d_main.h"
#include "glquarn/d_testinput.h"

#include <cctype>
#include <memory>

#include "base/c_cmds.h"
#include "base/c_con.h"
#include "base/c_utils.h"
#include "base/d_datafiles.h"
#include "base/d_net.h"
#include "base/d_switches.h"
#include "base/i_input.h"
#include "base/i_io.h"
#include "base/i_net.h"
#include "base/i_startup.h"
#include "base/i_system.h"
#include "base/m_argv.h"
#include "base/m_defs.h"
#include "base/m_misc.h"
#include "base/m_rnd.h"
#include "base/mt_utils.h"
#include "base/tables.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/z_zone.h"
#include "definitions/deh_main.h"
#include "definitions/info.h"
#include "definitions/sc_actordef.h"
#include "definitions/sc_evaluate.h"
#include "definitions/sc_sndinfo.h"
#include "definitions/sc_states.h"
#include "opengl/am_map_gl.h"
#include "opengl/gl_main.h"
#include "opengl/gl_render.h"
#include "opengl/gl_tex.h"
#include "opengl/i_displaymodes.h"
#include "opengl/mdl_dllmodel.h"
#include "opengl/mdl_i3d.h"
#include "opengl/r_intrpl.h"
#include "opengl/r_data.h"
#include "opengl/r_sky.h"
#include "opengl/r_things.h"
#include "opengl/r_main.h"
#include "opengl/r_ripple.h"
#include "opengl/t_main.h"
#include "play/d_player.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "play/info_random.h"
#include "play/p_actions.h"
#include "play/p_inter.h"
#include "play/p_levelinfo.h"
#include "play/p_map.h"
#include "play/p_mobj.h"
#include "play/p_saveg.h"
#include "play/p_setup.h"
#include "play/p_spec.h"
#include "play/p_terrain.h"
#include "play/p_tick.h"
#include "play/p_user.h"
#include "racing/quarn_actions.h"
#include "racing/quarn_carphysics.h"
#include "racing/quarn_cars.h"
#include "racing/quarn_driver.h"
#include "racing/quarn_hud.h"
#include "racing/quarn_mapdata.h"
#include "racing/quarn_mapflats.h"
#include "racing/quarn_palette.h"
#include "racing/quarn_path.h"
#include "racing/quarn_race.h"
#include "racing/quarn_records.h"
#include "racing/quarn_sounds.h"
#include "racing/quarn_intermission.h"
#include "racing/quarn_xlat_wad.h"
#include "screens/am_map.h"
#include "screens/d_strings.h"
#include "screens/e_end.h"
#include "screens/f_finale.h"
#include "screens/f_wipe.h"
#include "screens/m_tga.h"
#include "screens/hu_stuff.h"
#include "screens/m_menu.h"
#include "screens/mn_drawmodel.h"
#include "screens/st_stuff.h"
#include "video/m_fonts.h"
#include "video/v_display.h"
#include "video/v_video.h"
#include "scripting/ps_dll.h"
#include "scripting/ps_main.h"
#include "scripting/psi_globals.h"
#include "scripting/psi_overlay.h"
#include "sound/s_sound.h"
#include "sound/sounds.h"
#include "base/d_services.h"
#include "definitions/sc_services.h"
#include "play/p_services.h"
#include "screens/m_services.h"

namespace quarn {

// The five start values and autostart are gathered from the switches by D_ReadFirstGameSwitches
// and D_ReadWarp, may be replaced by a net game's values in CheckNetGame, and are used at last by
// StartFirstActivity. Skill and race mode count from 0 here although their switches count from 1,
// so the default mode 1 is what "-gametype 2" asks for.
uint8_t startskill = sk_medium;
uint8_t startracemode = 1;
int32_t startepisode = 1;
int32_t startmap = 1;
int32_t starttransmission = 0;
// True means that StartFirstActivity begins a game instead of the title sequence. The switches for
// skill, game type, episode, warp and recording set it, and so can the net game set-up.
bool autostart = false;
// D_EngineMain calls this right after D_WireServices and before the other start-up steps, so a
// hook can replace entries of the service tables before they are used. It has to be set before
// D_EngineMain runs; null skips it.
void (*D_EngineWiredHook)() = nullptr;
// Zone size in megabytes as settled by StartZone, after the minimum for the screen and "-zone"
// have been applied.
int32_t zonemegabytes = 0;

namespace {

// M_ParamIndex answers 0 for a switch that is absent, so a found switch has an index of at least
// 1.
bool Has(const char* name) { return M_ParamIndex(name) > 0; }

// The value after a switch, when one follows it.
bool ValueOf(const char* name, std::string& value) {
  // The last argument has nothing after it and so counts as having no value. With argcount 3 and
  // "-skill" at index 1, 1 < 2 holds and index 2 is the value; with "-skill" at index 2 the result
  // is false. On false the caller's string keeps what it held, which lets one string serve several
  // calls in a row.
  const int32_t p = M_ParamIndex(name);
  if (p == 0 || p >= argcount - 1) return false;
  value = argtable[p + 1];
  return true;
}

// With neither switch given the flag keeps its value, so a loaded setting survives. With both
// given the off switch wins, because it is tested last.
void SetIf(const char* on, const char* off, bool& flag) {
  if (Has(on)) flag = true;
  if (Has(off)) flag = false;
}

// ---- Services handed to the engine core ----

int32_t VNumForName(const std::string& name) { return W_CheckNumForName(name); }
// A number outside the directory gives a default-made reference instead of reaching
// W_CacheLumpNum, so callers may pass on the -1 of a failed name look-up.
patchref_t VCacheLumpNum(int32_t lump) {
  patchref_t ref;
  if (lump < 0 || lump >= W_NumLumps()) return ref;
  // Pictures of the 2D layer stay: the fonts keep pointing at theirs.
  ref.data = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZT_STATIC));
  ref.size = W_LumpLength(lump);
  return ref;
}
std::string VNameOfNum(int32_t lump) { return char8tostring(W_GetNameForNum(lump)); }

int32_t LumpCheckNum(const std::string& name, int32_t mask) { return W_CheckNumForName(name, mask); }
std::string LumpName(int32_t lump) { return char8tostring(W_GetNameForNum(lump)); }

void RandomError(const char* message) { I_ErrorUnlessDevparmPlain(message); }
bool WindowInactive() { return windowinactive; }
void CheckDemoStatus() { G_CheckDemoStatus(); }
void SetCurrentSkill(int32_t skill) { currentskill = static_cast<uint8_t>(skill); }
bool NetGame() { return netgame; }
void SetTicStart(int32_t fractics) { interpolationticstart = fractics; }
void SetFraction(int32_t fraction) { interpolationfraction = fraction; }
bool AdvanceTitle() { return advancetitle; }
uint8_t ShiftChar(uint8_t c) { return HU_ShiftChar(c); }

// Whole milliseconds, rounded down, until I_GetTicCount reaches the tic: it
// does at I_GetSeconds = tic / 35, so a sleep of this long never passes it.
int32_t MillisecondsToTic(int32_t tic) {
  // Tic 70 is due at 2 s. At 1.9955 s there are 4.5 ms left, which the cast cuts to 4; waiting 5
  // would overshoot the tic. A tic already due gives a negative difference and so 0.
  const long double left = static_cast<long double>(tic) / 35 - I_GetSeconds();
  return left > 0 ? static_cast<int32_t>(left * 1000) : 0;
}

// G_GetNetGameFlags fills the structure first and the two screen states are written afterwards, so
// the values held by the program stand whatever that call left in these fields.
void NetGameFlags(netgameflags_t& flags) {
  G_GetNetGameFlags(flags);
  flags.oldgamestate = oldgamestate;
  flags.wipegamestate = wipegamestate;
}

// ---- Start-up steps ----

}  // namespace

// These flags are assigned, not just raised: without its switch a flag becomes false whatever it
// held before. Deathmatch differs, as it keeps its value when neither switch is given. ReadTimer
// tests deathmatch, so this has to run before it.
void D_ReadGameSwitches() {
  nomonsters = Has("-nomonsters");
  respawnparm = Has("-respawn");
  fastparm = Has("-fast");
  devparm = Has("-devparm");
  debugmode = Has("-debugmode");
  I_StartupProgress(6);
  // Tested before "-deathmatch", so with both switches given the value is 2.
  if (Has("-altdeath"))
    deathmatch = 2;
  else if (Has("-deathmatch"))
    deathmatch = 1;
}

// The speeds are scaled in place, so a second call would scale the already scaled values again. It
// has to run once, before tic commands are built from these tables.
void D_ReadTurbo() {
  const int32_t p = M_ParamIndex("-turbo");
  if (p == 0) return;
  // A "-turbo" without a number, or with text that is not one, means 200 percent. The range is
  // then held to 10..200: "-turbo 500" gives 200 and "-turbo 5" gives 10.
  int32_t scale = p < argcount - 1 ? TextToIntDef(argtable[p + 1], 200) : 200;
  scale = ClampInt(scale, 10, 200);
  PrintFormatted(" turbo scale: %d\r\n", scale);
  for (int32_t i = 0; i < 2; ++i) {
    // The product is formed as an int and divided before it is narrowed, so it cannot overflow on
    // the way. The result must fit a signed byte: at 200 percent a speed of 50 becomes 100, and 63
    // is the largest that still fits. The division cuts toward zero, so 25 at 50 percent becomes
    // 12.
    forwardmove[i] = static_cast<int8_t>(forwardmove[i] * scale / 100);
    sidemove[i] = static_cast<int8_t>(sidemove[i] * scale / 100);
  }
}

// The values are reset first, so the outcome depends on the switches alone and not on an earlier
// call. D_ReadWarp runs much later in the start-up and replaces the episode and map chosen here.
void D_ReadFirstGameSwitches() {
  startskill = sk_medium;
  startepisode = 1;
  startmap = 1;
  starttransmission = 0;
  autostart = false;
  std::string v;
  if (ValueOf("-skill", v)) {
    // Just the first character counts, and it counts from 1: "-skill 4" gives '4' - '1' = 3.
    // "-gametype" below works the same way.
    startskill = static_cast<uint8_t>(v[0] - '1');
    autostart = true;
  }
  startracemode = 1;
  if (ValueOf("-gametype", v)) {
    startracemode = static_cast<uint8_t>(v[0] - '1');
    autostart = true;
  }
  if (ValueOf("-episode", v)) {
    startepisode = TextToInt(v);
    // An episode chosen by itself starts at its first map; "-warp" is the switch that names both.
    startmap = 1;
    autostart = true;
  }
  // The gearbox choice does not set autostart, so by itself it starts no game. It takes effect
  // when another switch or a net game does.
  if (ValueOf("-transmission", v)) starttransmission = TextToInt(v);
}

static void ReadTimer() {
  // No level ends on time; the notices tell what the switches ask for.
  std::string v;
  // Deathmatch must already have been read by D_ReadGameSwitches, since both notices are limited
  // to it.
  if (deathmatch != 0 && ValueOf("-timer", v)) {
    const int32_t minutes = TextToInt(v);
    PrintFormatted("Levels will end after %d minute%s\r\n", minutes, minutes > 1 ? "s" : "");
  }
  if (deathmatch != 0 && Has("-avg")) PrintText("Levels will end after 20 minutes\r\n");
}

void D_ReadDisplaySwitches() {
  if (Has("-fullscreen")) gl_fullscreen = true;
  // Tested after "-fullscreen", so the windowed switches win when both kinds are given.
  if (Has("-nofullscreen") || Has("-windowed")) gl_fullscreen = false;
  SetIf("-zaxisshift", "-nozaxisshift", zaxisshift);
  const char* detail[] = {"-ultrares", "-hires", "-normalres", "-mediumres", "-lowres", "-lowestres"};
  // The table runs from the finest level to the coarsest: "-ultrares" at index 0 gives 5 and
  // "-lowestres" at index 5 gives 0. The loop does not stop at a match, so with several switches
  // given the coarsest one wins. The order of the names must stay in step with the level numbers.
  for (int32_t i = 0; i < 6; ++i)
    if (Has(detail[i])) detaillevel = 5 - i;
  SetIf("-interpolate", "-nointerpolate", interpolate);
  if (Has("-forcecompatibilitymode")) forcecompatibilitymode = true;
  SetIf("-compatibilitymode", "-nocompatibilitymode", compatibilitymode);
  std::string v;
  if (ValueOf("-spawnmask", v)) spawnmask = TextToInt(v);
  SetIf("-spawnrandommonsters", "-nospawnrandommonsters", spawnrandommonsters);
  SetIf("-mouse", "-nomouse", use_mouse);
  SetIf("-invertmouselook", "-noinvertmouselook", invertmouselook);
  SetIf("-invertmouseturn", "-noinvertmouseturn", invertmouseturn);
  if (Has("-nojoystick")) use_joystick = false;
  // Here the on switch is tested last and wins over "-nojoystick", the reverse of what SetIf does
  // for the mouse.
  if (Has("-joystick")) use_joystick = true;
}

// Holds just the upper bounds. A size of -1 passes through unchanged, because D_ReadScreenSize
// still has to see it as the request for the desktop size.
static void CapScreenSize() {
  if (gl_screenwidth > 4096) gl_screenwidth = 4096;
  if (gl_screenheight > 3072) gl_screenheight = 3072;
}

// Later blocks overwrite the sizes of earlier ones, so "-geom" wins over "-screenwidth" and
// "-screenheight". Sizes that no switch touches keep their loaded setting. The last lines settle
// the final size, on which the zone and the screen buffers depend.
void D_ReadScreenSize() {
  std::string v;
  if (ValueOf("-screenwidth", v)) {
    gl_screenwidth = TextToInt(v);
    CapScreenSize();
  }
  if (ValueOf("-screenheight", v)) {
    gl_screenheight = TextToInt(v);
    CapScreenSize();
  }
  if (ValueOf("-geom", v)) {
    // "-geom 1024x768" finds the x at index 4 and splits into "1024" and "768". Without an x the
    // whole text is the width and the height text is empty, so substr is not called with a
    // position past the end.
    const size_t x = v.find_first_of("xX");
    const std::string w = v.substr(0, x);
    const std::string h = x == std::string::npos ? std::string() : v.substr(x + 1);
    gl_screenwidth = IntMax(TextToInt(w), 100);
    gl_screenheight = IntMax(TextToInt(h), 100);
    CapScreenSize();
  }
  struct preset_t {
    const char* name;
    int32_t width, height;
  };
  const preset_t presets[] = {{"-fullhd", 1920, 1080}, {"-vga", 640, 480},   {"-svga", 800, 600},
                              {"-cga", 320, 200},      {"-cgaX2", 640, 400}, {"-cgaX3", 960, 600}};
  for (const preset_t& p : presets) {
    if (ValueOf(p.name, v)) {
      gl_screenwidth = p.width;
      gl_screenheight = p.height;
      CapScreenSize();
    }
  }
  // The value -1 stands for the desktop's size. It must be replaced before the clamps below, which
  // would otherwise turn it into the smallest height or width.
  if (gl_screenheight == -1) gl_screenheight = I_GetDesktopHeight();
  if (gl_screenwidth == -1) gl_screenwidth = I_GetDesktopWidth();
  // The lower bounds are applied last, whatever set the sizes. "-geom 120x90" was raised to 120 by
  // 100 above and ends as 160 by 100 here.
  gl_screenheight = ClampInt(gl_screenheight, 100, 3072);
  gl_screenwidth = ClampInt(gl_screenwidth, 160, 4096);
}

namespace {

// The menus' views of the course list, the car table and the lap records.
int32_t MenuNumCourses() { return mapdatalist != nullptr ? mapdatalist->Count() : 0; }
// False means that there is no such course, and the caller's structure is then untouched. An entry
// without a record still succeeds but fills in the map name alone, so the caller's structure
// should come in with usable defaults.
bool MenuGetCourse(int32_t index, menucourse_t& course) {
  if (mapdatalist == nullptr || index < 0 || index >= mapdatalist->Count()) return false;
  const TMapData* record = static_cast<const TMapData*>(mapdatalist->GetObject(index));
  course.mapname = mapdatalist->Get(index);
  if (record == nullptr) return true;
  // The list entry's own text serves as the map name while the record has none.
  course.mapname = record->data.mapname.empty() ? course.mapname : record->data.mapname;
  course.title = record->data.title;
  course.level = record->data.level;
  course.length = record->data.length;
  course.sprite = record->data.sprite;
  return true;
}
int32_t MenuNumCars() { return NUMCARINFO; }
bool MenuGetCar(int32_t index, menucar_t& car) {
  if (index < 0 || index >= NUMCARINFO) return false;
  car.name = carinfo[index].carname;
  car.racenumber = carinfo[index].racenumber;
  car.maxvelocity = carinfo[index].maxvelocity;
  car.carclass = carinfo[index].carclass;
  return true;
}
// Lap count 0 selects the block of lap records, as in MenuDrawRecordTable. A negative offset means
// that there is no block for this course and class, and the time is then reported as 0.
int32_t MenuLapRecord(int32_t episode, int32_t map, int32_t carclass) {
  const int32_t offset = QB_RecordBlockOffset(0, episode, map, carclass);
  if (offset < 0) return 0;
  return QB_GetRecordEntry(recordstore + offset).time;
}
// The palette number passed by the menus is not used: the pointer handed on is the start of
// PLAYPAL, its first palette. The length test asks for one whole palette, 256 colours of 3 bytes,
// which makes 768.
void MenuSetPalette(int32_t) {
  const int32_t lump = W_CheckNumForName("PLAYPAL");
  if (lump >= 0 && W_LumpLength(lump) >= 768) GL_SetPalette(static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZT_CACHE)));
}
// The records page's table: the course's block of the lap records (laps 0)
// or of the races of that many laps, in the class shown.
void MenuDrawRecordTable(int32_t laps, int32_t course, int32_t carclass) {
  menucourse_t record;
  if (!MenuGetCourse(course, record)) return;
  const std::string& name = record.mapname;
  int32_t episode = 0, map = 0;
  // Four-character names of the form E1M3 give episode 1 and map 3, in either letter case. Other
  // names leave both at 0, and the block look-up decides what that means. The casts are needed
  // because isdigit is undefined for negative char values.
  if (name.size() == 4 && (name[0] == 'E' || name[0] == 'e') && (name[2] == 'M' || name[2] == 'm') &&
      std::isdigit(static_cast<unsigned char>(name[1])) && std::isdigit(static_cast<unsigned char>(name[3]))) {
    episode = name[1] - '0';
    map = name[3] - '0';
  }
  const int32_t offset = QB_RecordBlockOffset(laps, episode, map, carclass);
  // A null block tells QB_DrawRecordTable that the course has no records to read.
  QB_DrawRecordTable(offset >= 0 ? recordstore + offset : nullptr);
}
// The count is reported as 0 until the list of modes exists, so the menus can ask at any time.
int32_t MenuNumDisplayModes() { return displaymodes != nullptr ? numdisplaymodes : 0; }
bool MenuGetDisplayMode(int32_t index, int32_t& width, int32_t& height) {
  if (displaymodes == nullptr || index < 0 || index >= numdisplaymodes) return false;
  width = displaymodes[index].width;
  height = displaymodes[index].height;
  return true;
}

// The specials' views of the texture and flat tables and of the sound
// front end.
fixed_t SpecialTextureHeight(int32_t texture) {
  // The bounds test comes first because the number may be the -1 of a texture that was not found.
  // Such a texture has height 0.
  return texture >= 0 && texture < static_cast<int32_t>(textureheight.size()) ? textureheight[texture] : 0;
}
void SpecialTextureTranslation(int32_t number, int32_t shown) {
  if (number >= 0 && number < static_cast<int32_t>(texturetranslation.size())) texturetranslation[number] = shown;
}
void SpecialFlatTranslation(int32_t number, int32_t shown) {
  if (number >= 0 && number < static_cast<int32_t>(flats.size())) flats[number].translation = shown;
}
void SpecialSectorSound(const mappoint_t* origin, int32_t sound) { S_PlaySound(soundorigin_t(origin), sound, false); }

// The screen size is settled first, and StartZone relies on it afterwards. The plain assignments
// clear their flags when the switch is absent, while the SetIf calls leave the loaded settings
// alone.
void ReadDrawingSwitches() {
  D_ReadScreenSize();
  singletics = Has("-singletics");
  autoscreenshot = Has("-autoscreenshot");
  I_StartupProgress(25);
  nodraw = Has("-nodraw");
  noblit = Has("-noblit");
  norender = Has("-norender");
  SetIf("-usetransparentsprites", "-dontusetransparentsprites", usetransparentsprites);
  SetIf("-uselightboost", "-dontuselightboost", uselightboost);
  std::string v;
  if (ValueOf("-lightboostfactor", v)) {
    // Text that is not a number becomes -1, which lies outside the range and so ends in the
    // warning. Both ends of the range, 16 and 1024, are accepted; a refused value leaves the
    // current factor in place.
    const int32_t n = TextToIntDef(v, -1);
    if (n >= 16 && n <= 1024)
      lightboostfactor = n;
    else
      I_WarningFmt("Invalid lightboostfactor specified from command line %d. Specify a value in range (%d..%d)\r\n",
                   n, 16, 1024);
  }
  SetIf("-chasecamera", "-nochasecamera", chasecamera);
}

// Needs the final screen size, so it must follow ReadDrawingSwitches. The zone is set up here,
// ahead of the later start-up steps that cache lumps in it.
void StartZone() {
  // The display-sized 8-bit screen must fit with room to spare.
  const int64_t screenbytes = static_cast<int64_t>(gl_screenwidth) * gl_screenheight;
  // One byte for each pixel, cut to whole megabytes, plus 6. A screen of 1920 by 1080 has 2073600
  // bytes, which is 1 MB after the division, so the minimum is 7. The largest size, 4096 by 3072,
  // is exactly 12 MB and needs 18.
  const int32_t minimum = static_cast<int32_t>(screenbytes / 1048576) + 6;
  if (zonesize < minimum) zonesize = minimum;
  zonemegabytes = zonesize;
  std::string v;
  // "-zone" replaces the configured size, even with a smaller one, but not below the minimum: with
  // a minimum of 7, "-zone 4" prints the notice and uses 7.
  if (ValueOf("-zone", v)) {
    const int32_t n = TextToInt(v);
    zonemegabytes = n;
    if (minimum > n) {
      PrintFormatted("Zone memory allocation needs at least %d MB (%d).\r\n", minimum, n);
      zonemegabytes = minimum;
    }
  }
  // Z_Init takes no argument, so the chosen size must stand in the globals before the call.
  zonesize = zonemegabytes;
  PrintFormatted("Z_Init: Init zone memory allocation daemon, allocation %d MB.\r\n", zonemegabytes);
  Z_Init();
  I_StartupProgress(30);
}

// The start values travel to D_CheckNetGame and back through netstartinfo. A new start option has
// to be added on both sides of the call, or what the net game settles for it is lost. The
// switches, including "-warp", must have been read before this.
void CheckNetGame() {
  netstartinfo.startskill = startskill;
  netstartinfo.startepisode = startepisode;
  netstartinfo.startmap = startmap;
  netstartinfo.deathmatch = deathmatch;
  netstartinfo.nomonsters = nomonsters;
  netstartinfo.respawnparm = respawnparm;
  netstartinfo.allowplayerjumps = allowplayerjumps;
  netstartinfo.spawnrandommonsters = spawnrandommonsters;
  // Passed in as false, so that a true value after the call can come from the net game set-up
  // alone. It is then merged below and does not clear an autostart that the command line asked
  // for.
  netstartinfo.autostart = false;
  netstartinfo.racelaps = numlaps;
  netstartinfo.racecarclass = racecartype;
  netstartinfo.racemode = startracemode;
  // The car choice follows the class: 0 takes f1car, 1 takes ncar, and other values take anycar.
  netstartinfo.racecar = racecartype == 0 ? f1car : racecartype == 1 ? ncar : anycar;
  D_CheckNetGame(M_ArgList());
  startskill = static_cast<uint8_t>(netstartinfo.startskill);
  startepisode = netstartinfo.startepisode;
  startmap = netstartinfo.startmap;
  deathmatch = netstartinfo.deathmatch;
  nomonsters = netstartinfo.nomonsters;
  respawnparm = netstartinfo.respawnparm;
  allowplayerjumps = netstartinfo.allowplayerjumps;
  spawnrandommonsters = netstartinfo.spawnrandommonsters;
  if (netstartinfo.autostart) autostart = true;
  // The race mode is taken over just when a net game is running and has supplied race values;
  // otherwise the one from "-gametype" or the default stays.
  if (netgame && netstartinfo.racevalues) startracemode = static_cast<uint8_t>(netstartinfo.racemode);
}

void ReadKeyboardMode() {
  std::string v;
  if (!ValueOf("-keyboardmode", v)) return;
  // Upper-casing lets "wasd" match as well as "WASD". Text that matches none of the choices leaves
  // the loaded keyboard setting unchanged.
  v = UpperCaseAscii(v);
  if (v == "0" || v == "ARROWS")
    M_SetKeyboardMode(0);
  else if (v == "1" || v == "WASD")
    M_SetKeyboardMode(1);
  else if (v == "2" || v == "ESDF")
    M_SetKeyboardMode(2);
}

// The first rule that applies wins.
void StartFirstActivity() {
  std::string v;
  if (ValueOf("-playdemo", v)) {
    // A demo asked for on the command line counts as a single one unless "-nosingledemo" is given.
    // The file was already added by D_EngineMain, which tests the two demo switches in the same
    // order as here.
    singledemo = !Has("-nosingledemo");
    startupdemo = true;
    G_DeferedPlayDemo(v);
    return;
  }
  if (ValueOf("-timedemo", v)) {
    startupdemo = true;
    G_RequestTimeDemo(v);
    return;
  }
  // Just the first character of the value names the slot: "-loadgame 3" asks for the name of
  // "gamesav" followed by "3.sav".
  if (ValueOf("-loadgame", v)) G_RequestLoadGame(M_SaveFileName("gamesav") + v.substr(0, 1) + ".sav");
  // The request shows in gameaction. When it was not accepted, control falls through to a new game
  // or the title sequence, so the program does not stay without an activity.
  if (gameaction == ga_loadgame) return;
  // A game started here takes the race settings as a requested one does.
  if (autostart || netgame) QB_InitRaceSetup(startracemode, starttransmission);
  if (autostart || netgame)
    G_StartNewGame(startskill, startracemode, startepisode, startmap, starttransmission);
  else
    D_StartTitleSequence();
}

}  // namespace

// Both numbers must follow the switch, hence the limit of argcount - 2, one less than in ValueOf.
// With argcount 4 and "-warp" at index 1, 1 < 2 holds and indexes 2 and 3 are read. An incomplete
// "-warp" changes nothing.
void D_ReadWarp() {
  const int32_t warp = M_ParamIndex("-warp");
  if (warp > 0 && warp < argcount - 2) {
    startepisode = TextToInt(argtable[warp + 1]);
    startmap = TextToInt(argtable[warp + 2]);
    autostart = true;
  }
}

// The precision 2 pads the minor number with a zero, so 2 and 5 read "2.05" and not "2.5". The
// banner in D_EngineMain repeats the same three numbers and has to be changed together with these.
std::string D_VersionText() { return FormatText("Quarn version %d.%.*d", 2, 2, 5); }

std::string D_BuildText() { return FormatText(" built %s", I_GetFileVersionText()); }

namespace {

std::string ChangingLevelText() { return dtexts[DT_STSTR_CLEV]; }

std::string PickupText(int32_t msg) {
  // The message number is used as an offset from DT_GOTARMOR, so the pickup texts must stay
  // together in dtexts and in the order of the message numbers. A number outside the range gives
  // an empty text.
  return msg >= 0 && msg < NUMPICKUPMSGS ? dtexts[DT_GOTARMOR + msg] : std::string();
}

// The table's names are upper-cased but the argument is not, so callers must pass upper case;
// MusicName returns its names in that form. With duplicate names the lowest number wins, and -1
// means not found.
int32_t FindMusicNumForName(const std::string& name) {
  for (int32_t i = 0; i < nummusic; i++)
    if (UpperCaseAscii(S_music[static_cast<size_t>(i)].name) == name) return i;
  return -1;
}

std::string MusicName(int32_t music) {
  return music >= 0 && music < nummusic ? UpperCaseAscii(S_music[static_cast<size_t>(music)].name) : std::string();
}

int32_t NumTextures() { return numtextures; }
int32_t NumFlats() { return numflats; }

void InitRaceSetup(int32_t racemode, int32_t gearbox) { QB_InitRaceSetup(static_cast<uint8_t>(racemode), gearbox); }

void LoadPath(const std::string& mapname, int32_t thingslump, int32_t pathlump) {
  QB_LoadPath(mapname, thingslump, pathlump);
}

void PlaySoundByName(const std::string& name, bool fullvolume) { S_PlaySoundByName(nullptr, name, fullvolume); }
void PlayMobjSoundByName(mobj_t* origin, const std::string& name, bool fullvolume) {
  S_PlaySoundByName(soundorigin_t(origin), name, fullvolume);
}
void StartMobjSoundByName(mobj_t* origin, const std::string& name) {
  S_PlaySoundByName(soundorigin_t(origin), name, false);
}
void StartPointSoundByName(const mappoint_t* origin, const std::string& name) {
  S_PlaySoundByName(soundorigin_t(origin), name, false);
}

// Sound 0 is treated as no sound and gives null, as does a number beyond the table. The list stays
// with the sound table, so callers must not free it.
const TDNumberList* RandomSoundList(int32_t sound) {
  return sound > 0 && sound < numsfx ? S_sfx[static_cast<size_t>(sound)].variants : nullptr;
}

}  // namespace

namespace {

// The names savegames store for flat and texture numbers.
std::string SaveFlatName(int32_t flat) {
  // Numbers outside the table are stored as "-", so a savegame can hold a flat that has no name.
  if (flat < 0 || flat >= static_cast<int32_t>(flats.size())) return "-";
  return char8tostring(flats[static_cast<size_t>(flat)].name);
}

std::string SaveTextureName(int32_t texture) { return char8tostring(R_TextureNameForNum(texture)); }

// A loaded game applies a view size change that is due.
void SaveApplyViewSize() {
  if (setsizeneeded) R_ApplyViewSize();
}

}  // namespace

// Fills the tables of functions through which the lower layers reach the play simulation, the
// renderer, the front end and the sound. An entry must be set before its first use, so
// D_EngineMain calls this ahead of everything else. The texts, the data files and the level do not
// exist yet at this point, so the functions wired here read such state when they are called and
// not while wiring.
void D_WireServices() {
  M_InitTables();
  // The lump directory as the 2D layer sees it, the actions of the racing
  // game and the scripts, the external pictures and the savegame sections.
  V_LumpSource.numforname = VNumForName;
  V_LumpSource.cachelumpnum = VCacheLumpNum;
  V_LumpSource.nameofnum = VNameOfNum;
  QB_BindRaceActions();
  PS_BindOverlayActions();
  P_BindAction("RunScript", A_RunScript);
  T_ScreenPictureLoader = T_LoadScreenPicture;
  // A savegame section is given as its save, check and load functions, in that order. The
  // variables section is the one here that has a check; null stands for none. Save and load must
  // agree on the layout of the section.
  P_SetSaveSection(SAVE_SCRIPTVARIABLES, {PS_SaveVariablesSection, PS_CheckVariablesSection, PS_LoadVariablesSection});
  P_SetSaveSection(SAVE_MAPSCRIPT, {PS_SaveMapScriptSection, nullptr, PS_LoadMapScriptSection});
  P_SetSaveSection(SAVE_OVERLAY, {PS_SaveOverlaySection, nullptr, PS_LoadOverlaySection});
  P_SetSaveSection(SAVE_RACEINFO, {QB_SaveRaceInfoSection, nullptr, QB_LoadRaceInfoSection});
  P_SetSaveSection(SAVE_RACESETUP, {QB_SaveRaceSetupSection, nullptr, QB_LoadRaceSetupSection});
  P_SetSaveSection(SAVE_RACEPATH, {QB_SaveRacePathSection, nullptr, QB_LoadRacePathSection});

  // D_Game: what the tic runner, the console and the settings need from the play simulation.
  D_Game.G_SetKeyboardPreset = G_SetKeyboardPreset;
  // Wired through a wrapper because the core passes an int and currentskill is a single byte.
  D_Game.G_SetCurrentSkill = SetCurrentSkill;
  D_Game.G_NetGame = NetGame;
  D_Game.G_RequestScreenShot = G_RequestScreenShot;
  D_Game.G_CmdPlayDemo = G_CmdPlayDemo;
  D_Game.G_CmdNewGame = G_CmdNewGame;
  D_Game.G_CmdTestMap = G_CmdTestMap;
  D_Game.G_CmdSaveGame = G_CmdSaveGame;
  D_Game.G_RequestLoadGame = G_RequestLoadGame;
  D_Game.P_ToggleFreeze = P_ToggleFreeze;
  D_Game.P_SetConsolePlayerMessage = P_SetConsolePlayerMessage;
  D_Game.G_MakeTicCmd = G_MakeTicCmd;
  D_Game.G_Ticker = G_Ticker;
  D_Game.G_CheckDemoStatus = CheckDemoStatus;
  D_Game.G_GetNetGameFlags = NetGameFlags;

  // D_Renderer: what the tic runner and the console need from the renderer: the interpolation around the
  // tics, the screen.
  D_Renderer.R_RemapScreenArea = R_RemapScreenArea;
  D_Renderer.GL_ChangeFullScreen = GL_ChangeFullScreen;
  D_Renderer.GL_ReadScreenPixels = GL_ReadScreenPixels;
  D_Renderer.R_InterpolationTicker = R_InterpolationTicker;
  D_Renderer.R_RecordInterpolationState = R_RecordInterpolationState;
  D_Renderer.R_ApplyInterpolation = R_ApplyInterpolation;
  D_Renderer.R_UndoInterpolation = R_UndoInterpolation;
  D_Renderer.R_SetInterpolationFraction = SetFraction;
  D_Renderer.R_SetTicStartTime = SetTicStart;
  D_Renderer.R_SetViewAngleOffset = R_SetViewAngleOffset;

  // D_FrontEnd: what the tic runner and the console need from the front end screens.
  D_FrontEnd.E_Tick = E_Tick;
  D_FrontEnd.M_Tick = M_Tick;
  D_FrontEnd.M_SaveTGAAsJPEG = M_SaveTGAAsJPEG;

  // D_Video: what the console and the start-up screen need from the 2D video layer.
  D_Video.V_GetScreenWidth = V_GetScreenWidth;
  D_Video.V_GetScreenHeight = V_GetScreenHeight;
  D_Video.V_DrawFullScreenPatchByName = V_DrawFullScreenPatchByName;
  D_Video.V_CopyScreenRect = V_CopyScreenRect;
  D_Video.V_BlendScreenRect = V_BlendScreenRect;
  D_Video.HU_ConsoleGlyphWidth = HU_ConsoleGlyphWidth;
  D_Video.HU_DrawConsoleGlyph = HU_DrawConsoleGlyph;

  // D_Race: what the lump directory and the settings need from the racing game.
  D_Race.QB_SetRaceDriverName = QB_SetRaceDriverName;
  D_Race.QB_ConvertVOZToWAD = QB_ConvertVOZToImage;
  D_Race.QB_GetAliasLumpNum = QB_GetAliasLumpNum;

  // D_Definitions: what the console needs from the definition languages.
  D_Definitions.DEH_ParseFile = DEH_ParseFile;

  // D_Program: what the tic runner, the console and the random numbers need from the program.
  D_Program.M_RandomError = RandomError;
  D_Program.HU_ShiftTable = ShiftChar;
  D_Program.D_DispatchEvents = D_DispatchEvents;
  D_Program.D_RunFrame = D_RunFrame;
  D_Program.D_NextTitleStep = D_NextTitleStep;
  D_Program.D_AdvanceTitle = AdvanceTitle;
  D_Program.I_WindowInactive = WindowInactive;

  // D_System: the clock, the input, the window and the lump directory as the tic runner and the console
  // reach them; tests put a fake clock or directory here.
  D_System.W_CheckNumForName = LumpCheckNum;
  D_System.W_NumLumps = W_NumLumps;
  D_System.W_LumpLength = W_LumpLength;
  D_System.W_ReadLump = W_ReadLump;
  D_System.W_GetNameForNum = LumpName;
  D_System.I_DiskBusyCallback = I_DiskBusyCallback;
  D_System.I_StartupLocateDataFile = I_StartupLocateDataFile;
  D_System.I_ShellOpen = I_ShellOpen;
  D_System.I_GetTicCount = I_GetTicCount;
  D_System.I_MillisecondsToTic = MillisecondsToTic;
  D_System.I_WaitMilliseconds = I_WaitMilliseconds;
  D_System.I_PollInput = I_PollInput;
  D_System.I_PumpMessages = I_PumpMessages;
  D_System.C_Ticker = C_Ticker;
  D_System.I_StartupShowNetMessage = I_StartupShowNetMessage;
  D_System.I_StartupHideNetPanel = I_StartupHideNetPanel;
  D_System.I_IsQuitting = I_IsQuitting;

  // SC_Scripts: what the definitions and the play simulation need from the script integration: the
  // scripts found in the data, and the map and world variables.
  SC_Scripts.GetMapString = GetMapString;
  SC_Scripts.GetMapInteger = GetMapInteger;
  SC_Scripts.GetMapFloat = GetMapFloat;
  SC_Scripts.GetWorldString = GetWorldString;
  SC_Scripts.GetWorldInteger = GetWorldInteger;
  SC_Scripts.GetWorldFloat = GetWorldFloat;
  SC_Scripts.SetMapString = SetMapString;
  SC_Scripts.SetMapInteger = SetMapInteger;
  SC_Scripts.SetMapFloat = SetMapFloat;
  SC_Scripts.SetWorldString = SetWorldString;
  SC_Scripts.SetWorldInteger = SetWorldInteger;
  SC_Scripts.SetWorldFloat = SetWorldFloat;
  SC_Scripts.PS_AddSourceScript = PS_AddSourceScript;
  SC_Scripts.PS_AddCompiledScript = PS_AddCompiledScript;

  // SC_Play: what the expression evaluator needs from the play simulation: the fields of an actor.
  SC_Play = P_ActorServices();

  // SC_FrontEnd: what the patch reader needs from the front end: the texts a patch replaces.
  SC_FrontEnd.DEH_AddStrings = D_AddDehackedTexts;

  // SC_Program: what the definitions and the renderer need from the program: its version texts.
  SC_Program.D_VersionText = D_VersionText;
  SC_Program.D_BuildText = D_BuildText;

  // P_Sound: what the play simulation, the racing game and the front end need from sound and music.
  P_Sound.S_StartSectorSound = SpecialSectorSound;
  P_Sound.S_StartLevelSounds = S_StartLevelSounds;
  P_Sound.S_PrecacheSounds = S_PrecacheSounds;
  P_Sound.S_PauseMusic = S_PauseMusic;
  P_Sound.S_ResumeMusic = S_ResumeMusic;
  P_Sound.QB_PlaySoundByName = PlaySoundByName;
  P_Sound.QB_PlayMobjSoundByName = PlayMobjSoundByName;
  P_Sound.QB_StartMobjSoundByName = StartMobjSoundByName;
  P_Sound.QB_StartPointSoundByName = StartPointSoundByName;
  P_Sound.S_GetSoundNumForName = S_GetSoundNumForName;
  P_Sound.S_StartSound = [](mobj_t* origin, int32_t sound) { S_PlaySound(origin, sound, false); };
  P_Sound.S_StartPointSound = [](const mappoint_t* point, int32_t sound) { S_PlaySound(point, sound, false); };
  P_Sound.S_StopSound = [](mobj_t* origin) { S_StopOriginSounds(soundorigin_t(origin)); };
  P_Sound.S_UnlinkSound = [](mobj_t* origin) { S_DetachSoundOrigin(origin); };
  P_Sound.S_GetRandomSoundList = RandomSoundList;
  P_Sound.S_GetMusicNumForName = S_GetMusicNumForName;
  P_Sound.S_FindMusicNumForName = FindMusicNumForName;
  P_Sound.S_MusicName = MusicName;
  P_Sound.S_MusicNumForLevel = S_MusicNumForLevel;
  P_Sound.S_ChangeMusic = S_ChangeMusic;
  P_Sound.S_PlayLocalSoundByName = [](const std::string& name) { S_PlaySoundByName(nullptr, name, false); };
  P_Sound.S_SetSfxVolume = S_SetSfxVolume;
  P_Sound.S_SetMusicVolume = S_SetMusicVolume;
  P_Sound.S_StartLocalSound = [](int32_t sound) { S_PlaySound(soundorigin_t(), sound, false); };
  P_Sound.S_StartMusicNoLoop = S_StartMusicNoLoop;
  P_Sound.S_StartLocalSound = [](int32_t sound) { S_PlaySound(soundorigin_t(), sound, false); };

  // P_Renderer: what the play simulation, the 2D video layer and the racing game need from the renderer.
  P_Renderer.R_InitSprites = R_InitSprites;
  P_Renderer.R_ResetLevelPools = R_ResetVisSpritePool;
  P_Renderer.R_FlatNumForName = R_FlatNumForName;
  P_Renderer.R_FindFlatNumForName = R_FindFlatNumForName;
  // Stores the texture number of the name in the renderer's global, so the play simulation can
  // choose a sky without knowing the renderer's tables.
  P_Renderer.R_SetSkyTexture = [](const std::string& name) { skytexture = R_FindTextureNumForName(name); };
  P_Renderer.R_SafeTextureNumForName = R_SafeTextureNumForName;
  P_Renderer.R_CustomColormapForName = R_CustomColormapForName;
  P_Renderer.R_PointToAngle2 = R_PointToAngle2;
  P_Renderer.R_PointInSubSector = R_PointInSubSector;
  P_Renderer.R_FlatTerrainType = [](int32_t flat) {
    // A flat number outside the table has terrain type 0, so callers need not check it first.
    return flat >= 0 && flat < static_cast<int32_t>(flats.size()) ? flats[flat].terraintype : 0;
  };
  P_Renderer.R_PrecalcPointInSubSector = R_PrecalcPointInSubSector;
  P_Renderer.R_ClearPointInSubSectorGrid = R_ClearPointInSubSectorGrid;
  P_Renderer.R_SkipInterpolation = R_SkipInterpolation;
  P_Renderer.R_FindTextureNumForName = R_FindTextureNumForName;
  P_Renderer.R_FlatNumForLump = R_FlatNumForLump;
  P_Renderer.R_TextureHeight = SpecialTextureHeight;
  P_Renderer.R_SetTextureTranslation = SpecialTextureTranslation;
  P_Renderer.R_SetFlatTranslation = SpecialFlatTranslation;
  P_Renderer.R_SetRippleRow = R_SetRippleRow;
  P_Renderer.gly_FreeLevelData = gly_FreeLevelData;
  P_Renderer.gly_PreprocessLevel = gly_PreprocessLevel;
  P_Renderer.R_PrecacheLevel = R_PrecacheLevel;
  P_Renderer.R_FlatTranslatedLump = R_FlatTranslatedLump;
  P_Renderer.R_ShutDownInterpolation = R_ShutDownInterpolation;
  P_Renderer.R_NumTextures = NumTextures;
  P_Renderer.R_NumFlats = NumFlats;
  P_Renderer.GL_SetScreenSize = GL_SetScreenSize;
  P_Renderer.GL_ApplyScreenMode = GL_ApplyScreenMode;
  P_Renderer.R_FlatNameForNum = SaveFlatName;
  P_Renderer.R_TextureNameForNum = SaveTextureName;
  P_Renderer.R_ApplyViewSize = SaveApplyViewSize;
  P_Renderer.R_ResetView = R_SetViewResetFlag;

  // P_Race: what the play simulation needs from the racing game.
  P_Race.QB_IntermissionStart = QB_IntermissionStart;
  P_Race.QB_IntermissionTicker = QB_IntermissionTicker;
  P_Race.QB_InitRaceSetup = InitRaceSetup;
  P_Race.QB_LoadPath = LoadPath;
  P_Race.QB_InitRace = QB_InitRace;
  P_Race.QB_InitLevelCars = QB_InitLevelCars;
  P_Race.QB_CalcRacePositions = QB_CalcRacePositions;
  P_Race.QB_RaceRunning = QB_RaceRunning;
  P_Race.QB_CarThinker = QB_CarThinker;
  P_Race.QB_RaceDriverName = QB_RaceDriverName;
  P_Race.QB_RaceChosenCar = QB_RaceChosenCar;
  P_Race.QB_RaceCarClass = QB_RaceCarClass;
  P_Race.QB_PlayerCarThink = QB_PlayerCarThink;
  P_Race.QB_UpdatePlayerSounds = QB_UpdatePlayerSounds;

  // P_FrontEnd: what the play simulation and the renderer need from the front end screens.
  P_FrontEnd.M_CaptureScreenShot = [] { M_CaptureScreenShot("", false); };
  P_FrontEnd.F_Tick = F_Tick;
  P_FrontEnd.AM_Tick = AM_Tick;
  P_FrontEnd.HU_Tick = HU_Tick;
  P_FrontEnd.HU_HandleEvent = HU_HandleEvent;
  P_FrontEnd.M_OpenMainMenu = M_OpenMainMenu;
  P_FrontEnd.G_ChangingLevelText = ChangingLevelText;
  P_FrontEnd.P_PickupText = PickupText;
  P_FrontEnd.M_Draw = M_Draw;
  P_FrontEnd.M_MenuActive = M_MenuActive;
  P_FrontEnd.C_DrawConsole = C_DrawConsole;
  P_FrontEnd.HU_CountFrame = HU_CountFrame;
  // The text is fetched at the moment of the call. D_InitTexts and the patches run after the
  // wiring, so a text copied here would miss both.
  P_FrontEnd.G_SaveGameName = [] { return dtexts[DT_SAVEGAMENAME]; };
  P_FrontEnd.G_GameSavedText = [] { return dtexts[DT_GGSAVED]; };
  P_FrontEnd.HU_Start = HU_StartLevel;
  P_FrontEnd.ST_Start = ST_StartLevel;
  P_FrontEnd.ST_HandleEvent = ST_HandleEvent;
  P_FrontEnd.AM_HandleEvent = AM_HandleEvent;
  P_FrontEnd.AM_Close = AM_Stop;
  P_FrontEnd.AM_Reopen = AM_Reopen;
  P_FrontEnd.HU_DequeueChatChar = HU_DequeueChatChar;
  P_FrontEnd.HU_GetMessageHeight = HU_GetMessageHeight;
  P_FrontEnd.E_HandleEvent = E_HandleEvent;
  P_FrontEnd.Wipe_GrabStartFrame = Wipe_GrabStartFrame;
  P_FrontEnd.Wipe_GrabEndFrame = Wipe_GrabEndFrame;
  P_FrontEnd.Wipe_Run = Wipe_Run;
  P_FrontEnd.Wipe_Free = Wipe_FreeTexture;
  P_FrontEnd.Wipe_ImageRows = Wipe_ImageRows;
  P_FrontEnd.F_StartFinale = F_StartFinale;
  P_FrontEnd.F_HandleEvent = F_HandleEvent;

  // P_Scripts: what the play simulation, the racing game and the renderer need from the script integration.
  P_Scripts.PS_NewMap = PS_NewMap;
  P_Scripts.PS_NewWorld = PS_NewWorld;
  // The scripts' overlay may not exist yet, and the request is then dropped. Note the order of the
  // arguments: the duration comes last here but first in AddPatch.
  P_Scripts.QB_OverlayAddPatch = [](const std::string& picture, int32_t x, int32_t y, int32_t tics) {
    if (overlaydrawer != nullptr) overlaydrawer->AddPatch(tics, picture, x, y);
  };
  P_Scripts.PS_OverlayScreenHeight = PS_OverlayScreenHeight;
  P_Scripts.PS_UpdateScreenLookup = PS_OverlayReallocScreenLookup;
  P_Scripts.PS_LinkMapScript = PS_LinkMapScript;
  P_Scripts.PS_EventMapStart = PS_EventMapStart;
  P_Scripts.PS_EventPlayerEnter = PS_EventPlayerEnter;
  P_Scripts.PS_EventTick = PS_EventTick;
  P_Scripts.PS_EventTimerEverySecond = PS_EventTimerEverySecond;
  P_Scripts.PS_EventTimerEveryMinute = PS_EventTimerEveryMinute;
  P_Scripts.PS_EventCrossLine = PS_EventCrossLine;
  P_Scripts.PS_EventShootLine = PS_EventShootLine;
  P_Scripts.PS_EventUseLine = PS_EventUseLine;
  P_Scripts.PS_EventPlayerDied = PS_EventPlayerDied;
  P_Scripts.PS_EventActorDied = PS_EventActorDied;
  P_Scripts.MDL_PAKLoadDll = PS_PAKLoadDll;
  P_Scripts.MDL_PAKUnLoadDll = PS_PAKUnLoadDll;

  // P_Program: what the play simulation and the racing game need from the program: the title sequence,
  // the wipe, the 2D refresh, the spawn check.
  P_Program.D_RequestTitleStep = D_RequestTitleStep;
  P_Program.G_WipeState = [] {
    // A wipe runs when the game state differs from wipegamestate. From one level to the next the
    // state stays GS_LEVEL and no change would show, so -1, which equals no game state, forces the
    // wipe.
    if (wipegamestate == GS_LEVEL) wipegamestate = -1;
  };
  P_Program.D_TitlePageTicker = D_TitlePageTicker;
  P_Program.D_StartTitleSequence = D_StartTitleSequence;
  P_Program.G_DoSaveGameSlot = G_DoSaveGameSlot;
  P_Program.G_DoLoadGame = G_DoLoadGame;
  P_Program.QB_Refresh2D = [] { return D_Refresh2D; };

  // M_Game: what the front end screens read of the game as the program holds it.
  M_Game.HU_ForceMessage = [] { message_force = true; };
  M_Game.R_SetViewRecalc = [] { setsizeneeded = true; };
  M_Game.M_Wiping = [] { return wipeinprogress; };
  // The mask keeps the index inside the array: with 4 players slot 5 becomes 1. That works while
  // MAXPLAYERS is a power of two. The caller receives a pointer to the player's own field, so
  // writing through it changes the player.
  M_Game.HU_PlayerMessage = [](int32_t slot) { return &players[slot & (MAXPLAYERS - 1)].message; };
  M_Game.HU_PlayerTicCmd = [](int32_t slot) { return &players[slot & (MAXPLAYERS - 1)].ticcmd; };
  M_Game.HU_CurrentMap = [](int32_t& episode, int32_t& map) {
    episode = gameepisode;
    map = gamemap;
  };
  // The value -1 tells the caller that no demo is playing, which keeps it apart from a progress of
  // 0.
  M_Game.HU_DemoProgress = [] { return demoplayback ? static_cast<int32_t>(G_DemoProgress()) : -1; };
  M_Game.HU_RaceTime = [] { return racetime; };
  M_Game.E_GameState = [] { return gamestate; };
  M_Game.E_SetGameState = [](uint8_t state) { gamestate = state; };
  // The value -1 matches no game state, so the next comparison sees a change and starts the wipe.
  M_Game.F_StartWipe = [] { wipegamestate = -1; };

  // M_Renderer: what the front end screens draw through the renderer and the window.
  M_Renderer.GL_SetPalette = MenuSetPalette;
  M_Renderer.R_SetViewSize = R_SetViewSize;
  M_Renderer.GL_StepTextureFilter = gly_StepTextureFilter;
  M_Renderer.I_NumDisplayModes = MenuNumDisplayModes;
  M_Renderer.I_GetDisplayMode = MenuGetDisplayMode;
  M_Renderer.I_FindNearestDisplayMode = I_FindNearestDisplayMode;
  M_Renderer.M_DrawCarModel = M_DrawCarModel;
  M_Renderer.M_RenderCarModel = I3D_DrawMenuCar;
  M_Renderer.ST_SetPaletteEffect = gly_SetPaletteEffect;
  M_Renderer.ST_SetGLPalette = GL_SetPalette;
  M_Renderer.AM_GLAddRect = AM_GLAddRect;
  M_Renderer.AM_GLAddLine = AM_GLAddLine;
  M_Renderer.AM_GLAddPicture = AM_GLAddPicture;
  M_Renderer.AM_DrawTexturedFloors = AM_DrawTexturedFloors;
  M_Renderer.AM_GLFlush = AM_GLFlush;
  M_Renderer.Wipe_ReadDrawnFrame = GL_ReadDrawnPixels;
  // Goes from the name to the flat number and from there to the lump currently shown for it, so
  // the finale also follows a flat's translation.
  M_Renderer.F_FlatLumpForName = [](const std::string& name) { return R_FlatTranslatedLump(R_FlatNumForName(name)); };

  // M_Race: what the menus and the heads-up text read of the racing game.
  M_Race.M_NumCourses = MenuNumCourses;
  M_Race.M_GetCourse = MenuGetCourse;
  M_Race.M_NumCars = MenuNumCars;
  M_Race.M_GetCar = MenuGetCar;
  M_Race.M_LapRecord = MenuLapRecord;
  M_Race.QB_DrawRecordTable = MenuDrawRecordTable;
  M_Race.QB_FormatRaceTime = QB_FormatRaceTime;
  M_Race.QB_FormatDistance = QB_FormatDistance;
  M_Race.QB_RemapReservedColors = [](uint8_t* pixels, int32_t count) { QB_RemapReservedColors(pixels, count, 0, count - 1); };
  // The map is looked up by its lump name, so episode 1 and map 3 become "E1M3".
  M_Race.HU_MapTitle = [](int32_t episode, int32_t map) {
    mapdata_t record;
    QB_GetMapData(FormatText("E%dM%d", episode, map), record);
    return record.title;
  };
}

// Runs the start-up once, from the wiring to the main loop. The broad order is fixed by what each
// stage needs: arguments, settings, data files, switches, zone memory, tables, patches to the
// tables, then the subsystems that read the patched tables, and the window, console and scripts
// last. When adding a step, place it after the stage whose results it reads. The progress numbers
// rise to 100 and should keep rising.
void D_EngineMain(const std::vector<std::string>& commandline) {
  D_WireServices();
  // Placed between the wiring and the first use of the tables, so what the hook replaces is in
  // force for the whole start-up.
  if (D_EngineWiredHook != nullptr) D_EngineWiredHook();

  I_OpenStartupConsole();
  // From here on the printed lines go to the start-up console. The hook is changed again once
  // C_Init has run, before the start-up console is closed.
  OutputHook = I_StartupConsoleOutput;
  D_InitDataFiles();
  // The texts patches may replace, with their defaults; the start-up prints
  // some of them before the patches are read.
  D_InitTexts();
  D_InitNetTexts();

  PrintFormatted("Starting %s, %s\r\n", D_VersionText(), D_BuildText());
  // One registration covers several names, separated by commas, so "ver" and "version" run the
  // same function.
  C_AddCmd("ver, version", D_CmdVersion);
  C_AddCmd("addpakfile, loadpakfile, addpak, loadpak", D_CmdAddPakFile);
  C_AddCmd("startthinkers", D_CmdStartThinkers);
  C_AddCmd("stopthinkers", D_CmdStopThinkers);
  C_AddCmd("quitafter", D_CmdQuitAfter);
  I_StartupProgress(1);

  PrintText("M_InitArgv: Initializing command line parameters.\r\n");
  // The switch tests below read the argument table filled here, so none of them may move above
  // this call.
  M_InitArgv(commandline);
  // The clock seeds the new games' random steps here, once, and not in the
  // level load that draws the first of them.
  M_SeedSystemRandomFromClock();
  I_StartupProgress(2);
  // The arguments a response file adds must be in the table before the steps below read it.
  D_FindResponseFile();

  // The file name has to be settled before M_LoadDefaults reads the settings.
  basedefaultname = M_CDROMMode() ? "c:\\quarn\\Quarn.ini" : "Quarn.ini";

  PrintText("M_LoadDefaults: Load system defaults.\r\n");
  // The settings are loaded before the switches are read, so a switch overrides the setting of the
  // same name for this run.
  M_LoadDefaults();

  PrintText("I_InitializeIO: Initializing input/output streams.\r\n");
  I_InitializeIO();
  PrintText("I_InitTempFiles: Initializing temporary file managment.\r\n");
  I_InitTempFiles();
  I_StartupProgress(3);

  D_SetArgumentList(M_ArgList());
  D_AddSystemWAD();
  I_StartupProgress(5);
  D_AddMainWAD();
  D_AddQuarnVOZ();
  // Cleared after the standard data files have been added and before those the user names, so the
  // standard ones do not count as a modification.
  modifiedgame = false;

  D_ReadGameSwitches();
  PrintFormatted("                         GLQuarn Startup v%d.%.*d                           \r\n", 2, 2, 5);
  if (devparm) PrintText(dtexts[DT_D_DEVSTR]);

  D_ReadTurbo();
  I_StartupProgress(7);

  // Added in a fixed order: "-file", then "-file1" to "-file9" by number, then "-lfile", wherever
  // they stand on the command line. The pak switches below follow the same pattern.
  D_AddFilesAfterSwitch("-file");
  for (int32_t i = 1; i <= 9; ++i) D_AddFilesAfterSwitch("-file" + IntToText(i));
  D_AddFilesAfterSwitch("-lfile");
  I_StartupProgress(9);

  PrintText("PAK_InitFileSystem: Init PAK/ZIP/PK3/PK4 files.\r\n");
  PAK_InitFileSystem();
  I_StartupProgress(10);
  PAK_AddPendingFiles();
  I_StartupProgress(11);

  D_AddPaksAfterSwitch("-pakfile");
  for (int32_t i = 1; i <= 9; ++i) D_AddPaksAfterSwitch("-pakfile" + IntToText(i));
  I_StartupProgress(15);
  D_AddPaksAfterSwitch("-lpakfile");
  I_StartupProgress(16);

  std::string demo;
  if (ValueOf("-playdemo", demo) || ValueOf("-timedemo", demo)) {
    // A name without a dot gets the usual extension: "demo1" becomes "demo1.lmp", while
    // "demo1.lmp" stays as it is. The file is merely added here; playing it is left to
    // StartFirstActivity at the end of the start-up.
    const std::string file = demo.find('.') != std::string::npos ? demo : FormatText("%s.lmp", demo);
    D_AddFile(file);
    PrintFormatted("Playing demo %s.\r\n", file);
  }

  D_ReadFirstGameSwitches();
  ReadTimer();

  // The autoload files from the settings are added after those named by the switches above.
  D_AddAutoloadWADs(wads_autoload);
  D_AddAutoloadPaks(paks_autoload);
  I_StartupProgress(20);

  // The order of these three calls matters: the screen size is settled by the second, and the
  // third works out the zone's minimum from it.
  D_ReadDisplaySwitches();
  ReadDrawingSwitches();
  StartZone();

  if (Has("-nothinkers")) {
    I_Warning("Thinkers not initialized.\r\n");
    // The same call with false serves the "stopthinkers" command, and "startthinkers" can bring
    // the thinkers back later.
    I_InitInfo(false);
  } else {
    PrintText("I_InitInfo: Initialize information tables.\r\n");
    I_InitInfo(true);
  }
  I_StartupProgress(31);
  PrintText("Info_InitStateOwners(): Initialize State Owners.\r\n");
  Info_InitStateOwners();
  I_StartupProgress(32);

  // File names given without a switch are the last to join before D_FindMainData. The steps that
  // look for lumps, such as GAMEDEF, SNDINFO, ACTORDEF and DEHACKED, come after both.
  D_AddLooseFileArguments();
  PrintText("W_Init: Init WADfiles.\r\n");
  D_FindMainData();
  I_StartupProgress(34);

  PrintText("QB_CheckMapFlats: Checking map flats.\r\n");
  QB_CheckMapFlats();
  PrintText("QB_InitQuarnAlias: Initialize QUARN BRELL alias entries.\r\n");
  QB_InitQuarnAlias();
  I_StartupProgress(35);
  PrintText("QB_InitFlatSize: Initialize QUARN BRELL flat sizes.\r\n");
  QB_InitFlatSize();
  I_StartupProgress(36);

  PrintText("W_AutoLoadPakFiles: Autoload required pak files.\r\n");
  W_AutoLoadPakFiles();
  I_StartupProgress(40);

  // The tables and texts that patches change, with their defaults.
  S_InitSoundTables();
  P_RegisterDEHTables();
  PrintText("DEH_Init: Initializing dehacked subsystem.\r\n");
  DEH_Init();
  // The built-in state names must exist before the first patch is parsed, because patches may
  // refer to states by name.
  SC_InitStateNames();
  // With "-internalgamedef" the test stops at its first half, so the lump is neither parsed nor
  // reported as missing. GAMEDEF goes through the patch reader before the actor definitions and
  // the DEHACKED lump, so these build on its changes.
  if (!Has("-internalgamedef") && !DEH_ParseLumpName("GAMEDEF"))
    PrintText("DEH_ParseLumpName(): GAMEDEF lump not found, using defaults.\r\n");
  I_StartupProgress(41);

  PrintText("SC_Init: Initializing script engine.\r\n");
  SC_Init();
  I_StartupProgress(42);
  PrintText("PS_Init: Initializing script compiler.\r\n");
  PS_Init();
  I_StartupProgress(43);
  PrintText("SC_ParseSndInfoLumps: Parsing SNDINFO lumps.\r\n");
  SC_ParseSndInfoLumps();
  I_StartupProgress(44);
  if (!Has("-noactordef")) {
    PrintText("SC_ParseActordefLumps: Parsing ACTORDEF lumps.\r\n");
    SC_ParseActordefLumps();
  }
  I_StartupProgress(45);

  if (!Has("-nowaddehacked") && !DEH_ParseLumpName("DEHACKED"))
    PrintText("DEH_ParseLumpName: DEHACKED lump not found.\r\n");
  // Patch files from the command line are read after the DEHACKED lump, and "-bex" after "-deh",
  // so a later patch can change what an earlier one set.
  D_ParseDehFilesAfterSwitch("-deh");
  D_ParseDehFilesAfterSwitch("-bex");
  // Copies the text, which a patch may have replaced, to the variable the network code uses. This
  // has to happen before CheckNetGame; an empty text leaves the current message in place.
  if (!dtexts[DT_S_ERR_DIF_NET].empty()) S_ERR_DIF_NET = dtexts[DT_S_ERR_DIF_NET];
  I_StartupProgress(46);

  PrintText("QB_InitMapData: Initializing Quarn Brell Map Data\r\n");
  QB_InitMapData();
  I_StartupProgress(47);
  PrintText("QB_InitCars: Initializing Quarn Brell Cars\r\n");
  QB_InitCars();
  I_StartupProgress(48);

  PrintText("Info_CheckStates: Check states tables\r\n");
  // The tables are checked after the game definition, the actor definitions and the patches, so
  // the check covers the states as these left them.
  Info_CheckStates();
  I_StartupProgress(50);
  for (int32_t i = 0; i < 5; ++i) {
    // The five start-up texts must follow one another in dtexts from DT_STARTUP0 on. Empty ones
    // are skipped, so no blank lines are printed.
    const std::string& text = dtexts[DT_STARTUP0 + i];
    if (!text.empty()) PrintFormatted("%s\r\n", text);
  }
  I_StartupProgress(51);

  PrintText("T_Init: Initializing texture manager.\r\n");
  T_Init();
  I_StartupProgress(55);
  PrintText("V_Init: allocate screens.\r\n");
  V_Init(gl_screenwidth, gl_screenheight);
  I_StartupProgress(56);
  PrintText("AM_Init: initializing automap.\r\n");
  AM_Init();
  PrintText("MObj_Init: initializing mobj commands.\r\n");
  MObj_Init();
  I_StartupProgress(57);

  std::string autoexec;
  // Without a "-autoexec" that is followed by a name, the console's start-up file is Quarn.con.
  autoexecfilename = ValueOf("-autoexec", autoexec) ? autoexec : "Quarn.con";

  PrintText("M_InitMenus: Initializing menus.\r\n");
  M_InitMenus();
  I_StartupProgress(58);

  D_IdentifyGameMode();
  I_StartupProgress(59);
  PrintText("D_IdentifyGameDirectories: Identify game directories.\r\n");
  D_IdentifyGameDirectories();
  I_StartupProgress(60);

  // Read after D_ReadFirstGameSwitches, so it wins over "-episode", and before CheckNetGame, which
  // passes the episode and map on.
  D_ReadWarp();
  I_StartupProgress(61);

  PrintText("Info_InitRandom: Initializing randomizers.\r\n");
  Info_InitRandom();
  I_StartupProgress(67);
  PrintText("M_Init: Init miscellaneous info.\r\n");
  M_Init();
  I_StartupProgress(68);

  if (Has("-mmx")) usemmx = true;
  // Tested last, so it wins over "-mmx". The CPU detection below is skipped when the flag ends up
  // false.
  if (Has("-nommx")) usemmx = false;
  if (usemmx) {
    PrintText("I_DetectCPU: Detecting CPU extensions.\r\n");
    I_DetectCPU();
  }
  PrintText("MT_Init: Initializing multithreading utilities.\r\n");
  MT_Init(numcpus);
  I_StartupProgress(69);

  PrintText("W_InitPK3Sounds: Initializing sound files in pk3 filesystem\r\n");
  W_InitPK3Sounds();
  I_StartupProgress(70);

  PrintText("R_Init: Init Rendering Engine.\r\n");
  R_Init();
  I_StartupProgress(80);
  PrintText("P_Init: Init Playloop state.\r\n");
  P_Init();
  I_StartupProgress(81);
  PrintText("QB_LoadScoreTable: Loading score table.\r\n");
  QB_LoadScoreTable();
  I_StartupProgress(82);

  PrintText("D_CheckNetGame: Checking network game status.\r\n");
  // From here on the start values include what a net game settled, so changes to them must come
  // either before this call or deliberately after it, as for "-record" below.
  CheckNetGame();
  I_StartupProgress(87);

  PrintText("S_Init: Setting up sound.\r\n");
  S_Init(sfx_volume, music_volume);
  I_StartupProgress(90);
  PrintText("HU_Init: Setting up heads up display.\r\n");
  HU_Init();
  I_StartupProgress(91);
  PrintText("ST_Init: Init status bar.\r\n");
  ST_Init();
  I_StartupProgress(92);
  PrintText("QB_InitQuarnHud: Init Quarn Brell HUD.\r\n");
  QB_InitQuarnHud();
  I_StartupProgress(93);

  std::string value;
  if (ValueOf("-statcopy", value)) {
    // The number names the receiver and stays a number.
    statcopy = TextToInt(value);
    PrintText("External statistics registered.\r\n");
  }
  if (ValueOf("-record", value)) {
    // A recording needs a game to record, so autostart is raised here, after CheckNetGame, and
    // StartFirstActivity then starts a new game instead of the title sequence.
    G_StartDemoRecording(value);
    autostart = true;
  }

  GL_InitGraphics();
  I_StartupProgress(95);

  PrintText("I_Init: Setting up machine state.\r\n");
  I_Init();
  I_StartupProgress(96);

  PrintText("C_Init: Initializing console.\r\n");
  C_Init();
  // The terminal goes on showing what the console prints.
  OutputHook = I_TerminalConsoleOutput;
  // Runs long after the settings were loaded, so the switch replaces the keyboard mode found
  // there.
  ReadKeyboardMode();
  I_StartupProgress(97);

  PrintText("PS_CompileAllScripts: Compiling all scripts.\r\n");
  // The scripts are compiled after the lumps, the definitions and the subsystems have been set up,
  // and before the first activity can start a map.
  PS_CompileAllScripts();
  I_StartupProgress(100);
  I_CloseStartupConsole();

  D_InitTestInput();
  // Chooses a demo, a saved game, a new game or the title sequence. It must precede the main loop,
  // which carries out what was requested here.
  StartFirstActivity();
  D_MainLoop();
}

// ---- Console commands ----

void D_CmdVersion(const std::string&, const std::string&) {
  PrintFormatted("%s,%s\r\n", D_VersionText(), D_BuildText());
}

void D_CmdAddPakFile(const std::string& param1, const std::string& param2) {
  // The console hands over two parameters, so a path with one space in it arrives in two parts and
  // is joined again here.
  const std::string arg = param2.empty() ? param1 : param1 + " " + param2;
  if (arg.empty()) {
    PrintText("Please specify the pak file or directory to load\r\n");
    return;
  }
  TDStringList names;
  if (arg.find_first_of("*?") != std::string::npos) {
    // For "paks\*.pk3" the last separator is at index 4, so the folder is the first 5 characters,
    // "paks\", and it is put in front of the names found. Without a separator the folder is empty.
    // Both kinds of slash are accepted.
    const std::string folder = arg.substr(0, arg.find_last_of("\\/") == std::string::npos ? 0 : arg.find_last_of("\\/") + 1);
    const std::unique_ptr<TDStringList> found = FilesMatching(arg);
    for (int32_t i = 0; i < found->Count(); ++i) names.Add(folder + found->Get(i));
  } else {
    names.Add(arg);
  }
  // A file that cannot be added gives a warning and the loop goes on, so one bad match does not
  // stop the others. A pattern that matches nothing adds nothing and prints nothing.
  for (int32_t i = 0; i < names.Count(); ++i)
    if (!PAK_AddFile(names.Get(i)))
      I_WarningFmt("PAK_AddFile(): %s could not be added to PAK file system.\r\n", names.Get(i));
}

void D_CmdStartThinkers(const std::string&, const std::string&) {
  I_InitInfo(true);
  PrintText("Thinkers initialized\r\n");
}

void D_CmdStopThinkers(const std::string&, const std::string&) {
  // A demo holds the players' input and not its results, so it stays in step just as long as the
  // simulation runs the same way. Stopping the thinkers would break that, both while playing and
  // while recording.
  if (demoplayback) {
    I_Warning("Thinkers can not be disabled during demo playback.\r\n");
    return;
  }
  if (demorecording) {
    I_Warning("Thinkers can not be disabled during demo recording.\r\n");
    return;
  }
  I_InitInfo(false);
  PrintText("Thinkers disabled\r\n");
}

void D_CmdQuitAfter(const std::string& param1, const std::string&) {
  // A missing parameter or one that is not a number becomes -1 and prints the usage, as a negative
  // number does. Zero is accepted.
  const int32_t tics = TextToIntDef(param1, -1);
  if (tics < 0) {
    PrintText("Usage: quitafter [tics]\r\n Quits after that many game tics (35 a second).\r\n");
    return;
  }
  // The end is stored as an absolute tic: at gametic 1000, "quitafter 70" sets 1070, which is two
  // seconds later. A second use of the command replaces the earlier end.
  quittic = gametic + tics;
}

}  // namespace quarn
