// Savegame slot files as the load and save pages read them: the bytes are
// the slot file, read back for its description, which then fills the quick
// load question, the load page and a championship name, each drawn on a 2D
// layer with fonts of solid blocks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/sys_files.h"
#include "screens/m_menu.h"
#include "video/m_fonts.h"
#include "video/v_video.h"

using namespace quarn;

namespace {

std::vector<uint8_t> playpal(768 * 14, 7);
std::vector<uint8_t> glyph;

int32_t NumForName(const std::string& name) { return name == "PLAYPAL" ? 0 : -1; }
patchref_t CacheLumpNum(int32_t lump) {
  if (lump != 0) return {};
  return {playpal.data(), static_cast<int32_t>(playpal.size())};
}
std::string NameOfNum(int32_t) { return "PLAYPAL"; }

// A column picture of 6 x 8 opaque pixels.
std::vector<uint8_t> Block() {
  std::vector<uint8_t> out = {6, 0, 8, 0, 0, 0, 0, 0};
  out.resize(8 + 4 * 6);
  for (int32_t x = 0; x < 6; ++x) {
    const uint32_t at = static_cast<uint32_t>(out.size());
    for (int32_t i = 0; i < 4; ++i) out[8 + 4 * x + i] = static_cast<uint8_t>(at >> (8 * i));
    out.insert(out.end(), {0, 8, 0});
    out.insert(out.end(), 8, 100);
    out.insert(out.end(), {0, 0xFF});
  }
  return out;
}

void Start() {
  static bool started = false;
  if (started) return;
  started = true;
  fuzz::FuzzFolder();
  V_LumpSource = {NumForName, CacheLumpNum, NameOfNum};
  V_Init(640, 480);
  glyph = Block();
  for (int32_t f = 0; f < NUMFONTS; ++f)
    for (int32_t g = 0; g < FONTGLYPHS; ++g) HU_Fonts[f][g] = {glyph.data(), static_cast<int32_t>(glyph.size())};
  M_InitMenus();
  M_Init();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Start();
  {
    TSysFile out;
    if (!out.Open(M_SlotFileName(3), SYS_OPEN_CREATE)) return 0;
    out.Write(data, static_cast<int32_t>(size));
  }
  M_ReadSaveStrings();
  const std::string& text = savegamestrings[3];
  if (text.size() > 24 || text != std::string(reinterpret_cast<const char*>(data), text.size())) __builtin_trap();
  if (text.size() != std::min<size_t>(size, 24)) __builtin_trap();

  quicksaveslot = 3;
  messageactive = false;
  M_QuickLoad();
  M_Draw();
  messageactive = false;

  M_OpenMenu(&LoadDef);
  M_CurrentItem = 3;
  M_Draw();

  ChampionshipDef.items[0].name = std::string(reinterpret_cast<const char*>(data), size);
  M_OpenMenu(&ChampionshipDef);
  M_Draw();
  M_ClearMenus();
  return 0;
}
