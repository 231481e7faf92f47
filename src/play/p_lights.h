#pragma once
// Light effects: flicker, blink, strobe and glow, and the tag-wide light
// changes of the line specials.
#include <cstdint>

#include "play/p_tick.h"
#include "play/r_defs.h"

namespace quarn {

// Savegame class 10; 28 bytes in the 32-bit layout.
struct lightflicker_t {
  thinker_t thinker;
  sector_t* sector;
  int32_t count;
  int32_t maxlight;
  int32_t minlight;
};
static_assert(sizeof(void*) != 4 || sizeof(lightflicker_t) == 28);

// Savegame class 4; 36 bytes.
struct lightblink_t {
  thinker_t thinker;
  sector_t* sector;
  int32_t count;
  int32_t maxlight;
  int32_t minlight;
  int32_t maxtime;
  int32_t mintime;
};
static_assert(sizeof(void*) != 4 || sizeof(lightblink_t) == 36);

// Savegame class 5; 36 bytes.
struct lightstrobe_t {
  thinker_t thinker;
  sector_t* sector;
  int32_t count;
  int32_t minlight;
  int32_t maxlight;
  int32_t darktime;
  int32_t brighttime;
};
static_assert(sizeof(void*) != 4 || sizeof(lightstrobe_t) == 36);

// Savegame class 6; 28 bytes.
struct lightglow_t {
  thinker_t thinker;
  sector_t* sector;
  int32_t minlight;
  int32_t maxlight;
  int32_t direction;
};
static_assert(sizeof(void*) != 4 || sizeof(lightglow_t) == 28);

constexpr int32_t GLOWSPEED = 8;
constexpr int32_t STROBEBRIGHT = 5;
constexpr int32_t FASTDARK = 15;
constexpr int32_t SLOWDARK = 35;

void P_FireFlickerThink(thinker_t* thinker);
void P_LightBlinkThink(thinker_t* thinker);
void P_StrobeThink(thinker_t* thinker);
void P_GlowThink(thinker_t* thinker);

void P_SpawnFireFlicker(sector_t* sector);
void P_SpawnLightBlink(sector_t* sector);
void P_SpawnStrobe(sector_t* sector, int32_t darktime, bool insync);
void P_SpawnGlow(sector_t* sector);

bool P_StartTaggedStrobes(line_t* line);
bool P_DimTaggedLights(line_t* line);
bool P_SetTaggedLights(line_t* line, int32_t level);

}  // namespace quarn
