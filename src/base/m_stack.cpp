#include "base/m_stack.h"

#include "base/i_system.h"

namespace quarn {

namespace {

// Made at the first push, so that nothing runs before start-up.
TIntegerStack* globalstack = nullptr;

}  // namespace

bool TIntegerStack::Pop(int32_t& value) {
  if (Count <= 0) return false;
  value = Get(Count - 1);
  Delete(Count - 1);
  return true;
}

void M_PushValue(int32_t value) {
  if (globalstack == nullptr) globalstack = new TIntegerStack;
  globalstack->Push(value);
}

int32_t M_PopValue() {
  int32_t value = 0;
  if (globalstack == nullptr || !globalstack->Pop(value))
    I_ErrorUnlessDevparm("M_PopValue(): Global Stack is empty!\r\n");
  return value;
}

void M_ShutDownStack() { FreeObjectRef(globalstack); }

}  // namespace quarn
