/*
 * Runs short script texts through TPSPascalParser and compares tokens, spelling and 1-based
 * positions with hand-written tables. Lex makes a whole run: it sets the error callback, gives the
 * text and copies tokens until tokEndOfText, while RecordError puts the last error and its place
 * into the same TLexRun. The callback has to be set before SetText, because SetText already scans
 * the first token. Other tests drive the lexer directly to see offsets, raw spelling and rescans.
 */
#include "scriptlang/ps_lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarn {

namespace {

struct TTok {
  TPSToken token;
  // Upper case for identifiers, empty for keywords and punctuation, the source spelling for
  // numbers, strings and characters.
  std::string text;  // TokenText
  int32_t row;
  int32_t col;
};

struct TLexRun {
  std::vector<TTok> tokens;
  TPSLexError error = lexNone;
  int32_t errorRow = 0;
  int32_t errorCol = 0;
};

// Row and Column are read inside the callback, while the lexer stands at the start of the bad
// token. user must point to a TLexRun, as the cast is unchecked.
void RecordError(void* user, TPSPascalParser* parser, TPSLexError error) {
  auto* run = static_cast<TLexRun*>(user);
  run->error = error;
  run->errorRow = parser->Row();
  run->errorCol = parser->Column();
}

TLexRun Lex(const std::string& text, bool model = false) {
  TLexRun run;
  TPSPascalParser lexer(model ? ModelKeywords : GameKeywords,
                        model ? ModelKeywordCount : GameKeywordCount);
  lexer.SetOnLexError(RecordError, &run);
  lexer.SetText(text);
  // The first token is ready after SetText, so the loop stores before it calls Next. The limit of
  // 100 stops a lexer that never ends; the longest table text has 20 tokens.
  for (int guard = 0; guard < 100 && lexer.Token() != tokEndOfText; ++guard) {
    run.tokens.push_back({lexer.Token(), lexer.TokenText(), lexer.Row(), lexer.Column()});
    lexer.Next();
  }
  return run;
}

}  // namespace

TEST(PSLexer, TokenKindsAndEdgeCases) {
  struct Case {
    const char* text;
    std::vector<TTok> want;
  };
  // A number takes only what forms a complete literal: 3e has no exponent digits, so it splits
  // into 3 and E, and 1..5 leaves both dots to the range token. (*) is already a complete comment,
  // so b follows at column 5. For rows, \r\n counts once but \n\r twice, which puts c on row 4.
  const Case cases[] = {
      {"x:=1.5e-3",
       {{tokIdentifier, "X", 1, 1}, {tokAssign, "", 1, 2}, {tokReal, "1.5e-3", 1, 4}}},
      {"3e", {{tokInteger, "3", 1, 1}, {tokIdentifier, "E", 1, 2}}},
      {"1..5", {{tokInteger, "1", 1, 1}, {tokTwoDots, "", 1, 2}, {tokInteger, "5", 1, 4}}},
      {"1. 1.e5 2E+7 1.5.3",
       {{tokReal, "1.", 1, 1},
        {tokReal, "1.e5", 1, 4},
        {tokReal, "2E+7", 1, 9},
        {tokReal, "1.5", 1, 14},
        {tokPeriod, "", 1, 17},
        {tokInteger, "3", 1, 18}}},
      {"7e+ $1fA $ #$41G #13#10",
       {{tokInteger, "7", 1, 1},
        {tokIdentifier, "E", 1, 2},
        {tokPlus, "", 1, 3},
        {tokHexInteger, "$1fA", 1, 5},
        {tokHexInteger, "$", 1, 10},
        {tokChar, "#$41", 1, 12},
        {tokIdentifier, "G", 1, 16},
        {tokChar, "#13", 1, 18},
        {tokChar, "#10", 1, 21}}},
      {"'It''s' ''", {{tokString, "'It''s'", 1, 1}, {tokString, "''", 1, 9}}},
      {"a//x\r\nb", {{tokIdentifier, "A", 1, 1}, {tokIdentifier, "B", 2, 1}}},
      {"a(*)b{c\n}(**)d",
       {{tokIdentifier, "A", 1, 1}, {tokIdentifier, "B", 1, 5}, {tokIdentifier, "D", 2, 6}}},
      {"a\r\nb\n\rc\rd",
       {{tokIdentifier, "A", 1, 1},
        {tokIdentifier, "B", 2, 1},
        {tokIdentifier, "C", 4, 1},
        {tokIdentifier, "D", 5, 1}}},
      {"; , . : ( ) [ ] = <> > >= < <= + - / * @ ^",
       {{tokSemicolon, "", 1, 1},   {tokComma, "", 1, 3},        {tokPeriod, "", 1, 5},
        {tokColon, "", 1, 7},       {tokOpenRound, "", 1, 9},    {tokCloseRound, "", 1, 11},
        {tokOpenSquare, "", 1, 13}, {tokCloseSquare, "", 1, 15}, {tokEqual, "", 1, 17},
        {tokNotEqual, "", 1, 19},   {tokGreater, "", 1, 22},     {tokGreaterEqual, "", 1, 24},
        {tokLess, "", 1, 27},       {tokLessEqual, "", 1, 29},   {tokPlus, "", 1, 32},
        {tokMinus, "", 1, 34},      {tokSlash, "", 1, 36},       {tokStar, "", 1, 38},
        {tokAddressOf, "", 1, 40},  {tokDereference, "", 1, 42}}},
      // Keywords carry no text; words that only begin like keywords are identifiers.
      {"Begin begin BEGIN Beginner do downto DOWNTOWN in inherited _end end2 nil",
       {{tokBegin, "", 1, 1},
        {tokBegin, "", 1, 7},
        {tokBegin, "", 1, 13},
        {tokIdentifier, "BEGINNER", 1, 19},
        {tokDo, "", 1, 28},
        {tokDownto, "", 1, 31},
        {tokIdentifier, "DOWNTOWN", 1, 38},
        {tokIn, "", 1, 47},
        {tokInherited, "", 1, 50},
        {tokIdentifier, "_END", 1, 60},
        {tokIdentifier, "END2", 1, 65},
        {tokNil, "", 1, 70}}},
      {"event task model program",
       {{tokEvent, "", 1, 1},
        {tokTask, "", 1, 7},
        {tokIdentifier, "MODEL", 1, 12},
        {tokProgram, "", 1, 18}}},
  };
  for (const Case& c : cases) {
    TLexRun run = Lex(c.text);
    EXPECT_EQ(run.error, lexNone) << c.text;
    ASSERT_EQ(run.tokens.size(), c.want.size()) << c.text;
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(run.tokens[i].token, c.want[i].token) << c.text << " #" << i;
      EXPECT_EQ(run.tokens[i].text, c.want[i].text) << c.text << " #" << i;
      EXPECT_EQ(run.tokens[i].row, c.want[i].row) << c.text << " #" << i;
      EXPECT_EQ(run.tokens[i].col, c.want[i].col) << c.text << " #" << i;
    }
  }
}

TEST(PSLexer, NulInsideTextEndsIt) {
  // The explicit length 3 keeps the NUL and b in the string; a plain literal would end at the NUL
  // and prove nothing.
  TLexRun run = Lex(std::string("a\0b", 3));
  ASSERT_EQ(run.tokens.size(), 1u);
  EXPECT_EQ(run.tokens[0].text, "A");
}

TEST(PSLexer, ModelDialect) {
  // Here Model gives tokProgram and program is a plain identifier, the reverse of the game table;
  // begin is a keyword in both.
  TLexRun run = Lex("Model event Task class program begin", true);
  const TPSToken want[] = {tokProgram,    tokIdentifier, tokIdentifier,
                           tokIdentifier, tokIdentifier, tokBegin};
  ASSERT_EQ(run.tokens.size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(run.tokens[i].token, want[i]) << i;
}

TEST(PSLexer, EveryKeywordOfBothTables) {
  const struct {
    const TRTab* table;
    int32_t count;
  } tables[] = {{GameKeywords, GameKeywordCount}, {ModelKeywords, ModelKeywordCount}};
  for (const auto& t : tables) {
    TPSPascalParser lexer(t.table, t.count);
    for (int32_t i = 0; i < t.count; ++i) {
      if (i > 0) {
        EXPECT_LT(t.table[i - 1].Keyword, t.table[i].Keyword);
      }
      std::string lower(t.table[i].Keyword);
      for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
      lexer.SetText(lower);
      EXPECT_EQ(lexer.Token(), t.table[i].Token) << lower;
      EXPECT_EQ(lexer.TokenText(), "");
      // One more letter must give an identifier, which shows that the whole word is matched, not
      // just its start.
      lexer.SetText(lower + "x");
      EXPECT_EQ(lexer.Token(), tokIdentifier) << lower;
    }
  }
  // Every game keyword token 31..97 appears once.
  std::vector<int> seen(98, 0);
  for (const TRTab& k : GameKeywords) ++seen[k.Token];
  for (int tok = 31; tok <= 97; ++tok) EXPECT_EQ(seen[tok], 1) << tok;
}

TEST(PSLexer, TextsKeepTheirSpelling) {
  TPSPascalParser lexer(GameKeywords, GameKeywordCount);
  lexer.SetText("MyName 'It''s' #65");
  EXPECT_EQ(lexer.TokenText(), "MYNAME");
  EXPECT_EQ(lexer.RawText(), "MyName");
  lexer.Next();
  EXPECT_EQ(lexer.Token(), tokString);
  // The length counts source characters, including the outer quotes and both halves of the doubled
  // one.
  EXPECT_EQ(lexer.TokenLength(), 7);
  EXPECT_EQ(lexer.RawText(), "'It''s'");
  lexer.Next();
  EXPECT_EQ(lexer.RawText(), "#65");
  EXPECT_EQ(lexer.TokenText(), "#65");
  lexer.Next();
  EXPECT_EQ(lexer.Token(), tokEndOfText);
  // Offsets start at 0, so the end token stands at the text length: 6 + 1 + 7 + 1 + 3 = 18.
  EXPECT_EQ(lexer.TokenPos(), 18);
}

TEST(PSLexer, EmptyText) {
  TPSPascalParser lexer(GameKeywords, GameKeywordCount);
  lexer.SetText("");
  EXPECT_EQ(lexer.Token(), tokEndOfText);
  EXPECT_EQ(lexer.TokenPos(), 0);
  EXPECT_EQ(lexer.Row(), 1);
  EXPECT_EQ(lexer.Column(), 1);
  lexer.Next();
  EXPECT_EQ(lexer.Token(), tokEndOfText);
}

TEST(PSLexer, ErrorsStopTheStreamAtTheBadToken) {
  struct Case {
    const char* text;
    size_t tokensBefore;
    TPSLexError error;
    int32_t row;
    int32_t col;
  };
  // The expected place is where the bad token starts, not where scanning gave up: the unclosed (*
  // is reported on row 2 though the text ends on row 3. #65A fails as a whole, while #$41G above
  // splits in two.
  const Case cases[] = {
      {"a 'broken\r\n'", 1, lexStringError, 1, 3},
      {"a\n  'open", 1, lexStringError, 2, 3},
      {"x { never closed\n\n", 1, lexCommentError, 1, 3},
      {"x\n(* never\nclosed", 1, lexCommentError, 2, 1},
      {"#65A", 0, lexCharError, 1, 1},
      {"a % b", 1, lexSyntaxError, 1, 3},
      {"a }", 1, lexSyntaxError, 1, 3},
      {"\"q\"", 0, lexSyntaxError, 1, 1},
      {"a\x01", 1, lexSyntaxError, 1, 2},
      {"n\xe9", 1, lexSyntaxError, 1, 2},
      {"`", 0, lexSyntaxError, 1, 1},
  };
  for (const Case& c : cases) {
    TLexRun run = Lex(c.text);
    // After an error the lexer gives tokEndOfText, which ends the loop in Lex, so only earlier
    // tokens are counted.
    EXPECT_EQ(run.tokens.size(), c.tokensBefore) << c.text;
    EXPECT_EQ(run.error, c.error) << c.text;
    EXPECT_EQ(run.errorRow, c.row) << c.text;
    EXPECT_EQ(run.errorCol, c.col) << c.text;
  }
}

TEST(PSLexer, RescanAfterErrorReportsAgainAtTheSamePlace) {
  TLexRun run;
  TPSPascalParser lexer(GameKeywords, GameKeywordCount);
  lexer.SetOnLexError(RecordError, &run);
  lexer.SetText("a\n{\n\n");
  EXPECT_EQ(lexer.Token(), tokIdentifier);
  int reported = 0;
  for (int i = 0; i < 2; ++i) {
    // Cleared so that the second report is not the remembered first one.
    run.error = lexNone;
    lexer.Next();
    if (run.error == lexCommentError) ++reported;
    EXPECT_EQ(lexer.Token(), tokEndOfText);
    // The position returns to the brace at offset 2. If it stayed behind the comment's line feeds,
    // the second Next would find no error to report.
    EXPECT_EQ(lexer.TokenPos(), 2);
    EXPECT_EQ(lexer.Row(), 2);
    EXPECT_EQ(lexer.Column(), 1);
  }
  EXPECT_EQ(reported, 2);
}

}  // namespace quarn
