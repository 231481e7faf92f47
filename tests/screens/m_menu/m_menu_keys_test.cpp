// Key bindings, key names, the second help page, the keyboard presets and
// the key settings in the settings file.
#include <filesystem>

#include "../../e2e/program_runner.h"
#include "menu_fixture.h"
#include "support/minimal_wad.h"
#include "support/saved_value.h"

namespace quarn::test {
namespace {

// Checks the eight binding slots from the bare M_BindKey call out to the settings file. The key
// variables are globals, so a test first sets those it relies on, and Slots reads them back
// through the pointers of M_BindingKey. The menu tests feed keys to an open page, then look at the
// globals or at pixels of screen 3. The last test starts the whole program three times and
// compares the files it leaves.
class KeyBindings : public TMenuFixture {
 protected:
  void KnownKeys() {
    key_up = 173;
    key_down = 175;
    key_left = 172;
    key_right = 174;
    key_gearup = 'a';
    key_geardown = 'z';
    key_lookleft = 200;
    key_lookright = 198;
  }
  std::vector<int32_t> Slots() const {
    std::vector<int32_t> keys;
    for (int32_t i = 0; i < 8; ++i) keys.push_back(*M_BindingKey(i));
    return keys;
  }
};

TEST_F(KeyBindings, BindKeySwapsRefusesAndMapsTheModifierCodes) {
  struct bind_t {
    int32_t slot;
    int32_t key;
    bool accepted;
    // All eight slots after the call, in slot order, so a change to a wrong slot shows up as well.
    std::vector<int32_t> want;
  };
  // A key held by another slot is swapped: slot 1 asking for 173 hands its 175 to slot 0, and slot
  // 6 asking for 'z' hands its 200 to slot 5. Codes 16, 17 and 18 are stored as 182, 157 and 184,
  // which M_KeyName calls SHIFT, CTRL and ALT. Slots 8 and -1 lie just outside the range 0 to 7.
  const bind_t cases[] = {
      {1, 173, true, {175, 173, 172, 174, 'a', 'z', 200, 198}},
      {0, 187, false, {173, 175, 172, 174, 'a', 'z', 200, 198}},
      {2, 16, true, {173, 175, 182, 174, 'a', 'z', 200, 198}},
      {3, 17, true, {173, 175, 172, 157, 'a', 'z', 200, 198}},
      {4, 18, true, {173, 175, 172, 174, 184, 'z', 200, 198}},
      {5, 126, false, {173, 175, 172, 174, 'a', 'z', 200, 198}},
      {5, 127, true, {173, 175, 172, 174, 'a', 127, 200, 198}},
      {6, 203, false, {173, 175, 172, 174, 'a', 'z', 200, 198}},
      {7, 197, true, {173, 175, 172, 174, 'a', 'z', 200, 197}},
      {6, 'z', true, {173, 175, 172, 174, 'a', 200, 'z', 198}},
      {8, 'q', false, {173, 175, 172, 174, 'a', 'z', 200, 198}},
      {-1, 'q', false, {173, 175, 172, 174, 'a', 'z', 200, 198}},
  };
  for (const bind_t& c : cases) {
    // Each row starts from the same keys, so the expected slots never depend on the row before.
    KnownKeys();
    EXPECT_EQ(M_BindKey(c.slot, c.key), c.accepted) << c.slot << " " << c.key;
    EXPECT_EQ(Slots(), c.want) << c.slot << " " << c.key;
  }
}

TEST_F(KeyBindings, CaptureThroughTheMenuKeysBindsRefusesAndRestores) {
  KnownKeys();
  M_OpenMenu(&KeyBindingsDef);
  Keys({K_ENTER, 'q'});
  EXPECT_EQ(key_up, 'q');
  // '2' moves to the second line, Enter starts the capture and Escape drops it. The menu stays
  // open because the capture takes the Escape.
  Keys({'2', K_ENTER, K_ESC});
  EXPECT_EQ(key_down, 175);
  EXPECT_TRUE(menuactive);
  // A refused key ends the capture too: the next key moves the cursor.
  Keys({K_ENTER, K_F1, K_DOWN});
  EXPECT_EQ(key_down, 175);
  EXPECT_EQ(M_CurrentItem, 2);
  // The second Enter ends the capture and is not bound itself, so key_left keeps 172.
  Keys({K_ENTER, K_ENTER});
  EXPECT_EQ(key_left, 172);
  // 'q' has belonged to key_up since the first step, so the swap hands the old 172 of key_left to
  // key_up.
  Keys({K_ENTER, 'q'});
  EXPECT_EQ(key_left, 'q');
  EXPECT_EQ(key_up, 172);
}

TEST_F(KeyBindings, KeyNames) {
  struct name_t {
    int32_t key;
    const char* name;
  };
  // Codes 61, 44 and 46 are the characters '=', ',' and '.', yet they are named "+", "<" and ">".
  // A code without a name, negative or far too large ones included, gives an empty string.
  const name_t cases[] = {{61, "+"},         {45, "-"},       {203, ""},      {44, "<"},        {46, ">"},
                          {'w', "w"},        {33, "!"},       {126, "~"},     {9, "TAB"},       {13, "ENTER"},
                          {27, "ESCAPE"},    {32, "SPACE"},   {127, "BACKSPACE"}, {157, "CTRL"}, {172, "L-ARROW"},
                          {173, "U-ARROW"},  {174, "R-ARROW"}, {175, "D-ARROW"}, {182, "SHIFT"},  {184, "ALT"},
                          {187, "F1"},       {196, "F10"},    {197, "PAGEDOWN"}, {198, "PAGEUP"}, {199, "INS"},
                          {200, "HOME"},     {201, "END"},    {202, "DELETE"}, {215, "F11"},     {216, "F12"},
                          {217, "PRNT"},     {255, "PAUSE"},  {0, ""},        {99999, ""},      {-5, ""}};
  for (const name_t& c : cases) EXPECT_EQ(M_KeyName(c.key), c.name) << c.key;
}

TEST_F(KeyBindings, TheSecondHelpPageAndTheBindingsPageShowTheKeys) {
  struct help_t {
    int32_t key;
    int32_t width;
  };
  // "Accelerate: " then the key's name in the value font at (10, 48).
  for (const help_t& c : {help_t{173, 7 * GLYPHW}, help_t{'w', GLYPHW}, help_t{99999, 0}}) {
    key_up = c.key;
    M_OpenMenu(&Help2Def);
    M_Draw();
    // Counts value-coloured pixels along one row through the text. "U-ARROW" has seven glyphs and
    // gives 7 * GLYPHW; 99999 has no name and gives 0.
    int32_t width = 0;
    for (int32_t x = 0; x < 160; ++x) width += S3(x, 49) == FontColour(F_SFNTB) ? 1 : 0;
    EXPECT_EQ(width, c.width) << c.key;
  }
  // The slot being captured blinks.
  key_up = 173;
  M_OpenMenu(&KeyBindingsDef);
  Key(K_ENTER);
  // The name is hidden while gametic / 18 is odd: 0 / 18 = 0 shows it, 18 / 18 = 1 hides it, 36 /
  // 18 = 2 shows it again.
  for (int32_t tic : {0, 18, 36}) {
    gametic = tic;
    M_Draw();
    // Right of the cursor, which is drawn in the same font.
    int32_t shown = 0;
    for (int32_t x = 32; x < 320; ++x) shown += S3(x, 66) == FontColour(F_SFNTB) ? 1 : 0;
    EXPECT_EQ(shown, (tic / 18) % 2 == 1 ? 0 : 7 * GLYPHW) << tic;
  }
  Key(K_ESC);
}

TEST_F(KeyBindings, TheKeyboardModeCommandAppliesAPresetOrSaysHowItIsUsed) {
  struct mode_t {
    const char* line;
    int32_t up;
    int32_t jump;
    bool help;
  };
  // A mode is given by number or by name in either case. An unknown number, no argument or two
  // arguments print the help and change no key, so the -1 set before the command remains.
  const mode_t cases[] = {
      {"keyboardmode 0", 173, 'a', false},     {"keyboardmode ARROWS", 173, 'a', false},
      {"keyboardmode wasd", 'w', 'e', false},  {"keyboardmode ESDF", 'e', 'a', false},
      {"keyboardmode 3", -1, -1, true},        {"keyboardmode", -1, -1, true},
      {"keyboardmode wasd esdf", -1, -1, true}, {"keyboardmode 2", 'e', 'a', false},
  };
  for (const mode_t& c : cases) {
    key_up = -1;
    key_jump = -1;
    // 77 is a marker: no preset may touch the gear keys.
    key_gearup = 77;
    weaponkeys[0] = 0;
    // Without this, help text from an earlier row would still be found.
    printed.clear();
    C_ExecuteCmd(c.line);
    EXPECT_EQ(key_up, c.up) << c.line;
    EXPECT_EQ(key_jump, c.jump) << c.line;
    EXPECT_EQ(key_gearup, 77) << c.line;
    EXPECT_EQ(weaponkeys[0], c.help ? 0 : '1') << c.line;
    EXPECT_EQ(printed.find("Specify the keyboard mode:\r\n  0: Arrows\r\n  1: WASD\r\n  2: ESDF\r\n") !=
                  std::string::npos,
              c.help)
        << c.line << printed;
  }
}

TEST_F(KeyBindings, AKeyBoundThroughTheMenuIsWrittenToTheSettingsFile) {
  M_OpenMenu(&KeyBindingsDef);
  Keys({'2', K_ENTER, 'k'});
  ASSERT_EQ(key_down, 'k');
  TSavedValue<std::string> old(defaultfile);
  defaultfile = "Quarn.ini";
  M_SaveDefaults();
  const std::string ini = StripCR(folder->ReadFile("Quarn.ini"));
  // 'k' is code 107. The line breaks on both sides keep a longer key name or a longer number from
  // matching.
  EXPECT_NE(ini.find("\nkey_down=107\n"), std::string::npos) << ini;
}

// The program itself: the preset from the command line and from the
// console reaches the settings file at exit.
std::string RunWithPreset(const std::string& folder, const std::vector<std::string>& args, const std::string& con) {
  std::filesystem::create_directories(folder);
  WriteFile(folder + "/mini.wad", MinimalWadBytes("E1M1", {}));
  PutCarModels(folder);
  // The quit command is appended directly, so con has to be empty or end in its own line break.
  WriteFile(folder + "/run.con", con + "quitafter 0\r\n");
  std::vector<std::string> argv = {"mini.wad"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back("-con");
  argv.push_back("run.con");
  // Starts at a value that fails the check below unless the run stores an exit code.
  int32_t exitcode = -1;
  TProgramRun run = RunProgram(folder, argv, exitcode);
  EXPECT_EQ(exitcode, 0) << run.Output();
  return ReadText(folder + "/Quarn.ini");
}

std::string Value(const std::string& ini, const std::string& key) {
  // The "=" belongs to the prefix, so a key whose name merely begins the same way is passed over.
  // The text "(missing)" tells an absent key from one with an empty value.
  for (const std::string& line : Lines(ini))
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return "(missing)";
}

TEST(KeyboardPresets, TheSwitchAndTheCommandReachTheSettingsFileAtExit) {
  TTempFolder temp;
  // Each run has its own folder, so none starts from the settings another one wrote. The plain run
  // is the baseline for keys that presets leave alone.
  const std::string plain = RunWithPreset(temp.Path() + "/plain", {}, "");
  const std::string esdf = RunWithPreset(temp.Path() + "/esdf", {"-keyboardmode", "esdf"}, "");
  const std::string wasd = RunWithPreset(temp.Path() + "/wasd", {}, "keyboardmode wasd\r\n");
  // The file holds character codes: 101 is 'e', 115 is 's' and 119 is 'w'; 157 is CTRL.
  EXPECT_EQ(Value(esdf, "key_up"), "101");
  EXPECT_EQ(Value(esdf, "key_strafeleft"), "115");
  EXPECT_EQ(Value(wasd, "key_up"), "119");
  EXPECT_EQ(Value(wasd, "key_jump"), "101");
  EXPECT_EQ(Value(wasd, "key_fire"), "157");
  // Two absent keys would compare equal below, so the baseline must really contain this one.
  EXPECT_NE(Value(plain, "key_gearup"), "(missing)");
  EXPECT_EQ(Value(wasd, "key_gearup"), Value(plain, "key_gearup"));
  EXPECT_EQ(Value(esdf, "key_geardown"), Value(plain, "key_geardown"));
}

}  // namespace
}  // namespace quarn::test
