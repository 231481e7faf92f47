// The translated instruction form against the byte-code path, on programs
// written for the translation's cases: each runs the three ways (byte code,
// typed frames, plain frames) and must end alike.
#include <gtest/gtest.h>

#include "psrun/psr_host.h"
#include "ps_runtime_fixture.h"
#include "ps_runtime_ways.h"

namespace quarn::test {
namespace {

using namespace psvm;

// The decoded forms against the byte code, each run in full.
void ExpectSame(const std::string& what, const std::string& image, int64_t stackLimit = 0) {
  // TRan::Compared is required as well as equal run ends, so a case whose runs came back with some
  // other outcome fails here instead of passing with nothing compared. The case's text goes along
  // as the failure message, which is the only way to tell which entry of a table broke.
  EXPECT_EQ(ExpectSameEveryWay(what, image, kStepBudget, stackLimit), TRan::Compared) << what;
}

// What the byte code's first run printed.
std::string OutputOf(const std::string& image) {
  // RunWay reports through this vector, so it has to start empty for index 0 to be the first run
  // of this image.
  std::vector<TRunEnd> ends;
  // Runs with the same step budget as ExpectSame and a stack limit of 0, so the output belongs to
  // the same kind of run that was compared there.
  RunWay(image, TWay::ByteCode, kStepBudget, 0, ends);
  // A run that reports no end gives an empty string instead of reading past the vector. Against a
  // non-empty expected output that still shows up as a failed comparison.
  return ends.empty() ? std::string() : ends[0].output;
}

// Compiles one script to an image and returns it. The compiler's messages are gathered first, so
// that a script that does not compile shows its source and every message in the test log.
std::string Compiled(const std::string& source) {
  std::string image;
  std::vector<std::string> messages;
  const bool ok = PSR_Compile(source, image, messages);
  std::string text;
  for (const std::string& m : messages) text += m + "\n";
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be used
  // in a function that returns a string. After a failure the caller therefore goes on with
  // whatever the image holds.
  EXPECT_TRUE(ok) << source << "\n" << text;
  return image;
}

// Programs whose instructions leave the translated form at run time: errors
// inside fused runs, var parameters, references, types other than Integer,
// deep recursion ending at the stack limit.
TEST(PSDecoded, ErrorsAndOddOperandsRunAlikeBothWays) {
  struct Case {
    const char* what;
    const char* source;
    // In bytes. Most entries pass 0, the default of ExpectSame; the endless recursions set a limit
    // of their own so that they end by running out of stack.
    int64_t stackLimit;
  };
  // Most entries print their result or leave it in a global, so a wrong step shows in the run's
  // end. In the Rank program the first call has a = 1, b = 250, s = 'k' and v = 1: it adds 1, 10
  // and 100, skips the 1000 because v equals a, and raises n to 2. The second call then compares 5
  // with that 2 and gives 1000. In the append program u grows from 'ab' over 'abab', 'ababq' and
  // 'ababqzz' to 'ababqzzababqzz' plus 'e', while t, taken from s at every tenth step, must not
  // change when s grows afterwards.
  const Case cases[] = {
      {"division by zero inside an expression temporary",
       "program P; var i, s, z: Integer;\n"
       "begin s := 0; z := 0; for i := 1 to 10 do s := s + i div (z * i); end.", 0},
      {"modulo by zero caught, the loop goes on",
       "program P; var i, s, z: Integer;\n"
       "begin s := 0; z := 0; for i := 1 to 5 do begin\n"
       "  try s := s + i mod z; except s := s + 100; end; end;\n"
       "  WriteLn(IntToStr(s)); end.", 0},
      {"the most negative integer divided by -1",
       "program P; var a, b, c: Integer;\n"
       "begin a := -2147483647 - 1; b := -1; c := a div b; end.", 0},
      {"var parameters, Result and recursion",
       "program P; var r, k: Integer;\n"
       "procedure Bump(var x: Integer; by: Integer); begin x := x + by; Inc(x); end;\n"
       "function Fib(n: Integer): Integer;\n"
       "begin if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2); end;\n"
       "begin k := 0; Bump(k, 5); r := Fib(15) + k; WriteLn(IntToStr(r)); end.", 0},
      {"bytes, words, Int64 and characters",
       "program P; var b: Byte; w: Word; q: Int64; c: Char; i: Integer; s: string;\n"
       "begin b := 250; w := 65530; q := 1; s := '';\n"
       "  for i := 1 to 10 do begin Inc(b); Inc(w); q := q * 3; Dec(i); Inc(i); end;\n"
       "  c := 'a'; for i := 1 to 3 do begin c := Chr(Ord(c) + 1); s := s + IntToStr(Ord(c)); end;\n"
       "  WriteLn(s); end.", 0},
      {"comparisons of every kind feeding branches",
       "program P; var i, n: Integer; s: string;\n"
       "begin n := 0; s := '';\n"
       "  for i := -3 to 3 do begin\n"
       "    if i >= 0 then n := n + 1; if i <= 0 then n := n + 10; if i > 1 then n := n + 100;\n"
       "    if i < -1 then n := n + 1000; if i <> 2 then n := n + 10000;\n"
       "    if i = 3 then s := s + 'x';\n"
       "    while n > 50000 do n := n - 50000;\n"
       "    repeat n := n + 1 until n mod 4 = 0;\n"
       "  end; WriteLn(IntToStr(n) + s); end.", 0},
      {"an uncaught modulo by zero in a loop of globals",
       "program P; var i, s, z: Integer;\n"
       "begin s := 0; z := 0; for i := 1 to 3 do s := s + i mod z; end.", 0},
      {"loops of globals of other types and counting down",
       "program P; var b: Byte; i, s: Integer; q: Int64;\n"
       "begin s := 0; q := 0; for b := 1 to 200 do s := s + b mod 7;\n"
       "  for i := 30 downto 1 do s := s - i mod 4; for i := 1 to 20 do q := q + i mod 3;\n"
       "  WriteLn(IntToStr(s) + ' ' + IntToStr(q)); end.", 0},
      {"string appends: shared copies, a string appended to itself, characters, var strings",
       "program P; var s, t, u: string; i: Integer; c: Char;\n"
       "procedure Add(var x: string; y: string); begin x := x + y; end;\n"
       "procedure AddSelf(var x: string); begin x := x + x; x := x + 'e'; end;\n"
       "begin s := ''; t := '';\n"
       "  for i := 1 to 40 do begin s := s + 'x'; if i mod 10 = 0 then t := s; end;\n"
       "  u := 'ab'; u := u + u; c := 'q'; u := u + c; Add(u, 'zz'); AddSelf(u);\n"
       "  s := s + t; t := t + IntToStr(i);\n"
       "  WriteLn(s + '|' + t + '|' + u); end.", 0},
      {"endless recursion ends at the stack limit",
       "program P; var d: Integer;\n"
       "procedure Down(n: Integer); begin d := n; Down(n + 1); end;\n"
       "begin Down(0); end.", 1 << 20},
      // Three limits, so that each of the level's pushes is once the one past it.
      {"endless recursion through a test ends at the stack limit", "program P; var d: Integer;\n"
       "procedure Down(n: Integer); begin if n > -1 then Down(n + 1); d := n; end;\n"
       "begin Down(0); end.", 1 << 20},
      {"endless recursion through a test, limit 16 bytes on", "program P; var d: Integer;\n"
       "procedure Down(n: Integer); begin if n > -1 then Down(n + 1); d := n; end;\n"
       "begin Down(0); end.", (1 << 20) + 16},
      {"endless recursion through a test, limit 32 bytes on", "program P; var d: Integer;\n"
       "procedure Down(n: Integer); begin if n > -1 then Down(n + 1); d := n; end;\n"
       "begin Down(0); end.", (1 << 20) + 32},
      {"tests inside procedures on Integer, Byte, string and var operands",
       "program P; var n: Integer;\n"
       "function Rank(a: Integer; b: Byte; s: string; var v: Integer): Integer;\n"
       "begin Result := 0; if a < 2 then Result := 1; if b >= 200 then Result := Result + 10;\n"
       "  if s < 'm' then Result := Result + 100; if v <> a then Result := Result + 1000;\n"
       "  if a = v then v := v + 1; end;\n"
       "begin n := 1; n := Rank(1, 250, 'k', n) + Rank(5, 3, 'z', n) + n;\n"
       "  WriteLn(IntToStr(n)); end.", 0},
      {"an error unwinding through calls to a try frame",
       "program P; var a, z: Integer;\n"
       "function Inner(n: Integer): Integer; begin Result := n div z; end;\n"
       "function Outer(n: Integer): Integer; begin Result := Inner(n) + 1; end;\n"
       "begin z := 0; try a := Outer(7); finally a := 42; end; end.", 0},
  };
  // The limit is handed on per case, since the three programs that recurse through a test are the
  // same script and differ only in it: 1048576 bytes, then 16 and 32 more.
  for (const Case& c : cases) ExpectSame(c.what, Compiled(c.source), c.stackLimit);
}

// Damaged code: a jump into the middle of an instruction, an immediate of a
// type that is not there, an operand kind above 3, code that runs off its end.
// Each is refused by the byte-code path at the same place either way.
TEST(PSDecoded, DamagedCodeFailsAlikeBothWays) {
  // Wraps raw code in an image that can be loaded: one procedure, which is the main one, and one
  // Integer global. Both are the first of their list, so index 0 in MainProc and in the operands
  // below refers to them. The code bytes are taken as they are, which lets a case hold code that a
  // compiler would not write.
  auto image = [](std::string code) {
    TPSImage img = StandardImage();
    TPSImageProc p;
    p.Code = std::move(code);
    img.Procs.push_back(std::move(p));
    img.MainProc = 0;
    // The one global must exist for the good assignments to work. Without it each case would
    // already stop at its first operand and not at the damage it is about.
    img.Vars.push_back(TPSImageVar{});
    img.Vars.back().TypeNo = tS32;
    return PSWriteImage(img);
  };
  // An immediate operand is a kind byte, a four-byte type number and the value itself, here four
  // bytes because the type is tS32. The cases that damage an immediate write these parts by hand
  // instead.
  auto imm = [](int32_t v) {
    return TImageAsm().U8(OperandImmediate).U32(tS32).S32(v).bytes;
  };
  // A variable operand is a kind byte followed by a four-byte index; index 0 is the global added
  // above.
  const std::string g0 = TImageAsm().U8(OperandVariable).U32(0).bytes;
  // A complete, valid instruction that sets the global to 5. Cases put it in front of the damage
  // so that the machine has already carried out one instruction, and changed a global, when it
  // meets the bad one.
  const std::string assign = TImageAsm().U8(OpAssign).Raw(g0).Raw(imm(5)).bytes;  // 16 bytes
  struct Case {
    const char* what;
    // Appended to nothing and followed by nothing: where OpReturn is missing, the code really ends
    // at its last byte.
    std::string code;
  };
  // Each entry breaks one thing and keeps the rest valid, so the runs can only stop for that
  // reason. The type number 9999 and the operand kind 4 sit inside an otherwise complete
  // assignment that even has its OpReturn. The truncated operand gives one byte of the four its
  // index needs. The global index is 77 while the image has a single global. The two pops come
  // with no push before them, so they reach what was on the stack when the procedure was entered.
  // The case that runs off the end is the good assignment alone, without an OpReturn.
  const Case cases[] = {
      {"jump into an operand", assign + TImageAsm().U8(OpJump).S32(-10).bytes},
      {"immediate of a missing type",
       TImageAsm().U8(OpAssign).Raw(g0).U8(OperandImmediate).U32(9999).S32(1).U8(OpReturn).bytes},
      {"operand kind 4", TImageAsm().U8(OpAssign).Raw(g0).U8(4).U32(0).U8(OpReturn).bytes},
      {"runs off the end", assign},
      {"truncated operand", TImageAsm().U8(OpAssign).Raw(g0).U8(OperandVariable).U8(0).bytes},
      {"unknown opcode after good ones", assign + TImageAsm().U8(200).U8(OpReturn).bytes},
      {"frame operand past the stack",
       TImageAsm().U8(OpAssign).U8(OperandVariable).U32(0x60000005).Raw(imm(1)).U8(OpReturn).bytes},
      {"global past the globals",
       TImageAsm().U8(OpAssign).U8(OperandVariable).U32(77).Raw(imm(1)).U8(OpReturn).bytes},
      {"pop of the return address", TImageAsm().U8(OpPop).U8(OpPop).U8(OpReturn).bytes},
  };
  // These images come from the assembler and do not pass through Compiled, since no script source
  // would produce them.
  for (const Case& c : cases) ExpectSame(c.what, image(c.code));
}

}  // namespace
}  // namespace quarn::test

namespace quarn::test {
namespace {

// Functions of one Integer that work only on Integer values run in plain
// frames; these programs leave them at every kind of place: a callee without
// that form deep in a recursion (every frame, its references to the caller's
// temporary, to its argument, to a global and to its own Result made as
// typed cells), an error caught by a caller's try, results of other types.
TEST(PSDecoded, PlainFramesRunAlikeBothWays) {
  struct Case {
    // Goes into the failure message of both checks below, so it should stay distinct within the
    // table.
    const char* what;
    const char* source;
    // Agreement alone would not notice a result that is wrong in all ways alike, hence the fixed
    // text for some cases. For the "64" case, k gathers Fibonacci numbers of j mod 9: it is 54
    // after j = 8, 58 after j = 12 and 61 after j = 13, where the Exit is taken. Each of the three
    // later calls adds F(1) = 1 and leaves at once, giving 62, 63 and 64. The k := -1 after the
    // loop would show if Exit did not leave the procedure.
    const char* want = nullptr;  // the output, where it is checked as well
  };
  // The assignments after a try or an Exit are traps: they show in the output if a pending Exit is
  // lost. With one finally, r = 1 plus F(6) = 64 gives 65. With nested ones, r goes 1, 11, then 11
  // + 32 = 43, past two r := 0. With the inner procedure, s gets 4 and r becomes 1 + 8 = 9, so the
  // inner Exit must not use up the outer one. In the last, the error replaces the Exit: r is 16,
  // the handler makes it 17, and the code after the try runs and adds 100, giving 117.
  const Case cases[] = {
      {"a callee without plain frames at the bottom of a recursion",
       "program P; var g, r: Integer;\n"
       "function Slow(n: Integer): Integer; var s: string;\n"
       "begin s := IntToStr(n); Result := Length(s) + 100; end;\n"
       "function F(n: Integer): Integer; var k: Integer;\n"
       "begin k := n * 7;\n"
       "  if n = 0 then Result := Slow(12345)\n"
       "  else if n mod 3 = 0 then begin g := F(n - 1); Result := g + k; end\n"
       "  else if n mod 3 = 1 then begin n := F(n - 1); Result := n * 2 - k; end\n"
       "  else Result := 1 + F(n - 1) + k;\n"
       "end;\n"
       "begin r := F(9); WriteLn(IntToStr(r) + ' ' + IntToStr(g)); r := F(4) + F(0);\n"
       "  WriteLn(IntToStr(r)); end."},
      {"a division by zero deep in a recursion, caught by the caller's try",
       "program P; var r, z, d: Integer;\n"
       "function F(n: Integer): Integer;\n"
       "begin d := n; if n = 0 then Result := 100 div z else Result := F(n - 1) + n; end;\n"
       "begin z := 0; try r := F(30); except r := -1; end;\n"
       "  z := 2; r := r + F(10); WriteLn(IntToStr(r) + ' ' + IntToStr(d)); end."},
      {"a division by zero caught in a procedure with a try between plain frames",
       "program P; var r, z: Integer;\n"
       "function F(n: Integer): Integer;\n"
       "begin if n = 0 then Result := 7 mod z else Result := 1 + F(n - 1); end;\n"
       "function Guard(n: Integer): Integer;\n"
       "begin try Result := F(n); except Result := -n; end; end;\n"
       "function G(n: Integer): Integer;\n"
       "begin if n = 0 then Result := Guard(5) else Result := G(n - 1) * 2; end;\n"
       "begin z := 0; r := G(6); WriteLn(IntToStr(r)); end."},
      {"an uncaught error deep in a recursion",
       "program P; var r, z: Integer;\n"
       "function F(n: Integer): Integer;\n"
       "begin if n = 0 then Result := 1 div z else Result := F(n - 1) - 1; end;\n"
       "begin z := 0; r := F(12); end."},
      {"results of another type and arguments of another type",
       "program P; var b: Byte; r: Integer;\n"
       "function FB(n: Integer): Byte;\n"
       "begin if n < 1 then Result := 1 else Result := FB(n - 1) + 2; end;\n"
       "function FW(n: Word): Integer;\n"
       "begin if n < 1 then Result := 3 else Result := FW(n - 1) + 1; end;\n"
       "function FI(n: Integer): Integer;\n"
       "begin if n < 1 then Result := FW(4) else Result := FI(n - 1) + FB(n); end;\n"
       "begin b := FB(20); r := FI(6); b := FI(3); WriteLn(IntToStr(b) + ' ' + IntToStr(r)); end."},
      {"a plain-frame call inside a finally block that an Exit entered",
       "program P; var r: Integer;\n"
       "function F(n: Integer): Integer;\n"
       "begin if n < 1 then Result := 1 else Result := F(n - 1) * 2; end;\n"
       "procedure Q; begin r := 1; try Exit; r := 2; finally r := r + F(6); end; r := 99; end;\n"
       "begin Q; WriteLn(IntToStr(r)); end.", "65\n"},
      {"an Exit inside a finally block, calls in the finally block around it",
       "program P; var r: Integer;\n"
       "function F(n: Integer): Integer;\n"
       "begin if n < 1 then Result := 1 else Result := F(n - 1) * 2; end;\n"
       "procedure Q; begin r := 0;\n"
       "  try try r := 1; finally r := r + 10; Exit; r := 0; end; r := 0;\n"
       "  finally r := r + F(5); end; r := 0; end;\n"
       "begin Q; WriteLn(IntToStr(r)); end.", "43\n"},
      {"a finally block entered by Exit calls a procedure that leaves by Exit through its own",
       "program P; var r, s: Integer;\n"
       "function F(n: Integer): Integer;\n"
       "begin if n < 1 then Result := 1 else Result := F(n - 1) * 2; end;\n"
       "procedure Inner; begin try Exit; finally s := s + F(2); end; s := 0; end;\n"
       "procedure Q; begin r := 1; try Exit; finally Inner; r := r + F(3); end; r := 99; end;\n"
       "begin Q; WriteLn(IntToStr(r) + ' ' + IntToStr(s)); end.", "9 4\n"},
      {"an error in a finally block entered by Exit, caught in the same procedure",
       "program P; var r, z: Integer;\n"
       "function F(n: Integer): Integer;\n"
       "begin if n < 1 then Result := 1 else Result := F(n - 1) * 2; end;\n"
       "procedure Q; begin r := 0;\n"
       "  try try Exit; finally r := F(4); r := r div z; end; except r := r + 1; end;\n"
       "  r := r + 100; end;\n"
       "begin z := 0; Q; WriteLn(IntToStr(r)); end.", "117\n"},
      {"loops, Boolean temporaries and mutual recursion in plain frames",
       "program P; var r: Integer;\n"
       "function Odd2(n: Integer): Integer; forward;\n"
       "function Even2(n: Integer): Integer;\n"
       "begin if n = 0 then Result := 1 else Result := Odd2(n - 1); end;\n"
       "function Odd2(n: Integer): Integer;\n"
       "begin if n = 0 then Result := 0 else Result := Even2(n - 1); end;\n"
       "function Sum(n: Integer): Integer; var i: Integer;\n"
       "begin Result := 0; for i := 1 to n do if (i mod 3 = 0) or (i > n - 2) then\n"
       "  Result := Result + i * Even2(i); end;\n"
       "begin r := Sum(40) + Odd2(7); WriteLn(IntToStr(r)); end."},
      // Procedures without arguments (and the main program) run in plain
      // frames from their first instruction to their Return.
      {"a procedure without arguments that fails on its fifth call",
       "program P; var i, k, z: Integer;\n"
       "procedure Step; var j: Integer;\n"
       "begin for j := 1 to 3 do k := k + j * i; if i = 5 then k := k div z; end;\n"
       "begin z := 0; for i := 1 to 9 do Step; end."},
      {"Exit from inside a loop of a procedure without arguments, and calls in its loop",
       "program P; var i, k: Integer;\n"
       "function F(n: Integer): Integer;\n"
       "begin if n < 2 then Result := n else Result := F(n - 1) + F(n - 2); end;\n"
       "procedure Q; var j: Integer;\n"
       "begin for j := 1 to 100 do begin k := k + F(j mod 9); if k > 60 then Exit; end; k := -1; end;\n"
       "begin for i := 1 to 4 do Q; WriteLn(IntToStr(k)); end.", "64\n"},
      {"the main program's loop ending in an uncaught division by zero",
       "program P; var i, s, z: Integer;\n"
       "begin z := 5; for i := 1 to 1000 do begin s := s + i mod 7; if i = 700 then z := 0;\n"
       "  s := s + 100 div z; end; end."},
      {"a loop whose counter passes the largest Integer",
       "program P; var i, s: Integer;\n"
       "begin s := 0; i := 2147483600; while i > 0 do begin s := s + i mod 3; i := i + 7; end;\n"
       "  WriteLn(IntToStr(s) + ' ' + IntToStr(i)); end."},
  };
  for (const Case& c : cases) {
    // Compiled once and used for both checks, so the output that is checked comes from the very
    // image that was compared.
    const std::string image = Compiled(c.source);
    ExpectSame(c.what, image);
    // A null want means that only agreement between the ways is asked for, as with programs that
    // end in an error or print nothing.
    if (c.want) {
      // Looking at the byte code's output is enough: ExpectSame has just held the other ways
      // against it, so a wrong result in one of them is reported there.
      EXPECT_EQ(OutputOf(image), c.want) << c.what;
    }
  }
}

// The plain-frame entries have a body for each place their operands live in
// (the frame's slots, the var parameter's target, a global or an immediate),
// for each operator of a sum through a temporary, and a loop's step joined
// to its test; every body against the byte-code path.
TEST(PSDecoded, EveryOperandPlaceRunsAlikeBothWays) {
  // The accumulators are chosen so that one wrong operator changes the printed sum. In the first
  // program a to h end at 1425, 925, 6375, 300, 123, 288, 1350 and 1291, and k and m at 800 and
  // 283, together 13160. m also covers negative left operands: b stays below zero up to i = 12, so
  // b mod i takes b's sign there, for example -6 mod 2... the even steps subtract 21 in all before
  // the later ones add 304.
  struct Case {
    const char* what;
    // A new script that is to test plain frames must keep WriteLn out of the procedure that does
    // the work, and hand its results to the main program through globals or Result.
    const char* source;
    // Fixed where the order of steps decides the result. With the shrinking bound, n is 30 - i
    // after round i, so the test after round 15 compares 16 with 15 and stops: s is 1 + ... + 15 =
    // 120 and n is 15. A bound read once at the start would give other numbers. In the assignment
    // program, h keeps the 4 passed in, g ends as the 6 that went through t and n, and Result is
    // the 5 set after its earlier value 8.
    const char* want = nullptr;  // the output, where it is checked as well
  };
  // Output is written by the main program: the procedures doing the work
  // run in plain frames only without it.
  const Case cases[] = {
      {"sums through a temporary, every operator, globals and immediates",
       "program P; var i, a, b, c, d, e, f, g, h, k, m: Integer;\n"
       "procedure Run; begin for i := 1 to 50 do begin a := a + (i + 3); b := b + (i - 7);\n"
       "  c := c + i * 5; d := d + i div 4; e := e + i mod 6; f := f + i and 12; g := g + (i or 3);\n"
       "  h := h + (i xor 9); k := k + a div i; m := m + b mod i; end; end;\n"
       "begin Run; WriteLn(IntToStr(a + b + c + d + e + f + g + h + k + m)); end.",
       "13160\n"},
      {"sums through a temporary of frame slots, the argument and Result",
       "program P; var r: Integer;\n"
       "function F(n: Integer): Integer; var i, t: Integer;\n"
       "begin Result := 0; t := 3; for i := 1 to n do begin Result := Result + i mod t;\n"
       "  t := t + n div i; Result := Result + (t xor n); end; end;\n"
       "begin r := F(30); WriteLn(IntToStr(r)); end."},
      {"a division by an immediate minus one of the most negative integer in a sum",
       "program P; var i, s: Integer;\n"
       "procedure Run; begin i := -2147483647 - 1; s := s + i mod -1; s := s + i div -1; end;\n"
       "begin Run; end."},
      {"a modulo by a global that becomes zero in a sum",
       "program P; var i, s, z: Integer;\n"
       "begin z := 9; for i := 1 to 20 do begin if i = 15 then z := 0; s := s + i mod z; end; end."},
      {"loop counters in globals and frame slots, bounds in globals, slots and immediates",
       "program P; var i, n, s: Integer;\n"
       "function F(m: Integer): Integer; var j, k: Integer;\n"
       "begin Result := 0; k := m * 2; for j := m to k do Result := Result + j;\n"
       "  for j := 1 to m do Result := Result + j; for j := 1 to 7 do Result := Result - j;\n"
       "  for j := k to 40 do Result := Result + 1; for j := k to m do Result := 0; end;\n"
       "procedure Run; begin n := 12; for i := 1 to n do s := s + F(i); for i := n to 20 do s := s + i;\n"
       "  for i := 3 to 1 do s := 0; end;\n"
       "begin Run; WriteLn(IntToStr(s)); end."},
      {"a loop whose bound shrinks as its body runs",
       "program P; var i, n, s: Integer;\n"
       "procedure Run; begin n := 30; for i := 1 to n do begin n := n - 1; s := s + i; end; end;\n"
       "begin Run; WriteLn(IntToStr(s) + ' ' + IntToStr(n)); end.", "120 15\n"},
      {"a loop counter that steps onto the largest Integer",
       "program P; var i, s: Integer;\n"
       "procedure Run; begin for i := 2147483630 to 2147483646 do s := s + i and 3; end;\n"
       "begin Run; WriteLn(IntToStr(s) + ' ' + IntToStr(i)); end."},
      {"assignments between globals, slots, the argument and Result",
       "program P; var g, h, r: Integer;\n"
       "function F(n: Integer): Integer; var t: Integer;\n"
       "begin t := n; g := t; Result := g; h := Result; t := Result; n := h; Result := n + t;\n"
       "  Result := 5; t := 6; n := t; g := n; end;\n"
       "begin r := F(4); WriteLn(IntToStr(r) + ' ' + IntToStr(g) + ' ' + IntToStr(h)); end.",
       "5 6 4\n"},
      {"calls whose argument is a global, a slot, Result or the argument plus or minus an immediate",
       "program P; var g, r: Integer;\n"
       "function F(n: Integer): Integer;\n"
       "begin if n < 1 then Result := n + 100 else begin Result := n - 10; Result := F(Result - 1)\n"
       "  + F(Result) + F(n + (-2147483647 - 1)) + F(n + -3) + F(n - 2) + F(g); end; end;\n"
       "function Twice(n: Integer): Integer; var t: Integer;\n"
       "begin t := n - 1; Result := F(t) + F(n) + F(t + 1); end;\n"
       "begin g := -4; r := Twice(7) + F(g); WriteLn(IntToStr(r)); end."},
      {"sums of a call's result into a global, a slot and Result",
       "program P; var g, r: Integer;\n"
       "function F(n: Integer): Integer; var t: Integer;\n"
       "begin if n < 1 then Result := 1 else begin t := 2; t := t + F(n - 1); g := g + F(n - 2);\n"
       "  Result := t + F(n - 1); end; end;\n"
       "begin r := F(9); WriteLn(IntToStr(r) + ' ' + IntToStr(g)); end."},
  };
  // Same two steps as for the plain-frame programs above: agreement first, then the fixed output
  // for the entries that have one.
  for (const Case& c : cases) {
    const std::string image = Compiled(c.source);
    ExpectSame(c.what, image);
    if (c.want) {
      EXPECT_EQ(OutputOf(image), c.want) << c.what;
    }
  }
}

// Endless recursion in plain frames: the limit falls on every one of a
// level's pushes in turn (argument, reference, return address, temporary).
TEST(PSDecoded, PlainFrameRecursionEndsAtTheStackLimitAlikeBothWays) {
  // The two scripts differ in the side of the sum on which the recursive call stands, which
  // changes what a level has put on the stack when the next call is made. n starts at 0 and only
  // grows, so the test n < -1 does not end the recursion and the stack limit has to.
  const char* sources[] = {
      "program P; var d: Integer;\n"
      "function Deep(n: Integer): Integer;\n"
      "begin d := n; if n < -1 then Result := 0 else Result := Deep(n + 1) + 1; end;\n"
      "begin d := Deep(0); end.",
      "program P; var d: Integer;\n"
      "function Deep(n: Integer): Integer;\n"
      "begin d := n; if n < -1 then Result := 0 else Result := 1 + Deep(n + 1); end;\n"
      "begin d := Deep(0); end.",
  };
  for (const char* source : sources) {
    // One image serves all the limits of a script; only the limit changes between the comparisons.
    const std::string image = Compiled(source);
    // Nine limits, from 262144 to 262272 bytes in steps of 16. If a level comes to take more stack
    // than this span covers, the bound 144 has to grow with it, or some pushes are no longer the
    // one that meets the limit.
    for (int64_t extra = 0; extra < 144; extra += 16)
      ExpectSame(std::string(source) + " limit +" + std::to_string(extra), image,
                 (int64_t(1) << 18) + extra);
  }
}

}  // namespace
}  // namespace quarn::test
