// Any bytes as a MUS score: counted and converted into exactly the counted
// stream slots, never reading outside the bytes nor writing outside the slots.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "sound/i_music.h"

namespace {

void Quiet(const std::string&) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quarn::OutputHook = Quiet;
  if (size > (1 << 20)) return 0;
  const int32_t n = static_cast<int32_t>(size);
  const int32_t count = quarn::I_CountMusEvents(data, n);
  if (count <= 0) return 0;
  std::vector<quarn::midistreamevent_t> events(static_cast<size_t>(count));
  quarn::I_MusToMidi(data, n, events.data(), count);
  return 0;
}
