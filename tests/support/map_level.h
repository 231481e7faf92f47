// A level laid out in memory without loading a map: the records a test
// fills in, given to play as its level arrays for the level's lifetime.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/m_fixed.h"
#include "play/r_defs.h"
#include "support/saved_value.h"

namespace quarn::test {

class TMapLevel {
 public:
  std::vector<vertex_t> vertexes;
  std::vector<sector_t> sectors;
  std::vector<side_t> sides;
  std::vector<line_t> lines;
  std::vector<subsector_t> subsectors;

  // A sector of the planes given, its own number, no 3D floor and no height
  // transfer, normal gravity; every other field zero.
  sector_t& Sector(int32_t floor, int32_t ceiling) {
    sector_t& s = sectors.emplace_back();
    std::memset(static_cast<void*>(&s), 0, sizeof(s));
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
    subsectors.emplace_back();
    std::memset(static_cast<void*>(&subsectors.back()), 0, sizeof(subsector_t));
    subsectorsector_.push_back(sector);
  }

  // Points the level arrays at the records (an empty table: none) with no
  // blockmap; the arrays as they were come back with the level's end. The
  // tables must not grow after this.
  void Publish() {
    for (size_t i = 0; i < subsectors.size(); i++) subsectors[i].sector = &sectors[subsectorsector_[i]];
    published_.reset(new published_t{
        {quarn::vertexes, Data(vertexes)},     {numvertexes, Count(vertexes)},
        {quarn::sectors, Data(sectors)},       {numsectors, Count(sectors)},
        {quarn::sides, Data(sides)},           {numsides, Count(sides)},
        {quarn::lines, Data(lines)},           {numlines, Count(lines)},
        {quarn::subsectors, Data(subsectors)}, {numsubsectors, Count(subsectors)},
        {blockmap, nullptr},                   {blockmaplump, nullptr},
        {blockthings, nullptr},                {bmapwidth, 0},
        {bmapheight, 0}});
  }

 private:
  template <class T>
  static T* Data(std::vector<T>& table) {
    return table.empty() ? nullptr : table.data();
  }
  template <class T>
  static int32_t Count(const std::vector<T>& table) {
    return static_cast<int32_t>(table.size());
  }
  struct published_t {
    TSavedValue<vertex_t*> vertexes;
    TSavedValue<int32_t> numvertexes;
    TSavedValue<sector_t*> sectors;
    TSavedValue<int32_t> numsectors;
    TSavedValue<side_t*> sides;
    TSavedValue<int32_t> numsides;
    TSavedValue<line_t*> lines;
    TSavedValue<int32_t> numlines;
    TSavedValue<subsector_t*> subsectors;
    TSavedValue<int32_t> numsubsectors;
    TSavedValue<int32_t*> blockmap;
    TSavedValue<int32_t*> blockmaplump;
    TSavedValue<blockthings_t*> blockthings;
    TSavedValue<int32_t> bmapwidth;
    TSavedValue<int32_t> bmapheight;
  };
  std::vector<int32_t> subsectorsector_;
  std::unique_ptr<published_t> published_;
};

}  // namespace quarn::test
