#pragma once
// Script events: the ten procedures a map script may declare under fixed
// names, checked against their templates at compile time, bound by name
// after the map script loads and raised by the play simulation.
#include <cstdint>
#include <string>

#include "scriptlang/ps_runtime.h"

namespace quarn {

class TPSPascalCompiler;
class TPSInternalProcedure;
struct mobj_t;

enum scriptevent_t : int32_t {
  SE_ONACTORDIED, SE_ONPLAYERENTER, SE_ONPLAYERDIED, SE_ONCROSSLINE, SE_ONSHOOTLINE,
  SE_ONUSELINE, SE_ONTICK, SE_ONTIMEREVERYSECOND, SE_ONTIMEREVERYMINUTE, SE_ONMAPSTART,
  NUMSCRIPTEVENTS
};

// The event names in template order.
extern const char* const ScriptEventNames[NUMSCRIPTEVENTS];

// The compiler's export check: a procedure that bears an event name but not
// its parameter list fails the compile ("Event parameters do not match
// template").
bool CheckEventTemplates(TPSPascalCompiler* compiler, TPSInternalProcedure* proc,
                         const std::string& decl);

class TScriptEvents {
 public:
  explicit TScriptEvents(TPSExec* exec) : exec_(exec) {}
  void Clear();
  void LinkEvents();
  // Calls one bound event with its 32-bit arguments; an exception in the
  // script is warned and swallowed.
  void RunProc(scriptevent_t event, const uint32_t* args, int32_t count);
  bool Bound(scriptevent_t event) const { return static_cast<bool>(methods_[event]); }

 private:
  TPSExec* exec_;
  TPSMethod methods_[NUMSCRIPTEVENTS];
};

// The actor that actor routines default to; restored around every run.
extern mobj_t* PS_CurrentActor;
// Its key, taken when it was made current (0 with none): key 0 of the game
// interface resolves through it, so a current actor removed during the run
// is missing rather than a freed object.
extern uint32_t PS_CurrentActorKey;
// Sets the current actor (and its key) for one run and gives the previous
// one back when it ends, however it ends.
class TActorScope {
 public:
  explicit TActorScope(mobj_t* actor);
  ~TActorScope();
  TActorScope(const TActorScope&) = delete;
  TActorScope& operator=(const TActorScope&) = delete;

 private:
  mobj_t* previous_;
  uint32_t previousKey_;
};

// The map script's events, owned by the script manager.
extern TScriptEvents* ps_scriptevents;
// The key of an actor, 2147483647 for none.
uint32_t PS_KeyOfActor(const mobj_t* actor);

void PS_EventMapStart();
void PS_EventPlayerEnter(int32_t player);
void PS_EventTick(int32_t leveltime);
void PS_EventTimerEverySecond(int32_t seconds);
void PS_EventTimerEveryMinute(int32_t minutes);
void PS_EventPlayerDied(int32_t player, mobj_t* killer);
void PS_EventActorDied(mobj_t* victim, mobj_t* killer);
void PS_EventCrossLine(mobj_t* actor, int32_t line, int32_t side);
void PS_EventShootLine(mobj_t* actor, int32_t line, int32_t side);
void PS_EventUseLine(mobj_t* actor, int32_t line, int32_t side);

}  // namespace quarn
