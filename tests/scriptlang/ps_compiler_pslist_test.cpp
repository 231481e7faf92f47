// The test program pslist: what it prints, writes and returns.
#include <gtest/gtest.h>

#include "ps_compiler_support.h"
#include "pslist_tool.h"
#include "support/test_support.h"

namespace quarn {

// Runs the tool on files in a temporary folder and compares exit code, output and error text
// exactly, so a changed listing or wording must be matched here. A hint leaves the code at 0; a
// compile error, an unreadable source and bad usage give 1.
TEST(PSRun, CompilesListsAndWritesImages) {
  test::TTempFolder dir;
  dir.WriteFile("hello.pas", "program Hello;\nuses SysUtils;\nbegin\n  WriteLn('hi');\nend.\n");
  dir.WriteFile("bad.pas", "begin break; end.");
  dir.WriteFile("hint.pas", "var unused: Integer; begin end.");
  dir.WriteFile("unit.pas", "uses Nowhere; begin end.");
  const std::string p = dir.Path() + "/";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
    std::string err;
  };
  // Without -l a good compile prints nothing. In bad.pas, break starts at column 7 because "begin
  // " fills columns 1 to 6.
  const Case cases[] = {
      {{"-c", "-l", p + "hello.pas"},
       0,
       "0 !MAIN\n"
       "  PushType 18\n"
       "  Assign S+1 #19:'hi'\n"
       "  Call 1\n"
       "  Pop\n"
       "  Return\n"
       "1 external WRITELN\n"
       "2 !MASTERPROC\n"
       "  Call 0\n"
       "  Return\n",
       ""},
      {{"-c", p + "hello.pas"}, 0, "", ""},
      {{"-c", p + "bad.pas"}, 1, "", "[Error] (1:7): Not in a loop\n"},
      {{"-c", p + "hint.pas"}, 0, "", "[Hint] (1:5): Variable 'UNUSED' never used\n"},
      {{"-c", p + "unit.pas"}, 1, "", "[Error] (1:6): Unit 'Nowhere' not found or contains errors\n"},
      {{"-c", p + "missing.pas"}, 1, "", "pslist: cannot read " + p + "missing.pas\n"},
      {{"-c"}, 1, "", "usage: pslist [-c] [-l] [-o IMAGE] SOURCE\n"},
      {{"-x", p + "hello.pas"}, 1, "", "pslist: unknown switch -x\nusage: pslist [-c] [-l] [-o IMAGE] SOURCE\n"},
  };
  for (const Case& k : cases) {
    std::string out, err;
    // The last argument labels a failing row; args must not be empty, or back() is undefined.
    EXPECT_EQ(test::PSListTool(k.args, out, err), k.code) << k.args.back();
    EXPECT_EQ(out, k.out) << k.args.back();
    EXPECT_EQ(err, k.err) << k.args.back();
  }
  std::string out, err;
  // ASSERT, because the lines below read the image this call writes.
  ASSERT_EQ(test::PSListTool({"-c", "-o", p + "hello.img", p + "hello.pas"}, out, err), 0) << err;
  test::TStandInExec exec;
  EXPECT_TRUE(exec.LoadData(dir.ReadFile("hello.img")));
  // The same five instructions that -l printed for !MAIN, now read back from the image.
  EXPECT_EQ(test::ListProcedure(exec, "!MAIN"), "PushType 18\nAssign S+1 #19:'hi'\nCall 1\nPop\nReturn\n");
}

}  // namespace quarn
