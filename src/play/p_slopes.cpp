#include "play/p_slopes.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/i_system.h"

#include "play/p_mobj.h"
#include "play/p_setup.h"

namespace quarn {

namespace {

fixed_t PlaneHeight(const plane_t& plane, fixed_t x, fixed_t y) {
  const double fx = x / 65536.0, fy = y / 65536.0;
  const double z = (-static_cast<double>(plane.a) * fx - static_cast<double>(plane.b) * fy -
                    static_cast<double>(plane.d)) * static_cast<double>(plane.ic);
  return DoubleToFixed(z);
}

const sector_t* SlabOf(const sector_t* sector) {
  if (sector == nullptr || sector->midsec < 0 || sector->midsec >= numsectors) return nullptr;
  return &sectors[sector->midsec];
}

const sector_t* SectorAt(fixed_t x, fixed_t y) { return P_PointInSubSector(x, y)->sector; }

}  // namespace

fixed_t P_FloorHeightAt(const sector_t* sector, fixed_t x, fixed_t y) {
  if (sector->renderflags & SRF_SLOPEFLOOR) return PlaneHeight(sector->floorplane, x, y);
  return sector->floorheight;
}

fixed_t P_CeilingHeightAt(const sector_t* sector, fixed_t x, fixed_t y) {
  if (sector->renderflags & SRF_SLOPECEILING) return PlaneHeight(sector->ceilingplane, x, y);
  return sector->ceilingheight;
}

fixed_t P_FloorHeightAtPoint(fixed_t x, fixed_t y) { return P_FloorHeightAt(SectorAt(x, y), x, y); }

fixed_t P_CeilingHeightAtPoint(fixed_t x, fixed_t y) { return P_CeilingHeightAt(SectorAt(x, y), x, y); }

bool P_MobjAbove3DFloor(const mobj_t* mobj) {
  const sector_t* slab = SlabOf(SectorAt(mobj->x, mobj->y));
  return slab != nullptr && slab->floorheight < mobj->z;
}

fixed_t P_3DFloorFloorHeight(const sector_t* sector, fixed_t x, fixed_t y, fixed_t z) {
  const sector_t* slab = SlabOf(sector);
  if (slab != nullptr && slab->floorheight < z) return slab->ceilingheight;
  return P_FloorHeightAt(sector, x, y);
}

fixed_t P_3DFloorCeilingHeight(const sector_t* sector, fixed_t x, fixed_t y, fixed_t z) {
  const sector_t* slab = SlabOf(sector);
  if (slab != nullptr && slab->floorheight >= z) return slab->floorheight;
  return P_CeilingHeightAt(sector, x, y);
}

fixed_t P_3DFloorFloorHeightAtPoint(fixed_t x, fixed_t y, fixed_t z) {
  return P_3DFloorFloorHeight(SectorAt(x, y), x, y, z);
}

fixed_t P_3DFloorCeilingHeightAtPoint(fixed_t x, fixed_t y, fixed_t z) {
  return P_3DFloorCeilingHeight(SectorAt(x, y), x, y, z);
}

fixed_t P_3DFloorFloorHeightOf(const mobj_t* mobj) {
  return P_3DFloorFloorHeightAtPoint(mobj->x, mobj->y, mobj->z);
}

fixed_t P_3DFloorCeilingHeightOf(const mobj_t* mobj) {
  return P_3DFloorCeilingHeightAtPoint(mobj->x, mobj->y, mobj->z);
}

bool P_PointIn3DFloor(fixed_t x, fixed_t y, fixed_t z, fixed_t margin) {
  const sector_t* slab = SlabOf(SectorAt(x, y));
  if (slab == nullptr) return false;
  return static_cast<int64_t>(slab->floorheight) - margin <= z &&
         z <= static_cast<int64_t>(slab->ceilingheight) + margin;
}

namespace {

// Whole map units, toward zero.
int32_t Units(fixed_t v) { return (v < 0 ? v + 0xFFFF : v) >> FRACBITS; }

sector_t* FirstTaggedSector(int32_t tag) {
  for (int32_t i = 0; i < numsectors; i++)
    if (sectors[i].tag == tag) return &sectors[i];
  return nullptr;
}

plane_t& PlaneOf(sector_t* s, bool floor) { return floor ? s->floorplane : s->ceilingplane; }
fixed_t HeightOf(const sector_t* s, bool floor) { return floor ? s->floorheight : s->ceilingheight; }
int32_t FlagOf(bool floor) { return floor ? SRF_SLOPEFLOOR : SRF_SLOPECEILING; }

bool IsSloped(const sector_t* s) { return s != nullptr && (s->renderflags & (SRF_SLOPEFLOOR | SRF_SLOPECEILING)); }

// The gradients of the sector's sides of its lines on the plane, and their
// mark as bordering a sloped plane.
void MarkLines(sector_t* s, bool floor) {
  for (int32_t i = 0; i < s->linecount; i++) {
    line_t* l = s->lines[i];
    l->renderflags |= LRF_SLOPED;
    const int32_t side = l->frontsector == s ? 0 : 1;
    const fixed_t h1 = floor ? P_FloorHeightAt(s, l->v1->x, l->v1->y) : P_CeilingHeightAt(s, l->v1->x, l->v1->y);
    const fixed_t h2 = floor ? P_FloorHeightAt(s, l->v2->x, l->v2->y) : P_CeilingHeightAt(s, l->v2->x, l->v2->y);
    const double dx = l->dx / 65536.0, dy = l->dy / 65536.0;
    const double length = std::sqrt(dx * dx + dy * dy);
    const float gradient = length > 0 ? static_cast<float>((h1 - h2) / 65536.0 / length) : 0.0f;
    if (floor) l->floorgradient[side] = gradient;
    else l->ceilinggradient[side] = gradient;
  }
}

// The plane with normal (nx, ny, nz) through (x, y, z) in map units; false
// (and the plane stays flat) when it has no vertical part.
bool SetPlane(sector_t* s, bool floor, double nx, double ny, double nz, double x, double y, double z) {
  if (nz == 0 || !std::isfinite(nz)) {
    I_WarningFmt("P_SlopePlane(): sector %d has a slope without height; it stays flat\r\n", s->index);
    s->renderflags &= ~FlagOf(floor);
    return false;
  }
  plane_t& p = PlaneOf(s, floor);
  p.a = static_cast<float>(nx);
  p.b = static_cast<float>(ny);
  p.ic = static_cast<float>(1.0 / nz);
  p.d = static_cast<float>(-nx * x - ny * y - nz * z);
  s->renderflags |= FlagOf(floor);
  return true;
}

void SlopePlane(sector_t* s, line_t* l, bool floor) {
  sector_t* ref = nullptr;
  if (l->tag != 0) {
    ref = FirstTaggedSector(l->tag);
  } else if (l->flags & ML_TWOSIDED) {
    ref = s == l->backsector ? l->frontsector : l->backsector;
  }
  if (ref == nullptr) return;
  s->slopeline = l;
  ref->slopesec = s;
  const fixed_t href = HeightOf(ref, floor), hown = HeightOf(s, floor);
  if (href == hown) {
    s->renderflags &= ~(SRF_SLOPEFLOOR | SRF_SLOPECEILING);
    if (s->linecount > 0) {
      line_t* first = s->lines[0];
      if (!IsSloped(first->frontsector) && !IsSloped(first->backsector)) first->renderflags &= ~LRF_SLOPED;
    }
    return;
  }
  const int64_t x1 = Units(l->v1->x), y1 = Units(l->v1->y);
  const int64_t ldx = Units(l->dx), ldy = Units(l->dy);
  const vertex_t* far = l->v1;
  int64_t best = 0;
  for (int32_t i = 0; i < s->linecount; i++) {
    for (const vertex_t* v : {s->lines[i]->v1, s->lines[i]->v2}) {
      const int64_t m = std::llabs((Units(v->y) - y1) * ldx - (Units(v->x) - x1) * ldy);
      if (m > best) {
        best = m;
        far = v;
      }
    }
  }
  const double vx = static_cast<double>(Units(far->x) - x1), vy = static_cast<double>(Units(far->y) - y1);
  const double vz = (hown - href) / 65536.0;
  double nx = static_cast<double>(ldy) * vz, ny = -static_cast<double>(ldx) * vz;
  double nz = static_cast<double>(ldx) * vy - static_cast<double>(ldy) * vx;
  const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (len > 0) {
    nx /= len;
    ny /= len;
    nz /= len;
  }
  if ((floor && nz < 0) || (!floor && nz > 0)) {
    nx = -nx;
    ny = -ny;
    nz = -nz;
  }
  if (SetPlane(s, floor, nx, ny, nz, static_cast<double>(x1), static_cast<double>(y1), href / 65536.0))
    MarkLines(s, floor);
}

struct corner_t {
  const vertex_t* v;
  fixed_t height;
};

// The plane through three corners.
bool ThreePointPlane(sector_t* s, bool floor, const corner_t c[3]) {
  const double x0 = c[0].v->x / 65536.0, y0 = c[0].v->y / 65536.0, z0 = c[0].height / 65536.0;
  const double ux = c[1].v->x / 65536.0 - x0, uy = c[1].v->y / 65536.0 - y0, uz = c[1].height / 65536.0 - z0;
  const double wx = c[2].v->x / 65536.0 - x0, wy = c[2].v->y / 65536.0 - y0, wz = c[2].height / 65536.0 - z0;
  const double nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
  if (!SetPlane(s, floor, nx, ny, nz, x0, y0, z0)) return false;
  MarkLines(s, floor);
  if (s->linecount > 0) {
    s->slopeline = s->lines[0];
    s->lines[0]->renderflags |= LRF_SLOPED;
  }
  return true;
}

const vertex_t* NearestVertex(const sector_t* s, fixed_t x, fixed_t y) {
  const vertex_t* nearest = nullptr;
  int64_t best = INT64_MAX;
  for (int32_t i = 0; i < s->linecount; i++) {
    for (const vertex_t* v : {s->lines[i]->v1, s->lines[i]->v2}) {
      const int64_t dx = Units(v->x) - Units(x), dy = Units(v->y) - Units(y);
      if (dx * dx + dy * dy < best) {
        best = dx * dx + dy * dy;
        nearest = v;
      }
    }
  }
  return nearest;
}

fixed_t ThingHeight(const sector_t* s, int32_t type, int32_t amount) {
  const fixed_t a = amount * FRACUNIT;
  switch (type) {
    case 1150: case 1154: return s->floorheight + a;
    case 1151: case 1155: return s->floorheight - a;
    case 1152: case 1156: return s->ceilingheight + a;
    default: return s->ceilingheight - a;
  }
}

}  // namespace

void P_Init3DFloors() {
  for (int32_t i = 0; i < numlines; i++) {
    const line_t& l = lines[i];
    if (l.special != SPECIAL_3DFLOOR || l.sidenum[0] < 0) continue;
    const sector_t* control = sides[l.sidenum[0]].sector;
    for (int32_t j = 0; j < numsectors; j++) {
      if (sectors[j].tag != l.tag) continue;
      sectors[j].midsec = control->index;
      sectors[j].midline = i;
    }
  }
}

void P_InitSlopes() {
  for (int32_t i = 0; i < numlines; i++) {
    line_t* l = &lines[i];
    const int16_t sp = l->special;
    if (sp < 386 || sp > 391) continue;
    sector_t* s = sp <= 388 ? l->frontsector : l->backsector;
    if (s == nullptr) continue;
    const int16_t kind = sp <= 388 ? sp - 386 : sp - 389;  // 0 floor, 1 ceiling, 2 both
    if (kind == 0 || kind == 2) SlopePlane(s, l, true);
    if (kind == 1 || kind == 2) SlopePlane(s, l, false);
  }
}

void P_EvaluateSlopeThings(mobj_t* const* things, int32_t count) {
  if (count <= 0) return;
  std::vector<std::vector<mobj_t*>> floorlists(static_cast<size_t>(numsectors)), ceilinglists(floorlists);
  if (count >= 3) {
    for (int32_t i = 0; i < count; i++) {
      mobj_t* m = things[i];
      if (m->subsector == nullptr) continue;
      const int32_t type = m->spawnthing.type;
      auto& lists = type == 1150 || type == 1151 ? floorlists : type == 1152 || type == 1153 ? ceilinglists : floorlists;
      if (type < 1150 || type > 1153) continue;
      auto& list = lists[static_cast<size_t>(m->subsector->sector->index)];
      if (list.size() < 3) list.push_back(m);
    }
    for (int32_t s = 0; s < numsectors; s++) {
      for (bool floor : {true, false}) {
        const auto& list = (floor ? floorlists : ceilinglists)[static_cast<size_t>(s)];
        if (list.size() != 3) continue;
        corner_t c[3];
        bool ok = true;
        for (int32_t k = 0; k < 3; k++) {
          c[k].v = NearestVertex(&sectors[s], list[k]->x, list[k]->y);
          if (c[k].v == nullptr) ok = false;
          c[k].height = ThingHeight(&sectors[s], list[k]->spawnthing.type, list[k]->spawnthing.angle);
        }
        if (ok) ThreePointPlane(&sectors[s], floor, c);
      }
    }
  }
  // Things at the corners of triangular sectors.
  struct cornerlist_t {
    std::vector<corner_t> floor, ceiling;
  };
  std::vector<cornerlist_t> corners(static_cast<size_t>(numsectors));
  for (int32_t i = 0; i < count; i++) {
    mobj_t* m = things[i];
    const int32_t type = m->spawnthing.type;
    if (type < 1154 || type > 1157 || m->subsector == nullptr) continue;
    const bool floor = type <= 1155;
    const vertex_t* v = NearestVertex(m->subsector->sector, m->x, m->y);
    if (v == nullptr) continue;
    for (int32_t s = 0; s < numsectors; s++) {
      sector_t& sec = sectors[s];
      if (sec.linecount != 3) continue;
      bool uses = false;
      for (int32_t k = 0; k < 3; k++) uses = uses || sec.lines[k]->v1 == v || sec.lines[k]->v2 == v;
      auto& list = floor ? corners[static_cast<size_t>(s)].floor : corners[static_cast<size_t>(s)].ceiling;
      if (uses && list.size() < 3) list.push_back({v, ThingHeight(&sec, type, m->spawnthing.angle)});
    }
  }
  for (int32_t s = 0; s < numsectors; s++) {
    sector_t& sec = sectors[s];
    for (bool floor : {true, false}) {
      auto& list = floor ? corners[static_cast<size_t>(s)].floor : corners[static_cast<size_t>(s)].ceiling;
      if (list.empty()) continue;
      for (int32_t k = 0; k < sec.linecount && list.size() < 3; k++) {
        for (const vertex_t* v : {sec.lines[k]->v1, sec.lines[k]->v2}) {
          bool listed = false;
          for (const corner_t& c : list) listed = listed || c.v == v;
          if (!listed && list.size() < 3) list.push_back({v, HeightOf(&sec, floor)});
        }
      }
      if (list.size() != 3 || !ThreePointPlane(&sec, floor, list.data())) continue;
      for (int32_t k = 0; k < sec.linecount; k++)
        if (sec.lines[k]->flags & ML_TWOSIDED) sec.lines[k]->flags |= ML_NOCLIP;
    }
  }
}

void P_SlopeSector(sector_t* sector) {
  if (sector->slopesec != nullptr) sector = sector->slopesec;
  line_t* l = sector->slopeline;
  if (l == nullptr) return;
  const int16_t sp = l->special;
  if (sp == 386 || sp == 388 || sp == 389 || sp == 391) SlopePlane(sector, l, true);
  if (sp == 387 || sp == 388 || sp == 390 || sp == 391) SlopePlane(sector, l, false);
  for (mobj_t* m = sector->thinglist; m != nullptr; m = m->sector_next) {
    const fixed_t g = (m->flags & MF_NOGRAVITY) ? 0 : FixedMulInt(sector->gravity, m->gravity);
    const fixed_t floorz = P_FloorHeightAt(sector, m->x, m->y);
    const fixed_t ceilingz = P_CeilingHeightAt(sector, m->x, m->y);
    if (m->z - g < floorz) m->z = floorz;
    else if (g == 0 || m->z > ceilingz) m->z = ceilingz;
  }
}

}  // namespace quarn
