// The game interface: the player slots, the thing-type table, wall-texture
// sizes, level control and the engine's geometry helpers.
#include "base/d_net.h"
#include "definitions/info.h"
#include "opengl/r_data.h"
#include "opengl/r_main.h"
#include "play/d_player.h"
#include "play/g_game.h"
#include "play/p_maputl.h"
#include "play/p_user.h"
#include "play/r_defs.h"
#include "scripting/ps_events.h"
#include "scripting/psi_game_local.h"

namespace quarn {

namespace psgame {

namespace {

// Gate for all the player routines below: the range test runs first, so playeringame is not read
// outside its bounds, and an unused slot gives nullptr just as a bad number does. Setters then do
// nothing and getters return a neutral value, so a script can loop over all the slots without
// testing each one.
player_t* P(int32_t plnum) {
  return plnum >= 0 && plnum < MAXPLAYERS && playeringame[plnum] ? &players[plnum] : nullptr;
}

bool PlayerInGame(int32_t plnum) { return P(plnum) != nullptr; }

// All three conditions must hold, or the call has no effect: a used slot, a key that still
// resolves to an actor, and a positive number of ticks. Zero or a negative count therefore does
// not cancel a turn that is already under way.
void PlayerFaceMobj(int32_t plnum, uint32_t actor, int32_t ticks) {
  player_t* p = P(plnum);
  mobj_t* mo = PS_ActorFromKey(actor);
  if (p != nullptr && mo != nullptr && ticks > 0) P_SetPlayerFacePoint(p, mo, ticks);
}

// The card number comes from a script, so it is checked against NUMCARDS before it indexes the
// array. The flag is stored as exactly 1 or 0.
void SetPlayerHasCard(int32_t plnum, int32_t card, bool value) {
  if (player_t* p = P(plnum); p != nullptr && card >= 0 && card < NUMCARDS) p->cards[card] = value ? 1 : 0;
}
// Any nonzero entry counts as held, not just the 1 that the setter writes. The order of the &&
// tests matters: the slot and the index are checked before the array is read.
bool GetPlayerHasCard(int32_t plnum, int32_t card) {
  player_t* p = P(plnum);
  return p != nullptr && card >= 0 && card < NUMCARDS && p->cards[card] != 0;
}

// Changes only the ownership entry. Ammo and the weapon in hand are not touched here, so a script
// that wants those changed has to do it separately.
void SetPlayerHasWeapon(int32_t plnum, int32_t weapon, bool value) {
  if (player_t* p = P(plnum); p != nullptr && weapon >= 0 && weapon < NUMWEAPONS) p->weapons[weapon] = value ? 1 : 0;
}
// False covers a weapon not owned, an unused slot and a weapon number outside the table alike.
bool GetPlayerHasWeapon(int32_t plnum, int32_t weapon) {
  player_t* p = P(plnum);
  return p != nullptr && weapon >= 0 && weapon < NUMWEAPONS && p->weapons[weapon] != 0;
}

// Only the index is checked. The value replaces the old amount as given, with no limit applied and
// nothing added to what was there.
void SetPlayerAmmo(int32_t plnum, int32_t ammotype, int32_t value) {
  if (player_t* p = P(plnum); p != nullptr && ammotype >= 0 && ammotype < NUMAMMO) p->ammo[ammotype] = value;
}
// The 0 for a bad slot or ammo type looks the same as an empty supply; PlayerInGame tells an
// unused slot apart.
int32_t GetPlayerAmmo(int32_t plnum, int32_t ammotype) {
  player_t* p = P(plnum);
  return p != nullptr && ammotype >= 0 && ammotype < NUMAMMO ? p->ammo[ammotype] : 0;
}

// Keeps at most the first 255 characters: a text of 300 loses its last 45, and a shorter or empty
// one is stored whole.
void SetPlayerMessage(int32_t plnum, std::string msg) {
  if (player_t* p = P(plnum)) p->message = msg.substr(0, 255);
}
std::string GetPlayerMessage(int32_t plnum) {
  player_t* p = P(plnum);
  return p ? p->message : std::string();
}

// The script's extra light lives in the weaponlight field, so it shares that value with whatever
// else in the engine uses the field.
void SetPlayerExtraLight(int32_t plnum, int32_t l) {
  if (player_t* p = P(plnum)) p->weaponlight = l;
}
// Indexing players directly is fine here because P has already checked the same number.
int32_t GetPlayerExtraLight(int32_t plnum) { return P(plnum) != nullptr ? players[plnum].weaponlight : 0; }

// Sets the remaining ticks outright instead of adding to them, and runs no other pickup or expiry
// step here.
void SetPlayerPowerTicks(int32_t plnum, int32_t powertype, int32_t ticks) {
  if (player_t* p = P(plnum); p != nullptr && powertype >= 0 && powertype < NUMPOWERS) p->powers[powertype] = ticks;
}
int32_t GetPlayerPowerTicks(int32_t plnum, int32_t powertype) {
  player_t* p = P(plnum);
  return p != nullptr && powertype >= 0 && powertype < NUMPOWERS ? p->powers[powertype] : 0;
}

// A height of 0 is also a possible real value, so the result alone does not show whether the slot
// is in use.
fixed_t GetPlayerViewZ(int32_t plnum) {
  player_t* p = P(plnum);
  return p ? p->eyez : 0;
}
fixed_t GetPlayerViewHeight(int32_t plnum) {
  player_t* p = P(plnum);
  return p ? p->eyeheight : 0;
}
// An unused slot and a player without an actor both hand nullptr to PS_KeyOfActor, which decides
// what the script receives.
uint32_t GetPlayerActor(int32_t plnum) {
  player_t* p = P(plnum);
  return PS_KeyOfActor(p ? p->mo : nullptr);
}
// A routine without script parameters takes a TPSExec* here. That argument does not come from the
// script, which is why the declaration bound to this function has an empty parameter list.
int32_t ConsolePlayer(TPSExec*) { return consoleplayer; }

// ---- Wall textures ----

int32_t ValidTexture(const std::string& tex) {
  // Texture names have at most 8 characters and a leading '-' marks a wall part without a texture,
  // so such names are turned away before the lookup.
  if (tex.empty() || tex[0] == '-' || tex.size() > 8) return -1;
  const int32_t n = R_FindTextureNumForName(tex);
  // Entry 0 does not count as a usable texture, so a lookup that gives 0 returns -1, while 1 is
  // the lowest accepted number. The number must also lie inside the textures container, because
  // the size getters index it with no check of their own.
  return n >= 1 && n < numtextures && n < static_cast<int32_t>(textures.size()) ? n : -1;
}
bool IsValidTexture(std::string tex) { return ValidTexture(tex) >= 0; }
// Returns 0 for a name that fails the check, so a script that divides by the width should test
// IsValidTexture first.
int32_t GetTextureWidth(std::string tex) {
  const int32_t n = ValidTexture(tex);
  return n >= 0 ? textures[static_cast<size_t>(n)].width : 0;
}
int32_t GetTextureHeight(std::string tex) {
  const int32_t n = ValidTexture(tex);
  return n >= 0 ? textures[static_cast<size_t>(n)].height : 0;
}

// ---- Thing types ----

bool IsValidMobjType(int32_t typ) { return MobjInfoRow(typ) != nullptr; }

// Negative numbers are refused before the lookup. The type that comes back is then checked against
// the table, so whatever a failed lookup returns outside the table reaches the script as
// PS_INVALID.
int32_t GetMobjTypeFromEditorNumber(int32_t en) {
  if (en < 0) return PS_INVALID;
  const int32_t t = Info_GetMobjNumForEdNum(en);
  return MobjInfoRow(t) != nullptr ? t : PS_INVALID;
}

// The field is a template argument, so each instantiation is an ordinary function with its own
// address that Bind can take. This variant is for fields that refer to something, such as a state,
// a type or an editor number: 0 can be a real entry there, so a bad type gives PS_INVALID instead.
// A negative value in the row itself is returned unchanged.
template <int32_t mobjinfo_t::*F>
int32_t Named(int32_t typ) {
  const mobjinfo_t* m = MobjInfoRow(typ);
  return m ? m->*F : PS_INVALID;
}
// The variant for quantities such as health, speed or damage, where a bad type reads as 0. Both
// number templates accept only fields declared int32_t; a field of another type does not match the
// member pointer and needs its own function.
template <int32_t mobjinfo_t::*F>
int32_t Plain(int32_t typ) {
  const mobjinfo_t* m = MobjInfoRow(typ);
  return m ? m->*F : 0;
}
// The row holds a sound number, which SoundName turns into the text that scripts use. A bad type
// gives an empty string without a lookup.
template <int32_t mobjinfo_t::*F>
std::string Sound(int32_t typ) {
  const mobjinfo_t* m = MobjInfoRow(typ);
  return m ? SoundName(m->*F) : std::string();
}

std::string GetMobjInfoName(int32_t typ) {
  const mobjinfo_t* m = MobjInfoRow(typ);
  return m ? MobjName(*m) : std::string();
}
// Not an instance of Named, because a negative parent in the row is turned into PS_INVALID here,
// so a type without a parent and a type outside the table give the same answer.
int32_t GetMobjInfoInheritsFrom(int32_t typ) {
  const mobjinfo_t* m = MobjInfoRow(typ);
  return m && m->inheritsfrom >= 0 ? m->inheritsfrom : PS_INVALID;
}
// The return converts the style to a plain integer, and a bad type gives 0, as with the
// quantities.
int32_t GetMobjInfoRenderStyle(int32_t typ) {
  const mobjinfo_t* m = MobjInfoRow(typ);
  return m ? m->renderstyle : 0;
}
bool GetMobjInfoFlag(int32_t typ, int32_t flg) {
  const mobjinfo_t* m = MobjInfoRow(typ);
  if (m == nullptr) return false;
  uint32_t mask;
  // The flag number is not itself a mask: the helper picks the word of the row and fills in the
  // bit to test. If the word were 6 and the mask 4, the result would be true; with mask 1 it would
  // be false.
  const int32_t* w = PS_MobjInfoFlagWord(*m, static_cast<uint32_t>(flg), mask);
  // A null word means the flag number has no place in the row. It is tested first because mask
  // need not have been set in that case.
  return w != nullptr && (static_cast<uint32_t>(*w) & mask) != 0;
}

// ---- Level control ----

std::string GameName(TPSExec*) { return "Quarn"; }
void GlobalEarthQuake(int32_t tics) {
  // Reaches each player in the game, not just the local one. The new duration replaces a running
  // one, so a call with 0 ends the effect. The field holds fixed-point tics, hence the shift by
  // FRACBITS, which is done unsigned because shifting a negative or too large signed number may be
  // undefined.
  for (int32_t i = 0; i < MAXPLAYERS; ++i)
    if (playeringame[i]) players[i].viewfx2 = static_cast<int32_t>(static_cast<uint32_t>(tics) << FRACBITS);
}
int32_t GameSkill(TPSExec*) { return currentskill; }
int32_t GameMap(TPSExec*) { return gamemap; }
int32_t GameEpisode(TPSExec*) { return gameepisode; }

// G_ExitLevel takes no arguments, so this wrapper supplies the form that bound routines without
// parameters have. The two exits differ only in the engine call they make.
void ExitLevel(TPSExec*) { G_ExitLevel(); }
void SecretExitLevel(TPSExec*) { G_ExitLevelSecret(); }
// The form of the count that is bound for scripts; C++ callers use GetMobjInfoCount, which reads
// the same variable.
int32_t MobjInfoCount(TPSExec*) { return nummobjtypes; }

// ---- Geometry helpers ----

uint32_t PointToAngle(fixed_t x, fixed_t y) { return R_PointToAngle(x, y); }
uint32_t PointToAngle2(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2) { return R_PointToAngle2(x1, y1, x2, y2); }
fixed_t PointToDist(fixed_t x, fixed_t y) { return R_PointToDist(x, y); }
fixed_t AproxDistance(fixed_t dx, fixed_t dy) { return P_AproxDistance(dx, dy); }
int32_t PointOnLineSide(fixed_t x, fixed_t y, int32_t line) {
  // With no level loaded or a bad line number the answer is 0, which is also a regular side
  // number. Scripts should make sure that the line exists before they rely on it.
  if (lines == nullptr || !InTable(line, numlines)) return 0;
  return P_SideOfLine(x, y, &lines[line]);
}
int32_t PointInSector(fixed_t x, fixed_t y) {
  // The search needs the level's subsectors, so it is not started while there are none.
  if (subsectors == nullptr || numsubsectors <= 0) return PS_INVALID;
  subsector_t* ss = R_PointInSubSector(x, y);
  // Returns the number stored in the sector itself, and covers a subsector that has no sector
  // attached.
  return ss && ss->sector ? ss->sector->index : PS_INVALID;
}
int32_t PointInSubSector(fixed_t x, fixed_t y) {
  if (subsectors == nullptr || numsubsectors <= 0) return PS_INVALID;
  subsector_t* ss = R_PointInSubSector(x, y);
  // Subsectors are numbered by their position in the array: subtracting the array's start from
  // &subsectors[7] gives 7. This holds only while the search returns pointers into that same
  // array.
  return ss ? static_cast<int32_t>(ss - subsectors) : PS_INVALID;
}

}  // namespace

int32_t GetMobjInfoCount() { return nummobjtypes; }

// The one bounds check for the type table, used by all the type getters. The index must lie below
// both the number of types in use and the table's capacity: with 100 types and room for 128, row
// 100 is refused. The pointer leads into the live table, so use it at once and do not keep it.
const mobjinfo_t* MobjInfoRow(int32_t typ) {
  return typ >= 0 && typ < nummobjtypes && typ < mobjinfo.Capacity() ? &mobjinfo[typ] : nullptr;
}

// Each entry pairs a script declaration with the C++ function that serves it. The declaration is
// only a string, so the compiler cannot compare the two: change the number, order or types of the
// parameters on both sides together. Entries keep the unit's order, so put new ones where the unit
// has them.
void AddPlayerRoutines(TProcedureList& u) {
  using M = mobjinfo_t;
  u.Add("function PlayerInGame(const plnum: integer): boolean;", Bind(&PlayerInGame));
  u.Add("procedure PlayerFaceMobj(const plnum: integer; const actor: LongWord; const ticks: integer);",
        Bind(&PlayerFaceMobj));
  u.Add("procedure SetPlayerHasCard(const plnum: integer; const card: integer; const value: boolean);",
        Bind(&SetPlayerHasCard));
  u.Add("function GetPlayerHasCard(const plnum: integer; const card: integer): boolean;", Bind(&GetPlayerHasCard));
  // Keys are another script name for cards: both pairs use the same functions and the same array,
  // so a change to the card functions affects the key routines as well.
  u.Add("procedure SetPlayerHasKey(const plnum: integer; const key: integer; const value: boolean);",
        Bind(&SetPlayerHasCard));
  u.Add("function GetPlayerHasKey(const plnum: integer; const key: integer): boolean;", Bind(&GetPlayerHasCard));
  u.Add("procedure SetPlayerHasWeapon(const plnum: integer; const weapon: integer; const value: boolean);",
        Bind(&SetPlayerHasWeapon));
  u.Add("function GetPlayerHasWeapon(const plnum: integer; const weapon: integer): boolean;",
        Bind(&GetPlayerHasWeapon));
  u.Add("procedure SetPlayerAmmo(const plnum: integer; const ammotype: integer; const value: integer);",
        Bind(&SetPlayerAmmo));
  u.Add("function GetPlayerAmmo(const plnum: integer; const ammotype: integer): integer;", Bind(&GetPlayerAmmo));
  u.Add("procedure SetPlayerMessage(const plnum: integer; const msg: string);", Bind(&SetPlayerMessage));
  u.Add("function GetPlayerMessage(const plnum: integer): string;", Bind(&GetPlayerMessage));
  u.Add("procedure SetPlayerExtraLight(const plnum: Integer; const l: Integer);", Bind(&SetPlayerExtraLight));
  u.Add("function GetPlayerExtraLight(const plnum: Integer): Integer;", Bind(&GetPlayerExtraLight));
  u.Add("procedure SetPlayerPowerTicks(const plnum: integer; const powertype: integer; const ticks: integer);",
        Bind(&SetPlayerPowerTicks));
  u.Add("function GetPlayerPowerTicks(const plnum: integer; const powertype: integer): integer;",
        Bind(&GetPlayerPowerTicks));
  u.Add("function GetPlayerViewZ(const plnum: integer): fixed_t;", Bind(&GetPlayerViewZ));
  u.Add("function GetPlayerViewHeight(const plnum: integer): fixed_t;", Bind(&GetPlayerViewHeight));
  u.Add("function GetPlayerActor(const plnum: integer): LongWord;", Bind(&GetPlayerActor));
  u.Add("function ConsolePlayer: Integer;", Bind(&ConsolePlayer));
  u.Add("function IsValidTexture(const tex: string): boolean;", Bind(&IsValidTexture));
  u.Add("function GetTextureWidth(const tex: string): Integer;", Bind(&GetTextureWidth));
  u.Add("function GetTextureHeight(const tex: string): Integer;", Bind(&GetTextureHeight));
  u.Add("function IsValidMobjType(const typ: integer): boolean;", Bind(&IsValidMobjType));
  // Bound to the TPSExec* wrapper, although a function with the script's own name exists in this
  // namespace.
  u.Add("function GetMobjInfoCount: integer;", Bind(&MobjInfoCount));
  u.Add("function GetMobjTypeFromEditorNumber(const en: integer): integer;", Bind(&GetMobjTypeFromEditorNumber));
  // This name and the next read the same field and must stay in step.
  u.Add("function GetEditorNumberFromMobjType(const typ: integer): integer;", Bind(&Named<&M::zethednum>));
  u.Add("function GetMobjInfoZethEdNum(const typ: integer): integer;", Bind(&Named<&M::zethednum>));
  u.Add("function GetMobjInfoName(const typ: integer): string;", Bind(&GetMobjInfoName));
  u.Add("function GetMobjInfoInheritsFrom(const typ: integer): integer;", Bind(&GetMobjInfoInheritsFrom));
  // The states use Named, so a script can tell a bad type, PS_INVALID, from state number 0.
  u.Add("function GetMobjInfoSpawnState(const typ: integer): integer;", Bind(&Named<&M::spawnstate>));
  u.Add("function GetMobjInfoSeeState(const typ: integer): integer;", Bind(&Named<&M::seestate>));
  u.Add("function GetMobjInfoPainState(const typ: integer): integer;", Bind(&Named<&M::painstate>));
  u.Add("function GetMobjInfoMeleeState(const typ: integer): integer;", Bind(&Named<&M::meleestate>));
  u.Add("function GetMobjInfoMissileState(const typ: integer): integer;", Bind(&Named<&M::missilestate>));
  u.Add("function GetMobjInfoDeathState(const typ: integer): integer;", Bind(&Named<&M::deathstate>));
  u.Add("function GetMobjInfoXdeathState(const typ: integer): integer;", Bind(&Named<&M::xdeathstate>));
  u.Add("function GetMobjInfoRaiseState(const typ: integer): integer;", Bind(&Named<&M::raisestate>));
  u.Add("function GetMobjInfoHealState(const typ: integer): integer;", Bind(&Named<&M::healstate>));
  u.Add("function GetMobjInfoCrashState(const typ: integer): integer;", Bind(&Named<&M::crashstate>));
  u.Add("function GetMobjInfoInteractState(const typ: integer): integer;", Bind(&Named<&M::interactstate>));
  // Dropped items and missiles are thing types, where 0 can be a real row, so they belong with the
  // references and not with the quantities below.
  u.Add("function GetMobjInfoDropItem(const typ: integer): integer;", Bind(&Named<&M::dropitem>));
  u.Add("function GetMobjInfoMissiletype(const typ: integer): integer;", Bind(&Named<&M::missiletype>));
  // From here on the fields are amounts and use Plain. Moving one to Named would change what
  // scripts get for a bad type from 0 to PS_INVALID.
  u.Add("function GetMobjInfoSpawnHealth(const typ: integer): integer;", Bind(&Plain<&M::spawnhealth>));
  u.Add("function GetMobjInfoReactionTime(const typ: integer): integer;", Bind(&Plain<&M::reactiontime>));
  u.Add("function GetMobjInfoPainChance(const typ: integer): integer;", Bind(&Plain<&M::painchance>));
  u.Add("function GetMobjInfoSpeed(const typ: integer): integer;", Bind(&Plain<&M::speed>));
  u.Add("function GetMobjInfoRadius(const typ: integer): integer;", Bind(&Plain<&M::radius>));
  u.Add("function GetMobjInfoHeight(const typ: integer): integer;", Bind(&Plain<&M::height>));
  u.Add("function GetMobjInfoMass(const typ: integer): integer;", Bind(&Plain<&M::mass>));
  u.Add("function GetMobjInfoDamage(const typ: integer): integer;", Bind(&Plain<&M::damage>));
  u.Add("function GetMobjInfoExplosionDamage(const typ: integer): integer;", Bind(&Plain<&M::explosiondamage>));
  u.Add("function GetMobjInfoExplosionRadius(const typ: integer): integer;", Bind(&Plain<&M::explosionradius>));
  u.Add("function GetMobjInfoMeleeDamage(const typ: integer): integer;", Bind(&Plain<&M::meleedamage>));
  u.Add("function GetMobjInfoAlpha(const typ: integer): integer;", Bind(&Plain<&M::alpha>));
  u.Add("function GetMobjInfoVSpeed(const typ: integer): integer;", Bind(&Plain<&M::vspeed>));
  u.Add("function GetMobjInfoPushFactor(const typ: integer): integer;", Bind(&Plain<&M::pushfactor>));
  u.Add("function GetMobjInfoScale(const typ: integer): integer;", Bind(&Plain<&M::scale>));
  u.Add("function GetMobjInfoMissileHeight(const typ: integer): integer;", Bind(&Plain<&M::missileheight>));
  u.Add("function GetMobjInfoRenderStyle(const typ: integer): integer;", Bind(&GetMobjInfoRenderStyle));
  // The sounds go to scripts as names, not numbers, so a script can pass them on to routines that
  // take a sound name.
  u.Add("function GetMobjInfoSeeSound(const typ: integer): string;", Bind(&Sound<&M::seesound>));
  u.Add("function GetMobjInfoAttackSound(const typ: integer): string;", Bind(&Sound<&M::attacksound>));
  u.Add("function GetMobjInfoPainSound(const typ: integer): string;", Bind(&Sound<&M::painsound>));
  u.Add("function GetMobjInfoDeathSound(const typ: integer): string;", Bind(&Sound<&M::deathsound>));
  u.Add("function GetMobjInfoActiveSound(const typ: integer): string;", Bind(&Sound<&M::activesound>));
  u.Add("function GetMobjInfoCustomSound1(const typ: integer): string;", Bind(&Sound<&M::customsound1>));
  u.Add("function GetMobjInfoCustomSound2(const typ: integer): string;", Bind(&Sound<&M::customsound2>));
  u.Add("function GetMobjInfoCustomSound3(const typ: integer): string;", Bind(&Sound<&M::customsound3>));
  u.Add("function GetMobjInfoMeleeSound(const typ: integer): string;", Bind(&Sound<&M::meleesound>));
  u.Add("function GetMobjInfoFlag(const typ: Integer; const flg: integer): boolean;", Bind(&GetMobjInfoFlag));
  // The script names from here on often differ from the C++ ones, because the local wrappers must
  // not clash with the engine functions they call. Scripts depend on the quoted name alone, so a
  // wrapper can be renamed freely but its string cannot.
  u.Add("procedure G_ExitLevel;", Bind(&ExitLevel));
  u.Add("procedure G_SecretExitLevel;", Bind(&SecretExitLevel));
  u.Add("function _GAME: string;", Bind(&GameName));
  u.Add("procedure GlobalEarthQuake(const tics: integer);", Bind(&GlobalEarthQuake));
  u.Add("function GameSkill: integer;", Bind(&GameSkill));
  u.Add("function GameMap: integer;", Bind(&GameMap));
  u.Add("function GameEpisode: integer;", Bind(&GameEpisode));
  u.Add("function R_PointToAngle(x: fixed_t; y: fixed_t): angle_t;", Bind(&PointToAngle));
  u.Add("function R_PointToAngle2(const x1: fixed_t; const y1: fixed_t; const x2: fixed_t; const y2: fixed_t): angle_t;",
        Bind(&PointToAngle2));
  u.Add("function R_PointToDist(const x: fixed_t; const y: fixed_t): fixed_t;", Bind(&PointToDist));
  u.Add("function P_AproxDistance(dx: fixed_t; dy: fixed_t): fixed_t;", Bind(&AproxDistance));
  // Parameter names in the string need not match the C++ ones, but the order must: the two
  // coordinates come first and the line number last.
  u.Add("function P_PointOnLineSide(x: fixed_t; y: fixed_t; line: integer): integer;", Bind(&PointOnLineSide));
  u.Add("function R_PointInSector(const x: fixed_t; const y: fixed_t): integer;", Bind(&PointInSector));
  u.Add("function R_PointInSubSector(const x: fixed_t; const y: fixed_t): integer;", Bind(&PointInSubSector));
}

}  // namespace psgame

}  // namespace quarn
