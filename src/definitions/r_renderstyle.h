#pragma once
// Render styles of thing types: how the renderer blends a thing's sprite or
// model, and the one look-up that turns a text into a style.
#include <cstdint>
#include <string>

namespace quarn {

enum mobjrenderstyle_t : uint8_t {
  mrs_normal = 0,
  mrs_translucent = 1,
  mrs_add = 2,
  mrs_subtract = 3,
  NUMMOBJRENDERSTYLES = 4,
};

// "NORMAL", "TRANSLUCENT", "ADD", "SUBTRACT" in value order.
extern const char* const renderstylenames[NUMMOBJRENDERSTYLES];

// A number 0..3, a name of the list in any case, ADDITIVE for ADD, SUB and
// SUBTRACTIVE for SUBTRACT; anything else is mrs_normal.
int32_t R_GetRenderStyleForName(const std::string& name);

}  // namespace quarn
