#pragma once
// The states that show a sprite, or one frame of it.
#include <memory>
#include <string>

#include "base/d_morvel.h"

namespace quarn {

// "ABCD" lists every state of sprite ABCD in state order; "ABCDE" (the fifth
// letter in any case) only those showing frame E, full-bright or not. Any
// other length, or a sprite not in the sprite-name table, gives an empty
// list. The caller owns the list.
std::unique_ptr<TDNumberList> Info_FindStatesForSprite(const std::string& name);

}  // namespace quarn
