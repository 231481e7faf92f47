// The game interface: actors by key, the key list behind the actor
// collections, and sounds by name.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/m_rnd.h"
#include "definitions/info.h"
#include "play/d_player.h"
#include "play/p_actions.h"
#include "play/p_inter.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"
#include "play/p_mobjkeys.h"
#include "play/p_sight.h"
#include "play/p_tick.h"
#include "play/p_map.h"
#include "play/r_defs.h"
#include "scripting/ps_events.h"
#include "scripting/psi_game_local.h"
#include "sound/sounds.h"

namespace quarn {

// PS_PlayNamedSound calls through this pointer, so a replacement receives the chosen sound number
// in place of the sound system. Null is allowed and makes named sounds silent.
void (*PS_PlaySoundHook)(soundorigin_t origin, int32_t sfx, bool fullvolume) = S_PlaySound;

mobj_t* PS_ActorFromKey(uint32_t key) {
  // Routines that find nothing return this key, so a script can pass such a result straight on to
  // another routine and simply gets "no actor" again.
  if (key == static_cast<uint32_t>(PS_INVALID)) return nullptr;
  if (key == 0) {
    // A current actor without a key counts as missing. Going on would search the list for key 0.
    if (PS_CurrentActor == nullptr || PS_CurrentActorKey == 0) return nullptr;
    key = PS_CurrentActorKey;
  }
  // The result is looked up afresh on each call, since an object may vanish between two script
  // calls. Callers here use the pointer at once and do not keep it.
  return mobjlist != nullptr ? mobjlist->FindByKey(key) : nullptr;
}

namespace {

// One template serves both the writable words of a map object and the constant words of a type.
// Flag 70, for example, lies in 64..95, so it picks the second word, and 70 & 31 = 6 gives the
// mask 64. Numbers 32..63 have no word, and the mask is then 0.
template <typename W>
W* FlagWordOf(W* f0, W* f1, W* f2, W* f3, W* f4, uint32_t flag, uint32_t& mask) {
  mask = 0;
  W* word;
  if (flag < 32) word = f0;
  else if (flag >= 64 && flag < 96) word = f1;
  else if (flag >= 96 && flag < 128) word = f2;
  else if (flag >= 128 && flag < 160) word = f3;
  else if (flag >= 160 && flag < 192) word = f4;
  else return nullptr;
  mask = 1u << (flag & 31);
  return word;
}

}  // namespace

uint32_t* PS_ActorFlagWord(mobj_t* mobj, uint32_t flag, uint32_t& mask) {
  // Tested before the addresses of the members are formed, which must not be done on a null
  // object. The mask is cleared so that it is defined on this path too.
  if (mobj == nullptr) {
    mask = 0;
    return nullptr;
  }
  return FlagWordOf(&mobj->flags, &mobj->flags_ex, &mobj->flags2_ex, &mobj->flags3_ex, &mobj->flags4_ex, flag, mask);
}

const int32_t* PS_MobjInfoFlagWord(const mobjinfo_t& info, uint32_t flag, uint32_t& mask) {
  return FlagWordOf(&info.flags, &info.flags_ex, &info.flags2_ex, &info.flags3_ex, &info.flags4_ex, flag, mask);
}

namespace {

// FixedMul (a, a) in 64 bits: the same rounding, without the 32-bit wrap.
int64_t Square(fixed_t a) {
  // The product of two 32-bit values fits 64 bits, so nothing is lost before the rounding. For a =
  // 320 it is 102400: the shift gives 1 and leaves 36864, more than half of 65536, so the result
  // is 2.
  const int64_t p = static_cast<int64_t>(a) * a;
  int64_t q = p >> FRACBITS;
  const int64_t rest = p & (FRACUNIT - 1);
  if (rest > FRACUNIT / 2 || (rest == FRACUNIT / 2 && (q & 1) != 0)) ++q;
  return q;
}

}  // namespace

fixed_t PS_VectorLength(fixed_t x, fixed_t y, fixed_t z) {
  // Each square is at most 2^46, so the sum of three is far from the 64-bit limit. For (3.0, 4.0,
  // 0) it is 25.0 in 16.16, or 1638400, which takes the short way below and gives 5.0, or 327680.
  const int64_t s = Square(x) + Square(y) + Square(z);
  if (s <= INT32_MAX) return FixedSqrt(static_cast<fixed_t>(s));
  // sqrt (s / 65536) x 65536 = sqrt (s x 65536), rounded as FixedSqrt does.
  const unsigned __int128 n = static_cast<unsigned __int128>(s) << FRACBITS;
  // The floating-point root is only a first guess and may be slightly off. The two loops below
  // move it to the exact whole root, the largest r whose square does not exceed n.
  uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<long double>(n)));
  while (static_cast<unsigned __int128>(r) * r > n) --r;
  while (static_cast<unsigned __int128>(r + 1) * (r + 1) <= n) ++r;
  // Rounds to the nearest: the root lies above r + 1/2 exactly when the remainder exceeds r. With
  // r = 10, n = 110 stays at 10 and n = 111 becomes 11.
  if (n - static_cast<unsigned __int128>(r) * r > r) ++r;
  return r > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<fixed_t>(r);
}

void PS_PlayNamedSound(soundorigin_t origin, const std::string& name) {
  // The characters are compared as unsigned, so bytes from 128 up count as text and not as blanks.
  // A name of blanks alone leaves b equal to e and becomes empty.
  size_t b = 0, e = name.size();
  while (b < e && static_cast<unsigned char>(name[b]) < 33) ++b;
  while (e > b && static_cast<unsigned char>(name[e - 1]) < 33) --e;
  // Upper-cased before the comparison below, so "ds" is caught as well.
  const std::string snd = UpperCaseAscii(name.substr(b, e - b));
  if (snd.empty() || snd == "DS") return;
  int32_t number = S_GetSoundNumForName(snd);
  const TDNumberList* variants = S_GetRandomSoundList(number);
  // The sound found by name serves only as the key to its variants, and the number drawn replaces
  // it. The test for a count above 0 also keeps the remainder from dividing by 0.
  if (variants != nullptr && variants->Count > 0) number = variants->Get(P_ExtRandom() % variants->Count);
  if (PS_PlaySoundHook != nullptr) PS_PlaySoundHook(origin, number, false);
}

// ---- TActorKeyList ----

TActorKeyList::~TActorKeyList() { std::free(keys_); }

// An index outside the list gives the key of no actor, which other routines accept without harm.
uint32_t TActorKeyList::GetKey(int32_t index) const {
  return index >= 0 && index < count_ ? keys_[index] : static_cast<uint32_t>(PS_INVALID);
}

// Replaces an existing entry only. An index at or past the end is ignored and does not extend the
// list.
void TActorKeyList::PutKey(int32_t index, uint32_t key) {
  if (index >= 0 && index < count_) keys_[index] = key;
}

void TActorKeyList::SetAllowDuplicates(bool flag) {
  if (flag == allowduplicates_) return;
  // The new setting must be stored before the keys are added again, because Add reads it to decide
  // whether to search.
  allowduplicates_ = flag;
  if (flag || count_ < 2) return;
  // Clear frees the storage, so the keys are copied out before they are put back one by one
  // through Add.
  const std::vector<uint32_t> copy(keys_, keys_ + count_);
  Clear();
  for (uint32_t k : copy) Add(k);
}

bool TActorKeyList::Contains(uint32_t key) {
  for (int32_t i = 0; i < count_; ++i)
    if (keys_[i] == key) {
      // The key that was in front takes the place of the found one: looking for 6 in 4, 8, 6
      // leaves 6, 8, 4. A search can therefore change which key an index stands for.
      if (i != 0) std::swap(keys_[i], keys_[0]);
      return true;
    }
  return false;
}

// Grows in steps that widen with the list: 4, 8, 12, 16, then by 16 up to 128, then by 128.
void TActorKeyList::Append(uint32_t key) {
  if (count_ >= capacity_) {
    const int32_t grown = capacity_ + (capacity_ < 16 ? 4 : capacity_ < 128 ? 16 : 128);
    auto* bigger = static_cast<uint32_t*>(std::realloc(keys_, static_cast<size_t>(grown) * sizeof(uint32_t)));
    // A failed realloc leaves the old block alive, and keys_ still points to it, so the list is
    // intact when the exception leaves.
    if (bigger == nullptr) throw std::bad_alloc();
    keys_ = bigger;
    capacity_ = grown;
  }
  keys_[count_++] = key;
}

// With duplicates off each call searches the whole list for a new key. A key already present is
// not added, but the search still moves it to the front.
void TActorKeyList::Add(uint32_t key) {
  if (!allowduplicates_ && Contains(key)) return;
  Append(key);
}

// Gives the storage back as well. The null pointer matters: the next Append hands it to realloc,
// which then allocates anew.
void TActorKeyList::Clear() {
  std::free(keys_);
  keys_ = nullptr;
  count_ = capacity_ = 0;
}

void TActorKeyList::ToVector(std::vector<uint32_t>& out) const { out.assign(keys_, keys_ + count_); }

template <typename P>
void TActorKeyList::AddMobjs(P pick) {
  // Map-object keys are unique: into an empty list the walk cannot bring a
  // key twice, so the search is needed only for a list that holds keys.
  const bool search = count_ > 0 && !allowduplicates_;
  // The thinkers form a ring closed by thinkercap, so the walk ends on coming back to it. The null
  // test covers a ring that has not been set up.
  for (thinker_t* t = thinkercap.next; t != nullptr && t != &thinkercap; t = t->next) {
    // Other thinkers share the ring, and the function tells which of them are map objects. The
    // cast after it relies on the thinker being the first member of mobj_t.
    if (t->function != P_RunMobj) continue;
    mobj_t* mo = reinterpret_cast<mobj_t*>(t);
    if (!pick(*mo)) continue;
    // The choice was made before the walk, so the keys this walk appends do not switch the search
    // on. Filling an empty list thus takes time in step with the number of thinkers, not its
    // square.
    if (search) Add(mo->key);
    else Append(mo->key);
  }
}

namespace {

bool IsMonster(const mobj_t& mo) {
  const mobjinfo_t* info = mo.info;
  // The flags come from the type and not from the single object, so flags that change on an actor,
  // for instance at its death, do not alter the answer. Types with an editor number of 4 or less
  // are left out.
  if (info == nullptr || info->zethednum <= 4 || (info->flags & MF_SHOOTABLE) == 0) return false;
  // Counting as a kill is enough, and so is having a missile or melee attack, which takes in
  // attackers that do not count as kills.
  return (info->flags & MF_COUNTKILL) != 0 || info->missilestate != 0 || info->meleestate != 0;
}

}  // namespace

void TActorKeyList::AddAllActors() {
  AddMobjs([](const mobj_t&) { return true; });
}
void TActorKeyList::AddMonsters() { AddMobjs(IsMonster); }
// Health above 0 here and 0 or below in AddMonstersDead: a monster is in exactly one of the two
// lists.
void TActorKeyList::AddMonstersAlive() {
  AddMobjs([](const mobj_t& mo) { return IsMonster(mo) && mo.health > 0; });
}
void TActorKeyList::AddMonstersDead() {
  AddMobjs([](const mobj_t& mo) { return IsMonster(mo) && mo.health <= 0; });
}
// Goes by the type's flags, with the same lower limit on the editor number as IsMonster.
void TActorKeyList::AddMissiles() {
  AddMobjs([](const mobj_t& mo) {
    return mo.info != nullptr && mo.info->zethednum > 4 && (mo.info->flags & MF_MISSILE) != 0;
  });
}
void TActorKeyList::AddEditorNumber(int32_t ednum) {
  AddMobjs([ednum](const mobj_t& mo) { return mo.info != nullptr && mo.info->zethednum == ednum; });
}
void TActorKeyList::AddType(int32_t type) {
  AddMobjs([type](const mobj_t& mo) { return mo.type == type; });
}
void TActorKeyList::AddSector(int32_t sector) {
  // The sector number comes from a script, so it is checked before it is used as an index. A bad
  // one adds nothing.
  if (sectors == nullptr || sector < 0 || sector >= numsectors) return;
  for (mobj_t* mo = sectors[sector].thinglist; mo != nullptr; mo = mo->sector_next) Add(mo->key);
}
void TActorKeyList::AddSectorTag(int32_t tag) {
  if (sectors == nullptr) return;
  // Several sectors may share a tag. Their things are added sector by sector, in index order.
  for (int32_t s = 0; s < numsectors; ++s)
    if (sectors[s].tag == tag) AddSector(s);
}

namespace psgame {

namespace {

// The list starts empty with duplicates off, so the fills that walk the thinkers can append
// without searching. Its storage is freed on return, and the keys live on in the vector.
template <typename F>
std::vector<uint32_t> Fill(F fill) {
  TActorKeyList list;
  fill(list);
  std::vector<uint32_t> out;
  list.ToVector(out);
  return out;
}

mobj_t* A(uint32_t key) { return PS_ActorFromKey(key); }

// The object is unlinked while it still has its old position and linked again at the new one.
// Writing x or y alone would leave it listed at the place it came from.
void Relink(mobj_t* mo, fixed_t x, fixed_t y) {
  P_UnlinkMobj(mo);
  mo->x = x;
  mo->y = y;
  P_LinkMobj(mo);
}

// A value out of the 32-bit range is clamped to it.
int32_t SaturatedRound(double v) {
  // NaN and values outside the range are dealt with before the cast, whose result would otherwise
  // be undefined. Halves go to the even neighbour in the default rounding mode, so 2.5 gives 2.
  if (std::isnan(v)) return 0;
  const double r = std::nearbyint(v);
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

// The caller names the field by a pointer to member, so one function serves all the sound getters
// below. The sound belongs to the type, and a missing actor or type gives an empty name.
std::string TypeSound(uint32_t key, int32_t mobjinfo_t::*field) {
  mobj_t* mo = A(key);
  return mo != nullptr && mo->info != nullptr ? SoundName(mo->info->*field) : std::string();
}

}  // namespace

std::vector<uint32_t> AllActors() { return Fill([](TActorKeyList& l) { l.AddAllActors(); }); }
std::vector<uint32_t> AllMonstersAlive() { return Fill([](TActorKeyList& l) { l.AddMonstersAlive(); }); }
std::vector<uint32_t> AllMonstersDead() { return Fill([](TActorKeyList& l) { l.AddMonstersDead(); }); }
std::vector<uint32_t> AllMonsters() { return Fill([](TActorKeyList& l) { l.AddMonsters(); }); }
std::vector<uint32_t> AllMissiles() { return Fill([](TActorKeyList& l) { l.AddMissiles(); }); }
std::vector<uint32_t> AllAtSector(int32_t sec) { return Fill([sec](TActorKeyList& l) { l.AddSector(sec); }); }
std::vector<uint32_t> AllAtSectorTag(int32_t tag) { return Fill([tag](TActorKeyList& l) { l.AddSectorTag(tag); }); }
std::vector<uint32_t> AllEditorNumber(int32_t n) { return Fill([n](TActorKeyList& l) { l.AddEditorNumber(n); }); }
std::vector<uint32_t> AllType(int32_t t) { return Fill([t](TActorKeyList& l) { l.AddType(t); }); }

std::string SoundName(int32_t sound) { return S_GetSoundName(sound); }

std::string MobjName(const mobjinfo_t& info) {
  // The length is limited to the size of the array, so a name that fills it without a closing zero
  // is still read correctly.
  return std::string(info.name, strnlen(info.name, sizeof(info.name)));
}

// Passing a key through the lookup turns 0 into the current actor's own key, which goes on naming
// that actor after another one becomes current.
uint32_t ActorRef(uint32_t key) { return PS_KeyOfActor(A(key)); }

uint32_t GetActorTarget(uint32_t key) {
  mobj_t* mo = A(key);
  if (mo == nullptr) return static_cast<uint32_t>(PS_INVALID);
  // For a player the target is worked out from the aim at the time of the call, so a value stored
  // by SetActorTarget is not what comes back. Other actors give their stored target.
  mobj_t* aim = mo->player != nullptr ? (P_PlayerAimTarget(mo))
                                      : mo->target;
  return PS_KeyOfActor(aim);
}
void SetActorTarget(uint32_t key, uint32_t targ) {
  // The target key is looked up like any other: 0 makes the current actor the target, and a key
  // that names nobody clears it.
  if (mobj_t* mo = A(key)) mo->target = A(targ);
}

fixed_t GetActorX(uint32_t key) {
  mobj_t* mo = A(key);
  return mo ? mo->x : 0;
}
void SetActorX(uint32_t key, fixed_t v) {
  if (mobj_t* mo = A(key)) Relink(mo, v, mo->y);
}
fixed_t GetActorY(uint32_t key) {
  mobj_t* mo = A(key);
  return mo ? mo->y : 0;
}
void SetActorY(uint32_t key, fixed_t v) {
  if (mobj_t* mo = A(key)) Relink(mo, mo->x, v);
}
void SetActorPosition(uint32_t key, fixed_t x, fixed_t y, fixed_t z) {
  mobj_t* mo = A(key);
  if (mo == nullptr) return;
  // One unlink and one link for the whole move, so the object is never linked at the new x with
  // the old y, as it would be by SetActorX followed by SetActorY.
  P_UnlinkMobj(mo);
  mo->x = x;
  mo->y = y;
  mo->z = z;
  P_LinkMobj(mo);
}

// Makes a getter and setter pair for members that can be written without relinking the object. The
// value is stored as given, with no range check, and a missing actor reads as 0.
#define PSI_ACTOR_FIELD(GET, SET, TYPE, FIELD)   \
  TYPE GET(uint32_t key) {                       \
    mobj_t* mo = A(key);                         \
    return mo ? mo->FIELD : TYPE{};              \
  }                                              \
  void SET(uint32_t key, TYPE v) {               \
    if (mobj_t* mo = A(key)) mo->FIELD = v;      \
  }
PSI_ACTOR_FIELD(GetActorZ, SetActorZ, fixed_t, z)
PSI_ACTOR_FIELD(GetActorMOMX, SetActorMOMX, fixed_t, momx)
PSI_ACTOR_FIELD(GetActorMOMY, SetActorMOMY, fixed_t, momy)
PSI_ACTOR_FIELD(GetActorMOMZ, SetActorMOMZ, fixed_t, momz)
PSI_ACTOR_FIELD(GetActorFloorZ, SetActorFloorZ, fixed_t, floorz)
PSI_ACTOR_FIELD(GetActorCeilingZ, SetActorCeilingZ, fixed_t, ceilingz)
PSI_ACTOR_FIELD(GetActorAngle, SetActorAngle, uint32_t, angle)
PSI_ACTOR_FIELD(GetActorHeight, SetActorHeight, fixed_t, height)
#undef PSI_ACTOR_FIELD


fixed_t GetActorSpeed(uint32_t key) {
  // The length takes in the vertical momentum, so a falling actor has speed even when it does not
  // move sideways.
  mobj_t* mo = A(key);
  return mo ? PS_VectorLength(mo->momx, mo->momy, mo->momz) : 0;
}
void SetActorSpeed(uint32_t key, fixed_t speed) {
  mobj_t* mo = A(key);
  if (mo == nullptr) return;
  const fixed_t h = PS_VectorLength(mo->momx, mo->momy, mo->momz);
  // An actor at rest has no direction to scale and stays at rest. This also keeps the division
  // below from dividing by 0.
  if (h == 0) return;
  // All three parts are scaled alike, which keeps the direction: momentum (3.0, 4.0, 0) has length
  // 5.0, so speed 10.0 gives the factor 2 and (6.0, 8.0, 0). A negative speed turns the direction
  // round.
  const double f = static_cast<double>(speed) / static_cast<double>(h);
  mo->momx = SaturatedRound(mo->momx * f);
  mo->momy = SaturatedRound(mo->momy * f);
  mo->momz = SaturatedRound(mo->momz * f);
}

int32_t GetActorSector(uint32_t key) {
  mobj_t* mo = A(key);
  // The 0 given here is also the index of the first sector, so a script that must tell the two
  // apart has to ask IsValidActor.
  if (mo == nullptr || mo->subsector == nullptr || mo->subsector->sector == nullptr) return 0;
  return mo->subsector->sector->index;
}

int32_t GetActorHealth(uint32_t key) {
  mobj_t* mo = A(key);
  return mo ? mo->health : 0;
}
void SetActorHealth(uint32_t key, int32_t h) {
  mobj_t* mo = A(key);
  if (mo == nullptr) return;
  if (h > 0) {
    mo->health = h;
    // A player's health is held in two places, and both must be set or they drift apart.
    if (mo->player != nullptr) mo->player->health = h;
    return;
  }
  // Zero or less is not stored. Heavy damage without inflictor or source is dealt instead, so that
  // the actor goes through the game's damage code rather than just carrying a low number.
  P_DamageMobj(mo, nullptr, nullptr, 10000);
}

int32_t GetActorSpawnHealth(uint32_t key) {
  mobj_t* mo = A(key);
  return mo && mo->info ? mo->info->spawnhealth : 0;
}
int32_t GetActorMass(uint32_t key) {
  mobj_t* mo = A(key);
  return mo && mo->info ? mo->info->mass : 0;
}

int32_t GetActorCustomDropItem(uint32_t key) {
  mobj_t* mo = A(key);
  return mo ? mo->dropitem : 0;
}
void SetActorCustomDropItem(uint32_t key, int32_t v) {
  if (mobj_t* mo = A(key)) {
    mo->dropitem = v;
    // The flag marks the item as set by hand, so even the value 0 can be told from an actor that
    // was never given one.
    mo->flags2_ex |= MF2_EX_CUSTOMDROPITEM;
  }
}
void SetActorDefaultDropItem(uint32_t key) {
  if (mobj_t* mo = A(key)) {
    // Takes back both halves of SetActorCustomDropItem, the value and the flag.
    mo->dropitem = 0;
    mo->flags2_ex &= ~MF2_EX_CUSTOMDROPITEM;
  }
}

// The same pattern for further members, with plain integer in place of the type argument.
#define PSI_ACTOR_INT(GET, SET, FIELD)           \
  int32_t GET(uint32_t key) {                    \
    mobj_t* mo = A(key);                         \
    return mo ? mo->FIELD : 0;                   \
  }                                              \
  void SET(uint32_t key, int32_t v) {            \
    if (mobj_t* mo = A(key)) mo->FIELD = v;      \
  }
PSI_ACTOR_INT(GetActorPushFactor, SetActorPushFactor, pushfactor)
PSI_ACTOR_INT(GetActorScale, SetActorScale, scale)
PSI_ACTOR_INT(GetActorGravity, SetActorGravity, gravity)
#undef PSI_ACTOR_INT

int32_t GetActorCustomParam(uint32_t key, std::string parm) {
  mobj_t* mo = A(key);
  // The last argument is the fallback 0, the same value a missing actor gives.
  return mo ? P_GetMobjCustomParam(mo, parm, 0) : 0;
}
void SetActorCustomParam(uint32_t key, std::string parm, int32_t v) {
  if (mobj_t* mo = A(key)) P_SetMobjCustomParam(mo, parm, v);
}

bool CheckActorFlag(uint32_t key, uint32_t flag) {
  uint32_t mask;
  const uint32_t* w = PS_ActorFlagWord(A(key), flag, mask);
  // The word is tested before it is read. A missing actor and a flag number without a word both
  // count as a flag that is not set.
  return w != nullptr && (*w & mask) != 0;
}
void SetActorFlag(uint32_t key, uint32_t flag) {
  uint32_t mask;
  // Only the one bit changes and the others in the word are kept. Flag numbers 32 to 63 and from
  // 192 up find no word and are ignored.
  if (uint32_t* w = PS_ActorFlagWord(A(key), flag, mask)) *w |= mask;
}
void UnSetActorFlag(uint32_t key, uint32_t flag) {
  uint32_t mask;
  if (uint32_t* w = PS_ActorFlagWord(A(key), flag, mask)) *w &= ~mask;
}

std::string GetActorName(uint32_t key) {
  mobj_t* mo = A(key);
  return mo && mo->info ? MobjName(*mo->info) : std::string();
}

namespace {

fixed_t Distance(uint32_t key1, uint32_t key2, bool withz) {
  mobj_t* a = A(key1);
  mobj_t* b = A(key2);
  // A missing actor gives 0, the same as two actors in one spot.
  if (a == nullptr || b == nullptr) return 0;
  // Differences of far points leave the 32-bit range: they saturate.
  auto diff = [](fixed_t p, fixed_t q) {
    // Worked out in 64 bits and then limited: 2000000000 less -2000000000 is 4000000000 and
    // becomes 2147483647. The lower limit is -2147483647, so swapping the two actors gives the
    // same distance.
    const int64_t d = static_cast<int64_t>(p) - q;
    return static_cast<fixed_t>(d > INT32_MAX ? INT32_MAX : d < -INT32_MAX ? -INT32_MAX : d);
  };
  return PS_VectorLength(diff(a->x, b->x), diff(a->y, b->y), withz ? diff(a->z, b->z) : 0);
}

}  // namespace

fixed_t GetActorDistanceXY(uint32_t key1, uint32_t key2) { return Distance(key1, key2, false); }
fixed_t GetActorDistanceXYZ(uint32_t key1, uint32_t key2) { return Distance(key1, key2, true); }

int32_t GetActorMobjType(uint32_t key) {
  mobj_t* mo = A(key);
  // Not 0 for a missing actor, since 0 is itself a valid type number.
  return mo ? mo->type : PS_INVALID;
}
int32_t GetActorEditorNumber(uint32_t key) {
  mobj_t* mo = A(key);
  return mo && mo->info ? mo->info->zethednum : PS_INVALID;
}

int32_t GetActorState(uint32_t key) {
  mobj_t* mo = A(key);
  if (mo == nullptr || mo->state == nullptr) return PS_INVALID;
  // Scripts see states as numbers, so the pointer is turned back into its index in the table. A
  // state that is not in the table counts as none.
  const int32_t s = states.IndexOf(mo->state);
  return s < 0 ? PS_INVALID : s;
}
void SetActorState(uint32_t key, int32_t v) {
  mobj_t* mo = A(key);
  // The number is checked against the table first, since it comes straight from the script.
  if (mo != nullptr && v >= 0 && v < numstates) P_SetMobjState(mo, v);
}

bool IsValidActor(uint32_t key) { return A(key) != nullptr; }

void ActorPlaySound(uint32_t key, std::string snd) {
  // A key that names no actor plays nothing rather than at the listener.
  if (mobj_t* mo = A(key)) PS_PlayNamedSound(mo, snd);
}
void PlaySound(std::string snd) { PS_PlayNamedSound(nullptr, snd); }

int32_t GetActorPlayer(uint32_t key) {
  mobj_t* mo = A(key);
  if (mo == nullptr || mo->player == nullptr) return PS_INVALID;
  // The slot number is the distance from the start of the players array. It is checked against the
  // array before playeringame is indexed with it, and a slot not in the game counts as no player.
  const ptrdiff_t p = mo->player - players;
  if (p < 0 || p >= MAXPLAYERS || !playeringame[p]) return PS_INVALID;
  return static_cast<int32_t>(p);
}

uint32_t SpawnActorType(fixed_t x, fixed_t y, fixed_t z, int32_t typ) {
  // The last stop for the other two spawn routines as well: a type number out of range from either
  // look-up is refused here. Without a key list nothing is spawned, since its key could not be
  // looked up afterwards.
  if (typ < 0 || typ >= nummobjtypes || mobjlist == nullptr) return static_cast<uint32_t>(PS_INVALID);
  return PS_KeyOfActor(P_CreateMobj(x, y, z, typ, nullptr));
}
uint32_t SpawnActorEditorNumber(fixed_t x, fixed_t y, fixed_t z, int32_t ednum) {
  // Editor numbers below 0 name no placeable type (the look-up would give
  // the first type that cannot be placed).
  if (ednum < 0) return static_cast<uint32_t>(PS_INVALID);
  return SpawnActorType(x, y, z, Info_GetMobjNumForEdNum(ednum));
}
uint32_t SpawnActorName(fixed_t x, fixed_t y, fixed_t z, std::string name) {
  // The look-up result is passed on untested, because SpawnActorType checks the range.
  return SpawnActorType(x, y, z, Info_GetMobjNumForName(name));
}

void RemoveActor(uint32_t key) {
  if (mobj_t* mo = A(key)) RemoveSelf(mo);
}

bool CheckActorSight(uint32_t key1, uint32_t key2) {
  mobj_t* a = A(key1);
  mobj_t* b = A(key2);
  // The null tests come first, so the sight check always gets two live objects.
  return a != nullptr && b != nullptr && P_SightCheck(a, b);
}

int32_t ActorTypeFromEditorNumber(int32_t ednum) { return Info_GetMobjNumForEdNum(ednum); }
int32_t ActorTypeFromName(std::string name) { return Info_GetMobjNumForName(name); }

std::string GetActorSeeSound(uint32_t key) { return TypeSound(key, &mobjinfo_t::seesound); }
std::string GetActorAttackSound(uint32_t key) { return TypeSound(key, &mobjinfo_t::attacksound); }
std::string GetActorPainSound(uint32_t key) { return TypeSound(key, &mobjinfo_t::painsound); }
std::string GetActorDeathSound(uint32_t key) { return TypeSound(key, &mobjinfo_t::deathsound); }
std::string GetActorActiveSound(uint32_t key) { return TypeSound(key, &mobjinfo_t::activesound); }
std::string GetActorCustomSound1(uint32_t key) { return TypeSound(key, &mobjinfo_t::customsound1); }
std::string GetActorCustomSound2(uint32_t key) { return TypeSound(key, &mobjinfo_t::customsound2); }
std::string GetActorCustomSound3(uint32_t key) { return TypeSound(key, &mobjinfo_t::customsound3); }
std::string GetActorMeleeSound(uint32_t key) { return TypeSound(key, &mobjinfo_t::meleesound); }

namespace {

// The executor argument is not part of the script's declaration, which has no parameters. The
// script gets the real key of the current actor rather than 0.
uint32_t CurrentActorKey(TPSExec*) { return PS_KeyOfActor(A(0)); }

// function TActor (key): !TActor, a class reference made of the key.
bool ActorReference(TPSExec*, TPSExternalProcRec*, TPSStack*, TPSStack* st) {
  // Two entries are needed: the result slot on top of the stack and the key below it. False
  // reports the failed call to the executor.
  if (st->Count() < 2) return false;
  // The reference holds the resolved key itself, not an address, so TActor(0) stays bound to the
  // actor that was current when it was made.
  StoreRaw(At(st, -1), ActorRef(RawValue(At(st, -2))));
  return true;
}

// The routine SYSTEM merges long-word arrays with.
psnativebinder_t SystemRoutine(const char* prefix) {
  // Searches the declarations of SYSTEM for one that starts with the prefix, so changing the start
  // of that header there breaks the link. SYSTEM must be in the registry with its routines before
  // this runs.
  if (TProcedureList* sys = PS_FindUnit("SYSTEM"))
    for (const procedureitem_t& item : sys->Items())
      if (item.declaration.rfind(prefix, 0) == 0) return item.routine;
  // Without a match the caller gets an empty binder, which has nothing to register.
  return nullptr;
}

}  // namespace

// Each declaration is plain text that must agree with its C++ function in the order and types of
// the parameters and in the result. Nothing here compares the two, so change both together.
void AddActorRoutines(TProcedureList& u) {
  u.Add("function Actor: LongWord;", Bind(&CurrentActorKey));
  // Stored as a procedure with its result type given apart, because the result is a class
  // reference. The last text is the function header as a script sees it. The raw adapter works on
  // the stack itself instead of going through Bind.
  u.AddWithResultType("procedure TActor(const key: LongWord);", "!TActor", Raw(&ActorReference),
                      "function TActor(const key: LongWord): !TActor;");
  u.Add("function GetActorTarget(const key: LongWord): LongWord;", Bind(&GetActorTarget));
  u.Add("procedure SetActorTarget(const key: LongWord; const targ: LongWord);", Bind(&SetActorTarget));
  u.Add("function GetActorX(const key: LongWord): fixed_t;", Bind(&GetActorX));
  u.Add("procedure SetActorX(const key: LongWord; const x: fixed_t);", Bind(&SetActorX));
  u.Add("function GetActorY(const key: LongWord): fixed_t;", Bind(&GetActorY));
  u.Add("procedure SetActorY(const key: LongWord; const y: fixed_t);", Bind(&SetActorY));
  u.Add("function GetActorZ(const key: LongWord): fixed_t;", Bind(&GetActorZ));
  u.Add("procedure SetActorZ(const key: LongWord; const z: fixed_t);", Bind(&SetActorZ));
  u.Add("procedure SetActorPosition(const key: LongWord; const x, y, z: fixed_t);", Bind(&SetActorPosition));
  u.Add("function GetActorMOMX(const key: LongWord): fixed_t;", Bind(&GetActorMOMX));
  u.Add("procedure SetActorMOMX(const key: LongWord; const x: fixed_t);", Bind(&SetActorMOMX));
  u.Add("function GetActorMOMY(const key: LongWord): fixed_t;", Bind(&GetActorMOMY));
  u.Add("procedure SetActorMOMY(const key: LongWord; const y: fixed_t);", Bind(&SetActorMOMY));
  u.Add("function GetActorMOMZ(const key: LongWord): fixed_t;", Bind(&GetActorMOMZ));
  u.Add("procedure SetActorMOMZ(const key: LongWord; const z: fixed_t);", Bind(&SetActorMOMZ));
  u.Add("function GetActorFloorZ(const key: LongWord): fixed_t;", Bind(&GetActorFloorZ));
  u.Add("procedure SetActorFloorZ(const key: LongWord; const z: fixed_t);", Bind(&SetActorFloorZ));
  u.Add("function GetActorCeilingZ(const key: LongWord): fixed_t;", Bind(&GetActorCeilingZ));
  u.Add("procedure SetActorCeilingZ(const key: LongWord; const z: fixed_t);", Bind(&SetActorCeilingZ));
  u.Add("function GetActorSpeed(const key: LongWord): fixed_t;", Bind(&GetActorSpeed));
  u.Add("procedure SetActorSpeed(const key: LongWord; const speed: fixed_t);", Bind(&SetActorSpeed));
  u.Add("function GetActorAngle(const key: LongWord): angle_t;", Bind(&GetActorAngle));
  u.Add("procedure SetActorAngle(const key: LongWord; const angle: angle_t);", Bind(&SetActorAngle));
  u.Add("function GetActorSector(const key: LongWord): integer;", Bind(&GetActorSector));
  u.Add("function GetActorHealth(const key: LongWord): integer;", Bind(&GetActorHealth));
  u.Add("procedure SetActorHealth(const key: LongWord; const h: integer);", Bind(&SetActorHealth));
  u.Add("function GetActorSpawnHealth(const key: LongWord): integer;", Bind(&GetActorSpawnHealth));
  u.Add("function GetActorMass(const key: LongWord): integer;", Bind(&GetActorMass));
  u.Add("function GetActorHeight(const key: LongWord): fixed_t;", Bind(&GetActorHeight));
  u.Add("procedure SetActorHeight(const key: LongWord; const h: fixed_t);", Bind(&SetActorHeight));
  u.Add("function GetActorCustomDropItem(const key: LongWord): integer;", Bind(&GetActorCustomDropItem));
  u.Add("procedure SetActorCustomDropItem(const key: LongWord; const value: integer);",
        Bind(&SetActorCustomDropItem));
  u.Add("procedure SetActorDefaultDropItem(const key: LongWord);", Bind(&SetActorDefaultDropItem));
  u.Add("function GetActorPushFactor(const key: LongWord): integer;", Bind(&GetActorPushFactor));
  u.Add("procedure SetActorPushFactor(const key: LongWord; const value: integer);", Bind(&SetActorPushFactor));
  u.Add("function GetActorScale(const key: LongWord): integer;", Bind(&GetActorScale));
  u.Add("procedure SetActorScale(const key: LongWord; const value: integer);", Bind(&SetActorScale));
  u.Add("function GetActorGravity(const key: LongWord): integer;", Bind(&GetActorGravity));
  u.Add("procedure SetActorGravity(const key: LongWord; const value: integer);", Bind(&SetActorGravity));
  u.Add("function GetActorCustomParam(const key: LongWord; const parm: string): integer;",
        Bind(&GetActorCustomParam));
  u.Add("procedure SetActorCustomParam(const key: LongWord; const parm: string; const value: integer);",
        Bind(&SetActorCustomParam));
  u.Add("function CheckActorFlag(const key: LongWord; const flag: LongWord): boolean;", Bind(&CheckActorFlag));
  u.Add("procedure SetActorFlag(const key: LongWord; const flag: LongWord);", Bind(&SetActorFlag));
  u.Add("procedure UnSetActorFlag(const key: LongWord; const flag: LongWord);", Bind(&UnSetActorFlag));
  u.Add("function GetActorName(const key: LongWord): string;", Bind(&GetActorName));
  u.Add("function GetActorDistanceXY(const key1, key2: LongWord): fixed_t;", Bind(&GetActorDistanceXY));
  u.Add("function GetActorDistanceXYZ(const key1, key2: LongWord): fixed_t;", Bind(&GetActorDistanceXYZ));
  u.Add("function GetActorMobjType(const key: LongWord): integer;", Bind(&GetActorMobjType));
  u.Add("function GetActorEditorNumber(const key: LongWord): integer;", Bind(&GetActorEditorNumber));
  u.Add("function GetActorState(const key: LongWord): integer;", Bind(&GetActorState));
  u.Add("procedure SetActorState(const key: LongWord; const value: Integer);", Bind(&SetActorState));
  u.Add("function IsValidActor(const key: LongWord): boolean;", Bind(&IsValidActor));
  u.Add("procedure ActorPlaySound(const key: LongWord; const snd: string);", Bind(&ActorPlaySound));
  u.Add("procedure PlaySound(const snd: string);", Bind(&PlaySound));
  u.Add("function GetActorPlayer(const key: LongWord): integer;", Bind(&GetActorPlayer));
  u.Add("function SpawnActorType(x, y, z: fixed_t; const typ: integer): LongWord;", Bind(&SpawnActorType));
  u.Add("function SpawnActorEditorNumber(x, y, z: fixed_t; const ednum: integer): LongWord;",
        Bind(&SpawnActorEditorNumber));
  u.Add("function SpawnActorName(x, y, z: fixed_t; const name: string): LongWord;", Bind(&SpawnActorName));
  u.Add("procedure RemoveActor(const key: LongWord);", Bind(&RemoveActor));
  u.Add("function CheckActorSight(const actor1, actor2: LongWord): boolean;", Bind(&CheckActorSight));
  u.Add("function ActorTypeFromEditorNumber(const ednum: integer): integer;", Bind(&ActorTypeFromEditorNumber));
  u.Add("function ActorTypeFromName(const name: string): integer;", Bind(&ActorTypeFromName));
  u.Add("function GetActorSeeSound(const key: LongWord): string;", Bind(&GetActorSeeSound));
  u.Add("function GetActorAttackSound(const key: LongWord): string;", Bind(&GetActorAttackSound));
  u.Add("function GetActorPainSound(const key: LongWord): string;", Bind(&GetActorPainSound));
  u.Add("function GetActorDeathSound(const key: LongWord): string;", Bind(&GetActorDeathSound));
  u.Add("function GetActorActiveSound(const key: LongWord): string;", Bind(&GetActorActiveSound));
  u.Add("function GetActorCustomSound1(const key: LongWord): string;", Bind(&GetActorCustomSound1));
  u.Add("function GetActorCustomSound2(const key: LongWord): string;", Bind(&GetActorCustomSound2));
  u.Add("function GetActorCustomSound3(const key: LongWord): string;", Bind(&GetActorCustomSound3));
  u.Add("function GetActorMeleeSound(const key: LongWord): string;", Bind(&GetActorMeleeSound));
  // Actor keys are long words, so the merge needs no code of its own and takes the binder of the
  // SYSTEM routine under another name.
  u.Add("function MergeActorArrays(const A1, A2: TActorArray): TActorArray;",
        SystemRoutine("function MergeLongWordArrays"));
}

}  // namespace psgame
}  // namespace quarn
