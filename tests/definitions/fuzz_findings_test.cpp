// Inputs found by fuzzing the include preprocessor: texts that include each
// other many times over are cut off by the run's budget, with a warning
// naming the file, and what fits the budget comes out as before.
#include <gtest/gtest.h>

#include <string>

#include "actordef_fixture.h"
#include "base/w_pak.h"
#include "support/pak_builder.h"
#include "support/test_support.h"

namespace quarn {
namespace {

class FuzzFindings : public test::TActordefTest {
 protected:
  void TearDown() override {
    PAK_ShutDown();
    test::TActordefTest::TearDown();
  }
  // Three texts, each including the next one n times; the last is one line.
  std::string Nest(int32_t n) {
    std::string a, b, c;
    for (int32_t i = 0; i < n; ++i) {
      a += "#INCLUDE b.txt\n";
      b += "#INCLUDE c.txt\n";
      c += "#INCLUDE leaf.txt\n";
    }
    PAK_InitFileSystem();
    folder_.WriteFile("p.pak", test::PackOfEntries({{"b.txt", b}, {"c.txt", c}, {"leaf.txt", "LEAF"}}));
    EXPECT_TRUE(PAK_AddFile("p.pak"));
    Take();
    return a;
  }
  static int32_t Count(const std::string& text, const std::string& part) {
    int32_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  test::TTempFolder folder_;
};

TEST_F(FuzzFindings, TextsThatIncludeEachOtherOverAndOverStopAtTheBudget) {
  // 30 lines in each of three nested texts: 27 000 leaves and 27 930
  // included texts in all, far past what one run may include.
  const std::string out = SC_Preprocess(Nest(30), false);
  const std::string printed = Take();
  EXPECT_NE(printed.find("SC_Preprocess(): Include file "), std::string::npos) << printed;
  EXPECT_NE(printed.find(" skipped: one text may include at most 10000 texts and 64 MB"), std::string::npos);
  // One warning for the run, not one per skipped line.
  EXPECT_EQ(Count(printed, "skipped"), 1);
  const int32_t leaves = Count(out, "LEAF");
  EXPECT_GT(leaves, 9000);
  EXPECT_LT(leaves, 10000);

  // A second run has its own budget.
  SC_Preprocess("#INCLUDE b.txt\n", false);
  EXPECT_EQ(Count(Take(), "skipped"), 0);
}

TEST_F(FuzzFindings, RepeatedIncludesWithinTheBudgetExpandInFull) {
  const std::string out = SC_Preprocess(Nest(9), false);
  EXPECT_EQ(Count(out, "LEAF"), 729);
  // Each included text ends with its empty line: 729 + 81 + 9 of them.
  std::string c, b, a;
  for (int i = 0; i < 9; ++i) c += "LEAF\r\n\r\n";
  for (int i = 0; i < 9; ++i) b += c + "\r\n";
  for (int i = 0; i < 9; ++i) a += b + "\r\n";
  EXPECT_EQ(out, a);
  EXPECT_EQ(Take(), "");
}

}  // namespace
}  // namespace quarn
