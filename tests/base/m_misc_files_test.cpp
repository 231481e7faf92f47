#include <gtest/gtest.h>

#include <csetjmp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/m_misc.h"
#include "base/z_zone.h"
#include "support/test_support.h"

namespace quarn {

namespace {

namespace fs = std::filesystem;

// A picture, top row first, three bytes (red, green, blue) a pixel.
struct picture_t {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(int32_t x, int32_t y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// The test's frame: blocks of 16 x 16 pixels of one colour each (so that a
// JPEG keeps them closely), different in every block, top and bottom apart.
picture_t frame;

void MakeFrame(int32_t width, int32_t height) {
  frame.width = width;
  frame.height = height;
  frame.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = &frame.rgb[(static_cast<size_t>(y) * width + x) * 3];
      const int32_t bx = x / 16, by = y / 16;
      p[0] = static_cast<uint8_t>(40 + 50 * bx);
      p[1] = static_cast<uint8_t>(30 + 60 * by);
      p[2] = static_cast<uint8_t>(200 - 30 * bx - 20 * by);
    }
  gl_screenwidth = width;
  gl_screenheight = height;
  // As OpenGL gives it: blue, green, red, alpha; rows from the bottom up;
  // alpha left at 0 so that the writers must set it.
  GL_ReadScreenPixelsHook = [](void* buffer) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    for (int32_t r = 0; r < frame.height; ++r)
      for (int32_t x = 0; x < frame.width; ++x) {
        const uint8_t* p = frame.At(x, frame.height - 1 - r);
        uint8_t* q = out + (static_cast<size_t>(r) * frame.width + x) * 4;
        q[0] = p[2];
        q[1] = p[1];
        q[2] = p[0];
        q[3] = 0;
      }
  };
}

picture_t DecodePNG(const std::string& bytes) {
  picture_t pic;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) return pic;
  EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, 0u);
  image.format = PNG_FORMAT_RGB;
  pic.width = static_cast<int32_t>(image.width);
  pic.height = static_cast<int32_t>(image.height);
  pic.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr) == 0) pic = picture_t();
  png_image_free(&image);
  return pic;
}

struct jpegerr_t {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

void JPEGFail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<jpegerr_t*>(cinfo->err)->jump, 1); }

bool DecodeJPEGInto(const std::string& bytes, int32_t& width, int32_t& height, uint8_t* out, size_t room) {
  jpeg_decompress_struct cinfo;
  jpegerr_t err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JPEGFail;
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  width = static_cast<int32_t>(cinfo.output_width);
  height = static_cast<int32_t>(cinfo.output_height);
  if (static_cast<size_t>(width) * height * 3 > room) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out + static_cast<size_t>(cinfo.output_scanline) * width * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

picture_t DecodeJPEG(const std::string& bytes) {
  picture_t pic;
  std::vector<uint8_t> buffer(4096 * 4096 * 3 / 16);
  int32_t w = 0, h = 0;
  if (!DecodeJPEGInto(bytes, w, h, buffer.data(), buffer.size())) return pic;
  pic.width = w;
  pic.height = h;
  pic.rgb.assign(buffer.begin(), buffer.begin() + static_cast<size_t>(w) * h * 3);
  return pic;
}

// Every pixel within the tolerance of the frame.
void ExpectFrame(const picture_t& pic, int32_t tolerance, const char* what) {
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
  }
  void TearDown() override {
    GL_ReadScreenPixelsHook = nullptr;
    P_SetConsolePlayerMessageHook = nullptr;
  }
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

  EXPECT_EQ(M_AppendFileData("b.bin", "xy", 2), 2);
  EXPECT_EQ(M_AppendFileData("b.bin", "zzz", 3), 3);
  EXPECT_EQ(M_AppendFileData("b.bin", "q", 0), 0);
  EXPECT_EQ(folder.ReadFile("b.bin"), "xyzzz");
  EXPECT_EQ(M_AppendFileData("c.bin", "q", 0), 0);

  Z_Init();
  void* block = nullptr;
  EXPECT_EQ(M_ReadFile("b.bin", block), 5);
  ASSERT_NE(block, nullptr);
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
  ASSERT_EQ(tga.size(), 18u + 1228800u);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(tga.data());
  const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x02, 0xE0, 0x01, 32, 0};
  EXPECT_EQ(std::memcmp(b, header, 18), 0);
  bool same = true;
  for (int32_t r = 0; r < 480 && same; ++r)
    for (int32_t x = 0; x < 640 && same; ++x) {
      const uint8_t* p = b + 18 + (static_cast<size_t>(r) * 640 + x) * 4;
      const uint8_t* want = frame.At(x, 479 - r);
      same = p[0] == want[2] && p[1] == want[1] && p[2] == want[0] && p[3] == 255;
    }
  EXPECT_TRUE(same);
}

TEST_F(ScreenShots, PNGAndJPEGDecodeBackToTheFrameTheRightWayUp) {
  ASSERT_TRUE(M_WritePNGScreenshot("a.png"));
  ExpectFrame(DecodePNG(folder_.ReadFile("a.png")), 0, "png");
  ASSERT_TRUE(M_WriteTGAScreenshot("a.tga"));
  ASSERT_TRUE(M_WriteTGAAsJPEG("a.tga", "a.jpg", 100));
  ExpectFrame(DecodeJPEG(folder_.ReadFile("a.jpg")), 3, "jpg");
}

TEST_F(ScreenShots, JPEGConversionReadsTopDownTGAsAndRefusesOthers) {
  // A 24-bit top-down TGA of the frame.
  std::string tga(18, '\0');
  tga[2] = 2;
  tga[12] = static_cast<char>(frame.width);
  tga[14] = static_cast<char>(frame.height);
  tga[16] = 24;
  tga[17] = 0x20;
  for (int32_t y = 0; y < frame.height; ++y)
    for (int32_t x = 0; x < frame.width; ++x) {
      const uint8_t* p = frame.At(x, y);
      tga += static_cast<char>(p[2]);
      tga += static_cast<char>(p[1]);
      tga += static_cast<char>(p[0]);
    }
  folder_.WriteFile("top.tga", tga);
  ASSERT_TRUE(M_WriteTGAAsJPEG("top.tga", "top.jpg", 100));
  ExpectFrame(DecodeJPEG(folder_.ReadFile("top.jpg")), 3, "top-down");

  struct Case {
    const char* what;
    size_t at;
    char value;
    size_t cut;
  };
  const Case refused[] = {
      {"run-length", 2, 10, 0}, {"16-bit", 16, 16, 0}, {"colour-mapped", 1, 1, 0}, {"truncated", 0, 0, 100},
  };
  for (const Case& c : refused) {
    std::string bad = tga;
    if (c.cut > 0) bad.resize(c.cut);
    else bad[c.at] = c.value;
    folder_.WriteFile("bad.tga", bad);
    EXPECT_FALSE(M_WriteTGAAsJPEG("bad.tga", "bad.jpg", 100)) << c.what;
    EXPECT_FALSE(fs::exists("bad.jpg")) << c.what;
  }
  EXPECT_FALSE(M_WriteTGAAsJPEG("missing.tga", "m.jpg", 100));
}

TEST_F(ScreenShots, CaptureNamesFilesInTheirFoldersByFormat) {
  static std::string message;
  P_SetConsolePlayerMessageHook = [](const std::string& m) { message = m; };
  struct Case {
    const char* name;
    const char* format;
    bool mirror;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  };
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
  ExpectFrame(DecodeJPEG(folder_.ReadFile("DATA/SCREENSHOTS/JPG/j.JPG")), 3, "j.JPG");

  // Quiet: no message. Without a frame: the failure message.
  message.clear();
  M_CaptureScreenShot("q.png", true);
  EXPECT_EQ(message, "");
  GL_ReadScreenPixelsHook = nullptr;
  M_CaptureScreenShot("none.png", false);
  EXPECT_EQ(message, "Couldn't create a screenshot");
}

TEST_F(ScreenShots, AnAutomaticNameCarriesTheDateAndTime) {
  screenshotformat = ".jpg";
  M_CaptureScreenShot("", true);
  EXPECT_EQ(screenshotformat, "JPG");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator("DATA/SCREENSHOTS/JPG")) names.push_back(e.path().filename().string());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(std::regex_match(names[0], std::regex("SSHOT_Quarn_20[0-9]{6}_[0-9]{9}\\.jpg"))) << names[0];
  EXPECT_TRUE(fs::is_empty("DATA/SCREENSHOTS/TGA"));
  EXPECT_TRUE(fs::is_empty("DATA/SCREENSHOTS/PNG"));
}

}  // namespace quarn
