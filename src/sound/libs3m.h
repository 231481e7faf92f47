#pragma once
// The built-in S3M replayer: up to 32 channels of 8-bit samples, each hard
// panned left or right by its channel setting, periods kept in doubles and
// mixed one output frame at a time into 16-bit stereo. Every offset in the
// module is checked before it is read: instruments, samples and patterns
// that point outside the module stay silent.
#include <cstdint>
#include <vector>

namespace quarn {

constexpr int32_t S3M_CHANNELS = 32;
constexpr int32_t S3M_MAXINSTRUMENTS = 128;
constexpr int32_t S3M_MAXPATTERNS = 128;
constexpr int32_t S3M_HEADERSIZE = 96;

// Errors of S3M_Load.
constexpr int32_t S3M_ERR_HEADER = -1;  // shorter than its header, orders and pointers, or no "SCRM"

struct s3mchannel_t {
  uint8_t note = 255;
  uint8_t prevnote = 255;
  uint8_t instrument = 255;
  const uint8_t* sample = nullptr;
  int16_t volume = 64;
  double position = 0;
  double period = 1712;
  double target = 1712;
  double previous = 1712;
  double step = 0;
  bool volslide = false;
  bool porta = false;
  bool toneporta = false;
  bool vibrato = false;
  double slide = 0;
  int32_t volslideamount = 0;
  int32_t vibratorate = 0;
  int32_t vibratodepth = 0;
  int32_t vibratophase = 0;
  uint8_t retrigcommand = 255;
  uint8_t retrigparam = 0;
  int32_t retrigcounter = 0;
};

struct s3minstrument_t {
  bool valid = false;  // a sampled instrument whose data lies inside the module
  uint32_t length = 0;
  uint32_t loopstart = 0;
  uint32_t loopend = 0;
  uint8_t volume = 0;
  bool loop = false;
  uint32_t c2spd = 8363;
  const uint8_t* data = nullptr;
};

struct s3mreplayer_t {
  const uint8_t* module = nullptr;
  int32_t size = 0;
  int32_t rate = 48000;
  int32_t ordercount = 0;
  const uint8_t* orders = nullptr;
  std::vector<s3minstrument_t> instruments;
  std::vector<int32_t> patterns;  // offset of each pattern's packed rows, -1 when outside
  std::vector<int32_t> patternends;
  uint8_t settings[S3M_CHANNELS] = {};
  bool active = false;
  int32_t tempo = 125;
  int32_t ticksperrow = 6;
  int32_t globalvolume = 64;
  int32_t mastervolume = 48;
  int32_t tickcountdown = 0;
  int32_t framespertick = 960;
  int32_t framecountdown = 0;
  int32_t order = 0;
  int32_t pattern = 0;
  int32_t row = 0;
  int32_t readpos = 0;
  int32_t readend = 0;
  int32_t breakrow = -1;
  void (*rowcallback)(void* user) = nullptr;
  void* rowuser = nullptr;
  s3mchannel_t channels[S3M_CHANNELS];
  int16_t lastleft = 0;
  int16_t lastright = 0;
};

void S3M_Init(s3mreplayer_t& player, int32_t rate);
// Takes the module (which stays the caller's); 0, or S3M_ERR_HEADER.
int32_t S3M_Load(s3mreplayer_t& player, const uint8_t* module, int32_t size);
void S3M_Start(s3mreplayer_t& player);
void S3M_Stop(s3mreplayer_t& player);
void S3M_SetTempo(s3mreplayer_t& player, int32_t tempo);
// Renders bytes / 4 frames, left then right, 16-bit little-endian; a song
// that has ended repeats its last frame.
void S3M_Render(s3mreplayer_t& player, uint8_t* buffer, int32_t bytes);
// One mixed frame and one tick, for the tests of the effects.
void S3M_MixFrame(s3mreplayer_t& player, int16_t& left, int16_t& right);
void S3M_Tick(s3mreplayer_t& player);

}  // namespace quarn
