#include "base/d_event.h"

namespace quarn {

event_t events[MAXEVENTS];
int32_t eventhead = 0;
int32_t eventtail = 0;

void D_QueueEvent(const event_t& event) {
  const int32_t next = (eventhead + 1) & (MAXEVENTS - 1);
  // A full ring keeps the events that wait: the new one is dropped, so the
  // head never passes the tail and the pending ones are not lost.
  if (next == eventtail) return;
  events[eventhead] = event;
  eventhead = next;
}

}  // namespace quarn
