// The translated form of byte code and the loop that runs it.
//
// Each procedure's code is translated once: instructions become entries with
// their operands resolved and their jump targets as entry numbers, so the
// loop neither decodes operands nor re-checks what translation checked. An
// entry does only what its translated form covers (integer arithmetic,
// comparison and branches, pushes, pops, calls and returns of script
// procedures); when its operands turn out to be anything else at run time,
// it changes nothing and hands the instruction to the byte-code path
// (Step), which does all the rest and raises every error at its own
// position. Values stay in their typed stack cells; the byte code and its
// positions stay what the machine reports.
#include "scriptlang/ps_runtime.h"

namespace quarn {

using namespace psvm;

namespace {

enum TPSDecodedOperandKind : uint8_t { dkGlobal = 0, dkFrame = 1, dkImmediate = 2 };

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

bool IsOrdinal32Code(uint8_t c) {
  return c == tcU8 || c == tcS8 || c == tcU16 || c == tcS16 || c == tcU32 || c == tcS32;
}

uint32_t Ordinal32Bits(const uint8_t* p, uint8_t c) {
  switch (c) {
    case tcU8: case tcS8: return PSLoad<uint8_t>(p);
    case tcU16: case tcS16: return PSLoad<uint16_t>(p);
    default: return PSLoad<uint32_t>(p);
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

inline bool TPSExec::DecodedValue(const TPSDecodedOperand& o, uint8_t*& data,
                                  TPSTypeRec*& type) {
  TPSTypedCell* c;
  if (o.Kind == dkFrame) {
    c = Stack.GetItem(static_cast<int32_t>(static_cast<uint32_t>(FrameBase) + o.Index));
  } else if (o.Kind == dkGlobal) {
    c = Globals.GetItem(static_cast<int32_t>(o.Index));
  } else {
    data = const_cast<uint8_t*>(o.Imm);
    type = o.Type;
    return true;
  }
  if (!c) return false;
  data = c->Data();
  type = c->FType;
  if (type->BaseType == tcPointer) {
    // A var parameter: its target, when it is still there.
    const TPSPointerValue p = PSLoad<TPSPointerValue>(data);
    if (!p.Target || !p.TargetType) return false;
    if (p.Frame && !p.Frame->IsLive(p.FrameIndex, p.FrameSerial)) return false;
    data = static_cast<uint8_t*>(p.Target);
    type = p.TargetType;
  }
  return true;
}

void TPSExec::RunDecoded(RunState& rs) {
  TPSDecodedCode* dc = DecodedOf(CurrentProc);
  if (!dc || Position >= dc->Length) return;
  int32_t entry = dc->IndexOf[Position];
  if (entry < 0) return;
  const TPSDecodedInstr* base = dc->Instr.data();
  const TPSDecodedInstr* ip = base + entry;
  TPSTypeRec* const raType = ReturnAddressType.get();
  auto fits = [this](const TPSTypeRec* t) {
    return Stack.DataLength() + kPSCellHeader + t->RealSize <= StackLimit;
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
        if (!DecodedValue(ip->A, ad, at) || !DecodedValue(ip->B, bd, bt)) PS_SLOW();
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
        uint8_t *ad, *bd;
        TPSTypeRec *at, *bt;
        if (!DecodedValue(ip->A, ad, at) || !DecodedValue(ip->B, bd, bt)) PS_SLOW();
        if (at->BaseType != tcS32 || bt->BaseType != tcS32) PS_SLOW();
        const int32_t x = PSLoad<int32_t>(ad), y = PSLoad<int32_t>(bd);
        const uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
        uint32_t r;
        switch (ip->Sub) {
          case ocAdd: r = ux + uy; break;
          case ocSub: r = ux - uy; break;
          case ocMul: r = ux * uy; break;
          case ocAnd: r = ux & uy; break;
          case ocOr: r = ux | uy; break;
          case ocXor: r = ux ^ uy; break;
          case ocDiv:
          case ocMod:
            if (y == 0 || (y == -1 && x == INT32_MIN)) PS_SLOW();
            r = static_cast<uint32_t>(ip->Sub == ocDiv ? x / y : x % y);
            break;
          default: PS_SLOW();
        }
        PSStore(ad, r);
        ++ip;
        break;
      }
      case dhCompare: {
        uint8_t *ad, *bd, *cd;
        TPSTypeRec *at, *bt, *ct;
        if (!DecodedValue(ip->A, ad, at) || !DecodedValue(ip->B, bd, bt) ||
            !DecodedValue(ip->C, cd, ct))
          PS_SLOW();
        if (bt->BaseType != tcS32 || ct->BaseType != tcS32 || at->BaseType != tcU8 ||
            ip->Sub > ccEqual)
          PS_SLOW();
        const int32_t x = PSLoad<int32_t>(bd), y = PSLoad<int32_t>(cd);
        bool r;
        switch (ip->Sub) {
          case ccGreaterEqual: r = x >= y; break;
          case ccLessEqual: r = x <= y; break;
          case ccGreater: r = x > y; break;
          case ccLess: r = x < y; break;
          case ccNotEqual: r = x != y; break;
          default: r = x == y; break;
        }
        *ad = r ? 1 : 0;
        ++ip;
        break;
      }
      case dhPushType: {
        auto* t = static_cast<TPSTypeRec*>(ip->Ref);
        if (!fits(t)) PS_SLOW();
        Stack.PushType(t);
        ++ip;
        break;
      }
      case dhPush: {
        uint8_t* ad;
        TPSTypeRec* at;
        if (!DecodedValue(ip->A, ad, at)) PS_SLOW();
        const int width = IntegerWidth(at->BaseType);
        if (width == 0 || !fits(at)) PS_SLOW();
        std::memcpy(Stack.PushType(at)->Data(), ad, static_cast<size_t>(width));
        ++ip;
        break;
      }
      case dhPushReference: {
        // The reference the byte-code path makes (ReferenceTo): to the cell,
        // or to a var parameter's target.
        TPSTypedCell* c;
        int32_t si = -1;
        if (ip->A.Kind == dkFrame) {
          si = static_cast<int32_t>(static_cast<uint32_t>(FrameBase) + ip->A.Index);
          c = Stack.GetItem(si);
        } else {
          c = Globals.GetItem(static_cast<int32_t>(ip->A.Index));
        }
        if (!c || !pointerType_ || !fits(pointerType_)) PS_SLOW();
        TPSPointerValue pv{};
        if (c->FType->BaseType != tcPointer) {
          pv.Target = c->Data();
          pv.TargetType = c->FType;
          if (si >= 0) {
            pv.Frame = &Stack;
            pv.FrameIndex = static_cast<uint32_t>(si);
            pv.FrameSerial = Stack.Serial(si);
          }
        } else {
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
          PSHoldAddRef(pv.Keep);
        }
        PSStore(Stack.PushType(pointerType_)->Data(), pv);
        ++ip;
        break;
      }
      case dhPop: {
        TPSTypedCell* top = Stack.Top();
        // A value to finalise may call native code: the byte-code path.
        if (!top || top->FType->BaseType == tcReturnAddress ||
            TPSStack::TypeNeedsFinalization(top->FType))
          PS_SLOW();
        Stack.Pop();
        ++ip;
        break;
      }
      case dhCall: {
        auto* callee = static_cast<TPSInternalProcRec*>(static_cast<TPSProcRec*>(ip->Ref));
        TPSDecodedCode* cd = DecodedOf(callee);
        if (!cd || !fits(raType)) PS_SLOW();
        TPSTypedCell* ra = Stack.PushType(raType);
        PSStore(ra->Data(), TPSReturnAddress{CurrentProc, ip->Next, FrameBase});
        FrameBase = Stack.Count() - 1;
        CurrentProc = callee;
        CodeBase = cd->Base;
        CodeLength = cd->Length;
        dc = cd;
        base = dc->Instr.data();
        ip = base;  // entry 0 is at position 0
        break;
      }
      case dhReturn: {
        if (!ExceptionHandlers.empty()) {
          const TPSExceptionHandler* f = ExceptionHandlers.back().get();
          if (f->BasePtr == FrameBase || (f->BasePtr > FrameBase && f->BasePtr != -1)) PS_SLOW();
        }
        if (FrameBase == -1 || FrameBase >= Stack.Count()) PS_SLOW();
        TPSTypedCell* cell = Stack.GetItem(FrameBase);
        if (cell->FType != raType) PS_SLOW();
        const TPSReturnAddress ra = PSLoad<TPSReturnAddress>(cell->Data());
        if (!ra.Proc) PS_SLOW();
        TPSDecodedCode* cd = DecodedOf(ra.Proc);
        if (!cd) PS_SLOW();
        // Where the byte-code path would be while the frame's cells go.
        Position = ip->Pos + 1;
        Stack.PopTo(FrameBase + 1);
        Stack.Pop();
        CurrentProc = ra.Proc;
        CodeBase = cd->Base;
        CodeLength = cd->Length;
        Position = ra.Position;
        FrameBase = ra.StackBase;
        rs.PendingReturn = -1;
        if (Position >= cd->Length || (entry = cd->IndexOf[Position]) < 0) return;
        dc = cd;
        base = dc->Instr.data();
        ip = base + entry;
        break;
      }
      case dhJump:
        ip = base + ip->Target;
        break;
      case dhJumpIfTrue:
      case dhJumpIfFalse: {
        uint8_t* ad;
        TPSTypeRec* at;
        if (!DecodedValue(ip->A, ad, at) || !IsOrdinal32Code(at->BaseType)) PS_SLOW();
        const bool nonZero = Ordinal32Bits(ad, at->BaseType) != 0;
        if (nonZero == (ip->Handler == dhJumpIfTrue)) {
          ip = base + ip->Target;
        } else {
          ++ip;
        }
        break;
      }
      case dhSetFlag: {
        uint8_t* ad;
        TPSTypeRec* at;
        if (!DecodedValue(ip->A, ad, at) || !IsOrdinal32Code(at->BaseType)) PS_SLOW();
        CondFlag = Ordinal32Bits(ad, at->BaseType) != 0 ? 1 : 0;
        if (ip->Sub != 0) CondFlag ^= 1;
        ++ip;
        break;
      }
      case dhJumpIfFlag:
        ip = CondFlag ? base + ip->Target : ip + 1;
        break;
      case dhIncrement:
      case dhDecrement: {
        uint8_t* ad;
        TPSTypeRec* at;
        if (!DecodedValue(ip->A, ad, at)) PS_SLOW();
        const uint64_t d = ip->Handler == dhIncrement ? 1 : ~uint64_t(0);
        switch (IntegerWidth(at->BaseType)) {
          case 1:
            if (at->BaseType == tcChar) PS_SLOW();
            *ad = static_cast<uint8_t>(*ad + d);
            break;
          case 2:
            if (at->BaseType == tcWideChar) PS_SLOW();
            PSStore<uint16_t>(ad, static_cast<uint16_t>(PSLoad<uint16_t>(ad) + d));
            break;
          case 4: PSStore<uint32_t>(ad, static_cast<uint32_t>(PSLoad<uint32_t>(ad) + d)); break;
          case 8: PSStore<uint64_t>(ad, PSLoad<uint64_t>(ad) + d); break;
          default: PS_SLOW();
        }
        ++ip;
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

}  // namespace quarn
