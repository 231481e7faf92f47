// Assignment, calculation and comparison of run-time values. Every failure
// becomes one run-time error: a pair of types the routine does not handle at
// all raises erTypeMismatch; a source that a reading cannot take raises the
// native "Type Mismatch", which becomes erException.
#include <cmath>

#include "scriptlang/ps_runtime.h"

namespace quarn {

namespace {

[[noreturn]] void TypeMismatch() { throw EPSNativeError(kPSTypeMismatchText); }

// Follows one pointer level and rewrites both of the caller's variables, so that later code sees
// only the target and its type. A nil target or a missing target type throws. Callers apply it to
// the source side alone.
void DerefSource(const void*& value, const TPSTypeRec*& type) {
  if (type->BaseType != tcPointer) return;
  TPSPointerValue p = PSLoad<TPSPointerValue>(value);
  void* target = PSPointerTarget(p);
  if (!target || !p.TargetType) TypeMismatch();
  value = target;
  type = p.TargetType;
}

// The default branch means tcExtended, so callers must pass one of the three real codes.
void StoreReal(void* value, uint8_t code, long double v) {
  switch (code) {
    case tcSingle: PSStore(value, static_cast<float>(v)); break;
    case tcDouble: PSStore(value, static_cast<double>(v)); break;
    default: PSStoreExtended(value, v); break;
  }
}

long double LoadReal(const void* value, uint8_t code) {
  switch (code) {
    case tcSingle: return PSLoad<float>(value);
    case tcDouble: return PSLoad<double>(value);
    default: return PSLoadExtended(value);
  }
}

// A numeric source of real and currency arithmetic: the integer types (tcU32
// unsigned), Int64 and the reals. Chars, currency and Variants are not.
bool ReadPlainNumber(const void* v, uint8_t code, long double& out) {
  switch (code) {
    case tcU8: out = PSLoad<uint8_t>(v); return true;
    case tcS8: out = PSLoad<int8_t>(v); return true;
    case tcU16: out = PSLoad<uint16_t>(v); return true;
    case tcS16: out = PSLoad<int16_t>(v); return true;
    case tcU32: out = PSLoad<uint32_t>(v); return true;
    case tcS32: out = PSLoad<int32_t>(v); return true;
    // Exact only where long double has at least 64 bits of mantissa; elsewhere large values are
    // rounded here.
    case tcInt64: out = static_cast<long double>(PSLoad<int64_t>(v)); return true;
    case tcSingle: case tcDouble: case tcExtended: out = LoadReal(v, code); return true;
    default: return false;
  }
}

// The source of a 32-bit destination, read by its own base type.
bool ReadSource32(const void* v, uint8_t code, uint32_t& out) {
  // Signed sources are sign-extended to 32 bits, so a tcS8 of -1 comes out as 0xFFFFFFFF. On
  // false, out stays unset and the caller must find another reading or raise.
  switch (code) {
    case tcU8: case tcChar: out = PSLoad<uint8_t>(v); return true;
    case tcU16: case tcWideChar: out = PSLoad<uint16_t>(v); return true;
    case tcS8: out = static_cast<uint32_t>(int32_t(PSLoad<int8_t>(v))); return true;
    case tcS16: out = static_cast<uint32_t>(int32_t(PSLoad<int16_t>(v))); return true;
    case tcU32: case tcS32: out = PSLoad<uint32_t>(v); return true;
    default: return false;
  }
}

// realDiv picks which division ocDiv asks for. The default stands for xor alone, because Accepts
// lets ocAs through only for class destinations, which never come here.
TPSVarOp VarOpOf(uint8_t op, bool realDiv) {
  switch (op) {
    case ocAdd: return voAdd;
    case ocSub: return voSub;
    case ocMul: return voMul;
    case ocDiv: return realDiv ? voDivReal : voIntDiv;
    case ocMod: return voMod;
    case ocShl: return voShl;
    case ocShr: return voShr;
    case ocAnd: return voAnd;
    case ocOr: return voOr;
    default: return voXor;
  }
}

// dst := dst op (the Variant at src), with dst made into a Variant first.
TPSVariant VariantCombine(TPSVariant dst, const void* src, uint8_t op, bool realDiv) {
  // Owns the working Variant while VarBinaryOp runs, so that a throw from it still clears the
  // value.
  struct Guard {
    TPSVariant v;
    ~Guard() { VarClear(v); }
  } g{dst};
  VarBinaryOp(g.v, PSSlotVariant(src), VarOpOf(op, realDiv));
  TPSVariant out = g.v;
  // Emptying the guarded copy hands ownership to the returned Variant; without this the destructor
  // would clear what the caller is about to use.
  g.v = VarEmpty();
  return out;
}

// Judges the operator against the destination type only; the source is judged later, while it is
// read. Calculate's inner switches lean on this: their default branches name a single remaining
// operator, such as division for reals, because the others were turned away here.
bool Accepts(uint8_t op, uint8_t d) {
  // The range tests rely on the numeric order of the type codes, so a code inserted between tcU8
  // and tcExtended would count as a number.
  auto numeric = [d] { return (d >= tcU8 && d <= tcExtended) || d == tcInt64 || d == tcCurrency; };
  auto integer = [d] { return (d >= tcU8 && d <= tcS32) || d == tcInt64; };
  switch (op) {
    case ocAdd:
      return numeric() || d == tcChar || d == tcWideChar || d == tcString || d == tcPChar ||
             d == tcWideString || d == tcUnicodeString || d == tcSet || d == tcVariant;
    case ocSub: return numeric() || d == tcChar || d == tcWideChar || d == tcSet || d == tcVariant;
    case ocMul: return numeric() || d == tcSet || d == tcVariant;
    case ocDiv: return numeric() || d == tcVariant;
    case ocAs: return d == tcClass;
    default: return integer() || d == tcVariant;
  }
}

// An order that is neither less, same nor greater satisfies ccNotEqual and nothing else. The
// default serves ccEqual, since Compare deals with ccIn and ccIs before it gets here.
bool OrderOf(TPSVarOrder o, uint8_t op) {
  switch (op) {
    case ccGreaterEqual: return o == voGreater || o == voSame;
    case ccLessEqual: return o == voLess || o == voSame;
    case ccGreater: return o == voGreater;
    case ccLess: return o == voLess;
    case ccNotEqual: return o != voSame;
    default: return o == voSame;
  }
}

// Cuts the text at the first NUL, so a slot holding "ab", NUL, "cd" reads as "ab"; with no NUL the
// whole text is kept. The result is a view, so it must be used or copied before the slot changes.
std::string_view PCharText(const void* v) {
  std::string_view s = PSSlotAnsi(v);
  return s.substr(0, s.find('\0'));
}

}  // namespace

// ---------------------------------------------------------------------------
// Assignment

bool TPSExec::AssignValue(void* dst, const void* src, const TPSTypeRec* dt,
                          const TPSTypeRec* st) {
  // Failures leave by two routes: a break out of the switch reaches the erTypeMismatch at its end,
  // while a throw reaches the catch and is raised as a native exception. Both return false.
  try {
    DerefSource(src, st);
    switch (dt->BaseType) {
      // Narrowing keeps the low bits without a range check: 300 assigned to a byte stores 44.
      case tcU8: case tcChar: PSStore(dst, static_cast<uint8_t>(GetValueUInt(src, st))); return true;
      case tcS8: PSStore(dst, static_cast<uint8_t>(GetValueInt(src, st))); return true;
      case tcU16: case tcWideChar:
        PSStore(dst, static_cast<uint16_t>(GetValueUInt(src, st)));
        return true;
      case tcS16: PSStore(dst, static_cast<uint16_t>(GetValueInt(src, st))); return true;
      case tcU32: case tcS32: {
        uint32_t v;
        // The branch is empty because the call has already filled v; the rest handle sources that
        // are not plain 32-bit or smaller ordinals.
        if (ReadSource32(src, st->BaseType, v)) {
        } else if (st->BaseType == tcInt64) {
          // Keeps the low 32 bits, so 4294967301 becomes 5.
          v = static_cast<uint32_t>(PSLoad<uint64_t>(src));
        } else if (st->BaseType == tcVariant) {
          TPSVariant var = PSSlotVariant(src);
          // An unsigned destination reads through 64 bits because values from 2147483648 to
          // 4294967295 do not fit an Int32.
          v = dt->BaseType == tcU32 ? static_cast<uint32_t>(VarToInt64(var))
                                    : static_cast<uint32_t>(VarToInt32(var));
        } else if (st->BaseType == tcClass && dt->BaseType == tcS32) {
          // A class slot holds a 32-bit handle, which is copied as it is. Only a signed
          // destination takes it; a tcU32 one goes on to the mismatch.
          v = PSLoad<uint32_t>(src);
        } else {
          TypeMismatch();
        }
        PSStore(dst, v);
        return true;
      }
      case tcSingle: case tcDouble: case tcExtended:
        StoreReal(dst, dt->BaseType, GetValueReal(src, st));
        return true;
      case tcInt64: PSStore(dst, GetValueInt64(src, st)); return true;
      case tcCurrency: PSStore(dst, GetValueCurrency(src, st)); return true;
      case tcString: case tcPChar:
        // Only a tcString source is assigned slot to slot. A tcPChar source takes the conversion
        // path, even into a tcPChar destination.
        if (st->BaseType == tcString) {
          PSSlotAssignStr(dst, src);
        } else {
          PSSlotSetAnsi(dst, GetValueAnsiString(src, st));
        }
        return true;
      case tcWideString: case tcUnicodeString:
        if (st->BaseType == tcWideString || st->BaseType == tcUnicodeString) {
          PSSlotAssignStr(dst, src);
        } else {
          PSSlotSetWide(dst, GetValueWideString(src, st));
        }
        return true;
      case tcVariant: {
        if (st->BaseType == tcInterface && st->ExportName == "IDISPATCH") {
          TPSVariant v = VarEmpty();
          v.VType = varDispatch;
          v.VInterface = PSLoad<TPSUnknown*>(src);
          // The Variant holds a reference of its own, apart from the one in the source slot. A
          // null interface still gives a varDispatch Variant, with a null pointer in it.
          if (v.VInterface) v.VInterface->AddRef();
          PSSlotTakeVariant(dst, v);
          return true;
        }
        if (st->BaseType == tcVariant) {
          PSSlotSetVariant(dst, PSSlotVariant(src));
          return true;
        }
        TPSVariant v = VarEmpty();
        // Conversion also requires the program to have a pointer type registered. Whatever v holds
        // by then is cleared before the error is raised.
        if (!GetTypeOfCode(tcPointer) || !ValueToVariant(src, st, v)) {
          VarClear(v);
          RaiseCode(erTypeMismatch);
          return false;
        }
        PSSlotTakeVariant(dst, v);
        return true;
      }
      case tcRecord:
        // Records match by type identity, so two separately declared records with equal fields are
        // a mismatch. A failed copy ends in the same erTypeMismatch.
        if (st != dt || !CopyValues(dst, src, 1, dt)) break;
        return true;
      case tcStaticArray:
        if (st != dt ||
            !CopyValues(dst, src, AsStaticArray(dt)->ElementCount, AsStaticArray(dt)->ElementType))
          break;
        return true;
      case tcSet:
        if (st != dt) break;
        // A set is plain bytes of a size fixed by its type, and memmove allows source and
        // destination to overlap.
        std::memmove(dst, src, static_cast<size_t>(AsSet(dt)->ByteCount));
        return true;
      case tcArray: {
        const TPSTypeRec* elem = AsArray(dt)->ElementType;
        if (st->BaseType == tcStaticArray && AsStaticArray(st)->ElementType == elem) {
          int32_t n = AsStaticArray(st)->ElementCount;
          // The length must be set before DynArrayData is asked for, as dst may have no room for n
          // elements until then. If the copy fails afterwards, dst keeps its new length.
          DynArraySetLength(dst, dt, n);
          if (!CopyValues(DynArrayData(dst), src, n, elem)) break;
          return true;
        }
        if (st->BaseType == tcVariant) {
          TPSVariant v = PSSlotVariant(src);
          if (v.VType != (varArray | varVariant)) break;
          return VariantArrayToDynArray(dst, v, dt);
        }
        if (st == dt || (st->BaseType == tcArray && AsArray(st)->ElementType == elem)) {
          // The count is 1 and the type is the array type: one array slot is copied here, not a
          // run of elements as in the static array case above.
          if (!CopyValues(dst, src, 1, dt)) break;
          return true;
        }
        break;
      }
      case tcProcPtr:
        if (st->BaseType == tcU32) {
          TPSProcPtrValue p = PSLoad<TPSProcPtrValue>(dst);
          // Only the procedure number is replaced; the other fields keep what dst held. Compare
          // looks at those fields only when the number is 0.
          p.ProcNo = PSLoad<uint32_t>(src);
          PSStore(dst, p);
          return true;
        }
        if (st->BaseType == tcProcPtr) {
          std::memmove(dst, src, sizeof(TPSProcPtrValue));
          return true;
        }
        // This throws and does not return, so control cannot fall into the class case. The caller
        // sees erException here, not the erTypeMismatch that a break would give.
        TypeMismatch();
      case tcClass:
        if (st->BaseType == tcClass || st->BaseType == tcU32 || st->BaseType == tcS32) {
          PSStore(dst, PSLoad<uint32_t>(src));
          return true;
        }
        break;
      case tcInterface: {
        // Each branch below must leave in fresh either null or a pointer with a reference that dst
        // can own, because the common tail stores it without adding one.
        TPSUnknown* fresh = nullptr;
        if (st->BaseType == tcVariant) {
          if (dt->ExportName != "IDISPATCH") break;
          TPSVariant v = PSSlotVariant(src);
          if (v.VType == varDispatch || v.VType == varUnknown) {
            fresh = v.VInterface;
          } else if (v.VType != varEmpty) {
            throw EPSNativeError("Could not convert variant of type (" + VarTypeName(v.VType) +
                                 ") into type (Dispatch)");
          }
          if (fresh) fresh->AddRef();
        } else if (st->BaseType == tcClass) {
          // The old interface is dropped before the object is asked for the new one, so a failed
          // query does not leave the former value in dst.
          FinalizeValue(dst, dt);
          void* object = HandleToObject(PSLoad<uint32_t>(src));
          if (object && ClassResolver)
            fresh = ClassResolver->QueryInterface(object, static_cast<const TPSTypeRec_Interface*>(dt)->InterfaceGuid);
          if (!fresh) {
            RaiseCode(erInterfaceNotSupported);
            return false;
          }
        } else if (st->BaseType == tcInterface) {
          fresh = PSLoad<TPSUnknown*>(src);
          if (fresh) fresh->AddRef();
        } else {
          break;
        }
        TPSUnknown* old = PSLoad<TPSUnknown*>(dst);
        // The new pointer is stored before the old one is released, and its reference was taken
        // earlier still. Assigning an interface to the slot that already holds it therefore does
        // not bring its count to zero in between.
        PSStore(dst, fresh);
        if (old) old->Release();
        return true;
      }
      default:
        break;
    }
    RaiseCode(erTypeMismatch);
    return false;
  } catch (...) {
    RaiseNativeException(std::current_exception());
    return false;
  }
}

// Converts element by element through AssignValue, so an array of Variants can fill, say, an array
// of Integer. When an element fails, the error is already raised; dst then has its full new
// length, with only the earlier elements assigned.
bool TPSExec::VariantArrayToDynArray(void* value, const TPSVariant& src,
                                     const TPSTypeRec* arrayType) {
  TPSTypeRec* variantType = GetTypeOfCode(tcVariant);
  if (!variantType || src.VType != (varArray | varVariant) || arrayType->BaseType != tcArray) {
    RaiseCode(erTypeMismatch);
    return false;
  }
  const std::vector<TPSVariant>& items = src.VArray->Items;
  DynArraySetLength(value, arrayType, static_cast<int32_t>(items.size()));
  const TPSTypeRec* elem = AsArray(arrayType)->ElementType;
  uint8_t* data = DynArrayData(value);
  for (size_t i = 0; i < items.size(); ++i) {
    // The destination advances by the element type's size, while the source advances by whole
    // Variants. The 64-bit product keeps the offset from overflowing on large arrays.
    if (!AssignValue(data + int64_t(i) * elem->RealSize, &items[i], elem, variantType)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Calculation

bool TPSExec::Calculate(void* dst, const void* src, const TPSTypeRec* dt, const TPSTypeRec* st,
                        uint8_t op) {
  // The commonest case first: Integer with Integer.
  if (dt->BaseType == tcS32 && st->BaseType == tcS32 && op <= ocMul) {
    // Unsigned arithmetic makes overflow wrap, where signed overflow would be undefined in C++:
    // 2147483647 + 1 stores -2147483648. An Integer source needs no dereferencing, and nothing on
    // this path raises an error.
    uint32_t x = PSLoad<uint32_t>(dst), y = PSLoad<uint32_t>(src);
    PSStore(dst, op == ocAdd ? x + y : op == ocSub ? x - y : x * y);
    return true;
  }
  try {
    if (op > ocAs) {
      RaiseCode(erInvalidOpcodeParameter);
      return false;
    }
    DerefSource(src, st);
    const uint8_t d = dt->BaseType;
    // Checked before the source is read, so an operator that does not suit the destination gives
    // erTypeMismatch whatever the source holds.
    if (!Accepts(op, d)) {
      RaiseCode(erTypeMismatch);
      return false;
    }
    switch (d) {
      case tcU8: case tcU16: case tcChar: case tcWideChar: case tcS8: case tcS16: {
        const bool sign = d == tcS8 || d == tcS16;
        const bool wide = d == tcU16 || d == tcS16 || d == tcWideChar;
        // The source keeps all 32 bits and is not cut to the destination's width first. A byte of
        // 200 div 256 is therefore 0; cutting 256 to a byte would have made it a division by zero.
        uint32_t s = sign ? static_cast<uint32_t>(GetValueInt(src, st)) : GetValueUInt(src, st);
        uint32_t x = wide ? (sign ? static_cast<uint32_t>(int32_t(PSLoad<int16_t>(dst)))
                                  : PSLoad<uint16_t>(dst))
                          : (sign ? static_cast<uint32_t>(int32_t(PSLoad<int8_t>(dst)))
                                  : PSLoad<uint8_t>(dst));
        uint32_t r;
        switch (op) {
          case ocAdd: r = x + s; break;
          case ocSub: r = x - s; break;
          case ocMul: r = x * s; break;
          case ocDiv: case ocMod:
            if (s == 0) throw EPSDivByZero(kPSDivByZeroText);
            if (sign) {
              // The widened destination is within 16 bits: no quotient overflows.
              int32_t a = static_cast<int32_t>(x), b = static_cast<int32_t>(s);
              r = static_cast<uint32_t>(op == ocDiv ? a / b : a % b);
            } else {
              r = op == ocDiv ? x / s : x % s;
            }
            break;
          case ocShl: r = x << (s & 31); break;
          // The count is taken modulo 32, and zeros enter at bit 31 of the widened value. For a
          // tcS8 of -2 shifted by 1, 0xFFFFFFFE becomes 0x7FFFFFFF, whose low byte is stored as
          // -1.
          case ocShr: r = x >> (s & 31); break;
          case ocAnd: r = x & s; break;
          case ocOr: r = x | s; break;
          default: r = x ^ s; break;
        }
        // The result wraps to the destination's width: a byte of 250 plus 10 stores 4.
        if (wide) PSStore(dst, static_cast<uint16_t>(r)); else PSStore(dst, static_cast<uint8_t>(r));
        return true;
      }
      case tcU32: case tcS32: {
        const bool sign = d == tcS32;
        uint32_t x = PSLoad<uint32_t>(dst), s;
        // Shifts and bit operations accept whatever GetValueInt or GetValueUInt can read, and
        // return here. The shift right is logical even for a signed destination: -1 shr 28 gives
        // 15.
        if (op >= ocShl) {
          s = sign ? static_cast<uint32_t>(GetValueInt(src, st)) : GetValueUInt(src, st);
          uint32_t r = op == ocShl ? x << (s & 31) : op == ocShr ? x >> (s & 31)
                       : op == ocAnd ? x & s : op == ocOr ? x | s : x ^ s;
          PSStore(dst, r);
          return true;
        }
        if (ReadSource32(src, st->BaseType, s)) {
        } else if (st->BaseType == tcInt64) {
          int64_t y = PSLoad<int64_t>(src);
          if (op == ocDiv || op == ocMod) {
            // The destination is divided by the whole 64-bit source.
            int64_t a = sign ? int64_t(static_cast<int32_t>(x)) : int64_t(x);
            // Cutting the divisor to 32 bits would be wrong here: 5 div 4294967296 must give 0,
            // yet its low 32 bits are 0. The dividend came from 32 bits, so the 64-bit quotient
            // cannot overflow.
            if (y == 0) throw EPSDivByZero(kPSDivByZeroText);
            PSStore(dst, static_cast<uint32_t>(op == ocDiv ? a / y : a % y));
            return true;
          }
          // Add, subtract and multiply depend only on the low 32 bits of each operand when the
          // result is kept to 32 bits, so the upper half can go.
          s = static_cast<uint32_t>(y);
        } else if (st->BaseType == tcVariant) {
          // The sum is worked out by Variant rules and then converted back. Passing false asks for
          // integer division, to suit an integer destination.
          TPSVariant v = VariantCombine(sign ? VarFromInt32(static_cast<int32_t>(x)) : VarFromUInt32(x),
                                        src, op, false);
          uint32_t r;
          try {
            r = sign ? static_cast<uint32_t>(VarToInt32(v)) : static_cast<uint32_t>(VarToInt64(v));
          } catch (...) {
            // The conversion may throw while v still holds a value, so v is cleared before the
            // exception goes on. The destination has not been written at that point.
            VarClear(v);
            throw;
          }
          VarClear(v);
          PSStore(dst, r);
          return true;
        } else {
          TypeMismatch();
        }
        uint32_t r;
        switch (op) {
          case ocAdd: r = x + s; break;
          case ocSub: r = x - s; break;
          case ocMul: r = x * s; break;
          // Only div and mod remain, since the shift and bit operators returned above.
          default:
            if (s == 0) throw EPSDivByZero(kPSDivByZeroText);
            if (sign) {
              int32_t a = static_cast<int32_t>(x), b = static_cast<int32_t>(s);
              // -2147483648 div -1 would be 2147483648, which does not fit and is undefined in
              // C++. The test covers mod as well, because C++ leaves that remainder undefined too.
              if (a == INT32_MIN && b == -1) throw EPSDivByZero(kPSIntOverflowText);
              r = static_cast<uint32_t>(op == ocDiv ? a / b : a % b);
            } else {
              r = op == ocDiv ? x / s : x % s;
            }
            break;
        }
        PSStore(dst, r);
        return true;
      }
      case tcInt64: {
        // Held unsigned so that add, subtract and multiply wrap; div and mod go back to signed
        // values below.
        uint64_t x = PSLoad<uint64_t>(dst);
        uint64_t s = static_cast<uint64_t>(GetValueInt64(src, st));
        uint64_t r;
        switch (op) {
          case ocAdd: r = x + s; break;
          case ocSub: r = x - s; break;
          case ocMul: r = x * s; break;
          case ocDiv: case ocMod: {
            int64_t a = static_cast<int64_t>(x), b = static_cast<int64_t>(s);
            if (b == 0) throw EPSDivByZero(kPSDivByZeroText);
            if (a == INT64_MIN && b == -1) throw EPSDivByZero(kPSIntOverflowText);
            r = static_cast<uint64_t>(op == ocDiv ? a / b : a % b);
            break;
          }
          case ocShl: case ocShr: {
            // Only the low byte of the count matters. Counts below 64 shift as given, 64 to 127
            // give 0, and 128 to 255 are reduced modulo 32: 70 gives 0, 130 shifts by 2, and 256
            // leaves the value alone. C++ does not define a shift by 64 or more, so the count must
            // be reduced first.
            uint32_t c = static_cast<uint32_t>(s) & 0xFF;
            if (c >= 128) c &= 31;
            else if (c >= 64) { r = 0; break; }
            r = op == ocShl ? x << c : x >> c;
            break;
          }
          case ocAnd: r = x & s; break;
          case ocOr: r = x | s; break;
          default: r = x ^ s; break;
        }
        PSStore(dst, r);
        return true;
      }
      case tcSingle: case tcDouble: case tcExtended: {
        long double x = LoadReal(dst, d), y, r;
        if (st->BaseType == tcCurrency) {
          // Currency is an integer count of ten-thousandths, so 1.5 is held as 15000. For 2 + 1.5
          // the code computes (20000 + 15000) / 10000 = 3.5, and for 2 * 1.5 it computes 2 * 15000
          // / 10000 = 3.
          long double c = static_cast<long double>(PSLoad<int64_t>(src));
          switch (op) {
            case ocAdd: r = (x * 10000 + c) / 10000; break;
            case ocSub: r = (x * 10000 - c) / 10000; break;
            case ocMul: r = x * c / 10000; break;
            default: r = x / c * 10000; break;
          }
        } else if (st->BaseType == tcVariant) {
          // The destination enters as a Double, so an Extended one brings only that precision to a
          // calculation with a Variant. Passing true asks for real division.
          TPSVariant v = VariantCombine(VarFromDouble(static_cast<double>(x)), src, op, true);
          try {
            r = VarToReal(v);
          } catch (...) {
            VarClear(v);
            throw;
          }
          VarClear(v);
        } else if (ReadPlainNumber(src, st->BaseType, y)) {
          switch (op) {
            case ocAdd: r = x + y; break;
            case ocSub: r = x - y; break;
            case ocMul: r = x * y; break;
            default: r = x / y; break;
          }
        } else {
          TypeMismatch();
        }
        StoreReal(dst, d, r);
        return true;
      }
      case tcCurrency: {
        int64_t cur = PSLoad<int64_t>(dst);
        // dd keeps the scale of 10000, and so must r, because the end of this case stores it
        // without scaling.
        long double dd = static_cast<long double>(cur), y, r;
        if (st->BaseType == tcCurrency) {
          long double c = static_cast<long double>(PSLoad<int64_t>(src));
          switch (op) {
            case ocAdd: r = dd + c; break;
            case ocSub: r = dd - c; break;
            // Both factors carry the scale, so one has to be divided out: 1.5 * 2 is 15000 * 20000
            // / 10000 = 30000, which is 3. Division cancels the scale and must put it back.
            case ocMul: r = dd * c / 10000; break;
            default: r = dd / c * 10000; break;
          }
        } else if (st->BaseType == tcVariant) {
          TPSVariant v = VariantCombine(VarFromCurrency(cur), src, op, true);
          int64_t out;
          try {
            out = VarToCurrency(v);
          } catch (...) {
            VarClear(v);
            throw;
          }
          VarClear(v);
          // VarToCurrency already returns the scaled integer, so this path skips the rounding
          // below.
          PSStore(dst, out);
          return true;
        } else if (ReadPlainNumber(src, st->BaseType, y)) {
          switch (op) {
            // A plain number is scaled up for add and subtract, so 1.5 + 2 is 15000 + 20000. For
            // multiply and divide it is a bare factor: 15000 * 2 = 30000.
            case ocAdd: r = dd + y * 10000; break;
            case ocSub: r = dd - y * 10000; break;
            case ocMul: r = dd * y; break;
            default: r = dd / y; break;
          }
        } else {
          TypeMismatch();
        }
        PSStore(dst, PSRoundToInt64(r));
        return true;
      }
      case tcVariant: {
        TPSVariant sv = VarEmpty();
        if (!ValueToVariant(src, st, sv)) {
          VarClear(sv);
          RaiseCode(erTypeMismatch);
          return false;
        }
        // Owns the converted source, so it is cleared both after a normal return and when
        // VarBinaryOp throws.
        struct Guard {
          TPSVariant v;
          ~Guard() { VarClear(v); }
        } g{sv};
        TPSVariant dv = PSSlotVariant(dst);
        // The left operand picks the division: real if it holds a floating-point value, otherwise
        // integer, whatever the source holds. dv is a working copy of the slot and is stored back
        // only if the operation succeeds.
        VarBinaryOp(dv, g.v, VarOpOf(op, VarIsFloat(dv)));
        PSStore(dst, dv);
        return true;
      }
      case tcString:
        PSSlotAppendAnsi(dst, GetValueAnsiString(src, st));
        return true;
      case tcPChar: {
        // The old text is copied up to its first NUL before the slot is replaced, so the added
        // text follows what a C reader sees: "ab", NUL, "cd" plus "x" gives "abx".
        std::string s(PCharText(dst));
        s += GetValueAnsiString(src, st);
        PSSlotSetAnsi(dst, s);
        return true;
      }
      case tcWideString: case tcUnicodeString: {
        std::u16string s(PSSlotWide(dst));
        s += d == tcWideString ? GetValueWideString(src, st) : GetValueUnicodeString(src, st);
        PSSlotSetWide(dst, s);
        return true;
      }
      case tcSet: {
        // Identical types guarantee equal byte counts, which lets n serve for both operands.
        // Accepts leaves only add, subtract and multiply, so the last branch is the intersection.
        if (st != dt) break;
        int32_t n = AsSet(dt)->ByteCount;
        uint8_t* a = static_cast<uint8_t*>(dst);
        const uint8_t* b = static_cast<const uint8_t*>(src);
        if (op == ocAdd) SetUnion(a, b, n);
        else if (op == ocSub) SetDifference(a, b, n);
        else SetIntersection(a, b, n);
        return true;
      }
      case tcClass: {
        // The source of ocAs is a type number, not a class value. A successful check leaves dst as
        // it was, since the handle itself does not change; a failed one raises erTypeMismatch.
        if (st->BaseType != tcU32) break;
        TPSTypeRec* ct = GetType(static_cast<int32_t>(PSLoad<uint32_t>(src)));
        if (!ct || ct->BaseType != tcClass || !IsInstanceOf(PSLoad<uint32_t>(dst), ct)) break;
        return true;
      }
      default:
        break;
    }
    RaiseCode(erTypeMismatch);
    return false;
  } catch (...) {
    RaiseNativeException(std::current_exception());
    return false;
  }
}

// A handle without an object, a missing resolver and a resolver that throws all count as "not an
// instance". The ccIs comparison then yields False, while ocAs raises a mismatch.
bool TPSExec::IsInstanceOf(uint32_t handle, const TPSTypeRec* classType) {
  void* object = HandleToObject(handle);
  if (!object || !ClassResolver) return false;
  try {
    return ClassResolver->IsInstanceOf(object, classType->ExportName);
  } catch (...) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// Comparison

bool TPSExec::StoreBoolean(bool b, void* result, const TPSTypeRec* resultType) {
  // Integer results get exactly 1 or 0 at their own width. Result types outside this list raise an
  // error even though the comparison itself succeeded.
  switch (resultType->BaseType) {
    case tcU8: case tcS8: PSStore<uint8_t>(result, b ? 1 : 0); return true;
    case tcU16: case tcS16: PSStore<uint16_t>(result, b ? 1 : 0); return true;
    case tcU32: case tcS32: PSStore<uint32_t>(result, b ? 1 : 0); return true;
    case tcVariant: PSSlotTakeVariant(result, VarFromBool(b)); return true;
    default: RaiseCode(erTypeMismatch); return false;
  }
}

namespace {

bool VariantInArray(const void* value, const TPSTypeRec* type, const void* arr) {
  TPSVariant v = VarEmpty();
  if (!ValueToVariant(value, type, v)) {
    VarClear(v);
    // A value with no Variant form is looked for as an empty Variant, so it can match only
    // elements that compare the same as empty.
    v = VarEmpty();
  }
  struct Guard {
    TPSVariant v;
    ~Guard() { VarClear(v); }
  } g{v};
  uint8_t* data = DynArrayData(arr);
  // The element count is stored in the 4 bytes before the first element. An array without data
  // counts as empty, so nothing is found in it.
  int32_t n = data ? PSLoad<int32_t>(data - 4) : 0;
  for (int32_t i = 0; i < n; ++i) {
    if (VarCompare(g.v, PSSlotVariant(data + int64_t(i) * sizeof(TPSVariant))) == voSame) return true;
  }
  return false;
}

}  // namespace

bool TPSExec::Compare(const void* left, const void* right, void* result, const TPSTypeRec* lt,
                      const TPSTypeRec* rt, const TPSTypeRec* resT, uint8_t op) {
  try {
    if (op > ccIs) {
      RaiseCode(erInvalidOpcodeParameter);
      return false;
    }
    // Only the right operand is dereferenced; a pointer on the left of an ordinary comparison ends
    // in erTypeMismatch.
    DerefSource(right, rt);
    const uint8_t l = lt->BaseType, r = rt->BaseType;
    bool b = false;
    if (op == ccIn) {
      if (r == tcArray && AsArray(rt)->ElementType->BaseType == tcVariant) {
        b = VariantInArray(left, lt, right);
      } else if (r == tcSet) {
        uint32_t i = GetValueUInt(left, lt);
        // An element outside the set's range is an error, not False: with a BitCount of 8, 7 is
        // tested and 8 raises. i is unsigned, so one comparison covers the whole range, and it
        // must come before the bit is read.
        if (i >= static_cast<uint32_t>(AsSet(rt)->BitCount)) {
          RaiseCode(erOutofRecordRange);
          return false;
        }
        b = SetHasElement(i, static_cast<const uint8_t*>(right));
      } else {
        RaiseCode(erTypeMismatch);
        return false;
      }
      return StoreBoolean(b, result, resT);
    }
    if (op == ccIs) {
      // As with ocAs, the right operand is a type number and must name a class type. A nil object
      // on the left is no error and gives False.
      TPSTypeRec* ct = r == tcU32 ? GetType(static_cast<int32_t>(PSLoad<uint32_t>(right))) : nullptr;
      if (l != tcClass || !ct || ct->BaseType != tcClass) {
        RaiseCode(erTypeMismatch);
        return false;
      }
      return StoreBoolean(IsInstanceOf(PSLoad<uint32_t>(left), ct), result, resT);
    }
    const bool eqOnly = op == ccEqual || op == ccNotEqual;
    // The left type decides how the right operand is read, so swapping the sides can change which
    // conversion applies, or whether there is one.
    switch (l) {
      case tcU8:
        if (r == tcString || r == tcPChar) {
          // Against text a byte acts as a one-character string, so 65 equals "A"; against other
          // types it is a number.
          b = PSOrdered(std::string(1, PSLoad<char>(left)), GetValueAnsiString(right, rt), op);
        } else {
          b = PSOrdered<uint32_t>(PSLoad<uint8_t>(left), GetValueUInt(right, rt), op);
        }
        break;
      case tcS8: b = PSOrdered<int32_t>(PSLoad<int8_t>(left), GetValueInt(right, rt), op); break;
      case tcS16: b = PSOrdered<int32_t>(PSLoad<int16_t>(left), GetValueInt(right, rt), op); break;
      case tcU16: b = PSOrdered<uint32_t>(PSLoad<uint16_t>(left), GetValueUInt(right, rt), op); break;
      case tcU32: b = PSOrdered<uint32_t>(PSLoad<uint32_t>(left), GetValueUInt(right, rt), op); break;
      case tcS32: {
        int32_t x = PSLoad<int32_t>(left);
        uint32_t s;
        long double y;
        if (ReadSource32(right, r, s)) {
          // The right side is reinterpreted as signed, so a tcU32 of 4294967295 equals -1 here.
          b = PSOrdered<int32_t>(x, static_cast<int32_t>(s), op);
        } else if (r == tcSingle || r == tcDouble || r == tcExtended) {
          ReadPlainNumber(right, r, y);
          b = PSOrdered<long double>(x, y, op);
        } else if (r == tcInt64) {
          b = PSOrdered<int64_t>(x, PSLoad<int64_t>(right), op);
        } else if (r == tcVariant) {
          b = OrderOf(VarCompare(VarFromInt32(x), PSSlotVariant(right)), op);
        } else if (r == tcProcPtr && eqOnly) {
          // A procedure value is matched by its number alone, and only for equality; the ordering
          // operators fall through to the mismatch.
          b = PSOrdered<uint32_t>(static_cast<uint32_t>(x), PSLoad<TPSProcPtrValue>(right).ProcNo, op);
        } else {
          TypeMismatch();
        }
        break;
      }
      case tcSingle: case tcDouble: case tcExtended:
        b = PSOrdered<long double>(LoadReal(left, l), GetValueReal(right, rt), op);
        break;
      // Both sides are scaled integers, so the comparison itself involves no rounding.
      case tcCurrency: b = PSOrdered<int64_t>(PSLoad<int64_t>(left), GetValueCurrency(right, rt), op); break;
      case tcInt64: b = PSOrdered<int64_t>(PSLoad<int64_t>(left), GetValueInt64(right, rt), op); break;
      case tcString:
        // The converted text may be a temporary, but it lives until the full expression ends, so a
        // view of it stays valid during the call.
        b = PSOrdered<std::string_view>(PSSlotAnsi(left), GetValueAnsiString(right, rt), op);
        break;
      case tcPChar:
        b = PSOrdered<std::string_view>(PCharText(left), GetValueAnsiString(right, rt), op);
        break;
      case tcChar:
        b = PSOrdered(std::string(1, PSLoad<char>(left)), GetValueAnsiString(right, rt), op);
        break;
      case tcWideString:
        b = PSOrdered<std::u16string_view>(PSSlotWide(left), GetValueWideString(right, rt), op);
        break;
      case tcUnicodeString:
        b = PSOrdered<std::u16string_view>(PSSlotWide(left), GetValueUnicodeString(right, rt), op);
        break;
      case tcWideChar:
        b = PSOrdered(std::u16string(1, PSLoad<char16_t>(left)), GetValueWideString(right, rt), op);
        break;
      case tcVariant: {
        TPSVariant rv = VarEmpty();
        if (!ValueToVariant(right, rt, rv)) {
          VarClear(rv);
          RaiseCode(erTypeMismatch);
          return false;
        }
        // Clears the converted right operand on every way out, including a throw from VarCompare.
        // The left one still belongs to its slot and must not be cleared.
        struct Guard {
          TPSVariant v;
          ~Guard() { VarClear(v); }
        } g{rv};
        b = OrderOf(VarCompare(PSSlotVariant(left), g.v), op);
        break;
      }
      case tcSet: {
        if (rt != lt || op == ccGreater || op == ccLess) {
          RaiseCode(erTypeMismatch);
          return false;
        }
        const uint8_t* a = static_cast<const uint8_t*>(left);
        const uint8_t* c = static_cast<const uint8_t*>(right);
        int32_t n = AsSet(lt)->ByteCount;
        // Greater-or-equal means "contains": [1, 2] >= [1] is True because the right set is a
        // subset of the left. For the equality operators, comparing with (op == ccEqual) flips the
        // answer for ccNotEqual; the cases below use the same form.
        if (op == ccGreaterEqual) b = SetIsSubset(c, a, n);
        else if (op == ccLessEqual) b = SetIsSubset(a, c, n);
        else b = SetEquals(a, c, n) == (op == ccEqual);
        break;
      }
      case tcRecord:
        // Identical types make the sizes equal, which the byte comparison needs.
        if (rt != lt || !eqOnly) {
          RaiseCode(erTypeMismatch);
          return false;
        }
        // Byte for byte: string and array fields compare by reference.
        b = (std::memcmp(left, right, static_cast<size_t>(lt->RealSize)) == 0) == (op == ccEqual);
        break;
      case tcProcPtr: {
        if (r != tcProcPtr || !eqOnly) {
          RaiseCode(erTypeMismatch);
          return false;
        }
        TPSProcPtrValue x = PSLoad<TPSProcPtrValue>(left), y = PSLoad<TPSProcPtrValue>(right);
        // A nonzero procedure number settles the match by itself; only when both numbers are 0 do
        // Instance and Code have to agree.
        bool same = x.ProcNo == y.ProcNo &&
                    (x.ProcNo != 0 || (x.Instance == y.Instance && x.Code == y.Code));
        b = same == (op == ccEqual);
        break;
      }
      case tcClass:
        if (r != tcClass || !eqOnly) {
          RaiseCode(erTypeMismatch);
          return false;
        }
        b = (PSLoad<uint32_t>(left) == PSLoad<uint32_t>(right)) == (op == ccEqual);
        break;
      case tcInterface:
        if (r != tcInterface || !eqOnly) {
          RaiseCode(erTypeMismatch);
          return false;
        }
        // Compares the pointers themselves, so two different interface pointers to one object
        // count as unequal.
        b = (PSLoad<TPSUnknown*>(left) == PSLoad<TPSUnknown*>(right)) == (op == ccEqual);
        break;
      default:
        RaiseCode(erTypeMismatch);
        return false;
    }
    return StoreBoolean(b, result, resT);
  } catch (...) {
    RaiseNativeException(std::current_exception());
    return false;
  }
}

}  // namespace quarn
