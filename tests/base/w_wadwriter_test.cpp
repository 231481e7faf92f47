/*
 * Checks the WAD writer in its two outputs: a finished WAD saved to a stream or file, and an image
 * that is read like one but makes or inflates lumps on demand. The saved form is first pinned byte
 * by byte, then mounted back through the lump directory. After that it serves as the reference for
 * the image: two writers are filled alike, one is saved, and reads of the other's image must give
 * the same bytes. Counters in the generated lumps' makers show when and for which part they are
 * called.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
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

// Takes the whole buffer by its size, so the stream's current position does not matter and is left
// unchanged.
std::string Bytes(TDMemoryStream& s) { return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size())); }

TEST_F(WadWriter, AnEmptyWadIsItsHeader) {
  TWadWriter w;
  TDMemoryStream out;
  w.SaveToStream(out);
  // The directory offset is 12 even with no lumps, pointing just behind the header.
  EXPECT_EQ(Bytes(out), "PWAD" + Le32(0) + Le32(12));
}

TEST_F(WadWriter, TheDirectoryPrecedesTheData) {
  TWadWriter w;
  w.AddData("a", "xyz", 3);
  w.AddSeparator("m");
  w.AddString("B", "pq");
  TDMemoryStream out;
  w.SaveToStream(out);
  // Three entries of 16 bytes follow the 12-byte header, so data starts at 12 + 48 = 60. A takes
  // 60 to 62; the separator M has length 0 and shares position 63 with B, whose two bytes end the
  // file at 65.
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
  // The WAD begins at 3, so its directory is at 3 + 12 = 15 and its data at 15 + 16 = 31. Offsets
  // are absolute in the stream, not relative to the header.
  EXPECT_EQ(Bytes(out), "prePWAD" + Le32(1) + Le32(15) + Le32(31) + Le32(1) + Padded("ONE", 8) + "1");
}

// The name has nine characters. Adding it is accepted, and the limit of eight is enforced when the
// directory is written.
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
  // The returned stream is held here because the lumps are read from it in the loop below.
  // W_AddFile is called directly, without the list that the mounting of several files uses.
  std::unique_ptr<TDStream> stream(W_AddFile(name));
  ASSERT_EQ(numlumps, static_cast<int32_t>(lumps.size()));
  for (int32_t i = 0; i < numlumps; ++i) {
    // Compared by number and not by name, since "things" occurs twice and both copies have to
    // survive in order.
    EXPECT_EQ(char8tostring(lumpinfo[static_cast<size_t>(i)].name), UpperCaseAscii(lumps[static_cast<size_t>(i)].name));
    EXPECT_EQ(LumpBytes(i), lumps[static_cast<size_t>(i)].bytes) << i;
  }
  // Clear empties the writer.
  w.Clear();
  ASSERT_TRUE(w.SaveToFile("built.wad"));
  EXPECT_EQ(test::FileBytes("built.wad").size(), 12u);
}

// Stored lumps around two generated ones, with a marker and an empty lump
// between them; byte i of generated lump k is 'a' + k + i mod 20. Each
// request is counted and the last one's bytes kept in asked.
void FillForImage(TWadWriter& w, int32_t& calls, std::pair<int32_t, int32_t>* asked = nullptr) {
  w.AddString("FIRST", "stored one");
  for (int32_t k = 0; k < 2; ++k) {
    // k is captured by value, because the maker runs long after the loop has ended. The counter
    // and asked are reached by reference and pointer, so they must outlive the reads of the image.
    w.AddGenerated("GEN" + std::to_string(k), 40 + k, [k, &calls, asked](uint8_t* out, int32_t offset, int32_t count) {
      ++calls;
      if (asked != nullptr) *asked = {offset, count};
      for (int32_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>('a' + k + (offset + i) % 20);
    });
    w.AddSeparator("M" + std::to_string(k));
    w.AddString("EMPTY", "");
  }
  w.AddString("LAST", "tail");
}

TEST_F(WadWriter, AnImageReadsAsTheSavedWadAndMakesLumpsOnlyWhenRead) {
  int32_t calls = 0;
  TWadWriter saved;
  FillForImage(saved, calls);
  TDMemoryStream out;
  saved.SaveToStream(out);
  const std::string want = Bytes(out);
  // Saving makes each of the two generated lumps exactly once, whole.
  ASSERT_EQ(calls, 2);

  // Reads in steps that start and end inside pieces and across them.
  for (const int32_t step : {1, 3, 7, 50, 1000}) {
    calls = 0;
    TWadWriter w;
    FillForImage(w, calls);
    std::unique_ptr<TDStream> image = w.TakeImage();
    EXPECT_EQ(w.LumpCount(), 0);
    EXPECT_EQ(calls, 0) << "nothing made before it is read";
    ASSERT_EQ(image->Size(), static_cast<int32_t>(want.size()));
    std::string got;
    std::vector<char> chunk(static_cast<size_t>(step));
    // Read returns the number of bytes delivered, which is less than the step at the end and then
    // 0. The 1000-byte step takes the whole image in one call.
    for (int32_t n; (n = image->Read(chunk.data(), step)) > 0;) got.append(chunk.data(), static_cast<size_t>(n));
    EXPECT_EQ(got, want) << step;
    EXPECT_EQ(image->Read(chunk.data(), step), 0);
  }

  // The lump directory reads each generated lump whole, once a read.
  calls = 0;
  TWadWriter w;
  FillForImage(w, calls);
  std::unique_ptr<TDStream> image = w.TakeImage();
  // Eight directory entries follow the header, then the 10 bytes of FIRST: 12 + 128 + 10 = 150,
  // where GEN0 starts.
  const int32_t generated = 12 + 16 * 8 + 10;
  image->Seek(generated, sFromBeginning);
  std::string lump(40, '\0');
  EXPECT_EQ(image->Read(lump.data(), 40), 40);
  EXPECT_EQ(lump, want.substr(static_cast<size_t>(generated), 40));
  EXPECT_EQ(calls, 1);
  // GEN0 covers 150 to 189. The marker and the empty lump behind it take no bytes, so GEN1 begins
  // directly at 190.
  EXPECT_TRUE(W_IsGeneratedInImage(image.get(), generated + 39));
  EXPECT_FALSE(W_IsGeneratedInImage(image.get(), generated - 1)) << "the stored lump before it";
  EXPECT_TRUE(W_IsGeneratedInImage(image.get(), generated + 40)) << "the next generated lump";
  EXPECT_FALSE(W_IsGeneratedInImage(image.get(), image->Size() - 1)) << "the stored lump at the end";
  EXPECT_FALSE(W_IsGeneratedInImage(image.get(), image->Size())) << "past the end";
  EXPECT_FALSE(W_IsGeneratedInImage(&out, generated)) << "a WAD in memory is no image";
  // With sFromEnd the offset counts back from the end, so 4 lands on the start of "tail". The
  // request for 40 bytes is then cut to the 4 that are left.
  EXPECT_EQ(image->Seek(4, sFromEnd), static_cast<int32_t>(want.size()) - 4);
  EXPECT_EQ(image->Read(lump.data(), 40), 4);
  EXPECT_EQ(lump.substr(0, 4), "tail");
  EXPECT_EQ(image->Write("x", 1), 0) << "an image is read-only";

  // A part of a generated lump asks its maker for that part alone; a read
  // that runs on into the next generated lump asks each for its share.
  std::pair<int32_t, int32_t> asked{-1, -1};
  TWadWriter parts;
  FillForImage(parts, calls, &asked);
  image = parts.TakeImage();
  for (const auto& [offset, count] : {std::pair{7, 1}, std::pair{13, 20}, std::pair{0, 40}, std::pair{39, 1}}) {
    calls = 0;
    image->Seek(generated + offset, sFromBeginning);
    std::string part(static_cast<size_t>(count), '\0');
    EXPECT_EQ(image->Read(part.data(), count), count);
    EXPECT_EQ(part, want.substr(static_cast<size_t>(generated + offset), static_cast<size_t>(count)));
    EXPECT_EQ(calls, 1) << offset;
    // The maker sees offsets within its own lump: position 157 of the image arrives as 7.
    EXPECT_EQ(asked, std::pair(offset, count));
  }
  calls = 0;
  // Starting at byte 30 of the 40-byte GEN0, the read takes its last 10 bytes and then 20 from
  // GEN1. asked keeps the later request.
  image->Seek(generated + 30, sFromBeginning);
  std::string across(30, '\0');
  EXPECT_EQ(image->Read(across.data(), 30), 30);
  EXPECT_EQ(across, want.substr(static_cast<size_t>(generated + 30), 30));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(asked, std::pair(0, 20)) << "the second lump's first twenty bytes";
}

TEST_F(WadWriter, AnImageHoldsLargeStoredLumpsDeflatedAndReadsThemBackTheSame) {
  // Large lumps that deflate well (a picture's runs), one that does not
  // (noise), small ones between them, a generated one and a marker.
  std::vector<uint8_t> runs(20000), noise(9000), more(6000), small(100);
  for (size_t i = 0; i < runs.size(); ++i) runs[i] = static_cast<uint8_t>((i / 37) % 5);
  uint32_t seed = 12345;
  // Uses the top byte of each generator step, giving data with no runs for deflate to shorten.
  for (uint8_t& b : noise) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  for (size_t i = 0; i < more.size(); ++i) more[i] = static_cast<uint8_t>(i % 3 == 0 ? i : 7);
  for (size_t i = 0; i < small.size(); ++i) small[i] = static_cast<uint8_t>(i);
  // Both writers are filled by the same function, so any difference between the image and the
  // saved WAD comes from the image.
  const auto fill = [&](TWadWriter& w) {
    w.AddData("RUNS", runs.data(), static_cast<int32_t>(runs.size()));
    w.AddData("SMALL1", small.data(), static_cast<int32_t>(small.size()));
    w.AddData("NOISE", noise.data(), static_cast<int32_t>(noise.size()));
    w.AddSeparator("MARK");
    w.AddData("MORE", more.data(), static_cast<int32_t>(more.size()));
    w.AddData("RUNS2", runs.data(), static_cast<int32_t>(runs.size()));
    w.AddGenerated("MADE", 50, [](uint8_t* out, int32_t offset, int32_t count) {
      for (int32_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(offset + i + 1);
    });
    w.AddData("SMALL2", small.data(), static_cast<int32_t>(small.size()));
  };
  TWadWriter saved;
  fill(saved);
  TDMemoryStream out;
  saved.SaveToStream(out);
  const std::string want = Bytes(out);

  TWadWriter w;
  fill(w);
  std::unique_ptr<TDStream> image = w.TakeImage();
  // What must be held as it is: header and directory 140, the noise 9000 and the two small lumps
  // 200, together 9340. RUNS, RUNS2 and MORE add up to the 46000 bytes that may take less than
  // 4000 once deflated.
  const int64_t plain = 12 + 16 * 8 + static_cast<int64_t>(noise.size()) + 2 * static_cast<int64_t>(small.size());
  EXPECT_GT(W_ImageHeldBytes(image.get()), plain) << "the deflated lumps are held too";
  EXPECT_LT(W_ImageHeldBytes(image.get()), plain + 4000) << "and take far less than their 46 000 bytes";
  EXPECT_EQ(W_ImageHeldBytes(&out), -1);
  // The WAD is 55390 bytes long, so the largest step crosses all lumps in one read, while the
  // smallest resumes inside a deflated lump again and again.
  for (const int32_t step : {1, 7, 4096, 100000}) {
    image->Seek(0, sFromBeginning);
    std::string got;
    std::vector<char> chunk(static_cast<size_t>(step));
    for (int32_t n; (n = image->Read(chunk.data(), step)) > 0;) got.append(chunk.data(), static_cast<size_t>(n));
    EXPECT_EQ(got, want) << step;
  }
  // Parts read out of order, inside one deflated lump and across several.
  uint32_t r = 99;
  for (int32_t i = 0; i < 300; ++i) {
    r = r * 1103515245u + 12345u;
    const int32_t at = static_cast<int32_t>((r >> 8) % want.size());
    // Between 1 and 9000 bytes, cut off at the end of the WAD, so a full count can be demanded.
    // Many of these reads start in the middle of a deflated lump, which then has to yield bytes
    // from that point on.
    const int32_t count = std::min<int32_t>(static_cast<int32_t>((r >> 3) % 9000) + 1, static_cast<int32_t>(want.size()) - at);
    image->Seek(at, sFromBeginning);
    std::string part(static_cast<size_t>(count), '\0');
    ASSERT_EQ(image->Read(part.data(), count), count);
    ASSERT_EQ(part, want.substr(static_cast<size_t>(at), static_cast<size_t>(count))) << at << " " << count;
  }
  // Position 145 is the sixth byte of RUNS, the first lump's data starting at 140.
  EXPECT_FALSE(W_IsGeneratedInImage(image.get(), 12 + 16 * 8 + 5)) << "a deflated lump is stored, not made";
}

}  // namespace

}  // namespace quarn
