// The standard run-time routines behind the compiler's built-in
// declarations: strings, conversions, math, array and set intrinsics,
// Variant helpers, exception information and late-bound dispatch.
//
// Arguments lie on the stack as the interpreter pushed them: a function's
// result at -1 and its first parameter at -2; a procedure's first parameter
// at -1. Every handler checks that its items are there before it reads them.
#include <cmath>
#include <limits>

#include "scriptlang/ps_runtime.h"

namespace quarn {

namespace {

// A stack item by a negative index, followed to its target when it is a var
// parameter; false when it is not there.
struct TArg {
  // Points into the stack cell itself or at the variable behind a var parameter. Nothing is owned
  // here, so it is good only while that cell or variable stays in place.
  uint8_t* data = nullptr;
  const TPSTypeRec* type = nullptr;
  // 0xFF stands for "no type", so a TArg that was never filled can still be compared or switched
  // on without reading a null type.
  uint8_t code() const { return type ? type->BaseType : 0xFF; }
};

// The index counts back from the top: with 5 items, -2 reads item 3. On false, out may already be
// partly overwritten, so callers use it only after a true result.
bool ArgAt(TPSStack* st, int32_t index, TArg& out) {
  TPSTypedCell* c = st->GetItem(st->Count() + index);
  if (!c) return false;
  out.data = c->Data();
  out.type = c->FType;
  // A var parameter's cell holds a pointer record rather than the value. One level is followed,
  // and both the target address and its type must be present; handlers then read and write the
  // caller's variable through out.data.
  if (out.type->BaseType == tcPointer) {
    TPSPointerValue p = PSLoad<TPSPointerValue>(out.data);
    out.data = static_cast<uint8_t*>(PSPointerTarget(p));
    out.type = p.TargetType;
    if (!out.data || !out.type) return false;
  }
  return true;
}

// Both wide types go through the same UTF-16 slot routines below, so handlers choose between just
// two paths, 8-bit and wide.
bool IsWide(uint8_t code) { return code == tcWideString || code == tcUnicodeString; }
bool IsAnyString(uint8_t code) { return code == tcString || IsWide(code); }

// Clamped substring of 1-based start and count, as the platform's Copy.
template <typename S>
S ClampedCopy(const S& s, int64_t from, int64_t count) {
  // Moving the start up to 1 does not shorten the count: start -1 and count 2 on "abc" gives "ab".
  if (from < 1) from = 1;
  const int64_t len = static_cast<int64_t>(s.size());
  // Ruling out a start past the end first keeps len - from + 1 at 1 or more in the next step.
  if (from > len || count <= 0) return S();
  // Comparing the count with what remains avoids adding start and count. For "hello", start 4 and
  // count 10, the rest is 5 - 4 + 1 = 2, giving "lo".
  if (count > len - from + 1) count = len - from + 1;
  return s.substr(static_cast<size_t>(from - 1), static_cast<size_t>(count));
}

// Unlike ClampedCopy, a start below 1 is not moved to 1: the string is left as it is. Only the
// count is cut to what remains.
template <typename S>
void ClampedDelete(S& s, int64_t from, int64_t count) {
  const int64_t len = static_cast<int64_t>(s.size());
  if (from < 1 || from > len || count <= 0) return;
  if (count > len - from + 1) count = len - from + 1;
  s.erase(static_cast<size_t>(from - 1), static_cast<size_t>(count));
}

// The position is clamped at both ends, so text is inserted even for an out-of-range one: position
// 0 puts it in front, and position 10 on "abc" becomes 4, which is index 3, the end.
template <typename S>
void ClampedInsert(const S& what, S& s, int64_t pos) {
  if (what.empty()) return;
  if (pos < 1) pos = 1;
  if (pos > static_cast<int64_t>(s.size())) pos = static_cast<int64_t>(s.size()) + 1;
  s.insert(static_cast<size_t>(pos - 1), what);
}

// Cuts characters with codes 0 to 32 from both ends, so tabs, line breaks and zeros go as well as
// spaces. A text made only of these ends with a equal to b and gives an empty string.
template <typename S>
S TrimBlanks(const S& s) {
  // In the loops below, an 8-bit character above 0x7F converts to a number above 32 whether char
  // is signed or not, so accented letters at the ends are kept.
  size_t a = 0, b = s.size();
  while (a < b && static_cast<uint32_t>(s[a]) <= 32) ++a;
  while (b > a && static_cast<uint32_t>(s[b - 1]) <= 32) --b;
  return s.substr(a, b - a);
}

// Case tables. 8-bit: Windows-1252 letters (AnsiUppercase) or a..z only
// (Uppercase). 16-bit: Latin-1, Latin Extended-A pairs, Greek and Cyrillic.
uint8_t AnsiUpperChar(uint8_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  // The accented lower-case letters lie 32 above their capitals. 0xF7 is the division sign and has
  // no case; 0xFF is left to the switch because its capital is not 32 below it.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  // These letters lie outside the regular block, so their capitals are listed one by one.
  switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return c;
  }
}
// The inverse of AnsiUpperChar, with the same pairs read the other way. 0xD7 is the multiplication
// sign, and 0xDF, a small letter without a capital in this code page, falls outside the range and
// stays.
uint8_t AnsiLowerChar(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return c;
  }
}
// Maps one UTF-16 unit to one unit, so a string never changes length. Surrogates and letters
// outside the tables come back unchanged.
char16_t WideUpperChar(char16_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? char16_t(c - 32) : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return char16_t(c - 32);
  if (c == 0xFF) return 0x178;
  // The four codes left out have no partner next to them, and the parity rule would turn them into
  // an unrelated letter.
  if (c >= 0x100 && c <= 0x17F && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
    // Pairs: even upper, odd lower, except 0x139..0x148 and 0x179..0x17E (odd upper).
    bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    // Which parity is lower case depends on the range: 0x101 is odd and becomes 0x100, while 0x13A
    // is even inside an odd-upper range and becomes 0x139.
    if (oddUpper ? (c % 2 == 0) : (c % 2 == 1)) return char16_t(c - 1);
    return c;
  }
  // 0x3C2 is skipped because 32 below it lies 0x3A2, which is not a letter.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return char16_t(c - 32);
  if (c >= 0x430 && c <= 0x44F) return char16_t(c - 32);
  // This Cyrillic row lies 80 from its capitals instead of 32: 0x451 becomes 0x401.
  if (c >= 0x450 && c <= 0x45F) return char16_t(c - 80);
  return c;
}
char16_t WideLowerChar(char16_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return char16_t(c + 32);
  // The capital of 0xFF lies in the next block, so it is handled before the pair rule, which would
  // otherwise give 0x179.
  if (c == 0x178) return 0xFF;
  // The exclusions differ from WideUpperChar by one: 0x130 is even and would become 0x131, which
  // is not its lower-case form, while 0x131 is odd and is already left alone by the parity test.
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x138 && c != 0x149 && c != 0x17F) {
    bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (oddUpper ? (c % 2 == 1) : (c % 2 == 0)) return char16_t(c + 1);
    return c;
  }
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return char16_t(c + 32);
  if (c >= 0x410 && c <= 0x42F) return char16_t(c + 32);
  if (c >= 0x400 && c <= 0x40F) return char16_t(c + 80);
  return c;
}

// Takes the string by value and changes that copy in place, so the caller's text is untouched.
std::u16string WideCase(std::u16string s, bool upper) {
  for (char16_t& c : s) c = upper ? WideUpperChar(c) : WideLowerChar(c);
  return s;
}

// Rounding with the checked conversion: what does not fit in 64 bits (and
// NaN) is the integer indefinite value, whose low 32 bits are 0.
int64_t RealToInt64(long double v) {
  // The test is written as "not inside the range" because each comparison with NaN is false, which
  // sends NaN here too. The upper bound is exclusive since 2^63 itself does not fit, and a cast of
  // an out-of-range value would be undefined.
  if (!(v >= -9223372036854775808.0L && v < 9223372036854775808.0L)) return INT64_MIN;
  return static_cast<int64_t>(v);
}

// The platform's 64-bit text conversion: blanks before, a sign, decimal or
// "$"/"0x" hexadecimal digits; anything else is not a number.
bool TextToInt64(std::string_view s, int64_t& out) {
  // On failure out is left unwritten, so callers must supply their own value. Blanks are accepted
  // only in front, before the sign; one after the digits makes the text invalid.
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Refuses an empty text, a lone sign and a prefix without digits, such as "$".
  if (i >= s.size()) return false;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    char ch = s[i];
    int d;
    if (ch >= '0' && ch <= '9') d = ch - '0';
    else if (base == 16 && ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
    else if (base == 16 && ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
    else return false;
    // Checked before multiplying, so v * base + d cannot wrap. In decimal, 18446744073709551615
    // still passes this step and is turned down by the signed limit after the loop.
    if (v > (std::numeric_limits<uint64_t>::max() - d) / base) return false;
    v = v * base + d;
  }
  // A negative decimal may reach 2^63, one more than a positive one. Hexadecimal is exempt and may
  // fill all 64 bits, so "$FFFFFFFFFFFFFFFF" gives -1.
  if (base == 10 && v > (neg ? uint64_t(1) << 63 : uint64_t(INT64_MAX))) return false;
  // Negating in unsigned arithmetic lets 2^63 become INT64_MIN without a signed overflow.
  out = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

// Ext1 carries a small number put there at registration, not an address, and must not be
// dereferenced.
intptr_t RoutineNo(TPSExternalProcRec* p) { return reinterpret_cast<intptr_t>(p->Ext1); }

// Turns a refused store into a script-visible type mismatch, so callers need not test the result.
void StoreU32(uint8_t* d, const TPSTypeRec* t, uint32_t v) {
  if (!SetValueUInt(d, t, v)) throw EPSNativeError(kPSTypeMismatchText);
}

// The numbered routines.
bool StandardRoutine(TPSExec* exec, TPSExternalProcRec* proc, TPSStack*, TPSStack* st) {
  const int32_t n = st->Count();
  auto need = [n](int32_t items) { return n >= items; };
  TArg a;
  switch (RoutineNo(proc)) {
    case 0:  // IntToStr
    case 40:  // Int64ToStr
      if (!need(2)) return false;
      st->WriteAnsiString(-1, ScriptIntToStr(st->ReadInt64(-2)));
      return true;
    case 1:  // StrToInt
      if (!need(2)) return false;
      // The text is parsed as 64 bits and then cut to its low 32, so a parsed 4294967295 comes out
      // as -1.
      st->WriteInt64(-1, static_cast<int32_t>(ScriptStrToInt64(st->ReadAnsiString(-2))));
      return true;
    case 2:  // StrToIntDef
      if (!need(3)) return false;
      st->WriteInt64(-1, static_cast<int32_t>(ScriptStrToInt64Def(st->ReadAnsiString(-2), st->ReadInt(-3))));
      return true;
    case 3: {  // Pos
      if (!need(3) || !ArgAt(st, -2, a)) return false;
      int64_t r;
      // The type of the text searched for decides the width, and both texts are then read in that
      // width.
      if (IsWide(a.code())) {
        std::u16string sub = st->ReadUnicodeString(-2), s = st->ReadUnicodeString(-3);
        // An empty search text must be singled out because find would report it at index 0, giving
        // 1 instead of 0. Otherwise the index is made 1-based: "lo" in "hello" is found at 3 and
        // gives 4.
        size_t at = sub.empty() ? std::u16string::npos : s.find(sub);
        r = at == std::u16string::npos ? 0 : int64_t(at) + 1;
      } else {
        std::string sub = st->ReadAnsiString(-2), s = st->ReadAnsiString(-3);
        size_t at = sub.empty() ? std::string::npos : s.find(sub);
        r = at == std::string::npos ? 0 : int64_t(at) + 1;
      }
      st->WriteInt(-1, static_cast<int32_t>(r));
      return true;
    }
    case 4: {  // Copy
      if (!need(4) || !ArgAt(st, -2, a)) return false;
      // Both numbers are widened to 64 bits so that the clamping arithmetic cannot overflow for
      // extreme values.
      int64_t from = st->ReadInt(-3), count = st->ReadInt(-4);
      if (IsWide(a.code()))
        st->WriteUnicodeString(-1, ClampedCopy(st->ReadUnicodeString(-2), from, count));
      else
        st->WriteAnsiString(-1, ClampedCopy(st->ReadAnsiString(-2), from, count));
      return true;
    }
    case 5: {  // Delete(var s; from, count)
      // This is a procedure, so its first parameter is at -1. The type must be checked because the
      // slot is then read directly as a string of the width it names.
      if (!need(3) || !ArgAt(st, -1, a) || !IsAnyString(a.code())) return false;
      int64_t from = st->ReadInt(-2), count = st->ReadInt(-3);
      if (a.code() == tcString) {
        // The text is edited in a local copy and stored back whole through the slot setter, which
        // keeps the string's storage in the setter's hands.
        std::string s(PSSlotAnsi(a.data));
        ClampedDelete(s, from, count);
        PSSlotSetAnsi(a.data, s);
      } else {
        std::u16string s(PSSlotWide(a.data));
        ClampedDelete(s, from, count);
        PSSlotSetWide(a.data, s);
      }
      return true;
    }
    case 6: {  // Insert(s; var s2; pos)
      // The target variable at -2, not the inserted text at -1, decides the width; the inserted
      // text is read in the same width.
      if (!need(3) || !ArgAt(st, -2, a) || !IsAnyString(a.code())) return false;
      int64_t pos = st->ReadInt(-3);
      if (a.code() == tcString) {
        std::string what = st->ReadAnsiString(-1);
        std::string s(PSSlotAnsi(a.data));
        ClampedInsert(what, s, pos);
        PSSlotSetAnsi(a.data, s);
      } else {
        std::u16string what = st->ReadUnicodeString(-1);
        std::u16string s(PSSlotWide(a.data));
        ClampedInsert(what, s, pos);
        PSSlotSetWide(a.data, s);
      }
      return true;
    }
    case 7: {  // StrGet(var S; I): Char
      if (!need(3) || !ArgAt(st, -2, a) || a.code() != tcString) return false;
      int32_t i = st->ReadInt(-3);
      std::string_view s = PSSlotAnsi(a.data);
      // Script indexes start at 1, so an empty string refuses every index, and s[i - 1] below
      // stays inside the text.
      if (i < 1 || i > static_cast<int32_t>(s.size())) {
        exec->RaiseCodeParam(erCustomError, "Out of string range");
        return false;
      }
      // Going through uint8_t makes characters above 0x7F come out as 128 to 255 rather than as
      // negative numbers.
      st->WriteInt(-1, static_cast<uint8_t>(s[i - 1]));
      return true;
    }
    case 8: {  // StrSet(c; I; var s)
      // The string is the last parameter here, at -3, with the character at -1 and the index at
      // -2.
      if (!need(3) || !ArgAt(st, -3, a) || a.code() != tcString) return false;
      int32_t i = st->ReadInt(-2);
      std::string s(PSSlotAnsi(a.data));
      if (i < 1 || i > static_cast<int32_t>(s.size())) {
        exec->RaiseCodeParam(erCustomError, "Out of string range");
        return true;
      }
      s[i - 1] = static_cast<char>(st->ReadInt(-1));
      PSSlotSetAnsi(a.data, s);
      return true;
    }
    case 10:  // Uppercase
    case 11:  // Lowercase
      if (!need(2) || !ArgAt(st, -2, a)) return false;
      // Wide text uses the table that also covers accented, Greek and Cyrillic letters, so the
      // same routine treats the two widths differently.
      if (IsWide(a.code()))
        st->WriteUnicodeString(-1, WideCase(st->ReadUnicodeString(-2), RoutineNo(proc) == 10));
      else
        st->WriteAnsiString(-1, RoutineNo(proc) == 10 ? AsciiUpperCase(st->ReadAnsiString(-2))
                                                      : AsciiLowerCase(st->ReadAnsiString(-2)));
      return true;
    case 12:  // Trim
      if (!need(2) || !ArgAt(st, -2, a)) return false;
      if (IsWide(a.code()))
        st->WriteUnicodeString(-1, TrimBlanks(st->ReadUnicodeString(-2)));
      else
        st->WriteAnsiString(-1, TrimBlanks(st->ReadAnsiString(-2)));
      return true;
    case 15: case 16: case 17: case 20: case 22: case 45: {
      if (!need(2)) return false;
      long double e = st->ReadReal(-2), r;
      // The outer labels admit six numbers and five are named here, so default can only be 45, the
      // square. Number 20 cuts the fraction but stays a real, which spares it the 32-bit result of
      // Trunc.
      switch (RoutineNo(proc)) {
        case 15: r = std::sin(e); break;
        case 16: r = std::cos(e); break;
        case 17: r = std::sqrt(e); break;
        case 20: r = std::trunc(e); break;
        case 22: r = std::fabs(e); break;
        default: r = e * e; break;
      }
      st->WriteReal(-1, r);
      return true;
    }
    case 18:  // Round: halves to even
    case 19:  // Trunc
      if (!need(2)) return false;
      {
        long double e = st->ReadReal(-2);
        // nearbyint follows the current rounding mode, which by default sends halves to the even
        // neighbour: 2.5 gives 2 and 3.5 gives 4.
        int64_t v = RealToInt64(RoutineNo(proc) == 18 ? std::nearbyint(e) : std::trunc(e));
        // Only the low 32 bits are kept: 4294967297.0 gives 1, and a value beyond 64 bits gives 0.
        st->WriteInt(-1, static_cast<int32_t>(static_cast<uint32_t>(v)));
      }
      return true;
    case 21:  // Pi
      if (!need(1)) return false;
      st->WriteReal(-1, 3.1415926535897932385L);
      return true;
    case 23:  // StrToFloat
      if (!need(2)) return false;
      st->WriteReal(-1, ScriptStrToFloat(st->ReadAnsiString(-2)));
      return true;
    case 24:  // FloatToStr
      if (!need(2)) return false;
      st->WriteAnsiString(-1, ScriptFloatToStr(st->ReadReal(-2)));
      return true;
    case 25: case 26: case 27: {  // Padl, Padr, Padz
      if (!need(3) || !ArgAt(st, -2, a)) return false;
      int32_t len = st->ReadInt(-3);
      const intptr_t k = RoutineNo(proc);
      // The source text's type selects the padding helpers, and the result is written in the same
      // width.
      if (IsWide(a.code())) {
        std::u16string s = st->ReadUnicodeString(-2);
        st->WriteUnicodeString(-1, k == 25 ? PadLeftWide(s, len) : k == 26 ? PadRightWide(s, len)
                                                                            : PadZeroWide(s, len));
      } else {
        std::string s = st->ReadAnsiString(-2);
        st->WriteAnsiString(-1, k == 25 ? PadLeft(s, len) : k == 26 ? PadRight(s, len) : PadZero(s, len));
      }
      return true;
    }
    case 28: {  // Replicate, StringOfChar
      if (!need(3)) return false;
      int32_t count = st->ReadInt(-3);
      char c = static_cast<char>(st->ReadInt(-2));
      // The limit is tested before the string is built, so a huge count ends in an out-of-memory
      // error instead of an attempt to allocate it. A zero or negative count gives an empty
      // string.
      if (count > kPSMaxArrayBytes) throw EPSNativeError(kPSOutOfMemoryText);
      st->WriteAnsiString(-1, count > 0 ? std::string(static_cast<size_t>(count), c) : std::string());
      return true;
    }
    case 29: {  // !ASSIGNED
      if (!need(2) || !ArgAt(st, -2, a)) return false;
      bool set;
      // What counts as assigned depends on the type: a nonzero number, a slot whose pointer is not
      // null, or a class handle that still leads to an object. Other types are refused.
      switch (a.code()) {
        case tcU8: case tcS8: case tcU16: case tcS16: case tcU32: case tcS32:
          set = GetValueUInt(a.data, a.type) != 0;
          break;
        case tcString: case tcPChar: case tcArray: case tcInterface:
        case tcWideString: case tcUnicodeString:
          set = PSLoad<void*>(a.data) != nullptr;
          break;
        case tcClass:
          // Class values are 32-bit handles, so a nonzero handle is not enough; it must resolve to
          // an object.
          set = exec->HandleToObject(PSLoad<uint32_t>(a.data)) != nullptr;
          break;
        default:
          return false;
      }
      st->WriteInt(-1, set ? 1 : 0);
      return true;
    }
    case 30: {  // RaiseLastException
      if (exec->ExceptionHandlers.empty()) return true;
      TPSExceptionHandler* f = exec->ExceptionHandlers.back().get();
      // Only the innermost handler is looked at, and only with this offset value does it have an
      // error to raise again; otherwise the call does nothing.
      if (f->ExceptOffset != -2) return true;
      // The object is moved out and the code and text are copied before ThrowError runs, so
      // nothing depends on the handler frame after that call.
      std::exception_ptr obj = std::move(f->ExceptionObject);
      f->ExceptionObject = nullptr;
      uint8_t code = f->ExceptionData;
      std::string param = f->ExceptionParam;
      // Passes on the recorded procedure and position, so the error still points to where it was
      // first raised and not to this call.
      exec->ThrowError(exec->ExceptionProcNo, exec->ExceptionPos, code, param, std::move(obj));
      return true;
    }
    case 31:  // RaiseException(Ex, Param)
      if (!need(2)) return false;
      {
        int32_t code = st->ReadInt(-1);
        std::string param = st->ReadAnsiString(-2);
        exec->RaiseCodeParam(static_cast<uint8_t>(code), param);
      }
      return true;
    case 32: case 33: case 34: case 35: {
      if (!need(1)) return false;
      // The innermost handler's saved error takes precedence; without a handler the values come
      // from the interpreter's own error fields.
      TPSExceptionHandler* f =
          exec->ExceptionHandlers.empty() ? nullptr : exec->ExceptionHandlers.back().get();
      switch (RoutineNo(proc)) {
        case 32: st->WriteInt(-1, f ? f->ExceptionData : exec->ErrorCode); break;
        case 33: st->WriteAnsiString(-1, f ? f->ExceptionParam : exec->ErrorParam); break;
        case 34: {
          int32_t no = exec->ExceptionProcNo;
          if (f) {
            // A handler stores the procedure itself rather than its number, so the number is found
            // by searching the list. If it is not there, -1 remains and is written as 4294967295.
            no = -1;
            for (int32_t i = 0; i < exec->GetProcedureCount(); ++i)
              if (exec->GetProcedure(i) == f->CurrProc) no = i;
          }
          st->WriteUInt(-1, static_cast<uint32_t>(no));
          break;
        }
        default:
          // A frame keeps no position of the error it handles: the last
          // raised one is the one an except block looks at.
          st->WriteUInt(-1, static_cast<uint32_t>(exec->ExceptionPos));
          break;
      }
      return true;
    }
    case 36:  // ExceptionToString(er, Param)
      if (!need(3)) return false;
      st->WriteAnsiString(-1, RuntimeErrorToText(static_cast<uint8_t>(st->ReadInt(-2)), st->ReadAnsiString(-3)));
      return true;
    case 37: case 38: {  // AnsiUppercase, AnsiLowercase
      if (!need(2)) return false;
      std::string s = st->ReadAnsiString(-2);
      for (char& c : s)
        c = static_cast<char>(RoutineNo(proc) == 37 ? AnsiUpperChar(uint8_t(c)) : AnsiLowerChar(uint8_t(c)));
      st->WriteAnsiString(-1, s);
      return true;
    }
    case 39: case 41: {  // StrToInt64, StrToInt64Def
      // Only the variant with a default has a third item to require; the parsing is shared.
      if (!need(RoutineNo(proc) == 39 ? 2 : 3)) return false;
      std::string s = st->ReadAnsiString(-2);
      int64_t v;
      // When parsing fails v is still unset, so both paths must deal with it: one throws, the
      // other loads the default from -3.
      if (!TextToInt64(s, v)) {
        if (RoutineNo(proc) == 39) throw EPSNativeError("'" + s + "' is not a valid integer value");
        v = st->ReadInt64(-3);
      }
      st->WriteInt64(-1, v);
      return true;
    }
    case 42:  // SizeOf
      if (!need(2)) return false;
      {
        // Reads the cell directly instead of through ArgAt, because only the type matters: a var
        // parameter whose target address is null still has a size. A missing target type gives 0.
        TPSTypedCell* c = st->GetItem(n - 2);
        const TPSTypeRec* t = c->FType;
        if (t->BaseType == tcPointer) t = PSLoad<TPSPointerValue>(c->Data()).TargetType;
        st->WriteInt(-1, t ? t->Size : 0);
      }
      return true;
    case 43: {  // WStrGet(var S; I): WideChar
      if (!need(3) || !ArgAt(st, -2, a) || !IsWide(a.code())) return false;
      int32_t i = st->ReadInt(-3);
      std::u16string_view s = PSSlotWide(a.data);
      if (i < 1 || i > static_cast<int32_t>(s.size())) {
        exec->RaiseCodeParam(erCustomError, "Out of string range");
        return false;
      }
      // The result is one UTF-16 unit, so a character stored as a surrogate pair is read in two
      // halves.
      st->WriteInt(-1, s[i - 1]);
      return true;
    }
    case 44: {  // WStrSet(c; I; var s)
      if (!need(3) || !ArgAt(st, -3, a) || !IsWide(a.code())) return false;
      int32_t i = st->ReadInt(-2);
      std::u16string s(PSSlotWide(a.data));
      if (i < 1 || i > static_cast<int32_t>(s.size())) {
        exec->RaiseCodeParam(erCustomError, "Out of string range");
        return true;
      }
      TArg c;
      if (!ArgAt(st, -1, c)) return false;
      // The new character may arrive as text or as a number. From text the first unit is taken,
      // and an empty text stores a zero character.
      if (IsAnyString(c.code()) || c.code() == tcChar || c.code() == tcWideChar) {
        std::u16string w = st->ReadUnicodeString(-1);
        s[i - 1] = w.empty() ? u'\0' : w[0];
      } else {
        s[i - 1] = static_cast<char16_t>(st->ReadInt(-1));
      }
      PSSlotSetWide(a.data, s);
      return true;
    }
    default:
      return false;
  }
}

bool LengthRoutine(TPSExec* exec, TPSExternalProcRec*, TPSStack*, TPSStack* st) {
  TArg a;
  if (st->Count() < 2 || !ArgAt(st, -2, a)) return false;
  int64_t len;
  switch (a.code()) {
    case tcString: case tcWideString: case tcUnicodeString: {
      // An empty string has no block, so a null pointer means length 0.
      TPSStrBlock* b = PSSlotStr(a.data);
      len = b ? b->Length : 0;
      break;
    }
    case tcArray: len = DynArrayLength(a.data, a.type); break;
    // A Variant is measured by the text it converts to, whatever it holds.
    case tcVariant: len = static_cast<int64_t>(VarToAnsi(PSSlotVariant(a.data)).size()); break;
    case tcChar: len = 1; break;
    case tcStaticArray: len = AsStaticArray(a.type)->ElementCount; break;
    default:
      // A type without a length raises an error on the interpreter, and the result cell is not
      // written.
      exec->RaiseCode(erTypeMismatch);
      return true;
  }
  st->WriteInt(-1, static_cast<int32_t>(len));
  return true;
}

// The variable is at -1 and the new length at -2. Existing text up to the new length is kept, and
// a negative length is treated as 0.
bool SetLengthRoutine(TPSExec*, TPSExternalProcRec*, TPSStack*, TPSStack* st) {
  TArg a;
  if (st->Count() < 2 || !ArgAt(st, -1, a)) return false;
  int32_t len = st->ReadInt(-2);
  if (len < 0) len = 0;
  switch (a.code()) {
    case tcString: {
      if (len > kPSMaxArrayBytes) throw EPSNativeError(kPSOutOfMemoryText);
      // Added characters are zero, so that every run reads the same text.
      std::string s(PSSlotAnsi(a.data));
      s.resize(static_cast<size_t>(len), '\0');
      PSSlotSetAnsi(a.data, s);
      return true;
    }
    case tcWideString: case tcUnicodeString: {
      // Half the byte limit, since each wide character takes two bytes.
      if (len > kPSMaxArrayBytes / 2) throw EPSNativeError(kPSOutOfMemoryText);
      std::u16string s(PSSlotWide(a.data));
      s.resize(static_cast<size_t>(len), u'\0');
      PSSlotSetWide(a.data, s);
      return true;
    }
    case tcArray:
      DynArraySetLength(a.data, a.type, len);
      return true;
    default:
      return false;
  }
}

// One handler for both names: a non-null Ext1 means High. For plain integer types the answer
// depends on the type alone, not on the value passed.
bool LowHighRoutine(TPSExec*, TPSExternalProcRec* proc, TPSStack*, TPSStack* st) {
  const bool high = proc->Ext1 != nullptr;
  TArg a;
  if (st->Count() < 2 || !ArgAt(st, -2, a)) return false;
  int64_t v;
  switch (a.code()) {
    case tcU8: v = high ? 255 : 0; break;
    case tcS8: v = high ? 127 : -128; break;
    case tcU16: v = high ? 65535 : 0; break;
    case tcS16: v = high ? 32767 : -32768; break;
    case tcU32: v = high ? 4294967295LL : 0; break;
    case tcS32: v = high ? 2147483647 : -2147483647 - 1; break;
    case tcInt64: v = high ? INT64_MAX : INT64_MIN; break;
    // Strings are indexed from 1, so Low is 1 and High is the length; an empty string gives 1 and
    // 0, and a loop from Low to High does not run.
    case tcString: v = high ? (PSSlotStr(a.data) ? PSSlotStr(a.data)->Length : 0) : 1; break;
    // An empty dynamic array gives High -1 against Low 0, which likewise makes a loop over it run
    // zero times.
    case tcArray: v = high ? int64_t(DynArrayLength(a.data, a.type)) - 1 : 0; break;
    case tcStaticArray: {
      const TPSTypeRec_StaticArray* s = AsStaticArray(a.type);
      // With a start index of 5 and 3 elements, High is 5 + 3 - 1 = 7. The start is widened first
      // so that the sum cannot overflow.
      v = high ? int64_t(s->StartIndex) + s->ElementCount - 1 : s->StartIndex;
      break;
    }
    default:
      return false;
  }
  // Written as 64 bits because the range of an unsigned 32-bit type does not fit a signed 32-bit
  // result.
  st->WriteInt64(-1, v);
  return true;
}

// A non-null Ext1 means Inc, null means Dec. The step is always 1, and the variable is changed in
// place through the var parameter.
bool IncDecRoutine(TPSExec*, TPSExternalProcRec* proc, TPSStack*, TPSStack* st) {
  const int32_t d = proc->Ext1 ? 1 : -1;
  TArg a;
  if (st->Count() < 1 || !ArgAt(st, -1, a)) return false;
  switch (a.code()) {
    case tcU8: case tcS8: case tcU16: case tcS16: case tcU32: case tcS32:
      // Decrementing adds -1 as an unsigned number: 5 + 4294967295 wraps to 4.
      StoreU32(a.data, a.type, GetValueUInt(a.data, a.type) + static_cast<uint32_t>(d));
      return true;
    case tcInt64:
      // Unsigned arithmetic makes the step wrap instead of overflowing: one above INT64_MAX
      // becomes INT64_MIN.
      PSStore<uint64_t>(a.data, PSLoad<uint64_t>(a.data) + static_cast<uint64_t>(int64_t(d)));
      return true;
    default:
      return false;
  }
}

// The set variable is at -1 and the element at -2. A non-null Ext1 sets the element's bit and null
// clears it; repeating either call changes nothing more.
bool IncludeExcludeRoutine(TPSExec*, TPSExternalProcRec* proc, TPSStack*, TPSStack* st) {
  TArg s, m;
  if (st->Count() < 2 || !ArgAt(st, -1, s) || !ArgAt(st, -2, m)) return false;
  if (s.code() != tcSet || m.code() != tcU8) return false;
  const uint32_t bit = PSLoad<uint8_t>(m.data);
  // A bit at or past the set's size would land outside it.
  if (bit >= static_cast<uint32_t>(AsSet(s.type)->BitCount)) return false;
  // Bits are packed eight to a byte, lowest first: element 10 is bit 2 of byte 1, mask 4.
  if (proc->Ext1)
    s.data[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
  else
    s.data[bit / 8] &= static_cast<uint8_t>(~(1u << (bit % 8)));
  return true;
}

// Accepts arrays only, unlike LengthRoutine, which also measures strings and Variants.
bool GetArrayLengthRoutine(TPSExec*, TPSExternalProcRec*, TPSStack*, TPSStack* st) {
  TArg a;
  if (st->Count() < 2 || !ArgAt(st, -2, a)) return false;
  if (a.code() == tcStaticArray) {
    st->WriteInt(-1, AsStaticArray(a.type)->ElementCount);
  } else if (a.code() == tcArray) {
    st->WriteInt(-1, DynArrayLength(a.data, a.type));
  } else {
    return false;
  }
  return true;
}

// A static array is refused, since its element count belongs to its type.
bool SetArrayLengthRoutine(TPSExec*, TPSExternalProcRec*, TPSStack*, TPSStack* st) {
  TArg a;
  if (st->Count() < 2 || !ArgAt(st, -1, a) || a.code() != tcArray) return false;
  DynArraySetLength(a.data, a.type, st->ReadInt(-2));
  return true;
}

// Variant helpers: Unassigned 0, VarIsEmpty 1, VarIsClear 2, Null 3,
// VarIsNull 4, VarType 5.
bool VariantRoutine(TPSExec*, TPSExternalProcRec* proc, TPSStack*, TPSStack* st) {
  const intptr_t k = RoutineNo(proc);
  TArg r;
  if (st->Count() < 1 || !ArgAt(st, -1, r)) return false;
  // These two take no parameter and only fill the result, so they are finished before the second
  // item is required.
  if (k == 0 || k == 3) {
    if (r.code() != tcVariant) return false;
    PSSlotTakeVariant(r.data, k == 0 ? VarEmpty() : VarNullValue());
    return true;
  }
  TArg v;
  if (st->Count() < 2 || !ArgAt(st, -2, v) || v.code() != tcVariant) return false;
  // A plain structure copy used just to read the type tag. It takes no ownership of the contents
  // and so must not be cleared.
  TPSVariant var = PSSlotVariant(v.data);
  switch (k) {
    case 1: case 2: st->WriteInt(-1, var.VType == varEmpty ? 1 : 0); return true;
    case 4: st->WriteInt(-1, var.VType == varNull ? 1 : 0); return true;
    default: st->WriteInt(-1, var.VType); return true;
  }
}

bool NotificationVariantRoutine(TPSExec* exec, TPSExternalProcRec* proc, TPSStack*, TPSStack* st) {
  TArg v;
  // The setter is a procedure, with the name at -1 and the value at -2; the getter is a function,
  // with its result at -1 and the name at -2. Without the matching hook the call returns false.
  if (proc->Ext1 == nullptr) {  // set (Name, v)
    if (!exec->NotificationSetHook || st->Count() < 2 || !ArgAt(st, -2, v) || v.code() != tcVariant)
      return false;
    TPSVariant var = VarEmpty();
    // The hook gets a separate copy, which is cleared on both the normal and the throwing path, so
    // the script's variable stays as it was.
    VarCopy(var, PSSlotVariant(v.data));
    std::string name = st->ReadAnsiString(-1);
    try {
      exec->NotificationSetHook(exec, name, var);
    } catch (...) {
      VarClear(var);
      throw;
    }
    VarClear(var);
    return true;
  }
  if (!exec->NotificationGetHook || st->Count() < 2 || !ArgAt(st, -1, v) || v.code() != tcVariant)
    return false;
  TPSVariant var = VarEmpty();
  std::string name = st->ReadAnsiString(-2);
  try {
    exec->NotificationGetHook(exec, name, var);
  } catch (...) {
    VarClear(var);
    throw;
  }
  // The slot takes over the value, so var is not cleared after this, unlike in the catch block.
  PSSlotTakeVariant(v.data, var);
  return true;
}

// IDispatchInvoke(Self, PropertySet, Name, Par): Variant.
bool IDispatchInvokeRoutine(TPSExec*, TPSExternalProcRec*, TPSStack*, TPSStack* st) {
  TArg res, self, par;
  // Five items are needed: the result at -1, the object at -2, the property-set flag at -3, the
  // member name at -4 and the argument array at -5.
  if (st->Count() < 5 || !ArgAt(st, -1, res) || !ArgAt(st, -2, self) || !ArgAt(st, -5, par))
    return false;
  if (res.code() != tcVariant || self.code() != tcInterface || par.code() != tcArray) return false;
  TPSUnknown* unk = PSLoad<TPSUnknown*>(self.data);
  if (!unk) throw EPSException("Variant is null, cannot invoke", nullptr, 0, 0);
  // An interface reference need not support late binding, so this is tested at run time and a
  // failure is reported as an unknown method.
  auto* disp = dynamic_cast<TPSDispatch*>(unk);
  if (!disp) throw EPSNativeError("Unknown method");
  const bool put = st->ReadInt(-3) != 0;
  const std::string name = st->ReadAnsiString(-4);
  // An empty name skips the lookup and keeps id 0, which dispatch interfaces reserve for the
  // default member.
  int32_t id = 0;
  if (!name.empty() && !disp->GetIDOfName(name, id)) throw EPSNativeError("Unknown method");
  const TPSTypeRec* elem = AsArray(par.type)->ElementType;
  const int32_t count = DynArrayLength(par.data, par.type);
  std::vector<TPSVariant> args;
  // Reserving all the room up front means push_back cannot reallocate and fail while a converted
  // value is still held only by the loop's local.
  args.reserve(static_cast<size_t>(count));
  // Clears the converted arguments however the routine ends, including by an exception halfway
  // through the conversion. It refers to args and is declared after it, so it runs before the
  // vector is destroyed.
  struct Cleanup {
    std::vector<TPSVariant>& a;
    ~Cleanup() {
      for (TPSVariant& v : a) VarClear(v);
    }
  } cleanup{args};
  // The last script argument first, as dispatch calls take them.
  for (int32_t i = count - 1; i >= 0; --i) {
    TPSVariant v = VarEmpty();
    // Elements lie RealSize bytes apart, and the index is widened first so that the offset is
    // computed in 64 bits.
    const uint8_t* e = DynArrayData(par.data) + int64_t(i) * elem->RealSize;
    if (!ValueToVariant(e, elem, v)) throw EPSNativeError(kPSTypeMismatchText);
    // 8-bit strings are converted to wide ones, the form dispatch calls use. The old value is
    // cleared before v is overwritten, as v is its only holder.
    if (v.VType == varString) {
      TPSVariant w = VarFromWide(VarToWide(v));
      VarClear(v);
      v = w;
    }
    args.push_back(v);
  }
  TPSVariant result = VarEmpty();
  std::string source, description;
  int32_t status = disp->Invoke(id, put, args, result, source, description);
  if (status != 0) {
    VarClear(result);
    // This status, DISP_E_EXCEPTION, means the called object raised an error itself, so its own
    // source and description are shown. Other failures carry only the number.
    if (static_cast<uint32_t>(status) == 0x80020009u) throw EPSNativeError(source + ": " + description);
    char text[48];
    std::snprintf(text, sizeof text, "Dispatch call failed (%08X)", static_cast<unsigned>(status));
    throw EPSNativeError(text);
  }
  // Ownership of the result passes to the script's slot, so only the failure path above clears it.
  PSSlotTakeVariant(res.data, result);
  return true;
}

// Names and numbers of the routines that share StandardRoutine.
struct TNumbered {
  const char* name;
  intptr_t no;
};

}  // namespace

// Binds the upper-case script names to their handlers. The third argument ends up in Ext1 and
// tells a shared handler which job to do, so it must agree with what that handler tests.
void TPSExec::RegisterStandardProcs() {
  AddNativeEntry("!NOTIFICATIONVARIANTSET", NotificationVariantRoutine, nullptr, nullptr);
  AddNativeEntry("!NOTIFICATIONVARIANTGET", NotificationVariantRoutine, reinterpret_cast<void*>(1),
                 nullptr);
  // Each number must match a case in StandardRoutine; a wrong one would run a different routine or
  // fall through to the default, which fails.
  auto numbered = [this](std::initializer_list<TNumbered> list) {
    for (const TNumbered& n : list)
      AddNativeEntry(n.name, StandardRoutine, reinterpret_cast<void*>(n.no), nullptr);
  };
  numbered({{"INTTOSTR", 0}, {"STRTOINT", 1}, {"STRTOINTDEF", 2}, {"POS", 3}, {"COPY", 4},
            {"DELETE", 5}, {"INSERT", 6}, {"STRGET", 7}, {"STRSET", 8}, {"UPPERCASE", 10},
            {"LOWERCASE", 11}, {"TRIM", 12}});
  AddNativeEntry("LENGTH", LengthRoutine, nullptr, nullptr);
  AddNativeEntry("SETLENGTH", SetLengthRoutine, nullptr, nullptr);
  AddNativeEntry("LOW", LowHighRoutine, nullptr, nullptr);
  AddNativeEntry("HIGH", LowHighRoutine, reinterpret_cast<void*>(1), nullptr);
  AddNativeEntry("DEC", IncDecRoutine, nullptr, nullptr);
  AddNativeEntry("INC", IncDecRoutine, reinterpret_cast<void*>(1), nullptr);
  AddNativeEntry("INCLUDE", IncludeExcludeRoutine, reinterpret_cast<void*>(1), nullptr);
  AddNativeEntry("EXCLUDE", IncludeExcludeRoutine, nullptr, nullptr);
  numbered({{"SIN", 15}, {"COS", 16}, {"SQRT", 17}, {"ROUND", 18}, {"TRUNC", 19}, {"INT", 20},
            {"PI", 21}, {"ABS", 22}, {"STRTOFLOAT", 23}, {"FLOATTOSTR", 24}, {"PADL", 25},
            {"PADR", 26}, {"PADZ", 27}, {"REPLICATE", 28}, {"STRINGOFCHAR", 28},
            {"!ASSIGNED", 29}});
  // The position in this list is the number VariantRoutine switches on, so the order must not
  // change: "NULL" has to stay at 3 and "VARTYPE" at 5.
  const char* variants[] = {"UNASSIGNED", "VARISEMPTY", "VARISCLEAR", "NULL", "VARISNULL", "VARTYPE"};
  for (intptr_t i = 0; i < 6; ++i)
    AddNativeEntry(variants[i], VariantRoutine, reinterpret_cast<void*>(i), nullptr);
  AddNativeEntry("IDISPATCHINVOKE", IDispatchInvokeRoutine, nullptr, nullptr);
  AddNativeEntry("GETARRAYLENGTH", GetArrayLengthRoutine, nullptr, nullptr);
  AddNativeEntry("SETARRAYLENGTH", SetArrayLengthRoutine, nullptr, nullptr);
  numbered({{"RAISELASTEXCEPTION", 30}, {"RAISEEXCEPTION", 31}, {"EXCEPTIONTYPE", 32},
            {"EXCEPTIONPARAM", 33}, {"EXCEPTIONPROC", 34}, {"EXCEPTIONPOS", 35},
            {"EXCEPTIONTOSTRING", 36}, {"ANSIUPPERCASE", 37}, {"ANSILOWERCASE", 38},
            {"STRTOINT64", 39}, {"INT64TOSTR", 40}, {"STRTOINT64DEF", 41}, {"SIZEOF", 42},
            {"WSTRGET", 43}, {"WSTRSET", 44}, {"SQR", 45}});
  AddInterfaceImports();
}

}  // namespace quarn
