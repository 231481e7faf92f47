#pragma once
// The system layer: fatal errors and warnings. The clock, the ordered
// shut-down and the machine start-up join this unit with the program's
// start-up.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/d_morvel.h"

namespace quarn {

// Development mode (-devparm): development errors only warn.
extern bool devparm;

// Thrown by I_Error once the error is reported; the program entry catches it
// and runs the ordered shut-down with the exit code. Deliberately not a
// std::exception, so that no generic handler swallows it on the way up.
class TFatalError {
 public:
  explicit TFatalError(std::string message, int32_t exitcode = 1)
      : message_(std::move(message)), exitcode_(exitcode) {}
  const std::string& Message() const { return message_; }
  int32_t ExitCode() const { return exitcode_; }

 private:
  std::string message_;
  int32_t exitcode_;
};

// Reports a fatal error and unwinds to the shut-down. Never returns, also
// when another fatal error is already being handled (then it only unwinds).
[[noreturn]] void I_ErrorPlain(const std::string& text);

template <class... A>
[[noreturn]] void I_Error(std::string_view format, const A&... args) {
  I_ErrorPlain(FormatText(format, args...));
}

// Whether a fatal error is being handled.
bool I_ErrorInProgress();

// "I_Warning: " + text, to the error log and through the output hook.
void I_Warning(const std::string& text);

template <class... A>
void I_WarningFmt(std::string_view format, const A&... args) {
  I_Warning(FormatText(format, args...));
}

template <class... A>
void I_WarningIfDevparm(std::string_view format, const A&... args) {
  if (devparm) I_Warning(FormatText(format, args...));
}

// With devparm only a warning; otherwise fatal, with a hint on -devparm.
void I_ErrorUnlessDevparmPlain(const std::string& text);

template <class... A>
void I_ErrorUnlessDevparm(std::string_view format, const A&... args) {
  I_ErrorUnlessDevparmPlain(FormatText(format, args...));
}

}  // namespace quarn
