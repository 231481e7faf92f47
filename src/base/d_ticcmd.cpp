/*
 * Packs a tic command into 15 bytes and unpacks it, low byte first whatever the machine's own byte
 * order. Writer and reader must agree on every offset, and equality compares the packed bytes, so
 * a new field has to be added to both or it is neither sent nor compared.
 */
#include "base/d_ticcmd.h"

namespace quarn {

void D_WriteTicCmd(const ticcmd_t& cmd, uint8_t* b) {
  // The unsigned copy keeps the bit pattern: a turn of -2 becomes 0xFFFE, stored as 0xFE and then
  // 0xFF.
  const uint16_t turn = static_cast<uint16_t>(cmd.angleturn);
  const uint16_t cons = static_cast<uint16_t>(cmd.consistency);
  b[0] = static_cast<uint8_t>(cmd.forwardmove);
  b[1] = static_cast<uint8_t>(cmd.sidemove);
  b[2] = static_cast<uint8_t>(turn & 255);
  b[3] = static_cast<uint8_t>(turn >> 8);
  b[4] = static_cast<uint8_t>(cons & 255);
  b[5] = static_cast<uint8_t>(cons >> 8);
  b[6] = cmd.chatchar;
  b[7] = cmd.buttons;
  b[8] = cmd.buttons2;
  b[9] = cmd.commands;
  b[10] = cmd.lookupdown;
  b[11] = cmd.lookleftright;
  b[12] = cmd.jump;
  b[13] = static_cast<uint8_t>(cmd.lookupdown16 & 255);
  b[14] = static_cast<uint8_t>(cmd.lookupdown16 >> 8);
}

ticcmd_t D_ReadTicCmd(const uint8_t* b) {
  ticcmd_t cmd;
  cmd.forwardmove = static_cast<int8_t>(b[0]);
  cmd.sidemove = static_cast<int8_t>(b[1]);
  // The bytes are joined as an int, 0xFE | 0xFF00 = 65534, and the cast to 16 signed bits brings
  // back -2.
  cmd.angleturn = static_cast<int16_t>(b[2] | (b[3] << 8));
  cmd.consistency = static_cast<int16_t>(b[4] | (b[5] << 8));
  cmd.chatchar = b[6];
  cmd.buttons = b[7];
  cmd.buttons2 = b[8];
  cmd.commands = b[9];
  cmd.lookupdown = b[10];
  cmd.lookleftright = b[11];
  cmd.jump = b[12];
  cmd.lookupdown16 = static_cast<uint16_t>(b[13] | (b[14] << 8));
  return cmd;
}

bool operator==(const ticcmd_t& a, const ticcmd_t& b) {
  uint8_t x[TICCMDSIZE], y[TICCMDSIZE];
  D_WriteTicCmd(a, x);
  D_WriteTicCmd(b, y);
  for (int32_t i = 0; i < TICCMDSIZE; i++)
    if (x[i] != y[i]) return false;
  return true;
}

}  // namespace quarn
