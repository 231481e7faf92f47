// The built program on the project's own game data with a pak of models:
// its MODELDEF names one model of each kind and damaged ones, and the
// start-up loads the first and names the others.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mdl_fixture.h"
#include "platform/sys_process.h"
#include "support/pak_builder.h"
#include "support/test_support.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using namespace test;

// Reads the file whole and drops every '\r', so the expected texts below can end their lines in a
// bare "\n" whichever line ending the program wrote. A file that can't be opened gives an empty
// string, which then fails the searches.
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

// A PWAD of one lump.
std::string OneLumpWad(const std::string& name, const std::string& bytes) {
  // A directory entry is the lump's offset, its size and its name: 4 + 4 + 8 = 16 bytes. The
  // resize pads a short name with zeros and would cut one longer than eight characters; "MODELDEF"
  // fills the field exactly.
  std::string entry = PackLe32(12) + PackLe32(static_cast<int32_t>(bytes.size())) + name;
  entry.resize(16, '\0');
  // The lump starts right after the 12-byte header, so the directory lies at 12 + size; a lump of
  // 100 bytes puts it at 112.
  return "PWAD" + PackLe32(1) + PackLe32(12 + static_cast<int32_t>(bytes.size())) + bytes + entry;
}

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(ModelProgram, StartUpLoadsTheModelsOfAPakAndNamesTheDamagedOnes) {
  TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  fs::create_directories(folder);
  int32_t code = -1;
  const int32_t pid = Sys_StartProcess({BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"}, folder,
                                       folder + ".legacydata.out");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(Sys_WaitProcess(pid, 60000, code));
  ASSERT_EQ(code, 0);
  ASSERT_TRUE(PutSystemPak(folder));
  WriteAll(folder + "/run.con", "quitafter 3\r\n");

  std::vector<uint8_t> cut = MakeMD2(NamedFrames({"a1", "a2"}));
  // Nine bytes off the end leave the header intact while the data it describes runs past the end
  // of the file.
  cut.resize(cut.size() - 9);
  const std::string script =
      "model m; begin glBegin(GL_TRIANGLES); glVertex3f(0, 0, 0); glVertex3f(1, 0, 0); glVertex3f(0, 1, 0); glEnd; end.";
  // Version 1, count 1, then one 24-byte command: type 3 and 20 zero bytes. The explicit lengths
  // are needed because a plain literal would end at its first zero byte.
  const std::string dmx = std::string("\x01\0\0\0\x01\0\0\0", 8) + std::string("\x03\0\0\0", 4) + std::string(20, '\0');
  const std::string modeldef =
      "MODELDEF walker.md2\r\nMODELDEF cut.md2\r\nMODELDEF shape.vzmodel\r\nMODELDEF broken.txt\r\n"
      "MODELDEF shape.dmx\r\nMODELDEF short.dmx\r\nMODELDEF plugin.dll\r\n";
  // MODELDEF spells the names in lower case and the pak holds them in upper case, so the lookup
  // must ignore case. The literal "\x7F" stands apart from "ELF" because the E would otherwise be
  // read as another hex digit.
  WriteAll(folder + "/models.pak",
           PackOfEntries({{"MODELS.WAD", OneLumpWad("MODELDEF", modeldef)},
                          {"MODELS/WALKER.MD2", Bytes(MakeMD2(NamedFrames({"walk1", "walk2"})))},
                          {"MODELS/CUT.MD2", Bytes(cut)},
                          {"MODELS/SHAPE.VZMODEL", script},
                          {"MODELS/BROKEN.TXT", "model m; begin glVertex3f(0; end."},
                          {"MODELS/SHAPE.DMX", dmx},
                          {"MODELS/SHORT.DMX", dmx.substr(0, dmx.size() - 1)},
                          {"MODELS/PLUGIN.DLL", "\x7F" "ELF"}}));
  const std::string outfile = folder + ".out";
  const int32_t game = Sys_StartProcess({"/usr/bin/env", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                                         BuildDir() + "/bin/glquarn", "-geom", "640x400", "-windowed", "-pakfile",
                                         "models.pak", "-con", "run.con"},
                                        folder, outfile);
  ASSERT_GT(game, 0);
  // Starts at a value other than 0, so a run that yields no exit code can't pass as a clean exit.
  int32_t exitcode = -1;
  if (!Sys_WaitProcess(game, 120000, exitcode)) Sys_KillProcess(game);
  const std::string out = ReadAll(outfile);
  EXPECT_EQ(exitcode, 0) << out;
  // The damaged files must be found too: they are refused when loaded, not when looked up.
  for (const char* name : {"WALKER.MD2", "CUT.MD2", "SHAPE.VZMODEL", "BROKEN.TXT", "SHAPE.DMX", "SHORT.DMX", "PLUGIN.DLL"})
    EXPECT_NE(out.find(std::string("  Found external model ") + name + "\n"), std::string::npos) << name << out;
  const char* const warnings[] = {
      "I_Warning: TMD2Model.Create(): CUT.MD2: ",
      "I_Warning: MDL_ExecuteScript(): Can not compile script BROKEN.TXT\n",
      "I_Warning: TVZModel.LoadFrom(): SHORT.DMX: ",
      // A library in a pak is never loaded.
      "I_Warning: TDLLModel.LoadFrom(): Can not load model PLUGIN.DLL\n",
  };
  for (const char* w : warnings) EXPECT_NE(out.find(w), std::string::npos) << w << "\n" << out;
  // Warnings name a file followed by ": ", while the "Found external model" line ends right after
  // the name, so this search matches complaints only.
  for (const char* good : {"WALKER.MD2: ", "SHAPE.DMX: "}) EXPECT_EQ(out.find(good), std::string::npos) << out;
  EXPECT_EQ(out.find("I_Error"), std::string::npos) << out;
}

}  // namespace
}  // namespace quarn
