#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/i_system.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "datafiles_fixture.h"

namespace quarn {

namespace {

using test::Le32;
using test::Padded;

class WadWriter : public test::DataFilesTest {};

std::string Bytes(TDMemoryStream& s) { return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size())); }

TEST_F(WadWriter, AnEmptyWadIsItsHeader) {
  TWadWriter w;
  TDMemoryStream out;
  w.SaveToStream(out);
  EXPECT_EQ(Bytes(out), "PWAD" + Le32(0) + Le32(12));
}

TEST_F(WadWriter, TheDirectoryPrecedesTheData) {
  TWadWriter w;
  w.AddData("a", "xyz", 3);
  w.AddSeparator("m");
  w.AddString("B", "pq");
  TDMemoryStream out;
  w.SaveToStream(out);
  const std::string expected = "PWAD" + Le32(3) + Le32(12) +                    //
                               Le32(60) + Le32(3) + Padded("A", 8) +            //
                               Le32(63) + Le32(0) + Padded("M", 8) +            //
                               Le32(63) + Le32(2) + Padded("B", 8) + "xyzpq";
  EXPECT_EQ(Bytes(out), expected);
  EXPECT_EQ(out.Position(), 65);
}

TEST_F(WadWriter, PositionsCountFromTheStreamsStart) {
  TWadWriter w;
  w.AddString("ONE", "1");
  TDMemoryStream out;
  out.Write("pre", 3);
  w.SaveToStream(out);
  EXPECT_EQ(Bytes(out), "prePWAD" + Le32(1) + Le32(15) + Le32(31) + Le32(1) + Padded("ONE", 8) + "1");
}

TEST_F(WadWriter, ANameTooLongStopsTheSaveNotTheAdd) {
  TWadWriter w;
  w.AddString("ninechars", "x");
  TDMemoryStream out;
  EXPECT_THROW(w.SaveToStream(out), TFatalError);
}

TEST_F(WadWriter, AWrittenWadMountsBackTheSame) {
  std::vector<test::lump_t> lumps = {{"playpal", std::string(768, '\x07')}, {"E1M1", ""}, {"things", "t"},
                                     {"EMPTY", ""},  {"BIN", std::string("\0\1\2\3", 4)},  {"things", "again"}};
  TWadWriter w;
  for (const test::lump_t& l : lumps) {
    if (l.name == "E1M1")
      w.AddSeparator(l.name);
    else
      w.AddString(l.name, l.bytes);
  }
  ASSERT_TRUE(w.SaveToFile("built.wad"));
  std::string name = "built.wad";
  std::unique_ptr<TDStream> stream(W_AddFile(name));
  ASSERT_EQ(numlumps, static_cast<int32_t>(lumps.size()));
  for (int32_t i = 0; i < numlumps; ++i) {
    EXPECT_EQ(char8tostring(lumpinfo[static_cast<size_t>(i)].name), UpperCaseAscii(lumps[static_cast<size_t>(i)].name));
    EXPECT_EQ(LumpBytes(i), lumps[static_cast<size_t>(i)].bytes) << i;
  }
  // Clear empties the writer.
  w.Clear();
  ASSERT_TRUE(w.SaveToFile("built.wad"));
  EXPECT_EQ(test::FileBytes("built.wad").size(), 12u);
}

}  // namespace

}  // namespace quarn
