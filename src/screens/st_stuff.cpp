/*
 * Turns the player's counters and powers into palette changes, and runs the cheats. Each draw
 * derives a palette number from the player and loads it from the PLAYPAL copy read at start-up,
 * but only when it differs from the number in force. Key presses go through an index of first keys
 * to the sequences that can react; a completed one runs an effect function, several of which the
 * console commands share. ST_Init has to run first, since it fills the sequences and the palette
 * data; ST_StartLevel then takes the player whose tint is shown.
 */
#include "screens/st_stuff.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/c_cmds.h"
#include "base/c_con.h"
#include "base/d_datafiles.h"
#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/i_system.h"
#include "base/w_wad.h"
#include "base/z_zone.h"
#include "definitions/info.h"
#include "play/d_player.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "play/p_enemy.h"
#include "play/p_inter.h"
#include "play/p_levelinfo.h"
#include "play/p_mobj.h"
#include "screens/am_map.h"
#include "screens/d_strings.h"
#include "video/v_video.h"
#include "play/p_services.h"
#include "screens/m_services.h"

namespace quarn {

// Holds the number asked for, even when LoadPalette had to fall back to palette 0 for want of
// data.
int32_t st_palette = 0;
bool st_palettereset = true;
bool st_firstpersonview = true;
player_t* st_player = nullptr;

namespace {

constexpr int32_t PALETTESIZE = 768;
constexpr int32_t RADIATIONPAL = 13;

// Output bit i of a permuted key is input bit kKeyBitOrder[i].
constexpr int32_t kKeyBitOrder[8] = {3, 6, 0, 5, 1, 7, 4, 2};
// Filled on the first call of M_PermuteCheatKey. The bit order names each of the bits 0..7 once,
// so no two keys share a permuted value.
uint8_t keytable[256];
bool keytablebuilt = false;

// The typed sequences, stored through the key permutation (the plain
// sequences are listed in the project's notes, not here).
enum : int32_t {
  // These values index both kStoredCheats and cheats, so a new entry needs its row at the same
  // place in the table.
  CH_GOD,
  CH_AMMONOKEY,
  CH_KEYS,
  CH_AMMO,
  CH_MUSIC,
  CH_NOCLIP1,
  CH_NOCLIP2,
  CH_POWER0,  // six power-ups: invulnerability .. light amplification
  CH_POWERLIST = CH_POWER0 + 6,
  CH_CHOPPERS,
  CH_POSITION,
  CH_LEVEL,
  NUMCHEATS
};
// A row needs its CHEAT_END within the 12 bytes, because StoredLength has no other bound. Bytes
// after it are zero and are not copied.
struct storedcheat_t {
  uint8_t bytes[12];
};
// The power-up list's row is the common beginning of the six power-up rows. Typing it shows the
// list while those six stay under way, so that one more key picks a power.
const storedcheat_t kStoredCheats[NUMCHEATS] = {
    {{0x4E, 0xDA, 0x5B, 0x8E, 0x4B, 0xFF}},
    {{0xCA, 0x8E, 0x5E, 0x1F, 0xCE, 0xFF}},
    {{0xCA, 0xCE, 0x8B, 0x8F, 0x8E, 0x4B, 0xFF}},
    {{0x4A, 0x5A, 0x0E, 0x8F, 0x9F, 0xFF}},
    {{0x8F, 0xCE, 0x5A, 0x1F, 0x01, 0x01, 0xFF}},
    {{0x9A, 0x8E, 0x9B, 0x8B, 0x0E, 0x4E, 0xCE, 0x9F, 0x5A, 0xCA, 0xFF}},
    {{0x8F, 0x0F, 0x4B, 0xCA, 0x0E, 0x8B, 0xFF}},
    {{0x1A, 0x8E, 0x8B, 0xDA, 0x9F, 0xDA, 0xFF}},
    {{0x1A, 0x8E, 0x8B, 0xDA, 0x9F, 0x5E, 0xFF}},
    {{0x1A, 0x8E, 0x8B, 0xDA, 0x9F, 0x0F, 0xFF}},
    {{0x1A, 0x8E, 0x8B, 0xDA, 0x9F, 0x5A, 0xFF}},
    {{0x1A, 0x8E, 0x8B, 0xDA, 0x9F, 0x0E, 0xFF}},
    {{0x1A, 0x8E, 0x8B, 0xDA, 0x9F, 0x8B, 0xFF}},
    {{0x1A, 0x8E, 0x8B, 0xDA, 0x9F, 0xFF}},
    {{0x5E, 0x0E, 0xDE, 0xCA, 0x5A, 0x0E, 0x4B, 0xFF}},
    {{0x5E, 0x0E, 0x5A, 0x1A, 0xCE, 0x9B, 0x8E, 0xFF}},
    {{0xDE, 0x0E, 0x5A, 0x4A, 0x9F, 0x01, 0x01, 0xFF}},
};
cheatseq_t cheats[NUMCHEATS];

std::vector<uint8_t> playpal;
bool shortplaypalwarned = false;

const char kRefusal[] = "You can't specify the command at this time.\r\n";

// The length counts the end byte, which M_MakeCheat then finds in place and does not add again.
size_t StoredLength(const uint8_t* bytes) {
  size_t n = 0;
  while (bytes[n] != CHEAT_END) ++n;
  return n + 1;
}

// Before a level has set st_player, the text goes to the console player's record instead.
void Message(const std::string& text) {
  if (st_player != nullptr) st_player->message = text;
  else players[consoleplayer & 3].message = text;
}

// The mask keeps the index within 0..3 whatever consoleplayer holds.
player_t& Player() { return players[consoleplayer & 3]; }

// A demo stores tic commands only: a cheat that changes the player or the
// level while one is recorded would make the recording replay out of step.
bool RefusedWhileRecording() {
  if (!demorecording) return false;
  PrintText(kRefusal);
  return true;
}

// ---- Effects, shared by the commands and the typed sequences ----

void CheatGod() {
  player_t& p = Player();
  // A dead player is only sent to be reborn; the god mode flag keeps its value, and a second call
  // is needed to toggle it.
  if (p.playerstate == PST_DEAD) {
    if (consolestate != CON_CLOSED) consolestate = CON_CLOSING;
    p.playerstate = PST_REBORN;
    return;
  }
  p.cheats ^= CF_GODMODE;
  if ((p.cheats & CF_GODMODE) != 0) {
    p.health = mobjinfo[0].spawnhealth;
    // Health is kept in the player and in its map object, so both are set together.
    if (p.mo != nullptr) p.mo->health = p.health;
    Message(dtexts[DT_STSTR_DQDON]);
  } else {
    Message(dtexts[DT_STSTR_DQDOFF]);
  }
}

void GiveFullAmmo(player_t& p) {
  p.armor = 200;
  p.armorclass = 2;
  // In game mode 0 just the first five weapons are given, and ammunition type 2 keeps its count.
  if (gamemode == 0) {
    for (int32_t i = 0; i < 5; ++i) p.weapons[i] = 1;
    for (int32_t i = 0; i < NUMAMMO; ++i)
      if (i != 2) p.ammo[i] = p.ammolimit[i];
  } else {
    for (int32_t& w : p.weapons) w = 1;
    for (int32_t i = 0; i < NUMAMMO; ++i) p.ammo[i] = p.ammolimit[i];
  }
}

void GiveAllKeys(player_t& p) {
  for (uint8_t& c : p.cards) c = 1;
}

void CheatFullAmmo() {
  GiveFullAmmo(Player());
  Message(dtexts[DT_STSTR_FAADDED]);
}
void CheatFullAmmoAndKeys() {
  GiveFullAmmo(Player());
  GiveAllKeys(Player());
  Message(dtexts[DT_STSTR_KFAADDED]);
}
void CheatKeys() {
  GiveAllKeys(Player());
  Message(dtexts[DT_STSTR_KEYSADDED]);
}
void CheatLowGravity() {
  player_t& p = Player();
  p.cheats ^= CF_LOWGRAVITY;
  Message(dtexts[(p.cheats & CF_LOWGRAVITY) != 0 ? DT_STSTR_LGON : DT_STSTR_LGOFF]);
}
void CheatNoClip() {
  player_t& p = Player();
  p.cheats ^= CF_NOCLIP;
  Message(dtexts[(p.cheats & CF_NOCLIP) != 0 ? DT_STSTR_NCON : DT_STSTR_NCOFF]);
}
// Steps through 0, 1, 2 and back to 0.
void CheatReveal() { am_cheating = (am_cheating + 1) % 3; }
void CheatPosition() {
  const player_t& p = Player();
  if (p.mo == nullptr) return;
  const mobj_t* mo = p.mo;
  // 11930464 is 2^32 / 360 rounded down, so the quotient is in whole degrees: an angle of
  // 0x40000000 prints as 90.
  Message(FormatText("ang = %d, (x, y, z) = (%d, %d, %d)", static_cast<int32_t>(mo->angle / 11930464u),
                     mo->x / FRACUNIT, mo->y / FRACUNIT, mo->z / FRACUNIT));
}
// A power at 0 is granted. One that is running is cut to 1, except strength, which goes straight
// to 0: ST_PaletteFor gives a strength of 1 its strongest red.
void CheatPower(int32_t power) {
  player_t& p = Player();
  if (p.powers[power] == 0) P_GrantPower(&p, power);
  else if (power == pw_strength) p.powers[power] = 0;
  else p.powers[power] = 1;
  Message(dtexts[DT_STSTR_BEHOLDX]);
}
void CheatChoppers() {
  player_t& p = Player();
  p.weapons[wp_chainsaw] = 1;
  p.powers[pw_invulnerability] = 1050;
  Message(dtexts[DT_STSTR_CHOPPERS]);
}
// Needs two characters, which M_CheckCheat leaves in params when the sequence completes. The
// digits 2 and 3 give 9 * 1 + 3 = 12.
void CheatMusic(const std::string& digits) {
  Message(dtexts[DT_STSTR_MUS]);
  const int32_t e = static_cast<uint8_t>(digits[0]) - '0';
  const int32_t m = static_cast<uint8_t>(digits[1]) - '0';
  const int32_t music = 9 * (e - 1) + m;
  // A second digit of 0 is refused on its own, since 2 and 0 would otherwise give 9, the same as 1
  // and 9.
  if (music >= 1 && music <= 27 && m != 0) {
    P_Sound.S_ChangeMusic(music, true);
  } else {
    Message(dtexts[DT_STSTR_NOMUS]);
  }
}
// The failure text is set first, so both early returns leave it standing; it is replaced only once
// the level's lump is found. The digits 2 and 4 look for E2M4.
void CheatLevel(const std::string& digits) {
  Message("Level specified not found");
  const int32_t e = static_cast<uint8_t>(digits[0]) - '0';
  const int32_t m = static_cast<uint8_t>(digits[1]) - '0';
  if (e < 1 || e > 4 || m < 1 || m > 9) return;
  if (W_CheckNumForName(FormatText("E%dM%d", e, m)) < 0) return;
  Message(dtexts[DT_STSTR_CLEV]);
  G_RequestNewGame(currentskill, racemode, e, m, gearbox);
}

// ---- Console commands ----

bool Allowed(bool changesgame) { return ST_CheatsAllowed() && !(changesgame && RefusedWhileRecording()); }

void CmdGod(const std::string&, const std::string&) {
  if (Allowed(true)) CheatGod();
}
void CmdMassacre(const std::string&, const std::string&) {
  if (!Allowed(true)) return;
  P_KillAllMonsters();
  Message(dtexts[DT_STSTR_MASSACRE]);
}
void CmdFullAmmo(const std::string&, const std::string&) {
  if (Allowed(true)) CheatFullAmmo();
}
void CmdFullAmmoAndKeys(const std::string&, const std::string&) {
  if (Allowed(true)) CheatFullAmmoAndKeys();
}
void CmdKeys(const std::string&, const std::string&) {
  if (Allowed(true)) CheatKeys();
}
void CmdLowGravity(const std::string&, const std::string&) {
  if (Allowed(true)) CheatLowGravity();
}
void CmdReveal(const std::string&, const std::string&) {
  if (Allowed(true)) CheatReveal();
}
void CmdNoClip(const std::string&, const std::string&) {
  if (Allowed(true)) CheatNoClip();
}
void CmdPosition(const std::string&, const std::string&) {
  // Reading the position changes nothing in the game, so this command also works while a demo is
  // recorded.
  if (Allowed(false)) CheatPosition();
}

// The responder's order of the sequences: god mode, full ammunition, keys,
// ammunition and keys, the automap's reveal, music, the two no-clipping
// forms, the six power-ups, the power-up list, the chainsaw, the position,
// the level change.
constexpr int32_t NUMORDERED = NUMCHEATS + 1;
constexpr int32_t ORDER_AMAP = 4;
// The automap's sequence lives outside cheats and is slotted in at 4, so later numbers shift by
// one: ordered 5 is cheats[4].
cheatseq_t* OrderedCheat(int32_t i) {
  if (i == ORDER_AMAP) return &cheat_amap;
  return &cheats[i < ORDER_AMAP ? i : i - 1];
}

// Bit i: ordered sequence i is part way through / begins with the
// permuted key.
uint32_t cheatsunderway = 0;
uint32_t cheatstarts[256];
bool cheatindexbuilt = false;

// One bit per ordered sequence, so a 32-bit mask limits NUMORDERED to 32. Progress is read from
// the position fields, so a rebuild does not lose a half-typed sequence.
void BuildCheatIndex() {
  std::fill(std::begin(cheatstarts), std::end(cheatstarts), 0u);
  cheatsunderway = 0;
  for (int32_t i = 0; i < NUMORDERED; ++i) {
    const cheatseq_t& c = *OrderedCheat(i);
    if (c.sequence.size() < 2) continue;
    if (c.position > 0) cheatsunderway |= 1u << i;
    // A sequence that begins with a parameter accepts whatever key comes, so its bit goes into all
    // 256 entries.
    if (c.sequence[0] == CHEAT_PARAM) {
      for (uint32_t& m : cheatstarts) m |= 1u << i;
    } else {
      cheatstarts[c.sequence[0]] |= 1u << i;
    }
  }
  cheatindexbuilt = true;
}

void RunCheat(int32_t i) {
  if (i == ORDER_AMAP) {
    if (!RefusedWhileRecording()) CheatReveal();
    return;
  }
  const int32_t c = i < ORDER_AMAP ? i : i - 1;
  // Music, the power-up list and the position are handled before the recording check and so still
  // work during a recording.
  switch (c) {
    case CH_MUSIC:
      CheatMusic(cheats[CH_MUSIC].params);
      return;
    case CH_POWERLIST:
      Message(dtexts[DT_STSTR_BEHOLD]);
      return;
    case CH_POSITION:
      CheatPosition();
      return;
  }
  if (RefusedWhileRecording()) return;
  switch (c) {
    case CH_GOD: CheatGod(); break;
    case CH_AMMONOKEY: CheatFullAmmo(); break;
    case CH_KEYS: CheatKeys(); break;
    case CH_AMMO: CheatFullAmmoAndKeys(); break;
    case CH_NOCLIP1:
    case CH_NOCLIP2: CheatNoClip(); break;
    case CH_CHOPPERS: CheatChoppers(); break;
    // A level change on one node alone would leave the network game: the
    // responder takes no typed cheats there at all.
    case CH_LEVEL: CheatLevel(cheats[CH_LEVEL].params); break;
    default:
      if (c >= CH_POWER0 && c < CH_POWER0 + 6) CheatPower(c - CH_POWER0);
  }
}

void LoadPalette(int32_t p) {
  // The scene's tint follows the palette number even when the lump lacks
  // that palette.
  M_Renderer.ST_SetPaletteEffect(p);
  // Whole palettes only: a lump of 2000 bytes counts as 2, and its last 464 bytes are not used.
  const size_t count = playpal.size() / PALETTESIZE;
  if (static_cast<size_t>(p) >= count) {
    if (!shortplaypalwarned) {
      shortplaypalwarned = true;
      I_WarningFmt("ST_ChoosePalette(): PLAYPAL holds %d palettes, palette %d and later use palette 0\r\n",
                   static_cast<int32_t>(count), p);
    }
    p = 0;
  }
  uint8_t palette[PALETTESIZE] = {};
  const size_t start = static_cast<size_t>(p) * PALETTESIZE;
  // With less than one whole palette in the lump, the bytes that exist are copied and the rest
  // stay zero; an empty lump copies nothing.
  const size_t n = std::min<size_t>(PALETTESIZE, playpal.size() - std::min(start, playpal.size()));
  if (n > 0) std::memcpy(palette, playpal.data() + start, n);
  M_Renderer.ST_SetGLPalette(palette);
  V_SetPalette32(palette);
}

void ApplyPalette(int32_t p) {
  // The requested number is stored, not the fallback. Otherwise ST_ChoosePalette would see a
  // difference at each draw and load again.
  st_palette = p;
  LoadPalette(p);
}

}  // namespace

uint8_t M_PermuteCheatKey(uint8_t key) {
  if (!keytablebuilt) {
    for (int32_t k = 0; k < 256; ++k) {
      uint8_t out = 0;
      // Key 0x01 has only bit 0 set, which the order lists at place 2, so the result is 0x04.
      for (int32_t i = 0; i < 8; ++i)
        if ((k >> kKeyBitOrder[i]) & 1) out |= static_cast<uint8_t>(1 << i);
      keytable[k] = out;
    }
    keytablebuilt = true;
  }
  return keytable[key];
}

cheatseq_t M_MakeCheat(const uint8_t* stored, size_t length) {
  cheatseq_t cheat;
  cheat.sequence.assign(stored, stored + length);
  if (cheat.sequence.empty() || cheat.sequence.back() != CHEAT_END) cheat.sequence.push_back(CHEAT_END);
  return cheat;
}

// The position always rests on a byte before the end mark between calls. The typed parameters
// survive completion, so the caller can read them, and are cleared when the next key is fed at
// position 0.
bool M_CheckCheat(cheatseq_t& cheat, int32_t key) {
  if (cheat.sequence.size() < 2) return false;
  if (key < 0 || key > 255) {
    cheat.position = 0;
    cheat.params.clear();
    return false;
  }
  if (cheat.position == 0) cheat.params.clear();
  const uint8_t want = cheat.sequence[cheat.position];
  if (want == CHEAT_PARAM) {
    cheat.params.push_back(static_cast<char>(key));
    ++cheat.position;
  } else if (M_PermuteCheatKey(static_cast<uint8_t>(key)) == want) {
    ++cheat.position;
  } else {
    // Start over; the key may begin the sequence anew.
    cheat.position = 0;
    cheat.params.clear();
    if (M_PermuteCheatKey(static_cast<uint8_t>(key)) == cheat.sequence[0]) cheat.position = 1;
  }
  if (cheat.sequence[cheat.position] == CHEAT_END) {
    cheat.position = 0;
    return true;
  }
  return false;
}

void ST_Init() {
  for (int32_t i = 0; i < NUMCHEATS; ++i)
    cheats[i] = M_MakeCheat(kStoredCheats[i].bytes, StoredLength(kStoredCheats[i].bytes));
  // The index is rebuilt at the next key press, from the sequences as they are then.
  M_ResetCheatIndex();
  st_palette = 0;
  st_palettereset = true;
  st_firstpersonview = true;
  st_player = nullptr;
  shortplaypalwarned = false;
  const int32_t lump = W_CheckNumForName("PLAYPAL");
  if (lump < 0) I_Error("ST_Init(): PLAYPAL not found!");
  playpal.assign(static_cast<size_t>(W_LumpLength(lump)), 0);
  if (!playpal.empty()) W_ReadLump(lump, playpal.data());
  // The last command added serves as the mark that all are there, so a repeated ST_Init adds none
  // twice.
  if (!C_CmdExists("sarbune")) {
    C_AddCmd("god,qvzex", CmdGod);
    C_AddCmd("massacre", CmdMassacre);
    C_AddCmd("givefullammo,tesku,wobu", CmdFullAmmo);
    C_AddCmd("givefullammoandkeys,pramo", CmdFullAmmoAndKeys);
    C_AddCmd("giveallkeys,tulmex", CmdKeys);
    C_AddCmd("lowgravity", CmdLowGravity);
    C_AddCmd("gorv", CmdReveal);
    C_AddCmd("fenlaquort,mixtal", CmdNoClip);
    C_AddCmd("sarbune", CmdPosition);
  }
}

void ST_ResetPalette() {
  if (st_palettereset) return;
  ApplyPalette(0);
  st_palettereset = true;
}

void ST_StartLevel() {
  ST_ResetPalette();
  // Cleared although palette 0 is in force, so that the next ST_ResetPalette loads it again rather
  // than returning early.
  st_palettereset = false;
  st_player = &players[consoleplayer & 3];
}

// The first tint that applies wins: red, then gold, then the suit's.
int32_t ST_PaletteFor(const player_t& player) {
  int32_t c = player.hurtcount;
  // Strength counts as damage that fades as its value grows: 1 gives 12, 64 gives 11, and from 768
  // on it adds nothing.
  if (player.powers[pw_strength] != 0) c = std::max(c, 12 - (player.powers[pw_strength] >> 6));
  // Rounds up, so a count of 1 gives palette 2, 12 gives 3, and 49 or more gives 8.
  if (c > 0) return std::min((c + 7) / 8 + 1, 8);
  // A count of 1 gives palette 10; 17 or more gives 12.
  if (player.pickupcount > 0) return std::min((player.pickupcount + 7) / 8 + 9, 12);
  const int32_t radiation = player.powers[pw_ironfeet];
  // Steady above 128, then blinking with bit 3: 127 to 120 are tinted, 119 to 112 are not.
  if (radiation > 128 || (radiation & 8) != 0) return RADIATIONPAL;
  return 0;
}

void ST_ChoosePalette() {
  if (st_player == nullptr) return;
  const int32_t p = ST_PaletteFor(*st_player);
  if (p == st_palette) return;
  // A tint makes the reset necessary again; without this ST_ResetPalette would return early and
  // leave the tint on.
  if (p != 0) st_palettereset = false;
  ApplyPalette(p);
}

void ST_Draw() { ST_ChoosePalette(); }

bool ST_CheatsAllowed() {
  const player_t& p = Player();
  if (p.mo != nullptr && gamestate == GS_LEVEL && !demoplayback && !netgame) return true;
  PrintText(kRefusal);
  return false;
}

void M_ResetCheatIndex() { cheatindexbuilt = false; }

bool ST_HandleEvent(const event_t& event) {
  if (event.type == ev_keyup) {
    if (event.data1 == AM_MSGENTERED) st_firstpersonview = false;
    else if (event.data1 == AM_MSGEXITED) st_firstpersonview = true;
    return false;
  }
  if (event.type != ev_keydown || Player().mo == nullptr || netgame) return false;
  const int32_t key = event.data1;
  if (!cheatindexbuilt) BuildCheatIndex();
  // Every sequence sees every key, in the responder's order; a sequence at
  // its start that the key does not begin is left as it is, so only those
  // under way and those the key begins are fed.
  uint32_t feed = cheatsunderway;
  // A code outside 0..255 begins nothing, but still reaches the sequences under way, and
  // M_CheckCheat sets those back to their start.
  if (key >= 0 && key <= 255) feed |= cheatstarts[M_PermuteCheatKey(static_cast<uint8_t>(key))];
  bool result = false;
  // Takes the lowest set bit first and then clears it: a mask of binary 10010 feeds sequence 1,
  // then 4. One key may complete more than one sequence.
  for (; feed != 0; feed &= feed - 1) {
    const int32_t i = std::countr_zero(feed);
    cheatseq_t& cheat = *OrderedCheat(i);
    const bool done = M_CheckCheat(cheat, key);
    if (cheat.position > 0) cheatsunderway |= 1u << i;
    else cheatsunderway &= ~(1u << i);
    if (!done) continue;
    result = true;
    RunCheat(i);
  }
  return result;
}

}  // namespace quarn
