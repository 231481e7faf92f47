/*
 * Checks the base math helpers against exact results: a bounding box grown point by point, vector
 * cross product, length and normalising, the integer minimum and maximum, and 16-bit map words
 * widened to 32 bits. The tests share no state and can run in any order. Float results are mostly
 * compared with exact equality, so a change in the order of operations inside a helper can break
 * them.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "base/m_bbox.h"
#include "base/m_mapword.h"
#include "base/m_minmax.h"
#include "base/m_vectors.h"

namespace quarn {

// A cleared box holds reversed extremes, so the first point beats left and bottom. The right or
// top side is tried only when the point did not lower the opposite one, which is why (5, 7) leaves
// both at INT32_MIN and (9, 10) then sets them.
TEST(BoundingBox, ClearedBoxTakesOneSidePerAxisPerPoint) {
  int32_t box[4];
  M_BoxClear(box);
  EXPECT_EQ(box[BOXTOP], INT32_MIN);
  EXPECT_EQ(box[BOXRIGHT], INT32_MIN);
  EXPECT_EQ(box[BOXBOTTOM], INT32_MAX);
  EXPECT_EQ(box[BOXLEFT], INT32_MAX);

  M_BoxAddPoint(box, 5, 7);
  EXPECT_EQ(box[BOXLEFT], 5);
  EXPECT_EQ(box[BOXBOTTOM], 7);
  EXPECT_EQ(box[BOXRIGHT], INT32_MIN);  // still empty: needs a second point
  EXPECT_EQ(box[BOXTOP], INT32_MIN);

  M_BoxAddPoint(box, 9, 10);
  EXPECT_EQ(box[BOXRIGHT], 9);
  EXPECT_EQ(box[BOXTOP], 10);
  M_BoxAddPoint(box, -3, 8);  // inside on y, widens left only
  EXPECT_EQ(box[BOXLEFT], -3);
  EXPECT_EQ(box[BOXRIGHT], 9);
  EXPECT_EQ(box[BOXBOTTOM], 7);
  EXPECT_EQ(box[BOXTOP], 10);
}

TEST(Vectors, CrossProduct) {
  struct Case { Vec3 a, b, want; };
  const Case cases[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
      {{2, 2, 2}, {3, 3, 3}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    Vec3 out{};
    M_VectorCross(c.a, c.b, out);
    EXPECT_EQ(out.x, c.want.x);
    EXPECT_EQ(out.y, c.want.y);
    EXPECT_EQ(out.z, c.want.z);
    // The result may be written over an argument.
    Vec3 a = c.a;
    // With output and input the same vector, storing a component early would spoil the next. For
    // (1, 2, 3) x (4, 5, 6), y is 3*4 - 1*6 = 6, but would be 30 if x had already become -3.
    M_VectorCross(a, c.b, a);
    EXPECT_EQ(a.x, c.want.x);
    EXPECT_EQ(a.y, c.want.y);
    EXPECT_EQ(a.z, c.want.z);
  }
}

TEST(Vectors, LengthAndNormalize) {
  EXPECT_EQ(M_VectorLength({3, 4, 0}), 5.0f);
  EXPECT_EQ(M_VectorLength({1, 1, 1}), std::sqrt(3.0f));
  EXPECT_EQ(M_VectorLength({-2, 0, 0}), 2.0f);

  Vec3 v{0, 3, 4};
  EXPECT_EQ(M_VectorNormalize(v), 5.0f);  // the length before scaling
  EXPECT_EQ(v.x, 0.0f);
  // Written as a product with the reciprocal because 3 * (1/5) and 3 / 5 may differ in the last
  // bit, and the comparison is exact.
  EXPECT_EQ(v.y, 3.0f * (1.0f / 5.0f));
  EXPECT_EQ(v.z, 4.0f * (1.0f / 5.0f));
  EXPECT_NEAR(M_VectorLength(v), 1.0f, 1e-6f);

  // A zero vector gives length 0 and stays as it is, so no division by zero puts a NaN into it.
  Vec3 zero{0, 0, 0};
  EXPECT_EQ(M_VectorNormalize(zero), 0.0f);
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.y, 0.0f);
  EXPECT_EQ(zero.z, 0.0f);
}

TEST(SmallHelpers, MinMaxAndMapWords) {
  static_assert(MinI(INT32_MIN, INT32_MAX) == INT32_MIN && MaxI(INT32_MIN, INT32_MAX) == INT32_MAX);
  static_assert(MinI(-1, -1) == -1 && MaxI(3, -7) == 3);
  struct Case { uint16_t field; int32_t index, value; };
  // Only 0xFFFF reads as -1, and only as an index. 0x8000 stays 32768, so the field is not
  // sign-extended.
  const Case cases[] = {{0xFFFF, -1, 65535}, {0xFFFE, 65534, 65534}, {0, 0, 0}, {0x8000, 32768, 32768}};
  for (const Case& c : cases) {
    EXPECT_EQ(MapWordIndex(c.field), c.index) << c.field;
    EXPECT_EQ(MapWordValue(c.field), c.value) << c.field;
  }
}

}  // namespace quarn
