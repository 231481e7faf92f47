// A settings file as start-up reads it: the version line, groups and
// name=value lines into the settings table. For one input in eight the table
// is then written back as shut-down does and read once more, which must give
// the same file (the writer syncs the file to disk, which is slow).
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "base/m_misc.h"
#include "fuzz_support.h"

using namespace quarn;

namespace {

std::string FileText(const char* name) {
  std::ifstream f(name, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzFolder();
  fuzz::QuietOutput();
  fuzz::WriteInput("Quarn.ini", data, size);
  fuzz::Guarded([&] {
    basedefaultname = "Quarn.ini";
    M_LoadDefaults();
    if ((size & 7) != 0) return;
    M_SaveDefaults();
    const std::string first = FileText("Quarn.ini");
    M_LoadDefaults();
    M_SaveDefaults();
    // What was written reads back to itself (a file that is no settings
    // file is kept as it is, and so stays the same too).
    if (FileText("Quarn.ini") != first) __builtin_trap();
  });
  return 0;
}
