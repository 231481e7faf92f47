#pragma once
// The three ways the machine runs a program: every instruction through the
// byte code (as under a step hook), the translated entries in typed frames,
// and the translated entries with calls in plain frames. A program run each
// way must print the same, end with the same error at the same procedure and
// position, and leave the same globals and stack behind.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace quarn::test {

enum class TWay { ByteCode, TypedFrames, PlainFrames };

// The byte-code way counts its instructions; a run that needs more than its
// budget is stopped there, and the translated ways (which count nothing) are
// not started on a program that may not end.
inline constexpr int64_t kStepBudget = 4'000'000;

// How one run ended: what it printed, its error and the machine's state.
struct TRunEnd {
  bool ok = false;
  uint8_t status = 0;
  std::string output;
  uint8_t code = 0;
  std::string param;
  int32_t procNo = -1;
  int32_t pos = -1;
  std::string globals;  // every global's value as text
  std::string stack;    // the same of every cell left on the stack
  bool operator==(const TRunEnd&) const = default;
};
std::ostream& operator<<(std::ostream& o, const TRunEnd& e);

enum class TRan { NoLoad, Overran, Compared };

// Loads the image (Write, WriteLn and a routine A registered) and runs it
// twice: a run that paused resumes, one that ended starts again from the top
// with the globals it left. Compared when both runs ended within the budget.
// A stack limit of 0 keeps the machine's own.
TRan RunWay(const std::string& image, TWay way, int64_t budget, int64_t stackLimit,
            std::vector<TRunEnd>& ends);

// Runs the image the byte-code way and, when that ends within the budget,
// the two translated ways, expecting each run of theirs to end as the byte
// code's did; those ends in byteCode when asked for.
TRan ExpectSameEveryWay(const std::string& what, const std::string& image, int64_t budget = kStepBudget,
                        int64_t stackLimit = 1 << 20, std::vector<TRunEnd>* byteCode = nullptr);

}  // namespace quarn::test
