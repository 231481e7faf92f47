// A command file run as an AUTOEXEC text or a mod's command file is: every
// line with the game-data origin, so that no line writes a file or opens an
// address, and file names stay inside the program's folders (the private
// folder of the run). The console, the settings and the file commands are
// registered as start-up registers them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/c_cmds.h"
#include "base/c_con.h"
#include "base/m_misc.h"
#include "base/z_zone.h"
#include "fuzz_support.h"

using namespace quarn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  fuzz::FuzzFolder();
  if (!started) {
    started = true;
    fuzz::QuietOutput();
    basedefaultname = "Quarn.ini";
    M_LoadDefaults();
    // A file a line may name: another command file and a text to list.
    fuzz::WriteInput("other.con", "echo other\r\nexec fuzz.con\r\n");
    fuzz::WriteInput("notes.txt", "a line\r\n");
  }
  fuzz::WriteInput("fuzz.con", data, size);
  Z_Init();
  fuzz::Guarded([&] {
    C_Init();
    fuzz::QuietOutput();
    TCmdOriginScope scope(CO_DATA);
    C_ExecCommandFile("fuzz.con");
    C_ExecuteText(std::string(reinterpret_cast<const char*>(data), size));
  });
  C_ShutDown();
  Z_ShutDown();
  M_LoadDefaults();
  return 0;
}
