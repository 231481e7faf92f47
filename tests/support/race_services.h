// The race's answers to the play simulation, for tests and benchmarks that
// run races without the program.
#pragma once

#include <string>

#include "play/p_services.h"
#include "racing/quarn_carphysics.h"
#include "racing/quarn_cars.h"
#include "racing/quarn_driver.h"
#include "racing/quarn_path.h"
#include "racing/quarn_race.h"

namespace quarn {

// Fills what a level load and a tic ask the race for: the path, the race and
// its cars, the positions and the cars' thinking, as the program wires them.
inline void WireRaceLoop() {
  P_Race.QB_LoadPath = [](const std::string& m, int32_t t, int32_t p) { QB_LoadPath(m, t, p); };
  P_Race.QB_InitRace = QB_InitRace;
  P_Race.QB_InitLevelCars = QB_InitLevelCars;
  P_Race.QB_CalcRacePositions = QB_CalcRacePositions;
  P_Race.QB_RaceRunning = QB_RaceRunning;
  P_Race.QB_CarThinker = QB_CarThinker;
  P_Race.QB_RaceChosenCar = QB_RaceChosenCar;
  P_Race.QB_RaceCarClass = QB_RaceCarClass;
  P_Race.QB_PlayerCarThink = QB_PlayerCarThink;
}

}  // namespace quarn
