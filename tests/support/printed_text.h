// Catching what the engine prints, for one test's scope.
#pragma once

#include <string>

#include "base/d_morvel.h"

namespace quarn::test {

// Everything printed while the object lives; the output hook it found is
// put back when it goes.
class TPrintedText {
 public:
  TPrintedText() : old_(OutputHook) {
    Text().clear();
    OutputHook = [](const std::string& text) { Text() += text; };
  }
  ~TPrintedText() { OutputHook = old_; }
  TPrintedText(const TPrintedText&) = delete;
  TPrintedText& operator=(const TPrintedText&) = delete;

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

}  // namespace quarn::test
