// The standard routines, called from assembled images as compiled scripts
// call them: arguments pushed from the last to the first, then the result.
#include <gtest/gtest.h>

#include "ps_runtime_fixture.h"
#include "scriptlang/ps_runtime.h"

namespace quarn::test {
namespace {

using namespace psvm;
using A = TCodeAsm;

// The first type is that of the parameter and the second that of the bytes supplied, so they may
// differ: IntToStr below gets an Int64 argument filled from a 32-bit -5. With var set, the routine
// can write back into the argument.
Arg S(std::string_view s, bool var = false) { return Arg{tString, tString, Str(s), var}; }
Arg N(int32_t v) { return Arg{tS32, tS32, I32(v)}; }
Arg R(long double v) { return Arg{tExtended, tExtended, Ext(v)}; }

TEST(PSStandardRoutines, ResultsAndErrors) {
  struct Case {
    const char* name;
    std::vector<Arg> args;
    // A type index, or -1 for a routine that returns nothing.
    int32_t result;
    // The result as text; numbers and characters are compared in printed form, so the character
    // 'c' from StrGet is "99".
    const char* want;
    // An empty text means that the call must succeed.
    const char* error = "";
  };
  // Positions count from 1. Copy moves a start below 1 up to 1 without shortening the count, so
  // (-3, 2) still gives two characters, and a start past the end gives an empty text. StrToInt
  // keeps the low 32 bits: 4294967297 is 2^32 + 1 and gives 1; unreadable text gives -1 without an
  // error, where StrToInt64 raises. Round sends ties to the even neighbour, so 2.5 gives 2 and 3.5
  // gives 4. Uppercase changes ASCII letters only, while AnsiUppercase follows the code page,
  // where \xFF becomes \x9F.
  const Case cases[] = {
      {"IntToStr", {Arg{tInt64, tS32, I32(-5)}}, tString, "-5"},
      {"StrToInt", {S("12x")}, tInt64, "-1"},
      {"StrToInt", {S("4294967297")}, tInt64, "1"},
      {"StrToIntDef", {S(""), Arg{tInt64, tS32, I32(7)}}, tInt64, "7"},
      {"StrToInt64", {S("-9000000000")}, tInt64, "-9000000000"},
      {"StrToInt64", {S("x1")}, tInt64, "0", "Exception: 'x1' is not a valid integer value"},
      {"StrToInt64Def", {S("x1"), Arg{tInt64, tS32, I32(3)}}, tInt64, "3"},
      {"Copy", {S("abcdef"), N(2), N(3)}, tString, "bcd"},
      {"Copy", {S("abcdef"), N(7), N(3)}, tString, ""},
      {"Copy", {S("abcdef"), N(-3), N(2)}, tString, "ab"},
      {"Pos", {S("cd"), S("abcdef")}, tS32, "3"},
      {"Pos", {S("z"), S("abcdef")}, tS32, "0"},
      {"StrGet", {S("abc", true), N(0)}, tChar, "0", "Out of string range"},
      {"StrGet", {S("abc", true), N(4)}, tChar, "0", "Out of string range"},
      {"StrGet", {S("abc", true), N(3)}, tChar, "99"},
      {"Uppercase", {S("a\xE9z")}, tString, "A\xE9Z"},
      {"AnsiUppercase", {S("a\xE9\xFF\x9A")}, tString, "A\xC9\x9F\x8A"},
      {"AnsiLowercase", {S("A\xC9\xD7")}, tString, "a\xE9\xD7"},
      {"Lowercase", {S("AbC")}, tString, "abc"},
      {"Trim", {S(" \t \t ")}, tString, ""},
      {"Trim", {S("\x01 x y\x1F")}, tString, "x y"},
      {"Padz", {S("42"), N(5)}, tString, "00042"},
      {"Padl", {S("ab"), N(1)}, tString, "ab"},
      {"Padr", {S("ab"), N(4)}, tString, "ab  "},
      {"Replicate", {Arg{tChar, tChar, "x"}, N(3)}, tString, "xxx"},
      {"StringOfChar", {Arg{tChar, tChar, "x"}, N(-1)}, tString, ""},
      {"Round", {R(2.5)}, tS32, "2"},
      {"Round", {R(3.5)}, tS32, "4"},
      {"Round", {R(-2.5)}, tS32, "-2"},
      {"Trunc", {R(-1.7)}, tS32, "-1"},
      {"Int", {R(-1.7)}, tExtended, "-1.000000000000"},
      {"Sqrt", {R(2.25)}, tExtended, "1.500000000000"},
      {"Abs", {R(-3)}, tExtended, "3.000000000000"},
      {"Sqr", {R(1.5)}, tExtended, "2.250000000000"},
      {"Pi", {}, tExtended, "3.141592653590"},
      {"StrToFloat", {S("2.5")}, tExtended, "2.500000000000"},
      {"FloatToStr", {R(0.25)}, tString, "0.250000000000"},
      {"High", {Arg{tStatic3S32, 0, ""}}, tInt64, "7"},
      {"Low", {Arg{tStatic3S32, 0, ""}}, tInt64, "5"},
      {"High", {Arg{tArrS32, 0, ""}}, tInt64, "-1"},
      {"High", {Arg{tS8, 0, ""}}, tInt64, "127"},
      {"Low", {Arg{tInt64, 0, ""}}, tInt64, "-9223372036854775808"},
      {"High", {S("abcd")}, tInt64, "4"},
      {"Length", {S("abcd")}, tS32, "4"},
      {"Length", {Arg{tVariant, tS32, I32(12345)}}, tS32, "5"},
      {"Length", {Arg{tStatic3S32, 0, ""}}, tS32, "3"},
      {"Length", {N(1)}, tS32, "0", "Type Mismatch"},
      {"GetArrayLength", {Arg{tStatic3S32, 0, ""}}, tS32, "3"},
      {"SizeOf", {Arg{tRec6, 0, ""}}, tS32, "6"},
      {"!ASSIGNED", {S("")}, tU8, "0"},
      {"!ASSIGNED", {S("x")}, tU8, "1"},
      {"!ASSIGNED", {R(1)}, tU8, "0", "Could not call proc"},
      {"ExceptionToString", {Arg{tU8, tU8, "\x0A"}, S("")}, tString, "Out Of Range"},
      {"RaiseException", {Arg{tU8, tU8, "\x18"}, S("boom")}, -1, "", "boom"},
      {"IDispatchInvoke",
       {Arg{tDispatch, 0, ""}, Arg{tBoolean, tU8, std::string(1, '\0')}, S("M"),
        Arg{tArrVariant, 0, ""}},
       tVariant, "0", "Variant is null, cannot invoke"},
  };
  for (const Case& c : cases) {
    Call r = CallRoutine(c.name, c.args, c.result);
    // Compared for successful rows too, so an error nobody expected fails the row and shows its
    // text.
    EXPECT_EQ(r.error, c.error) << c.name;
    // A row that expects an error leaves no result to compare, so its want text is only a filler.
    if (c.result >= 0 && !*c.error) {
      EXPECT_EQ(r.result, c.want) << c.name;
    }
  }
}

// Routines that change their var arguments.
TEST(PSStandardRoutines, VarArguments) {
  struct Case {
    const char* name;
    std::vector<Arg> args;
    size_t check;  // the argument whose value is compared
    // A std::string, not a C string, because SetLength pads with NUL characters that must take
    // part in the comparison.
    std::string want;
    const char* error = "";
  };
  // Out-of-range positions differ by routine: Delete past the end removes nothing, Insert past the
  // end appends, and StrSet raises. Inc and Dec wrap within the argument's own width: a byte goes
  // from 255 to 0, and the bytes 00 80 are -32768 in 16 bits, which Dec turns into 32767. A set
  // prints its bytes in decimal: element 9 is bit 1 of byte 1, hence "0.2." at the front, and
  // removing element 8 clears bit 0 of byte 1, which leaves "255.0.".
  const Case cases[] = {
      {"Delete", {S("abcdef", true), N(2), N(3)}, 0, "aef"},
      {"Delete", {S("abc", true), N(5), N(1)}, 0, "abc"},
      {"Insert", {S("XY"), S("abc", true), N(2)}, 1, "aXYbc"},
      {"Insert", {S("XY"), S("abc", true), N(9)}, 1, "abcXY"},
      {"StrSet", {Arg{tChar, tChar, "Z"}, N(2), S("abc", true)}, 2, "aZc"},
      {"StrSet", {Arg{tChar, tChar, "Z"}, N(4), S("abc", true)}, 2, "abc", "Out of string range"},
      {"SetLength", {S("ab", true), N(4)}, 0, std::string("ab\0\0", 4)},
      {"SetLength", {S("ab", true), N(-4)}, 0, ""},
      {"Inc", {Arg{tU8, tU8, "\xFF", true}}, 0, "0"},
      {"Dec", {Arg{tS16, tS16, std::string("\x00\x80", 2), true}}, 0, "32767"},
      {"Inc", {Arg{tInt64, tS32, I32(-1), true}}, 0, "0"},
      {"Include", {Arg{tSet256, 0, "", true}, Arg{tU8, tU8, "\x09"}}, 0,
       "0.2.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0."},
      {"Exclude", {Arg{tSet9, tSet9, std::string("\xFF\x01", 2), true}, Arg{tU8, tU8, "\x08"}}, 0,
       "255.0."},
      // A set of 9 elements has no bit 9, though its second byte has room.
      {"Include", {Arg{tSet9, 0, "", true}, Arg{tU8, tU8, "\x09"}}, 0, "0.0.", "Could not call proc"},
      {"Delete", {N(5), N(1), N(1)}, 0, "5", "Could not call proc"},
  };
  for (const Case& c : cases) {
    Call r = CallRoutine(c.name, c.args, -1);
    EXPECT_EQ(r.error, c.error) << c.name;
    // Guards the index below; a missing argument ends the test here instead of reading past the
    // vector.
    ASSERT_LT(c.check, r.after.size()) << c.name;
    // Checked after a failed call as well: a routine that raises must leave its var argument as it
    // was.
    EXPECT_EQ(r.after[c.check], c.want) << c.name;
  }
}

// The import is refused while the image loads, before any code runs, which is why the error starts
// with "load:". The name is reported in upper case although the call spells it in mixed case.
TEST(PSStandardRoutines, UndeclaredVariantArrayRoutinesDoNotLoad) {
  Call r = CallRoutine("VarArrayGet", {N(1)}, tVariant);
  EXPECT_EQ(r.error, "load: Cannot Import VARARRAYGET");
}

// ExceptionType and ExceptionParam inside an except block describe the error
// it handles; RaiseLastException outside one does nothing.
TEST(PSStandardRoutines, ExceptionInformation) {
  TPSImage img = StandardImage();
  // Variable 0 takes the error code and variable 1 the error text, both read inside the except
  // block; variable 2 takes the code read after it.
  img.Vars = {TPSImageVar{tS32, ""}, TPSImageVar{tString, ""}, TPSImageVar{tS32, ""}};
  // Calls go by procedure index, so 1 to 4 must match the order in which the externals are added
  // after main. RaiseException gets its text pushed first and its code last. It jumps to "exc", so
  // the two pops and the end of the try block behind it do not run. Each function call first
  // pushes a slot for the result, copies it to a global and pops it again, which keeps the stack
  // level.
  A m;
  m.Op(OpCall).U32(3)  // RaiseLastException: nothing
      .Op(OpPushExceptionFrame).S32(-1).To("exc", 8).S32(-1).To("end")
      .Op(OpPush).ImmStr("why").Op(OpPush).Imm(tU8, "\x18").Op(OpCall).U32(4).Op(OpPop).Op(OpPop)
      .Op(OpPopExceptionFrame).U8(ExBlockTry)
      .Label("exc")
      .Op(OpPushType).U32(tS32).Op(OpCall).U32(1).Op(OpAssign).Var(0).Var(A::Local(1)).Op(OpPop)
      .Op(OpPushType).U32(tString).Op(OpCall).U32(2).Op(OpAssign).Var(1).Var(A::Local(1)).Op(OpPop)
      .Op(OpPopExceptionFrame).U8(ExBlockExcept)
      .Label("end")
      .Op(OpPushType).U32(tS32).Op(OpCall).U32(1).Op(OpAssign).Var(2).Var(A::Local(1)).Op(OpPop)
      .Op(OpReturn);
  TPSImageProc main;
  main.Code = m.Done();
  img.Procs.push_back(main);
  // Appended in this order, these become procedures 1 to 4, the numbers used by the calls above.
  for (auto [name, mode] : {std::pair{"EXCEPTIONTYPE", "\1"}, std::pair{"EXCEPTIONPARAM", "\1"},
                            std::pair{"RAISELASTEXCEPTION", "\0"},
                            std::pair{"RAISEEXCEPTION", "\0\0\0"}}) {
    TPSImageProc e;
    e.External = true;
    e.Name = name;
    // The first byte tells whether there is a result, and one byte per parameter follows. These
    // strings contain zero bytes, so the length is given outright; built from the pointer alone,
    // "\0\0\0" would come out empty.
    e.Decl = std::string(mode, std::string_view(name) == "RAISEEXCEPTION" ? 3 : 1);
    img.Procs.push_back(e);
  }
  img.MainProc = 0;
  TPSExec exec;
  ASSERT_TRUE(exec.LoadData(PSWriteImage(img))) << RuntimeErrorToText(exec.ErrorCode, exec.ErrorParam);
  // The run must succeed although an error was raised, since the script's own except block handled
  // it.
  ASSERT_TRUE(exec.Run()) << RuntimeErrorToText(exec.ErrorCode, exec.ErrorParam);
  // The code 0x18 pushed by the script arrives unchanged as erCustomError.
  EXPECT_EQ(PSLoad<int32_t>(exec.GetGlobalVariable(0)->Data()), erCustomError);
  EXPECT_EQ(PSSlotAnsi(exec.GetGlobalVariable(1)->Data()), "why");
  // Outside any frame: the last recorded error, which is none after the run.
  EXPECT_EQ(PSLoad<int32_t>(exec.GetGlobalVariable(2)->Data()), erNoError);
}

}  // namespace
}  // namespace quarn::test
