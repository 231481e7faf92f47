/*
 * Answers questions about host files and loaded libraries by asking the system each time and
 * keeping no state of its own; names given as text are refused when empty or holding a NUL, which
 * would cut them short inside a C call.
 */
#include "platform/sys_dll.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace quarn {

bool Sys_IsRegularFile(const std::string& hostpath) {
  if (hostpath.empty() || hostpath.find('\0') != std::string::npos) return false;
  struct stat st;
  return stat(hostpath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Sys_LibraryPath(void* library) {
  if (!library) return std::string();
  struct link_map* map = nullptr;
  if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name || !map->l_name[0])
    return std::string();
  // The loader keeps the name it opened; make it absolute and free of links.
  char* real = realpath(map->l_name, nullptr);
  if (!real) return std::string(map->l_name);
  std::string path(real);
  std::free(real);
  return path;
}

bool Sys_LibraryIsLoaded(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  // RTLD_NOLOAD still adds a reference when the library is loaded, so the dlclose below has to
  // give it back.
  void* h = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return false;
  dlclose(h);
  return true;
}

int32_t Sys_LastError() { return errno; }

}  // namespace quarn
