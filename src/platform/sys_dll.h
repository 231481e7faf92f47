#pragma once
// What the native-library loader needs of the host beyond loading and
// symbols (sys_ffi): where a loaded library lives, whether a host path is a
// plain file, and the thread's last error number.
#include <cstdint>
#include <string>

namespace quarn {

// A regular file (a symbolic link to one counts) exists at the host path.
bool Sys_IsRegularFile(const std::string& hostpath);
// The full host path of the file a loaded library came from; empty when the
// loader does not tell.
std::string Sys_LibraryPath(void* library);
// Whether the library of that exact name (or path) is loaded in the process
// now, without loading it.
bool Sys_LibraryIsLoaded(const std::string& name);
// The calling thread's last error number (errno).
int32_t Sys_LastError();

}  // namespace quarn
