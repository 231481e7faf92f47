// Loaded into the program by the start-up benchmark (LD_PRELOAD): the
// first buffer swaps are written to the file QUARN_FRAME_CLOCK names, one
// line each: the monotonic clock and the process's CPU time, both in
// nanoseconds. The program itself is the built one, unchanged.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

namespace {

constexpr int kFrames = 64;
int frames = 0;

long long Nanoseconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

}  // namespace

extern "C" void SDL_GL_SwapWindow(void* window) {
  using swap_t = void (*)(void*);
  static swap_t next = reinterpret_cast<swap_t>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
  if (next != nullptr) next(window);
  if (frames >= kFrames) return;
  ++frames;
  const char* name = getenv("QUARN_FRAME_CLOCK");
  if (name == nullptr || *name == 0) return;
  FILE* out = fopen(name, "a");
  if (out == nullptr) return;
  fprintf(out, "%lld %lld\n", Nanoseconds(CLOCK_MONOTONIC), Nanoseconds(CLOCK_PROCESS_CPUTIME_ID));
  fclose(out);
}
