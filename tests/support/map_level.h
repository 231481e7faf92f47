// A level laid out in memory without loading a map: the records a test
// fills in, given to play as its level arrays for the level's lifetime.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "base/m_fixed.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "play/r_defs.h"
#include "support/saved_value.h"

namespace quarn::test {

// The level arrays a map level gives to play.
enum maptables_t : uint32_t {
  ml_vertexes = 1,
  ml_sectors = 2,
  ml_sides = 4,
  ml_lines = 8,
  ml_subsectors = 16,
  ml_blockmap = 32,  // none: no blockmap and no things in its cells
  ml_all = 63,
};

class TMapLevel {
 public:
  std::vector<vertex_t> vertexes;
  std::vector<sector_t> sectors;
  std::vector<side_t> sides;
  std::vector<line_t> lines;
  std::vector<subsector_t> subsectors;
  std::vector<mobj_t> things;

  // Records of every field zero.
  sector_t& BlankSector() { return Blank(sectors); }
  side_t& Side() { return Blank(sides); }
  // A sector of the planes given, its own number, no 3D floor and no height
  // transfer, normal gravity; every other field zero.
  sector_t& Sector(int32_t floor, int32_t ceiling) {
    sector_t& s = BlankSector();
    s.floorheight = floor * FRACUNIT;
    s.ceilingheight = ceiling * FRACUNIT;
    s.index = static_cast<int32_t>(sectors.size()) - 1;
    s.midsec = -1;
    s.heightsec = -1;
    s.gravity = FRACUNIT;
    return s;
  }
  // A subsector of no segs in the sector (linked when published).
  void SubSector(int32_t sector) {
    Blank(subsectors);
    subsectorsector_.push_back(sector);
  }
  // A map object of every field zero but its thinker's routine, in the
  // thinker list (alone with the level's others) when published.
  mobj_t& Thing() {
    mobj_t& mo = Blank(things);
    mo.thinker.function = P_RunMobj;
    return mo;
  }

  // Points the level arrays named at the records (an empty table: none) and
  // makes the things the thinker list; what they were comes back at the
  // level's end. The tables must not grow after this.
  void Publish(uint32_t tables = ml_all) {
    for (size_t i = 0; i < subsectors.size(); i++) subsectors[i].sector = &sectors[subsectorsector_[i]];
    if (tables & ml_vertexes) vertexes_.Set(quarn::vertexes, numvertexes, vertexes);
    if (tables & ml_sectors) sectors_.Set(quarn::sectors, numsectors, sectors);
    if (tables & ml_sides) sides_.Set(quarn::sides, numsides, sides);
    if (tables & ml_lines) lines_.Set(quarn::lines, numlines, lines);
    if (tables & ml_subsectors) subsectors_.Set(quarn::subsectors, numsubsectors, subsectors);
    if (tables & ml_blockmap) {
      blockmap_.emplace(blockmap, nullptr);
      blockmaplump_.emplace(blockmaplump, nullptr);
      blockthings_.emplace(blockthings, nullptr);
      bmapwidth_.emplace(bmapwidth, 0);
      bmapheight_.emplace(bmapheight, 0);
    }
    if (!things.empty()) {
      thinkercap_.emplace(thinkercap);
      thinker_t* last = &thinkercap;
      for (mobj_t& mo : things) {
        last->next = &mo.thinker;
        mo.thinker.prev = last;
        last = &mo.thinker;
      }
      last->next = &thinkercap;
      thinkercap.prev = last;
    }
  }

 private:
  template <class T>
  static T& Blank(std::vector<T>& table) {
    T& record = table.emplace_back();
    std::memset(static_cast<void*>(&record), 0, sizeof(T));
    return record;
  }
  // One array and its count, saved while the level gives its own.
  template <class T>
  struct table_t {
    std::optional<TSavedValue<T*>> data;
    std::optional<TSavedValue<int32_t>> count;
    void Set(T*& global, int32_t& number, std::vector<T>& records) {
      data.emplace(global, records.empty() ? nullptr : records.data());
      count.emplace(number, static_cast<int32_t>(records.size()));
    }
  };
  std::vector<int32_t> subsectorsector_;
  table_t<vertex_t> vertexes_;
  table_t<sector_t> sectors_;
  table_t<side_t> sides_;
  table_t<line_t> lines_;
  table_t<subsector_t> subsectors_;
  std::optional<TSavedValue<int32_t*>> blockmap_, blockmaplump_;
  std::optional<TSavedValue<blockthings_t*>> blockthings_;
  std::optional<TSavedValue<int32_t>> bmapwidth_, bmapheight_;
  std::optional<TSavedValue<thinker_t>> thinkercap_;
};

}  // namespace quarn::test
