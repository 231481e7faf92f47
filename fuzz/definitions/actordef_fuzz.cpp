// An ACTORDEF text as start-up reads it: preprocessed, parsed actor by actor
// and submitted to the tables as DeHackEd text; every actor is then written
// back as actor definition text.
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
    const int32_t before = nummobjtypes;
    fuzz::Guarded([&] {
      SC_ParseActordefLump(text);
      for (int32_t t = before; t < nummobjtypes; ++t) SC_MobjInfoToActordef(t);
    });
  });
  return 0;
}
