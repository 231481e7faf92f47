/*
 * Checks what happens when things meet: a player touching items, damage with armour, thrust and
 * pain, monsters turning on an attacker, and deaths with their counts, drops and script events.
 * The fixture builds one player by hand in slot 0 and links it with its object, and the tests then
 * call the play routines directly. Results are read from the player, the object, the recorded
 * sounds and the captured text. G_PlayerReborn gives a fresh player between cases, after which the
 * link to the object has to be set again. Health lives in both the player and the object, so many
 * cases set both.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/c_cmds.h"
#include "base/i_system.h"
#include "mobj_fixture.h"
#include "opengl/r_main.h"
#include "play/p_inter.h"
#include "play/p_pspr.h"
#include "play/p_setup.h"
#include "play/p_services.h"
#include "support/service_scope.h"

namespace quarn {

namespace {

constexpr fixed_t U = FRACUNIT;
// Sound numbers as the fixture records them, compared with the output of SoundNumbers.
constexpr int32_t ITEMUP = 32, WPNUP = 33, GETPOW = 93;

// Grunt has PainChance 0, so no random pain disturbs the state checks, and its Spawn and See
// frames last for ever and run no action, so it stays where a test puts it. Loner and Feather
// inherit all this and change one property each: one keeps out of infighting, the other has no
// mass.
constexpr const char* kActors =
    "ACTOR Grunt 3300\n"
    "{\n"
    "  Health 60\n"
    "  Radius 20\n"
    "  Height 56\n"
    "  Mass 100\n"
    "  PainChance 0\n"
    "  +SHOOTABLE\n"
    "  +SOLID\n"
    "  +COUNTKILL\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    TNT1 A -1\n"
    "    Stop\n"
    "  See:\n"
    "    TNT1 B -1\n"
    "    Stop\n"
    "  Death:\n"
    "    TNT1 C 6\n"
    "    TNT1 D -1\n"
    "    Stop\n"
    "  XDeath:\n"
    "    TNT1 E 6\n"
    "    TNT1 F -1\n"
    "    Stop\n"
    "  }\n"
    "}\n"
    "ACTOR Loner : Grunt 3301\n"
    "{\n"
    "  +DONTINFIGHTMONSTERS\n"
    "}\n"
    "ACTOR Feather : Grunt 3302\n"
    "{\n"
    "  Mass 0\n"
    "}\n";

// The three service scopes are members, so they are built before SetUp writes to the service
// tables and destroyed after TearDown. New tests that replace an entry in another table need a
// scope for it too.
class Interaction : public test::TMobjTest {
 protected:
  void SetUp() override {
    test::TMobjTest::SetUp();
    Actordef(kActors);
    // Message numbers count from DT_GOTARMOR, so the stub turns them into the real text and tests
    // can compare whole sentences.
    P_FrontEnd.P_PickupText = [](int32_t msg) { return dtexts[DT_GOTARMOR + msg]; };
    P_Renderer.R_PointToAngle2 = R_PointToAngle2;
    demoversion = 0;
    // The player must be reborn before the object is linked, because the object's health is copied
    // from it. Sounds and text are emptied last, so a test sees only what it caused itself.
    G_PlayerReborn(0);
    playeringame[0] = true;
    mo_ = P_CreateMobj(0, 0, ONFLOORZ, MT_PLAYER, nullptr);
    mo_->player = &players[0];
    mo_->health = players[0].health;
    players[0].mo = mo_;
    p_ = &players[0];
    Sounds().clear();
    Take();
  }
  TServiceScope<p_frontendservices_t> p_frontend_{P_FrontEnd};
  TServiceScope<p_rendererservices_t> p_renderer_{P_Renderer};
  TServiceScope<p_scriptservices_t> p_scripts_{P_Scripts};
  // The demo version changes how some rules work, so it must not stay set for the next test.
  void TearDown() override {
    demoplayback = false;
    demoversion = 0;
    test::TMobjTest::TearDown();
  }
  // An item of the sprite beside the player.
  mobj_t* Item(int32_t sprite, uint32_t flags = 0) {
    // The type is the same for every item, since the touch routine chooses the gift by sprite. The
    // flags are assigned, not added, so the type's own flags do not survive.
    mobj_t* it = P_CreateMobj(0, 0, ONFLOORZ, MT_CLIP, nullptr);
    it->sprite = sprite;
    it->flags = MF_SPECIAL | flags;
    return it;
  }
  // Touches the item; true when it was taken (removed).
  bool Touch(mobj_t* item) {
    P_TouchSpecialThing(item, mo_);
    return P_MobjRemoved(item);
  }
  std::vector<int32_t> SoundNumbers() {
    std::vector<int32_t> s;
    for (const test::soundstart_t& e : Sounds()) s.push_back(e.sound);
    return s;
  }
  static std::string Text(int32_t msg) { return dtexts[DT_GOTARMOR + msg]; }

  mobj_t* mo_ = nullptr;
  player_t* p_ = nullptr;
};

// Every sprite of the pick-up table, taken by a fresh player (health 100,
// 50 bullets, fist and pistol, no armour).
TEST_F(Interaction, EverySpriteOfThePickupTableGivesItsGiftMessageAndSound) {
  // The gift function looks at the player after the touch and returns whether the expected state
  // was reached.
  struct Case {
    int32_t sprite;
    uint32_t flags;
    const char* message;
    int32_t sound;
    std::function<bool(const player_t&)> gift;
  };
  // Amounts add to the starting 50 bullets: a clip gives 10, a dropped one 5, a chaingun two clips
  // for 70 and a dropped one a single clip for 60. The MEGA row is an item that is taken with its
  // sound but with no message, health or armour.
  const Case cases[] = {
      {SPR_ARM1, 0, "Picked up the armor.", ITEMUP, [](const player_t& p) { return p.armor == 100 && p.armorclass == 1; }},
      {SPR_ARM2, 0, "Picked up the MegaArmor!", ITEMUP, [](const player_t& p) { return p.armor == 200 && p.armorclass == 2; }},
      {SPR_BON1, 0, "Picked up a health bonus.", ITEMUP, [](const player_t& p) { return p.health == 101 && p.mo->health == 101; }},
      {SPR_BON2, 0, "Picked up an armor bonus.", ITEMUP, [](const player_t& p) { return p.armor == 1 && p.armorclass == 1; }},
      {SPR_BKEY, 0, "Picked up a blue keycard.", ITEMUP, [](const player_t& p) { return p.cards[it_bluecard] == 1; }},
      {SPR_YKEY, 0, "Picked up a yellow keycard.", ITEMUP, [](const player_t& p) { return p.cards[it_yellowcard] == 1; }},
      {SPR_RKEY, 0, "Picked up a red keycard.", ITEMUP, [](const player_t& p) { return p.cards[it_redcard] == 1; }},
      {SPR_BSKU, 0, "Picked up a blue skull key.", ITEMUP, [](const player_t& p) { return p.cards[it_blueskull] == 1; }},
      {SPR_YSKU, 0, "Picked up a yellow skull key.", ITEMUP, [](const player_t& p) { return p.cards[it_yellowskull] == 1; }},
      {SPR_RSKU, 0, "Picked up a red skull key.", ITEMUP, [](const player_t& p) { return p.cards[it_redskull] == 1; }},
      {SPR_SOUL, 0, "Supercharge!", GETPOW, [](const player_t& p) { return p.health == 200; }},
      {SPR_PINV, 0, "Invulnerability!", GETPOW, [](const player_t& p) { return p.powers[pw_invulnerability] == 1050; }},
      {SPR_PSTR, 0, "Berserk!", GETPOW, [](const player_t& p) { return p.powers[pw_strength] == 1 && p.nextweapon == wp_fist; }},
      {SPR_PINS, 0, "Partial Invisibility", GETPOW, [](const player_t& p) { return p.powers[pw_invisibility] == 2100 && (p.mo->flags & MF_SHADOW) != 0; }},
      {SPR_MEGA, 0, "", ITEMUP, [](const player_t& p) { return p.health == 100 && p.armor == 0; }},
      {SPR_SUIT, 0, "Radiation Shielding Suit", GETPOW, [](const player_t& p) { return p.powers[pw_ironfeet] == 2100; }},
      {SPR_PMAP, 0, "Computer Area Map", GETPOW, [](const player_t& p) { return p.powers[pw_allmap] == 1; }},
      {SPR_PVIS, 0, "Light Amplification Visor", GETPOW, [](const player_t& p) { return p.powers[pw_infrared] == 4200; }},
      {SPR_CLIP, 0, "Picked up a clip.", ITEMUP, [](const player_t& p) { return p.ammo[am_clip] == 60; }},
      {SPR_CLIP, MF_DROPPED, "Picked up a clip.", ITEMUP, [](const player_t& p) { return p.ammo[am_clip] == 55; }},
      {SPR_AMMO, 0, "Picked up a box of bullets.", ITEMUP, [](const player_t& p) { return p.ammo[am_clip] == 100; }},
      {SPR_ROCK, 0, "Picked up a rocket.", ITEMUP, [](const player_t& p) { return p.ammo[am_misl] == 1; }},
      {SPR_BROK, 0, "Picked up a box of rockets.", ITEMUP, [](const player_t& p) { return p.ammo[am_misl] == 5; }},
      {SPR_CELL, 0, "Picked up an energy cell.", ITEMUP, [](const player_t& p) { return p.ammo[am_cell] == 20; }},
      {SPR_CELP, 0, "Picked up an energy cell pack.", ITEMUP, [](const player_t& p) { return p.ammo[am_cell] == 100; }},
      {SPR_SHEL, 0, "Picked up 4 shotgun shells.", ITEMUP, [](const player_t& p) { return p.ammo[am_shell] == 4; }},
      {SPR_SBOX, 0, "Picked up a box of shotgun shells.", ITEMUP, [](const player_t& p) { return p.ammo[am_shell] == 20; }},
      {SPR_BPAK, 0, "Picked up a backpack full of ammo!", ITEMUP, [](const player_t& p) {
         // The backpack doubles the limits and adds one clip of each kind: 50 + 10 = 60 bullets, 4
         // shells, 20 cells and 1 rocket.
         return p.backpack == 1 && p.ammolimit[am_clip] == 400 && p.ammolimit[am_cell] == 600 && p.ammo[am_clip] == 60 &&
                p.ammo[am_shell] == 4 && p.ammo[am_cell] == 20 && p.ammo[am_misl] == 1;
       }},
      {SPR_BFUG, 0, "You got the BFG9000!  Oh, yes.", WPNUP, [](const player_t& p) { return p.weapons[wp_bfg] == 1 && p.ammo[am_cell] == 40 && p.nextweapon == wp_bfg; }},
      {SPR_MGUN, 0, "You got the chaingun!", WPNUP, [](const player_t& p) { return p.weapons[wp_chaingun] == 1 && p.ammo[am_clip] == 70; }},
      {SPR_MGUN, MF_DROPPED, "You got the chaingun!", WPNUP, [](const player_t& p) { return p.weapons[wp_chaingun] == 1 && p.ammo[am_clip] == 60; }},
      {SPR_CSAW, 0, "A chainsaw!  Find some meat!", WPNUP, [](const player_t& p) { return p.weapons[wp_chainsaw] == 1 && p.nextweapon == wp_chainsaw; }},
      {SPR_LAUN, 0, "You got the rocket launcher!", WPNUP, [](const player_t& p) { return p.weapons[wp_missile] == 1 && p.ammo[am_misl] == 2; }},
      {SPR_PLAS, 0, "You got the plasma gun!", WPNUP, [](const player_t& p) { return p.weapons[wp_plasma] == 1 && p.ammo[am_cell] == 40; }},
      {SPR_SHOT, 0, "You got the shotgun!", WPNUP, [](const player_t& p) { return p.weapons[wp_shotgun] == 1 && p.ammo[am_shell] == 8; }},
      {SPR_SHOT, MF_DROPPED, "You got the shotgun!", WPNUP, [](const player_t& p) { return p.weapons[wp_shotgun] == 1 && p.ammo[am_shell] == 4; }},
      {SPR_SGN2, 0, "You got the super shotgun!", WPNUP, [](const player_t& p) { return p.weapons[wp_supershotgun] == 1 && p.ammo[am_shell] == 8; }},
  };
  for (const Case& c : cases) {
    const std::string name = Info_SpriteNameText(spritenames[c.sprite]) + ((c.flags & MF_DROPPED) != 0 ? " dropped" : "");
    SCOPED_TRACE(name);
    // Each row needs a fresh player, or earlier armour, ammunition and keys would change the gift.
    // The object is not renewed by this, so its health is copied again and the shadow flag left by
    // the invisibility row is cleared.
    G_PlayerReborn(0);
    p_->items = 0;
    p_->mo = mo_;
    mo_->health = p_->health;
    mo_->flags &= ~MF_SHADOW;
    Sounds().clear();
    // With MF_COUNTITEM set the taking must raise the item count from 0 to 1, whatever the gift.
    mobj_t* item = Item(c.sprite, c.flags | MF_COUNTITEM);
    ASSERT_TRUE(Touch(item));
    EXPECT_EQ(p_->message, c.message);
    EXPECT_EQ(SoundNumbers(), std::vector<int32_t>{c.sound});
    EXPECT_TRUE(c.gift(*p_));
    EXPECT_EQ(p_->items, 1);
    const bool key = c.sprite == SPR_BKEY || c.sprite == SPR_YKEY || c.sprite == SPR_RKEY || c.sprite == SPR_BSKU ||
                     c.sprite == SPR_YSKU || c.sprite == SPR_RSKU;
    // A key sets the flash to 6 before the pick-up adds its 6.
    EXPECT_EQ(p_->pickupcount, key ? 12 : 6);
  }
}

TEST_F(Interaction, GiftsThatGiveNothingLeaveTheItem) {
  struct Case {
    const char* name;
    int32_t sprite;
    std::function<void(player_t&)> setup;
  };
  // Each setup puts the player at the point where the gift would add nothing. The stimpack and
  // medikit rows need none, since a reborn player already has full health.
  const Case cases[] = {
      {"armour no better", SPR_ARM1, [](player_t& p) { p.armor = 150; p.armorclass = 2; }},
      {"blue armour at 200", SPR_ARM2, [](player_t& p) { p.armor = 200; }},
      {"stimpack at full health", SPR_STIM, [](player_t&) {}},
      {"medikit at full health", SPR_MEDI, [](player_t&) {}},
      {"bullets at the limit", SPR_CLIP, [](player_t& p) { p.ammo[am_clip] = 200; }},
      {"second map", SPR_PMAP, [](player_t& p) { p.powers[pw_allmap] = 1; }},
      {"owned shotgun, shells full", SPR_SHOT, [](player_t& p) { p.weapons[wp_shotgun] = 1; p.ammo[am_shell] = 50; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    G_PlayerReborn(0);
    p_->mo = mo_;
    c.setup(*p_);
    Sounds().clear();
    mobj_t* item = Item(c.sprite);
    EXPECT_FALSE(Touch(item));
    EXPECT_EQ(p_->message, "");
    EXPECT_TRUE(Sounds().empty());
    EXPECT_EQ(p_->pickupcount, 0);
    // The refused item still lies on the player's spot and has to be removed by hand.
    RemoveSelf(item);
  }
}

TEST_F(Interaction, ReachDeadTouchersAndUnknownSprites) {
  mobj_t* high = Item(SPR_STIM);
  p_->health = mo_->health = 50;
  // One fixed-point unit above the player's top is out of reach. Below, the limit is 8 units: one
  // unit further fails, while exactly 8 still counts, as the last touch of this item shows.
  high->z = mo_->z + mo_->height + 1;
  EXPECT_FALSE(Touch(high));
  high->z = mo_->z - 8 * U - 1;
  EXPECT_FALSE(Touch(high));
  high->z = mo_->z - 8 * U;
  // Only the object's health is set to 0 while the player's stays at 50, so it is the object's
  // copy that refuses the touch. The height is now within reach and cannot be the reason.
  mo_->health = 0;
  EXPECT_FALSE(Touch(high));
  mo_->health = 50;
  mobj_t* monster = Spawn("Grunt");
  // Called directly because Touch always uses the player's object. A toucher without a player gets
  // nothing and the item stays.
  P_TouchSpecialThing(high, monster);
  EXPECT_FALSE(P_MobjRemoved(high));
  EXPECT_TRUE(Touch(high));
  // The stimpack adds 10 to the 50 set above.
  EXPECT_EQ(p_->health, 60);

  mobj_t* odd = Item(SPR_TRPR);
  try {
    Touch(odd);
    ADD_FAILURE() << "no fatal error";
  } catch (const TFatalError& e) {
    EXPECT_EQ(e.Message(), "P_TouchSpecialThing(): Unknown gettable thing");
  }
}

TEST_F(Interaction, TheMedikitMessageFollowsTheVersion) {
  struct Case {
    int32_t version;
    int32_t health;
    const char* message;
  };
  // From version 204 on the health before the medikit is compared with 25, so 24 gets the urgent
  // text and 25 does not. Version 203 compares the health after the gift: 20 + 25 = 45 is too
  // much, but -1 + 25 = 24 is below 25.
  const Case cases[] = {
      {205, 20, "Picked up a medikit that you REALLY need!"},
      {203, 20, "Picked up a medikit."},  // 45 after it is not below 25
      {205, 25, "Picked up a medikit."},
      {203, -1, "Picked up a medikit that you REALLY need!"},  // 24 after it
      {204, 24, "Picked up a medikit that you REALLY need!"},
  };
  for (const Case& c : cases) {
    // Version 205 runs as normal play with no demo version. The older ones have to pass as demo
    // playback to get their own rule.
    demoplayback = c.version != 205;
    demoversion = c.version != 205 ? c.version : 0;
    // Only the player's copy is set. The object stays alive, so even the row with health -1 is not
    // refused as a dead toucher.
    p_->health = c.health;
    EXPECT_TRUE(Touch(Item(SPR_MEDI)));
    EXPECT_EQ(p_->message, c.message) << c.version << " at " << c.health;
    EXPECT_EQ(p_->health, c.health + 25);
  }
}

TEST_F(Interaction, ShellsBabyAmmoAndWeaponProposals) {
  // The shells message follows what was gained.
  struct Shells {
    int32_t before;
    const char* message;
  };
  // The limit is 50 shells, so 49 leaves room for 1 and 47 for 3. The text must give the number
  // really added, not the 4 in the item.
  const Shells shells[] = {{0, "Picked up 4 shotgun shells."}, {49, "Picked up a shotgun shell."}, {47, "Picked up 3 shotgun shells."}};
  for (const Shells& s : shells) {
    p_->ammo[am_shell] = s.before;
    p_->message.clear();
    EXPECT_TRUE(Touch(Item(SPR_SHEL)));
    EXPECT_EQ(p_->message, s.message);
  }

  // A dropped clip gives half a clip, doubled at the easiest skill.
  currentskill = sk_baby;
  G_PlayerReborn(0);
  p_->ammo[am_clip] = 0;
  // An amount of 0 asks for half a clip: 5 bullets, which the easiest skill doubles to 10.
  EXPECT_TRUE(P_GiveAmmo(p_, am_clip, 0));
  EXPECT_EQ(p_->ammo[am_clip], 10);
  currentskill = sk_medium;
  G_PlayerReborn(0);
  p_->ammo[am_clip] = 0;
  EXPECT_TRUE(P_GiveAmmo(p_, am_clip, 0));
  EXPECT_EQ(p_->ammo[am_clip], 5);

  // The first ammunition of a kind proposes a weapon.
  struct Proposal {
    int32_t ready;
    int32_t owned;
    int32_t ammo;
    int32_t want;
  };
  // An owned value of -1 adds no weapon, so bullets with the fist up fall back on the pistol.
  // Shells and cells make a proposal when the fist or pistol is in hand, which is why the chaingun
  // stays. Rockets do so only from the fist, so the pistol row expects no change.
  const Proposal proposals[] = {
      {wp_fist, wp_chaingun, am_clip, wp_chaingun}, {wp_fist, -1, am_clip, wp_pistol},
      {wp_pistol, wp_shotgun, am_shell, wp_shotgun}, {wp_chaingun, wp_shotgun, am_shell, wp_nochange},
      {wp_pistol, wp_plasma, am_cell, wp_plasma},   {wp_fist, wp_missile, am_misl, wp_missile},
      {wp_pistol, wp_missile, am_misl, wp_nochange},
  };
  for (const Proposal& c : proposals) {
    G_PlayerReborn(0);
    // A proposal is made only when the player had none of that ammunition. The reborn player's 50
    // bullets would stop the clip rows.
    p_->ammo[am_clip] = 0;
    p_->weapon = static_cast<uint8_t>(c.ready);
    p_->nextweapon = wp_nochange;
    if (c.owned >= 0) p_->weapons[c.owned] = 1;
    P_GiveAmmo(p_, c.ammo, 1);
    EXPECT_EQ(p_->nextweapon, c.want) << c.ready << " " << c.ammo;
  }
  // A weapon without ammunition is a normal case and returns false, while a number outside the
  // table is a fatal error.
  EXPECT_FALSE(P_GiveAmmo(p_, am_noammo, 1));
  try {
    P_GiveAmmo(p_, 7, 1);
    ADD_FAILURE() << "no fatal error";
  } catch (const TFatalError& e) {
    EXPECT_EQ(e.Message(), "P_GiveAmmo(): bad type 7");
  }
}

TEST_F(Interaction, NetworkGamesLeaveWeaponsAndKeys) {
  netgame = true;
  deathmatch = 0;
  mobj_t* gun = Item(SPR_SHOT);
  // The gun gives its weapon, shells, flash and sound but stays for the other players, so Touch
  // returns false.
  EXPECT_FALSE(Touch(gun));
  EXPECT_EQ(p_->weapons[wp_shotgun], 1);
  EXPECT_EQ(p_->ammo[am_shell], 8);  // 2 clips in cooperative play
  EXPECT_EQ(p_->pickupcount, 6);
  EXPECT_EQ(SoundNumbers(), std::vector<int32_t>{WPNUP});
  EXPECT_FALSE(Touch(gun));  // owned: nothing more
  mobj_t* key = Item(SPR_RKEY);
  EXPECT_FALSE(Touch(key));
  EXPECT_EQ(p_->cards[it_redcard], 1);
  EXPECT_EQ(p_->message, "Picked up a red keycard.");
  deathmatch = 2;
  EXPECT_TRUE(Touch(Item(SPR_PLAS)));  // deathmatch 2 takes them
  // These globals do not belong to the player, so G_PlayerReborn would not put them back.
  netgame = false;
  deathmatch = 0;
}

TEST_F(Interaction, PlayerDamageArmourSkillSectorAndGod) {
  struct Case {
    const char* name;
    int32_t armorclass, armor;
    uint8_t skill;
    int16_t special;
    int32_t cheats;
    int32_t damage;
    int32_t health, armorleft, classleft;
  };
  // Shares are rounded down. Green armour saves 9 / 3 = 3, leaving 6 for health: 94 and 97. Blue
  // saves 9 / 2 = 4, leaving 5: 95 and 196. With 2 points left the armour can save only 2, so 7
  // get through and the class drops to 0. The easiest skill halves 9 to 4 before health is
  // touched.
  const Case cases[] = {
      {"green armour takes a third", 1, 100, sk_medium, 0, 0, 9, 94, 97, 1},
      {"blue armour takes half", 2, 200, sk_medium, 0, 0, 9, 95, 196, 2},
      {"armour runs out", 1, 2, sk_medium, 0, 0, 9, 93, 0, 0},
      {"half at the easiest skill", 0, 0, sk_baby, 0, 0, 9, 96, 0, 0},
      {"sector 11 keeps the player alive", 0, 0, sk_medium, 11, 0, 150, 1, 0, 0},
      {"god mode ignores ordinary damage", 0, 0, sk_medium, 0, CF_GODMODE, 999, 100, 0, 0},
      {"god mode does not stop 1000", 0, 0, sk_medium, 0, CF_GODMODE, 1000, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    G_PlayerReborn(0);
    p_->mo = mo_;
    mo_->health = 100;
    mo_->flags |= MF_SHOOTABLE;
    // An earlier case may have left the object in a pain state, so each one starts again from the
    // spawn state.
    P_SetMobjState(mo_, mo_->info->spawnstate);
    p_->armorclass = c.armorclass;
    p_->armor = c.armor;
    p_->cheats = c.cheats;
    currentskill = c.skill;
    sectors[0].special = c.special;
    P_DamageMobj(mo_, nullptr, nullptr, c.damage);
    EXPECT_EQ(p_->health, c.health);
    // The player's health stops at 0 but the object's may go below it, so values under 0 are
    // folded before comparing.
    EXPECT_EQ(mo_->health <= 0 ? 0 : mo_->health, c.health);
    EXPECT_EQ(p_->armor, c.armorleft);
    EXPECT_EQ(p_->armorclass, c.classleft);
    if (c.health < 100) {
      // The red flash equals the health lost, at most 100, and the shake is ten times that: 6
      // points lost give 60.
      EXPECT_EQ(p_->hurtcount, std::min(100, 100 - c.health));
      EXPECT_EQ(p_->hurtshake, p_->hurtcount * 10);
    }
  }
  sectors[0].special = 0;
  currentskill = sk_medium;
}

TEST_F(Interaction, ThrustFromTheInflictor) {
  mobj_t* target = Spawn("Grunt", 64 * U, 0);
  mobj_t* shot = Spawn("Grunt", 0, 0);
  // The inflictor is 64 units to the west, so the push goes east. Ten points out of 60 leave the
  // target alive, which keeps death out of this check.
  P_DamageMobj(target, shot, shot, 10);
  // 10 x 819200 / 100 along the angle from the inflictor.
  const int32_t fine = static_cast<int32_t>(R_PointToAngle2(0, 0, 64 * U, 0) >> ANGLETOFINESHIFT);
  EXPECT_EQ(target->momx, FixedMulInt(81920, FineCosineTable[fine]));
  EXPECT_EQ(target->momy, FixedMulInt(81920, FineSineTable[fine]));
  // A zero mass warns under -devparm and gives no thrust.
  devparm = true;
  // Mass is the divisor of the thrust, so a mass of 0 has to be caught before the division. The
  // hit still counts; only the push is missing.
  mobj_t* feather = Spawn("Feather", 64 * U, 0);
  P_DamageMobj(feather, shot, nullptr, 10);
  EXPECT_EQ(feather->momx, 0);
  std::string out = Take();
  EXPECT_NE(out.find("P_DamageMobj(): Target (FEATHER) mass is zero"), std::string::npos) << out;
  // Damage to what cannot be shot only warns.
  mobj_t* item = Item(SPR_CLIP);
  P_DamageMobj(item, nullptr, nullptr, 10);
  out = Take();
  EXPECT_NE(out.find("P_DamageMobj(): Trying to damage unshootable mobj \"" + std::string(item->info->name) + "\"\r\n"), std::string::npos) << out;
  devparm = false;
  // The product wraps in 32 bits: 3000 x 819200 is taken modulo 2^32.
  mobj_t* heavy = Spawn("Grunt", 64 * U, 0);
  // Enough health to live through 3000 points, so that only the thrust is tested.
  heavy->health = 100000;
  P_DamageMobj(heavy, shot, nullptr, 3000);
  // 3000 x 819200 = 2457600000 is above the signed 32-bit range and wraps to -1837367296, and
  // dividing by 100 gives -18373672: the push turns towards the inflictor. The product is taken
  // unsigned because signed overflow is undefined in C++.
  EXPECT_EQ(heavy->momx, FixedMulInt(static_cast<int32_t>(3000u * 819200u) / 100, FineCosineTable[fine]));
}

TEST_F(Interaction, PainByChanceButNotWhileFlying) {
  mobj_t* hurt = Spawn("Grunt");
  // A draw is at most 255, so 256 makes pain certain. The info record is shared by all Grunts, so
  // the flying one below has the same chance and only its flag can prevent the pain. For the same
  // reason both fields are put back at the end.
  hurt->info->painchance = 256;
  // Grunt has no pain label, so another of its states stands in, one that it could not be in by
  // chance.
  hurt->info->painstate = Label("Grunt", "XDeath");
  P_DamageMobj(hurt, nullptr, nullptr, 1);
  EXPECT_NE(hurt->flags & MF_JUSTHIT, 0u);
  EXPECT_EQ(StateOf(hurt), Label("Grunt", "XDeath"));
  mobj_t* flying = Spawn("Grunt");
  flying->flags |= MF_SKULLFLY;
  flying->momx = flying->momy = flying->momz = U;
  P_DamageMobj(flying, nullptr, nullptr, 1);
  EXPECT_EQ(flying->flags & MF_JUSTHIT, 0u);
  // The OR of the three momenta is 0 only if each of them is 0.
  EXPECT_EQ(flying->momx | flying->momy | flying->momz, 0) << "a flying skull stops";
  hurt->info->painchance = 0;
  hurt->info->painstate = 0;
}

TEST_F(Interaction, RetaliationAndTargetLock) {
  mobj_t* victim = Spawn("Grunt");
  mobj_t* first = Spawn("Grunt", 100 * U, 0);
  mobj_t* second = Spawn("Grunt", 200 * U, 0);
  // A value other than 0, so that the check below shows the hit cleared the delay and the victim
  // can answer at once.
  victim->reactiontime = 8;
  P_DamageMobj(victim, nullptr, first, 1);
  EXPECT_EQ(victim->target, first);
  // While this count is above 0 another attacker does not become the target.
  EXPECT_EQ(victim->targetlock, 100);
  EXPECT_EQ(victim->reactiontime, 0);
  EXPECT_EQ(StateOf(victim), Label("Grunt", "See"));
  // The lock holds the first attacker.
  P_DamageMobj(victim, nullptr, second, 1);
  EXPECT_EQ(victim->target, first);
  // Ends the lock by hand instead of running 100 tics; the same attacker that was refused before
  // is now accepted.
  victim->targetlock = 0;
  P_DamageMobj(victim, nullptr, second, 1);
  EXPECT_EQ(victim->target, second);
  // Hurting itself, or a monster that keeps out of fights, turns nothing.
  mobj_t* self = Spawn("Grunt");
  P_DamageMobj(self, nullptr, self, 1);
  EXPECT_EQ(self->target, nullptr);
  mobj_t* loner = Spawn("Loner");
  P_DamageMobj(loner, nullptr, first, 1);
  EXPECT_EQ(loner->target, nullptr);
  // Without a target the victim must not go to its See state either.
  EXPECT_EQ(StateOf(loner), Label("Loner", "Spawn"));
}

TEST_F(Interaction, TheKillRoutineCountsDropsAndRaisesTheEventsInOrder) {
  // Static, because the services are plain function pointers and a lambda with captures would not
  // convert to one. It outlives a single run of the test, so it is cleared first.
  static std::vector<std::string> events;
  events.clear();
  P_Scripts.PS_EventPlayerDied = [](int32_t slot, mobj_t* killer) {
    events.push_back("player " + std::to_string(slot) + (killer != nullptr ? " by someone" : " alone"));
  };
  P_Scripts.PS_EventActorDied = [](mobj_t* victim, mobj_t* killer) {
    events.push_back(std::string("actor ") + (victim->player != nullptr ? "player" : "monster") +
                     (killer != nullptr ? " by someone" : " alone"));
  };

  // A monster killed by the player: a kill, its death state, no player event.
  mobj_t* grunt = Spawn("Grunt", 64 * U, 0);
  // Exactly the full health, leaving 0, which is an ordinary death.
  P_DamageMobj(grunt, nullptr, mo_, 60);
  EXPECT_EQ(p_->kills, 1);
  EXPECT_EQ(StateOf(grunt), Label("Grunt", "Death"));
  EXPECT_EQ(grunt->flags & (MF_SHOOTABLE | MF_CORPSE | MF_DROPOFF), MF_CORPSE | MF_DROPOFF);
  // A corpse keeps a quarter of its height: 56 / 4 = 14.
  EXPECT_EQ(grunt->height, 14 * U);
  // The first death frame lasts 6 tics and is shortened by a random 0 to 3, so that a group killed
  // together does not fall in step.
  EXPECT_GE(grunt->tics, 3);
  EXPECT_LE(grunt->tics, 6);
  // Far below its health: the extreme death.
  mobj_t* gibbed = Spawn("Grunt", 64 * U, 0);
  // Leaves 60 - 200 = -140, which is below minus the spawn health of 60, and that selects XDeath.
  P_DamageMobj(gibbed, nullptr, nullptr, 200);
  EXPECT_EQ(StateOf(gibbed), Label("Grunt", "XDeath"));
  EXPECT_EQ(p_->kills, 2) << "single play counts kills without a killer for slot 0";
  EXPECT_EQ(events, (std::vector<std::string>{"actor monster by someone", "actor monster alone"}));

  // The player dies alone: a frag against itself, the death view, the
  // player event before the actor event.
  events.clear();
  mobj_t* attacker = Spawn("Grunt", 300 * U, 400 * U);
  // The death view is taken from hurtby, not from the killer argument. That is why the view has
  // the attacker's place while both events still say "alone".
  p_->hurtby = attacker;
  P_MobjDeath(nullptr, mo_);
  EXPECT_EQ(p_->playerstate, PST_DEAD);
  EXPECT_EQ(p_->frags[0], 1);
  EXPECT_EQ(p_->deathviewx, 300 * U);
  EXPECT_EQ(p_->deathviewy, 400 * U);
  EXPECT_EQ(mo_->flags & MF_SOLID, 0u);
  EXPECT_EQ(events, (std::vector<std::string>{"player 0 alone", "actor player alone"}));
}

TEST_F(Interaction, DropsByTypeAndCustomDropItems) {
  struct Case {
    int32_t type;
    int32_t drop;  // -1 none
  };
  const Case cases[] = {{MT_POSSESSED, MT_CLIP}, {MT_WOLFSS, MT_CLIP}, {MT_SHOTGUY, MT_SHOTGUN},
                        {MT_CHAINGUY, MT_CHAINGUN}, {MT_TROOP, -1}};
  for (const Case& c : cases) {
    // Empties the list so that after the death it holds just the victim and what it dropped.
    P_ClearThinkerList();
    mobj_t* mo = P_CreateMobj(64 * U, 0, ONFLOORZ, c.type, nullptr);
    const int32_t before = CountMobjs();
    P_MobjDeath(nullptr, mo);
    mobj_t* dropped = nullptr;
    // The list is a ring that ends at thinkercap itself. The function pointer tells objects from
    // other thinkers, and only after that test may the pointer be cast to mobj_t.
    for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
      if (t->function == P_RunMobj && reinterpret_cast<mobj_t*>(t) != mo) dropped = reinterpret_cast<mobj_t*>(t);
    if (c.drop < 0) {
      EXPECT_EQ(CountMobjs(), before) << c.type;
      continue;
    }
    ASSERT_NE(dropped, nullptr) << c.type;
    EXPECT_EQ(dropped->type, c.drop);
    EXPECT_NE(dropped->flags & MF_DROPPED, 0u);
    // The item starts 32 units above the floor with an upward speed of 4, so it is tossed and does
    // not simply appear at the feet.
    EXPECT_EQ(dropped->z, 32 * U);
    EXPECT_EQ(dropped->momz, 4 * U);
    EXPECT_GE(dropped->momx, 0);
  }
  // The object's own drop item wins with the flag.
  mobj_t* custom = Spawn("Grunt");
  custom->flags2_ex |= MF2_EX_CUSTOMDROPITEM;
  // Without the flag a Grunt drops nothing, so a shotgun in the list can only come from this
  // field.
  custom->dropitem = MT_SHOTGUN;
  P_MobjDeath(nullptr, custom);
  bool found = false;
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
    if (t->function == P_RunMobj && reinterpret_cast<mobj_t*>(t)->type == MT_SHOTGUN) found = true;
  EXPECT_TRUE(found);
  // Over a 3D floor the drop starts from the object's height.
  mobj_t* high = P_CreateMobj(-64 * U, 0, 96 * U, MT_POSSESSED, nullptr);
  P_MobjDeath(nullptr, high);
  mobj_t* clip = nullptr;
  // The last pass of the table cleared the list and dropped nothing, so the only clip in it now is
  // the one from this death. It starts at 96 + 32 = 128.
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
    if (t->function == P_RunMobj && reinterpret_cast<mobj_t*>(t)->type == MT_CLIP) clip = reinterpret_cast<mobj_t*>(t);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->z, 128 * U);
  // Compatibility mode drops the item on the floor, untossed.
  forcecompatibilitymode = true;
  mobj_t* plain = P_DropItem(0, 0, ONFLOORZ, MT_CLIP);
  EXPECT_EQ(plain->z, 0);
  EXPECT_EQ(plain->momz, 0);
  forcecompatibilitymode = false;
}

TEST_F(Interaction, SuicideRefusalsAndTexts) {
  struct Case {
    bool playback, recording;
    uint8_t state;
    int32_t health;
    const char* printed;
    bool dies;
  };
  // Each refusal row breaks one condition and keeps the others good, so the printed text names the
  // condition that was met. The last row breaks none and must kill the player.
  const Case cases[] = {
      {true, false, GS_LEVEL, 100, "P_CmdSuicide(): You can't suicide during demo playback.\r\n", false},
      {false, true, GS_LEVEL, 100, "P_CmdSuicide(): You can't suicide during demo recording.\r\n", false},
      {false, false, GS_DEMOSCREEN, 100, "P_CmdSuicide(): You can't suicide if you aren't playing.\r\n", false},
      {false, false, GS_LEVEL, 0, "You're already dead.\r\n", false},
      {false, false, GS_LEVEL, 100, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    demoplayback = c.playback;
    demorecording = c.recording;
    gamestate = c.state;
    // Health, the shootable flag and the live state are set again for every row; without them a
    // suicide would have nothing to damage.
    mo_->health = c.health;
    p_->health = c.health;
    mo_->flags |= MF_SHOOTABLE;
    p_->playerstate = PST_LIVE;
    p_->message.clear();
    // Drops text left from before, so the search below sees only what the command printed.
    Take();
    P_CmdSuicide("", "");
    const std::string out = Take();
    if (*c.printed != 0) {
      EXPECT_NE(out.find(c.printed), std::string::npos) << out;
    }
    EXPECT_EQ(p_->playerstate == PST_DEAD, c.dies);
    EXPECT_EQ(p_->message, c.dies ? "You give up too easy" : "");
  }
  // These globals steer the whole game, so they go back to normal play before the next test.
  demoplayback = demorecording = false;
  gamestate = GS_LEVEL;
}

}  // namespace

}  // namespace quarn
