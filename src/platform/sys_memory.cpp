#include "platform/sys_memory.h"

#include <malloc.h>

namespace quarn {

int64_t Sys_HeapBytesInUse() {
  struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

}  // namespace quarn
