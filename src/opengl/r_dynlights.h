#pragma once
// Dynamic lights of things: LIGHTDEF (and, with gldefs_as_lightdef, GLDEFS)
// texts define named point, flicker and pulse lights and bind them to the
// sprite frames of thing types. The scene asks for the current colour, size
// and offset of each light of a drawn thing's state once a frame.
#include <cstdint>
#include <string>
#include <vector>

#include "definitions/info.h"
#include "opengl/gl_sprites.h"

namespace quarn {

// Light kinds.
constexpr uint8_t DL_POINT = 0;
constexpr uint8_t DL_FLICKER = 1;
constexpr uint8_t DL_PULSE = 2;

constexpr int32_t DYNLIGHTNAMESIZE = 32;

// One light definition. Sizes and offsets are GL units (128 map units),
// intervals 16.16 tics, chances 0..255.
struct dynamiclight_t {
  std::string name;  // upper case, at most 32 characters
  uint8_t kind = DL_POINT;
  float color1[3] = {0, 0, 0};
  float color2[3] = {0, 0, 0};
  int32_t colorinterval = 0;
  int32_t colorchance = 0;
  float size1 = 0, size2 = 0;
  int32_t sizeinterval = 0;
  int32_t sizechance = 0;
  float offset1[3] = {0, 0, 0};
  float offset2[3] = {0, 0, 0};
  uint8_t randomoffset = 0;
  int32_t lastupdate = -1;  // level tic (flicker: second) of the last evaluation
  int32_t seed = 0;         // 0..65535
  gllightvalues_t current;  // the values the scene reads; never a shadow
};

// One (thing type, light) pair on a state; type -1 binds for any thing.
class TLightStateBinding : public TStateBinding {
 public:
  TLightStateBinding(int32_t type, int32_t light) : Type(type), Light(light) {}
  int32_t Type;
  int32_t Light;
};

extern std::vector<dynamiclight_t> dynamiclights;
// A LIGHTDEF or GLDEFS text was read: things glow by their lights, not by
// the light-boost halo.
extern bool dynamiclightspresent;
// The index of the random bytes the light definitions and their flicker
// read (M_RandomIndexed).
extern int32_t dynlightrndindex;

// Empties the table (and the bindings made from it), then reads every
// LIGHTDEF text: lumps, GLDEFS lumps with the setting, then the pak entries.
void SC_ParceDynamicLights();
// Parses one text (after the definition preprocessor).
void SC_ParceDynamicLight(const std::string& text);
// The latest definition of the name (any case); -1 when none.
int32_t R_FindLightDef(const std::string& name);
// The light's values at the current level time; nullptr outside the table.
const gllightvalues_t* R_GetLightDefState(int32_t index);
// Frees the table, the state bindings and the scene's light-disc list.
void R_ShutDownDynamicLights();

// v rounded (halves to even) and held within int32; NaN gives 0. Every
// float the light code turns into an integer goes through it.
int32_t R_RoundToInt32(double v);
// v truncated toward zero and held within lo..hi; NaN gives lo.
int32_t R_TruncClamped(double v, int32_t lo, int32_t hi);

}  // namespace quarn
