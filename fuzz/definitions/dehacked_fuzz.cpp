// A DeHackEd patch as a GAMEDEF or DEHACKED lump is read: things, states,
// code pointers, texts, sprites, sounds, music, weapons and the rest, into
// the built-in tables. One input in sixteen also has the tables written back
// as a patch, which reads every field a patch may have changed (the whole
// dump takes most of a run's time).
#include <cstddef>
#include <cstdint>
#include <string>

#include "definitions_tables.h"
#include "fuzz_support.h"

using namespace quarn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzFolder();
  fuzz::QuietOutput();
  const std::string text(reinterpret_cast<const char*>(data), size);
  fuzz::Guarded([&] {
    fuzz::TDefinitionTables tables;
    fuzz::Guarded([&] {
      DEH_ParseText(text);
      if ((size & 15) == 0) DEH_CurrentSettings();
    });
  });
  return 0;
}
