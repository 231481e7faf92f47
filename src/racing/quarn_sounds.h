#pragma once
// Race sounds: the table of the 36 race sound names with their lengths in
// tics, the lengths measured from RIFF wave images, and the 8-bit wave
// images the container conversion makes from the legacy raw sounds.
#include <cstdint>
#include <string>
#include <vector>

namespace quarn {

constexpr int32_t NUMRACESOUNDS = 36;
// Sound lengths are counted in play tics.
constexpr int32_t RACESOUNDTICRATE = 35;

struct racesound_t {
  const char* name;  // "quarnbrell/..."
  int32_t tics;      // -1 until measured
};

// Rows 0..15 the announcer and effect sounds, 16..25 the engine loops of car
// class 0 (revolution bands 0..9), 26..35 those of class 1.
extern racesound_t QB_RaceSounds[NUMRACESOUNDS];

// Forgets every measured length (start-up, and tests).
void QB_ResetRaceSoundTics();
// Forgets which rows had no lump, so that they are looked for again (each
// level's start: its files may differ).
void QB_ForgetUnknownRaceSounds();

// A RIFF wave image (44 + size bytes) of size signed 8-bit samples: each
// sample s becomes s * volume / 65536 (16.16 volume, toward zero) + 128.
std::vector<uint8_t> QB_RawToWave(const uint8_t* data, int32_t size, int32_t rate, int32_t volume);

// Size of the first chunk with that code from offset 12 of a wave image, and
// the offset of its data; -1 when there is none. Codes compare as text cut
// at the first NUL or blank ("fmt " reads "fmt"); a chunk whose size passes
// the end of the image ends the search.
int32_t QB_FindWaveChunk(const uint8_t* image, int32_t size, const char* code, int32_t* dataoffset = nullptr);
// Playing length of a wave image in tics: data bytes / bytes per second x
// 35, rounded; -1 for anything that is not a measurable wave.
int32_t QB_WaveImageTics(const uint8_t* image, int32_t size);

// Length in tics of the sound lump of that name, -1 when there is none or it
// is no wave. A name the lump directory does not know (with its aliases) is
// tried again without its folder prefix ("quarnbrell/CRASH.RAW" finds the
// lump whose alias is CRASH.RAW, "quarnbrell/MOTOR0_3" the lump MOTOR0_3),
// which is how the converted sound definitions bind those names.
int32_t QB_WaveLengthTics(const std::string& name);
// The cached length of race sound row 0..35, measured on first use; -1 for
// other rows or when unknown (an unknown length is asked again at the next
// level tic; one with no lump at all only once the lump directory, the
// aliases or the level changed).
int32_t QB_GetRaceSoundTics(int32_t row);

}  // namespace quarn

namespace quarn {

struct mobj_t;
struct player_t;
struct mappoint_t;

// The engine loop of the car's class and revolution band (0 without
// throttle, else rpm x 10 / 13000 clamped to 0..9) on the origin, started
// again when the origin's enginesoundtics have run out; counts them down on
// every call. The timers run alike on every node: audible only says whether
// this node's listener is near enough to start the sound.
void QB_EngineSound(mobj_t* car, mobj_t* origin, bool audible = true);
// Moves the car's skid origin to the car; while braking the skid loop starts
// again whenever its length has run out (heard only when audible).
void QB_SkidSound(mobj_t* car, bool audible = true);
// Every player think: the message and engine followers (MESSAGESOUND and
// ENGINESOUND things, made once per level) stand at the player's car, and
// the engine follower plays the engine loop.
void QB_UpdatePlayerSounds(player_t* player);
// Forgets the follower thing types looked up by name.
void QB_ForgetRaceSoundTypes();


}  // namespace quarn
