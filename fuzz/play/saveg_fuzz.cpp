// Any savegame bytes are either accepted by the reader or refused with a
// reason, checked against a small level of two sectors and three lines;
// nothing is read outside the bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/d_morvel.h"
#include "base/tables.h"
#include "base/z_zone.h"
#include "definitions/info.h"
#include "play/p_saveg.h"
#include "play/r_defs.h"

namespace {

quarn::sector_t fuzzsectors[2];
quarn::line_t fuzzlines[3];
quarn::side_t fuzzsides[4];

void InitOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  quarn::OutputHook = [](const std::string&) {};
  quarn::M_InitTables();
  quarn::Z_Init();
  quarn::I_InitInfo(true);
  std::memset(static_cast<void*>(fuzzsectors), 0, sizeof(fuzzsectors));
  std::memset(static_cast<void*>(fuzzlines), 0, sizeof(fuzzlines));
  std::memset(static_cast<void*>(fuzzsides), 0, sizeof(fuzzsides));
  // One two-sided line, one one-sided, one without sides.
  fuzzlines[0].sidenum[0] = 0;
  fuzzlines[0].sidenum[1] = 1;
  fuzzlines[1].sidenum[0] = 2;
  fuzzlines[1].sidenum[1] = -1;
  fuzzlines[2].sidenum[0] = fuzzlines[2].sidenum[1] = -1;
  quarn::sectors = fuzzsectors;
  quarn::numsectors = 2;
  quarn::lines = fuzzlines;
  quarn::numlines = 3;
  quarn::sides = fuzzsides;
  quarn::numsides = 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InitOnce();
  std::string error;
  if (!quarn::P_CheckSaveGameBytes(data, size, error) && error.empty()) __builtin_trap();
  return 0;
}
