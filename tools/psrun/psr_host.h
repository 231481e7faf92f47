#pragma once
// The host of psrun: a compiler with Write and WriteLn in SYSTEM, and an
// executor whose Write and WriteLn append to an output text.
#include <cstdint>
#include <string>
#include <vector>

namespace quarn {

// Compiles a script program into an image; false with the compiler's
// messages when it does not compile.
bool PSR_Compile(const std::string& source, std::string& image, std::vector<std::string>& messages);

struct psrrun_t {
  int exitCode = 0;        // 0 ran, 1 did not compile or load, 2 run-time error
  std::string output;      // what the script printed
  std::string error;       // the compile, load or run-time error text
};

// Loads and runs an image; a stack limit of 0 keeps the executor's own.
psrrun_t PSR_RunImage(const std::string& image, int64_t stackLimit = 0);

// Compiles and runs a program.
psrrun_t PSR_Run(const std::string& source, int64_t stackLimit = 0);

}  // namespace quarn
