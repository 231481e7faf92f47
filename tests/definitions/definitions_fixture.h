#pragma once
// The definition tables as the start-up builds them, for one test: built-in
// tables with their actions bound, the sound, music, weapon and text tables
// handed to the DeHackEd reader, the state names; everything printed is
// captured. Each test starts from the built-in content.
#include <gtest/gtest.h>

#include <string>

#include "base/d_morvel.h"
#include "definitions/deh_main.h"
#include "definitions/info.h"
#include "definitions/sc_states.h"
#include "play/p_inter.h"
#include "screens/d_strings.h"
#include "sound/sounds.h"
#include "definitions/sc_services.h"
#include "support/service_scope.h"
#include "support/printed_text.h"

namespace quarn::test {

class TDefinitionsTest : public ::testing::Test {
 protected:
  TServiceScope<sc_frontendservices_t> frontend_{SC_FrontEnd};
  void SetUp() override {
    S_InitSoundTables();
    P_RegisterDEHTables();
    D_InitTexts();
    SC_FrontEnd.DEH_AddStrings = D_AddDehackedTexts;
    I_InitInfo(true);
    Info_InitStateOwners();
    DEH_Init();
    SC_InitStateNames();
  }
  TPrintedText printed_;
  void TearDown() override {
    DEH_ShutDown();
    SC_ShutDownStateNames();
    Info_ShutDown();
    S_ShutDownSoundTables();
  }

  static std::string& Printed() { return TPrintedText::Text(); }
  // What was printed since the last call.
  std::string Take() {
    std::string t;
    t.swap(Printed());
    return t;
  }
  // Parses the lines of a patch written with "\n" between them.
  void Patch(const std::string& text) { DEH_ParseText(text); }

  static int32_t CountOf(const std::string& text, const std::string& part) {
    int32_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
  }
};

}  // namespace quarn::test
