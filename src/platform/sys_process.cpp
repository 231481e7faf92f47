/*
 * Starts child programs with posix_spawn, waits for them or ends them, and turns termination
 * signals into a flag. Sys_RunPiped covers a child's whole life in one call. Sys_StartProcess
 * instead returns a process number that must later go to Sys_WaitProcess or Sys_KillProcess, since
 * an ended child stays in the process table until collected. Once collected, its number must not
 * be used again, as the system may give it to another process.
 */
#include "platform/sys_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/sys_time.h"

extern char** environ;

namespace quarn {

namespace {

// A type that a signal handler may write in one piece; volatile makes each read look at memory
// again.
volatile sig_atomic_t terminaterequested = 0;

void OnTerminate(int) { terminaterequested = 1; }

// An exit with code 3 gives 3, and an end by SIGKILL (9) gives 128 + 9 = 137.
int32_t DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

bool Sys_RunPiped(const std::vector<std::string>& argv, void (*onchunk)(const char* data, int32_t size, void* context),
                  void* context, int32_t& exitcode) {
  exitcode = -1;
  if (argv.empty()) return false;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  std::vector<char*> args;
  // The pointers borrow the strings of argv, which stay alive until the spawn has returned.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end before reading, or the read below would never see the
  // end of the output.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  char buffer[1024];
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof(buffer));
    if (n > 0) {
      if (onchunk != nullptr) onchunk(buffer, static_cast<int32_t>(n), context);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes means that every holder of the write end has closed it, including any processes
    // the child started itself.
    break;
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  exitcode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return true;
}

int32_t Sys_StartProcess(const std::vector<std::string>& argv, const std::string& folder,
                         const std::string& outputfile) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the order added, so a relative output path is resolved inside the new
  // folder.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  if (!outputfile.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, outputfile.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? static_cast<int32_t>(pid) : -1;
}

void Sys_TerminateProcess(int32_t pid) {
  // Zero or a negative number would make kill signal whole process groups.
  if (pid > 0) kill(pid, SIGTERM);
}

bool Sys_WaitProcess(int32_t pid, int32_t milliseconds, int32_t& exitcode) {
  if (pid <= 0) return false;
  // Widened before multiplying: 3000 ms is 3,000,000,000 ns, too large for 32 bits.
  const int64_t deadline = Sys_MonotonicNanoseconds() + int64_t{milliseconds} * 1000000;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, milliseconds < 0 ? 0 : WNOHANG);
    if (r == pid) {
      exitcode = DecodeStatus(status);
      return true;
    }
    if (r < 0 && errno != EINTR) return false;
    // Tested after the poll, so a limit of 0 still looks at the child once.
    if (milliseconds >= 0 && Sys_MonotonicNanoseconds() >= deadline) return false;
    if (milliseconds >= 0) Sys_SleepMilliseconds(5);
  }
}

void Sys_KillProcess(int32_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

double Sys_ChildrenCpuSeconds() {
  struct rusage usage {};
  if (getrusage(RUSAGE_CHILDREN, &usage) != 0) return 0.0;
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void Sys_CatchTerminate() {
  struct sigaction sa {};
  // SA_RESTART is not set, so a blocking call may return with EINTR when a signal arrives; the
  // loops above retry on it.
  sa.sa_handler = OnTerminate;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

bool Sys_TerminateRequested() { return terminaterequested != 0; }

}  // namespace quarn
