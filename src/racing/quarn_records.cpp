/*
 * Keeps the lap and race records as one raw byte store that is read and written whole, so the
 * bytes in memory are the file's own layout. Finished races enter through QB_UpdateRecords, which
 * sorts a block, lets a time replace the tenth entry and sorts again, then saves the store. That
 * replacement relies on a sorted block, where the tenth place is either empty or the slowest. The
 * last functions turn times, distances and places into text and do not touch the store.
 */
#include "racing/quarn_records.h"

#include <algorithm>
#include <cstring>

#include "base/i_system.h"
#include "base/m_misc.h"
#include "platform/sys_files.h"
#include "play/d_player.h"
#include "racing/quarn_bytes.h"
#include "racing/quarn_cars.h"

namespace quarn {

uint8_t recordstore[RECORDSTORESIZE];

std::string QB_ScoreFileName() { return M_CDROMPathOf("Quarn.lap"); }

void QB_LoadScoreTable() {
  // Cleared before anything can fail, so each early return below leaves empty tables rather than
  // those of an earlier load.
  std::memset(recordstore, 0, sizeof(recordstore));
  const std::string name = QB_ScoreFileName();
  if (!Sys_FileIsPresent(name)) return;
  TSysFile file;
  if (!file.Open(name, SYS_OPEN_READ)) {
    I_WarningFmt("QB_LoadScoreTable(): Could not read file %s for input\r\n", name);
    return;
  }
  if (file.Size() != RECORDSTORESIZE) {
    I_WarningFmt("QB_LoadScoreTable(): Invalid lap record file %s\r\n", name);
    return;
  }
  const int32_t got = file.Read(recordstore, RECORDSTORESIZE);
  if (got != RECORDSTORESIZE) {
    I_WarningFmt("QB_LoadScoreTable(): Read %d bytes instead of %d bytes\r\n", got, RECORDSTORESIZE);
    // A short read has already overwritten the front of the store, so the partial tables are
    // dropped.
    std::memset(recordstore, 0, sizeof(recordstore));
  }
}

bool QB_SaveScoreTable() {
  // The old file is replaced only once the new one is whole on the disk: a
  // crash or a full disk during the write keeps every record.
  const std::string name = QB_ScoreFileName();
  TSysAtomicFile out;
  if (!out.Begin(name)) {
    I_WarningFmt("QB_SaveScoreTable(): Could not open file %s for output\r\n", name);
    return false;
  }
  const int32_t put = out.File().Write(recordstore, RECORDSTORESIZE);
  if (put != RECORDSTORESIZE) {
    out.Abandon();
    I_WarningFmt("QB_SaveScoreTable(): Wrote %d bytes instead of %d bytes\r\n", put, RECORDSTORESIZE);
    return false;
  }
  if (!out.Commit()) {
    I_WarningFmt("QB_SaveScoreTable(): Could not open file %s for output\r\n", name);
    return false;
  }
  return true;
}

// Class varies fastest, then map, episode and table. Table 1, episode 2, map 3, class 1 gives
// 23040 + 11 * 640 + 320 = 30400. The last block starts at 230080 and ends exactly at the store's
// 230400 bytes.
int32_t QB_RecordBlockOffset(int32_t table, int32_t episode, int32_t map, int32_t carclass) {
  if (table < 0 || table > 9 || episode < 1 || episode > 4 || map < 1 || map > 9 || carclass < 0 ||
      carclass > 1) {
    return -1;
  }
  return table * RECORDTABLESIZE + ((episode - 1) * 9 + (map - 1)) * 2 * RECORDBLOCKSIZE +
         carclass * RECORDBLOCKSIZE;
}

recordentry_t QB_GetRecordEntry(const uint8_t* entry) {
  recordentry_t r;
  r.name = bytes::GetShort(entry, 16);
  r.time = bytes::Get32(entry + 20);
  r.car = bytes::Get32(entry + 24);
  r.skill = entry[28];
  return r;
}

void QB_PutRecordEntry(uint8_t* entry, const recordentry_t& record) {
  // Clearing the entry first keeps the padding bytes zero and leaves nothing of the replaced
  // record behind.
  std::memset(entry, 0, RECORDENTRYSIZE);
  bytes::PutShort(entry, record.name, 16);
  bytes::Put32(entry + 20, record.time);
  bytes::Put32(entry + 24, record.car);
  entry[28] = record.skill;
}

namespace {

// Gathers the used entries at the front of a zeroed scratch block, sorts them there and copies all
// ten back, so empty entries end up last. Times 900, 0, 700 become 700, 900, 0.
void SortBlock(uint8_t* block) {
  uint8_t scratch[RECORDBLOCKSIZE] = {};
  int32_t count = 0;
  for (int32_t i = 0; i < RECORDBLOCKENTRIES; ++i) {
    const uint8_t* e = block + i * RECORDENTRYSIZE;
    if (bytes::Get32(e + 20) != 0) std::memcpy(scratch + RECORDENTRYSIZE * count++, e, RECORDENTRYSIZE);
  }
  // A stable insertion sort on the time keeps equal times in stored order.
  for (int32_t i = 1; i < count; ++i) {
    uint8_t hold[RECORDENTRYSIZE];
    std::memcpy(hold, scratch + i * RECORDENTRYSIZE, RECORDENTRYSIZE);
    const int32_t t = bytes::Get32(hold + 20);
    int32_t j = i;
    while (j > 0 && bytes::Get32(scratch + (j - 1) * RECORDENTRYSIZE + 20) > t) {
      std::memcpy(scratch + j * RECORDENTRYSIZE, scratch + (j - 1) * RECORDENTRYSIZE, RECORDENTRYSIZE);
      --j;
    }
    std::memcpy(scratch + j * RECORDENTRYSIZE, hold, RECORDENTRYSIZE);
  }
  std::memcpy(block, scratch, RECORDBLOCKSIZE);
}

uint8_t* Block(int32_t table, int32_t episode, int32_t map, int32_t carclass) {
  const int32_t at = QB_RecordBlockOffset(table, episode, map, carclass);
  return at < 0 ? nullptr : recordstore + at;
}

// Puts the entry into the tenth place when that is empty or slower.
void Enter(uint8_t* block, const recordentry_t& record) {
  uint8_t* tenth = block + (RECORDBLOCKENTRIES - 1) * RECORDENTRYSIZE;
  const int32_t t = bytes::Get32(tenth + 20);
  // An equal time does not displace the tenth entry. Sorting after each replacement brings the new
  // slowest entry into tenth place for the next call.
  if (t == 0 || t > record.time) {
    QB_PutRecordEntry(tenth, record);
    SortBlock(block);
  }
}

}  // namespace

void QB_SortRecordTable(int32_t table, int32_t episode, int32_t map, int32_t carclass) {
  int32_t index = table;
  if (table != 0) {
    if (table < 2 || table > 10) return;
    // Races of n laps are in store table n - 1, so 5 laps reads table 4; table 0 holds the single
    // laps.
    index = table - 1;
  }
  if (uint8_t* block = Block(index, episode, map, carclass)) SortBlock(block);
}

void QB_UpdateRecords(const player_t* player, int32_t episode, int32_t map, int32_t skill) {
  if (player == nullptr) return;
  const int32_t* r = player->raceresults;
  const int32_t laps = r[2];
  const int32_t car = r[3];
  // The limit of 10 laps keeps r[5 + i] at or below r[14], ahead of the total in r[15], and laps -
  // 1 stays within 1..9, clear of the lap table.
  if (episode < 1 || episode > 4 || map < 1 || map > 9 || laps < 2 || laps > 10) return;
  if (car < 0 || car >= NUMCARINFO) return;
  const int32_t carclass = carinfo[car].carclass;
  if (carclass > 1) return;
  recordentry_t entry;
  entry.name = player->drivername.substr(0, 16);
  entry.car = car;
  entry.skill = static_cast<uint8_t>(skill);

  uint8_t* lapblock = Block(0, episode, map, carclass);
  SortBlock(lapblock);
  for (int32_t i = 0; i < laps; ++i) {
    // A zero time marks an empty entry in the store, so it is never entered.
    if (r[5 + i] == 0) continue;
    entry.time = r[5 + i];
    Enter(lapblock, entry);
  }
  uint8_t* raceblock = Block(laps - 1, episode, map, carclass);
  SortBlock(raceblock);
  entry.time = r[15];
  if (entry.time != 0) Enter(raceblock, entry);
  // Runs even when no time made the tables. After a failed save the new entries remain in memory,
  // where a later save can still write them.
  QB_SaveScoreTable();
}

// Sorting puts the best lap first, or zero when the block is empty, which makes any lap a record.
// A tie is no record, so ask before QB_UpdateRecords has entered the lap.
bool QB_IsNewLapRecord(int32_t episode, int32_t map, int32_t carclass, int32_t laptime) {
  uint8_t* block = Block(0, episode, map, carclass);
  if (block == nullptr) return false;
  SortBlock(block);
  const int32_t best = bytes::Get32(block + 20);
  return best == 0 || laptime < best;
}

std::string QB_FormatRaceTime(int32_t tics) {
  // At 35 tics a second, 3000 tics are 8571 hundredths, shown as 01'25"71. The 64-bit product
  // keeps large tic counts from overflowing.
  const int64_t c = static_cast<int64_t>(tics) * 100 / 35;
  const int64_t hundredths = c % 100;
  const int64_t seconds = (c / 100) % 60;
  const int64_t minutes = (c / 6000) % 60;
  const int64_t hours = c / 360000;
  const auto two = [](int64_t v) {
    std::string d = std::to_string(v);
    return d.size() < 2 ? "0" + d : d;
  };
  const std::string text = two(minutes) + "'" + two(seconds) + "\"" + two(hundredths);
  if (hours != 0) return std::to_string(hours) + "'" + text;
  return text;
}

std::string QB_FormatDistance(int32_t metres) {
  std::string digits = std::to_string(metres);
  while (digits.size() < 3) digits.insert(digits.begin(), '0');
  // The padding to three digits guarantees a full fraction: 45 becomes "045", then ".045", and the
  // next line makes it "0.045".
  std::string text = digits.substr(0, digits.size() - 3) + "." + digits.substr(digits.size() - 3);
  if (text[0] == '.') text.insert(text.begin(), '0');
  return text + "km";
}

std::string QB_FormatPosition(int32_t n) {
  if (n == 1) return "1st";
  if (n == 2) return "2nd";
  if (n == 3) return "3rd";
  if (n >= 4 && n <= 20) return std::to_string(n) + "th";
  return "-";
}

}  // namespace quarn
