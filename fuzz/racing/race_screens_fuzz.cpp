// Outside bytes the race screens show: chat characters from peers' tic
// commands (the first byte 0: every further byte is the next character of
// player 1, 2 or 3 in turn, one heads-up tic each, the text then drawn), and
// record entries from Quarn.lap (otherwise: ten 32-byte entries drawn as the
// record table). Fonts and the palette are made up once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/d_net.h"
#include "fuzz_support.h"
#include "racing/quarn_records.h"
#include "screens/hu_stuff.h"
#include "video/m_fonts.h"
#include "video/v_video.h"
#include "screens/m_services.h"

using namespace quarn;

namespace {

std::vector<uint8_t> playpal(768 * 14, 7);
std::vector<uint8_t> glyph;
std::string message;
ticcmd_t cmds[MAXPLAYERS];

int32_t NumForName(const std::string& name) { return name == "PLAYPAL" ? 0 : 1; }
patchref_t CacheLumpNum(int32_t lump) {
  if (lump == 0) return {playpal.data(), static_cast<int32_t>(playpal.size())};
  return {glyph.data(), static_cast<int32_t>(glyph.size())};
}

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  fuzz::QuietOutput();
  // A 5 x 7 glyph of one post per column.
  glyph = {5, 0, 7, 0, 0, 0, 0, 0};
  for (int32_t x = 0; x < 5; ++x) {
    const uint32_t at = 8 + 4 * 5 + x * 12;
    for (int32_t i = 0; i < 4; ++i) glyph.push_back(static_cast<uint8_t>(at >> (8 * i)));
  }
  glyph.resize(8 + 4 * 5);
  for (int32_t x = 0; x < 5; ++x) {
    const uint8_t post[12] = {0, 7, 0, 9, 9, 9, 9, 9, 9, 9, 0, 0xFF};
    glyph.insert(glyph.end(), post, post + 12);
  }
  V_LumpSource = {NumForName, CacheLumpNum, nullptr};
  V_Init(1024, 576);
  for (auto& font : HU_Fonts)
    for (patchref_t& g : font) g = {glyph.data(), static_cast<int32_t>(glyph.size())};
  M_Game.HU_PlayerMessage = [](int32_t) { return &message; };
  M_Game.HU_PlayerTicCmd = [](int32_t slot) { return &cmds[slot & 3]; };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size < 1) return 0;
  if (data[0] == 0) {
    netgame = true;
    consoleplayer = 0;
    for (bool& in : playeringame) in = true;
    HU_StartLevel();
    for (size_t i = 1; i < size; ++i) {
      cmds[1 + i % 3].chatchar = data[i];
      HU_Tick();
      if (w_message.text.size() > static_cast<size_t>(HU_MAXLINELENGTH)) __builtin_trap();
    }
    message_on = true;
    HU_Draw();
    netgame = false;
    return 0;
  }
  std::vector<uint8_t> block(RECORDBLOCKSIZE, 0);
  for (size_t i = 1; i < size && i <= block.size(); ++i) block[i - 1] = data[i];
  QB_DrawRecordTable(block.data());
  return 0;
}
