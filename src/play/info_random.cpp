/*
 * Groups the monster types that may stand in for others into five lists by spawn health, then
 * swaps a type for a random member of the list its own health falls in. The lists and the ready
 * flag are shared state: until Info_InitRandom has run, and again after Info_ShutDownRandom, types
 * come back unchanged. The lists hold type numbers, so a type added to the table later is not
 * drawn until they are rebuilt.
 */
#include "play/info_random.h"

#include <climits>

#include "base/d_morvel.h"
#include "base/m_rnd.h"
#include "definitions/info.h"
#include "play/g_game.h"
#include "play/p_mobjflags.h"

namespace quarn {

namespace {

constexpr int32_t NUMHEALTHCLASSES = 5;
// Exclusive upper bounds: health 79 is class 0, 80 is class 1 and 2500 is class 4.
constexpr int32_t healthlimits[NUMHEALTHCLASSES] = {80, 400, 1200, 2500, INT_MAX};

TDNumberList* healthclasses[NUMHEALTHCLASSES] = {};
bool randominitialized = false;

int32_t HealthClass(int32_t health) {
  for (int32_t c = 0; c < NUMHEALTHCLASSES; ++c)
    if (health < healthlimits[c]) return c;
  return NUMHEALTHCLASSES - 1;
}

// Editor numbers that map loading never spawns as things.
bool NotSpawned(int32_t ednum) {
  return ednum == 32000 || (ednum >= 1150 && ednum <= 1157) || (ednum == 241 && racemode == 2);
}

}  // namespace

bool Info_IsRandomMonster(int32_t type) {
  if (type < 0 || type >= nummobjtypes) return false;
  const mobjinfo_t& info = mobjinfo[type];
  if (info.zethednum <= 4 || (static_cast<uint32_t>(info.flags) & MF_SHOOTABLE) == 0) return false;
  return (static_cast<uint32_t>(info.flags) & MF_COUNTKILL) != 0 || info.missilestate != 0 || info.meleestate != 0;
}

void Info_InitRandom() {
  if (randominitialized) return;
  for (TDNumberList*& list : healthclasses) list = new TDNumberList();
  for (int32_t type = 0; type < nummobjtypes; ++type) {
    if (!Info_IsRandomMonster(type) || NotSpawned(mobjinfo[type].zethednum)) continue;
    healthclasses[HealthClass(mobjinfo[type].spawnhealth)]->Add(type);
  }
  randominitialized = true;
}

void Info_ShutDownRandom() {
  for (TDNumberList*& list : healthclasses) {
    delete list;
    list = nullptr;
  }
  randominitialized = false;
}

int32_t Info_RandomMonsterForType(int32_t type) {
  if (!randominitialized || type < 0 || type >= nummobjtypes) return type;
  const TDNumberList* list = healthclasses[HealthClass(mobjinfo[type].spawnhealth)];
  // The skipped draws come before the empty-class test, so an empty class uses up as many numbers
  // as a filled one.
  for (int32_t i = 0; i < sysrndstep; ++i) P_ExtRandom();
  const int32_t r = P_ExtRandom();
  // An empty class would divide by zero: the type stays.
  if (list->Count == 0) return type;
  return list->Get(r % list->Count);
}

}  // namespace quarn
