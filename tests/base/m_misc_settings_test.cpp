/*
 * Checks how the settings in the table `defaults` travel between an ini file, the program's global
 * variables and the console. M_LoadDefaults fills the variables from Quarn.ini or from the file
 * given after -config, M_SaveDefaults writes them out, and M_RegisterSettingsCmds adds set, get,
 * typeof, default and defaults plus a command for each setting. Tests of the fixture begin with a
 * load, then change globals directly or through Run, and compare values, printed text or saved
 * bytes. Because the variables are shared globals, that first load is what clears the values an
 * earlier test left.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/c_cmds.h"
#include "base/d_morvel.h"
#include "base/m_defs.h"
#include "base/m_misc.h"
#include "console_fixture.h"
#include "support/test_support.h"
#include "base/d_services.h"
#include "support/service_scope.h"

namespace quarn {

namespace {

using test::CountOf;
using test::TPrintedText;
using test::TFakeArgs;

// The order counts: it is compared with the group rows of the table and with the headings of the
// saved file.
const char* const GROUPS[19] = {"Display", "OpenGL",   "Voxels",    "Automap",      "Textures",
                                "Game",    "Compatibility", "UserInterface", "Controls", "Keyboard",
                                "Mouse",   "Joystick", "Sound",     "Console",      "Chat strings",
                                "Randomizer", "Advanced", "Paths",   "Autoload"};

// A settings folder with a file read through -config.
class Settings : public ::testing::Test {
 protected:
  // The file name must be set before the load. With no Quarn.ini written yet, the load leaves the
  // defaults, for instance numlaps 5.
  void SetUp() override {
    basedefaultname = "Quarn.ini";
    M_LoadDefaults();
  }
  // Loads the file text as t.ini through -config.
  void LoadConfig(const std::string& text) {
    // The argument is the bare name, so this relies on relative names resolving inside folder_.
    folder_.WriteFile("t.ini", text);
    // A local object, so the faked command line lasts just for this one load.
    TFakeArgs args({"-config", "t.ini"});
    M_LoadDefaults();
  }
  // Returns the text printed by this one command. The first Take throws away what was printed
  // earlier, so exact comparisons do not depend on previous steps.
  std::string Run(const std::string& line) {
    capture_.Take();
    C_ExecuteCmd(line);
    return capture_.Take();
  }

  test::TTempFolder folder_;
  TPrintedText capture_;
};

// Splits with TDStringList, so the line counts in the tests follow its rules for line ends and for
// a last line without one.
std::vector<std::string> Lines(const std::string& text) {
  TDStringList list;
  list.SetTextStr(text);
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.GetCount(); ++i) out.push_back(list.Get(i));
  return out;
}

// Kept at namespace scope so that a lambda without captures can read it, and a test can switch the
// network game on and off after installing the lambda.
bool fakenetgame = false;

}  // namespace

// A group row is a heading and has no variable behind it; the other rows need one. Adding a
// setting means raising the count of 176 here and in the tests below that repeat it.
TEST(SettingsTable, HoldsTheGroupsInOrderAndEveryKeyOnce) {
  std::vector<std::string> groups;
  std::set<std::string> keys;
  for (const default_t& d : defaults) {
    if (d._type == DEF_GROUP) {
      EXPECT_EQ(d.location, nullptr) << d.name;
      groups.push_back(d.name);
      continue;
    }
    EXPECT_NE(d.location, nullptr) << d.name;
    // Key names are stored in lower case, so the uniqueness check on the next line cannot miss two
    // names that differ only in case.
    EXPECT_EQ(LowerCaseAscii(d.name), d.name);
    EXPECT_TRUE(keys.insert(d.name).second) << "twice: " << d.name;
    EXPECT_TRUE(d.setable == 0 || d.setable == 1 || d.setable == 3) << d.name;
  }
  EXPECT_EQ(keys.size(), 176u);
  EXPECT_EQ(groups, std::vector<std::string>(std::begin(GROUPS), std::end(GROUPS)));
  EXPECT_EQ(defaults[0]._type, DEF_GROUP);
}

// The value a variable is initialised with and the default in its table row are written
// separately, so they could drift apart. Reading the numbers and switches before and after a load
// shows that both agree. The name is joined to the value so that a failure tells which setting
// differs.
TEST(SettingsTable, NumbersAndSwitchesHoldTheirDefaultsBeforeTheLoader) {
  std::vector<std::string> before;
  for (const default_t& d : defaults)
    if (d._type == DEF_INTEGER || d._type == DEF_BOOLEAN) before.push_back(std::string(d.name) + "=" + M_SettingText(d.name));
  M_LoadDefaults();
  std::vector<std::string> after;
  for (const default_t& d : defaults)
    if (d._type == DEF_INTEGER || d._type == DEF_BOOLEAN) after.push_back(std::string(d.name) + "=" + M_SettingText(d.name));
  EXPECT_EQ(before, after);
}

TEST_F(Settings, AConfigFileOfAnOlderVersionIsRead) {
  LoadConfig("[Quarn ver 1.50]\r\nnumlaps=3\r\nkey_fire='a'\r\nuse_mouse=true\r\n");
  EXPECT_FALSE(nodefaultsfile);
  // The loader keeps the name in upper case, although t.ini was passed.
  EXPECT_EQ(defaultfile, "T.INI");
  M_RegisterSettingsCmds();
  EXPECT_EQ(Run("get numlaps"), "numlaps=3\r\n");
  // A quoted character is stored as its code, so 'a' becomes 97.
  EXPECT_EQ(Run("get key_fire"), "key_fire=97\r\n");
  // "true" is no number: the boolean reads as false.
  EXPECT_EQ(Run("get use_mouse"), "use_mouse=OFF\r\n");
  // Being read from a file and being changed by "set" are separate rights: numlaps took 3 from the
  // file, yet "set" refuses it and the 3 stays.
  EXPECT_EQ(Run("set numlaps 7"), "I_Warning: Can not set readonly variable: numlaps\r\n");
  EXPECT_EQ(numlaps, 3);
  EXPECT_EQ(Run("typeof numlaps"), "numlaps is integer\r\n");
  EXPECT_EQ(Run("typeof use_mouse"), "use_mouse is boolean\r\n");
  EXPECT_EQ(Run("typeof pilotname"), "pilotname is string\r\n");
  EXPECT_EQ(Run("typeof wads_autoload"), "wads_autoload is string[255]\r\n");
  EXPECT_EQ(Run("typeof nosuch"), "Unknown variable: nosuch\r\n");
}

// The accepted range runs from 1.10 to 2.05 with both ends included; 1.09 and 2.06 fall just
// outside. The brackets and the program name are not required, as "ver 2.00" shows.
TEST_F(Settings, OnlyFilesWithAKnownVersionMarkAreRead) {
  struct Case {
    const char* first;
    bool read;
  };
  const Case cases[] = {
      {"[Quarn ver 2.05]", true}, {"[Quarn ver 1.50]", true},  {"[Quarn ver 1.10]", true},
      {"[Quarn ver 2.06]", false}, {"[Quarn ver 1.09]", false}, {"numlaps=3", false},
      {"ver 2.00", true},
  };
  for (const Case& c : cases) {
    LoadConfig(std::string(c.first) + "\r\nnumlaps=3\r\n");
    // A refused file must also bring the defaults back. The 1.10 case leaves numlaps at 3, and the
    // 2.06 case right after it expects 5, not the leftover 3.
    EXPECT_EQ(numlaps, c.read ? 3 : 5) << c.first;
    EXPECT_EQ(nodefaultsfile, !c.read) << c.first;
  }
  // A file of one line is no settings file.
  LoadConfig("[Quarn ver 2.05]");
  EXPECT_TRUE(nodefaultsfile);
}

// For integers, a single character that is no digit gives its code (x is 120, byte E9 is 233 and
// not negative), while a digit gives its number even in quotes ('7' is 7, not 55). Hex is taken
// with 0x or $, and text that fits none of these gives 0, as do mismatched quotes. Booleans are
// read as numbers, where nonzero is on, so 2 reads back as 1.
TEST_F(Settings, ValuesAreReadByTheRowType) {
  struct Case {
    const char* line;
    const char* key;
    const char* want;
  };
  const Case cases[] = {
      {"key_fire=' '", "key_fire", "32"},    {"key_fire=7", "key_fire", "7"},
      {"key_fire='7'", "key_fire", "7"},     {"key_fire=x", "key_fire", "120"},
      {"key_fire=\"a\"", "key_fire", "97"},  {"key_fire='a\"", "key_fire", "0"},
      {"key_fire=0x1F", "key_fire", "31"},   {"key_fire=$20", "key_fire", "32"},
      {"key_fire=junk", "key_fire", "0"},    {"key_fire=\xE9", "key_fire", "233"},
      {"use_mouse=true", "use_mouse", "0"},  {"use_mouse=2", "use_mouse", "1"},
      {"use_mouse=0x1", "use_mouse", "1"},   {"use_mouse=0", "use_mouse", "0"},
      {"pilotname=a=b=c", "pilotname", "a=b=c"},
      {"pilotname= spaced ", "pilotname", " spaced "},
      {"NUMLAPS=4", "numlaps", "4"},         {"numlaps = 4", "numlaps", "5"},
  };
  // The line is split at its first "=", so "a=b=c" survives as a value and spaces around a value
  // stay. Spaces are not trimmed from the name either: "numlaps = 4" names no setting, and the
  // default 5 remains.
  for (const Case& c : cases) {
    LoadConfig(std::string("[Quarn ver 2.05]\r\n") + c.line + "\r\n");
    EXPECT_EQ(M_SettingText(c.key), c.want) << c.line;
  }
  // The first line of a name wins.
  LoadConfig("[Quarn ver 2.05]\r\nnumlaps=3\r\nnumlaps=9\r\n");
  EXPECT_EQ(numlaps, 3);
  // A short text keeps 255 characters.
  LoadConfig("[Quarn ver 2.05]\r\nwads_autoload=" + std::string(300, 'w') + "\r\n");
  EXPECT_EQ(wads_autoload, std::string(255, 'w'));
  // UTF-16 LE with its mark.
  std::string wide = "\xFF\xFE";
  // Each ASCII character becomes two bytes, the low byte first and then a zero, which is its
  // UTF-16 LE form.
  for (char c : std::string("[Quarn ver 2.05]\r\nncar=33\r\n")) wide += std::string{c, '\0'};
  LoadConfig(wide);
  EXPECT_EQ(ncar, 33);
}

TEST_F(Settings, TheLoaderHandsOnDriverNameSkillAndKeyboard) {
  TServiceScope<d_raceservices_t> d_race_scope(D_Race);
  TServiceScope<d_gameservices_t> d_game_scope(D_Game);
  // Static, because lambdas without captures can write to these but not to ordinary locals. The -1
  // marks a service that has not been called.
  static std::string driver;
  static int32_t skill = -1, preset = -1;
  D_Race.QB_SetRaceDriverName = [](const std::string& name) { driver = name; };
  D_Game.G_SetCurrentSkill = [](int32_t s) { skill = s; };
  D_Game.G_SetKeyboardPreset = [](int32_t p) { preset = p; };
  LoadConfig("[Quarn ver 2.05]\r\npilotname=ABCDEFGHIJKLMNOPQRST\r\ngameskill=9\r\ngl_drawsky=0\r\n");
  // The 20 letters are cut to 16, so the name ends at P.
  EXPECT_EQ(driver, "ABCDEFGHIJKLMNOP");
  // The 9 is brought down to 4 in the variable itself, and the service receives the same 4.
  EXPECT_EQ(gameskill, 4);
  EXPECT_EQ(skill, 4);
  // An accepted file leaves the keyboard preset alone, since its own key settings apply. The
  // refused file further down does ask for preset 0.
  EXPECT_EQ(preset, -1);
  // The file says 0, yet the loader leaves this switch on.
  EXPECT_TRUE(gl_drawsky);
  LoadConfig("not a settings file\r\ngameskill=-3\r\n");
  EXPECT_EQ(preset, 0);
  // The file was refused, so its -3 is never used and the default skill 2 is handed on.
  EXPECT_EQ(skill, 2);
}

// The values differ in type and include awkward ones: a text with " = " inside and a negative
// number.
TEST_F(Settings, TheSavedFileHasEveryGroupInOrderAndReadsBackTheSame) {
  numlaps = 8;
  interpolate = false;
  pilotname = "Ann = Lee";
  key_fire = 65;
  wads_autoload = "extra.wad";
  chat_macros[3] = "Overtaking!";
  usegamma = -2;
  M_SaveDefaults();
  const std::vector<std::string> lines = Lines(folder_.ReadFile("Quarn.ini"));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "[Quarn ver 2.05]");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "[Display]");
  EXPECT_EQ(lines[3], "gl_screenwidth=-1");
  // One version line, then a blank line and a heading for each of the 19 groups, then 176
  // settings: 1 + 38 + 176 = 215.
  EXPECT_EQ(lines.size(), 1u + 19 * 2 + 176);
  // Headings are the bracketed lines without "ver", which leaves out the version line. A new group
  // name containing "ver" would be skipped by this filter.
  std::vector<std::string> headers;
  for (const std::string& l : lines)
    if (l.size() > 2 && l[0] == '[' && l.find("ver") == std::string::npos) headers.push_back(l.substr(1, l.size() - 2));
  EXPECT_EQ(headers, std::vector<std::string>(std::begin(GROUPS), std::end(GROUPS)));
  // The line ends on both sides make this match a whole line, not the tail of a longer name or the
  // start of a longer value.
  EXPECT_NE(folder_.ReadFile("Quarn.ini").find("\r\nnumlaps=8\r\n"), std::string::npos);
  EXPECT_NE(folder_.ReadFile("Quarn.ini").find("\r\ninterpolate=0\r\n"), std::string::npos);

  // Taken after the save, so it holds the values as they stand once the file is written.
  std::vector<std::string> before;
  for (const default_t& d : defaults)
    if (d._type != DEF_GROUP) before.push_back(M_SettingText(d.name));
  // Read back through -config: every value returns.
  folder_.WriteFile("t.ini", folder_.ReadFile("Quarn.ini"));
  TFakeArgs args({"-config", "t.ini"});
  M_LoadDefaults();
  std::vector<std::string> after;
  for (const default_t& d : defaults)
    if (d._type != DEF_GROUP) after.push_back(M_SettingText(d.name));
  EXPECT_EQ(after, before);
}

// Saving over a refused file would destroy settings this program could not read, so M_SaveDefaults
// prints a message and leaves the file byte for byte. The second text is built with an explicit
// length of 20 because a plain C string would stop at its zero bytes.
TEST_F(Settings, AFileThatWasNotAcceptedIsNotOverwritten) {
  // A newer program's file, and garbage, stay on disk as they were.
  for (const std::string& text : {std::string("[Quarn ver 2.06]\r\nnumlaps=3\r\nnewkey=1\r\n"),
                                 std::string("\x01\x02\xFF garbage\r\n\x00\x00 more\r\n", 20)}) {
    folder_.WriteFile("Quarn.ini", text);
    M_LoadDefaults();
    EXPECT_EQ(numlaps, 5);
    // A changed value gives the save something to write, so an untouched file shows a refusal and
    // not merely equal content.
    numlaps = 6;
    capture_.Take();
    M_SaveDefaults();
    EXPECT_EQ(folder_.ReadFile("Quarn.ini"), text);
    EXPECT_NE(capture_.Take().find("M_SaveDefaults(): Quarn.ini was not read"), std::string::npos);
  }
  // A truncated file keeps what it holds; the rest are defaults, and the
  // saved file has every key.
  folder_.WriteFile("Quarn.ini", "[Quarn ver 2.05]\r\n\r\n[Game]\r\nnumlaps=4\r\nncar=1");
  M_LoadDefaults();
  EXPECT_EQ(numlaps, 4);
  // The last line counts even though no line end follows it.
  EXPECT_EQ(ncar, 1);
  EXPECT_EQ(anycar, 0);
  M_SaveDefaults();
  const std::string saved = folder_.ReadFile("Quarn.ini");
  EXPECT_NE(saved.find("\r\nncar=1\r\n"), std::string::npos);
  EXPECT_EQ(Lines(saved).size(), 1u + 19 * 2 + 176);
  // An empty file has nothing to lose.
  folder_.WriteFile("Quarn.ini", "");
  M_LoadDefaults();
  M_SaveDefaults();
  EXPECT_EQ(Lines(folder_.ReadFile("Quarn.ini")).size(), 1u + 19 * 2 + 176);
}

// With -defaultvalues the file is left out in both directions: its 3 is not read, and the 9 set
// here is not written.
TEST_F(Settings, DefaultValuesReadNoFileAndWriteNone) {
  folder_.WriteFile("Quarn.ini", "[Quarn ver 2.05]\r\nnumlaps=3\r\n");
  TFakeArgs args({"-defaultvalues"});
  M_LoadDefaults();
  EXPECT_EQ(numlaps, 5);
  numlaps = 9;
  M_SaveDefaults();
  EXPECT_EQ(folder_.ReadFile("Quarn.ini"), "[Quarn ver 2.05]\r\nnumlaps=3\r\n");
}

TEST_F(Settings, SetChangesSettableRowsAndRefusesTheOthers) {
  M_RegisterSettingsCmds();
  EXPECT_EQ(Run("set sfx_volume loud"), "");
  // For an integer, a word that is no number is taken as 0 without a message.
  EXPECT_EQ(sfx_volume, 0);
  EXPECT_EQ(Run("set sfx_volume 12"), "");
  EXPECT_EQ(sfx_volume, 12);
  Run("set use_mouse maybe");
  // A boolean is stricter here: an unknown word leaves the old value, while "off" does switch it.
  EXPECT_TRUE(use_mouse);
  Run("set use_mouse off");
  EXPECT_FALSE(use_mouse);
  Run("set pilotname Ann  Lee");
  // The value is the rest of the line as typed, so the double space survives.
  EXPECT_EQ(pilotname, "Ann  Lee");
  EXPECT_EQ(Run("set sfx_volume"), "Please give the value to set sfx_volume\r\n");
  // A pattern without a value lists the settable names that match and changes nothing.
  EXPECT_EQ(Run("set mouse_s*"), "mouse_sensitivity\r\nmouse_sensitivityx\r\nmouse_sensitivityy\r\n");
  const std::string usage = Run("set");
  // rfind with position 0 can match only at the start, so this tests the beginning of the text.
  EXPECT_EQ(usage.rfind("Usage is:\r\nset [name] [value]\r\n Configures the following settings:\r\n", 0), 0u);
  EXPECT_NE(usage.find("\r\n  sfx_volume\r\n"), std::string::npos);
  EXPECT_EQ(usage.find("  numlaps\r\n"), std::string::npos);

  // The network game blocks just those rows that are marked for it: allowplayerjumps is refused
  // while sfx_volume still changes.
  D_Game.G_NetGame = []() { return fakenetgame; };
  fakenetgame = true;
  EXPECT_EQ(Run("set allowplayerjumps 0"), "I_Warning: Can not set variable: allowplayerjumps during network game\r\n");
  EXPECT_TRUE(allowplayerjumps);
  EXPECT_EQ(Run("set sfx_volume 3"), "");
  EXPECT_EQ(sfx_volume, 3);
  fakenetgame = false;
  EXPECT_EQ(Run("set allowplayerjumps 0"), "");
  EXPECT_FALSE(allowplayerjumps);
  // Put back by hand, since this test has no service scope that covers D_Game.
  D_Game.G_NetGame = DefaultServices<d_gameservices_t>().G_NetGame;
  // No such setting: a command of that name takes the value.
  EXPECT_EQ(Run("set cmdnothere 1"), "Unknown command\r\n");
}

TEST_F(Settings, GetAndTypeOfTakePatterns) {
  M_RegisterSettingsCmds();
  EXPECT_EQ(Run("get mouse_*"), "mouse_sensitivity=5\r\nmouse_sensitivityx=5\r\nmouse_sensitivityy=5\r\n");
  EXPECT_EQ(Run("get screenshotformat"), "screenshotformat=PNG\r\n");
  EXPECT_EQ(Run("get nosuch"), "Unknown command\r\n");
  EXPECT_EQ(Run("typeof"), "Usage is:\r\ntypeof [name]\r\n Display the type of variable.\r\n");
  // Matches come in table order, not sorted by name.
  EXPECT_EQ(Run("typeof joyb_*"), "joyb_fire is integer\r\njoyb_strafe is integer\r\njoyb_use is integer\r\n"
                                  "joyb_speed is integer\r\njoyb_jump is integer\r\njoyb_lookleft is integer\r\n"
                                  "joyb_lookright is integer\r\njoyb_gearup is integer\r\njoyb_geardown is integer\r\n");
  const std::string usage = Run("get");
  EXPECT_NE(usage.find("  numlaps\r\n"), std::string::npos);
  // Counts the indented names, one for each setting. Unlike the list of "set", this one includes
  // numlaps.
  EXPECT_EQ(CountOf(usage, "\r\n  "), 176);
}

TEST_F(Settings, DefaultsResetSettableRowsAndRunTheCommandsOfTheOthers) {
  M_RegisterSettingsCmds();
  numlaps = 3;       // read-only for "set": its command resets it
  sfx_volume = 1;    // settable
  gl_fullscreen = false;
  EXPECT_EQ(Run("default"), "Please specify the variable to reset to default value\r\n");
  // A settable row reports as name=value. The rows that "set" refuses go through their own console
  // command and so print "Current setting", as gl_fullscreen does below.
  EXPECT_EQ(Run("default sfx_volume"), "Setting default value for sfx_volume\r\nsfx_volume=15\r\n");
  const std::string all = Run("defaults");
  EXPECT_EQ(CountOf(all, "Setting default value for "), 176);
  EXPECT_EQ(numlaps, 5);
  EXPECT_EQ(sfx_volume, 15);
  EXPECT_TRUE(gl_fullscreen);
  EXPECT_NE(all.find("Setting default value for gl_fullscreen\r\nCurrent setting: gl_fullscreen = TRUE.\r\n"),
            std::string::npos);
}

TEST_F(Settings, EverySettingIsAConsoleVariable) {
  TServiceScope<d_gameservices_t> d_game_scope(D_Game);
  M_RegisterSettingsCmds();
  for (const default_t& d : defaults) {
    if (d._type == DEF_GROUP) continue;
    EXPECT_TRUE(C_CmdExists(d.name)) << d.name;
  }
  // The cases run in order on the same variables. "interpolate sideways" expects FALSE because the
  // case before it switched the setting off and an unknown word changes nothing. "numlaps 7" works
  // here although "set" refuses that name.
  struct Case {
    const char* line;
    const char* printed;
  };
  const Case cases[] = {
      {"numlaps", "Current setting: numlaps = 5\r\n"},
      {"numlaps 7", "Current setting: numlaps = 7\r\n"},
      {"interpolate", "Current setting: interpolate = TRUE.\r\n"},
      {"interpolate off", "Current setting: interpolate = FALSE.\r\n"},
      {"interpolate sideways", "Current setting: interpolate = FALSE.\r\n"},
      {"pilotname Ann Lee", "Current setting: pilotname = Ann Lee.\r\n"},
      {"wads_autoload", "Current setting: wads_autoload = .\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.line), c.printed) << c.line;
  EXPECT_EQ(numlaps, 7);
  // Not during a network game, when the setting says so.
  D_Game.G_NetGame = []() { return true; };
  // After a refusal the command still prints the value, which shows that it has not changed.
  EXPECT_EQ(Run("spawnrandommonsters on"), "I_Warning: Can not set variable: spawnrandommonsters during network game\r\n"
                                           "Current setting: spawnrandommonsters = FALSE.\r\n");
}

TEST_F(Settings, AnOwnersVariableIsKept) {
  static int32_t owned = 0;
  // Added before the settings commands, so registration finds the name taken and must leave this
  // handler in place. The variable therefore stays true.
  C_AddCmd("interpolate", [](const std::string&, const std::string&) { ++owned; });
  M_RegisterSettingsCmds();
  M_RegisterSettingsCmds();
  Run("interpolate off");
  EXPECT_EQ(owned, 1);
  EXPECT_TRUE(interpolate);
  // One name each: a second registration added nothing.
  const int32_t count = numcmds;
  M_RegisterSettingsCmds();
  EXPECT_EQ(numcmds, count);
}

// Commands run under CO_DATA change the running value, but the save writes the user's own value
// instead.
TEST_F(Settings, ChangesFromGameDataAreNotSaved) {
  M_RegisterSettingsCmds();
  // Set directly and before any data command, so 9 is the user's value to be remembered.
  sfx_volume = 9;
  {
    TCmdOriginScope data(CO_DATA);
    C_ExecuteCmd("set sfx_volume 2");
    // The protection also covers a setting's own command, not just "set": the save below still has
    // 5.
    C_ExecuteCmd("numlaps 10");
    C_ExecuteCmd("set pilotname Data");
  }
  EXPECT_EQ(sfx_volume, 2);
  // The user changes one of them afterwards: that one is the user's.
  C_ExecuteCmd("set pilotname Mine");
  M_SaveDefaults();
  std::string saved = folder_.ReadFile("Quarn.ini");
  EXPECT_NE(saved.find("\r\nsfx_volume=9\r\n"), std::string::npos);
  EXPECT_NE(saved.find("\r\nnumlaps=5\r\n"), std::string::npos);
  EXPECT_NE(saved.find("\r\npilotname=Mine\r\n"), std::string::npos);
  // A second data change keeps the user's value from before the first.
  {
    TCmdOriginScope data(CO_DATA);
    C_ExecuteCmd("set sfx_volume 4");
  }
  M_SaveDefaults();
  saved = folder_.ReadFile("Quarn.ini");
  // The remembered value must not be replaced by the 2 that the first data command left, so 9 is
  // written again.
  EXPECT_NE(saved.find("\r\nsfx_volume=9\r\n"), std::string::npos);
  // A change by the user ends the protection for this setting, and 11 reaches the file.
  C_ExecuteCmd("set sfx_volume 11");
  M_SaveDefaults();
  EXPECT_NE(folder_.ReadFile("Quarn.ini").find("\r\nsfx_volume=11\r\n"), std::string::npos);
}

}  // namespace quarn
