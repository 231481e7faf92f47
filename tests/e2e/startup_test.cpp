// The built program, started in a fresh folder: the start-up steps in their
// order, the main loop, the ordered shut-down, fatal errors and exit codes.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "program_runner.h"
#include "support/minimal_wad.h"
#include "support/test_support.h"

namespace quarn {
namespace {

// Every line a start-up prints itself, in its order, on the minimal data.
const std::vector<std::string> kStartupLines = {
    "Starting Quarn version 2.05,  built " QUARN_FILEVERSION,
    "M_InitArgv: Initializing command line parameters.",
    "M_LoadDefaults: Load system defaults.",
    "I_InitializeIO: Initializing input/output streams.",
    " error output to: DATA\\LOGS\\GLQuarn32_stderr.txt",
    " debug output to: DATA\\LOGS\\GLQuarn32_debug.txt",
    " standard output to: DATA\\LOGS\\GLQuarn32_stdout.txt",
    "I_InitTempFiles: Initializing temporary file managment.",
    "I_Warning: D_AddQuarnVOZ(): QUARN BRELL data file \"QUARNB.VOZ\" not found.",
    "                         GLQuarn Startup v2.05                           ",
    "PAK_InitFileSystem: Init PAK/ZIP/PK3/PK4 files.",
    " adding Quarn.pk3",
    "Z_Init: Init zone memory allocation daemon, allocation 32 MB.",
    "I_InitInfo: Initialize information tables.",
    "Info_InitStateOwners(): Initialize State Owners.",
    "W_Init: Init WADfiles.",
    "QB_CheckMapFlats: Checking map flats.",
    "QB_InitQuarnAlias: Initialize QUARN BRELL alias entries.",
    "QB_InitFlatSize: Initialize QUARN BRELL flat sizes.",
    "W_AutoLoadPakFiles: Autoload required pak files.",
    "DEH_Init: Initializing dehacked subsystem.",
    "DEH_ParseLumpName(): GAMEDEF lump not found, using defaults.",
    "SC_Init: Initializing script engine.",
    "PS_Init: Initializing script compiler.",
    "SC_ParseSndInfoLumps: Parsing SNDINFO lumps.",
    "SC_ParseActordefLumps: Parsing ACTORDEF lumps.",
    "DEH_ParseLumpName: DEHACKED lump not found.",
    "QB_InitMapData: Initializing Quarn Brell Map Data",
    "QB_InitCars: Initializing Quarn Brell Cars",
    "Info_CheckStates: Check states tables",
    "T_Init: Initializing texture manager.",
    "V_Init: allocate screens.",
    "AM_Init: initializing automap.",
    "MObj_Init: initializing mobj commands.",
    "M_InitMenus: Initializing menus.",
    "D_IdentifyGameDirectories: Identify game directories.",
    " MINI\\",
    " QUARN\\",
    " QUARNB\\",
    " QUARN1\\",
    "Info_InitRandom: Initializing randomizers.",
    "M_Init: Init miscellaneous info.",
    "I_DetectCPU: Detecting CPU extensions.",
    "MT_Init: Initializing multithreading utilities.",
    "W_InitPK3Sounds: Initializing sound files in pk3 filesystem",
    "R_Init: Init Rendering Engine.",
    "P_Init: Init Playloop state.",
    "QB_LoadScoreTable: Loading score table.",
    "D_CheckNetGame: Checking network game status.",
    " startskill 2  deathmatch: 0  startmap: 1  startepisode: 1",
    " player 1 of 1 (1 nodes)",
    "S_Init: Setting up sound.",
    "HU_Init: Setting up heads up display.",
    "ST_Init: Init status bar.",
    "QB_InitQuarnHud: Init Quarn Brell HUD.",
    "GL_InitGraphics: Initializing OpenGL.",
    "I_Init: Setting up machine state.",
    "I_DetectOS: Detecting operating system.",
    "I_InitSound: Initializing DirectSound.",
    "I_InitMusic: Initializing music.",
    "I_InitInput: Initializing Input Devices.",
    " Keyboard initialized",
    " Mouse initialized",
    "C_Init: Initializing console.",
    "PS_CompileAllScripts: Compiling all scripts.",
    // The first event of the main loop runs the autoexec file.
    "C_RunAutoExec()",
};

// The ordered shut-down, every line of it.
const std::vector<std::string> kShutDownLines = {
    "",
    "I_Destroy: Game finished.",
    "",
    "D_QuitNetGame: Quit network game.",
    "I_ShutDownSound: Shut down sound.",
    "I_ShutDownMusic: Shut down music.",
    "I_ShutDownInput: Shut down input.",
    "M_SaveDefaults: Saving defaults.",
    "I_ShutDownGraphics: Shut down graphics.",
    "D_ShutDown: Shut down zeth engine.",
    "C_ShutDown: Shut down console.",
    "P_ShutDown: Shut down Playloop state.",
    // The renderer's steps one a line after its own.
    "R_ShutDown: Shut down Rendering Engine.",
    "R_ShutDownLightBoost",
    "R_ShutDownInterpolation",
    "R_ShutDownPrecalc",
    "R_ShutDownCustomColormaps",
    "R_ShutDownSprites",
    "R_FreeMemory",
    "R_ShutDownOpenGL",
    "Info_ShutDownRandom: Shut down randomizers.",
    "T_ShutDown: Shut down texture manager.",
    "M_ShutDownMenus: Shut down menus.",
    "QB_ShutDownQuarnHud: Shut down Quarn Brell HUD.",
    "QB_SaveScoreTable: Saving score table.",
    "SC_ShutDown: Shut down script engine.",
    "PS_ShutDown: Shut down script compiler.",
    "DEH_ShutDown: Shut down dehacked subsystem.",
    "QB_ShutMapData: Shut Down Quarn Brell Map Data",
    "Info_ShutDown: Shut down game definition.",
    "W_ShutDown: Shut down WAD file system.",
    "PAK_ShutDown: Shut down PAK/ZIP/PK3/PK4 file system.",
    "E_ShutDown: Shut down RUDADU screen.",
    "Z_ShutDown: Shut down zone memory allocation daemon.",
    "QB_ShutDownQuarnAlias: Shut down QUARN BRELL alias entries.",
    "QB_ShutDownFlatSize: Shut down QUARN BRELL flat size.",
    "V_ShutDown: Shut down screens.",
    "MT_ShutDown: Shut down multithreading utilities.",
    "AM_ShutDown: Shut down automap.",
    "MObj_ShutDown: Shut down mobjs.",
    "I_ShutDownNetwork: Shut down network.",
    "I_RestoreDesktop: Restoring desktop.",
    "I_ShutDownTempFiles: Shut down temporary file managment.",
    "I_ShutDownIO: Shut down input/output.",
};

std::string Folder(const test::TTempFolder& temp, const std::string& name) {
  const std::string folder = temp.Path() + "/" + name;
  std::filesystem::create_directories(folder);
  return folder;
}

// The minimal data, with the car models that the system pak (which the
// runner gives the folder) names.
void WriteMinimalWad(const std::string& folder, const std::string& name = "mini.wad") {
  test::WriteFile(folder + "/" + name, test::MinimalWadBytes());
  test::PutCarModels(folder);
}

// The lines after the last occurrence of the first line of the shut-down:
// exactly the shut-down's own lines, then Halt.
std::vector<std::string> ShutDownOf(const std::string& output) {
  const std::vector<std::string> lines = test::Lines(output);
  size_t at = lines.size();
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == "I_Destroy: Game finished.") at = i;
  if (at == lines.size() || at == 0) return {};
  return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(at) - 1, lines.end());
}

TEST(Startup, RunsEveryStepInOrderEntersTheMainLoopAndQuitsInOrderOnTheTerminateSignal) {
  test::TTempFolder temp;
  const std::string folder = Folder(temp, "game");
  WriteMinimalWad(folder);
  test::TProgramRun run = test::StartProgram(folder, {"mini.wad"});
  ASSERT_GT(run.pid, 0);
  ASSERT_TRUE(run.WaitForOutput("C_RunAutoExec()\n", 20)) << run.Output();
  run.Terminate();
  EXPECT_EQ(run.Wait(20), 0) << run.Output();

  const std::string output = run.Output();
  EXPECT_TRUE(test::LinesInOrder(output, kStartupLines));
  std::vector<std::string> wanted = kShutDownLines;
  wanted.push_back("Halt(0)");
  EXPECT_EQ(ShutDownOf(output), wanted);
  // The command line as the program read it, its default arguments file
  // made on the way.
  EXPECT_NE(output.find("\nGLQUARN MINI.WAD\n"), std::string::npos) << output;
  // Everything printed once the console was up is in the stdout log too.
  const std::string stdoutlog = test::ReadText(folder + "/DATA/LOGS/GLQuarn32_stdout.txt");
  EXPECT_TRUE(test::LinesInOrder(stdoutlog, {"Starting Quarn version 2.05,  built " QUARN_FILEVERSION,
                                             "PS_CompileAllScripts: Compiling all scripts.", "C_RunAutoExec()",
                                             "D_ShutDown: Shut down zeth engine.", "C_ShutDown: Shut down console."}));
  EXPECT_EQ(stdoutlog.find("P_ShutDown"), std::string::npos);
}

TEST(Startup, TheInterruptSignalQuitsInOrderToo) {
  test::TTempFolder temp;
  const std::string folder = Folder(temp, "game");
  WriteMinimalWad(folder);
  test::TProgramRun run = test::StartProgram(folder, {"mini.wad", "-dontsavedefaults"});
  ASSERT_TRUE(run.WaitForOutput("C_RunAutoExec()\n", 20)) << run.Output();
  ::kill(run.pid, SIGINT);
  EXPECT_EQ(run.Wait(20), 0) << run.Output();
  std::vector<std::string> wanted = kShutDownLines;
  // -dontsavedefaults: the settings file is left alone.
  wanted.erase(std::find(wanted.begin(), wanted.end(), "M_SaveDefaults: Saving defaults."));
  wanted.push_back("Halt(0)");
  EXPECT_EQ(ShutDownOf(run.Output()), wanted);
  EXPECT_FALSE(std::filesystem::exists(folder + "/Quarn.ini"));
}

// The game data the project makes itself, written by its generator.
TEST(Startup, TheProjectsOwnGameDataStartsIntoTheMainLoop) {
  test::TTempFolder temp;
  const std::string folder = Folder(temp, "game");
  ASSERT_TRUE(test::PutGameData(folder));
  test::WriteFile(folder + "/run.con", "quitafter 5\r\n");
  int32_t exitcode = -1;
  test::TProgramRun run = test::RunProgram(folder, {"-con", "run.con"}, exitcode, 60);
  EXPECT_EQ(exitcode, 0) << run.Output();
  const std::string output = run.Output();
  EXPECT_EQ(output.find("QUARNB.VOZ\" not found"), std::string::npos) << output;
  EXPECT_EQ(output.find("I_Error"), std::string::npos) << output;
  EXPECT_TRUE(test::LinesInOrder(output, {"W_Init: Init WADfiles.", "PS_CompileAllScripts: Compiling all scripts.",
                                          "C_RunAutoExec()", "I_Destroy: Game finished.", "Halt(0)"}));
}

// Only the program's own system pak, no game data.
TEST(Startup, WithNoDataAtAllEndsWithTheFatalErrorAndExitCodeOne) {
  test::TTempFolder temp;
  const std::string folder = Folder(temp, "empty");
  int32_t exitcode = -1;
  test::TProgramRun run = test::RunProgram(folder, {}, exitcode);
  EXPECT_EQ(exitcode, 1) << run.Output();
  const std::string output = run.Output();
  EXPECT_TRUE(test::LinesInOrder(output, {"W_Init: Init WADfiles.", "I_Error: W_InitMultipleFiles(): no files found",
                                          "I_Destroy: Game finished.", "I_ShutDownIO: Shut down input/output.",
                                          "Halt(1)"}));
  const std::vector<std::string> errors = test::Lines(test::ReadText(folder + "/DATA/LOGS/GLQuarn32_stderr.txt"));
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back(), "I_Error: W_InitMultipleFiles(): no files found");
}

// The system pak is part of the program: a folder with the game data but
// without the pak (found in none of the data search folders either) ends
// the start-up with the pak and the places looked in named, in the search's
// order, exit code 1; no level is loaded, so no thing of the pak's racing
// types is missed.
TEST(Startup, WithoutTheSystemPakTheStartUpEndsNamingItAndWhereItWasLookedFor) {
  test::TTempFolder temp;
  const std::string folder = Folder(temp, "game");
  ASSERT_TRUE(test::PutGameData(folder));
  // Search folders of the settings and of the environment, none holding it.
  Folder(temp, "game/paks");
  test::WriteFile(folder + "/Quarn.ini", "[Quarn ver 2.05]\r\n[Paths]\r\nadditionalwadpaths=paks;;more/\r\n");
  setenv("ZETHWADDIR", (temp.Path() + "/wads").c_str(), 1);
  unsetenv("ZETHWADPATH");
  int32_t exitcode = -1;
  test::TProgramRun run = test::RunProgram(folder, {"-warp", "1", "1", "-nodraw"}, exitcode, 60, test::SP_LEFTOUT);
  unsetenv("ZETHWADDIR");
  const std::string output = run.Output();
  EXPECT_EQ(exitcode, 1) << output;
  std::string working = std::filesystem::canonical(folder).string() + "/";
  std::string wads = temp.Path() + "/wads/";
  std::replace(working.begin(), working.end(), '/', '\\');
  std::replace(wads.begin(), wads.end(), '/', '\\');
  const std::string message = "D_AddSystemWAD(): System WAD \"Quarn.pk3\" not found. Looked for in: " + working +
                              ", " + wads + ", paks\\, more\\";
  EXPECT_TRUE(test::LinesInOrder(output, {"I_InitTempFiles: Initializing temporary file managment.",
                                          "I_Error: " + message, "I_Destroy: Game finished.",
                                          "I_ShutDownIO: Shut down input/output.", "Halt(1)"}));
  const std::vector<std::string> errors = test::Lines(test::ReadText(folder + "/DATA/LOGS/GLQuarn32_stderr.txt"));
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back(), "I_Error: " + message);
  for (const char* never : {"Unknown type", "W_Init: Init WADfiles.", "GL_InitGraphics"})
    EXPECT_EQ(output.find(never), std::string::npos) << never << "\n" << output;
}

// A system pak that is there but empty ends the start-up with the file
// named, as a missing one does, before any race can start.
TEST(Startup, AnEmptySystemPakEndsTheStartUpNamingIt) {
  test::TTempFolder temp;
  const std::string folder = Folder(temp, "game");
  ASSERT_TRUE(test::PutGameData(folder));
  test::WriteFile(folder + "/Quarn.pk3", "");
  int32_t exitcode = -1;
  test::TProgramRun run = test::RunProgram(folder, {"-warp", "1", "1", "-nodraw"}, exitcode, 60, test::SP_LEFTOUT);
  const std::string output = run.Output();
  EXPECT_EQ(exitcode, 1) << output;
  EXPECT_TRUE(test::LinesInOrder(output, {"I_Error: D_AddSystemWAD(): System WAD \"Quarn.pk3\" is empty.",
                                          "I_Destroy: Game finished.", "Halt(1)"}))
      << output;
  EXPECT_EQ(output.find("Unknown type"), std::string::npos) << output;
}

// An empty legacy container ends the start-up with the file named, exit
// code 1, instead of a missing palette later on.
TEST(Startup, AnEmptyContainerEndsTheStartUpNamingTheFile) {
  test::TTempFolder temp;
  const std::string folder = Folder(temp, "game");
  WriteMinimalWad(folder);
  test::WriteFile(folder + "/QUARNB.VOZ", "");
  int32_t exitcode = -1;
  test::TProgramRun run = test::RunProgram(folder, {"mini.wad"}, exitcode, 60);
  const std::string output = run.Output();
  EXPECT_EQ(exitcode, 1) << output;
  EXPECT_TRUE(test::LinesInOrder(output, {"I_Error: D_AddQuarnVOZ(): QUARN BRELL data file \"QUARNB.VOZ\" is empty.",
                                          "I_Destroy: Game finished.", "Halt(1)"}))
      << output;
  EXPECT_EQ(output.find("PLAYPAL"), std::string::npos) << output;
}

// A working folder where nothing can be written (here: DATA is a file, and
// the settings file's folder is missing): one warning for each file, and
// the game runs and quits as usual.
TEST(Startup, FilesThatCanNotBeWrittenGetOneWarningEachAndTheGameGoesOn) {
  test::TTempFolder temp;
  const std::string folder = Folder(temp, "game");
  WriteMinimalWad(folder);
  test::WriteFile(folder + "/DATA", "not a folder");
  test::WriteFile(folder + "/run.con", "quitafter 0\r\n");
  int32_t exitcode = -1;
  test::TProgramRun run =
      test::RunProgram(folder, {"mini.wad", "-config", "missing/settings.ini", "-con", "run.con"}, exitcode, 60);
  const std::string output = run.Output();
  EXPECT_EQ(exitcode, 0) << output;
  const char* const warnings[] = {
      "I_Warning: I_InitializeIO(): Can not create DATA\\LOGS\\GLQuarn32_stderr.txt",
      "I_Warning: I_InitializeIO(): Can not create DATA\\LOGS\\GLQuarn32_debug.txt",
      "I_Warning: I_InitializeIO(): Can not create DATA\\LOGS\\GLQuarn32_stdout.txt",
      "I_Warning: M_SaveDefaults(): Can not write MISSING/SETTINGS.INI",
  };
  for (const char* w : warnings) {
    const std::vector<std::string> lines = test::Lines(output);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(w)), 1) << w << "\n" << output;
  }
  EXPECT_TRUE(test::LinesInOrder(output, {"C_RunAutoExec()", "M_SaveDefaults: Saving defaults.", "Halt(0)"}));
}

// A fatal error late in the start-up, with a temporary file made before it:
// the fonts are missing, and a loose sound file in a pak folder gives the
// placeholder WAD below DATA\TMP.
TEST(Startup, AFatalErrorIsLoggedKeepsTheCachedTextShutsDownAndLeavesNoTemporaryFiles) {
  test::TTempFolder temp;
  const std::string folder = Folder(temp, "game");
  TWadWriter writer;
  writer.AddString("PLAYPAL", std::string(768, '\x10'));
  writer.AddSeparator("E1M1");
  // The texture and flat directories are required before the fonts.
  writer.AddString("WALL1", test::OnePixelPicture(100));
  writer.AddString("PNAMES", test::MinimalPNames());
  writer.AddString("TEXTURE1", test::MinimalTexture1());
  writer.AddSeparator("F_START");
  writer.AddSeparator("F_END");
  test::AddMinimalSpriteAndColormapLumps(writer);
  ASSERT_TRUE(writer.SaveToFile(folder + "/nofonts.wad"));
  test::WriteFile(folder + "/s.pak", test::PackImage({{"sounds/dsping.wav", "RIFF"}}));
  int32_t exitcode = -1;
  test::TProgramRun run = test::RunProgram(folder, {"nofonts.wad", "s.pak"}, exitcode);
  EXPECT_EQ(exitcode, 1) << run.Output();

  const std::string message = "W_GetNumForName(): SFNTA033 not found!";
  const std::string output = run.Output();
  EXPECT_TRUE(test::LinesInOrder(output, {"W_InitPK3Sounds: Initializing sound files in pk3 filesystem",
                                          "HU_Init: Setting up heads up display.", "I_Error: " + message}));
  std::vector<std::string> wanted = kShutDownLines;
  wanted.push_back("Halt(1)");
  EXPECT_EQ(ShutDownOf(output), wanted);
  const std::vector<std::string> errors = test::Lines(test::ReadText(folder + "/DATA/LOGS/GLQuarn32_stderr.txt"));
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back(), "I_Error: " + message);
  // The text printed before the error, kept in a file of its own.
  const std::string cached = test::ReadText(folder + "/GLQuarn_stdout.cachedbuffer.txt");
  EXPECT_TRUE(test::LinesInOrder(cached, {"Starting Quarn version 2.05,  built " QUARN_FILEVERSION,
                                          "HU_Init: Setting up heads up display."}));
  ASSERT_TRUE(std::filesystem::is_directory(folder + "/DATA/TMP"));
  EXPECT_TRUE(std::filesystem::is_empty(folder + "/DATA/TMP"));
}

}  // namespace
}  // namespace quarn
