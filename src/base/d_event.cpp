#include "base/d_event.h"

namespace quarn {

event_t events[MAXEVENTS];
int32_t eventhead = 0;
int32_t eventtail = 0;

void D_QueueEvent(const event_t& event) {
  events[eventhead] = event;
  eventhead = (eventhead + 1) & (MAXEVENTS - 1);
}

}  // namespace quarn
