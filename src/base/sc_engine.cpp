// The text tokenizer and the text helpers of the definition parsers.
#include "base/sc_engine.h"

#include <charconv>
#include <cstring>

#include "base/i_system.h"

namespace quarn {

namespace {

// Blanks and control characters, commas, parentheses and braces.
struct TSeparatorTable {
  bool is[256];
  constexpr TSeparatorTable() : is() {
    // Codes 0 to 32, so tab, carriage return and line feed separate tokens as well.
    for (int c = 0; c <= ' '; ++c) is[c] = true;
    is[static_cast<unsigned char>('(')] = true;
    is[static_cast<unsigned char>(')')] = true;
    is[static_cast<unsigned char>(',')] = true;
    is[static_cast<unsigned char>('{')] = true;
    is[static_cast<unsigned char>('}')] = true;
  }
};
constexpr TSeparatorTable separators;

// Without the cast a char above 127 could be negative and index in front of the table.
inline bool IsSeparator(char c) { return separators.is[static_cast<unsigned char>(c)]; }

bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && CharUpperAscii(a[i]) != CharUpperAscii(b[i])) return false;
  return true;
}

int32_t HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An optional sign, then decimal digits, or hexadecimal digits after "$",
// "x", "X", "0x" or "0X". False at the first character that does not
// belong (or when there are no digits, or the value leaves 32 bits); value
// then holds what the digits before it gave.
bool ReadScriptInteger(std::string_view s, int32_t& value) {
  bool negative = false, hex = false;
  size_t i = ReadIntegerHead(s, 0, negative, hex);
  uint64_t v = 0;
  size_t digits = 0;
  bool ok = true;
  for (; i < s.size(); ++i) {
    int32_t d = hex ? HexDigitValue(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
    // For a character that is no digit d is -1 and next is meaningless; the test of d below
    // rejects it before next is used.
    uint64_t next = hex ? (v << 4) | static_cast<uint64_t>(d) : v * 10 + static_cast<uint64_t>(d);
    // "-2147483648" passes but "2147483648" does not, while hexadecimal may use all 32 bits:
    // "$FFFFFFFF" gives -1. As v never exceeds the limit, the next step cannot overflow 64 bits.
    const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    if (d < 0 || next > limit) {
      ok = false;
      break;
    }
    v = next;
    ++digits;
  }
  if (digits == 0) ok = false;
  uint32_t u = static_cast<uint32_t>(v);
  // Negated as unsigned, because 0x80000000 has no positive int32 counterpart.
  value = static_cast<int32_t>(negative ? 0u - u : u);
  return ok;
}

// Standard decimal syntax with "." as separator: an optional sign, digits
// with an optional fraction (one digit at least), an optional exponent.
bool ReadScriptFloat(std::string_view s, float& value) {
  value = 0;
  if (!IsDecimalRealSyntax(s)) return false;
  std::string_view body = s;
  // std::from_chars takes a leading minus but no plus.
  if (body[0] == '+') body.remove_prefix(1);
  float v = 0;
  auto r = std::from_chars(body.data(), body.data() + body.size(), v);
  // A number outside the range of float fails here too and leaves value at 0.
  if (r.ec != std::errc() || r.ptr != body.data() + body.size()) return false;
  value = v;
  return true;
}

}  // namespace

// ---- Life cycle ----

TScriptEngine::TScriptEngine(std::string_view text) : Token(TokenBuffer) {
  TokenBuffer[0] = 0;
  Clear();
  SetText(text);
}

TScriptEngine::~TScriptEngine() { Clear(); }

// The new copy is made before the old text is freed, so text may point into the current one. The
// old block is freed with the old TextLength, which therefore changes only afterwards.
void TScriptEngine::SetText(std::string_view text) {
  char* copy = static_cast<char*>(AllocTracked(text.size()));
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  FreeTracked(TextStart, static_cast<size_t>(TextLength));
  TextStart = copy;
  TextLength = static_cast<int32_t>(text.size());
  Cursor = TextStart;
  TextEnd = TextStart + TextLength;
  ContextStart = TextStart;
  ContextLine = 0;
  Line = 1;
  AtEnd = false;
  TokenAgain = false;
}

void TScriptEngine::Clear() {
  FreeTracked(TextStart, static_cast<size_t>(TextLength));
  TextLength = 0;
  Cursor = TextEnd = nullptr;
  ContextStart = nullptr;
  ContextLine = 0;
  Line = 1;
  AtEnd = false;
  TokenAgain = false;
}

void TScriptEngine::AddSkipWord(std::string_view word) { SkipWords.Add(UpperCaseAscii(word)); }

// Name and value are joined into one upper-case item, so "color" with "red" is stored as
// "COLOR=RED" and the value loses its original case as well.
void TScriptEngine::AddAlias(std::string_view name, std::string_view value) {
  std::string item(name);
  item += '=';
  item += value;
  Aliases.Add(UpperCaseAscii(item));
}

void TScriptEngine::ClearAliases() { Aliases.Clear(); }

// ---- Reading ----

bool TScriptEngine::IsSkipWord() const {
  // Skip words are compared with the token as read, before aliases are applied.
  if (SkipWords.GetCount() == 0) return false;
  return SkipWords.IndexOf(std::string_view(TokenBuffer, static_cast<size_t>(TokenLength))) >= 0;
}

// Puts the next token into TokenBuffer. At the end of the text it returns false and the buffer
// still holds the previous token, so callers must check the result before using it.
bool TScriptEngine::GetString() {
  // The token that was put back is still in the buffer; the cursor, Line and NewLine are left as
  // its first reading set them.
  if (TokenAgain) {
    TokenAgain = false;
    return true;
  }
  for (;;) {
    NewLine = false;
    if (Cursor >= TextEnd) {
      AtEnd = true;
      return false;
    }
    // Separators and comments before the token.
    for (;;) {
      // Brackets outside quotes never come out as tokens; a parser sees them only through the
      // depth counters. They count when the cursor passes them: after "a" of "a{b}" is read,
      // BraceDepth has not risen yet, and it rises on the way to "b".
      while (Cursor < TextEnd && IsSeparator(*Cursor)) {
        switch (*Cursor) {
          case '\n':
            ++Line;
            NewLine = true;
            break;
          case '{':
            ++BraceDepth;
            break;
          case '}':
            if (--BraceDepth < 0) {
              WarningFmt(
                  "TScriptEngine.GetString(): Closing bracket \"}\" found at line %d without opening bracket \"{\"",
                  Line);
              PrintContext(Line, 2);
              // Back to 0, so that a stray closing bracket does not cancel the next opening one.
              BraceDepth = 0;
            }
            break;
          case '(':
            ++ParenDepth;
            break;
          case ')':
            if (--ParenDepth < 0) {
              WarningFmt(
                  "TScriptEngine.GetString(): Closing parenthesis \")\" found at line %d without opening "
                  "parenthesis \"(\"",
                  Line);
              PrintContext(Line, 2);
              // Restarts from 0 for the same reason as the brace depth.
              ParenDepth = 0;
            }
            break;
          default:
            break;
        }
        ++Cursor;
      }
      if (Cursor >= TextEnd) {
        AtEnd = true;
        return false;
      }
      // Anything but a slash starts a token. After a comment or a lone slash the loop goes round
      // again, since more separators may follow.
      if (*Cursor != '/') break;
      if (Cursor + 1 < TextEnd && Cursor[1] == '/') {
        // The line end itself is counted with the separators.
        while (Cursor < TextEnd && *Cursor != '\r' && *Cursor != '\n') ++Cursor;
      } else {
        ++Cursor;  // a lone "/" before a token is passed over
      }
    }

    int32_t n = 0;
    // Only a quote at the start of a token opens a quoted string; separators and "//" are then
    // plain text, and "" gives an empty token with a true result. Inside a bare word a quote is an
    // ordinary character.
    if (*Cursor == '"') {
      ++Cursor;
      while (Cursor < TextEnd && *Cursor != '"' && n < kMaxTokenLength) TokenBuffer[n++] = *Cursor++;
      // An over-long string ends the token at the limit; the character
      // after it starts the next token instead of being lost.
      if (Cursor < TextEnd && *Cursor == '"') ++Cursor;
    } else {
      // A bare word longer than kMaxTokenLength is cut there, and its remainder is read as the
      // next token.
      while (Cursor < TextEnd && n < kMaxTokenLength) {
        char c = *Cursor;
        // A single slash stays inside a word: "a/b" is one token, while "a//b" ends after "a".
        if (IsSeparator(c) || (c == '/' && Cursor + 1 < TextEnd && Cursor[1] == '/')) break;
        TokenBuffer[n++] = c;
        ++Cursor;
      }
    }
    // n can equal kMaxTokenLength, so the buffer needs one more byte for this zero.
    TokenBuffer[n] = 0;
    TokenLength = n;
    // A skip word sends the outer loop on to the following token.
    if (!IsSkipWord()) return true;
  }
}

// The token is used up even when it is no number. Number then holds what the leading digits gave:
// "12ab" stores 12, warns and returns false.
bool TScriptEngine::GetInteger() {
  if (!GetString()) return false;
  int32_t value = 0;
  bool ok = ReadScriptInteger(std::string_view(TokenBuffer, static_cast<size_t>(TokenLength)), value);
  Number = value;
  if (!ok) {
    WarningFmt("TScriptEngine.GetInteger(): Bad numeric constant \"%s\" at Line %d", Token, Line);
    PrintContext(Line, 2);
  }
  return ok;
}

bool TScriptEngine::GetFloat() {
  if (!GetString()) return false;
  // Worked on as a copy, because the comma is replaced below while the warning must show the token
  // as written. Bare commas are separators, so one can only arrive in a quoted token: "1,5" in
  // quotes gives 1.5.
  std::string text(TokenBuffer, static_cast<size_t>(TokenLength));
  if (ReadScriptFloat(text, Float)) return true;
  // A comma works as decimal separator too.
  for (char& c : text)
    if (c == ',') c = '.';
  if (ReadScriptFloat(text, Float)) return true;
  WarningFmt("TScriptEngine.GetFloat(): Bad numeric constant \"%s\" at Line %d", Token, Line);
  PrintContext(Line, 2);
  return false;
}

// The Must readers only warn and return normally; parsing goes on with whatever the token and
// number fields hold.
void TScriptEngine::MustGetString() {
  if (!GetString()) {
    WarningFmt("TScriptEngine.MustGetString(): Missing string at Line %d", Line);
    PrintContext(Line, 2);
  }
}

// The token is consumed whether it matches or not.
void TScriptEngine::MustGetStringName(std::string_view word) {
  MustGetString();
  if (!MatchString(word)) {
    WarningFmt("TScriptEngine.MustGetStringName(): \"%s\" expected at Line %d", word, Line);
    PrintContext(Line, 2);
  }
}

// A malformed number is reported twice, first by GetInteger and then here; at the end of the text
// only this warning appears.
void TScriptEngine::MustGetInteger() {
  if (!GetInteger()) {
    WarningFmt("TScriptEngine.MustGetInteger(): Missing integer at Line %d", Line);
    PrintContext(Line, 2);
  }
}

void TScriptEngine::MustGetFloat() {
  if (!GetFloat()) {
    WarningFmt("TScriptEngine.MustGetFloat(): Missing float at Line %d", Line);
    PrintContext(Line, 2);
  }
}

// ---- Token access ----

std::string TScriptEngine::TokenString() const {
  std::string token(TokenBuffer, static_cast<size_t>(TokenLength));
  if (Aliases.GetCount() == 0) return token;
  // The whole token is looked up as an alias name; without an entry it is returned unchanged.
  int32_t i = Aliases.IndexOfName(token);
  if (i < 0) return token;
  return Aliases.ValueFromIndex(i);
}

// Case is ignored for ASCII letters. With aliases the replaced text is compared, so a token that
// has an alias matches the alias value and no longer its own spelling. Without aliases the buffer
// is compared directly, which saves building a string.
bool TScriptEngine::MatchString(std::string_view word) const {
  if (Aliases.GetCount() == 0)
    return SameTextAscii(word, std::string_view(TokenBuffer, static_cast<size_t>(TokenLength)));
  return SameTextAscii(word, TokenString());
}

// Returns the index of the first match, so of two equal entries the lower one wins; -1 when none
// matches.
int32_t TScriptEngine::MatchStrings(const TDStrings& list) const {
  const int32_t n = list.GetCount();
  for (int32_t i = 0; i < n; ++i)
    if (MatchString(list.Get(i))) return i;
  return -1;
}

// ---- Line readers ----

std::string TScriptEngine::JoinTokensEOL(bool quoted) {
  std::string result;
  if (!GetString()) return result;
  // The token already belongs to a later line, so the rest of this line is empty and the token is
  // put back for the next reader.
  if (NewLine) {
    UnGet();
    return result;
  }
  bool first = true;
  do {
    if (!first) result += ' ';
    first = false;
    // Separators between tokens shrink to one blank: the rest of line a, (b c) becomes a b c, or
    // "a" "b" "c" when quoted.
    if (quoted) result += '"';
    result.append(TokenBuffer, static_cast<size_t>(TokenLength));
    if (quoted) result += '"';
    if (!GetString()) break;
    if (NewLine) {
      UnGet();
      break;
    }
  } while (true);
  return result;
}

std::string TScriptEngine::GetStringEOL() { return JoinTokensEOL(false); }

std::string TScriptEngine::GetStringEOLWithQuotes() { return JoinTokensEOL(true); }

// Walks the line as JoinTokensEOL does but keeps the tokens apart, so a quoted token with blanks
// stays one item. The list is never null; it is empty when the line has no more tokens.
std::unique_ptr<TDStringList> TScriptEngine::GetTokensEOL() {
  auto list = std::make_unique<TDStringList>();
  if (!GetString()) return list;
  if (NewLine) {
    UnGet();
    return list;
  }
  for (;;) {
    list->Add(std::string_view(TokenBuffer, static_cast<size_t>(TokenLength)));
    if (!GetString()) break;
    if (NewLine) {
      UnGet();
      break;
    }
  }
  return list;
}

// Reads characters past the tokenizer, so separators, quotes and comments stay in the result.
// After token "a" of "a b c" it gives "b c".
std::string TScriptEngine::GetRawLine() {
  std::string result;
  if (Cursor >= TextEnd) {
    AtEnd = true;
    return result;
  }
  bool fromstart = *Cursor == '\n';
  ++Cursor;  // the line feed, or the character that ended the last token
  if (fromstart && Cursor < TextEnd) result += *Cursor++;
  // Stops on the line feed without taking it; the next call finds it under the cursor and goes on
  // with the following line.
  while (Cursor < TextEnd && *Cursor != '\n') {
    if (*Cursor != '\r') result += *Cursor;
    ++Cursor;
  }
  // AtEnd can be set together with valid text, so the last line must be used before the flag is
  // tested.
  if (Cursor >= TextEnd) AtEnd = true;
  return result;
}

// ---- Messages ----

void TScriptEngine::Warning(const std::string& text) { I_Warning(text + "\r\n"); }

// Finds the start of the line with this index, counted from 0, or nullptr when there is none.
// ContextStart and ContextLine must change together, since each search starts from the pair the
// last one left.
const char* TScriptEngine::SeekContextLine(int32_t index) {
  if (TextStart == nullptr || index < 0) return nullptr;
  // Reports come in rising line order while a text is parsed, so the walk
  // usually goes forward from the line found last: linear over the text.
  while (ContextLine > index) {
    // From TextEnd after a last line without a line feed, this is that line's last character, and
    // the walk still ends at its start.
    const char* p = ContextStart - 1;  // the line feed that ends the line before
    while (p > TextStart && p[-1] != '\n') --p;
    ContextStart = p;
    --ContextLine;
  }
  while (ContextLine < index) {
    // Stopping before the count rises keeps ContextLine at most one past the last line, so a later
    // walk backwards stays in step.
    if (ContextStart >= TextEnd) return nullptr;
    const void* at = std::memchr(ContextStart, '\n', static_cast<size_t>(TextEnd - ContextStart));
    if (at == nullptr) {
      ContextStart = TextEnd;
    } else {
      ContextStart = static_cast<const char*>(at) + 1;
    }
    ++ContextLine;
  }
  // A line exists when it has at least one character or its line feed.
  return ContextStart < TextEnd ? ContextStart : nullptr;
}

void TScriptEngine::PrintContext(int32_t line, int32_t radius) {
  // The text's lines (CR LF or LF ends), numbered from 0.
  const std::string row(74, '=');
  Warning(row);
  int32_t first = line - radius - 1;
  if (first < 0) first = 0;
  const int32_t last = line + radius - 1;
  for (int32_t i = first; i <= last; ++i) {
    const char* start = SeekContextLine(i);
    if (start == nullptr) break;
    const void* at = std::memchr(start, '\n', static_cast<size_t>(TextEnd - start));
    // The view ends at the line feed or at TextEnd, as the text copy has no terminating zero.
    std::string_view text(start, static_cast<size_t>((at != nullptr ? static_cast<const char*>(at) : TextEnd) - start));
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    std::string numbered = IntToTextZeroPad(5, i);
    numbered += i == line - 1 ? " *** " : "     ";
    numbered += text;
    Warning(numbered);
  }
  Warning(row);
  Warning("");
}

// ---- Text helpers ----

std::string SC_RemoveComments(std::string_view text) {
  TDStringList lines;
  lines.SetTextStr(text);
  std::string out;
  for (int32_t i = 0; i < lines.GetCount(); ++i) {
    std::string l = TrimText(lines.Get(i));
    size_t at = l.find("//");
    if (at != std::string::npos) l.resize(at);
    at = l.find(';');
    if (at != std::string::npos) l.resize(at);
    // Lines left empty are dropped, so line numbers in the result no longer match the source.
    if (l.empty()) continue;
    out += l;
    out += "\r\n";
  }
  return out;
}

std::string SC_RemoveLineComment(std::string_view line) {
  bool inquotes = false;
  for (size_t i = 0; i < line.size(); ++i) {
    // Quotes toggle the state, so a "//" inside them does not cut: a "b//c" d//e gives a "b//c" d.
    if (line[i] == '"') {
      inquotes = !inquotes;
    } else if (!inquotes && line[i] == '/' && i + 1 < line.size() && line[i + 1] == '/') {
      return std::string(line.substr(0, i));
    }
  }
  return std::string(line);
}

// Balances by count alone: "(a(b)" becomes "(a(b))" and "a)" becomes "(a)", while ")(" has equal
// counts and stays as it is.
std::string SC_FixParenthesis(std::string_view text) {
  int32_t open = 0, close = 0;
  for (char c : text) {
    if (c == '(') ++open;
    if (c == ')') ++close;
  }
  std::string out(text);
  if (open > close) out.append(static_cast<size_t>(open - close), ')');
  if (close > open) out.insert(0, static_cast<size_t>(close - open), '(');
  return out;
}

// Splits at commas outside quotes and inner parentheses: (a, f(b, c), "d,e") gives a, then f(b,
// c), then "d,e" with its quotes.
std::unique_ptr<TDStringList> SC_SplitParams(std::string_view text) {
  auto list = std::make_unique<TDStringList>();
  std::string s = TrimText(text);
  if (s.size() >= 2 && s.front() == '(' && s.back() == ')') {
    // Only a pair that encloses everything: "(a)(b)" keeps its parentheses.
    int32_t depth = 0;
    bool enclosing = true;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
      if (s[i] == '(') ++depth;
      if (s[i] == ')' && --depth < 0) {
        enclosing = false;
        break;
      }
    }
    if (enclosing) s = TrimText(std::string_view(s).substr(1, s.size() - 2));
  }
  int32_t depth = 0;
  bool inquotes = false;
  size_t start = 0;
  // The extra step at s.size() adds the last part, which has no comma after it.
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i < s.size()) {
      char c = s[i];
      if (c == '"') inquotes = !inquotes;
      if (inquotes) continue;
      if (c == '(') ++depth;
      // Held at 0, so a stray ")" does not stop later commas from splitting.
      if (c == ')' && depth > 0) --depth;
      if (c != ',' || depth != 0) continue;
    }
    std::string part = TrimText(std::string_view(s).substr(start, i - start));
    // Empty parts are left out: "a,,b" gives two items, so an item's index need not be its
    // position in the text.
    if (!part.empty()) list->Add(part);
    start = i + 1;
  }
  return list;
}

bool SC_IsQuotedString(std::string_view text) {
  if (text.size() <= 1) return false;
  char q = text.front();
  if (q != '"' && q != '\'') return false;
  if (text.back() != q) return false;
  // A further quote of the same kind inside means more than one string: "a" "b" is refused, while
  // "" is accepted.
  return text.substr(1, text.size() - 2).find(q) == std::string_view::npos;
}

void SC_ListDefinitionText(const std::string& heading, const std::string& text) {
  PrintText("--------\r\n");
  PrintText(heading);
  TDStringList lines;
  lines.SetTextStr(text);
  // Numbered from 1 here, unlike the rows of PrintContext.
  for (int32_t i = 0; i < lines.Count(); ++i) PrintFormatted("%s: %s\r\n", IntToTextZeroPad(6, i + 1), lines.Get(i));
  PrintText("--------\r\n");
}

}  // namespace quarn
