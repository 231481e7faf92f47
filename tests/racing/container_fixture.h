#pragma once
// Containers for the conversion tests: written from entries into a file of
// a fresh temporary folder, converted, and the WAD read back lump by lump.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "legacydata/ld_container.h"
#include "racing/quarn_xlat_wad.h"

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
