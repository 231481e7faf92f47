// The interpreter on assembled images: instructions, operands, calls, try
// frames and the errors of damaged code.
#include <gtest/gtest.h>

#include "base/i_system.h"
#include "ps_runtime_fixture.h"
#include "scriptlang/ps_runtime.h"

namespace quarn::test {
namespace {

using namespace psvm;
using A = TCodeAsm;

// An image of the standard types with the given globals and procedures;
// procedure 0 is the main procedure unless told otherwise.
struct TProgram {
  // Starting from the standard types keeps type numbers such as tS32 and tString valid in code
  // operands and in the globals added below.
  TPSImage img = StandardImage();
  TPSExec exec;

  // Numbers run from 0 in the order of the calls, so a case that starts with Global(tS32) gets
  // global 0, the one Int(0) reads after the run.
  uint32_t Global(uint32_t type) {
    img.Vars.push_back(TPSImageVar{type, ""});
    return static_cast<uint32_t>(img.Vars.size() - 1);
  }
  // Shares one numbering with Native, in the order of the calls. Code may call a procedure by
  // number before it has been added, so changing the order of additions changes what OpCall
  // reaches.
  uint32_t Proc(const std::string& code, const std::string& name = "", const std::string& decl = "-1") {
    TPSImageProc p;
    p.Name = name;
    p.Decl = decl;
    p.Code = code;
    img.Procs.push_back(std::move(p));
    return static_cast<uint32_t>(img.Procs.size() - 1);
  }
  // The declaration of a native procedure is its mode string. The name must match an entry
  // registered with AddNativeEntry before Load, since loading fails on an import that nothing
  // binds.
  uint32_t Native(const std::string& name, const std::string& mode) {
    TPSImageProc p;
    p.External = true;
    p.Name = name;
    p.Decl = mode;
    img.Procs.push_back(std::move(p));
    return static_cast<uint32_t>(img.Procs.size() - 1);
  }
  // Serialises the image and loads the bytes, so globals, procedures and native entries must be in
  // place before this call. Later changes to img don't reach the executor.
  bool Load(int32_t main = 0) {
    img.MainProc = main;
    return exec.LoadData(PSWriteImage(img));
  }
  // Reads the executor's own cell, not the image, so it is of use only after a successful Load.
  TPSTypedCell* G(uint32_t n) { return exec.GetGlobalVariable(static_cast<int32_t>(n)); }
  // Reads by the cell's own type, which lets the byte case check a tU8 global with the same call
  // as the tS32 ones.
  int32_t Int(uint32_t n) { return GetValueInt(G(n)->Data(), G(n)->FType); }
  // Gives an empty text for erNoError, so it can be streamed into an assertion whether or not the
  // run failed.
  std::string Error() const {
    return exec.ErrorCode == erNoError ? "" : RuntimeErrorToText(exec.ErrorCode, exec.ErrorParam);
  }
};

// --- Instructions and operands -------------------------------------------------

struct InstrCase {
  const char* what;
  // Builds the program (globals 0.. as the case declares) and its main code.
  std::function<void(TProgram&, A&)> build;
  uint8_t error;          // expected ErrorCode after Run
  int32_t want;           // expected value of global 0 (tS32) when checked
  // Cleared where global 0 is a string, currency or Variant, whose content is not compared as an
  // integer.
  bool checkGlobal = true;
};

// Each case runs in a program of its own. A case that fails stops at the faulty instruction, so
// the expected value of global 0 is whatever the instructions before it had stored.
TEST(PSInterp, InstructionsAndOperands) {
  const InstrCase cases[] = {
      {"assign and calculate",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         a.Op(OpAssign).Var(0).ImmS32(40).Op(OpCalculate).U8(ocAdd).Var(0).ImmS32(2);
       },
       erNoError, 42},
      {"calculate on a byte wraps at its width",
       [](TProgram& p, A& a) {
         uint32_t b = p.Global(tU8);
         p.Global(tS32);
         // 255 + 2 is 257, of which the byte keeps the low eight bits: 1.
         a.Op(OpAssign).Var(b).Imm(tU8, "\xFF").Op(OpCalculate).U8(ocAdd).Var(b).ImmS32(2);
       },
       erNoError, 1},
      {"division by zero",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         // The failed division leaves its destination alone, so global 0 still holds the 7
         // assigned before.
         a.Op(OpAssign).Var(0).ImmS32(7).Op(OpCalculate).U8(ocDiv).Var(0).ImmS32(0);
       },
       erDivideByZero, 7},
      {"the most negative integer divided by -1",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         // The quotient would be 2147483648, one more than a 32-bit signed integer can hold. The
         // interpreter reports it with the code for division by zero and leaves the destination
         // unchanged.
         a.Op(OpAssign).Var(0).ImmS32(INT32_MIN).Op(OpCalculate).U8(ocDiv).Var(0).ImmS32(-1);
       },
       erDivideByZero, INT32_MIN},
      {"an immediate as destination",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         a.Op(OpAssign).ImmS32(1).ImmS32(2);
       },
       erInvalidOpcodeParameter, 0},
      {"OpJumpIfTrue with offset 0 goes on after its operand",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         // The offset is stored before the condition operand but counts from the end of that
         // operand. Offset 0 therefore means the next instruction, and the assignment runs whether
         // or not the jump is taken.
         a.Op(OpJumpIfTrue).S32(0).ImmS32(1).Op(OpAssign).Var(0).ImmS32(5);
       },
       erNoError, 5},
      {"OpJumpIfFalse skips when zero",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         // The 9 is the size of the operand between the offset field and the point the jump counts
         // from: one kind byte, four bytes of type number and four of value. The label lands on
         // the OpReturn that the loop below appends.
         a.Op(OpJumpIfFalse).To("end", 9).ImmS32(0).Op(OpAssign).Var(0).ImmS32(5).Label("end");
       },
       erNoError, 0},
      {"a jump on a string",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         a.Op(OpJumpIfTrue).S32(0).ImmStr("x");
       },
       erInvalidType, 0},
      {"an empty string immediate",
       [](TProgram& p, A& a) {
         uint32_t s = p.Global(tString);
         a.Op(OpAssign).Var(s).ImmStr("");
       },
       erNoError, 0, false},
      {"an immediate currency",
       [](TProgram& p, A& a) {
         p.Global(tCurrency);
         // All eight bytes of the value are present, so the error comes from the type and not from
         // missing data.
         a.Op(OpAssign).Var(0).Imm(tCurrency, std::string(8, '\0'));
       },
       erInvalidType, 0, false},
      {"an immediate Variant",
       [](TProgram& p, A& a) {
         p.Global(tVariant);
         a.Op(OpAssign).Var(0).Imm(tVariant, std::string(16, '\0'));
       },
       erInvalidType, 0, false},
      {"an immediate of a type number past the types",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         // Types are numbered from 0, so the type count itself is the first number that names
         // none.
         a.Op(OpAssign).Var(0).Imm(kTestTypeCount, "1234");
       },
       erInvalidType, 0},
      {"an immediate cut short",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         // The operand is written by hand: kind 1, the type number, then a string length of 100
         // with three characters behind it. Even with the appended OpReturn the code ends long
         // before the announced length.
         a.Op(OpAssign).Var(0).U8(1).U32(tString).U32(100).Raw("abc");
       },
       erOutOfRange, 0},
      {"an operand kind above 3",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         // Four bytes follow the kind, as a plain variable operand would have, so the kind byte is
         // what gets refused.
         a.Op(OpAssign).Var(0).U8(4).U32(0);
       },
       erInvalidOpcodeParameter, 0},
      {"a global past the globals",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         // Global 0 is the only one here, so number 1 equals the count and is the first invalid
         // number.
         a.Op(OpAssign).Var(1).ImmS32(1);
       },
       erOutOfGlobalVarsRange, 0},
      {"a frame reference outside the stack",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         // The main procedure has pushed nothing, so there is no stack item for this reference to
         // name.
         a.Op(OpAssign).Var(0).Var(A::Param(5));
       },
       erOutOfStackRange, 0},
      {"static array with start index 5: index 0 is the first element",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         uint32_t arr = p.Global(tStatic3S32);
         // The index in an operand counts elements from 0 and ignores the type's start index. If 5
         // were subtracted first, index 0 would fall outside the array.
         a.Op(OpAssign).Idx(arr, 0).ImmS32(9).Op(OpAssign).Var(0).Idx(arr, 0);
       },
       erNoError, 9},
      {"static array index equal to the element count",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         uint32_t arr = p.Global(tStatic3S32);
         // With three elements the valid indexes are 0 to 2, so 3 is the first one refused.
         a.Op(OpAssign).Idx(arr, 3).ImmS32(9);
       },
       erOutOfRange, 0},
      {"a byte index of -1 is compared unsigned",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         uint32_t arr = p.Global(tStatic3S32);
         uint32_t i = p.Global(tS8);
         // The byte 0xFF in a tS8 variable is -1. Taken as unsigned it is far above the element
         // count, so one upper bound check also catches negative indexes; a signed comparison
         // would let -1 through to memory before the array.
         a.Op(OpAssign).Var(i).Imm(tS8, "\xFF").Op(OpAssign).VIdx(arr, i).ImmS32(1);
       },
       erOutOfRange, 0},
      {"a string index variable",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         uint32_t arr = p.Global(tStatic3S32);
         uint32_t i = p.Global(tString);
         a.Op(OpAssign).VIdx(arr, i).ImmS32(1);
       },
       erTypeMismatch, 0},
      {"record fields by index; a field past the last",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         uint32_t r = p.Global(tRecInts);
         // Field 1 is written and read back before field 2 fails, which is why global 0 ends as 4
         // although the run reports an error.
         a.Op(OpAssign).Idx(r, 1).ImmS32(4).Op(OpAssign).Var(0).Idx(r, 1).Op(OpAssign).Idx(r, 2)
             .ImmS32(0);
       },
       erOutOfRange, 4},
      {"indexing an integer",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         a.Op(OpAssign).Idx(0, 0).ImmS32(1);
       },
       erInvalidType, 0},
      {"a dynamic array element past the length",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         uint32_t arr = p.Global(tArrS32);
         // A new dynamic array has length 0, so even index 0 is past its end.
         a.Op(OpAssign).Idx(arr, 0).ImmS32(1);
       },
       erOutOfRange, 0},
      {"OpBoolNot on 5, 0 and a byte of 255",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         uint32_t z = p.Global(tS32);
         uint32_t b = p.Global(tU8);
         // The not is logical, not bitwise: 5 becomes 0, 0 becomes 1 and 255 becomes 0. The sums
         // below fold the three results into global 0: 0 + 0, then 1 * 10, then 0 + 10 gives 10. A
         // bitwise not would give other numbers.
         a.Op(OpAssign).Var(0).ImmS32(5).Op(OpBoolNot).Var(0).Op(OpBoolNot).Var(z)
             .Op(OpAssign).Var(b).Imm(tU8, "\xFF").Op(OpBoolNot).Var(b)
             .Op(OpCalculate).U8(ocAdd).Var(0).Var(b)      // 0 + 0
             .Op(OpCalculate).U8(ocMul).Var(z).ImmS32(10)  // 1 * 10
             .Op(OpCalculate).U8(ocAdd).Var(0).Var(z);
       },
       erNoError, 10},
      {"OpNegate and OpBitNot",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         // 5 is negated to -5, and inverting the bits of -5 gives 4.
         a.Op(OpAssign).Var(0).ImmS32(5).Op(OpNegate).Var(0).Op(OpBitNot).Var(0);
       },
       erNoError, 4},
      {"OpNegate on a string",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         uint32_t s = p.Global(tString);
         a.Op(OpNegate).Var(s);
       },
       erTypeMismatch, 0},
      {"OpIncrement wraps a byte of 255",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         uint32_t b = p.Global(tU8);
         // 255 + 1 wraps to 0 in the byte. The 0 is copied to the signed global and decremented
         // there to -1, which shows that the wrap follows the width of the variable.
         a.Op(OpAssign).Var(b).Imm(tU8, "\xFF").Op(OpIncrement).Var(b).Op(OpAssign).Var(0).Var(b)
             .Op(OpDecrement).Var(0);
       },
       erNoError, -1},
      {"OpIncrement on an immediate",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         a.Op(OpIncrement).ImmS32(1);
       },
       erInvalidOpcodeParameter, 0},
      {"OpSetFlag inverted on a zero word, then OpJumpIfFlag",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         // The byte after the operand asks for inversion, so a zero word sets the flag and the
         // jump is taken. The OpReturn keeps the path without a jump from running into the label,
         // so 1 and 2 tell the two paths apart.
         a.Op(OpSetFlag).Imm(tU16, std::string(2, '\0')).U8(1).Op(OpJumpIfFlag).To("set")
             .Op(OpAssign).Var(0).ImmS32(1).Op(OpReturn).Label("set").Op(OpAssign).Var(0).ImmS32(2);
       },
       erNoError, 2},
      {"compare into a byte",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         uint32_t b = p.Global(tBoolean);
         // The comparison stores its result in the destination operand, converted to that type: 1
         // < 2 gives 1 in the byte, which is then widened into global 0.
         a.Op(OpCompare).U8(ccLess).Var(b).ImmS32(1).ImmS32(2).Op(OpAssign).Var(0).Var(b);
       },
       erNoError, 1},
      {"OpPop on an empty stack",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         a.Op(OpPop);
       },
       erOutOfStackRange, 0},
      {"OpPopJump with nothing above the frame pops nothing",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         // The missing item is detected before the jump, so offset 0 does not hide the error.
         a.Op(OpPopJump).S32(0);
       },
       erOutOfStackRange, 0},
      {"OpPop2Jump with one item",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         // One item is on the stack but the instruction needs two, so it fails instead of popping
         // the one it has.
         a.Op(OpPushType).U32(tS32).Op(OpPop2Jump).S32(0);
       },
       erOutOfStackRange, 0},
      {"OpPopJump pops and jumps",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         // The error is the proof here. The last OpPop can fail only if OpPopJump has removed the
         // single item, and global 0 stays 0 only if the jump has skipped the assignment.
         a.Op(OpPushType).U32(tS32).Op(OpPopJump).To("x").Op(OpAssign).Var(0).ImmS32(1)
             .Label("x").Op(OpPop);
       },
       erOutOfStackRange, 0},
      {"an invalid opcode",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         a.Op(10);
       },
       erInvalidOpcode, 0},
      {"running off the end of the code",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         // The jump itself succeeds, and the error arises when the next instruction would be
         // fetched from beyond the code.
         a.Op(OpNop).Op(OpJump).S32(100);
       },
       erOutOfRange, 0},
      {"OpPushType of a bad type",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         a.Op(OpPushType).U32(9999);
       },
       erInvalidType, 0},
      {"a call past the procedures",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         a.Op(OpCall).U32(77);
       },
       erOutOfProcRange, 0},
      {"a pointer instruction on an integer",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         // The destination must be of a pointer type; the integer in global 0 is refused before
         // anything is stored.
         a.Op(OpSetPointer).Var(0).Var(0);
       },
       erInvalidOpcodeParameter, 0},
      {"a nil pointer dereferenced",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         uint32_t ptr = p.Global(tPointer);
         // A pointer global starts as nil. Using it as a plain operand dereferences it, so reading
         // it is enough to raise the error.
         a.Op(OpAssign).Var(0).Var(ptr);
       },
       erNullPointerException, 0},
      {"a pointer set to a global writes through",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         uint32_t ptr = p.Global(tPointer);
         // OpSetPointer stores where global 0 is, while OpAssign on the same pointer writes to the
         // target. 33 therefore arrives in global 0.
         a.Op(OpSetPointer).Var(ptr).Var(0).Op(OpAssign).Var(ptr).ImmS32(33);
       },
       erNoError, 33},
      {"a pointer to a copy does not write through",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         uint32_t ptr = p.Global(tPointer);
         // The copy is taken while global 0 is 3, and the 4 goes into the copy. The product is 12;
         // had the write reached global 0 as well, it would be 4 * 4 = 16.
         a.Op(OpAssign).Var(0).ImmS32(3).Op(OpPointToCopy).Var(ptr).Var(0)
             .Op(OpAssign).Var(ptr).ImmS32(4)
             .Op(OpCalculate).U8(ocMul).Var(0).Var(ptr);  // 3 * 4
       },
       erNoError, 12},
      {"a pointer that owned a copy is re-targeted without losing it",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         uint32_t s = p.Global(tString);
         uint32_t ptr = p.Global(tPointer);
         // The pointer first owns a copy of type string and is then aimed at an integer global.
         // The last assignment must go by the type of the new target, which gives 8.
         a.Op(OpAssign).Var(s).ImmStr("a heap copy of a string").Op(OpPointToCopy).Var(ptr).Var(s)
             .Op(OpSetPointer).Var(ptr).Var(0).Op(OpAssign).Var(ptr).ImmS32(8);
       },
       erNoError, 8},
      {"a pointer into its own copy survives the copy's owner",
       [](TProgram& p, A& a) {
         p.Global(tS32);
         uint32_t r = p.Global(tRecStrVar);
         uint32_t own = p.Global(tPointer);
         uint32_t ref = p.Global(tPointer);
         // The record copy has to live as long as a pointer refers into it, not as long as the
         // pointer that made it. The comparison reads the string through ref after own has moved
         // on, and stores 1 when it is intact.
         a.Op(OpAssign).Idx(r, 0).ImmStr("kept alive").Op(OpPointToCopy).Var(own).Var(r)
             .Op(OpSetPointer).Var(ref).Var(own)   // ref into own's copy
             .Op(OpSetPointer).Var(own).Var(0)     // own lets its copy go
             .Op(OpCompare).U8(ccEqual).Var(0).Idx(ref, 0).ImmStr("kept alive");
       },
       erNoError, 1},
  };
  for (const InstrCase& c : cases) {
    TProgram p;
    A code;
    c.build(p, code);
    // The OpReturn ends the cases that run to their end and is the landing place of labels put
    // last. The main procedure is added after build, and gets number 0 because no case adds a
    // procedure.
    p.Proc(code.Done() + char(OpReturn));
    // Loading must succeed even for the damaged cases: the faults lie inside the code bytes and
    // come to light only when they are executed.
    ASSERT_TRUE(p.Load()) << c.what << ": " << p.Error();
    bool ok = p.exec.Run();
    // Run reports success exactly when no error code is expected.
    EXPECT_EQ(ok, c.error == erNoError) << c.what;
    EXPECT_EQ(p.exec.ErrorCode, c.error) << c.what << ": " << p.Error();
    // Temporaries made while operands are decoded must be released on the error paths too.
    EXPECT_EQ(p.exec.TempStack.Count(), 0) << c.what;
    if (c.checkGlobal) {
      EXPECT_EQ(p.Int(0), c.want) << c.what;
    }
    // An error leaves the executor in esPaused, and a normal end returns it to esLoaded, ready for
    // another run.
    EXPECT_EQ(p.exec.Status, c.error == erNoError ? esLoaded : esPaused) << c.what;
  }
}

// --- Runs, calls and frames ------------------------------------------------

TEST(PSInterp, MainProcedureMissingOrNative) {
  {
    TProgram p;
    p.Proc(A().Op(OpReturn).Done());
    // Main procedure -1 means that there is none. Such an image loads, and Run then refuses
    // without setting an error code.
    ASSERT_TRUE(p.Load(-1));
    EXPECT_FALSE(p.exec.Run());
    EXPECT_EQ(p.exec.ErrorCode, erNoError);
  }
  {
    TProgram p;
    p.exec.AddNativeEntry("N", [](TPSExec*, TPSExternalProcRec*, TPSStack*, TPSStack*) { return true; },
                          nullptr, nullptr);
    p.Native("N", std::string(1, '\0'));
    // The loader accepts a native main procedure, so the mistake shows only at Run, as
    // erNoMainProc with the status still esLoaded.
    ASSERT_TRUE(p.Load(0));
    EXPECT_FALSE(p.exec.Run());
    EXPECT_EQ(p.exec.ErrorCode, erNoMainProc);
    EXPECT_EQ(p.exec.Status, esLoaded);
  }
}

// A function Twice(x): Result := x * 2, called with a value and with a var
// parameter; locals pushed and the stack empty afterwards.
TEST(PSInterp, CallsParametersAndResults) {
  TProgram p;
  uint32_t g = p.Global(tS32);
  uint32_t h = p.Global(tS32);
  // main: push h (param), push result, call, g := result, pop, pop
  A main;
  // Items are numbered from the frame's base: Local(1) is the copy of h and Local(2) the result
  // slot, read after the call and before the two pops. OpPushReference then hands over h itself,
  // so the increment in the callee turns 21 into 22.
  main.Op(OpAssign).Var(h).ImmS32(21)
      .Op(OpPush).Var(h).Op(OpPushType).U32(tS32).Op(OpCall).U32(1)
      .Op(OpAssign).Var(g).Var(A::Local(2)).Op(OpPop).Op(OpPop)
      // Bump(var h)
      .Op(OpPushReference).Var(h).Op(OpCall).U32(2).Op(OpPop).Op(OpReturn);
  p.Proc(main.Done());
  A twice;
  // Parameters count downwards from the return address: Param(1) is the item pushed last, the
  // result slot, and Param(2) is the value 21. The local doubles it to 42 before it is copied to
  // the result. The function doesn't pop its local; the return drops it.
  twice.Op(OpPushType).U32(tS32)  // a local
      .Op(OpAssign).Var(A::Local(1)).Var(A::Param(2))
      .Op(OpCalculate).U8(ocMul).Var(A::Local(1)).ImmS32(2)
      .Op(OpAssign).Var(A::Param(1)).Var(A::Local(1)).Op(OpReturn);
  p.Proc(twice.Done(), "TWICE", "5 @5");
  // Param(1) is a reference here, so the increment passes through to the caller's variable.
  p.Proc(A().Op(OpIncrement).Var(A::Param(1)).Op(OpReturn).Done(), "BUMP", "-1 !5");
  ASSERT_TRUE(p.Load());
  ASSERT_TRUE(p.exec.Run()) << p.Error();
  EXPECT_EQ(p.Int(g), 42);
  EXPECT_EQ(p.Int(h), 22);
  // Zero items shows that the return discarded the callee's local, since the main procedure pops
  // only what it pushed itself.
  EXPECT_EQ(p.exec.Stack.Count(), 0);
  EXPECT_EQ(p.exec.Status, esLoaded);
}

TEST(PSInterp, ReturnAddressItemIsGuarded) {
  TProgram p;
  uint32_t g = p.Global(tS32);
  p.Proc(A().Op(OpCall).U32(1).Op(OpReturn).Done());
  // 0x60000000 designates the return address itself: readable as an item,
  // but it is no integer, and it cannot be popped.
  p.Proc(A().Op(OpAssign).Var(g).Var(A::Local(0)).Done());
  p.Proc(A().Op(OpPop).Done());
  ASSERT_TRUE(p.Load());
  EXPECT_FALSE(p.exec.Run());
  // The item is found, so the error must be another one than a stack range error. Which one is
  // left open.
  EXPECT_NE(p.exec.ErrorCode, erOutOfStackRange);

  // The second program calls a procedure that pops at once, with nothing but the return address
  // above the caller's items.
  TProgram q;
  q.Global(tS32);
  q.Proc(A().Op(OpCall).U32(1).Done());
  q.Proc(A().Op(OpPop).Done());
  ASSERT_TRUE(q.Load());
  EXPECT_FALSE(q.exec.Run());
  EXPECT_EQ(q.exec.ErrorCode, erOutOfStackRange);
  EXPECT_EQ(q.exec.Stack.Count(), 1);  // the return address is still there
}

// try ... finally with an exit inside the try block: the finally block runs,
// then the return completes.
TEST(PSInterp, ReturnInsideTryRunsFinally) {
  TProgram p;
  uint32_t g = p.Global(tS32);
  // The multiplication after the call shows that the return really arrived here once the finally
  // block was done.
  p.Proc(A().Op(OpCall).U32(1).Op(OpCalculate).U8(ocMul).Var(g).ImmS32(10).Op(OpReturn).Done());
  A f;
  // The four offsets are finally, except, second finally and end, with -1 for a block that is
  // absent. They count from the end of the instruction, so the first is given the 12 bytes of the
  // three offsets after it. The end of the finally block completes the pending return, so the 77
  // at the end label is not assigned.
  f.Op(OpPushExceptionFrame).To("fin", 12).S32(-1).S32(-1).To("end")
      .Op(OpAssign).Var(g).ImmS32(1).Op(OpReturn)
      .Op(OpAssign).Var(g).ImmS32(99)  // never reached
      .Op(OpPopExceptionFrame).U8(ExBlockTry)
      .Label("fin").Op(OpCalculate).U8(ocAdd).Var(g).ImmS32(2).Op(OpPopExceptionFrame).U8(ExBlockFinally)
      .Label("end").Op(OpAssign).Var(g).ImmS32(77).Op(OpReturn);
  p.Proc(f.Done(), "F");
  ASSERT_TRUE(p.Load());
  ASSERT_TRUE(p.exec.Run()) << p.Error();
  EXPECT_EQ(p.Int(g), 30);  // (1 + 2) * 10
  // A return out of a try block has to take its frame off the handler list, or a later error would
  // jump into a procedure that has already ended.
  EXPECT_TRUE(p.exec.ExceptionHandlers.empty());
}

// An error inside a try block with an except and a second finally block: the
// except block sees the error, the second finally runs, the run goes on.
// An error in a finally-only frame is raised again at the frame's end and
// taken by the outer frame.
TEST(PSInterp, TryFramesUnwindErrors) {
  TProgram p;
  uint32_t g = p.Global(tS32);
  uint32_t e = p.Global(tS32);
  A m;
  // Traced through g: the called procedure leaves 11, the except block makes it 111 and stores 1
  // in e as the two match, the second finally makes it 1111, and the code after the frame 11111.
  // Each digit stands for one block, so a block that is skipped or run twice changes the sum.
  m.Op(OpPushExceptionFrame).S32(-1).To("exc", 8).To("fin2", 4).To("end")
      // an inner frame with a finally block only, in a called procedure
      .Op(OpCall).U32(1)
      .Op(OpPopExceptionFrame).U8(ExBlockTry)
      .Label("exc").Op(OpCalculate).U8(ocAdd).Var(g).ImmS32(100)
      .Op(OpCompare).U8(ccEqual).Var(e).Var(g).ImmS32(111)
      .Op(OpPopExceptionFrame).U8(ExBlockExcept)
      .Label("fin2").Op(OpCalculate).U8(ocAdd).Var(g).ImmS32(1000).Op(OpPopExceptionFrame).U8(ExBlockSecondFinally)
      .Label("end").Op(OpCalculate).U8(ocAdd).Var(g).ImmS32(10000).Op(OpReturn);
  p.Proc(m.Done());
  A f;
  // The division of the local by zero enters the finally block, which sets g to 11. At the end of
  // that block the error is raised again, so the -5 at the end label is skipped and the caller's
  // except block takes over.
  f.Op(OpPushType).U32(tS32).Op(OpPushExceptionFrame).To("fin", 12).S32(-1).S32(-1).To("end")
      .Op(OpCalculate).U8(ocDiv).Var(A::Local(1)).ImmS32(0)
      .Op(OpPopExceptionFrame).U8(ExBlockTry)
      .Label("fin").Op(OpAssign).Var(g).ImmS32(11).Op(OpPopExceptionFrame).U8(ExBlockFinally)
      .Label("end").Op(OpAssign).Var(g).ImmS32(-5).Op(OpReturn);
  p.Proc(f.Done(), "F");
  ASSERT_TRUE(p.Load());
  ASSERT_TRUE(p.exec.Run()) << p.Error();
  EXPECT_EQ(p.Int(g), 11111);
  EXPECT_EQ(p.Int(e), 1);
  EXPECT_TRUE(p.exec.ExceptionHandlers.empty());
  // The failing procedure did not return normally, so unwinding has to remove its local and its
  // return address.
  EXPECT_EQ(p.exec.Stack.Count(), 0);
}

// An error in a second finally block entered at the end of the try block goes
// outwards instead of entering that block again.
TEST(PSInterp, ErrorInSecondFinallyGoesOutwards) {
  TProgram p;
  uint32_t g = p.Global(tS32);
  A m;
  // The try block is empty, so its end passes over the except block and goes straight to the
  // second finally.
  m.Op(OpPushExceptionFrame).S32(-1).To("exc", 8).To("fin2", 4).To("end")
      .Op(OpPopExceptionFrame).U8(ExBlockTry)
      .Label("exc").Op(OpPopExceptionFrame).U8(ExBlockExcept)
      .Label("fin2").Op(OpIncrement).Var(g).Op(OpCalculate).U8(ocDiv).Var(g).ImmS32(0)
      .Op(OpPopExceptionFrame).U8(ExBlockSecondFinally)
      .Label("end").Op(OpReturn);
  p.Proc(m.Done());
  ASSERT_TRUE(p.Load());
  EXPECT_FALSE(p.exec.Run());
  EXPECT_EQ(p.exec.ErrorCode, erDivideByZero);
  // One increment means the block was entered once; entering it again after its own error would
  // give 2 or more.
  EXPECT_EQ(p.Int(g), 1);
}

// Step hook, Pause and Stop from native routines, resuming from esPaused.
TEST(PSInterp, StepHookPauseStopAndResume) {
  {  // an endless OpJump -5 ends through the step hook
    TProgram p;
    p.Global(tS32);
    // The instruction takes five bytes, one for the opcode and four for the offset, and the offset
    // counts from its end. -5 leads back to the opcode itself.
    p.Proc(A().Op(OpJump).S32(-5).Done());
    ASSERT_TRUE(p.Load());
    int steps = 0;
    // The hook is called once per instruction, which makes it the way to interrupt a script that
    // has no native calls. The thousandth call ends this one.
    p.exec.OnStep = [&steps](TPSExec* e) {
      if (++steps == 1000) e->Stop();
    };
    // Stop counts as a regular end: Run returns true and the status goes back to esLoaded.
    EXPECT_TRUE(p.exec.Run());
    EXPECT_EQ(steps, 1000);
    EXPECT_EQ(p.exec.Status, esLoaded);
  }
  {  // Pause from a native routine, then Run resumes after the call
    TProgram p;
    uint32_t g = p.Global(tS32);
    p.exec.AddNativeEntry("PAUSE", [](TPSExec* e, TPSExternalProcRec*, TPSStack*, TPSStack*) {
      e->Pause();
      return true;
    }, nullptr, nullptr);
    p.exec.AddNativeEntry("STOP", [](TPSExec* e, TPSExternalProcRec*, TPSStack*, TPSStack*) {
      e->Stop();
      return true;
    }, nullptr, nullptr);
    // The value of g marks how far the script got: 1 before PAUSE, 2 after resuming, and 3 only if
    // STOP failed to end it. The item pushed before STOP gives the stack something to be cleared
    // of.
    p.Proc(A().Op(OpAssign).Var(g).ImmS32(1).Op(OpCall).U32(1).Op(OpAssign).Var(g).ImmS32(2)
               .Op(OpPushType).U32(tS32).Op(OpCall).U32(2).Op(OpAssign).Var(g).ImmS32(3).Op(OpReturn).Done());
    p.Native("PAUSE", std::string(1, '\0'));
    p.Native("STOP", std::string(1, '\0'));
    ASSERT_TRUE(p.Load());
    // Run also returns true for a pause, so the status is what tells a paused script from a
    // finished one.
    EXPECT_TRUE(p.exec.Run());
    EXPECT_EQ(p.exec.Status, esPaused);
    EXPECT_EQ(p.Int(g), 1);
    EXPECT_TRUE(p.exec.Run());  // resumes; STOP ends it and empties the stack
    EXPECT_EQ(p.Int(g), 2);
    EXPECT_EQ(p.exec.Status, esLoaded);
    EXPECT_EQ(p.exec.Stack.Count(), 0);
    // Run re-entered while running only says no.
    p.exec.Status = esRunning;
    EXPECT_FALSE(p.exec.Run());
    // The running state was set by hand, so it is put back before the executor is destroyed.
    p.exec.Status = esLoaded;
  }
}

TEST(PSInterp, NativeFailuresBecomeErrors) {
  struct Case {
    const char* what;
    TPSProcHandler handler;
    uint8_t code;
    const char* text;
  };
  const Case cases[] = {
      {"division by zero raised natively",
       [](TPSExec*, TPSExternalProcRec*, TPSStack*, TPSStack*) -> bool {
         // This exception type maps to the script's own division error, so the text is the
         // standard one and the native message is dropped.
         throw EPSDivByZero("Division by zero");
       },
       erDivideByZero, "divide by Zero"},
      {"another native exception",
       [](TPSExec*, TPSExternalProcRec*, TPSStack*, TPSStack*) -> bool {
         throw std::runtime_error("bad thing");
       },
       erException, "Exception: bad thing"},
      {"a failure without an error",
       [](TPSExec*, TPSExternalProcRec*, TPSStack*, TPSStack*) { return false; },
       erCouldNotCallProc, "Could not call proc"},
      {"a failure after raising its own error",
       [](TPSExec* e, TPSExternalProcRec*, TPSStack*, TPSStack*) {
         // The error raised here must survive the false result, which would otherwise be reported
         // as erCouldNotCallProc.
         e->RaiseCodeParam(erCustomError, "mine");
         return false;
       },
       erCustomError, "mine"},
      {"a script error carried through native code",
       [](TPSExec* e, TPSExternalProcRec*, TPSStack*, TPSStack*) -> bool {
         // The message travels on as the parameter of a custom error, without the "Exception: "
         // that is put before other native exceptions.
         throw EPSException("from a callback", e, 7, 3);
       },
       erCustomError, "from a callback"},
  };
  for (const Case& c : cases) {
    TProgram p;
    p.Global(tS32);
    p.exec.AddNativeEntry("N", c.handler, nullptr, nullptr);
    // No OpReturn is needed, as the call fails in each case and nothing after it would run.
    p.Proc(A().Op(OpCall).U32(1).Done());
    p.Native("N", std::string(1, '\0'));
    ASSERT_TRUE(p.Load());
    EXPECT_FALSE(p.exec.Run()) << c.what;
    EXPECT_EQ(p.exec.ErrorCode, c.code) << c.what;
    EXPECT_EQ(p.Error(), c.text) << c.what;
  }
  // A fatal error raised natively ends the program: it leaves the run, also
  // from inside a try block with an except, and no script error is set.
  for (const bool guarded : {false, true}) {
    TProgram f;
    f.Global(tS32);
    f.exec.AddNativeEntry("N", [](TPSExec*, TPSExternalProcRec*, TPSStack*, TPSStack*) -> bool {
      throw TFatalError("the level cannot be loaded");
    }, nullptr, nullptr);
    A body;
    // The except block would catch a script error. Both variants make the same call, so the frame
    // is the one difference between them.
    if (guarded) body.Op(OpPushExceptionFrame).S32(-1).To("exc", 8).S32(-1).To("end");
    body.Op(OpCall).U32(1);
    if (guarded)
      body.Op(OpPopExceptionFrame).U8(ExBlockTry).Label("exc").Op(OpPopExceptionFrame).U8(ExBlockExcept)
          .Label("end").Op(OpReturn);
    f.Proc(body.Done());
    f.Native("N", std::string(1, '\0'));
    ASSERT_TRUE(f.Load());
    EXPECT_THROW(f.exec.Run(), TFatalError) << guarded;
  }
  // A failure inside a try block with an except: taken once, not twice.
  TProgram p;
  uint32_t g = p.Global(tS32);
  p.exec.AddNativeEntry("N", [](TPSExec* e, TPSExternalProcRec*, TPSStack*, TPSStack*) {
    e->RaiseCodeParam(erCustomError, "mine");
    return false;
  }, nullptr, nullptr);
  A m;
  // The native routine reports its failure twice, by raising an error and by returning false. One
  // increment in the except block and one after it give 2; handling both reports would give 3.
  m.Op(OpPushExceptionFrame).S32(-1).To("exc", 8).S32(-1).To("end").Op(OpCall).U32(1)
      .Op(OpPopExceptionFrame).U8(ExBlockTry)
      .Label("exc").Op(OpIncrement).Var(g).Op(OpPopExceptionFrame).U8(ExBlockExcept)
      .Label("end").Op(OpIncrement).Var(g).Op(OpReturn);
  p.Proc(m.Done());
  p.Native("N", std::string(1, '\0'));
  ASSERT_TRUE(p.Load());
  EXPECT_TRUE(p.exec.Run()) << p.Error();
  EXPECT_EQ(p.Int(g), 2);
}

// Endless recursion ends the script at the stack limit.
TEST(PSInterp, StackLimitEndsEndlessRecursion) {
  TProgram p;
  p.Global(tS32);
  p.Proc(A().Op(OpCall).U32(1).Done());
  // Each level adds a string item and a return address and never gets to a return, so the stack
  // grows until the limit is met.
  p.Proc(A().Op(OpPushType).U32(tString).Op(OpCall).U32(1).Done(), "R");
  ASSERT_TRUE(p.Load());
  p.exec.StackLimit = 1 << 20;
  EXPECT_FALSE(p.exec.Run());
  EXPECT_EQ(p.exec.ErrorCode, erOutOfMemory);
  // The limit is tested before the stack grows, so the length does not pass 1048576 even at the
  // moment of failure.
  EXPECT_LE(p.exec.Stack.DataLength(), 1 << 20);
}

// A reference to a stack cell that has been popped reads as nil.
TEST(PSInterp, NoReferenceOutlivesItsCell) {
  TProgram p;
  uint32_t g = p.Global(tS32);
  uint32_t ptr = p.Global(tPointer);
  // P sets the global pointer to its own local; after P returns, the pointer
  // designates nothing, even once another cell takes the place.
  p.Proc(A().Op(OpCall).U32(1).Op(OpPushType).U32(tString).Op(OpAssign).Var(A::Local(1)).ImmStr("x")
             .Op(OpAssign).Var(g).Var(ptr).Done());
  // The read through the pointer while the local is alive puts 5 into g. The return then removes
  // the local, and the main procedure pushes a string in its place; following the old position
  // would read that string as an integer.
  p.Proc(A().Op(OpPushType).U32(tS32).Op(OpAssign).Var(A::Local(1)).ImmS32(5)
             .Op(OpSetPointer).Var(ptr).Var(A::Local(1)).Op(OpAssign).Var(g).Var(ptr).Op(OpReturn).Done(),
         "P");
  ASSERT_TRUE(p.Load());
  EXPECT_FALSE(p.exec.Run());
  EXPECT_EQ(p.exec.ErrorCode, erNullPointerException);
  EXPECT_EQ(p.Int(g), 5);  // it read the live local
}

}  // namespace
}  // namespace quarn::test
