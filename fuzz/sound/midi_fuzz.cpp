// Any bytes as a MIDI file: read and converted for two passes of the song
// without a device, never reading outside the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "sound/i_midi.h"

namespace {

void Quiet(const std::string&) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quarn::OutputHook = Quiet;
  if (size > (1 << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  quarn::I_ConvertMidiFile(bytes.data(), static_cast<int32_t>(size), 2);
  return 0;
}
