/*
 * Keeps a table of upper-case command names with their handlers and flags, and turns a text line
 * into one handler call. A line is cut at its blanks step by step, from C_ExecuteCmd through
 * C_ExecuteCmdText to C_ExecuteCmdParams, which looks the name up and either hands the entry to
 * C_CallCmd or retries the line as GET or SET. Appending a name marks the table unsorted, and the
 * next look-up sorts it. The shared cmdorigin, switched by TCmdOriginScope, decides in C_CallCmd
 * whether a flagged command may run.
 */
#include "base/c_cmds.h"

#include <algorithm>
#include <vector>

#include "base/i_system.h"
#include "base/m_misc.h"

namespace quarn {

int32_t numcmds = 0;
cmdorigin_t cmdorigin = CO_USER;

namespace {

std::vector<cmd_t> cmds;
// Cleared only when a name is appended; replacing an entry keeps its name and so its place.
bool sorted = false;

const char* const truewords[4] = {"TRUE", "ON", "YES", "1"};
const char* const falsewords[4] = {"FALSE", "OFF", "NO", "0"};

// Index of the name (already upper case) in the sorted table, -1 when none.
int32_t FindIndex(const std::string& upper) {
  if (!sorted) C_SortCmds();
  // numcmds equals cmds.size(), so an empty table gives high = -1 and the loop is skipped.
  int32_t low = 0, high = numcmds - 1;
  while (low <= high) {
    const int32_t middle = (low + high) / 2;
    // std::string compares its bytes unsigned, as the table is sorted.
    const int c = cmds[middle].name.compare(upper);
    if (c < 0)
      low = middle + 1;
    else if (c == 0)
      return middle;
    else
      high = middle - 1;
  }
  return -1;
}

}  // namespace

TCmdOriginScope::TCmdOriginScope(cmdorigin_t origin) : previous_(cmdorigin) {
  // Only the step from user to data acts, so nested scopes leave M_BeginDataLines and
  // M_EndDataLines paired once, around the outermost data scope.
  if (origin == CO_DATA && previous_ == CO_USER) {
    M_BeginDataLines();
    cmdorigin = CO_DATA;
  }
}

TCmdOriginScope::~TCmdOriginScope() {
  if (previous_ == CO_USER && cmdorigin == CO_DATA) {
    cmdorigin = CO_USER;
    M_EndDataLines();
  }
}

void C_AddCmd(const std::string& names, cmdhandler_t handler, uint32_t flags) {
  if (names.empty()) return;
  if (numcmds >= MAXCMDS) I_Error("C_AddCmd(): Can't add %s, commands limit (%d) exceeded\r\n", names, MAXCMDS);
  // Peels off one alias per call: "cmdlist, list, listcmds" registers "cmdlist", then recurses on
  // "list, listcmds". A trailing comma leaves an empty rest, which the first test drops.
  if (names.find(',') != std::string::npos) {
    std::string left, right;
    SplitAtString(names, left, right, ",");
    C_AddCmd(left, handler, flags);
    C_AddCmd(right, handler, flags);
    return;
  }
  cmd_t entry;
  entry.name = LeftText(UpperCaseAscii(names), 255);
  entry.handler = handler;
  entry.flags = flags;
  // The owner's command replaces the stand-in in place (the table stays
  // sorted); a stand-in never shadows a name already taken.
  for (cmd_t& c : cmds) {
    if (c.name != entry.name) continue;
    if ((flags & CMD_SETTING) != 0) return;
    if ((c.flags & CMD_SETTING) != 0) {
      c = std::move(entry);
      return;
    }
  }
  cmds.push_back(std::move(entry));
  numcmds = static_cast<int32_t>(cmds.size());
  sorted = false;
}

bool C_ExecuteCmd(const std::string& line) {
  std::string command, args;
  SplitAtString(line, command, args, " ");
  return C_ExecuteCmdText(command, args);
}

bool C_ExecuteCmdText(const std::string& name, const std::string& args) {
  std::string param1, param2;
  SplitAtString(args, param1, param2, " ");
  return C_ExecuteCmdParams(name, param1, param2);
}

bool C_ExecuteCmdParams(const std::string& name, const std::string& param1, const std::string& param2) {
  const std::string upper = UpperCaseAscii(name);
  const int32_t i = FindIndex(upper);
  if (i >= 0) {
    // A copy: the handler may register commands and move the table.
    const cmd_t entry = cmds[i];
    // The result is ignored: a known name counts as executed even when C_CallCmd refuses it, so
    // the settings fallback is not tried.
    C_CallCmd(&entry, param1, param2);
    return true;
  }
  // Without this stop, a missing GET would turn "GET X" into "SET GET X" below.
  if (upper == "GET" || upper == "SET") return false;
  // A line "volume" is retried as GET VOLUME and "volume 5" as SET VOLUME 5; with more words after
  // the name nothing is retried.
  if (param1.empty()) return C_ExecuteCmdText("GET", upper);
  if (param2.empty()) return C_ExecuteCmdParams("SET", upper, param1);
  return false;
}

bool C_FindCmd(const std::string& name, cmd_t& entry) {
  const int32_t i = FindIndex(UpperCaseAscii(name));
  if (i < 0) return false;
  entry = cmds[i];
  return true;
}

bool C_CmdExists(const std::string& name) { return FindIndex(UpperCaseAscii(name)) >= 0; }

// Scans the flags instead of using FindIndex, so it works on an unsorted table and does not cause
// a sort.
bool C_OwnCmdExists(const std::string& name) {
  const std::string upper = UpperCaseAscii(name);
  for (const cmd_t& c : cmds)
    if (c.name == upper && (c.flags & CMD_SETTING) == 0) return true;
  return false;
}

bool C_CallCmd(const cmd_t* entry, const std::string& param1, const std::string& param2) {
  if (entry == nullptr || entry->handler == nullptr) return false;
  if (cmdorigin == CO_DATA && (entry->flags & (CMD_WRITESFILES | CMD_OPENSADDRESS)) != 0) {
    I_WarningFmt("C_CallCmd(): %s refused: the line comes from game data\r\n", LowerCaseAscii(entry->name));
    return false;
  }
  entry->handler(param1, param2);
  return true;
}

void C_SortCmds() {
  if (numcmds >= 2)
    std::sort(cmds.begin(), cmds.end(), [](const cmd_t& a, const cmd_t& b) { return a.name < b.name; });
  sorted = true;
}

bool C_BoolEval(const std::string& word, bool def) {
  const std::string upper = UpperCaseAscii(word);
  for (const char* w : truewords)
    if (upper == w) return true;
  for (const char* w : falsewords)
    if (upper == w) return false;
  return def;
}

std::unique_ptr<TDStringList> C_GetWildcardMatches(const TDStrings& list, const std::string& pattern) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Collects the pieces between the stars in upper case: "use*" gives USE, and "a**b" gives A and
  // B, as empty pieces are skipped. An empty pattern or a lone "*" gives no parts and so accepts
  // every text.
  while (start <= pattern.size()) {
    size_t star = pattern.find('*', start);
    if (star == std::string::npos) star = pattern.size();
    if (star > start) parts.push_back(UpperCaseAscii(std::string_view(pattern).substr(start, star - start)));
    start = star + 1;
  }
  const bool anchored = !pattern.empty() && pattern[0] != '*';

  auto result = std::make_unique<TDStringList>();
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    const std::string& text = list.Get(i);
    const std::string upper = UpperCaseAscii(text);
    bool match = true;
    size_t end = 0;  // 1-based position just after the previous part
    for (size_t p = 0; p < parts.size() && match; ++p) {
      // Each part is searched from the start of the text.
      const size_t at = upper.find(parts[p]);
      if (at == std::string::npos) {
        match = false;
      } else {
        const size_t pos = at + 1;
        if (p == 0 && anchored && pos != 1) match = false;
        // With "con*map" and CONSOLECOLORMAP, CON sets end to 4 and MAP, found at 13, ends at 16,
        // so the text passes.
        if (pos + parts[p].size() <= end) match = false;
        end = pos + parts[p].size();
      }
    }
    if (match) result->AddObject(text, list.GetObject(i));
  }
  return result;
}

void C_PrintUnknownCommand() { PrintText("Unknown command\r\n"); }

void C_CmdList(const std::string& param1, const std::string&) {
  // The listing walks the table directly, without the look-up that would have sorted it.
  if (!sorted) C_SortCmds();
  if (param1.empty()) {
    for (const cmd_t& c : cmds) PrintFormatted("%s\r\n", c.name);
    PrintFormatted("%d total commands.\r\n", numcmds);
    return;
  }
  TDStringList names;
  for (const cmd_t& c : cmds) names.Add(c.name);
  const std::unique_ptr<TDStringList> matches = C_GetWildcardMatches(names, param1);
  for (int32_t i = 0; i < matches->GetCount(); ++i) PrintFormatted("%s\r\n", matches->Get(i));
  PrintFormatted("%d total commands.\r\n", matches->GetCount());
}

bool C_IsProgramFileName(const std::string& name) {
  if (name.empty()) return false;
  if (name[0] == '\\' || name[0] == '/') return false;
  if (name.find(':') != std::string::npos) return false;
  if (name.find('\0') != std::string::npos) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t sep = name.find_first_of("\\/", start);
    if (sep == std::string::npos) sep = name.size();
    // Whole path parts are compared: "a/../b" is refused while "a..b" passes.
    if (name.compare(start, sep - start, "..") == 0) return false;
    start = sep + 1;
  }
  return true;
}

bool C_CheckFileName(const std::string& command, const std::string& name) {
  if (C_IsProgramFileName(name)) return true;
  I_WarningFmt("%s: the file name %s must stay inside the program's folders\r\n", command, name);
  return false;
}

}  // namespace quarn
