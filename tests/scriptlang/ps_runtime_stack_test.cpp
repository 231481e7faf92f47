#include "scriptlang/ps_runtime.h"

#include <gtest/gtest.h>

#include "scriptlang/ps_runtime_fixture.h"

namespace quarn {

using namespace test;

namespace {
std::string Raised(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}
}  // namespace

TEST(PSStack, GrowthKeepsEveryLiveCellAndPointer) {
  TTestMachine m;
  TPSTypeRec_StaticArray big;  // outlives the stack that holds a cell of it
  TPSStack s;
  // A pointer cell into another cell of the same stack, and one outside it.
  TPSTypedCell* target = s.PushType(m.T(tS32));
  PSStore<int32_t>(target->Data(), 1234);
  TValue outside(m.T(tString));
  PSSlotSetAnsi(outside.p(), "outside");
  TPSTypedCell* ref = s.PushType(m.T(tPointer));
  PSStore(ref->Data(), TPSPointerValue{target->Data(), m.T(tS32), 0});
  TPSTypedCell* refOut = s.PushType(m.T(tPointer));
  PSStore(refOut->Data(), TPSPointerValue{outside.p(), m.T(tString), 0});
  std::vector<TPSTypedCell*> cells;
  const int32_t types[] = {tU8, tString, tExtended, tVariant, tStatic3Rec6, tInt64, tRecStrVar};
  for (int32_t i = 0; i < 3000; ++i) {
    TPSTypedCell* c = s.PushType(m.T(types[i % 7]));
    if (m.T(types[i % 7])->BaseType == tcString) PSSlotSetAnsi(c->Data(), std::to_string(i));
    else if (SetValueInt(c->Data(), c->FType, i)) {
    }
    cells.push_back(c);
  }
  // One cell larger than a block.
  big.ElementType = m.T(tS32);
  big.ElementCount = 5000;
  ASSERT_TRUE(big.ComputeSize());
  TPSTypedCell* bigCell = s.PushType(&big);
  PSStore<int32_t>(bigCell->Data() + 4 * 4999, 77);
  EXPECT_GT(s.DataCapacity(), 20 * TPSStack::kBlockSize);

  for (int32_t i = 0; i < 3000; ++i) {
    ASSERT_EQ(s.GetItem(i + 3), cells[i]) << i;
    TPSTypedCell* c = cells[i];
    if (c->FType->BaseType == tcString) {
      EXPECT_EQ(PSSlotAnsi(c->Data()), std::to_string(i));
    } else if (c->FType->BaseType != tcStaticArray && c->FType->BaseType != tcRecord) {
      EXPECT_EQ(GetValueReal(c->Data(), c->FType), i % (c->FType->BaseType == tcU8 ? 256 : 1 << 30));
    }
  }
  EXPECT_EQ(s.ReadInt(1), 1234);  // through the pointer into the stack
  EXPECT_EQ(s.ReadAnsiString(2), "outside");
  s.WriteInt(1, 99);
  EXPECT_EQ(PSLoad<int32_t>(target->Data()), 99);
  EXPECT_EQ(PSLoad<int32_t>(s.Top()->Data() + 4 * 4999), 77);

  // Popping keeps the blocks; Clear gives them back.
  int64_t capacity = s.DataCapacity();
  while (s.Count() > 0) s.Pop();
  EXPECT_EQ(s.DataLength(), 0);
  EXPECT_EQ(s.DataCapacity(), capacity);
  TPSTypedCell* again = s.PushType(m.T(tS32));
  EXPECT_EQ(again, target);  // the first cell's place is used again
  s.Clear();
  EXPECT_EQ(s.DataCapacity(), 0);
  EXPECT_EQ(s.Count(), 0);
}

TEST(PSStack, PushPopReusesBlocksOfEverySize) {
  TTestMachine m;
  TPSTypeRec_StaticArray big;
  TPSStack s;
  big.ElementType = m.T(tU8);
  big.ElementCount = 10000;
  ASSERT_TRUE(big.ComputeSize());
  // Alternate small and large cells so that pops cross block boundaries.
  for (int round = 0; round < 3; ++round) {
    std::vector<TPSTypedCell*> cells;
    for (int i = 0; i < 50; ++i) {
      TPSTypedCell* c = s.PushType(i % 5 == 4 ? &big : m.T(tS32));
      std::memset(c->Data(), i, static_cast<size_t>(c->FType->RealSize));
      cells.push_back(c);
    }
    for (int i = 49; i >= 0; --i) {
      ASSERT_EQ(s.Top(), cells[i]);
      EXPECT_EQ(cells[i]->Data()[0], i) << i;
      s.Pop();
    }
    EXPECT_EQ(s.Count(), 0);
  }
  s.Pop();  // an empty stack pops nothing
  EXPECT_EQ(s.Count(), 0);
}

TEST(PSStack, TypedReadsAndWrites) {
  TTestMachine m;
  TPSStack s;
  s.PushType(m.T(tS32));
  s.PushType(m.T(tString));
  s.PushType(m.T(tU8));
  s.WriteInt(0, -5);
  s.WriteAnsiString(-2, "text");
  s.WriteInt(-1, 300);
  EXPECT_EQ(s.ReadInt(0), -5);
  EXPECT_EQ(s.ReadInt(-1), 44);
  EXPECT_EQ(s.ReadAnsiString(1), "text");
  EXPECT_EQ(s.ReadUnicodeString(1), u"text");
  EXPECT_EQ(s.ReadReal(0), -5.0L);
  EXPECT_EQ(s.ReadInt64(-3), -5);
  // Wrong types: reads raise, writes raise, except the 16-bit store.
  EXPECT_EQ(Raised([&] { s.ReadInt(1); }), "Type Mismatch");
  EXPECT_EQ(Raised([&] { s.ReadAnsiString(0); }), "Type Mismatch");
  EXPECT_EQ(Raised([&] { s.WriteInt(1, 1); }), "Type Mismatch");
  EXPECT_EQ(Raised([&] { s.WriteReal(0, 1.5); }), "Type Mismatch");
  EXPECT_EQ(Raised([&] { s.WriteUnicodeString(-1, u"x"); }), "");
  EXPECT_EQ(s.ReadInt(-1), 44);
  EXPECT_EQ(Raised([&] { s.ReadInt(3); }), "Out Of Stack Range");
  EXPECT_EQ(Raised([&] { s.ReadInt(-4); }), "Out Of Stack Range");
  EXPECT_EQ(s.GetItem(3), nullptr);
  EXPECT_EQ(s.GetItem(-1), nullptr);
  // A nil pointer cell: reads raise, writes raise.
  s.PushType(m.T(tPointer));
  EXPECT_EQ(Raised([&] { s.ReadInt(-1); }), "Type Mismatch");
  EXPECT_EQ(Raised([&] { s.WriteInt(-1, 1); }), "Type Mismatch");
}

}  // namespace quarn
