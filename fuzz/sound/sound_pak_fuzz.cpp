// Any bytes as an external sound in a mod's pak: the first input byte picks
// the file's extension (.ogg, .flac, .voc, .au, .snd) and whether the
// samples are normalised, the rest is the file, stored as sounds/dsfuzz.<ext>
// in a PACK container. The search finds it through the pak file system,
// libsndfile decodes it through the project's stream callbacks (over the
// pak stream) into a WAV, and the WAV reads back as the sound layer reads
// it; or the search gives up. Nothing is read outside the entry.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/d_morvel.h"
#include "base/m_defs.h"
#include "base/w_pak.h"
#include "base/z_zone.h"
#include "fuzz_support.h"
#include "sound/audiolib.h"
#include "sound/i_sound.h"

using namespace quarn;

// libvorbis keeps a block of its own when libsndfile gives up on a damaged
// stream; that is theirs, not a fault of the readers here.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbis.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  static bool ready = false;
  if (!ready) {
    fuzz::FuzzFolder();
    fuzz::QuietOutput();
    Z_Init();
    preferewavnamesingamedirectory = false;
    ready = true;
  }
  static const char* const extensions[5] = {"ogg", "flac", "voc", "au", "snd"};
  const uint8_t first = size > 0 ? data[0] : 0;
  const std::string file(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);
  fuzz::WriteInput("sounds.pak", fuzz::PackOf({{std::string("sounds/dsfuzz.") + extensions[first % 5], file}}));
  fuzz::Guarded([&] {
    PAK_InitFileSystem();
    PAK_AddFile("sounds.pak");
    std::unique_ptr<TDMemoryStream> wav;
    if (Audiolib_SearchSoundPAK("fuzz", wav, (first & 0x80) != 0)) {
      if (wav == nullptr || wav->Position() != 0) __builtin_trap();
      sfxformat_t format;
      void* samples = nullptr;
      if (I_ParseRIFFStream(*wav, "FUZZ", format, &samples)) Z_Free(samples);
    }
  });
  PAK_ShutDown();
  return 0;
}
