// The cars' numbered position markers in the running program: a race's
// frames with the markers on and with them off differ only where markers
// are, each marker a small patch above a car ahead, none over the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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

struct region_t {
  int32_t left, top, right, bottom, pixels;
};

// The connected regions (4-neighbour) where the two frames differ.
std::vector<region_t> Differences(const test::picture_t& a, const test::picture_t& b) {
  const int32_t w = a.width, h = a.height;
  std::vector<uint8_t> mask(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) mask[static_cast<size_t>(y * w + x)] = a.At(x, y) != b.At(x, y) ? 1 : 0;
  std::vector<region_t> regions;
  std::vector<int32_t> stack;
  for (int32_t start = 0; start < w * h; ++start) {
    if (mask[static_cast<size_t>(start)] != 1) continue;
    region_t r{w, h, -1, -1, 0};
    stack.assign(1, start);
    mask[static_cast<size_t>(start)] = 2;
    while (!stack.empty()) {
      const int32_t at = stack.back();
      stack.pop_back();
      const int32_t x = at % w, y = at / w;
      r.left = std::min(r.left, x);
      r.right = std::max(r.right, x);
      r.top = std::min(r.top, y);
      r.bottom = std::max(r.bottom, y);
      ++r.pixels;
      const int32_t next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& n : next) {
        if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h) continue;
        const size_t i = static_cast<size_t>(n[1] * w + n[0]);
        if (mask[i] != 1) continue;
        mask[i] = 2;
        stack.push_back(n[1] * w + n[0]);
      }
    }
    regions.push_back(r);
  }
  return regions;
}

// The generated container, the system pak and a race on the first track
// recorded as a demo, the player waiting on the grid while the field drives
// off: both runs play the same race, whatever cars the start-up drew.
std::string RaceFolder(const std::string& root) {
  const std::string folder = root + "/game";
  fs::create_directories(folder);
  int32_t made = -1;
  const int32_t pid = Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"}, folder,
                                       folder + ".legacydata");
  EXPECT_TRUE(pid > 0 && Sys_WaitProcess(pid, 60000, made) && made == 0) << test::ReadText(folder + ".legacydata");
  fs::copy_file(test::BuildDir() + "/bin/Quarn.pk3", folder + "/Quarn.pk3");
  test::WriteFile(folder + "/keys.txt", "620 con quitafter 0\n");
  test::TProgramRun run = test::RunProgram(
      folder, {"-singletics", "-nodraw", "-testinput", "keys.txt", "-record", "still", "-warp", "1", "1"}, made, 300);
  EXPECT_EQ(made, 0) << run.Output();
  return folder;
}

// The race played at 640x400 with the markers as asked, a frame every 15
// tics from tic 60; the frames' files.
std::vector<std::string> RaceFrames(const std::string& folder, bool markers) {
  fs::remove_all(fs::path(folder) / "DATA" / "SCREENSHOTS");
  std::string script = std::string("2 con gl_drawposindicators ") + (markers ? "1" : "0") + "\n";
  for (int32_t tic = 60; tic <= 600; tic += 15) script += std::to_string(tic) + " con screenshot\n";
  script += "610 con quitafter 0\n";
  test::WriteFile(folder + "/keys.txt", script);
  int32_t exitcode = -1;
  test::TProgramRun run = test::RunProgram(
      folder, {"-singletics", "-testinput", "keys.txt", "-playdemo", "still", "-windowed", "-geom", "640x400"},
      exitcode, 300);
  EXPECT_EQ(exitcode, 0) << run.Output();
  // Kept apart from the next run's.
  const fs::path kept = fs::path(folder).parent_path() / (markers ? "with" : "without");
  fs::rename(fs::path(folder) / "DATA" / "SCREENSHOTS", kept);
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(kept / "PNG")) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(RaceMarkers, EachMarkerIsASmallPatchAndNoneCoversTheView) {
  test::TTempFolder temp;
  const std::string folder = RaceFolder(temp.Path());
  const std::vector<std::string> with = RaceFrames(folder, true);
  const std::vector<std::string> without = RaceFrames(folder, false);
  ASSERT_EQ(with.size(), 37u);
  ASSERT_EQ(without.size(), with.size());
  int32_t framesWithMarkers = 0;
  for (size_t i = 0; i < with.size(); ++i) {
    const test::picture_t a = test::ReadPNG(with[i]), b = test::ReadPNG(without[i]);
    ASSERT_EQ(a.width, 640) << with[i];
    ASSERT_EQ(a.height, 400) << with[i];
    ASSERT_EQ(b.width, a.width);
    ASSERT_EQ(b.height, a.height);
    const std::vector<region_t> regions = Differences(a, b);
    framesWithMarkers += regions.empty() ? 0 : 1;
    int32_t pixels = 0;
    for (const region_t& r : regions) {
      pixels += r.pixels;
      // A marker is at most 64 units wide, drawn only from 256 units away:
      // about 80 pixels of a 640 wide view at most, two side by side.
      EXPECT_LE(r.right - r.left + 1, 170) << with[i] << " at " << r.left << "," << r.top;
      EXPECT_LE(r.bottom - r.top + 1, 100) << with[i] << " at " << r.left << "," << r.top;
    }
    // Well under a tenth of the view, in every frame.
    EXPECT_LT(pixels, 640 * 400 / 10) << with[i];
  }
  // The field drove off ahead: markers showed in the frames.
  EXPECT_GE(framesWithMarkers, 5);
}

}  // namespace
}  // namespace quarn
