#include "racing/quarn_cars.h"

namespace quarn {

// The car table comes with the cars of the racing game.
void QB_InitCars() {}

}  // namespace quarn
