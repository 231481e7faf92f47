/*
 * Cuts a script text into tokens, one per call, with the cursor kept as the current token's
 * position and length. SetText resets that cursor and calls Next, which steps over the current
 * token and lets ScanToken classify what follows, looping until something other than a comment or
 * whitespace turns up. ScanToken hands words to FindKeyword, which tells keywords from
 * identifiers. Line counting happens as a side effect of scanning, so Next saves the counters and
 * restores them when a scan fails.
 */
#include "scriptlang/ps_lexer.h"

#include <cstring>

namespace quarn {

namespace {

// Only ASCII letters and the underscore count, so a byte above 127 outside a string or comment
// ends in lexSyntaxError.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

TPSPascalParser::TPSPascalParser(const TRTab* keywords, int32_t count)
    : keywords_(keywords), keywordCount_(count) {}

void TPSPascalParser::SetText(std::string_view text) {
  text_.assign(text);
  const void* nul = std::memchr(text_.data(), 0, text_.size());
  // At returns NUL from textEnd_ on, which lets the scan loops and their one- or two-character
  // lookahead run without bounds checks of their own.
  textEnd_ = nul ? static_cast<int32_t>(static_cast<const char*>(nul) - text_.data())
                 : static_cast<int32_t>(text_.size());
  tokenPos_ = 0;
  // Must be zero before Next, which starts by adding it to tokenPos_. A handler has to be set
  // before SetText to hear of an error in the first token.
  tokenLength_ = 0;
  token_ = tokEndOfText;
  lineStart_ = 0;
  row_ = 1;
  Next();
}

TPSToken TPSPascalParser::FindKeyword(std::string_view upper) const {
  int32_t low = 0;
  int32_t high = keywordCount_ - 1;
  // With 67 entries the first probe is index 33 and at most seven are made. An empty table skips
  // the loop, making every word an identifier.
  while (high >= low) {
    int32_t middle = (low + high) / 2;
    std::string_view word = keywords_[middle].Keyword;
    // Byte order, a proper prefix counting as smaller.
    int cmp = upper.compare(word);
    if (cmp == 0) return static_cast<TPSToken>(keywords_[middle].Token & 0xFF);
    if (cmp > 0)
      low = middle + 1;
    else
      high = middle - 1;
  }
  return tokIdentifier;
}

// One line break at pos (CR, CR LF or LF); pos moves behind it.
void TPSPascalParser::CountBreak(int32_t& pos) {
  if (At(pos) == '\r') {
    ++pos;
    if (At(pos) == '\n') ++pos;
  } else {
    ++pos;
  }
  ++row_;
  // Column is measured from here: in "a", CR LF, two spaces, "b", the b at offset 5 has its line
  // start at 3, so it is row 2, column 3.
  lineStart_ = pos;
}

TPSToken TPSPascalParser::ScanToken(int32_t pos, int32_t& length, TPSLexError& error) {
  error = lexNone;
  const int32_t start = pos;
  char c = At(pos);
  auto done = [&](TPSToken tok, int32_t end) {
    length = end - start;
    return tok;
  };
  // A block comment from at to just past its closing text (close1, then
  // close2 unless that is NUL), its line breaks counted; a comment error
  // where the text ends first.
  auto blockcomment = [&](int32_t at, char close1, char close2) {
    // Comments do not nest: the first closing text ends the comment, whatever was opened inside
    // it.
    for (;;) {
      char s = At(at);
      if (s == '\0') {
        error = lexCommentError;
        return done(tokEndOfText, at);
      }
      if (s == close1 && (close2 == '\0' || At(at + 1) == close2)) {
        at += close2 == '\0' ? 1 : 2;
        break;
      }
      if (s == '\r' || s == '\n')
        CountBreak(at);
      else
        ++at;
    }
    return done(tokComment, at);
  };
  switch (c) {
    case '\0':
      return done(tokEndOfText, pos);
    case '\t':
    case '\n':
    case '\r':
    case ' ':
      for (;;) {
        char w = At(pos);
        if (w == '\r' || w == '\n')
          CountBreak(pos);
        else if (w == '\t' || w == ' ')
          ++pos;
        else
          break;
      }
      return done(tokWhitespace, pos);
    case '$':
      ++pos;
      while (IsHexDigit(At(pos))) ++pos;
      return done(tokHexInteger, pos);
    case '#':
      ++pos;
      if (At(pos) == '$') {
        ++pos;
        while (IsHexDigit(At(pos))) ++pos;
      } else {
        while (IsDigit(At(pos))) ++pos;
        // "#13" is one token of three characters, while "#13x" is a lexCharError.
        if (IsLetter(At(pos))) {
          error = lexCharError;
          return done(tokEndOfText, pos);
        }
      }
      return done(tokChar, pos);
    case '\'':
      ++pos;
      for (;;) {
        char s = At(pos);
        if (s == '\0' || s == '\r' || s == '\n') {
          error = lexStringError;
          return done(tokEndOfText, pos);
        }
        if (s == '\'') {
          // A doubled quote stays inside the string: 'it''s' is one token of seven characters. The
          // token text keeps the outer quotes and both inner ones, so decoding is left to the
          // caller.
          if (At(pos + 1) == '\'') {
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        ++pos;
      }
      return done(tokString, pos);
    case '(':
      if (At(pos + 1) != '*') return done(tokOpenRound, pos + 1);
      // The search for the closing pair starts at the opening star: "(*)" is whole.
      return blockcomment(pos + 1, '*', ')');
    case '{':
      return blockcomment(pos + 1, '}', '\0');
    case '/':
      if (At(pos + 1) != '/') return done(tokSlash, pos + 1);
      // Stops before the line break, which the following whitespace scan then counts.
      pos += 2;
      while (At(pos) != '\0' && At(pos) != '\r' && At(pos) != '\n') ++pos;
      return done(tokComment, pos);
    case ':':
      return At(pos + 1) == '=' ? done(tokAssign, pos + 2) : done(tokColon, pos + 1);
    case '<':
      if (At(pos + 1) == '=') return done(tokLessEqual, pos + 2);
      if (At(pos + 1) == '>') return done(tokNotEqual, pos + 2);
      return done(tokLess, pos + 1);
    case '>':
      return At(pos + 1) == '=' ? done(tokGreaterEqual, pos + 2) : done(tokGreater, pos + 1);
    case '.':
      return At(pos + 1) == '.' ? done(tokTwoDots, pos + 2) : done(tokPeriod, pos + 1);
    case '=':
      return done(tokEqual, pos + 1);
    case ')':
      return done(tokCloseRound, pos + 1);
    case '[':
      return done(tokOpenSquare, pos + 1);
    case ']':
      return done(tokCloseSquare, pos + 1);
    case ',':
      return done(tokComma, pos + 1);
    case ';':
      return done(tokSemicolon, pos + 1);
    case '+':
      return done(tokPlus, pos + 1);
    case '-':
      return done(tokMinus, pos + 1);
    case '*':
      return done(tokStar, pos + 1);
    case '@':
      return done(tokAddressOf, pos + 1);
    case '^':
      return done(tokDereference, pos + 1);
    default:
      break;
  }
  if (IsLetter(c)) {
    ++pos;
    while (IsLetter(At(pos)) || IsDigit(At(pos))) ++pos;
    int32_t len = pos - start;
    char upper[255];
    // Only the first 255 characters of a longer word are looked up; the token still spans the
    // whole word.
    int32_t n = len < 255 ? len : 255;
    for (int32_t i = 0; i < n; ++i) {
      char u = text_[start + i];
      upper[i] = (u >= 'a' && u <= 'z') ? static_cast<char>(u - 32) : u;
    }
    return done(FindKeyword(std::string_view(upper, n)), pos);
  }
  if (IsDigit(c)) {
    bool real = false;
    while (IsDigit(At(pos))) ++pos;
    // "1..5" is an integer and two dots; a second "." ends a real.
    if (At(pos) == '.' && At(pos + 1) != '.') {
      real = true;
      ++pos;
      while (IsDigit(At(pos))) ++pos;
    }
    // An exponent is taken only if a digit follows the E or its sign. "2E+3" is one real of four
    // characters, whereas "2E+" gives the integer 2 and leaves the E to start the next token.
    char e = At(pos);
    if (e == 'E' || e == 'e') {
      char s = At(pos + 1);
      if (IsDigit(s)) {
        real = true;
        pos += 1;
        while (IsDigit(At(pos))) ++pos;
      } else if ((s == '+' || s == '-') && IsDigit(At(pos + 2))) {
        real = true;
        pos += 2;
        while (IsDigit(At(pos))) ++pos;
      }
    }
    return done(real ? tokReal : tokInteger, pos);
  }
  error = lexSyntaxError;
  return done(tokEndOfText, pos + 1);
}

void TPSPascalParser::Next() {
  if (text_.empty()) {
    tokenPos_ = 0;
    tokenLength_ = 0;
    token_ = tokEndOfText;
    tokenText_.clear();
    rawText_.clear();
    return;
  }
  for (;;) {
    // At the end of the text the length is 0, so further calls stay there. The same holds after an
    // error: the next call scans the same character again and reports it again.
    tokenPos_ += tokenLength_;
    // A failed scan must leave the line count on the bad token, so that the
    // error points at it and a rescan does not count its breaks twice.
    int32_t savedRow = row_;
    int32_t savedLineStart = lineStart_;
    int32_t length = 0;
    TPSLexError error = lexNone;
    TPSToken tok = ScanToken(tokenPos_, length, error);
    if (error != lexNone) {
      row_ = savedRow;
      lineStart_ = savedLineStart;
      tokenLength_ = 0;
      token_ = tokEndOfText;
      tokenText_.clear();
      rawText_.clear();
      // Runs last, so the handler already sees the position, row and column of the bad token.
      if (onLexError_) onLexError_(onLexErrorUser_, this, error);
      return;
    }
    // Set before the skip below, because the next round moves on by this length.
    tokenLength_ = length;
    token_ = tok;
    if (tok == tokComment || tok == tokWhitespace) continue;
    if (tok == tokIdentifier) {
      rawText_.assign(text_, tokenPos_, length);
      tokenText_ = rawText_;
      for (char& u : tokenText_)
        if (u >= 'a' && u <= 'z') u = static_cast<char>(u - 32);
    } else if (tok >= tokInteger && tok <= tokHexInteger) {
      // The range test relies on the literal tokens being numbered 23 to 27 without a gap.
      rawText_.assign(text_, tokenPos_, length);
      tokenText_ = rawText_;
    } else {
      tokenText_.clear();
      rawText_.clear();
    }
    return;
  }
}

}  // namespace quarn
