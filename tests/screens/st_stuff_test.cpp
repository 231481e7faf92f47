// The cheats, typed and as console commands, and the play palette flashes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/i_system.h"
#include "base/w_wad.h"
#include "play/p_inter.h"
#include "play_screens_fixture.h"
#include "video/v_video.h"

namespace quarn {
namespace {

using test::PaletteEffects;
using test::ScreensPrinted;

class TCheats : public test::TPlayScreensTest {
 protected:
  player_t& P() { return players[0]; }
};

// Compared as the whole output, line end included, in one test and searched for as a part in
// another, so the wording has to match the console's exactly.
constexpr const char* kRefusal = "You can't specify the command at this time.";

// Runs each row once per form it has, from a fresh play state, and expects the same effect and
// message from both.
TEST_F(TCheats, TypedAndCommandFormsHaveTheSameEffectsAndMessages) {
  struct Case {
    const char* typed;    // nullptr: console only
    const char* command;  // nullptr: typed only
    // An empty function means the row starts from the plain state that SetUp leaves.
    std::function<void(player_t&)> before;
    std::function<bool(const player_t&)> effect;
    const char* message;
  };
  // Toggling cheats have an on row and an off row, the off row setting the flag in before. Most
  // flag checks compare the whole cheats field, so a stray second flag fails them too. fenlaquort
  // and mixtal share CF_NOCLIP, so either one ends what the other began. belvo typed alone
  // completes and gives just the list of powers.
  const Case cases[] = {
      {"qvzex", "god", nullptr, [](const player_t& p) { return (p.cheats & CF_GODMODE) != 0 && p.health == mobjinfo[0].spawnhealth; },
       "Degreelessness Mode On"},
      {"qvzex", "qvzex", [](player_t& p) { p.cheats = CF_GODMODE; },
       [](const player_t& p) { return p.cheats == 0; }, "Degreelessness Mode Off"},
      {"pramo", "givefullammoandkeys",
       nullptr, [](const player_t& p) { return p.cards[0] == 1 && p.cards[5] == 1 && p.ammo[2] == p.ammolimit[2] && p.armor == 200; },
       "Very Happy Ammo Added"},
      {"tulmex", "giveallkeys", nullptr,
       [](const player_t& p) { return p.cards[0] == 1 && p.cards[5] == 1 && p.armor == 0 && p.ammo[0] == 0; },
       "Keys Added"},
      {nullptr, "lowgravity", nullptr, [](const player_t& p) { return p.cheats == CF_LOWGRAVITY; }, "Low Gravity Mode On"},
      {nullptr, "lowgravity", [](player_t& p) { p.cheats = CF_LOWGRAVITY; },
       [](const player_t& p) { return p.cheats == 0; }, "Low Gravity Mode Off"},
      {"fenlaquort", "fenlaquort", nullptr, [](const player_t& p) { return p.cheats == CF_NOCLIP; }, "No Clipping Mode ON"},
      {"mixtal", "mixtal", nullptr, [](const player_t& p) { return p.cheats == CF_NOCLIP; }, "No Clipping Mode ON"},
      {"mixtal", "fenlaquort", [](player_t& p) { p.cheats = CF_NOCLIP; },
       [](const player_t& p) { return p.cheats == 0; }, "No Clipping Mode OFF"},
      {"sawtrax", nullptr, nullptr,
       [](const player_t& p) { return p.weapons[wp_chainsaw] == 1 && p.powers[pw_invulnerability] == 1050; },
       "... doesn't suck - Vorn"},
      {"belvo", nullptr, nullptr, [](const player_t& p) { return p.powers[pw_strength] == 0; },
       "inVuln, Str, Inviso, Rad, Allmap, or Lite-amp"},
  };
  for (const Case& c : cases) {
    for (int32_t form = 0; form < 2; ++form) {
      const char* text = form == 0 ? c.typed : c.command;
      if (text == nullptr) continue;
      // The first form has already changed the player. Without a new state, the command god would
      // switch off the mode that typing qvzex had just switched on.
      TearDown();
      SetUp();
      if (c.before) c.before(P());
      if (form == 0) {
        EXPECT_TRUE(Type(text)) << text;
      } else {
        EXPECT_TRUE(C_ExecuteCmd(text)) << text;
      }
      EXPECT_TRUE(c.effect(P())) << text;
      EXPECT_EQ(P().message, c.message) << text;
    }
  }
}

// For a dead player the command sets PST_REBORN and leaves the god flag clear. The console is
// opened first because SetUp leaves it closed, and the move to CON_CLOSING could not be seen
// otherwise.
TEST_F(TCheats, GodRevivesADeadPlayerInsteadOfToggling) {
  P().playerstate = PST_DEAD;
  consolestate = CON_OPEN;
  C_ExecuteCmd("god");
  EXPECT_EQ(P().playerstate, PST_REBORN);
  EXPECT_EQ(P().cheats, 0);
  EXPECT_EQ(consolestate, CON_CLOSING);
}

TEST_F(TCheats, FullAmmunitionFollowsTheGameMode) {
  for (uint8_t mode : {0, 1, 2}) {
    TearDown();
    SetUp();
    gamemode = mode;
    ASSERT_TRUE(Type("tesku"));
    EXPECT_EQ(P().message, "Ammo (no keys) Added");
    EXPECT_EQ(P().armor, 200);
    EXPECT_EQ(P().armorclass, 2);
    EXPECT_EQ(P().cards[0], 0);
    // Mode 0 gets weapons 0 to 4 and nothing of ammunition type 2; modes 1 and 2 get everything.
    // In mode 0, type 1 is thus filled to 101 while type 2 stays at 0. The mode is cast to int in
    // the messages because a uint8_t would print as a character.
    const int32_t weapons = mode == 0 ? 5 : NUMWEAPONS;
    for (int32_t w = 0; w < NUMWEAPONS; ++w) EXPECT_EQ(P().weapons[w], w < weapons ? 1 : 0) << int(mode) << " " << w;
    for (int32_t a = 0; a < NUMAMMO; ++a)
      EXPECT_EQ(P().ammo[a], mode == 0 && a == 2 ? 0 : P().ammolimit[a]) << int(mode) << " " << a;
  }
}

TEST_F(TCheats, PowerUpsAreGivenAndEnded) {
  // Indexed by power number, so the letters must keep the order of the power constants and there
  // must be one for each power.
  const char letters[] = "vsiral";
  for (int32_t power = 0; power < NUMPOWERS; ++power) {
    const std::string typed = std::string("belvo") + letters[power];
    ASSERT_TRUE(Type(typed));
    EXPECT_NE(P().powers[power], 0) << typed;
    EXPECT_EQ(P().message, "Power-up Toggled");
    ASSERT_TRUE(Type(typed));
    // Typing the sequence again does not clear a power outright: the counter is left at 1, except
    // for pw_strength, which goes to 0. The message is the same in both directions.
    EXPECT_EQ(P().powers[power], power == pw_strength ? 0 : 1) << typed;
  }
}

TEST_F(TCheats, PositionRevealMusicAndLevel) {
  // 0x8000 is half a unit in 16.16 fixed point, so the position is 100.5, -50.5. The message cuts
  // towards zero: -50.5 reads -50, where a plain right shift would give -51. The 5 added to the
  // angle is lost in the same way.
  mo_.x = 100 * FRACUNIT + 0x8000;
  mo_.y = -50 * FRACUNIT - 0x8000;
  mo_.z = 24 * FRACUNIT;
  mo_.angle = ANG90 + 5;
  C_ExecuteCmd("sarbune");
  EXPECT_EQ(P().message, "ang = 90, (x, y, z) = (100, -50, 24)");

  // The command steps am_cheating through 1, 2 and back to 0; the typed form below continues the
  // same cycle at 1.
  for (int32_t want : {1, 2, 0}) {
    C_ExecuteCmd("gorv");
    EXPECT_EQ(am_cheating, want);
  }
  EXPECT_TRUE(Type("gorv"));
  EXPECT_EQ(am_cheating, 1);

  struct Case {
    const char* typed;
    int32_t music;  // -1 none
    const char* message;
  };
  // The accepted numbers fit nine per first digit: 39 gives 2 * 9 + 9 = 27 and 11 gives 1. By that
  // sum 30 would give 18, the same as 29, so a second digit of 0 has to be refused by itself.
  const Case music[] = {{"murk39", 27, "Music Change"},
                        {"murk11", 1, "Music Change"},
                        {"murk41", -1, "IMPOSSIBLE SELECTION"},
                        {"murkaz", -1, "IMPOSSIBLE SELECTION"},
                        {"murk00", -1, "IMPOSSIBLE SELECTION"},
                        {"murk30", -1, "IMPOSSIBLE SELECTION"}};
  for (const Case& c : music) {
    test::MusicPlayed().clear();
    // A refused selection still completes the sequence, so Type returns true and just the message
    // and the empty list tell the cases apart.
    EXPECT_TRUE(Type(c.typed));
    EXPECT_EQ(P().message, c.message) << c.typed;
    if (c.music < 0) {
      EXPECT_TRUE(test::MusicPlayed().empty()) << c.typed;
    } else {
      EXPECT_EQ(test::MusicPlayed(), std::vector<int32_t>{c.music}) << c.typed;
    }
  }

  // Reuses Case with music as a yes or no for the level change. The WAD holds markers for E1M1 and
  // E1M2 alone, so 12 is found and 17 is not.
  const Case level[] = {{"warpo51", 0, "Level specified not found"},
                        {"warpo00", 0, "Level specified not found"},
                        {"warpo99", 0, "Level specified not found"},
                        {"warpo17", 0, "Level specified not found"},
                        {"warpo12", 1, "Changing Level..."}};
  // Three different values, so that a request filled from the wrong variable shows below.
  currentskill = 3;
  racemode = 2;
  gearbox = 1;
  for (const Case& c : level) {
    // Nothing here carries out the action, so it is put back by hand before each row.
    gameaction = ga_nothing;
    EXPECT_TRUE(Type(c.typed));
    EXPECT_EQ(P().message, c.message) << c.typed;
    EXPECT_EQ(gameaction, c.music != 0 ? ga_newgame : ga_nothing) << c.typed;
  }
  EXPECT_EQ(newgamerequest.episode, 1);
  EXPECT_EQ(newgamerequest.map, 2);
  EXPECT_EQ(newgamerequest.skill, 3);
  EXPECT_EQ(newgamerequest.racemode, 2);
  EXPECT_EQ(newgamerequest.gearbox, 1);
}

TEST_F(TCheats, WrongKeysRestartASequenceAndReachTheGame) {
  // A wrong key in the middle, a code above 255 with a matching low byte, a
  // notice sent as a key down: none completes.
  EXPECT_FALSE(Type("qvzqex"));
  // Leaves the sequence one key short. 'x' + 256 is 376, whose low byte is 120, the code of x, so
  // a matcher that cut the code to a byte would complete here.
  EXPECT_FALSE(Type("qvze"));
  EXPECT_FALSE(KeyDown('x' + 256));
  EXPECT_FALSE(KeyDown(AM_MSGENTERED));
  EXPECT_EQ(P().cheats, 0);
  // The wrong key may begin the sequence anew.
  EXPECT_TRUE(Type("qvqvzex"));
  // The second q fails where z is due but counts as a first key, and v, z, e, x then finish. Two
  // completions would have toggled the flag off again.
  EXPECT_EQ(P().cheats, CF_GODMODE);

  // Through the game responder: keys of a sequence still reach the game.
  for (uint8_t& k : gamekeydown) k = 0;
  event_t ev;
  ev.type = ev_keydown;
  ev.data1 = 'q';
  // q is the first key of a sequence, yet the game must still see it as held. The key table is
  // cleared before and after so that no key stays down.
  EXPECT_TRUE(G_HandleEvent(ev));
  EXPECT_EQ(gamekeydown['q'], 1);
  for (uint8_t& k : gamekeydown) k = 0;
}

TEST_F(TCheats, MatcherTakesParametersAsTyped) {
  // Stored through the permutation: 'a', a parameter, 'b'.
  const uint8_t stored[] = {M_PermuteCheatKey('a'), CHEAT_PARAM, M_PermuteCheatKey('b'), CHEAT_END};
  cheatseq_t cheat = M_MakeCheat(stored, sizeof(stored));
  // Code 300 does not fit a byte and must not be taken as the parameter. The run that completes is
  // the last a, Z, b, and params then holds one Z with nothing left over from the earlier tries.
  EXPECT_FALSE(M_CheckCheat(cheat, 'a'));
  EXPECT_FALSE(M_CheckCheat(cheat, 300));
  EXPECT_FALSE(M_CheckCheat(cheat, 'Z'));
  EXPECT_FALSE(M_CheckCheat(cheat, 'a'));
  EXPECT_FALSE(M_CheckCheat(cheat, 'Z'));
  EXPECT_TRUE(M_CheckCheat(cheat, 'b'));
  EXPECT_EQ(cheat.params, "Z");
  // The permutation is one to one.
  bool seen[256] = {};
  for (int32_t k = 0; k < 256; ++k) {
    const uint8_t p = M_PermuteCheatKey(static_cast<uint8_t>(k));
    // 256 keys with no repeated result fill all 256 values, so no two keys can match the same
    // stored byte.
    EXPECT_FALSE(seen[p]) << k;
    seen[p] = true;
  }
}

TEST_F(TCheats, CommandsAreRefusedOutsideALocalLevel) {
  const char* commands[] = {"god", "massacre", "givefullammo", "givefullammoandkeys", "giveallkeys",
                            "lowgravity", "gorv", "fenlaquort", "sarbune"};
  struct Situation {
    const char* name;
    std::function<void()> apply;
  };
  const Situation situations[] = {
      {"title pages", [] { gamestate = GS_DEMOSCREEN; }},
      {"playback", [] { demoplayback = true; }},
      {"network game", [] { netgame = true; }},
      {"no object", [] { players[0].mo = nullptr; }},
  };
  for (const Situation& s : situations) {
    for (const char* command : commands) {
      TearDown();
      SetUp();
      s.apply();
      // Starting up may print as well; with that removed, the comparison below proves that the
      // refusal is printed once and nothing else is.
      ScreensPrinted().clear();
      C_ExecuteCmd(command);
      EXPECT_EQ(ScreensPrinted(), std::string(kRefusal) + "\r\n") << s.name << ": " << command;
      EXPECT_EQ(players[0].cheats, 0) << s.name << ": " << command;
      EXPECT_EQ(players[0].message, "") << s.name << ": " << command;
      EXPECT_EQ(am_cheating, 0) << s.name << ": " << command;
    }
  }
  // Typed sequences do nothing in a network game, the level change included.
  netgame = true;
  // In a network game the handler does not even report a completed sequence, unlike demo
  // recording, where Type returns true and the effect is held back.
  EXPECT_FALSE(Type("qvzex"));
  EXPECT_FALSE(Type("warpo12"));
  EXPECT_EQ(players[0].cheats, 0);
  EXPECT_EQ(gameaction, ga_nothing);
}

TEST_F(TCheats, RecordingADemoRefusesCheatsThatChangeTheGame) {
  demorecording = true;
  ScreensPrinted().clear();
  C_ExecuteCmd("god");
  // The sequences complete, but the keys stay at 0 and no level change is requested.
  EXPECT_TRUE(Type("tulmex"));
  EXPECT_TRUE(Type("warpo12"));
  EXPECT_EQ(P().cheats, 0);
  EXPECT_EQ(P().cards[0], 0);
  EXPECT_EQ(gameaction, ga_nothing);
  EXPECT_TRUE(Has(ScreensPrinted(), kRefusal));
  // The position, the music and the list change nothing that is recorded.
  C_ExecuteCmd("sarbune");
  EXPECT_TRUE(Has(P().message, "ang = "));
  EXPECT_TRUE(Type("murk39"));
  EXPECT_EQ(test::MusicPlayed(), std::vector<int32_t>{27});
  EXPECT_TRUE(Type("belvo"));
  EXPECT_EQ(P().message, "inVuln, Str, Inviso, Rad, Allmap, or Lite-amp");
}

TEST_F(TCheats, PaletteFollowsDamagePickupsAndTheSuit) {
  struct Case {
    int32_t hurt, pickup, strength, radiation;
    int32_t want;
  };
  // The results fit one step per eight counts, rounded up. Damage 8 is step 1, palette 2; 9 is
  // step 2, palette 3; 60 would be step 8 but stops at palette 8. Pickups start at 10 and stop at
  // 12. Damage wins when both are set. The suit gives 13 above 128 and at 8, but not at exactly
  // 128.
  const Case cases[] = {
      {1, 0, 0, 0, 2},   {8, 0, 0, 0, 2},    {9, 0, 0, 0, 3},   {60, 0, 0, 0, 8},  {0, 0, 64, 0, 3},
      {0, 1, 0, 0, 10},  {0, 40, 0, 0, 12},  {5, 40, 0, 0, 2},  {0, 0, 0, 129, 13}, {0, 0, 0, 128, 0},
      {0, 0, 0, 8, 13},  {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    player_t p;
    p.hurtcount = c.hurt;
    p.pickupcount = c.pickup;
    p.powers[pw_strength] = c.strength;
    p.powers[pw_ironfeet] = c.radiation;
    EXPECT_EQ(ST_PaletteFor(p), c.want) << c.hurt << " " << c.pickup << " " << c.strength << " " << c.radiation;
  }

  // Applied when it changes: the scene's effect and the layer's palette p.
  usegamma = 0;
  // Damage 9 selects palette 3, whose bytes are 31. The second ST_Draw finds the same palette and
  // must not call the hook again, hence a single entry in the list.
  P().hurtcount = 9;
  ST_Draw();
  ST_Draw();
  EXPECT_EQ(PaletteEffects(), std::vector<int32_t>{3});
  EXPECT_EQ(st_palette, 3);
  EXPECT_EQ(V_Palette32[5] & 0xFFFFFFu, V_GammaTable[0][31] * 0x010101u);
  // The level start goes back to palette 0.
  P().hurtcount = 0;
  ST_StartLevel();
  EXPECT_EQ(st_palette, 0);
  EXPECT_EQ(V_Palette32[5] & 0xFFFFFFu, V_GammaTable[0][1] * 0x010101u);
}

TEST_F(TCheats, ShortPlayPalFallsBackToPaletteZeroWithOneWarning) {
  TearDown();
  Start(test::TestPlayPal(1));
  usegamma = 0;
  // Cleared after Start, so just the warnings from drawing are counted.
  ScreensPrinted().clear();
  P().hurtcount = 9;
  ST_Draw();
  P().pickupcount = 1;
  P().hurtcount = 0;
  ST_Draw();
  // The scene's effect still gets the wanted numbers 3 and 10; the fallback touches just the
  // layer's colours, which stay at palette 0, byte 1.
  EXPECT_EQ(PaletteEffects(), (std::vector<int32_t>{3, 10}));
  EXPECT_EQ(V_Palette32[5] & 0xFFFFFFu, V_GammaTable[0][1] * 0x010101u);
  size_t warnings = 0;
  for (size_t at = ScreensPrinted().find("PLAYPAL"); at != std::string::npos;
       at = ScreensPrinted().find("PLAYPAL", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 1u) << ScreensPrinted();
}

// SetUp has already started a state, so it is taken down first. After the throw, Stop clears the
// half-built state, and the last Start gives TearDown a complete one to close.
TEST_F(TCheats, MissingPlayPalIsFatalAtStartUp) {
  TearDown();
  EXPECT_THROW(Start(""), TFatalError);
  Stop();
  Start(test::TestPlayPal(14));
}

}  // namespace
}  // namespace quarn
