#pragma once
// The screen wipe: when the game state changes, the frame on screen fades to
// dark grey and from there to the new state's first frame. The frame code
// grabs both frames and runs the loop; this unit keeps the frames, steps the
// fade and fills the power-of-two image the frame code draws.
#include <cstdint>

namespace quarn {

// The fade's middle colour, 0xRRGGBB.
constexpr uint32_t WIPEGREY = 0x161616;
// Fade lost per tic (16.16): 32 tics from the old screen to the new one.
constexpr int32_t WIPESTEP = 2048;

// The wipe image is the frame's pixels 0xAARRGGBB, rows from the top, as
// many to a row as the frame is wide (Wipe_ImageRows). wipetexwidth x
// wipetexheight are the smallest powers of two that hold the frame.
extern int32_t wipetexwidth;
extern int32_t wipetexheight;
// 16.16 fraction of the old screen still shown.
extern int32_t wipefade;


// The frame on screen (start) and the new state's first frame drawn but not
// presented (end), read back at the screen size, rows from the top.
void Wipe_GrabStartFrame();
void Wipe_GrabEndFrame();
// Advances the wipe by tics (at least 1); true when it has finished. The
// frames are kept for the last image until Wipe_FreeTexture.
bool Wipe_Run(int32_t tics);
// One fade step; true when the fade has reached 0.
bool Wipe_Step(int32_t tics);
// Above a fade of 0.5 the start pixel towards the grey, else the end pixel
// from the grey; alpha 255.
uint32_t Wipe_BlendPixel(uint32_t endpixel, uint32_t startpixel, int32_t fade);
// Frees the frames and the image (the loop's end).
void Wipe_FreeTexture();
// The image's size (the frame's; 0 x 0 without a wipe) and its rows first ..
// first + count - 1 (cut at the bottom) blended at the present fade, count
// rows of width pixels; nullptr without a wipe or without rows asked for.
// The rows stay until the next call.
const uint32_t* Wipe_ImageRows(int32_t first, int32_t count, int32_t& width, int32_t& height);

}  // namespace quarn
