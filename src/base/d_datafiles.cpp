/*
 * Collects the data files the game starts with, opens them and works out what they contain. The
 * arguments must be stored first, because most of the adding routines look for their switches in
 * them. Those routines resolve names through the data search and put WADs on the shared start-up
 * list, while paks go to the pak layer. D_FindMainData then opens the list, falling back to other
 * WADs until a palette turns up. The game mode, the AUTOLOAD lumps and the placeholder sounds
 * depend on opened lumps, so they come after it.
 */
#include "base/d_datafiles.h"

#include <stdexcept>

#include "base/i_io.h"
#include "base/i_system.h"
#include "base/m_sha1.h"
#include "base/sc_engine.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "platform/sys_files.h"
#include "platform/sys_registry.h"
#include "base/d_services.h"

namespace quarn {

// Made on first use by StartupList and owned here until D_ShutDownDataFiles.
TDStringList* wadfiles = nullptr;
TDStringList* gamedirectories = nullptr;
// The command line switches for files, paks and definitions set this, even when nothing follows
// the switch. Entries from the autoload lists leave it alone.
bool modifiedgame = false;
bool pakfilesadded = false;
// The value 3 stands until D_IdentifyGameMode replaces it with 0, 1 or 2 from the maps it finds.
uint8_t gamemode = 3;

int32_t steamappids[3] = {0, 0, 0};
std::string mainwadfallbacks[6] = {"QUARN.WAD", "QUARNB.WAD", "QUARN1.WAD", "QUARN2.WAD", "QUARNDAT.WAD", "MAIN.WAD"};


namespace {

std::vector<std::string>* argumentlist = nullptr;

const char* const kSystemWAD = "Quarn.pk3";
// Set when an external main WAD was added at this start-up.
bool externalmainwad = false;
const char* const kLegacyContainer = "QUARNB.VOZ";
// Where the original install kept the legacy container.
const char* const kLegacyInstallPath = "C:\\QUARN\\QUARNB.VOZ";

int32_t ArgumentCount() { return argumentlist != nullptr ? static_cast<int32_t>(argumentlist->size()) : 0; }

// An index out of range gives an empty string, so callers need no bounds check of their own.
std::string Argument(int32_t i) {
  return i >= 0 && i < ArgumentCount() ? (*argumentlist)[static_cast<size_t>(i)] : std::string();
}

// The value after a switch, when one follows it.
bool SwitchValue(std::string_view name, std::string& value) {
  const int32_t p = D_ArgumentIndex(name);
  // Index 0 means the switch is absent, since the search starts at 1. A switch in last place has
  // no value: with two arguments and p = 1, the test 1 >= 1 fails the call. The caller's value is
  // then left untouched.
  if (p == 0 || p >= ArgumentCount() - 1) return false;
  value = Argument(p + 1);
  return true;
}

TDStringList& StartupList() {
  if (wadfiles == nullptr) wadfiles = new TDStringList();
  return *wadfiles;
}

// The folders of the data search, each in the program's form with a final
// "\".
std::vector<std::string> DataSearchFolders() {
  // The order of this list is the order of the search, and the first folder holding the file wins.
  // It is built anew on each call, so it follows the current settings and environment.
  std::vector<std::string> folders;
  auto add = [&](std::string folder) {
    folder = ForwardToBackslashes(folder);
    // Without this an empty text would turn into "\", the root of the drive. The final separator
    // matters because callers append the file name directly.
    if (folder.empty()) return;
    if (folder.back() != '\\') folder += '\\';
    folders.push_back(folder);
  };
  auto addparts = [&](const std::string& text) {
    std::string rest = text;
    while (!rest.empty()) {
      const size_t at = rest.find(';');
      // When no ";" is left, at is npos and substr takes the whole rest. "A;;B" yields A and B,
      // the empty part being dropped.
      const std::string part = rest.substr(0, at);
      if (!part.empty()) add(part);
      if (at == std::string::npos) break;
      rest.erase(0, at + 1);
    }
  };
  if (searchzethwaddir) {
    const std::string dir = GetEnvText("ZETHWADDIR");
    if (!dir.empty()) add(dir);
  }
  if (searchzethwadpath) addparts(GetEnvText("ZETHWADPATH"));
  addparts(additionalwadpaths);
  if (searchsteampaths) {
    for (int32_t id : steamappids) {
      // An id of zero or less gives an empty folder and is skipped. Each folder found adds three
      // places: itself, its base folder and the wads folder below that.
      const std::string folder = I_GetStorefrontFolder(id);
      if (folder.empty()) continue;
      add(folder);
      add(folder + "base\\");
      add(folder + "base\\wads\\");
    }
  }
  return folders;
}

// Cuts the next entry off an autoload list: at its first ";" while the text
// holds one, else at its first ",".
bool NextListEntry(std::string& text, std::string& entry) {
  text = TrimText(text);
  // False means the text is used up. An entry itself may still be empty, as in ";a", so callers
  // must cope with that.
  if (text.empty()) return false;
  // The separator is chosen again for each entry. "a;b,c" gives "a", then "b" and "c" because no
  // ";" remains; "a,b;c" gives "a,b" and then "c".
  const char separator = text.find(';') != std::string::npos ? ';' : ',';
  const size_t at = text.find(separator);
  entry = TrimText(text.substr(0, at));
  text = at == std::string::npos ? std::string() : TrimText(text.substr(at + 1));
  return true;
}

// A name that stays inside the data folders: not absolute, no drive, no "..".
bool IsRelativeDataName(const std::string& name) {
  if (name.empty() || name[0] == '\\' || name[0] == '/' || name.find(':') != std::string::npos) return false;
  const std::string path = ForwardToBackslashes(name);
  size_t start = 0;
  // The <= lets start equal the size after a final "\", where substr gives an empty last part.
  while (start <= path.size()) {
    const size_t end = path.find('\\', start);
    const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Whole parts are compared, so "maps\..\x.pk3" is refused while "a..b.pk3" passes.
    if (part == "..") return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

bool HasPalette() { return W_CheckNumForName("playpal", NS_ANY) >= 0; }

}  // namespace

// ---- The command line ----

void D_SetArgumentList(const std::vector<std::string>& argv) {
  if (argumentlist == nullptr) argumentlist = new std::vector<std::string>();
  *argumentlist = argv;
}

int32_t D_ArgumentIndex(std::string_view name) {
  // Only the name looked for is raised to upper case. The arguments are compared as stored, so a
  // switch matches only if its stored text is in upper case. The first match wins, and 0 means
  // absent.
  const std::string upper = UpperCaseAscii(name);
  for (int32_t i = 1; i < ArgumentCount(); ++i)
    if (Argument(i) == upper) return i;
  return 0;
}

// ---- Start-up list ----

void D_InitDataFiles() { StartupList(); }

void D_ShutDownDataFiles() {
  // The streams are freed first because the call needs the list that is deleted next. The pointers
  // are then cleared, so a later StartupList makes a new list.
  if (wadfiles != nullptr) W_FreeFileStreams(*wadfiles);
  delete wadfiles;
  wadfiles = nullptr;
  delete gamedirectories;
  gamedirectories = nullptr;
  delete argumentlist;
  argumentlist = nullptr;
}

void D_AddFile(const std::string& name) {
  // A name already on the list is not added again, so several routines may offer the same file.
  if (name.empty() || StartupList().IndexOf(name) >= 0) return;
  try {
    StartupList().Add(name);
    PAK_AddFile(name);
  } catch (const std::exception&) {
    PrintFormatted("D_AddFile(): Can not add %s\r\n", name);
  }
}

std::string D_FindFileInDataPaths(const std::string& name) {
  if (FileIsPresent(name)) return name;
  // Only the file name is carried into the folders: "mods\x.wad" is looked for as "x.wad" in each
  // of them. If nothing is found the name comes back unchanged, so callers must test for the file
  // again.
  const std::string filename = FileNameOf(ForwardToBackslashes(name));
  for (const std::string& folder : DataSearchFolders()) {
    const std::string candidate = folder + filename;
    if (FileIsPresent(candidate)) return candidate;
  }
  return name;
}

void D_AddSystemWAD() {
  const std::string found = D_FindFileInDataPaths(kSystemWAD);
  if (FileIsPresent(found)) {
    // An empty or unreadable pak would only be passed over later, and the
    // race would start without its thing types.
    if (Sys_FileSize(found) <= 0)
      I_Error("D_AddSystemWAD(): System WAD \"%s\" is empty.", found);
    if (!TFile(found, fOpenRead).IsOpen())
      I_Error("D_AddSystemWAD(): System WAD \"%s\" can not be read.", found);
    // Given to the pak layer only and not put on wadfiles, so it is not among the files
    // D_FindMainData opens.
    PAK_AddFile(found);
    return;
  }
  // The pak holds the racing thing types: without it no race can start.
  // Name the places of the data search, in its order.
  std::string places = Sys_ToProgramPath(Sys_CurrentFolder());
  if (places.empty())
    places = "the working folder";
  else if (places.back() != '\\')
    places += '\\';
  for (const std::string& folder : DataSearchFolders()) places += ", " + folder;
  I_Error("D_AddSystemWAD(): System WAD \"%s\" not found. Looked for in: %s", kSystemWAD, places);
}

void D_AddMainWAD() {
  externalmainwad = false;
  std::string value;
  // -iwad is looked at only when -mainwad is absent or has no value.
  if (!SwitchValue("-mainwad", value) && !SwitchValue("-iwad", value)) return;
  const std::string found = D_FindFileInDataPaths(value);
  if (!FileIsPresent(found)) return;
  PrintFormatted(" External main wad in use: %s\r\n", found);
  gamemode = 3;
  // D_AddQuarnVOZ reads this to decide whether a broken container is fatal, so this routine has to
  // run before it.
  externalmainwad = true;
  D_AddFile(found);
}

void D_AddQuarnVOZ() {
  std::string asked;
  // The name comes from the switch, else from the saved setting if that file still exists, else
  // from the default. The data search, the old install path and finally I_StartupLocateDataFile
  // are then tried in turn, each only if the file is still not found.
  if (!SwitchValue("-ijcl", asked)) {
    asked = kLegacyContainer;
    if (!quarn_voz_file.empty() && FileIsPresent(quarn_voz_file)) asked = quarn_voz_file;
  }
  std::string result = D_FindFileInDataPaths(asked);
  // The original install's place is the last resort.
  if (!FileIsPresent(result) && FileIsPresent(kLegacyInstallPath)) result = kLegacyInstallPath;
  if (!FileIsPresent(result)) {
    const std::string chosen = D_System.I_StartupLocateDataFile(asked);
    if (!chosen.empty() && FileIsPresent(chosen)) {
      // The choice is kept in the setting, cut to 255 characters, so a later start can find it
      // without asking.
      quarn_voz_file = LeftText(chosen, 255);
      result = chosen;
    }
  }
  if (!FileIsPresent(result)) {
    // A container that is not found brings only a warning, because D_FindMainData may still find
    // other main data.
    I_WarningFmt("D_AddQuarnVOZ(): QUARN BRELL data file \"%s\" not found.\r\n", asked);
    return;
  }
  // An empty or unreadable container would only end later in a missing
  // palette; without an external main WAD nothing can be played.
  std::string fault;
  if (Sys_FileSize(result) <= 0)
    fault = "is empty";
  else if (!TFile(result, fOpenRead).IsOpen())
    fault = "can not be read";
  if (!fault.empty()) {
    if (externalmainwad) {
      I_WarningFmt("D_AddQuarnVOZ(): QUARN BRELL data file \"%s\" %s, not added.\r\n", result, fault);
      return;
    }
    I_Error("D_AddQuarnVOZ(): QUARN BRELL data file \"%s\" %s.\r\n", result, fault);
  }
  D_AddFile(result);
}

namespace {

// Calls the routine for each argument after the switch, up to the next
// switch; false when the switch is absent.
template <class F>
bool ForEachAfterSwitch(std::string_view switchname, F routine) {
  const int32_t p = D_ArgumentIndex(switchname);
  if (p == 0) return false;
  // With "-file a.wad b.wad -warp 1" the routine gets a.wad and b.wad. The size test comes first,
  // so an empty argument is not indexed and does not end the run.
  for (int32_t i = p + 1; i < ArgumentCount() && !(Argument(i).size() > 0 && Argument(i)[0] == '-'); ++i)
    routine(Argument(i));
  return true;
}

}  // namespace

void D_AddFilesAfterSwitch(std::string_view switchname) {
  if (D_ArgumentIndex(switchname) == 0) return;
  modifiedgame = true;
  ForEachAfterSwitch(switchname, [](const std::string& a) { D_AddFile(D_FindFileInDataPaths(a)); });
}

void D_AddPaksAfterSwitch(std::string_view switchname) {
  if (D_ArgumentIndex(switchname) == 0) return;
  modifiedgame = true;
  pakfilesadded = true;
  // Paks are passed on as typed, while D_AddFilesAfterSwitch sends its names through the data
  // search.
  ForEachAfterSwitch(switchname, [](const std::string& a) { PAK_AddFile(a); });
}

void D_ParseDehFilesAfterSwitch(std::string_view switchname) {
  if (D_ArgumentIndex(switchname) == 0) return;
  modifiedgame = true;
  ForEachAfterSwitch(switchname, [](const std::string& a) {
    D_Definitions.DEH_ParseFile(a);
  });
}

void D_AddAutoloadWADs(std::string_view list) {
  std::string text(list);
  std::string entry;
  while (NextListEntry(text, entry)) D_AddFile(entry);
}

void D_AddAutoloadPaks(std::string_view list) {
  std::string text(list);
  std::string entry;
  while (NextListEntry(text, entry))
    if (!entry.empty()) PAK_AddFile(entry);
}

void D_AddLooseFileArguments() {
  // Two passes put every WAD ahead of the paks, whatever their order on the command line: "x.pk3
  // y.wad" adds y.wad first. These loops also see the names behind switches, and D_AddFile drops a
  // WAD already listed under the same name.
  for (int32_t i = 1; i < ArgumentCount(); ++i) {
    const std::string ext = UpperCaseAscii(FileExtOf(Argument(i)));
    if (ext == ".WAD" || ext == ".OUT") D_AddFile(Argument(i));
  }
  for (int32_t i = 1; i < ArgumentCount(); ++i) {
    const std::string ext = UpperCaseAscii(FileExtOf(Argument(i)));
    if (ext == ".PK3" || ext == ".PK4" || ext == ".ZIP" || ext == ".PAK") {
      modifiedgame = true;
      pakfilesadded = true;
      PAK_AddFile(Argument(i));
    }
  }
}

void D_FindMainData() {
  // Opening some file is not enough: add-on WADs alone would open but lack the palette. Each
  // attempt opens the whole list again, including what was added since the last one.
  if (W_InitMultipleFiles(StartupList()) > 0 && HasPalette()) return;
  for (const std::string& name : mainwadfallbacks) {
    if (name.empty()) continue;
    const std::string found = D_FindFileInDataPaths(name);
    if (FileIsPresent(found)) {
      D_AddFile(found);
      // Only the first fallback that exists is added, so the order of mainwadfallbacks is its
      // priority.
      break;
    }
  }
  if (W_InitMultipleFiles(StartupList()) > 0 && HasPalette()) return;
  for (const sysfileentry_t& e : Sys_ListFolder("*.wad")) {
    if (e.isfolder) continue;
    I_WarningFmt("Loading unspecified wad file: %s\r\n", e.name);
    D_AddFile(e.name);
    break;
  }
  // The last attempt no longer asks for a palette; only a list from which nothing opens is an
  // error.
  if (W_InitMultipleFiles(StartupList()) == 0) I_Error("W_InitMultipleFiles(): no files found");
}

void D_IdentifyGameMode() {
  // The highest episode is tested first, since data with e4m1 normally holds e1m1 as well and
  // would otherwise be taken for mode 0.
  if (W_CheckNumForName("e4m1", NS_ANY) >= 0)
    gamemode = 2;
  else if (W_CheckNumForName("e3m1", NS_ANY) >= 0)
    gamemode = 1;
  else if (W_CheckNumForName("e1m1", NS_ANY) >= 0)
    gamemode = 0;
  else
    I_Error("Game mode indetermined\r\n");
}

void D_IdentifyGameDirectories() {
  std::string text = "QUARN,QUARNB,QUARN1";
  const TDStringList& list = StartupList();
  // Walking backwards while putting each name in front keeps the list's order: A.WAD and B.WAD
  // give "A,B,QUARN,QUARNB,QUARN1".
  for (int32_t i = list.Count() - 1; i >= 0; --i) {
    std::string base = UpperCaseAscii(FileNameOf(ForwardToBackslashes(list.Get(i))));
    base = base.substr(0, base.find('.'));
    // The commas around both texts force a whole-name match, so "QUAR" is not mistaken for part of
    // "QUARN".
    if (("," + text + ",").find("," + base + ",") == std::string::npos) text = base + "," + text;
  }
  delete gamedirectories;
  // release hands the list over to the global pointer, which is why the old list is deleted just
  // before.
  gamedirectories = PAK_ParseDirList(text).release();
  for (int32_t i = 0; i < gamedirectories->Count(); ++i) {
    const std::string& dir = gamedirectories->Get(i);
    if (!dir.empty() && dir.back() == '\\') PrintFormatted(" %s\r\n", dir);
  }
}

// ---- Auto-loaded paks ----

void W_AutoLoadPakFiles() {
  const lumpname8_t autoload = stringtochar8("AUTOLOAD");
  // Every lump is visited because several WADs may each bring an AUTOLOAD lump, and a lookup by
  // name would give just one.
  for (int32_t i = 0; i < numlumps; ++i) {
    if (!(lumpinfo[static_cast<size_t>(i)].name == autoload)) continue;
    TScriptEngine sc(W_TextLumpNum(i));
    while (sc.GetString()) {
      const std::string name = sc.TokenString();
      if (!IsRelativeDataName(name)) {
        I_WarningFmt("W_AutoLoadPakFiles(): %s is not a name inside the data folders, skipped\r\n", name);
        // Only the offending name is skipped; the rest of the lump is still read.
        continue;
      }
      PAK_AddFile(name);
    }
  }
}

// ---- Loose sound files ----

void W_InitPK3Sounds() {
  TDStringList names;
  PAK_ForEachEntryName([&](const std::string& fullname) {
    const std::string upper = UpperCaseAscii(fullname);
    const std::string ext = FileExtOf(upper);
    if (ext != ".WAV" && ext != ".OGG" && ext != ".FLAC" && ext != ".OGA" && ext != ".AU" && ext != ".VOC" &&
        ext != ".SND")
      return;
    std::string name = FileNameOf(upper);
    name = name.substr(0, name.find('.'));
    // "DSPISTOL.WAV" and "PISTOL.OGG" both come down to PISTOL. The size test keeps a file called
    // just "DS" from losing its whole name.
    if (name.size() > 2 && name.compare(0, 2, "DS") == 0) name.erase(0, 2);
    if (name.size() > 8 || names.IndexOf(name) >= 0) return;
    // A lump of the name (or an alias) already serves the sound.
    if (W_CheckNumForName(name, NS_ANY) >= 0) return;
    // A lump name holds eight characters, so the prefix fits only on names of up to six. PISTOL
    // becomes DSPISTOL, while FOOTSTEP is used as it is.
    if (name.size() <= 6) {
      name = "DS" + name;
      if (W_CheckNumForName(name, NS_ANY) >= 0) return;
    }
    // Both spellings of one sound make one placeholder.
    if (names.IndexOf(name) >= 0) return;
    names.Add(name);
  });
  if (names.Count() == 0) return;

  // The classic sound-lump layout: format 3, 11025 Hz, 142 silent samples.
  uint8_t placeholder[150];
  placeholder[0] = 3;
  placeholder[1] = 0;
  // The rate is stored low byte first: 17 here and 43 next, and 43 * 256 + 17 = 11025. The 142
  // samples and the 8 header bytes make up the 150 bytes.
  placeholder[2] = 11025 & 255;
  placeholder[3] = 11025 >> 8;
  placeholder[4] = 142;
  placeholder[5] = 0;
  placeholder[6] = 0;
  placeholder[7] = 0;
  // 128 is the midpoint of unsigned 8-bit samples, hence silence.
  for (int32_t i = 8; i < 150; ++i) placeholder[i] = 128;

  TWadWriter writer;
  for (int32_t i = 0; i < names.Count(); ++i) writer.AddData(names.Get(i), placeholder, 150);
  TDMemoryStream image;
  writer.SaveToStream(image);
  // The digest of the finished image goes into the file name, so another set of sounds gets
  // another file.
  const std::string digest = M_Sha1DigestString(image.Memory(), image.Size());
  const std::string filename = "DATA\\TMP\\pk3sounds_" + HexEscapeName(digest) + ".wad";
  // The parent folder is made before its child, and both before the file is saved. The WAD must be
  // on disk before W_RuntimeLoad opens it by name.
  MakeFolderPath("DATA");
  MakeFolderPath("DATA\\TMP");
  writer.SaveToFile(filename);
  W_RuntimeLoad(filename, false);
  I_RegisterTempFile(filename);
}

// ---- Storefront folders ----

std::string I_StorefrontFolderText(std::string_view raw) {
  std::string folder = ForwardToBackslashes(raw);
  // An empty text stays empty, so that callers can still tell that no folder was found.
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

std::string I_GetStorefrontFolder(int32_t id) {
  if (id <= 0) return std::string();
  const std::string app = "Steam App " + IntToText(id);
  const std::string keys[2] = {"\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + app,
                               "\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + app};
  // Each registry view is tried with both keys, the second only if reading the first fails. The
  // first text that is not empty ends the search.
  for (int32_t access : {SYS_REG_READ, SYS_REG_READ_64, SYS_REG_READ_32}) {
    std::string text;
    if (!Sys_RegistryReadMachineText(access, keys[0], "InstallLocation", text))
      Sys_RegistryReadMachineText(access, keys[1], "InstallLocation", text);
    if (!text.empty()) return I_StorefrontFolderText(text);
  }
  return std::string();
}

}  // namespace quarn
