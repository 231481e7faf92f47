/*
 * Turns the tile map file, the wall text and the race path of one legacy track into the records of
 * a classic map and writes them as lumps. A builder is filled in a fixed order: track square,
 * things, walls, border ring, position fixes, last thing. Later steps lean on earlier ones: the
 * ring finds the square's lines again by position, and the fixes look for things and vertexes
 * already stored in scaled coordinates. Records refer to each other by their place in the
 * builder's vectors, so nothing may be removed or reordered once it has been added.
 */
#include "racing/quarn_trackmap.h"

#include <cmath>
#include <cstring>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/m_crc32.h"
#include "base/sc_engine.h"
#include "racing/quarn_path.h"

namespace quarn {

// Row n - 1 belongs to E1Mn, so E1M3 reads row 2. Nine characters hold the eight hex digits of a
// CRC-32 and the closing NUL.
char QB_TrackCRCTable[8][9] = {};

namespace {

// Low byte first: the bytes 34 12 read as 0x1234. No length is known here, so the caller must have
// checked that both bytes lie in the buffer.
uint32_t GetUInt16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }
uint32_t GetUInt32(const uint8_t* p) {
  // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more shifted by
  // 24 would run into the sign bit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void PutInt16(std::vector<uint8_t>& out, int32_t v) {
  // Low byte first, keeping the low 16 bits: -2 goes out as FE FF, and a side number of -1 as FF
  // FF, the classic mark for no side.
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutName8(std::vector<uint8_t>& out, const std::string& name) {
  // Short names are filled up with NULs and longer ones cut; a name of exactly eight characters
  // has no terminator, as in the classic lump formats.
  for (size_t i = 0; i < 8; ++i) out.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
}

// One fix. The old position must match a stored one exactly; there is no tolerance.
struct fixmove_t {
  int16_t oldx, oldy, newx, newy;
};

enum class fixkind_t { kThings, kVertexes, kAddThings };

struct fixstep_t {
  fixkind_t kind;
  const fixmove_t* moves;
  int32_t count;
};

// Position fixes of two legacy tracks, in final map coordinates; added
// things use the new position alone.
constexpr fixmove_t kE1M1Things1[] = {
    {3656, 716, 3604, 716}, {3904, 712, 3808, 716}, {4160, 712, 4010, 716}, {4416, 712, 4214, 716},
    {4672, 712, 4418, 716}, {4936, 712, 4622, 716}, {5184, 712, 4826, 716}, {5448, 712, 5030, 716},
};
constexpr fixmove_t kE1M1Added[] = {{0, 0, 5234, 716}, {0, 0, 5438, 716}};
constexpr fixmove_t kE1M1Things2[] = {
    {6528, 5696, 6592, 5760}, {6700, 5500, 6778, 5574}, {6880, 5320, 6964, 5388}, {7136, 5520, 7216, 5586},
    {7048, 5552, 7040, 5760}, {6944, 5672, 6944, 5856}, {6848, 5760, 6848, 5952}, {6792, 5840, 6752, 6048},
    {5848, 6232, 5856, 6240}, {5600, 6216, 5612, 6240}, {5320, 6216, 5368, 6240}, {4568, 5920, 4576, 5920},
    {4440, 5792, 4384, 5728}, {4168, 5544, 4192, 5536}, {3408, 4168, 3392, 4192}, {3656, 4176, 3636, 4192},
    {3904, 4168, 3880, 4192}, {4144, 4176, 4124, 4192}, {2472, 5200, 2432, 5280}, {2612, 5076, 2618, 5094},
    {2720, 4960, 2804, 4908},
};
constexpr fixmove_t kE1M1Vertexes[] = {
    {2376, 5586, 2400, 5600}, {424, 1954, 424, 1980}, {616, 984, 620, 970}, {970, 902, 1211, 832}};
constexpr fixmove_t kE1M1Things3[] = {{1728, 712, 1732, 712}, {436, 704, 452, 712}};
constexpr fixmove_t kE1M8Things[] = {{1776, 3210, 1792, 3072}, {1776, 3550, 1766, 3364}};

// The array is taken by reference so that its length is deduced: a row added to a table is counted
// without further change.
template <size_t N>
constexpr fixstep_t Step(fixkind_t kind, const fixmove_t (&moves)[N]) {
  return {kind, moves, static_cast<int32_t>(N)};
}

constexpr fixstep_t kE1M1Fixes[] = {
    Step(fixkind_t::kThings, kE1M1Things1),     Step(fixkind_t::kAddThings, kE1M1Added),
    Step(fixkind_t::kThings, kE1M1Things2),     Step(fixkind_t::kVertexes, kE1M1Vertexes),
    Step(fixkind_t::kThings, kE1M1Things3),
};
constexpr fixstep_t kE1M8Fixes[] = {Step(fixkind_t::kThings, kE1M8Things)};

// Each fix compares with the positions as they stand at that moment. A new position that equals
// the old one of a later row would therefore be moved a second time, which matters when rows are
// added.
void ApplyFixes(const fixstep_t* steps, int32_t count, TTrackMapBuilder& builder) {
  for (int32_t s = 0; s < count; ++s) {
    const fixstep_t& step = steps[s];
    for (int32_t i = 0; i < step.count; ++i) {
      const fixmove_t& m = step.moves[i];
      switch (step.kind) {
        case fixkind_t::kThings:
          builder.MoveThings(m.oldx, m.oldy, m.newx, m.newy);
          break;
        case fixkind_t::kVertexes:
          builder.MoveVertexes(m.oldx, m.oldy, m.newx, m.newy);
          break;
        case fixkind_t::kAddThings:
          // AddThingAt, not AddThing: the table holds final coordinates, which must not be
          // multiplied by the scale again.
          builder.AddThingAt(m.newx, m.newy, 90, 82, 7);
          break;
      }
    }
  }
}

// The SEC text as the tokenizer takes it: NULs become blanks and an empty
// quoted name reads as "-".
std::string PrepareSECText(const uint8_t* sec, int32_t size) {
  std::string text;
  text.reserve(static_cast<size_t>(size) + 16);
  for (int32_t i = 0; i < size; ++i) {
    const char c = sec[i] == 0 ? ' ' : static_cast<char>(sec[i]);
    // Looks back at the character written last, so the text "" comes out as "-". Without the dash
    // there would be no name to fill the wall's texture token; step 4 later drops walls named "-".
    if (c == '"' && !text.empty() && text.back() == '"') text.push_back('-');
    text.push_back(c);
  }
  return text;
}

// A wall as read. v1 and v2 are numbers in the SEC vertex list, unchecked at this point; texture
// is the part of the name that follows WALL.
struct secwall_t {
  int32_t v1, v2;
  std::string texture;
};

// Reads the tokens of a SEC text; false once the text has run out.
class TSECReader {
 public:
  explicit TSECReader(const std::string& text) : sc_(text) {}

  // False means only that the text ran out, and value is then left as it was. The token is taken
  // as text and converted, so a token of another kind still counts as read.
  bool Integer(int32_t& value) {
    if (!sc_.GetString()) return false;
    value = TextToInt(sc_.TokenString());
    return true;
  }
  bool Text(std::string& value) {
    if (!sc_.GetString()) return false;
    value = sc_.TokenString();
    return true;
  }
  // Takes one token of whatever kind, which keeps the reader in step with fields the conversion
  // has no use for.
  bool Skip() {
    std::string ignored;
    return Text(ignored);
  }

 private:
  TScriptEngine sc_;
};

}  // namespace

// ---------------------------------------------------------------------------
// TTrackMapBuilder
// ---------------------------------------------------------------------------

int32_t TTrackMapBuilder::FindOrAddVertex(int32_t x, int32_t y) {
  // Positions are scaled and cut to 16 bits before the search, so that the key is built from the
  // same values the vertex stores. The outermost coordinate, 6144, gives 12288 at scale 2; it
  // still fits at scale 5 (30720) but not at 6 (36864).
  const int16_t sx = static_cast<int16_t>(x * scale_);
  const int16_t sy = static_cast<int16_t>(y * scale_);
  if (!vertexindexvalid_) {
    // The first vertex of a position wins, as a search from the start finds it.
    vertexindex_.clear();
    // Runs from the last vertex to the first, so that where several share a position the lowest
    // number is written last and stays.
    for (size_t i = vertexes.size(); i-- > 0;)
      vertexindex_[VertexKey(vertexes[i].x, vertexes[i].y)] = static_cast<int32_t>(i);
    vertexindexvalid_ = true;
  }
  const auto found = vertexindex_.find(VertexKey(sx, sy));
  if (found != vertexindex_.end()) return found->second;
  vertexes.push_back({sx, sy});
  const int32_t index = static_cast<int32_t>(vertexes.size()) - 1;
  vertexindex_[VertexKey(sx, sy)] = index;
  return index;
}

// The key ignores direction, so asking for b to a returns the line stored as a to b. Its front and
// back stay those of the first request, which decides what sidenum[0] and sidenum[1] face. Keys
// are vertex numbers, not positions, so this index stays usable after vertexes move.
int32_t TTrackMapBuilder::FindOrAddLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const int32_t a = FindOrAddVertex(x1, y1);
  const int32_t b = FindOrAddVertex(x2, y2);
  const auto found = lineindex_.find(LineKey(a, b));
  if (found != lineindex_.end()) return found->second;
  lines.push_back({static_cast<int16_t>(a), static_cast<int16_t>(b), TML_MAPPED, 0, 0, {-1, -1}});
  const int32_t index = static_cast<int32_t>(lines.size()) - 1;
  lineindex_[LineKey(a, b)] = index;
  return index;
}

// Every call appends a new side, even when an equal one exists, and returns its number. The "-"
// put in for an empty name is the classic mark for no texture.
int32_t TTrackMapBuilder::AddSide(const std::string& upper, const std::string& lower, const std::string& middle,
                                  int32_t sector) {
  const auto name = [](const std::string& n) { return n.empty() ? std::string("-") : n; };
  sides.push_back({0, 0, name(upper), name(lower), name(middle), static_cast<int16_t>(sector)});
  return static_cast<int32_t>(sides.size()) - 1;
}

// Returns the sector's number. The track builder relies on the order of its two calls: the square
// becomes sector 0 and the ring sector 1.
int32_t TTrackMapBuilder::AddSector(int32_t floorheight, int32_t ceilingheight, const std::string& floorflat,
                                    const std::string& ceilingflat) {
  sectors.push_back({static_cast<int16_t>(floorheight), static_cast<int16_t>(ceilingheight), floorflat, ceilingflat,
                     255, 0, 0});
  return static_cast<int32_t>(sectors.size()) - 1;
}

void TTrackMapBuilder::AddThing(int32_t x, int32_t y, int32_t angle, int32_t type, int32_t options) {
  AddThingAt(x * scale_, y * scale_, angle, type, options);
}

void TTrackMapBuilder::AddThingAt(int32_t x, int32_t y, int32_t angle, int32_t type, int32_t options) {
  things.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(angle),
                    static_cast<int16_t>(type), static_cast<int16_t>(options)});
}

// Moves every thing at the old position, not just the first; when none stands there, nothing
// happens.
void TTrackMapBuilder::MoveThings(int32_t oldx, int32_t oldy, int32_t newx, int32_t newy) {
  for (trackthing_t& t : things)
    if (t.x == oldx && t.y == oldy) {
      t.x = static_cast<int16_t>(newx);
      t.y = static_cast<int16_t>(newy);
    }
}

void TTrackMapBuilder::MoveVertexes(int32_t oldx, int32_t oldy, int32_t newx, int32_t newy) {
  // The index is keyed by position and would go stale, so the next FindOrAddVertex rebuilds it.
  // Lines name their vertexes by number and follow the move by themselves.
  vertexindexvalid_ = false;
  for (trackvertex_t& v : vertexes)
    if (v.x == oldx && v.y == oldy) {
      v.x = static_cast<int16_t>(newx);
      v.y = static_cast<int16_t>(newy);
    }
}

void TTrackMapBuilder::WriteLumps(const std::string& mapname, const uint8_t* path, int32_t pathsize,
                                  TQuarnLumpSink& sink) const {
  const auto add = [&sink](const char* name, const std::vector<uint8_t>& data) {
    sink.AddData(name, data.data(), static_cast<int32_t>(data.size()));
  };
  // The classic map format finds a map's lumps by their order after the marker, so the sequence
  // below must not change.
  sink.AddSeparator(mapname);
  std::vector<uint8_t> out;
  for (const trackthing_t& t : things) {
    PutInt16(out, t.x);
    PutInt16(out, t.y);
    PutInt16(out, t.angle);
    PutInt16(out, t.type);
    PutInt16(out, t.options);
  }
  add("THINGS", out);
  // One buffer serves all lumps; without this the things would be written again at the head of
  // LINEDEFS.
  out.clear();
  for (const trackline_t& l : lines) {
    PutInt16(out, l.v1);
    PutInt16(out, l.v2);
    PutInt16(out, l.flags);
    PutInt16(out, l.special);
    PutInt16(out, l.tag);
    PutInt16(out, l.sidenum[0]);
    PutInt16(out, l.sidenum[1]);
  }
  add("LINEDEFS", out);
  out.clear();
  for (const trackside_t& s : sides) {
    PutInt16(out, s.textureoffset);
    PutInt16(out, s.rowoffset);
    PutName8(out, s.upper);
    PutName8(out, s.lower);
    PutName8(out, s.middle);
    PutInt16(out, s.sector);
  }
  add("SIDEDEFS", out);
  out.clear();
  for (const trackvertex_t& v : vertexes) {
    PutInt16(out, v.x);
    PutInt16(out, v.y);
  }
  add("VERTEXES", out);
  // These names only hold their places in the classic order; the map loader builds the contents.
  sink.AddSeparator("SEGS");
  sink.AddSeparator("SSECTORS");
  sink.AddSeparator("NODES");
  out.clear();
  for (const tracksector_t& s : sectors) {
    PutInt16(out, s.floorheight);
    PutInt16(out, s.ceilingheight);
    PutName8(out, s.floorflat);
    PutName8(out, s.ceilingflat);
    PutInt16(out, s.light);
    PutInt16(out, s.special);
    PutInt16(out, s.tag);
  }
  add("SECTORS", out);
  sink.AddSeparator("REJECT");
  sink.AddSeparator("BLOCKMAP");
  sink.AddData("PATH", path, pathsize);
}

// ---------------------------------------------------------------------------
// Conversion
// ---------------------------------------------------------------------------

int32_t QB_LegacyAngleDegrees(int64_t angle) {
  // 16384 gives 90. The exact half 4096 (22.5) gives 22, while 12288 (67.5) gives 68. Angles close
  // to a full turn round up to 360, not to 0: 65535 gives 360.
  return static_cast<int32_t>(std::nearbyint(static_cast<double>(angle) * 360.0 / 65536.0));
}

int32_t QB_LegacyThingType(int32_t code) {
  // Above 0xF000 the high byte is the number: 0xF100 gives 241. Otherwise it is high byte x 16
  // plus the lowest four bits, with bits 4 to 7 dropped: 0x0203 gives 2 x 16 + 3 = 35.
  return code > 0xF000 ? code >> 8 : ((code >> 8) * 16) + (code & 15);
}

std::string QB_TrackCRC(const std::string& mapname) {
  const std::string name = UpperCaseAscii(mapname);
  // The length is tested first, so name[3] exists by the time it is read.
  if (name.size() != 4 || name.compare(0, 3, "E1M") != 0 || name[3] < '1' || name[3] > '8') return std::string();
  return UpperCaseAscii(QB_TrackCRCTable[name[3] - '1']);
}

// Expects a builder without sectors: the sides made here name sectors 0 and 1 by fixed number.
void QB_BuildTrackRecords(const std::string& tracknumber, const std::string& mapname, const uint8_t* dat,
                          int32_t datsize, const uint8_t* sec, int32_t secsize, const uint8_t* pth, int32_t pthsize,
                          const std::string& groundflat, TTrackMapBuilder& builder, std::vector<uint8_t>& path) {
  // A null pointer or a negative size becomes size 0, so the size tests below are enough to keep
  // reads off a null buffer.
  datsize = dat != nullptr ? IntMax(datsize, 0) : 0;
  secsize = sec != nullptr ? IntMax(secsize, 0) : 0;
  pthsize = pth != nullptr ? IntMax(pthsize, 0) : 0;

  // 1. The built-in fixes apply only to the very files they were made for.
  const std::string expected = QB_TrackCRC(mapname);
  const bool crcmatch = !expected.empty() && UpperCaseAscii(M_BufferCRC32(dat, datsize)) == expected;

  // 2. The track square.
  builder.AddSector(0, 256, "FMAP" + tracknumber, "F_SKY1");
  // Each line runs clockwise round the square, which puts its front, sidenum[0], on the inside.
  // The back stays open until step 5 gives it to the ring.
  static const int32_t square[4][4] = {{0, 0, 0, 4096}, {0, 4096, 4096, 4096}, {4096, 4096, 4096, 0}, {4096, 0, 0, 0}};
  for (const auto& s : square) {
    const int32_t line = builder.FindOrAddLine(s[0], s[1], s[2], s[3]);
    builder.lines[line].flags = TML_MAPPED | TML_LOADEROWNED;
    builder.lines[line].sidenum[0] = static_cast<int16_t>(builder.AddSide("", "", "", 0));
  }

  // 3. Things: the placed objects, the player's start, the path points.
  const int32_t objects = datsize > 12292 ? (datsize - 12292) / DATOBJECTSIZE : 0;
  // Objects start at byte 12292 with 8 bytes each, and a part record at the end is not counted:
  // 12312 bytes hold two. The search for the player's start begins here, past things the builder
  // may already hold.
  const size_t firstobject = builder.things.size();
  for (int32_t i = 0; i < objects; ++i) {
    const uint8_t* rec = dat + 12292 + static_cast<size_t>(i) * DATOBJECTSIZE;
    const int32_t first = static_cast<int32_t>(GetUInt16(rec));
    const int32_t second = static_cast<int32_t>(GetUInt16(rec + 2));
    // The turning sense is reversed: a legacy 90 becomes 270. A legacy 0 becomes 360, not 0.
    int32_t angle = 360 - QB_LegacyAngleDegrees(GetUInt16(rec + 4));
    if (angle < 0) angle += 360;
    // The axes are swapped and both mirrored: first 1024 and second 256 land at x = 4096 - 256 =
    // 3840, y = 4096 - 1024 = 3072, which scale 2 stores as 7680, 6144.
    builder.AddThing(4096 - second, 4096 - first, angle, QB_LegacyThingType(static_cast<int32_t>(GetUInt16(rec + 6))),
                     7);
  }
  // Only the first object of type 241 becomes type 1, the classic player 1 start; further ones
  // keep 241.
  for (size_t i = firstobject; i < builder.things.size(); ++i)
    if (builder.things[i].type == 241) {
      builder.things[i].type = 1;
      break;
    }
  // The count is kept within the points the file holds; a negative count
  // holds none.
  int32_t count = pthsize >= PTHCOUNTOFFSET + 2 ? static_cast<int16_t>(GetUInt16(pth + PTHCOUNTOFFSET)) : 0;
  // Whole records only. With 1856 bytes and 16-byte points, (1856 - 256) / 16 = 100 are present,
  // so a stated count of 300 is cut to 100.
  const int32_t present = pthsize > PTHPOINTSOFFSET ? (pthsize - PTHPOINTSOFFSET) / PATHLUMPRECORDSIZE : 0;
  if (count < 0 || count > present) {
    I_WarningFmt("QB_BuildTrackMap(): %s: path count %d, the path file holds %d points\r\n", mapname, count, present);
    count = ClampInt(count, 0, present);
  }
  const bool haspath = pthsize >= 4 && std::memcmp(pth, "PATH", 4) == 0;
  if (haspath) {
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t* rec = pth + PTHPOINTSOFFSET + static_cast<size_t>(i) * PATHLUMPRECORDSIZE;
      const uint32_t first = GetUInt32(rec);
      const uint32_t second = GetUInt32(rec + 4);
      // Path angles are shifted by a quarter turn: a legacy 0 gives -90, brought back to 270.
      int32_t angle = QB_LegacyAngleDegrees(GetUInt32(rec + 8)) - 90;
      if (angle < 0) angle += 360;
      // The shift drops the 20 fraction bits: 0x40000000 is 1024 and becomes y = 3072. Axes are
      // swapped and mirrored as for the objects, so the path lies on the same track.
      builder.AddThing(4096 - static_cast<int32_t>(second >> 20), 4096 - static_cast<int32_t>(first >> 20), angle,
                       PATHNODETHINGTYPE, 7);
    }
  }
  // A path file without its mark has no path things, so it gives no path
  // records either: records without things would leave points unplaced.
  if (!haspath && pthsize > 0)
    I_WarningFmt("QB_BuildTrackMap(): %s: the path file has no PATH mark, the track gets no race path\r\n", mapname);
  // The records are copied unscaled and unmirrored, with the same count and order as the path
  // things added above, so that record i belongs to path thing i.
  if (haspath)
    path.assign(pth + PTHPOINTSOFFSET, pth + PTHPOINTSOFFSET + static_cast<size_t>(count) * PATHLUMPRECORDSIZE);
  else
    path.clear();

  // 4. Walls.
  TSECReader reader(PrepareSECText(sec, secsize));
  // The text opens with these three counts and one token that is skipped. The && chain stops at
  // the first missing token, and complete then keeps the loops below from starting.
  int32_t numvertexes = 0, numgroups = 0, numwalls = 0;
  std::vector<std::pair<int32_t, int32_t>> points;
  std::vector<secwall_t> walls;
  bool complete = reader.Integer(numvertexes) && reader.Integer(numgroups) && reader.Integer(numwalls) &&
                  reader.Skip();
  for (int32_t i = 0; complete && i < numvertexes; ++i) {
    int32_t first = 0, second = 0;
    complete = reader.Integer(first) && reader.Integer(second);
    // Four fraction bits are dropped: first 16384 is 1024 and gives y = 3072. The place in points
    // is the number walls use, and the list can be shorter than numvertexes when the text ends
    // early.
    if (complete) points.push_back({4096 - (second >> 4), 4096 - (first >> 4)});
  }
  complete = complete && reader.Skip();
  bool overrun = false;
  for (int32_t g = 0; complete && g < numgroups; ++g) {
    int32_t inthis = 0;
    complete = reader.Integer(inthis) && reader.Skip();
    for (int32_t w = 0; complete && w < inthis; ++w) {
      secwall_t wall;
      complete = reader.Integer(wall.v1) && reader.Integer(wall.v2) && reader.Text(wall.texture) && reader.Skip();
      if (!complete) break;
      // Walls beyond the stated total are read but not kept; their tokens must still be consumed
      // so that the next group starts at the right place.
      if (static_cast<int32_t>(walls.size()) >= numwalls) {
        overrun = true;
        continue;
      }
      wall.texture = LeftText(wall.texture, 24);
      walls.push_back(std::move(wall));
    }
  }
  if (!complete)
    I_WarningFmt("QB_BuildTrackMap(): %s: the wall list ends early, after %d of %d walls\r\n", mapname,
                 static_cast<int32_t>(walls.size()), numwalls);
  if (overrun) I_WarningFmt("QB_BuildTrackMap(): %s: the wall groups hold more than %d walls\r\n", mapname, numwalls);
  const int32_t pointcount = static_cast<int32_t>(points.size());
  for (size_t w = 0; w < walls.size(); ++w) {
    const secwall_t& wall = walls[w];
    // Such a wall has no texture and gets no line. It is dropped before the checks, so it causes
    // no warning.
    if (wall.texture == "-") continue;
    if (wall.v1 < 0 || wall.v1 >= pointcount || wall.v2 < 0 || wall.v2 >= pointcount) {
      I_WarningFmt("QB_BuildTrackMap(): %s: wall %d joins vertexes %d and %d of %d, skipped\r\n", mapname,
                   static_cast<int32_t>(w), wall.v1, wall.v2, pointcount);
      continue;
    }
    const std::string texture = "WALL" + wall.texture;
    // Leaves at most four characters after WALL. PutName8 would otherwise cut WALL12345 to
    // WALL1234, the name of another wall.
    if (texture.size() > 8) {
      I_WarningFmt("QB_BuildTrackMap(): %s: wall %d: texture name %s is longer than 8 characters, skipped\r\n",
                   mapname, static_cast<int32_t>(w), texture);
      continue;
    }
    const auto& a = points[static_cast<size_t>(wall.v1)];
    const auto& b = points[static_cast<size_t>(wall.v2)];
    // Walls between the same two points share one line: the sides and flags set below replace
    // those of the earlier wall.
    const int32_t line = builder.FindOrAddLine(a.first, a.second, b.first, b.second);
    builder.lines[line].sidenum[0] = static_cast<int16_t>(builder.AddSide("", "", texture, 0));
    builder.lines[line].sidenum[1] = static_cast<int16_t>(builder.AddSide("", "", texture, 0));
    builder.lines[line].flags = TML_MAPPED | TML_DONTPEGBOTTOM | TML_TWOSIDED | TML_BLOCKING;
  }

  // 5. The border ring around the square.
  builder.AddSector(0, 0, groundflat, "F_SKY1");
  // The same corners return the lines of step 2, which now get their back side, in the ring. The
  // flags are replaced, not added to, so TML_MAPPED goes.
  for (const auto& s : square) {
    const int32_t line = builder.FindOrAddLine(s[0], s[1], s[2], s[3]);
    builder.lines[line].sidenum[1] = static_cast<int16_t>(builder.AddSide("", "", "", 1));
    builder.lines[line].flags = TML_LOADEROWNED | TML_TWOSIDED | TML_BLOCKING;
  }
  static const int32_t outer[4][4] = {
      {-2048, -2048, -2048, 6144}, {-2048, 6144, 6144, 6144}, {6144, 6144, 6144, -2048}, {6144, -2048, -2048, -2048}};
  for (const auto& s : outer) {
    const int32_t line = builder.FindOrAddLine(s[0], s[1], s[2], s[3]);
    builder.lines[line].flags = TML_MAPPED | TML_LOADEROWNED;
    builder.lines[line].sidenum[0] = static_cast<int16_t>(builder.AddSide("", "", "", 1));
  }

  // 6. Position fixes of the two known tracks.
  if (crcmatch) {
    // Runs once all positions are stored, because the tables are compared with scaled coordinates;
    // at another scale their old positions would not match.
    const std::string name = UpperCaseAscii(mapname);
    if (name == "E1M1") ApplyFixes(kE1M1Fixes, static_cast<int32_t>(std::size(kE1M1Fixes)), builder);
    if (name == "E1M8") ApplyFixes(kE1M8Fixes, static_cast<int32_t>(std::size(kE1M8Fixes)), builder);
  }

  // 7. The last thing.
  builder.AddThing(0, 0, 0, 500, 7);
}

bool QB_BuildTrackMap(const std::string& tracknumber, const std::string& mapname, const uint8_t* dat,
                      int32_t datsize, const uint8_t* sec, int32_t secsize, const uint8_t* pth, int32_t pthsize,
                      TQuarnLumpSink& sink, const std::string& groundflat, int32_t scale) {
  // Damaged input leads to warnings and fewer records, not to failure: the result is true on every
  // path.
  TTrackMapBuilder builder(scale);
  std::vector<uint8_t> path;
  QB_BuildTrackRecords(tracknumber, mapname, dat, datsize, sec, secsize, pth, pthsize, groundflat, builder, path);
  builder.WriteLumps(mapname, path.data(), static_cast<int32_t>(path.size()), sink);
  return true;
}

}  // namespace quarn
