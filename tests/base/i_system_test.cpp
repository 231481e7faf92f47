/*
 * Checks how fatal errors and warnings reach the output hook and the caller. Capture collects the
 * printed text, and the fatal calls are caught as TFatalError so that the message and exit code
 * can be read. The order matters: the first error leaves the in-progress state set, and the later
 * calls run in that state.
 */
#include <gtest/gtest.h>

#include "base/i_system.h"
#include "support/saved_value.h"

namespace quarn {

namespace {

std::string printed;
void Capture(const std::string& text) { printed += text; }

}  // namespace

TEST(SystemErrors, FatalErrorsNeverReturnAndDevparmOnlyWarns) {
  TSavedValue<TOutputHook> old(OutputHook);
  OutputHook = Capture;
  printed.clear();
  try {
    I_Error("W_GetNumForName(): %s not found!", "PLAYPAL");
    ADD_FAILURE() << "I_Error returned";
  } catch (const TFatalError& e) {
    EXPECT_EQ(e.Message(), "W_GetNumForName(): PLAYPAL not found!");
    EXPECT_EQ(e.ExitCode(), 1);
  }
  EXPECT_TRUE(I_ErrorInProgress());
  EXPECT_NE(printed.find("I_Error: W_GetNumForName(): PLAYPAL not found!\r\n"), std::string::npos);

  // A second fatal error during the handling of the first still unwinds.
  printed.clear();
  EXPECT_THROW(I_ErrorPlain("again"), TFatalError);
  // The nested error unwinds without printing, so its text does not follow that of the first.
  EXPECT_EQ(printed, "");

  devparm = true;
  printed.clear();
  I_ErrorUnlessDevparm("P_Thing(): bad %d\r\n", 3);
  EXPECT_EQ(printed, "I_Warning: P_Thing(): bad 3\r\n");
  devparm = false;
  try {
    I_ErrorUnlessDevparm("P_Thing(): bad %d", 3);
    ADD_FAILURE() << "returned without devparm";
  } catch (const TFatalError& e) {
    EXPECT_EQ(e.Message(),
              "P_Thing(): bad 3\r\n\r\nSpecify -devparm from the command line if you want this error to be ignored");
  }
  printed.clear();
  I_WarningIfDevparm("x%d", 1);
  EXPECT_EQ(printed, "");
}

}  // namespace quarn
