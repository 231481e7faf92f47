#include "sound/i_music.h"

#include <cstring>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/m_defs.h"
#include "sound/i_mikplay.h"
#include "sound/i_modmusic.h"
#include "sound/i_mp3.h"
#include "sound/i_musstream.h"
#include "sound/i_s3mmusic.h"
#include "sound/s_sound.h"

namespace quarn {

musickind_t musicplayer = MUSIC_NONE;

namespace {

song_t* currentsong = nullptr;

}  // namespace

void I_InitMusicPlayers() {
  I_CreateMP3Player();
  I_InitModPlayer();
  I_InitMik();
  I_InitS3MPlayer();
}

void I_ShutDownMusicPlayers() {
  I_CloseMusStream();
  I_ShutDownMP3();
  I_StopModModule();
  I_ShutDownModPlayer();
  I_StopS3M();
  I_ShutDownS3MPlayer();
  I_StopMikModule(musicplayer);
  I_ShutDownMik();
  musicplayer = MUSIC_NONE;
  currentsong = nullptr;
}

// ---- The player layer ----

song_t* I_RegisterSong(const void* data, int32_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (bytes == nullptr || size < 0) size = 0;
  auto* song = new song_t;
  const int32_t mus = I_CountMusEvents(bytes, size);
  song->count = mus > 0 ? mus : 2;
  if (musicplayer == MUSIC_MP3) I_StopMP3();
  const musickind_t kind = I_MusicKindOf(bytes, size);
  switch (kind) {
    case MUSIC_S3M:
    case MUSIC_XM:
    case MUSIC_IT:
      musicplayer = kind;
      I_StopModModule();
      I_SetMikVolume(snd_MusicVolume, kind);
      I_PlayMikModule(bytes, size, kind);
      break;
    case MUSIC_MOD:
      musicplayer = kind;
      I_StopMikModule(kind);
      I_SetModVolume(snd_MusicVolume);
      I_PlayModModule(bytes, size);
      break;
    case MUSIC_MP3:
      musicplayer = kind;
      if (size >= static_cast<int32_t>(sizeof(mp3record_t)))
        I_PlayMP3(reinterpret_cast<const mp3record_t*>(bytes)->stream);
      break;
    case MUSIC_MIDIFILE:
      // Its player is still to come: the kind is kept, nothing plays.
      musicplayer = kind;
      break;
    case MUSIC_MUS:
      song->events.resize(static_cast<size_t>(song->count));
      if (!I_MusToMidi(bytes, size, song->events.data(), song->count)) song->events.clear();
      song->pristine = song->events;
      if (!I_OpenMusStream()) {
        I_WarningFmt("I_RegisterSong(): Could not initialize midi stream\r\n");
        musicplayer = MUSIC_NONE;
        delete song;
        return nullptr;
      }
      musicplayer = MUSIC_MUS;
      I_SetMusStreamVolume(snd_MusicVolume);
      break;
    case MUSIC_KEEP:
    case MUSIC_NONE:
      break;
  }
  return song;
}

void I_PlaySong(song_t* song) {
  currentsong = song;
  if (musicplayer == MUSIC_MUS) I_StartMusStream(song);
}

void I_StopSong() {
  switch (musicplayer) {
    case MUSIC_MUS:
      I_StartMusStream(nullptr);
      break;
    case MUSIC_MP3:
      I_StopMP3();
      break;
    case MUSIC_MOD:
      I_StopModModule();
      break;
    case MUSIC_S3M:
    case MUSIC_XM:
    case MUSIC_IT:
      I_StopMikModule(musicplayer);
      break;
    default:
      break;
  }
}

void I_StopSongHandle(song_t* song) {
  if (song == nullptr) return;
  I_StopSong();
  if (song == currentsong) currentsong = nullptr;
}

void I_UnRegisterSong(song_t*& song) {
  if (song == nullptr) return;
  I_StopSongHandle(song);
  delete song;
  song = nullptr;
}

void I_PauseMusic() {
  if (musicplayer == MUSIC_MUS) I_PauseMusStream();
  if (musicplayer == MUSIC_MP3) I_PauseMP3();
  if (musicplayer == MUSIC_MOD) I_PauseModModule();
  if (musicplayer > MUSIC_MOD) I_PauseMikModule(musicplayer);
}

void I_ResumeMusic() {
  if (musicplayer == MUSIC_MUS) I_ResumeMusStream();
  if (musicplayer == MUSIC_MP3) I_ResumeMP3();
  if (musicplayer == MUSIC_MOD) I_ResumeModModule();
  if (musicplayer > MUSIC_MOD) I_ResumeMikModule(musicplayer);
}

void I_ChangeMusicVolume(int32_t volume) {
  if (musicplayer == MUSIC_MUS) I_SetMusStreamVolume(volume);
  if (musicplayer == MUSIC_MOD) I_SetModVolume(volume);
  if (musicplayer > MUSIC_MOD) I_SetMikVolume(volume, musicplayer);
}

void I_UpdateMusic() {
  if (musicplayer == MUSIC_MUS) I_UpdateMusStream();
  if (musicplayer == MUSIC_MP3) I_UpdateMP3();
  if (musicplayer > MUSIC_MOD) I_UpdateMik(musicplayer);
}

namespace {

// MUS controllers 0..9 as MIDI controllers (0 is the program change).
const uint8_t muscontrollers[10] = {0, 0, 1, 7, 10, 11, 91, 93, 64, 67};

uint32_t EventWord(uint8_t status, uint8_t data1, uint8_t data2, uint8_t kind) {
  return static_cast<uint32_t>(status) | (static_cast<uint32_t>(data1) << 8) | (static_cast<uint32_t>(data2) << 16) |
         (static_cast<uint32_t>(kind) << 24);
}

bool IsMus(const uint8_t* data, int32_t size) {
  if (data == nullptr || size < 8) return false;
  const uint32_t id = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
                      (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
  return id == MUS_ID;
}

// One walk for counting and converting, so that both see the same events:
// the score from the offset at byte 6 to its end event or the data's end.
// Every read is checked against the data; an event cut off by the end is
// not counted. out, when given, receives the converted events.
int32_t WalkScore(const uint8_t* data, int32_t size, midistreamevent_t* out, bool warn) {
  int32_t p = data[6] | (data[7] << 8);
  int32_t n = 0;
  uint32_t delay = 0;
  uint8_t velocity[16] = {};
  while (p < size) {
    const uint8_t ev = data[p];
    const int32_t type = (ev >> 4) & 7;
    int32_t channel = ev & 15;
    if (channel == 9)
      channel = 15;
    else if (channel == 15)
      channel = 9;
    const uint8_t ch = static_cast<uint8_t>(channel);
    uint32_t word = EventWord(0, 0, 0, MEVT_NOP);
    int32_t length;
    if (type >= 5) {
      // The end of the score keeps its slot and the delay before it.
      if (out != nullptr) out[n] = {delay, 0, word};
      return n + 1;
    }
    if (type == 1) {
      if (p + 1 >= size) break;
      const uint8_t note = data[p + 1];
      length = (note & 0x80) != 0 ? 3 : 2;
      if (p + length > size) break;
      if ((note & 0x80) != 0) velocity[channel] = data[p + 2];
      word = EventWord(static_cast<uint8_t>(0x90 + ch), note & 0x7F, velocity[channel], MEVT_SHORTMSG);
    } else if (type == 4) {
      length = 3;
      if (p + length > size) break;
      const uint8_t number = data[p + 1];
      const uint8_t value = data[p + 2];
      if (number == 0)
        word = EventWord(static_cast<uint8_t>(0xC0 + ch), value, 64, MEVT_SHORTMSG);
      else if (number < 10)
        word = EventWord(static_cast<uint8_t>(0xB0 + ch), muscontrollers[number], value, MEVT_SHORTMSG);
      else if (warn)
        I_WarningFmt("I_MusToMidi(): Unknown controller %d\r\n", number);
    } else {
      length = 2;
      if (p + length > size) break;
      const uint8_t value = data[p + 1];
      if (type == 0) {
        word = EventWord(static_cast<uint8_t>(0x80 + ch), value, velocity[channel], MEVT_SHORTMSG);
      } else if (type == 2) {
        word = EventWord(static_cast<uint8_t>(0xE0 + ch), static_cast<uint8_t>((value & 1) * 64),
                         static_cast<uint8_t>(value / 2), MEVT_SHORTMSG);
      } else if (type == 3) {
        const int32_t controller = XLateMUSControl(value);
        // An unknown system event keeps its slot and its delay, as a no-op.
        if (controller >= 0)
          word = EventWord(static_cast<uint8_t>(0xB0 + ch), static_cast<uint8_t>(controller), 0, MEVT_SHORTMSG);
        else if (warn)
          I_WarningFmt("XLateMUSControl(): Unknown control %d\r\n", value);
      }
    }
    if (out != nullptr) out[n] = {delay, 0, word};
    ++n;
    p += length;
    delay = 0;
    if ((ev & 0x80) != 0) {
      // Seven bits a byte, the last one without bit 7.
      while (p < size) {
        const uint8_t b = data[p++];
        delay = delay * 128 + (b & 0x7F);
        if ((b & 0x80) == 0) break;
      }
    }
  }
  return n;
}

}  // namespace

int32_t XLateMUSControl(int32_t control) {
  switch (control) {
    case 10:
      return 120;
    case 11:
      return 123;
    case 12:
      return 126;
    case 13:
      return 127;
    case 14:
      return 121;
    default:
      return -1;
  }
}

int32_t I_CountMusEvents(const uint8_t* data, int32_t size) {
  if (!IsMus(data, size)) return 0;
  return WalkScore(data, size, nullptr, false) + 2;
}

bool I_MusToMidi(const uint8_t* data, int32_t size, midistreamevent_t* events, int32_t count) {
  if (!IsMus(data, size)) {
    I_Warning("I_MusToMidi(): Not a MUS file\r\n");
    return false;
  }
  if (count < I_CountMusEvents(data, size)) I_Error("I_MusToMidi(): Overflow");
  const uint8_t tempo = static_cast<uint8_t>(ClampInt(miditempo, 1, 255));
  events[0] = {0, 0, EventWord(0, tempo, 2, MEVT_TEMPO)};
  events[1] = events[0];
  WalkScore(data, size, events + 2, true);
  return true;
}

// ---- Format tests ----

namespace {

bool At(const uint8_t* data, int32_t size, int32_t offset, const char* text) {
  const int32_t n = static_cast<int32_t>(std::strlen(text));
  return data != nullptr && offset >= 0 && size - offset >= n && std::memcmp(data + offset, text, static_cast<size_t>(n)) == 0;
}

uint32_t FirstWord(const uint8_t* data, int32_t size) {
  if (data == nullptr || size < 4) return 0;
  return static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
         (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

bool I_IsS3M(const uint8_t* data, int32_t size) { return size > 95 && At(data, size, 44, "SCRM"); }

int32_t MOD_ChannelCount(const uint8_t* data, int32_t size) {
  if (data == nullptr || size < 1084) return 0;
  const uint32_t tail = (static_cast<uint32_t>(data[1082]) << 8) | data[1083];
  int32_t n = 0;
  switch (tail) {
    case 0x4B2E:
    case 0x4B21:
    case 0x5434:
    case 0x542E:
      n = 4;
      break;
    case 0x484E:
      n = IsDigit(data[1080]) ? data[1080] - '0' : 0;
      break;
    case 0x4348:
      n = IsDigit(data[1080]) && IsDigit(data[1081]) ? (data[1080] - '0') * 10 + (data[1081] - '0') : 0;
      break;
    default:
      n = 0;
  }
  return n > 32 ? 0 : n;
}

bool I_IsMOD(const uint8_t* data, int32_t size) { return size > 1083 && MOD_ChannelCount(data, size) > 0; }

bool I_IsXM(const uint8_t* data, int32_t size) { return size > 16 && At(data, size, 0, "Extended Module:"); }

bool I_IsIT(const uint8_t* data, int32_t size) { return size > 4 && At(data, size, 0, "IMPM"); }

musickind_t I_MusicKindOf(const uint8_t* data, int32_t size) {
  if (I_IsS3M(data, size)) return MUSIC_S3M;
  if (I_IsMOD(data, size)) return MUSIC_MOD;
  if (I_IsXM(data, size)) return MUSIC_XM;
  if (I_IsIT(data, size)) return MUSIC_IT;
  const uint32_t word = FirstWord(data, size);
  if (word == MP3_RECORD_ID) return MUSIC_MP3;
  if (word == ID3_ID) return MUSIC_KEEP;
  if (word == MUS_ID && size >= 8) return MUSIC_MUS;
  if (size > 4 && At(data, size, 0, "MThd")) return MUSIC_MIDIFILE;
  return MUSIC_NONE;
}

}  // namespace quarn
