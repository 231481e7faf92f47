#include "screens/hu_stuff.h"

#include <cstring>

#include "screens/m_fonts.h"

namespace quarn {

namespace {

uint8_t shifttable[128];

void InitShiftTable() {
  for (int32_t c = 0; c < 128; ++c) shifttable[c] = static_cast<uint8_t>(c);
  for (int32_t c = 'a'; c <= 'z'; ++c) shifttable[c] = static_cast<uint8_t>(c - 'a' + 'A');
  const char* digits = ")!@#$%^&*(";
  for (int32_t d = 0; d < 10; ++d) shifttable['0' + d] = static_cast<uint8_t>(digits[d]);
  const char* from = ",./;'-=[]`";
  const char* to = "<>?:\"_+{}~";
  for (size_t i = 0; i < std::strlen(from); ++i) shifttable[static_cast<uint8_t>(from[i])] = static_cast<uint8_t>(to[i]);
}

}  // namespace

void HU_Init() {
  HU_InitFonts();
  InitShiftTable();
}

uint8_t HU_ShiftChar(uint8_t c) { return c < 128 ? shifttable[c] : c; }

// Messages, chat and the frame counter come with the heads-up text.
void HU_Draw() {}
void HU_Erase() {}
void HU_CountFrame() {}
void HU_Tick() {}
bool HU_HandleEvent(const event_t&) { return false; }

}  // namespace quarn
