/*
 * Runs the log files, the output cache, the temporary file list and the fatal error path against
 * real files in a temporary folder. The code under test keeps its state in globals such as
 * errorlog, outputcache and tempfiles, so each test ends by shutting down what it started. Printed
 * text is caught through OutputHook and compared as a whole or searched. The last test joins the
 * parts: text is cached before the logs exist, I_Error throws, and the handler does the final
 * shut-down.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/i_io.h"
#include "base/i_system.h"
#include "support/test_support.h"

namespace quarn {

namespace {

namespace fs = std::filesystem;

std::string printed;

// Redirects printed text into the global string for one scope. The destructor puts the old hook
// back even when an ASSERT leaves the test early.
class TCapture {
 public:
  TCapture() : old_(OutputHook) {
    printed.clear();
    OutputHook = [](const std::string& text) { printed += text; };
  }
  ~TCapture() { OutputHook = old_; }

 private:
  TOutputHook old_;
};

std::vector<std::string> CachedLines() {
  std::vector<std::string> out;
  // A missing cache counts as an empty one, so callers need no null check.
  if (outputcache != nullptr)
    for (int32_t i = 0; i < outputcache->GetCount(); ++i) out.push_back(outputcache->Get(i));
  return out;
}

}  // namespace

TEST(Logs, AppearBelowDataLogsAndTakeWarnings) {
  test::TTempFolder folder;
  TCapture capture;
  I_InitializeIO();
  EXPECT_EQ(printed,
            " error output to: DATA\\LOGS\\GLQuarn32_stderr.txt\r\n"
            " debug output to: DATA\\LOGS\\GLQuarn32_debug.txt\r\n"
            " standard output to: DATA\\LOGS\\GLQuarn32_stdout.txt\r\n");
  for (const char* name : {"GLQuarn32_stderr.txt", "GLQuarn32_debug.txt", "GLQuarn32_stdout.txt"})
    EXPECT_TRUE(fs::is_regular_file(fs::path("DATA/LOGS") / name)) << name;
  I_Warning("P_Thing(): odd thing\r\n");
  // Both warning calls put "I_Warning: " before the text in the error log, while text written
  // straight to debuglog gets no prefix.
  I_WarningFmt("W_Lump(): %d lumps\r\n", 3);
  StreamWriteText(debuglog, "trace\r\n");
  // Closes the logs before they are read back, so that no text is still waiting in a buffer.
  I_ShutDownIO();
  EXPECT_EQ(errorlog, nullptr);
  EXPECT_EQ(folder.ReadFile("DATA/LOGS/GLQuarn32_stderr.txt"),
            "I_Warning: P_Thing(): odd thing\r\nI_Warning: W_Lump(): 3 lumps\r\n");
  EXPECT_EQ(folder.ReadFile("DATA/LOGS/GLQuarn32_debug.txt"), "trace\r\n");
  // Warnings after the shut-down are only printed.
  I_Warning("late\r\n");
  EXPECT_NE(printed.find("I_Warning: late\r\n"), std::string::npos);

  // A new run truncates the old logs.
  I_InitializeIO();
  I_ShutDownIO();
  EXPECT_EQ(folder.ReadFile("DATA/LOGS/GLQuarn32_stderr.txt"), "");
}

TEST(OutputCache, JoinsOpenLinesAndStartsNewOnes) {
  struct Case { std::vector<std::string> prints; std::vector<std::string> want; };
  // A CR, an LF or the pair CR LF ends a line, and text after the last line end stays open for the
  // next print. So "a\rb" followed by "c\r" gives "a" and "bc". A lone CR adds an empty line, but
  // an empty string adds nothing.
  const Case cases[] = {
      {{"abc", "def\r"}, {"abcdef"}},
      {{"a\r", "b\r"}, {"a", "b"}},
      {{"a\rb", "c\r", "d\r"}, {"a", "bc", "d"}},
      {{"a\r", "\r", "b\r"}, {"a", "", "b"}},
      {{"", "x"}, {"x"}},
      {{"one\r\ntwo\n", "three"}, {"one", "two", "three"}},
  };
  for (const Case& c : cases) {
    I_ShutDownIO();  // forgets the cache
    for (const std::string& p : c.prints) I_CacheOutput(p);
    EXPECT_EQ(CachedLines(), c.want) << c.prints[0];
  }
  I_ShutDownIO();
}

TEST(TempFiles, NamedBelowDataTmpAndGoneAfterShutDown) {
  test::TTempFolder folder;
  I_InitTempFiles();
  // Only the part after the last slash or backslash is kept, so a path can't lead out of DATA\TMP.
  const std::string path = I_NewTempFileName("x\\y\\tmp.wad");
  EXPECT_EQ(path, "DATA\\TMP\\tmp.wad");
  EXPECT_TRUE(fs::is_directory("DATA/TMP"));
  EXPECT_EQ(I_NewTempFileName("a/b/Other.gwa"), "DATA\\TMP\\Other.gwa");
  EXPECT_EQ(I_NewTempFileName("tmp.wad"), "DATA\\TMP\\tmp.wad");
  // The test writes the files itself, to give the shut-down something to delete.
  folder.WriteFile("DATA/TMP/tmp.wad", "t");
  folder.WriteFile("DATA/TMP/Other.gwa", "o");
  folder.WriteFile("DATA/TMP/keep.txt", "k");
  folder.WriteFile("loose.bin", "l");
  I_RegisterTempFile("loose.bin");
  // The same name in other letter case is not entered a second time.
  I_RegisterTempFile("LOOSE.BIN");
  ASSERT_NE(tempfiles, nullptr);
  EXPECT_EQ(tempfiles->GetCount(), 4);  // tmp.wad twice, Other.gwa, loose.bin once
  I_ShutDownTempFiles();
  EXPECT_EQ(tempfiles, nullptr);
  EXPECT_FALSE(fs::exists("DATA/TMP/tmp.wad"));
  EXPECT_FALSE(fs::exists("DATA/TMP/Other.gwa"));
  EXPECT_FALSE(fs::exists("loose.bin"));
  // This file lies in the same folder but was never registered: the shut-down deletes by its list
  // and doesn't empty the folder.
  EXPECT_TRUE(fs::exists("DATA/TMP/keep.txt"));
}

TEST(FatalError, SavesTheCacheLogsAndLeavesNoTemporaryFiles) {
  test::TTempFolder folder;
  TCapture capture;
  // Cached before the logs are open, as early start-up text would be. The second piece has no line
  // end, so its line is still open when the error strikes.
  I_CacheOutput("Starting\r");
  I_CacheOutput("W_Init: ");
  I_InitializeIO();
  I_InitTempFiles();
  const std::string temp = I_NewTempFileName("glbsp.exe");
  folder.WriteFile("DATA/TMP/glbsp.exe", "x");
  try {
    I_Error("W_GetNumForName(): %s not found!", "PLAYPAL");
    ADD_FAILURE() << "I_Error returned";
  } catch (const TFatalError& e) {
    // What the program entry does with a fatal error.
    I_ShutDownTempFilesAndIO(e.ExitCode());
  }
  EXPECT_FALSE(fs::exists("DATA/TMP/glbsp.exe"));
  // Each cached line is saved with CR LF, the open one included. The error text is absent here
  // because the hook in place only collects it in printed.
  EXPECT_EQ(folder.ReadFile("GLQuarn_stdout.cachedbuffer.txt"), "Starting\r\nW_Init: \r\n");
  EXPECT_EQ(folder.ReadFile("DATA/LOGS/GLQuarn32_stderr.txt"), "I_Error: W_GetNumForName(): PLAYPAL not found!\r\n");
  EXPECT_NE(printed.find("I_Error: W_GetNumForName(): PLAYPAL not found!\r\n"), std::string::npos);
  // The temporary files go first and the logs last, then the exit code of the error is shown.
  EXPECT_NE(printed.find("I_ShutDownTempFiles: Shut down temporary file managment.\r\n"
                         "I_ShutDownIO: Shut down input/output.\r\nHalt(1)\r\n"),
            std::string::npos);
  EXPECT_EQ(errorlog, nullptr);
  EXPECT_EQ(tempfiles, nullptr);
}

}  // namespace quarn
