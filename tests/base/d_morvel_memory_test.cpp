/*
 * Checks the tracked allocator, the fill and copy routines and FreeObjectRef by looking at raw
 * bytes and at the change in TrackedMemory. The caller passes the old size to ReallocTracked and
 * FreeTracked, so the running total is right only if that size matches the block. The fills run
 * with UseMMX off and on and must give the same bytes.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "base/d_morvel.h"

namespace quarn {

TEST(TrackedMemory, CountsEveryByteAndForgetsNothing) {
  int64_t before = TrackedMemory;
  EXPECT_EQ(AllocTracked(0), nullptr);
  EXPECT_EQ(TrackedMemory, before);
  void* none = nullptr;
  FreeTracked(none, 100);
  EXPECT_EQ(TrackedMemory, before);

  void* p = AllocZeroed(100);
  EXPECT_EQ(TrackedMemory, before + 100);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(static_cast<unsigned char*>(p)[i], 0);
  std::memset(p, 7, 100);
  ReallocTracked(p, 100, 300);
  EXPECT_EQ(TrackedMemory, before + 300);
  EXPECT_EQ(static_cast<unsigned char*>(p)[99], 7);
  ReallocTracked(p, 300, 300);
  EXPECT_EQ(TrackedMemory, before + 300);
  // A new size of 0 frees the block and clears the pointer.
  ReallocTracked(p, 300, 0);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(TrackedMemory, before);

  void* q = nullptr;
  ReallocTracked(q, 0, 40);
  EXPECT_EQ(TrackedMemory, before + 40);
  FreeTracked(q, 40);
  EXPECT_EQ(q, nullptr);
  EXPECT_EQ(TrackedMemory, before);

  size_t size = 100;
  void* raw = nullptr;
  void* aligned = AllocAligned(size, 64, raw);
  // size comes back as 100 + 64, and the block must be freed through raw with this larger size,
  // not through aligned.
  EXPECT_EQ(size, 164u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 64, 0u);
  EXPECT_GT(aligned, raw);
  EXPECT_LE(static_cast<char*>(aligned) + 100, static_cast<char*>(raw) + size);
  FreeTracked(raw, size);
  EXPECT_EQ(TrackedMemory, before);
}

TEST(FastFills, SameResultWithAndWithoutTheWidePaths) {
  for (bool wide : {false, true}) {
    UseMMX = wide;
    for (int32_t offset = 0; offset < 8; ++offset) {
      for (int32_t count : {0, 1, 7, 8, 9, 63, 64, 65, 131}) {
        alignas(8) unsigned char buf[8 + 4 * 140 + 8];
        std::memset(buf, 0xEE, sizeof buf);
        FillLongs(buf + offset, 0x11223344u, count);
        for (int32_t w = 0; w < count; ++w) {
          uint32_t v;
          std::memcpy(&v, buf + offset + 4 * w, 4);
          ASSERT_EQ(v, 0x11223344u) << wide << " " << offset << " " << count;
        }
        // The 0xEE bytes on either side catch a fill that writes too far, whichever start offset
        // or leftover count it has.
        EXPECT_EQ(buf[offset + 4 * count], 0xEE);
        if (offset > 0) {
          EXPECT_EQ(buf[offset - 1], 0xEE);
        }

        std::memset(buf, 0xEE, sizeof buf);
        FillBytes(buf + offset, 0x5A, count);
        ZeroBytes(buf + offset + count, count);
        for (int32_t i = 0; i < count; ++i) ASSERT_EQ(buf[offset + i], 0x5A);
        for (int32_t i = 0; i < count; ++i) ASSERT_EQ(buf[offset + count + i], 0);
        EXPECT_EQ(buf[offset + 2 * count], 0xEE);
      }
    }
  }
  UseMMX = false;
}

TEST(MemCopy, OverlapsAndNonPositiveCounts) {
  char buf[] = "abcdefgh";
  // Source and target overlap by two bytes; a plain forward byte copy would give ababab instead of
  // ababcd.
  MemCopy(buf + 2, buf, 4);
  EXPECT_STREQ(buf, "ababcdgh");
  MemCopy(buf, buf + 2, 4);
  EXPECT_STREQ(buf, "abcdcdgh");
  MemCopy(buf, "zz", 0);
  MemCopy(buf, "zz", -5);
  EXPECT_STREQ(buf, "abcdcdgh");
  EXPECT_EQ(MemCopyDst(buf, "x", 1), buf);
}

TEST(FreeObjectRef, ClearsTheVariableBeforeFreeing) {
  struct Probe {
    Probe** watched;
    Probe*** where;
    ~Probe() { **where = *watched; }
  };
  // Starts non-null, so that the nullptr seen at the end can only have come from the destructor.
  Probe* seen = reinterpret_cast<Probe*>(1);
  Probe** seenp = &seen;
  Probe* obj = nullptr;
  obj = new Probe{&obj, &seenp};
  FreeObjectRef(obj);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(seen, nullptr);  // the variable was already nil inside the destructor
}

}  // namespace quarn
