/*
 * Checks the archive reader by comparing what it returns with what the unzip tool extracts from
 * the same archive. WriteSources lays down the source files, command line tools pack them in
 * several ways, and ExpectMembersAsUnzipGives goes through the result member by member. The later
 * tests damage a packed archive at offsets found through MemberOffset, then look at the printed
 * warnings and at the members still listed. Warnings gather in the text behind test::Printed(), so
 * tests that expect one clear that text before opening the archive.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/w_zip.h"
#include "datafiles_fixture.h"

namespace quarn {

namespace {

using test::FileBytes;
using test::RunTool;

class ZipReader : public test::DataFilesTest {
 protected:
  // Some files of mixed kinds: text that deflates well, bytes that do not,
  // an empty file and one in a folder.
  void WriteSources() {
    std::string text;
    for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + " of the track notes\r\n";
    std::string noise;
    // The fixed seed makes the same bytes on every run. The product wraps modulo 2^32 and the top
    // byte is kept: the first step gives 7 * 1664525 + 1013904223 = 1025555898, whose top byte is
    // 61.
    uint32_t seed = 7;
    for (int i = 0; i < 5000; ++i) noise += static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
    folder_.WriteFile("src/notes.txt", text);
    folder_.WriteFile("src/noise.bin", noise);
    folder_.WriteFile("src/empty.dat", "");
    // The hex escape ends at P, which is no hex digit, so the content starts with the single byte
    // 0x89 followed by the letters PNG.
    folder_.WriteFile("src/textures/wall.png", "\x89PNG not really a picture");
  }

  // Every member read by the reader equals what unzip -p gives for it.
  void ExpectMembersAsUnzipGives(const std::string& archive) {
    TZipFile zip(archive);
    // The counter gives each call its own output folder, so members unpacked from an earlier
    // archive cannot be compared by mistake.
    const std::string out = "unzipped_" + std::to_string(checked_++);
    const int32_t count = test::UnzipEachMember(archive, out);
    ASSERT_GT(count, 0) << archive;
    // The loop below uses unzip's count as the bound for the reader's indices, so both counts must
    // agree before it starts.
    ASSERT_EQ(zip.FileCount(), count) << archive;
    for (int32_t i = 0; i < count; ++i) {
      std::unique_ptr<uint8_t[]> data;
      // Starting at -1 keeps an unset size from passing as the correct size of an empty member.
      int32_t size = -1;
      ASSERT_TRUE(zip.ReadByIndex(i, data, size)) << archive << " member " << zip.GetFileName(i);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.get()), static_cast<size_t>(size)),
                FileBytes(out + "/" + std::to_string(i)))
          << archive << " member " << zip.GetFileName(i);
    }
    // Reading a sound archive must print no message of the reader at all, even when every member
    // matched.
    EXPECT_FALSE(PrintedHas("TZipFile")) << Printed();
  }

  static std::string Printed() { return test::Printed(); }
  int checked_ = 0;
};

TEST_F(ZipReader, InfoZipArchivesReadAsUnzipReadsThem) {
  WriteSources();
  // Packing from inside src keeps that folder out of the member names. -0 stores the data as it
  // is, while -9 asks for the strongest compression.
  ASSERT_EQ(RunTool("cd src && zip -q -X -0 -r ../stored.zip . && zip -q -X -9 -r ../deflated.pk3 ."), 0);
  // Written to a pipe, zip leaves the sizes to data descriptors.
  ASSERT_EQ(RunTool("cd src && zip -q -X -r - . | cat > ../streamed.zip"), 0);
  // A failed ASSERT inside the helper returns from the helper alone, so the remaining archives are
  // still checked.
  for (const char* archive : {"stored.zip", "deflated.pk3", "streamed.zip"}) ExpectMembersAsUnzipGives(archive);
}

// A pipe cannot seek, so Python's zipfile cannot go back and fill in sizes after writing a member.
// Unlike the streamed Info-ZIP archive, this one also has stored members with descriptors, whose
// data carries no end mark of its own.
TEST_F(ZipReader, PythonArchivesWrittenToAPipeReadAsUnzipReadsThem) {
  WriteSources();
  folder_.WriteFile("make.py",
                    "import sys, zipfile\n"
                    "z = zipfile.ZipFile(sys.stdout.buffer, 'w')\n"
                    "for name, method in (('notes.txt', zipfile.ZIP_DEFLATED), ('noise.bin', zipfile.ZIP_STORED),\n"
                    "                     ('empty.dat', zipfile.ZIP_DEFLATED), ('textures/wall.png', zipfile.ZIP_STORED)):\n"
                    "    with open('src/' + name, 'rb') as f:\n"
                    "        z.writestr(zipfile.ZipInfo(name), f.read(), compress_type=method)\n"
                    "z.close()\n");
  ASSERT_EQ(RunTool("python3 make.py | cat > piped.zip"), 0);
  // The local headers really leave their sizes to the descriptors.
  const std::string bytes = FileBytes("piped.zip");
  // A local header has 30 fixed bytes, so this makes the offsets read below valid.
  ASSERT_GE(bytes.size(), 30u);
  // Offset 6 holds the low byte of the flags; bit 3, value 8, says that the sizes follow the data.
  EXPECT_NE(bytes[6] & 8, 0);
  // The compressed size at offset 18 and the uncompressed size at offset 22 take four bytes each.
  EXPECT_EQ(bytes.substr(18, 8), std::string(8, '\0'));
  ExpectMembersAsUnzipGives("piped.zip");
}

TEST_F(ZipReader, ArchivesThatADebianPackageShipsReadAsUnzipReadsThem) {
  // Generic test archives of the Python test suite package: a deflated one
  // with a cp437 member name and a stored one with folders.
  std::vector<std::string> found;
  for (const char* pattern : {"zip_cp437_header.zip", "test_importlib/zipdata01/ziptestdata.zip"}) {
    for (const auto& dir : std::filesystem::directory_iterator("/usr/lib")) {
      const std::filesystem::path p = dir.path() / "test" / pattern;
      // rfind with start position 0 can match at the very beginning only, which makes it a prefix
      // test.
      if (dir.path().filename().string().rfind("python3", 0) == 0 && std::filesystem::exists(p)) {
        found.push_back(p.string());
        // One hit per pattern is enough. Without the break, two installed Python versions could
        // add the same archive twice and upset the count of 2 below.
        break;
      }
    }
  }
  ASSERT_EQ(found.size(), 2u) << "the Debian package libpython3.11-testsuite is not installed";
  for (const std::string& archive : found) ExpectMembersAsUnzipGives(archive);
}

TEST_F(ZipReader, NamesAreUpperCaseWithBackslashes) {
  WriteSources();
  ASSERT_EQ(RunTool("cd src && zip -q -X -r ../names.zip notes.txt textures/wall.png"), 0);
  TZipFile zip("names.zip");
  ASSERT_EQ(zip.FileCount(), 2);
  EXPECT_EQ(zip.GetFileName(0), "NOTES.TXT");
  EXPECT_EQ(zip.GetFileName(1), "TEXTURES\\WALL.PNG");
  // With two members, index 2 is the first one past the end and yields an empty name.
  EXPECT_EQ(zip.GetFileName(2), "");
  std::unique_ptr<uint8_t[]> data;
  int32_t size = 0;
  // Lookup ignores case and takes either kind of slash, but it needs the whole path: plain
  // wall.png is not found further down.
  for (const char* name : {"textures/wall.png", "TEXTURES\\Wall.Png"}) {
    ASSERT_TRUE(zip.ReadByName(name, data, size)) << name;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.get()), static_cast<size_t>(size)),
              FileBytes("src/textures/wall.png"));
  }
  EXPECT_FALSE(zip.ReadByName("wall.png", data, size));
  EXPECT_FALSE(zip.ReadByIndex(-1, data, size));
  EXPECT_FALSE(zip.ReadByIndex(zip.FileCount(), data, size));
  // A missing archive has no members.
  TZipFile none("missing.zip");
  EXPECT_EQ(none.FileCount(), 0);
}

// A member's local header offset in an archive of Info-ZIP with no extras.
size_t MemberOffset(const std::string& bytes, int32_t index) {
  size_t at = 0;
  for (int32_t i = 0; i < index; ++i) {
    // The casts to uint8_t matter where char is signed: a byte such as 0x90 would otherwise extend
    // to a negative value and spoil the sum.
    const auto u16 = [&](size_t p) { return static_cast<size_t>(static_cast<uint8_t>(bytes[p]) | (static_cast<uint8_t>(bytes[p + 1]) << 8)); };
    const auto u32 = [&](size_t p) { return u16(p) | (u16(p + 2) << 16); };
    at += 30 + u16(at + 26) + u16(at + 28) + u32(at + 18);
  }
  return at;
}

TEST_F(ZipReader, DamagedMembersAreLeftOutWithAWarningNamingTheArchive) {
  WriteSources();
  // The members are packed in the order named, so noise.bin is index 1 and empty.dat index 2.
  ASSERT_EQ(RunTool("cd src && zip -q -X -9 ../good.zip notes.txt noise.bin empty.dat"), 0);
  const std::string good = FileBytes("good.zip");
  const size_t second = MemberOffset(good, 1);
  const size_t third = MemberOffset(good, 2);
  struct Case {
    const char* what;
    std::string bytes;
    const char* warning;
    std::vector<std::string> members;  // what is still listed
  };
  std::string othermethod = good;
  // Offset 8 is the low byte of the method. These edits touch the local header alone, while the
  // central directory keeps the old values, so the expected warnings depend on the reader looking
  // at local headers.
  othermethod[second + 8] = 12;  // bzip2
  std::string encrypted = good;
  // Bit 0 of the flags marks an encrypted member.
  encrypted[second + 6] = static_cast<char>(encrypted[second + 6] | 1);
  std::string lying = good;
  lying.replace(second + 22, 4, test::Le32(0x7FFFFF00));  // uncompressed size far beyond deflate's reach
  // The first three cases cut away the central directory along with the tail, yet the members
  // before the cut must still be listed. At third + 33 the 30 byte header is whole but just 3 of
  // the 9 name bytes remain. In the last three cases the reader must step over the bad member and
  // go on to the next.
  const Case cases[] = {
      {"cut inside the second member", good.substr(0, second + 100), "member NOISE.BIN reaches past the end",
       {"NOTES.TXT"}},
      {"cut inside the third header", good.substr(0, third + 20), "is cut short in the header of member 2",
       {"NOTES.TXT", "NOISE.BIN"}},
      {"cut inside the third name", good.substr(0, third + 33), "is cut short in the header of member 2",
       {"NOTES.TXT", "NOISE.BIN"}},
      {"another method", othermethod, "member NOISE.BIN uses compression method 12, skipped",
       {"NOTES.TXT", "EMPTY.DAT"}},
      {"encrypted", encrypted, "member NOISE.BIN is encrypted, skipped", {"NOTES.TXT", "EMPTY.DAT"}},
      {"lying sizes", lying, "member NOISE.BIN has damaged sizes, skipped", {"NOTES.TXT", "EMPTY.DAT"}},
  };
  for (const Case& c : cases) {
    // Without clearing, a warning left by the previous case could satisfy the check below.
    test::Printed().clear();
    folder_.WriteFile("damaged.zip", c.bytes);
    TZipFile zip("damaged.zip");
    EXPECT_TRUE(PrintedHas(std::string("TZipFile::Load(): damaged.zip")) && PrintedHas(c.warning))
        << c.what << "\n" << test::Printed();
    std::vector<std::string> names;
    for (int32_t i = 0; i < zip.FileCount(); ++i) names.push_back(zip.GetFileName(i));
    EXPECT_EQ(names, c.members) << c.what;
    std::unique_ptr<uint8_t[]> data;
    int32_t size = 0;
    // notes.txt lies before the damage in every case, so it must still read in full.
    ASSERT_TRUE(zip.ReadByIndex(0, data, size)) << c.what;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.get()), static_cast<size_t>(size)),
              FileBytes("src/notes.txt"));
  }
}

TEST_F(ZipReader, ADamagedStreamOrCrcIsAWarningNotARead) {
  WriteSources();
  ASSERT_EQ(RunTool("cd src && zip -q -X -9 ../d.zip notes.txt && zip -q -X -0 ../s.zip noise.bin"), 0);
  struct Case {
    const char* archive;
    size_t at;  // a byte of the member's data, counted from its end
    const char* what;
  };
  for (const Case& c : {Case{"d.zip", 400, "deflate data"}, Case{"d.zip", 0, "deflate data"}, Case{"s.zip", 100, "stored data"}}) {
    std::string bytes = FileBytes(c.archive);
    // With a single member, index 1 is where its data ends and the central directory begins.
    const size_t dataend = MemberOffset(bytes, 1);
    // An offset of 0 hits the last data byte and 100 the 101st from the end. XOR with a nonzero
    // value is sure to change the byte.
    bytes[dataend - 1 - c.at] = static_cast<char>(bytes[dataend - 1 - c.at] ^ 0x5A);
    folder_.WriteFile("broken.zip", bytes);
    test::Printed().clear();
    TZipFile zip("broken.zip");
    // Opening still lists the member, because damage inside the data comes to light when it is
    // read.
    ASSERT_EQ(zip.FileCount(), 1) << c.what;
    std::unique_ptr<uint8_t[]> data;
    int32_t size = 0;
    EXPECT_FALSE(zip.ReadByIndex(0, data, size)) << c.what;
    EXPECT_TRUE(PrintedHas("TZipFile::ReadByIndex(): broken.zip: member ")) << c.what;
  }
}

TEST_F(ZipReader, RawInflateReportsTheEndOfTheStream) {
  // "hello" deflated raw in one fixed block.
  const uint8_t packed[] = {0xCB, 0x48, 0xCD, 0xC9, 0xC9, 0x07, 0x00};
  // The buffer fits the five letters exactly and holds no terminator, so the string below is built
  // with a length.
  char out[5];
  int32_t produced = 0;
  EXPECT_EQ(ZDecompress2(packed, 7, out, 5, produced), 1);
  EXPECT_EQ(produced, 5);
  EXPECT_EQ(std::string(out, 5), "hello");
  // A destination too small for the stream is no complete read.
  EXPECT_NE(ZDecompress2(packed, 7, out, 4, produced), 1);
  // Garbage is a negative code.
  const uint8_t junk[] = {0xFF, 0xFF, 0xFF, 0xFF};
  // The low three bits of 0xFF mean a final block of type 3, which deflate reserves, so decoding
  // fails on the first byte.
  EXPECT_LT(ZDecompress2(junk, 4, out, 5, produced), 0);
}

}  // namespace

}  // namespace quarn
