#pragma once
// Child processes and the termination request. A child is started from an
// argument vector, never through a shell.
#include <cstdint>
#include <string>
#include <vector>

namespace quarn {

// Starts argv[0] with the arguments in the folder (empty: the current one),
// its standard output and standard error appended to the file (empty: both
// inherited). The process number, or -1 when it could not be started.
int32_t Sys_StartProcess(const std::vector<std::string>& argv, const std::string& folder,
                         const std::string& outputfile);
// Runs a program found on PATH (posix_spawnp) with the argument vector, its
// standard input empty and its standard output and error through one pipe,
// handing each chunk read (at most 1024 bytes) to onchunk as it arrives,
// and waits for it. False when it could not be started; otherwise true and
// exitcode is its exit code (or 128 + the signal that ended it).
bool Sys_RunPiped(const std::vector<std::string>& argv, void (*onchunk)(const char* data, int32_t size, void* context),
                  void* context, int32_t& exitcode);
// Asks a child to end (the terminate signal).
void Sys_TerminateProcess(int32_t pid);
// Waits at most the milliseconds (-1: without limit) for a child to end.
// True when it ended; exitcode is its exit code, or 128 + the signal that
// ended it.
bool Sys_WaitProcess(int32_t pid, int32_t milliseconds, int32_t& exitcode);
// Ends a child at once (the kill signal) and collects it.
void Sys_KillProcess(int32_t pid);
// The processor time (user and system, in seconds) of every child this
// process has waited for so far, their own waited-for children included.
double Sys_ChildrenCpuSeconds();

// From now on the terminate and interrupt signals only set a flag, read by
// Sys_TerminateRequested, so that the program can leave in order.
void Sys_CatchTerminate();
bool Sys_TerminateRequested();

}  // namespace quarn
