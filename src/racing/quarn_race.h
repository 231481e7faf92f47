#pragma once
// The race settings snapshot and the race on the current track. Both records
// travel in savegames byte for byte: racesetup_t as 44 bytes, raceinfo_t as
// 140 (strings as a length byte and their characters, integers
// little-endian).
#include <cstdint>
#include <string>

namespace quarn {

// The driver name shown for the local player, at most 16 characters.
extern std::string racedrivername;

// The settings loader hands over the setting pilotname.
void QB_SetRaceDriverName(const std::string& name);

// Race modes and gearboxes.
constexpr uint8_t RM_CHAMPIONSHIP = 0;
constexpr uint8_t RM_SINGLERACE = 1;
constexpr uint8_t RM_PRACTICE = 2;
constexpr int32_t TR_AUTOMATIC = 0;
constexpr int32_t TR_MANUAL = 1;

// The race settings, taken when a new game is requested.
struct racesetup_t {
  int32_t laps = 0;          //  0 2..10
  uint8_t carclass = 0;      //  4 0, 1, or 2 for any class
  uint8_t racemode = 0;      //  5
  int32_t transmission = 0;  //  8
  int32_t f1car = 0;         // 12 chosen car of class 0
  int32_t ncar = 0;          // 16 chosen car of class 1
  int32_t anycar = 0;        // 20 chosen car when any class races
  std::string pilotname;     // 24 at most 16 characters
};
constexpr int32_t RACESETUPSIZE = 44;

// The race on the current track, rebuilt at every level set-up.
struct raceinfo_t {
  uint8_t carclass = 0;            //   0
  uint8_t racing = 0;              //   1 set by the StartRace action
  uint8_t racemode = 0;            //   2
  int32_t transmission = 0;        //   4
  int32_t unused8 = 0;             //   8 kept as found
  const uint8_t* terrain = nullptr;  // 12 the terrain map in level memory (none for a flat made when read)
  int32_t terrainlump = -1;        //  16
  std::string title;               //  20 at most 64 characters
  int32_t length = 0;              //  88
  int32_t best = 0;                //  92
  int32_t level = 0;               //  96
  std::string sprite;              // 100 at most 8 characters each
  std::string sky;                 // 109
  std::string mountain;            // 118
  std::string ground;              // 127
  int32_t laps = 0;                // 136
};
constexpr int32_t RACEINFOSIZE = 140;

extern racesetup_t racesetup;
extern raceinfo_t raceinfo;

// Takes the snapshot from the settings numlaps, racecartype, f1car, ncar,
// anycar and pilotname, with the race mode and gearbox given.
void QB_InitRaceSetup(uint8_t racemode, int32_t transmission);
// Fills the race info of the level: the snapshot's copies, the terrain map
// (the floor flat of sector 0; a flat made when read is not held) and the course text (the lump given when it
// is named MAPDATA, else the newest pak file <map>_MAPDATA.txt).
void QB_InitRace(const std::string& mapname, int32_t mapdatalump);
// The course text's keys into the race info (keys without case, the first
// line of a key wins, lines without "=" skipped).
void QB_ApplyRaceText(const std::string& text, raceinfo_t& info);
// The race info's running flag.
bool QB_RaceRunning();
// The snapshot's car class (0, 1, 2 any): in a network game the arbiter's.
int32_t QB_RaceCarClass();
// The car chosen for a class (0, 1, 2 any) by the snapshot, unclamped.
int32_t QB_RaceChosenCar(int32_t carclass);
// The snapshot's driver name.
std::string QB_RaceDriverName();

// Byte codecs of the savegame blocks. Decoding keeps the pointer in memory
// as it is (the terrain map is fetched again before each use).
void QB_EncodeRaceSetup(const racesetup_t& setup, uint8_t* out);
void QB_DecodeRaceSetup(const uint8_t* in, racesetup_t& setup);
void QB_EncodeRaceInfo(const raceinfo_t& info, uint8_t* out);
void QB_DecodeRaceInfo(const uint8_t* in, raceinfo_t& info);

// The savegame sections of the race information, the race settings and the
// race path (count, then the points with their things as keys). Loading
// the path refuses a count other than the level's and a key that names no
// thing.
class TSaveWriter;
class TSaveReader;
void QB_SaveRaceInfoSection(TSaveWriter& out);
bool QB_LoadRaceInfoSection(TSaveReader& in);
void QB_SaveRaceSetupSection(TSaveWriter& out);
bool QB_LoadRaceSetupSection(TSaveReader& in);
void QB_SaveRacePathSection(TSaveWriter& out);
bool QB_LoadRacePathSection(TSaveReader& in);


}  // namespace quarn
