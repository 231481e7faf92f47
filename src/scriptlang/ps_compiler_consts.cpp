// Constant values: life cycle, typed getters, set bytes, folding, literals
// and the immediate form written into byte code.
#include <cmath>
#include <cstring>
#include <limits>

#include "scriptlang/ps_compiler.h"

namespace quarn {

// Holds compile-time constants as typed cells and evaluates operators on them. A cell's type code
// decides which storage field is live; integer-like values sit in Int as raw bits masked to the
// type's width and are sign-extended again on reading. Literal readers and setters fill cells, the
// folder combines two of them by overwriting the left one, and the immediate writer turns a cell
// into byte code. The getters share a convention: they clear the caller's ok flag on an unsuitable
// type and leave it alone otherwise, so the flag must start true and can cover several reads.
static_assert(std::numeric_limits<long double>::digits == 64,
              "Extended constants need the x87 80-bit format");

namespace {

// A constant without a type reads as code 0, so the switches below need no null test of their own.
uint8_t CodeOf(const TPSConstValue& v) { return v.FType ? v.FType->TypeCode : 0; }

bool IsSignedCode(uint8_t code) {
  return code == tcS8 || code == tcS16 || code == tcS32 || code == tcInt64 || code == tcCurrency;
}

// The cell as a 64-bit number, sign-extended for the signed codes.
int64_t CellAsInt64(const TPSConstValue& v) {
  // Int holds masked bits without a sign. An 8-bit signed cell of 0xFF has bit 7 set, so the upper
  // 56 bits are filled with ones and the result is -1; an unsigned 8-bit cell with the same bits
  // stays 255.
  uint8_t code = CodeOf(v);
  int32_t width = PS_IntCellWidth(code);
  uint64_t bits = PS_MaskToWidth(v.Int, width);
  if (IsSignedCode(code) && width < 64 && (bits >> (width - 1)) & 1) bits |= ~uint64_t{0} << width;
  return static_cast<int64_t>(bits);
}

// Arithmetic may run in full 64-bit registers because this mask brings the result back to the
// type's width: 250 + 10 in an unsigned 8-bit cell is 260, stored as 4.
void StoreCell(TPSConstValue& v, uint64_t bits) { v.Int = PS_MaskToWidth(bits, PS_IntCellWidth(CodeOf(v))); }

// Code units from 256 up have no single-byte form here and become '?', so widening the result
// again does not restore them.
std::string Narrow(const std::u16string& wide) {
  std::string out;
  out.reserve(wide.size());
  for (char16_t c : wide) out.push_back(c < 256 ? static_cast<char>(c) : '?');
  return out;
}

std::u16string Widen(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  // The unsigned loop variable matters: with a signed char, byte 0x80 would widen to 0xFF80
  // instead of 0x0080.
  for (unsigned char c : text) out.push_back(static_cast<char16_t>(c));
  return out;
}

// Round to the nearest integer, halves to even; false when out of range.
bool CheckedRound(long double x, int64_t& out) {
  if (!std::isfinite(x)) return false;
  long double r = std::nearbyint(x);
  // The upper bound is exclusive because 2^63 is one more than int64_t can hold. Testing before
  // the cast is required, since converting an out-of-range floating value to an integer is
  // undefined in C++.
  if (r < -9223372036854775808.0L || r >= 9223372036854775808.0L) return false;
  out = static_cast<int64_t>(r);
  return true;
}

// Types other than the three real ones are left untouched, so a caller that may hold a currency or
// integer cell has to handle it beforehand.
void StoreReal(TPSConstValue& v, long double x) {
  switch (CodeOf(v)) {
    case tcSingle:
      v.Single = static_cast<float>(x);
      break;
    case tcDouble:
      v.Double = static_cast<double>(x);
      break;
    case tcExtended:
      v.Extended = x;
      break;
    default:
      break;
  }
}

// Any code other than single or double is read from Extended, so callers must first establish that
// the cell is real.
long double CellReal(const TPSConstValue& v) {
  switch (CodeOf(v)) {
    case tcSingle:
      return v.Single;
    case tcDouble:
      return v.Double;
    default:
      return v.Extended;
  }
}

}  // namespace

// A width of 0 marks a type that has no integer cell; SetConstInteger uses that to tell integer
// types from the rest.
int32_t PS_IntCellWidth(uint8_t code) {
  switch (code) {
    case tcU8:
    case tcS8:
    case tcChar:
      return 8;
    case tcU16:
    case tcS16:
    case tcWideChar:
      return 16;
    case tcU32:
    case tcS32:
    case tcEnum:
    case tcProcPtr:
      return 32;
    case tcInt64:
    case tcCurrency:
      return 64;
    default:
      return 0;
  }
}

uint64_t PS_MaskToWidth(uint64_t bits, int32_t width) {
  // Shifting a 64-bit value by 64 is undefined, hence the separate path for full width. Width 8
  // gives the mask 0xFF, and width 0 gives a mask of 0.
  return width >= 64 ? bits : (bits & ((uint64_t{1} << width) - 1));
}

// Replaces the whole value, including its previous type and contents. A set gets its full byte
// count of zeros at once, and the set helpers rely on that length because they never grow the left
// operand.
void InitConstValue(TPSConstValue& value, TPSType* type) {
  value = TPSConstValue();
  value.FType = type;
  if (auto* set = dynamic_cast<TPSSetType*>(type)) value.Str.assign(set->ByteSize(), '\0');
}

std::unique_ptr<TPSConstValue> NewConstValue(TPSType* type) {
  auto value = std::make_unique<TPSConstValue>();
  InitConstValue(*value, type);
  return value;
}

// Releases the text only; FType and the numeric fields survive, so the value still reports its old
// type until it is initialised again.
void FinalizeConstValue(TPSConstValue& value) {
  value.Str.clear();
  value.WStr.clear();
}

// The source's type selects the field, and the target's FType is not changed. The target should
// therefore already carry a matching type, as DuplicateConstValue arranges by creating it from the
// source's FType.
void CopyConstValue(const TPSConstValue& source, TPSConstValue& target) {
  switch (CodeOf(source)) {
    case tcU8:
    case tcS8:
    case tcChar:
    case tcU16:
    case tcS16:
    case tcWideChar:
    case tcU32:
    case tcS32:
    case tcEnum:
    case tcInt64:
    case tcCurrency:
      target.Int = source.Int;
      break;
    case tcSingle:
      target.Single = source.Single;
      break;
    case tcDouble:
      target.Double = source.Double;
      break;
    case tcExtended:
      target.Extended = source.Extended;
      break;
    case tcString:
    case tcSet:
      target.Str = source.Str;
      break;
    case tcWideString:
    case tcUnicodeString:
      target.WStr = source.WStr;
      break;
    default:
      break;
  }
}

std::unique_ptr<TPSConstValue> DuplicateConstValue(const TPSConstValue& value) {
  auto copy = NewConstValue(value.FType);
  CopyConstValue(value, *copy);
  // CopyConstValue covers neither the type reference nor the procedure pointer cell, so both are
  // carried over here.
  copy->TypeValue = value.TypeValue;
  if (CodeOf(value) == tcProcPtr) copy->Int = value.Int;
  return copy;
}

// Values are sign-extended and then cut to 32 bits: a signed 8-bit -1 comes back as 4294967295,
// and a 64-bit value keeps just its low half. Currency is refused, because its cell is scaled by
// 10000 and is not a plain integer.
uint32_t GetUIntValue(const TPSConstValue& value, bool& ok) {
  switch (CodeOf(value)) {
    case tcU8:
    case tcS8:
    case tcU16:
    case tcS16:
    case tcU32:
    case tcS32:
    case tcChar:
    case tcWideChar:
    case tcEnum:
    case tcInt64:
      return static_cast<uint32_t>(CellAsInt64(value));
    default:
      ok = false;
      return 0;
  }
}

// Reinterprets the same 32 bits as signed, so an unsigned 4294967295 reads as -1.
int32_t GetIntValue(const TPSConstValue& value, bool& ok) {
  return static_cast<int32_t>(GetUIntValue(value, ok));
}

// Keeps the full signed range, unlike the 32-bit getters. An unsigned 32-bit 4294967295 stays
// positive here. Currency is refused as in GetUIntValue.
int64_t GetInt64Value(const TPSConstValue& value, bool& ok) {
  switch (CodeOf(value)) {
    case tcU8:
    case tcS8:
    case tcU16:
    case tcS16:
    case tcU32:
    case tcS32:
    case tcChar:
    case tcWideChar:
    case tcEnum:
    case tcInt64:
      return CellAsInt64(value);
    default:
      ok = false;
      return 0;
  }
}

// Currency is unscaled on the way out: a cell of 125000 reads as 12.5. Callers that compute in
// currency units must multiply by 10000 again. Enumerations are refused, though the integer
// getters accept them.
long double GetRealValue(const TPSConstValue& value, bool& ok) {
  switch (CodeOf(value)) {
    case tcU8:
    case tcS8:
    case tcU16:
    case tcS16:
    case tcU32:
    case tcS32:
    case tcChar:
    case tcWideChar:
    case tcInt64:
      return static_cast<long double>(CellAsInt64(value));
    case tcSingle:
    case tcDouble:
    case tcExtended:
      return CellReal(value);
    case tcCurrency:
      return static_cast<long double>(CellAsInt64(value)) / 10000;
    default:
      ok = false;
      return 0;
  }
}

// Characters are accepted as one-character strings, which lets the folder join and compare
// characters and strings through one call. Wide text passes through Narrow and can lose
// characters.
std::string GetStringValue(const TPSConstValue& value, bool& ok) {
  switch (CodeOf(value)) {
    case tcString:
      return value.Str;
    case tcChar:
      return std::string(1, static_cast<char>(value.Int));
    case tcWideString:
    case tcUnicodeString:
      return Narrow(value.WStr);
    case tcWideChar:
      return Narrow(std::u16string(1, static_cast<char16_t>(value.Int)));
    default:
      ok = false;
      return std::string();
  }
}

std::u16string GetWideStringValue(const TPSConstValue& value, bool& ok) {
  switch (CodeOf(value)) {
    case tcString:
      return Widen(value.Str);
    case tcChar:
      return Widen(std::string(1, static_cast<char>(value.Int)));
    case tcWideString:
    case tcUnicodeString:
      return value.WStr;
    case tcWideChar:
      return std::u16string(1, static_cast<char16_t>(value.Int));
    default:
      ok = false;
      return std::u16string();
  }
}

// Currency cells count ten-thousandths, so 3 is stored as 30000. The multiplication is unsigned so
// that an overflow wraps instead of being undefined. Types with neither an integer cell nor a real
// field ignore the number.
void SetConstInteger(TPSConstValue& value, int64_t number) {
  uint8_t code = CodeOf(value);
  if (code == tcCurrency)
    value.Int = static_cast<uint64_t>(number) * 10000u;
  else if (PS_IntCellWidth(code))
    StoreCell(value, static_cast<uint64_t>(number));
  else
    StoreReal(value, static_cast<long double>(number));
}

// ---------------------------------------------------------------------------
// Set bytes.

void SetUnion(std::string& left, const std::string& right) {
  // Works in place and keeps the left length; bytes of right beyond it are ignored.
  for (size_t i = 0; i < left.size() && i < right.size(); ++i) left[i] |= right[i];
}

void SetDifference(std::string& left, const std::string& right) {
  for (size_t i = 0; i < left.size() && i < right.size(); ++i)
    left[i] = static_cast<char>(left[i] & ~right[i]);
}

void SetIntersection(std::string& left, const std::string& right) {
  // Bytes that right does not have count as empty, so those positions are cleared in left rather
  // than kept.
  for (size_t i = 0; i < left.size(); ++i) left[i] = i < right.size() ? (left[i] & right[i]) : 0;
}

// Looks for an element of a that b lacks. With a = 0x05 and b = 0x07, 0x05 & ~0x07 is 0 and the
// test goes on; with a = 0x09 bit 3 remains and the answer is false. Bytes missing from b count as
// zero, and an empty a is a subset of anything.
bool SetIsSubset(const std::string& a, const std::string& b) {
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char bb = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    if (static_cast<unsigned char>(a[i]) & ~bb) return false;
  }
  return true;
}

// Lengths must match too: a shorter string is unequal even if the other merely has extra zero
// bytes.
bool SetEquals(const std::string& a, const std::string& b) { return a == b; }

// Element 10 lives in byte 1, bit 2. An element beyond the stored bytes is reported as absent
// instead of reading past the end.
bool SetHasElement(uint32_t bit, const std::string& set) {
  if (bit / 8 >= set.size()) return false;
  return (static_cast<unsigned char>(set[bit / 8]) >> (bit & 7)) & 1;
}

void SetInclude(uint32_t bit, std::string& set) {
  // An element outside the set's storage is dropped silently, because the byte count is fixed by
  // the set type.
  if (bit / 8 >= set.size()) return;
  set[bit / 8] = static_cast<char>(set[bit / 8] | (1 << (bit & 7)));
}

// ---------------------------------------------------------------------------
// Immediates.

void WriteConstantImmediate(std::string& code, const TPSConstValue& value) {
  TPSType* type = value.FType;
  // The type number precedes the data, since the layout that follows depends on the type. A value
  // with no type writes -1, and codes without a case below write nothing more.
  code += IntToBytes(type ? type->TypeNumber : -1);
  // Emits the low byte first whatever the host's byte order: 0x1234 with n = 2 becomes 0x34, 0x12.
  auto bytes = [&](uint64_t bits, int n) {
    for (int i = 0; i < n; ++i) code.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
  };
  switch (CodeOf(value)) {
    case tcU8:
    case tcS8:
    case tcChar:
      bytes(value.Int, 1);
      break;
    case tcU16:
    case tcS16:
    case tcWideChar:
      bytes(value.Int, 2);
      break;
    case tcU32:
    case tcS32:
    case tcProcPtr:
      bytes(value.Int, 4);
      break;
    case tcSingle: {
      uint32_t bits;
      // Copying the bits out lets the float go through the same low-byte-first writer without an
      // aliasing violation.
      std::memcpy(&bits, &value.Single, 4);
      bytes(bits, 4);
      break;
    }
    case tcDouble: {
      uint64_t bits;
      std::memcpy(&bits, &value.Double, 8);
      bytes(bits, 8);
      break;
    }
    case tcInt64:
    case tcCurrency:
      bytes(value.Int, 8);
      break;
    case tcExtended: {
      char raw[sizeof(long double)];
      std::memcpy(raw, &value.Extended, sizeof raw);
      // An 80-bit extended occupies 10 bytes; the rest of a long double is padding with no defined
      // content, so writing it could make identical programs differ. The format check at the top
      // of the namespace is what justifies the 10.
      code.append(raw, 10);
      break;
    }
    case tcString:
      code += IntToBytes(static_cast<int32_t>(value.Str.size()));
      code += value.Str;
      break;
    case tcSet:
      // No length is written, so a reader has to take the byte count from the set type.
      code += value.Str;
      break;
    case tcWideString:
    case tcUnicodeString:
      // The length counts 16-bit units, not bytes: a text of 3 units is followed by 6 bytes.
      code += IntToBytes(static_cast<int32_t>(value.WStr.size()));
      for (char16_t c : value.WStr) bytes(c, 2);
      break;
    case tcEnum: {
      // The same widths as the enumeration's type record in the image.
      uint32_t high = static_cast<const TPSEnumType*>(type)->HighValue;
      bytes(value.Int, high <= 256 ? 1 : high <= 65536 ? 2 : 4);
      break;
    }
    case tcType:
      code += IntToBytes(value.TypeValue ? value.TypeValue->TypeNumber : -1);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Results in place.

void TPSPascalCompiler::SetBooleanResult(bool markUsed, TPSConstValue& value, bool truth) {
  FinalizeConstValue(value);
  InitConstValue(value, BooleanType);
  value.Int = truth ? 1 : 0;
  if (markUsed) MarkTypeUsed(BooleanType);
}

void TPSPascalCompiler::SetStringResult(bool markUsed, TPSConstValue& value,
                                        const std::string& text) {
  FinalizeConstValue(value);
  InitConstValue(value, FindBaseType(tcString));
  value.Str = text;
  if (markUsed) MarkTypeUsed(value.FType);
}

// As with SetStringResult, text must not refer to value.WStr, which is cleared first.
void TPSPascalCompiler::SetUnicodeResult(bool markUsed, TPSConstValue& value,
                                         const std::u16string& text) {
  FinalizeConstValue(value);
  InitConstValue(value, FindBaseType(tcUnicodeString));
  value.WStr = text;
  if (markUsed) MarkTypeUsed(value.FType);
}

void TPSPascalCompiler::ConvertConstant(bool markUsed, TPSConstValue& value, TPSType* newType) {
  // Initialising wipes the value, so the number is read from a copy. A source that GetInt64Value
  // refuses counts as 0, which is why the folder checks for an integer type before calling.
  TPSConstValue old = value;
  bool ok = true;
  int64_t number = GetInt64Value(old, ok);
  InitConstValue(value, newType);
  switch (newType ? newType->TypeCode : 0) {
    case tcSingle:
    case tcDouble:
    case tcExtended:
      StoreReal(value, static_cast<long double>(number));
      break;
    case tcCurrency:
      // Integer 7 becomes 70000 in a currency cell, the same scale SetConstInteger uses.
      value.Int = static_cast<uint64_t>(number) * 10000u;
      break;
    default:
      break;
  }
  if (markUsed) MarkTypeUsed(newType);
}

// ---------------------------------------------------------------------------
// Literals.

std::unique_ptr<TPSConstValue> TPSPascalCompiler::ReadRealLiteral(std::string_view tokenText) {
  auto value = NewConstValue(FindBaseType(tcExtended));
  // Text that does not parse raises no error; the constant keeps the initial value from
  // NewConstValue.
  if (auto v = ScriptTryStrToFloat(tokenText)) value->Extended = *v;
  return value;
}

std::unique_ptr<TPSConstValue> TPSPascalCompiler::ReadIntegerConstant(std::string_view tokenText) {
  // Text that does not convert yields 0 without a message.
  int64_t n = ScriptStrToInt64Def(tokenText, 0);
  std::unique_ptr<TPSConstValue> value;
  // The smallest fitting type is tried first, starting at signed 32 bits. 3000000000 exceeds
  // INT32_MAX but has no bits above the low 32, so it becomes unsigned 32-bit; 5000000000 does
  // have such bits and becomes 64-bit.
  if (n >= INT32_MIN && n <= INT32_MAX) {
    value = NewConstValue(FindBaseType(tcS32));
  } else if (n < INT32_MIN || (static_cast<uint64_t>(n) >> 32) == 0) {
    value = NewConstValue(FindBaseType(tcU32));
  } else {
    value = NewConstValue(FindBaseType(tcInt64));
  }
  StoreCell(*value, static_cast<uint64_t>(n));
  return value;
}

int32_t CharCodeValue(std::string_view tokenText, TPSStringBuilder& builder) {
  // Drops the leading mark, so "#65" gives 65. The empty check is needed because substr(1) on an
  // empty view throws.
  std::string_view digits = tokenText.substr(tokenText.empty() ? 0 : 1);
  int64_t code = ScriptStrToInt64(digits);
  // A code above 255 does not fit a narrow character and turns the whole literal wide. The flag is
  // never reset here, so one such code is enough.
  if (code > 255) builder.Wide = true;
  return static_cast<int32_t>(code);
}

std::unique_ptr<TPSConstValue> TPSPascalCompiler::ReadStringConstant(TPSPascalParser* parser) {
  TPSStringBuilder builder;
  bool lastWasString = false;
  // Adjacent quoted pieces and character codes merge into one constant: 'ab'#13'cd' gives five
  // characters. The loop stops at the first other token and leaves it current for the caller.
  while (parser->Token() == tokString || parser->Token() == tokChar) {
    const std::string& raw = parser->RawText();
    if (parser->Token() == tokString) {
      // Two quoted pieces in a row are a syntax error; a character code between them makes the
      // sequence valid again. The null result tells the caller that the error has already been
      // reported.
      if (lastWasString) {
        AddErrorMessage("", ekSyntaxError, "");
        return nullptr;
      }
      // The bounds skip the enclosing quotes. For 'a''b' the loop pushes a, then the first inner
      // quote, steps over its twin and pushes b.
      for (size_t i = 1; i + 1 < raw.size(); ++i) {
        builder.Text.push_back(static_cast<unsigned char>(raw[i]));
        if (raw[i] == '\'') ++i;  // a doubled quote is one quote
      }
      lastWasString = true;
    } else {
      builder.Text.push_back(static_cast<char16_t>(CharCodeValue(raw, builder)));
      lastWasString = false;
    }
    parser->Next();
  }
  std::unique_ptr<TPSConstValue> value;
  if (builder.Wide) {
    // A single unit becomes a character constant rather than a string, and the folder later
    // accepts it wherever it reads text. An empty literal has size 0 and so takes the string
    // branch.
    if (builder.Text.size() == 1) {
      value = NewConstValue(FindBaseType(tcWideChar));
      value->Int = builder.Text[0];
    } else {
      value = NewConstValue(FindBaseType(tcUnicodeString));
      value->WStr = builder.Text;
    }
  } else {
    std::string text;
    for (char16_t c : builder.Text) text.push_back(static_cast<char>(c & 0xFF));
    if (text.size() == 1) {
      value = NewConstValue(FindBaseType(tcChar));
      value->Int = static_cast<unsigned char>(text[0]);
    } else {
      value = NewConstValue(FindBaseType(tcString));
      value->Str = text;
    }
  }
  return value;
}

// Returns nullptr when the index lookup gives a negative result. The constant stays owned by
// Constants, so the caller must not delete it.
TPSConstant* TPSPascalCompiler::FindConstant(std::string_view upper) const {
  int32_t i = FindConstIndex(std::string(upper));
  return i < 0 ? nullptr : Constants[i].get();
}

void TPSConstant::SetInt(int64_t number) { SetConstInteger(*Value, number); }

void TPSConstant::SetExtended(long double number) {
  if (CodeOf(*Value) == tcCurrency) {
    int64_t stored = 0;
    // Rounds to four decimals: 1.23456 scales to 12345.6 and is stored as 12346. A number that is
    // not finite or does not fit leaves the previous value in place.
    if (CheckedRound(number * 10000, stored)) Value->Int = static_cast<uint64_t>(stored);
  } else {
    StoreReal(*Value, number);
  }
}

void TPSConstant::SetString(std::string_view text) {
  switch (CodeOf(*Value)) {
    case tcChar:
      // A character constant takes the first byte of the text, or 0 when the text is empty.
      Value->Int = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
      break;
    case tcWideString:
    case tcUnicodeString:
      Value->WStr = Widen(std::string(text));
      break;
    default:
      Value->Str = text;
      break;
  }
}

void TPSConstant::SetWideString(std::u16string_view text) {
  switch (CodeOf(*Value)) {
    case tcWideChar:
      Value->Int = text.empty() ? 0 : text[0];
      break;
    case tcString:
      Value->Str = Narrow(std::u16string(text));
      break;
    default:
      Value->WStr = text;
      break;
  }
}

void TPSConstant::SetSet(std::string_view bytes) {
  // The stored length is kept: surplus input bytes are ignored and missing ones become zero, so
  // the value keeps the size its type demands.
  for (size_t i = 0; i < Value->Str.size(); ++i) Value->Str[i] = i < bytes.size() ? bytes[i] : 0;
}

// ---------------------------------------------------------------------------
// Folding one binary operator over two constants.

bool TPSPascalCompiler::FoldBinaryConstant(bool markUsed, TPSBinaryOperator op,
                                           const TPSConstValue& right, TPSConstValue& left,
                                           int32_t pos, int32_t row, int32_t col) {
  // An integer left is lifted to the right's real type first, so 2 + 0.5 is folded as a real sum
  // instead of being cut to an integer. This must precede the reading of code, which drives
  // everything below.
  if (IsRealType(CodeOf(right)) && IsIntegerType(CodeOf(left)))
    ConvertConstant(markUsed, left, right.FType);
  const uint8_t code = CodeOf(left);
  bool ok = true;
  bool mathError = false;
  bool divByZero = false;
  // A range test on the numeric codes: it depends on the small integer codes lying between tcU8
  // and tcS32, so renumbering them would change what gets folded.
  const bool smallInt = code >= tcU8 && code <= tcS32;
  const bool unsignedCode = code == tcU8 || code == tcU16 || code == tcU32;
  const bool realCode = code == tcSingle || code == tcDouble || code == tcExtended;
  // Set types are compared by identity, so two separately declared types do not match even if
  // their elements are the same.
  auto sameSet = [&] { return code == tcSet && right.FType == left.FType; };
  // The right operand at the left's reading (unsigned or signed 32 bits).
  auto right32 = [&]() -> uint64_t {
    if (unsignedCode || code == tcEnum) return GetUIntValue(right, ok);
    return static_cast<uint64_t>(static_cast<int64_t>(GetIntValue(right, ok)));
  };
  // Expects x already multiplied by 10000. A result that is not finite or does not fit raises the
  // math error and leaves left unchanged.
  auto currencyStore = [&](long double x) {
    int64_t stored = 0;
    if (!CheckedRound(x, stored)) {
      mathError = true;
      return;
    }
    left.Int = static_cast<uint64_t>(stored);
  };
  // Yields -1, 0 or 1 in cmp. A false result means that the left type has no ordering here or that
  // the right operand was refused; the operator then stays undone and ends as a type mismatch.
  auto compare = [&](int& cmp) -> bool {
    if (unsignedCode) {
      uint32_t l = static_cast<uint32_t>(CellAsInt64(left));
      uint32_t r = GetUIntValue(right, ok);
      cmp = l < r ? -1 : l > r;
    } else if (code == tcS8 || code == tcS16 || code == tcS32) {
      int32_t l = static_cast<int32_t>(CellAsInt64(left));
      int32_t r = GetIntValue(right, ok);
      cmp = l < r ? -1 : l > r;
    } else if (code == tcInt64) {
      int64_t l = CellAsInt64(left);
      int64_t r = GetInt64Value(right, ok);
      cmp = l < r ? -1 : l > r;
    } else if (realCode) {
      long double l = CellReal(left);
      long double r = GetRealValue(right, ok);
      cmp = l < r ? -1 : l > r;
    } else if (code == tcCurrency) {
      long double l = static_cast<long double>(CellAsInt64(left));
      // The right side is scaled up rather than the left scaled down, so a currency 1.5 compares
      // as 15000 against 15000.
      long double r = GetRealValue(right, ok) * 10000;
      cmp = l < r ? -1 : l > r;
    } else {
      return false;
    }
    return ok;
  };
  // Stays false for a combination of operator and type that no branch accepts, which the end of
  // the function reports as a type mismatch.
  bool done = false;  // the operation applied to this code
  switch (op) {
    case boAdd:
    case boSub: {
      const bool add = op == boAdd;
      if (smallInt || (code == tcEnum)) {
        uint64_t r = right32();
        uint64_t l = static_cast<uint64_t>(CellAsInt64(left));
        // Computed in unsigned 64 bits, where wrapping is defined, then masked. For a signed 8-bit
        // cell 100 + 100 gives 200, stored as 0xC8 and read back as -56.
        StoreCell(left, add ? l + r : l - r);
        done = true;
      } else if (code == tcInt64) {
        uint64_t r = static_cast<uint64_t>(GetInt64Value(right, ok));
        StoreCell(left, add ? left.Int + r : left.Int - r);
        done = true;
      } else if (realCode) {
        long double r = GetRealValue(right, ok);
        StoreReal(left, add ? CellReal(left) + r : CellReal(left) - r);
        done = true;
      } else if (code == tcCurrency) {
        // Both sides must be in ten-thousandths before they are added or subtracted.
        long double r = GetRealValue(right, ok) * 10000;
        long double l = static_cast<long double>(CellAsInt64(left));
        currencyStore(add ? l + r : l - r);
        done = true;
      } else if (code == tcSet) {
        // On sets, plus is union and minus is difference.
        if (sameSet()) {
          if (add)
            SetUnion(left.Str, right.Str);
          else
            SetDifference(left.Str, right.Str);
          done = true;
        }
      } else if (add && code == tcString) {
        left.Str += GetStringValue(right, ok);
        done = true;
      } else if (add && (code == tcWideString || code == tcUnicodeString)) {
        left.WStr += GetWideStringValue(right, ok);
        done = true;
      } else if (add && code == tcChar) {
        // A character plus text changes the type of left to a string, so the joined text is built
        // before left is overwritten. The write is skipped if the right operand is not text.
        std::string text = GetStringValue(left, ok) + GetStringValue(right, ok);
        if (ok) SetStringResult(markUsed, left, text);
        done = true;
      } else if (add && code == tcWideChar) {
        std::u16string text = GetWideStringValue(left, ok) + GetWideStringValue(right, ok);
        if (ok) SetUnicodeResult(markUsed, left, text);
        done = true;
      }
      break;
    }
    case boMul:
      if (smallInt) {
        uint64_t r = right32();
        StoreCell(left, static_cast<uint64_t>(CellAsInt64(left)) * r);
        done = true;
      } else if (code == tcInt64) {
        StoreCell(left, left.Int * static_cast<uint64_t>(GetInt64Value(right, ok)));
        done = true;
      } else if (realCode) {
        StoreReal(left, CellReal(left) * GetRealValue(right, ok));
        done = true;
      } else if (code == tcCurrency) {
        // Just one factor carries the 10000 scale: 2.5 * 1.5 is 25000 * 1.5 = 37500, which is
        // 3.75. Scaling both would make the result 10000 times too large.
        currencyStore(static_cast<long double>(CellAsInt64(left)) * GetRealValue(right, ok));
        done = true;
      } else if (sameSet()) {
        SetIntersection(left.Str, right.Str);
        done = true;
      }
      break;
    case boDiv: {
      // The slash operator always gives a real result for integers: 7 / 2 folds to 3.5. The
      // conversion changes left's type, so the code is read again below instead of reusing the
      // earlier one.
      if (IsIntegerType(code)) ConvertConstant(markUsed, left, FindType("EXTENDED"));
      const uint8_t c = CodeOf(left);
      if (c == tcSingle || c == tcDouble || c == tcExtended) {
        // Floating-point faults are masked: x / 0 is an infinity.
        StoreReal(left, CellReal(left) / GetRealValue(right, ok));
        done = true;
      } else if (c == tcCurrency) {
        // The divisor stays unscaled, so 2.5 / 2 is 25000 / 2 = 12500, or 1.25. A zero divisor
        // gives an infinity or a NaN, which currencyStore rejects as a math error.
        currencyStore(static_cast<long double>(CellAsInt64(left)) / GetRealValue(right, ok));
        done = true;
      }
      break;
    }
    case boMod:
    case boIntDiv: {
      const bool isMod = op == boMod;
      if (smallInt) {
        if (unsignedCode) {
          uint32_t r = GetUIntValue(right, ok);
          uint32_t l = static_cast<uint32_t>(CellAsInt64(left));
          // A refused operand also reads as 0, so ok is tested first; otherwise a type mismatch
          // would be reported as a division by zero.
          if (ok && r == 0) {
            divByZero = true;
          } else if (ok) {
            StoreCell(left, isMod ? l % r : l / r);
          }
        } else {
          // 64-bit operands keep INT32_MIN / -1 from overflowing: the quotient 2147483648 is
          // representable here and StoreCell then wraps it. Division truncates toward zero, so -7
          // div 2 is -3 and -7 mod 2 is -1.
          int64_t r = GetIntValue(right, ok);
          int64_t l = CellAsInt64(left);
          if (ok && r == 0) {
            divByZero = true;
          } else if (ok) {
            StoreCell(left, static_cast<uint64_t>(isMod ? l % r : l / r));
          }
        }
        done = true;
      } else if (code == tcInt64) {
        int64_t r = GetInt64Value(right, ok);
        int64_t l = CellAsInt64(left);
        if (ok && r == 0) {
          divByZero = true;
        } else if (ok) {
          // The one quotient that does not fit wraps, as the machine does.
          if (l == INT64_MIN && r == -1)
            StoreCell(left, isMod ? 0 : static_cast<uint64_t>(l));
          else
            StoreCell(left, static_cast<uint64_t>(isMod ? l % r : l / r));
        }
        done = true;
      }
      break;
    }
    case boShl:
    case boShr:
      if (smallInt) {
        // The count is taken modulo 32, so shifting by 33 shifts by 1.
        uint32_t count = GetUIntValue(right, ok) & 31;
        // The left value is sign-extended to 32 bits and then shifted as unsigned, so zeros enter
        // at bit 31. For a signed 8-bit -1, shr 1 gives 0x7FFFFFFF, whose low byte is still 0xFF.
        uint32_t l = static_cast<uint32_t>(CellAsInt64(left));
        StoreCell(left, op == boShl ? uint64_t{l} << count : uint64_t{l >> count});
        done = true;
      } else if (code == tcInt64) {
        int64_t count = GetInt64Value(right, ok);
        uint64_t l = left.Int;
        // Unlike the 32-bit case the count is not reduced: anything outside 0..63 gives 0.
        // Shifting by such a count directly would be undefined in C++.
        if (count < 0 || count >= 64)
          StoreCell(left, 0);
        else
          StoreCell(left, op == boShl ? l << count : l >> count);
        done = true;
      }
      break;
    case boAnd:
    case boOr:
    case boXor:
      if (smallInt || code == tcInt64 || code == tcEnum) {
        // The right side may be sign-extended beyond the left's width; the extra bits vanish when
        // StoreCell masks the result.
        uint64_t r = code == tcInt64 ? static_cast<uint64_t>(GetInt64Value(right, ok)) : right32();
        uint64_t l = left.Int;
        StoreCell(left, op == boAnd ? (l & r) : op == boOr ? (l | r) : (l ^ r));
        done = true;
      }
      break;
    case boGreaterEqual:
    case boLessEqual:
    case boGreater:
    case boLess: {
      bool truth = false;
      if (code == tcSet) {
        // Greater-or-equal on sets means that left contains all of right, and less-or-equal the
        // reverse. Strict comparison of sets is not folded.
        if ((op == boGreaterEqual || op == boLessEqual) && sameSet()) {
          truth = op == boGreaterEqual ? SetIsSubset(right.Str, left.Str)
                                       : SetIsSubset(left.Str, right.Str);
          done = true;
        }
      } else {
        int cmp = 0;
        if (compare(cmp)) {
          truth = op == boGreaterEqual ? cmp >= 0
                  : op == boLessEqual  ? cmp <= 0
                  : op == boGreater    ? cmp > 0
                                       : cmp < 0;
          done = true;
        }
      }
      // Overwrites left with the Boolean, so it has to come after both operands have been read.
      if (done && ok) SetBooleanResult(markUsed, left, truth);
      break;
    }
    case boEqual:
    case boNotEqual: {
      bool equal = false;
      // Enumerations, text and sets need their own branches because compare handles numeric types
      // alone.
      if (code == tcEnum) {
        equal = static_cast<uint32_t>(left.Int) == GetUIntValue(right, ok);
        done = true;
      } else if (code == tcString || code == tcChar) {
        // Both sides are read as strings, so a character constant equals a one-character string
        // with the same content.
        equal = GetStringValue(left, ok) == GetStringValue(right, ok);
        done = true;
      } else if (code == tcWideString || code == tcUnicodeString || code == tcWideChar) {
        equal = GetWideStringValue(left, ok) == GetWideStringValue(right, ok);
        done = true;
      } else if (code == tcSet) {
        if (sameSet()) {
          equal = SetEquals(left.Str, right.Str);
          done = true;
        }
      } else {
        int cmp = 0;
        if (compare(cmp)) {
          equal = cmp == 0;
          done = true;
        }
      }
      if (done && ok) SetBooleanResult(markUsed, left, op == boEqual ? equal : !equal);
      break;
    }
    case boIn: {
      auto* set = dynamic_cast<TPSSetType*>(right.FType);
      // The left type must be the very element type of the set after links are resolved; a merely
      // compatible type is a mismatch. A value beyond the set's bytes folds to false.
      if (set && ResolveTypeLink(set->ElementType) == left.FType) {
        uint32_t bit = GetUIntValue(left, ok);
        if (ok) SetBooleanResult(markUsed, left, SetHasElement(bit, right.Str));
        done = true;
      }
      break;
    }
    default:
      break;
  }
  // Arithmetic faults are reported before the mismatch check, so a failed fold adds one message
  // from here. A false return means left must not be used as a result, since some branches store
  // into it before ok is examined.
  if (divByZero) {
    AddErrorMessage("", ekDivideByZero, "");
    return false;
  }
  if (mathError) {
    AddErrorMessage("", ekMathError, "");
    return false;
  }
  if (!done || !ok) {
    AddErrorMessageAt("", ekTypeMismatch, "", pos, row, col);
    return false;
  }
  return true;
}

}  // namespace quarn
