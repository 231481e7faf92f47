#pragma once
// CPU time the process's threads have used so far, the driver's rasterizer
// threads (named "llvmpipe-N") apart from the program's own, read from
// /proc/self/task: nanoseconds from each thread's schedstat, or its stat's
// clock ticks where there is no schedstat.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace quarn {
namespace bench {

struct threadcpu_t {
  int64_t own = 0;
  int64_t driver = 0;
  int32_t ownthreads = 0;
};

inline int64_t TaskNanoseconds(const std::filesystem::path& task) {
  std::ifstream sched(task / "schedstat");
  int64_t ns = -1;
  if (sched >> ns && ns > 0) return ns;
  std::ifstream statfile(task / "stat");
  std::string all((std::istreambuf_iterator<char>(statfile)), std::istreambuf_iterator<char>());
  // Fields after the name in parentheses: state is field 3, utime 14, stime 15.
  const size_t close = all.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(all.substr(close + 2));
  std::string field;
  int64_t utime = 0, stime = 0;
  for (int32_t i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return (utime + stime) * (1000000000 / sysconf(_SC_CLK_TCK));
}

inline threadcpu_t ThreadCPU() {
  threadcpu_t t;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream commfile(entry.path() / "comm");
    std::string comm;
    std::getline(commfile, comm);
    const int64_t ns = TaskNanoseconds(entry.path());
    if (comm.rfind("llvmpipe", 0) == 0) {
      t.driver += ns;
    } else {
      t.own += ns;
      ++t.ownthreads;
    }
  }
  return t;
}

}  // namespace bench
}  // namespace quarn
