#pragma once
// The definition tables with the script engine started, for the actor
// definition tests: sound aliases set up by hand, script blocks caught.
#include <string>
#include <vector>

#include "definitions/info.h"
#include "definitions/sc_actordef.h"
#include "definitions_fixture.h"
#include "sound/sounds.h"
#include "definitions/sc_services.h"
#include "support/service_scope.h"

namespace quarn::test {

struct caughtscript_t {
  std::string name;
  std::string source;
  int32_t kind;
};

class TActordefTest : public TDefinitionsTest {
 protected:
  void SetUp() override {
    TDefinitionsTest::SetUp();
    SC_Init();
    Scripts().clear();
    SC_Scripts.PS_AddSourceScript = [](const std::string& name, const std::string& source, int32_t kind) {
      Scripts().push_back({name, source, kind});
    };
    Take();
  }
  TServiceScope<sc_scriptservices_t> sc_scripts_{SC_Scripts};
  void TearDown() override {
    SC_ShutDown();
    TDefinitionsTest::TearDown();
  }
  static std::vector<caughtscript_t>& Scripts() {
    static std::vector<caughtscript_t> list;
    return list;
  }
  // The row of the type of that name; fails the test when there is none.
  static const mobjinfo_t& Row(const std::string& name) {
    const int32_t t = Info_GetMobjNumForName(name);
    EXPECT_GE(t, 0) << name;
    return mobjinfo[t < 0 ? 0 : t];
  }
  static int32_t Type(const std::string& name) { return Info_GetMobjNumForName(name); }
  static int32_t Sound(const std::string& name) { return S_GetSoundNumForName(name); }
};

}  // namespace quarn::test
