// Native routines through typed adapters, and script procedures called from
// C++ through method pointers.
#include <gtest/gtest.h>

#include "ps_runtime_fixture.h"
#include "scriptlang/ps_runtime.h"

namespace quarn::test {
namespace {

using namespace psvm;
using A = TCodeAsm;

// The operand is promoted to int before the complement, so the cast keeps the low byte: 0x0F gives
// 0xF0, which is 240.
uint8_t NotU8(uint8_t v) { return static_cast<uint8_t>(~v); }
int8_t NegS8(int8_t v) { return static_cast<int8_t>(-v); }
// The product is computed as an int and cut to 16 bits: 0x9000 * 2 is 73728, less 65536 leaves
// 8192.
uint16_t TwiceU16(uint16_t v) { return static_cast<uint16_t>(v * 2); }
int16_t NegS16(int16_t v) { return static_cast<int16_t>(-v); }
uint32_t HalfU32(uint32_t v) { return v / 2; }
int32_t AddS32(int32_t a, int32_t b) { return a + b; }
int64_t MulI64(int64_t a, int64_t b) { return a * b; }
float HalfF(float v) { return v / 2; }
double HalfD(double v) { return v / 2; }
long double HalfE(long double v) { return v / 2; }
std::string Join(std::string a, std::string b) { return a + "+" + b; }
char NextChar(char c) { return static_cast<char>(c + 1); }
char16_t NextWide(char16_t c) { return static_cast<char16_t>(c + 1); }
std::u16string WideTwice(std::u16string s) { return s + s; }
bool Not(bool b) { return !b; }
// A non-const reference is bound as a var parameter, so the writes must come back in the script's
// own cells.
void Swap(int32_t& a, int32_t& b) { std::swap(a, b); }
// The result is the old value while the argument gets the new one, so a mix-up of the two shows: 9
// returns 9 and leaves 10.
int32_t BumpAndOld(int32_t& x) { return x++; }
// The const reference stands for a by-value argument: the APPEND case passes "cd" without the var
// flag.
void Append(std::string& s, const std::string& tail) { s += tail; }

TEST(PSNativeAdapters, EveryBaseTypeAndVarParameters) {
  auto setup = [](TPSExec& e) {
    RegisterNativeFunction(e, "NOTU8", NotU8);
    RegisterNativeFunction(e, "NEGS8", NegS8);
    RegisterNativeFunction(e, "TWICEU16", TwiceU16);
    RegisterNativeFunction(e, "NEGS16", NegS16);
    RegisterNativeFunction(e, "HALFU32", HalfU32);
    RegisterNativeFunction(e, "ADDS32", AddS32);
    RegisterNativeFunction(e, "MULI64", MulI64);
    RegisterNativeFunction(e, "HALFF", HalfF);
    RegisterNativeFunction(e, "HALFD", HalfD);
    RegisterNativeFunction(e, "HALFE", HalfE);
    RegisterNativeFunction(e, "JOIN", Join);
    RegisterNativeFunction(e, "NEXTCHAR", NextChar);
    RegisterNativeFunction(e, "NEXTWIDE", NextWide);
    RegisterNativeFunction(e, "WIDETWICE", WideTwice);
    RegisterNativeFunction(e, "NOT", Not);
    RegisterNativeFunction(e, "SWAP", Swap);
    RegisterNativeFunction(e, "BUMPANDOLD", BumpAndOld);
    RegisterNativeFunction(e, "APPEND", Append);
  };
  auto n32 = [](int32_t v) { return Arg{tS32, tS32, I32(v)}; };
  auto str = [](std::string_view s, bool var = false) { return Arg{tString, tString, Str(s), var}; };
  std::string wide;
  // Each UTF-16 unit goes in as its two raw bytes, in the byte order of the host.
  for (char16_t c : std::u16string_view(u"ab")) wide.append(reinterpret_cast<const char*>(&c), 2);
  // The count in front is in characters, not bytes: 2 for "ab", followed by four bytes of text.
  // The explicit length 4 is needed because the literal contains zero bytes.
  std::string wideImm = std::string("\x02\0\0\0", 4) + wide;
  struct Case {
    const char* name;
    std::vector<Arg> args;
    // The type index of the result; -1 stands for a routine without one, and its want is then not
    // compared.
    int32_t result;
    std::string want;
    std::vector<std::string> after = {};  // arguments afterwards, when checked
  };
  // Several inputs are chosen so that a wrong width or sign changes the answer. HALFU32 gets -2,
  // which is 4294967294 unsigned and halves to 2147483647; read as signed it would give -1. MULI64
  // multiplies 2^20 by 2^20, and 2^40 does not fit in 32 bits.
  const Case cases[] = {
      {"NOTU8", {Arg{tU8, tU8, "\x0F"}}, tU8, "240"},
      {"NEGS8", {Arg{tS8, tS8, "\x05"}}, tS8, "-5"},
      {"TWICEU16", {Arg{tU16, tU16, std::string("\x00\x90", 2)}}, tU16, "8192"},
      {"NEGS16", {Arg{tS16, tS16, std::string("\x01\x00", 2)}}, tS16, "-1"},
      {"HALFU32", {Arg{tU32, tU32, I32(-2)}}, tU32, "2147483647"},
      {"ADDS32", {n32(40), n32(2)}, tS32, "42"},
      {"MULI64", {Arg{tInt64, tS32, I32(1 << 20)}, Arg{tInt64, tS32, I32(1 << 20)}}, tInt64,
       "1099511627776"},
      {"HALFF", {Arg{tSingle, tExtended, Ext(3)}}, tSingle, "1.500000000000"},
      {"HALFD", {Arg{tDouble, tExtended, Ext(5)}}, tDouble, "2.500000000000"},
      {"HALFE", {Arg{tExtended, tExtended, Ext(7)}}, tExtended, "3.500000000000"},
      {"JOIN", {str("a"), str("b")}, tString, "a+b"},
      {"NEXTCHAR", {Arg{tChar, tChar, "a"}}, tChar, "98"},
      {"NEXTWIDE", {Arg{tWideChar, tWideChar, std::string("a\0", 2)}}, tWideChar, "98"},
      {"WIDETWICE", {Arg{tUnicodeString, tUnicodeString, wideImm}}, tString, "abab"},
      {"NOT", {Arg{tBoolean, tU8, "\x01"}}, tBoolean, "0"},
      {"SWAP", {Arg{tS32, tS32, I32(1), true}, Arg{tS32, tS32, I32(2), true}}, -1, "", {"2", "1"}},
      {"BUMPANDOLD", {Arg{tS32, tS32, I32(9), true}}, tS32, "9", {"10"}},
      {"APPEND", {str("ab", true), str("cd")}, -1, "", {"abcd", "cd"}},
  };
  for (const Case& c : cases) {
    Call r = CallRoutine(c.name, c.args, c.result, setup);
    EXPECT_EQ(r.error, "") << c.name;
    if (c.result >= 0) {
      EXPECT_EQ(r.result, c.want) << c.name;
    }
    // Indexes follow the order of the arguments; a case that lists nothing in after skips this
    // check.
    for (size_t i = 0; i < c.after.size(); ++i) EXPECT_EQ(r.after[i], c.after[i]) << c.name << " " << i;
  }
}

TEST(PSNativeAdapters, BindingChecksTheModeString) {
  auto setup = [](TPSExec& e) { RegisterNativeFunction(e, "BUMPANDOLD", BumpAndOld); };
  // The image passes the argument by value where the routine takes a var.
  Call r = CallRoutine("BUMPANDOLD", {Arg{tS32, tS32, I32(1)}}, tS32, setup);
  // The "load:" prefix tells that the mismatch stops the image from loading, before any call is
  // tried.
  EXPECT_EQ(r.error, "load: Cannot Import BUMPANDOLD");
  // And declares no result where the routine returns one.
  r = CallRoutine("BUMPANDOLD", {Arg{tS32, tS32, I32(1), true}}, -1, setup);
  EXPECT_EQ(r.error, "load: Cannot Import BUMPANDOLD");
  // A cell of a type the adapter cannot read fails the call.
  r = CallRoutine("ADDS32", {Arg{tS32, tS32, I32(1)}, Arg{tString, tString, Str("x")}}, tS32,
                  [](TPSExec& e) { RegisterNativeFunction(e, "ADDS32", AddS32); });
  // The mode string covers var or value and the presence of a result, not the argument types, so
  // this image loads and the mismatch appears when the adapter reads the cell.
  EXPECT_EQ(r.error, "Exception: Type Mismatch");
}

// Add changes the object and returns the new total, so a call on a copy would give the right
// result but leave the test's counter at 0.
struct Counter {
  int32_t total = 0;
  int32_t Add(int32_t v) { return total += v; }
};

TEST(PSNativeAdapters, MethodsOfAnObject) {
  Counter counter;
  // The address of counter is registered, so the object has to outlive the machine's calls to it.
  Call r = CallRoutine("ADD", {Arg{tS32, tS32, I32(5)}}, tS32, [&counter](TPSExec& e) {
    RegisterNativeMethod(e, &counter, "ADD", &Counter::Add);
  });
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.result, "5");
  EXPECT_EQ(counter.total, 5);
}

// --- Script procedures called from C++ -------------------------------------------

// An image with script procedures for the host to call:
//   1 P(a: Integer; b: String; c: Double; var d: Integer): d := a + 1000
//   2 function S: String = "hello"
//   3 function Big(x: Int64): Int64 = x * 2
//   4 procedure Fails: divides by zero
//   5 procedure CallsBack: calls the native CALLBACK
struct TCallable {
  TPSExec exec;
  // Natives are registered before LoadData because external procedures are bound while the image
  // loads; an unknown one would make the load fail.
  TCallable() {
    // The TPSExec* is supplied by the adapter, not by the script: CALLSBACK pushes no argument.
    // Through it the native enters the same machine again while the script that called it is still
    // running.
    RegisterNativeFunction(exec, "CALLBACK", +[](TPSExec* e) {
      PSCallMethod(e->GetProcedureAsMethod("FAILS"));
    });
    TPSImage img = StandardImage();
    // The one global variable, which FAILS uses as the operand of its division.
    img.Vars = {TPSImageVar{tS32, ""}};
    // Procedures are numbered in the order they are appended. The call in CALLSBACK and the ProcNo
    // expected by the tests depend on that order, so a new procedure belongs after the existing
    // ones.
    auto proc = [&img](std::string name, std::string decl, std::string code) {
      TPSImageProc p;
      p.Name = std::move(name);
      p.Decl = std::move(decl);
      p.Code = std::move(code);
      img.Procs.push_back(std::move(p));
    };
    // An empty main procedure takes number 0, so that P becomes number 1.
    proc("", "-1", A().Op(OpReturn).Done());
    // In Decl the result type comes first, -1 for none, then the parameters: @ marks a value and !
    // a var, each followed by its type index. Without a result, Param(1) is a and Param(4) is d;
    // the code copies a into d and adds 1000.
    proc("P", "-1 @5 @9 @7 !5",
         A().Op(OpAssign).Var(A::Param(4)).Var(A::Param(1))
             .Op(OpCalculate).U8(ocAdd).Var(A::Param(4)).ImmS32(1000).Op(OpReturn).Done());
    proc("S", "9", A().Op(OpAssign).Var(A::Param(1)).ImmStr("hello").Op(OpReturn).Done());
    // In a function Param(1) is the result and the arguments move up by one, so x is Param(2).
    proc("BIG", "13 @13",
         A().Op(OpAssign).Var(A::Param(1)).Var(A::Param(2))
             .Op(OpCalculate).U8(ocMul).Var(A::Param(1)).ImmS32(2).Op(OpReturn).Done());
    proc("FAILS", "-1",
         A().Op(OpAssign).Var(0).ImmS32(1).Op(OpCalculate).U8(ocDiv).Var(0).ImmS32(0).Op(OpReturn).Done());
    // 6 is the number of CALLBACK, the procedure appended last.
    proc("CALLSBACK", "-1", A().Op(OpCall).U32(6).Op(OpReturn).Done());
    TPSImageProc cb;
    cb.External = true;
    cb.Name = "CALLBACK";
    // The length is given explicitly since a string made from the literal "\0" would be empty.
    cb.Decl = std::string(1, '\0');
    img.Procs.push_back(cb);
    img.MainProc = 0;
    // ASSERT_TRUE cannot be used in a constructor, so a failed load is reported here and the test
    // still goes on.
    EXPECT_TRUE(exec.LoadData(PSWriteImage(img))) << RuntimeErrorToText(exec.ErrorCode, exec.ErrorParam);
  }
};

TEST(PSCallsFromNative, TypedArgumentsAndResults) {
  TCallable t;
  EXPECT_FALSE(t.exec.GetProcedureAsMethod("NOSUCH"));
  int32_t d = 0;
  // The lower-case name finds P, so the lookup ignores case. The int32_t variable d binds to the
  // var parameter, and 5 + 1000 comes back in it.
  PSCallMethod(t.exec.GetProcedureAsMethod("p"), 5, std::string("x"), 2.5, d);
  EXPECT_EQ(d, 1005);
  EXPECT_EQ(PSCallMethod<std::string>(t.exec.GetProcedureAsMethod("S")), "hello");
  // 2^40 doubled is 2^41, which would be lost if either the argument or the result went through 32
  // bits.
  EXPECT_EQ(PSCallMethod<int64_t>(t.exec.GetProcedureAsMethod("BIG"), int64_t(1) << 40),
            int64_t(1) << 41);
  // A finished call leaves the machine ready for the next one: status back to loaded, no cells on
  // the stack and no handler left behind.
  EXPECT_EQ(t.exec.Status, esLoaded);
  EXPECT_EQ(t.exec.Stack.Count(), 0);
  EXPECT_TRUE(t.exec.ExceptionHandlers.empty());
}

TEST(PSCallsFromNative, WrongCallsAreRefused) {
  TCallable t;
  TPSMethod p = t.exec.GetProcedureAsMethod("P");
  int32_t d = 0;
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  // The calls are wrapped in lambdas so that each runs inside the try block below and its
  // exception is matched to its own row.
  const Case cases[] = {
      {"too few arguments", [&] { PSCallMethod(p, 5, std::string("x"), 2.5); }},
      {"a value where a var is declared", [&] { PSCallMethod(p, 5, std::string("x"), 2.5, 7); }},
      {"a string for an integer", [&] { PSCallMethod(p, std::string("5"), std::string("x"), 2.5, d); }},
      {"a result from a procedure", [&] { PSCallMethod<int32_t>(t.exec.GetProcedureAsMethod("FAILS")); }},
      {"the nil method", [&] { PSCallMethod(TPSMethod{}); }},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what;
    } catch (const EPSException& e) {
      EXPECT_STREQ(e.what(), "Could not call proc") << c.what;
    }
  }
  // P would have stored a + 1000 in d, so the 0 shows that the refusal came before its code ran.
  EXPECT_EQ(d, 0);
}

TEST(PSCallsFromNative, ErrorsComeBackAsEPSException) {
  TCallable t;
  try {
    PSCallMethod(t.exec.GetProcedureAsMethod("FAILS"));
    ADD_FAILURE() << "no exception";
  } catch (const EPSException& e) {
    EXPECT_STREQ(e.what(), "divide by Zero");
    // FAILS is number 4, counting the empty main procedure as 0.
    EXPECT_EQ(e.ProcNo, 4);
    EXPECT_EQ(e.Exec, &t.exec);
  }
  // Unlike a call that succeeds, a failed one leaves the machine paused with its error code still
  // readable.
  EXPECT_EQ(t.exec.Status, esPaused);
  EXPECT_EQ(t.exec.ErrorCode, erDivideByZero);
  EXPECT_TRUE(t.exec.ExceptionHandlers.empty());

  // A callback that fails inside a native routine the script called is an
  // erCustomError of that script, with the callback's text.
  TCallable u;
  try {
    PSCallMethod(u.exec.GetProcedureAsMethod("CALLSBACK"));
    ADD_FAILURE() << "no exception";
  } catch (const EPSException& e) {
    EXPECT_STREQ(e.what(), "divide by Zero");
  }
  // The outer script does not get erDivideByZero: the exception passed through native code on its
  // way, and the original error survives as text in ErrorParam.
  EXPECT_EQ(u.exec.ErrorCode, erCustomError);
  EXPECT_EQ(u.exec.ErrorParam, "divide by Zero");
}

}  // namespace
}  // namespace quarn::test
