#pragma once
// Token numbers of the script lexer and the keyword records of its two
// dialects: game scripts (with EVENT and TASK) and model scripts (MODEL in
// place of PROGRAM, no class or unit-structure words).
#include <cstdint>
#include <string_view>

namespace quarn {

enum TPSToken : uint8_t {
  tokEndOfText = 0,
  tokComment = 1,
  tokWhitespace = 2,
  tokIdentifier = 3,
  tokSemicolon = 4,
  tokComma = 5,
  tokPeriod = 6,
  tokColon = 7,
  tokOpenRound = 8,
  tokCloseRound = 9,
  tokOpenSquare = 10,
  tokCloseSquare = 11,
  tokAssign = 12,
  tokEqual = 13,
  tokNotEqual = 14,
  tokGreater = 15,
  tokGreaterEqual = 16,
  tokLess = 17,
  tokLessEqual = 18,
  tokPlus = 19,
  tokMinus = 20,
  tokSlash = 21,
  tokStar = 22,
  tokInteger = 23,
  tokReal = 24,
  tokString = 25,
  tokChar = 26,
  tokHexInteger = 27,
  tokAddressOf = 28,
  tokDereference = 29,
  tokTwoDots = 30,
  // Keywords; the parsers test these numbers and the tables store them.
  tokAnd = 31,
  tokArray = 32,
  tokBegin = 33,
  tokCase = 34,
  tokConst = 35,
  tokDiv = 36,
  tokDo = 37,
  tokDownto = 38,
  tokElse = 39,
  tokEnd = 40,
  tokEvent = 41,
  tokFor = 42,
  tokFunction = 43,
  tokIf = 44,
  tokIn = 45,
  tokMod = 46,
  tokNot = 47,
  tokOf = 48,
  tokOr = 49,
  tokProcedure = 50,
  tokProgram = 51,
  tokRepeat = 52,
  tokRecord = 53,
  tokSet = 54,
  tokShl = 55,
  tokShr = 56,
  tokTask = 57,
  tokThen = 58,
  tokTo = 59,
  tokType = 60,
  tokUntil = 61,
  tokUses = 62,
  tokVar = 63,
  tokWhile = 64,
  tokWith = 65,
  tokXor = 66,
  tokExit = 67,
  tokClass = 68,
  tokConstructor = 69,
  tokDestructor = 70,
  tokInherited = 71,
  tokPrivate = 72,
  tokPublic = 73,
  tokPublished = 74,
  tokProtected = 75,
  tokProperty = 76,
  tokVirtual = 77,
  tokOverride = 78,
  tokAs = 79,
  tokIs = 80,
  tokUnit = 81,
  tokTry = 82,
  tokExcept = 83,
  tokFinally = 84,
  tokExternal = 85,
  tokForward = 86,
  tokExport = 87,
  tokLabel = 88,
  tokGoto = 89,
  tokChr = 90,
  tokOrd = 91,
  tokInterface = 92,
  tokImplementation = 93,
  tokInitialization = 94,
  tokFinalization = 95,
  tokOut = 96,
  tokNil = 97,
};

// One keyword: the upper-case word and its token (only the low byte counts).
// A table is sorted by word in byte order, a prefix before the longer word,
// because the lexer searches it by halving.
struct TRTab {
  std::string_view Keyword;
  uint32_t Token;
};

constexpr int32_t GameKeywordCount = 67;
constexpr int32_t ModelKeywordCount = 48;

extern const TRTab GameKeywords[GameKeywordCount];
extern const TRTab ModelKeywords[ModelKeywordCount];

}  // namespace quarn
