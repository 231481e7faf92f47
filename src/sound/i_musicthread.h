#pragma once
// The player thread shared by the built-in MOD and S3M players: the main
// thread posts commands (play, pause, resume, stop) and the output volume;
// the thread loads the module, then keeps eight wave-out buffers of 16384
// stereo frames at 48000 Hz queued, paced by a semaphore that the device's
// done callback releases. Stop waits for the thread to end.
#include <atomic>
#include <cstdint>
#include <thread>

namespace quarn {

constexpr int32_t WAVEPLAYER_RATE = 48000;
constexpr int32_t WAVEPLAYER_FRAMES = 16384;  // frames a buffer
constexpr int32_t WAVEPLAYER_BUFFERS = 8;

// The command word.
constexpr int32_t PLAYER_IDLE = 0;
constexpr int32_t PLAYER_PLAY = 1;
constexpr int32_t PLAYER_PAUSE = 2;
constexpr int32_t PLAYER_RESUME = 3;
constexpr int32_t PLAYER_STOP = 4;

// Output volume multiplier of a music volume 0..15: v x 4369.
int32_t I_PlayerVolumeMultiplier(int32_t volume);

class TWaveMusicPlayer {
 public:
  TWaveMusicPlayer() = default;
  TWaveMusicPlayer(const TWaveMusicPlayer&) = delete;
  TWaveMusicPlayer& operator=(const TWaveMusicPlayer&) = delete;
  virtual ~TWaveMusicPlayer();

  // Stops what plays, then plays the data (which stays the caller's until
  // the next Play, Stop or ShutDown) on a new thread.
  void Play(const uint8_t* data, int32_t size);
  void Pause();
  void Resume();
  // Posts stop and waits for the thread.
  void Stop();
  void SetVolume(int32_t volume);
  bool Running() const { return running.load() != 0; }
  bool Paused() const { return command.load() == PLAYER_PAUSE; }
  int32_t Multiplier() const { return multiplier.load(); }
  // Buffers rendered since the thread started.
  int64_t BuffersRendered() const { return rendered.load(); }

 protected:
  // On the player thread: false (after a warning) leaves the player silent.
  virtual bool Load(const uint8_t* data, int32_t size) = 0;
  // Renders frames stereo frames with the output volume applied.
  virtual void Fill(int16_t* out, int32_t frames) = 0;

  std::atomic<int32_t> multiplier{65535};

 private:
  void Run();
  void PlayLoop();

  std::atomic<int32_t> command{PLAYER_IDLE};
  std::atomic<int32_t> running{0};
  std::atomic<const uint8_t*> data_{nullptr};
  std::atomic<int32_t> size_{0};
  std::atomic<int64_t> rendered{0};
  std::thread thread;
};

}  // namespace quarn
