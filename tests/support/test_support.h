#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace quarn::test {

// A fresh empty folder below the system's temporary folder that becomes the
// current folder for the life of the object; removed with its content after.
class TTempFolder {
 public:
  TTempFolder();
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  // Absolute path, with '/' separators and no trailing separator.
  const std::string& Path() const { return path_; }
  // Writes a file below the folder (parents created); the name uses '/'.
  void WriteFile(const std::string& name, const std::string& bytes) const;
  // Reads a whole file below the folder; empty when it is missing.
  std::string ReadFile(const std::string& name) const;

 private:
  std::string path_;
  std::string previous_;
};

// Runs the routine in a child process and gives its result (0..255), or -1
// when the child did not end by itself: a reader that would loop for ever
// is stopped by an alarm after the seconds, so its test fails instead of
// holding the suite. A bound on a fault, never a measure of speed.
int32_t RunBounded(const std::function<int32_t()>& routine, int32_t seconds = 120);

// Folder of the build tree (binaries in bin/), from the test environment.
std::string BuildDir();
// Folder of the source tree.
std::string SourceDir();

// The system pak the build makes beside the program (bin/Quarn.pk3).
std::string SystemPakFile();
// Gives a game folder (made when missing) the build's system pak, as every
// install of the program has it, unless the folder holds a Quarn.pk3 of its
// own; false when it could not be copied.
bool PutSystemPak(const std::string& folder);

}  // namespace quarn::test
