/*
 * Loads sound effects and plays them through a fixed set of slots, each owning one device buffer.
 * I_StartSound picks a slot, has CacheSFX bring in the samples and their format, copies them into
 * a new buffer and starts it through I_RestartChannel, which gives out the handle. Later calls
 * find the sound again by that handle. The samples hang on the S_sfx rows and the formats lie in
 * sfxformats under the same number, so the two must change together. The start-up functions have
 * to run first, as they clear slots and data pointers without freeing them.
 */
#include "sound/i_sound.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "base/c_cmds.h"
#include "base/d_datafiles.h"
#include "base/i_system.h"
#include "base/m_argv.h"
#include "base/m_defs.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/z_zone.h"
#include "platform/sys_audio.h"
#include "sound/audiolib.h"
#include "sound/sounds.h"

namespace quarn {

// Indexed by sound number and grown on demand by I_SfxFormat.
std::vector<sfxformat_t> sfxformats;
soundslot_t soundslots[NUMSOUNDSLOTS];
// The next handle to give out. It rises with each start, so it also serves as the clock that tells
// how old a slot's sound is.
int32_t soundhandle = 1;
// False with -nosound or after a failed open; starting a sound then still yields a handle, but
// nothing is played.
bool sounddevice = false;

namespace {

// Indexed by volume 0..15; I_SoundVolume scales the entry to the device's range.
const uint8_t loudness[16] = {0, 96, 128, 168, 186, 200, 212, 222, 230, 237, 243, 248, 250, 252, 254, 255};

bool InSfx(int32_t n) { return n >= 0 && n < numsfx; }

std::string SfxName(int32_t sfx) { return InSfx(sfx) ? S_sfx[static_cast<size_t>(sfx)].name : std::string(); }

// Little-endian whatever the host, and with no demand on alignment.
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
int32_t Long(const uint8_t* p) {
  // Put together unsigned, so that a high top byte is not shifted into the sign of an int.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// The 18 bytes of a wave format into the sound's record.
void TakeWaveFormat(const uint8_t* p, sfxformat_t& f) {
  // The block alignment at offset 12 is left out, since WaveFormatOf works it out from channels
  // and bits.
  f.formattag = Word(p);
  f.channels = static_cast<uint8_t>(Word(p + 2));
  f.rate = Long(p + 4);
  f.avgbytes = Long(p + 8);
  f.bits = static_cast<uint8_t>(Word(p + 14));
}

// Channels, rate and bits that no PCM sound can have.
bool ShapeRefused(const uint8_t* p) { return Word(p + 2) == 0 || Long(p + 4) <= 0; }

syswaveformat_t WaveFormatOf(const sfxformat_t& f) {
  syswaveformat_t w;
  w.formattag = f.formattag;
  w.channels = f.channels;
  w.samplespersec = f.rate;
  w.avgbytespersec = f.avgbytes;
  w.bitspersample = f.bits;
  // Bytes in one frame: 2 channels of 16 bits give 4.
  w.blockalign = static_cast<uint16_t>(f.channels * f.bits / 8);
  return w;
}

void FreeSlot(soundslot_t& slot) {
  if (slot.buffer != nullptr) {
    // Stopped before it is released; a slot without a buffer is just reset.
    Sys_StopSoundBuffer(slot.buffer);
    Sys_ReleaseSoundBuffer(slot.buffer);
  }
  slot = soundslot_t();
}

// Frees the data of every sound; rows that share a block (a lump played by
// two rows) free it once.
void FreeAllSoundData() {
  // Collects the distinct blocks first, because freeing row by row would free a shared block
  // twice.
  std::set<void*> blocks;
  for (int32_t i = 0; i < numsfx; ++i) {
    sfxinfo_t& row = S_sfx[static_cast<size_t>(i)];
    if (row.data != nullptr) blocks.insert(row.data);
    row.data = nullptr;
  }
  for (void* block : blocks) Z_Free(block);
}

int32_t TryCreate(const sfxformat_t& f, TSysSoundBuffer*& buffer) {
  return Sys_CreateSoundBuffer(WaveFormatOf(f), f.samplebytes, buffer);
}

// The way to open the device is passed in, so real output and the memory sink share the same
// setup.
void StartDevice(int32_t (*open)()) {
  sounddevice = false;
  soundhandle = 1;
  for (soundslot_t& slot : soundslots) slot = soundslot_t();
  for (int32_t i = 0; i < numsfx; ++i) S_sfx[static_cast<size_t>(i)].data = nullptr;
  if (M_ParamIndex("-nosound") > 0) return;
  const int32_t result = open();
  if (result != SYS_SND_OK) {
    PrintFormatted("I_InitSound(): DirectSoundCreate Failed, result = %d\r\n", result);
    // What the system said, for the user who wonders why it is silent.
    const std::string reason = Sys_AudioErrorText();
    if (!reason.empty()) PrintFormatted(" %s\r\n", reason);
    return;
  }
  sounddevice = true;
}

}  // namespace

int32_t I_SoundVolume(int32_t volume) {
  // Volume 15 gives 256 x 10000 / 256 - 10000 = 0, volume 8 gives -977 and volume 0 gives -9961.
  const int32_t t = loudness[ClampInt(volume, 0, 15)];
  return (((t + 1) * 10000) >> 8) - 10000;
}

int32_t I_SoundPan(int32_t separation) {
  // Squared around 128, which gives 0; separation 0 gives -1250 and 255 gives 3711.
  const int64_t s = ClampInt(separation, 0, 255);
  return static_cast<int32_t>(((s * s - 16384) * 20000) / 262144);
}

void I_InitSound() { StartDevice(Sys_AudioOpen); }

void I_InitSoundOnMemorySink() { StartDevice(Sys_AudioOpenMemory); }

void I_ShutDownSound() {
  // The buffers are released while the device is still open.
  for (soundslot_t& slot : soundslots) FreeSlot(slot);
  if (sounddevice) Sys_AudioClose();
  sounddevice = false;
  sfxformats.clear();
  S_FreeSoundData();
}

sfxformat_t& I_SfxFormat(int32_t sfx) {
  if (sfx < 0) sfx = 0;
  // Growing may move the entries, so a reference from an earlier call must not be used after a
  // call with a higher number.
  if (static_cast<size_t>(sfx) >= sfxformats.size()) sfxformats.resize(static_cast<size_t>(sfx) + 1);
  return sfxformats[static_cast<size_t>(sfx)];
}

// ---- Readers ----

bool I_ParseRIFFStream(TDStream& stream, const std::string& name, sfxformat_t& format, void** data) {
  // Walks the chunks until one format and one data chunk are found, in either order. The caller's
  // format is written on success alone; with a null data pointer the samples are read as a check
  // and freed again.
  const int32_t size = stream.Size();
  if (size < 26) {
    I_WarningFmt("CacheSFX(): Sound %s.wav has invalid size\r\n", name);
    return false;
  }
  uint8_t head[12];
  stream.Seek(0, sFromBeginning);
  if (stream.Read(head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0) {
    I_WarningFmt("CacheSFX(): Sound %s.wav has invalid header\r\n", name);
    return false;
  }
  if (std::memcmp(head + 8, "WAVE", 4) != 0) {
    I_WarningFmt("CacheSFX(): Sound %s.wav has not the WAVE file indicator\r\n", name);
    return false;
  }
  bool fmtseen = false;
  bool dataseen = false;
  sfxformat_t f;
  // The samples go straight into the block of their owner (when one is
  // given), which a failure frees again.
  void* local = nullptr;
  void** owner = data != nullptr ? data : &local;
  // The common way out once the walk has begun: frees a sample block already read, warns with the
  // given text and returns false.
  auto fail = [&](const char* what) {
    if (*owner != nullptr) Z_Free(*owner);
    I_WarningFmt(what, name);
    return false;
  };
  while (stream.Position() < size - 8) {
    uint8_t chunk[8];
    // A read that comes short ends the parse.
    if (stream.Read(chunk, 8) != 8) return fail("CacheSFX(): Sound %s.wav has invalid header\r\n");
    const int32_t length = Long(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // Shorter than 14 bytes the skip would lead back before the chunk.
      // Longer than what is left, the skip past it would leave the file
      // (or wrap to a position before the chunk and scan it again).
      if (length < 14 || length > size - stream.Position())
        return fail("CacheSFX(): Sound %s.wav has invalid fmt CHUNK\r\n");
      uint8_t wf[18];
      if (stream.Read(wf, 18) != 18) return fail("CacheSFX(): Sound %s.wav has invalid fmt CHUNK\r\n");
      if (Word(wf) != 1 || ShapeRefused(wf)) return fail("CacheSFX(): Sound %s.wav is not a WAV file\r\n");
      // Eighteen bytes were read whatever the chunk's length, so this moves to its real end: two
      // bytes back for a length of 16, 22 forward for 40.
      stream.Seek(stream.Position() + length - 18, sFromBeginning);
      TakeWaveFormat(wf, f);
      fmtseen = true;
    } else if (std::memcmp(chunk, "data", 4) == 0 && !dataseen) {
      if (length < 0 || size - stream.Position() < length)
        return fail("CacheSFX(): Sound %s.wav has invalid data CHUNK\r\n");
      // An empty data chunk still gets a block of one byte, while samplebytes stays 0 and
      // I_StartSound turns the sound down.
      Z_Malloc(length > 0 ? length : 1, ZT_SOUND, owner);
      if (stream.Read(*owner, length) != length) return fail("CacheSFX(): Sound %s.wav has invalid data CHUNK\r\n");
      f.samplebytes = length;
      dataseen = true;
    } else {
      // An unknown chunk is not skipped by its length. Going back six of the eight bytes read
      // moves the search on by two, so a chunk at 36 is followed by a try at 38.
      stream.Seek(stream.Position() - 6, sFromBeginning);
    }
    if (fmtseen && dataseen) {
      f.startoffset = 0;
      f.sourcekind = SFX_SOURCE_EXTERNAL;
      format = f;
      // Set when the caller gave no owner for the samples.
      if (local != nullptr) Z_Free(local);
      return true;
    }
  }
  return fail(fmtseen ? "CacheSFX(): Sound %s.wav has invalid data CHUNK\r\n"
                      : "CacheSFX(): Sound %s.wav has invalid fmt CHUNK\r\n");
}

// Finds the chunks inside a lump and records offsets instead of copying. "RIFF" itself is not
// tested here; CacheSFX does that before the call. The format is written on success alone.
bool I_ParseRIFFMemory(const uint8_t* bytes, int32_t size, const std::string& name, sfxformat_t& format) {
  if (bytes == nullptr || size < 26) {
    I_WarningFmt("CacheSFX(): Sound %s has invalid size\r\n", name);
    return false;
  }
  if (std::memcmp(bytes + 8, "WAVE", 4) != 0) {
    I_WarningFmt("CacheSFX(): Sound %s has not the WAVE file indicator\r\n", name);
    return false;
  }
  bool fmtseen = false;
  bool dataseen = false;
  sfxformat_t f;
  // The walk counts in 4-byte words from offset 8. In a lump of 1000 bytes the limit is 248, so
  // the last offset tried is 988, with 12 bytes left.
  const int32_t words = size / 4 - 2;
  int32_t w = 2;
  while (w < words) {
    int32_t p = w * 4;
    const bool fmtat = std::memcmp(bytes + p, "fmt ", 4) == 0;
    const bool dataat = std::memcmp(bytes + p, "data", 4) == 0;
    if (!fmtat && !dataat) {
      // w < size / 4 - 2 leaves 8 bytes after p, so p + 2 .. p + 6 lies inside.
      if (std::memcmp(bytes + p + 2, "fmt ", 4) == 0 || std::memcmp(bytes + p + 2, "data", 4) == 0)
        p += 2;
      else {
        ++w;
        continue;
      }
    }
    // Every chunk read is checked against the lump: its length word, fmt's
    // 18 bytes and the data all lie inside.
    if (size - p < 8) break;
    const int32_t length = Long(bytes + p + 4);
    if (std::memcmp(bytes + p, "fmt ", 4) == 0) {
      if (length < 14 || size - (p + 8) < 18 || size - (p + 8) < length) {
        I_WarningFmt("CacheSFX(): Sound %s has invalid fmt CHUNK\r\n", name);
        return false;
      }
      const uint8_t* wf = bytes + p + 8;
      // The first word of the format must be 1, plain PCM, with samples of 8 or 16 bits.
      if (Word(wf) != 1 || ShapeRefused(wf) || (Word(wf + 14) != 8 && Word(wf + 14) != 16)) {
        I_WarningFmt("CacheSFX(): Sound %s is not a WAV file\r\n", name);
        return false;
      }
      TakeWaveFormat(wf, f);
      fmtseen = true;
      // Rounds down to a word. A format chunk at 12 with length 18 ends at 38, so the walk goes on
      // at 36 and the test two bytes further finds the next chunk.
      w = (p + 8 + length) / 4;
    } else if (!dataseen) {
      if (length < 0 || size - (p + 8) < length) {
        I_WarningFmt("CacheSFX(): Sound %s has invalid data CHUNK\r\n", name);
        return false;
      }
      // Offset from the start of the lump, to which I_StartSound adds the lump's address.
      f.startoffset = p + 8;
      f.samplebytes = length;
      dataseen = true;
      // Goes on inside the samples rather than behind them, so a format chunk that follows the
      // data is found by the search.
      w = (p + 8) / 4;
    } else {
      // A second data chunk is passed over; the first one counts.
      ++w;
    }
    if (fmtseen && dataseen) {
      f.sourcekind = SFX_SOURCE_LUMP;
      format = f;
      return true;
    }
  }
  I_WarningFmt(fmtseen ? "CacheSFX(): Sound %s has invalid data CHUNK\r\n" : "CacheSFX(): Sound %s has invalid fmt CHUNK\r\n",
               name);
  return false;
}

// ---- The sound cache ----

void CacheSFX(int32_t sfx) {
  // Fills the row's data and format from the first source that works: an external file if these
  // are enabled, then the lump. Both are set in one go, as the format's offset and length describe
  // just this data.
  if (!InSfx(sfx)) return;
  sfxinfo_t& row = S_sfx[static_cast<size_t>(sfx)];
  // Data already present means the format is valid too, and nothing is loaded again.
  if (row.data != nullptr) return;
  sfxformat_t& f = I_SfxFormat(sfx);
  if (useexternalwav && f.sourcekind != SFX_SOURCE_REJECTED) {
    // One look at the folder tells which of the fourteen names may be there.
    std::vector<std::string> names = Audiolib_CompressedSoundNames(row.name);
    // The names before this index are the compressed ones; the two WAV names follow and are tried
    // in that order.
    const size_t compressed = names.size();
    names.push_back("ds" + row.name + ".wav");
    names.push_back(row.name + ".wav");
    const std::vector<bool> may = Audiolib_MayOpenSoundFiles(names);
    std::unique_ptr<TDStream> stream;
    std::unique_ptr<TDMemoryStream> decoded;
    if (std::find(may.begin(), may.begin() + static_cast<std::ptrdiff_t>(compressed), true) !=
            may.begin() + static_cast<std::ptrdiff_t>(compressed) &&
        Audiolib_SearchSoundPAK(row.name, decoded, false))
      stream = std::move(decoded);
    // Reached with no stream when no compressed file was found; the "ds" name wins over the bare
    // one.
    for (size_t i = compressed; i < names.size() && stream == nullptr; ++i)
      if (may[i]) stream = Audiolib_OpenSoundFile(names[i]);
    if (stream != nullptr) {
      sfxformat_t parsed;
      // A file that fails to parse is not fatal: the code goes on to the lump below.
      if (I_ParseRIFFStream(*stream, row.name, parsed, &row.data)) {
        f = parsed;
        return;
      }
    }
  }
  if (row.lumpnum < 0) {
    int32_t lump = -1;
    if (row.name.size() + 2 <= 8) lump = W_CheckNumForName("ds" + row.name, NS_ANY);
    if (lump < 0 && !row.name.empty() && row.name.size() <= 8) lump = W_CheckNumForName(row.name, NS_ANY);
    if (lump < 0) lump = W_GetNumForName("dspistol", NS_ANY);
    row.lumpnum = lump;
  }
  const uint8_t kind = f.sourcekind;
  f = sfxformat_t();
  // A rejection outlives the reset of the record, or the refused external file would be tried
  // again at the next load.
  f.sourcekind = kind == SFX_SOURCE_REJECTED ? SFX_SOURCE_REJECTED : SFX_SOURCE_NONE;
  row.data = W_CacheLumpNum(row.lumpnum, ZT_SOUND);
  int32_t size = W_LumpLength(row.lumpnum);
  const uint8_t* bytes = static_cast<const uint8_t*>(row.data);
  if (size >= 4 && (std::memcmp(bytes, "fLaC", 4) == 0 || std::memcmp(bytes, "OggS", 4) == 0)) {
    // The decoded WAV takes the lump's place; the lump stays in the cache.
    void* lump = row.data;
    int32_t wavsize = 0;
    if (Audiolib_DecodeSoundLump(bytes, size, &row.data, true, wavsize)) {
      bytes = static_cast<const uint8_t*>(row.data);
      size = wavsize;
    } else {
      // Decoding failed, so the row points to the lump again and its bytes go on to the tests
      // below.
      row.data = lump;
    }
  }
  if (size < 4 || std::memcmp(bytes, "RIFF", 4) != 0) {
    // A raw sound: 8-bit unsigned mono after an 8-byte header that holds
    // the rate at offset 2. Shorter than the header it has no samples.
    f.formattag = 1;
    f.channels = 1;
    f.bits = 8;
    f.rate = size >= 4 ? Word(bytes + 2) : 0;
    f.avgbytes = f.rate;
    f.startoffset = 8;
    // A lump of 5000 bytes has 4992 samples, one byte each.
    f.samplebytes = size > 8 ? size - 8 : 0;
    return;
  }
  sfxformat_t parsed;
  if (I_ParseRIFFMemory(bytes, size, row.name, parsed)) {
    // The parsed record replaces the whole entry, so the rejection has to be carried over once
    // more.
    if (f.sourcekind == SFX_SOURCE_REJECTED) parsed.sourcekind = SFX_SOURCE_REJECTED;
    f = parsed;
  }
}

void I_SetUseExternalWAV(bool flag) {
  // Without a change the cached sounds are kept.
  if (flag == useexternalwav) return;
  useexternalwav = flag;
  FreeAllSoundData();
  // The slots have their own copies of the samples and may play on. Without a sound number they no
  // longer match in I_StartSound, so old buffers are not restarted in place of the newly chosen
  // source.
  for (soundslot_t& slot : soundslots) slot.sfx = -1;
}

void I_CmdUseExternalWAV(const std::string& param1, const std::string&) {
  // Without a parameter the command just prints the setting.
  if (!param1.empty()) I_SetUseExternalWAV(C_BoolEval(param1, useexternalwav));
  PrintFormatted("Current setting: useexternalwav = %s.\r\n", useexternalwav ? "TRUE" : "FALSE");
}

// ---- Starting and steering ----

int32_t I_StartSound(int32_t sfx, int32_t volume, int32_t separation, int32_t, int32_t) {
  // The caller gets a fresh handle even without a device, so it need not treat silence as a
  // special case.
  if (!sounddevice) return soundhandle++;
  if (!InSfx(sfx)) return 0;
  int32_t freeslot = -1;
  int32_t oldest = -1;
  int32_t oldestage = -1;
  // One pass looks for three things: a finished buffer of the same sound, which is restarted at
  // once without loading, a free slot, and the slot with the oldest handle.
  for (int32_t i = 0; i < NUMSOUNDSLOTS; ++i) {
    soundslot_t& slot = soundslots[i];
    if (slot.buffer == nullptr) {
      freeslot = i;
      continue;
    }
    if (slot.sfx == sfx && !I_ChannelPlaying(i)) return I_RestartChannel(i, volume, separation);
    // With soundhandle at 40, a slot with handle 31 has age 9 and one with 38 has age 2, so the
    // first is given up if no slot is free.
    const int32_t age = soundhandle - slot.handle;
    if (age > oldestage) {
      oldestage = age;
      oldest = i;
    }
  }
  const int32_t slotnum = freeslot >= 0 ? freeslot : oldest;
  CacheSFX(sfx);
  sfxformat_t* f = &I_SfxFormat(sfx);
  const std::string name = SfxName(sfx);
  if (f->samplebytes == 0) {
    I_WarningFmt("I_StartSound(): Sound %d(%s) has zero length.\r\n", sfx, name);
    return soundhandle;
  }
  TSysSoundBuffer* buffer = nullptr;
  int32_t result = TryCreate(*f, buffer);
  if (result != SYS_SND_OK) {
    if (f->sourcekind == SFX_SOURCE_EXTERNAL) {
      I_WarningFmt("I_StartSound(): External sound %d caused a problem and will be discarded\r\n", sfx);
      // Must be set before CacheSFX runs again, which then passes over the external file and takes
      // the lump.
      f->sourcekind = SFX_SOURCE_REJECTED;
      sfxinfo_t& row = S_sfx[static_cast<size_t>(sfx)];
      if (row.data != nullptr) Z_Free(row.data);
      // CacheSFX returns early for a row that has data, so the pointer is cleared to force the
      // reload.
      row.data = nullptr;
      CacheSFX(sfx);
      f = &I_SfxFormat(sfx);
      if (f->samplebytes == 0) {
        I_WarningFmt("I_StartSound(): Sound %d(%s) has zero length.\r\n", sfx, name);
        return soundhandle;
      }
      result = TryCreate(*f, buffer);
    }
    if (result != SYS_SND_OK) {
      sfxformat_t fixed = *f;
      // Last try with a byte rate worked out anew, for files that state a wrong one: 2 channels at
      // 22050 with 16 bits give 88200. If it works, the value is kept for later starts.
      fixed.avgbytes = fixed.channels * fixed.rate * fixed.bits / 8;
      result = TryCreate(fixed, buffer);
      if (result == SYS_SND_OK) f->avgbytes = fixed.avgbytes;
    }
  }
  if (result != SYS_SND_OK) {
    I_ErrorUnlessDevparm("I_StartSound(): %s failed, result = %d. Sound id = %d (%s).\r\n", "CreateSoundBuffer()",
                         result, sfx, name);
    return 0;
  }
  void* memory = nullptr;
  int32_t bytes = 0;
  result = Sys_LockSoundBuffer(buffer, memory, bytes);
  if (result != SYS_SND_OK) {
    // The new buffer is not in a slot yet, so it must be released on this way out.
    Sys_ReleaseSoundBuffer(buffer);
    I_ErrorUnlessDevparm("I_StartSound(): %s failed, result = %d. Sound id = %d (%s).\r\n", "SoundBuffer.Lock()",
                         result, sfx, name);
    return 0;
  }
  const uint8_t* data = static_cast<const uint8_t*>(S_sfx[static_cast<size_t>(sfx)].data);
  // Bounded by both sizes, so neither the buffer nor the samples are overrun.
  std::memcpy(memory, data + f->startoffset, static_cast<size_t>(IntMin(bytes, f->samplebytes)));
  result = Sys_UnlockSoundBuffer(buffer);
  if (result != SYS_SND_OK) {
    Sys_ReleaseSoundBuffer(buffer);
    I_ErrorUnlessDevparm("I_StartSound(): %s failed, result = %d. Sound id = %d (%s).\r\n", "SoundBuffer.Unlock()",
                         result, sfx, name);
    return 0;
  }
  soundslot_t& slot = soundslots[slotnum];
  // The old sound is given up here, after the new buffer is filled; a failure above leaves it
  // playing.
  FreeSlot(slot);
  slot.buffer = buffer;
  slot.sfx = sfx;
  return I_RestartChannel(slotnum, volume, separation);
}

bool I_ChannelPlaying(int32_t slot) {
  if (slot < 0 || slot >= NUMSOUNDSLOTS) return false;
  soundslot_t& s = soundslots[slot];
  if (s.buffer != nullptr && s.playing && Sys_SoundBufferPlaying(s.buffer)) return true;
  // Also clears the flag when the device has played the buffer to its end, so the slot becomes
  // open for a restart.
  s.playing = false;
  return false;
}

int32_t I_RestartChannel(int32_t slot, int32_t volume, int32_t separation) {
  if (!sounddevice || slot < 0 || slot >= NUMSOUNDSLOTS) return soundhandle++;
  soundslot_t& s = soundslots[slot];
  s.playing = true;
  // Starting a slot without a buffer is an error of the caller, so it is reported rather than
  // ignored.
  if (s.buffer == nullptr) I_Error("I_RestartChannel(): Restarting dead sound at channel %d", slot);
  Sys_StopSoundBuffer(s.buffer);
  // Rewound while stopped, so the sound starts from its beginning with pan and volume already set.
  Sys_SetSoundBufferPosition(s.buffer, 0);
  Sys_SetSoundBufferPan(s.buffer, I_SoundPan(separation));
  Sys_SetSoundBufferVolume(s.buffer, I_SoundVolume(volume));
  Sys_PlaySoundBuffer(s.buffer);
  // The slot takes a new handle, so a handle from its previous sound no longer reaches it.
  s.handle = soundhandle;
  return soundhandle++;
}

void I_UpdateSoundParams(int32_t handle, int32_t volume, int32_t separation) {
  if (!sounddevice) return;
  for (soundslot_t& s : soundslots) {
    // The playing flag matters, as a finished slot keeps its old handle.
    if (s.handle == handle && s.playing) {
      Sys_SetSoundBufferPan(s.buffer, I_SoundPan(separation));
      Sys_SetSoundBufferVolume(s.buffer, I_SoundVolume(volume));
      return;
    }
  }
}

void I_StopSound(int32_t handle) {
  if (!sounddevice) return;
  for (soundslot_t& s : soundslots) {
    if (s.handle == handle && s.playing) {
      Sys_StopSoundBuffer(s.buffer);
      // The buffer stays in its slot, so the same sound can be restarted without loading it again.
      s.playing = false;
    }
  }
}

bool I_SoundIsPlaying(int32_t handle) {
  if (!sounddevice) return false;
  for (int32_t i = 0; i < NUMSOUNDSLOTS; ++i)
    if (soundslots[i].handle == handle && I_ChannelPlaying(i)) return true;
  return false;
}

}  // namespace quarn
