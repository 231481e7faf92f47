#pragma once
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>

// Threads and the primitives that park them. There is no suspend or resume
// of a thread here: a worker that waits between jobs blocks on a TSysEvent
// or a TSysSemaphore, which costs nothing while it waits, and the caller
// wakes it by setting or posting. A typical parked worker:
//
//   for (;;) {
//     go.Wait();                      // parked here between jobs
//     if (terminated.load()) break;
//     job(parameter);
//     done.Set();                     // the caller waits on done
//   }

namespace quarn {

// Timeout of the timed waits that never times out.
constexpr int32_t SYS_INFINITE = -1;

// A counting semaphore.
class TSysSemaphore {
 public:
  explicit TSysSemaphore(int32_t initial = 0);
  TSysSemaphore(const TSysSemaphore&) = delete;
  TSysSemaphore& operator=(const TSysSemaphore&) = delete;

  // Adds count (at least 1) to the semaphore, waking as many waiters.
  void Post(int32_t count = 1);
  // Blocks until the count is above 0, then takes 1 from it.
  void Wait();
  // As Wait, but gives up after the milliseconds (SYS_INFINITE: never, 0:
  // no wait at all); true when it took 1.
  bool WaitFor(int32_t milliseconds);
  // Takes 1 when the count is above 0, without waiting.
  bool TryWait() { return WaitFor(0); }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  int64_t count_;
};

// A signal that threads wait for. An auto-reset event (the default) lets one
// waiter through per Set and is cleared by it; a Set with nobody waiting is
// kept for the next waiter, so a wake-up is never lost. A manual-reset event
// lets every waiter through until Reset.
class TSysEvent {
 public:
  explicit TSysEvent(bool manualreset = false, bool signalled = false);
  TSysEvent(const TSysEvent&) = delete;
  TSysEvent& operator=(const TSysEvent&) = delete;

  void Set();
  void Reset();
  // Blocks until the event is set (and clears it when auto-reset).
  void Wait();
  // As Wait, but gives up after the milliseconds (SYS_INFINITE: never, 0: no
  // wait at all); true when the event was set.
  bool WaitFor(int32_t milliseconds);
  // Whether the event is set now, without waiting or clearing it.
  bool IsSet();

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  bool manual_;
  bool signalled_;
};

// Routine run by a thread: takes the parameter given to Start and returns
// the thread's exit code.
using systhreadroutine_t = int32_t (*)(void* parameter);

// One system thread with at least the system's default stack (never less
// than 2 MiB). The object always joins its thread before it is freed: the
// destructor waits for the routine to return. Threads are never detached,
// suspended or killed.
class TSysThread {
 public:
  TSysThread();
  ~TSysThread();
  TSysThread(const TSysThread&) = delete;
  TSysThread& operator=(const TSysThread&) = delete;

  // Starts a new thread running routine(parameter). False when the system
  // refused, or when a thread was started and not yet joined.
  bool Start(systhreadroutine_t routine, void* parameter);
  // Waits for the routine to return and releases the thread; nothing when
  // no thread runs, or when called from the thread itself (which cannot
  // wait for itself; destroying the object from there ends the process).
  void Join();
  // Waits at most the milliseconds (SYS_INFINITE: until it ends) for the
  // routine to return; true when it has (or no thread was started). The
  // thread stays to be joined.
  bool WaitFor(int32_t milliseconds);
  // A thread was started and is not yet joined.
  bool IsStarted() const { return state_ != nullptr; }
  // The routine of the started thread has returned (false when none is
  // started or it was joined).
  bool IsFinished() const;
  // What the routine returned; 0 until it has, or when it threw.
  int32_t ExitCode() const;
  // An exception that left the routine is caught at the thread's edge (it
  // would end the process) and kept here; nullptr when none.
  std::exception_ptr Failure() const;

 private:
  struct threadstate_t;
  static void* ThreadBody(void* argument);
  std::unique_ptr<threadstate_t> state_;
  int32_t exitcode_ = 0;
  std::exception_ptr failure_;
};

// Processors this process may run on (at least 1).
int32_t Sys_ProcessorCount();

}  // namespace quarn
