#pragma once
// The finale (game state 3): a story text typed over a tiled flat, then an
// end page, or in episode 3 a panorama scrolling from PFUB2 to PFUB1 that
// ends with the END0..END6 animation.
#include <cstdint>
#include <string>

#include "base/d_event.h"
#include "video/v_video.h"

namespace quarn {

// Stage 0 text, 1 picture; tics in the stage; the background flat's name,
// the text, and the last END picture number that sounded.
extern int32_t finalestage;
extern int32_t finalecount;
extern std::string finaleflat;
extern std::string finaletext;
extern int32_t finaleendnumber;


// The finale game action: game state 3, music, flat and text by game mode
// and episode, stage 0.
void F_StartFinale();
void F_Tick();
void F_Draw();
// The finale takes no event.
bool F_HandleEvent(const event_t& event);

// Stage 0 onto screen 3 and the layer.
void F_DrawText();
// Episode 3's picture stage onto screen 3 and the layer.
void F_DrawScroller();
// Column `column` of the picture at screen 3's column x from the top row;
// columns outside the picture and posts outside the lump are skipped.
void F_DrawPictureColumn(int32_t x, const patchref_t& picture, int32_t column);

}  // namespace quarn
