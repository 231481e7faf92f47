/*
 * Hands out the keys of map objects, finds objects again by key, and keeps each object's named
 * integers in a linked list. A key picks its bucket by its low bits, so an object's key must not
 * change while it is in the list, or Remove could search another bucket. Parameter names go
 * through P_CustomParamName before they are stored or compared, so "ammo" in quotes and AMMO name
 * the same node.
 */
#include "play/p_mobjkeys.h"

#include <algorithm>
#include <vector>

#include "base/d_morvel.h"
#include "base/z_zone.h"
#include "play/p_mobj.h"

namespace quarn {

// 1 + 64 + 3 + 4 bytes come before the pointer, which leaves no hidden padding.
static_assert(sizeof(mobjcustomparam_t) == 72 + sizeof(void*));

TMobjList* mobjlist = nullptr;
uint32_t mobjkeycounter = 1;

TMobjList::TMobjList() : buckets_(new TSmartPointerList[MOBJKEYBUCKETS]) {}

TMobjList::~TMobjList() = default;

void TMobjList::Clear() {
  for (int32_t i = 0; i < MOBJKEYBUCKETS; ++i) buckets_[i].Clear();
}

void TMobjList::Add(mobj_t* mobj) {
  if (mobj != nullptr) buckets_[mobj->key & (MOBJKEYBUCKETS - 1)].Add(mobj);
}

void TMobjList::Remove(mobj_t* mobj) {
  if (mobj != nullptr) buckets_[mobj->key & (MOBJKEYBUCKETS - 1)].Remove(mobj);
}

mobj_t* TMobjList::FindByKey(uint32_t key) {
  TSmartPointerList& bucket = buckets_[key & (MOBJKEYBUCKETS - 1)];
  for (int32_t i = 0; i < bucket.Count; ++i) {
    mobj_t* mobj = static_cast<mobj_t*>(bucket.Items[i]);
    if (mobj->key != key) continue;
    // The pointer was read before this call, because Promote may put another item at index i.
    bucket.Promote(i);
    return mobj;
  }
  return nullptr;
}

uint32_t P_NewMobjKey() {
  // Keys run from 1 to MAXMOBJKEY and then start at 1 again; 0 is never handed out.
  if (mobjkeycounter == 0 || mobjkeycounter > MAXMOBJKEY) mobjkeycounter = 1;
  const uint32_t key = mobjkeycounter;
  mobjkeycounter = key + 1 > MAXMOBJKEY ? 1 : key + 1;
  return key;
}

// May replace the object's key, so it has to run before the object is added to mobjlist.
void P_ReserveMobjKey(mobj_t* mobj) {
  if (mobj == nullptr || mobj->key < mobjkeycounter) return;
  if (mobj->key < 0x7FFFFFFFu)
    mobjkeycounter = mobj->key + 1;
  else
    mobj->key = P_NewMobjKey();
}

std::string P_CustomParamName(const std::string& name) {
  std::string n = name;
  if (!n.empty() && n.front() == '"') n.erase(0, 1);
  if (!n.empty() && n.back() == '"') n.pop_back();
  return UpperCaseAscii(n);
}

std::string P_CustomParamNameText(const mobjcustomparam_t& param) {
  return std::string(param.name, std::min<int32_t>(param.namelength, CUSTOMPARAMNAMESIZE));
}

namespace {

mobjcustomparam_t* FindByName(const mobj_t* mobj, const std::string& upper) {
  if (mobj == nullptr) return nullptr;
  // Stored names are cut to 64 characters, so the name looked for is cut too; names that differ
  // only after that share one parameter.
  const std::string cut = upper.substr(0, CUSTOMPARAMNAMESIZE);
  for (mobjcustomparam_t* p = mobj->customparams; p != nullptr; p = p->next)
    if (P_CustomParamNameText(*p) == cut) return p;
  return nullptr;
}

}  // namespace

mobjcustomparam_t* P_FindMobjCustomParam(const mobj_t* mobj, const std::string& name) {
  return FindByName(mobj, P_CustomParamName(name));
}

mobjcustomparam_t* P_SetMobjCustomParam(mobj_t* mobj, const std::string& name, int32_t value) {
  if (mobj == nullptr) return nullptr;
  const std::string upper = P_CustomParamName(name);
  mobjcustomparam_t* p = FindByName(mobj, upper);
  if (p == nullptr) {
    p = static_cast<mobjcustomparam_t*>(Z_Malloc(sizeof(mobjcustomparam_t), ZT_LEVEL, nullptr));
    *p = mobjcustomparam_t();
    const std::string cut = upper.substr(0, CUSTOMPARAMNAMESIZE);
    p->namelength = static_cast<uint8_t>(cut.size());
    std::copy(cut.begin(), cut.end(), p->name);
    p->next = mobj->customparams;
    mobj->customparams = p;
  }
  p->value = value;
  return p;
}

int32_t P_GetMobjCustomParam(const mobj_t* mobj, const std::string& name, int32_t def) {
  const mobjcustomparam_t* p = P_FindMobjCustomParam(mobj, name);
  return p != nullptr ? p->value : def;
}

void P_FreeMobjCustomParams(mobjcustomparam_t* head) {
  std::vector<mobjcustomparam_t*> nodes;
  // The nodes are collected first because a node's next cannot be read once it is freed.
  for (mobjcustomparam_t* p = head; p != nullptr; p = p->next) nodes.push_back(p);
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) Z_Free(*it);
}

}  // namespace quarn
