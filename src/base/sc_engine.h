#pragma once
// The text tokenizer behind every parser of text lumps and text files.
//
// Tokens are separated by blanks, control characters, commas, parentheses
// and braces; "//" starts a comment to the end of the line; a double-quoted
// string is one token without its quotes. Braces and parentheses are never
// returned: they are counted in BraceDepth and ParenDepth. Skip words are
// passed over; aliases map a token to another word when it is compared.
// Problems are warnings followed by a listing of the text around the line,
// and parsing goes on.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/d_morvel.h"

namespace quarn {

class TScriptEngine {
 public:
  static constexpr int32_t kMaxTokenLength = 1023;

  explicit TScriptEngine(std::string_view text = std::string_view());
  virtual ~TScriptEngine();
  TScriptEngine(const TScriptEngine&) = delete;
  TScriptEngine& operator=(const TScriptEngine&) = delete;

  // A private copy of the text (any bytes; its length counts). The cursor
  // goes to the start and Line to 1; the depths and NewLine are kept.
  virtual void SetText(std::string_view text);
  // No text; Line 1.
  void Clear();
  void AddSkipWord(std::string_view word);
  void AddAlias(std::string_view name, std::string_view value);
  void ClearAliases();

  // The next token; false (and AtEnd) when the text holds no further one.
  bool GetString();
  // The next GetString returns the current token again.
  void UnGet() { TokenAgain = true; }
  bool GetInteger();
  bool GetFloat();
  void MustGetString();
  void MustGetStringName(std::string_view word);
  void MustGetInteger();
  void MustGetFloat();

  // The current token, or the value of its alias.
  std::string TokenString() const;
  // The word equals TokenString without regard to ASCII case.
  bool MatchString(std::string_view word) const;
  bool Compare(std::string_view word) const { return MatchString(word); }
  // Index of the first item that MatchString takes; -1 when none.
  int32_t MatchStrings(const TDStrings& list) const;

  // The tokens that follow on the current line (no aliases applied): joined
  // by single blanks, each in double quotes, or as a new list.
  std::string GetStringEOL();
  std::string GetStringEOLWithQuotes();
  std::unique_ptr<TDStringList> GetTokensEOL();
  // The raw rest of the current line, or the whole next line when the
  // cursor stands on its line feed.
  std::string GetRawLine();

  // text + CR LF as a warning.
  void Warning(const std::string& text);
  template <class... A>
  void WarningFmt(std::string_view format, const A&... args) {
    Warning(FormatText(format, args...));
  }
  // The lines around `line` (1-based), as warnings.
  void PrintContext(int32_t line, int32_t radius);

  // The raw token, NUL-terminated; always TokenBuffer.
  const char* Token;
  int32_t TokenLength = 0;
  int32_t Number = 0;
  float Float = 0;
  int32_t Line = 1;
  bool AtEnd = false;
  bool NewLine = false;
  int32_t BraceDepth = 0;
  int32_t ParenDepth = 0;
  bool TokenAgain = false;
  TDStringList SkipWords;
  TDStringList Aliases;

 protected:
  bool IsSkipWord() const;
  std::string JoinTokensEOL(bool quoted);

  char* TextStart = nullptr;
  const char* Cursor = nullptr;
  const char* TextEnd = nullptr;
  int32_t TextLength = 0;
  char TokenBuffer[kMaxTokenLength + 1];

 private:
  // The start of line `index` (0-based), or nullptr past the last line.
  const char* SeekContextLine(int32_t index);

  // The line the context listing found last, kept so that a text full of
  // reports is walked once rather than once per report.
  const char* ContextStart = nullptr;
  int32_t ContextLine = 0;
};

// Each line trimmed, cut at the first "//" and then at the first ";"; the
// lines left that are not empty, each followed by CR LF.
std::string SC_RemoveComments(std::string_view text);
// The line up to the first "//" outside double quotes.
std::string SC_RemoveLineComment(std::string_view line);
// Missing ")" appended, or missing "(" put in front.
std::string SC_FixParenthesis(std::string_view text);
// The parts between commas outside double quotes and parentheses, trimmed,
// empty ones dropped; one outer pair of parentheses is removed first.
std::unique_ptr<TDStringList> SC_SplitParams(std::string_view text);
// Longer than 1, starts and ends with the same double quote or apostrophe,
// which does not occur in between.
bool SC_IsQuotedString(std::string_view text);
// The developer's listing of a definition text about to be parsed: a rule,
// the heading, each line behind its 6-digit number, a rule.
void SC_ListDefinitionText(const std::string& heading, const std::string& text);

}  // namespace quarn
