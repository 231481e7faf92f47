// The input event ring.
#include "base/d_event.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

void Post(int32_t n) {
  event_t ev;
  ev.type = ev_keydown;
  ev.data1 = n;
  D_QueueEvent(ev);
}

int32_t Pending() { return (eventhead - eventtail + MAXEVENTS) & (MAXEVENTS - 1); }

TEST(EventRing, AFullRingKeepsTheEventsThatWaitAndDropsTheNewOnes) {
  struct Case {
    int32_t start;  // where head and tail stand
    int32_t posts;
    int32_t kept;
  };
  for (const Case c : {Case{0, 10, 10}, Case{0, 255, 255}, Case{0, 300, 255}, Case{200, 256, 255}, Case{255, 600, 255}}) {
    eventhead = eventtail = c.start;
    for (int32_t i = 0; i < c.posts; ++i) Post(i);
    EXPECT_EQ(Pending(), c.kept) << c.start << " " << c.posts;
    // The oldest ones, in order.
    for (int32_t i = 0; i < c.kept; ++i) {
      EXPECT_EQ(events[(c.start + i) & (MAXEVENTS - 1)].data1, i);
    }
  }
  // Taking some makes room for as many.
  eventhead = eventtail = 0;
  for (int32_t i = 0; i < 300; ++i) Post(i);
  eventtail = 10;
  for (int32_t i = 0; i < 20; ++i) Post(1000 + i);
  EXPECT_EQ(Pending(), 255);
  EXPECT_EQ(events[254].data1, 254);
  EXPECT_EQ(events[255].data1, 1000);
  EXPECT_EQ(events[8].data1, 1009);
  EXPECT_EQ(events[9].data1, 9);
}

}  // namespace
}  // namespace quarn
