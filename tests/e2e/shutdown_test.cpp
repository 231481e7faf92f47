// The ordered shut-down after a fatal error, when another fatal error is
// raised while it runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/i_io.h"
#include "base/i_system.h"
#include "program_runner.h"
#include "support/test_support.h"

namespace quarn {
namespace {

std::FILE* log = nullptr;

void LogAndFailOnce(const std::string& text) {
  std::fputs(text.c_str(), log);
  std::fflush(log);
  // A fatal error in the middle of the engine's shut-down.
  if (text == "W_ShutDown: Shut down WAD file system.\r\n") I_Error("W_ShutDown(): a second failure");
}

TEST(ShutDown, ASecondFatalErrorNeitherReturnsNorRunsTheShutDownTwice) {
  test::TTempFolder temp;
  const std::string logname = temp.Path() + "/printed.txt";
  EXPECT_EXIT(
      {
        log = std::fopen(logname.c_str(), "wb");
        OutputHook = LogAndFailOnce;
        I_InitializeIO();
        bool returned = false;
        try {
          I_Error("D_EngineMain(): the first failure");
          returned = true;
        } catch (const TFatalError& e) {
          if (e.Message() != "D_EngineMain(): the first failure") std::fputs("wrong message\r\n", log);
        }
        if (returned) std::fputs("I_Error returned\r\n", log);
        I_Destroy(1);
      },
      ::testing::ExitedWithCode(1), "");
  const std::string printed = test::ReadText(logname);
  EXPECT_EQ(printed.find("returned"), std::string::npos) << printed;
  // Reported once, the second one not at all; every step once, in order.
  EXPECT_EQ(printed.find("I_Error: "), printed.rfind("I_Error: ")) << printed;
  EXPECT_EQ(printed.find("second failure"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("I_Destroy: Game finished."), printed.rfind("I_Destroy: Game finished.")) << printed;
  EXPECT_TRUE(test::LinesInOrder(printed, {"I_Error: D_EngineMain(): the first failure", "I_Destroy: Game finished.",
                                           "D_ShutDown: Shut down zeth engine.", "W_ShutDown: Shut down WAD file system.",
                                           "QB_ShutDownQuarnAlias: Shut down QUARN BRELL alias entries.",
                                           "MObj_ShutDown: Shut down mobjs.", "I_ShutDownNetwork: Shut down network.",
                                           "I_ShutDownIO: Shut down input/output.", "Halt(1)"}));
}

}  // namespace
}  // namespace quarn
