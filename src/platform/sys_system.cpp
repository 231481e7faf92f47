/*
 * Queries the display, terminal, processor, system and thread priority, opens addresses on the
 * desktop, and pumps window events. The queries ask the system afresh at each call and fall back
 * to a fixed value or false when it gives no answer. Two things last between calls: the posted
 * destroy flag and the list of opener processes, which Sys_OpenAddress prunes whenever it runs.
 * The pump offers each SDL event to the input layer first, and only those it declines can reach
 * the focus routine.
 */
#include "platform/sys_system.h"

#include <SDL.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/sys_input.h"
#include "platform/sys_process.h"

namespace quarn {

namespace {

std::atomic<bool> destroyposted{false};
// Openers started by Sys_OpenAddress, collected once they have ended.
std::vector<int32_t> openers;

// Linux keeps the nice value per thread, so the priority calls below need the thread's number, not
// the process's.
pid_t ThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// Leaves p at the first character that is not a digit; with no digits it returns 0 and p does not
// move.
uint32_t ParseNumber(const char*& p) {
  uint32_t n = 0;
  while (*p >= '0' && *p <= '9') n = n * 10 + static_cast<uint32_t>(*p++ - '0');
  return n;
}

// The program found in a folder of PATH; empty when none.
std::string FindInPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = dirs.find(':', start);
    std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Empty PATH entries are skipped, including the one after a trailing colon, which the loop
    // reaches with start equal to the size.
    if (!dir.empty()) {
      const std::string candidate = dir + "/" + program;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::string();
}

}  // namespace

// ---- Display and terminal ----

bool Sys_GetDesktopSize(int32_t& width, int32_t& height) {
  // Without a display to reach, and no video driver asked for, the video
  // service would only probe and complain.
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
      std::getenv("SDL_VIDEODRIVER") == nullptr)
    return false;
  // Remembered so that the function stops the video service only if it started it; a running one
  // is left as it was.
  const bool wasinit = SDL_WasInit(SDL_INIT_VIDEO) != 0;
  // Must come before the start, when SDL would otherwise install handlers turning SIGINT and
  // SIGTERM into quit events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!wasinit && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  SDL_DisplayMode mode;
  const bool ok = SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0;
  if (ok) {
    width = mode.w;
    height = mode.h;
  }
  if (!wasinit) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return ok;
}

bool Sys_StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void Sys_WriteStdout(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void Sys_WriteStderr(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

int32_t Sys_TerminalColumns() {
  winsize ws{};
  // The call fails when output goes to a file or pipe, and some terminals report a width of 0;
  // both give 80.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

// ---- Processor and operating system ----

uint32_t Sys_CpuExtendedLeaves() {
#if defined(__x86_64__) || defined(__i386__)
  return __get_cpuid_max(0x80000000u, nullptr);
#else
  return 0;
#endif
}

uint32_t Sys_CpuExtendedFeatures() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  // The helper compares the leaf with the processor's highest one itself and returns 0 when it is
  // not supported.
  if (__get_cpuid(0x80000001u, &a, &b, &c, &d) == 0) return 0;
  return d;
#else
  return 0;
#endif
}

sysosversion_t Sys_GetOSVersion() {
  sysosversion_t v;
  utsname u{};
  if (uname(&u) != 0) {
    v.name = "Unknown OS";
    return v;
  }
  v.name = u.sysname;
  // A release of "6.8.0-45-generic" gives 6, 8 and 0, and parsing stops at the dash. A part that
  // is absent stays 0.
  const char* p = u.release;
  v.major = ParseNumber(p);
  if (*p == '.') ++p;
  v.minor = ParseNumber(p);
  if (*p == '.') ++p;
  v.build = ParseNumber(p);
  v.details = u.version;
  return v;
}

bool Sys_IsOnOpticalDisc(const std::string& hostpath) {
  struct statfs fs {};
  if (hostpath.empty() || statfs(hostpath.c_str(), &fs) != 0) return false;
  // ISO 9660 and UDF.
  return fs.f_type == 0x9660 || fs.f_type == 0x15013346;
}

// ---- Thread priority ----

int32_t Sys_GetThreadPriority() {
  // -1 is also a valid nice value, so only an errno cleared beforehand tells it from a failure.
  errno = 0;
  const int n = getpriority(PRIO_PROCESS, static_cast<id_t>(ThreadId()));
  if (n == -1 && errno != 0) return SYS_PRIORITY_FAILED;
  return n;
}

bool Sys_RaiseThreadPriority() {
  // A lower nice value is more urgent; an ordinary user may only lower the
  // urgency, so this is usually refused and the thread runs on as it was.
  return setpriority(PRIO_PROCESS, static_cast<id_t>(ThreadId()), -20) == 0;
}

// The priority is a nice value, from -20 (most urgent) to 19; the system clamps values outside
// that range.
bool Sys_SetThreadPriority(int32_t priority) {
  return setpriority(PRIO_PROCESS, static_cast<id_t>(ThreadId()), priority) == 0;
}

// ---- The desktop ----

bool Sys_OpenAddress(const std::string& address) {
  for (size_t i = 0; i < openers.size();) {
    int status = 0;
    // Zero means still running. A collected child or an error both drop the entry, and i advances
    // only when nothing was erased.
    if (waitpid(openers[i], &status, WNOHANG) != 0) {
      openers.erase(openers.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  const std::string opener = FindInPath("xdg-open");
  if (opener.empty()) return false;
  // Sys_StartProcess does not search PATH, hence the full path found above.
  const int32_t pid = Sys_StartProcess({opener, address}, std::string(), std::string());
  if (pid <= 0) return false;
  openers.push_back(pid);
  return true;
}

// ---- Window messages ----

void Sys_PostDestroyMessage() { destroyposted = true; }

// Reads and clears in one step, so a request posted from another thread is neither lost nor taken
// twice.
bool Sys_TakeDestroyMessage() { return destroyposted.exchange(false); }

void Sys_PumpWindowMessages(void (*focus)(bool gained)) {
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
  SDL_PumpEvents();
  SDL_Event events[64];
  for (;;) {
    // Takes queued events without pumping again: 150 waiting events come as 64, 64 and 22, and
    // then 0 ends the loop.
    const int n = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    if (n <= 0) break;
    for (int i = 0; i < n; i++) {
      const SDL_Event& e = events[i];
      if (Sys_InputFeedEvent(e)) continue;
      if (e.type == SDL_WINDOWEVENT && focus != nullptr) {
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) focus(true);
        // Minimizing counts as losing focus, so the routine may be told false twice in a row.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_MINIMIZED)
          focus(false);
      }
      // A close request of the window is ignored: the program leaves only
      // through its own quit.
    }
  }
  // Reached even when no event was waiting, but not when the event service is off.
  Sys_InputEventsFetched();
}

}  // namespace quarn
