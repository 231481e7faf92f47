/*
 * Checks how the thread, semaphore and event wrappers behave, partly by running small routines on
 * real threads. A routine receives one untyped pointer to data owned by the test, so its thread
 * has to end before that data goes out of scope: by Join, by clearing the vector of threads, or by
 * the thread object's destructor. Results come back through atomics, an exit code or plain fields
 * read after a join or a signal. Timed waits are measured with the monotonic clock.
 */
#include <atomic>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sys_threads.h"
#include "platform/sys_time.h"

namespace quarn {

namespace {

// Rounds down, so 19.9 ms counts as 19 and a check for at least 20 passes only after the full
// wait.
int64_t ElapsedMilliseconds(int64_t since) { return (Sys_MonotonicNanoseconds() - since) / 1000000; }

// ---- Threads ----

struct slowjob_t {
  // Stored as the routine's last act, so true proves that it ran to its end.
  std::atomic<bool> finished{false};
  TSysSemaphore entered;
};

int32_t SlowRoutine(void* parameter) {
  auto* job = static_cast<slowjob_t*>(parameter);
  job->entered.Post();
  Sys_SleepMilliseconds(50);
  job->finished.store(true);
  return 7;
}

TEST(SysThread, DestroyedObjectWaitsForItsRoutine) {
  slowjob_t job;
  auto thread = std::make_unique<TSysThread>();
  ASSERT_TRUE(thread->Start(SlowRoutine, &job));
  // Makes sure the routine has been entered and is at its 50 ms sleep, so that reset() has a
  // running thread to wait for.
  job.entered.Wait();
  thread.reset();
  EXPECT_TRUE(job.finished.load());
}

TEST(SysThread, JoinGivesTheExitCodeAndAllowsARestart) {
  slowjob_t job;
  TSysThread thread;
  EXPECT_FALSE(thread.IsStarted());
  thread.Join();  // nothing started: returns at once
  ASSERT_TRUE(thread.Start(SlowRoutine, &job));
  EXPECT_FALSE(thread.Start(SlowRoutine, &job));  // one thread at a time
  thread.Join();
  EXPECT_TRUE(job.finished.load());
  EXPECT_FALSE(thread.IsStarted());
  EXPECT_EQ(thread.ExitCode(), 7);

  // A fresh job, because finished in the first one is already true and would prove nothing about
  // the second run.
  slowjob_t again;
  ASSERT_TRUE(thread.Start(SlowRoutine, &again));
  thread.Join();
  EXPECT_TRUE(again.finished.load());
  EXPECT_FALSE(thread.Start(nullptr, nullptr));
}

int32_t GatedRoutine(void* parameter) {
  static_cast<TSysEvent*>(parameter)->Wait();
  return 3;
}

TEST(SysThread, TimedWaitForTheRoutine) {
  // Declared before the thread and so destroyed after it, since the routine may use the gate until
  // its thread has ended.
  TSysEvent gate;
  TSysThread thread;
  EXPECT_TRUE(thread.WaitFor(0));  // nothing started
  ASSERT_TRUE(thread.Start(GatedRoutine, &gate));
  int64_t start = Sys_MonotonicNanoseconds();
  EXPECT_FALSE(thread.WaitFor(20));
  EXPECT_GE(ElapsedMilliseconds(start), 20);
  EXPECT_FALSE(thread.IsFinished());
  EXPECT_EQ(thread.ExitCode(), 0);
  gate.Set();
  EXPECT_TRUE(thread.WaitFor(SYS_INFINITE));
  EXPECT_TRUE(thread.IsFinished());
  EXPECT_EQ(thread.ExitCode(), 3);
  EXPECT_TRUE(thread.IsStarted());  // still to be joined
}

int32_t ThrowingRoutine(void*) { throw std::runtime_error("worker failed"); }

TEST(SysThread, AnEscapingExceptionIsKeptNotFatal) {
  TSysThread thread;
  ASSERT_TRUE(thread.Start(ThrowingRoutine, nullptr));
  thread.Join();
  ASSERT_NE(thread.Failure(), nullptr);
  EXPECT_THROW(std::rethrow_exception(thread.Failure()), std::runtime_error);
}

// Touches a megabyte of stack: a thread made with a tiny stack dies here.
int32_t DeepStackRoutine(void* parameter) {
  volatile char block[1 << 20];
  std::memset(const_cast<char*>(block), 1, sizeof block);
  int32_t sum = 0;
  // One read per 4096 bytes gives 1048576 / 4096 = 256 reads of 1, the sum the test expects.
  for (size_t i = 0; i < sizeof block; i += 4096) sum += block[i];
  *static_cast<int32_t*>(parameter) = sum;
  return 0;
}

TEST(SysThread, HasARealStack) {
  int32_t sum = 0;
  TSysThread thread;
  ASSERT_TRUE(thread.Start(DeepStackRoutine, &sum));
  thread.Join();
  EXPECT_EQ(sum, 256);
}

TEST(SysThread, ProcessorCount) { EXPECT_GE(Sys_ProcessorCount(), 1); }

// ---- Semaphores ----

TEST(SysSemaphore, CountsPostsAndTimesOut) {
  TSysSemaphore sem(2);
  EXPECT_TRUE(sem.TryWait());
  EXPECT_TRUE(sem.WaitFor(0));
  EXPECT_FALSE(sem.TryWait());
  sem.Post(3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(sem.WaitFor(SYS_INFINITE));
  int64_t start = Sys_MonotonicNanoseconds();
  EXPECT_FALSE(sem.WaitFor(20));
  EXPECT_GE(ElapsedMilliseconds(start), 20);
  TSysSemaphore negative(-5);
  EXPECT_FALSE(negative.TryWait());
}

struct handoff_t {
  TSysSemaphore items;
  std::atomic<int32_t> taken{0};
};

int32_t TakeItems(void* parameter) {
  auto* h = static_cast<handoff_t*>(parameter);
  // Four takers with 250 items each use up exactly the 1000 posts; one post too few would leave a
  // taker blocked, and the joining thread with it.
  for (int i = 0; i < 250; ++i) {
    h->items.Wait();
    h->taken.fetch_add(1);
  }
  return 0;
}

TEST(SysSemaphore, EveryPostWakesOneWaiter) {
  handoff_t h;
  std::vector<std::unique_ptr<TSysThread>> takers;
  for (int i = 0; i < 4; ++i) {
    takers.push_back(std::make_unique<TSysThread>());
    ASSERT_TRUE(takers.back()->Start(TakeItems, &h));
  }
  for (int i = 0; i < 500; ++i) h.items.Post();
  h.items.Post(500);
  takers.clear();  // joins every taker: all 1000 items were taken
  EXPECT_EQ(h.taken.load(), 1000);
  EXPECT_FALSE(h.items.TryWait());
}

// ---- Events ----

TEST(SysEvent, AutoResetLetsOneWaiterThroughAndKeepsAnEarlySet) {
  TSysEvent event;
  EXPECT_FALSE(event.WaitFor(0));
  event.Set();
  event.Set();  // a second Set before anyone waited is the same signal
  EXPECT_TRUE(event.IsSet());
  EXPECT_TRUE(event.WaitFor(0));
  EXPECT_FALSE(event.IsSet());
  int64_t start = Sys_MonotonicNanoseconds();
  EXPECT_FALSE(event.WaitFor(20));
  EXPECT_GE(ElapsedMilliseconds(start), 20);
  TSysEvent early(false, true);
  early.Wait();
  EXPECT_FALSE(early.IsSet());
}

TEST(SysEvent, ManualResetStaysSet) {
  TSysEvent event(true);
  event.Set();
  EXPECT_TRUE(event.WaitFor(0));
  event.Wait();
  EXPECT_TRUE(event.IsSet());
  event.Reset();
  EXPECT_FALSE(event.WaitFor(10));
}

struct opengate_t {
  TSysEvent gate{true, false};
  std::atomic<int32_t> through{0};
};

int32_t WaitAtGate(void* parameter) {
  auto* g = static_cast<opengate_t*>(parameter);
  g->gate.Wait();
  g->through.fetch_add(1);
  return 0;
}

TEST(SysEvent, ManualSetReleasesEveryWaiter) {
  opengate_t g;
  std::vector<std::unique_ptr<TSysThread>> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.push_back(std::make_unique<TSysThread>());
    ASSERT_TRUE(waiters.back()->Start(WaitAtGate, &g));
  }
  // A waiter that reaches the gate only after this call passes too, as the event stays set, so the
  // test need not know that all four are already blocked.
  g.gate.Set();
  waiters.clear();
  EXPECT_EQ(g.through.load(), 4);
}

// A worker parked on an event between jobs, as the job pool keeps its
// threads: every job runs exactly once, in order, and the worker ends when
// told to.
struct parkedworker_t {
  // go and done hand the plain fields below back and forth: the test writes job and argument
  // before go.Set(), and the worker writes result and runs before done.Set(), so neither side
  // touches them while the other does.
  TSysEvent go;
  TSysEvent done;
  std::atomic<bool> terminated{false};
  int32_t (*job)(int32_t) = nullptr;
  int32_t argument = 0;
  int32_t result = 0;
  int32_t runs = 0;
};

int32_t WorkerBody(void* parameter) {
  auto* w = static_cast<parkedworker_t*>(parameter);
  for (;;) {
    w->go.Wait();
    // Looked at after the wake-up and before the job, so the wake-up that ends the worker runs no
    // job and adds nothing to runs.
    if (w->terminated.load()) break;
    w->result = w->job(w->argument);
    ++w->runs;
    w->done.Set();
  }
  return w->runs;
}

int32_t Square(int32_t x) { return x * x; }

TEST(SysEvent, ParksAWorkerBetweenJobs) {
  parkedworker_t w;
  TSysThread thread;
  ASSERT_TRUE(thread.Start(WorkerBody, &w));
  // Releases the worker when an assertion leaves early, so the join returns.
  struct release_t {
    parkedworker_t& w;
    // Runs before the destructor of thread, which was declared earlier, and so unparks the worker
    // before that destructor waits for it.
    ~release_t() {
      w.terminated.store(true);
      w.go.Set();
    }
  } release{w};
  int64_t sum = 0;
  for (int32_t i = 0; i < 500; ++i) {
    w.job = Square;
    w.argument = i;
    w.go.Set();
    // Bounded, so that a lost wake-up fails here instead of hanging.
    ASSERT_TRUE(w.done.WaitFor(10000)) << i;
    sum += w.result;
  }
  // A parked worker with no job to do does not run.
  EXPECT_FALSE(w.done.WaitFor(10));
  w.terminated.store(true);
  w.go.Set();
  thread.Join();
  // The sum of the squares of 0 to 499, which is 41541750.
  EXPECT_EQ(sum, int64_t{499} * 500 * 999 / 6);
  EXPECT_EQ(thread.ExitCode(), 500);
}

}  // namespace

}  // namespace quarn
