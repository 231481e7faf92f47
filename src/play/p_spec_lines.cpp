// The three line dispatchers: crossed, used and shot lines, classic and
// generalised.
#include "base/d_morvel.h"
#include "play/d_player.h"
#include "play/g_game.h"
#include "play/p_ceilng.h"
#include "play/p_doors.h"
#include "play/p_floor.h"
#include "play/p_genlin.h"
#include "play/p_lights.h"
#include "play/p_mobj.h"
#include "play/p_plats.h"
#include "play/p_spec.h"
#include "play/p_switch.h"
#include "play/p_user.h"

namespace quarn {

namespace {

// Gate for behaviour that depends on the game version. It is asked afresh at each use instead of
// being cached, and it decides whether generalised and extended numbers act at all and whether a
// failed action still uses up a line or flips its switch.
bool V116() { return G_GameVersion() >= 116; }

// How the line was reached. GeneralisedLine picks its tag rule and the accepted trigger kinds by
// this value, so one decoder serves all three entry points.
enum trigger_t { TR_CROSS, TR_USE, TR_SHOT };

// ---------------------------------------------------------------------------
// Generalised types
// ---------------------------------------------------------------------------

using genstart_t = bool (*)(line_t*);

// -1 when the line is not generalised; 0 refused or a trigger kind that
// does nothing here; 1 the action ran without success; 2 with success.
int32_t GeneralisedLine(line_t* line, mobj_t* thing, trigger_t how) {
  // The special is widened through uint16_t so that a stored value with its top bit set counts as
  // a large number. A plain signed conversion would turn 0x8000 into -32768, which would fail the
  // range tests below.
  const uint32_t v = static_cast<uint16_t>(line->special);
  // Below version 116 a generalised number also gives -1, so the callers carry on with their own
  // numbered cases instead of stopping here.
  if (v < GenCrusherBase || !V116()) return -1;
  // A null thing counts as a non-player, which puts it under the stricter monster rules below and
  // keeps thing->player from being read in the locked door branch.
  const bool player = thing != nullptr && thing->player != nullptr;
  // The low three bits hold the trigger kind, whatever the family. A special of 0x1236, for
  // example, gives 0x1236 & 7 = 6.
  const int32_t trig = static_cast<int32_t>(v & 7);
  // The two manual kinds can be used without a tag. They matter for use alone: crossing and
  // shooting go by the tag, and neither has a case for these kinds in the switch at the end.
  const bool manual = trig == GT_D1 || trig == GT_DR;
  const bool tag = line->tag != 0;
  // The tag rule of crossing and shooting, and of use (manual passes).
  const bool tagok = how == TR_USE ? (tag || manual) : tag;
  // The branches below choose a start function and decide permission, but nothing moves until both
  // the permission and the trigger kind have been checked.
  genstart_t start = nullptr;
  bool allowed = true;
  // The families are told apart by their lowest number, tested from the highest base down. The
  // order matters: each test has no upper limit, so a lower base tested first would swallow the
  // families above it.
  if (v >= GenFloorBase || v >= GenCeilingBase) {
    start = v >= GenFloorBase ? P_StartGenFloor : P_StartGenCeiling;
    // A non-player needs bit 5 set and bits 10 and 11 clear. Going by the last three hex digits,
    // 0x020 passes, while 0x420 fails on bit 10 and 0x000 fails on bit 5. For a player these bits
    // do not affect permission.
    if (!player) allowed = ((v >> 10) & 3) == 0 && ((v >> 5) & 1) != 0;
    allowed = allowed && tagok;
  } else if (v >= GenDoorBase) {
    start = P_StartGenDoor;
    // Doors keep their monster permission in bit 7, not in bit 5 as the other families open to
    // monsters do. A line flagged ML_SECRET refuses monsters even when that bit is set.
    if (!player) allowed = ((v >> 7) & 1) != 0 && (line->flags & ML_SECRET) == 0;
    allowed = allowed && tagok;
  } else if (v >= GenLockedBase) {
    start = P_StartGenLockedDoor;
    if (!player) return 0;
    // For crossing and shooting the trigger kind is checked ahead of the keys, because the key
    // check sets a message when a key is missing. Without this order, walking over a locked door
    // line meant to be shot could show that message.
    if (how == TR_CROSS && trig != GT_W1 && trig != GT_WR) return 0;
    if (how == TR_SHOT && trig != GT_G1 && trig != GT_GR) return 0;
    if (!P_PlayerHasDoorKeys(line, thing->player)) return 0;
    // Crossing a locked door line needs no tag, unlike the other families that can be crossed. Use
    // and shooting keep the common tag rule.
    allowed = how == TR_CROSS ? true : tagok;
  } else if (v >= GenLiftBase) {
    start = P_StartGenLift;
    if (!player) allowed = ((v >> 5) & 1) != 0;
    // Shooting a lift line is the other exception to the tag rule: it goes ahead with tag 0, while
    // crossing and use still need what tagok says.
    allowed = allowed && (how == TR_SHOT ? true : tagok);
  } else if (v >= GenStairsBase) {
    start = P_StartGenStairs;
    if (!player) allowed = ((v >> 5) & 1) != 0;
    allowed = allowed && tagok;
  } else {
    // Crushers are not started by crossing.
    if (how == TR_CROSS) return 0;
    // Reached by use and shooting alone. A monster needs bit 5, and the common tag rule applies to
    // everyone.
    start = P_StartGenCrusher;
    if (!player) allowed = ((v >> 5) & 1) != 0;
    allowed = allowed && tagok;
  }
  // Refusal gives 0 and not -1. The callers stop on any result of 0 or more, so a refused
  // generalised line does not fall through to the classic numbers.
  if (!allowed) return 0;
  switch (how) {
    case TR_CROSS:
      // A walk-once line gives up its special only after a successful start. If the start fails,
      // for example because nothing could be set moving, the line keeps its number and the next
      // crossing tries again.
      if (trig == GT_W1) {
        if (!start(line)) return 1;
        line->special = 0;
        return 2;
      }
      if (trig == GT_WR) return start(line) ? 2 : 1;
      return 0;
    case TR_USE:
      // Both switch kinds change their texture only after a successful start. The second argument
      // is true for the repeatable kind. The special is not cleared here, unlike in the manual
      // once kind below.
      if (trig == GT_S1 || trig == GT_SR) {
        if (!start(line)) return 1;
        P_ChangeSwitchTexture(line, trig == GT_SR);
        return 2;
      }
      // A manual once line has no switch to change, so its special is cleared directly, and again
      // only on success. The repeatable manual kind below keeps its number whatever the result.
      if (trig == GT_D1) {
        if (!start(line)) return 1;
        line->special = 0;
        return 2;
      }
      if (trig == GT_DR) return start(line) ? 2 : 1;
      return 0;
    // This is the shot case. It follows the switch pattern of use: start first, then change the
    // texture on success, with true for the repeatable kind.
    default:
      if (trig == GT_G1 || trig == GT_GR) {
        if (!start(line)) return 1;
        P_ChangeSwitchTexture(line, trig == GT_GR);
        return 2;
      }
      return 0;
  }
}


// ---------------------------------------------------------------------------
// Classic and extended specials
// ---------------------------------------------------------------------------

// Ceiling kind 1, and floor kind 1 after it.
bool CeilingAndFloor(line_t* line, bool floorOnlyWhenNoCeiling) {
  // With the flag set, a ceiling that starts ends the work and the floor is left alone, so the
  // floor moves only as a fallback. With it clear, both are started.
  const bool c = P_StartCeilingMover(line, CK_RAISETOHIGHEST);
  if (floorOnlyWhenNoCeiling && c) return true;
  // The result is stored before the two are combined. Writing both calls into one || expression
  // would skip the floor whenever the ceiling had started.
  const bool f = P_StartFloorMover(line, FK_LOWERFLOORTOLOWEST);
  return c || f;
}

// The action of a crossed special and whether it is a once kind; false
// from `known` when the number is not crossed.
bool CrossAction(int32_t sp, line_t* line, int32_t side, mobj_t* thing, bool& once, bool& known) {
  // The defaults describe a known once special. Repeatable cases set once to false before they
  // act, and the default case clears known, so the caller can tell an unlisted number from an
  // action that failed.
  known = true;
  once = true;
  const bool player = thing->player != nullptr;
  // Most actions come as a pair, the once number first and the repeatable one after it, with the
  // same call. Numbers 4 and 90 both start a DK_NORMAL door, for instance, but only 4 leaves once
  // true. A new repeatable case must clear once, or the caller may erase the line's special.
  switch (sp) {
    case 4: return P_StartDoor(line, DK_NORMAL);
    case 90: once = false; return P_StartDoor(line, DK_NORMAL);
    case 2: return P_StartDoor(line, DK_OPEN);
    case 86: once = false; return P_StartDoor(line, DK_OPEN);
    case 3: return P_StartDoor(line, DK_CLOSE);
    case 75: once = false; return P_StartDoor(line, DK_CLOSE);
    case 16: return P_StartDoor(line, DK_CLOSE30THENOPEN);
    case 76: once = false; return P_StartDoor(line, DK_CLOSE30THENOPEN);
    case 108: return P_StartDoor(line, DK_BLAZERAISE);
    case 105: once = false; return P_StartDoor(line, DK_BLAZERAISE);
    case 109: return P_StartDoor(line, DK_BLAZEOPEN);
    case 106: once = false; return P_StartDoor(line, DK_BLAZEOPEN);
    case 110: return P_StartDoor(line, DK_BLAZECLOSE);
    case 107: once = false; return P_StartDoor(line, DK_BLAZECLOSE);
    case 19: return P_StartFloorMover(line, FK_LOWERFLOOR);
    case 83: once = false; return P_StartFloorMover(line, FK_LOWERFLOOR);
    case 38: return P_StartFloorMover(line, FK_LOWERFLOORTOLOWEST);
    case 82: once = false; return P_StartFloorMover(line, FK_LOWERFLOORTOLOWEST);
    case 36: return P_StartFloorMover(line, FK_TURBOLOWER);
    case 98: once = false; return P_StartFloorMover(line, FK_TURBOLOWER);
    case 5: return P_StartFloorMover(line, FK_RAISEFLOOR);
    case 91: once = false; return P_StartFloorMover(line, FK_RAISEFLOOR);
    case 119: return P_StartFloorMover(line, FK_RAISEFLOORTONEAREST);
    case 128: once = false; return P_StartFloorMover(line, FK_RAISEFLOORTONEAREST);
    case 219: return P_StartFloorMover(line, FK_LOWERFLOORTONEAREST);
    case 220: once = false; return P_StartFloorMover(line, FK_LOWERFLOORTONEAREST);
    case 30: return P_StartFloorMover(line, FK_RAISETOTEXTURE);
    case 96: once = false; return P_StartFloorMover(line, FK_RAISETOTEXTURE);
    case 37: return P_StartFloorMover(line, FK_LOWERANDCHANGE);
    case 84: once = false; return P_StartFloorMover(line, FK_LOWERANDCHANGE);
    case 58: return P_StartFloorMover(line, FK_RAISEFLOOR24);
    case 92: once = false; return P_StartFloorMover(line, FK_RAISEFLOOR24);
    case 59: return P_StartFloorMover(line, FK_RAISEFLOOR24ANDCHANGE);
    case 93: once = false; return P_StartFloorMover(line, FK_RAISEFLOOR24ANDCHANGE);
    case 56: return P_StartFloorMover(line, FK_RAISEFLOORCRUSH);
    case 94: once = false; return P_StartFloorMover(line, FK_RAISEFLOORCRUSH);
    case 130: return P_StartFloorMover(line, FK_RAISEFLOORTURBO);
    case 129: once = false; return P_StartFloorMover(line, FK_RAISEFLOORTURBO);
    case 142: return P_StartFloorMover(line, FK_RAISEFLOOR512);
    case 147: once = false; return P_StartFloorMover(line, FK_RAISEFLOOR512);
    case 8: return P_BuildStairs(line, 0);
    case 256: once = false; return P_BuildStairs(line, 0);
    case 100: return P_BuildStairs(line, 1);
    case 257: once = false; return P_BuildStairs(line, 1);
    case 146: return P_StartDonut(line);
    case 155: once = false; return P_StartDonut(line);
    case 227: return P_StartElevator(line, 0);
    case 228: once = false; return P_StartElevator(line, 0);
    case 231: return P_StartElevator(line, 1);
    case 232: once = false; return P_StartElevator(line, 1);
    case 235: return P_StartElevator(line, 2);
    case 236: once = false; return P_StartElevator(line, 2);
    case 153: return P_ChangeFloorByModel(line, 0);
    case 154: once = false; return P_ChangeFloorByModel(line, 0);
    case 239: return P_ChangeFloorByModel(line, 1);
    case 240: once = false; return P_ChangeFloorByModel(line, 1);
    case 145: return P_StartCeilingMover(line, CK_LOWERTOFLOOR);
    case 152: once = false; return P_StartCeilingMover(line, CK_LOWERTOFLOOR);
    case 40:
      // Below version 116 both the ceiling and the floor are started and success is reported
      // regardless of their results, so the caller uses the line up. From 116 on only the ceiling
      // is started and its own result counts.
      if (!V116()) {
        P_StartCeilingMover(line, CK_RAISETOHIGHEST);
        P_StartFloorMover(line, FK_LOWERFLOORTOLOWEST);
        return true;
      }
      return P_StartCeilingMover(line, CK_RAISETOHIGHEST);
    // Both movers are started here, and success means that at least one of them began.
    case 151: once = false; return CeilingAndFloor(line, false);
    case 199: return P_StartCeilingMover(line, CK_LOWERTOLOWEST);
    case 201: once = false; return P_StartCeilingMover(line, CK_LOWERTOLOWEST);
    case 200: return P_StartCeilingMover(line, CK_LOWERTOMAXFLOOR);
    case 202: once = false; return P_StartCeilingMover(line, CK_LOWERTOMAXFLOOR);
    case 44: return P_StartCeilingMover(line, CK_LOWERANDCRUSH);
    case 72: once = false; return P_StartCeilingMover(line, CK_LOWERANDCRUSH);
    case 25: return P_StartCeilingMover(line, CK_CRUSHANDRAISE);
    case 73: once = false; return P_StartCeilingMover(line, CK_CRUSHANDRAISE);
    case 6: return P_StartCeilingMover(line, CK_FASTCRUSHANDRAISE);
    case 77: once = false; return P_StartCeilingMover(line, CK_FASTCRUSHANDRAISE);
    case 141: return P_StartCeilingMover(line, CK_SILENTCRUSHANDRAISE);
    case 150: once = false; return P_StartCeilingMover(line, CK_SILENTCRUSHANDRAISE);
    case 57: return P_StopCrushers(line);
    case 74: once = false; return P_StopCrushers(line);
    case 53: return P_StartPlatform(line, PK_PERPETUALRAISE, 0);
    case 87: once = false; return P_StartPlatform(line, PK_PERPETUALRAISE, 0);
    case 10: return P_StartPlatform(line, PK_DOWNWAITUPSTAY, 0);
    case 88: once = false; return P_StartPlatform(line, PK_DOWNWAITUPSTAY, 0);
    case 143: return P_StartPlatform(line, PK_RAISEANDCHANGE, 24);
    case 148: once = false; return P_StartPlatform(line, PK_RAISEANDCHANGE, 24);
    case 144: return P_StartPlatform(line, PK_RAISEANDCHANGE, 32);
    case 149: once = false; return P_StartPlatform(line, PK_RAISEANDCHANGE, 32);
    case 22: return P_StartPlatform(line, PK_RAISETONEARESTANDCHANGE, 0);
    case 95: once = false; return P_StartPlatform(line, PK_RAISETONEARESTANDCHANGE, 0);
    case 121: return P_StartPlatform(line, PK_BLAZEDWUS, 0);
    case 120: once = false; return P_StartPlatform(line, PK_BLAZEDWUS, 0);
    // This action has a repeatable number only among the crossed specials, so it has no partner
    // above it.
    case 212: once = false; return P_StartPlatform(line, PK_TOGGLEUPDN, 0);
    case 54: return P_StopPlatforms(line);
    case 89: once = false; return P_StopPlatforms(line);
    case 12: return P_SetTaggedLights(line, 0);
    case 80: once = false; return P_SetTaggedLights(line, 0);
    case 13: return P_SetTaggedLights(line, 255);
    case 81: once = false; return P_SetTaggedLights(line, 255);
    case 35: return P_SetTaggedLights(line, 35);
    case 79: once = false; return P_SetTaggedLights(line, 35);
    case 17: return P_StartTaggedStrobes(line);
    case 156: once = false; return P_StartTaggedStrobes(line);
    case 104: return P_DimTaggedLights(line);
    case 157: once = false; return P_DimTaggedLights(line);
    case 39: return EV_Teleport(line, side, thing) != 0;
    case 97: once = false; return EV_Teleport(line, side, thing) != 0;
    // The player test stands before the call, so a player who crosses is not teleported and the
    // result is false. The same guard is on 126 and on 264 to 269, which are for non-players
    // alone.
    case 125: return !player && EV_Teleport(line, side, thing) != 0;
    case 126: once = false; return !player && EV_Teleport(line, side, thing) != 0;
    case 207: return EV_SilentTeleport(line, side, thing) != 0;
    case 208: once = false; return EV_SilentTeleport(line, side, thing) != 0;
    case 268: return !player && EV_SilentTeleport(line, side, thing) != 0;
    case 269: once = false; return !player && EV_SilentTeleport(line, side, thing) != 0;
    case 243: return EV_SilentLineTeleport(line, side, thing, false) != 0;
    case 244: once = false; return EV_SilentLineTeleport(line, side, thing, false) != 0;
    case 262: return EV_SilentLineTeleport(line, side, thing, true) != 0;
    case 263: once = false; return EV_SilentLineTeleport(line, side, thing, true) != 0;
    case 266: return !player && EV_SilentLineTeleport(line, side, thing, false) != 0;
    case 267: once = false; return !player && EV_SilentLineTeleport(line, side, thing, false) != 0;
    case 264: return !player && EV_SilentLineTeleport(line, side, thing, true) != 0;
    case 265: once = false; return !player && EV_SilentLineTeleport(line, side, thing, true) != 0;
    case 52:
      // Clearing once leaves the special on the line after the exit has been requested. The secret
      // exit below does the same.
      once = false;
      G_ExitLevel();
      return true;
    case 124:
      once = false;
      G_ExitLevelSecret();
      return true;
    default:
      known = false;
      return false;
  }
}

// The classic and extended numbers that a thing without a player may trigger by crossing: one
// door, two platforms and the teleports. The door is once only: 4 is listed, but its repeatable
// partner 90 is not. Generalised lines do not come here, as they carry their own permission bits.
bool MonsterMayCross(int32_t sp) {
  switch (sp) {
    case 4: case 10: case 39: case 88: case 97: case 125: case 126: case 207: case 208: case 243: case 244:
      return true;
    default:
      // The range holds the remaining silent teleports. It lets players' numbers such as 262
      // through as well as the monster-only ones, since CrossAction makes that distinction itself.
      return sp >= 262 && sp <= 269;
  }
}

// Matches type 16 and the whole range 31 to 35, both ends included, so the types between the two
// named ones count too. Renumbering the thing types would change what is matched. A thing with a
// player is exempt whatever its type.
bool IgnoredMissile(const mobj_t* thing) {
  if (thing->player != nullptr) return false;
  return thing->type == MTN_BRUISERSHOT || (thing->type >= MTN_TROOPSHOT && thing->type <= MTN_BFG);
}

// How a switch line changes: on success, or always.
enum switchrule_t { SW_ONSUCCESS, SW_ALWAYS, SW_NONE };

// The action of a used special. `reuse` tells S1 (false) from SR (true);
// manual specials do not change a switch.
bool UseAction(int32_t sp, line_t* line, mobj_t* thing, bool& known, bool& reuse, switchrule_t& rule) {
  // The defaults describe a known single-use switch that changes on success. Each case below
  // states only how it differs, and must do so before it returns.
  known = true;
  reuse = false;
  rule = SW_ONSUCCESS;
  // Marks the switch as repeatable. It is called ahead of the action in each such case, since the
  // return follows at once.
  auto sr = [&]() { reuse = true; };
  switch (sp) {
    // Manual doors act on the sector behind the line.
    case 1: case 26: case 27: case 28: case 31: case 32: case 33: case 34: case 117: case 118:
      // The result of P_ManualDoor is not passed on. The fixed true and SW_NONE together leave the
      // line's texture alone whatever the door did.
      rule = SW_NONE;
      P_ManualDoor(line, thing);
      return true;
    case 29: return P_StartDoor(line, DK_NORMAL);
    case 63: sr(); return P_StartDoor(line, DK_NORMAL);
    case 103: return P_StartDoor(line, DK_OPEN);
    case 61: sr(); return P_StartDoor(line, DK_OPEN);
    case 50: return P_StartDoor(line, DK_CLOSE);
    case 42: sr(); return P_StartDoor(line, DK_CLOSE);
    case 175: return P_StartDoor(line, DK_CLOSE30THENOPEN);
    case 196: sr(); return P_StartDoor(line, DK_CLOSE30THENOPEN);
    case 111: return P_StartDoor(line, DK_BLAZERAISE);
    case 114: sr(); return P_StartDoor(line, DK_BLAZERAISE);
    case 112: return P_StartDoor(line, DK_BLAZEOPEN);
    case 115: sr(); return P_StartDoor(line, DK_BLAZEOPEN);
    // Locked doors also receive the thing that used the line, which P_StartDoor does not need.
    // Three numbers share each call, so what sets them apart has to be read from the line itself.
    case 133: case 135: case 137: return P_LockedDoor(line, DK_BLAZEOPEN, thing);
    case 99: case 134: case 136: sr(); return P_LockedDoor(line, DK_BLAZEOPEN, thing);
    case 113: return P_StartDoor(line, DK_BLAZECLOSE);
    case 116: sr(); return P_StartDoor(line, DK_BLAZECLOSE);
    case 102: return P_StartFloorMover(line, FK_LOWERFLOOR);
    case 45: sr(); return P_StartFloorMover(line, FK_LOWERFLOOR);
    case 23: return P_StartFloorMover(line, FK_LOWERFLOORTOLOWEST);
    case 60: sr(); return P_StartFloorMover(line, FK_LOWERFLOORTOLOWEST);
    case 71: return P_StartFloorMover(line, FK_TURBOLOWER);
    case 70: sr(); return P_StartFloorMover(line, FK_TURBOLOWER);
    case 101: return P_StartFloorMover(line, FK_RAISEFLOOR);
    case 64: sr(); return P_StartFloorMover(line, FK_RAISEFLOOR);
    case 18: return P_StartFloorMover(line, FK_RAISEFLOORTONEAREST);
    case 69: sr(); return P_StartFloorMover(line, FK_RAISEFLOORTONEAREST);
    case 221: return P_StartFloorMover(line, FK_LOWERFLOORTONEAREST);
    case 222: sr(); return P_StartFloorMover(line, FK_LOWERFLOORTONEAREST);
    case 158: case 176: return P_StartFloorMover(line, FK_RAISETOTEXTURE);
    case 159: return P_StartFloorMover(line, FK_LOWERANDCHANGE);
    case 177: sr(); return P_StartFloorMover(line, FK_LOWERANDCHANGE);
    case 161: return P_StartFloorMover(line, FK_RAISEFLOOR24);
    case 180: sr(); return P_StartFloorMover(line, FK_RAISEFLOOR24);
    case 160: return P_StartFloorMover(line, FK_RAISEFLOOR24ANDCHANGE);
    case 179: sr(); return P_StartFloorMover(line, FK_RAISEFLOOR24ANDCHANGE);
    case 55: return P_StartFloorMover(line, FK_RAISEFLOORCRUSH);
    case 65: sr(); return P_StartFloorMover(line, FK_RAISEFLOORCRUSH);
    case 131: return P_StartFloorMover(line, FK_RAISEFLOORTURBO);
    case 132: sr(); return P_StartFloorMover(line, FK_RAISEFLOORTURBO);
    case 140: return P_StartFloorMover(line, FK_RAISEFLOOR512);
    case 178: sr(); return P_StartFloorMover(line, FK_RAISEFLOOR512);
    case 7: return P_BuildStairs(line, 0);
    case 258: sr(); return P_BuildStairs(line, 0);
    case 127: return P_BuildStairs(line, 1);
    case 259: sr(); return P_BuildStairs(line, 1);
    case 9: return P_StartDonut(line);
    case 191: sr(); return P_StartDonut(line);
    case 229: return P_StartElevator(line, 0);
    case 230: sr(); return P_StartElevator(line, 0);
    case 233: return P_StartElevator(line, 1);
    case 234: sr(); return P_StartElevator(line, 1);
    case 237: return P_StartElevator(line, 2);
    case 238: sr(); return P_StartElevator(line, 2);
    case 189: return P_ChangeFloorByModel(line, 0);
    case 190: sr(); return P_ChangeFloorByModel(line, 0);
    case 241: return P_ChangeFloorByModel(line, 1);
    case 78: sr(); return P_ChangeFloorByModel(line, 1);
    case 41: return P_StartCeilingMover(line, CK_LOWERTOFLOOR);
    case 43: sr(); return P_StartCeilingMover(line, CK_LOWERTOFLOOR);
    // Unlike the crossed number 151, the used pair passes true, so the floor moves only if the
    // ceiling could not be started.
    case 166: return CeilingAndFloor(line, true);
    case 186: sr(); return CeilingAndFloor(line, true);
    case 203: return P_StartCeilingMover(line, CK_LOWERTOLOWEST);
    case 205: sr(); return P_StartCeilingMover(line, CK_LOWERTOLOWEST);
    case 204: return P_StartCeilingMover(line, CK_LOWERTOMAXFLOOR);
    case 206: sr(); return P_StartCeilingMover(line, CK_LOWERTOMAXFLOOR);
    case 167: return P_StartCeilingMover(line, CK_LOWERANDCRUSH);
    case 187: sr(); return P_StartCeilingMover(line, CK_LOWERANDCRUSH);
    case 49: return P_StartCeilingMover(line, CK_CRUSHANDRAISE);
    case 184: sr(); return P_StartCeilingMover(line, CK_CRUSHANDRAISE);
    case 164: return P_StartCeilingMover(line, CK_FASTCRUSHANDRAISE);
    case 183: sr(); return P_StartCeilingMover(line, CK_FASTCRUSHANDRAISE);
    case 165: return P_StartCeilingMover(line, CK_SILENTCRUSHANDRAISE);
    case 185: sr(); return P_StartCeilingMover(line, CK_SILENTCRUSHANDRAISE);
    case 168: return P_StopCrushers(line);
    case 188: sr(); return P_StopCrushers(line);
    case 162: return P_StartPlatform(line, PK_PERPETUALRAISE, 0);
    // The first of the cases whose switch changes even when the action reports failure. The stop,
    // light and strobe cases further down follow the same rule.
    case 181: sr(); rule = SW_ALWAYS; return P_StartPlatform(line, PK_PERPETUALRAISE, 0);
    case 21: return P_StartPlatform(line, PK_DOWNWAITUPSTAY, 0);
    case 62: sr(); return P_StartPlatform(line, PK_DOWNWAITUPSTAY, 1);
    case 15: return P_StartPlatform(line, PK_RAISEANDCHANGE, 24);
    case 66: sr(); return P_StartPlatform(line, PK_RAISEANDCHANGE, 24);
    case 14: return P_StartPlatform(line, PK_RAISEANDCHANGE, 32);
    case 67: sr(); return P_StartPlatform(line, PK_RAISEANDCHANGE, 32);
    case 20: return P_StartPlatform(line, PK_RAISETONEARESTANDCHANGE, 0);
    case 68: sr(); return P_StartPlatform(line, PK_RAISETONEARESTANDCHANGE, 0);
    case 122: return P_StartPlatform(line, PK_BLAZEDWUS, 0);
    case 123: sr(); return P_StartPlatform(line, PK_BLAZEDWUS, 0);
    case 211: sr(); return P_StartPlatform(line, PK_TOGGLEUPDN, 0);
    case 163: rule = SW_ALWAYS; return P_StopPlatforms(line);
    case 182: sr(); rule = SW_ALWAYS; return P_StopPlatforms(line);
    case 169: rule = SW_ALWAYS; return P_SetTaggedLights(line, 0);
    case 192: sr(); rule = SW_ALWAYS; return P_SetTaggedLights(line, 0);
    case 171: rule = SW_ALWAYS; return P_SetTaggedLights(line, 255);
    case 138: sr(); rule = SW_ALWAYS; return P_SetTaggedLights(line, 255);
    case 170: rule = SW_ALWAYS; return P_SetTaggedLights(line, 35);
    case 139: sr(); rule = SW_ALWAYS; return P_SetTaggedLights(line, 35);
    case 172: rule = SW_ALWAYS; return P_StartTaggedStrobes(line);
    case 193: sr(); rule = SW_ALWAYS; return P_StartTaggedStrobes(line);
    case 173: rule = SW_ALWAYS; return P_DimTaggedLights(line);
    case 194: sr(); rule = SW_ALWAYS; return P_DimTaggedLights(line);
    // Side 0 is passed as a constant because P_TriggerUsedLine turns away use from the back for
    // these numbers.
    case 174: return EV_Teleport(line, 0, thing) != 0;
    case 195: sr(); return EV_Teleport(line, 0, thing) != 0;
    case 209: return EV_SilentTeleport(line, 0, thing) != 0;
    case 210: sr(); return EV_SilentTeleport(line, 0, thing) != 0;
    case 11:
      // The switch changes before the level ends.
      rule = SW_NONE;
      // The texture is changed here and not by the caller, which would do it only after the exit
      // had been requested. SW_NONE keeps the caller from changing it a second time.
      P_ChangeSwitchTexture(line, false);
      G_ExitLevel();
      return true;
    case 51:
      rule = SW_NONE;
      P_ChangeSwitchTexture(line, false);
      G_ExitLevelSecret();
      return true;
    default:
      known = false;
      return false;
  }
}

// Extended numbers begin at 142, with 78 as the one exception below that limit. Testing the limit
// alone would let 78 act below version 116.
bool ExtendedUse(int32_t sp) { return sp >= 142 || sp == 78; }

}  // namespace

// Missiles are dropped before the generalised check, so they trigger neither kind of line. The
// generalised decoder comes next because it applies its own monster and tag rules; the checks
// after it are for classic and extended numbers only.
void P_TriggerCrossedLine(int32_t linenum, int32_t side, mobj_t* thing) {
  if (thing == nullptr || linenum < 0 || linenum >= numlines) return;
  line_t* line = &lines[linenum];
  if (IgnoredMissile(thing)) return;
  if (GeneralisedLine(line, thing, TR_CROSS) >= 0) return;
  const int32_t sp = static_cast<uint16_t>(line->special);
  if (thing->player == nullptr && !MonsterMayCross(sp)) return;
  if (!P_LineTagAllowsAction(line)) return;
  const bool extended = sp >= 142;
  if (extended && !V116()) return;
  bool once = false;
  bool known = false;
  const bool ok = CrossAction(sp, line, side, thing, once, known);
  // Unlisted numbers and repeatable specials leave the line as it is. What follows decides only
  // whether a once line is used up.
  if (!known || !once) return;
  if (sp == 40 && !V116()) {
    line->special = 0;
    return;
  }
  // From version 116 on a once line is used up only by success. Below it, a classic number is
  // cleared even when nothing started: special 2 whose door fails to open becomes 0 there, but
  // stays 2 from 116 on and can be crossed again.
  if (ok || (!extended && !V116())) line->special = 0;
}

// The result says whether the use was accepted, not whether something moved. Several paths below
// give true without any action, so callers must not read it as success.
bool P_TriggerUsedLine(mobj_t* thing, line_t* line, int32_t side) {
  if (thing == nullptr || line == nullptr) return false;
  // Use from the back is refused for all numbers but 124.
  if (side != 0 && line->special != 124) return false;
  const int32_t gen = GeneralisedLine(line, thing, TR_USE);
  // True for the four use triggers that ran, successful or not.
  if (gen >= 0) return gen > 0;
  const int32_t sp = static_cast<uint16_t>(line->special);
  if (thing->player == nullptr) {
    // A non-player cannot use a line flagged secret. Otherwise it is limited to four manual doors
    // (1, 32, 33, 34) and four teleports (174, 195, 209, 210).
    if ((line->flags & ML_SECRET) != 0) return false;
    switch (sp) {
      case 1: case 32: case 33: case 34: case 174: case 195: case 209: case 210: break;
      default: return false;
    }
  }
  if (!P_LineTagAllowsAction(line)) return false;
  // Below version 116 an extended number does nothing, but the use still counts as accepted. An
  // unlisted number gets the same answer further down.
  if (ExtendedUse(sp) && !V116()) return true;
  bool known = false;
  bool reuse = false;
  switchrule_t rule = SW_ONSUCCESS;
  const bool ok = UseAction(sp, line, thing, known, reuse, rule);
  if (!known) return true;
  // Changes the switch once the action has run. Special 29 changes it only if a door started,
  // while 163 changes it even when no platform was stopped. Manual doors and exits set SW_NONE and
  // are left out.
  if (rule == SW_ALWAYS || (rule == SW_ONSUCCESS && ok)) P_ChangeSwitchTexture(line, reuse);
  return true;
}

// Shot lines have few classic numbers, so the actions stand here directly instead of in a helper.
// Generalised lines are settled first, and among the rest a non-player can trigger 46 alone.
void P_TriggerShotLine(mobj_t* thing, line_t* line) {
  if (thing == nullptr || line == nullptr) return;
  if (GeneralisedLine(line, thing, TR_SHOT) >= 0) return;
  const int32_t sp = static_cast<uint16_t>(line->special);
  if (thing->player == nullptr && sp != 46) return;
  if (!P_LineTagAllowsAction(line)) return;
  switch (sp) {
    case 24:
      // The start call stands left of the ||, so it runs in all versions. Below version 116 the
      // switch then changes even if no floor moved; from 116 on it needs success. Special 47 works
      // the same way with a platform.
      if (P_StartFloorMover(line, FK_RAISEFLOOR) || !V116()) P_ChangeSwitchTexture(line, false);
      break;
    case 46:
      // The door's result is ignored: the switch changes on each accepted shot, and as a
      // repeatable one.
      P_StartDoor(line, DK_OPEN);
      P_ChangeSwitchTexture(line, true);
      break;
    case 47:
      if (P_StartPlatform(line, PK_RAISETONEARESTANDCHANGE, 0) || !V116()) P_ChangeSwitchTexture(line, false);
      break;
    case 197:
      // The two shot exits act from version 116 on. As with the used exits, the switch is changed
      // before the level end is requested.
      if (!V116()) break;
      P_ChangeSwitchTexture(line, false);
      G_ExitLevel();
      break;
    case 198:
      if (!V116()) break;
      P_ChangeSwitchTexture(line, false);
      G_ExitLevelSecret();
      break;
    default:
      break;
  }
}

}  // namespace quarn
