// Run-time values: initialisation, finalisation and copies by base type,
// dynamic arrays, typed getters and setters, set and padding helpers.
#include <cmath>
#include <cstdlib>
#include <new>

#include "scriptlang/ps_runtime.h"

namespace quarn {

namespace {

// Bytes between the start of an allocated block and its first element. A slot stores the address
// of the elements, not of the header, so the address must be moved back by this much before
// realloc or free.
constexpr int64_t kArrayHeader = 8;

// Precedes the elements of dynamic arrays and also the single value of a hold. A negative RefCount
// marks a block that is not counted: the code here neither changes its count nor frees it.
struct ArrayHeader {
  int32_t RefCount;
  int32_t Length;
};

ArrayHeader* HeaderOf(uint8_t* data) { return reinterpret_cast<ArrayHeader*>(data - kArrayHeader); }
uint8_t* DataOf(ArrayHeader* h) { return reinterpret_cast<uint8_t*>(h) + kArrayHeader; }

[[noreturn]] void TypeMismatch() { throw EPSNativeError(kPSTypeMismatchText); }

// Moves a pointer value to its target; false for a nil target or type.
bool Deref(const void*& value, const TPSTypeRec*& type) {
  // Follows one level only. If the target is itself a pointer, type is still tcPointer afterwards,
  // and the caller's switch has to deal with that.
  if (type->BaseType != tcPointer) return true;
  TPSPointerValue p = PSLoad<TPSPointerValue>(value);
  void* target = PSPointerTarget(p);
  if (!target || !p.TargetType) return false;
  value = target;
  type = p.TargetType;
  return true;
}

// Shares the rules of Deref for writable values. On false, value and type are left as they were.
bool DerefMut(void*& value, const TPSTypeRec*& type) {
  const void* v = value;
  if (!Deref(v, type)) return false;
  value = const_cast<void*>(v);
  return true;
}

// Callers pass only the three real codes; whatever is not single or double is written in the
// extended format.
void StoreReal(void* value, uint8_t code, long double v) {
  switch (code) {
    case tcSingle: PSStore(value, static_cast<float>(v)); break;
    case tcDouble: PSStore(value, static_cast<double>(v)); break;
    default: PSStoreExtended(value, v); break;
  }
}

// The first character of an 8-bit text as a 16-bit code unit.
char16_t WideOfAnsiChar(char c) { return PSAnsiToWide(std::string_view(&c, 1))[0]; }

}  // namespace

// Allocates one value behind an array header with Length 1, so that holds and dynamic arrays share
// the same counting and release code. The caller receives the first reference and gives it back
// through PSHoldRelease with the same element type.
uint8_t* PSHoldNew(const TPSTypeRec* elemType) {
  const size_t n = static_cast<size_t>(kArrayHeader) + static_cast<size_t>(elemType->RealSize);
  auto* h = static_cast<ArrayHeader*>(std::malloc(n));
  if (!h) throw std::bad_alloc();
  // Clears the value as well as the header, because InitValue leaves some types untouched.
  std::memset(h, 0, n);
  h->RefCount = 1;
  h->Length = 1;
  InitValue(DataOf(h), elemType);
  return DataOf(h);
}

void PSHoldAddRef(uint8_t* data) {
  if (data && HeaderOf(data)->RefCount >= 0) ++HeaderOf(data)->RefCount;
}

// Drops one reference, and the last one finalises as many elements as the header counts before
// freeing the block. With a null elem the memory is freed without finalising anything.
void PSHoldRelease(uint8_t* data, const TPSTypeRec* elem) {
  if (!data) return;
  ArrayHeader* h = HeaderOf(data);
  if (h->RefCount < 0 || --h->RefCount != 0) return;
  if (elem && NeedsFinalization(elem)) {
    for (int32_t i = 0; i < h->Length; ++i) FinalizeValue(data + int64_t(i) * elem->RealSize, elem);
  }
  std::free(h);
}

void* PSPointerTarget(const TPSPointerValue& p) {
  // A target inside a stack frame counts only while the frame with that index and serial is live;
  // otherwise the pointer reads as nil. A pointer without a frame returns its target unchecked.
  if (p.Frame && !p.Frame->IsLive(p.FrameIndex, p.FrameSerial)) return nullptr;
  return p.Target;
}

// Decides by base type alone, without looking inside. A record or static array of plain integers
// therefore also answers true, which costs a walk over its fields but skips no reference.
bool NeedsFinalization(const TPSTypeRec* type) {
  switch (type->BaseType) {
    case tcString: case tcRecord: case tcArray: case tcPointer: case tcVariant:
    case tcWideString: case tcStaticArray: case tcInterface: case tcUnicodeString: case tcPChar:
      return true;
    default:
      return false;
  }
}

// Overwrites the bytes without releasing anything, so it is meant for fresh memory. A value
// already in use has to go through FinalizeValue first, or its references are lost.
void InitValue(void* value, const TPSTypeRec* type) {
  uint8_t c = type->BaseType;
  if (c == tcReturnAddress || c == tcResourcePointer || c == tcNotificationVariant || c >= 29) return;
  // The initial value of every type is all zero bytes: nil strings, arrays,
  // interfaces and pointers, an empty Variant, zero numbers and sets.
  std::memset(value, 0, static_cast<size_t>(type->RealSize));
}

// Releases what a value holds and leaves the memory of the value itself to the caller. Strings,
// interfaces, Variants, pointers and arrays have their slot emptied, so finalising the same slot
// twice does not release twice. Records and static arrays recurse into their parts; types without
// references are left as they are.
void FinalizeValue(void* value, const TPSTypeRec* type) {
  uint8_t* v = static_cast<uint8_t*>(value);
  switch (type->BaseType) {
    case tcString: case tcWideString: case tcUnicodeString: case tcPChar:
      PSSlotClearStr(v);
      break;
    case tcInterface: {
      TPSUnknown* i = PSLoad<TPSUnknown*>(v);
      // The slot is emptied before Release, since the object's own code may run there and must not
      // find the old reference.
      PSStore<TPSUnknown*>(v, nullptr);
      if (i) i->Release();
      break;
    }
    case tcVariant: {
      TPSVariant var = PSSlotVariant(v);
      // The slot becomes empty first and the old content is cleared from the local copy, so an
      // exception from VarClear, which is swallowed here, cannot leave a half-cleared value
      // behind.
      PSStore(v, VarEmpty());
      try {
        VarClear(var);
      } catch (...) {
      }
      break;
    }
    case tcPointer: {
      TPSPointerValue p = PSLoad<TPSPointerValue>(v);
      PSStore(v, TPSPointerValue{});
      // Keep must be tested before Owned. The copies made by CopyValues set both, and their target
      // lies inside a malloc block behind a header, which FreeHeapValue must not pass to operator
      // delete.
      if (p.Keep) {
        PSHoldRelease(p.Keep, p.KeepType);
      } else if (p.Owned != 0) {
        FreeHeapValue(p.Target, p.TargetType);
      }
      break;
    }
    case tcArray: {
      uint8_t* data = DynArrayData(v);
      if (!data) break;
      ArrayHeader* h = HeaderOf(data);
      PSStore<uint8_t*>(v, nullptr);
      // An uncounted block is only detached from the slot; its elements and memory stay.
      if (h->RefCount < 0) break;
      if (--h->RefCount == 0) {
        const TPSTypeRec* elem = AsArray(type)->ElementType;
        // Only the holder of the last reference finalises the elements; earlier ones just lower
        // the count.
        if (NeedsFinalization(elem)) {
          for (int32_t i = 0; i < h->Length; ++i) FinalizeValue(data + int64_t(i) * elem->RealSize, elem);
        }
        std::free(h);
      }
      break;
    }
    case tcRecord: {
      const TPSTypeRec_Record* r = AsRecord(type);
      for (size_t i = 0; i < r->FieldTypes.size(); ++i) {
        if (NeedsFinalization(r->FieldTypes[i]))
          FinalizeValue(v + r->RealFieldOffsets[i], r->FieldTypes[i]);
      }
      break;
    }
    case tcStaticArray: {
      const TPSTypeRec_StaticArray* a = AsStaticArray(type);
      if (!NeedsFinalization(a->ElementType)) break;
      for (int32_t i = 0; i < a->ElementCount; ++i)
        FinalizeValue(v + int64_t(i) * a->ElementType->RealSize, a->ElementType);
      break;
    }
    default:
      break;
  }
}

// Pairs with FreeHeapValue, as both use operator new and delete. A type of size zero still gets
// one byte, so each value has memory of its own.
void* NewHeapValue(const TPSTypeRec* type) {
  size_t n = type->RealSize > 0 ? static_cast<size_t>(type->RealSize) : 1;
  void* v = ::operator new(n);
  std::memset(v, 0, n);
  InitValue(v, type);
  return v;
}

void FreeHeapValue(void* value, const TPSTypeRec* type) {
  if (!value) return;
  // Without a type, only the memory is freed and references inside the value are not released.
  if (type && NeedsFinalization(type)) FinalizeValue(value, type);
  ::operator delete(value);
}

// Places the value directly behind a header of kPSCellHeader bytes in one allocation. The cell
// does not own its type, which must outlive it, because FreeTypedCell reads it again to finalise
// the data.
TPSTypedCell* NewTypedCell(TPSTypeRec* type) {
  size_t n = static_cast<size_t>(kPSCellHeader) + static_cast<size_t>(type->RealSize);
  auto* cell = static_cast<TPSTypedCell*>(::operator new(n));
  std::memset(static_cast<void*>(cell), 0, n);
  cell->FType = type;
  InitValue(cell->Data(), type);
  return cell;
}

void FreeTypedCell(TPSTypedCell* cell) {
  if (!cell) return;
  if (NeedsFinalization(cell->FType)) FinalizeValue(cell->Data(), cell->FType);
  ::operator delete(static_cast<void*>(cell));
}

// Copies field by field, so that each field gets the counting its type needs. It stops at the
// first failure, and the fields before that one keep their new values.
bool CopyRecordFields(void* dst, const void* src, const TPSTypeRec_Record* type) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (size_t i = 0; i < type->FieldTypes.size(); ++i) {
    int32_t off = type->RealFieldOffsets[i];
    if (!CopyValues(d + off, s + off, 1, type->FieldTypes[i])) return false;
  }
  return true;
}

// Assigns count adjacent values, releasing what the destination held, so the destination must
// already be initialised. It reports failure as false and lets no exception out. After a failure,
// part of the elements may already be assigned.
bool CopyValues(void* dst, const void* src, int32_t count, const TPSTypeRec* type) {
  if (dst == src || count <= 0) return true;
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  const int64_t size = type->RealSize;
  try {
    switch (type->BaseType) {
      case tcU8: case tcS8: case tcChar: case tcU16: case tcS16: case tcWideChar: case tcU32:
      case tcS32: case tcSingle: case tcDouble: case tcInt64: case tcCurrency: case tcExtended:
      case tcClass: case tcSet: case tcProcPtr:
        // These types hold no counted references, so raw bytes are enough, and memmove allows the
        // ranges to overlap.
        std::memmove(d, s, static_cast<size_t>(size * count));
        return true;
      case tcString: case tcPChar: case tcWideString: case tcUnicodeString:
        for (int32_t i = 0; i < count; ++i) PSSlotAssignStr(d + i * size, s + i * size);
        return true;
      case tcVariant:
        for (int32_t i = 0; i < count; ++i) PSSlotSetVariant(d + i * size, PSSlotVariant(s + i * size));
        return true;
      case tcInterface:
        for (int32_t i = 0; i < count; ++i) {
          TPSUnknown* n = PSLoad<TPSUnknown*>(s + i * size);
          TPSUnknown* o = PSLoad<TPSUnknown*>(d + i * size);
          // The new object gains its reference before the old one loses its own: both may be the
          // same object, and releasing first could destroy it.
          if (n) n->AddRef();
          PSStore(d + i * size, n);
          if (o) o->Release();
        }
        return true;
      case tcArray:
        for (int32_t i = 0; i < count; ++i) {
          uint8_t* dv = d + i * size;
          uint8_t* sdata = DynArrayData(s + i * size);
          if (DynArrayData(dv) == sdata) continue;  // already the same block
          // Setting the length to 0 drops the destination's reference to its old block, finalising
          // the elements if it was the last one.
          if (DynArrayData(dv)) DynArraySetLength(dv, type, 0);
          // Assigning an array shares the block instead of copying the elements. Two slots then
          // see the same data until one of them is resized and gets a block of its own.
          if (sdata && HeaderOf(sdata)->RefCount >= 0) ++HeaderOf(sdata)->RefCount;
          PSStore(dv, sdata);
        }
        return true;
      case tcRecord:
        for (int32_t i = 0; i < count; ++i)
          if (!CopyRecordFields(d + i * size, s + i * size, AsRecord(type))) return false;
        return true;
      case tcStaticArray: {
        const TPSTypeRec_StaticArray* a = AsStaticArray(type);
        for (int32_t i = 0; i < count; ++i)
          if (!CopyValues(d + i * size, s + i * size, a->ElementCount, a->ElementType)) return false;
        return true;
      }
      case tcPointer:
        for (int32_t i = 0; i < count; ++i) {
          TPSPointerValue sp = PSLoad<TPSPointerValue>(s + i * size);
          // The source's hold is taken before the destination lets its own
          // go: both may be the same block.
          if (sp.Owned == 0) {
            PSHoldAddRef(sp.Keep);
            FinalizeValue(d + i * size, type);
            PSStore(d + i * size, sp);
            continue;
          }
          FinalizeValue(d + i * size, type);
          void* target = PSPointerTarget(sp);
          // A pointer whose target is gone is copied as nil, and this is not an error.
          if (!target || !sp.TargetType) continue;
          TPSPointerValue np{};
          // An owned target is duplicated, not shared: the new hold starts with count 1, which
          // belongs to the destination.
          np.Keep = PSHoldNew(sp.TargetType);
          np.KeepType = sp.TargetType;
          np.Target = np.Keep;
          np.TargetType = sp.TargetType;
          np.Owned = kPSOwnedCopy;
          // Stored before the content is copied, so that a failed copy leaves the new hold in the
          // destination, where finalising will free it.
          PSStore(d + i * size, np);
          if (!CopyValues(np.Target, target, 1, sp.TargetType)) return false;
        }
        return true;
      default:
        return false;
    }
  } catch (...) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// Dynamic arrays

int32_t DynArrayLength(const void* value, const TPSTypeRec* type) {
  // A wrong type throws, while a nil array simply has length 0.
  if (type->BaseType != tcArray) throw EPSNativeError(kPSInvalidArrayText);
  uint8_t* data = DynArrayData(value);
  return data ? HeaderOf(data)->Length : 0;
}

int32_t DynArrayRefCount(const void* value) {
  uint8_t* data = DynArrayData(value);
  return data ? HeaderOf(data)->RefCount : 0;
}

// Resizes the array in the slot, keeping the elements both lengths share and zeroing added ones.
// Negative n counts as 0, and length 0 is stored as nil. A sole owner is resized in place; a
// shared block is left to its other holders and the slot gets its own copy. Element addresses
// taken earlier may no longer be valid.
void DynArraySetLength(void* value, const TPSTypeRec* type, int32_t n) {
  if (type->BaseType != tcArray) throw EPSNativeError(kPSInvalidArrayText);
  const TPSTypeRec* elem = AsArray(type)->ElementType;
  const int64_t s = elem->RealSize;
  if (n < 0) n = 0;
  uint8_t* data = DynArrayData(value);
  int32_t old = data ? HeaderOf(data)->Length : 0;
  if (n == old) return;
  // 64-bit arithmetic: the block size cannot wrap.
  const int64_t bytes = kArrayHeader + int64_t(n) * s;
  // Checked before anything changes, so a refused size leaves the array intact.
  if (n > 0 && bytes > kPSMaxArrayBytes) throw EPSNativeError(kPSOutOfMemoryText);
  if (old != 0 && HeaderOf(data)->RefCount == 1) {
    if (NeedsFinalization(elem)) {
      // Elements about to be cut off are finalised while they are still in the block, since
      // realloc drops their bytes without releasing references. Going from 5 to 3 finalises
      // elements 3 and 4.
      for (int32_t i = n; i < old; ++i) FinalizeValue(data + i * s, elem);
    }
    if (n == 0) {
      std::free(HeaderOf(data));
      PSStore<uint8_t*>(value, nullptr);
      return;
    }
    auto* h = static_cast<ArrayHeader*>(std::realloc(HeaderOf(data), static_cast<size_t>(bytes)));
    if (!h) {
      // Shrinking never fails; a failed growth keeps the old array whole.
      throw std::bad_alloc();
    }
    h->Length = n;
    data = DataOf(h);
    // Zero bytes are the initial value of the element types. Without this, a later assignment
    // would release garbage as an old reference.
    if (n > old) std::memset(data + old * s, 0, static_cast<size_t>((n - old) * s));
    // realloc may have moved the block, so the slot needs the new address.
    PSStore(value, data);
    return;
  }
  if (n != 0) {
    auto* h = static_cast<ArrayHeader*>(std::malloc(static_cast<size_t>(bytes)));
    if (!h) throw std::bad_alloc();
    h->RefCount = 1;
    h->Length = n;
    uint8_t* fresh = DataOf(h);
    // CopyValues releases what the destination held, so the elements must be valid empty values
    // before the copy.
    std::memset(fresh, 0, static_cast<size_t>(n * s));
    if (old != 0) {
      CopyValues(fresh, data, old < n ? old : n, elem);
      // Gives up the slot's reference to the old block after its elements were copied. Growing a
      // shared array from 2 to 5 leaves the other holders with their 2 elements.
      FinalizeValue(value, type);
    }
    PSStore(value, fresh);
    return;
  }
  // Reached when a block that is shared or uncounted is set to length 0: only this slot lets go.
  FinalizeValue(value, type);
  PSStore<uint8_t*>(value, nullptr);
}

// ---------------------------------------------------------------------------
// Typed getters

uint32_t GetValueUInt(const void* value, const TPSTypeRec* type) {
  if (!Deref(value, type)) TypeMismatch();
  switch (type->BaseType) {
    case tcU8: case tcChar: return PSLoad<uint8_t>(value);
    // Sign-extended first, so -1 reads as 0xFFFFFFFF and turns back into -1 in GetValueInt.
    case tcS8: return static_cast<uint32_t>(int32_t(PSLoad<int8_t>(value)));
    case tcU16: case tcWideChar: return PSLoad<uint16_t>(value);
    case tcS16: return static_cast<uint32_t>(int32_t(PSLoad<int16_t>(value)));
    case tcU32: case tcS32: return PSLoad<uint32_t>(value);
    // Keeps the low 32 bits without a range check.
    case tcInt64: return static_cast<uint32_t>(PSLoad<uint64_t>(value));
    case tcVariant: {
      TPSVariant v = PSSlotVariant(value);
      if (v.VType == varOleStr || v.VType == varString) {
        // A Variant text counts as a number here only when it has exactly one character, whose
        // code is the result: 'A' gives 65. Empty or longer text is a type mismatch.
        if (!v.VString || v.VString->Length != 1) TypeMismatch();
        return v.VType == varOleStr ? PSWideChars(v.VString)[0]
                                    : static_cast<uint8_t>(PSAnsiChars(v.VString)[0]);
      }
      return static_cast<uint32_t>(VarToInt64(v));
    }
    default: TypeMismatch();
  }
}

int32_t GetValueInt(const void* value, const TPSTypeRec* type) {
  if (!Deref(value, type)) TypeMismatch();
  // Variants are converted as signed numbers here, so the rule of GetValueUInt for one-character
  // text does not apply.
  if (type->BaseType == tcVariant) return VarToInt32(PSSlotVariant(value));
  return static_cast<int32_t>(GetValueUInt(value, type));
}

// Widens each integer by its own signedness: four bytes of 0xFF give 4294967295 as tcU32 and -1 as
// tcS32. Reals are not accepted.
int64_t GetValueInt64(const void* value, const TPSTypeRec* type) {
  if (!Deref(value, type)) TypeMismatch();
  switch (type->BaseType) {
    case tcU8: case tcChar: return PSLoad<uint8_t>(value);
    case tcS8: return PSLoad<int8_t>(value);
    case tcU16: case tcWideChar: return PSLoad<uint16_t>(value);
    case tcS16: return PSLoad<int16_t>(value);
    case tcU32: return PSLoad<uint32_t>(value);
    case tcS32: return PSLoad<int32_t>(value);
    case tcInt64: return PSLoad<int64_t>(value);
    case tcVariant: return VarToInt64(PSSlotVariant(value));
    default: TypeMismatch();
  }
}

// Accepts numbers only; characters and strings are a mismatch unless they sit in a Variant, where
// VarToReal decides.
long double GetValueReal(const void* value, const TPSTypeRec* type) {
  if (!Deref(value, type)) TypeMismatch();
  switch (type->BaseType) {
    case tcU8: return PSLoad<uint8_t>(value);
    case tcS8: return PSLoad<int8_t>(value);
    case tcU16: return PSLoad<uint16_t>(value);
    case tcS16: return PSLoad<int16_t>(value);
    case tcU32: return PSLoad<uint32_t>(value);
    case tcS32: return PSLoad<int32_t>(value);
    case tcSingle: return PSLoad<float>(value);
    case tcDouble: return PSLoad<double>(value);
    case tcExtended: return PSLoadExtended(value);
    case tcInt64: return static_cast<long double>(PSLoad<int64_t>(value));
    // Currency is stored as an integer in ten-thousandths, so 12500 reads as 1.25.
    case tcCurrency: return static_cast<long double>(PSLoad<int64_t>(value)) / 10000.0L;
    case tcVariant: return VarToReal(PSSlotVariant(value));
    default: TypeMismatch();
  }
}

int64_t GetValueCurrency(const void* value, const TPSTypeRec* type) {
  if (!Deref(value, type)) TypeMismatch();
  // Multiplies as unsigned, because a large tcInt64 may exceed the range: the product then wraps
  // instead of being undefined signed overflow. A value of 3 becomes 30000.
  auto scaled = [](int64_t x) { return static_cast<int64_t>(static_cast<uint64_t>(x) * 10000u); };
  switch (type->BaseType) {
    case tcU8: return scaled(PSLoad<uint8_t>(value));
    case tcS8: return scaled(PSLoad<int8_t>(value));
    case tcU16: return scaled(PSLoad<uint16_t>(value));
    case tcS16: return scaled(PSLoad<int16_t>(value));
    case tcU32: return scaled(PSLoad<uint32_t>(value));
    case tcS32: return scaled(PSLoad<int32_t>(value));
    case tcInt64: return scaled(PSLoad<int64_t>(value));
    // Scaled in long double and then rounded, so the fraction is still there when the rounding
    // happens.
    case tcSingle: return PSRoundToInt64(PSLoad<float>(value) * 10000.0L);
    case tcDouble: return PSRoundToInt64(PSLoad<double>(value) * 10000.0L);
    case tcExtended: return PSRoundToInt64(PSLoadExtended(value) * 10000.0L);
    case tcCurrency: return PSLoad<int64_t>(value);
    case tcVariant: return VarToCurrency(PSSlotVariant(value));
    default: TypeMismatch();
  }
}

std::string GetValueAnsiString(const void* value, const TPSTypeRec* type) {
  if (!Deref(value, type)) TypeMismatch();
  switch (type->BaseType) {
    // A byte is read as a character, not formatted as a number: 65 gives "A".
    case tcU8: case tcChar: return std::string(1, static_cast<char>(PSLoad<uint8_t>(value)));
    case tcString: return std::string(PSSlotAnsi(value));
    case tcPChar: {
      std::string_view s = PSSlotAnsi(value);
      // Cuts at the first zero character. If there is none, find returns npos and substr keeps the
      // whole text.
      return std::string(s.substr(0, s.find('\0')));
    }
    case tcWideString: case tcUnicodeString: return PSWideToAnsi(PSSlotWide(value));
    case tcWideChar: {
      char16_t c = PSLoad<char16_t>(value);
      return PSWideToAnsi(std::u16string_view(&c, 1));
    }
    case tcVariant: return VarToAnsi(PSSlotVariant(value));
    default: TypeMismatch();
  }
}

std::u16string GetValueWideString(const void* value, const TPSTypeRec* type) {
  if (!Deref(value, type)) TypeMismatch();
  switch (type->BaseType) {
    // Single bytes go through the code page, so 0x80 becomes 0x20AC, whereas a tcU16 below is
    // taken as a code unit unchanged.
    case tcU8: case tcChar: return std::u16string(1, WideOfAnsiChar(PSLoad<char>(value)));
    case tcU16: case tcWideChar: return std::u16string(1, PSLoad<char16_t>(value));
    case tcString: return PSAnsiToWide(PSSlotAnsi(value));
    case tcPChar: {
      std::string_view s = PSSlotAnsi(value);
      return PSAnsiToWide(s.substr(0, s.find('\0')));
    }
    case tcWideString: case tcUnicodeString: return std::u16string(PSSlotWide(value));
    case tcVariant: return VarToWide(PSSlotVariant(value));
    default: TypeMismatch();
  }
}

std::u16string GetValueUnicodeString(const void* value, const TPSTypeRec* type) {
  return GetValueWideString(value, type);
}

// ---------------------------------------------------------------------------
// Typed setters

bool SetValueUInt(void* value, const TPSTypeRec* type, uint32_t v) {
  if (!value || !type || !DerefMut(value, type)) return false;
  try {
    switch (type->BaseType) {
      // Narrow targets keep the low bits without a range check: 300 stored in a byte becomes 44.
      case tcU8: case tcS8: case tcChar: PSStore(value, static_cast<uint8_t>(v)); return true;
      case tcU16: case tcS16: case tcWideChar: PSStore(value, static_cast<uint16_t>(v)); return true;
      case tcU32: case tcS32: PSStore(value, v); return true;
      case tcSingle: case tcDouble: case tcExtended: StoreReal(value, type->BaseType, v); return true;
      case tcVariant: PSSlotTakeVariant(value, VarFromUInt32(v)); return true;
      case tcInt64: PSStore(value, static_cast<int64_t>(v)); return true;
      case tcProcPtr: PSStore(value, TPSProcPtrValue{v, 0, nullptr, nullptr}); return true;
      // Widened before scaling; the largest 32-bit value times 10000 still fits in 64 bits.
      case tcCurrency: PSStore(value, int64_t(v) * 10000); return true;
      default: return false;
    }
  } catch (...) {
    return false;
  }
}

bool SetValueInt(void* value, const TPSTypeRec* type, int32_t v) {
  if (!value || !type || !DerefMut(value, type)) return false;
  try {
    switch (type->BaseType) {
      case tcU8: case tcS8: case tcChar: PSStore(value, static_cast<uint8_t>(v)); return true;
      case tcU16: case tcS16: case tcWideChar: PSStore(value, static_cast<uint16_t>(v)); return true;
      case tcU32: case tcS32: PSStore(value, v); return true;
      case tcSingle: case tcDouble: case tcExtended: StoreReal(value, type->BaseType, v); return true;
      case tcVariant: PSSlotTakeVariant(value, VarFromInt32(v)); return true;
      // Sign-extended, so -1 stays -1, whereas SetValueUInt would store the same bits as
      // 4294967295.
      case tcInt64: PSStore(value, static_cast<int64_t>(v)); return true;
      case tcProcPtr:
        PSStore(value, TPSProcPtrValue{static_cast<uint32_t>(v), 0, nullptr, nullptr});
        return true;
      case tcCurrency: PSStore(value, int64_t(v) * 10000); return true;
      default: return false;
    }
  } catch (...) {
    return false;
  }
}

// Takes the same targets as SetValueInt except tcProcPtr, which is refused.
bool SetValueInt64(void* value, const TPSTypeRec* type, int64_t v) {
  if (!value || !type || !DerefMut(value, type)) return false;
  try {
    switch (type->BaseType) {
      case tcU8: case tcS8: case tcChar: PSStore(value, static_cast<uint8_t>(v)); return true;
      case tcU16: case tcS16: case tcWideChar: PSStore(value, static_cast<uint16_t>(v)); return true;
      case tcU32: case tcS32: PSStore(value, static_cast<uint32_t>(v)); return true;
      case tcSingle: case tcDouble: case tcExtended:
        StoreReal(value, type->BaseType, static_cast<long double>(v));
        return true;
      case tcVariant: PSSlotTakeVariant(value, VarFromInt64(v)); return true;
      case tcInt64: PSStore(value, v); return true;
      case tcCurrency:
        // The unsigned product wraps for values too large for currency instead of overflowing a
        // signed type.
        PSStore(value, static_cast<int64_t>(static_cast<uint64_t>(v) * 10000u));
        return true;
      default: return false;
    }
  } catch (...) {
    return false;
  }
}

// Integer targets are refused, not rounded, so a caller that wants one must convert first and use
// an integer setter.
bool SetValueReal(void* value, const TPSTypeRec* type, long double v) {
  if (!value || !type || !DerefMut(value, type)) return false;
  try {
    switch (type->BaseType) {
      case tcSingle: case tcDouble: case tcExtended: StoreReal(value, type->BaseType, v); return true;
      // A Variant holds the number as a double, so extra long double precision is lost.
      case tcVariant: PSSlotTakeVariant(value, VarFromDouble(static_cast<double>(v))); return true;
      // 1.25 is stored as 12500; digits beyond the fourth decimal place are rounded away.
      case tcCurrency: PSStore(value, PSRoundToInt64(v * 10000.0L)); return true;
      default: return false;
    }
  } catch (...) {
    return false;
  }
}

bool SetValueAnsiString(void* value, const TPSTypeRec* type, std::string_view v) {
  if (!value || !type || !DerefMut(value, type)) return false;
  try {
    switch (type->BaseType) {
      case tcString: PSSlotSetAnsi(value, v); return true;
      case tcVariant: PSSlotTakeVariant(value, VarFromAnsi(v)); return true;
      case tcChar:
        // A character target takes the first character of the text. Empty text leaves the old
        // character in place and still counts as success.
        if (!v.empty()) PSStore(value, v[0]);
        return true;
      // The converted text exists before the slot changes, so a failed conversion keeps the old
      // string.
      case tcWideString: case tcUnicodeString: PSSlotSetWide(value, PSAnsiToWide(v)); return true;
      case tcWideChar:
        if (!v.empty()) PSStore(value, WideOfAnsiChar(v[0]));
        return true;
      default: return false;
    }
  } catch (...) {
    return false;
  }
}

bool SetValueWideString(void* value, const TPSTypeRec* type, std::u16string_view v) {
  if (!value || !type || !DerefMut(value, type)) return false;
  try {
    switch (type->BaseType) {
      // Characters outside the code page arrive as '?', so this direction can lose text.
      case tcString: PSSlotSetAnsi(value, PSWideToAnsi(v)); return true;
      case tcVariant: PSSlotTakeVariant(value, VarFromWide(v)); return true;
      case tcChar:
        if (!v.empty()) PSStore(value, static_cast<uint8_t>(v[0]));
        return true;
      case tcWideString: case tcUnicodeString: PSSlotSetWide(value, v); return true;
      case tcWideChar:
        if (!v.empty()) PSStore(value, v[0]);
        return true;
      default: return false;
    }
  } catch (...) {
    return false;
  }
}

// Unlike SetValueWideString, it refuses the single-character targets tcChar and tcWideChar.
bool SetValueUnicodeString(void* value, const TPSTypeRec* type, std::u16string_view v) {
  if (!value || !type || !DerefMut(value, type)) return false;
  try {
    switch (type->BaseType) {
      case tcString: PSSlotSetAnsi(value, PSWideToAnsi(v)); return true;
      case tcVariant: PSSlotTakeVariant(value, VarFromWide(v)); return true;
      case tcWideString: case tcUnicodeString: PSSlotSetWide(value, v); return true;
      default: return false;
    }
  } catch (...) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// Values as Variants

namespace {

// Elements one conversion may still make, nested arrays included; set by
// the outermost ValueToVariant of this thread.
thread_local int64_t variantbudget = 0;
// Nesting level of ValueToVariant on this thread. Only the step from 0 to 1 refills the budget, so
// nested arrays draw on what the outermost call was given.
thread_local int32_t variantdepth = 0;

// Builds a Variant array with bounds 0..count-1 by calling ValueToVariant for each element, which
// may come back here for nested arrays. On false, dst is unchanged.
bool ElementsToVariant(const uint8_t* data, int32_t count, const TPSTypeRec* elem, TPSVariant& dst) {
  if (count > variantbudget) return false;
  // Charged before the array is created, so an oversized request fails without allocating. Ten
  // arrays of 100 elements cost 10 for the outer one and 100 for each inner one, 1010 in all.
  variantbudget -= count;
  TPSVariant arr = VarArrayCreate(0, count - 1);
  for (int32_t i = 0; i < count; ++i) {
    if (!ValueToVariant(data + int64_t(i) * elem->RealSize, elem, arr.VArray->Items[i])) {
      // Frees the elements converted so far along with the array.
      VarClear(arr);
      return false;
    }
  }
  VarClear(dst);
  // dst takes over the array, so arr must not be cleared after this.
  dst = arr;
  return true;
}

}  // namespace

bool ValueToVariant(const void* value, const TPSTypeRec* type, TPSVariant& dst) {
  // Counts the nesting through its constructor and destructor, so the level is also restored on
  // early returns and exceptions. A level left too high would keep the budget from being refilled.
  struct TDepth {
    TDepth() {
      if (variantdepth++ == 0) variantbudget = kPSMaxVariantElements;
    }
    ~TDepth() { --variantdepth; }
  } depth;
  if (!type) {
    VarClear(dst);
    dst = VarNullValue();
    return true;
  }
  if (type->BaseType == tcPointer) {
    TPSPointerValue p = PSLoad<TPSPointerValue>(value);
    // A pointer without a target type becomes Null, but one whose target is gone fails. Only one
    // level is followed, so a pointer to a pointer ends in the default case and fails too.
    if (!p.TargetType) {
      VarClear(dst);
      dst = VarNullValue();
      return true;
    }
    value = PSPointerTarget(p);
    if (!value) return false;
    type = p.TargetType;
  }
  // The result is built here first, and dst is cleared only once the switch has succeeded.
  // Unsupported types such as records, sets and interfaces return false with dst unchanged.
  TPSVariant v = VarEmpty();
  switch (type->BaseType) {
    case tcU8:
      // Booleans share the base type of bytes, and only the exported name tells them apart. The
      // comparison is exact, so the name has to be in upper case.
      if (type->ExportName == "BOOLEAN") {
        v = VarFromBool(PSLoad<uint8_t>(value) != 0);
      } else {
        v.VType = varByte;
        v.VByte = PSLoad<uint8_t>(value);
      }
      break;
    case tcS8: v.VType = varShortInt; v.VShortInt = PSLoad<int8_t>(value); break;
    case tcU16: v.VType = varWord; v.VWord = PSLoad<uint16_t>(value); break;
    case tcS16: v.VType = varSmallint; v.VSmall = PSLoad<int16_t>(value); break;
    case tcU32: v = VarFromUInt32(PSLoad<uint32_t>(value)); break;
    case tcS32: v = VarFromInt32(PSLoad<int32_t>(value)); break;
    case tcSingle: v = VarFromDouble(PSLoad<float>(value)); break;
    case tcExtended: v = VarFromDouble(static_cast<double>(PSLoadExtended(value))); break;
    case tcDouble:
      // Dates are plain doubles in memory, again recognised by the exported name alone.
      v = type->ExportName == "TDATETIME" ? VarFromDate(PSLoad<double>(value))
                                          : VarFromDouble(PSLoad<double>(value));
      break;
    case tcCurrency: v = VarFromCurrency(PSLoad<int64_t>(value)); break;
    case tcString: v = VarFromAnsi(PSSlotAnsi(value)); break;
    case tcPChar: {
      std::string_view s = PSSlotAnsi(value);
      v = VarFromAnsi(s.substr(0, s.find('\0')));
      break;
    }
    case tcChar: {
      char c = PSLoad<char>(value);
      v = VarFromAnsi(std::string_view(&c, 1));
      break;
    }
    case tcWideString: case tcUnicodeString: v = VarFromWide(PSSlotWide(value)); break;
    case tcWideChar: {
      char16_t c = PSLoad<char16_t>(value);
      v = VarFromWide(std::u16string_view(&c, 1));
      break;
    }
    case tcInt64: v = VarFromInt64(PSLoad<int64_t>(value)); break;
    // The Variant is copied straight into dst, so it returns without the clear and assignment at
    // the end.
    case tcVariant: VarCopy(dst, PSSlotVariant(value)); return true;
    case tcArray: {
      uint8_t* data = DynArrayData(value);
      // A nil array still becomes a Variant array, one with no elements.
      int32_t n = data ? DynArrayLength(value, type) : 0;
      return ElementsToVariant(data, n, AsArray(type)->ElementType, dst);
    }
    case tcStaticArray: {
      const TPSTypeRec_StaticArray* a = AsStaticArray(type);
      return ElementsToVariant(static_cast<const uint8_t*>(value), a->ElementCount, a->ElementType,
                               dst);
    }
    default:
      return false;
  }
  VarClear(dst);
  // Hands the content of v over to dst without another copy, so v is not cleared.
  dst = v;
  return true;
}

// ---------------------------------------------------------------------------
// Sets and padding

void SetUnion(uint8_t* a, const uint8_t* b, int32_t n) {
  for (int32_t i = n - 1; i >= 0; --i) a[i] |= b[i];
}
void SetDifference(uint8_t* a, const uint8_t* b, int32_t n) {
  // Removes from a each bit set in b: 0b0111 without 0b0010 leaves 0b0101.
  for (int32_t i = n - 1; i >= 0; --i) a[i] &= static_cast<uint8_t>(~b[i]);
}
void SetIntersection(uint8_t* a, const uint8_t* b, int32_t n) {
  for (int32_t i = n - 1; i >= 0; --i) a[i] &= b[i];
}
bool SetIsSubset(const uint8_t* a, const uint8_t* b, int32_t n) {
  // Each byte of a must survive masking with b unchanged. 0b0101 is a subset of 0b0111, but not of
  // 0b0011. With n = 0 the answer is true.
  for (int32_t i = n - 1; i >= 0; --i)
    if ((a[i] & b[i]) != a[i]) return false;
  return true;
}
bool SetEquals(const uint8_t* a, const uint8_t* b, int32_t n) {
  for (int32_t i = n - 1; i >= 0; --i)
    if (a[i] != b[i]) return false;
  return true;
}
// Element 10 is bit 2 of byte 1. The index is not checked against the size of the set, so the
// caller must keep i within it.
bool SetHasElement(uint32_t i, const uint8_t* set) { return (set[i / 8] >> (i % 8)) & 1; }

namespace {
// Shared by the padding helpers below: fills text up to n characters on one side. Text that is
// already long enough is returned whole, not cut, and zero or negative n adds nothing.
template <typename S, typename V>
S Pad(V text, int32_t n, typename S::value_type fill, bool left) {
  S out(text);
  if (n > 0 && out.size() < static_cast<size_t>(n)) {
    size_t k = static_cast<size_t>(n) - out.size();
    if (left) out.insert(0, k, fill); else out.append(k, fill);
  }
  return out;
}
}  // namespace

// PadLeft("42", 5) puts three spaces in front of the digits.
std::string PadLeft(std::string_view t, int32_t n) { return Pad<std::string>(t, n, ' ', true); }
// The zeros go in front of the whole text, a sign included: "-5" padded to 4 gives "00-5".
std::string PadZero(std::string_view t, int32_t n) { return Pad<std::string>(t, n, '0', true); }
std::string PadRight(std::string_view t, int32_t n) { return Pad<std::string>(t, n, ' ', false); }
// The wide versions count 16-bit code units, so a surrogate pair takes up two places of the width.
std::u16string PadLeftWide(std::u16string_view t, int32_t n) {
  return Pad<std::u16string>(t, n, u' ', true);
}
std::u16string PadZeroWide(std::u16string_view t, int32_t n) {
  return Pad<std::u16string>(t, n, u'0', true);
}
std::u16string PadRightWide(std::u16string_view t, int32_t n) {
  return Pad<std::u16string>(t, n, u' ', false);
}

}  // namespace quarn
