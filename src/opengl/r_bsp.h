#pragma once
// The BSP walk: subsectors front to back from the eye, subtrees the solid
// walls already hide skipped; each subsector's floor and ceiling go to the
// plane registry and its segs to the wall queue.
#include <cstdint>

#include "play/r_defs.h"

namespace quarn {

struct visplane_t;

void R_WalkBSPNode(int32_t node);
void R_ProcessSubsector(int32_t num);
bool R_BoxInView(const fixed_t* box);
// The sector to draw: sec itself, or temp filled from its height-transfer
// sector as the eye sees it; the light levels of floor and ceiling.
sector_t* R_ApplyHeightTransfer(sector_t* sec, sector_t* temp, int16_t* floorlight, bool back,
                                int16_t* ceilinglight);
void R_AddSeg(seg_t* seg);
bool R_SegClosesView(const seg_t* seg, sector_t* front, sector_t* back);
int32_t R_FloorFlatKey(const sector_t* sector);
int32_t R_CeilingFlatKey(const sector_t* sector);
// The things of a sector the walk visits (queued by the sprite code).
void R_AddSectorThings(sector_t* sector);


}  // namespace quarn
