/*
 * Scans the state table for the states showing one sprite, after packing its four letters into the
 * form the sprite-name table holds.
 */
#include "definitions/info_fnd.h"

#include "definitions/info.h"

namespace quarn {

std::unique_ptr<TDNumberList> Info_FindStatesForSprite(const std::string& name) {
  auto list = std::make_unique<TDNumberList>();
  if (name.size() != 4 && name.size() != 5) return list;
  const int32_t packed = Info_PackSpriteName(UpperCaseAscii(name.substr(0, 4)));
  int32_t sprite = -1;
  for (int32_t i = 0; i < numspritenames && spritenames != nullptr; i++)
    if (spritenames[i] == packed) {
      sprite = i;
      break;
    }
  if (sprite < 0) return list;
  // "ABCDE" gives frame 4; a four-letter name gives -1, which switches off the frame test in the
  // loop.
  const int32_t frame = name.size() == 5 ? UpperCaseAscii(name.substr(4, 1))[0] - 'A' : -1;
  for (int32_t s = 0; s < numstates; s++) {
    const state_t& st = states[s];
    if (st.sprite != sprite) continue;
    if (frame >= 0 && (st.frame & ~FF_FULLBRIGHT) != frame) continue;
    list->Add(s);
  }
  return list;
}

}  // namespace quarn
