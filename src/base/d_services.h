// The services this library calls in the layers above it. Each table is
// filled with defaults that stand for the service being absent, so a call
// site calls without a test; the program fills every table when it starts (D_WireServices).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "base/c_con.h"
#include "base/d_event.h"
#include "base/d_net.h"
#include "base/d_ticcmd.h"
#include "base/i_input.h"
#include "base/m_argv.h"
#include "base/w_wad.h"
#include "platform/sys_time.h"

namespace quarn {

// What the tic runner, the console and the settings need from the play simulation.
struct d_gameservices_t {
  void (*G_Ticker)() = []() {};
  void (*G_MakeTicCmd)(ticcmd_t& cmd) = [](ticcmd_t&) {};
  void (*G_CheckDemoStatus)() = []() {};
  void (*G_GetNetGameFlags)(netgameflags_t& flags) = [](netgameflags_t&) {};
  // Whether a network game runs (the mask of "set"); by default none.
  bool (*G_NetGame)() = []() -> bool { return false; };
  // Sets the console player's message line.
  void (*P_SetConsolePlayerMessage)(const std::string& text) = [](const std::string&) {};
  void (*G_CmdNewGame)(const std::string& param1, const std::string& param2) = [](const std::string&,
                                                                                  const std::string&) {};
  // "playdemo", "start", "testmap", "save": the game's own handlers.
  void (*G_CmdPlayDemo)(const std::string& param1, const std::string& param2) = [](const std::string&,
                                                                                   const std::string&) {};
  void (*G_CmdSaveGame)(const std::string& param1, const std::string& param2) = [](const std::string&,
                                                                                   const std::string&) {};
  void (*G_CmdTestMap)(const std::string& param1, const std::string& param2) = [](const std::string&,
                                                                                  const std::string&) {};
  // "load" with the savegame name.
  void (*G_RequestLoadGame)(const std::string& name) = [](const std::string&) {};
  // "screenshot", and the PRNT key (F1 too with -devparm).
  void (*G_RequestScreenShot)() = []() {};
  // The game's current skill, from gameskill clamped to 0..4.
  void (*G_SetCurrentSkill)(int32_t skill) = [](int32_t) {};
  // The keyboard preset, 0 the arrow keys; called when no settings file was read.
  void (*G_SetKeyboardPreset)(int32_t preset) = [](int32_t) {};
  // "freeze": -1 while a demo plays or records (nothing changes), else the
  // game's freeze flag after toggling it (1 frozen, 0 not).
  int32_t (*P_ToggleFreeze)() = []() -> int32_t { return -2; };
};
extern d_gameservices_t D_Game;

// What the tic runner and the console need from the renderer: the interpolation around the tics, the screen.
struct d_rendererservices_t {
  void (*R_InterpolationTicker)() = []() {};
  void (*R_RecordInterpolationState)(int32_t entertime, int32_t duration) = [](int32_t, int32_t) {};
  bool (*R_ApplyInterpolation)() = []() -> bool { return false; };
  void (*R_UndoInterpolation)() = []() {};
  void (*R_SetInterpolationFraction)(int32_t fraction) = [](int32_t) {};
  // The start of the tic in 16.16 tics.
  void (*R_SetTicStartTime)(int32_t fractics) = [](int32_t) {};
  // The view of a watching node: receives the angle 0x40000000 (left),
  // 0xC0000000 (right) or 0x80000000 (back); by default nothing turns.
  void (*R_SetViewAngleOffset)(uint32_t angle) = [](uint32_t) {};
  // The renderer darkens count bytes of an 8-bit screen through a colour map level.
  void (*R_RemapScreenArea)(int32_t offset, int32_t count, int32_t screen, int32_t level) = [](int32_t, int32_t,
                                                                                               int32_t, int32_t) {};
  // Leaves (false) or enters full screen.
  void (*GL_ChangeFullScreen)(bool fullscreen) = [](bool) {};
  // The frame of gl_screenwidth x gl_screenheight pixels of 4 bytes (blue,
  // green, red, alpha), rows from the bottom up; set by the renderer.
  bool (*GL_ReadScreenPixels)(void* buffer) = [](void*) { return false; };
};
extern d_rendererservices_t D_Renderer;

// What the tic runner and the console need from the front end screens.
struct d_frontendservices_t {
  void (*E_Tick)() = []() {};
  void (*M_Tick)() = []() {};
  // Converts a TGA file into a JPEG file of that quality (0..100); false when
  // it could not. By default no JPEG is made.
  bool (*M_SaveTGAAsJPEG)(const std::string& tganame, const std::string& jpegname, int32_t quality) =
      [](const std::string&, const std::string&, int32_t) -> bool { return false; };
};
extern d_frontendservices_t D_FrontEnd;

// What the console and the start-up screen need from the 2D video layer.
struct d_videoservices_t {
  // The 2D layer, set by V_Init. The size of screen 2; without the layer the
  // console takes the display size of the settings, or 640 x 480.
  int32_t (*V_GetScreenWidth)(int32_t screen) = [](int32_t) -> int32_t { return 0; };
  int32_t (*V_GetScreenHeight)(int32_t screen) = [](int32_t) -> int32_t { return 0; };
  void (*V_CopyScreenRect)(int32_t srcx, int32_t srcy, int32_t src, int32_t width, int32_t height, int32_t dstx,
                           int32_t dsty, int32_t dst, bool scale) = [](int32_t, int32_t, int32_t, int32_t, int32_t,
                                                                       int32_t, int32_t, int32_t, bool) {};
  // weight 16.16: 0 opaque, more transparent as it grows.
  void (*V_BlendScreenRect)(int32_t srcx, int32_t srcy, int32_t src, int32_t width, int32_t height, int32_t dstx,
                            int32_t dsty, int32_t dst, bool scale, int32_t weight) =
      [](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool, int32_t) {};
  // The background picture into the 320 x 200 screen 3.
  void (*V_DrawFullScreenPatchByName)(const std::string& name) = [](const std::string&) {};
  // Glyphs of the first small font for the characters 33..127, drawn with their
  // top-left corner at (x, y) of screen 2; set when the fonts are loaded.
  int32_t (*HU_ConsoleGlyphWidth)(int32_t c) = [](int32_t) -> int32_t { return 8; };
  void (*HU_DrawConsoleGlyph)(int32_t x, int32_t y, int32_t c) = [](int32_t, int32_t, int32_t) {};
};
extern d_videoservices_t D_Video;

// What the lump directory and the settings need from the racing game.
struct d_raceservices_t {
  // The racing game's converter of the legacy data container: a whole WAD as a
  // stream positioned at its start. By default such a container is not mounted.
  std::unique_ptr<TDStream> (*QB_ConvertVOZToWAD)(const std::string& filename) = W_RefuseLegacyContainer;
  // The racing game's alias table: the lump recorded for a name, or -1. Asked
  // when a name is not found.
  int32_t (*QB_GetAliasLumpNum)(const char* name) = [](const char*) -> int32_t { return -1; };
  // What the loader hands on to the game. The start-up sets these before
  // M_LoadDefaults, since the loader runs before any other subsystem starts.
  // The racing game's driver name: the first 16 characters of pilotname.
  void (*QB_SetRaceDriverName)(const std::string& name) = [](const std::string&) {};
};
extern d_raceservices_t D_Race;

// What the console needs from the definition languages.
struct d_definitionsservices_t {
  // The DeHackEd reader for one patch file.
  void (*DEH_ParseFile)(const std::string& filename) = [](const std::string&) {};
};
extern d_definitionsservices_t D_Definitions;

// What the tic runner, the console and the random numbers need from the program.
struct d_programservices_t {
  void (*D_DispatchEvents)() = []() {};
  void (*D_RunFrame)() = []() {};
  // Whether the next title step is due (the main loop's advancetitle).
  bool (*D_AdvanceTitle)() = []() -> bool { return false; };
  void (*D_NextTitleStep)() = []() {};
  // The character a key gives while SHIFT is held (the heads-up text table);
  // by default the key's own.
  uint8_t (*HU_ShiftTable)(uint8_t c) = [](uint8_t c) -> uint8_t { return c; };
  // The window-state flag of the system layer (inactive or minimised); by
  // default the focus as I_SetInputFocus last gave it.
  bool (*I_WindowInactive)() = []() -> bool { return !inputfocus; };
  // A fault of the random number stacks; by default the text goes to the
  // standard error.
  void (*M_RandomError)(const char* message) = [](const char* message) { std::fputs(message, stderr); };
};
extern d_programservices_t D_Program;

// The clock, the input, the window and the lump directory as the tic runner and the console reach them; tests put a
// fake clock or directory here.
struct d_systemservices_t {
  // Time in tics of 1/35 second since the first call; by default the unit's own
  // monotonic clock.
  int32_t (*I_GetTicCount)() = D_MonotonicTicCount;
  // Whole milliseconds, rounded down, until the clock above reaches the tic,
  // 0 once it has; the runner sleeps that long when only the clock can end
  // its wait. By default the time to the default clock's tics, and 0 (a
  // millisecond's wait at a time) beside any other clock.
  int32_t (*I_MillisecondsToTic)(int32_t tic) = D_DefaultMillisecondsToTic;
  // By default a sleep of that many milliseconds.
  void (*I_WaitMilliseconds)(int32_t milliseconds) = Sys_SleepMilliseconds;
  // By default I_ProcessInput of the input devices.
  void (*I_PollInput)() = I_ProcessInput;
  void (*I_PumpMessages)() = []() {};
  // The program is quitting; by default it is not.
  bool (*I_IsQuitting)() = []() -> bool { return false; };
  // Opens a document or address with the desktop's "open" action.
  void (*I_ShellOpen)(const std::string& document) = [](const std::string&) {};
  // The system layer's disk-busy signal, set as BeforeIO of every stream read
  // for lumps.
  void (*I_DiskBusyCallback)() = []() {};
  // The start-up window's open dialog: the file the user chose for the
  // missing one, empty when none.
  std::string (*I_StartupLocateDataFile)(const std::string& name) = [](const std::string&) -> std::string {
    return std::string();
  };
  // By default the text is printed.
  void (*I_StartupShowNetMessage)(const std::string& text) = [](const std::string& text) { PrintText(text + "\r\n"); };
  void (*I_StartupHideNetPanel)() = []() {};
  // The path of a file in the program's folder when it runs from a CD-ROM.
  std::string (*M_CDROMPath)(const std::string& name) = quarn::M_CDROMPath;
  void (*C_Ticker)() = []() {};
  // The highest-numbered lump of the name within the namespace mask, -1 when none.
  int32_t (*W_CheckNumForName)(const std::string& name, int32_t mask) = [](const std::string&, int32_t) -> int32_t {
    return -1;
  };
  // The lump's name, up to its first NUL.
  std::string (*W_GetNameForNum)(int32_t lump) = [](int32_t) -> std::string { return std::string(); };
  // The lump's size; lump is 0 .. numlumps - 1.
  int32_t (*W_LumpLength)(int32_t lump) = [](int32_t) -> int32_t { return 0; };
  int32_t (*W_NumLumps)() = []() -> int32_t { return 0; };
  // Reads the whole lump into the caller's memory of W_LumpLength bytes.
  void (*W_ReadLump)(int32_t lump, void* dest) = [](int32_t, void*) {};
};
extern d_systemservices_t D_System;

}  // namespace quarn
