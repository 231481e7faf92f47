// The determinism hash reads the map object field by field: every field of
// mobj_t is on one of its two lists, once, so that a field added to the
// record is not left out of the hash; only padding lies between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include "support/state_hash.h"

namespace quarn {
namespace {

// Converts to any field type: the number of them that brace-initialise the
// record is its number of fields, an array counting one per element.
struct AnyField {
  template <class T>
  operator T() const;
};

template <class T, class... A>
constexpr size_t CountInitializers(A... a) {
  if constexpr (requires { T{a..., AnyField{}}; })
    return CountInitializers<T>(a..., AnyField{});
  else
    return sizeof...(A);
}

struct FieldSpan {
  std::string name;
  size_t offset;
  size_t size;
  size_t align;
};

std::vector<FieldSpan> ListedFields() {
  std::vector<FieldSpan> fields;
#define QUARN_TEST_SPAN(field)                                                                      \
  fields.push_back({#field, offsetof(mobj_t, field), sizeof(mobj_t::field), alignof(decltype(mobj_t::field))});
  QUARN_STATEHASH_MOBJ_FIELDS(QUARN_TEST_SPAN)
  QUARN_STATEHASH_MOBJ_POINTERS(QUARN_TEST_SPAN)
#undef QUARN_TEST_SPAN
  std::sort(fields.begin(), fields.end(), [](const FieldSpan& a, const FieldSpan& b) { return a.offset < b.offset; });
  return fields;
}

TEST(StateHash, ItsFieldListsNameEveryFieldOfTheMapObjectOnce) {
  size_t listed = 0;
#define QUARN_TEST_COUNT(field)                                                             \
  listed += std::is_array_v<decltype(mobj_t::field)> ? std::extent_v<decltype(mobj_t::field)> : 1;
  QUARN_STATEHASH_MOBJ_FIELDS(QUARN_TEST_COUNT)
  QUARN_STATEHASH_MOBJ_POINTERS(QUARN_TEST_COUNT)
#undef QUARN_TEST_COUNT
  EXPECT_EQ(listed, CountInitializers<mobj_t>()) << "a field of mobj_t is not on the lists";
  const std::vector<FieldSpan> fields = ListedFields();
  ASSERT_FALSE(fields.empty());
  // A gap the next field's alignment does not explain is an unlisted field.
  size_t end = 0;
  for (const FieldSpan& f : fields) {
    ASSERT_GE(f.offset, end) << f.name << " overlaps the field before it (listed twice?)";
    EXPECT_LT(f.offset - end, f.align) << "an unlisted field lies before " << f.name;
    end = f.offset + f.size;
  }
  EXPECT_LT(sizeof(mobj_t) - end, alignof(mobj_t)) << "an unlisted field lies after " << fields.back().name;
}

}  // namespace
}  // namespace quarn
