#pragma once
// Level information, music changers and animated textures.

namespace quarn {

// Every play tic that is not frozen: the ANIMDEFS animations step.
void P_AnimateTextures();

}  // namespace quarn
