// Model scripts: the SYSTEM unit's routines seen through what the scripts
// print, refused units and syntax errors, and the budget and the command
// ceiling that stop scripts that would not end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "gl_fixture.h"
#include "opengl/mdl_script.h"
#include "opengl/mdl_script_model.h"
#include "opengl/mdl_script_proclist.h"
#include "scriptlang/ps_runtime.h"

namespace quarn {
namespace {

using namespace test;

struct scriptrun_t {
  bool result;
  std::string printed;
};

// With a loader the script goes through LoadFromScript and its commands can be inspected
// afterwards; without one it runs directly and only the printed text matters. The capture is
// created before the run so that it also holds the compiler's messages.
scriptrun_t RunScript(const std::string& text, TVZModelLoader* loader = nullptr, const std::string& name = "m.vzmodel") {
  TPrintedText printed;
  scriptrun_t r;
  if (loader != nullptr)
    r.result = loader->LoadFromScript(text, name);
  else
    r.result = MDL_ExecuteScript(text, name);
  r.printed = printed.Take();
  return r;
}

// What the script's main block printed between the progress lines.
std::string Body(const scriptrun_t& r) {
  // When the progress lines are not both there, the whole output comes back in angle brackets. It
  // then can't equal an expected text, and the failure message shows what was really printed.
  const std::string head = "Compile successful\r\nRunning...\r\n", tail = "Done\r\n";
  // The size test stands before the tail comparison because size() - tail.size() is unsigned and
  // would wrap on a short text. It also keeps head and tail from sharing characters.
  if (r.printed.compare(0, head.size(), head) != 0 || r.printed.size() < head.size() + tail.size() ||
      r.printed.compare(r.printed.size() - tail.size(), tail.size(), tail) != 0)
    return "<" + r.printed + ">";
  return r.printed.substr(head.size(), r.printed.size() - head.size() - tail.size());
}

TEST(ModelScripts, TheSystemRoutinesAsTheScriptsSeeThem) {
  struct Case {
    const char* statements;
    const char* printed;
  };
  // The range cases show that the bounds may come in either order and are inclusive: 5 and 10 both
  // lie in 10..1, while 11 lies outside 1..10. Merging keeps duplicates: {1, 2} merged with itself
  // has length 4, and its element 3 is 2.
  const Case cases[] = {
      {"Writeln(IFS(IsPrime(1), 'T', 'F') + IFS(IsPrime(2), 'T', 'F') + IFS(IsPrime(3), 'T', 'F') +"
       " IFS(IsPrime(25), 'T', 'F') + IFS(IsPrime(49), 'T', 'F') + IFS(IsPrime(97), 'T', 'F'));",
       "FTTFFT\r\n"},
      {"Writeln(IFS(IsIntegerInRange(5, 10, 1), 'T', 'F') + IFS(IsIntegerInRange(10, 10, 1), 'T', 'F') +"
       " IFS(IsIntegerInRange(11, 1, 10), 'T', 'F') + IFS(IsLongWordInRange(0, 1, 10), 'T', 'F') +"
       " IFS(IsExtendedInRange(-0.5, 0, -1), 'T', 'F'));",
       "TTFFT\r\n"},
      // Arguments that do not fit the format print the format itself.
      {"WritelnFmt('%d apples', ['many']); WritelnFmt('%d apples', [3]); Write('a'); Write('b');"
       " WriteFmt('%s', ['c']); Writeln(Format('%x', [255]));",
       "%d apples\r\n3 apples\r\nabcFF\r\n"},
      {"a := MergeIntegerArrays(a, b); WritelnFmt('%d', [Length(a)]);"
       " SetLength(b, 2); b[0] := 1; b[1] := 2; a := MergeIntegerArrays(a, b);"
       " WritelnFmt('%d %d %d', [Length(a), a[0], a[1]]);"
       " a := MergeIntegerArrays(a, a); WritelnFmt('%d %d', [Length(a), a[3]]);",
       "0\r\n2 1 2\r\n4 2\r\n"},
      {"WritelnFmt('%.6f %.6f %.6f', [Sin360(30), Cos360(60), Tan360(45)]);", "0.500000 0.500000 1.000000\r\n"},
      {"WritelnFmt('%d %d %d %d', [Floor(-1.5), Ceil(-1.5), Floor(2), Ceil(2.25)]);", "-2 -1 2 3\r\n"},
      {"WritelnFmt('%.4f %.4f %.4f %.4f', [IntPower(2, -2), LogN(2, 8), Power(9, 0.5), Cube(-2)]);",
       "0.2500 3.0000 3.0000 -8.0000\r\n"},
      {"SinCosE(0, e1, e2); SinCosF(0, f1, f2); WritelnFmt('%.1f %.1f %.1f %.1f', [e1, e2, f1, f2]);",
       "0.0 1.0 0.0 1.0\r\n"},
      {"WritelnFmt('%d %d %s', [IFI(Odd(3), 1, 2), IFI(Even(3), 1, 2), Format('%f', [NaN])]);"
       " WritelnFmt('%d %s', [MAXINT, IFS(NegInfinity < -1e300, 'T', 'F')]);",
       "1 2 NAN\r\n2147483647 T\r\n"},
      {"WritelnFmt('%d %d %d', [GL_TRIANGLES, GL_QUADS, GL_MODELVIEW]); BreakPoint('here');", "4 7 5888\r\n"},
  };
  // Every case is compiled as a program of its own with these variables, so no values pass from
  // one case to the next. The first merge case relies on a and b starting empty.
  const std::string declarations =
      "model test;\r\nuses system;\r\nvar a, b: TIntegerArray; e1, e2: extended; f1, f2: single;\r\nbegin\r\n";
  for (const Case& c : cases) {
    const scriptrun_t r = RunScript(declarations + c.statements + "\r\nend.\r\n");
    EXPECT_TRUE(r.result) << c.statements << r.printed;
    EXPECT_EQ(Body(r), c.printed) << c.statements;
  }
}

TEST(ModelScripts, NaNHasTheSignBitSet) {
  const long double nan = PSExtendedNaN();
  unsigned char bytes[sizeof(long double)] = {};
  // Only the ten bytes of the x87 extended format are compared; the rest of a long double is
  // padding with no defined content.
  std::memcpy(bytes, &nan, 10);
  // Little-endian: the mantissa C000000000000000 comes first, then FFFF, which is the sign bit
  // plus an exponent of all ones. The top two mantissa bits make it a quiet NaN.
  const unsigned char want[10] = {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(bytes, want, 10), 0);
  EXPECT_TRUE(std::isnan(nan));
  EXPECT_TRUE(std::signbit(nan));
}

TEST(ModelScripts, RefusedScriptsWarnWithThePositionAndRecordNothing) {
  struct Case {
    const char* text;
    const char* warning;
  };
  // One unknown unit, one syntax error and one unknown identifier. The expected text stops after
  // the leading zeros of the position, so the exact place is not pinned down.
  const Case cases[] = {
      {"model m;\r\nuses other;\r\nbegin glEnd; end.", "I_Warning: MDL_ExecuteScript(): Pos: 0000"},
      {"model m;\r\nbegin glEnd(; end.", "I_Warning: MDL_ExecuteScript(): Pos: 0000"},
      {"model m;\r\nbegin NoSuchRoutine; end.", "I_Warning: MDL_ExecuteScript(): Pos: 0000"},
  };
  for (const Case& c : cases) {
    TVZModelLoader loader;
    const scriptrun_t r = RunScript(c.text, &loader);
    EXPECT_FALSE(r.result) << c.text;
    // Position 0 means this warning comes before any other output.
    EXPECT_EQ(r.printed.find("I_Warning: MDL_ExecuteScript(): Can not compile script m.vzmodel\r\n"), 0u) << r.printed;
    EXPECT_NE(r.printed.find(c.warning), std::string::npos) << r.printed;
    EXPECT_EQ(r.printed.find("Compile successful"), std::string::npos) << r.printed;
    // Compilation fails before the main block starts, so even a glEnd ahead of the error leaves no
    // command behind.
    EXPECT_TRUE(loader.Commands().empty());
  }
  // The unit is named in the compiler's message.
  const scriptrun_t r = RunScript("model m;\r\nuses other;\r\nbegin end.");
  EXPECT_NE(r.printed.find("'other'"), std::string::npos) << r.printed;
  // Earlier scripts write "system"; the unit name is matched without regard to case.
  EXPECT_TRUE(RunScript("model m;\r\nuses System;\r\nbegin end.").result);
}

TEST(ModelScripts, ScriptsThatWouldNotEndStopWithWhatTheyRecorded) {
  // The budget and the ceiling below are globals shared with the other tests, so each is saved and
  // put back. The checks in between are EXPECTs, which don't leave the function; the first ASSERT
  // comes after both are restored.
  const int64_t budget = mdlscriptbudget;
  mdlscriptbudget = 200000;
  struct Case {
    const char* text;
    const char* warning;  // nullptr: none
    size_t recorded;
  };
  // An endless loop, endless recursion and a division by zero at run time. Each still counts as a
  // successful run and keeps what was recorded before it stopped: in the last case the first glEnd
  // stays and the second is never reached.
  const Case cases[] = {
      {"model m; begin glVertex3f(1, 2, 3); while true do ; end.",
       "I_Warning: MDL_ExecuteScript(): loop.vzmodel: stopped after 200000 instructions\r\n", 1},
      {"model m; procedure R; begin R; end; begin glEnd; R; end.", nullptr, 1},
      {"model m; var i: integer; begin glEnd; i := 1 div (i - i); glEnd; end.", nullptr, 1},
  };
  for (const Case& c : cases) {
    TVZModelLoader loader;
    const scriptrun_t r = RunScript(c.text, &loader, "loop.vzmodel");
    EXPECT_TRUE(r.result) << c.text;
    if (c.warning != nullptr) {
      EXPECT_NE(r.printed.find(c.warning), std::string::npos) << r.printed;
    }
    EXPECT_NE(r.printed.find("Done\r\n"), std::string::npos) << r.printed;
    EXPECT_EQ(loader.Commands().size(), c.recorded) << c.text;
  }
  mdlscriptbudget = budget;
  // A script that would record 10^8 vertices stops at the ceiling.
  const int32_t ceiling = mdlcommandceiling;
  mdlcommandceiling = 1000;
  TVZModelLoader loader;
  const scriptrun_t r =
      RunScript("model m; var i: integer; begin for i := 1 to 100000000 do glVertex3f(i, 0, 0); end.", &loader, "many.txt");
  EXPECT_NE(r.printed.find(FormatText("I_Warning: MDL_ExecuteScript(): many.txt: stopped after recording %d commands",
                                      1000)),
            std::string::npos)
      << r.printed;
  mdlcommandceiling = ceiling;
  ASSERT_EQ(loader.Commands().size(), 1000u);
  // The loop starts at 1 and records one vertex per pass, so the thousandth command, the last one
  // kept, has x = 1000.
  EXPECT_EQ(loader.Commands().back().params[0], 1000.0f);
}

TEST(ModelScripts, RecordingRoutinesStampTheCurrentFrame) {
  TVZModelLoader loader;
  const scriptrun_t r = RunScript(
      "model m; begin glBegin(GL_QUADS); glTexCoord2f(0.5, 0.25); glVertex3f(1, 2, 3); glEnd;"
      " SetFrame(4); glColor4f(1, 0, 0, 0.5); CallFrame(7); glRotatef(90, 0, 1, 0); SetFrame(-2); glPushMatrix; end.",
      &loader);
  ASSERT_TRUE(r.result) << r.printed;
  struct Want {
    int32_t type;
    float p1, p2, p3, p4;
    int32_t frame;
  };
  // SetFrame's own record already carries the new frame, as in {SETFRAME, 4, ..., 4}. CallFrame
  // leaves the current frame alone: the glRotatef after CallFrame(7) is still stamped 4. GL_QUADS
  // is recorded as its number, 7.
  const Want want[] = {
      {MDLC_GLBEGIN, 7, 0, 0, 0, 0},      {MDLC_GLTEXCOORD2F, 0.5f, 0.25f, 0, 0, 0},
      {MDLC_GLVERTEX3F, 1, 2, 3, 0, 0},   {MDLC_GLEND, 0, 0, 0, 0, 0},
      {MDLC_SETFRAME, 4, 0, 0, 0, 4},     {MDLC_GLCOLOR4F, 1, 0, 0, 0.5f, 4},
      {MDLC_CALLFRAME, 7, 0, 0, 0, 4},    {MDLC_GLROTATEF, 90, 0, 1, 0, 4},
      {MDLC_SETFRAME, -2, 0, 0, 0, -2},   {MDLC_GLPUSHMATRIX, 0, 0, 0, 0, -2},
  };
  ASSERT_EQ(loader.Commands().size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    const mdlcommand_t& c = loader.Commands()[i];
    EXPECT_EQ(c.type, want[i].type) << i;
    EXPECT_EQ((std::vector<float>{c.params[0], c.params[1], c.params[2], c.params[3]}),
              (std::vector<float>{want[i].p1, want[i].p2, want[i].p3, want[i].p4}))
        << i;
    EXPECT_EQ(c.frame, want[i].frame) << i;
  }
  // The list is sorted and holds each frame once. Frame 7 is in it although no command is stamped
  // with it, because a CallFrame names it.
  EXPECT_EQ(loader.Frames(), (std::vector<int32_t>{-2, 0, 4, 7}));
  // A second script appends.
  ASSERT_TRUE(RunScript("model m; begin glEnd; end.", &loader).result);
  EXPECT_EQ(loader.Commands().size(), std::size(want) + 1);
  EXPECT_EQ(loader.Commands().back().frame, -2) << "the current frame carries over";
}

TEST(ModelScripts, WithoutALoaderNothingIsRecorded) {
  // The recording routines find their target through this global, so the test clears it, calls
  // them directly from C++ and puts the old pointer back at the end.
  TVZModelLoader* previous = mdlcurrentloader;
  mdlcurrentloader = nullptr;
  TPrintedText printed;
  MDLS_glVertex3f(1, 2, 3);
  MDLS_SetFrame(3);
  MDLS_glEnd();
  EXPECT_EQ(printed.Take(),
            "MDLS_glVertex3f(): No model loader available\r\nMDLS_SetFrame(): No model loader available\r\n"
            "MDLS_glEnd(): No model loader available\r\n");
  mdlcurrentloader = previous;
}

}  // namespace
}  // namespace quarn
