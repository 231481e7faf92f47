// Constant expressions (const sections, array bounds, attribute arguments)
// and attribute uses.
#include "scriptlang/ps_compiler.h"

namespace quarn {

namespace {

// Base of the expression tree nodes. The virtual destructor lets a TNode delete derived nodes, and
// it also makes dynamic_cast in Evaluate possible. The position is stored because folding runs
// after the parser has moved past the expression.
struct TConstOperation {
  virtual ~TConstOperation() = default;
  int32_t Pos = 0;
  int32_t Row = 0;
  int32_t Col = 0;
  void SetPos(const TPSPascalParser* p) {
    Pos = p->TokenPos();
    Row = p->Row();
    Col = p->Column();
  }
};

struct TConstData : TConstOperation {
  std::unique_ptr<TPSConstValue> Value;
};

struct TUnConstOperation : TConstOperation {
  TPSUnaryOperator Operator = uoNot;
  std::unique_ptr<TConstOperation> Val;
};

struct TBinConstOperation : TConstOperation {
  TPSBinaryOperator Operator = boAdd;
  std::unique_ptr<TConstOperation> Left;
  std::unique_ptr<TConstOperation> Right;
};

using TNode = std::unique_ptr<TConstOperation>;

// Recursive descent reader that first builds a tree and then folds it. Relation calls Sum, Sum
// calls Term and Term calls Factor, each level binding tighter than its caller. A null node means
// failure and is passed straight up.
class TConstExpressionReader {
 public:
  TConstExpressionReader(TPSPascalCompiler* c, TPSPascalParser* p) : c_(c), p_(p) {}

  // Comparisons bind loosest, so "a = 1 or b" reads as "a = (1 or b)". The loop makes operators of
  // equal rank group to the left.
  TNode Relation() {
    TNode left = Sum();
    for (;;) {
      if (!left) return nullptr;
      TPSBinaryOperator op;
      switch (p_->Token()) {
        case tokEqual: op = boEqual; break;
        case tokNotEqual: op = boNotEqual; break;
        case tokGreater: op = boGreater; break;
        case tokGreaterEqual: op = boGreaterEqual; break;
        case tokLess: op = boLess; break;
        case tokLessEqual: op = boLessEqual; break;
        default: return left;
      }
      left = Binary(std::move(left), op, &TConstExpressionReader::Sum);
    }
  }

  // Folds the tree bottom up and returns a value the caller owns, or null once any operand or
  // operation fails.
  std::unique_ptr<TPSConstValue> Evaluate(TConstOperation* node) {
    if (auto* d = dynamic_cast<TConstData*>(node)) {
      // Operators below change their operand in place, so the leaf hands out a copy and keeps its
      // own value intact.
      auto value = DuplicateConstValue(*d->Value);
      // A string leaf of exactly one character becomes a Char. Only leaves are converted; the
      // result of a folded operation keeps the type it was given.
      if (value->FType && value->FType->TypeCode == tcString && value->Str.size() == 1) {
        // Taken before the value is set up again as a Char. Going through unsigned char keeps high
        // codes positive, so byte 0xE9 gives 233 and not -23.
        unsigned char ch = static_cast<unsigned char>(value->Str[0]);
        InitConstValue(*value, c_->FindBaseType(tcChar));
        value->Int = ch;
      }
      return value;
    }
    if (auto* b = dynamic_cast<TBinConstOperation*>(node)) {
      auto left = Evaluate(b->Left.get());
      if (!left) return nullptr;
      auto right = Evaluate(b->Right.get());
      if (!right) return nullptr;
      // The right operand is passed before the left one, and the result is picked up from left.
      // The operator's own position goes along for error messages.
      if (!c_->FoldBinaryConstant(true, b->Operator, *right, *left, b->Pos, b->Row, b->Col))
        return nullptr;
      return left;
    }
    // The reader builds just three node kinds, so whatever is left here is unary. A new node kind
    // needs its own test above this cast.
    auto* u = static_cast<TUnConstOperation*>(node);
    auto value = Evaluate(u->Val.get());
    if (!value) return nullptr;
    const uint8_t code = value->FType ? value->FType->TypeCode : 0;
    bool ok = true;
    if (u->Operator == uoNot && IsIntegerType(code)) {
      // Bitwise complement: not 5 gives -6.
      SetConstInteger(*value, ~GetInt64Value(*value, ok));
      return value;
    }
    if (u->Operator == uoMinus) {
      if (IsIntegerType(code)) {
        // Negating as unsigned avoids signed overflow: the lowest int64 value wraps to itself,
        // where a plain minus would be undefined.
        SetConstInteger(*value, static_cast<int64_t>(0 - static_cast<uint64_t>(GetInt64Value(*value, ok))));
        return value;
      }
      switch (code) {
        case tcSingle:
          value->Single = -value->Single;
          return value;
        case tcDouble:
          value->Double = -value->Double;
          return value;
        case tcExtended:
          value->Extended = -value->Extended;
          return value;
        case tcCurrency:
          value->Int = 0 - value->Int;
          return value;
        default:
          break;
      }
    }
    // Reached when the operator does not fit the operand type, such as minus on a string. The
    // parser is already further on, so the node's stored position is used.
    c_->AddErrorMessageAt("", ekTypeMismatch, "", u->Pos, u->Row, u->Col);
    return nullptr;
  }

 private:
  using TLevel = TNode (TConstExpressionReader::*)();

  // Called with the parser on the operator, whose position must be saved before Next. The right
  // operand is read one level tighter, so it stops at the next operator of equal rank: 10 - 3 - 2
  // becomes (10 - 3) - 2, which is 5.
  TNode Binary(TNode left, TPSBinaryOperator op, TLevel next) {
    auto node = std::make_unique<TBinConstOperation>();
    node->SetPos(p_);
    node->Operator = op;
    p_->Next();
    node->Right = (this->*next)();
    if (!node->Right) return nullptr;
    node->Left = std::move(left);
    return node;
  }

  TNode Sum() {
    TNode left = Term();
    for (;;) {
      if (!left) return nullptr;
      TPSBinaryOperator op;
      switch (p_->Token()) {
        case tokPlus: op = boAdd; break;
        case tokMinus: op = boSub; break;
        case tokOr: op = boOr; break;
        case tokXor: op = boXor; break;
        default: return left;
      }
      left = Binary(std::move(left), op, &TConstExpressionReader::Term);
    }
  }

  // "and" ranks with multiplication while "or" and "xor" rank with addition, so "a or b and c"
  // reads as "a or (b and c)".
  TNode Term() {
    TNode left = Factor();
    for (;;) {
      if (!left) return nullptr;
      TPSBinaryOperator op;
      switch (p_->Token()) {
        case tokSlash: op = boDiv; break;
        case tokStar: op = boMul; break;
        case tokAnd: op = boAnd; break;
        case tokDiv: op = boIntDiv; break;
        case tokMod: op = boMod; break;
        case tokShl: op = boShl; break;
        case tokShr: op = boShr; break;
        default: return left;
      }
      left = Binary(std::move(left), op, &TConstExpressionReader::Factor);
    }
  }

  TNode Leaf(std::unique_ptr<TPSConstValue> value, int32_t pos, int32_t row, int32_t col) {
    if (!value) return nullptr;
    auto leaf = std::make_unique<TConstData>();
    leaf->Pos = pos;
    leaf->Row = row;
    leaf->Col = col;
    leaf->Value = std::move(value);
    return leaf;
  }

  // Every nested construct, whether parentheses, minus or not, comes back through here, so this
  // one check limits the parser's recursion.
  TNode Factor() {
    if (depth_ >= kMaxNesting) {
      c_->AddErrorMessage("", ekCustomError, "Nesting too deep");
      return nullptr;
    }
    // The destructor lowers the count on each return path, including the error returns.
    struct TDepth {
      int32_t& d;
      ~TDepth() { --d; }
    } depth{++depth_};
    // Saved up front because the cases below advance the parser before they build the leaf.
    const int32_t pos = p_->TokenPos();
    const int32_t row = p_->Row();
    const int32_t col = p_->Column();
    switch (p_->Token()) {
      case tokIdentifier: {
        TPSConstant* constant = c_->FindConstant(p_->TokenText());
        if (!constant) {
          c_->AddErrorMessage("", ekUnknownIdentifier, p_->RawText());
          return nullptr;
        }
        p_->Next();
        return Leaf(DuplicateConstValue(*constant->Value), pos, row, col);
      }
      case tokOpenRound: {
        p_->Next();
        TNode inner = Relation();
        if (!inner) return nullptr;
        if (p_->Token() != tokCloseRound) {
          c_->AddErrorMessage("", ekCloseRoundExpected, "");
          return nullptr;
        }
        p_->Next();
        return inner;
      }
      case tokMinus:
      case tokNot: {
        // "not" takes a single factor, so "not a and b" is "(not a) and b". A minus stops at the
        // end of its term, so -2 * 3 + 4 is -(2 * 3) + 4, or -2.
        auto node = std::make_unique<TUnConstOperation>();
        node->SetPos(p_);
        const bool minus = p_->Token() == tokMinus;
        node->Operator = minus ? uoMinus : uoNot;
        p_->Next();
        // A minus sign negates a whole term: -a*b is -(a*b).
        node->Val = minus ? Term() : Factor();
        if (!node->Val) return nullptr;
        return node;
      }
      case tokInteger:
      case tokHexInteger: {
        auto value = c_->ReadIntegerConstant(p_->TokenText());
        p_->Next();
        return Leaf(std::move(value), pos, row, col);
      }
      case tokReal: {
        auto value = c_->ReadRealLiteral(p_->TokenText());
        p_->Next();
        return Leaf(std::move(value), pos, row, col);
      }
      case tokString:
      case tokChar:
        // No Next here: the string reader gets the parser itself, not just the token text.
        return Leaf(c_->ReadStringConstant(p_), pos, row, col);
      default:
        c_->AddErrorMessage("", ekSyntaxError, "");
        return nullptr;
    }
  }

  TPSPascalCompiler* c_;
  TPSPascalParser* p_;
  int32_t depth_ = 0;
};

}  // namespace

// Nothing is folded unless the whole expression parses. Reading stops at the first token that
// cannot continue it, and checking that token is up to the caller.
std::unique_ptr<TPSConstValue> TPSPascalCompiler::ReadConstantExpression(TPSPascalParser* parser) {
  TConstExpressionReader reader(this, parser);
  TNode tree = reader.Relation();
  if (!tree) return nullptr;
  return reader.Evaluate(tree.get());
}

// ---------------------------------------------------------------------------
// Attributes.

void TPSAttribute::Assign(const TPSAttribute& other) {
  AType = other.AType;
  Values.clear();
  for (auto& v : other.Values) Values.push_back(DuplicateConstValue(*v));
}

TPSAttribute* TPSAttributes::Add(TPSAttributeType* type) {
  Items.push_back(std::make_unique<TPSAttribute>(type));
  return Items.back().get();
}

// Appends to the existing items, whereas TPSAttribute::Assign replaces its values. With move set,
// ownership passes over and other ends up empty; otherwise each attribute is copied deeply.
void TPSAttributes::Assign(TPSAttributes& other, bool move) {
  if (move) {
    for (auto& a : other.Items) Items.push_back(std::move(a));
    other.Items.clear();
    return;
  }
  for (auto& a : other.Items) Add(a->AType)->Assign(*a);
}

// Reads at most one "[Name(args)]" group. Without an opening bracket it succeeds and consumes
// nothing. The parentheses are required even if no argument is. On a later error, the attribute
// already added stays in the list with the values read so far.
bool TPSPascalCompiler::ReadAttributes(TPSAttributes& attributes) {
  TPSPascalParser* parser = parser_;
  if (parser->Token() != tokOpenSquare) return true;
  parser->Next();
  if (parser->Token() != tokIdentifier) {
    AddErrorMessage("", ekIdentifierExpected, "");
    return false;
  }
  TPSAttributeType* type = nullptr;
  uint32_t hash = NameHash(parser->TokenText());
  // Searched from the back, so the last of several types with the same name wins. The hash is a
  // quick filter, and the name comparison settles collisions.
  for (auto it = AttributeTypes.rbegin(); it != AttributeTypes.rend() && !type; ++it)
    if ((*it)->NameHash == hash && (*it)->Name == parser->TokenText()) type = it->get();
  if (!type) {
    AddErrorMessage("", ekUnknownIdentifier, parser->RawText());
    return false;
  }
  TPSAttribute* attr = attributes.Add(type);
  size_t field = 0;
  // Hidden fields are not written in the source, but still get a value so that Values keeps the
  // same indexes as Fields. With fields A, hidden H and B, "(1, 2)" stores 1, a new H value and 2.
  auto fillHidden = [&] {
    while (field < type->Fields.size() && type->Fields[field].Hidden)
      attr->AddValue(NewConstValue(type->Fields[field++].FieldType));
  };
  fillHidden();
  parser->Next();
  if (parser->Token() != tokOpenRound) {
    AddErrorMessage("", ekOpenRoundExpected, "");
    return false;
  }
  parser->Next();
  while (field < type->Fields.size()) {
    std::unique_ptr<TPSConstValue> value = ReadConstantExpression(parser);
    if (!value) return false;
    // Fetched first because value is null after the move.
    TPSType* valueType = value->FType;
    attr->AddValue(std::move(value));
    if (!AreCompatible(valueType, type->Fields[field].FieldType, false)) {
      AddErrorMessage("", ekTypeMismatch, "");
      return false;
    }
    ++field;
    fillHidden();
    // Tested after the hidden fields are skipped, so trailing hidden fields do not call for a
    // comma.
    if (field < type->Fields.size()) {
      if (parser->Token() != tokComma) {
        AddErrorMessage("", ekCommaExpected, "");
        return false;
      }
      parser->Next();
    }
  }
  if (parser->Token() != tokCloseRound) {
    AddErrorMessage("", ekCloseRoundExpected, "");
    return false;
  }
  parser->Next();
  if (parser->Token() != tokCloseSquare) {
    AddErrorMessage("", ekCloseSquareExpected, "");
    return false;
  }
  parser->Next();
  return true;
}

}  // namespace quarn
