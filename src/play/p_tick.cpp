#include "play/p_tick.h"

#include "base/c_con.h"
#include "base/d_net.h"
#include "base/z_zone.h"
#include "play/d_player.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "play/p_levelinfo.h"
#include "play/p_mobj.h"
#include "play/p_mobjkeys.h"
#include "play/p_spec.h"
#include "play/p_user.h"

namespace quarn {

thinker_t thinkercap = {&thinkercap, &thinkercap, nullptr};
int32_t leveltime = 0;
int32_t racetime = 0;
bool freeze = false;
bool ticskipped = false;

bool (*P_MenuActiveHook)() = nullptr;
void (*QB_CalcRacePositionsHook)() = nullptr;
bool (*QB_RaceRunningHook)() = nullptr;
void (*PS_EventMapStartHook)() = nullptr;
void (*PS_EventPlayerEnterHook)(int32_t slot) = nullptr;
void (*PS_EventTickHook)(int32_t time) = nullptr;
void (*PS_EventTimerEverySecondHook)(int32_t seconds) = nullptr;
void (*PS_EventTimerEveryMinuteHook)(int32_t minutes) = nullptr;
void (*PS_EventCrossLineHook)(mobj_t*, int32_t, int32_t) = nullptr;
void (*PS_EventShootLineHook)(mobj_t*, int32_t, int32_t) = nullptr;
void (*PS_EventUseLineHook)(mobj_t*, int32_t, int32_t) = nullptr;
void (*PS_EventPlayerDiedHook)(int32_t, mobj_t*) = nullptr;
void (*PS_EventActorDiedHook)(mobj_t*, mobj_t*) = nullptr;

int32_t P_ToggleFreeze() {
  if (demoplayback || demorecording) return -1;
  freeze = !freeze;
  return freeze ? 1 : 0;
}

void P_RemovedThinker(thinker_t*) {}

void P_ClearThinkerList() {
  if (mobjlist != nullptr) mobjlist->Clear();
  thinkercap.prev = thinkercap.next = &thinkercap;
}

void P_AddThinkerToList(thinker_t* thinker) {
  thinker->next = &thinkercap;
  thinker->prev = thinkercap.prev;
  thinkercap.prev->next = thinker;
  thinkercap.prev = thinker;
}

void P_MarkThinkerRemoved(thinker_t* thinker) { thinker->function = P_RemovedThinker; }

void P_RunThinkerList() {
  thinker_t* current = thinkercap.next;
  while (current != &thinkercap) {
    if (current->function == P_RemovedThinker) {
      // Freed only here, so that a record may remove itself or others while
      // the list is walked.
      thinker_t* next = current->next;
      next->prev = current->prev;
      current->prev->next = next;
      Z_Free(current);
      current = next;
      continue;
    }
    if (current->function != nullptr) {
      bool run = true;
      if (freeze) {
        run = current->function == P_RunMobj &&
              reinterpret_cast<mobj_t*>(current)->player != nullptr;
      }
      if (run) current->function(current);
    }
    current = current->next;
  }
}

void P_PlayTic() {
  ticskipped = true;
  if (paused) return;
  const bool menuactive = P_MenuActiveHook != nullptr && P_MenuActiveHook();
  if (!netgame && menuactive && !demoplayback && players[consoleplayer].eyez != 1) return;
  if (!demoplayback && !demorecording && C_IsConsoleActive() && !netgame && leveltime != 0) return;
  ticskipped = false;

  if (leveltime == 0) {
    if (PS_EventMapStartHook) PS_EventMapStartHook();
    for (int32_t i = 0; i < MAXPLAYERS; i++)
      if (playeringame[i] && PS_EventPlayerEnterHook) PS_EventPlayerEnterHook(i);
  }
  for (int32_t i = 0; i < MAXPLAYERS; i++)
    if (playeringame[i]) P_PlayerThink(&players[i]);
  if (demoplayback || demorecording) freeze = false;
  P_RunThinkerList();
  if (QB_CalcRacePositionsHook) QB_CalcRacePositionsHook();
  if (!freeze) {
    P_TickSpecials();
    P_AnimateTextures();
    P_RespawnQueuedItem();
    if (PS_EventTickHook) PS_EventTickHook(leveltime);
    if (leveltime % 35 == 0) {
      if (PS_EventTimerEverySecondHook) PS_EventTimerEverySecondHook(leveltime / 35);
      if (leveltime % 2100 == 0 && PS_EventTimerEveryMinuteHook)
        PS_EventTimerEveryMinuteHook(leveltime / 2100);
    }
  }
  leveltime++;
  if (QB_RaceRunningHook && QB_RaceRunningHook()) racetime++;
}

}  // namespace quarn
