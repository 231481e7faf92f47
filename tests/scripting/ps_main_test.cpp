/*
 * Checks how script blocks in actor definition text become entries of the list ps_scriptsources.
 * SC_ParseActordefLump reads the text and hands each script on through the function pointers in
 * SC_Scripts, and the PS_Add functions store its name, kind and source or compiled code. The
 * fixture first brings up the tables the definition parser works with, then the script system.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/d_morvel.h"
#include "base/w_pak.h"
#include "definitions/deh_main.h"
#include "definitions/info.h"
#include "definitions/sc_actordef.h"
#include "definitions/sc_states.h"
#include "play/p_inter.h"
#include "screens/d_strings.h"
#include "scripting/ps_main.h"
#include "sound/sounds.h"
#include "support/pak_builder.h"
#include "support/test_support.h"
#include "definitions/sc_services.h"
#include "support/service_scope.h"
#include "support/printed_text.h"

namespace quarn {
namespace {

class ScriptSourcesTest : public ::testing::Test {
 protected:
  TServiceScope<sc_frontendservices_t> frontend_{SC_FrontEnd};
  TServiceScope<sc_scriptservices_t> scripts_{SC_Scripts};
  void SetUp() override {
    S_InitSoundTables();
    P_RegisterDEHTables();
    D_InitTexts();
    // The definition code reaches its neighbours through these pointers, so they are filled in
    // before SC_Init and before any text is parsed.
    SC_FrontEnd.DEH_AddStrings = D_AddDehackedTexts;
    SC_Scripts.PS_AddSourceScript = PS_AddSourceScript;
    SC_Scripts.PS_AddCompiledScript = PS_AddCompiledScript;
    I_InitInfo(true);
    DEH_Init();
    SC_InitStateNames();
    SC_Init();
    PS_Init();
  }
  test::TPrintedText printed_;
  // Goes down roughly in the reverse order of SetUp, scripts first and sound tables last.
  void TearDown() override {
    PS_ShutDown();
    PAK_ShutDown();
    SC_ShutDown();
    DEH_ShutDown();
    Info_ShutDown();
    S_ShutDownSoundTables();
  }
  static std::string& Printed() { return test::TPrintedText::Text(); }
};

TEST_F(ScriptSourcesTest, ScriptBlocksOfActorDefinitionsReachTheManager) {
  test::TTempFolder folder;
  // The length 7 is given because the code holds a zero byte, at which a plain literal would end.
  folder.WriteFile("scripts.pak", test::PackOfEntries({{"lib.txt", "unit lib; end."},
                                                       {"SCRIPTS/ai.vzout", std::string("VZPS\0\1\2", 7)}}));
  PAK_InitFileSystem();
  ASSERT_TRUE(PAK_AddFile("scripts.pak"));
  SC_ParseActordefLump(
      "SCRIPT Plain;\r\n"
      "  begin { not a brace } // nor a comment\r\n"
      "  end.\r\n"
      "ENDSCRIPT\r\n"
      "GLOBAL SCRIPT Shared\r\n"
      "var x: integer;\r\n"
      "EndScript.\r\n"
      "EXTERNAL SCRIPT Lib lib.txt\r\n"
      "GLOBAL EXTERNAL SCRIPT Lib2 lib.txt\r\n"
      "COMPILED SCRIPT Ai ai.vzout\r\n"
      "PRECOMPILED SCRIPT Bad ../ai.vzout\r\n"
      "ACTOR After 3200 { Health 7 }\r\n");
  ASSERT_NE(ps_scriptsources, nullptr);
  const std::vector<scriptsource_t>& s = *ps_scriptsources;
  // Six script blocks give five entries: Bad names a file outside the folder and is refused
  // without leaving one.
  ASSERT_EQ(s.size(), 5u) << Printed();
  EXPECT_EQ(s[0].name, "Plain");
  // Braces and slashes in a body are kept as text, not taken as comments. The line end before the
  // closing word is dropped.
  EXPECT_EQ(s[0].source, "  begin { not a brace } // nor a comment\r\n  end.");
  EXPECT_EQ(s[0].kind, 0);
  EXPECT_EQ(s[1].name, "Shared");
  EXPECT_EQ(s[1].source, "var x: integer;");
  EXPECT_EQ(s[1].kind, 1);
  // The file has no line end of its own; one is added to the text read from it.
  EXPECT_EQ(s[2].source, "unit lib; end.\r\n");
  EXPECT_EQ(s[3].kind, 1);
  EXPECT_TRUE(s[4].compiled);
  EXPECT_EQ(s[4].code, std::string("VZPS\0\1\2", 7));
  EXPECT_NE(Printed().find("PS_AddSourceScript(): Adding script \"Plain\"\r\n"), std::string::npos);
  EXPECT_NE(Printed().find("PS_AddCompiledScript(): Adding script \"Ai\" (file \"ai.vzout\")\r\n"), std::string::npos);
  EXPECT_NE(Printed().find("\"../ai.vzout\" refused"), std::string::npos);
  // The text goes on after the scripts.
  EXPECT_EQ(mobjinfo[Info_GetMobjNumForName("AFTER")].spawnhealth, 7);
}

// The entry stays in the list with empty code, so a failed open shows as an empty script and not
// as a missing one. The "Adding script" line is printed only on success.
TEST_F(ScriptSourcesTest, ACompiledScriptThatDoesNotOpenIsKeptEmpty) {
  PS_AddCompiledScript("Missing", "nothere.vzout");
  ASSERT_EQ(ps_scriptsources->size(), 1u);
  EXPECT_TRUE((*ps_scriptsources)[0].compiled);
  EXPECT_EQ((*ps_scriptsources)[0].code, "");
  EXPECT_EQ(Printed().find("Adding script"), std::string::npos);
  // Absolute names are refused before anything is opened.
  PS_AddCompiledScript("Abs", "/etc/passwd");
  EXPECT_EQ((*ps_scriptsources)[1].code, "");
  EXPECT_NE(Printed().find("\"/etc/passwd\" refused"), std::string::npos);
}

}  // namespace
}  // namespace quarn
