#pragma once
// The engine's foundation: printing and formatting, text and number helpers,
// file and path helpers, tracked memory; byte streams; number, byte and
// pointer lists; string lists.
//
// Texts are std::string holding 8-bit bytes. Case conversion and trimming
// are ASCII-only. Numbers are written and read with "." as the decimal
// separator and no thousands separator, whatever the process locale.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarn {

// ---------------------------------------------------------------------------
// Format arguments
// ---------------------------------------------------------------------------

// One typed argument of FormatText, as the format language sees it.
struct TFormatArg {
  enum Kind : uint8_t { kNone, kInt, kInt64, kText, kChar, kFloat, kPointer };

  Kind kind = kNone;
  int64_t i = 0;
  long double f = 0;
  std::string_view s;
  const void* p = nullptr;

  TFormatArg() = default;
  TFormatArg(bool v) : kind(kInt), i(v ? 1 : 0) {}
  TFormatArg(signed char v) : kind(kInt), i(v) {}
  TFormatArg(unsigned char v) : kind(kInt), i(v) {}
  TFormatArg(short v) : kind(kInt), i(v) {}
  TFormatArg(unsigned short v) : kind(kInt), i(v) {}
  TFormatArg(int v) : kind(kInt), i(v) {}
  // A 32-bit unsigned value is a 64-bit argument, so it prints unsigned.
  TFormatArg(unsigned v) : kind(kInt64), i(v) {}
  TFormatArg(long v) : kind(kInt64), i(v) {}
  TFormatArg(long long v) : kind(kInt64), i(v) {}
  TFormatArg(unsigned long v) : kind(kInt64), i(static_cast<int64_t>(v)) {}
  TFormatArg(unsigned long long v) : kind(kInt64), i(static_cast<int64_t>(v)) {}
  TFormatArg(char v) : kind(kChar), s(&store_, 1), store_(v) {}
  TFormatArg(float v) : kind(kFloat), f(v) {}
  TFormatArg(double v) : kind(kFloat), f(v) {}
  TFormatArg(long double v) : kind(kFloat), f(v) {}
  TFormatArg(const char* v) : kind(kText), s(v != nullptr ? std::string_view(v) : std::string_view()) {}
  TFormatArg(char* v) : TFormatArg(static_cast<const char*>(v)) {}
  TFormatArg(std::string_view v) : kind(kText), s(v) {}
  TFormatArg(const std::string& v) : kind(kText), s(v) {}
  TFormatArg(const void* v) : kind(kPointer), p(v) {}
  TFormatArg(std::nullptr_t) : kind(kPointer) {}

  TFormatArg(const TFormatArg& o) { *this = o; }
  TFormatArg& operator=(const TFormatArg& o) {
    kind = o.kind;
    i = o.i;
    f = o.f;
    p = o.p;
    store_ = o.store_;
    s = o.kind == kChar ? std::string_view(&store_, 1) : o.s;
    return *this;
  }

 private:
  char store_ = 0;
};

// ---------------------------------------------------------------------------
// Output and formatting
// ---------------------------------------------------------------------------

using TOutputHook = void (*)(const std::string& text);

// Where PrintText sends text: the start-up window, then the console.
extern TOutputHook OutputHook;

// The engine's format language: %d %u %x %e %f %g %n %m %p %s with an
// optional "index:", "-", width and ".precision" ("*" takes them from the
// arguments). %f has 2 decimals by default, %x is upper case, %g prints
// 1E20, INF and NAN. A missing or mismatched argument never reads outside
// the list: the conversion prints what it can and goes on.
std::string FormatTextArgs(std::string_view format, const TFormatArg* args, size_t count);

template <class... A>
std::string FormatText(std::string_view format, const A&... args) {
  if constexpr (sizeof...(A) == 0) {
    return FormatTextArgs(format, nullptr, 0);
  } else {
    const TFormatArg list[] = {TFormatArg(args)...};
    return FormatTextArgs(format, list, sizeof...(A));
  }
}

// OutputHook(text) when set; else standard output, flushed.
void PrintText(const std::string& text);

template <class... A>
void PrintFormatted(std::string_view format, const A&... args) {
  PrintText(FormatText(format, args...));
}

std::string IntToText(int64_t n);
// "0" put in front of the whole text, minus sign included: (4, -5) gives "00-5".
std::string IntToTextZeroPad(int32_t width, int32_t n);
// 15 significant digits of the value widened to extended, general notation.
std::string FloatToDotText(float x);
// FormatText("%" + spec + "f", x).
std::string FloatToDotTextFmt(std::string_view spec, float x);
std::string PCharToText(const char* text);

// Local date and time as a day count from 1899-12-30 with the time of day
// as its fraction.
double NowTime();
// Date-time formatting with the letters y, m, d, h, n, s, z ("yyyymmdd",
// "hhnnsszzz"); text in double or single quotes is copied.
std::string FormatDateTimeText(std::string_view format, double datetime);

// ---------------------------------------------------------------------------
// Text to number; never fails
// ---------------------------------------------------------------------------

// Decimal, or hexadecimal after "$", "x" or "0x", optionally after "#";
// nothing may follow. 0 (or the default) when the text is no such number.
int32_t TextToInt(std::string_view text);
int32_t TextToIntDef(std::string_view text, int32_t def);
// Read as a 64-bit number; the low 32 bits are returned.
int32_t TextToInt64(std::string_view text);
int32_t TextToInt64Def(std::string_view text, int32_t def);
// "." or "," as decimal separator.
long double TextToFloat(std::string_view text);
float TextToFloatDef(std::string_view text, float def);

bool IsDigitChar(char c);
bool IsDigitsText(std::string_view text);
bool IsIntegerText(std::string_view text);
bool IsFloatText(std::string_view text);

// ---------------------------------------------------------------------------
// Text handling (ASCII only)
// ---------------------------------------------------------------------------

std::string UpperCaseAscii(std::string_view text);
void UpperCaseAsciiInPlace(std::string& text);
std::string LowerCaseAscii(std::string_view text);
char CharUpperAscii(char c);
char CharLowerAscii(char c);
// Leading and trailing characters below 33 removed.
std::string TrimText(std::string_view text);
void TrimTextInPlace(std::string& text);
std::string RemoveBlanks(std::string_view text);
std::string CapitalizeAfter(std::string_view text, char separator);
// At the first c: both sides trimmed. Without c: left is the whole text, untrimmed.
void SplitAtChar(std::string_view text, std::string& left, std::string& right, char c);
void SplitAtString(std::string_view text, std::string& left, std::string& right,
                   std::string_view delimiter);
// `set` is the characters of the set, in any order.
void SplitAtCharSet(std::string_view text, std::string& left, std::string& right,
                    std::string_view set);
std::string LeftOfString(std::string_view text, std::string_view delimiter);
std::string RightOfString(std::string_view text, std::string_view delimiter);
std::string LeftOfCharSet(std::string_view text, std::string_view set);
std::string TextAfterLast(std::string_view text, std::string_view c);
std::string LeftText(std::string_view text, int32_t n);
std::string RightText(std::string_view text, int32_t n);
std::string RemoveQuotes(std::string_view text);
std::string HexEscapeName(std::string_view text);
// 1-based position of the first c; 0 when absent.
int32_t CharPos(char c, std::string_view text);
char* CopyPCharBounded(char* dest, const char* source, int32_t n);
std::string GetEnvText(const char* name);
inline const std::string& ChooseText(bool flag, const std::string& a, const std::string& b) {
  return flag ? a : b;
}
inline int32_t ChooseInt(bool flag, int32_t a, int32_t b) { return flag ? a : b; }
inline int32_t BoolToInt(bool flag) { return flag ? 1 : 0; }

// ---------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------

inline int32_t IntMin(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t IntMax(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t ClampInt(int32_t x, int32_t lo, int32_t hi) { return x < lo ? lo : (x > hi ? hi : x); }
inline int32_t ClampIntB(int32_t x, int32_t lo, int32_t hi) { return ClampInt(x, lo, hi); }
inline int32_t SignInt(int32_t x) { return x < 0 ? -1 : (x > 0 ? 1 : 0); }
inline int32_t AddAndGet(int32_t& x, int32_t d) { return x += d; }
inline int32_t PointerIndex(const void* p, const void* q, int32_t size) {
  return size == 0 ? 0
                   : static_cast<int32_t>((static_cast<const char*>(p) - static_cast<const char*>(q)) / size);
}
inline int32_t ShiftLeft(int32_t x, int32_t n) {
  return static_cast<int32_t>(static_cast<uint32_t>(x) << (n & 31));
}
inline int32_t ShiftLeftAlt(int32_t x, int32_t n) { return ShiftLeft(x, n); }
inline int32_t ShiftRightArith(int32_t x, int32_t n) { return x >> (n & 31); }
inline int32_t ShiftRight1(int32_t x) { return x >> 1; }
inline int32_t ShiftRight2(int32_t x) { return x >> 2; }
inline int32_t ShiftRight8(int32_t x) { return x >> 8; }
inline int32_t ShiftRight14(int32_t x) { return x >> 14; }
inline float AbsSingle(float x) { return x < 0 ? -x : x; }
float SafeTan(float x);
bool IsIntegerInRange(int32_t test, int32_t b1, int32_t b2);
bool IsLongWordInRange(uint32_t test, uint32_t b1, uint32_t b2);
bool IsSingleInRange(float test, float b1, float b2);
bool IsDoubleInRange(double test, double b1, double b2);
bool IsExtendedInRange(long double test, long double b1, long double b2);
void SortInts(int32_t* items, int32_t n);
void QuickSortInts(int32_t* items, int32_t lo, int32_t hi);

// ---------------------------------------------------------------------------
// Memory
// ---------------------------------------------------------------------------

// Selects the 8-byte fill paths; the results are the same either way.
extern bool UseMMX;
// Bytes currently held through AllocTracked, ReallocTracked and FreeTracked.
extern int64_t TrackedMemory;

// Overlapping ranges are allowed; count <= 0 copies nothing.
void MemCopy(void* dest, const void* source, int32_t count);
void* MemCopyDst(void* dest, const void* source, int32_t count);
void* FillBytes(void* dest, uint8_t value, int32_t count);
void* FillLongs(void* dest, uint32_t value, int32_t count);
void ZeroBytes(void* dest, int32_t count);

// nullptr for size 0. The caller passes the size back when freeing.
void* AllocTracked(size_t size);
void* AllocZeroed(size_t size);
// size grows by alignment; raw is the block to free with the grown size.
void* AllocAligned(size_t& size, size_t alignment, void*& raw);
void ReallocTracked(void*& pointer, size_t oldsize, size_t newsize);
void FreeTracked(void*& pointer, size_t size);

template <class T>
void ReallocTracked(T*& pointer, size_t oldsize, size_t newsize) {
  void* p = pointer;
  ReallocTracked(p, oldsize, newsize);
  pointer = static_cast<T*>(p);
}
template <class T>
void FreeTracked(T*& pointer, size_t size) {
  void* p = pointer;
  FreeTracked(p, size);
  pointer = nullptr;
}

// Clears the variable first, then frees the object it held.
template <class T>
void FreeObjectRef(T*& object) {
  T* held = object;
  object = nullptr;
  delete held;
}

// Bytes the process heap has handed out, for the memory report.
int64_t ProgramMemoryAllocated();

}  // namespace quarn
