#pragma once
// Fixtures of the racing data tests: containers written from entries into a
// file of a fresh temporary folder, converted and read back lump by lump;
// printing captured; WAD and PACK files; a lump directory to mount them in.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/i_system.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "legacydata/ld_container.h"
#include "racing/quarn_mapdata.h"
#include "racing/quarn_xlat_wad.h"
#include "support/test_support.h"
#include "base/d_services.h"
#include "support/service_scope.h"

namespace quarn::test {

struct wadlump_t {
  std::string name;
  std::vector<uint8_t> data;
  std::string Text() const { return std::string(data.begin(), data.end()); }
};

inline int32_t GetInt32At(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

inline int32_t GetInt16At(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

// The lumps of a PWAD image, in directory order; empty when it is no PWAD.
inline std::vector<wadlump_t> ReadWad(const uint8_t* wad, int32_t size) {
  std::vector<wadlump_t> lumps;
  if (size < 12 || std::memcmp(wad, "PWAD", 4) != 0) return lumps;
  const int32_t count = GetInt32At(wad + 4);
  const int32_t directory = GetInt32At(wad + 8);
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* entry = wad + directory + 16 * i;
    const int32_t position = GetInt32At(entry);
    const int32_t length = GetInt32At(entry + 4);
    wadlump_t lump;
    for (int32_t k = 0; k < 8 && entry[8 + k] != 0; ++k) lump.name.push_back(static_cast<char>(entry[8 + k]));
    lump.data.assign(wad + position, wad + position + length);
    lumps.push_back(std::move(lump));
  }
  return lumps;
}

inline void WriteFileBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream f(name, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The bytes of a file (empty when missing).
inline std::string FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary | std::ios::ate);
  if (!in) return std::string();
  std::string bytes(static_cast<size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// Converts a container file the way the lump directory does and reads the
// WAD back.
inline std::vector<wadlump_t> ConvertFile(const std::string& filename) {
  TDMemoryStream stream;
  QB_ConvertVOZToWAD(filename, stream);
  return ReadWad(stream.Memory(), stream.Size());
}

inline std::vector<wadlump_t> ConvertEntries(const std::vector<ldentry_t>& entries,
                                             const std::string& filename = "QUARNB.VOZ") {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(LD_WriteContainer(entries, bytes, error)) << error;
  WriteFileBytes(filename, bytes);
  return ConvertFile(filename);
}

inline std::vector<std::string> LumpNames(const std::vector<wadlump_t>& lumps) {
  std::vector<std::string> names;
  for (const wadlump_t& l : lumps) names.push_back(l.name);
  return names;
}

// Index of the first lump of that name at or after from, -1 when none.
inline int32_t FindLump(const std::vector<wadlump_t>& lumps, const std::string& name, int32_t from = 0) {
  for (size_t i = static_cast<size_t>(from); i < lumps.size(); ++i)
    if (lumps[i].name == name) return static_cast<int32_t>(i);
  return -1;
}

inline int32_t CountLumps(const std::vector<wadlump_t>& lumps, const std::string& name) {
  int32_t n = 0;
  for (const wadlump_t& l : lumps) n += l.name == name ? 1 : 0;
  return n;
}

// The lines of a text lump, without their CR LF.
inline std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace quarn::test

namespace quarn::test {

// Collects everything printed while it lives (warnings included).
class TPrintCapture {
 public:
  TPrintCapture() : previous_(OutputHook) {
    Text().clear();
    OutputHook = [](const std::string& text) { Text() += text; };
  }
  ~TPrintCapture() { OutputHook = previous_; }
  static std::string& Text() {
    static std::string text;
    return text;
  }
  bool Contains(const std::string& part) const { return Text().find(part) != std::string::npos; }

 private:
  TOutputHook previous_;
};

}  // namespace quarn::test

namespace quarn::test {

// Keeps the names and bytes of the lumps handed to it.
class TLumpCollector : public TQuarnLumpSink {
 public:
  void AddData(const std::string& name, const uint8_t* d, int32_t size) override {
    names.push_back(name);
    data.emplace_back(d, d + size);
  }
  void AddSeparator(const std::string& name) override {
    names.push_back(name);
    data.emplace_back();
  }
  std::vector<std::string> names;
  std::vector<std::vector<uint8_t>> data;
};

}  // namespace quarn::test

namespace quarn::test {

struct namedlump_t {
  std::string name;
  std::string bytes;  // empty for a marker
};

// A PWAD file of the lumps, written by the engine's own writer.
inline void WriteWad(const std::string& filename, const std::vector<namedlump_t>& lumps) {
  TWadWriter wad;
  for (const namedlump_t& l : lumps) {
    if (l.bytes.empty())
      wad.AddSeparator(l.name);
    else
      wad.AddString(l.name, l.bytes);
  }
  ASSERT_TRUE(wad.SaveToFile(filename)) << filename;
}

// A PACK container of named files (56-byte names), for pak entries.
inline void WritePack(const std::string& filename, const std::vector<namedlump_t>& files) {
  std::string data, dir;
  const auto le32 = [](uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 255);
    return s;
  };
  for (const namedlump_t& f : files) {
    std::string name = f.name;
    name.resize(56, '\0');
    dir += name + le32(12 + static_cast<uint32_t>(data.size())) + le32(static_cast<uint32_t>(f.bytes.size()));
    data += f.bytes;
  }
  const std::string image = "PACK" + le32(12 + static_cast<uint32_t>(data.size())) +
                            le32(static_cast<uint32_t>(dir.size())) + data + dir;
  WriteFileBytes(filename, std::vector<uint8_t>(image.begin(), image.end()));
}

// A fresh folder with the zone up and printing captured; the racing tables,
// the lump directory and the pak file system are shut down afterwards.
class TLumpDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override { Z_Init(); }
  TServiceScope<d_raceservices_t> d_race_{D_Race};
  void TearDown() override {
    QB_ShutMapData();
    QB_ShutDownQuarnAlias();
    QB_ShutDownFlatSize();
    W_FreeFileStreams(list_);
    W_ShutDown();
    PAK_ShutDown();
    Z_ShutDown();
  }
  // Mounts the files as the start-up does.
  void Mount(const std::vector<std::string>& names) {
    W_FreeFileStreams(list_);
    W_ShutDown();
    list_.Clear();
    for (const std::string& n : names) list_.Add(n);
    W_InitMultipleFiles(list_);
  }
  static std::string LumpText(int32_t lump) {
    std::string out(static_cast<size_t>(W_LumpLength(lump)), '\0');
    W_ReadLump(lump, out.data());
    return out;
  }

  TTempFolder folder_;
  TPrintCapture capture_;
  TDStringList list_;
};

}  // namespace quarn::test
