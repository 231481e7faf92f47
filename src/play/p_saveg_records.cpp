// The record codecs of savegames: one table per record of (stored offset,
// width, count, place in the record). Pointer slots are not in the tables;
// the encoders put 0 or the stored form there, the decoders hand the stored
// form back.
#include <bit>
#include <cstddef>
#include <cstring>

#include "definitions/info.h"
#include "play/d_player.h"
#include "play/p_ceilng.h"
#include "play/p_doors.h"
#include "play/p_floor.h"
#include "play/p_lights.h"
#include "play/p_mobj.h"
#include "play/p_plats.h"
#include "play/p_saveg.h"
#include "play/p_scroll.h"
#include "play/p_spec.h"
#include "play/r_defs.h"

// The records are plain data apart from the player's two texts, which the
// player codec handles outside its table.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace quarn {

// Encode and Decode move elements with memcpy in the host's byte order. On a big-endian host every
// multi-byte value would come out byte-swapped against the file layout, so the build is stopped
// instead.
static_assert(std::endian::native == std::endian::little, "the codecs copy little-endian values");
// The array sizes come from these enums while the file offsets are fixed. The gaps give 24 / 4 = 6
// powers, at most 6 one-byte cards before backpack at 86, 36 / 4 = 9 weapons and 16 / 4 = 4 ammo
// kinds. A longer enum would make the copy run into the next stored field.
static_assert(NUMPOWERS * 4 == 80 - 56 && NUMCARDS <= 86 - 80 && NUMWEAPONS * 4 == 144 - 108 &&
              NUMAMMO * 4 == 160 - 144);

// Indexed by class byte, so the order must follow tc_ceiling = 0 up to tc_fireflicker = 10;
// tc_endspecials has no entry. A door (1) takes 44 bytes because its last field, topcountdown,
// sits at 40 and is 4 bytes wide.
const int32_t savespecialsizes[11] = {60, 44, 40, 48, 36, 36, 28, 48, 24, 48, 28};

namespace {

// One run of equal elements copied as raw bytes. The width serves both sides, so nothing is
// converted on the way: changing a member's type in its struct also changes the file format.
struct field_t {
  uint16_t fileofs;
  uint8_t width;   // bytes of one element in memory and in the file
  uint16_t count;  // elements
  size_t memofs;
};

// The width follows the member's type, but the offset is written by hand. The member must fit
// before the next used offset in the same record.
#define FLD(T, member, ofs) \
  field_t { ofs, sizeof(T::member), 1, offsetof(T, member) }
// The element count is taken from the array's own declaration, so resizing the array changes how
// many bytes are stored.
#define ARR(T, member, ofs) \
  field_t { ofs, sizeof(T::member[0]), sizeof(T::member) / sizeof(T::member[0]), offsetof(T, member) }

// Only bytes named by the table are written, so the caller clears the record first to give gaps
// and pointer slots a defined value. N is deduced from the table, which lets rows be added without
// keeping a count.
template <size_t N>
void Encode(const field_t (&table)[N], const void* record, uint8_t* out) {
  const auto* base = static_cast<const uint8_t*>(record);
  for (const field_t& f : table)
    std::memcpy(out + f.fileofs, base + f.memofs, static_cast<size_t>(f.width) * f.count);
}

// Members missing from the table keep whatever they held before the call. The caller has to set
// pointers and other unlisted members itself.
template <size_t N>
void Decode(const field_t (&table)[N], const uint8_t* in, void* record) {
  auto* base = static_cast<uint8_t*>(record);
  for (const field_t& f : table)
    std::memcpy(base + f.memofs, in + f.fileofs, static_cast<size_t>(f.width) * f.count);
}

// The copy works at any address, since a record may start anywhere in a byte buffer and need not
// be aligned for an int32_t.
void PutI32(uint8_t* out, int32_t v) { std::memcpy(out, &v, 4); }
int32_t GetI32(const uint8_t* in) {
  int32_t v;
  std::memcpy(&v, in, 4);
  return v;
}

// No state and the state at index 0 both give 0, so a reader can't tell them apart and takes 0 as
// none.
int32_t StateNumber(const state_t* st) { return st != nullptr ? states.IndexOf(st) : 0; }

// A short string: its length byte, then the characters, cut at the field.
void PutShortString(uint8_t* out, const std::string& text, size_t capacity) {
  // With a capacity of 16, a 20-character text is stored as the length byte 16 and its first 16
  // characters, 17 bytes in all. The cut is silent.
  const size_t n = text.size() < capacity ? text.size() : capacity;
  // The length has to fit one byte, so the capacity must not exceed 255. No terminator is written;
  // the bytes after the text stay as the caller left them.
  out[0] = static_cast<uint8_t>(n);
  std::memcpy(out + 1, text.data(), n);
}
// The stored length is limited as well, because it comes from the file. A length byte of 200 in a
// 16-character field reads 16 characters and doesn't run on into the next field.
std::string GetShortString(const uint8_t* in, size_t capacity) {
  const size_t n = in[0] < capacity ? in[0] : capacity;
  return std::string(reinterpret_cast<const char*>(in + 1), n);
}

// ---------------------------------------------------------------------------
// player_t, 3008 bytes. Pointer slots: mo 0, hurtby 464, the two weapon
// sprites' states 480 and 496, the sound objects 580 and 584.
// ---------------------------------------------------------------------------

const field_t playerfields[] = {
    FLD(player_t, eyez, 8),          FLD(player_t, eyeheight, 12),    FLD(player_t, eyedelta, 16),
    FLD(player_t, bob, 20),          FLD(player_t, lookdir, 24),      FLD(player_t, lookangle, 29),
    FLD(player_t, lastlookturn, 32), FLD(player_t, lookcentering, 36), FLD(player_t, health, 44),
    FLD(player_t, armor, 48),        FLD(player_t, armorclass, 52),   ARR(player_t, powers, 56),
    ARR(player_t, cards, 80),        FLD(player_t, backpack, 86),     ARR(player_t, frags, 88),
    FLD(player_t, weapon, 104),      FLD(player_t, nextweapon, 105),  ARR(player_t, weapons, 108),
    ARR(player_t, ammo, 144),        ARR(player_t, ammolimit, 160),   FLD(player_t, attackheld, 176),
    FLD(player_t, useheld, 177),     FLD(player_t, cheats, 180),      FLD(player_t, refirecount, 184),
    FLD(player_t, kills, 188),       FLD(player_t, items, 192),       FLD(player_t, secrets, 196),
    FLD(player_t, hurtcount, 456),   FLD(player_t, pickupcount, 460), FLD(player_t, weaponlight, 468),
    FLD(player_t, viewcolormap, 472), FLD(player_t, deathviewx, 516), FLD(player_t, deathviewy, 520),
    ARR(player_t, levelcounters, 524), FLD(player_t, hurtshake, 536), FLD(player_t, facex, 540),
    FLD(player_t, facey, 544),       FLD(player_t, facetics, 548),    FLD(player_t, jumptics, 552),
    FLD(player_t, bobofs, 556),      FLD(player_t, slopetics, 560),   FLD(player_t, lasteyez, 564),
    FLD(player_t, viewfx1, 568),     FLD(player_t, viewfx2, 572),     FLD(player_t, lookdirfine, 576),
    ARR(player_t, championship, 620), ARR(player_t, raceresults, 2924), ARR(player_t, racetables, 2988),
};

// The tic command at 588, 15 bytes without padding.
const field_t ticcmdfields[] = {
    FLD(ticcmd_t, forwardmove, 0), FLD(ticcmd_t, sidemove, 1),       FLD(ticcmd_t, angleturn, 2),
    FLD(ticcmd_t, consistency, 4), FLD(ticcmd_t, chatchar, 6),       FLD(ticcmd_t, buttons, 7),
    FLD(ticcmd_t, buttons2, 8),    FLD(ticcmd_t, commands, 9),       FLD(ticcmd_t, lookupdown, 10),
    FLD(ticcmd_t, lookleftright, 11), FLD(ticcmd_t, jump, 12),       FLD(ticcmd_t, lookupdown16, 13),
};
// The 15 bytes cover 588 to 602, which puts the driver name directly behind them at 603.
constexpr int32_t PLAYERTICCMD = 588;
// One length byte and 255 characters fill 200 to 455, right up to hurtcount at 456.
constexpr int32_t PLAYERMESSAGE = 200;
// One length byte and 16 characters fill 603 to 619, right up to championship at 620.
constexpr int32_t PLAYERDRIVERNAME = 603;

// ---------------------------------------------------------------------------
// mobj_t, 528 bytes. Pointer slots: the thinker 0..11, the sector links 36
// and 40, subsector 72, info 112, state 120, laststate 124, target 164,
// player 176, seektarget 196, touched sectors 212, custom parameters 216.
// ---------------------------------------------------------------------------

const field_t mobjfields[] = {
    FLD(mobj_t, x, 12),           FLD(mobj_t, y, 16),           FLD(mobj_t, z, 20),
    FLD(mobj_t, startx, 24),      FLD(mobj_t, starty, 28),      FLD(mobj_t, startz, 32),
    FLD(mobj_t, angle, 44),       FLD(mobj_t, startangle, 48),  FLD(mobj_t, lookoffset, 52),
    FLD(mobj_t, sprite, 56),      FLD(mobj_t, frame, 60),       FLD(mobj_t, blockcell, 64),
    FLD(mobj_t, blockslot, 68),   FLD(mobj_t, floorz, 76),      FLD(mobj_t, ceilingz, 80),
    FLD(mobj_t, radius, 84),      FLD(mobj_t, height, 88),      FLD(mobj_t, momx, 92),
    FLD(mobj_t, momy, 96),        FLD(mobj_t, momz, 100),       FLD(mobj_t, statestamp, 104),
    FLD(mobj_t, type, 108),       FLD(mobj_t, tics, 116),       FLD(mobj_t, flags, 128),
    FLD(mobj_t, flags_ex, 132),   FLD(mobj_t, flags2_ex, 136),  FLD(mobj_t, renderstyle, 140),
    FLD(mobj_t, alpha, 144),      FLD(mobj_t, bob, 148),        FLD(mobj_t, health, 152),
    FLD(mobj_t, movedir, 156),    FLD(mobj_t, walkcount, 160),  FLD(mobj_t, reactiontime, 168),
    FLD(mobj_t, targetlock, 172), FLD(mobj_t, lookslot, 180),
    field_t{184, 2, 1, offsetof(mobj_t, spawnthing) + offsetof(mapthing_t, x)},
    field_t{186, 2, 1, offsetof(mobj_t, spawnthing) + offsetof(mapthing_t, y)},
    field_t{188, 2, 1, offsetof(mobj_t, spawnthing) + offsetof(mapthing_t, angle)},
    field_t{190, 2, 1, offsetof(mobj_t, spawnthing) + offsetof(mapthing_t, type)},
    field_t{192, 2, 1, offsetof(mobj_t, spawnthing) + offsetof(mapthing_t, options)},
    FLD(mobj_t, dodgetics, 200),  FLD(mobj_t, friction, 204),   FLD(mobj_t, movefactor, 208),
    FLD(mobj_t, key, 220),        FLD(mobj_t, floorclip, 224),  FLD(mobj_t, prevx, 228),
    FLD(mobj_t, prevy, 232),      FLD(mobj_t, prevz, 236),      FLD(mobj_t, prevangle, 240),
    FLD(mobj_t, nextx, 244),      FLD(mobj_t, nexty, 248),      FLD(mobj_t, nextz, 252),
    FLD(mobj_t, nextangle, 256),  FLD(mobj_t, interpolationcount, 260), FLD(mobj_t, dropitem, 264),
    FLD(mobj_t, unused268, 268),  FLD(mobj_t, scale, 272),      FLD(mobj_t, pushfactor, 276),
    FLD(mobj_t, gravity, 280),    FLD(mobj_t, flags3_ex, 284),  FLD(mobj_t, flags4_ex, 288),
    FLD(mobj_t, unused292, 292),  FLD(mobj_t, carid, 296),      FLD(mobj_t, velocity, 300),
    ARR(mobj_t, carreserved, 304), FLD(mobj_t, pathnode, 312),  FLD(mobj_t, prevnode, 316),
    FLD(mobj_t, lap, 320),        FLD(mobj_t, position, 324),   FLD(mobj_t, carinfo, 328),
    FLD(mobj_t, particletic, 332), ARR(mobj_t, wheelprev, 336), ARR(mobj_t, wheelnext, 368),
    ARR(mobj_t, wheelturn, 400),  FLD(mobj_t, steerprev, 432),  FLD(mobj_t, steernext, 436),
    FLD(mobj_t, steer, 440),      FLD(mobj_t, enginesoundtics, 444), ARR(mobj_t, lastcontrol, 448),
    FLD(mobj_t, skidsoundtics, 464), ARR(mobj_t, skidorigin, 468), FLD(mobj_t, lastcrashtic, 492),
    FLD(mobj_t, rpm, 496),        FLD(mobj_t, gear, 500),       FLD(mobj_t, nextgear, 504),
    FLD(mobj_t, shiftdelay, 508), FLD(mobj_t, shiftlock, 512),  FLD(mobj_t, drift, 516),
    FLD(mobj_t, driftprev, 520),  FLD(mobj_t, driftnext, 524),
};

// ---------------------------------------------------------------------------
// The specials. Every record starts with the 12-byte thinker (its function
// slot at 8); the sector slot and the door's line slot hold numbers.
// ---------------------------------------------------------------------------

const field_t ceilingfields[] = {
    FLD(ceilingmover_t, kind, 12),        FLD(ceilingmover_t, bottomheight, 20), FLD(ceilingmover_t, topheight, 24),
    FLD(ceilingmover_t, speed, 28),       FLD(ceilingmover_t, oldspeed, 32),     FLD(ceilingmover_t, crush, 36),
    FLD(ceilingmover_t, direction, 40),   FLD(ceilingmover_t, newspecial, 44),   FLD(ceilingmover_t, oldspecial, 48),
    FLD(ceilingmover_t, texture, 50),     FLD(ceilingmover_t, tag, 52),          FLD(ceilingmover_t, olddirection, 56),
};
// The gap from 16 to 23 holds the sector and line numbers, which are written separately from the
// table.
const field_t doorfields[] = {
    FLD(doormover_t, kind, 12),      FLD(doormover_t, topheight, 24), FLD(doormover_t, speed, 28),
    FLD(doormover_t, direction, 32), FLD(doormover_t, topwait, 36),   FLD(doormover_t, topcountdown, 40),
};
// The kind and crush members lie at 12 and 13, so kind must stay one byte wide. The sector number
// goes into the gap at 16.
const field_t floorfields[] = {
    FLD(floormover_t, kind, 12),       FLD(floormover_t, crush, 13),   FLD(floormover_t, direction, 20),
    FLD(floormover_t, newspecial, 24), FLD(floormover_t, oldspecial, 28), FLD(floormover_t, texture, 30),
    FLD(floormover_t, floordestheight, 32), FLD(floormover_t, speed, 36),
};
// The sector number comes first here, at 12, so the table starts at 16. The members at 36, 37 and
// 38 are packed as single bytes.
const field_t platfields[] = {
    FLD(platform_t, speed, 16),  FLD(platform_t, low, 20),       FLD(platform_t, high, 24),
    FLD(platform_t, wait, 28),   FLD(platform_t, count, 32),     FLD(platform_t, status, 36),
    FLD(platform_t, oldstatus, 37), FLD(platform_t, crush, 38),  FLD(platform_t, tag, 40),
    FLD(platform_t, kind, 44),
};
// The maximum light comes before the minimum here, while the strobe table has them the other way
// round. Copying rows from one table to the other would swap the two levels.
const field_t flashfields[] = {
    FLD(lightblink_t, count, 16),   FLD(lightblink_t, maxlight, 20), FLD(lightblink_t, minlight, 24),
    FLD(lightblink_t, maxtime, 28), FLD(lightblink_t, mintime, 32),
};
const field_t strobefields[] = {
    FLD(lightstrobe_t, count, 16),    FLD(lightstrobe_t, minlight, 20),   FLD(lightstrobe_t, maxlight, 24),
    FLD(lightstrobe_t, darktime, 28), FLD(lightstrobe_t, brighttime, 32),
};
const field_t glowfields[] = {
    FLD(lightglow_t, minlight, 16), FLD(lightglow_t, maxlight, 20), FLD(lightglow_t, direction, 24),
};
// These fields start right after the thinker with no slot for a sector number: 12 and 16 hold dx
// and dy. The affectee and control members are stored as plain values.
const field_t scrollfields[] = {
    FLD(scroller_t, dx, 12),          FLD(scroller_t, dy, 16),  FLD(scroller_t, affectee, 20),
    FLD(scroller_t, control, 24),     FLD(scroller_t, last_height, 28), FLD(scroller_t, vdx, 32),
    FLD(scroller_t, vdy, 36),         FLD(scroller_t, accel, 40), FLD(scroller_t, type, 44),
};
const field_t frictionfields[] = {
    FLD(sectorfriction_t, friction, 12), FLD(sectorfriction_t, movefactor, 16), FLD(sectorfriction_t, affectee, 20),
};
// The four bytes at 16 belong to no row and to no separate slot. They are saved as 0, and reading
// leaves the record's other members alone.
const field_t pusherfields[] = {
    FLD(sectorpusher_t, type, 12),      FLD(sectorpusher_t, x_mag, 20),  FLD(sectorpusher_t, y_mag, 24),
    FLD(sectorpusher_t, magnitude, 28), FLD(sectorpusher_t, radius, 32), FLD(sectorpusher_t, x, 36),
    FLD(sectorpusher_t, y, 40),         FLD(sectorpusher_t, affectee, 44),
};
const field_t fireflickerfields[] = {
    FLD(lightflicker_t, count, 16), FLD(lightflicker_t, maxlight, 20), FLD(lightflicker_t, minlight, 24),
};

#undef FLD
#undef ARR

// Used for ceilings, doors and floors. Scrollers, friction and pushers pass -1 instead, since a
// number written at 16 would overwrite a scroller's dy or a friction record's movefactor.
constexpr int32_t SPECIALSECTORSLOT = 16;  // all but the platforms and lights
constexpr int32_t SPECIALSECTORSLOT12 = 12;  // platforms and lights
constexpr int32_t DOORLINESLOT = 20;

// The number is the index in the sectors array, so the pointer must point into the running level's
// array. None is -1 because 0 is a real sector.
int32_t SectorNumber(const sector_t* sector) {
  return sector != nullptr ? static_cast<int32_t>(sector - sectors) : -1;
}

// The record arrives untyped, so T must be its true type; the cast can't check it. Pointer members
// become numbers after the table copy, and a negative sectorslot means the layout has no sector.
template <class T, size_t N>
void EncodeMover(const field_t (&table)[N], const void* record, uint8_t* out, int32_t sectorslot) {
  const T* r = static_cast<const T*>(record);
  Encode(table, r, out);
  // A function address means nothing in another run, so only its presence is stored. The loader
  // has to pick the function from the class.
  PutI32(out + 8, r->thinker.function != nullptr ? 1 : 0);
  // Lets the same template compile for record types that have no sector member.
  if constexpr (requires { r->sector; }) {
    if (sectorslot >= 0) PutI32(out + sectorslot, SectorNumber(r->sector));
  }
}

// The record's own function and sector pointers are not touched. Their stored forms go to links,
// and the caller turns them back into pointers once the level's arrays exist.
template <class T, size_t N>
void DecodeMover(const field_t (&table)[N], const uint8_t* in, void* record, int32_t sectorslot,
                 savedspeciallinks_t& links) {
  Decode(table, in, record);
  links.function = GetI32(in + 8) != 0;
  links.sector = sectorslot >= 0 ? GetI32(in + sectorslot) : -1;
}

}  // namespace

// The out buffer must have room for SAVEPLAYERSIZE bytes. The table copies the plain members; the
// texts, weapon sprites, sound keys and tic command are then placed in ranges the table leaves
// free.
void P_EncodePlayer(const player_t& p, uint8_t* out) {
  // Must come first: it gives the gaps and the mo and hurtby slots their 0, and makes equal
  // players produce equal bytes.
  std::memset(out, 0, SAVEPLAYERSIZE);
  Encode(playerfields, &p, out);
  // Stored as a single byte whatever the member's width, so only values 0 to 255 survive.
  out[4] = static_cast<uint8_t>(p.playerstate);
  PutShortString(out + PLAYERMESSAGE, p.message, 255);
  // Each sprite takes 16 bytes: state number, tics, sx, sy. Sprite 0 fills 480 to 495 and sprite 1
  // fills 496 to 511. The links structure has two state entries, so NUMPSPRITES must not grow past
  // 2.
  for (int32_t i = 0; i < NUMPSPRITES; ++i) {
    const pspdef_t& sp = p.weaponsprites[i];
    uint8_t* o = out + 480 + 16 * i;
    PutI32(o, StateNumber(sp.state));
    PutI32(o + 4, sp.tics);
    PutI32(o + 8, sp.sx);
    PutI32(o + 12, sp.sy);
  }
  // Sound objects are saved by key, with 0 standing for none, so a live object can be looked up
  // again after loading.
  PutI32(out + 580, p.enginesound != nullptr ? static_cast<int32_t>(p.enginesound->key) : 0);
  PutI32(out + 584, p.messagesound != nullptr ? static_cast<int32_t>(p.messagesound->key) : 0);
  Encode(ticcmdfields, &p.ticcmd, out + PLAYERTICCMD);
  PutShortString(out + PLAYERDRIVERNAME, p.drivername, 16);
}

// Reads the same offsets as P_EncodePlayer, so the two must change together. On return every
// pointer handled here is null, and the caller restores what it can from links.
void P_DecodePlayer(const uint8_t* in, player_t& p, savedplayerlinks_t& links) {
  Decode(playerfields, in, &p);
  p.playerstate = in[4];
  p.message = GetShortString(in + PLAYERMESSAGE, 255);
  for (int32_t i = 0; i < NUMPSPRITES; ++i) {
    pspdef_t& sp = p.weaponsprites[i];
    const uint8_t* s = in + 480 + 16 * i;
    // The number is handed over unchecked; the caller must check its range before using it as an
    // index.
    links.weaponstates[i] = GetI32(s);
    sp.state = nullptr;
    sp.tics = GetI32(s + 4);
    sp.sx = GetI32(s + 8);
    sp.sy = GetI32(s + 12);
  }
  links.enginesound = static_cast<uint32_t>(GetI32(in + 580));
  links.messagesound = static_cast<uint32_t>(GetI32(in + 584));
  // Reset first so that any member outside the table starts from its default and keeps nothing
  // from an earlier command.
  p.ticcmd = ticcmd_t();
  Decode(ticcmdfields, in + PLAYERTICCMD, &p.ticcmd);
  p.drivername = GetShortString(in + PLAYERDRIVERNAME, 16);
  // Nothing useful is stored for mo and hurtby, so the old pointers are dropped and the caller has
  // to link mo again. The sound pointers stay null until their keys are resolved.
  p.mo = nullptr;
  p.hurtby = nullptr;
  p.enginesound = p.messagesound = nullptr;
}

// The target, seektarget, sector links and touched sectors are not written at all, so their slots
// keep the 0 from the clearing.
void P_EncodeMobj(const mobj_t& mo, uint8_t* out) {
  std::memset(out, 0, SAVEMOBJSIZE);
  Encode(mobjfields, &mo, out);
  PutI32(out + 120, StateNumber(mo.state));
  PutI32(out + 124, StateNumber(mo.laststate));
  // The shift by one keeps 0 free for objects without a player: players[0] is stored as 1 and
  // players[3] as 4.
  PutI32(out + 176, mo.player != nullptr ? static_cast<int32_t>(mo.player - players) + 1 : 0);
  // Only the presence is noted; the parameters themselves are not part of these 528 bytes.
  PutI32(out + 216, mo.customparams != nullptr ? 1 : 0);
}

// Unlike P_DecodePlayer, this leaves the object's pointers as they were, so the caller must set
// each of them. The stored state and player numbers come back unchecked, and player needs 1 taken
// off to give the slot.
void P_DecodeMobj(const uint8_t* in, mobj_t& mo, savedmobjlinks_t& links) {
  Decode(mobjfields, in, &mo);
  links.state = GetI32(in + 120);
  links.laststate = GetI32(in + 124);
  links.player = GetI32(in + 176);
  links.customparams = GetI32(in + 216) != 0;
}

// The class byte alone decides how the record is read, so it must match the record's real type.
// The out buffer needs the size savespecialsizes gives for that class.
void P_EncodeSpecial(uint8_t tclass, const void* record, uint8_t* out) {
  // The test keeps the index inside the table. A class of 11 or more clears 60 bytes, the ceiling
  // size, and then matches no case.
  std::memset(out, 0, static_cast<size_t>(savespecialsizes[tclass < 11 ? tclass : 0]));
  switch (tclass) {
    case tc_ceiling: EncodeMover<ceilingmover_t>(ceilingfields, record, out, SPECIALSECTORSLOT); break;
    case tc_door: {
      EncodeMover<doormover_t>(doorfields, record, out, SPECIALSECTORSLOT);
      const line_t* line = static_cast<const doormover_t*>(record)->line;
      PutI32(out + DOORLINESLOT, line != nullptr ? static_cast<int32_t>(line - lines) : -1);
      break;
    }
    case tc_floor: EncodeMover<floormover_t>(floorfields, record, out, SPECIALSECTORSLOT); break;
    case tc_plat: EncodeMover<platform_t>(platfields, record, out, SPECIALSECTORSLOT12); break;
    case tc_flash: EncodeMover<lightblink_t>(flashfields, record, out, SPECIALSECTORSLOT12); break;
    case tc_strobe: EncodeMover<lightstrobe_t>(strobefields, record, out, SPECIALSECTORSLOT12); break;
    case tc_glow: EncodeMover<lightglow_t>(glowfields, record, out, SPECIALSECTORSLOT12); break;
    case tc_scroll: EncodeMover<scroller_t>(scrollfields, record, out, -1); break;
    case tc_friction: EncodeMover<sectorfriction_t>(frictionfields, record, out, -1); break;
    case tc_pusher: EncodeMover<sectorpusher_t>(pusherfields, record, out, -1); break;
    case tc_fireflicker: EncodeMover<lightflicker_t>(fireflickerfields, record, out, SPECIALSECTORSLOT12); break;
    default: break;
  }
}

// The cases must pair each class with the same table and sector slot as P_EncodeSpecial, or
// numbers would be read from the wrong offsets.
void P_DecodeSpecial(uint8_t tclass, const uint8_t* in, void* record, savedspeciallinks_t& links) {
  // Clears what an earlier call left, so a class without a line reports -1 and not the line of the
  // last door.
  links = savedspeciallinks_t();
  switch (tclass) {
    case tc_ceiling: DecodeMover<ceilingmover_t>(ceilingfields, in, record, SPECIALSECTORSLOT, links); break;
    case tc_door:
      DecodeMover<doormover_t>(doorfields, in, record, SPECIALSECTORSLOT, links);
      links.line = GetI32(in + DOORLINESLOT);
      break;
    case tc_floor: DecodeMover<floormover_t>(floorfields, in, record, SPECIALSECTORSLOT, links); break;
    case tc_plat: DecodeMover<platform_t>(platfields, in, record, SPECIALSECTORSLOT12, links); break;
    case tc_flash: DecodeMover<lightblink_t>(flashfields, in, record, SPECIALSECTORSLOT12, links); break;
    case tc_strobe: DecodeMover<lightstrobe_t>(strobefields, in, record, SPECIALSECTORSLOT12, links); break;
    case tc_glow: DecodeMover<lightglow_t>(glowfields, in, record, SPECIALSECTORSLOT12, links); break;
    case tc_scroll: DecodeMover<scroller_t>(scrollfields, in, record, -1, links); break;
    case tc_friction: DecodeMover<sectorfriction_t>(frictionfields, in, record, -1, links); break;
    case tc_pusher: DecodeMover<sectorpusher_t>(pusherfields, in, record, -1, links); break;
    case tc_fireflicker: DecodeMover<lightflicker_t>(fireflickerfields, in, record, SPECIALSECTORSLOT12, links); break;
    // An unknown class leaves the record untouched and links at their defaults. The caller gets no
    // other sign, so it must check the class byte beforehand.
    default: break;
  }
}

}  // namespace quarn
