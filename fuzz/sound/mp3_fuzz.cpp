// Any bytes as an MP3 music file: libmpg123 reads them through the
// player's stream callbacks, and the player either refuses them with a
// warning or decodes them into the mixer's stream (on the memory sink),
// looping from the first frame, paused and resumed, then stops. Every
// round of decoding ends, whatever the frames say; the decoder reads only
// through the stream, which never reads outside the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "fuzz_support.h"
#include "platform/sys_audio.h"
#include "sound/i_mp3.h"

using namespace quarn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  static bool ready = false;
  if (!ready) {
    fuzz::QuietOutput();
    Sys_AudioOpenMemory();
    ready = true;
  }
  TAttachableMemoryStream stream;
  stream.Attach(const_cast<uint8_t*>(data), static_cast<int32_t>(size));
  if (I_PlayMP3(&stream)) {
    std::vector<int16_t> out(2 * 2048);
    // A few rounds of the main loop: the mixer drains the stream, the player
    // tops it up; pausing gives back what was queued but not heard.
    for (int32_t round = 0; round < 6; round++) {
      Sys_AudioRender(out.data(), 2048);
      I_UpdateMP3();
      if (round == 3) {
        I_PauseMP3();
        I_ResumeMP3();
      }
    }
  }
  I_StopMP3();
  return 0;
}
