// Go-to and jump actions, custom parameters, map and world variables, the
// console command and the global earthquake.
#include <climits>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/c_con.h"
#include "base/d_net.h"
#include "base/m_fixed.h"
#include "base/m_rnd.h"
#include "definitions/info.h"
#include "definitions/sc_evaluate.h"
#include "definitions/sc_params.h"
#include "definitions/sc_states.h"
#include "play/d_player.h"
#include "play/p_actions_local.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_mobjkeys.h"
#include "definitions/sc_services.h"

namespace quarn {

namespace {

// Go-to labels resolved so far, per state and item. A label such as DEATH
// also reads as an expression, which the list itself cannot keep as a
// number, so the numbers are kept here beside the list they came from.
struct gotocache_t {
  // Serves only to be compared: when the state has another list than the one the numbers came
  // from, they are thrown away.
  const TCustomParamList* list = nullptr;
  std::vector<int32_t> states;  // INT32_MIN: not resolved yet
};
// The key is the state number, because the parameters belong to the state and not to the actor
// running it.
std::unordered_map<int32_t, gotocache_t> gotocache;

// A go-to parameter: the label resolved once, for the type of the actor
// that first runs the state, and kept from then on.
void EnterGoTo(mobj_t* actor, int32_t index) {
  TCustomParamList* p = P_Params(actor);
  if (p == nullptr || index < 0 || index >= p->count) return;
  // A state seen for the first time gets an empty entry whose list is nullptr. That never equals
  // p, so the block below sizes the vector before it is indexed.
  gotocache_t& cache = gotocache[P_MobjStateNum(actor)];
  if (cache.list != p) {
    cache.list = p;
    cache.states.assign(static_cast<size_t>(p->count), INT32_MIN);
  }
  // A reference, so the number found below lands in the cache.
  int32_t& state = cache.states[static_cast<size_t>(index)];
  if (state == INT32_MIN) {
    // An item that is already a number is taken as it is; only a label is looked up. Whatever
    // comes back is kept, even a number outside the table, which P_CheckStateNum then turns down
    // at each run.
    state = p->IsComputed(index) ? p->IntVal(index) : SC_GetStateFromLabel(actor->type, p->StrVal(index));
    p->SetIntVal(index, state);
  }
  const int32_t target = state;
  if (!P_CheckStateNum(actor, target)) return;
  P_SetMobjState(actor, target);
}

// A jump parameter: resolved at every use; no jump into the current state.
void EnterJump(mobj_t* actor, int32_t index) {
  TCustomParamList* p = P_Params(actor);
  if (p == nullptr) return;
  const int32_t current = P_MobjStateNum(actor);
  // The label is resolved with the type of the actor running now, so two types sharing a state can
  // land in different places, unlike the go-to form.
  const int32_t state = SC_GetJumpState(actor->type, current, p->StrVal(index));
  // This is a normal outcome and gives no warning. Entering the same state again could run this
  // very action once more.
  if (state == current) return;
  if (!P_CheckStateNum(actor, state)) return;
  P_SetMobjState(actor, state);
}

// An offset parameter: the current state's number plus the item.
void EnterOffset(mobj_t* actor, int32_t index) {
  TCustomParamList* p = P_Params(actor);
  if (p == nullptr) return;
  // In state 500 an item of 3 leads to 503 and one of -2 to 498. An item of 0 enters the current
  // state again, as this form has no test against it.
  const int32_t state = P_MobjStateNum(actor) + p->IntVal(index);
  if (!P_CheckStateNum(actor, state)) return;
  P_SetMobjState(actor, state);
}

// The three ways to read a state item: a label resolved once and kept, a label resolved at each
// use, or a distance from the current state.
enum stateform_t { SF_GOTO, SF_JUMP, SF_OFFSET };

// The index is that of the item naming the destination. It differs by action, 1 after a single
// condition and 2 after a name and a value, while the form comes from the action's table row.
void Enter(mobj_t* actor, int32_t index, stateform_t form) {
  switch (form) {
    case SF_GOTO: EnterGoTo(actor, index); break;
    case SF_JUMP: EnterJump(actor, index); break;
    case SF_OFFSET: EnterOffset(actor, index); break;
  }
}

enum compare_t { CMP_EQUAL, CMP_LESS, CMP_GREATER };

template <class T>
bool Compare(const T& variable, const T& value, compare_t cmp) {
  // The variable stands on the left, so CMP_LESS is true when it lies below the parameter. Strings
  // compare character by character and by case, which puts "10" before "9"; floats must match
  // exactly to be equal.
  switch (cmp) {
    case CMP_EQUAL: return variable == value;
    case CMP_LESS: return variable < value;
    default: return variable > value;
  }
}

// --- chance, distance and health -------------------------------------------

void ChanceAction(mobj_t* actor, stateform_t form) {
  if (!P_CheckStateParams(actor, 2, 0)) return;
  // The item is a chance out of 256: 64 succeeds on draws 0 to 63, 0 never succeeds and 256 always
  // does. A list of the wrong length returns earlier and uses no draw.
  if (P_ExtRandom() < P_Params(actor)->IntVal(0)) Enter(actor, 1, form);
}

void CloserAction(mobj_t* actor, stateform_t form) {
  if (!P_CheckStateParams(actor, 2, 0)) return;
  // For a player this is what they aim at, for others the stored target; with none there is no
  // jump.
  mobj_t* target = P_AimTarget(actor);
  if (target == nullptr) return;
  // Only x and y count, so an actor far above or below can still be close. The distance is an
  // estimate, and one equal to the limit does not pass.
  if (P_AproxDistance(actor->x - target->x, actor->y - target->y) < P_Params(actor)->FixedVal(0))
    Enter(actor, 1, form);
}

void HealthAction(mobj_t* actor, stateform_t form) {
  if (!P_CheckStateParams(actor, 2, 0)) return;
  // The test is strict: with a limit of 50, health 50 stays and 49 moves on.
  if (actor->health < P_Params(actor)->IntVal(0)) Enter(actor, 1, form);
}

// These one-line functions settle the form, which gives each action the plain signature the table
// needs.
void A_GoTo(mobj_t* a) { ChanceAction(a, SF_GOTO); }
void A_Jump(mobj_t* a) { ChanceAction(a, SF_JUMP); }
void A_GoToIfCloser(mobj_t* a) { CloserAction(a, SF_GOTO); }
void A_JumpIfCloser(mobj_t* a) { CloserAction(a, SF_JUMP); }
void A_GoToIfHealthLower(mobj_t* a) { HealthAction(a, SF_GOTO); }
void A_JumpIfHealthLower(mobj_t* a) { HealthAction(a, SF_JUMP); }

void A_JumpIf(mobj_t* actor) {
  if (!P_CheckStateParams(actor, 2, 0)) return;
  // Item 0 is the condition and item 1 the destination, which is not resolved unless the condition
  // holds.
  if (P_Params(actor)->BoolVal(0)) EnterJump(actor, 1);
}

void A_RandomGoto(mobj_t* actor) {
  if (!P_CheckStateParams(actor, -1, 0)) return;
  const TCustomParamList* p = P_Params(actor);
  // An empty list has nothing to choose from.
  if (p->count <= 0) return;
  // The items are all destinations: with three of them a draw of 200 picks item 2. Each is
  // resolved the first time it is picked, which is why the cache keeps one number per item.
  EnterGoTo(actor, P_ExtRandom() % p->count);
}

// --- custom parameters -----------------------------------------------------

template <compare_t CMP, stateform_t FORM, bool TARGET>
void CustomParamJump(mobj_t* actor) {
  // The object only supplies the value compared; it is the actor that changes state, even when the
  // value is its target's.
  mobj_t* object = actor;
  if (TARGET) {
    object = actor->target;
    if (object == nullptr) return;
  }
  // The three items are the parameter's name, the value to compare with and the destination.
  if (!P_CheckStateParams(actor, 3, 0)) return;
  const TCustomParamList* p = P_Params(actor);
  const int32_t v = P_GetMobjCustomParam(object, p->StrVal(0), 0);
  // With a stored value of 3 and an item of 5, CMP_LESS moves the actor on, while CMP_EQUAL and
  // CMP_GREATER leave it.
  if (Compare(v, p->IntVal(1), CMP)) Enter(actor, 2, FORM);
}

enum paramop_t { OP_SET, OP_ADD, OP_SUBTRACT };

template <paramop_t OP, bool TARGET>
void CustomParamChange(mobj_t* actor) {
  if (!P_CheckStateParams(actor, 2, 0)) return;
  // The target is looked at after the parameters, the reverse of CustomParamJump, so a wrong list
  // warns here even for an actor without a target.
  mobj_t* object = TARGET ? actor->target : actor;
  if (object == nullptr) return;
  const TCustomParamList* p = P_Params(actor);
  const std::string name = p->StrVal(0);
  const int32_t value = p->IntVal(1);
  // Adding and subtracting work on the value read here: an old value of 7 and an item of 2 store 9
  // or 5. Setting ignores the old value.
  const int32_t old = P_GetMobjCustomParam(object, name, 0);
  int32_t result = value;
  if (OP == OP_ADD) result = old + value;
  if (OP == OP_SUBTRACT) result = old - value;
  P_SetMobjCustomParam(object, name, result);
}

// --- map and world variables -----------------------------------------------

enum scope_t { SCOPE_MAP, SCOPE_WORLD };

std::string GetString(scope_t s, const std::string& n) {
  // The hook is chosen by scope and may be unset. The variable then reads as an empty string, and
  // the comparison still takes place.
  auto hook = s == SCOPE_MAP ? SC_Scripts.GetMapString : SC_Scripts.GetWorldString;
  return hook != nullptr ? hook(n) : std::string();
}
// Without a hook the variable counts as 0, so a test for equality with 0 succeeds.
int32_t GetInteger(scope_t s, const std::string& n) {
  auto hook = s == SCOPE_MAP ? SC_Scripts.GetMapInteger : SC_Scripts.GetWorldInteger;
  return hook != nullptr ? hook(n) : 0;
}
// Works as the integer form does, with 0.0 for a missing hook.
float GetFloat(scope_t s, const std::string& n) {
  auto hook = s == SCOPE_MAP ? SC_Scripts.GetMapFloat : SC_Scripts.GetWorldFloat;
  return hook != nullptr ? hook(n) : 0.0f;
}

enum vartype_t { VT_STRING, VT_INTEGER, VT_FLOAT };

template <scope_t SCOPE, vartype_t TYPE, compare_t CMP, stateform_t FORM, bool NEEDSTARGET = false>
void VariableJump(mobj_t* actor) {
  // Only the rows that ask for it need a target, and the comparison itself makes no use of it.
  // Without one the action ends before the parameters are checked.
  if (NEEDSTARGET && actor->target == nullptr) return;
  if (!P_CheckStateParams(actor, 3, 0)) return;
  const TCustomParamList* p = P_Params(actor);
  const std::string name = p->StrVal(0);
  bool hit;
  // These are ordinary branches in a template, so all three must compile for each TYPE; both
  // arguments of Compare need the same type in each of them. The string form evaluates item 1
  // first, while the variable's name is taken as written.
  if (TYPE == VT_STRING)
    hit = Compare(GetString(SCOPE, name), p->EvaluatedStrVal(1), CMP);
  else if (TYPE == VT_INTEGER)
    hit = Compare(GetInteger(SCOPE, name), p->IntVal(1), CMP);
  else
    hit = Compare(GetFloat(SCOPE, name), p->FloatVal(1), CMP);
  if (hit) Enter(actor, 2, FORM);
}

template <scope_t SCOPE>
void SetStr(mobj_t* actor) {
  if (!P_CheckStateParams(actor, -1, 0)) return;
  const TCustomParamList* p = P_Params(actor);
  // Item 0 must exist, as it names the variable; P_CheckStateParams with -1 lets an empty list
  // through.
  if (p->count < 1) return;
  std::string text;
  // The remaining items are joined with single spaces: a name followed by "red" and "key" stores
  // "red key". A name alone stores an empty string.
  for (int32_t i = 1; i < p->count; ++i) {
    if (i > 1) text += ' ';
    text += p->EvaluatedStrVal(i);
  }
  auto hook = SCOPE == SCOPE_MAP ? SC_Scripts.SetMapString : SC_Scripts.SetWorldString;
  if (hook != nullptr) hook(p->StrVal(0), text);
}

template <scope_t SCOPE>
void SetInt(mobj_t* actor) {
  if (!P_CheckStateParams(actor, 2, 0)) return;
  const TCustomParamList* p = P_Params(actor);
  auto hook = SCOPE == SCOPE_MAP ? SC_Scripts.SetMapInteger : SC_Scripts.SetWorldInteger;
  // Without a hook the write is dropped silently, the counterpart of reading 0.
  if (hook != nullptr) hook(p->StrVal(0), p->IntVal(1));
}

template <scope_t SCOPE>
void SetFloat(mobj_t* actor) {
  if (!P_CheckStateParams(actor, 2, 0)) return;
  // The same steps as SetInt, but item 1 is read as a float, so its fraction is kept.
  const TCustomParamList* p = P_Params(actor);
  auto hook = SCOPE == SCOPE_MAP ? SC_Scripts.SetMapFloat : SC_Scripts.SetWorldFloat;
  if (hook != nullptr) hook(p->StrVal(0), p->FloatVal(1));
}

// --- console and earthquake ------------------------------------------------

void A_ConsoleCommand(mobj_t* actor) {
  if (!P_CheckStateParams(actor, -1, 0)) return;
  const TCustomParamList* p = P_Params(actor);
  std::string line;
  // The items, evaluated one by one, form a single command line with a space between them. It goes
  // into the queue and is not run at this point.
  for (int32_t i = 0; i < p->count; ++i) {
    if (i > 0) line += ' ';
    line += p->EvaluatedStrVal(i);
  }
  // The line comes from game data: it runs with that origin, so it can
  // neither write files nor open addresses.
  C_QueueCommand(line, CO_DATA);
}

void A_GlobalEarthQuake(mobj_t* actor) {
  if (!P_CheckStateParams(actor, 1, 0)) return;
  const int32_t intensity = P_Params(actor)->IntVal(0);
  // Each player in the game gets the same value wherever they are. It replaces the previous one
  // and does not add to it: an intensity of 4 stores 4 * FRACUNIT, and 0 stores 0.
  for (int32_t i = 0; i < MAXPLAYERS; ++i)
    if (playeringame[i]) players[i].viewfx2 = intensity * FRACUNIT;
}

struct binding_t {
  const char* name;
  actionf_t routine;
};

// A short name for one instance of VariableJump, already of the type the table holds. The last
// argument, the need for a target, is false unless a row sets it.
template <scope_t S, vartype_t T, compare_t C, stateform_t F, bool N = false>
constexpr actionf_t VJ = VariableJump<S, T, C, F, N>;

// The form in a row decides how existing game data is read: the same item is a label under SF_JUMP
// and a number to add under SF_OFFSET. Changing a row's form therefore changes where the states
// using that action lead.
const binding_t bindings[] = {
    {"GoTo", A_GoTo},
    {"GoToIfCloser", A_GoToIfCloser},
    {"GoToIfHealthLower", A_GoToIfHealthLower},
    {"Jump", A_Jump},
    {"JumpIf", A_JumpIf},
    {"JumpIfCloser", A_JumpIfCloser},
    {"JumpIfHealthLower", A_JumpIfHealthLower},
    {"RandomGoto", A_RandomGoto},
    {"JumpIfCustomParam", CustomParamJump<CMP_EQUAL, SF_JUMP, false>},
    {"JumpIfCustomParamLess", CustomParamJump<CMP_LESS, SF_JUMP, false>},
    {"JumpIfCustomParamGreater", CustomParamJump<CMP_GREATER, SF_JUMP, false>},
    {"JumpIfTargetCustomParam", CustomParamJump<CMP_EQUAL, SF_JUMP, true>},
    {"JumpIfTargetCustomParamLess", CustomParamJump<CMP_LESS, SF_JUMP, true>},
    {"JumpIfTargetCustomParamGreater", CustomParamJump<CMP_GREATER, SF_JUMP, true>},
    {"GoToIfCustomParam", CustomParamJump<CMP_EQUAL, SF_GOTO, false>},
    {"GoToIfCustomParamLess", CustomParamJump<CMP_LESS, SF_GOTO, false>},
    {"GoToIfCustomParamGreater", CustomParamJump<CMP_GREATER, SF_GOTO, false>},
    {"GoToIfTargetCustomParam", CustomParamJump<CMP_EQUAL, SF_GOTO, true>},
    {"GoToIfTargetCustomParamLess", CustomParamJump<CMP_LESS, SF_GOTO, true>},
    {"GoToIfTargetCustomParamGreater", CustomParamJump<CMP_GREATER, SF_GOTO, true>},
    {"SetCustomParam", CustomParamChange<OP_SET, false>},
    {"AddCustomParam", CustomParamChange<OP_ADD, false>},
    {"SubtractCustomParam", CustomParamChange<OP_SUBTRACT, false>},
    {"SetTargetCustomParam", CustomParamChange<OP_SET, true>},
    {"AddTargetCustomParam", CustomParamChange<OP_ADD, true>},
    {"SubtractTargetCustomParam", CustomParamChange<OP_SUBTRACT, true>},
    // Four members take an offset; the string-equal one acts only with a
    // target.
    {"JumpIfMapStringEqual", VJ<SCOPE_MAP, VT_STRING, CMP_EQUAL, SF_OFFSET, true>},
    {"JumpIfMapStringLess", VJ<SCOPE_MAP, VT_STRING, CMP_LESS, SF_JUMP>},
    {"JumpIfMapStringGreater", VJ<SCOPE_MAP, VT_STRING, CMP_GREATER, SF_OFFSET>},
    {"JumpIfMapIntegerEqual", VJ<SCOPE_MAP, VT_INTEGER, CMP_EQUAL, SF_JUMP>},
    {"JumpIfMapIntegerLess", VJ<SCOPE_MAP, VT_INTEGER, CMP_LESS, SF_OFFSET>},
    {"JumpIfMapIntegerGreater", VJ<SCOPE_MAP, VT_INTEGER, CMP_GREATER, SF_JUMP>},
    {"JumpIfMapFloatEqual", VJ<SCOPE_MAP, VT_FLOAT, CMP_EQUAL, SF_JUMP>},
    {"JumpIfMapFloatLess", VJ<SCOPE_MAP, VT_FLOAT, CMP_LESS, SF_JUMP>},
    {"JumpIfMapFloatGreater", VJ<SCOPE_MAP, VT_FLOAT, CMP_GREATER, SF_JUMP>},
    {"JumpIfWorldStringEqual", VJ<SCOPE_WORLD, VT_STRING, CMP_EQUAL, SF_JUMP>},
    {"JumpIfWorldStringLess", VJ<SCOPE_WORLD, VT_STRING, CMP_LESS, SF_JUMP>},
    {"JumpIfWorldStringGreater", VJ<SCOPE_WORLD, VT_STRING, CMP_GREATER, SF_JUMP>},
    {"JumpIfWorldIntegerEqual", VJ<SCOPE_WORLD, VT_INTEGER, CMP_EQUAL, SF_OFFSET>},
    {"JumpIfWorldIntegerLess", VJ<SCOPE_WORLD, VT_INTEGER, CMP_LESS, SF_JUMP>},
    {"JumpIfWorldIntegerGreater", VJ<SCOPE_WORLD, VT_INTEGER, CMP_GREATER, SF_JUMP>},
    {"JumpIfWorldFloatEqual", VJ<SCOPE_WORLD, VT_FLOAT, CMP_EQUAL, SF_JUMP>},
    {"JumpIfWorldFloatLess", VJ<SCOPE_WORLD, VT_FLOAT, CMP_LESS, SF_JUMP>},
    {"JumpIfWorldFloatGreater", VJ<SCOPE_WORLD, VT_FLOAT, CMP_GREATER, SF_JUMP>},
    {"GoToIfMapStringEqual", VJ<SCOPE_MAP, VT_STRING, CMP_EQUAL, SF_GOTO>},
    {"GoToIfMapStringLess", VJ<SCOPE_MAP, VT_STRING, CMP_LESS, SF_GOTO>},
    {"GoToIfMapStringGreater", VJ<SCOPE_MAP, VT_STRING, CMP_GREATER, SF_GOTO>},
    {"GoToIfMapIntegerEqual", VJ<SCOPE_MAP, VT_INTEGER, CMP_EQUAL, SF_GOTO>},
    {"GoToIfMapIntegerLess", VJ<SCOPE_MAP, VT_INTEGER, CMP_LESS, SF_GOTO>},
    {"GoToIfMapIntegerGreater", VJ<SCOPE_MAP, VT_INTEGER, CMP_GREATER, SF_GOTO>},
    {"GoToIfMapFloatEqual", VJ<SCOPE_MAP, VT_FLOAT, CMP_EQUAL, SF_GOTO>},
    {"GoToIfMapFloatLess", VJ<SCOPE_MAP, VT_FLOAT, CMP_LESS, SF_GOTO>},
    {"GoToIfMapFloatGreater", VJ<SCOPE_MAP, VT_FLOAT, CMP_GREATER, SF_GOTO>},
    {"GoToIfWorldStringEqual", VJ<SCOPE_WORLD, VT_STRING, CMP_EQUAL, SF_GOTO>},
    {"GoToIfWorldStringLess", VJ<SCOPE_WORLD, VT_STRING, CMP_LESS, SF_GOTO>},
    {"GoToIfWorldStringGreater", VJ<SCOPE_WORLD, VT_STRING, CMP_GREATER, SF_GOTO>},
    {"GoToIfWorldIntegerEqual", VJ<SCOPE_WORLD, VT_INTEGER, CMP_EQUAL, SF_GOTO>},
    {"GoToIfWorldIntegerLess", VJ<SCOPE_WORLD, VT_INTEGER, CMP_LESS, SF_GOTO>},
    {"GoToIfWorldIntegerGreater", VJ<SCOPE_WORLD, VT_INTEGER, CMP_GREATER, SF_GOTO>},
    {"GoToIfWorldFloatEqual", VJ<SCOPE_WORLD, VT_FLOAT, CMP_EQUAL, SF_GOTO>},
    {"GoToIfWorldFloatLess", VJ<SCOPE_WORLD, VT_FLOAT, CMP_LESS, SF_GOTO>},
    {"GoToIfWorldFloatGreater", VJ<SCOPE_WORLD, VT_FLOAT, CMP_GREATER, SF_GOTO>},
    {"SetMapStr", SetStr<SCOPE_MAP>},
    {"SetWorldStr", SetStr<SCOPE_WORLD>},
    {"SetMapInt", SetInt<SCOPE_MAP>},
    {"SetWorldInt", SetInt<SCOPE_WORLD>},
    {"SetMapFloat", SetFloat<SCOPE_MAP>},
    {"SetWorldFloat", SetFloat<SCOPE_WORLD>},
    {"ConsoleCommand", A_ConsoleCommand},
    {"GlobalEarthQuake", A_GlobalEarthQuake},
};

}  // namespace

// P_InitActions calls this before the other families, so one of them binding the same name would
// take over the row.
void P_BindJumpActions() {
  for (const binding_t& b : bindings) P_BindAction(b.name, b.routine);
}

}  // namespace quarn
