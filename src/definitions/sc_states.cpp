/*
 * Keeps the list of state names and turns labels, offsets and jump texts into state numbers. The
 * position of a name in the list is its state number, so the order in which the list is filled
 * matters: the STATEDEF lump or the built-in names come first, and padding follows. TTokenList
 * answers name look-ups from two maps that it builds when first asked. SC_GetJumpState handles
 * plain offsets itself and leaves the other texts to SC_GetStateFromLabel.
 */
#include "definitions/sc_states.h"

#include "base/sc_engine.h"
#include "definitions/deh_main.h"
#include "definitions/info.h"
#include "definitions/sc_params.h"

namespace quarn {

TTokenList* statenames = nullptr;

// ---- TTokenList ----

void TTokenList::Index(int32_t i) const {
  const std::string& entry = Get(i);
  // Rebuild indexes in ascending order and try_emplace keeps the first key, so the lowest position
  // wins among equal names.
  entries_.try_emplace(UpperCaseAscii(entry), i);
  size_t start = 0;
  // An entry such as "A,B" is also found under A and under B. Start runs 0, 2, 4 and the loop
  // ends, as 4 is past the length of 3.
  while (start <= entry.size()) {
    size_t comma = entry.find(',', start);
    if (comma == std::string::npos) comma = entry.size();
    std::string alternative = TrimText(std::string_view(entry).substr(start, comma - start));
    if (!alternative.empty()) alternatives_.try_emplace(UpperCaseAscii(alternative), i);
    start = comma + 1;
  }
}

void TTokenList::Rebuild() const {
  entries_.clear();
  alternatives_.clear();
  for (int32_t i = 0; i < GetCount(); ++i) Index(i);
  indexed_ = true;
}

int32_t TTokenList::IndexOfToken(std::string_view text) const {
  // The maps may be stale while indexed_ is false, so they are rebuilt before use. A whole entry
  // wins over an alternative, even one at a lower position.
  if (!indexed_) Rebuild();
  const std::string key = UpperCaseAscii(text);
  auto e = entries_.find(key);
  if (e != entries_.end()) return e->second;
  auto a = alternatives_.find(key);
  return a != alternatives_.end() ? a->second : -1;
}

std::unique_ptr<TDStringList> TTokenList::GetAllTokens() const {
  auto out = std::make_unique<TDStringList>();
  for (int32_t i = 0; i < GetCount(); ++i) {
    std::unique_ptr<TDStringList> parts = SplitByChars(Get(i), ",");
    for (int32_t k = 0; k < parts->Count(); ++k) out->Add(parts->Get(k));
  }
  return out;
}

int32_t TTokenList::Add(std::string_view text) {
  const int32_t i = TDStringList::Add(text);
  // A new last entry moves no other, so the maps can be extended. Before the first look-up there
  // is nothing to extend.
  if (indexed_) Index(i);
  return i;
}

void TTokenList::Put(int32_t i, std::string_view text) {
  TDStringList::Put(i, text);
  indexed_ = false;
}

void TTokenList::Insert(int32_t i, std::string_view text) {
  // Inserting at the end is the same as adding, and going through Add spares a full rebuild.
  if (i == GetCount()) {
    Add(text);
    return;
  }
  TDStringList::Insert(i, text);
  // The entries behind the new one have moved, so the stored positions no longer hold.
  indexed_ = false;
}

void TTokenList::Delete(int32_t i) {
  TDStringList::Delete(i);
  indexed_ = false;
}

void TTokenList::Exchange(int32_t i, int32_t j) {
  TDStringList::Exchange(i, j);
  indexed_ = false;
}

void TTokenList::Clear() {
  TDStringList::Clear();
  indexed_ = false;
}

// ---- State names ----

namespace {

bool builtinnamesadded = false;

}  // namespace

void SC_InitStateNames() {
  if (statenames == nullptr) statenames = new TTokenList();
  // The list alone does not tell whether the built-in names are in, since other functions here
  // create it too; the flag keeps a second call from adding them twice.
  if (builtinnamesadded) return;
  builtinnamesadded = true;
  for (int32_t i = 0; i < NUMSTATES; ++i) statenames->Add(builtinstates[i].name);
}

void SC_ShutDownStateNames() {
  FreeObjectRef(statenames);
  // Without this reset a later SC_InitStateNames would leave its new list empty.
  builtinnamesadded = false;
}

void SC_ParseStateDefs() {
  const int32_t lump = DEH_CheckFirstLumpNum("STATEDEF");
  if (lump < 0) {
    // The built-in names are used only when there is no STATEDEF lump; otherwise the lump's names
    // are numbered from 0.
    SC_InitStateNames();
    return;
  }
  if (statenames == nullptr) statenames = new TTokenList();
  TScriptEngine sc(DEH_LumpText(lump));
  for (int32_t j = 0; sc.GetString(); ++j) SC_SetStateName(j, UpperCaseAscii(sc.TokenString()));
}

void SC_SetStateName(int32_t index, const std::string& name) {
  if (statenames == nullptr) statenames = new TTokenList();
  const std::string upper = UpperCaseAscii(name);
  if (index < statenames->Count()) {
    if (statenames->Get(index) != upper && statenames->IndexOfToken(upper) != index) statenames->Add(upper);
  } else {
    statenames->Add(upper);
  }
}

void SC_PadStateNames() {
  // Fills the list up to numstates with names made from the position: after 1000 names the next
  // one is S_1000.
  if (statenames == nullptr) statenames = new TTokenList();
  while (statenames->Count() < numstates) statenames->Add("S_" + IntToText(statenames->Count()));
}

int32_t SC_EvalTokenOrNumber(const std::string& text, const char* const* names, int32_t count) {
  const int32_t n = TextToIntDef(text, 0);
  // Only the plain decimal form counts as a number: 7 gives 7, while 07 is looked up as a name. A
  // result of -1 can be the number itself or a name not found.
  if (IsIntegerText(text) && IntToText(n) == text) return n;
  TTokenList list;
  for (int32_t i = 0; i < count; ++i) list.Add(names[i]);
  return list.IndexOfToken(text);
}

namespace {

// A label of an actor of the given type, without offsets.
int32_t LookUpLabel(int32_t actortype, const std::string& label) {
  // The state list is asked first, so a label that is also a state name wins over the actor's own
  // label.
  if (statenames != nullptr) {
    const int32_t s = statenames->IndexOfToken(label);
    if (s >= 0) return s;
  }
  const bool validactor = actortype >= 0 && actortype < nummobjtypes;
  int32_t type = validactor ? actortype : -1;
  std::string rest = label;
  // The search starts at 1, so a leading "::" is not taken as a qualifier.
  const size_t colons = label.find("::", 1);
  if (colons != std::string::npos) {
    const std::string qualifier = TrimText(label.substr(0, colons));
    rest = label.substr(colons + 2);
    int32_t named = -1;
    if (qualifier == "SUPER")
      named = validactor ? mobjinfo[actortype].inheritsfrom : -1;
    else
      named = Info_GetMobjNumForName(qualifier);
    // SELF means the actor's own type unless an actor type bears that name. An unknown qualifier
    // gives -1, which skips the label table.
    if (named >= 0 && named < nummobjtypes)
      type = named;
    else
      type = qualifier == "SELF" && validactor ? actortype : -1;
  }
  if (type >= 0) {
    static const char* const kLabels[] = {"SPAWN", "SEE", "MELEE", "MISSILE", "PAIN", "DEATH",
                                          "XDEATH", "RAISE", "CRASH", "INTERACT"};
    const mobjinfo_t& info = mobjinfo[type];
    // Must list the fields in the order of kLabels, and the loop's 10 must match the length of
    // both.
    const int32_t fields[] = {info.spawnstate, info.seestate, info.meleestate, info.missilestate,
                              info.painstate, info.deathstate, info.xdeathstate, info.raisestate,
                              info.crashstate, info.interactstate};
    for (int32_t i = 0; i < 10; ++i)
      if (rest == kLabels[i]) return fields[i];
  }
  if (!validactor || statenames == nullptr) return -1;
  // The last attempt joins actor name and label: FIRE on an actor named Imp looks for S_IMP_FIRE.
  return statenames->IndexOfToken("S_" + UpperCaseAscii(Info_GetMobjNameByNum(actortype)) + "_" + label);
}

}  // namespace

int32_t SC_GetStateFromLabel(int32_t actortype, const std::string& text) {
  const std::string label = TrimText(UpperCaseAscii(TrimText(SC_EvalRandomText(text))));
  // Only labels with a sign or an inner blank need the parsing below.
  if (label.find_first_of("+- ") == std::string::npos) return LookUpLabel(actortype, label);
  const std::string bare = RemoveBlanks(label);
  size_t at = bare.find('+');
  // The first sign separates label and offset: SEE+2 is the state two after that of SEE.
  if (at != std::string::npos)
    return TextToInt(std::string_view(bare).substr(at + 1)) + LookUpLabel(actortype, bare.substr(0, at));
  at = bare.find('-');
  if (at != std::string::npos)
    return LookUpLabel(actortype, bare.substr(0, at)) - TextToInt(std::string_view(bare).substr(at + 1));
  // Reached by words separated by blanks without a sign between them.
  return -1;
}

int32_t SC_GetJumpState(int32_t actortype, int32_t actorstate, const std::string& text) {
  // Random forms are resolved first, so RANDOM(1, 3) can give a plain offset.
  const std::string resolved = SC_EvalRandomText(text);
  if (resolved.empty()) return 0;
  std::string_view digits = resolved;
  if (digits[0] == '+' || digits[0] == '-') digits.remove_prefix(1);
  if (!digits.empty() && IsDigitsText(digits)) {
    const int32_t offset = TextToInt(digits);
    // Unsigned numbers are relative too: from state 100 both "3" and "+3" give 103, and "-3" gives
    // 97.
    return actorstate + (resolved[0] == '-' ? -offset : offset);
  }
  return SC_GetStateFromLabel(actortype, resolved);
}

}  // namespace quarn
