// Command-file lines from game data: "dir" and "type" list and print only
// files of the program's own folders, as the other file commands do.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/c_cmds.h"
#include "base/c_con.h"
#include "base/m_misc.h"
#include "base/z_zone.h"
#include "support/test_support.h"

namespace quarn {

namespace {

// Collects what the output hook receives. It outlives a single test, so SetUp empties it, and
// RunFromData empties it again around each run so that a case judges only its own output.
std::string printed;

class FuzzFindings : public ::testing::Test {
 protected:
  void SetUp() override {
    M_LoadDefaults();
    Z_Init();
    C_Init();
    OutputHook = [](const std::string& text) { printed += text; };
    printed.clear();
    autoexecpending = false;
    // A file outside the program's folder, next to it.
    outside_ = std::filesystem::path(folder_.Path()).parent_path() / "quarn-outside-secret.txt";
    // The file has to exist with known text: otherwise the missing "secret line" in a case's
    // output would prove nothing about the refusal.
    std::ofstream(outside_) << "secret line\r\n";
    folder_.WriteFile("DATA/notes.txt", "own line\r\n");
  }
  // The outside file lies beside the temporary folder, not in it, so it has to be removed by its
  // own path.
  void TearDown() override {
    std::filesystem::remove(outside_);
    C_ShutDown();
    OutputHook = nullptr;
    Z_ShutDown();
  }
  // Runs the lines as a command file from game data runs them.
  std::string RunFromData(const std::string& lines) {
    printed.clear();
    {
      // The data origin covers only this block; the test's last command runs outside it and counts
      // as the user's own.
      TCmdOriginScope scope(CO_DATA);
      C_ExecuteText(lines);
    }
    std::string t;
    // Swapping hands the text to the caller and leaves the buffer empty for the next run.
    t.swap(printed);
    return t;
  }

  test::TTempFolder folder_;
  std::filesystem::path outside_;
};

}  // namespace

TEST_F(FuzzFindings, DirAndTypeFromGameDataStayInsideTheProgramsFolders) {
  const std::string absolute = outside_.string();
  struct Case {
    const char* what;
    std::string line;
    const char* warning;  // nullptr: allowed
    // Text that must appear, or nullptr for no such check. It is independent of the warning: the
    // mixed "type" line must warn about one name and still print "own line" from the other.
    const char* shows;
  };
  const Case cases[] = {
      {"type of a file above the folder", "type ../quarn-outside-secret.txt", "type: the file name", nullptr},
      {"type by absolute name", "type " + absolute, "type: the file name", nullptr},
      {"type by drive letter", "type c:\\quarn-outside-secret.txt", "type: the file name", nullptr},
      {"dir above the folder", "dir ..\\*.*", "dir: the file name", nullptr},
      {"dir of the root", "dir /*", "dir: the file name", nullptr},
      {"a refused mask among allowed ones", "type DATA\\notes.txt ../quarn-outside-secret.txt", "type: the file name",
       "own line"},
      {"type of the program's own file", "type DATA\\notes.txt", nullptr, "own line"},
      {"dir of the program's own folder", "dir DATA\\*.txt", nullptr, "notes.txt"},
      {"dir without a mask", "dir", nullptr, "DATA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = RunFromData(c.line);
    EXPECT_EQ(out.find("secret line"), std::string::npos) << out;
    // Only the name directly followed by a line end counts as listed, so a message that quotes it
    // in mid-sentence passes.
    EXPECT_EQ(out.find("quarn-outside-secret.txt\r\n"), std::string::npos) << out;
    if (c.warning != nullptr) {
      EXPECT_NE(out.find(std::string(c.warning) + " "), std::string::npos) << out;
      EXPECT_NE(out.find("must stay inside the program's folders"), std::string::npos) << out;
    } else {
      EXPECT_EQ(out.find("must stay inside"), std::string::npos) << out;
    }
    if (c.shows != nullptr) {
      EXPECT_NE(out.find(c.shows), std::string::npos) << out;
    }
  }
  // The user's own lines are not confined.
  printed.clear();
  // The same relative name as in the first case now prints the file, which also shows that the
  // refusals above were not due to an unreachable file.
  C_ExecuteCmd("type ../quarn-outside-secret.txt");
  EXPECT_NE(printed.find("secret line"), std::string::npos) << printed;
}

}  // namespace quarn
