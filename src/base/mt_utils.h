#pragma once
// The worker pool: jobs split into disjoint parts that run at the same time,
// the calling thread taking one part itself and then waiting for the rest.
//
// Work is handed to other threads only while the setting usemultithread is
// on; otherwise every part runs on the calling thread, one after another in
// the order the workers would have been handed them, and no thread is
// started. A thread of the pool starts at the first job it is handed.
// Memory work below MT_INLINESIZE bytes, and an MT_Iterate call whose work
// the caller puts below it, is done on the calling thread as well: waking
// workers and waiting for them costs more than they save there.
//
// A fatal error raised inside a job (on any thread) is carried to the calling
// thread and rethrown there once every job of the call has finished. A job
// runner may not be entered again before it returns, also not from inside
// one of its own jobs: that is fatal. Jobs of one call work on disjoint data.
#include <cstdint>

#include "base/i_threads.h"

namespace quarn {

// One pair of job and parameter for the job runners; a nullptr job is skipped
// by MT_Execute<n>.
struct mtjob_t {
  threadfunc_t job;
  void* parameter;
};

// The parameter of an MT_Iterate job.
struct mtiterate_t {
  int32_t index;  // 0 .. count - 1
  int32_t count;
  void* data;
};

// Threads of the job runners and of the background jobs.
constexpr int32_t MT_NUMJOBTHREADS = 64;
constexpr int32_t MT_NUMBACKGROUNDTHREADS = 8;
// Parts an MT_Iterate call runs in at most (the job threads and the caller).
constexpr int32_t MT_MAXITERATE = MT_NUMJOBTHREADS + 1;
// Buffers below this many bytes (or words) are never split.
constexpr int32_t MT_MINSPLITSIZE = 1024;
// Work of fewer bytes than this stays on the calling thread: below it the
// hand-over to the workers and the wait cost more than the work they take
// (the pool's benchmark: zeroing was faster on one thread up to 64 MiB, the
// palette copy of the rectangle routines from 1 to 4 MiB on).
constexpr int32_t MT_INLINESIZE = 4 * 1024 * 1024;

// Makes the pool of memory workers (processors clamped to 2..256), job
// threads and background threads; start-up passes the processor count it
// detected (0 when it did not detect one). No thread starts here. Calling it
// again builds a new pool.
void MT_Init(int32_t processors);
// Stops and joins every thread. Afterwards the memory routines work on the
// calling thread and the job runners run their jobs there one after another.
void MT_ShutDown();
bool MT_Ready();
// Memory workers the pool hands parts to; 0 when it is not ready or
// usemultithread is off.
int32_t MT_MemoryWorkers();
// Threads of the pool started so far (each at its first job).
int32_t MT_StartedThreads();

// How a buffer of size bytes (or words) is split when parts are asked for
// (below 2: the routine chooses): the number of parts, 1 when it is done on
// the calling thread alone; chunk is then the length of every part but the
// last, a multiple of 8. Parts 0 .. n-2 go to memory workers 0 .. n-2, the
// caller takes the last one, up to the end.
int32_t MT_SplitParts(int32_t size, int32_t parts, int32_t& chunk);

// Split zeroing, 32-bit filling (count is the word count) and copying, as
// MT_SplitParts says for buffers of at least MT_INLINESIZE bytes; smaller
// ones on the calling thread. A copy whose ranges overlap is done on the
// calling thread.
void MT_ZeroMemory(void* destination, int32_t size, int32_t parts = 0);
void MT_FillLongs(void* destination, uint32_t value, int32_t count, int32_t parts = 0);
void MT_MemCopy(void* destination, const void* source, int32_t size, int32_t parts = 0);

// Job 1 runs on the calling thread (a nullptr job 1 only warns); jobs 2..n
// that are not nullptr run on job threads 0, 1, 2, ... in job order.
void MT_Execute2(const mtjob_t (&jobs)[2]);
void MT_Execute4(const mtjob_t (&jobs)[4]);
void MT_Execute6(const mtjob_t (&jobs)[6]);
void MT_Execute8(const mtjob_t (&jobs)[8]);
void MT_Execute12(const mtjob_t (&jobs)[12]);
void MT_Execute17(const mtjob_t (&jobs)[17]);

// Every job must be given: job k runs on job thread k - 2, job 1 on the
// calling thread; a nullptr job is fatal.
void MT_ExecuteFixed4(const mtjob_t (&jobs)[4]);
void MT_ExecuteFixed6(const mtjob_t (&jobs)[6]);
void MT_ExecuteFixed8(const mtjob_t (&jobs)[8]);
void MT_ExecuteFixed12(const mtjob_t (&jobs)[12]);
void MT_ExecuteFixed16(const mtjob_t (&jobs)[16]);

// Runs job count times at once, each call given its own mtiterate_t {index,
// count, data}; count <= 0 means the processor count, then it is clamped to
// 2..MT_MAXITERATE. Job threads take indices 0 .. count-2, the calling
// thread the last one. work: the bytes the whole call touches, when the
// caller knows them (-1 when not); below MT_INLINESIZE every index runs on
// the calling thread, in index order.
void MT_Iterate(threadfunc_t job, void* data, int32_t count, int64_t work = -1);

// Waits for every background thread that has a job.
void MT_WaitBackgroundJobs();

}  // namespace quarn
