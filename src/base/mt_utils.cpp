#include "base/mt_utils.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/m_defs.h"

namespace quarn {

namespace {

constexpr int32_t kMaxMemoryWorkers = 256;

// The thread tables; an entry stays empty until its first job.
std::vector<std::unique_ptr<TDThread>> memthreads;
std::vector<std::unique_ptr<TDThread>> jobthreads;
std::vector<std::unique_ptr<TDThread>> backthreads;
std::atomic<int32_t> startedthreads{0};
bool backbusy[MT_NUMBACKGROUNDTHREADS];

std::atomic<bool> ready{false};
std::atomic<int32_t> processorcount{0};
// Set while a job runner is inside; a second entry is fatal.
std::atomic<bool> jobsbusy{false};
// Taken by the memory routine that uses the memory workers; a second caller
// meanwhile (from a job of another thread) does its work alone.
std::atomic<bool> memorybusy{false};

// One part of a split memory operation.
struct memjob_t {
  uint8_t* destination;
  const uint8_t* source;
  int32_t count;
  uint32_t value;
};

int32_t ZeroJob(void* parameter) {
  const memjob_t* m = static_cast<const memjob_t*>(parameter);
  ZeroBytes(m->destination, m->count);
  return 0;
}

int32_t FillJob(void* parameter) {
  const memjob_t* m = static_cast<const memjob_t*>(parameter);
  FillLongs(m->destination, m->value, m->count);
  return 0;
}

int32_t CopyJob(void* parameter) {
  const memjob_t* m = static_cast<const memjob_t*>(parameter);
  MemCopy(m->destination, m->source, m->count);
  return 0;
}

// Whether work may go to other threads now.
bool HandOut() { return ready.load(std::memory_order_acquire) && usemultithread; }

// The thread of a table entry, started at its first use.
TDThread* Started(std::vector<std::unique_ptr<TDThread>>& table, int32_t k) {
  std::unique_ptr<TDThread>& t = table[static_cast<size_t>(k)];
  if (t == nullptr) {
    t = std::make_unique<TDThread>();
    startedthreads.fetch_add(1, std::memory_order_relaxed);
  }
  return t.get();
}

// Runs job over [0, size) units of unitbytes each, split as MT_SplitParts
// says; the part records live in this frame until every worker is done.
void RunSplit(threadfunc_t job, const memjob_t& whole, int32_t size, int32_t parts, size_t unitbytes) {
  int32_t chunk = size;
  const bool small = static_cast<int64_t>(size) * static_cast<int64_t>(unitbytes) < MT_INLINESIZE;
  const int32_t n = small ? 1 : MT_SplitParts(size, parts, chunk);
  if (n <= 1 || memorybusy.exchange(true, std::memory_order_acquire)) {
    memjob_t all = whole;
    all.count = size;
    job(&all);
    return;
  }
  memjob_t part[kMaxMemoryWorkers];
  for (int32_t j = 0; j < n; ++j) {
    const size_t offset = static_cast<size_t>(j) * static_cast<size_t>(chunk) * unitbytes;
    part[j] = whole;
    part[j].destination = whole.destination + offset;
    if (whole.source != nullptr) part[j].source = whole.source + offset;
    part[j].count = j < n - 1 ? chunk : size - (n - 1) * chunk;
  }
  for (int32_t j = 0; j < n - 1; ++j) Started(memthreads, j)->ActivateFunc(job, &part[j]);
  job(&part[n - 1]);
  for (int32_t j = 0; j < n - 1; ++j) memthreads[j]->WaitForJob();
  memorybusy.store(false, std::memory_order_release);
}

// Clears the busy flag of the job runners however the runner is left.
struct jobsbusyguard_t {
  ~jobsbusyguard_t() { jobsbusy.store(false, std::memory_order_release); }
};

// Jobs handed to threads (or, without a pool or with multithreading off,
// run here after the caller's share, in order); the first failure in job
// order wins, once everything has finished.
class TJobStarter {
 public:
  void Start(int32_t thread, threadfunc_t job, void* parameter) {
    if (handout_) {
      TDThread* t = Started(jobthreads, thread);
      t->ActivateFunc(job, parameter);
      started_[numstarted_++] = t;
    } else {
      if (job == nullptr) I_Error("TDThread.Activate(): Null function pointer");
      later_[numlater_++] = {job, parameter};
    }
  }

  // Runs the caller's own share, then waits for (or runs) the rest.
  template <class F>
  void RunAndWait(F&& own) {
    std::exception_ptr first = failure_;
    if (!first) {
      try {
        own();
      } catch (...) {
        first = std::current_exception();
      }
      for (int32_t i = 0; i < numlater_; ++i) {
        try {
          later_[i].job(later_[i].parameter);
        } catch (...) {
          if (!first) first = std::current_exception();
        }
      }
    }
    for (int32_t i = 0; i < numstarted_; ++i) {
      std::exception_ptr f = started_[i]->WaitForJob();
      if (f && !first) first = f;
    }
    if (first) std::rethrow_exception(first);
  }

  // Starting failed part way: the jobs already started still finish first.
  void Failed(std::exception_ptr failure) { failure_ = std::move(failure); }

 private:
  const bool handout_ = HandOut();
  TDThread* started_[MT_NUMJOBTHREADS];
  int32_t numstarted_ = 0;
  mtjob_t later_[MT_NUMJOBTHREADS];
  int32_t numlater_ = 0;
  std::exception_ptr failure_;
};

void ExecuteJobs(const mtjob_t* jobs, int32_t n, bool fixed) {
  if (jobsbusy.exchange(true, std::memory_order_acq_rel))
    I_Error("MT_Execute(): Invalid recoursive call.\r\n");
  jobsbusyguard_t guard;
  TJobStarter starter;
  try {
    int32_t thread = 0;
    for (int32_t k = 1; k < n; ++k) {
      if (fixed) {
        starter.Start(k - 1, jobs[k].job, jobs[k].parameter);
      } else if (jobs[k].job != nullptr) {
        starter.Start(thread++, jobs[k].job, jobs[k].parameter);
      }
    }
  } catch (...) {
    starter.Failed(std::current_exception());
  }
  starter.RunAndWait([&] {
    if (jobs[0].job != nullptr)
      jobs[0].job(jobs[0].parameter);
    else if (fixed)
      I_Error("MT_ExecuteFixed(): Null function pointer");
    else
      I_Warning("MT_Execute(): Called with null application thread function.\r\n");
  });
}

void ShutDownThreads(std::vector<std::unique_ptr<TDThread>>& threads) {
  // Each object joins its thread as it goes.
  threads.clear();
  threads.shrink_to_fit();
}

}  // namespace

void MT_Init(int32_t processors) {
  if (ready.load(std::memory_order_acquire)) MT_ShutDown();
  processorcount.store(processors, std::memory_order_relaxed);
  const int32_t n = ClampInt(processors, 2, kMaxMemoryWorkers);
  memthreads.resize(static_cast<size_t>(n));
  jobthreads.resize(MT_NUMJOBTHREADS);
  backthreads.resize(MT_NUMBACKGROUNDTHREADS);
  for (bool& b : backbusy) b = false;
  ready.store(true, std::memory_order_release);
}

void MT_ShutDown() {
  ready.store(false, std::memory_order_release);
  ShutDownThreads(memthreads);
  ShutDownThreads(jobthreads);
  ShutDownThreads(backthreads);
  startedthreads.store(0, std::memory_order_relaxed);
  for (bool& b : backbusy) b = false;
}

bool MT_Ready() { return ready.load(std::memory_order_acquire); }

int32_t MT_MemoryWorkers() { return HandOut() ? static_cast<int32_t>(memthreads.size()) : 0; }

int32_t MT_StartedThreads() { return startedthreads.load(std::memory_order_relaxed); }

int32_t MT_SplitParts(int32_t size, int32_t parts, int32_t& chunk) {
  chunk = size;
  const int32_t workers = MT_MemoryWorkers();
  if (workers <= 1 || size < MT_MINSPLITSIZE) return 1;
  if (parts < 2) parts = size >= 2 * MT_MINSPLITSIZE ? size / MT_MINSPLITSIZE : 2;
  parts = IntMin(parts, workers);
  chunk = (size / parts) & ~7;
  return parts;
}

void MT_ZeroMemory(void* destination, int32_t size, int32_t parts) {
  if (size <= 0) return;
  RunSplit(ZeroJob, {static_cast<uint8_t*>(destination), nullptr, 0, 0}, size, parts, 1);
}

void MT_FillLongs(void* destination, uint32_t value, int32_t count, int32_t parts) {
  if (count <= 0) return;
  RunSplit(FillJob, {static_cast<uint8_t*>(destination), nullptr, 0, value}, count, parts, 4);
}

void MT_MemCopy(void* destination, const void* source, int32_t size, int32_t parts) {
  if (size <= 0) return;
  const uintptr_t d = reinterpret_cast<uintptr_t>(destination);
  const uintptr_t s = reinterpret_cast<uintptr_t>(source);
  const uintptr_t n = static_cast<uintptr_t>(size);
  // Parts of an overlapping copy would read what another part writes.
  if (d < s + n && s < d + n) {
    MemCopy(destination, source, size);
    return;
  }
  RunSplit(CopyJob, {static_cast<uint8_t*>(destination), static_cast<const uint8_t*>(source), 0, 0}, size,
           parts, 1);
}

void MT_Execute2(const mtjob_t (&jobs)[2]) { ExecuteJobs(jobs, 2, false); }
void MT_Execute4(const mtjob_t (&jobs)[4]) { ExecuteJobs(jobs, 4, false); }
void MT_Execute6(const mtjob_t (&jobs)[6]) { ExecuteJobs(jobs, 6, false); }
void MT_Execute8(const mtjob_t (&jobs)[8]) { ExecuteJobs(jobs, 8, false); }
void MT_Execute12(const mtjob_t (&jobs)[12]) { ExecuteJobs(jobs, 12, false); }
void MT_Execute17(const mtjob_t (&jobs)[17]) { ExecuteJobs(jobs, 17, false); }

void MT_ExecuteFixed4(const mtjob_t (&jobs)[4]) { ExecuteJobs(jobs, 4, true); }
void MT_ExecuteFixed6(const mtjob_t (&jobs)[6]) { ExecuteJobs(jobs, 6, true); }
void MT_ExecuteFixed8(const mtjob_t (&jobs)[8]) { ExecuteJobs(jobs, 8, true); }
void MT_ExecuteFixed12(const mtjob_t (&jobs)[12]) { ExecuteJobs(jobs, 12, true); }
void MT_ExecuteFixed16(const mtjob_t (&jobs)[16]) { ExecuteJobs(jobs, 16, true); }

void MT_Iterate(threadfunc_t job, void* data, int32_t count, int64_t work) {
  if (jobsbusy.exchange(true, std::memory_order_acq_rel))
    I_Error("MT_Iterate(): Invalid recoursive call.\r\n");
  jobsbusyguard_t guard;
  if (count <= 0) count = processorcount.load(std::memory_order_relaxed);
  count = ClampInt(count, 2, MT_MAXITERATE);
  mtiterate_t items[MT_MAXITERATE];
  for (int32_t i = 0; i < count; ++i) items[i] = {i, count, data};
  if (work >= 0 && work < MT_INLINESIZE) {
    if (job == nullptr) I_Error("TDThread.Activate(): Null function pointer");
    // As with threads: every index runs, the first failure is raised after.
    std::exception_ptr first;
    for (int32_t i = 0; i < count; ++i) {
      try {
        job(&items[i]);
      } catch (...) {
        if (!first) first = std::current_exception();
      }
    }
    if (first) std::rethrow_exception(first);
    return;
  }
  TJobStarter starter;
  try {
    for (int32_t i = 0; i < count - 1; ++i) starter.Start(i, job, &items[i]);
  } catch (...) {
    starter.Failed(std::current_exception());
  }
  starter.RunAndWait([&] {
    if (job == nullptr) I_Error("TDThread.Activate(): Null function pointer");
    job(&items[count - 1]);
  });
}

void MT_WaitBackgroundJobs() {
  std::exception_ptr first;
  for (size_t i = 0; i < backthreads.size(); ++i) {
    if (!backbusy[i] || backthreads[i] == nullptr) continue;
    std::exception_ptr f = backthreads[i]->WaitForJob();
    if (f && !first) first = f;
    backbusy[i] = false;
  }
  if (first) std::rethrow_exception(first);
}

}  // namespace quarn
