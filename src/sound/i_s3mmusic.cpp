/*
 * Connects the S3M replayer to the shared player thread. One player object is created on first
 * need; its Load prepares the replayer and its Fill renders and scales each buffer on that thread,
 * while the functions below post commands from outside. Pause, resume and stop do nothing while no
 * player exists.
 */
#include "sound/i_s3mmusic.h"

#include <memory>

#include "base/i_system.h"
#include "sound/i_musicthread.h"
#include "sound/libs3m.h"

namespace quarn {

namespace {

class TS3MMusicPlayer : public TWaveMusicPlayer {
 public:
  // Stops here and not in the base, because the thread still uses replayer and the overridden
  // methods.
  ~TS3MMusicPlayer() override { Stop(); }

 protected:
  bool Load(const uint8_t* data, int32_t size) override {
    S3M_Init(replayer, WAVEPLAYER_RATE);
    const int32_t result = S3M_Load(replayer, data, size);
    if (result != 0) {
      I_WarningFmt("LoadS3M(): Unable to load S3M data, error code =%d\r\n", result);
      return false;
    }
    S3M_Start(replayer);
    return true;
  }

  void Fill(int16_t* out, int32_t frames) override {
    // A song that has ended is started again before the next buffer is rendered.
    if (!replayer.active) S3M_Start(replayer);
    // The size is in bytes, four to a stereo frame; the scaling below counts single samples, two
    // to a frame.
    S3M_Render(replayer, reinterpret_cast<uint8_t*>(out), frames * 4);
    I_ScaleS3MSamples(out, frames * 2, multiplier.load());
  }

 private:
  s3mreplayer_t replayer;
};

std::unique_ptr<TS3MMusicPlayer> player;

}  // namespace

void I_ScaleS3MSamples(int16_t* samples, int32_t count, int32_t m) {
  // Full volume leaves the samples as they are. At volume 8 the multiplier is 34952, and a sample
  // of -1000 becomes -533.
  if (m >= 65535) return;
  for (int32_t i = 0; i < count; ++i)
    samples[i] = static_cast<int16_t>(static_cast<int64_t>(samples[i]) * m / 65535);
}

void I_InitS3MPlayer() {
  if (player == nullptr) player = std::make_unique<TS3MMusicPlayer>();
}

void I_PlayS3M(const uint8_t* data, int32_t size) {
  I_InitS3MPlayer();
  player->Play(data, size);
}

void I_PauseS3M() {
  if (player != nullptr) player->Pause();
}

void I_ResumeS3M() {
  if (player != nullptr) player->Resume();
}

void I_StopS3M() {
  if (player != nullptr) player->Stop();
}

void I_SetS3MVolume(int32_t volume) {
  // Creates the player if needed, so a volume set before the first song is kept for it.
  I_InitS3MPlayer();
  player->SetVolume(volume);
}

void I_ShutDownS3MPlayer() { player.reset(); }

bool I_S3MPlaying() { return player != nullptr && player->Running(); }

}  // namespace quarn
