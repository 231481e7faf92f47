// Expressions: literals, folding and casts seen through the immediate they
// compile to, the result types of the operators, and the Boolean warnings.
#include <gtest/gtest.h>

#include "ps_compiler_support.h"
#include "ps_test_host.h"

namespace quarn {

// Each case assigns to the only global, so the whole main listing must be one Assign to G0 and a
// Return. A Calculate or a Call left in the code would fail the comparison, which is how the test
// shows that the expression was folded at compile time.
TEST(PSCompilerExpressions, LiteralsFoldingAndCasts) {
  struct Case {
    const char* type;  // of the variable assigned
    const char* expr;
    const char* immediate;  // #type:value; 11 LongInt, 10 LongWord, 8 Int64
  };
  // The immediate keeps the expression's type, not the variable's: 2147483647 stays LongInt in an
  // Int64 variable, one more becomes LongWord, and 4294967296 is the first that needs Int64. Casts
  // wrap to the target width: Byte(300) is 300 - 256 = 44 and ShortInt(200) is 200 - 256 = -56. On
  // an integer, not flips the bits, so not 5 is -6; on a Boolean it turns 1 into 0.
  const Case cases[] = {
      {"Integer", "-2*3", "#11:-6"},
      {"Integer", "+7", "#11:7"},
      {"Int64", "2147483647", "#11:2147483647"},
      {"Int64", "2147483648", "#10:2147483648"},
      {"Int64", "$FFFFFFFF", "#10:4294967295"},
      {"Int64", "4294967296", "#8:4294967296"},
      {"Int64", "99999999999999999999", "#11:0"},
      {"String", "'It''s'", "#19:'It's'"},
      {"String", "'a'#13#10'b'", "#19:'a\r\nb'"},
      {"String", "''", "#19:''"},
      {"Char", "'x'", "#23:120"},
      {"WideChar", "#300", "#22:300"},
      {"Integer", "7 div 2", "#11:3"},
      {"Integer", "(1 + 2) shl 3", "#11:24"},
      {"Integer", "Succ(5)", "#11:6"},
      {"Integer", "Pred(10) * 2", "#11:18"},
      {"Char", "Chr(65)", "#23:65"},
      {"Integer", "Ord('A')", "#10:65"},
      {"Integer", "Byte(300)", "#28:44"},
      {"Integer", "ShortInt(200)", "#14:-56"},
      {"Boolean", "not True", "#27:0"},
      {"Integer", "not 5", "#11:-6"},
      {"Boolean", "3 > 2", "#27:1"},
  };
  for (const Case& k : cases) {
    const std::string source = std::string("var x: ") + k.type + "; begin x := " + k.expr + "; end.";
    test::TBuild b;
    test::Build(b, source);
    // Fatal because the listing is taken from the loaded machine. The first source that fails ends
    // the test, and later cases do not run.
    ASSERT_TRUE(b.loaded) << source << " " << b.FirstMessage() << b.loadError;
    EXPECT_EQ(b.List("!MAIN"), std::string("Assign G0 ") + k.immediate + "\nReturn\n") << source;
  }
}

TEST(PSCompilerExpressions, BinaryResultTypes) {
  // Columns: + - * / div mod shl and = < >= in; "-" where the operands do not fit.
  const char* ops = "+ - * / div mod shl and = < >= in";
  // Must keep the order of ops and of the columns in each results string; a new operator needs its
  // place in all three. The text in ops only feeds the failure message.
  const TPSBinaryOperator opCodes[] = {boAdd, boSub, boMul,   boDiv,  boIntDiv,       boMod,
                                       boShl, boAnd, boEqual, boLess, boGreaterEqual, boIn};
  struct Row {
    const char* left;
    const char* right;
    const char* results;
  };
  // Two integers keep the left type, so BYTE + LONGINT is BYTE, except that / gives EXTENDED. A
  // real or Currency operand on either side sets the type and rules out div, mod, shl and and.
  // Sets allow >= but not <, and in takes a BYTE for a set of Byte but not a LONGINT.
  const Row rows[] = {
      {"LONGINT", "LONGINT", "LONGINT LONGINT LONGINT EXTENDED LONGINT LONGINT LONGINT LONGINT BOOLEAN BOOLEAN BOOLEAN -"},
      {"BYTE", "LONGINT", "BYTE BYTE BYTE EXTENDED BYTE BYTE BYTE BYTE BOOLEAN BOOLEAN BOOLEAN -"},
      {"INT64", "SINGLE", "SINGLE SINGLE SINGLE SINGLE - - - - BOOLEAN BOOLEAN BOOLEAN -"},
      {"LONGINT", "CURRENCY", "CURRENCY CURRENCY CURRENCY CURRENCY - - - - BOOLEAN BOOLEAN BOOLEAN -"},
      {"EXTENDED", "LONGINT", "EXTENDED EXTENDED EXTENDED EXTENDED - - - - BOOLEAN BOOLEAN BOOLEAN -"},
      {"STRING", "CHAR", "ANSISTRING - - - - - - - BOOLEAN BOOLEAN BOOLEAN -"},
      {"STRING", "WIDECHAR", "UNICODESTRING - - - - - - - BOOLEAN BOOLEAN BOOLEAN -"},
      {"PCHAR", "STRING", "ANSISTRING - - - - - - - - - - -"},
      {"VARIANT", "LONGINT", "VARIANT VARIANT VARIANT VARIANT VARIANT VARIANT VARIANT VARIANT BOOLEAN BOOLEAN BOOLEAN -"},
      {"LONGINT", "VARIANT", "VARIANT VARIANT VARIANT VARIANT VARIANT VARIANT VARIANT VARIANT BOOLEAN BOOLEAN BOOLEAN -"},
      {"BOOLEAN", "BOOLEAN", "- - - - - - - BOOLEAN BOOLEAN - - -"},
      {"TS", "TS", "TS TS TS - - - - - BOOLEAN - BOOLEAN -"},
      {"BYTE", "TS", "- - - - - - - - - - - BOOLEAN"},
      {"LONGINT", "TS", "- - - - - - - - - - - -"},
      {"STRING", "LONGINT", "- - - - - - - - - - - -"},
      {"TTHING", "TOBJECT", "- - - - - - - - BOOLEAN - - -"},
      {"LONGINT", "TVARIANTARRAY", "- - - - - - - - - - - BOOLEAN"},
  };
  test::TSetup host = test::ThingHost();
  test::WithCompiler(
      [&](TPSPascalCompiler& c) {
        c.AddTypeFromText("TS", "set of Byte");
        // Builds an operand from a type name alone; no value is set, as the rows are only about
        // types.
        auto value = [&](const char* name) {
          auto d = std::make_unique<TPSValueData>();
          d->Data = NewConstValue(c.FindType(name));
          return d;
        };
        for (const Row& r : rows) {
          std::string got;
          for (TPSBinaryOperator op : opCodes) {
            // Both operands are made anew for each operator, so no call can see changes an earlier
            // one made to them.
            auto l = value(r.left);
            auto rr = value(r.right);
            TPSType* t = c.BinaryResultType(nullptr, l.get(), rr.get(), op);
            if (!got.empty()) got += " ";
            got += t ? t->Name : "-";
          }
          EXPECT_EQ(got, r.results) << r.left << " against " << r.right << " (" << ops << ")";
        }
        auto nil = std::make_unique<TPSValueNil>();
        auto obj = value("TOBJECT");
        auto str = value("STRING");
        auto num = value("LONGINT");
        // These compare type pointers, so the result must be the compiler's own Boolean type. Nil
        // may be compared with an object or a string, but not with a number or with another nil;
        // those give null.
        EXPECT_EQ(c.BinaryResultType(nullptr, obj.get(), nil.get(), boEqual), c.BooleanType);
        EXPECT_EQ(c.BinaryResultType(nullptr, str.get(), nil.get(), boNotEqual), c.BooleanType);
        EXPECT_EQ(c.BinaryResultType(nullptr, num.get(), nil.get(), boEqual), nullptr);
        EXPECT_EQ(c.BinaryResultType(nullptr, nil.get(), nil.get(), boEqual), nullptr);
      },
      host);
}

TEST(PSCompilerExpressions, ConstantBooleanOperandsWarn) {
  struct Case {
    const char* statement;  // on row 3
    const char* warning;    // empty: none
  };
  // The position is that of the constant, not of the operator: in "b := b and True;" True starts
  // at column 12, and after the shorter "or" at column 11. A constant that decides the result
  // (False with and, True with or) gets the "always evaluates" text, the other one "not needed".
  const Case cases[] = {
      {"b := b and True;", "[Warning] (3:12): \"and True\" is not needed"},
      {"b := True and b;", "[Warning] (3:6): \"True and\" is not needed"},
      {"b := False and b;", "[Warning] (3:6): Calculation always evaluates to False"},
      {"b := b and False;", "[Warning] (3:12): Calculation always evaluates to False"},
      {"b := True or b;", "[Warning] (3:6): Calculation always evaluates to True"},
      {"b := False or b;", "[Warning] (3:6): \"False or\" is not needed"},
      {"b := b or True;", "[Warning] (3:11): Calculation always evaluates to True"},
      {"b := b or False;", "[Warning] (3:11): \"or False\" is not needed"},
      {"b := b xor True;", ""},
      {"b := b and b;", ""},
  };
  for (const Case& k : cases) {
    const std::string source = std::string("var b: Boolean;\nbegin\n") + k.statement + "\nend.";
    test::TBuild b;
    test::Build(b, source);
    EXPECT_TRUE(b.loaded) << source << " " << b.FirstMessage();
    std::vector<std::string> want;
    if (*k.warning) want.push_back(k.warning);
    // The whole list is compared, so an extra message fails a case, and one without a warning must
    // produce no message at all.
    EXPECT_EQ(b.messages, want) << source;
  }
}

}  // namespace quarn
