#pragma once
// State names, labels and token lists. Text names states where it does not
// number them: DeHackEd patches may name a frame, actor definitions register
// names for the states they add, and actions name their jump targets by
// label (SPAWN, SUPER::DEATH+2, a label of the actor's own).
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "base/d_morvel.h"

namespace quarn {

// A string list whose entries may hold several comma-separated alternatives
// ("S_FOO3, S_FOO_FIRE, Foo::S_FOO_FIRE").
class TTokenList : public TDStringList {
 public:
  TTokenList() = default;

  // The first entry equal to the text (ASCII case ignored); else the first
  // entry that has the text among its alternatives (split at commas, each
  // trimmed; empty ones skipped); else -1.
  virtual int32_t IndexOfToken(std::string_view text) const;
  // Every alternative of every entry, trimmed, in order. The caller owns it.
  std::unique_ptr<TDStringList> GetAllTokens() const;

  int32_t Add(std::string_view text) override;
  void Put(int32_t i, std::string_view text) override;
  void Insert(int32_t i, std::string_view text) override;
  void Delete(int32_t i) override;
  void Exchange(int32_t i, int32_t j) override;
  void Clear() override;

 private:
  // Look-ups run for every state name a patch uses, so the first index of
  // every entry and of every alternative is kept by upper-case text. Appends
  // extend it; any other change rebuilds it at the next look-up.
  void Index(int32_t i) const;
  void Rebuild() const;

  mutable bool indexed_ = false;
  mutable std::unordered_map<std::string, int32_t> entries_;
  mutable std::unordered_map<std::string, int32_t> alternatives_;
};

// Entry n names state n. Created by SC_InitStateNames with the built-in
// names; extended by STATEDEF lumps, DeHackEd and actor definitions.
extern TTokenList* statenames;

// Creates statenames when it does not exist and, once per run, adds the
// built-in names.
void SC_InitStateNames();
// Frees statenames.
void SC_ShutDownStateNames();
// The j-th token of the first STATEDEF lump names state j; without such a
// lump the built-in names are set up.
void SC_ParseStateDefs();
// Appends the name as a new entry unless entry `index` is that name already
// or the name finds that entry; an index beyond the end appends too.
void SC_SetStateName(int32_t index, const std::string& name);
// "S_" + the entry's index for every state still without a name.
void SC_PadStateNames();

// A plain integer text gives its value; otherwise the index of the text
// among the names (alternatives allowed), -1 when absent.
int32_t SC_EvalTokenOrNumber(const std::string& text, const char* const* names, int32_t count);

// The state a label names for an actor of the given type: a state name, a
// label of the type (SPAWN, SEE, MELEE, MISSILE, PAIN, DEATH, XDEATH, RAISE,
// CRASH, INTERACT), "TYPE::LABEL" (SUPER the parent, SELF the type itself),
// or the actor's own label (the entry "S_" + TYPENAME + "_" + label); an
// offset "+n" or "-n" is added. -1 (plus any offset) when unknown.
int32_t SC_GetStateFromLabel(int32_t actortype, const std::string& text);
// A jump target: a signed number is an offset from the actor's current
// state, anything else a label as above; an empty text is 0.
int32_t SC_GetJumpState(int32_t actortype, int32_t actorstate, const std::string& text);

}  // namespace quarn
