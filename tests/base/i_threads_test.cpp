#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/i_system.h"
#include "base/i_threads.h"

namespace quarn {

namespace {

int32_t AddOne(void* parameter) {
  static_cast<std::atomic<int32_t>*>(parameter)->fetch_add(1);
  return 0;
}

int32_t AddTen(void* parameter) {
  static_cast<std::atomic<int32_t>*>(parameter)->fetch_add(10);
  return 0;
}

int32_t FailWithMessage(void* parameter) {
  I_Error("P_Job(): bad %s", static_cast<const char*>(parameter));
}

// A job that takes a while, so that its thread is still inside it when the
// owner goes on.
struct slowjob_t {
  std::atomic<bool> started{false};
  std::atomic<bool> finished{false};
};

int32_t SlowJob(void* parameter) {
  slowjob_t* s = static_cast<slowjob_t*>(parameter);
  s->started = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  s->finished = true;
  return 0;
}

void Quiet(const std::string&) {}

}  // namespace

TEST(WorkerThread, EachActivationRunsItsJobOnceAndParksAgain) {
  std::atomic<int32_t> counter{0};
  TDThread t(AddOne);
  EXPECT_TRUE(t.Suspended());
  t.Wait();  // nothing handed over: returns at once
  for (int32_t i = 0; i < 200; ++i) {
    t.Activate(&counter);
    t.Wait();
    ASSERT_EQ(counter.load(), i + 1);
    EXPECT_EQ(t.State(), THR_IDLE);
    EXPECT_FALSE(t.Running());
  }
  // Another job, and two activations without a wait between them.
  t.ActivateFunc(AddTen, &counter);
  t.Activate(&counter);
  t.Wait();
  t.Wait();
  EXPECT_EQ(counter.load(), 220);
}

TEST(WorkerThread, ActivatingWithoutAJobIsFatal) {
  TOutputHook old = OutputHook;
  OutputHook = Quiet;
  TDThread t;
  try {
    t.Activate(nullptr);
    ADD_FAILURE() << "Activate returned";
  } catch (const TFatalError& e) {
    EXPECT_EQ(e.Message(), "TDThread.Activate(): Null function pointer");
  }
  EXPECT_THROW(t.ActivateFunc(nullptr, nullptr), TFatalError);
  // The thread still takes a proper job afterwards.
  std::atomic<int32_t> counter{0};
  t.ActivateFunc(AddOne, &counter);
  t.Wait();
  EXPECT_EQ(counter.load(), 1);
  OutputHook = old;
}

TEST(WorkerThread, FatalErrorOfAJobReachesTheWaitingThread) {
  TOutputHook old = OutputHook;
  OutputHook = Quiet;
  TDThread t(FailWithMessage);
  char what[] = "lump";
  t.Activate(what);
  try {
    t.Wait();
    ADD_FAILURE() << "the failure was lost";
  } catch (const TFatalError& e) {
    EXPECT_EQ(e.Message(), "P_Job(): bad lump");
  }
  // Taken once: the next wait has nothing to report, and the thread lives on.
  t.Wait();
  std::atomic<int32_t> counter{0};
  t.ActivateFunc(AddOne, &counter);
  EXPECT_EQ(t.WaitForJob(), nullptr);
  EXPECT_EQ(counter.load(), 1);
  OutputHook = old;
}

TEST(WorkerThread, FreeingJoinsTheThreadAfterItsRunningJob) {
  slowjob_t s;
  {
    TDThread t(SlowJob);
    t.Activate(&s);
    while (!s.started) std::this_thread::yield();
  }
  EXPECT_TRUE(s.finished);
  // A thread freed with a job handed over but never waited for.
  slowjob_t s2;
  { TDThread(SlowJob).Activate(&s2); }
  EXPECT_EQ(s2.started.load(), s2.finished.load());
}

}  // namespace quarn
