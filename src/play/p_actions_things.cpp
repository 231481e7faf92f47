// Spawning items, sounds, movement and velocity, flags, glow lights,
// translucency and fading, and the properties of an object.
#include <cmath>
#include <string>

#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/i_system.h"
#include "base/m_fixed.h"
#include "base/m_rnd.h"
#include "base/tables.h"
#include "definitions/info.h"
#include "definitions/info_names.h"
#include "definitions/r_renderstyle.h"
#include "definitions/sc_params.h"
#include "definitions/sc_states.h"
#include "play/d_player.h"
#include "play/p_actions_local.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"
#include "play/p_setup.h"
#include "play/p_services.h"

namespace quarn {

namespace {

fixed_t Cos(angle_t a) { return FineCosineTable[a >> ANGLETOFINESHIFT]; }
fixed_t Sin(angle_t a) { return FineSineTable[a >> ANGLETOFINESHIFT]; }

angle_t Degrees(int32_t degrees) { return static_cast<angle_t>(degrees * ANGLEDEGREE); }

angle_t DegreesFloat(float degrees) {
  // Rounding is done in double, since a float has too few bits for a 32-bit angle.
  const double units = std::nearbyint(static_cast<double>(degrees) * ANGLEDEGREE);
  // Whole turns and beyond wrap as the angle does.
  const double wrapped = std::fmod(units, 4294967296.0);
  // fmod keeps the sign, and casting a negative double straight to an unsigned type is undefined.
  // Through int64_t it wraps: -90 degrees becomes 270, and 450 has already been cut to 90.
  return static_cast<angle_t>(static_cast<int64_t>(wrapped));
}

// A thing type named by an item, resolved once and kept in the item; -1
// (with the warning) when the name is unknown.
int32_t TypeParam(mobj_t* actor, int32_t index, const char* routine, const char* what) {
  // Only a missing list is caught here. The index is not compared with the count, so the caller
  // answers for the item being there.
  TCustomParamList* p = P_Params(actor);
  if (p == nullptr) return -1;
  if (p->IsComputed(index)) return p->IntVal(index);
  const std::string name = p->EvaluatedStrVal(index);
  const int32_t type = Info_GetMobjNumForName(name);
  // The item keeps its name in this case, and the next call looks it up again.
  if (type < 0) {
    I_WarningFmt("%s(): Unknown %s %s\r\n", routine, what, name.c_str());
    return -1;
  }
  p->SetIntVal(index, type);
  return type;
}

int32_t SoundParam(mobj_t* actor, int32_t index) {
  TCustomParamList* p = P_Params(actor);
  if (p == nullptr) return 0;
  if (p->IsComputed(index)) return p->IntVal(index);
  const int32_t sound = P_SoundNumForName(p->EvaluatedStrVal(index));
  // Whatever the lookup returns is stored, so each item is looked up by name once, whether or not
  // the sound was found.
  p->SetIntVal(index, sound);
  return sound;
}

// --- items -----------------------------------------------------------------

void A_SpawnItem(mobj_t* actor) {
  if (!P_CheckStateParams(actor, -1, 0)) return;
  const int32_t type = TypeParam(actor, 0, "A_SpawnItem", "item");
  if (type < 0) return;
  const TCustomParamList* p = P_Params(actor);
  const angle_t a = actor->angle + Degrees(p->IntVal(3));
  // The distance runs from centre to centre and includes both radii: an actor of radius 20 and an
  // item of radius 16 with no extra distance end up 36 units apart.
  const fixed_t d = p->FixedVal(1) + actor->radius + mobjinfo[type].radius;
  mobj_t* mo = P_CreateMobj(actor->x + FixedMulInt(d, Cos(a)), actor->y + FixedMulInt(d, Sin(a)),
                            actor->z + p->FixedVal(2), type, nullptr);
  // The angle item only turns the direction of the spawn point. The new object faces the way the
  // actor does.
  mo->angle = actor->angle;
}

// Items: 0 type, 1 to 3 offset, 4 to 6 velocity, 7 angle, 8 flags, 9 chance. Flag 2 keeps the
// offset in map axes, 4 makes the angle absolute, 8 keeps the velocity in map axes, and 256 copies
// the ambush flag.
void A_SpawnItemEx(mobj_t* actor) {
  if (!P_CheckStateParams(actor, -1, 0)) return;
  const TCustomParamList* p = P_Params(actor);
  const int32_t chance = p->IntVal(9);
  // A chance of 0 or less spawns every time and draws no random number. Otherwise the draw must
  // not exceed the chance.
  if (!(chance <= 0 || chance >= P_ExtRandom())) return;
  const int32_t type = TypeParam(actor, 0, "A_SpawnItemEx", "item");
  if (type < 0) return;
  const fixed_t xoff = p->FixedVal(1);
  const fixed_t yoff = p->FixedVal(2);
  const fixed_t zoff = p->FixedVal(3);
  fixed_t xvel = p->FixedVal(4);
  fixed_t yvel = p->FixedVal(5);
  const fixed_t zvel = p->FixedVal(6);
  const int32_t flags = p->IntVal(8);
  angle_t a = static_cast<angle_t>(p->IntVal(7));
  if ((flags & 4) == 0) a += actor->angle;
  const fixed_t c = Cos(a);
  const fixed_t s = Sin(a);
  fixed_t x, y;
  if ((flags & 2) != 0) {
    x = actor->x + xoff;
    y = actor->y + yoff;
  } else {
    // The first offset runs forward along the angle and the second to its right. At 90 degrees c
    // is 0 and s is 1, so yoff is added to x and xoff to y.
    x = actor->x + FixedMulInt(xoff, c) + FixedMulInt(yoff, s);
    y = actor->y + FixedMulInt(xoff, s) - FixedMulInt(yoff, c);
  }
  if ((flags & 8) == 0) {
    // Both results are computed before either input is overwritten, because the second line still
    // needs the old xvel.
    const fixed_t vx = FixedMulInt(xvel, c) + FixedMulInt(yvel, s);
    const fixed_t vy = FixedMulInt(xvel, s) - FixedMulInt(yvel, c);
    xvel = vx;
    yvel = vy;
  }
  mobj_t* mo = P_CreateMobj(x, y, actor->z + zoff, type, nullptr);
  mo->momx = xvel;
  mo->momy = yvel;
  mo->momz = zvel;
  mo->angle = a;
  // The bit is cleared first, so the new object ends up with the actor's setting even if its own
  // type has the flag.
  if ((flags & 256) != 0) mo->flags = (mo->flags & ~MF_AMBUSH) | (actor->flags & MF_AMBUSH);
}

// --- sounds ----------------------------------------------------------------

template <int N>
void CustomSound(mobj_t* actor) {
  const mobjinfo_t& info = *actor->info;
  const int32_t sound = N == 1 ? info.customsound1 : N == 2 ? info.customsound2 : info.customsound3;
  // Sound number 0 means the type has no sound in this slot.
  if (sound == 0) return;
  const uint32_t random = N == 1 ? MF_EX_RANDOMCUSTOMSOUND1 : N == 2 ? MF_EX_RANDOMCUSTOMSOUND2 : MF_EX_RANDOMCUSTOMSOUND3;
  if ((actor->flags_ex & random) != 0)
    P_RandomSound(actor, sound);
  else
    P_StartSound(actor, sound);
}

// One value for each sound member of the type, so that a single template can serve all the random
// sound actions.
enum soundfield_t { SND_PAIN, SND_SEE, SND_ATTACK, SND_DEATH, SND_ACTIVE, SND_C1, SND_C2, SND_C3, SND_MELEE };

int32_t SoundField(const mobjinfo_t& info, soundfield_t f) {
  switch (f) {
    case SND_PAIN: return info.painsound;
    case SND_SEE: return info.seesound;
    case SND_ATTACK: return info.attacksound;
    case SND_DEATH: return info.deathsound;
    case SND_ACTIVE: return info.activesound;
    case SND_C1: return info.customsound1;
    case SND_C2: return info.customsound2;
    case SND_C3: return info.customsound3;
    // SND_MELEE ends up here. A new enumerator without its own case would play the melee sound.
    default: return info.meleesound;
  }
}

template <soundfield_t F, uint32_t FULLVOL>
void RandomTypeSound(mobj_t* actor) {
  // Rows with FULLVOL 0 have no full volume flag and keep the actor as origin. For the others a
  // set flag drops the origin.
  mobj_t* origin = (FULLVOL != 0 && (actor->flags2_ex & FULLVOL) != 0) ? nullptr : actor;
  P_RandomSound(origin, SoundField(*actor->info, F));
}

void A_RandomCustomSound(mobj_t* actor) {
  int32_t list[3];
  int32_t n = 0;
  // Filled slots are packed to the front so that empty ones take no share of the draw. With only
  // the first and third set, n is 2 and each index hits a real sound. With none set the modulo is
  // never reached.
  for (soundfield_t f : {SND_C1, SND_C2, SND_C3})
    if (SoundField(*actor->info, f) > 0) list[n++] = SoundField(*actor->info, f);
  if (n > 0) P_RandomSound(actor, list[P_ExtRandom() % n]);
}

void A_PlaySound(mobj_t* actor) {
  if (!P_CheckStateParams(actor, 1, 0)) return;
  P_StartSound(actor, SoundParam(actor, 0));
}

void A_PlaySoundFullVolume(mobj_t* actor) {
  if (!P_CheckStateParams(actor, 1, 0)) return;
  // Without an origin the sound is not tied to the actor's place.
  P_StartSound(nullptr, SoundParam(actor, 0));
}

void A_RandomSound(mobj_t* actor) {
  if (!P_CheckStateParams(actor, 1, 1)) return;
  const TCustomParamList* p = P_Params(actor);
  const int32_t count = p->count;
  // Each item is resolved before the draw, not just the chosen one, so later calls find only
  // numbers.
  for (int32_t i = 0; i < count; ++i) SoundParam(actor, i);
  P_StartSound(actor, SoundParam(actor, P_ExtRandom() % count));
}

// --- movement --------------------------------------------------------------

void A_Stop(mobj_t* a) { a->momx = a->momy = a->momz = 0; }

void A_ThrustZ(mobj_t* actor) {
  if (!P_CheckStateParams(actor, 1, 0)) return;
  actor->momz += P_Params(actor)->FixedVal(0);
}

void A_ThrustXY(mobj_t* actor) {
  if (!P_CheckStateParams(actor, -1, 0)) return;
  const TCustomParamList* p = P_Params(actor);
  const fixed_t force = p->FixedVal(0);
  // The second item is in degrees, may have a fraction, and counts from the facing direction. The
  // push is added to the present momentum.
  const angle_t a = actor->angle + DegreesFloat(p->FloatVal(1));
  actor->momx += FixedMulInt(force, Cos(a));
  actor->momy += FixedMulInt(force, Sin(a));
}

void A_Recoil(mobj_t* actor) {
  if (!P_CheckStateParams(actor, 1, 0)) return;
  const fixed_t force = P_Params(actor)->FixedVal(0);
  // The half turn makes a positive force push backwards.
  const angle_t a = actor->angle + ANG180;
  actor->momx += FixedMulInt(force, Cos(a));
  actor->momy += FixedMulInt(force, Sin(a));
}

void A_ScaleVelocity(mobj_t* actor) {
  if (!P_CheckStateParams(actor, -1, 0)) return;
  // The factor is fixed point: 32768 halves the velocity and 65536 leaves it unchanged.
  const fixed_t factor = P_Params(actor)->FixedVal(0);
  actor->momx = FixedMulInt(actor->momx, factor);
  actor->momy = FixedMulInt(actor->momy, factor);
  actor->momz = FixedMulInt(actor->momz, factor);
}

void A_AdjustSideSpot(mobj_t* actor) {
  if (!P_CheckStateParams(actor, 1, 0)) return;
  const fixed_t d = P_Params(actor)->FixedVal(0);
  // Positive distances go forward along the facing angle. The coordinates are written directly and
  // not through P_MoveTo, so P_NoteUnlinkedMove has to follow.
  actor->x += FixedMulInt(d, Cos(actor->angle));
  actor->y += FixedMulInt(d, Sin(actor->angle));
  P_NoteUnlinkedMove(actor);
}

void A_Turn(mobj_t* actor) {
  if (!P_CheckStateParams(actor, 1, 0)) return;
  actor->angle += DegreesFloat(P_Params(actor)->FloatVal(0));
}

// The step is a whole number of angle units just under five degrees: 72 of them fall 256 units
// short of a full circle.
void A_Turn5(mobj_t* a) { a->angle += 59652320u; }
void A_Turn10(mobj_t* a) { a->angle += 119304640u; }

// The order counts, because place plus one is the flag value: 1 for the first, 2 for the second. A
// third name would come out as 3, which is both flags at once.
const char* const changevelocitynames[] = {"CVF_RELATIVE", "CVF_REPLACE"};

// "CVF_RELATIVE | CVF_REPLACE" or a number: each name is its place in the
// list plus one, the parts OR-ed together.
int32_t ChangeVelocityFlags(const std::string& text) {
  int32_t flags = 0;
  size_t start = 0;
  // After a trailing bar start equals the size. substr accepts that and gives an empty part, which
  // is skipped.
  while (start <= text.size()) {
    const size_t bar = text.find('|', start);
    const std::string part = TrimText(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (!part.empty()) {
      const int32_t n = SC_EvalTokenOrNumber(UpperCaseAscii(part), changevelocitynames, 2);
      bool number = true;
      // The result alone does not tell a number from a name: "1" gives 1 and means 1, while
      // CVF_REPLACE gives place 1 and means 2. So the text itself is tested. A name with a
      // negative result adds nothing.
      for (char c : part) number = number && ((c >= '0' && c <= '9') || c == '-');
      if (number)
        flags |= n;
      else if (n >= 0)
        flags |= n + 1;
    }
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return flags;
}

void A_ChangeVelocity(mobj_t* actor) {
  if (!P_CheckStateParams(actor, 1, 1)) return;
  TCustomParamList* p = P_Params(actor);
  fixed_t x = p->FixedVal(0);
  fixed_t y = p->FixedVal(1);
  const fixed_t z = p->FixedVal(2);
  int32_t flags = 0;
  // The flags are optional. A text is parsed on the first call and replaced by its number, which
  // later calls read directly.
  if (p->count > 3) {
    if (p->IsComputed(3)) {
      flags = p->IntVal(3);
    } else {
      flags = ChangeVelocityFlags(p->StrVal(3));
      p->SetIntVal(3, flags);
    }
  }
  // Flag 1 turns the vector from the actor's view into map axes, with x forward and y to the left,
  // the opposite side from the second offset of A_SpawnItemEx. At 90 degrees an x of 5 ends up in
  // y.
  if ((flags & 1) != 0) {
    const fixed_t c = Cos(actor->angle);
    const fixed_t s = Sin(actor->angle);
    // Kept apart from x, because the next line still needs the old value.
    const fixed_t rx = FixedMulInt(x, c) - FixedMulInt(y, s);
    const fixed_t ry = FixedMulInt(x, s) + FixedMulInt(y, c);
    x = rx;
    y = ry;
  }
  // Flag 2 overwrites all three components, including those given as 0. Without it they are added.
  if ((flags & 2) != 0) {
    actor->momx = x;
    actor->momy = y;
    actor->momz = z;
  } else {
    actor->momx += x;
    actor->momy += y;
    actor->momz += z;
  }
}

angle_t PointToAngle(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2) {
  return P_Renderer.R_PointToAngle2(x1, y1, x2, y2);
}

// Turns the actor towards the closest player by a limited angle, then sets its horizontal speed
// anew and nudges its climb. Item 0 is the chance, item 1 the largest turn in degrees, 15 if left
// out.
void A_TraceNearestPlayer(mobj_t* actor) {
  if (!P_CheckStateParams(actor, 1, 1)) return;
  const TCustomParamList* p = P_Params(actor);
  if (p->IntVal(0) < P_Random()) return;
  const int32_t maxturn = p->count > 1 ? p->IntVal(1) : 15;
  mobj_t* nearest = nullptr;
  fixed_t best = 0;
  for (int32_t i = 0; i < MAXPLAYERS; ++i) {
    if (!playeringame[i] || players[i].mo == nullptr || players[i].mo->health < 0) continue;
    const fixed_t d = P_AproxDistance(players[i].mo->x - actor->x, players[i].mo->y - actor->y);
    // The first player found is taken as he is. At equal distance the lower player number stays.
    if (nearest == nullptr || d < best) {
      nearest = players[i].mo;
      best = d;
    }
  }
  if (nearest == nullptr) return;
  const angle_t exact = PointToAngle(actor->x, actor->y, nearest->x, nearest->y);
  if (exact != actor->angle) {
    const angle_t turn = Degrees(maxturn);
    // The unsigned difference wraps, so values under half a circle mean a turn to the left and the
    // rest one to the right. From 350 to 10 degrees delta is 20, and with a limit of 15 the actor
    // stops at 5.
    const angle_t delta = exact - actor->angle;
    if (delta < ANG180) {
      actor->angle = delta <= turn ? exact : actor->angle + turn;
    } else {
      // Here 0 - delta is the size of the right turn. From 350 to 340 degrees that is 10, within a
      // limit of 15, so the exact angle is taken.
      actor->angle = static_cast<angle_t>(0u - delta) <= turn ? exact : actor->angle - turn;
    }
  }
  // The momentum is rebuilt from the type's speed, so any other horizontal push on the actor is
  // lost.
  const fixed_t speed = actor->info->speed;
  actor->momx = FixedMulInt(speed, Cos(actor->angle));
  actor->momy = FixedMulInt(speed, Sin(actor->angle));
  // The number of steps to the player at this speed. The lower bound of 1 keeps the division below
  // from dividing by zero when the player is close.
  int32_t dist = speed != 0 ? P_AproxDistance(nearest->x - actor->x, nearest->y - actor->y) / speed : 1;
  if (dist < 1) dist = 1;
  // The climb per step needed to arrive 40 units above the player's z. With the player 24 units
  // higher and 64 steps away, that is one unit per step.
  const fixed_t rise = (nearest->z - actor->z + 40 * FRACUNIT) / dist;
  // The vertical momentum moves by an eighth of a unit per call towards that value and is never
  // set to it, so near the goal it swings around it.
  actor->momz += rise < actor->momz ? -8192 : 8192;
}

// --- flags -----------------------------------------------------------------

template <int WORD, uint32_t BIT, bool SET>
void FlagAction(mobj_t* actor) {
  // Word, bit and direction are fixed in the table row, so these actions need no parameters.
  uint32_t* w = P_MobjFlagWord(actor, WORD);
  if (SET)
    *w |= BIT;
  else
    *w &= ~BIT;
}

// Both bits go together, while the flag rows in the table change one bit each.
void A_UnSetFloat(mobj_t* a) { a->flags &= ~(MF_FLOAT | MF_INFLOAT); }

void A_ChangeFlag(mobj_t* actor) {
  if (!P_CheckStateParams(actor, 2, 1)) return;
  const TCustomParamList* p = P_Params(actor);
  int32_t word = 0;
  uint32_t bit = 0;
  // The lookup fills in both word and bit. Nothing is kept in the item, so the name is searched on
  // every call.
  if (!P_FindMobjFlag(UpperCaseAscii(p->EvaluatedStrVal(0)), false, word, bit)) return;
  uint32_t* w = P_MobjFlagWord(actor, word);
  if (p->BoolVal(1))
    *w |= bit;
  else
    *w &= ~bit;
}

void A_GlowLight(mobj_t* actor) {
  if (!P_CheckStateParams(actor, 1, 1)) return;
  TCustomParamList* p = P_Params(actor);
  int32_t colour;
  if (p->IsComputed(0)) {
    colour = p->IntVal(0);
  } else {
    const std::string c = UpperCaseAscii(TrimText(p->EvaluatedStrVal(0)));
    // The number is the index into lights below. Any other word gives 0, which turns the glow off.
    colour = c == "WHITE" ? 1 : c == "RED" ? 2 : c == "GREEN" ? 3 : c == "BLUE" ? 4 : c == "YELLOW" ? 5 : 0;
    p->SetIntVal(0, colour);
  }
  static const uint32_t lights[6] = {0, MF_EX_WHITELIGHT, MF_EX_REDLIGHT, MF_EX_GREENLIGHT, MF_EX_BLUELIGHT,
                                     MF_EX_YELLOWLIGHT};
  // All five are cleared first, so an object never keeps two colours after this action.
  actor->flags_ex &= ~(MF_EX_WHITELIGHT | MF_EX_REDLIGHT | MF_EX_GREENLIGHT | MF_EX_BLUELIGHT | MF_EX_YELLOWLIGHT);
  // An item given as a number can hold any value, so the range check also protects the table.
  if (colour >= 1 && colour <= 5) actor->flags_ex |= lights[colour];
}

// --- translucency ----------------------------------------------------------

constexpr int32_t OPAQUE = FRACUNIT;

void A_SetTranslucent(mobj_t* actor) {
  if (!P_CheckStateParams(actor, -1, 0)) return;
  TCustomParamList* p = P_Params(actor);
  // Alpha is fixed point with 65536 as opaque. Zero or less gives the shadow look, above 65535 the
  // normal one, and values in between, such as 32768, change the style only if it was normal.
  const fixed_t alpha = p->FixedVal(0);
  actor->alpha = alpha;
  if (alpha <= 0) {
    actor->renderstyle = mrs_normal;
    actor->flags |= MF_SHADOW;
    actor->alpha = 0;
  } else if (alpha > 65535) {
    actor->renderstyle = mrs_normal;
    actor->flags &= ~MF_SHADOW;
    actor->alpha = OPAQUE;
  } else if (actor->renderstyle == mrs_normal) {
    actor->renderstyle = mrs_translucent;
  }
  if (p->count > 1) {
    int32_t style;
    if (p->IsComputed(1)) {
      style = p->IntVal(1);
    } else {
      style = R_GetRenderStyleForName(p->EvaluatedStrVal(1));
      // Stored even when the name gave no usable style. The range check below then ignores it each
      // time.
      p->SetIntVal(1, style);
    }
    // An explicit style has the last word: it replaces the one chosen from alpha and clears the
    // shadow flag that an alpha of 0 has just set.
    if (style >= 0 && style <= 3) {
      actor->renderstyle = style;
      actor->flags &= ~MF_SHADOW;
    }
  }
}

void FadeOutBy(mobj_t* actor, fixed_t amount) {
  // A normal object starts its fade from full opacity, whatever its alpha field held before.
  if (actor->renderstyle == mrs_normal) {
    actor->renderstyle = mrs_translucent;
    actor->alpha = OPAQUE;
  }
  actor->alpha -= amount;
  // The actor is gone after this, so callers must not touch it once FadeOutBy returns.
  if (actor->alpha <= 0) RemoveSelf(actor);
}

void A_FadeOut(mobj_t* actor) {
  const TCustomParamList* p = P_Params(actor);
  // The default is a tenth of 65536, rounded down. Ten steps leave an alpha of 6, so the object
  // goes on the eleventh.
  FadeOutBy(actor, p != nullptr && p->count > 0 ? p->FixedVal(0) : 6553);
}

template <int N>
void FadeOutN(mobj_t* actor) {
  // The whole number division gives 6553, 13107 and 19660 for 10, 20 and 30 percent.
  FadeOutBy(actor, N * 65536 / 100);
}

void A_FadeIn(mobj_t* actor) {
  const TCustomParamList* p = P_Params(actor);
  const fixed_t amount = p != nullptr && p->count > 0 ? p->FixedVal(0) : 6553;
  // A normal object already counts as opaque, so there is nothing to fade in.
  if (actor->renderstyle == mrs_normal) return;
  actor->alpha += amount;
  if (actor->alpha > 65535) {
    actor->renderstyle = mrs_normal;
    actor->alpha = OPAQUE;
  }
}

template <int N>
void FadeInN(mobj_t* actor) {
  // The style is set without a look at the old one. An object that already has alpha 65536 passes
  // the limit below at once and ends up normal again.
  actor->renderstyle = mrs_translucent;
  actor->alpha += N * 65536 / 100;
  if (actor->alpha > 65536) {
    actor->alpha = OPAQUE;
    actor->renderstyle = mrs_normal;
  }
}

// --- properties ------------------------------------------------------------

enum fixedprop_t { FP_PUSHFACTOR, FP_SCALE, FP_GRAVITY };

// P is known at compile time, so each instance writes just one of the three fields.
template <fixedprop_t P>
void SetFixedProperty(mobj_t* actor) {
  if (!P_CheckStateParams(actor, 1, 0)) return;
  const fixed_t v = P_Params(actor)->FixedVal(0);
  if (P == FP_PUSHFACTOR) actor->pushfactor = v;
  if (P == FP_SCALE) actor->scale = v;
  if (P == FP_GRAVITY) actor->gravity = v;
}

void HealthRule(mobj_t* object, int32_t value) {
  // The test is on the old health, so these actions cannot bring back a dead object.
  if (object == nullptr || object->health <= 0) return;
  object->health = value;
  // A player's health is held in two places, and both have to change together.
  if (object->player != nullptr) object->player->health = value;
}

void A_SetHealth(mobj_t* actor) {
  if (!P_CheckStateParams(actor, 1, 0)) return;
  HealthRule(actor, P_Params(actor)->IntVal(0));
}

// The type's spawn health is also what a player's object is set to.
void A_ResetHealth(mobj_t* actor) { HealthRule(actor, actor->info->spawnhealth); }

void A_SetTargetHealth(mobj_t* actor) {
  if (actor->target == nullptr) return;
  if (!P_CheckStateParams(actor, 1, 0)) return;
  HealthRule(actor->target, P_Params(actor)->IntVal(0));
}

void A_ResetTargetHealth(mobj_t* actor) {
  if (actor->target != nullptr) HealthRule(actor->target, actor->target->info->spawnhealth);
}

void SetDropItem(mobj_t* object, int32_t type) {
  // The type and the flag belong together: SetDropItem sets both, DefaultDropItem clears both.
  object->dropitem = type;
  object->flags2_ex |= MF2_EX_CUSTOMDROPITEM;
}

void DefaultDropItem(mobj_t* object) {
  object->dropitem = 0;
  object->flags2_ex &= ~MF2_EX_CUSTOMDROPITEM;
}

void A_SetDropItem(mobj_t* actor) {
  if (!P_CheckStateParams(actor, 1, 0)) return;
  const int32_t type = TypeParam(actor, 0, "A_SetDropItem", "item");
  // With an unknown name the present drop item stays as it was.
  if (type >= 0) SetDropItem(actor, type);
}

void A_SetDefaultDropItem(mobj_t* actor) { DefaultDropItem(actor); }

void A_TargetDropItem(mobj_t* actor) {
  if (actor->target == nullptr) return;
  if (!P_CheckStateParams(actor, 1, 0)) return;
  // The name comes from the actor's own state. Only the result goes to the target.
  const int32_t type = TypeParam(actor, 0, "A_TargetDropItem", "item");
  if (type >= 0) SetDropItem(actor->target, type);
}

void A_DefaultTargetDropItem(mobj_t* actor) {
  if (actor->target != nullptr) DefaultDropItem(actor->target);
}

// Declared ahead because the action below needs it, while its body stands after the table.
int32_t RowOf(const char* name);

void A_ScreamAndUnblock(mobj_t* actor) {
  // The routines of the monsters and the extra actions, once they are bound.
  P_RunAction(RowOf("Scream"), actor);
  // The first action may have removed the actor, so this is checked before the second one gets it.
  if (!P_MobjRemoved(actor)) P_RunAction(RowOf("NoBlocking"), actor);
}

struct binding_t {
  const char* name;
  actionf_t routine;
};

// Several names may share a routine, as PlaySound and PlayWeaponSound do, or Blocking and
// SetSolid.
const binding_t bindings[] = {
    {"SpawnItem", A_SpawnItem},
    {"SpawnItemEx", A_SpawnItemEx},
    {"CustomSound1", CustomSound<1>},
    {"CustomSound2", CustomSound<2>},
    {"CustomSound3", CustomSound<3>},
    {"RandomPainSound", RandomTypeSound<SND_PAIN, MF2_EX_FULLVOLPAIN>},
    {"RandomSeeSound", RandomTypeSound<SND_SEE, MF2_EX_FULLVOLSEE>},
    {"RandomAttackSound", RandomTypeSound<SND_ATTACK, MF2_EX_FULLVOLATTACK>},
    {"RandomDeathSound", RandomTypeSound<SND_DEATH, MF2_EX_FULLVOLDEATH>},
    {"RandomActiveSound", RandomTypeSound<SND_ACTIVE, MF2_EX_FULLVOLACTIVE>},
    {"RandomCustomSound1", RandomTypeSound<SND_C1, 0>},
    {"RandomCustomSound2", RandomTypeSound<SND_C2, 0>},
    {"RandomCustomSound3", RandomTypeSound<SND_C3, 0>},
    {"RandomMeleeSound", RandomTypeSound<SND_MELEE, 0>},
    {"RandomCustomSound", A_RandomCustomSound},
    {"PlaySound", A_PlaySound},
    {"PlayWeaponSound", A_PlaySound},
    {"PlaySoundFullVolume", A_PlaySoundFullVolume},
    {"RandomSound", A_RandomSound},
    {"Stop", A_Stop},
    {"ThrustZ", A_ThrustZ},
    {"ThrustXY", A_ThrustXY},
    {"Recoil", A_Recoil},
    {"ScaleVelocity", A_ScaleVelocity},
    {"AdjustSideSpot", A_AdjustSideSpot},
    {"Turn", A_Turn},
    {"Turn5", A_Turn5},
    {"Turn10", A_Turn10},
    {"TraceNearestPlayer", A_TraceNearestPlayer},
    {"ChangeVelocity", A_ChangeVelocity},
    {"SetFrightened", FlagAction<2, MF2_EX_FRIGHTENED, true>},
    {"UnSetFrightened", FlagAction<2, MF2_EX_FRIGHTENED, false>},
    {"SetNoDamage", FlagAction<2, MF2_EX_NODAMAGE, true>},
    {"UnSetNoDamage", FlagAction<2, MF2_EX_NODAMAGE, false>},
    {"DoNotRunScripts", FlagAction<2, MF2_EX_DONTRUNSCRIPTS, true>},
    {"DoRunScripts", FlagAction<2, MF2_EX_DONTRUNSCRIPTS, false>},
    {"Missile", FlagAction<0, MF_MISSILE, true>},
    {"NoMissile", FlagAction<0, MF_MISSILE, false>},
    {"GhostOn", FlagAction<0, MF_SHADOW, true>},
    {"GhostOff", FlagAction<0, MF_SHADOW, false>},
    {"Blocking", FlagAction<0, MF_SOLID, true>},
    {"SetSolid", FlagAction<0, MF_SOLID, true>},
    {"UnSetSolid", FlagAction<0, MF_SOLID, false>},
    {"SetFloat", FlagAction<0, MF_FLOAT, true>},
    {"UnSetFloat", A_UnSetFloat},
    {"SetFloorBounce", FlagAction<3, MF3_EX_FLOORBOUNCE, true>},
    {"UnSetFloorBounce", FlagAction<3, MF3_EX_FLOORBOUNCE, false>},
    {"SetCeilingBounce", FlagAction<3, MF3_EX_CEILINGBOUNCE, true>},
    {"UnSetCeilingBounce", FlagAction<3, MF3_EX_CEILINGBOUNCE, false>},
    {"SetWallBounce", FlagAction<3, MF3_EX_WALLBOUNCE, true>},
    {"UnSetWallBounce", FlagAction<3, MF3_EX_WALLBOUNCE, false>},
    {"ChangeFlag", A_ChangeFlag},
    {"GlowLight", A_GlowLight},
    {"SetTranslucent", A_SetTranslucent},
    {"FadeOut", A_FadeOut},
    {"FadeOut10", FadeOutN<10>},
    {"FadeOut20", FadeOutN<20>},
    {"FadeOut30", FadeOutN<30>},
    {"FadeIn", A_FadeIn},
    {"FadeIn10", FadeInN<10>},
    {"FadeIn20", FadeInN<20>},
    {"FadeIn30", FadeInN<30>},
    {"SetPushFactor", SetFixedProperty<FP_PUSHFACTOR>},
    {"SetScale", SetFixedProperty<FP_SCALE>},
    {"SetGravity", SetFixedProperty<FP_GRAVITY>},
    {"SetHealth", A_SetHealth},
    {"ResetHealth", A_ResetHealth},
    {"SetTargetHealth", A_SetTargetHealth},
    {"ResetTargetHealth", A_ResetTargetHealth},
    {"SetDropItem", A_SetDropItem},
    {"SetDefaultDropItem", A_SetDefaultDropItem},
    {"TargetDropItem", A_TargetDropItem},
    {"DefaultTargetDropItem", A_DefaultTargetDropItem},
    {"ScreamAndUnblock", A_ScreamAndUnblock},
};

int32_t RowOf(const char* name) {
  static int32_t scream = -2;
  static int32_t noblocking = -2;
  // The first letter picks the cache, which works for the two names used above. A further name
  // would share the slot of NoBlocking and get its row, so it needs a cache of its own.
  int32_t& cached = name[0] == 'S' ? scream : noblocking;
  // -2 means not searched yet and -1 not found. A failed search is kept as well, so the list is
  // walked once per name.
  if (cached == -2) {
    cached = -1;
    const std::string upper = UpperCaseAscii(name);
    // Row 0 is left out. The loop does not stop at a match, so the last of several equal names
    // would win.
    for (int32_t i = 1; i < NUMDEHACTIONS; ++i)
      if (UpperCaseAscii(dehactionnames[i]) == upper) cached = i;
  }
  return cached;
}

}  // namespace

void P_BindThingActions() {
  for (const binding_t& b : bindings) P_BindAction(b.name, b.routine);
}

}  // namespace quarn
