#pragma once
// Two byte checks on pictures, used by the pak file system to give picture
// lumps their file extensions before the renderer exists. Neither looks at
// anything beyond the bytes it is given.
#include <cstdint>

#include "base/d_morvel.h"

namespace quarn {

// The first 128 bytes of a picture form a plausible PCX header:
// manufacturer 10, version 0 or 2..5, encoding at most 1, a window at most
// 4095 wide and 8192 high, planes times bits per pixel 1, 4, 8, 16, 24 or 32.
bool T_IsValidPCXHeader(const uint8_t* header);

// Reads count bytes at position of the stream and tells whether they hold a
// well-formed column picture: the whole range could be read, width 0..8192,
// height 0..1024, every column offset and every post inside the bytes. The
// caller repositions the stream afterwards.
bool T_IsValidPatchLump(TDStream& file, int32_t position, int32_t count);

}  // namespace quarn
