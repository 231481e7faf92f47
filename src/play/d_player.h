#pragma once
// The player records of the four player slots. The record grows with the
// play simulation; so far it holds what the game flow, the title sequence
// and the network game use.
#include <cstdint>
#include <string>

#include "base/i_net.h"

namespace quarn {

enum playerstate_t : int32_t {
  PST_LIVE = 0,
  PST_DEAD = 1,
  PST_REBORN = 2,
};

struct player_t {
  int32_t playerstate = PST_LIVE;
  // The message line, at most 255 characters; the heads-up text shows it.
  std::string message;
};

extern player_t players[MAXPLAYERS];

}  // namespace quarn
