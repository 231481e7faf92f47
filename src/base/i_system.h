#pragma once
// The system layer: the clock (35 tics a second), fatal errors and
// warnings, the quit request, processor and operating-system detection,
// thread priority and a few platform helpers.
//
// The routines that run whole sequences over every subsystem, the ordered
// shut-down I_Destroy with D_ShutDown, the machine start-up I_Init and the
// per-pass system poll, are declared here and live with the program's
// start-up (src/glquarn), which calls every subsystem.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/d_morvel.h"
#include "base/d_ticcmd.h"

namespace quarn {

// Development mode (-devparm): development errors only warn.
extern bool devparm;

// ---------------------------------------------------------------------------
// Time
// ---------------------------------------------------------------------------

// Counts per second of the clock and its value at the first query (0 until
// then).
extern int64_t timerfrequency;
extern int64_t timerbase;

// Seconds since the first call.
long double I_GetSeconds();
// trunc(I_GetSeconds x 35): 0 at the first call, 35 a second from then on.
int32_t I_GetTicCount();
// The same time in 16.16 fixed-point tics.
int32_t I_GetFracTicCount();
// Replaces the clock behind I_GetFracTicCount (tests set the time they
// want); nullptr is the real clock.
extern int32_t (*I_FracTicCountSource)();
// Waits until the milliseconds have passed, sleeping in short steps.
void I_WaitMilliseconds(int32_t ms);
void I_Sleep(int32_t ms);

// ---------------------------------------------------------------------------
// Errors and warnings
// ---------------------------------------------------------------------------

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

// ---------------------------------------------------------------------------
// Quit and shut-down
// ---------------------------------------------------------------------------

// Set by I_Destroy; never cleared.
extern bool quitting;
bool I_IsQuitting();
// Posts the destroy request; the message pump then runs I_Destroy(0).
void I_RequestQuit();

// The ordered shut-down, each step with its line; ends the process with the
// exit code. A fatal error in one step is reported once and the next step
// runs; a second call while it runs returns at once.
void I_Destroy(int32_t exitcode);
// The engine's part of the shut-down.
void D_ShutDown();
// Nothing to repaint on this system.
void I_RestoreDesktop();

// ---------------------------------------------------------------------------
// Machine
// ---------------------------------------------------------------------------

// The main window lacks the focus (or there is none yet): input polling is
// skipped. Starts true; with no window on a display it is cleared when the
// input devices start.
extern bool windowinactive;
extern bool amd3dnowavailable;
// Processors found by I_DetectCPU; 0 when it did not run.
extern int32_t numcpus;
// 3 for this system's kind (the newest family).
extern uint8_t ostype;
extern int32_t savedpriority;
extern bool priorityraised;
// Set by I_DiskBusyCallback on every data read; the frame shows the disk icon.
extern bool diskbusy;

// Sound device, music devices, input devices, the "usemmx" command.
void I_Init();
// Window messages, the music service and the input poll, once a pass.
void I_PollSystem();
// I_ProcessInput unless windowinactive.
void I_PollInput();
// Takes every pending window message; the destroy request runs I_Destroy(0).
void I_PumpMessages();

void I_DetectOS();
void I_DetectCPU();
int32_t I_GetNumCPUs();
void I_RaiseThreadPriority();
void I_RestoreThreadPriority();
// The all-zero tic command the builder starts from.
const ticcmd_t* I_GetEmptyTicCmd();
void I_DiskBusyCallback();
// "usemmx", "mmx": the setting usemmx, with the detection run again when it
// is switched on.
void I_CmdUseMMX(const std::string& param1, const std::string& param2);

// ---------------------------------------------------------------------------
// Platform helpers
// ---------------------------------------------------------------------------

// The folder that drive letters map to lies on an optical disc; letter 0
// tests the program's own path.
bool I_IsCDROMDrive(char letter);
// The image size in the optional header of a 32-bit PE executable; 0 when
// the file is none.
int32_t I_GetExeImageSize(const std::string& path);
// The program's own version text (empty path), empty for any other file.
std::string I_GetFileVersionText(const std::string& path = std::string());
bool I_IsDirectory(const std::string& path);
// Opens http:// and https:// addresses with the desktop's browser; anything
// else is refused with a warning.
void I_ShellOpen(const std::string& document);
// The primary display's size; 640 x 480 when there is no display.
int32_t I_GetDesktopWidth();
int32_t I_GetDesktopHeight();
// Nothing to set on this system; true.
bool I_SetDPIAwareness();

// Runs a program found on PATH with the argument vector (never through a
// shell), its output and errors through one pipe, printed chunk by chunk
// as they arrive unless quiet. True only when the program started and
// ended with exit code 0.
bool I_Exec(const std::vector<std::string>& argv, bool quiet);

}  // namespace quarn
