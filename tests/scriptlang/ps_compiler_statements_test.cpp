// Bad procedure bodies: each stops at its one error, at its row and column.
// Sources that compile with hints or warnings only also load.
#include <gtest/gtest.h>

#include "ps_compiler_support.h"

namespace quarn {

// Each row pairs a short program with the exact message it must give, including row and column.
// The position is that of the token the compiler had reached when it noticed the fault, often the
// one after the culprit. In "x := 1 div 0;" the zero stands at column 34, but the error is at 35,
// the semicolon, because the division is checked once both operands are read. Adding even a space
// to a source moves the expected column.
TEST(PSCompilerBodies, BadSourcesStopAtTheirOneError) {
  struct Case {
    const char* source;
    // The full text of the last message: kind, row and column, then the wording. Rows and columns
    // count from 1, so a body starting with "begin " has its first statement at column 7. No unit
    // name precedes the position, as these sources have none.
    const char* message;
  };
  // Groups of rows fix one rule from several sides. Jumps into a loop and out of one are both
  // refused: a goto standing before the target is reported when the loop closes, at 2:50, and one
  // standing after the loop only at the end of the body, at 2:56. A var parameter needs a variable
  // of the same type, so a LongInt does not pass for a Cardinal. A set of Byte ends at 255, so 256
  // is refused at its own column, 50. The rows with TThing and TObject depend on the members that
  // ThingHost declares.
  const Case cases[] = {
      // Statements.
      {"begin break; end.", "[Error] (1:7): Not in a loop"},
      {"var i: Integer; begin case i of 1: continue; end; end.", "[Error] (1:36): Not in a loop"},
      {"var x: Integer; begin x; end.", "[Error] (1:24): Assignment expected"},
      {"begin 5; end.", "[Error] (1:7): Identifier expected"},
      {"begin (5); end.", "[Error] (1:10): Internal error (20)"},
      {"begin inherited; end.", "[Error] (1:7): Identifier expected"},
      {"begin until; end.", "[Error] (1:7): Identifier expected"},
      {"begin else; end.", "[Error] (1:7): Identifier expected"},
      {"begin except end.", "[Error] (1:7): 'END' expected"},
      {"begin", "[Error] (1:6): Unexpected end of file"},
      {"procedure P; begin end. begin end.", "[Error] (1:23): Semicolon (';') expected"},
      {"begin if True end.", "[Error] (1:15): 'THEN' expected"},
      {"begin if 1 then ; end.", "[Error] (1:12): Type mismatch"},
      {"begin while True end.", "[Error] (1:18): 'DO' expected"},
      {"var i: Integer; begin for i := 1 do ; end.", "[Error] (1:34): 'TO' expected"},
      {"var i: Integer; begin for i := 1 to 2 ; end.", "[Error] (1:39): 'DO' expected"},
      {"var i: Integer; begin for i = 1 to 2 do ; end.", "[Error] (1:29): Assignment expected"},
      {"var s: String; begin for s := 1 to 2 do ; end.", "[Error] (1:28): Type mismatch"},
      {"var i: Integer; begin for i := 1 to 'z' do ; end.", "[Error] (1:41): Type mismatch"},
      {"const c = 1; begin for c := 1 to 2 do ; end.", "[Error] (1:24): Variable Expected"},
      {"begin for 1 := 1 to 2 do ; end.", "[Error] (1:11): Identifier expected"},
      {"var i: Integer; begin case i 1: ; end; end.", "[Error] (1:30): 'OF' expected"},
      {"var i: Integer; begin case i of 1 ; end; end.", "[Error] (1:35): colon (':') expected"},
      {"var i: Integer; begin case i of 1: ; else ; i := 1; end; end.",
       "[Error] (1:45): 'END' expected"},
      {"var i: Integer; begin with i do ; end.", "[Error] (1:30): Class type expected"},
      {"type R = record a: Byte; end; var r: R; begin with r ; end.",
       "[Error] (1:54): 'DO' expected"},
      {"begin try end; end.", "[Error] (1:11): Identifier expected"},
      {"var i: Integer; begin try i := 1; finally i := 2; end. end.",
       "[Error] (1:54): Identifier expected"},
      {"label L; begin goto M; end.", "[Error] (1:21): Unknown identifier 'M'"},
      {"label L; begin goto 5; end.", "[Error] (1:21): Identifier expected"},
      {"label L; begin L end.", "[Error] (1:18): colon (':') expected"},
      {"label L; begin end.", "[Error] (1:20): Label 'L' not set"},
      {"label L; var i: Integer; begin if i = 1 then L: i := 1; end.",
       "[Error] (1:49): Semicolon (';') expected"},
      {"label L; var i: Integer;\nbegin goto L; while i < 1 do begin L: i := 1; end; end.",
       "[Error] (2:50): Invalid jump"},
      {"label L; var i: Integer;\nbegin while i < 1 do begin goto L; end; L: ; end.",
       "[Error] (2:39): Invalid jump"},
      {"label L; var i: Integer;\nbegin while i < 1 do begin L: i := 1; end; goto L; end.",
       "[Error] (2:56): Invalid jump"},
      {"label L; var i: Integer;\nbegin i := 1; try L: i := 2; finally end; goto L; end.",
       "[Error] (2:55): Invalid jump"},
      // Expressions.
      {"begin x := 1; end.", "[Error] (1:7): Unknown identifier 'x'"},
      {"var i: Integer; begin i := 'a'; end.", "[Error] (1:31): Type mismatch"},
      {"var i: Integer; begin i := 1 + 'a'; end.", "[Error] (1:30): Type mismatch"},
      {"var a, b, c: Integer; x: Boolean; begin x := a < b < c; end.",
       "[Error] (1:52): Type mismatch"},
      {"var i: Integer; begin i := i +; end.", "[Error] (1:31): Syntax error"},
      {"var s: String; begin s := 'a' 'b'; end.", "[Error] (1:31): Syntax error"},
      {"var i: Integer; begin i := (1; end.", "[Error] (1:30): Closing parenthesis expected"},
      {"var i: Integer; begin i := Chr 65; end.",
       "[Error] (1:32): opening parenthesis ('(')expected"},
      {"var i: Integer; begin i := Ord('a'; end.", "[Error] (1:35): Closing parenthesis expected"},
      {"var i: Integer; begin i := Chr('a'); end.", "[Error] (1:36): Type mismatch"},
      {"var c: Char; begin c := Succ('a'); end.", "[Error] (1:33): Type mismatch"},
      {"var i: Integer; begin i := Assigned(i); end.", "[Error] (1:38): Type mismatch"},
      {"var x: Integer; begin x := 7.0 div 2; end.", "[Error] (1:32): Type mismatch"},
      {"var x: Integer; begin x := 1 div 0; end.", "[Error] (1:35): Divide by Zero"},
      {"var b: Boolean; begin b := 1 in [1..3]; end.",
       "[Error] (1:35): Closing square bracket (']') expected"},
      {"var i: Integer; begin i := @Foo; end.", "[Error] (1:29): Unknown identifier 'Foo'"},
      {"var i: Integer; begin i := @; end.", "[Error] (1:29): Identifier expected"},
      {"var i: Integer; begin i := String('a'); end.", "[Error] (1:28): Type mismatch"},
      {"var i: Integer; begin i := Single(1); end.", "[Error] (1:28): Type mismatch"},
      {"var c: Char; i: Integer; begin i := Integer(c); end.", "[Error] (1:47): Type mismatch"},
      {"var i: Integer; begin i := Integer('ab'); end.", "[Error] (1:41): Type mismatch"},
      {"var i: Integer; begin i := Integer.Create; end.", "[Error] (1:35): Class type expected"},
      // Designators and calls.
      {"begin Result := 1; end.", "[Error] (1:7): Unknown identifier 'Result'"},
      {"var s: String; begin s[2] := 'xy'; end.", "[Error] (1:34): Type mismatch"},
      {"var s: String; begin s['a'] := 'x'; end.", "[Error] (1:27): Type mismatch"},
      {"function F: String; begin end; begin F()[1] := 'x'; end.",
       "[Error] (1:45): Variable Expected"},
      {"var a: array[5..9] of Integer; begin a[1, 2] := 0; end.",
       "[Error] (1:41): Closing square bracket (']') expected"},
      {"var i: Integer; begin i[1] := 0; end.", "[Error] (1:24): Semicolon (';') expected"},
      {"type R = record a: Byte; end; var r: R; begin r.b := 1; end.",
       "[Error] (1:49): Unknown identifier 'b'"},
      {"type R = record a: Byte; end; var r: R; begin r. := 1; end.",
       "[Error] (1:50): Identifier expected"},
      {"var p: Integer; begin p(1); end.", "[Error] (1:24): Type mismatch"},
      {"procedure P; begin end; var i: Integer; begin i := P; end.", "[Error] (1:53): No Result"},
      {"procedure P(i: Integer); begin end; begin P(nil); end.", "[Error] (1:49): Type mismatch"},
      {"procedure P(a, b: Integer); begin end; begin P(1 2); end.",
       "[Error] (1:50): comma (',') expected"},
      {"procedure P(a: Integer); begin end; begin P(1, 2); end.",
       "[Error] (1:50): Invalid number of parameters"},
      {"procedure P(var a: Integer); begin end; begin P(1); end.",
       "[Error] (1:50): Variable Expected"},
      {"procedure P(var c: Cardinal); begin end; var l: LongInt; begin P(l); end.",
       "[Error] (1:67): Type mismatch"},
      {"type TS = set of Byte; var s: TS; begin s := [1, 256]; end.",
       "[Error] (1:50): Type mismatch"},
      {"var o: TThing; begin o.Name := 'x'; end.", "[Error] (1:35): Read-only property"},
      {"var o: TThing; i: Integer; begin i := o.Secret; end.", "[Error] (1:47): Write-only property"},
      {"var o: TObject; i: Integer; begin i := o[3]; end.", "[Error] (1:41): period ('.') expected"},
      {"var o: TThing; begin o.Fly; end.", "[Error] (1:24): Unknown identifier 'FLY'"},
      {"var o: TThing; begin o := TThing.Make; end.", "[Error] (1:34): Unknown identifier 'Make'"},
      {"var o: TThing; begin o := TThing.Create; end.",
       "[Error] (1:40): Invalid number of parameters"},
  };
  for (const Case& k : cases) {
    // A new result for each row: Build resets most fields but leaves loadError and the machine as
    // they were, so sharing one could carry state from row to row.
    test::TBuild b;
    // The host classes are declared for each row, also where the source does not mention them, so
    // one setup serves the whole table.
    test::Build(b, k.source, test::ThingHost());
    EXPECT_FALSE(b.ok) << k.source;
    // back() on an empty list is undefined, so the test ends here if nothing was reported.
    ASSERT_FALSE(b.messages.empty()) << k.source;
    // The error must be the last message, since compiling stops there; hints or warnings given
    // earlier may stand before it.
    EXPECT_EQ(b.messages.back(), k.message) << k.source;
    int errors = 0;
    // rfind with position 0 matches only at the start of the text, so the word inside a message
    // does not count. The comparison yields 0 or 1 and is added up. A total of exactly 1 shows
    // that the first fault did not set off others.
    for (const std::string& m : b.messages) errors += m.rfind("[Error]", 0) == 0;
    EXPECT_EQ(errors, 1) << k.source;
  }
}

}  // namespace quarn
