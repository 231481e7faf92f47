// The lap and course records: the store's blocks and their order, entering a
// race result, the lap-record test, the text formats, and Quarn.lap on disk
// (whole-file replacement, refused files, write failures).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "container_fixture.h"
#include "platform/sys_files.h"
#include "play/d_player.h"
#include "racing/quarn_bytes.h"
#include "racing/quarn_records.h"
#include "support/test_support.h"

namespace quarn {
namespace {

constexpr int32_t CLASS1CAR = 25;  // rows 20..39 are class 1
constexpr int32_t CLASS0CAR = 3;

// Stored times of one block, in order.
std::vector<int32_t> Times(int32_t table, int32_t episode, int32_t map, int32_t carclass) {
  // Reads the time field straight from the store: entries are 32 bytes long and the time starts at
  // byte 20, so entry 3 is read at offset 116 of the block. A result always has RECORDBLOCKENTRIES
  // values, with 0 for an empty place.
  std::vector<int32_t> t;
  const int32_t at = QB_RecordBlockOffset(table, episode, map, carclass);
  for (int32_t i = 0; i < RECORDBLOCKENTRIES; ++i) t.push_back(bytes::Get32(recordstore + at + 20 + 32 * i));
  return t;
}

// Writes the given times to the first places of a block and leaves the later places as they were,
// so callers that need an empty remainder clear the store first. The names STORED0, STORED1 and so
// on keep the original place visible after a sort.
void FillBlock(int32_t table, int32_t episode, int32_t map, int32_t carclass, const std::vector<int32_t>& times) {
  const int32_t at = QB_RecordBlockOffset(table, episode, map, carclass);
  for (size_t i = 0; i < times.size(); ++i) {
    recordentry_t e;
    e.name = "STORED" + std::to_string(i);
    e.time = times[i];
    e.car = CLASS0CAR;
    QB_PutRecordEntry(recordstore + at + 32 * static_cast<int32_t>(i), e);
  }
}

// A player whose result is a race of the given laps in the car row.
player_t& ResultPlayer(int32_t car, const std::vector<int32_t>& laps) {
  // This is the shared players[0], not a copy, so a second call overwrites the result handed out
  // by the first.
  player_t& p = players[0];
  p.drivername = "A DRIVER WITH A LONG NAME";
  // The total in slot 15 is summed up below and would otherwise start from the previous result.
  std::memset(p.raceresults, 0, sizeof(p.raceresults));
  p.raceresults[2] = static_cast<int32_t>(laps.size());
  p.raceresults[3] = car;
  for (size_t i = 0; i < laps.size(); ++i) {
    // Laps go to slots 5 to 14 and slot 15 is their total, so more than ten laps would run into
    // the total. Laps of 700, 710, 720, 730 and 740 fill slots 5 to 9 and make slot 15 equal 3600.
    p.raceresults[5 + i] = laps[i];
    p.raceresults[15] += laps[i];
  }
  return p;
}

// The store is a global that outlives each test, so it is zeroed before every one; a time of 0
// marks an empty place.
class Records : public ::testing::Test {
 protected:
  void SetUp() override { std::memset(recordstore, 0, sizeof(recordstore)); }
  test::TTempFolder temp;  // the working folder, where Quarn.lap goes
};

TEST(RecordFormats, TextsOfTimesDistancesAndPositions) {
  struct {
    // There are 35 tics to a second and the hundredths are cut, not rounded: 1234 tics are 35
    // seconds and 9 tics, and 9 * 100 / 35 gives 25. The hours appear from 126000 tics on.
    int32_t tics;
    const char* text;
  } times[] = {{0, "00'00\"00"}, {1234, "00'35\"25"}, {35, "00'01\"00"}, {2100, "01'00\"00"},
               {126000, "1'00'00\"00"}, {126000 * 12 + 35 * 61, "12'01'01\"00"}};
  for (const auto& c : times) EXPECT_EQ(QB_FormatRaceTime(c.tics), c.text) << c.tics;

  struct {
    // The part after the point is the remainder of 1000 metres, padded to three digits: 45 must
    // read 0.045km, not 0.45km.
    int32_t metres;
    const char* text;
  } distances[] = {{12345, "12.345km"}, {345, "0.345km"}, {45, "0.045km"}, {1234567, "1234.567km"}, {0, "0.000km"},
                   {1000, "1.000km"}};
  for (const auto& c : distances) EXPECT_EQ(QB_FormatDistance(c.metres), c.text) << c.metres;

  // Indexed by the position itself. Both ends, 0 and 21, lie outside the 20 places and give a
  // dash.
  const char* positions[] = {"-",    "1st",  "2nd",  "3rd",  "4th",  "5th",  "6th",  "7th",  "8th",  "9th", "10th",
                             "11th", "12th", "13th", "14th", "15th", "16th", "17th", "18th", "19th", "20th", "-"};
  for (int32_t n = 0; n <= 21; ++n) EXPECT_EQ(QB_FormatPosition(n), positions[n]) << n;
  EXPECT_EQ(QB_FormatPosition(-1), "-");
}

TEST_F(Records, AFiveLapRaceOnE2M3InClass1GoesToItsBlockOfTable4) {
  // A race of n laps belongs to table n - 1, so five laps use table 4. Within the table each
  // course takes 640 bytes, two classes of ten 32-byte entries: E2M3 is course 11, and class 1
  // adds 320, giving 7360 bytes past the table's start.
  const int32_t expected = 4 * RECORDTABLESIZE + ((2 - 1) * 9 + 2) * 640 + 320;
  EXPECT_EQ(QB_RecordBlockOffset(4, 2, 3, 1), expected);
  player_t& p = ResultPlayer(CLASS1CAR, {700, 710, 720, 730, 740});
  p.drivername = "ANNA";
  QB_UpdateRecords(&p, 2, 3, 3);
  const recordentry_t race = QB_GetRecordEntry(recordstore + expected);
  EXPECT_EQ(race.name, "ANNA");
  // The race time is the sum of the five laps.
  EXPECT_EQ(race.time, 3600);
  EXPECT_EQ(race.car, CLASS1CAR);
  EXPECT_EQ(race.skill, 3);
  // The stored entry's padding stays zero.
  for (int32_t b : {17, 18, 19, 29, 30, 31}) EXPECT_EQ(recordstore[expected + b], 0) << b;
  // The laps went to the lap block of the course and class, fastest first.
  EXPECT_EQ(Times(0, 2, 3, 1), (std::vector<int32_t>{700, 710, 720, 730, 740, 0, 0, 0, 0, 0}));
  // Nothing went anywhere else.
  int32_t used = 0;
  // Steps by whole entries and looks at each time field, so the six found are one race time and
  // five lap times.
  for (int32_t i = 0; i < RECORDSTORESIZE; i += 32) used += bytes::Get32(recordstore + i + 20) != 0;
  EXPECT_EQ(used, 6);
}

TEST_F(Records, EnteringTimesIntoBlocks) {
  struct {
    const char* what;
    std::vector<int32_t> stored;
    // Each case has at least two laps because a result of a single lap is refused. The sum of the
    // laps is entered as well, but in another table, so it does not show in the block compared
    // here.
    std::vector<int32_t> laps;
    std::vector<int32_t> after;
  } cases[] = {
      {"into an empty block", {}, {500, 400}, {400, 500, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a full block loses its slowest",
       {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000},
       {450, 2000},
       {100, 200, 300, 400, 450, 500, 600, 700, 800, 900}},
      {"an equal time does not replace the tenth",
       {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000},
       {1000, 1000},
       {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}},
      {"a lap time of 0 is never entered", {300}, {0, 250, 0}, {250, 300, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"an unsorted stored block is sorted first",
       {900, 0, 100, 1000, 500, 200, 300, 400, 600, 700},
       {50, 60},
       {50, 60, 100, 200, 300, 400, 500, 600, 700, 900}},
  };
  for (const auto& c : cases) {
    // The previous case's times are still in memory and would mix with this one.
    std::memset(recordstore, 0, sizeof(recordstore));
    FillBlock(0, 1, 4, 0, c.stored);
    player_t& p = ResultPlayer(CLASS0CAR, c.laps);
    QB_UpdateRecords(&p, 1, 4, 2);
    // In the full block 450 moves in behind 400 and pushes out 1000, while 2000 is slower than all
    // ten. In the unsorted block the sort first moves the 0 to the end; 50 then takes that empty
    // place and 60 pushes out 1000.
    EXPECT_EQ(Times(0, 1, 4, 0), c.after) << c.what;
  }
  // The entered name is cut to 16 characters.
  const recordentry_t first = QB_GetRecordEntry(recordstore + QB_RecordBlockOffset(0, 1, 4, 0));
  // After the last case the fastest entry is the new lap of 50, so it carries the driver's name
  // and not a STORED one. The sixteenth character is the space after the second A.
  EXPECT_EQ(first.name, "A DRIVER WITH A ");
}

TEST_F(Records, ResultsOutsideTheGuardsChangeNothing) {
  struct {
    const char* what;
    int32_t episode, map, laps, car;
  } cases[] = {
      {"episode 0", 0, 1, 3, CLASS0CAR},  {"episode 5", 5, 1, 3, CLASS0CAR}, {"map 0", 1, 0, 3, CLASS0CAR},
      {"map 10", 1, 10, 3, CLASS0CAR},    {"one lap", 1, 1, 1, CLASS0CAR},   {"eleven laps", 1, 1, 11, CLASS0CAR},
      {"car row -1", 1, 1, 3, -1},        {"car row 40", 1, 1, 3, 40},
  };
  for (const auto& c : cases) {
    std::memset(recordstore, 0, sizeof(recordstore));
    // At most ten laps are filled in, as an eleventh would land in the total's slot. The lap count
    // and car row under test are put in afterwards, so the rest of the result stays valid and only
    // one guard is tried at a time.
    player_t& p = ResultPlayer(CLASS0CAR, std::vector<int32_t>(std::min(c.laps, 10), 500));
    p.raceresults[2] = c.laps;
    p.raceresults[3] = c.car;
    QB_UpdateRecords(&p, c.episode, c.map, 0);
    int32_t used = 0;
    // Counts every byte, not just the times, so a stray name or car row would be noticed too.
    for (int32_t i = 0; i < RECORDSTORESIZE; ++i) used += recordstore[i] != 0;
    EXPECT_EQ(used, 0) << c.what;
    // A refused result must not save either; a file left by one case would also fail the later
    // ones.
    EXPECT_FALSE(Sys_FileIsPresent("Quarn.lap")) << c.what;
  }
  // There is nothing to compare here: the call only has to return for a null player.
  QB_UpdateRecords(nullptr, 1, 1, 0);
  // A valid result saves the store.
  QB_UpdateRecords(&ResultPlayer(CLASS0CAR, {500, 500}), 1, 1, 0);
  EXPECT_EQ(Sys_FileSize("Quarn.lap"), RECORDSTORESIZE);
}

TEST_F(Records, SortingAndTheLapRecordTest) {
  FillBlock(2, 3, 9, 1, {0, 800, 0, 0, 600, 700, 0, 0, 0, 900});  // 3-lap races
  // The sort takes a lap count and not a table number: 3 laps mean table 2, while 0 means the lap
  // table.
  QB_SortRecordTable(3, 3, 9, 1);
  EXPECT_EQ(Times(2, 3, 9, 1), (std::vector<int32_t>{600, 700, 800, 900, 0, 0, 0, 0, 0, 0}));
  // The equal times keep their stored order (names tell them apart).
  FillBlock(0, 4, 1, 0, {500, 300, 300});
  QB_SortRecordTable(0, 4, 1, 0);
  const int32_t at = QB_RecordBlockOffset(0, 4, 1, 0);
  // STORED1 and STORED2 both hold 300 and must stay in that order, with the 500 of STORED0 moving
  // behind them.
  EXPECT_EQ(QB_GetRecordEntry(recordstore + at).name, "STORED1");
  EXPECT_EQ(QB_GetRecordEntry(recordstore + at + 32).name, "STORED2");
  // Lap counts other than 0 and 2..10 do nothing.
  FillBlock(0, 1, 1, 0, {0, 5});
  QB_SortRecordTable(1, 1, 1, 0);
  QB_SortRecordTable(11, 1, 1, 0);
  // A sort would have brought the 5 to the front, so finding it still in second place shows the
  // block was left alone.
  EXPECT_EQ(Times(0, 1, 1, 0)[1], 5);

  EXPECT_TRUE(QB_IsNewLapRecord(2, 2, 0, 99999));  // empty block
  // The leading 0 is an empty place and must not count as the best time. The time to beat is 640,
  // and equalling it is not enough.
  FillBlock(0, 2, 2, 0, {0, 640, 700});
  EXPECT_TRUE(QB_IsNewLapRecord(2, 2, 0, 639));
  EXPECT_FALSE(QB_IsNewLapRecord(2, 2, 0, 640));
  EXPECT_FALSE(QB_IsNewLapRecord(2, 2, 0, 800));
  // Episode 0 and, in the next check, class 2 name no block; the answer is false even for a time
  // of 1.
  EXPECT_FALSE(QB_IsNewLapRecord(0, 2, 0, 1));
  EXPECT_FALSE(QB_IsNewLapRecord(2, 2, 2, 1));
}

TEST_F(Records, StoredEntriesOutOfRange) {
  // A name length above 16 reads as 16; negative times sort first.
  const int32_t at = QB_RecordBlockOffset(0, 1, 2, 0);
  // The length byte claims 200 characters although the name field holds 16, so reading it
  // unchecked would run on into the other fields and entries.
  recordstore[at] = 200;
  std::memset(recordstore + at + 1, 'N', 16);
  bytes::Put32(recordstore + at + 20, 400);
  bytes::Put32(recordstore + at + 24, 99);
  bytes::Put32(recordstore + at + 32 + 20, -5);
  EXPECT_EQ(QB_GetRecordEntry(recordstore + at).name, std::string(16, 'N'));
  QB_SortRecordTable(0, 1, 2, 0);
  EXPECT_EQ(Times(0, 1, 2, 0)[0], -5);
  EXPECT_EQ(Times(0, 1, 2, 0)[1], 400);
  // The sort moved the whole entry, not just its time, and car row 99 is kept as stored although
  // no such row exists.
  EXPECT_EQ(QB_GetRecordEntry(recordstore + at + 32).car, 99);
}

std::string StoreBytes() { return std::string(reinterpret_cast<const char*>(recordstore), RECORDSTORESIZE); }

// A store with a non-zero byte in every entry of every table.
std::string CraftedStore() {
  // Neighbouring entries differ in letter, time and car, so a shift by one entry would show. The
  // times run from 1 to 200 and rise within each block of ten, so no place is empty and sorting a
  // block would not change it.
  std::string b(RECORDSTORESIZE, '\0');
  for (int32_t i = 0; i < RECORDSTORESIZE; i += 32) {
    b[i] = 3;
    b[i + 1] = 'A' + (i / 32) % 26;
    b[i + 2] = 'B';
    b[i + 3] = 'C';
    b[i + 20] = static_cast<char>(1 + (i / 32) % 200);
    b[i + 24] = static_cast<char>((i / 32) % 40);
  }
  return b;
}

TEST_F(Records, QuarnLapIsReadAndReplacedWhole) {
  const std::string crafted = CraftedStore();
  temp.WriteFile("Quarn.lap", crafted);
  struct stat before;
  // The inode number is noted before the save, to tell a replaced file from one rewritten in
  // place.
  ASSERT_EQ(stat("Quarn.lap", &before), 0);
  {
    test::TPrintCapture capture;
    QB_LoadScoreTable();
    EXPECT_EQ(test::TPrintCapture::Text(), "");
  }
  EXPECT_EQ(StoreBytes(), crafted);
  EXPECT_TRUE(QB_SaveScoreTable());
  EXPECT_EQ(temp.ReadFile("Quarn.lap"), crafted);
  struct stat after;
  ASSERT_EQ(stat("Quarn.lap", &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file renamed over the old
  // Nothing else is left in the folder.
  int32_t files = 0;
  // The dot entries are skipped, so a temporary file left behind by the save would raise the count
  // above 1.
  for (const auto& e : Sys_ListFolder("*")) files += e.name != "." && e.name != "..";
  EXPECT_EQ(files, 1);
}

TEST_F(Records, RefusedFilesLeaveAnEmptyStore) {
  struct {
    const char* what;
    int32_t size;
    const char* warning;
  } cases[] = {
      {"100 bytes", 100, "QB_LoadScoreTable(): Invalid lap record file "},
      {"one byte too many", RECORDSTORESIZE + 1, "QB_LoadScoreTable(): Invalid lap record file "},
      {"empty", 0, "QB_LoadScoreTable(): Invalid lap record file "},
  };
  for (const auto& c : cases) {
    temp.WriteFile("Quarn.lap", std::string(c.size, '\x07'));
    // A non-zero pattern, different from the file's bytes, shows whether the load cleared the
    // store, kept it or took in part of the file.
    std::memset(recordstore, 0x55, sizeof(recordstore));
    test::TPrintCapture capture;
    QB_LoadScoreTable();
    EXPECT_TRUE(capture.Contains(std::string(c.warning) + QB_ScoreFileName())) << c.what << test::TPrintCapture::Text();
    EXPECT_EQ(StoreBytes(), std::string(RECORDSTORESIZE, '\0')) << c.what;
    // The save that follows a refused load overwrites the refused file with an empty store of full
    // size.
    EXPECT_TRUE(QB_SaveScoreTable());
    EXPECT_EQ(temp.ReadFile("Quarn.lap"), std::string(RECORDSTORESIZE, '\0')) << c.what;
  }
  // The last case left a valid file behind, which has to go before the load without a file can be
  // tried.
  Sys_DeleteFile("Quarn.lap");
  // No file: silent, an empty store; the save leaves one.
  std::memset(recordstore, 0x55, sizeof(recordstore));
  {
    test::TPrintCapture capture;
    QB_LoadScoreTable();
    EXPECT_EQ(test::TPrintCapture::Text(), "");
  }
  EXPECT_EQ(StoreBytes(), std::string(RECORDSTORESIZE, '\0'));
  EXPECT_TRUE(QB_SaveScoreTable());
  EXPECT_EQ(Sys_FileSize("Quarn.lap"), RECORDSTORESIZE);
}

// Lowers one resource limit while it lives.
class TLimit {
 public:
  // Only the soft limit is lowered. The hard limit stays, because an ordinary process may raise
  // its soft limit again up to that and no further, and the destructor relies on it.
  TLimit(int resource, rlim_t value) : resource_(resource) {
    getrlimit(resource_, &old_);
    rlimit lower = old_;
    lower.rlim_cur = value;
    setrlimit(resource_, &lower);
  }
  ~TLimit() { setrlimit(resource_, &old_); }

 private:
  int resource_;
  rlimit old_;
};

TEST_F(Records, FailedWritesWarnAndKeepTheOldFile) {
  const std::string crafted = CraftedStore();
  temp.WriteFile("Quarn.lap", crafted);
  // The store differs from the file on disk, so any byte of it reaching the old file would be
  // seen.
  std::memset(recordstore, 0x11, sizeof(recordstore));
  {
    // The file may grow only to 1000 bytes: a short write, as on a full disk.
    signal(SIGXFSZ, SIG_IGN);
    test::TPrintCapture capture;
    bool saved;
    {
      // The limit covers the whole process, so it lives just for the save; a failing check may
      // need to write its own output.
      TLimit limit(RLIMIT_FSIZE, 1000);
      saved = QB_SaveScoreTable();
    }
    // The signal was ignored because its default action ends the process once a write passes the
    // limit, where the save is meant to see a short write instead.
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(capture.Contains("I_Warning: QB_SaveScoreTable(): Wrote 1000 bytes instead of 230400 bytes"))
        << test::TPrintCapture::Text();
  }
  EXPECT_EQ(temp.ReadFile("Quarn.lap"), crafted);
  {
    // No file can be made in the folder.
    test::TPrintCapture capture;
    bool saved;
    {
      // With a limit of 0 no new descriptor can be opened, while those already open keep working.
      TLimit limit(RLIMIT_NOFILE, 0);
      saved = QB_SaveScoreTable();
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(capture.Contains("I_Warning: QB_SaveScoreTable(): Could not open file " + QB_ScoreFileName() +
                                 " for output"))
        << test::TPrintCapture::Text();
  }
  EXPECT_EQ(temp.ReadFile("Quarn.lap"), crafted);
  // Root is not held back by permission bits, so for root the save would succeed and the case is
  // left out.
  if (geteuid() != 0) {
    // A folder without write permission.
    chmod(temp.Path().c_str(), 0555);
    test::TPrintCapture capture;
    EXPECT_FALSE(QB_SaveScoreTable());
    // Write permission returns before the checks, so the folder can be changed again whatever they
    // find.
    chmod(temp.Path().c_str(), 0755);
    EXPECT_TRUE(capture.Contains("QB_SaveScoreTable(): Could not open file ")) << test::TPrintCapture::Text();
    EXPECT_EQ(temp.ReadFile("Quarn.lap"), crafted);
  }
  // Only the old file is left; the memory store is kept for the next save.
  int32_t files = 0;
  for (const auto& e : Sys_ListFolder("*")) files += e.name != "." && e.name != "..";
  EXPECT_EQ(files, 1);
  EXPECT_EQ(recordstore[5], 0x11);
}

}  // namespace
}  // namespace quarn
