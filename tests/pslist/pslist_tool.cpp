/*
 * Reads the switches, loads the source whole, compiles it and, once that succeeds, writes the
 * image and lists its procedures. Text is only appended to the caller's strings, so a caller can
 * run it without a console. A failing step returns 1 at once, which leaves the later steps undone.
 */
#include "pslist_tool.h"

#include <fstream>
#include <sstream>

#include "ps_compiler_listing.h"
#include "scriptlang/ps_compiler.h"

namespace quarn::test {

namespace {

const char* const kUsage = "usage: pslist [-c] [-l] [-o IMAGE] SOURCE\n";

}  // namespace

int PSListTool(const std::vector<std::string>& args, std::string& out, std::string& err) {
  bool compileOnly = false;
  bool list = false;
  std::string imagePath;
  std::string sourcePath;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-c") {
      compileOnly = true;
    } else if (a == "-l") {
      list = true;
    } else if (a == "-o") {
      // The next argument is taken as it stands, so "-o -l" names an image file "-l" and lists
      // nothing.
      if (++i >= args.size()) {
        err += kUsage;
        return 1;
      }
      imagePath = args[i];
    } else if (!a.empty() && a[0] == '-') {
      err += "pslist: unknown switch " + a + "\n" + kUsage;
      return 1;
    } else if (sourcePath.empty()) {
      sourcePath = a;
    } else {
      err += kUsage;
      return 1;
    }
  }
  if (sourcePath.empty()) {
    err += kUsage;
    return 1;
  }
  std::ifstream in(sourcePath, std::ios::binary);
  if (!in) {
    err += "pslist: cannot read " + sourcePath + "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();

  TPSPascalCompiler compiler(GameKeywords, GameKeywordCount);
  compiler.OnUses = [](TPSPascalCompiler* c, const std::string& unit) {
    if (unit == "SYSTEM") {
      c->AddFunction("procedure WriteLn(s: String);");
      c->AddFunction("procedure Write(s: String);");
      return true;
    }
    return unit == "SYSUTILS";
  };
  const bool ok = compiler.Compile(text.str());
  // Copied before the result is tested, so that messages of a successful compile reach err too.
  for (int32_t i = 0; i < compiler.GetMessageCount(); ++i)
    err += compiler.GetMessage(i)->FullText() + "\n";
  if (!ok) return 1;
  std::string image;
  compiler.GetOutput(image);
  if (!imagePath.empty()) {
    std::ofstream file(imagePath, std::ios::binary | std::ios::trunc);
    file.write(image.data(), static_cast<std::streamsize>(image.size()));
    // A file that did not open ends here as well, since writing to it leaves the stream failed.
    if (!file) {
      err += "pslist: cannot write " + imagePath + "\n";
      return 1;
    }
  }
  if (list) {
    // The listing comes from the image loaded again, so it also shows that the image can be read
    // back.
    TStandInExec exec;
    if (!exec.LoadData(image)) {
      err += "pslist: the image does not load: " +
             RuntimeErrorToText(exec.ErrorCode, exec.ErrorParam) + "\n";
      return 1;
    }
    out += ListProcedures(exec);
  }
  (void)compileOnly;  // running the program comes with the machine's interpreter
  return 0;
}

}  // namespace quarn::test
