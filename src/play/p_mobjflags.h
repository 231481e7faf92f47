/*
 * Gives the flag bits of a map object compile-time masks, which code applies to the record's words
 * with plain &, | and ~. Each of the five groups starts again at bit 0, so the same number turns
 * up in several words: MF_SPECIAL and MF_EX_TRANSPARENT are both 1. A mask therefore has to be
 * paired with its own word by hand, as uint32_t is the type of all of them and the compiler
 * accepts a mismatch. The colour translation is the exception to one bit per mask: it is a two-bit
 * number inside flags.
 */
#pragma once
// The bits of the five flag words of a map object, named as the actor
// definitions name them (the n-th name of a word is bit n). MF_NOSECTOR,
// MF_NOBLOCKMAP, MF_NOGRAVITY and the spawn-tic bit stand beside the record.
#include <cstdint>

namespace quarn {

// flags.
constexpr uint32_t MF_SPECIAL = 1u << 0;
constexpr uint32_t MF_SOLID = 1u << 1;
constexpr uint32_t MF_SHOOTABLE = 1u << 2;
// Bits 3, 4 and 9 have no mask in this group. They are not free for that reason, since further
// bits of flags are declared beside the record.
constexpr uint32_t MF_AMBUSH = 1u << 5;
constexpr uint32_t MF_JUSTHIT = 1u << 6;
// A_Saw sets this on the player's object after a swing that found a target.
constexpr uint32_t MF_JUSTATTACKED = 1u << 7;
constexpr uint32_t MF_SPAWNCEILING = 1u << 8;
constexpr uint32_t MF_DROPOFF = 1u << 10;
constexpr uint32_t MF_PICKUP = 1u << 11;
constexpr uint32_t MF_NOCLIP = 1u << 12;
constexpr uint32_t MF_SLIDE = 1u << 13;
constexpr uint32_t MF_FLOAT = 1u << 14;
constexpr uint32_t MF_TELEPORT = 1u << 15;
constexpr uint32_t MF_MISSILE = 1u << 16;
constexpr uint32_t MF_DROPPED = 1u << 17;
constexpr uint32_t MF_SHADOW = 1u << 18;
constexpr uint32_t MF_NOBLOOD = 1u << 19;
constexpr uint32_t MF_CORPSE = 1u << 20;
constexpr uint32_t MF_INFLOAT = 1u << 21;
// Belongs to the busy mask of P_RunMobjInline, so an object with this bit goes through
// P_MobjTicBody even when it stands still.
constexpr uint32_t MF_COUNTKILL = 1u << 22;
constexpr uint32_t MF_COUNTITEM = 1u << 23;
// Also in that busy mask, in its low half, because flags is the lower of the two words read
// together.
constexpr uint32_t MF_SKULLFLY = 1u << 24;
// The last single bit below the two-bit colour translation; a flag put at 26 or 27 would overlap
// that number.
constexpr uint32_t MF_NOTDMATCH = 1u << 25;

// flags_ex.
constexpr uint32_t MF_EX_TRANSPARENT = 1u << 0;
constexpr uint32_t MF_EX_WHITELIGHT = 1u << 1;
constexpr uint32_t MF_EX_REDLIGHT = 1u << 2;
constexpr uint32_t MF_EX_GREENLIGHT = 1u << 3;
constexpr uint32_t MF_EX_BLUELIGHT = 1u << 4;
constexpr uint32_t MF_EX_YELLOWLIGHT = 1u << 5;
// P_RunMobjInline reads flags and flags_ex as one 64-bit value, where this bit 6 becomes bit 6 +
// 32 = 38.
constexpr uint32_t MF_EX_FLOATBOB = 1u << 6;
constexpr uint32_t MF_EX_NORADIUSDMG = 1u << 7;
constexpr uint32_t MF_EX_FIRERESIST = 1u << 8;
constexpr uint32_t MF_EX_RANDOMSEESOUND = 1u << 9;
constexpr uint32_t MF_EX_RANDOMPAINSOUND = 1u << 10;
constexpr uint32_t MF_EX_RANDOMATTACKSOUND = 1u << 11;
constexpr uint32_t MF_EX_RANDOMDEATHSOUND = 1u << 12;
constexpr uint32_t MF_EX_RANDOMACTIVESOUND = 1u << 13;
constexpr uint32_t MF_EX_RANDOMCUSTOMSOUND1 = 1u << 14;
constexpr uint32_t MF_EX_RANDOMCUSTOMSOUND2 = 1u << 15;
constexpr uint32_t MF_EX_RANDOMCUSTOMSOUND3 = 1u << 16;
constexpr uint32_t MF_EX_CUSTOMEXPLODE = 1u << 17;
constexpr uint32_t MF_EX_BOSS = 1u << 18;
constexpr uint32_t MF_EX_FLOORHUGGER = 1u << 19;
constexpr uint32_t MF_EX_CEILINGHUGGER = 1u << 20;
constexpr uint32_t MF_EX_SEEKERMISSILE = 1u << 21;
constexpr uint32_t MF_EX_SPAWNFLOAT = 1u << 22;
constexpr uint32_t MF_EX_DONTHURTSPECIES = 1u << 23;
constexpr uint32_t MF_EX_LOWGRAVITY = 1u << 24;
constexpr uint32_t MF_EX_INVULNERABLE = 1u << 25;
constexpr uint32_t MF_EX_RANDOMMELEESOUND = 1u << 26;
constexpr uint32_t MF_EX_DONOTREMOVE = 1u << 27;
constexpr uint32_t MF_EX_GHOST = 1u << 28;
constexpr uint32_t MF_EX_THRUGHOST = 1u << 29;
constexpr uint32_t MF_EX_LOOKALLAROUND = 1u << 30;

// flags2_ex.
constexpr uint32_t MF2_EX_MEDIUMGRAVITY = 1u << 0;
constexpr uint32_t MF2_EX_NOHITFLOOR = 1u << 1;
constexpr uint32_t MF2_EX_GREENBLOOD = 1u << 2;
constexpr uint32_t MF2_EX_BLUEBLOOD = 1u << 3;
constexpr uint32_t MF2_EX_NOTELEPORT = 1u << 4;
constexpr uint32_t MF2_EX_PUSHABLE = 1u << 5;
constexpr uint32_t MF2_EX_CANNOTPUSH = 1u << 6;
constexpr uint32_t MF2_EX_DONTDRAW = 1u << 7;
constexpr uint32_t MF2_EX_INTERACTIVE = 1u << 8;
constexpr uint32_t MF2_EX_DONTINFIGHTMONSTERS = 1u << 9;
constexpr uint32_t MF2_EX_FLOORCLIP = 1u << 10;
constexpr uint32_t MF2_EX_FRIGHTENED = 1u << 11;
constexpr uint32_t MF2_EX_NODAMAGE = 1u << 12;
constexpr uint32_t MF2_EX_ONMOBJ = 1u << 13;
constexpr uint32_t MF2_EX_PASSMOBJ = 1u << 14;
constexpr uint32_t MF2_EX_DONTRUNSCRIPTS = 1u << 15;
constexpr uint32_t MF2_EX_PRECISESPAWNANGLE = 1u << 16;
constexpr uint32_t MF2_EX_CUSTOMDROPITEM = 1u << 17;
constexpr uint32_t MF2_EX_CANTLEAVEFLOORPIC = 1u << 18;
constexpr uint32_t MF2_EX_JUMPDOWN = 1u << 19;
constexpr uint32_t MF2_EX_FULLVOLACTIVE = 1u << 20;
constexpr uint32_t MF2_EX_FULLVOLDEATH = 1u << 21;
constexpr uint32_t MF2_EX_FULLVOLSEE = 1u << 22;
constexpr uint32_t MF2_EX_FULLVOLPAIN = 1u << 23;
constexpr uint32_t MF2_EX_FULLVOLATTACK = 1u << 24;
constexpr uint32_t MF2_EX_DONOTRENDERSHADOW = 1u << 25;
constexpr uint32_t MF2_EX_SEEINVISIBLE = 1u << 26;
constexpr uint32_t MF2_EX_MISSILEHURTSPECIES = 1u << 27;
constexpr uint32_t MF2_EX_FRIEND = 1u << 28;
constexpr uint32_t MF2_EX_JUMPUP = 1u << 29;
constexpr uint32_t MF2_EX_DONTBLOCKPLAYER = 1u << 30;

// flags3_ex.
constexpr uint32_t MF3_EX_FLOORBOUNCE = 1u << 0;
constexpr uint32_t MF3_EX_CEILINGBOUNCE = 1u << 1;
constexpr uint32_t MF3_EX_WALLBOUNCE = 1u << 2;
constexpr uint32_t MF3_EX_NOMAXMOVE = 1u << 3;
constexpr uint32_t MF3_EX_NOCRASH = 1u << 4;
constexpr uint32_t MF3_EX_BLOODIGNOREDAMAGE = 1u << 5;
constexpr uint32_t MF3_EX_FLIPSPRITE = 1u << 6;
constexpr uint32_t MF3_EX_NORENDERINTERPOLATE = 1u << 7;

// flags4_ex.
constexpr uint32_t MF4_EX_ALWAYSFINISHSOUND = 1u << 0;
constexpr uint32_t MF4_EX_NEVERFINISHSOUND = 1u << 1;

// Bits 26 and 27 of flags: the colour translation 0..3.
constexpr uint32_t MF_TRANSLATION = 3u << 26;
// Reading takes (flags & MF_TRANSLATION) >> MF_TRANSSHIFT: with 0x08000000 set the result is 2.
// Writing has to clear both bits first, since putting 1 over 2 with | alone gives 3.
constexpr int32_t MF_TRANSSHIFT = 26;

}  // namespace quarn
