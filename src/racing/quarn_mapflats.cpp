/*
 * Renders 64 x 64 cell tile maps into 4096 x 4096 flats of palette indexes, either at start-up
 * into cache WADs or on demand when a generated lump is read. Whole flats, parts, single pixels
 * and resolved cells all take their tile, turn and shade from CellSource, which is what keeps
 * their bytes equal. The turn and shade tables are built once and then only read, so worker
 * threads share them without locks. At start-up QB_CheckMapFlats gathers tile maps from lumps,
 * then from files, names each cache by a checksum, renders the caches that are not whole and
 * mounts them at the end.
 */
#include "racing/quarn_mapflats.h"

#include <cstring>
#include <optional>
#include <vector>

#include "base/i_system.h"
#include "base/m_crc32.h"
#include "base/mt_utils.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "platform/sys_files.h"

namespace quarn {

// The attribute byte of a cell stores the index into this table, so moving an entry changes the
// look of existing tile maps. Two neighbouring bytes share a shade: variant 1 takes 64..79 to
// 16..23, variant 11 takes them to 24..31.
const uint8_t QB_ShadeBases[NUMSHADETABLES] = {0,   16,  48,  64,  80,  96,  112, 128, 144,
                                               192, 208, 24,  40,  56,  72,  88,  104, 120,
                                               136, 152, 200, 160, 168, 176, 184};

namespace {

// Source byte of every byte of a tile turned by rotation 0..3; and the same
// for the cell's block as it lands in the flat, row by row and mirrored:
// entry r * 64 + k comes from tile column 63 - k, row r of the turned tile.
struct rotationtables_t {
  uint16_t source[4][MAPTILESIZE];
  uint16_t block[4][MAPTILESIZE];
  rotationtables_t() {
    for (int32_t i = 0; i < 64; ++i)
      for (int32_t j = 0; j < 64; ++j) {
        const int32_t at = i * 64 + j;
        source[0][at] = static_cast<uint16_t>(at);
        // Here i is the column and j the row of the turned tile, as tiles are stored column by
        // column. Byte 0 comes from byte 4032 under rotation 1, from 4095 under rotation 2 and
        // from 63 under rotation 3.
        source[1][at] = static_cast<uint16_t>((63 - j) * 64 + i);
        source[2][at] = static_cast<uint16_t>((63 - i) * 64 + 63 - j);
        source[3][at] = static_cast<uint16_t>(j * 64 + 63 - i);
      }
    // Must follow the loop above, whose entries it reads. One look-up then turns, mirrors and
    // changes from column order to row order: without rotation, entry 0 is byte 4032, which is
    // column 63, row 0.
    for (int32_t rotation = 0; rotation < 4; ++rotation)
      for (int32_t r = 0; r < 64; ++r)
        for (int32_t k = 0; k < 64; ++k) block[rotation][r * 64 + k] = source[rotation][(63 - k) * 64 + r];
  }
};

// A function-local static is initialised once even when several workers arrive together, so no
// set-up call is needed before rendering.
const rotationtables_t& RotationTables() {
  // Built on first use; the tables hold nothing but index arithmetic.
  static const rotationtables_t tables;
  return tables;
}

// QB_ShadeByte worked out for all 256 bytes of each variant, so the pixel loops do one load
// instead of range tests.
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

// Put together from bytes, low byte first, so neither alignment nor host byte order matters. The
// number is signed: FF FF gives -1, which CellSource treats as outside the tile set.
int32_t TileNumber(const uint8_t* tilemap, int32_t cell) {
  const uint8_t* p = tilemap + TILEMAPTILES + 2 * cell;
  return static_cast<int16_t>(p[0] | (p[1] << 8));
}

// Borrowed pointers that must stay valid for the whole rendering. The flat is null where the
// caller passes its own output or wants only the cell sources.
struct renderjob_t {
  const uint8_t* tilemap;
  const uint8_t* tiles;
  int32_t tilecount;
  mapflatstyle_t style;
  uint8_t* flat;
};

// The tile, rotation and shade table of a cell.
struct cellsource_t {
  const uint8_t* tile;
  const uint16_t* source;  // the rotation's block table
  const uint8_t* map;      // the shade table
};

cellsource_t CellSource(const renderjob_t& job, int32_t cell) {
  // Static because the returned pointer outlives the call. Its zeros stay zeros under every shade,
  // as shading changes only the bytes 64..79.
  static const uint8_t zerotile[MAPTILESIZE] = {};
  const int32_t t = TileNumber(job.tilemap, cell);
  const uint8_t* tile = t >= 0 && t < job.tilecount ? job.tiles + static_cast<size_t>(t) * MAPTILESIZE : zerotile;
  const uint8_t attribute = job.tilemap[TILEMAPATTRIBUTES + cell];
  int32_t rotation;
  int32_t shade;
  // Attribute 45 gives rotation 1 (45 & 3) and shade 11 (45 >> 2); byte 70 of the tile then
  // becomes 24 + 3 = 27.
  if (job.style == mapflatstyle_t::kShaded) {
    rotation = attribute & 3;
    shade = attribute >> 2;
  } else {
    // The whole byte is compared, not masked: attribute 5 means no turn here, while the shaded
    // style would read rotation 1 from it.
    rotation = attribute <= 3 ? attribute : 0;
    shade = 0;
  }
  // Six bits can hold up to 63 but there are 25 tables, so larger values fall back to the identity
  // table instead of reading past the end.
  if (shade >= NUMSHADETABLES) shade = 0;
  return {tile, RotationTables().block[rotation], ShadeTables().map[shade]};
}

// Cell rows first..last - 1: each cell's tile turned, shaded and written
// straight to its mirrored place; out is flat row first * 64.
void RenderCellRows(const renderjob_t& job, int32_t first, int32_t last, uint8_t* out) {
  for (int32_t cellrow = first; cellrow < last; ++cellrow) {
    for (int32_t cellcolumn = 0; cellcolumn < 64; ++cellcolumn) {
      const cellsource_t c = CellSource(job, cellrow * 64 + cellcolumn);
      // Tile column c, row r lands at flat row cellrow * 64 + r and, the row
      // being mirrored, at column 4095 - (cellcolumn * 64 + c).
      uint8_t block[MAPTILESIZE];
      for (int32_t i = 0; i < MAPTILESIZE; ++i) block[i] = c.map[c.tile[c.source[i]]];
      // The row offset counts from first because out holds just the rows asked for. Cell column 0
      // goes to flat column 4032 and cell column 63 to column 0.
      uint8_t* to = out + static_cast<size_t>((cellrow - first) * 64) * MAPFLATSIDE + (4032 - cellcolumn * 64);
      for (int32_t r = 0; r < 64; ++r) std::memcpy(to + static_cast<size_t>(r) * MAPFLATSIDE, block + r * 64, 64);
    }
  }
}

// For jobs whose flat is set: finds the place of the first row in the whole flat.
void RenderCellRows(const renderjob_t& job, int32_t first, int32_t last) {
  RenderCellRows(job, first, last, job.flat + static_cast<size_t>(first * 64) * MAPFLATSIDE);
}

int32_t RenderSlice(void* parameter) {
  const mtiterate_t* it = static_cast<const mtiterate_t*>(parameter);
  const renderjob_t& job = *static_cast<const renderjob_t*>(it->data);
  // Multiplying before dividing makes neighbouring slices meet without gap or overlap: three
  // slices get cell rows 0..20, 21..41 and 42..63. No two slices write the same bytes, so they
  // need no lock. With more than 64 slices some are empty.
  const int32_t first = 64 * it->index / it->count;
  const int32_t last = 64 * (it->index + 1) / it->count;
  RenderCellRows(job, first, last);
  return 0;
}

}  // namespace

void QB_RotateTile(uint8_t* tile, int32_t rotation) {
  if (rotation < 1 || rotation > 3) return;
  // The turn permutes the bytes in place, so they are read from a copy; otherwise early writes
  // would destroy bytes still needed.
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
  // Only whole tiles count: 10000 bytes give 2 tiles and the rest is not read. A null tile set
  // gives 0 tiles, so all cells draw zeros. The job lives on this stack frame, so the slices must
  // be finished before MT_Iterate returns.
  renderjob_t job{tilemap, tiles, tiles != nullptr && tilessize > 0 ? tilessize / MAPTILESIZE : 0, style, flat};
  if (split)
    MT_Iterate(RenderSlice, &job, 0);
  else
    RenderCellRows(job, 0, 64);
}

uint8_t QB_TileMapPixel(const uint8_t* tilemap, const uint8_t* tiles, int32_t tilessize, mapflatstyle_t style,
                        int32_t row, int32_t column) {
  const renderjob_t job{tilemap, tiles, tiles != nullptr && tilessize > 0 ? tilessize / MAPTILESIZE : 0, style,
                        nullptr};
  // The cell column is mirrored here, while the mirroring inside the cell is already in the block
  // table. Row 70, column 130 is cell 64 + 63 - 2 = 125, entry 6 * 64 + 2 = 386.
  const cellsource_t c = CellSource(job, (row / 64) * 64 + 63 - column / 64);
  return c.map[c.tile[c.source[(row % 64) * 64 + column % 64]]];
}

void QB_ResolveTileMapCells(const uint8_t* tilemap, const uint8_t* tiles, int32_t tilessize, mapflatstyle_t style,
                            mapflatcell_t* cells) {
  const renderjob_t job{tilemap, tiles, tiles != nullptr && tilessize > 0 ? tilessize / MAPTILESIZE : 0, style,
                        nullptr};
  for (int32_t cell = 0; cell < TILEMAPCELLS; ++cell) {
    // The results point into the tile set and the static tables, not into the tile map, which may
    // go once this loop is done.
    const cellsource_t c = CellSource(job, cell);
    cells[cell] = {c.tile, c.source, c.map};
  }
}

namespace {

// The source whose generator this thread ran last (the look-up's answer).
thread_local const mapflatsource_t* lastsource = nullptr;

}  // namespace

// The returned function owns a share of the source, so the tile map and tile set live as long as
// the generator does.
TLumpGenerator QB_MapFlatGenerator(std::shared_ptr<const mapflatsource_t> source) {
  return [source = std::move(source)](uint8_t* out, int32_t offset, int32_t count) {
    // Leaves a trace for QB_MapFlatSourceOfLump, which has no other way from a lump number to its
    // source. The pointer owns nothing and may be used only right after the read.
    lastsource = source.get();
    // Every byte asked for is rendered: the buffer needs no clearing. A
    // part (the ground texture's bands) costs only itself.
    const uint8_t* tilemap = source->tilemap->data();
    const uint8_t* tiles = source->tiles->data();
    const int32_t tilessize = static_cast<int32_t>(source->tiles->size());
    // Only a request for the whole flat is shared out, and only when the pool is ready; both
    // branches give the same bytes.
    if (offset == 0 && count == MAPFLATSIZE)
      QB_RenderTileMap(tilemap, tiles, tilessize, source->style, out, MT_Ready());
    else
      QB_RenderTileMapPart(tilemap, tiles, tilessize, source->style, out, offset, count);
  };
}

std::shared_ptr<const mapflatsource_t> QB_MapFlatSourceOfLump(int32_t lump) {
  if (!W_LumpIsGenerated(lump) || W_LumpLength(lump) != MAPFLATSIZE) return nullptr;
  // Cleared first, or a source left by an earlier read would be taken for this lump's when its
  // generator is of another kind.
  lastsource = nullptr;
  uint8_t b;
  // A single byte takes the one-pixel path of the generator, so the probe is cheap. It relies on
  // the generator running on the calling thread, since lastsource is kept per thread.
  W_ReadLumpPart(lump, 0, 1, &b);
  // The lump's generator holds its source: it is alive here.
  const mapflatsource_t* source = lastsource;
  lastsource = nullptr;
  // Turns the bare pointer into shared ownership, so the caller may keep the source even after the
  // lump is gone. This needs a source already held by a shared_ptr, as the generator's is.
  return source != nullptr ? source->shared_from_this() : nullptr;
}

void QB_RenderTileMapPart(const uint8_t* tilemap, const uint8_t* tiles, int32_t tilessize, mapflatstyle_t style,
                          uint8_t* out, int32_t offset, int32_t count) {
  if (count <= 0 || offset < 0 || offset >= MAPFLATSIZE) return;
  // Compared with the room left rather than by adding offset and count, which could overflow.
  count = IntMin(count, MAPFLATSIZE - offset);
  // Without this shortcut one byte would cost a whole cell row of 262144 bytes.
  if (count == 1) {
    *out = QB_TileMapPixel(tilemap, tiles, tilessize, style, offset / MAPFLATSIDE, offset % MAPFLATSIDE);
    return;
  }
  const renderjob_t job{tilemap, tiles, tiles != nullptr && tilessize > 0 ? tilessize / MAPTILESIZE : 0, style,
                        nullptr};
  constexpr int32_t cellrowbytes = 64 * MAPFLATSIDE;
  std::vector<uint8_t> scratch;
  // Goes cell row by cell row. Offset 4096 with count 262144 takes 258048 bytes from cell row 0,
  // then 4096 bytes from cell row 1, both by way of scratch.
  for (int32_t at = offset, end = offset + count; at < end;) {
    const int32_t cellrow = at / cellrowbytes;
    const int32_t start = cellrow * cellrowbytes;
    const int32_t part = IntMin(end, start + cellrowbytes) - at;
    uint8_t* to = out + (at - offset);
    // A complete cell row is rendered straight into the output, saving the copy.
    if (at == start && part == cellrowbytes) {
      RenderCellRows(job, cellrow, cellrow + 1, to);
    } else {
      // A cell row in part: rendered aside, the part copied.
      scratch.resize(cellrowbytes);
      RenderCellRows(job, cellrow, cellrow + 1, scratch.data());
      std::memcpy(to, scratch.data() + (at - start), static_cast<size_t>(part));
    }
    at += part;
  }
}

// ---------------------------------------------------------------------------
// TMapTexture
// ---------------------------------------------------------------------------

TMapTexture::TMapTexture() : tilemap_(TILEMAPSIZE, 0) {}

// Undoes the mirroring of the renderer, so x counts from the left of the finished flat: (0, 0) is
// cell 63. The -1 for a place outside is what the accessors test before touching the map.
int32_t TMapTexture::Cell(int32_t x, int32_t y) const {
  if (x < 0 || x > 63 || y < 0 || y > 63) return -1;
  return y * 64 + 63 - x;
}

void TMapTexture::SetTile(int32_t x, int32_t y, int32_t tile) {
  const int32_t cell = Cell(x, y);
  if (cell < 0) return;
  // Keeps the low 16 bits, low byte first, as TileNumber reads them: tile 300 is stored as 44, 1.
  // Numbers outside -32768..32767 do not read back unchanged.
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
  // Replaces the two low bits and keeps the shade above them; rotation 5 is stored as 1.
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
  // Keeps the rotation bits. The shade is cut to six bits, so 64 is stored as 0.
  a = static_cast<uint8_t>((a & 3) | (shade << 2));
}

int32_t TMapTexture::GetShade(int32_t x, int32_t y) const {
  const int32_t cell = Cell(x, y);
  return cell < 0 ? 0 : tilemap_[TILEMAPATTRIBUTES + cell] >> 2;
}

// A cleared map is not a blank picture: each cell then names tile 0, unturned and unshaded.
void TMapTexture::Clear() { std::fill(tilemap_.begin(), tilemap_.end(), 0); }

void TMapTexture::LoadFromStream(TDStream& stream) {
  Clear();
  stream.Read(tilemap_.data(), TILEMAPSIZE);
}

void TMapTexture::LoadFromBuffer(const uint8_t* data, int32_t size) {
  // Clearing first means a short, empty or null buffer leaves zeros rather than remains of the
  // earlier map. Bytes past TILEMAPSIZE are ignored.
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
  // The checksum covers the inputs alone, including the 4 unused bytes of the tile map. A change
  // to the rendering code or to QB_ShadeBases keeps the name, so caches already on disk go on
  // being used.
  uint32_t crc = M_CRC32(0, tilemap, TILEMAPSIZE);
  if (tiles != nullptr && tilessize > 0) crc = M_CRC32(crc, tiles, static_cast<size_t>(tilessize));
  return "DATA\\WADS\\FLAT_" + M_Hex32Text(crc) + ".wad";
}

// ---------------------------------------------------------------------------
// Flats from the lumps, cache files and the start-up check
// ---------------------------------------------------------------------------

namespace {

// The tile set lump's bytes, handed back to the cache by the destructor.
class TTileSetLump {
 public:
  // With required, a missing GRAFSDAT or GRAFSPAL is fatal.
  explicit TTileSetLump(bool required) {
    const int32_t lump = required ? W_GetNumForName("GRAFSDAT") : W_CheckNumForName("GRAFSDAT");
    const int32_t palette = required ? W_GetNumForName("GRAFSPAL") : W_CheckNumForName("GRAFSPAL");
    // Leaves null bytes and size 0, which the renderers take as a set without tiles.
    if (lump < 0) return;
    size_ = W_LumpLength(lump);
    // The static tag keeps the zone from purging the block while its pointer is in use; after the
    // destructor has changed the tag, Bytes() must no longer be used.
    bytes_ = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZT_STATIC));
    if (palette >= 0) Z_ChangeTag(W_CacheLumpNum(palette, ZT_STATIC), ZT_CACHE);
  }
  ~TTileSetLump() {
    if (bytes_ != nullptr) Z_ChangeTag(const_cast<uint8_t*>(bytes_), ZT_CACHE);
  }
  // A copy would release the same block a second time, while the other object still reads it.
  TTileSetLump(const TTileSetLump&) = delete;
  TTileSetLump& operator=(const TTileSetLump&) = delete;

  const uint8_t* Bytes() const { return bytes_; }
  int32_t Size() const { return size_; }

 private:
  const uint8_t* bytes_ = nullptr;
  int32_t size_ = 0;
};

// Each byte is widened to unsigned before the shift, as a top byte of 128 or more would otherwise
// reach the sign bit of an int.
uint32_t WadInt32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Renders the tile map into its cache file unless a whole cache is there.
void MakeCache(const uint8_t* tilemap, const std::string& flatname, const std::string& filename) {
  // Rendering needs GRAFSDAT and GRAFSPAL and is fatal without them; with a whole cache in place
  // that step is not reached.
  if (QB_IsMapFlatCache(filename, flatname)) return;
  TMapTexture map;
  map.LoadFromBuffer(tilemap, TILEMAPSIZE);
  if (!map.SaveFlat(flatname, filename))
    I_WarningFmt("QB_CheckMapFlats(): could not write %s\r\n", filename);
}

}  // namespace

void TMapTexture::Render(uint8_t* flat) const {
  // Held to the end of the function, so the tile set stays in memory while the slices read it.
  const TTileSetLump tiles(true);
  RenderWithTiles(tiles.Bytes(), tiles.Size(), flat);
}

std::vector<uint8_t> QB_MapFlatCacheWad(const std::string& flatname, const uint8_t* flat) {
  TWadWriter wad;
  wad.AddSeparator("F_START");
  wad.AddData(flatname, flat, MAPFLATSIZE);
  wad.AddSeparator("F_END");
  // Gives the flat its world size; a flat that is not in the size table counts as 64 units wide.
  wad.AddString("FLATSIZE", flatname + "=" + IntToText(MAPFLATWORLDSIZE) + "\r\n");
  TDMemoryStream stream;
  stream.SetSize(12 + 4 * 16 + MAPFLATSIZE + 32);
  stream.Seek(0, sFromBeginning);
  wad.SaveToStream(stream);
  // Copies up to the position and not the stream size, so the spare room reserved above stays out
  // of the file.
  return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Position());
}

bool TMapTexture::SaveFlat(const std::string& flatname, const std::string& filename) const {
  std::vector<uint8_t> flat(MAPFLATSIZE);
  Render(flat.data());
  const std::vector<uint8_t> wad = QB_MapFlatCacheWad(flatname, flat.data());
  // Written under a temporary name and renamed: an interrupted run leaves no
  // half cache behind.
  return Sys_WriteFileAtomic(filename, wad.data(), static_cast<int64_t>(wad.size()));
}

bool QB_IsMapFlatCache(const std::string& filename, const std::string& flatname) {
  TFile file(filename, fOpenRead);
  if (!file.IsOpen()) return false;
  const int64_t size = file.Size();
  uint8_t header[12];
  if (size < 12 || file.Read(header, 12) != 12 || std::memcmp(header, "PWAD", 4) != 0) return false;
  const uint32_t count = WadInt32(header + 4);
  const uint32_t directory = WadInt32(header + 8);
  // The limit of 1024 entries keeps a damaged header from asking for a huge buffer, and the 64-bit
  // sum cannot wrap as a 32-bit one could.
  if (count > 1024 || directory > size || static_cast<int64_t>(directory) + 16 * static_cast<int64_t>(count) > size)
    return false;
  std::vector<uint8_t> entries(16 * static_cast<size_t>(count));
  file.Seek(static_cast<int32_t>(directory), sFromBeginning);
  if (count > 0 && file.Read(entries.data(), static_cast<int32_t>(entries.size())) != static_cast<int32_t>(entries.size()))
    return false;
  int32_t start = -1, end = -1, flat = -1, sizes = -1;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = entries.data() + 16 * static_cast<size_t>(i);
    const uint32_t position = WadInt32(e);
    const uint32_t length = WadInt32(e + 4);
    // The first test makes sure that the subtraction in the second is not negative.
    if (position > size || length > size - position) return false;
    std::string name;
    // A name of full length has no closing zero, as with FLATSIZE itself, so the loop also stops
    // at 8.
    for (int32_t k = 0; k < 8 && e[8 + k] != 0; ++k) name.push_back(static_cast<char>(e[8 + k]));
    name = UpperCaseAscii(name);
    const int32_t index = static_cast<int32_t>(i);
    if (name == "F_START" && start < 0) start = index;
    if (name == "F_END" && start >= 0 && end < 0) end = index;
    // An entry of the right name but another length is passed over, so a cut flat counts as
    // missing.
    if (name == UpperCaseAscii(flatname) && length == static_cast<uint32_t>(MAPFLATSIZE)) flat = index;
    if (name == "FLATSIZE") sizes = index;
  }
  // Positions not found are -1 and fail these tests. The usual file gives 0, 1, 2 and 3; FLATSIZE
  // may stand anywhere, but the flat must lie between the markers.
  return start >= 0 && flat > start && end > flat && sizes >= 0;
}

void QB_CheckMapFlats() {
  MakeFolderPath("DATA");
  MakeFolderPath("DATA\\WADS");
  TDStringList wanted;
  for (int32_t episode = 1; episode <= 4; ++episode)
    for (int32_t map = 1; map <= 9; ++map) wanted.Add(FormatText("E%dM%d_DAT", episode, map));
  // The tile set is cached only when there is a tile map to render: a run
  // without add-on tracks never holds it.
  std::optional<TTileSetLump> tileset;
  // The first call loads the tile set and later calls return the same object. A missing set is
  // allowed here: the checksum then covers the tile map alone.
  const auto tiles = [&tileset]() -> const TTileSetLump& {
    if (!tileset) tileset.emplace(false);
    return *tileset;
  };
  TDStringList mount;
  // E1M1_DAT becomes E1M1FLAT.
  const auto flatname = [](const std::string& name) { return name.substr(0, 4) + "FLAT"; };
  // The last loaded tile map lump of each name counts.
  for (int32_t lump = W_NumLumps() - 1; lump >= 1; --lump) {
    const std::string name = UpperCaseAscii(char8tostring(W_GetNameForNum(lump)));
    const int32_t index = wanted.IndexOf(name);
    // A lump of the wrong size leaves its name in the list, so an earlier lump or a file can still
    // supply the map.
    if (index < 0 || W_LumpLength(lump) != TILEMAPSIZE) continue;
    // Taking the name out makes the walk skip earlier lumps of that name and leaves the second
    // loop just the names still open.
    wanted.Delete(index);
    // Kept static until its cache is made, because loading the tile set and rendering use memory
    // in between and could purge it.
    const uint8_t* tilemap = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZT_STATIC));
    const std::string file = QB_MapFlatCacheName(tilemap, tiles().Bytes(), tiles().Size());
    mount.Add(file);
    MakeCache(tilemap, flatname(name), file);
    Z_ChangeTag(const_cast<uint8_t*>(tilemap), ZT_CACHE);
  }
  // Then the tile map files of the names no lump gave.
  for (int32_t i = 0; i < wanted.Count(); ++i) {
    std::string name = wanted.Get(i);
    // E1M1_DAT becomes E1M1.DAT in this copy; the list keeps the lump form, from which the flat
    // name is made below.
    name[4] = '.';
    TPakStream stream(name, pmFileName, nullptr, std::string());
    if (!stream.Opened() || stream.Size() != TILEMAPSIZE) continue;
    std::vector<uint8_t> tilemap(TILEMAPSIZE);
    if (stream.Read(tilemap.data(), TILEMAPSIZE) != TILEMAPSIZE) continue;
    const std::string file = QB_MapFlatCacheName(tilemap.data(), tiles().Bytes(), tiles().Size());
    mount.Add(file);
    MakeCache(tilemap.data(), flatname(wanted.Get(i)), file);
  }
  // Mounting waits until both searches are over, so the walk by lump number above never runs over
  // a directory that is changing.
  for (int32_t i = 0; i < mount.Count(); ++i) W_RuntimeLoad(mount.Get(i), false);
}

}  // namespace quarn
