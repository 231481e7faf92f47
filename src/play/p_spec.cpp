/*
 * Runs the level effects tied to sector and line numbers: neighbour searches for moving planes,
 * door keys, damage and secrets, animated pictures, friction, pushers and scrolling walls.
 * P_InitPicAnims fills anims; P_SpawnSpecials turns a loaded level's specials into thinkers,
 * counts and sector fields; P_TickSpecials then advances the timer, pictures and scrolling lines.
 * The searches read current heights, so their answers change as planes move. V116 separates older
 * rules from newer ones in many of them.
 */
#include "play/p_spec.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/i_system.h"
#include "base/m_argv.h"
#include "base/m_misc.h"
#include "base/m_rnd.h"
#include "base/w_wad.h"
#include "base/z_zone.h"
#include "play/d_player.h"
#include "play/g_game.h"
#include "play/p_ceilng.h"
#include "play/p_doors.h"
#include "play/p_inter.h"
#include "play/p_lights.h"
#include "play/p_map.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"
#include "play/p_plats.h"
#include "play/p_scroll.h"
#include "play/p_setup.h"
#include "play/p_sight.h"
#include "play/p_switch.h"
#include "play/p_services.h"

namespace quarn {


std::vector<picanim_t> anims;
// Stays true after the time has run out; the count at 0 is what keeps P_TickSpecials from ending
// the level again.
bool levelTimer = false;
// In tics, 35 to the second.
int32_t levelTimeCount = 0;
// Points into the level's lines, so the entries hold for one level; P_SpawnSpecials starts the
// list over.
line_t* linespeciallist[MAXLINEANIMS];
int16_t numlinespecials = 0;

void P_SectorSound(sector_t* sector, int32_t sound) {
  P_Sound.S_StartSectorSound(sector != nullptr ? &sector->soundorg : nullptr, sound);
}

// The structure asked for must begin with its thinker_t, because the block is cast to one here and
// cast back in the thinker functions. Everything is zeroed first, so callers fill in only the
// fields they need.
void* P_NewSpecialThinker(int32_t size, think_t function) {
  void* p = Z_Malloc(size, ZT_LEVELSPEC, static_cast<void**>(nullptr));
  std::memset(p, 0, static_cast<size_t>(size));
  auto* t = static_cast<thinker_t*>(p);
  t->function = function;
  P_AddThinkerToList(t);
  return p;
}

fixed_t P_TextureHeight(int32_t texture) {
  return P_Renderer.R_TextureHeight(texture);
}

// ---------------------------------------------------------------------------
// Search helpers
// ---------------------------------------------------------------------------

namespace {

bool V116() { return G_GameVersion() >= 116; }

}  // namespace

bool P_SectorPartBusy(int32_t part, const sector_t* sector) {
  // Before 116 one mover on any part makes the whole sector busy. From 116 the parts are separate,
  // so a floor and a ceiling can move at once.
  if (!V116()) return sector->floordata != nullptr || sector->ceilingdata != nullptr || sector->lightingdata != nullptr;
  switch (part) {
    case 0: return sector->floordata != nullptr;
    case 1: return sector->ceilingdata != nullptr;
    default: return sector->lightingdata != nullptr;
  }
}

// Begin with -1 and pass each result back in to visit all matches; -1 ends the search. Tag 0 is
// compared like any other, so an untagged line matches every untagged sector.
int32_t P_NextTaggedSector(const line_t* line, int32_t start) {
  for (int32_t i = start + 1; i < numsectors; i++)
    if (sectors[i].tag == line->tag) return i;
  return -1;
}

int32_t P_NextTaggedLine(const line_t* line, int32_t start) {
  for (int32_t i = start + 1; i < numlines; i++)
    if (lines[i].tag == line->tag) return i;
  return -1;
}

sector_t* P_OtherSector(const line_t* line, const sector_t* sector) {
  // The old rule goes by the line's flag alone. The newer one compares sectors, so a line with the
  // same sector on both sides gives null and the sector is not its own neighbour.
  if (!V116()) {
    if ((line->flags & ML_TWOSIDED) == 0) return nullptr;
    return line->frontsector == sector ? line->backsector : line->frontsector;
  }
  if (line->frontsector != sector) return line->frontsector;
  return line->backsector == sector ? nullptr : line->backsector;
}

bool P_SectorLineTwoSided(int32_t sector, int32_t i) {
  const line_t* l = sectors[sector].lines[i];
  // From 116 the presence of a second side decides, whatever the flag says.
  return V116() ? l->sidenum[1] != -1 : (l->flags & ML_TWOSIDED) != 0;
}

side_t* P_SectorLineSide(int32_t sector, int32_t i, int32_t side) {
  const int32_t n = sectors[sector].lines[i]->sidenum[side];
  return n >= 0 && n < numsides ? &sides[n] : nullptr;
}

sector_t* P_SectorLineSideSector(int32_t sector, int32_t i, int32_t side) {
  side_t* s = P_SectorLineSide(sector, i, side);
  return s != nullptr ? s->sector : nullptr;
}

fixed_t P_LowestNeighbourFloor(sector_t* sector) {
  // Starting from the sector's own floor means the result is never above it, and a sector without
  // neighbours gets its own height back.
  fixed_t h = sector->floorheight;
  for (int32_t i = 0; i < sector->linecount; i++) {
    const sector_t* o = P_OtherSector(sector->lines[i], sector);
    if (o != nullptr && o->floorheight < h) h = o->floorheight;
  }
  return h;
}

fixed_t P_HighestNeighbourFloor(sector_t* sector) {
  // The starting values are -32000 units from 116 and -500 before. They are also floors on the
  // result: with its only neighbour at -600, a sector gets -500 under the old rule and -600 under
  // the new one.
  fixed_t h = V116() ? static_cast<fixed_t>(0x83000000u) : static_cast<fixed_t>(0xFE0C0000u);
  for (int32_t i = 0; i < sector->linecount; i++) {
    const sector_t* o = P_OtherSector(sector->lines[i], sector);
    if (o != nullptr && o->floorheight > h) h = o->floorheight;
  }
  return h;
}

fixed_t P_FindNextHighestFloor(sector_t* sector, fixed_t height) {
  const int32_t limit = G_NeedsCompatibility() ? 20 : 64;
  int32_t count = 0;
  fixed_t min = INT32_MAX;
  for (int32_t i = 0; i < sector->linecount; i++) {
    const sector_t* o = P_OtherSector(sector->lines[i], sector);
    if (o == nullptr || o->floorheight <= height) continue;
    // Only neighbours above the given height count towards the limit, and they count by line, so
    // one sector sharing two lines counts twice. Past the limit, the lowest height seen so far is
    // used.
    if (count >= limit) {
      I_WarningFmt("P_FindNextHighestFloor(): Sector with more than %d adjoining sectors.\r\n", limit);
      break;
    }
    count++;
    min = std::min(min, o->floorheight);
  }
  // With nothing higher the given height comes back, so a floor sent there has nowhere to go.
  return count == 0 ? height : min;
}

fixed_t P_NextLowerNeighbourFloor(sector_t* sector, fixed_t height) {
  bool found = false;
  fixed_t best = height;
  for (int32_t i = 0; i < sector->linecount; i++) {
    const sector_t* o = P_OtherSector(sector->lines[i], sector);
    if (o == nullptr || o->floorheight >= height) continue;
    // best starts at the limit itself, above every candidate, so found is needed to let the first
    // one in. From height 32 with neighbours at 0, 16 and 40, the answer is 16.
    if (!found || o->floorheight > best) best = o->floorheight;
    found = true;
  }
  return best;
}

fixed_t P_LowestNeighbourCeiling(sector_t* sector) {
  // Returned unchanged when there is no neighbour, so callers can get 32000 units, or the largest
  // integer before 116.
  fixed_t h = V116() ? 32000 * FRACUNIT : INT32_MAX;
  for (int32_t i = 0; i < sector->linecount; i++) {
    const sector_t* o = P_OtherSector(sector->lines[i], sector);
    if (o != nullptr && o->ceilingheight < h) h = o->ceilingheight;
  }
  return h;
}

fixed_t P_HighestNeighbourCeiling(sector_t* sector) {
  // Before 116 the search starts at 0, so neighbours whose ceilings are all below zero give 0.
  fixed_t h = V116() ? -32000 * FRACUNIT : 0;
  for (int32_t i = 0; i < sector->linecount; i++) {
    const sector_t* o = P_OtherSector(sector->lines[i], sector);
    if (o != nullptr && o->ceilingheight > h) h = o->ceilingheight;
  }
  return h;
}

fixed_t P_NextLowerNeighbourCeiling(sector_t* sector, fixed_t height) {
  bool found = false;
  fixed_t best = height;
  for (int32_t i = 0; i < sector->linecount; i++) {
    const sector_t* o = P_OtherSector(sector->lines[i], sector);
    if (o == nullptr || o->ceilingheight >= height) continue;
    if (!found || o->ceilingheight > best) best = o->ceilingheight;
    found = true;
  }
  return best;
}

fixed_t P_NextHigherNeighbourCeiling(sector_t* sector, fixed_t height) {
  bool found = false;
  // With no higher ceiling around, the given height is the answer.
  fixed_t best = height;
  for (int32_t i = 0; i < sector->linecount; i++) {
    const sector_t* o = P_OtherSector(sector->lines[i], sector);
    if (o == nullptr || o->ceilingheight <= height) continue;
    if (!found || o->ceilingheight < best) best = o->ceilingheight;
    found = true;
  }
  return best;
}

namespace {

// Looks at both sides of each two-sided line, not just the side facing the sector. If no side has
// a texture, the result is the starting 32000 units.
fixed_t ShortestTexture(int32_t sector, bool upper) {
  fixed_t min = 32000 * FRACUNIT;
  const sector_t& sec = sectors[sector];
  for (int32_t i = 0; i < sec.linecount; i++) {
    if (!P_SectorLineTwoSided(sector, i)) continue;
    for (int32_t s = 0; s < 2; s++) {
      const side_t* side = P_SectorLineSide(sector, i, s);
      if (side == nullptr) continue;
      const int32_t t = upper ? side->toptexture : side->bottomtexture;
      // Texture 0 means no texture, so it must not take part in the minimum.
      if (t > 0) min = std::min(min, P_TextureHeight(t));
    }
  }
  return min;
}

// Finds a neighbour whose floor or ceiling is exactly at the height; the first in line order wins,
// and null means none matched.
sector_t* FindModel(fixed_t height, int32_t sector, bool ceiling) {
  sector_t* sec = &sectors[sector];
  int32_t n = sec->linecount;
  const sector_t* last = sec;
  for (int32_t i = 0; i < n && i < sec->linecount; i++) {
    if (!P_SectorLineTwoSided(sector, i)) continue;
    sector_t* s0 = P_SectorLineSideSector(sector, i, 0);
    sector_t* o = s0 == sec ? P_SectorLineSideSector(sector, i, 1) : s0;
    if (o == nullptr) continue;
    last = o;
    if ((ceiling ? o->ceilingheight : o->floorheight) == height) return o;
    // In compatibility mode the loop's end follows the line count of the neighbour just tried. A
    // sector of 8 lines whose neighbours all have 4 stops after its fourth line, even if a later
    // one would match.
    if (G_NeedsCompatibility()) n = std::min(sec->linecount, last->linecount);
  }
  return nullptr;
}

}  // namespace

fixed_t P_ShortestLowerTexture(int32_t sector) { return ShortestTexture(sector, false); }
fixed_t P_ShortestUpperTexture(int32_t sector) { return ShortestTexture(sector, true); }
sector_t* P_FindFloorModelSector(fixed_t height, int32_t sector) { return FindModel(height, sector, false); }
sector_t* P_FindCeilingModelSector(fixed_t height, int32_t sector) { return FindModel(height, sector, true); }

// max caps the result and is the answer when no neighbour is darker.
int32_t P_LowestNeighbourLight(sector_t* sector, int32_t max) {
  int32_t min = max;
  for (int32_t i = 0; i < sector->linecount; i++) {
    const sector_t* o = P_OtherSector(sector->lines[i], sector);
    if (o != nullptr && o->lightlevel < min) min = o->lightlevel;
  }
  return min;
}

// From 116 an untagged line is refused, since tag 0 would reach every untagged sector. The listed
// specials are the exceptions that may run without a tag.
bool P_LineTagAllowsAction(const line_t* line) {
  if (!V116() || line->tag != 0) return true;
  switch (static_cast<uint16_t>(line->special)) {
    case 1: case 11: case 12: case 13: case 17: case 26: case 27: case 28: case 31: case 32: case 33:
    case 34: case 35: case 39: case 48: case 51: case 52: case 79: case 80: case 81: case 85: case 97:
    case 104: case 117: case 118: case 124: case 125: case 126: case 138: case 139: case 156: case 157:
    case 169: case 170: case 171: case 172: case 173: case 174: case 192: case 193: case 194: case 195:
    case 197: case 198: case 207: case 208: case 209: case 210:
      return true;
    default:
      return false;
  }
}

bool P_PlayerHasDoorKeys(const line_t* line, player_t* player) {
  if (player == nullptr) return false;
  // Read as unsigned so that a special with its top bit set does not bring sign bits into the
  // shifts.
  const uint32_t v = static_cast<uint16_t>(line->special);
  // Bits 6 to 8 choose the key and bit 9 lets card and skull of a colour stand for each other.
  // Bits worth 64 + 512 = 576 give key 1 with same set: either red key opens the door.
  const int32_t key = (v >> 6) & 7;
  const bool same = ((v >> 9) & 1) != 0;
  const uint8_t* c = player->cards;
  const bool red = c[it_redcard] || c[it_redskull];
  const bool blue = c[it_bluecard] || c[it_blueskull];
  const bool yellow = c[it_yellowcard] || c[it_yellowskull];
  bool has = false;
  const char* message = nullptr;
  switch (key) {
    case 0:
      has = red || blue || yellow;
      message = "Any key will open this door";
      break;
    case 1:
      has = same ? red : c[it_redcard] != 0;
      message = same ? "You need a red key to open this door" : "You need a red card to open this door";
      break;
    case 2:
      has = same ? blue : c[it_bluecard] != 0;
      message = same ? "You need a blue key to open this door" : "You need a blue card to open this door";
      break;
    case 3:
      has = same ? yellow : c[it_yellowcard] != 0;
      message = same ? "You need a yellow key to open this door" : "You need a yellow card to open this door";
      break;
    case 4:
      has = same ? red : c[it_redskull] != 0;
      message = same ? "You need a red key to open this door" : "You need a red skull to open this door";
      break;
    case 5:
      has = same ? blue : c[it_blueskull] != 0;
      message = same ? "You need a blue key to open this door" : "You need a blue skull to open this door";
      break;
    case 6:
      has = same ? yellow : c[it_yellowskull] != 0;
      message = same ? "You need a yellow key to open this door" : "You need a yellow skull to open this door";
      break;
    default:
      // With same set one key of each colour is enough; without it every card and skull must be
      // held.
      if (same) {
        has = red && blue && yellow;
        message = "You need all three keys to open this door";
      } else {
        has = true;
        for (int32_t i = 0; i < NUMCARDS; i++) has = has && c[i] != 0;
        message = "You need all six keys to open this door";
      }
      break;
  }
  // The message is set only on refusal, so a door that opens leaves the player's current message
  // alone. It points to a string literal and needs no freeing.
  if (!has) player->message = message;
  return has;
}

// ---------------------------------------------------------------------------
// Sector effects on a player
// ---------------------------------------------------------------------------

namespace {

void Hurt(player_t* player, int32_t damage) {
  // Damage falls on tics divisible by 32, a little less than once a second, however often the
  // sector is checked.
  if ((leveltime & 0x1F) == 0) P_DamageMobj(player->mo, nullptr, nullptr, damage);
}

void FoundSecret(player_t* player) {
  player->secrets++;
  player->message = "You found a secret area.";
}

}  // namespace

void P_PlayerSectorEffects(player_t* player, sector_t* sector, fixed_t floorheight) {
  if (player == nullptr || player->mo == nullptr || sector == nullptr) return;
  // Only a player exactly at the given floor height is affected; one in the air is left alone.
  if (player->mo->z != floorheight) return;
  const bool suit = player->powers[pw_ironfeet] != 0;
  // Compares the whole number, so these cases match only plain specials. Numbers with higher bits
  // set go on to the bit tests below.
  switch (static_cast<uint16_t>(sector->special)) {
    case 5:
      if (!suit) Hurt(player, 10);
      break;
    case 7:
      if (!suit) Hurt(player, 5);
      break;
    case 4:
    case 16:
      // P_Random is called only when the suit is worn; calling it in other cases would shift the
      // random sequence for everything after it.
      if (!suit || P_Random() < 5) Hurt(player, 20);
      break;
    case 9:
      FoundSecret(player);
      // Clearing the special makes the secret count once.
      sector->special = 0;
      break;
    case 11:
      // God mode is taken away first, so that the damage can bring health down to the 10 that ends
      // the level.
      player->cheats &= ~CF_GODMODE;
      Hurt(player, 20);
      if (player->health <= 10) G_ExitLevel();
      break;
    default:
      break;
  }
  // Read again because case 9 may have cleared it.
  uint32_t special = static_cast<uint16_t>(sector->special);
  if (special < 32) return;
  // Bits 5 and 6 hold the damage grade: 0 none, then 5, 10 and 20.
  switch ((special >> 5) & 3) {
    case 1:
      if (!suit) Hurt(player, 5);
      break;
    case 2:
      if (!suit) Hurt(player, 10);
      break;
    case 3:
      if (!suit || P_ExtRandom() < 5) Hurt(player, 20);
      break;
    default:
      break;
  }
  if ((special & 0x80) != 0) {
    FoundSecret(player);
    // Only the secret bit goes, so damage, friction and push bits keep working.
    special &= ~0x80u;
    // What remains below 32 is a light type already started at level load. Left in place it would
    // be taken for a plain special: 0x85 would become 5 and begin to hurt.
    sector->special = static_cast<int16_t>(special < 32 ? 0 : special);
  }
}

// ---------------------------------------------------------------------------
// Animated pictures
// ---------------------------------------------------------------------------

namespace {

// Stops at eight characters, so a name that fills its field without a closing zero is read
// correctly.
std::string RowName(const uint8_t* p) {
  size_t n = 0;
  while (n < 9 && n < 8 && p[n] != 0) n++;
  return std::string(reinterpret_cast<const char*>(p), n);
}

}  // namespace

std::vector<animrow_t> P_ReadAnimatedRows(const uint8_t* data, size_t size) {
  std::vector<animrow_t> rows;
  // Rounds down, so an incomplete last row is never read.
  const size_t count = data != nullptr ? size / ANIMATEDROWSIZE : 0;
  for (size_t i = 0; i < count; i++) {
    const uint8_t* p = data + i * ANIMATEDROWSIZE;
    // Put together byte by byte, lowest first, so neither alignment nor the machine's byte order
    // matters.
    const int32_t speed = static_cast<int32_t>(static_cast<uint32_t>(p[19]) | (static_cast<uint32_t>(p[20]) << 8) |
                                               (static_cast<uint32_t>(p[21]) << 16) |
                                               (static_cast<uint32_t>(p[22]) << 24));
    // A zero speed ends the table. It could not be kept anyway, because the speed is later a
    // divisor.
    if (speed == 0) break;
    // The row stores the end name before the start name, and the aggregate follows that order.
    animrow_t row{p[0], RowName(p + 1), RowName(p + 10), speed};
    if (speed < 0) {
      // Its modulo would pick pictures outside the range.
      I_WarningFmt("P_InitPicAnims(): %s to %s has negative tics per frame, skipped\r\n", row.startname,
                   row.endname);
      continue;
    }
    rows.push_back(row);
  }
  return rows;
}

// Stands in when no ANIMATED lump exists. Each cycle shows a picture for 8 tics, and the table
// gives the end name first, as the lump does.
std::vector<animrow_t> P_BuiltInAnimatedRows() {
  struct builtin_t {
    uint8_t istexture;
    const char* end;
    const char* start;
  };
  static const builtin_t table[] = {
      {0, "NUKAGE3", "NUKAGE1"},   {0, "FWATER4", "FWATER1"},   {0, "SWATER4", "SWATER1"},
      {0, "LAVA4", "LAVA1"},       {0, "BLOOD3", "BLOOD1"},     {0, "RROCK08", "RROCK05"},
      {0, "SLIME04", "SLIME01"},   {0, "SLIME08", "SLIME05"},   {0, "SLIME12", "SLIME09"},
      {1, "BLODGR4", "BLODGR1"},   {1, "SLADRIP3", "SLADRIP1"}, {1, "BLODRIP4", "BLODRIP1"},
      {1, "FIREWALL", "FIREWALA"}, {1, "GSTFONT3", "GSTFONT1"}, {1, "FIRELAVA", "FIRELAV3"},
      {1, "FIREMAG3", "FIREMAG1"}, {1, "FIREBLU2", "FIREBLU1"}, {1, "ROCKRED3", "ROCKRED1"},
      {1, "BFALL4", "BFALL1"},     {1, "SFALL4", "SFALL1"},     {1, "WFALL4", "WFALL1"},
      {1, "DBRAIN4", "DBRAIN1"},
  };
  std::vector<animrow_t> rows;
  for (const builtin_t& b : table) rows.push_back({b.istexture, b.end, b.start, 8});
  return rows;
}

void P_InitPicAnims() {
  anims.clear();
  std::vector<animrow_t> rows;
  // A lump replaces the built-in table completely; the two are never merged.
  const int32_t lump = W_CheckNumForName("ANIMATED");
  if (lump >= 0) {
    const int32_t len = W_LumpLength(lump);
    std::vector<uint8_t> bytes(static_cast<size_t>(len > 0 ? len : 0));
    if (!bytes.empty()) W_ReadLump(lump, bytes.data());
    rows = P_ReadAnimatedRows(bytes.data(), bytes.size());
  } else {
    rows = P_BuiltInAnimatedRows();
  }
  for (const animrow_t& row : rows) {
    picanim_t a{};
    a.istexture = row.istexture != 0 ? 1 : 0;
    a.speed = row.speed;
    if (a.istexture) {
      // A missing first texture drops the cycle quietly, so one table can name pictures the loaded
      // data lacks. A missing last texture, once the first is found, is fatal.
      if (P_Renderer.R_FindTextureNumForName(row.startname) == -1) continue;
      a.picnum = P_Renderer.R_FindTextureNumForName(row.startname);
      a.basepic = P_Renderer.R_FindTextureNumForName(row.endname);
      if (a.basepic == -1) I_Error("R_TextureNumForName(): %s not found!", row.endname);
      a.numpics = a.basepic - a.picnum + 1;
    } else {
      const int32_t first = W_CheckNumForName(row.startname);
      if (first == -1) continue;
      const int32_t last = W_CheckNumForName(row.endname);
      // Flats are counted by lump number, so a cycle takes in every lump between its two names and
      // the last must come after the first.
      a.numpics = last - first + 1;
      if (last < 0 || a.numpics < 2)
        I_Error("P_InitPicAnims(): bad cycle from %s to %s", row.startname, row.endname);
      a.picnum = P_Renderer.R_FlatNumForName(row.startname);
      a.basepic = P_Renderer.R_FlatNumForName(row.endname);
      for (int32_t l = first; l <= last; l++) P_Renderer.R_FlatNumForLump(l);
    }
    if (a.numpics < 2) I_Error("P_InitPicAnims(): bad cycle from %s to %s", row.startname, row.endname);
    anims.push_back(a);
  }
}

// ---------------------------------------------------------------------------
// Friction and pushers
// ---------------------------------------------------------------------------

namespace {

// Normal friction, 0.90625 in fixed point.
constexpr int32_t ORIG_FRICTION = 0xE800;

void SpawnFrictionLines() {
  for (int32_t i = 0; i < numlines; i++) {
    line_t* l = &lines[i];
    if (l->special != 223) continue;
    const int32_t length = P_AproxDistance(l->dx, l->dy) / FRACUNIT;
    // The line's length sets the friction. Length 100 gives 6143 + 53248 = 59391, just about
    // normal; length 200 gives 65535, close to frictionless; shorter lines give mud.
    const int32_t friction = length * 7864 / 128 + 0xD000;
    // How well a player can push off. Length 100 gives 255 and length 200 only 47, so control is
    // weak on ice; below normal friction it falls as the mud gets thicker.
    const int32_t movefactor =
        friction <= ORIG_FRICTION ? ((friction - 0xDB34) * 10) / 128 : ((0x10092 - friction) * 112) / 344;
    for (int32_t s = P_NextTaggedSector(l, -1); s >= 0; s = P_NextTaggedSector(l, s)) {
      auto* f = static_cast<sectorfriction_t*>(P_NewSpecialThinker(sizeof(sectorfriction_t), P_FrictionThinker));
      f->friction = friction;
      f->movefactor = movefactor;
      f->affectee = s;
    }
  }
}

void SpawnPusherLines() {
  for (int32_t i = 0; i < numlines; i++) {
    line_t* l = &lines[i];
    const int32_t sp = l->special;
    if (sp < 224 || sp > 226) continue;
    // The line's direction and length are the force, cut to whole units.
    const int32_t xm = l->dx / FRACUNIT;
    const int32_t ym = l->dy / FRACUNIT;
    for (int32_t s = P_NextTaggedSector(l, -1); s >= 0; s = P_NextTaggedSector(l, s)) {
      mobj_t* source = nullptr;
      if (sp == 226) {
        source = P_FindPushSource(s);
        // A point pusher needs an object to push from, so a tagged sector without one gets no
        // thinker.
        if (source == nullptr) continue;
      }
      auto* p = static_cast<sectorpusher_t*>(P_NewSpecialThinker(sizeof(sectorpusher_t), P_PusherThinker));
      p->type = sp == 224 ? PUSH_WIND : sp == 225 ? PUSH_CURRENT : PUSH_POINT;
      p->source = source;
      p->x_mag = xm;
      p->y_mag = ym;
      p->magnitude = P_AproxDistance(xm, ym);
      p->affectee = s;
      if (source != nullptr) {
        // Twice the magnitude, in fixed point: magnitude 100 reaches 200 units, exactly where the
        // push in PushThingFromPoint has fallen to zero.
        p->radius = p->magnitude << 17;
        p->x = source->x;
        p->y = source->y;
      }
    }
  }
}

// Only players who are subject to gravity and clipping are moved. P_PusherThinker also relies on
// this when it reads thing->player.
bool Pushable(const mobj_t* thing) {
  return thing->player != nullptr && (thing->flags & (MF_NOGRAVITY | MF_NOCLIP)) == 0;
}

// The block scan hands its callback nothing but the object, so the pusher travels through this
// variable. It is set only while P_PusherThinker scans.
sectorpusher_t* currentpusher = nullptr;

bool PushThingFromPoint(mobj_t* thing) {
  const sectorpusher_t* p = currentpusher;
  mobj_t* source = p->source;
  // Every exit returns true so that the scan goes on to the next object.
  if (source == nullptr || !Pushable(thing)) return true;
  const int32_t dist = P_AproxDistance(thing->x - source->x, thing->y - source->y) >> FRACBITS;
  // Falls off evenly with distance: magnitude 100 at 60 units gives (100 - 30) << 8 = 17920, about
  // 0.27 units of momentum a tic.
  const int32_t push = (p->magnitude - (dist >> 1)) << 8;
  // The range is tested first, which spares the costly sight check for players too far away.
  if (push <= 0 || !P_SightCheck(thing, source)) return true;
  angle_t angle = P_Renderer.R_PointToAngle2(thing->x, thing->y, source->x, source->y);
  // The angle points at the source, which suits a pull; half a turn makes it a push.
  if (source->type == MTN_PUSH) angle += ANG180;
  const int32_t fine = static_cast<int32_t>(angle >> ANGLETOFINESHIFT);
  thing->momx += FixedMulInt(push, FineCosineTable[fine]);
  thing->momy += FixedMulInt(push, FineSineTable[fine]);
  return true;
}

}  // namespace

void P_FrictionThinker(thinker_t* thinker) {
  auto* f = reinterpret_cast<sectorfriction_t*>(thinker);
  if (f->affectee < 0 || f->affectee >= numsectors) return;
  sector_t* sec = &sectors[f->affectee];
  // Tested every tic, so changing the sector's special turns the effect on or off while the
  // thinker stays.
  if ((sec->special & 0x100) == 0) return;
  for (sectornode_t* n = sec->touching_thinglist; n != nullptr; n = n->snext) {
    mobj_t* thing = n->thing;
    // Players above the floor are not slowed.
    if (thing == nullptr || !Pushable(thing) || thing->z > sec->floorheight) continue;
    // Where a player touches several such sectors, the lowest friction wins. A value still at
    // normal is always replaced, or ice, which is higher than normal, would never take hold.
    if (thing->friction == ORIG_FRICTION || f->friction < thing->friction) {
      thing->friction = f->friction;
      thing->movefactor = f->movefactor;
    }
  }
}

// The first match in the sector's object list is used, so further sources in the same sector have
// no effect.
mobj_t* P_FindPushSource(int32_t sector) {
  if (sector < 0 || sector >= numsectors) return nullptr;
  for (mobj_t* m = sectors[sector].thinglist; m != nullptr; m = m->sector_next)
    if (m->type == MTN_PUSH || m->type == MTN_PULL) return m;
  return nullptr;
}

void P_PusherThinker(thinker_t* thinker) {
  auto* p = reinterpret_cast<sectorpusher_t*>(thinker);
  if (p->affectee < 0 || p->affectee >= numsectors) return;
  sector_t* sec = &sectors[p->affectee];
  // The matching bit for pushers; without it the thinker idles.
  if ((sec->special & 0x200) == 0) return;
  if (p->type == PUSH_POINT) {
    if (p->source == nullptr || blockmap == nullptr) return;
    currentpusher = p;
    // Scans 32 units beyond the radius so that no block at the edge is missed; the distance test
    // in PushThingFromPoint sets the true limit. The scan goes by blocks, so players outside the
    // tagged sector are pushed too.
    const fixed_t reach = p->radius + 32 * FRACUNIT;
    const int32_t xl = P_MapToBlock(p->x - reach, bmaporgx);
    const int32_t xh = P_MapToBlock(p->x + reach, bmaporgx);
    const int32_t yl = P_MapToBlock(p->y - reach, bmaporgy);
    const int32_t yh = P_MapToBlock(p->y + reach, bmaporgy);
    for (int32_t bx = xl; bx <= xh; bx++)
      for (int32_t by = yl; by <= yh; by++) P_IterateBlockThings(bx, by, PushThingFromPoint);
    currentpusher = nullptr;
    return;
  }
  const bool hasheight = sec->heightsec >= 0 && sec->heightsec < numsectors;
  // The floor of the height-transfer sector serves as the water surface.
  const fixed_t water = hasheight ? sectors[sec->heightsec].floorheight : 0;
  for (sectornode_t* n = sec->touching_thinglist; n != nullptr; n = n->snext) {
    mobj_t* thing = n->thing;
    if (thing == nullptr || !Pushable(thing)) continue;
    int32_t xs = p->x_mag << 9;
    int32_t ys = p->y_mag << 9;
    if (p->type == PUSH_CURRENT) {
      // A current carries only players at or below the water surface or, without water, those on
      // the floor.
      if (thing->z > (hasheight ? water : sec->floorheight)) continue;
    } else if (!hasheight) {
      // Wind has full force in the air and half on the ground.
      if (thing->z <= thing->floorz) {
        xs >>= 1;
        ys >>= 1;
      }
    } else if (thing->z <= water) {
      // Eyes below the surface mean the player is submerged and feels no wind; one who wades gets
      // half.
      if (thing->player->eyez < water) continue;
      xs >>= 1;
      ys >>= 1;
    }
    thing->momx += xs;
    thing->momy += ys;
  }
}

// ---------------------------------------------------------------------------
// Level start and the tic
// ---------------------------------------------------------------------------

namespace {

// Every sector the line tags.
template <class F>
void ForTagged(const line_t* line, F f) {
  for (int32_t s = P_NextTaggedSector(line, -1); s >= 0; s = P_NextTaggedSector(line, s)) f(sectors[s]);
}

}  // namespace

// Needs sectors, sides, lines and objects in place already: the pusher setup searches the sectors'
// object lists for sources.
void P_SpawnSpecials() {
  levelTimer = false;
  levelTimeCount = 0;
  if (deathmatch != 0) {
    if (M_ParamIndex("-AVG") > 0) {
      levelTimer = true;
      // Twenty minutes, 42000 tics.
      levelTimeCount = 20 * 60 * 35;
    }
    const int32_t t = M_ParamIndex("-TIMER");
    if (t > 0 && t + 1 < argcount) {
      levelTimer = true;
      // Minutes to tics, so 5 gives 10500. It comes second and overrides -AVG. A value of 0 leaves
      // the timer on but never ends the level.
      levelTimeCount = static_cast<int32_t>(TextToIntDef(M_ArgText(t + 1), 0)) * 60 * 35;
    }
  }

  for (int32_t i = 0; i < numsectors; i++) {
    sector_t* sec = &sectors[i];
    if (sec->special == 0) continue;
    const uint32_t special = static_cast<uint16_t>(sec->special);
    if ((special & 0x80) != 0) totalsecrets++;
    // The low five bits choose the light or door effect, whatever the higher bits add.
    switch (special & 0x1F) {
      case 1: P_SpawnLightBlink(sec); break;
      case 2: P_SpawnStrobe(sec, FASTDARK, false); break;
      case 3: P_SpawnStrobe(sec, SLOWDARK, false); break;
      case 4:
        P_SpawnStrobe(sec, FASTDARK, false);
        // Adds damage grade 3. The special becomes 100, which the plain cases in
        // P_PlayerSectorEffects no longer match, so the strobe still hurts for 20 but through the
        // bit tests.
        sec->special = static_cast<int16_t>(sec->special | 0x60);
        break;
      case 8: P_SpawnGlow(sec); break;
      case 9:
        // Matches P_PlayerSectorEffects, which awards 9 only as a plain special; with higher bits
        // set, the secret bit counts instead.
        if (special < 32) totalsecrets++;
        break;
      case 10: P_SpawnDoorCloseIn30(sec); break;
      case 12: P_SpawnStrobe(sec, SLOWDARK, true); break;
      case 13: P_SpawnStrobe(sec, FASTDARK, true); break;
      case 14: P_SpawnDoorRaiseIn5Mins(sec); break;
      case 17: P_SpawnFireFlicker(sec); break;
      default: break;
    }
  }

  numlinespecials = 0;
  bool warned = false;
  for (int32_t i = 0; i < numlines; i++) {
    const int32_t sp = lines[i].special;
    if (sp != 48 && sp != 85 && (sp < 273 || sp > 278)) continue;
    if (numlinespecials >= MAXLINEANIMS) {
      // The list is full: the line keeps still.
      if (!warned)
        I_WarningFmt("P_SpawnSpecials(): More than %d scrolling lines, line %d and later ignored\r\n", MAXLINEANIMS,
                     i);
      warned = true;
      continue;
    }
    linespeciallist[numlinespecials++] = &lines[i];
  }

  P_ClearActiveCeilings();
  P_ClearActivePlats();
  P_ClearButtons();

  P_SpawnScrollers();
  SpawnFrictionLines();
  SpawnPusherLines();

  for (int32_t i = 0; i < numlines; i++) {
    line_t* l = &lines[i];
    sector_t* front = l->sidenum[0] >= 0 && l->sidenum[0] < numsides ? sides[l->sidenum[0]].sector : nullptr;
    // A line without a valid first side gives -1, which the height sector checks take as none.
    const int32_t fi = front != nullptr ? front->index : -1;
    switch (l->special) {
      case 213: ForTagged(l, [&](sector_t& s) { s.floorlightsec = fi; }); break;
      case 242: ForTagged(l, [&](sector_t& s) { s.heightsec = fi; }); break;
      case 261: ForTagged(l, [&](sector_t& s) { s.ceilinglightsec = fi; }); break;
      case 271:
      case 272:
        ForTagged(l, [&](sector_t& s) { s.sky = static_cast<int32_t>(0x80000000u | static_cast<uint32_t>(i)); });
        break;
      case 279: ForTagged(l, [](sector_t& s) { s.renderflags |= 1; }); break;
      case 280: ForTagged(l, [](sector_t& s) { s.renderflags |= 2; }); break;
      case 282: ForTagged(l, [](sector_t& s) { s.renderflags2 |= 1; }); break;
      case 283: ForTagged(l, [](sector_t& s) { s.renderflags2 |= 2; }); break;
      case 291:
        ForTagged(l, [&](sector_t& s) {
          // The line's vector becomes a fixed offset of the flat, set once here.
          s.floor_xoffs = l->dx;
          s.floor_yoffs = l->dy;
        });
        break;
      case 292:
        ForTagged(l, [&](sector_t& s) {
          s.ceiling_xoffs = l->dx;
          s.ceiling_yoffs = l->dy;
        });
        break;
      default:
        break;
    }
  }
}

void P_TickSpecials() {
  if (levelTimer && levelTimeCount > 0) {
    if (--levelTimeCount == 0) G_ExitLevel();
  }

  for (const picanim_t& a : anims) {
    if (a.speed <= 0 || a.numpics <= 0) continue;
    for (int32_t i = a.picnum; i < a.picnum + a.numpics; i++) {
      // Each picture of the cycle is mapped to another, so neighbouring surfaces keep their
      // offsets. With pictures 10 to 12 at speed 8, tic 16 shows 10 as (2 + 10) % 3 = 0, itself;
      // at tic 24 it shows 11.
      const int32_t shown = a.picnum + ((leveltime / a.speed + i) % a.numpics);
      if (a.istexture) {
        P_Renderer.R_SetTextureTranslation(i, shown);
      } else {
        P_Renderer.R_SetFlatTranslation(i, shown);
      }
    }
  }

  // Cycles through rows 0 to 31, one each tic.
  P_Renderer.R_SetRippleRow(leveltime & 31);

  for (int32_t i = 0; i < numlinespecials; i++) {
    line_t* l = linespeciallist[i];
    if (l->sidenum[0] < 0 || l->sidenum[0] >= numsides) continue;
    side_t& side = sides[l->sidenum[0]];
    // The special is read anew each tic, so a listed line whose special is cleared stops moving.
    // Only the line's first side scrolls.
    switch (l->special) {
      case 48: side.textureoffset += FRACUNIT; break;
      case 85: side.textureoffset -= FRACUNIT; break;
      case 273: side.rowoffset += FRACUNIT; break;
      case 274: side.rowoffset -= FRACUNIT; break;
      case 275: side.textureoffset += 2 * FRACUNIT; break;
      case 276: side.textureoffset -= 2 * FRACUNIT; break;
      case 277: side.rowoffset += 2 * FRACUNIT; break;
      case 278: side.rowoffset -= 2 * FRACUNIT; break;
      default: break;
    }
  }

  P_TickButtons();
}

}  // namespace quarn
