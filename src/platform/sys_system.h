#pragma once
// The machine around the program: the display, the terminal, the processor,
// the operating system, thread priority, the desktop's "open" action, and
// the window messages of the system layer.
//
// The window message queue works with no window at all: the destroy
// request is a message of its own, and the pump hands the input events it
// takes to the input devices and the focus changes to a routine of the
// caller, so that the main loop, the quit and the shut-down run headless.
#include <cstdint>
#include <string>

namespace quarn {

// ---- Display and terminal ----

// The primary display's size in pixels; false (and nothing set) when no
// display can be reached.
bool Sys_GetDesktopSize(int32_t& width, int32_t& height);
// Standard output is a terminal (not a file or a pipe).
bool Sys_StdoutIsTerminal();
// Writes bytes to standard output and flushes them.
void Sys_WriteStdout(const std::string& text);
// Writes bytes to standard error and flushes them.
void Sys_WriteStderr(const std::string& text);
// Columns of the terminal on standard output; 80 when unknown.
int32_t Sys_TerminalColumns();

// ---- Processor and operating system ----

// The processor's highest extended identification leaf (0 when it has none).
uint32_t Sys_CpuExtendedLeaves();
// EDX of extended leaf 0x80000001; 0 when the leaf is missing.
uint32_t Sys_CpuExtendedFeatures();
struct sysosversion_t {
  std::string name;     // "Linux"
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
  std::string details;  // the kernel's version text
};
sysosversion_t Sys_GetOSVersion();
// The file lies on an optical disc's file system.
bool Sys_IsOnOpticalDisc(const std::string& hostpath);

// ---- Thread priority of the calling thread ----

// The value that reading the priority gives on failure.
constexpr int32_t SYS_PRIORITY_FAILED = -1000;
int32_t Sys_GetThreadPriority();
// The most urgent priority the process may take; false when refused.
bool Sys_RaiseThreadPriority();
bool Sys_SetThreadPriority(int32_t priority);

// ---- The desktop ----

// Hands an address to the desktop's "open" action (xdg-open), started from
// an argument vector, never through a shell; false when it cannot start.
bool Sys_OpenAddress(const std::string& address);

// ---- Window messages ----

// Posts the destroy request; taken by the next Sys_TakeDestroyMessage.
void Sys_PostDestroyMessage();
// Whether a destroy request was posted; it is taken.
bool Sys_TakeDestroyMessage();
// Takes every waiting window and input event: keyboard and mouse events go
// to the input devices' state, focus changes to the routine (true: gained).
// Nothing happens while the event service is not started.
void Sys_PumpWindowMessages(void (*focus)(bool gained));

}  // namespace quarn
