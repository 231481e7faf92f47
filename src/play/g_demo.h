#pragma once
// Demos: recording and playing back the tic commands of a game.
#include <cstdint>
#include <string>
#include <vector>

#include "base/d_ticcmd.h"
#include "base/m_fixed.h"

namespace quarn {

extern bool demoplayback;
extern bool demorecording;
// A demo given on the command line quits the program when it ends.
extern bool singledemo;
extern bool timingdemo;
// The demo asked for is the command line's (-playdemo, -timedemo): when it
// cannot be found, read or played, the program ends with a fatal error
// naming it instead of waiting on the title pages. Cleared once that demo
// has been tried.
extern bool startupdemo;

// The version new demos are written with: the layout of 205 plus the gear
// byte in each tic record, so manual-gearbox races replay.
constexpr int32_t DEMOVERSION = 206;
constexpr uint8_t DEMOMARKER = 0x80;


// Finds a demo (lump, then file) and plays it at the next tic.
bool G_DeferedPlayDemo(const std::string& name);
void G_RequestTimeDemo(const std::string& name);
void G_StartDemoRecording(const std::string& name);
// Before the first pass of the main loop while recording.
void G_WriteDemoHeader();
// Game action play demo: reads the header and starts the level.
void G_DoPlayDemo();
// Plays a demo held in memory (the name is for messages); false when it is
// refused, with a warning.
bool G_PlayDemoBytes(const std::vector<uint8_t>& bytes, const std::string& name);
// A demo's header as its version lays it out.
struct demoheader_t {
  int32_t version = 0;
  bool old = false;  // the oldest form: 4-byte records, compatibility forced on
  uint8_t skill = 0, episode = 0, map = 0, deathmatch = 0, respawn = 0, fast = 0, nomonsters = 0;
  uint8_t compatibility = 0, racecartype = 0, gearbox = 0, numlaps = 0, racemode = 0, f1car = 0, ncar = 0;
  uint8_t anycar = 0, randommonsters = 0, dogs = 0, dogjumping = 0, consoleplayer = 0;
  bool hasseed = false;
  int32_t seed = 0;
  bool ingame[4] = {};
  size_t datastart = 0;  // offset of the first tic record
  int32_t recordsize = 0;
};
// Reads and checks the header: false with the reason in why.
bool G_ParseDemoHeader(const uint8_t* bytes, size_t size, demoheader_t& header, std::string& why);
// The command of one tic record of the header's form.
void G_DecodeDemoRecord(const demoheader_t& header, const uint8_t* record, ticcmd_t& cmd);
void G_WriteDemoTicCmd(ticcmd_t& cmd);
void G_ReadDemoTicCmd(ticcmd_t& cmd);
// Ends a demo being played or recorded; true when playback ended.
bool G_CheckDemoStatus();
// The large random table's step for the level about to load. A new game's
// first level keeps the step a played demo or the network start fixed and
// otherwise takes one from the system generator. A later level of a demo
// being recorded or played, or of a network game, takes a step derived
// from the previous one and the map, the same on every node and in every
// replay; other later levels take one from the system generator.
void G_ChooseLevelRandomStep(bool newgame);
// Gives back the settings saved when a demo started.
void G_RestoreDemoSettings();
// The part of the tic data played, 0..65536.
fixed_t G_DemoProgress();
bool G_IsOldDemoPlayback();
// The bytes recorded so far (header and tic records, no end marker).
const std::vector<uint8_t>& G_DemoBuffer();
// The file name the recording is written to.
const std::string& G_DemoName();

}  // namespace quarn
