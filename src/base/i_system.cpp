#include "base/i_system.h"

#include <atomic>

#include "base/c_cmds.h"
#include "base/d_net.h"
#include "base/i_input.h"
#include "base/i_io.h"
#include "base/m_defs.h"
#include "base/m_misc.h"
#include "platform/sys_files.h"
#include "platform/sys_process.h"
#include "platform/sys_system.h"
#include "platform/sys_threads.h"
#include "platform/sys_time.h"
#include "base/d_services.h"

namespace quarn {

bool devparm = false;

int64_t timerfrequency = 1000000000;
int64_t timerbase = 0;

bool quitting = false;
bool windowinactive = true;
bool amd3dnowavailable = false;
int32_t numcpus = 0;
uint8_t ostype = 3;
int32_t savedpriority = SYS_PRIORITY_FAILED;
bool priorityraised = false;
bool diskbusy = false;

namespace {

// Set by the first fatal error; jobs on worker threads may fail at once.
std::atomic<bool> errorinprogress{false};

const ticcmd_t emptyticcmd{};

int32_t desktopwidth = 0;
int32_t desktopheight = 0;

void ReadDesktopSize() {
  if (desktopwidth > 0) return;
  int32_t w = 0, h = 0;
  if (Sys_GetDesktopSize(w, h)) {
    desktopwidth = w;
    desktopheight = h;
  } else {
    desktopwidth = 640;
    desktopheight = 480;
  }
}

uint32_t ReadLong(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void PrintUseMMX() { PrintFormatted("Current setting: usemmx = %s.\r\n", usemmx ? "TRUE" : "FALSE"); }

}  // namespace

// ---- Time ----

long double I_GetSeconds() {
  // The monotonic clock never fails here, so the tick-count fallback of
  // other systems is not needed.
  const int64_t count = Sys_MonotonicNanoseconds();
  if (timerbase == 0) timerbase = count;
  return static_cast<long double>(count - timerbase) / static_cast<long double>(timerfrequency);
}

int32_t I_GetTicCount() { return static_cast<int32_t>(I_GetSeconds() * 35); }

int32_t (*I_FracTicCountSource)() = nullptr;

int32_t I_GetFracTicCount() {
  if (I_FracTicCountSource != nullptr) return I_FracTicCountSource();
  // Past 2^31 sixty-five-thousandths of tics (about fifteen and a half
  // minutes) the count wraps, as the tic start times made from the tic count
  // do, so that their differences stay right; a conversion straight to 32
  // bits would stick at its lowest value instead.
  return static_cast<int32_t>(static_cast<int64_t>(I_GetSeconds() * 35 * 65536));
}

void I_WaitMilliseconds(int32_t ms) {
  const long double target = I_GetSeconds() + static_cast<long double>(ms) / 1000;
  // Sleeps instead of a busy wait: other programs and the worker threads
  // share the cores. A sleep may end a little late, never early.
  for (;;) {
    const long double left = target - I_GetSeconds();
    if (left <= 0) break;
    const int32_t ms = static_cast<int32_t>(left * 1000);
    Sys_SleepMilliseconds(ms > 0 ? ms : 1);
  }
}

void I_Sleep(int32_t ms) { Sys_SleepMilliseconds(ms); }

// ---- Errors ----

bool I_ErrorInProgress() { return errorinprogress; }

void I_ErrorPlain(const std::string& text) {
  // A second fatal error while the first is handled only unwinds: it never
  // returns into a caller that relies on it not returning.
  if (errorinprogress.exchange(true)) throw TFatalError(text);
  I_SaveCachedOutput();
  StreamWriteText(errorlog, "I_Error: " + text + "\r\n");
  // A demo being recorded is ended and stored.
  {
    netgameflags_t flags;
    D_Game.G_GetNetGameFlags(flags);
    if (flags.demorecording) {
      try {
        D_Game.G_CheckDemoStatus();
      } catch (const TFatalError&) {
      }
    }
  }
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

// ---- Quit ----

bool I_IsQuitting() { return quitting; }

void I_RequestQuit() { Sys_PostDestroyMessage(); }

void I_RestoreDesktop() {}

// ---- Machine ----

void I_PollInput() {
  if (!windowinactive) I_ProcessInput();
}

void I_DetectOS() {
  const sysosversion_t v = Sys_GetOSVersion();
  ostype = 3;
  PrintFormatted(" OS: %s %u.%u (Build %u)\r\n", v.name, v.major, v.minor, v.build);
  if (!v.details.empty()) PrintFormatted("     %s\r\n", v.details);
}

void I_DetectCPU() {
  UseMMX = Sys_CpuExtendedLeaves() > 0x80000000u;
  amd3dnowavailable = UseMMX && (Sys_CpuExtendedFeatures() & 0x80000000u) != 0;
  if (UseMMX) PrintText(" MMX extentions detected\r\n");
  if (amd3dnowavailable) PrintText(" AMD 3D Now! extentions detected\r\n");
  numcpus = Sys_ProcessorCount();
  if (numcpus > 1) PrintFormatted(" Multi-core system detected (%d CPUs)\r\n", numcpus);
  if (nodefaultsfile) usemultithread = numcpus > 1;
  if (usemultithread)
    PrintText(" Multithreading mode ON\r\n");
  else if (numcpus > 1)
    PrintText(" Multithreading mode OFF (will not use all cores)\r\n");
  else
    PrintText(" Multithreading mode OFF\r\n");
}

int32_t I_GetNumCPUs() { return numcpus; }

void I_RaiseThreadPriority() {
  if (priorityraised) return;
  savedpriority = Sys_GetThreadPriority();
  if (savedpriority != SYS_PRIORITY_FAILED) Sys_RaiseThreadPriority();
  priorityraised = true;
}

void I_RestoreThreadPriority() {
  if (!priorityraised) return;
  if (savedpriority != SYS_PRIORITY_FAILED) Sys_SetThreadPriority(savedpriority);
  priorityraised = false;
}

const ticcmd_t* I_GetEmptyTicCmd() { return &emptyticcmd; }

void I_DiskBusyCallback() { diskbusy = true; }

void I_CmdUseMMX(const std::string& param1, const std::string&) {
  if (!param1.empty()) {
    const bool value = C_BoolEval(param1, usemmx);
    if (value != usemmx) {
      usemmx = value;
      if (usemmx) {
        I_DetectCPU();
      } else {
        UseMMX = false;
        amd3dnowavailable = false;
      }
    }
  }
  PrintUseMMX();
}

// ---- Platform helpers ----

bool I_IsCDROMDrive(char letter) {
  // Every drive letter maps to the base folder.
  return Sys_IsOnOpticalDisc(letter == 0 ? Sys_ExecutablePath() : Sys_BaseFolder());
}

int32_t I_GetExeImageSize(const std::string& path) {
  TFile file(path, fOpenRead);
  if (!file.IsOpen()) return 0;
  uint8_t dos[64];
  if (file.Read(dos, 64) != 64 || dos[0] != 'M' || dos[1] != 'Z') return 0;
  const uint32_t offset = ReadLong(dos + 60);
  if (offset == 0 || offset > 0x7FFFFFF0u) return 0;
  // The PE signature, the 20-byte file header, then the optional header.
  uint8_t head[24];
  file.Seek(static_cast<int32_t>(offset), sFromBeginning);
  if (file.Read(head, 24) != 24 || head[0] != 'P' || head[1] != 'E' || head[2] != 0 || head[3] != 0) return 0;
  const uint32_t optionalsize = static_cast<uint32_t>(head[20]) | (static_cast<uint32_t>(head[21]) << 8);
  if (optionalsize < 224) return 0;
  uint8_t optional[60];
  if (file.Read(optional, 60) != 60) return 0;
  if ((static_cast<uint32_t>(optional[0]) | (static_cast<uint32_t>(optional[1]) << 8)) != 0x10B) return 0;
  return static_cast<int32_t>(ReadLong(optional + 56));
}

std::string I_GetFileVersionText(const std::string& path) {
  if (!path.empty()) return std::string();
  return QUARN_FILEVERSION;
}

bool I_IsDirectory(const std::string& path) { return Sys_FolderIsPresent(path); }

void I_ShellOpen(const std::string& document) {
  const std::string lower = LowerCaseAscii(TrimText(document));
  const bool web = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
  // Only web addresses: a file name or another scheme from a command line
  // could start a program.
  if (!web || document.find_first_of(std::string("\0\r\n", 3)) != std::string::npos) {
    I_WarningFmt("I_ShellOpen(): Only http:// and https:// addresses are opened, not %s\r\n", document);
    return;
  }
  if (!Sys_OpenAddress(TrimText(document))) I_WarningFmt("I_ShellOpen(): Can not open %s\r\n", document);
}

int32_t I_GetDesktopWidth() {
  ReadDesktopSize();
  return desktopwidth;
}

int32_t I_GetDesktopHeight() {
  ReadDesktopSize();
  return desktopheight;
}

bool I_SetDPIAwareness() { return true; }

namespace {

void EchoChunk(const char* data, int32_t size, void*) { PrintText(std::string(data, static_cast<size_t>(size))); }

}  // namespace

bool I_Exec(const std::vector<std::string>& argv, bool quiet) {
  int32_t exitcode = -1;
  if (!Sys_RunPiped(argv, quiet ? nullptr : EchoChunk, nullptr, exitcode)) return false;
  return exitcode == 0;
}

}  // namespace quarn
