// The state actions that set map and world variables, and parameters that
// read them, on real map objects with the variables' own store behind the
// hooks, as the program wires them.
#include <gtest/gtest.h>

#include <string>

#include "play/mobj_fixture.h"
#include "scripting/ps_main.h"
#include "scripting/psi_globals.h"
#include "definitions/sc_services.h"

namespace quarn {
namespace {

std::string Actor(const std::string& name, const std::string& action) {
  return "ACTOR " + name + "\n{\n  Health 9\n  Radius 8\n  Height 16\n  States\n  {\n  Spawn:\n    TNT1 A 1\n"
         "    TNT1 B 5 " + action + "\n  Rest:\n    TNT1 C -1\n    Stop\n  }\n}\n";
}

class VariableActionsTest : public test::TMobjTest {
 protected:
  void SetUp() override {
    test::TMobjTest::SetUp();
    PS_Init();
    SC_Scripts.GetMapString = GetMapString;
    SC_Scripts.GetMapInteger = GetMapInteger;
    SC_Scripts.GetMapFloat = GetMapFloat;
    SC_Scripts.GetWorldString = GetWorldString;
    SC_Scripts.GetWorldInteger = GetWorldInteger;
    SC_Scripts.GetWorldFloat = GetWorldFloat;
    SC_Scripts.SetMapString = SetMapString;
    SC_Scripts.SetMapInteger = SetMapInteger;
    SC_Scripts.SetMapFloat = SetMapFloat;
    SC_Scripts.SetWorldString = SetWorldString;
    SC_Scripts.SetWorldInteger = SetWorldInteger;
    SC_Scripts.SetWorldFloat = SetWorldFloat;
  }
  void TearDown() override {
    PS_ShutDown();
    test::TMobjTest::TearDown();
  }
  mobj_t* Run(const std::string& name) {
    mobj_t* mo = Spawn(name);
    Tic();
    return mo;
  }
};

TEST_F(VariableActionsTest, TheActionsSetTheScopesAndParametersReadThem) {
  Actordef(Actor("MapStr", "SetMapStr(title, two, words)") + Actor("MapInt", "SetMapInt(laps, 3)") +
           Actor("MapFloat", "SetMapFloat(ratio, 2.5)") + Actor("WorldStr", "SetWorldStr(who, me)") +
           Actor("WorldInt", "SetWorldInt(count, 7)") + Actor("WorldFloat", "SetWorldFloat(half, 0.5)") +
           // Parameters that read the variables.
           Actor("Copy", "SetWorldInt(copy, MAPINT(\"laps\"))") +
           Actor("Scale", "SetMapFloat(scaled, MAPFLOAT(\"ratio\"))") +
           Actor("Mixed", "SetMapInt(fromfloat, WORLDFLOAT(\"half\"))") +
           Actor("Quoted", "SetWorldStr(copied, MAPSTR(\"title\"))") +
           Actor("IfLaps", "JumpIfMapIntegerGreater(laps, 2, Rest)"));
  struct Case {
    const char* actor;
    char scope;  // 'm' or 'w'
    char kind;   // 's', 'i', 'f'
    const char* name;
    std::string want;
  };
  // In order: the later rows read what the earlier ones set.
  const Case cases[] = {
      {"MapStr", 'm', 's', "TITLE", "TWO WORDS"},  {"MapInt", 'm', 'i', "LAPS", "3"},
      {"MapFloat", 'm', 'f', "RATIO", "2.5"},      {"WorldStr", 'w', 's', "WHO", "ME"},
      {"WorldInt", 'w', 'i', "COUNT", "7"},        {"WorldFloat", 'w', 'f', "HALF", "0.5"},
      {"Copy", 'w', 'i', "COPY", "3"},             {"Scale", 'm', 'f', "SCALED", "2.5"},
      {"Mixed", 'm', 'i', "FROMFLOAT", "0"},       {"Quoted", 'w', 's', "COPIED", "TWO WORDS"},
  };
  for (const Case& c : cases) {
    Run(c.actor);
    TGlobalVariablesList* scope = c.scope == 'm' ? ps_mapvariables : ps_worldvariables;
    std::string got;
    if (c.kind == 's') {
      EXPECT_GE(scope->StringIndex(c.name), 0) << c.actor;
      got = scope->GetString(c.name);
    } else if (c.kind == 'i') {
      EXPECT_GE(scope->IntegerIndex(c.name), 0) << c.actor;
      got = std::to_string(scope->GetInteger(c.name));
    } else {
      EXPECT_GE(scope->FloatIndex(c.name), 0) << c.actor;
      got = FloatToDotText(scope->GetFloat(c.name));
    }
    EXPECT_EQ(got, c.want) << c.actor;
  }
  // The kinds stay apart: LAPS is no string and no float.
  EXPECT_LT(ps_mapvariables->StringIndex("LAPS"), 0);
  EXPECT_LT(ps_mapvariables->FloatIndex("LAPS"), 0);
  EXPECT_EQ(StateOf(Run("IfLaps")), Label("IfLaps", "Rest"));
  // A new level clears what the map's actions set; the world's stays.
  PS_NewMap();
  EXPECT_EQ(StateOf(Run("IfLaps")), Label("IfLaps", "Spawn") + 1);
  EXPECT_EQ(GetWorldInteger("COUNT"), 7);
  PS_NewWorld();
  EXPECT_EQ(GetWorldInteger("COUNT"), 0);
}

}  // namespace
}  // namespace quarn
