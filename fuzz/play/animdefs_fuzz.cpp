// Any ANIMDEFS text either stops with one of its fatal messages or leaves
// whole definitions: at most 128, each of at least two frames inside the
// frame table, every frame's picture inside its table. Stepping them never
// divides by zero.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "play/p_levelinfo.h"
#include "play/p_spec.h"
#include "play/p_services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quarn::OutputHook = [](const std::string&) {};
  quarn::P_Renderer.R_FindTextureNumForName = [](const std::string& name) {
    return name.size() % 3 == 0 ? static_cast<int32_t>(name.size() % 7) : -1;
  };
  quarn::P_Renderer.R_NumTextures = [] { return 16; };
  quarn::P_Renderer.R_NumFlats = [] { return 16; };
  try {
    quarn::P_ParseAnimDefs(std::string(reinterpret_cast<const char*>(data), size), "ANIMDEFS");
  } catch (const quarn::TFatalError&) {
    quarn::numanimdefs = 0;
    return 0;
  }
  if (quarn::numanimdefs > quarn::MAXANIMDEFS || quarn::numframedefs > quarn::MAXFRAMEDEFS) __builtin_trap();
  for (int32_t i = 0; i < quarn::numanimdefs; i++) {
    const quarn::animdef_t& d = quarn::animdefs[i];
    if (d.first < 0 || d.last >= quarn::numframedefs || d.last - d.first < 1) __builtin_trap();
  }
  for (int32_t i = 0; i < quarn::numframedefs; i++)
    if (quarn::framedefs[i].pic < 0 || quarn::framedefs[i].pic >= 16) __builtin_trap();
  for (int32_t tic = 0; tic < 300; tic++) quarn::P_AnimateTextures();
  return 0;
}
