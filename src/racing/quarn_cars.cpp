/*
 * Holds the table of built-in cars and, when a level is set up, turns the car things on the map
 * into the computer cars of the race. The set-up walks the thinker list, gathers the table rows
 * that the race's class admits, takes out those the players drive and deals the rest out at
 * random. A car's row then picks its state, and the racing path gives it the node to head for. The
 * path, the race info and the players' objects with their carinfo must therefore be in place
 * before the set-up runs.
 */
#include "racing/quarn_cars.h"

#include <algorithm>
#include <vector>

#include "base/c_cmds.h"
#include "base/d_net.h"
#include "base/i_system.h"
#include "base/m_rnd.h"
#include "definitions/info.h"
#include "play/d_player.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "racing/quarn_path.h"
#include "racing/quarn_race.h"

namespace quarn {

// material1, skin1, material2, skin2, racenumber, maxvelocity, minvelocity,
// acceleration, braking, turn, model, carclass, driftangle, carname.
const carinfo_t carinfo[NUMCARINFO] = {
    {"f_1_4", "", "f_1_5", "", 27, 305 * PACEUNIT, -218500, 8192, 65536, 448 * FRACUNIT, "CAR0N0A.I3D", 0, 20, "PHOENIX ENGINE"},  // 0
    {"f_1_4", "f_1_4_01_03.png", "f_1_5", "", 3, 310 * PACEUNIT, -218500, 8192, 65536, 448 * FRACUNIT, "CAR0N0A.I3D", 0, 20, "QUARN-X"},  // 1
    {"f_1_4", "f_1_4_02_56.png", "f_1_5", "", 56, 315 * PACEUNIT, -218500, 8192, 65536, 448 * FRACUNIT, "CAR0N0A.I3D", 0, 20, "BAM BAM"},  // 2
    {"f_1_4", "f_1_4_03_30.png", "f_1_5", "", 30, 320 * PACEUNIT, -218500, 8192, 65536, 448 * FRACUNIT, "CAR0N0A.I3D", 0, 20, "SNAP"},  // 3
    {"f_2_4", "", "f_2_5", "", 1, 325 * PACEUNIT, -218500, 8192, 65536, 448 * FRACUNIT, "CAR0N1A.I3D", 0, 20, "BLUE STEEL"},  // 4
    {"f_2_4", "f_2_4_01_33.png", "f_2_5", "", 33, 330 * PACEUNIT, -218500, 8192, 65536, 448 * FRACUNIT, "CAR0N1A.I3D", 0, 20, "SONIC"},  // 5
    {"f_2_4", "f_2_4_02_12.png", "f_2_5", "", 12, 305 * PACEUNIT, -218500, 8192, 65536, 448 * FRACUNIT, "CAR0N1A.I3D", 0, 20, "DORY"},  // 6
    {"f_3_4", "", "f_3_5", "", 4, 310 * PACEUNIT, -218500, 8192, 65536, 448 * FRACUNIT, "CAR0N2A.I3D", 0, 20, "DREAM MAKER"},  // 7
    {"f_3_4", "f_3_4_01_09.png", "f_3_5", "", 9, 315 * PACEUNIT, -218500, 8192, 65536, 448 * FRACUNIT, "CAR0N2A.I3D", 0, 20, "DARK KNIGHT"},  // 8
    {"f_3_4", "f_3_4_02_22.png", "f_3_5", "", 22, 320 * PACEUNIT, -218500, 8192, 65536, 448 * FRACUNIT, "CAR0N2A.I3D", 0, 20, "PANTHER"},  // 9
    {"f_3_4", "f_3_4_03_62.png", "f_3_5", "", 62, 325 * PACEUNIT, -218500, 8192, 65536, 448 * FRACUNIT, "CAR0N2A.I3D", 0, 20, "ZORRO"},  // 10
    {"f_4_4", "", "f_4_5", "", 7, 330 * PACEUNIT, -218500, 8192, 65536, 448 * FRACUNIT, "CAR0N3A.I3D", 0, 20, "FROZEN SKY"},  // 11
    {"f_4_4", "f_4_4_01_18.png", "f_4_5", "", 18, 305 * PACEUNIT, -218500, 8192, 65536, 448 * FRACUNIT, "CAR0N3A.I3D", 0, 20, "DIABLO"},  // 12
    {"f_4_4", "f_4_4_02_54.png", "f_4_5", "", 54, 310 * PACEUNIT, -218500, 8192, 65536, 448 * FRACUNIT, "CAR0N3A.I3D", 0, 20, "HERCULES"},  // 13
    {"f_4_4", "f_4_4_03_88.png", "f_4_5", "", 88, 315 * PACEUNIT, -218500, 8192, 65536, 448 * FRACUNIT, "CAR0N3A.I3D", 0, 20, "VAPOR"},  // 14
    {"f_5_4", "", "f_5_5", "", 6, 320 * PACEUNIT, -218500, 8192, 65536, 448 * FRACUNIT, "CAR0N4A.I3D", 0, 20, "QUARN DEMON"},  // 15
    {"f_5_4", "f_5_4_01_23.png", "f_5_5", "", 23, 325 * PACEUNIT, -218500, 8192, 65536, 448 * FRACUNIT, "CAR0N4A.I3D", 0, 20, "BIG MAN"},  // 16
    {"f_5_4", "f_5_4_02_45.png", "f_5_5", "", 45, 330 * PACEUNIT, -218500, 8192, 65536, 448 * FRACUNIT, "CAR0N4A.I3D", 0, 20, "GREAT ZEUS"},  // 17
    {"f_6_4", "", "f_6_5", "", 73, 305 * PACEUNIT, -218500, 8192, 65536, 448 * FRACUNIT, "CAR0N5A.I3D", 0, 20, "BLACK BULLET"},  // 18
    {"f_6_4", "f_6_4_01_99.png", "f_6_5", "", 99, 310 * PACEUNIT, -218500, 8192, 65536, 448 * FRACUNIT, "CAR0N5A.I3D", 0, 20, "ICE CUBE"},  // 19
    {"d_1_5", "", "", "", 15, 245 * PACEUNIT, -196650, 6144, 49152, 424 * FRACUNIT, "CAR1N0A.I3D", 1, 45, "ROAD STAR"},  // 20
    {"d_1_5", "d_1_5_01_17.png", "", "", 17, 250 * PACEUNIT, -196650, 6144, 49152, 424 * FRACUNIT, "CAR1N0A.I3D", 1, 45, "LEMON STAR"},  // 21
    {"d_1_5", "d_1_5_02_19.png", "", "", 19, 255 * PACEUNIT, -196650, 6144, 49152, 424 * FRACUNIT, "CAR1N0A.I3D", 1, 45, "BUMBLE BEE"},  // 22
    {"d_1_5", "d_1_5_03_04.png", "", "", 4, 260 * PACEUNIT, -196650, 6144, 49152, 424 * FRACUNIT, "CAR1N0A.I3D", 1, 45, "SUNSHINE"},  // 23
    {"d_2_5", "", "", "", 77, 245 * PACEUNIT, -196650, 6144, 49152, 424 * FRACUNIT, "CAR1N1A.I3D", 1, 45, "THE FLAME"},  // 24
    {"d_2_5", "d_2_5_01_94.png", "", "", 94, 250 * PACEUNIT, -196650, 6144, 49152, 424 * FRACUNIT, "CAR1N1A.I3D", 1, 45, "ROAD FROG"},  // 25
    {"d_2_5", "d_2_5_02_87.png", "", "", 87, 255 * PACEUNIT, -196650, 6144, 49152, 424 * FRACUNIT, "CAR1N1A.I3D", 1, 45, "THE HULK"},  // 26
    {"d_3_5", "", "", "", 6, 260 * PACEUNIT, -196650, 6144, 49152, 424 * FRACUNIT, "CAR1N2A.I3D", 1, 45, "SKEIN"},  // 27
    {"d_3_5", "d_3_5_01_83.png", "", "", 83, 245 * PACEUNIT, -196650, 6144, 49152, 424 * FRACUNIT, "CAR1N2A.I3D", 1, 45, "ROAD FAME"},  // 28
    {"d_3_5", "d_3_5_02_07.png", "", "", 7, 250 * PACEUNIT, -196650, 6144, 49152, 424 * FRACUNIT, "CAR1N2A.I3D", 1, 45, "BIG BIRD"},  // 29
    {"d_3_5", "d_3_5_03_32.png", "", "", 32, 255 * PACEUNIT, -196650, 6144, 49152, 424 * FRACUNIT, "CAR1N2A.I3D", 1, 45, "TORCH"},  // 30
    {"d_4_5", "", "", "", 43, 260 * PACEUNIT, -196650, 6144, 49152, 424 * FRACUNIT, "CAR1N3A.I3D", 1, 45, "BLACK FURY"},  // 31
    {"d_4_5", "d_4_5_01_48.png", "", "", 48, 245 * PACEUNIT, -196650, 6144, 49152, 424 * FRACUNIT, "CAR1N3A.I3D", 1, 45, "BURNER"},  // 32
    {"d_4_5", "d_4_5_02_78.png", "", "", 78, 250 * PACEUNIT, -196650, 6144, 49152, 424 * FRACUNIT, "CAR1N3A.I3D", 1, 45, "SHADOW"},  // 33
    {"d_5_5", "", "", "", 18, 255 * PACEUNIT, -196650, 6144, 49152, 424 * FRACUNIT, "CAR1N4A.I3D", 1, 45, "LUCKY HORSE"},  // 34
    {"d_5_5", "d_5_5_01_09.png", "", "", 9, 260 * PACEUNIT, -196650, 6144, 49152, 424 * FRACUNIT, "CAR1N4A.I3D", 1, 45, "DIAMOND"},  // 35
    {"d_5_5", "d_5_5_02_11.png", "", "", 11, 245 * PACEUNIT, -196650, 6144, 49152, 424 * FRACUNIT, "CAR1N4A.I3D", 1, 45, "POLAR BEAR"},  // 36
    {"d_6_5", "", "", "", 23, 250 * PACEUNIT, -196650, 6144, 49152, 424 * FRACUNIT, "CAR1N5A.I3D", 1, 45, "THE MIRACLE"},  // 37
    {"d_6_5", "d_6_5_01_54.png", "", "", 54, 255 * PACEUNIT, -196650, 6144, 49152, 424 * FRACUNIT, "CAR1N5A.I3D", 1, 45, "BLUEBERRY"},  // 38
    {"d_6_5", "d_6_5_02_92.png", "", "", 92, 260 * PACEUNIT, -196650, 6144, 49152, 424 * FRACUNIT, "CAR1N5A.I3D", 1, 45, "BOOM BOOM"},  // 39
};

namespace {

// The info pointer is tested first, so an object without one counts as no computer car instead of
// being read through null.
bool IsComputerCar(const mobj_t* mo) { return mo->info != nullptr && mo->info->zethednum == COMPUTERCARTHINGTYPE; }

// Sets pathnode to the node ahead of the car and prevnode to that node's predecessor on the path.
// With no node ahead both become -1, and racepath is not indexed.
void PointAtPath(mobj_t* car) {
  car->pathnode = QB_FindPathNodeAhead(car);
  car->prevnode = car->pathnode >= 0 ? racepath[car->pathnode].prev : -1;
}

}  // namespace

void QB_InitCars() { C_AddCmd("print_player_path", QB_PrintPlayerPathCmd); }

// Works in passes: collect the computer cars, work out the free table rows, then give each car its
// node, row, number and state. Collecting first lets the count be checked before any car is
// changed, and the order of the thinker list becomes the order of the car numbers.
void QB_InitLevelCars() {
  std::vector<mobj_t*> cars;
  // The thinker list is a ring with thinkercap as its head, so the walk ends on coming back to it,
  // and an empty list runs no step.
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) {
    // This test must come before the cast: only a thinker run by P_RunMobj is taken for a map
    // object, and the cast relies on the thinker lying at the start of mobj_t.
    if (t->function != P_RunMobj) continue;
    mobj_t* mo = reinterpret_cast<mobj_t*>(t);
    if (IsComputerCar(mo)) cars.push_back(mo);
  }
  // 19 cars pass and a 20th is fatal. In a race of one class the 20 rows less the row of a single
  // player leave 19, just enough for a distinct row each.
  if (static_cast<int32_t>(cars.size()) > MAXCOMPUTERCARS)
    I_Error("QB_InitLevelCars(): Too many cars (%d)", static_cast<int32_t>(cars.size()));

  std::vector<int32_t> candidates;
  // Race class 2 admits all 40 rows; class 0 leaves rows 0 to 19 and class 1 rows 20 to 39.
  for (int32_t row = 0; row < NUMCARINFO; ++row)
    if (raceinfo.carclass == 2 || carinfo[row].carclass == raceinfo.carclass) candidates.push_back(row);
  // A row driven by a player is withheld from the computer cars. When two players share a row, the
  // second search finds nothing and erases nothing.
  for (int32_t p = 0; p < MAXPLAYERS; ++p) {
    if (!playeringame[p] || players[p].mo == nullptr) continue;
    for (size_t k = 0; k < candidates.size(); ++k)
      if (candidates[k] == players[p].mo->carinfo) {
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(k));
        // A row stands in the list at most once, so the search can end here, before k is used on
        // the shortened list.
        break;
      }
  }

  for (size_t i = 0; i < cars.size(); ++i) {
    mobj_t* car = cars[i];
    PointAtPath(car);
    // Without a node the two reserved fields keep what they held. With one, they start as the
    // node's angle and its pace, the pace still in pace units and not in 16.16.
    if (car->pathnode >= 0) {
      car->carreserved[0] = static_cast<int32_t>(racepath[car->pathnode].node->angle);
      car->carreserved[1] = racepath[car->pathnode].pace;
    }
    // The test also keeps the remainder below from dividing by zero.
    if (!candidates.empty()) {
      const size_t k = static_cast<size_t>(M_SysRandom()) % candidates.size();
      car->carinfo = candidates[k];
      // Erasing the drawn row is what keeps the rows distinct: after row 2 is drawn from 0, 1, 2,
      // 3 the next draw runs over the three entries 0, 1, 3.
      candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(k));
    } else {
      // Once the rows have run out, the car's number picks the row directly, so car 16 gets row
      // 16, whether or not another car has it.
      car->carinfo = static_cast<int32_t>(i % NUMCARINFO);
    }
    car->carid = static_cast<int32_t>(i);
    // The states from spawnstate on must lie in table order, one for each row: row 27 takes
    // spawnstate + 27. The row has to be set before this call.
    P_SetMobjState(car, car->info->spawnstate + car->carinfo);
  }
  // Player cars keep their row and state; they only need a node to start from.
  for (int32_t p = 0; p < MAXPLAYERS; ++p)
    if (playeringame[p] && players[p].mo != nullptr) PointAtPath(players[p].mo);
}

}  // namespace quarn
