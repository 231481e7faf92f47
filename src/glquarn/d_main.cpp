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
#include "video/v_display.h"
#include "video/v_video.h"
#include "scripting/ps_dll.h"
#include "scripting/ps_main.h"
#include "scripting/psi_globals.h"
#include "scripting/psi_overlay.h"
#include "sound/s_sound.h"
#include "sound/sounds.h"

namespace quarn {

uint8_t startskill = sk_medium;
uint8_t startracemode = 1;
int32_t startepisode = 1;
int32_t startmap = 1;
int32_t starttransmission = 0;
bool autostart = false;
void (*D_EngineWiredHook)() = nullptr;
int32_t zonemegabytes = 0;

namespace {

bool Has(const char* name) { return M_ParamIndex(name) > 0; }

// The value after a switch, when one follows it.
bool ValueOf(const char* name, std::string& value) {
  const int32_t p = M_ParamIndex(name);
  if (p == 0 || p >= argcount - 1) return false;
  value = argtable[p + 1];
  return true;
}

void SetIf(const char* on, const char* off, bool& flag) {
  if (Has(on)) flag = true;
  if (Has(off)) flag = false;
}

// ---- Services handed to the engine core ----

int32_t VNumForName(const std::string& name) { return W_CheckNumForName(name); }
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
  const long double left = static_cast<long double>(tic) / 35 - I_GetSeconds();
  return left > 0 ? static_cast<int32_t>(left * 1000) : 0;
}

void NetGameFlags(netgameflags_t& flags) {
  G_GetNetGameFlags(flags);
  flags.oldgamestate = oldgamestate;
  flags.wipegamestate = wipegamestate;
}

// ---- Start-up steps ----

}  // namespace

void D_ReadGameSwitches() {
  nomonsters = Has("-nomonsters");
  respawnparm = Has("-respawn");
  fastparm = Has("-fast");
  devparm = Has("-devparm");
  debugmode = Has("-debugmode");
  I_StartupProgress(6);
  if (Has("-altdeath"))
    deathmatch = 2;
  else if (Has("-deathmatch"))
    deathmatch = 1;
}

void D_ReadTurbo() {
  const int32_t p = M_ParamIndex("-turbo");
  if (p == 0) return;
  int32_t scale = p < argcount - 1 ? TextToIntDef(argtable[p + 1], 200) : 200;
  scale = ClampInt(scale, 10, 200);
  PrintFormatted(" turbo scale: %d\r\n", scale);
  for (int32_t i = 0; i < 2; ++i) {
    forwardmove[i] = static_cast<int8_t>(forwardmove[i] * scale / 100);
    sidemove[i] = static_cast<int8_t>(sidemove[i] * scale / 100);
  }
}

void D_ReadFirstGameSwitches() {
  startskill = sk_medium;
  startepisode = 1;
  startmap = 1;
  starttransmission = 0;
  autostart = false;
  std::string v;
  if (ValueOf("-skill", v)) {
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
    startmap = 1;
    autostart = true;
  }
  if (ValueOf("-transmission", v)) starttransmission = TextToInt(v);
}

static void ReadTimer() {
  // No level ends on time; the notices tell what the switches ask for.
  std::string v;
  if (deathmatch != 0 && ValueOf("-timer", v)) {
    const int32_t minutes = TextToInt(v);
    PrintFormatted("Levels will end after %d minute%s\r\n", minutes, minutes > 1 ? "s" : "");
  }
  if (deathmatch != 0 && Has("-avg")) PrintText("Levels will end after 20 minutes\r\n");
}

void D_ReadDisplaySwitches() {
  if (Has("-fullscreen")) gl_fullscreen = true;
  if (Has("-nofullscreen") || Has("-windowed")) gl_fullscreen = false;
  SetIf("-zaxisshift", "-nozaxisshift", zaxisshift);
  const char* detail[] = {"-ultrares", "-hires", "-normalres", "-mediumres", "-lowres", "-lowestres"};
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
  if (Has("-joystick")) use_joystick = true;
}

static void CapScreenSize() {
  if (gl_screenwidth > 4096) gl_screenwidth = 4096;
  if (gl_screenheight > 3072) gl_screenheight = 3072;
}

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
  if (gl_screenheight == -1) gl_screenheight = I_GetDesktopHeight();
  if (gl_screenwidth == -1) gl_screenwidth = I_GetDesktopWidth();
  gl_screenheight = ClampInt(gl_screenheight, 100, 3072);
  gl_screenwidth = ClampInt(gl_screenwidth, 160, 4096);
}

namespace {

// The menus' views of the course list, the car table and the lap records.
int32_t MenuNumCourses() { return mapdatalist != nullptr ? mapdatalist->Count() : 0; }
bool MenuGetCourse(int32_t index, menucourse_t& course) {
  if (mapdatalist == nullptr || index < 0 || index >= mapdatalist->Count()) return false;
  const TMapData* record = static_cast<const TMapData*>(mapdatalist->GetObject(index));
  course.mapname = mapdatalist->Get(index);
  if (record == nullptr) return true;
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
int32_t MenuLapRecord(int32_t episode, int32_t map, int32_t carclass) {
  const int32_t offset = QB_RecordBlockOffset(0, episode, map, carclass);
  if (offset < 0) return 0;
  return QB_GetRecordEntry(recordstore + offset).time;
}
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
  if (name.size() == 4 && (name[0] == 'E' || name[0] == 'e') && (name[2] == 'M' || name[2] == 'm') &&
      std::isdigit(static_cast<unsigned char>(name[1])) && std::isdigit(static_cast<unsigned char>(name[3]))) {
    episode = name[1] - '0';
    map = name[3] - '0';
  }
  const int32_t offset = QB_RecordBlockOffset(laps, episode, map, carclass);
  QB_DrawRecordTable(offset >= 0 ? recordstore + offset : nullptr);
}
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
  return texture >= 0 && texture < static_cast<int32_t>(textureheight.size()) ? textureheight[texture] : 0;
}
void SpecialTextureTranslation(int32_t number, int32_t shown) {
  if (number >= 0 && number < static_cast<int32_t>(texturetranslation.size())) texturetranslation[number] = shown;
}
void SpecialFlatTranslation(int32_t number, int32_t shown) {
  if (number >= 0 && number < static_cast<int32_t>(flats.size())) flats[number].translation = shown;
}
void SpecialSectorSound(const mappoint_t* origin, int32_t sound) { S_PlaySound(soundorigin_t(origin), sound, false); }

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
    const int32_t n = TextToIntDef(v, -1);
    if (n >= 16 && n <= 1024)
      lightboostfactor = n;
    else
      I_WarningFmt("Invalid lightboostfactor specified from command line %d. Specify a value in range (%d..%d)\r\n",
                   n, 16, 1024);
  }
  SetIf("-chasecamera", "-nochasecamera", chasecamera);
}

void StartZone() {
  // The display-sized 8-bit screen must fit with room to spare.
  const int64_t screenbytes = static_cast<int64_t>(gl_screenwidth) * gl_screenheight;
  const int32_t minimum = static_cast<int32_t>(screenbytes / 1048576) + 6;
  if (zonesize < minimum) zonesize = minimum;
  zonemegabytes = zonesize;
  std::string v;
  if (ValueOf("-zone", v)) {
    const int32_t n = TextToInt(v);
    zonemegabytes = n;
    if (minimum > n) {
      PrintFormatted("Zone memory allocation needs at least %d MB (%d).\r\n", minimum, n);
      zonemegabytes = minimum;
    }
  }
  zonesize = zonemegabytes;
  PrintFormatted("Z_Init: Init zone memory allocation daemon, allocation %d MB.\r\n", zonemegabytes);
  Z_Init();
  I_StartupProgress(30);
}

void CheckNetGame() {
  netstartinfo.startskill = startskill;
  netstartinfo.startepisode = startepisode;
  netstartinfo.startmap = startmap;
  netstartinfo.deathmatch = deathmatch;
  netstartinfo.nomonsters = nomonsters;
  netstartinfo.respawnparm = respawnparm;
  netstartinfo.allowplayerjumps = allowplayerjumps;
  netstartinfo.spawnrandommonsters = spawnrandommonsters;
  netstartinfo.autostart = false;
  netstartinfo.racelaps = numlaps;
  netstartinfo.racecarclass = racecartype;
  netstartinfo.racemode = startracemode;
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
  if (netgame && netstartinfo.racevalues) startracemode = static_cast<uint8_t>(netstartinfo.racemode);
}

void ReadKeyboardMode() {
  std::string v;
  if (!ValueOf("-keyboardmode", v)) return;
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
  if (ValueOf("-loadgame", v)) G_RequestLoadGame(M_SaveFileName("gamesav") + v.substr(0, 1) + ".sav");
  if (gameaction == ga_loadgame) return;
  // A game started here takes the race settings as a requested one does.
  if (autostart || netgame) QB_InitRaceSetup(startracemode, starttransmission);
  if (autostart || netgame)
    G_StartNewGame(startskill, startracemode, startepisode, startmap, starttransmission);
  else
    D_StartTitleSequence();
}

}  // namespace

void D_ReadWarp() {
  const int32_t warp = M_ParamIndex("-warp");
  if (warp > 0 && warp < argcount - 2) {
    startepisode = TextToInt(argtable[warp + 1]);
    startmap = TextToInt(argtable[warp + 2]);
    autostart = true;
  }
}

std::string D_VersionText() { return FormatText("Quarn version %d.%.*d", 2, 2, 5); }

std::string D_BuildText() { return FormatText(" built %s", I_GetFileVersionText()); }

namespace {

std::string ChangingLevelText() { return dtexts[DT_STSTR_CLEV]; }

std::string PickupText(int32_t msg) {
  return msg >= 0 && msg < NUMPICKUPMSGS ? dtexts[DT_GOTARMOR + msg] : std::string();
}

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

const TDNumberList* RandomSoundList(int32_t sound) {
  return sound > 0 && sound < numsfx ? S_sfx[static_cast<size_t>(sound)].variants : nullptr;
}

// A reborn player's spot: the position check with the object at the spawn
// height, which the check reads for the 3D floors there.
bool FitsAtHeight(mobj_t* mobj, fixed_t x, fixed_t y, fixed_t z) {
  const fixed_t oldz = mobj->z;
  mobj->z = z;
  const bool fits = P_FitsAt(mobj, x, y);
  mobj->z = oldz;
  return fits;
}

}  // namespace

namespace {

// The names savegames store for flat and texture numbers.
std::string SaveFlatName(int32_t flat) {
  if (flat < 0 || flat >= static_cast<int32_t>(flats.size())) return "-";
  return char8tostring(flats[static_cast<size_t>(flat)].name);
}

std::string SaveTextureName(int32_t texture) { return char8tostring(R_TextureNameForNum(texture)); }

// A loaded game applies a view size change that is due.
void SaveApplyViewSize() {
  if (setsizeneeded) R_ApplyViewSize();
}

}  // namespace

void D_WireServices() {
  M_InitTables();
  M_RandomErrorHook = RandomError;
  // The legacy container's converter and the alias look-up, before any data
  // file is mounted.
  QB_InitDataHooks();

  // The lump directory as the 2D layer and the console see it.
  V_LumpSource.numforname = VNumForName;
  V_LumpSource.cachelumpnum = VCacheLumpNum;
  V_LumpSource.nameofnum = VNameOfNum;
  W_CheckNumForNameHook = LumpCheckNum;
  W_NumLumpsHook = W_NumLumps;
  W_LumpLengthHook = W_LumpLength;
  W_ReadLumpHook = W_ReadLump;
  W_GetNameForNumHook = LumpName;
  I_DiskBusyCallbackHook = I_DiskBusyCallback;
  I_StartupLocateDataFileHook = I_StartupLocateDataFile;
  DEH_ParseFileHook = DEH_ParseFile;
  D_VersionTextHook = D_VersionText;
  D_BuildTextHook = D_BuildText;

  // What the settings loader hands on.
  QB_SetRaceDriverNameHook = QB_SetRaceDriverName;
  G_SetKeyboardPresetHook = G_SetKeyboardPreset;
  G_SetCurrentSkillHook = SetCurrentSkill;
  G_NetGameHook = NetGame;

  // The console's game, front end and desktop services.
  G_RequestScreenShotHook = G_RequestScreenShot;
  G_CmdPlayDemoHook = G_CmdPlayDemo;
  G_CmdNewGameHook = G_CmdNewGame;
  G_CmdTestMapHook = G_CmdTestMap;
  G_CmdSaveGameHook = G_CmdSaveGame;
  G_RequestLoadGameHook = G_RequestLoadGame;
  P_ToggleFreezeHook = P_ToggleFreeze;
  HU_ShiftTableHook = ShiftChar;
  R_RemapScreenAreaHook = R_RemapScreenArea;
  GL_ChangeFullScreenHook = GL_ChangeFullScreen;
  GL_ReadScreenPixelsHook = GL_ReadScreenPixels;
  P_SetConsolePlayerMessageHook = P_SetConsolePlayerMessage;
  I_ShellOpenHook = I_ShellOpen;

  // The tic runner.
  I_GetTicCountHook = I_GetTicCount;
  I_WaitMillisecondsHook = I_WaitMilliseconds;
  I_MillisecondsToTicHook = MillisecondsToTic;
  I_PollInputHook = I_PollInput;
  I_PumpMessagesHook = I_PumpMessages;
  D_DispatchEventsHook = D_DispatchEvents;
  D_RunFrameHook = D_RunFrame;
  D_NextTitleStepHook = D_NextTitleStep;
  D_AdvanceTitleHook = AdvanceTitle;
  G_MakeTicCmdHook = G_MakeTicCmd;
  G_TickerHook = G_Ticker;
  G_CheckDemoStatusHook = CheckDemoStatus;
  D_RequestTitleStepHook = D_RequestTitleStep;
  G_GetNetGameFlagsHook = NetGameFlags;
  G_SetConsolePlayerMessageHook = P_SetConsolePlayerMessage;
  R_InterpolationTickerHook = R_InterpolationTicker;
  R_RecordInterpolationStateHook = R_RecordInterpolationState;
  R_ApplyInterpolationHook = R_ApplyInterpolation;
  R_UndoInterpolationHook = R_UndoInterpolation;
  R_InitSpritesHook = R_InitSprites;
  R_ResetLevelPoolsHook = R_ResetVisSpritePool;

  // Level loading: the renderer's texture and flat look-ups and geometry.
  R_FlatNumForNameHook = R_FlatNumForName;
  R_FindFlatNumForNameHook = R_FindFlatNumForName;
  R_SetSkyTextureHook = [](const std::string& name) { skytexture = R_FindTextureNumForName(name); };
  R_SafeTextureNumForNameHook = R_SafeTextureNumForName;
  R_CustomColormapForNameHook = R_CustomColormapForName;
  R_PointToAngle2Hook = R_PointToAngle2;
  R_PointInSubSectorHook = R_PointInSubSector;
  R_FlatTerrainTypeHook = [](int32_t flat) {
    return flat >= 0 && flat < static_cast<int32_t>(flats.size()) ? flats[flat].terraintype : 0;
  };
  R_PrecalcPointInSubSectorHook = R_PrecalcPointInSubSector;
  R_ClearPointInSubSectorGridHook = R_ClearPointInSubSectorGrid;
  R_SkipInterpolationHook = R_SkipInterpolation;
  // Sector and line specials: switch and animation names, texture heights,
  // the pictures shown, and the sector sounds.
  R_FindTextureNumForNameHook = R_FindTextureNumForName;
  R_FlatNumForLumpHook = R_FlatNumForLump;
  R_TextureHeightHook = SpecialTextureHeight;
  R_SetTextureTranslationHook = SpecialTextureTranslation;
  R_SetFlatTranslationHook = SpecialFlatTranslation;
  R_SetRippleRowHook = R_SetRippleRow;
  S_StartSectorSoundHook = SpecialSectorSound;
  R_SetInterpolationFractionHook = SetFraction;
  R_SetTicStartTimeHook = SetTicStart;
  // Level loading: the scene's level data freed before and prepared after.
  gly_FreeLevelDataHook = gly_FreeLevelData;
  gly_PreprocessLevelHook = gly_PreprocessLevel;
  // Level loading: the channels stopped and the course music started, then
  // the level's pictures and sounds loaded before its first tic.
  S_StartLevelSoundsHook = S_StartLevelSounds;
  R_PrecacheLevelHook = R_PrecacheLevel;
  S_PrecacheSoundsHook = S_PrecacheSounds;
  // The game flow: the screenshot action, the wipe forced between levels,
  // and the reborn player's spot tested at its spawn height.
  M_CaptureScreenShotHook = [] { M_CaptureScreenShot("", false); };
  G_WipeStateHook = [] {
    if (wipegamestate == GS_LEVEL) wipegamestate = -1;
  };
  P_FitsAtHook = FitsAtHeight;
  E_TickHook = E_Tick;
  M_TickHook = M_Tick;
  C_TickerHook = C_Ticker;
  I_StartupShowNetMessageHook = I_StartupShowNetMessage;
  I_StartupHideNetPanelHook = I_StartupHideNetPanel;
  R_SetViewAngleOffsetHook = R_SetViewAngleOffset;
  I_IsQuittingHook = I_IsQuitting;
  I_WindowInactiveHook = WindowInactive;

  // The play simulation's game flow: the screens, sound, racing and script
  // services it calls.
  S_PauseMusicHook = S_PauseMusic;
  S_ResumeMusicHook = S_ResumeMusic;
  QB_IntermissionStartHook = QB_IntermissionStart;
  QB_IntermissionTickerHook = QB_IntermissionTicker;
  // The race: set-up, path, cars, the computer driver, the player's car and
  // the start actions.
  QB_InitRaceSetupHook = InitRaceSetup;
  QB_LoadPathHook = LoadPath;
  QB_InitRaceHook = QB_InitRace;
  QB_InitLevelCarsHook = QB_InitLevelCars;
  QB_CalcRacePositionsHook = QB_CalcRacePositions;
  QB_RaceRunningHook = QB_RaceRunning;
  QB_CarThinkerHook = QB_CarThinker;
  QB_RaceDriverNameHook = QB_RaceDriverName;
  QB_RaceChosenCarHook = QB_RaceChosenCar;
  QB_RaceCarClassHook = QB_RaceCarClass;
  QB_PlayerCarThinkHook = QB_PlayerCarThink;
  R_FlatTranslatedLumpHook = R_FlatTranslatedLump;
  QB_PlaySoundByNameHook = PlaySoundByName;
  QB_PlayMobjSoundByNameHook = PlayMobjSoundByName;
  // The race sounds: the player's followers and engine loop, the skid loop.
  QB_UpdatePlayerSoundsHook = QB_UpdatePlayerSounds;
  QB_StartMobjSoundByNameHook = StartMobjSoundByName;
  QB_StartPointSoundByNameHook = StartPointSoundByName;
  QB_BindRaceActions();
  F_TickHook = F_Tick;
  AM_TickHook = AM_Tick;
  HU_TickHook = HU_Tick;
  HU_HandleEventHook = HU_HandleEvent;
  M_OpenMainMenuHook = M_OpenMainMenu;
  D_TitlePageTickerHook = D_TitlePageTicker;
  D_StartTitleSequenceHook = D_StartTitleSequence;
  R_ShutDownInterpolationHook = R_ShutDownInterpolation;
  PS_NewMapHook = PS_NewMap;
  PS_NewWorldHook = PS_NewWorld;
  // The script overlay: the race's start picture, the upload's rows and the
  // lookup after a change of screen size.
  QB_OverlayAddPatchHook = [](const std::string& picture, int32_t x, int32_t y, int32_t tics) {
    if (overlaydrawer != nullptr) overlaydrawer->AddPatch(tics, picture, x, y);
  };
  PS_OverlayScreenHeightHook = PS_OverlayScreenHeight;
  PS_UpdateScreenLookupHook = PS_OverlayReallocScreenLookup;
  PS_BindOverlayActions();
  PS_LinkMapScriptHook = PS_LinkMapScript;
  P_BindAction("RunScript", A_RunScript);
  PS_EventMapStartHook = PS_EventMapStart;
  PS_EventPlayerEnterHook = PS_EventPlayerEnter;
  PS_EventTickHook = PS_EventTick;
  PS_EventTimerEverySecondHook = PS_EventTimerEverySecond;
  PS_EventTimerEveryMinuteHook = PS_EventTimerEveryMinute;
  PS_EventCrossLineHook = PS_EventCrossLine;
  PS_EventShootLineHook = PS_EventShootLine;
  PS_EventUseLineHook = PS_EventUseLine;
  PS_EventPlayerDiedHook = PS_EventPlayerDied;
  PS_EventActorDiedHook = PS_EventActorDied;
  GetMapStringHook = GetMapString;
  GetMapIntegerHook = GetMapInteger;
  GetMapFloatHook = GetMapFloat;
  GetWorldStringHook = GetWorldString;
  GetWorldIntegerHook = GetWorldInteger;
  GetWorldFloatHook = GetWorldFloat;
  SetMapStringHook = SetMapString;
  SetMapIntegerHook = SetMapInteger;
  SetMapFloatHook = SetMapFloat;
  SetWorldStringHook = SetWorldString;
  SetWorldIntegerHook = SetWorldInteger;
  SetWorldFloatHook = SetWorldFloat;
  G_ChangingLevelTextHook = ChangingLevelText;
  // Map objects and their actions.
  P_WireActorEvaluatorHooks();
  S_GetSoundNumForNameHook = S_GetSoundNumForName;
  S_StartSoundHook = [](mobj_t* origin, int32_t sound) { S_PlaySound(origin, sound, false); };
  S_StartPointSoundHook = [](const mappoint_t* point, int32_t sound) { S_PlaySound(point, sound, false); };
  // A removed object's sound stops, or plays on from a copy of its place.
  S_StopSoundHook = [](mobj_t* origin) { S_StopOriginSounds(soundorigin_t(origin)); };
  S_UnlinkSoundHook = [](mobj_t* origin) { S_DetachSoundOrigin(origin); };
  P_PlayerAimTargetHook = P_PlayerAimTarget;
  S_GetRandomSoundListHook = RandomSoundList;
  // Pickup texts, music changers and animated textures.
  P_PickupTextHook = PickupText;
  S_GetMusicNumForNameHook = S_GetMusicNumForName;
  S_FindMusicNumForNameHook = FindMusicNumForName;
  S_MusicNameHook = MusicName;
  S_MusicNumForLevelHook = S_MusicNumForLevel;
  S_ChangeMusicHook = S_ChangeMusic;
  R_NumTexturesHook = NumTextures;
  R_NumFlatsHook = NumFlats;
  // The window code as the deferred display changes and the 2D layer's
  // upload see it.
  GL_SetScreenSizeHook = GL_SetScreenSize;
  GL_ApplyScreenModeHook = GL_ApplyScreenMode;
  M_DrawHook = M_Draw;
  M_MenuActiveHook = M_MenuActive;
  C_DrawConsoleHook = C_DrawConsole;
  HU_CountFrameHook = HU_CountFrame;
  // The renderer's model libraries load as the scripts' native libraries do:
  // only with the user's switch, only from the disk folder DLL.
  MDL_PAKLoadDllHook = PS_PAKLoadDll;
  MDL_PAKUnLoadDllHook = PS_PAKUnLoadDll;
  // The renderer's external pictures behind the full-screen drawing.
  T_ScreenPictureLoader = T_LoadScreenPicture;
  // The menus: the menu sound and the volumes, the course list, cars and lap
  // records of the racing game, and the renderer's palette, view size,
  // texture filter, display modes and aspect; the game pauses while a menu
  // is open.
  M_PlaySoundByNameHook = [](const std::string& name) { S_PlaySoundByName(nullptr, name, false); };
  HU_ForceMessageHook = [] { message_force = true; };
  S_SetSfxVolumeHook = S_SetSfxVolume;
  S_SetMusicVolumeHook = S_SetMusicVolume;
  M_NumCoursesHook = MenuNumCourses;
  M_GetCourseHook = MenuGetCourse;
  M_NumCarsHook = MenuNumCars;
  M_GetCarHook = MenuGetCar;
  M_LapRecordHook = MenuLapRecord;
  QB_DrawRecordTableHook = MenuDrawRecordTable;
  QB_FormatRaceTimeHook = QB_FormatRaceTime;
  QB_FormatDistanceHook = QB_FormatDistance;
  QB_RemapReservedColorsHook = [](uint8_t* pixels, int32_t count) { QB_RemapReservedColors(pixels, count, 0, count - 1); };
  GL_SetPaletteHook = MenuSetPalette;
  R_SetViewSizeHook = R_SetViewSize;
  R_SetViewRecalcHook = [] { setsizeneeded = true; };
  GL_StepTextureFilterHook = gly_StepTextureFilter;
  I_NumDisplayModesHook = MenuNumDisplayModes;
  I_GetDisplayModeHook = MenuGetDisplayMode;
  I_FindNearestDisplayModeHook = I_FindNearestDisplayMode;
  R_GetForcedAspectHook = R_GetForcedAspect;
  M_WipingHook = [] { return wipeinprogress; };
  // The car page's turning car, drawn by the renderer in software.
  M_DrawCarModelHook = M_DrawCarModel;
  M_RenderCarModelHook = I3D_DrawMenuCar;
  P_MenuActiveHook = M_MenuActive;
  // Savegames: the actions, the renderer's names, the texts, and the
  // sections of the script integration and the racing game.
  G_DoSaveGameSlotHook = G_DoSaveGameSlot;
  G_DoLoadGameHook = G_DoLoadGame;
  R_FlatNameForNumHook = SaveFlatName;
  R_TextureNameForNumHook = SaveTextureName;
  R_ApplyViewSizeHook = SaveApplyViewSize;
  G_SaveGameNameHook = [] { return dtexts[DT_SAVEGAMENAME]; };
  G_GameSavedTextHook = [] { return dtexts[DT_GGSAVED]; };
  P_SetSaveSection(SAVE_SCRIPTVARIABLES, {PS_SaveVariablesSection, PS_CheckVariablesSection, PS_LoadVariablesSection});
  P_SetSaveSection(SAVE_MAPSCRIPT, {PS_SaveMapScriptSection, nullptr, PS_LoadMapScriptSection});
  P_SetSaveSection(SAVE_OVERLAY, {PS_SaveOverlaySection, nullptr, PS_LoadOverlaySection});
  P_SetSaveSection(SAVE_RACEINFO, {QB_SaveRaceInfoSection, nullptr, QB_LoadRaceInfoSection});
  P_SetSaveSection(SAVE_RACESETUP, {QB_SaveRaceSetupSection, nullptr, QB_LoadRaceSetupSection});
  P_SetSaveSection(SAVE_RACEPATH, {QB_SaveRacePathSection, nullptr, QB_LoadRacePathSection});
  // The race HUD, the heads-up text and the end screen.
  QB_Refresh2DHook = [] { return D_Refresh2D; };
  HU_StartHook = HU_StartLevel;
  // The cheats and palette flashes, and the automap: the responders after
  // the heads-up text, the console player's spawn, the map closed at level
  // end and death, and its drawing into the renderer's primitive list.
  ST_StartHook = ST_StartLevel;
  R_ResetViewHook = R_SetViewResetFlag;
  ST_HandleEventHook = ST_HandleEvent;
  ST_SetPaletteEffectHook = gly_SetPaletteEffect;
  ST_SetGLPaletteHook = GL_SetPalette;
  AM_HandleEventHook = AM_HandleEvent;
  AM_CloseHook = AM_Stop;
  AM_GLAddRectHook = AM_GLAddRect;
  AM_GLAddLineHook = AM_GLAddLine;
  AM_GLAddPictureHook = AM_GLAddPicture;
  AM_DrawTexturedFloorsHook = AM_DrawTexturedFloors;
  AM_GLFlushHook = AM_GLFlush;
  AM_ReopenHook = AM_Reopen;
  HU_DequeueChatCharHook = HU_DequeueChatChar;
  HU_GetMessageHeightHook = HU_GetMessageHeight;
  HU_PlayerMessageHook = [](int32_t slot) { return &players[slot & (MAXPLAYERS - 1)].message; };
  HU_PlayerTicCmdHook = [](int32_t slot) { return &players[slot & (MAXPLAYERS - 1)].ticcmd; };
  HU_CurrentMapHook = [](int32_t& episode, int32_t& map) {
    episode = gameepisode;
    map = gamemap;
  };
  HU_MapTitleHook = [](int32_t episode, int32_t map) {
    mapdata_t record;
    QB_GetMapData(FormatText("E%dM%d", episode, map), record);
    return record.title;
  };
  HU_StartSoundHook = [](int32_t sound) { S_PlaySound(soundorigin_t(), sound, false); };
  HU_DemoProgressHook = [] { return demoplayback ? static_cast<int32_t>(G_DemoProgress()) : -1; };
  HU_RaceTimeHook = [] { return racetime; };
  E_GameStateHook = [] { return gamestate; };
  E_SetGameStateHook = [](uint8_t state) { gamestate = state; };
  E_PauseMusicHook = S_PauseMusic;
  E_HandleEventHook = E_HandleEvent;
  // The screen wipe: the frames read back, its steps and its image.
  Wipe_ReadDrawnFrameHook = GL_ReadDrawnPixels;
  Wipe_GrabStartFrameHook = Wipe_GrabStartFrame;
  Wipe_GrabEndFrameHook = Wipe_GrabEndFrame;
  Wipe_RunHook = Wipe_Run;
  Wipe_FreeHook = Wipe_FreeTexture;
  Wipe_ImageHook = Wipe_Image;
  // The finale: its start and events, music and sounds, the renderer's
  // flats, and the wipe into its picture stage.
  F_StartFinaleHook = F_StartFinale;
  F_HandleEventHook = F_HandleEvent;
  F_ChangeMusicHook = S_ChangeMusic;
  F_StartMusicNoLoopHook = S_StartMusicNoLoop;
  F_StartSoundHook = [](int32_t sound) { S_PlaySound(soundorigin_t(), sound, false); };
  F_FlatLumpForNameHook = [](const std::string& name) { return R_FlatTranslatedLump(R_FlatNumForName(name)); };
  F_StartWipeHook = [] { wipegamestate = -1; };
  // Screenshots: the JPEG made from a TGA.
  M_SaveTGAAsJPEGHook = M_SaveTGAAsJPEG;
}

void D_EngineMain(const std::vector<std::string>& commandline) {
  D_WireServices();
  if (D_EngineWiredHook != nullptr) D_EngineWiredHook();

  I_OpenStartupConsole();
  OutputHook = I_StartupConsoleOutput;
  D_InitDataFiles();
  // The texts patches may replace, with their defaults; the start-up prints
  // some of them before the patches are read.
  D_InitTexts();
  D_InitNetTexts();

  PrintFormatted("Starting %s, %s\r\n", D_VersionText(), D_BuildText());
  C_AddCmd("ver, version", D_CmdVersion);
  C_AddCmd("addpakfile, loadpakfile, addpak, loadpak", D_CmdAddPakFile);
  C_AddCmd("startthinkers", D_CmdStartThinkers);
  C_AddCmd("stopthinkers", D_CmdStopThinkers);
  C_AddCmd("quitafter", D_CmdQuitAfter);
  I_StartupProgress(1);

  PrintText("M_InitArgv: Initializing command line parameters.\r\n");
  M_InitArgv(commandline);
  // The clock seeds the new games' random steps here, once, and not in the
  // level load that draws the first of them.
  M_SeedSystemRandomFromClock();
  I_StartupProgress(2);
  D_FindResponseFile();

  basedefaultname = M_CDROMMode() ? "c:\\quarn\\Quarn.ini" : "Quarn.ini";

  PrintText("M_LoadDefaults: Load system defaults.\r\n");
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
  modifiedgame = false;

  D_ReadGameSwitches();
  PrintFormatted("                         GLQuarn Startup v%d.%.*d                           \r\n", 2, 2, 5);
  if (devparm) PrintText(dtexts[DT_D_DEVSTR]);

  D_ReadTurbo();
  I_StartupProgress(7);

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
    const std::string file = demo.find('.') != std::string::npos ? demo : FormatText("%s.lmp", demo);
    D_AddFile(file);
    PrintFormatted("Playing demo %s.\r\n", file);
  }

  D_ReadFirstGameSwitches();
  ReadTimer();

  D_AddAutoloadWADs(wads_autoload);
  D_AddAutoloadPaks(paks_autoload);
  I_StartupProgress(20);

  D_ReadDisplaySwitches();
  ReadDrawingSwitches();
  StartZone();

  if (Has("-nothinkers")) {
    I_Warning("Thinkers not initialized.\r\n");
    I_InitInfo(false);
  } else {
    PrintText("I_InitInfo: Initialize information tables.\r\n");
    I_InitInfo(true);
  }
  I_StartupProgress(31);
  PrintText("Info_InitStateOwners(): Initialize State Owners.\r\n");
  Info_InitStateOwners();
  I_StartupProgress(32);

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
  SC_InitStateNames();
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
  D_ParseDehFilesAfterSwitch("-deh");
  D_ParseDehFilesAfterSwitch("-bex");
  if (!dtexts[DT_S_ERR_DIF_NET].empty()) S_ERR_DIF_NET = dtexts[DT_S_ERR_DIF_NET];
  I_StartupProgress(46);

  PrintText("QB_InitMapData: Initializing Quarn Brell Map Data\r\n");
  QB_InitMapData();
  I_StartupProgress(47);
  PrintText("QB_InitCars: Initializing Quarn Brell Cars\r\n");
  QB_InitCars();
  I_StartupProgress(48);

  PrintText("Info_CheckStates: Check states tables\r\n");
  Info_CheckStates();
  I_StartupProgress(50);
  for (int32_t i = 0; i < 5; ++i) {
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
  autoexecfilename = ValueOf("-autoexec", autoexec) ? autoexec : "Quarn.con";

  PrintText("M_InitMenus: Initializing menus.\r\n");
  M_InitMenus();
  I_StartupProgress(58);

  D_IdentifyGameMode();
  I_StartupProgress(59);
  PrintText("D_IdentifyGameDirectories: Identify game directories.\r\n");
  D_IdentifyGameDirectories();
  I_StartupProgress(60);

  D_ReadWarp();
  I_StartupProgress(61);

  PrintText("Info_InitRandom: Initializing randomizers.\r\n");
  Info_InitRandom();
  I_StartupProgress(67);
  PrintText("M_Init: Init miscellaneous info.\r\n");
  M_Init();
  I_StartupProgress(68);

  if (Has("-mmx")) usemmx = true;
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
  ReadKeyboardMode();
  I_StartupProgress(97);

  PrintText("PS_CompileAllScripts: Compiling all scripts.\r\n");
  PS_CompileAllScripts();
  I_StartupProgress(100);
  I_CloseStartupConsole();

  D_InitTestInput();
  StartFirstActivity();
  D_MainLoop();
}

// ---- Console commands ----

void D_CmdVersion(const std::string&, const std::string&) {
  PrintFormatted("%s,%s\r\n", D_VersionText(), D_BuildText());
}

void D_CmdAddPakFile(const std::string& param1, const std::string& param2) {
  const std::string arg = param2.empty() ? param1 : param1 + " " + param2;
  if (arg.empty()) {
    PrintText("Please specify the pak file or directory to load\r\n");
    return;
  }
  TDStringList names;
  if (arg.find_first_of("*?") != std::string::npos) {
    const std::string folder = arg.substr(0, arg.find_last_of("\\/") == std::string::npos ? 0 : arg.find_last_of("\\/") + 1);
    const std::unique_ptr<TDStringList> found = FilesMatching(arg);
    for (int32_t i = 0; i < found->Count(); ++i) names.Add(folder + found->Get(i));
  } else {
    names.Add(arg);
  }
  for (int32_t i = 0; i < names.Count(); ++i)
    if (!PAK_AddFile(names.Get(i)))
      I_WarningFmt("PAK_AddFile(): %s could not be added to PAK file system.\r\n", names.Get(i));
}

void D_CmdStartThinkers(const std::string&, const std::string&) {
  I_InitInfo(true);
  PrintText("Thinkers initialized\r\n");
}

void D_CmdStopThinkers(const std::string&, const std::string&) {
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
  const int32_t tics = TextToIntDef(param1, -1);
  if (tics < 0) {
    PrintText("Usage: quitafter [tics]\r\n Quits after that many game tics (35 a second).\r\n");
    return;
  }
  quittic = gametic + tics;
}

}  // namespace quarn
