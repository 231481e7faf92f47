/*
 * Draws the level between two game tics by writing blended values into the live variables and
 * later putting the recorded ones back. A recording starts with R_BeginInterpolationRecord and
 * then adds items and things, each of which moves its latest value to the previous one before
 * reading the live variable. R_ApplyInterpolation works out how far into the tic the clock is and
 * blends; R_UndoInterpolation restores. The undo has to run before the next recording, or blended
 * values would be read as real ones. Large passes are shared out over four worker jobs that call
 * the same range functions as a single pass.
 */
#include "opengl/r_intrpl.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

#include "base/c_cmds.h"
#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/m_defs.h"
#include "base/mt_utils.h"
#include "play/p_mobj.h"

namespace quarn {

int32_t interpolationticstart = 0;
int32_t interpolationfraction = 0;

std::vector<interpolationitem_t> interpolationitems;
int32_t numinterpolationitems = 0;
std::vector<mobj_t*> interpolationthings;
int32_t numinterpolationthings = 0;
int32_t interpolationlasttic = 0;
int32_t interpolationskip = -1;
int32_t interpolationduration = 0;

namespace {

constexpr int32_t ITEMGROWTH = 256;

// The things of the recording before the latest one: a thing is blended
// only from a place recorded in the tic just before, never from an older
// one it kept while it was not drawn.
std::unordered_set<const mobj_t*> previousthings;

// The kind must match the variable's real width, as it alone decides how many bytes are read;
// II_INT, II_FIXED and II_ANGLE share the 32-bit default.
int32_t ReadItem(const void* address, uint8_t kind) {
  switch (kind) {
    case II_SMALLINT:
      return *static_cast<const int16_t*>(address);
    case II_BYTEANGLE:
      return *static_cast<const uint8_t*>(address);
    default:
      return *static_cast<const int32_t*>(address);
  }
}

void WriteItem(void* address, uint8_t kind, int32_t value) {
  switch (kind) {
    case II_SMALLINT:
      *static_cast<int16_t*>(address) = static_cast<int16_t>(value);
      break;
    case II_BYTEANGLE:
      *static_cast<uint8_t*>(address) = static_cast<uint8_t>(value);
      break;
    default:
      *static_cast<int32_t*>(address) = value;
      break;
  }
}

// old + round((new - old) / 65536 x fraction), halves to even, wrapping to
// 32 bits as the variable does.
int32_t Blend(int32_t oldvalue, int32_t newvalue, int32_t fraction) {
  // The difference of two int32 values can need 33 bits, so it is taken in 64 bits first.
  const double delta = static_cast<double>(static_cast<int64_t>(newvalue) - oldvalue);
  // From 100 to 201 at fraction 32768 the step is 50.5, which rounds to the even 50 and gives 150.
  const int64_t step = static_cast<int64_t>(std::nearbyint(delta / 65536.0 * fraction));
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(oldvalue) + step));
}

angle_t BlendAngle(angle_t oldangle, angle_t newangle, int32_t fraction) {
  if (oldangle == newangle) return oldangle;
  // One angle in the first quarter turn and the other in the last: the way across zero is then
  // shorter than half a turn, while plain blending would sweep round the far side.
  const bool crossing = (oldangle < 0x40000000u && newangle > 0xC0000000u) ||
                        (newangle < 0x40000000u && oldangle > 0xC0000000u);
  if (crossing) {
    long double a = static_cast<long double>(oldangle) / 4294967295.0L;
    long double b = static_cast<long double>(newangle) / 4294967295.0L;
    // The smaller angle gets a whole turn added, so both ends lie on one line. From 0xF0000000 to
    // 0x10000000 at fraction 49152 this runs from 0.9375 towards 1.0625, reaches 1.03125 and wraps
    // to 0.03125, about 0x08000000.
    if (newangle < oldangle)
      b += 1;
    else
      a += 1;
    long double e = a + (b - a) / 65536.0L * fraction;
    if (e > 1) e -= 1;
    return static_cast<angle_t>(static_cast<uint64_t>(std::nearbyintl(e * 4294967295.0L)) & 0xFFFFFFFFu);
  }
  // Angles are unsigned, so the smaller is taken from the larger and the step then added or
  // subtracted; a negative difference would wrap to a huge one.
  if (newangle < oldangle) {
    const int64_t step =
        static_cast<int64_t>(std::nearbyint(static_cast<double>(oldangle - newangle) / 65536.0 * fraction));
    return static_cast<angle_t>(oldangle - static_cast<uint32_t>(step));
  }
  const int64_t step =
      static_cast<int64_t>(std::nearbyint(static_cast<double>(newangle - oldangle) / 65536.0 * fraction));
  return static_cast<angle_t>(oldangle + static_cast<uint32_t>(step));
}

// Only the live fields are written. The previous and latest places stay as recorded, so several
// frames of one tic can each blend afresh.
void ApplyThing(mobj_t* mo, int32_t fraction) {
  mo->x = Blend(mo->prevx, mo->nextx, fraction);
  mo->y = Blend(mo->prevy, mo->nexty, fraction);
  mo->z = Blend(mo->prevz, mo->nextz, fraction);
  mo->angle = BlendAngle(mo->prevangle, mo->nextangle, fraction);
  for (int32_t w = 0; w < 4; ++w)
    mo->wheelturn[w] = mo->wheelprev[w] == mo->wheelnext[w]
                           ? mo->wheelprev[w]
                           : mo->wheelprev[w] + (mo->wheelnext[w] - mo->wheelprev[w]) / 65536.0 * fraction;
  mo->steer = mo->steerprev == mo->steernext ? mo->steerprev : Blend(mo->steerprev, mo->steernext, fraction);
  mo->drift = mo->driftprev == mo->driftnext ? mo->driftprev : Blend(mo->driftprev, mo->driftnext, fraction);
}

void UndoThing(mobj_t* mo) {
  mo->x = mo->nextx;
  mo->y = mo->nexty;
  mo->z = mo->nextz;
  mo->angle = mo->nextangle;
  for (int32_t w = 0; w < 4; ++w) mo->wheelturn[w] = mo->wheelnext[w];
  mo->steer = mo->steernext;
  mo->drift = mo->driftnext;
}

// One of the four jobs of a split pass.
struct intrpljob_t {
  // Both ends are included; a first above last is an empty range, as in the job that handles only
  // the things.
  int32_t first;
  int32_t last;
  bool things;
  bool undo;
  int32_t fraction;
};

int32_t RunJob(void* parameter) {
  const intrpljob_t& j = *static_cast<const intrpljob_t*>(parameter);
  if (j.undo)
    R_UndoInterpolationRange(j.first, j.last, j.things);
  else
    R_ApplyInterpolationRange(j.first, j.last, j.things, j.fraction);
  return 0;
}

// The three item ranges and the things, as four jobs on the worker pool.
void RunSplit(bool undo, int32_t fraction) {
  const int32_t n = numinterpolationitems;
  // With 4096 items third is 1365, and the ranges are 0..1365, 1366..2730 and 2731..4095: no gap
  // and no overlap, so no slot is handled by two jobs.
  const int32_t third = n / 3;
  // (Without items the first range is empty too.)
  intrpljob_t jobs[4] = {{0, std::min(third, n - 1), false, undo, fraction},
                         {third + 1, 2 * third, false, undo, fraction},
                         {2 * third + 1, n - 1, false, undo, fraction},
                         {0, -1, true, undo, fraction}};
  // The jobs are handed over by pointer to locals, which are valid only until RunSplit returns.
  const mtjob_t mt[4] = {{RunJob, &jobs[0]}, {RunJob, &jobs[1]}, {RunJob, &jobs[2]}, {RunJob, &jobs[3]}};
  MT_ExecuteFixed4(mt);
}

const char* BoolText(bool b) { return b ? "TRUE" : "FALSE"; }

void SettingCommand(const char* name, bool& setting, const std::string& word) {
  if (!word.empty()) {
    const bool value = C_BoolEval(word, setting);
    if (value != setting) {
      setting = value;
      // A changed setting holds blending off until the counter has gone from 1 through 0 to -1,
      // two calls of R_InterpolationTicker.
      R_SkipInterpolation(1);
    }
  }
  PrintFormatted("Current setting: %s = %s.\r\n", name, BoolText(setting));
}

void CmdInterpolate(const std::string& p1, const std::string&) { SettingCommand("interpolate", interpolate, p1); }
void CmdInterpolateOnCapped(const std::string& p1, const std::string&) {
  SettingCommand("interpolateoncapped", interpolateoncapped, p1);
}

}  // namespace

int32_t R_InterpolateValue(uint8_t kind, int32_t oldvalue, int32_t newvalue, int32_t fraction) {
  switch (kind) {
    case II_INT:
    case II_SMALLINT:
      return oldvalue == newvalue ? oldvalue : Blend(oldvalue, newvalue, fraction);
    case II_FIXED: {
      if (oldvalue == newvalue) return oldvalue;
      // A change of exactly 8.0 (0x80000) is still blended. A move from 0 to 0x90000 gives 0 below
      // fraction 0x8000 and 0x90000 from there on.
      const int64_t delta = static_cast<int64_t>(newvalue) - oldvalue;
      // A jump (a lift, a teleporting plane) is not blended: it happens
      // at half the tic.
      if (delta > 0x80000 || delta < -0x80000) return fraction < 0x8000 ? oldvalue : newvalue;
      return Blend(oldvalue, newvalue, fraction);
    }
    case II_BYTEANGLE:
      // Zero at either end is never blended: the new value shows at once.
      if (oldvalue == newvalue || oldvalue == 0 || newvalue == 0) return newvalue;
      // A step across the wrap shows 0 for the whole tic. Blending 250 to 5 as plain numbers would
      // pass through 128 at half the tic, facing the opposite way.
      if ((newvalue > 247 && oldvalue < 8) || (newvalue < 8 && oldvalue > 247)) return 0;
      return oldvalue + static_cast<int32_t>(static_cast<int64_t>(newvalue - oldvalue) * fraction / 65536);
    case II_ANGLE:
      return static_cast<int32_t>(
          BlendAngle(static_cast<angle_t>(oldvalue), static_cast<angle_t>(newvalue), fraction));
    default:
      return newvalue;
  }
}

void R_InitInterpolations() {
  // Emptying the list also drops the addresses held in the slots. The first variable put in a slot
  // then finds a null previous address and is blended only from the second recording on.
  interpolationitems.clear();
  numinterpolationitems = 0;
  interpolationthings.clear();
  numinterpolationthings = 0;
  previousthings.clear();
  C_AddCmd("interpolate, interpolation, setinterpolation, r_interpolate", CmdInterpolate);
  C_AddCmd("interpolateoncapped, r_interpolateoncapped", CmdInterpolateOnCapped);
}

// After this an undo has nothing to write back, so blended values still in the level would stay
// there.
void R_ShutDownInterpolation() {
  interpolationitems.clear();
  interpolationitems.shrink_to_fit();
  numinterpolationitems = 0;
  interpolationthings.clear();
  interpolationthings.shrink_to_fit();
  numinterpolationthings = 0;
  previousthings.clear();
}

void R_BeginInterpolationRecord() {
  previousthings.clear();
  // Must run before the counts are reset, as they bound the loop. The pointers are only compared
  // later, never followed, so a thing freed since then does no harm in the set.
  for (int32_t i = 0; i < numinterpolationthings; ++i) previousthings.insert(interpolationthings[static_cast<size_t>(i)]);
  // Only the counts drop to 0. The slots keep their contents, from which R_AddInterpolationItem
  // takes the old value and address.
  numinterpolationitems = 0;
  numinterpolationthings = 0;
}

void R_AddInterpolationItem(void* address, uint8_t kind) {
  if (numinterpolationitems == static_cast<int32_t>(interpolationitems.size()))
    interpolationitems.resize(interpolationitems.size() + ITEMGROWTH);
  // Taken after the resize, which may move the slots and would leave an earlier reference
  // dangling.
  interpolationitem_t& item = interpolationitems[static_cast<size_t>(numinterpolationitems++)];
  // The address and value move down before the new ones overwrite them. A slot that gets another
  // variable this tic shows it by two different addresses.
  item.prevaddress = item.address;
  item.address = address;
  item.kind = kind;
  item.oldvalue = item.newvalue;
  item.newvalue = ReadItem(address, kind);
}

void R_AddInterpolationThing(mobj_t* mo) {
  if (numinterpolationthings < MAXINTERPOLATIONTHINGS) {
    if (numinterpolationthings == static_cast<int32_t>(interpolationthings.size()))
      interpolationthings.resize(interpolationthings.size() + ITEMGROWTH);
    interpolationthings[static_cast<size_t>(numinterpolationthings++)] = mo;
  } else {
    // The thing pushed out of the last slot is neither blended nor undone, and the next recording
    // treats it as new.
    interpolationthings[MAXINTERPOLATIONTHINGS - 1] = mo;
  }
  const bool continued = previousthings.count(mo) != 0;
  // The latest place has to move to the previous one before the live values replace it.
  mo->prevx = mo->nextx;
  mo->prevy = mo->nexty;
  mo->prevz = mo->nextz;
  mo->prevangle = mo->nextangle;
  mo->nextx = mo->x;
  mo->nexty = mo->y;
  mo->nextz = mo->z;
  mo->nextangle = mo->angle;
  for (int32_t w = 0; w < 4; ++w) {
    mo->wheelprev[w] = mo->wheelnext[w];
    mo->wheelnext[w] = mo->wheelturn[w];
  }
  mo->steerprev = mo->steernext;
  mo->steernext = mo->steer;
  mo->driftprev = mo->driftnext;
  mo->driftnext = mo->drift;
  ++mo->interpolationcount;
  if (!continued) {
    // Its previous place is from a tic long gone: draw it where it is.
    mo->prevx = mo->nextx;
    mo->prevy = mo->nexty;
    mo->prevz = mo->nextz;
    mo->prevangle = mo->nextangle;
    for (int32_t w = 0; w < 4; ++w) mo->wheelprev[w] = mo->wheelnext[w];
    mo->steerprev = mo->steernext;
    mo->driftprev = mo->driftnext;
  }
}

void R_ApplyInterpolationRange(int32_t first, int32_t last, bool things, int32_t fraction) {
  for (int32_t i = first; i <= last; ++i) {
    const interpolationitem_t& item = interpolationitems[static_cast<size_t>(i)];
    // The slot changed its variable between the two tics, so its old value belongs to something
    // else and must not be mixed in.
    if (item.address != item.prevaddress) continue;
    if (item.oldvalue == item.newvalue && item.kind != II_BYTEANGLE) continue;
    WriteItem(item.address, item.kind, R_InterpolateValue(item.kind, item.oldvalue, item.newvalue, fraction));
  }
  if (!things) return;
  for (int32_t i = 0; i < numinterpolationthings; ++i) {
    mobj_t* mo = interpolationthings[static_cast<size_t>(i)];
    // A thing recorded only once has no real previous place yet.
    if (mo->interpolationcount > 1) ApplyThing(mo, fraction);
  }
}

void R_UndoInterpolationRange(int32_t first, int32_t last, bool things) {
  for (int32_t i = first; i <= last; ++i) {
    const interpolationitem_t& item = interpolationitems[static_cast<size_t>(i)];
    // Slots that the apply skipped are written too, which puts back the value they were recorded
    // with. Any change made to a recorded variable since the recording is lost here.
    WriteItem(item.address, item.kind, item.newvalue);
  }
  if (!things) return;
  for (int32_t i = 0; i < numinterpolationthings; ++i) UndoThing(interpolationthings[static_cast<size_t>(i)]);
}

// Asked anew by the apply and by the undo. The answers need not agree, since both ways cover the
// same items and things.
bool R_InterpolationSplits() {
  return usemultithread && I_GetNumCPUs() >= 4 && numinterpolationitems + numinterpolationthings >= 4096;
}

bool R_ApplyInterpolation() {
  if (interpolationskip >= 0) return false;
  const int32_t now = I_GetFracTicCount();
  int32_t fraction = now - interpolationticstart;
  // The last pass's duration moves the blend on to about the time this pass ends. With the tic
  // started at 0x30000, a clock of 0x38000 and a duration of 0x400, the fraction is 0x8400 instead
  // of 0x8000.
  if (interpolateprecise) fraction += interpolationduration;
  bool drawn = false;
  // Past the end of the tic nothing is written: values are never carried beyond the latest
  // recorded ones.
  if (fraction <= 65536) {
    // A clock read before the tic's start would move things backwards.
    if (fraction < 0) fraction = 0;
    interpolationfraction = fraction;
    if (R_InterpolationSplits())
      RunSplit(false, fraction);
    else
      R_ApplyInterpolationRange(0, numinterpolationitems - 1, true, fraction);
    drawn = true;
  }
  interpolationduration = I_GetFracTicCount() - now;
  return drawn;
}

void R_UndoInterpolation() {
  if (R_InterpolationSplits())
    RunSplit(true, 0);
  else
    R_UndoInterpolationRange(0, numinterpolationitems - 1, true);
}

void R_InterpolationTicker() {
  // Stops at -1, the state in which R_ApplyInterpolation may blend.
  if (interpolationskip >= 0) --interpolationskip;
}

void R_SkipInterpolation(int32_t tics) {
  interpolationskip = tics;
  // Keeps a duration measured before the pause out of the first precise fraction after it.
  interpolationduration = 0;
}

}  // namespace quarn
