#pragma once
// The race result pages (game state 2): the race result, the course's lap
// and race records and, in a championship, the championship table. Results
// are stored into the player's championship table and the record store when
// the state starts; a button press turns the page.
#include <cstdint>

namespace quarn {

struct player_t;

// The page state: tics in the result state, tics on the page, the page.
extern int32_t intertotaltics;
extern int32_t interpagetics;
extern int32_t interpage;

// The results as the player record holds them: 16 int32 of episode, map,
// race laps, car row, position, ten lap times and the total.
constexpr int32_t RR_EPISODE = 0, RR_MAP = 1, RR_LAPS = 2, RR_CAR = 3, RR_POSITION = 4, RR_LAPTIMES = 5,
                  RR_TOTAL = 15, RACERESULTSIZE = 16;

// The level-completed step: page state reset, then the results stored.
void QB_IntermissionStart();
// Outside practice: the console player's result into its championship table
// (episode 1..4, map 1..9) and, unless in a network game, a demo playback or
// a practice race, into the records.
void QB_StoreRaceResult();
void QB_IntermissionTicker();
// Turns the page for each player pressing a button, from the page's 17th
// tic on, and leaves the result state after the last page.
void QB_IntermissionAdvance();
// Draws the page on screen 3 and copies it onto the layer.
void QB_IntermissionDrawer();

// One course of a player's championship table (16 int32); zero outside
// episode 1..4 or map 1..9.
void QB_GetChampionshipResult(const player_t& player, int32_t episode, int32_t map, int32_t result[RACERESULTSIZE]);

}  // namespace quarn
