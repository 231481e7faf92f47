#pragma once
// A stack of int32 values, and the global value stack that definition
// readers use to save and restore values while they parse.
#include <cstdint>

#include "base/d_morvel.h"

namespace quarn {

class TIntegerStack : public TDNumberList {
 public:
  void Push(int32_t value) { Add(value); }
  // The last item through value and removed; false (value untouched) when
  // the stack is empty.
  bool Pop(int32_t& value);
};

// Pushes on the global stack.
void M_PushValue(int32_t value);
// Pops from the global stack. An empty stack is a development error
// (fatal unless -devparm); under -devparm it gives 0.
int32_t M_PopValue();
// Frees the global stack; part of the shut-down.
void M_ShutDownStack();

}  // namespace quarn
