#pragma once
// The script lexer: cuts a source text into tokens over a keyword table that
// is handed in, so that one lexer serves both script dialects. Comments and
// whitespace never reach the caller.
#include <cstdint>
#include <string>
#include <string_view>

#include "scriptlang/ps_defs.h"

namespace quarn {

enum TPSLexError : uint8_t {
  lexNone = 0,
  lexCommentError = 1,
  lexStringError = 2,
  lexCharError = 3,
  lexSyntaxError = 4,
};

class TPSPascalParser;
using TPSLexErrorHandler = void (*)(void* user, TPSPascalParser* parser, TPSLexError error);

class TPSPascalParser {
 public:
  // The table is referenced, not copied; it must outlive the lexer.
  TPSPascalParser(const TRTab* keywords, int32_t count);
  virtual ~TPSPascalParser() = default;

  // Makes the next significant token current. After a lexical error the
  // current token is tokEndOfText at the bad character and the handler ran.
  virtual void Next();
  // Keeps a copy of the text and makes its first token current.
  virtual void SetText(std::string_view text);

  TPSToken Token() const { return token_; }
  int32_t TokenPos() const { return tokenPos_; }
  int32_t TokenLength() const { return tokenLength_; }
  // Identifiers upper-cased, literals as written, empty otherwise.
  const std::string& TokenText() const { return tokenText_; }
  // Identifiers and literals as written, empty otherwise.
  const std::string& RawText() const { return rawText_; }
  int32_t Row() const { return row_; }
  int32_t LineStart() const { return lineStart_; }
  int32_t Column() const { return tokenPos_ - lineStart_ + 1; }

  void SetOnLexError(TPSLexErrorHandler handler, void* user) {
    onLexError_ = handler;
    onLexErrorUser_ = user;
  }
  const TRTab* Keywords() const { return keywords_; }
  int32_t KeywordCount() const { return keywordCount_; }

  // Binary search of an upper-case word; tokIdentifier when it is no keyword.
  TPSToken FindKeyword(std::string_view upper) const;

 private:
  char At(int32_t pos) const { return pos < textEnd_ ? text_[pos] : '\0'; }
  TPSToken ScanToken(int32_t pos, int32_t& length, TPSLexError& error);
  void CountBreak(int32_t& pos);

  const TRTab* keywords_;
  int32_t keywordCount_;
  std::string text_;
  int32_t textEnd_ = 0;  // the text ends at its first NUL
  TPSToken token_ = tokEndOfText;
  int32_t tokenPos_ = 0;
  int32_t tokenLength_ = 0;
  std::string tokenText_;
  std::string rawText_;
  int32_t row_ = 1;
  int32_t lineStart_ = 0;
  TPSLexErrorHandler onLexError_ = nullptr;
  void* onLexErrorUser_ = nullptr;
};

}  // namespace quarn
