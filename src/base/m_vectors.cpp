#include "base/m_vectors.h"

#include <cmath>

namespace quarn {

// Intermediate results are held in extended precision and each stored
// component is rounded once to single, as the floating-point unit set to
// 64-bit precision does.
namespace {
using ext = long double;
}

void M_VectorCross(const Vec3& a, const Vec3& b, Vec3& c) {
  const Vec3 r{
      static_cast<float>(ext(a.y) * b.z - ext(a.z) * b.y),
      static_cast<float>(ext(a.z) * b.x - ext(a.x) * b.z),
      static_cast<float>(ext(a.x) * b.y - ext(a.y) * b.x),
  };
  c = r;  // c may be a or b
}

float M_VectorLength(const Vec3& v) {
  const float sum = static_cast<float>(ext(v.x) * v.x + ext(v.y) * v.y + ext(v.z) * v.z);
  return std::sqrt(sum);
}

float M_VectorNormalize(Vec3& v) {
  const float length = M_VectorLength(v);
  if (length > 0.0f) {
    const float inverse = 1.0f / length;
    v.x *= inverse;
    v.y *= inverse;
    v.z *= inverse;
  }
  return length;
}

}  // namespace quarn
