#include "base/i_system.h"

namespace quarn {

bool devparm = false;

namespace {

bool errorinprogress = false;

}  // namespace

bool I_ErrorInProgress() { return errorinprogress; }

void I_ErrorPlain(const std::string& text) {
  // A second fatal error while the first is handled only unwinds.
  if (errorinprogress) throw TFatalError(text);
  errorinprogress = true;
  PrintText("I_Error: " + text + "\r\n");
  throw TFatalError(text);
}

void I_Warning(const std::string& text) { PrintText("I_Warning: " + text); }

void I_ErrorUnlessDevparmPlain(const std::string& text) {
  if (devparm) {
    I_Warning(text);
    return;
  }
  I_ErrorPlain(text + "\r\n\r\nSpecify -devparm from the command line if you want this error to be ignored");
}

}  // namespace quarn
