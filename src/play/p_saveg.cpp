// Savegames: building the file, the file names, and loading it back. A
// load reads in three steps: the header and the players are checked from
// the file alone before anything changes; the saved level is started; the
// rest is checked against that level and only then applied, so a damaged
// file never leaves a half-loaded level behind.
#include "play/p_saveg.h"

#include <cstring>
#include <memory>

#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/i_system.h"
#include "base/m_argv.h"
#include "base/m_misc.h"
#include "base/w_wad.h"
#include "base/z_zone.h"
#include "definitions/info.h"
#include "play/d_player.h"
#include "play/g_game.h"
#include "play/p_ceilng.h"
#include "play/p_doors.h"
#include "play/p_floor.h"
#include "play/p_levelinfo.h"
#include "play/p_lights.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_mobjkeys.h"
#include "play/p_plats.h"
#include "play/p_scroll.h"
#include "play/p_setup.h"
#include "play/p_spec.h"
#include "play/p_tick.h"
#include "play/p_user.h"
#include "play/p_services.h"

namespace quarn {


// ---------------------------------------------------------------------------
// Writer and reader
// ---------------------------------------------------------------------------

void TSaveWriter::I16(int16_t v) {
  // The bytes are composed by shifting, low byte first, so the file has the same layout on any
  // host. The cast to unsigned before the shift keeps the sign out of it: -2 is written as FE FF.
  U8(static_cast<uint8_t>(v & 0xFF));
  U8(static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xFF));
}

// Low byte first, like I16. Shifting an unsigned copy gives defined results for negative values:
// -1 becomes four FF bytes, and 258 becomes 02 01 00 00.
void TSaveWriter::I32(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int32_t i = 0; i < 4; ++i) U8(static_cast<uint8_t>((u >> (8 * i)) & 0xFF));
}

// The source must not lie inside the writer's own buffer, since the insertion may move that buffer
// while it is being read.
void TSaveWriter::Bytes(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  buffer_.insert(buffer_.end(), p, p + size);
}

// Appends zero bytes and returns a pointer to them, for encoders that fill a fixed-size record in
// place. Bytes the encoder leaves alone stay zero in the file. The pointer holds only until the
// next write, because growing the buffer may move it.
uint8_t* TSaveWriter::Reserve(size_t size) {
  const size_t at = buffer_.size();
  buffer_.resize(at + size, 0);
  return buffer_.data() + at;
}

// Only the first error is kept, so a caller may add its own message after a failed read without
// hiding the cause. The text is built before the position moves to the end, so it names the place
// of the failure. It returns false so that a parser can fail and return in one statement.
bool TSaveReader::Fail(const std::string& what) {
  if (error_.empty()) error_ = FormatText("%s at byte %d (%s section)", what, static_cast<int32_t>(pos_), section_);
  pos_ = size_;
  return false;
}

// Every read passes through here. Once an error is set nothing more is handed out, so a parser may
// read several fields and test Ok() once afterwards. The result points into the caller's bytes and
// is not a copy.
const uint8_t* TSaveReader::Take(size_t size) {
  if (!error_.empty()) return nullptr;
  // Comparing with the bytes left, instead of adding size to the position, cannot overflow for a
  // huge size. With 10 bytes in the file and the position at 8, a size of 3 exceeds the remaining
  // 2 and fails.
  if (size > size_ - pos_) {
    Fail("the file ends early");
    return nullptr;
  }
  const uint8_t* p = data_ + pos_;
  pos_ += size;
  return p;
}

// A failed read gives 0, as in I16 and I32. Zero is often a valid value, so only Ok() tells the
// two apart.
uint8_t TSaveReader::U8() {
  const uint8_t* p = Take(1);
  return p != nullptr ? p[0] : 0;
}

int16_t TSaveReader::I16() {
  const uint8_t* p = Take(2);
  return p != nullptr ? static_cast<int16_t>(p[0] | (p[1] << 8)) : 0;
}

int32_t TSaveReader::I32() {
  const uint8_t* p = Take(4);
  if (p == nullptr) return 0;
  // Each byte is widened to unsigned before its shift; a top byte of 80 or more (hexadecimal)
  // would otherwise be shifted into the sign bit of an int.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Splits off the next size bytes as a reader of their own and moves this one past them. When they
// are not there the result is an empty reader, and the error stays with this reader, which the
// caller has to test.
TSaveReader TSaveReader::Sub(size_t size) {
  const uint8_t* p = Take(size);
  TSaveReader sub(p != nullptr ? p : data_, p != nullptr ? size : 0);
  sub.section_ = section_;
  return sub;
}

namespace {

// Indexed by section id. Having static storage, the entries start out empty, which makes saving
// write the empty layout and loading skip the check and load calls until P_SetSaveSection fills
// them.
savesection_t savesections[NUMSAVESECTIONS];

// Indexed by section id like savesections, so the order has to follow the ids. The names appear
// only in error messages.
const char* const sectionnames[NUMSAVESECTIONS] = {"script variables", "map script",    "overlay",
                                                   "race information", "race settings", "race path"};

// Names shorter than eight characters are padded with the zeros from Reserve. A name of eight has
// no terminator, and longer ones are cut, so GetName8 has to stop at eight by itself.
void PutName8(TSaveWriter& w, const std::string& name) {
  uint8_t* p = w.Reserve(8);
  std::memcpy(p, name.data(), name.size() < 8 ? name.size() : 8);
}

std::string GetName8(const uint8_t* p) {
  size_t n = 0;
  while (n < 8 && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// High byte first, unlike the other integers in the file. Only the low 24 bits are kept: 70000 is
// written as 01 11 70 in hexadecimal.
void PutTime3(TSaveWriter& w, int32_t t) {
  w.U8(static_cast<uint8_t>((t >> 16) & 0xFF));
  w.U8(static_cast<uint8_t>((t >> 8) & 0xFF));
  w.U8(static_cast<uint8_t>(t & 0xFF));
}

int32_t GetTime3(TSaveReader& r) {
  // The three reads are separate declarators, which run in order from left to right. Put into a
  // single expression with | their order would be unspecified and the bytes could be swapped.
  const int32_t a = r.U8(), b = r.U8(), c = r.U8();
  return (a << 16) | (b << 8) | c;
}

// Copying the bytes carries the exact bit pattern across without breaking the aliasing rules, so a
// plane value comes back unchanged after saving and loading.
uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
float BitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

std::string FlatName(int32_t flat) { return P_Renderer.R_FlatNameForNum(flat); }
std::string TextureName(int32_t texture) {
  return P_Renderer.R_TextureNameForNum(texture);
}

// A texture name as the level loader takes it: a name that is no texture
// may name a custom colour map, kept as the complement of its number.
int16_t SideTextureNum(const std::string& name) {
  // Texture 0 is the result both for no texture and for an unknown name, so the colour map lookup
  // runs only for a name that is not empty and does not begin with "-". Colour map 0 becomes -1
  // and colour map 2 becomes -3, which keeps them apart from texture numbers.
  const int32_t texture = P_Renderer.R_SafeTextureNumForName(name);
  if (texture == 0 && !name.empty() && name[0] != '-') {
    const int32_t colormap = P_Renderer.R_CustomColormapForName(name);
    if (colormap >= 0) return static_cast<int16_t>(~colormap);
  }
  return static_cast<int16_t>(texture);
}

// The class byte of a special thinker; -1 for thinkers the section leaves out.
int32_t SpecialClass(thinker_t* t) {
  // The think function is what identifies a thinker's type here. Map objects run P_RunMobj, match
  // none of these and give -1; SaveThinkers writes them instead. A new kind of special needs an
  // entry here as well as in ParseSpecials and ApplySpecials.
  const think_t f = t->function;
  if (f == P_CeilingThink) return tc_ceiling;
  if (f == P_DoorThink) return tc_door;
  if (f == P_FloorMoverThink) return tc_floor;
  if (f == P_PlatformThink) return tc_plat;
  if (f == P_LightBlinkThink) return tc_flash;
  if (f == P_StrobeThink) return tc_strobe;
  if (f == P_GlowThink) return tc_glow;
  if (f == P_ScrollerThink) return tc_scroll;
  if (f == P_FrictionThinker) return tc_friction;
  if (f == P_PusherThinker) return tc_pusher;
  if (f == P_FireFlickerThink) return tc_fireflicker;
  if (f == nullptr) {
    // Stopped movers stay saved while their table holds them.
    for (ceilingmover_t* c : activeceilings)
      if (c != nullptr && &c->thinker == t) return tc_ceiling;
    for (platform_t* p : activeplats)
      if (p != nullptr && &p->thinker == t) return tc_plat;
  }
  return -1;
}

// ---- Saving ----

void SaveHeader(TSaveWriter& w, const std::string& description) {
  // The description is cut at SAVESTRINGSIZE or padded with zeros. At full length it has no
  // terminator, which P_ReadSaveGameDescription allows for.
  uint8_t* d = w.Reserve(SAVESTRINGSIZE);
  std::memcpy(d, description.data(), description.size() < SAVESTRINGSIZE ? description.size() : SAVESTRINGSIZE);
  std::string version = FormatText("version %d", SAVEGAMEVERSION);
  // Padded with spaces to the fixed field size. ParseHeader compares only the first 11 characters,
  // the length of "version " plus three digits, so the padding does not matter to it.
  version.resize(SAVEVERSIONSIZE, ' ');
  w.Bytes(version.data(), SAVEVERSIONSIZE);
  w.U8(currentskill);
  w.U8(racemode);
  w.U8(static_cast<uint8_t>(gameepisode));
  w.U8(static_cast<uint8_t>(gamemap));
  for (int32_t i = 0; i < MAXPLAYERS; ++i) w.U8(playeringame[i] ? 1 : 0);
  w.U8(static_cast<uint8_t>(gearbox & 0xFF));
  PutTime3(w, leveltime);
  PutTime3(w, racetime);
}

void SavePlayers(TSaveWriter& w) {
  // Players who are not in the game take no space. The flags in the header tell ParseHeader which
  // records follow, so both loops must run in the same player order.
  for (int32_t i = 0; i < MAXPLAYERS; ++i)
    if (playeringame[i]) P_EncodePlayer(players[i], w.Reserve(SAVEPLAYERSIZE));
}

void SavePlane(TSaveWriter& w, const plane_t& p) {
  for (float f : {p.a, p.b, p.d, p.ic}) w.I32(static_cast<int32_t>(FloatBits(f)));
}

// Neither the number of sectors nor that of lines is written. ParseWorld takes both from the
// running level, so the file can only be read with the same map started. The fields and their
// order must match ParseWorld exactly.
void SaveWorld(TSaveWriter& w) {
  const levelinfo_t* info = P_GetLevelInfo(levelmapname);
  w.Bytes(info->musicname, 8);
  w.Bytes(info->secondname, 8);
  for (int32_t i = 0; i < numsectors; ++i) {
    const sector_t& s = sectors[i];
    w.I32(s.floorheight);
    w.I32(s.ceilingheight);
    // Flats and textures go out by name, since their numbers depend on the loaded WAD files and
    // may differ when the game is loaded.
    PutName8(w, FlatName(s.floorpic));
    PutName8(w, FlatName(s.ceilingpic));
    w.I16(s.lightlevel);
    w.I16(s.special);
    w.I16(s.tag);
    w.I32(s.floor_xoffs);
    w.I32(s.floor_yoffs);
    w.I32(s.ceiling_xoffs);
    w.I32(s.ceiling_yoffs);
    w.I32(s.renderflags);
    w.I32(s.renderflags2);
    w.I32(s.midsec);
    w.I32(s.midline);
    w.I32(s.gravity);
    SavePlane(w, s.floorplane);
    SavePlane(w, s.ceilingplane);
    // A sector without a list is written with count 0, whatever its count field holds, so the loop
    // never follows a null pointer.
    const int32_t count = s.affectees != nullptr ? s.affecteecount : 0;
    w.I32(count);
    for (int32_t a = 0; a < count; ++a) w.I32(s.affectees[a]);
  }
  for (int32_t i = 0; i < numlines; ++i) {
    const line_t& l = lines[i];
    w.I16(l.flags);
    w.I16(l.special);
    w.I16(l.tag);
    w.I32(l.renderflags);
    for (int32_t side = 0; side < 2; ++side) {
      // A side that is not there writes nothing, not even a placeholder. ParseWorld repeats the
      // same test on the level's own lines, and the two must agree or everything after this line
      // is read out of step.
      if (l.sidenum[side] < 0 || l.sidenum[side] >= numsides) continue;
      const side_t& sd = sides[l.sidenum[side]];
      w.I32(sd.textureoffset);
      w.I32(sd.rowoffset);
      PutName8(w, TextureName(sd.toptexture));
      PutName8(w, TextureName(sd.bottomtexture));
      PutName8(w, TextureName(sd.midtexture));
    }
  }
}

// Writes map objects only, each behind a byte 1, and ends the list with a byte 0. Movers, lights
// and the other specials follow in SaveSpecials.
void SaveThinkers(TSaveWriter& w) {
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) {
    if (t->function != P_RunMobj) continue;
    const mobj_t* mo = reinterpret_cast<const mobj_t*>(t);
    w.U8(1);
    P_EncodeMobj(*mo, w.Reserve(SAVEMOBJSIZE));
    for (const mobjcustomparam_t* p = mo->customparams; p != nullptr; p = p->next) {
      uint8_t* o = w.Reserve(SAVECUSTOMPARAMSIZE);
      // The record holds the name length at 0, the name from 1, the value at 68 and, at 72,
      // whether another parameter follows. ParseThinkers goes by that last field to find the end
      // of the list, and ApplyThinkers reads the rest at the same offsets.
      o[0] = p->namelength;
      std::memcpy(o + 1, p->name, CUSTOMPARAMNAMESIZE);
      std::memcpy(o + 68, &p->value, 4);
      o[72] = p->next != nullptr ? 1 : 0;
    }
  }
  w.U8(0);
}

void SaveSpecials(TSaveWriter& w) {
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) {
    const int32_t tclass = SpecialClass(t);
    if (tclass < 0) continue;
    w.U8(static_cast<uint8_t>(tclass));
    // The class byte alone determines the record size through savespecialsizes, and the loader
    // steps through the list the same way, so no length is stored.
    P_EncodeSpecial(static_cast<uint8_t>(tclass), t, w.Reserve(static_cast<size_t>(savespecialsizes[tclass])));
  }
  w.U8(tc_endspecials);
}

// The layouts of the sections nobody supplied, empty.
void SaveEmptySection(TSaveWriter& w, int32_t id) {
  // These sizes have to match what ParseSections expects for each id. The script variables, for
  // instance, take 4 + 12 bytes for each of two scopes, 32 in all; a mismatch would shift every
  // later section and the end byte.
  switch (id) {
    case SAVE_SCRIPTVARIABLES:
      // Two empty scopes: a block of three zero counts each.
      for (int32_t scope = 0; scope < 2; ++scope) {
        w.I32(12);
        w.Zeros(12);
      }
      break;
    case SAVE_MAPSCRIPT:
    case SAVE_OVERLAY:
    case SAVE_RACEPATH:
      w.I32(0);
      break;
    case SAVE_RACEINFO:
      w.Zeros(140);
      break;
    case SAVE_RACESETUP:
      w.Zeros(44);
      break;
    default:
      break;
  }
}

// ---- Loading: the parsed file ----

struct savedmobj_t {
  // Points into the bytes of the file, as do the entries of params and the record of
  // savedspecial_t. The file buffer must therefore outlive the savedgame_t.
  const uint8_t* record;
  std::vector<const uint8_t*> params;
};

struct savedspecial_t {
  uint8_t tclass;
  const uint8_t* record;
};

// A sector as it will be applied, with the flat names already turned into numbers. Filling this
// first lets an unknown flat be refused before any real sector has changed.
struct savedsector_t {
  fixed_t floorheight, ceilingheight;
  int16_t floorpic, ceilingpic;
  int16_t lightlevel, special, tag;
  fixed_t offs[4];
  int32_t renderflags, renderflags2, midsec, midline;
  fixed_t gravity;
  plane_t floorplane, ceilingplane;
  std::vector<int32_t> affectees;
};

struct savedside_t {
  fixed_t textureoffset, rowoffset;
  int16_t top, bottom, mid;
};

struct savedline_t {
  int16_t flags, special, tag;
  int32_t renderflags;
  // The entry of a side the line does not have stays zero and is never applied, because ApplyWorld
  // makes the same side test.
  savedside_t sides[2];
};

struct savedgame_t {
  uint8_t skill = 0, racemode = 0, episode = 0, map = 0, gearbox = 0;
  bool ingame[MAXPLAYERS] = {};
  int32_t leveltime = 0, racetime = 0;
  std::unique_ptr<player_t[]> players = std::make_unique<player_t[]>(MAXPLAYERS);
  // Numbers that stand for pointers: weapon states by index and sound objects by key. The states
  // are resolved in RestoreIntoLevel, the keys in ApplyThinkers once the objects exist.
  savedplayerlinks_t playerlinks[MAXPLAYERS];
  // Counts how many objects name each player. ParseThinkers accepts at most one, and requires one
  // for a player in the game who is not waiting to be reborn.
  int32_t playerobjects[MAXPLAYERS] = {};
  char musicname[8] = {}, secondname[8] = {};
  std::vector<savedsector_t> sectors;
  std::vector<savedline_t> lines;
  std::vector<savedmobj_t> mobjs;
  std::vector<savedspecial_t> specials;
  TSaveReader sections[NUMSAVESECTIONS] = {{nullptr, 0}, {nullptr, 0}, {nullptr, 0},
                                           {nullptr, 0}, {nullptr, 0}, {nullptr, 0}};
};

bool ValidState(int32_t n) { return n >= 0 && n < numstates; }

// Header and players: what the file alone shows.
bool ParseHeader(TSaveReader& r, savedgame_t& g) {
  r.Take(SAVESTRINGSIZE);
  const uint8_t* v = r.Take(SAVEVERSIONSIZE);
  // A short file has already set its error in Take, so this message does not replace "the file
  // ends early"; the call only returns false.
  if (v == nullptr) return r.Fail("Saved game is from an unsupported version");
  const std::string version(reinterpret_cast<const char*>(v), 11);
  // Besides the version written now, 203, 204 and 113 to 122 are accepted. All of them are then
  // read with the same layout.
  bool known = version == FormatText("version %d", SAVEGAMEVERSION) || version == "version 203" ||
               version == "version 204";
  for (int32_t n = 113; n <= 122 && !known; ++n) known = version == FormatText("version %d", n);
  if (!known) return r.Fail(FormatText("Saved game is from an unsupported version: %s", version));
  g.skill = r.U8();
  g.racemode = r.U8();
  g.episode = r.U8();
  g.map = r.U8();
  int32_t count = 0;
  for (bool& b : g.ingame) {
    b = r.U8() != 0;
    count += b ? 1 : 0;
  }
  g.gearbox = r.U8();
  g.leveltime = GetTime3(r);
  g.racetime = GetTime3(r);
  // A file that ended early would have read as zeros up to here, so this test comes before the
  // values are judged; otherwise they would be compared as if they had been in the file.
  if (!r.Ok()) return false;
  if (count == 0) return r.Fail("no player is in the game");
  if (g.skill > sk_nightmare) return r.Fail(FormatText("skill %d", g.skill));

  r.SetSection("players");
  for (int32_t i = 0; i < MAXPLAYERS; ++i) {
    if (!g.ingame[i]) continue;
    const uint8_t* p = r.Take(SAVEPLAYERSIZE);
    if (p == nullptr) return false;
    // Decodes into the parsed copy, not into the global players, so a refusal further on leaves
    // the running game as it was.
    P_DecodePlayer(p, g.players[i], g.playerlinks[i]);
    if (g.players[i].playerstate > PST_REBORN)
      return r.Fail(FormatText("player %d has the state %d", i + 1, g.players[i].playerstate));
    for (int32_t s : g.playerlinks[i].weaponstates)
      if (!ValidState(s)) return r.Fail(FormatText("player %d names the state %d", i + 1, s));
  }
  return r.Ok();
}

// Reads as many sectors and lines as the running level has, so that level must already be the
// saved one. Numbers from the file that will index level arrays are checked here, since ApplyWorld
// copies them without looking again.
bool ParseWorld(TSaveReader& r, savedgame_t& g) {
  r.SetSection("world");
  const uint8_t* names = r.Take(16);
  if (names == nullptr) return false;
  std::memcpy(g.musicname, names, 8);
  std::memcpy(g.secondname, names + 8, 8);
  g.sectors.resize(static_cast<size_t>(numsectors));
  for (savedsector_t& s : g.sectors) {
    s.floorheight = r.I32();
    s.ceilingheight = r.I32();
    for (int16_t* pic : {&s.floorpic, &s.ceilingpic}) {
      const uint8_t* n = r.Take(8);
      if (n == nullptr) return false;
      const std::string name = GetName8(n);
      const int32_t flat = P_Renderer.R_FindFlatNumForName(name);
      if (flat < 0) return r.Fail(FormatText("the flat %s is not there", name));
      *pic = static_cast<int16_t>(flat);
    }
    s.lightlevel = r.I16();
    s.special = r.I16();
    s.tag = r.I16();
    for (fixed_t& o : s.offs) o = r.I32();
    s.renderflags = r.I32();
    s.renderflags2 = r.I32();
    s.midsec = r.I32();
    s.midline = r.I32();
    s.gravity = r.I32();
    for (plane_t* p : {&s.floorplane, &s.ceilingplane}) {
      p->a = BitsFloat(static_cast<uint32_t>(r.I32()));
      p->b = BitsFloat(static_cast<uint32_t>(r.I32()));
      p->d = BitsFloat(static_cast<uint32_t>(r.I32()));
      p->ic = BitsFloat(static_cast<uint32_t>(r.I32()));
    }
    // -1 is let through beside the real numbers. If the file has ended, the reads give 0, which
    // can pass these checks; the Ok() test at the end of the loop catches that case.
    if (s.midsec < -1 || s.midsec >= numsectors) return r.Fail(FormatText("a 3D floor names sector %d", s.midsec));
    if (s.midline < -1 || s.midline >= numlines) return r.Fail(FormatText("a 3D floor names line %d", s.midline));
    const int32_t count = r.I32();
    // The limit comes before the resize, so a damaged count can neither turn into a huge
    // allocation nor a negative one into an enormous size.
    if (count < 0 || count > numsectors) return r.Fail(FormatText("an affectee count of %d", count));
    s.affectees.resize(static_cast<size_t>(count));
    for (int32_t& a : s.affectees) {
      a = r.I32();
      if (r.Ok() && (a < 0 || a >= numsectors)) return r.Fail(FormatText("an affectee names sector %d", a));
    }
    if (!r.Ok()) return false;
  }
  g.lines.resize(static_cast<size_t>(numlines));
  for (int32_t i = 0; i < numlines; ++i) {
    savedline_t& l = g.lines[static_cast<size_t>(i)];
    l.flags = r.I16();
    l.special = r.I16();
    l.tag = r.I16();
    l.renderflags = r.I32();
    for (int32_t side = 0; side < 2; ++side) {
      // The same test as in SaveWorld, made on the level's lines, since the file does not say
      // which sides it holds.
      if (lines[i].sidenum[side] < 0 || lines[i].sidenum[side] >= numsides) continue;
      savedside_t& sd = l.sides[side];
      sd.textureoffset = r.I32();
      sd.rowoffset = r.I32();
      for (int16_t* tex : {&sd.top, &sd.bottom, &sd.mid}) {
        const uint8_t* n = r.Take(8);
        if (n == nullptr) return false;
        *tex = SideTextureNum(GetName8(n));
      }
    }
    if (!r.Ok()) return false;
  }
  return r.Ok();
}

bool ParseThinkers(TSaveReader& r, savedgame_t& g) {
  r.SetSection("thinkers");
  for (;;) {
    const uint8_t tclass = r.U8();
    if (!r.Ok()) return false;
    if (tclass == 0) {
      // A living player in the game needs its object.
      for (int32_t i = 0; i < MAXPLAYERS; ++i)
        if (g.ingame[i] && g.players[i].playerstate != PST_REBORN && g.playerobjects[i] == 0)
          return r.Fail(FormatText("player %d has no object", i + 1));
      return true;
    }
    if (tclass != 1) return r.Fail(FormatText("Unknown tclass %d in savegame", tclass));
    savedmobj_t m;
    m.record = r.Take(SAVEMOBJSIZE);
    if (m.record == nullptr) return false;
    // A throwaway object, decoded only to look at its fields. ApplyThinkers decodes the same
    // record again into the real one, so nothing is allocated in the level until the whole file
    // has passed.
    mobj_t probe;
    std::memset(static_cast<void*>(&probe), 0, sizeof(probe));
    savedmobjlinks_t links;
    P_DecodeMobj(m.record, probe, links);
    if (probe.type < 0 || probe.type >= nummobjtypes) return r.Fail(FormatText("an object of type %d", probe.type));
    if (!ValidState(links.state) || !ValidState(links.laststate))
      return r.Fail(FormatText("an object names the state %d", ValidState(links.state) ? links.laststate : links.state));
    // Players are numbered from 1 here and 0 means none: a link of 2 refers to ingame[1]. The
    // range test comes first and guards the index.
    if (links.player < 0 || links.player > MAXPLAYERS || (links.player > 0 && !g.ingame[links.player - 1]))
      return r.Fail(FormatText("an object names player %d", links.player));
    // The increment yields the old count, so the first object for a player gives 0 and passes, and
    // a second gives 1 and is refused. Two such objects would otherwise compete for the player's
    // single mo pointer.
    if (links.player > 0 && g.playerobjects[links.player - 1]++ > 0)
      return r.Fail(FormatText("two objects name player %d", links.player));
    // The chase directions index the movement tables.
    if (probe.movedir < 0 || probe.movedir > 8) return r.Fail(FormatText("an object moves in direction %d", probe.movedir));
    bool more = links.customparams;
    while (more) {
      const uint8_t* p = r.Take(SAVECUSTOMPARAMSIZE);
      if (p == nullptr) return false;
      // ApplyThinkers builds the name from this length, so a larger value would read beyond the
      // name field.
      if (p[0] > CUSTOMPARAMNAMESIZE) return r.Fail(FormatText("a parameter name of %d characters", p[0]));
      m.params.push_back(p);
      // All four bytes of the field count as the flag, although SaveThinkers sets just the first
      // and leaves the rest zero.
      more = p[72] != 0 || p[73] != 0 || p[74] != 0 || p[75] != 0;
    }
    g.mobjs.push_back(std::move(m));
  }
}

bool ParseSpecials(TSaveReader& r, savedgame_t& g) {
  r.SetSection("specials");
  for (;;) {
    const uint8_t tclass = r.U8();
    if (!r.Ok()) return false;
    // The end marker is tested before the range check and the size lookup, because it has no
    // record behind it.
    if (tclass == tc_endspecials) return true;
    if (tclass > tc_fireflicker) return r.Fail(FormatText("Unknown tclass %d in savegame", tclass));
    savedspecial_t s{tclass, r.Take(static_cast<size_t>(savespecialsizes[tclass]))};
    if (s.record == nullptr) return false;
    // The links the record names are checked against the level.
    alignas(16) uint8_t scratch[256] = {};
    savedspeciallinks_t links;
    P_DecodeSpecial(tclass, s.record, scratch, links);
    // Scrollers, friction and pushers are restored without a sector link, so their links.sector is
    // not tested. The remaining classes index sectors with it in ApplySpecials.
    const bool hassector = tclass != tc_scroll && tclass != tc_friction && tclass != tc_pusher;
    if (hassector && (links.sector < 0 || links.sector >= numsectors))
      return r.Fail(FormatText("a mover names sector %d", links.sector));
    // -1 is a door without a line, which ApplySpecials turns into a null pointer.
    if (tclass == tc_door && (links.line < -1 || links.line >= numlines))
      return r.Fail(FormatText("a door names line %d", links.line));
    g.specials.push_back(s);
  }
}

// Frames the supplied sections by their layouts.
bool ParseSections(TSaveReader& r, savedgame_t& g) {
  for (int32_t id = 0; id < NUMSAVESECTIONS; ++id) {
    r.SetSection(sectionnames[id]);
    // Remembered so that the section handed on includes its leading size or count, the same bytes
    // its save routine wrote.
    const size_t start = r.Position();
    switch (id) {
      case SAVE_SCRIPTVARIABLES:
        for (int32_t scope = 0; scope < 2; ++scope) {
          const int32_t size = r.I32();
          if (r.Ok() && (size < 0 || static_cast<size_t>(size) > r.Remaining()))
            return r.Fail(FormatText("a script variable block of %d bytes", size));
          r.Take(static_cast<size_t>(size));
        }
        break;
      case SAVE_MAPSCRIPT: {
        const int32_t size = r.I32();
        if (r.Ok() && (size < 0 || static_cast<size_t>(size) > r.Remaining()))
          return r.Fail(FormatText("a map script state of %d bytes", size));
        r.Take(static_cast<size_t>(size));
        break;
      }
      case SAVE_OVERLAY:
      case SAVE_RACEPATH: {
        const int32_t count = r.I32();
        const size_t item = id == SAVE_OVERLAY ? 292 : 5312;
        // Dividing the bytes left, instead of multiplying the count, avoids an overflow. With 1000
        // bytes left and items of 292, 1000 / 292 is 3, so a count of 4 is refused.
        if (r.Ok() && (count < 0 || static_cast<size_t>(count) > r.Remaining() / item))
          return r.Fail(FormatText("a count of %d", count));
        r.Take(static_cast<size_t>(count) * item);
        break;
      }
      case SAVE_RACEINFO:
        r.Take(140);
        break;
      case SAVE_RACESETUP:
        r.Take(44);
        break;
      default:
        break;
    }
    if (!r.Ok()) return false;
    g.sections[id] = TSaveReader(r.Data() + start, r.Position() - start);
    g.sections[id].SetSection(sectionnames[id]);
    if (savesections[id].check != nullptr) {
      // The check works on a copy. However much it reads, neither the main reader nor the stored
      // section moves, and the later load still begins at the start of the section.
      TSaveReader check = g.sections[id];
      if (!savesections[id].check(check)) {
        // The check's own error is carried over to the main reader, since that is the one the
        // callers report from. A check that refuses without an error of its own is reported as
        // "refused".
        r.Fail(check.Ok() ? std::string("refused") : check.Error());
        return false;
      }
    }
  }
  r.SetSection("end");
  // The end byte confirms that the sections were framed in step with the file. On a file that
  // stops here the read gives 0 and the first error is kept.
  if (r.U8() != SAVEGAMEEND || !r.Ok()) return r.Fail("Bad savegame");
  return true;
}

// ---- Loading: applying the parsed file ----

void RemoveAllThinkers() {
  // Removing map objects must not queue items for respawning.
  const int32_t head = iquehead, tail = iquetail;
  // This pass steps on through t->next after RemoveSelf, so the removed objects have to stay in
  // the list until the second pass frees them.
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
    if (t->function == P_RunMobj) RemoveSelf(reinterpret_cast<mobj_t*>(t));
  // Puts the respawn queue back as it was, undoing whatever the removals added.
  iquehead = head;
  iquetail = tail;
  thinker_t* t = thinkercap.next;
  while (t != &thinkercap) {
    // The next pointer is fetched before the thinker is freed, as it lies in the memory being
    // released.
    thinker_t* next = t->next;
    Z_Free(t);
    t = next;
  }
  // The list head still points at freed memory until this call. The ceiling and plat tables and
  // the players' object pointers are cleared for the same reason, before anything is added again.
  P_ClearThinkerList();
  P_ClearActiveCeilings();
  P_ClearActivePlats();
  for (player_t& p : players) {
    p.mo = nullptr;
    p.enginesound = p.messagesound = nullptr;
  }
}

void ApplyWorld(const savedgame_t& g) {
  levelinfo_t* info = P_GetLevelInfo(levelmapname);
  std::memcpy(info->musicname, g.musicname, 8);
  std::memcpy(info->secondname, g.secondname, 8);
  for (int32_t i = 0; i < numsectors; ++i) {
    sector_t& s = sectors[i];
    const savedsector_t& v = g.sectors[static_cast<size_t>(i)];
    s.floorheight = v.floorheight;
    s.ceilingheight = v.ceilingheight;
    s.floorpic = v.floorpic;
    s.ceilingpic = v.ceilingpic;
    s.lightlevel = v.lightlevel;
    s.special = v.special;
    s.tag = v.tag;
    s.floor_xoffs = v.offs[0];
    s.floor_yoffs = v.offs[1];
    s.ceiling_xoffs = v.offs[2];
    s.ceiling_yoffs = v.offs[3];
    s.renderflags = v.renderflags;
    s.renderflags2 = v.renderflags2;
    s.midsec = v.midsec;
    s.midline = v.midline;
    s.gravity = v.gravity;
    s.floorplane = v.floorplane;
    s.ceilingplane = v.ceilingplane;
    // The movers these pointed to have been freed by RemoveAllThinkers. ApplySpecials sets the
    // floor and ceiling pointers again for the movers it restores.
    s.floordata = s.ceilingdata = s.lightingdata = nullptr;
    s.soundtarget = nullptr;
    // The thing lists are emptied here, and P_LinkMobj fills them as the objects return. This step
    // must therefore run after the old objects are gone and before ApplyThinkers.
    s.thinglist = nullptr;
    s.touching_thinglist = nullptr;
    s.affecteecount = static_cast<int32_t>(v.affectees.size());
    s.affectees = nullptr;
    // An empty list stays a null pointer with count 0, the form SaveWorld also writes as 0.
    // Otherwise the numbers are copied into level memory, because the parsed copy goes away after
    // the load.
    if (!v.affectees.empty()) {
      s.affectees = static_cast<int32_t*>(Z_Malloc(static_cast<int32_t>(v.affectees.size() * 4), ZT_LEVEL, nullptr));
      std::memcpy(s.affectees, v.affectees.data(), v.affectees.size() * 4);
    }
    s.index = i;
  }
  for (int32_t i = 0; i < numlines; ++i) {
    line_t& l = lines[i];
    const savedline_t& v = g.lines[static_cast<size_t>(i)];
    l.flags = v.flags;
    l.special = v.special;
    l.tag = v.tag;
    l.renderflags = v.renderflags;
    l.specialdata = nullptr;
    for (int32_t side = 0; side < 2; ++side) {
      if (l.sidenum[side] < 0 || l.sidenum[side] >= numsides) continue;
      side_t& sd = sides[l.sidenum[side]];
      sd.textureoffset = v.sides[side].textureoffset;
      sd.rowoffset = v.sides[side].rowoffset;
      sd.toptexture = v.sides[side].top;
      sd.bottomtexture = v.sides[side].bottom;
      sd.midtexture = v.sides[side].mid;
    }
  }
}

void ApplyThinkers(const savedgame_t& g) {
  for (const savedmobj_t& m : g.mobjs) {
    auto* mo = static_cast<mobj_t*>(Z_Malloc(sizeof(mobj_t), ZT_LEVEL, nullptr));
    std::memset(static_cast<void*>(mo), 0, sizeof(mobj_t));
    savedmobjlinks_t links;
    P_DecodeMobj(m.record, *mo, links);
    // An object saved without a key gets a new one, and the others keep theirs, so that the sound
    // links at the end of this method can find them by key.
    if (mo->key == 0)
      mo->key = P_NewMobjKey();
    else
      P_ReserveMobjKey(mo);
    mo->state = &states[links.state];
    mo->laststate = &states[links.laststate];
    mo->info = &mobjinfo[mo->type];
    // Parameters are put in front: adding them from the last keeps the
    // saved order.
    for (auto p = m.params.rbegin(); p != m.params.rend(); ++p) {
      const uint8_t* rec = *p;
      int32_t value;
      std::memcpy(&value, rec + 68, 4);
      P_SetMobjCustomParam(mo, std::string(reinterpret_cast<const char*>(rec + 1), rec[0]), value);
    }
    if (links.player > 0) {
      // The link is set in both directions. RestoreIntoLevel has already copied the saved player
      // and cleared its mo, so this assignment must come after that copy.
      mo->player = &players[links.player - 1];
      players[links.player - 1].mo = mo;
    }
    // The saved floor and ceiling heights are kept: they hold what the
    // object stood on (another object, a 3D floor) when the game was saved.
    const fixed_t floorz = mo->floorz, ceilingz = mo->ceilingz;
    // Set to -1 whatever the decoded record left there, before P_LinkMobj gives the object its
    // place in the level.
    mo->blockcell = mo->blockslot = -1;
    P_LinkMobj(mo);
    mo->floorz = floorz;
    mo->ceilingz = ceilingz;
    mo->thinker.function = P_RunMobj;
    P_AddThinkerToList(&mo->thinker);
    if (mobjlist != nullptr) mobjlist->Add(mo);
  }
  // The sound links wait until every object is in the thinker list, because the object a key names
  // may come later in the file than the player's own.
  for (int32_t i = 0; i < MAXPLAYERS; ++i) {
    if (!playeringame[i]) continue;
    const savedplayerlinks_t& l = g.playerlinks[i];
    players[i].enginesound = l.enginesound != 0 ? P_FindMobjByKeyInThinkers(l.enginesound) : nullptr;
    players[i].messagesound = l.messagesound != 0 ? P_FindMobjByKeyInThinkers(l.messagesound) : nullptr;
  }
}

// Allocates one special, zeroes it and decodes the record into it, so fields the decoder does not
// set are zero. The caller still has to set the sector and line pointers from links, and the think
// function.
template <class T>
T* NewSpecial(const uint8_t* in, uint8_t tclass, savedspeciallinks_t& links) {
  auto* r = static_cast<T*>(Z_Malloc(static_cast<int32_t>(sizeof(T)), ZT_LEVELSPEC, nullptr));
  std::memset(static_cast<void*>(r), 0, sizeof(T));
  P_DecodeSpecial(tclass, in, r, links);
  return r;
}

void ApplySpecials(const savedgame_t& g) {
  for (const savedspecial_t& s : g.specials) {
    savedspeciallinks_t links;
    thinker_t* t = nullptr;
    switch (s.tclass) {
      case tc_ceiling: {
        auto* c = NewSpecial<ceilingmover_t>(s.record, s.tclass, links);
        c->sector = &sectors[links.sector];
        c->sector->ceilingdata = c;
        // A mover saved while stopped gets no think function but still enters the active table.
        // SpecialClass looks for it there, so it is also written when the restored game is saved
        // again.
        c->thinker.function = links.function ? P_CeilingThink : nullptr;
        P_AddActiveCeiling(c);
        t = &c->thinker;
        break;
      }
      case tc_door: {
        auto* d = NewSpecial<doormover_t>(s.record, s.tclass, links);
        d->sector = &sectors[links.sector];
        d->sector->ceilingdata = d;
        d->line = links.line >= 0 ? &lines[links.line] : nullptr;
        d->thinker.function = P_DoorThink;
        t = &d->thinker;
        break;
      }
      case tc_floor: {
        auto* f = NewSpecial<floormover_t>(s.record, s.tclass, links);
        f->sector = &sectors[links.sector];
        f->sector->floordata = f;
        f->thinker.function = P_FloorMoverThink;
        t = &f->thinker;
        break;
      }
      case tc_plat: {
        auto* p = NewSpecial<platform_t>(s.record, s.tclass, links);
        p->sector = &sectors[links.sector];
        p->sector->floordata = p;
        p->thinker.function = links.function ? P_PlatformThink : nullptr;
        P_AddActivePlat(p);
        t = &p->thinker;
        break;
      }
      case tc_flash: {
        auto* l = NewSpecial<lightblink_t>(s.record, s.tclass, links);
        l->sector = &sectors[links.sector];
        l->thinker.function = P_LightBlinkThink;
        t = &l->thinker;
        break;
      }
      case tc_strobe: {
        auto* l = NewSpecial<lightstrobe_t>(s.record, s.tclass, links);
        l->sector = &sectors[links.sector];
        l->thinker.function = P_StrobeThink;
        t = &l->thinker;
        break;
      }
      case tc_glow: {
        auto* l = NewSpecial<lightglow_t>(s.record, s.tclass, links);
        l->sector = &sectors[links.sector];
        l->thinker.function = P_GlowThink;
        t = &l->thinker;
        break;
      }
      case tc_fireflicker: {
        auto* l = NewSpecial<lightflicker_t>(s.record, s.tclass, links);
        l->sector = &sectors[links.sector];
        l->thinker.function = P_FireFlickerThink;
        t = &l->thinker;
        break;
      }
      case tc_scroll: {
        auto* c = NewSpecial<scroller_t>(s.record, s.tclass, links);
        c->thinker.function = P_ScrollerThink;
        t = &c->thinker;
        break;
      }
      case tc_friction: {
        auto* f = NewSpecial<sectorfriction_t>(s.record, s.tclass, links);
        f->thinker.function = P_FrictionThinker;
        t = &f->thinker;
        break;
      }
      case tc_pusher: {
        auto* p = NewSpecial<sectorpusher_t>(s.record, s.tclass, links);
        // The source object is looked up again from the affectee instead of being stored as a
        // link. The lookup comes after ApplyThinkers, when the saved objects are back in the
        // level.
        p->source = P_FindPushSource(p->affectee);
        p->thinker.function = P_PusherThinker;
        t = &p->thinker;
        break;
      }
      default:
        break;
    }
    if (t != nullptr) P_AddThinkerToList(t);
  }
}

// Declared ahead because both load functions call it before its definition. The later unnamed
// namespace is the same one, so this is that function and not a second one.
bool RestoreIntoLevel(TSaveReader& r, savedgame_t& g, const std::string& name);

// The way out once RestoreIntoLevel has begun: the level may be newly started or partly
// overwritten, so play does not go on in it and the title sequence starts.
void DropToTitle(const std::string& name, const std::string& error) {
  I_WarningFmt("G_DoLoadGame(): %s: %s\r\n", name, error);
  gameaction = ga_nothing;
  gamestate = GS_DEMOSCREEN;
  P_Program.D_StartTitleSequence();
}

}  // namespace

// The whole entry is replaced, so a routine left empty in the new one is gone even if it was set
// before. An id outside the table is ignored.
void P_SetSaveSection(int32_t id, const savesection_t& section) {
  if (id >= 0 && id < NUMSAVESECTIONS) savesections[id] = section;
}

std::vector<uint8_t> P_BuildSaveGame(const std::string& description) {
  TSaveWriter w;
  // Only an estimate that saves repeated growth; the buffer still grows when it is too small. 100
  // sectors and 200 lines reserve 12800 + 12800 + 4096 bytes plus the header.
  w.Buffer().reserve(static_cast<size_t>(SAVEHEADERSIZE + numsectors * 128 + numlines * 64 + 4096));
  // The order of these calls is the file format: the parsers run in the same order, each starting
  // where the one before it stopped.
  SaveHeader(w, description);
  SavePlayers(w);
  SaveWorld(w);
  SaveThinkers(w);
  SaveSpecials(w);
  for (int32_t id = 0; id < NUMSAVESECTIONS; ++id) {
    if (savesections[id].save != nullptr)
      savesections[id].save(w);
    else
      SaveEmptySection(w, id);
  }
  w.U8(SAVEGAMEEND);
  // Buffer() gives access to the writer's own vector, so without the move the whole save would be
  // copied on return.
  return std::move(w.Buffer());
}

std::string G_SlotFileName(int32_t slot) {
  const std::string base = P_FrontEnd.G_SaveGameName();
  return M_SaveFileName(base) + FormatText("%d.sav", slot);
}

std::string G_SaveGameFileName(const std::string& text) {
  // A single digit from 0 to 7 means a slot: "3" becomes the file of slot 3, while "8" becomes
  // "8.sav". A name that already ends in .sav, in upper or lower case, is used as it is.
  if (text.size() == 1 && text[0] >= '0' && text[0] <= '7') return G_SlotFileName(text[0] - '0');
  if (text.size() >= 4 && UpperCaseAscii(text.substr(text.size() - 4)) == ".SAV") return text;
  return text + ".sav";
}

// Every save asked for in one tic is written, each under its own name and
// description: the console saves this node typed, then the slot save.
// Called outside the tic (nothing due), it writes the slot of savegameslot,
// or for slot 8 the last console save name; never a file without a name.
void G_DoSaveGameSlot() {
  gameaction = ga_nothing;
  if (!consolesavedue && !slotsavedue) {
    if (savegameslot >= 0 && savegameslot < 8) G_DoSaveGame(G_SlotFileName(savegameslot));
    else if (!savegamename.empty()) G_DoSaveGame(savegamename);
    return;
  }
  if (consolesavedue) {
    consolesavedue = false;
    std::vector<consolesave_t> saves;
    // The requests are moved to a local list first, so the shared one is already empty while the
    // files are being written.
    saves.swap(sentconsolesaves);
    for (const consolesave_t& s : saves)
      if (!s.name.empty()) G_DoSaveGameAs(s.name, s.description);
  }
  if (slotsavedue) {
    slotsavedue = false;
    // A slot number outside 0 to 7 writes nothing, though the request counts as done.
    if (savegameslot >= 0 && savegameslot < 8) G_DoSaveGame(G_SlotFileName(savegameslot));
  }
}

bool G_DoSaveGame(const std::string& name) {
  // Taken and cleared before writing, so a description serves one save and does not turn up in the
  // next, even if this one fails.
  const std::string description = savedescription;
  savedescription.clear();
  return G_DoSaveGameAs(name, description);
}

bool G_DoSaveGameAs(const std::string& name, const std::string& description) {
  const std::string file = G_SaveGameFileName(name);
  gameaction = ga_nothing;
  const std::vector<uint8_t> bytes = P_BuildSaveGame(description);
  if (!M_WriteFileData(file, bytes.data(), static_cast<int32_t>(bytes.size()))) {
    I_WarningFmt("G_DoSaveGame(): Can not write %s\r\n", file);
    return false;
  }
  P_SetConsolePlayerMessage(P_FrontEnd.G_GameSavedText());
  return true;
}

// Needs no running level, since the header and players are judged from the file alone. The error
// text is set only when the result is false.
bool P_CheckSaveGameHeader(const std::vector<uint8_t>& bytes, std::string& error) {
  TSaveReader r(bytes.data(), bytes.size());
  savedgame_t g;
  if (ParseHeader(r, g)) return true;
  error = r.Error();
  return false;
}

// Checks every part without applying it. The world, objects and specials are measured against the
// level now running, so the answer means something only while the saved map is loaded.
bool P_CheckSaveGameBytes(const uint8_t* data, size_t size, std::string& error) {
  TSaveReader r(data, size);
  savedgame_t g;
  if (ParseHeader(r, g) && ParseWorld(r, g) && ParseThinkers(r, g) && ParseSpecials(r, g) && ParseSections(r, g))
    return true;
  error = r.Error();
  return false;
}

bool G_LoadGameBytes(const std::vector<uint8_t>& bytes, const std::string& name) {
  // The size must cover the description and the 11 characters of the version that ParseHeader
  // compares.
  if (bytes.size() < static_cast<size_t>(SAVESTRINGSIZE + 11)) {
    I_Warning("G_DoLoadGame(): Saved game is from an unsupported version.\r\n");
    return false;
  }
  TSaveReader r(bytes.data(), bytes.size());
  savedgame_t g;
  // The map is looked up only after the header has parsed. Recording its absence as a reader error
  // lets the one test below cover both cases, before the running game is touched.
  if (ParseHeader(r, g) && W_CheckNumForName(P_EpisodeMapName(g.episode, g.map)) < 0)
    r.Fail(FormatText("the map %s is not there", P_EpisodeMapName(g.episode, g.map)));
  if (!r.Ok()) {
    I_WarningFmt("G_DoLoadGame(): %s: %s\r\n", name, r.Error());
    return false;
  }

  // The saved level starts as a new game with the saved players.
  for (int32_t i = 0; i < MAXPLAYERS; ++i) playeringame[i] = g.ingame[i];
  // The console player has to be someone in the saved game; if not, the view and control go to the
  // first player who is.
  if (!playeringame[consoleplayer]) {
    for (int32_t i = 0; i < MAXPLAYERS; ++i)
      if (playeringame[i]) {
        consoleplayer = displayplayer = i;
        break;
      }
  }
  // Started after the player flags are set, so the level begins with the saved players. It also
  // provides the sectors, lines and sides that the rest of the file is checked against.
  G_StartNewGame(g.skill, g.racemode, g.episode, g.map, g.gearbox);
  if (gamestate != GS_LEVEL) {
    I_WarningFmt("G_DoLoadGame(): %s: the saved level could not be started\r\n", name);
    return false;
  }
  return RestoreIntoLevel(r, g, name);
}

// Loads into the level already running, without starting it anew. Episode, map and the set of
// players must all match, since nothing here would change them.
bool G_LoadGameIntoLevel(const std::vector<uint8_t>& bytes, const std::string& name) {
  TSaveReader r(bytes.data(), bytes.size());
  savedgame_t g;
  if (ParseHeader(r, g) && (gamestate != GS_LEVEL || g.episode != gameepisode || g.map != gamemap))
    r.Fail("the running level is not the saved one");
  // Stops at the first difference, because Fail makes Ok() false.
  for (int32_t i = 0; i < MAXPLAYERS && r.Ok(); ++i)
    if (g.ingame[i] != playeringame[i]) r.Fail("the players in the game differ");
  if (!r.Ok()) {
    I_WarningFmt("G_DoLoadGame(): %s: %s\r\n", name, r.Error());
    return false;
  }
  return RestoreIntoLevel(r, g, name);
}

namespace {

// The sections after the players, checked against the started level, then
// applied.
bool RestoreIntoLevel(TSaveReader& r, savedgame_t& g, const std::string& name) {
  // The reader still stands just after the players, where ParseHeader left it. The chain stops at
  // the first failure, and up to here no sector, line or object has been replaced.
  if (!ParseWorld(r, g) || !ParseThinkers(r, g) || !ParseSpecials(r, g) || !ParseSections(r, g)) {
    DropToTitle(name, r.Error());
    return false;
  }

  // The saved times replace those of the level as it is now running, once the whole file has been
  // accepted.
  leveltime = g.leveltime;
  racetime = g.racetime;
  RemoveAllThinkers();
  for (int32_t i = 0; i < MAXPLAYERS; ++i) {
    if (!playeringame[i]) continue;
    player_t& p = players[i];
    // Copies the whole saved player and then clears the object pointers, which cannot come from a
    // file. ApplyThinkers sets mo again for each player an object names.
    p = g.players[i];
    p.mo = nullptr;
    p.hurtby = nullptr;
    p.message.clear();
    for (int32_t s = 0; s < NUMPSPRITES; ++s) {
      const int32_t n = g.playerlinks[i].weaponstates[s];
      // State 0 stands for a hidden sprite and becomes a null pointer; other numbers were checked
      // in ParseHeader.
      p.weaponsprites[s].state = n != 0 ? &states[n] : nullptr;
    }
  }
  // The order matters. The world comes first because it resets the thing lists and sector pointers
  // and sets the heights; the objects are linked into that; the specials come last and attach to
  // the sectors, with the pushers looking for their source.
  ApplyWorld(g);
  ApplyThinkers(g);
  ApplySpecials(g);
  for (int32_t id = 0; id < NUMSAVESECTIONS; ++id) {
    if (savesections[id].load == nullptr) continue;
    // A copy again, so the load starts at the first byte of its section. By now the level has been
    // replaced, and a refusal therefore ends at the title screen.
    TSaveReader in = g.sections[id];
    if (!savesections[id].load(in)) {
      DropToTitle(name, in.Ok() ? FormatText("the %s section was refused", sectionnames[id]) : in.Error());
      return false;
    }
  }
  P_Renderer.R_ApplyViewSize();
  P_RestoreLevelMusic();
  return true;
}

}  // namespace

void G_DoLoadGame() {
  gameaction = ga_nothing;
  // The load's own name: a save asked for in the same tic keeps its own.
  const std::string name = G_SaveGameFileName(loadgamename);
  loadgamename = name;
  TFile file(name, fOpenRead);
  if (!file.IsOpen()) {
    I_WarningFmt("Can not open %s\r\n", name);
    return;
  }
  // A size of zero or less gives an empty buffer, which G_LoadGameBytes refuses as too short.
  std::vector<uint8_t> bytes(static_cast<size_t>(file.Size() > 0 ? file.Size() : 0));
  if (!bytes.empty() && file.Read(bytes.data(), static_cast<int32_t>(bytes.size())) != file.Size()) {
    I_WarningFmt("Can not open %s\r\n", name);
    return;
  }
  G_LoadGameBytes(bytes, name);
}

bool P_ReadSaveGameDescription(const std::string& path, std::string& description) {
  TFile file(path, fOpenRead);
  // The file must be at least as long as a full header, which leaves out short files. The version
  // is not looked at, so a description does not promise that the game will load.
  if (!file.IsOpen() || file.Size() < SAVEHEADERSIZE) return false;
  char text[SAVESTRINGSIZE];
  if (file.Read(text, SAVESTRINGSIZE) != SAVESTRINGSIZE) return false;
  // The text ends at the first zero or at the full field size, since a description of that length
  // has no terminator.
  size_t n = 0;
  while (n < SAVESTRINGSIZE && text[n] != 0) ++n;
  description.assign(text, n);
  return true;
}

}  // namespace quarn
