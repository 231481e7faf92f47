#pragma once
// Runs of the built program on the generated game data: one folder holding
// the container the generator makes, a fresh folder per run with the
// container and the system pak, and the program to run (another build's,
// when QUARN_BENCH_PROGRAM names it, measured beside this one).
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/sys_process.h"
#include "platform/sys_time.h"

namespace quarn::bench {

// The folder of this benchmark program, where the built programs lie.
inline std::filesystem::path ProgramFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

// A new temporary folder named after the prefix with QUARNB.VOZ made in it;
// an empty path when the generator failed.
inline std::filesystem::path MakeGameData(const std::string& prefix) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / (prefix + std::to_string(Sys_MonotonicNanoseconds()));
  fs::create_directories(dir);
  int32_t code = -1;
  const int32_t maker = Sys_StartProcess({(ProgramFolder() / "legacydata").string(), "container", "QUARNB.VOZ"},
                                         dir.string(), (dir / "legacydata.out").string());
  if (maker < 0 || !Sys_WaitProcess(maker, 60000, code) || code != 0) return {};
  return dir;
}

// Run number run's folder inside dir, holding the container and the pak.
inline std::filesystem::path RunFolder(const std::filesystem::path& dir, int32_t run) {
  namespace fs = std::filesystem;
  const fs::path folder = dir / std::to_string(run);
  fs::create_directories(folder);
  fs::copy_file(dir / "QUARNB.VOZ", folder / "QUARNB.VOZ");
  fs::copy_file(ProgramFolder() / "Quarn.pk3", folder / "Quarn.pk3");
  return folder;
}

// The program to measure.
inline std::string BenchProgram() {
  const char* other = getenv("QUARN_BENCH_PROGRAM");
  return other != nullptr && *other != 0 ? std::string(other) : (ProgramFolder() / "glquarn").string();
}

}  // namespace quarn::bench
