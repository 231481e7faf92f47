#pragma once
// Shared pieces of the data-file tests: a fresh folder with the zone up,
// printed text captured, small WAD and container images built by hand, and
// the outside tools (zip, unzip, python3) run in that folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "base/d_morvel.h"
#include "base/i_io.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/z_zone.h"
#include "support/test_support.h"
#include "support/saved_value.h"

namespace quarn::test {

inline std::string& Printed() {
  static std::string text;
  return text;
}

inline void CapturePrinted(const std::string& text) { Printed() += text; }

inline std::string Le32(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>((u >> (8 * i)) & 255);
  return s;
}

inline std::string Le16(int32_t v) {
  std::string s(2, '\0');
  s[0] = static_cast<char>(v & 255);
  s[1] = static_cast<char>((v >> 8) & 255);
  return s;
}

inline std::string Padded(const std::string& name, size_t width) {
  std::string s = name.substr(0, width);
  s.resize(width, '\0');
  return s;
}

struct lump_t {
  std::string name;
  std::string bytes;
};

// A WAD in the classic layout: header, lump data, directory at the end.
inline std::string WadImage(const std::vector<lump_t>& lumps, const std::string& id = "PWAD") {
  std::string data;
  std::string dir;
  for (const lump_t& l : lumps) {
    dir += Le32(12 + static_cast<int32_t>(data.size())) + Le32(static_cast<int32_t>(l.bytes.size())) +
           Padded(l.name, 8);
    data += l.bytes;
  }
  return id + Le32(static_cast<int32_t>(lumps.size())) + Le32(12 + static_cast<int32_t>(data.size())) + data + dir;
}

// A PACK container: 64-byte records of a 56-byte name, position and size.
inline std::string PackImage(const std::vector<lump_t>& entries) {
  std::string data;
  std::string dir;
  for (const lump_t& e : entries) {
    dir += Padded(e.name, 56) + Le32(12 + static_cast<int32_t>(data.size())) + Le32(static_cast<int32_t>(e.bytes.size()));
    data += e.bytes;
  }
  return "PACK" + Le32(12 + static_cast<int32_t>(data.size())) + Le32(static_cast<int32_t>(dir.size())) + data + dir;
}

// A WAD2 or WAD3 container; compression byte per entry.
inline std::string Wad2Image(const std::vector<lump_t>& entries, const std::string& id = "WAD2",
                             const std::vector<int>& compression = {}) {
  std::string data;
  std::string dir;
  for (size_t i = 0; i < entries.size(); ++i) {
    const lump_t& e = entries[i];
    const int32_t size = static_cast<int32_t>(e.bytes.size());
    const char comp = static_cast<char>(i < compression.size() ? compression[i] : 0);
    dir += Le32(12 + static_cast<int32_t>(data.size())) + Le32(size) + Le32(size) + std::string(1, '\x40') +
           std::string(1, comp) + std::string(2, '\0') + Padded(e.name, 16);
    data += e.bytes;
  }
  return id + Le32(static_cast<int32_t>(entries.size())) + Le32(12 + static_cast<int32_t>(data.size())) + data + dir;
}

// Runs a command line of the tests' own (fixed words and names made by the
// test) in the current folder; its exit status.
inline int RunTool(const std::string& command) { return std::system(command.c_str()); }

// Zip archives from Info-ZIP: the files given, relative to the folder.
inline void InfoZip(const std::string& archive, const std::string& options, const std::string& files) {
  ASSERT_EQ(RunTool("zip -q -X " + options + " " + archive + " " + files), 0) << archive;
}

// Writes every member of an archive, as unzip -p gives it, to
// <folder>/<index>, in the order unzip lists them; the member count, -1
// when unzip could not list the archive.
inline int32_t UnzipEachMember(const std::string& archive, const std::string& folder) {
  {
    std::ofstream script("unzipeach.sh", std::ios::binary | std::ios::trunc);
    script << "a=\"$1\"; d=\"$2\"; mkdir -p \"$d\"; i=0\n"
              "unzip -Z1 \"$a\" > \"$d.names\" || exit 1\n"
              "while IFS= read -r n; do unzip -p \"$a\" \"$n\" > \"$d/$i\"; i=$((i+1)); done < \"$d.names\"\n"
              "echo $i > \"$d.count\"\n";
  }
  if (RunTool("bash unzipeach.sh '" + archive + "' '" + folder + "'") != 0) return -1;
  std::ifstream count(folder + ".count");
  int32_t n = -1;
  count >> n;
  return n;
}

// The bytes of a file (empty when missing).
inline std::string FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh folder that is the current folder, the zone, captured printing;
// everything the data files hold is shut down afterwards, lump directory
// first.
class DataFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OutputHook = CapturePrinted;
    Printed().clear();
    Z_Init();
  }
  void TearDown() override {
    W_ShutDown();
    PAK_ShutDown();
    Z_ShutDown();
    I_ShutDownTempFiles();
  }

  // True when the printed text holds the piece.
  static bool PrintedHas(const std::string& piece) { return Printed().find(piece) != std::string::npos; }

  // Reads a whole stream from its start.
  static std::string ReadAll(TDStream& s) {
    std::string out(static_cast<size_t>(s.Size()), '\0');
    s.Seek(0, sFromBeginning);
    out.resize(static_cast<size_t>(IntMax(0, s.Read(out.data(), static_cast<int32_t>(out.size())))));
    return out;
  }

  // The lump's bytes through W_ReadLump.
  static std::string LumpBytes(int32_t lump) {
    std::string out(static_cast<size_t>(W_LumpLength(lump)), '\0');
    W_ReadLump(lump, out.data());
    return out;
  }

  TTempFolder folder_;

 private:
  TSavedValue<TOutputHook> oldhook_{OutputHook};
};

}  // namespace quarn::test
