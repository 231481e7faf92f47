// Random monster replacement: the health classes built from the thing
// types known at start-up, the draw by the level's seed, and the types
// that are never candidates.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "mobj_fixture.h"
#include "base/m_defs.h"
#include "play/info_random.h"

namespace quarn {
namespace {

std::string Monster(const std::string& name, int32_t ednum, int32_t health) {
  return "ACTOR " + name + " " + std::to_string(ednum) + "\n{\n  Health " + std::to_string(health) +
         "\n  +SHOOTABLE\n  +COUNTKILL\n  States\n  {\n  Spawn:\n    TNT1 A -1\n    Stop\n  }\n}\n";
}

class RandomMonsters : public test::TMobjTest {
 protected:
  void SetUp() override {
    test::TMobjTest::SetUp();
    Actordef(Monster("Weak", 3130, 60) + Monster("Weak2", 3131, 79) + Monster("Edge", 3132, 80) +
             Monster("Big", 3133, 500) + Monster("Three", 3, 60) + Monster("Hidden", 32000, 3000) +
             "ACTOR Prop 3134\n{\n  Health 10\n  +SHOOTABLE\n}\n");
    Info_InitRandom();
  }
  void TearDown() override {
    Info_ShutDownRandom();
    sysrndstep = 0;
    spawnrandommonsters = false;
    test::TMobjTest::TearDown();
  }
  // Every replacement is a placeable monster below 80 health; both weak
  // fixture types come up and the one of editor number 3 never.
  void ExpectWeakClass(const std::set<int32_t>& seen) {
    EXPECT_TRUE(seen.count(Type("Weak")) == 1 && seen.count(Type("Weak2")) == 1);
    EXPECT_EQ(seen.count(Type("Three")), 0u);
    for (int32_t t : seen) {
      EXPECT_LT(mobjinfo[t].spawnhealth, 80) << t;
      EXPECT_TRUE(Info_IsRandomMonster(t)) << t;
      EXPECT_GT(mobjinfo[t].zethednum, 4) << t;
    }
  }
  static std::set<int32_t> Replacements(int32_t type, int32_t draws) {
    std::set<int32_t> seen;
    for (int32_t i = 0; i < draws; ++i) seen.insert(Info_RandomMonsterForType(type));
    return seen;
  }
};

TEST_F(RandomMonsters, ReplacementsStayInTheHealthClassAndSkipNonCandidates) {
  const int32_t weak = Type("Weak"), edge = Type("Edge"), big = Type("Big");
  const int32_t three = Type("Three"), hidden = Type("Hidden"), prop = Type("Prop");
  // Below 80 health: the two weak ones only (editor number 3 never).
  ExpectWeakClass(Replacements(weak, 300));
  EXPECT_FALSE(Info_IsRandomMonster(three));
  ExpectWeakClass(Replacements(three, 300));
  // 80 belongs to the second class.
  EXPECT_EQ(Replacements(edge, 50), (std::set<int32_t>{edge}));
  EXPECT_EQ(Replacements(big, 50), (std::set<int32_t>{big}));
  // A monster that maps never spawn is no candidate; its empty class keeps it.
  EXPECT_TRUE(Info_IsRandomMonster(hidden));
  EXPECT_EQ(Replacements(hidden, 20), (std::set<int32_t>{hidden}));
  // Shootable but neither a kill nor an attacker: not a monster.
  EXPECT_FALSE(Info_IsRandomMonster(prop));
  // A second build while the tables exist changes nothing.
  Info_InitRandom();
  ExpectWeakClass(Replacements(weak, 300));
}

TEST_F(RandomMonsters, TheSameSeedAndIndexRepeatTheChoicesAndTheSeedSkipsDraws) {
  const int32_t weak = Type("Weak");
  std::vector<int32_t> runs[2];
  for (std::vector<int32_t>& run : runs) {
    sysrndstep = 3;
    extrndindex = 17;
    for (int32_t i = 0; i < 40; ++i) run.push_back(Info_RandomMonsterForType(weak));
    run.push_back(extrndindex);
  }
  EXPECT_EQ(runs[0], runs[1]);
  // The seed's draws are discarded before the one that chooses.
  EXPECT_EQ(runs[0].back(), (17 + 40 * 4) & 0xFF);
}

TEST_F(RandomMonsters, MapMonstersAreReplacedOnlyWithTheSettingOn) {
  const mapthing_t weakthing{64, 64, 0, 3130, 7};
  const mapthing_t propthing{64, 64, 0, 3134, 7};
  std::set<int32_t> seen;
  spawnrandommonsters = true;
  for (int32_t i = 0; i < 100; ++i) {
    mobj_t* mo = P_SpawnMapThing(weakthing);
    ASSERT_NE(mo, nullptr);
    seen.insert(mo->type);
    mobj_t* prop = P_SpawnMapThing(propthing);
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->type, Type("Prop"));
  }
  spawnrandommonsters = false;
  ExpectWeakClass(seen);
  const int32_t index = extrndindex;
  mobj_t* mo = P_SpawnMapThing(weakthing);
  ASSERT_NE(mo, nullptr);
  EXPECT_EQ(mo->type, Type("Weak"));
  EXPECT_EQ(extrndindex, index);
}

}  // namespace
}  // namespace quarn
