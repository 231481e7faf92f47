#pragma once
// The car table and the cars of a race.
namespace quarn {

// Registers the console command for the player path.
void QB_InitCars();

}  // namespace quarn
