/*
 * Checks how script values are laid out, copied, converted and released by the runtime's value
 * functions. A TTestMachine supplies the type records, a TValue pairs zeroed storage with one of
 * them and finalises it at the end of its scope, and the usual path is to set a slot, pass it
 * through CopyValues and read the copy back. Block addresses and reference counts show whether two
 * slots share text or array data or own separate copies. Steps within a test build on the slots
 * left by earlier ones, so their order matters.
 */
#include "scriptlang/ps_runtime.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scriptlang/ps_runtime_fixture.h"

namespace quarn {

using namespace test;

TEST(PSValues, EveryBaseTypeStartsEmptyCopiesAndReadsBack) {
  // Declared before the values so that it is destroyed after them: they still need its type
  // records when they are finalised.
  TTestMachine m;
  // Scalar types: set a value, copy it, read the copy back.
  struct Case { int32_t type; int64_t set; int64_t want; };
  // A number outside the type's range keeps its low bits: 300 - 256 is 44 in a byte, 200 - 256 is
  // -56 in a signed byte, 40000 - 65536 is -25536 in 16 bits, and -1 reads back as 2^32 - 1 from
  // an unsigned 32-bit slot.
  const Case ints[] = {
      {tU8, 300, 44}, {tS8, 200, -56}, {tU16, 70000, 4464}, {tS16, 40000, -25536},
      {tU32, -1, 4294967295LL}, {tS32, 0x80000000LL, INT32_MIN}, {tInt64, INT64_MIN, INT64_MIN},
      {tChar, 65, 65}, {tWideChar, 0x20AC, 0x20AC},
  };
  for (const Case& c : ints) {
    TValue a(m.T(c.type)), b(m.T(c.type));
    // A fresh slot must read as zero before anything is stored in it.
    EXPECT_EQ(GetValueInt64(a.p(), a.t()), 0) << c.type;
    ASSERT_TRUE(SetValueInt64(a.p(), a.t(), c.set)) << c.type;
    // The destination comes first, then the source, the number of values and their type.
    ASSERT_TRUE(CopyValues(b.p(), a.p(), 1, a.t()));
    EXPECT_EQ(GetValueInt64(b.p(), b.t()), c.want) << c.type;
  }
  struct RealCase { int32_t type; long double set; long double want; };
  // The wanted values are rounded to the precision of the slot, which allows an exact comparison.
  // Currency keeps four decimals, so 1.23456 becomes 1.2346.
  const RealCase reals[] = {
      {tSingle, 0.1L, static_cast<float>(0.1L)}, {tDouble, 0.1L, static_cast<double>(0.1L)},
      {tExtended, 0.1L, 0.1L}, {tCurrency, 1.23456L, 1.2346L},
  };
  for (const RealCase& c : reals) {
    TValue a(m.T(c.type)), b(m.T(c.type));
    EXPECT_EQ(GetValueReal(a.p(), a.t()), 0) << c.type;
    ASSERT_TRUE(SetValueReal(a.p(), a.t(), c.set));
    ASSERT_TRUE(CopyValues(b.p(), a.p(), 1, a.t()));
    EXPECT_EQ(GetValueReal(b.p(), b.t()), c.want) << c.type;
  }
  // Text types share their text on copy and free it with the last owner.
  for (int32_t type : {tString, tPChar, tWideString, tUnicodeString}) {
    TValue a(m.T(type));
    EXPECT_EQ(GetValueAnsiString(a.p(), a.t()), "") << type;
    // SetValueAnsiString need not accept a PChar, so that type is let through here and filled
    // through its slot on the next line.
    ASSERT_TRUE(SetValueAnsiString(a.p(), a.t(), "caf\xE9 \x80") || type == tPChar);
    if (type == tPChar) PSSlotSetAnsi(a.p(), "caf\xE9 \x80");
    {
      TValue b(m.T(type));
      ASSERT_TRUE(CopyValues(b.p(), a.p(), 1, a.t()));
      // The same address proves that the text was shared; equal characters alone would also fit a
      // duplicate.
      EXPECT_EQ(PSSlotStr(b.p()), PSSlotStr(a.p())) << type;
      EXPECT_EQ(PSSlotStr(a.p())->RefCount, 2) << type;
      EXPECT_EQ(GetValueAnsiString(b.p(), b.t()), "caf\xE9 \x80") << type;
    }
    // The inner value went out of scope and gave up its share, so one owner is left.
    EXPECT_EQ(PSSlotStr(a.p())->RefCount, 1) << type;
  }
  // 16-bit texts hold the characters of the 8-bit code page.
  TValue w(m.T(tWideString));
  // These two bytes differ from their Unicode values, so plain widening would not give the euro
  // sign and U+0178 expected below.
  SetValueAnsiString(w.p(), w.t(), "\x80\x9F");
  EXPECT_EQ(GetValueWideString(w.p(), w.t()), std::u16string(u"\u20AC\u0178"));
  // Sets and procedure pointers are copied as bytes.
  TValue s1(m.T(tSet256)), s2(m.T(tSet256));
  // The top bit of the last byte is element 31 * 8 + 7 = 255, the highest one, so a copy that
  // stops short is noticed.
  s1.p()[31] = 0x80;
  ASSERT_TRUE(CopyValues(s2.p(), s1.p(), 1, s1.t()));
  EXPECT_TRUE(SetHasElement(255, s2.p()));
  TValue pp(m.T(tProcPtr)), pq(m.T(tProcPtr));
  ASSERT_TRUE(SetValueInt(pp.p(), pp.t(), 7));
  ASSERT_TRUE(CopyValues(pq.p(), pp.p(), 1, pp.t()));
  EXPECT_EQ(PSLoad<TPSProcPtrValue>(pq.p()).ProcNo, 7u);
  // Class values are handles of the executor.
  int object = 0;
  TValue c1(m.T(tClass));
  EXPECT_EQ(PSLoad<uint32_t>(c1.p()), 0u);
  // The slot has room for 32 bits only, so it holds a number from which the executor finds the
  // object again, not the address.
  PSStore(c1.p(), m.exec.ObjectToHandle(&object));
  EXPECT_EQ(m.exec.HandleToObject(PSLoad<uint32_t>(c1.p())), &object);
}

TEST(PSValues, RecordsShareStringsAndCopyVariants) {
  TTestMachine m;
  const auto* rt = AsRecord(m.T(tRecStrVar));
  // The declared layout is 4 bytes for the string and 16 for the variant.
  EXPECT_EQ(rt->Size, 20);
  EXPECT_EQ(rt->FieldOffsets, (std::vector<int32_t>{0, 4}));
  TValue a(rt), b(rt);
  // Storage is addressed through RealFieldOffsets, not FieldOffsets: a string slot takes 8 bytes
  // in memory, so the variant cannot begin at the declared offset 4.
  uint8_t* str = a.p() + rt->RealFieldOffsets[0];
  uint8_t* var = a.p() + rt->RealFieldOffsets[1];
  PSSlotSetAnsi(str, "name");
  // The slot takes the new variant over, so the test does not clear it.
  PSSlotTakeVariant(var, VarFromAnsi("held"));
  ASSERT_TRUE(CopyValues(b.p(), a.p(), 1, rt));
  EXPECT_EQ(PSSlotStr(b.p() + rt->RealFieldOffsets[0]), PSSlotStr(str));
  // Only a look at what the record still owns; clearing bv would release the record's text.
  TPSVariant bv = PSSlotVariant(b.p() + rt->RealFieldOffsets[1]);
  EXPECT_EQ(bv.VType, varString);
  EXPECT_EQ(VarToAnsi(bv), "held");
  // Finalising one record leaves the other whole.
  FinalizeValue(a.p(), rt);
  // The slots must be left empty, because a is finalised once more at the end of its scope and
  // would otherwise release the same text twice.
  EXPECT_EQ(PSSlotStr(str), nullptr);
  EXPECT_EQ(PSSlotVariant(var).VType, varEmpty);
  EXPECT_EQ(PSSlotAnsi(b.p() + rt->RealFieldOffsets[0]), "name");
  // The count fell from two to one: the finalised record gave up its share and no more.
  EXPECT_EQ(PSSlotStr(b.p() + rt->RealFieldOffsets[0])->RefCount, 1);
}

// Appends write into a block only its slot holds: a shared block keeps its
// text, text taken from the slot itself survives the block being replaced,
// and every result stays NUL-terminated.
TEST(PSValues, StringAppendsLeaveSharedTextAlone) {
  // Bare zeroed slots without a TValue around them, so the loop at the end has to release their
  // text.
  uint8_t a[8] = {}, b[8] = {};
  PSSlotAppendAnsi(a, "");
  // Appending nothing to an empty slot allocates no block.
  EXPECT_EQ(PSSlotStr(a), nullptr);
  PSSlotAppendAnsi(a, "ab");
  for (int i = 0; i < 50; ++i) PSSlotAppendAnsi(a, "c");
  EXPECT_EQ(PSSlotAnsi(a), "ab" + std::string(50, 'c'));
  // Both slots now hold one block, which forces the next append to move a to a block of its own
  // and leave b as the only owner.
  PSSlotAssignStr(b, a);
  PSSlotAppendAnsi(a, "!");
  EXPECT_EQ(PSSlotAnsi(b), "ab" + std::string(50, 'c'));
  EXPECT_EQ(PSSlotStr(b)->RefCount, 1);
  EXPECT_EQ(PSSlotAnsi(a).back(), '!');
  // The source is a view into the very block being extended, so its characters must be copied
  // before that block is let go. Each round doubles the text: 52 characters become 52 * 2^6 =
  // 3328.
  for (int i = 0; i < 6; ++i) PSSlotAppendAnsi(b, PSSlotAnsi(b));
  EXPECT_EQ(PSSlotAnsi(b).size(), 52u * 64);
  // The last of the 64 repetitions, where damage from reading a released block would show.
  EXPECT_EQ(PSSlotAnsi(b).substr(52 * 63), "ab" + std::string(50, 'c'));
  for (uint8_t* slot : {a, b}) {
    // The terminator sits just behind the text and is not counted in Length.
    EXPECT_EQ(PSAnsiChars(PSSlotStr(slot))[PSSlotStr(slot)->Length], '\0');
    PSSlotClearStr(slot);
  }
}

TEST(PSValues, DynamicArraysShareOnCopyAndResizeWhenShared) {
  TTestMachine m;
  const TPSTypeRec* at = m.T(tArrString);
  TValue a(at);
  DynArraySetLength(a.p(), at, 3);
  EXPECT_EQ(DynArrayLength(a.p(), at), 3);
  EXPECT_EQ(DynArrayRefCount(a.p()), 1);
  // New string elements start as nil slots of 8 bytes each, the step used for the offsets below.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(PSSlotStr(DynArrayData(a.p()) + 8 * i), nullptr);
  PSSlotSetAnsi(DynArrayData(a.p()) + 8, "one");
  {
    TValue b(at);
    ASSERT_TRUE(CopyValues(b.p(), a.p(), 1, at));
    EXPECT_EQ(DynArrayData(b.p()), DynArrayData(a.p()));
    EXPECT_EQ(DynArrayRefCount(a.p()), 2);
    // A shared array set to a new length gets a block of its own.
    DynArraySetLength(b.p(), at, 5);
    EXPECT_NE(DynArrayData(b.p()), DynArrayData(a.p()));
    EXPECT_EQ(DynArrayRefCount(a.p()), 1);
    EXPECT_EQ(DynArrayRefCount(b.p()), 1);
    EXPECT_EQ(PSSlotAnsi(DynArrayData(b.p()) + 8), "one");
    // Moving to a new block copies references, not characters, so the two arrays still share the
    // element's text.
    EXPECT_EQ(PSSlotStr(DynArrayData(b.p()) + 8), PSSlotStr(DynArrayData(a.p()) + 8));
    // Offset 32 is the fifth element, which only the longer array has.
    EXPECT_EQ(PSSlotStr(DynArrayData(b.p()) + 32), nullptr);
  }
  // Copying an array onto itself keeps it.
  ASSERT_TRUE(CopyValues(a.p(), a.p(), 1, at));
  EXPECT_EQ(DynArrayLength(a.p(), at), 3);
  // -5 counts as 0; setting the same length changes nothing.
  uint8_t* before = DynArrayData(a.p());
  DynArraySetLength(a.p(), at, 3);
  // An unchanged address shows that no new block was made.
  EXPECT_EQ(DynArrayData(a.p()), before);
  DynArraySetLength(a.p(), at, -5);
  // Length 0 is stored as a nil slot, not as an empty block.
  EXPECT_EQ(DynArrayData(a.p()), nullptr);
  EXPECT_EQ(DynArrayLength(a.p(), at), 0);
}

TEST(PSValues, SetLengthGrowsZeroFilledAndCannotOverflow) {
  TTestMachine m;
  const TPSTypeRec* at = m.T(tArrS32);
  TValue a(at);
  DynArraySetLength(a.p(), at, 4);
  for (int i = 0; i < 4; ++i) PSStore<int32_t>(DynArrayData(a.p()) + 4 * i, 11 * (i + 1));
  // Drops 33 and 44. The growth that follows must clear the room they took, so elements 2 and 3
  // read as zero and not as old values.
  DynArraySetLength(a.p(), at, 2);
  DynArraySetLength(a.p(), at, 100000);
  const uint8_t* d = DynArrayData(a.p());
  EXPECT_EQ(PSLoad<int32_t>(d), 11);
  EXPECT_EQ(PSLoad<int32_t>(d + 4), 22);
  for (int i = 2; i < 100000; ++i) ASSERT_EQ(PSLoad<int32_t>(d + 4 * i), 0) << i;

  // An element size times a count beyond 32 bits raises instead of wrapping.
  TPSTypeRec_StaticArray big;
  // These types are built by hand, so ComputeSize has to run before they are used: the array needs
  // the element size, here 2^20 bytes.
  big.ElementType = m.T(tU8);
  big.ElementCount = 1 << 20;
  ASSERT_TRUE(big.ComputeSize());
  TPSTypeRec_Array bigArray;
  bigArray.ElementType = &big;
  bigArray.ComputeSize();
  TValue b(&bigArray);
  // One element is allocated first, so that the failed resize has something to preserve.
  DynArraySetLength(b.p(), &bigArray, 1);
  try {
    // The wrapped size would be 2^20 + 8 = 1048584 bytes, a request that could succeed and leave a
    // block far too small for 4097 elements.
    DynArraySetLength(b.p(), &bigArray, 4097);  // 4097 * 2^20 + 8 wraps in 32 bits
    ADD_FAILURE() << "no error";
  } catch (const EPSNativeError& e) {
    EXPECT_STREQ(e.what(), "Out of memory");
  }
  // The failed call leaves the old block and length in place.
  EXPECT_EQ(DynArrayLength(b.p(), &bigArray), 1);
  // Only dynamic arrays have a length.
  try {
    DynArrayLength(a.p(), m.T(tS32));
    ADD_FAILURE() << "no error";
  } catch (const EPSNativeError& e) {
    EXPECT_STREQ(e.what(), "Invalid array");
  }
}

TEST(PSValues, OwningPointersCopyTheirTarget) {
  TTestMachine m;
  const TPSTypeRec* pt = m.T(tPointer);
  TValue target(m.T(tString));
  PSSlotSetAnsi(target.p(), "target");
  TValue ref(pt), own(pt), dst(pt);
  // A zero in the last field makes this a plain reference; target keeps ownership and has to
  // outlive it.
  PSStore(ref.p(), TPSPointerValue{target.p(), m.T(tString), 0});
  void* copy = NewHeapValue(m.T(tString));
  PSSlotSetAnsi(copy, "copy");
  // From here own is responsible for the heap value, so the test never frees it itself.
  PSStore(own.p(), TPSPointerValue{copy, m.T(tString), kPSOwnedCopy});
  // A reference is copied as it is.
  ASSERT_TRUE(CopyValues(dst.p(), ref.p(), 1, pt));
  EXPECT_EQ(PSLoad<TPSPointerValue>(dst.p()).Target, target.p());
  // Reading with the pointer type goes through to the target's text.
  EXPECT_EQ(GetValueAnsiString(dst.p(), pt), "target");
  // An owning pointer gives the destination a copy of its own.
  ASSERT_TRUE(CopyValues(dst.p(), own.p(), 1, pt));
  TPSPointerValue d = PSLoad<TPSPointerValue>(dst.p());
  // Two owners of one target would free it twice, hence the separate copy.
  EXPECT_NE(d.Target, copy);
  EXPECT_EQ(d.Owned, kPSOwnedCopy);
  EXPECT_EQ(GetValueAnsiString(dst.p(), pt), "copy");
  // Onto itself it keeps its copy.
  ASSERT_TRUE(CopyValues(own.p(), own.p(), 1, pt));
  // Releasing the destination before copying would destroy the source here, since they are the
  // same slot.
  EXPECT_EQ(PSLoad<TPSPointerValue>(own.p()).Target, copy);
  // Writes go through to the target; a nil target fails every access.
  ASSERT_TRUE(SetValueAnsiString(ref.p(), pt, "changed"));
  EXPECT_EQ(PSSlotAnsi(target.p()), "changed");
  TValue nil(pt);
  // Getters have no way to return a failure and throw; the setters below report it by returning
  // false.
  EXPECT_THROW(GetValueInt(nil.p(), pt), EPSNativeError);
  EXPECT_THROW(GetValueAnsiString(nil.p(), pt), EPSNativeError);
  EXPECT_FALSE(SetValueInt(nil.p(), pt, 1));
  EXPECT_FALSE(SetValueAnsiString(nil.p(), pt, "x"));
}

TEST(PSValues, GettersAndSettersByType) {
  TTestMachine m;
  // True only for this one error text; a call that raises nothing, or something else, gives false.
  auto mismatch = [](auto f) {
    try {
      f();
    } catch (const EPSNativeError& e) {
      return std::string(e.what()) == "Type Mismatch";
    }
    return false;
  };
  TValue v(m.T(tVariant));
  PSSlotTakeVariant(v.p(), VarFromAnsi("A"));
  // The unsigned getter reads a one-character text as its character code and rejects longer text,
  // while GetValueInt parses the text as a number.
  EXPECT_EQ(GetValueUInt(v.p(), v.t()), 65u);
  PSSlotTakeVariant(v.p(), VarFromAnsi("12"));
  EXPECT_TRUE(mismatch([&] { GetValueUInt(v.p(), v.t()); }));
  EXPECT_EQ(GetValueInt(v.p(), v.t()), 12);
  PSSlotTakeVariant(v.p(), VarFromWide(u"\u20AC"));
  EXPECT_EQ(GetValueUInt(v.p(), v.t()), 0x20ACu);

  TValue ch(m.T(tChar));
  PSStore<char>(ch.p(), 'x');
  EXPECT_TRUE(mismatch([&] { GetValueReal(ch.p(), ch.t()); }));
  // An empty text is accepted but leaves the character as it was.
  EXPECT_TRUE(SetValueAnsiString(ch.p(), ch.t(), ""));
  EXPECT_EQ(PSLoad<char>(ch.p()), 'x');
  TValue cur(m.T(tCurrency));
  // Currency is stored as a count of ten-thousandths, so 12345 stands for 1.2345.
  PSStore<int64_t>(cur.p(), 12345);
  EXPECT_EQ(GetValueReal(cur.p(), cur.t()), 1.2345L);
  EXPECT_EQ(GetValueCurrency(cur.p(), cur.t()), 12345);
  TValue s8(m.T(tS8));
  PSStore<int8_t>(s8.p(), -3);
  // The sign is extended to 32 bits before the value is taken as unsigned: -3 becomes 0xFFFFFFFD.
  EXPECT_EQ(GetValueUInt(s8.p(), s8.t()), 0xFFFFFFFDu);
  EXPECT_EQ(GetValueCurrency(s8.p(), s8.t()), -30000);
  TValue u32(m.T(tU32));
  PSStore<uint32_t>(u32.p(), 0xFFFFFFFF);
  EXPECT_EQ(GetValueReal(u32.p(), u32.t()), 4294967295.0L);
  EXPECT_EQ(GetValueInt64(u32.p(), u32.t()), 4294967295LL);
  EXPECT_TRUE(mismatch([&] { GetValueAnsiString(u32.p(), u32.t()); }));

  TValue wc(m.T(tWideChar));
  // A WideChar can be set through the WideString setter but not through the UnicodeString one.
  EXPECT_FALSE(SetValueUnicodeString(wc.p(), wc.t(), u"Z"));
  EXPECT_TRUE(SetValueWideString(wc.p(), wc.t(), u"Z"));
  EXPECT_EQ(PSLoad<char16_t>(wc.p()), u'Z');
  TValue pp(m.T(tProcPtr));
  // Filled with non-null pointers so that the checks below can tell that SetValueInt clears them.
  // A new procedure number must not stay tied to the old instance or code.
  PSStore(pp.p(), TPSProcPtrValue{1, 0, &pp, &pp});
  EXPECT_FALSE(SetValueInt64(pp.p(), pp.t(), 3));
  EXPECT_TRUE(SetValueInt(pp.p(), pp.t(), 4));
  TPSProcPtrValue p = PSLoad<TPSProcPtrValue>(pp.p());
  EXPECT_EQ(p.ProcNo, 4u);
  EXPECT_EQ(p.Instance, nullptr);
  EXPECT_EQ(p.Code, nullptr);
  TValue rec(m.T(tRecInts));
  EXPECT_FALSE(SetValueInt(rec.p(), rec.t(), 1));
  // A null address is refused with false, not dereferenced.
  EXPECT_FALSE(SetValueInt(nullptr, m.T(tS32), 1));
}

TEST(PSValues, SizesOfStructuredTypes) {
  TTestMachine m;
  EXPECT_EQ(m.T(tStatic3Rec6)->Size, 18);
  // Nine elements need a second byte for the last bit.
  EXPECT_EQ(m.T(tSet9)->Size, 2);
  EXPECT_EQ(AsSet(m.T(tSet9))->ByteCount, 2);
  EXPECT_EQ(m.T(tSet256)->Size, 32);
  EXPECT_EQ(m.T(tStatic3S32)->Size, 12);
}

TEST(PSValues, SetHelpersAndPadding) {
  // Element n is bit n % 8 of byte n / 8, so 0x02 in the second byte is element 9.
  uint8_t set[2] = {0x00, 0x02};
  EXPECT_TRUE(SetHasElement(9, set));
  EXPECT_FALSE(SetHasElement(8, set));
  uint8_t a[2] = {0x0F, 0x01}, b[2] = {0x03, 0x01};
  // Asks whether the first set lies within the second: 0x03 is part of 0x0F, but not the other way
  // round.
  EXPECT_TRUE(SetIsSubset(b, a, 2));
  EXPECT_FALSE(SetIsSubset(a, b, 2));
  // The result replaces the first set, and the next steps build on it: 0x0F without 0x03 is 0x0C,
  // the union brings back 0x0F, and the intersection leaves 0x03, equal to b.
  SetDifference(a, b, 2);
  EXPECT_EQ(a[0], 0x0C);
  EXPECT_EQ(a[1], 0x00);
  SetUnion(a, b, 2);
  EXPECT_EQ(a[0], 0x0F);
  SetIntersection(a, b, 2);
  EXPECT_TRUE(SetEquals(a, b, 2));

  // The number is the total width, not the padding to add; text already that long comes back
  // uncut.
  EXPECT_EQ(PadZero("42", 5), "00042");
  EXPECT_EQ(PadRight("abcdef", 4), "abcdef");
  EXPECT_EQ(PadLeft("ab", 4), "  ab");
  EXPECT_EQ(PadRight("ab", 4), "ab  ");
  EXPECT_EQ(PadZeroWide(u"7", 3), u"007");
  EXPECT_EQ(PadLeftWide(u"long", 2), u"long");
}

TEST(PSValues, CodePageConversion) {
  struct Case { std::string ansi; std::u16string wide; };
  // 0x81 has no character in the code page and maps to U+0081, which lets it survive the way back.
  // The NUL case is built with a length, because a plain literal would be empty.
  const Case cases[] = {
      {"abc", u"abc"}, {"\x80", u"\u20AC"}, {"\x81", u"\u0081"}, {"\xE9", u"\u00E9"},
      {"\x9F", u"\u0178"}, {std::string("\0", 1), std::u16string(1, u'\0')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PSAnsiToWide(c.ansi), c.wide);
    EXPECT_EQ(PSWideToAnsi(c.wide), c.ansi);
  }
  // A character outside the code page becomes one question mark, and a surrogate pair counts as
  // one character, so two marks come before the x.
  EXPECT_EQ(PSWideToAnsi(u"\u0100\U0001F600x"), "??x");
}

}  // namespace quarn
