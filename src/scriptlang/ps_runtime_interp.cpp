// The byte-code interpreter: operand decoding, the instruction loop, calls
// and returns between script procedures, calls of native procedures, try
// frames, and procedures run on behalf of native code.
//
// Images come from data: every operand, number, position and stack reference
// is checked before it is used, and no instruction follows a reference into
// storage that is gone.
#include "scriptlang/ps_runtime.h"

namespace quarn {

using namespace psvm;

namespace {

// A new reference to an operand's value, or to its target when it is itself
// a pointer value.
TPSPointerValue ReferenceTo(const TPSOperand& op, const TPSStack* stack) {
  TPSPointerValue pv{};
  if (op.Type->BaseType == tcPointer) {
    // A reference to a pointer cell would be a pointer to a pointer, so the target and what keeps
    // it alive are copied instead. If the target is gone, the result stays all null.
    TPSPointerValue src = PSLoad<TPSPointerValue>(op.Data);
    pv.Target = PSPointerTarget(src);
    if (pv.Target) {
      pv.TargetType = src.TargetType;
      pv.Keep = src.Keep;
      pv.KeepType = src.KeepType;
      pv.Frame = src.Frame;
      pv.FrameIndex = src.FrameIndex;
      pv.FrameSerial = src.FrameSerial;
    }
  } else {
    pv.Target = op.Data;
    pv.TargetType = op.Type;
    pv.Keep = op.Hold;
    pv.KeepType = op.HoldType;
    if (op.StackIndex >= 0) {
      // The cell is live now (it was just resolved or its reference checked).
      pv.Frame = stack;
      pv.FrameIndex = static_cast<uint32_t>(op.StackIndex);
      // The index alone could later name a different cell after pops and pushes; the serial ties
      // the reference to the cell that is there now.
      pv.FrameSerial = stack->Serial(op.StackIndex);
    }
  }
  // The result owns one count on Keep. The caller must store it in a cell or give the count back
  // with PSHoldRelease, as OpPushReference does when its push fails.
  PSHoldAddRef(pv.Keep);
  return pv;
}

}  // namespace

// ---------------------------------------------------------------------------
// Operands

TPSTypedCell* TPSExec::ResolveVar(uint32_t v, TPSOperand& op) {
  // One 32-bit number names either kind of variable: below kPSGlobalLimit it is an index into
  // Globals, above that a place relative to the current frame. StackIndex is set to match, so that
  // ReferenceTo can tell a stack cell from other storage.
  if (v < kPSGlobalLimit) {
    TPSTypedCell* c = Globals.GetItem(static_cast<int32_t>(v));
    if (!c) {
      RaiseCode(erOutOfGlobalVarsRange);
      return nullptr;
    }
    op.StackIndex = -1;
    return c;
  }
  // With FrameBase 10, kPSFrameBase + 1 is stack cell 11, the first above the return address, and
  // kPSFrameBase - 1 is cell 9, the last one pushed before the call. The unsigned arithmetic lets
  // FrameBase be -1, as in the main procedure, where kPSFrameBase + 1 gives cell 0.
  int32_t i = static_cast<int32_t>(static_cast<uint32_t>(FrameBase) + (v - kPSFrameBase));
  TPSTypedCell* c = Stack.GetItem(i);
  if (!c) {
    RaiseCode(erOutOfStackRange);
    return nullptr;
  }
  op.StackIndex = i;
  return c;
}

namespace {

// Moves an operand that holds a pointer value to the pointer's target.
bool FollowPointer(TPSOperand& op) {
  TPSPointerValue p = PSLoad<TPSPointerValue>(op.Data);
  void* t = PSPointerTarget(p);
  if (!t || !p.TargetType) return false;
  op.Data = static_cast<uint8_t*>(t);
  op.Type = p.TargetType;
  // Borrowed, with no count added: the pointer that was read still holds it. ReferenceTo adds a
  // count if a lasting reference is made from this operand.
  op.Hold = p.Keep;
  op.HoldType = p.KeepType;
  if (p.Frame) {
    op.StackIndex = static_cast<int32_t>(p.FrameIndex);
  } else {
    op.StackIndex = -1;
  }
  return true;
}

}  // namespace

bool TPSExec::ReadImmediate(TPSOperand& op) {
  // ReadOperand has already moved past the kind byte and the word, so the type number is in the 4
  // bytes just before Position.
  uint32_t typeNo = PSLoad<uint32_t>(CodeBase + Position - 4);
  TPSTypeRec* t = GetType(static_cast<int32_t>(typeNo));
  if (!t) {
    RaiseCode(erInvalidType);
    return false;
  }
  op.Type = t;
  op.Temp = true;
  op.Hold = nullptr;
  op.StackIndex = -1;
  // Plain values are decoded into the operand itself: no cell, no release.
  if (!NeedsFinalization(t) && t->RealSize <= static_cast<int32_t>(sizeof(op.Buf))) {
    uint8_t* d = op.Buf;
    op.Data = d;
    // Zeroed first because the code may hold fewer bytes than the value has: a procedure pointer
    // is stored as 4 bytes of number only.
    std::memset(d, 0, sizeof(op.Buf));
    uint32_t n;
    switch (t->BaseType) {
      case tcU8: case tcS8: case tcChar: n = 1; break;
      case tcU16: case tcS16: case tcWideChar: n = 2; break;
      case tcU32: case tcS32: case tcSingle: n = 4; break;
      case tcDouble: case tcInt64: n = 8; break;
      case tcExtended: n = 10; break;
      case tcSet: n = static_cast<uint32_t>(AsSet(t)->ByteCount); break;
      case tcProcPtr: n = 4; break;
      default:
        RaiseCode(erInvalidType);
        return false;
    }
    if (ReadCode(d, n)) return true;
    RaiseCode(erOutOfRange);
    return false;
  }
  // On success the cell stays on TempStack for the rest of the instruction, and Run pops it after
  // the step. On failure it is popped here, before the error is raised.
  TPSTypedCell* cell = TempStack.Reserve(t);
  uint8_t* d = cell->Data();
  op.Data = d;
  auto fixed = [&](uint32_t n) {
    if (ReadCode(d, n)) return true;
    TempStack.Pop();
    RaiseCode(erOutOfRange);
    return false;
  };
  switch (t->BaseType) {
    case tcU8: case tcS8: case tcChar: return fixed(1);
    case tcU16: case tcS16: case tcWideChar: return fixed(2);
    case tcU32: case tcS32: case tcSingle: return fixed(4);
    case tcDouble: case tcInt64: return fixed(8);
    case tcExtended: return fixed(10);
    case tcSet: return fixed(static_cast<uint32_t>(AsSet(t)->ByteCount));
    case tcProcPtr: {
      TPSProcPtrValue pp{};
      if (!ReadCode(&pp.ProcNo, 4)) break;
      PSStore(d, pp);
      return true;
    }
    case tcString: case tcPChar: {
      uint32_t n;
      // The length comes from the image, so it is checked against the rest of the code before any
      // text is built from it.
      if (!ReadCode(&n, 4) || uint64_t(CodeLength) < uint64_t(Position) + n) break;
      PSSlotSetAnsi(d, std::string_view(reinterpret_cast<const char*>(CodeBase + Position), n));
      Position += n;
      return true;
    }
    case tcWideString: case tcUnicodeString: {
      uint32_t n;
      // The byte count is worked out in 64 bits. In 32 bits a length of 0x80000000 characters
      // would come to 0 bytes and pass the test.
      if (!ReadCode(&n, 4) || uint64_t(CodeLength) < uint64_t(Position) + uint64_t(n) * 2) break;
      std::u16string w(n, u'\0');
      std::memcpy(w.data(), CodeBase + Position, size_t(n) * 2);
      PSSlotSetWide(d, w);
      Position += n * 2;
      return true;
    }
    default:
      TempStack.Pop();
      RaiseCode(erInvalidType);
      return false;
  }
  TempStack.Pop();
  RaiseCode(erOutOfRange);
  return false;
}

bool TPSExec::ReadOperand(TPSOperand& op, bool deref) {
  // An operand starts with five bytes, a kind and a 32-bit word. With CodeLength 10, Position 5 is
  // the last place where one fits: 5 + 4 is 9, still below 10.
  if (uint64_t(Position) + 4 >= CodeLength) {
    RaiseCode(erOutOfRange);
    return false;
  }
  const uint8_t kind = CodeBase[Position];
  const uint32_t word = PSLoad<uint32_t>(CodeBase + Position + 1);
  Position += 5;
  op.Temp = false;
  op.Hold = nullptr;
  op.HoldType = nullptr;
  switch (kind) {
    case OperandVariable: {
      TPSTypedCell* c = ResolveVar(word, op);
      if (!c) return false;
      op.Data = c->Data();
      op.Type = c->FType;
      // With deref false the operand stays the pointer cell itself, which OpSetPointer and
      // OpPointToCopy need in order to change the pointer and not its target.
      if (deref && op.Type->BaseType == tcPointer && !FollowPointer(op)) {
        RaiseCode(erNullPointerException);
        return false;
      }
      return true;
    }
    case OperandImmediate:
      return ReadImmediate(op);
    case OperandConstIndex:
    case OperandVarIndex: {
      TPSTypedCell* c = ResolveVar(word, op);
      if (!c) return false;
      op.Data = c->Data();
      op.Type = c->FType;
      // The base of an indexed operand is followed whatever deref says, since a pointer itself has
      // no fields or elements.
      if (op.Type->BaseType == tcPointer && !FollowPointer(op)) {
        RaiseCode(erNullPointerException);
        return false;
      }
      // This second word is the index itself for OperandConstIndex, and the number of the variable
      // that holds it for OperandVarIndex.
      uint32_t index;
      if (!ReadCodeOrRaise(index)) return false;
      if (kind == OperandVarIndex) {
        // A separate operand, because ResolveVar writes StackIndex and the one in op must go on
        // describing the base variable.
        TPSOperand iv;
        TPSTypedCell* ic = ResolveVar(index, iv);
        if (!ic) return false;
        const uint8_t* p = ic->Data();
        const TPSTypeRec* it = ic->FType;
        if (it->BaseType == tcPointer) {
          TPSPointerValue pv = PSLoad<TPSPointerValue>(p);
          p = static_cast<const uint8_t*>(PSPointerTarget(pv));
          it = pv.TargetType;
          if (!p || !it) {
            RaiseCode(erNullPointerException);
            return false;
          }
          if (it->BaseType == tcProcPtr) {
            // A procedure pointer reached through a reference supplies its first 4 bytes as the
            // index. Clearing the type skips the switch, which would reject it.
            index = PSLoad<uint32_t>(p);
            it = nullptr;
          }
        }
        if (it) {
          switch (it->BaseType) {
            case tcU8: index = PSLoad<uint8_t>(p); break;
            // Sign extension turns -1 into 0xFFFFFFFF, so a negative index fails the same upper
            // limit test as one that is too large.
            case tcS8: index = static_cast<uint32_t>(int32_t(PSLoad<int8_t>(p))); break;
            case tcU16: index = PSLoad<uint16_t>(p); break;
            case tcS16: index = static_cast<uint32_t>(int32_t(PSLoad<int16_t>(p))); break;
            case tcU32: case tcS32: index = PSLoad<uint32_t>(p); break;
            default: RaiseCode(erTypeMismatch); return false;
          }
        }
      }
      switch (op.Type->BaseType) {
        case tcRecord: {
          const TPSTypeRec_Record* r = AsRecord(op.Type);
          if (index >= r->FieldTypes.size()) {
            RaiseCode(erOutOfRange);
            return false;
          }
          // Hold and StackIndex stay those of the record, so a reference to a field depends on the
          // storage of the whole record.
          op.Data += r->RealFieldOffsets[index];
          op.Type = r->FieldTypes[index];
          break;
        }
        case tcArray: {
          uint8_t* data = DynArrayData(op.Data);
          const TPSTypeRec* elem = AsArray(op.Type)->ElementType;
          // An empty array may have no data block at all, so that is tested along with the length.
          if (!data || index >= static_cast<uint32_t>(DynArrayLength(op.Data, op.Type))) {
            RaiseCode(erOutOfRange);
            return false;
          }
          op.Data = data + int64_t(index) * elem->RealSize;
          op.Type = const_cast<TPSTypeRec*>(elem);
          // The elements live in a block of their own, not in the variable. Holding that block
          // lets a reference to an element outlast a new assignment to the array variable, and the
          // stack index no longer applies.
          op.Hold = data;
          op.HoldType = elem;
          op.StackIndex = -1;
          break;
        }
        case tcStaticArray: {
          const TPSTypeRec_StaticArray* a = AsStaticArray(op.Type);
          if (index >= static_cast<uint32_t>(a->ElementCount)) {
            RaiseCode(erOutOfRange);
            return false;
          }
          op.Data += int64_t(index) * a->ElementType->RealSize;
          op.Type = a->ElementType;
          break;
        }
        default:
          RaiseCode(erInvalidType);
          return false;
      }
      // The chosen field or element can be a pointer in its own right, so the test made on the
      // base is repeated for it.
      if (deref && op.Type->BaseType == tcPointer && !FollowPointer(op)) {
        RaiseCode(erNullPointerException);
        return false;
      }
      return true;
    }
    default:
      // Never written by the compiler: an image that holds it is damaged.
      RaiseCode(erInvalidOpcodeParameter);
      return false;
  }
}

// ---------------------------------------------------------------------------
// Stack, calls and returns

TPSTypedCell* TPSExec::PushStack(TPSTypeRec* type) {
  // Header and value are counted before anything is pushed, so endless recursion in a script ends
  // as a script error and not as exhausted host memory.
  if (Stack.DataLength() + kPSCellHeader + type->RealSize > StackLimit) {
    RaiseCode(erOutOfMemory);
    return nullptr;
  }
  return Stack.PushType(type);
}

bool TPSExec::CallExternal(TPSExternalProcRec* proc) {
  if (!proc->ProcPtr) {
    RaiseCode(erCouldNotCallProc);
    return false;
  }
  // Kept to tell a handler that merely returned false from one that has raised an error. ErrorCode
  // cannot show this, because an except block that took the error has already cleared it.
  const uint32_t raised = raiseCount_;
  bool ok;
  try {
    ok = proc->ProcPtr(this, proc, &Globals, &Stack);
  } catch (...) {
    // C++ exceptions become script errors at this point, except TFatalError, which
    // RaiseNativeException throws on.
    RaiseNativeException(std::current_exception());
    return false;
  }
  if (ok) return true;
  // A handler that raised its own error (even one a try frame has taken
  // already) gets no second one.
  if (raiseCount_ == raised) RaiseCode(erCouldNotCallProc);
  return false;
}

bool TPSExec::CallProcedure(TPSProcRec* proc) {
  if (proc->IsExternal()) return CallExternal(static_cast<TPSExternalProcRec*>(proc));
  TPSTypedCell* ra = PushStack(ReturnAddressType.get());
  if (!ra) return false;
  // Position already lies behind the call instruction and its operand, so the return goes on with
  // the next instruction. The cell keeps the caller's procedure and frame base as well.
  PSStore(ra->Data(), TPSReturnAddress{CurrentProc, Position, FrameBase});
  // The return address cell is the base of the new frame: what was pushed for the call lies below
  // it, the locals go above it.
  FrameBase = Stack.Count() - 1;
  SetCurrentProcCode(static_cast<TPSInternalProcRec*>(proc));
  Position = 0;
  return true;
}

bool TPSExec::DoReturn(RunState& rs, uint32_t opPos) {
  while (!ExceptionHandlers.empty()) {
    TPSExceptionHandler* f = ExceptionHandlers.back().get();
    // The try frames that this procedure opened, or that were left from deeper ones, are finished
    // before the return takes place. Frames of the callers have a lower BasePtr and end the loop.
    if (!(f->BasePtr == FrameBase || (f->BasePtr > FrameBase && f->BasePtr != -1))) break;
    Stack.PopTo(static_cast<int32_t>(f->StackSize));
    FrameBase = f->BasePtr;
    int32_t* slot = f->FinallyOffset != -1 ? &f->FinallyOffset
                    : f->Finally2Offset != -1 ? &f->Finally2Offset : nullptr;
    if (slot) {
      if (f->CurrProc) SetCurrentProcCode(f->CurrProc);
      Position = static_cast<uint32_t>(*slot);
      *slot = -1;
      // The return is put off until the finally block has run. DoPopExceptionFrame then sets
      // Position back to the return instruction itself, which runs again and finds this block
      // already marked as used.
      f->PendingReturn = opPos;
      return true;
    }
    ExceptionHandlers.pop_back();
  }
  // No return address means that the main procedure has ended. The status goes back to what Run
  // noted on entry, which ends its loop.
  if (FrameBase == -1 || FrameBase >= Stack.Count()) {
    Status = rs.Entry;
    return true;
  }
  // Drops what lies above the return address in one go, so a procedure may return with cells still
  // on the stack.
  Stack.PopTo(FrameBase + 1);
  TPSTypedCell* cell = Stack.GetItem(FrameBase);
  // The cell must be a real return address before its bytes are taken as a procedure and a
  // position.
  if (cell->FType != ReturnAddressType.get()) {
    RaiseCode(erOutOfStackRange);
    return false;
  }
  TPSReturnAddress ra = PSLoad<TPSReturnAddress>(cell->Data());
  Stack.Pop();
  SetCurrentProcCode(ra.Proc);
  Position = ra.Position;
  FrameBase = ra.StackBase;
  // RunProc pushes a return address without a procedure, so coming back to it ends the nested run
  // and not the outer one.
  if (!ra.Proc) Status = rs.Entry;
  return true;
}

// ---------------------------------------------------------------------------
// Try frames

bool TPSExec::DoPushExceptionFrame() {
  // Four distances: finally, except, second finally, end of block. They count from the byte behind
  // them, and -1 means there is none. If Position is 40 after the read, a distance of 12 becomes
  // position 52.
  int32_t pos[4];
  if (!ReadCodeOrRaise(pos)) return false;
  auto f = std::make_unique<TPSExceptionHandler>();
  f->CurrProc = CurrentProc;
  f->BasePtr = FrameBase;
  // ThrowError and DoReturn cut the stack back to this depth, so the blocks find it as it was when
  // the try was entered.
  f->StackSize = static_cast<uint32_t>(Stack.Count());
  for (int32_t& p : pos) {
    if (p == -1) continue;
    p = static_cast<int32_t>(Position + static_cast<uint32_t>(p));
    if (p != -1 && static_cast<uint32_t>(p) >= CodeLength) {
      RaiseCode(erOutOfRange);
      return false;
    }
  }
  f->FinallyOffset = pos[0];
  f->ExceptOffset = pos[1];
  f->Finally2Offset = pos[2];
  f->EndOfBlock = pos[3];
  ExceptionHandlers.push_back(std::move(f));
  return true;
}

bool TPSExec::ReraiseRecorded() {
  // Object and text are moved out first, because ThrowError assigns to the very members they come
  // from; a view into ErrorParam would change while it is being read.
  std::exception_ptr obj = std::move(ExceptionObject);
  ExceptionObject = nullptr;
  std::string param = ErrorParam;
  ThrowError(ExceptionProcNo, ExceptionPos, ErrorCode, param, std::move(obj));
  return false;
}

// Called at the end of each block of a try statement; kind tells which block has ended, and the
// frame's remaining offsets decide where to go next.
bool TPSExec::DoPopExceptionFrame() {
  uint8_t kind;
  if (!ReadCodeOrRaise(kind)) return false;
  // The marker where native code entered is no frame of this procedure.
  if (ExceptionHandlers.empty() || !ExceptionHandlers.back()->CurrProc) {
    RaiseCode(erOutOfRange);
    return false;
  }
  TPSExceptionHandler* f = ExceptionHandlers.back().get();
  // A return that was put off goes before the normal end of the block. It is read now because
  // finish destroys the frame before it uses the value.
  const int64_t cont = f->PendingReturn != -1 ? f->PendingReturn : f->EndOfBlock;
  auto finish = [&]() {
    // The frame goes before the error is raised again, so that the error reaches the next outer
    // frame and not this one.
    ExceptionHandlers.pop_back();
    if (ErrorCode != erNoError) return ReraiseRecorded();
    Position = static_cast<uint32_t>(cont);
    return true;
  };
  switch (kind) {
    case ExBlockTry:
      // The try part ended without an error. The except block is passed over: control goes to the
      // first finally, else to the second, else past the statement.
      if (f->FinallyOffset != -1) {
        Position = static_cast<uint32_t>(f->FinallyOffset);
        f->FinallyOffset = -1;
      } else if (f->Finally2Offset != -1) {
        // Entered once: an error inside it goes on outwards.
        Position = static_cast<uint32_t>(f->Finally2Offset);
        f->Finally2Offset = -1;
        f->ExceptOffset = -1;
      } else {
        return finish();
      }
      return true;
    case ExBlockFinally:
      // The finally block has run on account of an error, and this statement has an except block
      // too, so the error is handed over as in ThrowError: details into the frame, ErrorCode
      // cleared, -2 for a running block.
      if (ErrorCode != erNoError && f->ExceptOffset != -1 && f->ExceptOffset != -2) {
        Position = static_cast<uint32_t>(f->ExceptOffset);
        f->ExceptOffset = -2;
        f->ExceptionData = ErrorCode;
        f->ExceptionParam = ErrorParam;
        f->ExceptionObject = std::move(ExceptionObject);
        ExceptionObject = nullptr;
        ErrorCode = erNoError;
      } else if (f->Finally2Offset != -1) {
        Position = static_cast<uint32_t>(f->Finally2Offset);
        f->Finally2Offset = -1;
      } else {
        return finish();
      }
      return true;
    case ExBlockExcept:
      // The handler ended normally, so the error counts as dealt with. Only a second finally may
      // still run before control leaves the statement.
      f->ExceptOffset = -1;
      if (f->Finally2Offset != -1) {
        Position = static_cast<uint32_t>(f->Finally2Offset);
        f->Finally2Offset = -1;
        return true;
      }
      ExceptionHandlers.pop_back();
      Position = static_cast<uint32_t>(cont);
      return true;
    case ExBlockSecondFinally:
      // An error that no except block took is still in ErrorCode here, and finish raises it again
      // after this last block.
      return finish();
    default:
      return true;
  }
}

// ---------------------------------------------------------------------------
// The instruction loop

bool TPSExec::Run() {
  // A fresh start must not unwind into frames left over from an earlier run.
  if (Status == esLoaded) ExceptionHandlers.clear();
  ThrowError(-1, -1, erNoError, std::string_view(), nullptr);
  // Entry is the status DoReturn sets when the outermost procedure of this run returns: loaded
  // after a full run, paused for a resumed or nested one.
  RunState rs{esLoaded};
  if (Status == esLoaded) {
    if (MainProcNo == -1) return false;
    TPSProcRec* main = GetProcedure(MainProcNo);
    Status = esRunning;
    if (!main || main->IsExternal()) {
      SetCurrentProcCode(nullptr);
      RaiseCode(erNoMainProc);
      // With no frames left, raising the error set the status to paused, but there is nothing to
      // resume.
      Status = esLoaded;
      return false;
    }
    SetCurrentProcCode(static_cast<TPSInternalProcRec*>(main));
    FrameBase = -1;
    Position = 0;
  } else if (Status == esPaused) {
    Status = esRunning;
    rs.Entry = esPaused;
  } else {
    return false;
  }
  // Looked up once per run, since OpPushReference needs it each time it pushes.
  pointerType_ = GetTypeOfCode(tcPointer);
  // A destructor does the counting down, so the depth is also right when a fatal error leaves this
  // function as a C++ exception.
  struct Depth {
    int32_t& d;
    explicit Depth(int32_t& x) : d(x) { ++d; }
    ~Depth() { --d; }
  } depth(runDepth_);
  const bool step = HasStepHook();
  // A nested run shares TempStack with the instruction that led to it. Popping only down to this
  // mark leaves that instruction's temporaries in place.
  const int32_t tempMark = TempStack.Count();
  while (Status == esRunning) {
    if (step) {
      StepHook();
      // The hook may have called Stop or Pause, and then the pending instruction must not run.
      if (Status != esRunning) break;
    } else {
      // The translated instructions run until one needs the byte-code path.
      try {
        RunDecoded();
      } catch (...) {
        RaiseNativeException(std::current_exception());
        if (ExceptionHandlers.empty()) break;
        continue;
      }
    }
    bool ok;
    if (Position >= CodeLength) {
      RaiseCode(erOutOfRange);
      ok = false;
    } else {
      try {
        ok = Step(rs);
      } catch (...) {
        RaiseNativeException(std::current_exception());
        ok = false;
      }
    }
    if (TempStack.Count() > tempMark) TempStack.PopTo(tempMark);
    // A failed step ends the loop only when no frame is left. Otherwise ThrowError has already set
    // Position to a block of the script, or the status to paused at a marker.
    if (!ok && ExceptionHandlers.empty()) break;
  }
  if (Status == esRunning) {
    // Only a failure that raised nothing gets here.
    if (ErrorCode == erNoError) RaiseCode(erInternalError);
    Status = esPaused;
  }
  // A stop inside a nested run leaves the stack to the outermost one.
  if (Status == esLoaded && runDepth_ == 1) {
    Stack.Clear();
    if (ClearGlobalsAfterRun) ResetGlobals();
  }
  return ErrorCode == erNoError;
}

// The common operand, a variable that is no pointer (or is not followed),
// decoded inline; everything else goes the full way.
inline bool TPSExec::ReadOperandFast(TPSOperand& op, bool deref) {
  // Nothing is changed until the operand is known to be of the simple kind, so ReadOperand can
  // decode the same bytes from the start and raise any error itself.
  if (uint64_t(Position) + 4 < CodeLength && CodeBase[Position] == OperandVariable) {
    const uint32_t v = PSLoad<uint32_t>(CodeBase + Position + 1);
    TPSTypedCell* c;
    int32_t si = -1;
    if (v < kPSGlobalLimit) {
      c = Globals.GetItem(static_cast<int32_t>(v));
    } else {
      si = static_cast<int32_t>(static_cast<uint32_t>(FrameBase) + (v - kPSFrameBase));
      c = Stack.GetItem(si);
    }
    if (c && (!deref || c->FType->BaseType != tcPointer)) {
      Position += 5;
      op.Data = c->Data();
      op.Type = c->FType;
      op.Temp = false;
      op.Hold = nullptr;
      op.HoldType = nullptr;
      op.StackIndex = si;
      return true;
    }
  }
  return ReadOperand(op, deref);
}

inline bool TPSExec::ReadTargetOperand(TPSOperand& op) {
  if (!ReadOperandFast(op, true)) return false;
  // An immediate lives in a temporary, so a result written to it would be lost; such code is
  // refused.
  if (op.Temp) {
    RaiseCode(erInvalidOpcodeParameter);
    return false;
  }
  return true;
}

bool TPSExec::Step(RunState& rs) {
  // The position of the opcode itself, which DoReturn needs so that it can run this instruction
  // again after a finally block.
  const uint32_t opPos = Position;
  const uint8_t opcode = CodeBase[Position++];
  TPSOperand a, b, c;
  switch (opcode) {
    case OpAssign:
      if (!ReadTargetOperand(a)) return false;
      if (!ReadOperandFast(b, true)) return false;
      // Equal type records and a plain 32-bit value need no conversion and no release, so the
      // bytes are copied directly.
      if (a.Type == b.Type && (a.Type->BaseType == tcS32 || a.Type->BaseType == tcU32)) {
        std::memcpy(a.Data, b.Data, 4);
        return true;
      }
      return AssignValue(a.Data, b.Data, a.Type, b.Type);
    case OpCalculate: {
      uint8_t op;
      if (!ReadCodeOrRaise(op)) return false;
      if (!ReadTargetOperand(a)) return false;
      if (!ReadOperandFast(b, true)) return false;
      if (a.Type->BaseType == tcS32 && b.Type->BaseType == tcS32) {
        // The common case without the general routine's dispatch.
        int32_t r;
        // If this declines the operation, nothing has been stored yet, and the general routine
        // takes it from the beginning.
        if (PSInt32Calculate(op, PSLoad<int32_t>(a.Data), PSLoad<int32_t>(b.Data), r)) {
          PSStore(a.Data, r);
          return true;
        }
      }
      return Calculate(a.Data, b.Data, a.Type, b.Type, op);
    }
    case OpPush: {
      if (!ReadOperandFast(a, true)) return false;
      TPSTypedCell* cell = PushStack(a.Type);
      if (!cell) return false;
      // The value is assigned into a new cell of the same type, so the called procedure can change
      // its parameter without touching the source.
      return AssignValue(cell->Data(), a.Data, a.Type, a.Type);
    }
    case OpPushReference: {
      if (!ReadTargetOperand(a)) return false;
      if (!pointerType_) {
        RaiseCode(erInvalidType);
        return false;
      }
      TPSPointerValue pv = ReferenceTo(a, &Stack);
      TPSTypedCell* cell = PushStack(pointerType_);
      if (!cell) {
        // The count that ReferenceTo added has found no cell to own it, so it is given back here.
        PSHoldRelease(pv.Keep, pv.KeepType);
        return false;
      }
      PSStore(cell->Data(), pv);
      return true;
    }
    case OpPop: {
      TPSTypedCell* top = Stack.Top();
      // A return address can be removed only by a return; popping it here would leave FrameBase
      // pointing at nothing valid.
      if (!top || top->FType->BaseType == tcReturnAddress) {
        RaiseCode(erOutOfStackRange);
        return false;
      }
      Stack.Pop();
      return true;
    }
    case OpCall: {
      uint32_t no;
      if (!ReadCodeOrRaise(no)) return false;
      TPSProcRec* p = GetProcedure(static_cast<int32_t>(no));
      if (!p) {
        RaiseCode(erOutOfProcRange);
        return false;
      }
      return CallProcedure(p);
    }
    case OpJump: {
      int32_t off;
      if (!ReadCodeOrRaise(off)) return false;
      // The distance counts from behind the instruction. The unsigned addition wraps, so -20 at
      // Position 100 leads to 80, and a target outside the code is caught by the test in Run
      // before the next step.
      Position += static_cast<uint32_t>(off);
      return true;
    }
    case OpJumpIfTrue:
    case OpJumpIfFalse: {
      int32_t off;
      if (!ReadCodeOrRaise(off)) return false;
      // The operand is read whether or not the jump is taken, because Position must lie behind it
      // before the distance is added.
      if (!ReadOperandFast(a, true)) return false;
      if (!PSIsOrdinal32(a.Type->BaseType)) {
        RaiseCode(erInvalidType);
        return false;
      }
      bool nonZero = PSOrdinal32Bits(a.Data, a.Type->BaseType) != 0;
      if (nonZero == (opcode == OpJumpIfTrue)) Position += static_cast<uint32_t>(off);
      return true;
    }
    case OpReturn:
      return DoReturn(rs, opPos);
    case OpPushType: {
      uint32_t no;
      if (!ReadCodeOrRaise(no)) return false;
      TPSTypeRec* t = GetType(static_cast<int32_t>(no));
      if (!t) {
        RaiseCode(erInvalidType);
        return false;
      }
      return PushStack(t) != nullptr;
    }
    case OpCompare: {
      uint8_t op;
      if (!ReadCodeOrRaise(op)) return false;
      if (!ReadTargetOperand(a)) return false;
      if (!ReadOperandFast(b, true) || !ReadOperandFast(c, true)) return false;
      // Integers compared into a byte take this short way. The bound on op keeps kinds beyond the
      // plain comparisons for the general routine.
      if (b.Type->BaseType == tcS32 && c.Type->BaseType == tcS32 && a.Type->BaseType == tcU8 &&
          op <= ccEqual) {
        const bool r = PSOrdered(PSLoad<int32_t>(b.Data), PSLoad<int32_t>(c.Data), op);
        PSStore<uint8_t>(a.Data, r ? 1 : 0);
        return true;
      }
      Compare(b.Data, c.Data, a.Data, b.Type, c.Type, a.Type, op);
      return true;
    }
    case OpCallPointer: {
      if (!ReadOperandFast(a, true)) return false;
      if (a.Type->BaseType != tcProcPtr) {
        RaiseCode(erTypeMismatch);
        return false;
      }
      TPSProcPtrValue pp = PSLoad<TPSProcPtrValue>(a.Data);
      // Number 0 together with a code address is a native method. Any other pair is a script
      // procedure number, and the main procedure is refused as a target.
      if (pp.ProcNo != 0 || !pp.Code) {
        TPSProcRec* p = GetProcedure(static_cast<int32_t>(pp.ProcNo));
        if (!p || static_cast<int32_t>(pp.ProcNo) == MainProcNo) {
          RaiseCode(erOutOfProcRange);
          return false;
        }
        return CallProcedure(p);
      }
      // A native method {instance, code} that native code stored: called
      // over the stack picture of the pointer type's declaration (the result
      // cell on top, then the first parameter, the second, ...), convention 0.
      const std::string& decl = static_cast<const TPSTypeRec_ProcPtr*>(a.Type)->ParamDecl;
      if (decl.empty()) {
        RaiseCode(erCouldNotCallProc);
        return false;
      }
      // The first byte of the declaration says whether there is a result, and each later byte
      // stands for one parameter. A declaration of 3 bytes with a result needs 2 + 1 = 3 cells on
      // the stack.
      const bool hasResult = decl[0] != 0;
      const int32_t need = static_cast<int32_t>(decl.size()) - 1 + (hasResult ? 1 : 0);
      if (Stack.Count() - (FrameBase + 1) < need) {
        RaiseCode(erOutOfStackRange);
        return false;
      }
      int32_t at = Stack.Count() - 1;
      // The cells to be read must all be parameters; a return address among them would be handed
      // to native code as a value.
      for (int32_t k = 0; k < need; ++k) {
        if (Stack.GetItem(at - k)->FType->BaseType == tcReturnAddress) {
          RaiseCode(erOutOfStackRange);
          return false;
        }
      }
      TPSNativeArgument result;
      // Read from the top downwards: the result cell first, which leaves at on the first
      // parameter. The cells are not popped here.
      if (hasResult) result = MakeNativeArgument(Stack.GetItem(at--), true);
      std::vector<TPSNativeArgument> args;
      for (size_t k = 1; k < decl.size(); ++k)
        args.push_back(MakeNativeArgument(Stack.GetItem(at--), decl[k] != 0));
      const uint32_t raised = raiseCount_;
      if (CallNative(pp.Instance, pp.Code, hasResult ? &result : nullptr, args, 0)) return true;
      // A refused call raised nothing itself.
      if (raiseCount_ == raised) RaiseCode(erCouldNotCallProc);
      return false;
    }
    case OpSetPointer:
    case OpPointToCopy: {
      if (!ReadOperandFast(a, false)) return false;
      if (a.Temp || a.Type->BaseType != tcPointer) {
        RaiseCode(erInvalidOpcodeParameter);
        return false;
      }
      if (!ReadOperandFast(b, false)) return false;
      TPSPointerValue np{};
      if (opcode == OpSetPointer) {
        if (b.Temp) {
          RaiseCode(erInvalidOpcodeParameter);
          return false;
        }
        np = ReferenceTo(b, &Stack);
      } else {
        const void* src = b.Data;
        const TPSTypeRec* st = b.Type;
        // Owned records how the copy came about: from a plain value, or through a pointer.
        uintptr_t owned = kPSOwnedCopy;
        if (b.Type->BaseType == tcPointer) {
          TPSPointerValue bp = PSLoad<TPSPointerValue>(b.Data);
          src = PSPointerTarget(bp);
          st = bp.TargetType;
          owned = 1;
        }
        if (src && st) {
          // The copy sits in a block of its own that Keep owns, so the pointer stays good when the
          // source goes. With a null source np stays all null, and the assignment below clears the
          // pointer.
          np.Keep = PSHoldNew(st);
          np.KeepType = st;
          np.Target = np.Keep;
          np.TargetType = const_cast<TPSTypeRec*>(st);
          np.Owned = owned;
          if (!CopyValues(np.Target, src, 1, st)) {
            PSHoldRelease(np.Keep, np.KeepType);
            RaiseCode(erTypeMismatch);
            return false;
          }
        }
      }
      // The old target goes only now: the new one may lie inside it.
      FinalizeValue(a.Data, a.Type);
      PSStore(a.Data, np);
      return true;
    }
    case OpBoolNot:
    case OpNegate:
    case OpBitNot: {
      if (!ReadOperandFast(a, true)) return false;
      uint8_t* d = a.Data;
      switch (a.Type->BaseType) {
        case tcU8: case tcS8: {
          uint8_t v = PSLoad<uint8_t>(d);
          // Signed and unsigned types can share this because the bit patterns agree. For 5,
          // OpBoolNot gives 0, OpNegate gives 251, which is -5 as tcS8, and OpBitNot gives 250.
          PSStore<uint8_t>(d, opcode == OpBoolNot ? uint8_t(v == 0) : opcode == OpNegate ? uint8_t(-v) : uint8_t(~v));
          return true;
        }
        case tcU16: case tcS16: {
          uint16_t v = PSLoad<uint16_t>(d);
          PSStore<uint16_t>(d, opcode == OpBoolNot ? uint16_t(v == 0) : opcode == OpNegate ? uint16_t(-v) : uint16_t(~v));
          return true;
        }
        case tcU32: case tcS32: {
          uint32_t v = PSLoad<uint32_t>(d);
          // Negated as unsigned, so that the smallest tcS32 value wraps to itself and does not
          // overflow.
          PSStore<uint32_t>(d, opcode == OpBoolNot ? uint32_t(v == 0) : opcode == OpNegate ? uint32_t(0u - v) : ~v);
          return true;
        }
        case tcInt64: {
          uint64_t v = PSLoad<uint64_t>(d);
          PSStore<uint64_t>(d, opcode == OpBoolNot ? uint64_t(v == 0) : opcode == OpNegate ? uint64_t(0) - v : ~v);
          return true;
        }
        case tcSingle: case tcDouble: case tcExtended: case tcCurrency:
          // Reals can only be negated; the two not operations leave the switch and raise a type
          // mismatch.
          if (opcode != OpNegate) break;
          if (a.Type->BaseType == tcSingle) PSStore(d, -PSLoad<float>(d));
          else if (a.Type->BaseType == tcDouble) PSStore(d, -PSLoad<double>(d));
          else if (a.Type->BaseType == tcExtended) PSStoreExtended(d, -PSLoadExtended(d));
          else PSStore<int64_t>(d, static_cast<int64_t>(0 - PSLoad<uint64_t>(d)));
          return true;
        case tcVariant: {
          TPSVariant v = VarEmpty();
          // Works on a copy, so that an operation that throws leaves the operand as it was.
          VarCopy(v, PSSlotVariant(d));
          try {
            if (opcode == OpBoolNot) {
              // For a variant, not means equal to zero, and the result is a Boolean variant.
              TPSVariant zero = VarFromInt32(0);
              TPSVarOrder o = VarCompare(v, zero);
              VarClear(v);
              v = VarFromBool(o == voSame);
            } else if (opcode == OpNegate) {
              VarNegate(v);
            } else {
              VarNot(v);
            }
          } catch (...) {
            VarClear(v);
            RaiseCode(erTypeMismatch);
            return false;
          }
          // The slot takes over v, so v is not cleared here.
          PSSlotTakeVariant(d, v);
          return true;
        }
        default:
          break;
      }
      RaiseCode(erTypeMismatch);
      return false;
    }
    case OpSetFlag: {
      if (!ReadOperandFast(a, true)) return false;
      uint8_t invert;
      if (!ReadCodeOrRaise(invert)) return false;
      if (!PSIsOrdinal32(a.Type->BaseType)) {
        RaiseCode(erInvalidType);
        return false;
      }
      // Reduced to 0 or 1 first, so that the XOR can invert it: an operand of 7 gives 1, and 0
      // with invert set. The flag keeps its value until the next OpSetFlag, and OpJumpIfFlag only
      // reads it.
      CondFlag = PSOrdinal32Bits(a.Data, a.Type->BaseType) != 0 ? 1 : 0;
      if (invert != 0) CondFlag ^= 1;
      return true;
    }
    case OpJumpIfFlag: {
      int32_t off;
      if (!ReadCodeOrRaise(off)) return false;
      if (CondFlag) Position += static_cast<uint32_t>(off);
      return true;
    }
    case OpPushExceptionFrame:
      return DoPushExceptionFrame();
    case OpPopExceptionFrame:
      return DoPopExceptionFrame();
    case OpIncrement:
    case OpDecrement: {
      if (!ReadTargetOperand(a)) return false;
      const int d = opcode == OpIncrement ? 1 : -1;
      switch (a.Type->BaseType) {
        // The sum is cut back to the width of the type, so a tcU8 of 255 becomes 0 and a tcS8 of
        // 127 becomes -128, with no range error.
        case tcU8: case tcS8: PSStore<uint8_t>(a.Data, uint8_t(PSLoad<uint8_t>(a.Data) + d)); return true;
        case tcU16: case tcS16: PSStore<uint16_t>(a.Data, uint16_t(PSLoad<uint16_t>(a.Data) + d)); return true;
        case tcU32: case tcS32: PSStore<uint32_t>(a.Data, PSLoad<uint32_t>(a.Data) + uint32_t(d)); return true;
        case tcInt64: PSStore<uint64_t>(a.Data, PSLoad<uint64_t>(a.Data) + uint64_t(int64_t(d))); return true;
        default: RaiseCode(erTypeMismatch); return false;
      }
    }
    case OpPopJump:
    case OpPop2Jump: {
      // Only what lies above the frame's return address may be popped.
      const int32_t n = opcode == OpPopJump ? 1 : 2;
      // FrameBase + 1 cells belong to the frame's return address and to what lies below it. With
      // FrameBase 4 and 6 cells only one may go, so OpPop2Jump fails there.
      if (Stack.Count() - (FrameBase + 1) < n) {
        RaiseCode(erOutOfStackRange);
        return false;
      }
      for (int32_t i = 1; i <= n; ++i) {
        if (Stack.GetItem(Stack.Count() - i)->FType->BaseType == tcReturnAddress) {
          RaiseCode(erOutOfStackRange);
          return false;
        }
      }
      for (int32_t i = 0; i < n; ++i) Stack.Pop();
      int32_t off;
      if (!ReadCodeOrRaise(off)) return false;
      Position += static_cast<uint32_t>(off);
      return true;
    }
    case OpNop:
      return true;
    default:
      RaiseCode(erInvalidOpcode);
      return false;
  }
}

// ---------------------------------------------------------------------------
// Procedures run from native code

bool TPSExec::RunProc(const std::vector<TPSTypedCell*>& args, int32_t procNo) {
  // Runs one procedure to its end on the same stack, also while a script is already running, and
  // then puts the caller's place back. The arguments are pushed in the order given, so the last
  // one ends on top.
  if (Status == esEmpty) return false;
  TPSProcRec* proc = GetProcedure(procNo);
  if (!proc) {
    RaiseCode(erOutOfProcRange);
    return false;
  }
  TPSTypeRec* ptype = GetTypeOfCode(tcPointer);
  const int32_t base = Stack.Count();
  for (TPSTypedCell* cell : args) {
    if (!cell || !ptype) {
      Stack.PopTo(base);
      return false;
    }
    TPSOperand op;
    // Each argument goes in as a reference, so what the procedure stores in the parameter reaches
    // the caller's cell. The reference has neither a hold nor a stack index, so the caller must
    // keep the cells alive during the call.
    op.Data = cell->Data();
    op.Type = cell->FType;
    op.Temp = false;
    op.Hold = nullptr;
    op.HoldType = nullptr;
    op.StackIndex = -1;
    TPSPointerValue pv = ReferenceTo(op, &Stack);
    TPSTypedCell* ref = PushStack(ptype);
    if (!ref) {
      PSHoldRelease(pv.Keep, pv.KeepType);
      Stack.PopTo(base);
      return false;
    }
    PSStore(ref->Data(), pv);
  }
  // Run and CallExternal overwrite all of these fields, and an instruction of the outer script may
  // be in the middle of its work.
  TPSInternalProcRec* oldProc = CurrentProc;
  const uint32_t oldPosition = Position;
  const int32_t oldFrameBase = FrameBase;
  const uint8_t oldStatus = Status;
  // A procedure run from inside a finally block must not lose the error that
  // block re-raises at its end.
  const uint8_t savedCode = ErrorCode;
  const std::string savedParam = ErrorParam;
  const int32_t savedProcNo = ExceptionProcNo, savedPos = ExceptionPos;
  std::exception_ptr savedObject = ExceptionObject;
  bool result;
  if (proc->IsExternal()) {
    // Native procedures find their arguments on the stack and need no return address.
    result = CallExternal(static_cast<TPSExternalProcRec*>(proc));
  } else {
    TPSTypedCell* ra = PushStack(ReturnAddressType.get());
    if (!ra) {
      result = false;
    } else {
      // The missing procedure is the sign by which DoReturn ends the nested run.
      PSStore(ra->Data(), TPSReturnAddress{nullptr, Position, FrameBase});
      FrameBase = Stack.Count() - 1;
      SetCurrentProcCode(static_cast<TPSInternalProcRec*>(proc));
      Position = 0;
      // Run starts the main procedure for a loaded script, but goes on from Position for a paused
      // one. Posing as paused makes it begin at the procedure just set up.
      Status = esPaused;
      result = Run();
    }
  }
  // Whether the procedure returned, stopped inside or was unwound to the
  // marker, the caller's place comes back.
  Stack.PopTo(base);
  Position = oldPosition;
  FrameBase = oldFrameBase;
  // Three outcomes: a stop inside is kept, an error with no script running outside leaves the
  // executor paused, and in all other cases the old status returns so that an outer loop goes on.
  if (Status == esLoaded && oldStatus == esRunning) {
    // Stopped inside: the outer run stops too.
  } else if (!result && ErrorCode != erNoError && oldStatus != esRunning) {
    Status = esPaused;
  } else {
    Status = oldStatus;
  }
  SetCurrentProcCode(oldProc);
  // Run wiped the error record on entry. It is put back only after a success; if the procedure
  // failed, its own error is the one to report.
  if (result && savedCode != erNoError && oldStatus == esRunning) {
    ErrorCode = savedCode;
    ErrorParam = savedParam;
    ExceptionProcNo = savedProcNo;
    ExceptionPos = savedPos;
    ExceptionObject = savedObject;
  }
  return result;
}

bool TPSExec::ProcSignature(int32_t procNo, TPSTypeRec*& result,
                            std::vector<std::pair<TPSTypeRec*, bool>>& params) const {
  result = nullptr;
  params.clear();
  TPSProcRec* p = GetProcedure(procNo);
  if (!p || p->IsExternal()) return false;
  // The declaration is a list of words: the result type's number or -1, then one word per
  // parameter, with ! or % for by reference and @ for by value. "-1 @5 !7" means no result, a
  // value of type 5 and a reference to type 7.
  std::string_view d = static_cast<TPSInternalProcRec*>(p)->ExportDecl;
  auto number = [](std::string_view t, int64_t& v) {
    // Ten digits at most, so the value cannot overflow 64 bits while it is built.
    if (t.empty() || t.size() > 10) return false;
    v = 0;
    for (char ch : t) {
      if (ch < '0' || ch > '9') return false;
      v = v * 10 + (ch - '0');
    }
    return true;
  };
  bool first = true;
  while (!d.empty()) {
    size_t sp = d.find(' ');
    std::string_view tok = d.substr(0, sp);
    d = sp == std::string_view::npos ? std::string_view() : d.substr(sp + 1);
    if (tok.empty()) continue;
    int64_t no;
    if (first) {
      first = false;
      if (tok == "-1") continue;
      if (!number(tok, no) || !(result = GetType(static_cast<int32_t>(no)))) return false;
      continue;
    }
    const bool byRef = tok[0] == '!' || tok[0] == '%';
    if (!byRef && tok[0] != '@') return false;
    TPSTypeRec* t = number(tok.substr(1), no) ? GetType(static_cast<int32_t>(no)) : nullptr;
    // On failure the parameters read so far stay in params, so the outputs count only when the
    // result is true.
    if (!t) return false;
    params.emplace_back(t, byRef);
  }
  // A declaration without a single word is no signature, not even one of a procedure without
  // result and parameters.
  return !first;
}

TPSMethod TPSExec::ProcAsMethod(int32_t procNo) {
  // Both 0 and -1 give the empty method, so procedure 0 cannot be called this way.
  if (procNo == 0 || procNo == -1) return TPSMethod{};
  return TPSMethod{this, procNo};
}

TPSMethod TPSExec::GetProcedureAsMethod(std::string_view name) {
  int32_t no = FindProc(name);
  if (no == -1) return TPSMethod{};
  return ProcAsMethod(no);
}

// Pushes a frame without a procedure. An error in script code run after this unwinds no further
// than here and does not reach the try frames of the script underneath. The returned index is for
// EndNativeEntry.
size_t TPSExec::BeginNativeEntry() {
  auto f = std::make_unique<TPSExceptionHandler>();
  f->CurrProc = nullptr;
  f->BasePtr = FrameBase;
  f->StackSize = static_cast<uint32_t>(Stack.Count());
  ExceptionHandlers.push_back(std::move(f));
  return ExceptionHandlers.size() - 1;
}

void TPSExec::EndNativeEntry(size_t marker) {
  // After an error ThrowError has already popped the marker, and a frame of a script may now have
  // its index, so both the range and the missing procedure are tested.
  if (marker < ExceptionHandlers.size() && !ExceptionHandlers[marker]->CurrProc)
    ExceptionHandlers.erase(ExceptionHandlers.begin() + static_cast<ptrdiff_t>(marker));
}

// Throws whatever is recorded without testing it, so it is meant for callers that have just seen a
// run fail; with erNoError the text would be "No Error".
void TPSExec::RaisePendingError() {
  // Always the one exception class, so that a host has one thing to catch;
  // the native object stays recorded in ExceptionObject.
  throw EPSException(RuntimeErrorToText(ErrorCode, ErrorParam), this, ExceptionProcNo,
                     ExceptionPos);
}

}  // namespace quarn
