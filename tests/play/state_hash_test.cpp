// The determinism hash reads the map object field by field: every field of
// mobj_t is on one of its two lists, so that a field added to the record is
// not left out of the hash, and only padding lies between the fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "support/state_hash.h"

namespace quarn {
namespace {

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
