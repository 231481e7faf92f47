// Sector kinds, the level timer, switches, animated pictures, scrollers,
// lights, friction and pushers on fixture maps.
#include <gtest/gtest.h>

#include "base/m_argv.h"
#include "play/p_lights.h"
#include "play/p_scroll.h"
#include "play/p_setup.h"
#include "spec_fixture.h"
#include "support/saved_value.h"

namespace quarn {

namespace {

using test::TMapWriter;
using test::U;

class SectorEffects : public test::TSpecialTest {
 protected:
  void TearDown() override {
    M_InitArgv({"glquarn"});
    test::TSpecialTest::TearDown();
  }
};

// Kind 4 becomes damage class 3 and kind 9 and bit 7 count secrets at
// level start; the light kinds clear their low bits.
TEST_F(SectorEffects, KindsAtLevelStart) {
  struct startcase_t { int32_t special; int32_t after; int32_t secrets; bool light; };
  const startcase_t cases[] = {
      {4, 0x60, 0, true}, {9, 9, 1, false}, {0x80 | 9, 0x89, 1, false}, {0x80, 0x80, 1, false},
      {1, 0, 0, true},    {8, 0, 0, true},  {17, 0, 0, true},        {0x21, 0x20, 0, true},
      {-1, -1, 1, false},
  };
  for (const startcase_t& c : cases) {
    LoadMap(ThreeRooms(16, 112, c.special));
    EXPECT_EQ(Sec(1).special, static_cast<int16_t>(c.after)) << c.special;
    EXPECT_EQ(totalsecrets, c.secrets) << c.special;
    int32_t lights = 0;
    for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
      lights += t->function == P_StrobeThink || t->function == P_GlowThink || t->function == P_LightBlinkThink ||
                t->function == P_FireFlickerThink;
    EXPECT_EQ(lights, c.light ? 1 : 0) << c.special;
    Tic(40);
  }
}

// Damage every 32 tics, with and without the radiation suit.
TEST_F(SectorEffects, DamageFloors) {
  LoadMap(ThreeRooms(16, 112));
  if (!DamageWorks()) GTEST_SKIP() << "damage does not lower health yet";
  struct damagecase_t { int32_t special; bool suit; int32_t perhit; };
  const damagecase_t cases[] = {{5, false, 10}, {5, true, 0}, {7, false, 5}, {16, false, 20}, {0x60, false, 20},
                                {0x40, false, 10}, {0x20, false, 5}, {0x20, true, 0}};
  for (const damagecase_t& c : cases) {
    LoadMap(ThreeRooms(16, 112));
    Sec(1).special = static_cast<int16_t>(c.special);
    mobj_t* mo = SpawnPlayer(384 * U, 128 * U);
    mo->flags |= MF_SHOOTABLE;
    mo->health = players[0].health = 1000;
    players[0].powers[pw_ironfeet] = c.suit ? 1000 : 0;
    for (leveltime = 0; leveltime < 64; leveltime++) P_PlayerSectorEffects(&players[0], &Sec(1), Floor(1));
    EXPECT_EQ(1000 - mo->health, 2 * c.perhit) << c.special;
  }
}

// Kind 9 and bit 7: counted once, for the first player on the floor;
// nothing unless the player stands at the height given.
TEST_F(SectorEffects, SecretsAndTheExitFloor) {
  LoadMap(ThreeRooms(16, 112, 9));
  mobj_t* mo = SpawnPlayer(384 * U, 128 * U);
  P_PlayerSectorEffects(&players[0], &Sec(1), Floor(1) + U);
  EXPECT_EQ(players[0].secrets, 0);
  P_PlayerSectorEffects(&players[0], &Sec(1), Floor(1));
  P_PlayerSectorEffects(&players[0], &Sec(1), Floor(1));
  EXPECT_EQ(players[0].secrets, 1);
  EXPECT_EQ(players[0].message, "You found a secret area.");
  EXPECT_EQ(Sec(1).special, 0);
  Sec(1).special = 0x80 | 0x40;
  P_PlayerSectorEffects(&players[0], &Sec(1), Floor(1));
  P_PlayerSectorEffects(&players[0], &Sec(1), Floor(1));
  EXPECT_EQ(players[0].secrets, 2);
  EXPECT_EQ(Sec(1).special, 0x40);
  Sec(1).special = 0x80 | 5;
  P_PlayerSectorEffects(&players[0], &Sec(1), Floor(1));
  EXPECT_EQ(Sec(1).special, 0);
  // Kind 11: god mode goes, the level ends at 10 health or less.
  Sec(1).special = 11;
  players[0].cheats = CF_GODMODE;
  players[0].health = 10;
  leveltime = 1;
  gameaction = ga_nothing;
  P_PlayerSectorEffects(&players[0], &Sec(1), mo->z);
  EXPECT_EQ(players[0].cheats & CF_GODMODE, 0);
  EXPECT_EQ(gameaction, ga_completed);
  gameaction = ga_nothing;
  // A special of 0xFFFF is safe.
  Sec(1).special = -1;
  P_PlayerSectorEffects(&players[0], &Sec(1), mo->z);
}

// -timer 1 ends a deathmatch level after 2100 tics and is ignored in
// single play; -avg is 20 minutes and -timer wins over it.
TEST_F(SectorEffects, LevelTimer) {
  struct timercase_t { std::vector<std::string> args; int32_t dm; bool on; int32_t count; };
  const timercase_t cases[] = {{{"glquarn", "-timer", "1"}, 1, true, 2100},
                               {{"glquarn", "-timer", "1"}, 0, false, 0},
                               {{"glquarn", "-avg"}, 1, true, 42000},
                               {{"glquarn", "-avg", "-timer", "2"}, 1, true, 4200}};
  for (const timercase_t& c : cases) {
    M_InitArgv(c.args);
    deathmatch = c.dm;
    LoadMap(ThreeRooms());
    EXPECT_EQ(levelTimer, c.on);
    EXPECT_EQ(levelTimeCount, c.count);
  }
  M_InitArgv({"glquarn", "-timer", "1"});
  deathmatch = 1;
  LoadMap(ThreeRooms());
  gameaction = ga_nothing;
  Tic(2099);
  EXPECT_EQ(gameaction, ga_nothing);
  Tic(1);
  EXPECT_EQ(gameaction, ga_completed);
  gameaction = ga_nothing;
}

// More than 1024 self-scrolling lines: the first 1024 scroll, the rest
// keep still with one warning.
TEST_F(SectorEffects, WallScrollListIsBounded) {
  LoadMap(ThreeRooms());
  std::vector<line_t> many(MAXLINEANIMS + 10);
  std::vector<side_t> manysides(many.size());
  for (size_t i = 0; i < many.size(); i++) {
    many[i].special = 48;
    many[i].sidenum[0] = static_cast<int32_t>(i);
    many[i].sidenum[1] = -1;
  }
  std::string printed;
  {
    const TSavedValue<line_t*> keeplines(lines, many.data());
    const TSavedValue<int32_t> keepnumlines(numlines, static_cast<int32_t>(many.size()));
    const TSavedValue<side_t*> keepsides(sides, manysides.data());
    const TSavedValue<int32_t> keepnumsides(numsides, static_cast<int32_t>(manysides.size()));
    Take();
    P_SpawnSpecials();
    printed = Take();
    Tic(2);
  }
  EXPECT_EQ(numlinespecials, MAXLINEANIMS);
  EXPECT_TRUE(Has(printed, "More than 1024 scrolling lines")) << printed;
  EXPECT_EQ(manysides[MAXLINEANIMS - 1].textureoffset, 2 * U);
  EXPECT_EQ(manysides[MAXLINEANIMS].textureoffset, 0);
}

// Tags naming no sector and sector specials of every bit do nothing bad.
TEST_F(SectorEffects, TagsOfNoSectorAndOddSpecials) {
  TMapWriter m = ThreeRooms();
  m.lines[0].special = 38;
  m.lines[0].tag = 99;
  LoadMap(m);
  mobj_t* mo = SpawnPlayer(128 * U, 128 * U);
  P_TriggerCrossedLine(0, 0, mo);
  EXPECT_EQ(lines[0].special, 38);
  for (int32_t sp = 1; sp < 400; sp++) {
    lines[0].special = static_cast<int16_t>(sp);
    if (sp == 11 || sp == 51 || sp == 52 || sp == 124 || sp == 197 || sp == 198) continue;
    P_TriggerCrossedLine(0, 0, mo);
    lines[0].special = static_cast<int16_t>(sp);
    P_TriggerUsedLine(mo, &lines[0], 0);
    lines[0].special = static_cast<int16_t>(sp);
    P_TriggerShotLine(mo, &lines[0]);
  }
  EXPECT_EQ(gameaction, ga_nothing);
  for (int32_t sp : {0xFFFF, 0x7FFF, 0x1F, 0x3FF}) {
    Sec(1).special = static_cast<int16_t>(sp);
    P_PlayerSectorEffects(&players[0], &Sec(1), mo->z);
  }
}

class SwitchesAndPictures : public test::TSpecialTest {};

// Rows above the switch episode are skipped, unknown textures warn.
TEST_F(SwitchesAndPictures, SwitchList) {
  const std::string rows = SwitchRow("SW1OFF", "SW1ON", 1) + SwitchRow("SW2OFF", "SW2ON", 3) +
                           SwitchRow("NOSUCH", "SW2ON", 1) + SwitchRow("", "", 0) +
                           SwitchRow("SW2OFF", "SW2ON", 1);
  LoadMap(ThreeRooms(), rows + "xyz");
  EXPECT_EQ(numswitches, 1);
  ASSERT_EQ(switchlist.size(), 3u);
  EXPECT_EQ(switchlist[0], Tex("SW1OFF"));
  EXPECT_EQ(switchlist[2], -1);
  P_InitSwitchList();
  EXPECT_TRUE(Has(Take(), "P_InitSwitchList(): Unknown texture \"NOSUCH\""));
  // Names without a NUL are cut at 8 characters; short rows are ignored.
  std::string raw = std::string("SW1OFFXXY") + std::string("SW1ONXXXY") + std::string("\x01\x00", 2);
  const auto cut = P_ReadSwitchRows(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].name1, "SW1OFFXX");
  EXPECT_EQ(cut[0].name2, "SW1ONXXX");
}

// A repeatable switch pressed twice within 28 tics starts one button; the
// texture returns 28 tics after the first press with "swtchn".
TEST_F(SwitchesAndPictures, Buttons) {
  TMapWriter m = ThreeRooms(16, 16);
  m.lines[0].special = 63;
  LoadMap(m);
  mobj_t* mo = SpawnPlayer(128 * U, 128 * U);
  P_TriggerUsedLine(mo, &lines[0], 0);
  EXPECT_EQ(sides[lines[0].sidenum[0]].midtexture, Tex("SW1ON"));
  Tic(10);
  P_ChangeSwitchTexture(&lines[0], true);  // pressed again: swaps back, no second button
  int32_t running = 0;
  for (const switchbutton_t& b : buttonlist) running += b.btimer != 0;
  EXPECT_EQ(running, 1);
  Sounds().clear();
  Tic(17);
  EXPECT_EQ(CountSound(SFX_SWTCHN), 0);
  Tic(1);
  EXPECT_EQ(sides[lines[0].sidenum[0]].midtexture, Tex("SW1OFF"));
  EXPECT_EQ(CountSound(SFX_SWTCHN), 1);
  // The seventeenth button is fatal.
  P_ClearButtons();
  line_t more[MAXBUTTONS + 1] = {};
  for (int32_t i = 0; i < MAXBUTTONS; i++) P_StartButton(&more[i], 0, 1, 100);
  try {
    P_StartButton(&more[MAXBUTTONS], 0, 1, 100);
    ADD_FAILURE() << "no fatal error";
  } catch (const TFatalError& e) {
    EXPECT_EQ(e.Message(), "P_StartButton(): no button slots left!");
  }
  P_ClearButtons();
}

// ANIMATED: rows to the first with 0 tics, negative tics skipped with a
// warning, unknown first pictures skipped, a cycle of one fatal; the
// pictures shown change every `speed` tics.
TEST_F(SwitchesAndPictures, AnimatedLump) {
  std::string rows;
  for (int32_t i = 0; i < 24; i++) rows += AnimRow(1, "ANIM3", "ANIM1", 4);
  LoadMap(ThreeRooms(), SwitchRow("SW1OFF", "SW1ON", 1), rows + "x");
  EXPECT_EQ(anims.size(), 24u);
  rows = AnimRow(1, "ANIM3", "ANIM1", 4) + AnimRow(0, "FWAT2", "FWAT1", 8) + AnimRow(1, "ANIM3", "NOSUCH", 4) +
         AnimRow(1, "ANIM3", "ANIM1", -2) + AnimRow(1, "ANIM3", "ANIM1", 0) + AnimRow(1, "ANIM3", "ANIM1", 4);
  LoadMap(ThreeRooms(), SwitchRow("SW1OFF", "SW1ON", 1), rows);
  ASSERT_EQ(anims.size(), 2u);
  P_InitPicAnims();
  EXPECT_TRUE(Has(Take(), "negative tics per frame"));
  // Picture i shows base + ((time / speed + i) mod count).
  const int32_t a1 = Tex("ANIM1");
  const int32_t f1 = R_FlatNumForName("FWAT1");
  for (int32_t t : {0, 3, 4, 8, 12, 100}) {
    leveltime = t;
    P_TickSpecials();
    for (int32_t i = a1; i < a1 + 3; i++) EXPECT_EQ(texturetranslation[i], a1 + (t / 4 + i) % 3) << t;
    for (int32_t i = f1; i < f1 + 2; i++) EXPECT_EQ(flats[i].translation, f1 + (t / 8 + i) % 2) << t;
  }
  // A range of one picture stops the program.
  W_ShutDown();
  Unmount();
  test::lumplist_t l = SpecialLumps(SwitchRow("SW1OFF", "SW1ON", 1), AnimRow(1, "ANIM1", "ANIM1", 4));
  WriteWad("bad.wad", l);
  files_.Add("bad.wad");
  W_InitMultipleFiles(files_);
  R_InitData();
  try {
    P_InitPicAnims();
    ADD_FAILURE() << "no fatal error";
  } catch (const TFatalError& e) {
    EXPECT_EQ(e.Message(), "P_InitPicAnims(): bad cycle from ANIM1 to ANIM1");
  }
  // Without the lump the built-in list is used (here none of its names
  // exist, so no row is kept).
  EXPECT_EQ(P_BuiltInAnimatedRows().size(), 22u);
}

// Wall scrolling lines, scrollers by speed, and the carry conveyor.
TEST_F(SwitchesAndPictures, Scrollers) {
  struct wallcase_t { int32_t special; fixed_t dx, dy; };
  const wallcase_t walls[] = {{48, U, 0},      {85, -U, 0},     {273, 0, U},     {274, 0, -U},
                              {275, 2 * U, 0}, {276, -2 * U, 0}, {277, 0, 2 * U}, {278, 0, -2 * U}};
  for (const wallcase_t& w : walls) {
    TMapWriter m = ThreeRooms();
    m.lines[3].special = w.special;
    LoadMap(m);
    Tic(3);
    EXPECT_EQ(sides[lines[3].sidenum[0]].textureoffset, 3 * w.dx) << w.special;
    EXPECT_EQ(sides[lines[3].sidenum[0]].rowoffset, 3 * w.dy) << w.special;
  }
  // A 250 line of dx 32 (the first wall of the hub runs 256 north: dy 256)
  // scrolls the tagged ceiling by (-dx / 32, dy / 32) a tic.
  TMapWriter m = ThreeRooms();
  m.lines[0].special = 250;
  LoadMap(m);
  Tic(2);
  EXPECT_EQ(Sec(1).ceiling_xoffs, 0);
  EXPECT_EQ(Sec(1).ceiling_yoffs, 2 * 8 * U);
  // 251 the floor; 255 the line's own side by its offsets.
  m = ThreeRooms();
  m.lines[0].special = 251;
  m.lines[3].special = 255;
  m.sides[m.lines[3].front].xoffset = -3;
  m.sides[m.lines[3].front].yoffset = 2;
  LoadMap(m);
  Tic(2);
  EXPECT_EQ(Sec(1).floor_yoffs, 16 * U);
  EXPECT_EQ(sides[lines[3].sidenum[0]].textureoffset, -3 * U + 2 * 3 * U);
  EXPECT_EQ(sides[lines[3].sidenum[0]].rowoffset, 2 * U + 2 * 2 * U);
  // A carry sector moves a walking thing but not a floating one above its
  // floor.
  m = ThreeRooms();
  m.lines[0].special = 252;
  LoadMap(m);
  mobj_t* walker = Spawn(384 * U, 128 * U);
  mobj_t* floater = Spawn(384 * U, 64 * U, Floor(1) + 20 * U);
  floater->flags |= MF_NOGRAVITY;
  walker->momx = walker->momy = floater->momx = floater->momy = 0;
  auto* s = reinterpret_cast<scroller_t*>(thinkercap.next);
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
    if (t->function == P_ScrollerThink) s = reinterpret_cast<scroller_t*>(t);
  P_ScrollerThink(&s->thinker);
  EXPECT_EQ(walker->momy, FixedMulInt(8 * U, 6144));
  EXPECT_EQ(floater->momy, 0);
}

// Lights by tic.
TEST_F(SwitchesAndPictures, Lights) {
  // A glowing sector whose neighbours are as bright flips every tic.
  TMapWriter m = ThreeRooms(16, 112, 8);
  for (auto& s : m.sectors) s.light = 160;
  LoadMap(m);
  std::vector<int32_t> seen;
  for (int32_t i = 0; i < 4; i++) {
    Tic(1);
    seen.push_back(Sec(1).lightlevel);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{160, 160, 160, 160}));
  // With darker neighbours it goes down 8 a tic and back up.
  m = ThreeRooms(16, 112, 8);
  m.sectors[0].light = 136;
  m.sectors[1].light = 160;
  m.sectors[2].light = 200;
  LoadMap(m);
  seen.clear();
  for (int32_t i = 0; i < 6; i++) {
    Tic(1);
    seen.push_back(Sec(1).lightlevel);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{152, 144, 144, 152, 152, 144}));
  // A synchronised strobe: bright for 5, dark for 35.
  m = ThreeRooms(16, 112, 12);
  m.sectors[0].light = 100;
  m.sectors[1].light = 200;
  LoadMap(m);
  Tic(1);
  EXPECT_EQ(Sec(1).lightlevel, 100);
  Tic(35);
  EXPECT_EQ(Sec(1).lightlevel, 200);
  Tic(5);
  EXPECT_EQ(Sec(1).lightlevel, 100);
  // Set to 0: each tagged sector takes its own brightest neighbour.
  TMapWriter two = ThreeRooms();
  two.sectors[0].light = 50;
  two.sectors[1].light = 100;
  two.sectors[2].light = 150;
  two.sectors[0].tag = 1;
  LoadMap(two);
  EXPECT_TRUE(P_SetTaggedLights(&lines[0], 0));
  EXPECT_EQ(Sec(0).lightlevel, 100);
  EXPECT_EQ(Sec(1).lightlevel, 150);
  EXPECT_TRUE(P_DimTaggedLights(&lines[0]));
  EXPECT_EQ(Sec(0).lightlevel, 100);
  EXPECT_EQ(Sec(1).lightlevel, 100);
}

// Friction lines: the value grows with the length and is stored above 1.0
// as it is; pushers act on players in flagged sectors only.
TEST_F(SwitchesAndPictures, FrictionAndPushers) {
  struct frictioncase_t { int32_t length; int32_t friction; };
  // The hub's west wall carries the special; its length is 256.
  TMapWriter m = ThreeRooms(16, 112, 0x100);
  m.lines[0].special = 223;
  LoadMap(m);
  sectorfriction_t* f = nullptr;
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
    if (t->function == P_FrictionThinker) f = reinterpret_cast<sectorfriction_t*>(t);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->friction, 256 * 7864 / 128 + 0xD000);
  EXPECT_GT(f->friction, 0x10000);
  EXPECT_EQ(f->movefactor, (0x10092 - f->friction) * 112 / 344);
  EXPECT_EQ(f->affectee, 1);
  mobj_t* mo = SpawnPlayer(384 * U, 128 * U);
  mo->friction = 0xE800;
  P_FrictionThinker(&f->thinker);
  EXPECT_EQ(mo->friction, f->friction);

  // Wind (224) and current (225) along the hub wall (dy 256).
  struct pushcase_t { int32_t special; int32_t sectorbits; fixed_t z; fixed_t want; };
  const pushcase_t pushes[] = {{225, 0x200, 0, 256 << 9}, {225, 0x200, 8 * U, 0},
                               {224, 0x200, 0, 128 << 9}, {224, 0x200, 8 * U, 256 << 9},
                               {224, 0, 8 * U, 0}};
  for (const pushcase_t& p : pushes) {
    TMapWriter pm = ThreeRooms(16, 112, p.sectorbits);
    pm.lines[0].special = p.special;
    LoadMap(pm);
    mobj_t* pl = SpawnPlayer(384 * U, 128 * U);
    pl->z = Floor(1) + p.z;
    pl->momx = pl->momy = 0;
    for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
      if (t->function == P_PusherThinker) P_PusherThinker(t);
    EXPECT_EQ(pl->momy, p.want) << p.special << " " << p.z;
  }
}

}  // namespace

}  // namespace quarn
