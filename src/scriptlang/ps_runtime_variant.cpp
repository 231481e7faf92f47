// The Variant of the script type Variant: automation-style values with their
// conversions, arithmetic and comparison, written for this machine.
#include <cfenv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "scriptlang/ps_runtime.h"

namespace quarn {

namespace {

// Every type tag folds into one of these groups, and the conversions and operators below branch on
// the group instead of the tag. kBad takes whatever has no scalar reading here, such as arrays and
// interface references.
enum Kind { kEmpty, kNull, kInt, kBool, kReal, kCurr, kAnsi, kWide, kBad };

// Dates fall under kReal, so arithmetic on them yields a Double and their text form is a plain
// number.
Kind KindOf(uint16_t vt) {
  switch (vt) {
    case varEmpty: return kEmpty;
    case varNull: return kNull;
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64:
      return kInt;
    case varBoolean: return kBool;
    case varSingle: case varDouble: case varDate: return kReal;
    case varCurrency: return kCurr;
    case varString: return kAnsi;
    case varOleStr: return kWide;
    default: return kBad;
  }
}

bool IsStr(Kind k) { return k == kAnsi || k == kWide; }
// LongWord counts as wide because its upper half does not fit a signed 32-bit Integer, so results
// computed from it stay Int64.
bool IsWideInt(uint16_t vt) { return vt == varInt64 || vt == varLongWord; }

[[noreturn]] void ConvertError(uint16_t from, const char* to) {
  throw EPSNativeError("Could not convert variant of type (" + VarTypeName(from) +
                       ") into type (" + to + ")");
}
[[noreturn]] void OverflowError(uint16_t from, const char* to) {
  throw EPSNativeError("Overflow while converting variant of type (" + VarTypeName(from) +
                       ") into type (" + to + ")");
}
[[noreturn]] void InvalidOp() { throw EPSNativeError(kPSInvalidVariantOpText); }

// Reads the payload field that matches the tag, without any range check. True reads as -1, all
// bits set, so it works as a full mask in bitwise operations. Empty and tags not listed read as 0,
// so callers check the kind first.
int64_t IntOf(const TPSVariant& v) {
  switch (v.VType) {
    case varSmallint: return v.VSmall;
    case varInteger: return v.VInteger;
    case varShortInt: return v.VShortInt;
    case varByte: return v.VByte;
    case varWord: return v.VWord;
    case varLongWord: return v.VLongWord;
    case varInt64: return v.VInt64;
    case varBoolean: return v.VSmall != 0 ? -1 : 0;
    default: return 0;
  }
}

// Currency is stored as a whole number of ten-thousandths: a payload of 12500 reads as 1.25. Tags
// without a real payload go through IntOf.
long double RealOf(const TPSVariant& v) {
  switch (v.VType) {
    case varSingle: return v.VSingle;
    case varDouble: case varDate: return v.VDouble;
    case varCurrency: return static_cast<long double>(v.VInt64) / 10000.0L;
    default: return static_cast<long double>(IntOf(v));
  }
}

std::string StrOf(const TPSVariant& v) {
  return v.VType == varOleStr ? PSWideToAnsi(PSWideView(v.VString))
                              : std::string(PSAnsiView(v.VString));
}

// Trims control characters and blanks at both ends, because the float parser behind it skips only
// leading blanks and tabs and rejects anything after the number.
std::optional<long double> ParseReal(std::string_view s) {
  while (!s.empty() && static_cast<uint8_t>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<uint8_t>(s.back()) <= ' ') s.remove_suffix(1);
  if (s.empty()) return std::nullopt;
  return ScriptTryStrToFloat(s);
}

// Whole decimal number with an optional sign, exactly.
std::optional<int64_t> ParseInt(std::string_view s) {
  while (!s.empty() && static_cast<uint8_t>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<uint8_t>(s.back()) <= ' ') s.remove_suffix(1);
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // Nineteen digits are at most 9999999999999999999, which still fits an unsigned 64-bit number,
  // so the loop below cannot wrap. Longer texts, even with leading zeros, are refused here.
  if (s.empty() || s.size() > 19) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  // A negative number may reach 9223372036854775808, one more than a positive one, which admits
  // the lowest Int64.
  if (v > uint64_t(INT64_MAX) + (neg ? 1 : 0)) return std::nullopt;
  // Negating in unsigned arithmetic keeps that lowest value defined, as its positive counterpart
  // has no signed form.
  return neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
}

long double StrToReal(const TPSVariant& v, const char* to) {
  std::optional<long double> r = ParseReal(StrOf(v));
  if (!r) ConvertError(v.VType, to);
  return *r;
}

// Real to a whole number, half to even; false when out of range.
bool RealToInt64(long double r, int64_t& out) {
  if (std::isnan(r)) return false;
  // Uses the current floating-point rounding mode, which by default sends ties to the even
  // neighbour: 2.5 gives 2 and 3.5 gives 4.
  long double n = std::nearbyintl(r);
  // The upper bound is exclusive because 2^63 itself is one past the largest Int64. The test has
  // to precede the cast, which is undefined for values out of range.
  if (n < -9223372036854775808.0L || n >= 9223372036854775808.0L) return false;
  out = static_cast<int64_t>(n);
  return true;
}

// Formats with up to 15 significant digits and no trailing zeros. Exponents from -5 to 14 give
// plain notation, others the E form, so 1e15 becomes "1E15".
std::string FloatText(long double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  // Also catches negative zero, which would otherwise print with a sign.
  if (v == 0) return "0";
  char buf[64];
  // The exponent is read back from the rounded text rather than computed from the value, so a
  // carry is already included: 9.999999999999999 prints as 1.00000000000000e+01 and ends up as
  // "10".
  std::snprintf(buf, sizeof buf, "%.14Le", v);
  // buf: [-]d.dddddddddddddde[+-]x
  std::string s(buf);
  bool neg = s[0] == '-';
  if (neg) s.erase(0, 1);
  size_t e = s.find('e');
  int exp = std::atoi(s.c_str() + e + 1);
  // Joins the leading digit with the fraction and skips the point between them; 1234.5 gives the
  // digits 12345 with exponent 3.
  std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = neg ? "-" : "";
  if (exp < -5 || exp >= 15) {
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(exp);
  } else if (exp < 0) {
    // 0.00012 has digits 12 and exponent -4, so three zeros go between the point and the digits.
    out += "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
  } else {
    // With no more digits than whole places, zeros fill up the rest: digits 15 with exponent 3
    // become "1500". Otherwise the point goes in after exp + 1 digits.
    if (digits.size() <= static_cast<size_t>(exp) + 1) {
      out += digits + std::string(static_cast<size_t>(exp) + 1 - digits.size(), '0');
    } else {
      out += digits.substr(0, exp + 1) + "." + digits.substr(exp + 1);
    }
  }
  return out;
}

std::string CurrencyText(int64_t scaled) {
  bool neg = scaled < 0;
  // The magnitude is taken in unsigned arithmetic so that the lowest Int64 has one too.
  uint64_t u = neg ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  std::string out = (neg ? "-" : "") + std::to_string(u / 10000);
  uint64_t frac = u % 10000;
  if (frac != 0) {
    char buf[8];
    // The padding to four digits keeps the place value: a payload of 10005 has the remainder 5 and
    // must print as "1.0005", not "1.5".
    std::snprintf(buf, sizeof buf, "%04" PRIu64, frac);
    std::string f(buf);
    while (f.back() == '0') f.pop_back();
    out += "." + f;
  }
  return out;
}

// An integer result: Integer when it fits and no operand was 64-bit.
TPSVariant IntResult(int64_t r, bool wide) {
  // Int64 is sticky: once an operand was wide, even a small result stays Int64. Without a wide
  // operand, a result beyond 32 bits is promoted rather than cut.
  if (!wide && r >= INT32_MIN && r <= INT32_MAX) return VarFromInt32(static_cast<int32_t>(r));
  return VarFromInt64(r);
}

// Takes over the reference held by fresh. The argument is fully built before the call, so it may
// be computed from the old value of a, which is released only here.
void Assign(TPSVariant& a, TPSVariant fresh) {
  VarClear(a);
  a = fresh;
}

}  // namespace

TPSVariantArray::~TPSVariantArray() {
  // Elements may hold strings, interfaces or nested arrays, so each is released through VarClear,
  // which comes back to this destructor for nested arrays.
  for (TPSVariant& v : Items) VarClear(v);
}

TPSVariant VarEmpty() {
  TPSVariant v;
  // Zeroes the whole record, payload included, so the constructors below only have to set the tag
  // and one field.
  std::memset(&v, 0, sizeof v);
  return v;
}
TPSVariant VarNullValue() {
  TPSVariant v = VarEmpty();
  v.VType = varNull;
  return v;
}
TPSVariant VarFromInt32(int32_t x) {
  TPSVariant v = VarEmpty();
  v.VType = varInteger;
  v.VInteger = x;
  return v;
}
TPSVariant VarFromUInt32(uint32_t x) {
  TPSVariant v = VarEmpty();
  v.VType = varLongWord;
  v.VLongWord = x;
  return v;
}
TPSVariant VarFromInt64(int64_t x) {
  TPSVariant v = VarEmpty();
  v.VType = varInt64;
  v.VInt64 = x;
  return v;
}
TPSVariant VarFromDouble(double x) {
  TPSVariant v = VarEmpty();
  v.VType = varDouble;
  v.VDouble = x;
  return v;
}
TPSVariant VarFromDate(double x) {
  TPSVariant v = VarFromDouble(x);
  v.VType = varDate;
  return v;
}
// Expects the amount already multiplied by 10000.
TPSVariant VarFromCurrency(int64_t scaled) {
  TPSVariant v = VarEmpty();
  v.VType = varCurrency;
  v.VInt64 = scaled;
  return v;
}
TPSVariant VarFromBool(bool b) {
  TPSVariant v = VarEmpty();
  v.VType = varBoolean;
  // True is stored as -1, the automation convention; readers here test for non-zero.
  v.VSmall = b ? -1 : 0;
  return v;
}
TPSVariant VarFromAnsi(std::string_view s) {
  TPSVariant v = VarEmpty();
  v.VType = varString;
  // The variant owns the reference made here, and VarClear gives it back.
  v.VString = PSAnsiNew(s);
  return v;
}
TPSVariant VarFromWide(std::u16string_view s) {
  TPSVariant v = VarEmpty();
  v.VType = varOleStr;
  v.VString = PSWideNew(s);
  return v;
}
// Both bounds are inclusive, so 3 to 5 makes three elements. They start out Empty, and a high
// bound below the low one gives an array without elements.
TPSVariant VarArrayCreate(int32_t low, int32_t high) {
  TPSVariant v = VarEmpty();
  auto arr = std::make_unique<TPSVariantArray>();
  arr->Low = low;
  // Computed in 64 bits, as the distance between two 32-bit bounds can exceed 32 bits.
  int64_t n = int64_t(high) - low + 1;
  if (n < 0) n = 0;
  // The limit of 67108864 elements is tested before anything is allocated for them.
  if (n > (int64_t(1) << 26)) throw EPSNativeError(kPSOutOfMemoryText);
  arr->Items.assign(static_cast<size_t>(n), VarEmpty());
  v.VType = varArray | varVariant;
  v.VArray = arr.release();
  return v;
}

// Releases what the tag says the payload owns and leaves the variant Empty, so a second call does
// nothing. The tag must therefore match the payload whenever this runs.
void VarClear(TPSVariant& v) {
  switch (v.VType) {
    case varString: case varOleStr: PSStrRelease(v.VString); break;
    case varDispatch: case varUnknown:
      if (v.VInterface) v.VInterface->Release();
      break;
    case varArray | varVariant: delete v.VArray; break;
    default: break;
  }
  v = VarEmpty();
}

// Strings and interfaces are shared by raising their count, while arrays are copied element by
// element, so a change in one array does not show in the other.
void VarCopy(TPSVariant& dst, const TPSVariant& src) {
  if (&dst == &src) return;
  TPSVariant fresh = src;
  switch (src.VType) {
    case varString: case varOleStr: PSStrAddRef(src.VString); break;
    case varDispatch: case varUnknown:
      if (src.VInterface) src.VInterface->AddRef();
      break;
    case varArray | varVariant: {
      auto arr = std::make_unique<TPSVariantArray>();
      arr->Low = src.VArray->Low;
      // The elements are made Empty before the copying starts, because VarCopy clears its
      // destination first and the destructor may have to clean up a half-filled array after an
      // exception.
      arr->Items.assign(src.VArray->Items.size(), VarEmpty());
      for (size_t i = 0; i < arr->Items.size(); ++i) VarCopy(arr->Items[i], src.VArray->Items[i]);
      fresh.VArray = arr.release();
      break;
    }
    default: break;
  }
  // The old value goes last: src may sit inside an array that dst owns, and an exception while
  // copying leaves dst as it was.
  VarClear(dst);
  dst = fresh;
}

// Copies v into a slot that must already hold a valid variant, since VarCopy releases the old
// value. The work is done on a local record that PSStore then writes back.
void PSSlotSetVariant(void* slot, const TPSVariant& v) {
  TPSVariant cur = PSSlotVariant(slot);
  VarCopy(cur, v);
  PSStore(slot, cur);
}

// Moves v into the slot without raising any count. Ownership passes to the slot, so the caller
// must not clear v afterwards.
void PSSlotTakeVariant(void* slot, TPSVariant v) {
  TPSVariant cur = PSSlotVariant(slot);
  VarClear(cur);
  PSStore(slot, v);
}

bool VarIsFloat(const TPSVariant& v) {
  // Currency counts as a float here and Date does not, unlike the grouping in KindOf.
  return v.VType == varSingle || v.VType == varDouble || v.VType == varCurrency;
}

std::string VarTypeName(uint16_t vt) {
  switch (vt) {
    case varEmpty: return "Empty";
    case varNull: return "Null";
    case varSmallint: return "Smallint";
    case varInteger: return "Integer";
    case varSingle: return "Single";
    case varDouble: return "Double";
    case varCurrency: return "Currency";
    case varDate: return "Date";
    case varOleStr: return "OleStr";
    case varDispatch: return "Dispatch";
    case varError: return "Error";
    case varBoolean: return "Boolean";
    case varVariant: return "Variant";
    case varUnknown: return "Unknown";
    case varShortInt: return "ShortInt";
    case varByte: return "Byte";
    case varWord: return "Word";
    case varLongWord: return "LongWord";
    case varInt64: return "Int64";
    case varString: return "String";
    case varArray | varVariant: return "Array Variant";
    default: return "Unknown";
  }
}

// Empty gives 0, while Null and the kBad tags raise a conversion error. Reals are rounded, not
// truncated.
int64_t VarToInt64(const TPSVariant& v) {
  switch (KindOf(v.VType)) {
    case kEmpty: return 0;
    case kInt: case kBool: return IntOf(v);
    case kReal: case kCurr: {
      int64_t out;
      if (!RealToInt64(RealOf(v), out)) OverflowError(v.VType, "Int64");
      return out;
    }
    case kAnsi: case kWide: {
      std::string s = StrOf(v);
      // The exact parse comes first so that long whole numbers don't depend on the precision of
      // long double. Texts such as "2.5" fail it and are rounded as reals, here to 2.
      if (std::optional<int64_t> i = ParseInt(s)) return *i;
      std::optional<long double> r = ParseReal(s);
      int64_t out;
      if (!r || !RealToInt64(*r, out)) ConvertError(v.VType, "Int64");
      return out;
    }
    default: ConvertError(v.VType, "Int64");
  }
}

int32_t VarToInt32(const TPSVariant& v) {
  int64_t x;
  try {
    x = VarToInt64(v);
  } catch (const EPSNativeError&) {
    // Restates the error with Integer as the target, since the inner message names Int64. Reals
    // and currency can only have failed on range; for the other kinds it was the conversion
    // itself.
    if (KindOf(v.VType) == kReal || KindOf(v.VType) == kCurr) OverflowError(v.VType, "Integer");
    ConvertError(v.VType, "Integer");
  }
  // Reached by values that fit 64 bits but not 32, such as the text "3000000000".
  if (x < INT32_MIN || x > INT32_MAX) OverflowError(v.VType, "Integer");
  return static_cast<int32_t>(x);
}

long double VarToReal(const TPSVariant& v) {
  switch (KindOf(v.VType)) {
    case kEmpty: return 0;
    case kInt: case kBool: case kReal: case kCurr: return RealOf(v);
    case kAnsi: case kWide: return StrToReal(v, "Double");
    default: ConvertError(v.VType, "Double");
  }
}

int64_t VarToCurrency(const TPSVariant& v) {
  switch (KindOf(v.VType)) {
    case kEmpty: return 0;
    case kCurr: return v.VInt64;
    case kInt: case kBool: {
      int64_t x = IntOf(v);
      // The test is made before the multiplication, whose signed overflow would be undefined. The
      // largest whole amount accepted is 922337203685477.
      if (x > INT64_MAX / 10000 || x < INT64_MIN / 10000) OverflowError(v.VType, "Currency");
      return x * 10000;
    }
    case kReal: case kAnsi: case kWide: {
      long double r = KindOf(v.VType) == kReal ? RealOf(v) : StrToReal(v, "Currency");
      int64_t out;
      // Scaling comes before rounding, so four decimals survive: 1.23456 becomes 12345.6 and then
      // 12346, which is 1.2346.
      if (!RealToInt64(r * 10000.0L, out)) OverflowError(v.VType, "Currency");
      return out;
    }
    default: ConvertError(v.VType, "Currency");
  }
}

// Text is matched against the two words in any letter case, then read as a number that is true
// when non-zero.
bool VarToBool(const TPSVariant& v) {
  switch (KindOf(v.VType)) {
    case kEmpty: return false;
    case kInt: case kBool: return IntOf(v) != 0;
    case kReal: case kCurr: return RealOf(v) != 0;
    case kAnsi: case kWide: {
      std::string s = AsciiUpperCase(StrOf(v));
      if (s == "TRUE") return true;
      if (s == "FALSE") return false;
      std::optional<long double> r = ParseReal(s);
      if (!r) ConvertError(v.VType, "Boolean");
      return *r != 0;
    }
    default: ConvertError(v.VType, "Boolean");
  }
}

// Empty becomes an empty text, but Null raises an error; VariantToWideText is the variant of this
// that accepts Null.
std::string VarToAnsi(const TPSVariant& v) {
  switch (KindOf(v.VType)) {
    case kEmpty: return std::string();
    case kInt: return std::to_string(IntOf(v));
    case kBool: return v.VSmall != 0 ? "True" : "False";
    case kReal: return FloatText(RealOf(v));
    case kCurr: return CurrencyText(v.VInt64);
    case kAnsi: case kWide: return StrOf(v);
    default: ConvertError(v.VType, "String");
  }
}

std::u16string VarToWide(const TPSVariant& v) {
  // Wide text is returned directly, because a trip through the 8-bit form could lose characters.
  if (v.VType == varOleStr) return std::u16string(PSWideView(v.VString));
  return PSAnsiToWide(VarToAnsi(v));
}

std::u16string VariantToWideText(const TPSVariant& v) {
  if (v.VType == varNull) return std::u16string();
  return VarToWide(v);
}

// Returns the lowest Int64 for NaN and for values out of range, so that result may also stand for
// a failure.
int64_t PSRoundToInt64(long double v) {
  int64_t out;
  if (!RealToInt64(v, out)) return INT64_MIN;
  return out;
}

// Computes a op b into a. The checks run in a fixed order: unusable kinds raise an error even
// beside Null, then Null makes the result Null, then text is joined, and only then do numbers
// count.
void VarBinaryOp(TPSVariant& a, const TPSVariant& b, TPSVarOp op) {
  Kind ka = KindOf(a.VType), kb = KindOf(b.VType);
  if (ka == kBad || kb == kBad) InvalidOp();
  if (ka == kNull || kb == kNull) {
    Assign(a, VarNullValue());
    return;
  }
  // Joins only when each side is text or Empty. "5" + "3" is "53", but "5" + 3 falls through to
  // the real branch and gives 8.
  if (op == voAdd && (IsStr(ka) || IsStr(kb)) && (IsStr(ka) || ka == kEmpty) &&
      (IsStr(kb) || kb == kEmpty)) {
    if (ka == kWide || kb == kWide) {
      std::u16string s = VarToWide(a) + VarToWide(b);
      Assign(a, VarFromWide(s));
    } else {
      std::string s = VarToAnsi(a) + VarToAnsi(b);
      Assign(a, VarFromAnsi(s));
    }
    return;
  }
  bool wide = IsWideInt(a.VType) || IsWideInt(b.VType);
  switch (op) {
    case voAnd: case voOr: case voXor:
      // Two Booleans give a Boolean. A Boolean with a number works on bits instead, where True is
      // -1, so True and 6 gives 6.
      if (ka == kBool && kb == kBool) {
        bool x = a.VSmall != 0, y = b.VSmall != 0;
        bool r = op == voAnd ? (x && y) : op == voOr ? (x || y) : (x != y);
        Assign(a, VarFromBool(r));
        return;
      }
      [[fallthrough]];
    case voShl: case voShr: case voIntDiv: case voMod: {
      // Operands of other kinds are rounded to whole numbers first, so 7.5 div 2 computes 8 div 2.
      int64_t x = VarToInt64(a), y = VarToInt64(b);
      // A real, currency or text operand can exceed 32 bits although its type isn't a wide
      // integer; the operation then has to run in 64 bits.
      if (!wide && (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX))
        wide = true;
      int64_t r = 0;
      switch (op) {
        case voIntDiv: case voMod:
          if (y == 0) throw EPSDivByZero(kPSDivByZeroText);
          // The quotient would be 2^63, which has no Int64 form, and C++ leaves both / and %
          // undefined for this pair.
          if (x == INT64_MIN && y == -1) throw EPSDivByZero(kPSIntOverflowText);
          r = op == voIntDiv ? x / y : x % y;
          break;
        case voShl: case voShr:
          // The count is masked to the operand width, so 1 shl 33 on Integers shifts by 1 and
          // gives 2. The unsigned types make shr fill with zeros: -1 shr 28 gives 15 in 32 bits.
          if (wide) {
            uint64_t ux = static_cast<uint64_t>(x);
            r = static_cast<int64_t>(op == voShl ? ux << (y & 63) : ux >> (y & 63));
          } else {
            uint32_t ux = static_cast<uint32_t>(x);
            r = static_cast<int32_t>(op == voShl ? ux << (y & 31) : ux >> (y & 31));
          }
          break;
        case voAnd: r = x & y; break;
        case voOr: r = x | y; break;
        default: r = x ^ y; break;
      }
      // Even narrow operands can leave 32 bits here: -2147483648 div -1 gives 2147483648 as an
      // Int64.
      Assign(a, IntResult(r, wide));
      return;
    }
    default: break;
  }
  // Addition, subtraction, multiplication and real division.
  bool real = op == voDivReal || ka == kReal || kb == kReal || IsStr(ka) || IsStr(kb);
  // Real division takes this branch for whole numbers and currency too, so 6 / 3 is the Double 2.
  // A real or text operand also turns currency into a Double.
  if (real) {
    long double x = VarToReal(a), y = VarToReal(b), r;
    switch (op) {
      case voAdd: r = x + y; break;
      case voSub: r = x - y; break;
      case voMul: r = x * y; break;
      default: r = x / y; break;
    }
    Assign(a, VarFromDouble(static_cast<double>(r)));
    return;
  }
  if (ka == kCurr || kb == kCurr) {
    long double x = static_cast<long double>(VarToCurrency(a));
    long double y = static_cast<long double>(VarToCurrency(b));
    // A product of two scaled amounts carries the factor 10000 twice, so one is divided out: 1.5 *
    // 2 is 15000 * 20000 / 10000 = 30000, which means 3.
    long double r = op == voAdd ? x + y : op == voSub ? x - y : x * y / 10000.0L;
    Assign(a, VarFromCurrency(PSRoundToInt64(r)));
    return;
  }
  int64_t x = VarToInt64(a), y = VarToInt64(b), r;
  bool overflow = op == voAdd   ? __builtin_add_overflow(x, y, &r)
                  : op == voSub ? __builtin_sub_overflow(x, y, &r)
                                : __builtin_mul_overflow(x, y, &r);
  // Results beyond Int64 are computed again as reals and returned as a Double, which trades
  // exactness for range.
  if (overflow) {
    long double lx = x, ly = y;
    long double lr = op == voAdd ? lx + ly : op == voSub ? lx - ly : lx * ly;
    Assign(a, VarFromDouble(static_cast<double>(lr)));
    return;
  }
  Assign(a, IntResult(r, wide));
}

void VarNegate(TPSVariant& a) {
  switch (KindOf(a.VType)) {
    case kNull: return;
    case kEmpty: case kInt: case kBool: {
      int64_t x = IntOf(a);
      bool wide = IsWideInt(a.VType);
      // The lowest Int64 has no positive counterpart and stays as it is. Other kinds follow the
      // Boolean and Empty readings of IntOf, so negating True gives 1.
      Assign(a, x == INT64_MIN ? VarFromInt64(x) : IntResult(-x, wide));
      return;
    }
    case kReal: Assign(a, VarFromDouble(-static_cast<double>(RealOf(a)))); return;
    case kCurr: Assign(a, VarFromCurrency(0 - static_cast<uint64_t>(a.VInt64))); return;
    case kAnsi: case kWide: Assign(a, VarFromDouble(-static_cast<double>(VarToReal(a)))); return;
    default: InvalidOp();
  }
}

// Booleans and the words for them are inverted logically, everything numeric bit by bit: not 5
// gives -6, and Empty, read as 0, gives -1.
void VarNot(TPSVariant& a) {
  switch (KindOf(a.VType)) {
    case kNull: return;
    case kBool: Assign(a, VarFromBool(a.VSmall == 0)); return;
    case kAnsi: case kWide: {
      std::string s = AsciiUpperCase(StrOf(a));
      if (s == "TRUE" || s == "FALSE") {
        Assign(a, VarFromBool(s == "FALSE"));
        return;
      }
      // Other text is treated as a number, and VarToInt64 raises the error if it isn't one.
      [[fallthrough]];
    }
    case kEmpty: case kInt: case kReal: case kCurr: {
      bool wide = IsWideInt(a.VType);
      int64_t x = VarToInt64(a);
      if (x < INT32_MIN || x > INT32_MAX) wide = true;
      Assign(a, IntResult(~x, wide));
      return;
    }
    default: InvalidOp();
  }
}

TPSVarOrder VarCompare(const TPSVariant& a, const TPSVariant& b) {
  Kind ka = KindOf(a.VType), kb = KindOf(b.VType);
  if (ka == kBad || kb == kBad) InvalidOp();
  // Null equals Null and sorts below every other usable value, so ordering stays defined without a
  // conversion.
  if (ka == kNull || kb == kNull) {
    if (ka == kb) return voSame;
    return ka == kNull ? voLess : voGreater;
  }
  // Text against text, or against Empty, compares by character codes and is case-sensitive. "10"
  // is thus less than "9", while "10" against the number 9 is greater.
  if ((IsStr(ka) || IsStr(kb)) && (IsStr(ka) || ka == kEmpty) && (IsStr(kb) || kb == kEmpty)) {
    int c;
    if (ka == kWide || kb == kWide) {
      c = VarToWide(a).compare(VarToWide(b));
    } else {
      c = VarToAnsi(a).compare(VarToAnsi(b));
    }
    return c < 0 ? voLess : c > 0 ? voGreater : voSame;
  }
  auto intLike = [](Kind k) { return k == kInt || k == kBool || k == kEmpty; };
  // Whole numbers are compared without going through reals, so large Int64 values keep all their
  // digits. Since True is -1, it sorts below False.
  if (intLike(ka) && intLike(kb)) {
    int64_t x = IntOf(a), y = IntOf(b);
    return x < y ? voLess : x > y ? voGreater : voSame;
  }
  if (ka == kCurr && kb == kCurr) {
    // Both payloads have the same scale, so comparing them directly is exact.
    return a.VInt64 < b.VInt64 ? voLess : a.VInt64 > b.VInt64 ? voGreater : voSame;
  }
  long double x = VarToReal(a), y = VarToReal(b);
  if (x < y) return voLess;
  if (x > y) return voGreater;
  if (x == y) return voSame;
  // Only a NaN on either side gets here, as all three comparisons above are then false.
  return voUnordered;
}

}  // namespace quarn
