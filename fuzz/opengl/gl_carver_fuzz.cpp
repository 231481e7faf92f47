// Any partition lines and seg lines of a map (16.16 values, four a line)
// carve the start square into a convex polygon of points inside it, with
// no point repeated next to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "opengl/gl_preprocess.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<quarn::glclipline_t> clippers(size / 16);
  for (size_t i = 0; i < clippers.size(); ++i) std::memcpy(&clippers[i], data + i * 16, 16);
  std::vector<quarn::vertex_t> polygon = {
      {INT32_MIN, INT32_MAX, 0}, {INT32_MAX, INT32_MAX, 0}, {INT32_MAX, INT32_MIN, 0}, {INT32_MIN, INT32_MIN, 0}};
  quarn::gly_FlatEdgeClipper(polygon, clippers);
  for (size_t i = 0; polygon.size() > 1 && i < polygon.size(); ++i) {
    const quarn::vertex_t& a = polygon[i];
    const quarn::vertex_t& b = polygon[(i + 1) % polygon.size()];
    if (a.x == b.x && a.y == b.y) std::abort();
  }
  return 0;
}
