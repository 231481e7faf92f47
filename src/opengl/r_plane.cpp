#include "opengl/r_plane.h"

#include <memory>
#include <vector>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "play/p_map.h"
#include "play/r_defs.h"

namespace quarn {

int32_t numvisplanes = 0;
int32_t maxvisplanes = -1;

namespace {

constexpr int32_t kHashSlots = MAXVISPLANES + 16;
// Room for MAXVISPLANES records in fresh zero pages: only the pages of the
// planes frames have used become resident, not the whole 1.8 MB.
struct planepoolfree_t {
  void operator()(visplane_t* p) const {
    void* block = p;
    FreeTracked(block, sizeof(visplane_t) * MAXVISPLANES);
  }
};
std::unique_ptr<visplane_t[], planepoolfree_t> planepool;
// 1-based record index, 0 empty.
std::vector<int32_t> planehash;
// The slots filled since the last reset: a frame fills a few of the 64 k,
// and clearing only those leaves the same empty table as clearing it all
// (a quarter of a megabyte a frame less to write).
std::vector<uint32_t> filledslots;

void FillSlot(uint32_t slot, int32_t index) {
  planehash[slot] = index;
  filledslots.push_back(slot);
}

bool SamePlane(const visplane_t& a, const visplane_t& b) {
  return a.height == b.height && a.picnum == b.picnum && a.lightlevel == b.lightlevel && a.xoffs == b.xoffs &&
         a.yoffs == b.yoffs && a.flags == b.flags && a.key == b.key;
}

visplane_t* NewPlane(const visplane_t& plane) {
  if (numvisplanes >= MAXVISPLANES) I_Error("R_FindPlane(): no more visplanes");
  if (maxvisplanes < numvisplanes) maxvisplanes = numvisplanes;
  planepool[static_cast<size_t>(numvisplanes)] = plane;
  return &planepool[static_cast<size_t>(numvisplanes++)];
}

}  // namespace

void R_ResetPlaneHash() {
  if (planehash.empty()) {
    planehash.assign(kHashSlots, 0);
    planepool.reset(static_cast<visplane_t*>(AllocZeroed(sizeof(visplane_t) * MAXVISPLANES)));
  } else {
    for (uint32_t slot : filledslots) planehash[slot] = 0;
  }
  filledslots.clear();
  numvisplanes = 0;
}

void R_ResetPlanePool() { maxvisplanes = -1; }

uint32_t R_PlaneHash(const visplane_t& p) {
  uint32_t h = static_cast<uint32_t>(p.flags) * 3u + static_cast<uint32_t>(p.xoffs);
  h = h * 1296727u + static_cast<uint32_t>(p.yoffs);
  h = h * 1297139u + static_cast<uint32_t>(p.lightlevel) + static_cast<uint32_t>(p.height);
  h = h * 233u + static_cast<uint32_t>(p.picnum);
  h = h * 3u + static_cast<uint32_t>(p.height / 65536) + (static_cast<uint32_t>(p.height) & 0xFFFFu) +
      7u * static_cast<uint32_t>(p.key + 1);
  return h & 0xFFFFu;
}

visplane_t* R_FindPlane(fixed_t height, int32_t picnum, int32_t lightlevel, fixed_t xoffs, fixed_t yoffs,
                        int32_t flags, bool floor, int32_t key) {
  if (planehash.empty()) R_ResetPlaneHash();
  visplane_t want = {height, picnum, lightlevel, xoffs, yoffs, flags, key};
  // Every sky is one plane.
  if (picnum == skyflatnum || picnum < 0) {
    want.height = floor ? 1 : 0;
    want.lightlevel = 0;
    want.xoffs = want.yoffs = 0;
    want.flags &= ~(SRF_SLOPEFLOOR | SRF_SLOPECEILING);
    want.key = -1;
  }
  const uint32_t h = R_PlaneHash(want);
  int32_t firstempty = -1;
  for (uint32_t slot = h; slot < h + 16; ++slot) {
    const int32_t index = planehash[slot];
    if (index == 0) {
      FillSlot(slot, numvisplanes + 1);
      return NewPlane(want);
    }
    if (index > numvisplanes) break;
    if (SamePlane(planepool[static_cast<size_t>(index - 1)], want)) return &planepool[static_cast<size_t>(index - 1)];
  }
  for (int32_t i = 0; i < numvisplanes; ++i)
    if (SamePlane(planepool[static_cast<size_t>(i)], want)) return &planepool[static_cast<size_t>(i)];
  for (uint32_t slot = h; slot < h + 16; ++slot)
    if (planehash[slot] == 0) {
      firstempty = static_cast<int32_t>(slot);
      break;
    }
  visplane_t* added = NewPlane(want);
  if (firstempty >= 0) FillSlot(static_cast<uint32_t>(firstempty), numvisplanes);
  return added;
}

}  // namespace quarn
