#pragma once
// The plane registry: one record per distinct floor or ceiling of a frame,
// found again through a small open-address hash, so that the subsectors
// of one sector share their planes.
#include <cstdint>

#include "base/m_fixed.h"

namespace quarn {

struct visplane_t {
  fixed_t height;
  int32_t picnum;
  int32_t lightlevel;
  fixed_t xoffs;
  fixed_t yoffs;
  int32_t flags;
  int32_t key;  // the sector of a sloped plane, else -1
};

constexpr int32_t MAXVISPLANES = 65536;

extern int32_t numvisplanes;
// The most planes of one frame since the level started (-1 at set-up).
extern int32_t maxvisplanes;

void R_ResetPlaneHash();
// The hash slot of a plane (low 16 bits).
uint32_t R_PlaneHash(const visplane_t& plane);
visplane_t* R_FindPlane(fixed_t height, int32_t picnum, int32_t lightlevel, fixed_t xoffs, fixed_t yoffs,
                        int32_t flags, bool floor, int32_t key);
void R_ResetPlanePool();

}  // namespace quarn
