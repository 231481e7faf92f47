/*
 * Plays sound effects on a fixed set of channels and one piece of music at a time.
 * S_StartSoundAtVolume works out volume and stereo position, silences the origin's earlier sound
 * and takes a slot from S_PickChannel; S_UpdateChannels then adjusts or frees the slots. A channel
 * is in use while its sfxinfo is set. S_LoadMusic tries MP3, tracker file and lump in turn and
 * records in mus_source how S_StopCurrentMusic must give the data back. S_Init has to run first,
 * as it creates the channels.
 */
#include "sound/s_sound.h"

#include "base/c_cmds.h"
#include "definitions/info.h"
#include "base/d_net.h"
#include "base/i_system.h"
#include "base/m_defs.h"
#include "base/m_rnd.h"
#include "base/tables.h"
#include "opengl/r_main.h"
#include "play/d_player.h"
#include "play/g_game.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "play/r_defs.h"
#include "base/w_wad.h"
#include "base/z_zone.h"
#include "base/d_datafiles.h"
#include "base/d_morvel.h"
#include "base/w_pak.h"
#include "sound/i_music.h"
#include "sound/i_sound.h"
#include "sound/s_externalmusic.h"
#include "sound/sounds.h"

namespace quarn {

int32_t numChannels = 32;
std::vector<soundchannel_t> channels;
// One saved position for the channel of the same index. Detached origins point into this vector,
// so resizing it while sounds play would leave them dangling.
std::vector<channelorigin_t> channelorigins;
int32_t snd_SfxVolume = 15;
bool mus_paused = false;
musicinfo_t* mus_playing = nullptr;
bool mus_looping = false;
song_t* mus_song = nullptr;
int32_t snd_MusicVolume = 8;

namespace {

constexpr fixed_t S_CLIPPING_DIST = 1200 * FRACUNIT;
constexpr fixed_t S_CLOSE_DIST = 128 * FRACUNIT;
constexpr int32_t S_ATTENUATOR = 1200 - 128;
constexpr int32_t NORM_SEP = 128;
constexpr int32_t NORM_PITCH = 128;

int32_t AbsFixed(fixed_t x) { return x < 0 ? -x : x; }

// The console player's map object and its engine and message followers.
mobj_t* ConsoleMobj() {
  if (consoleplayer < 0 || consoleplayer >= MAXPLAYERS) return nullptr;
  return players[consoleplayer].mo;
}
const mobj_t* ConsoleEngine() {
  if (consoleplayer < 0 || consoleplayer >= MAXPLAYERS) return nullptr;
  return players[consoleplayer].enginesound;
}
const mobj_t* ConsoleMessage() {
  if (consoleplayer < 0 || consoleplayer >= MAXPLAYERS) return nullptr;
  return players[consoleplayer].messagesound;
}

bool IsFollower(const soundorigin_t& origin) {
  const mobj_t* engine = ConsoleEngine();
  const mobj_t* message = ConsoleMessage();
  return (engine != nullptr && origin == soundorigin_t(engine)) ||
         (message != nullptr && origin == soundorigin_t(message));
}

bool SameXY(const soundorigin_t& origin, const mobj_t* mo) {
  fixed_t x, y, z;
  S_OriginPosition(origin, x, y, z);
  return x == mo->x && y == mo->y;
}

}  // namespace

// ---- Origins ----

const void* soundorigin_t::Key() const {
  switch (kind) {
    case MOBJ:
      return mobj;
    case POINT:
      return point;
    case COPY:
      return copy;
    default:
      return nullptr;
  }
}

void S_OriginPosition(const soundorigin_t& origin, fixed_t& x, fixed_t& y, fixed_t& z) {
  x = y = z = 0;
  switch (origin.kind) {
    case soundorigin_t::MOBJ:
      x = origin.mobj->x;
      y = origin.mobj->y;
      z = origin.mobj->z;
      break;
    case soundorigin_t::POINT:
      x = origin.point->x;
      y = origin.point->y;
      break;
    case soundorigin_t::COPY:
      x = origin.copy->x;
      y = origin.copy->y;
      z = origin.copy->z;
      break;
    default:
      break;
  }
}

// ---- Start-up ----

void S_SetSfxVolume(int32_t volume) {
  if (volume < 0 || volume > 15) {
    I_WarningFmt("S_SetSfxVolume(): Attempt to set sfx volume at %d", volume);
    snd_SfxVolume = 15;
    return;
  }
  snd_SfxVolume = volume;
}

void S_Init(int32_t sfxvolume, int32_t musicvolume) {
  PrintFormatted("S_Init: default sfx volume %d\r\n", sfxvolume);
  S_InitExternalMusic();
  S_SetSfxVolume(sfxvolume);
  S_SetMusicVolume(musicvolume);
  numChannels = ClampInt(snd_channels, 8, 64);
  channels.assign(static_cast<size_t>(numChannels), soundchannel_t());
  channelorigins.assign(static_cast<size_t>(numChannels), channelorigin_t());
  mus_paused = false;
  for (int32_t i = 1; i < numsfx; ++i) {
    // -1 marks a lump not looked up yet; the first start or the precache fills it in. Index 0 is
    // skipped because it is no sound.
    S_sfx[static_cast<size_t>(i)].lumpnum = -1;
    S_sfx[static_cast<size_t>(i)].usecount = -1;
  }
  if (!C_OwnCmdExists("usemp3")) C_AddCmd("usemp3", S_CmdUseMP3);
  if (!C_OwnCmdExists("useexternalwav")) C_AddCmd("useexternalwav", I_CmdUseExternalWAV);
  if (!C_OwnCmdExists("miditempo")) C_AddCmd("miditempo", S_CmdMidiTempo);
}

void S_ShutDown() {
  // The music stops before the tracker cache goes, because the current row's data may point into
  // it.
  S_StopCurrentMusic();
  S_ShutDownExternalMusic();
  channels.clear();
  channelorigins.clear();
}

// ---- Volume and separation ----

bool S_ComputeSoundParams(const mobj_t* listener, const soundorigin_t& origin, int32_t& volume,
                          int32_t& separation) {
  // Without a listener the caller's volume and separation stay as they were.
  if (listener == nullptr) return true;
  fixed_t ox, oy, oz;
  S_OriginPosition(origin, ox, oy, oz);
  // The two sides make an estimate without a square root: the longer plus half the shorter, so 400
  // and 300 give 550.
  const int32_t adx = AbsFixed(listener->x - ox);
  const int32_t ady = AbsFixed(listener->y - oy);
  // The same rough distance as P_AproxDistance.
  const int32_t dist = adx + ady - (adx < ady ? adx : ady) / 2;
  const int32_t v = snd_SfxVolume;
  if (dist == 0) {
    separation = NORM_SEP;
    volume = v;
    return volume > 0;
  }
  if (gamemap != 8 && dist > S_CLIPPING_DIST) return false;
  const angle_t angle = R_PointToAngle2(listener->x, listener->y, ox, oy);
  const angle_t a = listener->angle + listener->lookoffset;
  // Keeps the difference within one turn when the angle has wrapped past zero.
  const angle_t diff = angle > a ? angle - a : angle + (0xFFFFFFFFu - a);
  // Straight ahead gives 128, the middle. A quarter turn to the left gives about 32 and one to the
  // right about 224.
  separation = NORM_SEP - FixedMulInt(96 * FRACUNIT, FineSineTable[diff >> ANGLETOFINESHIFT]) / FRACUNIT;
  if (dist >= S_CLOSE_DIST) {
    if (gamemap == 8) {
      const int32_t d = dist > S_CLIPPING_DIST ? S_CLIPPING_DIST : dist;
      // On map 8, where nothing is out of range, this lies between v and 15, so the cap below
      // makes it v - 1 at whatever distance: 7 for a setting of 8.
      volume = 15 + ((v - 15) * ((S_CLIPPING_DIST - d) / FRACUNIT)) / S_ATTENUATOR;
      if (volume > v - 1) volume = v - 1;
    } else {
      // With v at 15 and a distance of 664 units, 15 x 536 / 1072 is 7, less 1 is 6. The lower
      // limit of 1 keeps a sound inside the clipping distance audible.
      volume = (v * ((S_CLIPPING_DIST - dist) / FRACUNIT)) / S_ATTENUATOR - 1;
      if (volume < 1)
        volume = 1;
      else if (volume > v - 1)
        volume = v - 1;
    }
  } else if (dist >= 8 * FRACUNIT) {
    volume = v - 1 == 0 ? 1 : v - 1;
  } else {
    // Inside 8 units the message follower comes one step louder than the setting, up to 15;
    // anything else plays at the setting.
    const mobj_t* message = ConsoleMessage();
    if (message != nullptr && origin == soundorigin_t(message))
      volume = v + 1 > 15 ? 15 : v + 1;
    else
      volume = v;
  }
  return volume > 0;
}

// ---- Channels ----

void S_FreeChannel(int32_t cnum) {
  if (cnum < 0 || cnum >= static_cast<int32_t>(channels.size())) return;
  soundchannel_t& c = channels[static_cast<size_t>(cnum)];
  if (c.sfxinfo != nullptr) {
    if (I_SoundIsPlaying(c.handle)) I_StopSound(c.handle);
    c.sfxinfo->usecount--;
  }
  c.sfxinfo = nullptr;
  c.origin = soundorigin_t();
}

// Searches in passes, each tried when the one before found nothing: a free slot or the origin's
// own, then a sound with a larger priority number, which matters less, then one of equal number.
// With all slots at 64, a new 64 takes slot 0 and a new 70 goes on to the last pass. Returns -1 if
// that fails too, otherwise an emptied slot with sfxinfo and origin set; handle and use count are
// left to the caller.
int32_t S_PickChannel(const soundorigin_t& origin, int32_t sfx) {
  const int32_t n = static_cast<int32_t>(channels.size());
  const int32_t priority = S_sfx[static_cast<size_t>(sfx)].priority;
  int32_t cnum = -1;
  for (int32_t i = 0; i < n && cnum < 0; ++i) {
    const soundchannel_t& c = channels[static_cast<size_t>(i)];
    if (c.sfxinfo == nullptr || (!origin.IsNone() && c.origin == origin)) cnum = i;
  }
  for (int32_t i = 0; i < n && cnum < 0; ++i)
    if (channels[static_cast<size_t>(i)].sfxinfo->priority > priority) cnum = i;
  for (int32_t i = 0; i < n && cnum < 0; ++i)
    if (channels[static_cast<size_t>(i)].sfxinfo->priority == priority) cnum = i;
  if (cnum < 0) {
    // Sounds heard everywhere and the listener's own take the place of a
    // sound placed elsewhere.
    const mobj_t* listener = ConsoleMobj();
    const bool own = origin.IsNone() || (listener != nullptr && origin == soundorigin_t(listener)) || IsFollower(origin);
    for (int32_t i = 0; i < n && cnum < 0 && own; ++i) {
      const soundorigin_t& o = channels[static_cast<size_t>(i)].origin;
      if (!o.IsNone() && !(listener != nullptr && o == soundorigin_t(listener)) && !IsFollower(o)) cnum = i;
    }
  }
  if (cnum < 0) return -1;
  S_FreeChannel(cnum);
  soundchannel_t& c = channels[static_cast<size_t>(cnum)];
  c.sfxinfo = &S_sfx[static_cast<size_t>(sfx)];
  c.origin = origin;
  return cnum;
}

// Stopping at the first match is enough because a start clears the origin's old sound before it
// takes a slot, so an origin holds one channel at most.
void S_StopOriginSounds(soundorigin_t origin) {
  for (int32_t i = 0; i < static_cast<int32_t>(channels.size()); ++i) {
    const soundchannel_t& c = channels[static_cast<size_t>(i)];
    if (c.sfxinfo != nullptr && c.origin == origin) {
      S_FreeChannel(i);
      return;
    }
  }
}

// Lets a map object go while its sound plays on: the channel gets a copy of the position and no
// longer points to the object. The returned origin is the one the channel now answers to, or the
// object itself when it has no sound playing.
soundorigin_t S_DetachSoundOrigin(const mobj_t* mo) {
  if (mo == nullptr) return soundorigin_t();
  const soundorigin_t origin(mo);
  for (size_t i = 0; i < channels.size(); ++i) {
    soundchannel_t& c = channels[i];
    if (c.sfxinfo == nullptr || !(c.origin == origin)) continue;
    channelorigin_t& copy = channelorigins[i];
    copy.x = mo->x;
    copy.y = mo->y;
    copy.z = mo->z;
    c.origin = soundorigin_t();
    c.origin.copy = &copy;
    c.origin.kind = soundorigin_t::COPY;
    return c.origin;
  }
  return origin;
}

// ---- Starting ----

void S_StartSoundAtVolume(soundorigin_t origin, int32_t sfx, int32_t volume, bool fullvolume) {
  if (sfx < 1 || sfx >= numsfx) {
    I_ErrorUnlessDevparm("S_StartSoundAtVolume(): Bad sfx #: %d\r\n", sfx);
    return;
  }
  if (channels.empty()) return;
  sfxinfo_t& s = S_sfx[static_cast<size_t>(sfx)];
  int32_t pitch;
  int32_t priority;
  if (s.link != nullptr) {
    pitch = s.pitch;
    priority = s.priority;
    // The table volume of a linked sound is an offset to the one asked for: 15 with -5 gives 10,
    // and a sum below 1 starts nothing.
    volume += s.volume;
    if (volume < 1) return;
    if (volume > snd_SfxVolume) volume = snd_SfxVolume;
  } else {
    pitch = NORM_PITCH;
    priority = fullvolume ? 48 : 64;
  }
  const mobj_t* listener = ConsoleMobj();
  int32_t separation = NORM_SEP;
  // Sounds without a place, the listener's own and those at full volume skip the distance test and
  // stay centred.
  if (!(origin.IsNone() || (listener != nullptr && origin == soundorigin_t(listener)) || fullvolume)) {
    const bool audible = S_ComputeSoundParams(listener, origin, volume, separation);
    if (listener != nullptr) {
      const mobj_t* engine = ConsoleEngine();
      const mobj_t* message = ConsoleMessage();
      if (SameXY(origin, listener))
        separation = NORM_SEP;
      else if (engine != nullptr) {
        if (SameXY(origin, engine)) separation = NORM_SEP;
      } else if (message != nullptr) {
        if (SameXY(origin, message)) separation = NORM_SEP;
      }
    }
    if (!audible) return;
  }
  // The device plays every sound at its own rate: the pitch only travels.
  if (sfx >= 10 && sfx <= 13)
    pitch += 8 - (M_NonPlayRandom() & 15);
  else if (sfx != 32 && sfx != 87)
    pitch += 16 - (M_NonPlayRandom() & 31);
  // Sounds 10 to 13 vary by -7 to 8 and the others by -15 to 16, except 32 and 87; a pitch of 128
  // thus lands between 112 + 1 and 144. The clamp matters for linked sounds, whose pitch can start
  // elsewhere.
  pitch = ClampInt(pitch, 0, 255);
  // One sound per origin; all sounds without one count as one origin.
  S_StopOriginSounds(origin);
  const int32_t cnum = S_PickChannel(origin, sfx);
  if (cnum < 0) {
    I_WarningIfDevparm("S_StartSoundAtVolume(): Can not find channel for sfx=%d\r\n", sfx);
    return;
  }
  soundchannel_t& c = channels[static_cast<size_t>(cnum)];
  if (s.lumpnum < 0) s.lumpnum = S_GetSfxLumpNum(sfx);
  if (s.lumpnum < 0) {
    I_WarningFmt("S_StartSoundAtVolume(): Sfx #: %d not found.\r\n", sfx);
    // Nothing started and no use counted: the channel is free again.
    c.sfxinfo = nullptr;
    c.origin = soundorigin_t();
    return;
  }
  // S_Init leaves -1, which has to become 0 before counting, or the first use would come out as
  // none.
  if (s.usecount < 0) s.usecount = 0;
  s.usecount++;
  c.handle = I_StartSound(sfx, volume, separation, pitch, priority);
  c.fullvolume = fullvolume;
}

void S_PlaySound(soundorigin_t origin, int32_t sfx, bool fullvolume) {
  S_StartSoundAtVolume(origin, sfx, snd_SfxVolume, fullvolume);
}

void S_PlaySoundByName(soundorigin_t origin, const std::string& name, bool fullvolume) {
  S_PlaySound(origin, S_GetSoundNumForName(name), fullvolume);
}

// ---- Once per pass ----

void S_UpdateChannels(mobj_t* listener) {
  const mobj_t* console = ConsoleMobj();
  for (int32_t i = 0; i < static_cast<int32_t>(channels.size()); ++i) {
    soundchannel_t& c = channels[static_cast<size_t>(i)];
    if (c.sfxinfo == nullptr) continue;
    // A sound that ended by itself still holds its slot until this test frees it.
    if (!I_SoundIsPlaying(c.handle)) {
      S_FreeChannel(i);
      continue;
    }
    int32_t volume = snd_SfxVolume;
    int32_t separation = NORM_SEP;
    if (c.sfxinfo->link != nullptr) {
      volume += c.sfxinfo->volume;
      if (volume <= 0) {
        S_FreeChannel(i);
        continue;
      }
      if (volume > snd_SfxVolume) volume = snd_SfxVolume;
    }
    if (c.origin.IsNone() || (listener != nullptr && c.origin == soundorigin_t(listener))) continue;
    if (c.fullvolume) {
      I_UpdateSoundParams(c.handle, snd_SfxVolume, NORM_SEP);
      continue;
    }
    // A sound that moves out of hearing is freed, not paused, and does not come back by itself.
    const bool audible = S_ComputeSoundParams(listener, c.origin, volume, separation);
    if (listener != nullptr && listener == console && IsFollower(c.origin)) separation = NORM_SEP;
    if (audible)
      I_UpdateSoundParams(c.handle, volume, separation);
    else
      S_FreeChannel(i);
  }
}

// ---- Level load ----

void S_PrecacheSounds() {
  PrintText("S_PrecacheSounds()\r\n");
  // Marked first and loaded after, so a sound shared by many objects is cached and counted once.
  std::vector<bool> marked(static_cast<size_t>(numsfx), false);
  for (thinker_t* t = thinkercap.next; t != nullptr && t != &thinkercap; t = t->next) {
    if (t->function != P_RunMobj) continue;
    // Map objects begin with their thinker.
    const mobj_t* mo = reinterpret_cast<const mobj_t*>(t);
    if (mo->info == nullptr) continue;
    const mobjinfo_t& info = *mo->info;
    for (int32_t s : {info.seesound, info.attacksound, info.painsound, info.deathsound, info.activesound,
                      info.meleesound, info.customsound1, info.customsound2, info.customsound3})
      if (s > 0 && s < numsfx) marked[static_cast<size_t>(s)] = true;
  }
  int64_t total = 0;
  for (int32_t i = 1; i < numsfx; ++i) {
    if (!marked[static_cast<size_t>(i)]) continue;
    sfxinfo_t& s = S_sfx[static_cast<size_t>(i)];
    s.lumpnum = S_GetSfxLumpNum(i);
    if (s.lumpnum < 0) continue;
    W_CacheLumpNum(s.lumpnum, ZT_SOUND);
    total += W_LumpLength(s.lumpnum);
  }
  PrintFormatted("%6d KB memory usage for sound cache\r\n", static_cast<int32_t>(total / 1024));
}

void S_StartLevelSounds() {
  for (int32_t i = 0; i < static_cast<int32_t>(channels.size()); ++i)
    if (channels[static_cast<size_t>(i)].sfxinfo != nullptr) S_FreeChannel(i);
  mus_paused = false;
  // When the level's piece is already playing, S_ChangeMusic lets it run on without a restart.
  S_ChangeMusic(S_MusicNumForLevel(gameepisode, gamemap), true);
}

// ---- Music ----

namespace {

// Where the current row's data came from, so that stopping hands it back
// to its owner.
enum musicsource_t { SOURCE_NONE, SOURCE_LUMP, SOURCE_MP3, SOURCE_TRACKER };
musicsource_t mus_source = SOURCE_NONE;

int32_t CheckMusicLump(const std::string& name) {
  const int32_t lump = W_CheckNumForName(char8tostring(stringtochar8(name)));
  // Lump 0 is not accepted, because a row's lumpnum of 0 means that no search has been made yet.
  return lump > 0 ? lump : -1;
}

void FindMusicLump(musicinfo_t& row) {
  for (const std::string& name : {"d_" + row.name, "d_" + row.aliases, row.name}) {
    const int32_t lump = CheckMusicLump(name);
    if (lump > 0) {
      row.lumpnum = lump;
      return;
    }
  }
  // -1 records a failed search, so S_LoadMusic does not search again.
  row.lumpnum = row.aliases.empty() ? -1 : CheckMusicLump(row.aliases);
}

void OpenMP3Stream(musicinfo_t& row) {
  for (const std::string& name : S_MP3Candidates(row)) {
    std::unique_ptr<TPakStream> stream;
    if (preferemp3namesingamedirectory)
      stream = std::make_unique<TPakStream>(name, pmDirList, gamedirectories, std::string());
    else
      stream = std::make_unique<TPakStream>(name, pmFileName, nullptr, "MUSIC");
    if (stream->IOResult() == 0) {
      // The row owns the stream from here until CloseMP3Stream deletes it.
      row.mp3stream = stream.release();
      return;
    }
  }
}

void CloseMP3Stream(musicinfo_t& row) {
  delete row.mp3stream;
  row.mp3stream = nullptr;
}

}  // namespace

// Names come out in upper case, and runs of separators give no empty entries: "e1m1, e1m2" becomes
// E1M1 and E1M2.
std::vector<std::string> S_SplitMusicAliases(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  for (char c : text) {
    if (c == ' ' || c == ',' || c == '\r' || c == '\n' || c == '\t') {
      if (!line.empty()) out.push_back(line);
      line.clear();
      continue;
    }
    line += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

// The order is the order of preference, as OpenMP3Stream takes the first name that opens. A row
// named e1m1 with alias intro and no mp3name gives e1m1.mp3, d_e1m1.mp3, INTRO.mp3 and
// d_INTRO.mp3.
std::vector<std::string> S_MP3Candidates(const musicinfo_t& row) {
  std::vector<std::string> out;
  const auto add = [&out](const std::string& base) {
    out.push_back(base + ".mp3");
    out.push_back("d_" + base + ".mp3");
  };
  if (!row.mp3name.empty()) add(row.mp3name);
  add(row.name);
  for (const std::string& alias : S_SplitMusicAliases(row.aliases)) add(alias);
  return out;
}

void S_StopCurrentMusic() {
  if (mus_playing == nullptr) return;
  musicinfo_t& row = *mus_playing;
  // The player is resumed before it stops; the flag stays for the game.
  if (mus_paused) I_ResumeMusic();
  // The song is given up while its data still exists; the switch below releases the data after it.
  I_UnRegisterSong(mus_song);
  switch (mus_source) {
    case SOURCE_MP3:
      CloseMP3Stream(row);
      Z_Free(row.data);
      break;
    case SOURCE_LUMP:
      // Kept cached until the zone needs the memory.
      Z_ChangeTag(row.data, ZT_CACHE);
      break;
    // Tracker data stays with the external music cache, so there is nothing to release.
    default:
      break;
  }
  row.data = nullptr;
  mus_source = SOURCE_NONE;
  mus_playing = nullptr;
}

void S_LoadMusic(musicinfo_t& row, bool looping) {
  // Stopping first lets the same row be loaded again, since it closes the row's MP3 stream and
  // clears its data before new ones are set.
  S_StopCurrentMusic();
  if (row.lumpnum == 0) FindMusicLump(row);
  if (usemp3 && row.mp3stream == nullptr) OpenMP3Stream(row);
  if (usemp3 && row.mp3stream != nullptr) {
    // The MP3 song is handed over as a small record that carries the stream's address, not the
    // music itself.
    auto* record = static_cast<mp3record_t*>(Z_Malloc(sizeof(mp3record_t), ZT_MUSIC, nullptr));
    record->id = MP3_RECORD_ID;
    record->pad = 0;
    record->stream = row.mp3stream;
    row.data = record;
    mus_source = SOURCE_MP3;
    // The record's own size: no signature test reads past it.
    mus_song = I_RegisterSong(record, sizeof(mp3record_t));
  } else {
    const uint8_t* tracker = nullptr;
    int32_t size = 0;
    if (S_FindExternalTrackerMusic(row, tracker, size)) {
      row.data = const_cast<uint8_t*>(tracker);
      mus_source = SOURCE_TRACKER;
      mus_song = I_RegisterSong(tracker, size);
    } else if (row.lumpnum > 0) {
      row.data = W_CacheLumpNum(row.lumpnum, ZT_MUSIC);
      mus_source = SOURCE_LUMP;
      mus_song = I_RegisterSong(row.data, W_LumpLength(row.lumpnum));
    } else {
      // A row without a lump (one added while running, or missing from the
      // data) stays silent and the game goes on.
      I_WarningFmt("S_LoadMusic(): No music lump for %s\r\n", row.name.c_str());
      mus_source = SOURCE_NONE;
      mus_song = nullptr;
    }
  }
  I_PlaySong(mus_song);
  // Set even for a silent row, so that asking for the same music again does not repeat the search
  // and the warning.
  mus_playing = &row;
  mus_looping = looping;
}

void S_ChangeMusic(int32_t music, bool looping) {
  if (music <= 0 || music >= nummusic) I_Error("S_ChangeMusic(): Bad music number %d", music);
  musicinfo_t& row = S_music[static_cast<size_t>(music)];
  // Two rows with one name count as the same music: it plays on without a restart, and the looping
  // wish of this call is dropped.
  if (mus_playing == &row || (mus_playing != nullptr && mus_playing->name == row.name)) return;
  S_LoadMusic(row, looping);
}

void S_StartMusicNoLoop(int32_t music) { S_ChangeMusic(music, false); }

void S_PauseMusic() {
  if (mus_playing != nullptr && !mus_paused) {
    I_PauseMusic();
    mus_paused = true;
  }
}

void S_ResumeMusic() {
  if (mus_playing != nullptr && mus_paused) {
    I_ResumeMusic();
    mus_paused = false;
  }
}

void S_SetMusicVolume(int32_t volume) {
  if (volume < 0 || volume > 15) {
    I_ErrorUnlessDevparm("S_SetMusicVolume(): Attempt to set music volume at %d", volume);
    volume = 8;
  }
  I_ChangeMusicVolume(volume);
  snd_MusicVolume = volume;
}

void S_CmdUseMP3(const std::string& param1, const std::string&) {
  if (!param1.empty()) {
    const bool value = C_BoolEval(param1, usemp3);
    if (value != usemp3) {
      usemp3 = value;
      // S_LoadMusic is called directly because S_ChangeMusic would return at once for the row
      // already playing. The piece is registered and played anew from the source now preferred.
      if (mus_playing != nullptr) S_LoadMusic(*mus_playing, mus_looping);
    }
  }
  PrintFormatted("Current setting: usemp3 = %s.\r\n", usemp3 ? "TRUE" : "FALSE");
}

void S_CmdMidiTempo(const std::string& param1, const std::string&) {
  if (!param1.empty()) {
    const int32_t value = TextToInt(param1);
    if (value < 1 || value > 255) {
      PrintText("Specify an integer number in [1..255]\r\n");
      return;
    }
    if (value != miditempo) {
      miditempo = value;
      // Loading the row again registers the song after miditempo has its new value; the stored
      // looping flag is passed on unchanged.
      if (mus_playing != nullptr) S_LoadMusic(*mus_playing, mus_looping);
    }
  }
  PrintFormatted("Current setting: miditempo = %d\r\n", miditempo);
}

}  // namespace quarn
