#include "racing/quarn_records.h"

namespace quarn {

// The record tables come with the lap and course records.
void QB_LoadScoreTable() {}
void QB_SaveScoreTable() {}

}  // namespace quarn
