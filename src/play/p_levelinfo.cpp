#include "play/p_levelinfo.h"

namespace quarn {

void P_AnimateTextures() {}

}  // namespace quarn
