#include "base/i_system.h"

#include <atomic>

#include "base/i_io.h"

namespace quarn {

bool devparm = false;

namespace {

// Set by the first fatal error; jobs on worker threads may fail at once.
std::atomic<bool> errorinprogress{false};

}  // namespace

bool I_ErrorInProgress() { return errorinprogress; }

void I_ErrorPlain(const std::string& text) {
  // A second fatal error while the first is handled only unwinds.
  if (errorinprogress.exchange(true)) throw TFatalError(text);
  I_SaveCachedOutput();
  StreamWriteText(errorlog, "I_Error: " + text + "\r\n");
  // Shown on its own first, then printed as every other text.
  TOutputHook previous = OutputHook;
  OutputHook = I_MessageBoxOutput;
  PrintText(text);
  OutputHook = previous;
  PrintText("I_Error: " + text + "\r\n");
  throw TFatalError(text);
}

void I_Warning(const std::string& text) {
  const std::string line = "I_Warning: " + text;
  StreamWriteText(errorlog, line);
  PrintText(line);
}

void I_ErrorUnlessDevparmPlain(const std::string& text) {
  if (devparm) {
    I_Warning(text);
    return;
  }
  I_ErrorPlain(text + "\r\n\r\nSpecify -devparm from the command line if you want this error to be ignored");
}

}  // namespace quarn
