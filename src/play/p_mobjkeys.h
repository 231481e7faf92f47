#pragma once
// Map-object keys and custom parameters. Scripts, savegames, console
// commands and actions name a map object by its 32-bit key; the key list
// finds it again. Each object may carry named integers, its custom
// parameters, in a list of level-memory nodes.
#include <cstdint>
#include <memory>
#include <string>

#include "base/m_smartpointerlist.h"

namespace quarn {

struct mobj_t;

constexpr uint32_t MAXMOBJKEY = 0x7FFFFFFE;
constexpr int32_t MOBJKEYBUCKETS = 8192;
constexpr int32_t CUSTOMPARAMNAMESIZE = 64;

// One named integer of a map object; 76 bytes in level zone memory.
struct mobjcustomparam_t {
  uint8_t namelength = 0;
  char name[CUSTOMPARAMNAMESIZE] = {};  // upper case, not terminated when full
  uint8_t fill[3] = {};
  int32_t value = 0;
  mobjcustomparam_t* next = nullptr;
};

// The key index: 8192 buckets by the low 13 bits of the key. Found items
// move toward the front of their bucket; removal moves the bucket's last
// item into the hole.
class TMobjList {
 public:
  TMobjList();
  virtual ~TMobjList();
  TMobjList(const TMobjList&) = delete;
  TMobjList& operator=(const TMobjList&) = delete;

  virtual void Clear();
  virtual void Add(mobj_t* mobj);
  virtual void Remove(mobj_t* mobj);
  mobj_t* FindByKey(uint32_t key);

 private:
  std::unique_ptr<TSmartPointerList[]> buckets_;
};

// Created by MObj_Init, freed by MObj_ShutDown; nullptr outside.
extern TMobjList* mobjlist;
// The next key to hand out; 1 at program start, never reset.
extern uint32_t mobjkeycounter;

uint32_t P_NewMobjKey();
// After an object was read back with a stored key: the counter moves past it.
void P_ReserveMobjKey(mobj_t* mobj);

// The name as parameters compare it: one leading and one trailing double
// quote removed, upper case.
std::string P_CustomParamName(const std::string& name);
// Creates or updates; the new node goes to the front.
mobjcustomparam_t* P_SetMobjCustomParam(mobj_t* mobj, const std::string& name, int32_t value);
mobjcustomparam_t* P_FindMobjCustomParam(const mobj_t* mobj, const std::string& name);
int32_t P_GetMobjCustomParam(const mobj_t* mobj, const std::string& name, int32_t def);
// Frees a whole list, from its last node back to the first.
void P_FreeMobjCustomParams(mobjcustomparam_t* head);
std::string P_CustomParamNameText(const mobjcustomparam_t& param);

}  // namespace quarn
