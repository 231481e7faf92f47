#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/d_morvel.h"

namespace quarn {

namespace {

std::string Bytes(const uint8_t* p, int32_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

}  // namespace

TEST(MemoryStream, CapacityStepsAndTrackedMemory) {
  struct Case { int32_t size; int64_t capacity; };
  const Case cases[] = {{10, 64}, {1, 64}, {63, 64}, {64, 256}, {255, 256}, {256, 512}, {300, 512}, {0, 0}};
  const int64_t before = TrackedMemory;
  TDMemoryStream s;
  for (const Case& c : cases) {
    s.SetSize(c.size);
    EXPECT_EQ(s.Size(), c.size);
    EXPECT_EQ(s.Capacity(), c.capacity) << c.size;
    EXPECT_EQ(TrackedMemory - before, c.capacity) << c.size;
  }
  EXPECT_EQ(s.Memory(), nullptr);

  // A write that passes the end grows the stream to fit.
  const char ten[] = "0123456789";
  EXPECT_EQ(s.Write(ten, 10), 10);
  EXPECT_EQ(s.Size(), 10);
  EXPECT_EQ(s.Capacity(), 64);
  // Shrinking pulls the position back.
  s.SetSize(4);
  EXPECT_EQ(s.Position(), 4);
}

TEST(MemoryStream, BytesGainedByGrowingAreZero) {
  // Garbage left in the block by an earlier, larger content, and by the
  // allocator after a shrink, must never come back.
  TDMemoryStream s;
  std::vector<uint8_t> ff(300, 0xFF);
  s.Write(ff.data(), 300);
  s.SetSize(260);  // the same 512-byte block: bytes 260..299 still hold 0xFF
  EXPECT_EQ(s.Capacity(), 512);
  s.SetSize(300);
  for (int32_t i = 260; i < 300; ++i) ASSERT_EQ(s.Memory()[i], 0) << i;

  s.SetSize(10);  // block shrinks to 64 bytes
  s.Seek(150, sFromBeginning);
  const uint8_t one = 1;
  EXPECT_EQ(s.Write(&one, 1), 1);
  EXPECT_EQ(s.Size(), 151);
  for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(s.Memory()[i], 0xFF);
  for (int32_t i = 10; i < 150; ++i) ASSERT_EQ(s.Memory()[i], 0) << i;
  EXPECT_EQ(s.Memory()[150], 1);

  // Seeking past the end and writing leaves a zeroed gap.
  TDMemoryStream t;
  t.Write("0123456789", 10);
  t.Seek(20, sFromBeginning);
  t.Write("abcde", 5);
  EXPECT_EQ(t.Size(), 25);
  EXPECT_EQ(Bytes(t.Memory(), 25), std::string("0123456789") + std::string(10, '\0') + "abcde");
}

TEST(Streams, SeekOriginsAndClamping) {
  struct Case { int32_t start; int32_t offset; uint16_t origin; int32_t want; };
  const Case cases[] = {
      {0, 4, sFromEnd, 6},         {0, -4, sFromEnd, 14},         {5, 7, 7, 0},
      {5, 3, sFromCurrent, 8},     {5, -100, sFromCurrent, 0},    {0, -5, sFromBeginning, 0},
      {0, 20, sFromEnd, 0},        {0, 30, sFromBeginning, 30},   {5, 2147483647, sFromCurrent, 2147483647},
  };
  uint8_t memory[10] = {};
  for (const Case& c : cases) {
    TDMemoryStream owned;
    owned.Write(memory, 10);
    TAttachableMemoryStream attached;
    attached.Attach(memory, 10);
    for (TDStream* s : {static_cast<TDStream*>(&owned), static_cast<TDStream*>(&attached)}) {
      s->Seek(c.start, sFromBeginning);
      EXPECT_EQ(s->Seek(c.offset, c.origin), c.want) << c.start << " " << c.offset << " " << c.origin;
      EXPECT_EQ(s->Position(), c.want);
    }
  }
}

TEST(Streams, NegativeCountsAndPositionsStayInsideTheBuffer) {
  // Under the address sanitizer any access outside the buffers fails here.
  uint8_t memory[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  TDMemoryStream owned;
  owned.Write(memory, 8);
  TAttachableMemoryStream attached;
  attached.Attach(memory, 8);
  for (TDStream* s : {static_cast<TDStream*>(&owned), static_cast<TDStream*>(&attached)}) {
    uint8_t buf[16] = {};
    s->Seek(2, sFromBeginning);
    EXPECT_EQ(s->Read(buf, -1), 0);
    EXPECT_EQ(s->Position(), 2);
    EXPECT_EQ(s->Write(buf, -5), 0);
    EXPECT_EQ(s->Position(), 2);
    EXPECT_EQ(s->Size(), 8);

    // A negative position is clamped to the start.
    s->Seek(-3, sFromBeginning);
    EXPECT_EQ(s->Read(buf, 2), 2);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[1], 2);

    // Beyond the end nothing moves and the position stays.
    s->Seek(12, sFromBeginning);
    EXPECT_EQ(s->Read(buf, 4), 0);
    EXPECT_EQ(s->Position(), 12);
    // A read across the end stops at it.
    s->Seek(6, sFromBeginning);
    EXPECT_EQ(s->Read(buf, 16), 2);
    EXPECT_EQ(buf[1], 8);
    EXPECT_EQ(s->Position(), 8);
  }
  // An owned stream at its largest position refuses to grow past 2^31-1.
  owned.Seek(2147483647, sFromBeginning);
  EXPECT_EQ(owned.Write(memory, 4), 0);
  EXPECT_EQ(owned.Size(), 8);
}

TEST(AttachableMemoryStream, WritesAreClippedToTheCallersMemory) {
  uint8_t memory[6] = {};
  uint8_t guard[4] = {9, 9, 9, 9};
  TAttachableMemoryStream s;
  s.Attach(memory, 4);
  EXPECT_EQ(s.Write("abc", 3), 3);
  EXPECT_EQ(s.Write("xyz", 3), 1);
  EXPECT_EQ(s.Size(), 4);
  EXPECT_EQ(s.Position(), 4);
  EXPECT_EQ(s.Write("q", 1), 0);
  EXPECT_EQ(Bytes(memory, 6), std::string("abcx\0\0", 6));
  EXPECT_EQ(guard[0], 9);
  s.Seek(10, sFromBeginning);
  EXPECT_EQ(s.Write("q", 1), 0);
  EXPECT_EQ(s.Position(), 10);

  // A new attachment starts at position 0.
  s.Attach(memory + 1, 2);
  char c = 0;
  EXPECT_EQ(s.Read(&c, 1), 1);
  EXPECT_EQ(c, 'b');
}

}  // namespace quarn
