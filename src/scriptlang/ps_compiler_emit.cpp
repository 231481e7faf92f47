// Value emission: operands, stack temporaries, assignments, operations,
// casts, bracket constructors, set constants, nil and calls.
#include "scriptlang/ps_compiler.h"

namespace quarn {

namespace {

uint8_t CodeOfType(const TPSType* t) { return t ? t->TypeCode : 0; }

// The same variable, ignoring what is selected inside it.
bool SameBase(const TPSValue* a, const TPSValue* b) {
  // Two nodes match when they are of the same kind and carry the same number. Other kinds of node,
  // replacements among them, give false, so a caller has to unwrap a replacement first.
  if (auto* ga = ValueCast<TPSValueGlobalVar>(a)) {
    auto* gb = ValueCast<TPSValueGlobalVar>(b);
    return gb && ga->GlobalVarNo == gb->GlobalVarNo;
  }
  if (auto* pa = ValueCast<TPSValueParamVar>(a)) {
    auto* pb = ValueCast<TPSValueParamVar>(b);
    return pb && pa->ParamNo == pb->ParamNo;
  }
  if (auto* la = ValueCast<TPSValueLocalVar>(a)) {
    auto* lb = ValueCast<TPSValueLocalVar>(b);
    return lb && la->LocalVarNo == lb->LocalVarNo;
  }
  return false;
}

void WriteU32(TPSBlockInfo* block, uint32_t v) { BlockWriteLong(block, static_cast<int32_t>(v)); }

// Recognises open arrays by the first ten characters of the type name, the prefix shared by the
// types that OpenArrayType creates. A shorter name compares as different.
bool IsOpenArrayType(const TPSType* t) {
  return t && t->Name.compare(0, 10, "!OPENARRAY") == 0;
}

}  // namespace

// Makes a second node for an existing slot. The allocated node keeps charge of the temporary, so
// this reference can be handed to code that wants an owned value and be destroyed without giving
// up the slot. It must not be used after the allocated node is gone.
std::unique_ptr<TPSValue> PS_LocalRef(const TPSValueLocalVar* var) {
  auto ref = std::make_unique<TPSValueLocalVar>();
  ref->Pos = var->Pos;
  ref->Row = var->Row;
  ref->Col = var->Col;
  ref->LocalVarNo = var->LocalVarNo;
  return ref;
}

// ---------------------------------------------------------------------------
// Temporaries and operands.

std::unique_ptr<TPSValueAllocatedStackVar> TPSPascalCompiler::AllocStackVar(TPSBlockInfo* block,
                                                                            TPSType* type) {
  return AllocStackSlot(block, type, false);
}

std::unique_ptr<TPSValueAllocatedStackVar> TPSPascalCompiler::AllocStackPointer(
    TPSBlockInfo* block, TPSType* type) {
  // The slot is pushed as a pointer, while its ProcVar keeps the type pointed to.
  return AllocStackSlot(block, type, true);
}

std::unique_ptr<TPSValueAllocatedStackVar> TPSPascalCompiler::AllocStackSlot(TPSBlockInfo* block, TPSType* type,
                                                                             bool pointer) {
  // A temporary is an extra entry in ProcVars plus a push emitted at once, so list order and stack
  // order stay the same. For that reason temporaries have to be released last made first.
  TPSInternalProcedure* proc = block->Proc;
  auto pv = std::make_unique<TPSProcVar>();
  pv->VarType = type;
  pv->DeclareUnit = CurrentUnitName;
  pv->DeclarePos = parser_->TokenPos();
  pv->DeclareRow = parser_->Row();
  pv->DeclareCol = parser_->Column();
  // Keeps HintUnusedVariables from reporting the compiler's own temporaries.
  pv->Used = true;
  proc->ProcVars.push_back(std::move(pv));
  TPSType* used = MarkTypeUsed(type);
  BlockWriteByte(block, OpPushType);
  BlockWriteLong(block, pointer ? FindBaseType(tcPointer)->TypeNumber : (used ? used->TypeNumber : -1));
  auto node = std::make_unique<TPSValueAllocatedStackVar>();
  node->SetParserPos(parser_);
  // The number is the index of the entry just added. In a routine with two locals the first
  // temporary is number 2.
  node->LocalVarNo = static_cast<int32_t>(proc->ProcVars.size()) - 1;
  node->Proc = proc;
  return node;
}

// Packs the kind and number of a variable into one value. Globals keep their number, locals count
// up from 0x60000001 and parameters count down from 0x5FFFFFFF, so parameter 1 is 0x5FFFFFFE.
// Selected fields and indexes are ignored, and 0xFFFFFFFF marks a node that is no variable.
uint32_t TPSPascalCompiler::VariableReference(TPSValue* node) {
  if (auto* r = ValueCast<TPSValueReplace>(node)) return VariableReference(r->NewValue);
  if (auto* g = ValueCast<TPSValueGlobalVar>(node)) return g->GlobalVarNo;
  if (auto* p = ValueCast<TPSValueParamVar>(node))
    return 0x60000000u - static_cast<uint32_t>(p->ParamNo) - 1;
  if (auto* l = ValueCast<TPSValueLocalVar>(node))
    return 0x60000000u + static_cast<uint32_t>(l->LocalVarNo) + 1;
  return 0xFFFFFFFFu;
}

// Writes a single operand, which can hold at most one field or index; only the first selector is
// read. Values that need more must go through PreWriteValue first. False means that no byte of
// this operand was written, though the caller's opcode may already be in the code.
bool TPSPascalCompiler::WriteOperand(TPSBlockInfo* block, TPSValue* node, bool allowImmediate) {
  if (auto* r = ValueCast<TPSValueReplace>(node))
    return WriteOperand(block, r->NewValue, allowImmediate);
  if (auto* d = ValueCast<TPSValueData>(node)) {
    // A constant is fine as a source but has no place to store into, so callers pass false for
    // destinations and references.
    if (!allowImmediate || !d->Data) return false;
    MarkTypeUsed(d->Data->FType);
    BlockWriteByte(block, OperandImmediate);
    BlockWriteConstant(block, *d->Data);
    return true;
  }
  auto* v = ValueCast<TPSValueVar>(node);
  if (!v) return false;
  const uint32_t ref = VariableReference(v);
  if (v->RecItems.empty()) {
    BlockWriteByte(block, OperandVariable);
    WriteU32(block, ref);
    return true;
  }
  if (auto* n = dynamic_cast<TPSSubNumber*>(v->RecItems[0].get())) {
    BlockWriteByte(block, OperandConstIndex);
    WriteU32(block, ref);
    WriteU32(block, n->SubNo);
    return true;
  }
  auto* s = static_cast<TPSSubValue*>(v->RecItems[0].get());
  // An index operand is a bare variable reference. An index that is an expression gives 0xFFFFFFFF
  // here; PreWriteValue avoids that by turning such a designator into a pointer.
  const uint32_t index = VariableReference(s->SubNo.get());
  if (index == 0xFFFFFFFFu) return false;
  BlockWriteByte(block, OperandVarIndex);
  WriteU32(block, ref);
  WriteU32(block, index);
  return true;
}

namespace {

// Puts a replacement standing for the slot's node into the slot.
void Replace(std::unique_ptr<TPSValue>& slot, std::unique_ptr<TPSValue> newValue) {
  auto rep = std::make_unique<TPSValueReplace>();
  rep->Pos = slot->Pos;
  rep->Row = slot->Row;
  rep->Col = slot->Col;
  // The old node is kept inside the replacement, not destroyed, so that AfterWriteValue can put it
  // back. Both nodes are owned by the replacement, as the two flags say.
  rep->OldValue = slot.release();
  rep->FreeOldValue = true;
  rep->NewValue = newValue.release();
  rep->FreeNewValue = true;
  rep->PreWriteAllocated = true;
  // Counts the PreWriteValue calls that still await their AfterWriteValue; this creation is the
  // first.
  rep->ReplaceTimes = 1;
  slot = std::move(rep);
}

}  // namespace

// Reduces a designator with several selectors, or with a computed index, to one pointer temporary.
// The pointer is set to the base variable and then moved one selector deeper at a time, so for a[i
// + 1].f it points to a, then to the element, then to the field. The slot must hold a variable
// node.
bool TPSPascalCompiler::WriteDesignatorPointer(TPSBlockInfo* block,
                                               std::unique_ptr<TPSValue>& slot) {
  auto* v = static_cast<TPSValueVar*>(slot.get());
  // The pointer's slot gets the type of the whole designator, even though it points to the outer
  // values on the way.
  auto ptr = AllocStackPointer(block, GetValueType(block, v));
  const uint32_t pref = VariableReference(ptr.get());
  BlockWriteByte(block, OpSetPointer);
  BlockWriteByte(block, OperandVariable);
  WriteU32(block, pref);
  BlockWriteByte(block, OperandVariable);
  WriteU32(block, VariableReference(v));
  for (auto& item : v->RecItems) {
    if (auto* n = dynamic_cast<TPSSubNumber*>(item.get())) {
      BlockWriteByte(block, OpSetPointer);
      BlockWriteByte(block, OperandVariable);
      WriteU32(block, pref);
      // Source and target are the same pointer: the field is looked up in what it points to now,
      // and the pointer is then set to that field.
      BlockWriteByte(block, OperandConstIndex);
      WriteU32(block, pref);
      WriteU32(block, n->SubNo);
      continue;
    }
    auto* s = static_cast<TPSSubValue*>(item.get());
    // The index is first computed into an unsigned 32-bit temporary, since the operand form takes
    // just a variable as index. The temporary is created after the pointer and goes at the end of
    // this round, which keeps the stack order.
    auto index = AllocStackVar(block, FindBaseType(tcU32));
    std::unique_ptr<TPSValue> indexRef = PS_LocalRef(index.get());
    if (!WriteAssignment(block, indexRef, s->SubNo)) return false;
    BlockWriteByte(block, OpSetPointer);
    BlockWriteByte(block, OperandVariable);
    WriteU32(block, pref);
    BlockWriteByte(block, OperandVarIndex);
    WriteU32(block, pref);
    WriteU32(block, VariableReference(index.get()));
  }
  Replace(slot, std::move(ptr));
  return true;
}

// Makes the value in the slot usable as one operand, emitting what has to be computed beforehand
// and putting a replacement in the slot. Constants, plain variables and simple selections stay as
// they are. expected supplies the type for nil, procedure pointers and brackets, which have none
// of their own. A success is to be matched by AfterWriteValue after the instruction is written.
bool TPSPascalCompiler::PreWriteValue(TPSBlockInfo* block, std::unique_ptr<TPSValue>& slot,
                                      TPSType* expected) {
  TPSValue* node = slot.get();
  auto mismatch = [&]() {
    AddErrorMessageAt("", ekTypeMismatch, "", node->Pos, node->Row, node->Col);
    return false;
  };
  if (auto* r = ValueCast<TPSValueReplace>(node)) {
    // The slot was prepared by an outer caller. Counting up makes the inner AfterWriteValue leave
    // the temporary alone: the count goes from 1 to 2 and back, and the outer release frees it.
    if (r->PreWriteAllocated) ++r->ReplaceTimes;
    return true;
  }
  if (auto* pp = ValueCast<TPSValueProcPtr>(node)) {
    if (!expected) return mismatch();
    // A procedure pointer needs no code beforehand; it becomes a constant of the expected type
    // whose value is the procedure number.
    auto k = std::make_unique<TPSValueData>();
    k->Data = NewConstValue(MarkTypeUsed(expected));
    k->Data->Int = pp->ProcNo;
    Replace(slot, std::move(k));
    return true;
  }
  if (ValueCast<TPSValueNil>(node)) {
    if (!expected) return mismatch();
    auto temp = AllocStackVar(block, expected);
    if (!WriteNilValue(block, node->Pos, node->Row, node->Col, temp.get())) return false;
    Replace(slot, std::move(temp));
    return true;
  }
  if (ValueCast<TPSValueArray>(node)) return WriteArrayConstructor(block, slot, expected);
  if (auto* u = ValueCast<TPSUnValueOp>(node)) {
    auto temp = AllocStackVar(block, u->aType);
    std::unique_ptr<TPSValue> ref = PS_LocalRef(temp.get());
    if (!WriteUnaryOperation(block, u, ref)) return false;
    Replace(slot, std::move(temp));
    return true;
  }
  if (auto* b = ValueCast<TPSBinValueOp>(node)) {
    auto temp = AllocStackVar(block, b->aType);
    std::unique_ptr<TPSValue> ref = PS_LocalRef(temp.get());
    if (!WriteBinaryOperation(block, b, ref)) return false;
    Replace(slot, std::move(temp));
    return true;
  }
  if (auto* c = ValueCast<TPSValueProc>(node)) {
    // A call to a procedure has no value to store, so it cannot serve as an operand.
    if (!c->ResultType) {
      AddErrorMessage("", ekNoResult, "");
      return false;
    }
    TPSType* result = c->ResultType;
    auto temp = AllocStackVar(block, result);
    std::unique_ptr<TPSValue> ref = PS_LocalRef(temp.get());
    if (!WriteCall(block, c, &ref)) return false;
    Replace(slot, std::move(temp));
    return true;
  }
  auto* v = ValueCast<TPSValueVar>(node);
  if (!v) return true;
  if (v->RecItems.empty()) return true;
  // One selector fits in the operand itself if it is a fixed number or an index held in a plain
  // variable. So a[i] passes unchanged, while a[i + 1] and a[i][j] go through a pointer.
  if (v->RecItems.size() == 1) {
    if (dynamic_cast<TPSSubNumber*>(v->RecItems[0].get())) return true;
    auto* s = static_cast<TPSSubValue*>(v->RecItems[0].get());
    auto* index = ValueCast<TPSValueVar>(s->SubNo.get());
    if (index && index->RecItems.empty()) return true;
  }
  return WriteDesignatorPointer(block, slot);
}

// Undoes one PreWriteValue and does nothing to a slot that was left unchanged. The last release
// frees the temporary, so it has to follow the instruction that reads the operand, and several
// slots must be released in the reverse order of their preparation.
void TPSPascalCompiler::AfterWriteValue(TPSBlockInfo*, std::unique_ptr<TPSValue>& slot) {
  auto* r = ValueCast<TPSValueReplace>(slot.get());
  if (!r || !r->PreWriteAllocated) return;
  if (--r->ReplaceTimes > 0) return;
  TPSValue* old = r->OldValue;
  // Cleared first, since destroying the replacement would otherwise free the very node that is
  // being put back.
  r->FreeOldValue = false;
  slot.reset(old);  // frees the replacement and with it its temporary
}

// ---------------------------------------------------------------------------
// Assignments.

bool TPSPascalCompiler::CheckAssignTypes(TPSBlockInfo* block, TPSValue* dest, TPSValue* value) {
  // Decides by type where both sides have one. Otherwise the value can be nil or a procedure
  // pointer, whose fitness depends on the destination, and anything else without a type is
  // refused.
  TPSType* dt = ResolveTypeLink(GetValueType(block, dest));
  TPSType* xt = ResolveTypeLink(GetValueType(block, value));
  if (dt && xt) {
    // Brackets assigned to a set pass here without a comparison; BuildSetConstant checks the
    // elements one by one.
    if (dt->TypeCode == tcSet && ValueCast<TPSValueArray>(value)) return true;
    return AreCompatible(dt, xt, false);
  }
  if (!dt) return false;
  const uint8_t dc = dt->TypeCode;
  if (ValueCast<TPSValueNil>(value))
    return dc == tcClass || dc == tcInterface || dc == tcExtClass || dc == tcProcPtr;
  if (auto* pp = ValueCast<TPSValueProcPtr>(value)) {
    if (dc != tcProcPtr || pp->ProcNo >= Procs.size()) return false;
    auto* proc = dynamic_cast<TPSInternalProcedure*>(Procs[pp->ProcNo].get());
    // The number must name a routine written in the script, and its declaration must be the same
    // as that of the procedural type.
    return proc && proc->Decl.Same(static_cast<TPSProceduralType*>(dt)->Signature);
  }
  return false;
}

bool TPSPascalCompiler::ValueUsesVariable(TPSValue* value, TPSValue* variable, bool topLevel) {
  while (auto* r = ValueCast<TPSValueReplace>(variable)) variable = r->OldValue;
  if (auto* v = ValueCast<TPSValueVar>(value)) {
    // topLevel says that a bare use of the variable is harmless, because the value would merely be
    // copied onto itself as the first operand. With a selector the variable counts as used in
    // either case, and so does a selected value of another variable, since its index might depend
    // on the destination.
    if (SameBase(v, variable)) return !v->RecItems.empty() || !topLevel;
    return !v->RecItems.empty();
  }
  if (auto* u = ValueCast<TPSUnValueOp>(value))
    return ValueUsesVariable(u->Val1.get(), variable, topLevel);
  if (auto* b = ValueCast<TPSBinValueOp>(value))
    return ValueUsesVariable(b->Val1.get(), variable, topLevel) ||
           ValueUsesVariable(b->Val2.get(), variable, false);
  if (auto* c = ValueCast<TPSValueProc>(value)) {
    for (auto& p : c->Parameters->Items)
      if (p->Val && ValueUsesVariable(p->Val.get(), variable, false)) return true;
    return false;
  }
  return false;
}

// Emits dest := value and picks the shortest way: nothing for a variable assigned to itself, the
// destination as direct target for calls and operations, and otherwise a plain OpAssign. The type
// check comes first, so even the paths that emit no OpAssign are checked.
bool TPSPascalCompiler::WriteAssignment(TPSBlockInfo* block, std::unique_ptr<TPSValue>& dest,
                                        std::unique_ptr<TPSValue>& value) {
  auto* valueCall = ValueCast<TPSValueProc>(value.get());
  if (valueCall && !valueCall->ResultType) {
    AddErrorMessage("", ekNoResult, "");
    return false;
  }
  if (!CheckAssignTypes(block, dest.get(), value.get())) {
    AddErrorMessage("", ekTypeMismatch, "");
    return false;
  }
  if (IsSameVariable(value.get(), dest.get())) return true;
  // The call gets the destination unprepared, as WriteCall prepares it itself or uses a temporary
  // when the types differ.
  if (auto* call = ValueCast<TPSValueProc>(value.get())) return WriteCall(block, call, &dest);
  // The destination is prepared before the value and released after it, so that the temporaries of
  // the two nest properly.
  if (!PreWriteValue(block, dest, nullptr)) return false;
  bool ok;
  auto* bin = ValueCast<TPSBinValueOp>(value.get());
  if (auto* un = ValueCast<TPSUnValueOp>(value.get())) {
    ok = WriteUnaryOperation(block, un, dest);
  } else if (bin && (!ValueUsesVariable(bin, dest.get(), true) ||
                     !ValueUsesVariable(bin->Val2.get(), dest.get(), false))) {
    // Computing straight into the destination overwrites it with the first operand, so the second
    // must not read it. x := x + 1 takes this path; x := 1 + x would lose the old x and is first
    // computed in a temporary below.
    ok = WriteBinaryOperation(block, bin, dest);
  } else {
    // The destination's type goes along as the expected one, which gives nil, brackets and
    // procedure pointers a type.
    ok = PreWriteValue(block, value, GetValueType(block, dest.get()));
    if (ok) {
      BlockWriteByte(block, OpAssign);
      ok = WriteOperand(block, dest.get(), false) && WriteOperand(block, value.get(), true);
      if (!ok) AddErrorMessage("", ekTypeMismatch, "");
      AfterWriteValue(block, value);
    }
  }
  AfterWriteValue(block, dest);
  return ok;
}

// ---------------------------------------------------------------------------
// Operations.

namespace {

// Gives the byte that follows OpCompare. The codes are spelled out and do not depend on the order
// of the enumeration; operators not listed share 7.
uint8_t ComparisonCode(TPSBinaryOperator op) {
  switch (op) {
    case boGreaterEqual: return 0;
    case boLessEqual: return 1;
    case boGreater: return 2;
    case boLess: return 3;
    case boNotEqual: return 4;
    case boEqual: return 5;
    case boIn: return 6;
    default: return 7;
  }
}

}  // namespace

// Arithmetic is done in place, first dest := Val1 and then the operation with Val2 on dest, so the
// caller must make sure that Val2 does not read dest. Comparisons take a separate destination and
// both sides in one instruction.
bool TPSPascalCompiler::WriteBinaryOperation(TPSBlockInfo* block, TPSBinValueOp* node,
                                             std::unique_ptr<TPSValue>& dest) {
  // Relies on the order of the enumeration: the operators up to boIntDiv are those calculated in
  // place, and the rest are treated as comparisons.
  if (node->Operator <= boIntDiv) {
    TPSType* destType = ResolveTypeLink(GetValueType(block, dest.get()));
    // The operation has to run in its own type. With a destination of another type it is computed
    // in a temporary and converted by the assignment after it; an integer sum for a floating-point
    // variable is thus added as integers. The nested call ends here because the temporary has the
    // type of the operation.
    if (node->aType && ResolveTypeLink(node->aType) != destType) {
      auto temp = AllocStackVar(block, node->aType);
      std::unique_ptr<TPSValue> ref = PS_LocalRef(temp.get());
      if (!WriteBinaryOperation(block, node, ref)) return false;
      return WriteAssignment(block, dest, ref);
    }
    if (!PreWriteValue(block, dest, nullptr)) return false;
    bool ok = true;
    // When the first operand is the destination itself, the copy falls away and x := x + 1 needs
    // just the one OpCalculate.
    if (!IsSameVariable(dest.get(), node->Val1.get()))
      ok = WriteAssignment(block, dest, node->Val1);
    if (ok) ok = PreWriteValue(block, node->Val2, destType);
    if (ok) {
      BlockWriteByte(block, OpCalculate);
      // Both division operators are written with the same code.
      BlockWriteByte(block, node->Operator == boIntDiv ? boDiv : node->Operator);
      ok = WriteOperand(block, dest.get(), false) && WriteOperand(block, node->Val2.get(), true);
      if (!ok) AddErrorMessageAt("", ekTypeMismatch, "", node->Pos, node->Row, node->Col);
      AfterWriteValue(block, node->Val2);
    }
    AfterWriteValue(block, dest);
    return ok;
  }
  // A nil operand becomes a temporary of the other side's type holding nil.
  std::unique_ptr<TPSValue>* sides[2] = {&node->Val1, &node->Val2};
  bool nilSide[2] = {false, false};
  for (int i = 0; i < 2; ++i) {
    if (!ValueCast<TPSValueNil>(sides[i]->get())) continue;
    // The nil takes its type from the other side, so a comparison in which that side has no type
    // either is an error.
    TPSType* other = GetValueType(block, sides[1 - i]->get());
    TPSValue* nil = sides[i]->get();
    if (!other) {
      AddErrorMessageAt("", ekTypeMismatch, "", nil->Pos, nil->Row, nil->Col);
      return false;
    }
    // The nil side is prepared here and once more below, which brings its count to 2. The extra
    // release at the end of the function belongs to this call.
    if (!PreWriteValue(block, *sides[i], other)) return false;
    nilSide[i] = true;
  }
  TPSType* leftType = GetValueType(block, node->Val1.get());
  if (CodeOfType(ResolveTypeLink(leftType)) == tcExtClass) {
    AddErrorMessageAt("", ekTypeMismatch, "", node->Pos, node->Row, node->Col);
    return false;
  }
  // What was prepared is released in reverse, also when a step fails.
  int prepared = 0;
  bool ok = PreWriteValue(block, dest, nullptr);
  // The increment in the condition runs after a success, so prepared equals the number of slots
  // made ready. If Val2 fails it stands at 2, and Val1 and dest are released but not Val2.
  if (ok && ++prepared) ok = PreWriteValue(block, node->Val1, GetValueType(block, node->Val2.get()));
  if (ok && ++prepared) ok = PreWriteValue(block, node->Val2, GetValueType(block, node->Val1.get()));
  if (ok && ++prepared) {
    BlockWriteByte(block, OpCompare);
    BlockWriteByte(block, ComparisonCode(node->Operator));
    ok = WriteOperand(block, dest.get(), false) && WriteOperand(block, node->Val1.get(), true) &&
         WriteOperand(block, node->Val2.get(), true);
    if (!ok) AddErrorMessageAt("", ekTypeMismatch, "", node->Pos, node->Row, node->Col);
  }
  if (prepared >= 3) AfterWriteValue(block, node->Val2);
  if (prepared >= 2) AfterWriteValue(block, node->Val1);
  if (prepared >= 1) AfterWriteValue(block, dest);
  // The nil temporaries were made before the destination was prepared, so they go last, the second
  // side before the first.
  for (int i = 1; i >= 0; --i)
    if (nilSide[i]) AfterWriteValue(block, *sides[i]);
  return ok;
}

// Not and minus work in place: the operand is copied to dest and then changed there. A cast is an
// assignment between the two types without the check WriteAssignment makes. The breaks on failure
// still reach the release of dest at the end.
bool TPSPascalCompiler::WriteUnaryOperation(TPSBlockInfo* block, TPSUnValueOp* node,
                                            std::unique_ptr<TPSValue>& dest) {
  if (!PreWriteValue(block, dest, nullptr)) return false;
  bool ok = true;
  switch (node->Operator) {
    case uoNot:
    case uoMinus: {
      if (!IsSameVariable(dest.get(), node->Val1.get()))
        ok = WriteAssignment(block, dest, node->Val1);
      if (!ok) break;
      uint8_t op = OpNegate;
      // The type of the operation chooses between the logical and the bitwise form of not.
      if (node->Operator == uoNot) op = IsBooleanType(ResolveTypeLink(node->aType)) ? OpBoolNot : OpBitNot;
      BlockWriteByte(block, op);
      ok = WriteOperand(block, dest.get(), false);
      if (!ok) AddErrorMessageAt("", ekTypeMismatch, "", node->Pos, node->Row, node->Col);
      break;
    }
    case uoCast: {
      const uint8_t code = CodeOfType(ResolveTypeLink(node->aType));
      std::unique_ptr<TPSValueAllocatedStackVar> temp;
      std::unique_ptr<TPSValue> tempRef;
      // A cast to a character goes through a temporary of that character type. The destination may
      // be a string, and it then receives the character and not the number: 65 becomes a Char
      // first and is stored from there.
      if (code == tcChar || code == tcWideChar) {
        temp = AllocStackVar(block, node->aType);
        tempRef = PS_LocalRef(temp.get());
      }
      std::unique_ptr<TPSValue>& target = temp ? tempRef : dest;
      ok = PreWriteValue(block, node->Val1, GetValueType(block, target.get()));
      if (!ok) break;
      BlockWriteByte(block, OpAssign);
      ok = WriteOperand(block, target.get(), false) && WriteOperand(block, node->Val1.get(), true);
      if (!ok) AddErrorMessageAt("", ekTypeMismatch, "", node->Pos, node->Row, node->Col);
      AfterWriteValue(block, node->Val1);
      // This second step is a normal assignment with its type check, unlike the cast itself.
      if (ok && temp) ok = WriteAssignment(block, dest, tempRef);
      break;
    }
  }
  AfterWriteValue(block, dest);
  return ok;
}

// ---------------------------------------------------------------------------
// Nil, sets and bracket constructors.

bool TPSPascalCompiler::WriteNilValue(TPSBlockInfo* block, int32_t pos, int32_t row, int32_t col,
                                      TPSValue* temp) {
  auto mismatch = [&]() {
    AddErrorMessageAt("", ekTypeMismatch, "", pos, row, col);
    return false;
  };
  auto* var = ValueCast<TPSValueLocalVar>(temp);
  // The helper call below passes the temporary by reference, so it must be a local slot.
  if (!var) return mismatch();
  TPSType* type = ResolveTypeLink(GetValueType(block, temp));
  int32_t helper = -1;
  switch (CodeOfType(type)) {
    case tcProcPtr:
      // No code is needed: the freshly pushed slot keeps the value it has.
      return true;
    case tcString:
    // For the string types nil is written as an empty constant.
    case tcPChar: {
      TPSConstValue empty;
      InitConstValue(empty, type);
      BlockWriteByte(block, OpAssign);
      WriteOperand(block, temp, false);
      BlockWriteByte(block, OperandImmediate);
      BlockWriteConstant(block, empty);
      return true;
    }
    case tcClass: {
      TPSCompileTimeClass* cl = static_cast<TPSClassType*>(type)->Cl;
      if (!cl) return mismatch();
      // Classes and interfaces bring a routine of their own that sets a variable to nil; its
      // number is called below.
      helper = cl->GetNilProc();
      break;
    }
    case tcInterface: {
      TPSInterface* intf = static_cast<TPSInterfaceType*>(type)->Intf;
      if (!intf) return mismatch();
      helper = intf->GetNilProc();
      break;
    }
    default:
      return mismatch();
  }
  // The call node is built on the spot with one var argument and no destination. It owns just a
  // reference to the slot, so the temporary outlives it.
  TPSValueProcNo call;
  call.ProcNo = static_cast<uint32_t>(helper);
  TPSParameter* arg = call.Parameters->Add();
  arg->Val = PS_LocalRef(var);
  arg->ParamMode = modeVar;
  arg->ExpectedType = type;
  return WriteCall(block, &call, nullptr);
}

bool TPSPascalCompiler::BuildSetConstant(TPSBlockInfo*, TPSSetType* type,
                                         std::unique_ptr<TPSValue>& slot) {
  // Turns a bracket list into a constant without emitting code, so the elements must be constants
  // too. The bytes start out cleared, which makes empty brackets the empty set, and an element
  // listed twice sets the same bit again.
  auto* arr = static_cast<TPSValueArray*>(slot.get());
  auto k = std::make_unique<TPSValueData>();
  k->Data = NewConstValue(MarkTypeUsed(type));
  k->Data->Str.assign(static_cast<size_t>(type->ByteSize()), '\0');
  TPSType* element = ResolveTypeLink(type->ElementType);
  for (auto& item : arr->Items) {
    auto* d = ValueCast<TPSValueData>(item.get());
    TPSType* it = d ? ResolveTypeLink(d->Data->FType) : nullptr;
    bool ok = d && it &&
              (it == element || (IsIntegerType(CodeOfType(it)) && IsIntegerType(CodeOfType(element))));
    uint32_t bit = 0;
    if (ok) bit = GetUIntValue(*d->Data, ok);
    // The value has to fit both the limit of 256 elements and the size of this set: for a set of 8
    // bits, 7 passes and 8 is refused.
    if (!ok || bit > 255 || bit >= static_cast<uint32_t>(type->BitSize())) {
      AddErrorMessageAt("", ekTypeMismatch, "", item->Pos, item->Row, item->Col);
      return false;
    }
    SetInclude(bit, k->Data->Str);
  }
  Replace(slot, std::move(k));
  return true;
}

// Writes brackets for the type that is expected. A set becomes a constant; otherwise an array
// temporary is created, sized and filled item by item. An expected type that is neither gives an
// open array of variants. The slot is replaced on success, so the original list comes back at
// AfterWriteValue.
bool TPSPascalCompiler::WriteArrayConstructor(TPSBlockInfo* block, std::unique_ptr<TPSValue>& slot,
                                              TPSType* expected) {
  auto* arr = static_cast<TPSValueArray*>(slot.get());
  expected = ResolveTypeLink(expected);
  if (!expected) {
    AddErrorMessageAt("", ekTypeMismatch, "", arr->Pos, arr->Row, arr->Col);
    return false;
  }
  if (expected->TypeCode == tcSet)
    return BuildSetConstant(block, static_cast<TPSSetType*>(expected), slot);
  TPSType* arrayType = expected;
  if (expected->TypeCode != tcArray) {
    try {
      arrayType = GetOrAddType("!OPENARRAYOFVARIANT", "array of variant");
    } catch (const EPSCompilerException&) {
      arrayType = nullptr;
    }
    if (!arrayType) {
      AddErrorMessageAt("", ekTypeMismatch, "", arr->Pos, arr->Row, arr->Col);
      return false;
    }
  }
  arrayType = MarkTypeUsed(arrayType);
  TPSType* element = ResolveTypeLink(static_cast<TPSArrayType*>(arrayType)->ElementType);
  // The look-up may append the routine to Procs. The number it returns is what the hand-written
  // call below uses.
  const int32_t setLength = FindProc("SETARRAYLENGTH");
  if (setLength < 0) {
    AddErrorMessage("", ekUnknownIdentifier, "SetArrayLength");
    return false;
  }
  // This call does not pass through ValidateParameters, which otherwise marks the types of the
  // signature as used.
  if (TPSParametersDecl* decl = DeclarationOf(setLength)) MarkSignatureUsed(*decl);
  auto temp = AllocStackVar(block, arrayType);
  {
    // The arguments go on the stack last first: the length, then the reference to the array. OpPop
    // takes off the reference after the call, and the length temporary goes at the end of this
    // block, leaving the array on top.
    auto count = AllocStackVar(block, FindBaseType(tcS32));
    BlockWriteByte(block, OpAssign);
    WriteOperand(block, count.get(), false);
    TPSConstValue n;
    InitConstValue(n, FindBaseType(tcS32));
    n.Int = static_cast<uint32_t>(arr->Items.size());
    BlockWriteByte(block, OperandImmediate);
    BlockWriteConstant(block, n);
    BlockWriteByte(block, OpPushReference);
    WriteOperand(block, temp.get(), false);
    BlockWriteByte(block, OpCall);
    BlockWriteLong(block, setLength);
    BlockWriteByte(block, OpPop);
  }
  for (size_t i = 0; i < arr->Items.size(); ++i) {
    if (!PreWriteValue(block, arr->Items[i], element)) return false;
    // Elements of pointer type are written with their own opcode instead of the plain assignment.
    // An item's temporary is released at the end of its round, before the next item is prepared.
    BlockWriteByte(block, CodeOfType(element) == tcPointer ? OpPointToCopy : OpAssign);
    // Written by hand in the form WriteOperand uses for a fixed index, as there is no node for the
    // element.
    BlockWriteByte(block, OperandConstIndex);
    WriteU32(block, VariableReference(temp.get()));
    WriteU32(block, static_cast<uint32_t>(i));
    const bool ok = WriteOperand(block, arr->Items[i].get(), true);
    if (!ok) {
      TPSValue* item = arr->Items[i].get();
      AddErrorMessageAt("", ekTypeMismatch, "", item->Pos, item->Row, item->Col);
    }
    AfterWriteValue(block, arr->Items[i]);
    if (!ok) return false;
  }
  Replace(slot, std::move(temp));
  return true;
}

// ---------------------------------------------------------------------------
// Calls.

bool TPSPascalCompiler::WriteCall(TPSBlockInfo* block, TPSValueProc* call,
                                  std::unique_ptr<TPSValue>* dest) {
  // Emits a call in strict stack order: array copies, result, procedure value, arguments from last
  // to first, the result reference, then the call. Everything is released in reverse, after which
  // the result is converted if needed and the copies are written back. With a null dest a result
  // is still given a slot, and its value is dropped.
  TPSParameters* params = call->Parameters.get();
  const int32_t count = params->Count();
  TPSType* result = call->ResultType;
  if (result && result == AnyStringType) {
    auto* byNo = ValueCast<TPSValueProcNo>(call);
    TPSParametersDecl* decl = byNo ? DeclarationOf(static_cast<int32_t>(byNo->ProcNo)) : nullptr;
    if (decl) {
      // A call may carry more arguments than are declared, the extra ones in front. With 3
      // arguments and 2 declared parameters the offset is 1, so declared parameter 1 is argument
      // 2.
      const int32_t offset = count - decl->ParamCount();
      for (int32_t i = decl->ParamCount() - 1; i >= 0; --i) {
        const TPSParameterDecl& pd = decl->Params[i];
        if (pd.Mode == modeOut || pd.ParamType != AnyStringType || i + offset < 0) continue;
        // An any-string result takes the type ValidateParameters settled for the last any-string
        // parameter that is not out, so the result follows the kind of string passed in.
        result = params->Items[i + offset]->ExpectedType;
        break;
      }
    }
  }
  if (!result && dest) {
    AddErrorMessage("", ekNoResult, "");
    return false;
  }
  // Copies of var and out arguments for open arrays: made before the call's
  // items so that they outlive the call, written back after it.
  std::vector<std::unique_ptr<TPSValueAllocatedStackVar>> copies(static_cast<size_t>(count));
  // Made from last to first so that the loop at the end, running upwards, releases the latest one
  // first.
  for (int32_t i = count - 1; i >= 0; --i) {
    TPSParameter* p = params->Items[i].get();
    if (p->ParamMode == modeIn || !IsOpenArrayType(p->ExpectedType)) continue;
    copies[i] = AllocStackVar(block, p->ExpectedType);
    std::unique_ptr<TPSValue> ref = PS_LocalRef(copies[i].get());
    if (!WriteAssignment(block, ref, p->Val)) return false;
  }
  std::unique_ptr<TPSValueAllocatedStackVar> resultTemp;
  std::unique_ptr<TPSValue> resultRef;
  std::unique_ptr<TPSValue>* slot = nullptr;
  if (result) {
    // With equal types the call can write straight into the destination. Otherwise, or when no
    // destination is given, the result goes to a temporary.
    if (dest && ResolveTypeLink(GetValueType(block, dest->get())) == ResolveTypeLink(result)) {
      slot = dest;
    } else {
      resultTemp = AllocStackVar(block, result);
      resultRef = PS_LocalRef(resultTemp.get());
      slot = &resultRef;
    }
    if (!PreWriteValue(block, *slot, nullptr)) return false;
  }
  auto* byValue = ValueCast<TPSValueProcVal>(call);
  bool ok = true;
  // The expression that yields the procedure is evaluated before the arguments, so its temporary
  // lies below theirs.
  if (byValue) ok = PreWriteValue(block, byValue->ProcNo, nullptr);
  for (int32_t i = count - 1; ok && i >= 0; --i) {
    TPSParameter* p = params->Items[i].get();
    TPSValue* arg = p->Val.get();
    if (p->ParamMode != modeIn) {
      TPSType* own = GetValueType(block, arg);
      if (copies[i]) {
        auto ptr = AllocStackPointer(block, p->ExpectedType);
        BlockWriteByte(block, OpSetPointer);
        WriteOperand(block, ptr.get(), false);
        WriteOperand(block, copies[i].get(), false);
        // The argument node keeps the temporary alive past the end of this round; it has to stay
        // on the stack until the call is done.
        p->TempVar = std::move(ptr);
        continue;
      }
      TPSType* want = ResolveTypeLink(p->ExpectedType);
      TPSType* have = ResolveTypeLink(own);
      // Dynamic arrays of one element type share their layout.
      const bool sameArrays = want && have && want->TypeCode == tcArray &&
                              have->TypeCode == tcArray &&
                              static_cast<TPSArrayType*>(want)->ElementType ==
                                  static_cast<TPSArrayType*>(have)->ElementType;
      if ((!sameArrays && TypesDiffer(want, have)) || !ValueCast<TPSValueVar>(arg)) {
        AddErrorMessageAt("", ekTypeMismatch, "", arg->Pos, arg->Row, arg->Col);
        ok = false;
        break;
      }
      // The pointer is pushed before the argument is prepared. Whatever the preparation pushes
      // then lies above it and is gone again before the next argument, so the arguments stay next
      // to each other.
      auto ptr = AllocStackPointer(block, own);
      if (!PreWriteValue(block, p->Val, nullptr)) {
        ok = false;
        // Handed over on failure as well, so that the release loop takes it in its proper turn.
        p->TempVar = std::move(ptr);
        break;
      }
      BlockWriteByte(block, OpSetPointer);
      WriteOperand(block, ptr.get(), false);
      if (!WriteOperand(block, p->Val.get(), false)) {
        AddErrorMessageAt("", ekTypeMismatch, "", arg->Pos, arg->Row, arg->Col);
        ok = false;
      }
      AfterWriteValue(block, p->Val);
      p->TempVar = std::move(ptr);
      continue;
    }
    TPSType* expected = p->ExpectedType;
    // A value parameter without a fixed type is passed in the type of the argument itself.
    if (!expected || expected == AnyStringType) expected = GetValueType(block, arg);
    if (!expected) {
      AddErrorMessageAt("", ekTypeMismatch, "", arg->Pos, arg->Row, arg->Col);
      ok = false;
      break;
    }
    // PChar parameters are passed through a String temporary.
    if (CodeOfType(ResolveTypeLink(expected)) == tcPChar) expected = FindBaseType(tcString);
    auto temp = AllocStackVar(block, expected);
    std::unique_ptr<TPSValue> ref = PS_LocalRef(temp.get());
    // Stored before the assignment is tried, so that a failure still releases this temporary in
    // order with the other arguments.
    p->TempVar = std::move(temp);
    if (!WriteAssignment(block, ref, p->Val)) {
      ok = false;
      break;
    }
  }
  if (ok && slot) {
    // The reference to the result goes on last and thus lies on top of the arguments; the OpPop
    // after the call removes it.
    BlockWriteByte(block, OpPushReference);
    if (!WriteOperand(block, slot->get(), false)) {
      AddErrorMessage("", ekInternalError, "00015");
      ok = false;
    }
  }
  if (ok) {
    if (byValue) {
      BlockWriteByte(block, OpCallPointer);
      ok = WriteOperand(block, byValue->ProcNo.get(), true);
      if (!ok) AddErrorMessageAt("", ekTypeMismatch, "", call->Pos, call->Row, call->Col);
    } else {
      BlockWriteByte(block, OpCall);
      BlockWriteLong(block, static_cast<int32_t>(static_cast<TPSValueProcNo*>(call)->ProcNo));
    }
  }
  if (ok && slot) BlockWriteByte(block, OpPop);
  // Released last made first: the arguments, the procedure value, the result.
  for (int32_t i = 0; i < count; ++i) params->Items[i]->TempVar.reset();
  if (byValue) AfterWriteValue(block, byValue->ProcNo);
  if (slot) AfterWriteValue(block, *slot);
  // The conversion waits until the arguments are gone, so that its own temporaries come on top of
  // nothing but the result and the copies.
  if (ok && resultTemp && dest) ok = WriteAssignment(block, *dest, resultRef);
  resultRef.reset();
  resultTemp.reset();
  for (int32_t i = 0; i < count; ++i) {
    if (!copies[i]) continue;
    // The changed copies are assigned back to the caller's variables just when the call was
    // written without error; releasing them happens in both cases.
    if (ok) {
      std::unique_ptr<TPSValue> ref = PS_LocalRef(copies[i].get());
      ok = WriteAssignment(block, params->Items[i]->Val, ref);
    }
    copies[i].reset();
  }
  return ok;
}

}  // namespace quarn
