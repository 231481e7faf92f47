#pragma once
// Runs the built program in a folder, headless, and reads what it printed.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace quarn::test {

struct TProgramRun {
  int32_t pid = -1;
  std::string folder;
  std::string outputfile;
  // Standard output and standard error as written so far, CR removed.
  std::string Output() const;
  // Waits for the text to appear in the output; the seconds are only a
  // guard against a hang, stretched for a busy machine.
  bool WaitForOutput(const std::string& text, int32_t seconds) const;
  // Waits for the program to end, the seconds stretched alike; -1 when it did not
  // (it is then killed).
  int32_t Wait(int32_t seconds);
  void Terminate() const;
};

// Whether the folder is given the build's system pak before the start (see
// PutSystemPak): the program ends its start-up without it, so only a test
// of that leaves it out.
enum systempak_t { SP_GIVEN, SP_LEFTOUT };

// Starts bin/glquarn with the arguments in the folder (made when missing);
// its output goes to a file beside the folder, so the folder holds only the
// game's files.
TProgramRun StartProgram(const std::string& folder, const std::vector<std::string>& args,
                         systempak_t systempak = SP_GIVEN);
// Starts it and waits for it to end (at most the seconds).
TProgramRun RunProgram(const std::string& folder, const std::vector<std::string>& args, int32_t& exitcode,
                       int32_t seconds = 20, systempak_t systempak = SP_GIVEN);

// Writes the game data the project makes itself, the legacy container
// QUARNB.VOZ of the generator, into the folder (made when missing); false
// when the generator failed.
bool PutGameData(const std::string& folder);
// The car models that the system pak's model definitions name, written
// below the folder's MODELS, where the program finds them as the legacy
// container would give them: the program stops at its start-up without
// them, so a game folder whose data holds none (the minimal data) gets
// these. A race needs the container's sounds as well: a run that starts a
// level takes the game data.
void PutCarModels(const std::string& folder);

// Writes a file at a path (parents made).
void WriteFile(const std::string& path, const std::string& bytes);
// A PACK container of (name, bytes) entries.
std::string PackImage(const std::vector<std::pair<std::string, std::string>>& entries);

// The whole file, CR removed; empty when missing.
std::string ReadText(const std::string& path);
std::string ReadBytes(const std::string& path);
std::string StripCR(const std::string& text);
// The lines of a text (LF separated), without their line ends.
std::vector<std::string> Lines(const std::string& text);
// Whether the wanted lines appear in the text in this order (others may
// come between them); on failure, says which line was missing.
::testing::AssertionResult LinesInOrder(const std::string& text, const std::vector<std::string>& wanted);

// The player's path lines (x y angle speed: four numbers, the first three
// possibly negative) that print_player_path prints, in order.
std::vector<std::string> PlayerPathLines(const std::string& output);

}  // namespace quarn::test
