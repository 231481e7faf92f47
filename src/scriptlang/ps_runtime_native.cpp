// Calls of C functions by address with script arguments: the mapping of
// script values to C values, and script procedures passed to C as
// functions.
#include <deque>

#include "platform/sys_ffi.h"
#include "scriptlang/ps_runtime.h"

namespace quarn {

// Calls a C function by address with script values as arguments. CallNative turns them into C
// values in fixed slots, gets a prepared form for that list of kinds from NativeForm, makes the
// call, then writes back changed array elements and stores the result. A script procedure passed
// as an argument becomes a closure whose calls arrive in CallbackEntry, which runs the procedure
// on the same executor and records a failure for CallNative to raise. Pointer cells must be
// resolved first, which MakeNativeArgument does. Copies and closures live until CallNative
// returns, so the C side must not keep their addresses.
TPSNativeArgument MakeNativeArgument(TPSTypedCell* cell, bool byRef) {
  TPSNativeArgument a;
  if (!cell) return a;
  a.Value = cell->Data();
  a.Type = cell->FType;
  a.ByRef = byRef;
  if (a.Type->BaseType == tcPointer) {
    // The argument describes the variable pointed to, not the pointer. A nil target clears the
    // type as well, and CallNative refuses such an argument.
    TPSPointerValue p = PSLoad<TPSPointerValue>(a.Value);
    a.Value = PSPointerTarget(p);
    a.Type = a.Value ? p.TargetType : nullptr;
  }
  return a;
}

namespace {

// Values whose bytes hold references cannot be handed over as a copy.
bool HoldsReferences(const TPSTypeRec* t) {
  // Records and static arrays are searched recursively, so a record of an integer and a string
  // counts as holding references. A base type not listed here also counts, which keeps a newly
  // added type from being copied bytewise by accident.
  switch (t->BaseType) {
    case tcRecord:
      for (const TPSTypeRec* f : AsRecord(t)->FieldTypes)
        if (HoldsReferences(f)) return true;
      return false;
    case tcStaticArray: return HoldsReferences(AsStaticArray(t)->ElementType);
    case tcU8: case tcS8: case tcU16: case tcS16: case tcU32: case tcS32: case tcSingle:
    case tcDouble: case tcExtended: case tcInt64: case tcChar: case tcWideChar: case tcCurrency:
    case tcSet:
      return false;
    default: return true;
  }
}

// The C kind of a plain value, sfVoid when it has none.
sysffikind_t PlainKind(const TPSTypeRec* t) {
  // The kind fixes how many bytes C reads, so it has to agree with the type's RealSize, which
  // CallNative uses as the copy length. Callers also use sfVoid as the test for "not a plain
  // value".
  switch (t->BaseType) {
    case tcU8: case tcChar: return sfU8;
    case tcS8: return sfS8;
    case tcU16: case tcWideChar: return sfU16;
    case tcS16: return sfS16;
    case tcU32: return sfU32;
    case tcS32: return sfS32;
    case tcInt64: case tcCurrency: return sfS64;
    case tcSingle: return sfFloat;
    case tcDouble: return sfDouble;
    case tcExtended: return sfLongDouble;
    default: return sfVoid;
  }
}

// Room for n values: in the object up to 16, else on the heap.
template <class T>
struct TFewOrMany {
  T few[16];
  std::unique_ptr<T[]> many;
  // Points into the object itself for small counts, so an instance must stay where it was built.
  // CallNative asks for 2 * args + 1 entries: 7 arguments need 15 and stay inside, 8 need 17 and
  // go to the heap.
  T* data = few;
  explicit TFewOrMany(size_t n) {
    if (n > 16) {
      many = std::make_unique<T[]>(n);
      data = many.get();
    }
  }
};

// A script procedure seen from C for the length of one call.
struct TCallback {
  TPSExec* exec;
  int32_t procNo;
  TPSTypeRec* result;
  // Type and by-reference flag of the parameters in declaration order; CallNative refuses a
  // procedure with a flag set.
  std::vector<std::pair<TPSTypeRec*, bool>> params;
  // Set when the script procedure fails. The error is kept here with its text and position, and
  // CallNative throws it once the C function has returned, so it need not unwind through C frames.
  bool failed = false;
  std::string text;
  int32_t errProc = 0, errPos = 0;
};

// C kinds of a callback's values: plain values and strings (as characters).
sysffikind_t CallbackKind(const TPSTypeRec* t) {
  // Used for parameters. Results are checked with PlainKind instead, so a callback may take a
  // string but not return one.
  if (t->BaseType == tcString || t->BaseType == tcPChar) return sfPointer;
  return PlainKind(t);
}

// From C to script storage. Extended goes through a conversion because its script form need not
// match the C long double; other types are copied as they are. LoadPlain is the reverse.
void StorePlain(void* dst, const TPSTypeRec* t, const void* src) {
  if (t->BaseType == tcExtended) {
    long double v;
    std::memcpy(&v, src, sizeof v);
    PSStoreExtended(dst, v);
  } else {
    std::memcpy(dst, src, static_cast<size_t>(t->RealSize));
  }
}

void LoadPlain(void* dst, const TPSTypeRec* t, const void* src) {
  if (t->BaseType == tcExtended) {
    long double v = PSLoadExtended(src);
    std::memcpy(dst, &v, sizeof v);
  } else {
    std::memcpy(dst, src, static_cast<size_t>(t->RealSize));
  }
}

// Runs the script procedure for one call from C: the arguments are put into new cells, RunProc is
// called, and the result is written to the place C gave.
void CallbackEntry(void* user, void* result, void** args) {
  auto* cb = static_cast<TCallback*>(user);
  if (cb->failed) return;  // the first error stands; later calls do nothing
  std::vector<TPSTypedCell*> cells;
  for (auto& p : cb->params) {
    TPSTypedCell* c = NewTypedCell(p.first);
    cells.push_back(c);
    // The cell was just added, so size - 1 is the index of the current parameter.
    void* a = args[cells.size() - 1];
    if (p.first->BaseType == tcString || p.first->BaseType == tcPChar) {
      // The entry holds the address of the C value, and that value is itself a char pointer, hence
      // the double step. A null pointer becomes an empty string.
      const char* text = *static_cast<const char* const*>(a);
      PSSlotSetAnsi(c->Data(), text ? std::string_view(text) : std::string_view());
    } else {
      StorePlain(c->Data(), p.first, a);
    }
  }
  TPSTypedCell* rc = cb->result ? NewTypedCell(cb->result) : nullptr;
  // RunProc gets the parameters last to first, with the result cell at the end: for f(a, b) with a
  // result r the list is b, a, r.
  std::vector<TPSTypedCell*> list(cells.rbegin(), cells.rend());
  if (rc) list.push_back(rc);
  TPSExec* e = cb->exec;
  size_t marker = e->BeginNativeEntry();
  bool ok = e->RunProc(list, cb->procNo);
  // The marker goes back whether or not the run succeeded, so this comes before ok is tested.
  e->EndNativeEntry(marker);
  if (!ok) {
    cb->failed = true;
    // RunProc can fail without setting an error code; the text then says that the procedure could
    // not be called.
    cb->text = e->ErrorCode != erNoError ? RuntimeErrorToText(e->ErrorCode, e->ErrorParam)
                                         : RuntimeErrorToText(erCouldNotCallProc, "");
    cb->errProc = e->ExceptionProcNo;
    cb->errPos = e->ExceptionPos;
  } else if (rc && PlainKind(rc->FType) != sfVoid) {
    LoadPlain(result, rc->FType, rc->Data());
  }
  // The list merely lent the cells to RunProc. They are released here on success and failure,
  // after the result has been read out of rc.
  for (TPSTypedCell* c : cells) FreeTypedCell(c);
  FreeTypedCell(rc);
}

}  // namespace

void TPSExec::TNativeFormFree::operator()(syscallform_t* form) const { Sys_FreeCallForm(form); }

// Returns the prepared call for a signature, building it on first use. The key is one byte for the
// convention, one for the result and one per argument, so two arguments give 4 bytes; fixed
// positions make separators needless. Types of the same kind share a form, such as tcU8 and
// tcChar.
const syscallform_t* TPSExec::NativeForm(uint8_t convention, sysffikind_t result, const sysffikind_t* args,
                                         size_t count) {
  std::string key;
  key.reserve(count + 2);
  key += static_cast<char>(convention);
  key += static_cast<char>(result);
  for (size_t i = 0; i < count; ++i) key += static_cast<char>(args[i]);
  auto it = nativeForms_.find(key);
  if (it != nativeForms_.end()) return it->second.get();
  syscallform_t* form = Sys_PrepareCall(result, std::vector<sysffikind_t>(args, args + count));
  if (!form) return nullptr;  // not kept: the next call tries again and fails alike
  // The cache owns the form and the caller just borrows it. A nested call from a callback may add
  // entries, but the form itself does not move.
  nativeForms_.emplace(std::move(key), std::unique_ptr<syscallform_t, TNativeFormFree>(form));
  return form;
}

// Returns false if an argument or the result has no C mapping, in each case before the address is
// called. Once the call is made it returns true, or throws if a callback failed. A null result
// means the return value is not wanted.
bool TPSExec::CallNative(void* instance, void* address, TPSNativeArgument* result,
                         const std::vector<TPSNativeArgument>& args, uint8_t convention) {
  // Safecall's status result has no meaning here.
  if (!address || convention > 3) return false;
  struct Slot {
    // Must hold the largest value handed to add, a long double.
    alignas(16) uint8_t bytes[16];
  };
  // Each argument takes at most two C values (an open array its data and its
  // high bound), the instance one: room for all of them, made once, so that
  // their addresses stay put.
  const size_t most = 2 * args.size() + 1;
  TFewOrMany<Slot> slots(most);
  TFewOrMany<sysffikind_t> kinds(most);
  TFewOrMany<void*> values(most);
  size_t nvalues = 0;
  // Buffers for records and Variants passed by value. They are separate allocations, so growth of
  // the vector leaves their addresses alone.
  std::vector<std::unique_ptr<uint8_t[]>> copies;
  std::vector<std::unique_ptr<TCallback>> callbacks;
  // Frees the closures on each way out, early returns and exceptions included. Being declared
  // after callbacks, it is destroyed first, so no closure outlives the TCallback it points to.
  struct Closures {
    std::vector<sysclosure_t*> list;
    ~Closures() {
      for (sysclosure_t* c : list) Sys_FreeClosure(c);
    }
  } closures;
  // Appends one C value. The slot is cleared first, so the bytes above a narrow value are zero.
  auto add = [&](sysffikind_t k, const void* src, size_t n) {
    Slot& slot = slots.data[nvalues];
    std::memset(slot.bytes, 0, sizeof(Slot));
    std::memcpy(slot.bytes, src, n);
    kinds.data[nvalues] = k;
    values.data[nvalues] = slot.bytes;
    ++nvalues;
  };
  auto addPtr = [&](const void* p) { add(sfPointer, &p, sizeof p); };
  // Two zero bytes end an 8-bit text as well as a 16-bit one.
  static const char kEmpty[2] = {0, 0};
  // Open arrays of constants: the element blocks, the copies their elements
  // point to, and what is copied back after the call.
  struct TConstBridge {
    TPSConstElement* block;
    std::vector<std::pair<void*, const TPSTypeRec*>> targets;  // nil target: nil element
    std::vector<size_t> copyAt;  // per element: index into reals / int64s, or none
    bool byRef;
  };
  // Made only for a call that has such an array (stable addresses again).
  struct TConstStore {
    // A deque keeps its elements in place when it grows at the end. Elements of the block point at
    // these numbers and characters, and a vector would move them, short strings' characters
    // included.
    std::deque<std::unique_ptr<TPSConstElement[]>> blocks;
    std::deque<TConstBridge> bridges;
    std::deque<long double> reals;
    std::deque<int64_t> int64s;
    std::deque<std::string> texts;
    std::deque<std::u16string> wideTexts;
  };
  std::unique_ptr<TConstStore> store;
  // Builds the block for an array whose elements are pointers with their own target types. For an
  // S32 5 and a Double 2.5 it makes ckInteger with value 5 and ckExtended with the address of
  // reals[0]; copyAt is then none, 0 and the high bound 1.
  auto constBlock = [&](const TPSNativeArgument& a, const TPSTypeRec* elem) {
    if (!store) store = std::make_unique<TConstStore>();
    auto& blocks = store->blocks;
    auto& bridges = store->bridges;
    auto& reals = store->reals;
    auto& int64s = store->int64s;
    auto& texts = store->texts;
    auto& wideTexts = store->wideTexts;
    const int32_t count = DynArrayLength(a.Value, a.Type);
    const uint8_t* data = DynArrayData(a.Value);
    // One extra element gives an empty array a real address too. The elements start zeroed, which
    // the default case below relies on.
    blocks.push_back(std::make_unique<TPSConstElement[]>(static_cast<size_t>(count) + 1));
    TPSConstElement* block = blocks.back().get();
    bridges.push_back(TConstBridge{block, {}, {}, a.ByRef});
    TConstBridge& br = bridges.back();
    for (int32_t i = 0; i < count; ++i) {
      const TPSPointerValue pv =
          PSLoad<TPSPointerValue>(data + static_cast<size_t>(i) * static_cast<size_t>(elem->RealSize));
      void* tv = PSPointerTarget(pv);
      const TPSTypeRec* tt = tv ? pv.TargetType : nullptr;
      if (!tt) tv = nullptr;
      // Nil elements are entered as well, so that index i means the same element in block, targets
      // and copyAt.
      br.targets.emplace_back(tv, tt);
      br.copyAt.push_back(SIZE_MAX);
      TPSConstElement& e = block[i];
      auto pointer = [&e](const void* p) { e.Value = reinterpret_cast<uintptr_t>(p); };
      if (!tt) {
        e.Kind = ckNil;
        continue;
      }
      switch (tt->BaseType) {
        case tcU8: case tcU16: case tcU32:
          e.Kind = ckInteger;
          e.Value = GetValueUInt(tv, tt);
          break;
        case tcS8: case tcS16: case tcS32:
          e.Kind = ckInteger;
          // Widened with its sign: -1 fills all 64 bits, while an unsigned 4294967295 above keeps
          // its upper half zero.
          e.Value = static_cast<uint64_t>(static_cast<int64_t>(GetValueInt(tv, tt)));
          break;
        case tcSingle: case tcDouble: case tcExtended:
          e.Kind = ckExtended;
          // Taken before the push, so it is the index of the number about to be added.
          br.copyAt.back() = reals.size();
          reals.push_back(GetValueReal(tv, tt));
          pointer(&reals.back());
          break;
        case tcInt64:
          e.Kind = ckInt64;
          br.copyAt.back() = int64s.size();
          int64s.push_back(PSLoad<int64_t>(tv));
          pointer(&int64s.back());
          break;
        case tcString: case tcPChar:
          e.Kind = tt->BaseType == tcString ? ckString : ckPChar;
          // C gets a copy of the characters; copyBack carries changes home for a var array.
          texts.emplace_back(PSSlotAnsi(tv));
          pointer(texts.back().c_str());
          break;
        case tcWideString: case tcUnicodeString:
          e.Kind = ckWideString;
          wideTexts.emplace_back(PSSlotWide(tv));
          pointer(wideTexts.back().c_str());
          break;
        case tcChar:
          e.Kind = ckChar;
          e.Value = PSLoad<uint8_t>(tv);
          break;
        case tcWideChar:
          e.Kind = ckWideChar;
          e.Value = PSLoad<uint16_t>(tv);
          break;
        case tcVariant:
          e.Kind = ckVariant;
          // The address of the script's own Variant, so a change by C lands there directly and
          // copyBack has nothing to do.
          pointer(tv);
          break;
        case tcClass:
          e.Kind = ckObject;
          pointer(HandleToObject(PSLoad<uint32_t>(tv)));
          break;
        case tcInterface:
          e.Kind = ckInterface;
          pointer(PSLoad<void*>(tv));
          break;
        default:
          break;  // kind 0, value 0
      }
    }
    const int32_t high = count - 1;
    addPtr(block);
    add(sfS32, &high, 4);
  };
  // After the call: a var array's changed values go back, by the target's type.
  auto copyBack = [&]() {
    if (!store) return;
    const auto& reals = store->reals;
    const auto& int64s = store->int64s;
    for (TConstBridge& br : store->bridges) {
      if (!br.byRef) continue;
      for (size_t i = 0; i < br.targets.size(); ++i) {
        void* tv = br.targets[i].first;
        const TPSTypeRec* tt = br.targets[i].second;
        if (!tv) continue;
        const TPSConstElement& e = br.block[i];
        const void* p = reinterpret_cast<const void*>(static_cast<uintptr_t>(e.Value));
        switch (tt->BaseType) {
          case tcU8: case tcS8: case tcU16: case tcS16: case tcU32: case tcS32:
            // The low 32 bits suffice for these types, since the value was widened from at most
            // that many.
            SetValueInt(tv, tt, static_cast<int32_t>(static_cast<uint32_t>(e.Value)));
            break;
          case tcSingle: case tcDouble: case tcExtended:
            // Read from the stored number by index, not through the element's pointer. Strings
            // below do follow the pointer, so a replaced one is honoured.
            SetValueReal(tv, tt, reals[br.copyAt[i]]);
            break;
          case tcInt64: PSStore<int64_t>(tv, int64s[br.copyAt[i]]); break;
          case tcChar: PSStore<uint8_t>(tv, static_cast<uint8_t>(e.Value)); break;
          case tcWideChar: PSStore<uint16_t>(tv, static_cast<uint16_t>(e.Value)); break;
          case tcString: case tcPChar:
            PSSlotSetAnsi(tv, p ? std::string_view(static_cast<const char*>(p)) : std::string_view());
            break;
          case tcWideString: case tcUnicodeString:
            PSSlotSetWide(tv, p ? std::u16string_view(static_cast<const char16_t*>(p))
                                : std::u16string_view());
            break;
          default:
            break;  // objects, interfaces and Variants stay as they are
        }
      }
    }
  };
  if (instance) addPtr(instance);
  for (const TPSNativeArgument& a : args) {
    const TPSTypeRec* t = a.Type;
    if (!t || !a.Value) return false;
    // The type's export name marks an open array; other dynamic arrays reach the tcArray case
    // below and pass their data address without a bound.
    if (t->BaseType == tcArray && t->ExportName.rfind("!OPENARRAY", 0) == 0) {
      // By value or by reference alike: the data address and the high bound.
      const TPSTypeRec* elem = AsArray(t)->ElementType;
      if (elem->BaseType == tcPointer) {
        constBlock(a, elem);
      } else {
        // Three elements give 2, an empty array gives -1. The elements are not copied, so C works
        // on the script's data.
        const int32_t high = DynArrayLength(a.Value, t) - 1;
        addPtr(DynArrayData(a.Value));
        add(sfS32, &high, 4);
      }
      continue;
    }
    if (a.ByRef) {
      // By reference C gets the address of the script's variable. Strings, objects and other
      // managed values are refused, because C would overwrite a reference the script runtime
      // manages.
      if (PlainKind(t) == sfVoid && t->BaseType != tcSet && !(t->BaseType == tcRecord || t->BaseType == tcStaticArray))
        return false;
      if ((t->BaseType == tcRecord || t->BaseType == tcStaticArray) && HoldsReferences(t)) return false;
      addPtr(a.Value);
      continue;
    }
    const sysffikind_t plain = PlainKind(t);
    if (plain == sfLongDouble) {
      long double v = PSLoadExtended(a.Value);
      add(plain, &v, sizeof v);
      continue;
    }
    if (plain != sfVoid) {
      add(plain, a.Value, static_cast<size_t>(t->RealSize));
      continue;
    }
    switch (t->BaseType) {
      case tcString: case tcPChar: {
        TPSStrBlock* b = PSSlotStr(a.Value);
        addPtr(b ? PSAnsiChars(b) : kEmpty);  // an empty text is a NUL, not nil
        break;
      }
      case tcWideString: case tcUnicodeString: {
        TPSStrBlock* b = PSSlotStr(a.Value);
        addPtr(b ? static_cast<const void*>(PSWideChars(b)) : kEmpty);
        break;
      }
      // Script memory holds a 32-bit handle, which is resolved to the object's address here.
      case tcClass: addPtr(HandleToObject(PSLoad<uint32_t>(a.Value))); break;
      case tcInterface: addPtr(PSLoad<void*>(a.Value)); break;
      case tcRecord: case tcStaticArray: {
        if (HoldsReferences(t)) return false;
        // C gets the address of a copy, so its writes do not reach the script's value. The extra
        // byte keeps the buffer non-empty for a record of size 0.
        copies.push_back(std::make_unique<uint8_t[]>(static_cast<size_t>(t->RealSize) + 1));
        std::memcpy(copies.back().get(), a.Value, static_cast<size_t>(t->RealSize));
        addPtr(copies.back().get());
        break;
      }
      case tcVariant: {
        TPSVariant v = PSSlotVariant(a.Value);
        // Masks off the flag bits to get the base type. Arrays, references, strings and interfaces
        // are refused, since a bytewise copy would duplicate their pointer without a new
        // reference.
        const uint16_t vt = v.VType & 0xFFF;
        if ((v.VType & (varArray | varByRef)) || vt == varString || vt == varOleStr ||
            vt == varDispatch || vt == varUnknown)
          return false;
        copies.push_back(std::make_unique<uint8_t[]>(sizeof(TPSVariant)));
        std::memcpy(copies.back().get(), &v, sizeof v);
        addPtr(copies.back().get());
        break;
      }
      case tcArray:
        addPtr(DynArrayData(a.Value));
        break;
      case tcSet: {
        const int32_t n = AsSet(t)->ByteCount;
        // Sets of up to 4 bytes travel as a number, larger ones by address. A 3-byte set goes as
        // sfU32 with its top byte zero.
        if (n > 4) {
          addPtr(a.Value);
        } else {
          uint32_t bits = 0;
          std::memcpy(&bits, a.Value, static_cast<size_t>(n));
          add(n == 1 ? sfU8 : n == 2 ? sfU16 : sfU32, &bits, 4);
        }
        break;
      }
      case tcProcPtr: {
        TPSProcPtrValue pp = PSLoad<TPSProcPtrValue>(a.Value);
        // Procedure number 0 is nil and becomes a null function pointer.
        if (pp.ProcNo == 0) {
          addPtr(nullptr);
          break;
        }
        auto cb = std::make_unique<TCallback>();
        cb->exec = this;
        cb->procNo = static_cast<int32_t>(pp.ProcNo);
        if (!ProcSignature(cb->procNo, cb->result, cb->params)) return false;
        std::vector<sysffikind_t> ck;
        for (auto& p : cb->params) {
          if (p.second || CallbackKind(p.first) == sfVoid) return false;
          ck.push_back(CallbackKind(p.first));
        }
        sysffikind_t rk = cb->result ? PlainKind(cb->result) : sfVoid;
        if (cb->result && rk == sfVoid) return false;
        void* code = nullptr;
        // The closure keeps the raw TCallback address, which stays valid when cb is moved into
        // callbacks. The code address works until this call returns.
        sysclosure_t* c = Sys_NewClosure(rk, ck, CallbackEntry, cb.get(), &code);
        if (!c) return false;
        closures.list.push_back(c);
        callbacks.push_back(std::move(cb));
        addPtr(code);
        break;
      }
      default:
        return false;
    }
  }
  sysffikind_t rk = sfVoid;
  bool textResult = false;
  if (result) {
    if (!result->Type || !result->Value) return false;
    rk = PlainKind(result->Type);
    // A result without a plain kind is accepted just for strings, which C returns as a char
    // pointer.
    if (rk == sfVoid) {
      if (result->Type->BaseType != tcString && result->Type->BaseType != tcPChar) return false;
      rk = sfPointer;
      textResult = true;
    }
  }
  const syscallform_t* form = NativeForm(convention, rk, kinds.data, nvalues);
  if (!form) return false;
  alignas(16) uint8_t room[16] = {};
  Sys_CallPrepared(form, address, room, values.data);
  // Done before callback errors are raised, so changes to var arrays survive a failed callback,
  // whereas the result is then not stored.
  copyBack();
  for (auto& cb : callbacks)
    if (cb->failed) throw EPSException(cb->text, this, cb->errProc, cb->errPos);
  if (result) {
    if (textResult) {
      const char* text;
      // The characters are read up to the first NUL, and a null pointer gives an empty string. The
      // C buffer is not freed here.
      std::memcpy(&text, room, sizeof text);
      PSSlotSetAnsi(result->Value, text ? std::string_view(text) : std::string_view());
    } else {
      StorePlain(result->Value, result->Type, room);
    }
  }
  return true;
}

}  // namespace quarn
