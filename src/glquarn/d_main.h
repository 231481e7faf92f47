#pragma once
// The start-up, the main loop, the frame and the title sequence: the
// routines that run whole sequences over every subsystem.
//
// D_EngineMain opens the start-up window, reads the command line and the
// settings, finds and mounts the data files, starts every subsystem in one
// fixed order (each step prints a line naming its routine before it runs,
// and the progress bar moves on after given steps), decides what runs first
// and enters D_MainLoop, which is left only through I_Destroy.
#include <cstdint>
#include <string>
#include <vector>

#include "base/d_event.h"

namespace quarn {

struct player_t;

// ---- Start-up state ----
extern uint8_t startskill;
extern uint8_t startracemode;
extern int32_t startepisode;
extern int32_t startmap;
extern int32_t starttransmission;
extern bool autostart;
// Called once D_EngineMain has wired the services: a program that runs this
// start-up with hooks of its own (the demo maker's driver) sets them here.
extern void (*D_EngineWiredHook)();
// The zone size printed at start-up.
extern int32_t zonemegabytes;

// ---- Frame state ----
extern int32_t borderdrawcount;
extern int32_t oldgamestate;
extern bool oldmenuactive;
extern bool oldviewactive;
// The tic count until which the disk icon shows; -1 when none.
extern int32_t disktimeout;

// ---- Title sequence ----
extern int32_t titlestep;
extern int32_t pagetic;
extern std::string pagename;
extern bool advancetitle;

// ---- Quit after a number of tics ----
// The game tic at which the quit is requested; -1 when none.
extern int32_t quittic;

// "Quarn version 2.05" and " built " with the program's version text.
std::string D_VersionText();
std::string D_BuildText();

// The whole start-up from the process's command line (program path first);
// ends in D_MainLoop.
[[noreturn]] void D_EngineMain(const std::vector<std::string>& commandline);
// Points the hooks of the engine core at the subsystems that serve them.
void D_WireServices();

// ---- Start-up steps that read the command line ----
// The game modes, devparm and deathmatch.
void D_ReadGameSwitches();
// -turbo [scale]: the move tables scaled by 10..200 percent.
void D_ReadTurbo();
// -skill, -gametype, -episode, -transmission.
void D_ReadFirstGameSwitches();
// -warp episode map.
void D_ReadWarp();
// Full screen, detail, interpolation, compatibility, spawning, mouse and
// joystick switches.
void D_ReadDisplaySwitches();
// -screenwidth, -screenheight, -geom and the size presets.
void D_ReadScreenSize();

// ---- Main loop and frame ----
[[noreturn]] void D_MainLoop();
// One pass of the main loop.
void D_MainLoopPass();
// Hands every pending event to the console, the menus and the game, until
// one takes it; nothing while the program quits.
void D_DispatchEvents();
void D_RunFrame();
void D_DrawDisplay();
void D_RenderView(player_t* player);
void D_FinishFrame();

// ---- Title sequence ----
void D_StartTitleSequence();
void D_RequestTitleStep();
void D_NextTitleStep();
void D_TitlePageTicker();
void D_DrawTitlePage();

// ---- Console commands of the start-up ----
void D_CmdVersion(const std::string& param1, const std::string& param2);
void D_CmdAddPakFile(const std::string& param1, const std::string& param2);
void D_CmdStartThinkers(const std::string& param1, const std::string& param2);
void D_CmdStopThinkers(const std::string& param1, const std::string& param2);
// "quitafter n": the quit is requested n game tics from now (0: at the next
// pass); without a number it says how it is used.
void D_CmdQuitAfter(const std::string& param1, const std::string& param2);

}  // namespace quarn
