/*
 * Gives tests a scratch folder to run in, paths into the build and source trees, and a child
 * process with a time limit. The scratch folder becomes the current folder of the whole process,
 * so relative paths land there until the object dies.
 */
#include "support/test_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <gtest/gtest.h>

namespace quarn::test {

namespace fs = std::filesystem;

TTempFolder::TTempFolder() {
  std::string tmpl = (fs::temp_directory_path() / "quarn-test-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  if (made == nullptr) {
    ADD_FAILURE() << "TTempFolder: mkdtemp failed";
    return;
  }
  path_ = made;
  previous_ = fs::current_path().string();
  fs::current_path(path_);
}

TTempFolder::~TTempFolder() {
  std::error_code ec;
  // Leaves the folder before removing it. Both calls take an error code, because an exception
  // leaving a destructor would end the program.
  if (!previous_.empty()) fs::current_path(previous_, ec);
  if (!path_.empty()) fs::remove_all(path_, ec);
}

void TTempFolder::WriteFile(const std::string& name, const std::string& bytes) const {
  fs::path p = fs::path(path_) / name;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TTempFolder::ReadFile(const std::string& name) const {
  std::ifstream in(fs::path(path_) / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string BuildDir() {
  const char* dir = std::getenv("QUARN_BUILD_DIR");
  // The fallback is the current folder at the time of the call, which a live TTempFolder changes.
  return dir != nullptr ? dir : fs::current_path().string();
}

std::string SourceDir() { return QUARN_SOURCE_DIR; }

std::string SystemPakFile() { return BuildDir() + "/bin/Quarn.pk3"; }

bool PutSystemPak(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  const fs::path pak = fs::path(folder) / "Quarn.pk3";
  if (fs::exists(pak, ec)) return true;
  return fs::copy_file(SystemPakFile(), pak, ec) && !ec;
}

int32_t RunBounded(const std::function<int32_t()>& routine, int32_t seconds) {
  // Flushed before the fork, or the child would inherit buffered output and could print it again.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    alarm(static_cast<unsigned>(seconds));
    // _exit skips the exit handlers and static destructors inherited from the parent. The mask
    // makes 256 into 0 and -1 into 255.
    _exit(routine() & 0xFF);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace quarn::test
