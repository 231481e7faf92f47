// Any bytes as a sound lump and as a sound file: the RIFF readers (in
// memory and from a stream) accept them or refuse them with a warning, and
// the decoder turns FLAC, Ogg and whatever else libsndfile knows into a WAV
// or refuses it; nothing may read or write outside the bytes given.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/d_morvel.h"
#include "base/z_zone.h"
#include "sound/audiolib.h"
#include "sound/i_sound.h"

namespace {

void Quiet(const std::string&) {}

}  // namespace

// libvorbis keeps a block of its own when libsndfile gives up on a damaged
// stream; that is theirs, not a fault of the readers here.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbis.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    quarn::OutputHook = Quiet;
    quarn::Z_Init();
    started = true;
  }
  if (size > (1 << 20)) return 0;
  const int32_t n = static_cast<int32_t>(size);
  quarn::sfxformat_t format;
  if (quarn::I_ParseRIFFMemory(data, n, "FUZZ", format)) {
    // The samples the device layer would copy lie inside the lump.
    volatile uint8_t sum = 0;
    for (int32_t i = 0; i < format.samplebytes; ++i) sum = sum + data[format.startoffset + i];
  }
  quarn::TAttachableMemoryStream stream;
  stream.Attach(const_cast<uint8_t*>(data), n);
  void* samples = nullptr;
  if (quarn::I_ParseRIFFStream(stream, "FUZZ", format, &samples)) quarn::Z_Free(samples);
  void* wav = nullptr;
  int32_t wavsize = 0;
  if (quarn::Audiolib_DecodeSoundLump(data, n, &wav, true, wavsize)) {
    quarn::I_ParseRIFFMemory(static_cast<const uint8_t*>(wav), wavsize, "FUZZ", format);
    quarn::Z_Free(wav);
  }
  return 0;
}
