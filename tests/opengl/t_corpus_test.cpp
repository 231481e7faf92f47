// The corpus: pictures written as PNM/PAM, turned into every format by
// netpbm, ImageMagick and cjpeg, found through the external-picture search
// and compared pixel by pixel with what an independent decoder (netpbm's
// readers, djpeg, ImageMagick) makes of the same file, after this engine's
// own rules (black and key colours of PNG, 6-bit palettes of the older PCX
// reader, the top five bits of 16-bit colours).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "opengl/t_jpeg.h"
#include "opengl/t_pcx4.h"
#include "picture_builders.h"

namespace quarn {
namespace {

using namespace test;

// A colour of the source pattern; with k > 0 one of k colours.
uint32_t Pattern(int32_t x, int32_t y, int32_t k) {
  // Two colours give a plain black and white checkerboard: (0,0) is black and (1,0) is white.
  if (k == 2) return ((x + y) & 1) != 0 ? 0xFFFFFF : 0x000000;
  if (k > 0) {
    // The index depends only on the position, so a picture has at most k colours, which the
    // palette formats rely on. For k up to 256 the colours are distinct, because multiplying by
    // the odd 53 gives each index its own red byte. Index 1 becomes 53, 101, 208.
    const uint32_t i = static_cast<uint32_t>((x * 7 + y * 3) % k);
    // Index 0 is black so that the black rules are exercised.
    return i == 0 ? 0 : ((i * 53) & 255) << 16 | ((i * 101) & 255) << 8 | ((i * 197 + 11) & 255);
  }
  // Black runs along diagonals, first at (0,0) and again at (11,0), so full-colour pictures meet
  // the black rules too.
  if (((x + y) % 11) == 0) return 0;
  // Each channel wraps to a byte. At (2,1) the sums are 79, 47 and 19, which gives 0x4F2F13.
  return (static_cast<uint32_t>(x * 37 + y * 5) & 255) << 16 | (static_cast<uint32_t>(x * 3 + y * 41) & 255) << 8 |
         (static_cast<uint32_t>(x * y + 17) & 255);
}

// Gives one of five alpha values: 0, 255, 120, 180 or 240. The remainder 0 is fully transparent
// and 1 fully opaque, so (0,0) gets 0, (1,0) has remainder 3 and gets 180, and (2,0) gets 255.
uint32_t PatternAlpha(int32_t x, int32_t y) {
  const int32_t v = (x * 13 + y * 29) % 5;
  return v == 0 ? 0 : (v == 1 ? 255 : static_cast<uint32_t>(v * 60));
}

// Selects how Expected turns a decoded pixel into the colour the texture must show. A rule belongs
// to the kind of file made, not only to its extension: a 16-bit TGA needs kTop5 where a 24-bit one
// is kExact.
enum rule_t : uint8_t {
  kExact,          // the decoder's colours
  kTop5,           // the decoder's colours in their top five bits
  kPNGOpaque,      // black stays 0 unless a key colour is set; the key stays
  kPNGAlpha,       // alpha 0 gives 0, opaque black the near-black colour
  kPNGPaletteKey,  // tRNS palette: transparent entries give 0, black near-black
  kPCX6Bit,        // 6-bit palette colours lifted as 4c + 3
};

// One picture to make and compare. The tests fill it by position, so the order of the fields
// matters, and a new field belongs at the end with a default.
struct variant_t {
  // Only borrowed: text built at run time must outlive the Check that prints it.
  const char* name;
  const char* ext;
  int32_t width;
  int32_t height;
  int32_t colours;  // 0: the full pattern
  int32_t depth;    // samples of the source: 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
  // The largest sample value, which also sets the sample size of the source: 1, 3 and 15 for 1, 2
  // and 4 bits, 255 for 8 bits and 65535 for 16 bits.
  int32_t maxval;
  // {in} and {out} stand for the source and the made file; the made file is
  // the program's standard output when {out} is absent.
  std::vector<std::string> make;
  rule_t rule;
  // The transparent colour as 0xRRGGBB. 0 means that no key is set, so black itself cannot be
  // given as a key here.
  uint32_t key = 0;
  bool magickdecodes = false;  // ImageMagick instead of the format's netpbm reader
};

// Builds the command line for RunTool from a variant's template. The marks are replaced inside an
// argument, so a prefix such as the one in "BMP3:{out}" survives. tostdout comes back false once
// an {out} was filled in, and otherwise tells the caller to send the program's output to the file.
std::vector<std::string> Fill(const std::vector<std::string>& argv, const std::string& in, const std::string& out,
                              bool& tostdout) {
  std::vector<std::string> r;
  tostdout = true;
  for (std::string a : argv) {
    // Only an argument that is exactly "convert" is exchanged for the ImageMagick program.
    if (a == "convert") a = ConvertProgram();
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{in}", in}, {"{out}", out}}) {
      const size_t at = a.find(mark);
      if (at == std::string::npos) continue;
      a.replace(at, mark.size(), value);
      if (mark == "{out}") tostdout = false;
    }
    r.push_back(a);
  }
  return r;
}

// The colour this engine gives a pixel the decoder reads as d (alpha a).
uint32_t Expected(rule_t rule, uint32_t d, uint32_t a, uint32_t key) {
  // The near-black colour must differ from the key, or replaced black pixels would become
  // transparent. It is 0x010100 unless that is the key itself, in which case 0x000100 is used.
  const uint32_t near = key == 0x010100 ? 0x000100 : 0x010100;
  switch (rule) {
    case kExact:
      return d;
    case kTop5:
      return d & 0xF8F8F8;
    case kPNGOpaque:
      // The alpha is ignored here. Without a key black stays 0; with one, black moves to the
      // near-black colour and the pixels of the key colour keep it.
      return d == 0 && key != 0 ? near : d;
    case kPNGAlpha:
      // The alpha is tested first: a transparent pixel gives 0 whatever its colour, and only a
      // visible pixel that is black or of the key colour becomes near-black.
      return a == 0 ? 0 : (d == 0 || d == key ? near : d);
    case kPNGPaletteKey:
      return a == 0 ? 0 : (d == 0 || d == key ? near : d);
    case kPCX6Bit:
      // Each channel drops to 6 bits and is lifted again: 255 gives 63 and then 255, 0 gives 3,
      // and 53 gives 13 and then 55. Black is therefore expected as 0x030303.
      return (((d >> 16 & 255) >> 2) * 4 + 3) << 16 | (((d >> 8 & 255) >> 2) * 4 + 3) << 8 | (((d & 255) >> 2) * 4 + 3);
  }
  return d;
}

// Runs each variant along two paths, through this engine's texture search and through an outside
// decoder, and compares the results. Expected is applied to the decoder's pixels, so neither the
// lossy steps nor the palette choices of the encoder count as errors.
class PictureCorpus : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so a missing program is reported by
  // name instead of as a string of failed conversions.
  void SetUp() override {
    for (const char* p : {"ppmtobmp", "bmptopnm", "pamtotga", "tgatoppm", "pamtopng", "pnmtopng", "pngtopam",
                          "ppmtopcx", "pcxtoppm", "cjpeg", "djpeg", "python3"})
      ASSERT_TRUE(HaveProgram(p)) << p << " is missing (debian-packages.txt)";
  }

  // Writes the source picture of the variant.
  std::string Source(const TPictureFolder& folder, const variant_t& v) {
    // The plain PNM kinds hold only grey or RGB samples, so pictures with an alpha channel need
    // PAM.
    const std::string in = folder.File(v.depth == 2 || v.depth == 4 ? "source.pam" : "source.pnm");
    WritePNM(in, v.width, v.height, v.depth, v.maxval, [&](int32_t x, int32_t y, int32_t c) -> uint32_t {
      const uint32_t colour = Pattern(x, y, v.colours);
      const uint32_t scale = static_cast<uint32_t>(v.maxval);
      // The alpha sample must be handled before the shift below, which would be negative for
      // channel 3. The division truncates: alpha 120 stays 120 at a maxval of 255 and becomes
      // 30840 at 65535.
      if ((v.depth == 2 && c == 1) || (v.depth == 4 && c == 3)) return PatternAlpha(x, y) * scale / 255;
      // Grey pictures take the green byte of the pattern. At a maxval of 15 a green of 147 becomes
      // 8, and at 65535 it becomes 37779, which is 147 in both bytes.
      if (v.depth <= 2) return ((colour >> 8) & 255) * scale / 255;
      // Channels 0, 1 and 2 shift by 16, 8 and 0, which picks red, green and blue.
      return ((colour >> (16 - 8 * c)) & 255) * scale / 255;
    });
    return in;
  }

  // What the independent decoder makes of the file.
  pnm_t Decode(const TPictureFolder& folder, const std::string& ext, const std::string& file, bool magick) {
    const std::string out = folder.File("decoded.pam");
    bool ok = false;
    // The "ppm:" prefix sets the output format, as the file name alone would suggest PAM.
    if (magick) ok = RunTool({ConvertProgram(), file, "ppm:" + out});
    else if (ext == ".BMP") ok = RunTool({"bmptopnm", file}, out);
    else if (ext == ".TGA") ok = RunTool({"tgatoppm", file}, out);
    else if (ext == ".PNG") ok = RunTool({"pngtopam", "-alphapam", file}, out);
    else if (ext == ".PCX") ok = RunTool({"pcxtoppm", file}, out);
    else if (ext == ".JPG") ok = RunTool({"djpeg", "-pnm", "-outfile", out, file});
    // This cannot be an ASSERT, which returns without a value and so works only in void functions.
    // An extension not handled above leaves ok false and is reported here too.
    EXPECT_TRUE(ok) << "decoding " << file;
    return ReadPNM(out);
  }

  // Makes the file from v.make, or takes the finished bytes in made when given, then decodes it
  // both ways and compares. An ASSERT that fails leaves only this call, so a loop over variants
  // goes on with the next one.
  void Check(const variant_t& v, const std::vector<uint8_t>* made = nullptr) {
    TPictureFolder folder;
    const std::string in = Source(folder, v);
    const std::string file = folder.File(std::string("PIC") + v.ext);
    if (made != nullptr) {
      folder.Write(std::string("PIC") + v.ext, *made);
    } else {
      bool tostdout = true;
      // Fill sets tostdout, so it has to finish before the output argument of RunTool is chosen.
      const std::vector<std::string> argv = Fill(v.make, in, file, tostdout);
      ASSERT_TRUE(RunTool(argv, tostdout ? file : std::string())) << v.name;
    }
    // Checking the decoder's size first separates a badly made file from a fault in this engine's
    // reader, and keeps the loops below inside the decoded picture.
    const pnm_t want = Decode(folder, v.ext, file, v.magickdecodes);
    ASSERT_EQ(want.width, v.width) << v.name;
    ASSERT_EQ(want.height, v.height) << v.name;

    std::unique_ptr<TTexture> t = T_FindExternalTexture("pic");
    ASSERT_NE(t, nullptr) << v.name << ": " << folder.Printed();
    // The message proves that the texture came from the file just made and not from some other
    // picture of that name.
    EXPECT_NE(folder.Printed().find(std::string("  Found external texture PIC") + v.ext), std::string::npos)
        << v.name;
    ASSERT_EQ(t->GetWidth(), v.width) << v.name;
    ASSERT_EQ(t->GetHeight(), v.height) << v.name;
    // Both loops stop after five wrong pixels, so a reader that is wrong throughout does not flood
    // the log.
    int32_t wrong = 0;
    for (int32_t y = 0; y < v.height && wrong < 5; ++y)
      for (int32_t x = 0; x < v.width && wrong < 5; ++x) {
        // The alpha is brought to 0..255 whatever the sample size: 30840 of 65535 gives 120 again.
        // Output without alpha counts as opaque.
        const uint32_t a = want.HasAlpha() ? want.Alpha(x, y) * 255 / want.maxval : 255;
        const uint32_t expected = Expected(v.rule, want.Colour(x, y), a, v.key);
        // The top byte is masked off, so only the colour is compared.
        const uint32_t got = PixelAt(*t, x, y) & 0xFFFFFF;
        if (got != expected) {
          ++wrong;
          ADD_FAILURE() << v.name << " at " << x << "," << y << ": " << std::hex << got << " instead of "
                        << expected;
        }
      }
  }
};

TEST_F(PictureCorpus, BMPVariants) {
  // BMP rows are padded to a multiple of 4 bytes, and the uncompressed rows here all need it: 33
  // pixels take 99 bytes and 1 of padding at 24 bits, 17 and 3 at 4 bits, 5 and 3 at 1 bit.
  const variant_t variants[] = {
      {"24 bits, width 33", ".BMP", 33, 5, 0, 3, 255, {"ppmtobmp", "-bpp", "24", "{in}"}, kExact},
      {"24 bits, width 1", ".BMP", 1, 3, 0, 3, 255, {"ppmtobmp", "-bpp", "24", "{in}"}, kExact},
      {"24 bits, width 3", ".BMP", 3, 2, 0, 3, 255, {"ppmtobmp", "-bpp", "24", "{in}"}, kExact},
      {"8 bits", ".BMP", 33, 7, 200, 3, 255, {"ppmtobmp", "-bpp", "8", "{in}"}, kExact},
      {"4 bits, width 3", ".BMP", 3, 3, 16, 3, 255, {"ppmtobmp", "-bpp", "4", "{in}"}, kExact},
      {"4 bits, width 33", ".BMP", 33, 4, 16, 3, 255, {"ppmtobmp", "-bpp", "4", "{in}"}, kExact},
      {"1 bit, width 33", ".BMP", 33, 4, 2, 3, 255, {"ppmtobmp", "-bpp", "1", "{in}"}, kExact},
      {"1 bit, width 1", ".BMP", 1, 5, 2, 3, 255, {"ppmtobmp", "-bpp", "1", "{in}"}, kExact},
      {"run-length 8 bits", ".BMP", 33, 9, 40, 3, 255,
       {"convert", "{in}", "-type", "Palette", "-compress", "RLE", "BMP3:{out}"}, kExact, 0, true},
      {"information header of 124 bytes", ".BMP", 5, 3, 0, 3, 255,
       {"convert", "{in}", "-type", "TrueColor", "BMP:{out}"}, kExact},
  };
  for (const variant_t& v : variants) Check(v);
}

TEST_F(PictureCorpus, TGAVariants) {
  // The 32-bit pictures carry alpha in the file but use kExact, so transparent pixels must still
  // show their stored colour.
  const variant_t variants[] = {
      {"type 2, 24 bits", ".TGA", 33, 5, 0, 3, 255, {"pamtotga", "-rgb", "-norle", "{in}"}, kExact},
      {"type 10, 24 bits", ".TGA", 33, 5, 0, 3, 255, {"pamtotga", "-rgb", "{in}"}, kExact},
      {"type 1, 24-bit map", ".TGA", 7, 6, 100, 3, 255, {"pamtotga", "-cmap", "-norle", "{in}"}, kExact},
      {"type 9, 24-bit map", ".TGA", 7, 6, 100, 3, 255, {"pamtotga", "-cmap", "{in}"}, kExact},
      {"type 2, 32 bits", ".TGA", 5, 4, 0, 4, 255, {"pamtotga", "-rgb", "-norle", "{in}"}, kExact},
      {"type 10, 32 bits", ".TGA", 5, 4, 0, 4, 255, {"pamtotga", "-rgb", "{in}"}, kExact},
  };
  for (const variant_t& v : variants) Check(v);

  // 16-bit pixels and 15-, 16- and 32-bit colour maps, written here.
  const int32_t w = 5, h = 3;
  // Packs a colour into 5 bits per channel with red highest and bit 15 clear. 0x4F2F13 gives 9, 5
  // and 2, stored as 9378, and kTop5 then expects 0x482810.
  auto packed = [](uint32_t c) { return ((c >> 19 & 31) << 10) | ((c >> 11 & 31) << 5) | (c >> 3 & 31); };
  for (int32_t type : {2, 10}) {
    bytes_t pixels;
    // The rows are written bottom first.
    for (int32_t y = h - 1; y >= 0; --y) {
      // A run-length packet header with its high bit clear announces that many pixels plus one,
      // stored one by one. The 4 here covers the 5 pixels of a row.
      if (type == 10) pixels.push_back(static_cast<uint8_t>(w - 1));
      for (int32_t x = 0; x < w; ++x) AppendLE(pixels, packed(Pattern(x, y, 0)), 2);
    }
    const bytes_t file = MakeTGA(type, w, h, 16, 0, 0, {}, pixels);
    Check({type == 2 ? "type 2, 16 bits" : "type 10, 16 bits", ".TGA", w, h, 0, 3, 255, {}, kTop5}, &file);
  }
  // Entries of 15 and 16 bits both take two bytes in the packed form. Entries of 32 bits take
  // four, blue first and the opaque alpha last, and lose nothing, hence kExact for them.
  for (int32_t entrybits : {15, 16, 32}) {
    bytes_t map;
    for (int32_t i = 0; i < 6; ++i) {
      const uint32_t c = Pattern(i, 0, 0);
      if (entrybits == 32) AppendLE(map, c | 0xFF000000u, 4);
      else AppendLE(map, packed(c), 2);
    }
    bytes_t pixels;
    // The indices run from 0 to 5 and so stay inside the map of 6 entries.
    for (int32_t y = h - 1; y >= 0; --y)
      for (int32_t x = 0; x < w; ++x) pixels.push_back(static_cast<uint8_t>((x + y) % 6));
    const bytes_t file = MakeTGA(1, w, h, 8, 6, entrybits, map, pixels);
    // The variant keeps only a pointer to this text, so the string has to live until Check
    // returns.
    const std::string name = FormatText("type 1, %d-bit map", entrybits);
    Check({name.c_str(), ".TGA", w, h, 0, 3, 255, {}, entrybits == 32 ? kExact : kTop5}, &file);
  }
}

TEST_F(PictureCorpus, PNGVariants) {
  const variant_t variants[] = {
      {"grey 1 bit", ".PNG", 9, 4, 0, 1, 1, {"pamtopng", "{in}"}, kPNGOpaque},
      {"grey 2 bits", ".PNG", 9, 4, 0, 1, 3, {"pamtopng", "{in}"}, kPNGOpaque},
      {"grey 4 bits", ".PNG", 9, 4, 0, 1, 15, {"pamtopng", "{in}"}, kPNGOpaque},
      {"grey 8 bits", ".PNG", 9, 4, 0, 1, 255, {"pamtopng", "{in}"}, kPNGOpaque},
      {"grey 16 bits", ".PNG", 9, 4, 0, 1, 65535, {"pamtopng", "{in}"}, kPNGOpaque},
      {"grey and alpha", ".PNG", 9, 4, 0, 2, 255, {"pamtopng", "{in}"}, kPNGAlpha},
      {"RGB 8 bits", ".PNG", 33, 5, 0, 3, 255, {"pamtopng", "{in}"}, kPNGOpaque},
      {"RGB 16 bits", ".PNG", 33, 5, 0, 3, 65535, {"pamtopng", "{in}"}, kPNGOpaque},
      {"RGBA", ".PNG", 33, 5, 0, 4, 255, {"pamtopng", "{in}"}, kPNGAlpha},
      {"RGBA 16 bits", ".PNG", 7, 5, 0, 4, 65535, {"pamtopng", "{in}"}, kPNGAlpha},
      {"palette", ".PNG", 17, 9, 100, 3, 255, {"pnmtopng", "{in}"}, kPNGOpaque},
      {"interlaced", ".PNG", 33, 17, 0, 3, 255, {"pnmtopng", "-force", "-interlace", "{in}"}, kPNGOpaque},
  };
  for (const variant_t& v : variants) Check(v);

  // True colour with a tRNS colour: the key keeps its colour, black becomes
  // near-black.
  {
    // The pattern gives 0x4F2F13 here, so at least the pixel at (2,1) has the key colour.
    const uint32_t key = Pattern(2, 1, 0);
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 33; ++x) pixels.push_back(Pattern(x, y, 0));
    pngspec_t s;
    s.width = 33;
    s.height = 5;
    s.rows = PNGRows(33, 5, 3, pixels);
    // A tRNS colour is three 16-bit samples, high byte first, even in an 8-bit picture. The key is
    // stored as 0, 79, 0, 47, 0, 19.
    s.trns = {0, static_cast<uint8_t>(key >> 16), 0, static_cast<uint8_t>(key >> 8), 0, static_cast<uint8_t>(key)};
    const bytes_t made = MakePNG(s);
    Check({"RGB keyed", ".PNG", 33, 5, 0, 3, 255, {}, kPNGOpaque, key}, &made);
  }

  // A palette with tRNS: one entry transparent (pnmtopng keeps the palette).
  {
    variant_t v = {"palette with tRNS", ".PNG", 17, 9, 100, 3, 255, {}, kPNGPaletteKey};
    TPictureFolder folder;
    const std::string in = Source(folder, v);
    // The pixel (1,0) has index 7 of the 100 colours, which is 0x73C36E, so the entry made
    // transparent is known to occur in the picture.
    const uint32_t keyed = Pattern(1, 0, 100);
    const std::string spec = FormatText("=rgb:%x/%x/%x", keyed >> 16 & 255, keyed >> 8 & 255, keyed & 255);
    ASSERT_TRUE(RunTool({"pnmtopng", "-transparent", LowerCaseAscii(spec), in}, folder.File("made.png")));
    const bytes_t made = folder.Read("made.png");
    ASSERT_GT(made.size(), 26u);
    // Byte 25 is the colour type in the header chunk: 8 bytes of signature, 8 of chunk length and
    // name, 4 each of width and height, and 1 of bit depth come before it. Type 3 is a palette,
    // without which the rule of this variant would not apply.
    EXPECT_EQ(made[25], 3) << "a palette picture";
    // The key is needed only for the comparison. Check draws the source again in a folder of its
    // own and loads the bytes made here.
    v.key = keyed;
    Check(v, &made);
  }

  // A grAb chunk after the header gives the offsets.
  {
    TPictureFolder folder;
    pngspec_t s;
    s.width = 3;
    s.height = 2;
    // The six numbers are whole pixels, 0x000001 to 0x000006, none of them black, so no colour is
    // replaced. The pixel at (2,1) is the last one.
    s.rows = PNGRows(3, 2, 3, {1, 2, 3, 4, 5, 6});
    s.grab = true;
    s.grabx = 12;
    s.graby = 40;
    folder.Write("GRAB.PNG", MakePNG(s));
    ASSERT_TRUE(RunTool({"pngtopam", folder.File("GRAB.PNG")}, folder.File("grab.pnm")));
    std::unique_ptr<TTexture> t = T_FindExternalTexture("GRAB");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetLeftOffset(), 12);
    EXPECT_EQ(t->GetTopOffset(), 40);
    EXPECT_EQ(PixelAt(*t, 2, 1) & 0xFFFFFF, ReadPNM(folder.File("grab.pnm")).Colour(2, 1));
  }
}

TEST_F(PictureCorpus, JPEGVariants) {
  // The coding is lossy, but both sides decode the same file, so kExact asks for agreement to the
  // last bit with djpeg at its default settings. A change of the engine's transform or upsampling
  // would show up here.
  const variant_t variants[] = {
      {"colour", ".JPG", 33, 17, 0, 3, 255, {"cjpeg", "-outfile", "{out}", "{in}"}, kExact},
      {"grey", ".JPG", 33, 17, 0, 1, 255, {"cjpeg", "-grayscale", "-outfile", "{out}", "{in}"}, kExact},
      {"progressive", ".JPG", 40, 24, 0, 3, 255, {"cjpeg", "-progressive", "-outfile", "{out}", "{in}"}, kExact},
      {"restart markers", ".JPG", 40, 24, 0, 3, 255, {"cjpeg", "-restart", "1", "-outfile", "{out}", "{in}"},
       kExact},
      {"3 x 2", ".JPG", 3, 2, 0, 3, 255, {"cjpeg", "-quality", "100", "-outfile", "{out}", "{in}"}, kExact},
  };
  for (const variant_t& v : variants) Check(v);
}

// Checks the bitmap that T_JPEGToBMP writes, byte by byte: headers, row order, padding and, for
// grey pictures, the palette.
TEST_F(PictureCorpus, JPEGIntermediateBitmapLayout) {
  TPictureFolder folder;
  const variant_t colour = {"3 x 2", ".JPG", 3, 2, 0, 3, 255, {}, kExact};
  const std::string in = Source(folder, colour);
  ASSERT_TRUE(RunTool({"cjpeg", "-outfile", folder.File("a.jpg"), in}));
  ASSERT_TRUE(RunTool({"djpeg", "-pnm", "-outfile", folder.File("a.pnm"), folder.File("a.jpg")}));
  const pnm_t want = ReadPNM(folder.File("a.pnm"));
  bytes_t jpeg = folder.Read("a.jpg");
  TAttachableMemoryStream stream;
  stream.Attach(jpeg.data(), static_cast<int32_t>(jpeg.size()));
  TDMemoryStream bmp;
  ASSERT_TRUE(T_JPEGToBMP(stream, bmp));
  const uint8_t* b = bmp.Memory();
  ASSERT_EQ(bmp.Size(), 54 + 12 * 2);  // rows of 9 bytes of pixels and 3 of padding
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  // The low byte of the file size, 78 for this picture. Byte 10 is the offset of the pixels and
  // byte 28 the bits per pixel.
  EXPECT_EQ(b[2], 54 + 24);
  EXPECT_EQ(b[10], 54);
  EXPECT_EQ(b[28], 24);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) {
      // The bottom row first, each row right to left, B G R.
      const uint8_t* p = b + 54 + (1 - y) * 12 + (2 - x) * 3;
      const uint32_t c = want.Colour(x, y);
      EXPECT_EQ((static_cast<uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0], c) << x << "," << y;
    }
  // The padding after the first stored row must be zero and not left over memory.
  EXPECT_EQ(std::vector<uint8_t>(b + 54 + 9, b + 54 + 12), (bytes_t{0, 0, 0}));

  const variant_t grey = {"grey", ".JPG", 4, 2, 0, 1, 255, {}, kExact};
  const std::string greyin = Source(folder, grey);
  ASSERT_TRUE(RunTool({"cjpeg", "-grayscale", "-outfile", folder.File("g.jpg"), greyin}));
  jpeg = folder.Read("g.jpg");
  // The assignment changed the buffer and its size, so the stream has to be attached again before
  // it is read.
  stream.Attach(jpeg.data(), static_cast<int32_t>(jpeg.size()));
  ASSERT_TRUE(T_JPEGToBMP(stream, bmp));
  // The second conversion may have moved the stream's memory, so the old pointer must not be used
  // further.
  b = bmp.Memory();
  EXPECT_EQ(b[28], 8);
  // A grey picture has 256 palette entries of 4 bytes before its pixels, so the offset is 1078 and
  // needs two bytes.
  EXPECT_EQ(b[10] | (b[11] << 8), 54 + 1024);
  EXPECT_EQ(b[46] | (b[47] << 8), 256);
  // Entry 200 of the palette is grey 200 with a zero fourth byte, so a pixel's value is also its
  // index.
  EXPECT_EQ(std::vector<uint8_t>(b + 54 + 4 * 200, b + 54 + 4 * 200 + 4), (bytes_t{200, 200, 200, 0}));
}

// A picture that cannot be read must give no texture and leave a message, without ending the
// program.
TEST_F(PictureCorpus, JPEGThatCannotLoad) {
  TPictureFolder folder;
  const variant_t v = {"colour", ".JPG", 16, 16, 0, 3, 255, {}, kExact};
  const std::string in = Source(folder, v);
  ASSERT_TRUE(RunTool({ConvertProgram(), in, "-colorspace", "CMYK", folder.File("CMYK.JPG")}));
  ASSERT_TRUE(RunTool({"cjpeg", "-outfile", folder.File("whole.jpg"), in}));
  const bytes_t whole = folder.Read("whole.jpg");
  // Half of the file keeps the beginning but ends before the picture data is complete.
  folder.Write("CUT.JPG", bytes_t(whole.begin(), whole.begin() + whole.size() / 2));
  // Clearing the output before each search ties the message to that one file.
  folder.ClearPrinted();
  EXPECT_EQ(T_FindExternalTexture("CMYK"), nullptr);
  EXPECT_NE(folder.Printed().find("TJPGTextureManager(): pictures of 4 components are not supported"),
            std::string::npos)
      << folder.Printed();
  folder.ClearPrinted();
  EXPECT_EQ(T_FindExternalTexture("CUT"), nullptr);
  // The stock libjpeg sources only warn when the data ends early, while here it must be an error.
  // The number comes from jerror.h, so it follows the library the test is built with.
  EXPECT_NE(folder.Printed().find(FormatText("TJPGTextureManager(): JPEG ERROR -- #%d", JERR_INPUT_EOF)),
            std::string::npos)
      << folder.Printed();
}

TEST_F(PictureCorpus, PCXVariants) {
  // Without an option ppmtopcx writes pictures of up to 16 colours with the palette in the header,
  // and these go by kPCX6Bit. The 8-bit and 24-bit files keep their full colours.
  const variant_t variants[] = {
      {"8 bits, width 33", ".PCX", 33, 6, 200, 3, 255, {"ppmtopcx", "-8bit", "{in}"}, kExact},
      {"8 bits, width 4", ".PCX", 4, 3, 200, 3, 255, {"ppmtopcx", "-8bit", "{in}"}, kExact},
      {"24 bits, width 33", ".PCX", 33, 6, 0, 3, 255, {"ppmtopcx", "-24bit", "{in}"}, kExact},
      {"monochrome", ".PCX", 33, 6, 2, 3, 255, {"ppmtopcx", "{in}"}, kPCX6Bit},
      {"16 colours in 4 planes", ".PCX", 33, 6, 16, 3, 255, {"ppmtopcx", "{in}"}, kPCX6Bit},
      {"8 colours in 3 planes", ".PCX", 9, 6, 8, 3, 255, {"ppmtopcx", "{in}"}, kPCX6Bit},
  };
  for (const variant_t& v : variants) Check(v);
}

// Turns a version 5 file into a version 3 one by changing a single byte. The header palette stays
// in the file but must be ignored, so the same indices have to appear in the built-in colours.
TEST_F(PictureCorpus, PCXVersion3UsesTheBuiltInPalette) {
  TPictureFolder folder;
  const variant_t v = {"version 3", ".PCX", 9, 4, 16, 3, 255, {}, kExact};
  const std::string in = Source(folder, v);
  ASSERT_TRUE(RunTool({"ppmtopcx", in}, folder.File("V5.PCX")));
  ASSERT_TRUE(RunTool({"pcxtoppm", folder.File("V5.PCX")}, folder.File("v5.ppm")));
  // Decoded before the version is changed, while the header palette still counts.
  const pnm_t want = ReadPNM(folder.File("v5.ppm"));
  bytes_t file = folder.Read("V5.PCX");
  // Byte 65 is the number of planes. Four planes of one bit give the 16 colours that the search
  // below expects.
  ASSERT_EQ(file[65], 4);
  file[1] = 3;
  folder.Write("V3.PCX", file);
  std::unique_ptr<TTexture> t = T_FindExternalTexture("V3");
  ASSERT_NE(t, nullptr);
  for (int32_t y = 0; y < v.height; ++y)
    for (int32_t x = 0; x < v.width; ++x) {
      // The index the header palette gives the decoder's colour, shown in
      // the built-in colour of that index.
      int32_t index = -1;
      // The header palette starts at byte 16 with three bytes per entry. The first match ends the
      // search.
      for (int32_t i = 0; i < 16 && index < 0; ++i) {
        const uint8_t* c = file.data() + 16 + i * 3;
        if (((static_cast<uint32_t>(c[0]) << 16) | (c[1] << 8) | c[2]) == want.Colour(x, y)) index = i;
      }
      // Must stop the test when no entry matched, since -1 would read before the start of the
      // built-in palette.
      ASSERT_GE(index, 0);
      // The built-in entries are 6-bit values lifted as in kPCX6Bit, so 63 gives 255 and 0 gives
      // 3.
      const uint32_t expected = (static_cast<uint32_t>(PCX_DefaultPalette16[index][0] * 4 + 3) << 16) |
                                (static_cast<uint32_t>(PCX_DefaultPalette16[index][1] * 4 + 3) << 8) |
                                static_cast<uint32_t>(PCX_DefaultPalette16[index][2] * 4 + 3);
      EXPECT_EQ(PixelAt(*t, x, y) & 0xFFFFFF, expected) << x << "," << y;
    }
}

TEST_F(PictureCorpus, EveryFormatReplacesTheTitleBackground) {
  // The title background as an external picture in each format.
  const struct { const char* ext; std::vector<std::string> make; } formats[] = {
      {".PNG", {"pamtopng", "{in}"}},     {".JPG", {"cjpeg", "-outfile", "{out}", "{in}"}},
      {".PCX", {"ppmtopcx", "-24bit", "{in}"}}, {".TGA", {"pamtotga", "-rgb", "{in}"}},
      {".BMP", {"ppmtobmp", "{in}"}},
  };
  for (const auto& f : formats) {
    TPictureFolder folder;
    const variant_t v = {"title", f.ext, 32, 20, 0, 3, 255, {}, kExact};
    const std::string in = Source(folder, v);
    bool tostdout = true;
    const std::string file = folder.File(std::string("MBG_PRIN") + f.ext);
    ASSERT_TRUE(RunTool(Fill(f.make, in, file, tostdout), tostdout ? file : std::string())) << f.ext;
    std::unique_ptr<TScreenPicture> p = T_LoadScreenPicture("MBG_PRIN");
    ASSERT_NE(p, nullptr) << f.ext;
    EXPECT_EQ(p->Width(), 32) << f.ext;
    EXPECT_EQ(p->Height(), 20) << f.ext;
    std::vector<uint32_t> row(32);
    // The buffer holds exactly one row of the 32 pixels checked above.
    p->ReadRow(3, row.data(), 0);
    // JPEG does not keep the source colours, so only its size is checked. For the others (5,3) is
    // 0xC88A20, which is not black and so is left alone by the PNG rules.
    if (std::string(f.ext) != ".JPG") {
      EXPECT_EQ(row[5] & 0xFFFFFF, Pattern(5, 3, 0)) << f.ext;
    }
  }
}

}  // namespace
}  // namespace quarn
