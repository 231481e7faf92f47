// Screenshots of a real headless OpenGL frame in every format, with and
// without the JPEG copy, decoded by the independent netpbm readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/m_misc.h"
#include "opengl/gl_fixture.h"
#include "opengl/pictures_fixture.h"
#include "screens/m_tga.h"
#include "base/d_services.h"
#include "support/service_scope.h"

namespace quarn {

namespace fs = std::filesystem;

TEST(ScreenShotFiles, EachFormatDecodesToTheFrameReadBack) {
  // The scopes come before the assignments to these three service tables further down, so they
  // cover them all.
  TServiceScope<d_rendererservices_t> d_renderer_scope(D_Renderer);
  TServiceScope<d_frontendservices_t> d_frontend_scope(D_FrontEnd);
  TServiceScope<d_gameservices_t> d_game_scope(D_Game);
  for (const char* tool : {"tgatoppm", "pngtopnm", "jpegtopnm"})
    if (!test::HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  test::TTempFolder folder;
  test::TWindowFixture window(640, 400);
  // Blocks of 16 x 16 layer pixels, different in each, so that a JPEG
  // keeps them closely.
  for (int32_t y = 0; y < V_LayerHeight; ++y)
    for (int32_t x = 0; x < V_LayerWidth; ++x)
      V_Layer32[static_cast<size_t>(y) * V_LayerWidth + x] =
          0xFF000000u | (static_cast<uint32_t>((x / 16) * 0x0B0305 + (y / 16) * 0x01070D) & 0xFFFFFFu);
  // The block in column 2, row 1 of the layer is 2 * 0x0B0305 + 0x01070D, so 0xFF170D17. The frame
  // has to be finished before it is read back.
  GL_FinishFrame();
  // The files are compared with this frame, not with the layer, so how the layer is scaled to the
  // window plays no part.
  const std::vector<uint32_t> frame = window.Frame();
  D_Renderer.GL_ReadScreenPixels = GL_ReadScreenPixels;
  D_FrontEnd.M_SaveTGAAsJPEG = M_SaveTGAAsJPEG;
  // Static, so that the lambda below can reach it without a capture.
  static std::string message;
  D_Game.P_SetConsolePlayerMessage = [](const std::string& m) { message = m; };

  struct Case {
    const char* name;
    bool mirror;
    std::vector<std::string> files;  // below DATA/SCREENSHOTS
    std::vector<std::string> absent;
  };
  // The mirror setting adds a JPG beside a TGA or PNG. A shot that is already a JPG gives the same
  // single file either way.
  const Case cases[] = {
      {"t0.tga", false, {"TGA/t0.tga"}, {"JPG/t0.jpg", "PNG/t0.png"}},
      {"t1.tga", true, {"TGA/t1.tga", "JPG/t1.jpg"}, {"PNG/t1.png"}},
      {"j0.jpg", false, {"JPG/j0.jpg"}, {"TGA/j0.tga", "PNG/j0.png"}},
      {"j1.jpg", true, {"JPG/j1.jpg"}, {"TGA/j1.tga", "PNG/j1.png"}},
      {"p0.png", false, {"PNG/p0.png"}, {"TGA/p0.tga", "JPG/p0.jpg"}},
      {"p1.png", true, {"PNG/p1.png", "JPG/p1.jpg"}, {"TGA/p1.tga"}},
  };
  for (const Case& c : cases) {
    mirrorjpgsshot = c.mirror;
    // The string outlives each pass, so a message left from the last shot would hide a missing
    // one.
    message.clear();
    M_CaptureScreenShot(c.name, false);
    EXPECT_EQ(message, "screen shot") << c.name;
    for (const std::string& a : c.absent) EXPECT_FALSE(fs::exists("DATA/SCREENSHOTS/" + a)) << a;
    for (const std::string& f : c.files) {
      const std::string path = "DATA/SCREENSHOTS/" + f;
      const std::string ext = f.substr(f.size() - 3);
      const std::string tool = ext == "tga" ? "tgatoppm" : ext == "png" ? "pngtopnm" : "jpegtopnm";
      ASSERT_TRUE(test::RunTool({tool, path}, "decoded.pnm")) << path;
      const test::pnm_t pic = test::ReadPNM("decoded.pnm");
      // Checked before the loops, which index the frame as 640 x 400 and the picture alike.
      ASSERT_EQ(pic.width, 640) << path;
      ASSERT_EQ(pic.height, 400) << path;
      int32_t worst = 0;
      for (int32_t y = 0; y < 400; ++y)
        for (int32_t x = 0; x < 640; ++x) {
          const uint32_t got = pic.Colour(x, y), want = frame[static_cast<size_t>(y) * 640 + x];
          // Shifts 0, 8 and 16 compare blue, green and red; the frame's top byte is left out.
          for (int32_t shift = 0; shift <= 16; shift += 8)
            worst = std::max(worst, std::abs(static_cast<int32_t>((got >> shift) & 255) -
                                             static_cast<int32_t>((want >> shift) & 255)));
        }
      // TGA and PNG lose nothing and must match exactly, while a JPEG channel may be off by up to
      // 6.
      EXPECT_LE(worst, ext == "jpg" ? 6 : 0) << path;
    }
  }
  // This global belongs to none of the scoped tables and the last case leaves it true, so it is
  // set back by hand.
  mirrorjpgsshot = false;
}

}  // namespace quarn
