/*
 * Starts the built game as a child process whose output goes to a file, and gives tests ways to
 * wait for it and to pick through what it printed. StartProgram returns a TProgramRun that carries
 * the pid and the output path; Output and WaitForOutput read that file, so they also work after
 * the process has ended. Wait clears the pid, so Terminate has to come before it. The rest builds
 * the files a game folder needs and splits or filters the printed text.
 */
#include "program_runner.h"

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "legacydata/ld_game.h"
#include "platform/sys_process.h"
#include "platform/sys_time.h"
#include "support/test_support.h"

namespace quarn::test {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  const std::filesystem::path p(path);
  // A bare file name has an empty parent, so there is no folder to make.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 255);
  return s;
}

}  // namespace

// The layout is a 12-byte header, the data of all entries, then a directory of 64 bytes per entry.
// Entries of 5 and 3 bytes get offsets 12 and 17, and the header gives the directory at 20 with
// length 128.
std::string PackImage(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string data;
  std::string dir;
  for (const auto& [name, bytes] : entries) {
    std::string padded = name.substr(0, 56);
    padded.resize(56, '\0');
    // The offset is taken before the bytes are appended, so it marks where this entry begins.
    dir += padded + Le32(static_cast<uint32_t>(12 + data.size())) + Le32(static_cast<uint32_t>(bytes.size()));
    data += bytes;
  }
  return "PACK" + Le32(static_cast<uint32_t>(12 + data.size())) + Le32(static_cast<uint32_t>(dir.size())) + data + dir;
}

std::string StripCR(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

std::string ReadText(const std::string& path) { return StripCR(ReadBytes(path)); }

// An empty line between two others is kept, but a final LF adds none: "a\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

::testing::AssertionResult LinesInOrder(const std::string& text, const std::vector<std::string>& wanted) {
  const std::vector<std::string> lines = Lines(text);
  size_t at = 0;
  for (const std::string& w : wanted) {
    while (at < lines.size() && lines[at] != w) at++;
    if (at == lines.size()) return ::testing::AssertionFailure() << "line not found in order: \"" << w << "\"\n" << text;
    // Steps past the match, so a line wanted twice must be printed twice.
    at++;
  }
  return ::testing::AssertionSuccess();
}

std::string TProgramRun::Output() const { return ReadText(outputfile); }

namespace {

// A wait's limit only guards against a hang: on a busy machine a sanitizer
// build's start-up alone can take many times its quiet time, so the limit
// the test names is stretched well past it.
int64_t HangGuardMilliseconds(int32_t seconds) {
  // 20 seconds stretch to 120000 ms and are raised to the 180000 floor; 60 become 360000.
  const int64_t stretched = int64_t{seconds} * 1000 * 6;
  return stretched > 180000 ? stretched : 180000;
}

}  // namespace

bool TProgramRun::WaitForOutput(const std::string& text, int32_t seconds) const {
  const int64_t until = Sys_MonotonicNanoseconds() + HangGuardMilliseconds(seconds) * 1000000;
  while (Sys_MonotonicNanoseconds() < until) {
    // The whole file is searched each time, so text printed before the call counts too. The
    // process itself is not watched: if it ends without printing the text, the wait runs to its
    // limit.
    if (Output().find(text) != std::string::npos) return true;
    Sys_SleepMilliseconds(10);
  }
  return false;
}

int32_t TProgramRun::Wait(int32_t seconds) {
  int32_t exitcode = -1;
  const int64_t limit = HangGuardMilliseconds(seconds);
  if (!Sys_WaitProcess(pid, static_cast<int32_t>(limit < INT32_MAX ? limit : INT32_MAX), exitcode)) {
    Sys_KillProcess(pid);
    exitcode = -1;
  }
  pid = -1;
  return exitcode;
}

void TProgramRun::Terminate() const { Sys_TerminateProcess(pid); }

TProgramRun StartProgram(const std::string& folder, const std::vector<std::string>& args, systempak_t systempak) {
  std::filesystem::create_directories(folder);
  TProgramRun run;
  // On this path the pid stays -1, which RunProgram reports as exit code -1.
  if (systempak == SP_GIVEN && !PutSystemPak(folder)) {
    ADD_FAILURE() << "the build's system pak could not be copied to " << folder;
    return run;
  }
  run.folder = folder;
  run.outputfile = folder + ".out";
  // Output left by an earlier run in the same folder could otherwise satisfy WaitForOutput.
  std::filesystem::remove(run.outputfile);
  std::vector<std::string> argv = {BuildDir() + "/bin/glquarn"};
  argv.insert(argv.end(), args.begin(), args.end());
  // Headless: the window and its context in memory, sound to nowhere; a test
  // that wants otherwise sets the variables itself.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  run.pid = Sys_StartProcess(argv, folder, run.outputfile);
  return run;
}

TProgramRun RunProgram(const std::string& folder, const std::vector<std::string>& args, int32_t& exitcode,
                       int32_t seconds, systempak_t systempak) {
  TProgramRun run = StartProgram(folder, args, systempak);
  exitcode = run.pid > 0 ? run.Wait(seconds) : -1;
  return run;
}

std::vector<std::string> PlayerPathLines(const std::string& output) {
  std::vector<std::string> lines;
  for (const std::string& line : test::Lines(output)) {
    int32_t fields = 0;
    bool number = false;
    bool ok = !line.empty();
    for (size_t i = 0; i < line.size() && ok; ++i) {
      const char c = line[i];
      if (c >= '0' && c <= '9') {
        // A field is counted at its first digit only, so "-12 340 90 5" has four.
        if (!number) ++fields;
        number = true;
      } else if (c == ' ') {
        number = false;
      } else {
        // A minus may only open a field: "12-3" rejects the whole line, as does any letter or
        // point.
        ok = c == '-' && (i == 0 || line[i - 1] == ' ');
      }
    }
    if (ok && fields == 4) lines.push_back(line);
  }
  return lines;
}

bool PutGameData(const std::string& folder) {
  std::filesystem::create_directories(folder);
  const std::string out = folder + ".legacydata.out";
  const int32_t pid = Sys_StartProcess({BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"}, folder, out);
  // Starting at -1 makes a wait that sets no code count as a failure.
  int32_t code = -1;
  if (pid > 0 && !Sys_WaitProcess(pid, static_cast<int32_t>(HangGuardMilliseconds(60)), code)) Sys_KillProcess(pid);
  if (pid <= 0 || code != 0) {
    ADD_FAILURE() << "the game data was not made in " << folder << "\n" << ReadText(out);
    return false;
  }
  return true;
}

void PutCarModels(const std::string& folder) {
  for (const ldentry_t& e : LD_MakeCarModels())
    WriteFile(folder + "/MODELS/" + e.name, std::string(e.data.begin(), e.data.end()));
}

}  // namespace quarn::test
