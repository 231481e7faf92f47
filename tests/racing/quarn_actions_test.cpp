// The race actions run from the states of a test actor definition: the
// console player's message, ambient sounds on the floor (and their missing
// type), the end of the level, and the lap marker's lap-record and
// end-of-race checks for the console player and a second player.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "play/mobj_fixture.h"
#include "racing/quarn_actions.h"
#include "racing/quarn_cars.h"
#include "racing/quarn_race.h"
#include "racing/quarn_records.h"
#include "play/p_services.h"
#include "support/service_scope.h"

namespace quarn {
namespace {

struct namedsound_t {
  const mobj_t* origin;  // nullptr: at the listener
  std::string name;
  bool fullvolume;
};

// The sound hooks capture nothing, so the log is a static they can reach. SetUp empties it, or
// sounds of an earlier test would be counted.
std::vector<namedsound_t>& Played() {
  static std::vector<namedsound_t> list;
  return list;
}

// An actor whose state after the first tic runs the action, then rests.
std::string Actor(const std::string& name, const std::string& action) {
  // The first state lasts one tic, so Spawn and one Tic run the action once. The 5 tics after it
  // and the endless Rest state keep it from running again.
  return "ACTOR " + name + "\n{\n  Radius 8\n  Height 16\n  +NOGRAVITY\n  States\n  {\n  Spawn:\n    TNT1 A 1\n    TNT1 B 5 " +
         action + "\n  Rest:\n    TNT1 C -1\n    Stop\n  }\n}\n";
}

// The win and game-over things wait 5 tics before ExitLevel, so a test can see them while the
// level still runs. The marker waits one tic, which leaves time to set its target, and then checks
// the lap record before the end of the race.
const char* const RACETYPES =
    "ACTOR AMBIENTSOUND\n{\n  +NOBLOCKMAP\n  States\n  {\n  Spawn:\n    TNT1 A 105\n    Stop\n  }\n}\n"
    "ACTOR MT_YOUWIN\n{\n  +NOBLOCKMAP\n  +NOSECTOR\n  States\n  {\n  Spawn:\n    TNT1 A 5\n"
    "    TNT1 A 0 ExitLevel\n    Stop\n  }\n}\n"
    "ACTOR MT_GAMEOVER\n{\n  +NOBLOCKMAP\n  +NOSECTOR\n  States\n  {\n  Spawn:\n    TNT1 A 5\n"
    "    TNT1 A 0 ExitLevel\n    Stop\n  }\n}\n"
    "ACTOR MT_CHECKLAPRECORD\n{\n  +NOBLOCKMAP\n  +NOSECTOR\n  +NOGRAVITY\n  States\n  {\n  Spawn:\n"
    "    TNT1 A 1\n    TNT1 A 0 CheckLapRecord\n    TNT1 A 0 CheckRaceOver\n    Stop\n  }\n}\n";

class RaceActionTest : public test::TMobjTest {
 protected:
  void SetUp() override {
    TMobjTest::SetUp();
    // The actor definitions differ between tests, and one has no AMBIENTSOUND, so types remembered
    // from another test must be dropped here and again in TearDown.
    QB_BindRaceActions();
    QB_ForgetRaceActionTypes();
    Played().clear();
    P_Sound.QB_PlaySoundByName = [](const std::string& name, bool fv) { Played().push_back({nullptr, name, fv}); };
    P_Sound.QB_PlayMobjSoundByName = [](mobj_t* mo, const std::string& name, bool fv) {
      Played().push_back({mo, name, fv});
    };
    std::memset(recordstore, 0, sizeof(recordstore));
    raceinfo = raceinfo_t();
    // The lap tests rest on these values: lap 3 is the last one, and the stored records are put
    // into the block of episode 1, map 2.
    raceinfo.laps = 3;
    racemode = 0;
    gameepisode = 1;
    gamemap = 2;
    gameaction = 0;
  }
  TServiceScope<p_soundservices_t> p_sound_{P_Sound};
  void TearDown() override {
    QB_ForgetRaceActionTypes();
    racemode = 1;
    TMobjTest::TearDown();
  }
  static int32_t CountType(const std::string& name) {
    const int32_t type = Info_GetMobjNumForName(name);
    // The thinker list is a ring that ends at thinkercap. A thinker may be something other than a
    // map object, so its function is compared before the cast.
    int32_t n = 0;
    for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
      if (t->function == P_RunMobj && reinterpret_cast<mobj_t*>(t)->type == type) ++n;
    return n;
  }
  // Gives the first match in list order, so it names one certain thing only while a single thing
  // of the type exists.
  static const mobj_t* FindType(const std::string& name) {
    const int32_t type = Info_GetMobjNumForName(name);
    for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
      if (t->function == P_RunMobj && reinterpret_cast<mobj_t*>(t)->type == type) return reinterpret_cast<mobj_t*>(t);
    return nullptr;
  }
};

TEST_F(RaceActionTest, ConsolePlayerMessageSetsTheConsolePlayersLineCutAt255) {
  const std::string longtext(300, 'x');
  Actordef(Actor("Hello", "ConsolePlayerMessage(\"Ready to race\")") +
           Actor("Long", "ConsolePlayerMessage(\"" + longtext + "\")") + Actor("NoText", "ConsolePlayerMessage"));
  // Drops what the definitions printed, so that the Take at the end holds only the output of the
  // actions.
  Take();
  // Player 1 and not 0, so that an action that wrote to the first player by mistake would be
  // noticed.
  consoleplayer = 1;
  playeringame[0] = playeringame[1] = true;
  Spawn("Hello");
  Tic();
  // The definitions hand their texts over upper-cased.
  EXPECT_EQ(players[1].message, "READY TO RACE");
  EXPECT_EQ(players[0].message, "");
  Spawn("Long");
  Tic();
  EXPECT_EQ(players[1].message, std::string(255, 'X'));
  // A known text shows that the action without its parameter leaves the message alone instead of
  // clearing it.
  players[1].message = "kept";
  Spawn("NoText");
  Tic();
  EXPECT_EQ(players[1].message, "kept");
  EXPECT_NE(Take().find("I_Warning: P_CheckStateParams(): "), std::string::npos);
}

TEST_F(RaceActionTest, AmbientSoundsSpawnOnTheFloorAndPlayThere) {
  Actordef(std::string(RACETYPES) + Actor("Crash", "AmbientSound(16.0, -8.0, \"quarnbrell/CRASH.RAW\")") +
           Actor("Loud", "AmbientSoundFV(0, 0, quarnbrell/UNBELI.RAW)") +
           Actor("TwoOnly", "AmbientSound(16.0, -8.0)"));
  Take();
  sectors[0].floorheight = 24 * FRACUNIT;
  Spawn("Crash", 100 * FRACUNIT, 50 * FRACUNIT, 80 * FRACUNIT);
  Tic();
  const mobj_t* amb = FindType("AMBIENTSOUND");
  ASSERT_NE(amb, nullptr);
  // The offsets are added to the actor's place: 100 + 16 = 116 and 50 - 8 = 42. The height is the
  // floor's 24, not the actor's 80.
  EXPECT_EQ(amb->x, 116 * FRACUNIT);
  EXPECT_EQ(amb->y, 42 * FRACUNIT);
  EXPECT_EQ(amb->z, 24 * FRACUNIT);
  ASSERT_EQ(Played().size(), 1u);
  // The sound comes from the spawned thing, not from the actor that ran the action.
  EXPECT_EQ(Played()[0].origin, amb);
  EXPECT_EQ(Played()[0].name, "QUARNBRELL/CRASH.RAW");
  EXPECT_FALSE(Played()[0].fullvolume);

  Spawn("Loud", 0, 0);
  Tic();
  ASSERT_EQ(Played().size(), 2u);
  EXPECT_EQ(Played()[1].name, "QUARNBRELL/UNBELI.RAW");
  EXPECT_TRUE(Played()[1].fullvolume);
  // The first sound thing lasts 105 tics, so it is still there beside the second.
  EXPECT_EQ(CountType("AMBIENTSOUND"), 2);

  // Two parameters: nothing, and one warning for the state.
  Take();
  // Both things run the same state in one tic, so a warning for each run would appear twice.
  Spawn("TwoOnly");
  Spawn("TwoOnly");
  Tic();
  const std::string printed = Take();
  EXPECT_NE(printed.find("I_Warning: P_CheckStateParams(): Parameter list has 2 parameters, but 3 parameters expected"),
            std::string::npos)
      << printed;
  EXPECT_EQ(printed.find("I_Warning"), printed.rfind("I_Warning"));
  EXPECT_EQ(Played().size(), 2u);
  EXPECT_EQ(CountType("AMBIENTSOUND"), 2);
  // The spawner of other code.
  mobj_t* direct = QB_SpawnAmbientSoundFV(-5 * FRACUNIT, 7 * FRACUNIT, "quarnbrell/LAPREC.RAW");
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(Played().back().origin, direct);
  EXPECT_TRUE(Played().back().fullvolume);
}

TEST_F(RaceActionTest, WithoutAnAmbientSoundTypeNothingIsSpawnedOrPlayed) {
  Actordef(Actor("Crash", "AmbientSound(16.0, -8.0, \"quarnbrell/CRASH.RAW\")"));
  Take();
  const int32_t before = CountMobjs();
  Spawn("Crash");
  Tic();
  // The one new object is the actor itself.
  EXPECT_EQ(CountMobjs(), before + 1);
  EXPECT_TRUE(Played().empty());
  EXPECT_EQ(QB_SpawnAmbientSound(0, 0, "quarnbrell/CRASH.RAW"), nullptr);
  // The missing type is passed over in silence, unlike a wrong parameter count.
  EXPECT_EQ(Take().find("I_Warning"), std::string::npos);
}

TEST_F(RaceActionTest, ExitLevelEndsTheLevelNormally) {
  Actordef(Actor("Leaver", "ExitLevel"));
  // Set beforehand so that the action has to clear it.
  secretexit = true;
  Spawn("Leaver");
  Tic();
  EXPECT_EQ(gameaction, ga_completed);
  EXPECT_FALSE(secretexit);
}

class LapMarkerTest : public RaceActionTest {
 protected:
  // Player p's car on its lap, with its result filled for the laps so far.
  mobj_t* Car(int32_t p, int32_t lap, int32_t position, int32_t carrow, const std::vector<int32_t>& times) {
    playeringame[p] = true;
    // Any type with a body would do as the car; this one is in RACETYPES and outlives the few tics
    // of a check.
    mobj_t* car = Spawn("AMBIENTSOUND", (100 + 40 * p) * FRACUNIT, 0);
    car->player = &players[p];
    players[p].mo = car;
    car->lap = lap;
    car->position = position;
    car->carinfo = carrow;
    // Slot 3 holds the car row and the lap times start at slot 5, so lap n is at 4 + n: times
    // {900, 800} put lap 2 into slot 6.
    players[p].raceresults[3] = carrow;
    for (size_t i = 0; i < times.size(); ++i) players[p].raceresults[5 + i] = times[i];
    return car;
  }
  void Marker(mobj_t* car) {
    mobj_t* m = P_CreateMobj(0, 0, 0, Type("MT_CHECKLAPRECORD"), nullptr);
    // The target has to be set before the first Tic, because the checks follow the marker's state
    // of one tic. After the second Tic they have run.
    m->target = car;
    Tic();
    Tic();
  }
  void SetUp() override {
    RaceActionTest::SetUp();
    Actordef(RACETYPES);
    Take();
  }
};

TEST_F(LapMarkerTest, TheFirstLapIntoAnEmptyTableIsALapRecord) {
  mobj_t* car = Car(0, 1, 3, 4, {800});
  Marker(car);
  // The flag of a lap is at its number less one: slot 0 for lap 1 here, slot 1 for lap 2 in the
  // next test.
  EXPECT_EQ(players[0].racetables[1][0], 1);
  EXPECT_EQ(players[0].message, "Lap Record");
  ASSERT_EQ(Played().size(), 1u);
  EXPECT_EQ(Played()[0].origin, nullptr);
  EXPECT_EQ(Played()[0].name, "quarnbrell/LAPREC.RAW");
  EXPECT_EQ(CountType("MT_YOUWIN") + CountType("MT_GAMEOVER"), 0);  // lap 1 of 3
}

TEST_F(LapMarkerTest, AFasterStoredLapOfTheClassKeepsTheRecord) {
  // Class 1 (row 25): a stored 700 beats 800; a stored class-0 time counts not.
  recordentry_t best;
  best.name = "FAST";
  best.time = 700;
  best.car = 25;
  QB_PutRecordEntry(recordstore + QB_RecordBlockOffset(0, 1, 2, 1), best);
  // A time of 100 would beat 699 as well, so the second half of the test fails if the classes are
  // mixed up.
  best.time = 100;
  QB_PutRecordEntry(recordstore + QB_RecordBlockOffset(0, 1, 2, 0), best);
  mobj_t* car = Car(0, 2, 2, 25, {900, 800});
  players[0].message = "";
  Marker(car);
  EXPECT_EQ(players[0].racetables[1][1], 0);
  EXPECT_EQ(players[0].message, "");
  EXPECT_TRUE(Played().empty());
  // 699 is a record.
  mobj_t* car2 = Car(0, 2, 2, 25, {900, 699});
  Marker(car2);
  EXPECT_EQ(players[0].racetables[1][1], 1);
}

TEST_F(LapMarkerTest, ASecondPlayersMarkerSetsThatPlayersMessageAndFlag) {
  // The marker belongs to player 1 while player 0 is at the console, so the message must follow
  // the car and not the console.
  consoleplayer = 0;
  Car(0, 1, 1, 4, {});
  mobj_t* other = Car(1, 1, 2, 4, {640});
  Marker(other);
  EXPECT_EQ(players[1].racetables[1][0], 1);
  EXPECT_EQ(players[1].message, "Lap Record");
  EXPECT_EQ(players[0].racetables[1][0], 0);
  EXPECT_EQ(players[0].message, "");
}

TEST_F(LapMarkerTest, TheRaceEndGivesTheWinnerYouWinAndTheOthersGameOver) {
  struct {
    const char* what;
    int32_t position;
    uint8_t mode;
    const char* spawned;
    const char* message;
  } cases[] = {
      {"winner", 1, 0, "MT_YOUWIN", "You win"},
      {"second", 2, 0, "MT_GAMEOVER", "Game over"},
      {"winner of a championship race", 1, 1, "MT_YOUWIN", "You win"},
      {"practice", 1, 2, nullptr, ""},
  };
  for (const auto& c : cases) {
    racemode = c.mode;
    // The case before left the level completed, which would make the check for a running level
    // fail.
    gameaction = 0;
    // A slow last lap: no lap record, only the end.
    recordentry_t best;
    // No lap of 900 can beat a time of 1, so the message seen below is that of the race end and
    // not "Lap Record".
    best.time = 1;
    QB_PutRecordEntry(recordstore + QB_RecordBlockOffset(0, 1, 2, 0), best);
    // Clears the message, flags and results of the case before.
    players[0] = player_t();
    mobj_t* car = Car(0, 3, c.position, 4, {900, 900, 900});
    Marker(car);
    EXPECT_EQ(players[0].message, c.message) << c.what;
    const int32_t wins = CountType("MT_YOUWIN"), overs = CountType("MT_GAMEOVER");
    if (c.spawned == nullptr) {
      EXPECT_EQ(wins + overs, 0) << c.what;
      continue;
    }
    EXPECT_EQ(CountType(c.spawned), 1) << c.what;
    // The sum catches a thing of the other kind spawned beside the right one.
    EXPECT_EQ(wins + overs, 1) << c.what;
    // That thing's states end the level.
    EXPECT_NE(gameaction, ga_completed) << c.what;
    // Runs down the 5 tics before ExitLevel. The thing then stops and is removed, so the next case
    // starts counting from none.
    for (int32_t i = 0; i < 5; ++i) Tic();
    EXPECT_EQ(gameaction, ga_completed) << c.what;
    EXPECT_EQ(CountType(c.spawned), 0) << c.what;
  }
}

TEST_F(LapMarkerTest, MarkersWithoutACarPlayerOrLapDoNothing) {
  // This marker has no target at all, and the next one has a target without a player; both must
  // pass through the checks without touching a player.
  mobj_t* m = P_CreateMobj(0, 0, 0, Type("MT_CHECKLAPRECORD"), nullptr);
  Tic();
  Tic();
  (void)m;
  mobj_t* nocar = Spawn("AMBIENTSOUND");
  mobj_t* m2 = P_CreateMobj(0, 0, 0, Type("MT_CHECKLAPRECORD"), nullptr);
  m2->target = nocar;
  Tic();
  Tic();
  // Lap 0 has no time slot of its own, and first place must not count as a win before the last
  // lap.
  Marker(Car(0, 0, 1, 4, {500, 500, 500}));
  EXPECT_EQ(players[0].message, "");
  EXPECT_EQ(CountType("MT_YOUWIN"), 0);
  // Lap 4 of 3 is no lap to check, but the race is over.
  Marker(Car(0, 4, 1, 4, {500, 500, 500}));
  EXPECT_TRUE(Played().empty());
  // The record store is empty, so a lap 4 taken for lap 3 would make its 500 a record and set the
  // last of these flags.
  EXPECT_EQ(players[0].racetables[1][0] + players[0].racetables[1][1] + players[0].racetables[1][2], 0);
  EXPECT_EQ(CountType("MT_YOUWIN"), 1);
}

}  // namespace
}  // namespace quarn
