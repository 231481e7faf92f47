// The game interface on a loaded level: what scripts read, what they
// change, and the neutral values of bad keys and indices.
#include <functional>

#include "scripting/psi_game_fixture.h"
#include "sound/sounds.h"
#include "support/state_hash.h"
#include "play/p_services.h"
#include "support/service_scope.h"

namespace quarn::test {
namespace {

using TGameLevelTest = TGameScriptTest;

// The key in decimal, the same text IntToStr gives in a script, so it can be put straight into an
// expected line.
std::string Key(const mobj_t* mo) { return std::to_string(mo->key); }

TEST_F(TGameLevelTest, AScriptReadsTheLevelAsTheFixtureBuiltIt) {
  const std::string out = Run(
      "Writeln(I(GetSectorCount) + ' ' + I(GetLineCount) + ' ' + I(GetSideCount) + ' ' + I(GetVertexCount));"
      "Writeln(I(GetActorSector($M1)) + ' ' + I(GetActorSector($M2)) + ' ' + I(Actors[$M2].Sector.ID));"
      "Writeln(I(GetActorX($M1)) + ' ' + I(GetActorY($M1)) + ' ' + I(GetActorX($M2)) + ' ' + I(GetActorY($M2)));"
      "Writeln(I(GetActorDistanceXY($M1, $M2) div 65536) + ' ' + I(GetActorDistanceXYZ($M2, $M1) div 65536));"
      "Writeln(J(FindSectorsFromTag(5)) + ' ' + J(FindLinesFromTag(7)) + ' ' + J(FindLinesFromTag(0)));"
      "Writeln(I(GetLineBackSide(0)) + ' ' + I(Lines[0].BackSide.ID) + ' ' + B(IsValidSide(GetLineBackSide(0))));"
      "Writeln(GetSideMiddleTexture(0) + '/' + GetSideTopTexture(0) + '/' + GetSideMiddleTexture(4));"
      "Writeln(GetSectorFloorPicture(1) + ' ' + I(Sectors[1].Tag) + ' ' + I(GetSectorLightLevel(0)));"
      "Writeln(B(PlayerInGame(0)) + ' ' + I(GetPlayerActor(0)) + ' ' + I(Actors[$P].Player));"
      "Writeln(B(PlayerInGame(3)) + ' ' + I(GetPlayerActor(3)));"
      "Writeln(I(MobjInfo[GetActorMobjType($M1)].ZethEdNum) + ' ' + I(Actors[$M2].EditorNumber) + ' ' +"
      "  MobjInfo[GetActorMobjType($M2)].Name);");
  const std::string row[] = {
      std::to_string(numsectors) + " " + std::to_string(numlines) + " " + std::to_string(numsides) + " " +
          std::to_string(numvertexes),
      "1 0 0",
      std::to_string(m1_->x) + " " + std::to_string(m1_->y) + " " + std::to_string(m2_->x) + " " +
          std::to_string(m2_->y),
      "300 300",
      "1 0 1,2,3,4,5,6,7",
      "-1 2147483647 false",
      "WALL1//",
      "FLOOR1 5 160",
      "true " + Key(players[0].mo) + " 0",
      "false 2147483647",
      "3200 3200 MARKER",
  };
  std::string expected;
  // Run joins printed lines with "|" and drops the last one, so the separator goes between entries
  // and not after them.
  for (const std::string& r : row) expected += (expected.empty() ? "" : "|") + r;
  EXPECT_EQ(out, expected);
  // These check the map itself, so that a wrong fixture is not taken for a wrong script routine.
  EXPECT_EQ(m1_->subsector->sector, &sectors[1]);
  EXPECT_EQ(m2_->x - m1_->x, 300 * U);
  EXPECT_EQ(lines[0].sidenum[1], -1);
}

// Each store is read back by the script and then looked up in the engine's records, so a getter
// and a setter that share one mistake cannot hide it.
TEST_F(TGameLevelTest, AScriptChangesTheMapAndReadsItBack) {
  // Taken before the script runs, as the floor move must leave the outer marker's height alone.
  const fixed_t m2z = m2_->z;
  EXPECT_EQ(Run("SetSectorLightLevel(1, 255); Writeln(I(GetSectorLightLevel(1)));"
                "Sectors[1].LightLevel := 254; Writeln(I(Sectors[1].LightLevel));"
                "SetSectorTag(0, 65537); Writeln(I(GetSectorTag(0)));"
                "SetLineIsBlocking(0, false); Writeln(B(GetLineIsBlocking(0)));"
                "Lines[4].IsBlocking := true; Writeln(B(Lines[4].IsBlocking));"
                "SetSectorFloorHeight(1, GetSectorFloorHeight(1) + 16 * 65536);"
                "Writeln(I(GetActorZ($M1) div 65536) + ' ' + I(Actors[$M2].Z div 65536));"),
            "160|254|1|true|true|16 0");
  EXPECT_EQ(sectors[1].lightlevel, 254);
  EXPECT_EQ(sectors[0].tag, 1);
  EXPECT_EQ(lines[0].flags & ML_BLOCKING, ML_BLOCKING);
  EXPECT_EQ(lines[4].flags & ML_BLOCKING, ML_BLOCKING);
  EXPECT_EQ(sectors[1].floorheight, 16 * U);
  // The floor move has to update the height of the actor and its record of the floor below it;
  // either one alone would leave the two out of step.
  EXPECT_EQ(m1_->z, 16 * U);
  EXPECT_EQ(m1_->floorz, 16 * U);
  EXPECT_EQ(m2_->z, m2z);
}

// One edge case: the snippet, the current actor it runs with (0 none, 1
// the inner marker, 2 the outer one), what it prints, and the records it
// must leave.
struct edgecase_t {
  // Shown with each failure of the row, since the rows of a test share one loop and one line of
  // code.
  const char* what;
  // Prepares the level before the script runs; may be null.
  std::function<void(TGameScriptTest&)> before;
  const char* body;
  int32_t current;
  // A function rather than a string because keys and coordinates are known only once the level is
  // loaded. It must not depend on what the script changes: it is an argument of the same EXPECT_EQ
  // as the run, and C++ does not say which is evaluated first.
  std::function<std::string(TGameScriptTest&)> expected;
  // Looks at the engine's records after the script and puts back what later rows need; may be
  // null.
  std::function<void(TGameScriptTest&)> check;
};

// Runs tables of edge cases on one loaded level. The level is loaded once for a test, not once for
// a row, so what a row changes is still there for the rows after it. Rows therefore either undo
// their changes or are placed where these do no harm, and moving a row can alter what others
// print.
class TGameEdgeTest : public TGameScriptTest {
 public:
  void RunRows(const std::vector<edgecase_t>& rows) {
    for (const edgecase_t& r : rows) {
      SCOPED_TRACE(r.what);
      // Calling an empty std::function throws, so the optional callbacks are tested first.
      if (r.before) r.before(*this);
      mobj_t* current = r.current == 1 ? m1_ : r.current == 2 ? m2_ : nullptr;
      EXPECT_EQ(Run(r.body, current), r.expected(*this));
      if (r.check) r.check(*this);
    }
  }
  // Wraps a fixed text as an expected callback. The string is captured by value because the
  // argument is gone by the time the row is run.
  static std::function<std::string(TGameScriptTest&)> Is(std::string s) {
    return [s](TGameScriptTest&) { return s; };
  }
  // The row callbacks are given the base fixture, whose markers and type numbers are protected.
  // They cast it down to this class, which holds because RunRows passes its own object, and use
  // these accessors.
  mobj_t* M1() { return m1_; }
  mobj_t* M2() { return m2_; }
  int32_t Spark() const { return spark_; }
  int32_t Ember() const { return ember_; }
};

// The thinker list is a ring closed by thinkercap, so the walk ends when it is back there; on an
// empty list it does not start. Thinkers with another function are passed over, which leaves the
// map objects.
int32_t CountMobjs() {
  int32_t n = 0;
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) n += t->function == P_RunMobj ? 1 : 0;
  return n;
}

// Covers keys, targets, speed, raw stores, flags, spawning and custom values of actors. A missing
// actor gives neutral values: 2147483647 where a key is asked for, 0 for a coordinate, an empty
// name. A spawn of an unknown type also gives 2147483647, while ActorTypeFromName answers -1 for
// an unknown name.
TEST_F(TGameEdgeTest, Actors) {
  // Static, so that the before and check callbacks of a row can share them without capturing
  // anything.
  static int32_t mobjs;
  static uint32_t flags[5];
  RunRows({
      {"key 0 outside a run", nullptr,
       "Writeln(B(IsValidActor(0)) + ' ' + I(Actor) + ' ' + I(GetActorX(0)) + ' [' + GetActorName(0) + ']');", 0,
       Is("false 2147483647 0 []"), nullptr},
      {"key 0 inside a run", nullptr,
       "Writeln(B(IsValidActor(0)) + ' ' + I(Actor) + ' ' + I(GetActorX(0)) + ' ' + GetActorName(0));", 1,
       [](TGameScriptTest& t) {
         // Key 0 stands for the current actor. With the inner marker current it is valid, Actor
         // gives the marker's real key and the position is the marker's; the row above shows the
         // same calls with no current actor.
         auto& e = static_cast<TGameEdgeTest&>(t);
         return "true " + Key(e.M1()) + " " + std::to_string(e.M1()->x) + " MARKER";
       },
       nullptr},
      {"SetActorTarget with 2147483647 clears the target", [](TGameScriptTest& t) {
         auto& e = static_cast<TGameEdgeTest&>(t);
         // Without a target to begin with, the null found afterwards would not show that the call
         // cleared anything.
         e.M1()->target = e.M2();
       },
       "SetActorTarget($M1, 2147483647); Writeln(I(GetActorTarget($M1)));", 0, Is("2147483647"),
       [](TGameScriptTest& t) { EXPECT_EQ(static_cast<TGameEdgeTest&>(t).M1()->target, nullptr); }},
      {"SetActorTarget with 0 targets the current actor", nullptr,
       "SetActorTarget($M1, 0); Writeln(I(GetActorTarget($M1)) + ' ' + I(Actors[$M1].Target.key));", 2,
       [](TGameScriptTest& t) {
         // The row runs with the outer marker current, so the 0 passed as target is resolved to
         // that marker. The flat routine and the class property must both report its key, not the
         // 0 that was given.
         auto& e = static_cast<TGameEdgeTest&>(t);
         return Key(e.M2()) + " " + Key(e.M2());
       },
       [](TGameScriptTest& t) {
         auto& e = static_cast<TGameEdgeTest&>(t);
         EXPECT_EQ(e.M1()->target, e.M2());
       }},
      {"SetActorSpeed at rest changes nothing", nullptr,
       "SetActorSpeed($M1, 65536); Writeln(I(GetActorSpeed($M1)) + ' ' + I(GetActorMOMX($M1)));", 0, Is("0 0"),
       nullptr},
      {"SetActorSpeed in motion keeps the direction", [](TGameScriptTest& t) {
         auto& e = static_cast<TGameEdgeTest&>(t);
         // 3 and -4 units make a speed of 5, or 327680. Setting the speed to 10 doubles both
         // parts: 6 units is 393216 and -8 units is -524288. A marker at rest has no direction to
         // scale, which is why the row above stays at 0.
         e.M2()->momx = 3 * U;
         e.M2()->momy = -4 * U;
       },
       "Writeln(I(GetActorSpeed($M2))); SetActorSpeed($M2, 10 * 65536);"
       "Writeln(I(GetActorMOMX($M2)) + ' ' + I(GetActorMOMY($M2)) + ' ' + I(GetActorSpeed($M2)));",
       0, Is("327680|393216 -524288 655360"),
       [](TGameScriptTest& t) {
         auto& e = static_cast<TGameEdgeTest&>(t);
         EXPECT_EQ(e.M2()->momx, 6 * U);
         EXPECT_EQ(e.M2()->momy, -8 * U);
         // Brings the marker to rest again for the rows that follow.
         e.M2()->momx = e.M2()->momy = 0;
       }},
      {"SetActorSpeed saturates a rescaled momentum", [](TGameScriptTest& t) {
         auto& e = static_cast<TGameEdgeTest&>(t);
         // Momentum and requested speed are both the lowest 32-bit value. Scaling one by the other
         // gives a positive number of about 2^31, just past the largest fixed_t, so the result
         // must stop at 2147483647 and not wrap to a negative one. The script writes -2147483647 -
         // 1 to reach that lowest value.
         e.M2()->momx = INT32_MIN;
       },
       "SetActorSpeed($M2, -2147483647 - 1); Writeln(I(GetActorMOMX($M2)) + ' ' + I(GetActorMOMY($M2)));", 0,
       Is("2147483647 0"), [](TGameScriptTest& t) { static_cast<TGameEdgeTest&>(t).M2()->momx = 0; }},
      {"raw z and height stores", nullptr,
       "SetActorZ($M1, 1000 * 65536); SetActorFloorZ($M1, -5); SetActorCeilingZ($M1, 7); SetActorHeight($M1, 3);"
       "Writeln(I(GetActorZ($M1) div 65536) + ' ' + I(GetActorFloorZ($M1)) + ' ' + I(GetActorCeilingZ($M1)) + ' ' +"
       "  I(GetActorHeight($M1)) + ' ' + I(GetActorSector($M1)));",
       0, Is("1000 -5 7 3 1"),
       [](TGameScriptTest& t) {
         // The setters store what they are given: 1000 units is far above the 256-unit ceiling,
         // and the floor and ceiling heights are nonsense, yet nothing is clamped and the marker
         // stays in sector 1.
         mobj_t* m = static_cast<TGameEdgeTest&>(t).M1();
         EXPECT_EQ(m->z, 1000 * U);
         EXPECT_EQ(m->floorz, -5);
         EXPECT_EQ(m->ceilingz, 7);
         EXPECT_EQ(m->height, 3);
         EXPECT_EQ(m->subsector->sector, &sectors[1]);
       }},
      {"flags 32 to 63 and 192 name no word", [](TGameScriptTest& t) {
         mobj_t* m = static_cast<TGameEdgeTest&>(t).M1();
         // A flag number picks a word and a bit in it: 0 to 31 go to flags, 64 and up to the extra
         // words, and 32 to 63 as well as 192 and above to none.
         const uint32_t w[5] = {m->flags, m->flags_ex, m->flags2_ex, m->flags3_ex, m->flags4_ex};
         std::copy(w, w + 5, flags);
       },
       "SetActorFlag($M1, 40); SetActorFlag($M1, 63); SetActorFlag($M1, 192); SetActorFlag($M1, 4294967295);"
       "UnSetActorFlag($M1, 32);"
       "Writeln(B(CheckActorFlag($M1, 40)) + ' ' + B(CheckActorFlag($M1, 192)) + ' ' + B(CheckActorFlag($M1, 2)) +"
       "  ' ' + B(Actors[$M1].Flag[2]));",
       0, Is("false false true true"),
       [](TGameScriptTest& t) {
         mobj_t* m = static_cast<TGameEdgeTest&>(t).M1();
         const uint32_t w[5] = {m->flags, m->flags_ex, m->flags2_ex, m->flags3_ex, m->flags4_ex};
         // Comparing whole words catches a number that is wrapped instead of refused. If 40 were
         // reduced to 40 mod 32 = 8, bit 8 of flags would be set although CheckActorFlag still
         // said false.
         for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(w[i], flags[i]) << i;
       }},
      {"flags 64 and up reach the extra words", nullptr,
       "SetActorFlag($M2, 64 + 3); SetActorFlag($M2, 160 + 31); Actors[$M2].Flag[96 + 5] := true;"
       "UnSetActorFlag($M2, 2);"
       "Writeln(B(CheckActorFlag($M2, 67)) + ' ' + B(CheckActorFlag($M2, 191)) + ' ' + B(CheckActorFlag($M2, 2)));",
       0, Is("true true false"),
       [](TGameScriptTest& t) {
         mobj_t* m = static_cast<TGameEdgeTest&>(t).M2();
         // 67 is 64 + 3, bit 3 of flags_ex; 191 is 160 + 31, the top bit of flags4_ex; 101 is 96 +
         // 5, bit 5 of flags2_ex. Number 2 lies in the first word and is MF_SHOOTABLE.
         EXPECT_NE(m->flags_ex & (1u << 3), 0u);
         EXPECT_NE(m->flags4_ex & (1u << 31), 0u);
         EXPECT_NE(m->flags2_ex & (1u << 5), 0u);
         EXPECT_EQ(m->flags & MF_SHOOTABLE, 0u);
         // Cleared by the script and put back here, as the marker is used again by later rows.
         m->flags |= MF_SHOOTABLE;
       }},
      {"bad spawn types spawn nothing", [](TGameScriptTest&) { mobjs = CountMobjs(); },
       "Writeln(I(SpawnActorType(0, 0, 0, -1)) + ' ' + I(SpawnActorType(0, 0, 0, GetMobjInfoCount)) + ' ' +"
       "  I(SpawnActorName(0, 0, 0, 'nothing')) + ' ' + I(ActorTypeFromName('nothing')) + ' ' +"
       "  I(SpawnActorEditorNumber(0, 0, 0, 31999)));",
       0, Is("2147483647 2147483647 2147483647 -1 2147483647"),
       [](TGameScriptTest&) { EXPECT_EQ(CountMobjs(), mobjs); }},
      {"a spawn by name gives a live key", [](TGameScriptTest&) { mobjs = CountMobjs(); },
       "Writeln(B(IsValidActor(SpawnActorName(200 * 65536, 200 * 65536, ONFLOORZ, 'marker'))));", 0, Is("true"),
       [](TGameScriptTest&) { EXPECT_EQ(CountMobjs(), mobjs + 1); }},
      {"custom parameters and the drop item", nullptr,
       "SetActorCustomParam($M1, 'power', 7); Actors[$M1].CustomParams['speed'] := 9;"
       "SetActorCustomDropItem($M1, 12);"
       "Writeln(I(GetActorCustomParam($M1, 'POWER')) + ' ' + I(Actors[$M1].CustomParams['Speed']) + ' ' +"
       "  I(GetActorCustomParam($M1, 'none')) + ' ' + I(GetActorCustomDropItem($M1)));"
       "SetActorDefaultDropItem($M1); Writeln(I(GetActorCustomDropItem($M1)));",
       0, Is("7 9 0 12|0"),
       [](TGameScriptTest& t) {
         mobj_t* m = static_cast<TGameEdgeTest&>(t).M1();
         // Stored as 'power' and found as "POWER": parameter names ignore case. A name that was
         // not stored reads as 0.
         EXPECT_EQ(P_GetMobjCustomParam(m, "POWER", 0), 7);
         // A drop item of 0 could also have been stored on purpose, so the flag is checked to show
         // that the actor is back to its default.
         EXPECT_EQ(m->flags2_ex & MF2_EX_CUSTOMDROPITEM, 0u);
       }},
      {"health above 0 is stored, state numbers outside the table are ignored", nullptr,
       "SetActorHealth($M2, 77); SetActorState($M2, -1); SetActorState($M2, 2147483647);"
       "Writeln(I(GetActorHealth($M2)) + ' ' + I(GetActorSpawnHealth($M2)) + ' ' + I(GetActorMass($M2)) + ' ' +"
       "  B(GetActorState($M2) = MobjInfo[GetActorMobjType($M2)].SpawnState));",
       0, Is("77 40 70 true"), nullptr},
  });
}

// An event script may remove the actor it runs for. From then on key 0 must count as missing
// within the same run, not keep pointing at the removed object.
TEST_F(TGameEdgeTest, RemovingTheCurrentActorLeavesItMissing) {
  // Kept so that the checks after the removal can ask for the same number again.
  const uint32_t key = m1_->key;
  EXPECT_EQ(Run("RemoveActor(0); Writeln(B(IsValidActor(0)) + ' ' + I(GetActorX(0)) + ' ' + I(Actor));", m1_),
            "false 0 2147483647");
  EXPECT_EQ(mobjlist->FindByKey(key), nullptr);
  // A second program, so the key is shown to be dead for later scripts and not just for the run
  // that removed the actor.
  EXPECT_EQ(Run("Writeln(B(IsValidActor(" + std::to_string(key) + ")));"), "false");
}

// Setting health to 0 must go the whole way of a kill: death event, death state and cleared flags,
// not a bare store in the health field.
TEST_F(TGameEdgeTest, HealthZeroKillsThroughTheDamageRoutine) {
  TServiceScope<p_scriptservices_t> p_scripts_scope(P_Scripts);
  // The map script prints when OnActorDied reaches it. For that the hook has to be set and the
  // script added, compiled and linked to the map, in this order, before anything dies.
  P_Scripts.PS_EventActorDied = PS_EventActorDied;
  ps_scriptmanager->AddSourceFile(
      "E1M1", "uses ps_game; procedure OnActorDied(a, k: LongWord); begin Writeln('died ' + IntToStr(a)); end; begin end.",
      0);
  ps_scriptmanager->CompileAllScripts();
  PS_LinkMapScript("E1M1");
  Take();
  // Kept in a variable because the expected text reads the marker's health, which has its final
  // value only after the run.
  const std::string out = Run("SetActorHealth($M1, 0); Writeln(I(GetActorHealth($M1)));");
  // The line of the event comes before the script's own, so the death is handled inside
  // SetActorHealth and not on a later tick.
  EXPECT_EQ(out, "died " + Key(m1_) + "|" + std::to_string(m1_->health));
  // Only the upper bound is fixed; the exact figure is whatever the damage routine leaves.
  EXPECT_LE(m1_->health, 0);
  EXPECT_EQ(P_MobjStateNum(m1_), mobjinfo[marker_].deathstate);
  EXPECT_EQ(m1_->flags & MF_SHOOTABLE, 0u);
}

// First which sound names play and from what origin, then the choice among numbered variants, then
// which actors the collections return.
TEST_F(TGameEdgeTest, SoundsAndCollections) {
  const int32_t see = S_GetSoundNumForName("BLIP");
  Played().clear();
  // A name of blanks, an empty one and a lone "ds" prefix in either case leave no sound to look
  // up, and they are ignored without an error.
  EXPECT_EQ(Run("PlaySound('   '); PlaySound('ds'); PlaySound(' Ds '); PlaySound('');"), "");
  EXPECT_TRUE(Played().empty());
  // Four of these seven calls play. Names are trimmed, also of the tab written as #9, and case is
  // ignored. The sector -1, the missing actor and the empty name are dropped silently.
  EXPECT_EQ(Run("PlaySound('  blip '); ActorPlaySound($M1, 'Blip'); SectorPlaySound(1, 'blip');"
                "Actors[$M2].PlaySound(#9'bLIP'); SectorPlaySound(-1, 'blip'); ActorPlaySound(2147483647, 'blip');"
                "SectorPlaySound(1, '');"
                "Writeln(GetActorSeeSound($M1) + ' ' + Actors[$M1].SeeSound);"),
            "BLIP BLIP");
  // An ASSERT, as the lines below index four entries.
  ASSERT_EQ(Played().size(), 4u);
  // The origin says where a sound is heard from: none for PlaySound, the object for an actor, the
  // sector's own sound point for a sector.
  EXPECT_TRUE(Played()[0].origin.IsNone());
  EXPECT_EQ(Played()[1].origin.mobj, m1_);
  EXPECT_EQ(Played()[2].origin.point, &sectors[1].soundorg);
  EXPECT_EQ(Played()[3].origin.mobj, m2_);
  for (const playedsound_t& p : Played()) EXPECT_EQ(p.sound, see);

  // A numbered sound plays one of its variants, picked by P_ExtRandom.
  const int32_t boom = S_GetSoundNumForName("BOOM1");
  const TDNumberList* variants = S_GetRandomSoundList(boom);
  ASSERT_NE(variants, nullptr);
  ASSERT_EQ(variants->Count, 2);
  // Each round starts one step further along the random sequence, so the pick is checked against
  // four different draws.
  for (int32_t round = 0; round < 4; ++round) {
    Played().clear();
    M_ResetRandom();
    for (int32_t k = 0; k < round; ++k) P_ExtRandom();
    // Predicts the variant the script will get: the next random number modulo the two variants.
    // This uses up a draw, so the generator is reset and moved forward by the same number of steps
    // before the script runs.
    const int32_t expected = variants->Get(P_ExtRandom() % variants->Count);
    M_ResetRandom();
    for (int32_t k = 0; k < round; ++k) P_ExtRandom();
    Run("PlaySound('boom1');");
    ASSERT_EQ(Played().size(), 1u);
    EXPECT_EQ(Played()[0].sound, expected) << round;
  }

  // Spark has the editor number 3300 and Ember is given -1. Both are missiles, which lets the
  // collections below show that they treat the two differently.
  mobjinfo[Ember()].zethednum = -1;
  mobj_t* spark = P_CreateMobj(200 * U, 200 * U, 0, Spark(), nullptr);
  mobj_t* ember = P_CreateMobj(220 * U, 200 * U, 0, Ember(), nullptr);
  ASSERT_EQ(ember->info->zethednum, -1);
  // AllMissiles lists the spark and leaves out the ember, whose editor number is -1; AllType goes
  // by type number and finds it. Sectors -1 and 2 do not exist and give empty arrays. AllActors
  // matches the walk over the thinkers, and merging it with AllMissiles adds one, since the spark
  // is then in the result twice: a merge keeps repeats.
  EXPECT_EQ(Run("Writeln(JA(Actors.AllMissiles) + ' ' + JA(Actors.AllType(" + std::to_string(Ember()) + ")));"
                "Writeln(I(GetArrayLength(Actors.AllAtSector(-1))) + ' ' + I(GetArrayLength(Actors.AllAtSector(2))) +"
                "  ' ' + JA(Actors.AllAtSector(1)) + ' ' + JA(GetSectorActors(1)) + ' ' + JA(Actors.AllAtSectorTag(5)));"
                "Writeln(JA(Actors.AllEditorNumber(3200)) + ' ' + JA(Actors.AllMonstersAlive) + ' ' +"
                "  I(GetArrayLength(Actors.AllMonstersDead)) + ' ' + I(GetSectorNumActors(1)));"
                "Writeln(I(GetArrayLength(Actors.AllActors)) + ' ' + I(GetArrayLength(MergeActorArrays("
                "  Actors.AllActors, Actors.AllMissiles))));"),
            Key(spark) + " " + Key(ember) + "|0 0 " + Key(m1_) + " " + Key(m1_) + " " + Key(m1_) + "|" + Key(m1_) +
                "," + Key(m2_) + " " + Key(m1_) + "," + Key(m2_) + " 0 1|" + std::to_string(CountMobjs()) + " " +
                std::to_string(CountMobjs() + 1));
}

TEST_F(TGameEdgeTest, Geometry) {
  RunRows({
      {"the back of a one-sided line", nullptr,
       "Writeln(I(GetLineBackSide(0)) + ' ' + I(GetLineBackSector(0)) + ' ' + I(GetLineFrontSector(0)) + ' ' +"
       "  I(GetLineFrontSide(4)) + ' ' + I(GetLineBackSide(4)) + ' ' + I(GetLineBackSector(4)) + ' ' +"
       "  I(GetSideSector(5)));",
       0, Is("-1 2147483647 0 4 5 0 0"), nullptr},
      {"flags that need two sides stay on a one-sided line", nullptr,
       "SetLineIsBlocking(0, false); SetLineIsBlockingMonsters(0, true); SetLineTransparent(0, true);"
       "SetLineTriggerScripts(0, true);"
       "Writeln(B(GetLineIsBlocking(0)) + ' ' + B(GetLineIsBlockingMonsters(0)) + ' ' + B(GetLineTransparent(0)) +"
       "  ' ' + B(GetLineTriggerScripts(0)));",
       0, Is("true false false true"),
       [](TGameScriptTest&) {
         // With nothing behind the line, it has to go on blocking, and neither blocking monsters
         // nor transparency is accepted. The script trigger does not need a second side and is
         // set.
         EXPECT_EQ(lines[0].flags & (ML_BLOCKING | ML_BLOCKMONSTERS | ML_TRIGGERSCRIPTS),
                   ML_BLOCKING | ML_TRIGGERSCRIPTS);
         EXPECT_EQ(lines[0].renderflags & LRF_TRANSLUCENT, 0);
       }},
      {"two-sided lines take them", nullptr,
       "SetLineIsBlockingMonsters(5, true); Lines[5].Transparent := true; SetLineTriggerScripts(5, true);"
       "SetLineTriggerScripts(5, false);"
       "Writeln(B(GetLineIsBlockingMonsters(5)) + ' ' + B(GetLineTransparent(5)) + ' ' + B(Lines[5].TriggerScripts));",
       0, Is("true true false"),
       [](TGameScriptTest&) {
         EXPECT_EQ(lines[5].flags & ML_BLOCKMONSTERS, ML_BLOCKMONSTERS);
         EXPECT_EQ(lines[5].renderflags & LRF_TRANSLUCENT, LRF_TRANSLUCENT);
       }},
      {"specials and tags keep their low 16 bits", nullptr,
       "SetLineSpecial(1, -1); SetLineTag(1, 65537); Lines[2].Tag := 65535;"
       "Writeln(I(GetLineSpecial(1)) + ' ' + I(GetLineTag(1)) + ' ' + I(GetLineTag(2)) + ' ' + J(FindLinesFromTag(-1)));",
       0, Is("-1 1 -1 2"),
       [](TGameScriptTest&) {
         EXPECT_EQ(lines[1].special, -1);
         EXPECT_EQ(lines[1].tag, 1);
       }},
      {"line vertexes and lengths", nullptr,
       "Writeln(I(GetVertexX(GetLineVertex1(0)) div 65536) + ' ' + I(GetVertexY(GetLineVertex2(0)) div 65536) + ' ' +"
       "  I(GetLineDY(0) div 65536) + ' ' + I(Lines[0].Vertex2.Y div 65536) + ' ' + I(Lines[0].Vertex1.ID) + ' ' +"
       "  I(Lines[0].DX));",
       0, Is("0 1024 1024 1024 0 0"), nullptr},
      {"side textures: '-' and '' remove, an unknown name keeps", nullptr,
       "Writeln('[' + GetSideTopTexture(0) + ']'); SetSideTopTexture(0, 'wall1'); Writeln(GetSideTopTexture(0));"
       "SetSideTopTexture(0, '-'); Writeln('[' + GetSideTopTexture(0) + ']');"
       "Sides[0].TopTexture := 'TALL'; SetSideTopTexture(0, ''); Writeln('[' + Sides[0].TopTexture + ']');"
       "SetSideBottomTexture(0, 'SHORT'); SetSideBottomTexture(0, 'NOSUCH'); Writeln(GetSideBottomTexture(0));"
       "SetSideMiddleTexture(0, 'nosuchtexture'); Writeln(GetSideMiddleTexture(0));",
       0, Is("[]|WALL1|[]|[]|SHORT|WALL1"),
       [](TGameScriptTest&) {
         // Texture number 0 means no texture; '-' and the empty name both store it. A name that is
         // not found changes nothing, so the bottom stays SHORT and the middle keeps WALL1.
         EXPECT_EQ(sides[0].toptexture, 0);
         EXPECT_EQ(sides[0].bottomtexture, R_FindTextureNumForName("SHORT"));
       }},
      {"side offsets", nullptr,
       "SetSideTextureOffset(2, 5); Sides[2].RowOffset := -6;"
       "Writeln(I(GetSideTextureOffset(2)) + ' ' + I(GetSideRowOffset(2)) + ' ' + I(Sides[2].ID) + ' ' +"
       "  I(Sides[2].Sector.ID));",
       0, Is("5 -6 2 0"), nullptr},
      {"light 255 is ignored, 254 stored", nullptr,
       "SetSectorLightLevel(0, 255); SetSectorLightLevel(0, -1); Writeln(I(GetSectorLightLevel(0)));"
       "SetSectorLightLevel(0, 254); Writeln(I(GetSectorLightLevel(0)));",
       0, Is("160|254"), [](TGameScriptTest&) { EXPECT_EQ(sectors[0].lightlevel, 254); }},
      {"sector tag 65537 is stored as 1", nullptr,
       "SetSectorTag(1, 65537); Writeln(I(GetSectorTag(1)) + ' ' + J(FindSectorsFromTag(1)) + ' [' +"
       "  J(FindSectorsFromTag(5)) + ']');",
       0, Is("1 1 []"), [](TGameScriptTest&) { EXPECT_EQ(sectors[1].tag, 1); }},
      {"gravity of an invalid index is one unit", nullptr,
       "Writeln(I(GetSectorGravity(-1)) + ' ' + I(GetSectorFloorHeight(-1)) + ' ' + I(GetSectorLightLevel(-1)) +"
       "  ' ' + I(GetSectorGravity(0)) + ' ' + I(Sectors[-1].Gravity));",
       0, Is("65536 0 2147483647 65536 65536"), nullptr},
      {"no interpolation", nullptr,
       "Writeln(B(GetSectorInterpolate(0))); SetSectorInterpolate(0, false); Writeln(B(GetSectorInterpolate(0)));"
       "SetSectorRippleFloor(0, true); Sectors[0].RippleCeiling := true;"
       "Writeln(B(GetSectorRippleFloor(0)) + ' ' + B(GetSectorRippleCeiling(1)));",
       0, Is("true|false|true false"),
       [](TGameScriptTest&) {
         // The stored flag has the opposite sense of the script's: setting interpolation to false
         // turns SRF_NOINTERPOLATE on. The two ripple flags are kept apart, and sector 1, which
         // was not touched, still reads false.
         EXPECT_EQ(sectors[0].renderflags & (SRF_NOINTERPOLATE | SRF_RIPPLEFLOOR | SRF_RIPPLECEILING),
                   SRF_NOINTERPOLATE | SRF_RIPPLEFLOOR | SRF_RIPPLECEILING);
       }},
      {"no 3D floor, no slope", nullptr,
       "Writeln(I(GetSectorMidSector(0)) + ' ' + I(GetSectorSlopeSector(0)) + ' ' + I(Sectors[0].MidSector.ID));", 0,
       Is("2147483647 2147483647 2147483647"), nullptr},
      {"untagged lines", nullptr, "Writeln(J(FindLinesFromTag(0)) + ' [' + J(FindLinesFromTag(99)) + ']');", 0,
       Is("3,4,5,6,7 []"), nullptr},
      {"the sector's lines", nullptr,
       "Writeln(J(GetSectorLines(1)) + ' ' + I(GetSectorNumLines(1)) + ' ' + J(Sectors[1].Lines) + ' [' +"
       "  J(GetSectorLines(2)) + ']');",
       0, Is("4,5,6,7 4 4,5,6,7 []"), nullptr},
      {"SectorMoveZ moves both planes", nullptr,
       "SectorMoveZ(1, 8 * 65536); Sectors[1].MoveZ(8 * 65536);"
       "Writeln(I(GetSectorFloorHeight(1) div 65536) + ' ' + I(GetSectorCeilingHeight(1) div 65536) + ' ' +"
       "  I(GetActorZ($M1) div 65536));",
       0, Is("16 272 16"), nullptr},
      {"flats by name", nullptr,
       "SetSectorFloorPicture(0, 'FLOOR2'); SetSectorCeilingPicture(0, 'nosuch');"
       "Writeln(GetSectorFloorPicture(0) + ' ' + Sectors[0].CeilingPicture + ' [' + GetSectorFloorPicture(-1) + ']');",
       0, Is("FLOOR2 FLOOR1 []"), nullptr},
      {"plane offsets", nullptr,
       "SetSectorFloorXOffset(0, 1); SetSectorFloorYOffset(0, 2); Sectors[0].CeilingXOffset := 3;"
       "SetSectorCeilingYOffset(0, 4);"
       "Writeln(I(GetSectorFloorXOffset(0)) + I(Sectors[0].FloorYOffset) + I(GetSectorCeilingXOffset(0)) +"
       "  I(GetSectorCeilingYOffset(0)));",
       0, Is("1234"), nullptr},
  });
}

// Table limits are tried from both sides: weapon 8, ammunition 3 and power 5 are stored, while
// weapon 9, ammunition 4 and power 6 are ignored and read as false or 0. Indices of players who
// are not in the game, or outside the table, behave the same way.
TEST_F(TGameEdgeTest, PlayersThingTypesAndLevel) {
  RunRows({
      {"keys and cards are one table", nullptr,
       "SetPlayerHasKey(0, 2, true); Writeln(B(GetPlayerHasCard(0, 2)) + ' ' + B(GetPlayerHasKey(0, 1)));", 0,
       Is("true false"), [](TGameScriptTest&) { EXPECT_EQ(players[0].cards[2], 1); }},
      {"card 6, weapon 9, ammunition 4, power 6 are outside", nullptr,
       "SetPlayerHasCard(0, 6, true); SetPlayerHasWeapon(0, 9, true); SetPlayerAmmo(0, 4, 5);"
       "SetPlayerPowerTicks(0, 6, 5); SetPlayerHasCard(0, -1, true);"
       "Writeln(B(GetPlayerHasCard(0, 6)) + ' ' + B(GetPlayerHasWeapon(0, 9)) + ' ' + I(GetPlayerAmmo(0, 4)) + ' ' +"
       "  I(GetPlayerPowerTicks(0, 6)));",
       0, Is("false false 0 0"),
       [](TGameScriptTest&) {
         // Watches a field that the script did not name, to show that the refused stores did not
         // end up in other player data.
         EXPECT_EQ(players[0].backpack, 0);
         EXPECT_EQ(players[0].ammolimit[0], player_t().ammolimit[0] == 0 ? players[0].ammolimit[0] : 0);
       }},
      {"weapons, ammunition, powers, message", nullptr,
       "SetPlayerHasWeapon(0, 3, true); SetPlayerHasWeapon(0, 3, false); SetPlayerHasWeapon(0, 8, true);"
       "SetPlayerAmmo(0, 3, -7); SetPlayerPowerTicks(0, 5, 35); SetPlayerMessage(0, 'hello');"
       "Writeln(B(GetPlayerHasWeapon(0, 3)) + ' ' + B(GetPlayerHasWeapon(0, 8)) + ' ' + I(GetPlayerAmmo(0, 3)) + ' ' +"
       "  I(GetPlayerPowerTicks(0, 5)) + ' ' + GetPlayerMessage(0));",
       0, Is("false true -7 35 hello"),
       [](TGameScriptTest&) {
         // Weapon 3 is given and then taken away, so the setter works in both directions. The
         // ammunition count is stored as given, even the negative -7.
         EXPECT_EQ(players[0].weapons[3], 0);
         EXPECT_EQ(players[0].weapons[8], 1);
         EXPECT_EQ(players[0].message, "hello");
       }},
      {"a message is cut to 255 characters", nullptr,
       "SetPlayerMessage(0, StringOfChar('m', 300)); Writeln(I(Length(GetPlayerMessage(0))));", 0, Is("255"),
       nullptr},
      {"empty slots", nullptr,
       "SetPlayerAmmo(1, 0, 5); SetPlayerHasCard(1, 0, true); SetPlayerMessage(1, 'x');"
       "Writeln(B(PlayerInGame(1)) + ' ' + I(GetPlayerActor(1)) + ' ' + I(GetPlayerAmmo(1, 0)) + ' ' +"
       "  B(PlayerInGame(-1)) + ' ' + B(PlayerInGame(4)) + ' ' + I(GetPlayerActor(4)) + ' [' + GetPlayerMessage(1) + ']');",
       0, Is("false 2147483647 0 false false 2147483647 []"),
       [](TGameScriptTest&) {
         // Only player 0 is in the game. The stores for player 1 must leave the record untouched,
         // not merely be hidden by the getters.
         EXPECT_EQ(players[1].ammo[0], 0);
         EXPECT_EQ(players[1].cards[0], 0);
         EXPECT_EQ(players[1].message, "");
       }},
      {"GlobalEarthQuake 35", nullptr, "GlobalEarthQuake(35);", 0, Is(""),
       [](TGameScriptTest&) {
         // The script passes 35 as a plain number and the player holds it in fixed point, 35 *
         // 65536. Player 1 is not in the game and gets no quake.
         EXPECT_EQ(players[0].viewfx2, 35 * U);
         EXPECT_EQ(players[1].viewfx2, 0);
       }},
      {"PlayerFaceMobj with ticks 0 does nothing", nullptr,
       "PlayerFaceMobj(0, $M1, 0); PlayerFaceMobj(0, 2147483647, 10); PlayerFaceMobj(2, $M1, 10);", 0, Is(""),
       [](TGameScriptTest&) { EXPECT_EQ(players[0].facetics, 0); }},
      {"PlayerFaceMobj turns toward the actor", nullptr, "PlayerFaceMobj(0, $M2, 10);", 0, Is(""),
       [](TGameScriptTest& t) {
         auto& e = static_cast<TGameEdgeTest&>(t);
         // The row above expects facetics to be 0 still, after a call with no ticks, one with a
         // missing actor and one for an empty player slot. It has to stay ahead of this row, which
         // sets the field to 10.
         EXPECT_EQ(players[0].facetics, 10);
         EXPECT_EQ(players[0].facex, e.M2()->x);
         EXPECT_EQ(players[0].facey, e.M2()->y);
       }},
      {"editor number -1", nullptr,
       "Writeln(I(GetMobjTypeFromEditorNumber(-1)) + ' ' + I(ActorTypeFromEditorNumber(-1)) + ' ' +"
       "  I(GetMobjTypeFromEditorNumber(3200)) + ' ' + I(ActorTypeFromEditorNumber(3200)));",
       0,
       [](TGameScriptTest&) {
         const std::string m = std::to_string(Info_GetMobjNumForName("Marker"));
         // The two routines differ for -1: GetMobjTypeFromEditorNumber refuses it with 2147483647,
         // while ActorTypeFromEditorNumber gives what the engine's lookup returns, so that part is
         // computed. For 3200 they agree.
         return "2147483647 " + std::to_string(Info_GetMobjNumForEdNum(-1)) + " " + m + " " + m;
       },
       nullptr},
      {"thing type rows", nullptr,
       "Writeln(GetMobjInfoName(GetActorMobjType($M1)) + ' ' + I(GetMobjInfoSpawnHealth(GetActorMobjType($M1))) + ' ' +"
       "  I(GetMobjInfoMass(GetActorMobjType($M1)) ) + ' ' + I(GetMobjInfoInheritsFrom(0)) + ' ' +"
       "  GetMobjInfoSeeSound(GetActorMobjType($M1)) + ' ' + B(GetMobjInfoFlag(GetActorMobjType($M1), 22)) + ' ' +"
       "  B(GetMobjInfoFlag(GetActorMobjType($M1), 40)) + ' ' + B(MobjInfo[GetActorMobjType($M1)].Flag[2]) + ' ' +"
       "  I(GetMobjInfoRadius(GetActorMobjType($M1)) div 65536) + ' ' + B(IsValidMobjType(GetMobjInfoCount)));",
       0, Is("MARKER 40 70 2147483647 BLIP true false true 8 false"), nullptr},
      {"texture sizes", nullptr,
       "Writeln(I(GetTextureWidth('TALL')) + ' ' + I(GetTextureHeight('tall')) + ' ' + I(GetTextureWidth('-')) + ' ' +"
       "  B(IsValidTexture('-')) + ' ' + B(IsValidTexture('')) + ' ' + B(IsValidTexture('NOSUCH')) + ' ' +"
       "  B(IsValidTexture('SHORT')));",
       0, Is("64 128 0 false false false true"), nullptr},
      {"level and identity", [](TGameScriptTest&) {
         // Three different values, so that a routine reading the wrong global would show up in the
         // output.
         gamemap = 3;
         gameepisode = 2;
         currentskill = 4;
       },
       "Writeln(_GAME + ' ' + I(GameMap) + ' ' + I(GameEpisode) + ' ' + I(GameSkill) + ' ' + I(ConsolePlayer));", 0,
       Is("Quarn 3 2 4 0"), nullptr},
      {"geometry helpers", [](TGameScriptTest&) {
         // R_PointToAngle and R_PointToDist measure from the view point. With it at the origin,
         // the point (0, 10) is 10 units away. P_AproxDistance is the longer side plus half the
         // shorter one: 4 + 1.5 = 5.5 units, or 360448, not the exact 5.
         viewx = 0;
         viewy = 0;
       },
       "Writeln(I(R_PointInSector(512 * 65536, 500 * 65536)) + ' ' + I(R_PointInSector(100 * 65536, 100 * 65536)) +"
       "  ' ' + I(P_PointOnLineSide(10 * 65536, 5 * 65536, -1)) + ' ' + I(P_AproxDistance(3 * 65536, -4 * 65536)) +"
       "  ' ' + I(R_PointToAngle2(0, 0, 65536, 0)) + ' ' + I(R_PointToAngle(0, 65536)) + ' ' +"
       "  I(R_PointToDist(0, 10 * 65536) div 65536) + ' ' + B(R_PointInSubSector(512 * 65536, 500 * 65536) >= 0));",
       0, [](TGameScriptTest&) { return "1 0 0 360448 0 " + std::to_string(R_PointToAngle(0, U)) + " 10 true"; },
       nullptr},
  });
}

// Items such as Actors[n] and Lines[n] are views on the flat routines and should agree with them.
// An item that does not exist can still be used: its ID or key is 2147483647, and the numbers and
// names read here through it are 0 or empty, so a chain like TActor(2147483647).Sector.ID ends in
// 0 and not in an error.
TEST_F(TGameEdgeTest, Classes) {
  // The row that removes the outer marker comes last because others read and move it. Free is no
  // removal: after it the actor is still valid and the collections still work.
  RunRows({
      {"Actors[0] inside an actor event", nullptr,
       "Writeln(I(Actors[0].key) + ' ' + I(Actors[0].X) + ' ' + I(TActor(0).key));", 1,
       [](TGameScriptTest& t) {
         // Index 0 and the cast TActor(0) both stand for the current actor, here the inner marker,
         // and report its real key.
         auto& e = static_cast<TGameEdgeTest&>(t);
         return Key(e.M1()) + " " + std::to_string(e.M1()->x) + " " + Key(e.M1());
       },
       nullptr},
      {"a missing actor", nullptr,
       "Writeln(I(TActor(2147483647).Sector.ID) + ' ' + I(TActor(2147483647).X) + ' [' + TActor(2147483647).Name +"
       "  '] ' + I(TActor(2147483647).key) + ' ' + I(Actors[123456].key) + ' ' + I(Actors[0].Health));",
       0, Is("0 0 [] 2147483647 2147483647 0"), nullptr},
      {"the back side of a one-sided line", nullptr,
       "Writeln(I(Lines[0].BackSide.ID) + ' ' + I(Lines[0].FrontSide.ID) + ' ' + I(Lines[0].BackSector.ID) + ' ' +"
       "  I(Lines[4].BackSector.ID) + ' ' + I(Lines[Lines.Count].ID) + ' ' + I(Lines[-1].Tag));",
       0, Is("2147483647 0 2147483647 0 2147483647 0"), nullptr},
      {"LightLevel 255 through the class", nullptr, "Sectors[1].LightLevel := 255; Writeln(I(Sectors[1].LightLevel));",
       0, Is("160"), nullptr},
      {"MobjInfo[MobjInfo.Count] is an invalid item", nullptr,
       "Writeln(I(MobjInfo[MobjInfo.Count].ZethEdNum) + ' [' + MobjInfo[MobjInfo.Count].Name + '] ' +"
       "  I(MobjInfo[MobjInfo.Count].SpawnHealth) + ' ' + I(MobjInfo[-1].Gravity) + ' ' + B(MobjInfo[-1].Flag[2]) +"
       "  ' ' + I(MobjInfo.Count - GetMobjInfoCount));",
       0, Is("2147483647 [] 0 0 false 0"), nullptr},
      {"ZethEdNum equals the flat routine", nullptr,
       "Writeln(B(MobjInfo[GetActorMobjType($M1)].ZethEdNum = GetMobjInfoZethEdNum(GetActorMobjType($M1))) + ' ' +"
       "  I(Vertexes.Count - GetVertexCount) + ' ' + I(Sides.Count) + ' ' + I(Sectors.Count));",
       0, [](TGameScriptTest&) { return "true 0 " + std::to_string(numsides) + " 2"; }, nullptr},
      {"Free on items and collections does nothing", nullptr,
       "TActor($M1).Free; Sectors[0].Free; Actors.Free; Writeln(B(IsValidActor($M1)) + ' ' + I(Sectors[0].ID) + ' ' +"
       "  I(GetArrayLength(Actors.AllEditorNumber(3200))));",
       0, Is("true 0 2"), nullptr},
      {"writable actor properties", nullptr,
       "Actors[$M2].X := 900 * 65536; Actors[$M2].Angle := 5; Actors[$M2].Health := 3; Actors[$M2].MOMZ := 9;"
       "Actors[$M2].SetPosition(900 * 65536, 100 * 65536, 0);"
       "Writeln(I(GetActorY($M2) div 65536) + ' ' + I(GetActorAngle($M2)) + ' ' + I(Actors[$M2].Health) + ' ' +"
       "  I(GetActorMOMZ($M2)) + ' ' + I(Actors[$M2].Sector.ID));",
       0, Is("100 5 3 9 0"),
       [](TGameScriptTest& t) {
         mobj_t* m = static_cast<TGameEdgeTest&>(t).M2();
         EXPECT_EQ(m->x, 900 * U);
         // The point (900, 100) is within the 1024-unit outer room and outside the inner square
         // from 384 to 640, hence sector 0.
         EXPECT_EQ(m->subsector->sector, &sectors[0]);
       }},
      {"Remove through the class", nullptr, "Actors[$M2].Remove; Writeln(B(IsValidActor($M2)));", 0, Is("false"),
       nullptr},
  });
}

// Name2 is known to the compiler but cannot be imported by an executor, so a program that reads it
// compiles and is then refused on loading, before any of it runs.
TEST_F(TGameEdgeTest, AReadOfName2FailsTheLoad) {
  const std::string container = Compile("uses ps_game; begin Writeln(MobjInfo[0].Name2); end.");
  // Compile returns an empty string on failure; without this check a compile error could pass for
  // the load failure that is wanted.
  ASSERT_FALSE(container.empty());
  TZethExec exec;
  EXPECT_FALSE(exec.LoadData(container));
  EXPECT_EQ(exec.ErrorCode, erCannotImport);
}

}  // namespace
}  // namespace quarn::test
