// The end of an episode over texts, flats and pictures of any bytes: the
// input's parts (cut at the separator line) are the episode and mode bytes
// with the finale text, the background flat, PFUB1, PFUB2, END0 and the
// episode's last page. The text is typed out over the flat tic by tic, then
// the episode's last screen is drawn (the page, or the scrolling pictures
// with the END animation); nothing is read outside the lumps nor written
// outside the screens, and the finale always reaches its second stage.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/d_datafiles.h"
#include "base/m_defs.h"
#include "fuzz_support.h"
#include "lumps_2d.h"
#include "play/g_game.h"
#include "screens/d_strings.h"
#include "screens/f_finale.h"
#include "video/m_fonts.h"
#include "screens/m_services.h"

using namespace quarn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  static std::vector<std::string> texts;
  if (texts.empty()) {
    fuzz::QuietOutput();
    D_InitTexts();
    texts.assign(dtexts, dtexts + NUMDTEXTS);
    useexternaltextures = false;
    M_Renderer.F_FlatLumpForName = [](const std::string& name) { return V_LumpSource.numforname(name); };
  }
  fuzz::StartLayerOnce();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> parts = fuzz::SplitInput(input, "\n--lump--\n", 6);
  const std::string_view head = parts[0];
  const int32_t episode = 1 + (head.size() > 0 ? static_cast<uint8_t>(head[0]) % 4 : 0);
  const uint8_t mode = head.size() > 1 ? static_cast<uint8_t>(head[1]) % 4 : 1;
  const std::string text(head.size() > 2 ? head.substr(2, 512) : std::string_view());
  static const char* const pages[4] = {"CREDIT", "HELP2", "VICTORY2", "ENDPIC"};
  auto& lumps = fuzz::Lumps2D();
  lumps.resize(1);
  const char* const names[5] = {"FINFLAT", "PFUB1", "PFUB2", "END0", nullptr};
  for (size_t k = 1; k < parts.size(); k++) {
    const std::string name = k == 5 ? std::string(pages[episode - 1]) : std::string(names[k - 1]);
    lumps.push_back({name, std::string(parts[k])});
  }
  for (int32_t i = 0; i < 4; i++) {
    dtexts[DT_E1TEXT + i] = text;
    dtexts[DT_BGFLATE1 + i] = "FINFLAT";
  }
  dtexts[DT_C1TEXT] = text;
  dtexts[DT_PAGE_CREDIT] = "CREDIT";
  dtexts[DT_PAGE_HELP2] = "HELP2";
  dtexts[DT_PAGE_VICTORY2] = "VICTORY2";
  dtexts[DT_PAGE_ENDPIC] = "ENDPIC";
  gameepisode = episode;
  gamemode = mode;
  fuzz::Guarded([&] {
    HU_InitFonts();
    F_StartFinale();
    // The text stage lasts three tics a character and 250 more.
    const int32_t textstage = 3 * static_cast<int32_t>(text.size()) + 252;
    for (int32_t t = 0; t < textstage; t++) {
      F_Tick();
      if (t % 16 == 0) F_Draw();
    }
    if (finalestage == 0) __builtin_trap();
    for (int32_t t = 0; t < 1300; t++) {
      F_Tick();
      if (t % 10 == 0 || (t >= 1125 && t < 1220)) F_Draw();
    }
  });
  for (auto& glyphs : HU_Fonts)
    for (patchref_t& g : glyphs) g = patchref_t();
  for (int32_t i = 0; i < NUMDTEXTS; i++) dtexts[i] = texts[static_cast<size_t>(i)];
  lumps.resize(1);
  gamestate = GS_LEVEL;
  gameaction = ga_nothing;
  return 0;
}
