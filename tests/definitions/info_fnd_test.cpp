// The states that show a sprite or one frame of it, on the built-in tables.
#include <gtest/gtest.h>

#include <vector>

#include "definitions/info_fnd.h"
#include "definitions_fixture.h"

namespace quarn {
namespace {

class StatesForSprite : public test::TDefinitionsTest {};

std::vector<int32_t> Numbers(const TDNumberList& list) {
  return std::vector<int32_t>(list.Items, list.Items + list.Count);
}

TEST_F(StatesForSprite, FourLettersListEveryStateFiveOnlyTheFrameOthersNothing) {
  struct Case {
    const char* name;
    std::vector<int32_t> want;
  };
  const Case cases[] = {
      {"SMOK", {232, 233, 234, 235, 236}},
      {"smok", {232, 233, 234, 235, 236}},
      {"SMOKC", {234}},
      {"smokc", {234}},
      // Full-bright frames are found by their letter.
      {"PINVb", {415}},
      {"PINVZ", {}},
      {"SMO", {}},
      {"SMOKAB", {}},
      {"", {}},
      {"QQQQ", {}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TDNumberList> list = Info_FindStatesForSprite(c.name);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Numbers(*list), c.want) << c.name;
  }
}

}  // namespace
}  // namespace quarn
