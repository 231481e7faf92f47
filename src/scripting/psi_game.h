#pragma once
// The game interface of scripts, the unit PS_GAME: actors by key, the map's
// vertexes, sides, lines and sectors, the player slots, the thing types,
// texture sizes and level control, and the script classes over them
// (TActor and the others, reached through the predeclared objects Actors,
// Vertexes, Sides, Lines, Sectors and MobjInfo). No routine raises a script
// error: a bad key, index or name gives a neutral value (0, "", false, or
// 2147483647 for values that name something) and a setter does nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "base/m_fixed.h"
#include "sound/s_sound.h"

namespace quarn {

struct mobj_t;
struct mobjinfo_t;
class TProcedureList;
class TPSPascalCompiler;
class TPSRuntimeClassImporter;
struct TPSNativeClass;
class TPSExec;

// The neutral value of everything that names something.
constexpr int32_t PS_INVALID = 2147483647;

// Key 0 is the current actor (through the key it had when it was made
// current, so a current actor removed during the run is missing), key
// 2147483647 none, any other the living map object with that key.
mobj_t* PS_ActorFromKey(uint32_t key);

// The flag word and bit of a flag number 0..191 (0..31 flags, 64..95
// flags_ex, 96..127 flags2_ex, 128..159 flags3_ex, 160..191 flags4_ex);
// nullptr for any other number.
uint32_t* PS_ActorFlagWord(mobj_t* mobj, uint32_t flag, uint32_t& mask);
const int32_t* PS_MobjInfoFlagWord(const mobjinfo_t& info, uint32_t flag, uint32_t& mask);

// The length of a 16.16 vector, with 64-bit squares and sums; past the
// 16.16 range it saturates at 0x7FFFFFFF. Where the squares fit 32 bits it
// is FixedSqrt of the sum of the FixedMul squares.
fixed_t PS_VectorLength(fixed_t x, fixed_t y, fixed_t z);

// A sound by name from an origin (none: at the listener): blanks below 33
// trimmed from both ends, upper-cased; an empty name or "DS" plays nothing;
// a sound with numbered variants plays one of them (P_ExtRandom).
void PS_PlayNamedSound(soundorigin_t origin, const std::string& name);
// Where the unit's sounds go; S_PlaySound unless replaced.
extern void (*PS_PlaySoundHook)(soundorigin_t origin, int32_t sfx, bool fullvolume);

// An ordered list of actor keys, filled from the level.
class TActorKeyList {
 public:
  TActorKeyList() = default;
  virtual ~TActorKeyList();
  TActorKeyList(const TActorKeyList&) = delete;
  TActorKeyList& operator=(const TActorKeyList&) = delete;

  virtual uint32_t GetKey(int32_t index) const;
  virtual void PutKey(int32_t index, uint32_t key);
  // Switching duplicates off keeps each key once, in order of first place.
  virtual void SetAllowDuplicates(bool flag);

  void Add(uint32_t key);
  // Moves a found key to the front.
  bool Contains(uint32_t key);
  void Clear();
  void ToVector(std::vector<uint32_t>& out) const;

  // Fill operations, in thinker-ring or thing-list order.
  void AddAllActors();
  void AddMonsters();
  void AddMonstersAlive();
  void AddMonstersDead();
  void AddMissiles();
  void AddEditorNumber(int32_t ednum);
  void AddType(int32_t type);
  void AddSector(int32_t sector);
  void AddSectorTag(int32_t tag);

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  bool AllowDuplicates() const { return allowduplicates_; }

 private:
  template <typename P>
  void AddMobjs(P pick);
  // Appends without the duplicate search (the source cannot repeat a key).
  void Append(uint32_t key);

  uint32_t* keys_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  bool allowduplicates_ = false;
};

// The routines of PS_GAME, in the unit's order.
void PSI_AddGameRoutines(TProcedureList& unit);

// The twelve classes and the six predeclared objects for the compiler.
void PS_RegisterGameClasses(TPSPascalCompiler& compiler);
// The same classes at run time, below the root class of the importer.
void PS_RegisterGameRuntimeClasses(TPSRuntimeClassImporter& importer, const TPSNativeClass* root);
// Stores the six placeholder objects into the executor's variables of those
// names, where it has them and they are of class type.
void PS_BindGameObjects(TPSExec& exec);
// The six placeholder objects: made by PS_Init, freed by PS_ShutDown.
void PS_InitGameObjects();
void PS_FreeGameObjects();

}  // namespace quarn
