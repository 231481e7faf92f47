#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/z_zone.h"
#include "play/p_tick.h"

namespace quarn {

namespace {

// A thinker that logs its runs and may remove itself or add a successor.
struct TLogThinker {
  thinker_t thinker;
  int32_t id;
  bool removeself;
  bool addone;
};

std::vector<int32_t> runlog;

void LogThink(thinker_t* t) {
  auto* self = reinterpret_cast<TLogThinker*>(t);
  runlog.push_back(self->id);
  if (self->removeself) P_MarkThinkerRemoved(t);
  if (self->addone) {
    self->addone = false;
    auto* extra = static_cast<TLogThinker*>(Z_Malloc(sizeof(TLogThinker), ZT_LEVEL, nullptr));
    *extra = {{nullptr, nullptr, LogThink}, self->id * 10, false, false};
    P_AddThinkerToList(&extra->thinker);
  }
}

TLogThinker* AddLogThinker(int32_t id, bool removeself, bool addone) {
  auto* t = static_cast<TLogThinker*>(Z_Malloc(sizeof(TLogThinker), ZT_LEVEL, nullptr));
  *t = {{nullptr, nullptr, LogThink}, id, removeself, addone};
  P_AddThinkerToList(&t->thinker);
  return t;
}

int32_t ListLength() {
  int32_t n = 0;
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) n++;
  return n;
}

class ThinkerList : public ::testing::Test {
 protected:
  void SetUp() override {
    Z_Init();
    P_ClearThinkerList();
    runlog.clear();
  }
  void TearDown() override { Z_FreeTags(ZT_LEVEL, 99); }
};

}  // namespace

TEST_F(ThinkerList, RemovalIsDeferredAndAddedRecordsRunInTheSamePass) {
  AddLogThinker(1, false, false);
  AddLogThinker(2, true, false);
  AddLogThinker(3, false, true);
  P_RunThinkerList();
  // The self-removing record ran, its successor still ran, and the record
  // added during the pass ran at the end of the same pass.
  EXPECT_EQ(runlog, (std::vector<int32_t>{1, 2, 3, 30}));
  EXPECT_EQ(ListLength(), 4);
  runlog.clear();
  P_RunThinkerList();
  EXPECT_EQ(runlog, (std::vector<int32_t>{1, 3, 30}));
  EXPECT_EQ(ListLength(), 3);
}

TEST_F(ThinkerList, PassiveRecordsStayAndClearingEmptiesTheList) {
  TLogThinker* passive = AddLogThinker(5, false, false);
  passive->thinker.function = nullptr;
  AddLogThinker(6, false, false);
  P_RunThinkerList();
  EXPECT_EQ(runlog, (std::vector<int32_t>{6}));
  EXPECT_EQ(ListLength(), 2);
  P_ClearThinkerList();
  EXPECT_EQ(thinkercap.next, &thinkercap);
  EXPECT_EQ(thinkercap.prev, &thinkercap);
}

}  // namespace quarn
