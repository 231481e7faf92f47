/*
 * Carries happenings of the play simulation into the procedures of the map script. The PS_Event
 * functions pass their arguments as 32-bit words, and those about a player or an actor make it
 * current through TActorScope first. Raise drops the event unless ps_scriptevents exists and has a
 * method bound, and RunProc makes the call. Names, templates and methods are all indexed by
 * scriptevent_t, so the tables must keep the order of that enum, and LinkEvents must run before an
 * event can reach the script.
 */
#include "scripting/ps_events.h"

#include <vector>

#include "base/i_system.h"
#include "play/d_player.h"
#include "play/p_mobj.h"
#include "scripting/ps_import.h"
#include "scriptlang/ps_compiler.h"

namespace quarn {

const char* const ScriptEventNames[NUMSCRIPTEVENTS] = {
    "ONACTORDIED", "ONPLAYERENTER", "ONPLAYERDIED", "ONCROSSLINE", "ONSHOOTLINE",
    "ONUSELINE", "ONTICK", "ONTIMEREVERYSECOND", "ONTIMEREVERYMINUTE", "ONMAPSTART",
};

mobj_t* PS_CurrentActor = nullptr;
uint32_t PS_CurrentActorKey = 0;
TScriptEvents* ps_scriptevents = nullptr;

TActorScope::TActorScope(mobj_t* actor) : previous_(PS_CurrentActor), previousKey_(PS_CurrentActorKey) {
  PS_CurrentActor = actor;
  PS_CurrentActorKey = actor != nullptr ? actor->key : 0;
}

// Scopes nest on the C++ stack, so an event raised while another still runs hands the outer one
// its own actor back.
TActorScope::~TActorScope() {
  PS_CurrentActor = previous_;
  PS_CurrentActorKey = previousKey_;
}

namespace {

// Result code (none), then one base type per parameter.
const std::vector<uint8_t> kTemplates[NUMSCRIPTEVENTS] = {
    {0, tcU32, tcU32}, {0, tcS32},          {0, tcS32, tcU32}, {0, tcU32, tcS32, tcS32},
    {0, tcU32, tcS32, tcS32}, {0, tcU32, tcS32, tcS32}, {0, tcS32}, {0, tcS32}, {0, tcS32}, {0},
};

void Raise(scriptevent_t event, std::initializer_list<uint32_t> args) {
  if (ps_scriptevents == nullptr || !ps_scriptevents->Bound(event)) return;
  ps_scriptevents->RunProc(event, args.begin(), static_cast<int32_t>(args.size()));
}

}  // namespace

// Names outside the table pass unchecked. The comparison is exact, so it matches only a Name
// already in upper case.
bool CheckEventTemplates(TPSPascalCompiler* compiler, TPSInternalProcedure* proc, const std::string&) {
  for (int32_t i = 0; i < NUMSCRIPTEVENTS; ++i) {
    if (proc->Name != ScriptEventNames[i]) continue;
    // The first template entry is the result, hence one mode less: ONCROSSLINE has four entries
    // and three parameters.
    const std::vector<TPSParamMode> modes(kTemplates[i].size() - 1, modeIn);
    if (!CheckProcedureTemplate(proc, kTemplates[i], modes)) {
      compiler->AddErrorMessageAt("", ekEventParamsMismatch, ScriptEventNames[i], proc->DeclarePos,
                                  proc->DeclareRow, proc->DeclareCol);
      return false;
    }
  }
  return true;
}

void TScriptEvents::Clear() {
  for (TPSMethod& m : methods_) m = TPSMethod();
}

void TScriptEvents::LinkEvents() {
  for (int32_t i = 0; i < NUMSCRIPTEVENTS; ++i) methods_[i] = exec_->GetProcedureAsMethod(ScriptEventNames[i]);
}

void TScriptEvents::RunProc(scriptevent_t event, const uint32_t* a, int32_t count) {
  const TPSMethod& m = methods_[event];
  if (!m) return;
  // Each event starts on a fresh budget, so what earlier events spent does not count against it.
  if (auto* z = dynamic_cast<TZethExec*>(exec_)) z->ResetBudget();
  try {
    switch (count) {
      case 0: PSCallMethod(m); break;
      case 1: PSCallMethod(m, a[0]); break;
      case 2: PSCallMethod(m, a[0], a[1]); break;
      case 3: PSCallMethod(m, a[0], a[1], a[2]); break;
      case 4: PSCallMethod(m, a[0], a[1], a[2], a[3]); break;
      default:
        I_WarningFmt("TScriptEvents.RunProc(): Invalid number of parameters %d\r\n", count);
        return;
    }
  } catch (const EPSException& e) {
    std::string text = std::string("TScriptEvents.RunProc():Exception in script: '") + e.what() + "'";
    // The lookup may give null, and only an internal procedure may be cast to the record that
    // holds ExportName.
    TPSProcRec* p = exec_->GetProcedure(exec_->ExceptionProcNo);
    if (p && !p->IsExternal()) text += " in procedure '" + static_cast<TPSInternalProcRec*>(p)->ExportName + "'";
    I_Warning(text + "\r\n");
  }
}

// "None" needs a value other than 0, because key 0 stands for the current actor.
uint32_t PS_KeyOfActor(const mobj_t* actor) { return actor ? actor->key : 2147483647u; }

// A number out of range gives nullptr; the event is still raised, with no current actor.
static mobj_t* PlayerMobj(int32_t player) {
  return player >= 0 && player < MAXPLAYERS ? players[player].mo : nullptr;
}

void PS_EventMapStart() { Raise(SE_ONMAPSTART, {}); }
// The casts keep the bits, so -1 travels as 4294967295 and a signed script parameter reads -1
// again.
void PS_EventTick(int32_t t) { Raise(SE_ONTICK, {uint32_t(t)}); }
void PS_EventTimerEverySecond(int32_t s) { Raise(SE_ONTIMEREVERYSECOND, {uint32_t(s)}); }
void PS_EventTimerEveryMinute(int32_t m) { Raise(SE_ONTIMEREVERYMINUTE, {uint32_t(m)}); }

void PS_EventPlayerEnter(int32_t player) {
  TActorScope scope(PlayerMobj(player));
  Raise(SE_ONPLAYERENTER, {uint32_t(player)});
}

void PS_EventPlayerDied(int32_t player, mobj_t* killer) {
  TActorScope scope(PlayerMobj(player));
  Raise(SE_ONPLAYERDIED, {uint32_t(player), PS_KeyOfActor(killer)});
}

void PS_EventActorDied(mobj_t* victim, mobj_t* killer) {
  TActorScope scope(victim);
  Raise(SE_ONACTORDIED, {PS_KeyOfActor(victim), PS_KeyOfActor(killer)});
}

void PS_EventCrossLine(mobj_t* actor, int32_t line, int32_t side) {
  TActorScope scope(actor);
  Raise(SE_ONCROSSLINE, {PS_KeyOfActor(actor), uint32_t(line), uint32_t(side)});
}

void PS_EventShootLine(mobj_t* actor, int32_t line, int32_t side) {
  TActorScope scope(actor);
  Raise(SE_ONSHOOTLINE, {PS_KeyOfActor(actor), uint32_t(line), uint32_t(side)});
}

void PS_EventUseLine(mobj_t* actor, int32_t line, int32_t side) {
  TActorScope scope(actor);
  Raise(SE_ONUSELINE, {PS_KeyOfActor(actor), uint32_t(line), uint32_t(side)});
}

}  // namespace quarn
