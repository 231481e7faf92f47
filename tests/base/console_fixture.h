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
#include "base/d_services.h"
#include "base/m_argv.h"
#include "support/printed_text.h"
#include "support/service_scope.h"

namespace quarn::test {

// A command line: entry 0 the program, then the arguments, stored upper case.
class TFakeArgs {
 public:
  explicit TFakeArgs(std::vector<std::string> args) {
    Args().assign(1, "GLQUARN");
    for (std::string& a : args) Args().push_back(UpperCaseAscii(a));
    M_SetArgv(Args());
  }
  ~TFakeArgs() { M_ShutDownArgv(); }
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
    D_System.W_NumLumps = []() -> int32_t { return static_cast<int32_t>(Lumps().size()); };
    D_System.W_CheckNumForName = [](const std::string& name, int32_t) -> int32_t {
      for (int32_t i = static_cast<int32_t>(Lumps().size()) - 1; i >= 0; --i)
        if (UpperCaseAscii(Lumps()[i].first) == UpperCaseAscii(name)) return i;
      return -1;
    };
    D_System.W_LumpLength = [](int32_t lump) -> int32_t { return static_cast<int32_t>(Lumps()[lump].second.size()); };
    D_System.W_ReadLump = [](int32_t lump, void* dest) {
      std::memcpy(dest, Lumps()[lump].second.data(), Lumps()[lump].second.size());
    };
    D_System.W_GetNameForNum = [](int32_t lump) -> std::string { return Lumps()[lump].first; };
  }
  TFakeLumps(const TFakeLumps&) = delete;
  TFakeLumps& operator=(const TFakeLumps&) = delete;

  static std::vector<std::pair<std::string, std::string>>& Lumps() {
    static std::vector<std::pair<std::string, std::string>> lumps;
    return lumps;
  }

 private:
  // Made before the constructor fills the table; puts it back when the directory goes.
  TServiceScope<d_systemservices_t> d_system_{D_System};
};

// Occurrences of a text in another.
inline int32_t CountOf(const std::string& text, const std::string& part) {
  int32_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

}  // namespace quarn::test
