/*
 * Keeps the circular list of thinkers and advances the level by one tic. P_PlayTic first decides
 * whether the tic runs at all, then lets players think, walks the list, ranks the race and, unless
 * frozen, runs specials, animations, item respawns and script events. Removal has two stages: a
 * record is marked at once and freed when a list pass reaches it. The freeze flag is shared by the
 * list pass and the tic, and may change while thinkers run.
 */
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
#include "play/p_mobjtic.h"
#include "play/p_spec.h"
#include "play/p_user.h"
#include "play/p_services.h"

namespace quarn {

thinker_t thinkercap = {&thinkercap, &thinkercap, nullptr};
int32_t leveltime = 0;
int32_t racetime = 0;
bool freeze = false;
bool ticskipped = false;


int32_t P_ToggleFreeze() {
  if (demoplayback || demorecording) return -1;
  freeze = !freeze;
  return freeze ? 1 : 0;
}

void P_RemovedThinker(thinker_t*) {}

void P_ClearThinkerList() {
  if (mobjlist != nullptr) mobjlist->Clear();
  // Drops the links without calling Z_Free on the records.
  thinkercap.prev = thinkercap.next = &thinkercap;
}

void P_AddThinkerToList(thinker_t* thinker) {
  // New records go in just before the cap, so one added during a pass is still reached in that
  // same pass.
  thinker->next = &thinkercap;
  thinker->prev = thinkercap.prev;
  thinkercap.prev->next = thinker;
  thinkercap.prev = thinker;
}

void P_MarkThinkerRemoved(thinker_t* thinker) { thinker->function = P_RemovedThinker; }

void P_RunThinkerList() {
  thinker_t* current = thinkercap.next;
  while (current != &thinkercap) {
    // Most records are map objects, run directly when nothing is frozen.
    // Along a run of them the freeze is looked at again only after one
    // that called out: nothing else may set it.
    if (current->function == P_RunMobj && !freeze) {
      // The next link is read after the call, so records linked in by the object are seen.
      do {
        const bool called = P_RunMobjInline(reinterpret_cast<mobj_t*>(current));
        current = current->next;
        if (called && freeze) break;
      } while (current != &thinkercap && current->function == P_RunMobj);
      continue;
    }
    if (current->function == P_RemovedThinker) {
      // Freed only here, so that a record may remove itself or others while
      // the list is walked.
      thinker_t* next = current->next;
      // Unlinked before the free, with next saved beforehand because the record's memory is gone
      // afterwards.
      next->prev = current->prev;
      current->prev->next = next;
      Z_Free(current);
      current = next;
      continue;
    }
    if (current->function != nullptr) {
      bool run = true;
      // While frozen, map objects that belong to a player still run. Removed records are freed
      // above regardless.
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
  const bool menuactive = P_FrontEnd.M_MenuActive();
  if (!netgame && menuactive && !demoplayback && players[consoleplayer].eyez != 1) return;
  // The console cannot hold back the tic at leveltime 0, so the map start events are not delayed
  // by it.
  if (!demoplayback && !demorecording && C_IsConsoleActive() && !netgame && leveltime != 0) return;
  ticskipped = false;

  if (leveltime == 0) {
    P_Scripts.PS_EventMapStart();
    for (int32_t i = 0; i < MAXPLAYERS; i++)
      if (playeringame[i] && P_Scripts.PS_EventPlayerEnter) P_Scripts.PS_EventPlayerEnter(i);
  }
  for (int32_t i = 0; i < MAXPLAYERS; i++)
    if (playeringame[i]) P_PlayerThink(&players[i]);
  // Cleared ahead of the list pass, so a demo's thinkers do not start out frozen.
  if (demoplayback || demorecording) freeze = false;
  P_RunThinkerList();
  P_Race.QB_CalcRacePositions();
  if (!freeze) {
    P_TickSpecials();
    P_AnimateTextures();
    P_RespawnQueuedItem();
    P_Scripts.PS_EventTick(leveltime);
    // 35 tics make a second and 2100 a minute. Tic 4200 reports second 120 and minute 2, and tic 0
    // reports second 0 and minute 0.
    if (leveltime % 35 == 0) {
      P_Scripts.PS_EventTimerEverySecond(leveltime / 35);
      if (leveltime % 2100 == 0 && P_Scripts.PS_EventTimerEveryMinute)
        P_Scripts.PS_EventTimerEveryMinute(leveltime / 2100);
    }
  }
  // Advances during a freeze too, so events that fall due on a frozen tic are passed over.
  leveltime++;
  if (P_Race.QB_RaceRunning()) racetime++;
}

}  // namespace quarn
