/*
 * Checks TGA reading, TGA writing and the TGA-to-JPEG copy against pictures whose pixels can be
 * computed from their coordinates. Colour gives the expected pixel and MakeTGA builds a file's
 * bytes from it, so decoded pixels are compared with Colour again and no stored pictures are
 * needed. Load passes such bytes through a memory stream to LoadTGA, while saved files and JPEG
 * copies go to netpbm tools for a second opinion. The fixture collects printed text, which the
 * refusal tests search for the reason.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "opengl/pictures_fixture.h"
#include "screens/m_tga.h"
#include "support/test_support.h"
#include "support/saved_value.h"

namespace quarn {

namespace {

namespace fs = std::filesystem;

// The colour 0x00RRGGBB of (x, y) in the test pictures: different in every
// 8 x 8 block, top and bottom apart, so that a JPEG keeps it closely.
uint32_t Colour(int32_t x, int32_t y) {
  // Unsigned, so that large block numbers wrap cleanly under the masks. The palette below reaches
  // bx 31, where blue is 200 - 341 = -141, which becomes 115.
  const uint32_t bx = static_cast<uint32_t>(x / 8), by = static_cast<uint32_t>(y / 8);
  return ((40 + 23 * bx) & 255) << 16 | ((30 + 41 * by) & 255) << 8 | ((200 - 11 * bx - 7 * by) & 255);
}

// A TGA file: header, ID field, rows as the descriptor orders them.
std::string MakeTGA(int32_t width, int32_t height, int32_t depth, uint8_t descriptor, int32_t idlength = 0) {
  std::string b(18, '\0');
  b[0] = static_cast<char>(idlength);
  b[2] = 2;
  b[12] = static_cast<char>(width & 255);
  b[13] = static_cast<char>(width >> 8);
  b[14] = static_cast<char>(height & 255);
  b[15] = static_cast<char>(height >> 8);
  b[16] = static_cast<char>(depth);
  b[17] = static_cast<char>(descriptor);
  // The filler is not zero, so a reader that failed to skip the ID field would take it for pixels
  // and the colours would not match.
  b += std::string(static_cast<size_t>(idlength), 'I');
  const bool topdown = (descriptor & 0x20) != 0;
  for (int32_t r = 0; r < height; ++r) {
    // Row r of the file holds picture row y. Without bit 0x20 the file starts at the bottom: with
    // height 21, r 0 is y 20.
    const int32_t y = topdown ? r : height - 1 - r;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t c = Colour(x, y);
      b += static_cast<char>(c & 255);
      b += static_cast<char>((c >> 8) & 255);
      b += static_cast<char>((c >> 16) & 255);
      // The fourth byte changes with x, so a test can tell that it came from the right pixel: x 5
      // gives 0x85.
      if (depth == 32) b += static_cast<char>(0x80 + (x & 15));
    }
  }
  return b;
}

bool Load(TTGABitmap& bitmap, const std::string& bytes, const std::string& name = "pic.tga") {
  TDMemoryStream stream;
  stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Back to the start, so that LoadTGA begins at the first header byte and not behind the bytes
  // just written.
  stream.Seek(0, sFromBeginning);
  return bitmap.LoadTGA(stream, name);
}

// For 24 and 32 bits, where a pixel starts with blue, green, red. An 8-bit bitmap holds palette
// indexes and must not be read this way.
uint32_t BitmapColour(const TTGABitmap& b, int32_t x, int32_t y) {
  const uint8_t* p = b.ScanLine(y) + x * (b.Bits() / 8);
  return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

class TGA : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CapturedText().clear();
    OutputHook = [](const std::string& text) { test::CapturedText() += text; };
  }
  // Built before SetUp runs, so it takes the hook as it was before the capture replaced it.
  TSavedValue<TOutputHook> output_{OutputHook};
  test::TTempFolder folder_;
};

}  // namespace

TEST_F(TGA, LoadsBothDepthsBothWaysUpPastTheIDField) {
  struct Case {
    int32_t depth;
    uint8_t descriptor;
    int32_t idlength;
  };
  // A width of 37 makes rows of 111 bytes at 24 bits, not a multiple of 4, so a mistaken row
  // padding would shift the colours. Descriptor 0x28 at 24 bits shows that the depth comes from
  // byte 16, not from the descriptor's low bits.
  const Case cases[] = {{24, 0, 0}, {32, 0, 0}, {24, 0x28, 0}, {32, 0x28, 7}, {24, 0x20, 255}};
  for (const Case& c : cases) {
    TTGABitmap b;
    ASSERT_TRUE(Load(b, MakeTGA(37, 21, c.depth, c.descriptor, c.idlength))) << c.depth << " " << int{c.descriptor};
    // The size has to be right before the loops below read 37 x 21 pixels, or they could run
    // outside the bitmap.
    ASSERT_EQ(b.Width(), 37);
    ASSERT_EQ(b.Height(), 21);
    EXPECT_EQ(b.Bits(), c.depth);
    bool same = true;
    for (int32_t y = 0; y < 21; ++y)
      for (int32_t x = 0; x < 37; ++x) same = same && BitmapColour(b, x, y) == Colour(x, y);
    EXPECT_TRUE(same) << c.depth << " " << int{c.descriptor} << " id " << c.idlength;
    if (c.depth == 32) {
      EXPECT_EQ(b.ScanLine(3)[5 * 4 + 3], 0x85);
    }
  }
}

TEST_F(TGA, RefusesWhatItCannotReadNamingTheFile) {
  const std::string good = MakeTGA(16, 8, 24, 0);
  // Changes a copy, so good stays intact and the result can be altered further with replace.
  auto with = [&good](size_t at, char value) {
    std::string b = good;
    b[at] = value;
    return b;
  };
  // A bare header claiming 65535 x 65535: at 3 bytes a pixel that is 12884508675 bytes, more than
  // 32 bits can hold, with just 1024 behind it.
  std::string huge = good.substr(0, 18);
  huge[12] = huge[13] = huge[14] = huge[15] = '\xFF';
  huge += std::string(1024, '\0');
  std::string zero = with(12, 0);
  zero[13] = 0;
  struct Case {
    const char* what;
    std::string bytes;
    const char* text;
  };
  // The table keeps pointers into this string, so it must outlive the cases.
  const std::string only = "Only 24 and 32bit TGA Images supported.";
  // Entries with two faults pin down which check answers first: run-length at 16 bits gets the
  // depth text. The cut ID field claims 40 bytes and has 12.
  const Case cases[] = {
      // The checks come in this order: type, colour map, depth, run-length.
      {"type 1", with(2, 1), only.c_str()},
      {"type 1 colour-mapped", with(1, 1).replace(2, 1, 1, '\1'), only.c_str()},
      {"colour-mapped", with(1, 1), "Colormapped TGA images not supported."},
      {"colour-mapped 16 bits", with(1, 1).replace(16, 1, 1, '\x10'), "Colormapped TGA images not supported."},
      {"16 bits", with(16, 16), only.c_str()},
      {"run-length 16 bits", with(16, 16).replace(2, 1, 1, '\x0A'), only.c_str()},
      {"run-length", with(2, 10), "Only standard 24, 32 bit TGA Images supported."},
      {"cut in the header", good.substr(0, 17), "Couldn't load TGA Image."},
      {"cut in the ID field", with(0, 40).substr(0, 30), "Couldn't load TGA Image."},
      {"cut in the rows", good.substr(0, good.size() - 1), "Couldn't load TGA Image."},
      {"0 wide", with(12, 0), "Couldn't load TGA Image."},
      {"0 x 0", zero, "Couldn't load TGA Image."},
      {"65535 x 65535 in 1 KB", huge, "Couldn't load TGA Image."},
  };
  for (const Case& c : cases) {
    TTGABitmap b;
    // A size and depth that none of the files claims, so a refused load that touched the bitmap
    // would show.
    b.SetSize(3, 2, 32);
    // Emptied for each case, or the text of an earlier refusal could satisfy this one.
    test::CapturedText().clear();
    EXPECT_FALSE(Load(b, c.bytes, "shots/bad.tga")) << c.what;
    const std::string& printed = test::CapturedText();
    EXPECT_NE(printed.find("I_Warning"), std::string::npos) << c.what;
    EXPECT_NE(printed.find("shots/bad.tga"), std::string::npos) << c.what << ": " << printed;
    EXPECT_NE(printed.find(c.text), std::string::npos) << c.what << ": " << printed;
    // The bitmap keeps what it held.
    EXPECT_EQ(b.Width(), 3) << c.what;
    EXPECT_EQ(b.Bits(), 32) << c.what;
  }
}

TEST_F(TGA, SavedFilesReadBackThroughTgatoppm) {
  if (!test::HaveProgram("tgatoppm")) GTEST_SKIP() << "tgatoppm is not installed";
  struct Case {
    int32_t bits;
    int32_t wantdepth;
  };
  const Case cases[] = {{8, 24}, {24, 24}, {32, 32}};
  for (const Case& c : cases) {
    TTGABitmap b;
    b.SetSize(33, 17, c.bits);
    // Index i becomes block (i % 32, i / 32): index 35 is block (3, 1), red 109, green 71, blue
    // 160.
    for (int32_t i = 0; i < 256; ++i) b.palette[i] = Colour(i % 32 * 8, i / 32 * 8);
    for (int32_t y = 0; y < 17; ++y)
      for (int32_t x = 0; x < 33; ++x) {
        uint8_t* p = b.ScanLine(y);
        if (c.bits == 8) {
          p[x] = static_cast<uint8_t>((x + 3 * y) & 255);
          continue;
        }
        const uint32_t colour = Colour(x, y);
        uint8_t* q = p + x * (c.bits / 8);
        q[0] = colour & 255;
        q[1] = (colour >> 8) & 255;
        q[2] = (colour >> 16) & 255;
        if (c.bits == 32) q[3] = 255;
      }
    {
      // The inner block ends the life of out, so the file is closed before it is read back.
      TFile out("saved.tga", fCreate);
      ASSERT_TRUE(out.IsOpen());
      ASSERT_TRUE(b.SaveTGA(out));
    }
    const std::string bytes = folder_.ReadFile("saved.tga");
    ASSERT_GE(bytes.size(), 18u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[16]), c.wantdepth) << c.bits;
    EXPECT_EQ(bytes[17], 0) << c.bits;
    // Header and pixels with nothing between or after: 1701 bytes at 24 bits, 2262 at 32. The
    // 8-bit bitmap is written as 24-bit colours, without its palette.
    EXPECT_EQ(bytes.size(), 18u + 33u * 17u * (c.wantdepth / 8)) << c.bits;
    ASSERT_TRUE(test::RunTool({"tgatoppm", "saved.tga"}, "saved.ppm")) << c.bits;
    const test::pnm_t pic = test::ReadPNM("saved.ppm");
    ASSERT_EQ(pic.width, 33);
    ASSERT_EQ(pic.height, 17);
    bool same = true;
    for (int32_t y = 0; y < 17; ++y)
      for (int32_t x = 0; x < 33; ++x) {
        const uint32_t want = c.bits == 8 ? b.palette[(x + 3 * y) & 255] : Colour(x, y);
        same = same && pic.Colour(x, y) == want;
      }
    EXPECT_TRUE(same) << c.bits;
    // And our own reader agrees.
    TTGABitmap back;
    ASSERT_TRUE(Load(back, bytes));
    // Row 16 is the bottom one. Read upside down, the 8-bit case would give palette entry 5
    // instead of 53.
    EXPECT_EQ(BitmapColour(back, 5, 16), c.bits == 8 ? b.palette[(5 + 48) & 255] : Colour(5, 16));
  }
}

TEST_F(TGA, JPEGCopiesDecodeThroughJpegtopnmTheRightWayUp) {
  if (!test::HaveProgram("jpegtopnm")) GTEST_SKIP() << "jpegtopnm is not installed";
  // A screenshot's TGA (32 bits, bottom-up) and a top-down 24-bit one.
  folder_.WriteFile("shot.tga", MakeTGA(64, 40, 32, 0));
  folder_.WriteFile("top.tga", MakeTGA(64, 40, 24, 0x28, 3));
  for (const char* name : {"shot", "top"}) {
    const std::string tga = std::string(name) + ".tga", jpg = std::string(name) + ".jpg";
    ASSERT_TRUE(M_SaveTGAAsJPEG(tga, jpg, 100)) << name;
    ASSERT_TRUE(test::RunTool({"jpegtopnm", jpg}, "out.ppm")) << name;
    const test::pnm_t pic = test::ReadPNM("out.ppm");
    ASSERT_EQ(pic.width, 64) << name;
    ASSERT_EQ(pic.height, 40) << name;
    int32_t worst = 0;
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 64; ++x)
        for (int32_t shift = 0; shift <= 16; shift += 8)
          worst = std::max(worst, std::abs(static_cast<int32_t>((pic.Colour(x, y) >> shift) & 255) -
                                           static_cast<int32_t>((Colour(x, y) >> shift) & 255)));
    // 64 x 40 is 8 by 5 whole blocks, so colour edges fall on JPEG block edges and the loss stays
    // small. A flipped picture would be far off: green is 30 in the top row and 194 in the bottom
    // one.
    EXPECT_LE(worst, 4) << name;
  }
}

TEST_F(TGA, AJPEGCopyFailsWithoutATGAOrAPlaceToWrite) {
  folder_.WriteFile("shot.tga", MakeTGA(16, 16, 32, 0));
  folder_.WriteFile("rle.tga", MakeTGA(16, 16, 32, 0).replace(2, 1, 1, '\x0A'));
  fs::create_directory("locked");
  // Search permission stays, because fs::exists below must look inside the folder and would throw
  // if it could not.
  fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
  const bool lockable = ::access("locked", W_OK) != 0;  // not when run as root
  struct Case {
    const char* tga;
    const char* jpeg;
    const char* printed;
  };
  const Case cases[] = {
      {"missing.tga", "a.jpg", "missing.tga"},
      {"rle.tga", "b.jpg", "Only standard 24, 32 bit TGA Images supported."},
      {"shot.tga", "nofolder/c.jpg", ""},
      {"shot.tga", lockable ? "locked/d.jpg" : "nofolder/d.jpg", ""},
  };
  for (const Case& c : cases) {
    test::CapturedText().clear();
    EXPECT_FALSE(M_SaveTGAAsJPEG(c.tga, c.jpeg, 100)) << c.tga << " " << c.jpeg;
    EXPECT_FALSE(fs::exists(c.jpeg)) << c.jpeg;
    EXPECT_NE(test::CapturedText().find(c.printed), std::string::npos) << c.tga << ": " << test::CapturedText();
  }
  // Gives write permission back, without which nothing inside could be deleted. The loop uses
  // EXPECT, so a failed case still gets here.
  fs::permissions("locked", fs::perms::owner_all);
}

}  // namespace quarn
