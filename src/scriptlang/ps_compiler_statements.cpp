// Statement blocks: every statement compiles into the code of its procedure,
// forward jumps are written with a placeholder and patched once their target
// is known, and gotos are checked against the statements they would cross.
#include "scriptlang/ps_compiler.h"

namespace quarn {

namespace {

// Offset at which the next byte will be appended. Jump code takes it right after writing an offset
// word, so the positions saved in this code mark the end of a word, not its start.
uint32_t CodePos(TPSBlockInfo* block) { return static_cast<uint32_t>(block->Proc->Data.size()); }

// Writes target - e into the offset word that ends at e.
void PatchJump(TPSBlockInfo* block, uint32_t end, uint32_t target) {
  // Offsets count from the byte after the word. With end 25 and target 40, bytes 21 to 24 receive
  // 15. A target before end wraps in the unsigned subtraction and comes out negative after the
  // cast. Four bytes replace four, so no saved position moves.
  block->Proc->Data.replace(end - 4, 4, IntToBytes(static_cast<int32_t>(target - end)));
}

// Lowest byte first, so 2C 01 00 00 reads as 300. The step through uint8_t keeps bytes from 0x80
// upwards from being sign-extended into the higher bits.
uint32_t ReadWord(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + i])) << (8 * i);
  return v;
}

// A missing type becomes code 0, so callers can compare codes without a null test of their own.
uint8_t CodeOfType(const TPSType* t) { return t ? t->TypeCode : 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Blocks.

bool TPSPascalCompiler::CompileSubBlock(TPSBlockInfo* outer, TPSBlockKind kind) {
  // The child block lives only for this call, but its code goes into the same procedure. Callers
  // can therefore go on measuring positions with CodePos on their own block.
  TPSBlockInfo sub(outer);
  sub.SubType = kind;
  return CompileBlock(&sub);
}

// Compiles statements until the block's end is recognised. What is left as the current token
// depends on the kind: nested kinds stop on the token that ended them and the caller consumes it.
bool TPSPascalCompiler::CompileBlock(TPSBlockInfo* block) {
  if (!EnterNesting()) return false;
  // Built only after EnterNesting succeeded, so a refused entry is not undone, while every later
  // return gives its level back.
  struct TLeave {
    TPSPascalCompiler* c;
    ~TLeave() { c->LeaveNesting(); }
  } leave{this};
  TPSPascalParser* p = parser_;
  const TPSBlockKind kind = block->SubType;
  const bool oneLiner = kind == bkOneLiner || kind == bkIfOneLiner;
  // These kinds are entered with their opening keyword still current. The others start on the
  // first token of their first statement, because their callers have already moved past DO, THEN,
  // REPEAT or TRY.
  if (kind == bkMainBegin || kind == bkProcBegin || kind == bkSubBegin ||
      kind == bkUnitInitialization || kind == bkUnitFinalization)
    p->Next();
  for (;;) {
    bool ended = false;
    // A one-liner stops after a single statement. Longer blocks go round until CompileStatement
    // meets a closing token that is valid for their kind.
    if (!CompileStatement(block, ended)) return false;
    if (ended || oneLiner) break;
  }
  switch (kind) {
    case bkMainBegin:
    case bkProcBegin:
    case bkUnitInitialization:
    case bkUnitFinalization:
      WriteLineInfo(block);
      // The return is written before the closing token is checked, so each of these bodies ends in
      // one even when its source has no EXIT.
      BlockWriteByte(block, OpReturn);
      // An initialization part can stop at FINALIZATION instead of END. That token is left for the
      // caller.
      if (p->Token() != tokEnd) return true;
      p->Next();
      if (kind == bkProcBegin) {
        // The semicolon is only checked here and stays current, whereas the period of the other
        // kinds is consumed below.
        if (p->Token() != tokSemicolon) {
          AddErrorMessage("", ekSemicolonExpected, "");
          return false;
        }
      } else if (p->Token() != tokPeriod) {
        AddErrorMessage("", ekPeriodExpected, "");
        return false;
      }
      // Nothing after the final period is part of the program: a token that
      // does not scan there is no error.
      textEnded_ = true;
      p->Next();
      textEnded_ = false;
      return true;
    case bkOneLiner:
    case bkIfOneLiner:
      // A one-liner must be followed by one of these three tokens, and none is consumed. An ELSE
      // left here is what CompileIf and CompileCase look at next.
      if (p->Token() != tokSemicolon && p->Token() != tokElse && p->Token() != tokEnd) {
        AddErrorMessage("", ekSemicolonExpected, "");
        return false;
      }
      return true;
    default:
      return true;
  }
}

// One statement, or the recognition of the block's end (ended set).
bool TPSPascalCompiler::CompileStatement(TPSBlockInfo* block, bool& ended) {
  // Returning false means an error was met. With ended set, the result is true and the closing
  // token is still current, so the caller can see which one it was.
  TPSPascalParser* p = parser_;
  const TPSBlockKind kind = block->SubType;
  const bool oneLiner = kind == bkOneLiner || kind == bkIfOneLiner;
  auto identifierExpected = [&]() {
    AddErrorMessage("", ekIdentifierExpected, "");
    return false;
  };
  switch (p->Token()) {
    case tokEndOfText:
      AddErrorMessage("", ekUnexpectedEndOfFile, "");
      return false;
    case tokIdentifier:
    case tokOpenRound: {
      if (p->Token() == tokIdentifier) {
        // Labels are tried first, so an identifier that names a label of the procedure is never
        // read as BREAK, CONTINUE or the start of an assignment.
        const int32_t label = CompileLabelStatement(block);
        if (label == 0) return false;
        if (label == 1) {
          // In a one-liner the label is the whole statement, so CompileBlock then expects a
          // semicolon, ELSE or END right after the colon.
          ended = oneLiner;
          return true;
        }
        const std::string& name = p->TokenText();
        // Both words arrive as plain identifiers and must be caught before ReadExpression tries to
        // resolve them. The comparison works on TokenText, which is in upper case; RawText is used
        // for messages.
        if (name == "BREAK" || name == "CONTINUE") return CompileBreakOrContinue(block, name == "BREAK");
      }
      return CompileAssignOrCall(block);
    }
    case tokSemicolon:
      // An empty one-liner, as in "while a do ;". The semicolon stays current because CompileBlock
      // still checks for it.
      if (oneLiner) {
        ended = true;
        return true;
      }
      p->Next();
      return true;
    case tokBegin:
      // The sub-block consumes BEGIN itself but stops on END, which is skipped here.
      if (!CompileSubBlock(block, bkSubBegin)) return false;
      p->Next();  // END
      return true;
    case tokIf:
      return CompileIf(block);
    case tokWhile:
      return CompileWhile(block);
    case tokRepeat:
      return CompileRepeat(block);
    case tokFor:
      return CompileFor(block);
    case tokCase:
      return CompileCase(block);
    case tokWith:
      return CompileWith(block);
    case tokTry:
      return CompileTry(block);
    case tokGoto:
      return CompileGoto(block);
    case tokExit:
      // EXIT uses the same opcode that closes a procedure body. No pops are written for
      // temporaries of enclosing statements.
      WriteLineInfo(block);
      BlockWriteByte(block, OpReturn);
      p->Next();
      return true;
    case tokUntil:
      // The line is recorded here because CompileRepeat writes the condition right after the body
      // without line information of its own.
      WriteLineInfo(block);
      if (kind != bkRepeat) return identifierExpected();
      ended = true;
      return true;
    case tokElse:
      // Reached only when the part before ELSE is empty, as in "if a then else b". After a real
      // statement the one-liner has already stopped before looking at ELSE.
      if (kind != bkIfOneLiner) return identifierExpected();
      ended = true;
      return true;
    case tokEnd:
      // A REPEAT body must close with UNTIL and a TRY part with EXCEPT or FINALLY. An END there
      // means the closing part was left out.
      if (kind == bkRepeat || kind == bkTry) return identifierExpected();
      ended = true;
      return true;
    case tokExcept:
    case tokFinally:
      // The first part of a TRY and the parts after it may both stop here. CompileTry decides
      // which combinations are allowed.
      if (kind != bkTry && kind != bkTryEnd) {
        AddErrorMessage("", ekEndExpected, "");
        return false;
      }
      ended = true;
      return true;
    case tokFinalization:
      if (kind != bkUnitInitialization) return identifierExpected();
      ended = true;
      return true;
    default:
      return identifierExpected();
  }
}

// ---------------------------------------------------------------------------
// Assignments, calls and labels.

bool TPSPascalCompiler::CompileAssignOrCall(TPSBlockInfo* block) {
  TPSPascalParser* p = parser_;
  WriteLineInfo(block);
  // The left side goes through the general expression reader, and the kind of value it returns
  // decides between assignment and call. This is how a qualified or parenthesised start is handled
  // without looking ahead.
  std::unique_ptr<TPSValue> left = ReadExpression(block);
  if (!left) return false;
  if (ValueCast<TPSValueVar>(left.get())) {
    if (p->Token() != tokAssign) {
      AddErrorMessage("", ekAssignmentExpected, "");
      return false;
    }
    p->Next();
    std::unique_ptr<TPSValue> right = ReadExpression(block);
    if (!right) return false;
    return WriteAssignment(block, left, right);
  }
  // The null argument means that no place for a result is given, since the call stands as a
  // statement.
  if (auto* call = ValueCast<TPSValueProc>(left.get())) return WriteCall(block, call, nullptr);
  AddErrorMessage("", ekInternalError, "20");
  return false;
}

// Returns 2 if the token is no label and nothing was consumed, 1 if a label and its colon were
// consumed, and 0 after an error.
int32_t TPSPascalCompiler::CompileLabelStatement(TPSBlockInfo* block) {
  TPSPascalParser* p = parser_;
  TPSInternalProcedure* proc = block->Proc;
  const int32_t index = proc->FindLabel(p->TokenText());
  if (index < 0) return 2;
  std::string item = proc->Labels.Get(index);
  // The first four bytes of a label entry hold its code position and the rest is left untouched.
  // Get yields a copy here, so the entry must be stored again with Set.
  item.replace(0, 4, IntToBytes(static_cast<int32_t>(CodePos(block))));
  proc->Labels.Set(index, item);
  p->Next();
  if (p->Token() != tokColon) {
    AddErrorMessage("", ekColonExpected, "");
    return 0;
  }
  p->Next();
  return 1;
}

// ---------------------------------------------------------------------------
// Leaving loops.

bool TPSPascalCompiler::EmitLeavingJump(TPSBlockInfo* block, bool isBreak) {
  // Pending is set only while a part of a TRY inside a loop is compiled. The value written, 1 or
  // 2, is tested by the code that CompileTry places after END.
  if (jumps_.Pending) {
    // Inside a try part: note the jump, leave the part through its end.
    TPSConstValue k;
    InitConstValue(k, FindBaseType(tcU8));
    k.Int = isBreak ? 1 : 2;
    BlockWriteByte(block, OpAssign);
    WriteOperand(block, jumps_.Pending, false);
    BlockWriteByte(block, OperandImmediate);
    BlockWriteConstant(block, k);
  }
  // Only temporaries pushed since the current loop or try part began are counted, because both
  // start with a fresh context. Whatever lies below them must still be on the stack at the target.
  for (int32_t i = 0; i < jumps_.HeldTemps; ++i) BlockWriteByte(block, OpPop);
  // The innermost CASE's two temporaries go with the jump (OpPop2Jump); those
  // of the CASE statements around it are popped here.
  for (int32_t i = 1; i < jumps_.CaseDepth; ++i) {
    BlockWriteByte(block, OpPop);
    BlockWriteByte(block, OpPop);
  }
  BlockWriteByte(block, OpJump);
  BlockWriteLong(block, kJumpPlaceholder);
  (isBreak ? jumps_.Breaks : jumps_.Continues)->push_back(CodePos(block));
  return true;
}

bool TPSPascalCompiler::CompileBreakOrContinue(TPSBlockInfo* block, bool isBreak) {
  // Breaks and Continues are always set together, so a null Breaks means that no loop encloses the
  // statement.
  if (!jumps_.Breaks) {
    AddErrorMessage("", ekNotInLoop, "");
    return false;
  }
  EmitLeavingJump(block, isBreak);
  parser_->Next();
  return true;
}

namespace {

// A loop's own jump lists; the enclosing state comes back on every path.
template <typename TContext>
struct TLoopScope {
  // The old context is copied before it is reset. The reset clears HeldTemps, CaseDepth and
  // Pending, so a break out of an inner loop pops nothing of the outer one and does not go through
  // a TRY around the inner loop.
  explicit TLoopScope(TContext& ctx) : ctx_(ctx), saved_(ctx) {
    ctx = TContext();
    // The context points into this object, so the scope must stay alive until the body is compiled
    // and its jumps are patched.
    ctx.Breaks = &breaks;
    ctx.Continues = &continues;
  }
  ~TLoopScope() { ctx_ = saved_; }
  TContext& ctx_;
  TContext saved_;
  std::vector<uint32_t> breaks, continues;
};

}  // namespace

// ---------------------------------------------------------------------------
// Conditions and loops.

bool TPSPascalCompiler::WriteCondition(TPSBlockInfo* block, std::unique_ptr<TPSValue>& cond,
                                       std::unique_ptr<TPSValueAllocatedStackVar>& temp) {
  // The condition is stored by an ordinary assignment to the Boolean temporary, so the assignment
  // rules decide what may serve as a condition. The reference leaves ownership of the temporary
  // with the caller.
  std::unique_ptr<TPSValue> ref = PS_LocalRef(temp.get());
  return WriteAssignment(block, ref, cond);
}

bool TPSPascalCompiler::CompileIf(TPSBlockInfo* block) {
  TPSPascalParser* p = parser_;
  WriteLineInfo(block);
  p->Next();
  std::unique_ptr<TPSValue> cond = ReadExpression(block);
  if (!cond) return false;
  if (p->Token() != tokThen) {
    AddErrorMessage("", ekThenExpected, "");
    return false;
  }
  {
    // The Boolean temporary lives only in this scope. OpSetFlag moves its value into the flag
    // before it is released, so neither branch has to remove it and a break inside the branch need
    // not count it.
    auto flag = AllocStackVar(block, BooleanType);
    if (!WriteCondition(block, cond, flag)) return false;
    BlockWriteByte(block, OpSetFlag);
    if (!WriteOperand(block, flag.get(), false)) {
      AddErrorMessage("", ekInternalError, "00018");
      return false;
    }
    // The byte 1 inverts the test: the flag is set when the condition is false, and the jump below
    // then skips the THEN part.
    BlockWriteByte(block, 1);
  }
  cond.reset();
  BlockWriteByte(block, OpJumpIfFlag);
  BlockWriteLong(block, kJumpPlaceholder);
  const uint32_t skipThen = CodePos(block);
  p->Next();
  if (!CompileSubBlock(block, bkIfOneLiner)) return false;
  if (p->Token() != tokElse) {
    // Without ELSE a false condition lands directly behind the THEN part.
    PatchJump(block, skipThen, CodePos(block));
    return true;
  }
  // Written at the end of the THEN part to carry it over the ELSE part. The false case must land
  // behind this jump, so skipThen is patched only after it has been written.
  BlockWriteByte(block, OpJump);
  BlockWriteLong(block, kJumpPlaceholder);
  const uint32_t skipElse = CodePos(block);
  PatchJump(block, skipThen, CodePos(block));
  p->Next();
  if (!CompileSubBlock(block, bkOneLiner)) return false;
  PatchJump(block, skipElse, CodePos(block));
  return true;
}

bool TPSPascalCompiler::CompileWhile(TPSBlockInfo* block) {
  TPSPascalParser* p = parser_;
  WriteLineInfo(block);
  p->Next();
  // The condition is parsed once here but its code is written at the top of the loop, so it is
  // evaluated before every pass.
  std::unique_ptr<TPSValue> cond = ReadExpression(block);
  if (!cond) return false;
  if (p->Token() != tokDo) {
    AddErrorMessage("", ekDoExpected, "");
    return false;
  }
  uint32_t bodyStart;
  {
    auto flag = AllocStackVar(block, BooleanType);
    // Taken after the flag is allocated, so that jumping back does not allocate it again on each
    // pass.
    const uint32_t top = CodePos(block);
    TLoopScope<TJumpContext> loop(jumps_);
    if (!WriteCondition(block, cond, flag)) return false;
    p->Next();
    BlockWriteByte(block, OpJumpIfFalse);
    BlockWriteLong(block, kJumpPlaceholder);
    if (!WriteOperand(block, flag.get(), false)) {
      AddErrorMessage("", ekInternalError, "00017");
      return false;
    }
    // This is both the end of the exit test and the first position of the body.
    const uint32_t exitJump = CodePos(block);
    bodyStart = exitJump;
    if (!CompileSubBlock(block, bkOneLiner)) return false;
    WriteLineInfo(block);
    BlockWriteByte(block, OpJump);
    // CodePos is read after the opcode, so adding 4 gives the end of the word. With top at 50 and
    // the opcode at 120 the offset is 50 - 125 = -75.
    BlockWriteLong(block, static_cast<int32_t>(top - (CodePos(block) + 4)));
    const uint32_t end = CodePos(block);
    // The exit test's offset counts from the end of its 5-byte operand.
    block->Proc->Data.replace(exitJump - 9, 4, IntToBytes(static_cast<int32_t>(end - exitJump)));
    // A break arrives where the failed test arrives, with the flag temporary still allocated, so
    // both share the same cleanup. A continue goes to the top and tests the condition again.
    for (uint32_t b : loop.breaks) PatchJump(block, b, end);
    for (uint32_t c : loop.continues) PatchJump(block, c, top);
  }
  cond.reset();
  // The check waits until the jumps are complete and the flag's scope is closed. The position of
  // the last byte written is the inclusive end of the range.
  return CheckStatementJumps(block, bodyStart, CodePos(block) - 1);
}

bool TPSPascalCompiler::CompileRepeat(TPSBlockInfo* block) {
  TPSPascalParser* p = parser_;
  WriteLineInfo(block);
  p->Next();
  uint32_t top;
  {
    TLoopScope<TJumpContext> loop(jumps_);
    auto flag = AllocStackVar(block, BooleanType);
    // The flag is allocated before the top, so repeated passes reuse it.
    top = CodePos(block);
    if (!CompileSubBlock(block, bkRepeat)) return false;
    p->Next();  // UNTIL
    std::unique_ptr<TPSValue> cond = ReadExpression(block);
    if (!cond) return false;
    // A continue lands in front of the condition code and so still evaluates UNTIL, instead of
    // starting another pass unconditionally.
    const uint32_t continueTarget = CodePos(block);
    if (!WriteCondition(block, cond, flag)) return false;
    BlockWriteByte(block, OpJumpIfFalse);
    BlockWriteLong(block, kJumpPlaceholder);
    if (!WriteOperand(block, flag.get(), false)) {
      AddErrorMessage("", ekInternalError, "00016");
      return false;
    }
    const uint32_t end = CodePos(block);
    // The jump goes backwards while the condition is false, and a true one falls through to end.
    // PatchJump does not fit, because the flag operand follows the offset word: with end at 110
    // the word is at 101 to 104 and the operand at 105 to 109.
    block->Proc->Data.replace(end - 9, 4, IntToBytes(static_cast<int32_t>(top - end)));
    for (uint32_t b : loop.breaks) PatchJump(block, b, end);
    for (uint32_t c : loop.continues) PatchJump(block, c, continueTarget);
    cond.reset();
  }
  return CheckStatementJumps(block, top, CodePos(block) - 1);
}

bool TPSPascalCompiler::CompileFor(TPSBlockInfo* block) {
  TPSPascalParser* p = parser_;
  WriteLineInfo(block);
  p->Next();
  if (p->Token() != tokIdentifier) {
    AddErrorMessage("", ekIdentifierExpected, "");
    return false;
  }
  std::unique_ptr<TPSValue> var = ReadIdentifierValue(block, 1);
  if (!var) return false;
  if (!ValueCast<TPSValueVar>(var.get())) {
    AddErrorMessage("", ekVariableExpected, "");
    return false;
  }
  // Integers, variants and enums may drive the loop. The start value is not tested with this; the
  // assignment to the loop variable has to accept it.
  auto loopType = [&](TPSValue* v) {
    const uint8_t c = CodeOfType(ResolveTypeLink(GetValueType(block, v)));
    return IsIntegerType(c) || c == tcVariant || c == tcEnum;
  };
  if (!loopType(var.get())) {
    AddErrorMessage("", ekTypeMismatch, "");
    return false;
  }
  if (p->Token() != tokAssign) {
    AddErrorMessage("", ekAssignmentExpected, "");
    return false;
  }
  p->Next();
  std::unique_ptr<TPSValue> start = ReadExpression(block);
  if (!start) return false;
  if (p->Token() != tokTo && p->Token() != tokDownto) {
    AddErrorMessage("", ekToExpected, "");
    return false;
  }
  const bool down = p->Token() == tokDownto;
  p->Next();
  std::unique_ptr<TPSValue> final = ReadExpression(block);
  if (!final) return false;
  if (!loopType(final.get())) {
    AddErrorMessage("", ekTypeMismatch, "");
    return false;
  }
  if (p->Token() != tokDo) {
    AddErrorMessage("", ekDoExpected, "");
    return false;
  }
  p->Next();
  // Nothing is written for the start value until the whole header has been parsed. The final value
  // is evaluated after this assignment, so an expression that uses the loop variable sees its new
  // value.
  if (!WriteAssignment(block, var, start)) return false;
  uint32_t bodyStart;
  {
    auto flag = AllocStackVar(block, BooleanType);
    // The test comes before the body. "for i := 5 to 3" makes no pass and leaves i at 5, while
    // "for i := 1 to 3" makes three passes and ends with i at 4.
    const uint32_t top = CodePos(block);
    std::unique_ptr<TPSValue> flagRef = PS_LocalRef(flag.get());
    // The final value is read again before every pass.
    bool ok = PreWriteValue(block, var, nullptr);
    if (ok) ok = PreWriteValue(block, final, GetValueType(block, var.get()));
    if (ok) {
      BlockWriteByte(block, OpCompare);
      // The direction picks the comparison, with the loop variable as the left operand. The result
      // must be true while another pass is due, because the jump below leaves the loop on false.
      BlockWriteByte(block, down ? 0 : 1);
      ok = WriteOperand(block, flagRef.get(), false) && WriteOperand(block, var.get(), true) &&
           WriteOperand(block, final.get(), true);
      if (!ok) AddErrorMessage("", ekTypeMismatch, "");
      // Released in the reverse order of preparation and before the exit jump, so any cleanup code
      // runs whether or not the loop goes on.
      AfterWriteValue(block, final);
    }
    AfterWriteValue(block, var);
    if (!ok) return false;
    BlockWriteByte(block, OpJumpIfFalse);
    BlockWriteLong(block, kJumpPlaceholder);
    WriteOperand(block, flag.get(), false);
    const uint32_t exitJump = CodePos(block);
    bodyStart = exitJump;
    TLoopScope<TJumpContext> loop(jumps_);
    if (!CompileSubBlock(block, bkOneLiner)) return false;
    // A continue must land on the step. Going to the top instead would repeat the pass with an
    // unchanged variable.
    const uint32_t continueTarget = CodePos(block);
    // The variable is prepared again because the preparation made for the test has already been
    // released.
    if (!PreWriteValue(block, var, nullptr)) return false;
    BlockWriteByte(block, down ? OpDecrement : OpIncrement);
    WriteOperand(block, var.get(), false);
    AfterWriteValue(block, var);
    BlockWriteByte(block, OpJump);
    BlockWriteLong(block, static_cast<int32_t>(top - (CodePos(block) + 4)));
    const uint32_t end = CodePos(block);
    block->Proc->Data.replace(exitJump - 9, 4, IntToBytes(static_cast<int32_t>(end - exitJump)));
    for (uint32_t b : loop.breaks) PatchJump(block, b, end);
    for (uint32_t c : loop.continues) PatchJump(block, c, continueTarget);
  }
  return CheckStatementJumps(block, bodyStart, CodePos(block) - 1);
}

// ---------------------------------------------------------------------------
// CASE.

bool TPSPascalCompiler::CompileCase(TPSBlockInfo* block) {
  TPSPascalParser* p = parser_;
  WriteLineInfo(block);
  p->Next();
  std::unique_ptr<TPSValue> selector = ReadExpression(block);
  if (!selector) return false;
  if (p->Token() != tokOf) {
    AddErrorMessage("", ekOfExpected, "");
    return false;
  }
  p->Next();
  TPSType* selectorType = GetValueType(block, selector.get());
  if (!selectorType) {
    AddErrorMessage("", ekTypeMismatch, "");
    return false;
  }
  uint32_t armStart;
  {
    // The selector is stored once and every label is compared with this copy, so a call used as
    // selector runs a single time.
    auto sel = AllocStackVar(block, selectorType);
    {
      std::unique_ptr<TPSValue> ref = PS_LocalRef(sel.get());
      if (!WriteAssignment(block, ref, selector)) return false;
    }
    auto flag = AllocStackVar(block, BooleanType);
    // Both temporaries are on the stack from here on. Jumps recorded at or after this position
    // come from inside the CASE, which the rewriting at the end relies on.
    armStart = CodePos(block);
    // Lowers the depth on every way out, including errors in an arm. The increment follows at once
    // with no return in between.
    struct TCaseDepth {
      TJumpContext& ctx;
      ~TCaseDepth() { --ctx.CaseDepth; }
    } depth{jumps_};
    ++jumps_.CaseDepth;
    std::vector<uint32_t> toEnd;
    TPSType* boolean = MarkTypeUsed(BooleanType);
    // Builds a comparison node as if it had been parsed. The position is copied from the left
    // operand before that operand is moved into the node.
    auto compare = [&](TPSBinaryOperator op, std::unique_ptr<TPSValue> left,
                       std::unique_ptr<TPSValue> right) {
      auto node = std::make_unique<TPSBinValueOp>();
      node->Pos = left->Pos;
      node->Row = left->Row;
      node->Col = left->Col;
      node->Operator = op;
      node->aType = boolean;
      node->Val1 = std::move(left);
      node->Val2 = std::move(right);
      return node;
    };
    while (p->Token() != tokEnd) {
      if (p->Token() == tokElse) {
        p->Next();
        // The ELSE part is a single statement with an optional semicolon and must be the last part
        // before END. It needs no jump because it already runs into the end.
        if (!CompileSubBlock(block, bkOneLiner)) return false;
        if (p->Token() == tokSemicolon) p->Next();
        if (p->Token() != tokEnd) {
          AddErrorMessage("", ekEndExpected, "");
          return false;
        }
        break;
      }
      std::unique_ptr<TPSValue> cond;
      // The labels of an arm are joined into one condition. "1, 3..5:" becomes (1 = sel) or ((sel
      // >= 3) and (sel <= 5)), so the arm needs just one test and one jump.
      for (;;) {
        std::unique_ptr<TPSValue> lo = ReadExpression(block);
        if (!lo) return false;
        std::unique_ptr<TPSValue> label;
        if (p->Token() == tokTwoDots) {
          p->Next();
          std::unique_ptr<TPSValue> hi = ReadExpression(block);
          if (!hi) return false;
          auto low = compare(boGreaterEqual, PS_LocalRef(sel.get()), std::move(lo));
          auto high = compare(boLessEqual, PS_LocalRef(sel.get()), std::move(hi));
          label = compare(boAnd, std::move(low), std::move(high));
        } else {
          label = compare(boEqual, std::move(lo), PS_LocalRef(sel.get()));
        }
        cond = cond ? compare(boOr, std::move(cond), std::move(label)) : std::move(label);
        if (p->Token() == tokColon) break;
        if (p->Token() != tokComma) {
          AddErrorMessage("", ekColonExpected, "");
          return false;
        }
        p->Next();
      }
      p->Next();  // the colon
      if (!WriteCondition(block, cond, flag)) return false;
      cond.reset();
      BlockWriteByte(block, OpJumpIfFalse);
      BlockWriteLong(block, kJumpPlaceholder);
      WriteOperand(block, flag.get(), false);
      const uint32_t nextArm = CodePos(block);
      // This kind accepts a following ELSE, so the last arm may be followed by the ELSE part of
      // the CASE without a semicolon.
      if (!CompileSubBlock(block, bkIfOneLiner)) return false;
      BlockWriteByte(block, OpJump);
      BlockWriteLong(block, kJumpPlaceholder);
      toEnd.push_back(CodePos(block));
      // A failed test lands behind the arm's closing jump, where the next arm, the ELSE part or
      // the end begins.
      block->Proc->Data.replace(nextArm - 9, 4,
                                IntToBytes(static_cast<int32_t>(CodePos(block) - nextArm)));
      if (p->Token() == tokSemicolon) p->Next();
    }
    p->Next();  // END
    for (uint32_t e : toEnd) PatchJump(block, e, CodePos(block));
  }
  // Jumps out of the loop taken inside this CASE take its two temporaries along.
  std::string& code = block->Proc->Data;
  // Outside a loop both lists are null. Inside a try part they are the lists of that part.
  for (std::vector<uint32_t>* list : {jumps_.Breaks, jumps_.Continues}) {
    if (!list) continue;
    // Each entry is the end of a five-byte jump, so its opcode sits at e - 5. A nested CASE
    // finishes first and has already changed its jumps to OpPop2Jump, so the outer one skips them;
    // their outer temporaries were popped explicitly.
    for (uint32_t e : *list)
      if (e >= armStart && e >= 5 && static_cast<uint8_t>(code[e - 5]) == OpJump)
        code[e - 5] = static_cast<char>(OpPop2Jump);
  }
  selector.reset();
  return CheckStatementJumps(block, armStart, CodePos(block) - 1);
}

// ---------------------------------------------------------------------------
// WITH.

bool TPSPascalCompiler::CompileWith(TPSBlockInfo* block) {
  TPSPascalParser* p = parser_;
  WriteLineInfo(block);
  // The body block is made before the values are read because it collects the WithList. It is held
  // by pointer so that it can be released before the final jump check.
  auto body = std::make_unique<TPSBlockInfo>(block);
  body->SubType = bkOneLiner;
  p->Next();
  int32_t held = 0;
  // Takes back exactly as many temporaries as were counted, even when a later value in the list
  // fails.
  struct THeld {
    TJumpContext& ctx;
    int32_t& n;
    ~THeld() { ctx.HeldTemps -= n; }
  } release{jumps_, held};
  for (;;) {
    // Read in the body block, so in "with a, b do" the name b is looked up with a already in the
    // WithList.
    std::unique_ptr<TPSValue> d = ReadIdentifierValue(body.get(), 0);
    if (!d) return false;
    TPSType* type = ResolveTypeLink(GetValueType(block, d.get()));
    const uint8_t code = CodeOfType(type);
    if (code != tcRecord && code != tcClass) {
      AddErrorMessage("", ekClassTypeExpected, "");
      return false;
    }
    std::unique_ptr<TPSValueAllocatedStackVar> temp;
    if (ValueCast<TPSValueVar>(d.get())) {
      // A variable is held by pointer rather than copied, so changes made in the body reach the
      // original.
      temp = AllocStackPointer(block, type);
      if (!PreWriteValue(block, d, nullptr)) return false;
      BlockWriteByte(block, OpSetPointer);
      WriteOperand(block, temp.get(), false);
      const bool ok = WriteOperand(block, d.get(), false);
      AfterWriteValue(block, d);
      if (!ok) {
        AddErrorMessage("", ekTypeMismatch, "");
        return false;
      }
    } else {
      // A value that is no variable (a call's result) is kept in a temporary
      // of its own for the body.
      temp = AllocStackVar(block, type);
      std::unique_ptr<TPSValue> ref = PS_LocalRef(temp.get());
      if (!WriteAssignment(block, ref, d)) return false;
    }
    auto rep = std::make_unique<TPSValueReplace>();
    // Both values now belong to the list entry, as the two Free flags say, and last as long as the
    // body block.
    rep->OldValue = d.release();
    rep->FreeOldValue = true;
    rep->NewValue = temp.release();
    rep->FreeNewValue = true;
    body->WithList.push_back(std::move(rep));
    ++held;
    // Raised once per value, so "with a, b do break" writes two pops before the jump.
    ++jumps_.HeldTemps;
    if (p->Token() == tokComma) {
      p->Next();
      continue;
    }
    if (p->Token() != tokDo) {
      AddErrorMessage("", ekDoExpected, "");
      return false;
    }
    p->Next();
    break;
  }
  const uint32_t bodyStart = CodePos(block);
  // CompileBlock is called directly because CompileSubBlock would create a block of its own around
  // this one.
  if (!CompileBlock(body.get())) return false;
  const uint32_t bodyEnd = CodePos(block);
  body.reset();
  // An empty body wrote no code, and bodyEnd - 1 would then lie below bodyStart.
  if (bodyEnd == bodyStart) return true;
  return CheckStatementJumps(block, bodyStart, bodyEnd - 1);
}

// ---------------------------------------------------------------------------
// TRY.

bool TPSPascalCompiler::CompileTry(TPSBlockInfo* block) {
  TPSPascalParser* p = parser_;
  p->Next();
  // Inside a loop a break or continue leaves each part through its end, so
  // that the finally parts run; a temporary pushed before the frame tells
  // after END where to go on (1 break, 2 continue).
  const bool inLoop = jumps_.Breaks != nullptr;
  std::unique_ptr<TPSValueAllocatedStackVar> pending;
  std::unique_ptr<TPSValue> pendingRef;
  struct THeld {
    TJumpContext& ctx;
    bool on;
    ~THeld() {
      if (on) --ctx.HeldTemps;
    }
  } held{jumps_, inLoop};
  if (inLoop) {
    // No zero is stored here, so the test after END counts on a fresh temporary reading as zero.
    pending = AllocStackVar(block, FindBaseType(tcU8));
    pendingRef = PS_LocalRef(pending.get());
    // Counted as held so that the final jump after END, written in the enclosing context, also
    // pops this temporary.
    ++jumps_.HeldTemps;
  }
  BlockWriteByte(block, OpPushExceptionFrame);
  const uint32_t frame = CodePos(block);
  // Four offset words, with -1 for a part that is absent: 0 is FINALLY, 1 EXCEPT, 2 a FINALLY
  // after EXCEPT, and 3 the end of the statement.
  for (int i = 0; i < 4; ++i) BlockWriteLong(block, -1);
  bool usedBreak = false;
  bool usedContinue = false;
  // Offsets count from behind the four words. With frame at 101 they end at 117, so a part that
  // starts at 150 is stored as 33.
  auto setWord = [&](int word) {
    block->Proc->Data.replace(frame + 4 * word, 4,
                              IntToBytes(static_cast<int32_t>(CodePos(block) - (frame + 16))));
  };
  auto part = [&](TPSBlockKind kind, uint8_t exBlock, bool check) {
    const uint32_t start = CodePos(block);
    {
      TJumpContext saved = jumps_;
      struct TRestore {
        TJumpContext& ctx;
        TJumpContext saved;
        ~TRestore() { ctx = saved; }
      } restore{jumps_, saved};
      std::vector<uint32_t> breaks, continues;
      // Each part collects its own jumps and starts its pop counts at zero, so a jump removes only
      // what was pushed within the part. Outside a loop the context stays as it was.
      if (inLoop) {
        jumps_ = TJumpContext();
        jumps_.Breaks = &breaks;
        jumps_.Continues = &continues;
        jumps_.Pending = pendingRef.get();
      }
      if (!CompileSubBlock(block, kind)) return false;
      // The jumps land in front of the opcode that closes the part, so a break still leaves
      // through the exception frame and does not bypass it.
      for (uint32_t e : breaks) PatchJump(block, e, CodePos(block));
      for (uint32_t e : continues) PatchJump(block, e, CodePos(block));
      usedBreak = usedBreak || !breaks.empty();
      usedContinue = usedContinue || !continues.empty();
    }
    const uint32_t end = CodePos(block);
    if (check) {
      // For the try part the range starts within the frame words and reaches over the two closing
      // bytes, which are written only after this check.
      if (!CheckStatementJumps(block, kind == bkTry ? frame + 1 : start, end + (kind == bkTry ? 1 : 0)))
        return false;
    }
    BlockWriteByte(block, OpPopExceptionFrame);
    BlockWriteByte(block, exBlock);
    return true;
  };
  if (!part(bkTry, ExBlockTry, true)) return false;
  auto expectEnd = [&]() {
    if (p->Token() != tokEnd) {
      AddErrorMessage("", ekEndExpected, "");
      return false;
    }
    return true;
  };
  if (p->Token() == tokExcept) {
    setWord(1);
    p->Next();
    if (!part(bkTryEnd, ExBlockExcept, true)) return false;
    // Either order of EXCEPT and FINALLY is accepted with one of each. A FINALLY in second place
    // gets its own word and its own closing code.
    if (p->Token() == tokFinally) {
      setWord(2);
      p->Next();
      if (!part(bkTryEnd, ExBlockSecondFinally, true) || !expectEnd()) return false;
    } else if (!expectEnd()) {
      return false;
    }
  } else if (p->Token() == tokFinally) {
    setWord(0);
    p->Next();
    if (!part(bkTryEnd, ExBlockFinally, true)) return false;
    if (p->Token() == tokExcept) {
      setWord(1);
      p->Next();
      if (!part(bkTryEnd, ExBlockExcept, true) || !expectEnd()) return false;
    } else if (!expectEnd()) {
      return false;
    }
  } else if (!expectEnd()) {
    return false;
  }
  p->Next();
  setWord(3);
  if (inLoop && (usedBreak || usedContinue)) {
    // Nothing pending: go on after the statement.
    BlockWriteByte(block, OpSetFlag);
    // With the byte 1 the flag is set when the temporary is zero, so the jump below is taken when
    // no break or continue was recorded.
    WriteOperand(block, pendingRef.get(), false);
    BlockWriteByte(block, 1);
    BlockWriteByte(block, OpJumpIfFlag);
    BlockWriteLong(block, kJumpPlaceholder);
    const uint32_t none = CodePos(block);
    uint32_t toContinue = 0;
    // Only needed when both occur. The decrement turns 1 into 0 and 2 into 1; the byte 0 then sets
    // the flag for a nonzero value, so a continue jumps on and a break falls through.
    if (usedBreak && usedContinue) {
      BlockWriteByte(block, OpDecrement);
      WriteOperand(block, pendingRef.get(), false);
      BlockWriteByte(block, OpSetFlag);
      WriteOperand(block, pendingRef.get(), false);
      BlockWriteByte(block, 0);
      BlockWriteByte(block, OpJumpIfFlag);
      BlockWriteLong(block, kJumpPlaceholder);
      toContinue = CodePos(block);
    }
    // The enclosing context is back in force here. If this TRY lies in a part of another one, the
    // jump records itself there and leaves that part in the same way.
    if (usedBreak) EmitLeavingJump(block, true);
    if (toContinue) PatchJump(block, toContinue, CodePos(block));
    if (usedContinue) EmitLeavingJump(block, false);
    PatchJump(block, none, CodePos(block));
  }
  // The reference goes before the temporary it refers to.
  pendingRef.reset();
  pending.reset();
  return true;
}

// ---------------------------------------------------------------------------
// GOTO and the checks of jumps.

bool TPSPascalCompiler::CompileGoto(TPSBlockInfo* block) {
  TPSPascalParser* p = parser_;
  WriteLineInfo(block);
  p->Next();
  if (p->Token() != tokIdentifier) {
    AddErrorMessage("", ekIdentifierExpected, "");
    return false;
  }
  // The label must already be known to the procedure, but its position may still be open.
  if (block->Proc->FindLabel(p->TokenText()) < 0) {
    AddErrorMessage("", ekUnknownIdentifier, p->RawText());
    return false;
  }
  // Copied because Next moves the parser on from this token.
  const std::string name = p->TokenText();
  p->Next();
  BlockWriteByte(block, OpJump);
  BlockWriteLong(block, kJumpPlaceholder);
  // The entry holds the end of the jump's offset word followed by the label name. The name is
  // needed because the label may not have a position yet, and the offset stays a placeholder here.
  block->Proc->Gotos.Add(IntToBytes(static_cast<int32_t>(CodePos(block))) + name);
  return true;
}

// Returns true when an invalid jump was found and reported, the opposite of the compile methods.
bool TPSPascalCompiler::CheckJumpsInRange(TPSInternalProcedure* proc, uint32_t first,
                                          uint32_t last) {
  // 0xFFFFFFFF stands for a label without a position and counts as outside every range. Both
  // bounds are inclusive.
  auto inside = [&](uint32_t pos) { return pos != 0xFFFFFFFFu && pos >= first && pos <= last; };
  for (int32_t i = 0; i < proc->Gotos.Count(); ++i) {
    const std::string g = proc->Gotos.Get(i);
    const int32_t label = proc->FindLabel(g.substr(4));
    if (label < 0) continue;
    const uint32_t target = ReadWord(proc->Labels.Get(label), 0);
    // Jumps into and out of the statement are both refused. For a range of 40 to 90, a goto at 60
    // may reach a label at 45 but not one at 120, nor one that has no position yet.
    if (inside(ReadWord(g, 0)) != inside(target)) {
      AddErrorMessage("", ekInvalidJump, "");
      return true;
    }
  }
  return false;
}

bool TPSPascalCompiler::CheckStatementJumps(TPSBlockInfo* block, uint32_t first, uint32_t last) {
  // Only gotos compiled so far are in the list, so the range is also kept with the procedure for
  // those that come later.
  block->Proc->JumpRanges.emplace_back(first, last);
  return !CheckJumpsInRange(block->Proc, first, last);
}

}  // namespace quarn
