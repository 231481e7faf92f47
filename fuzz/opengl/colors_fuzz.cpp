// Colour lumps of any bytes, cut apart at the separator line: PLAYPAL,
// COLORMAP, the eleven colour-range lumps after CR_START and two custom
// colour maps between C_START and C_END. The renderer builds its colour
// maps, translations and custom maps from them (a short or missing lump
// leaves black or identity for what it lacks); nothing is read outside the
// lumps and every custom map has its 32 rows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/tables.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "fuzz_support.h"
#include "opengl/r_colormaps.h"
#include "opengl/r_data.h"
#include "opengl/r_main.h"

using namespace quarn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  static bool ready = false;
  if (!ready) {
    fuzz::FuzzFolder();
    fuzz::QuietOutput();
    M_InitTables();
    Z_Init();
    ready = true;
  }
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> parts = fuzz::SplitInput(input, "\n--lump--\n", 2 + 11 + 2);
  TWadWriter writer;
  auto add = [&](const std::string& name, std::string_view bytes) {
    if (bytes.empty()) writer.AddSeparator(name);
    else writer.AddString(name, std::string(bytes));
  };
  add("PLAYPAL", parts[0]);
  add("COLORMAP", parts.size() > 1 ? parts[1] : std::string_view());
  if (parts.size() > 2) {
    writer.AddSeparator("CR_START");
    for (size_t k = 2; k < parts.size() && k < 13; k++) add("CRANGE" + std::to_string(k - 2), parts[k]);
    writer.AddSeparator("CR_END");
  }
  if (parts.size() > 13) {
    writer.AddSeparator("C_START");
    for (size_t k = 13; k < parts.size(); k++) add("FOGMAP" + std::to_string(k - 13), parts[k]);
    writer.AddSeparator("C_END");
  }
  if (!writer.SaveToFile("colors.wad")) return 0;
  TDStringList files;
  files.Add("colors.wad");
  W_InitMultipleFiles(files);
  fuzz::Guarded([&] {
    R_InitColormaps();
    R_InitTranslationsTables();
    R_InitCustomColormaps();
    for (const customcolormap_t& map : customcolormaps)
      if (map.data.size() < 32 * 256 || map.table != map.data.data()) __builtin_trap();
    R_CustomColormapForName("FOGMAP0");
    R_CustomColormapForName("NOSUCHMAP");
    R_CachePlayPal(ZT_CACHE);
  });
  R_ShutDownCustomColormaps();
  W_FreeFileStreams(files);
  W_ShutDown();
  return 0;
}
