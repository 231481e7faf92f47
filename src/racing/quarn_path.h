#pragma once
// The race path: a ring of path points laid along the track, each a
// path-node thing (editor number 512) with a target pace. It tells the
// computer driver where to steer, counts laps where the ring closes, keeps
// per point, car and lap the race tics at which each car passed, and ranks
// the cars every tic.
//
// The PATH lump: one 16-byte record per path-node thing, in the order those
// things appear in the map's THINGS lump. The track conversion copies the
// records unchanged from the legacy path files; the race path reads the
// target pace of each point from them.
#include <cstdint>
#include <string>

#include "base/m_fixed.h"

namespace quarn {

struct mobj_t;

constexpr int32_t PATHLUMPRECORDSIZE = 16;
// The stored pace is the target pace in pace units times this.
constexpr int32_t PATHPACESCALE = 10240;
// Editor number of the path-node things.
constexpr int32_t PATHNODETHINGTYPE = 512;
// One pace unit in map units per tic (16.16).
constexpr int32_t PACEUNIT = 4370;

// One record, little-endian int32 fields.
struct pathlumprecord_t {
  int32_t first;   // legacy track coordinate, 20 fraction bits: y = 4096 - (first >> 20)
  int32_t second;  // the same for x = 4096 - (second >> 20)
  int32_t angle;   // heading as a fraction of a full turn, 16.16
  int32_t pace;    // target pace x PATHPACESCALE
};

// Records in a lump of that size: size div 16 (0 for a negative size).
int32_t QB_PathLumpCount(int32_t lumpsize);
pathlumprecord_t QB_ReadPathLumpRecord(const uint8_t* record);
void QB_WritePathLumpRecord(const pathlumprecord_t& record, uint8_t* out);
// The target pace of a record in pace units (integer division).
int32_t QB_PathLumpPace(const uint8_t* record);

// Cars of a ranking and laps of the lap timing.
constexpr int32_t MAXRACECARS = 40;
constexpr int32_t MAXRACELAPS = 11;

// One path point.
struct racepath_t {
  mobj_t* node;       //    0 the path-node thing (its key in savegames)
  int32_t index;      //    4 position in the array
  int32_t pace;       //    8 target pace in pace units
  int32_t prev;       //   12
  int32_t next;       //   16
  fixed_t nextdist;   //   20 distance to the next point
  int64_t totaldist;  //   24 distance from the start line to this point
  // 32: per car index and lap: first race tic heading for this point (at
  // least 1), last such tic, and the mark lap + 1 once the first is taken.
  int32_t laptimes[MAXRACECARS][MAXRACELAPS][3];
};
constexpr int32_t RACEPATHSIZE = 5312;

// The path of the level (level memory) and its count.
extern racepath_t* racepath;
extern int32_t numracepath;

// One entry of the ranking.
struct raceposition_t {
  mobj_t* car;
  int64_t distance;
  int32_t laps;
  int32_t finishtime;  // race tic, 0 while not finished
};
extern raceposition_t racepositions[MAXRACECARS];
extern int32_t numracepositions;

// Builds the level's path from its PATH lump (marker + 11) and the path
// things of its THINGS lump (marker + 1), else from the newest pak file
// <map>_PATH.txt, and links it. True when a lump or text was used.
bool QB_LoadPath(const std::string& mapname, int32_t thingslump, int32_t pathlump);
// Links the points into a ring in driving order (also after a load).
void QB_LinkPath();
// The point the object heads for; -1 on an empty path. The nearest point
// that lies ahead of the object (the lower index at equal distances), 0 when
// none does; standing on a point, the one after it. It is searched from the
// point the object heads for already (its pathnode) through a grid of the
// points' places; the answer is the scan's over every point all the same.
int32_t QB_FindPathNodeAhead(const mobj_t* mobj);
// The points were replaced in place (a savegame's): the search's grid is
// made again at its next use. Linking does this itself.
void QB_PathChanged();
// Lap counting and timing of one car after its points were updated.
void QB_UpdateLapTiming(mobj_t* car);
// The car's lap times for laps 0 .. race laps - 1 (the rest 0).
void QB_GetLapTimes(const mobj_t* car, int32_t times[10]);
// Ranks every car of the thinker list (once per play tic).
void QB_CalcRacePositions();
// The console command print_player_path, and its flag.
void QB_PrintPlayerPathCmd(const std::string& param1, const std::string& param2);
extern bool printplayerpath;
// The line the player's car step prints under print_player_path.
std::string QB_PlayerPathLine(const mobj_t* car);

// The savegame block of one point: node as its thing's key.
void QB_EncodeRacePath(const racepath_t& point, uint8_t* out);
// Node is left nullptr; key receives the stored key.
void QB_DecodeRacePath(const uint8_t* in, racepath_t& point, uint32_t& key);

}  // namespace quarn
