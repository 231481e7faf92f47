#pragma once
// The script virtual machine's data half: the executor with its loaded image
// (run-time type records, procedures, globals, exported variables), run-time
// values of every base type, the typed value stack, the image loader and
// writer, and assignment, calculation and comparison.
//
// Cell layout. A type record keeps two sizes: Size, the byte size scripts
// see (the 32-bit layout: strings, arrays and classes 4 bytes, pointers 12),
// and RealSize, the bytes one value takes in this machine's memory (strings
// and arrays are 8-byte references, pointers 24 bytes). Values are packed
// without padding by RealSize, exactly as records are packed by Size, and are
// always read and written through memcpy, so no value needs alignment.
// Every initial value is all zero bytes. Cells of a stack never move.
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/sys_ffi.h"
#include "scriptlang/ps_utils.h"

namespace quarn {

struct TFormatArg;

class TPSExec;
class TPSTypeRec;
class TPSStack;
class TPSExternalProcRec;
class TPSInternalProcRec;

// ---------------------------------------------------------------------------
// Error codes and texts

enum TIFException : uint8_t {
  erNoError = 0,
  erCannotImport = 1,
  erInvalidType = 2,
  erInternalError = 3,
  erInvalidHeader = 4,
  erInvalidOpcode = 5,
  erInvalidOpcodeParameter = 6,
  erNoMainProc = 7,
  erOutOfGlobalVarsRange = 8,
  erOutOfProcRange = 9,
  erOutOfRange = 10,
  erOutOfStackRange = 11,
  erTypeMismatch = 12,
  erUnexpectedEof = 13,
  erVersionError = 14,
  erDivideByZero = 15,
  erMathError = 16,
  erCouldNotCallProc = 17,
  erOutofRecordRange = 18,
  erOutOfMemory = 19,
  erException = 20,
  erNullPointerException = 21,
  erNullVariantError = 22,
  erInterfaceNotSupported = 23,
  erCustomError = 24,
};

// The message of a run-time error code with its parameter text.
std::string RuntimeErrorToText(uint8_t code, std::string_view param);

// Texts of the native exceptions raised by the value routines.
inline constexpr const char* kPSTypeMismatchText = "Type Mismatch";
inline constexpr const char* kPSInvalidArrayText = "Invalid array";
inline constexpr const char* kPSCapacityText = "Capacity < Length";
inline constexpr const char* kPSDivByZeroText = "Division by zero";
inline constexpr const char* kPSIntOverflowText = "Integer overflow";
inline constexpr const char* kPSOutOfMemoryText = "Out of memory";
inline constexpr const char* kPSInvalidVariantOpText = "Invalid variant operation";

// A native exception raised by the value routines ("Type Mismatch", "Invalid
// array", variant conversion failures). The routines of the executor turn it
// into a run-time error.
class EPSNativeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// Integer or floating-point division by zero, and the most negative integer
// divided by -1: the script sees erDivideByZero.
class EPSDivByZero : public EPSNativeError {
 public:
  using EPSNativeError::EPSNativeError;
};
// Any other arithmetic fault: erMathError.
class EPSMathError : public EPSNativeError {
 public:
  using EPSNativeError::EPSNativeError;
};
// A script error carried through native code back into the machine.
class EPSException : public std::runtime_error {
 public:
  EPSException(const std::string& message, TPSExec* exec, int32_t procNo, int32_t pos)
      : std::runtime_error(message), Exec(exec), ProcNo(procNo), Pos(pos) {}
  TPSExec* Exec;
  int32_t ProcNo;
  int32_t Pos;
};

enum TPSExecStatus : uint8_t { esEmpty = 0, esLoaded = 1, esRunning = 2, esPaused = 3 };

enum TPSCalcOperator : uint8_t {
  ocAdd = 0, ocSub = 1, ocMul = 2, ocDiv = 3, ocMod = 4, ocShl = 5,
  ocShr = 6, ocAnd = 7, ocOr = 8, ocXor = 9, ocAs = 10,
};

enum TPSCompareOperator : uint8_t {
  ccGreaterEqual = 0, ccLessEqual = 1, ccGreater = 2, ccLess = 3,
  ccNotEqual = 4, ccEqual = 5, ccIn = 6, ccIs = 7,
};

// ---------------------------------------------------------------------------
// Raw memory access: every value is read and written through these.

template <typename T>
inline T PSLoad(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}
template <typename T>
inline void PSStore(void* p, T v) {
  std::memcpy(p, &v, sizeof(T));
}
// The 10-byte x87 extended value.
inline long double PSLoadExtended(const void* p) {
  long double v = 0;
  std::memcpy(&v, p, 10);
  return v;
}
inline void PSStoreExtended(void* p, long double v) { std::memcpy(p, &v, 10); }

// ---------------------------------------------------------------------------
// Counted strings. A string value is one reference to a block {reference
// count, length, characters, NUL}; nil is the empty string. 8-bit strings hold
// Windows-1252 bytes; 16-bit strings hold UTF-16 code units.

struct TPSStrBlock {
  int32_t RefCount;
  int32_t Length;    // in characters
  int32_t Capacity;  // characters the block has room for (without the NUL)
};

// Longest string, in characters; a longer one raises "Out of memory".
inline constexpr int64_t kPSMaxStringLength = 0x7FFFFFF0;

TPSStrBlock* PSAnsiNew(std::string_view text);
TPSStrBlock* PSWideNew(std::u16string_view text);
inline void PSStrAddRef(TPSStrBlock* b) {
  if (b) ++b->RefCount;
}
void PSStrRelease(TPSStrBlock* b);
inline const char* PSAnsiChars(const TPSStrBlock* b) { return reinterpret_cast<const char*>(b + 1); }
inline const char16_t* PSWideChars(const TPSStrBlock* b) {
  return reinterpret_cast<const char16_t*>(b + 1);
}
inline std::string_view PSAnsiView(const TPSStrBlock* b) {
  return b ? std::string_view(PSAnsiChars(b), b->Length) : std::string_view();
}
inline std::u16string_view PSWideView(const TPSStrBlock* b) {
  return b ? std::u16string_view(PSWideChars(b), b->Length) : std::u16string_view();
}

// String value slots (8 bytes holding a block reference).
inline TPSStrBlock* PSSlotStr(const void* slot) { return PSLoad<TPSStrBlock*>(slot); }
inline std::string_view PSSlotAnsi(const void* slot) { return PSAnsiView(PSSlotStr(slot)); }
inline std::u16string_view PSSlotWide(const void* slot) { return PSWideView(PSSlotStr(slot)); }
void PSSlotSetAnsi(void* slot, std::string_view text);
void PSSlotSetWide(void* slot, std::u16string_view text);
// Shares the source's block (counted) into the destination slot.
void PSSlotAssignStr(void* dst, const void* src);
void PSSlotClearStr(void* slot);
// Appends to an 8-bit string slot: in place when the slot holds the only
// reference and its block has room, else into a new block with room to grow
// (the old block released). Raises "Out of memory" past the longest string.
void PSSlotAppendAnsi(void* slot, std::string_view text);

// Windows-1252 to UTF-16 and back (unmappable characters become '?').
std::u16string PSAnsiToWide(std::string_view text);
std::string PSWideToAnsi(std::u16string_view text);

// ---------------------------------------------------------------------------
// Interfaces and GUIDs

struct TPSGuid {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  uint8_t D4[8] = {};
  bool operator==(const TPSGuid&) const = default;
};

// A counted interface reference, the machine's stand-in for a COM interface.
class TPSUnknown {
 public:
  virtual void AddRef() = 0;
  virtual void Release() = 0;
  // A new (counted) reference to the interface of that identifier, or nullptr.
  virtual TPSUnknown* QueryInterface(const TPSGuid& iid) = 0;

 protected:
  virtual ~TPSUnknown() = default;
};

// An interface whose methods scripts call by slot index. The arguments lie on
// the stack as for native routines (mode: result byte, then one by-reference
// byte per parameter); true when the call was made.
class TPSStack;
class TPSExec;
class TPSInvokable : public TPSUnknown {
 public:
  virtual bool CallSlot(uint32_t slot, TPSExec& exec, TPSStack& stack, std::string_view mode) = 0;
};

// A late-bound dispatch interface (the stand-in for automation objects that
// scripts call through IDispatchInvoke). Invoke returns 0 on success, else a
// status; 0x80020009 is an exception inside the object, described by the
// source and description texts.
struct TPSVariant;
class TPSDispatch : public TPSUnknown {
 public:
  virtual bool GetIDOfName(std::string_view name, int32_t& id) = 0;
  virtual int32_t Invoke(int32_t id, bool propertyPut, std::vector<TPSVariant>& args,
                         TPSVariant& result, std::string& source, std::string& description) = 0;
};

// ---------------------------------------------------------------------------
// Variants: the automation Variant of the script type Variant, 16 bytes.

enum : uint16_t {
  varEmpty = 0x0000, varNull = 0x0001, varSmallint = 0x0002, varInteger = 0x0003,
  varSingle = 0x0004, varDouble = 0x0005, varCurrency = 0x0006, varDate = 0x0007,
  varOleStr = 0x0008, varDispatch = 0x0009, varError = 0x000A, varBoolean = 0x000B,
  varVariant = 0x000C, varUnknown = 0x000D, varShortInt = 0x0010, varByte = 0x0011,
  varWord = 0x0012, varLongWord = 0x0013, varInt64 = 0x0014, varString = 0x0100,
  varArray = 0x2000, varByRef = 0x4000,
};

struct TPSVariantArray;

// Plain data: the routines below manage what it owns (strings, arrays,
// interfaces). varBoolean holds 0 or -1 in VSmall.
struct TPSVariant {
  uint16_t VType;
  uint16_t Reserved[3];
  union {
    int8_t VShortInt;
    uint8_t VByte;
    int16_t VSmall;
    uint16_t VWord;
    int32_t VInteger;
    uint32_t VLongWord;
    int64_t VInt64;  // also the scaled integer of varCurrency
    float VSingle;
    double VDouble;  // also varDate
    TPSStrBlock* VString;  // varString (8-bit) and varOleStr (16-bit)
    TPSUnknown* VInterface;
    TPSVariantArray* VArray;
  };
};
static_assert(sizeof(TPSVariant) == 16, "a Variant takes 16 bytes");

// A one-dimensional array of Variants (varArray | varVariant); copied whole.
struct TPSVariantArray {
  int32_t Low = 0;
  std::vector<TPSVariant> Items;
  ~TPSVariantArray();
};

// Variant routines. Conversions that cannot be made raise EPSNativeError
// (division by zero: EPSDivByZero).
TPSVariant VarEmpty();
TPSVariant VarNullValue();
TPSVariant VarFromInt32(int32_t v);
TPSVariant VarFromUInt32(uint32_t v);
TPSVariant VarFromInt64(int64_t v);
TPSVariant VarFromDouble(double v);
TPSVariant VarFromDate(double v);
TPSVariant VarFromCurrency(int64_t scaled);
TPSVariant VarFromBool(bool v);
TPSVariant VarFromAnsi(std::string_view v);
TPSVariant VarFromWide(std::u16string_view v);
// New empty array of Variants with the given bounds.
TPSVariant VarArrayCreate(int32_t low, int32_t high);
void VarClear(TPSVariant& v);
// dst := copy of src (dst released first; strings shared, arrays copied).
void VarCopy(TPSVariant& dst, const TPSVariant& src);
// Variant slots in value memory.
inline TPSVariant PSSlotVariant(const void* slot) { return PSLoad<TPSVariant>(slot); }
void PSSlotSetVariant(void* slot, const TPSVariant& v);  // copies v in
void PSSlotTakeVariant(void* slot, TPSVariant v);        // moves v in

bool VarIsFloat(const TPSVariant& v);  // single, double or currency
std::string VarTypeName(uint16_t vt);
int64_t VarToInt64(const TPSVariant& v);
int32_t VarToInt32(const TPSVariant& v);
long double VarToReal(const TPSVariant& v);
int64_t VarToCurrency(const TPSVariant& v);
bool VarToBool(const TPSVariant& v);
std::string VarToAnsi(const TPSVariant& v);
std::u16string VarToWide(const TPSVariant& v);
// Empty for a Null Variant, else the Variant as 16-bit text.
std::u16string VariantToWideText(const TPSVariant& v);

enum TPSVarOp : uint8_t {
  voAdd, voSub, voMul, voDivReal, voIntDiv, voMod, voShl, voShr, voAnd, voOr, voXor,
};
// a := a op b.
void VarBinaryOp(TPSVariant& a, const TPSVariant& b, TPSVarOp op);
void VarNegate(TPSVariant& a);
void VarNot(TPSVariant& a);
enum TPSVarOrder : int8_t { voLess = -1, voSame = 0, voGreater = 1, voUnordered = 2 };
TPSVarOrder VarCompare(const TPSVariant& a, const TPSVariant& b);

// Currency helper: value x 10000 rounded half to even; what does not fit in
// 64 bits (NaN and infinities too) is the most negative 64-bit value.
int64_t PSRoundToInt64(long double v);

// ---------------------------------------------------------------------------
// Run-time attributes

// One typed cell: a type record reference followed by a value of that type.
struct TPSTypedCell {
  TPSTypeRec* FType;
  uint8_t* Data() { return reinterpret_cast<uint8_t*>(this) + sizeof(TPSTypeRec*); }
  const uint8_t* Data() const {
    return reinterpret_cast<const uint8_t*>(this) + sizeof(TPSTypeRec*);
  }
};
inline constexpr int32_t kPSCellHeader = static_cast<int32_t>(sizeof(TPSTypeRec*));

// A growable array of plain values whose append is inline (the stack's
// index of cells and their serials).
template <typename T>
class TPSPlainArray {
 public:
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }
  void push_back(T v) {
    if (size_ == capacity_) Grow();
    data_[size_++] = v;
  }
  // Only where size() < capacity().
  [[gnu::always_inline]] void push_back_unchecked(T v) { data_[size_++] = v; }
  [[gnu::always_inline]] void pop_back() { --size_; }
  void clear() { size_ = 0; }

 private:
  [[gnu::noinline]] void Grow() {
    const size_t fresh = capacity_ < 64 ? 64 : capacity_ * 2;
    std::unique_ptr<T[]> d(new T[fresh]);
    if (size_) std::memcpy(d.get(), data_.get(), size_ * sizeof(T));
    data_ = std::move(d);
    capacity_ = fresh;
  }
  std::unique_ptr<T[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// ---------------------------------------------------------------------------
// Run-time stack: typed cells in blocks that never move, so cell addresses
// (and pointers into cells) stay valid however far the stack grows.

class TPSStack {
 public:
  static constexpr int32_t kBlockSize = 4096;

  TPSStack() = default;
  ~TPSStack();
  TPSStack(const TPSStack&) = delete;
  TPSStack& operator=(const TPSStack&) = delete;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // Cell at index; nil when index is not below the count (compared unsigned).
  TPSTypedCell* GetItem(int32_t index) const {
    return static_cast<uint32_t>(index) < items_.size() ? items_[index] : nullptr;
  }
  TPSTypedCell* Top() const { return items_.empty() ? nullptr : items_.back(); }
  // The cells bottom first; valid until the next push or pop.
  TPSTypedCell* const* Cells() const { return items_.data(); }
  // New cell of the type, its value initialised.
  TPSTypedCell* PushType(TPSTypeRec* type) {
    // Reserve zero-fills the value, which is the initial value of every type.
    return Reserve(type);
  }
  // New cell with its type set and its value zeroed but not otherwise
  // initialised (immediates are written straight into it).
  inline TPSTypedCell* Reserve(TPSTypeRec* type);
  // Reserve, always inline (the interpreter's loop).
  [[gnu::always_inline]] inline TPSTypedCell* ReserveInline(TPSTypeRec* type);
  // Removes the top cell, finalising its value; nothing on an empty stack.
  inline void Pop();
  // Removes the top cell of a stack that has one, without finalising it.
  [[gnu::always_inline]] inline void PopUnfinalized();
  // Reserve without the zero-fill, for a caller that writes every byte of
  // the value (and the padding up to the cell's 8-byte end) at once.
  [[gnu::always_inline]] inline TPSTypedCell* ReserveUnfilled(TPSTypeRec* type);

  // Pops down to count cells.
  void PopTo(int32_t count);
  // Finalises every cell (last first), drops them and frees the blocks.
  void Clear();

  // Bytes of cells in use and bytes held in blocks. The held bytes never
  // shrink while cells are popped; only Clear gives them back.
  int64_t DataLength() const { return used_; }
  // Every push gets a new serial: a cell index with the serial it had when a
  // reference was made tells whether that cell still lives.
  [[gnu::always_inline]] uint32_t Serial(int32_t index) const {
    return serials_[static_cast<size_t>(index)];
  }
  [[gnu::always_inline]] bool IsLive(uint32_t index, uint32_t serial) const {
    return index < serials_.size() && serials_[index] == serial;
  }
  int64_t DataCapacity() const { return capacity_; }
  // NeedsFinalization, inline.
  static bool TypeNeedsFinalization(const TPSTypeRec* type);

  // Typed access; index >= 0 counts from the bottom, < 0 from the top (-1 is
  // the top cell). Reads raise what their conversion raises; writes raise
  // "Type Mismatch" when the cell's type does not take the value, except
  // WriteUnicodeString, which then ignores the store. An index outside the
  // stack raises "Out Of Stack Range".
  int32_t ReadInt(int32_t index) const;
  uint32_t ReadUInt(int32_t index) const;
  int64_t ReadInt64(int32_t index) const;
  long double ReadReal(int32_t index) const;
  std::string ReadAnsiString(int32_t index) const;
  std::u16string ReadWideString(int32_t index) const;
  std::u16string ReadUnicodeString(int32_t index) const;
  void WriteInt(int32_t index, int32_t v);
  void WriteUInt(int32_t index, uint32_t v);
  void WriteInt64(int32_t index, int64_t v);
  void WriteReal(int32_t index, long double v);
  void WriteAnsiString(int32_t index, std::string_view v);
  void WriteWideString(int32_t index, std::u16string_view v);
  void WriteUnicodeString(int32_t index, std::u16string_view v);

 private:
  struct Block {
    std::unique_ptr<uint8_t[]> data;
    int32_t size = 0;
    int32_t used = 0;
  };
  static constexpr int32_t kCellHeaderBytes = static_cast<int32_t>(sizeof(TPSTypeRec*));
  TPSTypedCell* Alloc(int32_t bytes);
  // Makes block k the current one with its first used bytes taken.
  void EnterBlock(int32_t k, int32_t used);
  // The current block became empty: back to the last block that holds cells.
  [[gnu::noinline]] void StepBack();
  TPSTypedCell* ReserveSlow(TPSTypeRec* type);
  // The reserves' fast path: a cell of bytes at the top of the current
  // block, typed and indexed, when block and index have room without
  // growing; nullptr otherwise.
  [[gnu::always_inline]] inline TPSTypedCell* TakeTopCell(TPSTypeRec* type, int32_t bytes);
  static void FinalizeCell(TPSTypedCell* cell);
  TPSTypedCell* At(int32_t index) const;

  TPSPlainArray<TPSTypedCell*> items_;
  TPSPlainArray<uint32_t> serials_;
  std::vector<Block> blocks_;
  int32_t current_ = 0;  // block that holds the top cell
  // The current block: its start, the end of its cells (its used count is
  // kept here while it is current) and its end.
  uint8_t* begin_ = nullptr;
  uint8_t* top_ = nullptr;
  uint8_t* end_ = nullptr;
  int64_t capacity_ = 0;
  int64_t used_ = 0;
  uint32_t nextSerial_ = 0;
};

class TPSRuntimeAttribute {
 public:
  TPSRuntimeAttribute(std::string_view name) : AttribType(name), AttribTypeHash(NameHash(name)) {}
  std::string AttribType;
  uint32_t AttribTypeHash;
  TPSStack Values;
  TPSTypedCell* AddValue(TPSTypeRec* type) { return Values.PushType(type); }
  int32_t ValueCount() const { return Values.Count(); }
  TPSTypedCell* Value(int32_t i) const { return Values.GetItem(i); }
};

class TPSRuntimeAttributes {
 public:
  TPSRuntimeAttribute* Add(std::string_view name);
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TPSRuntimeAttribute* Item(int32_t i) const {
    return static_cast<uint32_t>(i) < items_.size() ? items_[i].get() : nullptr;
  }
  // Last attribute of that type name, nullptr when none.
  TPSRuntimeAttribute* FindAttribute(std::string_view name) const;
  void Clear();

 private:
  std::vector<std::unique_ptr<TPSRuntimeAttribute>> items_;
};

// ---------------------------------------------------------------------------
// Run-time type records

// Largest value a type may describe in this machine's memory; a larger type
// in an image fails to load (erInvalidType).
inline constexpr int64_t kPSMaxValueSize = 64 << 20;
// Largest total of the global variables of one image. Below that the memory
// an image's types and globals may describe grows with the image: a base of
// 1 MB and 16 KB per byte of image (PSImageMemoryLimit), so that a few bytes
// cannot make the machine allocate and walk gigabytes.
inline constexpr int64_t kPSMaxGlobalsSize = 32 << 20;
inline constexpr int64_t kPSImageMemoryBase = 1 << 20;
inline constexpr int64_t kPSImageMemoryPerByte = 16 << 10;
inline int64_t PSImageMemoryLimit(size_t imagebytes) {
  const int64_t limit = kPSImageMemoryBase + kPSImageMemoryPerByte * static_cast<int64_t>(imagebytes);
  return limit < kPSMaxGlobalsSize ? limit : kPSMaxGlobalsSize;
}
// Most elements of the Variant arrays one conversion makes (ValueToVariant):
// 4 MB of Variants.
inline constexpr int64_t kPSMaxVariantElements = 1 << 18;
// Largest dynamic array block; SetLength beyond it raises "Out of memory".
inline constexpr int64_t kPSMaxArrayBytes = int64_t(1) << 30;

class TPSTypeRec {
 public:
  explicit TPSTypeRec(uint8_t baseType) : BaseType(baseType) {}
  virtual ~TPSTypeRec() = default;
  TPSTypeRec(const TPSTypeRec&) = delete;
  TPSTypeRec& operator=(const TPSTypeRec&) = delete;

  // Sets Size and RealSize; false when the type is too large for the machine.
  virtual bool ComputeSize();
  void SetExportName(std::string_view name) {
    ExportName = name;
    ExportNameHash = NameHash(name);
  }

  uint32_t ExportNameHash = 0;
  std::string ExportName;
  uint8_t BaseType;
  TPSRuntimeAttributes Attributes;
  int32_t Size = 0;      // bytes as scripts see them (32-bit layout)
  int32_t RealSize = 0;  // bytes in this machine's value memory
};

// The stack's common paths, inline: a cell that fits the current block and
// a pop of a value that needs no finalising.
inline bool TPSStack::TypeNeedsFinalization(const TPSTypeRec* type) {
  constexpr uint32_t kMask = (1u << tcString) | (1u << tcRecord) | (1u << tcArray) |
                             (1u << tcPointer) | (1u << tcVariant) | (1u << tcWideString) |
                             (1u << tcStaticArray) | (1u << tcInterface) |
                             (1u << tcUnicodeString) | (1u << tcPChar);
  return type->BaseType < 32 && ((kMask >> type->BaseType) & 1u) != 0;
}

inline TPSTypedCell* TPSStack::Reserve(TPSTypeRec* type) { return ReserveInline(type); }

[[gnu::always_inline]] inline TPSTypedCell* TPSStack::TakeTopCell(TPSTypeRec* type, int32_t bytes) {
  // The index and the serials grow together: one capacity test serves both.
  if (end_ - top_ < bytes || items_.size() >= items_.capacity()) return nullptr;
  auto* cell = reinterpret_cast<TPSTypedCell*>(top_);
  top_ += bytes;
  cell->FType = type;
  items_.push_back_unchecked(cell);
  serials_.push_back_unchecked(++nextSerial_);
  used_ += bytes;
  return cell;
}

[[gnu::always_inline]] inline TPSTypedCell* TPSStack::ReserveInline(TPSTypeRec* type) {
  const int32_t bytes = (kCellHeaderBytes + type->RealSize + 7) & ~7;
  if (TPSTypedCell* cell = TakeTopCell(type, bytes)) {
    static_assert(kCellHeaderBytes % 8 == 0);
    // Cells are 8-aligned and a multiple of 8 bytes long: the value after
    // the 8-byte header is cleared 8 bytes at a time.
    uint8_t* at = reinterpret_cast<uint8_t*>(cell);
    for (int32_t k = kCellHeaderBytes; k < bytes; k += 8) std::memset(at + k, 0, 8);
    return cell;
  }
  return ReserveSlow(type);
}

inline void TPSStack::Pop() {
  if (items_.empty()) return;
  TPSTypedCell* cell = items_.back();
  if (TypeNeedsFinalization(cell->FType)) FinalizeCell(cell);
  PopUnfinalized();
}

[[gnu::always_inline]] inline TPSTypedCell* TPSStack::ReserveUnfilled(TPSTypeRec* type) {
  const int32_t bytes = (kCellHeaderBytes + type->RealSize + 7) & ~7;
  if (TPSTypedCell* cell = TakeTopCell(type, bytes)) return cell;
  return ReserveSlow(type);
}

[[gnu::always_inline]] inline void TPSStack::PopUnfinalized() {
  TPSTypedCell* cell = items_.back();
  items_.pop_back();
  serials_.pop_back();
  // The top cell ends where the current block's cells end.
  used_ -= top_ - reinterpret_cast<uint8_t*>(cell);
  top_ = reinterpret_cast<uint8_t*>(cell);
  if (top_ == begin_ && current_ > 0) StepBack();
}

class TPSTypeRec_Record : public TPSTypeRec {
 public:
  TPSTypeRec_Record() : TPSTypeRec(tcRecord) {}
  bool ComputeSize() override;
  std::vector<TPSTypeRec*> FieldTypes;
  std::vector<int32_t> FieldOffsets;      // 32-bit layout
  std::vector<int32_t> RealFieldOffsets;  // this machine's layout
};

class TPSTypeRec_Array : public TPSTypeRec {
 public:
  TPSTypeRec_Array() : TPSTypeRec(tcArray) {}
  bool ComputeSize() override;
  TPSTypeRec* ElementType = nullptr;

 protected:
  explicit TPSTypeRec_Array(uint8_t code) : TPSTypeRec(code) {}
};

class TPSTypeRec_StaticArray : public TPSTypeRec_Array {
 public:
  TPSTypeRec_StaticArray() : TPSTypeRec_Array(tcStaticArray) {}
  bool ComputeSize() override;
  int32_t ElementCount = 0;
  int32_t StartIndex = 0;
};

class TPSTypeRec_Set : public TPSTypeRec {
 public:
  TPSTypeRec_Set() : TPSTypeRec(tcSet) {}
  bool ComputeSize() override;
  int32_t BitCount = 0;
  int32_t ByteCount = 0;
};

class TPSTypeRec_ProcPtr : public TPSTypeRec {
 public:
  TPSTypeRec_ProcPtr() : TPSTypeRec(tcProcPtr) {}
  std::string ParamDecl;
};

class TPSTypeRec_Class : public TPSTypeRec {
 public:
  TPSTypeRec_Class() : TPSTypeRec(tcClass) {}
  std::string ClassName;
};

class TPSTypeRec_Interface : public TPSTypeRec {
 public:
  TPSTypeRec_Interface() : TPSTypeRec(tcInterface) {}
  TPSGuid InterfaceGuid;
};

// A new type record of the class that the base code calls for.
std::unique_ptr<TPSTypeRec> PSNewTypeRec(uint8_t baseType);

inline const TPSTypeRec_Record* AsRecord(const TPSTypeRec* t) {
  return static_cast<const TPSTypeRec_Record*>(t);
}
inline const TPSTypeRec_Array* AsArray(const TPSTypeRec* t) {
  return static_cast<const TPSTypeRec_Array*>(t);
}
inline const TPSTypeRec_StaticArray* AsStaticArray(const TPSTypeRec* t) {
  return static_cast<const TPSTypeRec_StaticArray*>(t);
}
inline const TPSTypeRec_Set* AsSet(const TPSTypeRec* t) {
  return static_cast<const TPSTypeRec_Set*>(t);
}

// ---------------------------------------------------------------------------
// Values in this machine's layout. The representation by base type:
//   tcPointer:   {void* target; TPSTypeRec* target type; uintptr_t owned}
//   tcProcPtr:   {uint32 procedure number; uint32 0; void* instance; void* code}
//   tcReturnAddress: {TPSInternalProcRec* proc; uint32 position; int32 frame base}
//   tcArray:     pointer to the first element of a block {int32 reference
//                count, int32 length, elements}; nil is the empty array
//   tcClass:     uint32 object handle of the executor (0 is nil)
//   tcInterface: TPSUnknown*
//   tcString, tcPChar, tcWideString, tcUnicodeString: TPSStrBlock*
//   tcVariant:   TPSVariant

// A pointer never outlives what it designates. A target inside a counted
// block (an element of a dynamic array, a heap copy made for a pointer) holds
// a reference on that block in Keep; a target inside a cell of the run-time
// stack carries the cell's index and serial, and a pointer whose cell has
// been popped reads as nil (PSPointerTarget).
struct TPSPointerValue {
  void* Target;
  TPSTypeRec* TargetType;
  uintptr_t Owned;  // 0: a reference; 1 or all ones: owns a heap copy
  uint8_t* Keep = nullptr;               // counted block that holds the target
  const TPSTypeRec* KeepType = nullptr;  // the element type of that block
  const TPSStack* Frame = nullptr;       // stack whose cell holds the target
  uint32_t FrameIndex = 0;
  uint32_t FrameSerial = 0;
};
struct TPSProcPtrValue {
  uint32_t ProcNo;
  uint32_t Reserved;
  void* Instance;
  void* Code;
};
struct TPSReturnAddress {
  TPSInternalProcRec* Proc;
  uint32_t Position;
  int32_t StackBase;
};
inline constexpr uintptr_t kPSOwnedCopy = ~uintptr_t(0);

// Counted blocks {reference count, length, elements}: dynamic array storage
// and the heap copies of pointers. Hold adds a reference, Release drops one
// and frees the block (finalising its elements) with the last.
uint8_t* PSHoldNew(const TPSTypeRec* elemType);  // one initialised element
void PSHoldAddRef(uint8_t* data);
void PSHoldRelease(uint8_t* data, const TPSTypeRec* elemType);

// The pointer's target, or nullptr when it is nil or its stack cell is gone.
void* PSPointerTarget(const TPSPointerValue& p);

bool NeedsFinalization(const TPSTypeRec* type);
void InitValue(void* value, const TPSTypeRec* type);
void FinalizeValue(void* value, const TPSTypeRec* type);
void* NewHeapValue(const TPSTypeRec* type);
void FreeHeapValue(void* value, const TPSTypeRec* type);
TPSTypedCell* NewTypedCell(TPSTypeRec* type);
void FreeTypedCell(TPSTypedCell* cell);
// Copies count consecutive values; false on failure (never raises).
bool CopyValues(void* dst, const void* src, int32_t count, const TPSTypeRec* type);
bool CopyRecordFields(void* dst, const void* src, const TPSTypeRec_Record* type);

// Dynamic arrays (value = the 8-byte slot). A type that is not tcArray raises
// "Invalid array". SetLength raises "Out of memory" past kPSMaxArrayBytes.
int32_t DynArrayLength(const void* value, const TPSTypeRec* type);
void DynArraySetLength(void* value, const TPSTypeRec* type, int32_t newLength);
// Address of the first element, nullptr for the empty array.
inline uint8_t* DynArrayData(const void* value) { return PSLoad<uint8_t*>(value); }
// Reference count of the array's block, 0 for the empty array.
int32_t DynArrayRefCount(const void* value);

// Whether a type code is an integer of 8, 16 or 32 bits, the values a
// conditional jump and SetFlag test; and such a value's bits at its width.
inline bool PSIsOrdinal32(uint8_t c) {
  return c == tcU8 || c == tcS8 || c == tcU16 || c == tcS16 || c == tcU32 || c == tcS32;
}
inline uint32_t PSOrdinal32Bits(const uint8_t* p, uint8_t c) {
  switch (c) {
    case tcU8: case tcS8: return PSLoad<uint8_t>(p);
    case tcU16: case tcS16: return PSLoad<uint16_t>(p);
    default: return PSLoad<uint32_t>(p);
  }
}

// Typed getters: raise EPSNativeError("Type Mismatch") for a type they do not
// take; a tcPointer value is read through its target.
uint32_t GetValueUInt(const void* value, const TPSTypeRec* type);
int32_t GetValueInt(const void* value, const TPSTypeRec* type);
int64_t GetValueInt64(const void* value, const TPSTypeRec* type);
long double GetValueReal(const void* value, const TPSTypeRec* type);
int64_t GetValueCurrency(const void* value, const TPSTypeRec* type);
std::string GetValueAnsiString(const void* value, const TPSTypeRec* type);
std::u16string GetValueWideString(const void* value, const TPSTypeRec* type);
std::u16string GetValueUnicodeString(const void* value, const TPSTypeRec* type);

// Typed setters: false for a type they do not take; they never raise.
bool SetValueUInt(void* value, const TPSTypeRec* type, uint32_t v);
bool SetValueInt(void* value, const TPSTypeRec* type, int32_t v);
bool SetValueInt64(void* value, const TPSTypeRec* type, int64_t v);
bool SetValueReal(void* value, const TPSTypeRec* type, long double v);
bool SetValueAnsiString(void* value, const TPSTypeRec* type, std::string_view v);
bool SetValueWideString(void* value, const TPSTypeRec* type, std::u16string_view v);
bool SetValueUnicodeString(void* value, const TPSTypeRec* type, std::u16string_view v);

// A typed value as a Variant (dst is replaced); false for types without a
// Variant form (records, sets, classes, procedure pointers, ...) and for
// arrays of more than kPSMaxVariantElements elements in all.
bool ValueToVariant(const void* value, const TPSTypeRec* type, TPSVariant& dst);

// Byte-wise set helpers over n bytes.
void SetUnion(uint8_t* a, const uint8_t* b, int32_t n);
void SetDifference(uint8_t* a, const uint8_t* b, int32_t n);
void SetIntersection(uint8_t* a, const uint8_t* b, int32_t n);
bool SetIsSubset(const uint8_t* a, const uint8_t* b, int32_t n);
bool SetEquals(const uint8_t* a, const uint8_t* b, int32_t n);
bool SetHasElement(uint32_t i, const uint8_t* set);

// Padding of the standard routines; never cut.
std::string PadLeft(std::string_view text, int32_t n);
std::string PadZero(std::string_view text, int32_t n);
std::string PadRight(std::string_view text, int32_t n);
std::u16string PadLeftWide(std::u16string_view text, int32_t n);
std::u16string PadZeroWide(std::u16string_view text, int32_t n);
std::u16string PadRightWide(std::u16string_view text, int32_t n);

// ---------------------------------------------------------------------------
// Procedure records and the executor's tables

// Native handler of external procedures.
using TPSProcHandler = bool (*)(TPSExec* caller, TPSExternalProcRec* proc, TPSStack* globals,
                                TPSStack* stack);

class TPSProcRec {
 public:
  virtual ~TPSProcRec() = default;
  bool IsExternal() const { return external_; }
  TPSRuntimeAttributes Attributes;

 protected:
  explicit TPSProcRec(bool external) : external_(external) {}

 private:
  bool external_;
};

// A procedure's byte code translated once for the interpreter's loop: one
// entry per instruction with its operands resolved (variable numbers split
// into globals and frame offsets, plain immediates decoded, jump targets as
// entry numbers). Every entry keeps its byte position, so errors, positions
// and the step hook see the byte code; an instruction without a translated
// form, or one whose operands turn out at run time to be other than its
// translated form takes, runs through the byte-code path.
struct TPSDecodedOperand {
  uint8_t Kind = 0;    // TPSDecodedOperandKind
  bool S32 = false;    // a value of a fixed place whose type is Int32
  uint32_t Index = 0;  // global number or frame offset
  TPSTypeRec* Type = nullptr;  // the type of an immediate or of a global that is no pointer
  uint8_t* Ptr = nullptr;      // where that value is (the global's cell lives as long as the code)
  alignas(8) uint8_t Imm[8] = {};
};
struct TPSDecodedInstr {
  uint8_t Handler = 0;  // the loop's form of the instruction
  uint8_t Sub = 0;      // operator, flag inversion
  uint32_t Pos = 0;     // byte position of the opcode
  uint32_t Next = 0;    // byte position after the instruction
  int32_t Target = -1;  // entry a jump goes to; -1: through the byte-code path
  const TPSDecodedInstr* To = nullptr;  // that entry (the entries never move once made)
  void* Ref = nullptr;  // type record or procedure the instruction names
  TPSDecodedOperand A, B, C;
};
// The plain-frame form of a procedure whose every reachable entry works on
// Int32 (and Boolean) values of statically known places: one Int32 value
// parameter, an Int32 var parameter (a function's Result), Int32 and Boolean
// temporaries. Such procedures, called through the call entry of one Int32
// argument, keep their frames as plain 32-bit slots; the typed cells are made
// (exactly as the typed path would have them) only when an instruction needs
// the byte-code path.
struct TPSFastCode;
struct TPSFastOperand {
  int32_t Slot = 0;  // >= 0: frame slot (0 the argument); -1: the var parameter's target; -2: Ptr
  uint8_t* Ptr = nullptr;  // an Int32 immediate or global
  TPSTypeRec* Type = nullptr;  // a global's type (its references say it)
  uint8_t Base = 0;            // 0: the frame's slots, 1: the var parameter's target, 2: none
  intptr_t Offset = 0;         // from that base (Ptr itself with none)
  bool Constant = false;       // an immediate: Ptr's value never changes
};
struct TPSFastOp {
  mutable const void* Label = nullptr;  // where the loop runs it, once it has run
  uint8_t Kind = 0;  // 0: not reached
  uint8_t Sub = 0;   // operator
  uint8_t Sub2 = 0;  // second operator; flag inversion; the branch sense
  // A comparison's outcome for less, equal and greater (bits 0 to 2): its
  // result, and the flag it sets or the condition on which it jumps.
  uint8_t Result = 0;
  uint8_t Taken = 0;
  uint32_t Depth = 0;  // temporaries above the frame where it starts
  int32_t Need = 0;    // typed-stack bytes its push (a call: its frame) must find room for
  // A call's argument as its first operand plus this, when its operator
  // adds or subtracts an immediate.
  int32_t Imm = 0;
  bool SafeDivisor = false;  // divides by an immediate that cannot fail
  const TPSFastOp* Next = nullptr;
  const TPSFastOp* Target = nullptr;
  TPSTypeRec* Type = nullptr;  // the type it pushes
  TPSInternalProcRec* Callee = nullptr;
  uint32_t CallNext = 0;  // byte position after the Call
  // The callee's plain-frame form, as looked up in run CalleeRun.
  mutable TPSFastCode* CalleeCode = nullptr;
  mutable uint64_t CalleeRun = 0;
  TPSFastOperand A, B, C, R;
};
struct TPSFastCode {
  std::vector<TPSFastOp> Ops;        // one per entry
  std::vector<uint32_t> ShapeAt;     // each reached entry's first temporary type in Shapes
  std::vector<TPSTypeRec*> Shapes;   // the temporaries' types, bottom first
  uint32_t MaxDepth = 0;
  // Some entry reads the argument or the var parameter: the procedure runs
  // in plain frames only through the call entry that provides them.
  bool UsesFrameBelow = false;
  bool Threaded = false;  // every entry's Label is set
};
struct TPSDecodedCode {
  const uint8_t* Base = nullptr;  // the code it was made from
  uint32_t Length = 0;
  std::vector<TPSDecodedInstr> Instr;
  std::vector<int32_t> IndexOf;  // byte position -> entry, -1 inside or past one
  int8_t FastState = -1;  // -1 not yet looked at, 0 no plain-frame form, 1 made, 2 being made
  std::unique_ptr<TPSFastCode> Fast;
};

class TPSInternalProcRec : public TPSProcRec {
 public:
  TPSInternalProcRec() : TPSProcRec(false) {}
  const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(Code.data()); }
  uint32_t Length() const { return static_cast<uint32_t>(Code.size()); }
  std::string Code;  // a private copy of the byte code
  std::unique_ptr<TPSDecodedCode> Decoded;  // made from Code when it first runs
  uint32_t ExportNameHash = 0;
  std::string ExportDecl;
  std::string ExportName;
};

class TPSExternalProcRec : public TPSProcRec {
 public:
  TPSExternalProcRec() : TPSProcRec(true) {}
  void* Ext1 = nullptr;
  void* Ext2 = nullptr;
  std::string Name;
  TPSProcHandler ProcPtr = nullptr;
  std::string Decl;
};

struct TPSExportedVar {
  std::string FName;
  uint32_t FNameHash;
  int32_t FVarNo;  // the global variable it names
};

// One active try frame.
struct TPSExceptionHandler {
  TPSInternalProcRec* CurrProc = nullptr;  // nil: the marker where native code entered
  int32_t BasePtr = -1;
  uint32_t StackSize = 0;
  int32_t FinallyOffset = -1;
  int32_t ExceptOffset = -1;
  int32_t Finally2Offset = -1;
  int32_t EndOfBlock = -1;
  // Position of the OpReturn whose Exit entered this frame's finally part, -1
  // when none: kept with the frame so that calls made inside the finally part
  // cannot drop it, and gone with the frame when an error leaves the part.
  int64_t PendingReturn = -1;
  uint8_t ExceptionData = erNoError;
  std::exception_ptr ExceptionObject;
  std::string ExceptionParam;
};

struct TPSNativeEntry;
using TPSNativeRelease = void (*)(TPSExec* exec, TPSNativeEntry* entry);

struct TPSNativeEntry {
  std::string Name;  // upper case, at most 255 characters
  uint32_t NameHash;
  TPSProcHandler ProcPtr;
  TPSNativeRelease FreeProc;
  void* Ext1;
  void* Ext2;
  // Routines registered through typed adapters bind only to imports whose
  // mode string is the adapter's.
  bool CheckSignature = false;
  std::string Signature;
};

using TPSSpecialHandler = bool (*)(TPSExec* exec, TPSExternalProcRec* proc, void* tag);
struct TSpecialProc {
  TPSSpecialHandler P;
  uint32_t NameHash;
  std::string Name;  // empty matches every import
  void* Tag;
};

using TPSAttributeHandlerProc = bool (*)(TPSExec* exec, const std::string& name,
                                         TPSRuntimeAttribute* attr);
struct TPSAttributeHandler {
  std::string FAttributeName;
  uint32_t FAttributeNameHash;
  TPSAttributeHandlerProc FHandler;
};

using TPSResourceRelease = void (*)(TPSExec* exec, void* data);
struct TPSResource {
  TPSResourceRelease Proc;
  void* P;
};

// What the executor needs of run-time classes: membership and interfaces of
// native objects. The class importer supplies it; without one, no object is
// an instance of any class and none has an interface.
class TPSClassResolver {
 public:
  virtual ~TPSClassResolver() = default;
  virtual bool IsInstanceOf(void* object, const std::string& className) = 0;
  virtual TPSUnknown* QueryInterface(void* object, const TPSGuid& iid) = 0;
};

using TPSOnError = std::function<void(TPSExec* exec, uint8_t code, const std::string& param,
                                      int32_t pos, int32_t procNo,
                                      const std::exception_ptr& object)>;
using TPSOnStep = std::function<void(TPSExec* exec)>;
using TPSNotificationHook =
    std::function<void(TPSExec* exec, const std::string& name, TPSVariant& value)>;

// ---------------------------------------------------------------------------
// Instruction set

// The compiler names a few of these too: the machine keeps its own in psvm.
namespace psvm {
enum TPSOpcode : uint8_t {
  OpAssign = 0, OpCalculate = 1, OpPush = 2, OpPushReference = 3, OpPop = 4, OpCall = 5,
  OpJump = 6, OpJumpIfTrue = 7, OpJumpIfFalse = 8, OpReturn = 9, OpPushType = 11,
  OpCompare = 12, OpCallPointer = 13, OpSetPointer = 14, OpBoolNot = 15, OpNegate = 16,
  OpSetFlag = 17, OpJumpIfFlag = 18, OpPushExceptionFrame = 19, OpPopExceptionFrame = 20,
  OpBitNot = 21, OpPointToCopy = 22, OpIncrement = 23, OpDecrement = 24, OpPopJump = 25,
  OpPop2Jump = 26, OpNop = 255,
};
enum TPSOperandKind : uint8_t {
  OperandVariable = 0, OperandImmediate = 1, OperandConstIndex = 2, OperandVarIndex = 3,
};
enum TPSExBlock : uint8_t {
  ExBlockTry = 0, ExBlockFinally = 1, ExBlockExcept = 2, ExBlockSecondFinally = 3,
};
}  // namespace psvm

// The Integer arithmetic of OpCalculate, which every way of running does
// itself: false where the general routine runs instead (another operator,
// or a division it raises an error for).
[[gnu::always_inline]] inline bool PSInt32Calculate(uint8_t op, int32_t x, int32_t y, int32_t& r) {
  const uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
  switch (op) {
    case ocAdd: r = static_cast<int32_t>(ux + uy); return true;
    case ocSub: r = static_cast<int32_t>(ux - uy); return true;
    case ocMul: r = static_cast<int32_t>(ux * uy); return true;
    case ocAnd: r = x & y; return true;
    case ocOr: r = x | y; return true;
    case ocXor: r = x ^ y; return true;
    case ocDiv:
    case ocMod:
      if (y == 0 || (y == -1 && x == INT32_MIN)) return false;
      r = op == ocDiv ? x / y : x % y;
      return true;
    default:
      return false;
  }
}
// An ordered comparison of two numbers; the operator is one of
// ccGreaterEqual to ccEqual.
template <typename T>
inline bool PSOrdered(T a, T b, uint8_t op) {
  switch (op) {
    case ccGreaterEqual: return a >= b;
    case ccLessEqual: return a <= b;
    case ccGreater: return a > b;
    case ccLess: return a < b;
    case ccNotEqual: return a != b;
    default: return a == b;
  }
}

// Variable references of operands: globals below, frame-relative above.
inline constexpr uint32_t kPSGlobalLimit = 0x40000000;
inline constexpr uint32_t kPSFrameBase = 0x60000000;

// A decoded operand: the value's address and type. Hold and HoldType name
// the counted block the value lies in; StackIndex the run-time stack cell
// (-1 when none), so that a pointer made to it can tell when it is gone.
// An immediate of a plain type lives in Buf; one that needs finalising (a
// string) in a cell of TempStack until the end of the instruction.
struct TPSOperand {
  uint8_t* Data;
  TPSTypeRec* Type;
  bool Temp;
  uint8_t* Hold;
  const TPSTypeRec* HoldType;
  int32_t StackIndex;
  alignas(8) uint8_t Buf[24];
};

// A script procedure as a method that native code calls: the executor and
// the procedure number. {nullptr, 0} is nil.
struct TPSMethod {
  TPSExec* Exec = nullptr;
  int32_t ProcNo = 0;
  explicit operator bool() const { return Exec != nullptr; }
};

// One element of an open array of constants as a C function receives it
// (an open-array argument whose elements are references to values of any
// type): the value, then its kind. Numbers are sign- or zero-extended to 32
// bits, characters are their code; reals (as long double) and Int64 are the
// address of a copy, strings the address of NUL-terminated characters, a
// Variant its address, an object or interface the reference. For a var
// argument, changed numbers, reals, characters and strings are copied back.
struct TPSConstElement {
  uint64_t Value;
  uint8_t Kind;
  uint8_t Reserved[7];
};
enum : uint8_t {
  ckInteger = 0, ckChar = 2, ckExtended = 3, ckNil = 5, ckPChar = 6, ckObject = 7,
  ckWideChar = 9, ckString = 11, ckVariant = 13, ckInterface = 14, ckWideString = 15, ckInt64 = 16,
};

// One argument of a native call: the value's address and type (a var
// parameter's target), and whether the routine takes it by reference.
struct TPSNativeArgument {
  void* Value = nullptr;
  const TPSTypeRec* Type = nullptr;
  bool ByRef = false;
};
// The argument of a stack cell; a pointer cell yields its target.
TPSNativeArgument MakeNativeArgument(TPSTypedCell* cell, bool byRef);

// ---------------------------------------------------------------------------
// The executor

class TPSExec {
 public:
  TPSExec();
  virtual ~TPSExec();
  TPSExec(const TPSExec&) = delete;
  TPSExec& operator=(const TPSExec&) = delete;

  virtual void StepHook();
  virtual bool ResolveImport(std::string_view name, TPSExternalProcRec* proc);
  virtual void ThrowError(int32_t procNo, int32_t pos, uint8_t code, std::string_view param,
                          std::exception_ptr object);
  // Loads an image; true on success, false with ErrorCode set (and the
  // executor empty) on failure.
  virtual bool LoadData(std::string_view image);
  virtual void Clear();
  virtual void ResetGlobals();
  virtual void Stop();
  virtual void Pause();

  // Runs the main procedure of a loaded image, or resumes a paused machine;
  // true when the run ended without an error.
  bool Run();
  // Runs one procedure with its arguments (the last declared first, then the
  // result cell); every cell is passed by reference.
  bool RunProc(const std::vector<TPSTypedCell*>& args, int32_t procNo);
  // Decodes the operand at Position (false: an error has been raised).
  bool ReadOperand(TPSOperand& op, bool deref);
  // Whether the step routine is called before each instruction; an executor
  // that overrides StepHook overrides this too.
  virtual bool HasStepHook() const { return static_cast<bool>(OnStep); }

  // Method pointers of script procedures (nil for an unknown name, 0 and -1).
  TPSMethod GetProcedureAsMethod(std::string_view name);
  TPSMethod ProcAsMethod(int32_t procNo);
  // The procedure number of a method of this executor, 0 otherwise.
  int32_t MethodToScriptProc(const TPSMethod& m) const {
    return m.Exec == this ? m.ProcNo : 0;
  }
  // Pushes a marker frame so that an error inside a procedure that native code
  // runs comes back to it; the result tells EndNativeEntry what to remove.
  size_t BeginNativeEntry();
  void EndNativeEntry(size_t marker);
  // Raises the pending error of a procedure run from native code as
  // EPSException with the error's text.
  [[noreturn]] void RaisePendingError();

  // The export declaration of a script procedure as types: the result (nil
  // for none) and each parameter with its by-reference flag; false when the
  // number is no script procedure or the declaration names a missing type.
  bool ProcSignature(int32_t procNo, TPSTypeRec*& result,
                     std::vector<std::pair<TPSTypeRec*, bool>>& params) const;

  // Calls a C function at address with the script's arguments laid out for
  // the C convention (conventions 0 to 3; 4 is refused), the instance (when
  // not nil) first, and stores its result. False, without a call and without
  // an error, when an argument or the result has no C form. A script
  // procedure passed as a procedure pointer becomes a C function for the
  // call; an error inside it comes back as EPSException once the C function
  // has returned.
  bool CallNative(void* instance, void* address, TPSNativeArgument* result,
                  const std::vector<TPSNativeArgument>& args, uint8_t convention);

  // Pushes a new cell on Stack; past StackLimit raises erOutOfMemory and
  // returns nullptr.
  TPSTypedCell* PushStack(TPSTypeRec* type);

  void RaiseCodeEx(uint8_t code, std::string_view param, std::exception_ptr object);
  void RaiseCode(uint8_t code) { RaiseCodeEx(code, std::string_view(), nullptr); }
  void RaiseCodeParam(uint8_t code, std::string_view param) { RaiseCodeEx(code, param, nullptr); }
  // Turns a native exception caught inside the machine into a run-time error.
  void RaiseNativeException(std::exception_ptr e);
  // Copies n bytes of the current procedure's code at Position; false when
  // fewer remain.
  bool ReadCode(void* dst, uint32_t n);
  // Makes proc current with its code as CodeBase and CodeLength.
  void SetCurrentProcCode(TPSInternalProcRec* proc);

  TPSNativeEntry* AddNativeEntry(std::string_view name, TPSProcHandler proc, void* ext1,
                                 void* ext2);
  // The standard routines (called by the constructor) and the "intf" import.
  void RegisterStandardProcs();
  void AddInterfaceImports();
  void AddSpecialImport(std::string_view name, TPSSpecialHandler handler, void* tag);
  void* FindSpecialImportTag(TPSSpecialHandler handler) const;
  void AddAttributeHandler(std::string_view name, TPSAttributeHandlerProc handler);
  int32_t AddResource(TPSResourceRelease proc, void* data);
  void DeleteResource(void* data);
  void* FindResourceData(TPSResourceRelease proc) const;

  // Look-ups.
  TPSProcRec* GetProcedure(int32_t no) const {
    return static_cast<uint32_t>(no) < Procs.size() ? Procs[no].get() : nullptr;
  }
  int32_t GetProcedureCount() const { return static_cast<int32_t>(Procs.size()); }
  int32_t FindProc(std::string_view name) const;
  TPSTypeRec* GetType(int32_t no) const {
    return static_cast<uint32_t>(no) < Types.size() ? Types[no].get() : nullptr;
  }
  int32_t GetTypeCount() const { return static_cast<int32_t>(Types.size()); }
  TPSTypeRec* FindTypeOfCode(int32_t start, uint8_t baseType, int32_t* number = nullptr) const;
  TPSTypeRec* GetTypeOfCode(uint8_t baseType) const { return FindTypeOfCode(0, baseType); }
  // Global variable number of the exported variable of that name, -1 when none.
  int32_t FindVariable(std::string_view name) const;
  TPSTypedCell* GetGlobalVariable(int32_t index) const { return Globals.GetItem(index); }
  int32_t GetGlobalVariableCount() const { return Globals.Count(); }

  // Object handles of tcClass values: 0 is nil; a handle whose object was
  // released resolves to nullptr.
  uint32_t ObjectToHandle(void* object);
  void* HandleToObject(uint32_t handle) const;
  void ReleaseObject(void* object);

  // Assignment, calculation and comparison. Each raises its own run-time
  // error (RaiseCode / RaiseCodeEx) and returns false on failure.
  bool AssignValue(void* dst, const void* src, const TPSTypeRec* dstType,
                   const TPSTypeRec* srcType);
  bool Calculate(void* dst, const void* src, const TPSTypeRec* dstType,
                 const TPSTypeRec* srcType, uint8_t op);
  bool Compare(const void* left, const void* right, void* result, const TPSTypeRec* leftType,
               const TPSTypeRec* rightType, const TPSTypeRec* resultType, uint8_t op);
  bool IsInstanceOf(uint32_t handle, const TPSTypeRec* classType);
  bool VariantArrayToDynArray(void* value, const TPSVariant& src, const TPSTypeRec* arrayType);
  bool StoreBoolean(bool b, void* result, const TPSTypeRec* resultType);

  // Fields, in the order the machine's Parts name them.
  uint8_t CondFlag = 0;
  bool ClearGlobalsAfterRun = false;
  TPSOnError OnError;
  std::unique_ptr<TPSTypeRec> ReturnAddressType;
  std::unique_ptr<TPSTypeRec> VariantType;
  std::unique_ptr<TPSTypeRec_Array> VariantArrayType;
  std::vector<TPSAttributeHandler> AttributeHandlers;
  std::vector<std::unique_ptr<TPSExceptionHandler>> ExceptionHandlers;
  std::vector<TPSResource> Resources;
  std::vector<TPSExportedVar> ExportedVars;
  std::vector<std::unique_ptr<TPSTypeRec>> Types;
  std::vector<std::unique_ptr<TPSProcRec>> Procs;
  TPSStack Globals;
  TPSStack TempStack;
  TPSStack Stack;
  int32_t MainProcNo = 0;
  uint8_t Status = esEmpty;
  TPSInternalProcRec* CurrentProc = nullptr;
  const uint8_t* CodeBase = nullptr;
  uint32_t CodeLength = 0;
  uint32_t Position = 0;
  int32_t FrameBase = -1;
  TPSOnStep OnStep;
  std::vector<TSpecialProc> SpecialImports;
  std::vector<std::unique_ptr<TPSNativeEntry>> NativeEntries;
  std::exception_ptr ExceptionObject;
  int32_t ExceptionProcNo = -1;
  int32_t ExceptionPos = -1;
  uint8_t ErrorCode = erNoError;
  std::string ErrorParam;
  bool AllowNilObjects = false;
  TPSClassResolver* ClassResolver = nullptr;  // not owned
  // Largest number of bytes the run-time stack may hold: endless recursion
  // ends the script with erOutOfMemory, not the program.
  int64_t StackLimit = int64_t(64) << 20;
  // False runs every call in typed frames: no procedure's plain-frame form is
  // made. A run gives the same results either way; tests compare the two.
  bool PlainFrames = true;
  // Hooks of notification variants; none is set by default.
  TPSNotificationHook NotificationGetHook;
  TPSNotificationHook NotificationSetHook;

 private:
  bool LoadImage(std::string_view image);
  struct RunState {
    uint8_t Entry;  // status the machine returns to at the end
  };
  bool Step(RunState& rs);
  bool CallProcedure(TPSProcRec* proc);
  bool CallExternal(TPSExternalProcRec* proc);
  bool DoReturn(RunState& rs, uint32_t opPos);
  bool DoPopExceptionFrame();
  bool DoPushExceptionFrame();
  bool ReadImmediate(TPSOperand& op);
  bool ReadOperandFast(TPSOperand& op, bool deref);
  // The operand an instruction writes to (followed when a pointer): a
  // temporary there raises erInvalidOpcodeParameter.
  bool ReadTargetOperand(TPSOperand& op);
  // The translated form of a procedure's code, made when missing or when the
  // code changed since.
  TPSDecodedCode* DecodedOf(TPSInternalProcRec* proc);
  void DecodeProc(TPSInternalProcRec* proc);
  // Runs translated instructions from Position until one needs the byte-code
  // path; Position is then that instruction's.
  void RunDecoded();
  // The plain-frame form, nullptr when the procedure has none.
  TPSFastCode* FastCodeOf(TPSInternalProcRec* proc, TPSDecodedCode* dc);
  // Runs a call of a procedure with a plain-frame form (its argument and
  // reference not pushed yet) until it returns (true: the stack as before,
  // the result written) or an instruction needs the byte-code path (false:
  // the frames made as typed cells, Position at that instruction).
  bool RunFast(TPSInternalProcRec* callee, TPSDecodedCode* cd, TPSTypeRec* argType,
               uint32_t arg, const TPSPointerValue& ref, uint32_t returnPos);
  // The same for the procedure that has just become CurrentProc, its frame
  // holding nothing above the return address (a call without arguments,
  // or a run's first procedure): true when it reached its outermost Return
  // with no temporary left, whose entry is then in exitEntry (the typed path
  // returns); false as RunFast.
  bool RunFastBare(TPSDecodedCode* cd, uint32_t& exitEntry);
  bool RunFastFrom(TPSInternalProcRec* callee, TPSDecodedCode* cd, TPSTypeRec* argType,
                   uint32_t arg, const TPSPointerValue& ref, uint32_t returnPos, bool bare,
                   uint32_t* exitEntry);
  struct TFastFrame {
    TPSInternalProcRec* Proc;
    TPSFastCode* Code;
    uint32_t Base;         // slot of the argument
    TPSTypeRec* ArgType;
    int32_t RefSlot;       // the var parameter's slot, -1 when outside the frames
    int32_t RefPv;         // the reference the typed path holds to an outside one (fastRefs_)
    bool OwnsPv;
    bool Bare;             // the outermost frame of RunFastBare: its cells below are typed
    uint32_t ReturnPos;    // caller's byte position after the Call
    int32_t* RefPtr;       // the var parameter's target
    // The caller's state, given back by the return: it resumes after the
    // call with the temporaries the call found.
    int64_t Room;          // the typed stack's room left before the frame
    const TPSFastOp* Call;
  };
  void MaterializeFast(const TPSFastOp* at, size_t count, size_t slotCount);
  std::unique_ptr<int32_t[]> fastSlots_;
  size_t fastSlotCap_ = 0;
  std::unique_ptr<TFastFrame[]> fastFrames_;
  size_t fastFrameCap_ = 0;
  std::vector<TPSPointerValue> fastRefs_;
  uint64_t fastRun_ = 0;  // counts the runs in plain frames
  // Reads v from the code at Position; where the code ends first, raises
  // erOutOfRange and leaves Position.
  template <class T>
  bool ReadCodeOrRaise(T& v) {
    if (uint64_t(CodeLength) < uint64_t(Position) + sizeof v) {
      RaiseCode(erOutOfRange);
      return false;
    }
    std::memcpy(&v, CodeBase + Position, sizeof v);
    Position += sizeof v;
    return true;
  }
  TPSTypedCell* ResolveVar(uint32_t v, TPSOperand& op);
  bool ReraiseRecorded();

  struct ObjectSlot {
    void* object = nullptr;
    uint8_t generation = 0;
  };
  TPSTypeRec* pointerType_ = nullptr;  // first pointer type of the image
  uint32_t raiseCount_ = 0;            // errors raised so far
  int32_t runDepth_ = 0;               // runs in progress (nested by RunProc)
  std::vector<ObjectSlot> objects_;
  std::vector<uint32_t> freeObjects_;
  std::unordered_map<void*, uint32_t> objectHandles_;
  // The C call descriptions CallNative has prepared, one per convention and
  // signature (result and argument kinds, packed as bytes), kept for the
  // executor's life: a library routine is described once, not per call.
  const syscallform_t* NativeForm(uint8_t convention, sysffikind_t result, const sysffikind_t* args,
                                  size_t count);
  struct TNativeFormFree {
    void operator()(syscallform_t* form) const;
  };
  std::unordered_map<std::string, std::unique_ptr<syscallform_t, TNativeFormFree>> nativeForms_;
};

// ---------------------------------------------------------------------------
// Native routines through typed adapters, and script procedures called from
// C++. A C++ parameter T& is a var parameter; a leading TPSExec* parameter
// receives the calling executor and is no script parameter. The supported
// C++ types are bool, char, char16_t, the integers, float, double, long
// double, std::string and std::u16string; the script's value is converted
// with the typed getters and setters, and a cell of a type they do not take
// fails the call ("Type Mismatch").

// Mode string of a signature: 1 when it returns a value, then 1 per var
// parameter and 0 per value parameter.
std::string PSModeString(bool hasResult, const std::vector<bool>& byRef);

namespace psadapt {

template <typename T>
inline constexpr bool kIsVar = std::is_lvalue_reference_v<T> &&
                               !std::is_const_v<std::remove_reference_t<T>>;
template <typename T>
using Bare = std::remove_cvref_t<T>;
template <typename T>
inline constexpr bool kAlwaysFalse = false;

template <typename T>
T Get(const void* d, const TPSTypeRec* t) {
  if constexpr (std::is_same_v<T, bool>) return GetValueUInt(d, t) != 0;
  else if constexpr (std::is_same_v<T, char>) return static_cast<char>(GetValueUInt(d, t));
  else if constexpr (std::is_same_v<T, char16_t>) return static_cast<char16_t>(GetValueUInt(d, t));
  else if constexpr (std::is_integral_v<T> && sizeof(T) == 8) return static_cast<T>(GetValueInt64(d, t));
  else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) return static_cast<T>(GetValueUInt(d, t));
  else if constexpr (std::is_integral_v<T>) return static_cast<T>(GetValueInt(d, t));
  else if constexpr (std::is_floating_point_v<T>) return static_cast<T>(GetValueReal(d, t));
  else if constexpr (std::is_same_v<T, std::string>) return GetValueAnsiString(d, t);
  else if constexpr (std::is_same_v<T, std::u16string>) return GetValueUnicodeString(d, t);
  else static_assert(kAlwaysFalse<T>, "no script form for this C++ type");
}

template <typename T>
bool Set(void* d, const TPSTypeRec* t, const T& v) {
  if constexpr (std::is_same_v<T, bool>) return SetValueUInt(d, t, v ? 1 : 0);
  else if constexpr (std::is_same_v<T, char>) return SetValueUInt(d, t, static_cast<uint8_t>(v));
  else if constexpr (std::is_same_v<T, char16_t>) return SetValueUInt(d, t, v);
  else if constexpr (std::is_integral_v<T>) return SetValueInt64(d, t, static_cast<int64_t>(v));
  else if constexpr (std::is_floating_point_v<T>) return SetValueReal(d, t, v);
  else if constexpr (std::is_convertible_v<const T&, std::string_view>) return SetValueAnsiString(d, t, v);
  else if constexpr (std::is_convertible_v<const T&, std::u16string_view>)
    return SetValueUnicodeString(d, t, v);
  else static_assert(kAlwaysFalse<T>, "no script form for this C++ type");
}

// A var parameter arrives as a pointer cell to the caller's variable.
inline void VarTarget(TPSTypedCell* c, void*& d, const TPSTypeRec*& t) {
  if (c->FType->BaseType != tcPointer) throw EPSNativeError(kPSTypeMismatchText);
  TPSPointerValue p = PSLoad<TPSPointerValue>(c->Data());
  d = PSPointerTarget(p);
  t = p.TargetType;
  if (!d || !t) throw EPSNativeError(kPSTypeMismatchText);
}

template <typename P>
Bare<P> ReadParam(TPSTypedCell* c) {
  if constexpr (kIsVar<P>) {
    void* d;
    const TPSTypeRec* t;
    VarTarget(c, d, t);
    return Get<Bare<P>>(d, t);
  } else {
    return Get<Bare<P>>(c->Data(), c->FType);
  }
}

template <typename P>
void WriteBack(TPSTypedCell* c, const Bare<P>& v) {
  if constexpr (kIsVar<P>) {
    void* d;
    const TPSTypeRec* t;
    VarTarget(c, d, t);
    if (!Set<Bare<P>>(d, t, v)) throw EPSNativeError(kPSTypeMismatchText);
  }
}

// The heap half of a registered routine: what to call.
struct TBinding {
  virtual ~TBinding() = default;
};
template <typename C>
struct TBound : TBinding {
  explicit TBound(C c) : call(std::move(c)) {}
  C call;
};

inline void FreeBinding(TPSExec*, TPSNativeEntry* e) { delete static_cast<TBinding*>(e->Ext1); }

template <typename R, typename... P>
struct TAdapter {
  static constexpr int32_t kParams = static_cast<int32_t>(sizeof...(P));
  static constexpr bool kResult = !std::is_void_v<R>;

  static std::string Mode() { return PSModeString(kResult, {kIsVar<P>...}); }

  template <typename C>
  static bool Handler(TPSExec* exec, TPSExternalProcRec* proc, TPSStack*, TPSStack* st) {
    // Only what the declaration promised is read, and only when it is there.
    if (st->Count() < kParams + (kResult ? 1 : 0)) return false;
    auto* b = static_cast<TBound<C>*>(proc->Ext1);
    return Invoke(exec, b->call, st, std::index_sequence_for<P...>{});
  }

  template <typename C, size_t... I>
  static bool Invoke(TPSExec* exec, C& call, TPSStack* st, std::index_sequence<I...>,
                     int32_t skip = 0) {
    const int32_t first = (kResult ? -2 : -1) - skip;
    TPSTypedCell* cells[kParams + 1] = {st->GetItem(st->Count() + first - int32_t(I))..., nullptr};
    std::tuple<Bare<P>...> vals{ReadParam<P>(cells[I])...};
    if constexpr (kResult) {
      R r = call(exec, std::get<I>(vals)...);
      (WriteBack<P>(cells[I], std::get<I>(vals)), ...);
      TPSTypedCell* rc = st->GetItem(st->Count() - 1);
      if (!Set<Bare<R>>(rc->Data(), rc->FType, r)) throw EPSNativeError(kPSTypeMismatchText);
    } else {
      call(exec, std::get<I>(vals)...);
      (WriteBack<P>(cells[I], std::get<I>(vals)), ...);
    }
    (void)cells;
    return true;
  }

  // A constructor: its result is an object handle for the result cell.
  template <typename C, size_t... I>
  static bool InvokeStore(TPSExec* exec, C& call, TPSStack* st, std::index_sequence<I...>,
                          int32_t skip) {
    const int32_t first = -2 - skip;
    TPSTypedCell* cells[kParams + 1] = {st->GetItem(st->Count() + first - int32_t(I))..., nullptr};
    std::tuple<Bare<P>...> vals{ReadParam<P>(cells[I])...};
    (void)cells;
    uint32_t handle = call(exec, std::get<I>(vals)...);
    TPSTypedCell* rc = st->GetItem(st->Count() - 1);
    void* d = rc->Data();
    const TPSTypeRec* t = rc->FType;
    if (t->BaseType == tcPointer) VarTarget(rc, d, t);
    if (t->BaseType != tcClass) throw EPSNativeError(kPSTypeMismatchText);
    PSStore<uint32_t>(d, handle);
    return true;
  }
};

template <typename R, typename... P, typename C>
TPSNativeEntry* Register(TPSExec& exec, std::string_view name, C call) {
  using Ad = TAdapter<R, P...>;
  auto* b = new TBound<C>(std::move(call));
  TPSNativeEntry* e = exec.AddNativeEntry(name, &Ad::template Handler<C>, b, nullptr);
  e->FreeProc = FreeBinding;
  e->CheckSignature = true;
  e->Signature = Ad::Mode();
  return e;
}

}  // namespace psadapt

// A C++ function as the native routine of that name.
template <typename R, typename... P>
TPSNativeEntry* RegisterNativeFunction(TPSExec& exec, std::string_view name, R (*fn)(P...)) {
  if constexpr (sizeof...(P) > 0 &&
                std::is_same_v<std::tuple_element_t<0, std::tuple<P...>>, TPSExec*>) {
    return [&]<typename E, typename... Q>(R (*f)(E, Q...)) {
      return psadapt::Register<R, Q...>(exec, name, [f](TPSExec* x, Q... q) -> R {
        return f(x, std::forward<Q>(q)...);
      });
    }(fn);
  } else {
    return psadapt::Register<R, P...>(exec, name, [fn](TPSExec*, P... p) -> R {
      return fn(std::forward<P>(p)...);
    });
  }
}

// A member function of one object as the native routine of that name.
template <typename C, typename R, typename... P>
TPSNativeEntry* RegisterNativeMethod(TPSExec& exec, C* instance, std::string_view name,
                                     R (C::*method)(P...)) {
  return psadapt::Register<R, P...>(exec, name, [instance, method](TPSExec*, P... p) -> R {
    return (instance->*method)(std::forward<P>(p)...);
  });
}

namespace psadapt {

// Cells made for a call from C++, freed whatever happens.
struct TCallCells {
  std::vector<TPSTypedCell*> params;  // declaration order
  TPSTypedCell* result = nullptr;
  ~TCallCells() {
    for (TPSTypedCell* c : params) FreeTypedCell(c);
    FreeTypedCell(result);
  }
};

[[noreturn]] inline void CallRefused(TPSExec* e, int32_t procNo) {
  throw EPSException(RuntimeErrorToText(erCouldNotCallProc, ""), e, procNo, 0);
}

template <typename A>
void FillArg(TPSExec* e, int32_t no, TPSTypedCell* c, bool byRef, A&& a) {
  if (byRef && !kIsVar<A&&>) CallRefused(e, no);
  if (!Set<Bare<A>>(c->Data(), c->FType, a)) CallRefused(e, no);
}

template <typename A>
void ReadBackArg(TPSTypedCell* c, bool byRef, A&& a) {
  if constexpr (kIsVar<A&&>) {
    if (byRef) a = Get<Bare<A>>(c->Data(), c->FType);
  }
}

}  // namespace psadapt

// Calls a script procedure through its method pointer with typed arguments:
// the export declaration decides the cells (a wrong count or type, or a
// value where a var is declared, fails the call); var parameters take
// lvalues and come back changed. A script error that no try frame takes
// comes back as EPSException with the error's text.
template <typename R = void, typename... Args>
R PSCallMethod(const TPSMethod& m, Args&&... args) {
  TPSExec* e = m.Exec;
  if (!e) throw EPSException(RuntimeErrorToText(erCouldNotCallProc, ""), nullptr, 0, 0);
  TPSTypeRec* resultType = nullptr;
  std::vector<std::pair<TPSTypeRec*, bool>> params;
  if (!e->ProcSignature(m.ProcNo, resultType, params) || params.size() != sizeof...(Args) ||
      (!std::is_void_v<R> && !resultType))
    psadapt::CallRefused(e, m.ProcNo);
  psadapt::TCallCells cells;
  for (auto& p : params) cells.params.push_back(NewTypedCell(p.first));
  if (resultType) cells.result = NewTypedCell(resultType);
  size_t i = 0;
  ((psadapt::FillArg(e, m.ProcNo, cells.params[i], params[i].second, std::forward<Args>(args)), ++i),
   ...);
  (void)i;
  std::vector<TPSTypedCell*> list(cells.params.rbegin(), cells.params.rend());
  if (cells.result) list.push_back(cells.result);
  size_t marker = e->BeginNativeEntry();
  bool ok = e->RunProc(list, m.ProcNo);
  e->EndNativeEntry(marker);
  if (!ok) {
    if (e->ErrorCode != erNoError) e->RaisePendingError();
    psadapt::CallRefused(e, m.ProcNo);
  }
  i = 0;
  ((psadapt::ReadBackArg(cells.params[i], params[i].second, std::forward<Args>(args)), ++i), ...);
  if constexpr (!std::is_void_v<R>) return psadapt::Get<psadapt::Bare<R>>(cells.result->Data(), resultType);
}

// ---------------------------------------------------------------------------
// Run-time classes. A native class is a descriptor (name, parent); its
// objects derive from TPSObject and name their descriptor. The host adds a
// TPSRuntimeClass per script class with adapters of its members: methods
// and constructors (virtual ones call the C++ virtual member), and property
// helpers of read and write routines. Scripts hold objects as handles of
// their executor; a stale or forged handle is nil.

struct TPSNativeClass {
  std::string Name;
  const TPSNativeClass* Parent = nullptr;
  bool InheritsFrom(const TPSNativeClass* c) const {
    for (const TPSNativeClass* k = this; k; k = k->Parent)
      if (k == c) return true;
    return false;
  }
};

class TPSObject {
 public:
  virtual ~TPSObject() = default;
  virtual const TPSNativeClass* NativeClass() const = 0;
  // A new counted reference to an interface of the object, or nullptr.
  virtual TPSUnknown* GetInterface(const TPSGuid&) { return nullptr; }
};

enum TClassItemKind : uint8_t {
  ciMethod = 0, ciVirtualMethod = 1, ciPropertyHelper = 3, ciConstructor = 4,
  ciVirtualConstructor = 5,
};

struct TClassItem {
  std::string Name;  // upper case
  uint32_t NameHash = 0;
  uint8_t Kind = ciMethod;
  TPSProcHandler Handler = nullptr;       // method, constructor or read routine
  TPSProcHandler WriteHandler = nullptr;  // property write routine
  std::shared_ptr<psadapt::TBinding> Read;
  std::shared_ptr<psadapt::TBinding> Write;
  std::string Signature;  // mode string of a method or constructor
};

// The object of a class handler's object cell (a var is followed): nullptr
// when the cell is no class value or its handle names no live object.
TPSObject* PSClassObject(TPSExec* exec, TPSTypedCell* cell);

namespace psadapt {

template <typename Ad, typename C, typename M>
bool MethodHandler(TPSExec* exec, TPSExternalProcRec* proc, TPSStack*, TPSStack* st) {
  if (st->Count() < Ad::kParams + 1 + (Ad::kResult ? 1 : 0)) return false;
  TPSObject* o = PSClassObject(exec, st->GetItem(st->Count() - (Ad::kResult ? 2 : 1)));
  C* self = dynamic_cast<C*>(o);
  if (!self) {
    exec->RaiseCode(erNullPointerException);
    return false;
  }
  M m = static_cast<TBound<M>*>(proc->Ext1)->call;
  auto call = [self, m](TPSExec*, auto&&... a) { return (self->*m)(std::forward<decltype(a)>(a)...); };
  return Ad::Invoke(exec, call, st, std::make_index_sequence<Ad::kParams>{}, 1);
}

template <typename Ad, typename C, typename F>
bool ConstructorHandler(TPSExec* exec, TPSExternalProcRec* proc, TPSStack*, TPSStack* st) {
  if (st->Count() < Ad::kParams + 2) return false;
  TPSTypedCell* typeCell = st->GetItem(st->Count() - 2);
  if (typeCell->FType->BaseType != tcU32 ||
      !exec->GetType(static_cast<int32_t>(PSLoad<uint32_t>(typeCell->Data()))))
    return false;
  F f = static_cast<TBound<F>*>(proc->Ext1)->call;
  auto make = [f, exec](TPSExec*, auto&&... a) {
    C* obj = f(std::forward<decltype(a)>(a)...);
    return exec->ObjectToHandle(static_cast<TPSObject*>(obj));
  };
  return Ad::InvokeStore(exec, make, st, std::make_index_sequence<Ad::kParams>{}, 1);
}

}  // namespace psadapt

class TPSRuntimeClass {
 public:
  TPSRuntimeClass(const TPSNativeClass* native, std::string_view name);
  std::string Name;  // upper case
  uint32_t NameHash;
  const TPSNativeClass* NativeClass;
  std::vector<std::unique_ptr<TClassItem>> Items;

  // Last item of that upper-case name, nullptr when none.
  TClassItem* FindItem(std::string_view upperName) const;

  template <typename C, typename R, typename... P>
  TClassItem* AddMethod(std::string_view name, R (C::*m)(P...)) {
    return AddMemberItem<C, R, P...>(name, m, ciMethod);
  }
  // A virtual member: the call goes to the object's own override.
  template <typename C, typename R, typename... P>
  TClassItem* AddVirtualMethod(std::string_view name, R (C::*m)(P...)) {
    return AddMemberItem<C, R, P...>(name, m, ciVirtualMethod);
  }
  // A constructor: a factory that makes the object (the host owns it).
  template <typename C, typename... P>
  TClassItem* AddConstructor(std::string_view name, C* (*factory)(P...)) {
    return AddFactoryItem<C, P...>(name, factory, ciConstructor);
  }
  template <typename C, typename... P>
  TClassItem* AddVirtualConstructor(std::string_view name, C* (*factory)(P...)) {
    return AddFactoryItem<C, P...>(name, factory, ciVirtualConstructor);
  }
  // Property helpers: the read routine returns the value for the index
  // arguments; the write routine takes the value, then the index arguments.
  // Either may be nullptr (write-only, read-only).
  template <typename C, typename T, typename... I>
  TClassItem* AddPropertyHelper(std::string_view name, T (C::*read)(I...),
                                void (C::*write)(T, I...));

 private:
  TClassItem* NewItem(std::string_view name, uint8_t kind);
  template <typename C, typename R, typename... P, typename M>
  TClassItem* AddMemberItem(std::string_view name, M m, uint8_t kind) {
    using Ad = psadapt::TAdapter<R, P...>;
    TClassItem* it = NewItem(name, kind);
    it->Handler = &psadapt::MethodHandler<Ad, C, M>;
    it->Read = std::make_shared<psadapt::TBound<M>>(m);
    it->Signature = Ad::Mode();
    return it;
  }
  template <typename C, typename... P, typename F>
  TClassItem* AddFactoryItem(std::string_view name, F f, uint8_t kind) {
    using Ad = psadapt::TAdapter<uint32_t, P...>;
    TClassItem* it = NewItem(name, kind);
    it->Handler = &psadapt::ConstructorHandler<Ad, C, F>;
    it->Read = std::make_shared<psadapt::TBound<F>>(f);
    it->Signature = Ad::Mode();
    return it;
  }
};

namespace psadapt {

// Property read: result (a var) at -1, object at -2, indexes from -3 down.
template <typename C, typename T, typename... I>
bool PropertyReadHandler(TPSExec* exec, TPSExternalProcRec* proc, TPSStack*, TPSStack* st) {
  constexpr int32_t k = static_cast<int32_t>(sizeof...(I));
  if (st->Count() < k + 2) return false;
  C* self = dynamic_cast<C*>(PSClassObject(exec, st->GetItem(st->Count() - 2)));
  if (!self) {
    exec->RaiseCode(erCouldNotCallProc);
    return false;
  }
  using M = T (C::*)(I...);
  M m = static_cast<TBound<M>*>(proc->Ext1)->call;
  return [&]<size_t... X>(std::index_sequence<X...>) {
    std::tuple<Bare<I>...> idx{ReadParam<I>(st->GetItem(st->Count() - 3 - int32_t(X)))...};
    T v = (self->*m)(std::get<X>(idx)...);
    TPSTypedCell* rc = st->GetItem(st->Count() - 1);
    if (!Set<Bare<T>>(rc->Data(), rc->FType, v)) throw EPSNativeError(kPSTypeMismatchText);
    return true;
  }(std::index_sequence_for<I...>{});
}

// Property write: object at -1, indexes from -2 down, the value below them.
template <typename C, typename T, typename... I>
bool PropertyWriteHandler(TPSExec* exec, TPSExternalProcRec* proc, TPSStack*, TPSStack* st) {
  constexpr int32_t k = static_cast<int32_t>(sizeof...(I));
  if (st->Count() < k + 2) return false;
  C* self = dynamic_cast<C*>(PSClassObject(exec, st->GetItem(st->Count() - 1)));
  if (!self) {
    exec->RaiseCode(erCouldNotCallProc);
    return false;
  }
  using M = void (C::*)(T, I...);
  M m = static_cast<TBound<M>*>(proc->Ext2)->call;
  return [&]<size_t... X>(std::index_sequence<X...>) {
    std::tuple<Bare<I>...> idx{ReadParam<I>(st->GetItem(st->Count() - 2 - int32_t(X)))...};
    Bare<T> v = ReadParam<T>(st->GetItem(st->Count() - 2 - k));
    (self->*m)(v, std::get<X>(idx)...);
    return true;
  }(std::index_sequence_for<I...>{});
}

}  // namespace psadapt

template <typename C, typename T, typename... I>
TClassItem* TPSRuntimeClass::AddPropertyHelper(std::string_view name, T (C::*read)(I...),
                                               void (C::*write)(T, I...)) {
  TClassItem* it = NewItem(name, ciPropertyHelper);
  if (read) {
    it->Handler = &psadapt::PropertyReadHandler<C, T, I...>;
    it->Read = std::make_shared<psadapt::TBound<T (C::*)(I...)>>(read);
  }
  if (write) {
    it->WriteHandler = &psadapt::PropertyWriteHandler<C, T, I...>;
    it->Write = std::make_shared<psadapt::TBound<void (C::*)(T, I...)>>(write);
  }
  it->Signature = std::string(4, '\0');
  uint32_t count = static_cast<uint32_t>(sizeof...(I)) + 1;
  std::memcpy(it->Signature.data(), &count, 4);
  return it;
}

// The run-time classes a host offers; it must outlive the executors it is
// added to. It also answers the executor's class membership and interface
// questions.
class TPSRuntimeClassImporter : public TPSClassResolver {
 public:
  // The class of that script name, made when there is none.
  TPSRuntimeClass* AddClass(const TPSNativeClass* native, std::string_view name);
  TPSRuntimeClass* FindClass(std::string_view name) const;
  void Clear() { Classes.clear(); }
  bool IsInstanceOf(void* object, const std::string& className) override;
  TPSUnknown* QueryInterface(void* object, const TPSGuid& iid) override;
  std::vector<std::unique_ptr<TPSRuntimeClass>> Classes;
};

// Binds "class:" imports to the importer's classes.
void AddClassImporter(TPSExec& exec, TPSRuntimeClassImporter* importer);

// ---------------------------------------------------------------------------
// Image writer: writes an image of build 23 from plain records, which the
// compiler's tables are converted into.

inline constexpr uint32_t kPSImageMagic = 0x53504649;  // "IFPS"
inline constexpr uint32_t kPSCurrentBuild = 23;
inline constexpr uint32_t kPSLowestBuild = 12;

struct TPSImageAttrValue {
  uint32_t TypeNo = 0;
  std::string Bytes;  // the value bytes as they follow the type number
};
struct TPSImageAttr {
  std::string Name;
  std::vector<TPSImageAttrValue> Values;
};

struct TPSImageType {
  uint8_t BaseType = 0;
  // Written (with bit 7) when not empty, or when Exported is set: a type can
  // be exported under an empty name.
  std::string ExportName;
  bool Exported = false;
  std::vector<uint32_t> FieldTypes;  // tcRecord
  uint32_t ElementType = 0;          // tcArray, tcStaticArray
  uint32_t ElementCount = 0;         // tcStaticArray
  int32_t StartIndex = 0;            // tcStaticArray
  uint32_t BitCount = 0;             // tcSet
  std::string Text;                  // tcProcPtr mode string, tcClass name
  TPSGuid Guid;                      // tcInterface
  std::vector<TPSImageAttr> Attributes;
};

struct TPSImageProc {
  bool External = false;
  std::string Name;  // export name of a script procedure, import name of an external one
  std::string Decl;  // export declaration, or import declaration
  bool HasDecl = true;  // external only: writes flags 3 and the declaration
  std::string Code;  // script procedures; empty code becomes one OpReturn
  std::vector<TPSImageAttr> Attributes;
};

struct TPSImageVar {
  uint32_t TypeNo = 0;
  std::string ExportName;  // exported when not empty
};

struct TPSImage {
  std::vector<TPSImageType> Types;
  std::vector<TPSImageProc> Procs;
  std::vector<TPSImageVar> Vars;
  int32_t MainProc = -1;
};

std::string PSWriteImage(const TPSImage& image);


// Format arguments from script cells, for native routines that take an
// array of const: a cell's value through the reference a var or const
// parameter arrives as (a type mismatch otherwise), an array of const as
// format arguments with its texts kept in store, and whether a format's
// conversions find arguments of their kinds.
void PSCellValue(TPSTypedCell* c, void*& d, const TPSTypeRec*& t);
// The same without the error: false when there is no value.
bool PSCellTarget(TPSTypedCell* c, void*& d, const TPSTypeRec*& t);
void PSConstArrayArgs(TPSTypedCell* cell, std::vector<TFormatArg>& args, std::vector<std::string>& store);
bool PSFormatFits(std::string_view f, const std::vector<TFormatArg>& args);

// Native handlers that the model scripts and the SYSTEM unit both offer.
// PSFormatConstArray formats fmt with an array of const; arguments that do
// not fit the format give the format text itself and false, so that each
// caller says what it does then.
bool PSFormatConstArray(const std::string& fmt, TPSTypedCell* argsCell, std::string& text);
using psformatter_t = std::string (*)(const std::string& fmt, TPSTypedCell* argsCell);

// procedure X(const Fmt: string; const args: array of const)
template <psformatter_t Format, auto Sink>
bool PSFormatProcedure(TPSExec*, TPSExternalProcRec*, TPSStack*, TPSStack* st) {
  if (st->Count() < 2) return false;
  Sink(Format(st->ReadAnsiString(-1), st->GetItem(st->Count() - 2)));
  return true;
}

// function Format(const Fmt: string; const args: array of const): string
template <psformatter_t Format>
bool PSFormatFunction(TPSExec*, TPSExternalProcRec*, TPSStack*, TPSStack* st) {
  if (st->Count() < 3) return false;
  const std::string text = Format(st->ReadAnsiString(-2), st->GetItem(st->Count() - 3));
  st->WriteAnsiString(-1, text);
  return true;
}

// function MergeXArrays(const A1, A2: TXArray): TXArray: A1's elements,
// then A2's.
bool PSMergeArrays(TPSExec*, TPSExternalProcRec*, TPSStack*, TPSStack* st);

// function IsPrime(const n: Int64): boolean
bool PSIsPrime(int64_t n);

// The quiet NaN with the sign bit set that scripts know as NaN: the sign,
// every exponent bit, the integer bit and the quiet bit.
long double PSExtendedNaN();

}  // namespace quarn
