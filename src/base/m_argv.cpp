/*
 * Keeps one table of arguments and answers lookups from it. M_InitArgv stores the process's
 * arguments through M_SetArgv, then appends the words of the default file; D_FindResponseFile
 * rebuilds the table in place. Lookups scan the first argcount entries and note each name in
 * askedparams for the console listing. M_ShutDownArgv resets this state, also at the start of
 * M_SetArgv.
 */
#include "base/m_argv.h"

#include <memory>

#include "base/c_cmds.h"
#include "base/c_con.h"
#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/m_misc.h"
#include "base/d_services.h"

namespace quarn {

std::string argtable[MAXARGVS];
int32_t argcount = 0;
int32_t cdrommode = -1;

namespace {

const char* const kDefaultParamsFile = "Quarn32.cmd";
const char* const kDefaultMarker = "-DEFAULTCMDMARKER";
const char* const kCDROMFolder = "c:\\quarn\\";

TDStringList* askedparams = nullptr;

TDStringList& AskedParams() {
  if (askedparams == nullptr) askedparams = new TDStringList;
  return *askedparams;
}

// The whole file; false when it cannot be read whole.
bool ReadWholeFile(const std::string& name, std::string& content) {
  TFile file(name, fOpenRead);
  if (!file.IsOpen()) return false;
  const int32_t size = file.Size();
  content.assign(static_cast<size_t>(size > 0 ? size : 0), '\0');
  return size >= 0 && file.Read(content.data(), size) == size;
}

// The file name of the program path, in either kind of separator.
std::string ProgramFileName() { return FileNameOf(ForwardToBackslashes(argtable[0])); }

// Every blank of the text becomes a line break.
std::string BlanksToLines(const std::string& text, bool upper) {
  // Once set as list text, each word is an entry of its own: "-a b" gives "-a" and "b".
  // Consecutive blanks leave empty lines, which both callers skip.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ' ' || c == '\t')
      out += "\r\n";
    else
      out += upper ? CharUpperAscii(c) : c;
  }
  return out;
}

}  // namespace

int32_t M_ArgCount() { return argcount; }

bool M_SetArgv(const std::vector<std::string>& commandline) {
  M_ShutDownArgv();
  const std::vector<std::string> args = commandline.empty() ? std::vector<std::string>{"glquarn"} : commandline;
  argcount = 0;
  for (const std::string& a : args) {
    argtable[argcount++] = UpperCaseAscii(a);
    // Reaching 1025 entries returns false even when the last argument just fitted, and M_InitArgv
    // then adds nothing.
    if (argcount == MAXARGVS) return false;
  }
  return true;
}

void M_InitArgv(const std::vector<std::string>& commandline) {
  // A full table takes nothing more: no default arguments, no print.
  if (!M_SetArgv(commandline)) return;

  // From an optical disc the plain file name is read but never created; a second file below the
  // CD-ROM folder is then read too, and M_CDROMPath makes that folder first.
  const bool fromcdrom = I_IsCDROMDrive(0);
  M_ReadDefaultParamsFile(kDefaultParamsFile, !fromcdrom);
  if (fromcdrom) {
    const std::string name = M_CDROMPath(kDefaultParamsFile);
    M_ReadDefaultParamsFile(name, !I_IsCDROMDrive('c'));
  }
  for (int32_t i = argcount; i < MAXARGVS; ++i) argtable[i].clear();

  std::string line = ProgramFileName();
  for (int32_t i = 1; i < argcount; ++i) line += " " + argtable[i];
  PrintFormatted("%s\r\n", line);
}

void M_ReadDefaultParamsFile(const std::string& name, bool createifmissing) {
  if (!FileIsPresent(name)) {
    if (!createifmissing) return;
    TDStringList lines;
    lines.Add("// Add default command line parameters to this file.");
    lines.Add("// These command line parameters will be appended everytime you run Quarn.");
    lines.Add(LowerCaseAscii(ProgramFileName()) + " ");
    lines.SaveToFile(name);
    return;
  }
  TDStringList lines;
  lines.LoadFromFile(name);
  // Runs backwards so that Delete does not shift lines still to be visited. Comments go before the
  // split into words, as their mark contains a blank: "-fast // note" becomes "-fast ".
  for (int32_t i = lines.Count() - 1; i >= 0; --i) {
    const std::string& l = lines.Get(i);
    const size_t at = l.find("// ");
    if (at == 0)
      lines.Delete(i);
    else if (at != std::string::npos)
      lines.Put(i, l.substr(0, at));
  }
  TDStringList words;
  words.SetTextStr(BlanksToLines(lines.GetTextStr(), true));
  if (argcount >= MAXARGVS) return;
  // Defaults stand behind the typed arguments, so M_ParamIndex, which returns the first match,
  // finds a typed switch before a default one.
  argtable[argcount++] = kDefaultMarker;
  for (int32_t i = 0; i < words.Count(); ++i) {
    const std::string word = TrimText(words.Get(i));
    if (word.empty()) continue;
    if (argcount >= MAXARGVS) break;
    argtable[argcount++] = word;
  }
}

void D_FindResponseFile() {
  TDStringList list;
  list.Add(argtable[0]);
  // Words go to a separate list, not back into the scan, so an "@name" inside a response file is
  // not expanded. A missing or unreadable file drops its argument.
  for (int32_t i = 1; i < argcount; ++i) {
    const std::string& arg = argtable[i];
    if (arg.empty() || arg[0] != '@') {
      list.Add(arg);
      continue;
    }
    const std::string filename = arg.substr(1);
    if (!FileIsPresent(filename)) {
      PrintFormatted("\r\nNo such response file: %s!\r\n", filename);
      continue;
    }
    PrintFormatted("Found response file %s!\r\n", filename);
    std::string content;
    if (!ReadWholeFile(filename, content)) {
      // A file that is there but cannot be read is skipped, not fatal.
      I_WarningFmt("D_FindResponseFile(): Can not read response file %s!\r\n", filename);
      continue;
    }
    list.SetTextStr(list.GetTextStr() + BlanksToLines(content, false));
  }
  // The table is overwritten only now because the scan above still reads it.
  argcount = 0;
  for (int32_t i = 0; i < list.Count() && argcount < MAXARGVS - 1; ++i) {
    if (list.Get(i).empty()) continue;
    argtable[argcount++] = list.Get(i);
  }
  for (int32_t i = argcount; i < MAXARGVS; ++i) argtable[i].clear();
}

int32_t M_ParamIndex(const std::string& name) {
  // The name is recorded whether or not it is found; entry 0 is never compared, which leaves 0
  // free to mean absent.
  TDStringList& asked = AskedParams();
  if (asked.IndexOf(name) < 0) asked.Add(name);
  const std::string upper = UpperCaseAscii(name);
  for (int32_t i = 1; i < argcount; ++i)
    if (argtable[i] == upper) return i;
  return 0;
}

std::string M_ArgText(int32_t index) {
  if (index < 0 || index >= argcount) return std::string();
  return argtable[index];
}

std::string M_ParamValue(const std::string& name) {
  const int32_t p = M_ParamIndex(name);
  // With argcount 4, a switch at index 3 has no value, while one at index 2 returns entry 3, even
  // if that is another switch.
  if (p == 0 || p >= argcount - 1) return std::string();
  return argtable[p + 1];
}

std::vector<std::string> M_ArgList() {
  std::vector<std::string> list;
  for (int32_t i = 0; i < argcount; ++i) list.push_back(argtable[i]);
  return list;
}

bool M_CDROMMode() {
  // The first answer is kept, so a -cdrom added to the table afterwards has no effect until
  // M_ShutDownArgv sets cdrommode back to -1.
  if (cdrommode < 0) {
    cdrommode = (I_IsCDROMDrive(0) || M_ParamIndex("-cdrom") > 0) ? 1 : 0;
    if (cdrommode > 0) MakeFolderPath(kCDROMFolder);
  }
  return cdrommode > 0;
}

std::string M_CDROMPath(const std::string& name) { return M_CDROMMode() ? kCDROMFolder + name : name; }

std::string M_SaveFileName(const std::string& name) {
  // The check ignores case and returns the name untouched, without making folders. Otherwise, in
  // CD-ROM mode, "a.sav" becomes "c:\quarn\DATA\SAVES\a.sav".
  if (UpperCaseAscii(name).find("DATA\\SAVES\\") != std::string::npos) return name;
  MakeFolderPath(M_CDROMPath("DATA"));
  MakeFolderPath(M_CDROMPath("DATA\\SAVES"));
  return M_CDROMPath("DATA\\SAVES\\" + name);
}

void M_CmdCommandLineParams(const std::string& param1, const std::string&) {
  const std::string mask = param1.empty() ? "*" : param1;
  PrintText("Command line parameters: \r\n");
  // Covers only names looked up so far, whether given or not.
  const std::unique_ptr<TDStringList> matches = C_GetWildcardMatches(AskedParams(), mask);
  for (int32_t i = 0; i < matches->Count(); ++i) PrintFormatted(" %s\r\n", matches->Get(i));
}

void M_CmdCmdLine(const std::string&, const std::string&) {
  std::string line;
  for (int32_t i = 1; i < argcount; ++i) line += FormatText("%s ", argtable[i]);
  PrintText(line + "\r\n");
}

void M_ShutDownArgv() {
  for (std::string& a : argtable) a.clear();
  argcount = 0;
  cdrommode = -1;
  FreeObjectRef(askedparams);
}

}  // namespace quarn
