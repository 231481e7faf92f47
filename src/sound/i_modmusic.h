#pragma once
// The built-in MOD player: ProTracker-style modules of 4 to 32 channels,
// 31 samples and 64-row patterns, replayed tick by tick in integers at
// twice the output rate, decimated to 48000 Hz 16-bit stereo and played on
// the player thread, looping for ever.
#include <cstdint>
#include <string>
#include <vector>

namespace quarn {

constexpr int32_t MOD_HEADERSIZE = 1084;
constexpr int32_t MOD_MAXCHANNELS = 32;
constexpr int32_t MOD_OVERRUN = 64;  // frames carried into the next tick's crossfade

constexpr int32_t MOD_ERR_FORMAT = -1;
constexpr int32_t MOD_ERR_RATE = -2;

struct modinstrument_t {
  std::string name;
  int32_t volume = 0;
  int32_t finetune = 8;  // index into the finetune multipliers: signed finetune + 8
  int32_t loopstart = 0;
  int32_t looplength = 0;
  std::vector<int8_t> samples;  // length + 1, the last byte repeating the loop start
  int32_t length = 0;
};

struct modchannel_t {
  int32_t period = 0, sample = 0, effect = 0, param = 0;  // the row's cell
  int32_t current = 0;     // current period
  int32_t target = 0;      // tone portamento target
  int32_t pan = 0;
  int32_t volume = 0;
  int32_t finetune = 8;
  int32_t mixvolume = 0;
  int32_t offset = 0;
  int64_t position = 0;    // 15-bit fraction
  int32_t step = 0;
  bool playing = false;
  int32_t portastep = 0;
  int32_t vibratorate = 0, vibratodepth = 0;
  int32_t tremolorate = 0, tremolodepth = 0;
  int32_t vibratodelta = 0, tremolodelta = 0, arpeggio = 0;
  int32_t tickcounter = 0;
  int32_t phase = 0;
  int32_t looprow = 0;
  int32_t number = 0;
  int32_t playsample = 0;   // sample being played (1..31, 0 none)
  int32_t remembered = 0;   // last sample number given
};

struct modreplayer_t {
  int32_t rate = 48000;
  int32_t channelcount = 0;
  int32_t middlec = 8287;
  int32_t volumescale = 2;
  std::string title;
  int32_t songlength = 0;
  int32_t restart = 0;
  uint8_t orders[128] = {};
  int32_t patterncount = 0;
  std::vector<uint8_t> patterns;
  modinstrument_t instruments[32];  // 1..31
  modchannel_t channels[MOD_MAXCHANNELS];
  int32_t order = 0, nextorder = -1, row = 0, nextrow = 0;
  int32_t countdown = 1, ticksperrow = 6, tempo = 125;
  int32_t loopcount = 0, loopowner = -1;
  int32_t rowdelay = 0;  // the pattern delay the current row asks for (rows), 0 none
  std::vector<int32_t> mix;          // (2n + 130) stereo frames at twice the rate
  std::vector<int32_t> decimated;    // n + 64 stereo frames
  int32_t overrun[MOD_OVERRUN * 2] = {};
  std::vector<int16_t> tick;         // the last rendered tick
  int32_t tickframes = 0;
  int32_t tickused = 0;
};

// The size a module should have by its first 1084 bytes: the header, the
// patterns up to the highest order and the samples; -1 without a channel id.
int64_t MOD_ModuleSize(const uint8_t* header);
// Takes a module of (at least) MOD_ModuleSize bytes; 0, MOD_ERR_FORMAT or
// MOD_ERR_RATE (8000..128000 Hz).
int32_t MOD_InitReplay(modreplayer_t& player, const uint8_t* module, int32_t size, int32_t rate);
void MOD_Reset(modreplayer_t& player, int32_t order);
// Advances one tick; true when the song wrapped to an earlier order.
bool MOD_Tick(modreplayer_t& player);
// Renders the current tick into out (at least the tick's frames x 2), then
// advances; the tick's frames.
int32_t MOD_RenderTick(modreplayer_t& player, int16_t* out);
// The frames of one pass of the song.
int64_t MOD_SongFrames(modreplayer_t& player);
// Copies frames from the rendered ticks, times the output multiplier.
void MOD_FillBuffer(modreplayer_t& player, int16_t* out, int32_t frames, int32_t multiplier);

// The player thread's routines.
void I_InitModPlayer();
void I_PlayModModule(const uint8_t* data, int32_t size);
void I_PauseModModule();
void I_ResumeModModule();
void I_StopModModule();
void I_SetModVolume(int32_t volume);
void I_ShutDownModPlayer();
bool I_ModPlaying();

}  // namespace quarn
