// Program entry of glquarn.
#include <exception>
#include <string>
#include <vector>

#include "base/i_io.h"
#include "base/i_system.h"
#include "glquarn/d_main.h"
#include "platform/sys_files.h"
#include "platform/sys_memory.h"
#include "platform/sys_process.h"
#include "platform/sys_system.h"

int main(int argc, char** argv) {
  using namespace quarn;
  const std::vector<std::string> commandline(argv, argv + argc);
  // Drive-letter names of the original install ("c:\quarn\") map here.
  Sys_SetBaseFolder(Sys_CurrentFolder());
  // The terminate and interrupt signals become the orderly quit.
  Sys_CatchTerminate();
  // The frames the software GL driver builds reuse the heap they freed.
  Sys_KeepFreedHeap();
  try {
    I_SetDPIAwareness();
    I_GetDesktopWidth();
    I_GetDesktopHeight();
    D_EngineMain(commandline);
  } catch (const TFatalError& e) {
    I_Destroy(e.ExitCode());
  } catch (const std::exception& e) {
    // Not one of the program's own errors: keep what was printed and stop.
    I_SaveCachedOutput();
    Sys_WriteStderr(std::string("glquarn: ") + e.what() + "\n");
    return 1;
  }
  return 1;
}
