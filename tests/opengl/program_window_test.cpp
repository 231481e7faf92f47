// The built program on the project's own game data: its window headless
// and in a real X window, the frames it writes with -autoscreenshot, the
// start-up without a display and settings it must survive.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sys_process.h"
#include "support/screen_pictures.h"
#include "support/test_support.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;

// Carriage returns are dropped, so the tests can search for "\n" whatever line ends the program
// wrote. A file that cannot be opened reads as empty text.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A game folder with the generated legacy container, the system pak and a
// command file that quits after the tics.
std::string GameFolder(const test::TTempFolder& temp, const std::string& name, int32_t tics) {
  const std::string folder = temp.Path() + "/" + name;
  fs::create_directories(folder);
  int32_t code = -1;
  // The generator works inside the game folder, while its own output goes to a file beside it.
  const int32_t pid = Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"}, folder,
                                       folder + ".legacydata.out");
  // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
  // function that returns one.
  EXPECT_GT(pid, 0);
  EXPECT_TRUE(Sys_WaitProcess(pid, 60000, code));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(test::PutSystemPak(folder));
  // This makes the program end by itself; without it a run would last until the time limit in
  // RunGame.
  WriteAll(folder + "/run.con", "quitafter " + std::to_string(tics) + "\r\n");
  return folder;
}

// An exit code of -1 means that the program did not finish in time or gave no code.
struct run_t {
  int32_t exitcode = -1;
  std::string output;
};

// The program with the arguments, its environment changed by the leading
// env arguments ("-u NAME" or "NAME=value").
run_t RunGame(const std::string& folder, const std::vector<std::string>& env, const std::vector<std::string>& prefix,
          const std::vector<std::string>& args) {
  // The order matters: env reads its options first, then the assignments, then the command. A
  // prefix such as xvfb-run therefore becomes the command, inherits the changed environment and
  // gets the program with its arguments as its own arguments.
  std::vector<std::string> argv = {"/usr/bin/env"};
  argv.insert(argv.end(), env.begin(), env.end());
  argv.insert(argv.end(), prefix.begin(), prefix.end());
  argv.push_back(test::BuildDir() + "/bin/glquarn");
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string outfile = folder + ".out";
  // An old file must go first, or a run that fails to start could be judged by the output of an
  // earlier one.
  fs::remove(outfile);
  run_t run;
  const int32_t pid = Sys_StartProcess(argv, folder, outfile);
  EXPECT_GT(pid, 0);
  // After two minutes the program is killed and the code set back to -1, so a check for 0 or 1
  // fails. The output is still read, to show how far the run came.
  if (!Sys_WaitProcess(pid, 120000, run.exitcode)) {
    Sys_KillProcess(pid);
    run.exitcode = -1;
  }
  run.output = ReadAll(outfile);
  return run;
}

// SDL's offscreen driver needs no display server, and its dummy audio driver needs no sound
// device.
const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

// Each search starts where the last match ended, so other text may lie between the lines but their
// order is fixed. For the text "b a" and the lines a, b it fails with missing set to b, although b
// does occur earlier.
bool InOrder(const std::string& text, const std::vector<std::string>& lines, std::string& missing) {
  size_t at = 0;
  for (const std::string& l : lines) {
    const size_t found = text.find(l, at);
    if (found == std::string::npos) {
      missing = l;
      return false;
    }
    at = found + l.size();
  }
  return true;
}

TEST(ProgramWindow, StartsHeadlessIntoTheMainLoopAndShutsTheRendererDownInOrder) {
  test::TTempFolder temp;
  const std::string folder = GameFolder(temp, "game", 5);
  const run_t run = RunGame(folder, kHeadless, {}, {"-geom", "640x400", "-windowed", "-con", "run.con"});
  EXPECT_EQ(run.exitcode, 0) << run.output;
  std::string missing;
  // Separate entries allow other output between them. The shutdown messages are joined into one
  // entry, so they must follow each other with nothing in between.
  EXPECT_TRUE(InOrder(run.output,
                      {"R_Init: Init Rendering Engine.\n", "R_InitAspect\n", "R_InitData\n",
                       "R_InitCustomColormaps\n", "R_InitRippleEffects\n", "R_InitInterpolations\n",
                       "R_InitPointToAngle\n", "R_InitTables\n", "R_SetViewSize\n", "R_InitLightTables\n",
                       "R_InitSkyMap\n", "R_InitTranslationsTables\n", "R_InitPrecalc\n",
                       "GL_InitGraphics: Initializing OpenGL.\n", "GL_VENDOR: ", "GL_RENDERER: ", "GL_VERSION: ",
                       "enabled anisotropic texture filtering\n", "GL_MAX_TEXTURE_SIZE=16384\n",
                       "Using default texture format.\n", "I_Init: Setting up machine state.\n",
                       "C_RunAutoExec()", "I_ShutDownGraphics: Shut down graphics.\n",
                       "R_ShutDown: Shut down Rendering Engine.\nR_ShutDownLightBoost\nR_ShutDownInterpolation\n"
                       "R_ShutDownPrecalc\nR_ShutDownCustomColormaps\nR_ShutDownSprites\nR_FreeMemory\n"
                       "R_ShutDownOpenGL\nInfo_ShutDownRandom: Shut down randomizers.\n",
                       "Halt(0)"},
                      missing))
      << missing << "\n"
      << run.output;
  EXPECT_EQ(run.output.find("I_Error"), std::string::npos) << run.output;
}

TEST(ProgramWindow, AutoscreenshotFramesAreTheSameHeadlessAndInAnXWindow) {
  test::TTempFolder temp;
  const std::string headless = GameFolder(temp, "headless", 3);
  const std::vector<std::string> args = {"-geom", "640x400", "-windowed", "-con", "run.con", "-autoscreenshot"};
  const run_t a = RunGame(headless, kHeadless, {}, args);
  ASSERT_EQ(a.exitcode, 0) << a.output;
  const std::vector<std::string> shots = test::ScreenshotFiles(headless);
  // ASSERT stops the test here, since back() on an empty list would be undefined.
  ASSERT_GE(shots.size(), 2u) << a.output;
  const test::picture_t first = test::ReadPNG(shots.back());
  ASSERT_EQ(first.width, 640);
  ASSERT_EQ(first.height, 400);
  // The title page: many colours, no frame left black.
  std::vector<uint32_t> colours;
  // Takes every 97th pixel, three bytes each: 2640 samples of the 256000. As 97 does not divide
  // 640, the sampled columns shift from row to row.
  for (size_t i = 0; i < first.rgb.size(); i += 3 * 97)
    colours.push_back(uint32_t{first.rgb[i]} << 16 | uint32_t{first.rgb[i + 1]} << 8 | first.rgb[i + 2]);
  std::sort(colours.begin(), colours.end());
  // unique only merges equal neighbours, hence the sort before it; the distance is then the number
  // of different colours.
  EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 8);

  // The skip comes after the headless checks, so those still run on a machine without xvfb-run.
  if (!fs::exists("/usr/bin/xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  // A folder of its own keeps these screenshots apart from the headless ones.
  const std::string x = GameFolder(temp, "x", 3);
  // With SDL_VIDEODRIVER unset, a value from the caller's environment cannot steer SDL away from
  // the X server. The -a option picks a free display number, and -s hands the screen size and
  // depth to the server.
  const run_t b = RunGame(x, {"-u", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER=dummy"},
                      {"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x768x24"}, args);
  ASSERT_EQ(b.exitcode, 0) << b.output;
  EXPECT_NE(b.output.find("GL_VERSION: "), std::string::npos) << b.output;
  const std::vector<std::string> xshots = test::ScreenshotFiles(x);
  ASSERT_GE(xshots.size(), 2u) << b.output;
  // The title page stands still: the last frame of each run shows the same.
  const test::picture_t second = test::ReadPNG(xshots.back());
  ASSERT_EQ(second.width, 640);
  ASSERT_EQ(second.height, 400);
  // The comparison is exact, byte for byte. Comparing inside EXPECT_TRUE avoids printing both
  // pixel arrays on a failure.
  EXPECT_TRUE(first.rgb == second.rgb) << "the frame read from the X window differs from the headless one";
}

TEST(ProgramWindow, WithoutADisplayTheStartUpEndsWithTheWindowError) {
  test::TTempFolder temp;
  const std::string folder = GameFolder(temp, "game", 1);
  // Both display variables are removed, so neither an X nor a Wayland session of the caller can
  // supply a window.
  const run_t run = RunGame(folder, {"-u", "SDL_VIDEODRIVER", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"}, {},
                        {"-geom", "640x400", "-windowed", "-con", "run.con"});
  EXPECT_EQ(run.exitcode, 1) << run.output;
  EXPECT_NE(run.output.find("I_Error: GL_InitGraphics(): Unable to create window!"), std::string::npos) << run.output;
  // The log must hold the reason as well as the final error, while the captured output is checked
  // for the final error alone.
  const std::string errors = ReadAll(folder + "/DATA/LOGS/GLQuarn32_stderr.txt");
  EXPECT_NE(errors.find("GL_InitGraphics(): no display"), std::string::npos) << errors;
  EXPECT_NE(errors.find("Unable to create window!"), std::string::npos) << errors;
}

TEST(ProgramWindow, BadDisplaySettingsAreSurvivedAndTheDetailLevelIsNotKept) {
  test::TTempFolder temp;
  const std::string folder = GameFolder(temp, "game", 3);
  // Written before the start, so that the program meets these values in its first read of the
  // settings.
  WriteAll(folder + "/Quarn.ini",
           "[Quarn ver 2.05]\r\n[Display]\r\nusegamma=9\r\ndetaillevel=7\r\nforcedaspect=abc\r\nwindowxpos=-99999\r\n"
           "windowypos=99999\r\n");
  const run_t run = RunGame(folder, kHeadless, {}, {"-geom", "640x400", "-windowed", "-con", "run.con", "-autoscreenshot"});
  EXPECT_EQ(run.exitcode, 0) << run.output;
  EXPECT_EQ(run.output.find("I_Error"), std::string::npos) << run.output;
  // A screenshot shows that frames were still drawn with the odd gamma and window position, beyond
  // a plain exit with 0.
  EXPECT_FALSE(test::ScreenshotFiles(folder).empty());
  const std::string saved = ReadAll(folder + "/Quarn.ini");
  // The leading and trailing newlines make the whole line match, so a value such as 30 would not
  // pass. The 7 must come back as 3, and the text abc as 0.
  EXPECT_NE(saved.find("\ndetaillevel=3\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\nforcedaspect=0\n"), std::string::npos) << saved;
}

}  // namespace
}  // namespace quarn
