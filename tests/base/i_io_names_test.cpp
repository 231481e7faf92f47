// The names of the logs by the command line: a debug log per console player
// and the CD-ROM prefix.
#include <gtest/gtest.h>

#include <string>

#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/i_io.h"
#include "base/m_argv.h"
#include "support/test_support.h"
#include "support/saved_value.h"

namespace quarn {
namespace {

std::string printed;
void Capture(const std::string& text) { printed += text; }

TEST(LogNames, FollowDebugfileAndTheCDROMMode) {
  // The player number goes into the debug log's name only with -debugfile: player 2 gives
  // GLQuarn32_debug2.txt. The error log never carries it, while the -cdrom prefix goes before
  // both.
  struct Case {
    std::vector<std::string> args;
    int32_t player;
    const char* debug;
    const char* error;
  };
  const Case cases[] = {
      {{"glquarn"}, 2, "DATA\\LOGS\\GLQuarn32_debug.txt", "DATA\\LOGS\\GLQuarn32_stderr.txt"},
      {{"glquarn", "-debugfile"}, 2, "DATA\\LOGS\\GLQuarn32_debug2.txt", "DATA\\LOGS\\GLQuarn32_stderr.txt"},
      {{"glquarn", "-cdrom", "-debugfile"},
       0,
       "c:\\quarn\\DATA\\LOGS\\GLQuarn32_debug0.txt",
       "c:\\quarn\\DATA\\LOGS\\GLQuarn32_stderr.txt"},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so a log left by an earlier one can't satisfy the check for the
    // file.
    test::TTempFolder folder;
    folder.WriteFile("Quarn32.cmd", "");
    TSavedValue<TOutputHook> output(OutputHook, Capture);
    M_InitArgv(c.args);
    // Must be set before I_InitializeIO(), which builds the names and opens the files.
    consoleplayer = c.player;
    printed.clear();
    I_InitializeIO();
    // Searches for the line instead of comparing the whole text, because other lines are printed
    // as well.
    EXPECT_NE(printed.find(std::string(" debug output to: ") + c.debug + "\r\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find(std::string(" error output to: ") + c.error + "\r\n"), std::string::npos) << printed;
    EXPECT_TRUE(FileIsPresent(c.debug));
    I_ShutDownIO();
    M_ShutDownArgv();
  }
  // The player number is global, so it is put back to 0 for the tests that follow.
  consoleplayer = 0;
}

}  // namespace
}  // namespace quarn
