#pragma once
// The lap and course records kept in Quarn.lap.
namespace quarn {

// Reads Quarn.lap, or clears the tables.
void QB_LoadScoreTable();
// Writes Quarn.lap at shut-down.
void QB_SaveScoreTable();

}  // namespace quarn
