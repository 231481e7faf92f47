#include "sound/i_soundfont.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <tuple>

#include "base/i_system.h"

namespace quarn {

namespace {

// ---- What a song sounds ----

using presetkey_t = std::tuple<int32_t, int32_t, bool>;  // bank, program, drum

void AddRequest(std::map<presetkey_t, std::bitset<128>>& out, int32_t bank, int32_t program, bool drum,
                const std::bitset<128>& keys) {
  out[{bank, program, drum}] |= keys;
}

}  // namespace

sfneeds_t I_SongFontNeeds(const std::vector<uint32_t>& messages, const sysmidichannel_t (&start)[16]) {
  struct channel_t {
    int32_t bank = 0;
    bool changed = false;  // a program change came in this pass
    std::set<std::pair<int32_t, int32_t>> presets;
    std::bitset<128> keys;
  } channels[16];
  for (int32_t c = 0; c < 16; ++c) channels[c].bank = start[c].bank;
  // The second pass starts with the banks the first one left, as the loop does.
  for (int32_t pass = 0; pass < 2; ++pass) {
    for (channel_t& c : channels) c.changed = false;
    for (uint32_t message : messages) {
      const uint32_t status = message & 0xF0;
      const int32_t number = static_cast<int32_t>(message & 0x0F);
      const int32_t data1 = static_cast<int32_t>((message >> 8) & 0x7F);
      const int32_t data2 = static_cast<int32_t>((message >> 16) & 0x7F);
      const bool drum = number == SYSMIDI_DRUMCHANNEL;
      channel_t& c = channels[number];
      if (status == 0xB0 && data1 == 0 && !drum) {
        c.bank = data2;
      } else if (status == 0xC0) {
        c.presets.insert({c.bank, data1});
        if (drum) c.presets.insert({SYSMIDI_DRUMBANK, data1});
        c.changed = true;
      } else if (status == 0x90 && data2 != 0) {
        c.keys.set(static_cast<size_t>(data1));
        if (pass == 0 && !c.changed && start[number].sounding)
          c.presets.insert({start[number].soundbank, start[number].soundprogram});
      }
    }
  }
  std::map<presetkey_t, std::bitset<128>> merged;
  for (int32_t n = 0; n < 16; ++n) {
    const channel_t& c = channels[n];
    if (c.keys.none()) continue;
    for (const auto& [bank, program] : c.presets) AddRequest(merged, bank, program, n == SYSMIDI_DRUMCHANNEL, c.keys);
  }
  sfneeds_t needs;
  for (const auto& [key, keys] : merged) needs.push_back({std::get<0>(key), std::get<1>(key), std::get<2>(key), keys});
  return needs;
}

bool I_FontNeedsCovered(const sfneeds_t& have, const sfneeds_t& want) {
  for (const sfrequest_t& w : want) {
    const auto it = std::find_if(have.begin(), have.end(), [&](const sfrequest_t& h) {
      return h.bank == w.bank && h.program == w.program && h.drum == w.drum;
    });
    if (it == have.end() || (w.keys & ~it->keys).any()) return false;
  }
  return true;
}

// ---- The SoundFont 2 reader ----

sfsource_t I_FileFontSource(const std::string& filename) {
  sfsource_t source;
  source.name = filename;
  auto file = std::make_shared<std::ifstream>(filename, std::ios::binary);
  if (!*file) return source;
  file->seekg(0, std::ios::end);
  source.size = static_cast<int64_t>(file->tellg());
  source.read = [file](int64_t offset, int64_t length, uint8_t* out) {
    file->clear();
    file->seekg(offset);
    file->read(reinterpret_cast<char*>(out), length);
    return file->good() && file->gcount() == length;
  };
  return source;
}

namespace {

uint32_t U16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8); }
uint32_t U32(const uint8_t* p) { return U16(p) | (U16(p + 2) << 16); }
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}
void Append(std::vector<uint8_t>& out, const char* id, uint32_t size) {
  const size_t at = out.size();
  out.resize(at + 8);
  std::memcpy(out.data() + at, id, 4);
  Put32(out.data() + at + 4, size);
}

// Tables the reader takes at most: a General MIDI font's are about a
// megabyte.
constexpr int64_t MAX_INFO = 1 << 20;
constexpr int64_t MAX_TABLES = 64 << 20;

// The generators that name what a zone plays, and the key range.
constexpr uint32_t GEN_KEYRANGE = 43;
constexpr uint32_t GEN_INSTRUMENT = 41;
constexpr uint32_t GEN_SAMPLEID = 53;
constexpr uint32_t SAMPLE_COMPRESSED = 0x10;
constexpr uint32_t SAMPLE_GUARD = 46;

// A right, left or linked sample names its partner; a mono one names none.
bool Linked(const uint8_t* sampleheader) { return (U16(sampleheader + 44) & 0x0E) != 0; }

struct table_t {
  const uint8_t* data = nullptr;
  uint32_t count = 0;  // records, with the terminal one
  uint32_t size = 0;   // of a record
  const uint8_t* At(uint32_t i) const { return data + static_cast<size_t>(i) * size; }
};

// The nine tables of the preset data, in their order in the file.
enum { PHDR, PBAG, PMOD, PGEN, INST, IBAG, IMOD, IGEN, SHDR, TABLES };
const char* const tableids[TABLES] = {"phdr", "pbag", "pmod", "pgen", "inst", "ibag", "imod", "igen", "shdr"};
const uint32_t tablesizes[TABLES] = {38, 4, 10, 4, 22, 4, 10, 4, 46};

// One level of the font: the headers (presets or instruments) with their
// zones, generators and modulators, and the generator naming what a zone plays.
struct level_t {
  const table_t* headers;
  const table_t* bags;
  const table_t* mods;
  const table_t* gens;
  uint32_t bagfield;  // offset of the bag index in a header
  uint32_t target;    // the generator naming the next level
  uint32_t targets;   // how many there are to name
};

struct zone_t {
  int32_t target = -1;  // first target generator's value, -1 without one
  int32_t low = 0;
  int32_t high = 127;
  std::vector<uint32_t> named;  // by every target generator, which the tables renumber
};

zone_t ZoneOf(const level_t& level, uint32_t bag) {
  zone_t zone;
  const uint32_t first = U16(level.bags->At(bag));
  const uint32_t last = U16(level.bags->At(bag + 1));
  for (uint32_t g = first; g < last; ++g) {
    const uint8_t* gen = level.gens->At(g);
    const uint32_t oper = U16(gen);
    // The synthesizer honours a key range only as a zone's first generator.
    if (g == first && oper == GEN_KEYRANGE && gen[2] <= gen[3]) {
      zone.low = gen[2];
      zone.high = std::min<int32_t>(gen[3], 127);
    }
    if (oper == level.target) {
      if (zone.target < 0) zone.target = static_cast<int32_t>(U16(gen + 2));
      zone.named.push_back(U16(gen + 2));
    }
  }
  return zone;
}

bool Overlaps(const std::bitset<128>& keys, const zone_t& zone, std::bitset<128>* within = nullptr) {
  std::bitset<128> range;
  for (int32_t k = zone.low; k <= zone.high; ++k) range.set(static_cast<size_t>(k));
  range &= keys;
  if (within != nullptr) *within = range;
  return range.any();
}

// Chooses the zones of a header that can sound one of its keys: the global
// zone (the first, naming nothing) and those whose key range covers a key;
// every zone of a header with a zone that names nothing after the first.
// targetkeys receives the keys each named target can be played with.
std::vector<uint32_t> KeptZones(const level_t& level, uint32_t header, const std::bitset<128>& keys,
                                std::map<uint32_t, std::bitset<128>>& targetkeys) {
  const uint32_t first = U16(level.headers->At(header) + level.bagfield);
  const uint32_t last = U16(level.headers->At(header + 1) + level.bagfield);
  std::vector<zone_t> zones;
  bool odd = false;
  for (uint32_t b = first; b < last; ++b) {
    zones.push_back(ZoneOf(level, b));
    if (b != first && zones.back().target < 0) odd = true;
  }
  std::vector<uint32_t> kept;
  for (uint32_t b = first; b < last; ++b) {
    const zone_t& zone = zones[b - first];
    std::bitset<128> within;
    const bool sounds = Overlaps(keys, zone, &within);
    if (zone.target >= 0 && (sounds || odd)) {
      for (uint32_t t : zone.named) targetkeys[t];
      targetkeys[static_cast<uint32_t>(zone.target)] |= within;
      kept.push_back(b);
    } else if (zone.target < 0 && (b == first || odd)) {
      kept.push_back(b);
    }
  }
  return kept;
}

// Appends a header's kept zones to the new tables: their bags, generators
// (the target generator renumbered) and modulators as in the file.
void WriteZones(const level_t& level, const std::vector<uint32_t>& zones, const std::map<uint32_t, uint32_t>& renumber,
                std::vector<uint8_t>& bags, std::vector<uint8_t>& gens, std::vector<uint8_t>& mods) {
  for (uint32_t b : zones) {
    const size_t at = bags.size();
    bags.resize(at + 4);
    Put16(bags.data() + at, static_cast<uint32_t>(gens.size() / 4));
    Put16(bags.data() + at + 2, static_cast<uint32_t>(mods.size() / 10));
    for (uint32_t g = U16(level.bags->At(b)); g < U16(level.bags->At(b + 1)); ++g) {
      const uint8_t* gen = level.gens->At(g);
      const size_t to = gens.size();
      gens.insert(gens.end(), gen, gen + 4);
      if (U16(gen) == level.target) Put16(gens.data() + to + 2, renumber.at(U16(gen + 2)));
    }
    for (uint32_t m = U16(level.bags->At(b) + 2); m < U16(level.bags->At(b + 1) + 2); ++m)
      mods.insert(mods.end(), level.mods->At(m), level.mods->At(m) + 10);
  }
}

// A header's bags, and every bag's generators and modulators, run in order
// within their tables; every target generator names one that exists.
bool CheckLevel(const level_t& level, std::string& why) {
  for (uint32_t h = 0; h + 1 < level.headers->count; ++h)
    if (U16(level.headers->At(h) + level.bagfield) > U16(level.headers->At(h + 1) + level.bagfield)) {
      why = "zone indices run backwards";
      return false;
    }
  if (U16(level.headers->At(level.headers->count - 1) + level.bagfield) + 1 > level.bags->count) {
    why = "zone index out of range";
    return false;
  }
  for (uint32_t b = 0; b + 1 < level.bags->count; ++b)
    if (U16(level.bags->At(b)) > U16(level.bags->At(b + 1)) || U16(level.bags->At(b) + 2) > U16(level.bags->At(b + 1) + 2)) {
      why = "generator or modulator indices run backwards";
      return false;
    }
  const uint8_t* end = level.bags->At(level.bags->count - 1);
  if (U16(end) + 1 > level.gens->count || U16(end + 2) + 1 > level.mods->count) {
    why = "generator or modulator index out of range";
    return false;
  }
  for (uint32_t g = 0; g + 1 < level.gens->count; ++g)
    if (U16(level.gens->At(g)) == level.target && U16(level.gens->At(g) + 2) >= level.targets) {
      why = "a zone names a missing " + std::string(level.target == GEN_INSTRUMENT ? "instrument" : "sample");
      return false;
    }
  return true;
}

}  // namespace

std::shared_ptr<sysmidifont_t> I_ReduceSoundFont(const sfsource_t& source, const sfneeds_t& needs, std::string& error) {
  auto fail = [&](const std::string& why) -> std::shared_ptr<sysmidifont_t> {
    error = "I_ReduceSoundFont(): " + source.name + ": " + why;
    return nullptr;
  };
  error.clear();
  if (!source.read || source.size < 12) return fail("not a soundfont");
  uint8_t riff[12];
  if (!source.read(0, 12, riff) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "sfbk", 4) != 0)
    return fail("not a soundfont");
  const int64_t end = 8 + static_cast<int64_t>(U32(riff + 4));
  if (end > source.size) return fail("the file is cut short");
  // The three lists, in their order.
  const char* const lists[3] = {"INFO", "sdta", "pdta"};
  int64_t listat[3] = {}, listsize[3] = {};
  int64_t at = 12;
  for (int32_t i = 0; i < 3; ++i) {
    uint8_t head[12];
    if (end - at < 12 || !source.read(at, 12, head)) return fail("the file is cut short");
    const int64_t size = U32(head + 4);
    if (std::memcmp(head, "LIST", 4) != 0 || std::memcmp(head + 8, lists[i], 4) != 0 || size < 4)
      return fail(std::string("no ") + lists[i] + " list where one belongs");
    if (size > end - at - 8) return fail(std::string("the ") + lists[i] + " list runs past the end of the file");
    listat[i] = at + 12;
    listsize[i] = size - 4;
    at += 8 + size + (size & 1);
  }
  // The information list, kept as it is; a version 2 font only.
  if (listsize[0] > MAX_INFO) return fail("the INFO list is too large");
  std::vector<uint8_t> info(static_cast<size_t>(listsize[0]));
  if (!source.read(listat[0], listsize[0], info.data())) return fail("the file is cut short");
  bool version2 = false;
  for (size_t p = 0; p + 8 <= info.size();) {
    const uint32_t size = U32(info.data() + p + 4);
    if (size > info.size() - p - 8) return fail("an INFO chunk runs past its list");
    if (std::memcmp(info.data() + p, "ifil", 4) == 0 && size >= 4) version2 = U16(info.data() + p + 8) == 2;
    p += 8 + size + (size & 1);
  }
  if (!version2) return fail("not a version 2 soundfont");
  // The sample data: 16-bit samples only.
  uint8_t smpl[8];
  if (listsize[1] < 8 || !source.read(listat[1], 8, smpl) || std::memcmp(smpl, "smpl", 4) != 0)
    return fail("no sample data");
  const int64_t smplsize = U32(smpl + 4);
  if (smplsize > listsize[1] - 8 || (smplsize & 1) != 0) return fail("the sample data runs past its list");
  if (listsize[1] - 8 - smplsize - (smplsize & 1) >= 8) return fail("24-bit samples are not reduced");
  const int64_t smplat = listat[1] + 8;
  const uint32_t samplecount = static_cast<uint32_t>(smplsize / 2);
  // The preset data, read whole.
  if (listsize[2] > MAX_TABLES) return fail("the preset data is too large");
  std::vector<uint8_t> pdta(static_cast<size_t>(listsize[2]));
  if (!source.read(listat[2], listsize[2], pdta.data())) return fail("the file is cut short");
  table_t tables[TABLES];
  size_t p = 0;
  for (int32_t t = 0; t < TABLES; ++t) {
    if (pdta.size() - p < 8 || std::memcmp(pdta.data() + p, tableids[t], 4) != 0)
      return fail(std::string("no ") + tableids[t] + " table where one belongs");
    const uint32_t size = U32(pdta.data() + p + 4);
    if (size > pdta.size() - p - 8) return fail(std::string("the ") + tableids[t] + " table runs past its list");
    if (size % tablesizes[t] != 0 || size / tablesizes[t] < 1)
      return fail(std::string("the ") + tableids[t] + " table has a broken size");
    tables[t] = {pdta.data() + p + 8, size / tablesizes[t], tablesizes[t]};
    p += 8 + size;
  }
  const level_t presets{&tables[PHDR], &tables[PBAG], &tables[PMOD], &tables[PGEN], 24, GEN_INSTRUMENT, tables[INST].count - 1};
  const level_t instruments{&tables[INST], &tables[IBAG], &tables[IMOD], &tables[IGEN], 20, GEN_SAMPLEID, tables[SHDR].count - 1};
  std::string why;
  if (!CheckLevel(presets, why) || !CheckLevel(instruments, why)) return fail(why);

  // The presets asked for, or the ones the synthesizer falls back to.
  std::map<uint32_t, std::bitset<128>> presetkeys;
  auto find = [&](uint32_t bank, uint32_t program, const std::bitset<128>& keys) {
    bool found = false;
    for (uint32_t h = 0; h + 1 < tables[PHDR].count; ++h)
      if (U16(tables[PHDR].At(h) + 20) == program && U16(tables[PHDR].At(h) + 22) == bank) {
        presetkeys[h] |= keys;
        found = true;
      }
    return found;
  };
  for (const sfrequest_t& r : needs) {
    if (r.bank < 0 || r.bank > 0xFFFF || r.program < 0 || r.program > 127) continue;
    if (find(static_cast<uint32_t>(r.bank), static_cast<uint32_t>(r.program), r.keys)) continue;
    if (r.drum)
      find(SYSMIDI_DRUMBANK, 0, r.keys);
    else
      find(0, static_cast<uint32_t>(r.program), r.keys);
  }
  std::map<uint32_t, std::vector<uint32_t>> presetzones;
  std::map<uint32_t, std::bitset<128>> instrumentkeys;
  for (const auto& [h, keys] : presetkeys) presetzones[h] = KeptZones(presets, h, keys, instrumentkeys);
  std::map<uint32_t, std::vector<uint32_t>> instrumentzones;
  std::map<uint32_t, std::bitset<128>> samplekeys;
  for (const auto& [i, keys] : instrumentkeys) instrumentzones[i] = KeptZones(instruments, i, keys, samplekeys);
  // The most voices one note can start: on any key, one for each kept
  // instrument zone naming a sample under each kept preset zone, both
  // covering the key (velocity ranges left aside).
  int32_t notevoices = 0;
  for (const auto& [h, zones] : presetzones) {
    int32_t perkey[128] = {};
    for (uint32_t b : zones) {
      const zone_t pz = ZoneOf(presets, b);
      for (uint32_t i : pz.named) {
        const auto it = instrumentzones.find(i);
        if (it == instrumentzones.end()) continue;
        for (uint32_t z : it->second) {
          const zone_t iz = ZoneOf(instruments, z);
          if (iz.target < 0) continue;
          for (int32_t k = std::max(pz.low, iz.low); k <= std::min(pz.high, iz.high); ++k) ++perkey[k];
        }
      }
    }
    notevoices = std::max(notevoices, *std::max_element(perkey, perkey + 128));
  }
  // Every sample a kept generator names, and the ones they are linked with.
  std::set<uint32_t> samples;
  for (const auto& [i, zones] : instrumentzones)
    for (uint32_t b : zones)
      for (uint32_t g = U16(tables[IBAG].At(b)); g < U16(tables[IBAG].At(b + 1)); ++g)
        if (U16(tables[IGEN].At(g)) == GEN_SAMPLEID) samples.insert(U16(tables[IGEN].At(g) + 2));
  for (std::vector<uint32_t> work(samples.begin(), samples.end()); !work.empty();) {
    const uint32_t s = work.back();
    work.pop_back();
    const uint32_t link = U16(tables[SHDR].At(s) + 42);
    if (Linked(tables[SHDR].At(s)) && link + 1 < tables[SHDR].count && samples.insert(link).second) work.push_back(link);
  }

  // The new tables.
  std::map<uint32_t, uint32_t> newinstrument, newsample;
  for (const auto& [i, zones] : instrumentzones) newinstrument[i] = static_cast<uint32_t>(newinstrument.size());
  for (uint32_t s : samples) newsample[s] = static_cast<uint32_t>(newsample.size());
  std::vector<uint8_t> out[TABLES];
  for (const auto& [h, zones] : presetzones) {
    out[PHDR].insert(out[PHDR].end(), tables[PHDR].At(h), tables[PHDR].At(h) + 38);
    Put16(out[PHDR].data() + out[PHDR].size() - 38 + 24, static_cast<uint32_t>(out[PBAG].size() / 4));
    WriteZones(presets, zones, newinstrument, out[PBAG], out[PGEN], out[PMOD]);
  }
  for (const auto& [i, zones] : instrumentzones) {
    out[INST].insert(out[INST].end(), tables[INST].At(i), tables[INST].At(i) + 22);
    Put16(out[INST].data() + out[INST].size() - 22 + 20, static_cast<uint32_t>(out[IBAG].size() / 4));
    WriteZones(instruments, zones, newsample, out[IBAG], out[IGEN], out[IMOD]);
  }
  // Each sample's data moves whole, with every point of it: its start, end
  // and loop keep their places to one another and within the data.
  std::vector<sysmidifontpart_t> sampleparts;
  uint64_t placed = 0;
  for (uint32_t s : samples) {
    const uint8_t* header = tables[SHDR].At(s);
    if ((U16(header + 44) & SAMPLE_COMPRESSED) != 0) return fail("compressed samples are not reduced");
    const uint32_t points[4] = {U32(header + 20), U32(header + 24), U32(header + 28), U32(header + 32)};
    const uint32_t low = *std::min_element(points, points + 4);
    uint32_t high = *std::max_element(points, points + 4);
    if (high > samplecount) return fail("a sample lies outside the sample data");
    // With the points the format puts after each sample, which the
    // synthesizer reads past a sample's end; zeros where the data ends first.
    high += SAMPLE_GUARD;
    const uint32_t missing = high > samplecount ? high - samplecount : 0;
    const size_t to = out[SHDR].size();
    out[SHDR].insert(out[SHDR].end(), header, header + 46);
    for (int32_t k = 0; k < 4; ++k) Put32(out[SHDR].data() + to + 20 + 4 * k, static_cast<uint32_t>(points[k] - low + placed));
    // A partner that is not there stays one that is not there.
    const uint32_t link = U16(header + 42);
    if (Linked(header) && newsample.count(link) != 0)
      Put16(out[SHDR].data() + to + 42, newsample.at(link));
    else if (Linked(header) && link < samples.size())
      Put16(out[SHDR].data() + to + 42, 0xFFFF);
    if (high - missing > low)
      sampleparts.push_back({static_cast<int64_t>(high - missing - low) * 2, smplat + static_cast<int64_t>(low) * 2, true});
    if (missing > 0) sampleparts.push_back({static_cast<int64_t>(missing) * 2, -1, false});
    placed += high - low;
    if (placed > 0x7FFFFFFF) return fail("the reduced font is too large");
  }
  // The terminal records as in the file, their indices the new totals.
  auto terminal = [&](int32_t t) { out[t].insert(out[t].end(), tables[t].At(tables[t].count - 1), tables[t].At(tables[t].count - 1) + tablesizes[t]); };
  for (int32_t t = 0; t < TABLES; ++t) terminal(t);
  Put16(out[PHDR].data() + out[PHDR].size() - 38 + 24, static_cast<uint32_t>(out[PBAG].size() / 4 - 1));
  Put16(out[INST].data() + out[INST].size() - 22 + 20, static_cast<uint32_t>(out[IBAG].size() / 4 - 1));
  Put16(out[PBAG].data() + out[PBAG].size() - 4, static_cast<uint32_t>(out[PGEN].size() / 4 - 1));
  Put16(out[PBAG].data() + out[PBAG].size() - 2, static_cast<uint32_t>(out[PMOD].size() / 10 - 1));
  Put16(out[IBAG].data() + out[IBAG].size() - 4, static_cast<uint32_t>(out[IGEN].size() / 4 - 1));
  Put16(out[IBAG].data() + out[IBAG].size() - 2, static_cast<uint32_t>(out[IMOD].size() / 10 - 1));
  for (int32_t t = 0; t < TABLES; ++t)
    if (out[t].size() > 0xFFFF * static_cast<size_t>(tablesizes[t])) return fail("the reduced tables overflow");

  // The file: RIFF, the INFO list, the sample data list, the preset data list.
  const int64_t smplbytes = static_cast<int64_t>(placed) * 2;
  size_t pdtabytes = 4;
  for (int32_t t = 0; t < TABLES; ++t) pdtabytes += 8 + out[t].size();
  const int64_t riffsize = 4 + (12 + static_cast<int64_t>(info.size() + (info.size() & 1))) + (12 + 8 + smplbytes) + (8 + static_cast<int64_t>(pdtabytes));
  if (riffsize > 0xFFFFFFFFLL) return fail("the reduced font is too large");
  auto font = std::make_shared<sysmidifont_t>();
  font->source = source.name;
  font->notevoices = std::max(notevoices, 1);
  std::vector<uint8_t>& d = font->data;
  Append(d, "RIFF", static_cast<uint32_t>(riffsize));
  d.insert(d.end(), {'s', 'f', 'b', 'k'});
  Append(d, "LIST", static_cast<uint32_t>(4 + info.size()));
  d.insert(d.end(), {'I', 'N', 'F', 'O'});
  d.insert(d.end(), info.begin(), info.end());
  if ((info.size() & 1) != 0) d.push_back(0);
  Append(d, "LIST", static_cast<uint32_t>(4 + 8 + smplbytes));
  d.insert(d.end(), {'s', 'd', 't', 'a'});
  Append(d, "smpl", static_cast<uint32_t>(smplbytes));
  font->parts.push_back({static_cast<int64_t>(d.size()), 0, false});
  font->parts.insert(font->parts.end(), sampleparts.begin(), sampleparts.end());
  const size_t tail = d.size();
  Append(d, "LIST", static_cast<uint32_t>(pdtabytes));
  d.insert(d.end(), {'p', 'd', 't', 'a'});
  for (int32_t t = 0; t < TABLES; ++t) {
    Append(d, tableids[t], static_cast<uint32_t>(out[t].size()));
    d.insert(d.end(), out[t].begin(), out[t].end());
  }
  font->parts.push_back({static_cast<int64_t>(d.size() - tail), static_cast<int64_t>(tail), false});
  // Zero points after a sample the data cut short: one block of zeros.
  const size_t zeros = d.size();
  bool anyzeros = false;
  for (sysmidifontpart_t& part : font->parts)
    if (!part.fromfile && part.offset < 0) {
      part.offset = static_cast<int64_t>(zeros);
      anyzeros = true;
    }
  if (anyzeros) d.resize(zeros + SAMPLE_GUARD * 2, 0);
  return font;
}

std::vector<uint8_t> I_FontImageBytes(const sysmidifont_t& font, const sfsource_t& source) {
  std::vector<uint8_t> bytes;
  for (const sysmidifontpart_t& part : font.parts) {
    const size_t at = bytes.size();
    bytes.resize(at + static_cast<size_t>(part.length));
    if (part.fromfile) {
      if (!source.read || !source.read(part.offset, part.length, bytes.data() + at)) return {};
    } else {
      std::copy_n(font.data.data() + part.offset, part.length, bytes.data() + at);
    }
  }
  return bytes;
}

// ---- The player's side ----

namespace {

// What the synthesizer holds now: the needs its font was made for, or the
// whole file.
sfneeds_t loadedneeds;
bool loadedwhole = true;
bool fontfresh = true;           // nothing given to the synthesizer yet
std::string refusedfont;         // a file that would not reduce, reported once

}  // namespace

void I_ResetSongFont() {
  loadedneeds.clear();
  loadedwhole = true;
  fontfresh = true;
  refusedfont.clear();
}

void I_PrepareSongFont(TSysMidiStream* stream, const std::vector<uint32_t>& messages) {
  if (stream == nullptr) return;
  const std::string file = Sys_MidiFontFile();
  if (file.empty() || file == refusedfont) return;
  sysmidichannel_t start[16];
  if (Sys_MidiStreamChannels(stream, start) != MIDI_NOERROR) return;
  const sfneeds_t needs = I_SongFontNeeds(messages, start);
  if (!fontfresh && !loadedwhole && I_FontNeedsCovered(loadedneeds, needs)) return;
  std::string error;
  std::shared_ptr<sysmidifont_t> font = I_ReduceSoundFont(I_FileFontSource(file), needs, error);
  fontfresh = false;
  if (font == nullptr) {
    I_WarningFmt("%s\r\n", error);
    refusedfont = file;
    loadedwhole = true;
    Sys_MidiStreamSetFont(stream, nullptr);
    return;
  }
  loadedneeds = needs;
  loadedwhole = false;
  Sys_MidiStreamSetFont(stream, std::move(font));
}

}  // namespace quarn
