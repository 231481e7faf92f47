/*
 * Runs a drop-down text console: it collects printed text, edits and executes an input line, and
 * draws both over the screen. C_Print assembles characters into lines, and C_AddLine stores each
 * one in a long history and in a small ring that DrawLines reads newest first. Keys reach the
 * input line through C_HandleEvent, which also starts autoexec and the queued commands, while
 * C_Ticker slides the console and blinks the cursor. C_Init sets consoleready, without which
 * events, ticks, drawing and added lines are ignored, and C_ShutDown clears it. Changes that show
 * set redraw, which C_DrawConsole consumes.
 */
#include "base/c_con.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "base/c_utils.h"
#include "base/d_morvel.h"
#include "base/i_io.h"
#include "base/i_system.h"
#include "base/m_misc.h"
#include "base/d_services.h"
#include "base/m_argv.h"

namespace quarn {

bool consoleready = false;
uint8_t consolestate = CON_CLOSED;
int32_t consoleheight = 0;
int32_t consolefullheight = 0;
int32_t consoleslidestep = 0;
int32_t consolevisiblelines = 0;
int32_t consolecharsperline = 0;
bool consolepaused = false;
bool autoexecpending = true;
std::string autoexecfilename = "Quarn.con";


namespace {

const char* const PROMPT = "]";

// Key codes the console answers to.
constexpr int32_t KEY_ENTER = 13;
constexpr int32_t KEY_ESCAPE = 27;
constexpr int32_t KEY_CONSOLE = 126;
constexpr int32_t KEY_BACKSPACE = 127;
constexpr int32_t KEY_UPARROW = 173;
constexpr int32_t KEY_DOWNARROW = 175;
constexpr int32_t KEY_SHIFT = 182;
constexpr int32_t KEY_F1 = 187;
constexpr int32_t KEY_PGDN = 197;
constexpr int32_t KEY_PGUP = 198;
constexpr int32_t KEY_PRNT = 217;

constexpr int32_t CELL = 9;
constexpr int32_t BLINKTICS = 26;

const std::string emptyline;

// The newest line sits at ringhead and older ones follow at rising indexes, wrapped by masks that
// need CONSOLERINGSIZE to be a power of two. An empty string ends the walk in DrawLines.
std::string ring[CONSOLERINGSIZE];
int32_t ringhead = 0;
std::deque<std::string> linehistory;
// -1 while the newest lines are on show, otherwise the linehistory index of the topmost line of
// the page.
int32_t scrollpos = -1;
// The prompt is part of the text, so a size of 1 means that nothing has been typed.
std::string inputline = "]";
// Lines are kept with their prompt. The slot at historycount is kept empty, which stops recall
// from running round the ring.
std::string commandhistory[COMMANDHISTORYSIZE];
int32_t historycount = 0;
int32_t historypos = 0;
std::string partialline;
std::string heldtext;
bool shiftheld = false;
bool cursorvisible = false;
int32_t blinkcounter = BLINKTICS;
bool redraw = true;
bool cursordraw = true;
int32_t closecountdown = 0;
int32_t opencountdown = 0;
std::vector<std::pair<std::string, cmdorigin_t>> pendingcommands;
std::unique_ptr<TDStringList> runningfiles;
// C_Init may run more than once, and C_AddCmd would append a second entry for each of these names.
bool commandsregistered = false;
int32_t cursorx = 0;
int32_t cursory = 0;

int32_t RingBack(int32_t i) { return (i + CONSOLERINGSIZE - 1) & (CONSOLERINGSIZE - 1); }

void ClearRing() {
  for (std::string& line : ring) line.clear();
}

void ResetInputLine() { inputline = PROMPT; }

void PushRingLine(const std::string& line) {
  ringhead = RingBack(ringhead);
  ring[ringhead] = line;
}

// Rewrites the whole ring from the history; when there are fewer lines than slots, the negative
// indexes push empty strings first.
void ScrollToBottom() {
  const int32_t count = static_cast<int32_t>(linehistory.size());
  for (int32_t i = count - CONSOLERINGSIZE; i < count; ++i) PushRingLine(i < 0 ? emptyline : linehistory[i]);
  ring[RingBack(ringhead)].clear();
}

// History lines p .. p + n - 1 on show, p + n - 1 the newest.
void FillRingFrom(int32_t p, int32_t n) {
  const int32_t count = static_cast<int32_t>(linehistory.size());
  for (int32_t i = p; i < p + n; ++i) PushRingLine(i < count ? linehistory[i] : emptyline);
  ring[RingBack(ringhead)].clear();
  redraw = true;
}

void PageUp() {
  const int32_t n = consolevisiblelines;
  const int32_t count = static_cast<int32_t>(linehistory.size());
  if (n <= 0 || count < n || scrollpos == 0) return;
  // With 100 lines and 10 visible, the first page up goes to 80 and shows 80 to 89, since 90 to 99
  // were already on show.
  int32_t p = scrollpos == -1 ? count - 2 * n : scrollpos - n;
  if (p < 0) p = 0;
  scrollpos = p;
  FillRingFrom(p, n);
}

void PageDown() {
  const int32_t n = consolevisiblelines;
  const int32_t count = static_cast<int32_t>(linehistory.size());
  if (n <= 0 || count < n || scrollpos == -1) return;
  scrollpos += n;
  if (scrollpos >= count - n) {
    ScrollToBottom();
    scrollpos = -1;
    redraw = true;
  } else {
    FillRingFrom(scrollpos, n);
  }
}

void StartClosing() { consolestate = CON_CLOSING; }
void StartOpening() { consolestate = CON_OPENING; }

void RunPendingCommands() {
  if (pendingcommands.empty()) return;
  std::vector<std::pair<std::string, cmdorigin_t>> lines;
  // Swapped out first, because a command may queue more lines or shut the console down, and either
  // would change the vector during the loop. Lines queued meanwhile wait for the next event.
  lines.swap(pendingcommands);
  for (const auto& [line, origin] : lines) {
    TCmdOriginScope scope(origin);
    C_ExecuteCmd(line);
  }
}

void EnterInputLine() {
  if (inputline.size() <= 1) return;
  // A copy, as the command may reset the input line while it runs; CmdClearScreen does.
  const std::string line = inputline;
  C_Print(line + "\r\n");
  commandhistory[historycount] = line;
  historycount = (historycount + 1) & (COMMANDHISTORYSIZE - 1);
  historypos = historycount;
  commandhistory[historycount].clear();
  if (!C_ExecuteCmd(line.substr(1))) C_PrintUnknownCommand();
  ResetInputLine();
}

void RecallHistory(int32_t step) {
  // Adding the size keeps the sum from going below zero: from slot 0, a step of -1 gives the last
  // slot. An empty slot leaves the typed line as it is.
  const int32_t slot = (historypos + step + COMMANDHISTORYSIZE) & (COMMANDHISTORYSIZE - 1);
  if (commandhistory[slot].empty()) return;
  inputline = commandhistory[slot];
  historypos = slot;
}

// The open console takes every key down.
void OpenConsoleKey(int32_t key) {
  redraw = true;
  if (consolepaused) {
    // Cleared before the held text is printed, otherwise C_AddLine would put the lines back into
    // heldtext. The key itself is used up.
    consolepaused = false;
    std::string held;
    held.swap(heldtext);
    C_Print(held);
    return;
  }
  switch (key) {
    case KEY_ENTER:
      EnterInputLine();
      return;
    case KEY_ESCAPE:
      if (inputline.size() <= 1)
        StartClosing();
      else
        ResetInputLine();
      return;
    case KEY_CONSOLE:
      StartClosing();
      return;
    case KEY_BACKSPACE:
      if (inputline.size() > 1) inputline.pop_back();
      return;
    case KEY_UPARROW:
      RecallHistory(-1);
      return;
    case KEY_DOWNARROW:
      RecallHistory(1);
      return;
    case KEY_PGDN:
      PageDown();
      return;
    case KEY_PGUP:
      PageUp();
      return;
    default:
      break;
  }
  int32_t c = key;
  if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
  if (c < 32 || c > 126) return;
  if (shiftheld) c = D_Program.HU_ShiftTable(static_cast<uint8_t>(c));
  inputline += static_cast<char>(c);
}

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------

void CmdCloseConsole(const std::string& param1, const std::string&) {
  const int32_t n = TextToInt(param1);
  if (n > 0)
    closecountdown = n;
  else
    StartClosing();
}

void CmdOpenConsole(const std::string& param1, const std::string&) {
  const int32_t n = TextToInt(param1);
  if (n > 0)
    opencountdown = n;
  else
    StartOpening();
}

void CmdConsoleColormap(const std::string& param1, const std::string&) {
  const int32_t n = TextToInt(param1);
  if (param1.empty() || n < 0 || n > 31) {
    PrintFormatted("Please specify a parameter in range [0..%d]\r\n", 31);
    PrintFormatted("Current console colormap: %d\r\n", console_colormap);
    return;
  }
  console_colormap = n;
  redraw = true;
}

// Only the ring is emptied; linehistory stays, so PageUp can bring the old lines back.
void CmdClearScreen(const std::string&, const std::string&) {
  ClearRing();
  ResetInputLine();
  redraw = true;
}

void CmdScreenShot(const std::string&, const std::string&) {
  D_Game.G_RequestScreenShot();
}

void CmdPlayDemo(const std::string& param1, const std::string& param2) {
  D_Game.G_CmdPlayDemo(param1, param2);
}

void CmdNewGame(const std::string& param1, const std::string& param2) {
  D_Game.G_CmdNewGame(param1, param2);
}

void CmdTestMap(const std::string& param1, const std::string& param2) {
  D_Game.G_CmdTestMap(param1, param2);
}

void CmdLoadGame(const std::string& param1, const std::string&) {
  D_Game.G_RequestLoadGame(param1);
}

void CmdSaveGame(const std::string& param1, const std::string& param2) {
  // This test serves the user's own lines, as C_CallCmd has already refused those from game data
  // by the CMD_WRITESFILES flag. An empty name is passed on.
  if (!param1.empty() && !C_CheckFileName("savegame", param1)) return;
  D_Game.G_CmdSaveGame(param1, param2);
}

void CmdExec(const std::string& param1, const std::string&) { C_ExecCommandFile(param1); }

void CmdPrintf(const std::string& param1, const std::string& param2) {
  if (param2.empty())
    PrintText(param1 + "\r\n");
  else
    PrintText(param1 + " " + param2 + "\r\n");
}

// Takes effect from the next line added: C_AddLine then holds the text back until OpenConsoleKey
// gets a key.
void CmdPauseConsole(const std::string&, const std::string&) { consolepaused = true; }

void CmdCommandLineParams(const std::string& param1, const std::string& param2) {
  M_CmdCommandLineParams(param1, param2);
}

void CmdCmdLine(const std::string& param1, const std::string& param2) {
  M_CmdCmdLine(param1, param2);
}

void CmdUse(const std::string& param1, const std::string& param2) {
  if (param1.empty()) {
    C_CmdList("use*", std::string());
    return;
  }
  const std::string name = "use" + param1;
  // Asked first, since executing an unknown name would fall back to the settings and treat it as
  // one. "use flask" runs "useflask".
  if (C_CmdExists(name))
    C_ExecuteCmdText(name, param2);
  else
    PrintFormatted("%s mnemonic not found!\r\n", param1);
}

void CmdFreeze(const std::string&, const std::string&) {
  const int32_t state = D_Game.P_ToggleFreeze();
  if (state < -1) return;
  if (state < 0)
    PrintText("Can not freeze game while demo playback/recording\r\n");
  else
    PrintText(state != 0 ? "Game is freezed\r\n" : "Game is not freezed\r\n");
}

void RegisterConsoleCmds() {
  C_AddCmd("closeconsole", CmdCloseConsole);
  C_AddCmd("openconsole", CmdOpenConsole);
  C_AddCmd("consolecolormap", CmdConsoleColormap);
  C_AddCmd("cls, clearscreen", CmdClearScreen);
  C_AddCmd("cmdlist, list, listcmds", C_CmdList);
  C_AddCmd("screenshot", CmdScreenShot);
  C_AddCmd("playdemo", CmdPlayDemo);
  C_AddCmd("start, playgame, engage, visit", CmdNewGame);
  C_AddCmd("testmap, test", CmdTestMap);
  C_AddCmd("load, loadgame", CmdLoadGame);
  C_AddCmd("save, savegame", CmdSaveGame, CMD_WRITESFILES);
  C_AddCmd("exec, execcommandfile", CmdExec);
  C_AddCmd("printf, write, writeln", CmdPrintf);
  C_AddCmd("pause_console, pauseconsole", CmdPauseConsole);
  C_AddCmd("commandlineparams", CmdCommandLineParams);
  C_AddCmd("cmdline", CmdCmdLine);
  C_AddCmd("use", CmdUse);
  C_AddCmd("freeze", CmdFreeze);
}

// Lines of a command file or of autoexec text, trimmed, without comments.
void ExecuteLines(const TDStringList& lines) {
  for (int32_t i = 0; i < lines.GetCount(); ++i) {
    const std::string line = TrimText(lines.Get(i));
    if (line.empty() || line.compare(0, 2, "//") == 0) continue;
    C_ExecuteCmd(line);
  }
}


// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

int32_t ScreenWidth() {
  return D_Video.V_GetScreenWidth(2);
}

int32_t ScreenHeight() {
  return D_Video.V_GetScreenHeight(2);
}

int32_t GlyphWidth(int32_t c) { return D_Video.HU_ConsoleGlyphWidth(c); }

void DrawGlyph(int32_t x, int32_t y, int32_t c) {
  D_Video.HU_DrawConsoleGlyph(x, y, c);
}

// Draws one character cell at x and returns the x after it. Digits and the
// signs of numbers stand right-aligned in a fixed cell, so columns of figures
// line up; other glyphs take their own width and a pixel.
int32_t DrawCharAt(int32_t x, int32_t y, char ch, bool draw) {
  int32_t c = static_cast<uint8_t>(CharUpperAscii(ch));
  if (c < 33 || c > 127) return x + CELL;
  const int32_t w = GlyphWidth(c);
  if (c == '-' || c == '.' || c == '=' || (c >= '0' && c <= '9')) {
    // A figure 5 pixels wide starts at x + 3, so one blank pixel column is left at the right of
    // the cell.
    if (draw) DrawGlyph(w < CELL - 1 ? x + CELL - 1 - w : x, y, c);
    return x + CELL;
  }
  if (draw) DrawGlyph(x, y, c);
  return x + w + 1;
}

void DrawLines(int32_t height) {
  const int32_t limit = (consolecharsperline + 1) * CELL;
  const int32_t perline = consolecharsperline > 0 ? consolecharsperline : 1;
  const bool bottom = scrollpos == -1;
  int32_t remaining = consolevisiblelines;
  for (int32_t i = 0; i < CONSOLERINGSIZE && remaining > 0; ++i) {
    const std::string& line = ring[(ringhead + i) & (CONSOLERINGSIZE - 1)];
    if (line.empty()) break;
    // At 69 characters per row, a line of 69 takes one row and a line of 70 takes two. On a
    // scrolled page each line gets one row and is cut at the right edge.
    const int32_t rows = bottom ? (static_cast<int32_t>(line.size()) - 1) / perline + 1 : 1;
    remaining -= rows;
    // The first line, if it takes one row, lands at height - 18, just above the input line at
    // height - 9. For a longer line y is its first row, which may lie above the visible area.
    const int32_t y = height - (consolevisiblelines - remaining + 1) * CELL;
    // Rows above the top are skipped.
    const int32_t skip = remaining < 0 ? -remaining : 0;
    int32_t x = CELL;
    int32_t row = 0;
    for (char ch : line) {
      if (x > limit) {
        if (!bottom) break;
        ++row;
        x = CELL;
      }
      // Rows were reserved by counting characters but wrapping goes by pixels, so wide glyphs
      // could need more; the rest is cut instead of being drawn over the line below.
      if (row >= rows) break;
      // Skipped rows are still measured, so the text wraps at the same characters. With one row
      // left, a line of three rows makes remaining -2, and only its third row is drawn.
      x = DrawCharAt(x, y + row * CELL, ch, row >= skip);
    }
  }
}

void DrawInputLine(int32_t height) {
  const int32_t limit = (consolecharsperline + 1) * CELL;
  const int32_t y = height - CELL;
  int32_t x = CELL;
  for (char ch : inputline) {
    if (x > limit) break;
    x = DrawCharAt(x, y, ch, true);
  }
  // Kept so that C_DrawConsole can add a cursor that blinks on without drawing the text again.
  cursorx = x;
  cursory = y;
  if (cursorvisible && x <= limit) DrawGlyph(x, y, '_');
}
}  // namespace

const std::string& C_InputLine() { return inputline; }

const std::string& C_RingLine(int32_t i) {
  if (i < 0 || i >= CONSOLERINGSIZE) return emptyline;
  return ring[(ringhead + i) & (CONSOLERINGSIZE - 1)];
}

int32_t C_HistoryCount() { return static_cast<int32_t>(linehistory.size()); }

const std::string& C_HistoryLine(int32_t i) {
  if (i < 0 || i >= C_HistoryCount()) return emptyline;
  return linehistory[i];
}

const std::string& C_CommandHistoryLine(int32_t slot) {
  if (slot < 0 || slot >= COMMANDHISTORYSIZE) return emptyline;
  return commandhistory[slot];
}

void C_Init() {
  pendingcommands.clear();
  linehistory.clear();
  ringhead = 0;
  consolestate = CON_CLOSED;
  ClearRing();
  ResetInputLine();
  scrollpos = -1;
  partialline.clear();
  heldtext.clear();
  consolepaused = false;
  closecountdown = opencountdown = 0;
  autoexecpending = true;
  redraw = true;
  cursordraw = true;
  C_AdjustToScreenSize();
  for (std::string& line : commandhistory) line.clear();
  historycount = historypos = 0;
  // Must come before the cached lines are replayed, since C_Print drops its text while this is
  // false.
  consoleready = true;
  // The start-up lines appear in the console.
  if (outputcache != nullptr)
    for (int32_t i = 0; i < outputcache->GetCount(); ++i) C_Print(outputcache->Get(i) + "\r\n");
  OutputHook = C_Print;
  if (!commandsregistered) {
    commandsregistered = true;
    RegisterConsoleCmds();
    C_RegisterUtilsCmds();
  }
  M_RegisterSettingsCmds();
}

void C_ShutDown() {
  consoleready = false;
  // A console shut down is closed: nothing ticks it any more, so a state
  // between open and closed would never end.
  consolestate = CON_CLOSED;
  consoleheight = 0;
  consolevisiblelines = 0;
  closecountdown = opencountdown = 0;
  if (OutputHook == C_Print) OutputHook = nullptr;
  runningfiles.reset();
  pendingcommands.clear();
  linehistory.clear();
}

void C_AdjustToScreenSize() {
  int32_t width = D_Video.V_GetScreenWidth(2);
  int32_t height = D_Video.V_GetScreenHeight(2);
  if (width <= 0 || height <= 0) {
    width = 640;
    height = 480;
  }
  // The fallback of 640 by 480 gives a step of 24, a full height of 264 and 69 characters per
  // line.
  consoleslidestep = height / 20;
  consolefullheight = 11 * consoleslidestep;
  consolecharsperline = width / CELL - 2;
  consoleheight = 0;
}

void C_QueueCommand(const std::string& line, cmdorigin_t origin) {
  // Lines queued while the console is not ready are dropped; the others run at the next event,
  // each under its own origin.
  if (consoleready) pendingcommands.emplace_back(line, origin);
}

void C_Print(const std::string& text) {
  if (mirror_stdout) StreamWriteText(stdoutlog, text);
  if (!consoleready) return;
  for (char c : text) {
    // CR finishes a line and LF only clears the buffer: "ab", CR, LF, "cd" adds "ab" and keeps
    // "cd" for the next call. Text ended by a lone LF is not shown, so output needs CR LF.
    if (c == '\r') {
      C_AddLine(partialline, -1);
      partialline.clear();
    } else if (c == '\n') {
      partialline.clear();
    } else {
      partialline += c;
    }
  }
}

void C_AddLine(const std::string& text, int32_t count) {
  if (!consoleready) return;
  const size_t n = count < 0 ? text.size() : std::min(text.size(), static_cast<size_t>(count));
  std::string line;
  line.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == 8) {
      if (!line.empty()) line.pop_back();
    } else {
      line += text[i];
    }
  }
  // An empty line would end the walk over the ring: it shows as a blank.
  if (line.empty()) line = " ";
  if (consolepaused) {
    heldtext += line + "\r\n";
    return;
  }
  // The ring holds an older page at this point, so it is refilled with the newest lines before the
  // new one goes in front.
  if (scrollpos != -1) {
    ScrollToBottom();
    scrollpos = -1;
  }
  PushRingLine(line);
  linehistory.push_back(std::move(line));
  // Trimmed in blocks, so the erase is not repeated for each line once the limit is reached.
  // scrollpos is -1 here, so no page index is left pointing at shifted lines.
  if (linehistory.size() > static_cast<size_t>(CONSOLEHISTORYMAX))
    linehistory.erase(linehistory.begin(), linehistory.begin() + CONSOLEHISTORYTRIM);
  ring[RingBack(ringhead)].clear();
  redraw = true;
}

bool C_HandleEvent(const event_t& event) {
  if (!consoleready) return false;
  if (autoexecpending) {
    // Cleared before the run, so autoexec happens once per C_Init, at the first event instead of
    // during start-up.
    autoexecpending = false;
    C_RunAutoExec();
  }
  RunPendingCommands();
  if (event.type != ev_keydown && event.type != ev_keyup) return false;
  const bool down = event.type == ev_keydown;
  const int32_t key = event.data1;
  if (key == KEY_SHIFT) shiftheld = down;
  // A closing console counts as closed, so the console key turns it round, while an opening one
  // already takes keys. Key releases are passed on in every state.
  if (consolestate == CON_CLOSED || consolestate == CON_CLOSING) {
    if (down && key == KEY_CONSOLE) {
      StartOpening();
      return true;
    }
  } else if (down) {
    OpenConsoleKey(key);
    return true;
  }
  if (down && (key == KEY_PRNT || (key == KEY_F1 && devparm))) {
    D_Game.G_RequestScreenShot();
    return true;
  }
  return false;
}

void C_Ticker() {
  if (!consoleready) return;
  if (closecountdown > 0 && --closecountdown == 0) StartClosing();
  if (opencountdown > 0 && --opencountdown == 0) StartOpening();
  if (consolestate == CON_CLOSING) {
    // With a full height of 243 and a step of 24, double steps give 195, 147, 99, 51 and 3; below
    // a fifth of the height, here 48, a single step finishes.
    consoleheight -= consoleheight < consolefullheight / 5 ? consoleslidestep : 2 * consoleslidestep;
    if (consoleheight <= 0) {
      consolestate = CON_CLOSED;
      consoleheight = 0;
      consolevisiblelines = 0;
    } else {
      consolevisiblelines = consoleheight / CELL;
    }
    redraw = true;
  } else if (consolestate == CON_OPENING) {
    consoleheight += consoleslidestep;
    if (consoleheight >= consolefullheight) {
      consolestate = CON_OPEN;
      // On 480 screen rows the eleventh step reaches 264, while consolevisiblelines is still 26
      // from the 240 before. The height becomes 27 * 9 = 243: 26 rows of text and the input line,
      // with no part of a row left over.
      consolefullheight = consoleheight = (consolevisiblelines + 1) * CELL;
    } else {
      consolevisiblelines = consoleheight / CELL;
    }
    redraw = true;
  }
  if (--blinkcounter <= 0) {
    blinkcounter = BLINKTICS;
    cursorvisible = !cursorvisible;
    // Showing the cursor only adds a glyph, but hiding it takes a full redraw to get rid of that
    // glyph.
    if (cursorvisible)
      cursordraw = true;
    else
      redraw = true;
  }
}

void C_DrawConsole() {
  if (!consoleready || consolevisiblelines <= 0) return;
  const int32_t width = ScreenWidth();
  const int32_t height = ScreenHeight();
  if (width <= 0 || height <= 0) return;
  if (redraw) {
    D_Video.V_DrawFullScreenPatchByName("MBG_PRIN");
    D_Renderer.R_RemapScreenArea(0, 320 * 200, 3, console_colormap);
    D_Video.V_CopyScreenRect(0, 0, 3, 320, 200, 0, 0, 2, true);
    DrawLines(height);
    DrawInputLine(height);
    redraw = false;
    cursordraw = false;
  } else if (cursordraw) {
    if (cursorvisible && cursorx <= (consolecharsperline + 1) * CELL) DrawGlyph(cursorx, cursory, '_');
    cursordraw = false;
  }
  const int32_t shown = ClampInt(consoleheight, 0, height);
  if (shown > 0) {
    // The share of the height still to open, in 1/65536: 0 when fully down, and 43690 with 81 of
    // 243 pixels shown.
    const int32_t weight = consolefullheight > 0 ? ((consolefullheight - shown) << 16) / consolefullheight : 0;
    D_Video.V_BlendScreenRect(0, height - shown, 2, width, shown, 0, 0, 0, false, weight);
  }
}

// Only a console that is up and ticking can be open (and hold the game).
bool C_IsConsoleActive() { return consoleready && consolestate != CON_CLOSED; }

int32_t C_ConsoleHeight() { return consoleheight; }

void C_ExecCommandFile(const std::string& name) {
  if (name.empty()) {
    PrintText("Usage:\r\n exec [command file(*.con)]\r\n");
    return;
  }
  // Only lines from game data are held to the program's folders; the user may name a file
  // anywhere.
  if (cmdorigin == CO_DATA && !C_CheckFileName("exec", name)) return;
  std::string full = FullPathOf(name);
  if (!FileIsPresent(full)) {
    full += ".CON";
    if (!FileIsPresent(full)) {
      PrintFormatted(" Command file not found: %s\r\n", name);
      return;
    }
  }
  // Upper case makes spellings that differ only in case count as one file. The list holds just the
  // files still running, so a file may run twice in a row but not from within itself.
  const std::string upper = UpperCaseAscii(full);
  if (runningfiles != nullptr && runningfiles->IndexOf(upper) >= 0) {
    I_WarningFmt(" Recursive calls of con files are not allowed(%s)\r\n", name);
    return;
  }
  if (runningfiles == nullptr) runningfiles = std::make_unique<TDStringList>();
  runningfiles->Add(upper);
  PrintFormatted(" Running command file: %s\r\n", upper);
  {
    TDStringList lines;
    if (lines.LoadFromFile(full)) ExecuteLines(lines);
  }
  // The list may have gone with a shut-down run by one of the lines.
  if (runningfiles != nullptr) {
    // Looked up again instead of remembered, as command files run in between may have changed the
    // list.
    const int32_t i = runningfiles->IndexOf(upper);
    if (i >= 0) runningfiles->Delete(i);
  }
}

void C_ExecuteText(const std::string& text) {
  TDStringList lines;
  lines.SetTextStr(text);
  ExecuteLines(lines);
}

void C_RunAutoExec() {
  PrintText("C_RunAutoExec()\r\n");
  if (!FileIsPresent("Quarn.con")) {
    TDStringList lines;
    lines.Add("// Add autoexec console commands in this file.");
    lines.Add("// These console commands will be executed everytime you start Quarn");
    lines.SaveToFile(M_CDROMPathOf("Quarn.con"));
  }
  // The order matters where lines set the same thing: the AUTOEXEC lumps run after this file, and
  // the file given with -con runs last.
  C_ExecCommandFile(autoexecfilename);
  const int32_t count = C_LumpCount();
  for (int32_t lump = 0; lump < count; ++lump) {
    if (UpperCaseAscii(C_LumpName(lump)) != "AUTOEXEC") continue;
    // Opened for each lump and closed after it, so the -con file below runs with the caller's
    // origin again. Every lump named AUTOEXEC is executed, in lump order.
    TCmdOriginScope scope(CO_DATA);
    C_ExecuteText(C_LumpText(lump));
  }
  const std::string confile = M_ArgValue("-con");
  if (!confile.empty()) C_ExecCommandFile(confile);
}

}  // namespace quarn
