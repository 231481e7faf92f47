/*
 * Shows start-up text on the terminal and keeps a progress bar on the line below it. Printed text
 * is cleaned and goes to the output cache, whose mirror comes back through I_StartupTerminalWrite;
 * there it is written or, while output is off, left in the cache for a later print. WriteTerminal
 * is the common way out: it erases the bar, writes, and redraws the bar if the text ended its
 * line. The progress calls only change the shared positions and redraw.
 */
#include "base/i_startup.h"

#include <cmath>

#include "base/c_con.h"
#include "base/d_morvel.h"
#include "base/i_io.h"
#include "platform/sys_files.h"
#include "platform/sys_system.h"

namespace quarn {

bool startupwindowopen = false;
bool startupoutputenabled = true;
bool startupmemorefill = false;
int32_t progress2count = 0;
int32_t startupprogress = 0;
int32_t startupprogress2 = 0;
bool netpanelshown = false;

namespace {

// Whether stdout is a terminal, asked once the window opens.
bool terminal = false;
// The bar line is on the terminal now.
bool barshown = false;
// The last text on the terminal ended its line.
bool atlinestart = true;
// The first cached line not yet shown, while output is off.
int32_t refillfrom = 0;

// Adds a line feed after each carriage return that lacks one, so "a\rb\r\n" becomes "a\r\nb\r\n".
std::string WithLineEnds(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) out += '\n';
  }
  return out;
}

std::string BarText() {
  const int32_t columns = Sys_TerminalColumns();
  // The 16 columns kept free hold the brackets and both percentages, at most 14 characters. A
  // terminal of 80 columns gives the full 50, one of 40 gives 24.
  int32_t width = columns - 16;
  if (width > 50) width = 50;
  if (width < 10) width = 10;
  auto bar = [width](int32_t position) {
    // The position must be within 0..100, as I_StartupProgress ensures, or a repeat count would go
    // negative. With width 50, position 37 gives 18 filled and 32 empty cells.
    const int32_t filled = position * width / 100;
    return "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(width - filled), '.') + "]";
  };
  std::string line = bar(startupprogress) + FormatText(" %3d%%", startupprogress);
  if (progress2count > 0) line += FormatText(" (%d%%)", startupprogress2);
  return line;
}

void EraseBar() {
  if (!barshown) return;
  // Blanks one column less than the width, so that the cursor does not wrap onto the next line.
  Sys_WriteStdout("\r" + std::string(static_cast<size_t>(Sys_TerminalColumns() - 1), ' ') + "\r");
  barshown = false;
}

void DrawBar() {
  // The bar starts with a carriage return, so drawing it after an unfinished line would overwrite
  // that text.
  if (!terminal || !startupwindowopen || !atlinestart) return;
  Sys_WriteStdout("\r" + BarText());
  barshown = true;
}

void WriteTerminal(const std::string& text) {
  if (text.empty()) return;
  EraseBar();
  Sys_WriteStdout(WithLineEnds(text));
  atlinestart = text.back() == '\r' || text.back() == '\n';
  DrawBar();
}

}  // namespace

void I_OpenStartupConsole() {
  terminal = Sys_StdoutIsTerminal();
  startupwindowopen = true;
  atlinestart = true;
}

void I_CloseStartupConsole() {
  if (!startupwindowopen) return;
  EraseBar();
  startupwindowopen = false;
}

void I_StartupConsoleOutput(const std::string& text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (c != 8 && c != 10) clean += c;
  I_CacheOutput(clean);
}

void I_StartupTerminalWrite(const std::string& text) {
  if (!startupoutputenabled) {
    // Only the first text held back sets the starting line; later ones must not move it forward.
    if (!startupmemorefill) {
      startupmemorefill = true;
      refillfrom = outputcache != nullptr ? outputcache->Count() - 1 : 0;
      if (refillfrom < 0) refillfrom = 0;
    }
    return;
  }
  if (startupmemorefill) {
    // Everything cached while output was off, this text included.
    startupmemorefill = false;
    std::string held;
    if (outputcache != nullptr) {
      for (int32_t i = refillfrom; i < outputcache->Count(); ++i) {
        held += outputcache->Get(i);
        // The last line gets its end only if the cache has closed it, so an open line can still be
        // continued by the next text.
        if (i + 1 < outputcache->Count() || cachenewline) held += "\r";
      }
    }
    if (!atlinestart) held = "\r" + held;
    WriteTerminal(held);
    return;
  }
  WriteTerminal(text);
}

void I_TerminalConsoleOutput(const std::string& text) {
  if (consoleready) C_Print(text);
  WriteTerminal(text);
}

void I_StartupProgress(int32_t position) {
  startupprogress = position < 0 ? 0 : (position > 100 ? 100 : position);
  DrawBar();
}

void I_StartupEnableOutput() { startupoutputenabled = true; }

void I_StartupDisableOutput() { startupoutputenabled = false; }

void I_StartupProgress2Begin(int32_t count) {
  // A count of 0 leaves a running second bar as it is, and 0 in progress2count means there is
  // none, which also guards the division in I_StartupProgress2.
  if (count == 0) return;
  progress2count = count;
  startupprogress2 = 0;
  DrawBar();
}

void I_StartupProgress2(int32_t done) {
  if (progress2count == 0) return;
  // Worked out in double so that done * 100 cannot overflow. In the default rounding mode halves
  // go to the even number: 1 of 8 is 12.5 and gives 12.
  int32_t position = static_cast<int32_t>(std::nearbyint(static_cast<double>(done) * 100 / progress2count));
  if (position > 100) position = 100;
  if (position == startupprogress2) return;
  startupprogress2 = position;
  DrawBar();
}

void I_StartupProgress2End() {
  progress2count = 0;
  startupprogress2 = 0;
  DrawBar();
}

void I_StartupShowNetMessage(const std::string& text) {
  PrintText(text + "\r\n");
  netpanelshown = true;
}

void I_StartupHideNetPanel() { netpanelshown = false; }

std::string I_StartupLocateDataFile(const std::string& name) {
  PrintFormatted(
      " %s is looked for in the current folder, in the data search folders and in c:\\quarn\\ (the folder "
      "%s); put it there or name it with -ijcl\r\n",
      name, Sys_BaseFolder());
  return std::string();
}

}  // namespace quarn
