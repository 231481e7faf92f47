#pragma once
// The zone of the whole benchmark process, made by the first benchmark that
// needs it. A second Z_Init would put a new memory manager in place under
// the lumps, sprites and pictures a benchmark before left cached in the old
// one, and their next release would free blocks twice.
#include "base/z_zone.h"

namespace quarn::bench {

inline void InitZoneOnce() {
  static bool made = false;
  if (made) return;
  made = true;
  Z_Init();
}

}  // namespace quarn::bench
