// The script compiler's command-line test program.
#include <cstdio>
#include <string>
#include <vector>

#include "pslist_tool.h"

// Hands the arguments after the program name to PSListTool, then writes both collected texts out
// and returns its exit code.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string out, err;
  const int code = quarn::test::PSListTool(args, out, err);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  return code;
}
