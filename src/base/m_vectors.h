#pragma once
// Single-precision 3-vectors of the renderer and the model code.

namespace quarn {

struct Vec3 {
  float x;
  float y;
  float z;
};

// c = a x b.
void M_VectorCross(const Vec3& a, const Vec3& b, Vec3& c);

// The sum of squares rounded to single, then its square root rounded to
// single.
float M_VectorLength(const Vec3& v);

// Scales v to unit length by 1 / length (rounded to single) when the length
// is above 0, and returns the length before scaling; a zero vector is left
// as it is.
float M_VectorNormalize(Vec3& v);

}  // namespace quarn
