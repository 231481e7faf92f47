#pragma once
// Switch textures: the SWITCHES lump, the swap when a switch line acts and
// the buttons that swap back.
#include <cstdint>
#include <string>
#include <vector>

#include "play/r_defs.h"

namespace quarn {

// One row of a SWITCHES lump (20 bytes).
struct switchrow_t {
  std::string name1;
  std::string name2;
  int16_t episode;
};
constexpr int32_t SWITCHROWSIZE = 20;

// The rows up to the first with an empty name; names cut at their first
// NUL or at 8 characters.
std::vector<switchrow_t> P_ReadSwitchRows(const uint8_t* data, size_t size);

// Texture numbers in pairs, ended by -1.
extern std::vector<int32_t> switchlist;
extern int32_t numswitches;

constexpr uint8_t SW_TOP = 0;
constexpr uint8_t SW_MIDDLE = 1;
constexpr uint8_t SW_BOTTOM = 2;

struct switchbutton_t {
  line_t* line;
  uint8_t where;
  int32_t btexture;
  int32_t btimer;  // 0: free
  const mappoint_t* soundorg;
};
constexpr int32_t MAXBUTTONS = 16;
constexpr int32_t BUTTONTIME = 28;
extern switchbutton_t buttonlist[MAXBUTTONS];

void P_InitSwitchList();
void P_ChangeSwitchTexture(line_t* line, bool reuse);
void P_StartButton(line_t* line, uint8_t where, int32_t texture, int32_t time);
void P_ClearButtons();
// One tic of the button timers.
void P_TickButtons();

}  // namespace quarn
