#pragma once
// Logs, the output cache and temporary files.
//
// Three logs below DATA\LOGS: the error log (every fatal error and warning),
// the debug log (traces) and the standard-output log (written by the
// console's printer). Text printed during start-up is also kept in memory,
// line by line, so that the console can show it and a crash can save it.
// Temporary files are named below DATA\TMP, remembered and deleted at exit.
#include <cstdint>
#include <string>

#include "base/d_morvel.h"

namespace quarn {

// The three logs; nullptr before I_InitializeIO and after I_ShutDownIO.
extern TFile* errorlog;
extern TFile* debuglog;
extern TFile* stdoutlog;
// Every line printed through the start-up printer; made at the first text.
extern TDStringList* outputcache;
// The last cached text ended a line, so the next one starts a new line.
extern bool cachenewline;
// Paths of the temporary files to delete at exit.
extern TDStringList* tempfiles;

// Creates DATA\LOGS when missing and the three logs (each truncated).
void I_InitializeIO();
// Closes the error, debug and standard-output logs, in that order, and
// frees the output cache.
void I_ShutDownIO();
// Appends printed text to the output cache, joining a line that the
// previous text left open, and mirrors it to standard output.
void I_CacheOutput(const std::string& text);
// Writes the output cache to "GLQuarn_stdout.cachedbuffer.txt" in the
// current folder, one line each with CR LF.
void I_SaveCachedOutput();
// The printer of a fatal error's message: there is no window to show it
// in, so it goes to standard error.
void I_MessageBoxOutput(const std::string& text);

void I_InitTempFiles();
// DATA\TMP\ and the file-name part of the name; the folders are made when
// missing and the path is listed for deletion (also when already listed).
std::string I_NewTempFileName(const std::string& name);
// Lists a path for deletion unless it is listed already (without case).
void I_RegisterTempFile(const std::string& path);
// Deletes every listed file that exists, then forgets the list.
void I_ShutDownTempFiles();

// The end of every shut-down, also after a fatal error: the temporary files,
// then the logs, each with its line.
void I_ShutDownTempFilesAndIO(int32_t exitcode);

}  // namespace quarn
