// Loaded into the program by the program benchmarks (LD_PRELOAD): the
// first buffer swaps are written to the file QUARN_FRAME_CLOCK names, one
// line each: the monotonic clock and the process's CPU time, both in
// nanoseconds. With QUARN_FRAME_CPU naming a file and QUARN_FRAME_CPU_WINDOW
// holding "from to" (milliseconds after the first swap), one line goes there
// at the first swap at or after "to": the swaps since the first at or after
// "from", the wall nanoseconds between those two swaps, the CPU nanoseconds
// the program's own threads and the driver's rasterizer threads used
// meanwhile, and the times the drawing thread went to sleep in it. The
// program itself is the built one, unchanged.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "../thread_cpu.h"

namespace {

constexpr int kFrames = 64;
int frames = 0;

// The times the calling thread has given up the core of its own accord.
long long VoluntarySwitches() {
  FILE* in = fopen("/proc/thread-self/status", "r");
  if (in == nullptr) return 0;
  char line[256];
  long long n = 0;
  while (fgets(line, sizeof line, in) != nullptr)
    if (sscanf(line, "voluntary_ctxt_switches: %lld", &n) == 1) break;
  fclose(in);
  return n;
}

long long Nanoseconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// The CPU window, set up at the first swap.
struct window_t {
  bool read = false;
  bool on = false;
  bool started = false;
  bool done = false;
  long long first = 0, from = 0, to = 0;
  long long start = 0;
  long long swaps = 0;
  long long sleeps = 0;
  quarn::bench::threadcpu_t cpu;
};
window_t cpuwindow;

void WatchWindow(long long now) {
  if (!cpuwindow.read) {
    cpuwindow.read = true;
    const char* span = getenv("QUARN_FRAME_CPU_WINDOW");
    const char* name = getenv("QUARN_FRAME_CPU");
    long long from = 0, to = 0;
    cpuwindow.on = span != nullptr && name != nullptr && *name != 0 && sscanf(span, "%lld %lld", &from, &to) == 2 && to > from;
    cpuwindow.first = now;
    cpuwindow.from = now + from * 1000000LL;
    cpuwindow.to = now + to * 1000000LL;
  }
  if (!cpuwindow.on || cpuwindow.done) return;
  if (!cpuwindow.started) {
    if (now < cpuwindow.from) return;
    cpuwindow.started = true;
    cpuwindow.start = now;
    cpuwindow.cpu = quarn::bench::ThreadCPU();
    cpuwindow.sleeps = VoluntarySwitches();
    return;
  }
  ++cpuwindow.swaps;
  if (now < cpuwindow.to) return;
  cpuwindow.done = true;
  const quarn::bench::threadcpu_t cpu = quarn::bench::ThreadCPU();
  FILE* out = fopen(getenv("QUARN_FRAME_CPU"), "a");
  if (out == nullptr) return;
  fprintf(out, "%lld %lld %lld %lld %lld\n", cpuwindow.swaps, now - cpuwindow.start,
          static_cast<long long>(cpu.own - cpuwindow.cpu.own), static_cast<long long>(cpu.driver - cpuwindow.cpu.driver),
          VoluntarySwitches() - cpuwindow.sleeps);
  fclose(out);
}

}  // namespace

extern "C" void SDL_GL_SwapWindow(void* window) {
  using swap_t = void (*)(void*);
  static swap_t next = reinterpret_cast<swap_t>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
  if (next != nullptr) next(window);
  WatchWindow(Nanoseconds(CLOCK_MONOTONIC));
  if (frames >= kFrames) return;
  ++frames;
  const char* name = getenv("QUARN_FRAME_CLOCK");
  if (name == nullptr || *name == 0) return;
  FILE* out = fopen(name, "a");
  if (out == nullptr) return;
  fprintf(out, "%lld %lld\n", Nanoseconds(CLOCK_MONOTONIC), Nanoseconds(CLOCK_PROCESS_CPUTIME_ID));
  fclose(out);
}
