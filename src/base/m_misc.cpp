// The settings file and the settings commands.
#include "base/m_misc.h"

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "base/c_cmds.h"
#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/d_services.h"
#include "base/m_argv.h"

namespace quarn {



std::string basedefaultname;
std::string defaultfile;
bool nodefaultsfile = true;

namespace {

// The settings file was there at start-up with something in it, but it was
// not accepted: it is not replaced at exit, so nothing of it is lost.
bool keepdefaultfile = false;

// What lines from game data did to each row.
struct datachange_t {
  bool marked = false;
  std::string uservalue;  // the value before the first data change
  std::string datavalue;  // the value the last data change left
};
// Indexed like defaults, one entry per row. It is empty until M_LoadDefaults or M_EndDataLines
// sizes it, so M_SaveDefaults checks the size before it looks at an entry.
std::vector<datachange_t> datachanges;
// The row texts taken by M_BeginDataLines. M_EndDataLines empties it again, and an empty list
// tells it that there is nothing to compare.
std::vector<std::string> datasnapshot;

// The row's location is an untyped pointer, so each of these three is valid only for a row whose
// _type matches. Check _type before calling them.
int32_t& IntOf(const default_t& d) { return *static_cast<int32_t*>(d.location); }
bool& BoolOf(const default_t& d) { return *static_cast<bool*>(d.location); }
std::string& TextOf(const default_t& d) { return *static_cast<std::string*>(d.location); }

// A text row takes the value, a short one its first 255 characters; rows of
// the other kinds are left alone.
void SetTextRow(const default_t& d, const std::string& value) {
  if (d._type == DEF_STRING) TextOf(d) = value;
  else if (d._type == DEF_SHORTSTRING) TextOf(d) = LeftText(value, 255);
}

// A row without a location has nothing to read or write, so it counts as no setting, just like a
// header.
bool IsSetting(const default_t& d) { return d._type != DEF_GROUP && d.location != nullptr; }

// The row of the lower-cased name, settings and headers alike; -1 when none.
int32_t FindRow(const std::string& lower) {
  // Only the sought name is lower-cased, here and in FindSetting, so a row is found only when its
  // name in the table is in lower case.
  for (int32_t i = 0; i < NUMDEFAULTS; ++i)
    if (lower == defaults[i].name) return i;
  return -1;
}

// Unlike FindRow this passes over headers, so the commands can read and write the row they get
// without a further check.
int32_t FindSetting(const std::string& lower) {
  for (int32_t i = 0; i < NUMDEFAULTS; ++i)
    if (IsSetting(defaults[i]) && lower == defaults[i].name) return i;
  return -1;
}

// Booleans become 1 or 0, the form StoreFileValue reads back as a number. Headers give an empty
// text, so they never show up as changed between two snapshots.
std::string RowText(const default_t& d) {
  switch (d._type) {
    case DEF_INTEGER:
      return IntToText(IntOf(d));
    case DEF_BOOLEAN:
      return BoolOf(d) ? "1" : "0";
    case DEF_STRING:
    case DEF_SHORTSTRING:
      return TextOf(d);
    default:
      return std::string();
  }
}

void ApplyDefault(const default_t& d) {
  switch (d._type) {
    case DEF_INTEGER:
      IntOf(d) = d.defaultivalue;
      break;
    case DEF_BOOLEAN:
      BoolOf(d) = d.defaultbvalue;
      break;
    // Headers land here too and SetTextRow ignores them, which lets M_LoadDefaults run over the
    // whole table.
    default:
      SetTextRow(d, d.defaultsvalue);
      break;
  }
}

// A value of the settings file into its row.
void StoreFileValue(const default_t& d, const std::string& value) {
  switch (d._type) {
    case DEF_INTEGER: {
      // Ordinary numbers keep this result, and the two forms below override it: "A" in quotes
      // gives 65, '7' gives 7 and a bare x gives 120.
      int32_t v = TextToInt(value);
      // A character between quotes, or a lone non-digit, is its code; a
      // quoted digit is its digit value.
      if (value.size() == 3 && (value[0] == '"' || value[0] == '\'') && value[2] == value[0])
        v = IsDigitChar(value[1]) ? value[1] - '0' : static_cast<uint8_t>(value[1]);
      else if (value.size() == 1 && !IsDigitChar(value[0]))
        v = static_cast<uint8_t>(value[0]);
      IntOf(d) = v;
      break;
    }
    case DEF_BOOLEAN:
      BoolOf(d) = TextToInt(value) != 0;
      break;
    default:
      SetTextRow(d, value);
      break;
  }
}

// The bit a row's setable must contain to be changed right now. It depends on the running game, so
// it is asked for anew by each command and not stored.
uint8_t SetMask() { return D_Game.G_NetGame() ? DEF_SETABLENET : DEF_SETABLE; }

// With anymask true the mask plays no part, and settings that cannot be changed are listed as
// well.
std::unique_ptr<TDStringList> SettingNames(uint8_t mask, bool anymask) {
  auto list = std::make_unique<TDStringList>();
  for (const default_t& d : defaults)
    if (IsSetting(d) && (anymask || (d.setable & mask) != 0)) list->Add(d.name);
  return list;
}

std::unique_ptr<TDStringList> MatchingSettings(const std::string& pattern) {
  return C_GetWildcardMatches(*SettingNames(0, true), pattern);
}

// Only * makes a pattern; a ? is an ordinary character for this test.
bool HasWildcard(const std::string& name) { return name.find('*') != std::string::npos; }

// False means that no command of that name is registered. It says nothing about whether a command
// that was called did its work.
bool CallCommand(const std::string& name, const std::string& param1, const std::string& param2) {
  cmd_t entry;
  if (!C_FindCmd(name, entry)) return false;
  C_CallCmd(&entry, param1, param2);
  return true;
}

// The console variable of a setting whose owner has none of its own.
void SettingVariable(int32_t row, const std::string& param1, const std::string& param2) {
  const default_t& d = defaults[row];
  if (!param1.empty()) {
    if (d.setable == DEF_SETABLE && D_Game.G_NetGame()) {
      I_WarningFmt("Can not set variable: %s during network game\r\n", d.name);
    } else {
      switch (d._type) {
        case DEF_INTEGER:
          IntOf(d) = TextToInt(param1);
          break;
        case DEF_BOOLEAN:
          BoolOf(d) = C_BoolEval(param1, BoolOf(d));
          break;
        case DEF_STRING:
          // A text value may contain a space and then arrives in two parameters, so they are
          // joined again: "red" and "team" store "red team".
          TextOf(d) = param2.empty() ? param1 : param1 + " " + param2;
          break;
        case DEF_SHORTSTRING:
          TextOf(d) = LeftText(param2.empty() ? param1 : param1 + " " + param2, 255);
          break;
        default:
          break;
      }
    }
  }
  // Reached on every path, so the value in force is shown after a change, after a refusal and when
  // no new value was given.
  switch (d._type) {
    case DEF_INTEGER:
      PrintFormatted("Current setting: %s = %d\r\n", d.name, IntOf(d));
      break;
    case DEF_BOOLEAN:
      PrintFormatted("Current setting: %s = %s.\r\n", d.name, BoolOf(d) ? "TRUE" : "FALSE");
      break;
    default:
      PrintFormatted("Current setting: %s = %s.\r\n", d.name, TextOf(d));
      break;
  }
}

// One plain handler per row, so that the registry's handlers need no context.
template <int32_t N>
void SettingVariableN(const std::string& param1, const std::string& param2) {
  SettingVariable(N, param1, param2);
}

// Expands the index sequence into one function pointer per row, in table order, so that entry i
// works on defaults[i].
template <int32_t... N>
constexpr std::array<cmdhandler_t, sizeof...(N)> MakeSettingVariables(std::integer_sequence<int32_t, N...>) {
  return {&SettingVariableN<N>...};
}

// Built at compile time for the whole table. Headers have an entry as well, but
// M_RegisterSettingsCmds does not register it.
constexpr std::array<cmdhandler_t, NUMDEFAULTS> settingvariables =
    MakeSettingVariables(std::make_integer_sequence<int32_t, NUMDEFAULTS>());

}  // namespace

// ---------------------------------------------------------------------------
// Command line
// ---------------------------------------------------------------------------

int32_t M_ArgIndex(const std::string& name) { return M_ParamIndex(name); }

std::string M_ArgValue(const std::string& name) {
  const int32_t i = M_ArgIndex(name);
  // An index of 0 or less counts as not found.
  if (i <= 0) return std::string();
  // A switch in last place has no value after it: with an argument count of 4, index 3 gives an
  // empty text and index 2 gives argument 3.
  if (i >= M_ArgCount() - 1) return std::string();
  return M_ArgText(i + 1);
}

std::string M_CDROMPathOf(const std::string& name) {
  return D_System.M_CDROMPath(name);
}

// ---------------------------------------------------------------------------
// Settings file
// ---------------------------------------------------------------------------

void M_LoadDefaults() {
  // The defaults go in before the file is looked at, so a setting the file lacks, or a file that
  // is missing or refused, leaves the row at its default.
  for (const default_t& d : defaults) ApplyDefault(d);
  datachanges.assign(NUMDEFAULTS, datachange_t());
  keepdefaultfile = false;
  nodefaultsfile = true;

  if (M_ArgIndex("-defaultvalues") > 0) {
    defaultfile.clear();
    return;
  }
  // The switch counts only when a value follows it; in last place it is ignored and
  // basedefaultname is used.
  const int32_t config = M_ArgIndex("-config");
  if (config > 0 && config < M_ArgCount() - 1) {
    defaultfile = M_ArgValue("-config");
    PrintFormatted(" default file: %s\r\n", defaultfile);
  } else {
    defaultfile = basedefaultname;
  }

  TDStringList list;
  const bool present = !defaultfile.empty() && FileIsPresent(defaultfile);
  if (present) list.LoadFromFile(defaultfile);
  bool accepted = false;
  // The first line carries the version and no setting, so a file needs at least two lines to be
  // accepted.
  if (list.GetCount() > 1) {
    const std::string& first = list.Get(0);
    // Tries each version from 2.05 down to 1.10: n = 205 looks for "ver 2.05" and n = 110 for "ver
    // 1.10". The version M_SaveDefaults writes must stay within this range, or the next start
    // refuses the file.
    for (int32_t n = 205; n >= 110 && !accepted; --n)
      accepted = first.find(FormatText("ver %d.%.*d", n / 100, 2, n % 100)) != std::string::npos;
  }
  // An empty file has nothing to lose and may be replaced at exit. One with content that was
  // refused sets the flag that stops M_SaveDefaults.
  keepdefaultfile = present && !accepted && FileSizeByName(defaultfile) > 0;

  if (accepted) {
    list.Delete(0);
    nodefaultsfile = false;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
      const std::string name = LowerCaseAscii(list.Names(i));
      if (name.empty()) continue;
      const int32_t row = FindRow(name);
      // Names the table does not know are passed over. M_SaveDefaults writes table rows only, so
      // such lines are gone after the next save.
      if (row < 0) continue;
      // The first line of that name gives the value, as the list's Values does.
      StoreFileValue(defaults[row], list.Values(name));
    }
  }

  D_Race.QB_SetRaceDriverName(LeftText(pilotname, 16));
  if (nodefaultsfile) D_Game.G_SetKeyboardPreset(0);
  // Set after the file has been read, so it is on whatever value it had before.
  gl_drawsky = true;
  // The file can hold any number, so the skill is bounded before the game gets it: 9 becomes 4 and
  // -1 becomes 0.
  gameskill = ClampInt(gameskill, 0, 4);
  D_Game.G_SetCurrentSkill(gameskill);
}

void M_SaveDefaults() {
  if (defaultfile.empty()) return;
  if (keepdefaultfile) {
    I_WarningFmt("M_SaveDefaults(): %s was not read at start-up; it is kept as it is\r\n", defaultfile);
    return;
  }
  TDStringList list;
  // Gives "[Quarn ver 2.05]". This must be the first line, because M_LoadDefaults looks for the
  // version there and nowhere else.
  list.Add(FormatText("[Quarn ver %d.%.*d]", 2, 2, 5));
  for (int32_t i = 0; i < NUMDEFAULTS; ++i) {
    const default_t& d = defaults[i];
    if (d._type == DEF_GROUP) {
      list.Add("");
      list.Add(std::string("[") + d.name + "]");
      continue;
    }
    // If the user had 1 and game data made it 0, the row still equals datavalue and the file gets
    // 1. If the user then chose 2, the row no longer equals datavalue and 2 is written.
    std::string value = RowText(d);
    // Settings that lines from game data changed keep the user's value.
    if (i < static_cast<int32_t>(datachanges.size()) && datachanges[i].marked && value == datachanges[i].datavalue)
      value = datachanges[i].uservalue;
    list.Add(std::string(d.name) + "=" + value);
  }
  if (!list.SaveToFile(defaultfile)) I_WarningFmt("M_SaveDefaults(): Can not write %s\r\n", defaultfile);
}

// Formats the live value; the user's value that is kept aside for data changes plays no part here.
std::string M_SettingText(const std::string& name) {
  const int32_t row = FindSetting(LowerCaseAscii(name));
  return row < 0 ? std::string() : RowText(defaults[row]);
}

// Takes the text of every row, so that M_EndDataLines finds changes by comparison, whichever
// command made them. A second call before the end replaces the first snapshot, so the pairs cannot
// be nested.
void M_BeginDataLines() {
  datasnapshot.resize(NUMDEFAULTS);
  for (int32_t i = 0; i < NUMDEFAULTS; ++i) datasnapshot[i] = RowText(defaults[i]);
}

void M_EndDataLines() {
  if (datasnapshot.size() != static_cast<size_t>(NUMDEFAULTS)) return;
  // Covers data lines that run before M_LoadDefaults has sized the list.
  if (datachanges.size() != static_cast<size_t>(NUMDEFAULTS)) datachanges.assign(NUMDEFAULTS, datachange_t());
  for (int32_t i = 0; i < NUMDEFAULTS; ++i) {
    std::string now = RowText(defaults[i]);
    if (now == datasnapshot[i]) continue;
    // Suppose the user has 5 and data sets 7: uservalue is 5, datavalue 7. A second block that
    // sets 9 starts from 7, which equals datavalue, so uservalue stays 5. Had the user chosen 6 in
    // between, the snapshot 6 would differ from 7 and uservalue would become 6.
    datachange_t& c = datachanges[i];
    // A value the user set after the last data change is the user's now.
    if (!c.marked || datasnapshot[i] != c.datavalue) c.uservalue = datasnapshot[i];
    c.datavalue = std::move(now);
    c.marked = true;
  }
  datasnapshot.clear();
}

// ---------------------------------------------------------------------------
// Settings commands
// ---------------------------------------------------------------------------

void M_CmdSet(const std::string& name, const std::string& value) {
  const uint8_t mask = SetMask();
  if (name.empty()) {
    PrintText("Usage is:\r\nset [name] [value]\r\n");
    PrintText(" Configures the following settings:\r\n");
    const std::unique_ptr<TDStringList> names = SettingNames(mask, false);
    for (int32_t i = 0; i < names->GetCount(); ++i) PrintFormatted("  %s\r\n", names->Get(i));
    return;
  }
  // A pattern only lists the matching names that can be set at the moment. It changes nothing,
  // even when a value is given.
  if (HasWildcard(name)) {
    const std::unique_ptr<TDStringList> matches = C_GetWildcardMatches(*SettingNames(mask, false), name);
    for (int32_t i = 0; i < matches->GetCount(); ++i) PrintFormatted("%s\r\n", matches->Get(i));
    return;
  }
  // An empty value is taken as a missing one, so this command cannot make a text setting empty.
  if (value.empty()) {
    PrintFormatted("Please give the value to set %s\r\n", name);
    return;
  }
  const int32_t row = FindSetting(LowerCaseAscii(name));
  if (row >= 0) {
    const default_t& d = defaults[row];
    if ((d.setable & mask) == 0) {
      if (d.setable == 0)
        I_WarningFmt("Can not set readonly variable: %s\r\n", name);
      else
        I_WarningFmt("Can not set variable: %s during network game\r\n", name);
      return;
    }
    switch (d._type) {
      case DEF_INTEGER:
        IntOf(d) = TextToInt(value);
        break;
      case DEF_BOOLEAN:
        BoolOf(d) = C_BoolEval(value, BoolOf(d));
        break;
      default:
        SetTextRow(d, value);
        break;
    }
    return;
  }
  // A name that is no setting may still be a console command, which then gets the value as its
  // first parameter.
  if (!CallCommand(name, value, std::string())) C_PrintUnknownCommand();
}

void M_CmdGet(const std::string& name, const std::string&) {
  if (name.empty()) {
    PrintText("Usage is:\r\nget [name]\r\n");
    PrintText(" Display the current settings of:\r\n");
    const std::unique_ptr<TDStringList> names = SettingNames(0, true);
    for (int32_t i = 0; i < names->GetCount(); ++i) PrintFormatted("  %s\r\n", names->Get(i));
    return;
  }
  if (HasWildcard(name)) {
    const std::unique_ptr<TDStringList> matches = MatchingSettings(name);
    // The matches are names from the table itself, so the nested calls take the single-name path
    // below.
    for (int32_t i = 0; i < matches->GetCount(); ++i) M_CmdGet(matches->Get(i), std::string());
    return;
  }
  const int32_t row = FindSetting(LowerCaseAscii(name));
  // The value comes straight from the table, without going through the console variable of the
  // same name.
  if (row >= 0) {
    const default_t& d = defaults[row];
    switch (d._type) {
      case DEF_INTEGER:
        PrintFormatted("%s=%d\r\n", name, IntOf(d));
        break;
      case DEF_BOOLEAN:
        PrintFormatted(BoolOf(d) ? "%s=ON\r\n" : "%s=OFF\r\n", name);
        break;
      default:
        PrintFormatted("%s=%s\r\n", name, TextOf(d));
        break;
    }
    return;
  }
  if (!CallCommand(name, std::string(), std::string())) C_PrintUnknownCommand();
}

void M_CmdTypeOf(const std::string& name, const std::string&) {
  if (name.empty()) {
    PrintText("Usage is:\r\ntypeof [name]\r\n");
    PrintText(" Display the type of variable.\r\n");
    return;
  }
  if (HasWildcard(name)) {
    const std::unique_ptr<TDStringList> matches = MatchingSettings(name);
    for (int32_t i = 0; i < matches->GetCount(); ++i) M_CmdTypeOf(matches->Get(i), std::string());
    return;
  }
  const int32_t row = FindSetting(LowerCaseAscii(name));
  if (row < 0) {
    PrintFormatted("Unknown variable: %s\r\n", name);
    return;
  }
  // Indexed by _type, so the order must follow its values: text, short text, integer, boolean.
  // Headers have no entry, which is fine because FindSetting returns none.
  static const char* const forms[4] = {"%s is string\r\n", "%s is string[255]\r\n", "%s is integer\r\n",
                                       "%s is boolean\r\n"};
  PrintFormatted(forms[defaults[row]._type], name);
}

void M_ResetToDefault(const std::string& name, const std::string&) {
  if (name.empty()) {
    PrintText("Please specify the variable to reset to default value\r\n");
    return;
  }
  if (HasWildcard(name)) {
    const std::unique_ptr<TDStringList> matches = MatchingSettings(name);
    for (int32_t i = 0; i < matches->GetCount(); ++i) M_ResetToDefault(matches->Get(i), std::string());
    return;
  }
  const uint8_t mask = SetMask();
  const std::string lower = LowerCaseAscii(name);
  for (const default_t& d : defaults) {
    if (!IsSetting(d) || lower != d.name) continue;
    // The mask is tested here for each name, so a reset by pattern treats settable and other rows
    // differently within one run.
    if ((d.setable & mask) != 0) {
      ApplyDefault(d);
      PrintFormatted("Setting default value for %s\r\n", name);
      M_CmdGet(name, std::string());
    } else if (C_CmdExists(name)) {
      // The table may not be written directly in this mode. The default goes as text to the
      // console command of that name, whose own checks then decide.
      PrintFormatted("Setting default value for %s\r\n", name);
      std::string text;
      switch (d._type) {
        case DEF_INTEGER:
          text = IntToText(d.defaultivalue);
          break;
        case DEF_BOOLEAN:
          text = d.defaultbvalue ? "YES" : "NO";
          break;
        default:
          text = d.defaultsvalue;
          break;
      }
      C_ExecuteCmdText(name, text);
    }
  }
}

// Runs the reset once for each setting that matches the pattern, including those that can only be
// reached through their command.
void M_ResetAllDefaults(const std::string&, const std::string&) { M_ResetToDefault("*", std::string()); }

void M_RegisterSettingsCmds() {
  // One check stands for all five: if "set" exists, the others are taken to be registered too.
  if (!C_CmdExists("set")) {
    C_AddCmd("set", M_CmdSet);
    C_AddCmd("get", M_CmdGet);
    C_AddCmd("typeof", M_CmdTypeOf);
    C_AddCmd("defaults, setdefaults", M_ResetAllDefaults);
    C_AddCmd("default, setdefault", M_ResetToDefault);
  }
  // Looked up first, added after: every addition unsorts the table.
  std::vector<int32_t> missing;
  for (int32_t i = 0; i < NUMDEFAULTS; ++i)
    if (IsSetting(defaults[i]) && !C_CmdExists(defaults[i].name)) missing.push_back(i);
  // Handler i is bound to row i at compile time, so the collected numbers must be table indices
  // and not positions in a filtered list.
  for (int32_t i : missing) C_AddCmd(defaults[i].name, settingvariables[i], CMD_SETTING);
}

}  // namespace quarn
