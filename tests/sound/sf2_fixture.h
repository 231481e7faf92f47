/*
 * Builds the bytes of a RIFF soundfont in memory from plain structs, so a test can state presets,
 * zones and samples as data and read the file back. The builder lays out the samples first and
 * notes where each starts, then sends the preset and instrument levels through one shared lambda,
 * closes the tables with terminal records and nests them in chunks. Records refer to each other by
 * index, so the order within the vectors is part of the font. Indices and ranges go out unchecked,
 * which lets a test describe a malformed font.
 */
#pragma once
// A small SoundFont 2 written field by field: presets and instruments with
// their zones, 16-bit samples each followed by the 46 zero points the
// format asks for.
#include <cstdint>
#include <string>
#include <vector>

namespace quarn::test {

struct sf2gen_t {
  uint16_t oper;
  uint16_t amount;
};
constexpr uint16_t SF2_KEYRANGE = 43;
constexpr uint16_t SF2_INSTRUMENT = 41;
constexpr uint16_t SF2_SAMPLEID = 53;
constexpr uint16_t SF2_PAN = 17;
// Low key in the low byte, high key in the high byte: KeyRange(0, 59) is 0x3B00. Both must lie in
// 0 to 127.
inline uint16_t KeyRange(int low, int high) { return static_cast<uint16_t>(low | (high << 8)); }

// Generators are written in the order given, so the key range has to be put first and the
// instrument or sample last, as the format demands.
struct sf2zone_t {
  std::vector<sf2gen_t> gens;
  int32_t mods = 0;  // modulators, each a distinct made-up one
};
struct sf2preset_t {
  std::string name;
  uint16_t program = 0;
  uint16_t bank = 0;
  std::vector<sf2zone_t> zones;
};
struct sf2instrument_t {
  std::string name;
  std::vector<sf2zone_t> zones;
};
struct sf2sample_t {
  std::string name;
  std::vector<int16_t> data;
  uint32_t loopstart = 0;  // from the sample's start
  uint32_t loopend = 0;
  uint16_t link = 0;
  uint16_t type = 1;
};
struct sf2font_t {
  std::vector<sf2preset_t> presets;
  std::vector<sf2instrument_t> instruments;
  std::vector<sf2sample_t> samples;
  uint16_t version = 2;
  bool sm24 = false;
};

inline void SfPut16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void SfPut32(std::string& out, uint32_t v) {
  SfPut16(out, v & 0xFFFF);
  SfPut16(out, v >> 16);
}
inline std::string SfChunk(const char* id, const std::string& body) {
  std::string out(id, 4);
  SfPut32(out, static_cast<uint32_t>(body.size()));
  out += body;
  // The pad byte is not counted in the size field: a body of 5 bytes declares 5 but takes 14 with
  // its header and padding.
  if (body.size() & 1) out.push_back('\0');
  return out;
}
// Cuts or zero-fills to exactly the field's size. A name of 20 characters gets no closing zero, so
// names that are read back as C strings must stay shorter.
inline std::string SfName(const std::string& name, size_t size = 20) {
  std::string out = name.substr(0, size);
  out.resize(size, '\0');
  return out;
}

// The font's bytes.
inline std::string SoundFont2(const sf2font_t& font) {
  std::string ifil;
  SfPut16(ifil, font.version);
  SfPut16(ifil, 1);
  const std::string info = "INFO" + SfChunk("ifil", ifil) + SfChunk("INAM", std::string("Test font\0", 10));
  std::string smpl;
  std::vector<uint32_t> starts;
  for (const sf2sample_t& s : font.samples) {
    // Starts count 16-bit points, not bytes: after a first sample of 100 points and its 46 zeros,
    // the second starts at 146.
    starts.push_back(static_cast<uint32_t>(smpl.size() / 2));
    for (int16_t v : s.data) SfPut16(smpl, static_cast<uint16_t>(v));
    for (int32_t i = 0; i < 46; ++i) SfPut16(smpl, 0);
  }
  std::string sdta = "sdta" + SfChunk("smpl", smpl);
  if (font.sm24) sdta += SfChunk("sm24", std::string(smpl.size() / 2, '\0'));
  std::string hdr[2], bag[2], mod[2], gen[2];
  auto zones = [&](int32_t level, const std::vector<sf2zone_t>& list) {
    for (const sf2zone_t& z : list) {
      // Both indices are taken before the zone's own records are appended; the zone ends where the
      // next bag record begins. Generator counts of 1, 2 and 2 give the starts 0, 1 and 3.
      SfPut16(bag[level], static_cast<uint32_t>(gen[level].size() / 4));
      SfPut16(bag[level], static_cast<uint32_t>(mod[level].size() / 10));
      for (const sf2gen_t& g : z.gens) {
        SfPut16(gen[level], g.oper);
        SfPut16(gen[level], g.amount);
      }
      for (int32_t m = 0; m < z.mods; ++m) {
        SfPut16(mod[level], 2);  // note-on velocity
        SfPut16(mod[level], 48);  // to the attenuation
        SfPut16(mod[level], static_cast<uint32_t>(100 + m + 7 * level));
        SfPut16(mod[level], 0);
        SfPut16(mod[level], 0);
      }
    }
  };
  for (const sf2preset_t& p : font.presets) {
    hdr[0] += SfName(p.name);
    SfPut16(hdr[0], p.program);
    SfPut16(hdr[0], p.bank);
    SfPut16(hdr[0], static_cast<uint32_t>(bag[0].size() / 4));
    SfPut32(hdr[0], 0);
    SfPut32(hdr[0], 0);
    SfPut32(hdr[0], 0);
    zones(0, p.zones);
  }
  for (const sf2instrument_t& i : font.instruments) {
    hdr[1] += SfName(i.name);
    SfPut16(hdr[1], static_cast<uint32_t>(bag[1].size() / 4));
    zones(1, i.zones);
  }
  // The terminal records.
  hdr[0] += SfName("EOP");
  SfPut16(hdr[0], 0);
  SfPut16(hdr[0], 0);
  SfPut16(hdr[0], static_cast<uint32_t>(bag[0].size() / 4));
  for (int32_t i = 0; i < 3; ++i) SfPut32(hdr[0], 0);
  hdr[1] += SfName("EOI");
  SfPut16(hdr[1], static_cast<uint32_t>(bag[1].size() / 4));
  for (int32_t level = 0; level < 2; ++level) {
    // The closing bag record must be written before the zero records are added, so that it marks
    // the end of the last real zone.
    SfPut16(bag[level], static_cast<uint32_t>(gen[level].size() / 4));
    SfPut16(bag[level], static_cast<uint32_t>(mod[level].size() / 10));
    mod[level] += std::string(10, '\0');
    gen[level] += std::string(4, '\0');
  }
  std::string shdr;
  for (size_t i = 0; i < font.samples.size(); ++i) {
    const sf2sample_t& s = font.samples[i];
    shdr += SfName(s.name);
    SfPut32(shdr, starts[i]);
    SfPut32(shdr, starts[i] + static_cast<uint32_t>(s.data.size()));
    SfPut32(shdr, starts[i] + s.loopstart);
    SfPut32(shdr, starts[i] + s.loopend);
    SfPut32(shdr, 22050);
    shdr.push_back(60);
    shdr.push_back(0);
    SfPut16(shdr, s.link);
    SfPut16(shdr, s.type);
  }
  shdr += SfName("EOS") + std::string(26, '\0');
  const std::string pdta = "pdta" + SfChunk("phdr", hdr[0]) + SfChunk("pbag", bag[0]) + SfChunk("pmod", mod[0]) +
                           SfChunk("pgen", gen[0]) + SfChunk("inst", hdr[1]) + SfChunk("ibag", bag[1]) +
                           SfChunk("imod", mod[1]) + SfChunk("igen", gen[1]) + SfChunk("shdr", shdr);
  return SfChunk("RIFF", "sfbk" + SfChunk("LIST", info) + SfChunk("LIST", sdta) + SfChunk("LIST", pdta));
}

}  // namespace quarn::test
