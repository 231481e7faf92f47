// The sanitizer builds stop a test program at its first report: a fault
// that the run went on from would be lost among the output of the tests
// after it, and the test would pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <thread>

namespace quarn {

namespace {

#if defined(__SANITIZE_THREAD__)
int32_t shared = 0;

void RaceOnce() {
  std::thread a([] { shared++; });
  std::thread b([] { shared++; });
  a.join();
  b.join();
}
#endif

}  // namespace

TEST(SanitizerOptions, TheFirstReportEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
#if defined(__SANITIZE_THREAD__)
  EXPECT_EXIT(
      {
        RaceOnce();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(66), "data race");
#elif defined(__SANITIZE_ADDRESS__)
  EXPECT_EXIT(
      {
        // The build wraps signed sums; a shift past the width stays undefined.
        volatile int32_t count = 40;
        volatile int32_t shifted = 1 << count;
        (void)shifted;
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "shift exponent 40 is too large");
#else
  GTEST_SKIP() << "built without sanitizers";
#endif
}

}  // namespace quarn
