// Any demo bytes either give a header whose tic data lies inside the bytes,
// with a console player in the game, or are refused; the records read up to
// the end marker or the end of the data.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/d_morvel.h"
#include "base/m_defs.h"
#include "base/d_ticcmd.h"
#include "play/g_demo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quarn::OutputHook = [](const std::string&) {};
  quarn::allowvanillademos = size > 0 && (data[size - 1] & 1) != 0;
  quarn::demoheader_t h;
  std::string why;
  if (!quarn::G_ParseDemoHeader(data, size, h, why)) {
    if (why.empty()) __builtin_trap();
    return 0;
  }
  if (h.datastart > size || h.consoleplayer > 3 || !h.ingame[h.consoleplayer]) __builtin_trap();
  if (h.recordsize != 4 && h.recordsize != 8 && h.recordsize != 10 && h.recordsize != 11) __builtin_trap();
  size_t p = h.datastart;
  const size_t record = static_cast<size_t>(h.recordsize);
  while (p < size && data[p] != quarn::DEMOMARKER && size - p >= record) {
    quarn::ticcmd_t cmd;
    quarn::G_DecodeDemoRecord(h, data + p, cmd);
    if ((cmd.buttons & quarn::BT_SPECIAL) != 0) __builtin_trap();
    p += record;
  }
  return 0;
}
