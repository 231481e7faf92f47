// The executor object: life cycle, run-time type records, import binding,
// error texts, and the recording and unwinding of run-time errors.
#include <new>

#include "base/i_system.h"
#include "scriptlang/ps_runtime.h"

namespace quarn {

// Turns failures into recorded script errors, lays out the types a script uses, and owns what a
// loaded script needs until Clear drops it. RaiseCodeEx and RaiseNativeException end in
// ThrowError, which stores the error in the executor's fields and then redirects CurrentProc,
// FrameBase and Position to a try frame, so that a script error is unwound without a C++ throw.
// Type sizes build on one another: the field or element types need their ComputeSize before the
// record or static array that holds them. Tear-down runs the other way, with the cells released
// before the type records they refer to.
std::string RuntimeErrorToText(uint8_t code, std::string_view param) {
  switch (code) {
    case erNoError: return "No Error";
    case erCannotImport: {
      // The name ends at the first control character, so BEEP followed by a byte 1 and more bytes
      // gives "Cannot Import BEEP". The unsigned cast keeps bytes from 128 up, which a signed char
      // would hold as negative, from ending it as well.
      size_t cut = 0;
      while (cut < param.size() && static_cast<uint8_t>(param[cut]) >= 32) ++cut;
      return "Cannot Import " + std::string(param.substr(0, cut));
    }
    case erInvalidType: return "Invalid Type";
    case erInternalError: return "Internal error";
    case erInvalidHeader: return "Invalid Header";
    case erInvalidOpcode: return "Invalid Opcode";
    case erInvalidOpcodeParameter: return "Invalid Opcode Parameter";
    case erNoMainProc: return "no Main Proc";
    case erOutOfGlobalVarsRange: return "Out of Global Vars range";
    case erOutOfProcRange: return "Out of Proc Range";
    case erOutOfRange: return "Out Of Range";
    case erOutOfStackRange: return "Out Of Stack Range";
    case erTypeMismatch: return "Type Mismatch";
    case erUnexpectedEof: return "Unexpected End Of File";
    case erVersionError: return "Version error";
    case erDivideByZero: return "divide by Zero";
    case erMathError: return "Math error";
    case erCouldNotCallProc:
      if (param.empty()) return "Could not call proc";
      return "Could not call proc (" + std::string(param) + ")";
    case erOutofRecordRange: return "Out of Record Fields Range";
    case erOutOfMemory: return "Out Of Memory";
    case erException: return "Exception: " + std::string(param);
    case erNullPointerException: return "Null Pointer Exception";
    case erNullVariantError: return "Null variant error";
    case erInterfaceNotSupported: return "Interface not supported";
    case erCustomError: return std::string(param);
    default: return "Unknown error";
  }
}

// ---------------------------------------------------------------------------
// Type records

bool TPSTypeRec::ComputeSize() {
  // RealSize is what a value takes in memory here and is what offsets and element strides use.
  // Size is a figure that does not depend on the host: a string counts 4 there, while its RealSize
  // is a host pointer, 8 bytes on a 64-bit build.
  switch (BaseType) {
    case tcReturnAddress: Size = 12; RealSize = sizeof(TPSReturnAddress); break;
    case tcPointer: Size = 12; RealSize = sizeof(TPSPointerValue); break;
    case tcProcPtr: Size = 12; RealSize = sizeof(TPSProcPtrValue); break;
    case tcU8: case tcS8: case tcChar: Size = RealSize = 1; break;
    case tcU16: case tcS16: case tcWideChar: Size = RealSize = 2; break;
    // A class value is 4 bytes on every host, the width of the handles ObjectToHandle gives out,
    // not of a native pointer.
    case tcU32: case tcS32: case tcSingle: case tcClass: Size = RealSize = 4; break;
    case tcString: case tcPChar: case tcWideString: case tcUnicodeString: case tcInterface:
      Size = 4;
      RealSize = sizeof(void*);
      break;
    case tcDouble: case tcInt64: case tcCurrency: Size = RealSize = 8; break;
    case tcExtended: Size = RealSize = 10; break;
    case tcVariant: Size = RealSize = sizeof(TPSVariant); break;
    default: Size = RealSize = 0; break;
  }
  return true;
}

// Fields are packed with no alignment gaps. On a 64-bit host the fields tcU8, tcS32, tcString get
// the real offsets 0, 1, 5 and a RealSize of 13, but a Size of 9. A field may thus lie at an odd
// address and has to be read and written bytewise, as PSLoad and PSStore calls do elsewhere.
bool TPSTypeRec_Record::ComputeSize() {
  TPSTypeRec::ComputeSize();
  FieldOffsets.clear();
  RealFieldOffsets.clear();
  // The sums are 64 bits wide so that the limit is tested before anything is narrowed to 32.
  int64_t size = 0, real = 0;
  for (TPSTypeRec* f : FieldTypes) {
    FieldOffsets.push_back(static_cast<int32_t>(size));
    RealFieldOffsets.push_back(static_cast<int32_t>(real));
    size += f->Size;
    real += f->RealSize;
    if (real > kPSMaxValueSize) return false;
  }
  Size = static_cast<int32_t>(size);
  RealSize = static_cast<int32_t>(real);
  return true;
}

bool TPSTypeRec_Array::ComputeSize() {
  Size = 4;
  RealSize = sizeof(void*);
  return true;
}

bool TPSTypeRec_StaticArray::ComputeSize() {
  // Multiplied in 64 bits, since the product of two 32-bit values can pass the 32-bit range and
  // come out small enough to pass the limit.
  int64_t real = int64_t(ElementType->RealSize) * ElementCount;
  if (ElementCount < 0 || real > kPSMaxValueSize) return false;
  Size = static_cast<int32_t>(int64_t(ElementType->Size) * ElementCount);
  RealSize = static_cast<int32_t>(real);
  return true;
}

bool TPSTypeRec_Set::ComputeSize() {
  // Rounds up to whole bytes: 9 bits take 2 bytes, 256 bits take 32.
  ByteCount = (BitCount + 7) / 8;
  Size = RealSize = ByteCount;
  return true;
}

// The class made here must match the base type, because other code casts on BaseType alone; the
// interpreter, for one, casts a tcProcPtr type to TPSTypeRec_ProcPtr to read its ParamDecl.
std::unique_ptr<TPSTypeRec> PSNewTypeRec(uint8_t baseType) {
  switch (baseType) {
    case tcRecord: return std::make_unique<TPSTypeRec_Record>();
    case tcArray: return std::make_unique<TPSTypeRec_Array>();
    case tcStaticArray: return std::make_unique<TPSTypeRec_StaticArray>();
    case tcSet: return std::make_unique<TPSTypeRec_Set>();
    case tcProcPtr: return std::make_unique<TPSTypeRec_ProcPtr>();
    case tcClass: return std::make_unique<TPSTypeRec_Class>();
    case tcInterface: return std::make_unique<TPSTypeRec_Interface>();
    default: return std::make_unique<TPSTypeRec>(baseType);
  }
}

// Each attribute has its own allocation, so the returned pointer stays valid when the list grows.
// The list keeps ownership.
TPSRuntimeAttribute* TPSRuntimeAttributes::Add(std::string_view name) {
  items_.push_back(std::make_unique<TPSRuntimeAttribute>(name));
  return items_.back().get();
}

TPSRuntimeAttribute* TPSRuntimeAttributes::FindAttribute(std::string_view name) const {
  std::string upper = AsciiUpperCase(name);
  uint32_t hash = NameHash(upper);
  // Searched from the end, so the attribute added last wins among equal names. The hash only saves
  // string compares; the text decides.
  for (size_t i = items_.size(); i-- > 0;) {
    if (items_[i]->AttribTypeHash == hash && items_[i]->AttribType == upper) return items_[i].get();
  }
  return nullptr;
}

void TPSRuntimeAttributes::Clear() {
  while (!items_.empty()) items_.pop_back();
}

// ---------------------------------------------------------------------------
// Executor life cycle

TPSExec::TPSExec() {
  RegisterStandardProcs();
  // These records are kept outside Types, so Clear leaves them alone and they serve every script
  // loaded later. DoReturn recognises a return address by the identity of this one record.
  ReturnAddressType = PSNewTypeRec(tcReturnAddress);
  ReturnAddressType->ComputeSize();
  VariantType = PSNewTypeRec(tcVariant);
  VariantType->ComputeSize();
  VariantArrayType = std::make_unique<TPSTypeRec_Array>();
  VariantArrayType->ElementType = VariantType.get();
  VariantArrayType->ComputeSize();
}

TPSExec::~TPSExec() {
  // Clear comes first because resource callbacks receive this executor and may still look at
  // native entries, which go last.
  Clear();
  ExceptionObject = nullptr;
  SpecialImports.clear();
  TempStack.Clear();
  Stack.Clear();
  Globals.Clear();
  for (size_t i = NativeEntries.size(); i-- > 0;) {
    // FreeProc gets the entry while it is still whole, and the record is destroyed after it.
    if (NativeEntries[i]->FreeProc) NativeEntries[i]->FreeProc(this, NativeEntries[i].get());
    NativeEntries[i].reset();
  }
  NativeEntries.clear();
  AttributeHandlers.clear();
}

void TPSExec::Clear() {
  while (!ExceptionHandlers.empty()) ExceptionHandlers.pop_back();
  while (!Resources.empty()) {
    // Copied and removed before its callback runs. The callback then no longer finds its own
    // entry, and a resource it adds is picked up by this same loop.
    TPSResource r = Resources.back();
    Resources.pop_back();
    if (r.Proc) r.Proc(this, r.P);
  }
  ExportedVars.clear();
  while (!Procs.empty()) Procs.pop_back();
  // Cells refer to the type records: every stack goes before the types.
  Globals.Clear();
  Stack.Clear();
  TempStack.Clear();
  // Attribute values may be of their own type: release them all first.
  for (size_t i = Types.size(); i-- > 0;) Types[i]->Attributes.Clear();
  while (!Types.empty()) Types.pop_back();
  Status = esEmpty;
  FrameBase = -1;
  CurrentProc = nullptr;
  CodeBase = nullptr;
  CodeLength = 0;
  Position = 0;
}

void TPSExec::ResetGlobals() {
  // Works only on a loaded script that is not running or paused, since both stacks are emptied.
  if (Status != esLoaded) return;
  Stack.Clear();
  TempStack.Clear();
  // The cells stay where they are with their types; only the values are released and set back to
  // their initial state.
  for (int32_t i = Globals.Count() - 1; i >= 0; --i) {
    TPSTypedCell* cell = Globals.GetItem(i);
    if (NeedsFinalization(cell->FType)) FinalizeValue(cell->Data(), cell->FType);
    InitValue(cell->Data(), cell->FType);
  }
}

void TPSExec::Stop() {
  // While running, only the status changes: the loop in Run sees it and the outermost Run clears
  // the stack. A paused script has no loop to do that, so the stacks are cleared here.
  if (Status == esRunning) {
    Status = esLoaded;
  } else if (Status == esPaused) {
    Status = esLoaded;
    Stack.Clear();
    TempStack.Clear();
  }
}

void TPSExec::Pause() {
  // Takes effect when Run next tests the status. Position and the stack are kept, so another Run
  // goes on from there.
  if (Status == esRunning) Status = esPaused;
}

void TPSExec::StepHook() {
  if (OnStep) OnStep(this);
}

// ---------------------------------------------------------------------------
// Native entries, special imports, resources

TPSNativeEntry* TPSExec::AddNativeEntry(std::string_view name, TPSProcHandler proc, void* ext1,
                                        void* ext2) {
  auto e = std::make_unique<TPSNativeEntry>();
  // Stored in upper case and cut to 255 characters. ResolveImport compares without changing case,
  // so the name it is asked for must already be in upper case.
  e->Name = AsciiUpperCase(name.substr(0, 255));
  e->NameHash = NameHash(e->Name);
  e->ProcPtr = proc;
  e->FreeProc = nullptr;
  e->Ext1 = ext1;
  e->Ext2 = ext2;
  NativeEntries.push_back(std::move(e));
  return NativeEntries.back().get();
}

void TPSExec::AddSpecialImport(std::string_view name, TPSSpecialHandler handler, void* tag) {
  // The name keeps its case, and an empty one makes ResolveImport offer the handler all imports
  // that have no name.
  SpecialImports.push_back(TSpecialProc{handler, NameHash(name), std::string(name), tag});
}

void* TPSExec::FindSpecialImportTag(TPSSpecialHandler handler) const {
  for (size_t i = SpecialImports.size(); i-- > 0;)
    if (SpecialImports[i].P == handler) return SpecialImports[i].Tag;
  return nullptr;
}

void TPSExec::AddAttributeHandler(std::string_view name, TPSAttributeHandlerProc handler) {
  std::string upper = AsciiUpperCase(name);
  AttributeHandlers.push_back(TPSAttributeHandler{upper, NameHash(upper), handler});
}

int32_t TPSExec::AddResource(TPSResourceRelease proc, void* data) {
  Resources.push_back(TPSResource{proc, data});
  // The index holds only until DeleteResource removes an earlier entry, which moves the later ones
  // down.
  return static_cast<int32_t>(Resources.size()) - 1;
}

// Forgets the newest entry with this data pointer without calling its Proc, so releasing the data
// is left to the caller.
void TPSExec::DeleteResource(void* data) {
  for (size_t i = Resources.size(); i-- > 0;) {
    if (Resources[i].P == data) {
      Resources.erase(Resources.begin() + static_cast<ptrdiff_t>(i));
      return;
    }
  }
}

void* TPSExec::FindResourceData(TPSResourceRelease proc) const {
  for (size_t i = Resources.size(); i-- > 0;)
    if (Resources[i].Proc == proc) return Resources[i].P;
  return nullptr;
}

bool TPSExec::ResolveImport(std::string_view name, TPSExternalProcRec* proc) {
  if (!name.empty()) {
    uint32_t hash = NameHash(name);
    // Newest first, so a later registration under the same name replaces an earlier one.
    for (size_t i = NativeEntries.size(); i-- > 0;) {
      const TPSNativeEntry& e = *NativeEntries[i];
      if (e.NameHash == hash && e.Name == name) {
        // A typed adapter reads what its signature says: the image must agree.
        if (e.CheckSignature && proc->Decl != e.Signature) return false;
        proc->ProcPtr = e.ProcPtr;
        proc->Ext1 = e.Ext1;
        proc->Ext2 = e.Ext2;
        return true;
      }
    }
    return false;
  }
  // Without a name the declaration decides: the part before the first colon selects the handler,
  // so "dll:rest" looks for "dll". With no colon the key is empty and only handlers registered
  // with an empty name are asked.
  std::string_view decl = proc->Decl;
  size_t colon = decl.find(':');
  std::string_view key = colon == std::string_view::npos ? std::string_view() : decl.substr(0, colon);
  uint32_t hash = NameHash(key);
  for (size_t i = SpecialImports.size(); i-- > 0;) {
    const TSpecialProc& s = SpecialImports[i];
    if (s.Name.empty() || (s.NameHash == hash && s.Name == key)) {
      // A handler that declines is no failure yet; the next older match gets its turn.
      if (s.P(this, proc, s.Tag)) return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Look-ups

int32_t TPSExec::FindProc(std::string_view name) const {
  std::string upper = AsciiUpperCase(name);
  uint32_t hash = NameHash(upper);
  for (size_t i = Procs.size(); i-- > 0;) {
    if (Procs[i]->IsExternal()) {
      // External procedures are compared by text alone; only the internal ones have their export
      // name's hash tested first.
      if (static_cast<TPSExternalProcRec*>(Procs[i].get())->Name == upper)
        return static_cast<int32_t>(i);
    } else {
      auto* p = static_cast<TPSInternalProcRec*>(Procs[i].get());
      if (p->ExportNameHash == hash && p->ExportName == upper) return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// Finds the first type with this base type at or after start. To go on to the next one, pass the
// returned number plus 1; a start past the end just finds nothing, with number set to -1.
TPSTypeRec* TPSExec::FindTypeOfCode(int32_t start, uint8_t baseType, int32_t* number) const {
  for (size_t i = start < 0 ? 0 : static_cast<size_t>(start); i < Types.size(); ++i) {
    if (Types[i]->BaseType == baseType) {
      if (number) *number = static_cast<int32_t>(i);
      return Types[i].get();
    }
  }
  if (number) *number = -1;
  return nullptr;
}

int32_t TPSExec::FindVariable(std::string_view name) const {
  std::string upper = AsciiUpperCase(name);
  uint32_t hash = NameHash(upper);
  for (size_t i = ExportedVars.size(); i-- > 0;) {
    if (ExportedVars[i].FNameHash == hash && ExportedVars[i].FName == upper)
      return ExportedVars[i].FVarNo;
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Object handles: index + 1 in the low 24 bits, a generation above, so that a
// handle of a released object never resolves to a later one.

uint32_t TPSExec::ObjectToHandle(void* object) {
  if (!object) return 0;
  auto it = objectHandles_.find(object);
  if (it != objectHandles_.end()) return it->second;
  uint32_t index;
  if (!freeObjects_.empty()) {
    index = freeObjects_.back();
    freeObjects_.pop_back();
  } else {
    // The limit keeps index + 1 within 24 bits; a larger one would spill into the generation.
    if (objects_.size() >= 0xFFFFFF) throw EPSNativeError(kPSOutOfMemoryText);
    index = static_cast<uint32_t>(objects_.size());
    objects_.push_back(ObjectSlot());
  }
  objects_[index].object = object;
  // Slot 4 at generation 2 gives 0x02000005. The added 1 keeps 0 free to stand for no object.
  uint32_t handle = (index + 1) | (uint32_t(objects_[index].generation) << 24);
  objectHandles_[object] = handle;
  return handle;
}

void* TPSExec::HandleToObject(uint32_t handle) const {
  uint32_t index = (handle & 0xFFFFFF);
  if (index == 0 || index > objects_.size()) return nullptr;
  const ObjectSlot& s = objects_[index - 1];
  // After a release slot 4 is at generation 3, so 0x02000005 fails here. In a slot retired at the
  // wrap, a handle of generation 0 passes again, but finds the null that ReleaseObject left.
  if (s.generation != (handle >> 24)) return nullptr;
  return s.object;
}

void TPSExec::ReleaseObject(void* object) {
  auto it = objectHandles_.find(object);
  if (it == objectHandles_.end()) return;
  uint32_t index = (it->second & 0xFFFFFF) - 1;
  objects_[index].object = nullptr;
  // A slot whose generation would wrap is never used again, so that no old
  // handle can come to name a new object.
  if (++objects_[index].generation != 0) freeObjects_.push_back(index);
  objectHandles_.erase(it);
}

// ---------------------------------------------------------------------------
// Errors

bool TPSExec::ReadCode(void* dst, uint32_t n) {
  // The sum is taken in 64 bits, so a huge n cannot wrap round and pass. On failure Position stays
  // where it was.
  if (uint64_t(CodeLength) < uint64_t(Position) + n) return false;
  std::memcpy(dst, CodeBase + Position, n);
  Position += n;
  return true;
}

// CodeBase and CodeLength are copies of the procedure's own and must change together with
// CurrentProc, hence this one setter. Position is left to the caller.
void TPSExec::SetCurrentProcCode(TPSInternalProcRec* proc) {
  CurrentProc = proc;
  CodeBase = proc ? proc->Data() : nullptr;
  CodeLength = proc ? proc->Length() : 0;
}

void TPSExec::RaiseCodeEx(uint8_t code, std::string_view param, std::exception_ptr object) {
  int32_t procNo = -1;
  for (size_t i = Procs.size(); i-- > 0;) {
    if (Procs[i].get() == CurrentProc) {
      procNo = static_cast<int32_t>(i);
      break;
    }
  }
  // Called before ThrowError, which moves Position, FrameBase and the stack to the handler: the
  // hook still sees the place of the error.
  if (OnError) OnError(this, code, std::string(param), static_cast<int32_t>(Position), procNo, object);
  ThrowError(procNo, static_cast<int32_t>(Position), code, param, std::move(object));
}

void TPSExec::RaiseNativeException(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const TFatalError&) {
    // A fatal error ends the program: no script takes it.
    throw;
  } catch (const EPSException& x) {
    // This exception carries its own procedure and position, so it goes straight to ThrowError;
    // RaiseCodeEx would put the current place over them and call OnError.
    ThrowError(x.ProcNo, x.Pos, erCustomError, x.what(), nullptr);
  } catch (const EPSDivByZero& x) {
    RaiseCodeEx(erDivideByZero, x.what(), e);
  } catch (const EPSMathError& x) {
    RaiseCodeEx(erMathError, x.what(), e);
  } catch (const std::bad_alloc&) {
    RaiseCodeEx(erException, kPSOutOfMemoryText, e);
  } catch (const std::exception& x) {
    RaiseCodeEx(erException, x.what(), e);
  } catch (...) {
    RaiseCodeEx(erException, std::string_view(), e);
  }
}

void TPSExec::ThrowError(int32_t procNo, int32_t pos, uint8_t code, std::string_view param,
                         std::exception_ptr object) {
  // Recorded even for erNoError, which is how Run wipes the previous error before it starts.
  ExceptionProcNo = procNo;
  ExceptionPos = pos;
  ErrorCode = code;
  ErrorParam = std::string(param);
  ExceptionObject = std::move(object);
  if (code == erNoError) return;
  // Callers compare this count before and after a call to learn whether an error was raised, since
  // a handler may have cleared ErrorCode by then.
  ++raiseCount_;
  while (!ExceptionHandlers.empty()) {
    TPSExceptionHandler* f = ExceptionHandlers.back().get();
    Stack.PopTo(static_cast<int32_t>(f->StackSize));
    // A frame without a procedure is the marker set by BeginNativeEntry. Unwinding ends there: the
    // paused status stops the nested Run, and the error stays recorded for the native caller.
    if (!f->CurrProc) {
      ExceptionHandlers.pop_back();
      FrameBase = -1;
      Status = esPaused;
      return;
    }
    SetCurrentProcCode(f->CurrProc);
    FrameBase = f->BasePtr;
    // ErrorCode stays set while the finally block runs, and DoPopExceptionFrame raises it again at
    // the end. Setting the offset to -1 first keeps an error inside the block from entering it a
    // second time.
    if (f->FinallyOffset != -1) {
      Position = static_cast<uint32_t>(f->FinallyOffset);
      f->FinallyOffset = -1;
      return;
    }
    // The value -2 says that the except block is already running, so an error inside it passes on.
    // On entry the error moves into the frame and ErrorCode is cleared, which marks it as handled.
    if (f->ExceptOffset != -1 && f->ExceptOffset != -2) {
      Position = static_cast<uint32_t>(f->ExceptOffset);
      f->ExceptOffset = -2;
      f->ExceptionObject = std::move(ExceptionObject);
      ExceptionObject = nullptr;
      f->ExceptionData = ErrorCode;
      f->ExceptionParam = ErrorParam;
      ErrorCode = erNoError;
      return;
    }
    if (f->Finally2Offset != -1) {
      Position = static_cast<uint32_t>(f->Finally2Offset);
      f->Finally2Offset = -1;
      return;
    }
    // Nothing left to run in this frame, so the next outer one is tried.
    ExceptionHandlers.pop_back();
  }
  if (Status != esEmpty) Status = esPaused;
}

}  // namespace quarn
