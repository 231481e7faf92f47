/*
 * Builds the 256-entry colour tables used for drawing from WAD lumps, with identity mappings where
 * a lump is missing or short. R_InitCustomColormaps collects the lumps between C_START and C_END,
 * brings each to at least 32 rows, and has R_ColormapTintAndFog reduce its first row to a tint and
 * a fog density. That reduction asks for 32768 nearest colours per map, which is why it uses a
 * sorted search. Records are reached by number, and pointers to them last only until the next init
 * or shutdown.
 */
#include "opengl/r_colormaps.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/w_wad.h"
#include "opengl/r_data.h"
#include "video/v_video.h"

namespace quarn {

alignas(256) uint8_t translationtables[NUMPLAYERTRANSLATIONS][256];
uint8_t colorrangetranslations[NUMCOLORRANGES][256];
std::vector<customcolormap_t> customcolormaps;
int32_t numcustomcolormaps = 0;
// Stays 0 until custom colormaps are found, because only then is the palette read.
uint8_t blackindex = 0;
int32_t precalc4bytes[256];
int32_t precalc2bytes[256];

namespace {

void Identity(uint8_t* table) {
  for (int32_t i = 0; i < 256; i++) table[i] = static_cast<uint8_t>(i);
}

// The first palette of PLAYPAL as 0xRRGGBB; fatal when there is no PLAYPAL,
// black for the entries a short lump lacks.
void ReadPalette(uint32_t* out) {
  const int32_t lump = W_GetNumForName("PLAYPAL");
  const int32_t length = W_LumpLength(lump);
  // At least 768 bytes, so entries missing from a short lump stay zero, and large enough for the
  // whole of a longer one.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max(length, 768)), 0);
  if (length > 0) W_ReadLump(lump, bytes.data());
  for (int32_t i = 0; i < 256; i++)
    out[i] = (static_cast<uint32_t>(bytes[i * 3]) << 16) | (static_cast<uint32_t>(bytes[i * 3 + 1]) << 8) |
             bytes[i * 3 + 2];
}

}  // namespace

void R_InitTranslationsTables() {
  for (int32_t t = 0; t < NUMPLAYERTRANSLATIONS; t++) {
    Identity(translationtables[t]);
    // Moves indices 112 to 127 to another run of 16 and keeps the position within it: index 117
    // becomes 0x65 in table 0, 0x45 in table 1 and 0x25 in table 2.
    const int32_t base = 0x60 - 0x20 * t;
    for (int32_t i = 112; i < 128; i++) translationtables[t][i] = static_cast<uint8_t>(base + (i & 15));
  }
  const int32_t start = W_CheckNumForName("CR_START");
  if (start < 0) {
    PrintText("\r\n");
    I_Warning("Colormap extensions not found, using default translations\r\n");
    for (auto& table : colorrangetranslations) Identity(table);
    return;
  }
  // A range lump that is missing or short leaves identity for what it lacks.
  for (int32_t k = 0; k < NUMCOLORRANGES; k++) {
    uint8_t* table = colorrangetranslations[k];
    Identity(table);
    // Range lumps are found by their order after the marker, not by name, so range 0 is the lump
    // right behind CR_START.
    const int32_t lump = start + 1 + k;
    if (lump >= W_NumLumps()) continue;
    const int32_t length = W_LumpLength(lump);
    if (length <= 0) continue;
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    W_ReadLump(lump, bytes.data());
    // The buffer takes the whole lump first, since the read is not limited to 256 bytes; anything
    // beyond that is dropped here.
    std::memcpy(table, bytes.data(), static_cast<size_t>(std::min(length, 256)));
  }
}

uint8_t R_NearestBlackIndex(const uint32_t* palette) {
  // The search starts at index 1, so the result can replace index 0 in the colormaps.
  return static_cast<uint8_t>(V_FindNearestColor(palette, 0, 1, 255));
}

namespace {

// The nearest of 256 colours for many queries, answering as
// `V_FindNearestColor` over 0 .. 255 does (the lowest index of the least
// distance): the colours, each kept once at its first index, sorted by red,
// are searched outward from the query's red, and a side ends once its red
// difference alone exceeds the best distance.
class TNearestColour {
 public:
  explicit TNearestColour(const uint32_t* colours) {
    for (int32_t i = 0; i < 256; i++) {
      bool seen = false;
      // Repeated colours are left out; the first index wins a tie anyway, and fewer entries make
      // each query shorter.
      for (const Entry& e : entries_) seen = seen || e.colour == colours[i];
      if (!seen) entries_.push_back({colours[i], i, static_cast<int32_t>((colours[i] >> 16) & 0xFF)});
    }
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.red < b.red; });
  }

  uint32_t Find(int32_t r, int32_t g, int32_t b) const {
    const auto start = std::lower_bound(entries_.begin(), entries_.end(), r,
                                        [](const Entry& e, int32_t red) { return e.red < red; });
    int32_t bestdistance = INT32_MAX;
    int32_t bestindex = 256;
    uint32_t best = 0;
    const auto consider = [&](const Entry& e) {
      const int32_t dr = e.red - r;
      const int32_t dg = static_cast<int32_t>((e.colour >> 8) & 0xFF) - g;
      const int32_t db = static_cast<int32_t>(e.colour & 0xFF) - b;
      const int32_t distance = dr * dr + dg * dg + db * db;
      if (distance < bestdistance || (distance == bestdistance && e.index < bestindex)) {
        bestdistance = distance;
        bestindex = e.index;
        best = e.colour;
      }
    };
    for (auto it = start; it != entries_.end(); ++it) {
      const int32_t dr = it->red - r;
      // Stops only when red alone is strictly worse, since an entry at equal distance may still
      // win by its lower index.
      if (dr * dr > bestdistance) break;
      consider(*it);
    }
    for (auto it = start; it != entries_.begin();) {
      // Steps back before reading, as the upward loop has already dealt with the entry at start.
      --it;
      const int32_t dr = it->red - r;
      if (dr * dr > bestdistance) break;
      consider(*it);
    }
    return best;
  }

 private:
  struct Entry {
    uint32_t colour;
    int32_t index;
    int32_t red;
  };
  std::vector<Entry> entries_;
};

}  // namespace

void R_ColormapTintAndFog(const uint32_t* colors, float& red, float& green, float& blue, float& fog) {
  const TNearestColour nearest(colors);
  double sum[3] = {0, 0, 0};
  for (int32_t r = 0; r < 32; r++)
    for (int32_t g = 0; g < 32; g++)
      for (int32_t b = 0; b < 32; b++) {
        // Samples each channel at 0, 8, up to 248. The sums gather output over input, so an input
        // of 64 mapped to 128 adds 2; an input of 0 divides by 1 instead.
        const int32_t source[3] = {r * 8, g * 8, b * 8};
        const uint32_t mapped = nearest.Find(source[0], source[1], source[2]) & 0xFFFFFF;
        const int32_t m[3] = {static_cast<int32_t>((mapped >> 16) & 0xFF), static_cast<int32_t>((mapped >> 8) & 0xFF),
                              static_cast<int32_t>(mapped & 0xFF)};
        for (int32_t c = 0; c < 3; c++)
          if (m[c] != 0) sum[c] += static_cast<double>(m[c]) / (source[c] == 0 ? 1 : source[c]);
      }
  for (double& s : sum) s /= 32768.0;
  const double total = sum[0] + sum[1] + sum[2];
  // A map that turns practically everything black has no tint to normalise, and dividing by its
  // total would be meaningless.
  if (total < 0.0001) {
    red = green = blue = 0;
    fog = 6.0f;
    return;
  }
  double f = 5.0;
  for (double& s : sum) {
    // Turns the averages into shares that add up to 1. The three additions to f then total (3 - 1)
    // * 2 = 4, so fog comes out at 9 apart from rounding, for equal shares as well as for a single
    // pure channel.
    s /= total;
    if (s < 1) {
      f += (1 - s) * 2;
    } else {
      s = 1;
    }
  }
  red = static_cast<float>(sum[0]);
  green = static_cast<float>(sum[1]);
  blue = static_cast<float>(sum[2]);
  fog = static_cast<float>(f);
}

void R_InitCustomColormaps() {
  customcolormaps.clear();
  customcolormapnames.clear();
  numcustomcolormaps = 0;
  std::vector<int32_t> list;
  bool inside = false;
  const int32_t numlumps = W_NumLumps();
  for (int32_t lump = 0; lump < numlumps; lump++) {
    const std::string name = UpperCaseAscii(char8tostring(W_GetNameForNum(lump)));
    if (name == "C_START") {
      inside = true;
    } else if (name == "C_END") {
      inside = false;
    } else if (inside) {
      // A later lump replaces an earlier one of the same name and takes its place at the end of
      // the list, which shifts the numbers of the maps between them.
      std::erase_if(list, [&](int32_t earlier) {
        return UpperCaseAscii(char8tostring(W_GetNameForNum(earlier))) == name;
      });
      list.push_back(lump);
    }
  }
  // Without custom colormaps PLAYPAL is not needed, so its absence is not fatal here.
  if (list.empty()) return;

  uint32_t palette[256];
  ReadPalette(palette);
  blackindex = R_NearestBlackIndex(palette);

  customcolormaps.resize(list.size());
  for (size_t i = 0; i < list.size(); i++) {
    customcolormap_t& map = customcolormaps[i];
    map.lump = list[i];
    map.name = UpperCaseAscii(char8tostring(W_GetNameForNum(map.lump)));
    const int32_t length = W_LumpLength(map.lump);
    // Only whole rows count: 700 bytes give 2 rows, the other 188 bytes are ignored, and row 1 is
    // then repeated through row 31.
    map.rows = length / 256;
    if (map.rows == 0) {
      // No row to copy from: identity rows, index 0 standing as black.
      I_WarningFmt("R_InitCustomColormaps(): Colormap %s is shorter than 256 bytes\r\n", map.name);
      map.data.resize(32 * 256);
      for (int32_t row = 0; row < 32; row++) Identity(&map.data[static_cast<size_t>(row) * 256]);
    } else {
      std::vector<uint8_t> bytes(static_cast<size_t>(length));
      W_ReadLump(map.lump, bytes.data());
      map.data.assign(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(map.rows) * 256);
      if (map.rows < 32) {
        map.data.resize(32 * 256);
        for (int32_t row = map.rows; row < 32; row++)
          std::memcpy(&map.data[static_cast<size_t>(row) * 256], &map.data[static_cast<size_t>(map.rows - 1) * 256],
                      256);
      }
    }
    // Raised only now, because the filling above needs the number of rows the lump really had.
    map.rows = std::max(map.rows, 32);
    // No table may map to index 0. This comes before the colours are taken, so they already show
    // the replacement.
    for (uint8_t& b : map.data)
      if (b == 0) b = blackindex;
    for (int32_t c = 0; c < 256; c++) map.colors[c] = palette[map.data[static_cast<size_t>(c)]];
    R_ColormapTintAndFog(map.colors, map.red, map.green, map.blue, map.fogdensity);
    customcolormapnames.push_back(map.name);
  }
  // Set once the data vectors have their final size, since growing one could move its bytes and
  // leave table dangling.
  for (auto& map : customcolormaps) map.table = map.data.data();
  numcustomcolormaps = static_cast<int32_t>(customcolormaps.size());
}

void R_ShutDownCustomColormaps() {
  customcolormaps.clear();
  customcolormapnames.clear();
  numcustomcolormaps = 0;
}

customcolormap_t* R_CustomColormapByNumber(int32_t n) {
  if (n < 0 || n >= numcustomcolormaps) return nullptr;
  return &customcolormaps[static_cast<size_t>(n)];
}

void R_InitPrecalc() {
  for (int32_t i = 0; i < 256; i++) {
    // Repeats the byte through the word: 0x12 becomes 0x12121212. The product is unsigned because
    // values from 0x80 up reach the sign bit; 0xFF ends as -1.
    precalc4bytes[i] = static_cast<int32_t>(static_cast<uint32_t>(i) * 0x01010101u);
    precalc2bytes[i] = i * 0x0101;
  }
}

void R_ShutDownPrecalc() {}

}  // namespace quarn
