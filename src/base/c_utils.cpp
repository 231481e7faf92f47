/*
 * Implements the small console commands that list and print files, report on lumps, save a lump to
 * disk and open web pages. C_RegisterUtilsCmds binds the handlers to their command names; each
 * handler then gets the first word and the rest of the line. The lump handlers share a few
 * accessors that give neutral results for a lump outside the directory. The file handlers walk
 * several masks in one line and apply an extra folder check when cmdorigin says the line came from
 * game data.
 */
#include "base/c_utils.h"

#include <memory>

#include "base/c_cmds.h"
#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/m_misc.h"
#include "base/z_zone.h"
#include "platform/sys_files.h"
#include "base/d_services.h"

namespace quarn {



const char* const HOMEPAGEADDRESS = "https://quarn.example.org/";
const char* const DOWNLOADSADDRESS = "https://quarn.example.org/downloads/";

namespace {

// The count is asked afresh on each call, so lumps added later are accepted. A failed lookup's -1
// is rejected here, so callers can pass it straight on.
bool InDirectory(int32_t lump) { return lump >= 0 && lump < C_LumpCount(); }

// The folder part of a mask, separator included; empty for none.
std::string MaskFolder(const std::string& mask) {
  const size_t at = mask.find_last_of("\\/");
  return at == std::string::npos ? std::string() : mask.substr(0, at + 1);
}

// Runs each blank-separated mask of the arguments in turn.
template <class F>
void ForEachMask(const std::string& param1, const std::string& param2, F each) {
  // The body runs at least once, so a bare "dir" still hands an empty mask to DefaultMask. With
  // param1 "*.wad" and param2 "*.pk3 *.txt" the routine sees three masks, in that order.
  std::string mask = param1, rest = param2;
  for (;;) {
    each(DefaultMask(mask));
    if (rest.empty()) break;
    std::string next;
    SplitAtString(rest, mask, next, " ");
    rest = next;
  }
}

}  // namespace

int32_t C_LumpCheckNumForName(const std::string& name) {
  if (name.empty()) return -1;
  return D_System.W_CheckNumForName(name, 0);
}

int32_t C_LumpCount() { return D_System.W_NumLumps(); }

int32_t C_LumpLength(int32_t lump) {
  if (!InDirectory(lump)) return 0;
  return D_System.W_LumpLength(lump);
}

std::string C_LumpName(int32_t lump) {
  if (!InDirectory(lump)) return std::string();
  return D_System.W_GetNameForNum(lump);
}

std::string C_LumpText(int32_t lump) {
  const int32_t size = C_LumpLength(lump);
  if (size <= 0) return std::string();
  // The string gets its full size first because W_ReadLump writes straight into its buffer.
  std::string text(static_cast<size_t>(size), ' ');
  D_System.W_ReadLump(lump, text.data());
  for (char& c : text)
    if (c == 0) c = ' ';
  return text;
}

// ---------------------------------------------------------------------------
// Files and folders
// ---------------------------------------------------------------------------

void C_CmdDir(const std::string& param1, const std::string& param2) {
  // A return inside this lambda skips one mask only; the masks after it still run.
  ForEachMask(param1, param2, [](const std::string& mask) {
    // Lines from game data list only the program's own folders.
    if (cmdorigin == CO_DATA && !C_CheckFileName("dir", mask)) return;
    const std::unique_ptr<TDStringList> names = FilesMatching(mask);
    for (int32_t i = 0; i < names->GetCount(); ++i) PrintFormatted("%s\r\n", names->Get(i));
  });
}

// Prints the current folder and ignores its arguments; no folder is changed.
void C_CmdCd(const std::string&, const std::string&) {
  PrintFormatted("%s\r\n", Sys_ToProgramPath(Sys_CurrentFolder()));
}

void C_CmdType(const std::string& param1, const std::string& param2) {
  if (param1.empty()) {
    PrintText("Please specify the files to display.\r\n");
    return;
  }
  ForEachMask(param1, param2, [](const std::string& mask) {
    // Lines from game data print only files of the program's own folders.
    if (cmdorigin == CO_DATA && !C_CheckFileName("type", mask)) return;
    // The matches carry no folder: the mask's own is put back in front.
    const std::string folder = MaskFolder(mask);
    const std::unique_ptr<TDStringList> names = FilesMatching(mask);
    for (int32_t i = 0; i < names->GetCount(); ++i) {
      TDStringList lines;
      // A match that can not be loaded is passed over, and the remaining files are still printed.
      if (!lines.LoadFromFile(folder + names->Get(i))) continue;
      for (int32_t j = 0; j < lines.GetCount(); ++j) PrintFormatted("%s\r\n", lines.Get(j));
    }
  });
}

// ---------------------------------------------------------------------------
// Web pages
// ---------------------------------------------------------------------------

void C_CmdGotoWebPage(const std::string& param1, const std::string&) {
  if (param1.empty()) return;
  // The browser must be seen.
  if (gl_fullscreen) D_Renderer.GL_ChangeFullScreen(false);
  D_System.I_ShellOpen(param1);
}

// Runs gotowebpage by its command name, not by its handler, so renaming that command in
// C_RegisterUtilsCmds means changing it here and in C_CmdGetLatestVersion too.
void C_CmdHomePage(const std::string&, const std::string&) { C_ExecuteCmdText("gotowebpage", HOMEPAGEADDRESS); }

void C_CmdGetLatestVersion(const std::string&, const std::string&) {
  C_ExecuteCmd("ver");
  C_ExecuteCmdText("gotowebpage", DOWNLOADSADDRESS);
}

// ---------------------------------------------------------------------------
// Lumps
// ---------------------------------------------------------------------------

void C_CmdLumpSize(const std::string& param1, const std::string&) {
  if (param1.empty()) {
    PrintText("Please specify the lump name\r\n");
    return;
  }
  // A number is taken as a lump index before any name is tried: "12" means lump 12, while
  // "PLAYPAL" gives -1 and goes to the name lookup.
  int32_t lump = TextToIntDef(param1, -1);
  if (lump == -1) lump = C_LumpCheckNumForName(param1);
  // A number outside the directory names no lump; it is no reason to stop.
  if (!InDirectory(lump)) {
    PrintFormatted("Lump %s does not exist\r\n", param1);
    return;
  }
  const int32_t size = C_LumpLength(lump);
  // The KB figure is rounded down: 1536 bytes show as 1KB, and anything under 1024 as 0KB.
  PrintFormatted("Lump %s size = %dKB (%d bytes)\r\n", param1, size / 1024, size);
}

void C_CmdLumpNum(const std::string& param1, const std::string&) {
  if (param1.empty()) {
    PrintText("Please specify the lump name\r\n");
    return;
  }
  // Unlike lumpsize, this takes its argument purely as a name, even when it is made of digits.
  const int32_t lump = C_LumpCheckNumForName(param1);
  if (lump < 0)
    PrintFormatted("Lump %s does not exist\r\n", param1);
  else
    PrintFormatted("Lump %s num = %d\r\n", param1, lump);
}

void C_CmdNumLumps(const std::string&, const std::string&) { PrintFormatted("%d total lumps\r\n", C_LumpCount()); }

void C_CmdSaveLumpToDisk(const std::string& param1, const std::string& param2) {
  if (param1.empty() || param2.empty()) {
    PrintText("Usage is:\r\n  savelumptodisk [lumpname] [filename]\r\n");
    return;
  }
  // The check applies whatever the line's origin, whereas dir and type check only lines from game
  // data.
  if (!C_CheckFileName("savelumptodisk", param2)) return;
  std::string filename = param2;
  // Only a name without a dot gets the extension: "playpal" becomes "playpal.lmp", "playpal.bin"
  // stays.
  if (filename.find('.') == std::string::npos) filename += ".lmp";
  filename = M_CDROMPathOf(filename);
  const int32_t lump = C_LumpCheckNumForName(param1);
  if (!InDirectory(lump)) {
    PrintFormatted("Lump %s not found.\r\n", param1);
    return;
  }
  const int32_t size = C_LumpLength(lump);
  void* block = Z_Malloc(size, ZT_STATIC, nullptr);
  D_System.W_ReadLump(lump, block);
  const bool ok = M_WriteFileData(filename, block, size);
  // The static block must be given back by hand. The result is kept in ok so that this happens
  // before either message.
  Z_Free(block);
  if (ok)
    PrintFormatted("Lump %s saved to file %s (%d bytes).\r\n", param1, filename, size);
  else
    I_WarningFmt("Can not save lump %s to file %s.\r\n", param1, filename);
}

// Names separated by commas in one string share a handler. The web commands that only forward to
// gotowebpage carry CMD_OPENSADDRESS themselves, and a new command that writes files needs
// CMD_WRITESFILES as savelumptodisk has.
void C_RegisterUtilsCmds() {
  C_AddCmd("dir, ls", C_CmdDir);
  C_AddCmd("cd, pwd", C_CmdCd);
  C_AddCmd("type, cat", C_CmdType);
  C_AddCmd("gotowebpage", C_CmdGotoWebPage, CMD_OPENSADDRESS);
  C_AddCmd("homepage", C_CmdHomePage, CMD_OPENSADDRESS);
  C_AddCmd("help, documentation", C_CmdHomePage, CMD_OPENSADDRESS);
  C_AddCmd("getlatestversion, downloadlatestversion", C_CmdGetLatestVersion, CMD_OPENSADDRESS);
  C_AddCmd("lumpsize, lumplength, lumplen", C_CmdLumpSize);
  C_AddCmd("lumpnum, checknumforname", C_CmdLumpNum);
  C_AddCmd("numlumps", C_CmdNumLumps);
  C_AddCmd("savelumptodisk", C_CmdSaveLumpToDisk, CMD_WRITESFILES);
}

}  // namespace quarn
