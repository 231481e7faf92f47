#pragma once
// A stand-in for map objects and script variables, for the tests of the
// actor evaluator and the parameter lists: the hooks those read map objects
// and variables through are pointed at a small record and a few variables.
#include <string>

#include "base/m_rnd.h"
#include "definitions/sc_evaluate.h"
#include "definitions_fixture.h"
#include "definitions/sc_services.h"
#include "support/service_scope.h"

namespace quarn::test {

struct fakeactor_t {
  int32_t fields[NUMACTORFIELDS] = {};
  bool solid = false;
  int32_t param = 0;  // the custom parameter N
  bool hasparam = false;
  const fakeactor_t* target = nullptr;
};

inline const mobj_t* AsMobj(const fakeactor_t& a) { return reinterpret_cast<const mobj_t*>(&a); }
inline const fakeactor_t& AsFake(const mobj_t* m) { return *reinterpret_cast<const fakeactor_t*>(m); }

// Map variables: integer laps = 3, float f = 2.5, string s = "12.5"; world
// variables: string who = "me", integer w = 7.
class TFakeActorTest : public TDefinitionsTest {
 protected:
  void SetUp() override {
    TDefinitionsTest::SetUp();
    SC_InitActorEvaluator();
    M_ResetRandom();
    SC_Play.SC_ActorField = [](const mobj_t* m, actorfield_t f) { return AsFake(m).fields[f]; };
    SC_Play.P_CheckMobjFlag = [](const mobj_t* m, const std::string& flag) {
      std::string f = UpperCaseAscii(flag);
      if (!f.empty() && f[0] == '+') f.erase(0, 1);
      if (f.rfind("MF_", 0) == 0) f.erase(0, 3);
      return f == "SOLID" && AsFake(m).solid;
    };
    SC_Play.P_FindMobjCustomParam = [](const mobj_t* m, const std::string& name, int32_t& value) {
      value = AsFake(m).param;
      return AsFake(m).hasparam && UpperCaseAscii(name) == "N";
    };
    SC_Play.P_MobjTarget = [](const mobj_t* m) { return AsFake(m).target ? AsMobj(*AsFake(m).target) : nullptr; };
    SC_Scripts.GetMapInteger = [](const std::string& name) { return name == "laps" ? 3 : 0; };
    SC_Scripts.GetMapFloat = [](const std::string& name) { return name == "f" ? 2.5f : 0.0f; };
    SC_Scripts.GetMapString = [](const std::string& name) { return name == "s" ? std::string("12.5") : std::string(); };
    SC_Scripts.GetWorldString = [](const std::string& name) { return name == "who" ? std::string("me") : std::string(); };
    SC_Scripts.GetWorldInteger = [](const std::string& name) { return name == "w" ? 7 : 0; };
  }
  TServiceScope<sc_playservices_t> sc_play_{SC_Play};
  TServiceScope<sc_scriptservices_t> sc_scripts_{SC_Scripts};
  void TearDown() override {
    SC_ShutDownActorEvaluator();
    TDefinitionsTest::TearDown();
  }
  // The byte the n-th next draw of the extended sequence gives.
  static int32_t NextExt(int32_t n) { return rndtable[(extrndindex + n) & 255]; }
  // Makes the next extended draw give the byte.
  static void NextExtGives(int32_t byte) {
    for (int32_t i = 0; i < 256; ++i)
      if (rndtable[i] == byte) extrndindex = (i + 255) & 255;
  }
};

}  // namespace quarn::test
