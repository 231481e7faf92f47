/*
 * Turns sound files and sound lumps into 16-bit WAV images held in memory. The search by name and
 * the lump decoder both end in Convert, which opens a libsndfile reader and a writer over the same
 * callback table and lets Audiolib_ConvertData move the samples between them. The callbacks find
 * their stream through the user pointer, so the table itself holds no state. A RIFF input is
 * rebuilt in memory before libsndfile sees it, and the streams must stay alive until both handles
 * are closed.
 */
#include "sound/audiolib.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/d_datafiles.h"
#include "base/m_defs.h"
#include "base/w_pak.h"
#include "base/z_zone.h"

namespace quarn {

namespace {

TDStream& StreamOf(void* user) { return *static_cast<TDStream*>(user); }

// libsndfile counts in 64 bits and the streams in 32. A plain cast would turn a request for
// 4294967296 bytes into 0; clamped, it becomes a short transfer of 2147483647. The lower bound is
// written as a subtraction because the literal 2147483648 does not fit an int.
int32_t ClampToInt32(sf_count_t x) {
  if (x > 2147483647) return 2147483647;
  if (x < -2147483647 - 1) return -2147483647 - 1;
  return static_cast<int32_t>(x);
}

uint32_t Le32At(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void PutLe32At(uint8_t* p, uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

int64_t IntMin64(int64_t a, int64_t b) { return a < b ? a : b; }

}  // namespace

bool Audiolib_CanonicalRIFF(const uint8_t* bytes, int32_t size, std::vector<uint8_t>& out) {
  out.clear();
  if (bytes == nullptr || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
    return false;
  out.assign(bytes, bytes + 12);
  bool fmt = false, data = false, fact = false;
  int64_t at = 12;
  // The position is 64-bit and signed because the pad byte of a last odd chunk can carry it one
  // past size. The difference is then -1 and the loop ends.
  while (size - at >= 8) {
    const uint8_t* chunk = bytes + at;
    const int64_t left = size - (at + 8);
    // A data chunk that claims 1000 bytes with 300 left gets 300, and that number goes into the
    // copy. The comparison is done in 64 bits, so a claimed length of 0xFFFFFFFF counts as large
    // and not as negative.
    const uint32_t length = static_cast<uint32_t>(IntMin64(Le32At(chunk + 4), left));
    bool* seen = std::memcmp(chunk, "fmt ", 4) == 0   ? &fmt
                 : std::memcmp(chunk, "data", 4) == 0 ? &data
                 : std::memcmp(chunk, "fact", 4) == 0 ? &fact
                                                      : nullptr;
    // A second chunk of the same kind is left out, as are chunks of other kinds, but the position
    // below still moves past them.
    if (seen != nullptr && !*seen) {
      *seen = true;
      out.insert(out.end(), chunk, chunk + 4);
      for (int32_t i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(length >> (8 * i)));
      out.insert(out.end(), chunk + 8, chunk + 8 + length);
      // RIFF chunks start at even offsets, and the pad byte is not counted in the length: a chunk
      // of 5 bytes takes 8 + 5 + 1 = 14.
      if (length & 1) out.push_back(0);
    }
    at += 8 + static_cast<int64_t>(length) + (length & 1);
  }
  // The RIFF length leaves out its own 8 bytes of tag and length. With a 16-byte fmt chunk and 100
  // bytes of data, the image is 12 + 24 + 108 = 144 bytes and the field holds 136.
  PutLe32At(out.data() + 4, static_cast<uint32_t>(out.size() - 8));
  return true;
}

namespace {

sf_count_t VioLength(void* user) { return StreamOf(user).Size(); }

// As lseek: the new position, or -1 (and the position unmoved) for one
// before the start or beyond what a stream can hold; the streams would clamp
// it and report a position that was never asked for.
sf_count_t VioSeek(sf_count_t offset, int whence, void* user) {
  TDStream& s = StreamOf(user);
  sf_count_t base = 0;
  switch (whence) {
    case SEEK_SET:
      break;
    case SEEK_CUR:
      base = s.Position();
      break;
    case SEEK_END:
      base = s.Size();
      break;
    default:
      return -1;
  }
  // Both limits are compared without adding base and offset first, so a huge offset can not
  // overflow the sum. At base 100 an offset of -100 gives position 0, and -101 is refused.
  if (offset < -base || offset > 2147483647 - base) return -1;
  return s.Seek(static_cast<int32_t>(base + offset), sFromBeginning);
}

sf_count_t VioRead(void* ptr, sf_count_t count, void* user) {
  if (count <= 0) return 0;
  return StreamOf(user).Read(ptr, ClampToInt32(count));
}

sf_count_t VioWrite(const void* ptr, sf_count_t count, void* user) {
  if (count <= 0) return 0;
  return StreamOf(user).Write(ptr, ClampToInt32(count));
}

sf_count_t VioTell(void* user) { return StreamOf(user).Position(); }

// The initialiser goes by position: length, seek, read, write, tell is the order of the fields in
// libsndfile's structure.
SF_VIRTUAL_IO virtualio = {VioLength, VioSeek, VioRead, VioWrite, VioTell};

// Reads the input through libsndfile and writes the WAV into out; true
// when frames came out. out is left at its end.
bool Convert(TDStream& source, TDMemoryStream& out, bool normalise) {
  // libsndfile's WAVE parser can loop for ever on the lengths inside a
  // LIST chunk (among others) that reach past the file. The conversion needs
  // only the format and the samples: a RIFF file is handed over as those
  // chunks alone, each length cut to what follows it.
  TDStream* stream = &source;
  std::vector<uint8_t> riff, canonical;
  TAttachableMemoryStream bounded;
  uint8_t head[12];
  source.Seek(0, sFromBeginning);
  if (source.Size() >= 12 && source.Read(head, 12) == 12 && std::memcmp(head, "RIFF", 4) == 0) {
    riff.resize(static_cast<size_t>(source.Size()));
    source.Seek(0, sFromBeginning);
    const int32_t got = source.Read(riff.data(), static_cast<int32_t>(riff.size()));
    if (Audiolib_CanonicalRIFF(riff.data(), got, canonical)) {
      // canonical lives until Convert returns, so the attached bytes outlast the reader closed
      // below.
      bounded.Attach(canonical.data(), static_cast<int32_t>(canonical.size()));
      stream = &bounded;
    }
  }
  // The look at the head moved the position. The reader has to start at 0 when it gets source
  // itself, as for FLAC or Ogg or when the RIFF form is not WAVE.
  source.Seek(0, sFromBeginning);
  TDStream& input = *stream;
  SF_INFO info;
  // libsndfile wants the format field zero when it is to detect the format of a file opened for
  // reading.
  std::memset(&info, 0, sizeof(info));
  SNDFILE* reader = sf_open_virtual(&virtualio, SFM_READ, &info, &input);
  if (reader == nullptr) return false;
  const int32_t subtype = info.format & SF_FORMAT_SUBMASK;
  // The copy carries the sample rate and channel count over to the WAV; the format is replaced.
  SF_INFO outinfo = info;
  outinfo.format = AUDIOLIB_OUTPUTFORMAT;
  outinfo.frames = 0;
  SNDFILE* writer = sf_open_virtual(&virtualio, SFM_WRITE, &outinfo, &out);
  if (writer == nullptr) {
    sf_close(reader);
    return false;
  }
  const int64_t frames = Audiolib_ConvertData(reader, writer, info, normalise, subtype);
  // Closing the writer completes the WAV header with its final lengths, so this has to come before
  // out is measured or used.
  sf_close(writer);
  sf_close(reader);
  // A header without samples has a size too, so the frame count must also be above 0.
  return out.Size() > 0 && frames > 0;
}

}  // namespace

SF_VIRTUAL_IO& Audiolib_InitVirtualIO() { return virtualio; }

std::unique_ptr<TDStream> Audiolib_OpenSoundFile(const std::string& filename) {
  std::unique_ptr<TPakStream> stream;
  if (preferewavnamesingamedirectory)
    stream = std::make_unique<TPakStream>(filename, pmDirList, gamedirectories, std::string());
  else
    stream = std::make_unique<TPakStream>(filename, pmFileName, nullptr, "SOUNDS");
  if (stream->IOResult() != 0) return nullptr;
  return stream;
}

// Both branches must search the same places as Audiolib_OpenSoundFile, or an existing file would
// be passed over. The caller matches answers to names by index.
std::vector<bool> Audiolib_MayOpenSoundFiles(const std::vector<std::string>& filenames) {
  return preferewavnamesingamedirectory ? PAK_MayOpen(filenames, pmDirList, std::string())
                                        : PAK_MayOpen(filenames, pmFileName, "SOUNDS");
}

std::vector<std::string> Audiolib_CompressedSoundNames(const std::string& name) {
  // The order is the priority: the six plain names come before the six with "ds". If both
  // pistol.snd and dspistol.ogg can be opened, pistol.snd is taken.
  static const char* const patterns[] = {"%s.ogg",   "%s.oga",   "%s.flac",   "%s.voc",   "%s.au",   "%s.snd",
                                         "ds%s.ogg", "ds%s.oga", "ds%s.flac", "ds%s.voc", "ds%s.au", "ds%s.snd"};
  std::vector<std::string> names;
  for (const char* pattern : patterns) names.push_back(FormatText(pattern, name));
  return names;
}

int64_t Audiolib_ConvertData(SNDFILE* reader, SNDFILE* writer, const SF_INFO& info, bool normalise,
                             int32_t subtype) {
  const int32_t channels = info.channels > 0 ? info.channels : 1;
  // The chunk is counted in samples and libsndfile reads in frames: stereo gives 4096 / 2 = 2048
  // frames a read. More than 4096 channels would give 0, so one frame is the minimum.
  const int32_t perread = AUDIOLIB_CHUNK / channels > 0 ? AUDIOLIB_CHUNK / channels : 1;
  int64_t written = 0;
  // Integer input needs no scaling and goes straight across as 32-bit samples. Other input, or a
  // wish to normalise, takes the two passes below.
  if (!normalise && subtype != SF_FORMAT_FLOAT && subtype != SF_FORMAT_DOUBLE && subtype != SF_FORMAT_VORBIS) {
    std::vector<int32_t> buffer(static_cast<size_t>(perread) * static_cast<size_t>(channels));
    for (;;) {
      const sf_count_t n = sf_readf_int(reader, buffer.data(), perread);
      if (n <= 0) break;
      written += sf_writef_int(writer, buffer.data(), n);
    }
    return written;
  }
  // Every sample as a 64-bit float first, to find the peak.
  TDMemoryStream store;
  std::vector<double> buffer(static_cast<size_t>(perread) * static_cast<size_t>(channels));
  // Both extremes start at 0, so silence leaves them equal and the division by a peak of 0 is
  // avoided. A sample that is not a number fails both comparisons and leaves the peak alone.
  double largest = 0;
  double smallest = 0;
  int64_t count = 0;
  for (;;) {
    const sf_count_t n = sf_readf_double(reader, buffer.data(), perread);
    if (n <= 0) break;
    const size_t samples = static_cast<size_t>(n) * static_cast<size_t>(channels);
    for (size_t i = 0; i < samples; ++i) {
      const double x = buffer[i];
      if (x > largest) largest = x;
      if (x < smallest) smallest = x;
    }
    store.Write(buffer.data(), static_cast<int32_t>(samples * sizeof(double)));
    count += n;
  }
  if (count == 0 || largest == smallest) return 0;
  const double peak = largest > -smallest ? largest : -smallest;
  store.Seek(0, sFromBeginning);
  std::vector<int16_t> out(buffer.size());
  for (;;) {
    const int32_t bytes = store.Read(buffer.data(), static_cast<int32_t>(buffer.size() * sizeof(double)));
    const int32_t samples = bytes / static_cast<int32_t>(sizeof(double));
    const int32_t n = samples / channels;
    if (n <= 0) break;
    for (int32_t i = 0; i < n * channels; ++i) {
      // With a peak of 0.5, a sample of 0.25 becomes 16384 and -0.5 becomes -32768. A sample of
      // 0.5 gives 32768, one more than 16 bits hold, and is cut to 32767.
      double y = std::nearbyint(buffer[static_cast<size_t>(i)] / peak * 32768.0);
      // A float file's sample may be no number at all: silence.
      if (std::isnan(y)) y = 0;
      out[static_cast<size_t>(i)] = static_cast<int16_t>(y > 32767.0 ? 32767 : (y < -32768.0 ? -32768 : y));
    }
    written += sf_writef_short(writer, out.data(), n);
  }
  return written;
}

bool Audiolib_SearchSoundPAK(const std::string& name, std::unique_ptr<TDMemoryStream>& out, bool normalise) {
  out.reset();
  const std::vector<std::string> names = Audiolib_CompressedSoundNames(name);
  const std::vector<bool> may = Audiolib_MayOpenSoundFiles(names);
  std::unique_ptr<TDStream> input;
  std::string filename;
  // The search ends at the first file that opens. If that one does not convert, the function fails
  // without trying the later names.
  for (size_t i = 0; i < names.size() && input == nullptr; ++i) {
    if (!may[i]) continue;
    filename = names[i];
    input = Audiolib_OpenSoundFile(filename);
  }
  if (input == nullptr) return false;
  auto result = std::make_unique<TDMemoryStream>();
  if (!Convert(*input, *result, normalise)) return false;
  result->Seek(0, sFromBeginning);
  PrintFormatted("Audiolib_SearchSoundPAK(): Found external sound %s\r\n", filename);
  out = std::move(result);
  return true;
}

bool Audiolib_DecodeSoundLump(const void* data, int32_t size, void** outdata, bool normalise, int32_t& outsize) {
  outsize = 0;
  if (data == nullptr || size <= 0) {
    if (outdata != nullptr) *outdata = nullptr;
    return false;
  }
  TAttachableMemoryStream input;
  input.Attach(const_cast<void*>(data), size);
  TDMemoryStream result;
  if (!Convert(input, result, normalise)) {
    if (outdata != nullptr) *outdata = nullptr;
    return false;
  }
  // result frees its memory on return, so the WAV is copied into a zone block that outdata owns.
  outsize = result.Size();
  void* block = Z_Malloc(outsize, ZT_SOUND, outdata);
  std::memcpy(block, result.Memory(), static_cast<size_t>(outsize));
  return true;
}

}  // namespace quarn
