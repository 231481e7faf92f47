/*
 * Script routines reach the engine in two ways here: a typed C++ function is registered through
 * Bind, while a handler that works on stack cells itself goes through Raw and uses the cell
 * helpers. Those helpers first resolve a cell to a data pointer and a type record, then choose the
 * access by that type. A failed read gives a fallback value, while a failed write throws
 * EPSNativeError. Level objects pass as table indexes and actors as 32-bit keys, and the shared
 * declarations let the class and collection code call the same flat functions that scripts call.
 */
#pragma once
// What the files of the game interface share: binding routines to the unit
// and reading and writing the stack cells of routines whose values the
// typed adapters do not take (class references and dynamic arrays).
#include <cstdint>
#include <string>
#include <vector>

#include "scripting/ps_proclist.h"
#include "scripting/psi_game.h"
#include "scriptlang/ps_runtime.h"

namespace quarn::psgame {

// The lambda keeps just the function pointer and does the registration when it is later called
// with an executor and a name. The script name is therefore not fixed here, and one function can
// be bound under several names. F carries the full C++ signature on to RegisterNativeFunction.
template <typename F>
psnativebinder_t Bind(F* fn) {
  return [fn](TPSExec& exec, const std::string& name) { RegisterNativeFunction(exec, name, fn); };
}

// Unlike Bind, this passes no signature on, so the handler itself must agree with the script
// declaration on the number, order and types of the cells.
inline psnativebinder_t Raw(TPSProcHandler handler) {
  return [handler](TPSExec& exec, const std::string& name) { exec.AddNativeEntry(name, handler, nullptr, nullptr); };
}

// The cell at a negative index from the top.
inline TPSTypedCell* At(TPSStack* st, int32_t index) { return st->GetItem(st->Count() + index); }

// The raw 32-bit value of a cell: a class cell's reference as it is, any
// number as its 32 bits.
inline uint32_t RawValue(TPSTypedCell* c) {
  void* d;
  const TPSTypeRec* t;
  // d and t have no value until PSCellTarget succeeds, so this test must come before any use of
  // them. A cell without a target reads as PS_INVALID, not as 0.
  if (!PSCellTarget(c, d, t)) return static_cast<uint32_t>(PS_INVALID);
  // Class cells are loaded directly as 32 bits, so the number conversion below sees only the other
  // types.
  if (t->BaseType == tcClass) return PSLoad<uint32_t>(d);
  return GetValueUInt(d, t);
}

// Keeps the bit pattern, so a cell holding 0xFFFFFFFF reads as -1.
inline int32_t IntValue(TPSTypedCell* c) { return static_cast<int32_t>(RawValue(c)); }

// A cell that cannot be resolved gives an empty string, so a caller cannot tell it from a cell
// that holds an empty text.
inline std::string TextValue(TPSTypedCell* c) {
  void* d;
  const TPSTypeRec* t;
  if (!PSCellTarget(c, d, t)) return std::string();
  return GetValueAnsiString(d, t);
}

// Any nonzero bit counts as true, including a nonzero class reference. The fallback for an
// unresolved cell is PS_INVALID and goes through the same test.
inline bool BoolValue(TPSTypedCell* c) { return RawValue(c) != 0; }

// Stores a reference into a class cell (or a number into a number cell).
inline void StoreRaw(TPSTypedCell* c, uint32_t v) {
  void* d;
  const TPSTypeRec* t;
  if (!PSCellTarget(c, d, t)) throw EPSNativeError(kPSTypeMismatchText);
  // The reference overwrites the cell's 32 bits as it is. Nothing here checks that it belongs to
  // the class of the cell, so the caller must pass a reference of the right kind.
  if (t->BaseType == tcClass) {
    PSStore<uint32_t>(d, v);
    return;
  }
  // SetValueUInt reports a type it cannot store into by returning false, which becomes a script
  // error here instead of a lost write.
  if (!SetValueUInt(d, t, v)) throw EPSNativeError(kPSTypeMismatchText);
}

// For results with a C++ type of their own: psadapt::Set<T> decides whether T fits the cell's
// type. The || keeps it from running with an unset d and t when the cell has no target.
template <typename T>
void StoreValue(TPSTypedCell* c, const T& v) {
  void* d;
  const TPSTypeRec* t;
  if (!PSCellTarget(c, d, t) || !psadapt::Set<T>(d, t, v)) throw EPSNativeError(kPSTypeMismatchText);
}

// Sets a dynamic array of 32-bit elements to the values.
template <typename T>
void StoreArray(TPSTypedCell* c, const std::vector<T>& values) {
  // The copy below moves whole 4-byte units, so T must be exactly that size; both the uint32_t key
  // lists and the int32_t index lists fit.
  static_assert(sizeof(T) == 4);
  void* d;
  const TPSTypeRec* t;
  if (!PSCellTarget(c, d, t) || t->BaseType != tcArray) throw EPSNativeError(kPSTypeMismatchText);
  const TPSTypeRec* element = AsArray(t)->ElementType;
  // The script side must agree on the element size as well. With 2-byte elements, three values
  // would need 12 bytes where the array had only 6.
  if (element == nullptr || element->RealSize != 4) throw EPSNativeError(kPSTypeMismatchText);
  // The length is set before the data pointer is fetched, because resizing can give the array
  // another block. The old contents are replaced in full, and an empty vector leaves an array of
  // length 0.
  DynArraySetLength(d, t, static_cast<int32_t>(values.size()));
  // An empty array may have no data block, so the copy is skipped for it.
  if (!values.empty()) std::memcpy(DynArrayData(d), values.data(), values.size() * 4);
}

// Reference values of the map item classes: index plus 1.
inline uint32_t IndexRef(int32_t index, int32_t count) {
  // With a count of 10, index 0 gives 1 and index 9 gives 10, while -1 and 10 give PS_INVALID. The
  // shift by one keeps 0 from ever standing for a real item.
  return index >= 0 && index < count ? static_cast<uint32_t>(index) + 1 : static_cast<uint32_t>(PS_INVALID);
}
// Undoes IndexRef without a range check: 1 gives 0, and 0 wraps round to -1, which InTable
// rejects. Check the result against the table's count before indexing with it.
inline int32_t RefIndex(uint32_t ref) { return static_cast<int32_t>(ref - 1); }

// Ranges of the level tables.
inline bool InTable(int32_t index, int32_t count) { return index >= 0 && index < count; }

// The unit's routines by group, in the unit's order.
void AddActorRoutines(TProcedureList& u);
void AddGeometryRoutines(TProcedureList& u);
void AddPlayerRoutines(TProcedureList& u);

// Actors: the array fills of the collections.
std::vector<uint32_t> AllActors();
// These lists hold 32-bit values, so a handler can pass them straight to StoreArray.
std::vector<uint32_t> AllMonstersAlive();
std::vector<uint32_t> AllMonstersDead();
std::vector<uint32_t> AllMonsters();
std::vector<uint32_t> AllMissiles();
std::vector<uint32_t> AllAtSector(int32_t sec);
std::vector<uint32_t> AllAtSectorTag(int32_t tag);
std::vector<uint32_t> AllEditorNumber(int32_t ednum);
std::vector<uint32_t> AllType(int32_t type);

// The flat routines the classes are made of.
uint32_t GetActorTarget(uint32_t key);
void SetActorTarget(uint32_t key, uint32_t targ);
fixed_t GetActorX(uint32_t key);
void SetActorX(uint32_t key, fixed_t v);
fixed_t GetActorY(uint32_t key);
void SetActorY(uint32_t key, fixed_t v);
fixed_t GetActorZ(uint32_t key);
void SetActorZ(uint32_t key, fixed_t v);
void SetActorPosition(uint32_t key, fixed_t x, fixed_t y, fixed_t z);
fixed_t GetActorMOMX(uint32_t key);
void SetActorMOMX(uint32_t key, fixed_t v);
fixed_t GetActorMOMY(uint32_t key);
void SetActorMOMY(uint32_t key, fixed_t v);
fixed_t GetActorMOMZ(uint32_t key);
void SetActorMOMZ(uint32_t key, fixed_t v);
fixed_t GetActorFloorZ(uint32_t key);
void SetActorFloorZ(uint32_t key, fixed_t v);
fixed_t GetActorCeilingZ(uint32_t key);
void SetActorCeilingZ(uint32_t key, fixed_t v);
fixed_t GetActorSpeed(uint32_t key);
void SetActorSpeed(uint32_t key, fixed_t v);
uint32_t GetActorAngle(uint32_t key);
void SetActorAngle(uint32_t key, uint32_t v);
int32_t GetActorSector(uint32_t key);
int32_t GetActorHealth(uint32_t key);
void SetActorHealth(uint32_t key, int32_t v);
int32_t GetActorSpawnHealth(uint32_t key);
int32_t GetActorMass(uint32_t key);
fixed_t GetActorHeight(uint32_t key);
void SetActorHeight(uint32_t key, fixed_t v);
int32_t GetActorCustomDropItem(uint32_t key);
void SetActorCustomDropItem(uint32_t key, int32_t v);
int32_t GetActorCustomParam(uint32_t key, std::string parm);
void SetActorCustomParam(uint32_t key, std::string parm, int32_t v);
bool CheckActorFlag(uint32_t key, uint32_t flag);
void SetActorFlag(uint32_t key, uint32_t flag);
void UnSetActorFlag(uint32_t key, uint32_t flag);
std::string GetActorName(uint32_t key);
int32_t GetActorMobjType(uint32_t key);
int32_t GetActorEditorNumber(uint32_t key);
int32_t GetActorState(uint32_t key);
void SetActorState(uint32_t key, int32_t v);
void ActorPlaySound(uint32_t key, std::string snd);
int32_t GetActorPlayer(uint32_t key);
void RemoveActor(uint32_t key);
std::string GetActorSeeSound(uint32_t key);
std::string GetActorAttackSound(uint32_t key);
std::string GetActorPainSound(uint32_t key);
std::string GetActorDeathSound(uint32_t key);
std::string GetActorActiveSound(uint32_t key);
std::string GetActorCustomSound1(uint32_t key);
std::string GetActorCustomSound2(uint32_t key);
std::string GetActorCustomSound3(uint32_t key);
std::string GetActorMeleeSound(uint32_t key);
uint32_t ActorRef(uint32_t key);

// From here on the first argument is an index into a level table, not an actor key, so the two
// kinds of number must not be mixed although both are 32 bits wide.
fixed_t GetVertexX(int32_t v);
fixed_t GetVertexY(int32_t v);
fixed_t GetSideTextureOffset(int32_t sd);
void SetSideTextureOffset(int32_t sd, fixed_t v);
fixed_t GetSideRowOffset(int32_t sd);
void SetSideRowOffset(int32_t sd, fixed_t v);
std::string GetSideTopTexture(int32_t sd);
void SetSideTopTexture(int32_t sd, std::string tex);
std::string GetSideBottomTexture(int32_t sd);
void SetSideBottomTexture(int32_t sd, std::string tex);
std::string GetSideMiddleTexture(int32_t sd);
void SetSideMiddleTexture(int32_t sd, std::string tex);
int32_t GetSideSector(int32_t sd);
int32_t GetLineVertex1(int32_t ld);
int32_t GetLineVertex2(int32_t ld);
fixed_t GetLineDX(int32_t ld);
fixed_t GetLineDY(int32_t ld);
int32_t GetLineSpecial(int32_t ld);
void SetLineSpecial(int32_t ld, int32_t v);
int32_t GetLineTag(int32_t ld);
void SetLineTag(int32_t ld, int32_t v);
bool GetLineTransparent(int32_t ld);
void SetLineTransparent(int32_t ld, bool v);
bool GetLineIsBlocking(int32_t ld);
void SetLineIsBlocking(int32_t ld, bool v);
bool GetLineIsBlockingMonsters(int32_t ld);
void SetLineIsBlockingMonsters(int32_t ld, bool v);
bool GetLineTriggerScripts(int32_t ld);
void SetLineTriggerScripts(int32_t ld, bool v);
int32_t GetLineFrontSide(int32_t ld);
int32_t GetLineBackSide(int32_t ld);
int32_t GetLineFrontSector(int32_t ld);
int32_t GetLineBackSector(int32_t ld);
fixed_t GetSectorFloorHeight(int32_t sec);
void SetSectorFloorHeight(int32_t sec, fixed_t v);
fixed_t GetSectorCeilingHeight(int32_t sec);
void SetSectorCeilingHeight(int32_t sec, fixed_t v);
std::string GetSectorFloorPicture(int32_t sec);
void SetSectorFloorPicture(int32_t sec, std::string pic);
std::string GetSectorCeilingPicture(int32_t sec);
void SetSectorCeilingPicture(int32_t sec, std::string pic);
int32_t GetSectorLightLevel(int32_t sec);
void SetSectorLightLevel(int32_t sec, int32_t v);
int32_t GetSectorSpecial(int32_t sec);
int32_t GetSectorTag(int32_t sec);
void SetSectorTag(int32_t sec, int32_t v);
std::vector<uint32_t> GetSectorActors(int32_t sec);
int32_t GetSectorNumActors(int32_t sec);
std::vector<int32_t> GetSectorLines(int32_t sec);
int32_t GetSectorNumLines(int32_t sec);
fixed_t GetSectorFloorXOffset(int32_t sec);
void SetSectorFloorXOffset(int32_t sec, fixed_t v);
fixed_t GetSectorFloorYOffset(int32_t sec);
void SetSectorFloorYOffset(int32_t sec, fixed_t v);
fixed_t GetSectorCeilingXOffset(int32_t sec);
void SetSectorCeilingXOffset(int32_t sec, fixed_t v);
fixed_t GetSectorCeilingYOffset(int32_t sec);
void SetSectorCeilingYOffset(int32_t sec, fixed_t v);
bool GetSectorRippleFloor(int32_t sec);
void SetSectorRippleFloor(int32_t sec, bool v);
bool GetSectorRippleCeiling(int32_t sec);
void SetSectorRippleCeiling(int32_t sec, bool v);
bool GetSectorInterpolate(int32_t sec);
void SetSectorInterpolate(int32_t sec, bool v);
fixed_t GetSectorGravity(int32_t sec);
void SetSectorGravity(int32_t sec, fixed_t v);
int32_t GetSectorMidSector(int32_t sec);
int32_t GetSectorSlopeSector(int32_t sec);
void SectorPlaySound(int32_t sec, std::string snd);
void SectorMoveZ(int32_t sec, fixed_t dz);

// Reads the count at each call, so do not keep the result across a change of the type table.
int32_t GetMobjInfoCount();
// A row of the thing-type table; nullptr outside it.
const mobjinfo_t* MobjInfoRow(int32_t typ);
std::string SoundName(int32_t sound);
std::string MobjName(const mobjinfo_t& info);

}  // namespace quarn::psgame
