/*
 * Recognises the format of a song, hands it to the matching player and routes pause, volume,
 * update and stop calls by musicplayer. MUS scores are played here: WalkScore converts them to
 * MIDI stream events, and I_ProcessMusic queues those in blocks through the song's headers,
 * reusing each header once the device marks it done. I_RegisterSong starts the other players
 * itself, but a MUS score sounds only after I_PlaySong has made it current and I_UpdateMusic runs.
 * The queued headers point straight into the song's events, so the stream has to be stopped before
 * a song is deleted.
 */
#include "sound/i_music.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/m_argv.h"
#include "base/m_defs.h"
#include "base/i_io.h"
#include "base/m_misc.h"
#include "sound/i_midi.h"
#include "sound/i_mikplay.h"
#include "sound/i_modmusic.h"
#include "sound/i_mp3.h"
#include "sound/i_s3mmusic.h"
#include "sound/i_soundfont.h"
#include "sound/s_sound.h"

namespace quarn {

// Selects the player that the routing functions address. I_RegisterSong leaves it as it was for
// data of kind MUSIC_KEEP or MUSIC_NONE.
musickind_t musicplayer = MUSIC_NONE;
bool midivolumebycontrollers = true;

namespace {

song_t* currentsong = nullptr;

// The MIDI stream device.
TSysMidiStream* midistream = nullptr;
int32_t mididevice = MIDI_MAPPER;
sysmidicaps_t midicaps;
// Tells whether the stream was restarted since it was opened or last stopped; I_ProcessMusic does
// that along with the first block.
bool streamrunning = false;
// The volume last applied by I_ProcessMusic; -1 equals no real volume and so forces the next block
// to apply it again.
int32_t lastvolume = -1;

// Step times 100 / 15, rounded: step 4 gives 26.7, so 27. The result is used as a controller
// value, so full volume sends 100.
const int32_t volumelevels[16] = {0, 7, 13, 20, 27, 33, 40, 47, 53, 60, 67, 73, 80, 87, 93, 100};

// Marking every header done makes it free for I_ProcessMusic, and the null data pointer tells it
// that there is nothing to unprepare.
void ResetHeaders(song_t* song) {
  for (sysmidihdr_t& h : song->headers) {
    h = sysmidihdr_t{};
    h.flags = MHDR_DONE | MHDR_ISSTRM;
  }
}

}  // namespace

int32_t I_MusicVolumeLevel(int32_t volume) { return volumelevels[ClampInt(volume, 0, 15)]; }

int32_t I_GetMidiDeviceParam() {
  const int32_t i = M_ParamIndex("-mididevice");
  if (i <= 0) return MIDI_MAPPER;
  const std::string text = M_ArgText(i + 1);
  if (text.empty()) return MIDI_MAPPER;
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  // The whole argument must be a number from -1 to 255; "2x" stops the parse at the x and falls
  // back to the mapper.
  return end != nullptr && *end == '\0' && n >= -1 && n < 256 ? static_cast<int32_t>(n) : MIDI_MAPPER;
}

bool I_MusicDeviceOpen() { return midistream != nullptr; }

void I_InitMusic() {
  // An open stream is left alone, so I_RegisterSong can call this for every MUS song.
  if (M_ParamIndex("-nomusic") > 0 || midistream != nullptr) return;
  mididevice = I_GetMidiDeviceParam();
  int32_t result = Sys_MidiOutGetDevCaps(mididevice, midicaps);
  if (result != MIDI_NOERROR && mididevice != MIDI_MAPPER) {
    // A device that does not exist: the mapper stands in.
    mididevice = MIDI_MAPPER;
    result = Sys_MidiOutGetDevCaps(mididevice, midicaps);
  }
  if (result != MIDI_NOERROR) I_Error("I_InitMusic(): midiOutGetDevCaps failed, return value = %d", result);
  // Without stream support on the chosen device, the first one that has it is taken, beginning
  // with the mapper. If none has it, the original choice is still tried below.
  if ((midicaps.support & MIDICAPS_STREAM) == 0) {
    const int32_t count = Sys_MidiOutNumDevs();
    if (count <= 0) return;
    for (int32_t d = MIDI_MAPPER; d < count; ++d) {
      sysmidicaps_t caps;
      result = Sys_MidiOutGetDevCaps(d, caps);
      if (result != MIDI_NOERROR) I_Error("I_InitMusic(): midiOutGetDevCaps failed, return value = %d", result);
      if ((caps.support & MIDICAPS_STREAM) != 0) {
        mididevice = d;
        midicaps = caps;
        break;
      }
    }
  }
  if (mididevice == MIDI_MAPPER)
    PrintText(" Using midi mapper\r\n");
  else
    PrintFormatted(" Using midi device %d\r\n", mididevice);
  result = Sys_MidiStreamOpen(midistream, mididevice, nullptr, nullptr);
  if (result != MIDI_NOERROR) {
    // A failed open is only warned about; the null stream then turns most MIDI calls here into
    // no-ops.
    midistream = nullptr;
    I_WarningFmt("I_InitMusic(): midiStreamOpen failed, result = %d\r\n", result);
  }
  streamrunning = false;
}

void I_ShutDownMusic() {
  if (midistream == nullptr) return;
  int32_t result = Sys_MidiStreamStop(midistream);
  if (result != MIDI_NOERROR) I_WarningFmt("I_ShutDownMusic(): midiStreamStop failed, result = %d\r\n", result);
  streamrunning = false;
  result = Sys_MidiStreamClose(midistream);
  if (result != MIDI_NOERROR) I_WarningFmt("I_ShutDownMusic(): midiStreamClose failed, result = %d\r\n", result);
  midistream = nullptr;
  // The headers were prepared for the stream just closed. Clearing them keeps I_ProcessMusic from
  // unpreparing them on a stream opened later.
  if (currentsong != nullptr) ResetHeaders(currentsong);
}

void I_StopMusic(song_t* song) {
  if (song == nullptr || midistream == nullptr) return;
  // The reset makes the device give back its queued blocks; a header still in the queue could not
  // be unprepared.
  int32_t result = Sys_MidiOutReset(midistream);
  if (result != MIDI_NOERROR) I_WarningFmt("I_StopMusic(): midiOutReset failed, result = %d\r\n", result);
  streamrunning = false;
  for (sysmidihdr_t& h : song->headers) {
    if (h.data != nullptr) {
      result = Sys_MidiOutUnprepareHeader(midistream, &h);
      if (result != MIDI_NOERROR)
        I_WarningFmt("I_StopMusic(): midiOutUnprepareHeader failed, result = %d\r\n", result);
    }
    h.data = nullptr;
    h.flags = MHDR_DONE | MHDR_ISSTRM;
  }
  // The score starts from its beginning when it is next queued.
  song->next = 0;
}

void I_PauseSong() {
  if (midistream == nullptr) return;
  const int32_t result = Sys_MidiStreamPause(midistream);
  if (result != MIDI_NOERROR) I_Error("I_PauseSong(): midiStreamRestart failed, return value = %d", result);
}

void I_ResumeSong() {
  if (midistream == nullptr) return;
  const int32_t result = Sys_MidiStreamRestart(midistream);
  if (result != MIDI_NOERROR) I_Error("I_ResumeSong(): midiStreamRestart failed, return value = %d", result);
}

void I_SetMusicVolume(int32_t v) {
  snd_MusicVolume = v;
  // Stopping also rewinds the score, and I_ProcessMusic queues nothing at volume 0, so raising the
  // volume later starts the song from the top.
  if (v == 0 && currentsong != nullptr && streamrunning) I_StopSong();
  if (midivolumebycontrollers && currentsong != nullptr) {
    const uint32_t level = static_cast<uint32_t>(I_MusicVolumeLevel(v));
    // Controller 7, the channel volume, goes to all sixteen channels for immediate effect. Volume
    // 8 has level 53 (0x35), so channel 2 gets the bytes B2 07 35.
    if (midistream != nullptr)
      for (uint32_t channel = 0; channel < 16; ++channel)
        Sys_MidiOutShortMsg(midistream, (0xB0 + channel) | (7u << 8) | (level << 16));
    // The score's own volume changes take the level too, from their pristine form.
    // The queued headers point into the events: the device's thread reads them,
    // so they are rewritten while it holds off.
    struct TVolumeEdit {
      song_t* song;
      uint32_t level;
    } edit{currentsong, level};
    // The lambda captures nothing so that it converts to a plain callback; the song and the level
    // reach it through the context pointer.
    const sysmidiedit_t rewrite = [](void* context) {
      const TVolumeEdit& e = *static_cast<TVolumeEdit*>(context);
      const size_t n = std::min(e.song->events.size(), e.song->pristine.size());
      for (size_t i = 0; i < n; ++i) {
        // The test looks for a short message with status 0xB0 on any channel and controller 7.
        // Only its value byte is replaced, so B2 07 64 becomes B2 07 35 at level 53, whatever the
        // score asked for.
        const uint32_t word = e.song->pristine[i].event;
        if ((word >> 24) == MEVT_SHORTMSG && (word & 0xF0) == 0xB0 && ((word >> 8) & 0xFF) == 7)
          e.song->events[i].event = (word & 0xFF00FFFFu) | (e.level << 16);
      }
    };
    if (midistream != nullptr)
      Sys_MidiStreamEdit(midistream, rewrite, &edit);
    else
      rewrite(&edit);
  } else if (midistream != nullptr) {
    if ((midicaps.support & MIDICAPS_VOLUME) != 0) {
      // Volume 15 gives 15 * 65535 / 16 = 61439 (0xEFFF). The same value fills the low and high
      // words, one for each stereo side.
      const uint32_t half = static_cast<uint32_t>(ClampInt(v, 0, 15) * 65535 / 16);
      const int32_t result = Sys_MidiOutSetVolume(midistream, half | (half << 16));
      if (result != MIDI_NOERROR)
        I_WarningFmt("I_SetMusicVolume(): midiOutSetVolume failed, return value = %d\r\n", result);
    } else {
      I_Warning("I_SetMusicVolume(): Midi device dos not support volume control\r\n");
    }
  }
}

void I_ProcessMusic() {
  if (snd_MusicVolume == 0 || currentsong == nullptr || midistream == nullptr) return;
  song_t* song = currentsong;
  if (song->events.empty()) return;
  for (sysmidihdr_t& h : song->headers) {
    // The device's thread sets the done flag: read it the safe way.
    if ((Sys_MidiHeaderFlags(&h) & MHDR_DONE) == 0) continue;
    // Data is set only on headers that were queued before, so a fresh header skips this.
    if (h.data != nullptr) {
      const int32_t result = Sys_MidiOutUnprepareHeader(midistream, &h);
      if (result != MIDI_NOERROR)
        I_WarningFmt("I_ProcessMusic(): midiOutUnprepareHeader failed, result = %d\r\n", result);
    }
    // Applied before the block is queued, so the volume events in it already carry the level.
    // After a registration lastvolume is -1, which brings the new score's events to the current
    // volume.
    if (snd_MusicVolume != lastvolume) {
      lastvolume = snd_MusicVolume;
      I_SetMusicVolume(snd_MusicVolume);
    }
    // No copy is made: the device reads the song's own array, which must not be resized or freed
    // while a block is queued.
    h.data = reinterpret_cast<char*>(song->events.data() + song->next);
    int32_t n = song->count - song->next;
    // When at most one block is left, all of it is sent and the next header starts again at event
    // 0. A remainder of exactly one block also ends here, so next never reaches count and no empty
    // block is queued.
    if (n < MUS_BLOCKEVENTS + 1) {
      song->next = 0;  // the song loops
    } else {
      n = MUS_BLOCKEVENTS;
      song->next += MUS_BLOCKEVENTS;
    }
    h.bufferlength = h.bytesrecorded = static_cast<uint32_t>(n) * sizeof(midistreamevent_t);
    // Clears the done flag along with the prepared state, so the header counts as busy until the
    // device returns it.
    h.flags = MHDR_ISSTRM;
    int32_t result = Sys_MidiOutPrepareHeader(midistream, &h);
    if (result != MIDI_NOERROR) I_Error("I_ProcessMusic(): midiOutPrepareHeader failed, return value = %d", result);
    // A MIDI stream opens paused, so it needs one restart before it plays what is queued.
    if (!streamrunning) {
      result = Sys_MidiStreamRestart(midistream);
      if (result != MIDI_NOERROR) I_Error("I_ProcessMusic(): midiStreamRestart failed, return value = %d", result);
      streamrunning = true;
    }
    result = Sys_MidiStreamOut(midistream, &h);
    if (result != MIDI_NOERROR) I_Error("I_ProcessMusic(): midiStreamOut failed, return value = %d", result);
  }
}

void I_InitMusicPlayers() {
  I_InitMusic();
  I_InitMidiFile();
  I_CreateMP3Player();
  I_InitModPlayer();
  I_InitMik();
  I_InitS3MPlayer();
}

void I_ShutDownMusicPlayers() {
  I_ShutDownMusic();
  I_StopMidiFile();
  I_ShutDownMidiFile();
  I_ShutDownMP3();
  I_StopModModule();
  I_ShutDownModPlayer();
  I_StopS3M();
  I_ShutDownS3MPlayer();
  // Needs the current kind, so musicplayer is reset only after this call.
  I_StopMikModule(musicplayer);
  I_ShutDownMik();
  musicplayer = MUSIC_NONE;
  // The song is only forgotten, not deleted; it still belongs to whoever registered it.
  currentsong = nullptr;
}

// ---- The player layer ----

song_t* I_RegisterSong(const void* data, int32_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // Unusable input is treated as empty data, which falls through to MUSIC_NONE and still yields a
  // song object.
  if (bytes == nullptr || size < 0) size = 0;
  auto* song = new song_t;
  ResetHeaders(song);
  const int32_t mus = I_CountMusEvents(bytes, size);
  // A counted score includes its two tempo events. Other kinds get a nominal 2, while their event
  // list stays empty and I_ProcessMusic passes over it.
  song->count = mus > 0 ? mus : 2;
  if (musicplayer == MUSIC_MIDIFILE) I_StopMidiFile();
  if (musicplayer == MUSIC_MP3) I_StopMP3();
  const musickind_t kind = I_MusicKindOf(bytes, size);
  switch (kind) {
    case MUSIC_S3M:
    case MUSIC_XM:
    case MUSIC_IT:
      musicplayer = kind;
      // The two module players exclude each other, so each branch stops the other one before
      // starting its own.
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
      // The data is not MP3 audio but an in-memory record that holds the open stream, hence the
      // size check before the pointer is read.
      if (size >= static_cast<int32_t>(sizeof(mp3record_t)))
        I_PlayMP3(reinterpret_cast<const mp3record_t*>(bytes)->stream);
      break;
    case MUSIC_MIDIFILE: {
      // The file player opens a stream of its own.
      if (musicplayer != MUSIC_MIDIFILE) I_ShutDownMusic();
      musicplayer = MUSIC_MIDIFILE;
      // The file player takes a file name, so the song is first written out to a temporary file.
      const std::string name = I_NewTempFileName("Quarn.mid");
      if (!M_WriteFileData(name, bytes, size)) {
        I_Warning("I_RegisterSong(): Could not initialize MCI\r\n");
        musicplayer = MUSIC_NONE;
        delete song;
        return nullptr;
      }
      I_SetMidiFileVolume(snd_MusicVolume);
      I_PlayMidiFile(name);
      break;
    }
    case MUSIC_MUS:
      song->events.resize(static_cast<size_t>(song->count));
      // A failed conversion leaves no events, and I_ProcessMusic then returns without touching the
      // device.
      if (!I_MusToMidi(bytes, size, song->events.data(), song->count)) song->events.clear();
      lastvolume = -1;
      // Copied before any volume is written in, because I_SetMusicVolume finds the volume events
      // by this copy.
      song->pristine = song->events;
      // The stream may have been closed for a MIDI file song, so it is opened again here if
      // needed.
      I_InitMusic();
      if (midistream == nullptr) {
        I_WarningFmt("I_RegisterSong(): Could not initialize midi stream\r\n");
        musicplayer = MUSIC_NONE;
        delete song;
        return nullptr;
      }
      musicplayer = MUSIC_MUS;
      {
        // The synthesizer's font gets what the whole score can sound before it starts.
        std::vector<uint32_t> messages;
        for (const midistreamevent_t& e : song->events)
          if ((e.event >> 24) == MEVT_SHORTMSG) messages.push_back(e.event);
        I_PrepareSongFont(midistream, messages);
      }
      break;
    case MUSIC_KEEP:
    case MUSIC_NONE:
      break;
  }
  return song;
}

void I_PlaySong(song_t* song) {
  // A MUS song is not made current without a MIDI stream. The other kinds are accepted regardless,
  // as their players do not use it.
  if (midistream != nullptr || musicplayer != MUSIC_MUS) currentsong = song;
}

void I_StopSong() {
  switch (musicplayer) {
    case MUSIC_MUS:
      I_StopMusic(currentsong);
      break;
    case MUSIC_MP3:
      I_StopMP3();
      break;
    case MUSIC_MIDIFILE:
      I_StopMidiFile();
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

song_t* I_CurrentSong() { return currentsong; }

void I_StopSongHandle(song_t* song) {
  if (song == nullptr) return;
  // Stops whatever musicplayer names, even when the given song is not the current one.
  I_StopSong();
  if (song == currentsong) currentsong = nullptr;
}

void I_UnRegisterSong(song_t*& song) {
  if (song == nullptr) return;
  // Comes before the delete because queued headers may still point into the song's events. The
  // caller's pointer is nulled afterwards.
  I_StopSongHandle(song);
  delete song;
  song = nullptr;
}

void I_PauseMusic() {
  if (musicplayer == MUSIC_MUS) I_PauseSong();
  if (musicplayer == MUSIC_MIDIFILE) I_PauseMidiFile();
  if (musicplayer == MUSIC_MP3) I_PauseMP3();
  if (musicplayer == MUSIC_MOD) I_PauseModModule();
  // Relies on the order of musickind_t: the kinds served by this player come after MUSIC_MOD. A
  // new kind placed there would be routed here too.
  if (musicplayer > MUSIC_MOD) I_PauseMikModule(musicplayer);
}

void I_ResumeMusic() {
  if (musicplayer == MUSIC_MUS) I_ResumeSong();
  if (musicplayer == MUSIC_MIDIFILE) I_ResumeMidiFile();
  if (musicplayer == MUSIC_MP3) I_ResumeMP3();
  if (musicplayer == MUSIC_MOD) I_ResumeModModule();
  if (musicplayer > MUSIC_MOD) I_ResumeMikModule(musicplayer);
}

void I_ChangeMusicVolume(int32_t volume) {
  if (musicplayer == MUSIC_MUS) I_SetMusicVolume(volume);
  if (musicplayer == MUSIC_MIDIFILE) I_SetMidiFileVolume(volume);
  if (musicplayer == MUSIC_MOD) I_SetModVolume(volume);
  if (musicplayer > MUSIC_MOD) I_SetMikVolume(volume, musicplayer);
}

// To be called regularly, as MUS blocks are queued only from here. MUSIC_MOD has no step, since
// that player runs on its own thread.
void I_UpdateMusic() {
  if (musicplayer == MUSIC_MUS) I_ProcessMusic();
  if (musicplayer == MUSIC_MIDIFILE) I_UpdateMidiFile();
  if (musicplayer == MUSIC_MP3) I_UpdateMP3();
  if (musicplayer > MUSIC_MOD) I_UpdateMik(musicplayer);
}

namespace {

// MUS controllers 0..9 as MIDI controllers (0 is the program change).
const uint8_t muscontrollers[10] = {0, 0, 1, 7, 10, 11, 91, 93, 64, 67};

// Packs a stream event with the status in the lowest byte and the kind in the highest. Note 60 at
// velocity 100 on channel 0 has the low bytes 90 3C 64.
uint32_t EventWord(uint8_t status, uint8_t data1, uint8_t data2, uint8_t kind) {
  return static_cast<uint32_t>(status) | (static_cast<uint32_t>(data1) << 8) | (static_cast<uint32_t>(data2) << 16) |
         (static_cast<uint32_t>(kind) << 24);
}

bool IsMus(const uint8_t* data, int32_t size) {
  // Eight bytes are the least WalkScore needs, since it reads the offset at bytes 6 and 7 without
  // a check of its own.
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
  // The last velocity given on each channel. MUS notes may leave theirs out, and then this one is
  // used; it is 0 until the first is given.
  uint8_t velocity[16] = {};
  while (p < size) {
    const uint8_t ev = data[p];
    // Bits 4 to 6 hold the event type and the low four bits the channel; bit 7 says that a delay
    // follows the event.
    const int32_t type = (ev >> 4) & 7;
    int32_t channel = ev & 15;
    // MUS keeps percussion on channel 15 and MIDI on channel 9 (counted from 0), so the two are
    // swapped.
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
      // Bit 7 of the note byte announces a velocity byte: the event is then three bytes long
      // instead of two.
      length = (note & 0x80) != 0 ? 3 : 2;
      if (p + length > size) break;
      if ((note & 0x80) != 0) velocity[channel] = data[p + 2];
      word = EventWord(static_cast<uint8_t>(0x90 + ch), note & 0x7F, velocity[channel], MEVT_SHORTMSG);
    } else if (type == 4) {
      length = 3;
      if (p + length > size) break;
      const uint8_t number = data[p + 1];
      const uint8_t value = data[p + 2];
      // Number 0 is a program change, which carries one data byte in MIDI, so the 64 in the third
      // byte has no effect.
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
        // The bend byte is spread over MIDI's 14 bits as value * 64. The centre 128 gives bytes 0
        // and 64, which is 8192; 129 gives 64 and 64, which is 8256.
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
    // MUS stores the delay after an event and a MIDI stream event stores the wait before it, so
    // the delay read here goes into the next slot.
    delay = 0;
    if ((ev & 0x80) != 0) {
      // Seven bits a byte, the last one without bit 7.
      while (p < size) {
        const uint8_t b = data[p++];
        // The bytes 0x81 0x10 give 1 * 128 + 16 = 144 ticks.
        delay = delay * 128 + (b & 0x7F);
        if ((b & 0x80) == 0) break;
      }
    }
  }
  return n;
}

}  // namespace

// Maps the MUS system events to MIDI channel mode messages: all sound off, all notes off, mono,
// poly and reset controllers. -1 marks a number without a counterpart.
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
  // The two extra slots are for the tempo events that I_MusToMidi puts in front.
  return WalkScore(data, size, nullptr, false) + 2;
}

bool I_MusToMidi(const uint8_t* data, int32_t size, midistreamevent_t* events, int32_t count) {
  if (!IsMus(data, size)) {
    I_Warning("I_MusToMidi(): Not a MUS file\r\n");
    return false;
  }
  // The score is counted again with the same walk, so the conversion below cannot write past the
  // caller's array.
  if (count < I_CountMusEvents(data, size)) I_Error("I_MusToMidi(): Overflow");
  const uint8_t tempo = static_cast<uint8_t>(ClampInt(miditempo, 1, 255));
  // A tempo event holds microseconds per quarter note in its low 24 bits. Here that is 2 * 65536 +
  // tempo * 256, so a miditempo of 100 gives 156672.
  events[0] = {0, 0, EventWord(0, tempo, 2, MEVT_TEMPO)};
  events[1] = events[0];
  WalkScore(data, size, events + 2, true);
  return true;
}

// ---- Format tests ----

namespace {

bool At(const uint8_t* data, int32_t size, int32_t offset, const char* text) {
  const int32_t n = static_cast<int32_t>(std::strlen(text));
  // The remaining length is compared before the bytes are, so data too short for the text is
  // simply no match.
  return data != nullptr && offset >= 0 && size - offset >= n && std::memcmp(data + offset, text, static_cast<size_t>(n)) == 0;
}

uint32_t FirstWord(const uint8_t* data, int32_t size) {
  // Data under four bytes reads as 0, which I_MusicKindOf then compares like any other word.
  if (data == nullptr || size < 4) return 0;
  return static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
         (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

bool I_IsS3M(const uint8_t* data, int32_t size) { return size > 95 && At(data, size, 44, "SCRM"); }

int32_t MOD_ChannelCount(const uint8_t* data, int32_t size) {
  if (data == nullptr || size < 1084) return 0;
  // The channel tag fills bytes 1080 to 1083, and its last two characters select the rule. "M.K."
  // ends in 0x4B2E and means 4 channels.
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
      // Tags such as "6CHN" have one digit in front, here giving 6 channels.
      n = IsDigit(data[1080]) ? data[1080] - '0' : 0;
      break;
    case 0x4348:
      // Tags such as "16CH" have two digits: 1 * 10 + 6 = 16.
      n = IsDigit(data[1080]) && IsDigit(data[1081]) ? (data[1080] - '0') * 10 + (data[1081] - '0') : 0;
      break;
    default:
      n = 0;
  }
  // 0 stands for "not a module"; counts above 32 are turned down because the MOD player has room
  // for 32 channels.
  return n > 32 ? 0 : n;
}

bool I_IsMOD(const uint8_t* data, int32_t size) { return size > 1083 && MOD_ChannelCount(data, size) > 0; }

bool I_IsXM(const uint8_t* data, int32_t size) { return size > 16 && At(data, size, 0, "Extended Module:"); }

bool I_IsIT(const uint8_t* data, int32_t size) { return size > 4 && At(data, size, 0, "IMPM"); }

// The first match wins. The module formats are tested by their tags before the first four bytes
// are compared as a word.
musickind_t I_MusicKindOf(const uint8_t* data, int32_t size) {
  if (I_IsS3M(data, size)) return MUSIC_S3M;
  if (I_IsMOD(data, size)) return MUSIC_MOD;
  if (I_IsXM(data, size)) return MUSIC_XM;
  if (I_IsIT(data, size)) return MUSIC_IT;
  const uint32_t word = FirstWord(data, size);
  if (word == MP3_RECORD_ID) return MUSIC_MP3;
  // For data starting with an ID3 tag, I_RegisterSong starts no player and leaves the current one
  // selected.
  if (word == ID3_ID) return MUSIC_KEEP;
  // The same minimum size as in IsMus, so a song classed as MUS here also passes the check in the
  // converter.
  if (word == MUS_ID && size >= 8) return MUSIC_MUS;
  if (size > 4 && At(data, size, 0, "MThd")) return MUSIC_MIDIFILE;
  return MUSIC_NONE;
}

}  // namespace quarn
