// Native routines that both the model scripts and the SYSTEM unit offer,
// written once for the two.
#include <cmath>
#include <cstring>
#include <vector>

#include "scriptlang/ps_runtime.h"

namespace quarn {

// Trial division by numbers of the form 6k-1 and 6k+1, since multiples of 2 and 3 are ruled out
// first. For 49 the limit is 7, and i = 5 also tests 7, which divides it. Values below 2,
// negatives included, are not prime.
bool PSIsPrime(int64_t n) {
  if (n <= 3) return n > 1;
  if (n % 2 == 0 || n % 3 == 0) return false;
  const int64_t limit = static_cast<int64_t>(std::sqrt(static_cast<long double>(n)));
  for (int64_t i = 5; i <= limit; i += 6)
    if (n % i == 0 || n % (i + 2) == 0) return false;
  return true;
}

// Builds the value from its bytes in the little-endian x87 80-bit layout: sign and exponent bits
// all ones, then the two top mantissa bits set, which makes a quiet NaN.
long double PSExtendedNaN() {
  unsigned char bytes[sizeof(long double)] = {};
  bytes[7] = 0xC0;
  bytes[8] = 0xFF;
  bytes[9] = 0xFF;
  long double v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

bool PSMergeArrays(TPSExec*, TPSExternalProcRec*, TPSStack*, TPSStack* st) {
  if (st->Count() < 3) return false;
  void *r, *a, *b;
  const TPSTypeRec *rt, *at, *bt;
  // The result array is on top of the stack, with the first source below it and the second below
  // that.
  PSCellValue(st->GetItem(st->Count() - 1), r, rt);
  PSCellValue(st->GetItem(st->Count() - 2), a, at);
  PSCellValue(st->GetItem(st->Count() - 3), b, bt);
  if (rt->BaseType != tcArray || at->BaseType != tcArray || bt->BaseType != tcArray) return false;
  const TPSTypeRec* element = AsArray(rt)->ElementType;
  if (AsArray(at)->ElementType->BaseType != element->BaseType ||
      AsArray(bt)->ElementType->BaseType != element->BaseType)
    throw EPSNativeError(kPSTypeMismatchText);
  const int32_t na = DynArrayLength(a, at), nb = DynArrayLength(b, bt);
  // The sum is checked in 64 bits first, so the 32-bit na + nb used from here on cannot overflow.
  if (int64_t(na) + nb > 0x7fffffff) throw EPSNativeError("Out of memory");
  // The result may be one of the arguments: copy both first.
  std::vector<uint8_t> copy(static_cast<size_t>(int64_t(na + nb) * element->RealSize));
  const bool plain = !NeedsFinalization(element);
  if (plain) {
    // With 2 and 3 elements of 4 bytes, the first source fills bytes 0..7 and the second 8..19.
    // Nil arrays are skipped.
    if (na > 0) std::memcpy(copy.data(), DynArrayData(a), static_cast<size_t>(na) * element->RealSize);
    if (nb > 0)
      std::memcpy(copy.data() + static_cast<size_t>(na) * element->RealSize, DynArrayData(b),
                  static_cast<size_t>(nb) * element->RealSize);
    DynArraySetLength(r, rt, na + nb);
    if (na + nb > 0) std::memcpy(DynArrayData(r), copy.data(), copy.size());
    return true;
  }
  // Elements that hold references (none of the merge types do) go through
  // the machine's copy.
  void* tmp = NewHeapValue(rt);
  DynArraySetLength(tmp, rt, na + nb);
  bool ok = (na == 0 || CopyValues(DynArrayData(tmp), DynArrayData(a), na, element)) &&
            (nb == 0 || CopyValues(DynArrayData(tmp) + static_cast<size_t>(na) * element->RealSize,
                                   DynArrayData(b), nb, element));
  // The merged array is complete in tmp before r is touched, so r may also be a source. Freeing
  // tmp then drops only its own reference to the block.
  if (ok) ok = CopyValues(r, tmp, 1, rt);
  FreeHeapValue(tmp, rt);
  return ok;
}

}  // namespace quarn
