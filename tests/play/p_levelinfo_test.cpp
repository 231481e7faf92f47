/*
 * Runs the ANIMDEFS and MUSINFO parsers on short texts and then steps the code that uses the
 * parsed tables, the texture animation and the music changer. Lambdas put into the renderer and
 * sound service tables stand in for the real lookups and record what the game code asks for. The
 * parsed tables and their counters are globals, so each fixture wires its fakes in SetUp and
 * empties the tables in TearDown. Results are read from those globals, from the recorded calls and
 * from the printed text that Take() hands over.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/m_rnd.h"
#include "level_fixture.h"
#include "mobj_fixture.h"
#include "play/p_levelinfo.h"
#include "play/p_mobjkeys.h"
#include "play/p_spec.h"
#include "play/p_services.h"
#include "support/service_scope.h"

namespace quarn {

namespace {

// The picture tables the animations see: the flat FLOOR1 is number 3 of
// 10 flats, the texture WALL1 number 5 of 12 textures. Translations set by
// the animations are recorded.
struct pictures_t {
  // The key is {kind, base picture}, with kind 0 for flats and 1 for textures, and the value is
  // the picture shown in its place. Reading a key that was never set yields 0.
  std::map<std::pair<int32_t, int32_t>, int32_t> translation;
};
pictures_t& Pictures() {
  static pictures_t p;
  return p;
}

// Starts from a fresh record, so translations set before the call cannot satisfy a later check.
void WirePictures() {
  Pictures() = pictures_t();
  // The two lookups report an unknown name differently, 0 for a flat and -1 for a texture, and the
  // parser has to skip the definition in both cases.
  P_Renderer.R_FlatNumForName = [](const std::string& name) { return UpperCaseAscii(name) == "FLOOR1" ? 3 : 0; };
  P_Renderer.R_FindTextureNumForName = [](const std::string& name) { return UpperCaseAscii(name) == "WALL1" ? 5 : -1; };
  P_Renderer.R_NumFlats = [] { return 10; };
  P_Renderer.R_NumTextures = [] { return 12; };
  P_Renderer.R_SetFlatTranslation = [](int32_t pic, int32_t frame) { Pictures().translation[{0, pic}] = frame; };
  P_Renderer.R_SetTextureTranslation = [](int32_t pic, int32_t frame) { Pictures().translation[{1, pic}] = frame; };
}

void ClearAnimDefs() {
  numanimdefs = 0;
  numframedefs = 0;
}

class AnimDefs : public test::TLevelTest {
 protected:
  void SetUp() override {
    test::TLevelTest::SetUp();
    Mount({});
    WirePictures();
    Take();
  }
  // A member is built before SetUp and destroyed after TearDown, so the scope spans the whole time
  // the fakes are wired.
  TServiceScope<p_rendererservices_t> p_renderer_{P_Renderer};
  void TearDown() override {
    ClearAnimDefs();
    test::TLevelTest::TearDown();
  }
  // The fatal message, or empty.
  static std::string Parse(const std::string& text) {
    // Turns the fatal stop into a value the tests can compare. The counters stay as they were when
    // the parser threw, which the limit cases rely on.
    try {
      P_ParseAnimDefs(text, "ANIMDEFS");
    } catch (const TFatalError& e) {
      return e.Message();
    }
    return std::string();
  }
};

TEST_F(AnimDefs, TicsAndRandomFramesStepEveryTic) {
  ASSERT_EQ(Parse("// a wall that flickers\ntexture WALL1\n  pic 1 tics 8\n  pic 2 rand 4 10\n"), "");
  ASSERT_EQ(numanimdefs, 1);
  ASSERT_EQ(numframedefs, 2);
  // Frame numbers count from 1 at the named picture: WALL1 is 5, so pic 1 is 5 + 1 - 1 = 5 and pic
  // 2 is 6.
  EXPECT_EQ(framedefs[0].pic, 5);
  EXPECT_EQ(framedefs[0].duration, 8);
  EXPECT_EQ(framedefs[1].pic, 6);
  // A random duration is packed into one number: the minimum 4 from bit 16 up, and the count of
  // possible values, 10 - 4 + 1 = 7, from bit 8 up.
  EXPECT_EQ(framedefs[1].duration, (4 << 16) + (7 << 8));

  M_ResetRandom();
  std::vector<int32_t> shown;
  std::vector<int32_t> randoms;
  for (int32_t tic = 0; tic < 40; tic++) {
    const int32_t before = prndindex;
    P_AnimateTextures();
    // A moved index shows that this tic drew a random number. The hold is worked out again from
    // the table entry at the new index: a byte of 20 gives 20 % 7 + 4 = 10.
    if (prndindex != before) randoms.push_back(rndtable[prndindex] % 7 + 4);
    shown.push_back(Pictures().translation[{1, 5}]);
  }
  // The first tic shows the first frame, for 8 tics; then the second for a
  // random 4..10 tics, then the first again.
  for (int32_t t = 0; t < 8; t++) EXPECT_EQ(shown[t], 5) << t;
  ASSERT_FALSE(randoms.empty());
  const int32_t hold = randoms[0];
  EXPECT_GE(hold, 4);
  EXPECT_LE(hold, 10);
  for (int32_t t = 8; t < 8 + hold; t++) EXPECT_EQ(shown[t], 6) << t;
  // The longest hold is 10, so the highest index read is 18, well inside the 40 recorded tics.
  EXPECT_EQ(shown[8 + hold], 5);
}

TEST_F(AnimDefs, TheLumpIsReadAtStartUp) {
  WriteWad("anims.wad", {{"ANIMDEFS", "flat FLOOR1 pic 1 tics 2 pic 3 tics 2\n"}});
  Mount({"anims.wad"});
  WirePictures();
  P_InitFTAnims();
  ASSERT_EQ(numanimdefs, 1);
  EXPECT_EQ(animdefs[0].kind, 0);
  EXPECT_EQ(framedefs[1].pic, 5);
  P_AnimateTextures();
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ((Pictures().translation[{0, 3}]), 3);
}

TEST_F(AnimDefs, BadDefinitionsWarnOrStopWithTheirTexts) {
  struct Case {
    const char* name;
    std::string text;
    const char* warning;  // part of what is printed, or empty
    const char* fatal;    // the fatal message, or empty
    // Expected counter values after the parse, also when it ended fatally. Frames count as they
    // are read, a definition only once complete, so a lone frame leaves 0 definitions and 1 frame.
    int32_t defs, frames;
  };
  std::string many, longone = "texture WALL1\n";
  // Each definition has two frames, so 128 of them leave 256 frames and the 129th hits the
  // definition limit. The other text puts all its frames into one definition, so the frame limit
  // comes first and no definition is counted.
  for (int32_t i = 0; i < 129; i++) many += "flat FLOOR1 pic 1 tics 1 pic 2 tics 1\n";
  for (int32_t i = 0; i < 513; i++) longone += "pic 1 tics 1\n";
  const Case cases[] = {
      {"a good flat", "flat FLOOR1 pic 1 tics 3 pic 2 tics 3", "", "", 1, 2},
      {"an unknown animation type keeps the kind", "wall FLOOR1 pic 1 tics 3 pic 2 tics 3",
       "P_InitFTAnims(): Unknown animation type: wall\r\n", "", 1, 2},
      {"an unknown texture is skipped", "texture NOPE pic 1 tics 3 pic 2 tics 3", "", "", 0, 0},
      {"names too long to exist are unknown",
       "texture AVERYLONGTEXTURENAME pic 1 tics 3 pic 2 tics 3 flat AVERYLONGFLATNAME pic 1 tics 3 pic 2 tics 3", "", "",
       0, 0},
      {"an unknown flat is skipped", "flat NOPE pic 1 tics 3 pic 2 tics 3\nflat FLOOR1 pic 1 tics 3 pic 2 tics 3", "", "",
       1, 2},
      {"rand 10 9 is refused", "texture WALL1 pic 1 tics 3 pic 2 rand 10 9 pic 3 tics 2",
       "rand 10 9 of \"WALL1\" has its maximum below its minimum, frame ignored (ANIMDEFS)", "", 1, 2},
      {"pic 999 lies outside the textures", "texture WALL1 pic 1 tics 3 pic 999 tics 3 pic 2 tics 3",
       "P_InitFTAnims(): pic 999 of \"WALL1\" lies outside the texture table, frame ignored (ANIMDEFS)", "", 1, 2},
      {"an unknown frame word", "texture WALL1 pic 1 spin pic 2 tics 3 pic 3 tics 1",
       "P_InitFTAnims(): Unknown animation type: spin\r\n", "", 1, 2},
      {"one frame is fatal", "texture WALL1 pic 1 tics 3", "", "P_InitFTAnims(): AnimDef has framecount < 2.", 0, 1},
      {"129 definitions", many, "", "P_InitFTAnims(): too many AnimDefs (128).", 128, 256},
      {"513 frames", longone, "", "P_InitFTAnims(): too many FrameDefs (512).", 0, 512},
  };
  // The counters are not cleared between cases, so the expected numbers also require each parse to
  // start from empty tables.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Take();
    EXPECT_EQ(Parse(c.text), c.fatal);
    const std::string out = Take();
    if (*c.warning != 0) {
      EXPECT_TRUE(Has(out, c.warning)) << out;
    } else {
      EXPECT_FALSE(Has(out, "I_Warning")) << out;
    }
    EXPECT_EQ(numanimdefs, c.defs);
    EXPECT_EQ(numframedefs, c.frames);
  }
  // The refused type keeps the previous kind.
  Parse("texture WALL1 pic 1 tics 1 pic 2 tics 1\nwall WALL1 pic 1 tics 1 pic 2 tics 1");
  // The first definition is a texture, kind 1. Falling back to a flat would give 0 here.
  EXPECT_EQ(animdefs[1].kind, 1);
}

// MUSINFO and the music changer, with the music table of the sound front
// end faked: names get numbers from 1 in the order they are first asked.
std::vector<std::string>& MusicNames() {
  static std::vector<std::string> names;
  return names;
}
std::vector<int32_t>& Started() {
  static std::vector<int32_t> started;
  return started;
}

void WireMusic() {
  MusicNames().clear();
  Started().clear();
  // Asking by this call adds an unknown name, while the find call below only looks and answers -1.
  P_Sound.S_GetMusicNumForName = [](const std::string& name) {
    for (size_t i = 0; i < MusicNames().size(); i++)
      if (MusicNames()[i] == name) return static_cast<int32_t>(i) + 1;
    MusicNames().push_back(name);
    return static_cast<int32_t>(MusicNames().size());
  };
  P_Sound.S_FindMusicNumForName = [](const std::string& name) {
    for (size_t i = 0; i < MusicNames().size(); i++)
      if (MusicNames()[i] == name) return static_cast<int32_t>(i) + 1;
    return -1;
  };
  P_Sound.S_MusicName = [](int32_t n) {
    return n >= 1 && n <= static_cast<int32_t>(MusicNames().size()) ? MusicNames()[n - 1] : std::string();
  };
  // Episode 1, map 1 gives 40 + 0 * 9 + 1 = 41, the number expected at the end of the changer
  // test.
  P_Sound.S_MusicNumForLevel = [](int32_t episode, int32_t map) { return 40 + (episode - 1) * 9 + map; };
  P_Sound.S_ChangeMusic = [](int32_t n, bool looping) {
    EXPECT_TRUE(looping);
    Started().push_back(n);
  };
}

void ClearMusInfo() {
  nummusinfo = 0;
  P_ClearLevelInfo();
}

class MusInfo : public test::TMobjTest {
 protected:
  void SetUp() override {
    test::TMobjTest::SetUp();
    WireMusic();
    P_InitMusInfo();
    // Makes E1M1 the current level, the map whose entry the changer test defines.
    gameepisode = 1;
    gamemap = 1;
  }
  TServiceScope<p_soundservices_t> p_sound_{P_Sound};
  void TearDown() override {
    ClearMusInfo();
    test::TMobjTest::TearDown();
  }
};

TEST_F(MusInfo, MapNamesIdsAndTheirWarnings) {
  struct Case {
    const char* name;
    std::string text;
    const char* warning;
    int32_t entries;
  };
  std::string full;
  // Ids run through the full range 0 to 64, 65 per map, so no pair repeats and replaces another.
  // The last entry, i = 1024, falls on map 1024 / 65 + 1 = 16, the one the warning names.
  for (int32_t i = 0; i < 1025; i++) {
    const int32_t map = i / 65 + 1;
    full += std::string("MAP") + (map < 10 ? "0" : "") + std::to_string(map) + " " + std::to_string(i % 65) + " D_M" +
            std::to_string(i) + "\n";
  }
  // A token before the first map name ends the parse, so the valid entry after it is not stored. A
  // bad id costs only its own entry: after 65 is refused, 64 is still accepted.
  const Case cases[] = {
      {"MAP01 and E1M1", "MAP01\n1 D_RUNNIN\nE1M1 2 D_E1M2\n 3 D_E1M3", "", 3},
      {"a token before any map name", "1 D_RUNNIN\nMAP01 1 D_X",
       "P_InitMusInfo(): Map name expected but token \"1\" found\r\n", 0},
      {"id 65", "MAP01 65 D_X 64 D_Y", "P_InitMusInfo(): Invalid music id \"65\" found, expected number in range [0, 64]\r\n",
       1},
      {"an id that is no number", "MAP01 X D_X", "P_InitMusInfo(): Invalid music id \"X\" found", 0},
      {"the same map and id replace", "MAP01 1 D_A MAP01 1 D_B", "", 1},
      {"a missing music name ends", "MAP01 1", "", 0},
      {"1024 entries at most", full, "P_AddMusInfo(): Too many music entries, music \"D_M1024\" of map \"MAP16\" ignored", 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nummusinfo = 0;
    Take();
    P_ParseMusInfo(c.text);
    const std::string out = Take();
    if (*c.warning != 0) {
      EXPECT_NE(out.find(c.warning), std::string::npos) << out;
    } else {
      EXPECT_EQ(out.find("I_Warning"), std::string::npos) << out;
    }
    EXPECT_EQ(nummusinfo, c.entries);
  }
  nummusinfo = 0;
  P_ParseMusInfo("MAP01\n1 D_RUNNIN\nE1M1 2 D_E1M2\nMAP01 1 D_OTHER");
  // The lookup ignores the case of the map name and finds the later of the two entries for id 1.
  EXPECT_EQ(P_MusInfoFind(1, "map01"), P_Sound.S_GetMusicNumForName("D_OTHER"));
  EXPECT_EQ(P_MusInfoFind(2, "E1M1"), P_Sound.S_GetMusicNumForName("D_E1M2"));
  EXPECT_EQ(P_MusInfoFind(2, "MAP01"), -1);
}

TEST_F(MusInfo, TheChangerWaitsThirtyOneRunsAfterThePlayerCame) {
  P_ParseMusInfo("E1M1 3 D_FOO");
  const int32_t foo = P_Sound.S_GetMusicNumForName("D_FOO");
  mobj_t* changer = Spawn("Clip", 16 * FRACUNIT, 16 * FRACUNIT);
  P_SetMobjCustomParam(changer, "MUSINFOPARAM", 3);
  mobj_t* mo = Spawn("Clip", 32 * FRACUNIT, 32 * FRACUNIT);
  // The console player's object is elsewhere: nothing counts.
  for (int32_t i = 0; i < 40; i++) A_MusicChanger(changer);
  EXPECT_TRUE(Started().empty());
  // The run that finds the player starts the countdown of 30; the music
  // changes 31 runs later.
  players[0].mo = mo;
  // Run 1 finds the player and sets the countdown, and 31 more runs bring the change on run 32.
  for (int32_t run = 1; run <= 32; run++) {
    A_MusicChanger(changer);
    EXPECT_EQ(Started().size(), run < 32 ? 0u : 1u) << run;
  }
  EXPECT_EQ(Started(), std::vector<int32_t>{foo});
  EXPECT_EQ(std::string(P_GetLevelInfo("e1m1")->musicname, 5), "D_FOO");
  for (int32_t i = 0; i < 40; i++) A_MusicChanger(changer);
  EXPECT_EQ(Started().size(), 1u) << "once until the player leaves";
  players[0].mo = nullptr;
  A_MusicChanger(changer);
  // The fallback -5 differs from the expected 0, so an absent parameter cannot pass for a cleared
  // one.
  EXPECT_EQ(P_GetMobjCustomParam(changer, "PLAYERONSECTOR", -5), 0);
  players[0].mo = mo;
  for (int32_t i = 0; i < 32; i++) A_MusicChanger(changer);
  EXPECT_EQ(Started().size(), 2u);

  // A loaded game plays the changed music again.
  Started().clear();
  // The record was just emptied, so the one entry checked next must come from this call.
  P_RestoreLevelMusic();
  EXPECT_EQ(Started(), std::vector<int32_t>{foo});

  // Id 0 is the level's own music.
  Started().clear();
  P_SetMobjCustomParam(changer, "MUSINFOPARAM", 0);
  // One run without the player is needed to arm the changer again; otherwise the rule of one
  // change per visit would hold the new id back.
  players[0].mo = nullptr;
  A_MusicChanger(changer);
  players[0].mo = mo;
  for (int32_t i = 0; i < 32; i++) A_MusicChanger(changer);
  EXPECT_EQ(Started(), std::vector<int32_t>{41});
  // The players array is global and would otherwise keep pointing at an object of this test's
  // level.
  players[0].mo = nullptr;
}

}  // namespace

}  // namespace quarn
