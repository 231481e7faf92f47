#pragma once
// The console: the drop-down text window that shows everything the program
// prints, takes typed command lines, keeps a line history and a command
// history, and runs command files, the autoexec file and AUTOEXEC lumps.
// Once C_Init has run it is the program's output hook.
//
// The console draws itself on screen 2 of the 2D layer of the front end
// screens, through the hooks below, and blends it onto the 32-bit layer.
#include <cstdint>
#include <string>

#include "base/c_cmds.h"
#include "base/d_event.h"

namespace quarn {

// Console states.
constexpr uint8_t CON_CLOSED = 0;
constexpr uint8_t CON_CLOSING = 1;
constexpr uint8_t CON_OPENING = 2;
constexpr uint8_t CON_OPEN = 3;

// Lines on show, lines kept in the history and commands remembered.
constexpr int32_t CONSOLERINGSIZE = 256;
constexpr int32_t CONSOLEHISTORYMAX = 16384;
constexpr int32_t CONSOLEHISTORYTRIM = 164;
constexpr int32_t COMMANDHISTORYSIZE = 64;

// Set by C_Init, cleared by C_ShutDown; nothing works while false.
extern bool consoleready;
extern uint8_t consolestate;
// Visible height in pixels, height when open, pixels per tic while sliding.
extern int32_t consoleheight;
extern int32_t consolefullheight;
extern int32_t consoleslidestep;
// Text rows above the input line; row width in character cells of 9 pixels.
extern int32_t consolevisiblelines;
extern int32_t consolecharsperline;
// Output is held until the next key press in the open console.
extern bool consolepaused;
// C_RunAutoExec still has to run (at the first C_HandleEvent).
extern bool autoexecpending;
// The autoexec file: the start-up puts the argument of -autoexec here.
extern std::string autoexecfilename;

// The prompt and what was typed after it.
const std::string& C_InputLine();
// Line i of the ring from its head (0 the newest on show); empty ends it.
const std::string& C_RingLine(int32_t i);
// Every line ever added, oldest first, trimmed at its limit.
int32_t C_HistoryCount();
const std::string& C_HistoryLine(int32_t i);
// Slot of the command history (0 .. 63); entered lines keep their prompt.
const std::string& C_CommandHistoryLine(int32_t slot);

// ---------------------------------------------------------------------------
// What the console asks of the game, the front end and the command line.
// Each owner sets its hook when it starts; a null hook means the command
// does nothing.
// ---------------------------------------------------------------------------


// ---------------------------------------------------------------------------
// Routines
// ---------------------------------------------------------------------------

// Starts the console: clears its state, shows the text printed so far,
// becomes the output hook, and registers its commands, the file, lump and
// web commands and the settings' console variables (once per run).
void C_Init();
// Gives the output back to standard output and frees the lists.
void C_ShutDown();
// Sizes from screen 2; at start and when the display changes.
void C_AdjustToScreenSize();

// Queues a line to run before the next event; dropped while the console is
// not ready. Lines from game data (actor actions, scripts) pass CO_DATA.
void C_QueueCommand(const std::string& line, cmdorigin_t origin);

// The output hook: mirrored to the stdout log when mirror_stdout is on; a
// CR ends a line, an LF empties the open line.
void C_Print(const std::string& text);
// One line from the first count characters (-1 all); a backspace removes the
// character before it.
void C_AddLine(const std::string& text, int32_t count);

// True when the console takes the event.
bool C_HandleEvent(const event_t& event);
// Once per tic: countdowns, sliding, cursor blink.
void C_Ticker();
// Draws the console while a line of it is visible: background, lines and
// input line on screen 2 when something changed (else only the cursor), then
// the visible part blended onto the top of the 32-bit layer.
void C_DrawConsole();
bool C_IsConsoleActive();
int32_t C_ConsoleHeight();

// Runs a command file: one command line per line, "//" lines and empty lines
// skipped; a file that is already running is refused. Lines from game data
// may only run files inside the program's folders.
void C_ExecCommandFile(const std::string& name);
// Runs each line of the text, trimmed, with the same skips; results ignored.
void C_ExecuteText(const std::string& text);
// The autoexec file (made when missing), every AUTOEXEC lump (as lines from
// game data) and the file after -con.
void C_RunAutoExec();

}  // namespace quarn
