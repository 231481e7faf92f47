// Any four GL lumps, of any version, either read and check against the
// map's counts or are refused with a reason; nothing may be read outside
// them, and data that passes the check names only what exists.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "play/p_glnodes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const int32_t version = data[0] % 6;
  const int32_t mapvertexes = data[1];
  const int32_t numlines = data[2];
  // The rest is cut into four lumps at the lengths the next bytes give.
  std::vector<std::vector<uint8_t>> lumps(4);
  size_t at = 6;
  for (int32_t i = 0; i < 4; i++) {
    size_t length = i < 3 ? static_cast<size_t>(data[3 + i]) * 4 : size - at;
    if (length > size - at) length = size - at;
    lumps[i].assign(data + at, data + at + length);
    at += length;
  }
  quarn::gldata_t gl;
  std::string error;
  if (quarn::GL_ParseLumps(version, lumps[0], lumps[1], lumps[2], lumps[3], mapvertexes, gl, error) &&
      quarn::GL_Validate(gl, mapvertexes, numlines, error)) {
    const int64_t vertexes = mapvertexes + static_cast<int64_t>(gl.vertexes.size());
    for (const quarn::glseg_t& s : gl.segs)
      if (s.v1 < 0 || s.v1 >= vertexes || s.v2 < 0 || s.v2 >= vertexes) __builtin_trap();
  }
  quarn::GL_VersionOfLumps(lumps[0], lumps[1]);
  return 0;
}
