/*
 * Applies what happens when a player's object touches an item and when an object is hurt or
 * killed. P_TouchSpecialThing picks a case by the item's sprite and asks a P_Give or P_Grant
 * routine; a false answer normally leaves the item lying. P_DamageMobj works out thrust, armour,
 * pain and retaliation, and passes a target without health to P_MobjDeath, which may call
 * P_DropItem; the MF_DROPPED flag set there later reduces what the pickup gives. A player's health
 * is held both in player_t and in its mobj_t, so changes must reach both. P_RegisterDEHTables has
 * to run first, because the game values start at zero.
 */
#include "play/p_inter.h"

#include <cstring>

#include "base/c_cmds.h"
#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/i_system.h"
#include "base/m_rnd.h"
#include "base/tables.h"
#include "definitions/deh_main.h"
#include "definitions/info.h"
#include "play/d_player.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"
#include "play/p_pspr.h"
#include "play/p_setup.h"
#include "play/p_tick.h"
#include "play/p_services.h"

namespace quarn {

// These hold zero until P_InitGameValues copies the built-in numbers in. A pickup before that
// would cap health and armour at 0.
int32_t maxhealth = 0;
int32_t soulspherehealth = 0;
int32_t megaspherehealth = 0;
int32_t medikithealth = 0;
int32_t stimpackhealth = 0;
int32_t healthbonushealth = 0;
int32_t maxarmor = 0;
int32_t greenarmorclass = 0;
int32_t bluearmorclass = 0;
int32_t initialbullets = 0;
int32_t bfgcells = 0;

namespace {

// In the order of the DeHackEd miscellaneous fields.
int32_t* const kGameValues[DEHNUMMISCFIELDS] = {
    &maxhealth,     &soulspherehealth, &megaspherehealth, &medikithealth,  &stimpackhealth, &healthbonushealth,
    &maxarmor,      &greenarmorclass,  &bluearmorclass,   &initialbullets, &bfgcells,
};
// Matched to kGameValues by position alone, so a new field needs its entry at the same index in
// both arrays.
const int32_t kBuiltinValues[DEHNUMMISCFIELDS] = {200, 100, 200, 25, 10, 1, 200, 1, 2, 50, 40};

bool ValidWeapon(int32_t w) { return w >= 0 && w < NUMWEAPONS; }

// Fields 1 to 5 only. Field 0, the ammunition type, is stored as a byte and cannot be returned as
// an int32_t pointer, so both callers handle it themselves. They also check w first, since it
// indexes weapondefs unchecked here.
int32_t* WeaponField(int32_t w, int32_t field) {
  weapondef_t& def = weapondefs[w];
  switch (field) {
    case 1: return &def.raisestate;
    case 2: return &def.lowerstate;
    case 3: return &def.readystate;
    case 4: return &def.attackstate;
    case 5: return &def.flashstate;
    default: return nullptr;
  }
}

// An unknown weapon or field reads as 0, which a caller cannot tell from a stored 0.
int32_t GetWeaponField(int32_t w, int32_t field) {
  if (!ValidWeapon(w)) return 0;
  if (field == 0) return weapondefs[w].ammo;
  int32_t* value = WeaponField(w, field);
  return value != nullptr ? *value : 0;
}

void SetWeaponField(int32_t w, int32_t field, int32_t v) {
  if (!ValidWeapon(w)) return;
  if (field == 0) {
    // The cast keeps the low eight bits: 300 would be stored as 44.
    weapondefs[w].ammo = static_cast<uint8_t>(v);
    return;
  }
  if (int32_t* value = WeaponField(w, field)) *value = v;
}

// Field 0 is the most a player can carry and field 1 the size of one clip; other fields and
// unknown types are ignored. P_GiveAmmo reads clipammo at each pickup, but checks the player's own
// ammolimit, not maxammo.
void SetAmmoField(int32_t ammo, int32_t field, int32_t v) {
  if (ammo < 0 || ammo >= NUMAMMO) return;
  if (field == 0) maxammo[ammo] = v;
  if (field == 1) clipammo[ammo] = v;
}

int32_t GetMiscValue(int32_t field) {
  return field >= 0 && field < DEHNUMMISCFIELDS ? *kGameValues[field] : 0;
}

void SetMiscValue(int32_t field, int32_t v) {
  if (field >= 0 && field < DEHNUMMISCFIELDS) *kGameValues[field] = v;
}

// Filled by position, so the order must follow the members of dehplaytables_t.
const dehplaytables_t dehplaytables = {GetWeaponField, SetWeaponField, SetAmmoField, GetMiscValue, SetMiscValue};

}  // namespace

// A number outside the table gives an empty text, so callers need no range check.
std::string P_DefaultPickupText(int32_t msg) {
  return msg >= 0 && msg < NUMPICKUPMSGS ? pickuptexts[msg] : std::string();
}

void P_InitGameValues() {
  for (int32_t i = 0; i < DEHNUMMISCFIELDS; ++i) *kGameValues[i] = kBuiltinValues[i];
}

// The tables are filled before the pointer is published, so that a patch reads and changes real
// values. Running this again puts the built-in content back over any patched values.
void P_RegisterDEHTables() {
  P_InitWeaponTables();
  P_InitGameValues();
  DEH_PlayTables = &dehplaytables;
}

}  // namespace quarn

namespace quarn {


// Indexed by pickupmsg_t, so both must change together. One text too many does not compile, but
// one too few leaves a null pointer at the end, which P_DefaultPickupText would turn into a
// std::string. The extern declaration in the header gives this const array external linkage.
const char* const pickuptexts[NUMPICKUPMSGS] = {
    "Picked up the armor.",
    "Picked up the MegaArmor!",
    "Picked up a health bonus.",
    "Picked up an armor bonus.",
    "Picked up a stimpack.",
    "Picked up a medikit that you REALLY need!",
    "Picked up a medikit.",
    "Supercharge!",
    "Picked up a blue keycard.",
    "Picked up a yellow keycard.",
    "Picked up a red keycard.",
    "Picked up a blue skull key.",
    "Picked up a yellow skull key.",
    "Picked up a red skull key.",
    "Invulnerability!",
    "Berserk!",
    "Partial Invisibility",
    "Radiation Shielding Suit",
    "Computer Area Map",
    "Light Amplification Visor",
    "Picked up a megasphere.",
    "Picked up a clip.",
    "Picked up a box of bullets.",
    "Picked up a rocket.",
    "Picked up a box of rockets.",
    "Picked up an energy cell.",
    "Picked up an energy cell pack.",
    "Picked up 4 shotgun shells.",
    "Picked up a shotgun shell.",
    "Picked up %d shotgun shells.",
    "Picked up a box of shotgun shells.",
    "Picked up a backpack full of ammo!",
    "You got the BFG9000!  Oh, yes.",
    "You got the chaingun!",
    "A chainsaw!  Find some meat!",
    "You got the rocket launcher!",
    "You got the plasma gun!",
    "You got the shotgun!",
    "You got the super shotgun!",
};

namespace {

// Sounds of the built-in sound table.
constexpr int32_t SFX_WPNUP = 33;
// The sound P_TouchSpecialThing starts from; powers and weapons replace it.
constexpr int32_t SFX_ITEMUP = 32;
constexpr int32_t SFX_GETPOW = 93;

// Durations of the powers in tics.
constexpr int32_t INVULNTICS = 1050;
// At 35 tics a second, 1050 tics are 30 seconds, 2100 are one minute and 4200 are two.
constexpr int32_t INVISTICS = 2100;
constexpr int32_t INFRATICS = 4200;
constexpr int32_t IRONTICS = 2100;

// Asks the front end rather than pickuptexts, so a text replaced there is the one shown.
std::string PickupText(int32_t msg) { return P_FrontEnd.P_PickupText(msg); }

void SetMessage(player_t* player, const std::string& text) { player->message = LeftText(text, 255); }

// The player type's health: the limit of the medical items.
int32_t PlayerSpawnHealth() { return nummobjtypes > 0 ? mobjinfo[MT_PLAYER].spawnhealth : 100; }

// The name may fill all MOBJNAMESIZE bytes with no terminating zero, so its length is measured
// within that bound.
std::string TypeName(const mobj_t* mo) {
  if (mo->info == nullptr) return std::string();
  return std::string(mo->info->name, strnlen(mo->info->name, MOBJNAMESIZE));
}

// The shells text: "%d" stands for the count; the text may come from a
// patch, so it is never used as a format.
std::string ShellsText(int32_t count) {
  std::string text = PickupText(PM_GOTMANYSHELLS);
  const size_t at = text.find("%d");
  // Replaces the first "%d" only; a text without one is shown unchanged.
  if (at != std::string::npos) text.replace(at, 2, IntToText(count));
  return text;
}

}  // namespace

// Returns false, changing nothing, when the player is already full. Otherwise the amount is added
// and cut to the limit, so even one round gained uses up the item. With a clip of 10, clips 0
// gives 5 and clips 2 gives 20.
bool P_GiveAmmo(player_t* player, int32_t ammo, int32_t clips) {
  if (ammo == am_noammo) return false;
  if (ammo < 0 || ammo >= NUMAMMO) I_Error("P_GiveAmmo(): bad type %d", ammo);
  if (player->ammo[ammo] >= player->ammolimit[ammo]) return false;
  int32_t amount = clips != 0 ? clips * clipammo[ammo] : clipammo[ammo] / 2;
  // The easiest and the hardest skill double the amount, after the half clip is worked out: a half
  // clip of 5 becomes 10.
  if (currentskill == sk_baby || currentskill == sk_nightmare) amount <<= 1;
  const int32_t oldammo = player->ammo[ammo];
  player->ammo[ammo] += amount;
  if (player->ammo[ammo] > player->ammolimit[ammo]) player->ammo[ammo] = player->ammolimit[ammo];
  // A player who still had some of this kind keeps the current weapon; only a rise from zero goes
  // on to the switch.
  if (oldammo != 0) return true;

  // The first ammunition of a kind proposes a better weapon.
  switch (ammo) {
    case am_clip:
      // The pistol is the fallback without a test that the player owns it, unlike the weapons in
      // the cases below.
      if (player->weapon == wp_fist)
        player->nextweapon = player->weapons[wp_chaingun] != 0 ? wp_chaingun : wp_pistol;
      break;
    case am_shell:
      if ((player->weapon == wp_fist || player->weapon == wp_pistol) && player->weapons[wp_shotgun] != 0)
        player->nextweapon = wp_shotgun;
      break;
    case am_cell:
      if ((player->weapon == wp_fist || player->weapon == wp_pistol) && player->weapons[wp_plasma] != 0)
        player->nextweapon = wp_plasma;
      break;
    case am_misl:
      if (player->weapon == wp_fist && player->weapons[wp_missile] != 0) player->nextweapon = wp_missile;
      break;
    default: break;
  }
  return true;
}

// Gives the weapon and some ammunition. The ammunition comes first because P_GiveAmmo may set
// nextweapon, and a newly gained weapon must overwrite that choice. A weapon already owned still
// counts as used when its ammunition was taken.
bool P_GrantWeapon(player_t* player, int32_t weapon, bool dropped) {
  if (weapon < 0 || weapon >= NUMWEAPONS) return false;
  const int32_t ammo = weapondefs[weapon].ammo;
  if (netgame && deathmatch != 2 && !dropped) {
    // A placed weapon stays for the other players.
    if (player->weapons[weapon] != 0) return false;
    // False keeps the item in the level, and P_TouchSpecialThing then returns before its common
    // ending. The pickup count and sound are therefore handled here, and no message is set.
    player->pickupcount += 6;
    player->weapons[weapon] = 1;
    if (ammo != am_noammo) P_GiveAmmo(player, ammo, deathmatch != 0 ? 5 : 2);
    player->nextweapon = static_cast<uint8_t>(weapon);
    if (player == &players[consoleplayer]) P_Sound.S_StartSound(nullptr, SFX_WPNUP);
    return false;
  }
  // A dropped weapon brings one clip and a placed one two.
  const bool gaveammo = ammo != am_noammo && P_GiveAmmo(player, ammo, dropped ? 1 : 2);
  if (player->weapons[weapon] != 0) return gaveammo;
  player->weapons[weapon] = 1;
  player->nextweapon = static_cast<uint8_t>(weapon);
  return true;
}

bool P_GrantHealth(player_t* player, int32_t amount) {
  const int32_t limit = PlayerSpawnHealth();
  if (player->health >= limit) return false;
  player->health += amount;
  if (player->health > limit) player->health = limit;
  // The object's copy must follow, since P_DamageMobj and the death check read health from the
  // object.
  if (player->mo != nullptr) player->mo->health = player->health;
  return true;
}

// Compares points, not classes. With 90 points of class 2, a class 1 armour (100 points) is
// accepted and lowers the class to 1; with 100 points or more it is refused.
bool P_GrantArmor(player_t* player, int32_t armorclass) {
  const int32_t hits = armorclass * 100;
  if (player->armor >= hits) return false;
  player->armorclass = armorclass;
  player->armor = hits;
  return true;
}

// A card already held changes nothing. The pickup count is set to 6 rather than raised; outside a
// network game the common ending of P_TouchSpecialThing then adds another 6.
void P_GrantCard(player_t* player, int32_t card) {
  if (card < 0 || card >= NUMCARDS || player->cards[card] != 0) return;
  player->pickupcount = 6;
  player->cards[card] = 1;
}

bool P_GrantPower(player_t* player, int32_t power) {
  switch (power) {
    case pw_invulnerability: player->powers[power] = INVULNTICS; return true;
    case pw_strength:
      // The result is ignored on purpose of the rule that this power is taken even at full health.
      P_GrantHealth(player, 100);
      player->powers[power] = 1;
      return true;
    case pw_invisibility:
      player->powers[power] = INVISTICS;
      // The flag on the object goes with the timer in powers, so whatever ends the power has to
      // clear both.
      if (player->mo != nullptr) player->mo->flags |= MF_SHADOW;
      return true;
    case pw_ironfeet: player->powers[power] = IRONTICS; return true;
    case pw_infrared: player->powers[power] = INFRATICS; return true;
    case pw_allmap:
      if (player->powers[power] != 0) return false;
      player->powers[power] = 1;
      return true;
    default: return true;
  }
}

// Inside the switch, return leaves the item in the level and break goes on to the common ending,
// which removes it. A case that can refuse must therefore return before it sets its message.
void P_TouchSpecialThing(mobj_t* special, mobj_t* toucher) {
  if (special == nullptr || toucher == nullptr) return;
  const fixed_t delta = special->z - toucher->z;
  // Out of reach when the item lies above the toucher's top or more than 8 units below its feet.
  // For a toucher 56 units high, offsets from -8 to 56 are accepted.
  if (delta > toucher->height || delta < -8 * FRACUNIT) return;
  // A dead body can still slide over items and must not collect them.
  if (toucher->health <= 0) return;
  player_t* player = toucher->player;
  if (player == nullptr) return;

  int32_t sound = SFX_ITEMUP;
  const bool dropped = (special->flags & MF_DROPPED) != 0;
  switch (special->sprite) {
    case SPR_ARM1:
      if (!P_GrantArmor(player, greenarmorclass)) return;
      SetMessage(player, PickupText(PM_GOTARMOR));
      break;
    case SPR_ARM2:
      if (!P_GrantArmor(player, bluearmorclass)) return;
      SetMessage(player, PickupText(PM_GOTMEGA));
      break;
    case SPR_BON1:
      // Bonus items never refuse: at the limit the value stays capped and the item is still used
      // up. The cap is maxhealth, not the spawn health that limits stimpacks and medikits.
      player->health += healthbonushealth;
      if (player->health > maxhealth) player->health = maxhealth;
      toucher->health = player->health;
      SetMessage(player, PickupText(PM_GOTHTHBONUS));
      break;
    case SPR_BON2:
      player->armor += 1;
      if (player->armor > maxarmor) player->armor = maxarmor;
      // P_DamageMobj ignores armour points while the class is 0, so the first bonus also sets
      // class 1.
      if (player->armorclass == 0) player->armorclass = 1;
      SetMessage(player, PickupText(PM_GOTARMBONUS));
      break;

    case SPR_BKEY:
    case SPR_YKEY:
    case SPR_RKEY:
    case SPR_BSKU:
    case SPR_YSKU:
    case SPR_RSKU: {
      int32_t card = it_bluecard;
      switch (special->sprite) {
        case SPR_YKEY: card = it_yellowcard; break;
        case SPR_RKEY: card = it_redcard; break;
        case SPR_BSKU: card = it_blueskull; break;
        case SPR_YSKU: card = it_yellowskull; break;
        case SPR_RSKU: card = it_redskull; break;
        default: break;
      }
      // Tested before P_GrantCard marks the card as owned, or the message would never show. The
      // sum relies on the it_ numbers counting from 0 in the order of the PM_ card messages.
      if (player->cards[card] == 0) SetMessage(player, PickupText(PM_GOTBLUECARD + card));
      P_GrantCard(player, card);
      // Every player needs the keys of a network game.
      if (netgame) return;
      break;
    }

    case SPR_STIM:
      if (!P_GrantHealth(player, stimpackhealth)) return;
      SetMessage(player, PickupText(PM_GOTSTIM));
      break;
    case SPR_MEDI: {
      // Kept because P_GrantHealth changes player->health, and the newer rule judges the state
      // before the gift. From 20 health, with a spawn health of 100 and a medikit of 25, version
      // 204 and later test 20 < 25 and choose the urgent text; earlier ones test 45 < 25 and do
      // not.
      const int32_t before = player->health;
      if (!P_GrantHealth(player, medikithealth)) return;
      const bool urgent =
          G_GameVersion() >= 204 ? before < PlayerSpawnHealth() / 4 : player->health < medikithealth;
      SetMessage(player, PickupText(urgent ? PM_GOTMEDINEED : PM_GOTMEDIKIT));
      break;
    }
    case SPR_SOUL:
      player->health += soulspherehealth;
      if (player->health > maxhealth) player->health = maxhealth;
      toucher->health = player->health;
      SetMessage(player, PickupText(PM_GOTSUPER));
      sound = SFX_GETPOW;
      break;
    case SPR_MEGA: break;

    case SPR_PINV:
      P_GrantPower(player, pw_invulnerability);
      SetMessage(player, PickupText(PM_GOTINVUL));
      sound = SFX_GETPOW;
      break;
    case SPR_PSTR:
      P_GrantPower(player, pw_strength);
      SetMessage(player, PickupText(PM_GOTBERSERK));
      // Overrides any weapon change already pending.
      if (player->weapon != wp_fist) player->nextweapon = wp_fist;
      sound = SFX_GETPOW;
      break;
    case SPR_PINS:
      P_GrantPower(player, pw_invisibility);
      SetMessage(player, PickupText(PM_GOTINVIS));
      sound = SFX_GETPOW;
      break;
    case SPR_SUIT:
      P_GrantPower(player, pw_ironfeet);
      SetMessage(player, PickupText(PM_GOTSUIT));
      sound = SFX_GETPOW;
      break;
    case SPR_PMAP:
      if (!P_GrantPower(player, pw_allmap)) return;
      SetMessage(player, PickupText(PM_GOTMAP));
      sound = SFX_GETPOW;
      break;
    case SPR_PVIS:
      P_GrantPower(player, pw_infrared);
      SetMessage(player, PickupText(PM_GOTVISOR));
      sound = SFX_GETPOW;
      break;

    case SPR_CLIP:
      // Zero clips means half a clip, the share for a dropped item.
      if (!P_GiveAmmo(player, am_clip, dropped ? 0 : 1)) return;
      SetMessage(player, PickupText(PM_GOTCLIP));
      break;
    case SPR_AMMO:
      if (!P_GiveAmmo(player, am_clip, 5)) return;
      SetMessage(player, PickupText(PM_GOTCLIPBOX));
      break;
    case SPR_ROCK:
      if (!P_GiveAmmo(player, am_misl, 1)) return;
      SetMessage(player, PickupText(PM_GOTROCKET));
      break;
    case SPR_BROK:
      if (!P_GiveAmmo(player, am_misl, 5)) return;
      SetMessage(player, PickupText(PM_GOTROCKBOX));
      break;
    case SPR_CELL:
      if (!P_GiveAmmo(player, am_cell, 1)) return;
      SetMessage(player, PickupText(PM_GOTCELL));
      break;
    case SPR_CELP:
      if (!P_GiveAmmo(player, am_cell, 5)) return;
      SetMessage(player, PickupText(PM_GOTCELLBOX));
      break;
    case SPR_SHEL: {
      const int32_t before = player->ammo[am_shell];
      if (!P_GiveAmmo(player, am_shell, 1)) return;
      // The real gain can differ from a clip through the limit or the skill. With 48 shells, a
      // limit of 50 and clips of 4, the gain is 2 and the counted text is used.
      const int32_t gained = player->ammo[am_shell] - before;
      if (gained == 1) SetMessage(player, PickupText(PM_GOTONESHELL));
      else if (gained == 4) SetMessage(player, PickupText(PM_GOTSHELLS));
      else if (gained > 0) SetMessage(player, ShellsText(gained));
      break;
    }
    case SPR_SBOX:
      if (!P_GiveAmmo(player, am_shell, 5)) return;
      SetMessage(player, PickupText(PM_GOTSHELLBOX));
      break;
    case SPR_BPAK:
      if (player->backpack == 0) {
        // Limits double only with the first backpack. This comes before the ammunition, or a
        // player who was full would receive none; results are ignored, so the backpack is always
        // used up.
        for (int32_t& limit : player->ammolimit) limit *= 2;
        player->backpack = 1;
      }
      for (int32_t i = 0; i < NUMAMMO; i++) P_GiveAmmo(player, i, 1);
      SetMessage(player, PickupText(PM_GOTBACKPACK));
      break;

    case SPR_BFUG:
      // Passing false treats the item as placed even when it carries MF_DROPPED; the chainsaw,
      // rocket launcher and plasma gun do the same.
      if (!P_GrantWeapon(player, wp_bfg, false)) return;
      SetMessage(player, PickupText(PM_GOTBFG9000));
      sound = SFX_WPNUP;
      break;
    case SPR_MGUN:
      if (!P_GrantWeapon(player, wp_chaingun, dropped)) return;
      SetMessage(player, PickupText(PM_GOTCHAINGUN));
      sound = SFX_WPNUP;
      break;
    case SPR_CSAW:
      if (!P_GrantWeapon(player, wp_chainsaw, false)) return;
      SetMessage(player, PickupText(PM_GOTCHAINSAW));
      sound = SFX_WPNUP;
      break;
    case SPR_LAUN:
      if (!P_GrantWeapon(player, wp_missile, false)) return;
      SetMessage(player, PickupText(PM_GOTLAUNCHER));
      sound = SFX_WPNUP;
      break;
    case SPR_PLAS:
      if (!P_GrantWeapon(player, wp_plasma, false)) return;
      SetMessage(player, PickupText(PM_GOTPLASMA));
      sound = SFX_WPNUP;
      break;
    case SPR_SHOT:
      if (!P_GrantWeapon(player, wp_shotgun, dropped)) return;
      SetMessage(player, PickupText(PM_GOTSHOTGUN));
      sound = SFX_WPNUP;
      break;
    case SPR_SGN2:
      if (!P_GrantWeapon(player, wp_supershotgun, dropped)) return;
      SetMessage(player, PickupText(PM_GOTSHOTGUN2));
      sound = SFX_WPNUP;
      break;

    default: I_Error("P_TouchSpecialThing(): Unknown gettable thing");
  }

  if ((special->flags & MF_COUNTITEM) != 0) player->items++;
  // Keep reads of special above this call, since the object is given up here.
  RemoveSelf(special);
  player->pickupcount += 6;
  if (player == &players[consoleplayer]) P_Sound.S_StartSound(nullptr, sound);
}

// Creates the item and marks it dropped, which P_TouchSpecialThing and P_GrantWeapon read later.
// Returns null when no object could be made.
mobj_t* P_DropItem(fixed_t x, fixed_t y, fixed_t z, int32_t type) {
  mobj_t* mo = P_CreateMobj(x, y, z, type, nullptr);
  if (mo == nullptr) return nullptr;
  mo->flags |= MF_DROPPED;
  if (!G_NeedsCompatibility()) {
    // Added to the new object's own z, because the z argument may be the ONFLOORZ marker rather
    // than a height.
    mo->z += 32 * FRACUNIT;
    mo->momz = 4 * FRACUNIT;
    if (G_GameVersion() >= 117) {
      mo->momx = P_ExtRandom() << 6;
      mo->momy = P_ExtRandom() << 6;
    }
  }
  return mo;
}

// Turns the target into a corpse, credits the kill, picks the death state, raises the script
// events and drops an item, in that order. The target's health must already be reduced, as its
// depth below zero selects the death state.
void P_MobjDeath(mobj_t* source, mobj_t* target) {
  if (target == nullptr) return;
  target->flags &= ~(MF_SHOOTABLE | MF_FLOAT | MF_SKULLFLY);
  target->flags3_ex &= ~(MF3_EX_FLOORBOUNCE | MF3_EX_CEILINGBOUNCE | MF3_EX_WALLBOUNCE);
  // A skull stays weightless in death; other types fall to the floor.
  if (target->type != MT_SKULL) target->flags &= ~MF_NOGRAVITY;
  target->flags |= MF_CORPSE | MF_DROPOFF;
  target->flags2_ex &= ~MF2_EX_PASSMOBJ;
  // A quarter of the height: 56 becomes 14.
  target->height >>= 2;

  if (source != nullptr && source->player != nullptr) {
    if ((target->flags & MF_COUNTKILL) != 0) source->player->kills++;
    // The row belongs to the killer and the column to the victim, so a player killed by his own
    // shot lands in the same slot as a death without a source, counted below.
    if (target->player != nullptr) source->player->frags[target->player - players]++;
  } else if (!netgame && (target->flags & MF_COUNTKILL) != 0) {
    // In single play, monsters killed by each other or by the level still count for the first
    // player.
    players[0].kills++;
  }

  if (player_t* player = target->player) {
    if (source == nullptr) player->frags[player - players]++;
    target->flags &= ~MF_SOLID;
    player->playerstate = PST_DEAD;
    if (player->hurtby != nullptr) {
      // Saves where the attacker stood at this moment; the attacker may move on or disappear
      // afterwards.
      player->deathviewx = player->hurtby->x;
      player->deathviewy = player->hurtby->y;
    }
    P_LowerWeapon(player);
    if (player == &players[consoleplayer]) P_FrontEnd.AM_Close();
  }

  const mobjinfo_t* info = target->info;
  // The extreme death needs health below minus the spawn health: with 100, -101 selects it and
  // -100 does not. It also needs such a state to exist.
  const int32_t state =
      info != nullptr && info->xdeathstate != 0 && target->health < -info->spawnhealth ? info->xdeathstate
      : info != nullptr                                                              ? info->deathstate
                                                                                     : 0;
  if (P_SetMobjState(target, state)) {
    // Takes 0 to 3 tics off so that objects killed together do not fall in step. The next line
    // keeps at least one tic: 2 less 3 gives -1, raised to 1.
    target->tics -= P_Random() & 3;
    if (target->tics < 1) target->tics = 1;
  }

  if (target->player != nullptr)
    P_Scripts.PS_EventPlayerDied(static_cast<int32_t>(target->player - players), source);
  P_Scripts.PS_EventActorDied(target, source);

  // The type's own drop comes first and the built-in list fills in when there is none. The
  // object's custom drop is applied last and wins over both, so a custom value of 0 means no drop.
  int32_t item = info != nullptr ? info->dropitem : 0;
  if (item < 1) {
    switch (target->type) {
      case MT_POSSESSED:
      case MT_WOLFSS: item = MT_CLIP; break;
      case MT_SHOTGUY: item = MT_SHOTGUN; break;
      case MT_CHAINGUY: item = MT_CHAINGUN; break;
      default: item = 0; break;
    }
  }
  if ((target->flags2_ex & MF2_EX_CUSTOMDROPITEM) != 0) item = target->dropitem;
  if (item > 0 && item < nummobjtypes) {
    const sector_t* sec = target->subsector != nullptr ? target->subsector->sector : nullptr;
    // Where the sector has a midsec, the item starts at the corpse's height; elsewhere it starts
    // on the floor.
    const fixed_t z = sec != nullptr && sec->midsec >= 0 ? target->z : ONFLOORZ;
    P_DropItem(target->x, target->y, z, item);
  }
}

// The order of steps matters: skill and resistance reduce the damage before thrust is computed,
// while armour reduces it afterwards, so armour does not weaken the push. Health is taken last,
// followed by either death or pain and retaliation.
void P_DamageMobj(mobj_t* target, mobj_t* inflictor, mobj_t* source, int32_t damage) {
  if (target == nullptr) return;
  if ((target->flags & MF_SHOOTABLE) == 0) {
    I_WarningIfDevparm("P_DamageMobj(): Trying to damage unshootable mobj \"%s\"\r\n", TypeName(target));
    return;
  }
  if ((target->flags_ex & MF_EX_INVULNERABLE) != 0 || (target->flags2_ex & MF2_EX_NODAMAGE) != 0 ||
      target->health <= 0)
    return;

  // A hit stops a charge; the thrust below then starts from rest.
  if ((target->flags & MF_SKULLFLY) != 0) target->momx = target->momy = target->momz = 0;

  player_t* player = target->player;
  if (player != nullptr && currentskill == sk_baby) damage >>= 1;
  // Damage of 1 is not halved, so resistance alone never reduces a hit to nothing.
  if (inflictor != nullptr && (target->flags_ex & MF_EX_FIRERESIST) != 0 && damage > 1) damage >>= 1;

  // A player's chainsaw gives no push, which keeps the victim within reach.
  const bool chainsaw = source != nullptr && source->player != nullptr && source->player->weapon == wp_chainsaw;
  if (inflictor != nullptr && (target->flags & MF_NOCLIP) == 0 && !chainsaw) {
    angle_t ang = P_Renderer.R_PointToAngle2(inflictor->x, inflictor->y, target->x, target->y);
    const int32_t mass = target->info != nullptr ? target->info->mass : 0;
    if (mass == 0) {
      I_WarningIfDevparm("P_DamageMobj(): Target (%s) mass is zero\r\n", TypeName(target));
    } else {
      // The product wraps in 32 bits, as it always did.
      const int32_t product = static_cast<int32_t>(static_cast<uint32_t>(damage) * 819200u);
      // Damage 10 against mass 100 gives 8192000 / 100 = 81920, or 1.25 units in 16.16 fixed
      // point. The wrap begins at damage 2622. A zero mass was sorted out above, as it would
      // divide by zero.
      int32_t thrust = static_cast<int32_t>(static_cast<int64_t>(product) / mass);
      // A weak but deadly hit from well below sometimes throws the target towards the attacker,
      // four times as hard. P_Random stands last so that a number is drawn only when the other
      // tests hold; moving it would shift the random sequence.
      if (damage < 40 && damage > target->health && target->z - inflictor->z > 64 * FRACUNIT &&
          (P_Random() & 1) != 0) {
        ang += ANG180;
        thrust = static_cast<int32_t>(static_cast<uint32_t>(thrust) * 4u);
      }
      const int32_t fine = static_cast<int32_t>(ang >> ANGLETOFINESHIFT);
      target->momx += FixedMulInt(thrust, FineCosineTable[fine]);
      target->momy += FixedMulInt(thrust, FineSineTable[fine]);
    }
  }

  if (player != nullptr) {
    const sector_t* sec = target->subsector != nullptr ? target->subsector->sector : nullptr;
    // In a sector of special 11, a deadly hit is cut to leave one point: 50 damage at 30 health
    // becomes 29.
    if (sec != nullptr && sec->special == 11 && damage >= target->health) damage = target->health - 1;
    // Damage of 1000 or more passes god mode and invulnerability. The test sees the already
    // reduced value, so 1000 on the easiest skill arrives as 500.
    if (damage < 1000 && ((player->cheats & CF_GODMODE) != 0 || player->powers[pw_invulnerability] != 0))
      return;
    if (player->armorclass != 0) {
      // Class 1 absorbs a third and other classes half. For 30 damage, class 2 and 10 points left,
      // the wanted 15 is cut to 10, the class is cleared and 20 damage goes through.
      int32_t saved = player->armorclass == 1 ? damage / 3 : damage / 2;
      if (player->armor <= saved) {
        saved = player->armor;
        player->armorclass = 0;
      }
      player->armor -= saved;
      damage -= saved;
    }
    player->health -= damage;
    // Only the player's copy stops at 0. The object's health goes negative below, which
    // P_MobjDeath needs for the extreme death.
    if (player->health < 0) player->health = 0;
    player->hurtby = source;
    player->hurtcount += damage;
    if (player->hurtcount > 100) player->hurtcount = 100;
    player->hurtshake = player->hurtcount * 10;
  }

  target->health -= damage;
  if (target->health <= 0) {
    P_MobjDeath(source, target);
    return;
  }

  const mobjinfo_t* info = target->info;
  // The random number is drawn before the charge test, so a charging target uses one up as well;
  // swapping the two would shift the sequence.
  if (info != nullptr && P_Random() < info->painchance && (target->flags & MF_SKULLFLY) == 0) {
    target->flags |= MF_JUSTHIT;
    if (!P_SetMobjState(target, info->painstate)) return;
  }

  target->reactiontime = 0;
  // A target locked on someone keeps that enemy until targetlock is 0, except MT_VILE, which may
  // switch at once. Nothing turns on itself or on an MT_VILE.
  if ((target->targetlock == 0 || target->type == MT_VILE) && source != nullptr && source != target &&
      source->type != MT_VILE && (target->flags2_ex & MF2_EX_DONTINFIGHTMONSTERS) == 0) {
    target->target = source;
    target->targetlock = 100;
    // Still in its spawn state means not yet awake, so the hit also starts its pursuit.
    if (info != nullptr && target->state == &states[info->spawnstate] && info->seestate != 0)
      P_SetMobjState(target, info->seestate);
  }
}

// Refuses during demos, outside a level and for a dead player. Otherwise it sends 1000 damage with
// no source through P_DamageMobj, so the death counts in the player's own frag slot.
void P_CmdSuicide(const std::string&, const std::string&) {
  if (demoplayback) {
    I_Warning("P_CmdSuicide(): You can't suicide during demo playback.\r\n");
    return;
  }
  if (demorecording) {
    I_Warning("P_CmdSuicide(): You can't suicide during demo recording.\r\n");
    return;
  }
  player_t* player = consoleplayer >= 0 && consoleplayer < MAXPLAYERS ? &players[consoleplayer] : nullptr;
  if (gamestate == GS_LEVEL && player != nullptr && player->mo != nullptr) {
    if (player->mo->health < 1) {
      PrintText("You're already dead.\r\n");
      return;
    }
    C_ExecuteCmd("closeconsole");
    P_DamageMobj(player->mo, nullptr, nullptr, 1000);
    player->message = "You give up too easy";
    return;
  }
  I_Warning("P_CmdSuicide(): You can't suicide if you aren't playing.\r\n");
}

void P_InitInter() { C_AddCmd("suicide", P_CmdSuicide); }

}  // namespace quarn
