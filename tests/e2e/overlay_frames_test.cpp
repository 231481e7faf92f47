// The script overlay in the running program: a rectangle the console's
// overlaydrawrect puts over the level shows in the frames written with
// -autoscreenshot for as many frames as its ticks, scaled to where the
// canvas puts it, and then no longer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sys_process.h"
#include "program_runner.h"
#include "support/screen_pictures.h"
#include "support/test_support.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;

TEST(OverlayFrames, AConsoleRectangleShowsForItsTicksWhereTheCanvasPutsIt) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  fs::create_directories(folder);
  int32_t made = -1;
  const int32_t pid = Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"}, folder,
                                       temp.Path() + "/legacydata.out");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(Sys_WaitProcess(pid, 60000, made));
  ASSERT_EQ(made, 0) << test::ReadText(temp.Path() + "/legacydata.out");

  // Canvas (0, 0)-(31, 19) for 10 ticks; the 640x400 layer doubles it.
  test::WriteFile(folder + "/run.con", "overlaydrawrect 10 0 0 31 19 255 0 0\r\nquitafter 30\r\n");
  int32_t exitcode = -1;
  test::TProgramRun run = test::RunProgram(
      folder, {"-warp", "1", "1", "-singletics", "-geom", "640x400", "-windowed", "-con", "run.con", "-autoscreenshot"},
      exitcode, 240);
  const std::string output = run.Output();
  ASSERT_EQ(exitcode, 0) << output;
  EXPECT_EQ(output.find("Overlay drawer is available only"), std::string::npos) << output;
  const std::vector<std::string> shots = test::ScreenshotFiles(folder);
  ASSERT_GE(shots.size(), 20u) << output;

  // The frames whose corner holds the rectangle's colour: both its corners
  // (about (0, 0) and (63, 39) of the window, which the layer is stretched
  // to) have it, the pixels a little past it do not.
  test::rgb_t colour{};
  int32_t first = -1, last = -1, frames = 0;
  for (size_t i = 0; i < shots.size(); ++i) {
    const test::picture_t p = test::ReadPNG(shots[i]);
    ASSERT_EQ(p.width, 640) << shots[i];
    ASSERT_EQ(p.height, 400) << shots[i];
    const test::rgb_t corner = p.At(0, 0);
    const bool reddish = corner[0] > 2 * corner[1] && corner[0] > 2 * corner[2] && corner[0] > 100;
    if (!reddish) continue;
    if (first < 0) {
      first = static_cast<int32_t>(i);
      colour = corner;
    }
    EXPECT_EQ(corner, colour) << shots[i];
    EXPECT_EQ(p.At(62, 38), colour) << shots[i];
    EXPECT_EQ(p.At(30, 20), colour) << shots[i];
    EXPECT_NE(p.At(68, 20), colour) << shots[i];
    EXPECT_NE(p.At(30, 43), colour) << shots[i];
    last = static_cast<int32_t>(i);
    ++frames;
  }
  ASSERT_GE(first, 0) << "the rectangle never showed";
  // Ten ticks of level time, one frame a tic. The console runs its command
  // file at its first event, which may come between a tic and its frame:
  // the item is then also in the frame of the tic it was added in.
  EXPECT_GE(frames, 10);
  EXPECT_LE(frames, 11);
  // One run of frames, and the game went on drawing after it.
  EXPECT_EQ(last - first + 1, frames);
  EXPECT_LT(static_cast<size_t>(last) + 1, shots.size());
}

}  // namespace
}  // namespace quarn
