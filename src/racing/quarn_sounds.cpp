#include "racing/quarn_sounds.h"

#include <cmath>
#include <cstring>

#include <algorithm>
#include <memory>
#include <vector>

#include "base/d_datafiles.h"
#include "base/m_defs.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/z_zone.h"
#include "definitions/info.h"
#include "definitions/sc_sndinfo.h"
#include "play/d_player.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "play/r_defs.h"
#include "racing/quarn_cars.h"
#include "play/p_services.h"

namespace quarn {

racesound_t QB_RaceSounds[NUMRACESOUNDS] = {
    {"quarnbrell/AUTOMATI.RAW", -1}, {"quarnbrell/CIRCUIT.RAW", -1},  {"quarnbrell/CRASH.RAW", -1},
    {"quarnbrell/DERRAPE.RAW", -1},  {"quarnbrell/EXTTIME.RAW", -1},  {"quarnbrell/GAMEOVER.RAW", -1},
    {"quarnbrell/GO.RAW", -1},       {"quarnbrell/LAPREC.RAW", -1},   {"quarnbrell/MANUAL.RAW", -1},
    {"quarnbrell/ONE.RAW", -1},      {"quarnbrell/STARTECH.RAW", -1}, {"quarnbrell/THREE.RAW", -1},
    {"quarnbrell/TIMEOVER.RAW", -1}, {"quarnbrell/TWO.RAW", -1},      {"quarnbrell/UNBELI.RAW", -1},
    {"quarnbrell/VIHECUL.RAW", -1},  {"quarnbrell/MOTOR0_0", -1},     {"quarnbrell/MOTOR0_1", -1},
    {"quarnbrell/MOTOR0_2", -1},     {"quarnbrell/MOTOR0_3", -1},     {"quarnbrell/MOTOR0_4", -1},
    {"quarnbrell/MOTOR0_5", -1},     {"quarnbrell/MOTOR0_6", -1},     {"quarnbrell/MOTOR0_7", -1},
    {"quarnbrell/MOTOR0_8", -1},     {"quarnbrell/MOTOR0_9", -1},     {"quarnbrell/MOTOR1_0", -1},
    {"quarnbrell/MOTOR1_1", -1},     {"quarnbrell/MOTOR1_2", -1},     {"quarnbrell/MOTOR1_3", -1},
    {"quarnbrell/MOTOR1_4", -1},     {"quarnbrell/MOTOR1_5", -1},     {"quarnbrell/MOTOR1_6", -1},
    {"quarnbrell/MOTOR1_7", -1},     {"quarnbrell/MOTOR1_8", -1},     {"quarnbrell/MOTOR1_9", -1},
};

namespace {

void PutInt32(uint8_t* p, uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutInt16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

int32_t GetInt32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// A four-character code as text, cut at the first NUL or blank.
std::string CodeText(const uint8_t* p) {
  std::string s;
  for (int32_t i = 0; i < 4 && p[i] != 0 && p[i] != ' '; ++i) s.push_back(static_cast<char>(p[i]));
  return s;
}

}  // namespace

namespace {

// What an unknown length was asked under: the level tic, the lump directory,
// the sound definitions and the wave settings. Asked again under the same,
// the answer is the same, so the cars of one tic ask the lump directory (and
// the pak file system) once between them.
struct unknownsound_t {
  bool valid = false;
  int32_t leveltic = 0;
  int32_t numlumps = 0;
  const TDStringList* aliases = nullptr;
  int32_t aliascount = 0;
  bool externalwav = false;
  bool wavingamedirectory = false;
  // No lump of the name (or its alias) was found: that answer comes from
  // the lump directory and the aliases alone, the same at every tic of the
  // level while they stay; a lump that is no wave, or the wave files, are
  // asked about again at the next tic.
  bool nolump = false;
};
unknownsound_t unknownsounds[NUMRACESOUNDS];

unknownsound_t UnknownNow() {
  unknownsound_t now;
  now.valid = true;
  now.leveltic = leveltime;
  now.numlumps = W_NumLumps();
  now.aliases = soundaliases;
  now.aliascount = soundaliases != nullptr ? soundaliases->GetCount() : 0;
  now.externalwav = useexternalwav;
  now.wavingamedirectory = preferewavnamesingamedirectory;
  return now;
}

}  // namespace

void QB_ResetRaceSoundTics() {
  for (racesound_t& sound : QB_RaceSounds) sound.tics = -1;
  QB_ForgetUnknownRaceSounds();
}

void QB_ForgetUnknownRaceSounds() {
  for (unknownsound_t& u : unknownsounds) u = unknownsound_t();
}

std::vector<uint8_t> QB_RawToWave(const uint8_t* data, int32_t size, int32_t rate, int32_t volume) {
  if (size < 0 || data == nullptr) size = 0;
  std::vector<uint8_t> image(44 + static_cast<size_t>(size));
  uint8_t* p = image.data();
  std::memcpy(p, "RIFF", 4);
  PutInt32(p + 4, static_cast<uint32_t>(size) + 36);
  std::memcpy(p + 8, "WAVEfmt ", 8);
  PutInt32(p + 16, 16);
  PutInt16(p + 20, 1);
  PutInt16(p + 22, 1);
  PutInt32(p + 24, static_cast<uint32_t>(rate));
  PutInt32(p + 28, static_cast<uint32_t>(rate));
  PutInt16(p + 32, 1);
  PutInt16(p + 34, 8);
  std::memcpy(p + 36, "data", 4);
  PutInt32(p + 40, static_cast<uint32_t>(size));
  for (int32_t i = 0; i < size; ++i) {
    const int64_t s = static_cast<int8_t>(data[i]);
    // Toward zero, as the integer division of the samples' scaling does.
    p[44 + i] = static_cast<uint8_t>(s * volume / 65536 + 128);
  }
  return image;
}

int32_t QB_FindWaveChunk(const uint8_t* image, int32_t size, const char* code, int32_t* dataoffset) {
  const std::string wanted = CodeText(reinterpret_cast<const uint8_t*>(code));
  int64_t pos = 12;
  while (pos + 8 <= size) {
    const int32_t length = GetInt32(image + pos + 4);
    if (CodeText(image + pos) == wanted) {
      if (dataoffset != nullptr) *dataoffset = static_cast<int32_t>(pos + 8);
      return length;
    }
    if (length < 0) return -1;
    // Chunks are word-aligned: an odd-sized one is followed by a pad byte.
    pos += 8 + static_cast<int64_t>(length) + (length & 1);
  }
  return -1;
}

int32_t QB_WaveImageTics(const uint8_t* image, int32_t size) {
  if (image == nullptr || size <= 11) return -1;
  if (CodeText(image) != "RIFF" || CodeText(image + 8) != "WAVE") return -1;
  int32_t fmt = 0;
  const int32_t fmtsize = QB_FindWaveChunk(image, size, "fmt ", &fmt);
  // The bytes per second sit 8 bytes into the format chunk.
  if (fmtsize < 0 || static_cast<int64_t>(fmt) + 12 > size) return -1;
  const int32_t bytespersecond = GetInt32(image + fmt + 8);
  const int32_t datasize = QB_FindWaveChunk(image, size, "data");
  if (datasize <= 0 || bytespersecond <= 0) return -1;
  const double tics = std::nearbyint(static_cast<double>(datasize) / bytespersecond * RACESOUNDTICRATE);
  return tics < 2147483647.0 ? static_cast<int32_t>(tics) : -1;
}

namespace {

// Length of the wave file of the pak file system that the sound front end
// plays in place of the lump of that name (a loose sound file stands behind
// a silent placeholder lump); -1 when there is none or it is no wave.
int32_t PakWaveTics(const std::string& lumpname) {
  for (const std::string& file : {"ds" + lumpname + ".wav", lumpname + ".wav"}) {
    std::unique_ptr<TPakStream> stream;
    if (preferewavnamesingamedirectory)
      stream = std::make_unique<TPakStream>(file, pmDirList, gamedirectories, std::string());
    else
      stream = std::make_unique<TPakStream>(file, pmFileName, nullptr, "SOUNDS");
    if (stream->IOResult() != 0) continue;
    const int32_t size = stream->Size();
    if (size <= 11) return -1;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (stream->Read(bytes.data(), size) != size) return -1;
    return QB_WaveImageTics(bytes.data(), size);
  }
  return -1;
}

}  // namespace

namespace {

// The length and whether a lump was found at all.
int32_t WaveLengthTics(const std::string& name, bool& nolump) {
  nolump = false;
  int32_t lump = -1;
  std::string lumpname;
  const auto find = [&](const std::string& n) {
    lump = W_CheckNumForName(n);
    if (lump >= 0) lumpname = n;
  };
  // The sound that plays under the name is the lump its sound definition
  // binds it to; a mod's SNDINFO is measured on its own lump.
  if (soundaliases != nullptr && soundaliases->IndexOfName(SC_NormalizeSoundName(name)) >= 0) {
    const std::string bound = SC_SoundAlias(name);
    if (bound != "0") find(bound);
  }
  if (lump < 0) find(name);
  if (lump < 0) {
    // The converted sound definitions bind "quarnbrell/<name>" to the lump
    // whose alias (or own name) is the part after the folder.
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) find(name.substr(slash + 1));
  }
  if (lump < 0) {
    nolump = true;
    return -1;
  }
  // With external waves on, the front end plays a wave file of the pak file
  // system named after the lump before the lump itself.
  if (useexternalwav) {
    const int32_t tics = PakWaveTics(lumpname);
    if (tics >= 0) return tics;
  }
  const int32_t size = W_LumpLength(lump);
  if (size <= 11) return -1;
  void* bytes = W_CacheLumpNum(lump, ZT_STATIC);
  const int32_t tics = QB_WaveImageTics(static_cast<const uint8_t*>(bytes), size);
  Z_ChangeTag(bytes, ZT_CACHE);
  return tics;
}

}  // namespace

int32_t QB_WaveLengthTics(const std::string& name) {
  bool nolump = false;
  return WaveLengthTics(name, nolump);
}

int32_t QB_GetRaceSoundTics(int32_t row) {
  if (row < 0 || row >= NUMRACESOUNDS) return -1;
  racesound_t& sound = QB_RaceSounds[row];
  if (sound.tics >= 0) return sound.tics;
  // Asked again under the same: the same answer.
  const unknownsound_t& asked = unknownsounds[row];
  if (asked.valid && (asked.leveltic == leveltime || asked.nolump) && asked.numlumps == W_NumLumps() &&
      asked.aliases == soundaliases && asked.aliascount == (soundaliases != nullptr ? soundaliases->GetCount() : 0) &&
      asked.externalwav == useexternalwav && asked.wavingamedirectory == preferewavnamesingamedirectory)
    return -1;
  const unknownsound_t now = UnknownNow();
  bool nolump = false;
  sound.tics = WaveLengthTics(sound.name, nolump);
  unknownsounds[row] = sound.tics < 0 ? now : unknownsound_t();
  unknownsounds[row].nolump = sound.tics < 0 && nolump;
  return sound.tics;
}

}  // namespace quarn

// ---- Engine and skid loops, the player's sound followers ----

namespace quarn {


namespace {

int32_t enginesoundtype = -2;
int32_t messagesoundtype = -2;

int32_t TypeByName(int32_t& type, const char* name) {
  if (type == -2) type = Info_GetMobjNumForName(name);
  return type;
}

// A follower at the car, made when it is missing. It is moved without a
// relink (the shipped followers are in no blockmap cell; one that data puts
// in a cell is told to the position check).
mobj_t* Follow(mobj_t*& follower, const mobj_t* car, int32_t type) {
  if (follower != nullptr) {
    follower->x = car->x;
    follower->y = car->y;
    follower->z = car->z;
    P_NoteUnlinkedMove(follower);
  } else if (type >= 0) {
    follower = P_CreateMobj(car->x, car->y, car->z, type, nullptr);
  }
  return follower;
}

}  // namespace

void QB_ForgetRaceSoundTypes() {
  enginesoundtype = -2;
  messagesoundtype = -2;
}

namespace {

// The loop starts (heard when audible) and its length is taken: apart, so
// that the steps that only count down stay small.
[[gnu::noinline]] void StartEngineLoop(const mobj_t* car, mobj_t* origin, bool audible) {
  const int32_t band = car->lastcontrol[1] == 0 ? 0 : std::clamp(car->rpm / 1300, 0, 9);
  const int32_t carclass = car->carinfo >= 0 && car->carinfo < NUMCARINFO ? carinfo[car->carinfo].carclass : 0;
  const int32_t row = (carclass == 1 ? 26 : 16) + band;
  if (audible)
    P_Sound.QB_StartMobjSoundByName(origin, QB_RaceSounds[row].name);
  origin->enginesoundtics = QB_GetRaceSoundTics(row);
}

[[gnu::noinline]] void StartSkidLoop(mobj_t* car, bool audible) {
  // The origin's x and y are the two words from 3 on.
  static_assert(sizeof(mappoint_t) == 2 * sizeof(int32_t));
  if (audible)
    P_Sound.QB_StartPointSoundByName(reinterpret_cast<const mappoint_t*>(&car->skidorigin[3]), QB_RaceSounds[3].name);
  car->skidsoundtics = QB_GetRaceSoundTics(3);
}

}  // namespace

void QB_EngineSound(mobj_t* car, mobj_t* origin, bool audible) {
  if (car == nullptr || origin == nullptr) return;
  if (origin->enginesoundtics <= 0) StartEngineLoop(car, origin, audible);
  --origin->enginesoundtics;
}

void QB_SkidSound(mobj_t* car, bool audible) {
  if (car == nullptr) return;
  car->skidorigin[3] = car->x;
  car->skidorigin[4] = car->y;
  car->skidorigin[5] = car->z;
  if (car->skidsoundtics > 0)
    --car->skidsoundtics;
  else if (car->lastcontrol[3] > 0)
    StartSkidLoop(car, audible);
}

void QB_UpdatePlayerSounds(player_t* player) {
  if (player == nullptr || player->mo == nullptr) return;
  Follow(player->messagesound, player->mo, TypeByName(messagesoundtype, "MESSAGESOUND"));
  if (mobj_t* engine = Follow(player->enginesound, player->mo, TypeByName(enginesoundtype, "ENGINESOUND")))
    QB_EngineSound(player->mo, engine);
}

}  // namespace quarn
