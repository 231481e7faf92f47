#pragma once
// pslist [-c] [-l] [-o IMAGE] SOURCE: compiles a script with the game keyword
// table and a small SYSTEM unit (WriteLn, Write; "uses SysUtils" declares
// nothing). Messages go to err one per line; -o writes the image, -l lists
// every procedure into out, -c stops after compiling.
#include <string>
#include <vector>

namespace quarn::test {

// args without the program name; the exit code: 0, or 1 on any failure.
int PSListTool(const std::vector<std::string>& args, std::string& out, std::string& err);

}  // namespace quarn::test
