// Text-to-number conversion, ASCII text handling and number helpers.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/d_morvel.h"

namespace quarn {

namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The caller must have checked the character with IsHexDigit: whatever is not a digit or a small
// letter is computed as a capital.
int32_t HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// The integer reader behind every text-to-integer routine: leading blanks,
// an optional sign, then decimal digits or a hexadecimal number after "$",
// "x", "X", "0x" or "0X"; nothing may follow. Decimal values must fit the
// signed range of `bits`; hexadecimal values may use all of its bits.
bool ReadInteger(std::string_view s, int bits, int64_t& result) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false, hex = false;
  i = ReadIntegerHead(s, i, negative, hex);
  // A sign or a prefix with no digits after it is no number, and neither is blank text.
  if (i >= s.size()) return false;
  const uint64_t hexlimit = bits == 64 ? UINT64_MAX : 0xFFFFFFFFull;
  const uint64_t declimit = bits == 64 ? static_cast<uint64_t>(INT64_MAX) : 0x7FFFFFFFull;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (hex) {
      if (!IsHexDigit(c)) return false;
      // Checked before the shift, so no set bit can leave the allowed width. For 32 bits $FFFFFFFF
      // passes and a ninth significant digit fails, while leading zeros cost nothing.
      if (v > (hexlimit >> 4)) return false;
      v = (v << 4) | static_cast<uint64_t>(HexValue(c));
    } else {
      if (c < '0' || c > '9') return false;
      uint64_t d = static_cast<uint64_t>(c - '0');
      // Lets the magnitude reach declimit + 1, which the lowest negative value needs. For 32 bits
      // 214748364 may be followed by 8 but not by 9, and v cannot overflow on the way.
      if (v > (declimit + 1 - d) / 10) return false;
      v = v * 10 + d;
    }
  }
  // The one extra step is for negative numbers only: -2147483648 is accepted, 2147483648 is not.
  if (!hex && v > declimit + (negative ? 1 : 0)) return false;
  // Negating in unsigned arithmetic is defined even for the lowest value. Hexadecimal input with
  // the top bit set comes out negative: $FFFFFFFF read with 32 bits is -1.
  uint64_t out = negative ? 0 - v : v;
  if (bits == 32) {
    result = static_cast<int32_t>(static_cast<uint32_t>(out));
  } else {
    result = static_cast<int64_t>(out);
  }
  return true;
}

// Tries the accepted spellings in turn and writes out only on success.
bool TextToIntForms(std::string_view text, int bits, int32_t& out) {
  int64_t v = 0;
  if (ReadInteger(text, bits, v)) {
    out = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
    return true;
  }
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    std::string alt = "$";
    alt.append(text.substr(2));
    if (ReadInteger(alt, bits, v)) {
      out = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
      return true;
    }
  }
  if (bits == 32 && text.size() >= 3 && text[0] == '-' && text[1] == '0' && (text[2] == 'x' || text[2] == 'X')) {
    std::string alt = "$";
    alt.append(text.substr(3));
    if (ReadInteger(alt, bits, v)) {
      out = static_cast<int32_t>(0u - static_cast<uint32_t>(static_cast<uint64_t>(v)));
      return true;
    }
  }
  // A "#" is accepted only as the very first character, and what follows is read by the full
  // rules, so "#12" is 12 and "#$1F" is 31.
  if (!text.empty() && text[0] == '#') {
    if (ReadInteger(text.substr(1), bits, v)) {
      out = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
      return true;
    }
  }
  return false;
}

// Leading blanks, optional sign, digits with an optional "." fraction (at
// least one digit in all), optional exponent; nothing may follow.
bool ReadDecimalReal(std::string_view s, long double& result) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  const size_t start = i;
  if (!IsDecimalRealSyntax(s.substr(start))) return false;
  // from_chars reads "." whatever the process locale; the syntax was
  // checked above, so its own extra forms (inf, nan, hex) never reach it.
  std::string_view body = s.substr(start);
  // from_chars takes a leading minus but not a plus, which the syntax check has let through.
  if (!body.empty() && body[0] == '+') body.remove_prefix(1);
  long double v = 0;
  auto r = std::from_chars(body.data(), body.data() + body.size(), v);
  if (r.ptr != body.data() + body.size()) return false;
  // A number too large or too small for the type counts as unreadable, so the callers fall back to
  // their default.
  if (r.ec == std::errc::result_out_of_range) return false;
  result = v;
  return true;
}

// The text is tried as it stands, then with commas as decimal points: "3,5" gives 3.5. Commas are
// not thousands separators, so "1,234.5" becomes "1.234.5" and fails.
bool TextToFloatForms(std::string_view text, long double& out) {
  if (ReadDecimalReal(text, out)) return true;
  std::string copy(text);
  for (char& c : copy)
    if (c == ',') c = '.';
  return ReadDecimalReal(copy, out);
}

}  // namespace

// Unreadable text and a real "0" both give 0; a caller that must tell them apart can use
// TextToIntDef with a default it recognises.
int32_t TextToInt(std::string_view text) { return TextToIntDef(text, 0); }

int32_t TextToIntDef(std::string_view text, int32_t def) {
  int32_t v = 0;
  return TextToIntForms(text, 32, v) ? v : def;
}

int32_t TextToInt64(std::string_view text) { return TextToInt64Def(text, 0); }

// The text is checked against the 64-bit range, then only the low 32 bits are returned:
// "4294967297" gives 1.
int32_t TextToInt64Def(std::string_view text, int32_t def) {
  int32_t v = 0;
  return TextToIntForms(text, 64, v) ? v : def;
}

long double TextToFloat(std::string_view text) {
  long double v = 0;
  return TextToFloatForms(text, v) ? v : 0.0L;
}

float TextToFloatDef(std::string_view text, float def) {
  long double v = 0;
  return TextToFloatForms(text, v) ? static_cast<float>(v) : def;
}

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

// Returns the index of the first digit. The flags are not reset here, so the caller must pass both
// as false. For "-0x1F" from 0 it sets both and returns 3, while a lone "0" is left as a decimal
// digit.
size_t ReadIntegerHead(std::string_view s, size_t i, bool& negative, bool& hex) {
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    negative = s[i] == '-';
    ++i;
  }
  if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  return i;
}

// Digits are counted on both sides of the point together, so "5." and ".5" pass and "." fails.
// Leading blanks are not accepted; ReadDecimalReal strips them first.
bool IsDecimalRealSyntax(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && IsDigitChar(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigitChar(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    size_t expdigits = 0;
    while (j < s.size() && IsDigitChar(s[j])) ++j, ++expdigits;
    // An "e" must be followed by at least one digit, so "1e" and "1e+" are rejected.
    if (expdigits == 0) return false;
    i = j;
  }
  return i == s.size();
}

bool IsDigitsText(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!IsDigitChar(c)) return false;
  return true;
}

// Tests the form only, with no plus sign, blanks or range check: a run of twenty nines passes
// here, yet TextToInt returns 0 for it.
bool IsIntegerText(std::string_view text) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  return IsDigitsText(text);
}

// A comma or a point may stand anywhere, but only once, so "5," passes. Exponents and a plus sign
// are refused, although TextToFloat reads them.
bool IsFloatText(std::string_view text) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  int32_t digits = 0, separators = 0;
  for (char c : text) {
    if (IsDigitChar(c)) {
      ++digits;
    } else if (c == ',' || c == '.') {
      ++separators;
    } else {
      return false;
    }
  }
  return digits > 0 && separators <= 1;
}

std::string UpperCaseAscii(std::string_view text) {
  std::string out(text);
  UpperCaseAsciiInPlace(out);
  return out;
}

void UpperCaseAsciiInPlace(std::string& text) {
  for (char& c : text) c = CharUpperAscii(c);
}

std::string LowerCaseAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = CharLowerAscii(c);
  return out;
}

// Independent of the locale: the two cases lie 32 apart in ASCII, and bytes above 127 pass
// unchanged.
char CharUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

char CharLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Strips every byte below 33, so tabs and line ends go along with spaces. The unsigned cast
// matters where char is signed: bytes from 128 up would be negative there and be cut off as
// blanks.
std::string TrimText(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) < 33) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) < 33) --e;
  return std::string(text.substr(b, e - b));
}

void TrimTextInPlace(std::string& text) { text = TrimText(text); }

std::string RemoveBlanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

std::string CapitalizeAfter(std::string_view text, char separator) {
  if (text.empty()) return std::string();
  std::string out = LowerCaseAscii(text);
  // The text has been lowered by now, so a letter used as separator must be lowered too or it
  // would never match. With "-", "NEW-YORK" becomes "New-York".
  char sep = CharLowerAscii(separator);
  out[0] = CharUpperAscii(out[0]);
  for (size_t i = 1; i < out.size(); ++i)
    if (out[i - 1] == sep) out[i] = CharUpperAscii(out[i]);
  return out;
}

namespace {

// Split at position at: both parts trimmed, the character there dropped;
// without one (npos) the whole text untrimmed on the left.
void SplitTextAt(std::string_view text, size_t at, std::string& left, std::string& right) {
  if (at == std::string_view::npos) {
    left = std::string(text);
    right.clear();
    return;
  }
  left = TrimText(text.substr(0, at));
  right = TrimText(text.substr(at + 1));
}

}  // namespace

// Splits at the first occurrence: "a = b = c" at "=" gives "a" and "b = c". If c is missing, all
// of the text goes left.
void SplitAtChar(std::string_view text, std::string& left, std::string& right, char c) {
  SplitTextAt(text, text.find(c), left, right);
}

void SplitAtString(std::string_view text, std::string& left, std::string& right,
                   std::string_view delimiter) {
  // An empty delimiter counts as not found; find would report position 0 and the first character
  // would be lost.
  SplitTextAt(text, delimiter.empty() ? std::string_view::npos : text.find(delimiter), left, right);
}

void SplitAtCharSet(std::string_view text, std::string& left, std::string& right,
                    std::string_view set) {
  SplitTextAt(text, text.find_first_of(set), left, right);
}

std::string LeftOfString(std::string_view text, std::string_view delimiter) {
  std::string left, right;
  SplitAtString(text, left, right, delimiter);
  return left;
}

// Empty when the delimiter is missing, whereas LeftOfString then returns the whole text.
std::string RightOfString(std::string_view text, std::string_view delimiter) {
  std::string left, right;
  SplitAtString(text, left, right, delimiter);
  return right;
}

std::string LeftOfCharSet(std::string_view text, std::string_view set) {
  std::string left, right;
  SplitAtCharSet(text, left, right, set);
  return left;
}

// Only the first character of c is searched for. "a/b/c" with "/" gives "c"; without a match the
// whole text comes back, and nothing is trimmed.
std::string TextAfterLast(std::string_view text, std::string_view c) {
  if (c.empty()) return std::string(text);
  size_t at = text.rfind(c[0]);
  if (at == std::string_view::npos) return std::string(text);
  return std::string(text.substr(at + 1));
}

std::string LeftText(std::string_view text, int32_t n) {
  if (n <= 0) return std::string();
  return std::string(text.substr(0, static_cast<size_t>(n)));
}

std::string RightText(std::string_view text, int32_t n) {
  if (n <= 0) return std::string();
  // Handled first because the subtraction below is unsigned and would wrap for an n longer than
  // the text.
  if (static_cast<size_t>(n) >= text.size()) return std::string(text);
  return std::string(text.substr(text.size() - static_cast<size_t>(n)));
}

// Takes at most one quote from each end, each on its own, so an unpaired one goes too. The second
// test sees the shortened text, which makes a lone quote come out empty.
std::string RemoveQuotes(std::string_view text) {
  if (!text.empty() && text.front() == '"') text.remove_prefix(1);
  if (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return std::string(text);
}

// Letters become capitals, digits stay, and any other byte turns into two hex digits: "a b-1"
// gives "A20B2D1". The text cannot be recovered from the result, as "a20b" and "a b" both give
// "A20B".
std::string HexEscapeName(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 2);
  for (char ch : text) {
    char c = CharUpperAscii(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out += c;
    } else {
      unsigned char b = static_cast<unsigned char>(c);
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

// Positions count from 1 so that 0 can mean not found: "b" in "abc" is at 2.
int32_t CharPos(char c, std::string_view text) {
  size_t at = text.find(c);
  return at == std::string_view::npos ? 0 : static_cast<int32_t>(at) + 1;
}

// dest needs room for n + 1 bytes, because the closing NUL comes after up to n characters. A null
// source or an n of 0 gives an empty text.
char* CopyPCharBounded(char* dest, const char* source, int32_t n) {
  int32_t i = 0;
  if (source != nullptr)
    for (; i < n && source[i] != '\0'; ++i) dest[i] = source[i];
  dest[i] = '\0';
  return dest;
}

std::string GetEnvText(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::string();
  // The value had to fit a buffer of 2047 bytes.
  if (std::strlen(value) >= 2047) return std::string();
  return TrimText(value);
}

float SafeTan(float x) {
  float c = static_cast<float>(std::cos(static_cast<double>(x)));
  if (c == 0) return 0;
  return static_cast<float>(std::sin(static_cast<double>(x))) / c;
}

// The bounds may come in either order and both belong to the range: 10 lies within 10 and 1.
bool IsIntegerInRange(int32_t test, int32_t b1, int32_t b2) {
  return b1 <= b2 ? (test >= b1 && test <= b2) : (test >= b2 && test <= b1);
}

bool IsLongWordInRange(uint32_t test, uint32_t b1, uint32_t b2) {
  return b1 <= b2 ? (test >= b1 && test <= b2) : (test >= b2 && test <= b1);
}

// Any NaN, as value or as bound, makes the comparisons fail and gives false.
bool IsSingleInRange(float test, float b1, float b2) {
  return b1 <= b2 ? (test >= b1 && test <= b2) : (test >= b2 && test <= b1);
}

bool IsDoubleInRange(double test, double b1, double b2) {
  return b1 <= b2 ? (test >= b1 && test <= b2) : (test >= b2 && test <= b1);
}

bool IsExtendedInRange(long double test, long double b1, long double b2) {
  return b1 <= b2 ? (test >= b1 && test <= b2) : (test >= b2 && test <= b1);
}

void SortInts(int32_t* items, int32_t n) {
  if (n < 2) return;
  QuickSortInts(items, 0, n - 1);
}

void QuickSortInts(int32_t* items, int32_t lo, int32_t hi) {
  // Hoare partition around the middle item; recursion on the left part,
  // iteration on the right one.
  while (lo < hi) {
    int32_t i = lo, j = hi;
    int32_t pivot = items[static_cast<uint32_t>(lo + hi) >> 1];
    do {
      while (items[i] < pivot) ++i;
      while (pivot < items[j]) --j;
      // Equal items are swapped and stepped over as well; otherwise two items equal to the pivot
      // would hold i and j in place forever. For 3, 1, 2 the pivot is 1: the first swap gives 1,
      // 3, 2 with i = 1 and j = 0.
      if (i <= j) {
        int32_t t = items[i];
        items[i] = items[j];
        items[j] = t;
        ++i;
        --j;
      }
    } while (i <= j);
    // The part up to j holds nothing above the pivot and the part from i nothing below it, so each
    // can be sorted alone.
    if (lo < j) QuickSortInts(items, lo, j);
    lo = i;
  }
}

}  // namespace quarn
