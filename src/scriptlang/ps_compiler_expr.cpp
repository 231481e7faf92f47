// Expressions: the four precedence levels, literals, intrinsics, bracket
// constructors, the result types of the operators and constant folding.
#include "scriptlang/ps_compiler.h"

namespace quarn {

namespace {

// A null type maps to 0, so the callers below can compare type codes without testing the pointer
// first.
uint8_t CodeOfType(const TPSType* t) { return t ? t->TypeCode : 0; }

bool IsVariantCode(uint8_t c) { return c == tcVariant || c == tcNotificationVariant; }

bool IsTextCode(uint8_t c) {
  return c == tcString || c == tcChar || c == tcWideString || c == tcWideChar ||
         c == tcUnicodeString;
}

// Stamps the node with the parser's current token, so it has to be called before Next(). The three
// precedence loops rely on this to place the node at the operator rather than at the right
// operand.
template <typename T>
std::unique_ptr<T> NodeAt(const TPSPascalParser* parser) {
  auto node = std::make_unique<T>();
  node->SetParserPos(parser);
  return node;
}

// Null in gives null out, so a literal reader that fails turns into a failed expression without a
// check at each caller. The position is passed in because the literal's token has usually been
// consumed by then.
std::unique_ptr<TPSValue> ConstantNode(std::unique_ptr<TPSConstValue> value, int32_t pos,
                                       int32_t row, int32_t col) {
  if (!value) return nullptr;
  auto node = std::make_unique<TPSValueData>();
  node->Pos = pos;
  node->Row = row;
  node->Col = col;
  node->Data = std::move(value);
  return node;
}

// The node keeps ownership of the returned value. FoldConstants writes through this pointer to
// change a constant in place, so it must not be used once the node is gone.
TPSConstValue* ConstantOf(TPSValue* v) {
  auto* d = ValueCast<TPSValueData>(v);
  return d ? d->Data.get() : nullptr;
}

}  // namespace

// Each successful call must be paired with one LeaveNesting. On failure the counter is restored
// here, so the caller must not leave again. Nested operands all come back through ReadFactor,
// which is why counting there bounds the depth of the recursion.
bool TPSPascalCompiler::EnterNesting() {
  if (++nesting_ > kMaxNesting) {
    --nesting_;
    AddErrorMessage("", ekCustomError, "Nesting too deep");
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Precedence levels.

std::unique_ptr<TPSValue> TPSPascalCompiler::ReadExpression(TPSBlockInfo* block) {
  // Folding runs last, over the finished tree, because it may replace the root node. The inner
  // levels return unfolded nodes, and a null result from a step ends the read.
  std::unique_ptr<TPSValue> node = ReadRelation(block);
  if (!node) return nullptr;
  if (!ReadSelectorChain(block, node, false)) return nullptr;
  if (!FoldConstants(block, node)) return nullptr;
  return node;
}

namespace {

// When this returns false, op is left unset. The loops read it only after a true result, and the
// same holds for the two tables below.
bool RelationOperator(TPSToken t, TPSBinaryOperator& op) {
  switch (t) {
    case tokEqual: op = boEqual; return true;
    case tokNotEqual: op = boNotEqual; return true;
    case tokGreater: op = boGreater; return true;
    case tokGreaterEqual: op = boGreaterEqual; return true;
    case tokLess: op = boLess; return true;
    case tokLessEqual: op = boLessEqual; return true;
    case tokIn: op = boIn; return true;
    case tokIs: op = boIs; return true;
    default: return false;
  }
}

bool SumOperator(TPSToken t, TPSBinaryOperator& op) {
  switch (t) {
    case tokPlus: op = boAdd; return true;
    case tokMinus: op = boSub; return true;
    case tokOr: op = boOr; return true;
    case tokXor: op = boXor; return true;
    default: return false;
  }
}

// And binds as tightly as the multiplication sign, so a = 1 and b = 2 groups as (a = (1 and b)) =
// 2. Conditions joined by and need their own parentheses.
bool TermOperator(TPSToken t, TPSBinaryOperator& op) {
  switch (t) {
    case tokStar: op = boMul; return true;
    case tokSlash: op = boDiv; return true;
    case tokDiv: op = boIntDiv; return true;
    case tokMod: op = boMod; return true;
    case tokAnd: op = boAnd; return true;
    case tokShl: op = boShl; return true;
    case tokShr: op = boShr; return true;
    case tokAs: op = boAs; return true;
    default: return false;
  }
}

}  // namespace

// Operators of one level group to the left: each finished node becomes the left operand of the
// next round, so a = b = c is read as (a = b) = c. ReadSum and ReadTerm use the same loop.
std::unique_ptr<TPSValue> TPSPascalCompiler::ReadRelation(TPSBlockInfo* block) {
  std::unique_ptr<TPSValue> left = ReadSum(block);
  TPSBinaryOperator op;
  while (left && RelationOperator(parser_->Token(), op)) {
    auto node = NodeAt<TPSBinValueOp>(parser_);
    parser_->Next();
    std::unique_ptr<TPSValue> right = ReadSum(block);
    if (!right) return nullptr;
    node->Operator = op;
    // The type is worked out while both operands are still held locally; after the moves below,
    // left and right are empty.
    node->aType = BinaryResultType(block, left.get(), right.get(), op);
    // A null type means that the operator does not accept this pair. The error is placed at the
    // operator, since the parser already stands behind the right operand.
    if (!node->aType) {
      AddErrorMessageAt("", ekTypeMismatch, "", node->Pos, node->Row, node->Col);
      return nullptr;
    }
    node->Val1 = std::move(left);
    node->Val2 = std::move(right);
    left = std::move(node);
  }
  return left;
}

std::unique_ptr<TPSValue> TPSPascalCompiler::ReadSum(TPSBlockInfo* block) {
  std::unique_ptr<TPSValue> left = ReadTerm(block);
  TPSBinaryOperator op;
  // Grouping to the left matters for subtraction: 10 - 3 - 2 becomes (10 - 3) - 2, which is 5, and
  // not 10 - (3 - 2), which is 9.
  while (left && SumOperator(parser_->Token(), op)) {
    auto node = NodeAt<TPSBinValueOp>(parser_);
    parser_->Next();
    std::unique_ptr<TPSValue> right = ReadTerm(block);
    if (!right) return nullptr;
    node->Operator = op;
    node->aType = BinaryResultType(block, left.get(), right.get(), op);
    if (!node->aType) {
      AddErrorMessageAt("", ekTypeMismatch, "", node->Pos, node->Row, node->Col);
      return nullptr;
    }
    node->Val1 = std::move(left);
    node->Val2 = std::move(right);
    left = std::move(node);
  }
  return left;
}

std::unique_ptr<TPSValue> TPSPascalCompiler::ReadTerm(TPSBlockInfo* block) {
  std::unique_ptr<TPSValue> left = ReadFactor(block);
  TPSBinaryOperator op;
  while (left && TermOperator(parser_->Token(), op)) {
    auto node = NodeAt<TPSBinValueOp>(parser_);
    parser_->Next();
    std::unique_ptr<TPSValue> right = ReadFactor(block);
    if (!right) return nullptr;
    TPSConstValue* rc = ConstantOf(right.get());
    // Only a type constant on the right takes this path. The target type moves into the cast node,
    // the operator node merely lends its position, and the type constant is dropped at the end of
    // the round.
    if (op == boAs && rc && CodeOfType(rc->FType) == tcType) {
      // A cast to a named type: no operator node.
      auto cast = std::make_unique<TPSUnValueOp>();
      cast->Pos = node->Pos;
      cast->Row = node->Row;
      cast->Col = node->Col;
      cast->Operator = uoCast;
      cast->aType = MarkTypeUsed(rc->TypeValue);
      cast->Val1 = std::move(left);
      left = std::move(cast);
      // The cast is now the left operand, so operators that follow it on the same level still
      // apply to its result.
      continue;
    }
    node->Operator = op;
    node->aType = BinaryResultType(block, left.get(), right.get(), op);
    if (!node->aType) {
      AddErrorMessageAt("", ekTypeMismatch, "", node->Pos, node->Row, node->Col);
      return nullptr;
    }
    node->Val1 = std::move(left);
    node->Val2 = std::move(right);
    left = std::move(node);
  }
  return left;
}

std::unique_ptr<TPSValue> TPSPascalCompiler::ReadFactor(TPSBlockInfo* block) {
  if (!EnterNesting()) return nullptr;
  // Gives the nesting level back on every return below, including the error paths. It is
  // constructed only after EnterNesting has succeeded, which keeps the counter balanced.
  struct TLeave {
    TPSPascalCompiler* c;
    ~TLeave() { c->LeaveNesting(); }
  } leave{this};
  TPSPascalParser* p = parser_;
  // Captured before any token is consumed, because most branches build their node only after
  // reading operands and would otherwise record a later position.
  const int32_t pos = p->TokenPos();
  const int32_t row = p->Row();
  const int32_t col = p->Column();
  // Both helpers consume the parenthesis only if it is there; on an error the parser stays on the
  // unexpected token.
  auto closeRound = [&]() {
    if (p->Token() != tokCloseRound) {
      AddErrorMessage("", ekCloseRoundExpected, "");
      return false;
    }
    p->Next();
    return true;
  };
  auto openRound = [&]() {
    if (p->Token() != tokOpenRound) {
      AddErrorMessage("", ekOpenRoundExpected, "");
      return false;
    }
    p->Next();
    return true;
  };
  switch (p->Token()) {
    case tokIdentifier: {
      const std::string name = p->TokenText();
      // No call is made for these two. Succ(x) becomes x + 1 and Pred(x) becomes x - 1, and the
      // node takes the type of x directly instead of asking BinaryResultType, so an enum argument
      // gives an enum result.
      if (name == "SUCC" || name == "PRED") {
        p->Next();
        if (!openRound()) return nullptr;
        std::unique_ptr<TPSValue> x = ReadRelation(block);
        if (!x) return nullptr;
        TPSType* t = GetValueType(block, x.get());
        if (!t || (!IsIntegerType(t->TypeCode) && t->TypeCode != tcEnum)) {
          AddErrorMessage("", ekTypeMismatch, "");
          return nullptr;
        }
        if (!closeRound()) return nullptr;
        auto node = std::make_unique<TPSBinValueOp>();
        node->Pos = pos;
        node->Row = row;
        node->Col = col;
        node->Operator = name == "SUCC" ? boAdd : boSub;
        node->aType = t;
        auto one = NewConstValue(FindBaseType(tcS32));
        one->Int = 1;
        node->Val1 = std::move(x);
        node->Val2 = ConstantNode(std::move(one), pos, row, col);
        return node;
      }
      if (name == "ASSIGNED") {
        p->Next();
        if (!openRound()) return nullptr;
        // The argument is read as an identifier value, not as a general expression, so Assigned(a
        // + b) stops at the plus sign when the closing parenthesis is checked.
        std::unique_ptr<TPSValue> x = ReadIdentifierValue(block, 0);
        if (!x) return nullptr;
        const uint8_t code = CodeOfType(GetValueType(block, x.get()));
        if (code != tcClass && code != tcInterface && code != tcPChar && code != tcString) {
          AddErrorMessage("", ekTypeMismatch, "");
          return nullptr;
        }
        if (!closeRound()) return nullptr;
        // The procedure is looked up under a name starting with an exclamation mark, which a
        // Pascal identifier cannot spell.
        const int32_t no = FindProc("!ASSIGNED");
        if (no < 0) {
          AddErrorMessage("", ekUnknownIdentifier, "Assigned");
          return nullptr;
        }
        auto call = std::make_unique<TPSValueProcNo>();
        call->Pos = pos;
        call->Row = row;
        call->Col = col;
        call->ProcNo = static_cast<uint32_t>(no);
        call->ResultType = MarkTypeUsed(BooleanType);
        TPSParameter* arg = call->Parameters->Add();
        // Has to come before the move into arg->Val, which leaves x empty.
        arg->ExpectedType = GetValueType(block, x.get());
        arg->ParamMode = modeIn;
        arg->Val = std::move(x);
        return call;
      }
      return ReadIdentifierValue(block, 0);
    }
    case tokOpenRound: {
      p->Next();
      // Parentheses leave no node of their own; they only restart at the lowest precedence level.
      // Folding is left to the ReadExpression call that encloses them.
      std::unique_ptr<TPSValue> inner = ReadRelation(block);
      if (!inner || !closeRound()) return nullptr;
      return inner;
    }
    case tokOpenSquare: {
      p->Next();
      auto arr = std::make_unique<TPSValueArray>();
      arr->Pos = pos;
      arr->Row = row;
      arr->Col = col;
      if (p->Token() == tokCloseSquare) {
        p->Next();
        return arr;
      }
      for (;;) {
        std::unique_ptr<TPSValue> item = ReadRelation(block);
        // Items are folded here because FoldConstants descends into unary and binary nodes only
        // and would not reach inside an array node later.
        if (!item || !FoldConstants(block, item)) return nullptr;
        arr->Items.push_back(std::move(item));
        if (p->Token() == tokCloseSquare) {
          p->Next();
          return arr;
        }
        // A comma must be followed by another item: [1, 2] gives two items, while [1, ] fails
        // because ReadFactor finds no operand at the closing bracket.
        if (p->Token() != tokComma) {
          AddErrorMessage("", ekCloseSquareExpected, "");
          return nullptr;
        }
        p->Next();
      }
    }
    // A leading plus adds no node and takes a whole term, just as the minus below does.
    case tokPlus:
      p->Next();
      return ReadTerm(block);
    case tokMinus:
    case tokNot: {
      const bool minus = p->Token() == tokMinus;
      p->Next();
      // Minus covers the whole term, while not covers a single factor. So -7 mod 4 is -(7 mod 4),
      // which is -3, and not a and b is (not a) and b.
      std::unique_ptr<TPSValue> operand = minus ? ReadTerm(block) : ReadFactor(block);
      if (!operand) return nullptr;
      auto node = std::make_unique<TPSUnValueOp>();
      node->Pos = pos;
      node->Row = row;
      node->Col = col;
      node->Operator = minus ? uoMinus : uoNot;
      node->aType = GetValueType(block, operand.get());
      node->Val1 = std::move(operand);
      return node;
    }
    case tokInteger:
    case tokHexInteger: {
      auto value = ReadIntegerConstant(p->TokenText());
      p->Next();
      return ConstantNode(std::move(value), pos, row, col);
    }
    case tokReal: {
      auto value = ReadRealLiteral(p->TokenText());
      p->Next();
      return ConstantNode(std::move(value), pos, row, col);
    }
    case tokString:
    case tokChar:
      // The reader gets the parser itself instead of the token text, and there is no Next() here,
      // so moving past the literal is left to it.
      return ConstantNode(ReadStringConstant(p), pos, row, col);
    case tokAddressOf: {
      p->Next();
      if (p->Token() != tokIdentifier) {
        AddErrorMessage("", ekIdentifierExpected, "");
        return nullptr;
      }
      const int32_t no = FindProc(p->TokenText());
      // The index is tested before it is used on Procs. Only a TPSInternalProcedure can have its
      // address taken; other procedures get the same error as an unknown name. The token is not
      // yet consumed, so RawText still names the identifier.
      if (no < 0 || !dynamic_cast<TPSInternalProcedure*>(Procs[no].get())) {
        AddErrorMessage("", ekUnknownIdentifier, p->RawText());
        return nullptr;
      }
      p->Next();
      auto node = std::make_unique<TPSValueProcPtr>();
      node->Pos = pos;
      node->Row = row;
      node->Col = col;
      node->ProcNo = static_cast<uint32_t>(no);
      return node;
    }
    case tokChr:
    case tokOrd: {
      const bool chr = p->Token() == tokChr;
      p->Next();
      if (!openRound()) return nullptr;
      std::unique_ptr<TPSValue> x = ReadRelation(block);
      if (!x || !closeRound()) return nullptr;
      const uint8_t code = CodeOfType(GetValueType(block, x.get()));
      // Chr takes integers only. Ord also takes both character types and enums.
      const bool fits = chr ? IsIntegerType(code)
                            : (IsIntegerType(code) || code == tcChar || code == tcWideChar ||
                               code == tcEnum);
      if (!fits) {
        AddErrorMessage("", ekTypeMismatch, "");
        return nullptr;
      }
      auto node = std::make_unique<TPSUnValueOp>();
      node->Pos = pos;
      node->Row = row;
      node->Col = col;
      // Both intrinsics are plain casts, to tcChar or to tcU32. With a constant operand
      // FoldConstants computes them at compile time, so Chr(65) ends up as a character constant
      // with the value 65.
      node->Operator = uoCast;
      node->aType = FindBaseType(chr ? tcChar : tcU32);
      node->Val1 = std::move(x);
      return node;
    }
    case tokNil: {
      p->Next();
      auto node = std::make_unique<TPSValueNil>();
      node->Pos = pos;
      node->Row = row;
      node->Col = col;
      return node;
    }
    default:
      AddErrorMessage("", ekSyntaxError, "");
      return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Operator result types.

TPSType* TPSPascalCompiler::BinaryResultType(TPSBlockInfo* block, TPSValue* left, TPSValue* right,
                                             TPSBinaryOperator op) {
  // Links are resolved first, because the tests below compare type pointers, and an alias must
  // compare equal to the type it stands for. Null means the operator does not accept the pair;
  // reporting that is up to the caller.
  TPSType* l = ResolveTypeLink(GetValueType(block, left));
  TPSType* r = ResolveTypeLink(GetValueType(block, right));
  const bool leftNil = ValueCast<TPSValueNil>(left) != nullptr;
  const bool rightNil = ValueCast<TPSValueNil>(right) != nullptr;
  if (!l || !r) {
    // A missing type is tolerated on one side only, and only when nil is one of the operands. The
    // typed side must then be of a kind listed below; two untyped operands are refused.
    if ((!leftNil && !rightNil) || (!l && !r)) return nullptr;
    const uint8_t c = CodeOfType(l ? l : r);
    if (c == tcPChar || c == tcString || c == tcClass || c == tcInterface || c == tcProcPtr)
      return MarkTypeUsed(BooleanType);
    return nullptr;
  }
  const uint8_t lc = l->TypeCode;
  const uint8_t rc = r->TypeCode;
  // Two sets match only if they share the same resolved type object; an equal element type is not
  // enough.
  const bool sameSet = lc == tcSet && l == r;
  const bool lVar = IsVariantCode(lc);
  const bool rVar = IsVariantCode(rc);
  const bool bothInt = IsIntegerType(lc) && IsIntegerType(rc);
  const bool bothNum = IsNumericType(lc) && IsNumericType(rc);
  auto named = [](const TPSType* t, const char* name) { return t->Name == name; };
  TPSType* boolean = MarkTypeUsed(BooleanType);
  auto addable = [&](uint8_t c) {
    return IsVariantCode(c) || c == tcString || c == tcWideString || c == tcUnicodeString ||
           c == tcWideChar || c == tcPChar || c == tcChar || IsNumericType(c);
  };
  switch (op) {
    case boAdd: {
      // The order of these tests decides the result. A variant on either side wins over the
      // numeric and text rules that follow.
      if (lVar && addable(rc)) return l;
      if (rVar && addable(lc)) return r;
      if (sameSet) return l;
      // Two integers take the left type, so Byte + Integer is a Byte and Integer + Byte an
      // Integer. In a mix with a real, the real type wins: Integer + Double is a Double. Two reals
      // take the left type.
      if (bothInt) return l;
      if (bothNum) return IsRealType(lc) ? l : r;
      if (lc == tcSet && named(r, "TVARIANTARRAY")) return l;
      if (rc == tcSet && named(l, "TVARIANTARRAY")) return r;
      auto narrow = [](uint8_t c) { return c == tcPChar || c == tcString || c == tcChar; };
      // Tested before the wider text rule, so Char + Char gives a String, while Char + WideChar
      // falls through to UnicodeString.
      if (narrow(lc) && narrow(rc)) return FindBaseType(tcString);
      auto text = [](uint8_t c) { return c == tcPChar || IsTextCode(c); };
      if (text(lc) && text(rc)) return FindBaseType(tcUnicodeString);
      return nullptr;
    }
    case boSub:
    case boMul:
    case boDiv:
    case boIntDiv:
      if (lVar && (rVar || IsNumericType(rc))) return l;
      // Sets allow only difference and intersection here. Against a TVARIANTARRAY operand the
      // result has the set's type, whichever side the set is on.
      if (op == boSub || op == boMul) {
        if (sameSet) return l;
        if (lc == tcSet && named(r, "TVARIANTARRAY")) return l;
        if (rc == tcSet && named(l, "TVARIANTARRAY")) return r;
      }
      if (rVar && (lVar || IsNumericType(lc))) return r;
      // The slash gives Extended even for two integers, whereas div keeps the left integer type.
      // Integer pairs have left by this point, so div with a real operand, as in 7.5 div 2, is
      // refused below.
      if (bothInt) return op == boDiv ? FindBaseType(tcExtended) : l;
      if (bothNum) {
        if (op == boIntDiv) return nullptr;
        return IsRealType(lc) ? l : r;
      }
      return nullptr;
    case boMod:
    case boShl:
    case boShr:
    case boAnd:
    case boOr:
    case boXor:
      if (lVar && (rVar || IsIntegerType(rc))) return l;
      if (rVar && (lVar || IsIntegerType(lc))) return r;
      if (bothInt) return l;
      // Integer pairs have already returned as bitwise operations, so this is the logical form.
      // The left side must be Boolean and the right side the same type or a variant.
      if ((op == boAnd || op == boOr || op == boXor) && IsBooleanType(l) && (r == l || rVar)) {
        // Xor is left out because a constant on one side never settles its result.
        if (op != boXor) {
          // Constant Boolean operands: the first one found (left, then right) is named.
          const bool isAnd = op == boAnd;
          TPSValue* sides[2] = {left, right};
          for (int side = 0; side < 2; ++side) {
            // This runs during parsing, before folding, so only an operand that is already a
            // constant node counts. An operand such as not False is still an operator node and
            // gives no warning.
            TPSConstValue* k = ConstantOf(sides[side]);
            if (!k || !IsBooleanType(k->FType)) continue;
            const bool truth = k->Int != 0;
            TPSPascalCompilerWarning* w;
            // True for the neutral constants, True with and or False with or, where the operand
            // can be dropped. The other two settle the result: False and x is False, True or x is
            // True.
            if (isAnd == truth) {
              const char* text = isAnd ? (side == 0 ? "\"True and\"" : "\"and True\"")
                                       : (side == 0 ? "\"False or\"" : "\"or False\"");
              w = AddWarning(CurrentUnitName, wkNotNeeded, text);
            } else {
              w = AddWarning(CurrentUnitName, wkAlwaysEvaluatesTo, truth ? "True" : "False");
            }
            w->SetPositionValues(sides[side]->Pos, sides[side]->Row, sides[side]->Col);
            break;
          }
        }
        return l;
      }
      return nullptr;
    case boGreaterEqual:
    case boLessEqual:
    case boGreater:
    case boLess: {
      auto orderable = [](uint8_t c) {
        return IsVariantCode(c) || c == tcString || c == tcPChar || c == tcChar ||
               IsNumericType(c);
      };
      if ((lVar && orderable(rc)) || (rVar && orderable(lc))) return boolean;
      // For sets these two operators are the superset and subset tests; strict greater and less
      // have no set form and are refused.
      if (sameSet && (op == boGreaterEqual || op == boLessEqual)) return boolean;
      if (bothInt || bothNum) return boolean;
      if (IsTextCode(lc) && IsTextCode(rc)) return boolean;
      if (lVar || rVar) return boolean;
      return nullptr;
    }
    case boEqual:
    case boNotEqual: {
      auto orderable = [](uint8_t c) {
        return IsVariantCode(c) || c == tcString || c == tcPChar || c == tcChar ||
               IsNumericType(c);
      };
      if ((lVar && orderable(rc)) || (rVar && orderable(lc))) return boolean;
      if (sameSet || bothNum) return boolean;
      if (IsTextCode(lc) && IsTextCode(rc)) return boolean;
      if ((lc == tcSet && named(r, "TVARIANTARRAY")) || (rc == tcSet && named(l, "TVARIANTARRAY")))
        return boolean;
      if (lc == tcEnum && r == l) return boolean;
      // Two class operands may be of different classes. The remaining types, such as records, must
      // be the same type object unless one side is a variant.
      if (lc == tcClass && rc == tcClass) return boolean;
      if (l == r) return boolean;
      if (lVar || rVar) return boolean;
      return nullptr;
    }
    case boIn:
      if (named(r, "TVARIANTARRAY")) return boolean;
      // The element type is resolved as well, since l was already resolved and the two are
      // compared by pointer.
      if (rc == tcSet && ResolveTypeLink(static_cast<TPSSetType*>(r)->ElementType) == l)
        return boolean;
      return nullptr;
    case boIs:
      return rc == tcType ? boolean : nullptr;
    case boAs:
      if (rc == tcType) {
        // The target has to be a constant, because its TypeValue becomes the static type of the
        // result.
        TPSConstValue* k = ConstantOf(right);
        return k ? MarkTypeUsed(k->TypeValue) : nullptr;
      }
      return nullptr;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Constant folding.

bool TPSPascalCompiler::FoldConstants(TPSBlockInfo* block, std::unique_ptr<TPSValue>& node) {
  // The result is false only after an error; an expression that cannot be folded is left alone and
  // returns true. Operands come first, so 1 + 2 * 3 goes through 1 + 6 to 7. By contrast, x + 1 +
  // 2 stays as it is, because it groups as (x + 1) + 2 and its left side is not constant.
  if (auto* b = ValueCast<TPSBinValueOp>(node.get())) {
    if (!FoldConstants(block, b->Val1) || !FoldConstants(block, b->Val2)) return false;
    TPSConstValue* l = ConstantOf(b->Val1.get());
    TPSConstValue* r = ConstantOf(b->Val2.get());
    if (!l || !r) return true;
    // The left constant is passed last and receives the result, which is why Val1 is the node kept
    // below.
    if (!FoldBinaryConstant(true, b->Operator, *r, *l, b->Pos, b->Row, b->Col)) return false;
    // Val1 must be released before node.reset, which destroys b and everything it still owns. The
    // cast is valid because ConstantOf has already found a TPSValueData there.
    auto folded = static_cast<TPSValueData*>(b->Val1.release());
    folded->Pos = b->Pos;
    folded->Row = b->Row;
    folded->Col = b->Col;
    node.reset(folded);
    return true;
  }
  auto* u = ValueCast<TPSUnValueOp>(node.get());
  if (!u) return true;
  if (!FoldConstants(block, u->Val1)) return false;
  TPSConstValue* k = ConstantOf(u->Val1.get());
  if (!k) return true;
  const uint8_t code = CodeOfType(k->FType);
  auto mismatch = [&]() {
    AddErrorMessageAt("", ekTypeMismatch, "", u->Pos, u->Row, u->Col);
    return false;
  };
  bool ok = true;
  switch (u->Operator) {
    case uoNot:
      if (IsIntegerType(code)) {
        // The complement sets all the high bits of the 64-bit cell, so the value is cut back to
        // the width of its type: not 5 in an 8-bit type is 250.
        k->Int = PS_MaskToWidth(~k->Int, PS_IntCellWidth(code));
      } else if (IsBooleanType(k->FType)) {
        // Keeps only the lowest bit, so a Boolean stays 0 or 1.
        k->Int = (~k->Int) & 1;
      } else {
        return mismatch();
      }
      break;
    case uoMinus:
      if (IsIntegerType(code)) {
        k->Int = PS_MaskToWidth(0 - k->Int, PS_IntCellWidth(code));
      } else if (code == tcSingle) {
        k->Single = -k->Single;
      } else if (code == tcDouble) {
        k->Double = -k->Double;
      } else if (code == tcExtended) {
        k->Extended = -k->Extended;
      } else if (code == tcCurrency) {
        // Currency is held in the integer cell too, but it is negated at full width, without a
        // mask.
        k->Int = 0 - k->Int;
      } else {
        return mismatch();
      }
      break;
    case uoCast: {
      TPSType* target = ResolveTypeLink(u->aType);
      const uint8_t tc = CodeOfType(target);
      // Integer and Char are the only targets. A WideChar constant may become an integer but not a
      // Char, and a constant outside these pairs ends in a type mismatch instead of staying
      // unfolded.
      const bool targetOk = IsIntegerType(tc) || tc == tcChar;
      const bool sourceOk =
          IsIntegerType(code) || code == tcChar || (code == tcWideChar && tc != tcChar);
      if (!targetOk || !sourceOk) return mismatch();
      const int64_t number = GetInt64Value(*k, ok);
      // A cast changes the type, so it needs a new value; not and minus keep the type and reuse
      // the operand's constant.
      auto cast = NewConstValue(target);
      cast->Int = PS_MaskToWidth(static_cast<uint64_t>(number), PS_IntCellWidth(tc));
      // Built before node is assigned, because that assignment destroys u, whose position is read
      // here.
      auto data = ConstantNode(std::move(cast), u->Pos, u->Row, u->Col);
      node = std::move(data);
      return true;
    }
  }
  // The operand, already changed in place, takes the place of its operator. It is detached first,
  // since u is destroyed with the old node. Unlike a folded binary node, it keeps its own source
  // position.
  std::unique_ptr<TPSValue> operand = std::move(u->Val1);
  node = std::move(operand);
  return true;
}

}  // namespace quarn
