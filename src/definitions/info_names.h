/*
 * Holds constant lists in which a name's position is its value: a bit number for flags, a row
 * number for actions. Code that works on thing flags asks Info_FlagNames for the list and length
 * of one word, as the actor definition parser does to build its flag vocabulary and to write a
 * parent's flags as text. State flags have a list of their own, which that selector does not
 * reach. Since stored words and states hold positions, a new name belongs at the end of its list,
 * together with a raised count; inserting or reordering names changes the meaning of existing
 * data.
 */
#pragma once
// The fixed vocabulary of the definition tables: the names of the flag bits
// (bit n of a word is the n-th name of its list) and the names of the 280
// rows of the action table. The definitions read and write these names in
// DeHackEd text; the data generator reads them to turn the built-in tables
// into C++. Plain constant data, so that both can include it.
#include <cstdint>

namespace quarn {

// The count has to equal the number of names. With too many names the list does not compile; with
// too few the compiler fills the end with null pointers, and a reader such as the flag vocabulary
// would then build a string from null.
inline constexpr int32_t mobjflagnames_count = 32;
// Word 0 uses its full 32 bits. MF_SOLID is entry 1 and so has the value 2, MF_MISSILE is entry 16
// and has the value 0x10000, and MF_TRANSLUCENT is entry 31, the sign bit of the int32_t that
// stores the word. The four unused names keep their places so that the last entry stays on bit 31.
inline constexpr const char* mobjflagnames[mobjflagnames_count] = {
    "MF_SPECIAL", "MF_SOLID", "MF_SHOOTABLE", "MF_NOSECTOR", "MF_NOBLOCKMAP", "MF_AMBUSH", "MF_JUSTHIT",
    "MF_JUSTATTACKED", "MF_SPAWNCEILING", "MF_NOGRAVITY", "MF_DROPOFF", "MF_PICKUP", "MF_NOCLIP", "MF_SLIDE",
    "MF_FLOAT", "MF_TELEPORT", "MF_MISSILE", "MF_DROPPED", "MF_SHADOW", "MF_NOBLOOD", "MF_CORPSE",
    "MF_INFLOAT", "MF_COUNTKILL", "MF_COUNTITEM", "MF_SKULLFLY", "MF_NOTDMATCH", "MF_TRANSLATION",
    "MF_UNUSED1", "MF_UNUSED2", "MF_UNUSED3", "MF_UNUSED4", "MF_TRANSLUCENT",
};

inline constexpr int32_t mobjflagexnames_count = 31;
// Word 1 names bits 0 to 30; bit 31 has no name, so a reader that walks the list by its count does
// not see it. MF_EX_BOSS is entry 18, which makes its value 0x40000.
inline constexpr const char* mobjflagexnames[mobjflagexnames_count] = {
    "MF_EX_TRANSPARENT", "MF_EX_WHITELIGHT", "MF_EX_REDLIGHT", "MF_EX_GREENLIGHT", "MF_EX_BLUELIGHT",
    "MF_EX_YELLOWLIGHT", "MF_EX_FLOATBOB", "MF_EX_NORADIUSDMG", "MF_EX_FIRERESIST", "MF_EX_RANDOMSEESOUND",
    "MF_EX_RANDOMPAINSOUND", "MF_EX_RANDOMATTACKSOUND", "MF_EX_RANDOMDEATHSOUND", "MF_EX_RANDOMACTIVESOUND",
    "MF_EX_RANDOMCUSTOMSOUND1", "MF_EX_RANDOMCUSTOMSOUND2", "MF_EX_RANDOMCUSTOMSOUND3",
    "MF_EX_CUSTOMEXPLODE", "MF_EX_BOSS", "MF_EX_FLOORHUGGER", "MF_EX_CEILINGHUGGER", "MF_EX_SEEKERMISSILE",
    "MF_EX_SPAWNFLOAT", "MF_EX_DONTHURTSPECIES", "MF_EX_LOWGRAVITY", "MF_EX_INVULNERABLE",
    "MF_EX_RANDOMMELEESOUND", "MF_EX_DONOTREMOVE", "MF_EX_GHOST", "MF_EX_THRUGHOST", "MF_EX_LOOKALLAROUND",
};

inline constexpr int32_t mobjflag2exnames_count = 31;
// Word 2, again without a name for bit 31. The actor definition parser refers to some of these by
// their short names, for example PASSMOBJ and NOHITFLOOR as the targets of its alias words and the
// five FULLVOL names as a group, so renaming one here also means changing it there.
inline constexpr const char* mobjflag2exnames[mobjflag2exnames_count] = {
    "MF2_EX_MEDIUMGRAVITY", "MF2_EX_NOHITFLOOR", "MF2_EX_GREENBLOOD", "MF2_EX_BLUEBLOOD",
    "MF2_EX_NOTELEPORT", "MF2_EX_PUSHABLE", "MF2_EX_CANNOTPUSH", "MF2_EX_DONTDRAW", "MF2_EX_INTERACTIVE",
    "MF2_EX_DONTINFIGHTMONSTERS", "MF2_EX_FLOORCLIP", "MF2_EX_FRIGHTENED", "MF2_EX_NODAMAGE",
    "MF2_EX_ONMOBJ", "MF2_EX_PASSMOBJ", "MF2_EX_DONTRUNSCRIPTS", "MF2_EX_PRECISESPAWNANGLE",
    "MF2_EX_CUSTOMDROPITEM", "MF2_EX_CANTLEAVEFLOORPIC", "MF2_EX_JUMPDOWN", "MF2_EX_FULLVOLACTIVE",
    "MF2_EX_FULLVOLDEATH", "MF2_EX_FULLVOLSEE", "MF2_EX_FULLVOLPAIN", "MF2_EX_FULLVOLATTACK",
    "MF2_EX_DONOTRENDERSHADOW", "MF2_EX_SEEINVISIBLE", "MF2_EX_MISSILEHURTSPECIES", "MF2_EX_FRIEND",
    "MF2_EX_JUMPUP", "MF2_EX_DONTBLOCKPLAYER",
};

inline constexpr int32_t mobjflag3exnames_count = 8;
// Word 3 has names for bits 0 to 7, the values 1 to 0x80. A further flag takes entry 8, with the
// value 0x100, and the count rises to 9.
inline constexpr const char* mobjflag3exnames[mobjflag3exnames_count] = {
    "MF3_EX_FLOORBOUNCE", "MF3_EX_CEILINGBOUNCE", "MF3_EX_WALLBOUNCE", "MF3_EX_NOMAXMOVE", "MF3_EX_NOCRASH",
    "MF3_EX_BLOODIGNOREDAMAGE", "MF3_EX_FLIPSPRITE", "MF3_EX_NORENDERINTERPOLATE",
};

inline constexpr int32_t mobjflag4exnames_count = 2;
// Word 4 is the last word the selector below knows. A sixth word would need a case there, and a
// larger NUMFLAGWORDS with its prefix and form rows in the actor definition parser.
inline constexpr const char* mobjflag4exnames[mobjflag4exnames_count] = {
    "MF4_EX_ALWAYSFINISHSOUND", "MF4_EX_NEVERFINISHSOUND",
};

// The names of flag word 0 (the flags) to 4 (the fourth extended word) and
// their count; a word past 4 reads as 4.
inline const char* const* Info_FlagNames(int32_t word, int32_t& count) {
  // The result points to the static list itself and count is set in the same step, so the caller
  // frees nothing and must not index past count. The default case takes negative words as well as
  // those past 4, so a wrong word number is not noticed here.
  switch (word) {
    case 0: count = mobjflagnames_count; return mobjflagnames;
    case 1: count = mobjflagexnames_count; return mobjflagexnames;
    case 2: count = mobjflag2exnames_count; return mobjflag2exnames;
    case 3: count = mobjflag3exnames_count; return mobjflag3exnames;
    default: count = mobjflag4exnames_count; return mobjflag4exnames;
  }
}

inline constexpr int32_t stateflagexnames_count = 8;
// The first six entries match the start of word 1, but from bit 6 on the two words differ: 0x40 is
// MF_EX_STATE_RANDOM_SELECT in a state and MF_EX_FLOATBOB in a thing type. A state's flags
// therefore have to be read with this list. Bit 8 is in use too, as MF_EX_STATE_PARAMSWARNED, so a
// ninth named flag cannot take the next place.
inline constexpr const char* stateflagexnames[stateflagexnames_count] = {
    "MF_EX_TRANSPARENT", "MF_EX_WHITELIGHT", "MF_EX_REDLIGHT", "MF_EX_GREENLIGHT", "MF_EX_BLUELIGHT",
    "MF_EX_YELLOWLIGHT", "MF_EX_STATE_RANDOM_SELECT", "MF_EX_STATE_RANDOM_RANGE",
};

// The action table in row order, as the routines are registered: row 0 names
// no routine; the table keeps the names upper-cased, and the routines' own
// messages put "A_" in front of these forms.
inline constexpr int32_t NUMDEHACTIONS = 280;
// A state stores the row number in its action field: a state that runs Punch holds 5, and 0 stands
// for no routine. Inserting a name in the middle would shift the rows after it, and states filled
// with the old numbers would run other routines.
inline constexpr const char* dehactionnames[NUMDEHACTIONS] = {
    "NULL", "Light0", "WeaponReady", "Lower", "Raise", "Punch", "ReFire", "FirePistol", "Light1",
    "FireShotgun", "Light2", "FireShotgun2", "CheckReload", "OpenShotgun2", "LoadShotgun2", "CloseShotgun2",
    "FireCGun", "GunFlash", "FireMissile", "Saw", "FirePlasma", "BFGSound", "FireBFG", "BFGSpray", "Explode",
    "Pain", "PlayerScream", "Fall", "XScream", "Look", "Chase", "FaceTarget", "PosAttack", "Scream",
    "SPosAttack", "VileChase", "VileStart", "VileTarget", "VileAttack", "StartFire", "Fire", "FireCrackle",
    "Tracer", "SkelWhoosh", "SkelFist", "SkelMissile", "FatRaise", "FatAttack1", "FatAttack2", "FatAttack3",
    "BossDeath", "CPosAttack", "CPosRefire", "TroopAttack", "SargAttack", "HeadAttack", "BruisAttack",
    "SkullAttack", "Metal", "SpidRefire", "BabyMetal", "BspiAttack", "Hoof", "CyberAttack", "PainAttack",
    "PainDie", "KeenDie", "BrainPain", "BrainScream", "BrainDie", "BrainAwake", "BrainSpit", "SpawnSound",
    "SpawnFly", "BrainExplode", "CustomSound1", "CustomSound2", "CustomSound3", "RandomPainSound",
    "RandomSeeSound", "RandomAttackSound", "RandomDeathSound", "RandomActiveSound", "RandomCustomSound1",
    "RandomCustomSound2", "RandomCustomSound3", "RandomCustomSound", "AnnihilatorAttack", "PlaySound",
    "RandomSound", "Stop", "Jump", "CustomMissile", "NoGravity", "Gravity", "NoBlocking", "MeleeAttack",
    "SpawnItem", "SeekerMissile", "CStaffMissileSlither", "SetTranslucent", "Die", "CustomBulletAttack",
    "FadeOut", "FadeIn", "MissileAttack", "AdjustSideSpot", "Countdown", "FastChase", "LowGravity",
    "ThrustZ", "ThrustXY", "Turn", "JumpIfCloser", "JumpIfHealthLower", "ScreamAndUnblock",
    "PlayWeaponSound", "SetInvulnerable", "UnSetInvulnerable", "RandomMeleeSound", "FloatBob", "NoFloatBob",
    "Missile", "NoMissile", "ComboAttack", "BulletAttack", "MediumGravity", "Wander", "FadeOut10",
    "FadeOut20", "FadeOut30", "FadeIn10", "FadeIn20", "FadeIn30", "SpawnItemEx", "RandomMissile",
    "HideThing", "UnHideThing", "SpawnDebris", "Turn5", "Turn10", "SpawnSmokeUp", "SpawnSmokeDown",
    "SpawnSmokeHorz", "SetInteractive", "UnSetInteractive", "SetMonsterInfight", "UnSetMonsterInfight",
    "RemoveSelf", "NoiseAlert", "ConsoleCommand", "SetCustomParam", "AddCustomParam", "SubtractCustomParam",
    "SetTargetCustomParam", "AddTargetCustomParam", "SubtractTargetCustomParam", "JumpIfCustomParam",
    "JumpIfCustomParamLess", "JumpIfCustomParamGreater", "JumpIfTargetCustomParam",
    "JumpIfTargetCustomParamLess", "JumpIfTargetCustomParamGreater", "SetShootable", "UnSetShootable",
    "PlayerMessage", "PlayerFaceMe", "GoTo", "GoToIfCloser", "GoToIfHealthLower", "GoToIfCustomParam",
    "GoToIfCustomParamLess", "GoToIfCustomParamGreater", "GoToIfTargetCustomParam",
    "GoToIfTargetCustomParamLess", "GoToIfTargetCustomParamGreater", "SetFloorClip", "UnSetFloorClip",
    "SetFrightened", "UnSetFrightened", "SetNoDamage", "UnSetNoDamage", "RunScript", "GhostOn", "GhostOff",
    "Blocking", "DoNotRunScripts", "DoRunScripts", "TargetDropItem", "DefaultTargetDropItem", "SetDropItem",
    "SetDefaultDropItem", "GlobalEarthQuake", "JumpIfMapStringEqual", "JumpIfMapStringLess",
    "JumpIfMapStringGreater", "JumpIfMapIntegerEqual", "JumpIfMapIntegerLess", "JumpIfMapIntegerGreater",
    "JumpIfMapFloatEqual", "JumpIfMapFloatLess", "JumpIfMapFloatGreater", "JumpIfWorldStringEqual",
    "JumpIfWorldStringLess", "JumpIfWorldStringGreater", "JumpIfWorldIntegerEqual", "JumpIfWorldIntegerLess",
    "JumpIfWorldIntegerGreater", "JumpIfWorldFloatEqual", "JumpIfWorldFloatLess", "JumpIfWorldFloatGreater",
    "GoToIfMapStringEqual", "GoToIfMapStringLess", "GoToIfMapStringGreater", "GoToIfMapIntegerEqual",
    "GoToIfMapIntegerLess", "GoToIfMapIntegerGreater", "GoToIfMapFloatEqual", "GoToIfMapFloatLess",
    "GoToIfMapFloatGreater", "GoToIfWorldStringEqual", "GoToIfWorldStringLess", "GoToIfWorldStringGreater",
    "GoToIfWorldIntegerEqual", "GoToIfWorldIntegerLess", "GoToIfWorldIntegerGreater",
    "GoToIfWorldFloatEqual", "GoToIfWorldFloatLess", "GoToIfWorldFloatGreater", "SetMapStr", "SetWorldStr",
    "SetMapInt", "SetWorldInt", "SetMapFloat", "SetWorldFloat", "RandomGoto", "ResetHealth", "Recoil",
    "SetSolid", "UnSetSolid", "SetFloat", "UnSetFloat", "SetHealth", "ResetTargetHealth", "SetTargetHealth",
    "ScaleVelocity", "ChangeVelocity", "JumpIf", "MusicChanger", "SetPushFactor", "SetScale", "SetGravity",
    "SetFloorBounce", "UnSetFloorBounce", "SetCeilingBounce", "UnSetCeilingBounce", "SetWallBounce",
    "UnSetWallBounce", "GlowLight", "TraceNearestPlayer", "ChangeFlag", "AmbientSound", "AmbientSoundFV",
    "OverlayClear", "OverlayDrawPatch", "OverlayDrawPatchStretched", "OverlayDrawPixel", "OverlayDrawRect",
    "OverlayDrawLine", "OverlayDrawText", "OverlayDrawLeftText", "OverlayDrawRightText",
    "OverlayDrawCenterText", "PlaySoundFullVolume", "StartRace", "StartYourEngines", "CheckLapRecord",
    "CheckRaceOver", "ExitLevel", "ConsolePlayerMessage",
};

}  // namespace quarn
