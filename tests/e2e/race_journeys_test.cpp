// Journeys through the running program as a player makes them: the journey
// player (tests/journey) starts glquarn headless on the project's own game
// data, feeds its keys through the event queue, waits on the game's state
// and keeps the frames shown at each stage, which are then checked for
// what the stage must show.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/sys_process.h"
#include "program_runner.h"
#include "support/screen_pictures.h"
#include "support/test_support.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;

using test::picture_t;
using test::ReadPNG;
using test::rgb_t;

bool Near(const rgb_t& a, const rgb_t& b, int32_t tolerance) {
  for (size_t i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  return true;
}

// Whether the colour is within a few pixels of (x, y).
bool ColourAround(const picture_t& p, int32_t x, int32_t y, int32_t reach, const rgb_t& colour) {
  for (int32_t dy = -reach; dy <= reach; ++dy)
    for (int32_t dx = -reach; dx <= reach; ++dx) {
      const int32_t px = x + dx, py = y + dy;
      if (px >= 0 && py >= 0 && px < p.width && py < p.height && Near(p.At(px, py), colour, 6)) return true;
    }
  return false;
}

// The share of pixels, in per cent, that are neither black nor one colour:
// a black, cleared or garbage-free flat frame has almost none.
int32_t DrawnShare(const picture_t& p) {
  int32_t drawn = 0;
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x) {
      const rgb_t c = p.At(x, y);
      if (c[0] + c[1] + c[2] > 60) ++drawn;
    }
  return static_cast<int32_t>(static_cast<int64_t>(drawn) * 100 / (static_cast<int64_t>(p.width) * p.height));
}

struct point_t {
  int32_t x, y;
};

// The game folder: the generated legacy data and the system pak.
class Journey : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = temp_.Path() + "/game";
    fs::create_directories(folder_);
    int32_t made = -1;
    const int32_t pid = Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"}, folder_,
                                         temp_.Path() + "/legacydata.out");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(Sys_WaitProcess(pid, 60000, made));
    ASSERT_EQ(made, 0) << test::ReadText(temp_.Path() + "/legacydata.out");
    ASSERT_TRUE(test::PutSystemPak(folder_));
  }

  // Plays the script with the switches; the output, and the exit code.
  std::string Play(const std::string& script, const std::vector<std::string>& switches, int32_t& exitcode,
                   int32_t seconds) {
    test::WriteFile(folder_ + "/journey.txt", script);
    std::vector<std::string> args = {test::BuildDir() + "/bin/journey", "journey.txt"};
    args.insert(args.end(), switches.begin(), switches.end());
    const std::string out = temp_.Path() + "/journey.out";
    exitcode = -1;
    // The sound device writes what it plays to a file.
    const std::string heard = temp_.Path() + "/heard.raw";
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", heard.c_str(), 1);
    const int32_t pid = Sys_StartProcess(args, folder_, out);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_DISKAUDIOFILE");
    if (pid <= 0) return std::string();
    if (!Sys_WaitProcess(pid, seconds * 1000, exitcode)) exitcode = -1;
    return test::ReadText(out);
  }

  picture_t Frame(const std::string& name) const {
    return ReadPNG(folder_ + "/DATA/SCREENSHOTS/PNG/" + name + ".png");
  }

  test::TTempFolder temp_;
  std::string folder_;
};

// The "journey: KIND X Y" lines of the output.
std::vector<point_t> Marks(const std::string& output, const std::string& kind) {
  std::vector<point_t> marks;
  std::istringstream lines(output);
  std::string line;
  const std::string head = "journey: " + kind + " ";
  while (std::getline(lines, line)) {
    if (line.rfind(head, 0) != 0) continue;
    std::istringstream values(line.substr(head.size()));
    point_t p{};
    if (values >> p.x >> p.y) marks.push_back(p);
  }
  return marks;
}

rgb_t MarkColour(const std::string& output, int32_t index) {
  const std::string head = "journey: colour " + std::to_string(index) + " ";
  const size_t at = output.find(head);
  rgb_t c{-1000, -1000, -1000};
  if (at == std::string::npos) return c;
  std::istringstream values(output.substr(at + head.size()));
  values >> c[0] >> c[1] >> c[2];
  return c;
}

// Pixels that differ between two frames of the same size within a box.
int32_t Changed(const picture_t& a, const picture_t& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  int32_t n = 0;
  for (int32_t y = y1; y < y2; ++y)
    for (int32_t x = x1; x < x2; ++x)
      if (!Near(a.At(x, y), b.At(x, y), 4)) ++n;
  return n;
}

// The rows of a box holding a colour: first and last, -1 when none.
std::pair<int32_t, int32_t> RowsOf(const picture_t& p, const rgb_t& colour, int32_t x1, int32_t y1, int32_t x2,
                                   int32_t y2) {
  int32_t first = -1, last = -1;
  for (int32_t y = y1; y < y2; ++y)
    for (int32_t x = x1; x < x2; ++x)
      if (Near(p.At(x, y), colour, 6)) {
        if (first < 0) first = y;
        last = y;
        break;
      }
  return {first, last};
}

// From the title page to the end screen: the main menu, a new game with a
// driver name, two laps and the manual gearbox, another car, the first
// championship; the countdown's start lights; the race driven to its end by
// the race-path driver, shifting by hand; the four result pages; the
// championship's second race; Esc, Quit, the confirmation and the end
// screen; the program ends with 0. The frames are 2x the 320 x 200 screen.
TEST_F(Journey, FromTheTitleThroughAChampionshipRaceToTheEndScreen) {
  int32_t exitcode = -1;
  const std::string output = Play(
      "wait state title\n"
      "wait tics 10\n"
      "shot title\n"
      "colours 60 27\n"
      "key escape\n"
      "wait page main\n"
      "wait tics 2\n"
      "shot mainmenu\n"
      "key enter\n"  // New Game
      "wait page pilot\n"
      "wait tics 2\n"
      "shot pilotempty\n"
      "type tester\n"
      "wait tics 2\n"
      "shot pilot\n"
      "key enter\n"
      "wait page setup\n"
      "wait tics 2\n"
      "shot setup0\n"
      "key down down down\n"       // Lap Count
      "key left left left\n"       // 5 -> 2
      "key down down down down\n"  // Transmission
      "key right\n"                // Manual
      "wait tics 2\n"
      "shot setup\n"
      "key up up\n"  // Select Vehicle
      "key enter\n"
      "wait page ring\n"
      "key right\n"
      "wait tics 3\n"
      "shot car\n"
      "wait tics 20\n"
      "shot carturned\n"
      "key enter\n"
      "wait page setup\n"
      "key up up up up up\n"  // Championship
      "key enter\n"
      "wait page championship\n"
      "wait tics 2\n"
      "shot championship\n"
      "key enter\n"  // the first championship
      "wait state level\n"
      "print race 1\n"
      "wait tics 75\n"
      "shot countdown\n"
      "wait racing\n"
      "drive on\n"
      "wait tics 40\n"
      "shot race\n"
      "wait state results\n"
      "drive off\n"
      "wait tics 20\n"
      "shot result0\n"
      "hold space 2\n"
      "wait resultpage 1\n"
      "wait tics 20\n"
      "shot result1\n"
      "hold space 2\n"
      "wait resultpage 2\n"
      "wait tics 20\n"
      "shot result2\n"
      "hold space 2\n"
      "wait resultpage 3\n"
      "wait tics 20\n"
      "shot result3\n"
      "hold space 2\n"
      "wait map 2\n"
      "print race 2\n"
      "wait tics 60\n"
      "shot nextrace\n"
      "key escape\n"
      "wait page main\n"
      "key q\n"
      "key enter\n"
      "wait tics 3\n"
      "shot quit\n"
      "key y\n"
      "wait state endscreen\n"
      "wait tics 20\n"
      "shot endscreen\n"
      "key space\n",
      {"-singletics", "-geom", "640x400", "-windowed"}, exitcode, 1500);
  EXPECT_EQ(exitcode, 0) << output;
  EXPECT_TRUE(test::LinesInOrder(output, {"journey: race 1", "journey: race 2", "I_Destroy: Game finished."}))
      << output;
  EXPECT_EQ(output.find("I_Error"), std::string::npos) << output;

  const char* const names[] = {"title",      "mainmenu",  "pilotempty", "pilot",   "setup0",  "setup",
                               "car",        "carturned", "championship", "countdown", "race", "result0",
                               "result1",    "result2",   "result3",    "nextrace", "quit",   "endscreen"};
  std::map<std::string, picture_t> f;
  for (const char* name : names) {
    f[name] = Frame(name);
    ASSERT_EQ(f[name].width, 640) << name;
    ASSERT_EQ(f[name].height, 400) << name;
    // No black, cleared or flat frame at any stage.
    EXPECT_GT(DrawnShare(f[name]), 20) << name;
  }
  // The menu over the title page; the typed name in the driver page's box
  // (92, 80)-(228, 91); the set-up page's "Lap Count" and "Transmission"
  // lines (y 65 + 14 i, i = 3 and 7) changed, the car turning in its box
  // from (180, 50); each result page its own.
  EXPECT_GT(Changed(f["title"], f["mainmenu"], 0, 0, 640, 400), 2000);
  EXPECT_GT(Changed(f["pilotempty"], f["pilot"], 190, 162, 300, 180), 100);
  EXPECT_GT(Changed(f["setup0"], f["setup"], 0, 214, 640, 246), 200);
  EXPECT_GT(Changed(f["setup0"], f["setup"], 0, 326, 640, 358), 200);
  EXPECT_GT(Changed(f["car"], f["carturned"], 360, 100, 640, 388), 200);
  EXPECT_GT(Changed(f["result0"], f["result1"], 0, 100, 640, 400), 2000);
  EXPECT_GT(Changed(f["result1"], f["result2"], 0, 100, 640, 400), 500);
  EXPECT_GT(Changed(f["result2"], f["result3"], 0, 100, 640, 400), 2000);
  EXPECT_GT(Changed(f["nextrace"], f["quit"], 0, 0, 640, 400), 2000);

  // The countdown's start lights in the middle of the screen: at "3" the
  // first of the three lamps (at (128, 77)) is lit red, the third (192, 77)
  // is not.
  const rgb_t red = MarkColour(output, 27), yellow = MarkColour(output, 60);
  EXPECT_TRUE(ColourAround(f["countdown"], 256, 154, 2, red));
  EXPECT_FALSE(ColourAround(f["countdown"], 384, 154, 6, red));
  // The HUD's "LAPS" label whole at the top: its letters are 14 rows of
  // the 320 x 200 screen, 28 here, all of them in the frame.
  for (const char* race : {"race", "nextrace"}) {
    const auto rows = RowsOf(f[race], yellow, 250, 0, 390, 40);
    EXPECT_EQ(rows.first, 0) << race;
    EXPECT_EQ(rows.second, 27) << race;
  }
}

// Tab during a race, on the grid before the start lights (nothing moves
// there): the full-screen map, zoomed in, shows the floors, the seen walls
// and the cars where the level puts them (below the start banner and above
// the map's two text lines); the overlay shows the
// walls over the view; the third Tab gives the view back.
TEST_F(Journey, TabShowsTheFullScreenMapThenTheOverlayThenTheView) {
  // With the frame counter on from the settings: right after the level
  // starts no frame was counted yet.
  test::WriteFile(folder_ + "/Quarn.ini", "drawfps=1\r\n");
  int32_t exitcode = -1;
  const std::string output = Play(
      "wait state level\n"
      "wait tics 3\n"
      "shot view\n"
      "key tab\n"
      "hold = 40\n"  // zoomed in 1.03 a tic
      "wait tics 2\n"
      "shot full\n"
      "mapmarks\n"
      "colours 48 200\n"
      "wait tics 10\n"  // the start banner gone, the start lights not yet there
      "key tab\n"
      "wait tics 2\n"
      "shot overlay\n"
      "key tab\n"
      "wait tics 2\n"
      "shot off\n"
      "quit\n",
      {"-warp", "1", "1", "-singletics", "-geom", "640x400", "-windowed"}, exitcode, 400);
  ASSERT_EQ(exitcode, 0) << output;
  const std::vector<point_t> cars = Marks(output, "car");
  const std::vector<point_t> walls = Marks(output, "wall");
  const rgb_t carcolour = MarkColour(output, 48);
  const rgb_t wallcolour = MarkColour(output, 200);
  // The seven computer cars on the grid behind the followed car in the
  // middle, and the walls the view has seen.
  ASSERT_EQ(cars.size(), 7u) << output;
  ASSERT_GE(walls.size(), 10u) << output;

  const picture_t view = Frame("view"), full = Frame("full"), overlay = Frame("overlay"), off = Frame("off");
  for (const picture_t* p : {&view, &full, &overlay, &off}) {
    ASSERT_EQ(p->width, 640);
    ASSERT_EQ(p->height, 400);
  }
  EXPECT_GT(DrawnShare(view), 80);
  // Full screen: floors fill the frame (not the black of a cleared one),
  // every car's rectangle and nearly every seen wall at its place.
  EXPECT_GT(DrawnShare(full), 50);
  auto shown = [](const point_t& m) { return m.y >= 100 && m.y < 370; };
  int32_t looked = 0, found = 0;
  for (const point_t& c : cars) {
    if (!shown(c)) continue;
    ++looked;
    EXPECT_TRUE(ColourAround(full, c.x, c.y, 3, carcolour)) << "car at " << c.x << ", " << c.y;
  }
  EXPECT_GE(looked, 4);
  looked = 0;
  for (const point_t& w : walls) {
    if (!shown(w)) continue;
    ++looked;
    found += ColourAround(full, w.x, w.y, 1, wallcolour) ? 1 : 0;
  }
  EXPECT_GE(looked, 10);
  EXPECT_GE(found * 10, looked * 9) << found << " of " << looked;
  // The overlay: the same walls over the view, which shows around them.
  found = 0;
  for (const point_t& w : walls) found += ColourAround(overlay, w.x, w.y, 1, wallcolour) ? 1 : 0;
  EXPECT_GE(found * 10, static_cast<int32_t>(walls.size()) * 9) << found << " of " << walls.size();
  EXPECT_GT(DrawnShare(overlay), 80);
  // Off: the view again, without the walls' lines.
  EXPECT_GT(DrawnShare(off), 80);
  // The frame counter at the top right, right-aligned at 311 of 320: in the
  // first frames a plain count ("35 fps"), not a ten-digit one reaching
  // left of x 260 (frame 520): the still sky there is the same as later.
  EXPECT_EQ(Changed(view, off, 400, 2, 520, 8), 0);
  found = 0;
  for (const point_t& w : walls) found += ColourAround(off, w.x, w.y, 0, wallcolour) ? 1 : 0;
  EXPECT_LT(found * 4, static_cast<int32_t>(walls.size())) << found << " of " << walls.size();
}

}  // namespace
}  // namespace quarn
