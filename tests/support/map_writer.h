#pragma once
// The builder of fixture maps: vertexes, sectors, sides, lines and things
// built in code (one by one, as closed rooms, or as rooms in a row along x),
// given out as the classic map lumps (with empty node lumps or as five lumps
// only) or as a UDMF text map; map_level.h lays the same records out as a
// level in memory. Header-only, so that benchmarks can use it.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quarn::test {

// One room of a row: its planes, its special and tag, its flats and light.
struct maproom_t {
  int32_t floor = 0, ceiling = 256, special = 0, tag = 0;
  std::string floorpic = "FLOOR1", ceilingpic = "FLOOR1";
  int32_t light = 160;
};
// The order of a row's lines. Interleaved: the west wall, then each
// room's north and south walls followed by its join to the next room,
// then the east wall. Joins first: the joins (so that line i is join i),
// the west wall, each room's north and south walls, the east wall. West
// first: as joins first with the west wall before the joins.
enum maprowlines_t { rl_interleaved, rl_joinsfirst, rl_westfirst };
struct maprowlayout_t {
  std::vector<int32_t> xs = {};     // the rooms' boundaries along x; empty: every 256 from 0
  maprowlines_t order = rl_interleaved;
  int16_t joinflags = 0;            // added to every join's flags
  std::vector<bool> flipped = {};   // join i has the east room in front
  int32_t walled = -1;              // join i is two walls back to back, not a two-sided line
};
// What a row is made of: the rooms' sectors, the corners at each boundary
// (north at y 256, south at y 0), the joins' lines (a walled join: its
// west room's wall) and the end walls.
struct maprow_t {
  std::vector<int32_t> sectors, north, south, joins;
  int32_t west = -1, east = -1;
};

class TMapWriter {
 public:
  struct vertex_t {
    int32_t x, y;
  };
  struct sector_t {
    int32_t floor, ceiling;
    std::string floorpic, ceilingpic;
    int32_t light, special, tag;
  };
  struct side_t {
    int32_t xoffset, yoffset;
    std::string top, bottom, middle;
    int32_t sector;
  };
  struct line_t {
    int32_t v1, v2, flags, special, tag, front, back;  // -1: no side
  };
  struct thing_t {
    int32_t x, y, angle, type, options;
  };

  std::vector<vertex_t> vertexes;
  std::vector<sector_t> sectors;
  std::vector<side_t> sides;
  std::vector<line_t> lines;
  std::vector<thing_t> things;

  int32_t Vertex(int32_t x, int32_t y) {
    vertexes.push_back({x, y});
    return static_cast<int32_t>(vertexes.size()) - 1;
  }
  int32_t Sector(int32_t floor, int32_t ceiling, int32_t special = 0, int32_t tag = 0,
                 const std::string& floorpic = "FLOOR1", const std::string& ceilingpic = "FLOOR1",
                 int32_t light = 160) {
    sectors.push_back({floor, ceiling, floorpic, ceilingpic, light, special, tag});
    return static_cast<int32_t>(sectors.size()) - 1;
  }
  int32_t Side(int32_t sector, const std::string& middle = "WALL1", const std::string& top = "-",
               const std::string& bottom = "-") {
    sides.push_back({0, 0, top, bottom, middle, sector});
    return static_cast<int32_t>(sides.size()) - 1;
  }
  // A one-sided wall with the sector on its right, from v1 to v2.
  int32_t Wall(int32_t v1, int32_t v2, int32_t sector, int32_t special = 0, int32_t tag = 0) {
    lines.push_back({v1, v2, 1, special, tag, Side(sector), -1});
    return static_cast<int32_t>(lines.size()) - 1;
  }
  // A two-sided line: front sector on its right, back on its left.
  int32_t TwoSided(int32_t v1, int32_t v2, int32_t front, int32_t back, int32_t special = 0, int32_t tag = 0) {
    lines.push_back({v1, v2, 4, special, tag, Side(front, "-"), Side(back, "-")});
    return static_cast<int32_t>(lines.size()) - 1;
  }
  void Thing(int32_t x, int32_t y, int32_t type, int32_t angle = 0, int32_t options = 7) {
    things.push_back({x, y, angle, type, options});
  }
  // A closed room of walls through the points in clockwise order (the
  // sector on the inside); its first line's number.
  int32_t Room(const std::vector<std::pair<int32_t, int32_t>>& points, int32_t sector) {
    std::vector<int32_t> v;
    for (const auto& [x, y] : points) v.push_back(Vertex(x, y));
    const int32_t first = static_cast<int32_t>(lines.size());
    for (size_t i = 0; i < v.size(); i++) Wall(v[i], v[(i + 1) % v.size()], sector);
    return first;
  }

  // Rooms 256 deep in a row along x (one at least): the sectors first, then
  // the corners boundary by boundary (north, south), then the lines in the
  // layout's order.
  maprow_t Row(const std::vector<maproom_t>& rooms, const maprowlayout_t& layout) {
    maprow_t r;
    const size_t n = rooms.size();
    for (const maproom_t& room : rooms)
      r.sectors.push_back(Sector(room.floor, room.ceiling, room.special, room.tag, room.floorpic, room.ceilingpic,
                                 room.light));
    for (size_t i = 0; i <= n; i++) {
      const int32_t x = layout.xs.empty() ? static_cast<int32_t>(i) * 256 : layout.xs[i];
      r.north.push_back(Vertex(x, 256));
      r.south.push_back(Vertex(x, 0));
    }
    auto join = [&](size_t i) {
      if (static_cast<int32_t>(i) == layout.walled) {
        r.joins.push_back(Wall(r.north[i + 1], r.south[i + 1], r.sectors[i]));
        Wall(r.south[i + 1], r.north[i + 1], r.sectors[i + 1]);
        return;
      }
      if (i < layout.flipped.size() && layout.flipped[i])
        r.joins.push_back(TwoSided(r.south[i + 1], r.north[i + 1], r.sectors[i + 1], r.sectors[i]));
      else
        r.joins.push_back(TwoSided(r.north[i + 1], r.south[i + 1], r.sectors[i], r.sectors[i + 1]));
      lines.back().flags |= layout.joinflags;
    };
    auto joins = [&] {
      for (size_t i = 0; i + 1 < n; i++) join(i);
    };
    if (layout.order == rl_joinsfirst) joins();
    r.west = Wall(r.south[0], r.north[0], r.sectors[0]);
    if (layout.order == rl_westfirst) joins();
    for (size_t i = 0; i < n; i++) {
      Wall(r.north[i], r.north[i + 1], r.sectors[i]);
      Wall(r.south[i + 1], r.south[i], r.sectors[i]);
      if (layout.order == rl_interleaved && i + 1 < n) join(i);
    }
    r.east = Wall(r.north[n], r.south[n], r.sectors[n - 1]);
    return r;
  }
  maprow_t Row(const std::vector<maproom_t>& rooms) { return Row(rooms, maprowlayout_t()); }

  static void Word(std::string& b, int32_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
  }
  static void Name(std::string& b, const std::string& name) {
    std::string f = name.substr(0, 8);
    f.resize(8, '\0');
    b += f;
  }

  std::string Things() const {
    std::string b;
    for (const thing_t& t : things)
      for (int32_t v : {t.x, t.y, t.angle, t.type, t.options}) Word(b, v);
    return b;
  }
  std::string Linedefs() const {
    std::string b;
    for (const line_t& l : lines)
      for (int32_t v : {l.v1, l.v2, l.flags, l.special, l.tag, l.front < 0 ? 0xFFFF : l.front,
                        l.back < 0 ? 0xFFFF : l.back})
        Word(b, v);
    return b;
  }
  std::string Sidedefs() const {
    std::string b;
    for (const side_t& s : sides) {
      Word(b, s.xoffset);
      Word(b, s.yoffset);
      Name(b, s.top);
      Name(b, s.bottom);
      Name(b, s.middle);
      Word(b, s.sector);
    }
    return b;
  }
  std::string Vertexes() const {
    std::string b;
    for (const vertex_t& v : vertexes) {
      Word(b, v.x);
      Word(b, v.y);
    }
    return b;
  }
  std::string Sectors() const {
    std::string b;
    for (const sector_t& s : sectors) {
      Word(b, s.floor);
      Word(b, s.ceiling);
      Name(b, s.floorpic);
      Name(b, s.ceilingpic);
      for (int32_t v : {s.light, s.special, s.tag}) Word(b, v);
    }
    return b;
  }

  // The marker and the ten classic lumps, the node lumps, REJECT and
  // BLOCKMAP empty.
  std::vector<std::pair<std::string, std::string>> Lumps(const std::string& marker) const {
    return {{marker, ""},        {"THINGS", Things()}, {"LINEDEFS", Linedefs()}, {"SIDEDEFS", Sidedefs()},
            {"VERTEXES", Vertexes()}, {"SEGS", ""},    {"SSECTORS", ""},         {"NODES", ""},
            {"SECTORS", Sectors()},   {"REJECT", ""},  {"BLOCKMAP", ""}};
  }
  // The marker and only the five lumps of the map's own data.
  std::vector<std::pair<std::string, std::string>> FiveLumps(const std::string& marker) const {
    return {{marker, ""},           {"THINGS", Things()},     {"LINEDEFS", Linedefs()},
            {"SIDEDEFS", Sidedefs()}, {"VERTEXES", Vertexes()}, {"SECTORS", Sectors()}};
  }
  // The map as a UDMF text map.
  std::string TextMap(const std::string& ns = "Quarn") const {
    std::string t = "namespace = \"" + ns + "\";\n";
    auto num = [](int32_t v) { return std::to_string(v); };
    for (const thing_t& th : things)
      t += "thing { x = " + num(th.x) + ".0; y = " + num(th.y) + ".0; angle = " + num(th.angle) +
           "; type = " + num(th.type) + "; skill1 = true; skill3 = true; skill4 = true; single = true; }\n";
    for (const vertex_t& v : vertexes) t += "vertex { x = " + num(v.x) + ".0; y = " + num(v.y) + ".0; }\n";
    for (const line_t& l : lines) {
      t += "linedef { v1 = " + num(l.v1) + "; v2 = " + num(l.v2) + "; sidefront = " + num(l.front);
      if (l.back >= 0) t += "; sideback = " + num(l.back);
      if (l.flags & 1) t += "; blocking = true";
      if (l.flags & 4) t += "; twosided = true";
      if (l.special) t += "; special = " + num(l.special);
      if (l.tag) t += "; id = " + num(l.tag);
      t += "; }\n";
    }
    for (const side_t& s : sides)
      t += "sidedef { sector = " + num(s.sector) + "; texturetop = \"" + s.top + "\"; texturebottom = \"" +
           s.bottom + "\"; texturemiddle = \"" + s.middle + "\"; }\n";
    for (const sector_t& s : sectors)
      t += "sector { heightfloor = " + num(s.floor) + "; heightceiling = " + num(s.ceiling) +
           "; texturefloor = \"" + s.floorpic + "\"; textureceiling = \"" + s.ceilingpic +
           "\"; lightlevel = " + num(s.light) + "; special = " + num(s.special) + "; id = " + num(s.tag) + "; }\n";
    return t;
  }
};

}  // namespace quarn::test
