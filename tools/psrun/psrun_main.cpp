// psrun <program.pas>: compiles a script program and runs it; what the
// script writes goes to standard output, errors to standard error.
// psrun -c <program.pas> <image>: writes the compiled image instead.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "psrun/psr_host.h"

namespace {

bool ReadFile(const char* name, std::string& text) {
  std::ifstream f(name, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  text = s.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool compileOnly = argc == 4 && std::string(argv[1]) == "-c";
  if (argc != 2 && !compileOnly) {
    std::fprintf(stderr, "usage: psrun <program.pas> | psrun -c <program.pas> <image>\n");
    return 1;
  }
  const char* file = compileOnly ? argv[2] : argv[1];
  std::string source;
  if (!ReadFile(file, source)) {
    std::fprintf(stderr, "psrun: cannot read %s\n", file);
    return 1;
  }
  if (compileOnly) {
    std::string image;
    std::vector<std::string> messages;
    bool ok = quarn::PSR_Compile(source, image, messages);
    for (const std::string& m : messages) std::fprintf(stderr, "%s\n", m.c_str());
    if (!ok) return 1;
    std::ofstream out(argv[3], std::ios::binary);
    out << image;
    return out ? 0 : 1;
  }
  quarn::psrrun_t r = quarn::PSR_Run(source);
  std::fwrite(r.output.data(), 1, r.output.size(), stdout);
  std::fflush(stdout);
  if (!r.error.empty()) std::fprintf(stderr, "%s\n", r.error.c_str());
  return r.exitCode;
}
