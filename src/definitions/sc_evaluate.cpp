/*
 * Evaluates an expression given as text and returns its result as text; numbers, TRUE, FALSE, INF
 * and quoted strings all travel as strings. Evaluate has ValidateExpression bring the source to a
 * compact upper-case form with one-character operators, ProcessExpression splits that into a tree
 * of TEvalNode, and EvaluateNode computes the tree from its leaves. Functions are kept in one list
 * sorted by name, which the constructor fills with the built-in ones and AddFunc extends.
 * Arithmetic and logical operators warn and give an empty text for types they cannot combine,
 * while an operation without a value throws TEvalFailure, which Evaluate turns into failed_.
 */
#include "definitions/sc_evaluate.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/i_system.h"

namespace quarn {

namespace {

// An operation without a value (a square root of a negative number, the
// logarithm of 0): the evaluation as a whole fails.
struct TEvalFailure {};

// Deep nesting is refused before it can exhaust the stack.
constexpr int32_t kMaxEvalDepth = 512;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsNameStart(char c) { return IsLetter(c) || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || IsDigitChar(c); }

// A number value: an optional "-", digits with at most one "." or ",".
bool IsNumber(const std::string& text) { return IsFloatText(text); }

bool IsBoolean(const std::string& text) {
  const std::string u = UpperCaseAscii(text);
  return u == "TRUE" || u == "FALSE";
}
bool IsTrue(const std::string& text) { return UpperCaseAscii(text) == "TRUE"; }
const char* BoolText(bool b) { return b ? "TRUE" : "FALSE"; }

long double Num(const std::string& text) { return TextToFloat(text); }

// A result rounded to single precision, as text; an overflow reads "INF".
std::string NumberText(long double value) {
  // The single place where a result that is not a number, such as the root of -1, becomes a
  // failure; the routines below rely on it.
  if (std::isnan(value)) throw TEvalFailure();
  const float f = static_cast<float>(value);
  // Tested after the narrowing, since a value such as 1e39 is finite as a long double but not as a
  // float.
  if (std::isinf(f)) return "INF";
  return FloatToDotText(f);
}

// Nearest integer, halves to even; beyond the 64-bit range (or NaN) 0.
int64_t RoundInt64(long double value) {
  if (!(value > -9.2e18L && value < 9.2e18L)) return 0;
  return static_cast<int64_t>(std::nearbyintl(value));
}

// Keeps the low 32 bits and reads them as signed, so 4294967295 gives -1.
std::string LowWordText(int64_t value) { return IntToText(static_cast<int32_t>(static_cast<uint32_t>(value))); }

std::string Unquote(const std::string& p) {
  // The first and last characters are removed without a look at them, so the caller must pass a
  // quoted text; anything shorter than a pair of quotes is empty.
  if (p.size() < 2) return std::string();
  return p.substr(1, p.size() - 2);
}

// Pascal Insert and Delete on 1-based positions, clamped as they are.
std::string PascalInsert(const std::string& source, std::string dest, int32_t index) {
  if (index < 1) index = 1;
  // Putting X into ABC at 2 gives AXBC; at 9 the position is moved to just behind the last
  // character and gives ABCX.
  if (index > static_cast<int32_t>(dest.size())) index = static_cast<int32_t>(dest.size()) + 1;
  dest.insert(static_cast<size_t>(index - 1), source);
  return dest;
}
std::string PascalDelete(std::string text, int32_t index, int32_t count) {
  if (index < 1 || index > static_cast<int32_t>(text.size()) || count <= 0) return text;
  // Deleting 2 characters of ABCD from 2 on leaves AD. A count beyond the end removes the rest, as
  // erase limits it itself.
  text.erase(static_cast<size_t>(index - 1), static_cast<size_t>(count));
  return text;
}

// The parts of a text between commas outside quotes and parentheses; an
// empty text has none.
TEvalParams SplitTopLevel(const std::string& text) {
  TEvalParams parts;
  if (text.empty()) return parts;
  int32_t depth = 0;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '(') ++depth;
    if (c == ')') --depth;
    // In 1,MIN(2,3) only the first comma is at depth 0, so the parts are 1 and MIN(2,3).
    if (c == ',' && depth == 0) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // The rest is added even when it is empty, so "1," has two parts.
  parts.push_back(text.substr(start));
  return parts;
}

void TypeWarning(const char* routine, const std::string& a, const std::string& b) {
  I_WarningFmt("TEvaluator.%s(): Incompatible types (\"%s\", \"%s)\r\n", routine, a, b);
}

// ---- Operators ----

long double First(const std::string& a) { return static_cast<float>(Num(a)); }

std::string OpAdd(const std::string& a, const std::string& b) {
  // First rounds the left operand to single precision, while the right one keeps the precision it
  // was read with; the other arithmetic operators do the same.
  if (IsNumber(a) && IsNumber(b)) return NumberText(First(a) + Num(b));
  // One INF is enough to make the sum INF, whatever the other operand is.
  if (a != "INF" && b != "INF") {
    TypeWarning("OP_Add", a, b);
    return std::string();
  }
  return "INF";
}

std::string OpSubtract(const std::string& a, const std::string& b) {
  if (IsNumber(a) && IsNumber(b)) return NumberText(First(a) - Num(b));
  if (a != "INF") {
    TypeWarning("OP_Subtract", a, b);
    return std::string();
  }
  // INF minus INF is defined as 0; INF minus anything else stays INF.
  if (b != "INF") return "INF";
  return "0";
}

std::string OpMultiply(const std::string& a, const std::string& b) {
  if (IsNumber(a) && IsNumber(b)) return NumberText(First(a) * Num(b));
  if (a != "INF" && b != "INF") {
    TypeWarning("OP_Multiply", a, b);
    return std::string();
  }
  return "INF";
}

std::string OpDivide(const std::string& a, const std::string& b) {
  if (IsNumber(a) && IsNumber(b)) {
    const long double d = Num(b);
    // A zero divisor gives INF for any number above it, 0 included, and does not fail the
    // evaluation.
    if (d == 0) return "INF";
    return NumberText(First(a) / d);
  }
  // The remaining rules for INF: divided by itself it is 1, divided by anything else INF, and a
  // finite value over INF is 0.
  if (a == "INF" && b == "INF") return "1";
  if (a == "INF") return "INF";
  if (b != "INF") {
    TypeWarning("OP_Divide", a, b);
    return std::string();
  }
  return "0";
}

// Operands are rounded to integers first, halves to even: 6.5 & 3 works on 6 and 3 and gives 2.
// The result is the low 32 bits as a signed number.
std::string OpBitwise(char op, const std::string& a, const std::string& b) {
  const int64_t x = RoundInt64(Num(a));
  const int64_t y = RoundInt64(Num(b));
  switch (op) {
    case '&': return LowWordText(x & y);
    case '|': return LowWordText(x | y);
    default: return LowWordText(x ^ y);
  }
}

std::string OpAnd(const std::string& a, const std::string& b) {
  // Two booleans are combined as logic and two numbers bit by bit; a mixture is an error here and
  // in OpOr, but not in OpXor.
  if (IsBoolean(a) && IsBoolean(b)) return BoolText(IsTrue(a) && IsTrue(b));
  if (IsNumber(a) && IsNumber(b)) return OpBitwise('&', a, b);
  TypeWarning("OP_And", a, b);
  return std::string();
}

std::string OpOr(const std::string& a, const std::string& b) {
  if (IsBoolean(a) && IsBoolean(b)) return BoolText(IsTrue(a) || IsTrue(b));
  if (IsNumber(a) && IsNumber(b)) return OpBitwise('|', a, b);
  TypeWarning("OP_OR", a, b);
  return std::string();
}

std::string OpXor(const std::string& a, const std::string& b) {
  if (IsBoolean(a) && IsBoolean(b)) return BoolText(IsTrue(a) != IsTrue(b));
  if (IsNumber(a) && IsNumber(b)) return OpBitwise('^', a, b);
  // NOT x is written TRUE^x: the complement of the number.
  if (IsBoolean(a) && IsNumber(b)) {
    // NOT 5 arrives as TRUE^5 and gives -6; FALSE^5 leaves 5.
    const int64_t v = RoundInt64(Num(b));
    return LowWordText(a == "TRUE" ? ~v : v);
  }
  if (IsNumber(a) && IsBoolean(b)) {
    const int64_t v = RoundInt64(Num(a));
    return LowWordText(b == "TRUE" ? ~v : v);
  }
  TypeWarning("OP_XOR", a, b);
  return std::string();
}

std::string OpLess(const std::string& a, const std::string& b) {
  if (IsNumber(a) && IsNumber(b)) return BoolText(Num(a) < Num(b));
  // If either side is not a number, both are compared as texts, character by character.
  return BoolText(a < b);
}

std::string OpGreater(const std::string& a, const std::string& b) {
  if (IsNumber(a) && IsNumber(b)) return BoolText(Num(a) > Num(b));
  return BoolText(a > b);
}

std::string ApplyOperator(char op, const std::string& a, const std::string& b) {
  switch (op) {
    case '+': return OpAdd(a, b);
    case '-': return OpSubtract(a, b);
    case '*': return OpMultiply(a, b);
    case '/': return OpDivide(a, b);
    case '&': return OpAnd(a, b);
    case '|': return OpOr(a, b);
    case '^': return OpXor(a, b);
    // Equality compares the texts, not their values, unlike < and >: the literals 1 and 1.0
    // differ.
    case '=': return BoolText(a == b);
    case '!': return BoolText(a != b);
    case '<': return OpLess(a, b);
    case '>': return OpGreater(a, b);
    default: return std::string();
  }
}

// ---- Built-in functions ----

long double P(const TEvalParams& p, size_t i) { return i < p.size() ? Num(p[i]) : 0.0L; }
// A parameter that is not there reads as 0, as it does in P.
int32_t PInt(const TEvalParams& p, size_t i) { return i < p.size() ? TextToInt(p[i]) : 0; }
// A full turn of 360 becomes 2 pi, so 90 gives about 1.5708.
long double Degrees(long double x) { return x / 360.0L * 2.0L * 3.14159265358979323846264338327950288L; }

// Strings keep their quotes as values. Dropping the closing quote of the first and the opening one
// of the second joins "AB" and "CD" to "ABCD", still quoted.
std::string PF_StrCat(const TEvalParams& p) {
  std::string a = p[0];
  std::string b = p[1];
  if (!a.empty()) a.pop_back();
  if (!b.empty()) b.erase(0, 1);
  return a + b;
}
// The 2 taken off are the quotes.
std::string PF_StrLen(const TEvalParams& p) { return IntToText(static_cast<int64_t>(p[0].size()) - 2); }
std::string PF_StrIns(const TEvalParams& p) { return PascalInsert(Unquote(p[0]), Unquote(p[1]), PInt(p, 2)); }
std::string PF_StrDel(const TEvalParams& p) { return PascalDelete(Unquote(p[0]), PInt(p, 1), PInt(p, 2)); }
// Positions count from 1 and 0 means not found: "CD" in "ABCD" gives 3. An empty text to look for
// gives 0, where find would report the very start.
std::string PF_StrPos(const TEvalParams& p) {
  const std::string needle = Unquote(p[0]);
  if (needle.empty()) return "0";
  const size_t at = Unquote(p[1]).find(needle);
  return at == std::string::npos ? "0" : IntToText(static_cast<int64_t>(at) + 1);
}
// Chooses between values that are both computed already, since EvaluateNode evaluates the
// parameters before the call. IF(TRUE,1,LOG(0)) therefore fails although the second value is not
// wanted.
std::string PF_If(const TEvalParams& p) {
  if (IsBoolean(p[0])) return IsTrue(p[0]) ? p[1] : p[2];
  return Num(p[0]) != 0 ? p[1] : p[2];
}
std::string PF_Val(const TEvalParams& p) { return p[0]; }
// Works on the text and only removes the sign, so the digits are not rounded to single precision.
std::string PF_Abs(const TEvalParams& p) { return !p[0].empty() && p[0][0] == '-' ? p[0].substr(1) : p[0]; }
std::string PF_Min(const TEvalParams& p) {
  if (p.size() < 2) I_Warning("TEvaluator.PF_min(): At least 2 parameters expected\r\n");
  // The start value lies within single precision, so a call without parameters gives this number
  // and not INF.
  long double m = 3e38L;
  for (const std::string& s : p) m = std::min(m, Num(s));
  return NumberText(m);
}
std::string PF_Max(const TEvalParams& p) {
  if (p.size() < 2) I_Warning("TEvaluator.PF_max(): At least 2 parameters expected\r\n");
  long double m = -3e38L;
  for (const std::string& s : p) m = std::max(m, Num(s));
  return NumberText(m);
}
// The logarithms of 0 and of negative numbers have no value.
long double CheckedLog(long double x) {
  // Negated so that NaN fails as well as 0 and negative numbers.
  if (!(x > 0)) throw TEvalFailure();
  return std::log(x);
}
std::string PF_Exp(const TEvalParams& p) { return NumberText(std::exp(P(p, 0))); }
std::string PF_Log(const TEvalParams& p) { return NumberText(CheckedLog(P(p, 0))); }
std::string PF_Log10(const TEvalParams& p) { return NumberText(CheckedLog(P(p, 0)) / std::log(10.0L)); }
std::string PF_Log2(const TEvalParams& p) { return NumberText(CheckedLog(P(p, 0)) / std::log(2.0L)); }
std::string PF_Ceil(const TEvalParams& p) { return NumberText(std::ceil(P(p, 0))); }
std::string PF_Floor(const TEvalParams& p) { return NumberText(std::floor(P(p, 0))); }
// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
std::string PF_Round(const TEvalParams& p) { return NumberText(std::nearbyint(P(p, 0))); }
std::string PF_Trunc(const TEvalParams& p) { return NumberText(std::trunc(P(p, 0))); }
std::string PF_Sqr(const TEvalParams& p) { return NumberText(P(p, 0) * P(p, 0)); }
// The root of a negative number is NaN, which NumberText turns into a failure.
std::string PF_Sqrt(const TEvalParams& p) { return NumberText(std::sqrt(P(p, 0))); }
std::string PF_Frac(const TEvalParams& p) {
  const long double x = P(p, 0);
  // The sign is kept: -2.25 gives -0.25.
  return NumberText(x - std::trunc(x));
}
std::string PF_Power(const TEvalParams& p) {
  if (p[0] == "INF" || p[1] == "INF") return "INF";
  // Computed as exp(y * ln x), so POWER(2,3) is exp(3 * 0.693), about 8. A base of 0 or below has
  // no logarithm and fails the evaluation, even with a whole exponent.
  return NumberText(std::exp(P(p, 1) * CheckedLog(P(p, 0))));
}
// The angle is in degrees: SIN(90) is 1.
std::string PF_Sin(const TEvalParams& p) { return NumberText(std::sin(Degrees(P(p, 0)))); }
std::string PF_Cos(const TEvalParams& p) { return NumberText(std::cos(Degrees(P(p, 0)))); }
std::string PF_Tan(const TEvalParams& p) { return NumberText(std::tan(Degrees(P(p, 0)))); }
std::string PF_ASin(const TEvalParams& p) { return NumberText(std::asin(Degrees(P(p, 0)))); }
std::string PF_ACos(const TEvalParams& p) { return NumberText(std::acos(Degrees(P(p, 0)))); }
std::string PF_ATan(const TEvalParams& p) { return NumberText(std::atan(Degrees(P(p, 0)))); }
std::string PF_SinH(const TEvalParams& p) { return NumberText(std::sinh(Degrees(P(p, 0)))); }
std::string PF_CosH(const TEvalParams& p) { return NumberText(std::cosh(Degrees(P(p, 0)))); }
std::string PF_TanH(const TEvalParams& p) { return NumberText(std::tanh(Degrees(P(p, 0)))); }
std::string PF_ATan2(const TEvalParams& p) { return NumberText(std::atan2(Degrees(P(p, 0)), Degrees(P(p, 1)))); }
std::string PF_VectorAngle(const TEvalParams& p) {
  // Takes x before y, the reverse of ATAN2. Both are scaled by the same factor, which leaves the
  // angle unchanged; the result is in radians, so 0 and 1 give about 1.5708.
  return NumberText(std::atan2(Degrees(P(p, 1)), Degrees(P(p, 0))));
}

struct builtinfunc_t {
  const char* name;
  // The exact number of parameters; with -1 any number is accepted, because TEvalFunction::Value
  // compares only counts from 0 up.
  int32_t count;
  TEvalRoutine routine;
};

// The order is free, as AddFunc sorts the entries in, but a name may stand here only once: a
// repeated one ends in I_Error. Two names may share a routine, as TRUNC and INT do.
const builtinfunc_t builtinfuncs[] = {
    {"STRCAT", 2, PF_StrCat},   {"STRLEN", 1, PF_StrLen}, {"STRINS", 3, PF_StrIns},
    {"STRDEF", 3, PF_StrDel},   {"STRPOS", 2, PF_StrPos}, {"IF", 3, PF_If},
    {"IFF", 3, PF_If},          {"VAL", 1, PF_Val},       {"ABS", 1, PF_Abs},
    {"MIN", -1, PF_Min},        {"MAX", -1, PF_Max},      {"EXP", 1, PF_Exp},
    {"LOG", 1, PF_Log},         {"LOG10", 1, PF_Log10},   {"LOG2", 1, PF_Log2},
    {"CEIL", 1, PF_Ceil},       {"FLOOR", 1, PF_Floor},   {"ROUND", 1, PF_Round},
    {"TRUNC", 1, PF_Trunc},     {"INT", 1, PF_Trunc},     {"SQR", 1, PF_Sqr},
    {"SQRT", 1, PF_Sqrt},       {"FRAC", 1, PF_Frac},     {"POWER", 2, PF_Power},
    {"SIN", 1, PF_Sin},         {"COS", 1, PF_Cos},       {"TAN", 1, PF_Tan},
    {"ASIN", 1, PF_ASin},       {"ACOS", 1, PF_ACos},     {"ATAN", 1, PF_ATan},
    {"SINH", 1, PF_SinH},       {"COSH", 1, PF_CosH},     {"TANH", 1, PF_TanH},
    {"ATAN2", 2, PF_ATan2},     {"VECTORANGLE", 2, PF_VectorAngle},
};

// ---- Preparation ----

bool IsAllowedChar(char c) {
  if (IsNameChar(c)) return true;
  switch (c) {
    case ' ': case '"': case '(': case ')': case ',': case '.':
    case '!': case '&': case '*': case '+': case '-': case '/':
    case '<': case '=': case '>': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// Marks the characters that stand inside double quotes.
std::vector<bool> QuotedMask(const std::string& s) {
  std::vector<bool> mask(s.size(), false);
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '"') {
      quoted = !quoted;
      // The quotes themselves count as inside.
      mask[i] = true;
      continue;
    }
    mask[i] = quoted;
  }
  return mask;
}

// Whole-word occurrences of the word, from the left, until the first one
// that is not a whole word. Words inside quotes are text, not operators.
void ReplaceWordOperator(std::string& s, const std::string& word, const std::string& by) {
  size_t from = 0;
  for (;;) {
    const size_t at = s.find(word, from);
    if (at == std::string::npos) return;
    // The mask is built anew on each round because a replacement moves the characters behind it.
    if (QuotedMask(s)[at]) {
      from = at + word.size();
      continue;
    }
    const size_t end = at + word.size();
    // 0 stands for the missing neighbour at either end of the text and matches neither a blank nor
    // a bracket.
    const char before = at > 0 ? s[at - 1] : 0;
    const char after = end < s.size() ? s[end] : 0;
    // Accepted neighbours are blanks, an end of the text together with a blank, or a bracket
    // directly on both sides, as in (A)AND(B).
    const bool whole = (at == 0 && after == ' ') || (end == s.size() && before == ' ') ||
                       (before == ' ' && after == ' ') || (before == '(' && after == ')') ||
                       (before == ')' && after == '(');
    if (!whole) return;
    s.replace(at, word.size(), by);
    // The search goes on behind the replacement, so inserted text is not searched again.
    from = at + by.size();
  }
}

void ReplaceSymbolOperator(std::string& s, const std::string& symbol, const std::string& by) {
  std::string out;
  out.reserve(s.size());
  bool quoted = false;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '"') quoted = !quoted;
    if (!quoted && s.compare(i, symbol.size(), symbol) == 0) {
      out += by;
      // Skips the whole symbol, so A<>B becomes A!B with nothing of the old symbol left over.
      i += symbol.size();
      continue;
    }
    out += s[i++];
  }
  s.swap(out);
}

// Operator positions of one text: the last top-level one of each level.
struct operatorscan_t {
  int32_t additive = -1;
  int32_t relational = -1;
  int32_t multiplicative = -1;
};

// Later finds overwrite earlier ones, which makes operators of one level group from the left:
// 8-3-2 is split at the second minus and gives (8-3)-2 = 3. Anything inside quotes or brackets is
// passed over.
operatorscan_t ScanOperators(const std::string& s) {
  operatorscan_t scan;
  int32_t depth = 0;
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (c == '(') {
      ++depth;
      continue;
    }
    if (c == ')') {
      --depth;
      continue;
    }
    if (depth != 0) continue;
    switch (c) {
      case '+': case '-':
        scan.additive = static_cast<int32_t>(i);
        break;
      case '!': case '&': case '<': case '=': case '>': case '^': case '|':
        scan.relational = static_cast<int32_t>(i);
        break;
      case '*': case '/':
        scan.multiplicative = static_cast<int32_t>(i);
        break;
      default:
        break;
    }
  }
  return scan;
}

bool HasTopLevelOperator(const std::string& s) {
  const operatorscan_t scan = ScanOperators(s);
  return scan.additive >= 0 || scan.relational >= 0 || scan.multiplicative >= 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// TEvalFunction
// ---------------------------------------------------------------------------

std::string TEvalFunction::Value(const TEvalParams& params) const {
  // A function needs a method or a routine; having neither is an error in the program, not in the
  // expression, so it is fatal. If both are set the method is called.
  if (method == nullptr && routine == nullptr) I_Error("TEvalFunction.Value(): No function assigned for %s()", name);
  // A wrong count gives a warning and an empty text, so the built-in routines with a fixed count
  // may index their parameters without a check.
  if (paramcount >= 0 && paramcount != static_cast<int32_t>(params.size())) {
    I_WarningFmt("TEvalFunction.Value(): Wrong number of parameters in function %s\r\n", name);
    return std::string();
  }
  return method != nullptr ? method(object, params) : routine(params);
}

// ---------------------------------------------------------------------------
// TEvaluator
// ---------------------------------------------------------------------------

TEvaluator::TEvaluator() {
  for (const builtinfunc_t& f : builtinfuncs) TEvaluator::AddFunc(f.name, f.count, f.routine);
}

namespace {

void InsertFunction(std::vector<std::unique_ptr<TEvalFunction>>& functions, std::unique_ptr<TEvalFunction> f) {
  const std::string& name = f->name;
  // The same rule that ProcessExpression uses to recognise a name; another kind of name could be
  // registered but not called.
  if (name.empty() || !IsNameStart(name[0]) || !std::all_of(name.begin(), name.end(), IsNameChar))
    I_Error("TEvaluator.AddFunc(): Invalid function name \"%s\"", name);
  // Inserting at the lower bound keeps the list sorted, which the binary search in FindFunc
  // depends on. An equal name can only stand at that place, so one comparison finds a duplicate.
  auto at = std::lower_bound(functions.begin(), functions.end(), name,
                             [](const std::unique_ptr<TEvalFunction>& e, const std::string& n) { return e->name < n; });
  if (at != functions.end() && (*at)->name == name)
    I_Error("TEvaluator.AddFunc(): Function name \"%s\" already used", name);
  functions.insert(at, std::move(f));
}

}  // namespace

void TEvaluator::AddFunc(const std::string& name, int32_t paramcount, TEvalMethod method, void* object) {
  auto f = std::make_unique<TEvalFunction>();
  f->name = UpperCaseAscii(name);
  f->paramcount = paramcount;
  f->method = method;
  // Kept as a plain pointer and handed to the method at each call, so the object must live as long
  // as the function may be used.
  f->object = object;
  InsertFunction(functions_, std::move(f));
}

void TEvaluator::AddFunc(const std::string& name, int32_t paramcount, TEvalRoutine routine) {
  auto f = std::make_unique<TEvalFunction>();
  f->name = UpperCaseAscii(name);
  f->paramcount = paramcount;
  f->routine = routine;
  InsertFunction(functions_, std::move(f));
}

// The comparison is exact and names are stored in upper case, so the caller must pass upper case.
// The pointer stays valid when functions are added, since the list moves only the owning pointers.
const TEvalFunction* TEvaluator::FindFunc(const std::string& name) const {
  auto at = std::lower_bound(functions_.begin(), functions_.end(), name,
                             [](const std::unique_ptr<TEvalFunction>& e, const std::string& n) { return e->name < n; });
  return at != functions_.end() && (*at)->name == name ? at->get() : nullptr;
}

std::string TEvaluator::ValidateExpression(const std::string& expression) const {
  std::string s = expression;
  bool quoted = false;
  int32_t brackets = 0;
  // Only text outside quotes is changed to upper case and checked; a quoted string keeps its
  // letters and may hold any character.
  for (char& c : s) {
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (IsAllowedChar(c)) {
      c = CharUpperAscii(c);
      if (c == '(') ++brackets;
      if (c == ')') --brackets;
    } else {
      I_WarningFmt("TEvaluator.ValidateExpression(): Illegal character %s while validating \"%s\"\r\n",
                   std::string(1, c), expression);
      // Replaced by a character that may stand in a name, so the evaluation goes on after the
      // warning.
      c = '_';
    }
  }
  // Only a warning: the expression is still evaluated.
  if (brackets != 0) I_WarningFmt("TEvaluator.ValidateExpression(): Wrong number of brackets \"%s\"\r\n", expression);
  ReplaceWordOperator(s, "AND", "&");
  // XOR has to go before OR. The search for OR would otherwise stop at the end of an XOR, which is
  // no whole word, and leave the real OR words behind it unreplaced.
  ReplaceWordOperator(s, "XOR", "^");
  ReplaceWordOperator(s, "OR", "|");
  // There is no operator with one operand, so NOT X becomes TRUE^X and OpXor does the negation.
  ReplaceWordOperator(s, "NOT", "TRUE^");
  ReplaceSymbolOperator(s, "<>", "!");
  ReplaceSymbolOperator(s, "!=", "!");
  ReplaceSymbolOperator(s, "==", "=");
  std::string out;
  out.reserve(s.size());
  quoted = false;
  // Blanks are removed last because the word operators above are recognised by them; those inside
  // quotes belong to the string.
  for (char c : s) {
    if (c == '"') quoted = !quoted;
    if (c == ' ' && !quoted) continue;
    out += c;
  }
  return out;
}

// True for a word such as SOLID or +SOLID, false for a number, a known function or one of TRUE,
// FALSE and INF, which have to be evaluated. Expects prepared, upper-case text.
bool TEvaluator::IsPlainWord(const std::string& text) const {
  size_t start = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (start >= text.size() || !IsNameStart(text[start])) return false;
  for (size_t i = start; i < text.size(); ++i)
    if (!IsNameChar(text[i])) return false;
  const std::string word = text.substr(start);
  return word != "TRUE" && word != "FALSE" && word != "INF" && FindFunc(word) == nullptr;
}

void TEvaluator::ProcessExpression(const std::string& source, TEvalNode& node, int32_t depth) {
  if (depth > kMaxEvalDepth) {
    I_WarningFmt("TEvaluator.ProcessExpression(): Invalid expression \"%s\"\r\n", source);
    // The node is left without a value, so this part evaluates to an empty text while the rest
    // goes on.
    return;
  }
  std::string text = source;
  // Brackets are removed only if no operator stands outside them: (1+2) becomes 1+2, but (A)+(B)
  // begins and ends with brackets that do not belong together and is left alone.
  while (!HasTopLevelOperator(text) && text.size() >= 2 && text.front() == '(' && text.back() == ')')
    text = text.substr(1, text.size() - 2);

  const operatorscan_t scan = ScanOperators(text);
  // The level looked at first binds loosest, so 2*3+4 is split at the plus into 2*3 and 4.
  // Comparisons are split only after sums, so a sum that is to be compared needs brackets.
  int32_t at = scan.additive;
  if (at == 0) {
    // A leading sign: -X reads as 0-X.
    text.insert(0, "0");
    at = 1;
  }
  if (at < 0) at = scan.relational;
  if (at < 0) at = scan.multiplicative;

  if (at >= 0) {
    // With nothing behind the operator the right side becomes an empty value, and the split goes
    // on after the warning.
    if (at == static_cast<int32_t>(text.size()) - 1)
      I_WarningFmt("TEvaluator.ProcessExpression(): Invalid expression \"%s\"\r\n", text);
    node.op = text[static_cast<size_t>(at)];
    auto left = std::make_unique<TEvalNode>();
    auto right = std::make_unique<TEvalNode>();
    ProcessExpression(text.substr(0, static_cast<size_t>(at)), *left, depth + 1);
    ProcessExpression(text.substr(static_cast<size_t>(at) + 1), *right, depth + 1);
    // The order of the two children is fixed: EvaluateNode reads the left operand from index 0 and
    // the right one from index 1.
    node.children.push_back(std::move(left));
    node.children.push_back(std::move(right));
    return;
  }

  if (!text.empty() && IsNameStart(text[0])) {
    const size_t open = text.find('(');
    // Without a bracket open is npos, and substr then returns the whole text as the name.
    const std::string name = text.substr(0, open);
    const bool hasparams = open != std::string::npos;
    if (!hasparams && (name == "TRUE" || name == "FALSE" || name == "INF")) {
      node.value = name;
      return;
    }
    // For an unknown name this stays null, and EvaluateNode then gives an empty text.
    node.function = FindFunc(name);
    if (node.function == nullptr) I_WarningFmt("TEvaluator.ProcessExpression(): Unknown function \"%s\"\r\n", name);
    if (hasparams) {
      std::string params = text.substr(open + 1);
      // Drops the closing bracket: from ABS(5) the text 5) is left at this point. With empty
      // brackets no part remains, so the function is called without parameters.
      if (!params.empty()) params.pop_back();
      for (const std::string& part : SplitTopLevel(params)) {
        auto child = std::make_unique<TEvalNode>();
        // A word that names no function is a name given to the function
        // (FLAG(SOLID), FLAG(+SOLID), PARAM(N)): it passes as its text.
        if (IsPlainWord(part))
          child->value = part;
        else
          ProcessExpression(part, *child, depth + 1);
        node.children.push_back(std::move(child));
      }
    }
    return;
  }
  // A leaf: a number, or a string with its quotes still on.
  node.value = text;
}

std::string TEvaluator::EvaluateNode(const TEvalNode& node) {
  if (node.op != 0) {
    // The right operand is evaluated first: random functions draw in that order.
    const std::string b = EvaluateNode(*node.children[1]);
    const std::string a = EvaluateNode(*node.children[0]);
    return ApplyOperator(node.op, a, b);
  }
  if (node.function != nullptr) {
    std::string joined;
    for (size_t i = 0; i < node.children.size(); ++i) {
      if (i > 0) joined += ',';
      // Results are joined and split again, so a string must keep its quotes for a comma in it not
      // to part it. A result that holds bare commas counts as several parameters, and a single
      // empty result counts as none.
      joined += EvaluateNode(*node.children[i]);
    }
    return node.function->Value(SplitTopLevel(joined));
  }
  if (!node.children.empty()) return std::string();  // an unknown function
  return node.value;
}

std::string TEvaluator::Evaluate(const std::string& expression) {
  // Reset for each run; it tells a failed evaluation from one whose result is an empty text.
  failed_ = false;
  prepared_ = ValidateExpression(expression);
  // Replaces the tree of the previous run, and is kept in the object after the result has been
  // returned.
  root_ = std::make_unique<TEvalNode>();
  try {
    ProcessExpression(prepared_, *root_, 0);
    return EvaluateNode(*root_);
  } catch (const TEvalFailure&) {
    failed_ = true;
    return std::string();
  }
}

// ---------------------------------------------------------------------------
// The actor evaluator
// ---------------------------------------------------------------------------


TActorEvaluator* actorevaluator = nullptr;
// Like actorevaluator it starts as null and is not set in this code, so it has to be set up before
// use.
TDStringList* actorfunctionnames = nullptr;

}  // namespace quarn
