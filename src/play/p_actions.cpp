// The action table's routines of this unit, the parameter check, state
// durations, flags by name and the random sound picker. The families live
// in p_actions_jumps.cpp (go-to, jumps, custom parameters, variables) and
// p_actions_things.cpp (spawning, sounds, movement, flags, properties).
#include "play/p_actions.h"

#include <vector>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/m_rnd.h"
#include "definitions/deh_main.h"
#include "definitions/info.h"
#include "definitions/info_names.h"
#include "definitions/sc_evaluate.h"
#include "definitions/sc_params.h"
#include "play/d_player.h"
#include "play/p_actions_local.h"
#include "play/p_enemy.h"
#include "play/p_mobj.h"
#include "play/p_map.h"
#include "play/p_mobjkeys.h"
#include "play/p_pspr.h"
#include "definitions/sc_services.h"
#include "play/p_services.h"

namespace quarn {


namespace {

// Static storage starts out as nullptr, so a row that nothing has bound reads as having no
// routine.
actionf_t actionroutines[NUMDEHACTIONS];
bool actionsbound = false;

struct flagword_t {
  const char* const* names;
  int32_t count;
  const char* prefix;
};
// The index here is the word number that P_MobjFlagWord takes, and a name's place in its list is
// its bit number, so neither order can change alone.
const flagword_t flagwords[5] = {
    {mobjflagnames, mobjflagnames_count, "MF_"},
    {mobjflagexnames, mobjflagexnames_count, "MF_EX_"},
    {mobjflag2exnames, mobjflag2exnames_count, "MF2_EX_"},
    {mobjflag3exnames, mobjflag3exnames_count, "MF3_EX_"},
    {mobjflag4exnames, mobjflag4exnames_count, "MF4_EX_"},
};

int32_t FindName(const flagword_t& w, const std::string& name) {
  for (int32_t i = 0; i < w.count; ++i)
    if (name == w.names[i]) return i;
  return -1;
}

// The warning of a state, given once: the state remembers it was warned.
bool WarnOnce(state_t* state) {
  // The bit sits in the state, not in the actor, so all actors in that state share the one
  // warning. P_CheckStateParams and P_CheckStateNum both come through here: a state that has
  // warned about its parameters stays silent about a bad state number later.
  if (state == nullptr || (state->flags_ex & MF_EX_STATE_PARAMSWARNED) != 0) return false;
  state->flags_ex |= MF_EX_STATE_PARAMSWARNED;
  return true;
}

}  // namespace

// The pointer leads into the object itself, so callers can set and clear bits through it. Any
// number outside 0 to 3 means flags4_ex.
uint32_t* P_MobjFlagWord(mobj_t* mobj, int32_t word) {
  switch (word) {
    case 0: return &mobj->flags;
    case 1: return &mobj->flags_ex;
    case 2: return &mobj->flags2_ex;
    case 3: return &mobj->flags3_ex;
    default: return &mobj->flags4_ex;
  }
}

bool P_FindMobjFlag(const std::string& upper, bool prefixonlyfromM, int32_t& word, uint32_t& bit) {
  if (upper.empty()) return false;
  for (int32_t w = 0; w < 5; ++w) {
    int32_t n = -1;
    // With prefixonlyfromM the name is tried as it stands only when it begins with M. The second
    // try puts the word's prefix in front, so SOLID is looked up as MF_SOLID in word 0. Words are
    // tried in order, and a name held by two of them resolves to the lower one. The comparison is
    // exact, hence the upper-case input.
    if (!prefixonlyfromM || upper[0] == 'M') n = FindName(flagwords[w], upper);
    if (n < 0) n = FindName(flagwords[w], flagwords[w].prefix + upper);
    if (n >= 0) {
      word = w;
      // The name at place 3 gives the value 8; the shift is defined only for places below 32.
      bit = 1u << n;
      return true;
    }
  }
  return false;
}

bool P_CheckMobjFlag(const mobj_t* mobj, const std::string& name) {
  if (mobj == nullptr || name.empty()) return false;
  std::string upper = UpperCaseAscii(TrimText(name));
  // For " +solid" the trimming and this step leave SOLID. Trimming has to come first, or the plus
  // would not be the first character.
  if (!upper.empty() && upper[0] == '+') upper.erase(0, 1);
  int32_t word = 0;
  uint32_t bit = 0;
  if (!P_FindMobjFlag(upper, true, word, bit)) return false;
  return (*P_MobjFlagWord(const_cast<mobj_t*>(mobj), word) & bit) != 0;
}

int32_t P_StateTics(const state_t* state) {
  // A state with both flags set is treated as a selection. A state with neither draws no random
  // number, so giving a state one of these flags shifts the P_Random sequence for everything that
  // follows.
  if ((state->flags_ex & MF_EX_STATE_RANDOM_SELECT) != 0) return P_Random() >= 128 ? state->tics2 : state->tics;
  if ((state->flags_ex & MF_EX_STATE_RANDOM_RANGE) != 0) {
    const int32_t lower = state->tics < state->tics2 ? state->tics : state->tics2;
    const int32_t upper = state->tics < state->tics2 ? state->tics2 : state->tics;
    // With tics 10 and tics2 4 this is 4 plus a draw modulo 7, so 4 to 10 with both ends included.
    // Equal values make the span 1, which still uses up a draw.
    return lower + P_Random() % (upper - lower + 1);
  }
  return state->tics;
}

bool P_CheckStateParams(mobj_t* actor, int32_t expected, int32_t mode) {
  // Actions read P_Params without a null test once this has returned true, even with expected -1,
  // because a null list is turned down before that shortcut. The count itself is not vouched for
  // by -1, so loops over the items go by the list's own count.
  state_t* state = actor->state;
  const TCustomParamList* list = state->params.get();
  if (expected == 0) {
    if (WarnOnce(state)) I_Warning("P_CheckStateParams(): Expected params can not be 0\r\n");
    return false;
  }
  if (list == nullptr) {
    if (WarnOnce(state)) {
      // One line, with the expected count when there is one.
      std::string text = "P_CheckStateParams(): Parameter list is null";
      if (expected > 0) text += FormatText(", %d parameters expected", expected);
      I_Warning(text + "\r\n");
    }
    return false;
  }
  if (expected == -1) return true;
  if (mode == 0 && list->count != expected) {
    if (WarnOnce(state))
      I_WarningFmt("P_CheckStateParams(): Parameter list has %d parameters, but %d parameters expected\r\n",
                   list->count, expected);
    return false;
  }
  // The two bits are tested separately, so mode 3 applies both bounds and again accepts only the
  // exact count.
  if ((mode & 1) != 0 && list->count < expected) {
    if (WarnOnce(state))
      I_WarningFmt("P_CheckStateParams(): Parameter list has %d parameters, but at least %d parameters expected\r\n",
                   list->count, expected);
    return false;
  }
  if ((mode & 2) != 0 && list->count > expected) {
    if (WarnOnce(state))
      I_WarningFmt("P_CheckStateParams(): Parameter list has %d parameters, but at most %d parameters expected\r\n",
                   list->count, expected);
    return false;
  }
  return true;
}

bool P_CheckStateNum(mobj_t* actor, int32_t state) {
  // This guards the index that goes on to P_SetMobjState; on false the caller leaves the actor in
  // its present state.
  if (state >= 0 && state < numstates) return true;
  if (WarnOnce(actor->state))
    I_WarningFmt("P_CheckStateNum(): State %d of \"%s\" is outside the state table\r\n", state,
                 Info_GetMobjName(*actor->info).c_str());
  return false;
}

int32_t P_SoundNumForName(const std::string& name) {
  return P_Sound.S_GetSoundNumForName(name);
}

void P_RandomSound(mobj_t* origin, int32_t sound) {
  if (sound == 0) return;
  const TDNumberList* list = P_Sound.S_GetRandomSoundList(sound);
  if (list == nullptr) return;
  if (list->Count == 0) I_Error("P_RandomSound(): Random list is empty for sound no %d", sound);
  // The draw happens only after a filled list was found, so sounds without variants leave the
  // extra generator where it was.
  P_StartSound(origin, list->Get(P_ExtRandom() % list->Count));
}

void P_StartSound(mobj_t* origin, int32_t sound) {
  if (sound != 0) P_Sound.S_StartSound(origin, sound);
}

// Players have their target worked out from their aim; other actors use the one they already hold.
// Either way callers must expect nullptr.
mobj_t* P_AimTarget(mobj_t* actor) {
  if (actor->player != nullptr) return P_PlayerAimTarget(actor);
  return actor->target;
}

// The list stays owned by the state, and a change made through the pointer is seen by each actor
// that enters the state. The result is nullptr for a state without parameters.
TCustomParamList* P_Params(const mobj_t* actor) { return actor->state->params.get(); }

actionf_t P_ActionRoutine(int32_t row) {
  if (row <= 0 || row >= NUMDEHACTIONS) return nullptr;
  return actionroutines[row];
}

bool P_BindAction(const std::string& name, actionf_t routine) {
  const int32_t row = DEH_FindAction(UpperCaseAscii(name));
  if (row <= 0 || row >= NUMDEHACTIONS) {
    // The table may not be filled yet: look the name up among the rows.
    const std::string upper = UpperCaseAscii(name);
    for (int32_t i = 1; i < NUMDEHACTIONS; ++i) {
      if (UpperCaseAscii(dehactionnames[i]) == upper) {
        actionroutines[i] = routine;
        return true;
      }
    }
    return false;
  }
  // A row holds one routine, and the last one bound replaces the one before.
  actionroutines[row] = routine;
  return true;
}

void P_InitActions() {
  if (actionsbound) return;
  // Since the last binding wins, a name bound by two families belongs to the later call below, and
  // a routine bound from outside before this point is replaced if a family uses the same row.
  actionsbound = true;
  P_BindJumpActions();
  P_BindThingActions();
  P_BindMissileActions();
  P_BindExtraActions();
  P_BindMonsterActions();
  P_BindWeaponActions();
  P_BindAction("RemoveSelf", RemoveSelf);
}

void P_RunAction(int32_t row, mobj_t* actor) {
  // Binding happens at the first action run if start-up has not done it; a row without a routine
  // is then passed over silently.
  if (!actionsbound) P_InitActions();
  if (actionf_t routine = P_ActionRoutine(row); routine != nullptr) routine(actor);
}

int32_t P_ActorField(const mobj_t* m, actorfield_t field) {
  switch (field) {
    case AF_X: return m->x;
    case AF_Y: return m->y;
    case AF_Z: return m->z;
    case AF_MOMX: return m->momx;
    case AF_MOMY: return m->momy;
    case AF_MOMZ: return m->momz;
    case AF_FLOORZ: return m->floorz;
    case AF_CEILINGZ: return m->ceilingz;
    // Angles from half a turn upwards come out negative: 270 degrees, 0xC0000000, reads as
    // -1073741824.
    case AF_ANGLE: return static_cast<int32_t>(m->angle);
    case AF_RADIUS: return m->radius;
    case AF_HEIGHT: return m->height;
    case AF_ALPHA: return m->alpha;
    case AF_HEALTH: return m->health;
    case AF_REACTIONTIME: return m->reactiontime;
    case AF_THRESHOLD: return m->targetlock;
    case AF_FASTCHASETICS: return m->dodgetics;
    case AF_KEY: return static_cast<int32_t>(m->key);
    case AF_FLOORCLIP: return m->floorclip;
    case AF_GRAVITY: return m->gravity;
    case AF_PUSHFACTOR: return m->pushfactor;
    case AF_SCALE: return m->scale;
    case AF_TYPE: return m->type;
    default: return 0;
  }
}

bool P_FindMobjCustomParamValue(const mobj_t* m, const std::string& name, int32_t& value) {
  const mobjcustomparam_t* p = P_FindMobjCustomParam(m, name);
  if (p == nullptr) return false;
  // The output is written only on success, so a caller's default survives a missing parameter.
  value = p->value;
  return true;
}


sc_playservices_t P_ActorServices() {
  sc_playservices_t services;
  services.SC_ActorField = P_ActorField;
  services.P_CheckMobjFlag = P_CheckMobjFlag;
  services.P_FindMobjCustomParam = P_FindMobjCustomParamValue;
  // An object without a target yields nullptr here; P_CheckMobjFlag answers false for that, but
  // P_ActorField needs a real object.
  services.P_MobjTarget = [](const mobj_t* m) -> const mobj_t* { return m->target; };
  return services;
}

}  // namespace quarn
