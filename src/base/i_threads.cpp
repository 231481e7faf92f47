#include "base/i_threads.h"

#include "base/i_system.h"
#include "platform/sys_threads.h"

namespace quarn {

// The system thread behind the object; it gets at least the default stack.
struct TDThread::threadcore_t {
  TSysThread thread;
};

// The thread parks on its own state word: it sleeps while the word says idle
// and wakes when the owner stores pending (or stopped).
int32_t TDThread::DThreadProc(void* self) {
  TDThread* t = static_cast<TDThread*>(self);
  for (;;) {
    {
      std::unique_lock<std::mutex> guard(t->lock_);
      t->changed_.wait(guard, [t] {
        return t->terminated_.load(std::memory_order_acquire) || t->state_.load(std::memory_order_acquire) != THR_IDLE;
      });
    }
    if (t->terminated_.load(std::memory_order_acquire)) break;
    if (t->state_.load(std::memory_order_acquire) != THR_PENDING) continue;
    t->running_.store(true, std::memory_order_release);
    try {
      t->job_(t->parameter_);
    } catch (...) {
      // Nothing may leave a thread: the owner gets it back in Wait.
      t->failure_ = std::current_exception();
    }
    t->running_.store(false, std::memory_order_release);
    // Pending -> idle; a stop stored meanwhile stays.
    {
      std::lock_guard<std::mutex> guard(t->lock_);
      int32_t expected = THR_PENDING;
      t->state_.compare_exchange_strong(expected, THR_IDLE, std::memory_order_acq_rel);
    }
    t->changed_.notify_all();
  }
  return 0;
}

TDThread::TDThread(threadfunc_t job) : job_(job), core_(std::make_unique<threadcore_t>()) {
  if (!core_->thread.Start(DThreadProc, this)) I_Error("TDThread.Create(): Can not create thread");
}

TDThread::~TDThread() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    terminated_.store(true, std::memory_order_release);
    state_.store(THR_STOPPED, std::memory_order_release);
  }
  changed_.notify_all();
  // The join also waits for a job that is still running.
  core_->thread.Join();
}

void TDThread::Activate(void* parameter) {
  if (job_ == nullptr) I_Error("TDThread.Activate(): Null function pointer");
  // One job at a time: the fields below belong to the thread until it is idle.
  if (!suspended_) {
    std::exception_ptr earlier = WaitForJob();
    if (earlier) std::rethrow_exception(earlier);
  }
  parameter_ = parameter;
  failure_ = nullptr;
  suspended_ = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    state_.store(THR_PENDING, std::memory_order_release);
  }
  changed_.notify_all();
}

void TDThread::ActivateFunc(threadfunc_t job, void* parameter) {
  if (!suspended_) {
    std::exception_ptr earlier = WaitForJob();
    if (earlier) std::rethrow_exception(earlier);
  }
  job_ = job;
  Activate(parameter);
}

std::exception_ptr TDThread::WaitForJob() {
  if (suspended_) return nullptr;
  {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] { return state_.load(std::memory_order_acquire) != THR_PENDING; });
  }
  suspended_ = true;
  std::exception_ptr failure = std::move(failure_);
  failure_ = nullptr;
  return failure;
}

void TDThread::Wait() {
  std::exception_ptr failure = WaitForJob();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace quarn
