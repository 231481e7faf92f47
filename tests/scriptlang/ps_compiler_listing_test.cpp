// Sources compile to exactly these instructions. Type numbers of the standard
// types: 0 the pointer, 10 LongWord, 11 LongInt (Integer), 27 Boolean; the
// source's own types are numbered from 29 as they come into use.
#include <gtest/gtest.h>

#include "ps_compiler_support.h"

namespace quarn {

namespace {

// One source with the exact listing of one of its procedures; the label only serves the failure
// messages.
struct TListing {
  const char* what;
  const char* source;
  // Given in upper case: "!MAIN" is the program's main block and "!MASTERPROC" the procedure that
  // calls it.
  const char* proc;
  // Compared as one string, so the last line needs its line feed too. A change in an instruction's
  // size also shows up in the offsets of the jumps that cross it.
  const char* listing;
};

// Builds each case from scratch with the same setup, so type and procedure numbers start over and
// do not depend on the cases before it. The checks are not fatal, so one bad case does not hide
// the others.
void CheckListings(const TListing* cases, size_t count, const test::TSetup& setup = {}) {
  for (size_t i = 0; i < count; ++i) {
    const TListing& k = cases[i];
    test::TBuild b;
    test::Build(b, k.source, setup);
    EXPECT_TRUE(b.ok) << k.what << ": " << b.FirstMessage();
    EXPECT_TRUE(b.loaded) << k.what << ": " << b.loadError;
    // Without a loaded machine there is no code to list, and the reason has been reported just
    // above.
    if (!b.loaded) continue;
    // On a mismatch the whole program is printed, which shows which procedure each Call number
    // stands for.
    EXPECT_EQ(b.List(k.proc), k.listing) << k.what << "\n" << test::ListProcedures(b.exec);
  }
}

}  // namespace

// Jump distances can be checked by adding sizes. In "while", Compare takes 21 bytes, JumpIfFalse
// 10, Calculate 16 and Jump 5. The exit skips the body and the jump back, 16 + 5 = 21, and the
// jump back covers 5 + 16 + 10 + 21 = 52, landing on Compare and not on PushType, so the temporary
// is pushed once and freed once after the loop. The words of PushExceptionFrame count from its end
// in the same way: an Assign of 15 bytes and a PopExceptionFrame of 2 put the next part at 17,
// then at 34 and 51, with -1 for a part that is absent.
TEST(PSCompilerListing, StatementsAndAssignments) {
  // S+1 is the first temporary pushed, and each PushType needs its Pop on every path. Compare
  // codes here are 0 for >=, 1 for <=, 2 for >, 3 for < and 5 for =; Calculate 7 and 8 join the
  // CASE range tests with and and or. Working directly in the destination is right only while the
  // right side does not read it: for i := 1 + i, storing 1 in G0 first would make the sum 2
  // whatever i was, hence the temporary. The set [1, 3] has bits 1 and 3, 2 + 8 = 0A in its first
  // byte.
  const TListing cases[] = {
      {"empty main", "begin end.", "!MAIN", "Return\n"},
      {"master", "begin end.", "!MASTERPROC", "Call 0\nReturn\n"},
      {"increment in place", "var i: Integer; begin i := i + 1; end.", "!MAIN",
       "Calculate 0 G0 #11:1\nReturn\n"},
      {"while", "var i: Integer; begin while i < 3 do i := i + 1; end.", "!MAIN",
       "PushType 27\n"
       "Compare 3 S+1 G0 #11:3\n"
       "JumpIfFalse +21 S+1\n"
       "Calculate 0 G0 #11:1\n"
       "Jump -52\n"
       "Pop\n"
       "Return\n"},
      {"right operand reads the destination", "var i: Integer; begin i := 1 + i; end.", "!MAIN",
       "PushType 11\n"
       "Assign S+1 #11:1\n"
       "Calculate 0 S+1 G0\n"
       "Assign G0 S+1\n"
       "Pop\n"
       "Return\n"},
      {"element by a variable index",
       "type TA = array of Integer; var a: TA; j: Integer; begin a[j] := a[j] * 2; end.", "!MAIN",
       "Calculate 2 G0[G1] #11:2\nReturn\n"},
      {"computed index",
       "type TA = array of Integer; var a: TA; j: Integer; begin a[j + 1] := 0; end.", "!MAIN",
       "PushType 0\n"
       "SetPointer S+1 G0\n"
       "PushType 10\n"
       "PushType 11\n"
       "Assign S+3 G1\n"
       "Calculate 0 S+3 #11:1\n"
       "Assign S+2 S+3\n"
       "Pop\n"
       "SetPointer S+1 S+1[S+2]\n"
       "Pop\n"
       "Assign S+1 #11:0\n"
       "Pop\n"
       "Return\n"},
      {"field of a field",
       "type TI = record b: Integer; end; TR = record x: Byte; a: TI; end;\n"
       "var r: TR; begin r.a.b := 5; end.",
       "!MAIN",
       "PushType 0\n"
       "SetPointer S+1 G0\n"
       "SetPointer S+1 S+1[1]\n"
       "SetPointer S+1 S+1[0]\n"
       "Assign S+1 #11:5\n"
       "Pop\n"
       "Return\n"},
      {"negation", "var x, y: Integer; begin x := -y; end.", "!MAIN",
       "Assign G0 G1\nNegate G0\nReturn\n"},
      {"not on a Boolean", "var b: Boolean; begin b := not b; end.", "!MAIN", "BoolNot G0\nReturn\n"},
      {"not on an integer", "var i: Integer; begin i := not i; end.", "!MAIN", "BitNot G0\nReturn\n"},
      {"destination as the result slot",
       "function F(a: Integer): Integer; begin Result := a; end; var i: Integer;\n"
       "begin i := F(2); end.",
       "!MAIN",
       "PushType 11\n"
       "Assign S+1 #11:2\n"
       "PushReference G0\n"
       "Call 1\n"
       "Pop\n"
       "Pop\n"
       "Return\n"},
      {"result of another type",
       "function F(a: Integer): Integer; begin Result := a; end; var b: Byte;\n"
       "begin b := F(2); end.",
       "!MAIN",
       "PushType 11\n"
       "PushType 11\n"
       "Assign S+2 #11:2\n"
       "PushReference S+1\n"
       "Call 1\n"
       "Pop\n"
       "Pop\n"
       "Assign G0 S+1\n"
       "Pop\n"
       "Return\n"},
      {"function body", "function F(a: Integer): Integer; begin Result := a; end; begin end.", "F",
       "Assign S-1 S-2\nReturn\n"},
      {"function as a statement", "function F: Integer; begin Result := 1; end; begin F; end.",
       "!MAIN", "PushType 11\nPushReference S+1\nCall 1\nPop\nPop\nReturn\n"},
      {"set constant", "type TS = set of Byte; var s: TS; begin s := [1, 3]; end.", "!MAIN",
       "Assign G0 #29:x0A00000000000000000000000000000000000000000000000000000000000000\n"
       "Return\n"},
      {"if and else", "var i: Integer; begin if i = 1 then i := 2 else i := 3; end.", "!MAIN",
       "PushType 27\n"
       "Compare 5 S+1 G0 #11:1\n"
       "SetFlag S+1 1\n"
       "Pop\n"
       "JumpIfFlag +20\n"
       "Assign G0 #11:2\n"
       "Jump +15\n"
       "Assign G0 #11:3\n"
       "Return\n"},
      {"for with the final value read on each pass",
       "var i, n: Integer; begin for i := 1 to n do n := n - 1; end.", "!MAIN",
       "Assign G0 #11:1\n"
       "PushType 27\n"
       "Compare 1 S+1 G0 G1\n"
       "JumpIfFalse +27 S+1\n"
       "Calculate 1 G1 #11:1\n"
       "Increment G0\n"
       "Jump -54\n"
       "Pop\n"
       "Return\n"},
      {"repeat", "var i: Integer; begin repeat i := i + 1 until i > 3; end.", "!MAIN",
       "PushType 27\n"
       "Calculate 0 G0 #11:1\n"
       "Compare 2 S+1 G0 #11:3\n"
       "JumpIfFalse -47 S+1\n"
       "Pop\n"
       "Return\n"},
      {"case with a range and else",
       "var i, j: Integer; begin case i of 1, 3..5: j := 1; else j := 2; end; end.", "!MAIN",
       "PushType 11\n"
       "Assign S+1 G0\n"
       "PushType 27\n"
       "Compare 5 S+2 #11:1 S+1\n"
       "PushType 27\n"
       "Compare 0 S+3 S+1 #11:3\n"
       "PushType 27\n"
       "Compare 1 S+4 S+1 #11:5\n"
       "Calculate 7 S+3 S+4\n"
       "Pop\n"
       "Calculate 8 S+2 S+3\n"
       "Pop\n"
       "JumpIfFalse +20 S+2\n"
       "Assign G1 #11:1\n"
       "Jump +15\n"
       "Assign G1 #11:2\n"
       "Pop\n"
       "Pop\n"
       "Return\n"},
      {"with over two records",
       "type TA = record x: Integer; end; TB = record y: Integer; end; var a: TA; b: TB;\n"
       "begin with a, b do begin x := 1; y := 2; end; end.",
       "!MAIN",
       "PushType 0\n"
       "SetPointer S+1 G0\n"
       "PushType 0\n"
       "SetPointer S+2 G1\n"
       "Assign S+1[0] #11:1\n"
       "Assign S+2[0] #11:2\n"
       "Pop\n"
       "Pop\n"
       "Return\n"},
      {"try except finally",
       "var i: Integer; begin try i := 1; except i := 2; finally i := 3; end; end.", "!MAIN",
       "PushExceptionFrame -1 17 34 51\n"
       "Assign G0 #11:1\n"
       "PopExceptionFrame 0\n"
       "Assign G0 #11:2\n"
       "PopExceptionFrame 2\n"
       "Assign G0 #11:3\n"
       "PopExceptionFrame 3\n"
       "Return\n"},
      {"try finally except",
       "var i: Integer; begin try i := 1; finally i := 2; except i := 3; end; end.", "!MAIN",
       "PushExceptionFrame 17 34 -1 51\n"
       "Assign G0 #11:1\n"
       "PopExceptionFrame 0\n"
       "Assign G0 #11:2\n"
       "PopExceptionFrame 1\n"
       "Assign G0 #11:3\n"
       "PopExceptionFrame 2\n"
       "Return\n"},
      {"goto forward", "label L; var i: Integer; begin goto L; i := 1; L: i := 2; end.", "!MAIN",
       "Jump +15\nAssign G0 #11:1\nAssign G0 #11:2\nReturn\n"},
      {"break inside a case arm",
       "var i: Integer; begin while True do case i of 1: break; end; end.", "!MAIN",
       "PushType 27\n"
       "Assign S+1 #27:1\n"
       "JumpIfFalse +69 S+1\n"
       "PushType 11\n"
       "Assign S+2 G0\n"
       "PushType 27\n"
       "Compare 5 S+3 #11:1 S+2\n"
       "JumpIfFalse +10 S+3\n"
       "Pop2Jump +12\n"
       "Jump +0\n"
       "Pop\n"
       "Pop\n"
       "Jump -91\n"
       "Pop\n"
       "Return\n"},
  };
  // The count comes from the array itself, so a new case is picked up without further change.
  CheckListings(cases, sizeof cases / sizeof cases[0]);
}

}  // namespace quarn

namespace quarn {

// Parameters are pushed from the last to the first, then the object or class number, and the
// reference to the result on top; the caller pops them all after the call. In "default property"
// that is index 2, the object, then G1. The late-bound call follows the same order with its
// argument array, the name, a False and the variant. The string helpers differ from each other:
// reading pushes the index before the string pointer, while writing pushes the pointer, the index
// and then the character. Call numbers follow the procedures each source brings in, so they change
// between cases.
TEST(PSCompilerListing, CallsClassesAndSelectors) {
  // A bracket constructor is built in a second array above the parameter slot: its length 3 is set
  // by a call, the elements are filled, and the array is copied down to S+1 so that the temporary
  // can go before the real call. For array[5..9] a constant index is reduced at compile time, a[7]
  // becoming G0[2], while a[i] subtracts 5 at run time in a LongInt and then moves it to the
  // LongWord index. Byte(i) + 1 is worked out in a slot of type 28, the cast's type, and only then
  // assigned to the Integer.
  const TListing cases[] = {
      {"a bracket constructor for an array parameter",
       "procedure P(x: array of Integer); begin end; begin P([1, 2, 3]); end.", "!MAIN",
       "PushType 29\n"
       "PushType 29\n"
       "PushType 11\n"
       "Assign S+3 #11:3\n"
       "PushReference S+2\n"
       "Call 2\n"
       "Pop\n"
       "Pop\n"
       "Assign S+2[0] #11:1\n"
       "Assign S+2[1] #11:2\n"
       "Assign S+2[2] #11:3\n"
       "Assign S+1 S+2\n"
       "Pop\n"
       "Call 1\n"
       "Pop\n"
       "Return\n"},
      {"nil through the class's nil helper", "var o: TThing; begin o := nil; end.", "!MAIN",
       "PushType 29\n"
       "PushType 0\n"
       "SetPointer S+2 S+1\n"
       "Call 1\n"
       "Pop\n"
       "Assign G0 S+1\n"
       "Pop\n"
       "Return\n"},
      {"constructor with the class's type number",
       "var o: TThing; begin o := TThing.Create(3); end.", "!MAIN",
       "PushType 11\n"
       "Assign S+1 #11:3\n"
       "PushType 10\n"
       "Assign S+2 #10:29\n"
       "PushReference G0\n"
       "Call 1\n"
       "Pop\n"
       "Pop\n"
       "Pop\n"
       "Return\n"},
      {"property read", "var o: TThing; i: Integer; begin i := o.Size; end.", "!MAIN",
       "PushType 29\n"
       "Assign S+1 G0\n"
       "PushReference G1\n"
       "Call 1\n"
       "Pop\n"
       "Pop\n"
       "Return\n"},
      {"property write", "var o: TThing; begin o.Size := 5; end.", "!MAIN",
       "PushType 11\n"
       "Assign S+1 #11:5\n"
       "PushType 29\n"
       "Assign S+2 G0\n"
       "Call 1\n"
       "Pop\n"
       "Pop\n"
       "Return\n"},
      {"default property", "var o: TThing; i: Integer; begin i := o[2]; end.", "!MAIN",
       "PushType 11\n"
       "Assign S+1 #11:2\n"
       "PushType 29\n"
       "Assign S+2 G0\n"
       "PushReference G1\n"
       "Call 1\n"
       "Pop\n"
       "Pop\n"
       "Pop\n"
       "Return\n"},
      {"class cast through the cast helper",
       "var o: TObject; t: TThing; begin t := TThing(o); end.", "!MAIN",
       "PushType 10\n"
       "Assign S+1 #10:30\n"
       "PushType 29\n"
       "Assign S+2 G0\n"
       "PushReference G1\n"
       "Call 1\n"
       "Pop\n"
       "Pop\n"
       "Pop\n"
       "Return\n"},
      {"the four arguments of a late-bound call", "var v: Variant; begin v.Foo(1, 2); end.",
       "!MAIN",
       "PushType 2\n"
       "PushType 30\n"
       "PushType 30\n"
       "PushType 11\n"
       "Assign S+4 #11:2\n"
       "PushReference S+3\n"
       "Call 2\n"
       "Pop\n"
       "Pop\n"
       "Assign S+3[0] #11:1\n"
       "Assign S+3[1] #11:2\n"
       "Assign S+2 S+3\n"
       "Pop\n"
       "PushType 19\n"
       "Assign S+3 #19:'Foo'\n"
       "PushType 27\n"
       "Assign S+4 #27:0\n"
       "PushType 29\n"
       "Assign S+5 G0\n"
       "PushReference S+1\n"
       "Call 1\n"
       "Pop\n"
       "Pop\n"
       "Pop\n"
       "Pop\n"
       "Pop\n"
       "Pop\n"
       "Return\n"},
      {"string characters", "var s: String; c: Char; begin c := s[2]; s[1] := c; end.", "!MAIN",
       "PushType 11\n"
       "Assign S+1 #11:2\n"
       "PushType 0\n"
       "SetPointer S+2 G0\n"
       "PushReference G1\n"
       "Call 1\n"
       "Pop\n"
       "Pop\n"
       "Pop\n"
       "PushType 0\n"
       "SetPointer S+1 G0\n"
       "PushType 11\n"
       "Assign S+2 #11:1\n"
       "PushType 23\n"
       "Assign S+3 G1\n"
       "Call 2\n"
       "Pop\n"
       "Pop\n"
       "Pop\n"
       "Return\n"},
      {"static array indexes less the start index",
       "var a: array[5..9] of Integer; i: Integer; begin a[7] := 2; a[i] := 1; end.", "!MAIN",
       "Assign G0[2] #11:2\n"
       "PushType 0\n"
       "SetPointer S+1 G0\n"
       "PushType 10\n"
       "PushType 11\n"
       "Assign S+3 G1\n"
       "Calculate 1 S+3 #11:5\n"
       "Assign S+2 S+3\n"
       "Pop\n"
       "SetPointer S+1 S+1[S+2]\n"
       "Pop\n"
       "Assign S+1 #11:1\n"
       "Pop\n"
       "Return\n"},
      {"a cast written into a variable", "var b: Byte; i: Integer; begin b := Byte(i); end.",
       "!MAIN", "Assign G0 G1\nReturn\n"},
      {"a cast inside an expression", "var b: Byte; i: Integer; begin i := Byte(i) + 1; end.",
       "!MAIN",
       "PushType 28\n"
       "Assign S+1 G1\n"
       "Calculate 0 S+1 #11:1\n"
       "Assign G1 S+1\n"
       "Pop\n"
       "Return\n"},
  };
  // The host setup has to supply TThing, which the sources use but do not declare. Changing what
  // it registers can shift the type and procedure numbers expected above.
  CheckListings(cases, sizeof cases / sizeof cases[0], test::ThingHost());
}

// Where the compiler goes beyond the plain jump: leaving try parts through
// their ends, several CASE statements at once, open-array copies.
TEST(PSCompilerListing, LeavingStatementsSafely) {
  // In the first case break stores 1 in the byte S+2 and jumps only to the end of the try part, so
  // PopExceptionFrame 0 still leads into the finally part. Afterwards SetFlag with 1 raises the
  // flag when S+2 is false: an ordinary pass takes the jump, pops S+2 and loops back 104 bytes,
  // while a break falls through, pops S+2 and skips the 6 bytes of that other path. In the nested
  // CASE two Pops and a Pop2Jump free S+5 to S+2, and the Pop it lands on, shared with the loop's
  // normal exit, frees S+1.
  const TListing cases[] = {
      {"break inside try..finally runs the finally part, then leaves",
       "var i: Integer; begin while True do try break; finally i := 1; end; end.", "!MAIN",
       "PushType 27\n"
       "Assign S+1 #27:1\n"
       "JumpIfFalse +82 S+1\n"
       "PushType 28\n"
       "PushExceptionFrame 19 -1 -1 36\n"
       "Assign S+2 #28:1\n"
       "Jump +0\n"
       "PopExceptionFrame 0\n"
       "Assign G0 #11:1\n"
       "PopExceptionFrame 1\n"
       "SetFlag S+2 1\n"
       "JumpIfFlag +6\n"
       "Pop\n"
       "Jump +6\n"
       "Pop\n"
       "Jump -104\n"
       "Pop\n"
       "Return\n"},
      {"break out of two CASE statements frees all four temporaries",
       "var i: Integer; begin while True do case i of 1: case i of 2: break; end; end; end.",
       "!MAIN",
       "PushType 27\n"
       "Assign S+1 #27:1\n"
       "JumpIfFalse +130 S+1\n"
       "PushType 11\n"
       "Assign S+2 G0\n"
       "PushType 27\n"
       "Compare 5 S+3 #11:1 S+2\n"
       "JumpIfFalse +71 S+3\n"
       "PushType 11\n"
       "Assign S+4 G0\n"
       "PushType 27\n"
       "Compare 5 S+5 #11:2 S+4\n"
       "JumpIfFalse +12 S+5\n"
       "Pop\n"
       "Pop\n"
       "Pop2Jump +19\n"
       "Jump +0\n"
       "Pop\n"
       "Pop\n"
       "Jump +0\n"
       "Pop\n"
       "Pop\n"
       "Jump -152\n"
       "Pop\n"
       "Return\n"},
      {"a var open array keeps its copy over the call and writes it back",
       "type TA = array of Integer; var a: TA; begin Fill(a); end.", "!MAIN",
       "PushType 30\n"
       "Assign S+1 G0\n"
       "PushType 0\n"
       "SetPointer S+2 S+1\n"
       "Call 1\n"
       "Pop\n"
       "Assign G0 S+1\n"
       "Pop\n"
       "Return\n"},
  };
  CheckListings(cases, sizeof cases / sizeof cases[0], test::OnSystem([](TPSPascalCompiler* c) {
                  // Fill is declared on the host side, so its call goes to an import. The script
                  // passes its own TA, not the parameter's open array type, which is why the copy
                  // in S+1 has to be assigned back to G0 after the call.
                  c->AddFunctionFromHeader("procedure Fill(var x: array of Integer);");
                }));
}

}  // namespace quarn
