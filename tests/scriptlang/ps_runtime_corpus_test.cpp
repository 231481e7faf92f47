// The differential programs: each one compiled by fpc and by our compiler,
// both run, the same bytes printed. Also psrun's exit codes, and programs
// whose references must not outlive what they designate.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/sys_process.h"
#include "psrun/psr_host.h"
#include "support/test_support.h"

namespace quarn::test {
namespace {

// Binary mode keeps line ends as they are, since outputs are compared byte for byte. A file that
// cannot be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs a program to its end; its output (standard output and error) in out.
int32_t RunChild(const std::vector<std::string>& argv, const std::string& folder, std::string& out) {
  const std::string log = folder + "/child.log";
  // Runs in one folder share the log name, so an old log must not pass for the output of this
  // child.
  std::filesystem::remove(log);
  int32_t pid = Sys_StartProcess(argv, folder, log);
  if (pid < 0) return -1;
  int32_t code = -1;
  // A child that does not end within the wait is killed. Then, as when the start fails, the result
  // is -1 and out keeps its former content.
  if (!Sys_WaitProcess(pid, 120000, code)) {
    Sys_KillProcess(pid);
    return -1;
  }
  out = ReadAll(log);
  return code;
}

// The expected output is not stored anywhere: it comes from running the fpc build of each program
// just before ours.
TEST(PSCorpus, SameOutputAsFreePascal) {
  const std::string fpc = "/usr/bin/fpc";
  ASSERT_TRUE(std::filesystem::exists(fpc)) << "fpc (package fp-compiler) is needed";
  TTempFolder tmp;
  std::vector<std::filesystem::path> programs;
  for (const auto& e : std::filesystem::directory_iterator(SourceDir() + "/tests/scriptlang/corpus"))
    if (e.path().extension() == ".pas") programs.push_back(e.path());
  // Directory order is unspecified; sorting makes failures appear in the same order on each run.
  std::sort(programs.begin(), programs.end());
  ASSERT_FALSE(programs.empty());
  // fpc compiles every program at once, each in a child of its own.
  std::vector<int32_t> pids;
  for (const auto& path : programs) {
    const std::string name = path.stem().string();
    // The switches go only into the copy for fpc: Delphi mode, long strings, full Boolean
    // evaluation, and no range or overflow checks. PSR_Run gets the source without them.
    tmp.WriteFile(name + ".pas", "{$mode delphi}{$H+}{$B+}{$R-}{$Q-}\n" + ReadAll(path.string()));
    pids.push_back(Sys_StartProcess({fpc, "-O1", "-v0", name + ".pas", "-o" + name + ".bin"},
                                    tmp.Path(), tmp.Path() + "/" + name + ".fpc.log"));
  }
  // pids runs parallel to programs, so both are read with one index. Waiting starts only after
  // every compiler has been started.
  for (size_t i = 0; i < programs.size(); ++i) {
    const std::string name = programs[i].stem().string();
    int32_t code = -1;
    ASSERT_GE(pids[i], 0) << name;
    ASSERT_TRUE(Sys_WaitProcess(pids[i], 300000, code)) << name;
    ASSERT_EQ(code, 0) << name << ": " << tmp.ReadFile(name + ".fpc.log");
    std::string want;
    ASSERT_EQ(RunChild({tmp.Path() + "/" + name + ".bin"}, tmp.Path(), want), 0) << name;
    psrrun_t r = PSR_Run(ReadAll(programs[i].string()));
    EXPECT_EQ(r.exitCode, 0) << name << ": " << r.error;
    EXPECT_EQ(r.output, want) << name;
  }
}

// Fixes the exit codes: 0 for a finished program, 2 for a run-time error and 1 for a source that
// does not compile.
TEST(PSCorpus, PsrunExitCodes) {
  TTempFolder tmp;
  tmp.WriteFile("ok.pas", "program Ok; begin WriteLn('fine'); end.");
  // The global a starts at 0, so the division fails inside Boom, after "before " was written. That
  // text must still reach the output, and the error must name the procedure.
  tmp.WriteFile("fails.pas",
                "program Fails;\nvar a: Integer;\nprocedure Boom;\nbegin\n  a := 1 div a;\nend;\n"
                "begin\n  Write('before ');\n  Boom;\nend.");
  tmp.WriteFile("bad.pas", "program Bad; begin x := ; end.");
  const std::string psrun = BuildDir() + "/bin/psrun";
  std::string out;
  EXPECT_EQ(RunChild({psrun, "ok.pas"}, tmp.Path(), out), 0);
  EXPECT_EQ(out, "fine\n");
  EXPECT_EQ(RunChild({psrun, "fails.pas"}, tmp.Path(), out), 2);
  EXPECT_NE(out.find("before "), std::string::npos) << out;
  EXPECT_NE(out.find("run-time error: divide by Zero in procedure"), std::string::npos) << out;
  EXPECT_NE(out.find("(BOOM) at position"), std::string::npos) << out;
  EXPECT_EQ(RunChild({psrun, "bad.pas"}, tmp.Path(), out), 1);
}

// Programs whose references could outlive their storage: each must run to
// its end (the sanitizers watch every access) with the result that the kept
// storage gives.
TEST(PSCorpus, ReferencesNeverDangle) {
  struct Case {
    const char* what;
    const char* source;
    const char* want;
  };
  // In the first case x still refers to the old storage, so x := 5 does not reach the resized
  // array: its g[0] is the copied 7, plus 1 gives 8. In the second the string stays readable
  // through x although the array is empty.
  const Case cases[] = {
      {"a callee resizing the array its var argument lies in",
       "program R; uses SysUtils; var g: array of Integer;\n"
       "procedure P(var x: Integer); begin SetLength(g, 100000); x := 5; g[0] := g[0] + 1; end;\n"
       "begin SetLength(g, 1); g[0] := 7; P(g[0]); WriteLn(IntToStr(g[0]) + ' ' + IntToStr(Length(g))); end.",
       "8 100000\n"},
      {"a callee clearing the array",
       "program R; uses SysUtils; var g: array of string;\n"
       "procedure P(var x: string); begin SetLength(g, 0); x := x + 'kept'; WriteLn(x); end;\n"
       "begin SetLength(g, 3); g[1] := 'was '; P(g[1]); WriteLn(IntToStr(Length(g))); end.",
       "was kept\n0\n"},
      {"endless recursion",
       "program R; procedure P(n: Integer); begin P(n + 1); end; begin P(0); end.", ""},
  };
  for (const Case& c : cases) {
    psrrun_t r = PSR_Run(c.source, 1 << 20);
    // An empty expected output marks the program that must fail: endless recursion has to end as
    // an Out Of Memory error with code 2, not as a crash of the test.
    if (*c.want) {
      EXPECT_EQ(r.exitCode, 0) << c.what << ": " << r.error;
      EXPECT_EQ(r.output, c.want) << c.what;
    } else {
      EXPECT_EQ(r.exitCode, 2) << c.what;
      EXPECT_NE(r.error.find("Out Of Memory"), std::string::npos) << c.what << ": " << r.error;
    }
  }
}

}  // namespace
}  // namespace quarn::test
