// Frame interpolation driven by a clock the test sets: how each kind of
// value is blended, when nothing is blended, that undoing restores every
// value bit for bit, and that the four-job split gives the single-thread
// result.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/i_system.h"
#include "base/m_defs.h"
#include "base/mt_utils.h"
#include "opengl/r_intrpl.h"
#include "play/p_mobj.h"

namespace quarn {
namespace {

// Counts tics in 16.16 fixed point: 0x10000 is a whole tic and 0x8000 half of one.
int32_t testclock = 0;
int32_t TestClock() { return testclock; }

class Interpolation : public ::testing::Test {
 protected:
  // Puts back all the state the interpolation keeps between calls. A skip count of -1 means that
  // no tic is waiting to be drawn unblended, and one thread is used unless a test asks for more.
  void SetUp() override {
    I_FracTicCountSource = TestClock;
    R_ShutDownInterpolation();
    interpolationskip = -1;
    interpolationduration = 0;
    interpolationticstart = 0;
    interpolateprecise = false;
    usemultithread = false;
    testclock = 0;
  }
  void TearDown() override {
    // By now the recorded addresses belong to locals of a finished test body, so the recordings
    // may only be dropped, not written through.
    R_ShutDownInterpolation();
    I_FracTicCountSource = nullptr;
    usemultithread = false;
  }
  // One recorded tic of the variables, in a fixed order.
  void Record(const std::vector<std::pair<void*, uint8_t>>& vars, const std::vector<mobj_t*>& things = {}) {
    R_BeginInterpolationRecord();
    for (const auto& [address, kind] : vars) R_AddInterpolationItem(address, kind);
    for (mobj_t* mo : things) R_AddInterpolationThing(mo);
  }
  // Applies at the fraction of the tic that began at tic start 0.
  bool ApplyAt(int32_t fraction) {
    interpolationticstart = 1000 << 16;
    testclock = interpolationticstart + fraction;
    return R_ApplyInterpolation();
  }
};

TEST_F(Interpolation, BlendsEachKindAsItsValuesAsk) {
  struct Case {
    const char* what;
    uint8_t kind;
    int32_t oldvalue, newvalue, fraction, want;
  };
  // Integers round halves to even: a quarter of 0 to 2 is 0.5 and gives 0. Planes moving more than
  // 8 units jump at half the tic. Look bytes cut the step toward zero, so 21 to 10 halfway is 21 -
  // 5 = 16. Angles take the short way round, wrapping past 0.
  const Case cases[] = {
      {"an int halfway", II_INT, 100, 200, 0x8000, 150},
      {"an int a quarter, halves to even", II_INT, 0, 2, 0x4000, 0},
      {"an int three quarters of 2, halves to even", II_INT, 0, 6, 0xC000, 4},
      {"a plane of 4 units halfway", II_FIXED, 0, 4 << 16, 0x8000, 2 << 16},
      {"a plane of 16 units just before half", II_FIXED, 0, 16 << 16, 0x7FFF, 0},
      {"a plane of 16 units at half", II_FIXED, 0, 16 << 16, 0x8000, 16 << 16},
      {"a plane falling 16 units at a quarter", II_FIXED, 16 << 16, 0, 0x4000, 16 << 16},
      {"a plane of exactly 8 units is blended", II_FIXED, 0, 8 << 16, 0x4000, 2 << 16},
      {"a light level", II_SMALLINT, 96, 160, 0x8000, 128},
      {"a look byte 250 to 5 shows 0", II_BYTEANGLE, 250, 5, 0x8000, 0},
      {"a look byte 5 to 250 shows 0", II_BYTEANGLE, 5, 250, 0x4000, 0},
      {"a look byte from 0 jumps to the new one", II_BYTEANGLE, 0, 40, 0x4000, 40},
      {"a look byte 10 to 21, toward zero", II_BYTEANGLE, 10, 21, 0x8000, 15},
      {"a look byte 21 to 10, toward zero", II_BYTEANGLE, 21, 10, 0x8000, 16},
      {"an angle 350 to 10 degrees passes 0", II_ANGLE, static_cast<int32_t>(0xF8E38E39u), 0x071C71C7, 0x8000, 0},
      {"an angle 10 to 350 degrees passes 0", II_ANGLE, 0x071C71C7, static_cast<int32_t>(0xF8E38E39u), 0x8000, 0},
      {"an angle 90 to 180 degrees", II_ANGLE, 0x40000000, static_cast<int32_t>(0x80000000u), 0x8000, 0x60000000},
      {"an angle 180 to 90 degrees", II_ANGLE, static_cast<int32_t>(0x80000000u), 0x40000000, 0x4000,
       static_cast<int32_t>(0x70000000u)},
  };
  for (const Case& c : cases) {
    const int32_t got = R_InterpolateValue(c.kind, c.oldvalue, c.newvalue, c.fraction);
    if (c.kind == II_ANGLE && c.want == 0) {
      // Through 0: within a hair of it either side, never near 180.
      const int32_t off = got;
      // Read as signed, an angle just below 0 is a small negative number. Widening before the sign
      // change keeps the most negative value from overflowing.
      EXPECT_LE(off < 0 ? -static_cast<int64_t>(off) : off, 4) << c.what << " gave " << std::hex << got;
    } else {
      EXPECT_EQ(got, c.want) << c.what;
    }
  }
}

TEST_F(Interpolation, FloorMovingSixteenUnitsShowsItsOldHeightUntilHalfTheTic) {
  fixed_t floor = 0;
  Record({{&floor, II_FIXED}});
  floor = 16 << 16;
  Record({{&floor, II_FIXED}});
  struct Case {
    int32_t fraction;
    fixed_t want;
  };
  // The last fraction, 0x10000, is the whole tic and is still applied; one step more counts as a
  // stalled frame.
  for (const Case& c : {Case{0, 0}, Case{0x4000, 0}, Case{0x7FFF, 0}, Case{0x8000, 16 << 16}, Case{0x10000, 16 << 16}}) {
    ASSERT_TRUE(ApplyAt(c.fraction));
    EXPECT_EQ(floor, c.want) << c.fraction;
    // Undone in each round, so that the next one again starts from the real height.
    R_UndoInterpolation();
    EXPECT_EQ(floor, 16 << 16);
  }
}

TEST_F(Interpolation, NothingIsDrawnWhileSkippedOrStalled) {
  int32_t value = 0;
  Record({{&value, II_INT}});
  value = 64;
  Record({{&value, II_INT}});
  // A stalled frame: the clock is past the whole tic.
  EXPECT_FALSE(ApplyAt(0x10001));
  EXPECT_EQ(value, 64);
  // A view teleport: the next two tics are drawn without interpolation.
  R_SkipInterpolation(1);
  for (int32_t tic = 0; tic < 2; ++tic) {
    EXPECT_FALSE(ApplyAt(0x8000)) << tic;
    EXPECT_EQ(value, 64);
    R_InterpolationTicker();
  }
  EXPECT_TRUE(ApplyAt(0x8000));
  EXPECT_EQ(value, 32);
  R_UndoInterpolation();
  EXPECT_EQ(value, 64);
}

TEST_F(Interpolation, AVariableThatChangedSlotIsNotBlended) {
  int32_t a = 0, b = 100;
  Record({{&a, II_INT}});
  a = 10;
  // b now holds the slot a held: its old value belongs to another variable.
  Record({{&b, II_INT}, {&a, II_INT}});
  ASSERT_TRUE(ApplyAt(0x8000));
  EXPECT_EQ(b, 100);
  EXPECT_EQ(a, 10);
}

TEST_F(Interpolation, ThingsBlendOnlyFromTheTicBefore) {
  auto mo = std::make_unique<mobj_t>();
  std::memset(mo.get(), 0, sizeof(mobj_t));
  mo->x = 0;
  mo->angle = 0x40000000;
  mo->wheelturn[0] = 1.0;
  mo->steer = 10;
  Record({}, {mo.get()});
  mo->x = 64 << 16;
  mo->angle = 0x60000000;
  mo->wheelturn[0] = 3.0;
  mo->steer = 30;
  Record({}, {mo.get()});
  ASSERT_TRUE(ApplyAt(0x8000));
  // Things have no jump rule like that of planes: a move of 64 units is blended, 32 at half the
  // tic.
  EXPECT_EQ(mo->x, 32 << 16);
  EXPECT_EQ(mo->angle, 0x50000000u);
  EXPECT_DOUBLE_EQ(mo->wheelturn[0], 2.0);
  EXPECT_EQ(mo->steer, 20);
  R_UndoInterpolation();
  EXPECT_EQ(mo->x, 64 << 16);
  EXPECT_EQ(mo->angle, 0x60000000u);
  EXPECT_DOUBLE_EQ(mo->wheelturn[0], 3.0);

  // Not drawn for some tics, then moved on: it is drawn where it is, not
  // blended from the place it kept from long ago.
  Record({});
  Record({});
  mo->x = 512 << 16;
  Record({}, {mo.get()});
  ASSERT_TRUE(ApplyAt(0x8000));
  EXPECT_EQ(mo->x, 512 << 16);
  R_UndoInterpolation();
  // Recorded again in the next tic: blended again.
  mo->x = 576 << 16;
  Record({}, {mo.get()});
  ASSERT_TRUE(ApplyAt(0x8000));
  // Halfway between 512 and 576, the places of two recordings in a row.
  EXPECT_EQ(mo->x, 544 << 16);
  R_UndoInterpolation();
}

// A level's worth of items of every kind and some things, each changed
// between two recordings by a pattern.
struct bigscene_t {
  std::vector<int32_t> ints;
  std::vector<int16_t> shorts;
  std::vector<uint8_t> bytes;
  std::vector<std::unique_ptr<mobj_t>> things;
  // Holds addresses of elements in the three vectors above, which must therefore keep the size the
  // constructor gives them. Things are held by pointer, so they stay put while their vector grows.
  std::vector<std::pair<void*, uint8_t>> vars;
  std::vector<mobj_t*> thingptrs;

  // Each index adds three variables, so n of 2000 gives 6000 items beside the 64 things. The
  // 32-bit values take turns as integer, plane and angle.
  explicit bigscene_t(int32_t n) : ints(static_cast<size_t>(n)), shorts(static_cast<size_t>(n)), bytes(static_cast<size_t>(n)) {
    for (int32_t i = 0; i < n; ++i) {
      vars.emplace_back(&ints[static_cast<size_t>(i)], static_cast<uint8_t>(i % 3 == 0 ? II_INT : i % 3 == 1 ? II_FIXED : II_ANGLE));
      vars.emplace_back(&shorts[static_cast<size_t>(i)], II_SMALLINT);
      vars.emplace_back(&bytes[static_cast<size_t>(i)], II_BYTEANGLE);
    }
    for (int32_t t = 0; t < 64; ++t) {
      things.push_back(std::make_unique<mobj_t>());
      std::memset(things.back().get(), 0, sizeof(mobj_t));
      thingptrs.push_back(things.back().get());
    }
  }
  void Step(int32_t tic) {
    for (size_t i = 0; i < ints.size(); ++i) {
      // Done in unsigned arithmetic, where overflow wraps; the signed sum would be undefined once
      // the values grow past the range.
      ints[i] = static_cast<int32_t>(static_cast<uint32_t>(ints[i]) + static_cast<uint32_t>(i * 7919 + tic * 104729) * 977u);
      shorts[i] = static_cast<int16_t>(shorts[i] + static_cast<int16_t>(i * 13 + tic));
      bytes[i] = static_cast<uint8_t>(bytes[i] + i * 31 + tic * 3);
    }
    for (size_t t = 0; t < things.size(); ++t) {
      mobj_t& m = *things[t];
      m.x += static_cast<fixed_t>(t * 65536 + tic * 1234);
      m.y -= static_cast<fixed_t>(t * 4096);
      // The largest turn, for thing 63, is 0x3F000000 + 0x40000000 = 0x7F000000, just under half a
      // circle, so the short way is the way it was turned.
      m.angle += static_cast<angle_t>(t * 0x01000000u + 0x40000000u);
      m.wheelturn[t % 4] += 0.25 * static_cast<double>(t);
      m.drift += static_cast<int32_t>(t);
    }
  }
  // Every value, bit for bit.
  std::vector<uint8_t> Snapshot() const {
    std::vector<uint8_t> s;
    auto add = [&](const void* p, size_t n) {
      const auto* b = static_cast<const uint8_t*>(p);
      s.insert(s.end(), b, b + n);
    };
    add(ints.data(), ints.size() * 4);
    add(shorts.data(), shorts.size() * 2);
    add(bytes.data(), bytes.size());
    for (const auto& m : things) {
      // Twelve bytes from x on take in the coordinates, which relies on their lying side by side
      // in mobj_t.
      add(&m->x, 12);
      add(&m->angle, 4);
      add(m->wheelturn, sizeof m->wheelturn);
      add(&m->steer, 4);
      add(&m->drift, 4);
    }
    return s;
  }
  void Record() {
    R_BeginInterpolationRecord();
    for (const auto& [address, kind] : vars) R_AddInterpolationItem(address, kind);
    for (mobj_t* mo : thingptrs) R_AddInterpolationThing(mo);
  }
};

TEST_F(Interpolation, UndoRestoresEveryValueBitForBit) {
  bigscene_t scene(600);
  scene.Record();
  scene.Step(1);
  scene.Record();
  const std::vector<uint8_t> real = scene.Snapshot();
  for (int32_t fraction : {0, 1, 0x3333, 0x8000, 0xFFFF, 0x10000}) {
    ASSERT_TRUE(ApplyAt(fraction));
    // At the whole tic the blend may equal the real values, so a difference is asked for only
    // between the ends. Without it, an undo that had nothing to restore would pass.
    if (fraction > 0 && fraction < 0x10000) {
      EXPECT_NE(scene.Snapshot(), real) << fraction;
    }
    R_UndoInterpolation();
    EXPECT_EQ(scene.Snapshot(), real) << fraction;
  }
}

TEST_F(Interpolation, TheFourJobSplitEqualsOneThread) {
  // Both runs on one pool, so that the split really runs on other threads.
  MT_Init(4);
  const int32_t savedcpus = numcpus;
  // The number of processors is set by hand so that the choice to split does not depend on the
  // machine running the test.
  numcpus = 4;
  std::vector<uint8_t> single, split, undone;
  for (bool multi : {false, true}) {
    bigscene_t scene(2000);
    // The recordings still hold addresses from the scene of the round before, which is gone; they
    // must be dropped before this one is recorded.
    R_ShutDownInterpolation();
    scene.Record();
    scene.Step(1);
    scene.Record();
    const std::vector<uint8_t> real = scene.Snapshot();
    usemultithread = multi;
    // Makes sure the second round really splits. Otherwise the comparison at the end would set one
    // single-thread run against another.
    ASSERT_EQ(R_InterpolationSplits(), multi);
    ASSERT_TRUE(ApplyAt(0x5555));
    (multi ? split : single) = scene.Snapshot();
    R_UndoInterpolation();
    EXPECT_EQ(scene.Snapshot(), real) << multi;
  }
  // Both scenes start from zeros and take the same step, so a difference can only come from the
  // split.
  EXPECT_EQ(single, split);

  // Things alone, no items: the item jobs have nothing to do.
  {
    std::vector<std::unique_ptr<mobj_t>> many;
    R_ShutDownInterpolation();
    R_BeginInterpolationRecord();
    for (int32_t i = 0; i < 4096; ++i) {
      many.push_back(std::make_unique<mobj_t>());
      std::memset(many.back().get(), 0, sizeof(mobj_t));
      R_AddInterpolationThing(many.back().get());
    }
    R_BeginInterpolationRecord();
    for (auto& mo : many) {
      mo->x = 64 << 16;
      R_AddInterpolationThing(mo.get());
    }
    // Things count toward the decision to split even when there are no items.
    ASSERT_TRUE(R_InterpolationSplits());
    ASSERT_TRUE(ApplyAt(0x8000));
    // The first and last things lie at the two ends of the divided range, where a wrong boundary
    // between jobs would leave one out.
    EXPECT_EQ(many.front()->x, 32 << 16);
    EXPECT_EQ(many.back()->x, 32 << 16);
    R_UndoInterpolation();
    EXPECT_EQ(many.back()->x, 64 << 16);
  }
  numcpus = savedcpus;
  usemultithread = false;
  MT_ShutDown();
}

}  // namespace
}  // namespace quarn
