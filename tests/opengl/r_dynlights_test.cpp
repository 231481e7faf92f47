// Light definitions from LIGHTDEF texts: the lights they define, the
// frames they bind lights to, their warnings, the order texts are read in,
// and the values the scene reads from them tic by tic.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/m_defs.h"
#include "base/m_rnd.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "definitions/info.h"
#include "opengl/r_dynlights.h"
#include "play/p_tick.h"
#include "support/pak_builder.h"
#include "support/test_support.h"
#include "support/saved_value.h"

namespace quarn {
namespace {

// One buffer for the whole test program: the output hook appends to it, and SetUp and Warnings
// empty it. A test that searches it directly sees everything printed since the last clearing.
std::string& Printed() {
  static std::string text;
  return text;
}

// The built-in tables with two thing types of sprite CARS: LampCar runs
// through frames A, B, C; Plain stands on one state of frame A.
class LightDefs : public ::testing::Test {
 protected:
  // The info tables are built first because the states and types added below go into them. Tic and
  // random index start at 0 so that the values the tests work out by hand hold on each run.
  void SetUp() override {
    OutputHook = [](const std::string& t) { Printed() += t; };
    Printed().clear();
    devparm = false;
    leveltime = 0;
    dynlightrndindex = 0;
    I_InitInfo(false);
    R_ShutDownDynamicLights();
    const int32_t sprite = Info_GetSpriteNumForName("CARS");
    for (int32_t f = 0; f < 3; ++f) {
      frames_[f] = Info_AddState();
      states[frames_[f]].sprite = sprite;
      states[frames_[f]].frame = f;
      states[frames_[f]].tics = 4;
    }
    // A second pass, because a state can only point at its successor once all three numbers are
    // known. The remainder closes the ring: A to B, B to C, C back to A.
    for (int32_t f = 0; f < 3; ++f) states[frames_[f]].nextstate = static_cast<uint16_t>(frames_[(f + 1) % 3]);
    plainstate_ = Info_AddState();
    states[plainstate_].sprite = sprite;
    states[plainstate_].frame = 0;
    states[plainstate_].tics = -1;
    // Plain's state leads to itself, so following its chain never reaches LampCar's states
    // although both show the same sprite.
    states[plainstate_].nextstate = static_cast<uint16_t>(plainstate_);
    lampcar_ = Info_AddMobjInfo();
    Info_SetMobjName(lampcar_, "LampCar");
    mobjinfo[lampcar_].spawnstate = frames_[0];
    plain_ = Info_AddMobjInfo();
    Info_SetMobjName(plain_, "Plain");
    mobjinfo[plain_].spawnstate = plainstate_;
  }
  // Initialised when the fixture is constructed, which comes before SetUp, so it takes the hook
  // that was in place before the test's own is installed.
  TSavedValue<TOutputHook> output_{OutputHook};
  // Lights go before the info tables, since their bindings hang on the states. The two flags are
  // cleared here because single tests turn them on and the next test must not inherit them.
  void TearDown() override {
    R_ShutDownDynamicLights();
    Info_ShutDown();
    devparm = false;
    gldefs_as_lightdef = false;
  }
  // The (type, light name) pairs on a state, in order.
  static std::vector<std::pair<int32_t, std::string>> Pairs(int32_t state) {
    std::vector<std::pair<int32_t, std::string>> out;
    if (states[state].dynamiclights == nullptr) return out;
    // A state can carry bindings of other kinds; the cast skips them. Light is an index into
    // dynamiclights, so the name can be looked up only while that table still holds the record.
    for (const auto& b : *states[state].dynamiclights) {
      const auto* l = dynamic_cast<const TLightStateBinding*>(b.get());
      if (l != nullptr) out.emplace_back(l->Type, dynamiclights[static_cast<size_t>(l->Light)].name);
    }
    return out;
  }
  // The warnings printed since the last call, one a line without CR LF.
  static std::vector<std::string> Warnings() {
    std::vector<std::string> out;
    TDStringList lines;
    lines.SetTextStr(Printed());
    // Lines with another prefix, such as the tokenizer's own warnings, are dropped. The cut at 11
    // removes "I_Warning: " and leaves the text from the function name on.
    for (int32_t i = 0; i < lines.Count(); ++i)
      if (lines.Get(i).rfind("I_Warning: SC_ParceDynamicLight", 0) == 0) out.push_back(lines.Get(i).substr(11));
    // Clearing makes each call report only what came after the one before, so tests also call this
    // just to throw old output away.
    Printed().clear();
    return out;
  }

  int32_t frames_[3] = {};
  int32_t plainstate_ = 0;
  // Indices into mobjinfo, compared with the Type of a binding.
  int32_t lampcar_ = 0, plain_ = 0;
};

// Sizes and offsets are stored in units of 128, so size 64 becomes 0.5. COLOR and SIZE without a
// number fill both ends of the blend, which is why the second values are checked too.
TEST_F(LightDefs, DefinitionsFillTheirFields) {
  SC_ParceDynamicLight("pointlight LAMP\n{\n  color 1 0 0\n  size 64\n}\n");
  ASSERT_EQ(dynamiclights.size(), 1u);
  const dynamiclight_t& lamp = dynamiclights[0];
  EXPECT_EQ(lamp.name, "LAMP");
  EXPECT_EQ(lamp.kind, DL_POINT);
  EXPECT_FLOAT_EQ(lamp.size1, 0.5f);
  EXPECT_FLOAT_EQ(lamp.size2, 0.5f);
  for (const float* c : {lamp.color1, lamp.color2}) {
    EXPECT_FLOAT_EQ(c[0], 1);
    EXPECT_FLOAT_EQ(c[1], 0);
    EXPECT_FLOAT_EQ(c[2], 0);
  }
  // No tic from 0 on equals -1, so the first read, even at tic 0, works the values out.
  EXPECT_EQ(lamp.lastupdate, -1);
  EXPECT_TRUE(Warnings().empty());

  // Emptying the table makes the records of the next text count from index 0 again.
  R_ShutDownDynamicLights();
  // This text leaves out braces, mixes upper and lower case, puts many clauses on a line and uses
  // the longer clause names, all of which must give the same fields as the short form.
  SC_ParceDynamicLight(
      "flickerlight2 f { primarycolor 0.5 0.25 1 secondarycolor 0 1 0 primarysize 256 secondarysize 32\n"
      "  interval 2 colorinterval 0.5 chance 0.5 colorchance 2 offset 128 -64 32 secondaryoffset 0 0 256 "
      "randomoffset }\n"
      "PulseLight p size2 16 size1 64\n"
      "pointlight ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\n");
  ASSERT_EQ(dynamiclights.size(), 3u);
  const dynamiclight_t& f = dynamiclights[0];
  EXPECT_EQ(f.name, "F");
  EXPECT_EQ(f.kind, DL_FLICKER);
  EXPECT_FLOAT_EQ(f.color1[2], 1);
  EXPECT_FLOAT_EQ(f.color2[1], 1);
  // 256 / 128 = 2 and 32 / 128 = 0.25: the primary size goes to the first end and the secondary
  // size to the second.
  EXPECT_FLOAT_EQ(f.size1, 2);
  EXPECT_FLOAT_EQ(f.size2, 0.25f);
  EXPECT_EQ(f.sizeinterval, 1146880);   // round(65536 x 35 / 2)
  EXPECT_EQ(f.colorinterval, 4587520);  // round(65536 x 35 / 0.5)
  EXPECT_EQ(f.sizechance, 128);         // 127.5, halves to even
  // A chance is scaled by 255, so 2 would give 510; it is held at 255, the largest value a random
  // byte can have.
  EXPECT_EQ(f.colorchance, 255);        // limited
  EXPECT_FLOAT_EQ(f.offset1[0], 1);
  EXPECT_FLOAT_EQ(f.offset1[1], -0.5f);
  EXPECT_FLOAT_EQ(f.offset1[2], 0.25f);
  EXPECT_FLOAT_EQ(f.offset2[2], 2);
  EXPECT_EQ(f.randomoffset, 1);
  // SIZE after SIZE2 sets both again.
  EXPECT_EQ(dynamiclights[1].kind, DL_PULSE);
  // SIZE1 acts as SIZE does: 64 / 128 = 0.5 replaces the 16 / 128 = 0.125 that SIZE2 had stored.
  EXPECT_FLOAT_EQ(dynamiclights[1].size2, 0.5f);
  // The name has 36 characters and is cut to 32, which drops the last four digits.
  EXPECT_EQ(dynamiclights[2].name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(LightDefs, IntervalsAndChancesKeepTheirRange) {
  struct Case {
    const char* value;
    int32_t interval, chance;
  };
  // An interval is stored as 65536 x 35 / value, so 5 gives 2293760 / 5 = 458752. Zero and
  // negative values give 0 instead of a division, and a tiny value stops at the largest 32-bit
  // integer. A chance is value x 255, rounded: 0.01 gives 2.55 and so 3.
  const Case cases[] = {
      {"0", 0, 0},
      {"-1", 0, 0},
      {"0.000000001", 2147483647, 0},
      {"1", 2293760, 255},
      {"5", 458752, 255},
      {"0.01", 229376005, 3},  // 0.01 as a single float
  };
  for (const Case& c : cases) {
    R_ShutDownDynamicLights();
    SC_ParceDynamicLight(std::string("pulselight x interval ") + c.value + " chance " + c.value);
    ASSERT_EQ(dynamiclights.size(), 1u) << c.value;
    EXPECT_EQ(dynamiclights[0].sizeinterval, c.interval) << c.value;
    EXPECT_EQ(dynamiclights[0].sizechance, c.chance) << c.value;
  }
}

// A sprite name alone binds the light to all the object's states showing that sprite, while a
// fifth letter picks one frame. A state keeps its pairs in the order of the clauses, so frame B
// lists LAMP before BLUE.
TEST_F(LightDefs, FramesBindLightsToTheStatesOfTheObject) {
  SC_ParceDynamicLight(
      "pointlight LAMP { color 1 0 0 size 64 }\n"
      "pointlight BLUE { color 0 0 1 size 32 }\n"
      "object LampCar\n"
      "{\n"
      "  frame CARS { light LAMP }\n"
      "  frame CARSB { light BLUE }\n"
      "}\n");
  using P = std::vector<std::pair<int32_t, std::string>>;
  EXPECT_EQ(Pairs(frames_[0]), (P{{lampcar_, "LAMP"}}));
  EXPECT_EQ(Pairs(frames_[1]), (P{{lampcar_, "LAMP"}, {lampcar_, "BLUE"}}));
  EXPECT_EQ(Pairs(frames_[2]), (P{{lampcar_, "LAMP"}}));
  // The other type's state of the same sprite is not LampCar's.
  EXPECT_TRUE(Pairs(plainstate_).empty());
  // Besides the check, this call empties the buffer, so the warning compared further down can only
  // come from the second text.
  EXPECT_TRUE(Warnings().empty());

  // A later text replaces LampCar's pairs on the states it names and keeps
  // the rest; an unknown object leaves LampCar current.
  SC_ParceDynamicLight(
      "pointlight GREEN { color 0 1 0 }\n"
      "object LampCar\n"
      "object Nonesuch\n"
      "  frame CARSA light GREEN\n");
  EXPECT_EQ(Pairs(frames_[0]), (P{{lampcar_, "GREEN"}}));
  EXPECT_EQ(Pairs(frames_[1]), (P{{lampcar_, "LAMP"}, {lampcar_, "BLUE"}}));
  EXPECT_EQ(Warnings(), std::vector<std::string>{"SC_ParceDynamicLight(): Unknown object \"NONESUCH\" at line 3"});

  // A frame none of the type's states shows: every state of the sprite
  // frame is taken instead.
  SC_ParceDynamicLight("pointlight WHITE { color 1 1 1 }\nobject Plain\nframe CARSC light WHITE\n");
  // Plain has no state with frame C, so the light lands on LampCar's state under Plain's type.
  // Replacing works per type, which is why LampCar's own LAMP pair stays beside it.
  EXPECT_EQ(Pairs(frames_[2]), (P{{lampcar_, "LAMP"}, {plain_, "WHITE"}}));
}

TEST_F(LightDefs, EveryWarningNamesItsLine) {
  struct Case {
    const char* text;
    std::vector<std::string> warnings;
  };
  // The cases fix how far a faulty clause reads. A bare FRAME reports an empty token on its own
  // line and does not take the FRAME on the next line as its sprite. A name of three letters is
  // reported whole, while XXXXA loses its frame letter first. OBJECT -1 leaves no owner, so a
  // following FRAME has nothing to bind to.
  const Case cases[] = {
      {"pointlight", {"SC_ParceDynamicLight(): Token expected at line 1"}},
      {"pointlight L\nobject -1\nframe CARS light L\n",
       {"SC_ParceDynamicLight(): Can not determine light owner, line 3: \"FRAME CARS LIGHT L\","}},
      {"pointlight L\nobject LampCar\nframe CARSZ light L\n",
       {"SC_ParceDynamicLight(): Can not determine light for object \"LampCar\", line 3: \"FRAME CARSZ LIGHT L\","}},
      {"pointlight L\nobject LampCar\nframe CARS lamp L\n", {"SC_ParceDynamicLight(): Unknown token LAMP at line 3"}},
      {"pointlight L\nobject LampCar\n\nframe CARS light DARK\n",
       {"SC_ParceDynamicLight(): Unknown light DARK at line 4"}},
      {"pointlight L\nobject LampCar\nframe CAR light L\n", {"SC_ParceDynamicLight(): Unknown sprite CAR at line 3"}},
      {"pointlight L\nobject LampCar\nframe XXXXA light L\n",
       {"SC_ParceDynamicLight(): Unknown sprite XXXX at line 3"}},
      {"pointlight L\nobject LampCar\nframe\nframe CARS\n",
       {"SC_ParceDynamicLight(): Unknown token  at line 3", "SC_ParceDynamicLight(): Unknown token  at line 4"}},
      {"pointlight L\nobject\n", {"SC_ParceDynamicLight(): Unknown object \"\" at line 2"}},
  };
  for (const Case& c : cases) {
    R_ShutDownDynamicLights();
    // Called for its clearing alone, so that nothing printed before this case is counted.
    Warnings();
    SC_ParceDynamicLight(c.text);
    EXPECT_EQ(Warnings(), c.warnings) << c.text;
  }
}

// A word in place of a number and too few numbers are reported by the tokenizer, whose prefix
// Warnings does not keep, so the raw output is searched. The light holding the bad value still has
// its record.
TEST_F(LightDefs, BadValuesWarnAndTheTextGoesOn) {
  const char* texts[] = {
      "pointlight a size abc\npointlight b",
      "pointlight a color 1 0\npointlight b",
      "pointlight a offset 1\npointlight b",
  };
  for (const char* text : texts) {
    R_ShutDownDynamicLights();
    Printed().clear();
    SC_ParceDynamicLight(text);
    EXPECT_NE(Printed().find("I_Warning: TScriptEngine"), std::string::npos) << text;
    EXPECT_GE(R_FindLightDef("a"), 0) << text;
  }
}

// Equal names do not overwrite each other: both records stay, at 0 and 2, and the search returns
// the later one, whatever the case of the letters.
TEST_F(LightDefs, TheLatestOfTwoEqualNamesIsFound) {
  SC_ParceDynamicLight("pointlight lamp size 64\npointlight other\nPOINTLIGHT LAMP size 128\n");
  ASSERT_EQ(dynamiclights.size(), 3u);
  EXPECT_EQ(R_FindLightDef("Lamp"), 2);
  EXPECT_EQ(R_FindLightDef("OTHER"), 1);
  EXPECT_EQ(R_FindLightDef("none"), -1);
  // With three records the valid indices are 0 to 2. The -1 of a failed search gives a null result
  // as well, so it can be passed on without a test in between.
  EXPECT_EQ(R_GetLightDefState(3), nullptr);
  EXPECT_EQ(R_GetLightDefState(-1), nullptr);
}

// The listing counts from 1 with six digits and ends its lines in CR LF although the text has bare
// LF. Comments are listed too, and the final line break adds no empty third line.
TEST_F(LightDefs, DevparmListsTheTextWithLineNumbers) {
  devparm = true;
  SC_ParceDynamicLight("pointlight a\n// b\n");
  EXPECT_NE(Printed().find("--------\r\nSC_ParceDynamicLight(): Parsing light definitions\r\n"
                           "000001: pointlight a\r\n000002: // b\r\n--------\r\n"),
            std::string::npos)
      << Printed();
}

// Each text gives ORDER a different multiple of 128, so the stored size is a small whole number
// that tells which text the record came from: 384 / 128 = 3 is the third lump.
TEST_F(LightDefs, TextsAreReadLumpsFirstThenPakEntriesOldestFirst) {
  test::TTempFolder folder;
  TWadWriter w;
  w.AddString("LIGHTDEF", "pointlight ORDER size 128");
  w.AddString("GLDEFS", "pointlight ORDER size 256");
  w.AddString("LIGHTDEF", "pointlight ORDER size 384 // a comment\n");
  ASSERT_TRUE(w.SaveToFile("lights.wad"));
  // The entry with the extension stands first in the pak yet is read after the plain LIGHTDEF
  // entries of both paks, so the order of names counts before the order inside a file.
  folder.WriteFile("old.pak", test::PackOfEntries({{"LIGHTDEF.txt", "pointlight ORDER size 896"},
                                                   {"GLDEFS", "pointlight ORDER size 1024"},
                                                   {"LIGHTDEF", "pointlight ORDER size 512"}}));
  folder.WriteFile("new.pak", test::PackOfEntries({{"LIGHTDEF", "pointlight ORDER size 640"},
                                                   {"GLDEFS.txt", "pointlight ORDER size 1152"}}));
  TDStringList files;
  files.Add("lights.wad");
  W_InitMultipleFiles(files);
  PAK_InitFileSystem();
  ASSERT_TRUE(PAK_AddFile("old.pak"));
  ASSERT_TRUE(PAK_AddFile("new.pak"));
  struct Case {
    bool gldefs;
    std::vector<float> sizes;  // of the ORDER records, in table order
  };
  // Without GLDEFS: the LIGHTDEF lumps 1 and 3, the LIGHTDEF entries 4 and 5, then LIGHTDEF.txt
  // with 7. With it, the GLDEFS lump 2 follows the other lumps, and the GLDEFS entries 8 and 9
  // come last.
  const Case cases[] = {
      {false, {1, 3, 4, 5, 7}},
      {true, {1, 3, 2, 4, 5, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    gldefs_as_lightdef = c.gldefs;
    Printed().clear();
    // The second round compares the full list without a shutdown in between, so it also shows that
    // reading starts from an empty table and does not add to the records of the first round.
    SC_ParceDynamicLights();
    EXPECT_NE(Printed().find("SC_ParceDynamicLights: Parsing LIGHTDEF lumps.\r\n"), std::string::npos);
    EXPECT_TRUE(dynamiclightspresent);
    std::vector<float> sizes;
    for (const dynamiclight_t& l : dynamiclights)
      if (l.name == "ORDER") sizes.push_back(l.size1);
    EXPECT_EQ(sizes, c.sizes) << c.gldefs;
  }
  PAK_ShutDown();
  W_FreeFileStreams(files);
  W_ShutDown();
  // With the lumps and paks closed there is nothing to read: the call must still drop the old
  // records and clear the flag.
  SC_ParceDynamicLights();
  EXPECT_FALSE(dynamiclightspresent);
  EXPECT_TRUE(dynamiclights.empty());
}

TEST_F(LightDefs, AMegabyteOfRandomClausesLeavesSoundBindings) {
  // Clauses in any order and nesting, the values of each well formed (a bad
  // number is reported by the tokenizer, which lists the text around it).
  const char* const clauses[] = {
      "pointlight L1", "flickerlight L2", "pulselight L3", "flickerlight2 L1", "object LampCar", "object Plain",
      "object -1", "object Nonesuch", "frame CARS light L1", "frame CARSB { light L2 }", "frame CARSZ light L3",
      "frame CARS lamp L1", "frame CAR light L1", "frame XXXXA light L2", "frame CARSA light DARK", "frame", "{",
      "}", "\n", "\n", "color 1 0.5 -3", "color2 1e30 0 1e-30", "size 2147483647", "size2 -2147483648",
      "interval 1e-9", "colorinterval -1", "interval 0", "chance 5", "colorchance -5", "offset 1 2 3",
      "offset2 -128 0 1000000", "randomoffset", "abc", "// a comment", "0"};
  std::string text;
  // A fixed seed gives the same text on each run, so a failure can be repeated. The unsigned
  // arithmetic wraps, as the generator needs.
  uint32_t seed = 12345;
  while (text.size() < (1u << 20)) {
    seed = seed * 1103515245u + 12345u;
    // The upper bits choose the clause because the low bits of such a generator repeat after a few
    // steps.
    text += clauses[(seed >> 16) % (sizeof clauses / sizeof clauses[0])];
    // The lowest three bits run through a cycle of eight, so one clause in eight ends its line.
    // The line breaks matter: a comment clause swallows the rest of its line.
    text += (seed & 7) == 0 ? '\n' : ' ';
  }
  SC_ParceDynamicLight(text);
  EXPECT_GT(dynamiclights.size(), 1000u);
  int32_t bound = 0;
  for (int32_t s = 0; s < numstates; ++s) {
    if (states[s].dynamiclights == nullptr) continue;
    for (const auto& b : *states[s].dynamiclights) {
      const auto* l = dynamic_cast<const TLightStateBinding*>(b.get());
      ASSERT_NE(l, nullptr);
      ASSERT_GE(l->Light, 0);
      ASSERT_LT(l->Light, static_cast<int32_t>(dynamiclights.size()));
      // OBJECT -1 and the unknown object must not become owners, so no type but these two may
      // appear.
      ASSERT_TRUE(l->Type == lampcar_ || l->Type == plain_) << l->Type;
      ++bound;
    }
  }
  // Guards the loop above, whose checks would pass unseen if no state had a binding.
  EXPECT_GT(bound, 0);
  // Reading each record also runs the value code on the extreme clauses, such as an interval
  // stored as 0.
  for (int32_t i = 0; i < static_cast<int32_t>(dynamiclights.size()); ++i) ASSERT_NE(R_GetLightDefState(i), nullptr);
}

TEST_F(LightDefs, PointLightsTakeTheirValuesOnceAndRandomOffsetsEachTic) {
  SC_ParceDynamicLight("pointlight p color 1 0.5 0 size 64 offset 255 0 0 offset2 0 255 0 randomoffset\n");
  dynlightrndindex = 0;
  // Lights draw from their own index. The one the game uses must stand still, or drawing a scene
  // would change the course of play.
  const int32_t play = prndindex;
  const gllightvalues_t* v = R_GetLightDefState(0);
  ASSERT_NE(v, nullptr);
  EXPECT_FLOAT_EQ(v->r, 1);
  EXPECT_FLOAT_EQ(v->g, 0.5f);
  EXPECT_FLOAT_EQ(v->size, 0.5f);
  const float o = 255.0f / 128;
  // A random byte weighs the first offset against the second: x runs from 0 to o with the byte, y
  // the other way round. The index steps before the table is read, so the first draw is entry 1.
  EXPECT_FLOAT_EQ(v->x, rndtable[1] * o / 255);
  EXPECT_FLOAT_EQ(v->y, (255 - rndtable[2]) * o / 255);
  EXPECT_FLOAT_EQ(v->z, 0);
  // The same tic changes nothing; the next one only draws new offsets.
  dynamiclights[0].color1[0] = 0.25f;
  R_GetLightDefState(0);
  // Three draws, one for each axis, even though z has 0 at both ends; the second read in the same
  // tic adds none.
  EXPECT_EQ(dynlightrndindex, 3);
  leveltime = 1;
  R_GetLightDefState(0);
  EXPECT_EQ(dynlightrndindex, 6);
  // The record now says 0.25, but a point light's colour is taken once. The pointer from the first
  // read still shows the current values, as the new x below proves.
  EXPECT_FLOAT_EQ(v->r, 1);
  EXPECT_FLOAT_EQ(v->x, rndtable[4] * o / 255);
  EXPECT_EQ(v->shadow, 0);
  EXPECT_EQ(prndindex, play);
}

TEST_F(LightDefs, FlickerChangesAtMostOnceASecond) {
  SC_ParceDynamicLight(
      "flickerlight bychance color 1 0 0 color2 0 0 1 size 128 size2 64 colorchance 0.5 chance 0.5\n"
      "flickerlight byinterval color 1 0 0 color2 0 0 1 colorinterval 0.3\n");
  dynamiclights[1].seed = 1;
  struct Seen {
    int32_t tic;
    float red;
  };
  // By chance: two random bytes a second, colour first.
  dynlightrndindex = 0;
  std::vector<Seen> changes;
  // No colour value is -1, so the reading at tic 0 is always noted as a change.
  float last = -1;
  for (leveltime = 0; leveltime < 140; ++leveltime) {
    const float r = R_GetLightDefState(0)->r;
    if (r != last) changes.push_back({leveltime, r});
    last = r;
  }
  // 140 tics are four seconds with two draws each.
  EXPECT_EQ(dynlightrndindex, 8);
  for (const Seen& s : changes) EXPECT_EQ(s.tic % 35, 0) << s.tic;
  int32_t index = 0;
  for (int32_t second = 0; second < 4; ++second) {
    leveltime = second * 35;
    // Repeats the draws on a separate index: the first byte decides the colour, 0.5 being stored
    // as 128, and the second belongs to the size and is only stepped over.
    const float want = M_RandomIndexed(index) < 128 ? 1.0f : 0.0f;
    M_RandomIndexed(index);
    // A flicker light keeps the second of its last change, so the one before makes this read count
    // as new. Setting the index back by two lets the light draw the same two bytes again.
    dynamiclights[0].lastupdate = second - 1;
    dynlightrndindex = index - 2;
    EXPECT_FLOAT_EQ(R_GetLightDefState(0)->r, want) << second;
  }
  // By interval: the parity of FixedDiv(seed + t shl 16, interval) at the
  // start of each second (0, 19661, 39322, 58982, 78643).
  const float want[5] = {0, 1, 0, 0, 1};
  for (int32_t second = 0; second < 5; ++second) {
    leveltime = second * 35;
    EXPECT_FLOAT_EQ(R_GetLightDefState(1)->r, want[second]) << second;
    leveltime += 17;
    EXPECT_FLOAT_EQ(R_GetLightDefState(1)->r, want[second]) << second;
  }
}

TEST_F(LightDefs, PulseBlendsByTheFraction) {
  SC_ParceDynamicLight("pulselight p color 1 0 0 color2 0 0 1 colorinterval 0.5 size 128 size2 0 interval 0.5\n");
  // Seed 0 takes away the light's own phase, so the fraction depends on the tic alone.
  dynamiclights[0].seed = 0;
  struct Case {
    int32_t tic;
    double f;  // (FixedDiv(t shl 16, 4587520) mod 4587520) / 4587520
  };
  // At tic 35 the division gives 35 x 65536 / 70 = 32768. The fraction weighs the first colour and
  // size, the remainder the second, so tic 0 shows pure blue at size 0.
  const Case cases[] = {{0, 0}, {35, 32768.0 / 4587520}, {50, 46811.0 / 4587520}, {69, 64600.0 / 4587520}};
  for (const Case& c : cases) {
    leveltime = c.tic;
    const gllightvalues_t* v = R_GetLightDefState(0);
    EXPECT_NEAR(v->r, c.f, 1e-6) << c.tic;
    EXPECT_NEAR(v->b, 1 - c.f, 1e-6) << c.tic;
    EXPECT_NEAR(v->size, c.f, 1e-6) << c.tic;
  }
}

}  // namespace
}  // namespace quarn
