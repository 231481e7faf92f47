// legacydata: writes pictures in the legacy game's formats from pictures drawn
// by code. Run without arguments for the commands.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "legacydata/ld_game.h"
#include "legacydata/ld_legacy.h"

namespace {

void Usage() {
  std::printf(
      "usage:\n"
      "  legacydata is2 OUT.IS2 PICTURE WIDTHxHEIGHT [rows]   IS2 with column lines, or row lines\n"
      "  legacydata pix OUT.PIX PICTURE HEIGHT [OUT.PAL]      PIX of 320 x HEIGHT, and its PAL\n"
      "  legacydata palette OUT.PAL [8bit]                    the 768-byte palette, 6-bit unless 8bit\n"
      "  legacydata pictures                                  the names of the drawn pictures\n"
      "  legacydata container OUT.VOZ                         the whole game data container\n"
      "  legacydata entries                                   the names and sizes of its entries\n"
      "  legacydata models FOLDER                             its car models, one I3D file each, into FOLDER\n");
}

bool WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream f(name, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so the test below catches a failed write, such as on a
  // full disk, as well as a failed open.
  f.close();
  if (!f) {
    std::fprintf(stderr, "legacydata: cannot write %s\n", name.c_str());
    return false;
  }
  return true;
}

// Splits at the first 'x'; the first number must end exactly there and the second at the end of
// the text, so "64ax48" and "64x48b" are refused. The range is not checked here: "64x" passes as
// 64 by 0, and LD_DrawPicture then turns that size down.
bool ParseSize(const std::string& text, int32_t& w, int32_t& h) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  char* end = nullptr;
  w = static_cast<int32_t>(std::strtol(text.c_str(), &end, 10));
  if (end != text.c_str() + x) return false;
  h = static_cast<int32_t>(std::strtol(text.c_str() + x + 1, &end, 10));
  return *end == '\0';
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "legacydata: %s\n", what.c_str());
  return 1;
}

}  // namespace

// Except for "pictures", each branch tests the argument count along with the command, so a known
// command with the wrong count matches nothing and ends at the usage text. The exit code is 0 only
// after success.
int main(int argc, char** argv) {
  using namespace quarn;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    Usage();
    return 1;
  }
  uint8_t palette[768];
  LD_MakePalette(palette);
  const std::string& command = args[0];
  if (command == "pictures") {
    for (const std::string& name : LD_PictureNames()) std::printf("%s\n", name.c_str());
    return 0;
  }
  if (command == "container" && args.size() == 2) {
    std::vector<uint8_t> out;
    std::string error;
    if (!LD_MakeGameContainer(out, error)) return Fail(error);
    return WriteBytes(args[1], out) ? 0 : 1;
  }
  if (command == "entries" && args.size() == 1) {
    for (const ldentry_t& e : LD_MakeGameEntries()) std::printf("%-24s %zu\n", e.name.c_str(), e.data.size());
    return 0;
  }
  if (command == "models" && args.size() == 2) {
    // Stops at the first file that cannot be written and leaves the earlier ones in place. The
    // folder must already exist, since opening a file does not create it.
    for (const ldentry_t& e : LD_MakeCarModels())
      if (!WriteBytes(args[1] + "/" + e.name, e.data)) return 1;
    return 0;
  }
  if (command == "palette" && (args.size() == 2 || (args.size() == 3 && args[2] == "8bit"))) {
    // Two arguments mean that 8bit was not given, so the count itself serves as the sixbit flag.
    return WriteBytes(args[1], LD_EncodePalette(palette, args.size() == 2)) ? 0 : 1;
  }
  if (command == "is2" && (args.size() == 4 || (args.size() == 5 && args[4] == "rows"))) {
    int32_t w, h;
    if (!ParseSize(args[3], w, h)) return Fail("bad size " + args[3]);
    ldpicture_t picture;
    if (!LD_DrawPicture(args[2], w, h, picture)) return Fail("cannot draw " + args[2] + " at " + args[3]);
    std::vector<uint8_t> out;
    std::string error;
    // A fifth argument can only be "rows" at this point, so the count chooses between row and
    // column lines.
    if (!LD_EncodeIS2(picture, args.size() == 5, out, error)) return Fail(error);
    return WriteBytes(args[1], out) ? 0 : 1;
  }
  if (command == "pix" && (args.size() == 4 || args.size() == 5)) {
    // Text that does not start with a number gives 0, which LD_DrawPicture refuses as a height.
    const int32_t h = static_cast<int32_t>(std::strtol(args[3].c_str(), nullptr, 10));
    ldpicture_t picture;
    if (!LD_DrawPicture(args[2], 320, h, picture)) return Fail("cannot draw " + args[2]);
    // PIX pictures have no transparent index of their own.
    for (uint8_t& b : picture.pixels)
      if (b == 255) b = 0;
    // The picture holds no 255 by now: its holes have become index 0, which is black in the
    // palette from LD_MakePalette.
    std::vector<uint8_t> out;
    std::string error;
    if (!LD_EncodePIX(picture, out, error)) return Fail(error);
    if (!WriteBytes(args[1], out)) return 1;
    // The palette is written last, so if that fails the exit code is 1 but the finished PIX file
    // stays on disk.
    return args.size() == 5 && !WriteBytes(args[4], LD_EncodePAL(palette)) ? 1 : 0;
  }
  Usage();
  return 1;
}
