// Run-time classes and interface calls.
#include "scriptlang/ps_runtime.h"

namespace quarn {

namespace {

// "intf:." slot index, convention byte, mode string.
bool InterfaceCallMethod(TPSExec* exec, TPSExternalProcRec* proc, TPSStack*, TPSStack* st) {
  const std::string& decl = proc->Decl;
  if (decl.size() < 2) return false;
  const bool hasResult = decl[1] != 0;
  TPSTypedCell* c = st->GetItem(st->Count() - (hasResult ? 2 : 1));
  if (!c) return false;
  const uint8_t* d = c->Data();
  const TPSTypeRec* t = c->FType;
  if (t->BaseType == tcPointer) {
    TPSPointerValue p = PSLoad<TPSPointerValue>(d);
    d = static_cast<const uint8_t*>(PSPointerTarget(p));
    t = p.TargetType;
  }
  if (!d || !t || t->BaseType != tcInterface || !PSLoad<TPSUnknown*>(d)) {
    exec->RaiseCode(erNullPointerException);
    return false;
  }
  auto* obj = dynamic_cast<TPSInvokable*>(PSLoad<TPSUnknown*>(d));
  // A refused call is reported, not taken for done.
  if (!obj) return false;
  const uint32_t slot = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(proc->Ext1));
  return obj->CallSlot(slot, *exec, *st, decl.substr(1));
}

bool ResolveInterfaceImport(TPSExec*, TPSExternalProcRec* proc, void*) {
  std::string_view d = proc->Decl;
  if (d.substr(0, 6) != "intf:." || d.size() - 6 <= 5) return false;
  uint32_t slot;
  std::memcpy(&slot, d.data() + 6, 4);
  proc->ProcPtr = InterfaceCallMethod;
  proc->Ext1 = reinterpret_cast<void*>(static_cast<uintptr_t>(slot));
  proc->Decl = std::string(d.substr(10));
  return true;
}

}  // namespace

void TPSExec::AddInterfaceImports() { AddSpecialImport("intf", ResolveInterfaceImport, nullptr); }

}  // namespace quarn
