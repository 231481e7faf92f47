// Printing, the format language and number-to-text conversions.
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "base/d_morvel.h"

namespace quarn {

// While this is null, PrintText writes to standard output. Once set, it receives the text instead.
TOutputHook OutputHook = nullptr;

namespace {

// Decimal digits of a finite real rounded to `digits` significant digits,
// with its exponent in the engine's sense: value = 0.d1d2d3... x 10^exponent.
// Trailing zeros are kept; a zero value gives "0" and exponent 0.
struct TDecimal {
  std::string digits;
  int32_t exponent = 0;
  bool negative = false;
};

TDecimal ToDecimal(long double value, int32_t digits) {
  TDecimal d;
  // Unlike a comparison with zero, signbit also reports negative zero, so the callers decide
  // whether a zero shows its sign.
  d.negative = std::signbit(value);
  if (d.negative) value = -value;
  if (digits < 1) digits = 1;
  if (digits > 30) digits = 30;
  if (value == 0) {
    // Zero is given as many '0' digits as were asked for, which lets ScientificText print a
    // full-length mantissa.
    d.digits = std::string(static_cast<size_t>(digits), '0');
    d.exponent = 0;
    return d;
  }
  char buf[96];
  // Scientific form has one digit before the point, hence one fewer after it: 1234.5 with 5 digits
  // gives "1.2345e+03".
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, digits - 1);
  std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
  size_t e = text.find('e');
  for (size_t i = 0; i < e; ++i)
    if (text[i] != '.') d.digits.push_back(text[i]);
  int32_t exp10 = 0;
  // from_chars accepts a minus sign but not a plus, so the plus is stepped over.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exp10);
  // Moving the point in front of the first digit raises the exponent by one: 1.2345e+03 becomes
  // digits "12345" with exponent 4.
  d.exponent = exp10 + 1;
  return d;
}

// Fixed notation with `decimals` digits after the point, locale-free.
std::string FixedText(long double value, int32_t decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 64) decimals = 64;
  // Large enough for an 80-bit long double in full: a sign, 4933 integer digits, the point and 64
  // decimals take 4999 characters.
  char buf[5000];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return "0";
  std::string text(buf, static_cast<size_t>(r.ptr - buf));
  // A value that rounds to zero prints without its sign.
  if (!text.empty() && text[0] == '-' && text.find_first_of("123456789") == std::string::npos)
    text.erase(0, 1);
  return text;
}

// Meant for values that failed isfinite: whatever is not NaN is taken to be an infinity.
std::string SpecialText(long double value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

// General notation: the shorter of fixed and scientific, trailing zeros
// dropped, exponent without padding or plus sign (1E20, 1.5E-7).
std::string GeneralText(long double value, int32_t precision) {
  if (!std::isfinite(value)) return SpecialText(value);
  // A precision outside 1..18 falls back to 15.
  if (precision <= 0 || precision > 18) precision = 15;
  TDecimal d = ToDecimal(value, precision);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  // Once trailing zeros are gone, a zero of either sign is the single digit "0" and prints without
  // a sign.
  if (d.digits == "0") return "0";
  std::string out = d.negative ? "-" : "";
  // With precision 15, 1e14 has exponent 15 and stays "100000000000000", while 1e15 has 16 and
  // becomes "1E15". On the small side 0.0001 has exponent -3 and stays fixed, and 0.00001 has -4
  // and becomes "1E-5".
  if (d.exponent > precision || d.exponent < -3) {
    out += d.digits[0];
    if (d.digits.size() > 1) {
      out += '.';
      out.append(d.digits, 1, std::string::npos);
    }
    out += 'E';
    out += std::to_string(d.exponent - 1);
    return out;
  }
  if (d.exponent <= 0) {
    out += "0.";
    // The exponent counts the zeros after the point: digits "1" with exponent -3 give "0.0001".
    out.append(static_cast<size_t>(-d.exponent), '0');
    out += d.digits;
    return out;
  }
  // The digits end at or before the point, so zeros fill the gap: "12" with exponent 4 gives
  // "1200".
  if (static_cast<int32_t>(d.digits.size()) <= d.exponent) {
    out += d.digits;
    out.append(static_cast<size_t>(d.exponent) - d.digits.size(), '0');
    return out;
  }
  // The point falls among the digits: "12345" with exponent 3 gives "123.45".
  out.append(d.digits, 0, static_cast<size_t>(d.exponent));
  out += '.';
  out.append(d.digits, static_cast<size_t>(d.exponent), std::string::npos);
  return out;
}

// Scientific notation with `precision` significant digits: 1.23450000000000E+003.
std::string ScientificText(long double value, int32_t precision) {
  if (!std::isfinite(value)) return SpecialText(value);
  if (precision <= 0 || precision > 18) precision = 15;
  TDecimal d = ToDecimal(value, precision);
  // The sign is shown only when some digit is nonzero, so negative zero prints like zero.
  std::string out = d.negative && d.digits.find_first_not_of('0') != std::string::npos ? "-" : "";
  out += d.digits[0];
  if (d.digits.size() > 1) {
    out += '.';
    out.append(d.digits, 1, std::string::npos);
  }
  // ToDecimal reports exponent 0 for zero, and subtracting one would print E-001.
  int32_t e = value == 0 ? 0 : d.exponent - 1;
  out += e < 0 ? "E-" : "E+";
  std::string ed = std::to_string(e < 0 ? -e : e);
  // Three exponent digits are a minimum; a long double exponent such as 4932 keeps all four.
  if (ed.size() < 3) ed.insert(0, 3 - ed.size(), '0');
  out += ed;
  return out;
}

std::string FixedFormatText(long double value, int32_t decimals) {
  if (!std::isfinite(value)) return SpecialText(value);
  // Too many digits before the point for fixed notation.
  if (std::fabs(value) >= 1e18L) return ScientificText(value, 15);
  return FixedText(value, decimals);
}

// Gives upper-case digits, padded with zeros up to mindigits but never cut: 255 with 4 gives
// "00FF".
std::string HexText(uint64_t v, int32_t mindigits) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  std::string out(buf, static_cast<size_t>(r.ptr - buf));
  for (char& c : out)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 32);
  if (mindigits > 0 && static_cast<int32_t>(out.size()) < mindigits)
    out.insert(0, static_cast<size_t>(mindigits) - out.size(), '0');
  return out;
}

std::string DecimalText(int64_t v, int32_t mindigits) {
  bool negative = v < 0;
  // Negated as unsigned, because the smallest int64_t has no positive counterpart and a signed
  // negation would overflow.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  std::string digits = std::to_string(magnitude);
  // Zeros go in before the sign is added and the sign is not counted: -5 with mindigits 3 gives
  // "-005".
  if (mindigits > 0 && static_cast<int32_t>(digits.size()) < mindigits)
    digits.insert(0, static_cast<size_t>(mindigits) - digits.size(), '0');
  return negative ? "-" + digits : digits;
}

long double ArgAsFloat(const TFormatArg& a) {
  switch (a.kind) {
    case TFormatArg::kFloat: return a.f;
    case TFormatArg::kInt:
    case TFormatArg::kInt64: return static_cast<long double>(a.i);
    default: return 0;
  }
}

int64_t ArgAsInt(const TFormatArg& a) {
  switch (a.kind) {
    case TFormatArg::kInt:
    case TFormatArg::kInt64: return a.i;
    // Read as unsigned, so characters above 127 give 128..255 rather than negative numbers.
    case TFormatArg::kChar: return static_cast<unsigned char>(a.s[0]);
    case TFormatArg::kPointer: return static_cast<int64_t>(reinterpret_cast<uintptr_t>(a.p));
    default: return 0;
  }
}

// Turns one argument into text without width padding; FormatTextArgs adds that. A precision of -1
// means none was given. An absent argument gives empty text for every type.
std::string Convert(char type, const TFormatArg& a, int32_t precision) {
  if (a.kind == TFormatArg::kNone) return std::string();
  switch (type) {
    case 'd':
      // A text argument under a numeric type is inserted as it stands, with precision ignored.
      if (a.kind == TFormatArg::kText) return std::string(a.s);
      if (a.kind == TFormatArg::kFloat) return GeneralText(a.f, 15);
      return DecimalText(ArgAsInt(a), precision);
    case 'u': {
      if (a.kind == TFormatArg::kText) return std::string(a.s);
      int64_t v = ArgAsInt(a);
      // A kInt argument is cut to 32 bits before printing, so -1 gives 4294967295. A kInt64
      // argument of -1 keeps all 64 bits and gives 18446744073709551615.
      uint64_t u = a.kind == TFormatArg::kInt ? static_cast<uint32_t>(v) : static_cast<uint64_t>(v);
      std::string digits = std::to_string(u);
      if (precision > 0 && static_cast<int32_t>(digits.size()) < precision)
        digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
      return digits;
    }
    case 'x': {
      if (a.kind == TFormatArg::kText) return std::string(a.s);
      int64_t v = ArgAsInt(a);
      // The same narrowing as for 'u': -1 as kInt prints FFFFFFFF rather than sixteen digits.
      uint64_t u = a.kind == TFormatArg::kInt ? static_cast<uint32_t>(v) : static_cast<uint64_t>(v);
      return HexText(u, precision);
    }
    case 'p':
      return HexText(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(a.p)), 8);
    case 's': {
      std::string text;
      switch (a.kind) {
        case TFormatArg::kText:
        case TFormatArg::kChar: text = std::string(a.s); break;
        case TFormatArg::kInt:
        case TFormatArg::kInt64: text = DecimalText(a.i, 0); break;
        case TFormatArg::kFloat: text = GeneralText(a.f, 15); break;
        default: break;
      }
      // For text, precision is a maximum length: "%.3s" with "abcdef" gives "abc", and an explicit
      // 0 gives nothing.
      if (precision >= 0 && static_cast<int32_t>(text.size()) > precision) text.resize(static_cast<size_t>(precision));
      return text;
    }
    case 'e':
      if (a.kind == TFormatArg::kText) return std::string(a.s);
      return ScientificText(ArgAsFloat(a), precision < 0 ? 15 : precision);
    case 'f':
    case 'n':
    case 'm':
      if (a.kind == TFormatArg::kText) return std::string(a.s);
      // 'n' and 'm' print exactly as 'f' does, with two decimals unless a precision is given.
      return FixedFormatText(ArgAsFloat(a), precision < 0 ? 2 : precision);
    case 'g':
      if (a.kind == TFormatArg::kText) return std::string(a.s);
      return GeneralText(ArgAsFloat(a), precision < 0 ? 15 : precision);
    default:
      return std::string();
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Copies plain characters and expands each specifier in one pass from left to right. The parsing
// lambdas share the cursor i and the argument counter next, so the order in which the parts are
// read matters.
std::string FormatTextArgs(std::string_view format, const TFormatArg* args, size_t count) {
  std::string out;
  out.reserve(format.size() + 16 * count);
  size_t next = 0;  // next argument
  const TFormatArg none;
  // Running out of arguments is not an error: the empty argument is handed out, and Convert turns
  // it into empty text.
  auto take = [&]() -> const TFormatArg& { return next < count ? args[next++] : (++next, none); };
  size_t i = 0;
  while (i < format.size()) {
    char c = format[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    // Remembers the percent sign, so that an unfinished or unknown specifier can be copied out as
    // written.
    size_t start = i++;
    if (i < format.size() && format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // [index ":"] ["-"] [width] ["." precision] type
    auto number = [&](int32_t& value) -> bool {
      if (i < format.size() && format[i] == '*') {
        // A star uses up an argument ahead of the value itself, so "%*d" takes the width first and
        // then the number.
        value = static_cast<int32_t>(ArgAsInt(take()));
        ++i;
        return true;
      }
      if (i >= format.size() || !IsDigit(format[i])) return false;
      int64_t v = 0;
      while (i < format.size() && IsDigit(format[i])) {
        // Further digits are consumed but ignored once v reaches 100000. The value thus stays at
        // or below 999999 and fits 32 bits.
        if (v < 100000) v = v * 10 + (format[i] - '0');
        ++i;
      }
      value = static_cast<int32_t>(v);
      return true;
    };
    int32_t width = -1, precision = -1;
    bool left = false;
    // An argument index is digits followed by ":".
    size_t save = i;
    int32_t index = -1;
    // Digits may be an index or a width, and only the colon tells which. The digit test comes
    // first so that a star is not used up as an index. In "%5d" no colon follows, so the cursor
    // goes back and 5 is read again as the width.
    if (i < format.size() && IsDigit(format[i]) && number(index) && i < format.size() && format[i] == ':') {
      // Indexes count from zero and also move the sequence: after "%1:s" the next plain specifier
      // uses argument 2.
      next = static_cast<size_t>(index);
      ++i;
    } else {
      i = save;
    }
    if (i < format.size() && format[i] == '-') {
      left = true;
      ++i;
    }
    number(width);
    if (i < format.size() && format[i] == '.') {
      ++i;
      // A point with no number after it means precision 0, which differs from leaving the point
      // out.
      if (!number(precision)) precision = 0;
    }
    if (i >= format.size()) {
      out.append(format.substr(start));
      break;
    }
    char type = CharLowerAscii(format[i++]);
    if (type != 'd' && type != 'u' && type != 'x' && type != 'p' && type != 's' && type != 'e' &&
        type != 'f' && type != 'g' && type != 'n' && type != 'm') {
      // An unknown type letter is copied with its whole specifier, and no value argument is taken
      // for it.
      out.append(format.substr(start, i - start));
      continue;
    }
    std::string text = Convert(type, take(), precision);
    // Width is a minimum and longer text is never cut. An omitted width stays -1 and adds no
    // padding.
    if (width > static_cast<int32_t>(text.size())) {
      std::string pad(static_cast<size_t>(width) - text.size(), ' ');
      text = left ? text + pad : pad + text;
    }
    out += text;
  }
  return out;
}

void PrintText(const std::string& text) {
  if (OutputHook != nullptr) {
    OutputHook(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Flushed on each call so that the text does not wait in the stdio buffer.
  std::fflush(stdout);
}

std::string IntToText(int64_t n) { return DecimalText(n, 0); }

std::string IntToTextZeroPad(int32_t width, int32_t n) {
  std::string text = IntToText(n);
  if (width > static_cast<int32_t>(text.size())) text.insert(0, static_cast<size_t>(width) - text.size(), '0');
  return text;
}

// Fifteen digits are more than a float holds, so the widened value shows its rounding: 0.1f gives
// "0.100000001490116".
std::string FloatToDotText(float x) { return GeneralText(static_cast<long double>(x), 15); }

// The spec goes between the percent sign and 'f', so "8.2" becomes "%8.2f".
std::string FloatToDotTextFmt(std::string_view spec, float x) {
  std::string format = "%";
  format.append(spec);
  format += 'f';
  return FormatText(format, x);
}

std::string PCharToText(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

// Returns local time as days since 1899-12-30, with the time of day as the fraction.
// FormatDateTimeText undoes the same encoding.
double NowTime() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  // localtime returns a pointer to shared storage that a later call may overwrite, so the fields
  // are copied at once.
  std::tm* lt = std::localtime(&t);
  if (lt != nullptr) local = *lt;
  int32_t ms = static_cast<int32_t>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  // Days from 1899-12-30 to the local civil date (days-from-civil).
  int32_t y = local.tm_year + 1900, m = local.tm_mon + 1, d = local.tm_mday;
  // January and February count as part of the previous year. The year then begins in March and a
  // leap day comes last.
  y -= m <= 2;
  int32_t era = (y >= 0 ? y : y - 399) / 400;
  int32_t yoe = y - era * 400;
  // Day number within the March-based year, from 0: 1 March gives 0 and 1 May gives 61, which is
  // 31 + 30.
  int32_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int32_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int64_t days = static_cast<int64_t>(era) * 146097 + doe - 719468;  // from 1970-01-01
  days += 25569;                                                      // 1899-12-30 .. 1970-01-01
  double fraction = (local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + ms / 1000.0) / 86400.0;
  return static_cast<double>(days) + fraction;
}

std::string FormatDateTimeText(std::string_view format, double datetime) {
  // Civil date from the day count (civil-from-days), time from the fraction.
  double whole = std::floor(datetime);
  // Since floor rounds down, the remainder is never negative: -1.25 splits into day -2 and
  // fraction 0.75, which is 18:00.
  int64_t msday = static_cast<int64_t>(std::llround((datetime - whole) * 86400000.0));
  int64_t days = static_cast<int64_t>(whole);
  // Rounding to milliseconds can reach a full day just before midnight; it is carried over so that
  // the hour never shows as 24.
  if (msday >= 86400000) {
    msday -= 86400000;
    ++days;
  }
  // Moves the day count to one starting at 0000-03-01: day 25569 becomes 719468, which comes out
  // as 1970-01-01.
  int64_t z = days - 25569 + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365, giving a year of 0..399 within the 400-year
  // era.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March, so 0..9 are March to December, and 10 and 11 are January and
  // February of the next calendar year.
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
  int64_t hh = msday / 3600000, nn = msday / 60000 % 60, ss = msday / 1000 % 60, zz = msday % 1000;

  std::string out;
  size_t i = 0;
  // Measures how often the letter repeats, ignoring case. It is called with the letter at i, so it
  // returns at least 1 and the main loop always advances.
  auto run = [&](char c) {
    size_t n = 0;
    while (i + n < format.size() && CharLowerAscii(format[i + n]) == c) ++n;
    return n;
  };
  while (i < format.size()) {
    char c = CharLowerAscii(format[i]);
    // Quoted text is copied without being read as date letters. A missing closing quote lets it
    // run to the end of the format.
    if (format[i] == '"' || format[i] == '\'') {
      char quote = format[i++];
      while (i < format.size() && format[i] != quote) out += format[i++];
      if (i < format.size()) ++i;
      continue;
    }
    size_t n = run(c);
    switch (c) {
      case 'y': out += n <= 2 ? IntToTextZeroPad(2, static_cast<int32_t>(y % 100)) : IntToTextZeroPad(4, static_cast<int32_t>(y)); break;
      // 'm' is always the month; minutes are written with 'n', as in "hh:nn".
      case 'm': out += n >= 2 ? IntToTextZeroPad(2, static_cast<int32_t>(m)) : IntToText(m); break;
      case 'd': out += n >= 2 ? IntToTextZeroPad(2, static_cast<int32_t>(d)) : IntToText(d); break;
      case 'h': out += n >= 2 ? IntToTextZeroPad(2, static_cast<int32_t>(hh)) : IntToText(hh); break;
      case 'n': out += n >= 2 ? IntToTextZeroPad(2, static_cast<int32_t>(nn)) : IntToText(nn); break;
      case 's': out += n >= 2 ? IntToTextZeroPad(2, static_cast<int32_t>(ss)) : IntToText(ss); break;
      // Three or more letters pad the milliseconds: 7 gives "007" with "zzz" but "7" with "z".
      case 'z': out += n >= 3 ? IntToTextZeroPad(3, static_cast<int32_t>(zz)) : IntToText(zz); break;
      default: out.append(format.substr(i, n)); break;
    }
    i += n;
  }
  return out;
}

}  // namespace quarn
