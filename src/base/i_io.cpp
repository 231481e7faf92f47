/*
 * Keeps three log files, a line-by-line cache of the text output and a list of temporary files to
 * delete at the end. I_InitializeIO closes the logs it had before opening them, so it can run
 * again, for instance once consoleplayer has changed. The cache and the list are created on first
 * use. At the end the temporary files are deleted first, then the logs and the cache are released.
 */
#include "base/i_io.h"

#include <cstdio>

#include "base/d_net.h"
#include "base/i_startup.h"
#include "base/i_system.h"
#include "base/m_argv.h"

namespace quarn {

TFile* errorlog = nullptr;
TFile* debuglog = nullptr;
TFile* stdoutlog = nullptr;
TDStringList* outputcache = nullptr;
bool cachenewline = true;
TDStringList* tempfiles = nullptr;

namespace {

// The caller gets a log object even when the file could not be created, and has to free it with
// CloseLog either way.
TFile* OpenLog(const char* what, const std::string& name) {
  PrintFormatted(" %s output to: %s\r\n", what, name);
  TFile* log = new TFile(name, fCreate);
  // The game goes on without it; the log writes nothing.
  if (!log->IsOpen()) I_WarningFmt("I_InitializeIO(): Can not create %s\r\n", name);
  return log;
}

void CloseLog(TFile*& log) { FreeObjectRef(log); }

}  // namespace

// ---- Logs ----

void I_InitializeIO() {
  CloseLog(errorlog);
  CloseLog(debuglog);
  CloseLog(stdoutlog);
  // -debugfile: one debug log per console player, so that several nodes
  // can share a folder.
  std::string debugname = FormatText("DATA\\LOGS\\GL%s32_debug.txt", "Quarn");
  // For console player 1 the name ends in debug1.txt.
  if (M_ParamIndex("-debugfile") > 0) debugname = FormatText("DATA\\LOGS\\GL%s32_debug%d.txt", "Quarn", consoleplayer);
  std::string errorname = FormatText("DATA\\LOGS\\GL%s32_stderr.txt", "Quarn");
  std::string stdoutname = FormatText("DATA\\LOGS\\GL%s32_stdout.txt", "Quarn");
  // The parent folder comes first, then LOGS; both are made before OpenLog creates files in them.
  MakeFolderPath(M_CDROMPath("DATA"));
  MakeFolderPath(M_CDROMPath("DATA\\LOGS"));
  debugname = M_CDROMPath(debugname);
  errorname = M_CDROMPath(errorname);
  stdoutname = M_CDROMPath(stdoutname);
  errorlog = OpenLog("error", errorname);
  debuglog = OpenLog("debug", debugname);
  stdoutlog = OpenLog("standard", stdoutname);
}

void I_ShutDownIO() {
  CloseLog(errorlog);
  CloseLog(debuglog);
  CloseLog(stdoutlog);
  FreeObjectRef(outputcache);
  // The cache is gone, so the next text has no unfinished line to continue.
  cachenewline = true;
  I_CloseStartupConsole();
}

// ---- Output cache ----

void I_CacheOutput(const std::string& text) {
  // Empty text would also break the back() call below, which needs at least one character.
  if (text.empty()) return;
  if (outputcache == nullptr) outputcache = new TDStringList;
  if (text == "\r") {
    outputcache->Add("");
    cachenewline = true;
  } else {
    TDStringList lines;
    lines.SetTextStr(text);
    int32_t first = 0;
    // Text that did not end its line is continued: "Load" followed by "ing\r\n" gives the single
    // line "Loading", and the loop below then starts at the second new line.
    if (!cachenewline && outputcache->GetCount() > 0 && lines.GetCount() > 0) {
      const int32_t last = outputcache->GetCount() - 1;
      outputcache->Put(last, outputcache->Get(last) + lines.Get(0));
      first = 1;
    }
    for (int32_t i = first; i < lines.GetCount(); ++i) outputcache->Add(lines.Get(i));
    cachenewline = text.back() == '\r' || text.back() == '\n';
  }
  I_StartupTerminalWrite(text);
}

void I_SaveCachedOutput() {
  if (outputcache != nullptr) outputcache->SaveToFile("GLQuarn_stdout.cachedbuffer.txt");
}

void I_MessageBoxOutput(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  // The empty test must come first, as back() on an empty string is undefined.
  if (text.empty() || text.back() != '\n') std::fputc('\n', stderr);
  std::fflush(stderr);
}

// ---- Temporary files ----

void I_InitTempFiles() {
  if (tempfiles == nullptr) tempfiles = new TDStringList;
}

std::string I_NewTempFileName(const std::string& name) {
  MakeFolderPath(M_CDROMPath("DATA"));
  MakeFolderPath(M_CDROMPath("DATA\\TMP"));
  // Only the file name counts: any folder given with it is dropped, so the
  // file always lands in the temporary folder.
  size_t at = name.find_last_of("\\/:");
  // A name such as "maps\\a.tmp" is cut after its last separator, leaving "a.tmp"; a drive colon
  // counts as a separator too.
  std::string path = M_CDROMPath("DATA\\TMP\\") + (at == std::string::npos ? name : name.substr(at + 1));
  I_InitTempFiles();
  // The path is listed at once, before the caller has made the file, so the deletion at the end
  // has to cope with a file that does not exist.
  tempfiles->Add(path);
  return path;
}

void I_RegisterTempFile(const std::string& path) {
  I_InitTempFiles();
  // A path already listed is not added again, so it is deleted once.
  if (tempfiles->IndexOf(path) < 0) tempfiles->Add(path);
}

void I_ShutDownTempFiles() {
  if (tempfiles == nullptr) return;
  for (int32_t i = 0; i < tempfiles->GetCount(); ++i) DeleteFileIfPresent(tempfiles->Get(i));
  FreeObjectRef(tempfiles);
}

// The exit code is only printed; ending the program is left to the caller.
void I_ShutDownTempFilesAndIO(int32_t exitcode) {
  PrintText("I_ShutDownTempFiles: Shut down temporary file managment.\r\n");
  I_ShutDownTempFiles();
  PrintFormatted("I_ShutDownIO: Shut down input/output.\r\nHalt(%d)\r\n", exitcode);
  I_ShutDownIO();
}

}  // namespace quarn
