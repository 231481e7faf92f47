/*
 * Drives the job runners, MT_Iterate and the threaded memory routines on a real pool and checks
 * where each job ran, how often, and which bytes were written. A test gives its jobs pointers to
 * records of its own; the jobs store a thread id and a count there, and the test reads them once
 * the runner has returned or thrown. The fixture brings the pool up before a test and takes it
 * down afterwards, while single tests call MT_Init or MT_ShutDown in between to resize or remove
 * it. The multithreading switch and the output hook are globals shared with the code under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/i_system.h"
#include "base/m_defs.h"
#include "base/mt_utils.h"
#include "support/saved_value.h"

namespace quarn {

namespace {

std::string printed;
void Capture(const std::string& text) { printed += text; }

// Where one job ran and how often.
struct jobrecord_t {
  std::atomic<int32_t> runs{0};
  std::thread::id thread;
};

// The id is stored before the count goes up, so a thread that loads the new count also sees the
// id. The tests read the record only after the runner has ended, because thread itself is a plain
// field.
int32_t Record(void* parameter) {
  jobrecord_t* r = static_cast<jobrecord_t*>(parameter);
  r->thread = std::this_thread::get_id();
  r->runs.fetch_add(1);
  return 0;
}

// The delay makes an early return visible: a runner that did not wait for this job would come back
// while runs is still 0.
int32_t RecordSlowly(void* parameter) {
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  return Record(parameter);
}

// I_Error throws a TFatalError with the formatted text, so control does not reach the end of the
// function and no return value is needed.
int32_t FailingJob(void*) { I_Error("R_Span(): bad column %d", 7); }

// MT_Iterate data: one record per index.
struct iteration_t {
  // Each index writes to its own element, so shares that run at the same time do not touch the
  // same record.
  jobrecord_t slot[MT_MAXITERATE];
  // Holds the number of shares really used, which can differ from the number asked for. It is
  // atomic because all shares store the same value at the same time.
  std::atomic<int32_t> count{0};
  // Indices start at 0, so -1 matches none and by default nothing nests.
  int32_t nestedindex = -1;  // this index calls a job runner
  bool nestediterate = false;
};

int32_t Nothing(void*) { return 0; }

// The record is made before the nested call, because that call throws. The failing index therefore
// still counts as run, and the tests can demand one run from every index.
int32_t IterateJob(void* parameter) {
  const mtiterate_t* it = static_cast<const mtiterate_t*>(parameter);
  iteration_t* data = static_cast<iteration_t*>(it->data);
  data->count.store(it->count);
  Record(&data->slot[it->index]);
  if (it->index == data->nestedindex) {
    if (data->nestediterate)
      MT_Iterate(Nothing, nullptr, 2);
    else
      MT_Execute2({{Nothing, nullptr}, {Nothing, nullptr}});
  }
  return 0;
}

int32_t CallsIterate(void*) {
  MT_Iterate(Nothing, nullptr, 3);
  return 0;
}

// A pool of four memory workers for every test, multithreading on; output
// is captured.
class JobPool : public ::testing::Test {
 protected:
  void SetUp() override {
    OutputHook = Capture;
    printed.clear();
    usemultithread = true;
    MT_Init(4);
  }
  void TearDown() override {
    MT_ShutDown();
  }

 private:
  // Members are initialised when the fixture object is built, before SetUp runs, so these two take
  // the values from before the test changes them.
  TSavedValue<TOutputHook> old_{OutputHook};
  TSavedValue<bool> oldmultithread_{usemultithread};
};

// The threads the memory routines and MT_Iterate ran on, and whether the
// bytes came out right, for a buffer of the size.
struct memoryrun_t {
  bool exact = true;
  int32_t started = 0;  // threads the pool started meanwhile
};

// Passes no part count, so the routines choose it themselves. The rise in started threads covers
// all three calls together: 0 means none of them started a thread, a positive number that at least
// one did. Threads that were already running do not show, so a caller who wants to see them used
// must begin with a fresh pool.
memoryrun_t RunMemoryRoutines(int32_t size) {
  memoryrun_t run;
  const int32_t before = MT_StartedThreads();
  std::vector<uint8_t> bytes(static_cast<size_t>(size), 0xAA), copy(static_cast<size_t>(size));
  MT_ZeroMemory(bytes.data(), size);
  run.exact = std::count(bytes.begin(), bytes.end(), 0) == size;
  // The term i * 31 alone repeats after 256 bytes, and a chunk taken from an offset wrong by 256
  // would look right. Adding i / 509 shifts the pattern along the buffer and exposes that.
  for (int32_t i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 31 + i / 509);
  MT_MemCopy(copy.data(), bytes.data(), size);
  run.exact = run.exact && copy == bytes;
  std::vector<uint32_t> words(static_cast<size_t>(size / 4), 0);
  MT_FillLongs(words.data(), 0x01020304u, size / 4);
  run.exact = run.exact && std::count(words.begin(), words.end(), 0x01020304u) == size / 4;
  run.started = MT_StartedThreads() - before;
  return run;
}

}  // namespace

TEST_F(JobPool, SplitsLargeBuffersAmongTheMemoryWorkers) {
  struct Case {
    int32_t size, parts, wantparts, wantchunk;
  };
  // Below 1024 bytes there is one part, whatever was asked for. Above that the chunk is the even
  // share rounded down to a multiple of 8: 10000 bytes in 3 parts give 3333, so 3328, and 16 bytes
  // remain beyond the three chunks. A request of 0 or 1 leaves the choice to the routine, and one
  // above the four workers is cut to 4.
  const Case cases[] = {
      {1000, 0, 1, 1000},  {1023, 8, 1, 1023},  {1024, 0, 2, 512},   {2047, 0, 2, 1016},
      {3000, 0, 2, 1496},  {10000, 0, 4, 2496}, {10000, 1, 4, 2496}, {10000, 3, 3, 3328},
      {10000, 9, 4, 2496}, {10001, 2, 2, 5000}, {4097, 4, 4, 1024},
  };
  for (const Case& c : cases) {
    int32_t chunk = -1;
    EXPECT_EQ(MT_SplitParts(c.size, c.parts, chunk), c.wantparts) << c.size << " " << c.parts;
    EXPECT_EQ(chunk, c.wantchunk) << c.size << " " << c.parts;
  }
  // The processor count is clamped to 2..256 memory workers.
  const int32_t processors[][2] = {{0, 2}, {1, 2}, {3, 3}};
  for (const auto& p : processors) {
    MT_Init(p[0]);
    EXPECT_EQ(MT_MemoryWorkers(), p[1]) << p[0];
  }
  int32_t chunk = 0;
  // One processor still means two memory workers, so 10000 bytes are halved to 5000, already a
  // multiple of 8. After the shutdown the same request yields a single part.
  MT_Init(1);
  EXPECT_EQ(MT_SplitParts(10000, 0, chunk), 2);
  EXPECT_EQ(chunk, 5000);
  MT_ShutDown();
  EXPECT_EQ(MT_SplitParts(10000, 0, chunk), 1);
}

// Zeroing, copying and filling at the size and parts: exact, nothing beside.
static void CheckMemoryRoutines(int32_t size, int32_t parts) {
  // The tested range begins at offset 19 and 16 spare bytes follow it. The bytes directly before
  // and after it are compared with the 0xAA fill, so a chunk that runs one byte over either end is
  // caught.
  const int32_t guard = 16;
  std::vector<uint8_t> buf(size + 2 * guard + 3, 0xAA);
  // An odd start address as well.
  uint8_t* dst = buf.data() + guard + 3;
  MT_ZeroMemory(dst, size, parts);
  EXPECT_EQ(std::count(dst, dst + size, 0), size) << size << " " << parts;
  EXPECT_EQ(dst[-1], 0xAA) << size;
  EXPECT_EQ(dst[size], 0xAA) << size;

  std::vector<uint8_t> src(size + 1);
  for (int32_t i = 0; i <= size; ++i) src[i] = static_cast<uint8_t>(i * 7 + i / 251);
  std::fill(buf.begin(), buf.end(), 0xAA);
  // Source offset 1 and target offset 19 lie differently against a 4-byte boundary, so the copy
  // cannot count on both sides becoming aligned together.
  MT_MemCopy(dst, src.data() + 1, size, parts);
  EXPECT_EQ(std::memcmp(dst, src.data() + 1, size), 0) << size << " " << parts;
  EXPECT_EQ(dst[-1], 0xAA) << size;
  EXPECT_EQ(dst[size], 0xAA) << size;

  std::vector<uint32_t> words(size + 2, 0xAAAAAAAAu);
  // Here size counts words, so the fill covers four times as many bytes as the zeroing and the
  // copy did.
  MT_FillLongs(words.data() + 1, 0x12345678u, size, parts);
  EXPECT_EQ(std::count(words.begin() + 1, words.end() - 1, 0x12345678u), size) << size << " " << parts;
  EXPECT_EQ(words.front(), 0xAAAAAAAAu);
  EXPECT_EQ(words.back(), 0xAAAAAAAAu);
}

TEST_F(JobPool, SplitZeroingFillingAndCopyingAreExactAtOddSizes) {
  const int32_t sizes[] = {1, 7, 1023, 1024, 1025, 2047, 2049, 4097, 10001, 65537, 100003};
  const int32_t partslist[] = {0, 2, 3, 5, 9};
  // The pass with the pool has to come first, since the shutdown leaves none for the rest of the
  // loop. The results must be the same either way.
  for (bool pool : {true, false}) {
    if (!pool) MT_ShutDown();
    for (int32_t size : sizes)
      for (int32_t parts : partslist) CheckMemoryRoutines(size, parts);
  }
  // Large enough to be split.
  MT_Init(4);
  for (int32_t size : {MT_INLINESIZE + 1, MT_INLINESIZE + 4099})
    for (int32_t parts : {0, 3}) CheckMemoryRoutines(size, parts);
}

TEST_F(JobPool, OverlappingCopiesMoveTheBytesAsOneCopyWould) {
  // Cut into four chunks of 5000 bytes and moved by 1000, the first chunk would write offsets 1000
  // to 5999 and spoil the start of the second chunk's source if that had not been read yet. The
  // 1000 spare bytes on each side keep both large shifts inside the buffer.
  const int32_t size = 20000;
  for (int32_t shift : {1000, -1000, 7, -7}) {
    std::vector<uint8_t> buf(size + 2000), want;
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<uint8_t>(i * 13 + i / 256);
    want = buf;
    uint8_t* src = buf.data() + 1000;
    std::memmove(want.data() + 1000 + shift, want.data() + 1000, size);
    MT_MemCopy(src + shift, src, size, 4);
    EXPECT_EQ(buf, want) << shift;
  }
}

TEST_F(JobPool, EveryJobRunsExactlyOnce) {
  // Every third job but the first left out.
  for (int32_t round = 0; round < 20; ++round) {
    jobrecord_t rec[17];
    mtjob_t jobs[17];
    // Indices 2, 5, 8, 11 and 14 get no function. Their records must stay at 0 runs.
    for (int32_t k = 0; k < 17; ++k) jobs[k] = {(k % 3 == 2) ? nullptr : Record, &rec[k]};
    mtjob_t j2[2], j4[4], j6[6], j8[8], j12[12];
    std::copy_n(jobs, 2, j2);
    std::copy_n(jobs, 4, j4);
    std::copy_n(jobs, 6, j6);
    std::copy_n(jobs, 8, j8);
    std::copy_n(jobs, 12, j12);
    MT_Execute2(j2);
    MT_Execute4(j4);
    MT_Execute6(j6);
    MT_Execute8(j8);
    MT_Execute12(j12);
    MT_Execute17(jobs);
    // Job k takes part in every runner that has at least k + 1 jobs.
    const int32_t sizes[] = {2, 4, 6, 8, 12, 17};
    // Index 0 is in all six runners and must have run 6 times, index 7 is in those with 8, 12 and
    // 17 jobs and must have run 3 times, and index 16 is only in the last and must have run once.
    for (int32_t k = 0; k < 17; ++k) {
      int32_t want = 0;
      if (k % 3 != 2)
        for (int32_t n : sizes) want += k < n ? 1 : 0;
      ASSERT_EQ(rec[k].runs.load(), want) << "round " << round << " job " << k + 1;
    }
    EXPECT_EQ(rec[0].thread, std::this_thread::get_id());
  }
  EXPECT_EQ(printed, "");
}

TEST_F(JobPool, SkippedJobsTakeNoThreadAndJobOneRunsOnTheCaller) {
  // Learn the first two job threads.
  jobrecord_t a[4];
  MT_Execute4({{Record, &a[0]}, {Record, &a[1]}, {Record, &a[2]}, {nullptr, nullptr}});
  const std::thread::id thread0 = a[1].thread, thread1 = a[2].thread;
  EXPECT_EQ(a[0].thread, std::this_thread::get_id());
  EXPECT_NE(thread0, a[0].thread);
  EXPECT_NE(thread1, a[0].thread);
  EXPECT_NE(thread0, thread1);

  jobrecord_t b[4];
  // The empty second entry takes up no thread, so the later jobs move up: b[2] gets the thread
  // that a[1] had, and b[3] the one that a[2] had.
  MT_Execute4({{Record, &b[0]}, {nullptr, nullptr}, {Record, &b[2]}, {Record, &b[3]}});
  EXPECT_EQ(b[0].thread, std::this_thread::get_id());
  EXPECT_EQ(b[1].runs.load(), 0);
  EXPECT_EQ(b[2].thread, thread0);
  EXPECT_EQ(b[3].thread, thread1);

  // The fixed runners keep job k on thread k - 2.
  jobrecord_t c[4];
  MT_ExecuteFixed4({{Record, &c[0]}, {Record, &c[1]}, {Record, &c[2]}, {Record, &c[3]}});
  EXPECT_EQ(c[0].thread, std::this_thread::get_id());
  EXPECT_EQ(c[1].thread, thread0);
  EXPECT_EQ(c[2].thread, thread1);
  EXPECT_EQ(printed, "");

  // Without a first job the rest still runs.
  jobrecord_t d[2];
  // An empty first job is the one that gets reported; the empty entries further back printed
  // nothing.
  MT_Execute2({{nullptr, nullptr}, {Record, &d[1]}});
  EXPECT_EQ(d[1].runs.load(), 1);
  EXPECT_EQ(printed, "I_Warning: MT_Execute(): Called with null application thread function.\r\n");
}

TEST_F(JobPool, FixedRunnersStopOnAMissingJobAfterTheStartedOnesFinish) {
  jobrecord_t rec[6];
  try {
    // The error for the empty fourth entry may reach the caller only after jobs 2 and 3 are done,
    // since they write to records on this stack frame. The slow second job would still show 0 runs
    // if the runner left too early. Nothing is demanded of jobs 1, 5 and 6.
    MT_ExecuteFixed6({{Record, &rec[0]},
                      {RecordSlowly, &rec[1]},
                      {Record, &rec[2]},
                      {nullptr, nullptr},
                      {Record, &rec[4]},
                      {Record, &rec[5]}});
    ADD_FAILURE() << "a missing job was accepted";
  } catch (const TFatalError& e) {
    EXPECT_EQ(e.Message(), "TDThread.Activate(): Null function pointer");
  }
  EXPECT_EQ(rec[1].runs.load(), 1);
  EXPECT_EQ(rec[2].runs.load(), 1);
  // The pool is free again.
  jobrecord_t again[2];
  MT_Execute2({{Record, &again[0]}, {Record, &again[1]}});
  EXPECT_EQ(again[1].runs.load(), 1);
}

TEST_F(JobPool, IterateGivesEveryIndexOnceAndTheLastToTheCaller) {
  struct Case {
    int32_t processors, count, want;
  };
  // The count is held between 2 and 65, so 100 becomes 65 and 1 becomes 2. Zero or a negative
  // count stands for the processor count, itself at least 2: with 4 processors -5 gives 4, with 1
  // processor 0 gives 2.
  const Case cases[] = {{4, 100, 65}, {4, 65, 65}, {4, 3, 3}, {4, 1, 2}, {4, 0, 4}, {4, -5, 4}, {1, 0, 2},
                        {0, 0, 2}};
  int32_t processors = 4;
  for (const Case& c : cases) {
    if (c.processors != processors) MT_Init(processors = c.processors);
    iteration_t data;
    MT_Iterate(IterateJob, &data, c.count);
    ASSERT_EQ(data.count.load(), c.want) << c.processors << " " << c.count;
    std::set<std::thread::id> threads;
    for (int32_t i = 0; i < MT_MAXITERATE; ++i) {
      EXPECT_EQ(data.slot[i].runs.load(), i < c.want ? 1 : 0) << c.count << " index " << i;
      if (i < c.want) threads.insert(data.slot[i].thread);
    }
    // As many different threads as shares means that no thread took two of them; for 65 shares
    // that is 64 job threads and the caller.
    EXPECT_EQ(static_cast<int32_t>(threads.size()), c.want) << c.count;
    EXPECT_EQ(data.slot[c.want - 1].thread, std::this_thread::get_id()) << c.count;
  }
}

TEST_F(JobPool, NestedUseIsFatalAfterEveryJobHasFinished) {
  struct Case {
    int32_t nestedindex;  // 0: on a job thread, 4: the caller's share
    bool iterate;
    const char* message;
  };
  // With a count of 5, index 4 runs on the caller and the others on job threads, so both places
  // are covered. The message names the inner call, and MT_Execute2 is refused inside MT_Iterate
  // too, so the two kinds of runner exclude each other.
  const Case cases[] = {
      {0, false, "MT_Execute(): Invalid recoursive call.\r\n"},
      {4, false, "MT_Execute(): Invalid recoursive call.\r\n"},
      {2, true, "MT_Iterate(): Invalid recoursive call.\r\n"},
      {4, true, "MT_Iterate(): Invalid recoursive call.\r\n"},
  };
  for (const Case& c : cases) {
    iteration_t data;
    data.nestedindex = c.nestedindex;
    data.nestediterate = c.iterate;
    try {
      MT_Iterate(IterateJob, &data, 5);
      ADD_FAILURE() << "nested use was accepted";
    } catch (const TFatalError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(data.slot[i].runs.load(), 1) << i;
  }
  // From inside an MT_Execute job, on a job thread.
  jobrecord_t rec;
  try {
    // The slow job runs on the caller and keeps the runner busy while the job thread fails. The
    // error has to wait for it, which the count of 1 below confirms.
    MT_Execute2({{RecordSlowly, &rec}, {CallsIterate, nullptr}});
    ADD_FAILURE() << "nested use was accepted";
  } catch (const TFatalError& e) {
    EXPECT_EQ(e.Message(), "MT_Iterate(): Invalid recoursive call.\r\n");
  }
  EXPECT_EQ(rec.runs.load(), 1);
  // Usable again once the runner is left.
  iteration_t data;
  MT_Iterate(IterateJob, &data, 3);
  EXPECT_EQ(data.slot[2].runs.load(), 1);
}

TEST_F(JobPool, FatalErrorInAJobThreadIsRaisedOnTheCallerOnceAllJobsEnd) {
  jobrecord_t rec[4];
  try {
    MT_Execute4({{Record, &rec[0]}, {FailingJob, nullptr}, {RecordSlowly, &rec[2]}, {Record, &rec[3]}});
    ADD_FAILURE() << "the failure was lost";
  } catch (const TFatalError& e) {
    EXPECT_EQ(e.Message(), "R_Span(): bad column 7");
    // Caught here, on the calling thread, after the slow job's end.
    EXPECT_EQ(rec[2].runs.load(), 1);
  }
  EXPECT_EQ(rec[0].runs.load(), 1);
  EXPECT_EQ(rec[3].runs.load(), 1);
}

TEST_F(JobPool, WorkBelowTheThresholdStaysOnTheCallingThread) {
  // The memory routines: bytes counted as bytes (the fill's words as four).
  struct Case {
    int32_t size;
    bool threads;
  };
  const Case cases[] = {{MT_MINSPLITSIZE, false}, {MT_INLINESIZE - 8, false}, {MT_INLINESIZE, true},
                        {4 * MT_INLINESIZE + 3, true}};
  for (const Case& c : cases) {
    // A new pool for every case, because threads left from the case before would be used again
    // without raising the count of started ones.
    MT_Init(4);
    const memoryrun_t run = RunMemoryRoutines(c.size);
    EXPECT_TRUE(run.exact) << c.size;
    EXPECT_EQ(run.started > 0, c.threads) << c.size;
  }

  // MT_Iterate: every index, in order, on the caller below the threshold;
  // unknown work and work above it go to the job threads.
  struct IterateCase {
    int64_t work;
    bool threads;
  };
  // The threshold itself already counts as large. A work estimate of 0 is a known, small amount
  // and stays on the caller, while -1 means unknown and goes to the threads.
  const IterateCase iterations[] = {{0, false}, {MT_INLINESIZE - 1, false}, {MT_INLINESIZE, true}, {-1, true}};
  for (const IterateCase& c : iterations) {
    iteration_t data;
    MT_Iterate(IterateJob, &data, 6, c.work);
    std::set<std::thread::id> threads;
    for (int32_t i = 0; i < 6; ++i) {
      EXPECT_EQ(data.slot[i].runs.load(), 1) << c.work << " index " << i;
      threads.insert(data.slot[i].thread);
    }
    EXPECT_EQ(data.count.load(), 6);
    EXPECT_EQ(data.slot[5].thread, std::this_thread::get_id());
    EXPECT_EQ(threads.size(), c.threads ? 6u : 1u) << c.work;
  }
  // A failing index on the caller is raised after every index ran.
  iteration_t nested;
  // Index 1 fails in the middle of the run, so indices 2 and 3 show that the loop on the caller
  // carries on before it throws.
  nested.nestedindex = 1;
  EXPECT_THROW(MT_Iterate(IterateJob, &nested, 4, 100), TFatalError);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(nested.slot[i].runs.load(), 1) << i;
}

TEST_F(JobPool, WithMultithreadingOffNoThreadStartsAndEveryJobRunsOnTheCaller) {
  usemultithread = false;
  MT_Init(8);
  EXPECT_TRUE(MT_Ready());
  EXPECT_EQ(MT_MemoryWorkers(), 0);
  int32_t chunk = 0;
  EXPECT_EQ(MT_SplitParts(16 * MT_INLINESIZE, 0, chunk), 1);
  const memoryrun_t run = RunMemoryRoutines(4 * MT_INLINESIZE + 3);
  EXPECT_TRUE(run.exact);

  jobrecord_t rec[17];
  mtjob_t jobs[17];
  for (int32_t k = 0; k < 17; ++k) jobs[k] = {Record, &rec[k]};
  MT_Execute17(jobs);
  MT_ExecuteFixed4({{Record, &rec[0]}, {Record, &rec[1]}, {Record, &rec[2]}, {Record, &rec[3]}});
  for (int32_t k = 0; k < 17; ++k) {
    // The first four records were also handed to the fixed runner, hence two runs for them and one
    // for the rest.
    EXPECT_EQ(rec[k].runs.load(), k < 4 ? 2 : 1) << k;
    EXPECT_EQ(rec[k].thread, std::this_thread::get_id()) << k;
  }
  iteration_t data;
  MT_Iterate(IterateJob, &data, 0);
  // A count of 0 still resolves to the 8 processors given to MT_Init, although no memory workers
  // are reported.
  EXPECT_EQ(data.count.load(), 8);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(data.slot[i].thread, std::this_thread::get_id()) << i;
  EXPECT_EQ(MT_StartedThreads(), 0);
  // The runner's rules hold all the same.
  EXPECT_THROW(MT_ExecuteFixed4({{Record, &rec[0]}, {nullptr, nullptr}, {Record, &rec[2]}, {Record, &rec[3]}}),
               TFatalError);
  iteration_t nested;
  nested.nestedindex = 0;
  EXPECT_THROW(MT_Iterate(IterateJob, &nested, 3), TFatalError);
  EXPECT_EQ(MT_StartedThreads(), 0);

  // Switched on while running: the next large job goes to workers; off
  // again, the threads started stay parked and get nothing more.
  usemultithread = true;
  iteration_t on;
  MT_Iterate(IterateJob, &on, 3);
  EXPECT_NE(on.slot[0].thread, std::this_thread::get_id());
  const int32_t started = MT_StartedThreads();
  // Three shares need two threads, as the caller takes the last one.
  EXPECT_EQ(started, 2);
  usemultithread = false;
  iteration_t off;
  MT_Iterate(IterateJob, &off, 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(off.slot[i].thread, std::this_thread::get_id()) << i;
  EXPECT_TRUE(RunMemoryRoutines(4 * MT_INLINESIZE).exact);
  EXPECT_EQ(MT_StartedThreads(), started);
}

TEST_F(JobPool, WithoutThePoolJobsRunOnTheCaller) {
  // TearDown shuts the pool down once more after this, so a second shutdown has to be harmless.
  MT_ShutDown();
  jobrecord_t rec[4];
  MT_Execute4({{Record, &rec[0]}, {Record, &rec[1]}, {nullptr, nullptr}, {Record, &rec[3]}});
  for (int32_t k : {0, 1, 3}) {
    EXPECT_EQ(rec[k].runs.load(), 1) << k;
    EXPECT_EQ(rec[k].thread, std::this_thread::get_id()) << k;
  }
  iteration_t data;
  MT_Iterate(IterateJob, &data, 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(data.slot[i].thread, std::this_thread::get_id()) << i;
  EXPECT_THROW(MT_ExecuteFixed4({{Record, &rec[0]}, {Record, &rec[1]}, {nullptr, nullptr}, {Record, &rec[3]}}),
               TFatalError);
  // Has to return even though there is no pool left to wait for.
  MT_WaitBackgroundJobs();
}

}  // namespace quarn
