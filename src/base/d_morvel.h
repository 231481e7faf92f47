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
#include <memory>
#include <string>
#include <string_view>
#include <utility>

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
// The head of an integer from s[i]: an optional sign, then "$", "x", "X",
// "0x" or "0X" for hexadecimal. The position after it.
size_t ReadIntegerHead(std::string_view s, size_t i, bool& negative, bool& hex);
// The whole text is a decimal real: an optional sign, digits with an
// optional "." fraction (one digit at least), an optional exponent.
bool IsDecimalRealSyntax(std::string_view s);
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
// AllocTracked advises blocks of SYS_LARGEBLOCK and more onto large pages;
// AllocZeroed does not, so that what its sparse blocks never touch stays
// unresident.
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

// ---------------------------------------------------------------------------
// Byte streams
// ---------------------------------------------------------------------------

class TSysFile;  // platform/sys_files.h

using TIOProc = void (*)();

// Seek origins. From the end counts backwards: position = size - offset, so
// offset 0 is the end and a positive offset lies before it. Any other origin
// gives position 0 (a cached file keeps its position).
constexpr uint16_t sFromBeginning = 0;
constexpr uint16_t sFromCurrent = 1;
constexpr uint16_t sFromEnd = 2;

// The one byte-stream abstraction. Positions and sizes are int32; transfers
// report how many bytes they moved (never a negative number) instead of
// failing. No stream position is ever negative.
class TDStream {
 public:
  TDStream() = default;
  virtual ~TDStream() = default;
  TDStream(const TDStream&) = delete;
  TDStream& operator=(const TDStream&) = delete;

  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  virtual int32_t Seek(int32_t offset, uint16_t origin) = 0;
  virtual int32_t Size() = 0;
  virtual int32_t Position() = 0;

  // The result code of the last failed open or operation (0 = none); reading
  // it resets it.
  int32_t IOResult() {
    int32_t r = FIOResult;
    FIOResult = 0;
    return r;
  }

  // Called around every disk read and write of a file stream.
  TIOProc BeforeIO = nullptr;
  TIOProc AfterIO = nullptr;

 protected:
  int32_t FIOResult = 0;
};

// Memory owned by the stream, growing in 256-byte steps above 64 bytes.
// Bytes gained when the stream grows are zero.
class TDMemoryStream : public TDStream {
 public:
  TDMemoryStream() = default;
  ~TDMemoryStream() override;

  int32_t Read(void* buffer, int32_t count) override;
  // Grows the stream when the write passes its end; never fails.
  int32_t Write(const void* buffer, int32_t count) override;
  int32_t Seek(int32_t offset, uint16_t origin) override;
  int32_t Size() override { return FSize; }
  int32_t Position() override { return FPosition; }
  virtual void SetSize(int32_t newsize);

  // The whole content, Size() bytes; nullptr while the capacity is 0.
  uint8_t* Memory() { return FMemory; }
  const uint8_t* Memory() const { return FMemory; }
  int64_t Capacity() const { return FCapacity; }

 protected:
  int32_t FSize = 0;
  int64_t FCapacity = 0;
  int32_t FPosition = 0;
  uint8_t* FMemory = nullptr;
};

// The caller's memory of a fixed size; writes are clipped to it. The caller
// keeps ownership and keeps the memory alive while the stream uses it.
class TAttachableMemoryStream : public TDStream {
 public:
  TAttachableMemoryStream() = default;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int32_t Seek(int32_t offset, uint16_t origin) override;
  int32_t Size() override { return FSize; }
  int32_t Position() override { return FPosition; }
  // Position 0 in the new memory.
  virtual void Attach(void* memory, int32_t size);

  uint8_t* Memory() { return FMemory; }

 protected:
  int32_t FSize = 0;
  int32_t FPosition = 0;
  uint8_t* FMemory = nullptr;
};

// File open modes of TFile and OpenUntypedFile.
constexpr int32_t fCreate = 0;     // create or truncate, read and write
constexpr int32_t fOpenRead = 1;   // an existing file, read only
constexpr int32_t fOpenReadWrite = 2;  // an existing file, read and write

// A disk file, unbuffered. A file that could not be opened transfers
// nothing: reads and writes return 0.
class TFile : public TDStream {
 public:
  TFile(const std::string& name, int32_t mode);
  ~TFile() override;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int32_t Seek(int32_t offset, uint16_t origin) override;
  int32_t Size() override;
  int32_t Position() override;

  bool IsOpen() const;
  // The platform's file record, for the text writers.
  TSysFile& FileRecord() { return *FFile; }

 protected:
  // Reads and writes at the file's own position, with the I/O hooks.
  int32_t DiskRead(void* buffer, int32_t count);
  int32_t DiskWrite(const void* buffer, int32_t count);
  void DiskSeek(int32_t position);

  std::unique_ptr<TSysFile> FFile;
};

// A disk file read through a cache of a fixed size (at most the file's
// size). Only the logical position moves on Seek; the disk is positioned
// when it is touched. Writes go straight to the disk and drop the cache.
class TCachedFile : public TFile {
 public:
  TCachedFile(const std::string& name, int32_t buffersize, int32_t mode);
  ~TCachedFile() override;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int32_t Seek(int32_t offset, uint16_t origin) override;
  int32_t Position() override { return FLogicalPosition; }
  // Only the logical size used by Seek from the end; the file is not resized.
  virtual void SetSize(int32_t size) { FFileSize = size < 0 ? 0 : size; }
  virtual void ResetCache() { FCacheStart = FCacheEnd = -1; }

  int32_t BufferSize() const { return FBufferSize; }

 protected:
  int32_t FBufferSize = 0;
  uint8_t* FBuffer = nullptr;
  int32_t FLogicalPosition = 0;
  int32_t FCacheStart = -1;
  int32_t FCacheEnd = -1;
  int32_t FFileSize = 0;
};

// Text writers for log files: the text's bytes, no line break added.
void FileWriteText(TSysFile& file, std::string_view text);
template <class... A>
void FileWriteFormatted(TSysFile& file, std::string_view format, const A&... args) {
  FileWriteText(file, FormatText(format, args...));
}
// The same on a TFile; nothing happens for nullptr.
void StreamWriteText(TFile* stream, std::string_view text);
template <class... A>
void StreamWriteFormatted(TFile* stream, std::string_view format, const A&... args) {
  if (stream != nullptr) StreamWriteText(stream, FormatText(format, args...));
}

// ---------------------------------------------------------------------------
// Number, byte and pointer lists
// ---------------------------------------------------------------------------
//
// Small growable arrays in one tracked block each. A read outside the range
// gives the neutral value (0, nullptr, an empty text); a write outside the
// reserved block is ignored. Objects in pointer lists are never owned.
// Users walk Items and Count directly; they change them only through the
// methods.

class TDByteList {
 public:
  TDByteList() = default;
  virtual ~TDByteList();
  TDByteList(const TDByteList&) = delete;
  TDByteList& operator=(const TDByteList&) = delete;

  virtual uint8_t Get(int32_t i) const;
  virtual void Put(int32_t i, uint8_t value);
  virtual int32_t Add(uint8_t value);
  virtual int32_t IndexOf(uint8_t value) const;
  void Clear();
  // Count 0, memory kept.
  void FastClear() { Count = 0; }

  uint8_t* Items = nullptr;
  int32_t Count = 0;
  int32_t Capacity = 0;
};

class TDNumberList {
 public:
  TDNumberList() = default;
  virtual ~TDNumberList();
  TDNumberList(const TDNumberList&) = delete;
  TDNumberList& operator=(const TDNumberList&) = delete;

  virtual int32_t Get(int32_t i) const;
  virtual void Put(int32_t i, int32_t value);
  virtual int32_t Add(int32_t value);
  virtual void AddList(const TDNumberList& other);
  virtual int32_t IndexOf(int32_t value) const;
  // Ascending, not stable.
  virtual void Sort();
  // False when i is outside the list; later items move down.
  bool Delete(int32_t i);
  void Clear();
  void FastClear() { Count = 0; }

  int32_t* Items = nullptr;
  int32_t Count = 0;
  int32_t Capacity = 0;

 protected:
  void Grow();
};

// Keeps the newest Limit numbers: at the limit the oldest one is dropped.
class TDLimitNumberList : public TDNumberList {
 public:
  TDLimitNumberList() = default;
  // An empty list with that limit (at least 1).
  explicit TDLimitNumberList(int32_t limit) : Limit(limit < 1 ? 1 : limit) {}

  int32_t Add(int32_t value) override;

  int32_t Limit = 2147483647;
};

// A number list with a direct-mapped index cache and a sorted mark: IndexOf
// is a cache hit, else a binary search while the items are ascending, else
// a linear search.
class TDHashNumberList : public TDNumberList {
 public:
  TDHashNumberList();

  void Put(int32_t i, int32_t value) override;
  int32_t IndexOf(int32_t value) const override;
  void Sort() override;
  void RebuildCache();

  // Index hints by value and 2047; IndexOf refreshes them, also on a const list.
  mutable int32_t Cache[2048];
  bool Sorted = true;
};

struct T2DNumberItem {
  int32_t x = 0;
  int32_t y = 0;
};

class T2DNumberList {
 public:
  T2DNumberList() = default;
  virtual ~T2DNumberList();
  T2DNumberList(const T2DNumberList&) = delete;
  T2DNumberList& operator=(const T2DNumberList&) = delete;

  // (0, 0) outside the list.
  virtual T2DNumberItem Get(int32_t i) const;
  virtual void Put(int32_t i, const T2DNumberItem& pair);
  virtual int32_t Add(int32_t x, int32_t y);
  int32_t AddPair(const T2DNumberItem& pair) { return Add(pair.x, pair.y); }
  virtual void AddList(const T2DNumberList& other);
  virtual int32_t IndexOf(const T2DNumberItem& pair) const;
  bool Delete(int32_t i);
  void Clear();
  void FastClear() { Count = 0; }

  T2DNumberItem* Items = nullptr;
  int32_t Count = 0;
  int32_t Capacity = 0;
};

class TDPointerList {
 public:
  TDPointerList() = default;
  virtual ~TDPointerList();
  TDPointerList(const TDPointerList&) = delete;
  TDPointerList& operator=(const TDPointerList&) = delete;

  virtual void* Get(int32_t i) const;
  virtual void Put(int32_t i, void* value);
  virtual int32_t Add(void* value);
  virtual void AddList(const TDPointerList& other);
  virtual int32_t IndexOf(const void* value) const;
  void Clear();
  void FastClear() { Count = 0; }

  void** Items = nullptr;
  int32_t Count = 0;
  int32_t Capacity = 0;
};

// Texts of at most 255 characters, one 256-byte cell (a length byte and the
// characters) each; longer texts are cut.
class TDTextList {
 public:
  static constexpr int32_t kCellSize = 256;

  TDTextList() = default;
  virtual ~TDTextList();
  TDTextList(const TDTextList&) = delete;
  TDTextList& operator=(const TDTextList&) = delete;

  virtual std::string Get(int32_t i) const;
  virtual void Put(int32_t i, std::string_view text);
  virtual void Add(std::string_view text);
  virtual void AddList(const TDTextList& other);
  // First exactly equal text, -1 when none.
  int32_t IndexOf(std::string_view text) const;
  void Clear();

  uint8_t* Items = nullptr;
  int32_t Count = 0;
};

// ---------------------------------------------------------------------------
// String lists
// ---------------------------------------------------------------------------

// One item: a text and an object that the list never owns.
struct TStringItem {
  std::string text;
  void* object = nullptr;
};

// The string list interface. Look-ups compare case-insensitively (ASCII);
// text files are written with CR LF and read with CR, LF or CR LF line
// ends; a file or stream that starts with FF FE is UTF-16 LE, reduced to
// 8-bit characters by keeping the low byte of each code unit.
class TDStrings {
 public:
  TDStrings() = default;
  virtual ~TDStrings() = default;
  TDStrings(const TDStrings&) = delete;
  TDStrings& operator=(const TDStrings&) = delete;

  // The text of item i; the empty text outside the list.
  virtual const std::string& Get(int32_t i) const = 0;
  virtual int32_t GetCapacity() const { return GetCount(); }
  virtual int32_t GetCount() const = 0;
  virtual void* GetObject(int32_t i) const;
  // Every item followed by CR LF.
  virtual std::string GetTextStr() const;
  virtual void Put(int32_t i, std::string_view text);
  virtual void PutObject(int32_t i, void* object);
  virtual void SetCapacity(int32_t n);
  // Clear, then one item per line; a NUL ends the text.
  virtual void SetTextStr(std::string_view text);
  virtual void SetTextBuf(const char* buffer, int32_t length);
  virtual int32_t Add(std::string_view text);
  virtual int32_t AddObject(std::string_view text, void* object);
  virtual void AddStrings(const TDStrings& other);
  virtual void Clear() = 0;
  virtual void Delete(int32_t i) = 0;
  virtual void Exchange(int32_t i, int32_t j);
  // First item equal to text without regard to ASCII case; -1 when none.
  virtual int32_t IndexOf(std::string_view text) const;
  virtual void Insert(int32_t i, std::string_view text) = 0;
  // False when the file cannot be opened; the list is then left as it was.
  virtual bool LoadFromFile(const std::string& name);
  virtual bool LoadFromStream(TDStream& stream);
  // `to` counts after the item was taken out.
  virtual void Move(int32_t from, int32_t to);
  // Replaces the file safely (a temporary file renamed over it); false when
  // it cannot be written.
  virtual bool SaveToFile(const std::string& name) const;
  // At the stream's position; true when the text was not empty.
  virtual bool SaveToStream(TDStream& stream) const;
  virtual void SetText(const char* text);

  template <class... A>
  int32_t AddFmt(std::string_view format, const A&... args) {
    return Add(FormatText(format, args...));
  }
  void InsertObject(int32_t i, std::string_view text, void* object);

  // name=value helpers. Names: the text before the first "=" (empty without
  // one). IndexOfName compares without case and trims nothing. Values: the
  // untrimmed text after "name=". ValueFromIndex: the trimmed text after the
  // first "=".
  std::string Names(int32_t i) const;
  int32_t IndexOfName(std::string_view name) const;
  std::string Values(std::string_view name) const;
  std::string ValueFromIndex(int32_t i) const;

  int32_t Count() const { return GetCount(); }
};

// The one concrete string list: unsorted, duplicates allowed. Items is a
// tracked block of Capacity entries, the first Count in use.
class TDStringList : public TDStrings {
 public:
  TDStringList() = default;
  ~TDStringList() override;

  const std::string& Get(int32_t i) const override;
  int32_t GetCapacity() const override { return FCapacity; }
  int32_t GetCount() const override { return FCount; }
  void* GetObject(int32_t i) const override;
  void Put(int32_t i, std::string_view text) override;
  void PutObject(int32_t i, void* object) override;
  void SetCapacity(int32_t n) override;
  int32_t Add(std::string_view text) override;
  void Clear() override;
  void Delete(int32_t i) override;
  void Exchange(int32_t i, int32_t j) override;
  void Insert(int32_t i, std::string_view text) override;

  const TStringItem* Items() const { return FItems; }

 protected:
  void Grow();

  TStringItem* FItems = nullptr;
  int32_t FCount = 0;
  int32_t FCapacity = 0;
};

// Boxes for values that ride along with a text as its object.
struct TString {
  explicit TString(std::string v) : value(std::move(v)) {}
  std::string value;
};
struct TInteger {
  explicit TInteger(int32_t v) : value(v) {}
  int32_t value;
};
struct TFloat {
  explicit TFloat(float v) : value(v) {}
  float value;
};

// The pieces between characters of the set, each trimmed, empty ones dropped.
std::unique_ptr<TDStringList> SplitByChars(std::string_view text, std::string_view set);

// ---------------------------------------------------------------------------
// Files and paths
// ---------------------------------------------------------------------------
//
// Names are program names: "\" separates folders ("/" is taken too); the
// platform layer resolves them case-insensitively.

bool FileIsPresent(const std::string& name);
bool FolderIsPresent(const std::string& name);
// The absolute path in the program's form; relative names from the current
// folder.
std::string FullPathOf(const std::string& name);
void DeleteFileIfPresent(const std::string& name);
// The extension with its dot; "" when none.
std::string FileExtOf(std::string_view name);
// The text after the last "\" or ":".
std::string FileNameOf(std::string_view path);
// The text after the last "/" or "\".
std::string LastPathComponent(std::string_view path);
std::string ForwardToBackslashes(std::string_view path);
// "/" turned into "\", then runs of "\" collapsed into one.
std::string NormalizeBackslashes(std::string_view path);
// The mask, or "*.*" when it is empty.
std::string DefaultMask(std::string_view mask);
// The name (without folder) of the first entry matching the mask, files and
// folders alike, in listing order; empty when none.
std::string FirstFileMatching(const std::string& mask);
// The names of all entries matching, sorted; empty for no match or a
// missing folder.
std::unique_ptr<TDStringList> FilesMatching(const std::string& mask);
// Opens a file for byte I/O in one of the modes fCreate, fOpenRead,
// fOpenReadWrite; any other mode fails.
bool OpenUntypedFile(TSysFile& file, const std::string& name, int32_t mode);
// Size in bytes; 0 when there is no such file.
int64_t FileSizeByName(const std::string& name);
// One folder; true on success.
bool MakeFolder(const std::string& path);
// The folder with every missing parent; failures are swallowed.
void MakeFolderPath(const std::string& path);

}  // namespace quarn
