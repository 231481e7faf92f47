/*
 * Checks the file helpers and the whole path of a screenshot, from reading the screen to the
 * finished file. A generated frame stands in for the screen: the renderer hook delivers it in
 * OpenGL's layout, the writers store it, and the tests compare the stored pixels or files with it.
 * The JPEG converter is replaced by a plain file copy, so its calls and failures can be followed
 * without a real encoder. Hooks, settings and the frame are shared globals, so the fixture sets
 * them up anew for each screenshot test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <png.h>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/m_misc.h"
#include "base/z_zone.h"
#include "support/test_support.h"
#include "base/d_services.h"
#include "support/service_scope.h"
#include "support/saved_value.h"

namespace quarn {

namespace {

namespace fs = std::filesystem;

// A picture, top row first, three bytes (red, green, blue) a pixel.
struct picture_t {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // The row is widened to size_t before the multiplication, so the offset is not worked out in 32
  // bits. The result points at red, with green and blue after it.
  const uint8_t* At(int32_t x, int32_t y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// The test's frame: blocks of 16 x 16 pixels of one colour each (so that a
// JPEG keeps them closely), different in every block, top and bottom apart.
picture_t frame;

// Fills the shared frame and installs the hook that serves it. A test may call it again for
// another size, as the hook looks at the frame when it is called and not when it is installed.
void MakeFrame(int32_t width, int32_t height) {
  frame.width = width;
  frame.height = height;
  frame.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = &frame.rgb[(static_cast<size_t>(y) * width + x) * 3];
      const int32_t bx = x / 16, by = y / 16;
      // At 64 x 48 there are 4 x 3 blocks, and the channels stay within 40 to 190, 30 to 150 and
      // 70 to 200. Larger frames wrap around in the byte, which does no harm to an exact
      // comparison.
      p[0] = static_cast<uint8_t>(40 + 50 * bx);
      p[1] = static_cast<uint8_t>(30 + 60 * by);
      p[2] = static_cast<uint8_t>(200 - 30 * bx - 20 * by);
    }
  // The globals must agree with the frame, because the hook below fills width x height x 4 bytes
  // of whatever buffer it is given.
  gl_screenwidth = width;
  gl_screenheight = height;
  // As OpenGL gives it: blue, green, red, alpha; rows from the bottom up;
  // alpha left at 0 so that the writers must set it.
  D_Renderer.GL_ReadScreenPixels = [](void* buffer) -> bool {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    for (int32_t r = 0; r < frame.height; ++r)
      for (int32_t x = 0; x < frame.width; ++x) {
        // Buffer row 0 is the bottom of the picture: with 48 rows, r = 0 reads frame row 47.
        const uint8_t* p = frame.At(x, frame.height - 1 - r);
        uint8_t* q = out + (static_cast<size_t>(r) * frame.width + x) * 4;
        q[0] = p[2];
        q[1] = p[1];
        q[2] = p[0];
        q[3] = 0;
      }
    return true;
  };
}

// Returns an empty picture when decoding fails, which the size checks in ExpectFrame then report.
picture_t DecodePNG(const std::string& bytes) {
  picture_t pic;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) return pic;
  // The alpha delivered by OpenGL must not reach the PNG. The file's own format has to be looked
  // at here, before the next line replaces it with the one wanted for output.
  EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, 0u);
  image.format = PNG_FORMAT_RGB;
  pic.width = static_cast<int32_t>(image.width);
  pic.height = static_cast<int32_t>(image.height);
  // PNG_IMAGE_SIZE depends on the chosen format, so it can be used only after the format is set;
  // for RGB it comes to three bytes a pixel.
  pic.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr) == 0) pic = picture_t();
  png_image_free(&image);
  return pic;
}

// Every pixel within the tolerance of the frame.
void ExpectFrame(const picture_t& pic, int32_t tolerance, const char* what) {
  // The sizes must match before the loop, since At would otherwise index outside the smaller
  // picture. A failed ASSERT leaves this helper but not the test that called it.
  ASSERT_EQ(pic.width, frame.width) << what;
  ASSERT_EQ(pic.height, frame.height) << what;
  int32_t worst = 0;
  for (int32_t y = 0; y < frame.height; ++y)
    for (int32_t x = 0; x < frame.width; ++x)
      for (int32_t c = 0; c < 3; ++c) worst = std::max(worst, std::abs(pic.At(x, y)[c] - frame.At(x, y)[c]));
  EXPECT_LE(worst, tolerance) << what;
}

class ScreenShots : public ::testing::Test {
 protected:
  void SetUp() override {
    M_LoadDefaults();
    MakeFrame(64, 48);
    // The converter stands in as a copy of the TGA under the JPEG's name, so
    // that the copy shows which TGA it was given.
    D_FrontEnd.M_SaveTGAAsJPEG = [](const std::string& tga, const std::string& jpeg, int32_t quality) {
      // Refusing another quality makes a caller that passes a different number fail the screenshot
      // tests.
      if (quality != 100) return false;
      if (failconversion) return false;
      // The program's names use backslashes.
      auto path = [](std::string name) {
        std::replace(name.begin(), name.end(), '\\', '/');
        return name;
      };
      std::error_code error;
      return fs::copy_file(path(tga), path(jpeg), fs::copy_options::overwrite_existing, error);
    };
    // The flag is static and would otherwise carry over from a test that set it.
    failconversion = false;
  }
  // Built before SetUp runs, so each scope is given its service table before the hooks of this
  // fixture go in.
  TServiceScope<d_rendererservices_t> d_renderer_{D_Renderer};
  TServiceScope<d_gameservices_t> d_game_{D_Game};
  TServiceScope<d_frontendservices_t> d_frontend_{D_FrontEnd};
  TSavedValue<TOutputHook> output_{OutputHook};
  // Static because the converter lambda captures nothing and so could not reach an ordinary
  // member.
  static inline bool failconversion = false;
  test::TTempFolder folder_;
};

}  // namespace

TEST(FileHelpers, WriteAppendAndRead) {
  test::TTempFolder folder;
  EXPECT_TRUE(M_WriteFileData("a.bin", "abc", 3));
  EXPECT_EQ(folder.ReadFile("a.bin"), "abc");
  // An empty write leaves an empty file and reports false.
  EXPECT_FALSE(M_WriteFileData("a.bin", "abc", 0));
  EXPECT_TRUE(fs::exists("a.bin"));
  EXPECT_EQ(folder.ReadFile("a.bin"), "");
  EXPECT_FALSE(M_WriteFileData("nofolder/a.bin", "abc", 3));

  // Appending makes the file when it is missing and returns the number of bytes added, so 0 is the
  // proper answer for an empty piece.
  EXPECT_EQ(M_AppendFileData("b.bin", "xy", 2), 2);
  EXPECT_EQ(M_AppendFileData("b.bin", "zzz", 3), 3);
  EXPECT_EQ(M_AppendFileData("b.bin", "q", 0), 0);
  EXPECT_EQ(folder.ReadFile("b.bin"), "xyzzz");
  EXPECT_EQ(M_AppendFileData("c.bin", "q", 0), 0);

  // The block that M_ReadFile hands out is counted by the zone's memory manager, so the zone must
  // be running first, and the caller has to release the block with Z_Free.
  Z_Init();
  void* block = nullptr;
  EXPECT_EQ(M_ReadFile("b.bin", block), 5);
  ASSERT_NE(block, nullptr);
  // The length is given explicitly, as nothing here promises a terminating zero after the data.
  EXPECT_EQ(std::string(static_cast<char*>(block), 5), "xyzzz");
  EXPECT_EQ(memmanager->Count(), 1);
  Z_Free(block);
  Z_ShutDown();
}

TEST(FileHelpers, ReadingAMissingFileIsFatal) {
  test::TTempFolder folder;
  Z_Init();
  void* block = nullptr;
  try {
    M_ReadFile("missing.lmp", block);
    ADD_FAILURE() << "no fatal error";
  } catch (const TFatalError& e) {
    EXPECT_EQ(e.Message(), "M_ReadFile(): Could not read file missing.lmp");
  }
  Z_ShutDown();
}

TEST(ScreenShotFormat, IsNormalised) {
  struct Case {
    const char* value;
    const char* want;
  };
  // Outer spaces and leading dots are dropped and the rest is upper-cased. What is then not a
  // known format becomes PNG, "jpeg" among them, as the accepted spelling is JPG.
  const Case cases[] = {{".jpg", "JPG"}, {"gif", "PNG"},  {"", "PNG"},     {" tga ", "TGA"},
                        {"..png", "PNG"}, {"Png", "PNG"}, {"jpeg", "PNG"}, {".TGA", "TGA"}};
  for (const Case& c : cases) {
    screenshotformat = c.value;
    M_FixScreenShotFormat();
    EXPECT_EQ(screenshotformat, c.want) << c.value;
  }
}

TEST_F(ScreenShots, TGAHoldsTheFrameBottomUpWithOpaqueAlpha) {
  MakeFrame(640, 480);
  ASSERT_TRUE(M_WriteTGAScreenshot("a.tga"));
  const std::string tga = folder_.ReadFile("a.tga");
  // An 18-byte header followed by 640 x 480 x 4 = 1228800 bytes of pixels.
  ASSERT_EQ(tga.size(), 18u + 1228800u);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(tga.data());
  // Sizes are stored low byte first: 0x80, 0x02 is 0x0280 = 640 and 0xE0, 0x01 is 0x01E0 = 480.
  // The 32 is the number of bits a pixel.
  const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x02, 0xE0, 0x01, 32, 0};
  EXPECT_EQ(std::memcmp(b, header, 18), 0);
  bool same = true;
  for (int32_t r = 0; r < 480 && same; ++r)
    for (int32_t x = 0; x < 640 && same; ++x) {
      const uint8_t* p = b + 18 + (static_cast<size_t>(r) * 640 + x) * 4;
      const uint8_t* want = frame.At(x, 479 - r);
      // Alpha must be 255 although the hook delivered 0, so the writer has to set it itself.
      same = p[0] == want[2] && p[1] == want[1] && p[2] == want[0] && p[3] == 255;
    }
  EXPECT_TRUE(same);
}

TEST_F(ScreenShots, PNGDecodesBackToTheFrameTheRightWayUp) {
  ASSERT_TRUE(M_WritePNGScreenshot("a.png"));
  ExpectFrame(DecodePNG(folder_.ReadFile("a.png")), 0, "png");
}

TEST_F(ScreenShots, CaptureNamesFilesInTheirFoldersByFormat) {
  static std::string message;
  D_Game.P_SetConsolePlayerMessage = [](const std::string& m) { message = m; };
  struct Case {
    const char* name;
    const char* format;
    bool mirror;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  };
  // An extension in the name wins over screenshotformat, and the bare name gets .png even with the
  // format set to TGA. A name with its own folder stays in that folder, and its JPEG copy is put
  // beside it. The spelling of the extension is kept, as j.JPG shows.
  const Case cases[] = {
      {"shot.tga", "PNG", false, {"DATA/SCREENSHOTS/TGA/shot.tga"},
       {"DATA/SCREENSHOTS/JPG/shot.jpg", "DATA/SCREENSHOTS/PNG/shot.png"}},
      {"mir.tga", "PNG", true, {"DATA/SCREENSHOTS/TGA/mir.tga", "DATA/SCREENSHOTS/JPG/mir.jpg"}, {}},
      {"p.png", "TGA", true, {"DATA/SCREENSHOTS/PNG/p.png", "DATA/SCREENSHOTS/JPG/p.jpg"},
       {"DATA/SCREENSHOTS/TGA/p.tga"}},
      {"j.JPG", "PNG", false, {"DATA/SCREENSHOTS/JPG/j.JPG"}, {"DATA/SCREENSHOTS/TGA/j.tga"}},
      {"00000042", "TGA", false, {"DATA/SCREENSHOTS/PNG/00000042.png"}, {"DATA/SCREENSHOTS/TGA/00000042.tga"}},
      {"sub\\a.png", "PNG", true, {"sub/a.png", "sub/a.jpg"}, {"sub/a.tga", "DATA/SCREENSHOTS/PNG/a.png"}},
  };
  fs::create_directory("sub");
  for (const Case& c : cases) {
    screenshotformat = c.format;
    mirrorjpgsshot = c.mirror;
    message.clear();
    M_CaptureScreenShot(c.name, false);
    EXPECT_EQ(message, "screen shot") << c.name;
    for (const char* p : c.present) EXPECT_TRUE(fs::is_regular_file(p)) << c.name << ": " << p;
    for (const char* p : c.absent) EXPECT_FALSE(fs::exists(p)) << c.name << ": " << p;
  }
  // The JPEG is made from a TGA of the frame.
  ASSERT_TRUE(M_WriteTGAScreenshot("frame.tga"));
  EXPECT_EQ(folder_.ReadFile("DATA/SCREENSHOTS/JPG/j.JPG"), folder_.ReadFile("frame.tga"));

  // Quiet: no message. Without a frame: the failure message.
  message.clear();
  M_CaptureScreenShot("q.png", true);
  EXPECT_EQ(message, "");
  // Puts back the default reader in place of the frame's hook, so the capture has no picture to
  // save.
  D_Renderer.GL_ReadScreenPixels = DefaultServices<d_rendererservices_t>().GL_ReadScreenPixels;
  M_CaptureScreenShot("none.png", false);
  EXPECT_EQ(message, "Couldn't create a screenshot");
}

TEST_F(ScreenShots, AFailedConversionFailsAJPEGAndWarnsForACopy) {
  static std::string message, output;
  D_Game.P_SetConsolePlayerMessage = [](const std::string& m) { message = m; };
  OutputHook = [](const std::string& text) { output += text; };
  failconversion = true;
  struct Case {
    const char* name;
    bool mirror;
    const char* want;
    const char* warning;  // the JPEG named, or nullptr for no warning
  };
  // A JPG shot is itself the product of the converter, so its failure fails the capture. For TGA
  // and PNG the JPEG is an extra copy: the shot succeeds and a warning names the missing copy.
  // Without mirroring no conversion is due, hence no warning.
  const Case cases[] = {
      {"j.jpg", false, "Couldn't create a screenshot", nullptr},
      {"t.tga", true, "screen shot", "DATA\\SCREENSHOTS\\JPG\\t.jpg"},
      {"p.png", true, "screen shot", "DATA\\SCREENSHOTS\\JPG\\p.jpg"},
      {"q.png", false, "screen shot", nullptr},
  };
  for (const Case& c : cases) {
    mirrorjpgsshot = c.mirror;
    message.clear();
    output.clear();
    M_CaptureScreenShot(c.name, false);
    EXPECT_EQ(message, c.want) << c.name;
    if (c.warning != nullptr) {
      EXPECT_NE(output.find("I_Warning"), std::string::npos) << c.name << ": " << output;
      EXPECT_NE(output.find(c.warning), std::string::npos) << c.name << ": " << output;
    } else {
      EXPECT_EQ(output.find("I_Warning"), std::string::npos) << c.name << ": " << output;
    }
  }
  // The failed JPG leaves neither its TGA nor a JPEG; the mirrored PNG no TGA.
  EXPECT_TRUE(fs::is_empty("DATA/SCREENSHOTS/JPG"));
  EXPECT_FALSE(fs::exists("DATA/SCREENSHOTS/TGA/j.tga"));
  EXPECT_FALSE(fs::exists("DATA/SCREENSHOTS/TGA/p.tga"));
  // This TGA was the shot asked for and not a step toward a JPEG, so it outlives the failed copy.
  EXPECT_TRUE(fs::is_regular_file("DATA/SCREENSHOTS/TGA/t.tga"));

  // Without a converter a JPG screenshot is not made either.
  D_FrontEnd.M_SaveTGAAsJPEG = DefaultServices<d_frontendservices_t>().M_SaveTGAAsJPEG;
  M_CaptureScreenShot("n.jpg", false);
  EXPECT_EQ(message, "Couldn't create a screenshot");
}

TEST_F(ScreenShots, AnAutomaticNameCarriesTheDateAndTime) {
  screenshotformat = ".jpg";
  M_CaptureScreenShot("", true);
  // The capture normalises the setting itself, so a value with a dot works without an earlier call
  // of M_FixScreenShotFormat.
  EXPECT_EQ(screenshotformat, "JPG");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator("DATA/SCREENSHOTS/JPG")) names.push_back(e.path().filename().string());
  ASSERT_EQ(names.size(), 1u);
  // The date is eight digits starting with 20, and nine digits of time follow.
  EXPECT_TRUE(std::regex_match(names[0], std::regex("SSHOT_Quarn_20[0-9]{6}_[0-9]{9}\\.jpg"))) << names[0];
  // The TGA folder must exist and be empty: is_empty throws for a missing folder, and a TGA left
  // over from the conversion would make it false.
  EXPECT_TRUE(fs::is_empty("DATA/SCREENSHOTS/TGA"));
  EXPECT_TRUE(fs::is_empty("DATA/SCREENSHOTS/PNG"));
}

}  // namespace quarn
