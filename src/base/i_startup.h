#pragma once
// The start-up window. On this system it is the terminal the program runs
// in: everything printed during start-up goes to standard output as it is
// cached; the start-up progress and the progress of long loops show as one
// bar line at the bottom while standard output is a terminal, and not at
// all otherwise; the network wait prints its message, and Escape or Ctrl-C
// abort it; there is no open-file dialog, so the data-file request says
// where the file is looked for.
//
// After the console takes over the printed text, the terminal keeps
// showing it (I_TerminalConsoleOutput).
#include <cstdint>
#include <string>

namespace quarn {

extern bool startupwindowopen;
extern bool startupoutputenabled;
// Text printed while output was off is shown at the next print.
extern bool startupmemorefill;
// Items of the second bar; 0 when none.
extern int32_t progress2count;
// The positions of the two bars, 0..100.
extern int32_t startupprogress;
extern int32_t startupprogress2;
// The network wait is on show (Escape or Ctrl-C abort it).
extern bool netpanelshown;

void I_OpenStartupConsole();
void I_CloseStartupConsole();
// The output hook during start-up: backspaces and line feeds removed, the
// text cached (and shown).
void I_StartupConsoleOutput(const std::string& text);
// What the output cache mirrors to standard output: each line end as CR LF,
// the bar kept below the text. Nothing while output is off.
void I_StartupTerminalWrite(const std::string& text);
// The output hook once the console is ready: the console, and the terminal.
void I_TerminalConsoleOutput(const std::string& text);

void I_StartupProgress(int32_t position);
void I_StartupEnableOutput();
void I_StartupDisableOutput();
void I_StartupProgress2Begin(int32_t count);
// round(done x 100 / count), at most 100; shown only when it changes.
void I_StartupProgress2(int32_t done);
void I_StartupProgress2End();

// Prints the text and CR LF and shows the network wait.
void I_StartupShowNetMessage(const std::string& text);
void I_StartupHideNetPanel();
// Says where the data file is looked for; no file is chosen here (empty).
std::string I_StartupLocateDataFile(const std::string& name);

}  // namespace quarn
