/*
 * Turns a script of timed steps into key events, console lines and window sizes. D_InitTestInput
 * checks the whole script and fills teststeps, and D_FeedTestInput runs the steps whose tic has
 * come, keeping its place in nextstep. Because names and sizes are checked while loading, RunStep
 * uses them without testing again. Loading has to come before feeding; with no script the list
 * stays empty and feeding does nothing.
 */
#include "glquarn/d_testinput.h"

#include <vector>

#include "base/c_cmds.h"
#include "base/d_event.h"
#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/i_system.h"
#include "base/m_argv.h"
#include "platform/sys_video.h"

namespace quarn {

namespace {

struct teststep_t {
  int32_t tic = 0;
  std::string verb;
  std::string args;
};

// Sorted by tic, since loading refuses a tic below the one before; nextstep is the index of the
// first step not yet run.
std::vector<teststep_t> teststeps;
size_t nextstep = 0;

void Post(int32_t key, bool down) {
  event_t e;
  e.type = down ? ev_keydown : ev_keyup;
  e.data1 = key;
  D_QueueEvent(e);
}

// The words of the text, split at blanks.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string rest = TrimText(text);
  while (!rest.empty()) {
    std::string word, after;
    SplitAtString(rest, word, after, " ");
    words.push_back(word);
    rest = after;
  }
  return words;
}

// Called while loading, so that an unknown key stops the program at start-up and not in the middle
// of a run.
int32_t KeyOrFail(const std::string& name, int32_t line) {
  const int32_t key = D_TestKeyCode(name);
  if (key < 0) I_Error("D_InitTestInput(): line %d: unknown key %s\r\n", line, name);
  return key;
}

void RunStep(const teststep_t& step) {
  if (step.verb == "key") {
    for (const std::string& k : Words(step.args)) {
      const int32_t key = D_TestKeyCode(k);
      Post(key, true);
      Post(key, false);
    }
  } else if (step.verb == "down" || step.verb == "up") {
    Post(D_TestKeyCode(TrimText(step.args)), step.verb == "down");
  } else if (step.verb == "type") {
    for (char c : step.args) {
      // Where char is signed, a character above 127 would give a negative key code without the
      // cast.
      Post(static_cast<uint8_t>(c), true);
      Post(static_cast<uint8_t>(c), false);
    }
  } else if (step.verb == "con") {
    // The user origin holds for this one command and ends with the scope.
    TCmdOriginScope scope(CO_USER);
    C_ExecuteCmd(step.args);
  } else if (step.verb == "window") {
    const std::vector<std::string> size = Words(step.args);
    int32_t x = 0, y = 0;
    // The present position is read and handed back, so that only the size changes.
    Sys_GetGLWindowPosition(x, y);
    Sys_PlaceGLWindow(false, x, y, TextToInt(size[0]), TextToInt(size[1]));
  }
}

}  // namespace

// Tries the named keys, then f1 to f10, then a single character, then a number. The order matters
// for digits: "7" is the character with code 55, while "13" is key 13.
int32_t D_TestKeyCode(const std::string& name) {
  struct named_t {
    const char* name;
    int32_t key;
  };
  static const named_t names[] = {
      {"enter", 13},  {"escape", 27}, {"tab", 9},      {"backspace", 127}, {"space", 32},
      {"up", 173},    {"down", 175},  {"left", 172},   {"right", 174},     {"alt", 184},
      {"shift", 182}, {"ctrl", 157},  {"f11", 215},    {"f12", 216},       {"pause", 255},
  };
  const std::string lower = LowerCaseAscii(name);
  for (const named_t& n : names)
    if (lower == n.name) return n.key;
  if (lower.size() >= 2 && lower[0] == 'f') {
    const int32_t f = TextToIntDef(lower.substr(1), 0);
    // f2 gives 188. f11 and f12 stand in the table because their codes do not continue this run.
    if (f >= 1 && f <= 10) return 187 + (f - 1);
  }
  // Takes the name as written, not the lower-case copy: "A" is 65 and "a" is 97.
  if (name.size() == 1) return static_cast<uint8_t>(name[0]);
  const int32_t code = TextToIntDef(name, -1);
  return code >= 0 && code <= 255 ? code : -1;
}

void D_InitTestInput() {
  teststeps.clear();
  nextstep = 0;
  const std::string file = M_ParamValue("-testinput");
  if (file.empty()) return;
  TDStringList lines;
  if (!FileIsPresent(file) || !lines.LoadFromFile(file)) I_Error("D_InitTestInput(): Can not read %s\r\n", file);
  for (int32_t i = 0; i < lines.GetCount(); ++i) {
    const std::string text = TrimText(lines.Get(i));
    if (text.empty() || text[0] == '#') continue;
    teststep_t step;
    std::string tic, rest;
    SplitAtString(text, tic, rest, " ");
    SplitAtString(rest, step.verb, step.args, " ");
    // A word that is no number becomes -1, so the one test below refuses it together with negative
    // tics.
    step.tic = TextToIntDef(tic, -1);
    step.verb = LowerCaseAscii(step.verb);
    const int32_t line = i + 1;
    if (step.tic < 0 || (!teststeps.empty() && step.tic < teststeps.back().tic))
      I_Error("D_InitTestInput(): line %d: the tic must be a number, not below the one before\r\n", line);
    if (step.verb == "key" || step.verb == "down" || step.verb == "up") {
      const std::vector<std::string> keys = Words(step.args);
      if (keys.empty() || (step.verb != "key" && keys.size() != 1))
        I_Error("D_InitTestInput(): line %d: %s needs a key\r\n", line, step.verb);
      for (const std::string& k : keys) KeyOrFail(k, line);
    } else if (step.verb == "window") {
      const std::vector<std::string> size = Words(step.args);
      if (size.size() != 2 || TextToIntDef(size[0], 0) < 1 || TextToIntDef(size[1], 0) < 1)
        I_Error("D_InitTestInput(): line %d: window needs a width and a height\r\n", line);
    } else if (step.verb != "type" && step.verb != "con") {
      I_Error("D_InitTestInput(): line %d: unknown step %s\r\n", line, step.verb);
    }
    teststeps.push_back(step);
  }
}

void D_FeedTestInput() {
  while (nextstep < teststeps.size() && teststeps[nextstep].tic <= gametic) RunStep(teststeps[nextstep++]);
}

}  // namespace quarn
