#pragma once
// The expression evaluator of action parameters: infix expressions given as
// text, with numbers, booleans, quoted strings, eleven operators and named
// functions, evaluated to a text. Every value, intermediate or final, is a
// text; numbers are converted from and to text at each step.
//
//   TEvaluator ev;
//   ev.Evaluate("1+2*3");              // "7"
//   ev.Evaluate("IF(2>1, \"a\", 0)");  // "\"a\""
//
// Operators bind in three levels, loosest first: + and -; then the
// comparisons and the logic operators (! & < = > ^ |, with AND, OR, XOR,
// NOT, <>, != and == written in their place); then * and /. Within a level
// they group from the left, and a sign is unary only at the start of a
// (parenthesised) part.
//
// The actor evaluator adds the functions that read random numbers, map and
// world variables and the map object an expression is evaluated for. The map
// object's fields come through the hooks below, which the play simulation
// sets; while they are null those functions read 0.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/d_morvel.h"

namespace quarn {

struct mobj_t;

using TEvalParams = std::vector<std::string>;
// A function of the table: a plain routine, or a routine with its object.
using TEvalRoutine = std::string (*)(const TEvalParams& params);
using TEvalMethod = std::string (*)(void* object, const TEvalParams& params);

class TEvalFunction {
 public:
  // The routine's result; a wrong parameter count (unless the count is -1)
  // warns and gives an empty text. A function without a routine is fatal.
  std::string Value(const TEvalParams& params) const;

  std::string name;        // upper case
  int32_t paramcount = 0;  // -1: any number
  TEvalMethod method = nullptr;
  void* object = nullptr;
  TEvalRoutine routine = nullptr;
};

// One node of a parsed expression: an operator with two children, a
// function with one child per parameter, or a leaf value.
struct TEvalNode {
  char op = 0;
  std::string value;
  const TEvalFunction* function = nullptr;
  std::vector<std::unique_ptr<TEvalNode>> children;
};

class TEvaluator {
 public:
  // The 35 built-in functions.
  TEvaluator();
  virtual ~TEvaluator() = default;
  TEvaluator(const TEvaluator&) = delete;
  TEvaluator& operator=(const TEvaluator&) = delete;

  // Registers a function under its upper-cased name; a name that is not a
  // letter or "_" followed by letters, digits and "_", or one already used,
  // is fatal.
  virtual void AddFunc(const std::string& name, int32_t paramcount, TEvalMethod method, void* object);
  virtual void AddFunc(const std::string& name, int32_t paramcount, TEvalRoutine routine);
  // The function of exactly that upper-case name; nullptr when none.
  const TEvalFunction* FindFunc(const std::string& name) const;

  // Prepares, parses and evaluates the expression. Problems are warnings and
  // give empty or partial texts. An operation that has no value at all (the
  // square root of -1, the logarithm of 0) fails the whole evaluation: the
  // result is then empty and Failed() is true until the next evaluation.
  std::string Evaluate(const std::string& expression);
  bool Failed() const { return failed_; }

  // The expression upper-cased outside quotes, with bad characters turned
  // into "_", word operators and two-character operators replaced by their
  // one-character forms and blanks outside quotes removed.
  std::string ValidateExpression(const std::string& expression) const;

 protected:
  void ProcessExpression(const std::string& text, TEvalNode& node, int32_t depth);
  // A word, perhaps after one sign, that is no value and names no function.
  bool IsPlainWord(const std::string& text) const;
  std::string EvaluateNode(const TEvalNode& node);

 private:
  std::vector<std::unique_ptr<TEvalFunction>> functions_;  // sorted by name
  std::unique_ptr<TEvalNode> root_;
  std::string prepared_;
  bool failed_ = false;
};

// ---------------------------------------------------------------------------
// The actor evaluator
// ---------------------------------------------------------------------------

// Fields of a map object that the actor functions read. Fixed-point fields
// are returned divided by 65536, the angle in degrees, the rest as integers.
enum actorfield_t : int32_t {
  AF_X, AF_Y, AF_Z,
  AF_MOMX, AF_MOMY, AF_MOMZ,
  AF_FLOORZ, AF_CEILINGZ,
  AF_ANGLE,
  AF_RADIUS, AF_HEIGHT, AF_ALPHA,
  AF_HEALTH, AF_REACTIONTIME, AF_THRESHOLD, AF_FASTCHASETICS, AF_KEY,
  AF_FLOORCLIP, AF_GRAVITY, AF_PUSHFACTOR, AF_SCALE,
  AF_TYPE,  // the thing type row (for the label functions)
  NUMACTORFIELDS
};



// The evaluator with 54 more functions: random numbers (RAND, RANDOM, ...),
// map and world variables, custom parameters, and the fields and labels of
// the current actor.
class TActorEvaluator : public TEvaluator {
 public:
  TActorEvaluator();

  // Also note the names of functions without parameters.
  void AddFunc(const std::string& name, int32_t paramcount, TEvalMethod method, void* object) override;
  void AddFunc(const std::string& name, int32_t paramcount, TEvalRoutine routine) override;

  const mobj_t* actor = nullptr;
};

// The one actor evaluator and the names of its functions without parameters.
extern TActorEvaluator* actorevaluator;
extern TDStringList* actorfunctionnames;

void SC_InitActorEvaluator();
void SC_ShutDownActorEvaluator();
// The expression evaluated for the actor; when the evaluation fails, the
// expression text itself.
std::string SC_EvaluateActorExpression(const mobj_t* actor, const std::string& expression);
// Whether the name (any case) is an actor function without parameters, such
// as X, HEALTH or SPAWN.
bool SC_IsActorFunctionName(const std::string& name);

}  // namespace quarn
