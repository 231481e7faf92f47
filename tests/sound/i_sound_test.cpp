/*
 * Drives the sound device code from lump or file to mixed output and checks slots, handles,
 * formats, samples and printed warnings. A typical test writes its external files, calls Start()
 * with its lumps, looks a sound up by name and starts it; starting is what loads the data, so
 * I_SfxFormat() is read only afterwards. The tests look directly into the shared tables soundslots
 * and S_sfx. TakePrinted() is called after a step to compare the text of that step alone. Rates
 * differ between a sound's file and its lump, which shows which of the two was used.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/c_cmds.h"
#include "base/d_morvel.h"
#include "base/z_zone.h"
#include "sound/audiolib.h"
#include "sound/i_sound.h"
#include "support/test_support.h"
#include "sound_fixture.h"

namespace quarn {
namespace {

using test::RawLump;
using test::Tone8;
using test::Wav;
using test::wavspec_t;

class SoundDeviceTest : public test::TSoundTest {};

// Volume 15 is full level and gives 0; lower values are attenuations. Separation 128 is the
// centre, and the scale is not symmetric: 0 gives -1250 but 255 gives 3711. A positive pan lowers
// the left side, as the mixer test below shows.
TEST(SoundLevels, VolumesAndSeparationsInHundredthsOfADecibel) {
  const int32_t volumes[16] = {-9961, -6211, -4961, -3399, -2696, -2149, -1680, -1290,
                               -977,  -704,  -469,  -274,  -196,  -118,  -40,   0};
  for (int32_t v = 0; v < 16; ++v) EXPECT_EQ(I_SoundVolume(v), volumes[v]) << v;
  struct Case {
    int32_t separation, pan;
  };
  const Case pans[] = {{0, -1250}, {33, -1166}, {128, 0}, {223, 2544}, {255, 3711}, {127, -19}, {129, 19}};
  for (const Case& c : pans) EXPECT_EQ(I_SoundPan(c.separation), c.pan) << c.separation;
}

// Sound i lands in slot 31 - i, so sound 0 takes slot 31 and sound 31 takes slot 0. Nothing is
// rendered here, so no sound can finish and free its slot before the 33rd arrives.
TEST_F(SoundDeviceTest, TheThirtyThirdSoundTakesTheSlotStartedFirst) {
  std::vector<std::pair<std::string, std::string>> lumps;
  for (int32_t i = 0; i < 33; ++i) lumps.push_back({"DSS" + IntToText(i), RawLump(11025, std::string(2000, '\x90'))});
  Start(lumps);
  std::vector<int32_t> sounds;
  std::vector<int32_t> handles;
  for (int32_t i = 0; i < 33; ++i) {
    sounds.push_back(S_GetSoundNumForName("S" + IntToText(i)));
    handles.push_back(I_StartSound(sounds.back(), 15, 128, 128, 64));
    EXPECT_EQ(handles.back(), handles.front() + i);
  }
  // The slots fill from the last one down; the 33rd replaces the first
  // sound started, whose buffer went with it.
  EXPECT_EQ(soundslots[31].sfx, sounds[32]);
  EXPECT_EQ(soundslots[31].handle, handles[32]);
  EXPECT_EQ(soundslots[0].sfx, sounds[31]);
  // Slot 31 is busy again, but under a new handle, so the old handle must not be taken for the
  // sound that replaced it.
  EXPECT_FALSE(I_SoundIsPlaying(handles[0]));
  for (int32_t i = 1; i < 33; ++i) EXPECT_TRUE(I_SoundIsPlaying(handles[static_cast<size_t>(i)])) << i;
  EXPECT_EQ(Sys_AudioVoicesPlaying(), 32);
  I_StopSound(handles[5]);
  EXPECT_FALSE(I_SoundIsPlaying(handles[5]));
  EXPECT_EQ(Sys_AudioVoicesPlaying(), 31);
  EXPECT_EQ(TakePrinted(), "");
}

// The lump's rate gives one sample per output frame: 480 bytes fill frames 0 to 479, and rendering
// 1000 frames plays the sound to its end. Output is interleaved, so frame n has its left sample at
// index 2n.
TEST_F(SoundDeviceTest, AFinishedBufferRestartsWithoutCopying) {
  Start({{"DSBEEP", RawLump(48000, std::string(480, '\xA0'))}});
  const int32_t beep = S_GetSoundNumForName("beep");
  const int32_t first = I_StartSound(beep, 15, 128, 128, 64);
  ASSERT_GT(first, 0);
  // Kept to prove below that the restart uses this very buffer and not a new one in the same slot.
  TSysSoundBuffer* buffer = soundslots[31].buffer;
  std::vector<int16_t> out = Render(1000);
  EXPECT_EQ(out[0], (0xA0 - 128) * 256);
  EXPECT_FALSE(I_SoundIsPlaying(first));
  // Change the cached data: a restart that copied it again would play it.
  std::memset(static_cast<uint8_t*>(S_sfx[static_cast<size_t>(beep)].data) + 8, 0x40, 480);
  const int32_t second = I_StartSound(beep, 15, 128, 128, 64);
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(soundslots[31].buffer, buffer);
  EXPECT_EQ(soundslots[31].handle, second);
  EXPECT_TRUE(I_SoundIsPlaying(second));
  out = Render(1000);
  EXPECT_EQ(out[0], (0xA0 - 128) * 256);
  EXPECT_EQ(out[479 * 2], (0xA0 - 128) * 256);
  EXPECT_EQ(out[480 * 2], 0);
  // A sound that still plays gets a buffer of its own.
  const int32_t third = I_StartSound(beep, 15, 128, 128, 64);
  const int32_t fourth = I_StartSound(beep, 15, 128, 128, 64);
  EXPECT_TRUE(I_SoundIsPlaying(third));
  EXPECT_TRUE(I_SoundIsPlaying(fourth));
  EXPECT_EQ(soundslots[30].handle, fourth);
}

// Volume 8 is -977 and separation 255 is 3711. The right side becomes 32512 x 0.3247, about 10557,
// and the left about 147. The lump is far longer than the twenty frames rendered, so the second
// check sees the same sound with its new parameters.
TEST_F(SoundDeviceTest, VolumeAndSeparationReachTheMixer) {
  Start({{"DSLOUD", RawLump(48000, std::string(4800, '\xFF'))}});
  const int32_t loud = S_GetSoundNumForName("loud");
  const int32_t h = I_StartSound(loud, 8, 255, 128, 64);
  std::vector<int16_t> out = Render(10);
  // 127 x 256 at -977 on the right, further -37.11 dB on the left.
  EXPECT_NEAR(out[1], 32512 * 0.3247, 32512 * 0.3247 * 0.005);
  EXPECT_NEAR(out[0], 32512 * 0.3247 * std::pow(10.0, -3711 / 2000.0), 3);
  I_UpdateSoundParams(h, 15, 128);
  out = Render(10);
  EXPECT_EQ(out[0], 32512);
  EXPECT_EQ(out[1], 32512);
}

// One lump and the format expected after an attempt to start it. The five numbers are all 0 where
// a RIFF lump is refused, since nothing of a bad header may remain. A "%z" in the warning stands
// for the whole zero-length line that follows such a refusal.
struct lumpcase_t {
  const char* label;
  std::string bytes;
  int32_t rate, channels, bits, samplebytes, startoffset;
  const char* warning;  // "%s" for the sound's name, "%d" for its number
  bool plays;
};

// Each wavspec_t below departs from the default in one respect, so a refusal can be traced to that
// field. A refused RIFF lump prints its own warning and then counts as a sound of zero length.
TEST_F(SoundDeviceTest, LumpsRawAndRiffAreReadOrRefusedNamingTheSound) {
  wavspec_t fmt18;
  fmt18.fmtlength = 18;
  wavspec_t stereo16;
  stereo16.channels = 2;
  stereo16.bits = 16;
  stereo16.rate = 22050;
  wavspec_t atword;  // data at an offset of 2 modulo 4, after an unknown chunk
  // The chunk takes 8 + 6 bytes, which moves the samples from offset 44 to 58.
  atword.before = test::Chunk("LIST", "abcdef");
  wavspec_t longdata;
  // One byte more than the 64 the lump really holds.
  longdata.datalength = 65;
  wavspec_t floatwav;
  floatwav.tag = 3;
  floatwav.bits = 32;
  wavspec_t nowave;
  nowave.wave = "WAVX";
  wavspec_t nochannels;
  nochannels.channels = 0;
  wavspec_t norate;
  norate.rate = 0;
  wavspec_t shortfmt;
  shortfmt.fmtlength = 12;
  wavspec_t badaverage;
  badaverage.avgdelta = 5;
  wavspec_t bits24;
  bits24.bits = 24;
  // 63 bytes are 21 whole samples of 3 bytes, so the depth is the only thing to object to.
  bits24.samples = std::string(63, '\x10');
  // A fmt chunk of 16 bytes whose body the lump cuts after 4 bytes.
  std::string fmtatend = "RIFF" + std::string(4, '\0') + "WAVE" + test::Chunk("JUNK", std::string(16, 'j')) + "fmt " +
                         std::string("\x10\0\0\0\x01\0\x01\0", 8);
  // The table keeps pointers into this string and the next, so both have to outlive it.
  const std::string zero = "I_Warning: I_StartSound(): Sound %d(%s) has zero length.\r\n";
  const std::string createfailed =
      "I_Warning: I_StartSound(): CreateSoundBuffer() failed, result = -2005401500. Sound id = %d (%s).\r\n";
  // A raw lump's rate is read even when no samples follow. Rate 0 passes the loading, which is why
  // its 10 sample bytes are still reported, and fails only when the buffer is created.
  const lumpcase_t cases[] = {
      {"raw", RawLump(22050, std::string(100, '\x90')), 22050, 1, 8, 100, 8, "", true},
      {"raw of 8 bytes", RawLump(11025, ""), 11025, 1, 8, 0, 8, zero.c_str(), false},
      {"raw of 7 bytes", RawLump(11025, "").substr(0, 7), 11025, 1, 8, 0, 8, zero.c_str(), false},
      {"raw of 3 bytes", "\x03\x00\x11", 0, 1, 8, 0, 8, zero.c_str(), false},
      {"raw of 1 byte", "\x03", 0, 1, 8, 0, 8, zero.c_str(), false},
      {"raw at rate 0", RawLump(0, std::string(10, '\x90')), 0, 1, 8, 10, 8, createfailed.c_str(), false},
      {"fmt of 16", Wav(wavspec_t()), 11025, 1, 8, 64, 44, "", true},
      {"fmt of 18", Wav(fmt18), 11025, 1, 8, 64, 46, "", true},
      {"16-bit stereo", Wav(stereo16), 22050, 2, 16, 64, 44, "", true},
      {"data at word and a half", Wav(atword), 11025, 1, 8, 64, 58, "", true},
      {"average bytes mended", Wav(badaverage), 11025, 1, 8, 64, 44, "", true},
      {"data past the end", Wav(longdata), 0, 0, 0, 0, 0,
       "I_Warning: CacheSFX(): Sound %s has invalid data CHUNK\r\n%z", false},
      {"float", Wav(floatwav), 0, 0, 0, 0, 0, "I_Warning: CacheSFX(): Sound %s is not a WAV file\r\n%z", false},
      {"24 bits", Wav(bits24), 0, 0, 0, 0, 0, "I_Warning: CacheSFX(): Sound %s is not a WAV file\r\n%z", false},
      {"no channels", Wav(nochannels), 0, 0, 0, 0, 0, "I_Warning: CacheSFX(): Sound %s is not a WAV file\r\n%z", false},
      {"rate 0", Wav(norate), 0, 0, 0, 0, 0, "I_Warning: CacheSFX(): Sound %s is not a WAV file\r\n%z", false},
      {"no WAVE", Wav(nowave), 0, 0, 0, 0, 0,
       "I_Warning: CacheSFX(): Sound %s has not the WAVE file indicator\r\n%z", false},
      {"fmt under 14", Wav(shortfmt), 0, 0, 0, 0, 0, "I_Warning: CacheSFX(): Sound %s has invalid fmt CHUNK\r\n%z",
       false},
      {"fmt at the end", fmtatend, 0, 0, 0, 0, 0,
       "I_Warning: CacheSFX(): Sound %s has invalid fmt CHUNK\r\n%z", false},
      {"truncated", Wav(wavspec_t()).substr(0, 25), 0, 0, 0, 0, 0, "I_Warning: CacheSFX(): Sound %s has invalid size\r\n%z",
       false},
      {"no data", Wav(wavspec_t()).substr(0, 36) + std::string(8, 'x'), 0, 0, 0, 0, 0,
       "I_Warning: CacheSFX(): Sound %s has invalid data CHUNK\r\n%z", false},
  };
  std::vector<std::pair<std::string, std::string>> lumps;
  // The lump is DSL0 where the sound is looked up as L0; the DS prefix is not part of the sound's
  // name.
  for (size_t i = 0; i < std::size(cases); ++i) lumps.push_back({"DSL" + IntToText(static_cast<int32_t>(i)), cases[i].bytes});
  Start(lumps);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const lumpcase_t& c = cases[i];
    const std::string name = "L" + IntToText(static_cast<int32_t>(i));
    const int32_t sfx = S_GetSoundNumForName(name);
    // This call loads the lump, fills the format read below and prints the warnings.
    const int32_t handle = I_StartSound(sfx, 15, 128, 128, 64);
    const sfxformat_t& f = I_SfxFormat(sfx);
    EXPECT_EQ(f.rate, c.rate) << c.label;
    EXPECT_EQ(f.channels, c.channels) << c.label;
    EXPECT_EQ(f.bits, c.bits) << c.label;
    EXPECT_EQ(f.samplebytes, c.samplebytes) << c.label;
    // Without samples the offset has no meaning, so the 8 in those rows is not checked.
    if (c.samplebytes > 0) {
      EXPECT_EQ(f.startoffset, c.startoffset) << c.label;
    }
    EXPECT_EQ(I_SoundIsPlaying(handle), c.plays) << c.label;
    if (c.plays) {
      // The value is worked out from the other fields, not taken from the header: 16-bit stereo at
      // 22050 gives 22050 x 2 x 16 / 8 = 88200, and the case whose header is off by 5 still gives
      // 11025.
      EXPECT_EQ(f.avgbytes, f.rate * f.channels * f.bits / 8) << c.label;
    }
    std::string want = c.warning;
    std::string zeroline = FormatText(zero, sfx, name);
    auto put = [&](const std::string& key, const std::string& value) {
      // Replaces until the key is gone, so a value must not contain its own key or the loop would
      // not end.
      for (size_t at; (at = want.find(key)) != std::string::npos;) want.replace(at, key.size(), value);
    };
    put("%z", zeroline);
    // FormatText() fills the number and then the name, which suits only texts with a "%d". The
    // other texts keep their "%s" for the last step. "%z" goes first, and its line is already
    // filled in.
    if (want.find("%d") != std::string::npos) want = FormatText(want, sfx, name);
    put("%s", name);
    EXPECT_EQ(TakePrinted(), want) << c.label;
  }
}

// Lumps play at 8000 and the good files at 11025 or 22050, so the rate alone tells which one was
// loaded. A file is found with the ds prefix or, as f1.wav, without it. A refused file costs one
// warning, leaves SFX_SOURCE_NONE and still lets the sound play from its lump.
TEST_F(SoundDeviceTest, ExternalWavFilesComeFirstAndFallBackToTheLump) {
  wavspec_t fmt18;
  fmt18.fmtlength = 18;
  fmt18.rate = 22050;
  wavspec_t atword;
  atword.before = test::Chunk("LIST", "abcdef");
  wavspec_t longdata;
  longdata.datalength = 65;
  wavspec_t floatwav;
  floatwav.tag = 3;
  floatwav.bits = 32;
  wavspec_t nowave;
  nowave.wave = "WAVX";
  wavspec_t shortfmt;
  shortfmt.fmtlength = 12;
  struct Case {
    const char* file;
    std::string bytes;
    int32_t rate;        // of what plays: the file's, or the lump's 8000
    uint8_t kind;
    const char* warning;  // %s the sound's name
  };
  const Case cases[] = {
      {"dsf0.wav", Wav(wavspec_t()), 11025, SFX_SOURCE_EXTERNAL, ""},
      {"f1.wav", Wav(fmt18), 22050, SFX_SOURCE_EXTERNAL, ""},
      {"dsf2.wav", Wav(atword), 11025, SFX_SOURCE_EXTERNAL, ""},
      {"dsf3.wav", Wav(longdata), 8000, SFX_SOURCE_NONE, "I_Warning: CacheSFX(): Sound %s.wav has invalid data CHUNK\r\n"},
      {"dsf4.wav", Wav(floatwav), 8000, SFX_SOURCE_NONE, "I_Warning: CacheSFX(): Sound %s.wav is not a WAV file\r\n"},
      {"dsf5.wav", Wav(nowave), 8000, SFX_SOURCE_NONE,
       "I_Warning: CacheSFX(): Sound %s.wav has not the WAVE file indicator\r\n"},
      {"dsf6.wav", Wav(shortfmt), 8000, SFX_SOURCE_NONE, "I_Warning: CacheSFX(): Sound %s.wav has invalid fmt CHUNK\r\n"},
      {"dsf7.wav", Wav(wavspec_t()).substr(0, 20), 8000, SFX_SOURCE_NONE,
       "I_Warning: CacheSFX(): Sound %s.wav has invalid size\r\n"},
      {"dsf8.wav", "RIFX" + Wav(wavspec_t()).substr(4), 8000, SFX_SOURCE_NONE,
       "I_Warning: CacheSFX(): Sound %s.wav has invalid header\r\n"},
  };
  std::vector<std::pair<std::string, std::string>> lumps;
  for (size_t i = 0; i < std::size(cases); ++i) {
    lumps.push_back({"DSF" + IntToText(static_cast<int32_t>(i)), RawLump(8000, std::string(50, '\x90'))});
    // Files are written before Start(), so they are in place when the sounds are set up.
    folder_.WriteFile(std::string("SOUNDS/") + cases[i].file, cases[i].bytes);
  }
  Start(lumps);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string name = "F" + IntToText(static_cast<int32_t>(i));
    const int32_t sfx = S_GetSoundNumForName(name);
    const int32_t handle = I_StartSound(sfx, 15, 128, 128, 64);
    EXPECT_TRUE(I_SoundIsPlaying(handle)) << c.file;
    EXPECT_EQ(I_SfxFormat(sfx).rate, c.rate) << c.file;
    EXPECT_EQ(I_SfxFormat(sfx).sourcekind, c.kind) << c.file;
    std::string want = c.warning;
    // The table's texts have at most one "%s", so one replacement is enough.
    if (const size_t at = want.find("%s"); at != std::string::npos) want.replace(at, 2, name);
    EXPECT_EQ(TakePrinted(), want) << c.file;
  }
}

// Sound files whose chunk lengths reach far past their end: a fmt chunk of
// nearly 2 GiB in 38 bytes (the skip past it wrapped to a position before
// the chunk, which the scan then found again for ever) and a LIST chunk of
// 4 GiB in 60 bytes, on which the decoder's library loops for ever. Each is refused and the lump
// plays; a reader that loops fails here instead of holding the suite.
std::string LongFmtWav() {
  // The 18 bytes of the body are sound: 4 here and 14 below, mono at 11025 with 8 bits. Only the
  // length 0x7FFFFFF3 is wrong: added to the body's position 20 it gives 0x80000007, more than a
  // signed 32-bit number holds. The RIFF length 0x1E is right, 38 - 8 = 30.
  std::string wf;
  for (int32_t v : {1, 1}) test::PutWord(wf, static_cast<uint16_t>(v));
  wf += std::string("\x11\x2b\0\0\x11\x2b\0\0\x01\0\x08\0\0\0", 14);
  return "RIFF" + std::string("\x1e\0\0\0", 4) + "WAVE" + "fmt " + std::string("\xf3\xff\xff\x7f", 4) + wf;
}

// Inside the LIST: a list type, a chunk of no name whose length reads
// "bext", and a length of 0xFFFFFFF0.
std::string LongListWav() {
  // An ordinary 16-bit mono format, so a reader has no reason to stop before it reaches the LIST
  // chunk. The RIFF length 0x34 is 60 - 8 = 52.
  const std::string fmt("\x01\0\x01\0\x11\x2b\0\0\x22\x56\0\0\x02\0\x10\0", 16);
  return "RIFF" + std::string("\x34\0\0\0", 4) + "WAVE" + test::Chunk("fmt ", fmt) + "LIST" +
         std::string("\xff\xff\xff\xff\x04\0\0\0\0\0\0\0", 12) + "bext" + std::string("\xf0\xff\xff\xff", 4);
}

TEST_F(SoundDeviceTest, ChunksReachingFarPastTheFileAreRefusedAndTheLumpPlays) {
  // The sizes are asserted first because 38 and 60 are passed as plain numbers below.
  ASSERT_EQ(LongFmtWav().size(), 38u);
  ASSERT_EQ(LongListWav().size(), 60u);
  folder_.WriteFile("SOUNDS/dsf0.wav", LongFmtWav());
  folder_.WriteFile("SOUNDS/dsf1.ogg", LongListWav());
  Start({{"DSF0", RawLump(8000, std::string(50, '\x90'))}, {"DSF1", RawLump(8000, std::string(50, '\x90'))}});
  // The lambda captures nothing and reports through its return value. Each kind of failure sets
  // its own bit: 1 for a lump that did not play, 2 for other text, 4 for the stream parser and 8
  // for the memory parser. A result of 6 would mean the text and the stream parser.
  const int32_t result = test::RunBounded([] {
    int32_t faults = 0;
    for (const char* name : {"F0", "F1"}) {
      const int32_t sfx = S_GetSoundNumForName(name);
      if (!I_SoundIsPlaying(I_StartSound(sfx, 15, 128, 128, 64)) || I_SfxFormat(sfx).rate != 8000) faults |= 1;
    }
    // Only F0 has a warning here; falling back from the .ogg file prints nothing.
    if (TakePrinted() != "I_Warning: CacheSFX(): Sound F0.wav has invalid fmt CHUNK\r\n") faults |= 2;
    // Both parsers and the decoder straight on the bytes.
    const std::string fmt = LongFmtWav();
    TAttachableMemoryStream stream;
    stream.Attach(const_cast<char*>(fmt.data()), static_cast<int32_t>(fmt.size()));
    sfxformat_t format;
    void* samples = nullptr;
    // A refusal must also leave the sample pointer null, so that the caller has nothing to free.
    if (I_ParseRIFFStream(stream, "X", format, &samples) || samples != nullptr) faults |= 4;
    if (I_ParseRIFFMemory(reinterpret_cast<const uint8_t*>(fmt.data()), 38, "X", format)) faults |= 8;
    const std::string list = LongListWav();
    void* wav = nullptr;
    int32_t wavsize = 0;
    // Whether the decoder accepts the bytes is left open; it only has to return. Memory it does
    // hand over belongs to the caller.
    if (Audiolib_DecodeSoundLump(list.data(), 60, &wav, true, wavsize)) Z_Free(wav);
    return faults;
  });
  EXPECT_EQ(result, 0);
}

// Setting the value it already has must change nothing, while a real change drops the cached data
// and empties the slots, since both may hold sound from the source no longer wanted.
TEST_F(SoundDeviceTest, SwitchingExternalFilesFreesAndReloadsEverySound) {
  folder_.WriteFile("SOUNDS/dsbeep.wav", Wav(wavspec_t()));
  Start({{"DSBEEP", RawLump(8000, std::string(50, '\x90'))}});
  const int32_t beep = S_GetSoundNumForName("beep");
  ASSERT_GT(I_StartSound(beep, 15, 128, 128, 64), 0);
  EXPECT_EQ(I_SfxFormat(beep).sourcekind, SFX_SOURCE_EXTERNAL);
  EXPECT_EQ(I_SfxFormat(beep).rate, 11025);
  // Compared after the "YES" below: the same pointer means that nothing was freed and loaded
  // again.
  void* external = S_sfx[static_cast<size_t>(beep)].data;
  ASSERT_NE(external, nullptr);
  I_CmdUseExternalWAV("YES", "");
  EXPECT_EQ(S_sfx[static_cast<size_t>(beep)].data, external);
  EXPECT_EQ(TakePrinted(), "Current setting: useexternalwav = TRUE.\r\n");
  // The sound is still playing when its data is freed, so its slot has to be given up too.
  I_CmdUseExternalWAV("no", "");
  EXPECT_EQ(TakePrinted(), "Current setting: useexternalwav = FALSE.\r\n");
  EXPECT_EQ(S_sfx[static_cast<size_t>(beep)].data, nullptr);
  for (const soundslot_t& slot : soundslots) EXPECT_EQ(slot.sfx, -1);
  // Not reused: the lump gets a buffer of its own.
  const int32_t h = I_StartSound(beep, 15, 128, 128, 64);
  EXPECT_TRUE(I_SoundIsPlaying(h));
  EXPECT_EQ(I_SfxFormat(beep).rate, 8000);
  EXPECT_EQ(I_SfxFormat(beep).sourcekind, SFX_SOURCE_NONE);
  // An empty word only prints the setting, and so does one that is not understood, such as
  // "maybe".
  I_CmdUseExternalWAV("", "");
  EXPECT_EQ(TakePrinted(), "Current setting: useexternalwav = FALSE.\r\n");
  I_CmdUseExternalWAV("maybe", "");
  EXPECT_EQ(TakePrinted(), "Current setting: useexternalwav = FALSE.\r\n");
  I_CmdUseExternalWAV("1", "");
  // The lump's data is gone, but the file is not read until the next start.
  EXPECT_EQ(S_sfx[static_cast<size_t>(beep)].data, nullptr);
  I_StartSound(beep, 15, 128, 128, 64);
  EXPECT_EQ(I_SfxFormat(beep).sourcekind, SFX_SOURCE_EXTERNAL);
  EXPECT_EQ(TakePrinted(), "Current setting: useexternalwav = TRUE.\r\n");
}

// The file parser lets 24 bits through, unlike the lump parser, so the refusal comes from the
// device. The same I_StartSound() call then loads the lump, and the handle it returns already
// plays.
TEST_F(SoundDeviceTest, AnExternalSoundTheDeviceRefusesIsReplacedByItsLumpForGood) {
  wavspec_t deep;
  deep.bits = 24;
  // 300 bytes make 100 whole samples of 3 bytes.
  deep.samples = std::string(300, '\x10');
  folder_.WriteFile("SOUNDS/dsdeep.wav", Wav(deep));
  Start({{"DSDEEP", RawLump(8000, std::string(50, '\x90'))}});
  const int32_t sfx = S_GetSoundNumForName("deep");
  const int32_t h = I_StartSound(sfx, 15, 128, 128, 64);
  EXPECT_TRUE(I_SoundIsPlaying(h));
  EXPECT_EQ(TakePrinted(), FormatText("I_Warning: I_StartSound(): External sound %d caused a problem and will be "
                                      "discarded\r\n",
                                      sfx));
  EXPECT_EQ(I_SfxFormat(sfx).sourcekind, SFX_SOURCE_REJECTED);
  EXPECT_EQ(I_SfxFormat(sfx).bits, 8);
  EXPECT_EQ(I_SfxFormat(sfx).rate, 8000);
  // Reloaded after a switch, it is not tried again.
  I_SetUseExternalWAV(false);
  I_SetUseExternalWAV(true);
  EXPECT_TRUE(I_SoundIsPlaying(I_StartSound(sfx, 15, 128, 128, 64)));
  EXPECT_EQ(I_SfxFormat(sfx).sourcekind, SFX_SOURCE_REJECTED);
  EXPECT_EQ(I_SfxFormat(sfx).rate, 8000);
  EXPECT_EQ(TakePrinted(), "");
}

// Handles keep rising by one, also through I_RestartChannel(), so callers get a fresh number
// although nothing plays.
TEST_F(SoundDeviceTest, WithoutADeviceEveryStartOnlyCountsAHandle) {
  Start({{"DSBEEP", RawLump(8000, std::string(50, '\x90'))}}, false);
  const int32_t beep = S_GetSoundNumForName("beep");
  const int32_t first = I_StartSound(beep, 15, 128, 128, 64);
  EXPECT_EQ(I_StartSound(beep, 15, 128, 128, 64), first + 1);
  EXPECT_EQ(I_RestartChannel(0, 15, 128), first + 2);
  EXPECT_FALSE(I_SoundIsPlaying(first));
  EXPECT_FALSE(I_ChannelPlaying(0));
  // Both calls get a handle that has no sound behind it and must do nothing. The data staying null
  // shows that no start loaded the lump.
  I_UpdateSoundParams(first, 1, 1);
  I_StopSound(first);
  EXPECT_EQ(S_sfx[static_cast<size_t>(beep)].data, nullptr);
  EXPECT_EQ(TakePrinted(), "");
}

}  // namespace
}  // namespace quarn
