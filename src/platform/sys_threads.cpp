/*
 * Builds a counting semaphore, an event and a joinable thread on mutexes, condition variables and
 * pthreads. Waits test their state under the mutex, so a signal given before the wait is not
 * missed and a spurious wake-up goes back to sleep. A running thread shares a heap block with its
 * TSysThread: ThreadBody stores the result there, then sets the finished event, and the accessors
 * read the result only after that event. Join copies the result into the object and frees the
 * block, after which Start may be used again.
 */
#include "platform/sys_threads.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <exception>

namespace quarn {

namespace {

// Workers run engine code (renderer spans, music mixers) that keeps sizeable
// buffers on the stack; never give them less than this.
constexpr size_t kMinThreadStack = 2u << 20;

// The moment a timed wait gives up; false for SYS_INFINITE.
bool Deadline(int32_t milliseconds, std::chrono::steady_clock::time_point& until) {
  if (milliseconds < 0) return false;
  // The steady clock keeps the wait's length right when the system time is changed.
  until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  return true;
}

}  // namespace

// ---- TSysSemaphore ----

TSysSemaphore::TSysSemaphore(int32_t initial) : count_(initial > 0 ? initial : 0) {}

void TSysSemaphore::Post(int32_t count) {
  // Zero or a negative count still posts one.
  if (count < 1) count = 1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    count_ += count;
  }
  // With the count at 0 and five threads waiting, Post(3) wakes all five; three pass and two find
  // 0 and sleep again.
  if (count == 1)
    cond_.notify_one();
  else
    cond_.notify_all();
}

void TSysSemaphore::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  cond_.wait(lock, [this] { return count_ > 0; });
  // The lock is held again here, so two waiters cannot take the same unit.
  --count_;
}

bool TSysSemaphore::WaitFor(int32_t milliseconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::chrono::steady_clock::time_point until;
  // A negative time waits without limit, while 0 tests the count once and returns. A timeout
  // leaves the count untouched.
  if (!Deadline(milliseconds, until))
    cond_.wait(lock, [this] { return count_ > 0; });
  else if (!cond_.wait_until(lock, until, [this] { return count_ > 0; }))
    return false;
  --count_;
  return true;
}

// ---- TSysEvent ----

TSysEvent::TSysEvent(bool manualreset, bool signalled) : manual_(manualreset), signalled_(signalled) {}

void TSysEvent::Set() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = true;
  }
  // A manual event stays set until Reset, so all waiters may pass. An automatic one lets a single
  // waiter through, so waking more would be useless.
  if (manual_)
    cond_.notify_all();
  else
    cond_.notify_one();
}

void TSysEvent::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  signalled_ = false;
}

void TSysEvent::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  cond_.wait(lock, [this] { return signalled_; });
  // An automatic event is used up by the waiter that passes. It is a flag, not a count: two Sets
  // before a wait release only one waiter.
  if (!manual_) signalled_ = false;
}

bool TSysEvent::WaitFor(int32_t milliseconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::chrono::steady_clock::time_point until;
  if (!Deadline(milliseconds, until))
    cond_.wait(lock, [this] { return signalled_; });
  else if (!cond_.wait_until(lock, until, [this] { return signalled_; }))
    return false;
  if (!manual_) signalled_ = false;
  return true;
}

bool TSysEvent::IsSet() {
  std::lock_guard<std::mutex> lock(mutex_);
  return signalled_;
}

// ---- TSysThread ----

struct TSysThread::threadstate_t {
  pthread_t handle{};
  systhreadroutine_t routine = nullptr;
  void* parameter = nullptr;
  // Manual reset, so that once set it answers every later wait and poll.
  TSysEvent finished{true, false};
  // Written by the thread before it sets `finished`, read after.
  int32_t exitcode = 0;
  std::exception_ptr failure;
};

void* TSysThread::ThreadBody(void* argument) {
  auto* state = static_cast<threadstate_t*>(argument);
  try {
    state->exitcode = state->routine(state->parameter);
  } catch (...) {
    // An exception leaving a thread's start routine would end the program, so it is kept for
    // Failure; the exit code stays 0.
    state->failure = std::current_exception();
  }
  // Comes after the results are stored, since readers take the set event as leave to read them.
  state->finished.Set();
  return nullptr;
}

TSysThread::TSysThread() = default;

TSysThread::~TSysThread() {
  // A thread cannot wait for itself; freeing its own object would leave it
  // running on freed state.
  if (state_ != nullptr && pthread_equal(state_->handle, pthread_self())) std::terminate();
  // Blocks until the routine returns, so destroying the object can take as long as the thread's
  // remaining work.
  Join();
}

bool TSysThread::Start(systhreadroutine_t routine, void* parameter) {
  // A thread that has finished but was not joined still holds its block, so Join must come before
  // a new Start.
  if (state_ != nullptr || routine == nullptr) return false;
  auto state = std::make_unique<threadstate_t>();
  state->routine = routine;
  state->parameter = parameter;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  size_t stack = 0;
  // Only raises the size, to 2 << 20 = 2,097,152 bytes; a larger system default is kept.
  if (pthread_attr_getstacksize(&attr, &stack) != 0 || stack < kMinThreadStack)
    pthread_attr_setstacksize(&attr, kMinThreadStack);
  int result = pthread_create(&state->handle, &attr, ThreadBody, state.get());
  pthread_attr_destroy(&attr);
  if (result != 0) return false;
  exitcode_ = 0;
  failure_ = nullptr;
  // Moving the pointer hands over ownership without moving the block, so the address given to the
  // thread stays valid. On the failure paths above, the block is freed on return.
  state_ = std::move(state);
  return true;
}

void TSysThread::Join() {
  // A thread joining itself would wait forever, so that call returns at once and keeps the block.
  if (state_ == nullptr || pthread_equal(state_->handle, pthread_self())) return;
  pthread_join(state_->handle, nullptr);
  exitcode_ = state_->exitcode;
  failure_ = state_->failure;
  state_.reset();
}

bool TSysThread::WaitFor(int32_t milliseconds) {
  // With no thread there is nothing to wait for. A true result does not join; the block remains
  // until Join.
  if (state_ == nullptr) return true;
  return state_->finished.WaitFor(milliseconds);
}

// False before Start and again after Join, because both leave no block to ask.
bool TSysThread::IsFinished() const { return state_ != nullptr && state_->finished.IsSet(); }

int32_t TSysThread::ExitCode() const {
  if (state_ == nullptr) return exitcode_;
  // Reads 0 while the routine is still running, so a 0 alone does not show that it has ended.
  return state_->finished.IsSet() ? state_->exitcode : 0;
}

std::exception_ptr TSysThread::Failure() const {
  if (state_ == nullptr) return failure_;
  return state_->finished.IsSet() ? state_->failure : nullptr;
}

int32_t Sys_ProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Counts the processors the calling thread may run on: one limited to 4 of 16 gets 4.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  // Used when the affinity call fails, for instance because the machine has more processors than
  // the fixed-size set can hold. The result is at least 1.
  auto online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int32_t>(online) : 1;
}

}  // namespace quarn
