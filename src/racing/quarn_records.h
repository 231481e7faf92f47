#pragma once
// The lap and course records kept in Quarn.lap: ten best lap times and ten
// best race times of every course and car class, and the text formats of
// distances, race times and positions.
#include <cstdint>
#include <string>

namespace quarn {

struct player_t;

// The store: 10 tables of 23040 bytes (table 0 laps, table t races of t + 1
// laps); per table one block of 10 entries of 32 bytes per episode 1..4,
// map 1..9 and class 0..1.
constexpr int32_t RECORDENTRYSIZE = 32;
constexpr int32_t RECORDBLOCKENTRIES = 10;
constexpr int32_t RECORDBLOCKSIZE = RECORDENTRYSIZE * RECORDBLOCKENTRIES;
constexpr int32_t RECORDTABLESIZE = 23040;
constexpr int32_t RECORDSTORESIZE = 230400;

// One entry as it is stored (little-endian): name a length byte and 16
// characters (0..16), three zero bytes, time (20, 0 for an empty entry),
// car row (24), skill (28), three zero bytes.
struct recordentry_t {
  std::string name;
  int32_t time = 0;
  int32_t car = 0;
  uint8_t skill = 0;
};

extern uint8_t recordstore[RECORDSTORESIZE];

// The file name below the working (or, from a disc, the writable) folder.
std::string QB_ScoreFileName();

// Reads Quarn.lap, or leaves the tables empty (with a warning unless the
// file is missing).
void QB_LoadScoreTable();
// Writes the whole store to Quarn.lap through a temporary file in the same
// folder that is forced to disk and renamed over it; on failure a warning
// and the old file stays. True when the new file is in place.
bool QB_SaveScoreTable();

// Byte offset of the block of (table, episode, map, class) in the store;
// -1 outside 0..9, 1..4, 1..9, 0..1.
int32_t QB_RecordBlockOffset(int32_t table, int32_t episode, int32_t map, int32_t carclass);
recordentry_t QB_GetRecordEntry(const uint8_t* entry);
void QB_PutRecordEntry(uint8_t* entry, const recordentry_t& record);

// Sorts one block: table 0 for laps or the lap count 2..10 for races (any
// other count: nothing). Non-empty entries by ascending time, then the empty.
void QB_SortRecordTable(int32_t table, int32_t episode, int32_t map, int32_t carclass);
// Enters the player's filled race result (laps and total) once per race,
// then saves.
void QB_UpdateRecords(const player_t* player, int32_t episode, int32_t map, int32_t skill);
// Whether the lap time beats the best stored lap of the course and class.
bool QB_IsNewLapRecord(int32_t episode, int32_t map, int32_t carclass, int32_t laptime);

// The ten entries of a block on screen 3: headings NAME, CAR, TIME at x 18,
// 143 and 254 on y 80, then row i at y 95 + 10 i with its number and, when
// the entry holds a time, its name, car name and time.
void QB_DrawRecordTable(const uint8_t* block);

// "mm'ss\"hh", with "h'" in front from one hour on.
std::string QB_FormatRaceTime(int32_t tics);
// "12.345km".
std::string QB_FormatDistance(int32_t metres);
// "1st", "2nd", "3rd", "4th" .. "20th"; otherwise "-".
std::string QB_FormatPosition(int32_t n);

}  // namespace quarn
