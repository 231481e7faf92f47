#include "racing/quarn_mapflats.h"

#include <cstring>

#include "base/m_crc32.h"
#include "base/mt_utils.h"

namespace quarn {

const uint8_t QB_ShadeBases[NUMSHADETABLES] = {0,   16,  48,  64,  80,  96,  112, 128, 144,
                                               192, 208, 24,  40,  56,  72,  88,  104, 120,
                                               136, 152, 200, 160, 168, 176, 184};

namespace {

// Source byte of every byte of a tile turned by rotation 0..3.
struct rotationtables_t {
  uint16_t source[4][MAPTILESIZE];
  rotationtables_t() {
    for (int32_t i = 0; i < 64; ++i)
      for (int32_t j = 0; j < 64; ++j) {
        const int32_t at = i * 64 + j;
        source[0][at] = static_cast<uint16_t>(at);
        source[1][at] = static_cast<uint16_t>((63 - j) * 64 + i);
        source[2][at] = static_cast<uint16_t>((63 - i) * 64 + 63 - j);
        source[3][at] = static_cast<uint16_t>(j * 64 + 63 - i);
      }
  }
};

const rotationtables_t& RotationTables() {
  // Built on first use; the tables hold nothing but index arithmetic.
  static const rotationtables_t tables;
  return tables;
}

struct shadetables_t {
  uint8_t map[NUMSHADETABLES][256];
  shadetables_t() {
    for (int32_t k = 0; k < NUMSHADETABLES; ++k)
      for (int32_t b = 0; b < 256; ++b) map[k][b] = QB_ShadeByte(k, static_cast<uint8_t>(b));
  }
};

const shadetables_t& ShadeTables() {
  static const shadetables_t tables;
  return tables;
}

int32_t TileNumber(const uint8_t* tilemap, int32_t cell) {
  const uint8_t* p = tilemap + TILEMAPTILES + 2 * cell;
  return static_cast<int16_t>(p[0] | (p[1] << 8));
}

struct renderjob_t {
  const uint8_t* tilemap;
  const uint8_t* tiles;
  int32_t tilecount;
  mapflatstyle_t style;
  uint8_t* flat;
};

// Cell rows first..last - 1: each cell's tile turned, shaded and written
// straight to its mirrored place.
void RenderCellRows(const renderjob_t& job, int32_t first, int32_t last) {
  static const uint8_t zerotile[MAPTILESIZE] = {};
  const rotationtables_t& rotations = RotationTables();
  const shadetables_t& shades = ShadeTables();
  for (int32_t cellrow = first; cellrow < last; ++cellrow) {
    for (int32_t cellcolumn = 0; cellcolumn < 64; ++cellcolumn) {
      const int32_t cell = cellrow * 64 + cellcolumn;
      const int32_t t = TileNumber(job.tilemap, cell);
      const uint8_t* tile = t >= 0 && t < job.tilecount ? job.tiles + static_cast<size_t>(t) * MAPTILESIZE : zerotile;
      const uint8_t attribute = job.tilemap[TILEMAPATTRIBUTES + cell];
      int32_t rotation;
      int32_t shade;
      if (job.style == mapflatstyle_t::kShaded) {
        rotation = attribute & 3;
        shade = attribute >> 2;
      } else {
        rotation = attribute <= 3 ? attribute : 0;
        shade = 0;
      }
      if (shade >= NUMSHADETABLES) shade = 0;
      const uint16_t* source = rotations.source[rotation];
      const uint8_t* map = shades.map[shade];
      // Tile column c, row r lands at flat row cellrow * 64 + r and, the row
      // being mirrored, at column 4095 - (cellcolumn * 64 + c).
      for (int32_t r = 0; r < 64; ++r) {
        uint8_t* out = job.flat + static_cast<size_t>(cellrow * 64 + r) * MAPFLATSIDE + (4095 - cellcolumn * 64);
        for (int32_t c = 0; c < 64; ++c) out[-c] = map[tile[source[c * 64 + r]]];
      }
    }
  }
}

int32_t RenderSlice(void* parameter) {
  const mtiterate_t* it = static_cast<const mtiterate_t*>(parameter);
  const renderjob_t& job = *static_cast<const renderjob_t*>(it->data);
  const int32_t first = 64 * it->index / it->count;
  const int32_t last = 64 * (it->index + 1) / it->count;
  RenderCellRows(job, first, last);
  return 0;
}

}  // namespace

void QB_RotateTile(uint8_t* tile, int32_t rotation) {
  if (rotation < 1 || rotation > 3) return;
  uint8_t copy[MAPTILESIZE];
  std::memcpy(copy, tile, MAPTILESIZE);
  const uint16_t* source = RotationTables().source[rotation];
  for (int32_t i = 0; i < MAPTILESIZE; ++i) tile[i] = copy[source[i]];
}

uint8_t QB_ShadeByte(int32_t k, uint8_t b) {
  if (k < 1 || k >= NUMSHADETABLES || b < 64 || b > 79) return b;
  return static_cast<uint8_t>(QB_ShadeBases[k] + (b - 64) / 2);
}

void QB_RenderTileMap(const uint8_t* tilemap, const uint8_t* tiles, int32_t tilessize, mapflatstyle_t style,
                      uint8_t* flat, bool split) {
  renderjob_t job{tilemap, tiles, tiles != nullptr && tilessize > 0 ? tilessize / MAPTILESIZE : 0, style, flat};
  if (split)
    MT_Iterate(RenderSlice, &job, 0);
  else
    RenderCellRows(job, 0, 64);
}

// ---------------------------------------------------------------------------
// TMapTexture
// ---------------------------------------------------------------------------

TMapTexture::TMapTexture() : tilemap_(TILEMAPSIZE, 0) {}

int32_t TMapTexture::Cell(int32_t x, int32_t y) const {
  if (x < 0 || x > 63 || y < 0 || y > 63) return -1;
  return y * 64 + 63 - x;
}

void TMapTexture::SetTile(int32_t x, int32_t y, int32_t tile) {
  const int32_t cell = Cell(x, y);
  if (cell < 0) return;
  tilemap_[TILEMAPTILES + 2 * cell] = static_cast<uint8_t>(tile);
  tilemap_[TILEMAPTILES + 2 * cell + 1] = static_cast<uint8_t>(tile >> 8);
}

int32_t TMapTexture::GetTile(int32_t x, int32_t y) const {
  const int32_t cell = Cell(x, y);
  return cell < 0 ? 0 : TileNumber(tilemap_.data(), cell);
}

void TMapTexture::SetRotation(int32_t x, int32_t y, int32_t rotation) {
  const int32_t cell = Cell(x, y);
  if (cell < 0) return;
  uint8_t& a = tilemap_[TILEMAPATTRIBUTES + cell];
  a = static_cast<uint8_t>((a & ~3) | (rotation & 3));
}

int32_t TMapTexture::GetRotation(int32_t x, int32_t y) const {
  const int32_t cell = Cell(x, y);
  return cell < 0 ? 0 : tilemap_[TILEMAPATTRIBUTES + cell] & 3;
}

void TMapTexture::SetShade(int32_t x, int32_t y, int32_t shade) {
  const int32_t cell = Cell(x, y);
  if (cell < 0) return;
  uint8_t& a = tilemap_[TILEMAPATTRIBUTES + cell];
  a = static_cast<uint8_t>((a & 3) | (shade << 2));
}

int32_t TMapTexture::GetShade(int32_t x, int32_t y) const {
  const int32_t cell = Cell(x, y);
  return cell < 0 ? 0 : tilemap_[TILEMAPATTRIBUTES + cell] >> 2;
}

void TMapTexture::Clear() { std::fill(tilemap_.begin(), tilemap_.end(), 0); }

void TMapTexture::LoadFromStream(TDStream& stream) {
  Clear();
  stream.Read(tilemap_.data(), TILEMAPSIZE);
}

void TMapTexture::LoadFromBuffer(const uint8_t* data, int32_t size) {
  Clear();
  if (data != nullptr && size > 0) std::memcpy(tilemap_.data(), data, static_cast<size_t>(IntMin(size, TILEMAPSIZE)));
}

void TMapTexture::RenderWithTiles(const uint8_t* tiles, int32_t tilessize, uint8_t* flat) const {
  QB_RenderTileMap(tilemap_.data(), tiles, tilessize, mapflatstyle_t::kShaded, flat, true);
}

// ---------------------------------------------------------------------------
// Cache files
// ---------------------------------------------------------------------------

std::string QB_MapFlatCacheName(const uint8_t* tilemap, const uint8_t* tiles, int32_t tilessize) {
  uint32_t crc = M_CRC32(0, tilemap, TILEMAPSIZE);
  if (tiles != nullptr && tilessize > 0) crc = M_CRC32(crc, tiles, static_cast<size_t>(tilessize));
  return "DATA\\WADS\\FLAT_" + M_Hex32Text(crc) + ".wad";
}

}  // namespace quarn
