/*
 * Turns a short description of a song into the bytes of a module file, held in a string. A test
 * fills s3mspec_t or modspec_t, lists only the cells it needs, and passes it to BuildS3M or
 * BuildMOD. The S3M builder reserves its pointer table and instrument headers first and patches
 * them once the positions are known. The MOD builder needs no pointers, because its parts follow
 * one another at sizes a reader can work out.
 */
#pragma once
// Small S3M and MOD modules built in the tests: a square-wave sample and
// patterns given cell by cell.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace quarn::test {

// A value of -1 means absent, since 0 is a real note or volume in S3M. BuildMOD writes an absent
// note or command as 0 and ignores volume. BuildS3M writes the instrument only along with a note.
struct trackercell_t {
  int32_t pattern = 0;
  int32_t row = 0;
  int32_t channel = 0;
  int32_t note = -1;        // S3M: octave x 16 + note; MOD: the period
  int32_t instrument = 0;
  int32_t volume = -1;      // S3M only
  int32_t command = -1;     // S3M: letter number (A 1); MOD: effect 0..15
  int32_t param = 0;
};

inline void PutLE16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
inline void PutLE32(std::string& s, uint32_t v) {
  PutLE16(s, v & 0xFFFF);
  PutLE16(s, v >> 16);
}
// MOD files store words with the high byte first, unlike S3M.
inline void PutBE16(std::string& s, uint32_t v) {
  s += static_cast<char>((v >> 8) & 0xFF);
  s += static_cast<char>(v & 0xFF);
}
// S3M pointers count units of 16 bytes, so whatever they point at must start on such a boundary. A
// size of 102 grows to 112, while 112 stays.
inline void Align16(std::string& s) { s.resize((s.size() + 15) / 16 * 16, '\0'); }

struct s3mspec_t {
  int32_t tempo = 125;
  int32_t speed = 6;
  int32_t globalvolume = 64;
  int32_t master = 0xB0;            // stereo, master 48
  // Setting 0 is a left channel and 8 a right one.
  std::vector<uint8_t> settings = {0, 8};  // channel settings; the rest 255
  // Order 255 ends the song.
  std::vector<uint8_t> orders = {0, 255};
  // Cells whose pattern number is not below this count are left out of the file.
  int32_t patterns = 1;
  int32_t instruments = 1;
  // A multiple of 64 keeps the loop seamless, as one wave takes 64 bytes.
  int32_t samplebytes = 64;         // a square wave, looping over all of it
  bool loop = true;
  uint32_t c2spd = 8363;
  std::vector<trackercell_t> cells;
};

// With the default spec, the pointer table ends at byte 102, the instrument starts at 112, the
// sample at 192 and the pattern at 256. The stored pointers are therefore 7, 12 and 16.
inline std::string BuildS3M(const s3mspec_t& spec) {
  std::string s = "quarn test";
  s.resize(28, '\0');
  s += '\x1A';
  s += '\x10';
  PutLE16(s, 0);
  PutLE16(s, static_cast<uint32_t>(spec.orders.size()));
  PutLE16(s, static_cast<uint32_t>(spec.instruments));
  PutLE16(s, static_cast<uint32_t>(spec.patterns));
  PutLE16(s, 0);
  PutLE16(s, 0x1320);
  // Marks the samples as unsigned, which the wave levels below rely on.
  PutLE16(s, 2);
  s += "SCRM";
  s += static_cast<char>(spec.globalvolume);
  s += static_cast<char>(spec.speed);
  s += static_cast<char>(spec.tempo);
  s += static_cast<char>(spec.master);
  // The zeros also cover the default-pan byte, so a reader expects no pan table after the
  // pointers.
  s.resize(64, '\0');
  for (int32_t c = 0; c < 32; ++c)
    s += static_cast<char>(c < static_cast<int32_t>(spec.settings.size()) ? spec.settings[static_cast<size_t>(c)] : 255);
  for (uint8_t o : spec.orders) s += static_cast<char>(o);
  const size_t pointers = s.size();
  // Instrument pointers come first, then pattern pointers, two bytes each.
  s.resize(pointers + 2 * static_cast<size_t>(spec.instruments + spec.patterns), '\0');
  Align16(s);
  // The instruments share one sample.
  std::vector<size_t> instrumentat;
  for (int32_t i = 0; i < spec.instruments; ++i) {
    instrumentat.push_back(s.size());
    s.resize(s.size() + 80, '\0');
  }
  Align16(s);
  const size_t sampleat = s.size();
  // Unsigned samples rest at 128, so 0xC0 and 0x40 lie 64 above and below it.
  for (int32_t i = 0; i < spec.samplebytes; ++i) s += static_cast<char>(i % 64 < 32 ? 0xC0 : 0x40);
  Align16(s);
  for (int32_t i = 0; i < spec.instruments; ++i) {
    std::string h;
    h += '\x01';
    h += "square.raw";
    h.resize(13, '\0');
    // The sample position has 24 bits, with the top byte stored ahead of the low word.
    h += static_cast<char>(((sampleat / 16) >> 16) & 0xFF);
    PutLE16(h, static_cast<uint32_t>((sampleat / 16) & 0xFFFF));
    PutLE32(h, static_cast<uint32_t>(spec.samplebytes));
    PutLE32(h, 0);
    PutLE32(h, static_cast<uint32_t>(spec.samplebytes));
    h += '\x40';
    // Appended as characters, because a string literal holding only a zero would add nothing.
    h += '\0';
    h += '\0';
    h += spec.loop ? '\x01' : '\0';
    PutLE32(h, spec.c2spd);
    h.resize(76, '\0');
    h += "SCRS";
    // The header is exactly 80 bytes, 76 plus the tag, so the replacement moves nothing behind it.
    s.replace(instrumentat[static_cast<size_t>(i)], 80, h);
    s[pointers + 2 * static_cast<size_t>(i)] = static_cast<char>((instrumentat[static_cast<size_t>(i)] / 16) & 0xFF);
    s[pointers + 2 * static_cast<size_t>(i) + 1] = static_cast<char>((instrumentat[static_cast<size_t>(i)] / 16) >> 8);
  }
  for (int32_t p = 0; p < spec.patterns; ++p) {
    std::string rows;
    for (int32_t r = 0; r < 64; ++r) {
      for (const trackercell_t& c : spec.cells) {
        if (c.pattern != p || c.row != r) continue;
        // The low five bits are the channel and the upper three tell which fields follow. Channel
        // 1 with a note and a volume gives 1 + 32 + 64 = 97. A cell should set at least one of the
        // three, because a 0 byte ends the row.
        uint8_t b = static_cast<uint8_t>(c.channel & 31);
        if (c.note >= 0) b |= 32;
        if (c.volume >= 0) b |= 64;
        if (c.command >= 0) b |= 128;
        rows += static_cast<char>(b);
        if (c.note >= 0) {
          rows += static_cast<char>(c.note);
          rows += static_cast<char>(c.instrument);
        }
        if (c.volume >= 0) rows += static_cast<char>(c.volume);
        if (c.command >= 0) {
          rows += static_cast<char>(c.command);
          rows += static_cast<char>(c.param);
        }
      }
      rows += '\0';
    }
    Align16(s);
    const size_t at = s.size();
    // The stored length counts its own two bytes, so an empty pattern of 64 row ends gives 66.
    PutLE16(s, static_cast<uint32_t>(rows.size() + 2));
    s += rows;
    const size_t slot = pointers + 2 * static_cast<size_t>(spec.instruments + p);
    s[slot] = static_cast<char>((at / 16) & 0xFF);
    s[slot + 1] = static_cast<char>((at / 16) >> 8);
  }
  return s;
}

struct modsample_t {
  int32_t words = 32;  // length in words; the sample is a square wave
  int32_t volume = 64;
  int32_t finetune = 0;
  int32_t loopstart = 0;   // words
  int32_t looplength = 32; // words
  int32_t amplitude = 64;
};

// The id tells a reader the channel count, so id and channels must be changed together.
struct modspec_t {
  std::string id = "M.K.";
  int32_t channels = 4;
  std::vector<uint8_t> orders = {0};
  std::vector<modsample_t> samples = {modsample_t{}};
  std::vector<trackercell_t> cells;
};

inline std::string BuildMOD(const modspec_t& spec) {
  std::string s = "quarn test";
  s.resize(20, '\0');
  for (int32_t i = 0; i < 31; ++i) {
    std::string h = "sample";
    h.resize(22, '\0');
    modsample_t m;
    if (i < static_cast<int32_t>(spec.samples.size())) m = spec.samples[static_cast<size_t>(i)];
    else m = modsample_t{0, 0, 0, 0, 1, 0};
    PutBE16(h, static_cast<uint32_t>(m.words));
    // Finetune is a signed four-bit value: -1 is stored as 15.
    h += static_cast<char>(m.finetune & 15);
    h += static_cast<char>(m.volume);
    PutBE16(h, static_cast<uint32_t>(m.loopstart));
    PutBE16(h, static_cast<uint32_t>(m.looplength));
    s += h;
  }
  s += static_cast<char>(spec.orders.size());
  s += '\x7F';
  for (int32_t i = 0; i < 128; ++i)
    s += static_cast<char>(i < static_cast<int32_t>(spec.orders.size()) ? spec.orders[static_cast<size_t>(i)] : 0);
  s += spec.id;
  int32_t patterns = 0;
  // MOD has no pattern count, so the highest order decides it: orders 0 and 2 store three
  // patterns. Cells must stay within that range, since they are written by offset without a check.
  for (uint8_t o : spec.orders) patterns = std::max<int32_t>(patterns, (o & 0x7F) + 1);
  const size_t base = s.size();
  s.resize(base + static_cast<size_t>(patterns) * 64 * static_cast<size_t>(spec.channels) * 4, '\0');
  for (const trackercell_t& c : spec.cells) {
    const size_t at = base + ((static_cast<size_t>(c.pattern) * 64 + static_cast<size_t>(c.row)) *
                                  static_cast<size_t>(spec.channels) + static_cast<size_t>(c.channel)) * 4;
    const int32_t period = c.note >= 0 ? c.note : 0;
    const int32_t effect = c.command >= 0 ? c.command : 0;
    // The instrument number is split over two bytes. Instrument 17, period 428 and effect 12 give
    // 0x11, 0xAC and 0x1C.
    s[at] = static_cast<char>((c.instrument & 0x10) | ((period >> 8) & 0x0F));
    s[at + 1] = static_cast<char>(period & 0xFF);
    s[at + 2] = static_cast<char>(((c.instrument & 15) << 4) | (effect & 15));
    s[at + 3] = static_cast<char>(c.param);
  }
  // Samples are signed here and follow the patterns without padding. A reader finds each by adding
  // up the header lengths, so unused slots have length 0.
  for (const modsample_t& m : spec.samples)
    for (int32_t i = 0; i < m.words * 2; ++i) s += static_cast<char>(i % 64 < 32 ? m.amplitude : -m.amplitude);
  return s;
}

}  // namespace quarn::test
