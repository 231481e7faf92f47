#pragma once
// A reusable worker thread: created once, parked between jobs, handed one job
// at a time through its state word.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>

namespace quarn {

// A job: takes its parameter, returns an exit code nobody reads.
using threadfunc_t = int32_t (*)(void* parameter);

// Values of the state word.
constexpr int32_t THR_STOPPED = 0;
constexpr int32_t THR_PENDING = 1;  // a job is pending or running
constexpr int32_t THR_IDLE = 2;

class TDThread {
 public:
  // Starts the thread parked and idle; job may be nullptr until ActivateFunc.
  // Fatal "TDThread.Create(): Can not create thread" when the system refuses.
  explicit TDThread(threadfunc_t job = nullptr);
  // Lets a running job finish, stops the thread and joins it; a failure of a
  // job nobody waited for is dropped.
  ~TDThread();
  TDThread(const TDThread&) = delete;
  TDThread& operator=(const TDThread&) = delete;

  // Hands the job the parameter and wakes the thread. Fatal
  // "TDThread.Activate(): Null function pointer" without a job. A previous
  // job not yet waited for is waited for first.
  void Activate(void* parameter);
  void ActivateFunc(threadfunc_t job, void* parameter);

  // Returns at once when no job was handed over since the last wait;
  // otherwise blocks until the job has returned. A fatal error (or any other
  // exception) that left the job is rethrown here, on the waiting thread.
  void Wait();
  // As Wait, but hands the failure back (nullptr when the job returned)
  // instead of rethrowing it.
  std::exception_ptr WaitForJob();

  int32_t State() const { return state_.load(std::memory_order_acquire); }
  // Whether the job routine is executing now.
  bool Running() const { return running_.load(std::memory_order_acquire); }
  // No job handed over since the last wait (the thread is parked or parking).
  bool Suspended() const { return suspended_; }

 private:
  struct threadcore_t;
  static int32_t DThreadProc(void* self);

  // Written by the owner before the state word goes to pending, read by the
  // thread after it saw pending: the state word orders them.
  threadfunc_t job_;
  void* parameter_ = nullptr;
  // Written by the thread before the state word goes back to idle.
  std::exception_ptr failure_;

  // The state word changes under the lock, and every change is announced
  // on the condition: a sleeper never misses one.
  std::atomic<int32_t> state_{THR_IDLE};
  std::mutex lock_;
  std::condition_variable changed_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> running_{false};
  // Owner side only.
  bool suspended_ = true;
  std::unique_ptr<threadcore_t> core_;
};

}  // namespace quarn
