#pragma once
// Stand-ins the console tests feed the console with: captured output, a
// command line, a lump directory of a few lumps.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/c_utils.h"
#include "base/d_morvel.h"
#include "base/m_misc.h"

namespace quarn::test {

// Everything printed while the object lives.
class TCapture {
 public:
  TCapture() : old_(OutputHook) {
    Text().clear();
    OutputHook = [](const std::string& text) { Text() += text; };
  }
  ~TCapture() { OutputHook = old_; }
  TCapture(const TCapture&) = delete;
  TCapture& operator=(const TCapture&) = delete;

  static std::string& Text() {
    static std::string text;
    return text;
  }
  // The text printed so far, which is then forgotten.
  std::string Take() {
    std::string t;
    t.swap(Text());
    return t;
  }

 private:
  TOutputHook old_;
};

// A command line: entry 0 the program, then the arguments, stored upper case.
class TFakeArgs {
 public:
  explicit TFakeArgs(std::vector<std::string> args) {
    Args().assign(1, "GLQUARN");
    for (std::string& a : args) Args().push_back(UpperCaseAscii(a));
    M_ParamIndexHook = [](const std::string& name) -> int32_t {
      const std::string upper = UpperCaseAscii(name);
      for (size_t i = 1; i < Args().size(); ++i)
        if (Args()[i] == upper) return static_cast<int32_t>(i);
      return 0;
    };
    M_ArgCountHook = []() -> int32_t { return static_cast<int32_t>(Args().size()); };
    M_ArgTextHook = [](int32_t i) -> std::string {
      return i >= 0 && i < static_cast<int32_t>(Args().size()) ? Args()[i] : std::string();
    };
  }
  ~TFakeArgs() {
    M_ParamIndexHook = nullptr;
    M_ArgCountHook = nullptr;
    M_ArgTextHook = nullptr;
  }
  TFakeArgs(const TFakeArgs&) = delete;
  TFakeArgs& operator=(const TFakeArgs&) = delete;

  static std::vector<std::string>& Args() {
    static std::vector<std::string> args;
    return args;
  }
};

// A lump directory of named lumps, in mounting order.
class TFakeLumps {
 public:
  explicit TFakeLumps(std::vector<std::pair<std::string, std::string>> lumps) {
    Lumps() = std::move(lumps);
    W_NumLumpsHook = []() -> int32_t { return static_cast<int32_t>(Lumps().size()); };
    W_CheckNumForNameHook = [](const std::string& name, int32_t) -> int32_t {
      for (int32_t i = static_cast<int32_t>(Lumps().size()) - 1; i >= 0; --i)
        if (UpperCaseAscii(Lumps()[i].first) == UpperCaseAscii(name)) return i;
      return -1;
    };
    W_LumpLengthHook = [](int32_t lump) -> int32_t { return static_cast<int32_t>(Lumps()[lump].second.size()); };
    W_ReadLumpHook = [](int32_t lump, void* dest) {
      std::memcpy(dest, Lumps()[lump].second.data(), Lumps()[lump].second.size());
    };
    W_GetNameForNumHook = [](int32_t lump) -> std::string { return Lumps()[lump].first; };
  }
  ~TFakeLumps() {
    W_NumLumpsHook = nullptr;
    W_CheckNumForNameHook = nullptr;
    W_LumpLengthHook = nullptr;
    W_ReadLumpHook = nullptr;
    W_GetNameForNumHook = nullptr;
  }
  TFakeLumps(const TFakeLumps&) = delete;
  TFakeLumps& operator=(const TFakeLumps&) = delete;

  static std::vector<std::pair<std::string, std::string>>& Lumps() {
    static std::vector<std::pair<std::string, std::string>> lumps;
    return lumps;
  }
};

// Occurrences of a text in another.
inline int32_t CountOf(const std::string& text, const std::string& part) {
  int32_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

}  // namespace quarn::test
