// Catching what the MIDI device renders, for tests that listen to a song.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace quarn::test {

// The samples rendered from the block the first event starts in, filled by
// the two device taps below; tests clear both under the lock.
inline std::mutex midirenderlock;
inline std::vector<int16_t> midirendered;
inline int64_t midifirstevent = -1;

// For Sys_MidiEventHook: notes the frame of the first event.
inline void OnMidiEvent(int64_t frame, uint32_t) {
  std::lock_guard<std::mutex> guard(midirenderlock);
  if (midifirstevent < 0) midifirstevent = frame;
}

// For Sys_MidiRenderHook: keeps the stereo frames from the first event on.
inline void OnMidiRender(int64_t frame, const int16_t* block, int32_t frames) {
  std::lock_guard<std::mutex> guard(midirenderlock);
  if (midifirstevent >= 0 && frame >= midifirstevent) {
    midirendered.insert(midirendered.end(), block, block + 2 * frames);
  }
}

// Appends one event of a MIDI stream buffer: delta, stream id 0, message word.
inline void PutMidiEvent(std::vector<char>& out, uint32_t delta, uint32_t word) {
  for (uint32_t v : {delta, 0u, word}) {
    for (int32_t i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
}

}  // namespace quarn::test
