// The start-up steps that read switches, as a table of command lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/d_switches.h"
#include "base/i_system.h"
#include "base/m_argv.h"
#include "base/m_defs.h"
#include "base/m_misc.h"
#include "glquarn/d_main.h"
#include "play/g_game.h"
#include "support/test_support.h"

namespace quarn {
namespace {

// The table rows and the return of ReadSwitches fill this by position, not by name. A field added,
// removed or moved here has to change in both in the same way, and since nearly all are int32_t, a
// swapped pair would still compile.
struct state_t {
  int32_t skill, racemode, episode, map, transmission;
  bool autostart;
  int32_t width, height;
  int32_t detail;
  int32_t forward0, forward1, side0, side1;
  int32_t deathmatch;
};

// Runs the switch readers in this process on globals that outlive the call, so what one row leaves
// behind is there when the next row starts. The rows hold on their own only because of the resets
// here and the defaults the calls put back: the row after -skill 0 expects skill 2 again, not 255.
state_t ReadSwitches(const std::vector<std::string>& args) {
  // The path is relative, so this is the file in the current folder; a missing file is no error
  // for remove.
  std::filesystem::remove("Quarn32.cmd");
  // The program's name takes the first place, as in argv, and the switches follow it.
  std::vector<std::string> commandline = {"glquarn"};
  commandline.insert(commandline.end(), args.begin(), args.end());
  M_InitArgv(commandline);
  M_LoadDefaults();
  // The turbo switch scales these four in place, so they go back to their base values before every
  // run. Without this the row -turbo 5 would start from the 50 and 100 left by the bare -turbo row
  // and not from 25 and 50.
  forwardmove[0] = 25;
  forwardmove[1] = 50;
  sidemove[0] = 24;
  sidemove[1] = 40;
  // Cleared for the same reason: a run without -deathmatch expects 0, whatever an earlier run set.
  deathmatch = 0;
  D_ReadGameSwitches();
  D_ReadTurbo();
  D_ReadFirstGameSwitches();
  D_ReadDisplaySwitches();
  D_ReadScreenSize();
  // The warp is read last, and the row with both -episode 4 and -warp 2 7 expects episode 2, map
  // 7: the warp wins over the episode switch.
  D_ReadWarp();
  return {startskill,    startracemode, startepisode,   startmap,       starttransmission, autostart,
          gl_screenwidth, gl_screenheight, detaillevel, forwardmove[0], forwardmove[1],    sidemove[0],
          sidemove[1],   deathmatch};
}

TEST(StartupSwitches, SetTheFirstGameTheDisplayAndTheMoves) {
  test::TTempFolder folder;
  // The desktop's size is the expected size of each row that sets none, so the table holds on any
  // machine.
  const int32_t dw = I_GetDesktopWidth();
  const int32_t dh = I_GetDesktopHeight();
  struct Case {
    std::vector<std::string> args;
    state_t want;
  };
  // The last columns show limits and rounding. A geometry of 50x20 is raised to 160x100, and 9000
  // by 5000 is cut to 4096 by 3072. A bare -turbo doubles the moves; -turbo 5 counts as 10
  // percent, so 25, 50, 24, 40 become 2, 5, 2, 4 with fractions dropped; 150 turns 25 into 37.
  const Case cases[] = {
      {{}, {2, 1, 1, 1, 0, false, dw, dh, 3, 25, 50, 24, 40, 0}},
      // The skill is the digit less one, not limited here: 0 gives 255.
      {{"-skill", "5"}, {4, 1, 1, 1, 0, true, dw, dh, 3, 25, 50, 24, 40, 0}},
      {{"-skill", "0"}, {255, 1, 1, 1, 0, true, dw, dh, 3, 25, 50, 24, 40, 0}},
      {{"-gametype", "2", "-transmission", "1"}, {2, 1, 1, 1, 1, true, dw, dh, 3, 25, 50, 24, 40, 0}},
      {{"-transmission", "1"}, {2, 1, 1, 1, 1, false, dw, dh, 3, 25, 50, 24, 40, 0}},
      {{"-episode", "3"}, {2, 1, 3, 1, 0, true, dw, dh, 3, 25, 50, 24, 40, 0}},
      {{"-warp", "2", "5"}, {2, 1, 2, 5, 0, true, dw, dh, 3, 25, 50, 24, 40, 0}},
      // -warp needs both values after it.
      {{"-warp", "2"}, {2, 1, 1, 1, 0, false, dw, dh, 3, 25, 50, 24, 40, 0}},
      {{"-episode", "4", "-warp", "2", "7"}, {2, 1, 2, 7, 0, true, dw, dh, 3, 25, 50, 24, 40, 0}},
      // Of several detail switches the one latest in their list wins.
      {{"-ultrares", "-lowres"}, {2, 1, 1, 1, 0, false, dw, dh, 1, 25, 50, 24, 40, 0}},
      {{"-hires"}, {2, 1, 1, 1, 0, false, dw, dh, 4, 25, 50, 24, 40, 0}},
      {{"-geom", "50x20"}, {2, 1, 1, 1, 0, false, 160, 100, 3, 25, 50, 24, 40, 0}},
      {{"-geom", "800X600"}, {2, 1, 1, 1, 0, false, 800, 600, 3, 25, 50, 24, 40, 0}},
      {{"-screenwidth", "9000", "-screenheight", "5000"}, {2, 1, 1, 1, 0, false, 4096, 3072, 3, 25, 50, 24, 40, 0}},
      // A size preset acts only when something follows it.
      {{"-fullhd"}, {2, 1, 1, 1, 0, false, dw, dh, 3, 25, 50, 24, 40, 0}},
      {{"-fullhd", "-svga"}, {2, 1, 1, 1, 0, false, 1920, 1080, 3, 25, 50, 24, 40, 0}},
      {{"-cgaX3", "-x"}, {2, 1, 1, 1, 0, false, 960, 600, 3, 25, 50, 24, 40, 0}},
      {{"-turbo"}, {2, 1, 1, 1, 0, false, dw, dh, 3, 50, 100, 48, 80, 0}},
      {{"-turbo", "5"}, {2, 1, 1, 1, 0, false, dw, dh, 3, 2, 5, 2, 4, 0}},
      {{"-turbo", "150"}, {2, 1, 1, 1, 0, false, dw, dh, 3, 37, 75, 36, 60, 0}},
      {{"-deathmatch"}, {2, 1, 1, 1, 0, false, dw, dh, 3, 25, 50, 24, 40, 1}},
      {{"-deathmatch", "-altdeath"}, {2, 1, 1, 1, 0, false, dw, dh, 3, 25, 50, 24, 40, 2}},
  };
  for (const Case& c : cases) {
    std::string line;
    // The joined switches are printed with a failed check, which is how the failing row is told
    // from the others.
    for (const std::string& a : c.args) line += a + " ";
    const state_t s = ReadSwitches(c.args);
    const state_t& w = c.want;
    // EXPECT and not ASSERT, so one wrong field hides neither the other fields nor the later rows.
    EXPECT_EQ(s.skill, w.skill) << line;
    EXPECT_EQ(s.racemode, w.racemode) << line;
    EXPECT_EQ(s.episode, w.episode) << line;
    EXPECT_EQ(s.map, w.map) << line;
    EXPECT_EQ(s.transmission, w.transmission) << line;
    EXPECT_EQ(s.autostart, w.autostart) << line;
    EXPECT_EQ(s.width, w.width) << line;
    EXPECT_EQ(s.height, w.height) << line;
    EXPECT_EQ(s.detail, w.detail) << line;
    EXPECT_EQ(s.forward0, w.forward0) << line;
    EXPECT_EQ(s.forward1, w.forward1) << line;
    EXPECT_EQ(s.side0, w.side0) << line;
    EXPECT_EQ(s.side1, w.side1) << line;
    EXPECT_EQ(s.deathmatch, w.deathmatch) << line;
  }
  M_ShutDownArgv();
}

// Two runs with largely opposite lists: the second has to undo what the first one set, which also
// shows that the settings do not stick between runs.
TEST(StartupSwitches, SwitchPairsSetAndClearTheirSettings) {
  test::TTempFolder folder;
  ReadSwitches({"-nofullscreen", "-nointerpolate", "-compatibilitymode", "-nomouse", "-nojoystick", "-nomonsters",
                "-fast", "-devparm", "-respawn"});
  EXPECT_FALSE(gl_fullscreen);
  EXPECT_FALSE(interpolate);
  EXPECT_TRUE(compatibilitymode);
  EXPECT_FALSE(use_mouse);
  EXPECT_FALSE(use_joystick);
  // One check for four flags: it passes only when all are set, and a failure does not tell which
  // one is missing.
  EXPECT_TRUE(nomonsters && fastparm && devparm && respawnparm);
  ReadSwitches({"-windowed", "-fullscreen", "-interpolate", "-nocompatibilitymode", "-forcecompatibilitymode"});
  // Cleared after set when both are given.
  EXPECT_FALSE(gl_fullscreen);
  EXPECT_TRUE(interpolate);
  EXPECT_FALSE(compatibilitymode);
  // The forced mode is seen through G_NeedsCompatibility alone; the compatibilitymode setting
  // itself stays off.
  EXPECT_TRUE(G_NeedsCompatibility());
  // None of these four switches is in the second list, so the flags set by the first run must have
  // gone back to false.
  EXPECT_FALSE(nomonsters || fastparm || devparm || respawnparm);
  M_ShutDownArgv();
}

}  // namespace
}  // namespace quarn
