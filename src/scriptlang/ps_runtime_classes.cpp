// Run-time classes and interface calls.
#include "scriptlang/ps_runtime.h"

namespace quarn {

namespace {

// "intf:." slot index, convention byte, mode string.
bool InterfaceCallMethod(TPSExec* exec, TPSExternalProcRec* proc, TPSStack*, TPSStack* st) {
  const std::string& decl = proc->Decl;
  // ResolveInterfaceImport has cut Decl down to the convention byte and the mode string, so byte
  // 1, the first mode byte, tells whether there is a result.
  if (decl.size() < 2) return false;
  const bool hasResult = decl[1] != 0;
  // The object lies on top of the stack, or one below when a result cell was pushed after it: with
  // 5 items that is item 4, or item 3 with a result.
  TPSTypedCell* c = st->GetItem(st->Count() - (hasResult ? 2 : 1));
  if (!c) return false;
  const uint8_t* d = c->Data();
  const TPSTypeRec* t = c->FType;
  if (t->BaseType == tcPointer) {
    TPSPointerValue p = PSLoad<TPSPointerValue>(d);
    d = static_cast<const uint8_t*>(PSPointerTarget(p));
    t = p.TargetType;
  }
  // The order matters: the load in the last test needs a target that the earlier tests have found
  // to be there and to hold an interface.
  if (!d || !t || t->BaseType != tcInterface || !PSLoad<TPSUnknown*>(d)) {
    exec->RaiseCode(erNullPointerException);
    return false;
  }
  auto* obj = dynamic_cast<TPSInvokable*>(PSLoad<TPSUnknown*>(d));
  // A refused call is reported, not taken for done.
  if (!obj) return false;
  // Ext1 carries the slot number itself, not an address.
  const uint32_t slot = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(proc->Ext1));
  // Only the convention byte is dropped; the string passed on still starts with the result byte.
  return obj->CallSlot(slot, *exec, *st, decl.substr(1));
}

bool ResolveInterfaceImport(TPSExec*, TPSExternalProcRec* proc, void*) {
  std::string_view d = proc->Decl;
  // After the 6-byte prefix at least 6 bytes must follow: 4 for the slot, one convention byte and
  // one mode byte. This gives InterfaceCallMethod the two bytes it asks for.
  if (d.substr(0, 6) != "intf:." || d.size() - 6 <= 5) return false;
  uint32_t slot;
  std::memcpy(&slot, d.data() + 6, 4);
  proc->ProcPtr = InterfaceCallMethod;
  proc->Ext1 = reinterpret_cast<void*>(static_cast<uintptr_t>(slot));
  // d views proc->Decl, so the remainder is copied into a new string before Decl is replaced.
  proc->Decl = std::string(d.substr(10));
  return true;
}

}  // namespace

void TPSExec::AddInterfaceImports() { AddSpecialImport("intf", ResolveInterfaceImport, nullptr); }

}  // namespace quarn

// ---------------------------------------------------------------------------
// Classes

namespace quarn {

namespace {

// A stack item by a negative index, a var followed to its target.
bool CellAt(TPSStack* st, int32_t index, uint8_t*& d, const TPSTypeRec*& t) {
  // Index -1 is the top item: with 3 items it gives item 2.
  TPSTypedCell* c = st->GetItem(st->Count() + index);
  if (!c) return false;
  d = c->Data();
  t = c->FType;
  if (t->BaseType == tcPointer) {
    TPSPointerValue p = PSLoad<TPSPointerValue>(d);
    d = static_cast<uint8_t*>(PSPointerTarget(p));
    t = p.TargetType;
  }
  return d && t;
}

bool ClassSetNil(TPSExec* exec, TPSExternalProcRec*, TPSStack*, TPSStack* st) {
  uint8_t* d;
  const TPSTypeRec* t;
  if (!CellAt(st, -1, d, t) || (t->BaseType != tcClass && t->BaseType != tcInterface)) {
    exec->RaiseCode(erNullPointerException);
    return false;
  }
  if (t->BaseType == tcClass) {
    // A class variable holds a 32-bit handle, with 0 as nil; the object itself is not freed here.
    PSStore<uint32_t>(d, 0);
  } else {
    TPSUnknown* i = PSLoad<TPSUnknown*>(d);
    // The variable is cleared before the release, so whatever the release sets off finds nil there
    // and not the old pointer.
    PSStore<TPSUnknown*>(d, nullptr);
    if (i) i->Release();
  }
  return true;
}

bool ClassCast(TPSExec* exec, TPSExternalProcRec* proc, TPSStack*, TPSStack* st) {
  uint8_t *rd, *sd, *nd;
  const TPSTypeRec *rt, *stype, *nt;
  // From the top down: the result, the source value, the number of the target type.
  if (!CellAt(st, -1, rd, rt) || !CellAt(st, -2, sd, stype) || !CellAt(st, -3, nd, nt)) return false;
  // The type number must lead to the very type record of the result cell; an equal but separate
  // type is refused.
  if (nt->BaseType != tcU32 || exec->GetType(static_cast<int32_t>(PSLoad<uint32_t>(nd))) != rt)
    return false;
  auto* importer = static_cast<TPSRuntimeClassImporter*>(proc->Ext2);
  if (rt->BaseType == tcInterface) {
    const TPSGuid& iid = static_cast<const TPSTypeRec_Interface*>(rt)->InterfaceGuid;
    TPSUnknown* fresh = nullptr;
    if (stype->BaseType == tcInterface) {
      TPSUnknown* src = PSLoad<TPSUnknown*>(sd);
      // The pointer obtained is stored below without a further AddRef, so the result cell takes
      // over the reference that comes with it.
      if (src) fresh = src->QueryInterface(iid);
    } else if (stype->BaseType == tcClass) {
      auto* o = static_cast<TPSObject*>(exec->HandleToObject(PSLoad<uint32_t>(sd)));
      if (o) fresh = o->GetInterface(iid);
    } else {
      return false;
    }
    // The old value goes only after the query, because source and result may be the same variable.
    TPSUnknown* old = PSLoad<TPSUnknown*>(rd);
    PSStore<TPSUnknown*>(rd, nullptr);
    if (old) old->Release();
    // A nil source ends here too and raises, with the result already set to nil. The class cast
    // below instead lets nil through.
    if (!fresh) {
      exec->RaiseCodeParam(erCustomError, "Cannot cast an interface");
      return false;
    }
    PSStore(rd, fresh);
    return true;
  }
  if (rt->BaseType != tcClass || stype->BaseType != tcClass || !importer) return false;
  TPSRuntimeClass* target = importer->FindClass(rt->ExportName);
  if (!target) return false;
  const uint32_t handle = PSLoad<uint32_t>(sd);
  auto* o = static_cast<TPSObject*>(exec->HandleToObject(handle));
  // On a failed class cast the result keeps its former value.
  if (o && !o->NativeClass()->InheritsFrom(target->NativeClass)) {
    exec->RaiseCodeParam(erCustomError, "Cannot cast an object");
    return false;
  }
  PSStore<uint32_t>(rd, o ? handle : 0);
  return true;
}

// Accepts "class:-" for setting nil, "class:+" for a cast, and "class:NAME|MEMBER|tail" for a
// member, where a trailing @ on the member, as in "CAPTION@", marks a property write. Returning
// false leaves the import unresolved.
bool ResolveClassImport(TPSExec*, TPSExternalProcRec* proc, void* tag) {
  auto* importer = static_cast<TPSRuntimeClassImporter*>(tag);
  std::string_view d = proc->Decl;
  if (d.substr(0, 6) != "class:") return false;
  d.remove_prefix(6);
  if (d == "-") {
    proc->ProcPtr = ClassSetNil;
    return true;
  }
  if (d == "+") {
    proc->ProcPtr = ClassCast;
    proc->Ext2 = importer;
    return true;
  }
  size_t bar = d.find('|');
  if (bar == std::string_view::npos) return false;
  TPSRuntimeClass* cl = importer->FindClass(d.substr(0, bar));
  if (!cl) return false;
  d.remove_prefix(bar + 1);
  bar = d.find('|');
  if (bar == std::string_view::npos) return false;
  std::string_view member = d.substr(0, bar);
  // Only the first two bars separate; the tail may hold any bytes, a further bar included.
  const std::string_view tail = d.substr(bar + 1);
  const bool write = !member.empty() && member.back() == '@';
  if (write) member.remove_suffix(1);
  // FindItem compares exactly and items are stored in upper case, so the name is converted first;
  // FindClass does this itself.
  TClassItem* it = cl->FindItem(AsciiUpperCase(member));
  if (!it) return false;
  if (it->Kind == ciPropertyHelper) {
    // The count of index arguments must be the helper's.
    if (tail != it->Signature || !(write ? it->WriteHandler : it->Handler)) return false;
    proc->ProcPtr = write ? it->WriteHandler : it->Handler;
    // Ext1 and Ext2 borrow what the item owns, so the class item must outlive the procedure
    // record.
    proc->Ext1 = it->Read.get();
    proc->Ext2 = it->Write.get();
  } else {
    // Convention byte, then the mode string the adapter was made for.
    if (tail.size() < 2 || tail.substr(1) != it->Signature) return false;
    proc->ProcPtr = it->Handler;
    proc->Ext1 = it->Read.get();
    proc->Ext2 = importer;
  }
  // This comes last because member and tail are views into the Decl being replaced.
  proc->Decl = std::string(tail);
  return true;
}

}  // namespace

// Gives null for a missing cell, a reference without a target and a value that is not of class
// type, so callers need just one test.
TPSObject* PSClassObject(TPSExec* exec, TPSTypedCell* cell) {
  if (!cell) return nullptr;
  const uint8_t* d = cell->Data();
  const TPSTypeRec* t = cell->FType;
  if (t->BaseType == tcPointer) {
    TPSPointerValue p = PSLoad<TPSPointerValue>(d);
    d = static_cast<const uint8_t*>(PSPointerTarget(p));
    t = p.TargetType;
  }
  if (!d || !t || t->BaseType != tcClass) return nullptr;
  return static_cast<TPSObject*>(exec->HandleToObject(PSLoad<uint32_t>(d)));
}

// An empty name falls back to the native class's. The hash is computed from the Name member, so
// Name must stay declared before NameHash.
TPSRuntimeClass::TPSRuntimeClass(const TPSNativeClass* native, std::string_view name)
    : Name(AsciiUpperCase(name.empty() && native ? std::string_view(native->Name) : name)),
      NameHash(quarn::NameHash(Name)),
      NativeClass(native) {}

// The returned pointer stays valid as Items grows, since the vector moves only the owning
// pointers. Duplicate names are not refused.
TClassItem* TPSRuntimeClass::NewItem(std::string_view name, uint8_t kind) {
  auto it = std::make_unique<TClassItem>();
  it->Name = AsciiUpperCase(name);
  it->NameHash = quarn::NameHash(it->Name);
  it->Kind = kind;
  Items.push_back(std::move(it));
  return Items.back().get();
}

// Searches from the end, so the latest of several items with one name wins. The hash only speeds
// up the scan; the name comparison decides.
TClassItem* TPSRuntimeClass::FindItem(std::string_view upperName) const {
  const uint32_t h = quarn::NameHash(upperName);
  for (size_t i = Items.size(); i-- > 0;)
    if (Items[i]->NameHash == h && Items[i]->Name == upperName) return Items[i].get();
  return nullptr;
}

TPSRuntimeClass* TPSRuntimeClassImporter::AddClass(const TPSNativeClass* native, std::string_view name) {
  TPSRuntimeClass* c = FindClass(name.empty() && native ? std::string_view(native->Name) : name);
  // A name already registered keeps its first native class; the one passed now is ignored.
  if (c) return c;
  Classes.push_back(std::make_unique<TPSRuntimeClass>(native, name));
  return Classes.back().get();
}

TPSRuntimeClass* TPSRuntimeClassImporter::FindClass(std::string_view name) const {
  const std::string upper = AsciiUpperCase(name);
  const uint32_t h = NameHash(upper);
  for (size_t i = Classes.size(); i-- > 0;)
    if (Classes[i]->NameHash == h && Classes[i]->Name == upper) return Classes[i].get();
  return nullptr;
}

// The pointer must have been a TPSObject* before it became void*, as the cast back is unchecked. A
// nil object or an unknown class name gives false.
bool TPSRuntimeClassImporter::IsInstanceOf(void* object, const std::string& className) {
  TPSRuntimeClass* c = FindClass(className);
  return object && c && static_cast<TPSObject*>(object)->NativeClass()->InheritsFrom(c->NativeClass);
}

TPSUnknown* TPSRuntimeClassImporter::QueryInterface(void* object, const TPSGuid& iid) {
  return object ? static_cast<TPSObject*>(object)->GetInterface(iid) : nullptr;
}

// The importer is kept as a bare pointer, also in the Ext2 of resolved procedures, so it must
// outlive every script call that may use it.
void AddClassImporter(TPSExec& exec, TPSRuntimeClassImporter* importer) {
  exec.AddSpecialImport("class", ResolveClassImport, importer);
  exec.ClassResolver = importer;
}

}  // namespace quarn
