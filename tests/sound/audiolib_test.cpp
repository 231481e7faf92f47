/*
 * Makes real sound files with command line tools, offers them to the game as external files or as
 * lumps, and compares what the game decodes with what sndfile-convert makes of the same file. The
 * fixture tests write their files first, then call Start with the lumps, then search for or play
 * the sounds and read back format, samples and printed messages. The last two tests need no
 * fixture: they drive the stream callbacks given to the sound library and the clean-up of RIFF
 * data directly. sox and sndfile-convert have to be in /usr/bin.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/d_datafiles.h"
#include "platform/sys_process.h"
#include "sound/audiolib.h"
#include "sound_fixture.h"

namespace quarn {
namespace {

// Sound files made by sox, checked against sndfile-convert.
class SoundDecodingTest : public test::TSoundTest {
 protected:
  // Waits up to a minute and requires exit code 0. A failed ASSERT leaves only this function, so
  // the calling test is marked as failed but carries on.
  static void Run(const std::vector<std::string>& argv) {
    const int32_t pid = Sys_StartProcess(argv, std::string(), std::string());
    ASSERT_GT(pid, 0) << argv[0];
    int32_t code = -1;
    ASSERT_TRUE(Sys_WaitProcess(pid, 60000, code)) << argv[0];
    ASSERT_EQ(code, 0) << argv[0] << " " << argv.back();
  }
  // A tone of the seconds into the file (its kind from the name).
  static void Sox(const std::string& file, int32_t rate, int32_t channels, const std::string& seconds = "0.25",
                  const char* wave = "sine", const char* volume = "0.6") {
    // A bare file name has no folder to make. For "SOUNDS/tonea.flac" everything before the last
    // slash, "SOUNDS", is created, since sox does not make folders itself.
    if (file.find('/') != std::string::npos) std::filesystem::create_directories(file.substr(0, file.rfind('/')));
    Run({"/usr/bin/sox", "-n", "-r", IntToText(rate), "-c", IntToText(channels), file, "synth", seconds, wave,
         "440", "vol", volume});
  }
  // The bytes of the data chunk of a WAV file, walked chunk by chunk.
  static std::string DataChunk(const std::string& wav) {
    // The first 12 bytes are "RIFF", the length and "WAVE". After that each chunk has an 8-byte
    // header, and an odd body is followed by a pad byte: a length of 3 moves on by 8 + 3 + 1 = 12.
    // Without a data chunk the result is empty.
    size_t p = 12;
    while (p + 8 <= wav.size()) {
      uint32_t length = 0;
      std::memcpy(&length, wav.data() + p + 4, 4);
      if (wav.compare(p, 4, "data") == 0) return wav.substr(p + 8, length);
      p += 8 + length + (length & 1);
    }
    return std::string();
  }
  // Copies the bytes as they lie in memory, so the host has to be little-endian like the WAV data.
  // An odd last byte is dropped: 5 bytes give 2 samples.
  static std::vector<int16_t> Shorts(const std::string& bytes) {
    std::vector<int16_t> v(bytes.size() / 2);
    std::memcpy(v.data(), bytes.data(), v.size() * 2);
    return v;
  }
  // What sndfile-convert makes of the file: 16-bit samples as they are.
  std::vector<int16_t> Pcm16Reference(const std::string& file) {
    // The name is relative and read back through folder_, so the test folder has to be the current
    // directory. Each call overwrites the file, which is why the samples are returned as a copy.
    Run({"/usr/bin/sndfile-convert", "-pcm16", file, "ref16.wav"});
    return Shorts(DataChunk(folder_.ReadFile("ref16.wav")));
  }
  // Its 64-bit floats, scaled so that the peak is full scale.
  std::vector<int16_t> NormalisedReference(const std::string& file) {
    Run({"/usr/bin/sndfile-convert", "-float64", file, "ref64.wav"});
    const std::string bytes = DataChunk(folder_.ReadFile("ref64.wav"));
    std::vector<double> x(bytes.size() / 8);
    std::memcpy(x.data(), bytes.data(), x.size() * 8);
    // The file must hold at least one sample that is not 0, because the peak is the divisor below.
    double peak = 0;
    for (double v : x) peak = std::max(peak, std::fabs(v));
    std::vector<int16_t> want;
    for (double v : x) {
      // With a peak of 0.6, a sample of 0.3 becomes 16384 and one of -0.6 becomes -32768. A sample
      // of +0.6 would become 32768, which 16 bits cannot hold, so it is cut to 32767.
      const double y = std::nearbyint(v / peak * 32768.0);
      want.push_back(static_cast<int16_t>(y > 32767 ? 32767 : (y < -32768 ? -32768 : y)));
    }
    return want;
  }
  static std::string StreamText(TDMemoryStream& s) {
    return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
  }
  // The sound has to be loaded already, which the tests do by starting it, and has to be 16-bit:
  // the samples are read straight from the cached data behind its header.
  static std::vector<int16_t> SoundSamples(int32_t sfx) {
    const sfxformat_t& f = I_SfxFormat(sfx);
    const uint8_t* d = static_cast<const uint8_t*>(S_sfx[static_cast<size_t>(sfx)].data) + f.startoffset;
    std::vector<int16_t> v(static_cast<size_t>(f.samplebytes) / 2);
    std::memcpy(v.data(), d, v.size() * 2);
    return v;
  }
};

TEST_F(SoundDecodingTest, FlacVocAndAuFilesGiveTheirSamplesUnchanged) {
  struct Case {
    const char* file;
    int32_t rate, channels;
  };
  const Case cases[] = {{"SOUNDS/tonea.flac", 22050, 1}, {"SOUNDS/toneb.voc", 11025, 1}, {"SOUNDS/tonec.au", 44100, 2}};
  for (const Case& c : cases) Sox(c.file, c.rate, c.channels);
  Start({});
  for (const Case& c : cases) {
    // Skips the 7 characters of "SOUNDS/" and takes the 5 of the name, so "SOUNDS/tonea.flac"
    // gives "tonea"; a new case needs a name of that length.
    const std::string name = std::string(c.file).substr(7, 5);
    std::unique_ptr<TDMemoryStream> out;
    ASSERT_TRUE(Audiolib_SearchSoundPAK(name, out, false)) << c.file;
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Position(), 0);
    EXPECT_EQ(TakePrinted(), FormatText("Audiolib_SearchSoundPAK(): Found external sound %s\r\n",
                                        std::string(c.file).substr(7)));
    // Whatever the kind of the file, the search hands back a complete WAV file in memory, so the
    // game's own RIFF parser can read it.
    const std::string wav = StreamText(*out);
    sfxformat_t f;
    ASSERT_TRUE(I_ParseRIFFMemory(reinterpret_cast<const uint8_t*>(wav.data()), static_cast<int32_t>(wav.size()),
                                  name, f));
    EXPECT_EQ(f.rate, c.rate) << c.file;
    EXPECT_EQ(f.channels, c.channels) << c.file;
    EXPECT_EQ(f.bits, 16) << c.file;
    const std::vector<int16_t> want = Pcm16Reference(c.file);
    // Keeps two empty results from passing as equal. A quarter of a second at 11025 Hz is already
    // about 2756 samples.
    ASSERT_GT(want.size(), 1000u);
    EXPECT_EQ(Shorts(DataChunk(wav)), want) << c.file;
    // The same through the sound cache: an external file, played.
    const int32_t sfx = S_GetSoundNumForName(name);
    EXPECT_TRUE(I_SoundIsPlaying(I_StartSound(sfx, 15, 128, 128, 64))) << c.file;
    EXPECT_EQ(I_SfxFormat(sfx).sourcekind, SFX_SOURCE_EXTERNAL);
    EXPECT_EQ(SoundSamples(sfx), want) << c.file;
    // Drops what starting the sound printed, so that the next pass sees only the message of its
    // own search.
    TakePrinted();
  }
}

TEST_F(SoundDecodingTest, OggFilesAndFlacLumpsAreNormalisedToFullScale) {
  Sox("SOUNDS/soxtone.ogg", 22050, 1);
  const std::string theme = "/usr/share/sounds/freedesktop/stereo/bell.oga";
  const std::string themebytes = [&] {
    TFile f(theme, fOpenRead);
    std::string b(static_cast<size_t>(f.Size()), '\0');
    f.Read(b.data(), static_cast<int32_t>(b.size()));
    return b;
  }();
  ASSERT_FALSE(themebytes.empty()) << theme << " comes with sound-theme-freedesktop";
  folder_.WriteFile("SOUNDS/bell.oga", themebytes);
  // At a volume of 0.1 the peak is only about 3277 of 32768, so a missing normalisation would show
  // clearly. The file lies outside SOUNDS and is handed over as the lump DSQUIET.
  Sox("quiet.flac", 11025, 1, "0.25", "sine", "0.1");
  Start({{"DSQUIET", folder_.ReadFile("quiet.flac")}});
  struct Case {
    const char* name;
    const char* file;
  };
  const Case files[] = {{"soxtone", "SOUNDS/soxtone.ogg"}, {"bell", "SOUNDS/bell.oga"}};
  for (const Case& c : files) {
    std::unique_ptr<TDMemoryStream> out;
    ASSERT_TRUE(Audiolib_SearchSoundPAK(c.name, out, false)) << c.file;
    const std::vector<int16_t> got = Shorts(DataChunk(StreamText(*out)));
    const std::vector<int16_t> want = NormalisedReference(c.file);
    ASSERT_GT(want.size(), 1000u);
    EXPECT_EQ(got, want) << c.file;
  }
  // A FLAC lump is always normalised: its loudest sample becomes full scale.
  const int32_t quiet = S_GetSoundNumForName("quiet");
  EXPECT_TRUE(I_SoundIsPlaying(I_StartSound(quiet, 15, 128, 128, 64)));
  EXPECT_EQ(I_SfxFormat(quiet).sourcekind, SFX_SOURCE_LUMP);
  EXPECT_EQ(I_SfxFormat(quiet).rate, 11025);
  const std::vector<int16_t> samples = SoundSamples(quiet);
  EXPECT_EQ(samples, NormalisedReference("quiet.flac"));
  int32_t peak = 0;
  // Widened before abs, because the magnitude of -32768 does not fit 16 bits. A peak of either
  // sign passes: 32767 or 32768.
  for (int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int32_t>(s)));
  EXPECT_GE(peak, 32767);
}

TEST_F(SoundDecodingTest, FileNamesAreTriedInOrderInTheChosenFolder) {
  // pistol exists with and without the ds prefix, and the plain name has to win; alone exists only
  // with the prefix and is still found.
  Sox("SOUNDS/pistol.ogg", 11025, 1);
  Sox("SOUNDS/dspistol.ogg", 22050, 1);
  Sox("SOUNDS/dsalone.flac", 8000, 1);
  Sox("SOUNDS/inside.au", 8000, 1);
  Sox("outside.au", 16000, 1);
  Start({});
  struct Case {
    bool prefergame;
    const char* name;
    const char* found;  // nullptr: none
  };
  const Case cases[] = {
      {false, "pistol", "pistol.ogg"}, {false, "alone", "dsalone.flac"}, {false, "inside", "inside.au"},
      {false, "outside", nullptr},     {true, "outside", "outside.au"},   {true, "inside", nullptr},
      {false, "nothing", nullptr},
  };
  for (const Case& c : cases) {
    // The switch replaces the folder and does not add one: when it is set, a sound in SOUNDS is no
    // longer found. The last case leaves it false.
    preferewavnamesingamedirectory = c.prefergame;
    std::unique_ptr<TDMemoryStream> out;
    EXPECT_EQ(Audiolib_SearchSoundPAK(c.name, out, false), c.found != nullptr) << c.name;
    EXPECT_EQ(out != nullptr, c.found != nullptr) << c.name;
    EXPECT_EQ(TakePrinted(),
              c.found != nullptr ? FormatText("Audiolib_SearchSoundPAK(): Found external sound %s\r\n", c.found) : "")
        << c.name;
  }
}

TEST_F(SoundDecodingTest, DamagedFilesAndLumpsFallBackNamingTheSound) {
  Sox("good.flac", 11025, 1);
  Sox("good.ogg", 11025, 1);
  // Digital silence without dither: every decoded sample is 0.
  Run({"/usr/bin/sox", "-D", "-n", "-r", "11025", "-c", "1", "silent.ogg", "trim", "0", "0.1"});
  Sox("six.ogg", 11025, 6);
  std::string flac = folder_.ReadFile("good.flac");
  std::string ogg = folder_.ReadFile("good.ogg");
  // The first 42 bytes of a FLAC file are the "fLaC" mark, a 4-byte block header and the 34 bytes
  // of STREAMINFO. The file still announces itself as FLAC, but no readable frame follows.
  std::string damagedflac = flac.substr(0, 42) + std::string(flac.size() - 42, '\x55');
  // Keeps the start of the first page with its "OggS" mark, so the lump is still taken for Ogg
  // before decoding fails.
  std::string damagedogg = ogg.substr(0, 30) + std::string(ogg.size() - 30, '\x55');
  // This file and the next cannot be decoded, so they are passed over without a message and the
  // lump of the same name plays.
  folder_.WriteFile("SOUNDS/empty.ogg", "");
  folder_.WriteFile("SOUNDS/text.flac", "this is not a sound at all, only some text\r\n");
  // Six channels decode well, so this file is announced as found, but it is refused when the sound
  // is started and the lump takes over.
  folder_.WriteFile("SOUNDS/sixfil.ogg", folder_.ReadFile("six.ogg"));
  // A valid raw sound at 8000 Hz, a rate none of the sox files here has, so the rate shows that
  // the fallback was loaded.
  const std::string raw = test::RawLump(8000, std::string(50, '\x90'));
  Start({{"DSEMPTY", raw},
         {"DSTEXT", raw},
         {"DSSIXFIL", raw},
         {"DSSILENT", folder_.ReadFile("silent.ogg")},
         {"DSDFLAC", damagedflac},
         {"DSDOGG", damagedogg},
         {"DSSIX", folder_.ReadFile("six.ogg")},
         {"DSSHORTO", "OggS"}});
  const std::string refused = "I_Warning: I_StartSound(): External sound %d caused a problem and will be discarded\r\n";
  const std::string createfailed =
      "I_Warning: I_StartSound(): CreateSoundBuffer() failed, result = -2005401500. Sound id = %d (%s).\r\n";
  struct Case {
    const char* name;
    int32_t size;      // of the lump, for the raw path; 0 when it is not raw
    int32_t rate;      // of what is loaded
    uint8_t channels;
    bool plays;
    std::string warning;  // %d the number, %s the name
  };
  // Read as a raw sound, bytes 2 and 3 of a lump are the rate, low byte first. For "OggS" these
  // are 'g' and 'S', 103 + 83 * 256 = 21351; for "fLaC" they are 'a' and 'C', 97 + 67 * 256 =
  // 17249. Such a rate proves that the undecoded bytes were loaded.
  const Case cases[] = {
      {"empty", 0, 8000, 1, true, ""},
      {"text", 0, 8000, 1, true, ""},
      {"sixfil", 0, 8000, 1, true, "Audiolib_SearchSoundPAK(): Found external sound SIXFIL.ogg\r\n" + refused},
      // A silent Ogg decodes to nothing: its bytes play as a raw sound.
      {"silent", static_cast<int32_t>(folder_.ReadFile("silent.ogg").size()), 'g' | ('S' << 8), 1, true, ""},
      {"dflac", static_cast<int32_t>(damagedflac.size()), 'a' | ('C' << 8), 1, true, ""},
      {"dogg", static_cast<int32_t>(damagedogg.size()), 'g' | ('S' << 8), 1, true, ""},
      {"six", 0, 11025, 6, false, createfailed},
      {"shorto", 4, 'g' | ('S' << 8), 1, false, "I_Warning: I_StartSound(): Sound %d(%s) has zero length.\r\n"},
  };
  for (const Case& c : cases) {
    const int32_t sfx = S_GetSoundNumForName(c.name);
    EXPECT_EQ(I_SoundIsPlaying(I_StartSound(sfx, 15, 128, 128, 64)), c.plays) << c.name;
    const sfxformat_t& f = I_SfxFormat(sfx);
    EXPECT_EQ(f.rate, c.rate) << c.name;
    EXPECT_EQ(f.channels, c.channels) << c.name;
    if (c.size > 0) {
      EXPECT_EQ(f.bits, 8) << c.name;
      // The raw header takes 8 bytes. A lump of 4 bytes has no samples at all, and the count must
      // be 0, not negative.
      EXPECT_EQ(f.samplebytes, c.size > 8 ? c.size - 8 : 0) << c.name;
      EXPECT_EQ(f.startoffset, 8) << c.name;
    }
    std::string want = c.warning;
    // Templates with %s also contain %d, so %s is looked for first; the other way round the name
    // would be left out.
    if (want.find("%s") != std::string::npos)
      want = FormatText(want, sfx, UpperCaseAscii(c.name));
    else if (want.find("%d") != std::string::npos)
      want = FormatText(want, sfx);
    EXPECT_EQ(TakePrinted(), want) << c.name;
  }
}

TEST(SoundDecoding, VirtualIoSeeksFromEveryOrigin) {
  TDMemoryStream s;
  s.Write("0123456789", 10);
  SF_VIRTUAL_IO& vio = Audiolib_InitVirtualIO();
  EXPECT_EQ(vio.get_filelen(&s), 10);
  // The length is 10, so the steps lead to 3, then 3 + 2 = 5, then 10 - 4 = 6.
  EXPECT_EQ(vio.seek(3, SEEK_SET, &s), 3);
  EXPECT_EQ(vio.seek(2, SEEK_CUR, &s), 5);
  EXPECT_EQ(vio.seek(-4, SEEK_END, &s), 6);
  EXPECT_EQ(vio.tell(&s), 6);
  char b[8] = {};
  // Only 4 of the 8 bytes asked for are left after position 6, and the short count is returned.
  // This brings the position to the end.
  EXPECT_EQ(vio.read(b, 8, &s), 4);
  EXPECT_EQ(std::string(b, 4), "6789");
  EXPECT_EQ(vio.seek(0, SEEK_END, &s), 10);
  EXPECT_EQ(vio.write("ab", 2, &s), 2);
  EXPECT_EQ(vio.get_filelen(&s), 12);
  // As lseek: a position before the start or past 2^31-1 fails and leaves
  // the stream where it was; one past the end is allowed.
  struct Case {
    sf_count_t offset;
    int whence;
    sf_count_t want;
  };
  // Each case starts from position 4 in a stream of 12 bytes: -13 from the end is -1, -5 from here
  // is -1, and 2^31 - 3 from here is 2^31 + 1. Position 20 lies past the end but is accepted.
  const Case cases[] = {{-1, SEEK_SET, -1}, {-13, SEEK_END, -1}, {-5, SEEK_CUR, -1},
                        {sf_count_t{1} << 31, SEEK_SET, -1}, {(sf_count_t{1} << 31) - 3, SEEK_CUR, -1},
                        {20, SEEK_SET, 20}, {-12, SEEK_END, 0}};
  for (const Case& c : cases) {
    vio.seek(4, SEEK_SET, &s);
    EXPECT_EQ(vio.seek(c.offset, c.whence, &s), c.want) << c.offset << " " << c.whence;
    EXPECT_EQ(vio.tell(&s), c.want < 0 ? 4 : c.want) << c.offset << " " << c.whence;
  }
}

TEST(SoundDecoding, RiffFilesReachTheLibraryAsFormatAndSamplesWithinTheFile) {
  auto le = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  // 24 bytes with the header. The body is only filler, since the clean-up copies it without
  // reading the format.
  const std::string fmt = "fmt " + le(16) + std::string(16, 'f');
  struct Case {
    const char* what;
    std::string in, want;
  };
  // The lengths wanted count everything after the first 8 bytes: 4 + 24 = 28 for WAVE and fmt, 4 +
  // 24 + 12 + 10 = 50 with fact and data, and 4 + 24 + 8 + 3 + 1 = 40 with the pad byte. The
  // lengths given for RIFF do not fit their contents, so the result must come from the bytes that
  // are there.
  const Case cases[] = {
      {"LIST past the end dropped", "RIFF" + le(0xFFFFFFFF) + "WAVE" + fmt + "LIST" + le(0xFFFFFFFF) + "INFOab",
       "RIFF" + le(28) + "WAVE" + fmt},
      {"data cut, other chunks and a second data dropped",
       "RIFF" + le(60) + "WAVE" + "JUNK" + le(1) + "j" + std::string(1, '\0') + fmt + "fact" + le(4) + "ffff" +
           "data" + le(2) + "dd" + "data" + le(2) + "ee" + "cue " + le(0x7FFFFFFF) + "c",
       "RIFF" + le(50) + "WAVE" + fmt + "fact" + le(4) + "ffff" + "data" + le(2) + "dd"},
      {"odd data padded", "RIFF" + le(4) + "WAVE" + fmt + "data" + le(9) + "ddd",
       "RIFF" + le(40) + "WAVE" + fmt + "data" + le(3) + "ddd" + std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(Audiolib_CanonicalRIFF(reinterpret_cast<const uint8_t*>(c.in.data()), static_cast<int32_t>(c.in.size()),
                                       out))
        << c.what;
    EXPECT_EQ(std::string(out.begin(), out.end()), c.want) << c.what;
  }
  const uint8_t ogg[12] = {'O', 'g', 'g', 'S'};
  std::vector<uint8_t> out;
  // Data that is not RIFF is turned down and the output stays empty.
  EXPECT_FALSE(Audiolib_CanonicalRIFF(ogg, 12, out));
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace quarn
