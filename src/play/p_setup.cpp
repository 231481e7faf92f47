/*
 * Turns the lumps of one map into the level's records and starts the level on them. P_LoadLevel
 * drives it: it frees the last level, settles where the nodes come from, then runs the loaders in
 * order of dependence, since each one checks its indexes against counts set by earlier ones and
 * stores pointers into their arrays. Lines are then grouped by sector, slopes are set up, and
 * things and specials spawn last. The records live in global arrays in level memory. A reference
 * that cannot be met mostly ends in I_Error, while a bad blockmap is rebuilt and bad GL nodes give
 * way to another source.
 */
#include "play/p_setup.h"

#include "play/p_inter.h"
#include "play/p_levelinfo.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/d_datafiles.h"
#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/m_argv.h"
#include "base/m_defs.h"
#include "base/m_rnd.h"
#include "base/m_mapword.h"
#include "base/mt_utils.h"
#include "base/w_wad.h"
#include "base/z_zone.h"
#include "definitions/info.h"
#include "play/d_player.h"
#include "play/g_game.h"
#include "play/p_fixes.h"
#include "play/p_glnodes.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_slopes.h"
#include "play/p_spec.h"
#include "play/p_switch.h"
#include "play/p_tick.h"
#include "play/p_udmf.h"
#include "play/p_services.h"

namespace quarn {


int32_t glnodesversion = 0;
std::string levelmapname;
int32_t totalkills = 0;
int32_t totalitems = 0;
int32_t totalsecrets = 0;
bool precachelevel = true;

// Records point straight into these arrays (a line at its vertexes, a side at its sector, a seg at
// its line), so an array must not be moved or resized once a later loader has run.
int32_t numvertexes = 0;
vertex_t* vertexes = nullptr;
int32_t numsectors = 0;
sector_t* sectors = nullptr;
int32_t numsides = 0;
side_t* sides = nullptr;
int32_t numlines = 0;
line_t* lines = nullptr;
int32_t numsegs = 0;
seg_t* segs = nullptr;
int32_t numsubsectors = 0;
subsector_t* subsectors = nullptr;
int32_t numnodes = 0;
node_t* nodes = nullptr;
// The whole blockmap with its four header words. blockmap below points just past them, at the cell
// offsets, but the offsets themselves count from the start of blockmaplump.
int32_t* blockmaplump = nullptr;
int32_t blockmaplength = 0;
int32_t* blockmap = nullptr;
fixed_t bmaporgx = 0;
fixed_t bmaporgy = 0;
int32_t bmapwidth = 0;
int32_t bmapheight = 0;
blockthings_t* blockthings = nullptr;
// Null when the map's lump is empty, so test it or rejectlength before reading.
uint8_t* rejectmatrix = nullptr;
int32_t rejectlength = 0;

namespace {

// Offsets in the lump are 16 bits wide and 0xFFFF is read as the end mark, so 0xFFFE is the last
// word a cell can name. A longer lump is not used.
constexpr int32_t MAXBLOCKMAPWORDS = 0xFFFF;

// The bytes are joined low byte first, whatever the host's byte order or the pointer's alignment.
// The bytes FF FF give -1 here and 65535 from U16.
int16_t S16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

std::string LumpNameOf(int32_t lump) {
  // P_LoadGLBSP hands -1 down to FinishSeg because it has no classic lump to name, so an error
  // message must cope with such a number.
  if (lump < 0 || lump >= W_NumLumps()) return "?";
  return char8tostring(W_GetNameForNum(lump));
}

// An 8-character name field up to its first NUL.
std::string Name8(const uint8_t* p) {
  // A name that fills all eight characters has no NUL, so the bound has to be tested before the
  // byte.
  size_t n = 0;
  while (n < 8 && p[n] != 0) n++;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// Gives zeroed memory that lasts until the level's tag is freed. No constructor runs, so T must be
// usable as plain zero bytes. The loaders lean on the zeroes: a seg without a line keeps null
// pointers, and a sector's linecount starts at 0. A count of 0 still allocates one element.
template <class T>
T* LevelArray(int32_t count) {
  const size_t bytes = sizeof(T) * static_cast<size_t>(count > 0 ? count : 1);
  void* block = Z_Malloc(static_cast<int32_t>(bytes), ZT_LEVEL, nullptr);
  std::memset(block, 0, bytes);
  return static_cast<T*>(block);
}

// A map whose records name what is not there is refused.
[[noreturn]] void BadRecord(int32_t lump, int32_t record, const std::string& what) {
  I_Error("P_LoadLevel(): map %s, lump %s, record %d: %s", levelmapname, LumpNameOf(lump), record, what);
}

int16_t FlatNum(const std::string& name) {
  return static_cast<int16_t>(P_Renderer.R_FlatNumForName(name));
}

// A name that is no texture may name a custom colour map, kept as the
// complement of its number until the lines are grouped.
int16_t SideTexture(const std::string& name) {
  const int32_t texture = P_Renderer.R_SafeTextureNumForName(name);
  // Texture 0 stands for a name that was not found or is blank, and a name starting with "-" asks
  // for no texture, so neither of the latter is looked up as a colour map.
  if (texture == 0 && !name.empty() && name[0] != '-') {
    const int32_t colormap = P_Renderer.R_CustomColormapForName(name);
    // The complement of a number from 0 up is negative, which keeps it apart from texture numbers:
    // colour map 0 is stored as -1 and 5 as -6. P_GroupLines turns it back with the same operator.
    if (colormap >= 0) return static_cast<int16_t>(~colormap);
  }
  return static_cast<int16_t>(texture);
}

// The zero tests come first, so FixedDiv gets a divisor other than 0 and a line of no length
// counts as vertical. With dx 2 and dy -1 the quotient is negative, giving ST_NEGATIVE.
uint8_t SlopeTypeOf(fixed_t dx, fixed_t dy) {
  if (dx == 0) return ST_VERTICAL;
  if (dy == 0) return ST_HORIZONTAL;
  return FixedDiv(dy, dx) > 0 ? ST_POSITIVE : ST_NEGATIVE;
}

// Links a seg to its line, side and sectors. Lines and sides must be loaded, linenum must be in
// range and side must be 0 or 1, because all three are used as indexes at once. The lump number
// only serves the error message.
void FinishSeg(seg_t& seg, int32_t segnum, int32_t linenum, int32_t side, int32_t lump, const char* routine) {
  line_t* line = &lines[linenum];
  seg.linedef = line;
  if (line->sidenum[side] < 0) BadRecord(lump, segnum, FormatText("side %d of line %d does not exist", side, linenum));
  seg.sidedef = &sides[line->sidenum[side]];
  seg.frontsector = seg.sidedef->sector;
  seg.backsector = nullptr;
  if (line->flags & ML_TWOSIDED) {
    // side ^ 1 is the opposite side: 0 gives 1 and 1 gives 0.
    const int32_t other = line->sidenum[side ^ 1];
    if (other == -1) {
      I_WarningFmt("%s(): Line %d is marked with ML_TWOSIDED flag without backsector\r\n", routine, linenum);
      // The flag is cleared on the shared line, not on the seg, so other segs of the same line
      // neither warn again nor expect a back sector.
      line->flags = static_cast<int16_t>(line->flags & ~ML_TWOSIDED);
    } else {
      seg.backsector = sides[other].sector;
    }
  }
}

// The result is in map units, not fixed point: ends 3 units apart in x and 4 in y give 5.0.
float SegLength(const seg_t& seg) {
  const double dx = (seg.v2->x - seg.v1->x) / 65536.0, dy = (seg.v2->y - seg.v1->y) / 65536.0;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

// The blockmap lump's cell lists all lie inside it and end there.
bool BlockMapFits(const std::vector<int32_t>& words) {
  // The product is taken in 64 bits, and the 4 added to it stands for the header words before the
  // cell offsets.
  const int64_t cells = static_cast<int64_t>(words[2]) * words[3];
  if (words[2] <= 0 || words[3] <= 0 || cells + 4 > static_cast<int64_t>(words.size())) return false;
  // Whether a list end (-1) lies at or after each word, found in one pass
  // from the back: cells may share one long list.
  std::vector<uint8_t> ended(words.size() + 1, 0);
  // The extra last element stays 0, so words after the final -1 count as having no end. For the
  // tail 7, -1, 9 the marks are 1, 1, 0, and a cell pointing at the 9 is refused.
  for (size_t at = words.size(); at-- > 0;) ended[at] = words[at] == -1 || ended[at + 1];
  for (int64_t i = 0; i < cells; i++) {
    const int32_t offset = words[static_cast<size_t>(4 + i)];
    // Offsets count from the start of the lump, so one below 4 would point into the header.
    if (offset < 4 || offset >= static_cast<int32_t>(words.size())) return false;
    if (!ended[static_cast<size_t>(offset)]) return false;
  }
  return true;
}

// Both ways of getting a blockmap, loading and building, end here. The words are copied into level
// memory and the caller keeps its vector. They must hold a full header with positive sizes,
// because the cell count for blockthings comes from it.
void SetBlockMap(const std::vector<int32_t>& words) {
  blockmaplength = static_cast<int32_t>(words.size());
  blockmaplump = static_cast<int32_t*>(Z_Malloc(blockmaplength * 4, ZT_LEVEL, nullptr));
  std::memcpy(blockmaplump, words.data(), words.size() * 4);
  blockmap = blockmaplump + 4;
  bmaporgx = words[0] << FRACBITS;
  bmaporgy = words[1] << FRACBITS;
  bmapwidth = words[2];
  bmapheight = words[3];
  blockthings = LevelArray<blockthings_t>(bmapwidth * bmapheight);
  blockthingreach = 0;
  P_ClearCellLines();
}

}  // namespace

std::string P_EpisodeMapName(int32_t episode, int32_t map) { return FormatText("E%dM%d", episode, map); }

// Map vertexes come first and GL vertexes follow, so the indexes used by the classic lumps hold
// with or without GL data. Map coordinates are 16-bit whole units, while GL ones are 32-bit fixed
// point and are taken without a shift.
void P_LoadVertexes(int32_t lump, int32_t gllump) {
  const std::vector<uint8_t> data = W_LumpBytes(lump);
  const int32_t mapcount = static_cast<int32_t>(data.size() / 4);
  std::vector<uint8_t> gl;
  int32_t glcount = 0;
  if (glnodesversion >= 2 && gllump >= 0) {
    gl = W_LumpBytes(gllump);
    // Four bytes of header come before records of 8 bytes: a lump of 20 bytes holds (20 - 4) / 8 =
    // 2 vertexes. A lump too short for the header counts as empty.
    glcount = gl.size() >= 4 ? static_cast<int32_t>((gl.size() - 4) / 8) : 0;
  }
  numvertexes = mapcount + glcount;
  vertexes = LevelArray<vertex_t>(numvertexes);
  for (int32_t i = 0; i < mapcount; i++) {
    vertexes[i].x = S16(&data[i * 4]) << FRACBITS;
    vertexes[i].y = S16(&data[i * 4 + 2]) << FRACBITS;
  }
  for (int32_t i = 0; i < glcount; i++) {
    const uint8_t* p = &gl[4 + i * 8];
    // The top byte is made unsigned before the shift, since shifting it by 24 as an int could run
    // into the sign bit.
    vertexes[mapcount + i].x = static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
    vertexes[mapcount + i].y = static_cast<int32_t>(p[4] | p[5] << 8 | p[6] << 16 | static_cast<uint32_t>(p[7]) << 24);
  }
}

void P_LoadSectors(int32_t lump) {
  const std::vector<uint8_t> data = W_LumpBytes(lump);
  // The division drops an incomplete record at the end of the lump, as it does in the other
  // loaders.
  numsectors = static_cast<int32_t>(data.size() / 26);
  sectors = LevelArray<sector_t>(numsectors);
  for (int32_t i = 0; i < numsectors; i++) {
    const uint8_t* p = &data[i * 26];
    sector_t& s = sectors[i];
    s.floorheight = S16(p) << FRACBITS;
    s.ceilingheight = S16(p + 2) << FRACBITS;
    s.floorpic = FlatNum(Name8(p + 4));
    s.ceilingpic = FlatNum(Name8(p + 12));
    s.lightlevel = S16(p + 20);
    s.special = S16(p + 22);
    s.tag = S16(p + 24);
    // The zeroed memory is no good for these links: 0 is a real sector, line or colour map number,
    // so "none" has to be written as -1.
    s.prevsec = -1;
    s.nextsec = -1;
    s.heightsec = s.floorlightsec = s.ceilinglightsec = -1;
    s.topmap = s.midmap = s.bottommap = -1;
    s.index = i;
    s.midsec = s.midline = -1;
    s.gravity = FRACUNIT;
    s.floorlightlevel = s.ceilinglightlevel = s.lightlevel;
  }
}

// Sectors must be loaded first, as each side keeps a pointer to its own. Texture fields may come
// out negative here, holding colour maps, and are not fit to index textures until P_GroupLines has
// run.
void P_LoadSideDefs(int32_t lump) {
  const std::vector<uint8_t> data = W_LumpBytes(lump);
  numsides = static_cast<int32_t>(data.size() / 30);
  sides = LevelArray<side_t>(numsides);
  for (int32_t i = 0; i < numsides; i++) {
    const uint8_t* p = &data[i * 30];
    side_t& s = sides[i];
    s.textureoffset = S16(p) << FRACBITS;
    s.rowoffset = S16(p + 2) << FRACBITS;
    s.toptexture = SideTexture(Name8(p + 4));
    s.bottomtexture = SideTexture(Name8(p + 12));
    s.midtexture = SideTexture(Name8(p + 20));
    const int32_t sector = U16(p + 28);
    if (sector >= numsectors) BadRecord(lump, i, FormatText("sector %d of %d", sector, numsectors));
    s.sector = &sectors[sector];
  }
}

// Needs the vertexes and the sides. A bad vertex number is fatal, but a bad side number is
// patched, so afterwards sidenum[0] is an index into sides and sidenum[1] is below numsides.
void P_LoadLineDefs(int32_t lump) {
  const std::vector<uint8_t> data = W_LumpBytes(lump);
  numlines = static_cast<int32_t>(data.size() / 14);
  lines = LevelArray<line_t>(numlines);
  for (int32_t i = 0; i < numlines; i++) {
    const uint8_t* p = &data[i * 14];
    line_t& l = lines[i];
    const int32_t v1 = U16(p), v2 = U16(p + 2);
    if (v1 >= numvertexes || v2 >= numvertexes)
      BadRecord(lump, i, FormatText("vertex %d or %d of %d", v1, v2, numvertexes));
    l.flags = S16(p + 4);
    l.special = S16(p + 6);
    l.tag = S16(p + 8);
    l.v1 = &vertexes[v1];
    l.v2 = &vertexes[v2];
    l.dx = l.v2->x - l.v1->x;
    l.dy = l.v2->y - l.v1->y;
    l.slopetype = SlopeTypeOf(l.dx, l.dy);
    l.bbox[BOXLEFT] = l.v1->x < l.v2->x ? l.v1->x : l.v2->x;
    l.bbox[BOXRIGHT] = l.v1->x < l.v2->x ? l.v2->x : l.v1->x;
    l.bbox[BOXBOTTOM] = l.v1->y < l.v2->y ? l.v1->y : l.v2->y;
    l.bbox[BOXTOP] = l.v1->y < l.v2->y ? l.v2->y : l.v1->y;
    int32_t front = MapWordIndex(U16(p + 10));
    int32_t back = MapWordIndex(U16(p + 12));
    if (front < 0 || front >= numsides) {
      I_WarningIfDevparm("P_LoadLineDefs(): Line %d does has invalid front sidedef %d\r\n", i, front);
      // Side 0 can stand in for a bad front side only if the map has at least one side.
      if (numsides == 0) BadRecord(lump, i, "front side with no sides in the map");
      front = 0;
    }
    if (back >= numsides) {
      I_WarningIfDevparm("P_LoadLineDefs(): Line %d does has invalid back sidedef %d\r\n", i, back);
      // -1 is the value FinishSeg tests for, so the line is then handled as one without a back
      // side.
      back = -1;
    }
    l.sidenum[0] = front;
    l.sidenum[1] = back;
    l.frontsector = sides[front].sector;
    l.backsector = back >= 0 ? sides[back].sector : nullptr;
  }
}

// Files each line under the 128-unit cells it crosses, then lays the lists out in the form the
// lump has. The grid spans the box around the vertexes, in whole map units. Vertexes and lines
// must be loaded.
void P_CreateBlockMap() {
  int32_t minx = INT32_MAX, miny = INT32_MAX, maxx = INT32_MIN, maxy = INT32_MIN;
  for (int32_t i = 0; i < numvertexes; i++) {
    const int32_t x = vertexes[i].x >> FRACBITS, y = vertexes[i].y >> FRACBITS;
    if (x < minx) minx = x;
    if (x > maxx) maxx = x;
    if (y < miny) miny = y;
    if (y > maxy) maxy = y;
  }
  if (numvertexes == 0) minx = miny = maxx = maxy = 0;
  // Adding 128 before the shift leaves room for a point on the far edge. A width of 256 gives 384
  // >> 7 = 3 columns, and the point at 256 falls in column 2.
  const int32_t columns = (maxx - minx + 128) >> 7;
  const int32_t rows = (maxy - miny + 128) >> 7;
  const int32_t cells = columns * rows;
  std::vector<std::vector<int32_t>> lists(static_cast<size_t>(cells));
  // The last line filed in each cell. Lines are handled in rising order, so comparing with this
  // one number is enough to keep a line from entering a cell twice.
  std::vector<int32_t> lastline(static_cast<size_t>(cells), -1);
  int32_t current = 0;
  auto add = [&](int32_t column, int32_t row) {
    if (column < 0 || row < 0 || column >= columns || row >= rows) return;
    const size_t cell = static_cast<size_t>(row) * columns + column;
    if (lastline[cell] == current) return;
    lastline[cell] = current;
    lists[cell].push_back(current);
  };
  for (current = 0; current < numlines; current++) {
    const line_t& l = lines[current];
    const int32_t x1 = l.v1->x >> FRACBITS, y1 = l.v1->y >> FRACBITS;
    const int32_t x2 = l.v2->x >> FRACBITS, y2 = l.v2->y >> FRACBITS;
    const int32_t dx = x2 - x1, dy = y2 - y1;
    const bool vert = dx == 0, horiz = dy == 0;
    // The xor is negative just when one delta is negative and the other is not, which tells
    // falling lines from rising ones without a division.
    const bool spos = (dx ^ dy) > 0, sneg = (dx ^ dy) < 0;
    const int32_t xmin = x1 < x2 ? x1 : x2, xmax = x1 < x2 ? x2 : x1;
    const int32_t ymin = y1 < y2 ? y1 : y2, ymax = y1 < y2 ? y2 : y1;
    add((x1 - minx) >> 7, (y1 - miny) >> 7);
    add((x2 - minx) >> 7, (y2 - miny) >> 7);
    if (!vert) {
      // Finds where the line meets the left edge of each column and files it on both sides of that
      // edge. With the grid at 0,0 and a line from 0,0 to 256,64, k = 1 gives x = 128 and y = 32,
      // so cells 1 and 0 of row 0 get the line.
      for (int32_t k = 0; k < columns; k++) {
        const int32_t x = minx + 128 * k;
        // The product is widened because two 16-bit spans multiplied can pass 32 bits. dx cannot
        // be 0 here, as vertical lines skip this loop.
        const int32_t y = y1 + static_cast<int32_t>(static_cast<int64_t>(x - x1) * dy / dx);
        const int32_t row = (y - miny) >> 7;
        if (row < 0 || row > rows - 1 || x < xmin || x > xmax) continue;
        add(k, row);
        // Away from a row boundary only the cell to the left is added. On a boundary the line goes
        // through a cell corner, and its direction decides which neighbours it touches. The tests
        // against xmin and ymin keep out cells that lie before the line's lower end.
        if (((y - miny) & 127) != 0) {
          if (k > 0 && x > xmin) add(k - 1, row);
        } else if (sneg) {
          if (row > 0 && y > ymin) add(k, row - 1);
          if (k > 0 && x > xmin) add(k - 1, row);
        } else if (spos) {
          if (row > 0 && k > 0 && x > xmin) add(k - 1, row - 1);
        } else if (horiz) {
          if (k > 0 && x > xmin) add(k - 1, row);
        }
      }
    }
    if (!horiz) {
      // The same walk for the bottom edge of each row, with x and y changing places. Horizontal
      // lines skip it, which keeps dy from being 0 in the division.
      for (int32_t k = 0; k < rows; k++) {
        const int32_t y = miny + 128 * k;
        const int32_t x = x1 + static_cast<int32_t>(static_cast<int64_t>(y - y1) * dx / dy);
        const int32_t column = (x - minx) >> 7;
        if (column < 0 || column > columns - 1 || y < ymin || y > ymax) continue;
        add(column, k);
        if (((x - minx) & 127) != 0) {
          if (k > 0 && y > ymin) add(column, k - 1);
        } else if (sneg) {
          if (k > 0 && y > ymin) add(column, k - 1);
          if (column > 0 && x > xmin) add(column - 1, k);
        } else if (vert) {
          if (k > 0 && y > ymin) add(column, k - 1);
        } else if (spos) {
          if (column > 0 && k > 0 && y > ymin) add(column - 1, k - 1);
        }
      }
    }
  }
  std::vector<int32_t> words = {minx, miny, columns, rows};
  words.resize(4 + static_cast<size_t>(cells));
  for (int32_t c = 0; c < cells; c++) {
    words[4 + static_cast<size_t>(c)] = static_cast<int32_t>(words.size());
    words.push_back(0);
    const std::vector<int32_t>& list = lists[static_cast<size_t>(c)];
    for (auto it = list.rbegin(); it != list.rend(); ++it) words.push_back(*it);
    words.push_back(-1);
  }
  SetBlockMap(words);
}

void P_LoadBlockMap(int32_t lump) {
  const std::vector<uint8_t> data = W_LumpBytes(lump);
  const int32_t count = static_cast<int32_t>(data.size() / 2);
  // The map is built instead of read when the parameter asks for it, when the lump cannot hold a
  // header, or when it is too long for its own offsets.
  if (M_ParamIndex("-blockmap") > 0 || count < 4 || count > MAXBLOCKMAPWORDS) {
    P_CreateBlockMap();
    return;
  }
  std::vector<int32_t> words(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; i++) {
    const uint16_t w = U16(&data[i * 2]);
    if (i < 4) words[i] = static_cast<int16_t>(w);
    else words[i] = w == 0xFFFF ? -1 : w;
  }
  if (!BlockMapFits(words)) {
    I_WarningFmt("P_LoadBlockMap(): map %s: the blockmap's lists lie outside its lump; building it\r\n",
                 levelmapname);
    P_CreateBlockMap();
    return;
  }
  SetBlockMap(words);
}

// Segs must be loaded first, because the range is checked against numsegs. First seg 10 with a
// count of 4 needs at least 14 segs. An empty subsector is refused too, as it would have no seg to
// take its sector from.
void P_LoadSubsectors(int32_t lump) {
  const std::vector<uint8_t> data = W_LumpBytes(lump);
  numsubsectors = static_cast<int32_t>(data.size() / 4);
  subsectors = LevelArray<subsector_t>(numsubsectors);
  for (int32_t i = 0; i < numsubsectors; i++) {
    subsectors[i].numsegs = U16(&data[i * 4]);
    subsectors[i].firstseg = U16(&data[i * 4 + 2]);
    if (subsectors[i].numsegs == 0 ||
        static_cast<int64_t>(subsectors[i].firstseg) + subsectors[i].numsegs > numsegs)
      BadRecord(lump, i, FormatText("segs %d..%d of %d", subsectors[i].firstseg,
                                    subsectors[i].firstseg + subsectors[i].numsegs - 1, numsegs));
  }
}

// Subsectors must be loaded first, because leaf children are checked against their count. A child
// may name a node further on in the lump, so the shape of the tree is only tested once all nodes
// are read.
void P_LoadNodes(int32_t lump) {
  const std::vector<uint8_t> data = W_LumpBytes(lump);
  numnodes = static_cast<int32_t>(data.size() / 28);
  nodes = LevelArray<node_t>(numnodes);
  for (int32_t i = 0; i < numnodes; i++) {
    const uint8_t* p = &data[i * 28];
    node_t& n = nodes[i];
    n.x = S16(p) << FRACBITS;
    n.y = S16(p + 2) << FRACBITS;
    n.dx = S16(p + 4) << FRACBITS;
    n.dy = S16(p + 6) << FRACBITS;
    for (int32_t j = 0; j < 2; j++)
      for (int32_t k = 0; k < 4; k++) n.bbox[j][k] = S16(p + 8 + j * 8 + k * 2) << FRACBITS;
    for (int32_t j = 0; j < 2; j++) {
      const uint16_t child = U16(p + 24 + j * 2);
      if (child & 0x8000) {
        // The top bit of the 16-bit child marks a subsector and is swapped for the wider
        // NF_SUBSECTOR flag: 0x8005 becomes 5 with that flag set.
        n.children[j] = static_cast<int32_t>((child & 0x7FFFu) | NF_SUBSECTOR);
        if ((child & 0x7FFF) >= numsubsectors) BadRecord(lump, i, FormatText("subsector %d", child & 0x7FFF));
      } else {
        n.children[j] = child;
        if (child >= numnodes) BadRecord(lump, i, FormatText("node %d", child));
      }
    }
  }
  // Every walk down the tree (finding a point's subsector, drawing) must end.
  std::vector<std::array<int32_t, 2>> children(static_cast<size_t>(numnodes));
  for (int32_t i = 0; i < numnodes; i++) children[static_cast<size_t>(i)] = {nodes[i].children[0], nodes[i].children[1]};
  std::string error;
  if (!GL_CheckNodeTree(children, numsubsectors, error))
    I_Error("P_LoadLevel(): map %s, lump %s: the nodes are no tree (%s)", levelmapname, LumpNameOf(lump), error);
}

void P_LoadSegs(int32_t lump) {
  const std::vector<uint8_t> data = W_LumpBytes(lump);
  numsegs = static_cast<int32_t>(data.size() / 12);
  segs = LevelArray<seg_t>(numsegs);
  for (int32_t i = 0; i < numsegs; i++) {
    const uint8_t* p = &data[i * 12];
    seg_t& s = segs[i];
    const int32_t v1 = U16(p), v2 = U16(p + 2), line = U16(p + 6), side = U16(p + 8);
    if (v1 >= numvertexes || v2 >= numvertexes) BadRecord(lump, i, FormatText("vertex %d or %d", v1, v2));
    if (line >= numlines) BadRecord(lump, i, FormatText("line %d of %d", line, numlines));
    // FinishSeg uses the side to index the line's pair of side numbers, so anything above 1 has to
    // stop here.
    if (side > 1) BadRecord(lump, i, FormatText("side %d", side));
    s.v1 = &vertexes[v1];
    s.v2 = &vertexes[v2];
    // The 16-bit angle becomes the upper half of the 32-bit one: 0x4000, a quarter turn, becomes
    // 0x40000000.
    s.angle = static_cast<angle_t>(static_cast<uint32_t>(U16(p + 4)) << 16);
    s.offset = S16(p + 10) << FRACBITS;
    FinishSeg(s, i, line, side, lump, "P_LoadSegs");
    s.length = SegLength(s);
    s.index = i;
  }
}

// Builds vertexes (map then GL), subsectors, nodes and segs from GL data.
void P_LoadGLData(const gldata_t& gl, int32_t maplump) {
  // Only the vertexes are filled here, with the map's own read from its vertex lump. P_LoadGLBSP
  // adds the rest later, since its segs point at lines and sides, which themselves need the
  // vertexes.
  const std::vector<uint8_t> data = W_LumpBytes(maplump + 4);
  const int32_t mapcount = static_cast<int32_t>(data.size() / 4);
  numvertexes = mapcount + static_cast<int32_t>(gl.vertexes.size());
  vertexes = LevelArray<vertex_t>(numvertexes);
  for (int32_t i = 0; i < mapcount; i++) {
    vertexes[i].x = S16(&data[i * 4]) << FRACBITS;
    vertexes[i].y = S16(&data[i * 4 + 2]) << FRACBITS;
  }
  for (size_t i = 0; i < gl.vertexes.size(); i++) {
    vertexes[mapcount + i].x = gl.vertexes[i].x;
    vertexes[mapcount + i].y = gl.vertexes[i].y;
  }
}

// Copies the parsed GL data into level records, so the source can be released afterwards. Its
// indexes are used as they come and must already be valid for the loaded vertexes and lines.
void P_LoadGLBSP(const gldata_t& gl, const char* routine) {
  numsubsectors = static_cast<int32_t>(gl.subsectors.size());
  subsectors = LevelArray<subsector_t>(numsubsectors);
  for (int32_t i = 0; i < numsubsectors; i++) {
    subsectors[i].numsegs = gl.subsectors[i].count;
    subsectors[i].firstseg = gl.subsectors[i].first;
  }
  numnodes = static_cast<int32_t>(gl.nodes.size());
  nodes = LevelArray<node_t>(numnodes);
  for (int32_t i = 0; i < numnodes; i++) {
    const glnode_t& g = gl.nodes[i];
    node_t& n = nodes[i];
    n.x = g.x << FRACBITS;
    n.y = g.y << FRACBITS;
    n.dx = g.dx << FRACBITS;
    n.dy = g.dy << FRACBITS;
    for (int32_t j = 0; j < 2; j++)
      for (int32_t k = 0; k < 4; k++) n.bbox[j][k] = g.bbox[j][k] << FRACBITS;
    n.children[0] = g.children[0];
    n.children[1] = g.children[1];
  }
  numsegs = static_cast<int32_t>(gl.segs.size());
  segs = LevelArray<seg_t>(numsegs);
  for (int32_t i = 0; i < numsegs; i++) {
    const glseg_t& g = gl.segs[i];
    seg_t& s = segs[i];
    s.v1 = &vertexes[g.v1];
    s.v2 = &vertexes[g.v2];
    s.index = i;
    // This line number marks a seg that lies on no line. It keeps null line, side and sector
    // pointers and a zero length, and later passes skip it by miniseg or by its null sidedef.
    if (g.line == 0xFFFF) {
      s.miniseg = 1;
      continue;
    }
    s.angle = P_Renderer.R_PointToAngle2(s.v1->x, s.v1->y, s.v2->x, s.v2->y);
    const line_t& line = lines[g.line];
    // The offset runs from the end of the line where the seg's side begins. On a line from 0,0 to
    // 100,0, a seg of side 1 starting at 60,0 is measured from v2 and gets 40.
    const vertex_t* from = g.side == 0 ? line.v1 : line.v2;
    const double dx = (s.v1->x - from->x) / 65536.0, dy = (s.v1->y - from->y) / 65536.0;
    s.offset = DoubleToFixed(std::sqrt(dx * dx + dy * dy));
    FinishSeg(s, i, g.line, g.side, -1, routine);
    s.length = SegLength(s);
  }
}

// Spawns in two passes. Slope things come first and are evaluated together, so that the other
// things spawn into a level whose slopes are already set.
void P_LoadThings(int32_t lump) {
  const std::vector<uint8_t> data = W_LumpBytes(lump);
  const int32_t count = static_cast<int32_t>(data.size() / 10);
  std::vector<mapthing_t> things(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; i++) {
    const uint8_t* p = &data[i * 10];
    things[i] = {S16(p), S16(p + 2), S16(p + 4), U16(p + 6), S16(p + 8)};
  }
  auto isslopething = [](uint16_t type) { return type >= 1150 && type <= 1157; };
  std::vector<mobj_t*> slopethings;
  for (const mapthing_t& t : things) {
    if (!isslopething(t.type)) continue;
    mobj_t* mobj = P_SpawnMapThing(t);
    if (mobj != nullptr) slopethings.push_back(mobj);
  }
  P_EvaluateSlopeThings(slopethings.data(), static_cast<int32_t>(slopethings.size()));
  for (const mapthing_t& t : things) {
    // Slope things were spawned by the first pass and would otherwise appear twice.
    if (isslopething(t.type) || t.type == 32000 || t.type == 512) continue;
    if (t.type == 241 && racemode == 2) continue;
    P_SpawnMapThing(t);
  }
}

void P_GroupLines() {
  for (int32_t i = 0; i < numsubsectors; i++) {
    subsector_t& sub = subsectors[i];
    sub.sector = nullptr;
    for (int32_t j = 0; j < sub.numsegs; j++) {
      const seg_t& seg = segs[sub.firstseg + j];
      // The first seg with a side decides the sector, as segs lying on no line have none. A
      // subsector made only of such segs cannot be placed and is fatal.
      if (seg.sidedef != nullptr) {
        sub.sector = seg.sidedef->sector;
        break;
      }
    }
    if (sub.sector == nullptr) I_Error("P_GroupLines(): Subsector %d is not part of a sector", i);
  }
  // Lines are counted per sector first, so that one buffer can hold all the sector lists. A line
  // with two different sectors counts twice, one with the same sector on both sides once.
  int32_t total = 0;
  for (int32_t i = 0; i < numlines; i++) {
    line_t& l = lines[i];
    if (l.frontsector == nullptr) {
      if (l.backsector == nullptr) I_WarningFmt("P_GroupLines(): Line %d is missing frontsector & backsector\r\n", i);
      else I_WarningFmt("P_GroupLines(): Line %d is missing frontsector\r\n", i);
    } else {
      l.frontsector->linecount++;
      total++;
    }
    if (l.backsector != nullptr && l.backsector != l.frontsector) {
      l.backsector->linecount++;
      total++;
    }
    if (l.special == 260) {
      if (l.tag == 0) {
        l.renderflags |= LRF_TRANSLUCENT;
      } else {
        // A tagged line passes the flag to every line with its tag, itself included. An untagged
        // one marks only itself, as tag 0 would match all untagged lines.
        for (int32_t j = 0; j < numlines; j++)
          if (lines[j].tag == l.tag) lines[j].renderflags |= LRF_TRANSLUCENT;
      }
    }
  }
  line_t** buffer = LevelArray<line_t*>(total);
  for (int32_t s = 0; s < numsectors; s++) {
    sector_t& sec = sectors[s];
    int32_t box[4];
    M_BoxClear(box);
    // Each sector gets the next stretch of the shared buffer. The count check after the loop
    // guards the layout: a mismatch would mean that the stretches and the buffer size no longer
    // agree.
    sec.lines = buffer;
    int32_t filled = 0;
    for (int32_t i = 0; i < numlines; i++) {
      line_t& l = lines[i];
      if (l.frontsector == &sec || l.backsector == &sec) {
        *buffer++ = &l;
        filled++;
        M_BoxAddPoint(box, l.v1->x, l.v1->y);
        M_BoxAddPoint(box, l.v2->x, l.v2->y);
      }
    }
    if (filled != sec.linecount) I_Error("P_GroupLines(): miscounted");
    // The sum is taken in 64 bits, since two edges at 20000 units already add up to more than a
    // 32-bit fixed value can hold.
    sec.soundorg.x = static_cast<fixed_t>((static_cast<int64_t>(box[BOXRIGHT]) + box[BOXLEFT]) / 2);
    sec.soundorg.y = static_cast<fixed_t>((static_cast<int64_t>(box[BOXTOP]) + box[BOXBOTTOM]) / 2);
    // The box is widened by 32 units, turned into blockmap cells and clamped to the grid, so the
    // blockmap must be set up before this. A left edge 20 units from the origin gives -12, which
    // is cell -1 and becomes 0.
    int32_t block = (box[BOXTOP] - bmaporgy + 32 * FRACUNIT) >> MAPBLOCKSHIFT;
    sec.blockbox[BOXTOP] = block >= bmapheight ? bmapheight - 1 : block;
    block = (box[BOXBOTTOM] - bmaporgy - 32 * FRACUNIT) >> MAPBLOCKSHIFT;
    sec.blockbox[BOXBOTTOM] = block < 0 ? 0 : block;
    block = (box[BOXRIGHT] - bmaporgx + 32 * FRACUNIT) >> MAPBLOCKSHIFT;
    sec.blockbox[BOXRIGHT] = block >= bmapwidth ? bmapwidth - 1 : block;
    block = (box[BOXLEFT] - bmaporgx - 32 * FRACUNIT) >> MAPBLOCKSHIFT;
    sec.blockbox[BOXLEFT] = block < 0 ? 0 : block;
  }
  // Hands the colour maps to the sector of the line's front side, undoing the complement: -6 gives
  // map 5. It must run before the sweep below, which wipes the negative values so that the fields
  // hold texture numbers again.
  for (int32_t i = 0; i < numlines; i++) {
    const line_t& l = lines[i];
    if (l.special != 242 || l.sidenum[0] < 0) continue;
    const side_t& side = sides[l.sidenum[0]];
    if (side.toptexture < 0) side.sector->topmap = ~side.toptexture;
    if (side.bottomtexture < 0) side.sector->bottommap = ~side.bottomtexture;
    if (side.midtexture < 0) side.sector->midmap = ~side.midtexture;
  }
  for (int32_t i = 0; i < numsides; i++) {
    side_t& side = sides[i];
    if (side.toptexture < 0) side.toptexture = 0;
    if (side.bottomtexture < 0) side.bottomtexture = 0;
    if (side.midtexture < 0) side.midtexture = 0;
  }
}

// Projects seg vertexes onto the line their seg belongs to, leaving that line's own ends alone.
// Lines with a zero delta are passed over.
void P_SnapSegVertexes() {
  std::vector<uint8_t> handled(static_cast<size_t>(numvertexes), 0);
  for (int32_t i = 0; i < numsegs; i++) {
    const seg_t& seg = segs[i];
    if (seg.miniseg || seg.linedef == nullptr) continue;
    const line_t& l = *seg.linedef;
    if (l.dx == 0 || l.dy == 0) continue;
    const int64_t a = l.dx / 65536, b = l.dy / 65536;
    const int64_t den = a * a + b * b;
    if (den == 0) continue;
    const int64_t x0 = l.v1->x, y0 = l.v1->y;
    for (vertex_t* v : {seg.v1, seg.v2}) {
      const size_t index = static_cast<size_t>(v - vertexes);
      // A vertex shared by several segs is moved once, by the first line that reaches it, so a
      // later line cannot pull it off again.
      if (handled[index] || v == l.v1 || v == l.v2) continue;
      handled[index] = 1;
      // Both coordinates are kept as they were, because the new y is worked out from the old x
      // after v->x may have changed.
      const int64_t x = v->x, y = v->y;
      // The nearest point on the line through x0,y0 with direction a,b. For a line from 0,0 with
      // deltas 10 and 10, the point 4,6 gives (100 * 4 + 100 * 6) / 200 = 5 for both coordinates.
      const long double nx = static_cast<long double>(a * a * x + b * b * x0 + a * b * (y - y0)) / den;
      const long double ny = static_cast<long double>(b * b * y + a * a * y0 + a * b * (x - x0)) / den;
      v->x = static_cast<fixed_t>(std::llrint(nx));
      v->y = static_cast<fixed_t>(std::llrint(ny));
    }
  }
}

void P_LoadLevel(int32_t episode, int32_t map, int32_t playermask, int32_t skill) {
  (void)playermask;
  (void)skill;
  totalkills = totalitems = totalsecrets = 0;
  freeze = false;
  for (player_t& p : players) {
    p.kills = p.items = p.secrets = 0;
    p.levelcounters[0] = p.levelcounters[1] = p.levelcounters[2] = 0;
  }
  // The mark of a level not started yet. In a network game it goes on every
  // player, so the nodes, each showing its own player, keep one state.
  if (consoleplayer >= 0 && consoleplayer < MAXPLAYERS) players[consoleplayer].eyez = 1;
  if (netgame)
    for (int32_t i = 0; i < MAXPLAYERS; ++i)
      if (playeringame[i]) players[i].eyez = 1;

  P_Sound.S_StartLevelSounds();
  P_Renderer.gly_FreeLevelData();
  // The wait stands before Z_FreeTags, so that background work is over when the old level's memory
  // goes.
  MT_WaitBackgroundJobs();
  P_Renderer.R_ClearPointInSubSectorGrid();
  // Frees the blocks behind the global arrays. Their pointers keep the old addresses until the
  // loaders below set them, so nothing in between may read level records.
  Z_FreeTags(ZT_LEVEL, 99);
  P_Renderer.R_ResetLevelPools();
  P_ClearThinkerList();
  P_ResetCrossings();
  W_Reload();

  levelmapname = P_EpisodeMapName(episode, map);
  PrintText("\r\n-------------\r\n");
  PrintFormatted("Loading %s\r\n", levelmapname);
  // The step the game flow chose before the load (a demo's or a save's own).
  if (spawnrandommonsters) PrintFormatted(" Random monsters seed=%d\r\n", sysrndstep);

  P_ConvertTextMap(levelmapname);
  ND_NodesCheck(levelmapname);
  P_Scripts.PS_LinkMapScript(levelmapname);

  // The map's other lumps are found by their distance from this one: 1 things, 2 lines, 3 sides, 4
  // vertexes, 5 segs, 6 subsectors, 7 nodes, 8 sectors, 9 reject, 10 blockmap. They are loaded in
  // another order, because of what each needs.
  const int32_t lump = W_GetNumForName(levelmapname);
  int32_t glmarker = -1;
  glnodesversion = 0;
  if (useglnodesifavailable && !G_NeedsCompatibility()) {
    glmarker = gly_FindGLMarker(lump);
    if (glmarker >= 0) glnodesversion = gly_GetGLNodesVersion(glmarker);
    // From here on a marker of 0 or more means that GL nodes of a known version are in use.
    if (glnodesversion == 0) glmarker = -1;
  }
  leveltime = 0;
  racetime = 0;

  // The GL data from the WAD, checked before any record is built from it.
  gldata_t wadgl;
  if (glmarker >= 0) {
    std::string error;
    // Vertexes and lines are not loaded yet, so their counts are worked out from the lump sizes,
    // at 4 and 14 bytes a record.
    const int32_t mapvertexes = W_LumpLength(lump + 4) / 4;
    if (!GL_ParseLumps(glnodesversion, W_LumpBytes(glmarker + 1), W_LumpBytes(glmarker + 2), W_LumpBytes(glmarker + 3),
                       W_LumpBytes(glmarker + 4), mapvertexes, wadgl, error) ||
        !GL_Validate(wadgl, mapvertexes, W_LumpLength(lump + 2) / 14, error)) {
      I_WarningFmt("P_LoadLevel(): map %s: the GL nodes of %s are unusable (%s)\r\n", levelmapname,
                   LumpNameOf(glmarker), error);
      // Unusable GL data is not fatal: dropping the marker lets the GWA file be tried next, and
      // after that the map's standard nodes.
      glmarker = -1;
      glnodesversion = 0;
    }
  }
  std::unique_ptr<TGWAFile> gwa;
  if (glmarker < 0) {
    gwa = gly_OpenGWAFile(levelmapname);
    if (gwa) {
      glnodesversion = gwa->Data().version;
      PrintFormatted("TGWAFile.Create(): GL v%d nodes found.\r\n", glnodesversion);
    }
  }

  // The order is fixed by the pointers: sides need sectors, lines need vertexes and sides, and the
  // blockmap may have to be built from the lines. The GL vertexes are appended now, although their
  // segs are loaded further down.
  if (gwa) P_LoadGLData(gwa->Data(), lump);
  else if (glmarker >= 0) P_LoadGLData(wadgl, lump);
  else P_LoadVertexes(lump + 4, -1);
  P_LoadSectors(lump + 8);
  P_LoadSideDefs(lump + 3);
  P_LoadLineDefs(lump + 2);
  P_LoadBlockMap(lump + 10);

  if (glmarker >= 0) {
    PrintFormatted(" GL nodes v%d found (%s)\r\n", glnodesversion, LumpNameOf(glmarker));
    P_LoadGLBSP(wadgl, "P_LoadGLSegs");
  } else if (gwa) {
    P_LoadGLBSP(gwa->Data(), "ND_LoadSegs");
    // P_LoadGLBSP has copied what it needs, so the file's data can go.
    gwa.reset();
  } else {
    PrintText(" GL nodes not found, using standard nodes\r\n");
    // Segs come before subsectors and subsectors before nodes, as each is checked against the
    // count of the one before.
    P_LoadSegs(lump + 5);
    P_LoadSubsectors(lump + 6);
    P_LoadNodes(lump + 7);
  }
  if (numsubsectors == 0)
    I_Error("P_LoadLevel(): map %s has no subsectors: the node builder %s did not complete it", levelmapname,
            glbspprogram);

  rejectlength = W_LumpLength(lump + 9);
  rejectmatrix = rejectlength > 0 ? static_cast<uint8_t*>(W_CacheLumpNum(lump + 9, ZT_LEVEL)) : nullptr;

  // Grouping needs the segs' sides and the blockmap's origin, so it follows both. It also clears
  // the colour map marks out of the side textures before later steps use them.
  P_GroupLines();
  P_Init3DFloors();
  P_SnapSegVertexes();
  P_InitSlopes();
  P_BuildAffectees();
  if (autoadjustmissingtextures) P_AdjustMissingTextures();
  P_MarkBridges();
  P_Renderer.R_PrecalcPointInSubSector();

  if (devparm) PrintText("P_LoadThings()\r\n");
  // Things spawn only after the lines are grouped, the slopes are initialised and the point
  // look-up has been prepared.
  P_LoadThings(lump + 1);
  if (devparm) PrintText("P_SpawnSpecials()\r\n");
  P_SpawnSpecials();

  if (devparm) PrintText("QB_LoadPath()\r\n");
  P_Race.QB_LoadPath(levelmapname, lump + 1, lump + 11);
  if (devparm) PrintText("QB_InitRace()\r\n");
  P_Race.QB_InitRace(levelmapname, lump + 12);
  if (devparm) PrintText("QB_InitLevelCars()\r\n");
  P_Race.QB_InitLevelCars();
  if (precachelevel || pakfilesadded) {
    if (devparm) PrintText("R_PrecacheLevel()\r\n");
    P_Renderer.R_PrecacheLevel();
    if (devparm) PrintText("S_PrecacheSounds()\r\n");
    P_Sound.S_PrecacheSounds();
  }
  if (devparm) PrintText("gly_PreprocessLevel()\r\n");
  P_Renderer.gly_PreprocessLevel();
  P_Renderer.R_SkipInterpolation(2);
}

// The play simulation's start-up: the switch list, the animated pictures,
// the ANIMDEFS animations, the music changers and the console commands
// suicide and of the fix-ups; sprites come with the renderer's things.
void P_Init() {
  P_InitSwitchList();
  P_InitPicAnims();
  P_InitFTAnims();
  P_InitMusInfo();
  P_InitInter();
  P_InitFixes();
  P_Renderer.R_InitSprites(spritenames);
}
void P_ShutDown() { P_ShutDownFTAnims(); }

}  // namespace quarn
