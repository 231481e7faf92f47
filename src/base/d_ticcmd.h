#pragma once
// The tic command: one player's whole input for one game tic. Its 15 bytes
// are exchanged between the nodes of a network game as they are laid out
// here (little-endian, no padding).
#include <cstdint>

namespace quarn {

struct ticcmd_t {
  int8_t forwardmove = 0;    // forward (+) or backward (-) step
  int8_t sidemove = 0;       // right (+) or left (-) step
  int16_t angleturn = 0;     // turn step, positive turns left
  int16_t consistency = 0;   // the sender's consistency value for this tic
  uint8_t chatchar = 0;      // next chat character, 0 for none
  uint8_t buttons = 0;       // bit 7 special: pause / save request
  uint8_t buttons2 = 0;      // bit 0 gear up, bit 1 gear down
  uint8_t commands = 0;      // bit 0 console save
  uint8_t lookupdown = 0;
  uint8_t lookleftright = 0;
  uint8_t jump = 0;
  uint16_t lookupdown16 = 0;
};

constexpr int32_t TICCMDSIZE = 15;
// The special bit of buttons: the other bits are a request, not a button.
constexpr uint8_t BT_SPECIAL = 0x80;

// The 15 wire bytes of a command, and back.
void D_WriteTicCmd(const ticcmd_t& cmd, uint8_t* bytes);
ticcmd_t D_ReadTicCmd(const uint8_t* bytes);

bool operator==(const ticcmd_t& a, const ticcmd_t& b);

}  // namespace quarn
