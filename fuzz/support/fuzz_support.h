#pragma once
// What every fuzz target shares: a private folder that is the current folder
// for the whole run (every file a target writes stays in it and goes with it
// at exit), quiet printing, and the fatal-error path taken as an orderly end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/d_morvel.h"
#include "base/i_system.h"

namespace quarn::fuzz {

inline std::filesystem::path& FolderPath() {
  static std::filesystem::path path;
  return path;
}

// Made on the first call: a fresh folder below the system's temporary folder,
// made current and removed at exit.
inline const std::filesystem::path& FuzzFolder() {
  std::filesystem::path& path = FolderPath();
  if (!path.empty()) return path;
  std::random_device rd;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (;;) {
    std::filesystem::path p = base / ("quarn-fuzz-" + std::to_string(rd()) + std::to_string(rd()));
    std::error_code ec;
    if (std::filesystem::create_directory(p, ec)) {
      path = p;
      break;
    }
  }
  std::filesystem::current_path(path);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::current_path(FolderPath().parent_path(), ec);
    std::filesystem::remove_all(FolderPath(), ec);
  });
  return path;
}

// Printing goes nowhere: the targets look at behaviour, not at text. With
// QUARN_FUZZ_PRINT set in the environment it goes to the error stream, to
// see how far an input gets.
inline void QuietOutput() {
  if (std::getenv("QUARN_FUZZ_PRINT") != nullptr)
    OutputHook = [](const std::string& text) { std::fputs(text.c_str(), stderr); };
  else
    OutputHook = [](const std::string&) {};
}

// A file of the private folder with exactly these bytes.
inline void WriteInput(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream f(FuzzFolder() / name, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline void WriteInput(const std::string& name, std::string_view bytes) {
  WriteInput(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Removes every file the last input left in the folder.
inline void ClearFolder() {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(FuzzFolder(), ec))
    std::filesystem::remove_all(e.path(), ec);
}

// Runs the routine; a fatal error with its message is an accepted end for
// bad input, anything else (a crash, a sanitizer report) is a finding.
template <class F>
void Guarded(F routine) {
  try {
    routine();
  } catch (const TFatalError&) {
  }
}

// The input cut into parts at each occurrence of the separator, at most
// limit parts (the last keeps the rest).
inline std::vector<std::string_view> SplitInput(std::string_view input, std::string_view separator, size_t limit) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < limit) {
    const size_t at = input.find(separator);
    if (at == std::string_view::npos) break;
    parts.push_back(input.substr(0, at));
    input.remove_prefix(at + separator.size());
  }
  parts.push_back(input);
  return parts;
}

// A PACK container of the files (names up to 55 characters), as mods ship
// their paks.
inline std::string PackOf(const std::vector<std::pair<std::string, std::string>>& files) {
  auto le32 = [](uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 255);
    return s;
  };
  std::string data, dir;
  for (const auto& [name, bytes] : files) {
    std::string n = name.substr(0, 55);
    n.resize(56, '\0');
    dir += n + le32(12 + static_cast<uint32_t>(data.size())) + le32(static_cast<uint32_t>(bytes.size()));
    data += bytes;
  }
  return "PACK" + le32(12 + static_cast<uint32_t>(data.size())) + le32(static_cast<uint32_t>(dir.size())) + data + dir;
}

}  // namespace quarn::fuzz
