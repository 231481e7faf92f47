/*
 * Runs console command lines and checks the text they print, the files they write and the services
 * they call. The fixture starts the console for each test, hooks its output into a string and
 * swaps the calls that open a page or change the screen mode for ones that only record. A test
 * passes a whole line to Run and compares what comes back, or feeds single keys to go through the
 * console's own input line. Commands about lumps see whatever TFakeLumps has put behind D_System.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/c_cmds.h"
#include "base/c_con.h"
#include "base/c_utils.h"
#include "base/d_event.h"
#include "base/m_misc.h"
#include "base/z_zone.h"
#include "console_fixture.h"
#include "platform/sys_files.h"
#include "support/test_support.h"
#include "base/d_services.h"
#include "support/service_scope.h"

namespace quarn {

namespace {

namespace fs = std::filesystem;

// Tee and the recording lambdas capture nothing, so what they gather lives at namespace scope.
// SetUp empties it, or one test would see another's text.
std::string printed;
std::vector<std::string> opened;
std::vector<bool> screens;

// Passes the text on to C_Print after keeping a copy, so the console itself still receives its
// output while the hook is set.
void Tee(const std::string& text) {
  printed += text;
  C_Print(text);
}

class ConsoleUtils : public ::testing::Test {
 protected:
  void SetUp() override {
    M_LoadDefaults();
    Z_Init();
    C_Init();
    OutputHook = Tee;
    printed.clear();
    opened.clear();
    screens.clear();
    // A pending autoexec lump runs on the next event, so it is off unless a test asks for it.
    autoexecpending = false;
    D_System.I_ShellOpen = [](const std::string& address) { opened.push_back(address); };
    D_Renderer.GL_ChangeFullScreen = [](bool full) { screens.push_back(full); };
  }
  // Built before SetUp puts the recorders in and destroyed after TearDown, so each test starts
  // from the original service tables.
  TServiceScope<d_systemservices_t> d_system_{D_System};
  TServiceScope<d_rendererservices_t> d_renderer_{D_Renderer};
  void TearDown() override {
    C_ShutDown();
    OutputHook = nullptr;
    Z_ShutDown();
  }
  // Clears the text first, so output from set-up or earlier keys is not returned. The swap leaves
  // the capture empty again for the next line.
  std::string Run(const std::string& line) {
    printed.clear();
    C_ExecuteCmd(line);
    std::string t;
    t.swap(printed);
    return t;
  }
  static void Key(int32_t key) {
    event_t e;
    e.data1 = key;
    C_HandleEvent(e);
  }

  test::TTempFolder folder_;
};

}  // namespace

TEST_F(ConsoleUtils, DirListsEachMaskInTurn) {
  folder_.WriteFile("b.txt", "b");
  folder_.WriteFile("a.con", "a");
  folder_.WriteFile("sub/c.txt", "c");
  EXPECT_EQ(Run("dir"), ".\r\n..\r\na.con\r\nb.txt\r\nsub\r\n");
  EXPECT_EQ(Run("ls *.txt *.con"), "b.txt\r\na.con\r\n");
  EXPECT_EQ(Run("dir sub\\*.txt nothing*"), "c.txt\r\n");
  EXPECT_EQ(Run("pwd"), Sys_ToProgramPath(Sys_CurrentFolder()) + "\r\n");
}

// Each line is printed with \r\n whatever the file has: "second" ends without a line break and
// "third" with a bare \n. A missing file or a folder name prints nothing.
TEST_F(ConsoleUtils, TypePrintsTheLinesOfEveryMatchingFile) {
  folder_.WriteFile("one.txt", "first\r\nsecond");
  folder_.WriteFile("two.txt", "third\n");
  folder_.WriteFile("sub/deep.txt", "deep\r\n");
  EXPECT_EQ(Run("type"), "Please specify the files to display.\r\n");
  EXPECT_EQ(Run("type *.txt"), "first\r\nsecond\r\nthird\r\n");
  EXPECT_EQ(Run("cat two.txt one.txt"), "third\r\nfirst\r\nsecond\r\n");
  // A file in a folder is found with the mask's folder.
  EXPECT_EQ(Run("type sub\\*.txt"), "deep\r\n");
  EXPECT_EQ(Run("type missing.txt sub"), "");
}

TEST_F(ConsoleUtils, LumpCommandsLookAtTheLumpDirectory) {
  // PLAYPAL is there twice to tell the two lookups apart: number 0 reads the first entry, 10752
  // bytes, while the name finds the last one, entry 2 with 2048 bytes. Kilobytes are rounded down,
  // so 10752 / 1024 = 10.5 prints as 10KB and 1 byte as 0KB.
  test::TFakeLumps lumps({{"PLAYPAL", std::string(10752, 'p')}, {"DEMO1", "d"}, {"PLAYPAL", std::string(2048, 'q')}});
  struct Case {
    const char* line;
    const char* printed;
  };
  const Case cases[] = {
      {"lumpsize", "Please specify the lump name\r\n"},
      {"lumpsize 0", "Lump 0 size = 10KB (10752 bytes)\r\n"},
      {"lumplen playpal", "Lump playpal size = 2KB (2048 bytes)\r\n"},
      {"lumplength 1", "Lump 1 size = 0KB (1 bytes)\r\n"},
      {"lumpsize 3", "Lump 3 does not exist\r\n"},
      {"lumpsize -5", "Lump -5 does not exist\r\n"},
      {"lumpsize nosuch", "Lump nosuch does not exist\r\n"},
      {"lumpnum", "Please specify the lump name\r\n"},
      {"lumpnum demo1", "Lump demo1 num = 1\r\n"},
      {"checknumforname PLAYPAL", "Lump PLAYPAL num = 2\r\n"},
      {"lumpnum nosuch", "Lump nosuch does not exist\r\n"},
      {"numlumps", "3 total lumps\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.line), c.printed) << c.line;
}

TEST_F(ConsoleUtils, WithoutALumpDirectoryThereAreNoLumps) {
  EXPECT_EQ(Run("numlumps"), "0 total lumps\r\n");
  EXPECT_EQ(Run("lumpsize 0"), "Lump 0 does not exist\r\n");
  EXPECT_EQ(Run("savelumptodisk playpal pal"), "Lump playpal not found.\r\n");
}

TEST_F(ConsoleUtils, SaveLumpToDiskWritesTheLumpInsideTheProgramFolders) {
  TServiceScope<d_systemservices_t> d_system_scope(D_System);
  test::TFakeLumps lumps({{"PLAYPAL", "palette bytes"}, {"EMPTY", ""}});
  fs::create_directory("DATA");
  EXPECT_EQ(Run("savelumptodisk"), "Usage is:\r\n  savelumptodisk [lumpname] [filename]\r\n");
  EXPECT_EQ(Run("savelumptodisk playpal"), "Usage is:\r\n  savelumptodisk [lumpname] [filename]\r\n");
  // A name without an extension gets .lmp, while pal.dat below keeps its own.
  EXPECT_EQ(Run("savelumptodisk playpal out"), "Lump playpal saved to file out.lmp (13 bytes).\r\n");
  EXPECT_EQ(folder_.ReadFile("out.lmp"), "palette bytes");
  EXPECT_EQ(Run("savelumptodisk PLAYPAL DATA\\pal.dat"), "Lump PLAYPAL saved to file DATA\\pal.dat (13 bytes).\r\n");
  EXPECT_EQ(folder_.ReadFile("DATA/pal.dat"), "palette bytes");
  EXPECT_EQ(Run("savelumptodisk nosuch out"), "Lump nosuch not found.\r\n");
  // An empty lump counts as a failed save, and so does a folder that does not exist: it is not
  // created.
  EXPECT_EQ(Run("savelumptodisk empty empty"), "I_Warning: Can not save lump empty to file empty.lmp.\r\n");
  EXPECT_EQ(Run("savelumptodisk playpal nofolder\\x"),
            "I_Warning: Can not save lump playpal to file nofolder\\x.lmp.\r\n");
  // Four ways to leave the program's folders: a rooted path, a step up, one folder down and two
  // up, and a drive letter. The warning quotes the name as typed, before .lmp is added.
  for (const char* name : {"/tmp/x.lmp", "..\\x.lmp", "DATA\\..\\..\\x", "c:\\quarn\\x"}) {
    EXPECT_EQ(Run(std::string("savelumptodisk playpal ") + name),
              std::string("I_Warning: savelumptodisk: the file name ") + name +
                  " must stay inside the program's folders\r\n");
  }
  EXPECT_FALSE(fs::exists("../x.lmp"));
  // The CD-ROM prefix goes in front of a good name.
  D_System.M_CDROMPath = [](const std::string& name) { return "DATA\\" + name; };
  EXPECT_EQ(Run("savelumptodisk playpal cd"), "Lump playpal saved to file DATA\\cd.lmp (13 bytes).\r\n");
}

TEST_F(ConsoleUtils, WebCommandsLeaveFullScreenAndOpenTheAddress) {
  static int32_t versions = 0;
  C_AddCmd("ver", [](const std::string&, const std::string&) { ++versions; });
  // Only this first call may ask for a change of mode. The recorder leaves the flag alone, so it
  // is cleared by hand for the rest, and screens ends with a single false.
  gl_fullscreen = true;
  Run("gotowebpage https://example.org/page");
  gl_fullscreen = false;
  Run("homepage");
  Run("help");
  Run("documentation");
  Run("downloadlatestversion");
  // Without an address nothing is opened, which is why six lines give five entries in opened.
  Run("gotowebpage");
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/page", HOMEPAGEADDRESS, HOMEPAGEADDRESS,
                                              HOMEPAGEADDRESS, DOWNLOADSADDRESS}));
  EXPECT_EQ(screens, std::vector<bool>{false});
  EXPECT_EQ(versions, 1);
}

TEST_F(ConsoleUtils, AnAutoexecLumpCannotWriteFilesOrOpenPagesButTheUserCan) {
  fs::create_directory("DATA");
  folder_.WriteFile("DATA/inside.con", "printf inside ran\r\n");
  test::TFakeLumps lumps({{"AUTOEXEC",
                           "savelumptodisk AUTOEXEC DATA\\out\r\n"
                           "gotowebpage https://example.org/\r\n"
                           "homepage\r\n"
                           "zonefiledump DATA\\zone.txt\r\n"
                           "save 1 mine\r\n"
                           "exec ../outside_quarn_test.con\r\n"
                           "exec DATA\\inside.con\r\n"
                           "set sfx_volume 3\r\n"},
                          {"PLAYPAL", "p"}});
  // The key itself does nothing here; the event makes the console run the pending lump. Its lines
  // count as game data, so five commands are refused and exec is held to the program's folders,
  // while an ordinary setting still goes through.
  autoexecpending = true;
  Key(0);
  const std::string out = printed;
  printed.clear();
  for (const char* refused : {"savelumptodisk refused", "gotowebpage refused", "homepage refused",
                              "zonefiledump refused", "save refused"})
    EXPECT_NE(out.find(std::string("I_Warning: C_CallCmd(): ") + refused + ": the line comes from game data\r\n"),
              std::string::npos)
        << refused << "\n" << out;
  EXPECT_NE(out.find("exec: the file name ../outside_quarn_test.con must stay inside"), std::string::npos) << out;
  EXPECT_NE(out.find("inside ran"), std::string::npos);
  EXPECT_TRUE(opened.empty());
  EXPECT_FALSE(fs::exists("DATA/out.lmp"));
  EXPECT_FALSE(fs::exists("DATA/zone.txt"));
  EXPECT_EQ(sfx_volume, 3);

  // Typed by the user, the same lines work.
  Key(126);
  // Typed letters arrive in upper case, so data\out is saved as DATA\OUT.lmp and the address below
  // is opened in capitals.
  for (char c : std::string("savelumptodisk autoexec data\\out")) Key(static_cast<uint8_t>(c));
  Key(13);
  EXPECT_NE(printed.find("Lump AUTOEXEC saved to file DATA\\OUT.lmp"), std::string::npos) << printed;
  EXPECT_EQ(folder_.ReadFile("DATA/OUT.lmp"), test::TFakeLumps::Lumps()[0].second);
  for (char c : std::string("gotowebpage https://example.org/")) Key(static_cast<uint8_t>(c));
  Key(13);
  EXPECT_EQ(opened, std::vector<std::string>{"HTTPS://EXAMPLE.ORG/"});
  C_ExecuteCmd("zonefiledump DATA\\zone.txt");
  EXPECT_TRUE(fs::exists("DATA/zone.txt"));
}

}  // namespace quarn
