// DeHackEd files, lumps and console commands. This file is the definitions'
// one door to the lump directory, the pak file system and the console.
#include "base/c_cmds.h"
#include "base/m_misc.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "definitions/deh_main.h"
#include "definitions/deh_main_local.h"
#include "definitions/info.h"
#include "definitions/sc_actordef.h"
#include "base/d_services.h"

namespace quarn {

// ---------------------------------------------------------------------------
// Lumps and files
// ---------------------------------------------------------------------------

int32_t DEH_CheckLumpNum(const std::string& name) { return W_CheckNumForName(name, NS_ANY); }
int32_t DEH_CheckFirstLumpNum(const std::string& name) { return W_CheckFirstNumForName(name); }
std::string DEH_LumpText(int32_t lump) { return W_TextLumpNum(lump); }

namespace {

// The whole content of a patch file found by name, or false. Patches may lie
// in a folder, a container or on disk: the pak file system looks in the
// folder DEHACKED first.
bool ReadPatchFile(const std::string& name, std::string& bytes) {
  // Opened() and IOResult() are both tested before anything is read, so a name that is not there
  // gives a plain false and DEH_ParseFile can go on to its next candidate without a warning.
  TPakStream stream(name, pmFileName, nullptr, "DEHACKED");
  if (!stream.Opened() || stream.IOResult() != 0) return false;
  // The disk icon shows while a patch is read.
  D_System.I_DiskBusyCallback();
  // An empty file, or a size below zero, leaves bytes empty and skips the read, but the result is
  // still true: the file counts as found, and DEH_ParseFile tries no further name.
  const int32_t size = stream.Size();
  bytes.assign(static_cast<size_t>(size > 0 ? size : 0), '\0');
  const int32_t got = size > 0 ? stream.Read(bytes.data(), size) : 0;
  // Cuts the buffer to what was really read, so a short read leaves no trailing NUL bytes, which
  // PatchLines would turn into blanks.
  bytes.resize(static_cast<size_t>(got > 0 ? got : 0));
  return true;
}

// The lines of a patch file. NUL bytes become blanks, as in lumps, so that
// the reader sees the whole text and can tell a binary file; a text with the
// UTF-16 mark is narrowed by the string list.
void PatchLines(const std::string& bytes, TDStringList& lines) {
  // The casts matter where char is signed: there a 0xFF byte compares as -1 and the mark would
  // never match. This test has to come before the NUL replacement, since UTF-16 text holds a NUL
  // in every plain ASCII character.
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE) {
    TDMemoryStream stream;
    stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    lines.LoadFromStream(stream);
    return;
  }
  std::string text = bytes;
  for (char& c : text)
    if (c == 0) c = ' ';
  lines.SetTextBuf(text.data(), static_cast<int32_t>(text.size()));
}

}  // namespace

// The result tells only whether a lump of that name exists; warnings from reading its text do not
// change it.
bool DEH_ParseLumpName(const std::string& name) {
  const int32_t lump = DEH_CheckLumpNum(name);
  if (lump < 0) return false;
  DEH_ParseLumpNum(lump);
  return true;
}

// The negative case is accepted quietly, so the result of a lump lookup can be passed on directly.
void DEH_ParseLumpNum(int32_t lump) {
  if (lump < 0) return;
  DEH_ParseText(DEH_LumpText(lump));
}

// Collects the possible names first, then parses the first one that can be read and stops; the
// not-found warning comes only after every candidate has failed, and it shows the name as the
// caller gave it.
void DEH_ParseFile(const std::string& name) {
  if (name.empty()) {
    I_Warning("DEH_ParseFile(): Please specify the dehacked file to parse\r\n");
    return;
  }
  TDStringList candidates;
  // A "." anywhere in the name counts, also one in a folder part, and then no extension is tried.
  if (name.find('.') != std::string::npos) {
    candidates.Add(name);
  } else {
    candidates.Add(FormatText("%s.%s", name, "deh"));
    candidates.Add(FormatText("%s.%s", name, "bex"));
  }
  // Counting down from the original last entry lets the loop append to the list without visiting
  // what it appends. For "mod" the list is mod.deh, mod.bex, then the M_CDROMPathOf form of
  // mod.bex and that of mod.deh. A path that comes back unchanged is not added, so no file is
  // tried twice for that reason.
  for (int32_t i = candidates.Count() - 1; i >= 0; --i) {
    const std::string cdrom = M_CDROMPathOf(candidates.Get(i));
    if (cdrom != candidates.Get(i)) candidates.Add(cdrom);
  }
  for (int32_t i = 0; i < candidates.Count(); ++i) {
    std::string bytes;
    if (!ReadPatchFile(candidates.Get(i), bytes)) continue;
    TDStringList lines;
    PatchLines(bytes, lines);
    PrintFormatted(" parsing file %s\r\n", candidates.Get(i));
    DEH_Parse(lines);
    return;
  }
  I_WarningFmt("DEH_ParseFile(): %s not found\r\n", name);
}

// The outer loop runs over the switches, so the -deh files are applied before the -bex files
// whatever their order on the command line: "-bex b -deh a c" parses a, c and then b. Later
// patches overwrite what earlier ones set.
void DEH_ParseFilesAfterSwitches(const TDStrings& args) {
  for (const char* sw : {"-DEH", "-BEX"}) {
    for (int32_t i = 1; i < args.Count(); ++i) {
      if (UpperCaseAscii(args.Get(i)) != sw) continue;
      // The empty() test guards the [0] access. An empty argument does not end the list; it
      // reaches DEH_ParseFile, which warns about it and returns.
      for (int32_t k = i + 1; k < args.Count() && (args.Get(k).empty() || args.Get(k)[0] != '-'); ++k)
        DEH_ParseFile(args.Get(k));
      // Only the first occurrence of each switch is used.
      break;
    }
  }
}

// ---------------------------------------------------------------------------
// Console commands
// ---------------------------------------------------------------------------

namespace {

// Saves the lines under the name (the extension added when the name has no
// "."), in the program's folders only.
void SaveLines(const char* command, const std::string& param, const char* extension, const TDStrings& lines,
               const char* confirmation) {
  // The check sees the name as typed, before the extension and the M_CDROMPathOf mapping are
  // applied, and nothing is written when it fails. The confirmation is a format text with one %s,
  // which receives the final path rather than the typed name.
  if (!C_CheckFileName(command, param)) return;
  std::string name = param;
  if (name.find('.') == std::string::npos) name += extension;
  name = M_CDROMPathOf(name);
  if (!lines.SaveToFile(name)) {
    I_WarningFmt("%s: can not write %s\r\n", command, name);
    return;
  }
  PrintFormatted(confirmation, name);
}

}  // namespace

void DEH_CmdParseFile(const std::string& param1, const std::string&) { DEH_ParseFile(param1); }

void DEH_CmdParseLump(const std::string& param1, const std::string&) { DEH_ParseLumpName(param1); }

void DEH_CmdPrintSettings(const std::string&, const std::string&) {
  std::unique_ptr<TDStringList> lines = DEH_CurrentSettings();
  for (int32_t i = 0; i < lines->Count(); ++i) PrintFormatted("%s\r\n", lines->Get(i));
}

void DEH_CmdSaveSettings(const std::string& param1, const std::string&) {
  if (param1.empty()) {
    PrintText("Please specify the filename to save current DEHACKED settings\r\n");
    return;
  }
  // The list returned by DEH_CurrentSettings is a temporary that lives until the end of this whole
  // statement, so the reference handed to SaveLines stays valid while the file is written. The
  // other save commands that pass a builder's result directly rely on the same rule.
  SaveLines("DEH_SaveCurrentSettings", param1, ".bex", *DEH_CurrentSettings(), "DEHACKED settings saved to %s\r\n");
}

void DEH_CmdSaveMobjInfoCSV(const std::string& param1, const std::string&) {
  if (param1.empty()) {
    PrintText("Please specify the filename to save current MobjInfo\r\n");
    return;
  }
  SaveLines("DEH_SaveMobjInfoCSV", param1, ".csv", *DEH_MobjInfoCSV(), "MobjInfo saved to %s\r\n");
}

void DEH_CmdSaveStatesCSV(const std::string& param1, const std::string&) {
  if (param1.empty()) {
    PrintText("Please specify the filename to save current States\r\n");
    return;
  }
  SaveLines("DEH_SaveStatesCSV", param1, ".csv", *DEH_StatesCSV(), "States saved to %s\r\n");
}

void DEH_CmdSaveSpritesCSV(const std::string& param1, const std::string&) {
  if (param1.empty()) {
    PrintText("Please specify the filename to save current Sprites\r\n");
    return;
  }
  SaveLines("DEH_SaveSpritesCSV", param1, ".csv", *DEH_SpritesCSV(), "Sprites saved to %s\r\n");
}

void DEH_CmdPrintActions(const std::string&, const std::string&) {
  // The table holds names without "A_". The prefix is added here, and DEH_FindAction accepts the
  // printed form as well as the bare one. Row 0 appears as A_NULL.
  for (const deh_action_t& row : dehactions) PrintFormatted("A_%s\r\n", row.name);
}

// Nothing is put between the definitions, so any line break between two of them has to come from
// SC_MobjInfoToActordef itself.
std::string DEH_ActorDefText() {
  std::string text;
  for (int32_t t = 0; t < nummobjtypes; ++t) text += SC_MobjInfoToActordef(t);
  return text;
}

void DEH_CmdPrintActordef(const std::string&, const std::string&) {
  TDStringList lines;
  // The joined text is cut into lines again so that each one is printed with its own CR LF.
  lines.SetTextStr(DEH_ActorDefText());
  for (int32_t i = 0; i < lines.Count(); ++i) PrintFormatted("%s\r\n", lines.Get(i));
}

void DEH_CmdSaveActordef(const std::string& param1, const std::string&) {
  if (param1.empty()) {
    PrintText("Please specify the filename to save current ACTORDEF settings\r\n");
    return;
  }
  TDStringList lines;
  lines.SetTextStr(DEH_ActorDefText());
  SaveLines("DEH_SaveActordef", param1, ".txt", lines, "ACTORDEF settings saved to %s\r\n");
}

// Each text lists the alternative names of one command, separated by commas. The commands that
// save a file carry CMD_WRITESFILES and the parsing and printing ones do not, so a new saving
// command needs the flag too. The two actor definition commands are missing here because the
// script engine's start-up registers them.
void DEH_RegisterCommands() {
  C_AddCmd("DEH_ParseFile, BEX_ParseFile", DEH_CmdParseFile);
  C_AddCmd("DEH_ParseLump, BEX_ParseLump", DEH_CmdParseLump);
  C_AddCmd("DEH_PrintCurrentSettings, DEH_PrintSettings, BEX_PrintCurrentSettings, BEX_PrintSettings",
           DEH_CmdPrintSettings);
  C_AddCmd("DEH_SaveCurrentSettings, DEH_SaveToFile, BEX_SaveCurrentSettings, BEX_SaveToFile",
           DEH_CmdSaveSettings, CMD_WRITESFILES);
  C_AddCmd("DEH_SaveMobjInfoCSV, BEX_SaveMobjInfoCSV", DEH_CmdSaveMobjInfoCSV, CMD_WRITESFILES);
  C_AddCmd("DEH_SaveStatesCSV, BEX_SaveStatesCSV", DEH_CmdSaveStatesCSV, CMD_WRITESFILES);
  C_AddCmd("DEH_SaveSpritesCSV, BEX_SaveSpritesCSV", DEH_CmdSaveSpritesCSV, CMD_WRITESFILES);
  C_AddCmd("DEH_PrintActions, DEH_ShowActions, BEX_PrintActions, BEX_ShowActions", DEH_CmdPrintActions);
}

}  // namespace quarn
