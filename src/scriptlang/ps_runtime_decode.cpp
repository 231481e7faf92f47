// The translated form of byte code and the loop that runs it.
//
// Each procedure's code is translated once, when it first runs (loading
// stays as fast as before; procedures never run cost nothing): instructions
// become entries with their operands resolved and their jump targets as
// entry numbers, so the loop neither decodes operands nor re-checks what
// translation checked. An entry does only what its translated form covers
// (integer arithmetic, comparison and branches, pushes, pops, calls and
// returns of script procedures); when its operands turn out to be anything
// else at run time, it changes nothing and hands the instruction to the
// byte-code path (Step), which does all the rest and raises every error at
// its own position. Values stay in their typed stack cells; the byte code
// and its positions stay what the machine reports.
#include "scriptlang/ps_runtime.h"

namespace quarn {

using namespace psvm;

namespace {

// dkDirect: a global that is no pointer, read and written where its cell
// keeps it (the globals' cells are made at load and live as long as the
// procedures and their translations).
enum TPSDecodedOperandKind : uint8_t { dkGlobal = 0, dkFrame = 1, dkImmediate = 2, dkDirect = 3 };

enum TPSDecodedHandler : uint8_t {
  dhByteCode = 0,  // through Step
  dhAssign,
  dhCalculate,
  dhPush,
  dhPushReference,
  dhPop,
  dhCall,
  dhJump,
  dhJumpIfTrue,
  dhJumpIfFalse,
  dhReturn,
  dhPushType,
  dhCompare,
  dhSetFlag,
  dhJumpIfFlag,
  dhIncrement,
  dhDecrement,
  dhNop,
  // Pairs and runs of instructions taken as one; each falls back to the
  // first instruction's byte-code path, the others keep their own entries.
  dhCompareJumpIfTrue,   // Compare, JumpIfTrue on its result
  dhCompareJumpIfFalse,  // Compare, JumpIfFalse on its result
  dhCompareFlagPopJump,  // Compare into the top cell, SetFlag, Pop, JumpIfFlag
  dhPushAssign,          // PushType, Assign to the new cell
  dhPushAssignCalculate, // PushType, Assign to the new cell, Calculate on it
  dhCalculatePop,        // Calculate with the top cell, Pop it
  dhCalculateThrough,    // PushType, Assign, Calculate on the new cell, Calculate with it, Pop
  dhIncrementJump,       // Increment, Jump
  dhDecrementJump,       // Decrement, Jump
  dhAppendString,        // PushType string, Assign S to it, Calculate + on it, Assign it to S, Pop
  // The forms above whose operands are all (or all but the destination) of
  // fixed place and type Int32.
  dhCalculateThroughFixed,
  dhCompareJumpIfTrueFixed,   // the destination is still looked up
  dhCompareJumpIfFalseFixed,
  dhIncrementJumpFixed,
  dhPopPop,  // Pop, Pop
  // PushType of a Boolean, then the compare-and-branch run above on it.
  dhPushCompareFlagPopJump,
  // A call of a script procedure with one Int32 argument and a reference:
  // PushType Int32, Assign to it, Calculate on it, PushReference, Call ...
  dhCallInt32,
  // ... and the same without the Calculate.
  dhCallInt32Assign,
};

// Reads instructions during translation; a read past the end fails.
struct TCodeReader {
  const uint8_t* code;
  uint32_t length;
  uint32_t pos;
  bool Has(uint64_t n) const { return uint64_t(pos) + n <= length; }
  bool U8(uint8_t& v) {
    if (!Has(1)) return false;
    v = code[pos++];
    return true;
  }
  bool U32(uint32_t& v) {
    if (!Has(4)) return false;
    std::memcpy(&v, code + pos, 4);
    pos += 4;
    return true;
  }
  bool Skip(uint64_t n) {
    if (!Has(n)) return false;
    pos += static_cast<uint32_t>(n);
    return true;
  }
};

// Byte width of an integer the loop handles itself, 0 for any other type.
int IntegerWidth(uint8_t c) {
  switch (c) {
    case tcU8: case tcS8: case tcChar: return 1;
    case tcU16: case tcS16: case tcWideChar: return 2;
    case tcU32: case tcS32: return 4;
    case tcInt64: return 8;
    default: return 0;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Translation

namespace {

// One operand; false when its length cannot be told (the translation ends
// there). fast is cleared when the operand has no translated form.
bool DecodeOperand(TCodeReader& r, const TPSExec& exec, TPSDecodedOperand& o, bool& fast) {
  uint8_t kind;
  uint32_t word;
  if (!r.Has(5) || !r.U8(kind) || !r.U32(word)) return false;
  switch (kind) {
    case OperandVariable:
      if (word < kPSGlobalLimit) {
        o.Kind = dkGlobal;
        o.Index = word;
        if (TPSTypedCell* c = exec.Globals.GetItem(static_cast<int32_t>(word));
            c && c->FType->BaseType != tcPointer) {
          o.Kind = dkDirect;
          o.Type = c->FType;
          o.Ptr = c->Data();
          o.S32 = c->FType->BaseType == tcS32;
        }
      } else {
        o.Kind = dkFrame;
        o.Index = word - kPSFrameBase;
      }
      return true;
    case OperandImmediate: {
      TPSTypeRec* t = exec.GetType(static_cast<int32_t>(word));
      if (!t) return false;
      uint64_t n;
      switch (t->BaseType) {
        case tcU8: case tcS8: case tcChar: n = 1; break;
        case tcU16: case tcS16: case tcWideChar: n = 2; break;
        case tcU32: case tcS32: case tcSingle: case tcProcPtr: n = 4; break;
        case tcDouble: case tcInt64: n = 8; break;
        case tcExtended: n = 10; break;
        case tcSet: n = static_cast<uint64_t>(static_cast<const TPSTypeRec_Set*>(t)->ByteCount); break;
        case tcString: case tcPChar: case tcWideString: case tcUnicodeString: {
          uint32_t count;
          if (!r.U32(count)) return false;
          const bool wide = t->BaseType == tcWideString || t->BaseType == tcUnicodeString;
          fast = false;
          return r.Skip(wide ? uint64_t(count) * 2 : count);
        }
        default:
          return false;
      }
      const int width = IntegerWidth(t->BaseType);
      if (width == 0) {
        fast = false;
        return r.Skip(n);
      }
      o.Kind = dkImmediate;
      o.Type = t;
      if (!r.Has(n)) return false;
      std::memcpy(o.Imm, r.code + r.pos, static_cast<size_t>(n));
      r.pos += static_cast<uint32_t>(n);
      return true;
    }
    case OperandConstIndex:
    case OperandVarIndex:
      fast = false;
      return r.Skip(4);
    default:
      // Step raises the error; the translation cannot go past it.
      return false;
  }
}

}  // namespace

void TPSExec::DecodeProc(TPSInternalProcRec* proc) {
  auto dc = std::make_unique<TPSDecodedCode>();
  dc->Base = proc->Data();
  dc->Length = proc->Length();
  dc->IndexOf.assign(dc->Length, -1);
  dc->Instr.reserve(dc->Length / 6 + 2);
  TCodeReader r{dc->Base, dc->Length, 0};
  std::vector<int32_t> offsets;  // jump offset of each entry
  while (r.pos < r.length) {
    TPSDecodedInstr in;
    in.Pos = r.pos;
    uint8_t opcode = r.code[r.pos++];
    bool fast = true, whole = true;
    int32_t offset = 0;
    auto operand = [&](TPSDecodedOperand& o) {
      if (whole && !DecodeOperand(r, *this, o, fast)) whole = false;
    };
    auto word = [&](uint32_t& v) {
      if (whole && !r.U32(v)) whole = false;
    };
    auto byte = [&](uint8_t& v) {
      if (whole && !r.U8(v)) whole = false;
    };
    // A destination must be a variable.
    auto variable = [&](const TPSDecodedOperand& o) {
      if (o.Kind == dkImmediate) fast = false;
    };
    uint32_t w = 0;
    switch (opcode) {
      case OpAssign:
        in.Handler = dhAssign;
        operand(in.A);
        operand(in.B);
        variable(in.A);
        break;
      case OpCalculate:
        in.Handler = dhCalculate;
        byte(in.Sub);
        operand(in.A);
        operand(in.B);
        variable(in.A);
        break;
      case OpPush:
        in.Handler = dhPush;
        operand(in.A);
        break;
      case OpPushReference:
        in.Handler = dhPushReference;
        operand(in.A);
        variable(in.A);
        break;
      case OpPop:
        in.Handler = dhPop;
        break;
      case OpCall: {
        in.Handler = dhCall;
        word(w);
        TPSProcRec* p = GetProcedure(static_cast<int32_t>(w));
        if (!p || p->IsExternal()) fast = false;
        in.Ref = p;
        break;
      }
      case OpJump:
        in.Handler = dhJump;
        word(w);
        offset = static_cast<int32_t>(w);
        break;
      case OpJumpIfTrue:
      case OpJumpIfFalse:
        in.Handler = opcode == OpJumpIfTrue ? dhJumpIfTrue : dhJumpIfFalse;
        word(w);
        offset = static_cast<int32_t>(w);
        operand(in.A);
        break;
      case OpReturn:
        in.Handler = dhReturn;
        break;
      case OpPushType: {
        in.Handler = dhPushType;
        word(w);
        in.Ref = GetType(static_cast<int32_t>(w));
        if (!in.Ref) fast = false;
        break;
      }
      case OpCompare:
        in.Handler = dhCompare;
        byte(in.Sub);
        operand(in.A);
        operand(in.B);
        operand(in.C);
        variable(in.A);
        break;
      case OpSetFlag:
        in.Handler = dhSetFlag;
        operand(in.A);
        byte(in.Sub);
        break;
      case OpJumpIfFlag:
        in.Handler = dhJumpIfFlag;
        word(w);
        offset = static_cast<int32_t>(w);
        break;
      case OpIncrement:
      case OpDecrement:
        in.Handler = opcode == OpIncrement ? dhIncrement : dhDecrement;
        operand(in.A);
        variable(in.A);
        break;
      case OpNop:
        in.Handler = dhNop;
        break;
      // The rest keep the byte-code path; only their lengths matter here.
      case OpCallPointer:
      case OpBoolNot:
      case OpNegate:
      case OpBitNot:
        fast = false;
        operand(in.A);
        break;
      case OpSetPointer:
      case OpPointToCopy:
        fast = false;
        operand(in.A);
        operand(in.B);
        break;
      case OpPushExceptionFrame:
        fast = false;
        if (!r.Skip(16)) whole = false;
        break;
      case OpPopExceptionFrame:
        fast = false;
        if (!r.Skip(1)) whole = false;
        break;
      case OpPopJump:
      case OpPop2Jump:
        fast = false;
        if (!r.Skip(4)) whole = false;
        break;
      default:
        whole = false;
        break;
    }
    if (!whole) {
      // Step decodes (and refuses) this one itself; nothing after it is
      // translated, so a jump beyond takes the byte-code path too.
      TPSDecodedInstr stop;
      stop.Pos = in.Pos;
      stop.Next = in.Pos;
      dc->IndexOf[in.Pos] = static_cast<int32_t>(dc->Instr.size());
      dc->Instr.push_back(stop);
      offsets.push_back(0);
      r.pos = r.length + 1;
      break;
    }
    if (!fast) in.Handler = dhByteCode;
    in.Next = r.pos;
    dc->IndexOf[in.Pos] = static_cast<int32_t>(dc->Instr.size());
    dc->Instr.push_back(in);
    offsets.push_back(offset);
  }
  if (r.pos <= r.length) {
    // Running off the end is Step's erOutOfRange.
    TPSDecodedInstr end;
    end.Pos = r.length;
    end.Next = r.length;
    dc->Instr.push_back(end);
    offsets.push_back(0);
  }
  for (size_t i = 0; i < dc->Instr.size(); ++i) {
    TPSDecodedInstr& in = dc->Instr[i];
    if (in.Handler != dhJump && in.Handler != dhJumpIfTrue && in.Handler != dhJumpIfFalse &&
        in.Handler != dhJumpIfFlag)
      continue;
    const uint32_t to = in.Next + static_cast<uint32_t>(offsets[i]);
    if (to < dc->Length && dc->IndexOf[to] >= 0) {
      in.Target = dc->IndexOf[to];
    } else {
      in.Handler = dhByteCode;
    }
  }
  // Runs taken as one entry (the later entries stay for jumps into them).
  std::vector<TPSDecodedInstr>& v = dc->Instr;
  for (TPSDecodedInstr& in : v) {
    for (TPSDecodedOperand* o : {&in.A, &in.B, &in.C}) {
      if (o->Kind != dkImmediate) continue;
      o->Ptr = o->Imm;  // the entries no longer move
      o->S32 = o->Type->BaseType == tcS32;
    }
  }
  auto same = [](const TPSDecodedOperand& x, const TPSDecodedOperand& y) {
    return x.Kind == y.Kind && x.Kind != dkImmediate && x.Index == y.Index;
  };
  for (size_t i = 0; i + 1 < v.size(); ++i) {
    TPSDecodedInstr& in = v[i];
    const TPSDecodedInstr& n1 = v[i + 1];
    if (in.Handler == dhCompare) {
      if (i + 3 < v.size() && n1.Handler == dhSetFlag && same(n1.A, in.A) && in.A.Kind == dkFrame &&
          v[i + 2].Handler == dhPop && v[i + 3].Handler == dhJumpIfFlag) {
        in.Handler = dhCompareFlagPopJump;
      } else if ((n1.Handler == dhJumpIfTrue || n1.Handler == dhJumpIfFalse) && same(n1.A, in.A)) {
        in.Handler = n1.Handler == dhJumpIfTrue ? dhCompareJumpIfTrue : dhCompareJumpIfFalse;
      }
    } else if (in.Handler == dhPushType && i + 4 < v.size() &&
               static_cast<TPSTypeRec*>(in.Ref)->BaseType == tcString && n1.Handler == dhAssign &&
               n1.A.Kind == dkFrame && n1.B.Kind != dkImmediate && v[i + 2].Handler == dhCalculate &&
               v[i + 2].Sub == ocAdd && same(v[i + 2].A, n1.A) && v[i + 3].Handler == dhAssign &&
               same(v[i + 3].A, n1.B) && same(v[i + 3].B, n1.A) && v[i + 4].Handler == dhPop) {
      in.Handler = dhAppendString;
    } else if (in.Handler == dhPushType && n1.Handler == dhAssign && n1.A.Kind == dkFrame) {
      const bool calc = i + 2 < v.size() && v[i + 2].Handler == dhCalculate && same(v[i + 2].A, n1.A);
      const bool through = calc && i + 4 < v.size() && v[i + 3].Handler == dhCalculate &&
                           same(v[i + 3].B, n1.A) && v[i + 4].Handler == dhPop;
      in.Handler = through ? dhCalculateThrough : calc ? dhPushAssignCalculate : dhPushAssign;
    } else if (in.Handler == dhCalculate && n1.Handler == dhPop && in.B.Kind == dkFrame) {
      in.Handler = dhCalculatePop;
    } else if (in.Handler == dhPop && n1.Handler == dhPop) {
      in.Handler = dhPopPop;
    } else if ((in.Handler == dhIncrement || in.Handler == dhDecrement) && n1.Handler == dhJump) {
      in.Handler = in.Handler == dhIncrement ? dhIncrementJump : dhDecrementJump;
    }
  }
  auto fixed = [](const TPSDecodedOperand& o) { return o.Kind >= dkImmediate && o.S32; };
  for (size_t i = 0; i < v.size(); ++i) {
    TPSDecodedInstr& in = v[i];
    if (in.Handler == dhCalculateThrough && static_cast<TPSTypeRec*>(in.Ref)->BaseType == tcS32 &&
        fixed(v[i + 1].B) && fixed(v[i + 2].B) && fixed(v[i + 3].A)) {
      in.Handler = dhCalculateThroughFixed;
    } else if ((in.Handler == dhCompareJumpIfTrue || in.Handler == dhCompareJumpIfFalse) &&
               in.Sub <= ccEqual && fixed(in.B) && fixed(in.C)) {
      in.Handler = in.Handler == dhCompareJumpIfTrue ? dhCompareJumpIfTrueFixed
                                                     : dhCompareJumpIfFalseFixed;
    } else if (in.Handler == dhIncrementJump && fixed(in.A)) {
      in.Handler = dhIncrementJumpFixed;
    } else if (in.Handler == dhPushType && i + 1 < v.size() &&
               v[i + 1].Handler == dhCompareFlagPopJump &&
               static_cast<TPSTypeRec*>(in.Ref)->BaseType == tcU8) {
      in.Handler = dhPushCompareFlagPopJump;
    } else if ((in.Handler == dhPushAssignCalculate || in.Handler == dhPushAssign) &&
               static_cast<TPSTypeRec*>(in.Ref)->BaseType == tcS32) {
      const size_t k = i + (in.Handler == dhPushAssignCalculate ? 3 : 2);
      if (k + 1 < v.size() && v[k].Handler == dhPushReference && v[k + 1].Handler == dhCall)
        in.Handler = in.Handler == dhPushAssignCalculate ? dhCallInt32 : dhCallInt32Assign;
    }
  }
  for (TPSDecodedInstr& in : v) {
    if (in.Target >= 0) in.To = &v[static_cast<size_t>(in.Target)];
  }
  // A jump to a Return returns at once (where the byte-code path would be
  // after the jump). Not one that an increment entry takes as its own.
  for (size_t i = 0; i < v.size(); ++i) {
    const uint8_t before = i > 0 ? v[i - 1].Handler : uint8_t(dhNop);
    if (v[i].Handler == dhJump && v[i].To->Handler == dhReturn && before != dhIncrementJump &&
        before != dhDecrementJump && before != dhIncrementJumpFixed)
      v[i] = *v[i].To;
  }
  proc->Decoded = std::move(dc);
}

TPSDecodedCode* TPSExec::DecodedOf(TPSInternalProcRec* proc) {
  if (!proc) return nullptr;
  TPSDecodedCode* dc = proc->Decoded.get();
  if (!dc || dc->Base != proc->Data() || dc->Length != proc->Length()) {
    DecodeProc(proc);
    dc = proc->Decoded.get();
  }
  return dc;
}

// ---------------------------------------------------------------------------
// The loop

void TPSExec::RunDecoded() {
  TPSDecodedCode* dc = DecodedOf(CurrentProc);
  if (!dc || Position >= dc->Length) return;
  int32_t entry = dc->IndexOf[Position];
  if (entry < 0) return;
  const TPSDecodedInstr* base = dc->Instr.data();
  const TPSDecodedInstr* ip = base + entry;
  TPSTypeRec* const raType = ReturnAddressType.get();
  // The loop's view of the machine, in locals: the stack's cells (taken again
  // after every push and pop), the globals (which no entry adds to) and the
  // frame base (stored back with every change).
  TPSTypedCell* const* cells = Stack.Cells();
  uint32_t ncells = static_cast<uint32_t>(Stack.Count());
  TPSTypedCell* const* const gcells = Globals.Cells();
  const uint32_t ngcells = static_cast<uint32_t>(Globals.Count());
  uint32_t fb = static_cast<uint32_t>(FrameBase);
  auto restack = [&]() __attribute__((always_inline)) {
    cells = Stack.Cells();
    ncells = static_cast<uint32_t>(Stack.Count());
  };
  // An integer of a cell of its own type written whole: the cell is the
  // value and its padding, 8 bytes.
  auto fill = [](uint8_t* d, const uint8_t* v, int width) __attribute__((always_inline)) {
    uint64_t x = 0;
    switch (width) {
      case 1: x = *v; break;
      case 2: x = PSLoad<uint16_t>(v); break;
      case 4: x = PSLoad<uint32_t>(v); break;
      default: x = PSLoad<uint64_t>(v); break;
    }
    PSStore<uint64_t>(d, x);
  };
  auto fits = [this](const TPSTypeRec* t) __attribute__((always_inline)) {
    return Stack.DataLength() + kPSCellHeader + t->RealSize <= StackLimit;
  };
  auto cellOf = [&](const TPSDecodedOperand& o) __attribute__((always_inline)) -> TPSTypedCell* {
    if (o.Kind == dkFrame) {
      const uint32_t i = fb + o.Index;
      return i < ncells ? cells[i] : nullptr;
    }
    return o.Index < ngcells ? gcells[o.Index] : nullptr;
  };
  // What a reference designates, nullptr when it has no target or its cell
  // was popped; only the fields that tell are read.
  auto referent = [](const uint8_t* d) __attribute__((always_inline)) -> uint8_t* {
    auto* target = PSLoad<uint8_t*>(d + offsetof(TPSPointerValue, Target));
    if (!target || !PSLoad<TPSTypeRec*>(d + offsetof(TPSPointerValue, TargetType))) return nullptr;
    if (auto* frame = PSLoad<const TPSStack*>(d + offsetof(TPSPointerValue, Frame));
        frame && !frame->IsLive(PSLoad<uint32_t>(d + offsetof(TPSPointerValue, FrameIndex)),
                                PSLoad<uint32_t>(d + offsetof(TPSPointerValue, FrameSerial))))
      return nullptr;
    return target;
  };
  // An operand's value as the byte-code path reads it: a variable, a var
  // parameter's target while that is still there, or an immediate.
  auto value = [&](const TPSDecodedOperand& o, uint8_t*& data, TPSTypeRec*& type)
                   __attribute__((always_inline)) -> bool {
    if (o.Kind >= dkImmediate) {
      data = o.Ptr;
      type = o.Type;
      return true;
    }
    TPSTypedCell* c = cellOf(o);
    if (!c) return false;
    data = c->Data();
    type = c->FType;
    if (type->BaseType == tcPointer) {
      uint8_t* target = referent(data);
      if (!target) return false;
      type = PSLoad<TPSTypeRec*>(data + offsetof(TPSPointerValue, TargetType));
      data = target;
    }
    return true;
  };
  // A cell that Pop removes without finalising it. A value to finalise may
  // call native code: the byte-code path. A plain reference has nothing to
  // finalise.
  auto plain = [](const TPSTypedCell* top) __attribute__((always_inline)) -> bool {
    const uint8_t c = top->FType->BaseType;
    if (c == tcPointer) {
      const uint8_t* d = top->Data();
      return !PSLoad<uint8_t*>(d + offsetof(TPSPointerValue, Keep)) &&
             PSLoad<uintptr_t>(d + offsetof(TPSPointerValue, Owned)) == 0;
    }
    return c != tcReturnAddress && !TPSStack::TypeNeedsFinalization(top->FType);
  };
  // Where an operand's Int32 value is, nullptr when it is no Int32.
  auto int32At = [&](const TPSDecodedOperand& o) __attribute__((always_inline)) -> uint8_t* {
    if (o.Kind >= dkImmediate) return o.S32 ? o.Ptr : nullptr;
    TPSTypedCell* c = cellOf(o);
    if (!c) return nullptr;
    const TPSTypeRec* t = c->FType;
    if (t->BaseType == tcS32) return c->Data();
    if (t->BaseType != tcPointer) return nullptr;
    const uint8_t* d = c->Data();
    uint8_t* target = referent(d);
    if (!target ||
        PSLoad<TPSTypeRec*>(d + offsetof(TPSPointerValue, TargetType))->BaseType != tcS32)
      return nullptr;
    return target;
  };
  // The integer comparison of OpCompare; false when it is not one.
  auto compare = [&](const TPSDecodedInstr& in, bool& r) __attribute__((always_inline)) -> bool {
    uint8_t* bd;
    uint8_t* cd;
    if (in.Sub > ccEqual || !(bd = int32At(in.B)) || !(cd = int32At(in.C))) return false;
    r = PSOrdered(PSLoad<int32_t>(bd), PSLoad<int32_t>(cd), in.Sub);
    return true;
  };
  // The Int32 arithmetic of OpCalculate; false when it is not that or the
  // byte-code path raises an error for it.
  auto calculate = [](uint8_t op, int32_t x, int32_t y, uint32_t& r)
                       __attribute__((always_inline)) -> bool {
    // Sums first: most running totals and indices add.
    if (op == ocAdd) {
      r = static_cast<uint32_t>(x) + static_cast<uint32_t>(y);
      return true;
    }
    int32_t v;
    if (!PSInt32Calculate(op, x, y, v)) return false;
    r = static_cast<uint32_t>(v);
    return true;
  };
#define PS_SLOW()        \
  do {                   \
    Position = ip->Pos;  \
    return;              \
  } while (0)
  for (;;) {
    switch (ip->Handler) {
      case dhAssign: {
        uint8_t *ad, *bd;
        TPSTypeRec *at, *bt;
        if (!value(ip->A, ad, at) || !value(ip->B, bd, bt)) PS_SLOW();
        const int width = at->BaseType == bt->BaseType ? IntegerWidth(at->BaseType) : 0;
        switch (width) {
          case 1: *ad = *bd; break;
          case 2: std::memcpy(ad, bd, 2); break;
          case 4: std::memcpy(ad, bd, 4); break;
          case 8: std::memcpy(ad, bd, 8); break;
          default: PS_SLOW();
        }
        ++ip;
        break;
      }
      case dhCalculate: {
        uint8_t* ad = int32At(ip->A);
        uint8_t* bd = ad ? int32At(ip->B) : nullptr;
        if (!bd) PS_SLOW();
        uint32_t r;
        if (!calculate(ip->Sub, PSLoad<int32_t>(ad), PSLoad<int32_t>(bd), r)) PS_SLOW();
        PSStore(ad, r);
        ++ip;
        break;
      }
      case dhCalculatePop: {
        // Calculate with the top cell (an Int32 of its own), then Pop it.
        uint8_t* ad;
        TPSTypedCell* top = cellOf(ip->B);
        uint32_t r;
        if (!top || top != cells[ncells - 1] || top->FType->BaseType != tcS32 ||
            !(ad = int32At(ip->A)) ||
            !calculate(ip->Sub, PSLoad<int32_t>(ad), PSLoad<int32_t>(top->Data()), r))
          PS_SLOW();
        PSStore(ad, r);
        Stack.PopUnfinalized();
        restack();
        ip += 2;
        break;
      }
      case dhCalculateThrough: {
        // Z := Z op2 (X op1 Y) through an Int32 temporary that is popped at
        // once: the cell is never made, but the stack must have had room.
        auto* t = static_cast<TPSTypeRec*>(ip->Ref);
        const TPSDecodedInstr& as = ip[1];
        const TPSDecodedInstr& c1 = ip[2];
        const TPSDecodedInstr& c2 = ip[3];
        uint8_t *xd, *yd, *zd;
        uint32_t r1, r2;
        if (t->BaseType != tcS32 || fb + as.A.Index != ncells || !fits(t) ||
            !(xd = int32At(as.B)) || !(yd = int32At(c1.B)) || !(zd = int32At(c2.A)) ||
            !calculate(c1.Sub, PSLoad<int32_t>(xd), PSLoad<int32_t>(yd), r1) ||
            !calculate(c2.Sub, PSLoad<int32_t>(zd), static_cast<int32_t>(r1), r2))
          PS_SLOW();
        PSStore(zd, r2);
        ip += 5;
        break;
      }
      case dhCalculateThroughFixed: {
        const TPSDecodedInstr& as = ip[1];
        const TPSDecodedInstr& c1 = ip[2];
        const TPSDecodedInstr& c2 = ip[3];
        uint32_t r1, r2;
        if (fb + as.A.Index != ncells || !fits(static_cast<TPSTypeRec*>(ip->Ref)) ||
            !calculate(c1.Sub, PSLoad<int32_t>(as.B.Ptr), PSLoad<int32_t>(c1.B.Ptr), r1) ||
            !calculate(c2.Sub, PSLoad<int32_t>(c2.A.Ptr), static_cast<int32_t>(r1), r2))
          PS_SLOW();
        PSStore(c2.A.Ptr, r2);
        ip += 5;
        break;
      }
      case dhPushAssignCalculate: {
        // PushType Int32, Assign to the new cell, Calculate on it.
        auto* t = static_cast<TPSTypeRec*>(ip->Ref);
        const TPSDecodedInstr& as = ip[1];
        const TPSDecodedInstr& ca = ip[2];
        uint8_t *bd, *cd;
        uint32_t r;
        if (t->BaseType != tcS32 || fb + as.A.Index != ncells || !fits(t) ||
            !(bd = int32At(as.B)) || !(cd = int32At(ca.B)) ||
            !calculate(ca.Sub, PSLoad<int32_t>(bd), PSLoad<int32_t>(cd), r))
          PS_SLOW();
        PSStore<uint64_t>(Stack.ReserveUnfilled(t)->Data(), r);
        restack();
        ip += 3;
        break;
      }
      case dhAppendString: {
        // S := S + Y through a string temporary popped at once: Y appended
        // to S, in place when S's block is its own. The temporary is never
        // made, but the stack must have had room for it.
        auto* t = static_cast<TPSTypeRec*>(ip->Ref);
        const TPSDecodedInstr& as = ip[1];
        const TPSDecodedInstr& ca = ip[2];
        uint8_t *sd, *yd;
        TPSTypeRec *st, *yt;
        if (fb + as.A.Index != ncells || !fits(t) || !value(as.B, sd, st) ||
            st->BaseType != tcString || !value(ca.B, yd, yt))
          PS_SLOW();
        std::string_view y;
        char c;
        if (yt->BaseType == tcChar || yt->BaseType == tcU8) {
          c = static_cast<char>(*yd);
          y = std::string_view(&c, 1);
        } else if (yt->BaseType == tcString && PSSlotStr(yd) != PSSlotStr(sd)) {
          y = PSSlotAnsi(yd);
        } else {
          PS_SLOW();
        }
        if (PSSlotAnsi(sd).size() + y.size() > uint64_t(kPSMaxStringLength)) PS_SLOW();
        PSSlotAppendAnsi(sd, y);
        ip += 5;
        break;
      }
      case dhCompare: {
        uint8_t* ad;
        TPSTypeRec* at;
        bool r;
        if (!value(ip->A, ad, at) || at->BaseType != tcU8 || !compare(*ip, r)) PS_SLOW();
        *ad = r ? 1 : 0;
        ++ip;
        break;
      }
      case dhCompareJumpIfTrue:
      case dhCompareJumpIfFalse: {
        // Compare, then JumpIfTrue / JumpIfFalse on its result.
        uint8_t* ad;
        TPSTypeRec* at;
        bool r;
        if (!value(ip->A, ad, at) || at->BaseType != tcU8 || !compare(*ip, r)) PS_SLOW();
        *ad = r ? 1 : 0;
        ip = r == (ip->Handler == dhCompareJumpIfTrue) ? ip[1].To : ip + 2;
        break;
      }
      case dhCompareJumpIfTrueFixed:
      case dhCompareJumpIfFalseFixed:
      compareFixed: {
        uint8_t* ad;
        TPSTypeRec* at;
        if (!value(ip->A, ad, at) || at->BaseType != tcU8) PS_SLOW();
        const bool r = PSOrdered(PSLoad<int32_t>(ip->B.Ptr), PSLoad<int32_t>(ip->C.Ptr), ip->Sub);
        *ad = r ? 1 : 0;
        ip = r == (ip->Handler == dhCompareJumpIfTrueFixed) ? ip[1].To : ip + 2;
        break;
      }
      case dhIncrementJumpFixed:
        PSStore<uint32_t>(ip->A.Ptr, PSLoad<uint32_t>(ip->A.Ptr) + 1);
        ip = ip[1].To;
        // A loop's test usually follows at once.
        if (ip->Handler == dhCompareJumpIfTrueFixed || ip->Handler == dhCompareJumpIfFalseFixed)
          goto compareFixed;
        break;
      case dhCompareFlagPopJump: {
        // Compare into the top cell, SetFlag from it, Pop it, JumpIfFlag.
        TPSTypedCell* c = cellOf(ip->A);
        bool r;
        if (!c || c != cells[ncells - 1] || c->FType->BaseType != tcU8 || !compare(*ip, r))
          PS_SLOW();
        CondFlag = static_cast<uint8_t>((r ? 1 : 0) ^ (ip[1].Sub != 0 ? 1 : 0));
        Stack.PopUnfinalized();
        restack();
        ip = CondFlag ? ip[3].To : ip + 4;
        break;
      }
      case dhPushCompareFlagPopJump: {
        // The Boolean is pushed, written, read and popped at once: it is
        // never made, but the stack must have had room for it.
        bool r;
        if (fb + ip[1].A.Index != ncells || !fits(static_cast<TPSTypeRec*>(ip->Ref)) ||
            !compare(ip[1], r))
          PS_SLOW();
        CondFlag = static_cast<uint8_t>((r ? 1 : 0) ^ (ip[2].Sub != 0 ? 1 : 0));
        ip = CondFlag ? ip[4].To : ip + 5;
        break;
      }
      case dhPushType: {
        auto* t = static_cast<TPSTypeRec*>(ip->Ref);
        if (!fits(t)) PS_SLOW();
        Stack.ReserveInline(t);
        restack();
        ++ip;
        break;
      }
      case dhPushAssign: {
        // PushType, then Assign of an integer to the new cell.
        auto* t = static_cast<TPSTypeRec*>(ip->Ref);
        const TPSDecodedInstr& as = ip[1];
        uint8_t* bd;
        TPSTypeRec* bt;
        if (fb + as.A.Index != ncells || !fits(t) || !value(as.B, bd, bt) ||
            bt->BaseType != t->BaseType)
          PS_SLOW();
        const int width = IntegerWidth(t->BaseType);
        if (width == 0) PS_SLOW();
        fill(Stack.ReserveUnfilled(t)->Data(), bd, width);
        restack();
        ip += 2;
        break;
      }
      case dhPush: {
        uint8_t* ad;
        TPSTypeRec* at;
        if (!value(ip->A, ad, at)) PS_SLOW();
        const int width = IntegerWidth(at->BaseType);
        if (width == 0 || !fits(at)) PS_SLOW();
        fill(Stack.ReserveUnfilled(at)->Data(), ad, width);
        restack();
        ++ip;
        break;
      }
      case dhPushReference: {
        // The reference the byte-code path makes (ReferenceTo): to the cell,
        // or to a var parameter's target.
        TPSTypedCell* c = cellOf(ip->A);
        if (!c || !pointerType_ || !fits(pointerType_)) PS_SLOW();
        if (c->FType->BaseType != tcPointer) {
          TPSPointerValue pv{};
          pv.Target = c->Data();
          pv.TargetType = c->FType;
          pv.Owned = 0;
          if (ip->A.Kind == dkFrame) {
            const uint32_t si = fb + ip->A.Index;
            pv.Frame = &Stack;
            pv.FrameIndex = si;
            pv.FrameSerial = Stack.Serial(static_cast<int32_t>(si));
          }
          PSStore(Stack.ReserveUnfilled(pointerType_)->Data(), pv);
          restack();
          ++ip;
          break;
        }
        TPSPointerValue pv{};
        {
          const TPSPointerValue p = PSLoad<TPSPointerValue>(c->Data());
          if (!p.Target || !p.TargetType || p.TargetType->BaseType == tcPointer) PS_SLOW();
          if (p.Frame && (p.Frame != &Stack || !Stack.IsLive(p.FrameIndex, p.FrameSerial)))
            PS_SLOW();
          pv.Target = p.Target;
          pv.TargetType = p.TargetType;
          pv.Keep = p.Keep;
          pv.KeepType = p.KeepType;
          pv.Frame = p.Frame;
          pv.FrameIndex = p.FrameIndex;
          pv.FrameSerial = p.FrameSerial;
          if (pv.Keep) PSHoldAddRef(pv.Keep);
        }
        PSStore(Stack.ReserveUnfilled(pointerType_)->Data(), pv);
        restack();
        ++ip;
        break;
      }
      case dhPop:
        if (ncells == 0 || !plain(cells[ncells - 1])) PS_SLOW();
        Stack.PopUnfinalized();
        restack();
        ++ip;
        break;
      case dhPopPop:
        if (ncells < 2 || !plain(cells[ncells - 1]) || !plain(cells[ncells - 2])) PS_SLOW();
        Stack.PopUnfinalized();
        Stack.PopUnfinalized();
        restack();
        ip += 2;
        break;
      case dhCallInt32:
      case dhCallInt32Assign: {
        // The argument cell, the reference cell and the return address made
        // at once, after everything the byte-code path would refuse has been
        // checked (on the stack as it was before the first push).
        const bool calc = ip->Handler == dhCallInt32;
        auto* t = static_cast<TPSTypeRec*>(ip->Ref);
        const TPSDecodedInstr& as = ip[1];
        const TPSDecodedInstr& rf = ip[calc ? 3 : 2];
        const TPSDecodedInstr& cl = ip[calc ? 4 : 3];
        uint8_t* xd;
        if (fb + as.A.Index != ncells || !(xd = int32At(as.B))) PS_SLOW();
        uint32_t arg = PSLoad<uint32_t>(xd);
        if (calc) {
          const uint8_t* yd = int32At(ip[2].B);
          if (!yd || !calculate(ip[2].Sub, static_cast<int32_t>(arg), PSLoad<int32_t>(yd), arg))
            PS_SLOW();
        }
        TPSTypedCell* c = cellOf(rf.A);
        if (!c || !pointerType_) PS_SLOW();
        TPSPointerValue pv{};
        if (c->FType->BaseType != tcPointer) {
          pv.Target = c->Data();
          pv.TargetType = c->FType;
          if (rf.A.Kind == dkFrame) {
            const uint32_t si = fb + rf.A.Index;
            pv.Frame = &Stack;
            pv.FrameIndex = si;
            pv.FrameSerial = Stack.Serial(static_cast<int32_t>(si));
          }
        } else {
          // A var parameter passed on: its reference copied (one that holds a
          // counted block takes the single-instruction path).
          const TPSPointerValue p = PSLoad<TPSPointerValue>(c->Data());
          if (!p.Target || !p.TargetType || p.TargetType->BaseType == tcPointer || p.Keep)
            PS_SLOW();
          if (p.Frame && (p.Frame != &Stack || !Stack.IsLive(p.FrameIndex, p.FrameSerial)))
            PS_SLOW();
          pv.Target = p.Target;
          pv.TargetType = p.TargetType;
          pv.KeepType = p.KeepType;
          pv.Frame = p.Frame;
          pv.FrameIndex = p.FrameIndex;
          pv.FrameSerial = p.FrameSerial;
        }
        auto* callee = static_cast<TPSInternalProcRec*>(static_cast<TPSProcRec*>(cl.Ref));
        TPSDecodedCode* cd = DecodedOf(callee);
        // The last push's room test covers the two before it.
        if (!cd || Stack.DataLength() + ((kPSCellHeader + t->RealSize + 7) & ~7) +
                           ((kPSCellHeader + pointerType_->RealSize + 7) & ~7) + kPSCellHeader +
                           raType->RealSize >
                       StackLimit)
          PS_SLOW();
        // A callee with plain frames runs in them; the two Pops after the
        // call are then done, as nothing was pushed.
        if (ip[(calc ? 4 : 3) + 1].Handler == dhPopPop && pv.TargetType->BaseType == tcS32) {
          if (FastCodeOf(callee, cd) && cd->FastState == 1) {
            if (!RunFast(callee, cd, t, arg, pv, cl.Next)) return;
            ip += (calc ? 4 : 3) + 3;
            break;
          }
        }
        PSStore<uint64_t>(Stack.ReserveUnfilled(t)->Data(), arg);
        PSStore(Stack.ReserveUnfilled(pointerType_)->Data(), pv);
        PSStore(Stack.ReserveUnfilled(raType)->Data(),
                TPSReturnAddress{CurrentProc, cl.Next, FrameBase});
        restack();
        fb = ncells - 1;
        FrameBase = static_cast<int32_t>(fb);
        CurrentProc = callee;
        CodeBase = cd->Base;
        CodeLength = cd->Length;
        dc = cd;
        base = dc->Instr.data();
        ip = base;
        break;
      }
      case dhCall: {
        auto* callee = static_cast<TPSInternalProcRec*>(static_cast<TPSProcRec*>(ip->Ref));
        TPSDecodedCode* cd = DecodedOf(callee);
        if (!cd || !fits(raType)) PS_SLOW();
        TPSTypedCell* ra = Stack.ReserveUnfilled(raType);
        PSStore(ra->Data(), TPSReturnAddress{CurrentProc, ip->Next, FrameBase});
        restack();
        fb = ncells - 1;
        FrameBase = static_cast<int32_t>(fb);
        CurrentProc = callee;
        CodeBase = cd->Base;
        CodeLength = cd->Length;
        dc = cd;
        base = dc->Instr.data();
        ip = base;  // entry 0 is at position 0
        // A callee with plain frames that needs no argument runs in them up
        // to its Return, which the typed path then does.
        if (TPSFastCode* fc = pointerType_ ? FastCodeOf(callee, cd) : nullptr;
            fc && cd->FastState == 1 && !fc->UsesFrameBelow) {
          uint32_t exit;
          if (!RunFastBare(cd, exit)) return;
          restack();
          ip = base + exit;
        }
        break;
      }
      case dhReturn: {
        if (!ExceptionHandlers.empty()) {
          const TPSExceptionHandler* f = ExceptionHandlers.back().get();
          if (f->BasePtr == FrameBase || (f->BasePtr > FrameBase && f->BasePtr != -1)) PS_SLOW();
        }
        if (FrameBase == -1 || fb >= ncells) PS_SLOW();
        TPSTypedCell* cell = cells[fb];
        if (cell->FType != raType) PS_SLOW();
        const TPSReturnAddress ra = PSLoad<TPSReturnAddress>(cell->Data());
        if (!ra.Proc) PS_SLOW();
        TPSDecodedCode* cd = DecodedOf(ra.Proc);
        if (!cd) PS_SLOW();
        // Where the byte-code path would be while the frame's cells go.
        Position = ip->Pos + 1;
        if (ncells > fb + 1) Stack.PopTo(FrameBase + 1);
        Stack.PopUnfinalized();
        restack();
        CurrentProc = ra.Proc;
        CodeBase = cd->Base;
        CodeLength = cd->Length;
        Position = ra.Position;
        FrameBase = ra.StackBase;
        fb = static_cast<uint32_t>(FrameBase);
        if (Position >= cd->Length || (entry = cd->IndexOf[Position]) < 0) return;
        dc = cd;
        base = dc->Instr.data();
        ip = base + entry;
        break;
      }
      case dhJump:
        ip = ip->To;
        break;
      case dhJumpIfTrue:
      case dhJumpIfFalse: {
        uint8_t* ad;
        TPSTypeRec* at;
        if (!value(ip->A, ad, at) || !PSIsOrdinal32(at->BaseType)) PS_SLOW();
        const bool nonZero = PSOrdinal32Bits(ad, at->BaseType) != 0;
        ip = nonZero == (ip->Handler == dhJumpIfTrue) ? ip->To : ip + 1;
        break;
      }
      case dhSetFlag: {
        uint8_t* ad;
        TPSTypeRec* at;
        if (!value(ip->A, ad, at) || !PSIsOrdinal32(at->BaseType)) PS_SLOW();
        CondFlag = PSOrdinal32Bits(ad, at->BaseType) != 0 ? 1 : 0;
        if (ip->Sub != 0) CondFlag ^= 1;
        ++ip;
        break;
      }
      case dhJumpIfFlag:
        ip = CondFlag ? ip->To : ip + 1;
        break;
      case dhIncrement:
      case dhDecrement:
      case dhIncrementJump:
      case dhDecrementJump: {
        uint8_t* ad;
        TPSTypeRec* at;
        if (!value(ip->A, ad, at)) PS_SLOW();
        const bool up = ip->Handler == dhIncrement || ip->Handler == dhIncrementJump;
        const uint64_t d = up ? 1 : ~uint64_t(0);
        switch (at->BaseType) {
          case tcU8: case tcS8: *ad = static_cast<uint8_t>(*ad + d); break;
          case tcU16: case tcS16:
            PSStore<uint16_t>(ad, static_cast<uint16_t>(PSLoad<uint16_t>(ad) + d));
            break;
          case tcU32: case tcS32:
            PSStore<uint32_t>(ad, static_cast<uint32_t>(PSLoad<uint32_t>(ad) + d));
            break;
          case tcInt64: PSStore<uint64_t>(ad, PSLoad<uint64_t>(ad) + d); break;
          default: PS_SLOW();
        }
        if (ip->Handler == dhIncrementJump || ip->Handler == dhDecrementJump) {
          ip = ip[1].To;
        } else {
          ++ip;
        }
        break;
      }
      case dhNop:
        ++ip;
        break;
      default:
        PS_SLOW();
    }
  }
#undef PS_SLOW
}

// ---------------------------------------------------------------------------
// Plain frames
//
// Procedures whose reachable code works only on Int32 and Boolean values of
// statically known places run with their frames as 32-bit slots instead of
// typed cells. A procedure has that form when, from its first entry on,
// every entry it can reach is one the slots carry, and the temporaries above
// its frame have the same types at an entry whichever way it is reached. It
// is entered through the call entry of one Int32 argument and a reference to
// an Int32 (what a function of one Int32 parameter receives), so the cells
// below its frame are known too; or, when none of its entries reads below
// its frame, right after a call without arguments (the main program's among
// them), its typed return address already pushed. Such a bare frame hands
// its Return to the typed path.
//
// Nothing a plain frame does can fail except what the byte-code path would
// refuse or raise (a division by zero, a full stack, a callee without the
// form). There every frame is made as the typed cells the typed path would
// hold at that instruction (the argument, the reference, the return address
// and the temporaries, in push order), and the byte-code path runs the
// instruction: errors, positions, the stack limit and try frames stay as
// they are.

namespace {

enum TPSFastKind : uint8_t {
  fkNone = 0,
  fkPushCompareJump,  // PushType Boolean, Compare into it, SetFlag, Pop, JumpIfFlag
  fkCompareJump,      // Compare into a Boolean slot, JumpIfTrue/False on it
  fkAssign,
  fkCalculate,
  fkCalculatePop,     // Calculate with the top slot, Pop it
  fkPushType,
  fkPushAssign,
  fkPushAssignCalculate,
  fkCalculateThrough,  // Z := Z op2 (X op1 Y) through a temporary
  fkPop,
  fkPopPop,
  fkCall,             // the one-Int32-argument call with its two Pops after it
  fkReturn,
  fkJump,
  fkIncrementJump,
  fkNop,
  fkCompare,              // Compare into a Boolean slot
  fkSetFlag,
  fkJumpIfFlag,
  fkCompareFlagPopJump,   // Compare into the top Boolean, SetFlag, Pop, JumpIfFlag
  fkIncrementCompareJump,  // IncrementJump to a CompareJump: a loop's step and test
  fkCalculateThroughAdd,   // CalculateThrough whose second operator adds
  fkStepCompareJump,       // IncrementCompareJump whose comparison reads the stepped place
};

// How many entries an entry's straight-on successor lies after it: fixed by
// its kind, so the loop finds it without a load (a call resumes through its
// frame; a jump's target is a load only when taken).
constexpr uint32_t FastStep(uint8_t kind) {
  switch (kind) {
    case fkPushCompareJump: case fkCalculateThrough: case fkCalculateThroughAdd: return 5;
    case fkCompareFlagPopJump: return 4;
    case fkPushAssignCalculate: return 3;
    case fkCompareJump: case fkCalculatePop: case fkPushAssign: case fkPopPop: return 2;
    case fkAssign: case fkCalculate: case fkPushType: case fkPop: case fkNop: case fkCompare:
    case fkSetFlag: case fkJumpIfFlag:
      return 1;
    default:
      return 0;
  }
}

bool Supported(uint8_t op) {
  switch (op) {
    case ocAdd: case ocSub: case ocMul: case ocAnd: case ocOr: case ocXor: case ocDiv: case ocMod:
      return true;
    default:
      return false;
  }
}


// One operator fixed where the loop is written; a safe division's divisor
// is an immediate that is neither zero nor minus one.
template <uint8_t Op, bool Safe>
[[gnu::always_inline]] inline bool ArithOf(int32_t x, int32_t y, int32_t& r) {
  if constexpr (Safe) {
    r = Op == ocDiv ? x / y : x % y;
    return true;
  } else {
    return PSInt32Calculate(Op, x, y, r);
  }
}

// The same, sums and differences tested before the rest.
[[gnu::always_inline]] inline bool Arith(uint8_t op, int32_t x, int32_t y, int32_t& r) {
  // Sums and differences first: most running totals, indices and
  // arguments are made of them.
  if (op <= ocSub) {
    const uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
    r = static_cast<int32_t>(op == ocAdd ? ux + uy : ux - uy);
    return true;
  }
  return PSInt32Calculate(op, x, y, r);
}

// A comparison as its outcome for less, equal and greater (bits 0 to 2).
uint8_t CompareMask(uint8_t op) {
  switch (op) {
    case ccGreaterEqual: return 6;
    case ccLessEqual: return 3;
    case ccGreater: return 4;
    case ccLess: return 1;
    case ccNotEqual: return 5;
    default: return 2;
  }
}

[[gnu::always_inline]] inline bool CompareBy(uint8_t mask, int32_t x, int32_t y) {
  return (mask >> ((x > y) + (x >= y))) & 1;
}

int64_t CellBytes(const TPSTypeRec* t) { return (kPSCellHeader + t->RealSize + 7) & ~7; }

// Grows a raw array to at least n elements, keeping the first keep. The new
// part is left unwritten: nothing reads a slot or frame before writing it,
// and deep recursion should touch no more memory than it uses.
template <typename T>
void GrowRaw(std::unique_ptr<T[]>& a, size_t& cap, size_t n, size_t keep) {
  if (n <= cap) return;
  const size_t fresh = std::max(n, cap * 2);
  std::unique_ptr<T[]> b(new T[fresh]);
  if (keep) std::memcpy(static_cast<void*>(b.get()), a.get(), keep * sizeof(T));
  a = std::move(b);
  cap = fresh;
}

using TShape = std::vector<TPSTypeRec*>;

// An operand against the temporaries' types; false when it has no slot form.
bool FastOperand(const TPSDecodedOperand& o, const TShape& shape, bool dest, uint8_t code,
                 TPSFastOperand& f, bool& below) {
  if (o.Kind == dkImmediate || o.Kind == dkDirect) {
    if (!o.S32 || code != tcS32 || (dest && o.Kind == dkImmediate)) return false;
    f.Slot = -2;
    f.Ptr = o.Ptr;
    f.Type = o.Type;
    f.Base = 2;
    f.Offset = reinterpret_cast<intptr_t>(o.Ptr);
    f.Constant = o.Kind == dkImmediate;
    return true;
  }
  if (o.Kind != dkFrame) return false;
  const int32_t k = static_cast<int32_t>(o.Index);
  if (k == -1 || k == -2) {
    if (code != tcS32) return false;
    below = true;
    f.Slot = k == -1 ? -1 : 0;
    f.Base = k == -1 ? 1 : 0;
    f.Offset = 0;
    return true;
  }
  if (k < 1 || static_cast<size_t>(k) > shape.size() || shape[k - 1]->BaseType != code)
    return false;
  f.Slot = k;
  f.Base = 0;
  f.Offset = static_cast<intptr_t>(k) * 4;
  return true;
}

bool IsNew(const TPSDecodedOperand& o, const TShape& shape) {
  return o.Kind == dkFrame && static_cast<int32_t>(o.Index) == static_cast<int32_t>(shape.size()) + 1;
}

}  // namespace

TPSFastCode* TPSExec::FastCodeOf(TPSInternalProcRec*, TPSDecodedCode* dc) {
  if (dc->FastState == 1 || dc->FastState == 2) return dc->Fast.get();
  if (dc->FastState == 0) return nullptr;
  dc->FastState = 0;
  if (!PlainFrames) return nullptr;
  const std::vector<TPSDecodedInstr>& v = dc->Instr;
  const size_t n = v.size();
  auto fc = std::make_unique<TPSFastCode>();
  fc->Ops.resize(n);
  std::vector<TShape> shapes(n);
  std::vector<uint8_t> reached(n, 0);
  std::vector<size_t> work;
  bool ok = true;
  bool below = false;
  auto index = [&](const TPSDecodedInstr* to) { return static_cast<size_t>(to - v.data()); };
  // Reaching entry e with the temporaries' types; false on a disagreement.
  auto reach = [&](size_t e, const TShape& s) {
    if (e >= n) return false;
    if (reached[e]) return shapes[e] == s;
    reached[e] = 1;
    shapes[e] = s;
    work.push_back(e);
    return true;
  };
  std::vector<std::pair<size_t, size_t>> links;  // (entry, next), (entry | top bit, target)
  constexpr size_t kTarget = size_t(1) << 63;
  ok = reach(0, TShape());
  // The procedure itself counts as having the form while it is being made,
  // so that it may call itself; a callee found without it later fails the
  // call at run time, which then takes the typed path.
  dc->FastState = 2;
  dc->Fast = std::move(fc);
  TPSFastCode* f = dc->Fast.get();
  while (ok && !work.empty()) {
    const size_t e = work.back();
    work.pop_back();
    const TPSDecodedInstr& in = v[e];
    TShape s = shapes[e];
    auto operand = [&](const TPSDecodedOperand& o, bool dest, uint8_t c, TPSFastOperand& f) {
      return FastOperand(o, s, dest, c, f, below);
    };
    TPSFastOp& op = f->Ops[e];
    op.Depth = static_cast<uint32_t>(s.size());
    auto next = [&](size_t k, const TShape& ns) {
      links.emplace_back(e, e + k);
      return e + k < n && reach(e + k, ns);
    };
    auto jumpTo = [&](const TPSDecodedInstr* to, const TShape& ns) {
      if (!to) return false;
      links.emplace_back(e | kTarget, index(to));
      return reach(index(to), ns);
    };
    auto pushType = [&](void* ref) {
      auto* t = static_cast<TPSTypeRec*>(ref);
      return t && (t->BaseType == tcS32 || t->BaseType == tcU8) ? t : nullptr;
    };
    switch (in.Handler) {
      case dhPushCompareFlagPopJump: {
        const TPSDecodedInstr& cm = v[e + 1];
        op.Kind = fkPushCompareJump;
        op.Type = pushType(in.Ref);
        op.Sub = cm.Sub;
        op.Sub2 = v[e + 2].Sub != 0;
        ok = op.Type && IsNew(cm.A, s) && cm.Sub <= ccEqual &&
             operand(cm.B, false, tcS32, op.B) && operand(cm.C, false, tcS32, op.C) &&
             jumpTo(v[e + 4].To, s) && next(5, s);
        break;
      }
      case dhCompareJumpIfTrue:
      case dhCompareJumpIfFalse:
      case dhCompareJumpIfTrueFixed:
      case dhCompareJumpIfFalseFixed:
        op.Kind = fkCompareJump;
        op.Sub = in.Sub;
        op.Sub2 = in.Handler == dhCompareJumpIfTrue || in.Handler == dhCompareJumpIfTrueFixed;
        ok = in.Sub <= ccEqual && in.A.Kind == dkFrame && operand(in.A, true, tcU8, op.A) &&
             op.A.Slot > 0 && operand(in.B, false, tcS32, op.B) &&
             operand(in.C, false, tcS32, op.C) && jumpTo(v[e + 1].To, s) && next(2, s);
        break;
      case dhAssign:
        op.Kind = fkAssign;
        ok = operand(in.A, true, tcS32, op.A) && operand(in.B, false, tcS32, op.B) &&
             next(1, s);
        break;
      case dhCalculate:
        op.Kind = fkCalculate;
        op.Sub = in.Sub;
        ok = Supported(in.Sub) && operand(in.A, true, tcS32, op.A) &&
             operand(in.B, false, tcS32, op.B) && next(1, s);
        break;
      case dhCalculatePop: {
        op.Kind = fkCalculatePop;
        op.Sub = in.Sub;
        ok = Supported(in.Sub) && !s.empty() && operand(in.A, true, tcS32, op.A) &&
             operand(in.B, false, tcS32, op.B) &&
             op.B.Slot == static_cast<int32_t>(s.size());
        TShape ns = s;
        if (ok) ns.pop_back();
        ok = ok && next(2, ns);
        break;
      }
      case dhPushType: {
        op.Kind = fkPushType;
        op.Type = pushType(in.Ref);
        TShape ns = s;
        ns.push_back(op.Type);
        ok = op.Type && next(1, ns);
        break;
      }
      case dhPushAssign:
      case dhPushAssignCalculate: {
        const bool calc = in.Handler == dhPushAssignCalculate;
        op.Kind = calc ? fkPushAssignCalculate : fkPushAssign;
        op.Type = pushType(in.Ref);
        const TPSDecodedInstr& as = v[e + 1];
        ok = op.Type && op.Type->BaseType == tcS32 && IsNew(as.A, s) &&
             operand(as.B, false, tcS32, op.B);
        if (ok && calc) {
          op.Sub = v[e + 2].Sub;
          ok = Supported(op.Sub) && operand(v[e + 2].B, false, tcS32, op.C);
        }
        TShape ns = s;
        ns.push_back(op.Type);
        ok = ok && next(calc ? 3 : 2, ns);
        break;
      }
      case dhCalculateThrough:
      case dhCalculateThroughFixed: {
        op.Kind = fkCalculateThrough;
        op.Type = pushType(in.Ref);
        const TPSDecodedInstr& as = v[e + 1];
        const TPSDecodedInstr& c1 = v[e + 2];
        const TPSDecodedInstr& c2 = v[e + 3];
        op.Sub = c1.Sub;
        op.Sub2 = c2.Sub;
        ok = op.Type && op.Type->BaseType == tcS32 && IsNew(as.A, s) && Supported(c1.Sub) &&
             Supported(c2.Sub) && operand(as.B, false, tcS32, op.B) &&
             operand(c1.B, false, tcS32, op.C) && operand(c2.A, true, tcS32, op.A) &&
             next(5, s);
        break;
      }
      case dhPop:
      case dhPopPop: {
        const size_t k = in.Handler == dhPop ? 1 : 2;
        op.Kind = k == 1 ? fkPop : fkPopPop;
        TShape ns = s;
        ok = s.size() >= k;
        if (ok) ns.resize(s.size() - k);
        ok = ok && next(k, ns);
        break;
      }
      case dhCallInt32:
      case dhCallInt32Assign: {
        const bool calc = in.Handler == dhCallInt32;
        const TPSDecodedInstr& as = v[e + 1];
        const size_t rk = e + (calc ? 3 : 2);
        const TPSDecodedInstr& rf = v[rk];
        const TPSDecodedInstr& cl = v[rk + 1];
        op.Kind = fkCall;
        op.Type = pushType(in.Ref);
        op.Callee = static_cast<TPSInternalProcRec*>(static_cast<TPSProcRec*>(cl.Ref));
        op.CallNext = cl.Next;
        ok = op.Type && op.Type->BaseType == tcS32 && IsNew(as.A, s) &&
             operand(as.B, false, tcS32, op.B) && rk + 3 < n &&
             v[rk + 2].Handler == dhPopPop && operand(rf.A, true, tcS32, op.R);
        if (ok && calc) {
          op.Sub = v[e + 2].Sub;
          ok = Supported(op.Sub) && operand(v[e + 2].B, false, tcS32, op.C);
        }
        op.Sub2 = calc;
        ok = ok && next(rk + 4 - e, s);
        break;
      }
      case dhReturn:
        op.Kind = fkReturn;
        break;
      case dhJump:
        op.Kind = fkJump;
        ok = jumpTo(in.To, s);
        break;
      case dhIncrementJump:
      case dhIncrementJumpFixed:
        op.Kind = fkIncrementJump;
        ok = operand(in.A, true, tcS32, op.A) && jumpTo(v[e + 1].To, s);
        break;
      case dhNop:
        op.Kind = fkNop;
        ok = next(1, s);
        break;
      case dhCompare:
        op.Kind = fkCompare;
        op.Sub = in.Sub;
        ok = in.Sub <= ccEqual && in.A.Kind == dkFrame && operand(in.A, true, tcU8, op.A) &&
             op.A.Slot > 0 && operand(in.B, false, tcS32, op.B) &&
             operand(in.C, false, tcS32, op.C) && next(1, s);
        break;
      case dhSetFlag:
        // A Boolean slot holds 0 or 1 as a whole 32-bit value.
        op.Kind = fkSetFlag;
        op.Sub2 = in.Sub != 0;
        ok = (operand(in.A, false, tcS32, op.A) ||
              (in.A.Kind == dkFrame && operand(in.A, false, tcU8, op.A) && op.A.Slot > 0)) &&
             next(1, s);
        break;
      case dhJumpIfFlag:
        op.Kind = fkJumpIfFlag;
        ok = jumpTo(in.To, s) && next(1, s);
        break;
      case dhCompareFlagPopJump: {
        op.Kind = fkCompareFlagPopJump;
        op.Sub = in.Sub;
        op.Sub2 = v[e + 1].Sub != 0;
        TShape ns = s;
        ok = in.Sub <= ccEqual && !s.empty() && s.back()->BaseType == tcU8 && in.A.Kind == dkFrame &&
             static_cast<int32_t>(in.A.Index) == static_cast<int32_t>(s.size()) &&
             operand(in.B, false, tcS32, op.B) && operand(in.C, false, tcS32, op.C);
        if (ok) ns.pop_back();
        ok = ok && jumpTo(v[e + 3].To, ns) && next(4, ns);
        break;
      }
      default:
        ok = false;
        break;
    }
    f->MaxDepth = std::max<uint32_t>(f->MaxDepth, static_cast<uint32_t>(s.size()) + 1);
  }
  if (!ok) {
    dc->Fast.reset();
    dc->FastState = 0;
    return nullptr;
  }
  for (auto [from, to] : links) {
    if (from & kTarget) {
      f->Ops[from & ~kTarget].Target = &f->Ops[to];
    } else {
      f->Ops[from].Next = &f->Ops[to];
    }
  }
  for (size_t e = 0; e < n; ++e) {
    const TPSFastOp& op = f->Ops[e];
    if (op.Next && op.Kind != fkCall && op.Next != &f->Ops[e + FastStep(op.Kind)]) ok = false;
  }
  if (!ok) {
    dc->Fast.reset();
    dc->FastState = 0;
    return nullptr;
  }
  f->ShapeAt.assign(n, 0);
  for (size_t e = 0; e < n; ++e) {
    f->ShapeAt[e] = static_cast<uint32_t>(f->Shapes.size());
    f->Shapes.insert(f->Shapes.end(), shapes[e].begin(), shapes[e].end());
  }
  f->UsesFrameBelow = below;
  for (TPSFastOp& op : f->Ops) {
    if (op.Type) op.Need = static_cast<int32_t>(kPSCellHeader + op.Type->RealSize);
    const uint8_t m = CompareMask(op.Sub);
    switch (op.Kind) {
      case fkPushCompareJump:
      case fkCompareFlagPopJump:
        op.Result = m;
        op.Taken = op.Sub2 ? m ^ 7 : m;
        break;
      case fkCompareJump:
        op.Result = m;
        op.Taken = op.Sub2 ? m : m ^ 7;
        break;
      case fkCompare:
        op.Result = m;
        break;
      default:
        break;
    }
    if (op.Kind == fkCalculateThrough && op.Sub2 == ocAdd) op.Kind = fkCalculateThroughAdd;
    if ((op.Kind == fkCalculateThroughAdd && (op.Sub == ocDiv || op.Sub == ocMod)) ||
        (op.Kind == fkCall && op.Sub2 && (op.Sub == ocAdd || op.Sub == ocSub))) {
      int32_t k = 0;
      if (op.C.Constant) std::memcpy(&k, op.C.Ptr, 4);
      op.SafeDivisor = op.C.Constant && k != 0 && k != -1;
      op.Imm = static_cast<int32_t>(op.Sub == ocSub ? 0u - static_cast<uint32_t>(k)
                                                     : static_cast<uint32_t>(k));
    }
  }
  // A loop's step and test: the comparison's operands and outcomes join the
  // step when it compares the stepped place, so the step reads it once.
  for (TPSFastOp& op : f->Ops) {
    if (op.Kind != fkIncrementJump || op.Target->Kind != fkCompareJump) continue;
    const TPSFastOp& t = *op.Target;
    op.Kind = fkIncrementCompareJump;
    if (t.B.Base != op.A.Base || t.B.Offset != op.A.Offset) continue;
    op.Kind = fkStepCompareJump;
    op.C = t.C;
    op.R = t.A;
    op.Result = t.Result;
    op.Taken = t.Taken;
    op.Next = t.Next;
    op.Target = t.Target;
  }
  dc->FastState = 1;
  return f;
}

void TPSExec::MaterializeFast(const TPSFastOp* at, size_t count, size_t slotCount) {
  TPSTypeRec* const raType = ReturnAddressType.get();
  std::vector<int32_t> cellOfSlot(slotCount, -1);
  TPSInternalProcRec* retProc = CurrentProc;
  int32_t retBase = FrameBase;
  for (size_t i = 0; i < count; ++i) {
    TFastFrame& f = fastFrames_[i];
    if (i > 0) {
      f.Proc = f.Call->Callee;
      f.Code = f.Call->CalleeCode;
      f.ArgType = f.Call->Type;
      f.ReturnPos = f.Call->CallNext;
    }
    // A caller waits at its call; the last frame is at the instruction.
    const TPSFastOp* where = i + 1 < count ? fastFrames_[i + 1].Call : at;
    const int32_t* slots = fastSlots_.get() + f.Base;
    // A bare frame's cells below its temporaries are there already.
    if (!f.Bare) {
      PSStore<int32_t>(Stack.PushType(f.ArgType)->Data(), slots[0]);
      cellOfSlot[f.Base] = Stack.Count() - 1;
      TPSPointerValue pv =
          f.RefPv >= 0 ? fastRefs_[static_cast<size_t>(f.RefPv)] : TPSPointerValue{};
      if (f.RefSlot >= 0) {
        const int32_t ci = cellOfSlot[static_cast<size_t>(f.RefSlot)];
        TPSTypedCell* c = Stack.GetItem(ci);
        pv = TPSPointerValue{};
        pv.Target = c->Data();
        pv.TargetType = c->FType;
        pv.Frame = &Stack;
        pv.FrameIndex = static_cast<uint32_t>(ci);
        pv.FrameSerial = Stack.Serial(ci);
      }
      PSStore(Stack.PushType(pointerType_)->Data(), pv);
      PSStore(Stack.PushType(raType)->Data(), TPSReturnAddress{retProc, f.ReturnPos, retBase});
      FrameBase = Stack.Count() - 1;
    }
    const size_t e = static_cast<size_t>(where - f.Code->Ops.data());
    const TPSTypeRec* const* types = f.Code->Shapes.data() + f.Code->ShapeAt[e];
    for (uint32_t k = 1; k <= where->Depth; ++k) {
      TPSTypeRec* t = const_cast<TPSTypeRec*>(types[k - 1]);
      uint8_t* d = Stack.PushType(t)->Data();
      if (t->BaseType == tcU8) {
        *d = static_cast<uint8_t>(slots[k]);
      } else {
        PSStore<int32_t>(d, slots[k]);
      }
      cellOfSlot[f.Base + k] = Stack.Count() - 1;
    }
    retProc = f.Proc;
    retBase = FrameBase;
    SetCurrentProcCode(f.Proc);
    Position = f.Proc->Decoded->Instr[e].Pos;
  }
}

bool TPSExec::RunFast(TPSInternalProcRec* callee, TPSDecodedCode* cd, TPSTypeRec* argType,
                      uint32_t arg, const TPSPointerValue& ref, uint32_t returnPos) {
  return RunFastFrom(callee, cd, argType, arg, ref, returnPos, false, nullptr);
}

bool TPSExec::RunFastBare(TPSDecodedCode* cd, uint32_t& exitEntry) {
  return RunFastFrom(CurrentProc, cd, nullptr, 0, TPSPointerValue{}, 0, true, &exitEntry);
}

bool TPSExec::RunFastFrom(TPSInternalProcRec* callee, TPSDecodedCode* cd, TPSTypeRec* argType,
                          uint32_t arg, const TPSPointerValue& ref, uint32_t returnPos, bool bare,
                          uint32_t* exitEntry) {
  TPSFastCode* code = cd->Fast.get();
  TPSTypeRec* const raType = ReturnAddressType.get();
  // What a call adds to the typed stack, and its room test (the last push's).
  // Every call in plain frames passes an Int32 (a bare frame has none of
  // its own) and a reference (plain frames run only when the image has a
  // pointer type).
  const int64_t argBytes = (kPSCellHeader + 4 + 7) & ~7;
  const int64_t frameBytes = argBytes + CellBytes(pointerType_) + CellBytes(raType);
  const int64_t callNeed = argBytes + CellBytes(pointerType_) + kPSCellHeader + raType->RealSize;
  // The typed stack's room left, as the typed path would have it.
  int64_t room = StackLimit - Stack.DataLength();
  fastRefs_.assign(1, ref);
  const uint64_t run = ++fastRun_;
  GrowRaw(fastSlots_, fastSlotCap_, 256 + code->MaxDepth, 0);
  size_t slotCap = fastSlotCap_;
  GrowRaw(fastFrames_, fastFrameCap_, 64, 0);
  // The machine's state in locals: the slots and frames (taken again when
  // they grow), the current frame's slots and var parameter target.
  int32_t* slots = fastSlots_.get();
  TFastFrame* frames = fastFrames_.get();
  TFastFrame* frame = frames;
  TFastFrame* framesEnd = frames + fastFrameCap_;
  *frame = TFastFrame{callee, code, 0, argType, -1, 0, false, bare, returnPos,
                      static_cast<int32_t*>(ref.Target), room, nullptr};
  if (!bare) room -= frameBytes;
  int32_t* fp = slots;
  fp[0] = static_cast<int32_t>(arg);
  int32_t* refp = frame->RefPtr;
  int32_t callArg = 0;  // a call's argument, made by the call's body of its place
  uint32_t depth = 0;  // temporaries of the current frame
  uint8_t flag = CondFlag;
  const TPSFastOp* op = code->Ops.data();
  // An operand is its base (the frame's slots, the var parameter's target,
  // or none for a fixed place) plus its offset. The hot entries have a body
  // for each base; the rest choose it here, so that a call or return only
  // sets the two pointers.
  auto setFrame = [&](int32_t* f, int32_t* r) __attribute__((always_inline)) {
    fp = f;
    refp = r;
  };
  auto at = [&](const TPSFastOperand& o) __attribute__((always_inline)) -> int32_t* {
    const intptr_t base = o.Base == 0   ? reinterpret_cast<intptr_t>(fp)
                          : o.Base == 1 ? reinterpret_cast<intptr_t>(refp)
                                        : 0;
    return reinterpret_cast<int32_t*>(base + o.Offset);
  };
  auto get = [&](const TPSFastOperand& o) __attribute__((always_inline)) { return *at(o); };
  auto leave = [&]() {
    CondFlag = flag;
  };
  // Each entry ends in a jump of its own to the next one.
  static const void* const kLabels[] = {
      &&L_fkNone,
      &&L_fkPushCompareJump,
      &&L_fkCompareJump,
      &&L_fkAssign,
      &&L_fkCalculate,
      &&L_fkCalculatePop,
      &&L_fkPushType,
      &&L_fkPushAssign,
      &&L_fkPushAssignCalculate,
      &&L_fkCalculateThrough,
      &&L_fkPop,
      &&L_fkPopPop,
      &&L_fkCall,
      &&L_fkReturn,
      &&L_fkJump,
      &&L_fkIncrementJump,
      &&L_fkNop,
      &&L_fkCompare,
      &&L_fkSetFlag,
      &&L_fkJumpIfFlag,
      &&L_fkCompareFlagPopJump,
      &&L_fkIncrementCompareJump,
      &&L_fkCalculateThroughAdd,
      &&L_fkStepCompareJump,
  };
  static_assert(std::size(kLabels) == fkStepCompareJump + 1);
  // The hot entries have one body for each place their operands live in
  // (frame slot F, var parameter's target R, fixed place X), indexed by
  // the operands' bases: first * 3 + second.
#define PS_TABLE3(P) {&&P##F, &&P##R, &&P##X}
#define PS_TABLE9(P) \
  {&&P##FF, &&P##FR, &&P##FX, &&P##RF, &&P##RR, &&P##RX, &&P##XF, &&P##XR, &&P##XX}
  static const void* const kPushCompareJump[] = PS_TABLE9(L_PCJ_);
  static const void* const kCompareJump[] = PS_TABLE9(L_CJ_);
  static const void* const kStepCompareJump[] = PS_TABLE9(L_SCJ_);
  static const void* const kAssign[] = PS_TABLE9(L_AS_);
  static const void* const kCalculatePopAdd[] = PS_TABLE3(L_CPA_);
  static const void* const kCall[] = PS_TABLE3(L_CALL_);
  static const void* const kCallImm[] = PS_TABLE3(L_CALLK_);
  // Z := Z + (X op Y) by its first operator, with any operands (G) or all
  // three fixed (X); a safe division's divisor needs no test.
#define PS_TABLE_CTA(N) {&&L_CTA_##N##_G, &&L_CTA_##N##_X}
  static const void* const kCalcThroughAdd[][2] = {
      PS_TABLE_CTA(ADD), PS_TABLE_CTA(SUB), PS_TABLE_CTA(MUL), PS_TABLE_CTA(DIV),
      PS_TABLE_CTA(MOD), PS_TABLE_CTA(AND), PS_TABLE_CTA(OR),  PS_TABLE_CTA(XOR),
      PS_TABLE_CTA(SDIV), PS_TABLE_CTA(SMOD)};
#undef PS_TABLE_CTA
#undef PS_TABLE9
#undef PS_TABLE3
  const int32_t callFrameNeed = static_cast<int32_t>(callNeed);
  auto labelOf = [&](const TPSFastOp& o) -> const void* {
    const int a = o.A.Base, b = o.B.Base, c = o.C.Base;
    switch (o.Kind) {
      case fkPushCompareJump: return kPushCompareJump[b * 3 + c];
      case fkCompareJump: return kCompareJump[b * 3 + c];
      case fkStepCompareJump: return kStepCompareJump[a * 3 + c];
      case fkAssign: return kAssign[a * 3 + b];
      case fkCalculatePop:
        if (o.Sub == ocAdd) return kCalculatePopAdd[a];
        break;
      case fkCall:
        if (!o.Sub2) return kCall[b];
        if ((o.Sub == ocAdd || o.Sub == ocSub) && o.C.Constant) return kCallImm[b];
        break;
      case fkCalculateThroughAdd: {
        int row;
        switch (o.Sub) {
          case ocAdd: row = 0; break;
          case ocSub: row = 1; break;
          case ocMul: row = 2; break;
          case ocDiv: row = o.SafeDivisor ? 8 : 3; break;
          case ocMod: row = o.SafeDivisor ? 9 : 4; break;
          case ocAnd: row = 5; break;
          case ocOr: row = 6; break;
          case ocXor: row = 7; break;
          default: row = -1; break;
        }
        if (row >= 0) return kCalcThroughAdd[row][a == 2 && b == 2 && c == 2];
        break;
      }
      default:
        break;
    }
    return kLabels[o.Kind];
  };
  auto thread = [&](TPSFastCode* c) {
    for (TPSFastOp& o : c->Ops) {
      if (o.Kind == fkCall) o.Need = callFrameNeed;
      o.Label = labelOf(o);
    }
    c->Threaded = true;
  };
  if (!code->Threaded) thread(code);
#define PS_NEXT() goto* op->Label
  for (;;) {
    switch (op->Kind) {
      case fkPushCompareJump:
      L_fkPushCompareJump: {
        if (op->Need > room) goto L_fallBack;
        flag = CompareBy(op->Taken, get(op->B), get(op->C));
        if (flag) {
          op = op->Target;
          PS_NEXT();
        }
        op += FastStep(fkPushCompareJump);
        PS_NEXT();
      }
      case fkCompareJump:
      L_fkCompareJump: {
        const int32_t x = get(op->B), y = get(op->C);
        fp[op->A.Slot] = CompareBy(op->Result, x, y);
        if (CompareBy(op->Taken, x, y)) {
          op = op->Target;
          PS_NEXT();
        }
        op += FastStep(fkCompareJump);
        PS_NEXT();
      }
      case fkAssign:
      L_fkAssign:
        *at(op->A) = get(op->B);
        op += FastStep(fkAssign);
        PS_NEXT();
      case fkCalculate:
      L_fkCalculate: {
        int32_t* a = at(op->A);
        int32_t r;
        if (!Arith(op->Sub, *a, get(op->B), r)) goto L_fallBack;
        *a = r;
        op += FastStep(fkCalculate);
        PS_NEXT();
      }
      case fkCalculatePop:
      L_fkCalculatePop: {
        int32_t* a = at(op->A);
        int32_t r;
        if (!Arith(op->Sub, *a, fp[op->B.Slot], r)) goto L_fallBack;
        *a = r;
        --depth;
        room += 16;
        op += FastStep(fkCalculatePop);
        PS_NEXT();
      }
      case fkPushType:
      L_fkPushType:
        if (op->Need > room) goto L_fallBack;
        fp[++depth] = 0;
        room -= 16;
        op += FastStep(fkPushType);
        PS_NEXT();
      case fkPushAssign:
      L_fkPushAssign:
        if (op->Need > room) goto L_fallBack;
        fp[depth + 1] = get(op->B);
        ++depth;
        room -= 16;
        op += FastStep(fkPushAssign);
        PS_NEXT();
      case fkPushAssignCalculate:
      L_fkPushAssignCalculate: {
        int32_t r;
        if (op->Need > room ||
            !Arith(op->Sub, get(op->B), get(op->C), r))
          goto L_fallBack;
        fp[++depth] = r;
        room -= 16;
        op += FastStep(fkPushAssignCalculate);
        PS_NEXT();
      }
      case fkCalculateThrough:
      L_fkCalculateThrough: {
        int32_t r1, r2;
        if (op->Need > room || !PSInt32Calculate(op->Sub, get(op->B), get(op->C), r1)) goto L_fallBack;
        int32_t* z = at(op->A);
        if (!Arith(op->Sub2, *z, r1, r2)) goto L_fallBack;
        *z = r2;
        op += FastStep(fkCalculateThrough);
        PS_NEXT();
      }
      case fkCalculateThroughAdd:
      L_fkCalculateThroughAdd: {
        // Z := Z + (X op Y), the most common form (totals, indices).
        int32_t r1;
        if (op->Need > room || !PSInt32Calculate(op->Sub, get(op->B), get(op->C), r1)) goto L_fallBack;
        int32_t* z = at(op->A);
        *z = static_cast<int32_t>(static_cast<uint32_t>(*z) + static_cast<uint32_t>(r1));
        op += FastStep(fkCalculateThroughAdd);
        PS_NEXT();
      }
      case fkPop:
      L_fkPop:
        --depth;
        room += 16;
        op += FastStep(fkPop);
        PS_NEXT();
      case fkPopPop:
      L_fkPopPop:
        depth -= 2;
        room += 32;
        op += FastStep(fkPopPop);
        PS_NEXT();
      case fkCall:
      L_fkCall:
        callArg = get(op->B);
        if (op->Sub2 && !Arith(op->Sub, callArg, get(op->C), callArg)) goto L_fallBack;
        goto L_callFrame;
      L_callFrame: {
        const int32_t a = callArg;
        TPSFastCode* cc = op->CalleeCode;
        if (op->CalleeRun != run) {
          // Looked up once a run: nothing that runs in plain frames changes
          // a procedure's code.
          TPSInternalProcRec* const p = op->Callee;
          TPSDecodedCode* ccd = DecodedOf(p);
          cc = ccd ? FastCodeOf(p, ccd) : nullptr;
          if (!cc || ccd->FastState != 1) goto L_fallBack;
          if (!cc->Threaded) thread(cc);
          op->CalleeCode = cc;
          op->CalleeRun = run;
        }
        if (op->Need > room) goto L_fallBack;
        const uint32_t base = frame->Base + depth + 1;
        if (slotCap < base + cc->MaxDepth + 1) {
          const size_t off = static_cast<size_t>(fp - slots);
          GrowRaw(fastSlots_, fastSlotCap_, base + cc->MaxDepth + 1, base);
          slotCap = fastSlotCap_;
          slots = fastSlots_.get();
          for (TFastFrame* f = frames; f <= frame; ++f) {
            if (f->RefSlot >= 0) f->RefPtr = slots + f->RefSlot;
          }
          setFrame(slots + off, frame->RefSlot >= 0 ? frame->RefPtr : refp);
        }
        if (frame + 1 == framesEnd) {
          const size_t k = static_cast<size_t>(frame - frames);
          GrowRaw(fastFrames_, fastFrameCap_, fastFrameCap_ * 2, k + 1);
          frames = fastFrames_.get();
          framesEnd = frames + fastFrameCap_;
          frame = frames + k;
        }
        // What the frame's callee, code, argument type and return position
        // are, its call says.
        TFastFrame* nf = frame + 1;
        nf->Base = base;
        nf->OwnsPv = false;
        nf->Bare = false;
        nf->Room = room;
        nf->Call = op;
        if (op->R.Slot >= 0) {
          nf->RefSlot = static_cast<int32_t>(frame->Base) + op->R.Slot;
          nf->RefPv = -1;
          nf->RefPtr = slots + nf->RefSlot;
        } else if (op->R.Slot == -1) {
          nf->RefSlot = frame->RefSlot;
          nf->RefPv = frame->RefPv;
          nf->RefPtr = refp;
        } else {
          // A global: the reference the typed path would make to it.
          TPSPointerValue gv{};
          gv.Target = op->R.Ptr;
          gv.TargetType = op->R.Type;
          fastRefs_.push_back(gv);
          nf->RefSlot = -1;
          nf->RefPv = static_cast<int32_t>(fastRefs_.size()) - 1;
          nf->OwnsPv = true;
          nf->RefPtr = reinterpret_cast<int32_t*>(op->R.Ptr);
        }
        slots[base] = a;
        frame = nf;
        setFrame(slots + base, nf->RefPtr);
        room -= frameBytes;
        depth = 0;
        op = cc->Ops.data();
        PS_NEXT();
      }
      case fkReturn:
      L_fkReturn: {
        if (frame == frames) {
          if (bare) {
            // The typed path returns from the frame it made.
            if (depth != 0) goto L_fallBack;
            *exitEntry = static_cast<uint32_t>(op - code->Ops.data());
          }
          leave();
          return true;
        }
        room = frame->Room;
        op = frame->Call;
        depth = op->Depth;
        op = op->Next;
        if (frame->OwnsPv) fastRefs_.pop_back();
        --frame;
        setFrame(slots + frame->Base, frame->RefPtr);
        PS_NEXT();
      }
      case fkJump:
      L_fkJump:
        op = op->Target;
        PS_NEXT();
      case fkIncrementCompareJump:
      L_fkIncrementCompareJump: {
        int32_t* a = at(op->A);
        *a = static_cast<int32_t>(static_cast<uint32_t>(*a) + 1);
        op = op->Target;
        PS_NEXT();
      }
      case fkStepCompareJump:
      L_fkStepCompareJump:
        // Reached only through its bodies by place.
        goto L_fallBack;
      case fkIncrementJump:
      L_fkIncrementJump: {
        int32_t* a = at(op->A);
        *a = static_cast<int32_t>(static_cast<uint32_t>(*a) + 1);
        op = op->Target;
        PS_NEXT();
      }
      case fkNop:
      L_fkNop:
        op += FastStep(fkNop);
        PS_NEXT();
      case fkCompare:
      L_fkCompare:
        fp[op->A.Slot] = CompareBy(op->Result, get(op->B), get(op->C));
        op += FastStep(fkCompare);
        PS_NEXT();
      case fkSetFlag:
      L_fkSetFlag:
        flag = static_cast<uint8_t>((get(op->A) != 0 ? 1 : 0) ^ op->Sub2);
        op += FastStep(fkSetFlag);
        PS_NEXT();
      case fkJumpIfFlag:
      L_fkJumpIfFlag:
        if (flag) {
          op = op->Target;
          PS_NEXT();
        }
        op += FastStep(fkJumpIfFlag);
        PS_NEXT();
      case fkCompareFlagPopJump:
      L_fkCompareFlagPopJump: {
        flag = CompareBy(op->Taken, get(op->B), get(op->C));
        --depth;
        room += 16;
        if (flag) {
          op = op->Target;
          PS_NEXT();
        }
        op += FastStep(fkCompareFlagPopJump);
        PS_NEXT();
      }
      default:
      L_fkNone:
        goto L_fallBack;
    }
    // The bodies by operand place (see labelOf).
#define PS_AT_F(o) (fp + (o).Slot)
#define PS_AT_R(o) refp
#define PS_AT_X(o) reinterpret_cast<int32_t*>((o).Offset)
#define PS_AT_G(o) at(o)
#define PS_RD(M, o) (*PS_AT_##M(o))
#define PS_FORMS3(M_) M_(F) M_(R) M_(X)
#define PS_FORMS9(M_) \
  M_(F, F) M_(F, R) M_(F, X) M_(R, F) M_(R, R) M_(R, X) M_(X, F) M_(X, R) M_(X, X)
#define PS_PUSH_COMPARE_JUMP(MB, MC)                                   \
  L_PCJ_##MB##MC : {                                                   \
    if (op->Need > room) goto L_fallBack;                            \
    flag = CompareBy(op->Taken, PS_RD(MB, op->B), PS_RD(MC, op->C));   \
    if (flag) {                                                        \
      op = op->Target;                                                 \
      PS_NEXT();                                                       \
    }                                                                  \
    op += FastStep(fkPushCompareJump);                                 \
    PS_NEXT();                                                         \
  }
#define PS_COMPARE_JUMP(MB, MC)                                        \
  L_CJ_##MB##MC : {                                                    \
    const int32_t x = PS_RD(MB, op->B), y = PS_RD(MC, op->C);          \
    fp[op->A.Slot] = CompareBy(op->Result, x, y);                      \
    if (CompareBy(op->Taken, x, y)) {                                  \
      op = op->Target;                                                 \
      PS_NEXT();                                                       \
    }                                                                  \
    op += FastStep(fkCompareJump);                                     \
    PS_NEXT();                                                         \
  }
    // The step writes its place before the comparison reads the bound, as
    // the two entries it stands for do. Its successor is a branch, not a
    // selection: the next entry must not wait for the comparison.
#define PS_STEP_COMPARE_JUMP(MA, MC)                                   \
  L_SCJ_##MA##MC : {                                                   \
    int32_t* const a = PS_AT_##MA(op->A);                              \
    const int32_t x = static_cast<int32_t>(static_cast<uint32_t>(*a) + 1); \
    *a = x;                                                            \
    const int32_t y = PS_RD(MC, op->C);                                \
    fp[op->R.Slot] = CompareBy(op->Result, x, y);                      \
    if (CompareBy(op->Taken, x, y)) {                                  \
      op = op->Target;                                                 \
      PS_NEXT();                                                       \
    }                                                                  \
    op = op->Next;                                                     \
    PS_NEXT();                                                         \
  }
#define PS_ASSIGN(MA, MB)                                              \
  L_AS_##MA##MB : *PS_AT_##MA(op->A) = PS_RD(MB, op->B);               \
  op += FastStep(fkAssign);                                            \
  PS_NEXT();
#define PS_CALCULATE_POP_ADD(MA)                                       \
  L_CPA_##MA : {                                                       \
    int32_t* const a = PS_AT_##MA(op->A);                              \
    *a = static_cast<int32_t>(static_cast<uint32_t>(*a) +              \
                              static_cast<uint32_t>(fp[op->B.Slot]));  \
    --depth;                                                           \
    room += 16;                                                        \
    op += FastStep(fkCalculatePop);                                    \
    PS_NEXT();                                                         \
  }
#define PS_CALL(MB)                                                    \
  L_CALL_##MB : callArg = PS_RD(MB, op->B);                            \
  goto L_callFrame;                                                    \
  L_CALLK_##MB : callArg = static_cast<int32_t>(                       \
      static_cast<uint32_t>(PS_RD(MB, op->B)) + static_cast<uint32_t>(op->Imm)); \
  goto L_callFrame;
#define PS_CALC_THROUGH_ADD(N, OPC, SAFE, M)                           \
  L_CTA_##N##_##M : {                                                  \
    int32_t r1;                                                        \
    if (op->Need > room ||                                             \
        !ArithOf<OPC, SAFE>(PS_RD(M, op->B), PS_RD(M, op->C), r1))     \
      goto L_fallBack;                                               \
    int32_t* const z = PS_AT_##M(op->A);                               \
    *z = static_cast<int32_t>(static_cast<uint32_t>(*z) + static_cast<uint32_t>(r1)); \
    op += FastStep(fkCalculateThroughAdd);                             \
    PS_NEXT();                                                         \
  }
#define PS_CALC_THROUGH_ADD_BOTH(N, OPC, SAFE) \
  PS_CALC_THROUGH_ADD(N, OPC, SAFE, G) PS_CALC_THROUGH_ADD(N, OPC, SAFE, X)
    PS_FORMS9(PS_PUSH_COMPARE_JUMP)
    PS_FORMS9(PS_COMPARE_JUMP)
    PS_FORMS9(PS_STEP_COMPARE_JUMP)
    PS_FORMS9(PS_ASSIGN)
    PS_FORMS3(PS_CALCULATE_POP_ADD)
    PS_FORMS3(PS_CALL)
    PS_CALC_THROUGH_ADD_BOTH(ADD, ocAdd, false)
    PS_CALC_THROUGH_ADD_BOTH(SUB, ocSub, false)
    PS_CALC_THROUGH_ADD_BOTH(MUL, ocMul, false)
    PS_CALC_THROUGH_ADD_BOTH(DIV, ocDiv, false)
    PS_CALC_THROUGH_ADD_BOTH(MOD, ocMod, false)
    PS_CALC_THROUGH_ADD_BOTH(AND, ocAnd, false)
    PS_CALC_THROUGH_ADD_BOTH(OR, ocOr, false)
    PS_CALC_THROUGH_ADD_BOTH(XOR, ocXor, false)
    PS_CALC_THROUGH_ADD_BOTH(SDIV, ocDiv, true)
    PS_CALC_THROUGH_ADD_BOTH(SMOD, ocMod, true)
#undef PS_CALC_THROUGH_ADD_BOTH
#undef PS_CALC_THROUGH_ADD
#undef PS_CALL
#undef PS_CALCULATE_POP_ADD
#undef PS_ASSIGN
#undef PS_STEP_COMPARE_JUMP
#undef PS_COMPARE_JUMP
#undef PS_PUSH_COMPARE_JUMP
#undef PS_FORMS9
#undef PS_FORMS3
#undef PS_RD
#undef PS_AT_G
#undef PS_AT_X
#undef PS_AT_R
#undef PS_AT_F
  }
#undef PS_NEXT
  // The one way to the byte-code path, so that the loop's state never has
  // its address taken.
L_fallBack:
  leave();
  MaterializeFast(op, static_cast<size_t>(frame - frames) + 1,
                  static_cast<size_t>(fp - slots) + depth + 1);
  return false;
}

}  // namespace quarn
